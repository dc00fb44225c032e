/*
 * XPtrArray keeps its pointers in one calloc'd block that Reserve replaces whenever it must grow,
 * copying the live items across, and Add relies on Reserve before each append; RemoveAll and the
 * destructor free only the block, never the items.
 */
#include "common/xptrarray.h"

#include <cstdlib>
#include <cstring>

namespace {
// The largest capacity whose block size still fits comfortably in a signed 32-bit count.
constexpr int64_t kMaxCapacity = INT32_MAX / int64_t(sizeof(void*));
}

XPtrArray::~XPtrArray() { std::free(items); }

bool XPtrArray::Reserve(int32_t n) {
    if (capacity >= n) return true;
    int64_t newCapacity;
    if (!items) {
        newCapacity = growStep > n ? growStep : n;
    } else {
        // Example with growStep 0, capacity 8 and n 9: half is 4 and need is 1, so step is 4,
        // grown is 12 and the new capacity is 12.
        int64_t step = growStep;
        if (step == 0) {
            int64_t half = capacity / 2, need = int64_t(n) - capacity;
            step = half > need ? half : need;
        }
        int64_t grown = int64_t(capacity) + step;
        newCapacity = grown > n ? grown : n;
    }
    // Capping the capacity at kMaxCapacity still succeeds when n itself fits under the cap.
    if (newCapacity > kMaxCapacity) {
        if (n > kMaxCapacity) return false;
        newCapacity = kMaxCapacity;
    }
    auto** block = static_cast<void**>(std::calloc(size_t(newCapacity), sizeof(void*)));
    if (!block) return false;
    if (count > 0) std::memcpy(block, items, size_t(count) * sizeof(void*));
    std::free(items);
    items = block;
    capacity = int32_t(newCapacity);
    return true;
}

bool XPtrArray::Add(void* item) {
    // The INT32_MAX test stops count + 1 from overflowing before Reserve sees it.
    if (count == INT32_MAX || !Reserve(count + 1)) return false;
    items[count++] = item;
    return true;
}

void XPtrArray::RemoveAll() noexcept {
    std::free(items);
    items = nullptr;
    count = capacity = 0;
}
