// The Slider and SelectionSlider controls: small skins written by the tests, loaded into a
// hidden host window. Presses, moves and releases go through the skin's input routing (so the
// capture is the skin's); the wheel is given to the control. The host callback logs the
// slider messages in order; pictures are read back from the controls' content bitmaps.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "skin/controls/selslider.h"
#include "skin/controls/slider.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

// Rectangles compare field by field.
static bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

// Colours, 0xAABBGGRR.
constexpr uint32_t kThumbFrames[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080};
constexpr uint32_t kTrack = 0xFF202020;
constexpr uint32_t kDisabledTrack = 0xFF404040;
constexpr uint32_t kFill = 0xFF00FFFF;
constexpr uint32_t kDisabledFill = 0xFF008080;
constexpr uint32_t kLeftFrames[4] = {0xFF000080, 0xFF008000, 0xFF800000, 0xFF808081};
constexpr uint32_t kRightFrames[4] = {0xFF0000C0, 0xFF00C000, 0xFFC00000, 0xFF808082};
constexpr int kFrame = 10;   // thumb frame width and height

std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%08X", value);
    return text;
}
#define EXPECT_COLOUR(actual, expected) EXPECT_EQ(Hex(actual), Hex(expected))

// A PNG of four frameWidth x height frames side by side in the given colours.
std::string StripPng(const uint32_t (&frames)[4], int frameWidth = kFrame, int height = kFrame) {
    return FramesPng(frames, frameWidth, height);
}

const char kIds[] = "#define S 3001\r\n#define SEL 3002\r\n";

struct Message {
    std::string kind;   // "CHANGING" or "CHANGED"
    WPARAM id;
    LPARAM thumb;
    bool operator==(const Message& other) const {
        return kind == other.kind && id == other.id && thumb == other.thumb;
    }
};
std::ostream& operator<<(std::ostream& out, const Message& m) {
    return out << m.kind << "(" << m.id << "," << m.thumb << ")";
}

struct SliderLog : IXSkinCallback {
    void OnNotify(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_XSKINNOTIFY_SLIDER_CHANGING) messages.push_back({"CHANGING", wParam, lParam});
        if (message == WM_XSKINNOTIFY_SLIDER_CHANGED) messages.push_back({"CHANGED", wParam, lParam});
    }
    std::vector<Message> messages;
};

XSkinSettings SliderSettings(int dpi = 96) {
    XSkinSettings settings;
    settings.dpi = dpi;
    settings.themedDefaults = false;
    settings.alphaTransition = 0;
    return settings;
}

// A skin whose body is given, with the test images in its folder, in a hidden 300 x 300 host.
struct SliderHost {
    explicit SliderHost(const std::string& body, XSkinSettings skinSettings = SliderSettings())
        : settings(skinSettings) {
        folder.Write(L"thumb.png", StripPng(kThumbFrames));
        folder.Write(L"thumb30.png", MakePng(30, 10, 0xFFFFFFFF));   // no multiple of 4 wide
        folder.Write(L"left.png", StripPng(kLeftFrames));
        folder.Write(L"right.png", StripPng(kRightFrames));
        folder.Write(L"track.png", MakePng(4, 4, kTrack));
        folder.Write(L"dtrack.png", MakePng(4, 4, kDisabledTrack));
        folder.Write(L"fill.png", MakePng(4, 4, kFill));
        folder.Write(L"dfill.png", MakePng(4, 4, kDisabledFill));
        folder.Write(L"ids.h", kIds);
        folder.Write(L"skin.xml", SkinDocument(body));
        host = CreateTestWindow(300, 300, false);
        settings.callback = &log;
        ok = skin.LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", L"ids.h",
                           settings) &&
             skin.OnSize(300, 300);
    }
    ~SliderHost() {
        skin.Clear(false);
        if (host) DestroyWindow(host);
    }
    XSlider* Slider() { return dynamic_cast<XSlider*>(skin.children.empty() ? nullptr : skin.children[0]); }
    XSelectionSlider* Selection() {
        return dynamic_cast<XSelectionSlider*>(skin.children.empty() ? nullptr : skin.children[0]);
    }
    // Input at a point of the control (x, y relative to its rectangle).
    void Down(AControlBase* c, int x, int y) { skin.OnLButtonDown(POINT{c->rect.left + x, c->rect.top + y}, 0); }
    void Move(AControlBase* c, int x, int y) { skin.OnMouseMove(POINT{c->rect.left + x, c->rect.top + y}, 0); }
    void Up(AControlBase* c, int x, int y) { skin.OnLButtonUp(POINT{c->rect.left + x, c->rect.top + y}, 0); }

    SkinFolder folder;
    XSkinSettings settings;
    SliderLog log;
    HWND host = nullptr;
    XXSkin skin;
    bool ok = false;
};

// A 200 x 10 horizontal slider at (10, 10) over 0..100 with tiled track and fill.
std::string HorizontalSlider(const std::string& extra = "", const std::string& range = "Min=\"0\" Max=\"100\"") {
    return "<Slider ID=\"S\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"200\" Height=\"10\" "
           "ImageType=\"tile\" Image=\"track.png\" ImageFill=\"fill.png\" ThumbImage=\"thumb.png\" " +
           range + " " + extra + "/>\n";
}

