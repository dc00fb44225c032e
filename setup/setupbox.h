// Message boxes that the setup engine raises itself. They go through one replaceable function
// (MessageBoxW until the themed boxes take over), so that callers can be tested without a
// dialog on the screen.
#pragma once
#include <windows.h>

// Caption of the boxes the engine raises itself (the script's boxes use the configured title).
constexpr wchar_t SETUP_BOX_CAPTION[] = L"Tovikware Setup";

using SetupMessageBoxFunction = int (*)(HWND owner, const wchar_t* text, const wchar_t* caption,
                                        UINT style);

// Shows a box through the current function and returns its button id.
int SetupMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);
// Makes function (null: MessageBoxW) the one that shows the boxes; returns the previous one.
SetupMessageBoxFunction SetSetupMessageBoxFunction(SetupMessageBoxFunction function);
