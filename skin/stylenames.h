// Window style names: the names a skin gives window styles and extended styles.
//
// A Window element names the styles of its native control symbolically ("WindowStyle",
// "WindowStyleEx"); the control splits the attribute at commas and hands every item alone to
// these functions, combining the results with OR. Each name is the Windows SDK constant of the
// same name. Names compare exactly and case-sensitively against the whole text: no trimming,
// no numbers, no separators.
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/xstring.h"

// The bits of one window style name (WS_, ES_, LVS_, CBS_, UDS_ names); 0 for a name that is
// not in the table.
uint32_t ParseWindowStyle(const XString& name);
// The bits of one extended window style name (WS_EX_ names and LVS_EX_FULLROWSELECT); 0 for a
// name that is not in the table.
uint32_t ParseWindowStyleEx(const XString& name);
