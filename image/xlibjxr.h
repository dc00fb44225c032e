// XLibJxr: the JPEG XR adapter. Decodes JPEG XR files (8-bit colour, grey and alpha; 16-bit
// fixed point; half and single float with alpha; 10-bit) into the caller's depth, 8-bit sRGB
// or high-precision RGBA, at 1/1 to 1/8 of the size, HDR content tone-mapped to the request's
// peak; reports the container's orientation without applying it. Encodes 32-, 64- and 128-bit
// bitmaps as JPEG XR.
//
// The codec library is reached through image/jxr_codec.h (its headers cannot share a
// translation unit with <windows.h>). An access fault inside the library is caught and reported
// as XBMP_ERR_EXCEPTION; the library's objects are then abandoned.
#pragma once
#include <cstdint>
#include <memory>

#include "image/loadinfo.h"

class JxrCodec;
class JxrByteSource;

class XLibJxr : public XBitmapDecoder, public XBitmapEncoder {
public:
    XLibJxr();
    ~XLibJxr() override;
    XLibJxr(const XLibJxr&) = delete;
    XLibJxr& operator=(const XLibJxr&) = delete;

    // Parses the headers and chooses the decoded layout; fills width, height,
    // naturalBitsPerPixel, sourceFormat, convertsDepth, canDecodeScaled, for HDR layouts
    // colorPrimaries 8 and highPrecisionSource, and orientation 3, 6 or 8. Errors:
    // XBMP_ERR_INVALID_SIZE (no memory for the factories), XBMP_ERR_CODEC (the decoder could
    // not be set up), XBMP_ERR_UNSUPPORTED_BPP, XBMP_ERR_PIXEL_FORMAT, XBMP_ERR_DECODE,
    // XBMP_ERR_DIMENSION (a side above 65535).
    bool Open(XReadStream& stream, XBitmapLoadInfo& request) override;
    // Decodes at ceil(size / s), s = scaleDenominator clamped to 1..8, into the request's depth;
    // tone-maps 64- and 128-bit HDR output; drops alpha when asked. Closes the decoder: another
    // Decode needs another Open. Errors: XBMP_ERR_INVALID_SIZE (nothing open), XBMP_ERR_DECODE.
    bool Decode(XReadStream& stream, XBitmapLoadInfo& request, uint8_t* pixels, int stride,
                int padding, int bytesPerPixel) override;
    void Close() override;
    XBitmapError* GetError(XBitmapError* out) override;

    // Writes a 32-, 64- or 128-bit bitmap at the options' jxrQuality. Errors:
    // XBMP_ERR_PIXEL_FORMAT (another depth), XBMP_ERR_ENCODE (a codec or stream step failed).
    bool Encode(const XBitmap* bitmap, XWriteStream* stream, const XBitmapEncodeOptions* options) override;

private:
    bool Fail(uint32_t code);

    XBitmapError error;
    std::unique_ptr<JxrCodec> codec;
    std::unique_ptr<JxrByteSource> source;   // the stream the open decoder reads
};
