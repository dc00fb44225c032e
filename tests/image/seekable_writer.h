// A write stream into memory that can go back and overwrite, for the codec tests and benchmarks.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/stream.h"

// A write stream into memory that can go back and overwrite (the JPEG XR encoder fills in
// offsets after the data).
class SeekableBytesWriter : public XWriteStream {
public:
    bool Write(const void* data, int64_t n) override
    {
        if (position + size_t(n) > bytes.size())
            bytes.resize(position + size_t(n));
        memcpy(bytes.data() + position, data, size_t(n));
        position += size_t(n);
        return true;
    }
    int64_t Seek(int64_t p) override
    {
        if (p < 0 || size_t(p) > bytes.size())
            return -1;
        position = size_t(p);
        return p;
    }
    int64_t GetPosition() override { return int64_t(position); }
    int64_t GetSize() override { return int64_t(bytes.size()); }

    std::vector<uint8_t> bytes;
    size_t position = 0;
};
