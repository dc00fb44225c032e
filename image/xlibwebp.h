// XLibWebP: the WebP adapter over libwebp and its demultiplexer. Decodes lossy and lossless
// files, with or without alpha, and the first frame of animated ones into 8-bit B,G,R or
// B,G,R,A rows, optionally scaled, with the decodable rows of a truncated file kept; reads the
// EXIF and ICC chunks into the request and colour-manages the result.
//
// The whole file is held in memory from Open to Close; the demultiplexer points into it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/loadinfo.h"

struct WebPDecoderConfig;
struct WebPDemuxer;

class XLibWebP : public XBitmapDecoder {
public:
    XLibWebP() = default;
    ~XLibWebP() override;
    XLibWebP(const XLibWebP&) = delete;
    XLibWebP& operator=(const XLibWebP&) = delete;

    // Reads the file, its features and metadata. Errors: XBMP_ERR_CORRUPT (empty stream),
    // XBMP_ERR_TOO_LARGE (no memory for the file), XBMP_ERR_DECODE (short read, not WebP).
    bool Open(XReadStream& stream, XBitmapLoadInfo& request) override;
    // Decodes the picture (the first frame of an animated file, at the top left of a canvas
    // cleared to transparent black) at ceil(size / scaleDenominator). Errors: XBMP_ERR_PARSE
    // (an animated file without a usable first frame), XBMP_ERR_NOT_OPENED,
    // XBMP_ERR_INVALID_OUTPUT (size or buffer mismatch), XBMP_ERR_PIXEL_FORMAT (not 3 or 4 bytes
    // per pixel), XBMP_ERR_DECODE.
    bool Decode(XReadStream& stream, XBitmapLoadInfo& request, uint8_t* pixels, int stride,
                int padding, int bytesPerPixel) override;
    // Frees the file bytes, the demultiplexer and the configuration.
    void Close() override;
    XBitmapError* GetError(XBitmapError* out) override;

    // The metadata step of Open: animation and alpha flags, the EXIF and ICC chunks.
    void ReadMetadata(XBitmapLoadInfo& request);
    // Stores a payload of "MM" or "II" TIFF data as "Exif" 00 00 + payload: parsed into
    // request.exif when readExif is set (nothing at all is stored when that parse fails), kept
    // in request.rawExif when keepRawExif is set. Other payloads are ignored.
    void StoreExif(XBitmapLoadInfo& request, const uint8_t* payload, size_t size);
    // Decodes one bitstream payload into the caller's buffer. targetWidth/Height: the buffer's
    // size in pixels; sourceFormat: the request's, updated for animated files.
    bool DecodePayload(int targetWidth, int targetHeight, uint8_t* pixels, int stride,
                       int bytesPerPixel, const uint8_t* payload, size_t size, int32_t* sourceFormat);

private:
    bool Fail(uint32_t code);

    XBitmapError error;
    WebPDecoderConfig* config = nullptr;   // owned
    WebPDemuxer* demux = nullptr;          // owned; null when the demultiplexer refused the data
    uint8_t* file = nullptr;               // owned, the whole stream
    size_t fileSize = 0;
    bool scaling = false;
    int scaledWidth = 0, scaledHeight = 0;
};
