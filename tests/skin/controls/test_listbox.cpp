// The ListBox control: small skins written by the tests, loaded into a host window whose
// callback logs the list's notifications in order. Input is given by calling the list's own
// input operations (points relative to the list) with the thread's key state set through
// SetKeyboardState; one host test sends the window messages instead. The clock of the redraw
// throttle and the automatic scroll is replaced by a counter the tests set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "skin/controls/controltext.h"
#include "skin/controls/listbox.h"
#include "skin/controls/slider.h"
#include "skin/controls/static.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

#if !TOVIK_REDUCED

namespace {

// Notifications as the host callback hears them.
struct NotifyLog : IXSkinCallback {
    // Gives each list and slider notification a short name and logs it as "NAME wParam". In these
    // skins wParam is the list's ID, 3001 from kIds. The click notification also carries its
    // lParam in the name, so the right-button release logged further down reads "CLICK2 3001".
    void OnNotify(UINT message, WPARAM wParam, LPARAM lParam) override {
        std::wstring name = L"?";
        if (message == WM_XSKINNOTIFY_LISTBOX_SELCHANGE) name = L"SEL";
        if (message == WM_XSKINNOTIFY_LISTBOX_ACTIVEITEM) name = L"ACTIVE";
        if (message == WM_XSKINNOTIFY_LISTBOX_MOUSECLICK) name = L"CLICK" + std::to_wstring(lParam);
        if (message == WM_XSKINNOTIFY_SLIDER_CHANGING) name = L"CHANGING";
        if (message == WM_XSKINNOTIFY_SLIDER_CHANGED) name = L"CHANGED";
        // Any other message is dropped, so a logged sequence holds only these five kinds.
        if (name == L"?") return;
        entries.push_back(name + L" " + std::to_wstring(wParam));
    }
    // Swapping hands over everything logged so far and leaves the log empty. Each call therefore
    // returns only what arrived since the previous call.
    std::vector<std::wstring> Take() {
        std::vector<std::wstring> taken;
        taken.swap(entries);
        return taken;
    }
    std::vector<std::wstring> entries;
};

using Log = std::vector<std::wstring>;

// The thread's Ctrl and Shift keys as GetKeyState reads them.
void SetKeys(bool ctrl, bool shift) {
    // Reading the current state first keeps every other key as it is; only the Ctrl and Shift
    // entries are rewritten below.
    BYTE state[256] = {};
    GetKeyboardState(state);
    // 0x80 is the high bit that GetKeyState reports for a key held down. The generic and left
    // codes are set together, and the right codes are cleared, so a right key left held from
    // elsewhere cannot make a modifier look down.
    state[VK_CONTROL] = state[VK_LCONTROL] = ctrl ? 0x80 : 0;
    state[VK_SHIFT] = state[VK_LSHIFT] = shift ? 0x80 : 0;
    state[VK_RCONTROL] = state[VK_RSHIFT] = 0;
    SetKeyboardState(state);
}

// Depth-first search that checks a control before its children and returns the first match, or
// nullptr when no control in the tree has the name.
AControlBase* FindNamed(AControlBase* control, const wchar_t* name) {
    if (control->name == name) return control;
    for (AControlBase* child : control->children)
        if (AControlBase* found = FindNamed(child, name)) return found;
    return nullptr;
}

// The fake clock that SetListBoxTickSource installs. Tests advance it to step past the redraw and
// automatic-scroll waits, and it keeps its value from one test to the next.
uint64_t g_now = 100000;
uint64_t FakeNow() { return g_now; }

// ItemPoint and most of the worked numbers below assume rows of this height.
constexpr int kItem = 20;   // item height of most skins

// Resolves the skin's ID="LIST" to 3001, which is why every list notification is logged with 3001.
const char kIds[] = "#define LIST 3001\r\n#define OTHER 3002\r\n";

// A skin of one list (and what else body holds) in a host window of 300 x 200.
struct ListHost {
    // The keys are cleared and the fake clock is installed before loading, so any drawing during
    // load and layout already uses them. A failed load or size leaves ok false, with the reason in
    // skin.lastError.
    explicit ListHost(const std::string& body, XSkinSettings skinSettings = XSkinSettings(),
                      int width = 300, int height = 200) {
        SetKeys(false, false);
        SetListBoxTickSource(&FakeNow);
        folder.Write(L"ids.h", kIds);
        // Pixel values read back through Rgb keep this byte order, so this yellow reads 0x00FFFF
        // and the red icon reads 0x0000FF.
        folder.Write(L"bk.png", MakePng(10, 10, 0xFF00FFFF));       // yellow
        folder.Write(L"bksel.png", MakePng(10, 10, 0xFFFF00FF));    // magenta
        folder.Write(L"icon.png", MakePng(8, 6, 0xFF0000FF));       // red
        folder.Write(L"cursor.png", MakePng(4, 4, 0xFFFF0000));     // blue
        folder.Write(L"skin.xml", SkinDocument(body));
        window = CreateTestWindow(width, height);
        settings = skinSettings;
        // A dpi of 0 means the caller gave none, so 96 is used and sizes stay in plain pixels.
        if (settings.dpi == 0) settings.dpi = 96;
        settings.themedDefaults = false;
        settings.callback = &log;
        ok = skin.LoadSkin(TestInstance(), window, folder.Folder().c_str(), L"skin.xml", L"ids.h",
                           settings);
        // OnSize lays the controls out to the window size, which sets the list's rectangle,
        // visible rows and slider range that the tests inspect.
        if (ok) ok = skin.OnSize(width, height);
        // Drops the notifications raised during load and layout, so each test's first Take sees
        // only what it caused.
        log.Take();
    }
    // Undoes the process-wide changes, the tick source and the keyboard state, so the next
    // ListHost starts from a plain state.
    ~ListHost() {
        skin.Clear(false);
        DestroyWindow(window);
        SetListBoxTickSource(nullptr);
        SetKeys(false, false);
    }
    // dynamic_cast yields nullptr when the name is missing or belongs to another kind of control.
    XListBox* List(const wchar_t* name = L"L") { return dynamic_cast<XListBox*>(Named(name)); }
    XSlider* Slider(const wchar_t* name) { return dynamic_cast<XSlider*>(Named(name)); }
    AControlBase* Named(const wchar_t* name) { return FindNamed(&skin, name); }

    SkinFolder folder;
    NotifyLog log;
    HWND window = nullptr;
    XSkinSettings settings;
    XXSkin skin;
    bool ok = false;
};

// n Data elements "Item 0" ... "Item n-1".
std::string Items(int n) {
    std::string data;
    for (int i = 0; i < n; ++i) data += "<Data Text=\"Item " + std::to_string(i) + "\"/>";
    return data;
}

// A list at (0, 0) of width x height with extra attributes, children and n items.
std::string ListBody(int width, int height, const std::string& attributes, int n,
                     const std::string& children = "") {
    // The list is fixed at (0, 0), so the points handed to its input operations line up with item
    // rows: row i spans y 20i to 20i + 19 at scroll 0.
    return "<ListBox Name=\"L\" ID=\"LIST\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"" +
           std::to_string(width) + "\" Height=\"" + std::to_string(height) +
           "\" FontFace=\"DejaVu Sans\" FontSize=\"9\" " + attributes + ">" + children + Items(n) +
           "</ListBox>";
}

// A vertical slider 10 wide docked to the right inside the list; it takes those 10 pixels from the
// item area.
const std::string kSlider =
    "<Slider Name=\"S\" Align=\"right\" Width=\"10\" Direction=\"vertical\" ThumbImageType=\"vframe\"/>";

// The middle of row index at scroll 0, ten pixels in from the left; index 2 gives (10, 50).
POINT ItemPoint(int index) { return POINT{10, index * kItem + kItem / 2}; }

// Gathers indices by each item's selected flag, in ascending order.
std::vector<int> Selected(XListBox* list) {
    std::vector<int> selected;
    for (int i = 0; i < list->GetCount(); ++i)
        if (list->GetItem(i)->selected) selected.push_back(i);
    return selected;
}

// Drops the alpha byte so only colour is compared.
uint32_t Rgb(uint32_t pixel) { return pixel & 0x00FFFFFF; }

}  // namespace

