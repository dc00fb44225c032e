// Values of skin attributes: texts become DPI-scaled sizes, rectangles, booleans, colours,
// cursors, hit-test codes, image align modes and blend modes. None of these records an error;
// callers decide what an unusable value means. Names compare exactly and case-sensitively.
// A DPI of 0 means the system DPI; scaling is value * dpi / 96.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <memory>

#include "common/xstring.h"

class XSkinFileMan;

// Colour values: 0 or more is 0x00BBGGRR; -1 transparent; -2 to -20 system colours, the
// negated value being the COLOR_ index.
constexpr int32_t XSKIN_COLOR_TRANSPARENT = -1;
// ParseNcHitTest's answer for a name that is not in its table.
constexpr int XSKIN_HT_ERROR = -2;
// ParseBlendMode's answer for a text that names no blend mode.
constexpr int XSKIN_BLEND_INVALID = 37;
// The byte count ParseCursorAttr asks the file manager to add after a cursor file.
constexpr int XSKIN_CURSOR_TERMINATOR = 8;

// Finds name in a table of entries with a name and a value (exact match): true with value set,
// else false with value untouched.
template <typename Entry, size_t N, typename Value>
bool FindNamedValue(const Entry (&table)[N], const wchar_t* name, Value& value) {
    if (!name) return false;
    for (const Entry& entry : table) {
        if (wcscmp(name, entry.name) == 0) {
            value = Value(entry.value);
            return true;
        }
    }
    return false;
}

// The DPI a skin uses: dpi, or the system DPI when dpi is 0.
int EffectiveDpi(int dpi);

// A decimal number (wide atof in the C locale); 0 when none starts the text.
float ParseFloatText(const wchar_t* text);
// Decimal integer (wide atoi) * dpi / 96 in 64 bits, truncated toward zero.
int ParseDpiInt(const wchar_t* text, int dpi);
// The same integer, then (float)dpi * value / 96.
float ParseDpiFloat(const wchar_t* text, int dpi);
// Scans "%f,%f,%f,%f" in the C locale into a, b, c and d (unmatched ones keep their value),
// then scales all four by dpi / 96.
void ParseRectAttr(const wchar_t* text, float& a, float& b, float& c, float& d, int dpi);
// True only for exactly "true" or "1".
bool ParseBoolAttr(const wchar_t* text);
// "#rrggbb" (up to three fields of at most two hex digits), "transparent", the CSS colour
// names, "random", the COLOR_ system colour names (any case); anything else 0 (black).
int32_t ParseColorAttr(const wchar_t* text);
// The web colours of a lower-case text: "#rrggbb" (as ParseColorAttr reads it) or a CSS colour
// name, as 0x00BBGGRR. False, colour untouched, for any other text.
bool ParseWebColor(const wchar_t* lowerText, uint32_t& colour);
// The HT value of a hit-test name (the two bottom corners exchanged under right-to-left);
// XSKIN_HT_ERROR for other names.
int ParseNcHitTest(const wchar_t* name, bool rightToLeft);
// A shared system cursor named IDC_..., else the cursor file of that name read through the
// file manager (animated cursors from memory, others through a temporary file that is deleted
// again); null on any failure.
HCURSOR ParseCursorAttr(const wchar_t* text, const std::shared_ptr<XSkinFileMan>& fileMan);
// True for the names ParseCursorAttr gives a shared system cursor for.
bool IsSystemCursorName(const wchar_t* text);
// True with mode set for an image align name ("default" 0 ... "cover" 10).
bool ParseImageAlign(const wchar_t* text, int& mode);
#if !TOVIK_REDUCED
// The image library's blend-mode number of a name; the empty text is 0; XSKIN_BLEND_INVALID
// for a text that names no blend mode.
int ParseBlendMode(const wchar_t* text);
#endif
