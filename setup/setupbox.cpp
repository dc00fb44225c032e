#include "setup/setupbox.h"

namespace {

int CallMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
    return MessageBoxW(owner, text, caption, style);
}

SetupMessageBoxFunction current = CallMessageBox;

}  // namespace

int SetupMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
    return current(owner, text, caption, style);
}

SetupMessageBoxFunction SetSetupMessageBoxFunction(SetupMessageBoxFunction function) {
    const SetupMessageBoxFunction previous = current;
    current = function ? function : CallMessageBox;
    return previous;
}