// --- Items, children and geometry ------------------------------------------------------------------

TEST(ListBox, ItemsAndColumnsComeFromDataElements) {
    // The Data element without Text adds no item, so four elements give three items; the empty
    // Text still makes one. Columns stop at the first missing ColN, which is why Col3 after a
    // missing Col2 is not read.
    ListHost h(ListBody(200, 100, "", 0,
                        "<Data Text=\"one\" Col1=\"a\" Col3=\"c\"/><Data Col1=\"skipped\"/>"
                        "<Data Text=\"two\" Col1=\"b\" Col2=\"bb\"/><Data Text=\"\"/>"));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetItem(0)->columns.GetCount(), 2);   // Col3 is never reached
    EXPECT_STREQ(list->GetItem(0)->GetText(1), L"a");
    // Asking for a column past the item's count gives an empty string rather than failing; -1
    // below behaves the same.
    EXPECT_STREQ(list->GetItem(0)->GetText(2), L"");
    EXPECT_EQ(list->GetItem(1)->columns.GetCount(), 3);
    EXPECT_STREQ(list->GetItem(1)->GetText(2), L"bb");
    EXPECT_EQ(list->GetItem(2)->columns.GetCount(), 1);
    EXPECT_STREQ(list->GetItem(2)->GetText(-1), L"");
}

// With no argument the capacity grows by half from 1, so ten strings sit in a capacity of 13.
TEST(ListBox, StringArraysGrowByHalfAndFreeTheirStrings) {
    XStringArray strings;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(strings.Add(FormatString(L"s%d", i)));
    EXPECT_EQ(strings.GetCount(), 10);
    EXPECT_EQ(strings.GetCapacity(), 13);   // 1, 2, 3, 4, 6, 9, 13
    EXPECT_STREQ(strings.GetAt(9), L"s9");
    // Built with 8, the array holds nine strings in a capacity of 16, not the by-half sequence
    // above.
    XStringArray fixed(8);
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(fixed.Add(L"x"));
    EXPECT_EQ(fixed.GetCapacity(), 16);
    // Freeing the strings leaves the count at 9, and a freed entry reads back as empty.
    ReleaseStrings(fixed.GetData(), fixed.GetCount());
    EXPECT_STREQ(fixed.GetAt(3), L"");
    EXPECT_EQ(fixed.GetCount(), 9);
    strings.RemoveAll();
    EXPECT_EQ(strings.GetCount(), 0);
    // RemoveAll releases the storage itself, so the data pointer is null.
    EXPECT_EQ(strings.GetData(), nullptr);
}

// One layout: items and extra list attributes in, then the expected visible rows, slider maximum
// and whether the slider is shown.
struct RangeCase {
    const char* title;
    int items;
    const char* attributes;
    int visible;
    int max;
    bool sliderShown;
};

// A list 100 high with rows of 20 shows 5 rows. The maximum is items minus visible rows, clamped
// at 0: 10 - 5 = 5, and 4 items give 0. The slider hides only when AutoHideSlider is set and all
// items fit.
TEST(ListBox, TheScrollRangeFollowsTheItems) {
    const RangeCase cases[] = {
        {"ten rows in five", 10, "", 5, 5, true},
        {"auto hide, more than fit", 10, "AutoHideSlider=\"1\"", 5, 5, true},
        {"auto hide, all fit", 4, "AutoHideSlider=\"1\"", 5, 0, false},
        {"no auto hide, all fit", 4, "", 5, 0, true},
    };
    for (const RangeCase& c : cases) {
        ListHost h(ListBody(110, 100, c.attributes, c.items, kSlider));
        ASSERT_TRUE(h.ok) << c.title << ": " << h.skin.GetLastErrorText().GetString();
        XListBox* list = h.List();
        XSlider* slider = h.Slider(L"S");
        ASSERT_EQ(list->slider, slider) << c.title;
        EXPECT_EQ(list->GetVisibleItemCount(), c.visible) << c.title;
        EXPECT_EQ(slider->minValue, 0) << c.title;
        EXPECT_EQ(slider->maxValue, c.max) << c.title;
        // The page size equals the visible row count, so the thumb covers the share of items in
        // view.
        EXPECT_EQ(slider->pageSize, c.visible) << c.title;   // the thumb fit is not "default"
        EXPECT_EQ(bool(slider->alignNode->spec.show), c.sliderShown) << c.title;
#if !TOVIK_REDUCED
        // The slider's own wheel is switched off, so wheel input is passed on to the list.
        EXPECT_TRUE(slider->wheelOff) << c.title;
#endif
    }
}

// A list too short for one row has no range to fit, but AutoHideSlider still decides: the
// slider hides without items and shows while items are there, none of them in view; so too
// when a list that showed all its items shrinks below a row.
TEST(ListBox, AutoHideAppliesWithoutAVisibleRow) {
    // resizedHeight 0 means the list keeps its first height.
    struct Case {
        const char* title;
        int height, items, resizedHeight;
        bool sliderShown;
    } cases[] = {
        {"shorter than a row, no items", kItem / 2, 0, 0, false},
        {"shorter than a row, with items", kItem / 2, 3, 0, true},
        {"all fit, then shrunk below a row", 100, 3, kItem / 2, true},
        {"empty, then shrunk below a row", 100, 0, kItem / 2, false},
    };
    for (const auto& c : cases) {
        ListHost h(ListBody(110, c.height, "AutoHideSlider=\"1\"", c.items, kSlider));
        ASSERT_TRUE(h.ok) << c.title << ": " << h.skin.GetLastErrorText().GetString();
        XListBox* list = h.List();
        // At 100 high all three items, or none, fit, so the slider starts hidden before the list
        // is shrunk below one row.
        if (c.resizedHeight > 0) {
            ASSERT_FALSE(h.Slider(L"S")->alignNode->spec.show) << c.title;
            const RECT shrunk{list->rect.left, list->rect.top, list->rect.right, list->rect.top + c.resizedHeight};
            list->SetRect(shrunk);
        }
        // A 10-pixel list holds no 20-pixel row, so the visible count is 0 whichever branch ran.
        ASSERT_EQ(list->GetVisibleItemCount(), 0) << c.title;
        EXPECT_EQ(bool(h.Slider(L"S")->alignNode->spec.show), c.sliderShown) << c.title;
    }
}

