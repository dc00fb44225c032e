#include "skin/controls/checkbox.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

// Placeholder until the control is built.
AControlBase* CreateCheckBoxControl(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
