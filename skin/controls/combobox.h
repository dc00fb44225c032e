// XComboBox: a combo box with its drop-down list window.
#pragma once
#include "skin/control.h"
