// The five menus: their entries in each state (texts with their shortcut parts, grayed, default,
// the move-to-group submenu's identifiers) read from the menu handle that reaches TrackMenu, the
// command each choice runs, a real tracked menu read from its "#32768" window and chosen by
// keys, Exit, and a skin reload run from the title-bar menu while the skin delivers "CMD_MENU".
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/lang.h"
#include "launcher/hotkey.h"
#include "launcher/mainwnd.h"
#include "launcher/menus.h"
#include "launcher/system.h"
#include "launcher_test_util.h"
#include "main_window_test.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// Installed in SetUpTestSuite as the system's queries, so these tests see animations and high
// contrast as off whatever the host reports.
bool NoAnimations() { return false; }
bool NoHighContrast() { return false; }

// Turns a menu text into ASCII so expected entries can be written literally: a tab becomes the two
// characters \t and any non-ASCII character becomes '?'. For example "Open", a tab and "Enter"
// become "Open\tEnter".
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c == L'\t' ? std::string("\\t") : c < 128 ? std::string(1, char(c)) : std::string("?");
    return out;
}

// One entry as "id text [grayed] [default]", a separator as "-", a submenu as
// "> text {id text, ...}".
std::vector<std::string> ReadMenu(HMENU menu) {
    std::vector<std::string> entries;
    // Reads the menu item by item in position order; submenus are read recursively.
    const int count = GetMenuItemCount(menu);
    // FALSE asks for the default item's command identifier, which is then compared with each
    // item's wID.
    const UINT defaultId = GetMenuDefaultItem(menu, FALSE, 0);
    for (int i = 0; i < count; ++i) {
        // Texts longer than 255 characters are cut short.
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 256;
        // The return value is not checked; a failed read leaves the zeroed info and an empty text.
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        if (info.fType & MFT_SEPARATOR) {
            entries.push_back("-");
            continue;
        }
        if (info.hSubMenu) {
            std::string sub = "> " + Narrow(text) + " {";
            for (const std::string& entry : ReadMenu(info.hSubMenu)) sub += entry + ";";
            entries.push_back(sub + "}");
            continue;
        }
        std::string entry = std::to_string(info.wID) + " " + Narrow(text);
        if (info.fState & MFS_GRAYED) entry += " [grayed]";
        if (info.wID == defaultId) entry += " [default]";
        entries.push_back(entry);
    }
    return entries;
}

// For example, {0, 2} becomes "[0,2]".
std::string Join(const std::vector<int>& indices) {
    std::string text = "[";
    for (size_t i = 0; i < indices.size(); ++i) text += (i ? "," : "") + std::to_string(indices[i]);
    return text + "]";
}

