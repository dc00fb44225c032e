#include "skin/textpart.h"

#include "skin/control.h"
#include "skin/xmlutil.h"

// Sets the text part from the element's Text attribute. With a control, the lookup goes through
// the control and the value is resolved with its ID; without one, the attribute is read straight
// from the XML element.
bool XControlText::LoadAttributes(AControlBase* control, const XXmlElement* element, int engine) {
    if (!element) return true;
    XString value;
    const auto get = [&](const wchar_t* attribute, XString& out) {
        return control ? control->GetAttr(element, attribute, out)
                       : XmlGetAttribute(element, attribute, out);
    };
    if (get(L"Text", value)) {
        if (control) {
            XString key;
            get(L"ID", key);
            value = control->ResolveText(value, key);
        }
        text = value;
    }
    return true;
}
