// A settings page shown in a real window on the virtual display: check boxes (pictures made by
// the test and the built-in pictures), a radio group, a closed combo box, a bar and a circular
// progress, a group box with a caption, an "Edit" window and Region controls that cut the
// window's corners. The page's pixels are compared with a golden picture that the test builds
// with the image library at rectangles worked out by hand from the skin, its texts drawn by
// the controls' own text parts; skinview.exe must print the same control tree and save the same
// picture. Clicks sent to the host window reach the boxes through the Regions laid over the
// page, and they and a new progress value change the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/draw.h"
#include "skin/controls/checkbox.h"
#include "skin/controls/controltext.h"
#include "skin/controls/groupbox.h"
#include "skin/controls/nativewindow.h"
#include "skin/controls/progress.h"
#include "skin/dump.h"
#include "skin/fileman.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "skin/skinbitmap.h"
#include "tests/skin/controls/render_util.h"
#include "tests/skin/controls/text_test_util.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

constexpr int kClientWidth = 300;
constexpr int kClientHeight = 200;

constexpr uint32_t kPanel = 0xFFEAE4DD;   // "#DDE4EA"

// Check-box pictures: four 13 x 13 state frames (normal, hover, pressed, disabled).
constexpr int kBox = 13;
constexpr uint32_t kBoxBorder = 0xFF505050;
constexpr uint32_t kBoxFill[4] = {0xFFFFFFFF, 0xFFFFE0C0, 0xFFE0A060, 0xFFC0C0C0};
constexpr uint32_t kMark = 0xFF203040;

// A square box with a border; the checked picture has a 5 x 5 mark in the middle.
uint32_t BoxPixel(int x, int y, bool checked) {
    const int state = x / kBox, fx = x % kBox;
    if (fx == 0 || y == 0 || fx == kBox - 1 || y == kBox - 1) return kBoxBorder;
    if (checked && fx >= 4 && fx < 9 && y >= 4 && y < 9) return kMark;
    return kBoxFill[state];
}

// A diamond with transparent corners; the checked picture has a small diamond in the middle.
uint32_t RadioPixel(int x, int y, bool checked) {
    const int state = x / kBox, distance = std::abs(x % kBox - 6) + std::abs(y - 6);
    if (distance > 6) return 0;
    if (distance == 6) return kBoxBorder;
    if (checked && distance <= 2) return kMark;
    return kBoxFill[state];
}

// Combo-box frames: 96 x 22, a border, a state fill, an arrow block at the right.
constexpr int kComboWidth = 96;
constexpr int kComboHeight = 22;
constexpr uint32_t kComboFill[4] = {0xFFFFFFFF, 0xFFFFF0E0, 0xFFF0D0B0, 0xFFE0E0E0};

uint32_t ComboPixel(int x, int y) {
    const int state = x / kComboWidth, fx = x % kComboWidth;
    if (fx == 0 || y == 0 || fx == kComboWidth - 1 || y == kComboHeight - 1) return 0xFF808080;
    if (fx >= 76) {
        const int row = y - 9;
        if (row >= 0 && row < 4 && fx >= 80 + row && fx < 92 - row) return 0xFF303030;
        return 0xFFD0D0D0;
    }
    return kComboFill[state];
}

// Bar progress: a grey back and a front whose every column has its own colour.
constexpr int kBarWidth = 96;
constexpr int kBarHeight = 10;
uint32_t BarBackPixel(int, int) { return 0xFFCCCCCC; }
uint32_t BarFrontPixel(int x, int) { return 0xFF28A000u | uint32_t(40 + 2 * x); }

// Circular progress: discs of radius 19 in a 40 x 40 picture, transparent outside.
constexpr int kDisc = 40;
bool InDisc(int x, int y) {
    const double dx = x + 0.5 - kDisc / 2.0, dy = y + 0.5 - kDisc / 2.0;
    return dx * dx + dy * dy <= 19.0 * 19.0;
}
uint32_t DiscBackPixel(int x, int y) { return InDisc(x, y) ? 0xFFF0D8C0 : 0; }
uint32_t DiscFrontPixel(int x, int y) { return InDisc(x, y) ? 0xFFA05020 : 0; }