// Records each menu instead of showing it and returns the chosen identifier in choice; the command
// methods only log their arguments, so every test can see which command a choice would run.
class MenuMainWnd : public QuietMainWnd {
public:
    MenuMainWnd(const std::wstring& folder, LauncherRegistry& key) : QuietMainWnd(folder, key) {}
    UINT TrackMenu(HMENU menu, POINT point, const RECT* exclude) override {
        // With realTracking set, the base class shows and tracks the menu for real.
        if (realTracking) return CMainWnd::TrackMenu(menu, point, exclude);
        shown = ReadMenu(menu);
        trackedAt = point;
        // {-1, -1, -1, -1} means no exclusion rectangle was passed.
        excluded = exclude ? *exclude : RECT{-1, -1, -1, -1};
        // choice stands for the user's pick; 0 means the menu was dismissed.
        return choice;
    }
    void OpenItems(const std::vector<int>& i, bool elevated) override {
        log.push_back(std::string(elevated ? "OpenElevated " : "Open ") + Join(i));
    }
    void StartItemRename(int i) override { log.push_back("StartItemRename " + std::to_string(i)); }
    void ShowItemOptions(int i) override { log.push_back("ShowItemOptions " + std::to_string(i)); }
    void OpenLocation(int i) override { log.push_back("OpenLocation " + std::to_string(i)); }
    void CopyPath(const std::vector<int>& i) override { log.push_back("CopyPath " + Join(i)); }
    void ShowProperties(int i) override { log.push_back("ShowProperties " + std::to_string(i)); }
    void MoveItemsToGroup(const std::vector<int>& i, int g) override {
        log.push_back("MoveItemsToGroup " + Join(i) + " " + std::to_string(g));
    }
    void RemoveItems(std::vector<int> i) override { log.push_back("RemoveItems " + Join(i)); }
    void Undo() override { log.push_back("Undo"); }
    void NewGroup() override { log.push_back("NewGroup"); }
    void StartGroupRename(int i) override { log.push_back("StartGroupRename " + std::to_string(i)); }
    void DeleteGroup(int i) override { log.push_back("DeleteGroup " + std::to_string(i)); }
    void MoveGroup(int i, int d) override { log.push_back("MoveGroup " + std::to_string(i) + " " + std::to_string(d)); }
    void ShowSettings() override {
        // The log records whether settings opened synchronously from within a skin command.
        log.push_back(insideSkinCommand ? "ShowSettings inside the command" : "ShowSettings");
        // The hook lets a test change settings from inside ShowSettings, as a settings dialog
        // would.
        if (onSettings) onSettings(*this);
    }
    void ShowAbout() override { log.push_back("ShowAbout"); }
    void OnCommand(UINT id, const wchar_t* name) override {
        // The flag is raised only around the base handler, so ShowSettings can tell if it runs
        // during the skin's command.
        insideSkinCommand = true;
        CMainWnd::OnCommand(id, name);
        insideSkinCommand = false;
    }

    bool realTracking = false;
    UINT choice = 0;
    std::vector<std::string> shown;
    POINT trackedAt{};
    RECT excluded{};
    std::vector<std::string> log;
    bool insideSkinCommand = false;
    // Called from ShowSettings when set.
    void (*onSettings)(MenuMainWnd&) = nullptr;
};

class LauncherMenus : public MainWindowTest {
protected:
    // Runs once for the suite, before any window is made.
    static void SetUpTestSuite() {
        MainWindowTest::SetUpTestSuite();
        GetLauncherSystem().animationsOn = NoAnimations;
        GetLauncherSystem().highContrastOn = NoHighContrast;
    }
    void SetUp() override {
        MainWindowTest::SetUp();
        // Three groups; the second (current) holds a program, a folder and a missing file.
        exe = dir.Path(L"tool.exe");
        const char bytes[] = "MZ";
        // tool.exe exists as a two-byte file, so the program item is not missing.
        ASSERT_TRUE(dir.WriteBytes(L"tool.exe", bytes, 2));
        key.PutMulti(L"GroupNames", {L"One", L"Two", L"Three"});
        // Group 1 holds bare paths: a program, the folder itself and a file that does not exist.
        // Groups 0 and 2 have no stored items.
        key.PutMulti(L"Group1", {exe, dir.Folder(), dir.Path(L"gone.exe")});
        key.PutDword(L"CurrentGroup", 1);
    }

    TestRegistryKey key;
    std::wstring exe;
};

}  // namespace

