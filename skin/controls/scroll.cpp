#include "skin/controls/scroll.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

// Placeholder until the control is built.
AControlBase* CreateScrollControl(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
