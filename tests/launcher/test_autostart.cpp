// Start with Windows, the folder size and the install-time entries, against keys and folders
// of the test's own.
#include <gtest/gtest.h>

#include <map>

#include "launcher/autostart.h"
#include "launcher_test_util.h"
#include "tests/support/test_files.h"

namespace {

// A fixed program path that is never read from disk. Its 40 characters make the quoted command
// with " /tray" 48 characters long.
const std::wstring kExe = L"C:\\Program Files\\Tovikdock\\Tovikdock.exe";

// A folder listing made up by the test: path -> entries.
std::map<std::wstring, std::vector<FolderEntry>>* fakeTree = nullptr;
// Counts every call to FakeList, whether the folder was found or not, so a test can prove which
// folders the size walk asked for.
int fakeListings = 0;

// Serves listings from fakeTree, which must be set before any call. An unknown folder answers
// false and leaves entries untouched, as a folder that cannot be listed would.
bool FakeList(const std::wstring& folder, std::vector<FolderEntry>& entries) {
    ++fakeListings;
    auto found = fakeTree->find(folder);
    if (found == fakeTree->end()) return false;
    entries = found->second;
    return true;
}

}  // namespace

// The path is quoted so its spaces stay one argument, and /tray follows the closing quote.
TEST(LauncherAutostart, TheCommandQuotesThePathAndAddsTray) {
    EXPECT_EQ(GetAutostartCommand(kExe), L"\"" + kExe + L"\" /tray");
}

