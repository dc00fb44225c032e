#include "skin/fullscreen.h"
