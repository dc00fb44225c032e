// XZipArchive: the setup engine's ZIP reader. Reads the central directory once into a table,
// finds entries by name and extracts an entry whole, stored or deflated, checking its CRC-32
// and size. No ZIP64, no encryption, no archive comment: the end record must be the archive's
// last 22 bytes.
//
// Every size and offset is checked against the stream's size in 64 bits; entries whose sizes
// or offset reach 2 GiB are refused when the archive opens.
#pragma once
#include <cstdint>

#include "common/xstring.h"

class XReadStream;
class XInflate;

constexpr uint32_t XZIP_ERR_SIGNATURE = 0xBAD50000;       // a record signature cannot be read while opening
constexpr uint32_t XZIP_ERR_ENTRY_READ = 0xBAD50001;      // an entry's local header or data cannot be read
constexpr uint32_t XZIP_ERR_DIRECTORY = 0xBAD50002;       // end record, central header or local header damaged
constexpr uint32_t XZIP_ERR_NOT_ZIP = 0xBAD50003;         // no local file header at the start
constexpr uint32_t XZIP_ERR_METHOD = 0xBAD50004;          // encrypted, or neither stored nor deflated
constexpr uint32_t XZIP_ERR_TABLE = 0xBAD50005;           // the entry table cannot grow
constexpr uint32_t XZIP_ERR_ARGUMENT = 0xBAD50006;        // name not convertible, index outside the table
constexpr uint32_t XZIP_ERR_DATA = 0xBAD50008;            // damaged deflate data, or a wrong output length
constexpr uint32_t XZIP_ERR_CRC = 0xBAD50009;             // the output's CRC-32 differs
constexpr uint32_t XZIP_ERR_MEMORY = 0xBAD5000A;          // no memory for an entry read whole
constexpr uint32_t XZIP_ERR_DESTINATION = 0xBAD5000B;     // destination too small, stored sizes differ
constexpr uint32_t XZIP_ERR_EMPTY_NAME = 0xBAD5000C;      // an entry without a name

// Sizes and offsets of an entry stay below this.
constexpr int64_t XZIP_MAX_OFFSET = 0x80000000LL;
// Bytes read from the archive per piece during an extraction.
constexpr int32_t XZIP_READ_PIECE = 32768;
// First capacity of the entry table; it doubles when full.
constexpr int32_t XZIP_FIRST_TABLE_SIZE = 1024;

struct XZipEntry {
    char* name = nullptr;          // OEM code page bytes, '/' made '\', zero-terminated; malloc'ed
    int32_t compressedSize = 0;
    int32_t uncompressedSize = 0;
    uint32_t crc32 = 0;
    int32_t method = 0;            // 0 stored, 8 deflated
    int32_t encrypted = 0;         // always 0: encrypted entries are refused
    int32_t localHeaderOffset = 0;
    int32_t dataOffset = -1;       // found by the first extraction
};

class XZipArchive {
public:
    XZipArchive() noexcept = default;
    ~XZipArchive();
    XZipArchive(const XZipArchive&) = delete;
    XZipArchive& operator=(const XZipArchive&) = delete;

    // Closes what was open, keeps the stream and reads the directory. 1 or 0 (errorCode says
    // why; the entries read so far stay but the archive is to be treated as unusable).
    int Open(XReadStream* stream);
    // Open over a caller's block, which must outlive the archive (not copied, not owned).
    int OpenMemory(const void* data, int64_t size);
    // Index of the first entry whose name equals name without regard to ASCII case ('\' as
    // separator), -1 when none (errorCode untouched) or when the name cannot be converted.
    int FindEntry(const wchar_t* name);
    // Writes the entry's bytes to destination[0, capacity). 1 or 0; the archive stays usable.
    int ExtractEntry(int index, void* destination, int64_t capacity);
    // Deletes an owned stream and frees the entries. The inflater stays for the next archive.
    void Close();

    int EntryCount() const { return entryCount; }
    const XZipEntry* Entry(int index) const { return index >= 0 && index < entryCount ? entries[index] : nullptr; }

    XReadStream* stream = nullptr;
    int32_t ownsStream = 0;        // set by the caller before Open when the archive is to delete it
    uint32_t errorCode = 0;
    int32_t errorDetail = 0;       // always 0

private:
    int Fail(uint32_t code);
    bool SeekTo(int64_t position);
    bool ReadBytes(void* dest, int64_t n);
    bool ReadDirectory();
    bool LocateData(XZipEntry& entry);

    XZipEntry** entries = nullptr;
    int32_t entryCount = 0;
    int32_t tableCapacity = 0;
    XInflate* inflater = nullptr;
    int64_t streamSize = 0;
    bool heldOwned = false;        // ownsStream as it was when the held stream was opened
};
