// kr::unordered_set: a hash set with unique keys over kr::HashTableImpl,
// iterated in the table's order (see UnorderedMap.h).
#pragma once

#include <initializer_list>

#include "Base/Utility/Functional.h"
#include "Base/Utility/HashTable.h"
#include "Base/Utility/Pair.h"

namespace kr {

template <class K, class H = hash<K>, class E = equal_to<K>>
class unordered_set {
    using Util = detail::HashTypeUtil<K, void, const K, E>;
    using Node = HashTableImpl::HashNodeImpl;

public:
    using key_type = K;
    using value_type = K;
    using hasher = H;
    using key_equal = E;
    using size_type = int;
    using iterator = detail::HashIterator<Util, const K, true>;
    using const_iterator = iterator;

    unordered_set() : m_table(&Util::table) {}
    unordered_set(const unordered_set& other) : m_table(other.m_table) {}
    unordered_set(unordered_set&& other) noexcept : m_table(&Util::table) { m_table.swap(other.m_table); }
    unordered_set(std::initializer_list<K> list) : m_table(&Util::table)
    {
        for (const K& k : list)
            insert(k);
    }
    unordered_set& operator=(const unordered_set& other)
    {
        m_table.copy(other.m_table);
        return *this;
    }
    unordered_set& operator=(unordered_set&& other) noexcept
    {
        if (this != &other) {
            m_table.clear();
            m_table.swap(other.m_table);
        }
        return *this;
    }

    HashTableImpl& impl() { return m_table; }
    const HashTableImpl& impl() const { return m_table; }
    static size_t hashOf(const K& key) { return H()(key); }
    // findNode of the table, with the key comparison inlined.
    Node* findNode(const K& key) const
    {
        if (m_table.bucket_count() == 0)
            return nullptr;
        return findNode(key, hashOf(key));
    }

    int size() const { return m_table.size(); }
    bool empty() const { return m_table.size() == 0; }
    void clear() { m_table.clear(); }
    void swap(unordered_set& other) { m_table.swap(other.m_table); }
    void copy(const unordered_set& other) { m_table.copy(other.m_table); }

    iterator begin() const { return iterator(&m_table, m_table.firstNode()); }
    iterator end() const { return iterator(&m_table, nullptr); }

    iterator find(const K& key) const { return iterator(&m_table, findNode(key)); }
    bool contains(const K& key) const { return findNode(key) != nullptr; }
    int count(const K& key) const { return m_table.count(hashOf(key), &key); }

    // insert_unique_noresize of the table after the room for one more,
    // with the key's comparison and copy inlined.
    pair<iterator, bool> insert(const K& key)
    {
        m_table.rehash(m_table.size() + 1);
        if (m_table.bucket_count() == 0) {
            const int before = m_table.size();
            Node* n = m_table.insert_unique_noresize(hashOf(key), &key, nullptr);
            return pair<iterator, bool>(iterator(&m_table, n), m_table.size() != before);
        }
        const size_t h = hashOf(key);
        if (Node* found = findNode(key, h))
            return pair<iterator, bool>(iterator(&m_table, found), false);
        Node* n = m_table.allocateNode();
        n->hash = h;
        ::new (static_cast<void*>(const_cast<K*>(&Util::key(n)))) K(key);
        m_table.linkAtHead(n);
        return pair<iterator, bool>(iterator(&m_table, n), true);
    }

    int erase(const K& key)
    {
        Node* n = findNode(key);
        if (!n)
            return 0;
        m_table.eraseNode(n);
        return 1;
    }
    iterator erase(iterator pos)
    {
        Node* n = pos.node();
        Node* next = n->nextItem(m_table);
        m_table.eraseNode(n);
        return iterator(&m_table, next);
    }

    int bucket_count() const { return m_table.bucket_count(); }
    float load_factor() const { return m_table.load_factor(); }
    float max_load_factor() const { return m_table.max_load_factor(); }
    void max_load_factor(float f) { m_table.max_load_factor(f); }
    void rehash(int n) { m_table.rehash(n); }

private:
    // Only with buckets.
    Node* findNode(const K& key, size_t h) const
    {
        for (Node* p = m_table.bucketData()[m_table.bucketNum(h)]; p; p = p->next)
            if (p->hash == h && E()(Util::key(p), key))
                return p;
        return nullptr;
    }

    HashTableImpl m_table;
};

template <class K, class H, class E>
struct is_relocatable<unordered_set<K, H, E>> : std::true_type {};

}  // namespace kr
