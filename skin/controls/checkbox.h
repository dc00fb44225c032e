// XCheckBox: check boxes and radio buttons, the control of the tag "CheckBox".
//
// A check box is a button whose first two images are the unchecked and the checked picture,
// each a strip of four state frames (normal, hover, pressed, disabled); the check state is the
// button's image number. A completed click toggles it, delivers its command (Command, else ID)
// and runs its OnClick script; a box with neither command nor script flips back at once. Boxes
// that name the same RadioGroup (compared exactly) uncheck each other after the click's command
// and script. The script built-ins reach a box through XCheckBoxAccess. UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/xstring.h"
#include "skin/controls/button.h"
#include "skin/skin.h"

// The built-in pictures a box without ImageOff or ImageOn shows.
constexpr const wchar_t* XCHECKBOX_OFF_IMAGE = L"checkbox_off_default";
constexpr const wchar_t* XCHECKBOX_ON_IMAGE = L"checkbox_on_default";
// Check states, which are also the image numbers.
constexpr int XCHECKBOX_UNCHECKED = 0;
constexpr int XCHECKBOX_CHECKED = 1;
// Where the box sits when the control is higher than the picture.
enum XCheckBoxImageAlign : int {
    XCHECKBOX_ALIGN_NONE = 0,         // centred vertically
    XCHECKBOX_ALIGN_LEFTCENTER = 1,   // centred vertically
    XCHECKBOX_ALIGN_LEFTTOP = 2,
    XCHECKBOX_ALIGN_LEFTBOTTOM = 3,
};

class XCheckBox : public XButton, public XCheckBoxAccess {
public:
    explicit XCheckBox(XSkinSettings* settings);
    ~XCheckBox() override;

    // Reads ImageType, ImageAlign, ImageOff, ImageOn, loads both pictures, sizes an unset
    // layout width or height from them, moves the text beside the box, joins RadioGroup, then
    // reads the common attributes and OnClick. False after recording the error: 0x0BADB303 for
    // ImageType, the picture's error (0x0BADB302, 0x0BADB305 or the file manager's) at the
    // position of the attribute that named it.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // Leaves the radio group; group, image align and the button's state back to defaults.
    void Reset() override;
    // Rebuilds the text and loads both pictures again at the new DPI, keeping the check state.
    void ApplyDPI() override;
    // The release of a click: toggles, delivers the command, runs OnClick, then unchecks the
    // other members of the radio group. A checked radio member ignores it; a release that
    // completes no click (the box was not pressed, or it is not usable) changes nothing.
    int OnLButtonUp(POINT point, int nonClient) override;
    // Draws the visual state of the current picture at the image align's height.
    int DrawContent(bool force) override;

    // Unchecks the other members of the radio group (whatever state is set), then shows
    // picture state: false for a state other than 0 and 1.
    bool SetCheckState(int state);
    // XCheckBoxAccess: the script built-ins CheckBoxSetCheck@ii and CheckBoxGetCheck@i.
    void SetCheck(int state) override { SetCheckState(state); }
    int GetCheck() override { return imageNumber; }

    XString radioGroup;
    int32_t imageAlign = XCHECKBOX_ALIGN_NONE;
    int32_t offImageLine = 0;
    int32_t offImageColumn = 0;
    XString onImagePath;
    int32_t onImageLine = 0;
    int32_t onImageColumn = 0;
    XString offImagePath;

private:
    // Unchecks every checked member of the radio group but this one.
    void UncheckOthers();
    // Loads the unchecked and the checked picture into off and on; false after recording the
    // error.
    bool LoadPictures(std::shared_ptr<XBitmap>& off, std::shared_ptr<XBitmap>& on);
};

// The members of a skin's radio group named group, in load order; null when there is none.
const std::vector<XCheckBox*>* FindRadioGroup(XXSkin* skin, const XString& group);
// Frees a skin's radio-group map (XXSkin::radioGroups).
void DeleteRadioGroups(void* groups);
