// The control base's text part is the skin controls' XControlText.
#pragma once
#include "skin/controls/controltext.h"
