/*
 * A skinned list box whose items are owned XListBoxItem pointers holding column strings. It shows
 * them either as a list, one item per itemHeight row with scrollPos counting items, or as an icon
 * grid of margin-separated cells with scrollPos counting rows. LoadAttributes reads colours,
 * images and sizes from the skin element. An attached XSlider drives scrollPos through
 * OnSliderChange and SetScrollPos, and the children of an attached XStatic header give the column
 * spans. DrawContent paints the visible items into listBitmap and copies it into the control
 * bitmap; mouse, keyboard and SelectItem keep the selected flags, selectedCount, anchor, extent
 * and cursorItem in step and post WM_XSKINNOTIFY_LISTBOX_* notices.
 */
#include "skin/controls/listbox.h"

#include <algorithm>
#include <cwchar>
#include <new>

#include "common/dpi.h"
#include "common/xbase.h"
#include "common/xml.h"
#include "image/draw.h"
#include "skin/attrparse.h"
#include "skin/builtin_controls.h"
#include "skin/controls/controltext.h"
#include "skin/controls/factories.h"
#include "skin/controls/static.h"
#include "skin/errors.h"
#include "skin/fileman.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "skin/skinbitmap.h"
#include "skin/xmlutil.h"

// --- Owned string arrays --------------------------------------------------------------------------

namespace {

// The capacity a block of capacity strings grows to for n, by the XPtrArray rule; -1 when it
// would not fit in 32 bits.
int64_t GrownCapacity(int32_t capacity, int32_t n, int32_t growStep, bool firstBlock) {
    // Example with growStep 0: a block of 8 asked for 9 grows by max(8 / 2, 9 - 8) = 4 to 12. A
    // first block takes max(growStep, n), which is 1 for growStep 0 and n 1.
    if (firstBlock) return std::max<int64_t>(growStep, n);
    int64_t step = growStep;
    if (step == 0) step = std::max<int64_t>(capacity / 2, int64_t(n) - capacity);
    const int64_t grown = std::max<int64_t>(int64_t(capacity) + step, n);
    // -1 makes Add fail rather than allocate a block whose size overflows int32_t.
    return grown > INT32_MAX ? -1 : grown;
}

}  // namespace

// Empties each string but keeps the block allocated; a null block is allowed.
void ReleaseStrings(XString* strings, int32_t count) {
    if (!strings) return;
    for (int32_t i = 0; i < count; ++i) strings[i].Empty();
}

void FreeStringArray(XString* strings, int32_t count) {
    if (!strings) return;
    ReleaseStrings(strings, count);
    delete[] strings;
}

// Failure leaves the array as it was and returns false: a full count, a capacity that cannot grow,
// or an allocation refused by the nothrow new. A null block marks the first growth.
bool XStringArray::Add(const XString& text) {
    if (count == INT32_MAX) return false;
    if (count == capacity) {
        const int64_t grown = GrownCapacity(capacity, count + 1, growStep, strings == nullptr);
        if (grown < count + 1) return false;
        auto* block = new (std::nothrow) XString[size_t(grown)];
        if (!block) return false;
        // The strings are moved into the new block, so the old block holds emptied strings when it
        // is freed.
        for (int32_t i = 0; i < count; ++i) block[i] = std::move(strings[i]);
        FreeStringArray(strings, count);
        strings = block;
        capacity = int32_t(grown);
    }
    strings[count++] = text;
    return true;
}

// Stops at the first failure; the strings added before it stay in the array.
bool XStringArray::AddAll(const XStringArray& other) {
    for (int32_t i = 0; i < other.count; ++i)
        if (!Add(other.strings[i])) return false;
    return true;
}

void XStringArray::RemoveAll() noexcept {
    FreeStringArray(strings, count);
    strings = nullptr;
    count = capacity = 0;
}

XString XListBoxItem::GetText(int column) const {
    // A column the item lacks reads as an empty string, so an item with fewer columns than the
    // header leaves the extra columns blank.
    if (column < 0 || column >= columns.GetCount()) return XString();
    return columns.GetAt(column);
}

// --- Helpers ---------------------------------------------------------------------------------------

