// XSkinTooltip: the skin's tooltip in its three styles (a skin control, a window, none).
#pragma once
#include <windows.h>

class XSkinTooltip {
public:
    virtual ~XSkinTooltip() = default;
};
