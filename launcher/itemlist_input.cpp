// The item list's mouse, keyboard and drag gestures and the messages it posts to the window.
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "common/lang.h"
#include "launcher/itemlist.h"
#include "launcher/mainwnd.h"
#include "skin/skin.h"

namespace {

// One notch of the wheel.
constexpr int kWheelNotch = 120;

// Clamps a 64-bit value into [low, high] and only then narrows it to int. Callers do their
// arithmetic in int64_t so that sums such as scrollTarget - page cannot wrap first; for example,
// ClampInt(int64_t(INT_MAX) + 5, INT_MIN, INT_MAX) gives INT_MAX.
int ClampInt(int64_t value, int64_t low, int64_t high) {
    return int(std::max(low, std::min(value, high)));
}

// GetKeyState sets the high bit of its SHORT result while the key is down, which makes the value
// negative.
bool KeyHeld(int key) { return GetKeyState(key) < 0; }

// A point packed as x in the low 16 bits and y in the next 16, both signed.
LPARAM PackPoint(LONG x, LONG y) { return LPARAM(DWORD(uint16_t(x)) | (DWORD(uint16_t(y)) << 16)); }

}  // namespace

// Does nothing when no tooltip text is set, so the hover, leave and rename paths can all call it
// freely. Otherwise it hides the shown tip first and then empties the text.
void MyListControl::DropTooltip() {
    if (tooltip.IsEmpty()) return;
    AControlBase::OnMouseLeave();   // hides the skin's tooltip when it is this control's
    SetTooltip(XString());
}

// Entering rename mode drops the tooltip. Leaving it does not bring the tip back: UpdateHover
// returns early until the pointer moves to another entry or onto or off the thumb.
void MyListControl::SetRenaming(bool flag) {
    renaming = flag;
    if (flag) DropTooltip();
}

// Works out the hovered entry and whether the pointer is on the scroll thumb. The tooltip is
// rebuilt and a repaint asked for only when one of these changes. The tip is the entry text, its
// path and, for a missing entry, the language text for that, each on its own line. There is no tip
// while renaming or over empty space.
void MyListControl::UpdateHover(POINT point) {
    const Layout layout = GetLayout();
    const int index = ItemFromPoint(point, layout);
    bool onThumb = false;
    if (layout.scrollBarWidth > 0) {
        const RECT thumb = GetThumbRect(layout);
        onThumb = PtInRect(&thumb, point) != FALSE;
    }
    if (index == hoverIndex && onThumb == thumbHover) return;
    hoverIndex = index;
    thumbHover = onThumb;
    if (index >= 0 && !renaming) {
        const Entry& entry = entries[size_t(index)];
        XString tip = entry.text;
        tip += L"\n";
        tip += entry.path.c_str();
        if (entry.missing) {
            // The lookup can return null; then only an empty line follows the path.
            const wchar_t* missing = XLangManager::Instance().GetText(L"TEXT_ITEM_MISSING", L"TEXT");
            tip += L"\n";
            tip += missing ? missing : L"";
        }
        SetTooltip(tip);
    } else {
        DropTooltip();
    }
    Repaint();
}

