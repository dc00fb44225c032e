/*
 * Implements a heap-backed write stream that grows by doubling under a size cap, file read and
 * write helpers that work in 16 MiB pieces, and the resizing and freeing of an 8-bit alpha mask.
 */
#include "setup/memstream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

XMemoryWriteStream::~XMemoryWriteStream()
{
    if (ownsData)
        free(data);
    data = nullptr;
    capacity = size = position = 0;
    ownsData = false;
}

// Growth example: at capacity 0, writing 5000 bytes doubles 4096 to 8192. Doubling stops once the
// block passes half the cap, so with the default 100 MiB cap the block reaches at most 64 MiB. New
// bytes are zeroed, so a gap left by Seek reads as zeros.
bool XMemoryWriteStream::Write(const void* bytes, int64_t n)
{
    if (n < 0 || (n > 0 && !bytes))
        return false;
    const uint64_t length = uint64_t(n);
    uint64_t end;
    if (__builtin_add_overflow(position, length, &end))
        return false;
    if (end > capacity) {
        uint64_t grown = std::max(capacity, XMEMSTREAM_FIRST_BLOCK);
        while (grown < end) {
            if (grown > sizeCap / 2)
                return false;
            grown *= 2;
        }
        if (grown > SIZE_MAX)
            return false;
        auto* block = static_cast<uint8_t*>(realloc(data, size_t(grown)));
        if (!block)
            return false;
        memset(block + capacity, 0, size_t(grown - capacity));
        data = block;
        capacity = grown;
        ownsData = true;
    }
    if (length)
        memcpy(data + position, bytes, size_t(length));
    position = end;
    size = std::max(size, position);
    return true;
}

// A position beyond the capacity is accepted; the next Write grows the block to reach it.
int64_t XMemoryWriteStream::Seek(int64_t target)
{
    if (target < 0)
        return 0;
    position = uint64_t(target);
    return target;
}

bool WriteStreamAll(XWriteStream& stream, const void* data, int64_t n)
{
    return stream.Write(data, n);
}

bool WriteFileAll(HANDLE file, const void* data, int64_t n)
{
    return WriteFileFully(file, data, n);
}

// A piece shorter than asked for ends the loop with true, which is how the end of the file shows.
bool ReadFileAll(HANDLE file, void* buffer, int64_t n, int64_t* read)
{
    if (!read || n < 0 || (n > 0 && !buffer))
        return false;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const DWORD piece = DWORD(std::min<int64_t>(n, XFILE_IO_PIECE));
        DWORD got = 0;
        if (!ReadFile(file, p, piece, &got, nullptr))
            return false;
        *read += got;
        if (got < piece)
            break;
        p += got;
        n -= got;
    }
    return true;
}

// When realloc fails the old block is still allocated, so Free releases it together with the size.
bool AlphaMask::Resize(int newWidth, int newHeight)
{
    if (newWidth == 0 || newHeight == 0)
        return false;
    const int64_t bytes = int64_t(newWidth) * newHeight;
    if (newWidth < 0 || newHeight < 0 || bytes > INT_MAX) {
        Free();
        return false;
    }
    auto* block = static_cast<uint8_t*>(realloc(data, size_t(bytes)));
    if (!block) {
        Free();
        return false;
    }
    data = block;
    width = newWidth;
    height = newHeight;
    extent[0] = extent[1] = -1;
    return true;
}

void AlphaMask::Free()
{
    free(data);
    data = nullptr;
    width = height = 0;
    extent[0] = extent[1] = -1;
}
