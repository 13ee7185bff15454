// kr::unordered_map: a hash map with unique keys over kr::HashTableImpl.
//
// Keys hash with kr::hash<K> and compare with kr::equal_to<K> unless others
// are named. Iteration follows the buckets in index order, each chain
// newest first, so the order is fixed by the hash values and the history of
// insertions. Indexing inserts a default value (0 for numbers).
#pragma once

#include <initializer_list>

#include "Base/Utility/Functional.h"
#include "Base/Utility/HashTable.h"
#include "Base/Utility/Pair.h"

namespace kr {

template <class K, class V, class H = hash<K>, class E = equal_to<K>>
class unordered_map {
    using Util = detail::HashTypeUtil<K, V, pair<const K, V>, E>;
    using Node = HashTableImpl::HashNodeImpl;

public:
    using key_type = K;
    using mapped_type = V;
    using value_type = pair<const K, V>;
    using hasher = H;
    using key_equal = E;
    using size_type = int;
    using iterator = detail::HashIterator<Util, value_type, false>;
    using const_iterator = detail::HashIterator<Util, value_type, true>;

    unordered_map() : m_table(&Util::table) {}
    unordered_map(const unordered_map& other) : m_table(other.m_table) {}
    unordered_map(unordered_map&& other) noexcept : m_table(&Util::table) { m_table.swap(other.m_table); }
    unordered_map(std::initializer_list<value_type> list) : m_table(&Util::table)
    {
        for (const value_type& v : list)
            insert(v);
    }
    unordered_map& operator=(const unordered_map& other)
    {
        m_table.copy(other.m_table);
        return *this;
    }
    unordered_map& operator=(unordered_map&& other) noexcept
    {
        if (this != &other) {
            m_table.clear();
            m_table.swap(other.m_table);
        }
        return *this;
    }

    // The type-erased table, for code that works on nodes directly.
    HashTableImpl& impl() { return m_table; }
    const HashTableImpl& impl() const { return m_table; }
    static size_t hashOf(const K& key) { return H()(key); }
    // findNode of the table, with the key comparison inlined.
    Node* findNode(const K& key) const
    {
        const int n = m_table.bucket_count();
        if (n == 0)
            return nullptr;
        const size_t h = hashOf(key);
        for (Node* p = m_table.bucketData()[m_table.bucketNum(h)]; p; p = p->next)
            if (p->hash == h && E()(Util::key(p), key))
                return p;
        return nullptr;
    }

    int size() const { return m_table.size(); }
    bool empty() const { return m_table.size() == 0; }
    void clear() { m_table.clear(); }
    void swap(unordered_map& other) { m_table.swap(other.m_table); }
    void copy(const unordered_map& other) { m_table.copy(other.m_table); }

    iterator begin() { return iterator(&m_table, m_table.firstNode()); }
    iterator end() { return iterator(&m_table, nullptr); }
    const_iterator begin() const { return const_iterator(&m_table, m_table.firstNode()); }
    const_iterator end() const { return const_iterator(&m_table, nullptr); }

    iterator find(const K& key) { return iterator(&m_table, findNode(key)); }
    const_iterator find(const K& key) const { return const_iterator(&m_table, findNode(key)); }
    bool contains(const K& key) const { return findNode(key) != nullptr; }
    int count(const K& key) const { return m_table.count(hashOf(key), &key); }

    V& operator[](const K& key)
    {
        Node* n = findNode(key);
        if (!n)
            n = m_table.get(hashOf(key), &key);
        return Util::record(n).second;
    }

    // The position of the key and whether it was inserted; an existing key
    // keeps its value.
    pair<iterator, bool> insert(const K& key, const V& value)
    {
        const int before = m_table.size();
        m_table.rehash(before + 1);
        Node* n = m_table.insert_unique_noresize(hashOf(key), &key, &value);
        return pair<iterator, bool>(iterator(&m_table, n), m_table.size() != before);
    }
    pair<iterator, bool> insert(const value_type& v) { return insert(v.first, v.second); }

    int erase(const K& key)
    {
        Node* n = findNode(key);
        if (!n)
            return 0;
        m_table.eraseNode(n);
        return 1;
    }
    iterator erase(const_iterator pos)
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
    HashTableImpl m_table;
};

// A hash map owns no pointer into itself.
template <class K, class V, class H, class E>
struct is_relocatable<unordered_map<K, V, H, E>> : std::true_type {};

}  // namespace kr
