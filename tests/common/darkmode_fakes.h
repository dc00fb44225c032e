// Recording fakes of the dark-mode module's entry points, shared by its tests.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/darkmode.h"

// What the fakes answer and what they saw.
struct DarkModeFakes {
    DWORD major = 10, minor = 0, build = 19045;
    bool highContrast = false;
    bool systemDark = false;
    DWORD updateRevision = 0;
    std::vector<std::string> calls;   // "135:2", "136", "104", "106:1", "133:<class>:1"
    // SetWindowTheme: "<class> <name>|<ids>", null written as "-"
    std::vector<std::string> themes;
    std::vector<std::string> attributes;   // DWM: "<attribute>=<value hex>", "extend"
    std::vector<std::string> ncThemes;     // ordinal 49: "<window>|<class list>"
};

// The fakes' shared record (reset by UseFakes).
DarkModeFakes& Fakes();
// A table whose ordinals, version, answers, theme and DWM calls are the recording fakes
// (all five required ordinals present unless withOrdinals is false); the module is reset
// with it.
DarkMode::EntryPoints FakeTable(bool withOrdinals = true);
void UseFakes(bool withOrdinals = true);
// The module back on the system's own table.
void UseSystem();
// The class name of a window ("-" for null).
std::string ClassOf(HWND window);
// The recorded theme names given to windows of one class, in order.
std::vector<std::string> ThemesOf(const std::string& cls);
