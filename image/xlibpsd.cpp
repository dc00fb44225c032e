// XLibPsd's Open, Close and error query: the header, the colour-mode rules and the request
// fields; the reader does the rest (image/psd/).
#include "image/xlibpsd.h"

#include <cstring>

#include "common/buffer.h"
#include "image/errors.h"
#include "image/psd/psd_layers.h"
#include "image/psd/psd_render.h"

namespace {

// The header is 26 bytes: signature 4, version 2, reserved 6, channels 2, height 4, width 4, depth
// 2 and mode 2, at the offsets Open reads them from.
constexpr int kHeaderSize = 26;

// Seeks a stream back to where it stood when the guard was made.
class StreamPosGuard {
public:
    // The position is taken at construction, and every later return from Open, whether it succeeds
    // or fails, seeks back to it in the destructor.
    explicit StreamPosGuard(XReadStream& s) : stream(s), position(s.GetPosition()) {}
    ~StreamPosGuard() { stream.Seek(position); }
    StreamPosGuard(const StreamPosGuard&) = delete;
    StreamPosGuard& operator=(const StreamPosGuard&) = delete;

private:
    XReadStream& stream;
    int64_t position;
};

// The colour mode's rule on channels and depth: 0 when accepted, else the refusal's code.
uint32_t CheckMode(int mode, int channels, int depth)
{
    // The shape of a mode is checked before its depth where both can fail. For example, grayscale
    // with 3 channels at 32 bits gives XBMP_ERR_PARSE, not XBMP_ERR_UNSUPPORTED_BPP. RGB at 32
    // bits is refused only from 5 channels on. Any mode outside the switch is an unsupported
    // format.
    switch (mode) {
    case PSD_MODE_BITMAP:
        return channels == 1 && depth == 1 ? 0 : XBMP_ERR_PARSE;
    case PSD_MODE_GRAYSCALE:
        if (channels > 2 || depth == 1)
            return XBMP_ERR_PARSE;
        return depth == 32 ? XBMP_ERR_UNSUPPORTED_BPP : 0;
    case PSD_MODE_INDEXED:
        return channels == 1 && depth == 8 ? 0 : XBMP_ERR_PARSE;
    case PSD_MODE_RGB:
        if (channels < 3 || depth == 1)
            return XBMP_ERR_PARSE;
        return depth == 32 && channels >= 5 ? XBMP_ERR_UNSUPPORTED_FORMAT : 0;
    case PSD_MODE_CMYK:
        if (channels < 4)
            return XBMP_ERR_UNSUPPORTED_FORMAT;
        return depth == 8 || depth == 16 ? 0 : XBMP_ERR_UNSUPPORTED_BPP;
    case PSD_MODE_MULTICHANNEL:
        if (depth != 8)
            return XBMP_ERR_UNSUPPORTED_BPP;
        return channels <= 7 ? 0 : XBMP_ERR_UNSUPPORTED_FORMAT;
    case PSD_MODE_DUOTONE:
        if (depth != 8)
            return XBMP_ERR_UNSUPPORTED_BPP;
        return channels == 1 ? 0 : XBMP_ERR_UNSUPPORTED_FORMAT;
    case PSD_MODE_LAB:
        if (depth != 8 && depth != 16)
            return XBMP_ERR_UNSUPPORTED_BPP;
        return channels == 3 || channels == 4 ? 0 : XBMP_ERR_PARSE;
    default:
        return XBMP_ERR_UNSUPPORTED_FORMAT;
    }
}

// The source-format code and the natural depth of an accepted document.
void FillFormat(const PsdFileHeader& h, XBitmapLoadInfo& r)
{
    // The natural depth is 32 when the mode carries one channel beyond its colour channels, else
    // 24. For example, RGB with 4 channels at 16 bits gives format 13 and 32 bits. CMYK with more
    // than 5 channels falls to the 24-bit codes here, and Open may raise it later.
    const int c = h.channels, d = h.depth;
    int format = 0, bits = 24;
    switch (h.mode) {
    case PSD_MODE_BITMAP:
        format = 60;
        break;
    case PSD_MODE_GRAYSCALE:
        format = c == 2 ? (d == 8 ? 72 : 73) : (d == 8 ? 65 : 69);
        bits = c == 2 ? 32 : 24;
        break;
    case PSD_MODE_INDEXED:
        format = 112;
        break;
    case PSD_MODE_RGB:
        format = c == 3 ? (d == 8 ? 4 : d == 16 ? 12 : 28) : (d == 8 ? 6 : d == 16 ? 13 : 29);
        bits = c == 3 ? 24 : 32;
        r.highPrecisionSource = d == 32;
        r.previewAvailable = true;
        break;
    case PSD_MODE_CMYK:
        format = c == 5 ? (d == 8 ? 32 : 35) : (d == 8 ? 31 : 33);
        bits = c == 5 ? 32 : 24;
        break;
    case PSD_MODE_LAB:
        format = c == 3 ? (d == 8 ? 75 : 77) : (d == 8 ? 76 : 78);
        bits = c == 3 ? 24 : 32;
        break;
    default:   // multichannel, duotone
        format = 4;
        break;
    }
    r.sourceFormat = format;
    r.naturalBitsPerPixel = bits;
}

}  // namespace

