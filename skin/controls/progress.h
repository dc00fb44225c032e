// XProgress: bar and circular progress.
#pragma once
#include "skin/control.h"
