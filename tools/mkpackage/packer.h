// The package writer: lays out [stub][7z archive][ZIP][INI block][trailer][trailing bytes] as
// the setup stub reads them. Plain C++ and zlib only, so that it builds for the build machine
// (the mkpackage program) and for the tests alike. The same inputs give the same bytes: ZIP
// entries carry a fixed time stamp (1980-01-01 00:00) and are deflated by zlib at level 9.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mkpackage {

using Bytes = std::vector<uint8_t>;

// The trailer: INI size, INI CRC-32, version, signature; its offset is a multiple of this.
constexpr size_t TRAILER_SIZE = 16;
constexpr uint8_t TRAILER_VERSION = 1;
constexpr char TRAILER_SIGNATURE[] = "VEMTOxX";
// The whole-file CRC starts here: the stub's header area is left out.
constexpr uint64_t CRC_START = 512;

struct PackFile {
    std::string name;        // inside the ZIP, '/' as separator
    Bytes data;
    bool stored = false;     // true: method 0, else deflated
};

struct PackInput {
    Bytes stub;
    Bytes archive;           // the 7z archive, empty when none
    std::vector<PackFile> files;
    std::string config;      // [vemto] config
    uint64_t packTime = 0;   // [vemto] pack_time, seconds since 1970
    Bytes trailing;          // after the trailer (a signature, say)
};

// Where the pieces of a written package lie.
struct PackLayout {
    uint64_t zipOffset = 0, zipSize = 0;
    uint64_t iniOffset = 0, iniSize = 0;
    uint64_t trailerOffset = 0;
    uint32_t crcTotal = 0, iniCrc = 0;
};

// The ZIP of the files alone: local headers, central directory, end record, no comment.
// False (with a message) when a name is empty or longer than 65535 bytes or there are more
// than 65535 files or a size reaches 4 GiB.
bool BuildZip(const std::vector<PackFile>& files, Bytes& zip, std::string& error);
// The whole package into out; layout (may be null) tells where its pieces lie.
bool BuildPackage(const PackInput& input, Bytes& out, PackLayout* layout, std::string& error);
// CRC-32 (reflected 0xEDB88320, inverted before and after), continued from previous.
uint32_t Crc32(uint32_t previous, const uint8_t* data, size_t length);

}  // namespace mkpackage
