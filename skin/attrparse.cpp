/*
 * Turns skin attribute text into values: DPI-scaled numbers and rectangles, booleans, colours,
 * hit-test codes, cursors, image-align modes and blend modes. Numbers are read without the C
 * locale by ScanFloat. Named values come from tables searched by exact string comparison, some
 * after the text's case is changed. Sizes are scaled by the given DPI over XDPI_BASE; a DPI of 0
 * stands for the system DPI.
 */
#include "skin/attrparse.h"

#include <cfloat>
#include <cstdlib>
#include <cwctype>
#include <iterator>
#include <charconv>
#include <cmath>
#include <string>

#include "common/dpi.h"
#include "common/stream.h"
#include "common/buffer.h"
#include "skin/fileman.h"
#include "skin/idtable.h"

int EffectiveDpi(int dpi) { return dpi != 0 ? dpi : XDpi::Instance().systemDpi; }

// The product is formed in 64 bits and divided there, truncating toward zero, so a large value
// clamps to the int32 range instead of wrapping.
int ParseDpiInt(const wchar_t* text, int dpi) {
    const int64_t value = int64_t(ParseIntText(text)) * EffectiveDpi(dpi) / XDPI_BASE;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int(value);
}

// Unlike ParseDpiInt, nothing is truncated: the scaled value keeps its fraction.
float ParseDpiFloat(const wchar_t* text, int dpi) {
    return float(EffectiveDpi(dpi)) * float(ParseIntText(text)) / float(XDPI_BASE);
}

namespace {

float ClampToFloat(double value) {
    // Only NaN compares unequal to itself, so NaN becomes 0; values beyond float's range clamp to
    // its largest magnitude.
    if (!(value == value)) return 0.0f;
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return float(value);
}

// One "%f" of a scan: white space, then a decimal number with an optional sign, fraction and
// exponent, read with '.' as the decimal point whatever the locale. False when none starts there.
bool ScanFloat(const wchar_t*& p, float& out) {
    while (*p && iswspace(*p)) ++p;
    // The number is first gathered as ASCII into a std::string so that from_chars reads it without
    // regard to the locale.
    const wchar_t* q = p;
    std::string number;
    if (*q == L'+' || *q == L'-') number += char(*q++);
    size_t digits = 0;
    while (*q >= L'0' && *q <= L'9') number += char(*q++), ++digits;
    if (*q == L'.') {
        number += '.';
        ++q;
        while (*q >= L'0' && *q <= L'9') number += char(*q++), ++digits;
    }
    // At least one digit is needed on either side of the point: "5." and ".5" are read, a lone "."
    // is not.
    if (digits == 0) return false;
    // An exponent is taken only when digits follow it: "1e" reads as 1, and p stops at the 'e'.
    if (*q == L'e' || *q == L'E') {
        const wchar_t* e = q + 1;
        std::string exponent = "e";
        if (*e == L'+' || *e == L'-') exponent += char(*e++);
        if (*e >= L'0' && *e <= L'9') {
            while (*e >= L'0' && *e <= L'9') exponent += char(*e++);
            number += exponent;
            q = e;
        }
    }
    // from_chars does not accept a leading '+', so it is skipped.
    const char* begin = number.c_str() + (number[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto result = std::from_chars(begin, number.c_str() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        value = strtod(number.c_str(), nullptr);   // gives the overflow or the underflow
    else if (result.ec != std::errc())
        return false;
    out = ClampToFloat(value);
    // p moves only on success, so a failed scan leaves the caller's position where it was.
    p = q;
    return true;
}

}  // namespace

float ParseFloatText(const wchar_t* text) {
    const wchar_t* p = text ? text : L"";
    float value = 0.0f;
    return ScanFloat(p, value) ? value : 0.0f;
}

// The four numbers are separated by commas. White space may come before a number but not before a
// comma. Reading stops at the first missing comma or number, and fields not read keep the caller's
// values.
void ParseRectAttr(const wchar_t* text, float& a, float& b, float& c, float& d, int dpi) {
    float* fields[4] = {&a, &b, &c, &d};
    const wchar_t* p = text ? text : L"";
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != L',') break;
            ++p;
        }
        if (!ScanFloat(p, *fields[i])) break;
    }
    const float scale = float(EffectiveDpi(dpi));
    // All four fields are scaled, including any left unread, so the caller's values must be
    // unscaled too.
    for (float* v : fields) *v = scale * *v / float(XDPI_BASE);
}

bool ParseBoolAttr(const wchar_t* text) {
    // An exact, case-sensitive match: "True" and "yes" are false.
    return text && (wcscmp(text, L"true") == 0 || wcscmp(text, L"1") == 0);
}

