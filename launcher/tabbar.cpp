/*
 * Implements the group tab bar as a skin static that paints into its own bitmap. SetTabs stores
 * the names and resets the bar's state. Layout measures each name with the control's GDI font,
 * clamps it to a natural width and shrinks tabs evenly when the control is too narrow, caching the
 * width it laid out for in layoutWidth. Hit tests, painting and the mouse handlers call Layout
 * first; SetTabs, ApplyDPI and ResetLayoutWidth force a new layout. Clicks become posted
 * notifications, and FitTabBarToTitleBar sizes the bar from its natural width.
 */
#include "launcher/tabbar.h"

#include <algorithm>
#include <cstdint>

#include "common/dpi.h"
#include "launcher/mainwnd.h"
#include "skin/controls/controltext.h"
#include "skin/skin.h"

namespace {

constexpr UINT kNameFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr UINT kPlusFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;

// An opaque pixel value of a colour for the 32-bit control bitmap.
uint32_t Opaque(COLORREF colour) { return 0xFF000000u | (colour & 0xFFFFFF); }

// Shrinks both sides by dx and dy; nothing keeps left below right when the insets exceed half the
// size.
RECT Inset(const RECT& rect, int dx, int dy) { return RECT{rect.left + dx, rect.top + dy, rect.right - dx, rect.bottom - dy}; }

}  // namespace

AControlBase* MyTabBar::CreateInstance(void* hostSlot, XSkinSettings* settings) {
    auto** slot = static_cast<MyTabBar**>(hostSlot);
    // A null slot, or one that already holds a bar, gives null. The new bar records its slot so
    // its destructor can clear it.
    if (!slot || *slot) return nullptr;
    *slot = new MyTabBar(settings, slot);
    return *slot;
}

MyTabBar::MyTabBar(XSkinSettings* settings, MyTabBar** slot) : XStatic(settings), slot(slot) {}

MyTabBar::~MyTabBar() {
    // Clears the host's pointer only while it still points at this bar, so a bar placed in the
    // slot later is left alone.
    if (slot && *slot == this) *slot = nullptr;
}

bool MyTabBar::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    if (!XStatic::LoadAttributes(element, alignSpec)) return false;
    // These override whatever XStatic::LoadAttributes set from the element.
    enabled = 1;
    drawsNothing = false;
    opaque = true;
    // A text part is made only when the static made none; its font is the one MeasureNaturalWidths
    // and DrawContent select.
    if (!text) {
        text = new XControlText(settings);
        if (!text->LoadAttributes(this, element, settings ? settings->fontEngine : 0)) return false;
    }
    return true;
}

void MyTabBar::ApplyDPI() {
    layoutWidth = -1;
    XStatic::ApplyDPI();
}

int MyTabBar::Scaled(int value) const { return DpiScale(value, settings ? settings->dpi : 0); }

const TabBarColours& MyTabBar::Colours() const {
    return settings && settings->darkMode ? TABBAR_DARK : TABBAR_LIGHT;
}

void MyTabBar::SetTabs(const std::vector<std::wstring>& names, size_t current) {
    tabs.clear();
    for (const std::wstring& name : names) {
        Tab tab;
        tab.name = XString(name);
        tabs.push_back(tab);
    }
    // Current is only clamped to the int range, not checked against the count; an index past the
    // last tab matches no tab, so no name gets the current colour or indicator.
    currentIndex = int(std::min<size_t>(current, size_t(INT32_MAX)));
    hoverIndex = TABBAR_NONE;
    dropIndex = TABBAR_NONE;
    layoutWidth = -1;
    Repaint();
}

std::vector<std::wstring> MyTabBar::TabNames() const {
    std::vector<std::wstring> names;
    for (const Tab& tab : tabs) names.push_back(tab.name.ToStd());
    return names;
}

