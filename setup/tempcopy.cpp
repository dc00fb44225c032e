/*
 * Makes and starts the temporary copy an uninstaller runs from. RelaunchFromTemp copies the module
 * under the names TempCopyName gives, holds the copy open, reads its final path and verifies it
 * with the compare function. Only then does it start that path through SetupShellExecute, whose
 * target a test may replace.
 */
#include "setup/tempcopy.h"

#include <memory>

#include "common/path.h"
#include "setup/setupbox.h"

namespace {

SetupShellExecuteFunction shellExecute = ShellExecuteExW;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

UniqueHandle OpenSequential(const wchar_t* path) {
    HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

}  // namespace

BOOL SetupShellExecute(SHELLEXECUTEINFOW* info) { return shellExecute(info); }

SetupShellExecuteFunction SetSetupShellExecuteFunction(SetupShellExecuteFunction function) {
    const SetupShellExecuteFunction previous = shellExecute;
    // A null function restores ShellExecuteExW, so the pointer is never null.
    shellExecute = function ? function : ShellExecuteExW;
    return previous;
}

bool IsRunningFromTempCopy(const XString& modulePath) {
    XString path = modulePath;
    path.MakeLower();
    XString marker = SETUP_TEMP_MARKER;
    marker.MakeLower();
    // Both sides are lower-cased, so the test ignores case.
    return path.Find(marker) >= 0;
}

XString TempCopyName(const XString& nameEng, int n) {
    if (n == 0) return nameEng + SETUP_TEMP_MARKER;
    // Example: nameEng "app" and n 3 give "app3" followed by the marker.
    return FormatString(L"%s%d%s", nameEng.GetString(), n, SETUP_TEMP_MARKER);
}

bool CompareFileWithModule(const XString& modulePath, HANDLE copy) {
    UniqueHandle module = OpenSequential(modulePath);
    if (!module) return false;
    std::unique_ptr<uint8_t[]> a(new uint8_t[SETUP_COMPARE_BLOCK]);
    std::unique_ptr<uint8_t[]> b(new uint8_t[SETUP_COMPARE_BLOCK]);
    // Each round reads up to 4096 bytes from both files. Unequal counts fail, for example when the
    // copy ends first. Two empty reads in the same round mean both ends were reached with every
    // byte equal.
    for (;;) {
        DWORD readModule = 0, readCopy = 0;
        if (!ReadFile(module.get(), a.get(), SETUP_COMPARE_BLOCK, &readModule, nullptr)) return false;
        if (!ReadFile(copy, b.get(), SETUP_COMPARE_BLOCK, &readCopy, nullptr)) return false;
        if (readModule != readCopy) return false;
        if (readModule == 0) return true;
        if (memcmp(a.get(), b.get(), readModule) != 0) return false;
    }
}

RelaunchResult RelaunchFromTemp(const XString& modulePath, const XString& tempFolder,
                                const XString& nameEng, const XString& arguments,
                                CompareFileFunction compare) {
    XString copyPath;
    bool copied = false;
    for (int n = 0; n <= SETUP_TEMP_MAX_NUMBER && !copied; ++n) {
        copyPath = tempFolder + TempCopyName(nameEng, n);
        // bFailIfExists is FALSE, so an older copy is overwritten. A name whose file cannot be
        // replaced, such as a copy still running, fails, and the next number is tried, up to 9999.
        copied = CopyFileW(modulePath, copyPath, FALSE) != 0;
    }
    if (!copied) return RelaunchResult::NotStarted;

    // Held open (read sharing only) until the copy has started, so that nobody changes it
    // between the comparison and the start.
    UniqueHandle copy = OpenSequential(copyPath);
    if (!copy) return RelaunchResult::NotStarted;
    std::unique_ptr<wchar_t[]> finalPath(new wchar_t[SETUP_FINAL_PATH_CHARS]);
    // The path is taken from the open handle, so the program started is the very file held open
    // and verified.
    const DWORD length = GetFinalPathNameByHandleW(copy.get(), finalPath.get(),
                                                   SETUP_FINAL_PATH_CHARS, FILE_NAME_NORMALIZED);
    // A return of 0 means failure, and a return above 32767 is the size the buffer would need;
    // both give up.
    if (length < 1 || length > SETUP_FINAL_PATH_CHARS - 1) return RelaunchResult::NotStarted;

    if (!compare(modulePath, copy.get())) {
        copy.reset();
        SetupMessageBox(nullptr, SETUP_TEXT_TEMP_MISMATCH, SETUP_BOX_CAPTION, MB_ICONERROR);
        return RelaunchResult::Mismatch;
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // SEE_MASK_NOASYNC makes the call finish starting the program before it returns, while copy
    // still holds the file.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = finalPath.get();
    info.lpParameters = arguments;
    info.nShow = SW_SHOW;
    const bool started = SetupShellExecute(&info) != FALSE;
    return started ? RelaunchResult::Started : RelaunchResult::NotStarted;
}
