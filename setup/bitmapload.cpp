/*
 * Loads PNG data held in memory into an XBitmap. The data is checked against the signature and
 * attached to a memory stream. An XPngSimple decoder's Open then reports the size and depth, the
 * bitmap is created to match, and Decode fills its rows. Any failure leaves an error code and
 * detail in the bitmap.
 */
#include "setup/bitmapload.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/stream.h"
#include "image/errors.h"
#include "setup/pngsimple.h"

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Moves the decoder's last error into the bitmap's error pair.
void CopyError(XBitmap* bitmap, XBitmapDecoder& decoder)
{
    XBitmapError error;
    decoder.GetError(&error);
    bitmap->errorCode = error.code;
    bitmap->errorDetail = error.detail;
}

}  // namespace

bool XBitmapLoader::LoadFromMemory(XBitmap* bitmap, const void* data, int64_t size,
                                   XBitmapLoadInfo& request)
{
    if (!bitmap)
        return false;
    // Drops the previous image and resets the detail, so each later failure path only has to set
    // errorCode.
    bitmap->Destroy();
    bitmap->errorDetail = 0;
    if (!data || size <= 0) {
        bitmap->errorCode = XBMP_ERR_EMPTY_STREAM;
        return false;
    }
    // Data shorter than the signature is rejected before memcmp could read past its end.
    if (size < int64_t(sizeof kPngSignature) || memcmp(data, kPngSignature, sizeof kPngSignature) != 0) {
        bitmap->errorCode = XBMP_ERR_UNKNOWN_FORMAT;
        return false;
    }
    XMemoryReadStream stream;
    stream.Attach(data, size);
    std::unique_ptr<XPngSimple> decoder(new (std::nothrow) XPngSimple);
    if (!decoder) {
        bitmap->errorCode = XBMP_ERR_TOO_LARGE;
        return false;
    }
    bool ok = decoder->Open(stream, request);
    if (!ok) {
        CopyError(bitmap, *decoder);
    } else {
        // The decoder is given bytes per pixel, derived from the depth that Open reported.
        const int bitsPerPixel = request.naturalBitsPerPixel;
        ok = bitmap->Create(request.width, request.height, bitsPerPixel);
        if (ok) {
            ok = decoder->Decode(stream, request, bitmap->pixels, bitmap->stride, bitmap->rowPadding,
                                 bitsPerPixel / 8);
            if (!ok)
                CopyError(bitmap, *decoder);
        }
    }
    // Close runs whether Open or Decode failed or succeeded, after the last use of the stream.
    decoder->Close();
    return ok;
}