// The colour pointers point into block, so they are nulled together with it; shrink_to_fit
// releases the storage as well as the size.
void PsdPixelBuffer::Free()
{
    block.clear();
    block.shrink_to_fit();
    count = 0;
    red = green = blue = nullptr;
}

bool XLibPsd::Open(XReadStream& s, XBitmapLoadInfo& r)
{
    // Every field Decode depends on is reset first, so a second Open on the same object never sees
    // the previous document's palette, inks, bounds or refusal.
    palette.Free();
    inkColors.clear();
    duotoneInkCount = 0;
    error = {};
    progress.reset();
    header = {};
    mergedCompression = -1;
    artboardBounds = {};
    isPsb = false;
    layerSectionStart = layerSectionEnd = 0;
    hasMergedImage = true;
    hasIccProfile = false;
    alphaNameCount = 0;
    refusal = {};

    uint8_t raw[kHeaderSize];
    // A short read and a wrong signature both report XBMP_ERR_PARSE.
    if (!XReadStream::ReadExact(s, raw, kHeaderSize) || memcmp(raw, "8BPS", 4) != 0)
        return Fail(XBMP_ERR_PARSE);
    memcpy(header.signature, raw, 4);
    header.version = PsdLoadU16(raw + 4);
    memcpy(header.reserved, raw + 6, 6);
    header.channels = PsdLoadU16(raw + 12);
    header.height = PsdLoadU32(raw + 14);
    header.width = PsdLoadU32(raw + 18);
    header.depth = PsdLoadU16(raw + 22);
    header.mode = PsdLoadU16(raw + 24);

    if (header.version != 1 && header.version != 2)
        return Fail(XBMP_ERR_UNSUPPORTED_FORMAT);
    // Version 2 raises the side limit and is passed on to PsdReadLength, which reads the
    // layer-section length with it.
    isPsb = header.version == 2;
    const uint32_t maxSide = uint32_t(isPsb ? kPsbMaxSide : kPsdMaxSide);
    // An empty side and an oversized side both give XBMP_ERR_EXCEEDS_LIMIT. The checks run in
    // order, so the first failing one sets the code.
    if (header.width == 0 || header.height == 0 || header.width > maxSide || header.height > maxSide)
        return Fail(XBMP_ERR_EXCEEDS_LIMIT);
    if (header.channels == 0 || header.channels > kPsdMaxChannels)
        return Fail(XBMP_ERR_PARSE);
    const int depth = header.depth;
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        return Fail(XBMP_ERR_UNSUPPORTED_BPP);
    for (uint8_t b : header.reserved)
        if (b != 0)
            return Fail(XBMP_ERR_PARSE);
    if (const uint32_t code = CheckMode(header.mode, header.channels, depth))
        return Fail(code);

    // These are the document's sides; an artboard found below replaces them.
    r.width = int32_t(header.width);
    r.height = int32_t(header.height);
    r.convertsDepth = true;
    FillFormat(header, r);

    if (!ReadImageResources(s, r))
        return false;
    // Multichannel and duotone documents are converted through their inks, which only
    // ReadImageResources fills; without them the document is refused.
    if ((header.mode == PSD_MODE_MULTICHANNEL || header.mode == PSD_MODE_DUOTONE) && inkColors.empty())
        return Fail(XBMP_ERR_UNSUPPORTED_FORMAT);

    // From here on the stream returns to the layer-and-mask length field on every exit, including
    // the failures below.
    StreamPosGuard guard(s);
    uint64_t length;
    if (!PsdReadLength(s, isPsb, &length))
        return Fail(XBMP_ERR_DECODE);
    layerSectionStart = s.GetPosition();
    // A length past the end of the stream fails here, so layerSectionEnd never lies beyond the
    // data.
    if (length > uint64_t(PsdBytesLeft(s)))
        return Fail(XBMP_ERR_DECODE);
    layerSectionEnd = layerSectionStart + int64_t(length);

    // For CMYK with more than 5 channels, the layer count is peeked at. When its top bit is set,
    // the depth and format switch to the 5-channel codes used by FillFormat.
    if (header.mode == PSD_MODE_CMYK && header.channels > 5 && length > 0) {
        XSubReadStream sub;
        PsdOpenSubStream(sub, s, int64_t(length));
        uint64_t infoLength;
        uint16_t count;
        if (PsdReadLayerSectionHeader(sub, header, &infoLength) == 0 && infoLength > 1 &&
            PsdReadU16(sub, &count) && (count & 0x8000)) {
            r.naturalBitsPerPixel = 32;
            r.sourceFormat = depth == 8 ? 32 : 35;
        }
    }

    const int64_t size = s.GetSize();
    // A merged image needs more than the 2-byte compression field behind the layer section; a file
    // ending there counts as having none.
    hasMergedImage = hasMergedImage && size - layerSectionEnd > 2;

    if (length > 0) {
        // The CMYK peek may have moved the stream, so the survey seeks back to the section's
        // start.
        if (!PsdSeekTo(s, layerSectionStart))
            return Fail(XBMP_ERR_DECODE);
        XSubReadStream sub;
        PsdOpenSubStream(sub, s, int64_t(length));
        PsdArtboard artboard;
        if (PsdScanLayers(sub, header, &artboard)) {
            artboardBounds = artboard;
            r.width = int32_t(artboard.Width());
            r.height = int32_t(artboard.Height());
            r.naturalBitsPerPixel = 32;
        } else if (!hasMergedImage || r.renderLayers) {
            r.naturalBitsPerPixel = 32;
        }
    }

    // mergedCompression stays -1 when the seek or the read fails.
    if (hasMergedImage && PsdSeekTo(s, layerSectionEnd)) {
        uint16_t compression;
        if (PsdReadU16(s, &compression))
            mergedCompression = int16_t(compression);
    }
    return true;
}

bool XLibPsd::NeedsCmykProfile(XBitmapLoadInfo& r)
{
    if (header.mode != PSD_MODE_CMYK)
        return false;
    // For example, 16-bit CMYK with an embedded profile still needs one. Only 8-bit CMYK with
    // colour management on and a non-empty embedded profile does not.
    return !(header.depth == 8 && r.colorManagement != 0 && r.embeddedProfile && r.embeddedProfile->size > 0);
}

// The header and the error are kept, so GetError still answers after Close.
void XLibPsd::Close()
{
    palette.Free();
    inkColors.clear();
    duotoneInkCount = 0;
}

XBitmapError* XLibPsd::GetError(XBitmapError* out)
{
    *out = error;
    return out;
}
