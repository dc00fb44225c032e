// XButton: the skin's push button.
#pragma once
#include "skin/control.h"
