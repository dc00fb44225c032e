// XPtrArray: a growable array of pointers that does not own what they point to.
#pragma once
#include <cstdint>

class XPtrArray {
public:
    explicit XPtrArray(int32_t growStep = 0) noexcept : items(nullptr), count(0), capacity(0), growStep(growStep) {}
    ~XPtrArray();
    XPtrArray(const XPtrArray&) = delete;
    XPtrArray& operator=(const XPtrArray&) = delete;

    // Ensures room for at least n pointers. When the capacity must grow, the new capacity is
    // max(growStep, n) for a first block, else max(n, capacity + step), where step is growStep
    // when non-zero, else max(capacity / 2, n - capacity). The new block is zero-filled and the
    // items are copied over; the count is unchanged. False, with the array unchanged, when the
    // block cannot be allocated; the caller raises the out-of-memory failure.
    bool Reserve(int32_t n);
    // Appends one pointer; false when the array cannot grow.
    bool Add(void* item);
    void RemoveAll() noexcept;   // frees the block; the items themselves are not touched

    int32_t GetCount() const noexcept { return count; }
    int32_t GetCapacity() const noexcept { return capacity; }
    void* GetAt(int32_t i) const noexcept { return items[i]; }
    void SetAt(int32_t i, void* item) noexcept { items[i] = item; }
    void** GetData() const noexcept { return items; }

private:
    void** items;
    int32_t count;
    int32_t capacity;
    int32_t growStep;
};
