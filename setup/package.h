// SetupPackage: the package appended to the setup stub, and the files read from it.
//
// Layout (little-endian): [stub][7z archive][ZIP][INI block][trailer][anything]. The 16-byte
// trailer (INI size, INI CRC-32, version 1, "VEMTOxX") lies at a multiple of 16 within the
// last VEMTO_TRAILER_SEARCH blocks of the file; the INI block before it describes the rest in
// its [vemto] section. The check trusts none of those numbers: every size and offset is
// computed in 64 bits and must describe ranges inside the file, in that order.
//
// In folder mode (a development layout chosen by the debug INI) there is no package: files
// are read from the current folder or the base folder.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "common/buffer.h"
#include "common/xstring.h"
#include "setup/ziparchive.h"

class XReadStream;

constexpr int64_t VEMTO_TRAILER_SIZE = 16;
constexpr uint8_t VEMTO_VERSION = 1;
constexpr char VEMTO_SIGNATURE[] = "VEMTOxX";   // trailer bytes 9 to 15
// Trailer offsets tried, backwards from the end of the file.
constexpr int VEMTO_TRAILER_SEARCH = 2048;
// The whole-file CRC leaves out the stub's header area.
constexpr int64_t VEMTO_CRC_START = 512;
constexpr int64_t VEMTO_CRC_BLOCK = 16384;
// The stub, archive and ZIP sizes are signed 32-bit numbers: this and above are refused.
constexpr uint64_t VEMTO_SIZE_LIMIT = 0x80000000ull;

constexpr wchar_t VEMTO_TEXT_CANT_OPEN[] = L"Can't open file: %s";
constexpr wchar_t VEMTO_TEXT_CHECK_FAILED[] =
    L"Installer intergrity check has failed. Please try downloading the installation file again. "
    L"\r\n\r\n%s";

// The [vemto] section of the INI block.
struct VemtoPackageInfo {
    int64_t stubSize = 0;      // where the 7z archive starts
    int64_t archiveSize = 0;
    int64_t dataSize = 0;      // the ZIP's size
    uint32_t crcTotal = 0;     // CRC-32 from VEMTO_CRC_START to the end of the ZIP
    int64_t packTime = 0;      // seconds since 1970-01-01 UTC
    XString config;            // the configuration file inside the ZIP
};

class SetupPackage {
public:
    SetupPackage() = default;
    SetupPackage(const SetupPackage&) = delete;
    SetupPackage& operator=(const SetupPackage&) = delete;

    // Finds the trailer, checks the INI block, the sizes and the whole-file CRC, and reads the
    // ZIP into memory and opens it. On failure it has shown its box (no owner) and false.
    bool CheckPackageIntegrity(const wchar_t* path);
    // Reads size bytes at offset, compares their CRC-32 with expectedCrc and parses them; the
    // text must hold a section. Fills info.
    bool ReadPackageInfo(XReadStream& stream, int64_t offset, int64_t size, uint32_t expectedCrc);
    // The CRC-32 of [VEMTO_CRC_START, end of the ZIP) compared with info.crcTotal.
    bool CheckPackageCrc(XReadStream& stream, const VemtoPackageInfo& package);
    // One file of the package ('/' or '\' as separator), or of the folders in folder mode, read
    // whole into buffer with two zero bytes after the data (buffer.size counts the data).
    // Failures in package mode are written to the script debug output and leave errorCode set.
    bool ReadWholeFile(const wchar_t* name, XBuffer& buffer);

    XString packagePath;         // the checked file
    bool packageMode = true;     // false: files come from the folders
    XString baseFolder;          // folder mode: the configuration's folder
    XString configName;          // the configuration file: the package's, or the debug INI's
    VemtoPackageInfo info;
    XBuffer zipBytes;            // the ZIP, held as long as the archive is open
    XZipArchive zip;
    bool zipOpen = false;
    uint32_t errorCode = 0;      // of the last failed ReadWholeFile in package mode

private:
    // Offset of the trailer (filled into trailer) or -1 when the search fails.
    int64_t FindTrailer(XReadStream& stream, int64_t fileSize, uint8_t* trailer);
    bool CheckLayout(int64_t iniOffset) const;
    bool ReadFromZip(const XString& name, XBuffer& buffer);
    bool ReadFromFolder(const XString& name, XBuffer& buffer);
};