// Region corner pictures, 12 x 12: the triangle cut off a corner is fully transparent.
constexpr int kCorner = 12;
constexpr int kCut = 8;   // pixels with x + y below this (from the corner) are cut
uint32_t TopLeftCornerPixel(int x, int y) { return x + y < kCut ? 0 : 0xFF000000; }
uint32_t BottomRightCornerPixel(int x, int y) {
    return (kCorner - 1 - x) + (kCorner - 1 - y) < kCut ? 0 : 0xFF000000;
}

// Native edit field colours (COLORREF) and the place of the "Edit" window.
constexpr COLORREF kEditBackground = RGB(0xFF, 0xFF, 0xF0);   // "#FFFFF0"
constexpr RECT kEditRect{196, 124, 292, 146};

// Every control has a Name, so that the printed tree does not depend on how many unnamed
// controls the process made before. The Regions come last, laid over the whole page.
const char kBody[] =
    "<Static ID=\"panel\" Name=\"panel\" Align=\"client\" Color=\"#DDE4EA\">\n"
    "  <GroupBox ID=\"group\" Name=\"group\" Align=\"fixed\" Left=\"8\" Top=\"8\" Width=\"176\" Height=\"150\" "
    "Text=\"Options\" FontFace=\"DejaVu Sans\" FontSize=\"9\">\n"
    "    <CheckBox ID=\"notify\" Name=\"notify\" Align=\"fixed\" Left=\"10\" Top=\"22\" Width=\"150\" Height=\"18\" "
    "ImageOff=\"box_off.png\" ImageOn=\"box_on.png\" Text=\"Notify me\" FontFace=\"DejaVu Sans\" FontSize=\"9\"/>\n"
    "    <CheckBox ID=\"autostart\" Name=\"autostart\" Align=\"fixed\" Left=\"10\" Top=\"44\" Width=\"150\" Height=\"18\" "
    "ImageOff=\"box_off.png\" ImageOn=\"box_on.png\" Text=\"Start at login\" FontFace=\"DejaVu Sans\" FontSize=\"9\"/>\n"
    "    <CheckBox ID=\"builtin\" Name=\"builtin\" Align=\"fixed\" Left=\"10\" Top=\"66\" Width=\"150\" Height=\"18\" "
    "Text=\"Built-in box\" FontFace=\"DejaVu Sans\" FontSize=\"9\"/>\n"
    "    <CheckBox ID=\"small\" Name=\"small\" Align=\"fixed\" Left=\"10\" Top=\"92\" Width=\"150\" Height=\"18\" RadioGroup=\"size\" "
    "ImageOff=\"radio_off.png\" ImageOn=\"radio_on.png\" Text=\"Small icons\" FontFace=\"DejaVu Sans\" FontSize=\"9\"/>\n"
    "    <CheckBox ID=\"large\" Name=\"large\" Align=\"fixed\" Left=\"10\" Top=\"114\" Width=\"150\" Height=\"18\" RadioGroup=\"size\" "
    "ImageOff=\"radio_off.png\" ImageOn=\"radio_on.png\" Text=\"Large icons\" FontFace=\"DejaVu Sans\" FontSize=\"9\"/>\n"
    "  </GroupBox>\n"
    "  <ComboBox ID=\"theme\" Name=\"theme\" Align=\"fixed\" Left=\"196\" Top=\"14\" Image=\"combo.png\" Text=\"Light\" "
    "FontFace=\"DejaVu Sans\" FontSize=\"9\"><Data Text=\"Light\"/><Data Text=\"Dark\"/></ComboBox>\n"
    "  <Progress ID=\"download\" Name=\"download\" Align=\"fixed\" Left=\"196\" Top=\"48\" BackImage=\"bar_back.png\" "
    "FrontImage=\"bar_front.png\" Min=\"0\" Max=\"100\" Pos=\"30\"/>\n"
    "  <Progress ID=\"spinner\" Name=\"spinner\" Style=\"circular\" Align=\"fixed\" Left=\"224\" Top=\"70\" "
    "BackImage=\"disc_back.png\" FrontImage=\"disc_front.png\" Min=\"0\" Max=\"100\" Pos=\"25\"/>\n"
    "  <Window ID=\"username\" Name=\"username\" WindowClass=\"Edit\" Align=\"fixed\" Left=\"196\" Top=\"124\" Width=\"96\" "
    "Height=\"22\" WindowText=\"guest\" EditBkgndColor=\"#FFFFF0\" EditTextColor=\"#000080\" "
    "FontFace=\"DejaVu Sans\" FontSize=\"9\"/>\n"
    "</Static>\n"
    "<Region ID=\"shape\" Name=\"shape\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"200\"/>\n"
    "<Region ID=\"cornerTL\" Name=\"cornerTL\" Align=\"fixed\" Left=\"0\" Top=\"0\" Image=\"corner_tl.png\"/>\n"
    "<Region ID=\"cornerBR\" Name=\"cornerBR\" Align=\"fixed\" Left=\"288\" Top=\"188\" Image=\"corner_br.png\"/>\n";

