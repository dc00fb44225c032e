// The launcher's small modal dialogs: about (template 132) and item options (template 130),
// on a thin base that runs a template with DialogBoxParamW and hands its messages to the
// object. Every text comes from section "TEXT" of the language texts when the dialog opens.
//
// The calls that leave the dialog (the link's web page, the folder picker, message boxes, the
// dialog's DPI) go through LauncherDialogSeams, which tests replace.
#pragma once
#include <windows.h>

#include <string>

// Dialog templates of the launcher's resources.
constexpr int LAUNCHER_DIALOG_ITEM_OPTIONS = 130;
constexpr int LAUNCHER_DIALOG_SETTINGS = 131;
constexpr int LAUNCHER_DIALOG_ABOUT = 132;

// Controls of the item-options dialog.
constexpr int IDC_ITEM_NAME = 1000;
constexpr int IDC_ITEM_NAME_LABEL = 1001;
constexpr int IDC_ITEM_ARGS_LABEL = 1002;
constexpr int IDC_ITEM_ARGS = 1003;
constexpr int IDC_ITEM_FOLDER_LABEL = 1004;
constexpr int IDC_ITEM_FOLDER = 1005;
constexpr int IDC_ITEM_BROWSE = 1006;
// Controls of the about dialog.
constexpr int IDC_ABOUT_ICON = 1017;
constexpr int IDC_ABOUT_NAME = 1018;
constexpr int IDC_ABOUT_VERSION = 1019;
constexpr int IDC_ABOUT_DESCRIPTION = 1020;
constexpr int IDC_ABOUT_LINK = 1021;
constexpr int IDC_ABOUT_RIGHTS = 1022;

// The about dialog's icon edge at 96 DPI, the program's icon resource and the texts it shows.
constexpr int LAUNCHER_ABOUT_ICON_SIZE = 48;
constexpr int LAUNCHER_ABOUT_ICON_RESOURCE = 107;
constexpr const wchar_t* LAUNCHER_VERSION_TEXT = L"1.0.0.0 (x64)";
constexpr const wchar_t* LAUNCHER_WEB_PAGE = L"https://www.tovikware.com/tovikdock/";
constexpr const wchar_t* LAUNCHER_RIGHTS_NOTICE =
    L"Copyright \x00A9 2026 Tovikware.\r\nAll rights reserved.";

struct LauncherDialogSeams {
    // Opens the web page: ShellExecuteW(owner, "open", address, none, none, SW_SHOWNORMAL).
    void (*openWebPage)(HWND owner, const wchar_t* address);
    // The common file dialog in folder-picking mode, starting in start when that names a
    // folder; true with the chosen file-system path, false when cancelled or unavailable.
    bool (*pickFolder)(HWND owner, const std::wstring& start, std::wstring& chosen);
    // MessageBoxW.
    int (*messageBox)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);
    // The DPI of a dialog (GetDpiForWindow; 96 where the system lacks it).
    UINT (*dialogDpi)(HWND dialog);
};
// The process-wide seams; tests replace members and put them back with ResetDialogSeams.
LauncherDialogSeams& GetDialogSeams();
void ResetDialogSeams();

// The system's own answers.
void SystemOpenWebPage(HWND owner, const wchar_t* address);
bool SystemPickFolder(HWND owner, const std::wstring& start, std::wstring& chosen);

// A text of section "TEXT" (empty when the manager has none).
std::wstring DialogText(const wchar_t* key);
// White space removed at both ends.
std::wstring TrimSpace(const std::wstring& text);
// A window's text.
std::wstring WindowText(HWND window);
// Moves dialog to the centre of owner (of its monitor's work area without an owner), kept
// inside that work area.
void CenterOnOwner(HWND dialog, HWND owner);

// The base of the launcher's dialogs: Run shows the template modally; the dialog's messages
// reach ProcessWindowMessage, whose false answer leaves them to the default dialog handling.
class LauncherDialog {
public:
    virtual ~LauncherDialog() = default;
    // DialogBoxParamW of template resource from instance, owned by owner: IDOK or IDCANCEL
    // (-1 when the dialog could not be made).
    INT_PTR Run(HINSTANCE instance, int resource, HWND owner);
    virtual bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) = 0;

    HWND window = nullptr;   // while the dialog exists

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};

// About: icon, name, version, description, the web page as a link and the rights notice.
class CAboutDlg : public LauncherDialog {
public:
    ~CAboutDlg() override;
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    bool OnInitDialog();

    HFONT titleFont = nullptr;   // owned; deleted with the window
    HICON icon = nullptr;        // owned; destroyed with the window

private:
    void ReleaseResources();
};

// Item options: the item's name, arguments and start folder. The caller fills the fields;
// after IDOK they hold the trimmed texts (the name never empty).
class CItemOptionsDlg : public LauncherDialog {
public:
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    void OnInitDialog();
    void OnCloseCmd(int id);
    void BrowseFolder();

    std::wstring name;
    std::wstring arguments;
    std::wstring startFolder;
};
