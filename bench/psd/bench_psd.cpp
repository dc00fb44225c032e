// PSD decoding benchmark program, driven by bench/psd/run.sh and bench/psd/layers.sh.
//
//   psd_bench decode FILE [full|fast|preview|layers]   one decode through the loading pipeline
//                                              into a 32-bit bitmap, discarded (the timed command);
//   psd_bench inprocess FILE...                 for each file, the in-process decode time of each
//                                              merged route, median of 5 after one warm-up run;
//   psd_bench inlayers FILE...                  the same for the layered decode;
//   psd_bench make-layered FILE DEPTH           writes the 10-layer 3000 x 2000 RGB document of
//                                              the layered benchmark at depth 8 or 16;
//   psd_bench make-filled FILE                  writes the 3000 x 2000 document of gradient and
//                                              pattern fill layers;
//   psd_bench make-complete FILE                writes the 3000 x 2000 document of adjustment
//                                              layers, fills and a layer with a drop shadow.
//
// Routes: full, the whole merged image; fast, straight to 400 x 300; preview, the 1/8 preview;
// layers, composed from the layers.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <utility>
#include <vector>

#include "common/stream.h"
#include "image/load.h"
#include "bench/bench_clock.h"
#include "tests/support/psd_writer.h"

namespace {

constexpr int kRuns = 5;
constexpr int kFastWidth = 400, kFastHeight = 300;

// One decode of the file by the route; the bitmap's size, or 0 x 0 on failure.
bool Decode(const wchar_t* path, const wchar_t* route, int* width, int* height)
{
    XFileReadStream in;
    if (!in.Open(path))
        return false;
    XBitmapLoadInfo r;
    r.bitsPerPixel = 32;
    r.kind = XBITMAP_ALLOC_HEAP;
    if (wcscmp(route, L"fast") == 0) {
        r.requestedWidth = kFastWidth;
        r.requestedHeight = kFastHeight;
    } else if (wcscmp(route, L"preview") == 0) {
        r.allowPreview = true;
    } else if (wcscmp(route, L"layers") == 0) {
        r.renderLayers = true;
    }
    XBitmap bmp;
    if (!XBitmapLoader::Load(&bmp, in, r)) {
        fprintf(stderr, "psd_bench: error 0x%08X\n", unsigned(bmp.errorCode));
        return false;
    }
    *width = bmp.width;
    *height = bmp.height;
    return true;
}

constexpr int kLayeredWidth = 3000, kLayeredHeight = 2000;

// A plane of w x h samples from a smooth function of the position and a seed, at bps bytes.
psdw::Bytes Plane(int w, int h, int bps, int seed)
{
    psdw::Bytes p;
    p.reserve(size_t(w) * h * bps);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = uint32_t((x * (3 + seed) + y * (5 + 2 * seed) + seed * 4099) % 65536);
            if (bps == 2)
                p.push_back(uint8_t(v >> 8));
            p.push_back(uint8_t(bps == 2 ? v : v >> 8));
        }
    return p;
}

// A layer over a rectangle with colour channels (and alpha when asked), deflated.
psdw::Layer PixelLayer(int top, int left, int bottom, int right, const char* key, int bps, int seed, bool alpha)
{
    psdw::Layer l = psdw::LayerOver(top, left, bottom, right);
    l.blendKey = key;
    const int w = right - left, h = bottom - top;
    for (int c = 0; c < 3; ++c)
        l.channels.push_back({int16_t(c), psdw::ChannelData(psdw::ZIP, Plane(w, h, bps, seed + c), w, h, bps, false)});
    if (alpha)
        l.channels.push_back({-1, psdw::ChannelData(psdw::ZIP, Plane(w, h, bps, seed + 7), w, h, bps, false)});
    return l;
}

// A user mask over the rectangle.
void AddMask(psdw::Layer& l, int top, int left, int bottom, int right, int bps, int seed)
{
    l.mask = psdw::Out().I32(top).I32(left).I32(bottom).I32(right).U8(0).U8(0).Zeros(2).b;
    const int w = right - left, h = bottom - top;
    l.channels.push_back({-2, psdw::ChannelData(psdw::ZIP, Plane(w, h, bps, seed), w, h, bps, false)});
}

