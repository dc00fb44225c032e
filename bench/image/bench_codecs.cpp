// Codec benchmark: WebP lossy and lossless at 12 megapixels (also decoded at 1/4), JPEG XR
// 8-bit and half-float at 12 megapixels, and an SVG document of many paths and gradients
// rendered at 1024 x 1024. Files are made at run time; each is decoded through the loading
// pipeline into a bitmap and, in the same run, by its library called directly into a plain
// buffer. Prints each pipeline time over the direct time: the pipeline's own overhead.
//
// Usage: codecs_bench [seconds per case, default 2]
#include <windows.h>

#include <thorvg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/image/bench_jxr_direct.h"
#include "bench/image/bench_util.h"
#include "image/jxr_pixels.h"
#include "image/load.h"
#include "image/xlibjxr.h"
#include "tests/image/seekable_writer.h"

namespace {

// 4000 x 3000 gives 12,000,000 pixels, the size of every WebP and JPEG XR case.
constexpr Size k12MP = {"12MP", 4000, 3000};
constexpr Size kSvgSize = {"1024", 1024, 1024};
// The SVG document: this many closed cubic paths, half with linear and half with radial
// gradients, a third of them stroked.
constexpr int kSvgPaths = 500;

// --- Files ----------------------------------------------------------------------------------

Bytes EncodeWebP(const std::vector<uint8_t>& bgra, int w, int h, bool lossless)
{
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return {};
    // Lossless encodes at quality 0 and method 0, libwebp's least effort; lossy at quality 80 with
    // the fast method 2. The settings touch only encoding, which is not timed.
    config.lossless = lossless ? 1 : 0;
    config.quality = lossless ? 0 : 80;
    config.method = lossless ? 0 : 2;
    // Lossless coding works on ARGB pixels; with use_argb 0, WebPPictureImportBGRA converts to YUV
    // for the lossy coder.
    picture.use_argb = lossless ? 1 : 0;
    picture.width = w;
    picture.height = h;
    // WebPMemoryWrite grows writer's buffer. The bytes are copied into out before
    // WebPMemoryWriterClear frees that buffer, so an empty result is what marks a failed encode.
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    Bytes out;
    if (WebPPictureImportBGRA(&picture, bgra.data(), w * 4) && WebPEncode(&config, &picture))
        out.assign(writer.mem, writer.mem + writer.size);
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return out;
}

// JPEG XR of the photo: 8-bit BGRA, or RGBA halves in linear light.
Bytes EncodeJxr(const std::vector<uint8_t>& bgra, int w, int h, bool half)
{
    XBitmap bitmap;
    XBitmapAllocInfo heap;
    heap.kind = XBITMAP_ALLOC_HEAP;
    // 64 bits a pixel hold four 16-bit halves.
    if (!bitmap.CreateEx(w, h, half ? 64 : 32, heap))
        return {};
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bitmap.pixels + int64_t(y) * bitmap.stride;
        const uint8_t* src = &bgra[size_t(y) * w * 4];
        if (!half) {
            memcpy(row, src, size_t(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            // The source is BGRA, so indices 2, 1, 0 give R, G, B and the halves go out as RGBA.
            // Each sRGB byte becomes linear light times two; alpha is 1.0.
            const uint16_t v[4] = {FloatToHalf(SrgbDecode(src[x * 4 + 2] / 255.0f) * 2.0f),
                                   FloatToHalf(SrgbDecode(src[x * 4 + 1] / 255.0f) * 2.0f),
                                   FloatToHalf(SrgbDecode(src[x * 4] / 255.0f) * 2.0f), FloatToHalf(1.0f)};
            memcpy(row + x * 8, v, 8);
        }
    }
    XLibJxr jxr;
    SeekableBytesWriter out;
    XBitmapEncodeOptions options;
    options.jxrQuality = 20;
    // An empty Bytes is the failure main checks for.
    return jxr.Encode(&bitmap, &out, &options) ? out.bytes : Bytes{};
}

std::string MakeSvg()
{
    // A fixed seed builds the same document on every run.
    std::mt19937 rng(7);
    // n(range) is an integer in [0, range) as text: n(1024) gives 0 to 1023, inside the 1024 x
    // 1024 canvas.
    auto n = [&](int range) { return std::to_string(int(rng() % unsigned(range))); };
    auto colour = [&] {
        char c[8];
        // The low 24 bits of a draw as #rrggbb; eight chars hold '#', six digits and the
        // terminator.
        snprintf(c, sizeof c, "#%06x", unsigned(rng() & 0xFFFFFF));
        return std::string(c);
    };
    std::string defs, body;
    for (int i = 0; i < kSvgPaths; ++i) {
        const std::string id = "g" + std::to_string(i);
        // Even paths take linear gradients and odd ones radial, 250 of each. The radial ones use
        // userSpaceOnUse, so their centre and radius (20 to 219) are in canvas units.
        if (i % 2 == 0)
            defs += "<linearGradient id=\"" + id + "\" x1=\"0%\" y1=\"0%\" x2=\"100%\" y2=\"" + n(100) +
                    "%\"><stop offset=\"0\" stop-color=\"" + colour() + "\"/><stop offset=\"1\" stop-color=\"" +
                    colour() + "\"/></linearGradient>";
        else
            defs += "<radialGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" cx=\"" + n(1024) +
                    "\" cy=\"" + n(1024) + "\" r=\"" + std::to_string(20 + rng() % 200) + "\"><stop offset=\"0\" "
                    "stop-color=\"" + colour() + "\"/><stop offset=\"1\" stop-color=\"" + colour() +
                    "\"/></radialGradient>";
        // A move, one cubic, one smooth cubic, then closed, filled by the gradient of the same
        // index. Paths with i % 3 == 0 (167 of the 500) also get a stroke 1 to 6 wide.
        body += "<path d=\"M" + n(1024) + " " + n(1024) + " C" + n(1024) + " " + n(1024) + " " + n(1024) + " " +
                n(1024) + " " + n(1024) + " " + n(1024) + " S" + n(1024) + " " + n(1024) + " " + n(1024) + " " +
                n(1024) + " Z\" fill=\"url(#" + id + ")\" fill-opacity=\".85\"" +
                (i % 3 == 0 ? " stroke=\"" + colour() + "\" stroke-width=\"" + std::to_string(1 + rng() % 6) + "\"" : "") +
                "/>";
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" height=\"1024\"><defs>" + defs + "</defs>" +
           body + "</svg>";
}

// --- The pipeline ---------------------------------------------------------------------------

bool PipelineLoad(const Bytes& file, int bitsPerPixel, int scale = 0, int svgSide = 0)
{
    XBitmap bitmap;
    XBitmapLoadInfo request;
    // Bitmaps deeper than 32 bits ask for heap memory; the others ask for a DIB section.
    request.kind = bitsPerPixel > 32 ? XBITMAP_ALLOC_HEAP : XBITMAP_ALLOC_DIB;
    request.bitsPerPixel = bitsPerPixel;
    request.scaleDenominator = scale;
    request.svgWidth = request.svgHeight = svgSide;
    // A load counts only if the bitmap came out at the requested depth, so a load into another
    // format fails the case.
    return XBitmapLoader::LoadFromMemory(&bitmap, file.data(), int64_t(file.size()), request) &&
           bitmap.bitsPerPixel == bitsPerPixel;
}

// --- The libraries called directly ------------------------------------------------------------

bool WebPDirect(const Bytes& file, int scale)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(file.data(), file.size(), &config.input) != VP8_STATUS_OK)
        return false;
    // Rounded-up division: at scale 4, 4000 x 3000 gives 1000 x 750, and a width of 4001 would
    // give 1001. Scale must be at least 1.
    const int w = (config.input.width + scale - 1) / scale, h = (config.input.height + scale - 1) / scale;
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    config.options.use_threads = 1;
    // Scaling is asked for only above 1, so scale 1 decodes at full size.
    config.options.use_scaling = scale > 1;
    config.options.scaled_width = w;
    config.options.scaled_height = h;
    config.output.colorspace = MODE_BGRA;
    // libwebp writes into pixels, not a buffer of its own; stride and size describe that buffer so
    // the decoder can check the output fits.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.data();
    config.output.u.RGBA.stride = w * 4;
    config.output.u.RGBA.size = pixels.size();
    return WebPDecode(file.data(), file.size(), &config) == VP8_STATUS_OK;
}

bool SvgDirect(const std::string& text, int side)
{
    // One 32-bit ARGB word a pixel, cleared so each render starts from transparent black.
    std::vector<uint32_t> pixels(size_t(side) * side, 0);
    auto canvas = tvg::SwCanvas::gen();
    auto picture = tvg::Picture::gen();
    // With copy true, thorvg keeps its own copy of the text.
    if (!canvas || !picture || picture->load(text.data(), uint32_t(text.size()), "svg", true) != tvg::Result::Success)
        return false;
    float w = 0, h = 0;
    picture->size(&w, &h);
    // Scales the document's own size onto side x side. At 1024 for this 1024 x 1024 document this
    // is the identity, the same size the pipeline is asked for.
    picture->transform({side / w, 0, 0, 0, side / h, 0, 0, 0, 1});
    // The steps run in order and the first failure stops the rest. push takes ownership of
    // picture, and sync waits for the drawing to finish, so the time covers the whole render.
    return canvas->target(pixels.data(), uint32_t(side), uint32_t(side), uint32_t(side), tvg::SwCanvas::ARGB8888) ==
               tvg::Result::Success &&
           canvas->push(std::move(picture)) == tvg::Result::Success && canvas->draw() == tvg::Result::Success &&
           canvas->sync() == tvg::Result::Success;
}

}  // namespace

