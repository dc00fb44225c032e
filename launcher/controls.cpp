/*
 * Implements the group tab bar and the factory that creates it. The factory stores the new bar in
 * the host's slot, and the bar keeps a pointer to that slot. On destruction the bar clears the
 * slot only while it still points at that bar, so a slot holds one bar at a time and accepts a new
 * one after the old one is gone.
 */
#include "launcher/controls.h"

#include <algorithm>

#include "common/dpi.h"

namespace {

// Width a tab asks for at 96 DPI until the tab bar measures its texts.
constexpr int kTabWidth = 96;

}  // namespace

MyTabBar::MyTabBar(XSkinSettings* settings, MyTabBar** slot) : XStatic(settings), slot(slot) {}

MyTabBar::~MyTabBar() {
    if (slot && *slot == this) *slot = nullptr;
}

void MyTabBar::SetTabs(const std::vector<std::wstring>& names, size_t selectedTab) {
    tabs = names;
    // A selection out of range falls back to the first tab.
    selected = selectedTab < tabs.size() ? selectedTab : 0;
    SetText(tabs.empty() ? XString() : XString(tabs[selected]));
    Invalidate();
}

int MyTabBar::GetNaturalWidth() const {
    const int dpi = settings && settings->dpi ? settings->dpi : 0;
    // At most 1000 tabs are counted, each at kTabWidth scaled to the settings' DPI.
    return int(std::min<size_t>(tabs.size(), 1000)) * DpiScale(kTabWidth, dpi);
}

int MyTabBar::TabFromWindowPoint(POINT) const { return -1; }

AControlBase* CreateMyTabBar(void* hostSlot, XSkinSettings* settings) {
    auto** slot = static_cast<MyTabBar**>(hostSlot);
    // Returns null for a missing slot or one that already holds a bar.
    if (!slot || *slot) return nullptr;
    *slot = new MyTabBar(settings, slot);
    return *slot;
}
