// The skin's tooltip: creation from the Head's options, show and hide requests and the
// message window's tooltip timers.
#include "skin/tooltip.h"

#include "skin/skin.h"

bool XXSkin::CreateTooltip() { return false; }

void XXSkin::ShowTooltip(AControlBase* control, bool show, bool autoHide, bool immediate) {
    XXSkin* rootSkin = GetRootSkin();
    rootSkin->tooltipOptions.requester = control;
    rootSkin->tooltipOptions.autoHide = autoHide;
}

void XXSkin::HideTooltip() { GetRootSkin()->tooltipOptions.requester = nullptr; }

void XXSkin::OnTooltipTimer(UINT_PTR) {}
