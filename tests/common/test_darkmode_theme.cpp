// Theming of dialogs and controls through the recording fakes: theme names per class and
// mode, ordinal 133, the subclasses chosen, and the check-box images.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <string>
#include <vector>

#include "common/darkmode.h"
#include "common/darkmode_internal.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_window.h"
#include "tools/darkdialog/sampledialog.h"

using Strings = std::vector<std::string>;

namespace {

// Theme() records only what creating the sample dialog does, because calls and theme names are
// cleared after the look is applied. TearDown destroys any dialog a test left open before
// restoring the system.
class DarkModeTheme : public ::testing::Test {
protected:
    void SetUp() override { Fakes() = DarkModeFakes(); }
    void TearDown() override {
        if (dialog) DestroyWindow(dialog);
        UseSystem();
    }
    // The sample dialog themed in the given look on the given build.
    void Theme(DWORD build, bool dark, bool highContrast = false, DWORD revision = 0) {
        Fakes().build = build;
        Fakes().highContrast = highContrast;
        Fakes().updateRevision = revision;
        UseFakes();
        ApplyDarkMode(nullptr, dark);
        Fakes().calls.clear();
        Fakes().themes.clear();
        dialog = CreateSampleDialog(true, false);
        ASSERT_NE(dialog, nullptr);
    }
    // Counts exact matches only, so "133:ComboBox:1" and "133:ComboBox:0" are counted separately.
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const std::string& c : Fakes().calls) n += c == call;
        return n;
    }
    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    HWND dialog = nullptr;
};

}  // namespace