std::string PageDocument() {
    return "<XSkin>\n"
           "<?script CheckBoxSetCheck(autostart, 1); CheckBoxSetCheck(builtin, 1); "
           "CheckBoxSetCheck(small, 1); ?>\n"
           "<Head><WindowSize Width=\"" + std::to_string(kClientWidth) + "\" Height=\"" +
           std::to_string(kClientHeight) + "\"/><Style TooltipStyle=\"hide\"/></Head>\n<Body>\n" +
           kBody + "</Body>\n</XSkin>\n";
}

template <typename PixelOf>
XBitmap* Picture(XBitmap& picture, int width, int height, PixelOf pixel) {
    picture.Create(width, height, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.SetPixel(x, y, pixel(x, y));
    return &picture;
}

// The skin folder of the page.
struct PageFolder {
    PageFolder() {
        ok = folder.Write(L"skin.xml", PageDocument()) &&
             folder.Write(L"box_off.png", PngOfPixels(4 * kBox, kBox, [](int x, int y) { return BoxPixel(x, y, false); })) &&
             folder.Write(L"box_on.png", PngOfPixels(4 * kBox, kBox, [](int x, int y) { return BoxPixel(x, y, true); })) &&
             folder.Write(L"radio_off.png", PngOfPixels(4 * kBox, kBox, [](int x, int y) { return RadioPixel(x, y, false); })) &&
             folder.Write(L"radio_on.png", PngOfPixels(4 * kBox, kBox, [](int x, int y) { return RadioPixel(x, y, true); })) &&
             folder.Write(L"combo.png", PngOfPixels(4 * kComboWidth, kComboHeight, ComboPixel)) &&
             folder.Write(L"bar_back.png", PngOfPixels(kBarWidth, kBarHeight, BarBackPixel)) &&
             folder.Write(L"bar_front.png", PngOfPixels(kBarWidth, kBarHeight, BarFrontPixel)) &&
             folder.Write(L"disc_back.png", PngOfPixels(kDisc, kDisc, DiscBackPixel)) &&
             folder.Write(L"disc_front.png", PngOfPixels(kDisc, kDisc, DiscFrontPixel)) &&
             folder.Write(L"corner_tl.png", PngOfPixels(kCorner, kCorner, TopLeftCornerPixel)) &&
             folder.Write(L"corner_br.png", PngOfPixels(kCorner, kCorner, BottomRightCornerPixel));
    }
    SkinFolder folder;
    bool ok = false;
};

// What the page shows besides what the skin loads with.
struct PageState {
    bool notifyChecked = false;
    int notifyState = XBUTTON_STATE_NORMAL;
    bool smallChecked = true;
    int smallState = XBUTTON_STATE_NORMAL;
    int largeState = XBUTTON_STATE_NORMAL;
    int barColumns = kBarWidth * 30 / 100;
};

// Draws a control's text as the painter does: inside the rectangle less the text margin.
void DrawText(XBitmap& golden, AControlBase* control, const RECT& rect, int marginLeft, int hover) {
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->text, nullptr);
    const RECT textRect{rect.left + marginLeft, rect.top, rect.right, rect.bottom};
    control->text->Draw(&golden, textRect, &rect, RECT{0, 0, 0, 0}, 1, hover, 255, 0);
}

