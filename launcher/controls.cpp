#include "launcher/controls.h"

MyListControl::MyListControl(XSkinSettings* settings, MyListControl** slot)
    : XStatic(settings), slot(slot) {}

MyListControl::~MyListControl() {
    if (slot && *slot == this) *slot = nullptr;
}

void MyListControl::SetItems(const std::vector<LauncherItem>& newItems) {
    items = newItems;
    Invalidate();
}

std::vector<int> MyListControl::GetSelectedIndices() const { return {}; }

bool MyListControl::CancelGesture() { return false; }

void MyListControl::RequestIcons() {}

void MyListControl::TakeIconResults() {}

AControlBase* CreateMyListControl(void* hostSlot, XSkinSettings* settings) {
    auto** slot = static_cast<MyListControl**>(hostSlot);
    if (!slot || *slot) return nullptr;
    *slot = new MyListControl(settings, slot);
    return *slot;
}