Message Changing(LPARAM thumb = 0, WPARAM id = 3001) { return {"CHANGING", id, thumb}; }
Message Changed(LPARAM thumb = 0, WPARAM id = 3001) { return {"CHANGED", id, thumb}; }

// Sets or clears Ctrl in this thread's keyboard state.
void SetCtrl(bool down) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = down ? 0x80 : 0;
    keys[VK_LCONTROL] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

// Sends one wheel turn of delta to the control as the host window would.
int Wheel(AControlBase* control, int delta) {
    return control->OnMouseWheel(0, UINT(uint16_t(int16_t(delta))), POINT{0, 0});
}

}  // namespace

// ---- Slider ----------------------------------------------------------------------------------

struct ThumbLengthCase {
    const char* title;
    int32_t minValue, maxValue, pageSize;
    int trackLength;
    int frameWidth;   // 0: no thumb image
    bool vertical;
    int expected;
};

// The thumb is the frame without a page size; with one it covers the visible share of the track
// (never less than the frame, never more than the track), the whole track for an empty range.
TEST(XSlider, ThumbLengthWithAndWithoutPageSize) {
    const ThumbLengthCase cases[] = {
        {"frame only", 0, 90, 0, 200, 10, false, 10},
        {"no thumb", 0, 90, 0, 200, 0, false, 0},
        {"page 10 of 0..90", 0, 90, 10, 200, 10, false, 20},
        {"frame wider than the page", 0, 90, 10, 200, 30, false, 30},
        {"page larger than the range", 0, 10, 1000, 200, 10, false, 198},
        {"empty range", 5, 5, 3, 200, 10, false, 200},
        {"vertical takes the image height", 0, 90, 0, 200, 10, true, 10},
        {"vertical page", 0, 90, 10, 150, 10, true, 15},
        {"extreme bounds", INT32_MIN, INT32_MAX, INT32_MAX, 200, 10, false, 67},
        {"extreme bounds, small page", INT32_MIN, INT32_MAX, 1, 200, 10, false, 10},
    };
    XSkinSettings settings = SliderSettings();
    for (const ThumbLengthCase& c : cases) {
        XSlider slider(&settings);
        slider.minValue = c.minValue;
        slider.maxValue = c.maxValue;
        slider.pageSize = c.pageSize;
        slider.vertical = c.vertical ? 1 : 0;
        slider.rect = c.vertical ? RECT{0, 0, 10, c.trackLength} : RECT{0, 0, c.trackLength, 10};
        XBitmap thumb;
        if (c.frameWidth) { ASSERT_TRUE(thumb.Create(4 * c.frameWidth, 10, 32)); }
        EXPECT_EQ(slider.ThumbLength(c.frameWidth ? &thumb : nullptr), c.expected) << c.title;
    }
}

// Pixels of a drawn slider: the fill up to the thumb's centre, the track after it, the thumb in
// the frame of its state.
TEST(XSlider, DrawsFillTrackAndThumb) {
    SliderHost h(HorizontalSlider("Pos=\"50\""));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XSlider* s = h.Slider();
    ASSERT_NE(s, nullptr);
    // Thumb at MulDiv(190, 50, 100) = 95, centre 100.
    EXPECT_COLOUR(s->bitmap.GetPixel(94, 5), kFill);
    EXPECT_COLOUR(s->bitmap.GetPixel(95, 5), kThumbFrames[0]);
    EXPECT_COLOUR(s->bitmap.GetPixel(104, 5), kThumbFrames[0]);
    EXPECT_COLOUR(s->bitmap.GetPixel(105, 5), kTrack);
    h.Move(s, 100, 5);
    EXPECT_EQ(s->state, XSLIDER_STATE_HOVER);
    EXPECT_COLOUR(s->bitmap.GetPixel(100, 5), kThumbFrames[1]);
    h.Down(s, 100, 5);
    EXPECT_COLOUR(s->bitmap.GetPixel(100, 5), kThumbFrames[2]);
    h.Up(s, 100, 5);
    EXPECT_COLOUR(s->bitmap.GetPixel(100, 5), kThumbFrames[1]);
    s->OnMouseLeave();
    EXPECT_EQ(s->state, XSLIDER_STATE_NORMAL);
    EXPECT_COLOUR(s->bitmap.GetPixel(100, 5), kThumbFrames[0]);
}

// A slider that is not enabled draws thumb frame 3 and the disabled images when they exist,
// else the normal ones; enabling again returns to frame 0.
TEST(XSlider, DisabledLook) {
    for (bool withDisabledImages : {true, false}) {
        SliderHost h(HorizontalSlider(withDisabledImages
                                          ? "Pos=\"50\" ImageDis=\"dtrack.png\" ImageFillDis=\"dfill.png\""
                                          : "Pos=\"50\""));
        ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
        XSlider* s = h.Slider();
        s->SetEnable(false);
        EXPECT_EQ(s->state, XSLIDER_STATE_DISABLED);
        EXPECT_COLOUR(s->bitmap.GetPixel(100, 5), kThumbFrames[3]);
        EXPECT_COLOUR(s->bitmap.GetPixel(10, 5), withDisabledImages ? kDisabledFill : kFill);
        EXPECT_COLOUR(s->bitmap.GetPixel(150, 5), withDisabledImages ? kDisabledTrack : kTrack);
        // A disabled slider ignores presses and the mouse.
        h.Down(s, 20, 5);
        h.Up(s, 20, 5);
        EXPECT_EQ(s->pos, 50);
        EXPECT_TRUE(h.log.messages.empty());
        s->SetEnable(true);
        EXPECT_EQ(s->state, XSLIDER_STATE_NORMAL);
        EXPECT_COLOUR(s->bitmap.GetPixel(100, 5), kThumbFrames[0]);
        EXPECT_COLOUR(s->bitmap.GetPixel(150, 5), kTrack);
    }
}

