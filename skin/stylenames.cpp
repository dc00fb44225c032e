#include "skin/stylenames.h"
