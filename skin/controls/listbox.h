// XListBox: the skin's list box (list and icon styles).
#pragma once
#include "skin/control.h"