// The layered benchmark's document: normal, separable and non-separable modes, masks, a
// clipping chain, a group and fill opacity, in ten records.
bool MakeLayered(const wchar_t* path, int depth)
{
    const int bps = depth / 8, W = kLayeredWidth, H = kLayeredHeight;
    psdw::Document d;
    d.width = W;
    d.height = H;
    d.depth = uint16_t(depth);
    // A flat merged image, which the layered decode does not read (the reference needs one).
    d.mergedCompression = depth == 8 ? 1 : 0;
    d.planes.assign(3, psdw::Bytes(size_t(W) * H * bps, 0x80));
    auto fill = [](uint8_t v) { return psdw::Block("iOpa", {v, 0, 0, 0}, false); };   // stored as 4 bytes
    psdw::Layer bottom = PixelLayer(0, 0, H, W, "norm", bps, 1, false);
    psdw::Layer multiply = PixelLayer(100, 100, H - 100, W - 100, "mul ", bps, 2, true);
    psdw::Layer screen = PixelLayer(0, 500, H, W, "scrn", bps, 3, true);
    AddMask(screen, 200, 600, H - 200, W - 100, bps, 4);
    psdw::Layer base = PixelLayer(300, 300, H - 300, W - 300, "over", bps, 5, true);
    base.blocks.push_back(fill(200));
    psdw::Layer soft = PixelLayer(0, 0, H, W, "sLit", bps, 6, true);
    soft.clipping = 1;
    psdw::Layer colour = PixelLayer(0, 0, H / 2, W, "colr", bps, 7, true);
    colour.clipping = 1;
    psdw::Layer end;
    end.blocks.push_back(psdw::SectionDivider(3, false));
    psdw::Layer lum = PixelLayer(400, 0, H, W / 2, "lum ", bps, 8, true);
    psdw::Layer group;
    group.opacity = 200;
    group.blocks.push_back(psdw::SectionDivider(1, false, "norm"));
    psdw::Layer hue = PixelLayer(0, 0, H, W, "hue ", bps, 9, true);
    AddMask(hue, 0, 0, H, W, bps, 10);
    hue.blocks.push_back(fill(150));
    d.layers = {bottom, multiply, screen, base, soft, colour, end, lum, group, hue};
    const psdw::Bytes file = d.Build();
    XFileWriteStream out;
    return out.Open(path) && out.Write(file.data(), int64_t(file.size())) && out.Close();
}

// A colour stop or transparency stop object of a gradient.
psdw::Bytes GradientStop(bool colour, int location, double v)
{
    std::vector<psdw::Bytes> items;
    if (colour)
        items = {psdw::DescRgb("Clr ", v, 255 - v, v / 2), psdw::DescEnum("Type", "Clry", "UsrS")};
    else
        items = {psdw::DescUnitFloat("Opct", "#Prc", v)};
    items.push_back(psdw::DescLong("Lctn", location));
    items.push_back(psdw::DescLong("Mdpn", 50));
    return psdw::DescEntry("Objc", psdw::DescObjectBody(colour ? "Clrt" : "TrnS", items));
}

// The pattern of the fill benchmarks: 64 x 64 RGB, opaque, named "pat".
psdw::Bytes BenchPattern()
{
    constexpr int kTile = 64;
    psdw::Bytes planes[3];
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < size_t(kTile) * kTile; ++i)
            planes[c].push_back(uint8_t((i * size_t(c + 3)) % 251));
    return psdw::PatternBlock("pat", kTile, kTile, planes[0], planes[1], planes[2],
                              psdw::Bytes(size_t(kTile) * kTile, 255));
}

// An 8-bit RGB document of the benchmark size with a flat merged image, which the layered
// decode does not read (the reference needs one).
psdw::Document BenchDocument8()
{
    psdw::Document d;
    d.width = kLayeredWidth;
    d.height = kLayeredHeight;
    d.depth = 8;
    d.mergedCompression = 1;
    d.planes.assign(3, psdw::Bytes(size_t(kLayeredWidth) * kLayeredHeight, 0x80));
    return d;
}

// A linear gradient fill (three colour stops, two transparency stops) in multiply with fill
// opacity 220.
psdw::Layer GradientFillLayer()
{
    psdw::Layer gradient;
    gradient.blendKey = "mul ";
    gradient.blocks = {psdw::Block("GdFl", psdw::Descriptor("null", {
        psdw::DescUnitFloat("Angl", "#Ang", 30), psdw::DescEnum("Type", "GrdT", "Lnr "),
        psdw::DescObject("Grad", "Grdn", {psdw::DescText("Nm  ", u"Custom"), psdw::DescEnum("GrdF", "GrdF", "CstS"),
            psdw::DescDouble("Intr", 4096),
            psdw::DescList("Clrs", {GradientStop(true, 0, 0), GradientStop(true, 1500, 120), GradientStop(true, 4096, 255)}),
            psdw::DescList("Trns", {GradientStop(false, 0, 100), GradientStop(false, 4096, 40)})})}), false),
        psdw::Block("iOpa", {220, 0, 0, 0}, false)};
    return gradient;
}

// A fill of the benchmark pattern in screen at half opacity.
psdw::Layer PatternFillLayer()
{
    psdw::Layer pattern;
    pattern.blendKey = "scrn";
    pattern.opacity = 128;
    pattern.blocks = {psdw::Block("PtFl", psdw::Descriptor("null", {
        psdw::DescObject("Ptrn", "Ptrn", {psdw::DescText("Nm  ", u"p"), psdw::DescText("Idnt", u"pat")})}), false)};
    return pattern;
}

bool WriteDocument(const wchar_t* path, const psdw::Document& d)
{
    const psdw::Bytes file = d.Build();
    XFileWriteStream out;
    return out.Open(path) && out.Write(file.data(), int64_t(file.size())) && out.Close();
}

