#include "skin/controls/listbox.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

// Placeholder until the control is built.
AControlBase* CreateListBoxControl(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
