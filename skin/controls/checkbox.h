// XCheckBox: check boxes and radio buttons.
#pragma once
#include "skin/control.h"
