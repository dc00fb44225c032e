/*
 * Works out what an elevated start should run for a launcher item. CanRunAsAdmin screens out
 * folders and shortcuts to folders. PrepareRunAs keeps the path itself when the shell can elevate
 * it directly. Otherwise it reads the file type's command through g_runAsAssocQuery, expands its
 * environment variables, splits it with SplitAssocCommand and checks the program with FindProgram.
 */
#include "launcher/runas.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <vector>

#include "common/path.h"

namespace {

// Whether path ends with extension (with its dot), ignoring case.
bool HasExtension(const std::wstring& path, const wchar_t* extension) {
    const size_t length = wcslen(extension);
    return path.size() >= length &&
           CompareStringOrdinal(path.c_str() + path.size() - length, int(length), extension, int(length), TRUE) ==
               CSTR_EQUAL;
}

// The command of verb (null: the default verb) for path; false when the type has none.
bool QueryCommand(const std::wstring& path, const wchar_t* verb, std::wstring& command) {
    std::vector<wchar_t> buffer(RUNAS_ASSOC_CHARS, L'\0');
    DWORD size = RUNAS_ASSOC_CHARS;
    // ASSOCF_NOTRUNCATE makes a command longer than the buffer fail instead of arriving cut. The
    // last character is forced to a terminator afterwards, so the copy always ends inside the
    // buffer.
    if (FAILED(g_runAsAssocQuery(ASSOCF_INIT_IGNOREUNKNOWN | ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, path.c_str(), verb,
                                 buffer.data(), &size)))
        return false;
    buffer.back() = L'\0';
    command = buffer.data();
    return true;
}

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Held {
    // Held only releases and never adds a reference, so it must receive an interface already
    // owned, as the COM out-parameters below deliver.
    ~Held() {
        if (object) object->Release();
    }
    T* object = nullptr;
};

// Whether program names an existing file. A bare name ("regedit.exe", as some file types
// register it) is searched for the way the system starts it and becomes the full path found.
bool FindProgram(std::wstring& program) {
    // A separator or drive colon marks a path, which is only checked for existence. A bare name
    // such as "regedit.exe" goes to SearchPathW, with ".exe" as the default extension.
    if (program.find_first_of(L"\\/:") != std::wstring::npos) return FileExists(XString(program.c_str()));
    std::vector<wchar_t> found(RUNAS_EXPAND_CHARS, L'\0');
    const DWORD n = SearchPathW(nullptr, program.c_str(), L".exe", RUNAS_EXPAND_CHARS, found.data(), nullptr);
    // SearchPathW returns the copied length without the terminator, or the needed size when the
    // buffer is too small, so n at or above the capacity means a cut result.
    if (n == 0 || n >= RUNAS_EXPAND_CHARS || !FileExists(XString(found.data()))) return false;
    program.assign(found.data(), n);
    return true;
}

}  // namespace

HRESULT(WINAPI* g_runAsAssocQuery)(ASSOCF, ASSOCSTR, LPCWSTR, LPCWSTR, LPWSTR, DWORD*) = AssocQueryStringW;

bool IsShortcutToFolder(const std::wstring& path) {
    Held<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link.object))))
        return false;
    Held<IPersistFile> file;
    if (FAILED(link.object->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.object))) ||
        FAILED(file.object->Load(path.c_str(), STGM_READ)))
        return false;
    PIDLIST_ABSOLUTE list = nullptr;
    if (FAILED(link.object->GetIDList(&list)) || !list) return false;
    Held<IShellItem> item;
    const HRESULT made = SHCreateItemFromIDList(list, IID_IShellItem, reinterpret_cast<void**>(&item.object));
    // The item list is freed as soon as the item is made, on success and failure alike.
    CoTaskMemFree(list);
    if (FAILED(made)) return false;
    SFGAOF attributes = 0;
    if (FAILED(item.object->GetAttributes(SFGAO_FOLDER | SFGAO_STREAM, &attributes))) return false;
    return (attributes & (SFGAO_FOLDER | SFGAO_STREAM)) == SFGAO_FOLDER;
}

