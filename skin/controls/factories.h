// Factories of the built-in control tags; each control file defines its own.
#pragma once
#include "skin/control.h"

// Declares eleven factory functions that share one signature. Each takes an untyped host slot
// pointer and the skin settings and returns an AControlBase pointer, so a caller can treat every
// built-in control kind the same way without knowing its concrete class.
AControlBase* CreateSliderControl(void* hostSlot, XSkinSettings* settings);
AControlBase* CreateSelectionSliderControl(void* hostSlot, XSkinSettings* settings);
AControlBase* CreateListBoxControl(void* hostSlot, XSkinSettings* settings);
AControlBase* CreateScrollControl(void* hostSlot, XSkinSettings* settings);
AControlBase* CreateSplitterControl(void* hostSlot, XSkinSettings* settings);
AControlBase* CreateCheckBoxControl(void* hostSlot, XSkinSettings* settings);
AControlBase* CreateProgressControl(void* hostSlot, XSkinSettings* settings);
AControlBase* CreateGroupBoxControl(void* hostSlot, XSkinSettings* settings);
AControlBase* CreateRegionControl(void* hostSlot, XSkinSettings* settings);
AControlBase* CreateComboBoxControl(void* hostSlot, XSkinSettings* settings);
AControlBase* CreateWindowControl(void* hostSlot, XSkinSettings* settings);
