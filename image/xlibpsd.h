// XLibPsd: the decoder adapter of layered documents, PSD (version 1) and PSB (version 2).
//
// Open (image/xlibpsd.cpp) checks the header and the colour mode, fills the request, and lets
// the layered image reader (image/psd/) read the colour-mode data and image resources, locate
// the layer-and-mask section and survey it for an artboard. Decode and CanDecodeToSize are the
// reader's own (image/psd/psd_driver.cpp): they work from the state Open leaves here.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "image/loadinfo.h"
#include "image/psd/psd_read.h"

// The 26-byte file header, in host order once read.
struct PsdFileHeader {
    uint8_t signature[4] = {};
    uint16_t version = 0;      // 1 PSD, 2 PSB
    uint8_t reserved[6] = {};
    uint16_t channels = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t depth = 0;        // bits per channel: 1, 8, 16, 32
    uint16_t mode = 0;         // colour mode, PSD_MODE_*
};

enum PsdColorMode : uint16_t {
    PSD_MODE_BITMAP = 0,
    PSD_MODE_GRAYSCALE = 1,
    PSD_MODE_INDEXED = 2,
    PSD_MODE_RGB = 3,
    PSD_MODE_CMYK = 4,
    PSD_MODE_MULTICHANNEL = 7,
    PSD_MODE_DUOTONE = 8,
    PSD_MODE_LAB = 9,
};

// The palette of an indexed document: one owned block of 768 bytes in the file's planar order,
// red at 0, green at 256, blue at 512.
struct PsdPixelBuffer {
    int32_t count = 0;
    std::vector<uint8_t> block;
    const uint8_t* red = nullptr;
    const uint8_t* green = nullptr;
    const uint8_t* blue = nullptr;
    // Frees the block and zeroes the count and the pointers.
    void Free();
};

// An ink or display colour in linear light.
struct PsdInkColor {
    double r = 0, g = 0, b = 0;
};

// The artboard that crops the output; none while left is not below right.
struct PsdArtboard {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool IsPresent() const { return left < right; }
    int64_t Width() const { return int64_t(right) - left; }
    int64_t Height() const { return int64_t(bottom) - top; }
};

// Where and why a composite was refused: the layer's index (-1 for the document as a whole) and
// the reason, a static text.
struct PsdRefusal {
    int layer = -1;
    const char* reason = nullptr;
};

class XLibPsd : public XBitmapDecoder {
public:
    XLibPsd() = default;
    ~XLibPsd() override = default;
    XLibPsd(const XLibPsd&) = delete;
    XLibPsd& operator=(const XLibPsd&) = delete;

    // Reads the header, the colour-mode data, the image resources and the layer-section
    // survey; the stream goes back to the layer-and-mask length field once that was reached.
    // Errors: XBMP_ERR_PARSE, XBMP_ERR_UNSUPPORTED_FORMAT, XBMP_ERR_UNSUPPORTED_BPP,
    // XBMP_ERR_EXCEEDS_LIMIT, XBMP_ERR_DECODE and those of ReadImageResources.
    bool Open(XReadStream& stream, XBitmapLoadInfo& request) override;
    // Reader (image/psd/psd_driver.cpp): the merged image or the layers into the caller's rows.
    bool Decode(XReadStream& stream, XBitmapLoadInfo& request, uint8_t* pixels, int stride,
                int padding, int bytesPerPixel) override;
    // Reader: true when Decode can read the merged image straight to the requested size.
    bool CanDecodeToSize(XBitmapLoadInfo& request) override;
    // False but for CMYK documents that cannot be converted through their own profile.
    bool NeedsCmykProfile(XBitmapLoadInfo& request) override;
    // Frees the palette and the ink list.
    void Close() override;
    XBitmapError* GetError(XBitmapError* out) override;

    // Reader (image/psd/psd_resources.cpp): the colour-mode data and the image resources, from
    // just behind the header. False with the error pair set.
    bool ReadImageResources(XReadStream& stream, XBitmapLoadInfo& request);

    // Sets the error pair {code, 0}; always false.
    bool Fail(uint32_t code)
    {
        error.code = code;
        error.detail = 0;
        return false;
    }

    // The document, as Open leaves it for Decode.
    XBitmapError error;
    std::shared_ptr<IXBitmapProgress> progress;   // taken by Decode
    PsdFileHeader header;
    int16_t mergedCompression = -1;   // 0 raw, 1 RLE; -1 until read
    PsdArtboard artboardBounds;
    bool isPsb = false;
    int64_t layerSectionStart = 0;    // first byte behind the section's length field
    int64_t layerSectionEnd = 0;      // first byte behind the section: the image data
    bool hasMergedImage = true;
    bool hasIccProfile = false;
    int32_t alphaNameCount = 0;
    PsdPixelBuffer palette;
    std::vector<PsdInkColor> inkColors;   // duotone: ink 1, ink 2, overprint; multichannel: one per channel
    int32_t duotoneInkCount = 0;
    // Decode: the compositor's refusal of the layers, when it refused them (kept also when the
    // merged image was used instead).
    PsdRefusal refusal;
};