namespace {

// Clock for the auto-scroll and redraw timing, replaceable for tests; null means GetTickCount64.
XListTickSource g_tickSource = nullptr;

uint64_t Now() { return g_tickSource ? g_tickSource() : GetTickCount64(); }

// The text colour defaults of entries 0-3 and the attribute names of the twelve entries.
constexpr COLORREF kDefaultTextColours[4] = {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF};
// Entry index = mark * 4, plus 2 when active, plus 1 when selected, as GetTextColour computes it.
// So mark 1, selected and not active is entry 5, ColorTextS1A0COPY. Entries 4 to 11 start as
// copies of 0 to 3.
const wchar_t* const kTextColourNames[XLIST_TEXT_COLOURS] = {
    L"ColorText",         L"ColorTextSel",      L"ColorTextActive",   L"ColorTextActiveSel",
    L"ColorTextS0A0COPY", L"ColorTextS1A0COPY", L"ColorTextS0A1COPY", L"ColorTextS1A1COPY",
    L"ColorTextS0A0CUT",  L"ColorTextS1A0CUT",  L"ColorTextS0A1CUT",  L"ColorTextS1A1CUT",
};

constexpr const wchar_t* kFitToImage = L"fit2image";

// A skin colour value as 0x00BBGGRR: system colours looked up, transparent as black.
COLORREF ToColorRef(int32_t value) {
    // Example: 0x12345678 keeps its low 24 bits, 0x345678, and -5 is system colour 5. Any other
    // negative, -1 and those below -255 included, gives 0.
    if (value >= 0) return COLORREF(value) & 0x00FFFFFF;
    if (value <= -2 && value >= -255) return GetSysColor(-value);
    return 0;
}

// Sets the alpha byte to 0xFF for the bitmap fills.
uint32_t Opaque(COLORREF colour) { return 0xFF000000u | (colour & 0x00FFFFFFu); }

bool CtrlDown() { return GetKeyState(VK_CONTROL) < 0; }
// GetKeyState reports a held key with the high bit, hence < 0; each shift key is asked separately.
bool ShiftDown() { return GetKeyState(VK_LSHIFT) < 0 || GetKeyState(VK_RSHIFT) < 0; }

LONG ClampLong(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return LONG(value);
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

bool IsShown(const AControlBase* control) {
    return control && control->alignNode && control->alignNode->spec.show;
}

// The control's TextPadding as a RECT of insets (left, top, right, bottom).
RECT TextPaddingOf(const AControlBase* control) {
    if (!control || !control->alignNode) return RECT{};
    const XAlignInsets& p = control->alignNode->spec.textPadding;
    return RECT{LONG(p.left), LONG(p.top), LONG(p.right), LONG(p.bottom)};
}

// Reads up to four decimal integers separated by commas; unmatched ones keep their value.
void ParseFourInts(const wchar_t* text, int (&values)[4]) {
    // Example: "1, 2,3" fills values 0 to 2 and keeps the fourth, while "5;6" stops after 5.
    // wcstol skips white space before each number; the loop skips only the spaces before a comma.
    const wchar_t* p = text;
    for (int i = 0; i < 4 && p && *p; ++i) {
        wchar_t* end = nullptr;
        const long value = std::wcstol(p, &end, 10);
        if (end == p) return;
        values[i] = int(std::clamp<long>(value, INT32_MIN, INT32_MAX));
        p = end;
        while (*p == L' ') ++p;
        if (*p != L',') return;
        ++p;
    }
}

}  // namespace

void SetListBoxTickSource(XListTickSource source) { g_tickSource = source; }

// --- Construction and items ---------------------------------------------------------------------

XListBox::XListBox(XSkinSettings* skinSettings) : AControlBase(skinSettings) { XListBox::Reset(); }

// FreeItems runs before Reset, which calls it again and so finds the list empty.
XListBox::~XListBox() {
    FreeItems();
    FreeBackgrounds();
    XListBox::Reset();
    listBitmap.Destroy();
    itemHeightText.Empty();
}

// Every index into the items is reset with them, since each would point past an empty list:
// anchor, extent, active, cursor and drag items, and the scroll position.
void XListBox::FreeItems() {
    for (int32_t i = 0; i < items.GetCount(); ++i) delete static_cast<XListBoxItem*>(items.GetAt(i));
    items.RemoveAll();
    selectedCount = 0;
    anchor = extent = activeItem = cursorItem = -1;
    dragStart = dragCurrent = -1;
    scrollPos = 0;
}

void XListBox::FreeBackgrounds() {
    columnBknds.clear();
    columnBkndsSel.clear();
}

void XListBox::Reset() {
    AControlBase::Reset();
    colorBkgnd = XLIST_DEFAULT_BKGND;
    colorBkgndSel = XLIST_DEFAULT_BKGND_SEL;
    // All twelve text colours start from the four defaults: entry i takes default i % 4.
    for (int i = 0; i < XLIST_TEXT_COLOURS; ++i) textColours[i] = kDefaultTextColours[i % 4];
    iconStyle = false;
    multiSelect = mouseDragMultiSelect = autoHideSlider = enableTooltip = false;
    const int dpi = settings ? settings->dpi : 0;
    itemHeight = DpiScale(XLIST_DEFAULT_ITEM_HEIGHT, dpi);
    itemWidth = DpiScale(XLIST_DEFAULT_ITEM_WIDTH, dpi);
    marginTop = marginRight = marginBottom = marginLeft = 0.0f;
    // Reset only runs on an empty list (construction, destruction); should items remain, they
    // are freed here rather than lost.
    FreeItems();
    slider = nullptr;
    header = nullptr;
    layoutPending = false;
    lastAutoScroll = 0;
    dragKeptSelection.clear();
    iconRect = RECT{};
    itemBknd.reset();
    itemBkndSel.reset();
    cursorImage.reset();
    defaultIcon.reset();
}

// Returns null for -1 and other out-of-range indices. Callers use -1 as "no item" and test an
// index's validity by calling GetItem.
XListBoxItem* XListBox::GetItem(int index) const {
    if (index < 0 || index >= items.GetCount()) return nullptr;
    return static_cast<XListBoxItem*>(items.GetAt(index));
}

// The list takes ownership only when true is returned; a null item is refused.
bool XListBox::AppendItem(XListBoxItem* item) { return item && items.Add(item); }

bool XListBox::AddString(const XString& text) {
    auto* item = new (std::nothrow) XListBoxItem;
    // On any failure the item is deleted and false returned; on success the slider range and the
    // picture are updated at once.
    if (!item || !item->columns.Add(text) || !AppendItem(item)) {
        delete item;
        return false;
    }
    UpdateScrollRange();
    Redraw();
    return true;
}

void XListBox::AddItem(const XXmlElement* element) {
    XString value;
    // An element without Text adds nothing.
    if (!XmlGetAttribute(element, L"Text", value)) return;
    auto* item = new XListBoxItem;
    if (!item->columns.Add(value)) {
        delete item;
        XThrow(E_OUTOFMEMORY);
    }
    // Columns Col1, Col2 and on are read until the first missing one, so Col1 and Col3 without
    // Col2 give two columns.
    for (int i = 1; i < INT32_MAX; ++i) {
        const XString name = FormatString(L"%s%d", L"Col", i);
        if (!XmlGetAttribute(element, name, value)) break;
        if (!item->columns.Add(value)) {
            delete item;
            XThrow(E_OUTOFMEMORY);
        }
    }
    // Unlike AddString, this path throws E_OUTOFMEMORY after deleting the item, and leaves the
    // scroll range and the drawing to the caller.
    if (!AppendItem(item)) {
        delete item;
        XThrow(E_OUTOFMEMORY);
    }
}

void XListBox::AttachControl(AControlBase* control) {
    // A slider is tested first; it takes this list as its notifier and gets a scroll range at
    // once.
    if (auto* newSlider = dynamic_cast<XSlider*>(control)) {
        slider = newSlider;
        slider->notifier = this;
#if !TOVIK_REDUCED
        slider->wheelOff = true;
#endif
        UpdateScrollRange();
        return;
    }
    if (auto* newHeader = dynamic_cast<XStatic*>(control)) header = newHeader;
}

// --- Attributes -------------------------------------------------------------------------------------

bool XListBox::LoadListImage(const XXmlElement* element, const wchar_t* attribute,
                             std::shared_ptr<XBitmap>& image) {
    // A missing attribute leaves the image as it was and succeeds. A present one drops the old
    // image first, so a failed load leaves none and records XSKINERR_IMAGE_OPEN at the element's
    // position.
    XString path;
    if (!GetAttr(element, attribute, path)) return true;
    image.reset();
    // Images are loaded as 3 x 3 frame grids; with no file manager the load fails.
    if (const std::shared_ptr<XSkinFileMan> files = GetFileMan())
        image = files->LoadImage(path, 0, XSKIN_FRAMES_GRID3X3, 0, MakeSkinImageRequest());
    if (image) return true;
    SetError(XSKINERR_IMAGE_OPEN, L"Image", path, element->line, element->column);
    return false;
}

void XListBox::ComputeItemHeight() {
    const int dpi = settings ? settings->dpi : 0;
    // The height is recomputed from scratch each time, so ApplyDPI can rescale it. "fit2image"
    // takes the scaled item background height, or keeps the default without a background; any
    // other text goes through ParseDpiInt.
    itemHeight = DpiScale(XLIST_DEFAULT_ITEM_HEIGHT, dpi);
    if (itemHeightText.IsEmpty()) return;
    if (itemHeightText.CompareNoCase(kFitToImage) == 0) {
        if (itemBknd) itemHeight = DpiScale(itemBknd->height, dpi);
    } else {
        itemHeight = ParseDpiInt(itemHeightText, dpi);
    }
}

bool XListBox::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    if (!AControlBase::LoadAttributes(element, alignSpec)) return false;
    const int row = element ? element->line : 0;
    const int col = element ? element->column : 0;
    const int dpi = settings ? settings->dpi : 0;
    XString value;

