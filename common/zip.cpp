/*
 * Copies a ZIP archive whose members are stored uncompressed into page-file-backed memory and
 * hands out each member as a pointer into that memory. Open copies the file into the view made by
 * MapArchive. ReadDirectoryRecords then walks the central directory from the end record and fills
 * entries and nameMap. GetFile looks up a name and, on first use, finds and caches the member's
 * data offset from its local header. Failures are recorded through Fail, and a failure inside Open
 * closes the archive again.
 */
#include "common/zip.h"

#if !TOVIK_REDUCED
#include "common/stream.h"

#include <algorithm>

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr int64_t kEndRecordSize = 22;
constexpr int64_t kCentralHeaderSize = 46;
constexpr int64_t kLocalHeaderSize = 30;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint32_t kAttributeDirectory = 0x10;

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool ReadU32(XReadStream& stream, uint32_t& value) {
    uint8_t bytes[4];
    if (!XReadStream::ReadExact(stream, bytes, 4)) return false;
    value = U32(bytes);
    return true;
}

// Lowers only A to Z; every other character, non-ASCII letters included, is left as it is, so the
// result matches the keys built by XZipFoldName.
void LowerAscii(std::wstring& text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    }
}

}  // namespace

std::wstring XZipFoldName(const std::wstring& name) {
    std::wstring folded = name;
    LowerAscii(folded);
    std::replace(folded.begin(), folded.end(), L'/', L'\\');
    return folded;
}

XSkinZip::~XSkinZip() {
    Close();
}

bool XSkinZip::Fail(uint32_t code, uint32_t detail) {
    error = {code, detail};
    return false;
}

// Each handle is nulled after it is released, so a second Close does nothing more. The error pair
// is left alone so it can still be read after a failed Open.
void XSkinZip::Close() {
    if (view) UnmapViewOfFile(view);
    view = nullptr;
    if (mapping) CloseHandle(mapping);
    mapping = nullptr;
    size = 0;
    entries.clear();
    nameMap.clear();
}

bool XSkinZip::Open(const wchar_t* path) {
    Close();
    XFileReadStream file;
    if (!file.Open(path)) return Fail(XSTREAM_ERR_READ, file.GetLastError());
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(file.GetHandle(), &fileSize)) return Fail(XSTREAM_ERR_READ, ::GetLastError());
    if (fileSize.QuadPart < 0 || fileSize.QuadPart > XZIP_MAX_ARCHIVE_SIZE)
        return Fail(XZIP_ERR_TOO_LARGE);
    const uint32_t archiveSize = uint32_t(fileSize.QuadPart);

    if (!MapArchive(archiveSize)) return false;
    // The file is copied into the view rather than mapped, so later reads touch only memory. The
    // error detail is taken before Close, which must not disturb it.
    if (archiveSize > 0 && !XReadStream::ReadExact(file, view, archiveSize)) {
        const DWORD detail = file.GetLastError();
        Close();
        return Fail(XSTREAM_ERR_READ, detail);
    }
    size = archiveSize;
    return ReadDirectory();
}

bool XSkinZip::MapArchive(uint32_t archiveSize) {
    // An empty file still gets one page, so that its check fails like any other short file.
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                 std::max<uint32_t>(archiveSize, 1), nullptr);
    if (!mapping) return false;
    view = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    if (!view) {
        Close();
        return false;
    }
    return true;
}

bool XSkinZip::ReadDirectory() {
    if (!ReadDirectoryRecords()) {
        Close();
        return false;
    }
    return true;
}

