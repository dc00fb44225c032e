// Decoder and encoder interfaces, and the load request that drives one image load.
//
// A load: the caller fills the options of an XBitmapLoadInfo (often by assigning a
// SkinImageRequest into it) and calls XBitmapLoader::Load or LoadFromMemory (image/load.h). The
// pipeline stores the detected type and the decoder in the request, the decoder's Open writes
// what it learned about the image, the pipeline writes what it chose and did, and the caller
// reads the results back. Every decoder and encoder keeps one {code, detail} error pair (codes
// in image/errors.h), cleared at the start of Open and read through GetError.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/xstring.h"
#include "image/bitmap.h"
#include "image/imagetype.h"

class XBuffer;
class XReadStream;
class XWriteStream;
class IExif;
class XIccTransform;
struct XBitmapLoadInfo;

// The error pair of a decoder or encoder; detail is a Win32 error where there is one, else 0.
struct XBitmapError {
    uint32_t code = 0;
    uint32_t detail = 0;
};

// Progress and cancel callback that the decoders' row loops call every few rows.
class IXBitmapProgress {
public:
    virtual ~IXBitmapProgress() = default;
    // Setting *cancel to non-zero stops the decode or encode with XBMP_ERR_CANCELLED.
    // reserved is always 0.
    virtual void OnProgress(int row, int rows, uint8_t* cancel, int reserved) = 0;
    virtual void OnError(uint32_t code) = 0;
};

// One image format's reader. The uninstaller's reduced build has only destructor, Open,
// Decode, Close and GetError.
class XBitmapDecoder {
public:
    virtual ~XBitmapDecoder() = default;
    // Reads the header from the stream's current position and fills the request's image fields.
    virtual bool Open(XReadStream& stream, XBitmapLoadInfo& request) = 0;
    // Writes the image into the caller's rows: pixels is the first byte of row 0, stride the
    // bytes per row, padding the bytes after the last pixel of a row, bytesPerPixel 3 or 4
    // (or what the decoder's format allows). The size is the one the request says.
    virtual bool Decode(XReadStream& stream, XBitmapLoadInfo& request, uint8_t* pixels, int stride,
                        int padding, int bytesPerPixel) = 0;
#if !TOVIK_REDUCED
    // True when Decode can produce exactly requestedWidth x requestedHeight.
    virtual bool CanDecodeToSize(XBitmapLoadInfo& request) { return false; }
    // True when Decode will need a CMYK profile.
    virtual bool NeedsCmykProfile(XBitmapLoadInfo& request) { return false; }
#endif
    // Releases the codec state; a later Decode needs a new Open.
    virtual void Close() = 0;
    // Copies the error pair into *out and returns out.
    virtual XBitmapError* GetError(XBitmapError* out) = 0;
};

// What an encoder takes besides the bitmap; each encoder reads its own fields.
struct XBitmapEncodeOptions {
    int32_t quality = 0;            // JPEG quality, clamped to 1..100
    int32_t subsampling = 0;        // JPEG: 0 automatic, 1 = 4:4:4, 2 = 4:2:2, 3 = 4:2:0
    uint8_t jxrQuality = 0;         // JPEG XR quantisation index
    int32_t compressionLevel = 0;   // PNG deflate level, passed to zlib as it is
    const std::vector<uint8_t>* exifBlock = nullptr;   // an EXIF block to embed, or null
    std::shared_ptr<IXBitmapProgress> progress;
    XString comment;                // a comment to embed, may be empty
};

// One image format's writer. An adapter that also encodes derives from XBitmapDecoder first and
// from this second; both report the same error pair.
class XBitmapEncoder {
public:
    virtual ~XBitmapEncoder() = default;
    virtual bool Encode(const XBitmap* bitmap, XWriteStream* stream,
                        const XBitmapEncodeOptions* options) = 0;
    virtual XBitmapError* GetError(XBitmapError* out) = 0;
};

// The CMYK converter record that a request's cmykProfileProvider returns: a transform from a
// CMYK profile to B,G,R and two row buffers of capacity x 4 bytes.
struct XRowBuffers {
    XRowBuffers();
    ~XRowBuffers();
    XRowBuffers(const XRowBuffers&) = delete;
    XRowBuffers& operator=(const XRowBuffers&) = delete;

