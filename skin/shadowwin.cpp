#include "skin/shadowwin.h"
