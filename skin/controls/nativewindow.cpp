#include "skin/controls/nativewindow.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

// Placeholder until the control is built.
AControlBase* CreateWindowControl(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
