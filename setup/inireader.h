// XIniReader: the setup engine's INI reader (the debug INI, "GetIniStr@sss", the version
// check). Reads UTF-16LE (with its mark), UTF-8 (with or without) or another code page, keeps
// sections and entries in file order and answers lookups with names compared without regard
// to case. Of two entries with the same key a lookup returns the first.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/ini.h"   // XIniEntryKind: the entry kinds, shared with the framework's INI file
#include "common/xstring.h"

// Files above this size are first sampled: their first XINI_SAMPLE_SIZE bytes must hold a
// section.
constexpr int64_t XINI_SAMPLE_THRESHOLD = 1000000;
constexpr int64_t XINI_SAMPLE_SIZE = 100000;
// A document gets its section map with its 11th section, a section its entry map with its
// 31st entry; smaller ones are searched in order.
constexpr size_t XINI_SECTION_MAP_AFTER = 10;
constexpr size_t XINI_ENTRY_MAP_AFTER = 30;

struct XIniReaderEntry {
    std::wstring key;
    std::wstring value;
    int32_t multiLine = 0;
    int32_t kind = XINI_KEY_VALUE;
};

struct XIniReaderSection {
    std::wstring name;
    std::vector<std::unique_ptr<XIniReaderEntry>> entries;
    std::unordered_map<std::wstring, XIniReaderEntry*> entryMap;   // folded key -> first entry
};

class XIniReader {
public:
    XIniReader() = default;
    XIniReader(const XIniReader&) = delete;
    XIniReader& operator=(const XIniReader&) = delete;

    // Frees every section and entry.
    void Clear();
    // Reads a whole file (see the sampling above). False when it cannot be opened or read, or
    // the sample holds no section; a file of 0 bytes is an empty document.
    bool LoadFile(const wchar_t* path);
    // Parses a block the caller keeps: fewer than 2 bytes or a failed conversion give false.
    bool Parse(const void* bytes, int64_t length);
    // The value of the first entry key in section, empty when either is missing.
    XString GetString(const wchar_t* section, const wchar_t* key) const;
    // That value as a base-10 integer (leading blanks and a sign allowed, stops at the first
    // other character); 0 when missing.
    int GetInt(const wchar_t* section, const wchar_t* key) const;

    size_t SectionCount() const { return sections.size(); }
    const XIniReaderSection* FindSection(const wchar_t* name) const;
    const XIniReaderEntry* FindEntry(const XIniReaderSection& section, const wchar_t* key) const;

    // Options, all off by default (every user reads with the defaults).
    int32_t keepCommentAfterText = 0;   // 0: text from the first ';' is cut from lines without '='
    int32_t multiLineValues = 0;        // "{{" after '=' starts a value running to "}}"
    int32_t keepCommentLines = 0;       // comment and empty lines kept as entries
    int32_t entriesBeforeSections = 0;  // entries before a section go to a section named ""
    uint32_t codePage = 65001;          // of text without a byte-order mark

private:
    void ParseText();
    bool ReadLine(std::wstring& line);
    void AddLine(const std::wstring& line);
    XIniReaderSection* CurrentOrDefault();
    XIniReaderSection* AddSection(const std::wstring& name);
    void AddEntry(XIniReaderSection& section, std::unique_ptr<XIniReaderEntry> entry);
    void AddKeyValue(const std::wstring& line, bool multiLine);

    std::vector<std::unique_ptr<XIniReaderSection>> sections;
    std::unordered_map<std::wstring, XIniReaderSection*> sectionMap;   // folded name -> section
    std::wstring text;
    size_t cursor = 0;
    XIniReaderSection* current = nullptr;
};

// The value of key in section of an INI file read from disk (UTF-8 unless a byte-order mark
// says otherwise); empty when the file cannot be read or the key is missing.
XString GetIniStr(const wchar_t* file, const wchar_t* section, const wchar_t* key);
// XIniReader::Parse of a block, then GetInt(section, key); 0 when the block cannot be parsed.
int GetIniIntFromBlock(const void* bytes, int64_t length, const wchar_t* section, const wchar_t* key);
