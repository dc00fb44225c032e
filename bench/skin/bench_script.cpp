// Script binding benchmark.
//
// A loaded skin runs DoScript("OnTimer(1);") where OnTimer calls the built-ins "GetRect@i",
// "MoveControl@iii" and "SetText@is"; beside it a bare XScript runs the same text with a host
// that answers those three names with no-ops (what the binding adds is the difference). Then the
// skin's runs again with a debug console window present (OnTimer also prints a line).
//
// Printed: microseconds per run of each, the skin over the bare engine, and console on over off.
// Usage: script_bench [runs, default 10000]. Run it under Wine (tools/wine-run.sh).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/skin/bench_util.h"
#include "script/xscript.h"
#include "skin/console.h"
#include "skin/skin.h"

namespace {

const wchar_t kProgram[] =
    L"int moved = 0;\n"
    L"void OnTimer(int id) {\n"
    L"  RECT r = GetRect(LABEL);\n"
    L"  moved = moved + 1;\n"
    L"  if (moved > 50) moved = 0;\n"
    L"  MoveControl(LABEL, r.top + moved, 5);\n"
    L"  SetText(LABEL, \"tick\");\n"
    L"  if (PRINT) print(\"tick\");\n"
    L"}\n";

// The bare engine's host: the three built-ins do nothing.
class NoOpHost : public IXScriptCallback {
public:
    int CallFunc(const wchar_t* name, XScriptValue* const*, int, XScriptValue* result) override {
        const std::wstring mangled = name;
        if (mangled == L"GetRect@i") {
            script->NewStruct(result, L"RECT");
            return 1;
        }
        return mangled == L"MoveControl@iii" || mangled == L"SetText@is" || mangled == L"print@s";
    }
    void OnScriptPrint(const wchar_t*) override {}
    void OnScriptDebug(const wchar_t*) override {}
    void OnScriptError(const wchar_t*) override {}
    XScript* script = nullptr;
};

INT_PTR CALLBACK ConsoleProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_COPYDATA) {
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

HWND MakeConsole() {
    std::vector<WORD> words(64, 0);
    auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words.data());
    dialog->style = WS_POPUP | WS_CAPTION;
    WORD* p = reinterpret_cast<WORD*>(dialog + 1);
    p += 2;   // no menu, the dialog class
    for (const wchar_t* c = XSCRIPT_CONSOLE_TITLE;; ++c) {
        *p++ = WORD(*c);
        if (!*c) break;
    }
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialog, nullptr, ConsoleProc, 0);
}

double TimeSkin(XXSkin& skin, int runs) {
    const double start = NowMicroseconds();
    for (int i = 0; i < runs; ++i) skin.DoScript(L"OnTimer(1);");
    return (NowMicroseconds() - start) / runs;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const std::wstring folder = BenchFolder(L"tovik_script_bench");
    WriteFileBytes(folder + L"skin.xml",
              "<XSkin><Head></Head><Body>\n"
              "<Static ID=\"LABEL\" Align=\"fixed\" Left=\"5\" Top=\"5\" Width=\"80\" Height=\"20\" Text=\"x\"/>\n"
              "</Body></XSkin>\n");

    HWND host = MakeBenchWindow(L"TovikScriptBench", 300, 200);
    XXSkin skin;
    XSkinSettings settings;
    settings.dpi = 96;
    if (!LoadBenchSkin(skin, host, folder, settings)) return 1;
    skin.UpdateLayout();
    skin.DoScript(L"int PRINT = 0;");
    if (!skin.DoScript(kProgram)) {
        printf("script failed: %ls\n", skin.GetLastErrorText().GetString());
        return 1;
    }

    XScript bare;
    NoOpHost noOps;
    noOps.script = &bare;
    bare.host = &noOps;
    bare.Run(L"struct RECT { int left; int top; int right; int bottom;  }; int LABEL = 1; int PRINT = 0;");
    bare.Run(kProgram);

    TimeSkin(skin, runs / 10 + 1);   // warm-up
    const double skinUs = TimeSkin(skin, runs);
    double start = NowMicroseconds();
    for (int i = 0; i < runs; ++i) bare.Run(L"OnTimer(1);");
    const double bareUs = (NowMicroseconds() - start) / runs;

    skin.DoScript(L"PRINT = 1;");
    const double quietUs = TimeSkin(skin, runs);
    HWND console = MakeConsole();
    const double consoleUs = TimeSkin(skin, runs);
    if (console) DestroyWindow(console);

    printf("DoScript(\"OnTimer(1);\") with GetRect, MoveControl, SetText: %d runs\n", runs);
    printf("  skin binding      %10.2f us/run\n", skinUs);
    printf("  bare engine       %10.2f us/run\n", bareUs);
    printf("  binding / bare    %10.2fx\n", bareUs > 0 ? skinUs / bareUs : 0.0);
    printf("  with print, no console   %10.2f us/run\n", quietUs);
    printf("  with print, console      %10.2f us/run%s\n", consoleUs, console ? "" : " (no console window)");
    printf("  console on / off  %10.2fx\n", quietUs > 0 ? consoleUs / quietUs : 0.0);
    skin.Clear(false);
    DestroyWindow(host);
    return 0;
}
