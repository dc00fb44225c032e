#include "skin/controls/groupbox.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

// Placeholder until the control is built.
AControlBase* CreateGroupBoxControl(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
// Placeholder until the control is built.
AControlBase* CreateRegionControl(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
