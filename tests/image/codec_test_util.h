// Helpers of the image-loading tests: a decoder whose behaviour the test chooses, and
// fixtures made at test time with libpng, libjpeg, lcms2 and a small TIFF/EXIF writer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/stream.h"
#include "image/load.h"
#include "image/loadinfo.h"
#include "tests/image/seekable_writer.h"

using Bytes = std::vector<uint8_t>;

// A decoder for pipeline tests. Open fills the request from its configuration; Decode writes
// pixel (x, y) as B = x, G = y, R = 0x80 and, at 4 bytes per pixel, alpha = config.alpha.
class FakeDecoder : public XBitmapDecoder {
public:
    struct Counts {
        int opens = 0, decodes = 0, closes = 0, destroyed = 0;
        int lastBytesPerPixel = 0, lastStride = 0;
    };
    struct Config {
        int width = 4, height = 3, natural = 24;
        bool convertsDepth = false, canDecodeScaled = false, canDecodeToSize = false;
        bool needsCmyk = false;
        bool preview = false;
        uint32_t openError = 0, decodeError = 0;
        int onlyBytesPerPixel = 0;   // non-zero: other depths fail with XBMP_ERR_PIXEL_FORMAT
        uint8_t alpha = 255;
    };

    explicit FakeDecoder(std::shared_ptr<Counts> c) : counts(std::move(c)) {}
    FakeDecoder(std::shared_ptr<Counts> c, const Config& cfg) : counts(std::move(c)), config(cfg) {}
    ~FakeDecoder() override { ++counts->destroyed; }

    bool Open(XReadStream&, XBitmapLoadInfo& r) override
    {
        ++counts->opens;
        if (config.openError) {
            error.code = config.openError;
            return false;
        }
        r.width = config.width;
        r.height = config.height;
        r.naturalBitsPerPixel = config.natural;
        r.convertsDepth = config.convertsDepth;
        r.canDecodeScaled = config.canDecodeScaled;
        r.previewAvailable = config.preview;
        return true;
    }
    bool Decode(XReadStream&, XBitmapLoadInfo& r, uint8_t* pixels, int stride, int,
                int bytesPerPixel) override
    {
        ++counts->decodes;
        counts->lastBytesPerPixel = bytesPerPixel;
        counts->lastStride = stride;
        if (config.decodeError) {
            error.code = config.decodeError;
            return false;
        }
        if (config.onlyBytesPerPixel && bytesPerPixel != config.onlyBytesPerPixel) {
            error.code = 0xBAD20012;
            return false;
        }
        int w = r.width, h = r.height;
        if (r.requestedWidth > 0 && r.requestedHeight > 0 && config.canDecodeToSize) {
            w = r.requestedWidth;
            h = r.requestedHeight;
        } else if (r.previewUsed) {
            w /= 8;
            h /= 8;
        } else if (r.scaleDenominator > 1 && config.canDecodeScaled) {
            w = (w + r.scaleDenominator - 1) / r.scaleDenominator;
            h = (h + r.scaleDenominator - 1) / r.scaleDenominator;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = pixels + int64_t(y) * stride + int64_t(x) * bytesPerPixel;
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 0x80;
                if (bytesPerPixel == 4)
                    p[3] = config.alpha;
            }
        return true;
    }
    bool CanDecodeToSize(XBitmapLoadInfo&) override { return config.canDecodeToSize; }
    bool NeedsCmykProfile(XBitmapLoadInfo&) override { return config.needsCmyk; }
    void Close() override { ++counts->closes; }
    XBitmapError* GetError(XBitmapError* out) override
    {
        *out = error;
        return out;
    }

    std::shared_ptr<Counts> counts;
    Config config;
    XBitmapError error;
};

// A read stream over bytes that the test keeps.
class BytesStream : public XMemoryReadStream {
public:
    explicit BytesStream(const Bytes& b)
    {
        static const uint8_t kNothing = 0;
        Attach(b.empty() ? &kNothing : b.data(), int64_t(b.size()));
    }
};

// A write stream into memory; it can be told to refuse writes after a number of bytes.
class BytesWriter : public XWriteStream {
public:
    bool Write(const void* data, int64_t n) override
    {
        if (failAfter >= 0 && int64_t(bytes.size()) + n > failAfter)
            return false;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return true;
    }
    int64_t Seek(int64_t position) override { return position == int64_t(bytes.size()) ? position : -1; }
    int64_t GetPosition() override { return int64_t(bytes.size()); }
    int64_t GetSize() override { return int64_t(bytes.size()); }

    Bytes bytes;
    int64_t failAfter = -1;
};

// Records progress calls; cancels at a chosen row.
class RecordingProgress : public IXBitmapProgress {
public:
    void OnProgress(int row, int rows, uint8_t* cancel, int reserved) override
    {
        this->rows.push_back(row);
        total = rows;
        EXPECT_EQ(reserved, 0);
        if (row == cancelAt)
            *cancel = 1;
    }
    void OnError(uint32_t code) override { errors.push_back(code); }

