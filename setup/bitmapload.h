// The uninstaller's image loading: PNG data only, decoded by XPngSimple into a bitmap.
#pragma once
#include <cstdint>

#include "image/bitmap.h"
#include "image/loadinfo.h"

struct XBitmapLoader {
    // Recognises PNG data by its signature, opens an XPngSimple on it, creates a top-down
    // bitmap of the size and depth it reports and decodes into it. False on any failure, with
    // the reason in the bitmap's error pair (the decoder's, or the bitmap's own).
    static bool LoadFromMemory(XBitmap* bitmap, const void* data, int64_t size,
                               XBitmapLoadInfo& request);
};
