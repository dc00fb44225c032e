/*
 * Checks a setup package appended to this executable and serves its files. CheckPackageIntegrity
 * searches backwards for the trailer, reads and CRC-checks the INI block just before it into info,
 * checks that stub, archive and ZIP fit before that block, checks the whole-file CRC, then reads
 * the ZIP into zipBytes and opens zip over that memory. ReadWholeFile reads from the ZIP only when
 * packageMode and zipOpen are both true, and from the folders otherwise. A failed check leaves zip
 * closed and zipOpen false.
 */
#include "setup/package.h"

#include <cstring>
#include <vector>

#include "common/ini.h"
#include "common/stream.h"
#include "setup/crc32.h"
#include "setup/pathutil.h"
#include "setup/setupbox.h"
#include "skin/console.h"

namespace {

// Little-endian: p[0] is the lowest byte.
uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The box has no owner window and is system-modal, so it shows even before any setup window
// exists.
void ShowPackageBox(const wchar_t* format, const wchar_t* path) {
    XString text;
    text.Format(format, path);
    SetupMessageBox(nullptr, text, SETUP_BOX_CAPTION, MB_SYSTEMMODAL | MB_ICONWARNING);
}

// A [vemto] size as the package's signed 32-bit field: -1 when it does not fit.
int64_t SizeField(const XIniFile& ini, const wchar_t* key) {
    // A value of VEMTO_SIZE_LIMIT or above, for example 0x80000000, becomes -1, which CheckLayout
    // and CheckPackageCrc both refuse.
    const uint64_t value = ini.GetUInt64(L"vemto", key);
    return value < VEMTO_SIZE_LIMIT ? int64_t(value) : -1;
}

// An existing file, not a folder. Unlike FileExists, a name that cannot be looked at counts
// as absent, so that the search goes on to the base folder.
bool IsFile(const XString& path) {
    // A path whose attributes cannot be read gives INVALID_FILE_ATTRIBUTES and is therefore
    // treated as absent.
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int64_t SetupPackage::FindTrailer(XReadStream& stream, int64_t fileSize, uint8_t* trailer) {
    // Rounds the size down to a multiple of 16 and steps back one trailer, so the first candidate
    // lies wholly inside the file: a 1000-byte file gives 992 - 16 = 976.
    int64_t candidate = fileSize / VEMTO_TRAILER_SIZE * VEMTO_TRAILER_SIZE - VEMTO_TRAILER_SIZE;
    for (int tried = 0; tried < VEMTO_TRAILER_SEARCH; ++tried, candidate -= VEMTO_TRAILER_SIZE) {
        // An offset of 0 or less leaves no room for the INI block in front, so the search ends
        // there.
        if (candidate <= 0 || stream.Seek(candidate) != candidate) return -1;
        if (!XReadStream::ReadExact(stream, trailer, VEMTO_TRAILER_SIZE)) return -1;
        // The first signature match settles the search: a wrong version byte (byte 8) fails at
        // once instead of searching further back.
        if (std::memcmp(trailer + 9, VEMTO_SIGNATURE, 7) == 0)
            return trailer[8] == VEMTO_VERSION ? candidate : -1;
    }
    return -1;
}

bool SetupPackage::CheckLayout(int64_t iniOffset) const {
    // A negative size means SizeField refused the value.
    if (info.stubSize < 0 || info.archiveSize < 0 || info.dataSize < 0) return false;
    // Each is below 2^31, so the sum cannot overflow.
    return info.stubSize + info.archiveSize + info.dataSize <= iniOffset;
}

bool SetupPackage::CheckPackageIntegrity(const wchar_t* path) {
    // The archive from any earlier call is closed first, so a failed check never leaves an old ZIP
    // open.
    packagePath = path;
    zip.Close();
    zipOpen = false;
    XFileReadStream stream;
    if (!stream.Open(path)) {
        ShowPackageBox(VEMTO_TEXT_CANT_OPEN, path);
        return false;
    }
    bool ok = false;
    uint8_t trailer[VEMTO_TRAILER_SIZE];
    const int64_t trailerOffset = FindTrailer(stream, stream.GetSize(), trailer);
    // FindTrailer gives -1 on failure and otherwise a positive offset.
    if (trailerOffset > 0) {
        const int64_t iniSize = Read32(trailer);
        // The INI block ends where the trailer starts; iniSize <= trailerOffset keeps iniOffset at
        // 0 or above.
        const int64_t iniOffset = trailerOffset - iniSize;
        // ReadPackageInfo must run first, because CheckLayout and CheckPackageCrc both read the
        // info that it fills.
        ok = iniSize > 0 && iniSize <= trailerOffset &&
             ReadPackageInfo(stream, iniOffset, iniSize, Read32(trailer + 4)) &&
             CheckLayout(iniOffset) && CheckPackageCrc(stream, info);
    }
    if (ok) {
        // The ZIP follows the stub and the 7z archive.
        const int64_t zipOffset = info.stubSize + info.archiveSize;
        ok = zipBytes.Alloc(info.dataSize) && info.dataSize > 0 &&
             stream.Seek(zipOffset) == zipOffset &&
             XReadStream::ReadExact(stream, zipBytes.data, info.dataSize);
        // buffer.size is set only after a full read, so a short read leaves it unchanged.
        if (ok) zipBytes.size = info.dataSize;
        // zip reads straight from zipBytes, so zipBytes must stay allocated for as long as the
        // archive is open.
        ok = ok && zip.OpenMemory(zipBytes.data, zipBytes.size) == 1;
    }
    if (!ok) {
        // Undoes any partial open before the box is shown.
        zip.Close();
        ShowPackageBox(VEMTO_TEXT_CHECK_FAILED, path);
        return false;
    }
    zipOpen = true;
    configName = info.config;
    return true;
}

bool SetupPackage::ReadPackageInfo(XReadStream& stream, int64_t offset, int64_t size,
                                   uint32_t expectedCrc) {
    XBuffer block;
    if (offset < 0 || size <= 0 || stream.Seek(offset) != offset || !block.Alloc(size) ||
        !XReadStream::ReadExact(stream, block.data, size))
        return false;
    // Compared with trailer bytes 4 to 7, the CRC-32 of the block started from 0.
    if (Crc32Update(0, block.data, size_t(size)) != expectedCrc) return false;
    XIniFile ini;
    ini.Parse(reinterpret_cast<const char*>(block.data), size_t(size));
    // Text without a single section is refused, even when its CRC matches.
    if (ini.SectionCount() == 0) return false;
    info.stubSize = SizeField(ini, L"stub_size");
    info.archiveSize = SizeField(ini, L"archive_size");
    info.dataSize = SizeField(ini, L"data_size");
    // Only the low 32 bits of crc_total are kept.
    info.crcTotal = uint32_t(ini.GetUInt64(L"vemto", L"crc_total"));
    info.packTime = int64_t(ini.GetUInt64(L"vemto", L"pack_time"));
    info.config = ini.GetStringOrDefault(L"vemto", L"config", L"");
    return true;
}

bool SetupPackage::CheckPackageCrc(XReadStream& stream, const VemtoPackageInfo& package) {
    if (package.stubSize < 0 || package.archiveSize < 0 || package.dataSize < 0) return false;
    // The end of the ZIP. Each part is below 2^31, so this sum cannot overflow.
    const int64_t end = package.stubSize + package.archiveSize + package.dataSize;
    uint32_t crc = 0;
    // When the ZIP ends at or before VEMTO_CRC_START, nothing is read and crcTotal must be 0.
    if (end > VEMTO_CRC_START) {
        if (stream.Seek(VEMTO_CRC_START) != VEMTO_CRC_START) return false;
        std::vector<uint8_t> block(static_cast<size_t>(VEMTO_CRC_BLOCK));
        // Reads in 16384-byte blocks: with an end of 40000, it reads 16384, 16384 and then 6720
        // bytes.
        for (int64_t at = VEMTO_CRC_START; at < end;) {
            const int64_t n = end - at < VEMTO_CRC_BLOCK ? end - at : VEMTO_CRC_BLOCK;
            if (!XReadStream::ReadExact(stream, block.data(), n)) return false;
            crc = Crc32Update(crc, block.data(), size_t(n));
            at += n;
        }
    }
    return crc == package.crcTotal;
}

bool SetupPackage::ReadWholeFile(const wchar_t* name, XBuffer& buffer) {
    XString path = name;
    ToBackslashes(path);
    // Separators are made backslashes before the ZIP lookup or the file open.
    return packageMode && zipOpen ? ReadFromZip(path, buffer) : ReadFromFolder(path, buffer);
}

bool SetupPackage::ReadFromZip(const XString& name, XBuffer& buffer) {
    const int index = zip.FindEntry(name);
    if (index < 0) {
        XScriptDebugPrintf(L"ReadWholeFile()-실패:%s", name.GetString());
        return false;
    }
    const XZipEntry* entry = zip.Entry(index);
    bool ok = false;
    if (!entry) {
        errorCode = XZIP_ERR_ARGUMENT;
    } else {
        // The reader keeps entries below 2 GiB, so this fits any size_t the program runs with.
        const size_t length = size_t(uint32_t(entry->uncompressedSize));
        // The two extra zero bytes end the data as a string of either 8-bit or 16-bit characters.
        const size_t total = length + 2;
        if (!buffer.Alloc(int64_t(total))) {
            errorCode = XZIP_ERR_MEMORY;
        } else {
            // The zeros are written before extraction, which fills only the first length bytes.
            buffer.data[length] = 0;
            buffer.data[length + 1] = 0;
            ok = zip.ExtractEntry(index, buffer.data, int64_t(length)) == 1;
            // buffer.size counts the data without the two zeros.
            if (ok) buffer.size = int64_t(length);
            else errorCode = zip.errorCode;
        }
    }
    if (!ok) XScriptDebugPrintf(L"ReadWholeFile()-풀기실패:%s", name.GetString());
    return ok;
}

bool SetupPackage::ReadFromFolder(const XString& name, XBuffer& buffer) {
    XString path = name;
    // Looks for the name as given first, then in baseFolder, then in baseFolder\bin. When none of
    // these exists, the name as given is opened anyway.
    if (!IsFile(path) && !baseFolder.IsEmpty()) {
        const XString inBase = JoinPath(baseFolder, name, L"\\");
        const XString inBin = JoinPath(JoinPath(baseFolder, L"bin", L"\\"), name, L"\\");
        if (IsFile(inBase)) path = inBase;
        else if (IsFile(inBin)) path = inBin;
    }
    XFileReadStream stream;
    // The 2 asks for the same two trailing zero bytes that the ZIP path adds.
    return stream.Open(path) && XReadStream::ReadAll(stream, buffer, 2);
}
