// SetupCommandLine: the setup program's command line split into tokens, with its switches
// recognised and the rest kept as parameters for the package's script.
//
// Separators are space, TAB, CR and LF. A double quote switches the quoted state (in which
// separators belong to the token) and is not copied; two double quotes in a row copy one and
// leave the state as it was, except that a pair standing alone as a whole token gives an empty
// token. Token 0 is the running executable's folder with its trailing backslash.
#pragma once
#include <vector>

#include "common/xstring.h"

class SetupCommandLine {
public:
    // exeFolder becomes token 0 ("": the running executable's folder).
    explicit SetupCommandLine(const XString& exeFolder = XString());

    // Fills the object from text. The switches compare case-sensitively: "/32", "/arm", "/S",
    // "/auto", "/xp", "/log" set their flags; "/D:folder" sets the install folder (one
    // trailing backslash removed); other tokens starting with '/' are dropped; the rest are
    // parameters. The log flag and the install folder keep the values of an earlier parse.
    void Parse(const wchar_t* text);
    // Token index (0: the executable's folder), empty when out of range.
    XString GetCommandLine(int index) const;
    // Parameter index, empty when out of range.
    XString GetParam(int index) const;

    bool is32Bit = false;          // "/32"
    bool isArm = false;            // "/arm"
    bool isSilent = false;         // "/S"
    bool isAuto = false;           // "/auto"
    bool isXP = false;             // "/xp"
    bool isLog = false;            // "/log"
    XString installFolder;         // of "/D:", without a trailing backslash
    XString text;                  // as given, trimmed of white space
    std::vector<XString> tokens;
    std::vector<XString> params;

private:
    XString exeFolder;
};
