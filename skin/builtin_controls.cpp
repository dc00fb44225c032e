#include "skin/builtin_controls.h"

#include "skin/controls/button.h"
#include "skin/controls/static.h"

namespace {

AControlBase* CreateBasicControl(void*, XSkinSettings* settings) {
    return new XBasicControl(settings);
}

AControlBase* CreateStatic(void*, XSkinSettings* settings) { return new XStatic(settings); }

const XBuiltinControl kBuiltinControls[] = {
    {L"Static", CreateStatic},
    {L"Button", [](void*, XSkinSettings* s) -> AControlBase* { return new XButton(s); }},
    {L"ListBox", CreateBasicControl},
    {L"ComboBox", CreateBasicControl},
    {L"CheckBox", CreateBasicControl},
    {L"Window", CreateBasicControl},
#if !TOVIK_REDUCED
    {L"Region", CreateBasicControl},
#endif
    {L"Slider", CreateBasicControl},
#if !TOVIK_REDUCED
    {L"SelectionSlider", CreateBasicControl},
    {L"Splitter", CreateBasicControl},
    {L"Scroll", CreateBasicControl},
#endif
    {L"Progress", CreateBasicControl},
    {L"GroupBox", CreateBasicControl},
};

}  // namespace

const XBuiltinControl* FindBuiltinControl(const XString& tag) {
    for (const XBuiltinControl& entry : kBuiltinControls)
        if (tag == entry.tag) return &entry;
    return nullptr;
}
