// List box benchmark.
//
// (1) DrawContent of a 300 x 400 list of 20-pixel rows (20 rows in view) holding 10,000 items,
//     printed in microseconds and as a ratio over the same list holding 20 items, measured side
//     by side in one run: only the rows in view are drawn, so the ratio stays near 1.
// (2) 100 wheel notches over the 10,000-item list, each with its redraw and the repaint of the
//     window, in milliseconds per notch.
//
// Usage: listbox_bench [rounds, default 15]. Run it under Wine with a display
// (tools/wine-session.sh <build> tools/wine-run.sh .../listbox_bench.exe).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/skin/bench_util.h"
#include "skin/controls/listbox.h"
#include "skin/skin.h"

namespace {

constexpr int kWidth = 310;    // the list is 300 wide beside a 10-pixel slider
constexpr int kHeight = 400;
constexpr int kLargeCount = 10000;
constexpr int kSmallCount = 20;
constexpr int kDrawsPerSample = 20;
constexpr int kNotches = 100;

std::string SkinXml(int items) {
    std::string xml =
        "<XSkin><Head/><Body><ListBox Name=\"L\" Align=\"client\" FontFace=\"DejaVu Sans\" "
        "FontSize=\"9\" ColorBkgndSel=\"#3399ff\"><Slider Name=\"S\" Align=\"right\" Width=\"10\" "
        "Direction=\"vertical\"/>";
    for (int i = 0; i < items; ++i)
        xml += "<Data Text=\"Program " + std::to_string(i) + "\" Col1=\"C:\\Programs\\" +
               std::to_string(i) + "\"/>";
    xml += "</ListBox></Body></XSkin>";
    return xml;
}

// A loaded skin of one list in its own window.
struct Bench {
    bool Load(const wchar_t* className, int items) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"listbox_bench_" + std::to_wstring(GetCurrentProcessId()) +
                 L"_" + std::to_wstring(items) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        if (!WriteFileBytes(folder + L"skin.xml", SkinXml(items))) return false;
        window = MakeBenchWindow(className, kWidth, kHeight);
        XSkinSettings settings;
        settings.dpi = 96;
        if (!LoadBenchSkin(skin, window, folder, settings)) return false;
        skin.OnSize(kWidth, kHeight);
        for (AControlBase* child : skin.children)
            if (auto* found = dynamic_cast<XListBox*>(child)) list = found;
        PumpWaitingMessages();
        return list && list->GetCount() == items;
    }
    ~Bench() {
        skin.Clear(false);
        if (window) DestroyWindow(window);
        DeleteFileW((folder + L"skin.xml").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // Microseconds of one DrawContent, over kDrawsPerSample draws.
    double DrawSample() {
        const double start = NowMicroseconds();
        for (int i = 0; i < kDrawsPerSample; ++i) list->DrawContent(false);
        return (NowMicroseconds() - start) / kDrawsPerSample;
    }

    std::wstring folder;
    HWND window = nullptr;
    XXSkin skin;
    XListBox* list = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    Bench large, small;
    if (!large.Load(L"ListBenchLarge", kLargeCount) || !small.Load(L"ListBenchSmall", kSmallCount)) {
        fprintf(stderr, "cannot load the skins\n");
        return 1;
    }
    // Both lists scrolled to the middle of what they can show, a few items selected.
    large.list->SetScrollPos(kLargeCount / 2);
    for (int i = kLargeCount / 2; i < kLargeCount / 2 + 5; ++i) large.list->GetItem(i)->selected = 1;
    for (int i = 0; i < 5; ++i) small.list->GetItem(i)->selected = 1;
    large.list->DrawContent(false);
    small.list->DrawContent(false);

    std::vector<double> largeTimes, smallTimes, notchTimes;
    for (int round = 0; round < rounds; ++round) {
        smallTimes.push_back(small.DrawSample());
        largeTimes.push_back(large.DrawSample());

        large.list->SetScrollPos(0);
        PumpWaitingMessages();
        const double start = NowMicroseconds();
        for (int i = 0; i < kNotches; ++i) {
            large.list->OnMouseWheel(0, UINT(uint16_t(int16_t(-WHEEL_DELTA))), POINT{10, 10});
            large.skin.ProcessInvalidate();
            UpdateWindow(large.window);
        }
        notchTimes.push_back((NowMicroseconds() - start) / 1000.0 / kNotches);
        PumpWaitingMessages();
    }
    const double largeUs = Median(largeTimes);
    const double smallUs = Median(smallTimes);
    printf("list box, %d x %d with 20 rows in view, median of %d rounds\n", kWidth - 10, kHeight,
           rounds);
    printf("  DrawContent, %5d items : %9.1f us\n", kSmallCount, smallUs);
    printf("  DrawContent, %5d items : %9.1f us  (%.2f x the %d-item list)\n", kLargeCount,
           largeUs, largeUs / smallUs, kSmallCount);
    printf("  wheel notch with redraw and repaint, %d items : %.3f ms per notch (%d notches)\n",
           kLargeCount, Median(notchTimes), kNotches);
    return 0;
}
