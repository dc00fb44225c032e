// Input routing benchmark.
//
// (1) WM_MOUSEMOVE routing over a skin of 500 controls (20 x 25 buttons of 32 x 24 pixels in a
//     panel): the mouse moves back and forth between two neighbouring buttons, so every move is a
//     hover change (a leave, a hover, two repaints). Printed: microseconds per move, and the same
//     repaint alone (the two buttons' rectangles queued and ProcessInvalidate) for the ratio.
// (2) Posted messages from a button's release to the host's WM_COMMAND (one is expected), and
//     fade steps of a hover change at the default AlphaTransition speed (two are expected).
//
// Usage: input_bench [moves, default 2000]. Run it under Wine with a display
// (tools/wine-session.sh BUILD tools/wine-run.sh BUILD/bench/skin/input_bench.exe).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/skin/bench_util.h"
#include "skin/controls/button.h"
#include "skin/skin.h"

namespace {

constexpr int kColumns = 20;
constexpr int kRows = 25;
constexpr int kCellWidth = 32;
constexpr int kCellHeight = 24;


std::string SkinXml() {
    std::string body = "<Static Align=\"client\" Color=\"#202020\">\n";
    for (int i = 0; i < kColumns * kRows; ++i) {
        body += "<Button ID=\"B" + std::to_string(i) + "\" Align=\"fixed\" Left=\"" +
                std::to_string((i % kColumns) * kCellWidth) + "\" Top=\"" +
                std::to_string((i / kColumns) * kCellHeight) + "\" Image=\"states.png\"/>\n";
    }
    body += "</Static>\n";
    return "<XSkin><Head></Head><Body>\n" + body + "</Body></XSkin>\n";
}

int g_commands = 0;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        ++g_commands;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    const int moves = argc > 1 ? std::max(2, atoi(argv[1])) : 2000;
    const std::wstring folder = BenchFolder(L"tovik_input_bench");
    if (!WriteFileBytes(folder + L"states.png", StateFramesPng(kCellWidth, kCellHeight)) ||
        !WriteFileBytes(folder + L"skin.xml", SkinXml()))
        return 1;
    HWND host = MakeBenchWindow(L"TovikInputBench", kColumns * kCellWidth, kRows * kCellHeight, HostProc);
    XXSkin skin;
    XSkinSettings settings;
    settings.dpi = 96;
    settings.alphaTransition = 0;
    if (!LoadBenchSkin(skin, host, folder, settings)) return 1;
    skin.UpdateLayout();
    RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpWaitingMessages();

    // Two neighbours in the middle of the grid.
    AControlBase* a = skin.GetControl(L"B250");
    AControlBase* b = skin.GetControl(L"B251");
    const POINT pa{(a->rect.left + a->rect.right) / 2, (a->rect.top + a->rect.bottom) / 2};
    const POINT pb{(b->rect.left + b->rect.right) / 2, (b->rect.top + b->rect.bottom) / 2};
    for (int i = 0; i < 20; ++i)
        SendMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(i % 2 ? pa.x : pb.x, pa.y));   // warm-up
    double start = NowMicroseconds();
    for (int i = 0; i < moves; ++i) {
        const POINT p = i % 2 ? pa : pb;
        SendMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    }
    const double moveUs = (NowMicroseconds() - start) / moves;
    PumpWaitingMessages();
    start = NowMicroseconds();
    for (int i = 0; i < moves; ++i) {
        skin.InvalidateRect(a->rect);
        skin.InvalidateRect(b->rect);
        skin.ProcessInvalidate();
    }
    const double repaintUs = (NowMicroseconds() - start) / moves;
    PumpWaitingMessages();
    printf("WM_MOUSEMOVE over %d buttons, every move a hover change: %d moves\n", kColumns * kRows, moves);
    printf("  routing + repaint   %10.2f us/move\n", moveUs);
    printf("  repaint alone       %10.2f us/move\n", repaintUs);
    printf("  ratio               %10.2fx\n", repaintUs > 0 ? moveUs / repaintUs : 0.0);

    // Posted messages from the release to the host's WM_COMMAND.
    SendMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(pa.x, pa.y));
    SendMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pa.x, pa.y));
    PumpWaitingMessages();
    g_commands = 0;
    SendMessageW(host, WM_LBUTTONUP, 0, MAKELPARAM(pa.x, pa.y));
    int posted = 0;
    MSG msg;
    while (g_commands == 0 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_COMMAND && msg.message != WM_TIMER && msg.message != WM_PAINT &&
            msg.message != WM_XSKIN_INVALIDATE && msg.message != WM_XSKINNOTIFY_MOUSEOVER)
            ++posted;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    printf("posted messages from the release to WM_COMMAND: %d\n", posted);
    skin.Clear(false);

    // Fade steps of a hover change at the default speed.
    XSkinSettings fading;
    fading.dpi = 96;
    fading.alphaTransition = 1;
    if (!LoadBenchSkin(skin, host, folder, fading)) return 1;
    skin.UpdateLayout();
    PumpWaitingMessages();
    auto* button = dynamic_cast<XButton*>(skin.GetControl(L"B0"));
    const POINT p0{(button->rect.left + button->rect.right) / 2, (button->rect.top + button->rect.bottom) / 2};
    SendMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(p0.x, p0.y));
    int steps = 1;   // the half-blend drawn at once
    for (int tick = 0; tick < 100 && button->transition.active; ++tick) {
        UINT_PTR timer = 0;
        for (const auto& entry : skin.timeMan.controlTimers)
            if (entry.second == button) timer = entry.first;
        if (!timer) break;
        SendMessageW(skin.timeMan.controlTimerWindow, WM_TIMER, timer, 0);
        ++steps;
    }
    printf("fade steps of a hover change at the default speed: %d\n", steps);
    skin.Clear(false);
    DestroyWindow(host);
    return 0;
}
