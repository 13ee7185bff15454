// kr::HashTableImpl: the type-erased chained hash table behind
// kr::unordered_map and kr::unordered_set.
//
// The template computes each key's hash and passes it with the key; the
// table keeps it in the node and never recomputes it. Buckets are a prime
// number of chains (0 until the first insertion) that only ever grows, so
// the iteration order (buckets in index order, chains newest first) follows
// from the hash values and the insertion history alone.
//
// Nodes come from a pool whose blocks grow with the table; nodes with
// nothing to destroy go back with the blocks when the table is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <type_traits>

#include "Base/Utility/BlockAllocator.h"
#include "Base/Utility/Vector.h"
#include "Base/Utility/krTypes.h"

#if defined(__SIZEOF_INT128__) && SIZE_MAX == UINT64_MAX
#define KR_HASH_FAST_REMAINDER 1
#else
#define KR_HASH_FAST_REMAINDER 0
#endif

namespace kr {

class PLINTHAR_API HashTableImpl {
public:
    // Key and value follow at the table's offsets.
    struct PLINTHAR_API HashNodeImpl {
        size_t hash;  // as the template computed it, pointer width
        HashNodeImpl* next;

        // The next node of the bucket, else the head of the next non-empty
        // bucket, else null.
        HashNodeImpl* nextItem(const HashTableImpl& table) const;
    };

    using EqualFn = bool (*)(const void* nodeKey, const void* key);
    using CopyFn = void (*)(void* dst, const void* src);
    using ConstructFn = void (*)(void* dst);
    using DestroyFn = void (*)(void* p);

    struct TypeUtil {
        int32_t nodeSize;
        int32_t hasValue;
        int32_t dataOffset;
        int32_t keyOffset;
        int32_t valueOffset;
        EqualFn keyEqual;
        CopyFn copyKey;
        CopyFn copyValue;
        ConstructFn defaultValue;  // may be null: plain values start zeroed
        DestroyFn destroyKey;      // may be null
        DestroyFn destroyValue;    // may be null
    };

    explicit HashTableImpl(const TypeUtil* typeUtil);
    HashTableImpl(const HashTableImpl& other);
    HashTableImpl& operator=(const HashTableImpl& other);
    ~HashTableImpl();

    int size() const { return m_count; }
    int bucket_count() const { return m_buckets.size(); }
    static int max_bucket_count() { return 1610612741; }
    // The bucket of a hash: its remainder by the bucket count. Only with
    // buckets.
    size_t bucketNum(size_t hash) const
    {
#if KR_HASH_FAST_REMAINDER
        return fastRemainder(hash, m_bucketRecipLo, m_bucketRecipHi, static_cast<uint32_t>(m_buckets.size()));
#else
        return bucketNum(hash, static_cast<size_t>(m_buckets.size()));
#endif
    }
    static size_t bucketNum(size_t hash, size_t n)
    {
        // The same remainder, by the cheaper 32-bit division where it fits.
        if (hash <= 0xffffffffu && n <= 0xffffffffu)
            return static_cast<uint32_t>(hash) % static_cast<uint32_t>(n);
        return hash % n;
    }
#if KR_HASH_FAST_REMAINDER
    // hash % n by multiplying with the reciprocal ceil(2^128 / n) (given
    // as its two halves): exact for every 64-bit hash and 32-bit n, and a
    // few multiplications instead of a 64-bit division.
    static size_t fastRemainder(uint64_t hash, uint64_t recipLo, uint64_t recipHi, uint32_t n)
    {
        using U128 = unsigned __int128;
        const U128 fraction = ((static_cast<U128>(recipHi) << 64) | recipLo) * hash;
        const U128 low = (static_cast<U128>(static_cast<uint64_t>(fraction)) * n) >> 64;
        const U128 high = (fraction >> 64) * n;
        return static_cast<size_t>((low + high) >> 64);
    }
    static void reciprocalOf(uint32_t n, uint64_t& lo, uint64_t& hi);
#endif
    // The bucket heads, for lookups inlined in the templates.
    HashNodeImpl* const* bucketData() const { return buckets(); }
    float max_load_factor() const { return m_maxLoadFactor; }
    // Values that are not positive numbers are ignored.
    void max_load_factor(float f);
    float load_factor() const;
    int bucket_size(int i) const;
    int max_bucket_size() const;
    const TypeUtil* typeUtil() const { return m_typeUtil; }

