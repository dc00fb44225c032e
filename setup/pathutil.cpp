/*
 * Free helpers for path text, folder creation, window placement, file search and %NAME% expansion.
 * The text routines compare separators as single characters on XString copies; only ToBackslashes
 * changes its argument. The Win32 wrappers use fixed buffers and return an empty string, or do
 * nothing, when a call fails or its result would not fit. ExpandPercentVariables falls back to
 * ReadProgramFilesDir for the two Program Files variables.
 */
#include "setup/pathutil.h"

#include <cstdlib>
#include <cwchar>

#include "common/dpi.h"
#include "common/path.h"

namespace {

// A result that fills this buffer is taken as truncated and refused.
constexpr DWORD kModulePathLength = 1040;
constexpr DWORD kTempPathLength = 260;
// A size in bytes, as RegQueryValueExW counts it.
constexpr DWORD kProgramFilesBytes = 1024;
constexpr wchar_t kDefaultProgramFiles[] = L"C:\\Program Files";

bool EndsWithSlash(const XString& path)
{
    if (path.IsEmpty())
        return false;
    const wchar_t last = path.GetAt(path.GetLength() - 1);
    return last == L'\\' || last == L'/';
}

}  // namespace

XString JoinPath(const XString& first, const XString& second, const XString& separator)
{
    XString rest = second;
    const int n = separator.GetLength();
    if (n > 0) {
        // Example: JoinPath("a\\", "\\b", "\\") drops the leading separator of "\\b" and gives
        // "a\\b".
        if (rest.Compare(separator) == 0)
            rest.Empty();
        else if (rest.GetLength() >= n && rest.Left(n).Compare(separator) == 0)
            rest = rest.Mid(n);
    }
    // With an empty separator, n is 0 and the two parts are simply concatenated.
    const bool endsWithSeparator = n > 0 && first.GetLength() >= n && first.Right(n).Compare(separator) == 0;
    return endsWithSeparator ? first + rest : first + separator + rest;
}

XString ToBackslashes(XString& path)
{
    // Changes the caller's string and also returns a copy of it.
    path.Replace(L'/', L'\\');
    return path;
}

int DigPath(const XString& path)
{
    if (IsDirectory(path))
        return 1;
    const wchar_t* text = path.GetString();
    const int n = path.GetLength();
    const wchar_t* first = wcschr(text, L'\\');
    // Starts after the first backslash so that a drive such as "C:" is not created. For
    // "C:\\a\\b\\c" the loop creates "C:\\a" and then "C:\\a\\b".
    for (int i = first ? int(first - text) + 1 : 0; i < n; ++i) {
        if (text[i] == L'\\')
            CreateDirectoryW(path.Left(i).GetString(), nullptr);
    }
    // Creation failures are ignored, so the result is decided by checking the folder again
    // afterwards.
    CreateDirectoryW(text, nullptr);
    return IsDirectory(path) ? 1 : 0;
}

void AddEndBS(XString& path)
{
    if (!path.IsEmpty() && !EndsWithSlash(path))
        path += L'\\';
}

void RemoveEndBS(XString& path)
{
    if (EndsWithSlash(path))
        path.Delete(path.GetLength() - 1);
}

XString GetFileNamePart(const XString& path)
{
    for (int i = path.GetLength() - 1; i >= 0; --i) {
        const wchar_t c = path.GetAt(i);
        // '|' also ends a folder part here, which the other routines do not do.
        if (c == L'\\' || c == L'/' || c == L'|')
            return path.Mid(i + 1);
    }
    return path;
}

XString GetLastPathComponent(const XString& path)
{
    XString copy = path;
    ToBackslashes(copy);
    // Only one trailing backslash is removed: "a\\b\\" gives "b".
    if (!copy.IsEmpty() && copy.GetAt(copy.GetLength() - 1) == L'\\')
        copy.Delete(copy.GetLength() - 1);
    const int slash = copy.ReverseFind(L'\\');
    return slash < 0 ? copy : copy.Mid(slash + 1);
}

XString GetFileBaseName(const XString& path)
{
    wchar_t name[_MAX_FNAME] = {};
    // When _wsplitpath_s fails, for example on a name too long for _MAX_FNAME, the result is
    // empty.
    if (_wsplitpath_s(path.GetString(), nullptr, 0, nullptr, 0, name, _MAX_FNAME, nullptr, 0) != 0)
        return XString();
    return XString(name);
}

XString GetPathExtension(const XString& path)
{
    for (int i = path.GetLength() - 1; i >= 0; --i) {
        const wchar_t c = path.GetAt(i);
        // Stopping at a separator or a drive colon keeps a dot in a folder name out of the result:
        // "a.b\\c" gives empty, and "c.tar.gz" gives ".gz".
        if (c == L'/' || c == L':' || c == L'\\')
            return XString();
        if (c == L'.')
            return path.Mid(i);
    }
    return XString();
}

