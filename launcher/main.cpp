// Tovikdock.exe: the launcher program.
#include <windows.h>

#include "launcher/startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) { return LauncherMain(instance); }