// Items appended by code: the range follows each one, and with AutoHideSlider the slider shows
// from the eleventh item of ten visible rows on.
TEST(ListBox, AddStringFitsTheScrollRange) {
    // Ten rows of 20 fit exactly, so the slider is needed only from the eleventh item on.
    ListHost h(ListBody(110, 10 * kItem, "AutoHideSlider=\"1\"", 0, kSlider));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    XSlider* slider = h.Slider(L"S");
    ASSERT_EQ(list->GetVisibleItemCount(), 10);
    for (int i = 0; i < 12; ++i) {
        // After i + 1 items the maximum is i + 1 - 10, clamped at 0: the eleventh item (i = 10)
        // gives 1 and shows the slider.
        ASSERT_TRUE(list->AddString(FormatString(L"Added %d", i)));
        EXPECT_EQ(bool(slider->alignNode->spec.show), i >= 10) << i;
        EXPECT_EQ(slider->maxValue, std::max(0, i + 1 - 10)) << i;
    }
    EXPECT_EQ(list->GetCount(), 12);
    EXPECT_EQ(list->GetItem(11)->columns.GetCount(), 1);
    EXPECT_STREQ(list->GetItem(11)->GetText(0).GetString(), L"Added 11");
    EXPECT_EQ(slider->minValue, 0);
}

TEST(ListBox, IconStyleScrollsByRowsAndEnsureVisibleCountsRows) {
    // 160 wide less the slider once more: 150, three cells of 50.
    ListHost h(ListBody(170, 40, "ListStyle=\"Icon\" ListItemWidth=\"50\"", 30, kSlider));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    // 170 less the slider is 160; less the slider's width once more it is 150, which holds three
    // 50-wide cells. A 40-high list holds two 20-high rows.
    EXPECT_TRUE(list->iconStyle);
    EXPECT_EQ(list->GetColumnsPerRow(), 3);
    EXPECT_EQ(list->GetVisibleItemCount(), 6);   // two rows
    EXPECT_EQ(h.Slider(L"S")->maxValue, 10);      // 30 / 3 rows
    // Item 20 is on row 20 / 3 = 6. With two rows in view the scroll stops at 6 - 2 + 1 = 5,
    // putting row 6 last on screen.
    list->EnsureVisible(20);                      // row 6
    EXPECT_EQ(list->scrollPos, 5);
    list->EnsureVisible(3);                       // row 1
    EXPECT_EQ(list->scrollPos, 1);
    list->EnsureVisible(5);                       // row 1 is in view
    EXPECT_EQ(list->scrollPos, 1);
    // Row 1, column 2; right of the last cell no item.
    EXPECT_EQ(list->ItemFromPoint(POINT{120, 25}), 8);
    EXPECT_EQ(list->ItemFromPoint(POINT{155, 5}), -1);

    // Ten items over three columns give a maximum of 10 / 3 = 3 in integer division, as 30 items
    // gave 30 / 3 = 10.
    ListHost ten(ListBody(170, 40, "ListStyle=\"icon\" ListItemWidth=\"50\"", 10, kSlider));
    ASSERT_TRUE(ten.ok);
    EXPECT_EQ(ten.Slider(L"S")->maxValue, 3);
}

// Two slider children: the later one, S2, becomes the list's slider. The Static becomes its
// header.
TEST(ListBox, ChildrenBecomeSliderAndHeader) {
    const std::string children =
        "<Slider Name=\"S1\" Align=\"right\" Width=\"10\"/>"
        "<Static Name=\"HDR\" Align=\"top\" Height=\"16\" Margin=\"2,0,3,0\">"
        "<Static Name=\"C0\" Align=\"left\" Width=\"60\"/><Static Name=\"C1\" Align=\"left\" Width=\"50\"/>"
        "</Static>"
        "<Slider Name=\"S2\" Align=\"right\" Width=\"12\" Margin=\"0,1,0,2\"/>";
    ListHost h(ListBody(200, 100, "Padding=\"1,2,3,4\"", 3, children));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    EXPECT_EQ(list->slider, h.Slider(L"S2"));
    EXPECT_EQ(list->header, dynamic_cast<XStatic*>(h.Named(L"HDR")));
    // Padding top 1, right 2, bottom 3, left 4; header 16 + 2 + 3; slider 12 + 1 + 2.
    const RECT r = list->GetListRect();
    const int width = list->rect.right - list->rect.left;
    const int height = list->rect.bottom - list->rect.top;
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.top, 1 + 21);
    EXPECT_EQ(r.right, width - 2 - 15);
    EXPECT_EQ(r.bottom, height - 3);
}

// Right to left, the 10-pixel slider is reserved at the left edge, so the item area runs from 10
// to the full 200.
TEST(ListBox, RightToLeftReservesTheSliderOnTheLeft) {
    XSkinSettings settings;
    settings.rightToLeft = true;
    ListHost h(ListBody(200, 100, "", 3, kSlider), settings);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    const RECT r = h.List()->GetListRect();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 200);
}

// --- Load errors and the mends ------------------------------------------------------------------------

struct LoadErrorCase {
    const char* title;
    const char* attributes;
    uint32_t code;
    const wchar_t* attribute;
    const wchar_t* value;
};

// Each bad value must fail the load and report its error code, attribute and value, with the line
// of the list element, 4 in the written document.
TEST(ListBox, BadValuesFailTheLoadWithTheirAttribute) {
    const LoadErrorCase cases[] = {
        {"fit2image without background", "ListItemWidth=\"Fit2Image\"", XSKINERR_INVALID_VALUE,
         L"ListItemWidth", L"Fit2Image"},
        {"icon width 0", "ListStyle=\"icon\" ListItemWidth=\"0\"", XSKINERR_INVALID_VALUE,
         L"ListItemWidth", L"0"},
        {"icon margins cancel the width", "ListStyle=\"icon\" ListItemWidth=\"40\" ListItemMargin=\"0,-20,0,-20\"",
         XSKINERR_INVALID_VALUE, L"ListItemMargin", L"0,-20,0,-20"},
        {"icon height 0", "ListStyle=\"icon\" ListItemHeight=\"0\"", XSKINERR_INVALID_VALUE,
         L"ListItemHeight", L"0"},
        {"missing image", "ListDefaultIcon=\"none.png\"", XSKINERR_IMAGE_OPEN, L"Image", L"none.png"},
        {"missing selected background", "ListItemBknd=\"bk.png\" ListItemBkndSel=\"no.png\"",
         XSKINERR_IMAGE_OPEN, L"Image", L"no.png"},
    };
    for (const LoadErrorCase& c : cases) {
        ListHost h(ListBody(200, 100, c.attributes, 2));
        EXPECT_FALSE(h.ok) << c.title;
        EXPECT_EQ(h.skin.lastError.code, c.code) << c.title;
        EXPECT_STREQ(h.skin.lastError.attribute, c.attribute) << c.title;
        EXPECT_STREQ(h.skin.lastError.value, c.value) << c.title;
        EXPECT_EQ(h.skin.lastError.line, 4) << c.title;
    }
    // A list-style list may have an item height of 0: nothing is hit and nothing scrolls.
    ListHost flat(ListBody(200, 100, "ListItemHeight=\"0\"", 5, kSlider));
    ASSERT_TRUE(flat.ok) << flat.skin.GetLastErrorText().GetString();
    EXPECT_EQ(flat.List()->GetVisibleItemCount(), 0);
    EXPECT_EQ(flat.List()->ItemFromPoint(POINT{5, 5}), -1);
    EXPECT_EQ(flat.List()->DrawContent(false), 1);
}

