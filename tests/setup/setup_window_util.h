// A setup run in folder mode for the window tests: a fake program path whose debug INI points
// at a configuration in a temporary folder, with its language files, skin and scripts; and a
// script debug console that records what the scripts print.
#pragma once
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "setup/mainwnd.h"
#include "tests/support/test_files.h"

// A top-level "#32770" window titled "XScriptDebugConsole" keeping every line it receives.
// A dialog of this thread titled title (the script debug console when title is null) that
// collects the lines other code sends it with WM_COPYDATA; destroyed with the object.
class CopyDataLines {
public:
    explicit CopyDataLines(const wchar_t* title);
    ~CopyDataLines();
    CopyDataLines(const CopyDataLines&) = delete;
    CopyDataLines& operator=(const CopyDataLines&) = delete;
    // True when a line equals text.
    bool Has(const std::wstring& text) const;
    // The lines starting with prefix, with the prefix kept or cut off.
    std::vector<std::wstring> Starting(const std::wstring& prefix, bool cut = false) const;

    HWND window = nullptr;
    std::vector<std::wstring> lines;
};

class ScriptConsole : public CopyDataLines {
public:
    ScriptConsole() : CopyDataLines(nullptr) {}
    // The lines that came from the scripts' print(), without their prefix.
    std::vector<std::wstring> Printed() const { return Starting(L"script print() - ", true); }
};

struct SetupFolder {
    std::string config =
        "[config]\nname_eng=Tovikdock\ntitle=Tovikdock Uninstall\nskin_file_name=skin.xml\n"
        "config_script=vemtou.xs\nlang_folder=langs\napp_version=2.5\n";
    std::map<std::wstring, std::string> files;   // relative name -> bytes
};

// The default files: English and Korean language files, a 200x120 skin with a static
// "LABEL" text and a script that prints "skin", and a configuration script.
SetupFolder DefaultSetupFolder();

// An installer package of the folder's files (its configuration as "vemtou.config") after a
// stand-in stub of 1024 bytes, with the 7z archive (may be empty) between them.
std::vector<uint8_t> MakeSetupPackage(const SetupFolder& folder, const std::string& archive);

// Writes folder into dir and returns a window whose program path is dir\setup.exe (with its
// debug INI naming the configuration), the UI language English (US), and no WM_QUIT.
std::unique_ptr<CMainWnd> MakeFolderSetup(const TestTempDir& dir, const SetupFolder& folder);
