#include "skin/controls/progress.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

// Placeholder until the control is built.
AControlBase* CreateProgressControl(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
