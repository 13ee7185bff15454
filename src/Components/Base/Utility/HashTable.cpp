// The type-erased chained hash table.
#include "Base/Utility/HashTable.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kr {

namespace {

constexpr int kNodesPerBlock = 10;

constexpr int32_t kPrimes[] = {
    7,         13,        29,        53,        97,         193,        389,       769,
    1543,      3079,      6151,      12289,     24593,      49157,      98317,     196613,
    393241,    786433,    1572869,   3145739,   6291469,    12582917,   25165843,  50331653,
    100663319, 201326611, 402653189, 805306457, 1610612741,
};

constexpr int32_t kLastPrime = kPrimes[sizeof(kPrimes) / sizeof(kPrimes[0]) - 1];

// The bucket count n elements want: single precision, truncated, as the
// bucket counts have always been computed.
int64_t wantedBuckets(int64_t n, float maxLoadFactor)
{
    const float wantedF = static_cast<float>(n) / maxLoadFactor;
    if (!(wantedF > 0.0f))
        return 0;
    if (wantedF >= 2147483647.0f)
        return 2147483647;
    return static_cast<int64_t>(wantedF);
}

void zeroPointers(void* p, int n)
{
    if (n > 0)
        std::memset(p, 0, static_cast<size_t>(n) * sizeof(void*));
}

}  // namespace

HashTableImpl::HashNodeImpl* HashTableImpl::HashNodeImpl::nextItem(const HashTableImpl& table) const
{
    if (next)
        return next;
    const size_t n = static_cast<size_t>(table.bucket_count());
    HashNodeImpl** b = table.buckets();
    for (size_t i = table.bucketNum(hash) + 1; i < n; ++i)
        if (b[i])
            return b[i];
    return nullptr;
}

HashTableImpl::HashTableImpl(const TypeUtil* typeUtil)
    : m_buckets(&VectorImpl::pointerTypeUtil),
      m_typeUtil(typeUtil),
      m_count(0),
      m_maxLoadFactor(1.0f),
      m_fitsUpTo(0),
#if KR_HASH_FAST_REMAINDER
      m_bucketRecipLo(0),
      m_bucketRecipHi(0),
#endif
      m_pool(static_cast<uint64_t>(typeUtil->nodeSize), kNodesPerBlock)
{
    m_pool.setGrowing();
}

HashTableImpl::HashTableImpl(const HashTableImpl& other)
    : m_buckets(&VectorImpl::pointerTypeUtil),
      m_typeUtil(other.m_typeUtil),
      m_count(0),
      m_maxLoadFactor(1.0f),
      m_fitsUpTo(0),
#if KR_HASH_FAST_REMAINDER
      m_bucketRecipLo(0),
      m_bucketRecipHi(0),
#endif
      m_pool(static_cast<uint64_t>(other.m_typeUtil->nodeSize), kNodesPerBlock)
{
    m_pool.setGrowing();
    copy(other);
}

HashTableImpl& HashTableImpl::operator=(const HashTableImpl& other)
{
    copy(other);
    return *this;
}

HashTableImpl::~HashTableImpl()
{
    // Nodes with nothing to destroy go back with the pool's blocks.
    if (m_typeUtil->destroyKey || (m_typeUtil->hasValue && m_typeUtil->destroyValue))
        destroyAllNodes();
}

void HashTableImpl::destroyAllNodes()
{
    HashNodeImpl** b = buckets();
    const int n = bucket_count();
    for (int i = 0; i < n; ++i) {
        HashNodeImpl* node = b[i];
        b[i] = nullptr;
        while (node) {
            HashNodeImpl* next = node->next;
            freeNode(node);
            node = next;
        }
    }
    m_count = 0;
}

void HashTableImpl::freeNode(HashNodeImpl* node)
{
    if (!node)
        return;
    if (m_typeUtil->destroyKey)
        m_typeUtil->destroyKey(keyPtrOfNode(node));
    if (m_typeUtil->hasValue && m_typeUtil->destroyValue)
        m_typeUtil->destroyValue(valuePtrOfNode(node));
    m_pool.free(node);
}

// ---- sizes ---------------------------------------------------------------

void HashTableImpl::max_load_factor(float f)
{
    if (!(f > 0.0f) || std::isinf(f))
        return;
    m_maxLoadFactor = f;
    m_fitsUpTo = largestFitting();
    rehash(m_count);
}

float HashTableImpl::load_factor() const
{
    const int n = bucket_count();
    return n ? static_cast<float>(m_count) / static_cast<float>(n) : 0.0f;
}

