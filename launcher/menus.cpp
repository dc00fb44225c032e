/*
 * Builds the launcher's context menus from language texts, shows each one through TrackMenu and
 * then runs the chosen command. Commands that belong to one menu are handled where that menu is
 * built; the shared ones go through OnMenuCommand. Each menu is owned by a PopupMenu that lives
 * only for the call, and the item menu's move-to-group submenu is attached to it so that both are
 * destroyed together. The menus take their position as a WPARAM holding two packed signed 16-bit
 * screen coordinates. The title-bar menu posts its command instead of running it.
 */
#include "launcher/menus.h"

#include "common/lang.h"
#include "launcher/hotkey.h"
#include "launcher/mainwnd.h"
#include "launcher/runas.h"

namespace {

// A missing language key gives an empty string, so AppendMenuW always gets a valid pointer.
std::wstring MenuText(const wchar_t* key) {
    const wchar_t* text = XLangManager::Instance().GetText(key, L"TEXT");
    return text ? text : L"";
}

// A pop-up menu destroyed with its submenus when the object goes.
class PopupMenu {
public:
    PopupMenu() : menu(CreatePopupMenu()) {}
    // DestroyMenu also destroys any submenu attached with MF_POPUP, so only the top menu needs
    // freeing.
    ~PopupMenu() {
        if (menu) DestroyMenu(menu);
    }
    // Copying is deleted so that each handle is destroyed exactly once.
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    void Add(const std::wstring& text, UINT id, bool grayed = false) {
        AppendMenuW(menu, MF_STRING | (grayed ? MF_GRAYED : 0), id, text.c_str());
    }
    void AddKey(const wchar_t* key, UINT id, bool grayed = false) { Add(MenuText(key), id, grayed); }
    void Separator() { AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); }

    HMENU menu;
};

POINT PointFromParam(WPARAM value) {
    // Each half is sign-extended, so points on monitors left of or above the primary one stay
    // negative: a low word of 0xFFF6 gives x = -10.
    return POINT{LONG(int16_t(LOWORD(value))), LONG(int16_t(HIWORD(value)))};
}

}  // namespace

// Brings the window to the foreground before tracking and posts WM_NULL afterwards, so the menu
// closes when the user clicks outside it. TPM_RETURNCMD returns the chosen id, or 0 when the menu
// is dismissed, and sends no WM_COMMAND. With an exclusion rectangle, TPM_VERTICAL keeps the menu
// off that rectangle and places it above or below it.
UINT CMainWnd::TrackMenu(HMENU menu, POINT point, const RECT* exclude) {
    SetForegroundWindow(window);
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
    TPMPARAMS params{};
    params.cbSize = sizeof(params);
    if (exclude) {
        flags |= TPM_VERTICAL;
        params.rcExclude = *exclude;
    }
    const UINT id = UINT(TrackPopupMenuEx(menu, flags, point.x, point.y, window, exclude ? &params : nullptr));
    PostMessageW(window, WM_NULL, 0, 0);
    return id;
}

// Returns false for ids it does not handle, including 0 from a dismissed menu, so callers can pass
// any tracked result straight through.
bool CMainWnd::OnMenuCommand(UINT id) {
    switch (id) {
    case MENU_REMOVE:
        if (list) RemoveItems(list->GetSelectedIndices());
        return true;
    case MENU_UNDO: Undo(); return true;
    case MENU_SELECT_ALL:
        if (list) list->SelectAll();
        return true;
    case MENU_REMOVE_MISSING:
        if (list) RemoveItems(list->GetMissingIndices());
        return true;
    case MENU_NEW_GROUP: NewGroup(); return true;
    case MENU_SETTINGS: ShowSettings(); return true;
    case MENU_ABOUT: ShowAbout(); return true;
    case MENU_SHOW_WINDOW: ShowMain(); return true;
    case MENU_EXIT: PostMessageW(window, WM_CLOSE, 0, 0); return true;
    default: return false;
    }
}

