/*
 * Implements the check box on top of the button: two four-frame pictures in image slots 0 and 1
 * stand for unchecked and checked, and the button's image number is the check state. Radio groups
 * live in a per-skin map, created on first join and kept behind the skin's radioGroups pointer,
 * from the exact group name to the members in load order. LoadAttributes adds a box to its group,
 * Reset removes it, and a completed click or SetCheckState unchecks the others. LoadAttributes
 * must run before drawing, since it sets the pictures and frame size that DrawContent and ApplyDPI
 * rely on.
 */
#include "skin/controls/checkbox.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/xml.h"
#include "image/draw.h"
#include "skin/attrparse.h"
#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"
#include "skin/errors.h"

namespace {

// A skin's radio groups: group name (exact) to its members in load order.
struct XRadioGroupMap {
    // Values hold plain pointers to the boxes; a box that joined twice appears twice, and Reset
    // erases every entry of it.
    std::map<std::wstring, std::vector<XCheckBox*>> groups;
};

// Built from the buffer and its length, so names are compared character by character, with case
// kept.
std::wstring GroupKey(const XString& group) {
    return std::wstring(group.GetString(), size_t(group.GetLength()));
}

// The skin's map, created on first use when create is set.
XRadioGroupMap* RadioGroups(XXSkin* skin, bool create) {
    // A null skin has no map, and without create a skin whose boxes never joined a group yields
    // null, so lookups never allocate.
    if (!skin) return nullptr;
    if (!skin->radioGroups && create) skin->radioGroups = new XRadioGroupMap();
    return static_cast<XRadioGroupMap*>(skin->radioGroups);
}

// The image types a check box accepts, by name.
const struct {
    const wchar_t* name;
    int32_t value;
} kCheckBoxImageTypes[] = {
    {L"default", XIMAGE_ALIGN_DEFAULT},
    {L"fillframe", XIMAGE_ALIGN_FILLFRAME},
    {L"hframe", XIMAGE_ALIGN_HFRAME},
};

// Unlike ImageType, an ImageAlign name missing from this table is not an error in LoadAttributes.
const struct {
    const wchar_t* name;
    int32_t value;
} kImageAligns[] = {
    {L"leftcenter", XCHECKBOX_ALIGN_LEFTCENTER},
    {L"lefttop", XCHECKBOX_ALIGN_LEFTTOP},
    {L"leftbottom", XCHECKBOX_ALIGN_LEFTBOTTOM},
};

}  // namespace

// An empty group name means no group: null even when the map exists. The returned pointer points
// into the map, whose nodes do not move when other groups are added.
const std::vector<XCheckBox*>* FindRadioGroup(XXSkin* skin, const XString& group) {
    XRadioGroupMap* map = RadioGroups(skin, false);
    if (!map || group.IsEmpty()) return nullptr;
    const auto found = map->groups.find(GroupKey(group));
    return found == map->groups.end() ? nullptr : &found->second;
}

// Casts back to the map type so that its destructor runs; the vectors only point to the boxes,
// which are not deleted here.
void DeleteRadioGroups(void* groups) { delete static_cast<XRadioGroupMap*>(groups); }

// Only the button's Reset runs here; the box's own fields start from their initialisers, and the
// group is still empty.
XCheckBox::XCheckBox(XSkinSettings* skinSettings) : XButton(skinSettings) {
    XButton::Reset();
}

// Leaving the radio group here keeps the skin's map from holding a pointer to a freed box.
XCheckBox::~XCheckBox() {
    bitmap.Destroy();
    layer.Destroy();
    XCheckBox::Reset();
}

void XCheckBox::Reset() {
    // A box that goes away leaves its group, so that no member points to a freed box.
    if (!radioGroup.IsEmpty()) {
        if (XRadioGroupMap* map = RadioGroups(skin, false)) {
            const auto found = map->groups.find(GroupKey(radioGroup));
            if (found != map->groups.end()) {
                std::vector<XCheckBox*>& members = found->second;
                // Erase-remove drops every entry of this box; an emptied vector stays in the map
                // under its key.
                members.erase(std::remove(members.begin(), members.end(), this), members.end());
            }
        }
    }
    radioGroup.Empty();
    imageAlign = XCHECKBOX_ALIGN_NONE;
    XButton::Reset();
}

