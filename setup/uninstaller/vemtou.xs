// The launcher's uninstaller. OnInit finds the installation; DoAction (the action button,
// Enter, or at once with "/S") closes the launcher, lets it remove its Run value, removes its
// files, shortcuts and uninstall key and, when the box is ticked, its groups and settings.
// Exit codes: 0 done (or cancelled), 1 a silent run that could not finish, 904 no
// installation, 905 not x64 Windows, 906 an installation registered in a folder that holds
// other programs' or the user's own files (a drive root, the Windows or a system folder, a
// Program Files folder itself, the profile, Desktop or Documents): nothing is removed there,
// since files of our names in such a folder may be someone else's.

string INSTALL_FOLDER = "";
int FINISHED = 0;
int REFUSED = 0;   // the install folder is protected: the action does nothing

SetEventHandler(SKINEVENT_ONINIT, "OnInit();");

void OnInit() {
    int silent = IsCommandLineSilent();
    if (silent) ShowMainWindow(0);
    if (GetPlatform() != "x64") {
        if (!silent) MessageBox(LANG("NEED_X64"));
        DoExit(905);
        return;
    }
    SetTitle(LANG("$UNINSTALL_TITLE"));
    INSTALL_FOLDER = GetRegStr64(UNINSTALL_KEY + "InstallLocation");
    if (INSTALL_FOLDER != "") INSTALL_FOLDER = RemoveEndBS(INSTALL_FOLDER) + "/";
    if (INSTALL_FOLDER == "" || !IsFile(INSTALL_FOLDER + UNINSTALLER_EXE_NAME)) {
        if (!silent) MessageBox(LANG("MISSING_INSTALL"));
        DoExit(904);
        return;
    }
    if (IsProtectedFolder(INSTALL_FOLDER)) {
        REFUSED = 1;
        if (silent) {
            DoExit(906);
            return;
        }
        SetText(STATUS_TEXT, LANG("PROTECTED_FOLDER"));
        SetControlEnable(BTN_ACTION, 0);
        SetControlEnable(CHK_REMOVE_SETTINGS, 0);
        return;
    }
    if (!silent) return;
    DoAction();
    if (!FINISHED) DoExit(1);
}

// The launcher's files, in this order, stopping at the first that stays.
int RemoveLauncherFiles() {
    if (!RemoveFileIfExists(INSTALL_FOLDER + APP_EXE_NAME)) return 0;
    if (!RemoveFileIfExists(INSTALL_FOLDER + "skin.zip")) return 0;
    if (!DeleteFile(INSTALL_FOLDER + "langs/*.lang")) return 0;
    if (!RemoveAllShortcuts()) return 0;
    return RemoveFileIfExists(INSTALL_FOLDER + UNINSTALLER_EXE_NAME);
}

// A key deletion failed when it gave 0 while a value the key holds can still be read: a key
// that is gone already (a second try, or settings never saved) counts as removed.
int UninstallKeyRemoved() {
    if (RegDeleteKey64(UNINSTALL_KEY)) return 1;
    return GetRegStr64(UNINSTALL_KEY + "DisplayVersion") == "" &&
           GetRegStr64(UNINSTALL_KEY + "InstallLocation") == "";
}

int SettingsKeyRemoved() {
    if (RegDeleteKey(SETTINGS_KEY)) return 1;
    return GetRegStr(SETTINGS_KEY + "GroupNames") == "" && GetRegStr(LANGUAGE_VALUE) == "" &&
           GetRegInt(SETTINGS_KEY + "HotKey") == 0;
}

void ShowFailure() {
    SetText(STATUS_TEXT, LANG("UNINSTALL_FAILED"));
}

void DoAction() {
    if (FINISHED) return;
    if (REFUSED) return;
    int closed = 0;
    if (IsCommandLineSilent())
        closed = CloseApp(APP_CLASS_NAME);
    else
        closed = CloseApp(APP_CLASS_NAME, LANG("CLOSE_LAUNCHER"));
    if (!closed) return;
    if (IsFile(INSTALL_FOLDER + APP_EXE_NAME)) ExecWait(INSTALL_FOLDER + APP_EXE_NAME, "/cleanup");
    if (!RemoveLauncherFiles()) {
        ShowFailure();
        return;
    }
    RemoveDirectory(INSTALL_FOLDER + "langs");
    RemoveDirectory(INSTALL_FOLDER);
    if (!UninstallKeyRemoved()) {
        ShowFailure();
        return;
    }
    // Nested: the script's && evaluates both sides.
    if (CheckBoxGetCheck(CHK_REMOVE_SETTINGS)) {
        if (!SettingsKeyRemoved()) {
            ShowFailure();
            return;
        }
    }
    FINISHED = 1;
    DoExit(0);
}

void OnEnterKey() {
    DoAction();
}
