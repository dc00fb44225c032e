// XListBox: the skin's owner-drawn list box of the tag "ListBox". It shows items of one or more
// text columns as rows ("list" style) or as a grid of icon cells ("icon" style), with single or
// multiple selection, an optional column header (a child derived from XStatic whose children are
// the columns) and a slider child as its scroll bar. Items come from "Data" child elements; the
// uninstaller's setup engine also appends items by code and calls GetColumnsPerRow, GetListRect
// and Redraw. The list takes the keyboard focus when clicked. UI thread only.
//
// The uninstaller's reduced build leaves its scroll slider's own wheel handling on.
//
// Also here: the owned-string array helpers that the combo box's drop-down list shares.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/xptrarray.h"
#include "common/xstring.h"
#include "image/bitmap.h"
#include "skin/control.h"
#include "skin/controls/slider.h"

class XXmlElement;
class XStatic;

// --- Owned string arrays ------------------------------------------------------------------------

// Releases count strings of a block (each becomes the empty string) without freeing the block.
void ReleaseStrings(XString* strings, int32_t count);
// Releases count strings of a block made by new[] (as XStringArray makes them) and frees the
// block; a null block does nothing.
void FreeStringArray(XString* strings, int32_t count);

// A growable array of owned wide strings. The block grows as XPtrArray's does: by growStep when
// it is not 0, else by half the capacity, at least to the needed size.
class XStringArray {
public:
    explicit XStringArray(int32_t growStep = 0) noexcept : growStep(growStep) {}
    ~XStringArray() { RemoveAll(); }
    XStringArray(const XStringArray&) = delete;
    XStringArray& operator=(const XStringArray&) = delete;

    // Appends a copy of text; false, with the array unchanged, when it cannot grow.
    bool Add(const XString& text);
    // Copies every string of other after the present ones; false when it cannot grow.
    bool AddAll(const XStringArray& other);
    // Frees every string and the block.
    void RemoveAll() noexcept;
    int32_t GetCount() const noexcept { return count; }
    int32_t GetCapacity() const noexcept { return capacity; }
    // String i, 0 <= i < count.
    const XString& GetAt(int32_t i) const noexcept { return strings[i]; }
    XString* GetData() const noexcept { return strings; }

private:
    XString* strings = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t growStep = 0;
};

// --- Items ----------------------------------------------------------------------------------------

// The mark of an item: selects the copy or cut text colours.
enum XListMark : int32_t { XLIST_MARK_NONE = 0, XLIST_MARK_COPY = 1, XLIST_MARK_CUT = 2 };

// One item of a list box, owned by the list.
class XListBoxItem {
public:
    // The column's text; empty when the item has fewer columns.
    XString GetText(int column) const;

    XStringArray columns;            // column 0 is the item text
    int32_t selected = 0;            // 1 selected, 0 not
    int32_t mark = XLIST_MARK_NONE;
    std::shared_ptr<XBitmap> icon;   // own icon in icon style; none draws the default icon
};

// --- The list box ---------------------------------------------------------------------------------

// Kinds of XListBox::SelectItem.
enum XListSelectKind : int {
    XLIST_SELECT_CLICK = 0,
    XLIST_SELECT_RIGHT = 2,
    XLIST_SELECT_ACTIVATE = 3,
};

