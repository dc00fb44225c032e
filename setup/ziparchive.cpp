/*
 * Reads a ZIP archive from an XReadStream. Open checks for a local header signature at offset 0.
 * ReadDirectory then reads the end record from the stream's last 22 bytes and walks the central
 * directory into a malloc'ed table of XZipEntry pointers, skipping folders. FindEntry converts a
 * wide name to the OEM code page and compares it with the stored names, ignoring ASCII case.
 * ExtractEntry finds an entry's data through its local header once, then reads it in pieces,
 * either copying stored bytes or passing them through the one inflater the archive keeps, and
 * finally checks CRC-32 and length. Every failure goes through Fail, which records errorCode and
 * returns 0.
 */
#include "setup/ziparchive.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/stream.h"
#include "setup/crc32.h"
#include "setup/inflate.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr int64_t kEndRecordSize = 22;
constexpr int64_t kCentralFixedSize = 46;
constexpr int64_t kLocalFixedSize = 30;
constexpr uint32_t kAttributeFolder = 0x10;

// ZIP fields are little-endian, so the lowest byte comes first: the bytes 34 12 read as 0x1234.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// Equal only when both strings end together, so "a\\b" does not match "a\\bc"; bytes outside A-Z
// are compared as they are.
bool EqualNoCaseAscii(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b))
            return false;
    }
    return *a == *b;
}

}  // namespace

// Close keeps the inflater, so it is deleted only here.
XZipArchive::~XZipArchive()
{
    Close();
    delete inflater;
}

// Returning 0 lets int methods and bool methods (as false) both end with return Fail(...).
int XZipArchive::Fail(uint32_t code)
{
    errorCode = code;
    errorDetail = 0;
    return 0;
}

// Moves the stream to an absolute position inside it; false when the position lies outside
// the stream or the stream does not get there.
bool XZipArchive::SeekTo(int64_t position)
{
    // The end of the stream itself is allowed, so an empty tail can still be reached.
    return position >= 0 && position <= streamSize && stream->Seek(position) == position;
}

bool XZipArchive::ReadBytes(void* dest, int64_t n)
{
    return XReadStream::ReadExact(*stream, dest, n);
}

void XZipArchive::Close()
{
    // Deletion follows heldOwned, the flag recorded when this stream was opened, not the
    // ownsStream a caller may already have set for the next one.
    if (heldOwned)
        delete stream;
    heldOwned = false;
    stream = nullptr;
    ownsStream = 0;
    // Names were malloc'ed and entries were allocated with new, so each is freed its own way.
    for (int i = 0; i < entryCount; ++i) {
        free(entries[i]->name);
        delete entries[i];
    }
    free(entries);
    entries = nullptr;
    entryCount = tableCapacity = 0;
}

int XZipArchive::OpenMemory(const void* data, int64_t size)
{
    Close();
    // The memory stream is the archive's own, so ownsStream is set and Close deletes the wrapper,
    // never the caller's block.
    auto* memory = new (std::nothrow) XMemoryReadStream;
    if (!memory)
        return Fail(XZIP_ERR_SIGNATURE);
    memory->Attach(data, size);
    ownsStream = 1;
    return Open(memory);
}

int XZipArchive::Open(XReadStream* newStream)
{
    // The flag the caller set is for the new stream; the one held so far goes by its own.
    const int32_t owns = ownsStream;
    // When the held stream is opened again, clearing heldOwned keeps Close from deleting the very
    // stream that is about to be held.
    if (stream == newStream)
        heldOwned = false;
    Close();
    stream = newStream;
    ownsStream = owns;
    heldOwned = owns != 0;
    errorCode = 0;
    errorDetail = 0;
    if (!stream)
        return Fail(XZIP_ERR_SIGNATURE);
    // Every later SeekTo checks against this size.
    streamSize = stream->GetSize();
    uint8_t signature[4];
    if (streamSize < 4 || !SeekTo(0) || !ReadBytes(signature, 4))
        return Fail(XZIP_ERR_SIGNATURE);
    if (Get32(signature) != kLocalSignature)
        return Fail(XZIP_ERR_NOT_ZIP);
    // A failure inside ReadDirectory has already set errorCode.
    return ReadDirectory() ? 1 : 0;
}