// Non-client presses are left unhandled (0). In the scroll bar column, a press on the thumb starts
// a thumb drag. A press above or below the thumb pages by one visible page, measured from
// scrollTarget so that repeated clicks during an animation add up. Example: cellHeight 80 and 5
// visible rows give a page of 400, so a click above the thumb with scrollTarget 1000 scrolls to
// 600.
int MyListControl::OnLButtonDown(POINT point, int nonClient) {
    if (nonClient) return 0;
    const Layout layout = GetLayout();
    if (layout.scrollBarWidth > 0 && point.x >= layout.content.right) {
        const RECT thumb = GetThumbRect(layout);
        const int page = ClampInt(int64_t(layout.cellHeight) * layout.visibleRows, 0, INT_MAX);
        if (point.y >= thumb.top && point.y < thumb.bottom) {
            // Stops any running scroll animation, so the thumb drag starts from what is on screen.
            scrollTarget = scrollOffset;
            // A value of zero or more marks a thumb drag for OnMouseMove, OnLButtonUp and the
            // thumb colour in DrawContent.
            thumbDragOffset = point.y - thumb.top;
            SetCapture();
        } else if (point.y < thumb.top) {
            ScrollTo(ClampInt(int64_t(scrollTarget) - page, INT_MIN, INT_MAX), true);
        } else {
            ScrollTo(ClampInt(int64_t(scrollTarget) + page, INT_MIN, INT_MAX), true);
        }
        Repaint();
        return 1;
    }

    const int index = ItemFromPoint(point, layout);
    const bool ctrl = KeyHeld(VK_CONTROL), shift = KeyHeld(VK_SHIFT);
    // A press on empty space starts a rubber band. Without Ctrl it first clears the selection and
    // the focus. The snapshot lets UpdateBand add the band's entries on top of the earlier
    // selection and lets CancelGesture restore it.
    if (index < 0) {
        if (!ctrl) {
            for (Entry& entry : entries) entry.selected = false;
            focus = -1;
        }
        bandSavedSelection.assign(entries.size(), false);
        for (size_t i = 0; i < entries.size(); ++i) bandSavedSelection[i] = entries[i].selected;
        bandActive = true;
        // The band is kept in content coordinates: y plus the clamped scroll offset, so it stays
        // fixed to the entries while the list scrolls. Example: a press at y 30 with scrollOffset
        // 500 stores y 530.
        bandStart = bandEnd =
            POINT{point.x, ClampInt(int64_t(point.y) + ClampInt(scrollOffset, 0, layout.maxScroll), INT_MIN, INT_MAX)};
        lastMouse = point;
        SetCapture();
        // The timer keeps the band and the edge auto-scroll going while the mouse stays still (see
        // OnTimer).
        StartAnimationTimer();
    } else if (ctrl) {
        entries[size_t(index)].selected = !entries[size_t(index)].selected;
        focus = anchor = index;
    } else if (shift && anchor >= 0) {
        SelectRange(anchor, index);
        focus = index;
    } else {
        // A plain press on an entry that is already selected keeps the whole selection, so that
        // all of it can be dragged. OnLButtonUp narrows the selection to this entry when no drag
        // follows.
        pressedWasSelected = entries[size_t(index)].selected;
        if (!pressedWasSelected) SelectOnly(index);
        focus = anchor = pressedIndex = index;
        pressPoint = point;
        dragging = false;
        SetCapture();
    }
    Repaint();
    return 1;
}