// Example at 96 DPI: a 20 px name wants 20 + 2*12 = 44 and is raised to 56, while a 300 px name is
// cut to 160. The 64-bit sum keeps a huge extent from overflowing before the clamp. Each tab's
// textWidth is overwritten with the raw extent, so Layout must trim it again afterwards.
std::vector<int> MyTabBar::MeasureNaturalWidths() {
    const int margin = Scaled(TABBAR_TEXT_MARGIN);
    const int minWidth = Scaled(TABBAR_MIN_TAB_WIDTH), maxWidth = Scaled(TABBAR_MAX_TAB_WIDTH);
    std::vector<int> natural;
    natural.reserve(tabs.size());
    // Measures on a screen DC. Without one, or when measuring fails, the extent counts as 0 and
    // the tab gets the minimum width.
    HDC screen = GetDC(nullptr);
    HGDIOBJ oldFont = nullptr;
    if (screen && text)
        if (HFONT font = text->GetHFont()) oldFont = SelectObject(screen, font);
    for (Tab& tab : tabs) {
        SIZE extent{};
        if (!screen || !GetTextExtentPoint32W(screen, tab.name.GetString(), tab.name.GetLength(), &extent)) extent.cx = 0;
        tab.textWidth = int(extent.cx);
        const int64_t wanted = int64_t(tab.textWidth) + 2 * int64_t(margin);
        natural.push_back(int(std::clamp<int64_t>(wanted, minWidth, maxWidth)));
    }
    if (screen) {
        if (oldFont) SelectObject(screen, oldFont);
        ReleaseDC(nullptr, screen);
    }
    return natural;
}

int MyTabBar::GetNaturalWidth() {
    int64_t sum = 0;
    for (int width : MeasureNaturalWidths()) sum += width;
    // Saturates at INT32_MAX instead of wrapping.
    return int(std::min<int64_t>(sum, INT32_MAX));
}

void MyTabBar::Layout() {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // With the same width the cached rectangles are kept, so any change to the tabs or the metrics
    // must reset layoutWidth first.
    if (width == layoutWidth) return;
    layoutWidth = width;
    const int start = Scaled(TABBAR_START_OFFSET), margin = Scaled(TABBAR_TEXT_MARGIN);
    const int minWidth = Scaled(TABBAR_MIN_TAB_WIDTH), addWidth = Scaled(TABBAR_ADD_WIDTH);

    const std::vector<int> natural = MeasureNaturalWidths();
    int64_t sum = 0;
    for (int w : natural) sum += w;
    // Example at 96 DPI: width 400 leaves 400-2-32 = 366. Three tabs of 160 sum to 480, so they
    // are limited, each to min(160, max(56, 366/3 = 122)) = 122. They sit at 2, 124 and 246, with
    // the add area from 368 to 400. The minWidth floor lets many tabs run past the right edge.
    const int64_t available = std::max<int64_t>(minWidth, int64_t(width) - start - addWidth);
    const bool limited = available < sum;
    const int64_t limit = limited ? std::max<int64_t>(minWidth, available / std::max<int64_t>(1, int64_t(tabs.size()))) : 0;

    // Coordinates stay in int: every tab is at most the maximum width, and a control is far
    // narrower than what many of them add up to only with absurd tab counts, which saturate.
    int64_t x = start;
    for (size_t i = 0; i < tabs.size(); ++i) {
        const int64_t w = limited ? std::min<int64_t>(natural[i], limit) : natural[i];
        const int left = int(std::min<int64_t>(x, INT32_MAX)), right = int(std::min<int64_t>(x + w, INT32_MAX));
        tabs[i].rect = RECT{left, 0, right, height};
        // The indicator follows the text, capped to the tab's inner room: a 122 px tab keeps at
        // most 122-24 = 98 px of text width.
        tabs[i].textWidth = int(std::min<int64_t>(w - 2 * int64_t(margin), tabs[i].textWidth));
        x += w;
    }
    const int addLeft = int(std::min<int64_t>(x, INT32_MAX));
    addRect = RECT{addLeft, 0, int(std::min<int64_t>(x + addWidth, INT32_MAX)), height};
}

int MyTabBar::TabFromPoint(POINT point) const {
    for (size_t i = 0; i < tabs.size(); ++i)
        if (PtInRect(&tabs[i].rect, point)) return int(i);
    if (PtInRect(&addRect, point)) return TABBAR_ADD_AREA;
    return TABBAR_NONE;
}

