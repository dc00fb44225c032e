/*
 * Builds the package in memory. BuildZip writes each file's local header and body into the ZIP
 * while collecting the matching central directory records in a second buffer, then appends that
 * directory and the end record. BuildPackage lays out stub, archive and that ZIP, then an INI
 * block padded so the trailer starts at a multiple of TRAILER_SIZE, then the trailer and the
 * trailing bytes. The fixed DOS time and date and level 9 deflate make equal inputs give equal
 * bytes.
 */
#include "packer.h"

#include <zlib.h>

namespace mkpackage {

namespace {

constexpr uint16_t ZIP_VERSION = 20;
constexpr uint16_t DOS_TIME = 0;        // 00:00:00
constexpr uint16_t DOS_DATE = 0x0021;   // 1980-01-01
// Sizes and offsets go into 32-bit fields, so the checks use >= and keep every value below this.
constexpr uint64_t ZIP_LIMIT = 0xFFFFFFFFull;
constexpr size_t ZIP_MAX_ENTRIES = 0xFFFF;

// Little-endian, low byte first, truncated to 16 bits: 0x0021 is written as 21 00.
void Put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Low half first, so 0x04034B50 becomes the bytes 50 4B 03 04.
void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void Append(Bytes& out, const Bytes& data) { out.insert(out.end(), data.begin(), data.end()); }

// Raw deflate (no zlib header) of data at level 9.
bool Deflate(const Bytes& data, Bytes& out) {
    z_stream z{};
    // Window bits of -15 give raw deflate with no zlib header or trailer.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // deflateBound is the worst case for one Z_FINISH call, so a single call can finish; if it
    // cannot, the result is not Z_STREAM_END and the function returns false.
    out.resize(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END;
}

}  // namespace

uint32_t Crc32(uint32_t previous, const uint8_t* data, size_t length) {
    uLong crc = previous;
    while (length > 0) {
        // Pieces of at most 1 GiB fit in uInt, and crc32 carries on from the running value, so the
        // result matches one pass over the whole buffer.
        const uInt piece = length > 0x40000000u ? 0x40000000u : uInt(length);
        crc = crc32(crc, data, piece);
        data += piece;
        length -= piece;
    }
    return uint32_t(crc);
}

bool BuildZip(const std::vector<PackFile>& files, Bytes& zip, std::string& error) {
    zip.clear();
    // The end record stores the entry counts in 16-bit fields.
    if (files.size() > ZIP_MAX_ENTRIES) {
        error = "more than 65535 files";
        return false;
    }
    Bytes central;
    for (const PackFile& file : files) {
        if (file.name.empty() || file.name.size() > 0xFFFF) {
            error = "a file name is empty or too long";
            return false;
        }
        Bytes packed;
        if (!file.stored && !Deflate(file.data, packed)) {
            error = "deflate failed for " + file.name;
            return false;
        }
        const Bytes& body = file.stored ? file.data : packed;
        // zip.size() is the offset of this entry's header, so checking it here keeps that offset
        // inside 32 bits.
        if (file.data.size() >= ZIP_LIMIT || body.size() >= ZIP_LIMIT || zip.size() >= ZIP_LIMIT) {
            error = "too large for a ZIP without 64-bit records: " + file.name;
            return false;
        }
        // The CRC is taken over the uncompressed data, even for deflated entries.
        const uint32_t crc = Crc32(0, file.data.data(), file.data.size());
        const uint32_t method = file.stored ? 0 : 8;
        const uint32_t offset = uint32_t(zip.size());
        Put32(zip, 0x04034B50);
        Put16(zip, ZIP_VERSION);
        // Flags are 0: the CRC and sizes are known before the header is written, so no data
        // descriptor follows.
        Put16(zip, 0);
        Put16(zip, method);
        Put16(zip, DOS_TIME);
        Put16(zip, DOS_DATE);
        Put32(zip, crc);
        Put32(zip, uint32_t(body.size()));
        Put32(zip, uint32_t(file.data.size()));
        Put16(zip, uint32_t(file.name.size()));
        Put16(zip, 0);
        zip.insert(zip.end(), file.name.begin(), file.name.end());
        Append(zip, body);

        Put32(central, 0x02014B50);
        Put16(central, ZIP_VERSION);
        Put16(central, ZIP_VERSION);
        Put16(central, 0);
        Put16(central, method);
        Put16(central, DOS_TIME);
        Put16(central, DOS_DATE);
        Put32(central, crc);
        Put32(central, uint32_t(body.size()));
        Put32(central, uint32_t(file.data.size()));
        Put16(central, uint32_t(file.name.size()));
        Put16(central, 0);   // extra
        Put16(central, 0);   // comment
        Put16(central, 0);   // disk
        Put16(central, 0);   // internal attributes
        Put32(central, 0);   // external attributes
        Put32(central, offset);
        central.insert(central.end(), file.name.begin(), file.name.end());
    }
    // The central directory's offset and size in the end record are 32-bit values too.
    if (zip.size() + central.size() >= ZIP_LIMIT) {
        error = "too large for a ZIP without 64-bit records";
        return false;
    }
    const uint32_t centralOffset = uint32_t(zip.size());
    Append(zip, central);
    Put32(zip, 0x06054B50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, uint32_t(files.size()));
    Put16(zip, uint32_t(files.size()));
    Put32(zip, uint32_t(central.size()));
    Put32(zip, centralOffset);
    Put16(zip, 0);
    return true;
}

bool BuildPackage(const PackInput& input, Bytes& out, PackLayout* layout, std::string& error) {
    Bytes zip;
    // On failure out is left as it was.
    if (!BuildZip(input.files, zip, error)) return false;
    out.clear();
    Append(out, input.stub);
    Append(out, input.archive);
    PackLayout where;
    where.zipOffset = out.size();
    where.zipSize = zip.size();
    Append(out, zip);
    // crcTotal covers the bytes from CRC_START to the ZIP's end, without the INI and trailer; an
    // output of 512 bytes or less gets 0.
    const uint64_t zipEnd = out.size();
    where.crcTotal = zipEnd > CRC_START ? Crc32(0, out.data() + CRC_START, size_t(zipEnd - CRC_START)) : 0;

    std::string ini = "[vemto]\r\n";
    ini += "stub_size=" + std::to_string(input.stub.size()) + "\r\n";
    ini += "archive_size=" + std::to_string(input.archive.size()) + "\r\n";
    ini += "data_size=" + std::to_string(zip.size()) + "\r\n";
    ini += "crc_total=" + std::to_string(where.crcTotal) + "\r\n";
    ini += "pack_time=" + std::to_string(input.packTime) + "\r\n";
    // Spaces follow so that zipEnd plus the INI size is a multiple of 16: zipEnd 1000 with a
    // 90-byte INI gives 1090, padded by 14 to 1104.
    ini += "config=" + input.config + "\r\n";
    while ((zipEnd + ini.size()) % TRAILER_SIZE != 0) ini += ' ';
    if (ini.size() > 0xFFFFFFFFull) {
        error = "configuration name too long";
        return false;
    }
    where.iniOffset = zipEnd;
    where.iniSize = ini.size();
    where.iniCrc = Crc32(0, reinterpret_cast<const uint8_t*>(ini.data()), ini.size());
    out.insert(out.end(), ini.begin(), ini.end());

    where.trailerOffset = out.size();
    // 4 + 4 + 1 + 7 bytes make the 16-byte trailer; the signature's terminating NUL is not
    // written.
    Put32(out, uint32_t(ini.size()));
    Put32(out, where.iniCrc);
    out.push_back(TRAILER_VERSION);
    out.insert(out.end(), TRAILER_SIGNATURE, TRAILER_SIGNATURE + 7);
    Append(out, input.trailing);
    // layout is filled in only on success.
    if (layout) *layout = where;
    return true;
}

}  // namespace mkpackage