// A check box at rect: the frame of its state at natural size, centred vertically at the left;
// then its text beside the box.
void DrawBox(XBitmap& golden, AControlBase* control, const RECT& rect, const XBitmap& picture,
             int state) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int frame = picture.width / 4;
    XBitmap content;
    content.Create(width, height, 32);
    content.Fill(0);
    XBitmap::Draw(&picture, &content, 0, (height - picture.height) / 2, state * frame, 0, frame,
                  picture.height, false);
    AlphaBlendBitmap(&content, &golden, rect.left, rect.top, 0, 0, width, height);
    DrawText(golden, control, rect, frame, state == XBUTTON_STATE_HOVER ? 1 : 0);
}

// The caption's size with the group box's font, measured by GDI.
SIZE CaptionSize(const wchar_t* caption) {
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW font{};
    font.lfHeight = -MulDiv(9, 96, 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    wcscpy(font.lfFaceName, kTestFace);
    HFONT made = CreateFontIndirectW(&font);
    const HGDIOBJ old = SelectObject(dc, made);
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, caption, -1, &r, DT_CALCRECT);
    SelectObject(dc, old);
    DeleteObject(made);
    DeleteDC(dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// The golden picture of the page, built at the rectangles the skin's numbers give.
void PageGolden(XBitmap& golden, XXSkin& skin, const PageState& state, int width = kClientWidth,
                int height = kClientHeight) {
    golden.Create(width, height, 32);
    golden.Fill(kPanel);

    // The group box: the built-in frame over the whole box, cleared behind the caption, which
    // starts two thirds of its height from the left edge.
    const RECT group{8, 8, 184, 158};
    const std::shared_ptr<XBitmap> frame =
        skin.fileMan->LoadImage(XGROUPBOX_DEFAULT_IMAGE, 0, XSKIN_FRAMES_NONE, 1, MakeSkinImageRequest());
    ASSERT_TRUE(frame);
    XBitmap content;
    content.Create(group.right - group.left, group.bottom - group.top, 32);
    content.Fill(0);
    DrawBitmapAligned(XIMAGE_ALIGN_FRAME, frame.get(), &content, content.width, content.height,
                      false, false);
    const SIZE caption = CaptionSize(L"Options");
    const int captionOffset = 2 * caption.cy / 3;
    content.FillRect(RECT{captionOffset, 0, captionOffset + caption.cx, caption.cy}, 0);
    AlphaBlendBitmap(&content, &golden, group.left, group.top, 0, 0, content.width, content.height);
    DrawText(golden, skin.GetControl(L"group"), group, captionOffset, 0);

    XBitmap boxOff, boxOn, radioOff, radioOn;
    Picture(boxOff, 4 * kBox, kBox, [](int x, int y) { return BoxPixel(x, y, false); });
    Picture(boxOn, 4 * kBox, kBox, [](int x, int y) { return BoxPixel(x, y, true); });
    Picture(radioOff, 4 * kBox, kBox, [](int x, int y) { return RadioPixel(x, y, false); });
    Picture(radioOn, 4 * kBox, kBox, [](int x, int y) { return RadioPixel(x, y, true); });
    const std::shared_ptr<XBitmap> builtinOn =
        skin.fileMan->LoadImage(XCHECKBOX_ON_IMAGE, 0, XSKIN_FRAMES_STATES4, 1, MakeSkinImageRequest());
    ASSERT_TRUE(builtinOn);
    DrawBox(golden, skin.GetControl(L"notify"), RECT{18, 30, 168, 48},
            state.notifyChecked ? boxOn : boxOff, state.notifyState);
    DrawBox(golden, skin.GetControl(L"autostart"), RECT{18, 52, 168, 70}, boxOn, XBUTTON_STATE_NORMAL);
    DrawBox(golden, skin.GetControl(L"builtin"), RECT{18, 74, 168, 92}, *builtinOn, XBUTTON_STATE_NORMAL);
    DrawBox(golden, skin.GetControl(L"small"), RECT{18, 100, 168, 118},
            state.smallChecked ? radioOn : radioOff, state.smallState);
    DrawBox(golden, skin.GetControl(L"large"), RECT{18, 122, 168, 140},
            state.smallChecked ? radioOff : radioOn, state.largeState);

    // The closed combo box: its normal frame at natural size and its text centred.
    XBitmap combo;
    Picture(combo, 4 * kComboWidth, kComboHeight, ComboPixel);
    AlphaBlendBitmap(&combo, &golden, 196, 14, 0, 0, kComboWidth, kComboHeight);
    DrawText(golden, skin.GetControl(L"theme"), RECT{196, 14, 196 + kComboWidth, 14 + kComboHeight}, 0, 0);

    // The bar: the back, then the front's first columns.
    XBitmap bar;
    Picture(bar, kBarWidth, kBarHeight, [&](int x, int y) {
        return x < state.barColumns ? BarFrontPixel(x, y) : BarBackPixel(x, y);
    });
    AlphaBlendBitmap(&bar, &golden, 196, 48, 0, 0, kBarWidth, kBarHeight);

    // The circle at a quarter: the front disc in the top-right quarter, the back elsewhere. The
    // wedge's edges run along the centre lines here, so no edge tolerance is needed.
    XBitmap disc;
    Picture(disc, kDisc, kDisc, [](int x, int y) {
        return x >= kDisc / 2 && y < kDisc / 2 ? DiscFrontPixel(x, y) : DiscBackPixel(x, y);
    });
    AlphaBlendBitmap(&disc, &golden, 224, 70, 0, 0, kDisc, kDisc);
}


// Whether a client pixel belongs to the window shape the Regions give: the whole client area
// less the two cut corners.
bool InShape(int x, int y) {
    if (x < 0 || y < 0 || x >= kClientWidth || y >= kClientHeight) return false;
    if (x < kCorner && y < kCorner && !(TopLeftCornerPixel(x, y) >> 24)) return false;
    const int bx = x - (kClientWidth - kCorner), by = y - (kClientHeight - kCorner);
    if (bx >= 0 && by >= 0 && !(BottomRightCornerPixel(bx, by) >> 24)) return false;
    return true;
}

// The window's region moved to client coordinates; null when the window has none.
HRGN ClientWindowRegion(HWND window) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(window, region) == ERROR) {
        DeleteObject(region);
        return nullptr;
    }
    RECT windowRect{}, clientRect{};
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &clientRect);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&clientRect), 2);
    OffsetRgn(region, windowRect.left - clientRect.left, windowRect.top - clientRect.top);
    return region;
}

