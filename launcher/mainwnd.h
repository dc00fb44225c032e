// CMainWnd: the launcher's only top-level window, "TovikdockClass". It owns the skin that
// draws it, the groups and settings of the store, the undo stack, the rename editor, the drop
// target and the notification icon. It registers the skin tags "MyList" and "MyTabs", takes
// the skin's commands ("CMD_HIDE", "CMD_MENU") through IXSkinCallback and answers the
// launcher's application messages WM_LAUNCHER_SHOW to WM_LAUNCHER_COPY_PATH.
//
// Closing: the caption's close box, Alt+F4 and "CMD_HIDE" only hide the window; WM_CLOSE saves
// the settings and lets the window be destroyed, whose WM_DESTROY ends the message loop.
//
// The hot corner and the Start-menu following are in reach.cpp, the menus in menus.cpp, the
// settings and about dialogs in mainwnd_dialogs.cpp.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/controls.h"
#include "launcher/parts.h"
#include "launcher/regkey.h"
#include "launcher/store.h"
#include "skin/skin.h"

constexpr const wchar_t* LAUNCHER_WINDOW_CLASS = L"TovikdockClass";
// Resources of the launcher program.
constexpr int LAUNCHER_ICON_RESOURCE = 107;
constexpr int LAUNCHER_ACCELERATORS = 109;
constexpr int LAUNCHER_IDLE_COMMAND = 104;

// The application messages.
constexpr UINT WM_LAUNCHER_SHOW = WM_APP + 1;
constexpr UINT WM_LAUNCHER_OPEN_ITEMS = WM_APP + 2;
constexpr UINT WM_LAUNCHER_ITEM_MENU = WM_APP + 3;
constexpr UINT WM_LAUNCHER_MOVE_ITEMS = WM_APP + 4;
constexpr UINT WM_LAUNCHER_REMOVE_ITEMS = WM_APP + 5;
constexpr UINT WM_LAUNCHER_RENAME_ITEM = WM_APP + 6;
constexpr UINT WM_LAUNCHER_UNDO = WM_APP + 7;
constexpr UINT WM_LAUNCHER_ICONS_READY = WM_APP + 8;
constexpr UINT WM_LAUNCHER_DROP_ON_TAB = WM_APP + 9;
constexpr UINT WM_LAUNCHER_TAB_SELECTED = WM_APP + 10;
constexpr UINT WM_LAUNCHER_NEW_GROUP = WM_APP + 11;
constexpr UINT WM_LAUNCHER_TAB_MENU = WM_APP + 12;
constexpr UINT WM_LAUNCHER_RENAME_GROUP = WM_APP + 13;
constexpr UINT WM_LAUNCHER_EDIT_DONE = WM_APP + 14;
constexpr UINT WM_LAUNCHER_TRAY = WM_APP + 15;
constexpr UINT WM_LAUNCHER_EMPTY_MENU = WM_APP + 16;
constexpr UINT WM_LAUNCHER_COPY_PATH = WM_APP + 17;
// Posted to itself by the settings dialog's caller: reload the texts or the theme.
constexpr UINT WM_LAUNCHER_APPLY_LOOK = WM_APP + 100;
constexpr WPARAM LAUNCHER_LOOK_THEME = 1;
constexpr WPARAM LAUNCHER_LOOK_LANGUAGE = 2;

// Window timers: the hot-corner poll and the hide after a minimise animation.
constexpr UINT_PTR LAUNCHER_TIMER_HOT_CORNER = 1;
constexpr UINT_PTR LAUNCHER_TIMER_HIDE = 2;
constexpr UINT LAUNCHER_HIDE_DELAY_MS = 300;
constexpr UINT LAUNCHER_HOT_CORNER_POLL_MS = 100;
// The global hot key's identifier.
constexpr int LAUNCHER_HOTKEY_ID = 1;
// Constant alpha of the layered window.
constexpr BYTE LAUNCHER_ALPHA_LIGHT = 242;
constexpr BYTE LAUNCHER_ALPHA_DARK = 250;
// Window size at creation and minimum tracking size, at 96 DPI.
constexpr int LAUNCHER_WINDOW_WIDTH = 640;
constexpr int LAUNCHER_WINDOW_HEIGHT = 480;
constexpr int LAUNCHER_MIN_WIDTH = 260;
constexpr int LAUNCHER_MIN_HEIGHT = 180;
// Skin settings of the launcher: corner grips and top border at 96 DPI, widest border.
constexpr int LAUNCHER_CORNER_GRIP = 20;
constexpr int LAUNCHER_TOP_BORDER = 4;
constexpr int LAUNCHER_MAX_BORDER = 8;
// The rename editor's colours in dark mode.
constexpr COLORREF LAUNCHER_DARK_EDIT_TEXT = 0xEBEBEB;
constexpr COLORREF LAUNCHER_DARK_EDIT_BACK = 0x373737;

