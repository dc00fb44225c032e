// The load request: defaults, the CMYK-profile fetch, decoder release, the decode-state reset,
// the options record and the CMYK converter record.
#include <gtest/gtest.h>

#include <memory>

#include "common/buffer.h"
#include "image/exif.h"
#include "image/loadinfo.h"
#include "tests/image/codec_test_util.h"

TEST(LoadRequest, FreshRequestHasTheDefaults)
{
    // Every option, input and result field starts at zero, false, empty or null, except the
    // allocation kind, the 1000000 size limits and a flush interval of 2^32.
    XBitmapLoadInfo r;
    EXPECT_EQ(r.kind, XBITMAP_ALLOC_DIB);
    EXPECT_EQ(r.maxWidth, 1000000);
    EXPECT_EQ(r.maxHeight, 1000000);
    EXPECT_EQ(r.flushInterval, 0x100000000ULL);
    EXPECT_FALSE(r.cmykProfileProvider);
    EXPECT_EQ(r.requestedWidth | r.requestedHeight | r.scaleDenominator | r.minScaledWidth |
                  r.minScaledHeight | r.bitsPerPixel | r.colorManagement | r.svgWidth |
                  r.svgHeight | r.sdrWhiteNits,
              0);
    EXPECT_EQ(r.peakNits, 0.0f);
    EXPECT_FALSE(r.readExif || r.keepRawExif || r.readXmp || r.readIccProfile || r.readText ||
                 r.preferEmbeddedImage || r.dropAlpha || r.allowPreview || r.jpegReadProfile ||
                 r.renderLayers || r.applyAspectRatio);
    EXPECT_TRUE(r.targetProfile.empty());
    EXPECT_TRUE(r.fileName.IsEmpty());
    EXPECT_EQ(r.textCodePage, 0);
    EXPECT_FALSE(r.decoder || r.progress || r.cmykProfile || r.embeddedProfile || r.exif ||
                 r.xmp || r.rawExif);
    EXPECT_EQ(r.imageType, XIMAGE_TYPE_UNKNOWN);
    EXPECT_EQ(r.width | r.height | r.naturalBitsPerPixel | r.outputBitsPerPixel | r.appliedScale |
                  r.orientation | r.dpiX | r.dpiY | r.sourceFormat,
              0);
    EXPECT_EQ(r.streamSize, 0);
    EXPECT_FALSE(r.colorManaged || r.depthConverted || r.resized || r.canDecodeScaled ||
                 r.convertsDepth || r.animated || r.hasAlpha || r.previewUsed);
    EXPECT_TRUE(r.textEntries.empty());
}

TEST(LoadRequest, FetchCmykProfileCallsTheProviderUntilItAnswers)
{
    for (bool firstAnswerHolds : {true, false}) {
        XBitmapLoadInfo r;
        int calls = 0;
        // The provider answers null on its first call only when firstAnswerHolds is false;
        // FetchCmykProfile must then ask again, while an answer it already holds is kept, so a
        // second fetch makes no call.
        r.cmykProfileProvider = [&]() -> std::shared_ptr<XRowBuffers> {
            ++calls;
            if (!firstAnswerHolds && calls == 1)
                return nullptr;
            return std::make_shared<XRowBuffers>();
        };
        r.FetchCmykProfile();
        r.FetchCmykProfile();
        EXPECT_EQ(calls, firstAnswerHolds ? 1 : 2);
        EXPECT_TRUE(r.cmykProfile);
    }
    // Without a provider, fetching leaves the profile null rather than failing.
    XBitmapLoadInfo none;
    none.FetchCmykProfile();
    EXPECT_FALSE(none.cmykProfile);
}

TEST(LoadRequest, DestroyingAnOpenedRequestClosesTheDecoderOnce)
{
    auto counts = std::make_shared<FakeDecoder::Counts>();
    {
        // The request holds the only reference to the fake, so leaving the scope both closes and
        // destroys it; Counts outlives it through its own shared pointer.
        XBitmapLoadInfo r;
        r.decoder = std::make_shared<FakeDecoder>(counts);
    }
    EXPECT_EQ(counts->closes, 1);
    EXPECT_EQ(counts->destroyed, 1);
}