// At 192 dpi the 10 x 10 background image gives cells of 20 x 20 through fit2image.
TEST(ListBox, SizesFollowTheImagesAndTheDpi) {
    XSkinSettings settings;
    settings.dpi = 192;
    ListHost h(ListBody(200, 100, "ListItemBknd=\"bk.png\" ListItemWidth=\"fit2image\" ListItemHeight=\"FIT2IMAGE\" "
                                  "ListItemMargin=\"1,2,3,4\" ListDefaultIcon=\"icon.png\" ListItemPosition=\"1,2,0,0\"",
                        2),
               settings);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    EXPECT_EQ(list->itemWidth, 20);
    EXPECT_EQ(list->itemHeight, 20);
    // Margins and the icon place follow the system DPI (96 under the tests).
    EXPECT_EQ(list->marginTop, 1.0f);
    EXPECT_EQ(list->marginLeft, 4.0f);
    // The position has no size, so the icon area takes the default icon's own 8 x 6 from its
    // corner at (1, 2).
    EXPECT_EQ(list->iconRect.left, 1);
    EXPECT_EQ(list->iconRect.right, 1 + 8);   // the default icon's size
    EXPECT_EQ(list->iconRect.bottom, 2 + 6);

    // A given height of 15 doubles to 30 at 192 dpi, while the width, not given, is the list's
    // 200.
    ListHost plain(ListBody(200, 100, "ListItemHeight=\"15\"", 2), settings);
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.List()->itemHeight, 30);
    EXPECT_EQ(plain.List()->itemWidth, 200);
    // Changing the dpi rescales the item height back to 15, but leaves the width worked out at
    // load.
    plain.skin.SetDpi(96);
    EXPECT_EQ(plain.List()->itemHeight, 15);
    EXPECT_EQ(plain.List()->itemWidth, 200);   // kept from the load
}

TEST(ListBox, AWindowSmallerThanOneIconCellKeepsWorking) {
    const std::string body =
        "<ListBox Name=\"L\" Align=\"client\" ListStyle=\"icon\" ListItemWidth=\"100\" MultiSelect=\"1\">" +
        kSlider + Items(12) + "</ListBox>";
    // A 100-wide icon cell in a 40-wide window still gets one column. 60 high gives 3 rows, and
    // the maximum is 12 items over one column.
    ListHost h(body, XSkinSettings(), 40, 60);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    EXPECT_EQ(list->GetColumnsPerRow(), 1);
    EXPECT_EQ(list->GetVisibleItemCount(), 3);
    EXPECT_EQ(h.Slider(L"S")->maxValue, 12);
    EXPECT_EQ(list->DrawContent(false), 1);
    // y 45 falls in row 2 (40 to 59), so item 2.
    EXPECT_EQ(list->ItemFromPoint(POINT{5, 45}), 2);
    list->OnLButtonDown(POINT{5, 25}, 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{1}));
    // End scrolls to 12 - 3 = 9, the last full page.
    EXPECT_EQ(list->OnKeyDown(VK_END, 1, 0), 1);
    EXPECT_EQ(list->scrollPos, 9);
    // Made smaller still at run time.
    ASSERT_TRUE(h.skin.OnSize(25, 60));
    EXPECT_EQ(list->GetColumnsPerRow(), 1);
    EXPECT_EQ(list->DrawContent(false), 1);
    // One notch up moves two rows, from 9 to 7, even at width 25.
    EXPECT_EQ(list->OnMouseWheel(0, WHEEL_DELTA, POINT{5, 5}), 1);
    EXPECT_EQ(list->scrollPos, 7);
}

// --- Drawing ---------------------------------------------------------------------------------------------------

struct ColourCase {
    int mark;
    bool active;
    bool selected;
    uint32_t expected;
};

// Attribute colours come back with their bytes reversed: #000010 reads 0x100000. In the cases
// below, mark 1 uses the COPY entries and mark 2 the CUT entries. A combination with no entry of
// its own falls back to the unmarked colour of the same active and selected state, and mark 3
// gives 0.
TEST(ListBox, TheTextColourTableCombinesMarkActiveAndSelected) {
    ListHost h(ListBody(200, 100,
                        "ColorText=\"#000010\" ColorTextSel=\"#000011\" ColorTextActive=\"#000012\" "
                        "ColorTextActiveSel=\"#000013\" ColorTextS1A0CUT=\"#000099\" ColorTextS0A1COPY=\"#000055\"",
                        2));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    const ColourCase cases[] = {
        {0, false, false, 0x100000}, {0, false, true, 0x110000}, {0, true, false, 0x120000},
        {0, true, true, 0x130000},   {1, true, false, 0x550000}, {1, false, true, 0x110000},
        {2, false, true, 0x990000},  {2, true, true, 0x130000},  {3, false, false, 0},
    };
    for (const ColourCase& c : cases) {
        XListBoxItem* item = list->GetItem(0);
        item->mark = c.mark;
        item->selected = c.selected;
        // -1 marks no active item.
        list->activeItem = c.active ? 0 : -1;
        EXPECT_EQ(list->GetTextColour(0), c.expected) << c.mark << c.active << c.selected;
    }
}

TEST(ListBox, DrawsBackgroundSelectionAndTextInTheirColours) {
    ListHost h(ListBody(100, 60, "ColorBkgnd=\"#0000ff\" ColorBkgndSel=\"#00ff00\" ColorTextSel=\"#ff0000\" "
                                 "ListItemCursor=\"cursor.png\"",
                        5, kSlider));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    list->SelectItem(1, XLIST_SELECT_CLICK);
    ASSERT_EQ(list->cursorItem, 1);
    const XBitmap& b = list->bitmap;
    // x 85 lies in the item area, left of the slider that starts at 90; row 0 is not selected, so
    // it shows the plain background.
    EXPECT_EQ(Rgb(b.GetPixel(85, 5)), 0xFF0000u);   // background (BGR order: blue)
    EXPECT_EQ(b.GetPixel(85, 5) >> 24, 0xFFu);
    EXPECT_EQ(Rgb(b.GetPixel(85, 25)), 0x00FF00u);  // selected row
    // Red text somewhere on the selected row, none on the others.
    int red = 0, redElsewhere = 0;
    // Scans only the item area, x 0 to 89. Any reddish pixel must fall on row 1, y 20 to 39, the
    // selected row.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x) {
            const uint32_t p = Rgb(b.GetPixel(x, y));
            // In this byte order red is the low byte, so a reddish pixel has a high low byte and
            // low middle and high bytes.
            const bool reddish = (p & 0xFF) > 0x80 && ((p >> 8) & 0xFF) < 0x60 && (p >> 16) < 0x60;
            (y >= 20 && y < 40 ? red : redElsewhere) += reddish ? 1 : 0;
        }
    EXPECT_GT(red, 5);
    EXPECT_EQ(redElsewhere, 0);
    // GDI text draws into a 24-bit list bitmap, where the cursor image is not drawn.
    EXPECT_EQ(list->listBitmap.bitsPerPixel, 24);
    // The items' texts are drawn through the list's text, which is left empty.
    EXPECT_STREQ(list->text->GetText(), L"");
}