struct ClickCase {
    const char* title;
    std::string range;
    int x;
    int32_t expected;
};

// A click jumps the thumb's centre to the pointer; both ends reach Min and Max, also for bounds
// whose difference does not fit in 32 bits.
TEST(XSlider, PosFromClicks) {
    const std::string extreme = "Min=\"-2147483648\" Max=\"2147483647\"";
    const ClickCase cases[] = {
        {"left end", "Min=\"0\" Max=\"100\"", 0, 0},
        {"inside the first half thumb", "Min=\"0\" Max=\"100\"", 4, 0},
        {"middle", "Min=\"0\" Max=\"100\"", 100, 50},
        {"right end", "Min=\"0\" Max=\"100\"", 199, 100},
        {"negative range, left end", "Min=\"-50\" Max=\"-10\"", 0, -50},
        {"negative range, right end", "Min=\"-50\" Max=\"-10\"", 199, -10},
        {"extreme, left end", extreme, 0, INT32_MIN},
        {"extreme, middle", extreme, 100, -1},
        {"extreme, right end", extreme, 199, INT32_MAX},
    };
    for (const ClickCase& c : cases) {
        SliderHost h(HorizontalSlider("Pos=\"-7\"", c.range));
        ASSERT_TRUE(h.ok) << c.title << ": " << h.skin.GetLastErrorText().GetString();
        XSlider* s = h.Slider();
        h.Down(s, c.x, 5);
        h.Up(s, c.x, 5);
        EXPECT_EQ(s->pos, c.expected) << c.title;
    }
}

// With extreme bounds the thumb stays on the track: Pos 0 of INT32_MIN..INT32_MAX draws it at
// MulDiv(190, 2^31, 2^32 - 1) = 95, and the ends draw it at 0 and 190.
TEST(XSlider, ExtremeBoundsDrawOnTheTrack) {
    const struct {
        const char* pos;
        int left;
    } cases[] = {{"0", 95}, {"-2147483648", 0}, {"2147483647", 190}};
    for (const auto& c : cases) {
        SliderHost h(HorizontalSlider(std::string("Pos=\"") + c.pos + "\"",
                                      "Min=\"-2147483648\" Max=\"2147483647\""));
        ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
        XSlider* s = h.Slider();
        EXPECT_COLOUR(s->bitmap.GetPixel(c.left, 5), kThumbFrames[0]) << c.pos;
        EXPECT_COLOUR(s->bitmap.GetPixel(c.left + kFrame - 1, 5), kThumbFrames[0]) << c.pos;
        if (c.left > 0) { EXPECT_NE(s->bitmap.GetPixel(c.left - 1, 5), kThumbFrames[0]) << c.pos; }
        if (c.left + kFrame < 200) { EXPECT_NE(s->bitmap.GetPixel(c.left + kFrame, 5), kThumbFrames[0]) << c.pos; }
    }
}

// A drag reports every change while the value moves, nothing for moves that keep it, stops at
// both ends beyond the track, and posts one changed message at the release.
TEST(XSlider, DragNotifiesWhileMovingAndOnceOnRelease) {
    SliderHost h(HorizontalSlider("Pos=\"50\""));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XSlider* s = h.Slider();
    h.Down(s, 100, 5);   // on the thumb's centre: no change
    EXPECT_EQ(s->pos, 50);
    EXPECT_TRUE(h.log.messages.empty());
    h.Move(s, 101, 5);   // 96 * 100 / 190 = 50: no change
    EXPECT_TRUE(h.log.messages.empty());
    h.Move(s, -40, 5);   // beyond the left end
    EXPECT_EQ(s->pos, 0);
    h.Move(s, -80, 5);
    h.Move(s, 260, 5);   // beyond the right end
    EXPECT_EQ(s->pos, 100);
    h.Move(s, 300, 5);
    h.Up(s, 300, 5);
    EXPECT_EQ(s->pos, 100);
    const std::vector<Message> expected = {Changing(), Changing(), Changed()};
    EXPECT_EQ(h.log.messages, expected);
    EXPECT_EQ(s->state, XSLIDER_STATE_HOVER);
    // A press and release without moving posts the changed message once.
    h.log.messages.clear();
    h.Down(s, 195, 5);
    h.Up(s, 195, 5);
    EXPECT_EQ(h.log.messages, std::vector<Message>{Changed()});
    // A click away from the thumb reports the jump, then the release.
    h.log.messages.clear();
    h.Down(s, 5, 5);
    h.Up(s, 5, 5);
    EXPECT_EQ(s->pos, 0);
    EXPECT_EQ(h.log.messages, (std::vector<Message>{Changing(), Changed()}));
}

