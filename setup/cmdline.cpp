/*
 * Splits the setup program's command line into tokens and sorts them into switch flags, the
 * install folder and the script's parameters. Parse trims the text, tokenises it, puts the
 * executable's folder in front as token 0, then classifies tokens 1 onward. The two accessors only
 * read the stored vectors and give an empty string outside them.
 */
#include "setup/cmdline.h"

#include <cwctype>

#include "common/path.h"
#include "setup/pathutil.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// A pair of quotes copies one quote, except when it opens a token and is followed by the end or a
// separator: then both quotes toggle the quoted state and the token comes out empty. Example: a""b
// gives a"b, while "" standing alone gives one empty token.
std::vector<XString> Tokenise(const std::wstring& text) {
    std::vector<XString> tokens;
    const size_t n = text.size();
    size_t i = 0;
    for (;;) {
        while (i < n && IsSeparator(text[i])) ++i;
        if (i >= n) break;
        std::wstring token;
        const size_t start = i;
        bool quoted = false;
        while (i < n) {
            const wchar_t c = text[i];
            if (c == L'"') {
                const bool pair = i + 1 < n && text[i + 1] == L'"';
                const bool alone = i == start && (i + 2 >= n || IsSeparator(text[i + 2]));
                if (pair && !alone) {
                    token += L'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            if (!quoted && IsSeparator(c)) break;
            token += c;
            ++i;
        }
        tokens.emplace_back(token);
    }
    return tokens;
}

// Uses iswspace, so it strips any wide white space, a wider set than the tokeniser's four
// separators; null gives an empty string.
std::wstring Trim(const wchar_t* text) {
    std::wstring s = text ? text : L"";
    size_t begin = 0, end = s.size();
    while (begin < end && std::iswspace(s[begin])) ++begin;
    while (end > begin && std::iswspace(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

}  // namespace

SetupCommandLine::SetupCommandLine(const XString& folder)
    : exeFolder(folder.IsEmpty() ? GetExeFolder() : folder) {}

void SetupCommandLine::Parse(const wchar_t* commandLine) {
    is32Bit = isArm = isSilent = isAuto = isXP = false;
    params.clear();
    const std::wstring trimmed = Trim(commandLine);
    text = trimmed;
    tokens = Tokenise(trimmed);
    // Inserted after tokenising, so the loop below starts at 1 and the folder is never taken for a
    // switch or a parameter.
    tokens.insert(tokens.begin(), exeFolder);
    for (size_t i = 1; i < tokens.size(); ++i) {
        const XString& token = tokens[i];
        const std::wstring t = token.ToStd();
        if (t == L"/32") is32Bit = true;
        else if (t == L"/arm") isArm = true;
        else if (t == L"/S") isSilent = true;
        else if (t == L"/auto") isAuto = true;
        else if (t == L"/xp") isXP = true;
        else if (t == L"/log") isLog = true;
        else if (t.compare(0, 3, L"/D:") == 0) {
            installFolder = XString(t.substr(3));
            RemoveEndBS(installFolder);
        } else if (t.empty() || t[0] != L'/') {
            params.push_back(token);
        }
    }
}

XString SetupCommandLine::GetCommandLine(int index) const {
    return index >= 0 && size_t(index) < tokens.size() ? tokens[size_t(index)] : XString();
}

XString SetupCommandLine::GetParam(int index) const {
    return index >= 0 && size_t(index) < params.size() ? params[size_t(index)] : XString();
}
