#include "skin/controls/combobox.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

// Placeholder until the control is built.
AControlBase* CreateComboBoxControl(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
