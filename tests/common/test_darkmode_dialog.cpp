// The sample dialog on the virtual display with the system's own entry points (build 19045,
// no dark-mode ordinals): subclasses installed once, styles, colour answers and pixels read
// back from the painted windows, in Dark and then in System mode; and darkdialog.exe's
// pictures at the same sample points.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <map>
#include <string>
#include <vector>

#include "common/darkmode.h"
#include "common/darkmode_internal.h"
#include "image/bitmap.h"
#include "image/load.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/png_dump.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"
#include "tools/darkdialog/sampledialog.h"

namespace {

// A named point in the dialog's client coordinates, where one pixel colour is read from a picture
// of the dialog.
struct Sample {
    std::string name;
    POINT at;
};

// Maps a point from the control's client coordinates to the dialog's, so points taken from a
// control's own rectangles can be looked up in a picture of the whole dialog.
POINT InDialog(HWND dialog, HWND control, int x, int y) {
    POINT p{x, y};
    MapWindowPoints(control, dialog, &p, 1);
    return p;
}

// The sample points of the dialog: frames and fills, never glyphs.
std::vector<Sample> SamplePoints(HWND dialog) {
    std::vector<Sample> s;
    s.push_back({"dialog background", kSampleDialogBackground});
    s.push_back({"group frame", {10, 186}});
    s.push_back({"group inside", {80, 215}});

    HWND tab = GetDlgItem(dialog, kSampleTab);
    RECT item{};
    SendMessageW(tab, TCM_GETITEMRECT, 0, LPARAM(&item));
    // Halfway between the bottom of the tab strip and y 100 in the tab control's coordinates. For
    // example, an item bottom of 20 gives 60.
    const int pageMiddle = (item.bottom + 100) / 2;
    s.push_back({"tab frame left", InDialog(dialog, tab, 0, pageMiddle)});
    s.push_back({"tab frame bottom", InDialog(dialog, tab, 95, 99)});
    s.push_back({"tab page", InDialog(dialog, tab, 95, pageMiddle)});

    s.push_back({"progress frame", {170, 451}});
    s.push_back({"progress 0 inside", {280, 451}});
    s.push_back({"progress 50 filled", {191, 469}});
    s.push_back({"progress 50 rest", {351, 469}});
    s.push_back({"progress 100 filled", {280, 487}});

    HWND status = GetDlgItem(dialog, kSampleStatus);
    int borders[3] = {};
    // SB_GETBORDERS fills the horizontal border, the vertical border and the gap between parts.
    // The gap, borders[2], puts x just left of each part's right edge, where a separator is drawn.
    SendMessageW(status, SB_GETBORDERS, 0, LPARAM(borders));
    for (int part = 0; part < 2; ++part) {
        RECT r{};
        SendMessageW(status, SB_GETRECT, WPARAM(part), LPARAM(&r));
        const int x = r.right - borders[2];
        // This is the middle of the part with 1 pixel trimmed at the top and 3 at the bottom. For
        // example, a top of 2 and a bottom of 20 give (3 + 17) / 2 = 10.
        const int y = (r.top + 1 + r.bottom - 3) / 2;
        s.push_back({"status separator " + std::to_string(part), InDialog(dialog, status, x, y)});
        // Only part 0 also samples its surface, 3 pixels left of the separator.
        if (part == 0) s.push_back({"status surface", InDialog(dialog, status, x - 3, y)});
    }

    HWND header = HWND(SendMessageW(GetDlgItem(dialog, kSampleListView), LVM_GETHEADER, 0, 0));
    RECT column{};
    SendMessageW(header, HDM_GETITEMRECT, 0, LPARAM(&column));
    // The divider is read at the first column's right edge, halfway down. The back is read 10
    // pixels left of that edge and 2 below the top.
    const int headerMiddle = (column.top + column.bottom) / 2;
    s.push_back({"header divider", InDialog(dialog, header, column.right, headerMiddle)});
    s.push_back({"header back", InDialog(dialog, header, column.right - 10, column.top + 2)});

    s.push_back({"up-down frame", {172, 320}});
    s.push_back({"up-down face", {174, 316}});

    // The views' own background: an empty cell of the list's last row, and below the tree's items.
    HWND list = GetDlgItem(dialog, kSampleListView);
    RECT cell{};
    cell.top = 1;
    cell.left = LVIR_BOUNDS;
    // LVM_GETSUBITEMRECT takes the item index (2) in wParam, the subitem index (1) in top and the
    // LVIR_ flag in left. It then overwrites the rectangle with that cell's bounds.
    SendMessageW(list, LVM_GETSUBITEMRECT, 2, LPARAM(&cell));
    s.push_back({"list view back", InDialog(dialog, list, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2)});
    HWND tree = GetDlgItem(dialog, kSampleTreeView);
    RECT treeClient{};
    GetClientRect(tree, &treeClient);
    // This point is 10 pixels in from the tree view's bottom-right client corner.
    s.push_back({"tree view back", InDialog(dialog, tree, treeClient.right - 10, treeClient.bottom - 10)});
    return s;
}

using Colours = std::map<std::string, COLORREF>;

// Reads one colour per sample into a map keyed by the sample's name, so two readings can be
// compared as whole maps.
Colours Read(const XBitmap& picture, const std::vector<Sample>& samples) {
    Colours out;
    for (const Sample& s : samples) out[s.name] = PictureColor(picture, s.at.x, s.at.y);
    return out;
}

// Lets pending messages run, forces a full synchronous repaint with erase of the dialog and all
// its children, then pumps again. This way follow-up messages posted during painting land before
// the picture is read.
void Settle(HWND dialog) {
    PumpMessagesUntilIdle(1500);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesUntilIdle(1500);
}

// Writes the picture as a 32-bit PNG among the test artifacts. Callers use it only after a
// failure.
void Dump(const XBitmap& picture, const wchar_t* name) {
    WritePng(TestArtifactPath(name), picture.pixels, picture.width, picture.height, picture.stride, 32);
}

// The dark-mode expectations at the sample points.
const Colours& DarkExpectations() {
    // These are COLORREF values (0x00BBGGRR). Each grey has three equal bytes, so the byte order
    // does not change them. The two filled progress points are left out here and checked
    // separately in ExpectDark.
    static const Colours expected = {
        {"dialog background", 0x202020}, {"group frame", 0x646464},    {"group inside", 0x202020},
        {"tab frame left", 0x646464},    {"tab frame bottom", 0x646464}, {"tab page", 0x202020},
        {"progress frame", 0x646464},    {"progress 0 inside", 0x383838}, {"progress 50 rest", 0x383838},
        {"status separator 0", 0x646464}, {"status separator 1", 0x646464}, {"status surface", 0x202020},
        {"header divider", 0x646464},    {"header back", 0x202020},     {"up-down frame", 0x646464},
        {"up-down face", 0x383838},      {"list view back", 0x191919},  {"tree view back", 0x191919},
    };
    return expected;
}

void ExpectDark(const Colours& seen) {
    for (const auto& [name, colour] : DarkExpectations()) {
        // An ASSERT inside a void helper only returns from ExpectDark, so a missing sample stops
        // the checks that follow but not the calling test.
        ASSERT_TRUE(seen.count(name)) << name;
        EXPECT_EQ(seen.at(name), colour) << name << std::hex << " got " << seen.at(name);
    }
    // Filled parts of the progress bars are drawn from the theme, not in the remainder colour.
    EXPECT_NE(seen.at("progress 50 filled"), 0x383838u);
    EXPECT_NE(seen.at("progress 100 filled"), 0x383838u);
}

class DarkModeDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The cursor is parked far from the dialog so that no control paints in its hot state.
        SetCursorPos(1270, 1010);   // no hot control
        // The module is put back on the system table both before and after each test, so one
        // test's table does not carry into the next.
        UseSystem();
    }
    void TearDown() override {
        if (dialog) DestroyWindow(dialog);
        UseSystem();
    }
    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    HWND dialog = nullptr;
};

