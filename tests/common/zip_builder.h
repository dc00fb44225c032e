// Builds ZIP archives of stored members in memory for the tests, with knobs to make them lie.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZipTestMember {
    std::string name;             // as stored (bytes of the thread's ANSI code page)
    std::string data;
    uint16_t method = 0;          // 0 stored, 8 deflated
    uint16_t flags = 0;           // bit 0: encrypted
    uint32_t externalAttributes = 0;
    uint16_t localExtra = 0;      // bytes of extra field in the local header
    uint16_t centralExtra = 0;    // bytes of extra field in the directory entry
    uint16_t comment = 0;         // bytes of comment in the directory entry
    uint16_t claimedComment = 0;  // a comment length written without its bytes (when set)
    // Lies told by the directory entry (used when set).
    bool overrideSize = false;
    uint32_t centralSize = 0;
    bool overrideOffset = false;
    uint32_t localHeaderOffset = 0;
    // Lies told by the local header.
    bool overrideLocalExtraLength = false;
    uint16_t localExtraLength = 0;
    uint32_t localSignature = 0x04034B50;
};

struct ZipTestArchive {
    std::vector<ZipTestMember> members;
    std::string archiveComment;   // after the end record
    bool overrideDirectoryOffset = false;
    uint32_t directoryOffset = 0;

    std::string Build() const {
        std::string out;
        std::vector<uint32_t> offsets;
        for (const ZipTestMember& m : members) {
            offsets.push_back(uint32_t(out.size()));
            Put32(out, m.localSignature);
            Put16(out, 10);                         // version needed
            Put16(out, m.flags);
            Put16(out, m.method);
            Put16(out, 0);                          // time
            Put16(out, 0);                          // date
            Put32(out, 0);                          // CRC-32 (not checked)
            Put32(out, uint32_t(m.data.size()));    // compressed size
            Put32(out, uint32_t(m.data.size()));    // uncompressed size
            Put16(out, uint16_t(m.name.size()));
            Put16(out, m.overrideLocalExtraLength ? m.localExtraLength : m.localExtra);
            out += m.name;
            out.append(m.localExtra, 'E');
            out += m.data;
        }
        const uint32_t directory = uint32_t(out.size());
        for (size_t i = 0; i < members.size(); ++i) {
            const ZipTestMember& m = members[i];
            Put32(out, 0x02014B50);
            Put16(out, 20);                         // version made by
            Put16(out, 10);                         // version needed
            Put16(out, m.flags);
            Put16(out, m.method);
            Put16(out, 0);
            Put16(out, 0);
            Put32(out, 0);
            Put32(out, uint32_t(m.data.size()));
            Put32(out, m.overrideSize ? m.centralSize : uint32_t(m.data.size()));
            Put16(out, uint16_t(m.name.size()));
            Put16(out, m.centralExtra);
            Put16(out, m.claimedComment ? m.claimedComment : m.comment);
            Put16(out, 0);                          // disk
            Put16(out, 0);                          // internal attributes
            Put32(out, m.externalAttributes);
            Put32(out, m.overrideOffset ? m.localHeaderOffset : offsets[i]);
            out += m.name;
            out.append(m.centralExtra, 'X');
            out.append(m.comment, 'C');
        }
        const uint32_t directorySize = uint32_t(out.size()) - directory;
        Put32(out, 0x06054B50);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, uint16_t(members.size()));
        Put16(out, uint16_t(members.size()));
        Put32(out, directorySize);
        Put32(out, overrideDirectoryOffset ? directoryOffset : directory);
        Put16(out, uint16_t(archiveComment.size()));
        out += archiveComment;
        return out;
    }

    static void Put16(std::string& out, uint16_t v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    }
    static void Put32(std::string& out, uint32_t v) {
        Put16(out, uint16_t(v & 0xFFFF));
        Put16(out, uint16_t(v >> 16));
    }
};

#include "common/zip.h"

#include <cstring>

// Opens an archive held in memory the way XSkinZip::Open does once it has read the file.
struct XSkinZipTestAccess {
    static bool OpenBytes(XSkinZip& zip, const std::string& bytes) {
        zip.Close();
        if (bytes.size() > XZIP_MAX_ARCHIVE_SIZE || !zip.MapArchive(uint32_t(bytes.size()))) return false;
        memcpy(zip.view, bytes.data(), bytes.size());
        zip.size = uint32_t(bytes.size());
        return zip.ReadDirectory();
    }
};
