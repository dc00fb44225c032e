// The interface of the AVIF codec module, TovikAvif.dll: the DLL exports one function,
// "CreateAvif", which takes AVIF_MODULE_INTERFACE_VERSION and returns an IAvifModule, or null
// for any other version. The operations mirror libavif 1.x's decoder API and exchange its
// public structures, so both sides are compiled against the same libavif headers.
//
// Each side carries its own C++ runtime: what one side allocates, the same side frees (the
// decoder through DestroyDecoder; the I/O record through its own destroy callback, which the
// module calls), and no exception crosses the boundary: every operation is noexcept and the
// module turns a failure inside it into a libavif result code or a null pointer.
#pragma once
#include <avif/avif.h>

#include <cstdint>

// The constant the host hands to "CreateAvif"; the module refuses every other value.
constexpr uint32_t AVIF_MODULE_INTERFACE_VERSION = 0x00010001;
// The module's one export.
constexpr const char* AVIF_MODULE_FACTORY = "CreateAvif";

// The operations in slot order; the slot numbers are part of the contract.
class IAvifModule {
public:
    // 0: frees the interface.
    virtual void Release() noexcept = 0;
    // 1: avifDecoderCreate; null when it fails.
    virtual avifDecoder* CreateDecoder() noexcept = 0;
    // 2: avifDecoderDestroy (which also destroys the decoder's I/O record).
    virtual void DestroyDecoder(avifDecoder* decoder) noexcept = 0;
    // 3: avifDecoderSetIO: the decoder owns io from here on and calls its destroy.
    virtual void SetIO(avifDecoder* decoder, avifIO* io) noexcept = 0;
    // 4: avifDecoderParse.
    virtual avifResult Parse(avifDecoder* decoder) noexcept = 0;
    // 5: avifDecoderNextImage.
    virtual avifResult NextImage(avifDecoder* decoder) noexcept = 0;
    // 6: avifDecoderNthImage.
    virtual avifResult NthImage(avifDecoder* decoder, uint32_t frameIndex) noexcept = 0;
    // 7: avifImageYUVToRGB.
    virtual avifResult YUVToRGB(const avifImage* image, avifRGBImage* rgb) noexcept = 0;
    // 8: avifRGBImageSetDefaults.
    virtual void RGBImageSetDefaults(avifRGBImage* rgb, const avifImage* image) noexcept = 0;
    // 9: avifRGBImageAllocatePixels (the pixels are freed by slot 10, on the module's side).
    virtual avifResult RGBImageAllocatePixels(avifRGBImage* rgb) noexcept = 0;
    // 10: avifRGBImageFreePixels.
    virtual void RGBImageFreePixels(avifRGBImage* rgb) noexcept = 0;
    // 11: avifResultToString: a static text.
    virtual const char* ResultToString(avifResult result) noexcept = 0;
    // 12: avifGetPixelFormatInfo.
    virtual void GetPixelFormatInfo(avifPixelFormat format, avifPixelFormatInfo* info) noexcept = 0;
    // 13: avifCodecName: non-null when a codec of that choice with those flags is built in.
    virtual const char* CodecName(avifCodecChoice choice, avifCodecFlags flags) noexcept = 0;

protected:
    ~IAvifModule() = default;
};

using AvifModuleFactory = IAvifModule* (*)(uint32_t interfaceVersion);
