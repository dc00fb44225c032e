// XSkinIdTable: names of controls and commands and their numbers, and numbers and their controls.
//
// Numbers come from the skin's control-ID file ("#define NAME NUMBER" lines), from names entered
// with fixed numbers (the standard dialog identifiers, hosts), and from automatic numbering from
// XSKIN_FIRST_AUTO_ID upward for every other name. One table per skin object; UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "common/xstring.h"

class AControlBase;

// lastAutoId after construction and Clear; the first automatic number is one more.
constexpr int32_t XSKIN_AUTO_ID_BASE = 63000;
// Longest token of a "#define" line that is read; a line with a longer token is skipped.
constexpr int XSKIN_ID_TOKEN_MAX = 1023;

class XSkinIdTable {
public:
    XSkinIdTable() = default;
    XSkinIdTable(const XSkinIdTable&) = delete;
    XSkinIdTable& operator=(const XSkinIdTable&) = delete;

    // Empties every map; the next automatic number is XSKIN_AUTO_ID_BASE + 1 again.
    void Clear();
    // Enters a fixed pair; false, changing nothing, when the name or the number is known.
    bool DefineId(const XString& name, int32_t number);
    // Gives name the next automatic number (replacing an earlier number of the name, and the
    // reverse entry of that number) and returns it.
    int32_t AddName(const XString& name);
    // The number of a known name.
    bool FindId(const XString& name, int32_t& number) const;
    // The name entered first for a number; null when none. Valid until the table changes.
    const XString* FindName(int32_t number) const;
    // The number of a name, numbering a new name automatically; false only for the empty name.
    bool Lookup(const XString& name, int32_t& number);
    // Enters a control under its number; false, keeping the first, when the number has one.
    bool RegisterControl(int32_t number, AControlBase* control);
    // The control registered under a number, or null.
    AControlBase* GetControl(int32_t number) const;
    int32_t GetLastAutoId() const { return lastAutoId; }
    // Visits every name -> number pair, in no particular order.
    void ForEachName(const std::function<void(const XString&, int32_t)>& visit) const;
    // The names of native windows (nothing enters any, so every lookup fails).
    bool FindWindowName(const XString& name, HWND& window) const;
    // Decodes a file on disk and reads its "#define" lines; false when it cannot be read or
    // decoded (the decoder's code and detail stay in decodeError and decodeDetail).
    bool ReadFile(const wchar_t* path);
    // Reads the "#define NAME NUMBER" lines of a text; always true. A line needs all three
    // tokens; a number of -1 defines nothing; a later number of a name replaces the earlier,
    // while a number keeps the first name given to it.
    bool LoadFile(const wchar_t* text);

    XStringMap<int32_t> names;
    std::unordered_map<int32_t, XString> idNames;
    std::unordered_map<int32_t, AControlBase*> controls;
    XStringMap<HWND> windowNames;
    int32_t lastAutoId = XSKIN_AUTO_ID_BASE;
    uint32_t decodeError = 0;
    uint32_t decodeDetail = 0;

private:
    void ReadLine(const wchar_t* line, size_t length);
};

// Decimal integer of a text as the wide atoi reads it: leading white space, an optional sign,
// digits; anything else ends it, no digits give 0. Values beyond 32 bits saturate.
int32_t ParseIntText(const wchar_t* text);
