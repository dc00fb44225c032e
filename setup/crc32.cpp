#include "setup/crc32.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr int kSlices = 8;   // bytes taken per step of the main loop

// kTable[0] is the byte-wise table; kTable[k][b] is the CRC of byte b followed by k zero
// bytes, which lets one step fold eight bytes with eight independent lookups.
constexpr std::array<std::array<uint32_t, 256>, kSlices> MakeTables()
{
    std::array<std::array<uint32_t, 256>, kSlices> t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        t[0][b] = c;
    }
    for (int k = 1; k < kSlices; ++k)
        for (uint32_t b = 0; b < 256; ++b)
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}

constexpr auto kTable = MakeTables();

}  // namespace

uint32_t Crc32Update(uint32_t previous, const void* data, size_t length)
{
    if (!data)
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t c = ~previous;
    while (length >= kSlices) {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + 4, 4);
        lo ^= c;
        c = kTable[7][lo & 0xFF] ^ kTable[6][(lo >> 8) & 0xFF] ^ kTable[5][(lo >> 16) & 0xFF] ^
            kTable[4][lo >> 24] ^ kTable[3][hi & 0xFF] ^ kTable[2][(hi >> 8) & 0xFF] ^
            kTable[1][(hi >> 16) & 0xFF] ^ kTable[0][hi >> 24];
        p += kSlices;
        length -= kSlices;
    }
    while (length--)
        c = (c >> 8) ^ kTable[0][(c ^ *p++) & 0xFF];
    return ~c;
}
