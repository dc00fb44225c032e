// The skin's tooltip in its three styles: the control style's document (any font face, quotes
// and markup characters included), its static (the overlay layer) and its placement near the
// root's edges at 96 and 144 DPI; the window style's window, placement beside the cursor and
// inside the work area, its picture, and hiding when the mouse reaches it; the hide style; the
// show and hide requests and the message window's timers 1 and 2 (driven by WM_TIMER or by
// the timers themselves, never by measuring time).
#include <gtest/gtest.h>

#include <string>

#include "common/xml.h"
#include "skin/controls/controltext.h"
#include "skin/controls/static.h"
#include "skin/skin.h"
#include "skin/tooltip.h"
#include "tests/skin/controls/text_test_util.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// Where tests put the cursor while they request tooltips: outside every host window.
constexpr POINT kAway{1100, 900};

// Forces the control-style tooltip's face for a test, and gives the system's back after it.
struct ForcedFace {
    // Each test declares this before its TooltipHost, so the override is in force when Load builds
    // the tooltip. Because locals are destroyed in reverse order, it stays in force until the host
    // has cleared its skin.
    explicit ForcedFace(const wchar_t* face) { SetTooltipFaceOverride(face); }
    ~ForcedFace() { SetTooltipFaceOverride(nullptr); }
};

// A visible host window with a skin in it, laid out.
struct TooltipHost {
    // The defaults fit kStatics in a 400 by 300 root. "edge" ends at 370 + 30 = 400, exactly the
    // root's right edge. "low" ends at 295, only 5 pixels above the root's bottom.
    TooltipHost(int width = 400, int height = 300, int x = 60, int y = 60)
        : host(CreateTestWindow(width, height, true, nullptr, x, y)) {}
    ~TooltipHost() {
        // The skin is cleared while the host it was loaded into is still a window. A host whose
        // creation failed is null and is not destroyed.
        skin.Clear(false);
        if (host) DestroyWindow(host);
    }
    // Writes skin.xml from the body and head, then every extra file into the same folder, then
    // loads, lays out and pumps messages. It returns false at the first failing write or load, and
    // callers then stream GetLastErrorText.
    bool Load(const std::string& body, const std::string& head = "", int dpi = 96,
              XSkinSettings settings = XSkinSettings()) {
        // The dpi argument always replaces whatever dpi the passed settings carried.
        settings.dpi = dpi;
        if (!folder.Write(L"skin.xml", SkinDocument(body, head))) return false;
        // Extra files such as ids.h or child.xml land beside skin.xml, so the skin finds them by
        // bare name.
        for (const auto& [name, text] : extraFiles)
            if (!folder.Write(name, text)) return false;
        if (!skin.LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", idFile,
                           settings))
            return false;
        // Rectangles are computed and pending paints delivered before returning, so tests can read
        // rect fields and window pixels right away.
        skin.UpdateLayout();
        PumpMessagesUntilIdle();
        return true;
    }
    // This is null when the skin made no tooltip object, as when the control-style static failed
    // or after Clear. The hide style still has an object.
    XSkinTooltip* Tip() const { return skin.tooltipObject.get(); }
    AControlBase* Control(const wchar_t* name) { return skin.GetControl(name); }
    // Places the cursor (away from the host window, so that no mouse move of the window
    // interferes), then asks for the control's tooltip as a mouse move does.
    void Request(AControlBase* control, bool autoHide = false) {
        SetCursorPos(kAway.x, kAway.y);
        // With the last argument false the request only arms timer 1, and nothing shows until
        // Fire(XSKIN_TIMER_TOOLTIP_SHOW). Moving the cursor off kAway before that, even by one
        // pixel, makes the timer show nothing.
        skin.ShowTooltip(control, true, autoHide, false);
    }
    // Timer 1 (show) or 2 (hide) of the message window, delivered now.
    void Fire(UINT_PTR timer) { SendMessageW(skin.messageWindow, WM_TIMER, timer, 0); }
    // Whether the message window had the timer (it is stopped by asking).
    bool HadTimer(UINT_PTR timer) { return KillTimer(skin.messageWindow, timer) != 0; }
    bool ControlShown() const {
        // Only the control style has a tooltip static, so this is false for the window and hide
        // styles. It reads the layout's show flag, not anything on screen.
        const XStatic* control = Tip() ? Tip()->tooltipControl : nullptr;
        return control && control->alignNode && control->alignNode->spec.show;
    }

    // Members are destroyed in reverse order, so the folder outlives the skin that was loaded from
    // it.
    SkinFolder folder;
    std::vector<std::pair<std::wstring, std::string>> extraFiles;
    std::wstring idFile;
    HWND host;
    // The destructor body clears this skin before its own destructor runs.
    XXSkin skin;
};