TEST_F(LauncherMenus, TheItemMenuFollowsTheSelection) {
    MenuMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    ASSERT_TRUE(main.list);
    // The submenu lists every group but the current one; its identifiers are 1000 plus the group
    // index, so 1001 is left out.
    const std::string tail = "> Move to group {1000 One;1002 Three;}";
    struct Case {
        std::vector<int> selection;
        std::vector<std::string> entries;
    } cases[] = {
        {{0},
         {"1 Open\\tEnter [default]", "2 Run as administrator", "-", "3 Rename\\tF2", "4 Launch options...",
          "5 Open location", "6 Copy path\\tCtrl+C", "7 Properties\\tAlt+Enter", tail, "-", "8 Remove\\tDelete"}},
        // A folder cannot be run as administrator.
        {{1},
         {"1 Open\\tEnter [default]", "2 Run as administrator [grayed]", "-", "3 Rename\\tF2",
          "4 Launch options...", "5 Open location", "6 Copy path\\tCtrl+C", "7 Properties\\tAlt+Enter", tail, "-",
          "8 Remove\\tDelete"}},
        {{0, 1, 2},
         {"1 Open\\tEnter [default]", "2 Run as administrator", "-", "6 Copy path\\tCtrl+C", tail, "-",
          "8 Remove\\tDelete"}},
    };
    for (const Case& c : cases) {
        main.list->SetSelection(c.selection);
        // The point is packed into the WPARAM as x and y; the second argument is the clicked
        // item's index.
        main.ShowItemMenu(MAKEWPARAM(120, 90), c.selection[0]);
        EXPECT_EQ(main.shown, c.entries) << c.selection.size();
        EXPECT_EQ(main.trackedAt.x, 120);
        EXPECT_EQ(main.trackedAt.y, 90);
        EXPECT_EQ(main.excluded.left, -1) << "no exclusion rectangle";
    }

    // One group only: no move-to-group entry.
    main.state.groups.erase(main.state.groups.begin() + 2);
    main.state.groups.erase(main.state.groups.begin());
    main.state.current = 0;
    main.list->SetSelection({0});
    main.ShowItemMenu(0, 0);
    // rfind with position 0 tests for a "> " prefix, the form ReadMenu gives a submenu.
    for (const std::string& entry : main.shown) EXPECT_EQ(entry.rfind("> ", 0), std::string::npos) << entry;
}

TEST_F(LauncherMenus, EveryItemMenuChoiceRunsItsCommand) {
    MenuMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    struct Case {
        UINT choice;
        std::string logged;   // empty: nothing runs
    } cases[] = {
        {MENU_OPEN, "Open [0,2]"},          {MENU_RUN_AS_ADMIN, "OpenElevated [0,2]"},
        {MENU_RENAME_ITEM, "StartItemRename 2"}, {MENU_ITEM_OPTIONS, "ShowItemOptions 2"},
        {MENU_OPEN_LOCATION, "OpenLocation 2"}, {MENU_COPY_PATH, "CopyPath [0,2]"},
        {MENU_PROPERTIES, "ShowProperties 2"}, {MENU_REMOVE, "RemoveItems [0,2]"},
        {1000, "MoveItemsToGroup [0,2] 0"},  {1002, "MoveItemsToGroup [0,2] 2"},
        {0, ""},
    };
    for (const Case& c : cases) {
        main.list->SetSelection({0, 2});
        main.log.clear();
        main.choice = c.choice;
        // Item 2 is clicked: single-item commands act on it, and the others act on the whole
        // selection, [0,2].
        main.ShowItemMenu(0, 2);
        EXPECT_EQ(main.log, c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged})
            << c.choice;
    }
    // The clicked item went away while the menu was open: nothing runs.
    main.choice = MENU_OPEN;
    main.log.clear();
    // Index 3 lies past the group's three items.
    main.ShowItemMenu(0, 3);
    EXPECT_TRUE(main.log.empty());
}

