// The launcher's own skin controls, "MyList" (the items of the current group) and "MyTabs"
// (the group tabs). Both are static controls of the skin; the host registers their factories
// before loading, and each factory makes one control per host: a second element of the same
// tag fails the load. What they draw and how they take input comes with the list and tab bar
// themselves; here they hold what the window gives them and answer its queries.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/itemlist.h"
#include "launcher/store.h"
#include "skin/controls/static.h"

// The tab bar of the groups.
class MyTabBar : public XStatic {
public:
    MyTabBar(XSkinSettings* settings, MyTabBar** slot);
    ~MyTabBar() override;

    // The tabs to show and the selected one.
    void SetTabs(const std::vector<std::wstring>& names, size_t selected);
    // The width the tabs want, at the bar's DPI.
    int GetNaturalWidth() const;
    // The tab under a point of the window's client area; -1 when none.
    int TabFromWindowPoint(POINT point) const;
    // Forgets the width the tabs were laid out for.
    void ResetLayoutWidth() { layoutWidth = -1; }

    std::vector<std::wstring> tabs;
    size_t selected = 0;
    int layoutWidth = -1;

private:
    MyTabBar** slot;
};

// The factory: hostSlot is the host's MyTabBar* member, set to the new control; null, and no
// control, when the slot already holds one.
AControlBase* CreateMyTabBar(void* hostSlot, XSkinSettings* settings);