RECT WindowRect(HWND window) {
    // The rectangle is in screen coordinates and stays all zero if the call fails.
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

RECT WorkAreaAt(POINT point) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The nearest monitor is used, so a point off every screen still yields a work area. rcWork
    // excludes areas such as the taskbar.
    GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

COLORREF WindowPixel(HWND window, int x, int y) {
    // A GetDC of the window gives its client area, so x and y are client coordinates of what is
    // currently drawn there.
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

// Moves the mouse to a screen point with injected input.
void InjectMouseMove(POINT point) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute input is normalised to 0..65535 across the primary screen. Adding (width - 1) / 2
    // rounds to the nearest step, so x = 0 gives 0 and x = width - 1 gives exactly 65535. The
    // 64-bit product keeps the multiplication from overflowing int.
    input.mi.dx = LONG((int64_t(point.x) * 65535 + (width - 1) / 2) / (width - 1));
    input.mi.dy = LONG((int64_t(point.y) * 65535 + (height - 1) / 2) / (height - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // The move enters the system input queue and arrives later, so callers pump messages until the
    // effect shows.
    SendInput(1, &input, sizeof input);
}

// The controls form a 400 by 300 layout. "back" fills the root in blue. "mid" leaves room below
// it, and "edge" touches the right edge. "low" leaves no room below. "long" has a text wider than
// the root, and "quiet" turns auto-hide off. These six are the root's only children.
const char* const kStatics =
    "<Static ID=\"back\" Align=\"client\" Color=\"#0000FF\"/>\n"
    "<Static ID=\"mid\" Align=\"fixed\" Left=\"20\" Top=\"20\" Width=\"60\" Height=\"20\" "
    "Color=\"#00FF00\" Tooltip=\"Hello\"/>\n"
    "<Static ID=\"edge\" Align=\"fixed\" Left=\"370\" Top=\"60\" Width=\"30\" Height=\"20\" "
    "Tooltip=\"At the right edge\"/>\n"
    "<Static ID=\"low\" Align=\"fixed\" Left=\"100\" Top=\"280\" Width=\"60\" Height=\"15\" "
    "Tooltip=\"Near the bottom\"/>\n"
    "<Static ID=\"long\" Align=\"fixed\" Left=\"200\" Top=\"100\" Width=\"20\" Height=\"20\" "
    "Tooltip=\"A tooltip text far too long to fit in the skin, which is only four hundred "
    "pixels wide, so it starts at the left edge instead\"/>\n"
    "<Static ID=\"quiet\" Align=\"fixed\" Left=\"20\" Top=\"150\" Width=\"60\" Height=\"20\" "
    "Tooltip=\"Stays\" AutoHideTooltip=\"false\"/>\n";

// These give the ID names in kStatics numbers. Each test that loads kStatics writes this text as
// ids.h and names it as the id file.
const char* const kIds =
    "#define back 101\n#define mid 102\n#define edge 103\n#define low 104\n"
    "#define long 105\n#define quiet 106\n";

}  // namespace

TEST(SkinTooltip, DocumentCarriesAnyFaceExactly) {
    // The faces include an apostrophe, double quotes, angle brackets, a bare ampersand, an already
    // escaped entity and the empty string. Each must survive a write into the document and a parse
    // back.
    for (const wchar_t* face : {L"DejaVu Sans", L"O'Brien Sans", L"Say \"Hi\"", L"A<B>C",
                                L"Fish & Chips", L"&amp; literally", L""}) {
        SCOPED_TRACE(testing::Message() << XString(face).ToStd().size());
        const XString text = MakeTooltipDocument(face);
        XXmlDocument document;
        // On a parse failure the parser's error code is printed.
        ASSERT_TRUE(document.ParseText(text.GetString())) << document.error.errorCode;
        EXPECT_EQ(document.name, XString(L"Body"));
        ASSERT_EQ(document.children.size(), 1u);
        const XXmlElement& element = *document.children[0];
        EXPECT_EQ(element.name, XString(L"Static"));
        const XXmlAttribute* faceAttribute = element.FindAttribute(L"FontFace");
        ASSERT_NE(faceAttribute, nullptr);
        // Exact equality means each markup character was escaped once and unescaped once. "&amp;
        // literally" coming back with its "&amp;" shows the ampersand itself was escaped rather
        // than passed through.
        EXPECT_EQ(faceAttribute->value, XString(face));
        // These attributes are the same whatever the face. Show="false" is why the static starts
        // hidden, and ID carries the name that resolves to XSKIN_TOOLTIP_ID.
        for (const auto& [name, value] :
             {std::pair{L"ID", L"XSKIN_TOOLTIP_ID"}, std::pair{L"Name", L"ToolTip"},
              std::pair{L"Show", L"false"}, std::pair{L"AlphaComposition", L"add"},
              std::pair{L"Color", L"#F1FFBC"}, std::pair{L"FontSize", L"9"}}) {
            const XXmlAttribute* attribute = element.FindAttribute(name);
            ASSERT_NE(attribute, nullptr) << XString(name).ToStd().size();
            EXPECT_EQ(attribute->value, XString(value));
        }
    }
}

TEST(SkinTooltip, ControlStyleStaticTakesAnyFace) {
    for (const wchar_t* face : {L"DejaVu Sans", L"O'Brien Sans", L"Say \"Hi\"", L"A<B",
                                L"Fish & Chips"}) {
        // The override and a fresh host are made anew on each pass and destroyed at its end, host
        // first.
        ForcedFace forced(face);
        TooltipHost s;
        ASSERT_TRUE(s.Load("<Static Align=\"client\" Color=\"#0000FF\"/>\n"))
            << s.skin.GetLastErrorText().GetString();
        ASSERT_NE(s.Tip(), nullptr);
        XStatic* control = s.Tip()->tooltipControl;
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->text, nullptr);
        EXPECT_EQ(control->text->desc.face, XString(face));
        EXPECT_EQ(control->id, XSKIN_TOOLTIP_ID);
        // The static can be found by its reserved ID name as well as through the tooltip object.
        EXPECT_EQ(s.skin.GetControl(XSKIN_TOOLTIP_ID_NAME), control);
        EXPECT_EQ(control->name, XString(L"ToolTip"));
        // The overlay layer: composed after every top-level control, hidden until asked for.
        EXPECT_TRUE(control->overlay);
        EXPECT_FALSE(s.ControlShown());
        ASSERT_FALSE(s.skin.topLevelList.empty());
        // Being last in the top-level list is what puts it after every other control in
        // composition.
        EXPECT_EQ(s.skin.topLevelList.back(), control);
        // No error is recorded for any of these faces.
        EXPECT_EQ(s.skin.lastError.code, 0u);
    }
}

TEST(SkinTooltip, ControlStyleIsPlacedNearTheRootsEdges) {
    ForcedFace forced(kTestFace);
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        // The host is scaled with the DPI, so a 96-DPI skin unit covers 1.5 pixels at 144. At 144
        // the host is 600 by 450.
        TooltipHost s(400 * dpi / 96, 300 * dpi / 96);
        s.extraFiles = {{L"ids.h", kIds}};
        s.idFile = L"ids.h";
        ASSERT_TRUE(s.Load(kStatics, "", dpi)) << s.skin.GetLastErrorText().GetString();
        XSkinTooltip* tip = s.Tip();
        ASSERT_NE(tip, nullptr);
        ASSERT_NE(tip->tooltipControl, nullptr);
        // Both scalings truncate. At 96 the pad is 5. At 144 it is 720 / 96 = 7, then 7 * 144 / 96
        // = 10.
        const int pad = (5 * dpi / 96) * dpi / 96;
        const RECT root = s.skin.rect;
        for (const wchar_t* name : {L"mid", L"edge", L"low", L"long"}) {
            SCOPED_TRACE(XString(name).ToStd().size());
            AControlBase* hovered = s.Control(name);
            ASSERT_NE(hovered, nullptr);
            // Show is called directly, bypassing the request and its timer, so each control's
            // placement can be read at once.
            tip->Show(hovered, hovered->tooltip);
            PumpMessagesUntilIdle();
            ASSERT_TRUE(s.ControlShown());
            EXPECT_EQ(tip->tooltipControl->GetText(), hovered->tooltip);
            const SIZE text = tip->tooltipControl->GetTextExtent();
            ASSERT_GT(text.cx, 0);
            // At 96 DPI a text of 100 by 15 gives a tooltip of 111 by 24.
            const int width = text.cx + pad + 6, height = text.cy + pad + 4;
            const RECT& h = hovered->rect;
            const RECT& r = tip->tooltipControl->rect;
            // The width is checked only when it fits, because the layout narrows the "long"
            // tooltip to the root.
            if (width <= root.right - root.left) {
                EXPECT_EQ(r.right - r.left, width);
            }
            EXPECT_EQ(r.bottom - r.top, height);
            if (XString(name) == L"mid") {
                EXPECT_EQ(r.left, h.left);
                // The 3-pixel gap below the hovered control is the same at both DPIs.
                EXPECT_EQ(r.top, h.bottom + 3);
            } else if (XString(name) == L"edge") {
                // Starting at the control's left would run past the root, so the tooltip ends at
                // the root's right edge instead.
                EXPECT_EQ(r.right, root.right);
                EXPECT_EQ(r.top, h.bottom + 3);
            } else if (XString(name) == L"low") {
                EXPECT_EQ(r.left, h.left);
                EXPECT_EQ(r.bottom, h.top - 3);
                // There is no room below "low", so the tooltip goes above it. Its top is h.top - 3
                // minus its height (text.cy + pad + 4). At 96 with text.cy 15, that is 280 - 27 =
                // 253.
                EXPECT_EQ(r.top, h.top - (text.cy + pad) - 7);
            } else {
                // Wider than the root: it starts at the root's left edge with its full width
                // (the layout then keeps it inside the root).
                ASSERT_GT(width, root.right - root.left);
                // The spec holds the unclipped request: left 0 and the full computed width.
                const XAlignSpec& spec = tip->tooltipControl->alignNode->spec;
                EXPECT_EQ(spec.left, 0.0f);
                EXPECT_EQ(spec.width, float(width));
                EXPECT_EQ(r.left, 0);
            }
        }
    }
}