bool XZipArchive::ReadDirectory()
{
    // With no archive comment, the end record is exactly the last kEndRecordSize bytes; any
    // trailing data makes this check fail.
    uint8_t end[kEndRecordSize];
    if (streamSize < kEndRecordSize || !SeekTo(streamSize - kEndRecordSize) ||
        !ReadBytes(end, kEndRecordSize) || Get32(end) != kEndSignature)
        return Fail(XZIP_ERR_DIRECTORY);
    // The end record's 32-bit field at offset 16 is where the central directory starts.
    if (!SeekTo(Get32(end + 16)))
        return Fail(XZIP_ERR_SIGNATURE);
    // Headers are read one after another until the end record's signature comes up where the next
    // central header would be.
    for (;;) {
        uint8_t header[kCentralFixedSize];
        if (!ReadBytes(header, 4))
            return Fail(XZIP_ERR_SIGNATURE);
        const uint32_t signature = Get32(header);
        if (signature == kEndSignature)
            return true;
        if (signature != kCentralSignature || !ReadBytes(header + 4, kCentralFixedSize - 4))
            return Fail(XZIP_ERR_DIRECTORY);
        const uint16_t flags = Get16(header + 8);
        const uint16_t method = Get16(header + 10);
        // Bit 0 of the flags marks encryption; only method 0 (stored) and 8 (deflated) are
        // accepted.
        if ((method != 0 && method != 8) || (flags & 1))
            return Fail(XZIP_ERR_METHOD);
        const uint32_t compressed = Get32(header + 20);
        const uint32_t uncompressed = Get32(header + 24);
        const uint16_t nameLength = Get16(header + 28);
        // The extra-field and comment lengths that follow the name; both are skipped.
        const int64_t skip = int64_t(Get16(header + 30)) + Get16(header + 32);
        const uint32_t attributes = Get32(header + 38);
        const uint32_t localOffset = Get32(header + 42);
        // Keeping each value below 2 GiB lets the int32_t fields of XZipEntry hold it.
        if (compressed >= XZIP_MAX_OFFSET || uncompressed >= XZIP_MAX_OFFSET ||
            localOffset >= XZIP_MAX_OFFSET)
            return Fail(XZIP_ERR_DIRECTORY);
        char* name = static_cast<char*>(malloc(size_t(nameLength) + 1));
        if (!name || !ReadBytes(name, nameLength)) {
            free(name);
            return Fail(XZIP_ERR_DIRECTORY);
        }
        name[nameLength] = 0;
        // The seek comes before the folder check, so a skipped folder still leaves the stream at
        // the next header.
        if (!SeekTo(stream->GetPosition() + skip)) {
            free(name);
            return Fail(XZIP_ERR_DIRECTORY);
        }
        // Folders are dropped before the name check, so a folder with an empty name is not an
        // error.
        if (attributes & kAttributeFolder) {
            free(name);
            continue;
        }
        if (nameLength == 0) {
            free(name);
            return Fail(XZIP_ERR_EMPTY_NAME);
        }
        // Turning separators into backslashes lets FindEntry match Windows-style paths.
        std::replace(name, name + nameLength, '/', '\\');
        if (entryCount == tableCapacity) {
            // The table grows by doubling: 1024, 2048, 4096 slots. Growth is refused once 2^28
            // slots are in use, and a failed realloc leaves the old table and its entries in
            // place.
            const int32_t capacity = tableCapacity ? tableCapacity * 2 : XZIP_FIRST_TABLE_SIZE;
            auto** grown = tableCapacity < (1 << 28)
                               ? static_cast<XZipEntry**>(realloc(entries, sizeof(XZipEntry*) * size_t(capacity)))
                               : nullptr;
            if (!grown) {
                free(name);
                return Fail(XZIP_ERR_TABLE);
            }
            entries = grown;
            tableCapacity = capacity;
        }
        auto* entry = new (std::nothrow) XZipEntry;
        if (!entry) {
            free(name);
            return Fail(XZIP_ERR_TABLE);
        }
        entry->name = name;
        entry->compressedSize = int32_t(compressed);
        entry->uncompressedSize = int32_t(uncompressed);
        entry->crc32 = Get32(header + 16);
        entry->method = method;
        entry->localHeaderOffset = int32_t(localOffset);
        entries[entryCount++] = entry;
    }
}

int XZipArchive::FindEntry(const wchar_t* name)
{
    if (!name) {
        Fail(XZIP_ERR_ARGUMENT);
        return -1;
    }
    const size_t length = wcslen(name);
    // Capping the length keeps length * 3 + 3 within an int.
    if (length > 0x10000000) {
        Fail(XZIP_ERR_ARGUMENT);
        return -1;
    }
    // Room for up to three bytes per character plus the terminator; a 5-character name gets 18
    // bytes.
    const int capacity = int(length) * 3 + 3;
    char* narrow = static_cast<char*>(malloc(size_t(capacity)));
    if (!narrow) {
        Fail(XZIP_ERR_ARGUMENT);
        return -1;
    }
    int written = 0;
    if (length > 0) {
        // With an explicit length the conversion writes no terminator, so one byte is held back
        // for it.
        written = WideCharToMultiByte(CP_OEMCP, 0, name, int(length), narrow, capacity - 1, nullptr, nullptr);
        if (written <= 0) {
            free(narrow);
            Fail(XZIP_ERR_ARGUMENT);
            return -1;
        }
    }
    narrow[written] = 0;
    int found = -1;
    // A linear scan: with duplicate names, the lowest index wins.
    for (int i = 0; i < entryCount; ++i) {
        if (EqualNoCaseAscii(entries[i]->name, narrow)) {
            found = i;
            break;
        }
    }
    free(narrow);
    return found;
}

