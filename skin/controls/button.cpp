#include "skin/controls/button.h"

#include "skin/skin.h"

void XXSkin::OnMenuSwitchTimer() {}
void XXSkin::ProcessNextPopupMenu() {}
