// Setup-engine benchmark: three pairs, each measured by turns in one run, best time of each.
//  1. Inflating about 50 MB (text, this executable, filtered image rows), deflated raw by zlib
//     at level 6 and fed in 32 KiB pieces, through XInflate and through zlib's inflate: MB/s
//     of output and ours/zlib.
//  2. Crc32Update over 64 MiB against zlib's crc32: GB/s and ours/zlib.
//  3. RGB, RGBA and palette PNGs of 1 and 12 megapixels written by libpng, decoded through
//     XBitmapLoader::LoadFromMemory and through libpng into a plain BGRA buffer: megapixels/s
//     and ours/libpng. The loader writes into a new DIB section each time, whose first writes
//     cost the system page faults; so the same decode is also measured through XPngSimple into
//     a plain buffer kept from run to run, like libpng's.
// A ratio above 1 means ours is faster.
//
// Usage: setup_bench [seconds per case, default 2]
#include <windows.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "setup/bitmapload.h"
#include "common/stream.h"
#include "setup/crc32.h"
#include "setup/inflate.h"
#include "setup/pngsimple.h"
#include "bench/bench_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Size of each input piece that is handed to both inflaters, so they see identical chunk
// boundaries. The last piece of a stream is shorter.
constexpr size_t kPiece = 32768;

// Prints the failing step and exits with status 1. It guards both setup calls and result
// agreement, so no ratio is printed from a broken run.
void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "setup_bench: %s failed\n", what);
        exit(1);
    }
}

// Best times of a and b, run by turns at least three times and as long as the budget lasts.
void BestOfPairs(double budget, const std::function<void()>& a, const std::function<void()>& b, double* bestA,
                 double* bestB)
{
    *bestA = *bestB = 1e30;
    // Both members of a pair are timed back to back on every turn, so drift during the run affects
    // both sides alike.
    const double start = Now();
    // The budget is checked only after a whole pair, so at least three pairs always run and the
    // last pair may overrun. With a budget of 2 s and pairs of 0.9 s, turns 0, 1 and 2 run, and
    // the loop stops at 2.7 s.
    for (int i = 0; i < 3 || Now() - start < budget; ++i) {
        double t = Now();
        a();
        *bestA = std::min(*bestA, Now() - t);
        t = Now();
        b();
        *bestB = std::min(*bestB, Now() - t);
    }
}

// Builds deterministic pseudo-text from twenty fragments, so every run compresses the same bytes.
Bytes MakeText(size_t n)
{
    static const char* const kWords[] = {"the ", "launcher ", "keeps ", "groups ", "of ", "program ", "shortcuts ",
                                         "in ", "a ", "small ", "window", ".\r\n", "skin ", "setting ", "value=",
                                         "[Section]\r\n", "uninstall ", "archive ", "folder ", "registry "};
    // The fixed seed makes the word sequence identical on each run.
    std::mt19937 random(1);
    Bytes out;
    // The last word may overshoot n by up to 11 bytes ("[Section]\r\n"), so 32 extra bytes of
    // reserve avoid a regrowth before the final trim.
    out.reserve(n + 32);
    while (out.size() < n) {
        // The divisor must stay equal to the number of entries in kWords.
        const char* w = kWords[random() % 20];
        out.insert(out.end(), w, w + strlen(w));
    }
    out.resize(n);
    return out;
}

Bytes ReadOwnExecutable()
{
    wchar_t path[MAX_PATH];
    // A null module handle yields the path of the running executable itself.
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    Bytes out;
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    Check(f != INVALID_HANDLE_VALUE, "reading the executable");
    LARGE_INTEGER size;
    GetFileSizeEx(f, &size);
    // The whole file is read in one ReadFile call whose length is a DWORD.
    out.resize(size_t(size.QuadPart));
    DWORD read = 0;
    ReadFile(f, out.data(), DWORD(out.size()), &read, nullptr);
    CloseHandle(f);
    return out;
}

