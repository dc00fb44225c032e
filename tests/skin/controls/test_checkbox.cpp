// The CheckBox control: small skins written by the tests, loaded into a hidden host window whose
// procedure logs WM_COMMAND; a host callback logs the Note(n) calls of OnClick scripts. Clicks
// are given through the skin's own routing (press and release at a point) unless a test needs
// the box's operations directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "skin/controls/checkbox.h"
#include "skin/errors.h"
#include "skin/fileman.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// Side in pixels of every square frame in the test pictures at 96 dpi; a picture holds four such
// frames side by side, so it is 40 pixels wide and 10 high.
constexpr int kFrame = 10;
// Unchecked frames (normal, hover, pressed, disabled) and checked frames, 0xAABBGGRR.
const uint32_t kOffFrames[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080};
// Each checked colour differs from the unchecked colour in the same slot, so one pixel is enough
// to tell which picture a box is drawing.
const uint32_t kOnFrames[4] = {0xFF000080, 0xFF008000, 0xFF800000, 0xFF404040};

// Forwards to the shared helper with square kFrame frames. The width parameter exists so that
// odd.png can be 41 pixels wide, which cannot split into four equal frames and must be refused
// with XSKINERR_IMAGE_SIZE_4.
std::string FramesPng(const uint32_t (&frames)[4], int width = 4 * kFrame) {
    return ::FramesPng(frames, kFrame, kFrame, width);
}

// The skin resolves ID and Command names through these defines, and the tests compare WM_COMMAND's
// wParam against the values given here, for example BOX as 3001 and CMD as 3010.
const char kIds[] =
    "#define BOX 3001\r\n#define R1 3002\r\n#define R2 3003\r\n#define R3 3004\r\n"
    "#define OTHER 3005\r\n#define CMD 3010\r\n";

// Script callback that handles only the function named "Note@i" and lets the skin resolve every
// other name by returning false. Each call appends the integer payload of its first argument,
// after Deref, so notes keeps the calls in the order the scripts made them.
class NoteLog : public IXSkinCallback {
public:
    bool CallFunc(const wchar_t* name, XScriptValue* const* args, XScriptValue*) override {
        if (std::wstring(name) != L"Note@i") return false;
        notes.push_back(args[0]->Deref()->payload.intValue);
        return true;
    }
    std::vector<int> notes;
};

// Fixes the settings that the pixel checks rely on: 96 dpi keeps pictures at their natural
// 10-pixel size, and themed defaults and alpha transitions are switched off. The DPI test later
// doubles the scale from this base.
XSkinSettings BoxSettings() {
    XSkinSettings settings;
    settings.dpi = 96;
    settings.themedDefaults = false;
    settings.alphaTransition = 0;
    settings.fontEngine = 0;
    return settings;
}

