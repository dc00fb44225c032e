// SetupLanguageList: the languages a package offers (its language files) and the one chosen.
//
// An entry is made from a file name: its display name is the file's title (the name without
// folder and extension), "Korean" shown as "한국어". The choice follows the Windows UI
// language through the language table (its name, then its sub-language tag), else "English",
// else the first entry's display name.
#pragma once
#include <windows.h>

#include <vector>

#include "common/xstring.h"

class XZipArchive;

struct SetupLanguageEntry {
    XString displayName;
    XString fileName;
};

class SetupLanguageList {
public:
    // Empties the list and the selection.
    void Clear();
    // Appends an entry made from fileName (only its last component is kept).
    void Add(const XString& fileName);
    // Selects the first entry whose file name is name + ".ini" or name + ".lang" (case
    // ignored). False, and the selection unchanged, when there is none.
    bool SetLanguage(const XString& name);
    // The title of the selected entry's file ("English" for "English.lang"); empty when none.
    XString GetLanguage() const;
    // The selected entry's file name; empty when none is selected.
    XString GetCurrentFile() const;
    // Chooses by uiLanguage as described above; nothing when the list is empty.
    void ChooseLanguage(LANGID uiLanguage);
    // The list from the archive entries under langFolder (case ignored, no extension filter),
    // then the choice.
    void ScanZip(const XZipArchive& zip, const XString& langFolder, LANGID uiLanguage);
    // The list from the files of folder ending in extension, then the choice. False when none.
    bool ScanFolder(const XString& folder, const XString& extension, LANGID uiLanguage);

    int current = -1;                        // index into entries, -1 until one is selected
    std::vector<SetupLanguageEntry> entries; // in the order found
    XString englishFile;                     // "English.ini" or "English.lang" (the last); or empty
};
