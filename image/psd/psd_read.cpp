// Big-endian readers and checked size arithmetic of the layered image reader.
#include "image/psd/psd_read.h"

#include <cstring>

namespace {

bool ReadBytes(XReadStream& s, void* dest, int n)
{
    return XReadStream::ReadExact(s, dest, n);
}

}  // namespace

bool PsdReadU8(XReadStream& s, uint8_t* v)
{
    return ReadBytes(s, v, 1);
}

bool PsdReadU16(XReadStream& s, uint16_t* v)
{
    uint8_t b[2];
    if (!ReadBytes(s, b, 2))
        return false;
    *v = PsdLoadU16(b);
    return true;
}

bool PsdReadI16(XReadStream& s, int16_t* v)
{
    uint16_t u;
    if (!PsdReadU16(s, &u))
        return false;
    *v = int16_t(u);
    return true;
}

bool PsdReadU32(XReadStream& s, uint32_t* v)
{
    uint8_t b[4];
    if (!ReadBytes(s, b, 4))
        return false;
    *v = PsdLoadU32(b);
    return true;
}

bool PsdReadI32(XReadStream& s, int32_t* v)
{
    uint32_t u;
    if (!PsdReadU32(s, &u))
        return false;
    *v = int32_t(u);
    return true;
}

// The two big-endian halves form 64 bits that are reinterpreted as a double without conversion.
bool PsdReadF64(XReadStream& s, double* v)
{
    uint32_t hi, lo;
    if (!PsdReadU32(s, &hi) || !PsdReadU32(s, &lo))
        return false;
    const uint64_t bits = (uint64_t(hi) << 32) | lo;
    memcpy(v, &bits, sizeof *v);
    return true;
}

// When wide is false, hi stays 0 and the top-bit test always passes; wide bytes 00 00 00 01 00 00
// 00 10 give 4294967296 + 16 = 4294967312.
bool PsdReadLength(XReadStream& s, bool wide, uint64_t* v)
{
    uint32_t hi = 0, lo;
    if (wide && !PsdReadU32(s, &hi))
        return false;
    if (!PsdReadU32(s, &lo))
        return false;
    if (hi & 0x80000000u)
        return false;
    *v = (uint64_t(hi) << 32) | lo;
    return true;
}

bool PsdReadRect(XReadStream& s, int32_t maxExtent, PsdRect* r)
{
    PsdRect t;
    if (!PsdReadI32(s, &t.top) || !PsdReadI32(s, &t.left) || !PsdReadI32(s, &t.bottom) ||
        !PsdReadI32(s, &t.right))
        return false;
    // Width and height are 64-bit differences, so extreme corners cannot wrap past the maxExtent
    // test.
    if (t.Width() < 0 || t.Height() < 0 || t.Width() > maxExtent || t.Height() > maxExtent)
        return false;
    *r = t;
    return true;
}

int64_t PsdBytesLeft(XReadStream& s)
{
    // A negative size or position, or a position past the end, gives 0 so that every length check
    // against it refuses.
    const int64_t size = s.GetSize(), pos = s.GetPosition();
    if (size < 0 || pos < 0 || pos > size)
        return 0;
    return size - pos;
}

bool PsdSeekTo(XReadStream& s, int64_t position)
{
    // A seek counts only when the stream reports exactly the target position.
    return position >= 0 && s.Seek(position) == position;
}

bool PsdSkip(XReadStream& s, int64_t n)
{
    if (n < 0 || n > PsdBytesLeft(s))
        return false;
    return PsdSeekTo(s, s.GetPosition() + n);
}

bool PsdSkipUnicodeString(XReadStream& s)
{
    uint32_t count;
    if (!PsdReadU32(s, &count))
        return false;
    // The count is widened before doubling, so 0xFFFFFFFF gives 8589934590 bytes, which PsdSkip
    // refuses unless the stream holds them.
    return PsdSkip(s, int64_t(count) * 2);
}

void PsdOpenSubStream(XSubReadStream& sub, XReadStream& inner, int64_t length)
{
    sub.inner = &inner;
    sub.base = inner.GetPosition();
    sub.position = 0;
    sub.length = length;
    sub.eof = false;
}

bool PsdMulChecked(int64_t a, int64_t b, int64_t* out)
{
    // Negative operands are refused, so a negative size from a signed file field can never yield a
    // plausible product.
    return a >= 0 && b >= 0 && !__builtin_mul_overflow(a, b, out);
}

bool PsdMul3Checked(int64_t a, int64_t b, int64_t c, int64_t* out)
{
    int64_t ab;
    return PsdMulChecked(a, b, &ab) && PsdMulChecked(ab, c, out);
}

bool PsdAddChecked(int64_t a, int64_t b, int64_t* out)
{
    return a >= 0 && b >= 0 && !__builtin_add_overflow(a, b, out);
}