// The fill benchmark's document: a pixel layer under the gradient fill and the pattern fill.
bool MakeFilled(const wchar_t* path)
{
    psdw::Document d = BenchDocument8();
    d.layers = {PixelLayer(0, 0, kLayeredHeight, kLayeredWidth, "norm", 1, 1, false), GradientFillLayer(),
                PatternFillLayer()};
    d.tailBlocks = {BenchPattern()};
    return WriteDocument(path, d);
}

// The complete benchmark's document: a pixel layer under levels, curves and hue/saturation
// layers, the gradient fill, the pattern fill, a solid-colour shape (a diamond) with a centred
// stroke, and a hard-edged pixel layer with a drop shadow.
bool MakeComplete(const wchar_t* path)
{
    const int W = kLayeredWidth, H = kLayeredHeight;
    const auto adjustment = [](const char* key, const psdw::Bytes& data) {
        psdw::Layer l;
        l.blocks = {psdw::Block(key, data, false)};
        return l;
    };
    psdw::Layer shadowed = PixelLayer(H / 4, W / 4, H * 3 / 4, W * 3 / 4, "norm", 1, 11, false);
    shadowed.blocks = {psdw::EffectsBlock({psdw::ShadowEffect("DrSh", 90, 24, {0, 0, 0}, 60)})};
    psdw::Layer shape;
    psdw::Subpath diamond;
    const std::pair<int, int> corners[] = {{W / 2, H / 8}, {W * 5 / 6, H / 2}, {W / 2, H * 7 / 8}, {W / 6, H / 2}};
    for (const auto& [x, y] : corners)
        diamond.knots.push_back(psdw::Corner(x, y));
    shape.blocks = {psdw::Block("SoCo", psdw::Descriptor("null", {psdw::DescRgb("Clr ", 230, 180, 40)}), false),
                    psdw::Block("vmsk", psdw::VectorMaskData({diamond}, W, H), false),
                    psdw::Block("vstk", psdw::VectorStrokeData(12, "strokeStyleAlignCenter", 20, 40, 200), false)};
    psdw::Document d = BenchDocument8();
    d.layers = {PixelLayer(0, 0, H, W, "norm", 1, 1, false),
                adjustment("levl", psdw::Levels({10, 240, 5, 250, 120})),
                adjustment("curv", psdw::Curves(0x1, {{0, 10}, {128, 150}, {255, 240}})),
                adjustment("hue2", psdw::HueSat(false, {0, 0, 0}, {20, -15, 10})),
                GradientFillLayer(),
                PatternFillLayer(),
                shape,
                shadowed};
    d.tailBlocks = {BenchPattern()};
    return WriteDocument(path, d);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 3 && wcscmp(argv[1], L"decode") == 0) {
        int w = 0, h = 0;
        return Decode(argv[2], argc > 3 ? argv[3] : L"full", &w, &h) ? 0 : 1;
    }
    if (argc >= 3 && wcscmp(argv[1], L"inprocess") == 0) {
        for (int i = 2; i < argc; ++i)
            for (const wchar_t* route : {L"full", L"fast", L"preview"}) {
                std::vector<double> times;
                int w = 0, h = 0;
                for (int run = 0; run <= kRuns; ++run) {
                    const double t0 = Now();
                    if (!Decode(argv[i], route, &w, &h))
                        return 1;
                    if (run > 0)
                        times.push_back(Now() - t0);
                }
                std::sort(times.begin(), times.end());
                printf("%ls %ls %dx%d: %.1f ms\n", argv[i], route, w, h, times[kRuns / 2] * 1000);
            }
        return 0;
    }
    if (argc >= 3 && wcscmp(argv[1], L"inlayers") == 0) {
        for (int i = 2; i < argc; ++i) {
            std::vector<double> times;
            int w = 0, h = 0;
            for (int run = 0; run <= kRuns; ++run) {
                const double t0 = Now();
                if (!Decode(argv[i], L"layers", &w, &h))
                    return 1;
                if (run > 0)
                    times.push_back(Now() - t0);
            }
            std::sort(times.begin(), times.end());
            printf("%ls layers %dx%d: %.1f ms\n", argv[i], w, h, times[kRuns / 2] * 1000);
        }
        return 0;
    }
    if (argc == 4 && wcscmp(argv[1], L"make-layered") == 0) {
        const int depth = _wtoi(argv[3]);
        if (depth != 8 && depth != 16)
            return 2;
        return MakeLayered(argv[2], depth) ? 0 : 1;
    }
    if (argc == 3 && wcscmp(argv[1], L"make-filled") == 0)
        return MakeFilled(argv[2]) ? 0 : 1;
    if (argc == 3 && wcscmp(argv[1], L"make-complete") == 0)
        return MakeComplete(argv[2]) ? 0 : 1;
    fprintf(stderr, "usage: psd_bench decode FILE [full|fast|preview|layers] | psd_bench inprocess FILE... | "
                    "psd_bench inlayers FILE... | psd_bench make-layered FILE 8|16 | psd_bench make-filled FILE | "
                    "psd_bench make-complete FILE\n");
    return 2;
}
