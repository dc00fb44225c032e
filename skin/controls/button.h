// XButton: the skin's push button, the control of the tag "Button".
//
// A button draws one of up to five images (Image, Image2 ... Image5), each a strip of four equal
// state frames side by side: normal, hover, pressed, disabled. It may instead (or as well) fill
// itself with a colour and draw a border; the painter draws its text over the content. The
// mouse moves it between the states, optionally cross-fading from the old state's picture to
// the new one on a control timer of the skin's timer manager. A left click queues its command
// for the skin to deliver to the host later and runs its OnClick script; a menu button instead
// sends its command at once, so that the host's popup menu opens inside the click. A button
// may be linked to a partner button (Link) that lights up with it.
//
// A button without ID gets an automatic one, named "Anom" with the table's last automatic
// number, so that every button has a command to deliver. Tab-stop buttons of skins with a
// shadow-window mode get a ShadowWindow that carries the keyboard focus.
//
// The check box and the combo box derive from it. UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "common/xstring.h"
#include "image/bitmap.h"
#include "skin/align.h"
#include "skin/control.h"
#include "skin/skintypes.h"

class XXmlElement;

// Number of image slots (Image, Image2 ... Image5).
constexpr int XBUTTON_IMAGE_SLOTS = 5;
// The visual states, which are also the frame indexes of a state image.
enum XButtonState : int {
    XBUTTON_STATE_NORMAL = 0,
    XBUTTON_STATE_HOVER = 1,
    XBUTTON_STATE_PRESSED = 2,
    XBUTTON_STATE_DISABLED = 3,
};
constexpr int XBUTTON_STATE_COUNT = 4;
// Cross-fade defaults: fade level added per step (of 255) and milliseconds between steps.
constexpr int32_t XBUTTON_DEFAULT_FADE_SPEED = 128;
constexpr int32_t XBUTTON_DEFAULT_FADE_FRAME_TIME = 30;
// The fade level at which the new picture is shown unblended and the fade ends.
constexpr int32_t XBUTTON_FADE_LEVEL_MAX = 255;
// Text format of a button's text when the element names none: DT_CENTER | DT_VCENTER |
// DT_SINGLELINE.
constexpr uint32_t XBUTTON_DEFAULT_TEXT_FORMAT = 37;
// The built-in pictures the Image values "default" and "menu" name.
constexpr const wchar_t* XBUTTON_DEFAULT_IMAGE = L"button_default";
constexpr const wchar_t* XBUTTON_MENU_IMAGE = L"button_menu";

// The state of a button's cross-fade.
struct XButtonTransition {
    int32_t active = 0;                                      // a fade runs
    int32_t enabled = 0;                                     // AlphaTransition
    int32_t speed = XBUTTON_DEFAULT_FADE_SPEED;              // level added per step
    int32_t frameTime = XBUTTON_DEFAULT_FADE_FRAME_TIME;     // milliseconds between steps
    int32_t level = 0;                                       // 0..255, how far the fade has come
    XBitmap from;                                            // the old state's picture
    XBitmap to;                                              // the new state's picture
};

class XButton : public AControlBase {
public:
    explicit XButton(XSkinSettings* settings);
    ~XButton() override;

    // --- Control operations ----------------------------------------------------------------------
    // The base's SetRect; the content is drawn again when the shown control changed to another
    // non-empty size (unless it draws nothing).
    int SetRect(const RECT& rect) override;
    // Reads the common attributes and the button's own, names an anonymous button, loads the
    // images and makes the shadow window. False after recording the error: 0x0BADB303 for an
    // ImageType name, 0x0BADB302 (or the file manager's code) for an image that cannot be
    // loaded, 0x0BADB305 for an image whose width is no multiple of 4.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // The base's Reset; images dropped; type, state, frame size, flags and image number 0.
    // The image names, the colour and OnClick stay.
    void Reset() override;
    // Rebuilds the text, loads the images again at the new DPI and draws the content.
    void ApplyDPI() override;
    int OnMouseMove(POINT point, int keys) override;
    void OnMouseLeave() override;
    int OnLButtonDown(POINT point, int nonClient) override;
    // A left release: Click without force.
    int OnLButtonUp(POINT point, int nonClient) override;
    // A left double click: Click with force.
    int OnLButtonDblClk(POINT point) override;
    int OnRButtonDown(POINT point) override;
    int OnRButtonUp(POINT point) override;
    int OnMButtonDown(POINT point) override;
    int OnMButtonUp(POINT point) override;
    // Draws the visual state into the content bitmap.
    int DrawContent(bool force) override;
    // Shows image index (0-4) when it was loaded: true. Ends a running fade.
    int SetImageNum(int index) override;
    int GetImageNum() override { return imageNumber; }
    // Enables or disables the button, fading to the new look when it fades. Always 1.
    int SetEnable(bool enable) override;
    // Gives the shadow window the keyboard focus; every button takes the focus: 1.
    int CanFocus() override;
    // Inside the rectangle, and with UseAlphaRegion over a pixel of the normal frame that is
    // not fully transparent.
    bool HitTest(POINT point) override;
    // A fade step while a fade runs; otherwise the stray timer is stopped.
    void OnTimer(UINT_PTR timer) override;
    // The button the Link identifier names (never this one), or null.
    XButton* GetLinkedControl() override;

