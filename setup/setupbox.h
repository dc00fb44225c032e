// Message boxes of the setup engine: the script's questions and notices and the boxes the
// engine raises itself. They go through one replaceable function, so that callers can be
// tested without a dialog on the screen. The standing function shows a plain message box, or,
// when the configuration asked for dark mode and the dark colours are in use, the same request
// as a dark task dialog with the same buttons, default button, icon and result.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

// Caption of the boxes the engine raises itself (the script's boxes use the configured title).
constexpr wchar_t SETUP_BOX_CAPTION[] = L"Tovikware Setup";

using SetupMessageBoxFunction = int (*)(HWND owner, const wchar_t* text, const wchar_t* caption,
                                        UINT style);

// Shows a box through the current function and returns its button id.
int SetupMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);
// Makes function (null: ShowSetupMessageBox) the one that shows the boxes; returns the
// previous one.
SetupMessageBoxFunction SetSetupMessageBoxFunction(SetupMessageBoxFunction function);

// The standing function: the dark task dialog when the setup's dark-mode decision is enabled
// (DarkModeSetup), the module's mode is dark and its dark colours are in use; MessageBoxW
// otherwise and whenever the task dialog fails. Returns the pressed button's id.
int ShowSetupMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);
// True when ShowSetupMessageBox takes the task dialog.
bool SetupBoxUsesTaskDialog();

// The task dialog a message-box style becomes: common buttons or one of the two custom sets
// (Abort, Retry, Ignore; Cancel, Try Again, Continue) with the system's texts, the default
// button, the icon, and the flags (right-to-left layout with MB_RTLREADING).
struct SetupTaskDialogLayout {
    TASKDIALOG_COMMON_BUTTON_FLAGS commonButtons = 0;
    const TASKDIALOG_BUTTON* buttons = nullptr;   // the custom set, built once per process
    UINT buttonCount = 0;
    int defaultButton = IDOK;
    PCWSTR icon = nullptr;        // a TD_*_ICON resource, or null
    bool questionIcon = false;    // the system's question icon, given as an icon handle
    TASKDIALOG_FLAGS flags = 0;
};
SetupTaskDialogLayout MakeSetupTaskDialogLayout(UINT style);