TEST_F(LauncherMenus, TheTabMenuGraysAtTheEdgesAndHighlightsItsTab) {
    MenuMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    const std::vector<std::string> outside{"12 New group"};
    struct Case {
        LPARAM tab;
        std::vector<std::string> entries;
    } cases[] = {
        {-1, outside},
        {7, outside},
        {0, {"13 Rename group", "-", "12 New group", "-", "15 Move left [grayed]", "16 Move right", "-", "14 Delete group"}},
        {1, {"13 Rename group", "-", "12 New group", "-", "15 Move left", "16 Move right", "-", "14 Delete group"}},
        {2, {"13 Rename group", "-", "12 New group", "-", "15 Move left", "16 Move right [grayed]", "-", "14 Delete group"}},
    };
    for (const Case& c : cases) {
        main.ShowTabMenu(MAKEWPARAM(5, 6), c.tab);
        EXPECT_EQ(main.shown, c.entries) << c.tab;
    }
    // The highlight is on while tracking and off afterwards.
    struct Watch : MenuMainWnd {
        using MenuMainWnd::MenuMainWnd;
        UINT TrackMenu(HMENU menu, POINT point, const RECT* exclude) override {
            highlighted = tabBar->dropIndex;
            return MenuMainWnd::TrackMenu(menu, point, exclude);
        }
        // -5 is not a tab index.
        int highlighted = -5;
    };
    DestroyWindow(main.window);
    Watch watch(dir.Folder(), key);
    ASSERT_TRUE(watch.Create(false));
    // Tab 2 is highlighted during tracking, and the highlight is gone once ShowTabMenu returns.
    watch.ShowTabMenu(0, 2);
    EXPECT_EQ(watch.highlighted, 2);
    EXPECT_EQ(watch.tabBar->dropIndex, TABBAR_NONE);

    const struct {
        UINT choice;
        const char* logged;
    } commands[] = {{MENU_RENAME_GROUP, "StartGroupRename 1"}, {MENU_DELETE_GROUP, "DeleteGroup 1"},
                    {MENU_MOVE_GROUP_LEFT, "MoveGroup 1 -1"},  {MENU_MOVE_GROUP_RIGHT, "MoveGroup 1 1"},
                    {MENU_NEW_GROUP, "NewGroup"}};
    for (const auto& c : commands) {
        watch.log.clear();
        watch.choice = c.choice;
        // Tab 1 is clicked: the group commands get index 1, and moves get -1 for left and +1 for
        // right.
        watch.ShowTabMenu(0, 1);
        EXPECT_EQ(watch.log, std::vector<std::string>{c.logged});
    }
    // One group: deleting it is grayed.
    watch.state.groups.resize(1);
    watch.state.current = 0;
    watch.choice = 0;
    watch.ShowTabMenu(0, 0);
    EXPECT_EQ(watch.shown.back(), "14 Delete group [grayed]");
}

