// XScroll: a scroll bar container that moves its children.
#pragma once
#include "skin/control.h"
