// Scroll container benchmark.
//
// One drag step of a Scroll holding 200 children (Statics of 40 pixels, a third of them with a
// text): the thumb is held and WM_MOUSEMOVE moves it between two places, so every move changes
// the offset, lays the children out again and repaints the container. Printed: milliseconds per
// step, and one layout pass of the same tree (XAlignTree::LayoutRect) for the ratio.
//
// Usage: scroll_bench [steps, default 500]. Run it under Wine with a display
// (tools/wine-session.sh BUILD tools/wine-run.sh BUILD/bench/skin/scroll_bench.exe).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/skin/bench_util.h"
#include "skin/controls/scroll.h"
#include "skin/skin.h"

namespace {

constexpr int kChildren = 200;
constexpr int kChildHeight = 40;
constexpr int kWidth = 400;
constexpr int kHeight = 600;
constexpr int kBar = 12;


std::string SkinXml() {
    std::string body =
        "<Scroll Name=\"S\" Align=\"client\" Color=\"#202020\" ScrollHeight=\"fit2child\" "
        "ScrollBarBkgnd=\"bg.png\" ScrollBarThumb=\"states.png\" ScrollBarBtnUp=\"states.png\" "
        "ScrollBarBtnDn=\"states.png\">\n";
    for (int i = 0; i < kChildren; ++i) {
        body += "<Static Align=\"top\" Height=\"" + std::to_string(kChildHeight) + "\" Color=\"#" +
                (i % 2 ? std::string("405060") : std::string("506070")) + "\"";
        if (i % 3 == 0) body += " Text=\"Row " + std::to_string(i) + "\"";
        body += "/>\n";
    }
    body += "</Scroll>\n";
    return "<XSkin><Head></Head><Body>\n" + body + "</Body></XSkin>\n";
}

AControlBase* FindScroll(AControlBase* control) {
    if (dynamic_cast<XScroll*>(control)) return control;
    for (AControlBase* child : control->children)
        if (AControlBase* found = FindScroll(child)) return found;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const int steps = argc > 1 ? std::max(2, atoi(argv[1])) : 500;
    const std::wstring folder = BenchFolder(L"tovik_scroll_bench");
    if (!WriteFileBytes(folder + L"states.png", StateFramesPng(kBar, 24)) ||
        !WriteFileBytes(folder + L"bg.png", PngOfPixels(kBar, 30, [](int, int) { return 0xFF303030u; })) ||
        !WriteFileBytes(folder + L"skin.xml", SkinXml()))
        return 1;
    HWND host = MakeBenchWindow(L"TovikScrollBench", kWidth, kHeight);
    XXSkin skin;
    XSkinSettings settings;
    settings.dpi = 96;
    if (!LoadBenchSkin(skin, host, folder, settings)) return 1;
    skin.UpdateLayout();
    RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpWaitingMessages();
    auto* scroll = dynamic_cast<XScroll*>(FindScroll(&skin));
    if (!scroll || !scroll->active) {
        printf("the scroll container does not scroll\n");
        return 1;
    }

    // Hold the thumb and move it between two places 40 pixels apart.
    const POINT grip{scroll->rect.left + (scroll->thumbRect.left + scroll->thumbRect.right) / 2,
                     scroll->rect.top + (scroll->thumbRect.top + scroll->thumbRect.bottom) / 2};
    SendMessageW(host, WM_MOUSEMOVE, 0, MAKELPARAM(grip.x, grip.y));
    SendMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grip.x, grip.y));
    auto move = [&](int i) {
        const int y = grip.y + (i % 2 ? 40 : 80);
        SendMessageW(host, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grip.x, y));
    };
    for (int i = 0; i < 20; ++i) move(i);   // warm-up
    std::vector<double> dragUs;
    int changes = 0;
    for (int i = 0; i < steps; ++i) {
        const int before = scroll->ScrollOffset();
        const double start = NowMicroseconds();
        move(i);
        dragUs.push_back(NowMicroseconds() - start);
        changes += scroll->ScrollOffset() != before;
    }
    SendMessageW(host, WM_LBUTTONUP, 0, MAKELPARAM(grip.x, grip.y + 40));
    PumpWaitingMessages();

    std::vector<double> layoutUs;
    for (int i = 0; i < steps; ++i) {
        const double start = NowMicroseconds();
        skin.alignTree.LayoutRect(skin.rect);
        layoutUs.push_back(NowMicroseconds() - start);
    }
    const double drag = Median(dragUs), layout = Median(layoutUs);
    printf("Scroll of %d children, content %d pixels in a view of %d: %d steps (medians)\n", kChildren,
           scroll->ContentHeight(), scroll->ViewHeight(), steps);
    printf("  drag step (offset, layout, repaint) %10.3f ms\n", drag / 1000.0);
    printf("  layout pass of the same tree        %10.3f ms\n", layout / 1000.0);
    printf("  ratio                               %10.2fx\n", layout > 0 ? drag / layout : 0.0);
    printf("  steps that changed the offset       %10d\n", changes);
    skin.Clear(false);
    DestroyWindow(host);
    return 0;
}
