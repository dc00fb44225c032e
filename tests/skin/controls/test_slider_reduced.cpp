// The slider of the uninstaller's reduced build: its disabled images come from "ImageD" and
// "ImageFillD", which a dark-mode skin also tries first for "Image" and "ImageFill"; it has no
// selection slider. Images are decoded by a decoder the test installs (the reduced build has
// none of its own): a file is width, height, a colour count and the colours (0xAABBGGRR), each
// colour an equal band of columns, then padding.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/stream.h"
#include "skin/controls/slider.h"
#include "skin/errors.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

constexpr uint32_t kTrack = 0xFF202020;
constexpr uint32_t kTrackD = 0xFF404040;
constexpr uint32_t kFill = 0xFF00FFFF;
constexpr uint32_t kFillD = 0xFF008080;
constexpr uint32_t kOther = 0xFFFF00FF;
constexpr uint32_t kThumb[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080};

std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%08X", value);
    return text;
}

// The bytes of a test image.
std::string Image(int width, int height, const std::vector<uint32_t>& colours) {
    std::vector<uint32_t> words{uint32_t(width), uint32_t(height), uint32_t(colours.size())};
    words.insert(words.end(), colours.begin(), colours.end());
    words.resize(words.size() + 4);   // the file manager takes no image file of 25 bytes or less
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

bool DecodeTestImage(XReadStream& stream, XBitmap* bitmap) {
    uint32_t header[3] = {};
    DWORD count = 0;
    if (!stream.Read(header, sizeof header, &count) || count != sizeof header) return false;
    if (header[0] == 0 || header[0] > 1000 || header[1] == 0 || header[1] > 1000 ||
        header[2] == 0 || header[2] > 16)
        return false;
    std::vector<uint32_t> colours(header[2]);
    if (!stream.Read(colours.data(), int64_t(colours.size()) * 4, &count) ||
        count != colours.size() * 4)
        return false;
    const int width = int(header[0]), height = int(header[1]);
    if (!bitmap->Create(width, height, 32)) return false;
    const int band = std::max(1, width / int(colours.size()));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colours[std::min<size_t>(size_t(x / band), colours.size() - 1)];
            uint8_t* p = bitmap->pixels + int64_t(y) * bitmap->stride + int64_t(x) * 4;
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            p[3] = uint8_t(c >> 24);
        }
    return true;
}

// A skin of one slider with the given attributes over the test images.
struct ReducedSlider {
    explicit ReducedSlider(const std::string& attributes, bool dark = false) {
        SetSkinReducedDecoder(&DecodeTestImage);
        Write(L"track.img", Image(4, 4, {kTrack}));
        Write(L"trackd.img", Image(4, 4, {kTrackD}));
        Write(L"fill.img", Image(4, 4, {kFill}));
        Write(L"filld.img", Image(4, 4, {kFillD}));
        Write(L"other.img", Image(4, 4, {kOther}));
        Write(L"thumb.img", Image(40, 10, {kThumb[0], kThumb[1], kThumb[2], kThumb[3]}));
        Write(L"skin.xml", "<XSkin><Head/><Body>" + attributes + "</Body></XSkin>");
        XSkinSettings settings;
        settings.dpi = 96;
        settings.darkMode = dark;
        ok = skin.LoadSkin(GetModuleHandleW(nullptr), host, dir.Folder().c_str(), L"skin.xml", L"",
                           settings) &&
             skin.OnSize(300, 100);
    }
    ~ReducedSlider() {
        skin.Clear(false);
        SetSkinReducedDecoder(nullptr);
    }
    void Write(const wchar_t* name, const std::string& bytes) {
        dir.WriteBytes(name, bytes.data(), bytes.size());
    }
    XSlider* Slider() {
        return skin.children.empty() ? nullptr : dynamic_cast<XSlider*>(skin.children[0]);
    }

    TestTempDir dir;
    TestWindow host{300, 100};
    XXSkin skin;
    bool ok = false;
};

std::string SliderElement(const std::string& images) {
    return "<Slider Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"200\" Height=\"10\" "
           "ImageType=\"tile\" ThumbImage=\"thumb.img\" Min=\"0\" Max=\"100\" Pos=\"50\" " +
           images + "/>";
}