    std::vector<int> rows;
    std::vector<uint32_t> errors;
    int total = 0;
    int cancelAt = -1;
};

// Loads bytes through the pipeline.
inline bool LoadBytes(const Bytes& file, XBitmapLoadInfo& r, XBitmap& bmp)
{
    return XBitmapLoader::LoadFromMemory(&bmp, file.data(), int64_t(file.size()), r);
}

// Damage for sweeps: the file truncated, a few bits flipped, a run overwritten with random
// bytes or with 0x00 / 0xFF; the first protectedPrefix bytes are kept (except by truncation).
Bytes MutateBytes(const Bytes& original, std::mt19937& rng, size_t protectedPrefix);

// --- Fixtures ------------------------------------------------------------------------------

// Pixels for fixtures: rows of interleaved samples in the file's order (R, G, B[, A] or grey).
struct RawImage {
    int width = 0, height = 0, channels = 0;
    Bytes samples;   // width * height * channels (16-bit: two big-endian bytes per sample)
};

// A smooth colour test picture of w x h with the given channel count (1 grey, 2 grey+alpha,
// 3 RGB, 4 RGBA; alpha varies across the picture).
RawImage MakePicture(int w, int h, int channels);

struct PngOptions {
    int colorType = 2;          // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> palette;   // RGB triples for colour type 3
    std::vector<uint8_t> trns;      // tRNS alphas (palette) or one grey / RGB value (16-bit each)
    Bytes iccProfile;               // iCCP chunk
    Bytes exif;                     // eXIf chunk data (TIFF bytes)
    std::vector<std::pair<std::string, std::string>> texts;   // tEXt chunks, before IDAT
    std::vector<std::pair<std::string, std::string>> itxts;   // iTXt chunks, after IDAT
    uint32_t physX = 0, physY = 0;  // pHYs in pixels per metre when physX is set
    int frames = 0;                 // APNG: frames in acTL (the default image is frame 0)
    int compression = 6;
};
// A PNG file of the picture (samples as the colour type and bit depth need them).
Bytes MakePng(const RawImage& image, const PngOptions& options);

struct JpegOptions {
    int quality = 90;
    int colorSpace = 2;        // J_COLOR_SPACE of the input: 1 grey, 2 RGB, 4 CMYK
    int hSamp = 2, vSamp = 2;  // sampling of component 0 for YCbCr
    bool progressive = false;
    Bytes iccProfile;
    std::vector<Bytes> app1;   // APP1 payloads in order
    std::vector<Bytes> comments;
    int densityUnit = 0, xDensity = 1, yDensity = 1;
    bool jfif = true;
};
Bytes MakeJpeg(const RawImage& image, const JpegOptions& options);

// ICC profiles made with lcms2: sRGB as lcms2 builds it, and RGB profiles with sRGB primaries
// and a pure gamma (1.0 makes a linear profile).
// An lcms2 profile (a cmsHPROFILE) saved to bytes; the profile is closed.
Bytes SaveLcmsProfile(void* profile);
Bytes LcmsSrgbProfile();
Bytes GammaRgbProfile(double gamma);
// A CMYK output profile whose colours follow the naive model R = (1 - C)(1 - K) ... in sRGB
// values, as a 9-point CLUT to Lab.
Bytes NaiveCmykProfile();

// A TIFF/EXIF writer: IFDs with entries, linked and pointed to, laid out at Build().
class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : be(bigEndian) {}
    int AddIfd();
    void Entry(int ifd, uint16_t tag, uint16_t type, uint32_t count, const Bytes& value);
    void Short(int ifd, uint16_t tag, uint16_t v);
    void Long(int ifd, uint16_t tag, uint32_t v);
    void Ascii(int ifd, uint16_t tag, const std::string& text);   // text bytes as given
    void Rational(int ifd, uint16_t tag, uint32_t num, uint32_t den, uint16_t type = 5);
    // A LONG entry whose value becomes the offset of IFD target.
    void Pointer(int ifd, uint16_t tag, int target);
    // IFD next follows ifd in the chain.
    void Next(int ifd, int next) { links.push_back({ifd, next}); }
    // Bytes written into the TIFF data at Build() after everything else; their offset is
    // returned through Build's result.
    Bytes Build(const Bytes& tail = {}, uint32_t* tailOffset = nullptr) const;
    // The same with the "Exif" 00 00 prefix.
    Bytes BuildExif(const Bytes& tail = {}, uint32_t* tailOffset = nullptr) const;
    Bytes U16(uint16_t v) const;
    Bytes U32(uint32_t v) const;

private:
    struct E {
        uint16_t tag, type;
        uint32_t count;
        Bytes value;
        int pointsTo;
    };
    bool be;
    std::vector<std::vector<E>> ifds;
    std::vector<std::pair<int, int>> links;
};
