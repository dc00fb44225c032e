/*
 * Turns INI bytes into wide text, splits it into trimmed lines, and files each line into sections
 * and entries kept in file order. Parse decodes the block into `text`. ParseText then pulls lines
 * through ReadLine's `cursor`, and AddLine sorts each line, with `current` naming the section that
 * receives entries; for a multi-line value AddLine pulls further lines itself. AddSection and
 * AddEntry build their hash maps only once the counts pass the thresholds, and FindSection and
 * FindEntry use a map when one exists, else a scan in order. LoadFile and the two free functions
 * wrap this with a file read or a caller's block.
 */
#include "setup/inireader.h"

#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>

namespace {

// iswspace counts spaces, tabs, CR, LF and other wide blanks, so Trimmed removes more than the
// spaces and tabs skipped after '=' in the key-value paths.
bool IsBlank(wchar_t c) { return iswspace(c) != 0; }

// Returns the span between the first and the last non-blank characters; an all-blank string gives
// an empty one, since first reaches last.
std::wstring Trimmed(const std::wstring& s)
{
    size_t first = 0, last = s.size();
    while (first < last && IsBlank(s[first]))
        ++first;
    while (last > first && IsBlank(s[last - 1]))
        --last;
    return s.substr(first, last - first);
}

// The form in which names are compared and mapped.
std::wstring Folded(const wchar_t* name)
{
    // A null name folds to the empty string, so a lookup with nullptr finds the unnamed section ""
    // when one exists.
    std::wstring folded(name ? name : L"");
    for (wchar_t& c : folded)
        c = wchar_t(towlower(c));
    return folded;
}

// A value in one pair of double quotes, or else single quotes, loses them.
std::wstring Unquoted(const std::wstring& value)
{
    // Example: "a b" in double quotes becomes a b, while a value opening with one kind of quote
    // and closing with the other, or a lone quote, stays as it is; only one outer pair is removed.
    if (value.size() >= 2) {
        const wchar_t q = value.front();
        if ((q == L'"' || q == L'\'') && value.back() == q)
            return value.substr(1, value.size() - 2);
    }
    return value;
}

// Closes the handle on every return path of LoadFile.
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : handle(h) {}
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    HANDLE handle;
};

// Reads n bytes from the file's current position into a zero-filled block of n + 2 bytes.
bool ReadBlock(HANDLE file, int64_t n, std::vector<uint8_t>& block)
{
    try {
        // size_t(n) is exact because LoadFile passes at most INT_MAX - 1 bytes; a failed
        // allocation gives false instead of an exception.
        block.assign(size_t(n) + 2, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    DWORD read = 0;
    // A short read counts as failure, so a file that shrinks after its size was taken is refused.
    return ReadFile(file, block.data(), DWORD(n), &read, nullptr) && int64_t(read) == n;
}

}  // namespace

void XIniReader::Clear()
{
    sections.clear();
    sectionMap.clear();
    text.clear();
    cursor = 0;
    current = nullptr;
}

bool XIniReader::LoadFile(const wchar_t* path)
{
    // Earlier content is dropped even when the load then fails.
    Clear();
    if (!path)
        return false;
    FileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.handle, &size))
        return false;
    if (size.QuadPart == 0)
        return true;
    // One read call takes the whole file, so it must fit in one.
    if (size.QuadPart >= INT_MAX)
        return false;
    std::vector<uint8_t> block;
    // Example: for a 2,000,000-byte file, a throwaway reader with default options and code page
    // first parses the first 100,000 bytes; with no section header there the file is refused,
    // otherwise the file pointer is rewound and the whole file is read.
    if (size.QuadPart > XINI_SAMPLE_THRESHOLD) {
        if (!ReadBlock(file.handle, XINI_SAMPLE_SIZE, block))
            return false;
        XIniReader sample;
        if (!sample.Parse(block.data(), XINI_SAMPLE_SIZE) || sample.SectionCount() == 0)
            return false;
        LARGE_INTEGER start = {};
        if (!SetFilePointerEx(file.handle, start, nullptr, FILE_BEGIN))
            return false;
    }
    if (!ReadBlock(file.handle, size.QuadPart, block))
        return false;
    // The block is parsed with this reader's own options and code page; Parse copies what it
    // needs, so block may be freed on return.
    Parse(block.data(), size.QuadPart);
    return true;
}