TEST_F(LauncherMenus, TheEmptyAreaAndTitleBarMenusGrayWhatCannotRun) {
    MenuMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    // Waits up to 60 times 50 ms for the icon loader to mark gone.exe missing, since "Remove
    // missing items" depends on it.
    for (int wait = 0; wait < 60 && main.list->GetMissingIndices().empty(); ++wait) PumpMessagesFor(50);
    // With no selection, the title-bar menu grays "Remove selected items".
    main.list->SetSelection({});
    main.ShowEmptyAreaMenu(MAKEWPARAM(7, 8));
    EXPECT_EQ(main.shown, (std::vector<std::string>{"9 Undo\\tCtrl+Z [grayed]", "-", "10 Select all\\tCtrl+A",
                                                    "11 Remove missing items", "-", "12 New group"}));
    main.ShowTitleBarMenu();
    EXPECT_EQ(main.shown,
              (std::vector<std::string>{"9 Undo\\tCtrl+Z [grayed]", "-", "10 Select all\\tCtrl+A",
                                        "8 Remove selected items\\tDelete [grayed]", "11 Remove missing items", "-",
                                        "12 New group", "-", "17 Settings...\\tF5", "18 About\\tF1", "-", "20 Exit"}));
    // Under the menu button: its screen rectangle excluded, the point at its left-bottom corner.
    RECT button = main.skin.GetControl(L"CMD_MENU")->rect;
    MapWindowPoints(main.window, nullptr, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_TRUE(EqualRect(&main.excluded, &button));
    EXPECT_EQ(main.trackedAt.x, button.left);
    EXPECT_EQ(main.trackedAt.y, button.bottom);

    // An empty group with an undo step and a selection elsewhere.
    main.state.undo.push_back(UndoSnapshot{main.state.groups, main.state.current});
    // With the group empty, Select all and Remove missing items have nothing to act on and are
    // grayed.
    main.state.groups[1].items.clear();
    main.RefreshViews();
    main.ShowEmptyAreaMenu(0);
    EXPECT_EQ(main.shown, (std::vector<std::string>{"9 Undo\\tCtrl+Z", "-", "10 Select all\\tCtrl+A [grayed]",
                                                    "11 Remove missing items [grayed]", "-", "12 New group"}));

    // Shared commands; the title bar's run after the skin's command returned.
    main.state.groups[1].items = {LauncherItem{exe}, LauncherItem{dir.Path(L"gone.exe")}};
    main.RefreshViews();
    // The icons are asked for again so the new items' missing state is known before the commands
    // run.
    main.list->RequestIcons();
    for (int wait = 0; wait < 60 && main.list->GetMissingIndices().empty(); ++wait) PumpMessagesFor(50);
    ASSERT_EQ(main.list->GetMissingIndices(), std::vector<int>{1});
    const struct {
        UINT choice;
        const char* logged;
    } commands[] = {{MENU_UNDO, "Undo"}, {MENU_NEW_GROUP, "NewGroup"}, {MENU_REMOVE_MISSING, "RemoveItems [1]"},
                    {MENU_SETTINGS, "ShowSettings"}, {MENU_ABOUT, "ShowAbout"}};
    for (const auto& c : commands) {
        main.choice = c.choice;
        main.log.clear();
        // A skin command from the menu button shows the title-bar menu; the chosen command is
        // posted, so nothing is logged until messages are pumped.
        main.OnCommand(0, L"CMD_MENU");
        EXPECT_TRUE(main.log.empty()) << "posted";
        PumpMessagesUntilIdle(500);
        EXPECT_EQ(main.log, std::vector<std::string>{c.logged});
    }
    // Select all acts directly on the list, selecting both items.
    main.choice = MENU_SELECT_ALL;
    main.ShowEmptyAreaMenu(0);
    EXPECT_EQ(main.list->GetSelectedIndices(), (std::vector<int>{0, 1}));
    // Remove from the title-bar menu takes the current selection, [0,1].
    main.choice = MENU_REMOVE;
    main.log.clear();
    main.OnCommand(0, L"CMD_MENU");
    PumpMessagesUntilIdle(500);
    EXPECT_EQ(main.log, std::vector<std::string>{"RemoveItems [0,1]"});
}

TEST_F(LauncherMenus, TheNotificationMenuShowsTheHotKeyAndExitSavesAndEnds) {
    MenuMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    main.ShowTrayMenu(MAKEWPARAM(300, 400));
    EXPECT_EQ(main.shown, (std::vector<std::string>{"19 Open Tovikdock\\t" + Narrow(GetHotKeyText(3, 'L')) + " [default]",
                                                    "-", "17 Settings...\\tF5", "18 About\\tF1", "-", "20 Exit"}));
    // The hot-key text is checked to start with the modifier names.
    EXPECT_EQ(Narrow(GetHotKeyText(3, 'L')).rfind("Ctrl+Alt+", 0), 0u);
    // With no key, the entry loses its shortcut part.
    main.settings.hotKeyKey = 0;
    main.ShowTrayMenu(0);
    EXPECT_EQ(main.shown.front(), "19 Open Tovikdock [default]");

    main.choice = MENU_SHOW_WINDOW;
    main.ShowTrayMenu(0);
    EXPECT_TRUE(IsWindowVisible(main.window));
    main.choice = MENU_EXIT;
    // The stored values are deleted first, so MainWindowRect existing afterwards shows that Exit
    // saved the settings.
    RegDeleteTreeW(key.root, key.subKey.c_str());
    HWND window = main.window;
    main.ShowTrayMenu(0);
    EXPECT_TRUE(IsWindow(window)) << "WM_CLOSE is posted";
    PumpMessagesUntilIdle(1000);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(key.Exists(L"MainWindowRect")) << "the settings were saved";
    EXPECT_FALSE(main.OnMenuCommand(0));
    EXPECT_FALSE(main.OnMenuCommand(MENU_OPEN));
}

TEST_F(LauncherMenus, ARealMenuIsReadFromItsWindowAndChosenByKeys) {
    MenuMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    main.realTracking = true;
    // These are static because the timer callback is a lambda without captures, converted to a
    // TIMERPROC.
    static std::vector<std::string> seen;
    static int keysSent = 0;
    seen.clear();
    keysSent = 0;
    // While the menu runs its loop, a timer of this thread reads it and presses Down and Enter.
    SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
        // "#32768" is the system class of popup menu windows.
        HWND popup = FindWindowW(L"#32768", nullptr);
        // Until the menu is visible the timer keeps ticking, and keysSent stops a second read.
        if (!popup || !IsWindowVisible(popup) || keysSent) return;
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
        seen = ReadMenu(menu);
        keysSent = 1;
        KillTimer(nullptr, id);
        // No item is highlighted at first, so Down selects the first entry and Enter chooses it.
        PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
    });
    main.ShowTrayMenu(MAKEWPARAM(200, 200));
    EXPECT_EQ(keysSent, 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().rfind("19 Open Tovikdock\\t", 0), 0u) << seen.front();
    EXPECT_EQ(seen.back(), "20 Exit");
    EXPECT_TRUE(IsWindowVisible(main.window)) << "the first entry shows the window";
}