TEST(ListBox, TheCursorImageMarksTheCursorItemInA32BitList) {
    XSkinSettings settings;
    // Engine 2 makes the list bitmap 32-bit, the depth in which the cursor image is drawn.
    settings.fontEngine = 2;
    // Empty texts leave no glyphs that could cover the cursor's pixels.
    const std::string empty = "<Data Text=\"\"/><Data Text=\"\"/><Data Text=\"\"/>";
    ListHost h(ListBody(100, 60, "ListItemCursor=\"cursor.png\"", 0, empty), settings);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    list->SelectItem(1, XLIST_SELECT_CLICK);
    EXPECT_EQ(list->listBitmap.bitsPerPixel, 32);
    // 4 x 4 at x 0, centred on row 1 (y 28 to 31).
    EXPECT_EQ(Rgb(list->bitmap.GetPixel(1, 28)), 0xFF0000u);
    EXPECT_EQ(Rgb(list->bitmap.GetPixel(3, 31)), 0xFF0000u);
    EXPECT_NE(Rgb(list->bitmap.GetPixel(1, 27)), 0xFF0000u);
    EXPECT_NE(Rgb(list->bitmap.GetPixel(4, 29)), 0xFF0000u);
}

// With only ListItemBknd, one background image serves both states, so the selected row 0 and the
// plain row 1 both show yellow.
TEST(ListBox, ItemBackgroundsWithoutASelectedImageServeSelectedItemsToo) {
    ListHost h(ListBody(100, 60, "ListItemBknd=\"bk.png\"", 3));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    list->SelectItem(0, XLIST_SELECT_CLICK);
    EXPECT_EQ(list->columnBknds.size(), 1u);
    EXPECT_TRUE(list->columnBkndsSel.empty());
    EXPECT_EQ(Rgb(list->bitmap.GetPixel(95, 5)), 0x00FFFFu);    // yellow, selected row
    EXPECT_EQ(Rgb(list->bitmap.GetPixel(95, 25)), 0x00FFFFu);

    // With a selected image as well, the selected row shows magenta while row 1 stays yellow.
    ListHost sel(ListBody(100, 60, "ListItemBknd=\"bk.png\" ListItemBkndSel=\"bksel.png\"", 3));
    ASSERT_TRUE(sel.ok);
    sel.List()->SelectItem(0, XLIST_SELECT_CLICK);
    EXPECT_EQ(sel.List()->columnBkndsSel.size(), 1u);
    EXPECT_EQ(Rgb(sel.List()->bitmap.GetPixel(95, 5)), 0xFF00FFu);   // magenta
    EXPECT_EQ(Rgb(sel.List()->bitmap.GetPixel(95, 25)), 0x00FFFFu);
}

// Each cell is 30 wide plus its 2-pixel left margin, a stride of 32, so 100 holds three columns;
// with icons off at (3, 4) the cell starts at x 2.
TEST(ListBox, IconCellsDrawTheDefaultIconOnlyWithASize) {
    // Cells of 30 x 20 with a margin of 2 on the left; the icon at (3, 4) of each cell.
    const std::string common =
        "ListStyle=\"icon\" ListItemWidth=\"30\" ListItemMargin=\"0,0,0,2\" ListItemBknd=\"bk.png\" ";
    const std::string empty = "<Data Text=\"\"/><Data Text=\"\"/><Data Text=\"\"/><Data Text=\"\"/>";
    ListHost withIcon(ListBody(100, 40, common + "ListDefaultIcon=\"icon.png\" ListItemPosition=\"3,4,0,0\"", 0, empty));
    ASSERT_TRUE(withIcon.ok) << withIcon.skin.GetLastErrorText().GetString();
    const XBitmap& a = withIcon.List()->bitmap;
    EXPECT_EQ(withIcon.List()->GetColumnsPerRow(), 3);
    EXPECT_EQ(Rgb(a.GetPixel(2 + 3, 4)), 0x0000FFu);            // red icon in cell 0
    // The 8 x 6 icon's last pixel is 7 right and 5 below its corner; one column further right the
    // background shows.
    EXPECT_EQ(Rgb(a.GetPixel(2 + 32 + 3 + 7, 4 + 5)), 0x0000FFu);   // cell 1, last icon pixel
    EXPECT_EQ(Rgb(a.GetPixel(2 + 32 + 3 + 8, 4)), 0x00FFFFu);   // right of it: background image
    EXPECT_EQ(Rgb(a.GetPixel(2 + 3, 20 + 4)), 0x0000FFu);       // second row

    ListHost noIcon(ListBody(100, 40, common + "ListItemPosition=\"3,4,0,0\"", 0, empty));
    ASSERT_TRUE(noIcon.ok) << noIcon.skin.GetLastErrorText().GetString();
    EXPECT_EQ(Rgb(noIcon.List()->bitmap.GetPixel(2 + 3, 4)), 0x00FFFFu);

    // An item's own icon draws where the position has a size.
    ListHost own(ListBody(100, 40, common + "ListItemPosition=\"3,4,5,5\"", 0, empty));
    ASSERT_TRUE(own.ok);
    XListBox* list = own.List();
    // Item 1 borrows the other list's default icon and is clipped to the 5 x 5 position; item 2
    // has no icon and no default, so its cell shows only the background.
    list->GetItem(1)->icon = withIcon.List()->defaultIcon;
    list->GetItem(0)->icon = XSkinBitmap::MakeShared();   // an empty image draws nothing
    list->DrawContent(false);
    EXPECT_EQ(Rgb(list->bitmap.GetPixel(2 + 32 + 3 + 4, 4 + 4)), 0x0000FFu);
    EXPECT_EQ(Rgb(list->bitmap.GetPixel(2 + 32 + 3 + 5, 4)), 0x00FFFFu);   // cut at 5 x 5
    EXPECT_EQ(Rgb(list->bitmap.GetPixel(2 + 3, 4)), 0x00FFFFu);
    EXPECT_EQ(Rgb(list->bitmap.GetPixel(2 + 64 + 3, 4)), 0x00FFFFu);
}

// --- Selection by mouse ---------------------------------------------------------------------------------------

TEST(ListBox, ClicksSelectAndReportChanges) {
    // Four rows fill y 0 to 79, so y 95 hits no item. That click still reports a selection change.
    ListHost h(ListBody(100, 100, "", 4));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    list->OnLButtonDown(POINT{10, 95}, 0);   // empty space, nothing selected
    EXPECT_EQ(h.log.Take(), (Log{L"SEL 3001"}));
    list->OnLButtonDown(ItemPoint(2), 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{2}));
    EXPECT_EQ(h.log.Take(), (Log{L"SEL 3001"}));
    // Clicking the only selected item again changes nothing, so nothing is reported.
    list->OnLButtonDown(ItemPoint(2), 0);    // the only selected item again
    EXPECT_TRUE(h.log.Take().empty());
    // Without MultiSelect Ctrl and Shift make no difference.
    SetKeys(true, true);
    list->OnLButtonDown(ItemPoint(3), 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{3}));
    SetKeys(false, false);
    // A right press on an unselected item selects it alone; the release then reports the click.
    list->OnRButtonDown(ItemPoint(1));
    EXPECT_EQ(Selected(list), (std::vector<int>{1}));
    list->OnRButtonUp(ItemPoint(1));
    // A double click on empty space returns 0, clears the selection and still reports an
    // activation.
    EXPECT_EQ(list->OnLButtonDblClk(POINT{10, 95}), 0);   // empty space
    EXPECT_TRUE(Selected(list).empty());
    // In order: the Shift+Ctrl click on 3, the right press on 1, its release, then the double
    // click's selection change and activation.
    EXPECT_EQ(h.log.Take(), (Log{L"SEL 3001", L"SEL 3001", L"CLICK2 3001", L"SEL 3001", L"ACTIVE 3001"}));
    list->OnLButtonDblClk(ItemPoint(2));
    EXPECT_EQ(list->activeItem, 2);
    EXPECT_EQ(h.log.Take(), (Log{L"SEL 3001", L"ACTIVE 3001"}));
}

