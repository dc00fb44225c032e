/*
 * Keeps names and numbers as two maps that look each other up, keeps a map from numbers to
 * controls, and reads ID-file text into the name maps. ReadFile decodes a file and passes its text
 * to LoadFile, which cuts the text into lines for ReadLine to parse. DefineId enters fixed pairs
 * without overwriting. AddName and Lookup hand out automatic numbers by counting lastAutoId up.
 */
#include "skin/idtable.h"

#include <climits>
#include <cwctype>

#include "common/textdecode.h"

int32_t ParseIntText(const wchar_t* text) {
    if (!text) return 0;
    while (*text && iswspace(*text)) ++text;
    bool negative = false;
    if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
    int64_t value = 0;
    while (*text >= L'0' && *text <= L'9') {
        value = value * 10 + (*text++ - L'0');
        // Capping at 2^31 stops the 64-bit sum from overflowing on long digit runs, and still lets
        // "-2147483648" give INT32_MIN.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    // The cap means -value is never below INT32_MIN, so "-99999999999" saturates to -2147483648.
    if (negative) return int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

void XSkinIdTable::Clear() {
    names.clear();
    idNames.clear();
    controls.clear();
    windowNames.clear();
    lastAutoId = XSKIN_AUTO_ID_BASE;
}

bool XSkinIdTable::DefineId(const XString& name, int32_t number) {
    // Both maps are checked so that a fixed pair never overwrites a name or a number entered
    // earlier.
    if (names.count(name) || idNames.count(number)) return false;
    names.emplace(name, number);
    idNames.emplace(number, name);
    return true;
}

int32_t XSkinIdTable::AddName(const XString& name) {
    // Starts from lastAutoId, so the first automatic number after Clear is 63001 and each later
    // call gets a number no earlier call gave.
    const int32_t number = ++lastAutoId;
    names[name] = number;
    idNames[number] = name;
    return number;
}

bool XSkinIdTable::FindId(const XString& name, int32_t& number) const {
    const auto found = names.find(name);
    if (found == names.end()) return false;
    number = found->second;
    return true;
}

const XString* XSkinIdTable::FindName(int32_t number) const {
    const auto found = idNames.find(number);
    return found == idNames.end() ? nullptr : &found->second;
}

bool XSkinIdTable::Lookup(const XString& name, int32_t& number) {
    if (name.IsEmpty()) return false;
    if (FindId(name, number)) return true;
    number = AddName(name);
    return true;
}

bool XSkinIdTable::RegisterControl(int32_t number, AControlBase* control) {
    return controls.emplace(number, control).second;
}

AControlBase* XSkinIdTable::GetControl(int32_t number) const {
    const auto found = controls.find(number);
    return found == controls.end() ? nullptr : found->second;
}

void XSkinIdTable::ForEachName(const std::function<void(const XString&, int32_t)>& visit) const {
    for (const auto& entry : names) visit(entry.first, entry.second);
}

bool XSkinIdTable::FindWindowName(const XString& name, HWND& window) const {
    const auto found = windowNames.find(name);
    if (found == windowNames.end()) return false;
    window = found->second;
    return true;
}

bool XSkinIdTable::ReadFile(const wchar_t* path) {
    XTextDecoder decoder;
    if (!decoder.LoadFile(path, 0)) {
        decodeError = decoder.errorCode;
        decodeDetail = decoder.errorDetail;
        return false;
    }
    return LoadFile(decoder.text ? decoder.text : L"");
}

bool XSkinIdTable::LoadFile(const wchar_t* text) {
    if (!text) return true;
    std::wstring line;
    for (const wchar_t* p = text;; ++p) {
        // Carriage returns are dropped, so CRLF and LF text split into the same lines.
        if (*p == L'\r') continue;
        if (*p == L'\n' || *p == 0) {
            ReadLine(line.c_str(), line.size());
            line.clear();
            // A last line with no newline is still read at the terminator before the loop ends.
            if (*p == 0) break;
            continue;
        }
        line += *p;
    }
    return true;
}

// One line of an ID file: "#define", a name and a number, separated by white space. The
// three tokens are taken afresh from every line.
void XSkinIdTable::ReadLine(const wchar_t* line, size_t length) {
    size_t begin = 0, end = length;
    while (end > begin && iswspace(line[end - 1])) --end;
    while (begin < end && iswspace(line[begin])) ++begin;
    if (end - begin < 7 || wcsncmp(line + begin, L"#define", 7) != 0) return;

    std::wstring tokens[3];
    size_t count = 0;
    size_t i = begin;
    while (i < end && count < 3) {
        while (i < end && iswspace(line[i])) ++i;
        if (i >= end) break;
        const size_t start = i;
        while (i < end && !iswspace(line[i])) ++i;
        // One token longer than XSKIN_ID_TOKEN_MAX drops the whole line, not just that token.
        if (i - start > size_t(XSKIN_ID_TOKEN_MAX)) return;
        tokens[count++].assign(line + start, i - start);
    }
    if (count < 3) return;

    const int32_t number = ParseIntText(tokens[2].c_str());
    if (number == -1) return;
    const XString name(tokens[1]);
    // Assigning into names lets a later line change a name's number, while emplace into idNames
    // keeps the first name a number was given.
    names[name] = number;
    idNames.emplace(number, name);
}