    if (GetAttr(element, L"ColorBkgnd", value)) colorBkgnd = ToColorRef(ParseColorAttr(value));
    if (GetAttr(element, L"ColorBkgndSel", value)) colorBkgndSel = ToColorRef(ParseColorAttr(value));
    // Entries 0 to 3 are also copied to 4-7 and 8-11 before those names are read. So a
    // ColorTextSel alone sets entries 1, 5 and 9, unless the COPY or CUT names set their own.
    for (int i = 0; i < 4; ++i) {
        COLORREF colour = kDefaultTextColours[i];
        if (GetAttr(element, kTextColourNames[i], value)) colour = ToColorRef(ParseColorAttr(value));
        textColours[i] = textColours[i + 4] = textColours[i + 8] = colour;
    }
    for (int i = 4; i < XLIST_TEXT_COLOURS; ++i)
        if (GetAttr(element, kTextColourNames[i], value))
            textColours[i] = ToColorRef(ParseColorAttr(value));

    if (GetAttr(element, L"MultiSelect", value)) multiSelect = ParseBoolAttr(value);
    if (GetAttr(element, L"MouseDragMultiSelect", value)) {
        mouseDragMultiSelect = ParseBoolAttr(value);
        // Drag selection turns multiple selection on, whatever MultiSelect said.
        if (mouseDragMultiSelect) multiSelect = true;
    }
    if (GetAttr(element, L"AutoHideSlider", value)) autoHideSlider = ParseBoolAttr(value);
    if (GetAttr(element, L"EnableTooltip", value)) enableTooltip = ParseBoolAttr(value);
    if (GetAttr(element, L"ListStyle", value)) iconStyle = value.CompareNoCase(L"icon") == 0;

    XString bkndPath;
    // ListItemBkndSel is read only together with ListItemBknd.
    if (GetAttr(element, L"ListItemBknd", bkndPath)) {
        if (!LoadListImage(element, L"ListItemBknd", itemBknd)) return false;
        if (!LoadListImage(element, L"ListItemBkndSel", itemBkndSel)) return false;
    }
    // The default icon is loaded before ListItemPosition is read, because a zero width or height
    // there falls back to the icon's size.
    if (!LoadListImage(element, L"ListItemCursor", cursorImage)) return false;
    if (!LoadListImage(element, L"ListDefaultIcon", defaultIcon)) return false;

    // The height text is kept and resolved by ComputeItemHeight once the background is known.
    if (GetAttr(element, L"ListItemHeight", value)) itemHeightText = value;
    XString widthText;
    const bool hasWidth = GetAttr(element, L"ListItemWidth", widthText);
    if (hasWidth) {
        if (widthText.CompareNoCase(kFitToImage) == 0) {
            // Without an item background there is no image to fit.
            if (!itemBknd) {
                SetError(XSKINERR_INVALID_VALUE, L"ListItemWidth", widthText, row, col);
                return false;
            }
            itemWidth = DpiScale(itemBknd->width, dpi);
        } else {
            itemWidth = ParseDpiInt(widthText, dpi);
        }
    }
    XString marginText;
    const bool hasMargin = GetAttr(element, L"ListItemMargin", marginText);
    if (hasMargin) ParseRectAttr(marginText, marginTop, marginRight, marginBottom, marginLeft, 0);
    if (GetAttr(element, L"ListItemPosition", value)) {
        int place[4] = {0, 0, 0, 0};
        // The four values are left, top, width and height; right and bottom become left + width
        // and top + height, saturated to the LONG range.
        ParseFourInts(value, place);
        for (int& v : place) v = DpiScale(v, 0);
        if (place[2] == 0 && defaultIcon) place[2] = defaultIcon->width;
        if (place[3] == 0 && defaultIcon) place[3] = defaultIcon->height;
        iconRect = RECT{place[0], place[1], ClampLong(int64_t(place[0]) + place[2]),
                        ClampLong(int64_t(place[1]) + place[3])};
    }

    // An existing text object is kept as it is; its attributes are not read again.
    if (!text) {
        text = new XControlText(settings);
        if (!text->LoadAttributes(this, element, settings ? settings->fontEngine : 0)) return false;
    }
    ComputeItemHeight();

    // An icon cell must have a positive pitch across and down, or no cell can be placed.
    if (iconStyle && ColumnPitch() <= 0) {
        // The error names ListItemWidth when it was given and is not positive, and ListItemMargin
        // otherwise. Example: width 40 with margins -30 and -20 gives pitch -10 and a margin
        // error.
        if (hasWidth && itemWidth <= 0)
            SetError(XSKINERR_INVALID_VALUE, L"ListItemWidth", widthText, row, col);
        else
            SetError(XSKINERR_INVALID_VALUE, L"ListItemMargin", marginText, row, col);
        return false;
    }
    if (iconStyle && RowPitch() <= 0) {
        if (itemHeight <= 0)
            SetError(XSKINERR_INVALID_VALUE, L"ListItemHeight", itemHeightText, row, col);
        else
            SetError(XSKINERR_INVALID_VALUE, L"ListItemMargin", marginText, row, col);
        return false;
    }
    return true;
}

void XListBox::ApplyDPI() {
    // Recomputes the item height for the new DPI and repaints the list.
    AControlBase::ApplyDPI();
    ComputeItemHeight();
    DrawContent(false);
}

// --- Geometry ------------------------------------------------------------------------------------------

int XListBox::ColumnPitch() const {
    // Margins are truncated to int before the 64-bit sum is saturated: margins 2.7 and 3.9 with
    // width 64 give 2 + 3 + 64 = 69.
    return int(std::clamp<int64_t>(int64_t(int(marginLeft)) + int(marginRight) + itemWidth,
                                   INT32_MIN, INT32_MAX));
}

int XListBox::RowPitch() const {
    return int(std::clamp<int64_t>(int64_t(int(marginTop)) + int(marginBottom) + itemHeight,
                                   INT32_MIN, INT32_MAX));
}

RECT XListBox::GetListRect() {
    // In control coordinates: (0,0) is the control's top left, shrunk by the padding.
    RECT list{0, 0, Width(rect), Height(rect)};
    if (alignNode) {
        const XAlignInsets& padding = alignNode->spec.padding;
        list.left += LONG(padding.left);
        list.top += LONG(padding.top);
        list.right -= LONG(padding.right);
        list.bottom -= LONG(padding.bottom);
    }
    if (!iconStyle && header && header->alignNode) {
        const XAlignSpec& spec = header->alignNode->spec;
        // In list style a header takes its height and vertical margins off the top; icon style
        // leaves the top alone here.
        list.top += LONG(spec.height + spec.margin.top + spec.margin.bottom);
    }
    if (slider && slider->alignNode) {
        const XAlignSpec& spec = slider->alignNode->spec;
        // A slider's width and horizontal margins are reserved on the right, or on the left in
        // right-to-left settings, whether or not it is shown.
        const LONG reserved = LONG(spec.width + spec.margin.left + spec.margin.right);
        if (settings && settings->rightToLeft)
            list.left += reserved;
        else
            list.right -= reserved;
    }
    return list;
}

