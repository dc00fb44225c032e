// XBuffer: a byte block from the run-time heap, into which whole files are read.
//
// `data` is null while nothing is allocated; `size` counts the bytes in use and `capacity` the
// bytes allocated. The block is allocated to exactly the size asked (no growth factor) and is
// freed with the run-time `free`. A buffer has one owner: it can be moved but not copied.
#pragma once
#include <cstdint>

class XBuffer {
public:
    XBuffer() noexcept = default;
    ~XBuffer();
    XBuffer(const XBuffer&) = delete;
    XBuffer& operator=(const XBuffer&) = delete;
    XBuffer(XBuffer&& other) noexcept;
    XBuffer& operator=(XBuffer&& other) noexcept;

    // Makes the block exactly n bytes. When a block is held and `capacity` already equals n,
    // true and nothing changes (the used size stays). n == 0 frees the block. Otherwise the block
    // is reallocated (contents up to the smaller size survive) and `capacity` becomes n. In both
    // of these cases `size` becomes 0. A refused allocation or a negative n returns false and
    // leaves the buffer as it was.
    bool Alloc(int64_t n) noexcept;

    // Alloc(n), then copies n bytes from source and sets `size` to n. source must not point
    // into this buffer's own block. False when the allocation fails or source is null with n > 0.
    bool Assign(const void* source, int64_t n) noexcept;

    uint8_t* data = nullptr;   // run-time heap block, null when empty
    int64_t size = 0;          // bytes in use
    int64_t capacity = 0;      // bytes allocated
};