TEST(SkinTooltip, ControlStyleDrawsOverEveryLayerUntilHidden) {
    ForcedFace forced(kTestFace);
    TooltipHost s;
    s.extraFiles = {{L"ids.h", kIds}};
    s.idFile = L"ids.h";
    ASSERT_TRUE(s.Load(kStatics));
    AControlBase* mid = s.Control(L"mid");
    // This point lies 2 pixels inside where the tooltip for mid will sit, since its top is mid's
    // bottom + 3. Before showing, it is back's blue.
    const int x = mid->rect.left + 2, y = mid->rect.bottom + 3 + 2;
    EXPECT_EQ(WindowPixel(s.host, x, y), RGB(0, 0, 255));
    s.Request(mid);
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    PumpMessagesUntilIdle();
    ASSERT_TRUE(s.ControlShown());
    EXPECT_EQ(s.skin.tooltipOwner, mid);
    // Only a change from the background is checked, because the static composes with
    // AlphaComposition="add".
    EXPECT_NE(WindowPixel(s.host, x, y), RGB(0, 0, 255));
    s.skin.HideTooltip();
    PumpMessagesUntilIdle();
    EXPECT_FALSE(s.ControlShown());
    // After hiding, the background is drawn there again.
    EXPECT_EQ(WindowPixel(s.host, x, y), RGB(0, 0, 255));
}

