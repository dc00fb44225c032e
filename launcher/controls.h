// The launcher's own skin controls, "MyList" (the items of the current group) and "MyTabs"
// (the group tabs). Both are static controls of the skin; the host registers their factories
// before loading, and each factory makes one control per host: a second element of the same
// tag fails the load. What they draw and how they take input comes with the list and tab bar
// themselves; here they hold what the window gives them and answer its queries.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/store.h"
#include "launcher/tabbar.h"
#include "skin/controls/static.h"

// The item list of the current group.
class MyListControl : public XStatic {
public:
    MyListControl(XSkinSettings* settings, MyListControl** slot);
    ~MyListControl() override;

    // The items to show (a copy of the current group's).
    void SetItems(const std::vector<LauncherItem>& newItems);
    // Indices of the selected items, in order.
    std::vector<int> GetSelectedIndices() const;
    // Cancels a rubber band or a drag in progress; true when there was one.
    bool CancelGesture();
    // Asks the icon worker for the icons of the shown items.
    void RequestIcons();
    // Takes the icons the worker finished.
    void TakeIconResults();
    int CanFocus() override { return 1; }

    std::vector<LauncherItem> items;

private:
    MyListControl** slot;
};

// The factories: hostSlot is the host's MyListControl* (MyTabBar*) member, set to the new
// control; null, and no control, when the slot already holds one.
AControlBase* CreateMyListControl(void* hostSlot, XSkinSettings* settings);
AControlBase* CreateMyTabBar(void* hostSlot, XSkinSettings* settings);