// Entries of the text colour table: mark x 4 + active x 2 + selected.
constexpr int XLIST_TEXT_COLOURS = 12;
// Item size at 96 DPI until the skin says otherwise.
constexpr int XLIST_DEFAULT_ITEM_HEIGHT = 20;
constexpr int XLIST_DEFAULT_ITEM_WIDTH = 100;
// Default colours (0x00BBGGRR).
constexpr COLORREF XLIST_DEFAULT_BKGND = 0xFFFFFF;
constexpr COLORREF XLIST_DEFAULT_BKGND_SEL = 0x80FF80;
// A redraw repaints at once when the skin's oldest queued dirty rectangle waited this long.
constexpr uint64_t XLIST_REDRAW_WAIT_MS = 10;
// A drag scrolls the list by itself at most this often, this many rows at a time.
constexpr uint64_t XLIST_AUTOSCROLL_MS = 200;
constexpr int XLIST_AUTOSCROLL_ROWS = 2;
// Half the height of the band around an item edge that starts an automatic scroll, at 96 DPI,
// beyond one pixel per 96 DPI; and how far above the list bottom the band is tested.
constexpr int XLIST_AUTOSCROLL_BAND = 5;
constexpr int XLIST_AUTOSCROLL_BOTTOM = 5;
// Wheel deltas: from this on one row, from a whole notch on two rows.
constexpr int XLIST_WHEEL_ONE_ROW = 30;
constexpr int XLIST_WHEEL_TWO_ROWS = WHEEL_DELTA;

// The millisecond clock of the redraw throttle and the drag's automatic scroll.
using XListTickSource = uint64_t (*)();
// Replaces the clock (tests); null restores GetTickCount64.
void SetListBoxTickSource(XListTickSource source);

class XListBox : public AControlBase, public XSliderNotifier {
public:
    explicit XListBox(XSkinSettings* settings);
    ~XListBox() override;

    // --- Slots -----------------------------------------------------------------------------
    // Lays the list out; with a header whose size changed it asks to be called again after the
    // children (returns 0). Sets the scroll range and draws when the size changed.
    int SetRect(const RECT& rect) override;
    // Reads the list's attributes and images; false after recording an error.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // Defaults: colours, list style, item size from the DPI, no items, no slider or header.
    void Reset() override;
    // Rebuilds the text, recomputes the item height for the new DPI and draws again.
    void ApplyDPI() override;
    int OnMouseMove(POINT point, int keys) override;
    int OnMouseWheel(UINT keyState, UINT delta, POINT point) override;
    int OnLButtonDown(POINT point, int nonClient) override;
    int OnLButtonUp(POINT point, int nonClient) override;
    int OnLButtonDblClk(POINT point) override;
    int OnRButtonDown(POINT point) override;
    int OnRButtonUp(POINT point) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    // Draws the background and the visible items into the control bitmap.
    int DrawContent(bool force) override;
    // A slider child becomes the scroll bar; another XStatic child becomes the header.
    void AttachControl(AControlBase* control) override;
    // A "Data" element: an item of its "Text" and "Col1", "Col2", ... attributes.
    void AddItem(const XXmlElement* element) override;
    int CanFocus() override { return 1; }
    // Sets one item's selected flag (clearing the others without MultiSelect), redraws when
    // autoUpdate is set and posts WM_XSKINNOTIFY_LISTBOX_SELCHANGE.
    virtual void SetItemSelected(int index, bool selected);

    // The slider's value changed: scroll there and redraw.
    void OnSliderChange(int controlId) override;

    // --- Geometry and scrolling ------------------------------------------------------------------
    // The item area, relative to the control: less Padding, the header (list style) and the
    // slider's width with its margins.
    RECT GetListRect();
    // Items per row: 1 in list style; in icon style the cells that fit, at least 1.
    int GetColumnsPerRow();
    // Items that fit: columns per row x whole item heights; 0 for an item height of 0.
    int GetVisibleItemCount();
    // The item at a control-relative point, or -1.
    int ItemFromPoint(POINT point);
    // Moves the slider (clamped) and the list to position n; only with a slider.
    void SetScrollPos(int n);
    // Scrolls so that item index is visible (by rows in icon style).
    void EnsureVisible(int index);
    // Draws the content and repaints, at once when the skin's queued repaint waited 10 ms.
    void Redraw();
    // Fits the slider's range to the items (run on resize and when the slider is attached);
    // with AutoHideSlider the slider shows exactly while fewer items are visible than there are.
    void UpdateScrollRange();
    // The slider's page size, range and position for visible (> 0) of count items.
    void UpdateSliderRange(int visible, int count);

