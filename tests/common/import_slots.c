// A DLL of the tests' own whose import slots stand in for comctl32's: it imports uxtheme's
// "GetThemeColor" by name and its ordinal 47 (DrawThemeBackgroundEx), and calls each through
// its slot.
#include <windows.h>
#include <uxtheme.h>

__declspec(dllexport) HRESULT SlotsGetThemeColor(HTHEME theme, int part, int state, int property,
                                                 COLORREF* color) {
    return GetThemeColor(theme, part, state, property, color);
}

__declspec(dllexport) HRESULT SlotsDrawThemeBackgroundEx(HTHEME theme, HDC dc, int part, int state,
                                                         const RECT* rect, const DTBGOPTS* options) {
    return DrawThemeBackgroundEx(theme, dc, part, state, rect, options);
}