// When the off picture fails the on picture is not tried and on keeps what it held, so callers
// must check the result before using either.
bool XCheckBox::LoadPictures(std::shared_ptr<XBitmap>& off, std::shared_ptr<XBitmap>& on) {
    off = LoadStateImage(offImageLine, offImageColumn, offImagePath);
    if (!off) return false;
    on = LoadStateImage(onImageLine, onImageColumn, onImagePath);
    return on != nullptr;
}

bool XCheckBox::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    // A null element gives position 0,0; this position is recorded for both image attributes so
    // that a load error points at the element.
    const int row = element ? element->line : 0;
    const int col = element ? element->column : 0;
    const bool rightToLeft = settings && settings->rightToLeft;
    XString value;

    // ImageType is checked before any picture loads, so a bad name fails without touching the
    // pictures.
    if (GetAttr(element, L"ImageType", value) &&
        !FindNamedValue(kCheckBoxImageTypes, value.GetString(), imageType)) {
        SetError(XSKINERR_INVALID_VALUE, L"ImageType", value, row, col);
        return false;
    }
    if (GetAttr(element, L"ImageAlign", value))
        FindNamedValue(kImageAligns, value.GetString(), imageAlign);

    // Line and column 0 go with the built-in picture; the value default also selects it.
    offImagePath = XCHECKBOX_OFF_IMAGE;
    offImageLine = offImageColumn = 0;
    if (GetAttr(element, L"ImageOff", value) && !(value == L"default")) {
        offImagePath = value;
        offImageLine = row;
        offImageColumn = col;
    }
    onImagePath = XCHECKBOX_ON_IMAGE;
    onImageLine = onImageColumn = 0;
    if (GetAttr(element, L"ImageOn", value) && !(value == L"default")) {
        onImagePath = value;
        onImageLine = row;
        onImageColumn = col;
    }

    // A picture error returns before the box joins a radio group or reads the common attributes.
    if (!LoadPictures(images[XCHECKBOX_UNCHECKED], images[XCHECKBOX_CHECKED])) return false;
    currentImage = images[XCHECKBOX_UNCHECKED];
    imageNumber = XCHECKBOX_UNCHECKED;
    // Frames come from the unchecked picture only: a 64x16 strip gives 16x16 frames, and the
    // checked picture's size is not consulted.
    frameWidth = currentImage->width / XBUTTON_STATE_COUNT;
    frameHeight = currentImage->height;
    // A top or bottom aligned control keeps the layout's width and a left or right one its height;
    // otherwise an unset dimension follows the frame.
    if (alignSpec.mode != XALIGN_TOP && alignSpec.mode != XALIGN_BOTTOM &&
        alignSpec.width == XALIGN_UNSET)
        alignSpec.width = float(frameWidth);
    if (alignSpec.mode != XALIGN_LEFT && alignSpec.mode != XALIGN_RIGHT &&
        alignSpec.height == XALIGN_UNSET)
        alignSpec.height = float(frameHeight);
    // The fillframe and hframe types leave the text margin alone; a right-to-left skin widens the
    // right margin instead of the left.
    if (imageType == XIMAGE_ALIGN_DEFAULT) {
        // The text starts beside the box.
        if (rightToLeft)
            alignSpec.textMargin.right += float(frameWidth);
        else
            alignSpec.textMargin.left += float(frameWidth);
    }

    // An empty RadioGroup value leaves the box ungrouped; the box joins before the common
    // attributes, so a failure there still leaves it in its group until Reset.
    if (GetAttr(element, L"RadioGroup", value) && !value.IsEmpty()) {
        radioGroup = value;
        if (XRadioGroupMap* map = RadioGroups(skin, true))
            map->groups[GroupKey(radioGroup)].push_back(this);
    }

    // OnClick is read last, so a failure in the common attributes leaves onClick unchanged.
    if (!AControlBase::LoadAttributes(element, alignSpec)) return false;
    if (GetAttr(element, L"OnClick", value)) onClick = value;
    return true;
}

