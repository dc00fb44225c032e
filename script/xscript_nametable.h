// XScriptNameTable: a hashed table from a name (an owned copy, compared exactly) to a borrowed
// pointer. Names hash as h = 33 * h + code unit; the table starts with 17 buckets and grows
// when it holds more than two entries per bucket.
#pragma once
#include "common/xstring.h"
#include "script/xscript_token.h"
#include <cstdint>
#include <cwchar>
#include <vector>

// Each entry and its key copy belong to the table and go with RemoveAll or the destructor; the T
// values are only pointed to and are never deleted here. Copying is deleted so that two tables
// never free the same chains.
template <class T>
class XScriptNameTable {
public:
    XScriptNameTable() : m_buckets(kInitialBuckets, nullptr) {}
    ~XScriptNameTable() { RemoveAll(); }
    XScriptNameTable(const XScriptNameTable&) = delete;
    XScriptNameTable& operator=(const XScriptNameTable&) = delete;

    // The bucket is the hash modulo the bucket count; within the chain the stored hash, then the
    // length, then the code units must all agree, so "ab" never matches "abc". length counts code
    // units without the terminating NUL, and hash must come from XScriptHashName over the same
    // text.
    T* Find(const wchar_t* name, size_t length, uint32_t hash) const noexcept {
        for (Entry* e = m_buckets[hash % m_buckets.size()]; e; e = e->next) {
            if (e->hash == hash && size_t(e->key.GetLength()) == length &&
                wmemcmp(e->key.GetString(), name, length) == 0)
                return e->value;
        }
        return nullptr;
    }
    T* Find(const wchar_t* name) const noexcept {
        // A null name finds nothing instead of reaching wcslen.
        if (!name) return nullptr;
        size_t length = wcslen(name);
        return Find(name, length, XScriptHashName(name, length));
    }
    // Maps name to value, replacing an earlier entry of that name.
    void Set(const wchar_t* name, T* value) {
        size_t length = wcslen(name);
        uint32_t hash = XScriptHashName(name, length);
        for (Entry* e = m_buckets[hash % m_buckets.size()]; e; e = e->next) {
            if (e->hash == hash && size_t(e->key.GetLength()) == length &&
                wmemcmp(e->key.GetString(), name, length) == 0) {
                e->value = value;
                return;
            }
        }
        // The growth check comes before the bucket is chosen, because the index depends on the
        // size. With 17 buckets the table grows to 35 when a 35th name arrives (34 + 1 > 34), then
        // to 71, so the bucket count stays odd.
        if (m_count + 1 > m_buckets.size() * 2) Rehash(m_buckets.size() * 2 + 1);
        Entry*& head = m_buckets[hash % m_buckets.size()];
        head = new Entry{head, hash, XString(name, XString::CheckedLength(length)), value};
        ++m_count;
    }
    void RemoveAll() noexcept {
        for (Entry*& head : m_buckets) {
            while (head) {
                Entry* next = head->next;
                delete head;
                head = next;
            }
        }
        m_count = 0;
    }
    size_t GetCount() const noexcept { return m_count; }

private:
    static constexpr size_t kInitialBuckets = 17;
    struct Entry {
        Entry* next;
        uint32_t hash;
        XString key;
        T* value;
    };
    void Rehash(size_t size) {
        // Relinks the existing entries by their stored hashes, so no name is hashed again and no
        // entry is allocated; the order within a chain may change, which Find does not depend on.
        std::vector<Entry*> buckets(size, nullptr);
        for (Entry* head : m_buckets) {
            while (head) {
                Entry* next = head->next;
                Entry*& slot = buckets[head->hash % size];
                head->next = slot;
                slot = head;
                head = next;
            }
        }
        m_buckets.swap(buckets);
    }

    std::vector<Entry*> m_buckets;
    size_t m_count = 0;
};