// "Tovikdock", or the product's Korean name when the Korean language file is loaded.
std::wstring GetAppName();
// "1.0.0.0" without trailing ".0" groups while more than one '.' remains: "1.0".
std::wstring ShortVersion(const std::wstring& version);
// programFolder (with its trailing '\') + "skin.zip" when that file exists, else + "skin\".
std::wstring GetSkinLocation(const std::wstring& programFolder);

class CMainWnd : public IXSkinCallback, public ILauncherDropTargetCallback {
public:
    CMainWnd();
    ~CMainWnd() override;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // Creates the window, loads the settings, the skin and the groups and shows the window
    // unless startHidden. False, after the message that explains it, when the skin is missing
    // or does not load, or drop registration is refused; false without a message when no
    // window could be made.
    bool Create(bool startHidden);
    // Loads the skin into the window; false when the load fails or "MyList" or "MyTabs" is
    // missing.
    bool ApplySkin();
    // ApplySkin again (theme or language change); a failure shows the error and ends the
    // program.
    void ReloadSkin();
    // TEXT_SKIN_LOAD_ERROR for location, a line break and the skin's last error text.
    std::wstring SkinErrorMessage(const std::wstring& location);
    bool IsDarkTheme();
    void OnThemeChanged();
    void ShowMain();
    void HideMain();
    void UpdateTabBarWidth();
    // Shows the current groups in the tab bar and the current group in the list.
    void RefreshViews();
    // Saves next; on success it becomes the state (with an undo snapshot when asked). A failed
    // save writes the unchanged state back and shows TEXT_SAVE_ITEMS_ERROR.
    bool CommitChange(std::vector<LauncherGroup> next, size_t nextCurrent, bool withUndo);
    void ApplyTopMost();
    void ApplyHotKey();
    void ApplyHotCorner();
    // Destroys the members in the order of shutdown (the window is gone by then).
    void DestroyMembers();

    // The window procedure's handler: true when handled, with its result.
    bool ProcessWindowMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // IXSkinCallback
    void OnCommand(UINT id, const wchar_t* name) override;

    // ILauncherDropTargetCallback (mainwnd_drop.cpp): over the list region the list's insertion
    // marker, over a tab that tab's highlight.
    bool CanDropAt(POINT screenPoint) override;
    void OnDragLeave() override;
    bool OnDropFiles(const std::vector<std::wstring>& paths, POINT screenPoint) override;
    // Whether a screen point lies in the list region (the list's parent control, else the list),
    // with the point clamped into the list and made list-relative.
    bool ListDropPoint(POINT screenPoint, POINT& listPoint);
    // The tab under a screen point; -1 without one or without a tab bar.
    int TabFromScreenPoint(POINT screenPoint);

    // --- Group and item operations with undo (operations.cpp) ---------------------------------
    // Each works on a copy of the groups and commits it through CommitChange; a refused save
    // changes nothing. Indices are positions in the current group (items) or the group vector.
    // Undoes the newest committed change; a snapshot whose save fails stays on the stack.
    virtual void Undo();
    // Inserts the paths as new items of group at position (negative: at the end), skipping
    // paths already in the group; shown in the current group, new and duplicate items become
    // the selection.
    virtual void AddFiles(const std::vector<std::wstring>& paths, int group, int position);
    // Removes the items, asking first when there are two or more.
    virtual void RemoveItems(std::vector<int> indices);
    // Moves the items to another group, which keeps one item per target.
    virtual void MoveItemsToGroup(const std::vector<int>& indices, int group);
    // Moves the list's selection as one block to insertion position (0 to the item count).
    virtual void MoveItems(int position);
    // The item's name, arguments and start folder through the item-options dialog.
    virtual void ShowItemOptions(int index);
    virtual void StartItemRename(int index);
    virtual void StartGroupRename(int index);
    // Applies (or drops) the rename editor's text when it reports WM_LAUNCHER_EDIT_DONE.
    virtual void ApplyRename(bool commit);
    virtual void NewGroup();
    virtual void DeleteGroup(int index);
    virtual void MoveGroup(int index, int direction);