// Pixels of the fill (before the thumb), the track (after it) and the thumb.
struct Look {
    uint32_t fill, track, thumb;
};
Look Read(XSlider* s) { return {s->bitmap.GetPixel(20, 5), s->bitmap.GetPixel(150, 5), s->bitmap.GetPixel(100, 5)}; }

}  // namespace

// "ImageD" and "ImageFillD" are the disabled images; "ImageDis" and "ImageFillDis" mean nothing
// here.
TEST(XSliderReduced, DisabledImagesFromImageD) {
    ReducedSlider r(SliderElement("Image=\"track.img\" ImageFill=\"fill.img\" ImageD=\"trackd.img\" "
                                  "ImageFillD=\"filld.img\" ImageDis=\"other.img\" "
                                  "ImageFillDis=\"other.img\""));
    ASSERT_TRUE(r.ok) << r.skin.GetLastErrorText().GetString();
    XSlider* s = r.Slider();
    ASSERT_NE(s, nullptr);
    Look look = Read(s);
    EXPECT_EQ(Hex(look.fill), Hex(kFill));
    EXPECT_EQ(Hex(look.track), Hex(kTrack));
    EXPECT_EQ(Hex(look.thumb), Hex(kThumb[0]));
    s->SetEnable(false);
    look = Read(s);
    EXPECT_EQ(Hex(look.fill), Hex(kFillD));
    EXPECT_EQ(Hex(look.track), Hex(kTrackD));
    EXPECT_EQ(Hex(look.thumb), Hex(kThumb[3]));
}

// A dark-mode skin looks for "ImageD" first when it reads "Image" (and "ImageFillD" for
// "ImageFill"), so "ImageD" is both the track and the disabled track.
TEST(XSliderReduced, DarkModeTakesImageDForBoth) {
    ReducedSlider r(SliderElement("Image=\"track.img\" ImageFill=\"fill.img\" ImageD=\"trackd.img\" "
                                  "ImageFillD=\"filld.img\""),
                    true);
    ASSERT_TRUE(r.ok) << r.skin.GetLastErrorText().GetString();
    XSlider* s = r.Slider();
    EXPECT_EQ(s->trackPath, XString(L"trackd.img"));
    EXPECT_EQ(s->disabledTrackPath, XString(L"trackd.img"));
    EXPECT_EQ(s->fillPath, XString(L"filld.img"));
    EXPECT_EQ(s->disabledFillPath, XString(L"filld.img"));
    Look look = Read(s);
    EXPECT_EQ(Hex(look.fill), Hex(kFillD));
    EXPECT_EQ(Hex(look.track), Hex(kTrackD));
    s->SetEnable(false);
    look = Read(s);
    EXPECT_EQ(Hex(look.fill), Hex(kFillD));
    EXPECT_EQ(Hex(look.track), Hex(kTrackD));
    // Without the dark names the dark skin reads the plain ones.
    ReducedSlider plain(SliderElement("Image=\"track.img\" ImageFill=\"fill.img\""), true);
    ASSERT_TRUE(plain.ok);
    look = Read(plain.Slider());
    EXPECT_EQ(Hex(look.fill), Hex(kFill));
    EXPECT_EQ(Hex(look.track), Hex(kTrack));
}

// The slider's wheel always works in the reduced build (there is no switch to hand it on).
TEST(XSliderReduced, WheelAlwaysOn) {
    ReducedSlider r(SliderElement("Image=\"track.img\""));
    ASSERT_TRUE(r.ok);
    XSlider* s = r.Slider();
    EXPECT_EQ(s->OnMouseWheel(0, 120, POINT{0, 0}), 1);
    EXPECT_EQ(s->pos, 54);
}

// The reduced build has no SelectionSlider tag.
TEST(XSliderReduced, NoSelectionSlider) {
    ReducedSlider r("<SelectionSlider Align=\"fixed\" Width=\"100\" Height=\"20\"/>");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.skin.lastError.code, uint32_t(XSKINERR_INVALID_TAG));
}
