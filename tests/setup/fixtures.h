// Fixtures of the setup-engine tests, made at run time: raw deflate streams and checks by zlib,
// a bit writer for hand-made deflate blocks, ZIP archives, and PNG files written by libpng or
// assembled chunk by chunk.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

class XInflate;

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& text);
// Text, random bytes, long runs and a mix, n bytes, the same for a seed.
Bytes SampleText(size_t n, uint32_t seed);
Bytes SampleRandom(size_t n, uint32_t seed);
Bytes SampleMixed(size_t n, uint32_t seed);

// Raw deflate by zlib (windowBits -15).
Bytes DeflateRaw(const Bytes& data, int level = 6, int strategy = 0);
// Raw inflate by zlib: true when the stream ended; *out gets what it produced, *message the
// error text when it failed.
bool ZlibInflateRaw(const Bytes& stream, Bytes* out, std::string* message);
// Our inflater over pieces of the given size (0: one call), collecting each call's output.
// Returns 0 or the first error; *finished tells whether the final block ended.
uint32_t InflatePieces(XInflate& inflater, const Bytes& stream, size_t piece, Bytes* out,
                       bool* finished = nullptr);

// Deflate bits, least significant first; Huffman codes go in most significant bit first.
class BitWriter {
public:
    void Put(uint32_t value, int bits);
    void PutCode(uint32_t code, int length);
    Bytes Finish();   // pads the last byte with zeros

private:
    Bytes bytes;
    uint32_t buffer = 0;
    int count = 0;
};
// Fixed-code symbols: a literal or length symbol 0-287, a distance symbol 0-31.
void PutFixedLiteral(BitWriter& w, int symbol);
void PutFixedDistance(BitWriter& w, int symbol);

// ZIP archives.
struct ZipFixtureEntry {
    std::string name;
    Bytes data;
    int method = 8;            // 0 stored, 8 deflated, anything else written as it is
    bool folder = false;
    uint16_t flags = 0;
    // Written instead of the real values when set.
    int64_t crcOverride = -1;
    int64_t compressedOverride = -1;
    int64_t uncompressedOverride = -1;
    int64_t offsetOverride = -1;
    Bytes rawPayload;          // when not empty: written as the entry's data as it is
};
Bytes BuildZip(const std::vector<ZipFixtureEntry>& entries, const std::string& comment = "");

// PNG files.
struct PngImage {
    int width = 0, height = 0;
    int colourType = 6;        // 2, 3 or 6
    Bytes pixels;              // rows of RGB, RGBA or palette indices, no padding
    Bytes palette;             // RGB triples for type 3
    Bytes transparency;        // tRNS bytes
};
// Written by libpng with the filter flags given (PNG_ALL_FILTERS etc.; 0: libpng's default)
// and image data split into chunks of at most idatSize bytes (0: libpng's default).
Bytes WritePngWithLibpng(const PngImage& image, int filters = 0, int idatSize = 0, bool interlace = false,
                         int bitDepth = 8);
// Decoded by libpng into B, G, R(, A) rows of 3 or 4 bytes per pixel; false when it fails.
bool DecodePngWithLibpng(const Bytes& png, int bytesPerPixel, int* width, int* height, Bytes* out);
// Random pixels of an image of the type (palette indices below paletteSize).
PngImage RandomPng(int width, int height, int colourType, uint32_t seed, int paletteSize = 16);

// One chunk, for assembling files by hand.
Bytes PngChunk(const char* type, const Bytes& data);
Bytes PngSignature();
Bytes PngHeader(uint32_t width, uint32_t height, int depth, int colourType, int interlace = 0);
// A whole file: signature, IHDR, the extra chunks, the zlib stream cut into IDAT chunks of the
// given sizes (the last size repeats), IEND.
Bytes AssemblePng(const Bytes& ihdr, const std::vector<Bytes>& beforeData, const Bytes& zlibStream,
                  const std::vector<size_t>& idatSizes);
// The zlib stream of raw filtered rows.
Bytes ZlibCompress(const Bytes& data);
// The chunks of a file: {offset, length, type} for each; stops at damage.
struct PngChunkInfo {
    size_t offset;
    uint32_t length;
    std::string type;
};
std::vector<PngChunkInfo> ListPngChunks(const Bytes& png);
// Rewrites every chunk's CRC so that damage inside data passes the checks.
void RecomputePngCrcs(Bytes& png);
// The image data of all IDAT chunks, joined.
Bytes JoinedIdat(const Bytes& png);