// Picks the active gesture in order: rubber band, plain hover, thumb drag, then item press or
// drag. Each gesture ends when the host window no longer holds the capture.
int MyListControl::OnMouseMove(POINT point, int keys) {
    if (bandActive) {
        lastMouse = point;
        if (SkinHoldsCapture())
            UpdateBand(point);
        else
            EndBand();
        return 1;
    }
    if (pressedIndex < 0 && thumbDragOffset < 0) {
        UpdateHover(point);
        return AControlBase::OnMouseMove(point, keys);
    }
    if (pressedIndex < 0) {
        if (!SkinHoldsCapture()) return OnLButtonUp(point, 0);
        const Layout layout = GetLayout();
        if (layout.scrollBarWidth > 0) {
            const RECT thumb = GetThumbRect(layout);
            // The distance the thumb's top can travel: the content height minus the thumb height.
            const int64_t track = int64_t(layout.content.bottom) - (int64_t(thumb.bottom) - thumb.top);
            if (track >= 1) {
                const int64_t maxScroll = layout.maxScroll;
                int64_t offset = 0;
                if (maxScroll >= 1) {
                    const int64_t along = std::max<int64_t>(0, std::min<int64_t>(int64_t(point.y) - thumbDragOffset, track));
                    // Maps the thumb position to an offset, rounded to the nearest pixel:
                    // round(maxScroll * along / track). Example: maxScroll 1000, track 300 and
                    // along 100 give (200000 + 300) / 600 = 333.
                    offset = (2 * maxScroll * along + track) / (2 * track);
                }
                const int next = ClampInt(offset, 0, maxScroll);
                if (next != scrollOffset) {
                    // Target and offset move together, so the thumb follows the mouse with no
                    // animation. The hover is reset because other entries are now under the
                    // pointer.
                    scrollTarget = scrollOffset = next;
                    hoverIndex = -1;
                    Repaint();
                } else {
                    scrollTarget = next;
                }
            }
        }
        return 1;
    }
    // The capture was lost during an item press, so the press or drag is cancelled.
    if (!SkinHoldsCapture()) {
        CancelGesture();
        return 1;
    }
    const POINT offset = WindowOffset();
    // The point in the host window's client coordinates: the control's offset plus the point
    // inside the control.
    const POINT windowPoint{offset.x + point.x, offset.y + point.y};
    HWND host = skin ? skin->hostWindow : nullptr;
    if (!dragging) {
        // The press stays a click until the pointer leaves the system drag rectangle on either
        // axis.
        if (std::abs(int64_t(point.x) - pressPoint.x) <= GetSystemMetrics(SM_CXDRAG) &&
            std::abs(int64_t(point.y) - pressPoint.y) <= GetSystemMetrics(SM_CYDRAG))
            return 1;
        dragging = true;
        // The drag window is shown only when a drag image could be built. The timer keeps the drop
        // marker and auto-scroll going while the mouse is still.
        if (BeginDragImage(point)) dragWindow.Show(host, dragImage, dragHotSpot, dragScreenPoint);
        StartAnimationTimer();
    } else {
        POINT screen = windowPoint;
        if (host) ClientToScreen(host, &screen);
        dragWindow.MoveTo(screen);
    }
    RECT client{};
    if (host) GetClientRect(host, &client);
    // While the pointer is inside the host's client area, the drag reorders entries inside the
    // list.
    if (PtInRect(&client, windowPoint)) {
        lastMouse = point;
        UpdateDropPosition(point);
        return 1;
    }
    // Once the pointer leaves the host, the selected paths are gathered and handed to a shell
    // drag.
    std::vector<std::wstring> paths;
    for (const Entry& entry : entries)
        if (entry.selected) paths.push_back(entry.path);
    // The internal drag ends and the capture is released before the shell's drag loop runs.
    EndItemDrag();
    if (!paths.empty()) DragOutItems(host, paths);
    return 1;
}

int MyListControl::OnLButtonUp(POINT point, int) {
    if (bandActive) {
        EndBand();
        return 1;
    }
    // Ends a thumb drag. When no thumb drag is in progress the release is left unhandled.
    if (pressedIndex < 0) {
        if (thumbDragOffset < 0) return 0;
        thumbDragOffset = -1;
        if (SkinHoldsCapture()) ReleaseCapture();
        Repaint();
        return 1;
    }
    // These are copied because EndItemDrag resets dropIndex, dragging and pressedIndex.
    const int drop = dropIndex;
    const bool wasDragging = dragging;
    const int pressed = pressedIndex;
    EndItemDrag();
    const LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
    // A drag released outside the control's own rectangle posts the release point in host client
    // coordinates, packed into the lParam.
    if (wasDragging && (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height)) {
        const POINT offset = WindowOffset();
        PostNotify(WM_LAUNCHER_DROP_ON_TAB, 0, PackPoint(offset.x + point.x, offset.y + point.y));
    } else if (wasDragging) {
        if (drop < 0) return 1;
        const std::vector<int> selected = GetSelectedIndices();
        if (selected.empty()) return 1;
        const int first = selected.front(), last = selected.back();
        const bool contiguous = last - first + 1 == int(selected.size());
        // A contiguous selection dropped inside itself or just after it would not move. Example:
        // with 3, 4 and 5 selected, drops at 3 to 6 do nothing, while a drop at 7 posts the move.
        if (contiguous && first <= drop && drop <= last + 1) return 1;
        PostNotify(WM_LAUNCHER_MOVE_ITEMS, 0, drop);
    } else if (pressedWasSelected && size_t(pressed) < entries.size()) {
        SelectOnly(pressed);
        Repaint();
    }
    return 1;
}

int MyListControl::OnLButtonDblClk(POINT point) {
    const int index = ItemFromPoint(point, GetLayout());
    if (index < 0) return 0;
    PostNotify(WM_LAUNCHER_OPEN_ITEMS, 0, index);
    return 1;
}

