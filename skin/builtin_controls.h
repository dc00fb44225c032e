// The control tags the skin's factory knows itself, in the order it compares them, with the
// function that creates each. A tag whose control class has not been built yet creates an
// XBasicControl, which reads the common attributes only.
#pragma once
#include "common/xstring.h"
#include "skin/control.h"
#include "skin/skintypes.h"

struct XBuiltinControl {
    const wchar_t* tag;
    XControlCreateFunc create;
};

// The entry of a built-in tag (exact comparison), or null. "ChildSkin" is not in the table:
// the skin makes child skins itself.
const XBuiltinControl* FindBuiltinControl(const XString& tag);

// A control with nothing of its own beyond the control base.
class XBasicControl : public AControlBase {
public:
    explicit XBasicControl(XSkinSettings* settings) : AControlBase(settings) {}
};