int HashTableImpl::bucket_size(int i) const
{
    if (i < 0 || i >= bucket_count())
        return 0;
    int n = 0;
    for (const HashNodeImpl* p = buckets()[i]; p; p = p->next)
        ++n;
    return n;
}

int HashTableImpl::max_bucket_size() const
{
    int most = 0;
    for (int i = 0; i < bucket_count(); ++i) {
        const int n = bucket_size(i);
        if (n > most)
            most = n;
    }
    return most;
}

#if KR_HASH_FAST_REMAINDER
void HashTableImpl::reciprocalOf(uint32_t n, uint64_t& lo, uint64_t& hi)
{
    using U128 = unsigned __int128;
    const U128 r = ~static_cast<U128>(0) / n + 1;
    lo = static_cast<uint64_t>(r);
    hi = static_cast<uint64_t>(r >> 64);
}
#endif

int32_t HashTableImpl::largestFitting() const
{
    const int current = bucket_count();
    if (current >= kLastPrime)
        return 2147483647;
    // The wanted count grows with n, so the largest n that fits is found
    // from an estimate, stepping by the exact test.
    const double estimate = (static_cast<double>(current) + 1.0) * static_cast<double>(m_maxLoadFactor);
    int64_t e = estimate >= 2147483647.0 ? 2147483647 : estimate > 0.0 ? static_cast<int64_t>(estimate) : 0;
    while (e < 2147483647 && wantedBuckets(e + 1, m_maxLoadFactor) <= current)
        ++e;
    while (e > 0 && wantedBuckets(e, m_maxLoadFactor) > current)
        --e;
    return static_cast<int32_t>(e);
}

void HashTableImpl::grow(int n)
{
    const int current = bucket_count();
    const int64_t wanted = wantedBuckets(n, m_maxLoadFactor);
    if (wanted > current) {
        int32_t newCount = kLastPrime;
        for (int32_t p : kPrimes) {
            if (p >= wanted) {
                newCount = p;
                break;
            }
        }
        if (newCount > current)
            relink(newCount);
    }
    m_fitsUpTo = largestFitting();
}

void HashTableImpl::ensureBuckets()
{
    rehash(m_count + 1);
    // A load factor above 1 wants no bucket for the first elements.
    if (bucket_count() == 0) {
        relink(kPrimes[0]);
        m_fitsUpTo = largestFitting();
    }
}

void HashTableImpl::relink(int32_t newCount)
{
    const int current = bucket_count();
    VectorImpl fresh(newCount, &zeroPointers, &VectorImpl::pointerTypeUtil);
    HashNodeImpl** to = static_cast<HashNodeImpl**>(fresh.data());
    HashNodeImpl** from = buckets();
#if KR_HASH_FAST_REMAINDER
    uint64_t lo, hi;
    reciprocalOf(static_cast<uint32_t>(newCount), lo, hi);
#endif
    for (int i = 0; i < current; ++i) {
        HashNodeImpl* node = from[i];
        while (node) {
            HashNodeImpl* next = node->next;
#if KR_HASH_FAST_REMAINDER
            const size_t b = fastRemainder(node->hash, lo, hi, static_cast<uint32_t>(newCount));
#else
            const size_t b = bucketNum(node->hash, static_cast<size_t>(newCount));
#endif
            node->next = to[b];
            to[b] = node;
            node = next;
        }
        from[i] = nullptr;
    }
    m_buckets.swap(fresh);
#if KR_HASH_FAST_REMAINDER
    m_bucketRecipLo = lo;
    m_bucketRecipHi = hi;
#endif
}

// ---- lookup --------------------------------------------------------------

HashTableImpl::HashNodeImpl* HashTableImpl::firstNode() const
{
    HashNodeImpl** b = buckets();
    for (int i = 0; i < bucket_count(); ++i)
        if (b[i])
            return b[i];
    return nullptr;
}

HashTableImpl::HashNodeImpl* HashTableImpl::findNode(size_t hash, const void* key) const
{
    if (bucket_count() == 0)
        return nullptr;
    for (HashNodeImpl* p = buckets()[bucketNum(hash)]; p; p = p->next)
        if (p->hash == hash && m_typeUtil->keyEqual(keyPtrOfNode(p), key))
            return p;
    return nullptr;
}

int HashTableImpl::count(size_t hash, const void* key) const
{
    if (bucket_count() == 0)
        return 0;
    int n = 0;
    for (HashNodeImpl* p = buckets()[bucketNum(hash)]; p; p = p->next)
        if (p->hash == hash && m_typeUtil->keyEqual(keyPtrOfNode(p), key))
            ++n;
    return n;
}