int XListBox::GetColumnsPerRow() {
    if (!iconStyle) return 1;
    const RECT list = GetListRect();
    int64_t width = Width(list);
    if (IsShown(slider)) width -= int64_t(slider->alignNode->spec.width);
    const int pitch = ColumnPitch();
    // There is at least one column: a pitch of 0 or less, or a list narrower than one cell, gives
    // 1. Example: 300 pixels at pitch 69 give 4 columns.
    if (pitch <= 0 || width < pitch) return 1;
    return int(std::min<int64_t>(width / pitch, INT32_MAX));
}

int XListBox::GetVisibleItemCount() {
    if (itemHeight <= 0) return 0;
    const RECT list = GetListRect();
    // Rows count by itemHeight in both styles, not by the icon row pitch. Example: 4 columns, a
    // 200-pixel list and itemHeight 48 give 4 rows, so 16 items.
    const int rows = Height(list) > 0 ? Height(list) / itemHeight : 0;
    return int(std::min<int64_t>(int64_t(GetColumnsPerRow()) * rows, INT32_MAX));
}

int XListBox::ItemFromPoint(POINT point) {
    const RECT list = GetListRect();
    // Points above the list hit nothing, and so does every point while itemHeight is not positive.
    if (point.y < list.top || itemHeight <= 0) return -1;
    int64_t index;
    if (!iconStyle) {
        // In list style only y decides: 20-pixel items, scrollPos 3 and a point 45 pixels below
        // the top give item 3 + 2 = 5.
        index = int64_t(scrollPos) + (point.y - list.top) / itemHeight;
    } else {
        const int rowPitch = RowPitch(), columnPitch = ColumnPitch();
        if (rowPitch <= 0 || columnPitch <= 0 || point.x < list.left) return -1;
        const int columns = GetColumnsPerRow();
        const int64_t row = (point.y - list.top) / rowPitch;
        const int64_t column = (point.x - list.left) / columnPitch;
        // Space right of the last cell of a row belongs to no item.
        if (column >= columns) return -1;
        // Example: pitches 69 across and 60 down, 4 columns, scrollPos 2 and a point 150 right of
        // and 70 below the list's corner give column 2, row 1 and index 2 + 3 * 4 = 14.
        index = column + (int64_t(scrollPos) + row) * columns;
    }
    // Indices past the last item give -1, like points in the empty part of the list.
    return index >= 0 && index < GetCount() ? int(index) : -1;
}

// --- Layout and scrolling -----------------------------------------------------------------------------

void XListBox::UpdateScrollRange() {
    // Nothing to do without a slider, or with an itemHeight of 0, which leaves no rows.
    if (!slider || itemHeight == 0) return;
    const int visible = GetVisibleItemCount();
    const int count = GetCount();
    // Without a visible row there is no range to set, but the slider still shows or hides.
    if (visible > 0) UpdateSliderRange(visible, count);
    if (autoHideSlider) slider->SetShow(visible < count);
}

void XListBox::UpdateSliderRange(int visible, int count) {
    // The maximum is the position that shows the last item at the bottom in list style, and the
    // number of full rows in icon style. So 50 items with 10 visible give 40, and 50 icons in 4
    // columns give 12; a negative maximum, as for 5 items and 10 visible, becomes 0.
    const int max = iconStyle ? count / GetColumnsPerRow() : count - visible;
    // The page size follows the visible count only when the slider's thumbFit is not the default
    // alignment.
    if (slider->thumbFit != XIMAGE_ALIGN_DEFAULT) slider->pageSize = visible;
    if (slider->minValue != 0 || slider->maxValue != max) {
        const int oldPos = slider->pos;
        slider->minValue = 0;
        slider->maxValue = std::max(max, 0);
        slider->pos = std::min(std::max(slider->pos, 0), slider->maxValue);
        // The position is clamped into the new range. The slider is repainted, and told of a moved
        // position, only once it has a bitmap.
        if (!slider->bitmap.IsEmpty()) {
            slider->DrawContent(false);
            slider->Invalidate();
            if (slider->pos != oldPos) slider->NotifyChanging();
        }
    }
}

int XListBox::SetRect(const RECT& newRect) {
    const bool sizeChanged =
        Width(newRect) != Width(rect) || Height(newRect) != Height(rect);
    AControlBase::SetRect(newRect);
    // Nothing is laid out while the list cannot be seen, and a pending layout is dropped.
    if (drawsNothing || IsRectEmpty(&rect) || !IsShown(this)) {
        layoutPending = false;
        return 1;
    }
    // With a header, the first size change is only marked pending and returns 0; the next SetRect
    // lays out and repaints. 0 is also returned while the header has no width or is hidden.
    if (header && sizeChanged && !layoutPending) {
        layoutPending = true;
        return 0;
    }
    const bool wasPending = layoutPending;
    layoutPending = false;
    if (header && (Width(header->rect) == 0 || !IsShown(header))) return 0;
    UpdateScrollRange();
    // Repaints only for a new size or a pending layout; a plain move keeps the picture.
    if (sizeChanged || wasPending) DrawContent(false);
    return 1;
}

void XListBox::SetScrollPos(int n) {
    if (!slider) return;
    // The first call positions the slider even at its current value. A slider in the pressed state
    // keeps its position.
    const bool first = slider->neverPositioned;
    slider->neverPositioned = false;
    if ((first || n != slider->pos) && slider->state != XSLIDER_STATE_PRESSED) {
        slider->pos = std::min(std::max(n, slider->minValue), slider->maxValue);
        slider->DrawContent(false);
        slider->Invalidate();
    }
    // scrollPos is taken from the slider, so it changes only as far as the slider's clamped
    // position allows.
    scrollPos = slider->pos;
    if (autoUpdate) Redraw();
}

void XListBox::EnsureVisible(int index) {
    const int visible = GetVisibleItemCount();
    if (visible <= 0) return;
    int position = scrollPos;
    if (!iconStyle) {
        // List style scrolls the least: an item above becomes the first visible and an item below
        // the last. Example: 10 visible, scrollPos 0 and index 15 give position 6.
        if (index < position)
            position = index;
        else if (int64_t(index) >= int64_t(position) + visible)
            position = index - visible + 1;
    } else {
        // The scroll position counts rows here.
        const int columns = GetColumnsPerRow();
        // Example: 4 columns, 16 visible, scrollPos 0 and index 30. Row 7 lies below rows 0 to 3,
        // so the position becomes 7 - 4 + 1 = 4.
        const int row = index / columns;
        const int rows = std::max(visible / columns, 1);
        if (row < position)
            position = row;
        else if (int64_t(row) >= int64_t(position) + rows)
            position = row - rows + 1;
    }
    SetScrollPos(position);
}

void XListBox::Redraw() {
    DrawContent(false);
    Invalidate();
    if (!skin) return;
    const uint64_t now = Now();
    // Pending invalidations are processed at once only when XLIST_REDRAW_WAIT_MS have passed since
    // the skin's firstQueueTime. The now >= test keeps the unsigned difference from wrapping when
    // that time lies ahead.
    if (now >= skin->firstQueueTime && now - skin->firstQueueTime >= XLIST_REDRAW_WAIT_MS) {
        if (skin->childFlag)
            skin->Update();
        else
            skin->ProcessInvalidate();
    }
}