// Reads the entry's local header once and keeps where its data begin.
bool XZipArchive::LocateData(XZipEntry& entry)
{
    // dataOffset starts at -1, so the local header is read only on the first extraction.
    if (entry.dataOffset >= 0)
        return true;
    uint8_t header[kLocalFixedSize];
    if (!SeekTo(entry.localHeaderOffset) || !ReadBytes(header, 4))
        return Fail(XZIP_ERR_ENTRY_READ);
    if (Get32(header) != kLocalSignature)
        return Fail(XZIP_ERR_DIRECTORY);
    if (!ReadBytes(header + 4, kLocalFixedSize - 4))
        return Fail(XZIP_ERR_ENTRY_READ);
    // The data start from the local header's own name and extra lengths (offsets 26 and 28), which
    // can differ from the central ones: offset 100, name 8 and extra 4 give 142.
    const int64_t data = int64_t(entry.localHeaderOffset) + kLocalFixedSize + Get16(header + 26) + Get16(header + 28);
    if (data >= XZIP_MAX_OFFSET || !SeekTo(data))
        return Fail(XZIP_ERR_ENTRY_READ);
    entry.dataOffset = int32_t(data);
    return true;
}

int XZipArchive::ExtractEntry(int index, void* destination, int64_t capacity)
{
    if (index < 0 || index >= entryCount || !stream)
        return Fail(XZIP_ERR_ARGUMENT);
    XZipEntry& entry = *entries[index];
    if (capacity < 0 || (capacity > 0 && !destination))
        return Fail(XZIP_ERR_DESTINATION);
    // The size is read again so that the bounds below use the stream as it is now.
    streamSize = stream->GetSize();
    if (!LocateData(entry))
        return 0;
    // All of the compressed bytes must lie inside the stream before any is read.
    if (!SeekTo(entry.dataOffset) || int64_t(entry.dataOffset) + entry.compressedSize > streamSize)
        return Fail(XZIP_ERR_ENTRY_READ);
    // A stored entry is copied byte for byte, so its two sizes must agree.
    if (entry.method == 0 && entry.compressedSize != entry.uncompressedSize)
        return Fail(XZIP_ERR_DESTINATION);
    uint8_t* piece = static_cast<uint8_t*>(malloc(XZIP_READ_PIECE));
    if (!piece)
        return Fail(XZIP_ERR_ENTRY_READ);
    // The inflater is made on the first deflated entry and reset by Init for each extraction.
    if (entry.method == 8) {
        if (!inflater)
            inflater = new (std::nothrow) XInflate;
        if (!inflater || !inflater->Init()) {
            free(piece);
            return Fail(XZIP_ERR_DATA);
        }
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    int64_t written = 0;
    // The loop runs over the compressed bytes; for a stored entry of 40000 bytes it reads 32768,
    // then 7232.
    int64_t left = entry.compressedSize;
    uint32_t crc = 0;
    uint32_t failure = 0;
    while (left > 0 && !failure) {
        int64_t n = std::min<int64_t>(left, XZIP_READ_PIECE);
        if (entry.method == 0) {
            // Stored bytes go straight into the destination, so each read is capped by the room
            // left; no room with bytes still to read is a destination error.
            n = std::min(n, capacity - written);
            if (n == 0) {
                failure = XZIP_ERR_DESTINATION;
                break;
            }
            if (!ReadBytes(out + written, n)) {
                failure = XZIP_ERR_ENTRY_READ;
                break;
            }
            crc = Crc32Update(crc, out + written, size_t(n));
            written += n;
        } else {
            if (!ReadBytes(piece, n)) {
                failure = XZIP_ERR_ENTRY_READ;
                break;
            }
            // The inflater's output-full result is reported as a destination error; any other
            // nonzero result means damaged data.
            const uint32_t r = inflater->Inflate(piece, size_t(n));
            if (r) {
                failure = r == XINFLATE_ERR_OUTPUT_FULL ? XZIP_ERR_DESTINATION : XZIP_ERR_DATA;
                break;
            }
            const int64_t produced = int64_t(inflater->outputCount);
            // Only the bytes this piece produced are copied, and only if they fit the room left.
            if (produced > capacity - written) {
                failure = XZIP_ERR_DESTINATION;
                break;
            }
            if (produced > 0) {
                memcpy(out + written, inflater->output, size_t(produced));
                crc = Crc32Update(crc, out + written, size_t(produced));
                written += produced;
            }
        }
        left -= n;
    }
    free(piece);
    if (failure)
        return Fail(failure);
    // The CRC is checked before the length, so a damaged stream with the right length still fails
    // here.
    if (crc != entry.crc32)
        return Fail(XZIP_ERR_CRC);
    if (written != entry.uncompressedSize)
        return Fail(XZIP_ERR_DATA);
    return 1;
}
