// A page of the value controls shown in a real window on the virtual display: a list box of
// 200 rows with its slider, an icon-style list, a selection slider, a Scroll of 50 children and
// a panel with a splitter. Its rectangles must be those skinview.exe --dump prints for the same
// folder and those worked out by hand from the skin's numbers; its pixels must match a golden
// picture that the test builds from plain fills at those rectangles (the rows' texts drawn by
// the list's own text part), both in the test's window and in skinview --png's picture. Then
// the page is driven with mouse, wheel and key messages sent to the host window, and the
// controls' state, the rectangles and the pixels are checked again for the new state.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "skin/controls/controltext.h"
#include "skin/controls/listbox.h"
#include "skin/controls/scroll.h"
#include "skin/controls/selslider.h"
#include "skin/controls/slider.h"
#include "skin/dump.h"
#include "skin/skin.h"
#include "tests/skin/controls/render_util.h"
#include "tests/skin/controls/text_test_util.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_files.h"

namespace {

// The client area the page is made for, its WindowSize (skinview's client area). A
// fixed control is kept inside its parent less its own padding, and the Scroll's padding holds
// its 10-pixel bar: the page leaves more than that right of the Scroll.
constexpr int kClientWidth = 412;
constexpr int kClientHeight = 300;

// Colours as 0xAABBGGRR; the skin names them as "#RRGGBB".
constexpr uint32_t kPage = 0xFFE0E0E0;          // "#E0E0E0"
constexpr uint32_t kListBack = 0xFFFFFFFF;      // "#FFFFFF"
constexpr uint32_t kListSelected = 0xFFC06030;  // "#3060C0"
constexpr COLORREF kRowText = RGB(0, 0, 0);
constexpr COLORREF kRowTextSelected = RGB(255, 255, 255);
constexpr uint32_t kBarTrack = 0xFF808080;
constexpr uint32_t kIconBack = 0xFFF8F8F8;      // "#F8F8F8"
constexpr uint32_t kCell = 0xFFD0F0D0;
constexpr uint32_t kCellSelected = 0xFF40A040;
constexpr uint32_t kIcon = 0xFF2020C0;
constexpr uint32_t kRangeTrack = 0xFF505050;
constexpr uint32_t kRangeFill = 0xFF00C0F0;
constexpr uint32_t kChildEven = 0xFF30A0F0;     // "#F0A030"
constexpr uint32_t kChildOdd = 0xFF703010;      // "#103070"
constexpr uint32_t kScrollTrack = 0xFFC0C0C0;
constexpr uint32_t kSide = 0xFF80C080;          // "#80C080"
constexpr uint32_t kSplitter = 0xFF404040;      // "#404040"
constexpr uint32_t kRest = 0xFFE0C0C0;          // "#C0C0E0"

// Four state frames (normal, hover, pressed, disabled) of each thumb and button image.
constexpr uint32_t kBarThumb[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF7F7F7F};
constexpr uint32_t kLeftThumb[4] = {0xFF000080, 0xFF008000, 0xFF800000, 0xFF818181};
constexpr uint32_t kRightThumb[4] = {0xFF0000C0, 0xFF00C000, 0xFFC00000, 0xFF828282};
constexpr uint32_t kMiddleThumb[4] = {0xFFC000C0, 0xFF00C0C0, 0xFFC0C000, 0xFF838383};
constexpr uint32_t kScrollThumb[4] = {0xFF4040FF, 0xFF40FF40, 0xFFFF4040, 0xFF848484};
constexpr uint32_t kButton[4] = {0xFF2080FF, 0xFF20FF80, 0xFFFF8020, 0xFF858585};

// The page's geometry as the skin states it.
constexpr int kRows = 200;                 // list items
constexpr int kRowHeight = 20;             // the list's default item height
constexpr RECT kList{8, 8, 148, 208};
constexpr int kListBarWidth = 12;
constexpr int kListBarThumb = 8;           // thumb image height, below the page-sized length
constexpr int kIconItems = 7;
constexpr RECT kIcons{156, 8, 290, 98};
constexpr int kCellSize = 40, kCellMargin = 2;
constexpr RECT kIconPlace{12, 4, 28, 20};  // ListItemPosition inside a cell
constexpr RECT kRange{156, 110, 290, 130};
constexpr int kRangeThumb = 10;            // every thumb frame is 10 x 10
constexpr int kRangeMax = 124;             // the travel: a value is a pixel
constexpr RECT kScroll{296, 8, 396, 208};
constexpr int kChildren = 50, kChildHeight = 20;
constexpr int kScrollBar = 10, kScrollButton = 15;
constexpr RECT kDock{8, 216, 396, 292};
constexpr int kSideWidth = 120, kSideMin = 60, kSideMaxFree = 100, kSplitterWidth = 6;

std::string Attr(const char* name, int value) {
    return std::string(" ") + name + "=\"" + std::to_string(value) + "\"";
}
std::string Fixed(const RECT& r) {
    return " Align=\"fixed\"" + Attr("Left", r.left) + Attr("Top", r.top) +
           Attr("Width", r.right - r.left) + Attr("Height", r.bottom - r.top);
}

// The skin; every control has a Name, so that both processes print the same tree.
std::string PageDocument(int windowWidth, int windowHeight) {
    std::string body;
    body += "<Static Name=\"page\" ID=\"page\" Align=\"client\" Color=\"#E0E0E0\">\n";
    body += "<ListBox Name=\"list\" ID=\"list\"" + Fixed(kList) +
            " FontFace=\"DejaVu Sans\" FontSize=\"9\" ColorBkgnd=\"#FFFFFF\" "
            "ColorBkgndSel=\"#3060C0\" ColorText=\"#000000\" ColorTextSel=\"#FFFFFF\">\n";
    body += "  <Slider Name=\"listbar\" ID=\"listbar\" Align=\"right\"" +
            Attr("Width", kListBarWidth) +
            " Direction=\"vertical\" ImageType=\"tile\" Image=\"bartrack.png\" "
            "ThumbImage=\"barthumb.png\" ThumbImageType=\"vframe\"/>\n  ";
    for (int i = 0; i < kRows; ++i) body += "<Data Text=\"Row " + std::to_string(i) + "\"/>";
    body += "\n</ListBox>\n";
    body += "<ListBox Name=\"icons\" ID=\"icons\"" + Fixed(kIcons) +
            " ListStyle=\"icon\"" + Attr("ListItemWidth", kCellSize) +
            Attr("ListItemHeight", kCellSize) +
            " ListItemMargin=\"2,2,2,2\" ListItemBknd=\"cell.png\" ListItemBkndSel=\"cellsel.png\" "
            "ListDefaultIcon=\"icon.png\" ListItemPosition=\"12,4,16,16\" ColorBkgnd=\"#F8F8F8\">";
    for (int i = 0; i < kIconItems; ++i) body += "<Data Text=\"\"/>";
    body += "</ListBox>\n";
    body += "<SelectionSlider Name=\"range\" ID=\"range\"" + Fixed(kRange) +
            " ImageType=\"tile\" Image=\"rangetrack.png\" ImageFill=\"rangefill.png\" "
            "ThumbImageLeft=\"left.png\" ThumbImageRight=\"right.png\" ThumbImage=\"middle.png\" "
            "Min=\"0\"" + Attr("Max", kRangeMax) + " Pos=\"62\"/>\n";
    body += "<Scroll Name=\"scroll\" ID=\"scroll\"" + Fixed(kScroll) +
            " Color=\"#FFFFFF\" ScrollHeight=\"fit2child\" ScrollBarBkgnd=\"scrollback.png\" "
            "ScrollBarThumb=\"scrollthumb.png\" ScrollBarBtnUp=\"up.png\" ScrollBarBtnDn=\"down.png\">\n";
    for (int i = 0; i < kChildren; ++i)
        body += "  <Static Name=\"c" + std::to_string(i) + "\" Align=\"top\"" +
                Attr("Height", kChildHeight) + " Color=\"" + (i % 2 ? "#103070" : "#F0A030") +
                "\"/>\n";
    body += "</Scroll>\n";
    body += "<Static Name=\"dock\" ID=\"dock\"" + Fixed(kDock) + " Color=\"#000000\">\n";
    body += "  <Static Name=\"side\" ID=\"side\" Align=\"left\"" + Attr("Width", kSideWidth) +
            Attr("MinWidth", kSideMin) + Attr("MaxWidth", -kSideMaxFree) + " Color=\"#80C080\">\n";
    body += "    <Splitter Name=\"split\" ID=\"split\" Align=\"right\"" +
            Attr("Width", kSplitterWidth) + " Color=\"#404040\"/>\n";
    body += "  </Static>\n";
    body += "  <Static Name=\"rest\" ID=\"rest\" Align=\"client\" Color=\"#C0C0E0\"/>\n";
    body += "</Static>\n</Static>\n";
    return "<XSkin>\n<Head><WindowSize" + Attr("Width", windowWidth) +
           Attr("Height", windowHeight) + "/><Style TooltipStyle=\"hide\"/></Head>\n<Body>\n" +
           body + "</Body>\n</XSkin>\n";
}

// The skin folder with its images.
bool WritePage(const SkinFolder& folder, int windowWidth, int windowHeight) {
    return folder.Write(L"skin.xml", PageDocument(windowWidth, windowHeight)) &&
           folder.Write(L"bartrack.png", MakePng(4, 4, kBarTrack)) &&
           folder.Write(L"barthumb.png", FramesPng(kBarThumb, kListBarWidth, kListBarThumb)) &&
           folder.Write(L"cell.png", MakePng(9, 9, kCell)) &&
           folder.Write(L"cellsel.png", MakePng(9, 9, kCellSelected)) &&
           folder.Write(L"icon.png", MakePng(16, 16, kIcon)) &&
           folder.Write(L"rangetrack.png", MakePng(6, 6, kRangeTrack)) &&
           folder.Write(L"rangefill.png", MakePng(6, 6, kRangeFill)) &&
           folder.Write(L"left.png", FramesPng(kLeftThumb, kRangeThumb, kRangeThumb)) &&
           folder.Write(L"right.png", FramesPng(kRightThumb, kRangeThumb, kRangeThumb)) &&
           folder.Write(L"middle.png", FramesPng(kMiddleThumb, kRangeThumb, kRangeThumb)) &&
           folder.Write(L"scrollback.png", MakePng(kScrollBar, 12, kScrollTrack)) &&
           folder.Write(L"scrollthumb.png", FramesPng(kScrollThumb, kScrollBar, 12)) &&
           folder.Write(L"up.png", FramesPng(kButton, kScrollBar, kScrollButton)) &&
           folder.Write(L"down.png", FramesPng(kButton, kScrollBar, kScrollButton));
}

// What the page shows, as the values the controls hold.
struct PageState {
    int firstRow = 0;          // the list's first visible row
    int selectedRow = -1;
    int selectedCell = -1;
    int rangeStart = 0, rangeEnd = kRangeMax, rangePos = 62;
    int scrollOffset = 0;
    int sideWidth = kSideWidth;
};

RECT Shifted(const RECT& r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The golden picture of the page in state s (every thumb and button in its normal frame). The
// rows' texts are drawn by the list's text part, as the list draws them: into a 24-bit picture
// of the item area in the row's text colour.
void PageGolden(XBitmap& golden, int width, int height, const PageState& s, XControlText* rowText) {
    golden.Create(width, height, 32);
    golden.Fill(kPage);

    // The list: ten whole rows in 128 pixels left of its 12-pixel slider.
    const int listWidth = kList.right - kList.left - kListBarWidth;
    const int listHeight = kList.bottom - kList.top;
    XBitmap rows;
    rows.Create(listWidth, listHeight, 24);
    rows.Fill(kListBack);
    const bool heldDC = rows.GetDC() != nullptr;
    for (int r = 0; r < listHeight / kRowHeight; ++r) {
        const int index = s.firstRow + r;
        const RECT item{0, r * kRowHeight, listWidth, (r + 1) * kRowHeight};
        const bool selected = index == s.selectedRow;
        if (selected) rows.FillRect(item, kListSelected);
        rowText->SetText(FormatString(L"Row %d", index));
        rowText->DrawToBitmap(&rows, item, nullptr, RECT{}, selected ? kRowTextSelected : kRowText,
                              255, 0, 0);
    }
    if (heldDC) rows.ReleaseDC();
    rowText->SetText(XString());
    XBitmap::Draw(&rows, &golden, kList.left, kList.top, 0, 0, listWidth, listHeight, false);
    // Its slider: range 0..190 (200 rows less 10 visible), page 10, so the thumb is
    // 200 x 10 / 200 = 10 long and travels 190 pixels: one pixel per row.
    const RECT bar{kList.right - kListBarWidth, kList.top, kList.right, kList.bottom};
    golden.FillRect(bar, kBarTrack);
    golden.FillRect(RECT{bar.left, bar.top + s.firstRow, bar.right, bar.top + s.firstRow + 10},
                    kBarThumb[0]);

    // The icon list: three 44-pixel columns, rows 44 apart; the third row starts at the
    // list's bottom and is not drawn.
    golden.FillRect(kIcons, kIconBack);
    for (int i = 0; i < 6; ++i) {
        const int x = kIcons.left + kCellMargin + (i % 3) * 44;
        const int y = kIcons.top + kCellMargin + (i / 3) * 44;
        golden.FillRect(RECT{x, y, x + kCellSize, y + kCellSize},
                        i == s.selectedCell ? kCellSelected : kCell);
        golden.FillRect(Shifted(kIconPlace, x, y), kIcon);
    }

    // The selection slider: thumbs 10 wide, travel from x = 5 over 124 pixels, so a thumb of
    // value v spans v..v+10; the fill runs between the side thumbs' centres.
    const int x0 = kRange.left, y0 = kRange.top;
    golden.FillRect(kRange, kRangeTrack);
    golden.FillRect(RECT{x0 + s.rangeStart + 5, y0, x0 + s.rangeEnd + 5, kRange.bottom}, kRangeFill);
    golden.FillRect(RECT{x0 + s.rangeStart, y0 + 10, x0 + s.rangeStart + 10, y0 + 20}, kLeftThumb[0]);
    golden.FillRect(RECT{x0 + s.rangeEnd, y0 + 10, x0 + s.rangeEnd + 10, y0 + 20}, kRightThumb[0]);
    golden.FillRect(RECT{x0 + s.rangePos, y0 + 5, x0 + s.rangePos + 10, y0 + 15}, kMiddleThumb[0]);

    // The Scroll: 20-pixel children in two colours moved up by the offset, clipped to the
    // view; the bar: buttons of 15, a track of 170 and a thumb of 170 x 200 / 1000 = 34 that
    // travels 136 pixels over the range of 800.
    for (int y = kScroll.top; y < kScroll.bottom; ++y) {
        const int child = (y - kScroll.top + s.scrollOffset) / kChildHeight;
        golden.FillRect(RECT{kScroll.left, y, kScroll.right - kScrollBar, y + 1},
                        child % 2 ? kChildOdd : kChildEven);
    }
    const int barLeft = kScroll.right - kScrollBar;
    golden.FillRect(RECT{barLeft, kScroll.top, kScroll.right, kScroll.bottom}, kScrollTrack);
    golden.FillRect(RECT{barLeft, kScroll.top, kScroll.right, kScroll.top + kScrollButton}, kButton[0]);
    golden.FillRect(RECT{barLeft, kScroll.bottom - kScrollButton, kScroll.right, kScroll.bottom},
                    kButton[0]);
    const int thumbTop = kScroll.top + kScrollButton + 136 * s.scrollOffset / 800;
    golden.FillRect(RECT{barLeft, thumbTop, kScroll.right, thumbTop + 34}, kScrollThumb[0]);

    // The dock: the panel, its splitter at its right edge, the rest.
    const int sideRight = kDock.left + s.sideWidth;
    golden.FillRect(RECT{kDock.left, kDock.top, sideRight, kDock.bottom}, kSide);
    golden.FillRect(RECT{sideRight - kSplitterWidth, kDock.top, sideRight, kDock.bottom}, kSplitter);
    golden.FillRect(RECT{sideRight, kDock.top, kDock.right, kDock.bottom}, kRest);
}

// The slider and list notifications the host hears, in order, as "<kind> <control> <lParam>".
struct NotifyLog : IXSkinCallback {
    void OnNotify(UINT message, WPARAM wParam, LPARAM lParam) override {
        const char* kind = nullptr;
        if (message == WM_XSKINNOTIFY_LISTBOX_SELCHANGE) kind = "SEL";
        if (message == WM_XSKINNOTIFY_SLIDER_CHANGING) kind = "CHANGING";
        if (message == WM_XSKINNOTIFY_SLIDER_CHANGED) kind = "CHANGED";
        if (!kind) return;
        std::string control = std::to_string(wParam);
        for (const auto& [name, id] : names)
            if (WPARAM(id) == wParam) control = name;
        entries.push_back(std::string(kind) + " " + control + " " + std::to_string(lParam));
    }
    std::vector<std::pair<std::string, int32_t>> names;
    std::vector<std::string> entries;
};

// The thread's Ctrl and Shift keys up, as the list reads them with GetKeyState.
void ReleaseModifierKeys() {
    BYTE state[256] = {};
    GetKeyboardState(state);
    for (int key : {VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_SHIFT, VK_LSHIFT, VK_RSHIFT})
        state[key] = 0;
    SetKeyboardState(state);
}

// Input sent to the host window as the system sends it; the cursor is placed first, for the
// controls that read GetCursorPos (splitter, wheel routing).
struct Mouse {
    HWND host;
    void Place(POINT client) const {
        POINT screen = client;
        ClientToScreen(host, &screen);
        SetCursorPos(screen.x, screen.y);
    }
    void Move(POINT client, WPARAM keys = 0) const {
        Place(client);
        SendMessageW(host, WM_MOUSEMOVE, keys, MAKELPARAM(client.x, client.y));
    }
    void Down(POINT client) const {
        Move(client);
        SendMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    }
    void DragTo(POINT client) const { Move(client, MK_LBUTTON); }
    void Up(POINT client) const {
        SendMessageW(host, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    }
    void Wheel(POINT client, int delta) const {
        Move(client);
        POINT screen = client;
        ClientToScreen(host, &screen);
        SendMessageW(host, WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(int16_t(delta))),
                     MAKELPARAM(screen.x, screen.y));
    }
};

// A shown page: the skin folder, the window and the controls the tests look at.
struct Page {
    bool Show(int width, int height, IXSkinCallback* callback = nullptr) {
        if (!WritePage(folder, kClientWidth, kClientHeight)) return false;
        // No cursor left over the new window by an earlier test.
        SetCursorPos(1200, 1000);
        ReleaseModifierKeys();
        XSkinSettings settings;
        settings.dpi = 96;
        settings.callback = callback;
        if (!shown.Show(folder.Folder(), settings, width, height)) return false;
        list = dynamic_cast<XListBox*>(shown.skin.GetControl(L"list"));
        listbar = dynamic_cast<XSlider*>(shown.skin.GetControl(L"listbar"));
        icons = dynamic_cast<XListBox*>(shown.skin.GetControl(L"icons"));
        range = dynamic_cast<XSelectionSlider*>(shown.skin.GetControl(L"range"));
        scroll = dynamic_cast<XScroll*>(shown.skin.GetControl(L"scroll"));
        side = shown.skin.GetControl(L"side");
        split = shown.skin.GetControl(L"split");
        rest = shown.skin.GetControl(L"rest");
        return list && listbar && icons && range && scroll && side && split && rest;
    }
    // The child of the Scroll named c<i>.
    AControlBase* Child(int i) const {
        const size_t index = size_t(i);
        return index < scroll->children.size() ? scroll->children[index] : nullptr;
    }

    SkinFolder folder;
    ShownSkin shown;
    XListBox* list = nullptr;
    XSlider* listbar = nullptr;
    XListBox* icons = nullptr;
    XSelectionSlider* range = nullptr;
    XScroll* scroll = nullptr;
    AControlBase* side = nullptr;
    AControlBase* split = nullptr;
    AControlBase* rest = nullptr;
};

}  // namespace

// At load: skinview prints the same tree and saves the same picture; the key rectangles are
// the skin's numbers; the window shows the golden picture.
TEST(ValuesPage, AtLoadRectanglesAndPixelsMatchSkinviewAndTheGoldenImage) {
    // skinview runs first, while no window of this process covers its window.
    SkinFolder viewFolder;
    ASSERT_TRUE(WritePage(viewFolder, kClientWidth, kClientHeight));
    const std::wstring viewPng = viewFolder.Path(L"view.png");
    std::string printed;
    const int exitCode =
        RunSkinview(L"\"" + viewFolder.Folder() + L"\" --dump --png \"" + viewPng + L"\"", printed);

    Page page;
    ASSERT_TRUE(page.Show(kClientWidth, kClientHeight)) << page.shown.error;

    // Rectangles worked out from the skin: fixed places, docked children, the Scroll's
    // children one under the other over the content height of 50 x 20.
    struct Expected {
        const wchar_t* id;
        RECT rect;
    } expected[] = {
        {L"page", RECT{0, 0, kClientWidth, kClientHeight}},
        {L"list", kList},
        {L"listbar", RECT{136, 8, 148, 208}},
        {L"icons", kIcons},
        {L"range", kRange},
        {L"scroll", kScroll},
        {L"dock", kDock},
        {L"side", RECT{8, 216, 128, 292}},
        {L"split", RECT{122, 216, 128, 292}},
        {L"rest", RECT{128, 216, 396, 292}},
    };
    for (const Expected& e : expected) {
        AControlBase* control = page.shown.skin.GetControl(e.id);
        ASSERT_NE(control, nullptr) << Utf8(e.id);
        EXPECT_EQ(control->rect, e.rect) << Utf8(e.id);
    }
    ASSERT_EQ(page.scroll->children.size(), size_t(kChildren));
    for (int i : {0, 1, 9, 10, 49})
        EXPECT_EQ(page.Child(i)->rect, (RECT{296, 8 + 20 * i, 386, 28 + 20 * i})) << i;
    EXPECT_EQ(page.scroll->ContentHeight(), kChildren * kChildHeight);
    EXPECT_EQ(page.scroll->thumbRect, (RECT{90, 15, 100, 49}));
    EXPECT_EQ(page.list->GetCount(), kRows);
    EXPECT_EQ(page.list->GetListRect(), (RECT{0, 0, 128, 200}));
    EXPECT_EQ(page.list->GetVisibleItemCount(), 10);
    EXPECT_EQ(page.listbar->maxValue, kRows - 10);
    EXPECT_EQ(page.listbar->pageSize, 10);
    EXPECT_EQ(page.icons->GetColumnsPerRow(), 3);
    EXPECT_EQ(page.range->leftRect, (RECT{0, 10, 10, 20}));
    EXPECT_EQ(page.range->rightRect, (RECT{124, 10, 134, 20}));
    EXPECT_EQ(page.range->middleRect, (RECT{62, 5, 72, 15}));

    XBitmap golden, actual;
    PageGolden(golden, kClientWidth, kClientHeight, PageState(), page.list->text);
    ASSERT_TRUE(ReadWindow(page.shown.host, actual));
    EXPECT_EQ(Differences(actual, golden, L"values_page_load"), 0);

    if (exitCode == -1) GTEST_SKIP() << "TOVIK_SKINVIEW is not set";
    ASSERT_EQ(exitCode, 0) << printed;
    const std::string tree = Utf8(FormatSkinTree(&page.shown.skin).GetString());
    const std::vector<std::string> ours = TextLines(tree);
    // The root, the page, the list and its slider, the icons, the range, the Scroll and its
    // children, the dock with its three controls.
    EXPECT_EQ(ours.size(), size_t(1 + 1 + 2 + 1 + 1 + 1 + kChildren + 4));
    EXPECT_EQ(TextLines(printed), ours);
    XBitmap saved;
    ASSERT_TRUE(ReadPngPicture(viewPng, saved));
    ASSERT_EQ(saved.width, kClientWidth);
    ASSERT_EQ(saved.height, kClientHeight);
    EXPECT_EQ(Differences(saved, golden, L"values_page_skinview"), 0);
}

// Mouse, wheel and key input moves every control; the state, the rectangles and the window's
// pixels follow.
TEST(ValuesPage, InjectedInputMovesEveryControlAndThePixelsFollow) {
    NotifyLog log;
    Page page;
    ASSERT_TRUE(page.Show(kClientWidth, kClientHeight, &log)) << page.shown.error;
    for (AControlBase* c : std::initializer_list<AControlBase*>{page.list, page.listbar, page.icons,
                                                                 page.range})
        log.names.emplace_back(Utf8(c->name.GetString()), c->id);
    log.entries.clear();
    const Mouse mouse{page.shown.host};

    // The list's slider: a press at y = 105 of the slider centres the 10-pixel thumb there
    // (row 100), a drag to y = 55 takes it to row 50; the list follows.
    const LONG barX = (kList.right - kListBarWidth + kList.right) / 2;
    mouse.Down(POINT{barX, kList.top + 105});
    EXPECT_EQ(page.listbar->pos, 100);
    EXPECT_EQ(page.list->scrollPos, 100);
    mouse.DragTo(POINT{barX, kList.top + 55});
    mouse.Up(POINT{barX, kList.top + 55});
    EXPECT_EQ(page.listbar->pos, 50);
    EXPECT_EQ(page.list->scrollPos, 50);
    // A wheel notch over the rows: two rows down; the slider's thumb follows.
    mouse.Wheel(POINT{60, 100}, -WHEEL_DELTA);
    EXPECT_EQ(page.list->scrollPos, 52);
    EXPECT_EQ(page.listbar->pos, 52);
    // A click on the fourth row shown selects row 55; Down moves the selection to row 56.
    mouse.Down(POINT{60, kList.top + 3 * kRowHeight + 10});
    mouse.Up(POINT{60, kList.top + 3 * kRowHeight + 10});
    EXPECT_EQ(page.list->GetFirstSelected(), 55);
    SendMessageW(page.shown.host, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(page.list->GetFirstSelected(), 56);
    EXPECT_EQ(page.list->selectedCount, 1);
    EXPECT_EQ(page.list->scrollPos, 52);

    // The icon list: the centre of the second cell of the second row is item 4.
    mouse.Down(POINT{kIcons.left + 2 + 44 + 20, kIcons.top + 2 + 44 + 20});
    mouse.Up(POINT{kIcons.left + 2 + 44 + 20, kIcons.top + 2 + 44 + 20});
    EXPECT_EQ(page.icons->GetFirstSelected(), 4);

    // The selection slider: the left thumb from value 0 to 40, the right one from 124 to 94.
    mouse.Down(POINT{kRange.left + 5, kRange.top + 15});
    mouse.DragTo(POINT{kRange.left + 45, kRange.top + 15});
    mouse.Up(POINT{kRange.left + 45, kRange.top + 15});
    mouse.Down(POINT{kRange.left + 129, kRange.top + 15});
    mouse.DragTo(POINT{kRange.left + 99, kRange.top + 15});
    mouse.Up(POINT{kRange.left + 99, kRange.top + 15});
    EXPECT_EQ(page.range->selectionStart, 40);
    EXPECT_EQ(page.range->selectionEnd, 94);
    EXPECT_EQ(page.range->pos, 62);
    EXPECT_EQ(page.range->leftRect, (RECT{40, 10, 50, 20}));
    EXPECT_EQ(page.range->rightRect, (RECT{94, 10, 104, 20}));

    // The Scroll: the thumb dragged 34 pixels down is 34 x 800 / 136 = 200 pixels of content;
    // a wheel notch adds 12 steps of 5 pixels.
    const POINT thumb{kScroll.right - kScrollBar / 2, kScroll.top + 15 + 17};
    mouse.Down(thumb);
    mouse.DragTo(POINT{thumb.x, thumb.y + 34});
    mouse.Up(POINT{thumb.x, thumb.y + 34});
    EXPECT_EQ(page.scroll->ScrollOffset(), 200);
    EXPECT_EQ(page.Child(10)->rect, (RECT{296, 8, 386, 28}));
    mouse.Wheel(POINT{340, 100}, -WHEEL_DELTA);
    EXPECT_EQ(page.scroll->ScrollOffset(), 260);

    // The splitter: 80 pixels right widens the panel to 200, 100 pixels left stops at the
    // minimum of 60; 250 right would make 370, but the panel keeps 100 of the dock's 388 pixels
    // free: 288.
    const POINT grip{kDock.left + kSideWidth - kSplitterWidth / 2, (kDock.top + kDock.bottom) / 2};
    mouse.Down(grip);
    mouse.DragTo(POINT{grip.x + 80, grip.y});
    EXPECT_EQ(page.side->rect, (RECT{8, 216, 208, 292}));
    mouse.DragTo(POINT{grip.x - 100, grip.y});   // 20 is below MinWidth
    EXPECT_EQ(page.side->rect, (RECT{8, 216, 8 + kSideMin, 292}));
    mouse.DragTo(POINT{grip.x + 250, grip.y});
    mouse.Up(POINT{grip.x + 250, grip.y});
    EXPECT_EQ(int(page.side->alignNode->spec.width), 388 - kSideMaxFree);

    // The mouse rests on the page's empty middle, so no control keeps a hover frame.
    mouse.Move(POINT{220, 170});
    page.shown.Settle();

    // The rectangles after the input, worked out by hand.
    EXPECT_EQ(page.side->rect, (RECT{8, 216, 296, 292}));
    EXPECT_EQ(page.split->rect, (RECT{290, 216, 296, 292}));
    EXPECT_EQ(page.rest->rect, (RECT{296, 216, 396, 292}));
    for (int i : {0, 12, 13, 22, 49})
        EXPECT_EQ(page.Child(i)->rect, (RECT{296, 8 + 20 * i - 260, 386, 28 + 20 * i - 260})) << i;
    // 136 x 260 / 800 = 44 pixels down the track.
    EXPECT_EQ(page.scroll->thumbRect, (RECT{90, 15 + 44, 100, 15 + 44 + 34}));
    EXPECT_EQ(page.list->rect, kList);
    EXPECT_EQ(page.range->rect, kRange);
    // Every thumb is back in its normal frame.
    EXPECT_EQ(page.listbar->state, XSLIDER_STATE_NORMAL);
    EXPECT_EQ(page.range->leftState, XSLIDER_STATE_NORMAL);
    EXPECT_EQ(page.range->rightState, XSLIDER_STATE_NORMAL);
    EXPECT_EQ(page.scroll->thumbState, 0);

    // The notifications, in order: the slider's press and drag, its release; the row click and
    // the key; the icon click; each side thumb's drag and release with its thumb as lParam.
    EXPECT_EQ(log.entries, (std::vector<std::string>{
                               "CHANGING listbar 0", "CHANGING listbar 0", "CHANGED listbar 0",
                               "SEL list 0", "SEL list 0", "SEL icons 0", "CHANGING range 1",
                               "CHANGED range 1", "CHANGING range 2", "CHANGED range 2"}));

    PageState state;
    state.firstRow = 52;
    state.selectedRow = 56;
    state.selectedCell = 4;
    state.rangeStart = 40;
    state.rangeEnd = 94;
    state.scrollOffset = 260;
    state.sideWidth = 288;
    XBitmap golden, actual;
    PageGolden(golden, kClientWidth, kClientHeight, state, page.list->text);
    ASSERT_TRUE(ReadWindow(page.shown.host, actual));
    EXPECT_EQ(Differences(actual, golden, L"values_page_input"), 0);
}