bool XSkinZip::ReadDirectoryRecords() {
    XMemoryReadStream stream;
    stream.Attach(view, size);

    uint32_t signature = 0;
    if (!ReadU32(stream, signature)) return Fail(XZIP_ERR_SIGNATURE_READ);
    if (signature != kLocalHeaderSignature) return Fail(XZIP_ERR_NOT_ZIP);

    // The end record must be the last 22 bytes: no archive comment.
    if (size < kEndRecordSize) return Fail(XZIP_ERR_FORMAT);
    uint8_t end[kEndRecordSize];
    // Seek's result is compared with its target, so a seek that lands elsewhere counts as a format
    // error. Example: the end record of a 1000-byte file is read from byte 978.
    if (stream.Seek(size - kEndRecordSize) != size - kEndRecordSize ||
        !XReadStream::ReadExact(stream, end, kEndRecordSize) || U32(end) != kEndRecordSignature)
        return Fail(XZIP_ERR_FORMAT);

    const int64_t directoryOffset = U32(end + 16);
    if (stream.Seek(directoryOffset) != directoryOffset) return Fail(XZIP_ERR_SIGNATURE_READ);
    for (;;) {
        if (!ReadU32(stream, signature)) return Fail(XZIP_ERR_SIGNATURE_READ);
        // The walk ends at the first end-record signature, so the entry count in the end record is
        // never used.
        if (signature == kEndRecordSignature) return true;
        if (signature != kCentralHeaderSignature) return Fail(XZIP_ERR_FORMAT);

        // The 42 bytes after the signature; offsets below are relative to them.
        uint8_t h[kCentralHeaderSize - 4];
        if (!XReadStream::ReadExact(stream, h, sizeof h)) return Fail(XZIP_ERR_FORMAT);
        const uint16_t flags = U16(h + 4);
        const uint16_t method = U16(h + 6);
        const uint32_t uncompressedSize = U32(h + 20);
        const uint16_t nameLength = U16(h + 24);
        const uint16_t extraLength = U16(h + 26);
        const uint16_t commentLength = U16(h + 28);
        const uint32_t externalAttributes = U32(h + 34);
        const uint32_t localHeaderOffset = U32(h + 38);
        // Only stored (method 0), unencrypted, named members are accepted; one such member fails
        // the whole archive.
        if (method != 0 || (flags & kFlagEncrypted) || nameLength == 0)
            return Fail(XZIP_ERR_UNSUPPORTED);

        std::string rawName(nameLength, '\0');
        if (!XReadStream::ReadExact(stream, rawName.data(), nameLength)) return Fail(XZIP_ERR_FORMAT);
        // Names are decoded with the thread's ANSI code page. The first call measures the result,
        // and the second converts into a string of exactly that length.
        const int wideLength = MultiByteToWideChar(CP_THREAD_ACP, 0, rawName.data(), nameLength, nullptr, 0);
        if (wideLength <= 0) return Fail(XZIP_ERR_FORMAT);
        std::wstring name(size_t(wideLength), L'\0');
        MultiByteToWideChar(CP_THREAD_ACP, 0, rawName.data(), nameLength, name.data(), wideLength);

        // Extra field and comment are skipped; the entry must end inside the archive.
        const int64_t next = stream.GetPosition() + int64_t(extraLength) + int64_t(commentLength);
        if (next > int64_t(size) || stream.Seek(next) != next) return Fail(XZIP_ERR_FORMAT);

        // Members with the directory attribute bit get no entry and no name in the map.
        if (externalAttributes & kAttributeDirectory) continue;
        auto info = std::make_shared<ZipFileInfo>();
        info->size = uncompressedSize;
        info->localHeaderOffset = localHeaderOffset;
        entries.push_back(std::move(info));
        // A repeated folded name maps to the later entry; the earlier one stays in entries but can
        // no longer be looked up.
        nameMap[XZipFoldName(name)] = entries.size() - 1;
    }
}

bool XSkinZip::GetFile(const wchar_t* name, const uint8_t** data, uint32_t* fileSize) {
    if (!view || !name || !data || !fileSize) return false;
    // Only A to Z are lowered here and '/' is kept, so a name must already use '\' to match the
    // folded keys.
    std::wstring key = name;
    LowerAscii(key);
    const auto found = nameMap.find(key);
    if (found == nameMap.end()) return false;
    ZipFileInfo& info = *entries[found->second];

    // A dataOffset of 0 means not yet resolved. A resolved offset lies past the 30-byte local
    // header, so it is never 0.
    if (info.dataOffset == 0) {
        // Sums in 64 bits: the header, its name and extra field, and then the data must all
        // lie inside the archive.
        const uint64_t headerOffset = info.localHeaderOffset;
        if (headerOffset + kLocalHeaderSize > size) return Fail(XZIP_ERR_LOCAL_HEADER);
        XMemoryReadStream stream;
        stream.Attach(view, size);
        if (stream.Seek(int64_t(headerOffset)) != int64_t(headerOffset))
            return Fail(XZIP_ERR_LOCAL_HEADER);
        uint32_t signature = 0;
        if (!ReadU32(stream, signature)) return Fail(XZIP_ERR_LOCAL_HEADER);
        if (signature != kLocalHeaderSignature) return Fail(XZIP_ERR_FORMAT);
        uint8_t h[kLocalHeaderSize - 4];
        if (!XReadStream::ReadExact(stream, h, sizeof h)) return Fail(XZIP_ERR_LOCAL_HEADER);
        // Example: a header at 0 with a 9-byte name and no extra field puts the data at 39, so a
        // 100-byte member then needs a size of at least 139.
        const uint64_t dataOffset = headerOffset + kLocalHeaderSize + U16(h + 22) + U16(h + 24);
        if (dataOffset > size || dataOffset + info.size > size) return Fail(XZIP_ERR_LOCAL_HEADER);
        // The offset is cached only after every check passes, so a failed lookup is tried again in
        // full on the next call.
        info.dataOffset = uint32_t(dataOffset);
    }
    *data = view + info.dataOffset;
    *fileSize = info.size;
    return true;
}
#endif