void XListBox::OnSliderChange(int32_t) {
    if (!slider) return;
    // The slider's position is the scroll position; the list follows it and repaints.
    scrollPos = slider->pos;
    Redraw();
}

// --- Drawing -------------------------------------------------------------------------------------------

COLORREF XListBox::GetTextColour(int index) {
    const XListBoxItem* item = GetItem(index);
    if (!item) return 0;
    // Example: mark 2, active and not selected gives 2 * 4 + 2 = 10, ColorTextS0A1CUT. A mark
    // outside 0 to 2 gives 0.
    const int64_t entry =
        int64_t(item->mark) * 4 + (index == activeItem ? 2 : 0) + (item->selected ? 1 : 0);
    return entry >= 0 && entry < XLIST_TEXT_COLOURS ? textColours[entry] : 0;
}

namespace {

// Column j's span across the list bitmap: the header child's edges from the header's left.
void ColumnSpan(const XStatic* header, size_t j, LONG& left, LONG& right) {
    // j must index an existing header child.
    const AControlBase* child = header->children[j];
    left = child->rect.left - header->rect.left;
    right = child->rect.right - header->rect.left;
}

}  // namespace

void XListBox::PrepareItemBackgrounds(const RECT& itemRect) {
    const int height = Height(itemRect);
    int firstWidth = Width(itemRect);
    if (header && !header->children.empty()) {
        LONG left = 0, right = 0;
        ColumnSpan(header, 0, left, right);
        firstWidth = right - left;
    }
    // The cache is checked only against the first column's width and the item height; any mismatch
    // rebuilds every column.
    if (!columnBknds.empty() && columnBknds[0]->width == firstWidth &&
        columnBknds[0]->height == height)
        return;
    FreeBackgrounds();
    const size_t columns = header ? header->children.size() : 1;
    for (size_t j = 0; j < columns; ++j) {
        int width = Width(itemRect);
        if (header) {
            LONG left = 0, right = 0;
            ColumnSpan(header, j, left, right);
            width = right - left;
        }
        auto normal = std::make_unique<XBitmap>();
        // The item background is stretched over each column. A column bitmap is pushed even when
        // left empty, so indices keep matching header columns; selected backgrounds exist only
        // with ListItemBkndSel.
        if (width > 0 && height > 0 && normal->Create(width, height, 32) && itemBknd)
            DrawBitmapAligned(XIMAGE_ALIGN_FILLFRAME, itemBknd.get(), normal.get(), width, height,
                              false, false);
        columnBknds.push_back(std::move(normal));
        if (!itemBkndSel) continue;
        auto selected = std::make_unique<XBitmap>();
        if (width > 0 && height > 0 && selected->Create(width, height, 32))
            DrawBitmapAligned(XIMAGE_ALIGN_FILLFRAME, itemBkndSel.get(), selected.get(), width,
                              height, false, false);
        columnBkndsSel.push_back(std::move(selected));
    }
}

void XListBox::DrawItemImages(XBitmap* target, XControlText* listText, int index,
                              const RECT& itemRect, COLORREF colour, bool selected) {
    XListBoxItem* item = GetItem(index);
    if (!item) return;
    PrepareItemBackgrounds(itemRect);
    // The selected set is used only when there is a selected background.
    const auto& backgrounds = selected && itemBkndSel ? columnBkndsSel : columnBknds;
    if (header) {
        for (size_t j = 0; j < header->children.size(); ++j) {
            AControlBase* child = header->children[j];
            // A column control with its own text object draws with it, otherwise the list's text
            // is used. The column string is swapped in for the draw, and the column control's own
            // text is put back afterwards; the loop ends at the first column with neither.
            XControlText* columnText = child->text ? child->text : listText;
            if (!columnText) break;
            LONG left = 0, right = 0;
            ColumnSpan(header, j, left, right);
            const RECT column{left, itemRect.top, right, itemRect.bottom};
            if (j < backgrounds.size() && !backgrounds[j]->IsEmpty())
                XBitmap::Draw(backgrounds[j].get(), target, column.left, column.top, 0, 0, -1, -1,
                              false);
            const XString previous = columnText->GetText();
            columnText->SetText(item->GetText(int(j)));
            columnText->DrawToBitmap(target, column, nullptr, TextPaddingOf(child), colour, 255, 0,
                                     0);
            if (columnText == child->text) columnText->SetText(previous);
        }
        return;
    }
    if (!backgrounds.empty() && !backgrounds[0]->IsEmpty())
        XBitmap::Draw(backgrounds[0].get(), target, itemRect.left, itemRect.top, 0, 0, -1, -1,
                      false);
    RECT padding = TextPaddingOf(this);
    if (iconStyle) {
        const XBitmap* icon = item->icon ? item->icon.get() : defaultIcon.get();
        // A zero width or height means the default icon's size; without one no icon is drawn.
        int width = Width(iconRect), height = Height(iconRect);
        if (width == 0) width = defaultIcon ? defaultIcon->width : 0;
        if (height == 0) height = defaultIcon ? defaultIcon->height : 0;
        // The icon sits at iconRect's offset inside the cell and is cut to the icon's own size.
        if (icon && !icon->IsEmpty() && width > 0 && height > 0)
            XBitmap::Draw(icon, target, ClampLong(int64_t(iconRect.left) + itemRect.left),
                          ClampLong(int64_t(iconRect.top) + itemRect.top), 0, 0,
                          std::min(width, icon->width), std::min(height, icon->height), false);
        // In icon style the text padding grows by the left and top item margins.
        padding.left += LONG(marginLeft);
        padding.top += LONG(marginTop);
    }
    if (!listText) return;
    listText->SetText(item->GetText(0));
    listText->DrawToBitmap(target, itemRect, nullptr, padding, colour, 255, 0, 0);
}

void XListBox::DrawItemText(XBitmap* target, XControlText* listText, int index,
                            const RECT& itemRect, COLORREF colour) {
    XListBoxItem* item = GetItem(index);
    if (!item) return;
    const RECT none{};
    // Without a header the list text draws the first column, flagged right to left when the
    // settings say so; header columns draw within their textMargin.
    if (!header) {
        if (!listText) return;
        listText->SetText(item->GetText(0));
        listText->DrawToBitmap(target, itemRect, nullptr, none, colour, 255, 0,
                               settings && settings->rightToLeft ? 1 : 0);
        return;
    }
    for (size_t j = 0; j < header->children.size(); ++j) {
        AControlBase* child = header->children[j];
        XControlText* columnText = child->text ? child->text : listText;
        if (!columnText) continue;
        LONG left = 0, right = 0;
        ColumnSpan(header, j, left, right);
        if (child->alignNode) {
            left += LONG(child->alignNode->spec.textMargin.left);
            right -= LONG(child->alignNode->spec.textMargin.right);
        }
        const RECT column{left, itemRect.top, right, itemRect.bottom};
        const XString previous = columnText->GetText();
        columnText->SetText(item->GetText(int(j)));
        columnText->DrawToBitmap(target, column, nullptr, none, colour, 255, 0, 0);
        if (columnText == child->text) columnText->SetText(previous);
    }
}

