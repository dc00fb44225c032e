// XIniFile: an INI text held in memory as UTF-8, parsed into sections and entries.
//
// Dialect, line by line: a line feed ends a line, a carriage return is dropped wherever it
// stands, a NUL byte ends the whole text. Lines are trimmed. "[name]" starts (or continues) a
// section; "[]" leaves no section until the next valid header. ";..." is a comment. A line with
// '=' is key = value (one pair of matching quotes around the value is removed; ';' is not
// special there). Any other line is a plain entry whose key is the line up to its first ';'.
// Lines outside a section are dropped. Section names and keys fold case for A to Z only; texts
// stay UTF-8 inside and are answered as UTF-16.
//
// Parsing never fails; running out of memory raises std::bad_alloc out of Parse.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Kinds of entries.
enum XIniEntryKind : int32_t {
    XINI_KEY_VALUE = 2,   // key = value
    XINI_COMMENT = 3,     // a line starting with ';' (kept only with keepComments)
    XINI_BLANK = 4,       // an empty line (kept only with keepComments)
    XINI_PLAIN = 5,       // a line without '=': the line is the key, the value is empty
};

struct XIniEntry {
    std::string key;     // as written, trimmed
    std::string value;
    int32_t kind = XINI_KEY_VALUE;
};

class XIniSection {
public:
    std::string name;                          // as written in the file, trimmed
    std::map<std::string, XIniEntry> entries;  // keyed by the lower-cased key

    // Stores the entry under its lower-cased key, replacing an entry with the same key.
    void SetEntry(const XIniEntry& entry);
    // Copies the entry with that key (case folded for A to Z) into out; false when absent.
    bool GetEntry(const std::string& key, XIniEntry& out) const;
};

class XIniFile {
public:
    XIniFile() = default;
    ~XIniFile();
    XIniFile(const XIniFile&) = delete;
    XIniFile& operator=(const XIniFile&) = delete;

    // Parses size bytes of UTF-8 text (stopping early at a NUL byte) and adds what it finds to
    // the sections already held. The text is only read during the call. Always true.
    bool Parse(const char* text, size_t size);
    // Deletes every section with its entries.
    void Clear();
    // Number of sections held.
    size_t SectionCount() const { return sections.size(); }

    // The section whose name matches (case folded for A to Z), created with the name given
    // when absent.
    XIniSection* AddSection(const std::string& name);
    // The section with that name (case folded for A to Z), null when absent.
    XIniSection* FindSection(const std::string& name) const;

    // The value of key in section, decoded from UTF-8, and true when both exist (an entry of any
    // kind counts); otherwise out = defaultValue (empty when null) and false. Null section or
    // key pointers count as empty names.
    bool GetString(const wchar_t* section, const wchar_t* key, std::wstring& out,
                   const wchar_t* defaultValue = L"") const;
    // The value read as an unsigned 32-bit decimal number taken as signed: leading white space
    // skipped, an optional sign ('-' negates modulo 2^32), digits up to the first non-digit;
    // no digits give 0 and a number beyond 32 bits gives 0xFFFFFFFF (-1). 0 when absent.
    int32_t GetInt(const wchar_t* section, const wchar_t* key) const;
    // The value's leading decimal digits as an unsigned 64-bit number: no sign, no leading
    // white space, stopping at the first other character. 0 when the section, the key or any
    // digit is missing; a number beyond 64 bits gives UINT64_MAX.
    uint64_t GetUInt64(const wchar_t* section, const wchar_t* key) const;
    // The value decoded from UTF-8, or defaultValue (empty when null) when the section or the
    // key is missing.
    std::wstring GetStringOrDefault(const wchar_t* section, const wchar_t* key,
                                    const wchar_t* defaultValue) const;

    bool keepComments = false;     // store comment and blank lines as entries
    bool keepSemicolons = false;   // do not cut a plain line at its first ';'

private:
    bool ReadLine(std::string& line);
    void ParseLine(std::string& line);

    // Parse cursor: the caller's text, its size and the bytes consumed.
    const char* cursor = nullptr;
    size_t cursorSize = 0;
    size_t consumed = 0;
    XIniSection* current = nullptr;   // section that lines are added to, null when none

    std::map<std::string, std::unique_ptr<XIniSection>> sections;   // by lower-cased name
};

// Lower-cases A to Z in place; other bytes stay.
void XIniFoldCase(std::string& text);
