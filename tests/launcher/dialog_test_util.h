// Helpers of the dialog tests: driving a modal dialog from inside its own message loop, the
// dialog seams recorded, and a second process that holds a global hot key.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Runs show (which opens a modal dialog on this thread) and, once that dialog's loop runs,
// calls drive with the dialog window. When drive leaves the dialog open it is cancelled, and
// leftOpen says so.
struct ModalDriver {
    void Run(const std::function<void()>& show, const std::function<void(HWND)>& drive);
    bool driven = false;
    bool leftOpen = false;
};

// The message boxes, web pages and folder pickers the dialogs asked for.
struct SeamRecord {
    struct Box {
        HWND owner;
        std::wstring text, caption;
        UINT flags;
    };
    std::vector<Box> boxes;
    std::vector<std::wstring> pages;
    std::vector<std::wstring> pickerStarts;
    bool pickerAnswers = false;
    std::wstring pickerChoice;
    UINT dpi = 96;
};
// Points the dialog seams at a fresh record; RestoreSeams puts the system's back.
SeamRecord& RecordSeams();
void RestoreSeams();

// The text of a dialog's control.
std::wstring ItemText(HWND dialog, int id);
// The bytes of a file named by its Unix path (read through drive Z:).
std::string ReadUnixFile(const char* path);

// A program (hotkeyholder.exe beside the test) that registers a hot key and keeps it until
// the object goes.
class HotKeyHolder {
public:
    HotKeyHolder(UINT modifiers, UINT key);
    ~HotKeyHolder();
    bool holding = false;

private:
    PROCESS_INFORMATION process{};
};