// Shift+click selects from the anchor 2 through the clicked 5; the anchor stays at 2 and the
// extent moves to 5.
TEST(ListBox, MultiSelectTakesCtrlShiftAndRightClicks) {
    ListHost h(ListBody(100, 200, "MultiSelect=\"true\"", 8));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    list->OnLButtonDown(ItemPoint(2), 0);
    SetKeys(false, true);
    list->OnLButtonDown(ItemPoint(5), 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(list->anchor, 2);
    EXPECT_EQ(list->extent, 5);
    SetKeys(true, false);
    // Ctrl+click toggles one item and leaves the others as they are.
    list->OnLButtonDown(ItemPoint(3), 0);    // Ctrl+click unselects
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 4, 5}));
    list->OnLButtonDown(ItemPoint(7), 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 4, 5, 7}));
    EXPECT_EQ(list->selectedCount, 4);
    SetKeys(false, false);
    // A right press on a selected item keeps a multiple selection; on an unselected item or on
    // empty space it replaces the selection.
    list->OnRButtonDown(ItemPoint(4));       // selected: the selection stays
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 4, 5, 7}));
    list->OnRButtonDown(ItemPoint(6));       // unselected: it alone
    EXPECT_EQ(Selected(list), (std::vector<int>{6}));
    list->OnRButtonDown(POINT{10, 190});     // nothing
    EXPECT_TRUE(Selected(list).empty());
    EXPECT_EQ(list->selectedCount, 0);
}

// Dragging needs no MultiSelect attribute: MouseDragMultiSelect turns multiSelect on. Twenty items
// in a 100-high list show five rows.
TEST(ListBox, DraggingSelectsARangeAndScrollsByItself) {
    ListHost h(ListBody(110, 100, "MouseDragMultiSelect=\"true\"", 20, kSlider));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    EXPECT_TRUE(list->multiSelect);
    g_now = 100000;
    list->OnLButtonDown(ItemPoint(1), 0);
    EXPECT_EQ(list->captured, 1);
    EXPECT_EQ(h.log.Take(), (Log{L"SEL 3001"}));
    // The lower half of item 2 is nearest to the edge above item 3.
    list->OnMouseMove(POINT{10, 55}, MK_LBUTTON);
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list->dragCurrent, 3);
    EXPECT_EQ(h.log.Take(), (Log{L"SEL 3001"}));
    // y 35 is in the lower half of item 1, nearest the top of item 2, so item 3 drops out.
    list->OnMouseMove(POINT{10, 35}, MK_LBUTTON);   // back up: the range shrinks
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(list->scrollPos, 0);
    // Into the last quarter of the bottom row: the list scrolls down two rows.
    list->OnMouseMove(POINT{10, 96}, MK_LBUTTON);
    EXPECT_EQ(list->scrollPos, 2);
    // Not again within 200 ms.
    g_now += 150;
    list->OnMouseMove(POINT{10, 97}, MK_LBUTTON);
    EXPECT_EQ(list->scrollPos, 2);
    g_now += 60;
    list->OnMouseMove(POINT{10, 96}, MK_LBUTTON);
    EXPECT_EQ(list->scrollPos, 4);
    // Near the top edge of the list: up again.
    g_now += 300;
    list->OnMouseMove(POINT{10, 2}, MK_LBUTTON);
    EXPECT_EQ(list->scrollPos, 2);
    list->OnLButtonUp(POINT{10, 2}, 0);
    EXPECT_EQ(list->captured, 0);
    EXPECT_EQ(Selected(list).front(), 1);

    // A Ctrl drag keeps what was selected before it.
    SetKeys(false, false);
    list->SetScrollPos(0);
    list->OnLButtonDown(ItemPoint(0), 0);
    SetKeys(true, false);
    list->OnLButtonDown(ItemPoint(3), 0);   // Ctrl+click adds 3, recorded {0}
    // y 95 is in the lower half of item 4, nearest the top of item 5, so the drag spans 3 to 5 and
    // keeps 0, which was selected before it.
    list->OnMouseMove(POINT{10, 95}, MK_LBUTTON);   // edge of 5: items 3-5, and 0 kept
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 3, 4, 5}));
    list->OnLButtonUp(POINT{10, 95}, 0);
    // Releasing the button ends the drag and empties the kept selection.
    EXPECT_TRUE(list->dragKeptSelection.empty());
}

// --- Wheel and keys ---------------------------------------------------------------------------------------------

TEST(ListBox, TheWheelMovesOneOrTwoRows) {
    ListHost h(ListBody(110, 100, "", 10, kSlider));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    XSlider* slider = h.Slider(L"S");
    // The slider passes the wheel on to the list.
    EXPECT_EQ(slider->OnMouseWheel(0, WHEEL_DELTA, POINT{5, 5}), 0);
    const struct {
        int delta;
        int position;
    } steps[] = {{-120, 2}, {-119, 3}, {-30, 4}, {-29, 4}, {29, 4}, {30, 3}, {-240, 5}, {-120, 5},
                 {119, 4}, {120, 2}, {360, 0}};
    for (const auto& s : steps) {
        // The delta is passed as its 16-bit two's complement, the form a wheel message carries.
        EXPECT_EQ(list->OnMouseWheel(0, UINT(uint16_t(int16_t(s.delta))), POINT{5, 5}), 1);
        EXPECT_EQ(list->scrollPos, s.position) << s.delta;
        EXPECT_EQ(slider->pos, s.position) << s.delta;
    }
    // Without a slider nothing scrolls, but the wheel is taken.
    ListHost bare(ListBody(100, 100, "", 10));
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(bare.List()->OnMouseWheel(0, UINT(uint16_t(int16_t(-120))), POINT{5, 5}), 1);
    EXPECT_EQ(bare.List()->scrollPos, 0);
}

// One key press: the selection before it, the key, the expected return value, and the first
// selected item after it.
struct KeyCase {
    const char* title;
    int selectedBefore;   // -1: none
    UINT key;
    int result;
    int selectedAfter;    // -1: none
};