namespace {

struct NamedValue {
    const wchar_t* name;
    int32_t value;
};

// The colour names of CSS Color Module Level 4, as 0x00BBGGRR.
const NamedValue kCssColors[] = {
#include "skin/csscolors.inc"
};

// System colours are stored as negated indexes, so a negative result sets them apart from any
// value the # or random forms give, which is never negative. COLOR_3DFACE shares -15 with
// COLOR_BTNFACE.
const NamedValue kSystemColors[] = {
    {L"COLOR_BACKGROUND", -1}, {L"COLOR_ACTIVECAPTION", -2}, {L"COLOR_INACTIVECAPTION", -3},
    {L"COLOR_MENU", -4}, {L"COLOR_WINDOW", -5}, {L"COLOR_WINDOWFRAME", -6},
    {L"COLOR_MENUTEXT", -7}, {L"COLOR_WINDOWTEXT", -8}, {L"COLOR_CAPTIONTEXT", -9},
    {L"COLOR_ACTIVEBORDER", -10}, {L"COLOR_INACTIVEBORDER", -11}, {L"COLOR_APPWORKSPACE", -12},
    {L"COLOR_HIGHLIGHT", -13}, {L"COLOR_HIGHLIGHTTEXT", -14}, {L"COLOR_BTNFACE", -15},
    {L"COLOR_BTNSHADOW", -16}, {L"COLOR_GRAYTEXT", -17}, {L"COLOR_BTNTEXT", -18},
    {L"COLOR_INACTIVECAPTIONTEXT", -19}, {L"COLOR_BTNHIGHLIGHT", -20}, {L"COLOR_3DFACE", -15},
};

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// One "%2x" of a scan: white space, then one or two hex digits. False when none starts there.
bool ScanHex2(const wchar_t*& p, uint32_t& out) {
    while (*p && iswspace(*p)) ++p;
    if (HexDigit(*p) < 0) return false;
    out = uint32_t(HexDigit(*p++));
    // At most two digits per field, so "#fff" reads 0xff, then 0x0f, then nothing, giving
    // 0x000FFF.
    if (HexDigit(*p) >= 0) out = out * 16 + uint32_t(HexDigit(*p++));
    return true;
}

}  // namespace

bool ParseWebColor(const wchar_t* lowerText, uint32_t& colour) {
    const wchar_t* p = lowerText ? lowerText : L"";
    // The first field goes into the lowest byte, so "#102030" gives 0x00302010. Missing fields
    // stay 0, and a lone "#" is black, yet still counts as parsed.
    if (*p == L'#') {
        uint32_t fields[3] = {0, 0, 0};
        ++p;
        for (uint32_t& field : fields)
            if (!ScanHex2(p, field)) break;
        colour = fields[0] | fields[1] << 8 | fields[2] << 16;
        return true;
    }
    int32_t named = 0;
    if (!FindNamedValue(kCssColors, p, named)) return false;
    colour = uint32_t(named);
    return true;
}

int32_t ParseColorAttr(const wchar_t* text) {
    XString lower(text ? text : L"");
    lower.MakeLower();
    // The forms are tried in order: transparent, then # and CSS names, then random, and last the
    // system names in upper case, so "color_window" also matches. Anything else gives 0.
    if (lower == L"transparent") return XSKIN_COLOR_TRANSPARENT;
    uint32_t colour = 0;
    if (ParseWebColor(lower.GetString(), colour)) return int32_t(colour);
    if (lower == L"random") {
        // % 255 gives 0 to 254 per channel.
        const int red = rand() % 255;
        const int green = rand() % 255;
        const int blue = rand() % 255;
        return int32_t(red | green << 8 | blue << 16);
    }
    XString upper(text ? text : L"");
    upper.MakeUpper();
    int32_t system = 0;
    return FindNamedValue(kSystemColors, upper.GetString(), system) ? system : 0;
}

int ParseNcHitTest(const wchar_t* name, bool rightToLeft) {
    struct HitName {
        const wchar_t* name;
        int value;
        int rtlValue;
    };
    // Only the two bottom corners swap in right-to-left; every other name has the same value both
    // ways. HTGROWBOX and HTSIZE share 4.
    static const HitName kNames[] = {
        {L"HTTRANSPARENT", -1, -1}, {L"HTNOWHERE", 0, 0}, {L"HTCLIENT", 1, 1},
        {L"HTCAPTION", 2, 2}, {L"HTSYSMENU", 3, 3}, {L"HTGROWBOX", 4, 4}, {L"HTSIZE", 4, 4},
        {L"HTMENU", 5, 5}, {L"HTHSCROLL", 6, 6}, {L"HTVSCROLL", 7, 7},
        {L"HTMINBUTTON", 8, 8}, {L"HTMAXBUTTON", 9, 9}, {L"HTLEFT", 10, 10},
        {L"HTRIGHT", 11, 11}, {L"HTTOP", 12, 12}, {L"HTTOPLEFT", 13, 13},
        {L"HTTOPRIGHT", 14, 14}, {L"HTBOTTOM", 15, 15}, {L"HTBOTTOMLEFT", 16, 17},
        {L"HTBOTTOMRIGHT", 17, 16}, {L"HTBORDER", 18, 18}, {L"HTOBJECT", 19, 19},
        {L"HTCLOSE", 20, 20}, {L"HTHELP", 21, 21},
    };
    if (!name) return XSKIN_HT_ERROR;
    for (const HitName& entry : kNames)
        if (wcscmp(name, entry.name) == 0) return rightToLeft ? entry.rtlValue : entry.value;
    return XSKIN_HT_ERROR;
}