// The notifier hears every changing message, after it is posted.
TEST(XSlider, NotifierHearsChanges) {
    struct Recorder : XSliderNotifier {
        void OnSliderChange(int32_t id) override { ids.push_back(id); }
        std::vector<int32_t> ids;
    } recorder;
    SliderHost h(HorizontalSlider());
    ASSERT_TRUE(h.ok);
    XSlider* s = h.Slider();
    s->notifier = &recorder;
    Wheel(s, 120);
    h.Down(s, 199, 5);
    h.Up(s, 199, 5);
    EXPECT_EQ(recorder.ids, (std::vector<int32_t>{3001, 3001}));
    EXPECT_EQ(h.log.messages.size(), 3u);
}

struct WheelCase {
    const char* title;
    const char* extra;   // with Pos 50
    int delta;
    bool ctrl;
    int32_t expected;      // Pos after the turn, from 50
    bool notifies;
};

// A wheel step is 30 of delta: 29 does nothing (but is taken), a notch of 120 moves four, with
// Ctrl one; ReverseWheel flips the direction; the value stops at the bounds and still reports.
TEST(XSlider, WheelSteps) {
    const WheelCase cases[] = {
        {"29", "", 29, false, 50, false},
        {"-29", "", -29, false, 50, false},
        {"60", "", 60, false, 52, true},
        {"120", "", 120, false, 54, true},
        {"-120", "", -120, false, 46, true},
        {"120 with Ctrl", "", 120, true, 51, true},
        {"-240 with Ctrl", "", -240, true, 49, true},
        {"reversed 120", "ReverseWheel=\"true\"", 120, false, 46, true},
        {"reversed -120", "ReverseWheel=\"1\"", -120, false, 54, true},
        {"stops at Max", "Min=\"0\" Max=\"52\"", 120, false, 52, true},
        {"stops at Min", "Min=\"-9\" Max=\"-8\"", -120, false, -9, true},
    };
    for (const WheelCase& c : cases) {
        const std::string range = strstr(c.extra, "Max") ? "" : "Min=\"0\" Max=\"100\"";
        SliderHost h(HorizontalSlider(std::string("Pos=\"50\" ") + c.extra, range));
        ASSERT_TRUE(h.ok) << c.title << ": " << h.skin.GetLastErrorText().GetString();
        XSlider* s = h.Slider();
        SetCtrl(c.ctrl);
        EXPECT_EQ(Wheel(s, c.delta), 1) << c.title;
        SetCtrl(false);
        EXPECT_EQ(s->pos, c.expected) << c.title;
        EXPECT_EQ(s->neverPositioned, !c.notifies) << c.title;
        EXPECT_EQ(h.log.messages, c.notifies ? std::vector<Message>{Changing()} : std::vector<Message>{})
            << c.title;
    }
}

// While the button is held the wheel only re-announces the value; the list box's switch hands
// the wheel on to the parent.
TEST(XSlider, WheelWhilePressedAndSwitchedOff) {
    SliderHost h(HorizontalSlider("Pos=\"50\""));
    ASSERT_TRUE(h.ok);
    XSlider* s = h.Slider();
    h.Down(s, 100, 5);
    EXPECT_EQ(Wheel(s, 120), 1);
    EXPECT_EQ(s->pos, 50);
    EXPECT_EQ(h.log.messages, std::vector<Message>{Changing()});
    h.Up(s, 100, 5);
    h.log.messages.clear();
    s->wheelOff = true;
    EXPECT_EQ(Wheel(s, 120), 0);
    EXPECT_EQ(s->pos, 50);
    EXPECT_TRUE(h.log.messages.empty());
}

// Min = Max: no thumb, the wheel keeps Pos but reports, clicks change nothing, and the fill
// ends at 2 x (length / 2): the whole track with a page size, less one pixel when it is odd.
TEST(XSlider, EmptyRange) {
    for (int width : {200, 201}) {
        SliderHost h("<Slider ID=\"S\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"" +
                     std::to_string(width) +
                     "\" Height=\"10\" ImageType=\"tile\" Image=\"track.png\" "
                     "ImageFill=\"fill.png\" ThumbImage=\"thumb.png\" Min=\"7\" Max=\"7\" "
                     "PageSize=\"5\"/>\n");
        ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
        XSlider* s = h.Slider();
        EXPECT_EQ(s->pos, 7);
        for (int x = 0; x < 200; x += 10) EXPECT_COLOUR(s->bitmap.GetPixel(x, 5), kFill) << x;
        EXPECT_COLOUR(s->bitmap.GetPixel(199, 5), kFill);
        if (width == 201) { EXPECT_COLOUR(s->bitmap.GetPixel(200, 5), kTrack); }
        EXPECT_EQ(Wheel(s, 120), 1);
        EXPECT_EQ(s->pos, 7);
        h.Down(s, 0, 5);
        h.Move(s, 150, 5);
        h.Up(s, 150, 5);
        EXPECT_EQ(s->pos, 7);
        EXPECT_EQ(h.log.messages, (std::vector<Message>{Changing(), Changed()}));
    }
    // Without a page size the fill ends at the middle of the thumb's length.
    SliderHost h(HorizontalSlider("", "Min=\"3\" Max=\"3\""));
    ASSERT_TRUE(h.ok);
    EXPECT_COLOUR(h.Slider()->bitmap.GetPixel(9, 5), kFill);
    EXPECT_COLOUR(h.Slider()->bitmap.GetPixel(10, 5), kTrack);
}

