// AVIF benchmark, side by side in one run, on 12-megapixel photographic content encoded at run
// time by the build machine's avifenc (under Wine):
//   1. an 8-bit 4:2:0 AVIF decoded through the loading pipeline (the codec module, BGRA with
//      straight alpha) into a DIB section and into heap memory, and through the adapter alone
//      into a reused buffer, each over libavif called directly into a plain buffer of the same
//      layout;
//   2. the deep conversion (ConvertAvifImage, the work of XLibAvif::ConvertDeep) of a decoded
//      10-bit 4:2:0 image to 4, 8 and 16 bytes per pixel over libavif's own YUV-to-RGB of the
//      same image: 8-bit BGRA for 4 bytes, half floats for 8 and for 16 (libavif has no 32-bit
//      float output);
//   3. where the deep conversion's time goes: the per-pixel transform alone, on one thread,
//      over the whole conversion on one thread.
// Both sides use the same number of threads: min(processors / 2, 4).
//
// Usage: avif_bench [seconds per case, default 2]
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/image/bench_util.h"
#include "common/stream.h"
#include "image/framework.h"
#include "image/hdr_transform.h"
#include "image/load.h"
#include "image/xlibavif.h"
#include "tests/image/native_run.h"
#include "tests/support/test_files.h"

#include <png.h>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

void Must(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "avif_bench: %s failed\n", what);
        exit(1);
    }
}

// Smooth shading, soft shapes and noise, as RGB with 16-bit samples (big-endian).
Bytes MakePhotoPng16(int w, int h)
{
    std::vector<uint16_t> px(size_t(w) * h * 3);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 600.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            const float dx = fx - 0.4f, dy = fy - 0.55f;
            const float spot = std::exp(-(dx * dx + dy * dy) * 12);
            const float tex = 0.5f + 0.5f * std::sin(x * 0.05f) * std::cos(y * 0.07f);
            const float v[3] = {65535 * (0.2f + 0.6f * fx * spot + 0.1f * tex), 65535 * (0.3f + 0.5f * fy * (1 - spot)),
                                65535 * (0.25f + 0.4f * spot + 0.2f * tex * fy)};
            for (int c = 0; c < 3; ++c)
                px[(size_t(y) * w + x) * 3 + c] = uint16_t(std::clamp(v[c] + noise(rng), 0.0f, 65535.0f));
        }
    Bytes out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_RGB | PNG_FORMAT_FLAG_LINEAR;
    png_alloc_size_t size = 0;
    Must(png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr) != 0, "PNG size");
    out.resize(size);
    Must(png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr) != 0, "PNG");
    out.resize(size);
    return out;
}

Bytes Encode(const TestTempDir& dir, const wchar_t* name, const char* depth)
{
    std::vector<std::string> args = {"-s", "9", "-j", "4", "-d", depth, "-y", "420", "--min", "20", "--max", "30",
                                     NativePath(dir.Path(L"photo.png")), NativePath(dir.Path(name))};
    Must(RunNativeTool("/usr/bin/avifenc", args) == 0, "avifenc");
    const std::string s = ReadFileBytes(dir.Path(name));
    return Bytes(s.begin(), s.end());
}

int Threads()
{
    return std::clamp(XFrameworkConfig::Get().processorCount / 2, 1, 4);
}

// libavif called directly: parse and decode the file from memory; the decoder keeps the image.
avifDecoder* DecodeDirect(const Bytes& file)
{
    avifDecoder* d = avifDecoderCreate();
    if (!d)
        return nullptr;
    if (avifDecoderSetIOMemory(d, file.data(), file.size()) != AVIF_RESULT_OK ||
        avifDecoderParse(d) != AVIF_RESULT_OK || avifDecoderNextImage(d) != AVIF_RESULT_OK) {
        avifDecoderDestroy(d);
        return nullptr;
    }
    return d;
}

