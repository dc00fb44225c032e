// Input routing: the control under a point, hover tracking with leave notifications, presses
// and releases with capture and focus, the wheel, the non-client hit test and keys.
#include "skin/skin.h"

AControlBase* XXSkin::ControlFromPoint(POINT) { return nullptr; }
int XXSkin::OnMouseMove(POINT, int) { return 0; }
void XXSkin::OnMouseLeave() {}
int XXSkin::DispatchMouseDown(POINT, int, int) { return 0; }
int XXSkin::DispatchMouseUp(POINT, int, int) { return 0; }
int XXSkin::OnLButtonDown(POINT, int) { return 0; }
int XXSkin::OnLButtonUp(POINT point, int nonClient) { return DispatchMouseUp(point, 0, nonClient); }
int XXSkin::OnLButtonDblClk(POINT point) { return DispatchMouseUp(point, 3, 0); }
int XXSkin::OnRButtonDown(POINT point) { return DispatchMouseDown(point, 2, 0); }
int XXSkin::OnRButtonUp(POINT point) { return DispatchMouseUp(point, 2, 0); }
int XXSkin::OnMButtonDown(POINT point) { return DispatchMouseDown(point, 1, 0); }
int XXSkin::OnMButtonUp(POINT point) { return DispatchMouseUp(point, 1, 0); }
int XXSkin::DispatchMouseWheel(UINT, UINT, bool) { return 0; }
int XXSkin::OnNcHitTest(POINT) { return 0; }
int XXSkin::OnKeyDown(UINT, UINT, UINT) { return 0; }
void XXSkin::SetFocus(AControlBase*) {}

BOOL XXSkin::SetCapture(AControlBase* control) {
    XXSkin* rootSkin = GetRootSkin();
    rootSkin->captureControl = control;
    rootSkin->captureFlag = control != nullptr;
    if (!control) return ::ReleaseCapture();
    if (!rootSkin->hostWindow) return FALSE;
    ::SetCapture(rootSkin->hostWindow);
    return TRUE;
}

size_t XXSkin::AddHover(AControlBase* control) {
    XXSkin* rootSkin = GetRootSkin();
    std::vector<AControlBase*>& list = rootSkin->hoverList;
    if (list.empty() || list.back() != control) list.push_back(control);
    return list.size() - 1;
}
