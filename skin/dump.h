// A text picture of a skin's control tree, one line per control in pre-order:
// "<depth> <tag> <name> <id> <left>,<top>,<right>,<bottom>". Child skins are entered: their
// controls follow them one level deeper. For tools and tests.
#pragma once
#include "common/xstring.h"

class AControlBase;

XString FormatSkinTree(AControlBase* root);