int MyTabBar::TabFromWindowPoint(POINT point) {
    // Each early -1 comes before Layout, so a hidden or unsized bar never caches a layout for its
    // current width.
    if (!alignNode || !alignNode->spec.show || !skin || !skin->loaded) return -1;
    if (rect.right <= rect.left || rect.bottom <= rect.top) return -1;
    Layout();
    // The control's rectangle is in the skin's layout coordinates, which a right-to-left skin
    // mirrors against its width: the window point is mirrored the same way.
    if (settings && settings->rightToLeft) point.x = (skin->rect.right - skin->rect.left) - point.x;
    const int hit = TabFromPoint(POINT{point.x - rect.left, point.y - rect.top});
    // TABBAR_ADD_AREA (-2) folds into -1 here, so callers cannot tell the add area from empty
    // space.
    return hit < 0 ? -1 : hit;
}

int MyTabBar::Hit(POINT point) {
    Layout();
    return TabFromPoint(point);
}

void MyTabBar::Repaint() {
    // The bitmap is redrawn at once and only then invalidated, so the next paint shows the new
    // state.
    DrawContent(true);
    Invalidate();
}

void MyTabBar::SetDropHighlight(int index) {
    // Repeated calls with the same tab cause no repaint.
    if (index == dropIndex) return;
    dropIndex = index;
    Repaint();
}

int MyTabBar::DrawContent(bool force) {
    // The base static must have drawn into the bitmap first; when it fails, or there is no bitmap,
    // the control is left as it was and 0 is returned.
    if (!XStatic::DrawContent(force) || bitmap.IsEmpty()) return 0;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return 0;
    Layout();

    HDC dc = bitmap.GetDC();
    if (!dc) return 0;
    const TabBarColours& colours = Colours();
    const int margin = Scaled(TABBAR_TEXT_MARGIN), indicator = Scaled(TABBAR_INDICATOR_HEIGHT);
    const int insetX = Scaled(TABBAR_HIGHLIGHT_INSET_X), insetY = Scaled(TABBAR_HIGHLIGHT_INSET_Y);
    const int minHalf = Scaled(TABBAR_MIN_INDICATOR_HALF);
    HGDIOBJ oldFont = nullptr;
    if (text)
        if (HFONT font = text->GetHFont()) oldFont = SelectObject(dc, font);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);
    // Flushing around each GDI text call keeps batched GDI drawing in order with bitmap.FillRect's
    // direct pixel writes.
    GdiFlush();

    for (size_t i = 0; i < tabs.size(); ++i) {
        const int index = int(i);
        const Tab& tab = tabs[i];
        const RECT highlight = Inset(tab.rect, insetX, insetY);
        // The drop fill wins over hover and also reaches the current tab; the hover fill never
        // reaches the current tab.
        if (index == dropIndex)
            bitmap.FillRect(highlight, Opaque(colours.drop));
        else if (index == hoverIndex && index != currentIndex)
            bitmap.FillRect(highlight, Opaque(colours.hover));
        // The text stops the indicator's height above the bottom so names do not overlap the
        // underline.
        RECT textRect{tab.rect.left + margin, 0, tab.rect.right - margin, height - indicator};
        SetTextColor(dc, index == currentIndex ? colours.currentText : colours.otherText);
        DrawTextW(dc, tab.name.GetString(), tab.name.GetLength(), &textRect, kNameFormat);
        GdiFlush();
        if (index == currentIndex) {
            // Example: a tab from 2 to 124 with 40 px of text gives centre 63 and half max(8, 20)
            // = 20, so the underline runs from 43 to 83. The sum is taken in 64 bits so left+right
            // cannot overflow.
            const int centre = int((int64_t(tab.rect.left) + tab.rect.right) / 2);
            const int half = std::max(minHalf, tab.textWidth / 2);
            bitmap.FillRect(RECT{centre - half, height - indicator, centre + half, height}, Opaque(colours.indicator));
        }
    }
    if (hoverIndex == TABBAR_ADD_AREA) bitmap.FillRect(Inset(addRect, insetX, insetY), Opaque(colours.hover));
    RECT plus = addRect;
    SetTextColor(dc, colours.otherText);
    // The plus is drawn on every repaint, even with no tabs.
    DrawTextW(dc, L"+", 1, &plus, kPlusFormat);
    GdiFlush();

    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    if (oldFont) SelectObject(dc, oldFont);
    bitmap.ReleaseDC();
    // GDI text leaves alpha 0 behind on a 32-bit bitmap.
    if (bitmap.bitsPerPixel == 32)
        SetAlphaOpaque(std::min(width, bitmap.width), std::min(height, bitmap.height), bitmap.pixels, bitmap.stride, 4);
    // Every pixel inside the control was just made opaque.
    opaque = true;
    return 1;
}

