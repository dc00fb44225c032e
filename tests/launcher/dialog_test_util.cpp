/*
 * Drives modal dialogs in tests and swaps the dialog seams for recorders. ModalDriver::Run stores
 * the drive callback in file-level state, starts a thread timer and only then calls show. While
 * the modal loop runs, the timer finds an enabled, visible dialog on this thread, hands it to the
 * callback and cancels it if it is still open. RecordSeams resets one shared SeamRecord and points
 * the seams at functions that append to it, until RestoreSeams puts the defaults back.
 * HotKeyHolder starts a helper process and waits for it to signal a named event.
 */
#include "dialog_test_util.h"

#include <fstream>
#include <iterator>

#include "launcher/dialogs.h"

namespace {

// State shared between Run and the timer callback; it is set only for the length of one Run call.
const std::function<void(HWND)>* pendingDrive = nullptr;
ModalDriver* pendingDriver = nullptr;
HWND drivenDialog = nullptr;
int waits = 0;

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    // "#32770" is the system's dialog box class; disabled dialogs are skipped, so a dialog behind
    // another modal one is not chosen.
    if (wcscmp(name, L"#32770") == 0 && IsWindowVisible(window) && IsWindowEnabled(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK DriveTimer(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, LPARAM(&dialog));
    // The timer fires every 10 ms, so the dialog is awaited for about 500 ticks, some five
    // seconds, before the timer is dropped.
    if (!dialog && ++waits < 500) return;
    KillTimer(nullptr, id);
    // The timer is killed first, so the callback runs at most once per Run even if driving takes
    // longer than a tick.
    if (!dialog || !pendingDrive) return;
    drivenDialog = dialog;
    pendingDriver->driven = true;
    (*pendingDrive)(dialog);
    // A dialog the callback left open is cancelled so that show can return; leftOpen lets the test
    // tell this case apart.
    if (IsWindow(dialog) && IsWindowVisible(dialog)) {
        pendingDriver->leftOpen = true;
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

SeamRecord record;

void RecordPage(HWND, const wchar_t* address) { record.pages.push_back(address); }
bool RecordPicker(HWND, const std::wstring& start, std::wstring& chosen) {
    record.pickerStarts.push_back(start);
    if (record.pickerAnswers) chosen = record.pickerChoice;
    return record.pickerAnswers;
}
int RecordBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags) {
    record.boxes.push_back({owner, text, caption, flags});
    return IDOK;
}
UINT RecordDpi(HWND) { return record.dpi; }

}  // namespace

void ModalDriver::Run(const std::function<void()>& show, const std::function<void(HWND)>& drive) {
    pendingDrive = &drive;
    pendingDriver = this;
    waits = 0;
    // A timer with no window: its callback runs from the message loop that the modal dialog pumps,
    // which is why drive runs while show is still inside.
    SetTimer(nullptr, 0, 10, DriveTimer);
    show();
    // drive is only a reference, valid during this call, so the pointer is cleared before Run
    // returns.
    pendingDrive = nullptr;
    pendingDriver = nullptr;
}

SeamRecord& RecordSeams() {
    record = SeamRecord{};
    LauncherDialogSeams& seams = GetDialogSeams();
    seams.openWebPage = RecordPage;
    seams.pickFolder = RecordPicker;
    seams.messageBox = RecordBox;
    seams.dialogDpi = RecordDpi;
    return record;
}

void RestoreSeams() { ResetDialogSeams(); }

std::wstring ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

std::string ReadUnixFile(const char* path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(std::string("Z:") + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

HotKeyHolder::HotKeyHolder(UINT modifiers, UINT key) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program = self;
    program = program.substr(0, program.rfind(L'\\') + 1) + L"hotkeyholder.exe";
    const std::wstring eventName = L"TovikdockTestsHotKey" + std::to_wstring(GetCurrentProcessId());
    // A manual-reset event whose name carries this process's id, so that test processes running
    // side by side do not share it.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    std::wstring line = L"\"" + program + L"\" " + std::to_wstring(modifiers) + L" " + std::to_wstring(key) + L" " +
                        eventName;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (ready && CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                &process)) {
        HANDLE both[2] = {ready, process.hProcess};
        // holding is true only when the event comes first; the helper ending first, or ten seconds
        // passing, leaves it false.
        holding = WaitForMultipleObjects(2, both, FALSE, 10000) == WAIT_OBJECT_0;
    }
    if (ready) CloseHandle(ready);
}

HotKeyHolder::~HotKeyHolder() {
    // With no helper started there is nothing to end or close.
    if (!process.hProcess) return;
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}
