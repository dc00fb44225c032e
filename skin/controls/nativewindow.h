// XWindow: a native child window (Edit, RichEdit ...) hosted in the skin.
#pragma once
#include "skin/control.h"
