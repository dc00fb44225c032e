// CMainWnd: the setup program's only window, class "DUVADEZEDO", and the owner of everything a
// run holds: the package, the configuration and languages, the command line, the skin with its
// scripts, the extraction's state and the two result fields that become the exit code.
//
// Init checks the package (or takes the debug INI's folder), reads the configuration and the
// language, relaunches from a temporary copy when the configuration asks, then creates the
// window and loads the package's skin. The window turns commands, extraction messages, timers
// and folder changes into script calls. Texts from outside (file names, error texts, folder
// paths) reach the scripts as string values, never as part of a script's code.
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/xstring.h"
#include "setup/cmdline.h"
#include "setup/config.h"
#include "setup/dirmonitor.h"
#include "setup/hooks.h"
#include "setup/languages.h"
#include "setup/package.h"
#include "setup/versioncheck.h"
#include "skin/skin.h"

constexpr wchar_t SETUP_WINDOW_CLASS[] = L"DUVADEZEDO";
constexpr int SETUP_ICON_RESOURCE = 8;
constexpr int SETUP_ACCELERATORS = 109;
// Only the presence of this RCDATA resource matters: the program never asks for elevation.
constexpr int SETUP_NO_ELEVATION_RESOURCE = 23001;

// Commands (WM_COMMAND, low word).
constexpr UINT SETUP_CMD_ESCAPE = 32771;
constexpr UINT SETUP_CMD_EXIT = 32776;
constexpr UINT SETUP_CMD_INSTALL = 32778;
constexpr UINT SETUP_CMD_ENTER = 32779;
constexpr UINT SETUP_CMD_PREV = 32782;
constexpr UINT SETUP_CMD_NEXT = 32784;
constexpr UINT SETUP_CMD_CANCEL = 32786;
constexpr UINT SETUP_CMD_RELOAD_LANGUAGE = 32794;
constexpr UINT SETUP_CMD_MINIMIZE = 32796;
constexpr UINT SETUP_CMD_CTRL_R = 32797;
constexpr UINT SETUP_CMD_ERROR_EXIT = 32800;
constexpr UINT SETUP_CMD_SELECT_LANG = 32802;
constexpr UINT SETUP_CMD_CTRL_F12 = 32813;
// Items of the language menu: this plus the language's index.
constexpr UINT SETUP_LANGUAGE_MENU_BASE = 1000;

// Window timers: 2 ends the topmost state after a show, 3 polls the folder monitors.
constexpr UINT_PTR SETUP_TIMER_TOPMOST = 2;
constexpr UINT SETUP_TOPMOST_MS = 500;
constexpr UINT_PTR SETUP_TIMER_MONITORS = 3;
constexpr UINT SETUP_MONITORS_MS = 100;
// A folder change restarts the program after this pause.
constexpr DWORD SETUP_RESTART_PAUSE_MS = 500;

// Install states.
constexpr int SETUP_STATE_IDLE = 0;
constexpr int SETUP_STATE_EXTRACTING = 1;
constexpr int SETUP_STATE_SUCCEEDED = 2;
constexpr int SETUP_STATE_FAILED = 3;

// The critical-error report of a skin that cannot be built.
constexpr wchar_t SETUP_TEXT_CRITICAL[] =
    L"A Critical error has occurred and this program must be terminated.\n\n";
constexpr wchar_t SETUP_ERROR_LOG_NAME[] = L"vemto";
constexpr wchar_t SETUP_ERROR_LOG_VERSION[] = L"20201027";

// The global string through which a call text receives an outside text as its argument.
constexpr wchar_t SETUP_SCRIPT_TEXT_VAR[] = L"SETUP_EVENT_TEXT";

// How a configuration script's bytes become text: FF FE starts UTF-16 little-endian, EF BB BF
// UTF-8; anything else must be valid UTF-8 up to its first zero byte. False when it is not.
bool DecodeConfigScript(const uint8_t* data, size_t size, XString& text);

