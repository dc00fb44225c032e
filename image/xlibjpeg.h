// XLibJpeg: the JPEG adapter over libjpeg-turbo. Decodes JPEG files at full size or at 1/2, 1/4
// or 1/8 through the scaled inverse DCT, CMYK included, colour-managed by the embedded profile
// (or Adobe RGB when the EXIF data says so), with EXIF, XMP and the comment read into the
// request; encodes 24- and 32-bit bitmaps as baseline JPEG.
//
// libjpeg's errors come back as a thrown message code that every operation catches; access
// faults inside the library are trapped as well (image/fault_trap.h) and reported as
// XBMP_ERR_EXCEPTION.
#pragma once
#include <cstdint>
#include <memory>

#include "image/loadinfo.h"

struct jpeg_error_mgr;
struct XJpegDecompressor;

class XLibJpeg : public XBitmapDecoder, public XBitmapEncoder {
public:
    XLibJpeg();
    ~XLibJpeg() override;
    XLibJpeg(const XLibJpeg&) = delete;
    XLibJpeg& operator=(const XLibJpeg&) = delete;

    // Reads the header up to the first scan. Errors: XBMP_ERR_PARSE (the header ends early),
    // XBMP_ERR_TOO_LARGE, XBMP_ERR_CODEC (an unsupported process or an empty image),
    // XBMP_ERR_UNKNOWN (any other libjpeg error), XBMP_ERR_EXCEPTION (an access fault).
    bool Open(XReadStream& stream, XBitmapLoadInfo& request) override;
    // Decodes at 1/scaleDenominator into rows of 3 or 4 bytes per pixel, which must be exactly
    // the request's width and height at that scale. A file that ends early decodes with its
    // missing part filled, returns true and leaves XBMP_ERR_DECODE in the error pair.
    bool Decode(XReadStream& stream, XBitmapLoadInfo& request, uint8_t* pixels, int stride,
                int padding, int bytesPerPixel) override;
    // True for CMYK and YCCK files that the request cannot colour-manage by an embedded profile.
    bool NeedsCmykProfile(XBitmapLoadInfo& request) override;
    // Ends the decompression; the error pair stays.
    void Close() override;
    XBitmapError* GetError(XBitmapError* out) override;

    // Writes a baseline JFIF file; the options' EXIF block goes into APP1 as it is, the comment
    // into COM as UTF-8. Errors: XSTREAM_ERR_INVALID_ARG, XBMP_ERR_UNSUPPORTED_BPP,
    // XBMP_ERR_ENCODE (the stream refused a write), XBMP_ERR_CANCELLED.
    bool Encode(const XBitmap* bitmap, XWriteStream* stream, const XBitmapEncodeOptions* options) override;

    // Set by the library's warnings: the entropy decoder ran out of data.
    bool insufficientData = false;

private:
    bool Fail(uint32_t code);
    void Reset();
    void EndDecompression();
    bool ReadHeader(XBitmapLoadInfo& r);
    bool DecodeRows(XBitmapLoadInfo& r, uint8_t* pixels, int stride, int bytesPerPixel);
    void ClearRowsLeft(XBitmapLoadInfo& r, uint8_t* pixels, int stride, int bytesPerPixel);
    bool Compress(const XBitmap& bitmap, XWriteStream& stream, const XBitmapEncodeOptions& options);
    bool ReportProgress(int row, int rows);
    bool Live() const;

    XBitmapError error;
    XReadStream* stream = nullptr;
    XJpegDecompressor* decompressor = nullptr;   // zeroed block, owned
    std::shared_ptr<IXBitmapProgress> progress;
    jpeg_error_mgr* errorManager = nullptr;      // owned
    int rowsDone = 0;                            // rows of the current Decode written whole
};
