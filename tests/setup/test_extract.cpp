// The archive extraction worker, driven through its messages to a test window, on 7z archives
// made at test time by the build machine's 7zz.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/stream.h"
#include "setup/extract.h"
#include "tests/setup/archive_util.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// This is the limit on waiting for the completed message, 30 seconds. A worker that never finishes
// fails the run instead of hanging it.
constexpr DWORD kWaitMs = 30000;

// What the window saw of one extraction, and how it answers.
struct ExtractRun {
    // There is one pair per openFile message: the entry name from wParam and the proposed target
    // from lParam.
    std::vector<std::pair<std::wstring, std::wstring>> opened;   // entry, target
    std::vector<std::wstring> cantOpen;
    std::vector<WPARAM> exitCodes;
    std::vector<std::pair<WPARAM, LPARAM>> progress;
    bool completed = false;
    // It starts at 0xFFFF so that a run which never completes cannot pass as code 0.
    WPARAM code = 0xFFFF;
    std::wstring lastTarget;
    // This is set when the completed message carries no path.
    bool lastTargetNull = false;
    // Answers to WM_EXTRACT_OPEN_FILE by entry name ("" skips); unlisted entries keep the target.
    std::function<const wchar_t*(const std::wstring& entry)> openAnswer;
    // Its return value answers cantOpenFile. When it is unset, the answer is IDCANCEL.
    std::function<LRESULT(const std::wstring& target)> cantOpenAnswer;
};
// It points at the current run only while Extract is running. Outside that, the procedure only
// forwards messages to DefWindowProcW.
ExtractRun* g_run = nullptr;
// It holds the answer string, because the pointer returned as the LRESULT must stay valid after
// the procedure returns. It stays valid until the next answer replaces it.
std::wstring g_answer;

// Records every extraction message into g_run. For openFile it returns 0 to keep the proposed
// target, or a pointer to a replacement, where an empty string means skip.
LRESULT CALLBACK RecorderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    const ExtractMessages& m = GetExtractMessages();
    if (g_run) {
        ExtractRun& r = *g_run;
        if (msg == m.openFile) {
            const std::wstring entry = reinterpret_cast<const wchar_t*>(wp);
            r.opened.emplace_back(entry, reinterpret_cast<const wchar_t*>(lp));
            const wchar_t* a = r.openAnswer ? r.openAnswer(entry) : nullptr;
            if (!a)
                return 0;
            g_answer = a;
            return LRESULT(g_answer.c_str());
        }
        if (msg == m.cantOpenFile) {
            r.cantOpen.push_back(reinterpret_cast<const wchar_t*>(wp));
            return r.cantOpenAnswer ? r.cantOpenAnswer(r.cantOpen.back()) : IDCANCEL;
        }
        if (msg == m.setExitCode) {
            r.exitCodes.push_back(wp);
            return 0;
        }
        if (msg == m.progress) {
            r.progress.emplace_back(wp, lp);
            return 0;
        }
        if (msg == m.completed) {
            r.completed = true;
            r.code = wp;
            r.lastTargetNull = lp == 0;
            if (lp)
                r.lastTarget = reinterpret_cast<const wchar_t*>(lp);
            // The completed path is freed here, so the window owns that allocation. When lParam is
            // 0 the free does nothing.
            free(reinterpret_cast<void*>(lp));
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Runs one extraction to its end on a fresh window.
void Extract(ExtractRun& run, const std::wstring& archive, const std::wstring& installFolder,
             uint32_t offset = 0, uint32_t size = 0, bool simulate = false)
{
    TestWindow window(10, 10, false, RecorderProc);
    g_run = &run;
    ExtractStartBlock start;
    start.window = window;
    start.archivePath = archive.c_str();
    start.offset = offset;
    start.size = size;
    start.simulate = simulate;
    // The install folder is passed with a trailing backslash. Each target is then install + "\" +
    // entry, as the first test checks.
    start.installFolder = (installFolder + L"\\").c_str();
    ASSERT_TRUE(StartExtractThread(start));
    const DWORD t0 = GetTickCount();
    // With no handles, MsgWaitForMultipleObjects just waits up to 50 ms for input, so the loop
    // pumps the worker's messages without spinning.
    while (!run.completed && GetTickCount() - t0 < kWaitMs) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    // It is cleared before the ASSERT, so a failed wait cannot leave g_run pointing at a dead run.
    g_run = nullptr;
    ASSERT_TRUE(run.completed);
}


// The fixture gives each test three paths: src holds the files to pack, install is the extraction
// target, and a.7z is the archive path.
class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        src = dir.Path(L"src");
        install = dir.Path(L"install");
        archive = dir.Path(L"a.7z");
        CreateDirectoryW(src.c_str(), nullptr);
        CreateDirectoryW(install.c_str(), nullptr);
    }
    TestTempDir dir;
    std::wstring src, install, archive;
};

