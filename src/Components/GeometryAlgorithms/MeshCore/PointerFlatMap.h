// A hash table on record addresses with open addressing, for lookups that
// node-based containers and bisection answer too slowly in the inner loops
// of mesh edits. Entries are never erased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace krGeom {

template <class Key, class Value>
class PointerFlatMap {
public:
    explicit PointerFlatMap(size_t expected)
    {
        size_t capacity = 64;
        while (capacity < 2 * expected + 2)
            capacity *= 2;
        m_slots.resize(capacity);
    }

    const Value* find(const Key* k) const
    {
        for (size_t i = home(k);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i].key == k)
                return &m_slots[i].value;
            if (!m_slots[i].key)
                return nullptr;
        }
    }

    // The value of k, value-initialised when k is new.
    Value& at(Key* k)
    {
        if (2 * (m_used + 1) > m_slots.size()) {
            std::vector<Slot> old(m_slots.size() * 2);
            old.swap(m_slots);
            m_used = 0;
            for (const Slot& s : old)
                if (s.key)
                    at(s.key) = s.value;
        }
        size_t i = home(k);
        while (m_slots[i].key && m_slots[i].key != k)
            i = (i + 1) & (m_slots.size() - 1);
        if (!m_slots[i].key) {
            m_slots[i].key = k;
            ++m_used;
        }
        return m_slots[i].value;
    }

    size_t size() const { return m_used; }

private:
    struct Slot {
        Key* key = nullptr;
        Value value{};
    };

    size_t home(const Key* k) const
    {
        const uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(k)) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 32) & (m_slots.size() - 1);
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

}  // namespace krGeom