    // --- States, clicks and commands -------------------------------------------------------------
    // Usable: enabled and the host allows input.
    bool IsUsable() const { return enabled && inputAllowed; }
    // The state drawn: disabled when not usable, else pressed while held, else stateIndex.
    int VisualState() const;
    // Sets stateIndex (and the blur of that state), releasing held when clearHeld; draws or
    // starts a fade when the visual state changed. 1 when it changed, else 0.
    int SetState(int index, bool clearHeld);
    // A left release (force off) or double click (force on): returns to hover and, after a
    // press or with force, delivers the command (out) and runs OnClick. 0 when nothing
    // happened or the delivery failed; 1 otherwise. A button that is not usable ignores both.
    int Click(POINT point, int32_t& commandOut, bool force);
    // Delivers a command identifier: queued for the skin's message window, or for a menu
    // button sent to the host window at once. False when a menu button's command destroyed the
    // host window or cleared or reloaded the skin: the button must then not be touched again.
    bool PostCommand(int32_t identifier);
    // The identifier a left click delivers: Command, else ID.
    int32_t ClickCommand() const { return command ? command : id; }

    // --- Cross-fades -----------------------------------------------------------------------------
    // One fade step: the snapshots blended at the next level into the content bitmap.
    void StepTransition();
    // Ends a running fade: snapshots freed, level 0, timer stopped.
    void StopTransition();

    // --- Images ----------------------------------------------------------------------------------
    // (Re)loads the five images from imagePaths; writes the frame size into an unset layout
    // width or height that follows the image. False after recording the error.
    bool LoadImages(XAlignSpec* alignSpec);
    // One four-state image, or empty after recording the error.
    std::shared_ptr<XBitmap> LoadStateImage(int line, int column, const XString& name);
    // Clears target and draws frame state of the current image (else the colour) into area,
    // then the border. Always 1.
    int DrawStateImage(const RECT& area, XBitmap* target, int state);

    // --- Fields ----------------------------------------------------------------------------------
    XString imagePaths[XBUTTON_IMAGE_SLOTS];
    int32_t imageLines[XBUTTON_IMAGE_SLOTS];
    int32_t imageColumns[XBUTTON_IMAGE_SLOTS];
    uint8_t widthFromImage = 0;
    uint8_t heightFromImage = 0;
    uint8_t hasColor = 0;
    uint32_t color = 0;                          // 0xAABBGGRR, alpha 0xFF
    std::shared_ptr<XBitmap> currentImage;
    std::shared_ptr<XBitmap> images[XBUTTON_IMAGE_SLOTS];
    int32_t imageNumber = 0;
    int32_t imageType = 0;                       // an XImageAlign value the button accepts
    int32_t stateIndex = XBUTTON_STATE_NORMAL;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t held = 0;                            // pressed and not yet released
    int32_t menuButton = 0;
    int32_t commandRunning = 0;                  // a menu button's command is being delivered
    int32_t useAlphaRegion = 0;
    XString onClick;
    XButtonTransition transition;
    uint8_t blurFlags[XBUTTON_STATE_COUNT] = {1, 1, 1, 1};

private:
    // Draws the new visual state, or fades to it from the old one.
    void ShowStateChange(int oldState, int newState);
    // Lights the partner button (hover look and tooltip) unless this one is lit by it.
    void LightPartner();
    // Ends the fade: snapshots freed, active and level 0, the control timer stopped.
    void EndFade();
};

// Blends one cross-fade step at level k (1-254) of from and to into target over their common
// area: both alphas present: every channel ((255 - k) * from + k * to) / 255; only from's:
// from's colour at (255 - k) * alpha / 255; else to's colour at k * alpha / 255. table is the
// image library's blend table, or null to compute the same numbers. All three are 32-bit.
void BlendFadeStep(const XBitmap& from, const XBitmap& to, XBitmap& target, int k,
                   const uint8_t* table);
