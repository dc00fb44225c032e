#include "skin/controls/splitter.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

// Placeholder until the control is built.
AControlBase* CreateSplitterControl(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