// Letter case is ignored, but any other difference counts as off: an extra argument, a missing
// /tray, another path, a value type other than REG_SZ, or an unrelated 520-character string.
TEST(LauncherAutostart, EnabledOnlyForThisProgramsOwnCommand) {
    std::wstring upper = L"\"C:\\PROGRAM FILES\\TOVIKDOCK\\TOVIKDOCK.EXE\" /TRAY";
    struct Case {
        const char* what;
        std::wstring value;
        DWORD type;
        bool enabled;
    } cases[] = {
        {"own command", GetAutostartCommand(kExe), REG_SZ, true},
        {"other letter case", upper, REG_SZ, true},
        {"extra argument", GetAutostartCommand(kExe) + L" /x", REG_SZ, false},
        {"without /tray", L"\"" + kExe + L"\"", REG_SZ, false},
        {"another copy", GetAutostartCommand(L"D:\\Tovikdock.exe"), REG_SZ, false},
        {"another type", GetAutostartCommand(kExe), REG_MULTI_SZ, false},
        {"520 characters", std::wstring(520, L'x'), REG_SZ, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh key, so no value from an earlier case is left behind.
        TestRegistryKey run;
        run.PutString(LAUNCHER_RUN_VALUE, c.value, c.type);
        EXPECT_EQ(IsAutostartEnabled(run, kExe), c.enabled) << c.what;
    }
    // A key without the value at all also counts as off.
    TestRegistryKey empty;
    EXPECT_FALSE(IsAutostartEnabled(empty, kExe));
}

TEST(LauncherAutostart, SetWritesAStringWithItsTerminatorAndDeletes) {
    TestRegistryKey run;
    ASSERT_TRUE(SetAutostart(run, kExe, true));
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(run.Raw(LAUNCHER_RUN_VALUE, type, bytes));
    EXPECT_EQ(type, DWORD(REG_SZ));
    // The stored size includes the terminating null: (48 + 1) characters, times two bytes per
    // wchar_t, gives 98 bytes for kExe.
    EXPECT_EQ(bytes.size(), (GetAutostartCommand(kExe).size() + 1) * sizeof(wchar_t));
    // The last two bytes must be the wide null terminator, not part of the text.
    EXPECT_EQ(bytes[bytes.size() - 1], 0);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_TRUE(IsAutostartEnabled(run, kExe));
    EXPECT_TRUE(SetAutostart(run, kExe, false));
    EXPECT_FALSE(run.Exists(LAUNCHER_RUN_VALUE));
    // Deleting a value that is already absent still reports success.
    EXPECT_TRUE(SetAutostart(run, kExe, false)) << "turning off what is already off succeeds";
}

// A Run value that points at another copy of the program must survive cleanup. Only a value
// matching this path is removed.
TEST(LauncherAutostart, CleanupRemovesOnlyThisProgramsCommand) {
    TestRegistryKey run;
    run.PutString(LAUNCHER_RUN_VALUE, GetAutostartCommand(L"D:\\Other\\Tovikdock.exe"));
    RemoveOwnAutostart(run, kExe);
    EXPECT_TRUE(run.Exists(LAUNCHER_RUN_VALUE));
    run.PutString(LAUNCHER_RUN_VALUE, GetAutostartCommand(kExe));
    RemoveOwnAutostart(run, kExe);
    EXPECT_FALSE(run.Exists(LAUNCHER_RUN_VALUE));
}

// Sizes round up to whole KiB. 1500 bytes gives 2, exactly 1024 gives 1, and 1 + 1024 + 2048 =
// 3073 bytes in nested folders gives 4. An empty folder gives 0.
TEST(LauncherAutostart, FolderSizesOfRealFolders) {
    struct Case {
        std::vector<std::pair<const wchar_t*, size_t>> files;
        uint32_t kib;
    } cases[] = {
        {{}, 0},
        {{{L"a.bin", 1500}}, 2},
        {{{L"a.bin", 1024}}, 1},
        {{{L"a.bin", 1}, {L"sub\\b.bin", 1024}, {L"sub\\deeper\\c.bin", 2048}}, 4},
    };
    for (const Case& c : cases) {
        TestTempDir dir;
        for (const auto& [name, size] : c.files) {
            const std::wstring path = dir.Path(name);
            // The search starts past the test folder's own path and separator, so only the
            // subfolders inside it ("sub", then "sub\\deeper") are created, outer first. A folder
            // that already exists is left as it is.
            for (size_t slash = path.find(L'\\', dir.Folder().size() + 1); slash != std::wstring::npos;
                 slash = path.find(L'\\', slash + 1))
                CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
            const std::string bytes(size, 'x');
            ASSERT_TRUE(dir.WriteBytes(name, bytes.data(), bytes.size()));
        }
        EXPECT_EQ(GetFolderSizeKB(dir.Folder()), c.kib);
    }
    // A folder that does not exist counts as 0 KiB rather than failing.
    EXPECT_EQ(GetFolderSizeKB(L"C:\\no\\such\\folder"), 0u);
}

TEST(LauncherAutostart, ReparsePointFoldersAreNotEntered) {
    // "." and ".." must be skipped, and "loop" carries the reparse-point flag. Counted: 100 bytes
    // from a.exe plus 2000 from sub's b.dll gives 2100 bytes, which rounds up to 3 KiB.
    std::map<std::wstring, std::vector<FolderEntry>> tree = {
        {L"R", {{L".", FILE_ATTRIBUTE_DIRECTORY, 0}, {L"..", FILE_ATTRIBUTE_DIRECTORY, 0},
                {L"a.exe", FILE_ATTRIBUTE_NORMAL, 100}, {L"sub", FILE_ATTRIBUTE_DIRECTORY, 0},
                {L"loop", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0}}},
        {L"R\\sub", {{L"b.dll", FILE_ATTRIBUTE_ARCHIVE, 2000}}},
        // A junction back to the top: entering it would never end.
        {L"R\\loop", {{L"a.exe", FILE_ATTRIBUTE_NORMAL, 100}, {L"loop", FILE_ATTRIBUTE_DIRECTORY, 0}}},
    };
    fakeTree = &tree;
    fakeListings = 0;
    EXPECT_EQ(GetFolderSizeBytes(L"R", FakeList), 2100u);
    EXPECT_EQ(GetFolderSizeKB(L"R", FakeList), 3u);
    // Each of the two calls lists only R and R\\sub. That makes 4 listings, so neither "R\\loop"
    // nor the dot entries were ever asked for.
    EXPECT_EQ(fakeListings, 4);
    fakeTree = nullptr;
}

// 0x1'0000'0000 is 2^32 bytes, so the sum passes 32 bits. 0x3FF'FFFF'FC00 is exactly 0xFFFFFFFF
// KiB, the largest count the KiB result can hold.
TEST(LauncherAutostart, SizesAddUpPastThirtyTwoBitsAndCap) {
    std::map<std::wstring, std::vector<FolderEntry>> tree = {
        {L"R", {{L"big1", 0, 0x1'0000'0000ull}, {L"big2", 0, 0x3FF'FFFF'FC00ull}, {L"s", 0, 1}}},
    };
    fakeTree = &tree;
    EXPECT_EQ(GetFolderSizeBytes(L"R", FakeList), 0x1'0000'0000ull + 0x3FF'FFFF'FC00ull + 1);
    EXPECT_EQ(GetFolderSizeKB(L"R", FakeList), 0xFFFFFFFFu);
    tree[L"R"] = {{L"exact", 0, 0x3FF'FFFF'FC00ull}};
    EXPECT_EQ(GetFolderSizeKB(L"R", FakeList), 0xFFFFFFFFu);
    // One byte more rounds up to 2^32 KiB, which does not fit, so the result caps instead of
    // wrapping.
    tree[L"R"] = {{L"one byte more", 0, 0x3FF'FFFF'FC01ull}};
    EXPECT_EQ(GetFolderSizeKB(L"R", FakeList), 0xFFFFFFFFu);
    tree[L"R"] = {{L"a", 0, 0xFFFF'FFFF'FFFF'FFFFull}, {L"b", 0, 5}};
    // The maximum 64-bit size plus 5 stays at the maximum instead of wrapping to 4.
    EXPECT_EQ(GetFolderSizeBytes(L"R", FakeList), 0xFFFF'FFFF'FFFF'FFFFull) << "the total saturates";
    fakeTree = nullptr;
}

// The folder holds only the 1500-byte program, so the estimated size comes out as 2 KiB.
TEST(LauncherAutostart, PostInstallEntries) {
    TestTempDir dir;
    const std::string bytes(1500, 'x');
    ASSERT_TRUE(dir.WriteBytes(L"Tovikdock.exe", bytes.data(), bytes.size()));
    const std::wstring exe = dir.Path(L"Tovikdock.exe");
    {
        TestRegistryKey uninstall, run;
        ASSERT_TRUE(WritePostInstallEntries(uninstall, run, exe, true));
        DWORD type = 0;
        std::vector<uint8_t> raw;
        ASSERT_TRUE(uninstall.Raw(L"DisplayVersion", type, raw));
        EXPECT_EQ(type, DWORD(REG_SZ));
        // 16 bytes is seven wide characters plus the terminator.
        EXPECT_EQ(raw.size(), 16u);
        ASSERT_TRUE(uninstall.Raw(L"EstimatedSize", type, raw));
        EXPECT_EQ(type, DWORD(REG_DWORD));
        // The REG_DWORD value 2, stored as four little-endian bytes.
        EXPECT_EQ(raw, (std::vector<uint8_t>{2, 0, 0, 0}));
        EXPECT_TRUE(IsAutostartEnabled(run, exe));
    }
    {
        FailingRegistryKey uninstall;
        TestRegistryKey run;
        uninstall.failAt = 1;
        EXPECT_FALSE(WritePostInstallEntries(uninstall, run, exe, false));
        // With the first write failing, nothing else is written to the uninstall key.
        EXPECT_TRUE(uninstall.ValueNames().empty()) << "no size without a version";
        EXPECT_FALSE(run.Exists(LAUNCHER_RUN_VALUE));
    }
    {
        TestRegistryKey uninstall;
        FailingRegistryKey run;
        run.failAt = 1;
        EXPECT_FALSE(WritePostInstallEntries(uninstall, run, exe, true)) << "a failed Run value fails the run";
        // The Run write fails after both uninstall values are already written. They stay in place,
        // but the overall result is false.
        EXPECT_EQ(uninstall.ValueNames(), (std::vector<std::wstring>{L"DisplayVersion", L"EstimatedSize"}));
    }
}
