// Shared by the launcher's installer and uninstaller: the launcher's names, registry paths and
// the routines that find and remove its shortcuts. Paths are written with '/' separators.

string APP_EXE_NAME = "Tovikdock.exe";
string APP_CLASS_NAME = "TovikdockClass";
string SHORTCUT_FILE_NAME_ENG = "Tovikdock.lnk";
string PROGRAM_GROUP_NAME_ENG = "Tovikdock";
string SHORTCUT_FILE_NAME_KOR = "토빅독.lnk";
string PROGRAM_GROUP_NAME_KOR = "토빅독";
// The names for the current language (UpdateShortcutNames).
string SHORTCUT_FILE_NAME = SHORTCUT_FILE_NAME_ENG;
string PROGRAM_GROUP_NAME = PROGRAM_GROUP_NAME_ENG;
string UNINSTALLER_EXE_NAME = "Uninstall.exe";
string UNINSTALL_KEY = "HKCU/Software/Microsoft/Windows/CurrentVersion/Uninstall/Tovikdock/";
string SETTINGS_KEY = "HKCU/Software/Tovikdock/";
string LANGUAGE_VALUE = "HKCU/Software/Tovikdock/Language";
string SHOW_WITH_START_MENU_VALUE = "HKCU/Software/Tovikdock/ShowWithStartMenu";
string AUTOSTART_VALUE = "HKCU/Software/Microsoft/Windows/CurrentVersion/Run/Tovikdock";
string SHELL_FOLDERS_KEY = "HKCU/Software/Microsoft/Windows/CurrentVersion/Explorer/Shell Folders/";

// The language the launcher was set to; empty keeps the Windows language.
string OnGetLanguage() {
    return GetRegStr(LANGUAGE_VALUE);
}

void UpdateShortcutNames() {
    if (GetLanguage() == "korean") {
        SHORTCUT_FILE_NAME = SHORTCUT_FILE_NAME_KOR;
        PROGRAM_GROUP_NAME = PROGRAM_GROUP_NAME_KOR;
    } else {
        SHORTCUT_FILE_NAME = SHORTCUT_FILE_NAME_ENG;
        PROGRAM_GROUP_NAME = PROGRAM_GROUP_NAME_ENG;
    }
}

// A folder of the user's shell folders ("Programs", "Desktop") ending with '/'; empty when unknown.
string GetUserShellFolder(string name) {
    string folder = GetRegStr(SHELL_FOLDERS_KEY + name);
    if (folder == "") return "";
    return RemoveEndBS(folder) + "/";
}

string GetProgramGroupPath(string group) {
    string programs = GetUserShellFolder("Programs");
    if (programs == "") return "";
    return programs + group + "/";
}

string GetDesktopShortcutPath(string shortcut) {
    string desktop = GetUserShellFolder("Desktop");
    if (desktop == "") return "";
    return desktop + shortcut;
}

string GetLegacyStartMenuShortcutPath() {
    string programs = GetUserShellFolder("Programs");
    if (programs == "") return "";
    return programs + SHORTCUT_FILE_NAME_ENG;
}

// 1 when the file is gone afterwards: an empty path and a missing file count as removed.
int RemoveFileIfExists(string path) {
    if (path == "") return 1;
    if (!IsFile(path)) return 1;
    return DeleteFile(path);
}

// The shortcut in the group's folder, then the folder when it is empty.
int RemoveProgramGroup(string group, string shortcut) {
    string folder = GetProgramGroupPath(group);
    if (folder == "") return 1;
    if (!RemoveFileIfExists(folder + shortcut)) return 0;
    RemoveDirectory(folder);
    return 1;
}

// Every shortcut the installers of either language made; stops at the first failure.
int RemoveAllShortcuts() {
    if (!RemoveProgramGroup(PROGRAM_GROUP_NAME_KOR, SHORTCUT_FILE_NAME_KOR)) return 0;
    if (!RemoveProgramGroup(PROGRAM_GROUP_NAME_ENG, SHORTCUT_FILE_NAME_ENG)) return 0;
    if (!RemoveFileIfExists(GetDesktopShortcutPath(SHORTCUT_FILE_NAME_KOR))) return 0;
    if (!RemoveFileIfExists(GetDesktopShortcutPath(SHORTCUT_FILE_NAME_ENG))) return 0;
    return RemoveFileIfExists(GetLegacyStartMenuShortcutPath());
}

// Installer only: whether a desktop shortcut of either language exists.
int HasDesktopShortcut() {
    string kor = GetDesktopShortcutPath(SHORTCUT_FILE_NAME_KOR);
    string eng = GetDesktopShortcutPath(SHORTCUT_FILE_NAME_ENG);
    if (kor != "") {
        if (IsFile(kor)) return 1;
    }
    if (eng != "") {
        if (IsFile(eng)) return 1;
    }
    return 0;
}

// Installer only: the shortcuts of the language not in use.
int RemoveOtherLanguageShortcuts() {
    UpdateShortcutNames();
    if (PROGRAM_GROUP_NAME == PROGRAM_GROUP_NAME_KOR) {
        if (!RemoveProgramGroup(PROGRAM_GROUP_NAME_ENG, SHORTCUT_FILE_NAME_ENG)) return 0;
        return RemoveFileIfExists(GetDesktopShortcutPath(SHORTCUT_FILE_NAME_ENG));
    }
    if (!RemoveProgramGroup(PROGRAM_GROUP_NAME_KOR, SHORTCUT_FILE_NAME_KOR)) return 0;
    return RemoveFileIfExists(GetDesktopShortcutPath(SHORTCUT_FILE_NAME_KOR));
}
