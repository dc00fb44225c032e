// XGroupBox and XRegion: a framed group with a caption, and a window-region shape.
#pragma once
#include "skin/control.h"
