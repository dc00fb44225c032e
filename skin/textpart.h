// XControlText: the text part of a control. This is its small first form: it keeps the text a
// control was given (language keys resolved) and the font description; fonts, measuring and
// drawing come with the control text of the skin controls, which replaces this file.
#pragma once
#include <windows.h>

#include "common/xstring.h"
#include "skin/skintypes.h"

class AControlBase;
class XXmlElement;

class XControlText {
public:
    explicit XControlText(XSkinSettings* settings) : settings(settings) {}
    virtual ~XControlText() = default;
    XControlText(const XControlText&) = delete;
    XControlText& operator=(const XControlText&) = delete;

    // Reads the text attributes of element (null: the defaults). With a control, a Text
    // starting with "$" is a language key, and a Text of exactly "$" takes the control's ID
    // as its key. Always true here.
    bool LoadAttributes(AControlBase* control, const XXmlElement* element, int engine);
    bool SetText(const XString& value) {
        text = value;
        return true;
    }
    const XString& GetText() const { return text; }
    // The natural size of the text; (0, 0) until fonts exist. wrapWidth > 0 wraps the text.
    SIZE MeasureText(int wrapWidth) const { return SIZE{0, 0}; }

    XSkinSettings* settings;
    XFontDesc desc;
    int32_t htmlText = 0;
    uint32_t colour = 0;
    XString text;
};