bool InRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The golden picture with the pixels of the native edit field and those outside the window
// shape taken from actual: the skin does not draw them, so they are checked on their own
// (EditFieldLooksRight, OutsideTheShapeIsNotPainted).
void TakeUndrawnPixels(XBitmap& golden, const XBitmap& actual) {
    for (int y = 0; y < golden.height && y < actual.height; ++y)
        for (int x = 0; x < golden.width && x < actual.width; ++x)
            if (InRect(kEditRect, x, y) || !InShape(x, y)) golden.SetPixel(x, y, actual.GetPixel(x, y));
}

// The "Edit" window is drawn by the system with the system's own text drawing: its area must
// show the background colour the skin gave it, with ink of the text colour in a short run at
// the left (the text "guest") and nowhere else.
::testing::AssertionResult EditFieldLooksRight(const XBitmap& actual) {
    int background = 0, ink = 0, textColour = 0;
    RECT inkBox{kEditRect.right, kEditRect.bottom, kEditRect.left, kEditRect.top};
    for (int y = kEditRect.top; y < kEditRect.bottom; ++y)
        for (int x = kEditRect.left; x < kEditRect.right; ++x) {
            const uint32_t pixel = actual.GetPixel(x, y) & 0xFFFFFF;
            if (pixel == kEditBackground) {
                ++background;
                continue;
            }
            ++ink;
            if (pixel == 0x800000) ++textColour;   // "#000080" as 0xBBGGRR
            inkBox = RECT{std::min<LONG>(inkBox.left, x), std::min<LONG>(inkBox.top, y),
                          std::max<LONG>(inkBox.right, x + 1), std::max<LONG>(inkBox.bottom, y + 1)};
        }
    const int area = (kEditRect.right - kEditRect.left) * (kEditRect.bottom - kEditRect.top);
    if (background < area * 3 / 4 || ink < 20 || textColour < 5)
        return ::testing::AssertionFailure() << "background " << background << ", ink " << ink
                                             << ", text colour " << textColour << " of " << area;
    if (inkBox.left >= kEditRect.left + 10 || inkBox.right > kEditRect.left + 60 ||
        inkBox.top <= kEditRect.top || inkBox.bottom >= kEditRect.bottom)
        return ::testing::AssertionFailure() << "ink at (" << inkBox.left << ", " << inkBox.top
                                             << ", " << inkBox.right << ", " << inkBox.bottom << ")";
    return ::testing::AssertionSuccess();
}

