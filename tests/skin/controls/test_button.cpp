// The Button control: small skins written by the tests, loaded into a hidden host window whose
// procedure logs WM_COMMAND. Input is given by calling the button's own input operations; the
// checks read its fields, its content bitmap and layer, the host's WM_COMMAND log and the host
// callback's OnCommand log.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/framework.h"
#include "skin/controls/button.h"
#include "skin/controls/controltext.h"
#include "skin/errors.h"
#include "skin/idtable.h"
#include "skin/shadowwin.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// State frame colours, 0xAABBGGRR.
constexpr uint32_t kNormal = 0xFF0000FF;     // red
constexpr uint32_t kHover = 0xFF00FF00;      // green
constexpr uint32_t kPressed = 0xFFFF0000;    // blue
constexpr uint32_t kDisabled = 0xFF808080;   // grey
constexpr int kFrame = 10;                   // frame width and height of the state images

// Eight upper-case hex digits, so a colour mismatch prints as readable AABBGGRR values.
std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%08X", value);
    return text;
}

// A PNG of four kFrame x kFrame state frames side by side, each of one colour; transparent
// pixels (x, y) of frame 0 when given.
std::string StatesPng(const uint32_t (&frames)[4], std::vector<POINT> clearInNormal = {},
                      int width = 4 * kFrame) {
    // Column x falls in frame x / kFrame, capped at 3, so a width above 4 * kFrame repeats the
    // disabled colour. Each listed point of frame 0 is 0, fully transparent.
    return PngOfPixels(width, kFrame, [&](int x, int y) {
        for (const POINT& p : clearInNormal)
            if (p.x == x && p.y == y) return 0u;
        return frames[std::min(x / kFrame, 3)];
    });
}

// In frame order: normal, hover, pressed, disabled.
const uint32_t kStateColours[4] = {kNormal, kHover, kPressed, kDisabled};

// The host callback's view of delivered commands.
class CommandLog : public IXSkinCallback {
public:
    // A null name is logged as an empty string.
    void OnCommand(UINT id, const wchar_t* name) override {
        commands.emplace_back(id, std::wstring(name ? name : L""));
    }
    std::vector<std::pair<UINT, std::wstring>> commands;
};

// Depth-first search, the control itself before its children. The first match wins, and nullptr
// means none.
AControlBase* FindNamed(AControlBase* control, const wchar_t* name) {
    if (control->name == name) return control;
    for (AControlBase* child : control->children)
        if (AControlBase* found = FindNamed(child, name)) return found;
    return nullptr;
}

// Settings of the button tests: 96 DPI, plain default pictures, no fades unless asked for.
XSkinSettings ButtonSettings(bool fades = false) {
    XSkinSettings settings;
    settings.dpi = 96;
    settings.themedDefaults = false;
    // fades true turns cross-fades on, which the fade tests need.
    settings.alphaTransition = fades ? 1 : 0;
    return settings;
}