// Ten items with five in view. Page keys move five: 7 to 2 and 1 to 6, clamped at 0 and 9. With no
// selection, Down, Up and Page Down all select item 0. At either end, and for Left, the key
// returns 0 and nothing is reported.
TEST(ListBox, KeysMoveTheSelection) {
    const KeyCase cases[] = {
        {"down", 2, VK_DOWN, 1, 3},          {"down from none", -1, VK_DOWN, 1, 0},
        {"down at the end", 9, VK_DOWN, 0, 9}, {"up", 2, VK_UP, 1, 1},
        {"up from none", -1, VK_UP, 1, 0},   {"up at the top", 0, VK_UP, 0, 0},
        {"home", 5, VK_HOME, 1, 0},          {"end", 5, VK_END, 1, 9},
        {"page up", 7, VK_PRIOR, 1, 2},      {"page up clamps", 3, VK_PRIOR, 1, 0},
        {"page down", 1, VK_NEXT, 1, 6},     {"page down clamps", 7, VK_NEXT, 1, 9},
        {"page down from none", -1, VK_NEXT, 1, 0}, {"left", 2, VK_LEFT, 0, 2},
    };
    for (const KeyCase& c : cases) {
        ListHost h(ListBody(110, 100, "", 10, kSlider));
        ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
        XListBox* list = h.List();
        if (c.selectedBefore >= 0) list->SelectItem(c.selectedBefore, XLIST_SELECT_CLICK);
        h.log.Take();
        EXPECT_EQ(list->OnKeyDown(c.key, 1, 0), c.result) << c.title;
        EXPECT_EQ(list->GetFirstSelected(), c.selectedAfter) << c.title;
        // Every handled key reports exactly one selection change.
        EXPECT_EQ(h.log.Take().size(), c.result ? 1u : 0u) << c.title;
        // The target is scrolled into view.
        if (c.result && c.selectedAfter >= 0) {
            EXPECT_LE(list->scrollPos, c.selectedAfter) << c.title;
            EXPECT_GT(list->scrollPos + 5, c.selectedAfter) << c.title;
        }
    }
}

// Enter with no selection is still reported as handled but sends nothing.
TEST(ListBox, EnterActivatesAndCtrlASelectsAll) {
    ListHost h(ListBody(110, 100, "MultiSelect=\"1\"", 10, kSlider));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    EXPECT_EQ(list->OnKeyDown(VK_RETURN, 1, 0), 1);   // nothing selected: nothing happens
    EXPECT_TRUE(h.log.Take().empty());
    list->SelectItem(4, XLIST_SELECT_CLICK);
    h.log.Take();
    // Enter activates the single selected item without reporting a selection change.
    EXPECT_EQ(list->OnKeyDown(VK_RETURN, 1, 0), 1);
    EXPECT_EQ(list->activeItem, 4);
    EXPECT_EQ(h.log.Take(), (Log{L"ACTIVE 3001"}));   // the same single selection: no SEL
    EXPECT_EQ(list->OnKeyDown('A', 1, 0), 0);          // without Ctrl
    EXPECT_EQ(list->selectedCount, 1);
    SetKeys(true, false);
    // Ctrl+A selects all ten items and reports one change, yet returns 0, as it does without Ctrl.
    EXPECT_EQ(list->OnKeyDown('A', 1, 0), 0);
    EXPECT_EQ(list->selectedCount, 10);
    EXPECT_EQ(Selected(list).size(), 10u);
    EXPECT_EQ(h.log.Take(), (Log{L"SEL 3001"}));
    // Shift+Down extends from the anchor.
    SetKeys(false, false);
    list->SelectItem(3, XLIST_SELECT_CLICK);
    SetKeys(false, true);
    list->OnKeyDown(VK_DOWN, 1, 0);
    list->OnKeyDown(VK_DOWN, 1, 0);
    // The anchor stays at 3, the clicked item, while the extent moves down one per key.
    EXPECT_EQ(Selected(list), (std::vector<int>{3, 4, 5}));
    // Shift+Home extends from the anchor 3 up to 0, leaving the anchor in place.
    list->OnKeyDown(VK_HOME, 1, 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(list->anchor, 3);
}

// With a cursor image, plain arrows move only the cursor item and leave the selection alone.
TEST(ListBox, TheCursorMovesAloneUnlessShiftIsHeld) {
    ListHost h(ListBody(110, 100, "MultiSelect=\"1\" ListItemCursor=\"cursor.png\"", 10, kSlider));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    list->SelectItem(2, XLIST_SELECT_CLICK);
    EXPECT_EQ(list->cursorItem, 2);
    list->OnKeyDown(VK_DOWN, 1, 0);
    list->OnKeyDown(VK_DOWN, 1, 0);
    EXPECT_EQ(list->cursorItem, 4);
    EXPECT_EQ(Selected(list), (std::vector<int>{2}));
    SetKeys(false, true);
    // Shift+Down moves the cursor from 4 to 5 and selects from the anchor 2 through it.
    list->OnKeyDown(VK_DOWN, 1, 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(list->cursorItem, 5);
    SetKeys(false, false);
    // End moves the cursor to the last item, 9, and scrolls to 10 - 5 = 5.
    list->OnKeyDown(VK_END, 1, 0);
    EXPECT_EQ(list->cursorItem, 9);
    EXPECT_EQ(list->scrollPos, 5);
    // Enter activates the cursor item and makes it the only selection.
    EXPECT_EQ(list->OnKeyDown(VK_RETURN, 1, 0), 1);   // Enter takes the cursor item
    EXPECT_EQ(list->activeItem, 9);
    EXPECT_EQ(Selected(list), (std::vector<int>{9}));
}

// With no slider, the moved selection must still be repainted: row 1 turns green and row 0 does
// not.
TEST(ListBox, KeysWithoutASliderStillRedrawTheSelection) {
    ListHost h(ListBody(100, 100, "ColorBkgndSel=\"#00ff00\"", 3));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    list->SelectItem(0, XLIST_SELECT_CLICK);
    EXPECT_EQ(list->OnKeyDown(VK_DOWN, 1, 0), 1);
    EXPECT_EQ(Rgb(list->bitmap.GetPixel(95, 25)), 0x00FF00u);
    EXPECT_NE(Rgb(list->bitmap.GetPixel(95, 5)), 0x00FF00u);
}

// --- Tooltip, notifications from code, redraw throttle ---------------------------------------------------

TEST(ListBox, OnlyCutOffItemsShowATooltip) {
    const std::string children =
        "<Data Text=\"A very long item text that cannot fit into the list\"/><Data Text=\"Short\"/>";
    // Only the long text is cut by the end ellipsis in a 100-wide list; the short one fits.
    ListHost h(ListBody(100, 100, "EnableTooltip=\"1\" TextFormat=\"vcenter,singleline,endellipsis\"", 0, children));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XListBox* list = h.List();
    list->OnMouseMove(ItemPoint(0), 0);
    EXPECT_STREQ(list->tooltip, L"A very long item text that cannot fit into the list");
    // The skin's tooltip options record the list as the control asking for the tooltip.
    EXPECT_EQ(h.skin.tooltipOptions.requester, list);
    list->OnMouseMove(ItemPoint(1), 0);
    // A text that fits and a point below the items both leave the tooltip empty.
    EXPECT_STREQ(list->tooltip, L"");
    list->OnMouseMove(ItemPoint(0), 0);
    list->OnMouseMove(POINT{10, 90}, 0);   // no item
    EXPECT_STREQ(list->tooltip, L"");

    // Without EnableTooltip even the cut-off item shows no tooltip.
    ListHost off(ListBody(100, 100, "TextFormat=\"vcenter,singleline,endellipsis\"", 0, children));
    ASSERT_TRUE(off.ok);
    off.List()->OnMouseMove(ItemPoint(0), 0);
    EXPECT_STREQ(off.List()->tooltip, L"");
}

// Without MultiSelect each call replaces the selection, and each one reports a change.
TEST(ListBox, SetItemSelectedFollowsMultiSelect) {
    ListHost h(ListBody(100, 100, "", 4));
    ASSERT_TRUE(h.ok);
    XListBox* list = h.List();
    list->SetItemSelected(1, true);
    list->SetItemSelected(3, true);
    EXPECT_EQ(Selected(list), (std::vector<int>{3}));
    EXPECT_EQ(h.log.Take(), (Log{L"SEL 3001", L"SEL 3001"}));
    ListHost multi(ListBody(100, 100, "MultiSelect=\"1\"", 4));
    ASSERT_TRUE(multi.ok);
    multi.List()->SetItemSelected(1, true);
    multi.List()->SetItemSelected(3, true);
    multi.List()->SetItemSelected(1, false);
    // Index 9 is past the four items and changes nothing.
    multi.List()->SetItemSelected(9, true);
    EXPECT_EQ(Selected(multi.List()), (std::vector<int>{3}));
    EXPECT_EQ(multi.List()->selectedCount, 1);
}

TEST(ListBox, ARedrawRepaintsAtOnceOnlyAfterTenMilliseconds) {
    ListHost h(ListBody(100, 100, "", 4));
    ASSERT_TRUE(h.ok);
    XListBox* list = h.List();
    // Processing first empties the pending invalidations, so the single rectangle added next is
    // the only one.
    h.skin.ProcessInvalidate();
    h.skin.InvalidateRect(RECT{0, 0, 5, 5});
    g_now = 50000;
    // Only 9 ms after the first queued invalidation, a redraw leaves the queued rectangle for the
    // posted invalidation to paint.
    h.skin.firstQueueTime = g_now - 9;
    list->Redraw();
    EXPECT_FALSE(h.skin.dirtyRects.empty());   // the posted invalidation will paint
    // At 10 ms the redraw paints at once and empties the queue.
    h.skin.firstQueueTime = g_now - 10;
    list->Redraw();
    EXPECT_TRUE(h.skin.dirtyRects.empty());
}

TEST(ListBox, TheSliderMovesTheListAndARangeChangeIsAnnounced) {
    ListHost h(ListBody(110, 100, "", 10, kSlider));
    ASSERT_TRUE(h.ok);
    XListBox* list = h.List();
    XSlider* slider = h.Slider(L"S");
    // Moving the slider and announcing the change scrolls the list to the same position.
    slider->pos = 3;
    slider->NotifyChanging();
    EXPECT_EQ(list->scrollPos, 3);
    // Fewer items: the range shrinks, the value is clamped and announced.
    list->SetScrollPos(5);
    list->FreeItems();
    for (int i = 0; i < 7; ++i) {
        auto* item = new XListBoxItem;
        item->columns.Add(L"x");
        ASSERT_TRUE(list->AppendItem(item));
    }
    h.log.Take();
    // Seven items with five in view give a maximum of 2. The position 5 is clamped to 2, the list
    // follows, and the change is announced as CHANGING with wParam 0.
    list->UpdateScrollRange();
    EXPECT_EQ(slider->maxValue, 2);
    EXPECT_EQ(slider->pos, 2);
    EXPECT_EQ(list->scrollPos, 2);
    EXPECT_EQ(h.log.Take(), (Log{L"CHANGING 0"}));
}

// --- A real window ----------------------------------------------------------------------------------------------

TEST(ListBox, HostWindowMessagesReachTheList) {
    const std::string body =
        ListBody(120, 100, "MultiSelect=\"1\" ColorBkgndSel=\"#00ff00\"", 30, kSlider);
    ListHost h(body);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    // Shown without taking activation; pumping lets the window paint before input arrives.
    ShowWindow(h.window, SW_SHOWNOACTIVATE);
    PumpMessagesUntilIdle(300);
    XListBox* list = h.List();
    auto send = [&](UINT message, POINT p, WPARAM keys) {
        SendMessageW(h.window, message, keys, MAKELPARAM(p.x, p.y));
    };
    // A press and release through the window's messages select item 1 and give the list the focus.
    send(WM_LBUTTONDOWN, ItemPoint(1), MK_LBUTTON);
    send(WM_LBUTTONUP, ItemPoint(1), 0);
    EXPECT_EQ(h.skin.focusControl, list);
    SetKeys(false, true);
    SendMessageW(h.window, WM_KEYDOWN, VK_DOWN, 1);
    SendMessageW(h.window, WM_KEYDOWN, VK_DOWN, 1);
    SetKeys(false, false);
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 3}));
    // The wheel over the slider goes on to the list: two rows.
    POINT screen{115, 50};
    ClientToScreen(h.window, &screen);
    SetCursorPos(screen.x, screen.y);
    SendMessageW(h.window, WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(int16_t(-WHEEL_DELTA))),
                 MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(list->scrollPos, 2);
    EXPECT_EQ(h.Slider(L"S")->pos, 2);
    PumpMessagesUntilIdle(300);
    // One change for the click and one for each Shift+Down; the wheel reports nothing here.
    EXPECT_EQ(h.log.Take(), (Log{L"SEL 3001", L"SEL 3001", L"SEL 3001"}));
    // Item 3 is now the second row on screen.
    UpdateWindow(h.window);
    HDC dc = GetDC(h.window);
    const COLORREF c = GetPixel(dc, 100, 30);
    ReleaseDC(h.window, dc);
    EXPECT_EQ(c, RGB(0, 255, 0));
}