// The window region clips painting: no pixel outside the shape shows the page (Wine reads
// them back black, a real screen would show what lies behind the window).
::testing::AssertionResult OutsideTheShapeIsNotPainted(const XBitmap& actual) {
    int outside = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            if (InShape(x, y)) continue;
            ++outside;
            if ((actual.GetPixel(x, y) & 0xFFFFFF) == (kPanel & 0xFFFFFF))
                return ::testing::AssertionFailure() << "page pixel at (" << x << ", " << y << ")";
        }
    if (outside != 2 * (kCut * (kCut + 1) / 2))
        return ::testing::AssertionFailure() << outside << " pixels outside the shape";
    return ::testing::AssertionSuccess();
}

// Compares a read-back picture of the page with the golden picture of state: exactly, except
// for the pixels the skin does not draw, which get their own checks.
void ExpectPage(const XBitmap& actual, XXSkin& skin, const PageState& state, const wchar_t* name) {
    ASSERT_EQ(actual.width, kClientWidth);
    ASSERT_EQ(actual.height, kClientHeight);
    XBitmap golden;
    PageGolden(golden, skin, state);
    TakeUndrawnPixels(golden, actual);
    EXPECT_EQ(Differences(actual, golden, name), 0);
    EXPECT_TRUE(EditFieldLooksRight(actual)) << "edit field";
    EXPECT_TRUE(OutsideTheShapeIsNotPainted(actual));
}

std::vector<WPARAM>* g_commands = nullptr;