TEST(SkinTooltip, ShowTimerNeedsAStillCursorAndANewText) {
    ForcedFace forced(kTestFace);
    TooltipHost s;
    s.extraFiles = {{L"ids.h", kIds}};
    s.idFile = L"ids.h";
    ASSERT_TRUE(s.Load(kStatics));
    AControlBase* mid = s.Control(L"mid");
    XSkinTooltip* tip = s.Tip();

    // The mouse moved before the timer: nothing shows.
    s.Request(mid);
    // The requester is recorded at request time, before the timer decides anything.
    EXPECT_EQ(s.skin.tooltipOptions.requester, mid);
    // A one-pixel move before the timer is enough to cancel the show.
    SetCursorPos(kAway.x + 1, kAway.y);
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    PumpMessagesUntilIdle();
    EXPECT_FALSE(s.ControlShown());
    EXPECT_EQ(s.skin.tooltipOwner, nullptr);

    // A still cursor: the timer itself shows it (the request is immediate).
    SetCursorPos(kAway.x, kAway.y);
    // The last argument true makes the request immediate, and the running timer then shows the
    // tooltip on its own. The loop waits up to 50 x 20 ms for that.
    s.skin.ShowTooltip(mid, true, false, true);
    for (int i = 0; i < 50 && !s.ControlShown(); ++i) PumpMessagesFor(20);
    EXPECT_TRUE(s.ControlShown());
    EXPECT_EQ(s.skin.tooltipOwner, mid);

    // The same control with the same text shows nothing again, even when hidden meanwhile.
    s.skin.HideTooltip();
    PumpMessagesUntilIdle();
    // Hiding does not reset the comparison, so the same control with the same text is not shown a
    // second time.
    s.Request(mid);
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    PumpMessagesUntilIdle();
    EXPECT_FALSE(s.ControlShown());
    // A new text does.
    mid->tooltip = L"Changed";
    s.Request(mid);
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    PumpMessagesUntilIdle();
    EXPECT_TRUE(s.ControlShown());
    EXPECT_EQ(tip->tooltipControl->GetText(), XString(L"Changed"));

    // Withdrawing: only the owner's request hides, and it forgets the owner.
    s.skin.ShowTooltip(s.Control(L"edge"), false, false, false);
    EXPECT_TRUE(s.ControlShown());
    s.skin.ShowTooltip(mid, false, false, false);
    PumpMessagesUntilIdle();
    EXPECT_FALSE(s.ControlShown());
    EXPECT_EQ(s.skin.tooltipOwner, nullptr);
}

