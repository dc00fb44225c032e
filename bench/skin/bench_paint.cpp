// Skin painting benchmark.
//
// A generated 800 x 600 skin of 100 Static controls (a 10 x 10 grid of 80 x 60 cells) inside one
// full-window panel: colours, PNG images in every ImageType, one-pixel borders. Four variants:
// plain, Alpha 128 on every control, BlendMode "multiply" on every control, Blur 4 on every
// control.
//
// Printed per variant: the median milliseconds from LoadSkin to the end of the first WM_PAINT
// of a visible 800 x 600 window, with its LoadSkin and its first layout (content drawing and
// composition of every layer) apart, and the first layout over LoadSkin; the median
// milliseconds of a full-window recomposition (InvalidateRect of the whole client area, then
// ProcessInvalidate); the median milliseconds of copying the window's layer pixels with memcpy
// in the same run, and the recomposition over that copy; and the first layout over LoadSkin
// with the image library's blocks run as before its worker pool, in rounds taken in turns with
// the others. Then the posted repaint messages for a burst of 1,000 invalidations.
//
// Usage: paint_bench [rounds, default 20]. Run it under Wine with a display
// (tools/wine-session.sh BUILD tools/wine-run.sh BUILD/bench/skin/paint_bench.exe).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/block_runners.h"
#include "bench/skin/bench_util.h"
#include "common/stream.h"
#include "image/bitmap.h"
#include "image/xlibpng.h"
#include "skin/skin.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kColumns = 10;
constexpr int kRows = 10;
constexpr int kImageSize = 48;
const char* const kImageTypes[] = {"default", "center", "tile", "stretch", "frame", "hframe",
                                   "vframe", "fillframe", "left_center", "follow", "cover"};

// A picture of a gradient with a transparent corner.
std::string MakePng(int size, uint32_t seed) {
    return PngOfPixels(size, size, [seed](int x, int y) {
        const uint32_t alpha = x < 4 && y < 4 ? 0 : 0xFF;
        return (alpha << 24) | (((x + y + seed * 7) & 0xFF) << 16) | (((y * 5 + seed * 3) & 0xFF) << 8) |
               ((x * 5 + seed) & 0xFF);
    });
}

// The skin document of a variant; extra goes on every Static of the grid.
std::string SkinXml(const std::string& extra) {
    std::string body = "<Static Align=\"client\" Color=\"#202830\">\n";
    for (int i = 0; i < kColumns * kRows; ++i) {
        const int x = (i % kColumns) * (kWidth / kColumns), y = (i / kColumns) * (kHeight / kRows);
        body += "  <Static Align=\"fixed\" Left=\"" + std::to_string(x) + "\" Top=\"" +
                std::to_string(y) + "\" Width=\"" + std::to_string(kWidth / kColumns) +
                "\" Height=\"" + std::to_string(kHeight / kRows) + "\"";
        if (i % 3 == 0) {
            char colour[16];
            snprintf(colour, sizeof colour, "#%02X%02X%02X", (i * 37) & 0xFF, (i * 71) & 0xFF,
                     (i * 13) & 0xFF);
            body += std::string(" Color=\"") + colour + "\"";
        } else {
            body += " Image=\"img" + std::to_string(i % 7) + ".png\" ImageType=\"" +
                    kImageTypes[i % (sizeof kImageTypes / sizeof kImageTypes[0])] + "\"";
        }
        if (i % 2 == 0) body += " BorderWidth=\"1\" BorderColor=\"#FFFFFF\"";
        body += " " + extra + "/>\n";
    }
    body += "</Static>\n";
    return "<XSkin>\n<Head></Head>\n<Body>\n" + body + "</Body>\n</XSkin>\n";
}

struct Variant {
    const char* name;
    const char* attributes;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const std::wstring folder = BenchFolder(L"tovik_paint_bench");
    for (int i = 0; i < 7; ++i)
        if (!WriteFileBytes(folder + L"img" + std::to_wstring(i) + L".png", MakePng(kImageSize, i))) {
            fputs("cannot write the images\n", stderr);
            return 1;
        }