XString ReplaceExtension(const XString& path, const XString& extension)
{
    XString ext = extension;
    if (!ext.IsEmpty() && ext.GetAt(0) == L'.')
        ext = ext.Mid(1);
    const int dot = path.ReverseFind(L'.');
    // Example: "x.png" with ".bmp" gives "x.bmp", and "x" with "bmp" gives "x.bmp".
    return (dot < 0 ? path : path.Left(dot)) + L"." + ext;
}

XString GetModulePath()
{
    wchar_t buffer[kModulePathLength] = {};
    const DWORD n = GetModuleFileNameW(nullptr, buffer, kModulePathLength);
    // GetModuleFileNameW returns the full buffer length when it truncates the path, so that result
    // is refused.
    return n == 0 || n >= kModulePathLength ? XString() : XString(buffer, int(n));
}

XString GetTempFolder()
{
    wchar_t buffer[kTempPathLength + 1] = {};
    // GetTempPathW returns the required size when the buffer is too small; the extra buffer slot
    // holds the terminator.
    const DWORD n = GetTempPathW(kTempPathLength, buffer);
    return n == 0 || n > kTempPathLength ? XString() : XString(buffer, int(n));
}

void MoveWindowIntoWorkArea(HWND window)
{
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return;
    RECT fitted;
    FitRectToWorkArea(rect, fitted);
    // The window is moved only when the fitted rectangle differs from its current one.
    if (EqualRect(&rect, &fitted))
        return;
    MoveWindow(window, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top, TRUE);
}

void CenterWindowInWorkArea(HWND window)
{
    RECT now{}, work{};
    if (!GetWindowRect(window, &now) || !GetMonitorWorkArea(now, work))
        return;
    // 64-bit arithmetic keeps the differences from overflowing. A work area of 0 to 1920 and a
    // width of 800 give left = 560.
    const int64_t width = int64_t(now.right) - now.left, height = int64_t(now.bottom) - now.top;
    const int64_t left = work.left + (int64_t(work.right) - work.left - width) / 2;
    const int64_t top = work.top + (int64_t(work.bottom) - work.top - height) / 2;
    SetWindowPos(window, nullptr, int(left), int(top), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::vector<XString> FindFilesByPattern(const XString& pattern)
{
    std::vector<XString> files;
    const int slash = pattern.ReverseFind(L'\\');
    // The folder part keeps its final backslash, because cFileName holds a bare name; a pattern
    // without a backslash yields bare names.
    const XString folder = slash < 0 ? XString() : pattern.Left(slash + 1);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.GetString(), &found);
    // No match gives an empty list.
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(folder + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

XString ReadProgramFilesDir()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return XString(kDefaultProgramFiles);
    // The extra character stays zero, so the value is terminated even when all 1024 bytes are
    // filled.
    wchar_t value[kProgramFilesBytes / sizeof(wchar_t) + 1] = {};
    DWORD bytes = kProgramFilesBytes;
    DWORD type = 0;
    const LONG r = RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    // A value that is not of a string type is treated like a missing one.
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return XString(kDefaultProgramFiles);
    return XString(value);
}

void ExpandPercentVariables(XString& text)
{
    if (text.IsEmpty() || text.GetAt(0) != L'%')
        return;
    for (int pass = 0; pass < XPATH_MAX_EXPANSIONS; ++pass) {
        // Each pass takes the first pair of '%': in "%TEMP%\\x" the name is TEMP.
        const int open = text.Find(L'%');
        const int close = open < 0 ? -1 : text.Find(L'%', open + 1);
        if (close < 0)
            return;
        const XString name = text.Mid(open + 1, close - open - 1);
        XString value;
        // The size query counts the terminator, so n > 1 means a non-empty value; "%%" gives an
        // empty name and ends the expansion.
        const DWORD n = GetEnvironmentVariableW(name.GetString(), nullptr, 0);
        if (n > 1 && !name.IsEmpty()) {
            wchar_t* buffer = value.GetBuffer(int(n));
            const DWORD got = GetEnvironmentVariableW(name.GetString(), buffer, n);
            // got < n means the value was copied in full; otherwise the value is left empty.
            value.ReleaseBuffer(got < n ? int(got) : 0);
        }
        if (value.IsEmpty() && (name.CompareNoCase(L"ProgramW6432") == 0 || name.CompareNoCase(L"ProgramFiles") == 0))
            value = ReadProgramFilesDir();
        // A name without a value stops the whole expansion, and any later variables stay as they
        // are.
        if (value.IsEmpty())
            return;
        const XString variable = XString(L"%") + name + L"%";
        int64_t occurrences = 0;
        for (int at = text.Find(variable.GetString()); at >= 0; at = text.Find(variable.GetString(), at + variable.GetLength()))
            ++occurrences;
        // The new length is found before replacing: 20 characters holding "%A%" twice, with a
        // 10-character value, give 20 + 2 * 7 = 34.
        const int64_t length = text.GetLength() + occurrences * (int64_t(value.GetLength()) - variable.GetLength());
        // Over the limit the text stays as it is and the expansion ends.
        if (length > XPATH_MAX_EXPANDED)
            return;
        text.Replace(variable.GetString(), value.GetString());
    }
}