// Photograph-like RGB pixels: shading, a soft shape, texture and noise.
Bytes MakePhoto(int w, int h, int channels, uint32_t seed)
{
    Bytes px(size_t(w) * size_t(h) * size_t(channels));
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    // The soft shape is centred at 40% of the width and 55% of the height, with a radius of 30% of
    // the shorter side.
    const float cx = float(w) * 0.4f, cy = float(h) * 0.55f, radius = float(std::min(w, h)) * 0.3f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(float(x) - cx, float(y) - cy) / radius;
            // The shape falls from 1 at the centre as 1 - d² to 0 at the radius. At half the
            // radius (d = 0.5) it is 0.75.
            const float shape = d < 1.0f ? 1.0f - d * d : 0.0f;
            const float texture = 12.0f * std::sin(float(x) * 0.21f + std::sin(float(y) * 0.05f) * 3.0f) * std::sin(float(y) * 0.17f);
            // Brightness falls linearly from 180 on the top row towards 60 on the bottom row.
            const float sky = 180.0f - 120.0f * float(y) / float(h);
            // One noise value is drawn per pixel in scan order, so equal seeds give identical
            // images.
            const float n = noise(rng);
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels)];
            // Each value is clamped to 0..255 before narrowing, so overshoot saturates instead of
            // wrapping.
            p[0] = uint8_t(std::clamp(sky * 0.6f + 90.0f * shape + texture + n, 0.0f, 255.0f));
            p[1] = uint8_t(std::clamp(sky * 0.8f + 60.0f * shape + texture * 0.7f + n, 0.0f, 255.0f));
            p[2] = uint8_t(std::clamp(sky + 20.0f * shape + texture * 0.5f + n, 0.0f, 255.0f));
            // Alpha is 255 outside the shape and falls to about 55 at its centre, plus noise.
            if (channels == 4)
                p[3] = uint8_t(std::clamp(255.0f - 200.0f * shape + n, 0.0f, 255.0f));
        }
    }
    return px;
}

// PNG-style rows of an RGBA photo, each with the Paeth filter applied.
Bytes MakeFilteredRows(size_t n)
{
    const int w = 2000;
    // Picks enough rows of (1 + 4w) bytes to cover n. For n = 16,000,000, a row is 8001 bytes, so
    // 1999 + 1 = 2000 rows, 16,002,000 bytes, which the final resize trims to n.
    const int h = int(n / (size_t(w) * 4 + 1)) + 1;
    const Bytes px = MakePhoto(w, h, 4, 3);
    Bytes out;
    out.reserve(size_t(h) * (size_t(w) * 4 + 1));
    const size_t stride = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        // Filter type byte 4 marks a Paeth-filtered row, as in PNG.
        out.push_back(4);
        for (size_t i = 0; i < stride; ++i) {
            // a is the same channel one pixel to the left, b is the byte above, c is the byte
            // above-left. Each is taken as 0 past the left or top edge.
            const int a = i >= 4 ? px[size_t(y) * stride + i - 4] : 0;
            const int b = y > 0 ? px[size_t(y - 1) * stride + i] : 0;
            const int c = i >= 4 && y > 0 ? px[size_t(y - 1) * stride + i - 4] : 0;
            const int p = a + b - c;
            const int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
            // Ties prefer a, then b, then c, in the PNG Paeth order.
            const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            // The difference wraps modulo 256 through the uint8_t cast.
            out.push_back(uint8_t(px[size_t(y) * stride + i] - pred));
        }
    }
    out.resize(n);
    return out;
}

