// Combo box benchmark: the drop-down's first open, which creates the pop-up window, its scroll
// bar and grip, subclasses the host and measures the font, over a reopen of the same pop-up.
// Both are timed from the click (press and release sent to the host) until the pop-up has
// painted itself, for a list of 100 items; a fresh skin is loaded before every first open.
// Printed: the median microseconds of each and their ratio.
//
// Usage: combo_bench [rounds, default 40]. Run it under Wine with a display
// (tools/wine-session.sh BUILD tools/wine-run.sh BUILD/bench/skin/combo_bench.exe).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/skin/bench_util.h"
#include "skin/controls/combobox.h"
#include "skin/skin.h"

namespace {

constexpr int kItems = 100;

std::string SkinXml() {
    std::string body =
        "<Static Align=\"client\" Color=\"#202020\">\n"
        "<ComboBox ID=\"PICK\" Align=\"fixed\" Left=\"20\" Top=\"20\" Width=\"160\" Height=\"24\" "
        "Color=\"#FFFFFF\" ListHeight=\"200\">";
    for (int i = 0; i < kItems; ++i) body += "<Data Text=\"Item number " + std::to_string(i) + "\"/>";
    body += "</ComboBox>\n</Static>\n";
    return "<XSkin><Head></Head><Body>\n" + body + "</Body></XSkin>\n";
}

// Clicks the combo box and waits until its pop-up has painted; microseconds, or -1 when the
// pop-up did not open.
double TimedOpen(HWND host, XComboBox* combo) {
    const POINT p{(combo->rect.left + combo->rect.right) / 2, (combo->rect.top + combo->rect.bottom) / 2};
    SendMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    const double start = NowMicroseconds();
    SendMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageW(host, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    if (!combo->listWnd || !combo->listWnd->IsOpen()) return -1;
    UpdateWindow(combo->listWnd->hwnd);
    return NowMicroseconds() - start;
}

void Close(XComboBox* combo) {
    if (combo->listWnd) SendMessageW(combo->listWnd->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    PumpWaitingMessages();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 40;
    const std::wstring folder = BenchFolder(L"tovik_combo_bench");
    if (!WriteFileBytes(folder + L"skin.xml", SkinXml())) return 1;
    HWND host = MakeBenchWindow(L"TovikComboBench", 400, 300);
    XSkinSettings settings;
    settings.dpi = 96;
    settings.alphaTransition = 0;

    std::vector<double> firstOpens, reopens;
    for (int round = 0; round < rounds; ++round) {
        XXSkin skin;
        if (!LoadBenchSkin(skin, host, folder, settings)) return 1;
        skin.UpdateLayout();
        SetActiveWindow(host);
        PumpWaitingMessages();
        auto* combo = dynamic_cast<XComboBox*>(skin.GetControl(L"PICK"));
        if (!combo) return 1;
        const double first = TimedOpen(host, combo);
        Close(combo);
        const double again = TimedOpen(host, combo);
        Close(combo);
        if (first < 0 || again < 0) {
            printf("the pop-up did not open\n");
            return 1;
        }
        // The first round warms the window classes and the font up.
        if (round > 0) {
            firstOpens.push_back(first);
            reopens.push_back(again);
        }
        skin.Clear(true);
        PumpWaitingMessages();
    }
    const double first = Median(firstOpens);
    const double again = Median(reopens);
    printf("ComboBox drop-down of %d items, %d rounds (medians)\n", kItems, rounds - 1);
    printf("  first open (creation)  %10.1f us\n", first);
    printf("  reopen                 %10.1f us\n", again);
    printf("  ratio                  %10.2fx\n", again > 0 ? first / again : 0.0);
    DestroyWindow(host);
    return 0;
}
