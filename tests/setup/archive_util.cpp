/*
 * Helpers for the 7z extraction tests: fixed test bytes, small Win32 file operations, running the
 * native 7zz to build archives, and byte patches on finished archives. The patches edit an archive
 * held in memory. After a header was changed, FixHeaderCrcs recomputes the header CRC and then the
 * start-header CRC that covers it.
 */
#include "tests/setup/archive_util.h"

#include <cstring>

#include "setup/crc32.h"

std::string NarrowPath(const std::wstring& path)
{
    std::string out;
    for (wchar_t c : path)
        out += char(c);
    return out;
}

std::string Bytes(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // One linear congruential step per byte, keeping the state's top byte, so the same seed
        // and length always give the same bytes.
        seed = seed * 1664525u + 1013904223u;
        s[i] = char(seed >> 24);
    }
    return s;
}

bool WriteFileText(const std::wstring& path, const std::string& bytes)
{
    // Share mode 0 keeps others from opening the file during the write, and CREATE_ALWAYS
    // truncates an existing file.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    // Succeeds only when every byte was written.
    const bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &n, nullptr) && n == bytes.size();
    CloseHandle(h);
    return ok;
}

FILETIME LastWrite(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA d = {};
    // The return value is not checked: on failure d stays zeroed and the time reads as zero.
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d);
    return d.ftLastWriteTime;
}

bool SetLastWrite(const std::wstring& path, const FILETIME& time)
{
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // The creation and access times are passed as null and left as they are.
    const bool ok = SetFileTime(h, nullptr, nullptr, &time) != FALSE;
    CloseHandle(h);
    return ok;
}

bool ClearReadOnly(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The attributes are cleared whatever they were before, so the result can only report the
    // earlier state.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool Make7z(const std::wstring& archive, const std::wstring& folder,
            const std::vector<std::string>& switches, const std::vector<std::string>& items)
{
    // a adds to an archive, -t7z selects the 7z format, -bd turns off the progress display and -y
    // answers yes to any prompt.
    std::vector<std::string> args = {"a", "-t7z", "-bd", "-y"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back(NativePath(archive));
    for (const std::string& item : items)
        args.push_back(NativePath(folder) + "/" + item);
    return RunNativeTool(k7zz, args) == 0;
}

bool FixHeaderCrcs(std::string& a)
{
    if (a.size() < 32)
        return false;
    uint64_t offset = 0, size = 0;
    memcpy(&offset, &a[12], 8);
    memcpy(&size, &a[20], 8);
    // The start header holds the next header's offset at byte 12 and its size at byte 20, the
    // offset counted from byte 32 where the start header ends. For example, offset 100 with size
    // 50 covers bytes 132 to 181.
    if (offset > a.size() || size > a.size() - 32 - offset)
        return false;
    const uint32_t headerCrc = Crc32Update(0, reinterpret_cast<const uint8_t*>(&a[32 + offset]), size_t(size));
    memcpy(&a[28], &headerCrc, 4);
    // The start-header CRC covers bytes 12 to 31, which include the header CRC just written at 28,
    // so it must be computed second.
    const uint32_t startCrc = Crc32Update(0, reinterpret_cast<const uint8_t*>(&a[12]), 20);
    memcpy(&a[8], &startCrc, 4);
    return true;
}

bool CorruptStoredBytes(std::string& a, const std::string& content)
{
    if (content.size() < 116)
        return false;
    // The 16 bytes at offset 100 of content are searched for, hence the 116-byte minimum. The
    // first byte of the first match, content byte 100, is flipped.
    const size_t at = a.find(content.substr(100, 16));
    if (at == std::string::npos)
        return false;
    a[at] ^= 0x55;
    return true;
}

bool PatchName(std::string& a, const std::wstring& from, const std::wstring& to)
{
    // The texts are matched as their raw UTF-16 bytes, two per character.
    const std::string f(reinterpret_cast<const char*>(from.data()), from.size() * 2);
    const std::string t(reinterpret_cast<const char*>(to.data()), to.size() * 2);
    const size_t at = a.find(f);
    if (at == std::string::npos)
        return false;
    // Only the first match is replaced. A different length would shift every later byte, and the
    // archive's offsets would no longer match.
    a.replace(at, f.size(), t);
    return true;
}
