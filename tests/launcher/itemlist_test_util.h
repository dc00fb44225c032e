// Helpers of the item list tests: a skin holding one list, loaded into a hidden host window at a
// chosen DPI and look, items made from names, and small icons of one colour.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/itemlist.h"
#include "launcher/store.h"
#include "tests/skin/skin_test_util.h"

// Loads the launcher's English texts once.
void LoadEnglishTexts();

// A list that records its icon requests as "path size" instead of queueing them.
class RecordingList : public MyListControl {
public:
    using MyListControl::MyListControl;
    void RequestIcon(const std::wstring& path, int size) override {
        requests.push_back(path + L" " + std::to_wstring(size));
    }
    // Records the paths of a drag out of the window instead of starting a shell drag.
    void DragOutItems(HWND, const std::vector<std::wstring>& paths) override { dragOuts.push_back(paths); }
    // The factory of the tests' skins (one list per host).
    static AControlBase* Create(void* hostSlot, XSkinSettings* settings);
    std::vector<std::wstring> requests;
    std::vector<std::vector<std::wstring>> dragOuts;
};

// A result of the loader with its fields.
IconLoader::Result MakeResult(const std::wstring& path, int size, HICON icon, const std::wstring& name, bool exists);

// A skin whose body is one "MyList" element filling a 400 x 300 host window.
class ListSkin {
public:
    // Loads the skin at dpi in the given look; attributes go into the element; callback (when
    // given) hears the list's notifications. The list is a RecordingList.
    explicit ListSkin(int dpi = 96, bool dark = false, const std::string& attributes = "",
                      IXSkinCallback* callback = nullptr);
    // Resizes the list (control coordinates start at the rectangle's corner).
    void Resize(int width, int height, int left = 0, int top = 0);
    // The recorded requests as "path size".
    std::vector<std::wstring> Queue() const;
    void ClearQueue();

    SkinFolder folder;
    LoadedSkin loaded;
    MyListControl* list = nullptr;
    bool ok = false;
};

// Items whose targets are the given paths (names empty).
std::vector<LauncherItem> ItemsOf(const std::vector<std::wstring>& paths);
// count items "C:\Apps\app<i>.exe".
std::vector<LauncherItem> NumberedItems(int count);
// A size x size icon of one opaque colour (0x00BBGGRR); the caller destroys it.
HICON MakeIcon(int size, COLORREF colour);
// Whether a handle is still a live icon.
bool IconAlive(HICON icon);