bool XIniReader::Parse(const void* bytes, int64_t length)
{
    if (!bytes || length < 2 || length >= INT_MAX)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    try {
        // A UTF-16LE mark means the rest is copied as wide characters directly; count halves the
        // remaining bytes, so an odd last byte is ignored, e.g. 7 bytes give 2 characters.
        if (p[0] == 0xFF && p[1] == 0xFE) {
            const size_t count = size_t(length - 2) / 2;
            text.resize(count);
            if (count)
                memcpy(&text[0], p + 2, count * sizeof(wchar_t));
        } else {
            // Without a mark the reader's codePage applies; a UTF-8 mark is skipped and forces
            // UTF-8 whatever codePage says.
            UINT page = codePage;
            if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
                p += 3;
                length -= 3;
                page = CP_UTF8;
            }
            // strnlen stops at the first zero byte, so bytes after an embedded zero are not
            // converted.
            const int n = int(strnlen(reinterpret_cast<const char*>(p), size_t(length)));
            text.clear();
            if (n > 0) {
                const int wide = MultiByteToWideChar(page, 0, reinterpret_cast<const char*>(p), n, nullptr, 0);
                // The first call only measures; a result of 0 means the conversion failed, and the
                // second call must then fill exactly that many characters.
                if (wide <= 0)
                    return false;
                text.resize(size_t(wide));
                if (MultiByteToWideChar(page, 0, reinterpret_cast<const char*>(p), n, &text[0], wide) != wide)
                    return false;
            }
        }
        // Parse does not call Clear, so sections from an earlier parse stay and the new lines are
        // merged into them by name.
        cursor = 0;
        current = nullptr;
        ParseText();
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The entries hold their own copies, so the decoded text is released once parsing ends.
    text.clear();
    text.shrink_to_fit();
    return true;
}

bool XIniReader::ReadLine(std::wstring& line)
{
    // Gives false only when nothing is left, so a final line feed adds no empty line: "a\r\nb\n"
    // gives "a" and "b".
    if (cursor >= text.size())
        return false;
    line.clear();
    while (cursor < text.size() && text[cursor] != L'\n') {
        // Every CR is dropped, not only one before the line feed.
        if (text[cursor] != L'\r')
            line += text[cursor];
        ++cursor;
    }
    if (cursor < text.size())
        ++cursor;   // the line feed
    line = Trimmed(line);
    return true;
}

void XIniReader::ParseText()
{
    std::wstring line;
    // ReadLine and AddLine share cursor: AddLine may take extra lines for a multi-line value, and
    // this loop resumes after them.
    while (ReadLine(line))
        AddLine(line);
}

XIniReaderSection* XIniReader::CurrentOrDefault()
{
    if (current)
        return current;
    // With entriesBeforeSections off this gives null, and the callers then discard lines that lie
    // outside any section.
    if (!entriesBeforeSections)
        return nullptr;
    const XIniReaderSection* unnamed = FindSection(L"");
    // The unnamed section is made at its first use and then reused; it also becomes current, so
    // later lines go there without another lookup.
    current = unnamed ? const_cast<XIniReaderSection*>(unnamed) : AddSection(L"");
    return current;
}

XIniReaderSection* XIniReader::AddSection(const std::wstring& name)
{
    auto section = std::make_unique<XIniReaderSection>();
    section->name = name;
    XIniReaderSection* added = section.get();
    sections.push_back(std::move(section));
    // Example: adding the 11th section fills the map with all 11 names; from the 12th on only the
    // newcomer is inserted.
    if (sections.size() > XINI_SECTION_MAP_AFTER) {
        if (sectionMap.empty()) {
            for (auto& s : sections)
                sectionMap.emplace(Folded(s->name.c_str()), s.get());
        } else {
            sectionMap.emplace(Folded(name.c_str()), added);
        }
    }
    return added;
}

void XIniReader::AddEntry(XIniReaderSection& section, std::unique_ptr<XIniReaderEntry> entry)
{
    XIniReaderEntry* added = entry.get();
    section.entries.push_back(std::move(entry));
    // The 31st entry builds the map from all 31; later ones add only themselves. Comment, blank
    // and plain entries are keyed too, by their text.
    if (section.entries.size() > XINI_ENTRY_MAP_AFTER) {
        // emplace keeps an existing key: the first entry of a key stays the one found.
        if (section.entryMap.empty()) {
            for (auto& e : section.entries)
                section.entryMap.emplace(Folded(e->key.c_str()), e.get());
        } else {
            section.entryMap.emplace(Folded(added->key.c_str()), added);
        }
    }
}

void XIniReader::AddKeyValue(const std::wstring& line, bool multiLine)
{
    XIniReaderSection* section = CurrentOrDefault();
    if (!section)
        return;
    // AddLine calls this only with a line holding '=', so the key is the trimmed text before the
    // first '='.
    const size_t equals = line.find(L'=');
    std::wstring key = Trimmed(line.substr(0, equals));
    // A line such as "=value" has an empty key and is dropped.
    if (key.empty())
        return;
    size_t start = equals + 1;
    while (start < line.size() && (line[start] == L' ' || line[start] == L'\t'))
        ++start;
    auto entry = std::make_unique<XIniReaderEntry>();
    entry->key = std::move(key);
    if (multiLine) {
        // The value is the text between "{{" and the first "}}", with the joining CR LF pairs and
        // inner blanks kept; without any "}}" it runs to the end.
        const size_t open = line.find(L"{{", start);
        const size_t close = line.find(L"}}", open + 2);
        entry->value = line.substr(open + 2, close == std::wstring::npos ? std::wstring::npos : close - open - 2);
        entry->multiLine = 1;
    } else {
        // Example: a line holding name = followed by "My App" in double quotes gives the value My
        // App.
        entry->value = Unquoted(Trimmed(line.substr(start)));
    }
    entry->kind = XINI_KEY_VALUE;
    AddEntry(*section, std::move(entry));
}

