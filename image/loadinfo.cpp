// The load request and its options record. Also built into the uninstaller's reduced library,
// which has no codec libraries: nothing here reaches them.
#include "image/loadinfo.h"

// Tears down and resets the load request. The options record frees its profile data in a fixed
// order. The request closes its decoder before releasing it, both on destruction and in
// ResetDecodeState, which clears the image fields before a new Open. FetchCmykProfile asks the
// provider only while cmykProfile is still empty.
SkinImageRequest::~SkinImageRequest()
{
    // Swapping with an empty vector frees the capacity, which clear() would keep.
    std::vector<uint8_t>().swap(targetProfile);
    cmykProfile.reset();
    cmykProfileProvider = nullptr;
}

XBitmapLoadInfo::~XBitmapLoadInfo()
{
    if (decoder) {
        decoder->Close();
        decoder.reset();
    }
}

void XBitmapLoadInfo::ResetDecodeState()
{
    // Close runs before reset because the decoder is shared: releasing this reference alone would
    // leave the codec state open while any other owner still holds the object.
    if (decoder) {
        decoder->Close();
        decoder.reset();
    }
    imageType = XIMAGE_TYPE_UNKNOWN;
    sourceFormat = 0;
    sourceBitDepth = 0;
    colorPrimaries = 0;
    sourceBitsPerSample = 0;
    width = height = 0;
    openedWidth = openedHeight = 0;
    resized = false;
    decodedWidth = decodedHeight = 0;
    canDecodeScaled = false;
    appliedScale = 0;
    dpiX = dpiY = 0;
    previewAvailable = false;
    previewUsed = false;
    naturalBitsPerPixel = 0;
    outputBitsPerPixel = 0;
    convertsDepth = false;
    highPrecisionSource = false;
    animated = false;
    hasAlpha = false;
    streamSize = 0;
}

void XBitmapLoadInfo::ReleaseEmbeddedProfile()
{
    embeddedProfile.reset();
}

void XBitmapLoadInfo::FetchCmykProfile()
{
    if (cmykProfile || !cmykProfileProvider)
        return;
    cmykProfile = cmykProfileProvider();
}