TEST_F(LauncherMenus, AReloadFromTheTitleBarMenuRunsAfterTheSkinsCommand) {
    MenuMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    AControlBase* button = main.skin.GetControl(L"CMD_MENU");
    ASSERT_TRUE(button);
    // A theme change and a language change (which reloads the skin whatever the theme) made in
    // the settings.
    const struct {
        void (*change)(MenuMainWnd&);
        BYTE alpha;
    } cases[] = {
        {[](MenuMainWnd& m) {
             // Dark mode is chosen and applied through the theme-change path.
             m.settings.themeMode = 2;
             m.OnThemeChanged();
         },
         LAUNCHER_ALPHA_DARK},
        {[](MenuMainWnd& m) {
             // Light mode is chosen and the skin is reloaded directly.
             m.settings.themeMode = 1;
             m.dark = m.IsDarkTheme();
             m.ReloadSkin();
         },
         LAUNCHER_ALPHA_LIGHT},
    };
    for (const auto& c : cases) {
        main.onSettings = c.change;
        main.choice = MENU_SETTINGS;
        main.log.clear();
        // A fresh list may be allocated where the old one was, so the old one is marked
        // instead of compared by address: a reloaded skin's list carries its document tag.
        main.list->tagName = L"before the reload";
        // The skin delivers the button's command from its queue, as after a click.
        main.skin.postedCommands.push_back(button->id);
        main.skin.ProcessPostCommand();
        EXPECT_TRUE(main.log.empty());
        PumpMessagesUntilIdle(1000);
        EXPECT_EQ(main.log, std::vector<std::string>{"ShowSettings"});
        ASSERT_TRUE(IsWindow(main.window));
        ASSERT_TRUE(main.list && main.tabBar);
        EXPECT_FALSE(main.list->tagName == L"before the reload") << "the skin was loaded again";
        BYTE alpha = 0;
        // The layered window's alpha shows which theme the reloaded skin applied.
        GetLayeredWindowAttributes(main.window, nullptr, &alpha, nullptr);
        EXPECT_EQ(alpha, c.alpha);
        // The reload replaced the controls, so the button is looked up again.
        button = main.skin.GetControl(L"CMD_MENU");
        ASSERT_TRUE(button);
        EXPECT_TRUE(main.messages.empty());
    }
    // The reloaded skin still delivers its commands.
    main.choice = MENU_ABOUT;
    main.log.clear();
    main.skin.postedCommands.push_back(button->id);
    main.skin.ProcessPostCommand();
    PumpMessagesUntilIdle(500);
    EXPECT_EQ(main.log, std::vector<std::string>{"ShowAbout"});
}
