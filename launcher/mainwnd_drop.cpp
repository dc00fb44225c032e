// The main window's side of file drops: where a drag may land and what a drop adds.
#include "launcher/mainwnd.h"

#include <algorithm>

namespace {

// Clears the list's insertion marker, repainting when it was shown.
void ClearDropMarker(MyListControl* list) {
    if (!list) return;
    const bool shown = list->dropIndex >= 0;
    list->dropIndex = -1;
    list->markerRow = list->markerColumn = 0;
    if (shown) list->Repaint();
}

}  // namespace

// Maps the screen point into skin client coordinates, mirroring it for right-to-left skins. The
// point is accepted inside the list's own parent, or inside the list when the parent is the skin
// or its root. It is then clamped into the list and returned relative to it. List at
// {10,20,110,220} with a point at (5,30) inside the parent gives (0,10).
bool CMainWnd::ListDropPoint(POINT screenPoint, POINT& listPoint) {
    if (!list || !window || !list->alignNode || !list->alignNode->spec.show || !skin.loaded || IsRectEmpty(&skin.rect))
        return false;
    const RECT own = list->rect;
    if (own.right <= own.left || own.bottom <= own.top) return false;
    POINT point = screenPoint;
    if (!ScreenToClient(window, &point)) return false;
    // Controls lie in skin coordinates, which a right-to-left skin mirrors.
    if (skin.skinSettings.rightToLeft) point.x = (skin.rect.right - skin.rect.left) - point.x;
    const AControlBase* holder = list->parent;
    const bool ownParent = holder && holder != &skin && holder != skin.root;
    const RECT region = ownParent ? holder->rect : own;
    if (!PtInRect(&region, point)) return false;
    point.x = std::max(own.left, std::min(point.x, own.right - 1));
    point.y = std::max(own.top, std::min(point.y, own.bottom - 1));
    listPoint = POINT{point.x - own.left, point.y - own.top};
    return true;
}

int CMainWnd::TabFromScreenPoint(POINT screenPoint) {
    if (!tabBar || !window) return -1;
    POINT point = screenPoint;
    if (!ScreenToClient(window, &point)) return -1;
    return tabBar->TabFromWindowPoint(point);
}

// The list takes priority over the tabs. Whichever target does not get the drag has its marker or
// highlight cleared, and the result says whether any target is under the point.
bool CMainWnd::CanDropAt(POINT screenPoint) {
    POINT listPoint{};
    if (ListDropPoint(screenPoint, listPoint)) {
        if (tabBar) tabBar->SetDropHighlight(TABBAR_NONE);
        list->UpdateDropPosition(listPoint);
        return true;
    }
    ClearDropMarker(list);
    const int tab = TabFromScreenPoint(screenPoint);
    if (tabBar) tabBar->SetDropHighlight(tab >= 0 ? tab : TABBAR_NONE);
    return tab >= 0;
}

void CMainWnd::OnDragLeave() {
    ClearDropMarker(list);
    if (tabBar) tabBar->SetDropHighlight(TABBAR_NONE);
}

// A drop on the list inserts into the current group at the marker's index. A drop on a tab appends
// to that tab's group.
bool CMainWnd::OnDropFiles(const std::vector<std::wstring>& paths, POINT screenPoint) {
    POINT listPoint{};
    if (ListDropPoint(screenPoint, listPoint)) {
        const int index = list->UpdateDropPosition(listPoint);
        AddFiles(paths, int(state.current), index);
        return true;
    }
    const int tab = TabFromScreenPoint(screenPoint);
    if (tab < 0) return false;
    AddFiles(paths, tab, -1);
    return true;
}