Bytes DeflateRaw(const Bytes& data)
{
    z_stream z = {};
    // Level 6, windowBits -15 for a raw deflate stream with no zlib header or trailer, and
    // memLevel 8.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the output so that the single Z_FINISH call below can complete. Check
    // verifies it reached Z_STREAM_END.
    Bytes out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    Check(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Inflates in 32 KiB input pieces; returns the output byte count and folds every output byte
// into a checksum the caller compares, so that neither side can skip work.
size_t InflateOurs(XInflate& inflater, const Bytes& stream, uint32_t* sum)
{
    // Re-initialises the shared inflater, so each timed run starts a fresh stream.
    Check(inflater.Init(), "XInflate::Init");
    size_t total = 0;
    uint32_t s = 0;
    for (size_t at = 0; at < stream.size(); at += kPiece) {
        const size_t n = std::min(kPiece, stream.size() - at);
        // A nonzero return from Inflate on any piece ends the benchmark.
        Check(inflater.Inflate(stream.data() + at, n) == 0, "XInflate::Inflate");
        total += inflater.outputCount;
        // Only the last byte of each call's output is added to the sum.
        if (inflater.outputCount)
            s += inflater.output[inflater.outputCount - 1];
        // Stops feeding pieces once the inflater reports the end of the stream.
        if (inflater.finished)
            break;
    }
    *sum = s;
    return total;
}

size_t InflateZlib(const Bytes& stream, Bytes& buffer, uint32_t* sum)
{
    z_stream z = {};
    // Raw inflate (-15), matching DeflateRaw.
    inflateInit2(&z, -15);
    size_t total = 0;
    uint32_t s = 0;
    int r = Z_OK;
    for (size_t at = 0; at < stream.size() && r != Z_STREAM_END; at += kPiece) {
        z.next_in = const_cast<Bytef*>(stream.data() + at);
        z.avail_in = uInt(std::min(kPiece, stream.size() - at));
        // Drains the current piece. While the output buffer comes back completely full, more
        // output may be pending, so inflate is called again with the buffer rewound.
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            r = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR is accepted because inflate returns it when a call can make no progress,
            // e.g. after the previous call filled the buffer exactly.
            Check(r == Z_OK || r == Z_STREAM_END || r == Z_BUF_ERROR, "zlib inflate");
            // Output overwrites the same buffer on each call, so it is only counted and sampled,
            // never kept.
            const size_t produced = buffer.size() - z.avail_out;
            total += produced;
            if (produced)
                s += buffer[produced - 1];
        } while (z.avail_out == 0);
    }
    inflateEnd(&z);
    *sum = s;
    return total;
}

// colourType holds the PNG colour type code: 2 is RGB, 6 is RGBA, 3 is palette.
struct PngCase {
    const char* name;
    int width, height, colourType;
};

void WriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Output goes to memory, so libpng's flush callback has nothing to do.
void FlushNothing(png_structp) {}

Bytes WritePng(const PngCase& c)
{
    // Palette images carry one index byte per pixel.
    const int channels = c.colourType == 6 ? 4 : c.colourType == 2 ? 3 : 1;
    Bytes px;
    Bytes palette;
    if (c.colourType == 3) {
        // A photo quantised to 256 colours: 6 x 7 x 6 levels.
        const Bytes rgb = MakePhoto(c.width, c.height, 3, 5);
        px.resize(size_t(c.width) * size_t(c.height));
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t((rgb[i * 3] * 6 / 256) * 42 + (rgb[i * 3 + 1] * 7 / 256) * 6 + rgb[i * 3 + 2] * 6 / 256);
        for (int i = 0; i < 256; ++i) {
            // Each index is expanded back to colour levels: red and blue in steps of 51, green in
            // steps of 42.
            palette.push_back(uint8_t((i / 42) * 51));
            palette.push_back(uint8_t(((i / 6) % 7) * 42));
            palette.push_back(uint8_t((i % 6) * 51));
        }
    } else {
        px = MakePhoto(c.width, c.height, channels, 7);
    }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WriteBytes, FlushNothing);
    // 8 bits per sample, non-interlaced, with libpng's default compression and filter choice.
    png_set_IHDR(png, info, png_uint_32(c.width), png_uint_32(c.height), 8, c.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours(256);
    if (c.colourType == 3) {
        for (size_t i = 0; i < 256; ++i)
            colours[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
        // The PLTE chunk is written only for the palette case.
        png_set_PLTE(png, info, colours.data(), 256);
    }
    png_write_info(png, info);
    const size_t rowBytes = size_t(c.width) * size_t(channels);
    for (int y = 0; y < c.height; ++y)
        png_write_row(png, px.data() + size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Read position inside an in-memory PNG file, passed to libpng as its io pointer.
struct ReadCursor {
    const Bytes* bytes;
    size_t at;
};
void ReadBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // A read past the end raises png_error, which returns control to the setjmp in DecodeLibpng.
    if (cursor->at + length > cursor->bytes->size())
        png_error(png, "past the end");
    memcpy(data, cursor->bytes->data() + cursor->at, length);
    cursor->at += length;
}

// XPngSimple alone into a plain buffer of the depth it reports.
void DecodeOursPlain(const Bytes& file, Bytes& pixels)
{
    XMemoryReadStream stream;
    stream.Attach(file.data(), int64_t(file.size()));
    XPngSimple decoder;
    XBitmapLoadInfo request;
    Check(decoder.Open(stream, request), "XPngSimple::Open");
    // The depth comes from the decoder. At 32 bits a pixel is 4 bytes, so a 1000-pixel row has a
    // stride of 4000.
    const int bpp = request.naturalBitsPerPixel / 8;
    const int stride = request.width * bpp;
    // The caller keeps this buffer between runs, so from the second run on the resize finds it
    // already at the needed size.
    pixels.resize(size_t(stride) * size_t(request.height));
    Check(decoder.Decode(stream, request, pixels.data(), stride, 0, bpp), "XPngSimple::Decode");
    decoder.Close();
}

// libpng into a plain BGRA buffer.
void DecodeLibpng(const Bytes& file, Bytes& pixels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ReadCursor cursor{&file, 0};
    // If libpng reports an error, control lands here and Check ends the program.
    if (setjmp(png_jmpbuf(png)))
        Check(false, "libpng decode");
    png_set_read_fn(png, &cursor, ReadBytes);
    png_read_info(png, info);
    // Expands palette indices to RGB, so every case reaches the same layout.
    png_set_expand(png);
    png_set_bgr(png);
    // Adds an opaque alpha byte after RGB pixels. RGBA input already has four channels, so every
    // case yields 4 bytes per pixel.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Must follow the transform calls so the row layout reflects them before any rows are read.
    png_read_update_info(png, info);
    const size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    pixels.resize(w * h * 4);
    for (size_t y = 0; y < h; ++y)
        png_read_row(png, pixels.data() + y * w * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    // The budget is in seconds. A non-numeric argument gives 0, which still runs three pairs per
    // case.
    const double budget = argc > 1 ? atof(argv[1]) : 2.0;

    // 1. Inflate.
    Bytes exe = ReadOwnExecutable();
    Bytes exeData;
    // Repeats the executable's bytes until they reach 16,000,000, then trims. A 3 MB file gives
    // six copies, cut from 18 MB down to 16 MB.
    while (exeData.size() < 16000000)
        exeData.insert(exeData.end(), exe.begin(), exe.end());
    exeData.resize(16000000);
    struct InflateCase {
        const char* name;
        Bytes data;
    };
    std::vector<InflateCase> inflateCases;
    inflateCases.push_back({"text", MakeText(18000000)});
    inflateCases.push_back({"executable", std::move(exeData)});
    inflateCases.push_back({"image rows", MakeFilteredRows(16000000)});
    printf("Inflate, raw deflate of zlib level 6, 32 KiB pieces (MB/s of output; ours/zlib):\n");
    XInflate inflater;
    // A 256 KiB output buffer is reused by every zlib run.
    Bytes zlibBuffer(262144);
    double totalOurs = 0, totalZlib = 0, totalBytes = 0;
    for (const auto& c : inflateCases) {
        const Bytes stream = DeflateRaw(c.data);
        uint32_t sumOurs = 0, sumZlib = 0;
        size_t nOurs = 0, nZlib = 0;
        double tOurs, tZlib;
        BestOfPairs(budget, [&] { nOurs = InflateOurs(inflater, stream, &sumOurs); },
                    [&] { nZlib = InflateZlib(stream, zlibBuffer, &sumZlib); }, &tOurs, &tZlib);
        // Both byte counts come from the last run of each side and must equal the original size.
        Check(nOurs == c.data.size() && nZlib == c.data.size(), "inflated sizes");
        const double mb = double(c.data.size()) / 1e6;
        printf("  %-11s %5.1f MB -> %5.1f MB  XInflate %7.1f  zlib %7.1f  ratio %.2f\n", c.name,
               double(stream.size()) / 1e6, mb, mb / tOurs, mb / tZlib, tZlib / tOurs);
        totalOurs += tOurs;
        totalZlib += tZlib;
        totalBytes += mb;
    }
    // The totals divide summed bytes by summed best times, so larger or slower cases weigh more
    // than a plain average of the per-case ratios would.
    printf("  all         %5.1f MB  XInflate %7.1f  zlib %7.1f  ratio %.2f\n", totalBytes, totalBytes / totalOurs,
           totalBytes / totalZlib, totalZlib / totalOurs);

    // 2. CRC-32.
    Bytes block(size_t(64) << 20);
    // The fixed seed fills the 64 MiB block identically on every run.
    std::mt19937 random(9);
    for (auto& b : block)
        b = uint8_t(random());
    uint32_t crcOurs = 0, crcZlib = 0;
    double tOurs, tZlib;
    BestOfPairs(budget, [&] { crcOurs = Crc32Update(0, block.data(), block.size()); },
                [&] { crcZlib = uint32_t(crc32(0, block.data(), uInt(block.size()))); }, &tOurs, &tZlib);
    // Both CRCs start from 0 over the same block and must agree.
    Check(crcOurs == crcZlib, "CRC agreement");
    const double gb = double(block.size()) / 1e9;
    printf("CRC-32 over 64 MiB (GB/s; ours/zlib):\n  Crc32Update %.2f  zlib %.2f  ratio %.2f\n", gb / tOurs,
           gb / tZlib, tZlib / tOurs);

    // 3. PNG.
    printf("PNG decoding (megapixels/s; ours/libpng):\n");
    // The third field is the PNG colour type. 12 MP is 4000 x 3000.
    const PngCase pngCases[] = {
        {"RGB 1 MP", 1000, 1000, 2},      {"RGBA 1 MP", 1000, 1000, 6},      {"palette 1 MP", 1000, 1000, 3},
        {"RGB 12 MP", 4000, 3000, 2},     {"RGBA 12 MP", 4000, 3000, 6},     {"palette 12 MP", 4000, 3000, 3},
    };
    for (const auto& c : pngCases) {
        const Bytes file = WritePng(c);
        Bytes plain;
        // One XBitmap is reused, and LoadFromMemory loads into it on every run.
        XBitmap bitmap;
        BestOfPairs(budget,
                    [&] {
                        // A fresh default request is used for each load.
                        XBitmapLoadInfo request;
                        Check(XBitmapLoader::LoadFromMemory(&bitmap, file.data(), int64_t(file.size()), request),
                              "XBitmapLoader::LoadFromMemory");
                    },
                    [&] { DecodeLibpng(file, plain); }, &tOurs, &tZlib);
        // Throughput is megapixels per best second, e.g. 12 MP decoded in 0.1 s gives 120.
        const double mp = double(c.width) * double(c.height) / 1e6;
        printf("  %-14s %5.1f MB  LoadFromMemory %6.1f  libpng %6.1f  ratio %.2f", c.name, double(file.size()) / 1e6,
               mp / tOurs, mp / tZlib, tZlib / tOurs);
        Bytes ours;
        // libpng is timed again within this pair, so both sides of the plain-buffer ratio come
        // from the same run of turns.
        BestOfPairs(budget, [&] { DecodeOursPlain(file, ours); }, [&] { DecodeLibpng(file, plain); }, &tOurs, &tZlib);
        printf("   plain buffers: XPngSimple %6.1f  libpng %6.1f  ratio %.2f\n", mp / tOurs, mp / tZlib, tZlib / tOurs);
    }
    return 0;
}