int MyListControl::OnRButtonUp(POINT point) {
    const int index = ItemFromPoint(point, GetLayout());
    // The message's screen position, packed as from GetMessagePos, goes to the window as the menu
    // point.
    const WPARAM where = WPARAM(GetMessagePos());
    if (index < 0) {
        PostNotify(WM_LAUNCHER_EMPTY_MENU, where, 0);
        return 1;
    }
    // Right-clicking an unselected entry selects only that entry. Right-clicking a selected entry
    // keeps a multi-selection, so the menu acts on all of it.
    if (!entries[size_t(index)].selected) SelectOnly(index);
    focus = anchor = index;
    Repaint();
    PostNotify(WM_LAUNCHER_ITEM_MENU, where, index);
    return 1;
}

// The high word of delta is read as a signed short. One notch scrolls one cell height, and turning
// the wheel away from the user lowers the target. Example: delta 120 with cellHeight 80 gives a
// step of 80. The message is left unhandled when the list cannot scroll.
int MyListControl::OnMouseWheel(UINT, UINT delta, POINT) {
    const Layout layout = GetLayout();
    if (layout.maxScroll == 0) return 0;
    const int64_t step = MulDiv(int(short(delta)), layout.cellHeight, kWheelNotch);
    ScrollTo(ClampInt(int64_t(scrollTarget) - step, INT_MIN, INT_MAX), true);
    return 1;
}

void MyListControl::OnMouseLeave() {
    DropTooltip();
    if (hoverIndex >= 0 || thumbHover) {
        hoverIndex = -1;
        thumbHover = false;
        Repaint();
    }
}

// The Ctrl shortcuts and menu keys are checked before the empty-list test, so they also work on an
// empty list. A return of 1 means the key was used.
int MyListControl::OnKeyDown(UINT key, UINT, UINT) {
    const bool ctrl = KeyHeld(VK_CONTROL), shift = KeyHeld(VK_SHIFT);
    if (ctrl && key == 'Z') {
        PostNotify(WM_LAUNCHER_UNDO, 0, 0);
        return 1;
    }
    if (ctrl && key == 'C') {
        // The key is used even with no selection; the message is posted only when something is
        // selected.
        if (!GetSelectedIndices().empty()) PostNotify(WM_LAUNCHER_COPY_PATH, 0, 0);
        return 1;
    }
    // The menu keys: the focused entry's menu, or the empty area's when no entry has the focus
    // (an empty list too), so that both menus can be reached without the mouse.
    if (key == VK_APPS || (key == VK_F10 && shift)) {
        if (focus >= 0 && size_t(focus) < entries.size())
            ItemMenuFromKeyboard();
        else
            EmptyMenuFromKeyboard();
        return 1;
    }
    if (entries.empty()) return 0;
    switch (key) {
    case VK_RETURN:
        // An lParam of -1 is posted here in place of an entry index, unlike the double-click path.
        if (!GetSelectedIndices().empty()) PostNotify(WM_LAUNCHER_OPEN_ITEMS, 0, -1);
        return 1;
    case VK_DELETE:
        if (!GetSelectedIndices().empty()) PostNotify(WM_LAUNCHER_REMOVE_ITEMS, 0, 0);
        return 1;
    case 'A':
        if (!ctrl) return 0;
        SelectAll();
        return 1;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: MoveFocus(key, shift); return 1;
    case VK_F2:
        if (focus >= 0) PostNotify(WM_LAUNCHER_RENAME_ITEM, 0, focus);
        return 1;
    default: return 0;   // plain F10 among them: the window's own handling takes it
    }
}

// Moves the focus by one entry, one row, one page (visible rows times columns) or to either end,
// clamped to the list. Example: 4 columns, 3 visible rows and focus 10 make Page Down aim at 22,
// clamped to count - 1. With no focus, every key except End goes to entry 0. Shift extends from
// the anchor; otherwise the target alone is selected and becomes the anchor.
void MyListControl::MoveFocus(UINT key, bool shift) {
    const Layout layout = GetLayout();
    const int64_t count = int64_t(entries.size());
    const int64_t page = int64_t(layout.visibleRows) * layout.columns;
    const int64_t from = std::max(0, focus);
    int64_t next = from;
    switch (key) {
    case VK_LEFT: next = from - 1; break;
    case VK_RIGHT: next = from + 1; break;
    case VK_UP: next = from - layout.columns; break;
    case VK_DOWN: next = from + layout.columns; break;
    case VK_PRIOR: next = from - page; break;
    case VK_NEXT: next = from + page; break;
    case VK_HOME: next = 0; break;
    // OnKeyDown sends only the eight navigation keys here, so the default case is End.
    default: next = count - 1; break;
    }
    int target = ClampInt(next, 0, count - 1);
    if (focus < 0 && key != VK_END) target = 0;
    if (shift && anchor >= 0) {
        SelectRange(anchor, target);
        focus = target;
    } else {
        SelectOnly(target);
        anchor = target;
    }
    // The scroll is computed from scrollTarget, so keys pressed during an animation build on the
    // target rather than the current offset.
    ScrollTo(ScrollTargetForIndex(target, scrollTarget, layout), true);
    Repaint();
}

