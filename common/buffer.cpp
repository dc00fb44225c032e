/*
 * Each XBuffer manages one heap block. Moves hand the pointer over and leave the source empty, and
 * the destructor frees the block. Alloc sizes the block exactly through realloc, and Assign copies
 * bytes in after Alloc.
 */
#include "common/buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

XBuffer::~XBuffer()
{
    free(data);
}

XBuffer::XBuffer(XBuffer&& other) noexcept
    : data(other.data), size(other.size), capacity(other.capacity)
{
    other.data = nullptr;
    other.size = 0;
    other.capacity = 0;
}

XBuffer& XBuffer::operator=(XBuffer&& other) noexcept
{
    // Moving a buffer into itself skips the body, which would otherwise free the very block it
    // keeps.
    if (this != &other) {
        free(data);
        data = other.data;
        size = other.size;
        capacity = other.capacity;
        other.data = nullptr;
        other.size = 0;
        other.capacity = 0;
    }
    return *this;
}

bool XBuffer::Alloc(int64_t n) noexcept
{
    if (n < 0)
        return false;
    if (data && capacity == n)
        return true;
    if (n == 0) {
        free(data);
        data = nullptr;
        capacity = 0;
        size = 0;
        return true;
    }
    // On a 32-bit build, an n above SIZE_MAX cannot reach realloc, so it is refused.
    if (static_cast<uint64_t>(n) > SIZE_MAX)
        return false;
    void* block = realloc(data, static_cast<size_t>(n));
    // realloc keeps the old block when it fails, so data and capacity stay valid.
    if (!block)
        return false;
    data = static_cast<uint8_t*>(block);
    capacity = n;
    size = 0;
    return true;
}

bool XBuffer::Assign(const void* source, int64_t n) noexcept
{
    if (n > 0 && !source)
        return false;
    if (!Alloc(n))
        return false;
    if (n > 0)
        memcpy(data, source, static_cast<size_t>(n));
    size = n;
    return true;
}