bool CanRunAsAdmin(const std::wstring& path) {
    if (IsDirectory(XString(path.c_str()))) return false;
    if (HasExtension(path, L".lnk")) return !IsShortcutToFolder(path);
    return true;
}

bool PrepareRunAs(const std::wstring& path, const std::wstring& arguments, std::wstring& program,
                  std::wstring& parameters) {
    program = path;
    parameters = arguments;
    if (IsDirectory(XString(path.c_str())) || HasExtension(path, L".lnk") || HasExtension(path, L".url")) return true;
    std::wstring command;
    if (QueryCommand(path, L"runas", command)) return true;
    if (!QueryCommand(path, L"open", command) && !QueryCommand(path, nullptr, command)) return false;
    std::vector<wchar_t> expanded(RUNAS_EXPAND_CHARS, L'\0');
    const DWORD needed = ExpandEnvironmentStringsW(command.c_str(), expanded.data(), RUNAS_EXPAND_CHARS);
    // needed counts the terminator, so a result of exactly RUNAS_EXPAND_CHARS still fits, and
    // anything larger would have been cut.
    if (needed == 0 || needed > RUNAS_EXPAND_CHARS) return false;
    if (!SplitAssocCommand(expanded.data(), path, arguments, program, parameters)) return false;
    return FindProgram(program);
}

bool SplitAssocCommand(const std::wstring& command, const std::wstring& document, const std::wstring& arguments,
                       std::wstring& program, std::wstring& parameters) {
    size_t start = command.find_first_not_of(L' ');
    if (start == std::wstring::npos) return false;
    size_t rest = 0;
    std::wstring found;
    if (command[start] == L'"') {
        // A quoted program runs to the next quote, spaces included; rest then starts just after
        // it.
        const size_t close = command.find(L'"', start + 1);
        if (close == std::wstring::npos) return false;
        found = command.substr(start + 1, close - start - 1);
        rest = close + 1;
    } else {
        size_t end = std::wstring::npos;
        // An unquoted program ends at the first ".exe" that is followed by a blank or the end. So
        // "C:\Program Files\App\app.exe %1" yields "C:\Program Files\App\app.exe". Without such an
        // ".exe" the program ends at the first blank.
        for (size_t at = start; at + 4 <= command.size(); ++at) {
            if (CompareStringOrdinal(command.c_str() + at, 4, L".exe", 4, TRUE) == CSTR_EQUAL &&
                (at + 4 == command.size() || command[at + 4] == L' ')) {
                end = at + 4;
                break;
            }
        }
        if (end == std::wstring::npos) {
            const size_t blank = command.find(L' ', start);
            end = blank == std::wstring::npos ? command.size() : blank;
        }
        found = command.substr(start, end - start);
        rest = end;
    }
    if (found.empty()) return false;

    std::wstring built;
    bool hadDocument = false;
    for (size_t i = rest; i < command.size(); ++i) {
        const wchar_t c = command[i];
        // A '%' that is the last character is kept as it stands.
        if (c != L'%' || i + 1 == command.size()) {
            built += c;
            continue;
        }
        const wchar_t next = command[++i];
        if (next == L'%') {
            built += L'%';
        } else if (next == L'*') {
            built += arguments;
        } else if (next == L'1' || next == L'l' || next == L'L') {
            hadDocument = true;
            // After an opening quote the template already quotes the placeholder. For example, the
            // template "C:\x.exe" "%1" /a with document D:\f.txt gives the parameters "D:\f.txt"
            // /a once trimmed.
            if (!built.empty() && built.back() == L'"')
                built += document;
            else
                built += L'"' + document + L'"';
        }
    }
    const size_t first = built.find_first_not_of(L' ');
    // Leading and trailing blanks left by the template are cut; a string of only blanks becomes
    // empty.
    built = first == std::wstring::npos ? std::wstring() : built.substr(first, built.find_last_not_of(L' ') - first + 1);
    if (!hadDocument) {
        if (!built.empty()) built += L' ';
        built += L'"' + document + L'"';
    }
    program = found;
    parameters = built;
    return true;
}
