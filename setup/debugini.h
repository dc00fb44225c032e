// The debug INI: a file beside the setup program, named like it with the extension ".ini",
// that redirects a run while packages are developed. Section [DEBUG]:
//   TARGET  a ".exe" is checked and read as the package instead of the running program; a
//           ".config" is read as the configuration from the folders (no package); any other
//           extension is ignored;
//   PARAM   replaces the command line;
//   CURDIR  becomes the current folder.
#pragma once
#include "common/xstring.h"

class SetupCommandLine;
class SetupPackage;

struct SetupDebugSettings {
    XString target, param, curDir;   // empty when missing
};

// The debug INI beside programPath read into settings; false (settings empty) when there is
// no such file or it cannot be read.
bool ReadDebugIni(const XString& programPath, SetupDebugSettings& settings);
// Applies settings: the package path or folder mode with its configuration name and base
// folder, the command line, the current folder. False only when CURDIR cannot be entered.
bool ApplyDebugIni(const SetupDebugSettings& settings, SetupPackage& package,
                   SetupCommandLine& commandLine);