    // Seams of the pieces that come with the dialogs and the rename editor. The options dialog
    // edits the three fields in place and answers true for OK.
    virtual bool RunItemOptionsDialog(std::wstring& name, std::wstring& arguments, std::wstring& startFolder);
    // Opens the rename editor over rect (window client coordinates); false when it cannot.
    virtual bool OpenRenameEditor(const RECT& rect, const std::wstring& text, HFONT font, bool multiLine);
    // The text the rename editor committed.
    virtual std::wstring RenameResult();
    // The group rename editor's rectangle over tab index (window client coordinates) and the
    // tab bar's font; false when the tab is not laid out.
    bool GroupRenameRect(size_t index, RECT& rect, HFONT& font);

    // --- Item actions (actions.cpp) --------------------------------------------------------------
    // Starts the items through the shell, elevated when asked; failures are reported per item.
    virtual void OpenItems(const std::vector<int>& indices, bool elevated);
    virtual void OpenLocation(int index);
    virtual void ShowProperties(int index);
    // Puts the targets, one per line, on the clipboard.
    virtual void CopyPath(const std::vector<int>& indices);

    // The settings dialog; on OK the new settings are saved and applied (mainwnd_dialogs.cpp).
    virtual void ShowSettings();
    virtual void ShowAbout();
    // WM_LAUNCHER_APPLY_LOOK: the language (LAUNCHER_LOOK_LANGUAGE) or theme that the settings
    // changed, applied once the command that opened the dialog has returned.
    void ApplyLookChange(WPARAM change);

    // --- Menus (menus.cpp) ------------------------------------------------------------------------
    // Shows menu at a screen point (below exclude, vertically, when given) and returns the chosen
    // command, or 0. Tests replace it.
    virtual UINT TrackMenu(HMENU menu, POINT point, const RECT* exclude);
    // Runs a command shared by several menus; false for any other identifier.
    bool OnMenuCommand(UINT id);
    // The menus; points are screen points packed as in the application messages.
    virtual void ShowTitleBarMenu();
    virtual void ShowItemMenu(WPARAM point, LPARAM index);
    virtual void ShowTabMenu(WPARAM point, LPARAM index);
    virtual void ShowTrayMenu(WPARAM point);
    virtual void ShowEmptyAreaMenu(WPARAM point);
    // One poll of the hot corner (timer 1): shows the window after the cursor rested 300 ms in
    // the corner's zone, once until the cursor leaves it.
    virtual void PollHotCorner();
    // The Start-menu following for a foreground change to window (null: none).
    void FollowStartMenu(HWND foreground);
    // Shows a message box owned by owner (caption GetAppName) and returns its answer.
    virtual int ShowMessage(HWND owner, const std::wstring& text, UINT flags);

    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    LauncherGroupState state;
    LauncherSettings settings;
    XXSkin skin;
    MyListControl* list = nullptr;
    MyTabBar* tabBar = nullptr;
    LauncherDropTarget dropTarget;
    TrayIcon trayIcon;
    InlineEdit renameEditor;
    int renameKind = 0;
    int renameIndex = -1;
    std::wstring renameTarget;
    bool dark = false;
    HBRUSH darkEditBrush = nullptr;
    uint64_t hotCornerDwellStart = 0;
    bool hotCornerArmed = true;
    bool dialogOpen = false;
    bool shownByStartMenu = false;
    HWINEVENTHOOK foregroundHook = nullptr;
    HICON largeIcon = nullptr;
    HICON smallIcon = nullptr;

    // Where the program's files are (with a trailing '\') and its registry key; tests point
    // them elsewhere.
    std::wstring programFolder;
    LauncherRegistry* registry = &LauncherRegistry::Default();
    // The Run key of autostart; null: HKEY_CURRENT_USER's.
    LauncherRegistry* runKey = nullptr;
    // The window's DPI (GetDpiForWindow where present, 96 without a window).
    UINT (*windowDpi)(HWND) = nullptr;
    // WM_DESTROY posts WM_QUIT; tests that run their own loop turn it off.
    bool quitOnDestroy = true;
    // The shell calls of the item actions; tests replace them. showObjectProperties null: looked
    // up in shell32 (ordinal 178) at first use.
    BOOL(WINAPI* shellExecute)(SHELLEXECUTEINFOW* info) = ShellExecuteExW;
    BOOL(WINAPI* showObjectProperties)(HWND owner, DWORD type, PCWSTR object, PCWSTR page) = nullptr;

    // The live window, for the foreground event callback.
    static CMainWnd* current;

private:
    static LRESULT CALLBACK WindowProc(HWND target, UINT message, WPARAM wParam, LPARAM lParam);
    bool RegisterWindowClass();
    void ToggleWindow();
    void StoreWindowRect();
    bool HandleAppMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
};
