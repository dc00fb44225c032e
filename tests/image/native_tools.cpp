/*
 * Helpers on the test side of comparisons against reference codec programs. They write input
 * pictures those programs read: PNM, and a TIFF laid out by hand. They run a program into a file
 * of a NativeWorkDir and read back what it wrote (BMP, PNM/PAM or PNG) as top-down B, G, R(, A)
 * rows. CountDifferentPixels then compares those rows with a decoded XBitmap. Put16, Put32 and
 * Get32 handle the little-endian integers that the TIFF and BMP layouts use.
 */
#include "tests/image/native_tools.h"

#include <windows.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/strconv.h"
#include "tests/image/native_run.h"

namespace {

std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());   // the tests' names and paths are ASCII
}

// How long a reference program may take.
constexpr unsigned kNativeTimeoutMs = 120000;

void Put16(Bytes& b, uint16_t v)
{
    // Little-endian: the low byte is written first.
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
}
uint32_t Get32(const Bytes& b, size_t at)
{
    // The caller must guarantee that four bytes exist from at onward.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

std::wstring NativeWorkDir::Path(const std::string& name) const
{
    return dir.Path(Widen(name).c_str());
}

std::string NativeWorkDir::UnixPath(const std::string& name) const
{
    // Empty when Wine cannot convert the path.
    return NativePath(Path(name));
}

bool NativeWorkDir::Write(const std::string& name, const Bytes& bytes) const
{
    return dir.WriteBytes(Widen(name).c_str(), bytes.data(), bytes.size());
}

Bytes NativeWorkDir::Read(const std::string& name) const
{
    const std::string s = ReadFileBytes(Path(name));
    return Bytes(s.begin(), s.end());
}

bool HaveNativeTool(const std::string& program)
{
    return HasNativeTool(program);
}

std::string MissingTool(std::initializer_list<std::string> programs)
{
    // The order of the list decides which missing program is reported first.
    for (const std::string& p : programs)
        if (!HaveNativeTool(p))
            return p;
    return "";
}

Bytes RunNativeForFile(const NativeWorkDir& dir, const std::string& program,
                       const std::vector<std::string>& arguments, const std::string& output)
{
    // Removing any earlier output first means that a program which exits 0 without writing cannot
    // pass off a stale file as its result.
    DeleteFileW(dir.Path(output).c_str());
    if (RunNativeTool(program, arguments, kNativeTimeoutMs) != 0)
        return {};
    return dir.Read(output);
}

Bytes MakePnm(const RawImage& image)
{
    // Any channel count other than 1 gets P6. The samples must be 8-bit to match the maxval of
    // 255.
    const std::string header = std::string(image.channels == 1 ? "P5" : "P6") + "\n" +
                               std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    Bytes b(header.begin(), header.end());
    b.insert(b.end(), image.samples.begin(), image.samples.end());
    return b;
}

Bytes MakeTiff(int width, int height, int channels, int bits, int sampleFormat, bool alpha,
               const Bytes& samples)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // Ten baseline entries plus SampleFormat, and ExtraSamples as well when alpha is set.
    const uint32_t n = alpha ? 12 : 11;
    // The header takes 8 bytes, the entry count 2, each entry 12, and the next-IFD offset 4. With
    // 11 entries the arrays start at 146.
    const uint32_t arrays = 8 + 2 + n * 12 + 4;            // the per-sample arrays follow the IFD
    const uint32_t arrayBytes = uint32_t(channels) * 2;
    // With 3 channels each array takes 6 bytes, so BitsPerSample is at 146, SampleFormat at 152
    // and the pixel data at 158.
    const uint32_t bitsAt = arrays, formatAt = arrays + arrayBytes, dataAt = arrays + 2 * arrayBytes;
    // Arrays of up to two SHORTs fit in an entry's 4-byte value field and are stored there. They
    // are still written after the IFD, so dataAt holds in both cases.
    const bool inlineArrays = arrayBytes <= 4;
    auto arrayValue = [&](uint32_t at, uint16_t v) {
        // For 2 channels the value is repeated in the high half. Written little-endian, this gives
        // two SHORTs in a row.
        return inlineArrays ? uint32_t(v) | (channels == 2 ? uint32_t(v) << 16 : 0) : at;
    };
    // No compression; photometric 2 (RGB) for three or more channels and 1 (BlackIsZero)
    // otherwise; one strip, because RowsPerStrip equals the height; PlanarConfiguration 1
    // (interleaved).
    std::vector<Entry> e = {
        {256, 4, 1, uint32_t(width)},
        {257, 4, 1, uint32_t(height)},
        {258, 3, uint32_t(channels), arrayValue(bitsAt, uint16_t(bits))},
        {259, 3, 1, 1},
        {262, 3, 1, channels >= 3 ? 2u : 1u},
        {273, 4, 1, dataAt},
        {277, 3, 1, uint32_t(channels)},
        {278, 4, 1, uint32_t(height)},
        {279, 4, 1, uint32_t(samples.size())},
        {284, 3, 1, 1},
    };
    // ExtraSamples 2 marks the last sample as unassociated alpha.
    if (alpha)
        e.push_back({338, 3, 1, 2});
    // SampleFormat (339) goes last because TIFF entries must be in ascending tag order.
    e.push_back({339, 3, uint32_t(channels), arrayValue(formatAt, uint16_t(sampleFormat))});
    Bytes b = {'I', 'I', 42, 0};
    Put32(b, 8);
    Put16(b, uint16_t(e.size()));
    for (const Entry& x : e) {
        Put16(b, x.tag);
        Put16(b, x.type);
        Put32(b, x.count);
        if (x.type == 3 && x.count == 1) {
            // A single SHORT sits in the first two bytes of the value field, padded with zero.
            Put16(b, uint16_t(x.value));
            Put16(b, 0);
        } else {
            Put32(b, x.value);
        }
    }
    // A zero next-IFD offset ends the chain after this one IFD.
    Put32(b, 0);
    for (int i = 0; i < channels; ++i)
        Put16(b, uint16_t(bits));
    for (int i = 0; i < channels; ++i)
        Put16(b, uint16_t(sampleFormat));
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

RefImage ReadRefImage(const Bytes& f)
{
    RefImage im;
    // The 14-byte file header and 40-byte info header come first. The code reads width at 18,
    // height at 22, bit count at 28 and the pixel offset at 10.
    if (f.size() > 54 && f[0] == 'B' && f[1] == 'M') {
        const int32_t w = int32_t(Get32(f, 18)), h = int32_t(Get32(f, 22));
        const int bpp = f[28] | f[29] << 8;
        const uint32_t off = Get32(f, 10);
        if (w < 1 || h == 0 || (bpp != 24 && bpp != 32))
            return im;
        const int ah = h < 0 ? -h : h, ch = bpp / 8;
        // Rows are padded to 4 bytes: a width of 5 at 24 bits gives 15 bytes, rounded up to 16.
        const size_t stride = (size_t(w) * ch + 3) & ~size_t(3);
        if (off + stride * ah > f.size())
            return im;
        im.width = w;
        im.height = ah;
        im.channels = ch;
        for (int y = 0; y < ah; ++y) {
            // A positive height means rows are stored bottom-up, so they are read in reverse to
            // come out top-down. BMP is already in B, G, R order.
            const size_t row = h < 0 ? y : ah - 1 - y;
            const uint8_t* p = f.data() + off + row * stride;
            im.pixels.insert(im.pixels.end(), p, p + size_t(w) * ch);
        }
        return im;
    }
    if (f.size() < 3 || f[0] != 'P')
        return im;
    // Header tokens, skipping comments; P7 lines are "KEY value".
    size_t at = 2;
    // Consumes exactly one whitespace byte after each token, so after the last header token at
    // points at the first raster byte.
    auto token = [&]() {
        std::string t;
        while (at < f.size()) {
            const char c = char(f[at]);
            if (c == '#') {
                while (at < f.size() && f[at] != '\n')
                    ++at;
            } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                ++at;
                if (!t.empty())
                    return t;
            } else {
                t += c;
                ++at;
            }
        }
        return t;
    };
    int w = 0, h = 0, depth = 0;
    if (f[1] == '7') {
        for (std::string t = token(); !t.empty() && t != "ENDHDR"; t = token()) {
            if (t == "WIDTH") w = std::stoi(token());
            else if (t == "HEIGHT") h = std::stoi(token());
            else if (t == "DEPTH") depth = std::stoi(token());
            else if (t == "MAXVAL" || t == "TUPLTYPE") token();
        }
    } else if (f[1] == '5' || f[1] == '6') {
        w = std::stoi(token());
        h = std::stoi(token());
        token();   // maxval
        // The maxval is skipped, so samples are taken as one byte each.
        depth = f[1] == '5' ? 1 : 3;
    }
    // Rejects depths above 4 and rasters longer than the file.
    if (w < 1 || h < 1 || depth < 1 || depth > 4 || at + size_t(w) * h * depth > f.size())
        return im;
    im.width = w;
    im.height = h;
    im.channels = depth;
    im.pixels.assign(f.begin() + at, f.begin() + at + size_t(w) * h * depth);
    // PNM and PAM store R, G, B(, A): swap to B, G, R(, A).
    if (depth >= 3)
        for (size_t i = 0; i < im.pixels.size(); i += depth)
            std::swap(im.pixels[i], im.pixels[i + 2]);
    return im;
}

