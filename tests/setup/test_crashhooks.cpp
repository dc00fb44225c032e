// The crash reporter's pieces that run without a crash: the debug-help functions, the
// temporary file and the hooks installed and put back. Crashes themselves run in a child
// process (test_crash.cpp).
#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>
#include <string>

#include "setup/crash.h"
#include "setup/pathutil.h"

namespace {

bool IsWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

void __cdecl OtherSignalHandler(int) {}
LONG WINAPI OtherFilter(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

TEST(CrashReporter, DebugHelpLoadsFromTheSystemFolder) {
    const DebugHelpFunctions& help = LoadDebugHelp();
    EXPECT_TRUE(help.usable);
    EXPECT_NE(help.miniDumpWriteDump, nullptr);
    EXPECT_EQ(&LoadDebugHelp(), &help);   // once per process
}

TEST(CrashReporter, TempFileNamesAreNewEmptyFilesInTheTempFolder) {
    const XString first = MakeTempFileName(), second = MakeTempFileName();
    ASSERT_FALSE(first.IsEmpty());
    ASSERT_FALSE(second.IsEmpty());
    EXPECT_NE(first.ToStd(), second.ToStd());
    const std::wstring folder = GetTempFolder().ToStd();
    for (const XString& path : {first, second}) {
        const std::wstring name = path.ToStd();
        EXPECT_EQ(name.compare(0, folder.size(), folder), 0) << name;
        EXPECT_EQ(_wcsnicmp(name.c_str() + folder.size(), L"tmp", 3), 0) << name;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(data.nFileSizeLow, 0u);
        DeleteFileW(name.c_str());
    }
}

// The dump goes through the file stream, which lets others read: a program that reads the
// file meanwhile (sharing reads and writes) neither stops the dump nor is stopped by it. (A
// read-only file at the path is replaced as the stream's own tests show.)
TEST(CrashReporter, TheDumpLetsAReaderOfItsFileRead) {
    const XString path = MakeTempFileName();
    ASSERT_FALSE(path.IsEmpty());
    HANDLE reader = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteMiniDump(path, CrashReport{}));
    char signature[4] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(reader, signature, 4, &read, nullptr));
    CloseHandle(reader);
    EXPECT_EQ(std::string(signature, read), "MDMP");
    DeleteFileW(path.GetString());
}

TEST(CrashReporter, TheHooksAreInstalledAndPutBack) {
    const LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(OtherFilter);
    const int signals[] = {SIGABRT, SIGINT, SIGILL, SIGSEGV, SIGTERM};
    for (int s : signals) signal(s, OtherSignalHandler);

    // The invalid-parameter handler is set through msvcrt's setter, whose answer is the one
    // set before. Wine's msvcrt has no such setter (the hook is then left out); the
    // expectation says so and fails when Wine adds it.
    using Setter = void*(__cdecl*)(void*);
    const auto setHandler = reinterpret_cast<Setter>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "_set_invalid_parameter_handler")));
    if (IsWine()) {
        EXPECT_EQ(setHandler, nullptr) << "Wine's msvcrt now reports invalid parameters";
    }
    void* const handlerBefore = setHandler ? setHandler(nullptr) : nullptr;

    const SetupCrashHooks hooks = SystemCrashHooks();
    hooks.install();
    if (setHandler) {
        EXPECT_EQ(setHandler(reinterpret_cast<void*>(InvalidParameterHandler)),
                  reinterpret_cast<void*>(InvalidParameterHandler));
    }
    EXPECT_EQ(SetUnhandledExceptionFilter(TopLevelExceptionFilter), TopLevelExceptionFilter);
    for (int s : signals) {
        EXPECT_EQ(signal(s, SignalHandler), SignalHandler) << s;
    }
    hooks.restore();
    if (setHandler) {
        EXPECT_EQ(setHandler(handlerBefore), nullptr);   // the one before install
    }
    EXPECT_EQ(SetUnhandledExceptionFilter(OtherFilter), OtherFilter);
    for (int s : signals) EXPECT_EQ(signal(s, SIG_DFL), OtherSignalHandler) << s;
    SetUnhandledExceptionFilter(before);
}

}  // namespace
