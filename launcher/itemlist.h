// MyListControl: the launcher's list of the current group's items, a grid of large icons with
// their names underneath, made by the skin for the tag "MyList". The main window fills it with
// the group's items and changes it through the operations below; icons come from the control's
// IconLoader and are kept in an icon map by path.
//
// Geometry (sizes at 96 DPI, each scaled as value * dpi / 96 truncated): cells of 100 x 94
// pixels from the top-left corner with no margin, a 12-pixel scroll bar at the right when the
// rows do not fit, icons of 32 pixels. The view scrolls by whole pixels; animated scrolls and
// edge auto-scrolling run on one 15 ms control timer.
//
// Everything runs on the skin's UI thread; only the icon loader's state is shared.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/xstring.h"
#include "image/bitmap.h"
#include "launcher/dragimage.h"
#include "launcher/iconloader.h"
#include "launcher/store.h"
#include "skin/controls/static.h"

// Metrics at 96 DPI.
constexpr int LIST_CELL_WIDTH = 100;
constexpr int LIST_CELL_HEIGHT = 94;
constexpr int LIST_SCROLLBAR_WIDTH = 12;
constexpr int LIST_ICON_SIZE = 32;
constexpr int LIST_CELL_MARGIN = 5;
constexpr int LIST_ICON_TOP = 11;
constexpr int LIST_TEXT_TOP = 50;
constexpr int LIST_MIN_THUMB = 24;
constexpr int LIST_THUMB_INSET_X = 3;
constexpr int LIST_THUMB_INSET_Y = 2;
constexpr int LIST_EMPTY_TEXT_INSET = 24;
constexpr int LIST_MARKER_WIDTH = 2;
constexpr int LIST_MARKER_CAP = 8;
constexpr int LIST_MARKER_INSET = 3;
constexpr int LIST_BADGE_DIAMETER = 20;
constexpr int LIST_BADGE_INSET = 2;
// The animation and auto-scroll timer, the edge auto-scroll speed (pixels per second at 96 DPI)
// and the longest pause between two auto-scroll steps that counts.
constexpr UINT LIST_TIMER_MS = 15;
constexpr int LIST_AUTOSCROLL_SPEED = 600;
constexpr uint64_t LIST_AUTOSCROLL_MAX_ELAPSED = 50;
// Opacities of the faded icon of a missing item and of the band's fill.
constexpr int LIST_MISSING_ICON_OPACITY = 150;
constexpr int LIST_BAND_OPACITY = 64;
// Text layout of an entry's name.
constexpr UINT LIST_TEXT_FORMAT = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS;

// The colours of one look (0x00BBGGRR).
struct ListColours {
    COLORREF background, text, missingText, selectedFill, selectedFrame, hoverFill, emptyText,
        marker, thumbIdle, thumbHover, thumbDragged, band, badge;
};
const ListColours& GetListColours(bool dark);

// The shown name of an item without a display name: the last component of its path (a single
// trailing separator ignored, trailing separators removed), or the whole path when that leaves
// nothing. C:\Tools\app.exe -> app.exe, D:\Photos\ -> Photos, C:\ -> C:.
std::wstring ItemTextFromPath(const std::wstring& path);

class MyListControl : public XStatic {
public:
    struct Entry {
        std::wstring path;
        XString text;
        bool customName = false;
        HICON icon = nullptr;      // borrowed from the icon map
        bool selected = false;
        bool missing = false;
    };
    // Computed from the control's size, the DPI and the entry count at each use.
    struct Layout {
        RECT content{};
        int cellWidth = 0;
        int cellHeight = 0;
        int columns = 1;
        int visibleRows = 1;
        int scrollBarWidth = 0;
        int maxScroll = 0;
    };

    MyListControl(XSkinSettings* settings, MyListControl** slot);
    // Stops the icon loader, destroys the icons of the map.
    ~MyListControl() override;

