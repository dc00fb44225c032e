// Big-endian readers of the layered image reader, the checked size arithmetic every part of it
// uses, and the one memory budget that every allocation sized by file data is checked against.
//
// The readers answer false when the stream delivers fewer bytes than asked and set no error
// code: the caller decides the code. Every size, offset and sum derived from the file is
// computed in 64 bits through the Psd*Checked helpers, which answer false on overflow.
#pragma once
#include <cstdint>

#include "common/stream.h"

// The most bytes that the reader allocates for one decode (planes, buffers, tables) from sizes
// the file states. What does not fit fails with XBMP_ERR_TOO_LARGE before anything is allocated.
constexpr int64_t kPsdMemoryBudget = int64_t(6) << 30;
// Width and height limits of PSD (version 1) and PSB (version 2) documents.
constexpr int32_t kPsdMaxSide = 30000;
constexpr int32_t kPsbMaxSide = 300000;
// The most channels of a document or of a layer record.
constexpr int kPsdMaxChannels = 56;

// A rectangle as stored: top, left, bottom, right, signed 32-bit.
struct PsdRect {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    // Width and height in 64 bits: a rectangle may span the whole 32-bit range.
    int64_t Width() const { return int64_t(right) - int64_t(left); }
    int64_t Height() const { return int64_t(bottom) - int64_t(top); }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

bool PsdReadU8(XReadStream& s, uint8_t* v);
bool PsdReadU16(XReadStream& s, uint16_t* v);
bool PsdReadI16(XReadStream& s, int16_t* v);
bool PsdReadU32(XReadStream& s, uint32_t* v);
bool PsdReadI32(XReadStream& s, int32_t* v);
bool PsdReadF64(XReadStream& s, double* v);
// A length of 8 bytes when wide (PSB), else 4; wide lengths with the top bit set are refused.
bool PsdReadLength(XReadStream& s, bool wide, uint64_t* v);
// Four i32 (top, left, bottom, right); false unless right >= left, bottom >= top and both
// extents are at most maxExtent (computed in 64 bits).
bool PsdReadRect(XReadStream& s, int32_t maxExtent, PsdRect* r);
// Bytes left between the position and the size (0 when the stream cannot say).
int64_t PsdBytesLeft(XReadStream& s);
// Moves n bytes on; false when n is negative, fewer than n bytes remain or the seek misses.
bool PsdSkip(XReadStream& s, int64_t n);
// A u32 count and 2 x count bytes of UTF-16, skipped.
bool PsdSkipUnicodeString(XReadStream& s);
// Seeks to an absolute position; true only when the stream lands there.
bool PsdSeekTo(XReadStream& s, int64_t position);
// Makes sub a window of length bytes onto inner, starting at inner's current position.
void PsdOpenSubStream(XSubReadStream& sub, XReadStream& inner, int64_t length);

// Checked 64-bit arithmetic on non-negative sizes: false on overflow or a negative operand.
bool PsdMulChecked(int64_t a, int64_t b, int64_t* out);
bool PsdMul3Checked(int64_t a, int64_t b, int64_t c, int64_t* out);
bool PsdAddChecked(int64_t a, int64_t b, int64_t* out);
// True when n bytes are within the memory budget (and n is not negative).
inline bool PsdWithinBudget(int64_t n) { return n >= 0 && n <= kPsdMemoryBudget; }

// Four-character keys as 32-bit values of the characters as stored.
constexpr uint32_t PsdKey(const char (&k)[5])
{
    return (uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16) |
           (uint32_t(uint8_t(k[2])) << 8) | uint32_t(uint8_t(k[3]));
}

// Big-endian loads from memory.
inline uint16_t PsdLoadU16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t PsdLoadU32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