TEST_F(ExtractTest, FilesAndFoldersLandWithTimesAttributesAndProgress)
{
    REQUIRE_7ZZ();
    CreateDirectoryW((src + L"\\sub").c_str(), nullptr);
    CreateDirectoryW((src + L"\\sub\\empty").c_str(), nullptr);
    const std::string big = Bytes(300000, 7);
    ASSERT_TRUE(WriteFileText(src + L"\\sub\\big.bin", big));
    ASSERT_TRUE(WriteFileText(src + L"\\sub\\zero.txt", ""));
    ASSERT_TRUE(WriteFileText(src + L"\\ro.txt", "read only"));
    ASSERT_TRUE(WriteFileText(src + L"\\na\u00efve \u540d.txt", "unicode"));
    for (int i = 0; i < 96; ++i)
        ASSERT_TRUE(WriteFileText(src + L"\\sub\\f" + std::to_wstring(i) + L".txt", Bytes(i * 37, i)));
    // A known time on one file, a read-only one.
    const FILETIME t = {0x12345600, 0x01D5A000};
    ASSERT_TRUE(SetLastWrite(src + L"\\sub\\big.bin", t));
    // The read-only attribute is set only while packing, so it is stored in the archive. It is
    // then cleared again on the source.
    SetFileAttributesW((src + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(Make7z(archive, src, {"-mx=5"}, {"*"}));
    SetFileAttributesW((src + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

    ExtractRun run;
    Extract(run, archive, install);
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(ReadFileBytes(install + L"\\sub\\big.bin"), big);
    EXPECT_EQ(ReadFileBytes(install + L"\\sub\\f95.txt"), Bytes(95 * 37, 95));
    EXPECT_EQ(ReadFileBytes(install + L"\\sub\\zero.txt"), "");
    EXPECT_EQ(ReadFileBytes(install + L"\\na\u00efve \u540d.txt"), "unicode");
    EXPECT_TRUE(GetFileAttributesW((install + L"\\sub\\empty").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    const FILETIME got = LastWrite(install + L"\\sub\\big.bin");
    EXPECT_EQ(CompareFileTime(&got, &t), 0);
    EXPECT_TRUE(ClearReadOnly(install + L"\\ro.txt"));

    // Every file was asked about with its target in the install folder.
    EXPECT_EQ(run.opened.size(), 100u);
    // The archive holds 100 files: big, zero, ro, the unicode name and the 96 numbered ones.
    // Folders are not asked about.
    for (const auto& [entry, target] : run.opened)
        EXPECT_EQ(target, install + L"\\" + entry);
    // One progress message per entry, rising to the total.
    ASSERT_EQ(run.progress.size(), 102u);
    // 102 entries, meaning the 100 files plus "sub" and "sub\empty", give non-decreasing progress
    // that ends with done equal to total.
    for (size_t i = 1; i < run.progress.size(); ++i)
        EXPECT_GE(run.progress[i].first, run.progress[i - 1].first);
    EXPECT_EQ(run.progress.back().first, run.progress.back().second);
    EXPECT_FALSE(run.lastTargetNull);
}

TEST_F(ExtractTest, TheWindowRedirectsAndSkipsFiles)
{
    REQUIRE_7ZZ();
    ASSERT_TRUE(WriteFileText(src + L"\\keep.txt", "k"));
    ASSERT_TRUE(WriteFileText(src + L"\\moved.txt", "m"));
    ASSERT_TRUE(WriteFileText(src + L"\\skipped.txt", "s"));
    ASSERT_TRUE(WriteFileText(src + L"\\q QQ.txt", "q"));
    ASSERT_TRUE(Make7z(archive, src, {"-mhc=off"}, {"*"}));
    // A name with both quote characters, which no Windows file takes, reaches the window intact.
    std::string bytes = ReadFileBytes(archive);
    // "-mhc=off" leaves the header uncompressed so the name can be found and patched. Both names
    // are 8 characters long, which keeps the header length unchanged.
    ASSERT_TRUE(PatchName(bytes, L"q QQ.txt", L"q '\".txt"));
    FixHeaderCrcs(bytes);
    ASSERT_TRUE(WriteFileText(archive, bytes));
    const std::wstring other = dir.Path(L"elsewhere\\deep\\moved.txt");
    ExtractRun run;
    // moved.txt is sent to a deeper path that does not exist yet. An empty string skips
    // skipped.txt and the quoted name. Returning nullptr keeps the proposed target.
    run.openAnswer = [&](const std::wstring& e) -> const wchar_t* {
        if (e == L"moved.txt") return other.c_str();
        if (e == L"skipped.txt") return L"";
        if (e == L"q '\".txt") return L"";
        return nullptr;
    };
    Extract(run, archive, install);
    bool sawQuoted = false;
    for (const auto& [entry, target] : run.opened)
        sawQuoted |= entry == L"q '\".txt" && target == install + L"\\q '\".txt";
    EXPECT_TRUE(sawQuoted);
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(ReadFileBytes(install + L"\\keep.txt"), "k");
    EXPECT_EQ(ReadFileBytes(other), "m");   // its folder was made
    EXPECT_EQ(GetFileAttributesW((install + L"\\moved.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((install + L"\\skipped.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_FALSE(run.progress.empty());
    // There are four one-byte files, so the final progress is 4 even though two of them were
    // skipped.
    EXPECT_EQ(run.progress.back().first, 4u);   // the skipped files' sizes still count
}

TEST_F(ExtractTest, FailuresEndWithTheirCodeAndPath)
{
    REQUIRE_7ZZ();
    ASSERT_TRUE(WriteFileText(src + L"\\first.txt", "first"));
    ASSERT_TRUE(WriteFileText(src + L"\\second.bin", Bytes(5000, 3)));
    // Stored, non-solid, with an uncompressed header. This leaves second.bin's bytes verbatim in
    // the file, where CorruptStoredBytes can find them.
    ASSERT_TRUE(Make7z(archive, src, {"-mx=0", "-ms=off", "-mhc=off"}, {"*"}));
    const std::string good = ReadFileBytes(archive);
    ASSERT_FALSE(good.empty());

    // A corrupted entry: 5, with that entry's path.
    {
        // The reported path is the entry name only, not the full target path.
        std::string bad = good;
        ASSERT_TRUE(CorruptStoredBytes(bad, Bytes(5000, 3)));
        const std::wstring path = dir.Path(L"crc.7z");
        ASSERT_TRUE(WriteFileText(path, bad));
        ExtractRun run;
        Extract(run, path, install);
        EXPECT_EQ(run.code, 5u);
        EXPECT_EQ(run.lastTarget, L"second.bin");
    }
    // Bytes that are no 7z archive, and an empty range inside a file: 273.
    {
        const std::wstring path = dir.Path(L"junk.bin");
        ASSERT_TRUE(WriteFileText(path, Bytes(4096, 11)));
        ExtractRun run;
        Extract(run, path, install);
        EXPECT_EQ(run.code, 273u);
        ExtractRun empty;
        // An offset with size 0 also ends with code 273.
        Extract(empty, path, install, 100, 0);
        EXPECT_EQ(empty.code, 273u);
    }
    // The archive inside a larger file at an offset is found there.
    {
        const std::wstring path = dir.Path(L"package.bin");
        ASSERT_TRUE(WriteFileText(path, std::string(777, 'x') + good + "trailing"));
        ExtractRun run;
        // The archive is found at offset 777, with its exact size, despite the junk before it and
        // the "trailing" text after it.
        Extract(run, path, install, 777, uint32_t(good.size()));
        EXPECT_EQ(run.code, 0u);
        EXPECT_EQ(ReadFileBytes(install + L"\\second.bin"), Bytes(5000, 3));
    }
    // An archive file that cannot be opened: a read error, never a success.
    {
        ExtractRun run;
        // The run ends with code 264, no path, and no file ever offered.
        Extract(run, dir.Path(L"missing.7z"), install);
        EXPECT_EQ(run.code, 264u);
        EXPECT_TRUE(run.lastTargetNull);
        EXPECT_TRUE(run.opened.empty());
    }
}

TEST_F(ExtractTest, NamesLeavingTheInstallFolderEndWith272BeforeWriting)
{
    REQUIRE_7ZZ();
    ASSERT_TRUE(WriteFileText(src + L"\\AAAAAAAA.txt", "evil"));
    ASSERT_TRUE(Make7z(archive, src, {"-mhc=off"}, {"AAAAAAAA.txt"}));
    const std::string good = ReadFileBytes(archive);
    CreateDirectoryW((install + L"\\x").c_str(), nullptr);
    // Twelve characters each, in place of "AAAAAAAA.txt".
    const wchar_t* const cases[] = {L"..\\evil1.txt", L"x\\..\\evl.txt", L"\\evil123.txt",
                                    L"C:evil12.txt", L"ev:il123.txt", L"../evil1.txt"};
    // Each replacement is twelve characters, so PatchName keeps the lengths. The cases are: a
    // parent step, a folder then a parent step, a rooted name, a drive-relative name, a colon
    // inside the name, and a forward-slash parent step. The reported name has '/' turned into '\'.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const wchar_t* name = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        std::string bad = good;
        ASSERT_TRUE(PatchName(bad, L"AAAAAAAA.txt", name));
        ASSERT_TRUE(FixHeaderCrcs(bad));
        const std::wstring path = dir.Path(L"escape.7z");
        ASSERT_TRUE(WriteFileText(path, bad));
        ExtractRun run;
        Extract(run, path, install);
        EXPECT_EQ(run.code, 272u);
        std::wstring expected = name;
        for (wchar_t& ch : expected) if (ch == L'/') ch = L'\\';
        EXPECT_EQ(run.lastTarget, expected);
        EXPECT_TRUE(run.opened.empty());
    }
    for (const wchar_t* left : {L"evil1.txt", L"install\\evl.txt", L"install\\evil123.txt"})
        EXPECT_EQ(GetFileAttributesW(dir.Path(left).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ExtractTest, AnUnopenableTargetFollowsTheAnswer)
{
    REQUIRE_7ZZ();
    ASSERT_TRUE(WriteFileText(src + L"\\a.txt", "a"));
    ASSERT_TRUE(WriteFileText(src + L"\\b.txt", "b"));
    ASSERT_TRUE(Make7z(archive, src, {}, {"a.txt", "b.txt"}));
    // Cancel and Abort end with 2 and send exit code 2, and b.txt is never written. Ignore skips
    // a.txt, ends with 0 and sends exit code 1. Any other answer ends with 3 and sends no exit
    // code.
    const struct {
        LRESULT answer;
        WPARAM code;
        std::vector<WPARAM> exitCodes;
        bool bWritten;
    } cases[] = {
        {IDCANCEL, 2, {2}, false},
        {IDABORT, 2, {2}, false},
        {IDIGNORE, 0, {1}, true},
        {IDOK, 3, {}, false},   // outside the four buttons: the file stays unopened
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer);
        // b.txt is deleted each round so that bWritten reflects this run alone. The folder at
        // a.txt stays from the round before.
        DeleteFileW((install + L"\\b.txt").c_str());
        // A folder in the way of a.txt: it cannot be opened as a file.
        CreateDirectoryW((install + L"\\a.txt").c_str(), nullptr);
        // Whatever the answer, cantOpen is asked exactly once, for a.txt's full target path.
        ExtractRun run;
        run.cantOpenAnswer = [&](const std::wstring&) { return c.answer; };
        Extract(run, archive, install);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.exitCodes, c.exitCodes);
        ASSERT_EQ(run.cantOpen.size(), 1u);
        EXPECT_EQ(run.cantOpen[0], install + L"\\a.txt");
        EXPECT_EQ(run.lastTarget, install + (c.bWritten ? L"\\b.txt" : L"\\a.txt"));
        EXPECT_EQ(ReadFileBytes(install + L"\\b.txt") == "b", c.bWritten);
    }
    // Retry tries again: the second time the way is clear.
    ExtractRun run;
    // The handler clears the blocking folder, then answers Retry. The second attempt opens a.txt,
    // so the question is asked only once.
    run.cantOpenAnswer = [&](const std::wstring& target) {
        RemoveDirectoryW(target.c_str());
        return LRESULT(IDRETRY);
    };
    Extract(run, archive, install);
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(run.cantOpen.size(), 1u);
    EXPECT_EQ(ReadFileBytes(install + L"\\a.txt"), "a");
}

TEST_F(ExtractTest, AnExistingTargetIsMovedAsideFirst)
{
    REQUIRE_7ZZ();
    ASSERT_TRUE(WriteFileText(src + L"\\app.exe", "new"));
    ASSERT_TRUE(Make7z(archive, src, {}, {"app.exe"}));
    const std::wstring target = install + L"\\app.exe";
    ASSERT_TRUE(WriteFileText(target, "old"));
    ASSERT_TRUE(WriteFileText(target + L".1.tmp", "stale"));
    // The old file is held open, with sharing that lets it be moved.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    // FILE_SHARE_DELETE lets the held file be renamed while this handle stays open.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ExtractRun run;
    Extract(run, archive, install);
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(ReadFileBytes(target), "new");
    // The stale candidate was deleted; the old file went to the next name.
    EXPECT_EQ(GetFileAttributesW((target + L".1.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    CloseHandle(held);
    EXPECT_EQ(GetFileAttributesW((target + L".2.tmp").c_str()), INVALID_FILE_ATTRIBUTES);

    // Without a file there is nothing to move.
    EXPECT_TRUE(RenameInUseFile(XString((install + L"\\none").c_str())).IsEmpty());
    // The first free candidate is name + ".1.tmp", and the file's contents move there with it.
    ASSERT_TRUE(WriteFileText(install + L"\\x.dll", "x"));
    EXPECT_EQ(RenameInUseFile(XString((install + L"\\x.dll").c_str())).ToStd(), install + L"\\x.dll.1.tmp");
    EXPECT_EQ(ReadFileBytes(install + L"\\x.dll.1.tmp"), "x");
}

TEST_F(ExtractTest, WithoutAPackageOnlyProgressIsSimulated)
{
    ExtractRun run;
    // With simulate and no archive, there are ten progress steps, 0 to 9 out of 9, and the run
    // completes without a path.
    Extract(run, L"", install, 0, 0, true);
    EXPECT_EQ(run.code, 0u);
    EXPECT_TRUE(run.lastTargetNull);
    ASSERT_EQ(run.progress.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(run.progress[i].first, i);
        EXPECT_EQ(run.progress[i].second, 9);
    }
}

// Close stamps the given last-write time exactly, while null leaves the time of the write in
// place. A second Close on an already closed stream still returns true.
TEST(FileWriteStreamTest, CloseSetsTheLastWriteTimeWhenGiven)
{
    TestTempDir dir;
    const std::wstring path = dir.Path(L"t.bin");
    const FILETIME t = {0x89ABCDEF, 0x01D00000};
    XFileWriteStream w;
    ASSERT_TRUE(w.Open(path.c_str()));
    ASSERT_TRUE(w.Write("abc", 3));
    EXPECT_TRUE(w.Close(&t));
    EXPECT_EQ(ReadFileBytes(path), "abc");
    const FILETIME got = LastWrite(path);
    EXPECT_EQ(got.dwLowDateTime, t.dwLowDateTime);
    EXPECT_EQ(got.dwHighDateTime, t.dwHighDateTime);
    // Null keeps the time of the write; a closed stream closes harmlessly.
    ASSERT_TRUE(w.Open(path.c_str()));
    EXPECT_TRUE(w.Close(nullptr));
    EXPECT_NE(LastWrite(path).dwHighDateTime, t.dwHighDateTime);
    EXPECT_TRUE(w.Close(&t));
}

}  // namespace
