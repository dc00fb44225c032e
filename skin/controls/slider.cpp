#include "skin/controls/slider.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

// Placeholder until the control is built.
AControlBase* CreateSliderControl(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