int MyTabBar::OnMouseMove(POINT point, int keys) {
    const int hit = Hit(point);
    // Repaints only when the hit changes; the add area is a hover value of its own.
    if (hit != hoverIndex) {
        hoverIndex = hit;
        Repaint();
    }
    return XStatic::OnMouseMove(point, keys);
}

void MyTabBar::OnMouseLeave() {
    XStatic::OnMouseLeave();
    if (hoverIndex != TABBAR_NONE) {
        hoverIndex = TABBAR_NONE;
        Repaint();
    }
}

int MyTabBar::OnLButtonDown(POINT point, int nonClient) {
    // Non-client clicks return 0; every client click is consumed, even on empty space or the
    // current tab, which posts nothing.
    if (nonClient) return 0;
    const int hit = Hit(point);
    if (hit == TABBAR_ADD_AREA)
        PostNotify(WM_LAUNCHER_NEW_GROUP, 0, 0);
    else if (hit >= 0 && hit != currentIndex)
        PostNotify(WM_LAUNCHER_TAB_SELECTED, 0, hit);
    return 1;
}

int MyTabBar::OnLButtonDblClk(POINT point) {
    const int hit = Hit(point);
    if (hit >= 0) PostNotify(WM_LAUNCHER_RENAME_GROUP, 0, hit);
    return 1;
}

int MyTabBar::OnRButtonUp(POINT point) {
    const int hit = Hit(point);
    // wParam carries GetMessagePos's screen position of the message; lParam is the tab index, or
    // -1 for the add area and empty space.
    PostNotify(WM_LAUNCHER_TAB_MENU, WPARAM(GetMessagePos()), hit >= 0 ? hit : -1);
    return 1;
}

void FitTabBarToTitleBar(XXSkin& skin, MyTabBar& bar) {
    AControlBase* titleBar = skin.GetControl(L"TITLEBAR");
    AControlBase* menuButton = skin.GetControl(L"CMD_MENU");
    AControlBase* hideButton = skin.GetControl(L"CMD_HIDE");
    if (!titleBar || !menuButton || !hideButton || !bar.alignNode) return;
    // Widths are taken in 64 bits so subtracting the buttons cannot overflow.
    const int64_t titleWidth = int64_t(titleBar->rect.right) - titleBar->rect.left;
    if (titleWidth <= 0) return;
    const int skinDpi = skin.skinSettings.dpi;
    // Example at 96 DPI: a 600 px title bar with 40 px menu and hide buttons leaves 600-40-40-48 =
    // 472.
    const int64_t available = titleWidth - (int64_t(menuButton->rect.right) - menuButton->rect.left) -
                              (int64_t(hideButton->rect.right) - hideButton->rect.left) - DpiScale(48, skinDpi);
    const int dpi = bar.settings && bar.settings->dpi ? bar.settings->dpi : XDpi::Instance().systemDpi;
    // Natural width plus the start offset and add area, scaled from 2 and 32 with the bar's DPI,
    // which can differ from the skin DPI used for the reserve. At 96 DPI three 100 px tabs want
    // 300+2+32 = 334, giving min(472, 334) = 334; negative room clamps to 0.
    const int64_t wanted = int64_t(bar.GetNaturalWidth()) + 2 * dpi / 96 + 32 * dpi / 96;
    const int64_t width = std::max<int64_t>(std::min(available, wanted), 0);
    // Reset before a possible resize, so the next Layout recomputes even when the width ends up
    // equal.
    bar.ResetLayoutWidth();
    const XAlignSpec& now = bar.alignNode->spec;
    // SetAlignSpec is called only when the width really differs.
    if (float(width) != now.width) {
        XAlignSpec spec = now;
        spec.width = float(width);
        bar.SetAlignSpec(spec);
    }
}