TEST(SkinTooltip, AutoHideStartsTheHideTimer) {
    ForcedFace forced(kTestFace);
    TooltipHost s;
    s.extraFiles = {{L"ids.h", kIds}};
    s.idFile = L"ids.h";
    ASSERT_TRUE(s.Load(kStatics));
    AControlBase* mid = s.Control(L"mid");
    AControlBase* quiet = s.Control(L"quiet");
    // mid has no AutoHideTooltip attribute and so auto-hides. quiet turns it off in the document.
    ASSERT_TRUE(mid->autoHideTooltip);
    ASSERT_FALSE(quiet->autoHideTooltip);

    s.Request(mid, mid->autoHideTooltip);
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    PumpMessagesUntilIdle();
    ASSERT_TRUE(s.ControlShown());
    // Timer 2 hides it (and stops itself); the owner stays until the mouse leaves.
    s.Fire(XSKIN_TIMER_TOOLTIP_HIDE);
    PumpMessagesUntilIdle();
    EXPECT_FALSE(s.ControlShown());
    // The hide timer hides only the tooltip and leaves the owner set.
    EXPECT_EQ(s.skin.tooltipOwner, mid);
    // The timer stopped itself in its handler, so there was none left to kill.
    EXPECT_FALSE(s.HadTimer(XSKIN_TIMER_TOOLTIP_HIDE));

    // Shown again with auto-hide: timer 2 runs.
    s.skin.tooltipOwner = nullptr;
    s.Request(mid, true);
    // No pump is needed here, because Fire's handler shows the tooltip and starts timer 2
    // synchronously.
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    // A tooltip that is to stay stops the hide timer of the earlier one.
    s.Request(quiet, quiet->autoHideTooltip);
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    PumpMessagesUntilIdle();
    EXPECT_TRUE(s.ControlShown());
    EXPECT_EQ(s.Tip()->tooltipControl->GetText(), XString(L"Stays"));
    EXPECT_FALSE(s.HadTimer(XSKIN_TIMER_TOOLTIP_HIDE));
    // mid's text differs from "Stays", so it shows and auto-hide arms timer 2 again. HadTimer also
    // stops that timer.
    s.Request(mid, true);
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    EXPECT_TRUE(s.HadTimer(XSKIN_TIMER_TOOLTIP_HIDE));
}

TEST(SkinTooltip, HideStyleShowsNothing) {
    // No face is forced, since the hide style makes no static that would use one.
    TooltipHost s;
    s.extraFiles = {{L"ids.h", kIds}};
    s.idFile = L"ids.h";
    ASSERT_TRUE(s.Load(kStatics, "<Style TooltipStyle=\"hide\"/>"));
    ASSERT_NE(s.Tip(), nullptr);
    EXPECT_EQ(s.Tip()->style, XTOOLTIP_HIDE);
    EXPECT_EQ(s.Tip()->window, nullptr);
    EXPECT_EQ(s.Tip()->tooltipControl, nullptr);
    EXPECT_EQ(s.skin.GetControl(XSKIN_TOOLTIP_ID_NAME), nullptr);
    AControlBase* mid = s.Control(L"mid");
    s.Request(mid);
    EXPECT_TRUE(s.HadTimer(XSKIN_TIMER_TOOLTIP_SHOW));   // the request still starts the timer
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    PumpMessagesUntilIdle();
    EXPECT_EQ(s.Tip()->window, nullptr);
    // The six controls of kStatics are the root's only children.
    EXPECT_EQ(s.skin.children.size(), 6u);   // no tooltip control was added
}

TEST(SkinTooltip, CreateTooltipKeepsAControlStyleAndRemakesAWindow) {
    {
        TooltipHost s;
        ASSERT_TRUE(s.Load("<Static Align=\"client\"/>\n"));
        XSkinTooltip* first = s.Tip();
        ASSERT_NE(first, nullptr);
        // A second CreateTooltip in the control style keeps the same object and adds no second
        // static. The root keeps its client static and one tooltip static.
        EXPECT_TRUE(s.skin.CreateTooltip());
        EXPECT_EQ(s.Tip(), first);
        EXPECT_EQ(s.skin.children.size(), 2u);
    }
    TooltipHost s;
    ASSERT_TRUE(s.Load("<Static Align=\"client\"/>\n", "<Style TooltipStyle=\"window\"/>"));
    XSkinTooltip* first = s.Tip();
    ASSERT_NE(first, nullptr);
    const HWND firstWindow = first->window;
    ASSERT_NE(firstWindow, nullptr);
    // In the window style a second call makes a new window and destroys the first.
    EXPECT_TRUE(s.skin.CreateTooltip());
    ASSERT_NE(s.Tip(), nullptr);
    EXPECT_NE(s.Tip()->window, nullptr);
    EXPECT_FALSE(IsWindow(firstWindow));
    // Clearing the skin destroys the window.
    const HWND second = s.Tip()->window;
    // Clearing drops the tooltip object and destroys its window.
    s.skin.Clear(false);
    EXPECT_EQ(s.Tip(), nullptr);
    EXPECT_FALSE(IsWindow(second));
}