class CMainWnd : public IXSkinCallback {
public:
    // commandLine: the arguments the program was started with.
    explicit CMainWnd(const wchar_t* commandLine);
    ~CMainWnd() override;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // Everything up to a shown skin; false (after its message) means exit code 1. True without
    // a window when a temporary copy was started instead.
    bool Init();
    // The exit code from the two result fields: the larger as signed integers.
    int ExitCode() const;

    // The message handler: true when handled, with its result.
    bool WindowProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void OnWindowCommand(UINT id);

    // Skin loading and the script start.
    int PrepareSkin();
    bool LoadConfiguredSkin();
    bool LoadSetupSkin(const XString& folder, const XString& skinFile);
    void FinishSkinWindow();
    // Reload after a language change; 1.
    int ApplyLanguage();
    // The language menu under the CMD_SELECT_LANG button.
    void ShowLanguageMenu();
    // Extraction.
    void DoInstall();
    LRESULT OnExtractOpenFile(const wchar_t* name, const wchar_t* proposedTarget);
    void OnExtractProgress(WPARAM done, LPARAM total);
    void OnExtractCompleted(WPARAM code, wchar_t* text);
    LRESULT OnExtractCantOpenFile(const wchar_t* path);
    // Runs a call text whose argument is text, handed over as a string value (see
    // SETUP_SCRIPT_TEXT_VAR); callFormat holds "%s" where the argument goes.
    bool RunWithText(const wchar_t* callFormat, const XString& text);
    // The last run's call result when it is a string (through a reference too).
    bool GetStringResult(XString& text);
    // Shows a box for the script: owner the window, caption the configured title.
    virtual int MessageBox(const XString& text, UINT type);
    // Closes the windows of a class, asking the user (text prompt, caption the title) each
    // time one survives WM_CLOSE: 1 when none is left, 0 when the user chose Cancel
    // (setup/process.cpp).
    int CloseApp(const XString& windowClass, const XString& prompt);

    // IXSkinCallback
    bool CallFunc(const wchar_t* mangledName, XScriptValue* const* args,
                  XScriptValue* result) override;
    bool OnBeforeInitScript() override;

    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    XXSkin skin;
    int installState = SETUP_STATE_IDLE;
    int exitRequested = 0;
    int languageNotAsked = 1;
    int showWindow = 1;
    uint64_t shownTime = 0;
    int scriptExitCode = 0;
    uint32_t extractExitCode = 0;
    SetupPackage package;        // path, mode, [vemto] values, configuration name, ZIP
    VemtoConfig config;
    SetupCommandLine commandLine;
    SetupLanguageList languages;
    XString fileTarget;          // answered to WM_EXTRACT_OPEN_FILE
    bool quit = false;
    bool loadFailed = false;     // a reload's skin could not be built: exit code 1
    bool builtinRunning = false;
    SetupVersionCheck versionCheck;   // "CheckVersionAsync@ssssss" (setup/versioncheck.h)
    DirectoryChangeMonitor monitors[2];
    bool monitorTimer = false;
    // The path of this program (the package by default) and the UI language; tests set them.
    XString modulePath;
    LANGID uiLanguage = 0;
    // The temporary folder of a relaunch (with its final backslash).
    XString tempFolder;
    // WM_DESTROY posts WM_QUIT; tests that run their own loop turn it off.
    bool quitOnDestroy = true;

private:
    static LRESULT CALLBACK StaticWindowProc(HWND target, UINT message, WPARAM wParam,
                                             LPARAM lParam);
    bool CreateSetupWindow();
    void RunPredefinedStatements();
    void RunConfigScript();
    void RestartAfterFolderChange();
    // The skin root's second enable flag, applied and drawn.
    void SetSkinInputAllowed(bool allowed);
    bool HandleOwnBuiltin(const wchar_t* mangledName, XScriptValue* const* args,
                          XScriptValue* result);
};

// Loads the RichEdit library once per process (MSFTEDIT.dll, else RichEd32.dll, else
// RichEd20.dll from the system folder); it stays loaded.
HMODULE GetRichEditModule();