    // The factory of the tag "MyList": hostSlot is the host's MyListControl* member; null, and
    // no control, when it already holds one.
    static AControlBase* CreateInstance(void* hostSlot, XSkinSettings* settings);

    // --- Skin control slots ---------------------------------------------------------------------
    // The static's attributes, then "Enable" (default true); an opaque background in the look's
    // colour; the icon size; a text part for the font. False when the base or the text fails.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // Mouse and keys (itemlist_input.cpp): clicks with Ctrl and Shift, the band, the thumb and
    // paging, dragging items inside the list and out of the window, the wheel and the keys.
    // Each answers whether it handled the event; what the window is told goes out through
    // PostNotify (WM_LAUNCHER_* messages of the main window).
    int OnMouseMove(POINT point, int keys) override;
    void OnMouseLeave() override;
    int OnMouseWheel(UINT keyState, UINT delta, POINT point) override;
    int OnLButtonDown(POINT point, int nonClient) override;
    int OnLButtonUp(POINT point, int nonClient) override;
    int OnLButtonDblClk(POINT point) override;
    int OnRButtonUp(POINT point) override;
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    // Draws background, entries, empty text, drop marker, scroll bar, faded missing icons and
    // band into the control bitmap, opaque. 1 in every case.
    int DrawContent(bool force) override;
    int CanFocus() override { return 1; }
    // One step of the scroll animation, of a band's auto-scroll or of a drag's drop position;
    // stops the timer when nothing moves.
    void OnTimer(UINT_PTR timer) override;

    // --- The model ------------------------------------------------------------------------------
    Entry MakeEntry(const LauncherItem& item) const;
    // Borrows the map's icon for the entry's path, or queues a request for it.
    void AttachIcon(Entry& entry);
    // Shows a group: cancels a gesture, rebuilds the entries from items, no focus, anchor or
    // hover, scrolled to the top; repaints.
    void ShowItems(const std::vector<LauncherItem>& items);
    void InsertEntry(int index, const LauncherItem& item);
    void UpdateEntry(int index, const LauncherItem& item);
    void RemoveEntries(std::vector<int> indices);
    std::vector<int> GetSelectedIndices() const;
    std::vector<int> GetMissingIndices() const;
    void SelectOnly(int index);
    void SelectRange(int a, int b);
    void SelectAll();
    void SetSelection(const std::vector<int>& indices);

    // --- Layout and scrolling -------------------------------------------------------------------
    int GetDpi() const;
    int GetIconSize() const;
    Layout GetLayout() const;
    // The entry under a control-relative point, -1 for none.
    int ItemFromPoint(POINT point, const Layout& layout) const;
    RECT GetThumbRect(const Layout& layout) const;
    // The entry's text rectangle in the window's client coordinates, grown for the editor.
    RECT GetItemTextRect(int index) const;
    // Target = clamp(offset); at once, or through the timer when animate is set.
    void ScrollTo(int offset, bool animate);
    // The target that brings the entry's row into view from target t (clamped).
    int ScrollTargetForIndex(int index, int t, const Layout& layout) const;
    void ScrollIntoView(int index);

    // --- Icons ------------------------------------------------------------------------------------
    // One request per distinct path of the entries, in entry order.
    void RequestIcons();
    // Hands one request to the loader (tests record them instead).
    virtual void RequestIcon(const std::wstring& path, int size);
    // Takes every waiting result of the loader: icons of another size are destroyed; entries of
    // the path take icon, missing flag and (without a custom name) the display name; the icon
    // goes into the map by path; repaints when anything was taken.
    void TakeIconResults();
    // The handling of taken results (TakeIconResults without the loader).
    void ApplyIconResults(std::vector<IconLoader::Result>& results);