// A skin in a host window whose procedure logs WM_COMMAND and runs onCommand for it.
struct ButtonHost {
    // The files are written first, then the hidden 200 x 100 host is created. Its user data points
    // here before the load, so HostProc finds this object for any WM_COMMAND. The callback is set
    // before Load because Load passes settings to LoadSkin.
    explicit ButtonHost(const std::string& body, XSkinSettings skinSettings = ButtonSettings(),
                        const std::vector<std::pair<std::wstring, std::string>>& files = {})
        : settings(skinSettings) {
        folder.Write(L"states.png", StatesPng(kStateColours));
        for (const auto& file : files) folder.Write(file.first, file.second);
        folder.Write(L"skin.xml", SkinDocument(body));
        host = CreateTestWindow(200, 100, false, &HostProc);
        SetWindowLongPtrW(host, GWLP_USERDATA, LONG_PTR(this));
        settings.callback = &log;
        ok = Load();
    }
    // The skin is cleared first. The window is destroyed only if a test has not already destroyed
    // it.
    ~ButtonHost() {
        skin.Clear(false);
        if (host && IsWindow(host)) DestroyWindow(host);
    }
    // Can be called again after Clear, as the reload test does. OnSize gives the root the host's
    // 200 x 100.
    bool Load() {
        if (!skin.LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", L"", settings))
            return false;
        return skin.OnSize(200, 100);
    }
    // nullptr when no control has the name or the control is not a button.
    XButton* Button(const wchar_t* name) { return dynamic_cast<XButton*>(FindNamed(&skin, name)); }
    // Lets the message window deliver the queued commands.
    void Deliver() { PumpMessagesUntilIdle(500); }

    // Until SetWindowLongPtrW has run, self is null and every message goes to DefWindowProcW.
    static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ButtonHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_COMMAND) {
            // The command is recorded before onCommand, so a callback that reloads the skin or
            // destroys the host still leaves it logged.
            self->commands.push_back(wParam);
            if (self->onCommand) self->onCommand(wParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // log is declared before skin, so it is destroyed after skin, which points to it through
    // settings.callback.
    SkinFolder folder;
    XSkinSettings settings;
    CommandLog log;
    HWND host = nullptr;
    XXSkin skin;
    bool ok = false;
    std::vector<WPARAM> commands;
    std::function<void(WPARAM)> onCommand;
};

// Reads the button's content bitmap, at 2,2 by default, inside the first 10 x 10 frame.
uint32_t Pixel(const XButton* button, int x = 2, int y = 2) { return button->bitmap.GetPixel(x, y); }

// Compares hex strings so that a failure prints both colours.
#define EXPECT_COLOUR(actual, expected) EXPECT_EQ(Hex(actual), Hex(expected))

// The control timer the button's fade runs on, 0 when none.
UINT_PTR FadeTimer(XXSkin& skin, XButton* button) {
    // controlTimers maps each timer id to its control. The first entry for this button is taken as
    // its fade timer.
    for (const auto& entry : skin.timeMan.controlTimers)
        if (entry.second == button) return entry.first;
    return 0;
}

// One tick of the button's fade, as the timer window gets it.
void Tick(XXSkin& skin, XButton* button) {
    const UINT_PTR timer = FadeTimer(skin, button);
    ASSERT_NE(timer, 0u);
    // SendMessageW runs the timer handler before returning, so exactly one fade step has happened
    // when Tick ends.
    SendMessageW(skin.timeMan.controlTimerWindow, WM_TIMER, timer, 0);
}

// Relative to the button, as the input operations take it. HitTest takes host coordinates, hence
// origin + 2 further down.
constexpr POINT kInside{2, 2};

// --- Attributes and images --------------------------------------------------------------------------

TEST(XButton, TheButtonTagMakesAButton) {
    ButtonHost h("<Button Name=\"b\" Image=\"states.png\" Text=\"OK\"/>\n"
                 "<Button Name=\"f\" Image=\"states.png\" Text=\"OK\" TextFormat=\"left\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* button = h.Button(L"b");
    ASSERT_NE(button, nullptr);
    // A button is a tab stop by default.
    EXPECT_TRUE(button->tabStop);
    EXPECT_EQ(button->frameWidth, kFrame);
    EXPECT_EQ(button->frameHeight, kFrame);
    EXPECT_EQ(button->VisualState(), XBUTTON_STATE_NORMAL);
    ASSERT_NE(button->text, nullptr);
    // 37 is the button's default text format; TextFormat replaces it.
    EXPECT_EQ(button->text->attrs.format, 37u);
    XButton* left = h.Button(L"f");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(left->text, nullptr);
    EXPECT_NE(left->text->attrs.format, 37u);
    EXPECT_FALSE(button->drawsNothing);
    EXPECT_FALSE(button->textOnly);
}

// attributes are appended to the Button tag, and settingsSpeed and transitionsOff go into
// XSkinSettings. The last three fields are the expected transition values.
struct TransitionCase {
    const char* attributes;
    int32_t settingsSpeed;
    int32_t transitionsOff;
    int32_t enabled;
    int32_t speed;
    int32_t frameTime;
};

TEST(XButton, AlphaTransitionAttributes) {
    // With no attributes a fade is on, with speed 128 and frame time 30. A settings speed replaces
    // 128 when the tag gives none. alphaTransitionsOff turns off a fade the tag asks for, yet the
    // default stays on.
    const TransitionCase cases[] = {
        {"", 0, 0, 1, 128, 30},
        {"AlphaTransition=\"false\"", 0, 0, 0, 128, 30},
        {"AlphaTransition=\"true\" AlphaTransitionSpeed=\"64\" AlphaTransitionFrameTime=\"10\"", 0, 0,
         1, 64, 10},
        // Speed and frame time are read only with AlphaTransition.
        {"AlphaTransitionSpeed=\"64\" AlphaTransitionFrameTime=\"10\"", 0, 0, 1, 128, 30},
        {"", 51, 0, 1, 51, 30},
        {"AlphaTransition=\"true\"", 0, 1, 0, 128, 30},
        {"", 0, 1, 1, 128, 30},
        // A speed below 1 would never end a fade, a negative period never tick.
        {"AlphaTransition=\"true\" AlphaTransitionSpeed=\"-5\" AlphaTransitionFrameTime=\"-1\"", 0,
         0, 1, 1, 0},
    };
    for (const TransitionCase& c : cases) {
        XSkinSettings settings = ButtonSettings(true);
        settings.alphaTransitionSpeed = c.settingsSpeed;
        settings.alphaTransitionsOff = c.transitionsOff;
        ButtonHost h(std::string("<Button Name=\"b\" Image=\"states.png\" ") + c.attributes + "/>\n",
                     settings);
        ASSERT_TRUE(h.ok) << c.attributes;
        XButton* button = h.Button(L"b");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->transition.enabled, c.enabled) << c.attributes;
        EXPECT_EQ(button->transition.speed, c.speed) << c.attributes;
        EXPECT_EQ(button->transition.frameTime, c.frameTime) << c.attributes;
    }
}

struct SizeCase {
    const char* align;
    LONG width;
    LONG height;
};

TEST(XButton, TheLayoutTakesTheFrameSizeWhereItLeavesTheSizeOpen) {
    // The root is 200 x 100; the frames are 10 x 10.
    const SizeCase cases[] = {
        {"", 200, 10},
        {"Align=\"top\"", 200, 10},
        {"Align=\"bottom\"", 200, 10},
        {"Align=\"left\"", 10, 100},
        {"Align=\"right\"", 10, 100},
        {"Align=\"center\"", 10, 10},
    };
    // An open dimension takes the frame's 10. No Align, top and bottom stretch across 200; left
    // and right stretch down 100; center stretches neither way.
    for (const SizeCase& c : cases) {
        ButtonHost h(std::string("<Button Name=\"b\" Image=\"states.png\" ") + c.align + "/>\n");
        ASSERT_TRUE(h.ok) << c.align;
        XButton* button = h.Button(L"b");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->rect.right - button->rect.left, c.width) << c.align;
        EXPECT_EQ(button->rect.bottom - button->rect.top, c.height) << c.align;
    }
}

TEST(XButton, DefaultAndNoneImages) {
    ButtonHost h("<Button Name=\"d\" Image=\"default\" ImageType=\"tile\" Width=\"60\" Height=\"20\"/>\n"
                 "<Button Name=\"m\" Image=\"menu\" Width=\"60\" Height=\"20\"/>\n"
                 "<Button Name=\"n\" Image=\"none\" Width=\"60\" Height=\"20\"/>\n"
                 "<Button Name=\"c\" Image=\"none\" Color=\"#ff0000\" Width=\"60\" Height=\"20\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* standard = h.Button(L"d");
    ASSERT_NE(standard, nullptr);
    // The built-in picture is drawn as fillframe whatever ImageType said.
    EXPECT_EQ(standard->imageType, 7);
    EXPECT_STREQ(standard->imagePaths[0], XBUTTON_DEFAULT_IMAGE);
    EXPECT_EQ(standard->frameWidth, XSKIN_DEFAULT_BUTTON_SIZE / 4);
    XButton* menu = h.Button(L"m");
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->imagePaths[0], XBUTTON_MENU_IMAGE);
    EXPECT_COLOUR(Pixel(menu, 30, 10), 0xFFFFFFFF);   // the light menu picture's normal frame
    XButton* none = h.Button(L"n");
    ASSERT_NE(none, nullptr);
    // Image none loads no picture, and with no colour the button draws nothing.
    EXPECT_FALSE(none->currentImage);
    EXPECT_TRUE(none->drawsNothing);
    XButton* coloured = h.Button(L"c");
    ASSERT_NE(coloured, nullptr);
    EXPECT_FALSE(coloured->drawsNothing);
    // Color #ff0000 is red in RGB order; stored as 0xAABBGGRR it reads 0xFF0000FF, here at the far
    // corner 59,19 of the 60 x 20 button.
    EXPECT_COLOUR(Pixel(coloured, 59, 19), 0xFF0000FF);
}

struct ErrorCase {
    const char* element;
    std::vector<std::pair<std::wstring, std::string>> files;
    const wchar_t* text;
};

TEST(XButton, LoadErrorsReportTheirLine) {
    // A Static precedes each element, and the two spaces put the element at column 3. Each error
    // names the line, column, attribute and value.
    const ErrorCase cases[] = {
        {"<Button ImageType=\"stretch\"/>", {},
         L"Invalid property value. Line:5 Col:3 (ImageType) (stretch)"},
        {"<Button Image=\"missing.png\"/>", {},
         L"The specified file could not be opened. Line:5 Col:3 (Image) (missing.png)"},
        {"<Button Image=\"states.png\" Image3=\"wide.png\"/>",
         {{L"wide.png", MakePng(101, 10, kNormal)}},
         L"The image has the wrong size. This image size must be a multiple of 4 in width. "
         L"Line:5 Col:3 (Image) (wide.png)"},
    };
    for (const ErrorCase& c : cases) {
        SkinFolder folder;
        folder.Write(L"states.png", StatesPng(kStateColours));
        for (const auto& file : c.files) folder.Write(file.first, file.second);
        folder.Write(L"skin.xml", SkinDocument(std::string("<Static/>\n  ") + c.element + "\n"));
        LoadedSkin loaded;
        EXPECT_FALSE(loaded.Load(folder.Folder(), L"skin.xml", ButtonSettings())) << c.element;
        EXPECT_STREQ(loaded.Error(), c.text) << c.element;
    }
}

TEST(XButton, AnonymousButtonsGetAnomNamesAndIds) {
    ButtonHost h("<Static ID=\"PANEL\"/>\n"
                 "<Button Name=\"a\" Image=\"states.png\"/>\n"
                 "<Button Name=\"b\" Image=\"states.png\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    // PANEL took the first automatic number.
    const int32_t panel = XSKIN_AUTO_ID_BASE + 1;
    XButton* a = h.Button(L"a");
    XButton* b = h.Button(L"b");
    ASSERT_TRUE(a && b);
    // a and b take the next two automatic IDs, one and two past PANEL.
    EXPECT_EQ(a->id, panel + 1);
    EXPECT_EQ(b->id, panel + 2);
    // Each automatic name carries a number one below its button's ID: a, with ID panel + 1, is
    // named Anom plus panel.
    const std::wstring nameA = L"Anom" + std::to_wstring(panel);
    const std::wstring nameB = L"Anom" + std::to_wstring(panel + 1);
    EXPECT_EQ(h.skin.GetControl(nameA.c_str()), a);
    EXPECT_EQ(h.skin.GetControl(nameB.c_str()), b);

    // Clicking posts that ID, and the host hears the name.
    a->OnLButtonDown(kInside, 0);
    a->OnLButtonUp(kInside, 0);
    // The command was posted, so only the pump delivers it.
    h.Deliver();
    ASSERT_EQ(h.commands.size(), 1u);
    EXPECT_EQ(h.commands[0], WPARAM(panel + 1));
    ASSERT_EQ(h.log.commands.size(), 1u);
    EXPECT_EQ(h.log.commands[0].first, UINT(panel + 1));
    EXPECT_EQ(h.log.commands[0].second, nameA);
}

TEST(XButton, SetImageNumShowsOnlyLoadedImages) {
    const uint32_t allPressed[4] = {kPressed, kPressed, kPressed, kPressed};
    ButtonHost h("<Button Name=\"b\" Image=\"states.png\" Image3=\"other.png\"/>\n", ButtonSettings(),
                 {{L"other.png", StatesPng(allPressed)}});
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* button = h.Button(L"b");
    ASSERT_NE(button, nullptr);
    // An index past the fourth slot, a negative index and an empty slot are all refused, and the
    // shown image stays unchanged.
    EXPECT_EQ(button->SetImageNum(5), 0);
    EXPECT_EQ(button->SetImageNum(-1), 0);
    EXPECT_EQ(button->SetImageNum(1), 0);   // Image2 was not given
    EXPECT_EQ(button->GetImageNum(), 0);
    EXPECT_COLOUR(Pixel(button), kNormal);
    // Image3 fills slot 2, so 2 is accepted and its all-blue picture shows.
    EXPECT_EQ(button->SetImageNum(2), 1);
    EXPECT_EQ(button->GetImageNum(), 2);
    EXPECT_COLOUR(Pixel(button), kPressed);
}

TEST(XButton, UseAlphaRegionHitTestsTheNormalFrame) {
    ButtonHost h("<Button Name=\"b\" Image=\"alpha.png\" Align=\"lefttop\" UseAlphaRegion=\"true\"/>\n"
                 "<Button Name=\"p\" Image=\"alpha.png\" Align=\"righttop\"/>\n",
                 ButtonSettings(), {{L"alpha.png", StatesPng(kStateColours, {{1, 1}})}});
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* button = h.Button(L"b");
    XButton* plain = h.Button(L"p");
    ASSERT_TRUE(button && plain);
    const POINT origin{button->rect.left, button->rect.top};
    // HitTest takes host coordinates, so each point is offset by the button's origin.
    EXPECT_TRUE(button->HitTest(POINT{origin.x + 2, origin.y + 2}));
    EXPECT_FALSE(button->HitTest(POINT{origin.x + 1, origin.y + 1}));
    // The hover frame is opaque there; the normal frame still decides.
    button->OnMouseMove(kInside, 0);
    EXPECT_EQ(button->VisualState(), XBUTTON_STATE_HOVER);
    EXPECT_FALSE(button->HitTest(POINT{origin.x + 1, origin.y + 1}));
    // Column kFrame lies in the strip's hover frame, outside the 10 x 10 button, and is not hit.
    EXPECT_FALSE(button->HitTest(POINT{origin.x + kFrame, origin.y}));
    // Without UseAlphaRegion the rectangle decides.
    EXPECT_TRUE(plain->HitTest(POINT{plain->rect.left + 1, plain->rect.top + 1}));
}

// --- States ------------------------------------------------------------------------------------------

TEST(XButton, StateFramesFollowTheMouse) {
    ButtonHost h("<Button Name=\"b\" Image=\"states.png\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* button = h.Button(L"b");
    ASSERT_NE(button, nullptr);
    // Each check reads the content bitmap first. It then processes invalidation and checks the
    // composed layer against the same colour.
    const auto shows = [&](uint32_t colour, const char* step) {
        EXPECT_COLOUR(Pixel(button), colour) << step;
        // The composed layer shows the same frame.
        h.skin.ProcessInvalidate();
        EXPECT_COLOUR(button->layer.GetPixel(2, 2), colour) << step;
    };
    shows(kNormal, "normal");
    EXPECT_EQ(button->OnMouseMove(kInside, 0), 1);
    // OnMouseMove returns 1 only when the state changes.
    EXPECT_EQ(button->OnMouseMove(kInside, 0), 0);   // no change the second time
    shows(kHover, "hover");
    EXPECT_EQ(button->OnLButtonDown(kInside, 0), 1);
    // held marks the press that a later release completes.
    EXPECT_EQ(button->held, 1);
    shows(kPressed, "pressed");
    button->OnLButtonUp(kInside, 0);
    shows(kHover, "released");
    button->OnMouseLeave();
    shows(kNormal, "left");
    button->SetEnable(false);
    shows(kDisabled, "disabled");
    // A disabled button ignores the mouse and keeps its grey frame.
    EXPECT_EQ(button->OnMouseMove(kInside, 0), 0);
    shows(kDisabled, "disabled hover");
    button->SetEnable(true);
    shows(kNormal, "enabled again");
    // A host that withholds input makes the button look disabled.
    button->inputAllowed = false;
    // DrawContent redraws from the current state, so the withheld input shows at once.
    button->DrawContent(false);
    EXPECT_COLOUR(Pixel(button), kDisabled);
}

TEST(XButton, NonClientPressesReachOnlyButtonsWithAHitTestCode) {
    ButtonHost h("<Button Name=\"plain\" Image=\"states.png\" Align=\"lefttop\"/>\n"
                 "<Button Name=\"caption\" Image=\"states.png\" Align=\"righttop\" NcHitTest=\"HTCAPTION\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* plain = h.Button(L"plain");
    XButton* caption = h.Button(L"caption");
    ASSERT_TRUE(plain && caption);
    EXPECT_EQ(caption->ncHitTest, HTCAPTION);
    // The last argument 1 marks a non-client press, which the plain button refuses.
    EXPECT_EQ(plain->OnLButtonDown(kInside, 1), 0);
    EXPECT_EQ(plain->VisualState(), XBUTTON_STATE_NORMAL);
    EXPECT_EQ(caption->OnLButtonDown(kInside, 1), 1);
    EXPECT_EQ(caption->VisualState(), XBUTTON_STATE_PRESSED);
}

// --- Cross-fades ---------------------------------------------------------------------------------------

TEST(XButton, AFadeShowsTheHalfBlendAtOnceAndTheNewFrameOneTickLater) {
    ButtonHost h("<Button Name=\"b\" Image=\"states.png\"/>\n", ButtonSettings(true));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* button = h.Button(L"b");
    ASSERT_NE(button, nullptr);
    EXPECT_COLOUR(Pixel(button), kNormal);
    ASSERT_EQ(button->OnMouseMove(kInside, 0), 1);
    // Level 128 of 255 from red to green.
    EXPECT_COLOUR(Pixel(button), 0xFF00807F);
    // Per channel, (255 - 128) * from + 128 * to is divided by 255. Red gives 127 * 255 / 255 =
    // 0x7F, green gives 128 * 255 / 255 = 0x80, and alpha stays 255, hence 0xFF00807F.
    EXPECT_EQ(button->transition.active, 1);
    EXPECT_EQ(button->transition.level, 128);
    // One tick takes the fade from level 128 to its end and shows the pure hover frame.
    Tick(h.skin, button);
    EXPECT_COLOUR(Pixel(button), kHover);
    EXPECT_EQ(button->transition.active, 0);
    // The fade's timer is gone with it.
    EXPECT_EQ(FadeTimer(h.skin, button), 0u);
    // Both fade pictures are released when the fade ends.
    EXPECT_TRUE(button->transition.from.IsEmpty());
    EXPECT_TRUE(button->transition.to.IsEmpty());
}

TEST(XButton, AnInterruptedFadeStartsOverFromTheOldStatesPicture) {
    ButtonHost h("<Button Name=\"b\" Image=\"states.png\"/>\n", ButtonSettings(true));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* button = h.Button(L"b");
    ASSERT_NE(button, nullptr);
    button->OnMouseMove(kInside, 0);
    EXPECT_COLOUR(Pixel(button), 0xFF00807F);
    const UINT_PTR firstTimer = FadeTimer(h.skin, button);
    // Pressed before the fade to hover ended: from green (not the blend shown) to blue.
    button->OnLButtonDown(kInside, 0);
    // The fade restarts at level 128 from the hover frame, not from the blend on screen. Green
    // gives 127 * 255 / 255 = 0x7F and blue gives 128 * 255 / 255 = 0x80.
    EXPECT_COLOUR(Pixel(button), 0xFF807F00);
    // The old fade's timer was replaced, not joined by a second one.
    EXPECT_EQ(h.skin.timeMan.controlTimers.size(), 1u);
    EXPECT_NE(FadeTimer(h.skin, button), firstTimer);
    // Disabled while that fade runs: from blue to grey.
    button->SetEnable(false);
    // From blue to grey, blue is (127 * 255 + 128 * 128) / 255 = 191 = 0xBF, and green and red are
    // 128 * 128 / 255 = 64 = 0x40.
    EXPECT_COLOUR(Pixel(button), 0xFFBF4040);
    Tick(h.skin, button);
    EXPECT_COLOUR(Pixel(button), kDisabled);
}

TEST(XButton, AResizeEndsAFade) {
    ButtonHost h("<Button Name=\"b\" Image=\"states.png\"/>\n", ButtonSettings(true));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* button = h.Button(L"b");
    ASSERT_NE(button, nullptr);
    button->OnMouseMove(kInside, 0);
    ASSERT_EQ(button->transition.active, 1);
    // Resizing draws the current state's frame without the fade.
    ASSERT_TRUE(h.skin.OnSize(150, 100));
    // The resize drew the hover frame; the next tick ends the fade without drawing.
    EXPECT_COLOUR(Pixel(button), kHover);
    // The tick still finds the fade active; it ends the fade and drops its timer.
    Tick(h.skin, button);
    EXPECT_EQ(button->transition.active, 0);
    EXPECT_COLOUR(Pixel(button), kHover);
    EXPECT_EQ(FadeTimer(h.skin, button), 0u);
}

TEST(XButton, TheBlendTableAndTheArithmeticGiveTheSameFadeSteps) {
    // 37 columns repeat the four alpha pairings nine times, plus one more column.
    const int width = 37, height = 5;
    XBitmap from, to, withTable, computed;
    ASSERT_TRUE(from.Create(width, height, 32) && to.Create(width, height, 32));
    ASSERT_TRUE(withTable.Create(width, height, 32) && computed.Create(width, height, 32));
    // A fixed seed gives the same pixels on every run.
    std::mt19937 random(16);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t f = random(), t = random();
            // Every alpha pairing: both, only from, only to, none.
            if (x % 4 == 1) t &= 0x00FFFFFF;
            if (x % 4 == 2) f &= 0x00FFFFFF;
            if (x % 4 == 3) f &= 0x00FFFFFF, t &= 0x00FFFFFF;
            from.SetPixel(x, y, f);
            to.SetPixel(x, y, t);
        }
    }
    const uint8_t* table = XFrameworkConfig::Get().GetBlendTable();
    ASSERT_NE(table, nullptr);
    for (int k : {1, 77, 128, 200, 254}) {
        // A null table makes BlendFadeStep compute the blend arithmetically. Both results must
        // match the formula below.
        BlendFadeStep(from, to, withTable, k, table);
        BlendFadeStep(from, to, computed, k, nullptr);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t f = from.GetPixel(x, y), t = to.GetPixel(x, y);
                uint32_t expected = 0;
                const uint32_t fa = f >> 24, ta = t >> 24;
                // When both alphas are non-zero, every channel, alpha included, is (255 - k) *
                // from + k * to over 255, truncated. For k 77, channels 200 and 100 give (178 *
                // 200 + 77 * 100) / 255 = 169.
                if (fa && ta) {
                    for (int shift = 0; shift < 32; shift += 8) {
                        const uint32_t a = (f >> shift) & 0xFF, b = (t >> shift) & 0xFF;
                        expected |= ((255 - k) * a + k * b) / 255 << shift;
                    }
                } else if (fa) {
                    expected = (f & 0x00FFFFFF) | ((255 - k) * fa / 255) << 24;
                } else {
                    // Only the target has alpha, or neither does: the target colour is used with
                    // alpha k * ta / 255, which is 0 when neither has alpha.
                    expected = (t & 0x00FFFFFF) | (k * ta / 255) << 24;
                }
                ASSERT_EQ(Hex(computed.GetPixel(x, y)), Hex(expected)) << k << " at " << x << "," << y;
                ASSERT_EQ(Hex(withTable.GetPixel(x, y)), Hex(expected)) << k << " at " << x << "," << y;
            }
        }
    }
}

