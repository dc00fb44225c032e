// XSplitter: a bar that resizes the panel beside it.
#pragma once
#include "skin/control.h"