void XListBox::DrawOneItem(XControlText* listText, int index, const RECT& itemRect) {
    const XListBoxItem* item = GetItem(index);
    if (!item) return;
    const COLORREF colour = GetTextColour(index);
    // With an item background, selection shows as the selected background; without one, as a
    // colorBkgndSel fill behind the text.
    if (itemBknd) {
        DrawItemImages(&listBitmap, listText, index, itemRect, colour, item->selected != 0);
        return;
    }
    if (item->selected) listBitmap.FillRect(itemRect, Opaque(colorBkgndSel));
    DrawItemText(&listBitmap, listText, index, itemRect, colour);
}

int XListBox::DrawContent(bool) {
    const RECT list = GetListRect();
    if (IsRectEmpty(&list) || bitmap.IsEmpty()) return 1;
    bitmap.Fill(Opaque(colorBkgnd));

    const int width = Width(list), height = Height(list);
    // 32 bits per pixel with a font engine other than 0, otherwise 24; a change of depth or size
    // recreates listBitmap.
    const int depth = settings && settings->fontEngine != 0 ? 32 : 24;
    if (listBitmap.width != width || listBitmap.height != height ||
        listBitmap.bitsPerPixel != depth) {
        // The only case that returns 0.
        if (!listBitmap.Create(width, height, depth)) return 0;
    }
    listBitmap.Fill(Opaque(colorBkgnd));

    XControlText* listText = text;
    const int count = GetCount();
    // One device context serves every item's text.
    const bool heldDC = listBitmap.GetDC() != nullptr;
    if (itemHeight > 0 && !iconStyle) {
        for (int i = std::max(scrollPos, 0); i < count; ++i) {
            // Item i draws at (i - scrollPos) * itemHeight; the loop stops at the first item
            // starting below the list.
            const int64_t top = int64_t(i - scrollPos) * itemHeight;
            if (top >= height) break;
            const RECT item{0, ClampLong(top), width, ClampLong(top + itemHeight)};
            if (item.bottom <= 0) continue;
            DrawOneItem(listText, i, item);
            // The cursor image is drawn at the left edge, centred on the cursor item's row.
            if (cursorImage && i == cursorItem)
                XBitmap::DrawAlpha(cursorImage.get(), &listBitmap, 0,
                                   (item.top + item.bottom) / 2 - cursorImage->height / 2);
        }
    } else if (itemHeight > 0 && iconStyle) {
        const int columns = GetColumnsPerRow();
        // One row more than the full rows, for a partial last row; the index test ends the loop at
        // the last item.
        const int rows = count / columns + 1;
        const int left = int(marginLeft), right = int(marginRight);
        const int top = int(marginTop), bottom = int(marginBottom);
        int64_t y = 0;
        for (int row = std::max(scrollPos, 0); row < rows; ++row) {
            // Rows below the list are not drawn.
            if (y + top >= height) break;
            int64_t x = 0;
            for (int c = 0; c < columns; ++c) {
                const int64_t index = int64_t(row) * columns + c;
                if (index >= count) break;
                // Each cell starts after the left margin, and the next cell after the right
                // margin: left 4, width 60 and right 6 put cells at x 4, 74 and 144.
                x += left;
                const RECT cell{ClampLong(x), ClampLong(y + top), ClampLong(x + itemWidth),
                                ClampLong(y + top + itemHeight)};
                if (cell.top >= height) break;
                DrawOneItem(listText, int(index), cell);
                x = int64_t(cell.right) + right;
            }
            y += int64_t(top) + bottom + itemHeight;
        }
    }

    if (heldDC) listBitmap.ReleaseDC();
    // The shared list text is emptied after the pass, so it keeps no item's text.
    if (listText) listText->SetText(XString());
    XBitmap::Draw(&listBitmap, &bitmap, list.left, list.top, 0, 0, width, height, false);
    return 1;
}

// --- Tooltip ---------------------------------------------------------------------------------------------

void XListBox::UpdateTooltip(POINT point) {
    if (!text || !enableTooltip) return;
    auto withdraw = [this]() {
        tooltip.Empty();
        if (skin) skin->ShowTooltip(this, false, autoHideTooltip, false);
    };
    const RECT list = GetListRect();
    const int index = ItemFromPoint(point);
    XListBoxItem* item = GetItem(index);
    if (!PtInRect(&list, point) || !item) {
        withdraw();
        return;
    }
    RECT textRect{};
    // In list style the text rectangle is the item's row; icon style leaves it empty unless a
    // header sets its sides.
    if (!iconStyle) {
        const int64_t top = int64_t(index - scrollPos) * itemHeight;
        textRect = RECT{0, ClampLong(top), Width(list), ClampLong(top + itemHeight)};
    }
    XControlText* columnText = text;
    XString columnString = item->GetText(0);
    if (header) {
        const LONG x = point.x - list.left;
        size_t found = header->children.size();
        // The column under the pointer is found by the header spans; a pointer between or past
        // them shows no tooltip.
        for (size_t j = 0; j < header->children.size(); ++j) {
            LONG left = 0, right = 0;
            ColumnSpan(header, j, left, right);
            if (x >= left && x < right) {
                found = j;
                break;
            }
        }
        if (found == header->children.size()) {
            withdraw();
            return;
        }
        AControlBase* child = header->children[found];
        LONG left = 0, right = 0;
        ColumnSpan(header, found, left, right);
        textRect.left = left;
        textRect.right = right;
        if (child->text) columnText = child->text;
        columnString = item->GetText(int(found));
        if (child->alignNode) {
            const XAlignSpec& spec = child->alignNode->spec;
            // The insets match the drawing: TextPadding with an item background, as DrawItemImages
            // uses, and textMargin otherwise, as DrawItemText uses.
            if (itemBknd) {
                textRect.left += LONG(spec.textPadding.left);
                textRect.top += LONG(spec.textPadding.top);
                textRect.right -= LONG(spec.textPadding.right);
                textRect.bottom -= LONG(spec.textPadding.bottom);
            } else {
                textRect.left += LONG(spec.textMargin.left);
                textRect.right -= LONG(spec.textMargin.right);
            }
        }
    }
    // A tooltip appears only for text that does not fit its rectangle.
    if (columnText->IsTextTruncated(columnString, textRect, columnText->attrs.format)) {
        tooltip = columnString;
        if (skin) skin->ShowTooltip(this, true, autoHideTooltip, true);
        AddHover();
    } else {
        withdraw();
    }
}

// --- Selection --------------------------------------------------------------------------------------------

int XListBox::GetFirstSelected() {
    // A selectedCount of 0 spares the scan; otherwise the lowest selected index is returned.
    if (selectedCount <= 0) return -1;
    for (int i = 0; i < GetCount(); ++i)
        if (GetItem(i)->selected) return i;
    return -1;
}

void XListBox::ClearSelection() {
    // activeItem is not part of the selection and stays.
    for (int i = 0; i < GetCount(); ++i) GetItem(i)->selected = 0;
    selectedCount = 0;
    anchor = extent = cursorItem = -1;
}