// --- Commands ------------------------------------------------------------------------------------------

TEST(XButton, ClicksPostTheirCommandOncePerClick) {
    const char* body = "<Button Name=\"b\" ID=\"ID_GO\" Image=\"states.png\"/>\n";
    {
        ButtonHost h(body);
        ASSERT_TRUE(h.ok);
        XButton* button = h.Button(L"b");
        button->OnMouseMove(kInside, 0);
        EXPECT_EQ(button->OnLButtonDown(kInside, 0), 1);
        EXPECT_EQ(button->OnLButtonUp(kInside, 0), 1);
        // The click queues the command on the skin instead of sending it.
        EXPECT_EQ(h.skin.postedCommands.size(), 1u);
        EXPECT_TRUE(h.commands.empty());   // delivered later, by the message window
        h.Deliver();
        EXPECT_EQ(h.commands, std::vector<WPARAM>{WPARAM(button->id)});
        ASSERT_EQ(h.log.commands.size(), 1u);
        EXPECT_EQ(h.log.commands[0].second, L"ID_GO");
    }
    {
        // Pressed, left, released elsewhere; then pressed, left, back and released.
        ButtonHost h(body);
        ASSERT_TRUE(h.ok);
        XButton* button = h.Button(L"b");
        // Leaving while pressed drops the button to normal. A release after a press broken by a
        // leave posts nothing, even once the mouse is back over the button.
        button->OnLButtonDown(kInside, 0);
        button->OnMouseLeave();
        EXPECT_EQ(button->VisualState(), XBUTTON_STATE_NORMAL);
        button->OnLButtonDown(kInside, 0);
        button->OnMouseLeave();
        button->OnMouseMove(kInside, 0);
        EXPECT_EQ(button->OnLButtonUp(kInside, 0), 0);
        h.Deliver();
        EXPECT_TRUE(h.commands.empty());
        EXPECT_TRUE(h.log.commands.empty());
    }
    {
        // A double click is a second click without a press; its release does nothing.
        ButtonHost h(body);
        ASSERT_TRUE(h.ok);
        XButton* button = h.Button(L"b");
        button->OnLButtonDown(kInside, 0);
        button->OnLButtonUp(kInside, 0);
        // The double click counts as a click and posts. The release after it has no press to
        // complete.
        EXPECT_EQ(button->OnLButtonDblClk(kInside), 1);
        EXPECT_EQ(button->OnLButtonUp(kInside, 0), 0);
        h.Deliver();
        EXPECT_EQ(h.commands, (std::vector<WPARAM>{WPARAM(button->id), WPARAM(button->id)}));
    }
}