    // Makes both buffers hold at least n pixels of 4 bytes. False for n <= 0; true at once when
    // the capacity suffices. Otherwise both are reallocated; when either allocation fails both
    // are freed, the capacity becomes 0 and the result is false.
    bool Reserve(int n);
    // Frees both buffers; the capacity becomes 0.
    void Free();

    std::unique_ptr<XIccTransform> transform;   // owned; may be empty
    uint8_t* rowA = nullptr;
    uint8_t* rowB = nullptr;
    int32_t capacity = 0;                        // pixels
};

// Shared byte strings and vectors of the request's metadata.
using XByteString = std::string;
using XByteVector = std::vector<uint8_t>;

// The options of a load: callers keep one per picture and assign it into each request.
struct SkinImageRequest {
    SkinImageRequest() = default;
    SkinImageRequest(const SkinImageRequest&) = default;
    SkinImageRequest& operator=(const SkinImageRequest&) = default;
    SkinImageRequest(SkinImageRequest&&) = default;
    SkinImageRequest& operator=(SkinImageRequest&&) = default;
    // Frees targetProfile, releases cmykProfile, then destroys cmykProfileProvider.
    ~SkinImageRequest();

    // Returns the CMYK converter; empty: CMYK images are converted by the decoder's formula.
    std::function<std::shared_ptr<XRowBuffers>()> cmykProfileProvider;
    int32_t requestedWidth = 0;       // both above 0: a size is requested
    int32_t requestedHeight = 0;
    int32_t scaleDenominator = 0;     // 1, 2, 4, 8 to decode at 1/n; 0: the pipeline chooses
    int32_t minScaledWidth = 0;       // smallest sides an automatic reduction may leave; 0: none
    int32_t minScaledHeight = 0;
    int32_t bitsPerPixel = 0;         // target depth: 0 natural, 24, 32 (64, 128 high precision)
    std::shared_ptr<XRowBuffers> cmykProfile;   // filled once per load from the provider
    int32_t colorManagement = 0;      // 0 none; 1 tagged images to sRGB; 2 all to targetProfile
    std::vector<uint8_t> targetProfile;   // destination ICC profile of mode 2 (empty: sRGB)
    bool readExif = false;            // parse EXIF into exif
    bool keepRawExif = false;         // keep the raw EXIF block in rawExif
    bool readXmp = false;             // keep the XMP packet in xmp
    bool readIccProfile = false;      // keep the embedded profile in embeddedProfile
    int32_t svgWidth = 0;             // size an SVG document is rendered at, when both are set
    int32_t svgHeight = 0;
    bool readText = false;            // keep text metadata in textEntries and comment
    bool preferEmbeddedImage = false; // decode the EXIF-embedded image when one is offered
    bool dropAlpha = false;           // deliver opaque pixels
    bool allowPreview = false;        // allow a fast 1/8 preview of images of 2048 x 2048 and up
    int32_t sdrWhiteNits = 0;         // white level HDR images map to (below 1: 203)
    float peakNits = 0;               // peak luminance for HDR tone mapping, in (0, 10000]
    bool jpegReadProfile = false;     // the JPEG decoder reads the embedded profile
    bool renderLayers = false;        // layered documents are composed from their layers
};

// The load request: allocation head, options, and the decode state that the pipeline and the
// decoder fill. One request serves one load; destroying it closes and releases the decoder.
struct XBitmapLoadInfo : XBitmapAllocInfo, SkinImageRequest {
    XBitmapLoadInfo() = default;
    // Closes and releases the decoder; the other fields go with their destructors.
    ~XBitmapLoadInfo();
    XBitmapLoadInfo(const XBitmapLoadInfo&) = delete;
    XBitmapLoadInfo& operator=(const XBitmapLoadInfo&) = delete;

    // Closes and releases the decoder and zeroes the image fields; keeps the options, fileName,
    // progress, the metadata fields, colorManaged and depthConverted.
    void ResetDecodeState();
    // Empties embeddedProfile.
    void ReleaseEmbeddedProfile();
    // When cmykProfile is empty and a provider is set: calls the provider once and keeps its
    // answer in cmykProfile.
    void FetchCmykProfile();
    // Hands bare TIFF-structured EXIF data to the request (image/exif.cpp).
    bool ParseExif(const uint8_t* data, size_t size);
    // Converts rows of 8-bit pixels in place as the colour-management options say
    // (image/icc.cpp).
    bool ColorManage(uint8_t* pixels, int width, int rows, int stride, uint32_t inputFormat,
                     uint32_t outputFormat);