TEST(SkinTooltip, FailedControlStyleIsDroppedSilently) {
    // The document already gave XSKIN_TOOLTIP_ID to a control: the tooltip's static cannot take
    // it, the load succeeds without a tooltip and without an error.
    TooltipHost s;
    // The id file gives XSKIN_TOOLTIP_ID the number 7. The document's static then claims that ID
    // before the tooltip is made.
    s.extraFiles = {{L"ids.h", "#define XSKIN_TOOLTIP_ID 7\n"}};
    s.idFile = L"ids.h";
    ASSERT_TRUE(s.Load("<Static ID=\"XSKIN_TOOLTIP_ID\" Align=\"client\"/>\n"))
        << s.skin.GetLastErrorText().GetString();
    EXPECT_EQ(s.Tip(), nullptr);
    EXPECT_EQ(s.skin.lastError.code, 0u);
    // A request without a tooltip starts nothing.
    s.Request(s.skin.children[0]);
    EXPECT_FALSE(s.HadTimer(XSKIN_TIMER_TOOLTIP_SHOW));
}

TEST(SkinTooltip, WindowStyleWindow) {
    TooltipHost s;
    ASSERT_TRUE(s.Load("<Static Align=\"client\"/>\n", "<Style TooltipStyle=\"window\"/>"));
    XSkinTooltip* tip = s.Tip();
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tip->window, nullptr);
    EXPECT_EQ(tip->tooltipControl, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(tip->window, className, 64);
    EXPECT_EQ(std::wstring(className), L"XSkinTooltip");
    // The class has no background brush, so the window fills itself when it paints.
    EXPECT_EQ(GetClassLongW(tip->window, GCL_STYLE), LONG(CS_HREDRAW | CS_VREDRAW | CS_SAVEBITS));
    EXPECT_EQ(GetClassLongPtrW(tip->window, GCLP_HBRBACKGROUND), 0);
    const LONG exStyle = GetWindowLongW(tip->window, GWL_EXSTYLE);
    // WS_EX_TOOLWINDOW keeps the popup off the taskbar, and WS_EX_TOPMOST keeps it above ordinary
    // windows.
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(GetWindowLongW(tip->window, GWL_STYLE) & WS_POPUP);
    EXPECT_FALSE(IsWindowVisible(tip->window));
    EXPECT_FALSE(tip->CreateWindow());   // it exists already
}

TEST(SkinTooltip, WindowStyleSitsBesideTheCursor) {
    const POINT cursor{800, 500};
    for (const int dpi : {96, 144}) {
        for (const char* position : {"right", "left", "top", "bottom"}) {
            SCOPED_TRACE(testing::Message() << dpi << " " << position);
            TooltipHost s;
            ASSERT_TRUE(s.Load("<Static Align=\"client\"/>\n",
                               std::string("<Style TooltipStyle=\"window\" TooltipPosition=\"") +
                                   position + "\"/>",
                               dpi));
            XSkinTooltip* tip = s.Tip();
            SetCursorPos(cursor.x, cursor.y);
            // ShowInWindow places and shows the window at once, with no timer. It uses the cursor
            // position it finds at that moment.
            tip->ShowInWindow(L"Hello tooltip");
            ASSERT_TRUE(IsWindowVisible(tip->window));
            EXPECT_EQ(tip->cursorAtShow.x, cursor.x);
            EXPECT_EQ(tip->cursorAtShow.y, cursor.y);
            const RECT r = WindowRect(tip->window);
            // The gap scales with the DPI: 20 pixels at 96 and 30 at 144.
            const int gap = 20 * dpi / 96;
            const int w = r.right - r.left, h = r.bottom - r.top;
            const std::string p = position;
            // "right" and "left" keep the window's top at the cursor. "top" and "bottom" keep its
            // left at the cursor.
            if (p == "right") {
                EXPECT_EQ(r.left, cursor.x + gap);
                EXPECT_EQ(r.top, cursor.y);
            } else if (p == "left") {
                EXPECT_EQ(r.left, cursor.x - w - gap);
                EXPECT_EQ(r.top, cursor.y);
            } else if (p == "top") {
                EXPECT_EQ(r.left, cursor.x);
                EXPECT_EQ(r.top, cursor.y - h - gap);
            } else {
                EXPECT_EQ(r.left, cursor.x);
                EXPECT_EQ(r.top, cursor.y + gap);
            }
        }
    }
}