namespace {

// Writes bytes to a new temporary file and loads it as a cursor; the file is deleted again in
// every case.
HCURSOR LoadCursorThroughTempFile(const uint8_t* data, int64_t size) {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // A result above MAX_PATH means the buffer was too small.
    if (length == 0 || length > MAX_PATH) return nullptr;
    wchar_t path[MAX_PATH + 1] = {};
    if (GetTempFileNameW(folder, L"tmp.", 0, path) == 0) return nullptr;
    DeleteFileW(path);

    bool written = false;
    {
        XFileWriteStream file;
        if (file.Open(path)) {
            written = file.Write(data, size);
            written = file.Close() && written;
        }
    }
    HCURSOR cursor = written ? LoadCursorFromFileW(path) : nullptr;
    // The file is deleted whether the load worked or not.
    DeleteFileW(path);
    return cursor;
}

}  // namespace

namespace {

struct CursorName {
    const wchar_t* name;
    LPCWSTR id;
};

const CursorName kCursors[] = {
        {L"IDC_HAND", IDC_HAND}, {L"IDC_ARROW", IDC_ARROW}, {L"IDC_IBEAM", IDC_IBEAM},
        {L"IDC_WAIT", IDC_WAIT}, {L"IDC_CROSS", IDC_CROSS}, {L"IDC_UPARROW", IDC_UPARROW},
        {L"IDC_SIZE", IDC_SIZE}, {L"IDC_ICON", IDC_ICON}, {L"IDC_SIZENWSE", IDC_SIZENWSE},
        {L"IDC_SIZENESW", IDC_SIZENESW}, {L"IDC_SIZEWE", IDC_SIZEWE},
        {L"IDC_SIZENS", IDC_SIZENS}, {L"IDC_SIZEALL", IDC_SIZEALL},
        {L"IDC_APPSTARTING", IDC_APPSTARTING}, {L"IDC_HELP", IDC_HELP}, {L"IDC_NO", IDC_NO},
};

}  // namespace

bool IsSystemCursorName(const wchar_t* text) {
    if (!text) return false;
    for (const CursorName& entry : kCursors)
        if (wcscmp(text, entry.name) == 0) return true;
    return false;
}

HCURSOR ParseCursorAttr(const wchar_t* text, const std::shared_ptr<XSkinFileMan>& fileMan) {
    if (!text) return nullptr;
    // System cursor names need no file manager and are matched case-sensitively.
    for (const CursorName& entry : kCursors)
        if (wcscmp(text, entry.name) == 0) return LoadCursorW(nullptr, entry.id);
    if (!fileMan) return nullptr;

    XBuffer bytes;
    if (!fileMan->ReadFile(text, bytes, XSKIN_CURSOR_TERMINATOR)) return nullptr;
    // RIFF data are handed to CreateIconFromResource straight from memory, with the size checked
    // so it fits the DWORD. Other data go through a temporary file, because LoadCursorFromFileW
    // needs a path.
    if (bytes.size > 4 && memcmp(bytes.data, "RIFF", 4) == 0) {
        if (bytes.size > INT32_MAX) return nullptr;
        return HCURSOR(CreateIconFromResource(bytes.data, DWORD(bytes.size), FALSE, 0x00030000));
    }
    return LoadCursorThroughTempFile(bytes.data, bytes.size);
}

bool ParseImageAlign(const wchar_t* text, int& mode) {
    static const wchar_t* const kNames[] = {
        L"default", L"center", L"tile", L"stretch", L"frame", L"hframe",
        L"vframe", L"fillframe", L"left_center", L"follow", L"cover",
    };
    if (!text) return false;
    for (int i = 0; i < int(std::size(kNames)); ++i) {
        if (wcscmp(text, kNames[i]) == 0) {
            // The mode is the name's position in the table, so "stretch" gives 3; an unknown name
            // leaves mode unchanged.
            mode = i;
            return true;
        }
    }
    return false;
}

#if !TOVIK_REDUCED
int ParseBlendMode(const wchar_t* text) {
    static const NamedValue kModes[] = {
        {L"", 0}, {L"default", 0}, {L"darken", 1}, {L"multiply", 2}, {L"colorburn", 3},
        {L"linearburn", 4}, {L"subtract", 5}, {L"darkercolor", 6}, {L"lighten", 7},
        {L"screen", 8}, {L"colordodge", 9}, {L"glowdodge", 10}, {L"add", 11},
        {L"addglow", 12}, {L"lightercolor", 13}, {L"overlay", 14}, {L"softlight", 15},
        {L"hardlight", 16}, {L"vividlight", 17}, {L"linearlight", 18}, {L"pinlight", 19},
        {L"hardmix", 20}, {L"difference", 21}, {L"exclusion", 22}, {L"hue", 23},
        {L"saturation", 24}, {L"color", 25}, {L"brightness", 26}, {L"passthrough", 30},
        {L"divide", 36},
    };
    int mode = XSKIN_BLEND_INVALID;
    // Null is looked up as the empty name, which the table maps to 0 like "default".
    FindNamedValue(kModes, text ? text : L"", mode);
    return mode;
}
#endif