    HashNodeImpl* firstNode() const;
    HashNodeImpl* findNode(size_t hash, const void* key) const;
    int count(size_t hash, const void* key) const;
    HashNodeImpl* get(size_t hash, const void* key);
    // Both need buckets: callers run rehash(size() + 1) first.
    HashNodeImpl* insert_unique_noresize(size_t hash, const void* key, const void* value);
    HashNodeImpl* insert_non_unique_noresize(size_t hash, const void* key, const void* value);

    void eraseNode(HashNodeImpl* node);
    int eraseKey(size_t hash, const void* key);
    void clear();
    void swap(HashTableImpl& other);
    void copy(const HashTableImpl& other);
    // Buckets for n elements at the load factor; never fewer than now.
    void rehash(int n)
    {
        if (n > m_fitsUpTo)
            grow(n);
    }

    void setNumElementsInBlock(int n) { m_pool.setNumElementsInBlock(n); }
    const BlockAllocator& pool() const { return m_pool; }
    HashNodeImpl* allocateNode() { return static_cast<HashNodeImpl*>(m_pool.alloc()); }
    // Destroys key and value and gives the node back to the pool.
    void freeNode(HashNodeImpl* node);
    // Puts a node the caller made, hash and key set, at the head of its
    // bucket, as the insertions do. Only with buckets.
    void linkAtHead(HashNodeImpl* node)
    {
        HashNodeImpl*& head = buckets()[bucketNum(node->hash)];
        node->next = head;
        head = node;
        ++m_count;
    }

private:
    void* dataPtrOfNode(const HashNodeImpl* n) const { return offsetPtr(n, m_typeUtil->dataOffset); }
    void* keyPtrOfNode(const HashNodeImpl* n) const { return offsetPtr(n, m_typeUtil->keyOffset); }
    void* valuePtrOfNode(const HashNodeImpl* n) const { return offsetPtr(n, m_typeUtil->valueOffset); }
    static void* offsetPtr(const HashNodeImpl* n, int32_t offset)
    {
        return const_cast<char*>(reinterpret_cast<const char*>(n)) + offset;
    }
    HashNodeImpl** buckets() const { return static_cast<HashNodeImpl**>(m_buckets.data()); }
    HashNodeImpl* newNode(size_t hash, const void* key, const void* value);
    void destroyAllNodes();
    void grow(int n);
    void relink(int32_t newCount);
    // Buckets for one more element, at least the first prime.
    void ensureBuckets();
    int32_t largestFitting() const;

    VectorImpl m_buckets;
    const TypeUtil* m_typeUtil;
    int32_t m_count;
    float m_maxLoadFactor;
    // Element counts up to this need no more buckets at this load factor.
    int32_t m_fitsUpTo;
#if KR_HASH_FAST_REMAINDER
    uint64_t m_bucketRecipLo;
    uint64_t m_bucketRecipHi;
#endif
    BlockAllocator m_pool;
};

namespace detail {

// Node layout and element table of a hash table whose nodes hold `Record`
// (the key, then for maps the value, as in a plain two-member record).
template <class K, class V, class Record, class Equal>
struct HashTypeUtil {
    using Node = HashTableImpl::HashNodeImpl;
    static constexpr bool hasValue = !std::is_void_v<V>;
    static_assert(alignof(Record) <= alignof(std::max_align_t), "over-aligned key or value");