TEST(LoadRequest, ResetDecodeStateKeepsOptionsAndMetadata)
{
    auto counts = std::make_shared<FakeDecoder::Counts>();
    XBitmapLoadInfo r;
    r.requestedWidth = 10;
    r.colorManagement = 2;
    r.readExif = true;
    r.fileName = L"x.png";
    r.decoder = std::make_shared<FakeDecoder>(counts);
    r.imageType = XIMAGE_TYPE_PNG;
    r.width = 5;
    r.height = 6;
    r.openedWidth = 5;
    r.naturalBitsPerPixel = 32;
    r.canDecodeScaled = true;
    r.streamSize = 99;
    r.exif = MakeSharedXExif();
    r.embeddedProfile = std::make_shared<XBuffer>();
    r.rawExif = std::make_shared<XByteVector>(3);
    r.colorManaged = true;
    r.depthConverted = true;
    r.orientation = 6;

    // Resetting closes and drops the decoder and clears what describes the opened stream (type,
    // sizes, depth, scaled-decode ability, stream size), while options, fetched metadata,
    // orientation and the colorManaged and depthConverted results survive.
    r.ResetDecodeState();
    EXPECT_FALSE(r.decoder);
    EXPECT_EQ(counts->closes, 1);
    EXPECT_EQ(r.imageType, 0);
    EXPECT_EQ(r.width | r.height | r.openedWidth | r.naturalBitsPerPixel, 0);
    EXPECT_FALSE(r.canDecodeScaled);
    EXPECT_EQ(r.streamSize, 0);
    EXPECT_TRUE(r.exif && r.embeddedProfile && r.rawExif);
    EXPECT_TRUE(r.colorManaged && r.depthConverted);
    EXPECT_EQ(r.orientation, 6);
    EXPECT_EQ(r.requestedWidth, 10);
    EXPECT_EQ(r.colorManagement, 2);
    EXPECT_TRUE(r.readExif);
    EXPECT_STREQ(r.fileName.GetString(), L"x.png");

    // The embedded profile is released on its own; ResetDecodeState keeps it.
    r.ReleaseEmbeddedProfile();
    EXPECT_FALSE(r.embeddedProfile);
}

TEST(LoadRequest, OptionsAssignIntoARequestAndReleaseOnDestruction)
{
    auto token = std::make_shared<int>(7);
    std::weak_ptr<int> captured = token;
    auto buffers = std::make_shared<XRowBuffers>();
    std::weak_ptr<XRowBuffers> held = buffers;
    {
        SkinImageRequest options;
        options.requestedWidth = 40;
        options.requestedHeight = 30;
        options.bitsPerPixel = 32;
        options.targetProfile = {1, 2, 3};
        options.cmykProfile = buffers;
        options.cmykProfileProvider = [token]() { return std::shared_ptr<XRowBuffers>(); };
        // From here only the options keep the token and the buffers alive, through the lambda's
        // capture and the cmykProfile field.
        token.reset();
        buffers.reset();
        {
            XBitmapLoadInfo r;
            // SkinImageRequest is a base of XBitmapLoadInfo, so assigning through the base
            // reference copies just the options part into the request.
            static_cast<SkinImageRequest&>(r) = options;
            EXPECT_EQ(r.requestedWidth, 40);
            EXPECT_EQ(r.bitsPerPixel, 32);
            EXPECT_EQ(r.targetProfile.size(), 3u);
            EXPECT_TRUE(r.cmykProfileProvider);
        }
        EXPECT_FALSE(captured.expired()) << "the options still hold their own copies";
    }
    // Both expire only once the options are gone, which shows the request released its own copies
    // when it was destroyed.
    EXPECT_TRUE(captured.expired());
    EXPECT_TRUE(held.expired());
}

TEST(LoadRequest, RowBuffersReserve)
{
    XRowBuffers b;
    // Reserve refuses zero and negative counts.
    EXPECT_FALSE(b.Reserve(0));
    EXPECT_FALSE(b.Reserve(-3));
    ASSERT_TRUE(b.Reserve(10));
    EXPECT_EQ(b.capacity, 10);
    uint8_t* a = b.rowA;
    EXPECT_TRUE(b.Reserve(5));
    EXPECT_EQ(b.rowA, a) << "a sufficient capacity keeps the buffers";
    ASSERT_TRUE(b.Reserve(20));
    EXPECT_EQ(b.capacity, 20);
    // Capacity counts pixels and rowB holds at least four bytes per pixel, so the last byte of a
    // 20-pixel reservation is writable.
    b.rowB[20 * 4 - 1] = 1;
    b.Free();
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(b.rowA, nullptr);
}