void XListBox::SelectRange(int a, int b) {
    // Inclusive, in either order, and clipped to the items; only newly selected items add to
    // selectedCount.
    const int first = std::max(std::min(a, b), 0);
    const int last = std::min(std::max(a, b), GetCount() - 1);
    for (int i = first; i <= last; ++i) {
        XListBoxItem* item = GetItem(i);
        if (!item->selected) {
            item->selected = 1;
            ++selectedCount;
        }
    }
}

void XListBox::NotifySelChange() { PostNotify(WM_XSKINNOTIFY_LISTBOX_SELCHANGE, WPARAM(id), 0); }

void XListBox::SelectItem(int index, int kind) {
    const bool oneBefore = selectedCount == 1;
    const int before = oneBefore ? GetFirstSelected() : -1;
    XListBoxItem* item = GetItem(index);
    switch (kind) {
    case XLIST_SELECT_CLICK: {
        const bool ctrl = CtrlDown(), shift = ShiftDown();
        // Without multiple selection, or without Ctrl or Shift, a click replaces the selection; a
        // click on no item then just clears it.
        if (!(multiSelect && (ctrl || shift))) ClearSelection();
        if (!item) break;
        // With multiple selection, Ctrl toggles the item. Shift with a valid anchor adds the range
        // from the anchor to the item to the kept selection, and extent takes the larger end.
        if (!shift || !GetItem(anchor)) {
            if (multiSelect && ctrl && item->selected) {
                item->selected = 0;
                --selectedCount;
            } else if (!item->selected) {
                item->selected = 1;
                ++selectedCount;
            }
            anchor = extent = index;
        } else {
            SelectRange(index, anchor);
            extent = std::max(anchor, index);
        }
        break;
    }
    case XLIST_SELECT_RIGHT:
        // A right click on a selected item keeps the whole selection; on another item it selects
        // only that one; on no item it clears the selection.
        if (!item) {
            ClearSelection();
        } else if (!item->selected) {
            ClearSelection();
            item->selected = 1;
            selectedCount = 1;
            anchor = extent = index;
        }
        break;
    case XLIST_SELECT_ACTIVATE:
        ClearSelection();
        if (item) {
            item->selected = 1;
            selectedCount = 1;
            // Activation makes the item the only selected one and the active one.
            anchor = extent = activeItem = index;
        }
        break;
    default:
        break;
    }
    // With a cursor image the cursor follows every selection call, -1 included.
    if (cursorImage) cursorItem = index;
    Redraw();
    // No SELCHANGE when one item was selected before and the same single item after, as when the
    // only selected item is clicked again.
    const bool same = oneBefore && selectedCount == 1 && GetFirstSelected() == before;
    if (!same) NotifySelChange();
}

void XListBox::SetItemSelected(int index, bool selected) {
    // Single selection clears the rest first; the notice is sent whether or not anything changed.
    if (!multiSelect) ClearSelection();
    if (XListBoxItem* item = GetItem(index)) {
        if (item->selected && !selected) --selectedCount;
        if (!item->selected && selected) ++selectedCount;
        item->selected = selected ? 1 : 0;
    }
    if (autoUpdate) Redraw();
    NotifySelChange();
}

// --- Mouse ----------------------------------------------------------------------------------------------------

int XListBox::OnLButtonDown(POINT point, int) {
    const int index = ItemFromPoint(point);
    if (!mouseDragMultiSelect) {
        SelectItem(index, XLIST_SELECT_CLICK);
        return 1;
    }
    SetCapture();
    dragKeptSelection.clear();
    // With Ctrl held, the selection before the click is remembered, to be added back while the
    // drag range changes.
    if (CtrlDown())
        for (int i = 0; i < GetCount(); ++i)
            if (GetItem(i)->selected) dragKeptSelection.push_back(i);
    SelectItem(index, XLIST_SELECT_CLICK);
    dragStart = dragCurrent = index;
    dragStartPoint = point;
    return 1;
}

int XListBox::OnLButtonUp(POINT, int) {
    if (!mouseDragMultiSelect) return 0;
    dragKeptSelection.clear();
    if (captured) ReleaseCapture();
    return 1;
}

int XListBox::OnLButtonDblClk(POINT point) {
    SelectItem(ItemFromPoint(point), XLIST_SELECT_ACTIVATE);
    PostNotify(WM_XSKINNOTIFY_LISTBOX_ACTIVEITEM, WPARAM(id), 0);
    return 0;
}

int XListBox::OnRButtonDown(POINT point) {
    SelectItem(ItemFromPoint(point), XLIST_SELECT_RIGHT);
    return 1;
}

int XListBox::OnRButtonUp(POINT) {
    PostNotify(WM_XSKINNOTIFY_LISTBOX_MOUSECLICK, WPARAM(id), 2);
    return 1;
}

int XListBox::OnMouseMove(POINT point, int) {
    if (!captured) {
        UpdateTooltip(point);
        return 1;
    }
    // A held button that has not moved from the press point changes nothing.
    if (!mouseDragMultiSelect ||
        (point.x == dragStartPoint.x && point.y == dragStartPoint.y))
        return 1;

    const RECT list = GetListRect();
    const int count = GetCount();
    const bool inList = PtInRect(&list, point) != FALSE;
    int target = -1;
    if (inList && itemHeight != 0) {
        int64_t t;
        // Adding half an item rounds to the nearest item boundary: with 20-pixel items, 25 pixels
        // below the top targets scrollPos + 1 and 35 pixels targets scrollPos + 2. A target equal
        // to count is kept for the edge test below but selects nothing.
        if (!iconStyle)
            t = int64_t(scrollPos) + (itemHeight / 2 + point.y - list.top) / itemHeight;
        else
            t = ItemFromPoint(point);
        target = t < 0 || t > count ? -1 : int(t);
    }

    // Automatic scrolling near the item edges, list style only.
    const uint64_t now = Now();
    // Auto-scroll steps at most once per XLIST_AUTOSCROLL_MS. The band spans half pixels either
    // side of the target's top edge, with half growing with the DPI. A band reaching the list top
    // scrolls up; one reaching XLIST_AUTOSCROLL_BOTTOM above the list bottom scrolls down.
    if (inList && !iconStyle && itemHeight > 0 && now - lastAutoScroll >= XLIST_AUTOSCROLL_MS) {
        const int dpi = EffectiveDpi(settings ? settings->dpi : 0);
        const int half = dpi / 96 + XLIST_AUTOSCROLL_BAND;
        const int64_t edge = list.top + int64_t(target - scrollPos) * itemHeight;
        const RECT band{list.left, ClampLong(edge - half), list.right, ClampLong(edge + half)};
        const int visible = GetVisibleItemCount();
        // Scrolling down goes no further than one past count - visible.
        const int downLimit = int(std::clamp<int64_t>(int64_t(count) - visible + 1, INT32_MIN,
                                                      INT32_MAX));
        const LONG centre = (list.left + list.right) / 2;
        int position = scrollPos;
        bool scroll = false;
        if (PtInRect(&band, point)) {
            if (PtInRect(&band, POINT{centre, list.top})) {
                position = std::max(scrollPos - XLIST_AUTOSCROLL_ROWS, 0);
                scroll = true;
            } else if (PtInRect(&band, POINT{centre, list.bottom - XLIST_AUTOSCROLL_BOTTOM})) {
                position = std::min(scrollPos + XLIST_AUTOSCROLL_ROWS, downLimit);
                scroll = true;
            }
        } else {
            const int under = ItemFromPoint(point);
            if (under >= 0) {
                // Outside the band, an item whose bottom lies within a quarter item of the list
                // bottom scrolls down. Example: with 20-pixel items in a 200-pixel list, the 10th
                // visible item has bottom 200 > 195.
                const int64_t bottom = int64_t(under - scrollPos + 1) * itemHeight;
                if (bottom > Height(list) - itemHeight / 4) {
                    position = std::min(scrollPos + XLIST_AUTOSCROLL_ROWS, downLimit);
                    scroll = true;
                }
            }
        }
        if (scroll) {
            lastAutoScroll = now;
            SetScrollPos(position);
        }
    }

    if (GetItem(target) && target != dragCurrent) {
        // The old drag range is cleared and the range from dragStart to the target selected; the
        // kept selection comes back only while Ctrl is still held.
        const int first = std::max(std::min(dragStart, dragCurrent), 0);
        const int last = std::min(std::max(dragStart, dragCurrent), count - 1);
        for (int i = first; i <= last; ++i) {
            XListBoxItem* item = GetItem(i);
            if (item->selected) {
                item->selected = 0;
                --selectedCount;
            }
        }
        SelectRange(dragStart, target);
        if (CtrlDown())
            for (int32_t kept : dragKeptSelection)
                if (XListBoxItem* item = GetItem(kept); item && !item->selected) {
                    item->selected = 1;
                    ++selectedCount;
                }
        dragCurrent = target;
        NotifySelChange();
        Redraw();
    }
    return 1;
}