void XCheckBox::ApplyDPI() {
    AControlBase::ApplyDPI();
    // Remembered because a successful reload replaces both slots; a state whose slot is empty
    // afterwards falls back to unchecked.
    const int remembered = imageNumber;
    std::shared_ptr<XBitmap> off, on;
    // A reload that fails keeps the pictures the box had.
    if (LoadPictures(off, on)) {
        // A running fade holds snapshots of the old pictures, so it ends before they are replaced.
        StopTransition();
        images[XCHECKBOX_UNCHECKED] = off;
        images[XCHECKBOX_CHECKED] = on;
        frameWidth = off->width / XBUTTON_STATE_COUNT;
        frameHeight = off->height;
        imageNumber = remembered >= 0 && remembered < XBUTTON_IMAGE_SLOTS && images[remembered]
                          ? remembered
                          : XCHECKBOX_UNCHECKED;
        currentImage = images[imageNumber];
        Invalidate();
    }
    // Drawn even when the reload failed, so the rebuilt text shows over the old pictures.
    DrawContent(false);
}

// force is ignored; the area spans the full width and only its vertical band depends on
// imageAlign. A control 30 high with 16-high frames is centred at 7..23; left-bottom gives 14..30;
// left-top uses 0..30.
int XCheckBox::DrawContent(bool) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    RECT area{0, 0, width, height};
    switch (imageAlign) {
    case XCHECKBOX_ALIGN_LEFTTOP:
        break;
    case XCHECKBOX_ALIGN_LEFTBOTTOM:
        area.top = height - frameHeight;
        break;
    default: {
        const int offset = (height - frameHeight) / 2;
        area.top = offset;
        area.bottom = offset + frameHeight;
        break;
    }
    }
    return DrawStateImage(area, &bitmap, VisualState());
}

// Compared by pointer, so this box keeps its state; members already unchecked get no SetImageNum
// call.
void XCheckBox::UncheckOthers() {
    const std::vector<XCheckBox*>* members = FindRadioGroup(skin, radioGroup);
    if (!members) return;
    // Unchecking redraws only; the list does not change while it is walked.
    for (XCheckBox* member : *members)
        if (member != this && member->imageNumber != XCHECKBOX_UNCHECKED)
            member->SetImageNum(XCHECKBOX_UNCHECKED);
}

// For state 0 every member, this one included, ends unchecked; the result is SetImageNum's.
bool XCheckBox::SetCheckState(int state) {
    UncheckOthers();
    return SetImageNum(state) != 0;
}

int XCheckBox::OnLButtonUp(POINT, int) {
    // A checked radio member stays checked; it keeps its pressed look until the mouse leaves.
    if (!radioGroup.IsEmpty() && imageNumber != XCHECKBOX_UNCHECKED) return 1;
    // An unusable box reports 0 and keeps both its look and its check state.
    if (!IsUsable()) return 0;

    // Read before SetState clears held, since afterwards a press would no longer show as pressed.
    const int before = VisualState();
    int result = 0;
    if (SetState(XBUTTON_STATE_HOVER, true)) {
        result = 1;
        // The hover flag and AddHover are updated only when the state really changed.
        hover = 1;
        AddHover();
    }
    // Only a release after a press on the box is a click.
    if (before != XBUTTON_STATE_PRESSED) return result;

    // The toggle comes before delivery, so the command and OnClick meet the new state.
    const int old = imageNumber;
    SetImageNum(old == XCHECKBOX_UNCHECKED ? XCHECKBOX_CHECKED : XCHECKBOX_UNCHECKED);

    // The command and the script may clear the skin: what follows is guarded.
    XXSkin* owner = skin;
    // 0 without a skin; a different loadGeneration after the script means the skin was cleared or
    // reloaded, and the box is then left alone.
    const uint64_t generation = owner ? owner->loadGeneration : 0;
    const int32_t commandId = ClickCommand();
    // A failed delivery means the box must not be touched, so it returns without flipping back or
    // unchecking others.
    if (commandId != 0 && !PostCommand(commandId)) return 0;
    const bool scripted = !onClick.IsEmpty();
    if (scripted && owner) {
        // Runs from a copy, since clearing the skin during the script could free onClick.
        const XString script = onClick;
        owner->DoScript(script);
        if (owner->loadGeneration != generation) return result;
    }
    if (commandId == 0 && !scripted) {
        // Nothing would hear of the change: the box flips back.
        SetImageNum(old);
        return result;
    }
    // Only a click that stuck unchecks the group, after command and script: with A checked,
    // clicking B checks B, delivers its command, then unchecks A.
    UncheckOthers();
    return result;
}

// The first parameter is ignored; each call builds a new box from the settings.
AControlBase* CreateCheckBoxControl(void*, XSkinSettings* settings) { return new XCheckBox(settings); }