    HWND host = MakeBenchWindow(L"TovikPaintBench", kWidth, kHeight, DefWindowProcW);
    if (!host) {
        fputs("no window\n", stderr);
        return 1;
    }
    const Variant variants[] = {
        {"plain", ""},
        {"alpha 128", "Alpha=\"128\""},
        {"blend multiply", "BlendMode=\"multiply\""},
        {"blur 4", "Blur=\"4\""},
    };
    printf("800x600 skin of 100 Statics, %d rounds (medians, ms)\n", rounds);
    printf("%-16s %12s %8s %8s %13s %12s %12s %10s %14s\n", "variant", "load+paint", "(load",
           "layout)", "layout/load", "recompose", "memcpy", "ratio", "per-call l/l");
    for (const Variant& variant : variants) {
        if (!WriteFileBytes(folder + L"skin.xml", SkinXml(variant.attributes))) return 1;
        XSkinSettings settings;
        settings.dpi = 96;
        std::vector<double> loads, loadParts, layoutParts, frames, copies, perCallRatios;
        XXSkin skin;
        // Every other round runs the image library's blocks as it did before its pool: no
        // threshold, a thread started per block. Not for the blur, whose passes ran on the
        // caller then and would start threads here.
        const bool compare = strstr(variant.attributes, "Blur") == nullptr;
        for (int round = 0; round < (compare ? 2 : 1) * rounds; ++round) {
            const bool perCall = compare && round % 2 == 1;
            XSetBlockRunner(perCall ? RunOnNewThreads : nullptr);
            XSetPoolMinPixels(perCall ? 0 : -1);
            skin.Clear(false);
            PumpWaitingMessages();
            const double start = NowMicroseconds() / 1000.0;
            if (!LoadBenchSkin(skin, host, folder, settings)) return 1;
            const double loaded = NowMicroseconds() / 1000.0;
            skin.UpdateLayout();
            const double laid = NowMicroseconds() / 1000.0;
            RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            XSetBlockRunner(nullptr);
            XSetPoolMinPixels(-1);
            if (perCall) {
                perCallRatios.push_back((laid - loaded) / (loaded - start));
                continue;
            }
            loads.push_back(NowMicroseconds() / 1000.0 - start);
            loadParts.push_back(loaded - start);
            layoutParts.push_back(laid - loaded);
        }
        // The window's layer pixels: what one frame of copying costs.
        std::vector<uint8_t> copy(size_t(kWidth) * kHeight * 4);
        AControlBase* panel = skin.BuildTopLevelList().empty() ? nullptr : skin.BuildTopLevelList()[0];
        for (int round = 0; round < rounds; ++round) {
            skin.InvalidateRect(RECT{0, 0, kWidth, kHeight});
            double start = NowMicroseconds() / 1000.0;
            skin.ProcessInvalidate();
            frames.push_back(NowMicroseconds() / 1000.0 - start);
            start = NowMicroseconds() / 1000.0;
            if (panel && !panel->layer.IsEmpty())
                memcpy(copy.data(), panel->layer.pixels,
                       std::min<size_t>(copy.size(), size_t(panel->layer.stride) * panel->layer.height));
            copies.push_back(NowMicroseconds() / 1000.0 - start);
            PumpWaitingMessages();
        }
        const double frame = Median(frames), memcopy = Median(copies);
        const double load = Median(loadParts), layout = Median(layoutParts);
        printf("%-16s %12.2f %8.2f %8.2f %12.2fx %12.3f %12.3f %9.0fx %13.2fx\n", variant.name,
               Median(loads), load, layout, load > 0 ? layout / load : 0.0, frame, memcopy,
               memcopy > 0 ? frame / memcopy : 0.0, compare ? Median(perCallRatios) : 0.0);
        skin.Clear(false);
    }

    // Posted repaint messages per burst of 1,000 invalidations.
    XXSkin skin;
    XSkinSettings settings;
    settings.dpi = 96;
    WriteFileBytes(folder + L"skin.xml", SkinXml(""));
    if (!LoadBenchSkin(skin, host, folder, settings)) return 1;
    skin.UpdateLayout();
    skin.ProcessInvalidate();
    PumpWaitingMessages();
    MSG msg;
    while (PeekMessageW(&msg, skin.messageWindow, WM_XSKIN_INVALIDATE, WM_XSKIN_INVALIDATE, PM_REMOVE)) {
    }
    for (int i = 0; i < 1000; ++i) skin.InvalidateRect(RECT{i % kWidth, 0, i % kWidth + 2, 10});
    int posted = 0;
    while (PeekMessageW(&msg, skin.messageWindow, WM_XSKIN_INVALIDATE, WM_XSKIN_INVALIDATE, PM_REMOVE))
        ++posted;
    printf("posted repaint messages for 1000 invalidations: %d\n", posted);
    skin.Clear(false);
    DestroyWindow(host);
    return 0;
}
