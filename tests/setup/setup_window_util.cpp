/*
 * Builds the parts of a folder-mode setup run for the window tests: a dialog that collects
 * WM_COPYDATA lines, the default folder contents, a package made from them, and a CMainWnd pointed
 * at them on disk. CopyDataLines stores itself in the dialog's DWLP_USER slot, and CopyDataProc
 * reads it back on each message.
 */
#include "tests/setup/setup_window_util.h"

#include "packer.h"
#include "tests/support/test_window.h"

namespace {

INT_PTR CALLBACK CopyDataProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    // This is null until the constructor stores the pointer after creation, so a WM_COPYDATA that
    // arrives before then is not kept.
    auto* receiver = reinterpret_cast<CopyDataLines*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_COPYDATA && receiver) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        receiver->lines.push_back(static_cast<const wchar_t*>(data->lpData));
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    // Returning TRUE for WM_INITDIALOG lets the dialog set the default focus; every other message
    // is left to default dialog processing.
    return message == WM_INITDIALOG;
}

}  // namespace

CopyDataLines::CopyDataLines(const wchar_t* title) {
    window = title ? CreateTitledDialogWindow(title, CopyDataProc) : CreateScriptConsoleWindow(CopyDataProc);
    if (window) SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
}

CopyDataLines::~CopyDataLines() {
    if (window) DestroyWindow(window);
}

bool CopyDataLines::Has(const std::wstring& text) const {
    for (const std::wstring& line : lines)
        if (line == text) return true;
    return false;
}

std::vector<std::wstring> CopyDataLines::Starting(const std::wstring& prefix, bool cut) const {
    std::vector<std::wstring> found;
    for (const std::wstring& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(cut ? line.substr(prefix.size()) : line);
    return found;
}

SetupFolder DefaultSetupFolder() {
    SetupFolder folder;
    folder.files[L"langs\\English.lang"] =
        "[INSTALLER]\nLANG_NAME=English\n$HELLO=Hello ${APPNAME}\n"
        "ERR_CANT_OPEN_FILE=Could not open ${str1}\nMSG_FILE_OPEN_ERROR=Could not open ${str1} for writing.\n";
    folder.files[L"langs\\Korean.lang"] = "[INSTALLER]\nLANG_NAME=Korean (KR)\n$HELLO=Annyeong ${APPNAME}\n";
    folder.files[L"skin.xml"] =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XSkin>\n<Head><WindowSize Width=\"200\" Height=\"120\"/></Head>\n"
        "<Body>\n<Static Name=\"LABEL\" ID=\"LABEL\" Align=\"client\" Color=\"#3060C0\" Text=\"$HELLO\"/>\n"
        "<Static Name=\"STATIC_CUR_FILE_NAME\" ID=\"STATIC_CUR_FILE_NAME\" Align=\"top\" Height=\"10\"/>\n"
        "<Static Name=\"STATIC_INSTALL_STATE\" ID=\"STATIC_INSTALL_STATE\" Align=\"top\" Height=\"10\"/>\n"
        "<Static Name=\"LANGUAGE\" ID=\"CMD_SELECT_LANG\" Align=\"bottom\" Height=\"10\"/>\n"
        "</Body>\n<script src=\"skin.xs\"/>\n</XSkin>\n";
    folder.files[L"skin.xs"] = "print(\"skin\");\n";
    // The configuration script prints "config" when it runs and registers OnInit for the skin's
    // init event, which prints "init" when it runs.
    folder.files[L"vemtou.xs"] =
        "print(\"config\");\n"
        "string OnGetLanguage() { print(\"language\"); return \"\"; }\n"
        "void OnInit() { print(\"init\"); }\n"
        "SetEventHandler(SKINEVENT_ONINIT, \"OnInit();\");\n";
    return folder;
}

std::vector<uint8_t> MakeSetupPackage(const SetupFolder& folder, const std::string& archive) {
    mkpackage::PackInput input;
    input.stub.assign(1024, 0x4D);
    input.archive.assign(archive.begin(), archive.end());
    input.config = "vemtou.config";
    for (const auto& [name, bytes] : folder.files) {
        std::string packed;
        // Each character is cut to one byte and backslashes become '/', so L"langs\\English.lang"
        // is packed as "langs/English.lang"; only ASCII names keep their text.
        for (wchar_t c : name) packed += c == L'\\' ? '/' : char(c);
        input.files.push_back({packed, mkpackage::Bytes(bytes.begin(), bytes.end()), false});
    }
    // The configuration goes in last, under the same name that input.config gives.
    input.files.push_back({"vemtou.config", mkpackage::Bytes(folder.config.begin(), folder.config.end()), false});
    mkpackage::Bytes bytes;
    std::string error;
    // The error text is dropped, so a failed build shows only as an empty result.
    if (!mkpackage::BuildPackage(input, bytes, nullptr, error)) bytes.clear();
    return bytes;
}

std::unique_ptr<CMainWnd> MakeFolderSetup(const TestTempDir& dir, const SetupFolder& folder) {
    // Only langs is created, so every file name must sit at the top level or under langs.
    CreateDirectoryW(dir.Path(L"langs").c_str(), nullptr);
    for (const auto& [name, bytes] : folder.files) dir.WriteBytes(name.c_str(), bytes.data(), bytes.size());
    dir.WriteBytes(L"vemtou.config", folder.config.data(), folder.config.size());
    std::string ini = "[DEBUG]\nTARGET=";
    // The path is narrowed one byte per character, so the INI names the configuration correctly
    // only for an ASCII folder.
    for (wchar_t c : dir.Path(L"vemtou.config")) ini += char(c);
    ini += "\n";
    dir.WriteBytes(L"setup.ini", ini.data(), ini.size());

    auto main = std::make_unique<CMainWnd>(L"");
    // setup.exe is not written here; the path only places the program beside setup.ini.
    main->modulePath = dir.Path(L"setup.exe").c_str();
    main->uiLanguage = 0x0409;
    main->quitOnDestroy = false;
    return main;
}
