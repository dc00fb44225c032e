// XLibAvif: the AVIF adapter over the optional codec module TovikAvif.dll (image/avif_module.h),
// loaded from the program's folder through XFrameworkConfig (slot XFRAMEWORK_MODULE_AVIF) when
// the adapter is made. 8-bit images at 4 bytes per pixel are converted by the module (straight
// alpha, then colour-managed by their ICC profile); deep (10/12-bit) and HDR images, and every
// half or float output, go through XHdrTransform (image/hdr_transform.h).
//
// Without the module (file missing, no "CreateAvif", or it refused the interface version)
// Open fails with XBMP_ERR_NO_MODULE, and the next adapter tries to load the module again.
#pragma once
#include <cstdint>
#include <memory>

#include "image/loadinfo.h"

// Makes the AVIF adapter.
std::shared_ptr<XBitmapDecoder> CreateAvifDecoder();

#if TOVIK_HAVE_AVIF
#include "image/avif_module.h"

class XHdrTransform;

// The request fields that choose the deep conversion, for one image.
struct XAvifConvertSetup {
    int bytesPerPixel = 4;   // 4: B,G,R,A bytes (straight); 8: R,G,B,A halves; 16: floats
    int threads = 1;         // rows are split between this many threads
};

class XLibAvif : public XBitmapDecoder {
public:
    // Looks the module up (loading it when needed) and takes an interface from it.
    XLibAvif();
    ~XLibAvif() override;
    XLibAvif(const XLibAvif&) = delete;
    XLibAvif& operator=(const XLibAvif&) = delete;

    // Parses the file and fills the request (size, source format and depth, primaries, flags,
    // metadata, orientation). Errors: XBMP_ERR_NO_MODULE, XBMP_ERR_INVALID_SIZE (no decoder),
    // XBMP_ERR_PARSE.
    bool Open(XReadStream& stream, XBitmapLoadInfo& request) override;
    // Decodes the next image into the caller's rows at 4, 8 or 16 bytes per pixel. Errors:
    // XBMP_ERR_NOT_OPENED, XBMP_ERR_BYTES_PER_PIXEL, XBMP_ERR_INVALID_SIZE (decoding or
    // conversion failed), XBMP_ERR_INVALID_OUTPUT (the image is not the size the request says,
    // or the stride is too small for it).
    bool Decode(XReadStream& stream, XBitmapLoadInfo& request, uint8_t* pixels, int stride,
                int padding, int bytesPerPixel) override;
    // Destroys the decoder; the module interface stays.
    void Close() override;
    XBitmapError* GetError(XBitmapError* out) override;

    // The deep path of Decode for the decoded image: converts it through XHdrTransform into
    // rows of stride bytes. Errors: XBMP_ERR_INVALID_OUTPUT (size or stride).
    bool ConvertDeep(XBitmapLoadInfo& request, int depth, uint8_t* pixels, int stride,
                     int bytesPerPixel);

    // True when the adapter has a module interface.
    bool HasModule() const { return module != nullptr; }

private:
    bool Fail(uint32_t code);

    XBitmapError error;
    IAvifModule* module = nullptr;    // owned: released in the destructor
    avifDecoder* decoder = nullptr;   // owned through module->DestroyDecoder
};

// The colour space of the image's CICP codes and range.
struct XColorSpace;
XColorSpace AvifColorSpaceFromCicp(const avifImage& image);

// Converts a decoded image through the transform the request's HDR options choose (the same as
// ConvertDeep) into rows of stride bytes; pixels must hold image.height rows of
// image.width * setup.bytesPerPixel bytes each.
void ConvertAvifImage(const avifImage& image, const avifPixelFormatInfo& format,
                      const XBitmapLoadInfo& request, const XAvifConvertSetup& setup,
                      uint8_t* pixels, int stride);
#endif