// Each recorded theme entry pairs two names with "|". On 26100.6899 three combo boxes take
// DarkMode_DarkTheme and three progress bars DarkMode_CopyEngine, and only one combo box is still
// sent ordinal 133. High contrast and the light look swap the DarkMode_ names for their light
// forms. In the light look the pickers, calendars and progress bars get "-|-" instead of "|".
TEST_F(DarkModeTheme, ThemeNamesPerClassAndLook) {
    const std::string dark = "DarkMode_Explorer|-";
    struct Case {
        const char* name;
        DWORD build;
        bool dark;
        bool highContrast;
        DWORD revision;
        Strings buttons, comboBoxes, lists, listBoxes, views, trees, scrollBars, upDowns,
            pickers, calendars, progress, richEdits;
        size_t comboAllow, comboForbid;
    } cases[] = {
        {"dark 19045", 19045, true, false, 0,
         {dark, dark}, {"CFD|-", "CFD|-", "CFD|-", "CFD|-"}, {dark, dark, dark, dark}, {dark},
         {"Explorer|-"}, {dark}, {dark}, {dark}, {"|"}, {"|"}, {"|"}, {"-|DarkMode_Explorer::ScrollBar"},
         4, 0},
        {"dark 22000", 22000, true, false, 0,
         {dark, dark, dark, dark, dark}, {"CFD|-", "CFD|-", "CFD|-", "CFD|-"}, {dark, dark, dark, dark},
         {dark}, {"Explorer|-"}, {dark}, {dark}, {dark}, {"|"}, {"|"}, {"|"},
         {"-|DarkMode_Explorer::ScrollBar"}, 4, 0},
        {"dark 26100.6899", 26100, true, false, 6899,
         {dark, dark, dark, dark, dark},
         {"DarkMode_DarkTheme|-", "DarkMode_DarkTheme|-", "DarkMode_DarkTheme|-", "CFD|-"},
         {dark, dark, dark, dark}, {dark}, {"Explorer|-"}, {dark}, {dark}, {dark}, {"|"}, {"|"},
         {"DarkMode_CopyEngine|-", "DarkMode_CopyEngine|-", "DarkMode_CopyEngine|-", "|"},
         {"-|DarkMode_Explorer::ScrollBar"}, 1, 0},
        // High contrast: dark colours but every name of the DarkMode_ family in its light form;
        // the tree view follows the dark view colours.
        {"dark with high contrast", 19045, true, true, 0,
         {"-|-", "-|-"}, {"CFD|-", "CFD|-", "CFD|-", "CFD|-"}, {"-|-", "-|-", "-|-", "-|-"}, {"-|-"},
         {"Explorer|-"}, {dark}, {"-|-"}, {"-|-"}, {"|"}, {"|"}, {"|"}, {"-|-"}, 0, 4},
        {"system 19045", 19045, false, false, 0,
         {"-|-", "-|-"}, {"CFD|-", "CFD|-", "CFD|-", "CFD|-"}, {"-|-", "-|-", "-|-", "-|-"}, {"-|-"},
         {"Explorer|-"}, {"Explorer|-"}, {"-|-"}, {"-|-"}, {"-|-"}, {"-|-"}, {"-|-"}, {"-|-"}, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Theme(c.build, c.dark, c.highContrast, c.revision);
        EXPECT_EQ(ThemesOf("Button"), c.buttons);
        EXPECT_EQ(ThemesOf("ComboBox"), c.comboBoxes);
        EXPECT_EQ(ThemesOf("ComboLBox"), c.lists);
        EXPECT_EQ(ThemesOf("ListBox"), c.listBoxes);
        EXPECT_EQ(ThemesOf("SysListView32"), c.views);
        EXPECT_EQ(ThemesOf("SysTreeView32"), c.trees);
        EXPECT_EQ(ThemesOf("ScrollBar"), c.scrollBars);
        // Only the first up-down entry is compared.
        EXPECT_EQ(ThemesOf("msctls_updown32").at(0), c.upDowns.at(0));
        EXPECT_EQ(ThemesOf("SysDateTimePick32"), c.pickers);
        EXPECT_EQ(ThemesOf("SysMonthCal32"), c.calendars);
        EXPECT_EQ(ThemesOf("msctls_progress32"), c.progress);
        // Wine registers the class as "RichEdit50W", which the exact comparison leaves alone.
        const std::string richClass = ClassOf(Item(kSampleRichEdit));
        EXPECT_EQ(ThemesOf(richClass), richClass == "RICHEDIT50W" ? c.richEdits : Strings{});
        // Every tooltip must carry the same theme entry as the first scroll bar.
        for (const std::string& tip : ThemesOf("tooltips_class32"))
            EXPECT_EQ(tip, c.scrollBars.at(0));
        // Ordinal 133 reaches the list view and the combo boxes with darkActive.
        EXPECT_EQ(Count("133:ComboBox:1"), c.comboAllow);
        EXPECT_EQ(Count("133:ComboBox:0"), c.comboForbid);
        // The list view receives ordinal 133 exactly once, with 1 when dark is active and 0
        // otherwise.
        EXPECT_EQ(Count(std::string("133:SysListView32:") + (DarkMode::IsDarkActive() ? "1" : "0")), 1u);
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

// With the ordinals withheld, creating the dialog records no ordinal call. Combo boxes and the
// list view get no theme name, and buttons get the default entry.
TEST_F(DarkModeTheme, WithoutTheOrdinalsNothingAsksForDarkMode) {
    Fakes().build = 19045;
    UseFakes(false);
    ApplyDarkMode(nullptr, true);
    dialog = CreateSampleDialog(true, false);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Fakes().calls.empty());
    EXPECT_EQ(ThemesOf("ComboBox"), Strings{});
    EXPECT_EQ(ThemesOf("SysListView32"), Strings{});
    EXPECT_EQ(ThemesOf("Button"), (Strings{"-|-", "-|-"}));
    // The tree view is dark but cannot take the dark theme: default theme, no track-select.
    EXPECT_EQ(ThemesOf("SysTreeView32"), Strings{"-|-"});
    EXPECT_FALSE(GetWindowLongPtrW(Item(kSampleTreeView), GWL_STYLE) & TVS_TRACKSELECT);
}

// Check boxes, radio buttons and three-state boxes take the check-box subclass, but push-like ones
// and plain push buttons do not. A marquee progress bar takes no progress subclass, while the tab
// control takes two.
TEST_F(DarkModeTheme, SubclassesChosenByClassAndStyle) {
    Theme(19045, true);
    struct Case {
        int control;
        UINT_PTR id;
        bool present;
    } cases[] = {
        {kSampleCheck, DarkMode::kCheckBoxSubclass, true},
        {kSampleRadio, DarkMode::kCheckBoxSubclass, true},
        {kSampleThreeState, DarkMode::kCheckBoxSubclass, true},
        {kSamplePushLike, DarkMode::kCheckBoxSubclass, false},   // a push button
        {kSamplePush, DarkMode::kCheckBoxSubclass, false},
        {kSampleGroup, DarkMode::kGroupBoxSubclass, true},
        {kSampleStatic, DarkMode::kStaticSubclass, true},
        {kSampleComboDropDown, DarkMode::kComboBoxSubclass, true},
        {kSampleComboEx, DarkMode::kComboBoxExSubclass, true},
        {kSampleEdit, DarkMode::kClientEdgeSubclass, true},
        {kSampleListBox, DarkMode::kClientEdgeSubclass, true},
        {kSampleListView, DarkMode::kListViewSubclass, true},
        {kSampleUpDown, DarkMode::kUpDownSubclass, true},
        {kSampleTab, DarkMode::kTabSubclass, true},
        {kSampleTab, DarkMode::kTabUpDownWatchSubclass, true},
        {kSampleStatus, DarkMode::kStatusBarSubclass, true},
        {kSampleProgress50, DarkMode::kProgressSubclass, true},
        {kSampleMarquee, DarkMode::kProgressSubclass, false},
        {kSampleIpAddress, DarkMode::kIpAddressSubclass, true},
        {kSampleHotKey, DarkMode::kHotKeySubclass, true},
        {kSampleDateTime, DarkMode::kDateTimePickSubclass, true},
        {kSampleRebar, DarkMode::kEraseBackgroundSubclass, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DarkMode::HasSubclass(Item(c.control), c.id), c.present) << c.control << " id " << c.id;
    EXPECT_TRUE(DarkMode::HasSubclass(dialog, DarkMode::kDialogSubclass));
    HWND header = HWND(SendMessageW(Item(kSampleListView), LVM_GETHEADER, 0, 0));
    EXPECT_TRUE(DarkMode::HasSubclass(header, DarkMode::kHeaderSubclass));
    // The combo inside the ComboBoxEx gets no combo subclass; the simple combo's list no
    // client-edge subclass.
    HWND inner = HWND(SendMessageW(Item(kSampleComboEx), CBEM_GETCOMBOCONTROL, 0, 0));
    EXPECT_FALSE(DarkMode::HasSubclass(inner, DarkMode::kComboBoxSubclass));
    COMBOBOXINFO info{sizeof(info)};
    ASSERT_TRUE(GetComboBoxInfo(Item(kSampleComboSimple), &info));
    EXPECT_FALSE(DarkMode::HasSubclass(info.hwndList, DarkMode::kClientEdgeSubclass));
}

namespace {
// g_link holds the SysLink under test, and g_linkItems the outcome of each LM_SETITEM it receives.
HWND g_link = nullptr;
std::vector<int> g_linkItems;
// The default procedure runs first so that the result is known. A success records iLink, and a
// failure records -1 - iLink, which makes item 3 show as -4.
LRESULT CALLBACK RecordSetItem(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR) {
    if (message == LM_SETITEM) {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        const auto* item = reinterpret_cast<const LITEM*>(lParam);
        g_linkItems.push_back(result ? item->iLink : -1 - item->iLink);
        return result;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}
}  // namespace

// SetSysLinkColors sets items from index 0 upward and stops at the first one that fails. Items 0
// to 2 succeed, item 3 fails, and nothing after it is tried.
TEST_F(DarkModeTheme, SysLinkItemsUntilTheFirstFailure) {
    Theme(19045, true);
    g_link = Item(kSampleLink);
    SetWindowSubclass(g_link, RecordSetItem, 900, 0);
    g_linkItems.clear();
    DarkMode::SetSysLinkColors(g_link);
    RemoveWindowSubclass(g_link, RecordSetItem, 900);
    EXPECT_EQ(g_linkItems, (std::vector<int>{0, 1, 2, -4}));   // the fourth fails
}

// Counting the icons the module makes and destroys, through the executable's own imports.
namespace {
// Only successful creations are counted, but every DestroyIcon call is, so a destroy with no
// matching create would show up.
int g_iconsMade = 0;
int g_iconsDestroyed = 0;
HICON(WINAPI* g_realCreateIcon)(PICONINFO) = nullptr;
BOOL(WINAPI* g_realDestroyIcon)(HICON) = nullptr;
HICON WINAPI CountCreateIcon(PICONINFO info) {
    HICON icon = g_realCreateIcon(info);
    if (icon) ++g_iconsMade;
    return icon;
}
BOOL WINAPI CountDestroyIcon(HICON icon) {
    ++g_iconsDestroyed;
    return g_realDestroyIcon(icon);
}
}  // namespace

// The executable's own imports of CreateIconIndirect and DestroyIcon are patched to count calls,
// and restored at the end. Each of three rebuilds must create perCall icons, destroy as many as it
// creates, and leave the image count unchanged.
TEST_F(DarkModeTheme, CheckBoxImagesDestroyTheirIcons) {
    HMODULE self = GetModuleHandleW(nullptr);
    void** createSlot = FindImportByName(self, "user32.dll", "CreateIconIndirect");
    void** destroySlot = FindImportByName(self, "user32.dll", "DestroyIcon");
    ASSERT_NE(createSlot, nullptr);
    ASSERT_NE(destroySlot, nullptr);
    g_realCreateIcon = reinterpret_cast<decltype(g_realCreateIcon)>(
        PatchImportSlot(createSlot, reinterpret_cast<void*>(&CountCreateIcon)));
    g_realDestroyIcon = reinterpret_cast<decltype(g_realDestroyIcon)>(
        PatchImportSlot(destroySlot, reinterpret_cast<void*>(&CountDestroyIcon)));
    ASSERT_NE(g_realCreateIcon, nullptr);

    struct Case {
        DWORD build;
        int kind;
        int perCall;
    } cases[] = {
        {22000, 0, 2},   // unchecked and checked
        {22000, 2, 5},   // and mixed, dimmed, excluded where the view has them
        {19045, 0, 0},   // only from build 22000 on
    };
    for (const Case& c : cases) {
        // High contrast keeps dark inactive, so the images come from the "BUTTON" class, which
        // Wine's theme has (it has no "DarkMode_Explorer::Button").
        Theme(c.build, true, true);
        // Kind 0 rebuilds the list view's images; any other kind uses the tree view.
        HWND view = c.kind == 0 ? Item(kSampleListView) : Item(kSampleTreeView);
        if (c.kind == 2)
            SendMessageW(view, TVM_SETEXTENDEDSTYLE, 0x380, 0x380);
        // The list view already owns a state image list. For the tree view a fresh list gets six
        // blank icons so the rebuild has slots to replace, and the test destroys it afterwards.
        HIMAGELIST images = c.kind == 0
                                ? HIMAGELIST(SendMessageW(view, LVM_GETIMAGELIST, LVSIL_STATE, 0))
                                : ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 6, 0);
        ASSERT_NE(images, nullptr);
        if (c.kind == 2) {
            HICON blank = LoadIcon(nullptr, IDI_APPLICATION);
            for (int i = 0; i < 6; ++i) ImageList_AddIcon(images, blank);
        }
        int perCall = c.perCall;
        if (c.kind == 2) {
            // Wine's tree view keeps none of these extended styles: the states follow what the
            // view reports.
            const LRESULT ex = SendMessageW(view, TVM_GETEXTENDEDSTYLE, 0, 0);
            // Two images for unchecked and checked, plus one for each extra state the view still
            // reports: none kept gives 2, all three give the 5 in the table.
            perCall = 2 + !!(ex & TVS_EX_PARTIALCHECKBOXES) + !!(ex & TVS_EX_DIMMEDCHECKBOXES) +
                      !!(ex & TVS_EX_EXCLUSIONCHECKBOXES);
        }
        const int before = ImageList_GetImageCount(images);
        g_iconsMade = g_iconsDestroyed = 0;
        for (int round = 0; round < 3; ++round) DarkMode::RebuildCheckBoxImages(view, images, uint8_t(c.kind));
        EXPECT_EQ(g_iconsMade, 3 * perCall) << c.build << " kind " << c.kind;
        EXPECT_EQ(g_iconsDestroyed, g_iconsMade);
        EXPECT_EQ(ImageList_GetImageCount(images), before);   // replaced, not added
        if (c.kind == 2) ImageList_Destroy(images);
        DestroyWindow(dialog);
        dialog = nullptr;
    }
    PatchImportSlot(createSlot, reinterpret_cast<void*>(g_realCreateIcon));
    PatchImportSlot(destroySlot, reinterpret_cast<void*>(g_realDestroyIcon));
}

// SetFlatBorder swaps the client edge for WS_BORDER and back, and leaves a window with neither
// border alone. IsWindowClass matches the whole class name, case-sensitively, and is false for a
// null window.
TEST_F(DarkModeTheme, StyleAndBorderHelpers) {
    UseFakes();
    TestWindow parent(200, 200);
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD, 0, 0, 80, 20, parent,
                                nullptr, nullptr, nullptr);
    HWND plain = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 30, 80, 20, parent, nullptr, nullptr,
                                 nullptr);
    auto styles = [](HWND w) {
        return std::make_pair((GetWindowLongPtrW(w, GWL_STYLE) & WS_BORDER) != 0,
                              (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0);
    };
    DarkMode::SetFlatBorder(edit, true);
    EXPECT_EQ(styles(edit), std::make_pair(true, false));
    DarkMode::SetFlatBorder(edit, false);
    EXPECT_EQ(styles(edit), std::make_pair(false, true));
    DarkMode::SetFlatBorder(plain, true);   // neither border: left alone
    EXPECT_EQ(styles(plain), std::make_pair(false, false));
    DarkMode::SetStyleBit(plain, true, ES_READONLY);
    EXPECT_TRUE(GetWindowLongPtrW(plain, GWL_STYLE) & ES_READONLY);
    DarkMode::SetStyleBit(plain, false, ES_READONLY);
    EXPECT_FALSE(GetWindowLongPtrW(plain, GWL_STYLE) & ES_READONLY);
    EXPECT_TRUE(DarkMode::IsWindowClass(edit, L"Edit"));
    EXPECT_FALSE(DarkMode::IsWindowClass(edit, L"EDIT"));
    EXPECT_FALSE(DarkMode::IsWindowClass(edit, L"Edi"));
    EXPECT_FALSE(DarkMode::IsWindowClass(nullptr, L"Edit"));
}

// Dark gives light text 0xE0E0E0 and a flat border, and high contrast keeps both while dropping
// the dark scroll-bar name. The light look keeps the automatic colour and the client edge.
TEST_F(DarkModeTheme, RichEditColoursAndBorder) {
    // Loading riched20.dll registers the RichEdit20W class used below.
    LoadLibraryW(L"riched20.dll");
    struct Case {
        bool dark;
        bool highContrast;
        std::string theme;
        COLORREF text;     // CLR_INVALID: automatic colour
        bool flat;
    } cases[] = {
        {true, false, "-|DarkMode_Explorer::ScrollBar", 0xE0E0E0, true},
        {true, true, "-|-", 0xE0E0E0, true},
        {false, false, "-|-", CLR_INVALID, false},
    };
    for (const Case& c : cases) {
        Fakes().build = 19045;
        Fakes().highContrast = c.highContrast;
        UseFakes();
        ApplyDarkMode(nullptr, c.dark);
        TestWindow parent(300, 200);
        HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"RichEdit20W", L"text", WS_CHILD | ES_MULTILINE,
                                    0, 0, 200, 60, parent, nullptr, nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        ApplyDarkModeToDialog(parent);
        EXPECT_EQ(ThemesOf("RichEdit20W"), Strings{c.theme});
        CHARFORMATW format{};
        format.cbSize = sizeof(format);
        SendMessageW(edit, EM_GETCHARFORMAT, SCF_DEFAULT, LPARAM(&format));
        if (c.text == CLR_INVALID) {
            EXPECT_TRUE(format.dwEffects & CFE_AUTOCOLOR);
        } else {
            EXPECT_FALSE(format.dwEffects & CFE_AUTOCOLOR);
            EXPECT_EQ(format.crTextColor, c.text);
        }
        EXPECT_EQ((GetWindowLongPtrW(edit, GWL_STYLE) & WS_BORDER) != 0, c.flat);
        EXPECT_EQ((GetWindowLongPtrW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0, !c.flat);
    }
}

// The data behind the progress subclass is read in place, so each PBM_SETSTATE shows up
// immediately. Error maps to 2, paused to 3 and normal to 1, and unknown values such as 7 or 0 map
// to 4.
TEST_F(DarkModeTheme, ProgressFillStateFromSetState) {
    Theme(19045, true);
    HWND bar = Item(kSampleProgress50);
    DWORD_PTR ref = 0;
    ASSERT_TRUE(DarkMode::HasSubclass(bar, DarkMode::kProgressSubclass, &ref));
    const auto& data = *reinterpret_cast<const DarkMode::ThemedControlData*>(ref);
    struct Case {
        WPARAM sent;
        int32_t stored;
    } cases[] = {{PBST_ERROR, 2}, {PBST_PAUSED, 3}, {PBST_NORMAL, 1}, {7, 4}, {0, 4}};
    for (const Case& c : cases) {
        SendMessageW(bar, PBM_SETSTATE, c.sent, 0);
        EXPECT_EQ(data.fillState, c.stored) << c.sent;
    }
}