TEST(SkinTooltip, WindowStyleStaysInTheWorkAreaAndOffTheCursor) {
    TooltipHost s;
    ASSERT_TRUE(s.Load("<Static Align=\"client\"/>\n", "<Style TooltipStyle=\"window\"/>"));
    XSkinTooltip* tip = s.Tip();
    const RECT work = WorkAreaAt(POINT{800, 500});
    SetCursorPos(800, 500);
    tip->ShowInWindow(L"Hello tooltip");
    const RECT first = WindowRect(tip->window);
    const int w = first.right - first.left, h = first.bottom - first.top;
    ASSERT_GT(h, 0);

    // Near the right edge: moved left into the work area.
    POINT cursor{work.right - 5, 500};
    SetCursorPos(cursor.x, cursor.y);
    tip->ShowInWindow(L"Hello tooltip");
    RECT r = WindowRect(tip->window);
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.top, cursor.y + 20);

    // Near the bottom, moved up without covering the cursor.
    cursor = POINT{800, work.bottom - h - 10};
    SetCursorPos(cursor.x, cursor.y);
    tip->ShowInWindow(L"Hello tooltip");
    r = WindowRect(tip->window);
    EXPECT_EQ(r.bottom, work.bottom);
    EXPECT_EQ(r.top, work.bottom - h);

    // At the very bottom the moved rectangle would cover the cursor: 5 pixels above it.
    cursor = POINT{800, work.bottom - 3};
    SetCursorPos(cursor.x, cursor.y);
    tip->ShowInWindow(L"Hello tooltip");
    r = WindowRect(tip->window);
    EXPECT_EQ(r.left, cursor.x);
    EXPECT_EQ(r.bottom, cursor.y - 5);
    EXPECT_EQ(r.right - r.left, w);

    // Taller than the work area: no place leaves the cursor free, nothing is shown.
    ShowWindow(tip->window, SW_HIDE);
    std::wstring tall = L"line";
    // The text has 151 lines.
    for (int i = 0; i < 150; ++i) tall += L"\nline";
    SetCursorPos(800, 500);
    tip->ShowInWindow(tall.c_str());
    EXPECT_FALSE(IsWindowVisible(tip->window));
}