RefImage ReadPngRgba(const Bytes& file)
{
    RefImage im;
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, file.data(), file.size()))
        return im;
    // libpng's simplified API converts any colour type and depth to 8-bit B, G, R, A. A row stride
    // of 0 means packed rows.
    img.format = PNG_FORMAT_BGRA;
    im.pixels.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, im.pixels.data(), 0, nullptr)) {
        // On failure the width stays 0 and the pixels are emptied, so the result reads as empty.
        im.pixels.clear();
        return im;
    }
    im.width = int(img.width);
    im.height = int(img.height);
    im.channels = 4;
    return im;
}

int CountDifferentPixels(const XBitmap& bmp, const RefImage& ref, int tol)
{
    if (bmp.width != ref.width || bmp.height != ref.height)
        return -1;
    // The comparison covers at least three colour channels, and alpha only when both sides have a
    // fourth byte. A 4-byte bitmap against a 3-channel reference ignores alpha.
    const int channels = std::min(bmp.bytesPerPixel, std::max(ref.channels, 3));
    int wrong = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const uint8_t* p = bmp.pixels + int64_t(y) * bmp.stride + int64_t(x) * bmp.bytesPerPixel;
            const uint8_t* q = ref.pixels.data() + (size_t(y) * ref.width + x) * ref.channels;
            for (int c = 0; c < channels; ++c) {
                const int want = ref.channels == 1 ? q[0] : c < ref.channels ? q[c] : 255;
                // With tol 2, a byte of 100 against a wanted 103 differs by 3 and counts. Each
                // pixel counts at most once because of the break.
                if (std::abs(p[c] - want) > tol) {
                    ++wrong;
                    break;
                }
            }
        }
    return wrong;
}