TEST(XButton, CommandTakesPrecedenceOverTheIdAndRunsOnClick) {
    ButtonHost h("<Button Name=\"b\" ID=\"ID_B\" Command=\"CMD_GO\" Image=\"states.png\" "
                 "OnClick=\"onclick_marker(\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* button = h.Button(L"b");
    button->OnLButtonDown(kInside, 0);
    int32_t delivered = 0;
    // delivered receives the command the click sent, which is the Command ID, not ID_B.
    EXPECT_EQ(button->Click(kInside, delivered, false), 1);
    EXPECT_EQ(delivered, button->command);
    // The script ran: its failure is the skin's last error.
    EXPECT_EQ(h.skin.lastError.code, uint32_t(XSKINERR_SCRIPT));
    // The unbalanced script text is what fails, so finding it in the error shows that OnClick ran.
    EXPECT_GE(h.skin.lastError.value.Find(L"onclick_marker("), 0);
    h.Deliver();
    EXPECT_EQ(h.commands, std::vector<WPARAM>{WPARAM(button->command)});
}

TEST(XButton, ARightClickPostsCommandRAndRunsNoScript) {
    ButtonHost h("<Button Name=\"r\" CommandR=\"CMD_MENU\" Image=\"states.png\" Align=\"lefttop\" "
                 "OnClick=\"onclick_marker(\"/>\n"
                 "<Button Name=\"n\" Image=\"states.png\" Align=\"righttop\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* withR = h.Button(L"r");
    XButton* without = h.Button(L"n");
    ASSERT_TRUE(withR && without);
    // Only a button with CommandR reacts to the right button: pressed on down, hover after the
    // release.
    EXPECT_EQ(withR->OnRButtonDown(kInside), 1);
    EXPECT_EQ(withR->VisualState(), XBUTTON_STATE_PRESSED);
    EXPECT_EQ(withR->OnRButtonUp(kInside), 1);
    EXPECT_EQ(withR->VisualState(), XBUTTON_STATE_HOVER);
    without->OnMouseMove(kInside, 0);
    EXPECT_EQ(without->OnRButtonDown(kInside), 0);
    // Without CommandR the right button leaves the hover state alone.
    EXPECT_EQ(without->OnRButtonUp(kInside), 0);
    EXPECT_EQ(without->VisualState(), XBUTTON_STATE_HOVER);
    // A left press released with the right button: no command 0 for the missing CommandR.
    without->OnLButtonDown(kInside, 0);
    // The release completes the left press and returns 1 but posts nothing, since this button has
    // no CommandR.
    EXPECT_EQ(without->OnRButtonUp(kInside), 1);
    h.Deliver();
    EXPECT_EQ(h.commands, std::vector<WPARAM>{WPARAM(withR->commandR)});
    EXPECT_NE(h.skin.lastError.code, uint32_t(XSKINERR_SCRIPT));
}

TEST(XButton, ADisabledButtonIgnoresEveryClick) {
    ButtonHost h("<Button Name=\"b\" Image=\"states.png\" Enable=\"false\" Tooltip=\"tip\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* button = h.Button(L"b");
    EXPECT_EQ(button->OnLButtonDown(kInside, 0), 0);
    EXPECT_EQ(button->OnLButtonUp(kInside, 0), 0);
    int32_t delivered = 0;
    // Click refuses a disabled button and leaves delivered at 0.
    EXPECT_EQ(button->Click(kInside, delivered, true), 0);
    EXPECT_EQ(delivered, 0);
    // Also while the host withholds input from an enabled button.
    button->SetEnable(true);
    button->inputAllowed = false;
    EXPECT_EQ(button->OnLButtonDblClk(kInside), 0);
    h.Deliver();
    EXPECT_TRUE(h.commands.empty());
}

TEST(XButton, AMenuButtonDeliversInsideTheClick) {
    ButtonHost h("<Button Name=\"m\" ID=\"ID_MENU\" Image=\"states.png\" MenuButton=\"true\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* button = h.Button(L"m");
    int stateDuringCommand = -1, runningDuringCommand = -1;
    // Runs inside the host's WM_COMMAND, which happens inside OnLButtonUp.
    h.onCommand = [&](WPARAM) {
        stateDuringCommand = button->VisualState();
        runningDuringCommand = button->commandRunning;
        // The menu's own mouse traffic does not take the look away.
        button->OnMouseLeave();
    };
    button->OnMouseMove(kInside, 0);
    button->OnLButtonDown(kInside, 0);
    // A menu button delivers its command synchronously.
    EXPECT_EQ(button->OnLButtonUp(kInside, 0), 1);
    // Delivered before the click returned; the release has already shown the hover frame, and
    // leaving does not take it away while the command runs.
    EXPECT_EQ(h.commands, std::vector<WPARAM>{WPARAM(button->id)});
    ASSERT_EQ(h.log.commands.size(), 1u);
    EXPECT_EQ(h.log.commands[0].second, L"ID_MENU");
    EXPECT_EQ(stateDuringCommand, XBUTTON_STATE_HOVER);
    EXPECT_EQ(runningDuringCommand, 1);
    // After the click returns, the running flag is cleared and the leave seen during the command
    // takes effect.
    EXPECT_EQ(button->commandRunning, 0);
    EXPECT_EQ(button->VisualState(), XBUTTON_STATE_NORMAL);
    // Nothing was queued, so the pump below adds no second command.
    EXPECT_TRUE(h.skin.postedCommands.empty());
    h.Deliver();
    EXPECT_EQ(h.commands.size(), 1u);
}

TEST(XButton, LinkedButtonsLightAndLeaveTogether) {
    ButtonHost h("<Button Name=\"a\" ID=\"ID_A\" Link=\"ID_B\" Image=\"states.png\" Align=\"lefttop\"/>\n"
                 "<Button Name=\"b\" ID=\"ID_B\" Link=\"ID_A\" Image=\"states.png\" Align=\"righttop\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* a = h.Button(L"a");
    XButton* b = h.Button(L"b");
    ASSERT_TRUE(a && b);
    // Link names the partner's ID, and the link runs both ways.
    EXPECT_EQ(a->GetLinkedControl(), b);
    EXPECT_EQ(b->GetLinkedControl(), a);
    a->OnMouseMove(kInside, 0);
    EXPECT_COLOUR(Pixel(a), kHover);
    EXPECT_COLOUR(Pixel(b), kHover);
    // Only the partner is marked as lit through the link; the button under the mouse has its own
    // hover.
    EXPECT_EQ(b->linkedHover, 1);
    EXPECT_EQ(a->linkedHover, 0);
    // The lit partner does not light its own partner back.
    EXPECT_EQ(b->OnMouseMove(kInside, 0), 0);
    // A press shows only on the pressed button; the partner stays on hover.
    a->OnLButtonDown(kInside, 0);
    EXPECT_COLOUR(Pixel(a), kPressed);
    EXPECT_COLOUR(Pixel(b), kHover);
    a->OnMouseLeave();
    EXPECT_COLOUR(Pixel(a), kNormal);
    EXPECT_COLOUR(Pixel(b), kNormal);
    EXPECT_EQ(b->linkedHover, 0);
    // A disabled partner is not lit.
    b->SetEnable(false);
    a->OnMouseMove(kInside, 0);
    EXPECT_EQ(b->linkedHover, 0);
    EXPECT_COLOUR(Pixel(b), kDisabled);
}

TEST(XButton, AMenuCommandThatReloadsTheSkinLeavesTheOldButtonAlone) {
    const char* body =
        "<Button Name=\"m\" ID=\"ID_MENU\" Link=\"ID_P\" Image=\"states.png\" MenuButton=\"true\" "
        "Align=\"lefttop\" OnClick=\"onclick_marker(\"/>\n"
        "<Button Name=\"p\" ID=\"ID_P\" Image=\"states.png\" Align=\"righttop\"/>\n";
    // Runs once with and once without an extra reference to the old button, which the callback's
    // Clear removes from the tree.
    for (bool holdReference : {true, false}) {
        ButtonHost h(body);
        ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
        XButton* old = h.Button(L"m");
        ASSERT_NE(old, nullptr);
        h.onCommand = [&](WPARAM) {
            // Clear and Load inside the command replace every control while old is still inside
            // its Click.
            h.skin.Clear(false);
            ASSERT_TRUE(h.Load());
        };
        if (holdReference) old->AddRef();
        old->OnLButtonDown(kInside, 0);
        int32_t delivered = 0;
        // Click returns 0 once the skin has been replaced under it, although the command reached
        // the host.
        EXPECT_EQ(old->Click(kInside, delivered, false), 0);
        EXPECT_EQ(h.commands.size(), 1u);
        // OnClick did not run, and the new tree is as loaded.
        EXPECT_NE(h.skin.lastError.code, uint32_t(XSKINERR_SCRIPT));
        XButton* menu = h.Button(L"m");
        XButton* partner = h.Button(L"p");
        ASSERT_TRUE(menu && partner);
        EXPECT_EQ(menu->VisualState(), XBUTTON_STATE_NORMAL);
        EXPECT_EQ(partner->linkedHover, 0);
        EXPECT_EQ(partner->VisualState(), XBUTTON_STATE_NORMAL);
        if (holdReference) {
            EXPECT_NE(menu, old);
            // Untouched since the send, and no longer part of any skin.
            EXPECT_EQ(old->commandRunning, 1);
            EXPECT_EQ(old->hover, 1);
            EXPECT_EQ(old->skin, nullptr);
            EXPECT_EQ(old->refCount.load(), 1);
            old->Release();
        }
    }
}

TEST(XButton, AMenuCommandThatDestroysTheHostLeavesTheButtonAlone) {
    ButtonHost h("<Button Name=\"m\" ID=\"ID_MENU\" Link=\"ID_P\" Image=\"states.png\" MenuButton=\"true\" "
                 "Align=\"lefttop\" OnClick=\"onclick_marker(\"/>\n"
                 "<Button Name=\"p\" ID=\"ID_P\" Image=\"states.png\" Align=\"righttop\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* menu = h.Button(L"m");
    XButton* partner = h.Button(L"p");
    ASSERT_TRUE(menu && partner);
    // The command destroys the host while the button is still inside its release.
    h.onCommand = [&](WPARAM) { DestroyWindow(h.host); };
    menu->OnLButtonDown(kInside, 0);
    EXPECT_EQ(partner->linkedHover, 1);
    // The release returns 0 when the host is gone, and neither button is reset afterwards.
    EXPECT_EQ(menu->OnLButtonUp(kInside, 0), 0);
    EXPECT_FALSE(IsWindow(h.host));
    EXPECT_EQ(menu->commandRunning, 1);
    EXPECT_EQ(menu->VisualState(), XBUTTON_STATE_HOVER);
    EXPECT_EQ(partner->linkedHover, 1);
    EXPECT_EQ(partner->VisualState(), XBUTTON_STATE_HOVER);
    // The callback's OnCommand did not run for the destroyed host.
    EXPECT_TRUE(h.log.commands.empty());
    EXPECT_NE(h.skin.lastError.code, uint32_t(XSKINERR_SCRIPT));
}

// --- The popup-menu hand-over and shadow windows -------------------------------------------------

LRESULT CALLBACK CancelModeLogger(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Counts each WM_CANCELMODE in the int that the window's user data points to.
    if (message == WM_CANCELMODE) {
        auto* count = reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (count) ++*count;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Timer 4 of the skin's message window with the cursor over a client point of the host. Other
// test programs share the display: a tick during which the cursor moved is given again.
bool MenuSwitchTickAt(ButtonHost& h, POINT client) {
    // Places the cursor at the point's screen position and sends the tick only when the cursor is
    // there. It succeeds only if the cursor is still there after the tick, and gives up after five
    // attempts.
    POINT screen = client;
    ClientToScreen(h.host, &screen);
    for (int attempt = 0; attempt < 5; ++attempt) {
        SetCursorPos(screen.x, screen.y);
        POINT before{}, after{};
        GetCursorPos(&before);
        if (before.x != screen.x || before.y != screen.y) continue;
        SendMessageW(h.skin.messageWindow, WM_TIMER, XSKIN_TIMER_MENU_SWITCH, 0);
        GetCursorPos(&after);
        if (after.x == screen.x && after.y == screen.y) return true;
    }
    return false;
}

TEST(XButton, TimerFourHandsAnOpenMenuToTheMenuButtonUnderTheCursor) {
    ButtonHost h("<Button Name=\"one\" ID=\"ID_ONE\" Image=\"states.png\" MenuButton=\"true\" Align=\"lefttop\"/>\n"
                 "<Button Name=\"two\" ID=\"ID_TWO\" Image=\"states.png\" MenuButton=\"true\" Align=\"righttop\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* one = h.Button(L"one");
    XButton* two = h.Button(L"two");
    ASSERT_TRUE(one && two);
    int cancels = 0;
    HWND owner = CreateTestWindow(10, 10, false, &CancelModeLogger);
    SetWindowLongPtrW(owner, GWLP_USERDATA, LONG_PTR(&cancels));
    // The host shows the first button's menu.
    h.skin.popupOwner = owner;
    // popupCommand marks whose menu is open by that button's ID.
    h.skin.popupCommand = one->id;

    // Over the button whose menu is open: nothing changes hands.
    ASSERT_TRUE(MenuSwitchTickAt(h, POINT{one->rect.left + 2, one->rect.top + 2}));
    // No WM_CANCELMODE is sent, so the owner's menu stays open.
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(h.skin.nextMenuButton, nullptr);

    ASSERT_TRUE(MenuSwitchTickAt(h, POINT{two->rect.left + 2, two->rect.top + 2}));
    // Over another menu button, the owner gets one WM_CANCELMODE to close the open menu, and the
    // switch is recorded.
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(h.skin.menuSwitching);
    EXPECT_EQ(h.skin.nextMenuButton, two);
    // The posted hand-over presses and releases the next button, which opens its menu.
    h.Deliver();
    EXPECT_EQ(h.skin.nextMenuButton, nullptr);
    EXPECT_EQ(h.commands, std::vector<WPARAM>{WPARAM(two->id)});
    DestroyWindow(owner);
}

TEST(XButton, TabStopButtonsGetAShadowWindowWhenTheSkinAsks) {
    XSkinSettings settings = ButtonSettings();
    settings.shadowWindowMode = 2;
    ButtonHost h("<Button Name=\"t\" Image=\"states.png\" Align=\"lefttop\" Alt=\"Go\"/>\n"
                 "<Button Name=\"n\" Image=\"states.png\" Align=\"righttop\" TabStop=\"false\"/>\n",
                 settings);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* tabStop = h.Button(L"t");
    XButton* plain = h.Button(L"n");
    ASSERT_TRUE(tabStop && plain);
    // With shadowWindowMode 2, the tab-stop button gets a shadow window parented to the host, and
    // the TabStop false button gets none.
    ASSERT_NE(tabStop->shadowWindow, nullptr);
    EXPECT_EQ(GetParent(tabStop->shadowWindow->hwnd), h.host);
    EXPECT_EQ(plain->shadowWindow, nullptr);
    EXPECT_EQ(tabStop->CanFocus(), 1);
    // CanFocus is 1 for both, so focus does not depend on the shadow window or on TabStop.
    EXPECT_EQ(plain->CanFocus(), 1);

    ButtonHost without("<Button Name=\"t\" Image=\"states.png\"/>\n");
    ASSERT_TRUE(without.ok);
    // The default settings create no shadow window.
    EXPECT_EQ(without.Button(L"t")->shadowWindow, nullptr);
}

TEST(XButton, BlurFlagChoosesTheStatesWithBlur) {
    ButtonHost h("<Button Name=\"one\" Image=\"states.png\" Blur=\"2\" BlurFlag=\"1000\"/>\n"
                 "<Button Name=\"two\" Image=\"states.png\" Blur=\"2\" BlurFlag=\"10\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XButton* one = h.Button(L"one");
    XButton* two = h.Button(L"two");
    ASSERT_TRUE(one && two);
    // With BlurFlag 1000, blur applies in the normal state and stops once the button is hovered.
    EXPECT_TRUE(one->blurApplies);
    one->OnMouseMove(kInside, 0);
    EXPECT_FALSE(one->blurApplies);
    // Two characters are ignored: blur in every state.
    two->OnMouseMove(kInside, 0);
    EXPECT_TRUE(two->blurApplies);
}

}  // namespace
