// The setup engine's message boxes caught for a test: while a BoxRecorder lives, every box is
// recorded instead of shown and answered with IDOK.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "setup/setupbox.h"

struct ShownBox {
    std::wstring text, caption;
    UINT style;
};

class BoxRecorder {
public:
    BoxRecorder() : previous(SetSetupMessageBoxFunction(Record)) { Shown().clear(); }
    ~BoxRecorder() { SetSetupMessageBoxFunction(previous); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    static std::vector<ShownBox>& Shown() {
        static std::vector<ShownBox> boxes;
        return boxes;
    }

private:
    static int Record(HWND, const wchar_t* text, const wchar_t* caption, UINT style) {
        Shown().push_back({text, caption, style});
        return IDOK;
    }
    SetupMessageBoxFunction previous;
};