LRESULT CALLBACK PageHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && g_commands && lParam == 0) {
        g_commands->push_back(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The page shown in process, at the client size skinview's window has.
struct ShownPage {
    ShownPage() {
        g_commands = &commands;
        // The cursor away from the window, so that no control starts in its hover state.
        SetCursorPos(0, 0);
        ok = files.ok && shown.Show(files.folder.Folder(), XSkinSettings(), kClientWidth,
                                    kClientHeight, PageHostProc);
        if (ok) shown.Settle();
    }
    ~ShownPage() {
        g_commands = nullptr;
        SetCursorPos(0, 0);
    }
    XCheckBox* Box(const wchar_t* id) { return dynamic_cast<XCheckBox*>(shown.skin.GetControl(id)); }
    // A press and a release at a client point, the cursor put there first as a user would.
    void Click(POINT p) {
        POINT screen = p;
        ClientToScreen(shown.host, &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageW(shown.host, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        SendMessageW(shown.host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        SendMessageW(shown.host, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        shown.Settle();
    }
    // The window read back and compared with the golden picture of state.
    void Expect(const PageState& state, const wchar_t* name) {
        XBitmap actual;
        ASSERT_TRUE(ReadWindow(shown.host, actual));
        ExpectPage(actual, shown.skin, state, name);
    }

    PageFolder files;
    std::vector<WPARAM> commands;
    ShownSkin shown;
    bool ok = false;
};

}  // namespace

TEST(SettingsPage, LoadsAtTheWorkedOutRectanglesShapedByItsRegions) {
    ShownPage page;
    ASSERT_TRUE(page.ok) << page.shown.error;
    XXSkin& skin = page.shown.skin;

    // Fixed places inside their parents; sizes from the skin or from the pictures (check boxes
    // 13 pixels wide frames, the combo box's 96 x 22 frame, the bar's 96 x 10 and the disc's
    // 40 x 40 images, the corner pictures' 12 x 12).
    const struct {
        const wchar_t* id;
        RECT rect;
    } places[] = {
        {L"panel", {0, 0, 300, 200}},        {L"group", {8, 8, 184, 158}},
        {L"notify", {18, 30, 168, 48}},      {L"autostart", {18, 52, 168, 70}},
        {L"builtin", {18, 74, 168, 92}},     {L"small", {18, 100, 168, 118}},
        {L"large", {18, 122, 168, 140}},     {L"theme", {196, 14, 292, 36}},
        {L"download", {196, 48, 292, 58}},   {L"spinner", {224, 70, 264, 110}},
        {L"username", kEditRect},            {L"shape", {0, 0, 300, 200}},
        {L"cornerTL", {0, 0, 12, 12}},       {L"cornerBR", {288, 188, 300, 200}},
    };
    for (const auto& place : places) {
        AControlBase* control = skin.GetControl(place.id);
        ASSERT_NE(control, nullptr) << Utf8(place.id);
        EXPECT_EQ(control->rect, place.rect) << "control " << Utf8(place.id);
    }
    // The native field sits at its control's rectangle.
    const HWND edit = static_cast<XWindow*>(skin.GetControl(L"username"))->window;
    ASSERT_NE(edit, nullptr);
    RECT placed{};
    GetWindowRect(edit, &placed);
    MapWindowPoints(nullptr, page.shown.host, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed, kEditRect);
    EXPECT_EQ(GetDlgCtrlID(edit), skin.GetControl(L"username")->id);

    // The load script checked a box, the built-in box and the first radio button.
    const struct {
        const wchar_t* id;
        int check;
    } checks[] = {{L"notify", 0}, {L"autostart", 1}, {L"builtin", 1}, {L"small", 1}, {L"large", 0}};
    for (const auto& c : checks) EXPECT_EQ(page.Box(c.id)->GetCheck(), c.check) << Utf8(c.id);

    // The window region: the client rectangle less the transparent triangles of both corner
    // pictures, which the rectangle Region under them cuts out.
    HRGN region = ClientWindowRegion(page.shown.host);
    ASSERT_NE(region, nullptr);
    HRGN expected = CreateRectRgn(0, 0, 0, 0);
    for (int y = 0; y < kClientHeight; ++y)
        for (int x = 0; x < kClientWidth; ++x)
            if (InShape(x, y)) {
                HRGN pixel = CreateRectRgn(x, y, x + 1, y + 1);
                CombineRgn(expected, expected, pixel, RGN_OR);
                DeleteObject(pixel);
            }
    EXPECT_TRUE(EqualRgn(region, expected));
    const struct {
        int x, y;
        bool inside;
    } points[] = {{0, 0, false},    {7, 0, false},     {8, 0, true},      {0, 7, false},
                  {0, 8, true},     {3, 3, false},     {4, 4, true},      {150, 100, true},
                  {299, 199, false}, {299, 192, false}, {299, 191, true}, {292, 199, false},
                  {291, 199, true}, {300, 100, false}};
    for (const auto& p : points)
        EXPECT_EQ(PtInRegion(region, p.x, p.y) != 0, p.inside) << p.x << ", " << p.y;
    DeleteObject(expected);
    DeleteObject(region);

    page.Expect(PageState(), L"settings_page_load");
}

// skinview.exe prints the same control tree and saves the same picture: its client area is the
// page's WindowSize.
TEST(SettingsPage, SkinviewPrintsTheSameTreeAndSavesTheSamePicture) {
    if (SkinviewPath().empty()) GTEST_SKIP() << "TOVIK_SKINVIEW is not set";
    ShownPage page;
    ASSERT_TRUE(page.ok) << page.shown.error;
    const std::wstring folder = page.files.folder.Folder();

    std::string printed;
    ASSERT_EQ(RunSkinview(L"\"" + folder + L"\" --dump", printed), 0) << printed;
    const std::string tree = Utf8(FormatSkinTree(&page.shown.skin).GetString());
    EXPECT_EQ(TextLines(printed), TextLines(tree));
    EXPECT_GE(std::count(tree.begin(), tree.end(), '\n'), 15);

    TestTempDir out;
    const std::wstring png = out.Path(L"page.png");
    ASSERT_EQ(RunSkinview(L"\"" + folder + L"\" --png \"" + png + L"\"", printed), 0) << printed;
    XBitmap saved;
    ASSERT_TRUE(ReadPngPicture(png, saved));
    ExpectPage(saved, page.shown.skin, PageState(), L"settings_page_skinview");
}

// A click on an unchecked box checks it (its hover frame shows while the mouse stays) and
// posts its ID; a click on the other radio button moves the group's check; a new progress
// value shows more columns of the bar.
TEST(SettingsPage, ClicksAndANewProgressValueChangeThePicture) {
    ShownPage page;
    ASSERT_TRUE(page.ok) << page.shown.error;
    XXSkin& skin = page.shown.skin;
    PageState state;
    // The Regions laid over the page take no input: the clicks reach the controls under them,
    // and a point over nothing but the panel and the Regions finds no control.
    EXPECT_EQ(skin.ControlFromPoint(POINT{150, 180}), nullptr);
    EXPECT_EQ(skin.ControlFromPoint(POINT{93, 39}), skin.GetControl(L"notify"));

    page.Click(POINT{93, 39});   // the middle of "notify"
    EXPECT_EQ(page.Box(L"notify")->GetCheck(), 1);
    PumpMessagesUntilIdle(300);
    EXPECT_EQ(page.commands, std::vector<WPARAM>{WPARAM(skin.GetControl(L"notify")->id)});
    state.notifyChecked = true;
    state.notifyState = XBUTTON_STATE_HOVER;
    page.Expect(state, L"settings_page_box_clicked");

    page.commands.clear();
    page.Click(POINT{93, 131});   // the middle of "large"
    EXPECT_EQ(page.Box(L"large")->GetCheck(), 1);
    EXPECT_EQ(page.Box(L"small")->GetCheck(), 0);
    EXPECT_EQ(page.Box(L"notify")->GetCheck(), 1);
    PumpMessagesUntilIdle(300);
    EXPECT_EQ(page.commands, std::vector<WPARAM>{WPARAM(skin.GetControl(L"large")->id)});
    state.notifyState = XBUTTON_STATE_NORMAL;
    state.smallChecked = false;
    state.largeState = XBUTTON_STATE_HOVER;
    page.Expect(state, L"settings_page_radio_clicked");

    // A progress takes its values from the element only: the value is set on the control and
    // its content drawn again, as a host that owns the control would do.
    auto* bar = dynamic_cast<XProgress*>(skin.GetControl(L"download"));
    ASSERT_NE(bar, nullptr);
    bar->pos = 75;
    bar->DrawContent(false);
    bar->Invalidate();
    page.shown.Settle();
    state.barColumns = kBarWidth * 75 / 100;
    page.Expect(state, L"settings_page_progress");
}
