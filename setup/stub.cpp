// The setup stub: its package is appended to this file.
#include <windows.h>

#include "setup/crash.h"
#include "setup/winmain.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    GetSetupCrashHooks() = SystemCrashHooks();
    return SetupMain(instance, commandLine, SystemElevation());
}
