// The launcher's five pop-up menus (item, group tab, empty area, title bar, notification icon):
// their command identifiers. The menus are built from language texts on demand by CMainWnd
// (menus.cpp), tracked by CMainWnd::TrackMenu and destroyed afterwards.
#pragma once
#include <windows.h>

enum LauncherMenuCommand : UINT {
    MENU_OPEN = 1,
    MENU_RUN_AS_ADMIN = 2,
    MENU_RENAME_ITEM = 3,
    MENU_ITEM_OPTIONS = 4,
    MENU_OPEN_LOCATION = 5,
    MENU_COPY_PATH = 6,
    MENU_PROPERTIES = 7,
    MENU_REMOVE = 8,
    MENU_UNDO = 9,
    MENU_SELECT_ALL = 10,
    MENU_REMOVE_MISSING = 11,
    MENU_NEW_GROUP = 12,
    MENU_RENAME_GROUP = 13,
    MENU_DELETE_GROUP = 14,
    MENU_MOVE_GROUP_LEFT = 15,
    MENU_MOVE_GROUP_RIGHT = 16,
    MENU_SETTINGS = 17,
    MENU_ABOUT = 18,
    MENU_SHOW_WINDOW = 19,
    MENU_EXIT = 20,
    // The item menu's move-to-group submenu: this plus the group's index.
    MENU_MOVE_TO_GROUP_FIRST = 1000,
};

// Posted by the title-bar menu with a chosen command in wParam, so that the command runs after
// the skin has finished delivering "CMD_MENU" (a command may reload the skin).
constexpr UINT WM_LAUNCHER_MENU_COMMAND = WM_APP + 18;
