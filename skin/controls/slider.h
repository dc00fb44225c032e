// XSlider: the skin's slider.
#pragma once
#include "skin/control.h"