// The data pointers of the module's subclasses on every control.
std::map<std::pair<HWND, UINT_PTR>, DWORD_PTR> SubclassData(HWND dialog) {
    // Maps each (window, subclass id) pair to its data pointer. Two snapshots compare equal only
    // if the same subclasses sit on the same windows with the same data.
    std::map<std::pair<HWND, UINT_PTR>, DWORD_PTR> out;
    std::vector<HWND> windows{dialog};
    EnumChildWindows(dialog, [](HWND w, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
    }, LPARAM(&windows));
    for (HWND w : windows)
        for (UINT_PTR id = DarkMode::kCheckBoxSubclass; id <= DarkMode::kDialogSubclass; ++id) {
            DWORD_PTR data = 0;
            if (DarkMode::HasSubclass(w, id, &data)) out[{w, id}] = data;
        }
    return out;
}

}  // namespace

TEST_F(DarkModeDialog, DarkThenSystem) {
    ApplyDarkMode(nullptr, true);
    // The checks below expect this environment: build 19045 and no dark-mode ordinals, so the
    // module's own colours are in force.
    ASSERT_EQ(DarkMode::GetBuild(), 19045u) << "the test prefix reports build 19045";
    ASSERT_FALSE(DarkMode::IsApiAvailable()) << "Wine has no dark-mode ordinals";
    ASSERT_TRUE(DarkMode::CustomColorsActive());
    dialog = CreateSampleDialog(true, true);
    ASSERT_NE(dialog, nullptr);
    ApplyDarkMode(dialog, true);

    // Applying twice installs nothing new: the same data (the status bar keeps its font).
    const auto before = SubclassData(dialog);
    DWORD_PTR statusData = 0;
    ASSERT_TRUE(DarkMode::HasSubclass(Item(kSampleStatus), DarkMode::kStatusBarSubclass, &statusData));
    // The status bar's font lives in its subclass data. A second apply that rebuilt the data could
    // replace it, which the next check would catch.
    const HFONT statusFont = reinterpret_cast<DarkMode::ThemedControlData*>(statusData)->font;
    EXPECT_NE(statusFont, nullptr);
    ApplyDarkModeToDialog(dialog);
    EXPECT_EQ(SubclassData(dialog), before);
    EXPECT_EQ(reinterpret_cast<DarkMode::ThemedControlData*>(statusData)->font, statusFont);
    // At least 20 subclasses make sure the snapshot covers the controls and is not trivially
    // equal.
    EXPECT_GE(before.size(), 20u);

    // Styles.
    EXPECT_FALSE(GetWindowLongPtrW(Item(kSampleEdit), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(GetWindowLongPtrW(Item(kSampleHotKey), GWL_STYLE) & WS_BORDER);
    EXPECT_TRUE(GetWindowLongPtrW(Item(kSampleTrackbar), GWL_STYLE) & TBS_TRANSPARENTBKGND);
    EXPECT_TRUE(SendMessageW(Item(kSampleListView), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_DOUBLEBUFFER);
    EXPECT_FALSE(GetWindowLongPtrW(Item(kSampleTreeView), GWL_STYLE) & TVS_TRACKSELECT);   // dark, no ordinals

    // Colour answers.
    const DarkModeColors& c = DarkMode::GetColors();
    HDC dc = CreateCompatibleDC(nullptr);
    struct Answer {
        UINT message;
        int control;
        HBRUSH brush;
        COLORREF text, back;
    } answers[] = {
        {WM_CTLCOLOREDIT, kSampleEdit, c.controlFaceBrush, c.text, c.controlFace},
        {WM_CTLCOLORLISTBOX, kSampleListBox, c.controlFaceBrush, c.text, c.controlFace},
        {WM_CTLCOLORDLG, 0, c.backgroundBrush, c.text, c.background},
        {WM_CTLCOLORSTATIC, kSampleReadOnlyEdit, c.surfaceBrush, c.text, c.surface},
        {WM_CTLCOLORSTATIC, kSampleLink, c.backgroundBrush, c.linkText, c.background},
        {WM_CTLCOLORSTATIC, kSampleStatic, c.backgroundBrush, c.text, c.background},
    };
    for (const Answer& a : answers) {
        // The DC colours are reset to sentinel values before each message, so a handler that
        // leaves them untouched shows up as a mismatch.
        SetTextColor(dc, 0x123456);
        SetBkColor(dc, 0x654321);
        // A control id of 0 stands for the dialog itself, which receives WM_CTLCOLORDLG about
        // itself.
        HWND control = a.control ? Item(a.control) : dialog;
        EXPECT_EQ(HBRUSH(SendMessageW(dialog, a.message, WPARAM(dc), LPARAM(control))), a.brush) << a.message << " " << a.control;
        EXPECT_EQ(GetTextColor(dc), a.text) << a.message << " " << a.control;
        EXPECT_EQ(GetBkColor(dc), a.back) << a.message << " " << a.control;
    }
    // A disabled static keeps its text drawn by the dialog, in the disabled colour.
    EnableWindow(Item(kSampleStatic), FALSE);
    SendMessageW(dialog, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(Item(kSampleStatic)));
    EXPECT_EQ(GetTextColor(dc), c.disabledText);
    EXPECT_FALSE(IsWindowEnabled(Item(kSampleStatic)));
    EnableWindow(Item(kSampleStatic), TRUE);
    SendMessageW(dialog, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(Item(kSampleStatic)));
    EXPECT_EQ(GetTextColor(dc), c.text);
    // A disabled read-only edit and a disabled list box take the background.
    EnableWindow(Item(kSampleReadOnlyEdit), FALSE);
    // Disabled, the read-only edit is answered with the background brush instead of the surface
    // brush it gets when enabled.
    EXPECT_EQ(HBRUSH(SendMessageW(dialog, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(Item(kSampleReadOnlyEdit)))), c.backgroundBrush);
    EnableWindow(Item(kSampleReadOnlyEdit), TRUE);
    EnableWindow(Item(kSampleListBox), FALSE);
    EXPECT_EQ(HBRUSH(SendMessageW(dialog, WM_CTLCOLORLISTBOX, WPARAM(dc), LPARAM(Item(kSampleListBox)))), c.backgroundBrush);
    EnableWindow(Item(kSampleListBox), TRUE);
    DeleteDC(dc);

    // Pixels.
    Settle(dialog);
    XBitmap picture;
    ASSERT_TRUE(ReadSampleDialog(dialog, picture));
    const Colours seen = Read(picture, SamplePoints(dialog));
    ExpectDark(seen);
    // The up-down's first button carries an arrow in the secondary text colour.
    int arrow = 0;
    for (int y = 314; y < 314 + 22; ++y)
        for (int x = 173; x < 170 + 22; ++x) arrow += PictureColor(picture, x, y) == c.secondaryText;
    EXPECT_GT(arrow, 0);
    if (HasFailure()) Dump(picture, L"darkmode_dialog_dark.png");

    // System mode: the system's look, styles back.
    ApplyDarkMode(dialog, false);
    ApplyDarkModeToDialog(dialog);
    EXPECT_EQ(SubclassData(dialog), before);
    EXPECT_TRUE(GetWindowLongPtrW(Item(kSampleEdit), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(GetWindowLongPtrW(Item(kSampleHotKey), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(GetWindowLongPtrW(Item(kSampleTrackbar), GWL_STYLE) & TBS_TRANSPARENTBKGND);
    EXPECT_TRUE(GetWindowLongPtrW(Item(kSampleTreeView), GWL_STYLE) & TVS_TRACKSELECT);   // white view
    dc = CreateCompatibleDC(nullptr);
    // In the system look the dialog's answer must equal DefDlgProcW's own answer for the same DC.
    EXPECT_EQ(SendMessageW(dialog, WM_CTLCOLORDLG, WPARAM(dc), LPARAM(dialog)),
              DefDlgProcW(dialog, WM_CTLCOLORDLG, WPARAM(dc), LPARAM(dialog)));
    DeleteDC(dc);
    Settle(dialog);
    XBitmap system;
    ASSERT_TRUE(ReadSampleDialog(dialog, system));
    const Colours systemSeen = Read(system, SamplePoints(dialog));
    DestroyWindow(dialog);
    dialog = nullptr;

    // The same dialog without the module.
    HWND plain = CreateSampleDialog(false, true);
    ASSERT_NE(plain, nullptr);
    Settle(plain);
    XBitmap reference;
    ASSERT_TRUE(ReadSampleDialog(plain, reference));
    const Colours referenceSeen = Read(reference, SamplePoints(plain));
    DestroyWindow(plain);
    EXPECT_EQ(systemSeen, referenceSeen);
    // This guards the equality above: both readings match and neither is the dark background.
    EXPECT_NE(systemSeen.at("dialog background"), 0x202020u);
    if (HasFailure()) {
        Dump(system, L"darkmode_dialog_system.png");
        Dump(reference, L"darkmode_dialog_reference.png");
    }
}

// Both views take the view background of the look in force, as answered by the controls and
// as painted: dark, the system's window colour, and each after the other on the same dialog.
TEST_F(DarkModeDialog, ViewsTakeTheViewBackground) {
    struct Case {
        const char* name;
        std::vector<bool> looks;   // dark or not, applied in turn to one dialog
    } cases[] = {
        {"dark", {true}},
        {"system", {false}},
        {"dark then system", {true, false}},
        {"system then dark", {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The global look is set to the first one before the dialog exists. Each look in the case
        // is then applied to the dialog in turn, so the last one decides the expected colour.
        ApplyDarkMode(nullptr, c.looks.front());
        dialog = CreateSampleDialog(true, true);
        ASSERT_NE(dialog, nullptr);
        for (bool dark : c.looks) {
            ApplyDarkMode(dialog, dark);
            ApplyDarkModeToDialog(dialog);
        }
        // 0x191919 is the same dark view background that DarkExpectations uses for both views.
        const COLORREF back = c.looks.back() ? COLORREF(0x191919) : GetSysColor(COLOR_WINDOW);
        EXPECT_EQ(DarkMode::GetViewColors().viewBack, back);
        // Both the controls' own answers and the painted pixels must carry the colour.
        EXPECT_EQ(COLORREF(SendMessageW(Item(kSampleTreeView), TVM_GETBKCOLOR, 0, 0)), back);
        EXPECT_EQ(COLORREF(SendMessageW(Item(kSampleListView), LVM_GETBKCOLOR, 0, 0)), back);
        Settle(dialog);
        XBitmap picture;
        ASSERT_TRUE(ReadSampleDialog(dialog, picture));
        const Colours seen = Read(picture, SamplePoints(dialog));
        for (const char* view : {"tree view back", "list view back"})
            EXPECT_EQ(seen.at(view), back) << view << std::hex << " got " << seen.at(view);
        if (HasFailure()) Dump(picture, L"darkmode_dialog_views.png");
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

namespace {

// ntdll exports wine_get_version only under Wine.
bool IsWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

}  // namespace

// Without the module: a tree view given the window colour and the "Explorer" theme. Wine's asks
// the dialog for the background under it and paints the dialog's colour (the gap the dialog
// subclass answers); the expectation fails when Wine paints the view's own colour.
TEST_F(DarkModeDialog, ThemedTreeViewOnItsOwn) {
    dialog = CreateSampleDialog(false, true);
    ASSERT_NE(dialog, nullptr);
    HWND tree = Item(kSampleTreeView);
    SendMessageW(tree, TVM_SETBKCOLOR, 0, LPARAM(GetSysColor(COLOR_WINDOW)));
    ASSERT_EQ(SetWindowTheme(tree, L"Explorer", nullptr), S_OK);
    Settle(dialog);
    XBitmap picture;
    ASSERT_TRUE(ReadSampleDialog(dialog, picture));
    const Colours seen = Read(picture, SamplePoints(dialog));
    // If the dialog colour and COLOR_WINDOW were equal, the branch below could not tell which one
    // was painted.
    ASSERT_NE(seen.at("dialog background"), GetSysColor(COLOR_WINDOW)) << "the prefix's colours tell them apart";
    if (IsWine())
        EXPECT_EQ(seen.at("tree view back"), seen.at("dialog background")) << "Wine's themed tree view now paints its own colour";
    else
        EXPECT_EQ(seen.at("tree view back"), GetSysColor(COLOR_WINDOW));
}

namespace {

// Returns an empty path when the variable is unset or too long. GetEnvironmentVariableW returns
// the needed size, which is MAX_PATH or more when the value does not fit, and 0 when the variable
// is absent.
std::wstring DarkDialogPath() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"TOVIK_DARKDIALOG", path, MAX_PATH);
    return n && n < MAX_PATH ? std::wstring(path) : std::wstring();
}

// Returns -1 when no path is set or the process cannot start. Otherwise it returns the exit code,
// after waiting at most 60000 ms.
int RunDarkDialog(const std::wstring& arguments) {
    const std::wstring program = DarkDialogPath();
    if (program.empty()) return -1;
    // The program path is quoted so that a path with spaces stays one argument. CreateProcessW
    // needs a writable command line, hence command.data().
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 60000);
    // Starting at DWORD(-1) makes a failed GetExitCodeProcess read as -1. A process still running
    // after the wait reports STILL_ACTIVE instead.
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return int(code);
}

// Fails on an empty or unreadable file, a failed decode or a failed conversion to 32 bits per
// pixel. Later steps run only after earlier ones succeed.
bool LoadPicture(const std::wstring& path, XBitmap& picture) {
    const std::string file = ReadFileBytes(path);
    return !file.empty() &&
           LoadBitmapFromBuffer(std::vector<uint8_t>(file.begin(), file.end()), &picture, 0, 0) &&
           XBitmap::ConvertTo32Bit(&picture);
}

}  // namespace

TEST_F(DarkModeDialog, DarkDialogPicturesMatchTheInProcessReadings) {
    ASSERT_FALSE(DarkDialogPath().empty()) << "TOVIK_DARKDIALOG names darkdialog.exe";
    TestTempDir dir;
    const std::wstring darkPath = dir.Path(L"dark.png"), lightPath = dir.Path(L"light.png");
    // Both looks must exit 0. An unknown argument must exit 2.
    ASSERT_EQ(RunDarkDialog(L"--dark --png \"" + darkPath + L"\""), 0);
    ASSERT_EQ(RunDarkDialog(L"--light --png \"" + lightPath + L"\""), 0);
    EXPECT_EQ(RunDarkDialog(L"--bogus"), 2);

    // The sample points and the system look's reference, read in this process.
    HWND plain = CreateSampleDialog(false, true);
    ASSERT_NE(plain, nullptr);
    Settle(plain);
    const std::vector<Sample> points = SamplePoints(plain);
    XBitmap reference;
    ASSERT_TRUE(ReadSampleDialog(plain, reference));
    const Colours referenceSeen = Read(reference, points);
    DestroyWindow(plain);

    XBitmap dark, light;
    ASSERT_TRUE(LoadPicture(darkPath, dark));
    ASSERT_TRUE(LoadPicture(lightPath, light));
    ASSERT_EQ(dark.width, kSampleDialogWidth);
    ASSERT_EQ(dark.height, kSampleDialogHeight);
    ExpectDark(Read(dark, points));
    // The light picture must match the in-process reference at every sample point.
    EXPECT_EQ(Read(light, points), referenceSeen);
    if (HasFailure()) {
        Dump(dark, L"darkdialog_dark.png");
        Dump(light, L"darkdialog_light.png");
    }
}

TEST_F(DarkModeDialog, StatusBarSeparatorsByPartsAndGrip) {
    LoadSampleControlClasses();
    ApplyDarkMode(nullptr, true);
    struct Case {
        int parts;
        DWORD style;
        std::vector<bool> separators;   // per part
    } cases[] = {
        {1, SBARS_SIZEGRIP, {false}},
        {1, 0, {true}},
        {2, SBARS_SIZEGRIP, {true, false}},
        {3, 0, {true, true, true}},
    };
    const COLORREF border = DarkMode::GetColors().border;
    const COLORREF surface = DarkMode::GetColors().surface;
    for (const Case& c : cases) {
        HWND host = CreateTestWindow(400, 80, true);
        HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 0, 0,
                                   host, nullptr, nullptr, nullptr);
        // Only the first c.parts edges are used, and the last is forced to -1 so the final part
        // reaches the bar's right end. For example, 2 parts give {120, -1}.
        const int edges[3] = {120, 240, -1};
        std::vector<int> right(edges, edges + c.parts);
        right.back() = -1;
        SendMessageW(bar, SB_SETPARTS, WPARAM(c.parts), LPARAM(right.data()));
        // The module is applied to a plain test window that hosts the bar, not to a dialog.
        ApplyDarkModeToDialog(host);
        Settle(host);
        XBitmap picture;
        ASSERT_TRUE(ReadSampleDialog(host, picture));
        int borders[3] = {};
        SendMessageW(bar, SB_GETBORDERS, 0, LPARAM(borders));
        for (int part = 0; part < c.parts; ++part) {
            RECT r{};
            SendMessageW(bar, SB_GETRECT, WPARAM(part), LPARAM(&r));
            // The separator is read at the same x as in SamplePoints, but 2 pixels below the
            // part's top.
            const POINT at = InDialog(host, bar, r.right - borders[2], r.top + 2);
            // The cases expect a separator after every part except a last part next to the size
            // grip. A single part without a grip still gets one.
            EXPECT_EQ(PictureColor(picture, at.x, at.y), c.separators[part] ? border : surface)
                << c.parts << " parts, grip " << (c.style != 0) << ", part " << part;
        }
        DestroyWindow(host);
    }
}