void CMainWnd::ShowItemMenu(WPARAM pointParam, LPARAM clicked) {
    PopupMenu menu;
    if (!menu.menu) return;
    const std::vector<int> selection = list ? list->GetSelectedIndices() : std::vector<int>{};
    // Single also covers an empty selection. The rename, options, location and properties entries
    // act on the clicked item, not on the selection.
    const bool single = selection.size() <= 1;
    const std::vector<LauncherItem>& items = state.groups[state.current].items;
    bool elevatable = false;
    for (int index : selection)
        if (index >= 0 && size_t(index) < items.size() && CanRunAsAdmin(items[size_t(index)].target)) {
            elevatable = true;
            break;
        }
    menu.AddKey(L"TEXT_OPEN", MENU_OPEN);
    SetMenuDefaultItem(menu.menu, MENU_OPEN, FALSE);
    menu.AddKey(L"TEXT_RUN_AS_ADMIN", MENU_RUN_AS_ADMIN, !elevatable);
    menu.Separator();
    if (single) {
        menu.AddKey(L"TEXT_RENAME_ITEM", MENU_RENAME_ITEM);
        menu.AddKey(L"TEXT_ITEM_OPTIONS", MENU_ITEM_OPTIONS);
        menu.AddKey(L"TEXT_OPEN_ITEM_LOCATION", MENU_OPEN_LOCATION);
    }
    menu.AddKey(L"TEXT_COPY_PATH", MENU_COPY_PATH);
    if (single) menu.AddKey(L"TEXT_PROPERTIES", MENU_PROPERTIES);
    HMENU groups = CreatePopupMenu();
    int entries = 0;
    if (groups)
        for (size_t g = 0; g < state.groups.size(); ++g)
            if (g != state.current) {
                AppendMenuW(groups, MF_STRING, MENU_MOVE_TO_GROUP_FIRST + g, state.groups[g].name.c_str());
                ++entries;
            }
    // Without other groups the submenu is never attached to the PopupMenu, so it has to be
    // destroyed here.
    if (entries > 0)
        AppendMenuW(menu.menu, MF_POPUP, reinterpret_cast<UINT_PTR>(groups), MenuText(L"TEXT_MOVE_TO_GROUP").c_str());
    else if (groups)
        DestroyMenu(groups);
    menu.Separator();
    menu.AddKey(L"TEXT_REMOVE_ITEM", MENU_REMOVE);

    const UINT id = TrackMenu(menu.menu, PointFromParam(pointParam), nullptr);
    // The items are read again after tracking. If clicked does not index into them, no command
    // runs, not even a shared one.
    const std::vector<LauncherItem>& now = state.groups[state.current].items;
    if (clicked < 0 || size_t(clicked) >= now.size()) return;
    const int index = int(clicked);
    // Commands on several items use the selection as it is after the menu closes.
    const std::vector<int> chosen = list ? list->GetSelectedIndices() : std::vector<int>{};
    switch (id) {
    case MENU_OPEN: OpenItems(chosen, false); break;
    case MENU_RUN_AS_ADMIN: OpenItems(chosen, true); break;
    case MENU_RENAME_ITEM: StartItemRename(index); break;
    case MENU_ITEM_OPTIONS: ShowItemOptions(index); break;
    case MENU_OPEN_LOCATION: OpenLocation(index); break;
    case MENU_COPY_PATH: CopyPath(chosen); break;
    case MENU_PROPERTIES: ShowProperties(index); break;
    default:
        // Any id from 1000 up is a group move: 1002 moves the items to group 2. Lower ids such as
        // MENU_REMOVE go to OnMenuCommand.
        if (id >= MENU_MOVE_TO_GROUP_FIRST)
            MoveItemsToGroup(chosen, int(id - MENU_MOVE_TO_GROUP_FIRST));
        else
            OnMenuCommand(id);
        break;
    }
}

void CMainWnd::ShowTabMenu(WPARAM pointParam, LPARAM tabParam) {
    PopupMenu menu;
    if (!menu.menu) return;
    // A tab index outside the groups, such as a click on the bar's empty space, gives -1, and then
    // only New group is offered.
    const int tab = tabParam >= 0 && tabParam < LPARAM(state.groups.size()) ? int(tabParam) : -1;
    if (tab >= 0) {
        menu.AddKey(L"TEXT_RENAME_GROUP", MENU_RENAME_GROUP);
        menu.Separator();
    }
    menu.AddKey(L"TEXT_NEW_GROUP_MENU", MENU_NEW_GROUP);
    if (tab >= 0) {
        menu.Separator();
        // Left is grayed on the first tab and right on the last. Delete is grayed while only one
        // group exists.
        menu.AddKey(L"TEXT_MOVE_GROUP_LEFT", MENU_MOVE_GROUP_LEFT, tab < 1);
        menu.AddKey(L"TEXT_MOVE_GROUP_RIGHT", MENU_MOVE_GROUP_RIGHT, size_t(tab) + 1 >= state.groups.size());
        menu.Separator();
        menu.AddKey(L"TEXT_DELETE_GROUP", MENU_DELETE_GROUP, state.groups.size() <= 1);
    }
    // The tab stays highlighted while its menu is open and is cleared once tracking returns.
    if (tabBar) tabBar->SetDropHighlight(tab >= 0 ? tab : TABBAR_NONE);
    const UINT id = TrackMenu(menu.menu, PointFromParam(pointParam), nullptr);
    if (tabBar) tabBar->SetDropHighlight(TABBAR_NONE);
    switch (id) {
    case MENU_RENAME_GROUP: StartGroupRename(tab); break;
    case MENU_DELETE_GROUP: DeleteGroup(tab); break;
    case MENU_MOVE_GROUP_LEFT: MoveGroup(tab, -1); break;
    case MENU_MOVE_GROUP_RIGHT: MoveGroup(tab, +1); break;
    default: OnMenuCommand(id); break;
    }
}