// ---- insertion -----------------------------------------------------------

HashTableImpl::HashNodeImpl* HashTableImpl::newNode(size_t hash, const void* key, const void* value)
{
    HashNodeImpl* node = allocateNode();
    node->hash = hash;
    node->next = nullptr;
    m_typeUtil->copyKey(keyPtrOfNode(node), key);
    if (m_typeUtil->hasValue) {
        if (value)
            m_typeUtil->copyValue(valuePtrOfNode(node), value);
        else if (m_typeUtil->defaultValue)
            m_typeUtil->defaultValue(valuePtrOfNode(node));
        else
            std::memset(valuePtrOfNode(node), 0,
                        static_cast<size_t>(m_typeUtil->nodeSize - m_typeUtil->valueOffset));
    }
    return node;
}

HashTableImpl::HashNodeImpl* HashTableImpl::get(size_t hash, const void* key)
{
    if (HashNodeImpl* found = findNode(hash, key))
        return found;
    ensureBuckets();
    HashNodeImpl* node = newNode(hash, key, nullptr);
    HashNodeImpl*& head = buckets()[bucketNum(hash)];
    node->next = head;
    head = node;
    ++m_count;
    return node;
}

HashTableImpl::HashNodeImpl* HashTableImpl::insert_unique_noresize(size_t hash, const void* key,
                                                                   const void* value)
{
    if (bucket_count() == 0)
        ensureBuckets();
    HashNodeImpl*& head = buckets()[bucketNum(hash)];
    for (HashNodeImpl* p = head; p; p = p->next)
        if (p->hash == hash && m_typeUtil->keyEqual(keyPtrOfNode(p), key))
            return p;
    HashNodeImpl* node = newNode(hash, key, value);
    node->next = head;
    head = node;
    ++m_count;
    return node;
}

HashTableImpl::HashNodeImpl* HashTableImpl::insert_non_unique_noresize(size_t hash, const void* key,
                                                                       const void* value)
{
    if (bucket_count() == 0)
        ensureBuckets();
    HashNodeImpl*& head = buckets()[bucketNum(hash)];
    HashNodeImpl* node = newNode(hash, key, value);
    for (HashNodeImpl* p = head; p; p = p->next) {
        if (p->hash == hash && m_typeUtil->keyEqual(keyPtrOfNode(p), key)) {
            node->next = p->next;
            p->next = node;
            ++m_count;
            return node;
        }
    }
    node->next = head;
    head = node;
    ++m_count;
    return node;
}

// ---- removal -------------------------------------------------------------

void HashTableImpl::eraseNode(HashNodeImpl* node)
{
    if (!node || bucket_count() == 0)
        return;
    HashNodeImpl** link = &buckets()[bucketNum(node->hash)];
    while (*link && *link != node)
        link = &(*link)->next;
    if (!*link)
        return;  // not one of ours
    *link = node->next;
    freeNode(node);
    --m_count;
}

int HashTableImpl::eraseKey(size_t hash, const void* key)
{
    int n = 0;
    while (HashNodeImpl* node = findNode(hash, key)) {
        eraseNode(node);
        ++n;
    }
    return n;
}

void HashTableImpl::clear()
{
    if (m_count > 0)
        destroyAllNodes();
}

void HashTableImpl::swap(HashTableImpl& other)
{
    m_buckets.swap(other.m_buckets);
    std::swap(m_typeUtil, other.m_typeUtil);
    std::swap(m_count, other.m_count);
    std::swap(m_maxLoadFactor, other.m_maxLoadFactor);
    std::swap(m_fitsUpTo, other.m_fitsUpTo);
#if KR_HASH_FAST_REMAINDER
    std::swap(m_bucketRecipLo, other.m_bucketRecipLo);
    std::swap(m_bucketRecipHi, other.m_bucketRecipHi);
#endif
    m_pool.swap(other.m_pool);
}

void HashTableImpl::copy(const HashTableImpl& other)
{
    if (&other == this)
        return;
    clear();
    m_maxLoadFactor = other.m_maxLoadFactor;
    m_fitsUpTo = largestFitting();
    rehash(other.m_count);
    for (HashNodeImpl* p = other.firstNode(); p; p = p->nextItem(other))
        insert_non_unique_noresize(p->hash, other.keyPtrOfNode(p),
                                   m_typeUtil->hasValue ? other.valuePtrOfNode(p) : nullptr);
}

}  // namespace kr