// libavif called directly: the file into BGRA rows of kWidth * 4 bytes.
bool DecodeDirectBgra(const Bytes& file, uint8_t* pixels)
{
    avifDecoder* d = DecodeDirect(file);
    if (!d)
        return false;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, d->image);
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.maxThreads = Threads();
    rgb.pixels = pixels;
    rgb.rowBytes = uint32_t(kWidth * 4);
    const bool ok = avifImageYUVToRGB(d->image, &rgb) == AVIF_RESULT_OK;
    avifDecoderDestroy(d);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const double budget = argc > 1 ? atof(argv[1]) : 2.0;
    if (!HasNativeTool("/usr/bin/avifenc")) {
        fprintf(stderr, "avif_bench: needs the build machine's avifenc (libavif-bin), under Wine\n");
        return 1;
    }
    TestTempDir dir;
    const Bytes png = MakePhotoPng16(kWidth, kHeight);
    Must(dir.WriteBytes(L"photo.png", png.data(), png.size()), "writing the PNG");
    const Bytes avif8 = Encode(dir, L"photo8.avif", "8");
    const Bytes avif10 = Encode(dir, L"photo10.avif", "10");
    printf("AVIF benchmark, %d x %d (%.1f MP), %d thread(s) each side; files %zu and %zu bytes\n", kWidth, kHeight,
           kWidth * kHeight / 1e6, Threads(), avif8.size(), avif10.size());

    // 1. The pipeline (into a DIB section, then into heap memory) over libavif directly.
    std::vector<uint8_t> plain(size_t(kWidth) * kHeight * 4);
    double ours = 0, direct = 0;
    for (int32_t kind : {XBITMAP_ALLOC_DIB, XBITMAP_ALLOC_HEAP}) {
        BestOfPairs(
            budget,
            [&] {
                XBitmapLoadInfo r;
                r.kind = kind;
                XBitmap bmp;
                return XBitmapLoader::LoadFromMemory(&bmp, avif8.data(), int64_t(avif8.size()), r);
            },
            [&] { return DecodeDirectBgra(avif8, plain.data()); },
            &ours, &direct);
        printf("8-bit 4:2:0 decode   pipeline (%s) %8.1f ms  libavif %8.1f ms  ratio %.2f\n",
               kind == XBITMAP_ALLOC_DIB ? "DIB " : "heap", ours * 1e3, direct * 1e3, ours / direct);
    }

    // The adapter alone (Open and Decode into the plain buffer), over libavif directly.
    BestOfPairs(
        budget,
        [&] {
            XMemoryReadStream stream;
            stream.Attach(avif8.data(), int64_t(avif8.size()));
            XBitmapLoadInfo r;
            XLibAvif adapter;
            return adapter.Open(stream, r) && adapter.Decode(stream, r, plain.data(), kWidth * 4, 0, 4);
        },
        [&] { return DecodeDirectBgra(avif8, plain.data()); },
        &ours, &direct);
    printf("8-bit 4:2:0 decode   adapter alone  %8.1f ms  libavif %8.1f ms  ratio %.2f\n", ours * 1e3, direct * 1e3,
           ours / direct);

    // 2. The deep conversion over libavif's YUV-to-RGB of the same decoded 10-bit image.
    avifDecoder* d = DecodeDirect(avif10);
    Must(d != nullptr, "decoding the 10-bit file");
    const avifImage& image = *d->image;
    avifPixelFormatInfo format;
    avifGetPixelFormatInfo(image.yuvFormat, &format);
    XBitmapLoadInfo request;
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 16);
    for (int bytes : {4, 8, 16}) {
        XAvifConvertSetup setup;
        setup.bytesPerPixel = bytes;
        setup.threads = Threads();
        BestOfPairs(
            budget,
            [&] {
                ConvertAvifImage(image, format, request, setup, out.data(), kWidth * bytes);
                return true;
            },
            [&] {
                avifRGBImage rgb;
                avifRGBImageSetDefaults(&rgb, &image);
                rgb.maxThreads = Threads();
                if (bytes == 4) {
                    rgb.format = AVIF_RGB_FORMAT_BGRA;
                    rgb.depth = 8;
                } else {
                    rgb.format = AVIF_RGB_FORMAT_RGBA;
                    rgb.depth = 16;
                    rgb.isFloat = AVIF_TRUE;
                }
                rgb.pixels = out.data();
                rgb.rowBytes = uint32_t(kWidth) * avifRGBImagePixelSize(&rgb);
                return avifImageYUVToRGB(&image, &rgb) == AVIF_RESULT_OK;
            },
            &ours, &direct);
        printf("10-bit to %2d bytes   ConvertDeep %8.1f ms  libavif %8.1f ms  ratio %.2f\n", bytes, ours * 1e3,
               direct * 1e3, ours / direct);
    }

    // 3. The transform alone over the whole single-threaded conversion (16 bytes).
    const XHdrOutputSetup s = HdrOutputSetup(16, 10, 0, 0, 0, 0);
    const XHdrTransform transform(AvifColorSpaceFromCicp(image), s.destination, s.options, s.runtime);
    XAvifConvertSetup one;
    one.bytesPerPixel = 16;
    one.threads = 1;
    double whole = 0, alone = 0;
    float sink = 0;
    BestOfPairs(
        budget,
        [&] {
            ConvertAvifImage(image, format, request, one, out.data(), kWidth * 16);
            return true;
        },
        [&] {
            // Every pixel's Y with its chroma samples, as the conversion reads them.
            for (uint32_t y = 0; y < image.height; ++y) {
                const auto* rowY = reinterpret_cast<const uint16_t*>(image.yuvPlanes[0] + size_t(y) * image.yuvRowBytes[0]);
                const size_t cy = y >> format.chromaShiftY;
                const auto* rowU = reinterpret_cast<const uint16_t*>(image.yuvPlanes[1] + cy * image.yuvRowBytes[1]);
                const auto* rowV = reinterpret_cast<const uint16_t*>(image.yuvPlanes[2] + cy * image.yuvRowBytes[2]);
                for (uint32_t x = 0; x < image.width; ++x) {
                    float rgb[3];
                    const uint32_t cx = x >> format.chromaShiftX;
                    transform.Transform(rowY[x] * (1.0f / 1023), rowU[cx] * (1.0f / 1023), rowV[cx] * (1.0f / 1023), rgb);
                    sink += rgb[1];
                }
            }
            return true;
        },
        &whole, &alone);
    printf("one thread, 16 bytes: whole conversion %8.1f ms, transform calls alone %8.1f ms (%.0f %%)%s\n",
           whole * 1e3, alone * 1e3, 100 * alone / whole, sink == 1234.5f ? " " : "");
    avifDecoderDestroy(d);
    return 0;
}
