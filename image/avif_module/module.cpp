// TovikAvif.dll: the AVIF codec module. Wraps libavif (with dav1d for AV1) behind IAvifModule;
// its only export is the factory "CreateAvif".
#include <windows.h>

#include <new>

#include "image/avif_module.h"

namespace {

// Fills each slot by calling the libavif function of the same role with its arguments unchanged,
// so every libavif allocation and free happens inside the module.
class AvifModule final : public IAvifModule {
public:
    // The object comes from new in CreateAvif, so deleting it here frees it with the module's own
    // runtime; the host must not use the pointer afterwards.
    void Release() noexcept override { delete this; }
    avifDecoder* CreateDecoder() noexcept override { return avifDecoderCreate(); }
    void DestroyDecoder(avifDecoder* decoder) noexcept override
    {
        // A null decoder is accepted and ignored.
        if (decoder)
            avifDecoderDestroy(decoder);
    }
    void SetIO(avifDecoder* decoder, avifIO* io) noexcept override { avifDecoderSetIO(decoder, io); }
    avifResult Parse(avifDecoder* decoder) noexcept override { return avifDecoderParse(decoder); }
    avifResult NextImage(avifDecoder* decoder) noexcept override { return avifDecoderNextImage(decoder); }
    avifResult NthImage(avifDecoder* decoder, uint32_t frameIndex) noexcept override
    {
        return avifDecoderNthImage(decoder, frameIndex);
    }
    avifResult YUVToRGB(const avifImage* image, avifRGBImage* rgb) noexcept override
    {
        return avifImageYUVToRGB(image, rgb);
    }
    void RGBImageSetDefaults(avifRGBImage* rgb, const avifImage* image) noexcept override
    {
        avifRGBImageSetDefaults(rgb, image);
    }
    avifResult RGBImageAllocatePixels(avifRGBImage* rgb) noexcept override
    {
        return avifRGBImageAllocatePixels(rgb);
    }
    void RGBImageFreePixels(avifRGBImage* rgb) noexcept override { avifRGBImageFreePixels(rgb); }
    const char* ResultToString(avifResult result) noexcept override { return avifResultToString(result); }
    void GetPixelFormatInfo(avifPixelFormat format, avifPixelFormatInfo* info) noexcept override
    {
        avifGetPixelFormatInfo(format, info);
    }
    const char* CodecName(avifCodecChoice choice, avifCodecFlags flags) noexcept override
    {
        return avifCodecName(choice, flags);
    }
};

}  // namespace

// The factory: a new interface for the one version this module speaks, else null.
extern "C" __declspec(dllexport) IAvifModule* CreateAvif(uint32_t interfaceVersion)
{
    // Any other version yields null, so a host built against a different interface gets no object
    // rather than mismatched slots.
    if (interfaceVersion != AVIF_MODULE_INTERFACE_VERSION)
        return nullptr;
    // nothrow new: a failed allocation returns null instead of throwing across the DLL boundary.
    return new (std::nothrow) AvifModule;
}
