/*
 * Fake dark-mode entry points for tests. FakeTable fills a DarkMode::EntryPoints table with local
 * functions that either log each call as a text line in the shared Fakes() record or answer from
 * that record's fields, and UseFakes installs the table through DarkMode::ResetForTesting.
 * UseFakes clears the record but carries over the build, high-contrast, system-dark and
 * update-revision settings, so a test sets those first and then calls UseFakes. UseSystem puts
 * back the system entry points and also clears the record.
 */
#include "tests/common/darkmode_fakes.h"

#include <cstdio>

namespace {

// A null string becomes "-", and each non-ASCII character becomes '?', so L"é" becomes "?".
std::string Narrow(const wchar_t* text) {
    if (!text) return "-";
    std::string out;
    for (const wchar_t* p = text; *p; ++p) out += char(*p < 128 ? *p : '?');
    return out;
}

void WINAPI FakeVersion(DWORD* major, DWORD* minor, DWORD* build) {
    *major = Fakes().major;
    *minor = Fakes().minor;
    *build = Fakes().build;
}
int WINAPI Fake135(int mode) {
    Fakes().calls.push_back("135:" + std::to_string(mode));
    return 0;
}
HTHEME WINAPI Fake49(HWND window, LPCWSTR classList) {
    Fakes().ncThemes.push_back(std::to_string(uintptr_t(window)) + "|" + Narrow(classList));
    return HTHEME(uintptr_t(0x4900));
}
void WINAPI Fake104() { Fakes().calls.push_back("104"); }
bool WINAPI Fake133(HWND window, bool allow) {
    Fakes().calls.push_back("133:" + ClassOf(window) + ":" + (allow ? "1" : "0"));
    return true;
}
void WINAPI Fake136() { Fakes().calls.push_back("136"); }
void WINAPI Fake106(int value) { Fakes().calls.push_back("106:" + std::to_string(value)); }
HRESULT WINAPI FakeSetWindowTheme(HWND window, LPCWSTR name, LPCWSTR ids) {
    Fakes().themes.push_back(ClassOf(window) + " " + Narrow(name) + "|" + Narrow(ids));
    return S_OK;
}
HRESULT WINAPI FakeDwmAttribute(HWND, DWORD attribute, LPCVOID data, DWORD size) {
    char line[48];
    // The value is read as a DWORD only when size is 4; other sizes are logged as 0. Attribute 7
    // with DWORD 1 logs "7=1".
    snprintf(line, sizeof line, "%lu=%lx", attribute, size == 4 ? *static_cast<const DWORD*>(data) : 0ul);
    Fakes().attributes.push_back(line);
    return S_OK;
}
HRESULT WINAPI FakeDwmExtend(HWND, const MARGINS* margins) {
    Fakes().attributes.push_back("extend " + std::to_string(margins->cxLeftWidth));
    return S_OK;
}
bool FakeHighContrast() { return Fakes().highContrast; }
bool FakeSystemDark() { return Fakes().systemDark; }
DWORD FakeRevision() { return Fakes().updateRevision; }

}  // namespace

DarkModeFakes& Fakes() {
    static DarkModeFakes fakes;
    return fakes;
}

DarkMode::EntryPoints FakeTable(bool withOrdinals) {
    DarkMode::EntryPoints t = DarkMode::SystemEntryPoints();
    t.getVersionNumbers = &FakeVersion;
    // Set whether or not withOrdinals is true; without it, the ordinal slots keep what
    // SystemEntryPoints gave.
    t.ordinalsGiven = true;
    if (withOrdinals) {
        t.setPreferredAppMode = &Fake135;
        t.openNcThemeData = &Fake49;
        t.refreshImmersiveColorPolicyState = &Fake104;
        t.allowDarkModeForWindow = &Fake133;
        t.flushMenuThemes = &Fake136;
        t.refreshHighContrast = &Fake106;
    }
    t.setWindowTheme = &FakeSetWindowTheme;
    t.dwmSetWindowAttribute = &FakeDwmAttribute;
    t.dwmExtendFrameIntoClientArea = &FakeDwmExtend;
    t.isHighContrast = &FakeHighContrast;
    t.isSystemDark = &FakeSystemDark;
    t.readUpdateRevision = &FakeRevision;
    return t;
}

void UseFakes(bool withOrdinals) {
    // These four settings survive the reset; everything else in the record, including the logs,
    // starts empty.
    const DWORD build = Fakes().build;
    const bool contrast = Fakes().highContrast, dark = Fakes().systemDark;
    const DWORD revision = Fakes().updateRevision;
    Fakes() = DarkModeFakes();
    Fakes().build = build;
    Fakes().highContrast = contrast;
    Fakes().systemDark = dark;
    Fakes().updateRevision = revision;
    DarkMode::ResetForTesting(FakeTable(withOrdinals));
}

void UseSystem() {
    Fakes() = DarkModeFakes();
    DarkMode::ResetForTesting(DarkMode::SystemEntryPoints());
}

std::string ClassOf(HWND window) {
    if (!window) return "-";
    wchar_t name[64] = {};
    // The buffer is zero-filled, so a failed GetClassNameW yields an empty name.
    GetClassNameW(window, name, 64);
    return Narrow(name);
}

// Theme lines start with the window's class and a space; the rest is returned, so "Button X|-"
// gives "X|-" for the class Button.
std::vector<std::string> ThemesOf(const std::string& cls) {
    std::vector<std::string> out;
    for (const std::string& line : Fakes().themes)
        if (line.compare(0, cls.size() + 1, cls + " ") == 0) out.push_back(line.substr(cls.size() + 1));
    return out;
}