// Pos is clamped into Min..Max at load; Max wins when Min > Max.
TEST(XSlider, LoadClampsPos) {
    const struct {
        const char* attributes;
        int32_t pos;
    } cases[] = {
        {"Min=\"0\" Max=\"10\" Pos=\"50\"", 10},
        {"Min=\"5\" Max=\"1\"", 1},
        {"Min=\"-5\" Max=\"10\" Pos=\"-9\"", -5},
        {"", 0},
    };
    for (const auto& c : cases) {
        SliderHost h("<Slider ID=\"S\" Align=\"fixed\" Width=\"100\" Height=\"10\" " +
                     std::string(c.attributes) + "/>\n");
        ASSERT_TRUE(h.ok) << c.attributes;
        EXPECT_EQ(h.Slider()->pos, c.pos) << c.attributes;
    }
}

// A track image gives an unset layout size: both for a free slider, only the height for one
// docked at the top (its width stays as given).
TEST(XSlider, LayoutSizeFollowsTheTrackImage) {
    SliderHost h("<Slider Align=\"fixed\" Image=\"track.png\"/>\n"
                 "<Slider Align=\"top\" Image=\"track.png\" Width=\"50\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    const RECT free = h.skin.children[0]->rect;
    EXPECT_EQ(free.right - free.left, 4);
    EXPECT_EQ(free.bottom - free.top, 4);
    const RECT docked = h.skin.children[1]->rect;
    EXPECT_EQ(docked.bottom - docked.top, 4);
    EXPECT_EQ(docked.right - docked.left, 50);
}

// A vertical slider runs from the top: clicks and drags at both ends, the fill down to the
// thumb's centre, the thumb centred across.
TEST(XSlider, Vertical) {
    SliderHost h("<Slider ID=\"S\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"20\" Height=\"200\" "
                 "Direction=\"vertical\" ImageType=\"tile\" Image=\"track.png\" "
                 "ImageFill=\"fill.png\" ThumbImage=\"thumb.png\" Min=\"0\" Max=\"100\" Pos=\"50\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XSlider* s = h.Slider();
    EXPECT_EQ(s->vertical, 1);
    // Thumb at top 95, left (20 - 10) / 2 = 5.
    EXPECT_COLOUR(s->bitmap.GetPixel(5, 95), kThumbFrames[0]);
    EXPECT_COLOUR(s->bitmap.GetPixel(14, 104), kThumbFrames[0]);
    EXPECT_COLOUR(s->bitmap.GetPixel(2, 99), kFill);
    EXPECT_COLOUR(s->bitmap.GetPixel(2, 100), kTrack);
    h.Down(s, 10, 0);
    EXPECT_EQ(s->pos, 0);
    h.Move(s, 500, 199);   // only y counts
    EXPECT_EQ(s->pos, 100);
    h.Move(s, 10, 100);
    EXPECT_EQ(s->pos, 50);
    h.Up(s, 10, 100);
    EXPECT_EQ(h.log.messages, (std::vector<Message>{Changing(), Changing(), Changing(), Changed()}));
}

struct ErrorCase {
    const char* title;
    const char* attributes;
    uint32_t code;
    const wchar_t* text;
};

// Bad images and values fail the load with their code and text, naming the attribute and the
// value at the element's place.
TEST(XSlider, LoadErrors) {
    const ErrorCase cases[] = {
        {"thumb 30 wide", "ThumbImage=\"thumb30.png\"", XSKINERR_IMAGE_OPEN,
         L"The specified file could not be opened. Line:4 Col:1 (Image) (thumb30.png)"},
        {"missing track", "Image=\"nothere.png\"", XSKINERR_IMAGE_OPEN,
         L"The specified file could not be opened. Line:4 Col:1 (Image) (nothere.png)"},
        {"missing disabled fill", "ImageFillDis=\"nothere.png\"", XSKINERR_IMAGE_OPEN,
         L"The specified file could not be opened. Line:4 Col:1 (Image) (nothere.png)"},
        {"direction", "Direction=\"diagonal\"", XSKINERR_INVALID_VALUE,
         L"Invalid property value. Line:4 Col:1 (Direction) (diagonal)"},
        {"image type", "ImageType=\"Stretch\"", XSKINERR_INVALID_VALUE,
         L"Invalid property value. Line:4 Col:1 (ImageType) (Stretch)"},
        {"thumb image type", "ThumbImageType=\"frames\"", XSKINERR_INVALID_VALUE,
         L"Invalid property value. Line:4 Col:1 (ThumbImageType) (frames)"},
    };
    for (const ErrorCase& c : cases) {
        SliderHost h("<Slider Align=\"fixed\" Width=\"100\" Height=\"10\" " +
                     std::string(c.attributes) + "/>\n");
        EXPECT_FALSE(h.ok) << c.title;
        EXPECT_EQ(h.skin.lastError.code, c.code) << c.title;
        EXPECT_EQ(std::wstring(h.skin.GetLastErrorText().GetString()), c.text) << c.title;
    }
}

// A DPI change loads the images again at the new scale.
TEST(XSlider, DpiChangeReloadsImages) {
    SliderHost h(HorizontalSlider("Pos=\"50\""));
    ASSERT_TRUE(h.ok);
    XSlider* s = h.Slider();
    ASSERT_EQ(s->thumbImage->width, 4 * kFrame);
    h.skin.SetDpi(192);
    ASSERT_TRUE(s->thumbImage && s->trackImage && s->fillImage);
    EXPECT_EQ(s->thumbImage->width, 8 * kFrame);
    EXPECT_EQ(s->trackImage->width, 8);
}

// ---- Selection slider ----------------------------------------------------------------------

namespace {

// A 200 x 20 selection slider at (10, 10) over 0..190 (the travel is 190 pixels from x = 5,
// so a value is a pixel), side thumbs at the bottom, the middle thumb centred at Pos.
std::string Selection(const std::string& extra = "", bool middle = true) {
    return std::string("<SelectionSlider ID=\"SEL\" Align=\"fixed\" Left=\"10\" Top=\"10\" "
                       "Width=\"200\" Height=\"20\" ImageType=\"tile\" Image=\"track.png\" "
                       "ImageFill=\"fill.png\" ThumbImageLeft=\"left.png\" "
                       "ThumbImageRight=\"right.png\" Min=\"0\" Max=\"190\" Pos=\"95\" ") +
           (middle ? "ThumbImage=\"thumb.png\" " : "") + extra + "/>\n";
}

Message SelChanging(LPARAM thumb) { return Changing(thumb, 3002); }
Message SelChanged(LPARAM thumb) { return Changed(thumb, 3002); }

}  // namespace

// The three thumbs stand at their values with the fill between the side thumbs' centres.
TEST(XSelectionSlider, DrawsThumbsAndFill) {
    SliderHost h(Selection());
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XSelectionSlider* s = h.Selection();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->selectionStart, 0);
    EXPECT_EQ(s->selectionEnd, 190);
    EXPECT_EQ(s->leftRect, (RECT{0, 10, 10, 20}));
    EXPECT_EQ(s->rightRect, (RECT{190, 10, 200, 20}));
    EXPECT_EQ(s->middleRect, (RECT{95, 5, 105, 15}));
    EXPECT_COLOUR(s->bitmap.GetPixel(2, 12), kLeftFrames[0]);
    EXPECT_COLOUR(s->bitmap.GetPixel(197, 12), kRightFrames[0]);
    EXPECT_COLOUR(s->bitmap.GetPixel(100, 10), kThumbFrames[0]);
    EXPECT_COLOUR(s->bitmap.GetPixel(50, 2), kFill);
    s->selectionStart = 50;
    s->selectionEnd = 150;
    s->DrawContent(false);
    EXPECT_COLOUR(s->bitmap.GetPixel(54, 2), kTrack);
    EXPECT_COLOUR(s->bitmap.GetPixel(55, 2), kFill);
    EXPECT_COLOUR(s->bitmap.GetPixel(154, 2), kFill);
    EXPECT_COLOUR(s->bitmap.GetPixel(155, 2), kTrack);
}

// Drags of the side thumbs report with lParam 1 and 2 and keep MinimumSelectionLength between
// them; a press and release without moving only reports the release.
TEST(XSelectionSlider, SideThumbDragsKeepTheMinimumLength) {
    SliderHost h(Selection("MinimumSelectionLength=\"10\""));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XSelectionSlider* s = h.Selection();
    h.Down(s, 5, 15);
    EXPECT_EQ(s->leftState, XSLIDER_STATE_PRESSED);
    EXPECT_EQ(s->movedThumb, XSELTHUMB_LEFT);
    h.Move(s, 105, 15);
    EXPECT_EQ(s->selectionStart, 100);
    h.Move(s, 300, 15);   // past the right thumb
    EXPECT_EQ(s->selectionStart, 180);
    h.Up(s, 300, 15);
    EXPECT_EQ(s->leftState, XSLIDER_STATE_HOVER);
    EXPECT_EQ(h.log.messages, (std::vector<Message>{SelChanging(1), SelChanging(1), SelChanged(1)}));

    h.log.messages.clear();
    h.Down(s, 195, 15);
    EXPECT_EQ(s->movedThumb, XSELTHUMB_RIGHT);
    h.Move(s, 0, 15);     // past the left thumb
    EXPECT_EQ(s->selectionEnd, 190);   // already at selection start + 10
    h.Up(s, 0, 15);
    EXPECT_EQ(h.log.messages, std::vector<Message>{SelChanged(2)});

    h.log.messages.clear();
    s->selectionEnd = 190;
    s->selectionStart = 0;
    s->DrawContent(false);
    h.Down(s, 3, 15);
    h.Up(s, 3, 15);
    h.Down(s, 197, 12);
    h.Up(s, 197, 12);
    EXPECT_EQ(h.log.messages, (std::vector<Message>{SelChanged(1), SelChanged(2)}));
    EXPECT_EQ(s->selectionStart, 0);
    EXPECT_EQ(s->selectionEnd, 190);
}

// A press away from every thumb moves Pos to the pointer without a message; dragging the
// middle position reports with lParam 0, and the release sends the changed message.
TEST(XSelectionSlider, MiddlePositionMessagesCarryZero) {
    SliderHost h(Selection());
    ASSERT_TRUE(h.ok);
    XSelectionSlider* s = h.Selection();
    h.Down(s, 45, 2);
    EXPECT_EQ(s->pos, 40);
    EXPECT_EQ(s->state, XSLIDER_STATE_PRESSED);
    EXPECT_TRUE(h.log.messages.empty());
    h.Up(s, 45, 2);
    EXPECT_EQ(h.log.messages, std::vector<Message>{SelChanged(0)});
    h.log.messages.clear();
    h.Down(s, 45, 10);   // on the middle thumb
    h.Move(s, -20, 10);
    EXPECT_EQ(s->pos, 0);
    h.Move(s, 400, 10);
    EXPECT_EQ(s->pos, 190);
    h.Up(s, 400, 10);
    EXPECT_EQ(h.log.messages, (std::vector<Message>{SelChanging(0), SelChanging(0), SelChanged(0)}));
}

// Without a middle thumb a press that misses both side thumbs still moves the middle position.
TEST(XSelectionSlider, WithoutMiddleThumb) {
    SliderHost h(Selection("", false));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XSelectionSlider* s = h.Selection();
    EXPECT_EQ(s->middleRect, RECT{});
    h.Down(s, 105, 10);
    EXPECT_EQ(s->movedThumb, XSELTHUMB_MIDDLE);
    EXPECT_EQ(s->pos, 100);
    h.Up(s, 105, 10);
    EXPECT_EQ(h.log.messages, std::vector<Message>{SelChanged(0)});
}

struct ChoiceCase {
    const char* title;
    const char* extra;
    int32_t start, end, pos;
    POINT point;
    int expected;
};

// The thumb under a point is chosen by distance between the thumbs' centres; a tie of the
// middle with a side thumb goes to the middle with CenterThumbTop (the default), else to the
// other side.
TEST(XSelectionSlider, ThumbChoiceByDistance) {
    // Centres: left (5 + start, 15), right (5 + end, 15), middle (5 + pos, 10).
    const ChoiceCase cases[] = {
        {"on the left thumb", "", 0, 190, 95, {3, 15}, XSELTHUMB_LEFT},
        {"on the right thumb", "", 0, 190, 95, {197, 15}, XSELTHUMB_RIGHT},
        {"on the middle thumb", "", 0, 190, 95, {99, 8}, XSELTHUMB_MIDDLE},
        // Left centre (105, 15), middle (100, 10): (103, 12) lies at the same distance from
        // both, right of the middle and outside the right thumb.
        {"tie, centre on top", "", 100, 190, 95, {103, 12}, XSELTHUMB_MIDDLE},
        {"tie, centre not on top", "CenterThumbTop=\"false\"", 100, 190, 95, {103, 12},
         XSELTHUMB_LEFT},
        // Right centre (95, 15), middle (100, 10): (97, 12) ties, left of the middle.
        {"tie on the right side, centre on top", "", 0, 90, 95, {97, 12}, XSELTHUMB_MIDDLE},
        {"tie on the right side, centre not on top", "CenterThumbTop=\"0\"", 0, 90, 95, {97, 12},
         XSELTHUMB_RIGHT},
        // Both side thumbs on one value: the left one when its centre lies right of the point.
        {"stacked, point left", "", 60, 60, 190, {62, 15}, XSELTHUMB_LEFT},
        {"stacked, point right", "", 60, 60, 190, {66, 15}, XSELTHUMB_RIGHT},
    };
    for (const ChoiceCase& c : cases) {
        SliderHost h(Selection(c.extra));
        ASSERT_TRUE(h.ok) << c.title;
        XSelectionSlider* s = h.Selection();
        s->selectionStart = c.start;
        s->selectionEnd = c.end;
        s->pos = c.pos;
        s->DrawContent(false);
        EXPECT_EQ(s->ChooseThumb(c.point), c.expected) << c.title;
        // The press and the hover choose alike.
        h.Move(s, c.point.x, c.point.y);
        const int hovered = s->state == XSLIDER_STATE_HOVER      ? XSELTHUMB_MIDDLE
                            : s->leftState == XSLIDER_STATE_HOVER ? XSELTHUMB_LEFT
                            : s->rightState == XSLIDER_STATE_HOVER ? XSELTHUMB_RIGHT
                                                                   : -1;
        EXPECT_EQ(hovered, c.expected) << c.title;
        h.Down(s, c.point.x, c.point.y);
        EXPECT_EQ(s->movedThumb, c.expected) << c.title;
        h.Up(s, c.point.x, c.point.y);
    }
}

// Hover lights the chosen thumb only; leaving clears it; disabling draws all three in frame 3
// and enabling again in frame 0.
TEST(XSelectionSlider, HoverAndEnable) {
    SliderHost h(Selection());
    ASSERT_TRUE(h.ok);
    XSelectionSlider* s = h.Selection();
    h.Move(s, 3, 15);
    EXPECT_EQ(s->leftState, XSLIDER_STATE_HOVER);
    EXPECT_COLOUR(s->bitmap.GetPixel(2, 12), kLeftFrames[1]);
    h.Move(s, 60, 2);   // outside every thumb
    EXPECT_EQ(s->leftState, XSLIDER_STATE_NORMAL);
    h.Move(s, 100, 10);
    EXPECT_EQ(s->state, XSLIDER_STATE_HOVER);
    s->OnMouseLeave();
    EXPECT_EQ(s->state, XSLIDER_STATE_NORMAL);
    s->SetEnable(false);
    EXPECT_COLOUR(s->bitmap.GetPixel(2, 12), kLeftFrames[3]);
    EXPECT_COLOUR(s->bitmap.GetPixel(197, 12), kRightFrames[3]);
    EXPECT_COLOUR(s->bitmap.GetPixel(100, 10), kThumbFrames[3]);
    EXPECT_COLOUR(s->bitmap.GetPixel(50, 2), kTrack);   // no fill while disabled
    s->SetEnable(true);
    EXPECT_COLOUR(s->bitmap.GetPixel(2, 12), kLeftFrames[0]);
    EXPECT_COLOUR(s->bitmap.GetPixel(197, 12), kRightFrames[0]);
    EXPECT_COLOUR(s->bitmap.GetPixel(100, 10), kThumbFrames[0]);
}

// A selection slider has no wheel.
TEST(XSelectionSlider, NoWheel) {
    SliderHost h(Selection());
    ASSERT_TRUE(h.ok);
    XSelectionSlider* s = h.Selection();
    EXPECT_EQ(Wheel(s, 120), 0);
    EXPECT_EQ(Wheel(s, -240), 0);
    EXPECT_EQ(s->pos, 95);
    EXPECT_TRUE(h.log.messages.empty());
}

// Both side thumbs are required: without one the load fails with 0x0BADB205 and its text.
TEST(XSelectionSlider, MissingSideThumb) {
    for (const char* attributes : {"ThumbImageRight=\"right.png\"", "ThumbImageLeft=\"left.png\""}) {
        SliderHost h(std::string("<SelectionSlider Align=\"fixed\" Width=\"100\" Height=\"20\" ") +
                     attributes + "/>\n");
        EXPECT_FALSE(h.ok) << attributes;
        EXPECT_EQ(h.skin.lastError.code, uint32_t(XSKINERR_NO_THUMB_IMAGE_LEFT_RIGHT));
        EXPECT_EQ(std::wstring(h.skin.GetLastErrorText().GetString()),
                  L"There are no ThumbImageLeft or ThumbImageRight properties. The SelectionSlider "
                  L"control must have this property. Line:4 Col:1");
    }
    SliderHost bad("<SelectionSlider Align=\"fixed\" Width=\"100\" Height=\"20\" "
                   "ThumbImageLeft=\"left.png\" ThumbImageRight=\"thumb30.png\"/>\n");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.skin.lastError.code, uint32_t(XSKINERR_IMAGE_OPEN));
}

