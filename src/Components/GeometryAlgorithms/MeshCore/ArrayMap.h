// A sorted table of (key, value) pairs in one contiguous array, searched by
// bisection: the correspondences between compact and half-edge meshes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "GeometryDefinitions/Array.h"

namespace krGeom {

// Keys are integers or half-edge handles (ordered by the address they
// hold). An erased entry keeps its place with the erased marker as value
// until compact().
template <class K, class V>
class ArrayMap {
public:
    struct Entry {
        K key;
        V value;
    };

    explicit ArrayMap(V erased = V()) : m_count(0), m_erased(erased), m_sorted(true) {}
    ArrayMap(const ArrayMap& other) = default;
    ArrayMap& operator=(const ArrayMap& other) = default;

    int32_t size() const { return m_count; }
    int32_t capacity() const { return m_storage.size(); }
    bool isSorted() const { return m_sorted; }
    Entry* begin() { return m_storage.get(); }
    Entry* end() { return m_storage.get() + m_count; }
    const Entry* begin() const { return m_storage.get(); }
    const Entry* end() const { return m_storage.get() + m_count; }

    void clear()
    {
        m_count = 0;
        m_sorted = true;
    }

    // Capacity exactly n, keeping the first min(n, size) entries.
    void reserve(int32_t n)
    {
        m_storage.resize(n);
        if (n <= 0)
            m_count = 0;
        else if (m_count > n)
            m_count = n;
    }

    void append(const K& key, const V& value)
    {
        grow(1);
        m_storage[m_count++] = Entry{key, value};
        m_sorted = false;
    }

    void append(const Entry* entries, int32_t n)
    {
        if (n <= 0)
            return;
        grow(n);
        std::copy(entries, entries + n, m_storage.get() + m_count);
        m_count += n;
        m_sorted = false;
    }

    void sort()
    {
        // Tables filled in key order (numbers, records from a fresh pool)
        // are common; checking costs one pass.
        const auto less = [](const Entry& a, const Entry& b) { return a.key < b.key; };
        if (m_count > 0 && !std::is_sorted(begin(), end(), less))
            std::sort(begin(), end(), less);
        m_sorted = true;
    }

    // The entry of key when present and not erased, else end(). The table
    // must be sorted.
    Entry* find(const K& key)
    {
        Entry* it = std::lower_bound(begin(), end(), key, [](const Entry& e, const K& k) { return e.key < k; });
        if (it != end() && !(key < it->key) && !(it->value == m_erased))
            return it;
        return end();
    }
    const Entry* find(const K& key) const { return const_cast<ArrayMap*>(this)->find(key); }

    void erase(const K& key)
    {
        Entry* it = find(key);
        if (it != end())
            it->value = m_erased;
    }

    // Marks an entry of this table erased, as erase() of its key does.
    void eraseEntry(Entry& e) { e.value = m_erased; }

    // Drops the erased entries, keeping the order of the rest.
    void compact()
    {
        Entry* out = std::remove_if(begin(), end(), [this](const Entry& e) { return e.value == m_erased; });
        m_count = int32_t(out - begin());
    }

    void swap(ArrayMap& other)
    {
        m_storage.swap(other.m_storage);
        std::swap(m_count, other.m_count);
        std::swap(m_erased, other.m_erased);
        std::swap(m_sorted, other.m_sorted);
    }

private:
    void grow(int32_t more)
    {
        const int32_t need = m_count + more;
        if (need <= m_storage.size())
            return;
        int32_t cap = m_storage.size() > 0 ? m_storage.size() : 8;
        while (cap < need)
            cap = cap > INT32_MAX / 2 ? need : 2 * cap;
        m_storage.resize(cap);
    }

    Array<Entry> m_storage;
    int32_t m_count;
    V m_erased;
    bool m_sorted;
};

}  // namespace krGeom