#else  // TOVIK_REDUCED

// The reduced build leaves the scroll slider's wheel on: the slider takes it (four steps a
// notch) and the list follows the slider.
TEST(ListBoxReduced, TheSliderKeepsItsWheel) {
    // The document is written by hand with no IDs file, so LoadSkin gets an empty IDs name.
    TestTempDir dir;
    std::string document =
        "<XSkin><Head/><Body><ListBox Name=\"L\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"110\" "
        "Height=\"100\"><Slider Name=\"S\" Align=\"right\" Width=\"10\" Direction=\"vertical\"/>";
    for (int i = 0; i < 20; ++i) document += "<Data Text=\"x\"/>";
    document += "</ListBox></Body></XSkin>";
    ASSERT_TRUE(dir.WriteBytes(L"skin.xml", document.data(), document.size()));
    TestWindow host(200, 100);
    XSkinSettings settings;
    settings.dpi = 96;
    XXSkin skin;
    ASSERT_TRUE(skin.LoadSkin(GetModuleHandleW(nullptr), host, dir.Folder().c_str(), L"skin.xml", L"",
                              settings))
        << skin.GetLastErrorText().GetString();
    ASSERT_TRUE(skin.OnSize(200, 100));
    XListBox* list = nullptr;
    XSlider* slider = nullptr;
    // Looks for the list among the skin's direct children and for the slider among the list's; the
    // last match of each is kept.
    for (AControlBase* child : skin.children) {
        if (auto* found = dynamic_cast<XListBox*>(child)) list = found;
    }
    ASSERT_NE(list, nullptr);
    for (AControlBase* child : list->children) {
        if (auto* found = dynamic_cast<XSlider*>(child)) slider = found;
    }
    ASSERT_TRUE(list && slider);
    EXPECT_EQ(list->slider, slider);
    // Twenty items with five 20-high rows in view give a maximum of 15.
    EXPECT_EQ(slider->maxValue, 15);
    // Here the slider handles the wheel itself, returning 1 and moving four steps per notch; the
    // list follows it to 4.
    EXPECT_EQ(slider->OnMouseWheel(0, WHEEL_DELTA, POINT{5, 5}), 1);
    EXPECT_EQ(slider->pos, 4);
    EXPECT_EQ(list->scrollPos, 4);
    skin.Clear(false);
}

#endif  // TOVIK_REDUCED