    // --- Items and selection --------------------------------------------------------------------
    int GetCount() const { return items.GetCount(); }
    XListBoxItem* GetItem(int index) const;
    // Appends an item the list then owns; false when the array cannot grow (item not taken).
    bool AppendItem(XListBoxItem* item);
    // Appends an item of one text, fits the scroll range and redraws; false when it cannot
    // be held.
    bool AddString(const XString& text);
    // Frees every item and the array; the selection state goes back to none.
    void FreeItems();
    int GetFirstSelected();
    void ClearSelection();
    void SelectRange(int a, int b);
    void SelectItem(int index, int kind);
    // The colour table entry of an item.
    COLORREF GetTextColour(int index);

    // --- Drawing ----------------------------------------------------------------------------------
    void PrepareItemBackgrounds(const RECT& itemRect);
    void DrawItemImages(XBitmap* target, XControlText* listText, int index, const RECT& itemRect,
                        COLORREF colour, bool selected);
    void DrawItemText(XBitmap* target, XControlText* listText, int index, const RECT& itemRect,
                      COLORREF colour);
    void UpdateTooltip(POINT point);

    // --- Fields -------------------------------------------------------------------------------
    XPtrArray items{0};                 // XListBoxItem*, owned
    int32_t selectedCount = 0;
    int32_t anchor = -1;                // start of a Shift range
    int32_t extent = -1;                // end used by Shift with arrow keys
    int32_t activeItem = -1;            // last activated item
    int32_t cursorItem = -1;            // keyboard cursor ("ListItemCursor" only)
    int32_t scrollPos = 0;              // first visible item, or first visible row in icon style
    int32_t itemHeight = 0;
    int32_t itemWidth = 0;
    XString itemHeightText;             // the raw "ListItemHeight", kept for DPI changes
    float marginTop = 0.0f, marginRight = 0.0f, marginBottom = 0.0f, marginLeft = 0.0f;
    RECT iconRect{};                    // x, y, x + width, y + height inside a cell
    bool iconStyle = false;
    bool multiSelect = false;
    bool mouseDragMultiSelect = false;
    bool autoHideSlider = false;
    bool enableTooltip = false;
    COLORREF colorBkgnd = XLIST_DEFAULT_BKGND;
    COLORREF colorBkgndSel = XLIST_DEFAULT_BKGND_SEL;
    COLORREF textColours[XLIST_TEXT_COLOURS] = {};
    std::shared_ptr<XBitmap> itemBknd;
    std::shared_ptr<XBitmap> itemBkndSel;
    std::shared_ptr<XBitmap> cursorImage;
    std::shared_ptr<XBitmap> defaultIcon;
    XSlider* slider = nullptr;          // child control, not owned
    XStatic* header = nullptr;          // child control, not owned
    XBitmap listBitmap;
    std::vector<std::unique_ptr<XBitmap>> columnBknds;      // per column, normal
    std::vector<std::unique_ptr<XBitmap>> columnBkndsSel;   // per column, selected
    bool layoutPending = false;         // a second SetRect after the children is due
    int32_t dragStart = -1;
    int32_t dragCurrent = -1;
    POINT dragStartPoint{};
    uint64_t lastAutoScroll = 0;
    std::vector<int32_t> dragKeptSelection;   // items selected when a Ctrl drag began

private:
    // One of the four images, loaded as the skin gives it; false after recording 0x0BADB302.
    bool LoadListImage(const XXmlElement* element, const wchar_t* attribute,
                       std::shared_ptr<XBitmap>& image);
    // The item height from the kept "ListItemHeight" text at the current DPI.
    void ComputeItemHeight();
    void FreeBackgrounds();
    // The pitches of an icon cell, margins truncated.
    int ColumnPitch() const;
    int RowPitch() const;
    // Draws one item into the list bitmap at rect.
    void DrawOneItem(XControlText* listText, int index, const RECT& itemRect);
    // Whether this list draws at all: no drawsNothing mark, a rectangle, a shown layout.
    bool IsLive() const;
    // The posted notifications.
    void NotifySelChange();
    int KeyTarget(UINT key, int current, bool& handled);
};
