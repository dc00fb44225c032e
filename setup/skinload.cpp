// The setup window's skin: loading it from the package or a folder, what the scripts find
// before they run, the configuration script, the language question and the reload.
#include <richedit.h>
#include <shlobj.h>

#include "common/buffer.h"
#include "common/darkmode_dialogs.h"
#include "common/dpi.h"
#include "common/lang.h"
#include "common/path.h"
#include "common/trace.h"
#include "setup/langload.h"
#include "setup/mainwnd.h"
#include "setup/pathutil.h"
#include "setup/setupbox.h"
#include "skin/attrparse.h"
#include "skin/console.h"
#include "skin/controls/nativewindow.h"

namespace {

// Binds a name the skin can refer to with the setup command id it stands for.
struct CommandName {
    const wchar_t* name;
    UINT id;
};
// Defined before every load, in this order.
constexpr CommandName kCommandNames[] = {
    {L"CMD_EXIT", SETUP_CMD_EXIT},         {L"CMD_ERROR_EXIT", SETUP_CMD_ERROR_EXIT},
    {L"CMD_CANCEL", SETUP_CMD_CANCEL},     {L"CMD_NEXT", SETUP_CMD_NEXT},
    {L"CMD_PREV", SETUP_CMD_PREV},         {L"CMD_MINIMIZE", SETUP_CMD_MINIMIZE},
    {L"CMD_SELECT_LANG", SETUP_CMD_SELECT_LANG},
};

struct PredefinedInt {
    const wchar_t* name;
    int value;
};
// Message-box constants exposed to the scripts as int variables, so a script can pass them to its
// message-box calls.
constexpr PredefinedInt kPredefinedInts[] = {
    {L"MB_YESNO", MB_YESNO},
    {L"MB_RETRYCANCEL", MB_RETRYCANCEL},
    {L"MB_ICONQUESTION", MB_ICONQUESTION},
    {L"MB_SYSTEMMODAL", MB_SYSTEMMODAL},
};

// Matched with wcscmp, so the class name must match exactly, including case.
constexpr const wchar_t* kRichEditClasses[] = {L"RichEdit", L"RichEdit20A", L"RichEdit20W",
                                               L"RICHEDIT50W"};

// EnumChildWindows calls this for every descendant of the setup window. For each RichEdit class it
// drops WS_BORDER and WS_EX_CLIENTEDGE, and SWP_FRAMECHANGED makes the non-client area be
// recalculated. Returning TRUE keeps the enumeration going, and the 32-character buffer fits every
// name in the list.
BOOL CALLBACK FlattenRichEdit(HWND child, LPARAM) {
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    for (const wchar_t* name : kRichEditClasses) {
        if (wcscmp(className, name) != 0) continue;
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        if (style & WS_BORDER) {
            SetWindowLongPtrW(child, GWL_STYLE, style & ~LONG_PTR(WS_BORDER));
            SetWindowPos(child, nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        DarkMode::RemoveExStyle(child, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    }
    return TRUE;
}

// Whether every byte from 0x80 up begins a complete 2-, 3- or 4-byte sequence.
bool IsValidUtf8(const uint8_t* data, size_t size) {
    // Only lead-byte patterns and continuation bytes are checked. For example, E2 82 AC has lead &
    // 0xF0 == 0xE0, so follow is 2, and both following bytes match 10xxxxxx, so i advances by 3.
    for (size_t i = 0; i < size;) {
        const uint8_t lead = data[i];
        size_t follow = 0;
        if (lead < 0x80) follow = 0;
        else if ((lead & 0xE0) == 0xC0) follow = 1;
        else if ((lead & 0xF0) == 0xE0) follow = 2;
        else if ((lead & 0xF8) == 0xF0) follow = 3;
        else return false;
        // Since i < size, size - i - 1 cannot underflow. A lead byte whose sequence runs past the
        // end fails: with size 2, i = 1 and lead C3, follow 1 is greater than 0.
        if (follow > size - i - 1) return false;
        for (size_t k = 1; k <= follow; ++k)
            if ((data[i + k] & 0xC0) != 0x80) return false;
        i += follow + 1;
    }
    return true;
}

XString FromUtf8(const uint8_t* data, size_t size) {
    XString text;
    if (size == 0) return text;
    // The first call only measures the UTF-16 length; the second converts into a buffer of exactly
    // that size.
    const int length = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(data), int(size),
                                           nullptr, 0);
    if (length <= 0) return text;
    MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(data), int(size),
                        text.GetBuffer(length), length);
    // The converted text carries no terminator because the input length is given explicitly, so
    // the length is set explicitly.
    text.ReleaseBuffer(length);
    return text;
}

bool IsFolder(const XString& path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// A UTF-16LE BOM is always accepted. Its text is cut at the first zero unit, and an odd trailing
// byte is dropped: for 7 bytes, (7-2)/2 = 2 units are copied. Anything else is read as UTF-8, with
// an optional BOM, up to the first zero byte. Text that fails validation returns false with text
// left empty.
bool DecodeConfigScript(const uint8_t* data, size_t size, XString& text) {
    text.Empty();
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        const size_t units = (size - 2) / 2;
        std::wstring wide(units, L'\0');
        memcpy(wide.data(), data + 2, units * 2);
        wide.resize(wcsnlen(wide.c_str(), units));
        text = XString(wide);
        return true;
    }
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        data += 3;
        size -= 3;
    }
    const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    if (!IsValidUtf8(data, length)) return false;
    text = FromUtf8(data, length);
    return true;
}

int CMainWnd::PrepareSkin() {
    // Ids are defined after the clear and before any load, so the skin being loaded can refer to
    // the CMD_ names. The window's RTL layout follows the current language options, and the
    // function always returns 1.
    skin.Clear(false);
    for (const CommandName& command : kCommandNames)
        skin.DefineId(command.name, int32_t(command.id));
    if (window) {
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
        const bool rightToLeft = XLangManager::Instance().options.rightToLeft != 0;
        SetWindowLongPtrW(window, GWL_EXSTYLE,
                          rightToLeft ? style | WS_EX_LAYOUTRTL : style & ~LONG_PTR(WS_EX_LAYOUTRTL));
    }
    return 1;
}

bool CMainWnd::LoadConfiguredSkin() {
    XLangManager& manager = XLangManager::Instance();
    XLangOptions options = manager.options;
    options.appName = config.nameLocal;
    options.appVersion = config.appVersion;
    manager.SetOptions(options);
    // Package mode passes an empty folder, which makes LoadSetupSkin read the skin from the ZIP in
    // memory; the app name and version go into the language options before that load.
    return LoadSetupSkin(package.packageMode ? XString() : package.baseFolder, config.skinFileName);
}

bool CMainWnd::LoadSetupSkin(const XString& folder, const XString& skinFile) {
    XSkinSettings settings;
    settings.callback = this;
    settings.skinSection = L"INSTALLER";
    settings.darkMode = DarkModeSetup::Instance().enabled && DarkModeSetup::Instance().mode == 1;
    settings.fullScreen = 0;
    settings.frameless = 1;
    settings.dropShadowFrame = 1;
    settings.resizeBorder = 1;
    settings.extraStyle = WS_MINIMIZEBOX;
    settings.resetRegion = 0;
    settings.shadowWindowMode = 2;

    const bool loaded =
        folder.IsEmpty()
            ? skin.LoadFromMemory(instance, window, package.zipBytes.data, package.zipBytes.size,
                                  skinFile, XString(), settings)
            : skin.LoadFromFolder(instance, window, folder, skinFile, XString(), settings);
    if (loaded) {
        // When an exit was requested during the load, the window is neither focused, shown nor
        // watched.
        if (exitRequested) return true;
        SetFocus(window);
        MoveWindowIntoWorkArea(window);
        skin.UpdateLayout();
        if (showWindow) {
            CenterWindowInWorkArea(window);
            ShowWindow(window, SW_SHOW);
            shownTime = GetTickCount64();
            SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            SetTimer(window, SETUP_TIMER_TOPMOST, SETUP_TOPMOST_MS, nullptr);
        }
        // Folder watching applies only to a folder load. AddEndBS ensures a trailing backslash so
        // that "skin\\" appends as a subfolder.
        if (!folder.IsEmpty() && IsFolder(folder)) {
            XString watched = folder;
            AddEndBS(watched);
            monitors[0].Start(window, watched);
            monitors[1].Start(window, watched + L"skin\\");
        }
        SetTimer(window, SETUP_TIMER_MONITORS, SETUP_MONITORS_MS, nullptr);
        FinishSkinWindow();
        return true;
    }
    if (skin.lastError.code == XSKINERR_SCRIPT_CALLER) return true;   // the reload follows

    XString line = skin.GetLastErrorText();
    // Only the first line of the error text is shown to the user and uploaded with the module's
    // file name.
    const int feed = line.Find(L'\n');
    if (feed >= 0) line = line.Left(feed);
    SetupMessageBox(window, XString(SETUP_TEXT_CRITICAL) + line, L"", MB_OK);
    UploadErrorLog(SETUP_ERROR_LOG_NAME, SETUP_ERROR_LOG_VERSION,
                   GetFileNamePart(modulePath) + L"; " + line);
    return false;
}

void CMainWnd::FinishSkinWindow() {
    DarkModeSetup::Instance().ApplyToWindow(window);
    EnumChildWindows(window, FlattenRichEdit, 0);
    // The licence text's RichEdit takes its control's background colour.
    auto* license = dynamic_cast<XWindow*>(skin.GetControl(L"CONTROLID_LICENSE"));
    // A negative result from ParseColorAttr is sent as 0.
    if (license && license->window && !license->richEditBackground.IsEmpty()) {
        const int32_t colour = ParseColorAttr(license->richEditBackground);
        SendMessageW(license->window, EM_SETBKGNDCOLOR, 0, LPARAM(colour < 0 ? 0 : colour));
    }
}

int CMainWnd::ApplyLanguage() {
    // When the language files cannot be loaded, the current skin stays as it is and the call still
    // returns 1.
    if (!LoadLanguageFiles(package, config.langFolder, languages.GetCurrentFile(),
                           languages.englishFile))
        return 1;
    PrepareSkin();
    if (!LoadConfiguredSkin()) {
        // The program ends, as at start: the skin was cleared before the load, and the window
        // is frameless, so what stays has no caption, no close box and no control to use. The
        // language answer's reload also runs before the first show (a silent run never shows
        // it), where a window kept running would wait unseen forever. The box the user has
        // just answered says the program must end, and the run ends with 1.
        loadFailed = true;
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return 1;
}

void CMainWnd::RunPredefinedStatements() {
    const struct {
        const wchar_t* name;
        int folder;
    } folders[] = {{L"COMMON_PROGRAMS", CSIDL_COMMON_PROGRAMS},
                   {L"COMMON_DESKTOPDIRECTORY", CSIDL_COMMON_DESKTOPDIRECTORY}};
    // Each folder that the shell cannot resolve is skipped, leaving its variable undeclared.
    // Setting the value separately keeps characters such as quotes in the path from being parsed
    // as script.
    for (const auto& entry : folders) {
        wchar_t path[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, entry.folder, nullptr, SHGFP_TYPE_CURRENT, path))) continue;
        // The declaration is fixed text; the folder arrives as the variable's value.
        skin.DoScript(FormatString(L"string %s = ''; ", entry.name));
        skin.script.SetStringVar(entry.name, path);
    }
    for (const PredefinedInt& entry : kPredefinedInts)
        skin.DoScript(FormatString(L"int %s = %d; ", entry.name, entry.value));
}

