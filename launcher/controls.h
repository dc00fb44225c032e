// The launcher's own skin controls, "MyList" (the items of the current group) and "MyTabs"
// (the group tabs). Both are static controls of the skin; the host registers their factories
// before loading, and each factory makes one control per host: a second element of the same
// tag fails the load.
#pragma once
#include "launcher/itemlist.h"
#include "launcher/tabbar.h"