    XString fileName;                              // its extension helps type detection
    std::shared_ptr<IXBitmapProgress> progress;
    bool applyAspectRatio = false;                 // widen PNGs with a pixel aspect ratio
    uint64_t flushInterval = 0x100000000ULL;       // bytes of rows between allocator flushes
    uint16_t textCodePage = 0;                     // JPEG comment code page; 0: ANSI

    // Decode state.
    std::shared_ptr<XBitmapDecoder> decoder;
    XImageType imageType = XIMAGE_TYPE_UNKNOWN;
    int32_t sourceFormat = 0;         // source pixel layout code (XSOURCE_FORMAT_...)
    int32_t sourceBitDepth = 0;
    int32_t colorPrimaries = 0;
    int32_t sourceBitsPerSample = 0;  // 16 for a PNG with 16-bit samples
    int32_t width = 0;                // image size as Open reported it (callers may change it)
    int32_t height = 0;
    int32_t openedWidth = 0;
    int32_t openedHeight = 0;
    bool resized = false;             // the result has another size than the image
    int32_t decodedWidth = 0;
    int32_t decodedHeight = 0;
    bool canDecodeScaled = false;     // the decoder decodes at 1/2, 1/4 and 1/8
    int32_t appliedScale = 0;         // the reduction applied, 0 = none
    int32_t dpiX = 0;
    int32_t dpiY = 0;
    bool previewAvailable = false;
    bool previewUsed = false;
    int32_t naturalBitsPerPixel = 0;  // 0: the image cannot be decoded
    int32_t outputBitsPerPixel = 0;
    bool convertsDepth = false;       // Decode writes 24 or 32 bits whatever the natural depth
    bool highPrecisionSource = false;
    bool animated = false;
    bool hasAlpha = false;
    int64_t streamSize = 0;
    bool colorManaged = false;        // a colour transform already converted the pixels
    bool depthConverted = false;      // decoded through an intermediate bitmap
    std::shared_ptr<XBuffer> embeddedProfile;
    std::shared_ptr<IExif> exif;
    XString comment;
    std::vector<std::pair<XByteString, XByteString>> textEntries;   // {key, text} in file order
    std::shared_ptr<XByteString> xmp;
    std::shared_ptr<XByteVector> rawExif;   // "Exif" 00 00 + TIFF data
    int32_t orientation = 0;                // EXIF orientation stated by the container, 0: none
    XString openedFileName;
};

// Source-format codes that Open writes into sourceFormat; informational.
enum XSourceFormat : int32_t {
    XSOURCE_FORMAT_NONE = 0,
    XSOURCE_FORMAT_RGB24 = 4,
    XSOURCE_FORMAT_RGBA32 = 6,
    XSOURCE_FORMAT_RGB48 = 12,
    XSOURCE_FORMAT_RGBA64 = 13,
    XSOURCE_FORMAT_CMYK = 31,
    XSOURCE_FORMAT_YCBCR = 37,
    XSOURCE_FORMAT_YCBCR_444 = 38,
    XSOURCE_FORMAT_YCBCR_422 = 39,
    XSOURCE_FORMAT_YCBCR_420 = 40,
    XSOURCE_FORMAT_YCBCR_411 = 52,
    XSOURCE_FORMAT_YCBCR_410 = 53,
    XSOURCE_FORMAT_YCCK = 54,
    XSOURCE_FORMAT_GRAY1 = 60,
    XSOURCE_FORMAT_GRAY2 = 61,
    XSOURCE_FORMAT_GRAY4 = 63,
    XSOURCE_FORMAT_GRAY8 = 65,
    XSOURCE_FORMAT_GRAY16 = 69,
    XSOURCE_FORMAT_GRAY_ALPHA16 = 72,
    XSOURCE_FORMAT_GRAY_ALPHA32 = 73,
    XSOURCE_FORMAT_PALETTE2 = 105,   // palettes of at most 2, 4, ... 256 entries: 105 to 112
    XSOURCE_FORMAT_PALETTE256 = 112,
};
