#include "skin/controls/selslider.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

// Placeholder until the control is built.
AControlBase* CreateSelectionSliderControl(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