int main(int argc, char** argv)
{
    const double budget = argc > 1 ? atof(argv[1]) : 2.0;
    // The software engine must be started before any SvgDirect call; 0 threads keeps thorvg's
    // rendering on the calling thread. term at the end pairs with this.
    if (tvg::Initializer::init(tvg::CanvasEngine::Sw, 0) != tvg::Result::Success)
        return 1;
    printf("codecs_bench: best of runs by turns within %.1f s per case; ratio = pipeline / direct\n", budget);
    const Size s = k12MP;
    // One photo feeds both the WebP and the JPEG XR encoders.
    const std::vector<uint8_t> photo = MakePhoto(s.w, s.h, 4, 3);

    const Bytes lossy = EncodeWebP(photo, s.w, s.h, false);
    const Bytes lossless = EncodeWebP(photo, s.w, s.h, true);
    // A failed encode ends the run before anything is timed.
    if (lossy.empty() || lossless.empty())
        return 1;
    Compare("webp lossy", s, lossy.size(), budget, [&] { return PipelineLoad(lossy, 32); },
            [&] { return WebPDirect(lossy, 1); });
    // The pipeline's scaleDenominator 4 and the direct decode's scale 4 both give 1000 x 750
    // output, so the two sides do the same work.
    Compare("webp lossy at 1/4", s, lossy.size(), budget, [&] { return PipelineLoad(lossy, 32, 4); },
            [&] { return WebPDirect(lossy, 4); });
    Compare("webp lossless", s, lossless.size(), budget, [&] { return PipelineLoad(lossless, 32); },
            [&] { return WebPDirect(lossless, 1); });
    Compare("webp lossless at 1/4", s, lossless.size(), budget, [&] { return PipelineLoad(lossless, 32, 4); },
            [&] { return WebPDirect(lossless, 4); });

    const Bytes jxr8 = EncodeJxr(photo, s.w, s.h, false);
    const Bytes jxrHalf = EncodeJxr(photo, s.w, s.h, true);
    if (jxr8.empty() || jxrHalf.empty())
        return 1;
    Compare("jpeg xr 8-bit", s, jxr8.size(), budget, [&] { return PipelineLoad(jxr8, 32); },
            [&] { return JxrDecodeDirect(jxr8.data(), jxr8.size(), false); });
    // 64 bits a pixel sends the pipeline's bitmap to the heap, and the direct decode is told to
    // read halves.
    Compare("jpeg xr half float", s, jxrHalf.size(), budget, [&] { return PipelineLoad(jxrHalf, 64); },
            [&] { return JxrDecodeDirect(jxrHalf.data(), jxrHalf.size(), true); });

    const std::string svg = MakeSvg();
    // The pipeline takes the document as bytes, while thorvg renders from the string.
    const Bytes svgBytes(svg.begin(), svg.end());
    Compare("svg 500 paths", kSvgSize, svgBytes.size(), budget, [&] { return PipelineLoad(svgBytes, 32, 0, 1024); },
            [&] { return SvgDirect(svg, 1024); });
    tvg::Initializer::term(tvg::CanvasEngine::Sw);
    return 0;
}