    // --- Painting, timer, gestures' shared steps --------------------------------------------------
    // Draws one entry with its cell at origin into dc; the highlight rectangle (empty when
    // neither selected nor hovered).
    RECT DrawEntry(HDC dc, const Entry& entry, POINT origin, bool selected, bool hovered);
    // Blends colour over rect of the control bitmap at opacity; nothing for an empty rect.
    void BlendFill(const RECT& rect, COLORREF colour, int opacity);
    // Renders the drag image of the pressed entry into dragImage (a cell, only the highlight
    // opaque, with a count badge for several selected entries) and computes its hot spot and
    // screen point for the mouse point. False when the bitmap or its DC cannot be had.
    bool BeginDragImage(POINT mouse);
    void StartAnimationTimer();
    // Scrolls when the point is near the top or bottom edge: 600 * dpi / 96 pixels per second.
    // True when the offset changed.
    bool AutoScroll(POINT point);
    // Auto-scrolls, then stores the insertion index (0..count) under the point with the
    // marker's row and column; the index.
    int UpdateDropPosition(POINT point);
    // The band ends keeping its selection.
    void EndBand();
    // The press ends (no drag, no marker, capture released).
    void EndItemDrag();
    // Cancels a band (restoring the selection) or a press; true for a band or a drag.
    bool CancelGesture();
    // Marks the list as renaming; setting it drops the tooltip.
    void SetRenaming(bool flag);
    // Stores the entry and thumb under the point; sets or drops the tooltip and repaints on a
    // change.
    void UpdateHover(POINT point);
    // A modal shell drag of the paths as shell items with copy and link effects; nothing when
    // no path parses. Tests record it instead.
    virtual void DragOutItems(HWND owner, const std::vector<std::wstring>& paths);
    // Redraws the content and queues the control's rectangle.
    void Repaint();

    std::vector<Entry> entries;
    // Owns its icons. Ordered by UTF-16 code units, a prefix first.
    std::map<std::wstring, HICON> iconMap;
    int iconSize = LIST_ICON_SIZE;
    IconLoader loader;
    int focus = -1;
    int anchor = -1;
    int hoverIndex = -1;
    bool thumbHover = false;
    int scrollOffset = 0;
    int scrollTarget = 0;
    // Gesture state.
    int thumbDragOffset = -1;
    int dropIndex = -1;
    int markerRow = 0;
    int markerColumn = 0;
    int pressedIndex = -1;
    POINT pressPoint{};
    bool dragging = false;
    bool pressedWasSelected = false;
    uint64_t lastAutoScrollTick = 0;
    bool timerRunning = false;
    POINT lastMouse{};
    bool bandActive = false;
    bool renaming = false;
    POINT bandStart{};
    POINT bandEnd{};
    std::vector<bool> bandSavedSelection;
    XBitmap scratch;
    std::vector<RECT> missingIconRects;
    // The last drag image with its hot spot and where it goes on the screen.
    XBitmap dragImage;
    DragImageWnd dragWindow;
    POINT dragHotSpot{};
    POINT dragScreenPoint{};
    // The clock of the auto-scroll; tests replace it.
    uint64_t (*tickSource)() = DefaultTick;

private:
    static uint64_t DefaultTick() { return GetTickCount64(); }
    bool Dark() const { return settings && settings->darkMode; }
    int Scale(int value) const;
    // The control's left and top edges in the window (the left mirrored right to left).
    POINT WindowOffset() const;
    bool SkinHoldsCapture() const;
    // Stops the timer when no scroll, band or drag moves.
    void StopTimerWhenIdle();
    // The band step: auto-scroll, the new end point and the selection under the band.
    void UpdateBand(POINT point);
    void FlushIcons();
    // Hides the tooltip when it is this control's and empties the tooltip text.
    void DropTooltip();
    // A key that moves the focus (arrows, pages, Home, End).
    void MoveFocus(UINT key, bool shift);
    // The item menu of the focused entry at its cell centre.
    void ItemMenuFromKeyboard();
    // The empty area's menu at the list's top-left corner.
    void EmptyMenuFromKeyboard();

    MyListControl** slot;
};
