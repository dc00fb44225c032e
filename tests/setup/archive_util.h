// 7z archives for the extraction tests, made at test time by the build machine's 7zz, and the
// small file helpers those tests share.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/image/native_run.h"

constexpr const char* k7zz = "/usr/bin/7zz";

#define REQUIRE_7ZZ()                                                                 \
    do {                                                                              \
        if (!HasNativeTool(k7zz)) GTEST_SKIP() << "7zz (7zip) is needed, under Wine"; \
    } while (0)

// A path (or other ASCII text) for a configuration or INI text: each character as one byte.
std::string NarrowPath(const std::wstring& path);
// n bytes of a fixed pseudo-random sequence chosen by seed.
std::string Bytes(size_t n, uint32_t seed);
// Creates or replaces the file with the bytes; false on failure.
bool WriteFileText(const std::wstring& path, const std::string& bytes);
// The file's last-write time, and setting it; a missing file reads as zero.
FILETIME LastWrite(const std::wstring& path);
bool SetLastWrite(const std::wstring& path, const FILETIME& time);
// True when the file is read-only; it is writable afterwards either way.
bool ClearReadOnly(const std::wstring& path);
// 7zz a -t7z ARCHIVE with the switches, on the items of the folder (wildcards allowed).
bool Make7z(const std::wstring& archive, const std::wstring& folder,
            const std::vector<std::string>& switches, const std::vector<std::string>& items);
// Recomputes a 7z file's header CRCs after its bytes were changed (the header uncompressed,
// "-mhc=off"); false when the start header points outside the bytes.
bool FixHeaderCrcs(std::string& archive);
// Changes one byte of an entry stored uncompressed ("-mx=0") whose data is content (at least
// 116 bytes); false when the data is not found.
bool CorruptStoredBytes(std::string& archive, const std::string& content);
// Replaces the UTF-16 text from by to (same length) in the bytes; false when absent.
bool PatchName(std::string& archive, const std::wstring& from, const std::wstring& to);