TEST(SkinTooltip, WindowStyleDrawsItsColoursAndOutline) {
    TooltipHost s;
    ASSERT_TRUE(s.Load("<Static Align=\"client\"/>\n",
                       "<Style TooltipStyle=\"window\" TooltipColor=\"#102030\" "
                       "TooltipTextColor=\"#FFFFFF\"/>"));
    XSkinTooltip* tip = s.Tip();
    SetCursorPos(800, 500);
    tip->ShowInWindow(L"Hello tooltip");
    // Pumping lets the window's WM_PAINT run before its pixels are read.
    PumpMessagesUntilIdle();
    const RECT r = WindowRect(tip->window);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The black corners are a 1-pixel outline around the fill colour.
    EXPECT_EQ(WindowPixel(tip->window, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(WindowPixel(tip->window, w - 1, h - 1), RGB(0, 0, 0));
    EXPECT_EQ(WindowPixel(tip->window, w - 3, h - 3), RGB(0x10, 0x20, 0x30));
    int ink = 0;
    // Pixels inside the outline that differ from the fill colour are the drawn text.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            if (WindowPixel(tip->window, x, y) != RGB(0x10, 0x20, 0x30)) ++ink;
    EXPECT_GT(ink, 20);
}

TEST(SkinTooltip, WindowStyleHidesWhenTheMouseReachesIt) {
    TooltipHost s;
    s.extraFiles = {{L"ids.h", kIds}};
    s.idFile = L"ids.h";
    // The "right" position puts the window beside the cursor, not under it, so it shows first and
    // hides only on the move below.
    ASSERT_TRUE(s.Load(kStatics, "<Style TooltipStyle=\"window\" TooltipPosition=\"right\"/>"));
    XSkinTooltip* tip = s.Tip();
    AControlBase* mid = s.Control(L"mid");
    s.Request(mid);
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    PumpMessagesUntilIdle();
    ASSERT_TRUE(IsWindowVisible(tip->window));
    // The window's text comes from mid's Tooltip attribute.
    EXPECT_EQ(tip->text, XString(L"Hello"));
    const RECT r = WindowRect(tip->window);
    InjectMouseMove(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    // The injected move arrives through the queue, so the loop waits up to one second for the
    // window to hide.
    for (int i = 0; i < 50 && IsWindowVisible(tip->window); ++i) PumpMessagesFor(20);
    EXPECT_FALSE(IsWindowVisible(tip->window));
}

TEST(SkinTooltip, HideTooltipHidesTheWindow) {
    TooltipHost s;
    s.extraFiles = {{L"ids.h", kIds}};
    s.idFile = L"ids.h";
    ASSERT_TRUE(s.Load(kStatics, "<Style TooltipStyle=\"window\"/>"));
    AControlBase* mid = s.Control(L"mid");
    s.Request(mid, true);
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    // Both fires run synchronously, so visibility is checked without pumping.
    ASSERT_TRUE(IsWindowVisible(s.Tip()->window));
    s.Fire(XSKIN_TIMER_TOOLTIP_HIDE);
    EXPECT_FALSE(IsWindowVisible(s.Tip()->window));
    // A pending show request is withdrawn by the hide.
    s.Request(s.Control(L"edge"));
    // A pending show request is withdrawn by HideTooltip, which stops timer 1.
    s.skin.HideTooltip();
    EXPECT_FALSE(s.HadTimer(XSKIN_TIMER_TOOLTIP_SHOW));
}

TEST(SkinTooltip, HoveringThroughTheHostWindowShowsAndLeavingHides) {
    ForcedFace forced(kTestFace);
    TooltipHost s;
    s.extraFiles = {{L"ids.h", kIds}};
    s.idFile = L"ids.h";
    ASSERT_TRUE(s.Load(kStatics));
    AControlBase* mid = s.Control(L"mid");
    const POINT client{mid->rect.left + 5, mid->rect.top + 5};
    POINT screen = client;
    ClientToScreen(s.host, &screen);
    // The cursor is put on the same screen point the message names, so the show timer finds it
    // still.
    SetCursorPos(screen.x, screen.y);
    SendMessageW(s.host, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
    // This request comes from the host's mouse handling, not from a direct call, and its timer
    // fires on its own.
    for (int i = 0; i < 50 && !s.ControlShown(); ++i) PumpMessagesFor(20);
    EXPECT_TRUE(s.ControlShown());
    EXPECT_EQ(s.skin.tooltipOwner, mid);
    // Onto the background, which has no tooltip: mid is left and its tooltip hidden.
    const POINT away{300, 200};
    POINT awayScreen = away;
    ClientToScreen(s.host, &awayScreen);
    SetCursorPos(awayScreen.x, awayScreen.y);
    // In kStatics, client point (300, 200) lies only on "back", which has no Tooltip.
    SendMessageW(s.host, WM_MOUSEMOVE, 0, MAKELPARAM(away.x, away.y));
    PumpMessagesUntilIdle();
    EXPECT_FALSE(s.ControlShown());
    EXPECT_EQ(s.skin.tooltipOwner, nullptr);
}

TEST(SkinTooltip, ChildSkinControlsUseTheRootsTooltip) {
    ForcedFace forced(kTestFace);
    TooltipHost s;
    s.extraFiles = {{L"ids.h", "#define inner 110\n"},
                    {L"child.xml",
                     SkinDocument("<Static ID=\"inner\" Align=\"fixed\" Left=\"10\" Top=\"10\" "
                                  "Width=\"40\" Height=\"20\" Tooltip=\"Inside\"/>\n")}};
    s.idFile = L"ids.h";
    ASSERT_TRUE(s.Load("<ChildSkin Name=\"kid\" File=\"child.xml\" Align=\"fixed\" Left=\"50\" "
                       "Top=\"40\" Width=\"200\" Height=\"100\"/>\n"))
        << s.skin.GetLastErrorText().GetString();
    // The ChildSkin element becomes the root's first child, itself a skin.
    auto* child = dynamic_cast<XXSkin*>(s.skin.children[0]);
    ASSERT_NE(child, nullptr);
    // A child skin makes no tooltip of its own, and its request uses the root's object.
    EXPECT_FALSE(child->CreateTooltip());
    AControlBase* inner = child->GetControl(L"inner");
    ASSERT_NE(inner, nullptr);
    SetCursorPos(kAway.x, kAway.y);
    child->ShowTooltip(inner, true, false, false);
    EXPECT_EQ(child->tooltipObject, s.skin.tooltipObject);
    // The root's message window owns the show timer, even for a request made through the child.
    s.Fire(XSKIN_TIMER_TOOLTIP_SHOW);
    PumpMessagesUntilIdle();
    EXPECT_TRUE(s.ControlShown());
    EXPECT_EQ(s.skin.tooltipOwner, inner);
    // The tooltip is placed 3 pixels below inner, just as it is for a control of the root.
    EXPECT_EQ(s.Tip()->tooltipControl->rect.top, inner->rect.bottom + 3);
}
