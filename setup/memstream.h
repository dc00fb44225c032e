// XMemoryWriteStream: an XWriteStream into a growable heap block (request bodies, downloads),
// with a cap on its growth; the routines that read and write files in large pieces; and the
// 8-bit mask of the skin's rounded blur.
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/stream.h"

// The cap every user of the memory write stream sets.
constexpr uint64_t XMEMSTREAM_DEFAULT_CAP = 104857600;   // 100 MiB
// The first block a write allocates.
constexpr uint64_t XMEMSTREAM_FIRST_BLOCK = 4096;
// The most one ReadFile or WriteFile call is asked for.
constexpr DWORD XFILE_IO_PIECE = 16777216;   // 16 MiB

class XMemoryWriteStream : public XWriteStream {
public:
    XMemoryWriteStream() noexcept = default;
    // Frees an owned block.
    ~XMemoryWriteStream() override;

    // Copies n bytes at the position, growing the block (doubling from 4096 bytes, zero-filled)
    // when they do not fit; the size becomes the highest position written. False, with
    // content, size and position unchanged, when growth would pass the cap or fails.
    bool Write(const void* data, int64_t n) override;
    // A negative position returns 0 and changes nothing; a position past the size is allowed
    // (the gap reads as zeros once a write reaches past it).
    int64_t Seek(int64_t position) override;
    int64_t GetPosition() override { return int64_t(position); }
    int64_t GetSize() override { return int64_t(size); }

    // Read directly by the users.
    uint8_t* data = nullptr;
    uint64_t capacity = 0;
    uint64_t size = 0;
    uint64_t position = 0;
    bool ownsData = false;
    uint64_t sizeCap = XMEMSTREAM_DEFAULT_CAP;
};

// stream.Write of all n bytes; true only when it succeeds.
bool WriteStreamAll(XWriteStream& stream, const void* data, int64_t n);
// WriteFile in pieces of at most 16 MiB; false on an error or a short write.
bool WriteFileAll(HANDLE file, const void* data, int64_t n);
// ReadFile in pieces of at most 16 MiB, adding each count to *read; a short piece ends early
// with true; false only when ReadFile fails.
bool ReadFileAll(HANDLE file, void* buffer, int64_t n, int64_t* read);

// An 8-bit single-channel mask of the skin's rounded blur drawing.
struct AlphaMask {
    ~AlphaMask() { Free(); }
    // Reallocates to width x height bytes and clears both extents to -1. A zero side returns
    // false and changes nothing; a product beyond a signed 32-bit value or a failed
    // allocation frees the mask and returns false.
    bool Resize(int width, int height);
    // Frees the block; width and height 0, extents -1.
    void Free();

    int32_t width = 0;
    int32_t height = 0;
    uint8_t* data = nullptr;
    int32_t user[2] = {};          // kept by the mask's users
    int32_t extent[2] = {-1, -1};
};
