// XLibPng: the PNG adapter over libpng (with the APNG patch). Decodes PNG files, and the default
// image of animated ones, into 8-bit B,G,R or B,G,R,A rows, directly at a requested smaller size
// through XRowResampler, widened to square pixels when asked, colour-managed, with the eXIf and
// text chunks read into the request; encodes 24- and 32-bit bitmaps as PNG.
//
// Every libpng error ends in a longjmp to the trap of the running operation, which records its
// own code; libpng never prints anything.
#pragma once
#include <cstdint>
#include <memory>

#include "image/loadinfo.h"

struct png_struct_def;
struct png_info_def;

class XLibPng : public XBitmapDecoder, public XBitmapEncoder {
public:
    XLibPng() = default;
    ~XLibPng() override;
    XLibPng(const XLibPng&) = delete;
    XLibPng& operator=(const XLibPng&) = delete;

    // Reads the signature and every chunk before the first IDAT. Errors: XBMP_ERR_PARSE (any
    // libpng error), XBMP_ERR_INVALID_OUTPUT (bitsPerPixel not 0, 24 or 32).
    bool Open(XReadStream& stream, XBitmapLoadInfo& request) override;
    // Decodes into the caller's rows (3 or 4 bytes per pixel), reads the asked-for metadata and
    // destroys the reader. Errors: XBMP_ERR_NOT_OPENED, XBMP_ERR_INVALID_OUTPUT,
    // XBMP_ERR_DECODE (data ended early or is corrupt), XBMP_ERR_PIXEL_FORMAT (rows of another
    // size than the buffer's), XBMP_ERR_CANCELLED.
    bool Decode(XReadStream& stream, XBitmapLoadInfo& request, uint8_t* pixels, int stride,
                int padding, int bytesPerPixel) override;
    // True when Decode can write requestedWidth x requestedHeight straight from the rows: an
    // opened, non-interlaced, non-animated 8- or 16-bit PNG at the depth Open saw.
    bool CanDecodeToSize(XBitmapLoadInfo& request) override;
    void Close() override;
    XBitmapError* GetError(XBitmapError* out) override;

    // Writes a 24-bit bitmap as RGB, a 32-bit one as RGBA, with the options' comment (iTXt
    // "Comment") and EXIF block (eXIf). Errors: XBMP_ERR_UNSUPPORTED_BPP, XBMP_ERR_TOO_LARGE,
    // XBMP_ERR_ENCODE (a libpng or stream failure), XBMP_ERR_CANCELLED.
    bool Encode(const XBitmap* bitmap, XWriteStream* stream, const XBitmapEncodeOptions* options) override;

private:
    bool CreatePng(XReadStream& stream);
    void DestroyPng();
    bool ReadHeader(XBitmapLoadInfo& r);
    void UpdateInfo();
    bool DecodeToSize(XBitmapLoadInfo& r, uint8_t* pixels, int stride, int bytesPerPixel);
    bool DecodeRows(XBitmapLoadInfo& r, int width, int height, uint8_t* pixels, int stride,
                    int bytesPerPixel);
    bool DecodeRowsTrapped(XBitmapLoadInfo& r, uint8_t** rows, int height, int bytesPerPixel);
    bool DecodeStretched(XBitmapLoadInfo& r, int width, int height, uint8_t* pixels, int stride,
                         int bytesPerPixel);
    bool ReadImage(XBitmapLoadInfo& r, uint8_t** rows, int height);
    bool ReadExifChunk(XBitmapLoadInfo& r);
    bool ReadTextChunks(XBitmapLoadInfo& r);
    bool ReadEnd();
    void ReadMetadata(XBitmapLoadInfo& r);
    bool WritePng(const XBitmap& bitmap, XWriteStream& stream, const XBitmapEncodeOptions& options,
                  int colorType, uint8_t** rows);
    bool Fail(uint32_t code);
    bool ReportProgress(int row, int rows);

    XBitmapError error;
    png_struct_def* png = nullptr;
    png_info_def* info = nullptr;
    png_info_def* endInfo = nullptr;
    std::shared_ptr<IXBitmapProgress> progress;
    uint32_t openedBitsPerPixel = 0;
    uint8_t bgrOrder = 1;          // libpng always delivers and takes B,G,R(,A)
    uint8_t endRead = 0;           // png_read_end has run for this image
    uint8_t transformsUpdated = 0; // png_read_update_info has run for this image
    int passes = 1;                // 7 for an interlaced image once the transforms are set
};