// Owns one loaded skin together with everything it needs. The members are destroyed in reverse
// order, so the skin is destroyed before the log its settings point to.
struct BoxHost {
    explicit BoxHost(const std::string& body, XSkinSettings skinSettings = BoxSettings())
        : settings(skinSettings) {
        // Every picture and the defines header are written before LoadSkin reads the folder, and
        // the same file names are used by all skins in the tests.
        folder.Write(L"off.png", FramesPng(kOffFrames));
        folder.Write(L"on.png", FramesPng(kOnFrames));
        folder.Write(L"odd.png", FramesPng(kOffFrames, 4 * kFrame + 1));
        folder.Write(L"ids.h", kIds);
        folder.Write(L"skin.xml", SkinDocument(body));
        host = CreateTestWindow(200, 100, false, &HostProc);
        // HostProc finds this object through the window's user data. Messages that arrive before
        // this line find null there and go to DefWindowProcW.
        SetWindowLongPtrW(host, GWLP_USERDATA, LONG_PTR(this));
        // The callback is set on the host's own copy of the settings, so it points at a member
        // that lives exactly as long as the skin does.
        settings.callback = &log;
        // Because of the && short-circuit, OnSize runs only after a successful load. It gives the
        // controls their rectangles in a 200 by 100 client area. On failure ok stays false and
        // lastError describes the error.
        ok = skin.LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", L"ids.h",
                           settings) &&
             skin.OnSize(200, 100);
    }
    // The skin is cleared while its host window still exists, and only then is the window
    // destroyed.
    ~BoxHost() {
        skin.Clear(false);
        DestroyWindow(host);
    }
    // Returns null when the named control is not an XCheckBox, so callers can assert on the
    // pointer.
    XCheckBox* Box(const wchar_t* name) { return dynamic_cast<XCheckBox*>(skin.GetControl(name)); }
    // The name must exist, because the GetControl result is dereferenced. Integer division rounds
    // down: a rect from 10 to 50 gives a centre of 30.
    POINT Centre(const wchar_t* name) {
        const RECT& r = skin.GetControl(name)->rect;
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // A press and a release at the control's centre through the skin's routing.
    void Click(const wchar_t* name) {
        // The move precedes the press, matching the message order of a real click, so the skin
        // sees the pointer over the control before the button goes down.
        const POINT p = Centre(name);
        skin.OnMouseMove(p, 0);
        skin.OnLButtonDown(p, 0);
        skin.OnLButtonUp(p, 0);
    }
    // Messages are pumped first, because the box posts its commands and they arrive only through
    // the queue. The swap empties the log, so each call returns only the commands since the
    // previous call.
    std::vector<WPARAM> TakeCommands() {
        PumpMessagesUntilIdle(300);
        std::vector<WPARAM> taken;
        taken.swap(commands);
        return taken;
    }
    // Records the whole wParam of each WM_COMMAND. The tests compare it to bare identifiers, so
    // they expect a notification code of zero in the high word.
    static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<BoxHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_COMMAND) {
            self->commands.push_back(wParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    SkinFolder folder;
    XSkinSettings settings;
    NoteLog log;
    HWND host = nullptr;
    XXSkin skin;
    bool ok = false;
    std::vector<WPARAM> commands;
};

// Formats eight upper-case hex digits so a failure shows the full 0xAABBGGRR value. The
// 16-character buffer holds the digits and the terminator.
std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Whether the content of box shows frame state of picture at its natural size with its
// top-left corner at (x, y).
::testing::AssertionResult ShowsFrame(const XCheckBox* box, const XBitmap& picture, int state,
                                      int x, int y) {
    // One frame is a quarter of the picture's width. Frame state starts at column state * fw; for
    // example, with fw 10, state 2 reads columns 20 to 29. Every pixel is compared, and the first
    // mismatch is reported in frame-local coordinates.
    const int fw = picture.width / 4;
    for (int py = 0; py < picture.height; ++py)
        for (int px = 0; px < fw; ++px) {
            const uint32_t want = picture.GetPixel(state * fw + px, py);
            const uint32_t got = box->bitmap.GetPixel(x + px, y + py);
            if (want != got)
                return ::testing::AssertionFailure()
                       << "pixel (" << px << ", " << py << ") is " << Hex(got) << ", want " << Hex(want);
        }
    return ::testing::AssertionSuccess();
}

TEST(CheckBox, BuiltInPicturesAndTheTextBesideTheBox) {
    // The same box is checked in both reading directions, because right-to-left moves both the
    // picture and the text margin to the other side.
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        XSkinSettings settings = BoxSettings();
        settings.rightToLeft = rtl ? 1 : 0;
        BoxHost h("<CheckBox ID=\"BOX\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"120\" Height=\"40\" "
                  "Text=\"Option\"/>\n",
                  settings);
        ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
        XCheckBox* box = h.Box(L"BOX");
        ASSERT_NE(box, nullptr);
        // Loads the built-in pictures again by name. The pointer comparisons below expect the file
        // manager to return the very objects the box already holds.
        const auto off = h.skin.fileMan->LoadImage(XCHECKBOX_OFF_IMAGE, 0, XSKIN_FRAMES_STATES4, 1,
                                                   MakeSkinImageRequest());
        const auto on = h.skin.fileMan->LoadImage(XCHECKBOX_ON_IMAGE, 0, XSKIN_FRAMES_STATES4, 1,
                                                  MakeSkinImageRequest());
        ASSERT_TRUE(off && on);
        EXPECT_EQ(box->images[0].get(), off.get());
        EXPECT_EQ(box->images[1].get(), on.get());
        // The text margin reserves exactly one frame width on the box's side: on the left for
        // left-to-right, on the right for right-to-left. The other margin is zero.
        const int fw = off->width / 4;
        EXPECT_EQ(box->frameWidth, fw);
        EXPECT_EQ(box->frameHeight, off->height);
        const XAlignSpec& spec = box->alignNode->spec;
        EXPECT_EQ(spec.textMargin.left, rtl ? 0.0f : float(fw));
        EXPECT_EQ(spec.textMargin.right, rtl ? float(fw) : 0.0f);
        // Natural size, centred vertically, at the left (right under right to left).
        const int x = rtl ? 120 - fw : 0;
        const int y = (40 - off->height) / 2;
        EXPECT_TRUE(ShowsFrame(box, *off, 0, x, y));
        // Checking the box must redraw frame 0 of the checked picture at exactly the same place.
        // The call returns true when the state is accepted.
        ASSERT_TRUE(box->SetCheckState(1));
        EXPECT_TRUE(ShowsFrame(box, *on, 0, x, y));
    }
}

