/*
 * Parses INI-style text into sections and entries and answers typed lookups. Parse points the
 * cursor fields at the caller's text, ReadLine hands out one line at a time, and ParseLine files
 * each line into the current section, which only a header with a non-empty name sets. Section
 * names and keys match with ASCII case folded, so the last entry for a key wins. The getters
 * convert wide names to UTF-8 for lookup and the stored value back to UTF-16.
 */
#include "common/ini.h"

#include "common/strconv.h"

#include <cstdint>

// Only ASCII A to Z are lowered; other bytes, including those of UTF-8 sequences, stay as they
// are.
void XIniFoldCase(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
}

namespace {

std::string Folded(std::string text) {
    XIniFoldCase(text);
    return text;
}

std::string ToUtf8(const wchar_t* text) {
    std::string out;
    if (text) Utf16ToUtf8(text, -1, out);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// XIniSection

void XIniSection::SetEntry(const XIniEntry& entry) {
    // Entries are keyed by the folded key, so "Name" after "NAME" replaces it, and the stored
    // entry keeps the newer spelling. Blank and comment lines use their own text as key, so all
    // blank lines of a section share one entry.
    entries[Folded(entry.key)] = entry;
}

bool XIniSection::GetEntry(const std::string& key, XIniEntry& out) const {
    auto it = entries.find(Folded(key));
    if (it == entries.end()) return false;
    out = it->second;
    return true;
}

// ---------------------------------------------------------------------------------------------
// XIniFile

XIniFile::~XIniFile() {
    Clear();
}

void XIniFile::Clear() {
    sections.clear();
    // current points into a section just freed, so it is cleared along with them.
    current = nullptr;
}

XIniSection* XIniFile::AddSection(const std::string& name) {
    std::string key = Folded(name);
    auto it = sections.find(key);
    // An existing section is returned as is and keeps the spelling it was first added with.
    if (it != sections.end()) return it->second.get();
    auto section = std::make_unique<XIniSection>();
    section->name = name;
    XIniSection* result = section.get();
    sections.emplace(std::move(key), std::move(section));
    return result;
}

XIniSection* XIniFile::FindSection(const std::string& name) const {
    auto it = sections.find(Folded(name));
    return it == sections.end() ? nullptr : it->second.get();
}

bool XIniFile::Parse(const char* text, size_t size) {
    cursor = text;
    // Sections already present stay, so a second Parse adds to them and replaces matching keys.
    cursorSize = text ? size : 0;
    consumed = 0;
    current = nullptr;   // lines before the first header of this text are dropped

    std::string line;
    while (ReadLine(line)) ParseLine(line);

    // Cleared so no later call can read the caller's buffer after Parse returns.
    cursor = nullptr;
    cursorSize = 0;
    consumed = 0;
    current = nullptr;
    return true;
}

// Takes the next line without its line feed and without carriage returns. False when the text
// is used up (its size reached or a NUL byte met) before any byte of a new line.
bool XIniFile::ReadLine(std::string& line) {
    line.clear();
    // For example, "a\r\nb" gives "a" then "b", while "x\n" gives only "x", because the size is
    // reached before a new line starts.
    if (consumed >= cursorSize || cursor[consumed] == '\0') return false;
    while (consumed < cursorSize) {
        const char c = cursor[consumed];
        if (c == '\0') break;   // ends the whole text; the next call finds it again
        ++consumed;
        if (c == '\n') break;
        if (c != '\r') line += c;
    }
    return true;
}

void XIniFile::ParseLine(std::string& line) {
    TrimString(line);

    if (line.empty()) {
        if (keepComments && current) current->SetEntry({line, std::string(), XINI_BLANK});
        return;
    }

    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        std::string name = line.substr(1, line.size() - 2);
        TrimString(name);
        // A header with an empty name, such as "[ ]", leaves no current section, so lines up to
        // the next valid header are dropped.
        current = name.empty() ? nullptr : AddSection(name);
        return;
    }

    // Only ';' starts a comment line; any other line goes on to the key or plain checks.
    if (line.front() == ';') {
        if (keepComments && current) current->SetEntry({line, std::string(), XINI_COMMENT});
        return;
    }

    // The first '=' splits the line, so "a = b = c" gives key "a" and value "b = c". A line
    // starting with '=' has an empty key and is dropped.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
        if (!current) return;
        std::string key = line.substr(0, equals);
        TrimString(key);
        if (key.empty()) return;
        size_t start = equals + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
        std::string value = line.substr(start);
        TrimString(value);
        // One pair of matching quotes is removed, so "'x'" gives x. A value that opens with one
        // kind of quote and closes with the other is kept whole.
        if (value.size() >= 2 && value.front() == value.back() &&
            (value.front() == '"' || value.front() == '\'')) {
            value = value.substr(1, value.size() - 2);
        }
        current->SetEntry({std::move(key), std::move(value), XINI_KEY_VALUE});
        return;
    }