int XListBox::OnMouseWheel(UINT, UINT delta, POINT) {
    // The delta is the signed low word. Positive values scroll up and negative ones down, by one
    // row from XLIST_WHEEL_ONE_ROW and by two from XLIST_WHEEL_TWO_ROWS.
    const int d = int16_t(uint16_t(delta & 0xFFFF));
    int step = 0;
    if (d >= XLIST_WHEEL_TWO_ROWS)
        step = -2;
    else if (d >= XLIST_WHEEL_ONE_ROW)
        step = -1;
    else if (d <= -XLIST_WHEEL_TWO_ROWS)
        step = 2;
    else if (d <= -XLIST_WHEEL_ONE_ROW)
        step = 1;
    // The bound of count is loose; SetScrollPos clamps further to the slider's range.
    if (step != 0) SetScrollPos(std::clamp(scrollPos + step, 0, GetCount()));
    return 1;
}

// --- Keyboard ---------------------------------------------------------------------------------------------

bool XListBox::IsLive() const { return !drawsNothing && !IsRectEmpty(&rect) && IsShown(this); }

int XListBox::OnKeyDown(UINT key, UINT, UINT) {
    const int count = GetCount();
    // Keys are ignored, with 0 returned, on an empty list or one that cannot be seen.
    if (count < 1 || !IsLive()) return 0;
    const bool shift = ShiftDown();
    const bool anchorValid = GetItem(anchor) != nullptr;
    // The key moves from the cursor item in cursor mode, otherwise from the first selected item,
    // or from the extent while Shift extends a multiple selection. It is -1 when there is none.
    int current = cursorImage ? cursorItem : GetFirstSelected();
    if (!cursorImage && multiSelect && anchorValid && GetItem(extent) && shift) current = extent;
    if (!GetItem(current)) current = -1;
    const int visible = GetVisibleItemCount();

    int target;
    switch (key) {
    case VK_RETURN: {
        const int chosen = cursorImage && GetItem(cursorItem) ? cursorItem : GetFirstSelected();
        if (chosen < 0) return 1;
        SelectItem(chosen, XLIST_SELECT_ACTIVATE);
        PostNotify(WM_XSKINNOTIFY_LISTBOX_ACTIVEITEM, WPARAM(id), 0);
        return 1;
    }
    // Page keys move by the visible count: with current 5, 10 visible and 12 items, Page Up gives
    // 0 and Page Down gives min(15, 11) = 11.
    case VK_PRIOR: target = current < 0 ? 0 : std::max(current - visible, 0); break;
    case VK_NEXT:
        target = current < 0 ? 0 : int(std::min<int64_t>(int64_t(current) + visible, count - 1));
        break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    case VK_UP: target = current < 0 ? 0 : std::max(current - 1, 0); break;
    // From no item, Down goes to item 0, as -1 + 1.
    case VK_DOWN: target = std::min(current + 1, count - 1); break;
    case 'A':
        // Ctrl+A selects every item in multiple selection; the key returns 0 either way.
        if (multiSelect && CtrlDown()) {
            for (int i = 0; i < count; ++i) GetItem(i)->selected = 1;
            selectedCount = count;
            Redraw();
            NotifySelChange();
        }
        return 0;
    default: return 0;
    }

    // In single selection, a move that lands on the current item does nothing.
    if (!multiSelect && target == current) return 0;

    if (cursorImage) {
        // In cursor mode only Shift with multiple selection changes the selection. From a valid
        // anchor it reselects anchor to target; without one, the first Shift press makes the
        // cursor item the selected anchor and the cursor stays.
        if (multiSelect && shift) {
            if (anchorValid) {
                const int kept = anchor;
                ClearSelection();
                anchor = kept;
                SelectRange(kept, target);
                extent = target;
            } else {
                anchor = extent = cursorItem;
                if (XListBoxItem* item = GetItem(cursorItem); item && !item->selected) {
                    item->selected = 1;
                    ++selectedCount;
                }
                target = cursorItem;
            }
        }
        if (GetItem(target)) {
            const int32_t savedUpdate = autoUpdate;
            // autoUpdate is off while scrolling, so EnsureVisible does not repaint; then one
            // Redraw shows the scroll and the cursor together.
            autoUpdate = 0;
            EnsureVisible(target);
            autoUpdate = savedUpdate;
            cursorItem = target;
            Redraw();
        }
    } else {
        // Without a cursor the selection follows the target, or spans from the kept anchor with
        // Shift in multiple selection.
        if (!multiSelect || !anchorValid || !shift) {
            ClearSelection();
            if (XListBoxItem* item = GetItem(target)) {
                item->selected = 1;
                selectedCount = 1;
            }
            anchor = target;
        } else {
            const int kept = anchor;
            ClearSelection();
            anchor = kept;
            SelectRange(kept, target);
        }
        extent = target;
    }

    // SELCHANGE is posted for every handled move, cursor-only moves included.
    NotifySelChange();
    if (GetItem(target)) EnsureVisible(target);
    // Without a slider nothing scrolls, and scrolling is what redraws: draw the move here.
    if (!slider) Redraw();
    return 1;
}

// The first argument is not used.
AControlBase* CreateListBoxControl(void*, XSkinSettings* settings) { return new XListBox(settings); }
