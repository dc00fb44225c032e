// The setup engine's message boxes caught for a test: while a BoxRecorder lives, every box is
// recorded instead of shown and answered with the given button (IDOK unless told).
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
    explicit BoxRecorder(int answer = IDOK) : previous(SetSetupMessageBoxFunction(Record)) {
        Shown().clear();
        Answer() = answer;
    }
    ~BoxRecorder() { SetSetupMessageBoxFunction(previous); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    static std::vector<ShownBox>& Shown() {
        static std::vector<ShownBox> boxes;
        return boxes;
    }

    static int& Answer() {
        static int answer = IDOK;
        return answer;
    }

private:
    static int Record(HWND, const wchar_t* text, const wchar_t* caption, UINT style) {
        Shown().push_back({text, caption, style});
        return Answer();
    }
    SetupMessageBoxFunction previous;
};
