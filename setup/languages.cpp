/*
 * Keeps the list of language files found in a zip archive or a folder and picks one from the user
 * interface language. ScanZip and ScanFolder clear the list, Add each matching file name, then
 * call ChooseLanguage, which tries SetLanguage with a series of names. current indexes the chosen
 * entry or is -1, and englishFile keeps an English file for use as the fallback.
 */
#include "setup/languages.h"

#include "common/lang.h"
#include "common/trace.h"
#include "setup/pathutil.h"
#include "setup/ziparchive.h"

namespace {

// Widens each byte to one wide character by a plain cast; a null pointer gives an empty string.
XString Widen(const char* text) {
    XString out;
    if (text)
        for (; *text; ++text) out += wchar_t(*text);
    return out;
}

}  // namespace

void SetupLanguageList::Clear() {
    entries.clear();
    current = -1;
    englishFile.Empty();
}

void SetupLanguageList::Add(const XString& name) {
    SetupLanguageEntry entry;
    entry.fileName = GetFileNamePart(name);
    entry.displayName = GetFileBaseName(entry.fileName);
    if (entry.displayName.CompareNoCase(L"Korean") == 0) entry.displayName = L"한국어";
    // When both English.ini and English.lang are present, the one added last is kept.
    if (entry.fileName.CompareNoCase(L"English.ini") == 0 ||
        entry.fileName.CompareNoCase(L"English.lang") == 0)
        englishFile = entry.fileName;
    entries.push_back(entry);
}

bool SetupLanguageList::SetLanguage(const XString& name) {
    const XString ini = name + L".ini";
    const XString lang = name + L".lang";
    // The first entry named name plus ".ini" or ".lang", compared without case, is chosen; when
    // none matches, current keeps its earlier value.
    for (size_t i = 0; i < entries.size(); ++i) {
        const XString& file = entries[i].fileName;
        if (file.CompareNoCase(ini) == 0 || file.CompareNoCase(lang) == 0) {
            current = int(i);
            return true;
        }
    }
    return false;
}

XString SetupLanguageList::GetLanguage() const {
    return current >= 0 ? GetFileBaseName(entries[size_t(current)].fileName) : XString();
}

XString SetupLanguageList::GetCurrentFile() const {
    return current >= 0 ? entries[size_t(current)].fileName : XString();
}

void SetupLanguageList::ChooseLanguage(LANGID uiLanguage) {
    if (entries.empty()) return;
    const LanguageTableRow* row = FindLanguageRow(uiLanguage);
    const XString name = Widen(row ? row->name : nullptr);
    XTrace(L"_SetLangFolderCommon - lang:%s", name.GetString());
    if (!name.IsEmpty() && SetLanguage(name)) return;
    const XString tag = Widen(row ? row->sublanguage : nullptr);
    if (!tag.IsEmpty() && SetLanguage(tag)) return;
    // As a last resort the first entry's own base name is tried, which matches only when that file
    // ends in .ini or .lang; otherwise current stays -1.
    if (!SetLanguage(L"English")) SetLanguage(entries[0].displayName);
}

void SetupLanguageList::ScanZip(const XZipArchive& zip, const XString& langFolder,
                                LANGID uiLanguage) {
    Clear();
    XString prefix = langFolder;
    if (prefix.IsEmpty() || prefix.GetAt(prefix.GetLength() - 1) != L'\\') prefix += L'\\';
    prefix.MakeLower();
    for (int i = 0; i < zip.EntryCount(); ++i) {
        const XZipEntry* entry = zip.Entry(i);
        if (!entry || !entry->name) continue;
        // Entry names are OEM code page bytes.
        const int length = MultiByteToWideChar(CP_OEMCP, 0, entry->name, -1, nullptr, 0);
        // The length counts the terminator, so 1 or less means an empty or unconvertible name.
        if (length <= 1) continue;
        XString name;
        MultiByteToWideChar(CP_OEMCP, 0, entry->name, -1, name.GetBuffer(length), length);
        name.ReleaseBuffer();
        XString lower = name;
        lower.MakeLower();
        if (lower.GetLength() >= prefix.GetLength() &&
            std::wstring_view(lower).substr(0, size_t(prefix.GetLength())) == std::wstring_view(prefix))
            Add(name);
    }
    ChooseLanguage(uiLanguage);
}

bool SetupLanguageList::ScanFolder(const XString& folder, const XString& extension,
                                   LANGID uiLanguage) {
    Clear();
    // Takes the files in folder named * followed by extension; with none the list stays empty, the
    // result is false and no language is chosen.
    for (const XString& file : FindFilesByPattern(JoinPath(folder, L"*" + extension, L"\\")))
        Add(file);
    if (entries.empty()) return false;
    ChooseLanguage(uiLanguage);
    return true;
}
