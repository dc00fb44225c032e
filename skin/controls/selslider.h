// XSelectionSlider: a slider with a selected range between two thumbs.
#pragma once
#include "skin/control.h"