TEST(CheckBox, ImageAlignPlacesTheBoxAndSizesComeFromThePicture) {
    // Four placements of the same 10-pixel picture. BOX in a 30-high control with leftbottom lands
    // at y 20. R1 with lefttop lands at (0, 0). R2 has an ImageAlign the box does not know. R3 is
    // centred and has no size of its own.
    BoxHost h("<CheckBox ID=\"BOX\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"50\" Height=\"30\" "
              "ImageOff=\"off.png\" ImageOn=\"on.png\" ImageAlign=\"leftbottom\"/>\n"
              "<CheckBox ID=\"R1\" Align=\"fixed\" Left=\"0\" Top=\"40\" Width=\"50\" Height=\"30\" "
              "ImageOff=\"off.png\" ImageOn=\"on.png\" ImageAlign=\"lefttop\"/>\n"
              "<CheckBox ID=\"R2\" Align=\"fixed\" Left=\"60\" Top=\"0\" Width=\"50\" Height=\"30\" "
              "ImageOff=\"off.png\" ImageOn=\"on.png\" ImageAlign=\"center\"/>\n"
              "<CheckBox ID=\"R3\" Align=\"center\" ImageOff=\"off.png\" ImageOn=\"on.png\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    // The expected picture is built in memory from kOffFrames rather than read back from off.png.
    // Column x takes colour x / kFrame, so columns 0 to 9 get the normal frame's colour.
    XBitmap picture;
    ASSERT_TRUE(picture.Create(4 * kFrame, kFrame, 32));
    for (int x = 0; x < 4 * kFrame; ++x)
        for (int y = 0; y < kFrame; ++y) picture.SetPixel(x, y, kOffFrames[x / kFrame]);
    // leftbottom puts the frame's top at 30 - kFrame = 20.
    EXPECT_TRUE(ShowsFrame(h.Box(L"BOX"), picture, 0, 0, 30 - kFrame));
    EXPECT_TRUE(ShowsFrame(h.Box(L"R1"), picture, 0, 0, 0));
    // An unknown ImageAlign is ignored: centred.
    EXPECT_EQ(h.Box(L"R2")->imageAlign, XCHECKBOX_ALIGN_NONE);
    // The unknown value falls back to no alignment, which centres the picture vertically at (30 -
    // 10) / 2 = 10.
    EXPECT_TRUE(ShowsFrame(h.Box(L"R2"), picture, 0, 0, (30 - kFrame) / 2));
    // A box without Width and Height takes the size of one frame, 10 by 10.
    const RECT& r = h.Box(L"R3")->rect;
    EXPECT_EQ(r.right - r.left, kFrame);
    EXPECT_EQ(r.bottom - r.top, kFrame);
}

TEST(CheckBox, LoadErrorsNameTheAttributeAndItsPosition) {
    // Each case holds a bad element, the error code it must raise, and the attribute and value the
    // error must name. For ImageOff and ImageOn the attribute is reported as "Image".
    const struct {
        const char* element;
        uint32_t code;
        const wchar_t* attribute;
        const wchar_t* value;
    } cases[] = {
        {"<CheckBox ImageType=\"center\"/>", XSKINERR_INVALID_VALUE, L"ImageType", L"center"},
        {"<CheckBox ImageOff=\"missing.png\"/>", XSKINERR_IMAGE_OPEN, L"Image", L"missing.png"},
        {"<CheckBox ImageOn=\"missing.png\"/>", XSKINERR_IMAGE_OPEN, L"Image", L"missing.png"},
        {"<CheckBox ImageOn=\"odd.png\"/>", XSKINERR_IMAGE_SIZE_4, L"Image", L"odd.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        BoxHost h(std::string("<Static/>\n  ") + c.element + "\n");
        ASSERT_FALSE(h.ok);
        EXPECT_EQ(h.skin.lastError.code, c.code);
        EXPECT_EQ(std::wstring(h.skin.lastError.attribute.GetString()), c.attribute);
        EXPECT_EQ(std::wstring(h.skin.lastError.value.GetString()), c.value);
        EXPECT_EQ(h.skin.lastError.line, 5);
        EXPECT_EQ(h.skin.lastError.column, 3);
    }
    // The three image types a check box knows.
    for (const char* type : {"fillframe", "hframe", "default"}) {
        BoxHost h(std::string("<CheckBox ImageType=\"") + type + "\"/>\n");
        EXPECT_TRUE(h.ok) << type;
    }
}

TEST(CheckBox, ABoxWithAnIdTogglesAndPostsIt) {
    // BOX has only an ID. OTHER has both an ID and a Command, and its script reports the state it
    // reads.
    BoxHost h("<CheckBox ID=\"BOX\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"20\"/>\n"
              "<CheckBox ID=\"OTHER\" Align=\"fixed\" Left=\"60\" Top=\"10\" Width=\"40\" Height=\"20\" "
              "Command=\"CMD\" OnClick=\"Note(CheckBoxGetCheck(OTHER));\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XCheckBox* box = h.Box(L"BOX");
    // Each completed click toggles the box and posts its ID, 3001, as the command.
    h.Click(L"BOX");
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_EQ(h.TakeCommands(), std::vector<WPARAM>{3001});
    h.Click(L"BOX");
    EXPECT_EQ(box->GetCheck(), 0);
    EXPECT_EQ(h.TakeCommands(), std::vector<WPARAM>{3001});
    // Command wins over ID; the script sees the new state.
    h.Click(L"OTHER");
    EXPECT_EQ(h.Box(L"OTHER")->GetCheck(), 1);
    EXPECT_EQ(h.TakeCommands(), std::vector<WPARAM>{3010});
    EXPECT_EQ(h.log.notes, std::vector<int>{1});
}

TEST(CheckBox, ABoxWithoutIdCommandAndScriptFlipsBack) {
    BoxHost h("<CheckBox Name=\"Plain\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"20\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    // With no ID there is nothing to look the box up by, so the test takes it as the skin's only
    // child.
    auto* box = dynamic_cast<XCheckBox*>(h.skin.children[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->id, 0);   // no automatic identifier as a button would get
    // The point (30, 20) lies inside the box's rect, which runs from 10 to 50 across and 10 to 30
    // down.
    const POINT p{30, 20};
    h.skin.OnMouseMove(p, 0);
    h.skin.OnLButtonDown(p, 0);
    // While the button is down the box shows the pressed look. After the release it shows hover,
    // because the pointer is still over it.
    EXPECT_EQ(box->VisualState(), XBUTTON_STATE_PRESSED);
    h.skin.OnLButtonUp(p, 0);
    // The release ends with the box unchecked, and no command is posted, because there is no ID or
    // Command to send.
    EXPECT_EQ(box->GetCheck(), 0);
    EXPECT_EQ(box->VisualState(), XBUTTON_STATE_HOVER);
    EXPECT_TRUE(h.TakeCommands().empty());
}

TEST(CheckBox, AReleaseThatCompletesNoClickChangesNothing) {
    // BOX and R1 share group "g". OTHER is disabled but has a tooltip and a script, so any stray
    // click on it would show up as a note.
    BoxHost h("<CheckBox ID=\"BOX\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"20\" "
              "OnClick=\"Note(1);\" RadioGroup=\"g\"/>\n"
              "<CheckBox ID=\"R1\" Align=\"fixed\" Left=\"60\" Top=\"10\" Width=\"40\" Height=\"20\" "
              "RadioGroup=\"g\"/>\n"
              "<CheckBox ID=\"OTHER\" Align=\"fixed\" Left=\"110\" Top=\"10\" Width=\"40\" Height=\"20\" "
              "OnClick=\"Note(2);\" Enable=\"0\" Tooltip=\"off\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XCheckBox* box = h.Box(L"BOX");
    XCheckBox* member = h.Box(L"R1");
    XCheckBox* disabled = h.Box(L"OTHER");
    // R1 starts checked, so a wrongly completed click on BOX would uncheck it through the group.
    member->SetCheckState(1);
    // A release without a press on the box.
    const POINT p = h.Centre(L"BOX");
    h.skin.OnMouseMove(p, 0);
    // The release arrives with no press before it, so no click completes.
    h.skin.OnLButtonUp(p, 0);
    EXPECT_EQ(box->GetCheck(), 0);
    EXPECT_EQ(member->GetCheck(), 1);
    // A disabled box reached through its tooltip: press, release and double click.
    const POINT q = h.Centre(L"OTHER");
    h.skin.OnMouseMove(q, 0);
    h.skin.OnLButtonDown(q, 0);
    h.skin.OnLButtonUp(q, 0);
    // Only a second up follows the double click, so every release on the disabled box comes
    // without a completed click it could act on.
    h.skin.OnLButtonDblClk(q);
    h.skin.OnLButtonUp(q, 0);
    EXPECT_EQ(disabled->GetCheck(), 0);
    EXPECT_TRUE(h.log.notes.empty());
    EXPECT_TRUE(h.TakeCommands().empty());
}

TEST(CheckBox, RadioGroupsCheckOneMemberAfterItsCommandAndScript) {
    // Each script notes the states of R1, R2 and R3 as one number.
    const std::string notes = "OnClick=\"Note(CheckBoxGetCheck(R1) * 100 + CheckBoxGetCheck(R2) * 10 + "
                              "CheckBoxGetCheck(R3));\"";
    BoxHost h("<CheckBox ID=\"R1\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"20\" "
              "RadioGroup=\"g\" " + notes + "/>\n"
              "<CheckBox ID=\"R2\" Align=\"fixed\" Left=\"60\" Top=\"10\" Width=\"40\" Height=\"20\" "
              "RadioGroup=\"g\" " + notes + "/>\n"
              "<CheckBox ID=\"R3\" Align=\"fixed\" Left=\"110\" Top=\"10\" Width=\"40\" Height=\"20\" "
              "RadioGroup=\"G\" " + notes + "/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XCheckBox* r1 = h.Box(L"R1");
    XCheckBox* r2 = h.Box(L"R2");
    XCheckBox* r3 = h.Box(L"R3");
    // Clicking R3 notes 1. Clicking R1 then notes 101: R3 is still checked because its group
    // differs. The commands follow the click order, 3004 then 3002.
    h.Click(L"R3");
    h.Click(L"R1");
    EXPECT_EQ(h.log.notes, (std::vector<int>{1, 101}));
    EXPECT_EQ(h.TakeCommands(), (std::vector<WPARAM>{3004, 3002}));
    h.log.notes.clear();
    // The script of R2 still sees R1 checked; R1 is unchecked after it. Names differing in case
    // are separate groups: R3 stays checked.
    h.Click(L"R2");
    // 111 means all three were checked while R2's script ran. The other members of a group are
    // unchecked only after the command and the script.
    EXPECT_EQ(h.log.notes, std::vector<int>{111});
    EXPECT_EQ(r1->GetCheck(), 0);
    EXPECT_EQ(r2->GetCheck(), 1);
    EXPECT_EQ(r3->GetCheck(), 1);
    EXPECT_EQ(h.TakeCommands(), std::vector<WPARAM>{3003});
    h.log.notes.clear();
    // A click on the checked member changes nothing and delivers nothing.
    h.Click(L"R2");
    EXPECT_EQ(r2->GetCheck(), 1);
    EXPECT_TRUE(h.log.notes.empty());
    EXPECT_TRUE(h.TakeCommands().empty());
}

TEST(CheckBox, ScriptBuiltinsSetAndReadTheState) {
    BoxHost h("<CheckBox ID=\"R1\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"20\" RadioGroup=\"g\"/>\n"
              "<CheckBox ID=\"R2\" Align=\"fixed\" Left=\"60\" Top=\"10\" Width=\"40\" Height=\"20\" RadioGroup=\"g\"/>\n"
              "<CheckBox ID=\"BOX\" Align=\"fixed\" Left=\"110\" Top=\"10\" Width=\"40\" Height=\"20\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XCheckBox* r1 = h.Box(L"R1");
    XCheckBox* r2 = h.Box(L"R2");
    // Setting R1 through the script builtin is visible at once: the same script reads back 1 for
    // R1 and 0 for R2.
    ASSERT_TRUE(h.skin.DoScript(L"CheckBoxSetCheck(R1, 1); Note(CheckBoxGetCheck(R1)); Note(CheckBoxGetCheck(R2));"));
    EXPECT_EQ(h.log.notes, (std::vector<int>{1, 0}));
    // Setting another member of the group unchecks R1.
    ASSERT_TRUE(h.skin.DoScript(L"CheckBoxSetCheck(R2, 1);"));
    EXPECT_EQ(r1->GetCheck(), 0);
    EXPECT_EQ(r2->GetCheck(), 1);
    // 0 on a member unchecks the whole group.
    ASSERT_TRUE(h.skin.DoScript(L"CheckBoxSetCheck(R1, 0);"));
    EXPECT_EQ(r1->GetCheck(), 0);
    EXPECT_EQ(r2->GetCheck(), 0);
    // A state above 1 fails, and the other members are unchecked all the same.
    ASSERT_TRUE(r2->SetCheckState(1));
    // A state above 1 is refused, but R2, the other member, has been unchecked by then anyway.
    EXPECT_FALSE(r1->SetCheckState(2));
    EXPECT_EQ(r1->GetCheck(), 0);
    EXPECT_EQ(r2->GetCheck(), 0);
    // A plain box, and SetImageNum reaching the same state.
    ASSERT_TRUE(h.skin.DoScript(L"CheckBoxSetCheck(BOX, 1); Note(CheckBoxGetCheck(BOX)); SetImageNum(BOX, 0); "
                                L"Note(CheckBoxGetCheck(BOX));"));
    EXPECT_EQ(h.log.notes, (std::vector<int>{1, 0, 1, 0}));
}

TEST(CheckBox, TheBoxAnswersNoHitTestAndTakesPressesInSizingZones) {
    XSkinSettings settings = BoxSettings();
    // With a resize border of 1, the skin answers sizing hit codes near the edges of the window,
    // including over controls.
    settings.resizeBorder = 1;
    BoxHost h("<Static Align=\"client\" Color=\"#202020\">\n"
              "  <CheckBox ID=\"BOX\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"40\" Height=\"20\"/>\n"
              "</Static>\n",
              settings);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XCheckBox* box = h.Box(L"BOX");
    // OnNcHitTest takes screen coordinates, as WM_NCHITTEST does, so client points are converted
    // with the host window.
    const auto screen = [&](POINT p) {
        ClientToScreen(h.host, &p);
        return p;
    };
    // Over the box in the top-left corner zone: 0; the same zone elsewhere answers a sizing code.
    EXPECT_EQ(h.skin.OnNcHitTest(screen(POINT{2, 2})), 0);
    EXPECT_EQ(h.skin.OnNcHitTest(screen(POINT{198, 98})), HTBOTTOMRIGHT);
    h.skin.OnMouseMove(POINT{2, 2}, 0);
    // A nonzero return means the press was taken. held shows the box kept it, and the release
    // completes a normal click that checks the box.
    EXPECT_NE(h.skin.OnLButtonDown(POINT{2, 2}, 0), 0);
    EXPECT_EQ(box->held, 1);
    h.skin.OnLButtonUp(POINT{2, 2}, 0);
    EXPECT_EQ(box->GetCheck(), 1);
}

TEST(CheckBox, ADpiChangeKeepsTheStateAtTheNewScale) {
    BoxHost h("<CheckBox ID=\"BOX\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"40\" Height=\"30\" "
              "ImageOff=\"off.png\" ImageOn=\"on.png\"/>\n");
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XCheckBox* box = h.Box(L"BOX");
    ASSERT_TRUE(box->SetCheckState(1));
    // At 192 dpi everything doubles: the frame becomes 20 pixels square and the 30-high control
    // becomes 60 high, while the box must keep its checked state and picture.
    h.skin.SetDpi(192);
    EXPECT_EQ(box->frameWidth, 2 * kFrame);
    EXPECT_EQ(box->frameHeight, 2 * kFrame);
    EXPECT_EQ(box->GetCheck(), 1);
    EXPECT_EQ(box->currentImage.get(), box->images[1].get());
    // The picture top is (60 - 20) / 2 = 20, so the point (5, 25) lies inside the first checked
    // frame and must show kOnFrames[0].
    EXPECT_EQ(Hex(box->bitmap.GetPixel(5, (60 - 2 * kFrame) / 2 + 5)), Hex(kOnFrames[0]));
}

}  // namespace