void CMainWnd::RunConfigScript() {
    if (config.configScript.IsEmpty()) return;
    XBuffer buffer;
    if (!package.ReadWholeFile(config.configScript, buffer)) {
        XTrace(L"config script \xB85C\xB4DC \xC2E4\xD328:%s", config.configScript.GetString());
        return;
    }
    XString text;
    // Buffers shorter than 2 bytes are rejected before decoding; both failures only leave a trace
    // and skip the script.
    if (buffer.size < 2 || !DecodeConfigScript(buffer.data, size_t(buffer.size), text)) {
        XTrace(L"config script \xC77D\xAE30 \xC2E4\xD328");
        return;
    }
    skin.DoScript(text);
}

bool CMainWnd::OnBeforeInitScript() {
    // The order matters: the predefined variables exist before the configuration script runs, and
    // both run before the language question.
    RunPredefinedStatements();
    RunConfigScript();
    if (languageNotAsked) {
        // The flag is cleared before asking, so the reload that a changed answer triggers does not
        // ask again.
        languageNotAsked = 0;
        skin.DoScript(L"OnGetLanguage();");
        XString answer;
        // Only a non-empty answer that differs case-insensitively from the current language
        // switches languages. Returning false stops this load and leaves the posted command to
        // reload.
        if (GetStringResult(answer) && !answer.IsEmpty() &&
            answer.CompareNoCase(languages.GetLanguage()) != 0) {
            languages.SetLanguage(answer);
            PostMessageW(window, WM_COMMAND, SETUP_CMD_RELOAD_LANGUAGE, 0);
            return false;
        }
    }
    return true;
}
