/*
 * Builds test inputs at run time and checks them against reference libraries: seeded sample data,
 * raw deflate and inflate through zlib, a driver that feeds an XInflate in pieces, a bit writer
 * with the fixed Huffman codes for hand-made blocks, ZIP archives with overridable header fields,
 * and PNG files written and decoded by libpng or assembled chunk by chunk. The PNG helpers build
 * on one another: PngChunk frames data with its length and CRC, AssemblePng joins signature,
 * header, extra chunks and IDAT pieces, and ListPngChunks walks a file back into chunks for
 * RecomputePngCrcs and JoinedIdat. Each sample and image generator seeds its own mt19937, so a
 * seed always gives the same bytes.
 */
#include "tests/setup/fixtures.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "setup/inflate.h"

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes SampleText(size_t n, uint32_t seed)
{
    // kWords has exactly 16 entries to match the % 16 below, so adding a word means changing both.
    static const char* const kWords[] = {"launcher ", "group ", "item ", "the ", "skin ", "of ",
                                         "window\r\n", "setup ", "and ", "archive ", "a ", "uninstall ",
                                         "\tvalue=", "[SECTION]\r\n", "shortcut ", "folder "};
    std::mt19937 random(seed);
    Bytes out;
    // The last word can overshoot n by at most 10 bytes (the longest entry is 11), so n + 16
    // avoids a reallocation before the trim.
    out.reserve(n + 16);
    while (out.size() < n) {
        const char* w = kWords[random() % 16];
        out.insert(out.end(), w, w + strlen(w));
    }
    // The trim can cut a word midway; for example, n = 5 with "launcher " drawn first gives
    // "launc".
    out.resize(n);
    return out;
}

Bytes SampleRandom(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out(n);
    for (auto& b : out)
        b = uint8_t(random());
    return out;
}

Bytes SampleMixed(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < n) {
        // Each run draws its kind, then its length, then its content from the same generator, so
        // reordering the draws changes every later byte for a seed.
        const int kind = int(random() % 4);
        // Run lengths are 1 to 600.
        const size_t len = 1 + random() % 600;
        if (kind == 0) {
            // Kind 0 is a run of len copies of a single byte.
            out.insert(out.end(), len, uint8_t(random()));
        } else if (kind == 1) {
            // Kind 1 is noise over the small alphabet 0 to 6.
            for (size_t i = 0; i < len; ++i)
                out.push_back(uint8_t(random() % 7));
        } else if (kind == 2 && out.size() > 40000) {
            // A repeat from far back, to reach long distances.
            const size_t from = out.size() - 32768 + random() % 1000;
            for (size_t i = 0; i < len; ++i)
                out.push_back(out[from + i]);
        } else {
            // Kind 3 lands here, and so does kind 2 while 40000 bytes or fewer exist.
            Bytes t = SampleText(len, uint32_t(random()));
            out.insert(out.end(), t.begin(), t.end());
        }
    }
    out.resize(n);
    return out;
}