void CMainWnd::ShowEmptyAreaMenu(WPARAM pointParam) {
    PopupMenu menu;
    if (!menu.menu) return;
    const bool hasItems = !state.groups.empty() && !state.groups[state.current].items.empty();
    menu.AddKey(L"TEXT_UNDO", MENU_UNDO, state.undo.empty());
    menu.Separator();
    menu.AddKey(L"TEXT_SELECT_ALL", MENU_SELECT_ALL, !hasItems);
    menu.AddKey(L"TEXT_REMOVE_MISSING", MENU_REMOVE_MISSING, !list || list->GetMissingIndices().empty());
    menu.Separator();
    menu.AddKey(L"TEXT_NEW_GROUP_MENU", MENU_NEW_GROUP);
    OnMenuCommand(TrackMenu(menu.menu, PointFromParam(pointParam), nullptr));
}

void CMainWnd::ShowTitleBarMenu() {
    AControlBase* button = skin.GetControl(L"CMD_MENU");
    if (!button) return;
    PopupMenu menu;
    if (!menu.menu) return;
    menu.AddKey(L"TEXT_UNDO", MENU_UNDO, state.undo.empty());
    menu.Separator();
    menu.AddKey(L"TEXT_SELECT_ALL", MENU_SELECT_ALL);
    menu.AddKey(L"TEXT_REMOVE_SELECTED", MENU_REMOVE, !list || list->GetSelectedIndices().empty());
    menu.AddKey(L"TEXT_REMOVE_MISSING", MENU_REMOVE_MISSING, !list || list->GetMissingIndices().empty());
    menu.Separator();
    menu.AddKey(L"TEXT_NEW_GROUP_MENU", MENU_NEW_GROUP);
    menu.Separator();
    menu.AddKey(L"TEXT_SETTINGS", MENU_SETTINGS);
    menu.AddKey(L"TEXT_ABOUT", MENU_ABOUT);
    menu.Separator();
    menu.AddKey(L"TEXT_EXIT", MENU_EXIT);

    // Button rectangles are in skin coordinates. A right-to-left skin mirrors them across the
    // client width: with width 400, a button at 10..30 becomes 370..390.
    RECT rect = button->rect;
    if (skin.skinSettings.rightToLeft) {
        RECT client{};
        GetClientRect(window, &client);
        const LONG width = client.right - client.left;
        rect = RECT{width - button->rect.right, rect.top, width - button->rect.left, rect.bottom};
    }
    // Converts both corners to screen coordinates. The menu then opens at the button's
    // bottom-left, and the exclusion rectangle keeps it off the button.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    const UINT id = TrackMenu(menu.menu, POINT{rect.left, rect.bottom}, &rect);
    // The skin is still delivering "CMD_MENU": the command runs once that has returned.
    if (id) PostMessageW(window, WM_LAUNCHER_MENU_COMMAND, id, 0);
}

void CMainWnd::ShowTrayMenu(WPARAM pointParam) {
    PopupMenu menu;
    if (!menu.menu) return;
    std::wstring show = MenuText(L"TEXT_SHOW_WINDOW");
    // Text after a tab shows as the entry's right-aligned accelerator column. It is added only
    // when a hot key is set.
    if (settings.hotKeyKey) show += L"\t" + GetHotKeyText(settings.hotKeyModifiers, settings.hotKeyKey);
    menu.Add(show, MENU_SHOW_WINDOW);
    SetMenuDefaultItem(menu.menu, MENU_SHOW_WINDOW, FALSE);
    menu.Separator();
    menu.AddKey(L"TEXT_SETTINGS", MENU_SETTINGS);
    menu.AddKey(L"TEXT_ABOUT", MENU_ABOUT);
    menu.Separator();
    menu.AddKey(L"TEXT_EXIT", MENU_EXIT);
    OnMenuCommand(TrackMenu(menu.menu, PointFromParam(pointParam), nullptr));
}
