/*
 * Decides whether a folder is one an uninstall leaves alone by bringing the path and each
 * system-named folder into one form and comparing them ordinally without regard to case.
 * ComparablePath does the normalising, with SizedText growing the buffers of the two path calls;
 * IsProtectedFolder answers drive and share roots at once, then checks each PROTECTED_FOLDERS
 * entry.
 */
#include "setup/protectedfolder.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>

namespace {

// The folders the system names that an uninstall leaves alone (beside every root).
constexpr int PROTECTED_FOLDERS[] = {
    CSIDL_WINDOWS,         CSIDL_SYSTEM,                 CSIDL_SYSTEMX86,
    CSIDL_PROGRAM_FILES,   CSIDL_PROGRAM_FILESX86,       CSIDL_PROGRAM_FILES_COMMON,
    CSIDL_PROGRAM_FILES_COMMONX86,
    CSIDL_PROFILE,         CSIDL_DESKTOPDIRECTORY,       CSIDL_PERSONAL,
    CSIDL_COMMON_DESKTOPDIRECTORY,                       CSIDL_COMMON_DOCUMENTS,
};

constexpr wchar_t LONG_PREFIX[] = L"\\\\?\\";
constexpr wchar_t LONG_UNC_PREFIX[] = L"\\\\?\\UNC\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

// "X:" alone: GetFullPathName would answer that drive's current folder.
bool IsBareDrive(const std::wstring& path) {
    return path.size() == 2 && IsCharAlphaW(path[0]) && path[1] == L':';
}

// A system call that fills a buffer of a size it names: the text, empty on failure.
template <typename Call>
std::wstring SizedText(Call call) {
    // The buffer-less call returns the size with terminator; a filled buffer returns the length
    // without it, so length below size means the text fit, and a second try covers a path that
    // grew meanwhile.
    DWORD size = call(nullptr, 0);
    for (int attempt = 0; attempt < 2 && size != 0; ++attempt) {
        std::wstring text(size, L'\0');
        const DWORD length = call(text.data(), size);
        if (length == 0) break;
        if (length < size) {
            text.resize(length);
            return text;
        }
        size = length;   // grew in between: once more
    }
    return std::wstring();
}

bool SameFolder(const XString& a, const XString& b) {
    return CompareStringOrdinal(a.GetString(), -1, b.GetString(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

XString ComparablePath(const XString& path) {
    std::wstring text = path.ToStd();
    if (text.empty()) return XString();
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    // Example: \\?\UNC\srv\share becomes \\srv\share and \\?\C:\X becomes C:\X; the UNC form is
    // tested first since it begins with the shorter prefix.
    if (StartsWith(text, LONG_UNC_PREFIX))
        text = L"\\\\" + text.substr(wcslen(LONG_UNC_PREFIX));
    else if (StartsWith(text, LONG_PREFIX))
        text = text.substr(wcslen(LONG_PREFIX));
    if (IsBareDrive(text)) text += L'\\';
    const std::wstring full = SizedText([&text](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(text.c_str(), size, buffer, nullptr);
    });
    if (!full.empty()) text = full;
    const std::wstring longer = SizedText([&text](wchar_t* buffer, DWORD size) {
        return GetLongPathNameW(text.c_str(), buffer, size);
    });
    // GetLongPathName fails for a path that does not exist, leaving the full form.
    if (!longer.empty()) text = longer;
    while (text.size() > 1 && text.back() == L'\\' && !(text.size() == 3 && text[1] == L':'))
        text.pop_back();
    return XString(text);
}

int IsProtectedFolder(const XString& path) {
    const XString folder = ComparablePath(path);
    if (folder.IsEmpty()) return 0;
    if (PathIsRootW(folder.GetString()) || PathIsUNCServerShareW(folder.GetString())) return 1;
    for (const int csidl : PROTECTED_FOLDERS) {
        wchar_t known[MAX_PATH] = {};
        // System folders that cannot be named here are skipped.
        if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, known)) || !known[0])
            continue;
        if (SameFolder(folder, ComparablePath(known))) return 1;
    }
    return 0;
}
