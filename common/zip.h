// XSkinZip: the members of a ZIP archive stored without compression, served from memory.
//
// The whole archive (at most XZIP_MAX_ARCHIVE_SIZE bytes) is copied into page-file-backed
// memory; the central directory becomes a name map, and each member is handed out as a pointer
// and size inside that memory, without copies. Compressed or encrypted members, an archive
// comment, ZIP64 and spanning are not supported. Member names are folded for the lookup: A to
// Z lower-cased and '/' turned into '\'. The uninstaller's reduced build has no such reader.
#pragma once
#if !TOVIK_REDUCED
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Largest archive accepted.
constexpr uint32_t XZIP_MAX_ARCHIVE_SIZE = 0xA00000;

// Error codes (the file open and read failures report XSTREAM_ERR_READ, 0xBAD10000, with the
// stream's Win32 error).
enum XZipError : uint32_t {
    XZIP_ERR_TOO_LARGE = 0x0BADB505,       // the archive exceeds XZIP_MAX_ARCHIVE_SIZE
    XZIP_ERR_SIGNATURE_READ = 0xBAD50000,  // a record signature could not be read
    XZIP_ERR_LOCAL_HEADER = 0xBAD50001,    // a member's local header or data lies outside the archive
    XZIP_ERR_FORMAT = 0xBAD50002,          // a wrong signature or a truncated record
    XZIP_ERR_NOT_ZIP = 0xBAD50003,         // the archive does not start with a local file header
    XZIP_ERR_UNSUPPORTED = 0xBAD50004,     // a member is compressed, encrypted or has no name
};

class XSkinZip {
public:
    struct ZipFileInfo {
        uint32_t size = 0;                // uncompressed size from the central directory
        uint32_t localHeaderOffset = 0;
        uint32_t dataOffset = 0;          // where the member's bytes start; 0 until looked up
    };
    struct ErrorRecord {
        uint32_t errorCode = 0;
        uint32_t errorDetail = 0;
    };

    XSkinZip() = default;
    ~XSkinZip();
    XSkinZip(const XSkinZip&) = delete;
    XSkinZip& operator=(const XSkinZip&) = delete;

    // Loads the archive at path and reads its directory. False with `error` set when the file
    // cannot be read or is not a stored-ZIP archive of the supported form; the archive is then
    // unusable. A failure to get page-file memory returns false and leaves `error` as it was.
    bool Open(const wchar_t* path);
    // The member's bytes inside the archive's memory and its size, valid until Close. False
    // when the name (folded; callers separate folders with '\') is unknown, without an error
    // code, or when the member's local header or data do not lie inside the archive
    // (`error` set; a later call tries again).
    bool GetFile(const wchar_t* name, const uint8_t** data, uint32_t* fileSize);
    // Unmaps the memory and empties the directory; `error` keeps its value.
    void Close();

    ErrorRecord error;
    std::vector<std::shared_ptr<ZipFileInfo>> entries;   // central-directory order
    std::map<std::wstring, size_t> nameMap;              // folded name -> index into entries
    uint8_t* view = nullptr;                             // the archive's bytes
    HANDLE mapping = nullptr;
    uint32_t size = 0;                                   // the archive's size in bytes

private:
    friend struct XSkinZipTestAccess;
    bool Fail(uint32_t code, uint32_t detail = 0);
    // Creates the page-file memory for an archive of archiveSize bytes; false leaves `error`.
    bool MapArchive(uint32_t archiveSize);
    // Reads the directory of the archive in `view`; on failure the archive is closed.
    bool ReadDirectory();
    bool ReadDirectoryRecords();
};

// Folds a member name as the directory does: A to Z lower-cased, '/' turned into '\'.
std::wstring XZipFoldName(const std::wstring& name);
#endif
