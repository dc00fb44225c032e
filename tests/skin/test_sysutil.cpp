// System fonts, the long-path file test, the work-area clamp and the system folder.
#include <gtest/gtest.h>

#include <string>

#include "skin/sysutil.h"
#include "tests/support/test_files.h"

namespace {

// Only an existing file counts. A folder, a missing file, a file under a missing folder chain and
// a null pointer all give false.
TEST(SkinSysUtil, PathFileExistsLong) {
    TestTempDir dir;
    ASSERT_TRUE(dir.WriteBytes(L"a.txt", "x", 1));
    EXPECT_TRUE(PathFileExistsLong(dir.Path(L"a.txt").c_str()));
    EXPECT_FALSE(PathFileExistsLong(dir.Folder().c_str()));
    EXPECT_FALSE(PathFileExistsLong(dir.Path(L"missing.txt").c_str()));
    EXPECT_FALSE(PathFileExistsLong(dir.Path(L"no\\such\\folder.txt").c_str()));
    EXPECT_FALSE(PathFileExistsLong(nullptr));
}

TEST(SkinSysUtil, PathFileExistsLongReachesLongPaths) {
    TestTempDir dir;
    std::wstring folder = L"\\\\?\\" + dir.Folder();
    std::wstring plain = dir.Folder();
    // The first pass adds 41 characters to the temporary folder path, and so does each pass after
    // it. The loop stops once plain is at least 300 long, so plain plus "\f.txt" passes MAX_PATH,
    // as the ASSERT_GE below confirms.
    while (plain.size() < 300) {
        folder += L"\\" + std::wstring(40, L'd');
        plain += L"\\" + std::wstring(40, L'd');
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }
    const std::wstring file = folder + L"\\f.txt";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    const std::wstring longPath = plain + L"\\f.txt";
    ASSERT_GE(longPath.size(), size_t(MAX_PATH));
    EXPECT_TRUE(PathFileExistsLong(longPath.c_str()));
    // At this length, a missing sibling file and the deepest folder itself must still give false.
    EXPECT_FALSE(PathFileExistsLong((plain + L"\\g.txt").c_str()));
    EXPECT_FALSE(PathFileExistsLong(plain.c_str()));
}

// Relative names of MAX_PATH characters or more, read against the current folder: the
// extended-length retry must make them full first, or a missing name counts as present.
TEST(SkinSysUtil, PathFileExistsLongRelativeLongNames) {
    TestTempDir dir;
    std::wstring folder = L"\\\\?\\" + dir.Folder();
    std::wstring relative;
    // The first part adds 40 characters and every later one adds 41 with its separator: 40, 81,
    // 122 and on up to 327 after eight parts.
    while (relative.size() < 300) {
        const std::wstring part = std::wstring(40, L'r');
        folder += L"\\" + part;
        relative += (relative.empty() ? L"" : L"\\") + part;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }
    HANDLE h = CreateFileW((folder + L"\\f.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // The relative cases are read against the current folder, so it is set to the test folder here
    // and the saved one is put back at the end.
    wchar_t saved[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Folder().c_str()));
    // The first component lets the third case step down one folder and back up with "..", before
    // the same chain.
    const std::wstring first = relative.substr(0, 40);
    struct Case {
        std::wstring path;
        bool exists;
    } cases[] = {
        {relative + L"\\f.txt", true},
        {L".\\" + relative + L"\\f.txt", true},
        {first + L"\\..\\" + relative + L"\\f.txt", true},
        {relative + L"\\g.txt", false},
        {relative + L"\\missing\\f.txt", false},
        {relative, false},   // a folder
        {L"missing\\" + relative + L"\\f.txt", false},
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.path.size(), size_t(MAX_PATH));
        EXPECT_EQ(PathFileExistsLong(c.path.c_str()), c.exists) << testing::PrintToString(c.path);
    }
    ASSERT_TRUE(SetCurrentDirectoryW(saved));
}

// The rectangle is moved inside the area with its size kept where it fits, and cut to the area
// where it does not. For example, {900,100,1050,200} is 150 wide and runs 50 past the right edge,
// so it shifts to {850,100,1000,200}. {-50,10,1200,60} is 1250 wide, more than 1000, so it becomes
// 0..1000.
TEST(SkinSysUtil, ClampRectToWorkArea) {
    const RECT area{0, 0, 1000, 800};
    struct Case {
        RECT in;
        RECT out;
    } cases[] = {
        {{100, 100, 300, 200}, {100, 100, 300, 200}},
        {{900, 100, 1050, 200}, {850, 100, 1000, 200}},
        {{-20, 100, 80, 200}, {0, 100, 100, 200}},
        {{-50, 10, 1200, 60}, {0, 10, 1000, 60}},
        {{10, -30, 60, 20}, {10, 0, 60, 50}},
        {{10, 790, 60, 840}, {10, 750, 60, 800}},
        {{10, -5, 60, 900}, {10, 0, 60, 800}},
    };
    for (const Case& c : cases) {
        RECT out{};
        ClampRectToWorkArea(c.in, out, &area);
        EXPECT_TRUE(EqualRect(&out, &c.out))
            << out.left << "," << out.top << "," << out.right << "," << out.bottom;
    }
    // Without an area, the nearest monitor's: a rectangle far off screen comes back on it.
    RECT work{};
    // The probe is 100 wide and lies 500 pixels beyond the right edge of the reported work area.
    // It is expected back flush against that edge with its width kept.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT out{};
    ClampRectToWorkArea(RECT{work.right + 500, work.top, work.right + 600, work.top + 50}, out, nullptr);
    EXPECT_EQ(out.right, work.right);
    EXPECT_EQ(out.right - out.left, 100);
}

TEST(SkinSysUtil, FontFaces) {
    EXPECT_FALSE(GetIconTitleFontFace().IsEmpty());
    // The height starts at a sentinel so the check can see the call write through the pointer. The
    // second call passes nullptr, and it must still return the same face.
    int height = 12345;
    const XString face = GetDefaultGuiFontFace(&height);
    EXPECT_FALSE(face.IsEmpty());
    EXPECT_NE(height, 12345);
    EXPECT_STREQ(GetDefaultGuiFontFace(nullptr), face);
}

// The folder is expected with a trailing backslash and longer than a bare drive root. So a file
// name such as kernel32.dll can be appended directly and its attributes read.
TEST(SkinSysUtil, SystemDir) {
    const XString dir = GetSystemDir();
    ASSERT_GT(dir.GetLength(), 3);
    EXPECT_EQ(dir.GetAt(dir.GetLength() - 1), L'\\');
    const XString library = dir + L"kernel32.dll";
    EXPECT_NE(GetFileAttributesW(library), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