Bytes DeflateRaw(const Bytes& data, int level, int strategy)
{
    z_stream z = {};
    // windowBits -15 selects a raw stream with no zlib header or trailer, which is what DeflateRaw
    // and ZlibInflateRaw agree on.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    // deflateBound is the most output one Z_FINISH call can need for this configured stream, so
    // the single deflate call below completes it.
    Bytes out(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // total_out is how much deflate actually wrote.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bool ZlibInflateRaw(const Bytes& stream, Bytes* out, std::string* message)
{
    z_stream z = {};
    // -15 reads the raw format DeflateRaw produces.
    inflateInit2(&z, -15);
    out->clear();
    uint8_t buffer[65536];
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    int r;
    do {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        // Output is drained into *out after every call, so the 64 KiB buffer is reused each round.
        r = inflate(&z, Z_NO_FLUSH);
        out->insert(out->end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (r == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    if (message)
        *message = z.msg ? z.msg : "";
    inflateEnd(&z);
    // Only a stream that reached its end counts; a truncated or damaged stream returns false and
    // keeps its partial output in *out.
    return r == Z_STREAM_END;
}

uint32_t InflatePieces(XInflate& inflater, const Bytes& stream, size_t piece, Bytes* out, bool* finished)
{
    out->clear();
    // A failed Init is reported as XINFLATE_ERR_NO_MEMORY before any Inflate call.
    if (!inflater.Init())
        return XINFLATE_ERR_NO_MEMORY;
    // Piece 0 means one step covering the whole stream. The max with 1 keeps the step positive for
    // an empty stream. Example: a 10-byte stream in pieces of 4 is fed as 4, 4, 2.
    const size_t step = piece ? piece : std::max<size_t>(stream.size(), 1);
    uint32_t result = 0;
    // The second condition gives an empty stream exactly one call with n = 0.
    for (size_t at = 0; at < stream.size() || (at == 0 && stream.empty()); at += step) {
        const size_t n = std::min(step, stream.size() - at);
        result = inflater.Inflate(stream.data() + at, n);
        if (result)
            break;
        // Each successful call's output/outputCount is appended; a call that returns an error
        // contributes none of its output.
        out->insert(out->end(), inflater.output, inflater.output + inflater.outputCount);
        // Once the final block ends, the loop stops even if input remains, so trailing bytes are
        // never fed.
        if (inflater.finished || stream.empty())
            break;
    }
    if (finished)
        *finished = inflater.finished;
    return result;
}

// Bits go in least significant first, filling each byte from bit 0 up; a byte is emitted at 8.
// Example: Put(1,1) then Put(2,2) stores the bits 1,0,1, so buffer is 0b101.
void BitWriter::Put(uint32_t value, int bits)
{
    for (int i = 0; i < bits; ++i) {
        buffer |= ((value >> i) & 1u) << count;
        if (++count == 8) {
            bytes.push_back(uint8_t(buffer));
            buffer = 0;
            count = 0;
        }
    }
}

void BitWriter::PutCode(uint32_t code, int length)
{
    // Codes go out most significant bit first, one Put per bit, so code 0b110 of length 3 is
    // written as 1, 1, 0.
    for (int i = length - 1; i >= 0; --i)
        Put((code >> i) & 1u, 1);
}

Bytes BitWriter::Finish()
{
    // Finish works on a copy and leaves the writer's state untouched, so later Puts continue the
    // same bit stream.
    Bytes out = bytes;
    if (count)
        out.push_back(uint8_t(buffer));
    return out;
}

void PutFixedLiteral(BitWriter& w, int symbol)
{
    // The ranges are 0-143 as 8-bit codes from 0x30, 144-255 as 9-bit codes from 0x190, 256-279 as
    // 7-bit codes from 0 and 280-287 as 8-bit codes from 0xC0. For example, symbol 65 is 0x71 in 8
    // bits and 256 is 0 in 7 bits.
    if (symbol < 144)
        w.PutCode(0x30 + uint32_t(symbol), 8);
    else if (symbol < 256)
        w.PutCode(0x190 + uint32_t(symbol - 144), 9);
    else if (symbol < 280)
        w.PutCode(uint32_t(symbol - 256), 7);
    else
        w.PutCode(0xC0 + uint32_t(symbol - 280), 8);
}

void PutFixedDistance(BitWriter& w, int symbol)
{
    // A fixed distance code is the symbol itself in 5 bits.
    w.PutCode(uint32_t(symbol), 5);
}

namespace {

// ZIP fields are little-endian; Put16 keeps only the low 16 bits of v.
void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// PNG fields are big-endian.
void PutBE32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

}  // namespace

Bytes BuildZip(const std::vector<ZipFixtureEntry>& entries, const std::string& comment)
{
    Bytes out, central;
    for (const auto& e : entries) {
        const uint32_t crc = e.crcOverride >= 0 ? uint32_t(e.crcOverride)
                                                : uint32_t(crc32(0, e.data.data(), uInt(e.data.size())));
        // A non-empty rawPayload takes precedence. Otherwise method 8 is deflated with
        // DeflateRaw's defaults and any other method writes data unchanged.
        Bytes payload = !e.rawPayload.empty() ? e.rawPayload : e.method == 8 ? DeflateRaw(e.data) : e.data;
        const uint32_t compressed = e.compressedOverride >= 0 ? uint32_t(e.compressedOverride) : uint32_t(payload.size());
        const uint32_t uncompressed = e.uncompressedOverride >= 0 ? uint32_t(e.uncompressedOverride) : uint32_t(e.data.size());
        // The offset the central record points to is where this entry's local header starts.
        const uint32_t offset = e.offsetOverride >= 0 ? uint32_t(e.offsetOverride) : uint32_t(out.size());
        // The fields local and central headers share, from "version needed" to the name length.
        auto common = [&](Bytes& b) {
            Put16(b, 20);
            Put16(b, e.flags);
            Put16(b, uint32_t(e.method));
            // The zero word is the modification time and date.
            Put32(b, 0);
            Put32(b, crc);
            Put32(b, compressed);
            Put32(b, uncompressed);
            Put16(b, uint32_t(e.name.size()));
        };
        Put32(out, 0x04034B50);
        common(out);
        // The extra-field length is 4, matching the 4 bytes written after the name.
        Put16(out, 4);
        out.insert(out.end(), e.name.begin(), e.name.end());
        Put32(out, 0xCAFE);   // an extra field the reader skips
        out.insert(out.end(), payload.begin(), payload.end());

        Put32(central, 0x02014B50);
        // Version made by, which only the central record carries, goes before the shared fields.
        Put16(central, 20);
        common(central);
        // The central record has extra length 0, then the comment length, the starting disk and
        // the internal attributes.
        Put16(central, 0);
        Put16(central, 3);   // an entry comment
        Put16(central, 0);
        Put16(central, 0);
        // External attributes set the DOS directory bit (0x10) or the archive bit (0x20).
        Put32(central, e.folder ? 0x10 : 0x20);
        Put32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
        central.insert(central.end(), {'c', 'm', 't'});
    }
    // The central directory begins where the last local record ends.
    const uint32_t directory = uint32_t(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // The end record holds disk numbers 0 and 0, the entry count for this disk and in total, then
    // the directory size, its offset and the comment length; counts are cut to 16 bits.
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint32_t(entries.size()));
    Put16(out, uint32_t(entries.size()));
    Put32(out, uint32_t(central.size()));
    Put32(out, directory);
    Put16(out, uint32_t(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
}

namespace {

// libpng's reports stay quiet: the sweep feeds it thousands of damaged files.
void QuietError(png_structp png, png_const_charp)
{
    // Jumps back to the setjmp in DecodePngWithLibpng, so a damaged file makes it return false
    // without printing anything.
    png_longjmp(png, 1);
}

void QuietWarning(png_structp, png_const_charp) {}

void WriteToBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

struct ReadCursor {
    const Bytes* bytes;
    size_t at;
};

void ReadFromBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // Reading past the end goes through png_error, which reaches QuietError's longjmp.
    if (cursor->at + length > cursor->bytes->size())
        png_error(png, "read past the end");
    memcpy(data, cursor->bytes->data() + cursor->at, length);
    cursor->at += length;
}

}  // namespace

Bytes WritePngWithLibpng(const PngImage& image, int filters, int idatSize, bool interlace, int bitDepth)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error comes back here; the caller sees failure as an empty result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, WriteToBytes, FlushNothing);
    if (filters)
        png_set_filter(png, 0, filters);
    if (idatSize)
        png_set_compression_buffer_size(png, size_t(idatSize));
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), bitDepth, image.colourType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (image.colourType == 3) {
        // Each palette entry takes 3 bytes; a trailing partial triple is ignored.
        std::vector<png_color> colours(image.palette.size() / 3);
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = {image.palette[i * 3], image.palette[i * 3 + 1], image.palette[i * 3 + 2]};
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
        if (!image.transparency.empty())
            png_set_tRNS(png, info, image.transparency.data(), int(image.transparency.size()), nullptr);
    }
    png_write_info(png, info);
    // Colour type 6 has 4 channels and 2 has 3; every other type, including the palette type 3,
    // gets 1.
    const int channels = image.colourType == 6 ? 4 : image.colourType == 2 ? 3 : 1;
    // Rows are tightly packed, for example width 10, RGBA, depth 8 gives 40 bytes per row, and
    // depth 16 doubles it.
    const size_t rowBytes = size_t(image.width) * size_t(channels) * size_t(bitDepth / 8);
    std::vector<png_bytep> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(image.pixels.data() + size_t(y) * rowBytes);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool DecodePngWithLibpng(const Bytes& bytes, int bytesPerPixel, int* width, int* height, Bytes* out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    png_infop info = png_create_info_struct(png);
    ReadCursor cursor{&bytes, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &cursor, ReadFromBytes);
    png_read_info(png, info);
    // expand turns palette and tRNS data into RGB(A) bytes, and bgr swaps the order to B, G, R.
    png_set_expand(png);
    png_set_bgr(png);
    // For 4 bytes per pixel an opaque 0xFF alpha is added where the image has none; for 3, any
    // alpha is dropped.
    if (bytesPerPixel == 4)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    else
        png_set_strip_alpha(png);
    // The transforms only take effect after this call, so it must come before the rows are read.
    png_read_update_info(png, info);
    *width = int(png_get_image_width(png, info));
    *height = int(png_get_image_height(png, info));
    // Rows are packed width * bytesPerPixel apart with no padding, zero-filled before decoding.
    out->assign(size_t(*width) * size_t(*height) * size_t(bytesPerPixel), 0);
    std::vector<png_bytep> rows(static_cast<size_t>(*height));
    for (int y = 0; y < *height; ++y)
        rows[size_t(y)] = out->data() + size_t(y) * size_t(*width) * size_t(bytesPerPixel);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

PngImage RandomPng(int width, int height, int colourType, uint32_t seed, int paletteSize)
{
    std::mt19937 random(seed);
    PngImage image;
    image.width = width;
    image.height = height;
    image.colourType = colourType;
    const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : 1;
    image.pixels.resize(size_t(width) * size_t(height) * size_t(channels));
    // Smooth gradients with noise, so that every filter has something to predict.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const size_t i = (size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c);
                if (colourType == 3)
                    image.pixels[i] = uint8_t(random() % uint32_t(paletteSize));
                else
                    image.pixels[i] = uint8_t(x * (c + 1) + y * 3 + int(random() % 9));
            }
        }
    }
    if (colourType == 3) {
        image.palette.resize(size_t(paletteSize) * 3);
        // Palette bytes are drawn after all pixel values.
        for (auto& b : image.palette)
            b = uint8_t(random());
    }
    return image;
}

Bytes PngChunk(const char* type, const Bytes& data)
{
    Bytes out;
    PutBE32(out, uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the 4 type bytes and the data, which starts at offset 4 of out.
    PutBE32(out, uint32_t(crc32(0, out.data() + 4, uInt(data.size() + 4))));
    return out;
}

Bytes PngSignature()
{
    return Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
}

Bytes PngHeader(uint32_t width, uint32_t height, int depth, int colourType, int interlace)
{
    Bytes data;
    PutBE32(data, width);
    PutBE32(data, height);
    data.push_back(uint8_t(depth));
    data.push_back(uint8_t(colourType));
    // The compression method and filter method are always 0.
    data.push_back(0);
    data.push_back(0);
    data.push_back(uint8_t(interlace));
    return PngChunk("IHDR", data);
}

Bytes AssemblePng(const Bytes& ihdr, const std::vector<Bytes>& beforeData, const Bytes& zlibStream,
                  const std::vector<size_t>& idatSizes)
{
    Bytes out = PngSignature();
    out.insert(out.end(), ihdr.begin(), ihdr.end());
    for (const auto& c : beforeData)
        out.insert(out.end(), c.begin(), c.end());
    size_t at = 0, k = 0;
    while (at < zlibStream.size()) {
        // With no sizes, one IDAT holds the whole stream; otherwise chunk k takes size k and the
        // last size repeats. Example: a 10-byte stream with sizes {3,4} gives 3, 4 and 3.
        const size_t size = idatSizes.empty() ? zlibStream.size() : idatSizes[std::min(k++, idatSizes.size() - 1)];
        // A size of 0 is treated as 1 so the loop always advances; an empty stream yields no IDAT
        // at all.
        const size_t n = std::min(std::max<size_t>(size, 1), zlibStream.size() - at);
        Bytes chunk = PngChunk("IDAT", Bytes(zlibStream.begin() + ptrdiff_t(at), zlibStream.begin() + ptrdiff_t(at + n)));
        out.insert(out.end(), chunk.begin(), chunk.end());
        at += n;
    }
    Bytes end = PngChunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

Bytes ZlibCompress(const Bytes& data)
{
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    // compress2 writes the zlib header and trailer, unlike DeflateRaw, at level 6.
    compress2(out.data(), &size, data.data(), uLong(data.size()), 6);
    out.resize(size);
    return out;
}

std::vector<PngChunkInfo> ListPngChunks(const Bytes& png)
{
    std::vector<PngChunkInfo> chunks;
    // The 8-byte signature is skipped without being checked.
    size_t at = 8;
    // Each chunk needs at least 12 bytes: length, type and CRC.
    while (at + 12 <= png.size()) {
        const uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
        // The length is checked as a subtraction, which cannot wrap because at + 12 <= size
        // already holds.
        if (length > png.size() - at - 12)
            break;
        chunks.push_back({at, length, std::string(png.begin() + ptrdiff_t(at + 4), png.begin() + ptrdiff_t(at + 8))});
        at += 12 + length;
    }
    return chunks;
}

void RecomputePngCrcs(Bytes& png)
{
    for (const auto& c : ListPngChunks(png)) {
        // This covers the same range PngChunk hashes, and the result is stored big-endian just
        // after the data.
        const uint32_t crc = uint32_t(crc32(0, png.data() + c.offset + 4, uInt(c.length + 4)));
        uint8_t* p = png.data() + c.offset + 8 + c.length;
        p[0] = uint8_t(crc >> 24);
        p[1] = uint8_t(crc >> 16);
        p[2] = uint8_t(crc >> 8);
        p[3] = uint8_t(crc);
    }
}

Bytes JoinedIdat(const Bytes& png)
{
    Bytes out;
    for (const auto& c : ListPngChunks(png)) {
        if (c.type == "IDAT")
            out.insert(out.end(), png.begin() + ptrdiff_t(c.offset + 8), png.begin() + ptrdiff_t(c.offset + 8 + c.length));
    }
    return out;
}