    static constexpr int32_t align(size_t v, size_t a) { return static_cast<int32_t>((v + a - 1) / a * a); }
    static constexpr int32_t dataOffset = align(sizeof(Node), alignof(Record));
    static constexpr int32_t keyOffset = dataOffset;
    static constexpr int32_t valueOffset = [] {
        if constexpr (hasValue)
            return keyOffset + align(sizeof(K), alignof(V));
        else
            return keyOffset + static_cast<int32_t>(sizeof(K));
    }();
    static constexpr int32_t nodeSize =
        align(dataOffset + sizeof(Record), alignof(Node) > alignof(Record) ? alignof(Node) : alignof(Record));

    static Record& record(const Node* n)
    {
        return *reinterpret_cast<Record*>(const_cast<char*>(reinterpret_cast<const char*>(n)) + dataOffset);
    }
    static const K& key(const Node* n)
    {
        return *reinterpret_cast<const K*>(reinterpret_cast<const char*>(n) + keyOffset);
    }

    static bool keyEqual(const void* nodeKey, const void* k)
    {
        return Equal()(*static_cast<const K*>(nodeKey), *static_cast<const K*>(k));
    }
    static void copyKey(void* dst, const void* src) { ::new (dst) K(*static_cast<const K*>(src)); }
    static void destroyKey(void* p) { static_cast<K*>(p)->~K(); }
    template <class W = V>
    static void copyValue(void* dst, const void* src)
    {
        ::new (dst) W(*static_cast<const W*>(src));
    }
    template <class W = V>
    static void defaultValue(void* dst)
    {
        ::new (dst) W();
    }
    template <class W = V>
    static void destroyValue(void* p)
    {
        static_cast<W*>(p)->~W();
    }

    static constexpr HashTableImpl::TypeUtil makeTable()
    {
        HashTableImpl::TypeUtil t{};
        t.nodeSize = nodeSize;
        t.hasValue = hasValue ? 1 : 0;
        t.dataOffset = dataOffset;
        t.keyOffset = keyOffset;
        t.valueOffset = valueOffset;
        t.keyEqual = &keyEqual;
        t.copyKey = &copyKey;
        t.destroyKey = std::is_trivially_destructible_v<K> ? nullptr : &destroyKey;
        if constexpr (hasValue) {
            t.copyValue = &copyValue<V>;
            t.defaultValue = std::is_trivially_default_constructible_v<V> ? nullptr : &defaultValue<V>;
            t.destroyValue = std::is_trivially_destructible_v<V> ? nullptr : &destroyValue<V>;
        }
        return t;
    }
    static constexpr HashTableImpl::TypeUtil table = makeTable();
};

// Forward iterator in the table's order.
template <class Util, class Record, bool Const>
class HashIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<Record>;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const Record&, Record&>;
    using pointer = std::conditional_t<Const, const Record*, Record*>;
    using Node = HashTableImpl::HashNodeImpl;

    HashIterator() : m_table(nullptr), m_node(nullptr) {}
    HashIterator(const HashTableImpl* table, Node* node) : m_table(table), m_node(node) {}
    template <bool C = Const, class = std::enable_if_t<C>>
    HashIterator(const HashIterator<Util, Record, false>& other) : m_table(other.table()), m_node(other.node())
    {
    }

    reference operator*() const { return Util::record(m_node); }
    pointer operator->() const { return &Util::record(m_node); }
    HashIterator& operator++()
    {
        m_node = m_node->nextItem(*m_table);
        return *this;
    }
    HashIterator operator++(int)
    {
        HashIterator old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const HashIterator& a, const HashIterator& b) { return a.m_node == b.m_node; }
    friend bool operator!=(const HashIterator& a, const HashIterator& b) { return a.m_node != b.m_node; }

    Node* node() const { return m_node; }
    const HashTableImpl* table() const { return m_table; }

private:
    const HashTableImpl* m_table;
    Node* m_node;
};

}  // namespace detail

}  // namespace kr