    if (!current) return;
    // Unless keepSemicolons is set, a plain line loses everything from its first ';', so "abc ;
    // note" is stored as "abc".
    if (!keepSemicolons) {
        const size_t semicolon = line.find(';');
        if (semicolon != std::string::npos) {
            line.erase(semicolon);
            TrimString(line);
        }
    }
    current->SetEntry({line, std::string(), XINI_PLAIN});
}

bool XIniFile::GetString(const wchar_t* section, const wchar_t* key, std::wstring& out,
                         const wchar_t* defaultValue) const {
    XIniEntry entry;
    const XIniSection* found = FindSection(ToUtf8(section));
    if (found && found->GetEntry(ToUtf8(key), entry)) {
        out = Utf8ToUtf16(entry.value);
        return true;
    }
    // A missing section or key gives the default, or an empty string when the default is null, and
    // returns false.
    out = defaultValue ? defaultValue : L"";
    return false;
}

uint64_t XIniFile::GetUInt64(const wchar_t* section, const wchar_t* key) const {
    std::wstring value;
    if (!GetString(section, key, value)) return 0;
    uint64_t number = 0;
    // Only leading digits count, so "12abc" gives 12 and " 5" gives 0, as does a missing key.
    for (size_t i = 0; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i) {
        const uint64_t digit = uint64_t(value[i] - L'0');
        // Stops before number * 10 + digit would exceed UINT64_MAX and returns that maximum
        // instead.
        if (number > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        number = number * 10 + digit;
    }
    return number;
}

std::wstring XIniFile::GetStringOrDefault(const wchar_t* section, const wchar_t* key,
                                          const wchar_t* defaultValue) const {
    std::wstring value;
    GetString(section, key, value, defaultValue);
    return value;
}

int32_t XIniFile::GetInt(const wchar_t* section, const wchar_t* key) const {
    std::wstring value;
    if (!GetString(section, key, value)) return 0;

    // Skips spaces and the control characters from tab through carriage return, then takes one
    // optional sign.
    size_t i = 0;
    while (i < value.size() && (value[i] == L' ' || (value[i] >= L'\t' && value[i] <= L'\r'))) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == L'+' || value[i] == L'-')) {
        negative = value[i] == L'-';
        ++i;
    }
    uint64_t number = 0;
    bool overflow = false;
    for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i) {
        number = number * 10 + uint64_t(value[i] - L'0');
        if (number > UINT32_MAX) {
            overflow = true;
            number = UINT32_MAX;   // keeps the product in range; the remaining digits are read
        }
    }
    uint32_t result = overflow ? UINT32_MAX : uint32_t(number);
    // A negative value is the unsigned negation of its magnitude: "-42" becomes 0u - 42, which
    // converts back to -42.
    if (!overflow && negative) result = 0u - result;
    return int32_t(result);
}