// A DPI change reloads all three thumbs at the new scale, the middle one included, and places
// them by the new frame sizes.
TEST(XSelectionSlider, DpiChangeReloadsAllThumbs) {
    SliderHost h(Selection());
    ASSERT_TRUE(h.ok);
    XSelectionSlider* s = h.Selection();
    h.skin.SetDpi(192);
    ASSERT_TRUE(s->leftImage && s->rightImage && s->thumbImage);
    EXPECT_EQ(s->leftImage->width, 8 * kFrame);
    EXPECT_EQ(s->rightImage->width, 8 * kFrame);
    EXPECT_EQ(s->thumbImage->width, 8 * kFrame);
    EXPECT_EQ(s->leftFrameWidth, 2 * kFrame);
    EXPECT_EQ(s->middleFrameWidth, 2 * kFrame);
    EXPECT_EQ(s->leftRect.right - s->leftRect.left, 2 * kFrame);
    EXPECT_EQ(s->middleRect.right - s->middleRect.left, 2 * kFrame);
}

// With bounds whose difference does not fit in 32 bits the thumbs stay on the track and the
// ends of the travel give Min and Max.
TEST(XSelectionSlider, ExtremeBounds) {
    SliderHost h("<SelectionSlider ID=\"SEL\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"200\" "
                 "Height=\"20\" ThumbImageLeft=\"left.png\" ThumbImageRight=\"right.png\" "
                 "ThumbImage=\"thumb.png\" Min=\"-2147483648\" Max=\"2147483647\" Pos=\"0\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XSelectionSlider* s = h.Selection();
    EXPECT_EQ(s->leftRect, (RECT{0, 10, 10, 20}));
    EXPECT_EQ(s->rightRect, (RECT{190, 10, 200, 20}));
    EXPECT_EQ(s->middleRect, (RECT{95, 5, 105, 15}));
    h.Down(s, 30, 2);
    h.Move(s, 0, 2);
    EXPECT_EQ(s->pos, INT32_MIN);
    h.Move(s, 199, 2);
    EXPECT_EQ(s->pos, INT32_MAX);
    h.Up(s, 199, 2);
    h.Down(s, 5, 15);
    h.Move(s, 200, 15);
    EXPECT_EQ(s->selectionStart, INT32_MAX);
    h.Up(s, 200, 15);
}