void XIniReader::AddLine(const std::wstring& line)
{
    // Lines arrive trimmed, so an indented ';' also marks a comment.
    if (line.empty() || line[0] == L';') {
        if (!keepCommentLines)
            return;
        if (XIniReaderSection* section = CurrentOrDefault()) {
            auto entry = std::make_unique<XIniReaderEntry>();
            entry->key = line;
            entry->kind = line.empty() ? XINI_BLANK : XINI_COMMENT;
            AddEntry(*section, std::move(entry));
        }
        return;
    }
    // "[ Main ]" opens section Main; a repeated header, matched without case, reopens the existing
    // section, so the entries of both headers are merged.
    if (line.front() == L'[' && line.back() == L']' && line.size() >= 2) {
        const std::wstring name = Trimmed(line.substr(1, line.size() - 2));
        // An empty header ends the current section; the entries that follow are dropped or go to
        // the unnamed section.
        if (name.empty()) {
            current = nullptr;
            return;
        }
        const XIniReaderSection* found = FindSection(name.c_str());
        current = found ? const_cast<XIniReaderSection*>(found) : AddSection(name);
        return;
    }
    const size_t equals = line.find(L'=');
    if (equals != std::wstring::npos) {
        size_t start = equals + 1;
        while (start < line.size() && (line[start] == L' ' || line[start] == L'\t'))
            ++start;
        // Only "{{" directly after '=' and any spaces or tabs starts a multi-line value.
        if (multiLineValues && line.compare(start, 2, L"{{") == 0) {
            std::wstring collected = line;
            // When "}}" is not on the first line, the following lines are appended until one
            // contains "}}" or the text ends; those lines are never sorted on their own.
            if (collected.find(L"}}", start + 2) == std::wstring::npos) {
                std::wstring next;
                while (ReadLine(next)) {
                    collected += L"\r\n";
                    collected += next;
                    if (next.find(L"}}") != std::wstring::npos)
                        break;
                }
            }
            AddKeyValue(collected, true);
            return;
        }
        AddKeyValue(line, false);
        return;
    }
    XIniReaderSection* section = CurrentOrDefault();
    if (!section)
        return;
    std::wstring bare = line;
    // A line without '=' becomes a plain entry keyed by its text: "file.dll ; note" keeps just
    // "file.dll" unless keepCommentAfterText is set.
    if (!keepCommentAfterText) {
        const size_t semicolon = bare.find(L';');
        if (semicolon != std::wstring::npos)
            bare = Trimmed(bare.substr(0, semicolon));
    }
    auto entry = std::make_unique<XIniReaderEntry>();
    entry->key = std::move(bare);
    entry->kind = XINI_PLAIN;
    AddEntry(*section, std::move(entry));
}

const XIniReaderSection* XIniReader::FindSection(const wchar_t* name) const
{
    const std::wstring folded = Folded(name);
    // Once the map exists it alone answers; it holds every section's folded name.
    if (!sectionMap.empty()) {
        const auto it = sectionMap.find(folded);
        return it == sectionMap.end() ? nullptr : it->second;
    }
    for (const auto& s : sections) {
        // The scan returns the first match in file order.
        if (Folded(s->name.c_str()) == folded)
            return s.get();
    }
    return nullptr;
}

const XIniReaderEntry* XIniReader::FindEntry(const XIniReaderSection& section, const wchar_t* key) const
{
    const std::wstring folded = Folded(key);
    if (!section.entryMap.empty()) {
        const auto it = section.entryMap.find(folded);
        return it == section.entryMap.end() ? nullptr : it->second;
    }
    for (const auto& e : section.entries) {
        if (Folded(e->key.c_str()) == folded)
            return e.get();
    }
    return nullptr;
}

XString XIniReader::GetString(const wchar_t* section, const wchar_t* key) const
{
    const XIniReaderSection* s = FindSection(section);
    const XIniReaderEntry* e = s ? FindEntry(*s, key) : nullptr;
    // A present key with an empty value and a missing key both give an empty string.
    return e ? XString(std::wstring_view(e->value)) : XString();
}

int XIniReader::GetInt(const wchar_t* section, const wchar_t* key) const
{
    const XIniReaderSection* s = FindSection(section);
    const XIniReaderEntry* e = s ? FindEntry(*s, key) : nullptr;
    // Example: " 42abc" gives 42, while "x" gives 0, the same as a missing key.
    return e ? int(wcstol(e->value.c_str(), nullptr, 10)) : 0;
}

XString GetIniStr(const wchar_t* file, const wchar_t* section, const wchar_t* key) {
    // Each call reads and parses the whole file again with a fresh reader.
    XIniReader ini;
    if (!ini.LoadFile(file)) return XString();
    return ini.GetString(section, key);
}

int GetIniIntFromBlock(const void* bytes, int64_t length, const wchar_t* section, const wchar_t* key) {
    XIniReader ini;
    // Parse copies the block, so the caller's bytes need to live only for this call.
    return ini.Parse(bytes, length) ? ini.GetInt(section, key) : 0;
}
