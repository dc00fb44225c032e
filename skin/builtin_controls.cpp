/*
 * Holds the table of control tags the skin builds itself, each with its create function; Static
 * and Button are created here, the rest come from the factories header. Region, SelectionSlider,
 * Splitter and Scroll are only in the table when TOVIK_REDUCED is off.
 */
#include "skin/builtin_controls.h"

#include "skin/controls/button.h"
#include "skin/controls/factories.h"
#include "skin/controls/static.h"

namespace {

AControlBase* CreateStatic(void*, XSkinSettings* settings) { return new XStatic(settings); }

const XBuiltinControl kBuiltinControls[] = {
    {L"Static", CreateStatic},
    {L"Button", [](void*, XSkinSettings* s) -> AControlBase* { return new XButton(s); }},
    {L"ListBox", CreateListBoxControl},
    {L"ComboBox", CreateComboBoxControl},
    {L"CheckBox", CreateCheckBoxControl},
    {L"Window", CreateWindowControl},
#if !TOVIK_REDUCED
    {L"Region", CreateRegionControl},
#endif
    {L"Slider", CreateSliderControl},
#if !TOVIK_REDUCED
    {L"SelectionSlider", CreateSelectionSliderControl},
    {L"Splitter", CreateSplitterControl},
    {L"Scroll", CreateScrollControl},
#endif
    {L"Progress", CreateProgressControl},
    {L"GroupBox", CreateGroupBoxControl},
};

}  // namespace

// Scans the table in order with exact XString comparison, and the first match wins. A tag that is
// not listed, including one compiled out, gives null.
const XBuiltinControl* FindBuiltinControl(const XString& tag) {
    for (const XBuiltinControl& entry : kBuiltinControls)
        if (tag == entry.tag) return &entry;
    return nullptr;
}