// Needs a valid focus, which OnKeyDown checks. The list scrolls at once, with no animation, so the
// centre computed from scrollOffset matches where the entry is drawn.
void MyListControl::ItemMenuFromKeyboard() {
    const Layout layout = GetLayout();
    const int target = ScrollTargetForIndex(focus, scrollOffset, layout);
    scrollTarget = target;
    if (target != scrollOffset) {
        scrollOffset = target;
        hoverIndex = -1;
        Repaint();
    }
    const int64_t row = focus / layout.columns, column = focus % layout.columns;
    const POINT offset = WindowOffset();
    // The centre of the focused cell in host client coordinates. Example: 4 columns and focus 6
    // give row 1 and column 2; with cellWidth 100, cellHeight 80 and no scroll that is (250, 120)
    // plus the window offset.
    POINT centre{ClampInt(column * layout.cellWidth + layout.cellWidth / 2 + offset.x, INT_MIN, INT_MAX),
                 ClampInt(row * layout.cellHeight + layout.cellHeight / 2 - ClampInt(scrollOffset, 0, layout.maxScroll) +
                              offset.y,
                          INT_MIN, INT_MAX)};
    if (skin && skin->hostWindow) ClientToScreen(skin->hostWindow, &centre);
    if (!entries[size_t(focus)].selected) SelectOnly(focus);
    Repaint();
    // The screen point is packed in the same form as the mouse path's GetMessagePos value.
    PostNotify(WM_LAUNCHER_ITEM_MENU, WPARAM(PackPoint(centre.x, centre.y)), focus);
}

void MyListControl::EmptyMenuFromKeyboard() {
    POINT corner = WindowOffset();
    if (skin && skin->hostWindow) ClientToScreen(skin->hostWindow, &corner);
    // The empty-area menu opens at the control's top-left corner in screen coordinates.
    PostNotify(WM_LAUNCHER_EMPTY_MENU, WPARAM(PackPoint(corner.x, corner.y)), 0);
}

// Turns each path into an absolute ID list and skips paths that fail to parse. It then builds a
// shell item array and its data object and runs a copy-or-link shell drag, which returns only when
// the drag ends.
void MyListControl::DragOutItems(HWND owner, const std::vector<std::wstring>& paths) {
    std::vector<PIDLIST_ABSOLUTE> lists;
    for (const std::wstring& path : paths) {
        PIDLIST_ABSOLUTE list = nullptr;
        if (SUCCEEDED(SHParseDisplayName(path.c_str(), nullptr, &list, 0, nullptr)) && list) lists.push_back(list);
    }
    // The count goes to the shell as a UINT.
    if (!lists.empty() && lists.size() <= UINT_MAX) {
        IShellItemArray* items = nullptr;
        if (SUCCEEDED(SHCreateShellItemArrayFromIDLists(UINT(lists.size()),
                                                        const_cast<PCIDLIST_ABSOLUTE_ARRAY>(lists.data()), &items))) {
            IDataObject* data = nullptr;
            if (SUCCEEDED(items->BindToHandler(nullptr, BHID_DataObject, IID_IDataObject, reinterpret_cast<void**>(&data))) &&
                data) {
                DWORD effect = DROPEFFECT_NONE;
                SHDoDragDrop(owner, data, nullptr, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
                data->Release();
            }
            items->Release();
        }
    }
    // Every parsed ID list is freed, whether or not the drag ran.
    for (PIDLIST_ABSOLUTE list : lists) CoTaskMemFree(list);
}
