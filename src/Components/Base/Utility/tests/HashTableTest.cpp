#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Base/Utility/Hash.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/UnorderedSet.h"

namespace {

template <class M>
std::vector<int> keysInOrder(const M& m)
{
    std::vector<int> out;
    for (const auto& r : m) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, int>)
            out.push_back(r);
        else
            out.push_back(r.first);
    }
    return out;
}

TEST(HashTable, NewTableHasNoBuckets)
{
    kr::unordered_map<int, int> m;
    const kr::HashTableImpl& t = m.impl();
    EXPECT_EQ(t.bucket_count(), 0);
    const int k = 4;
    EXPECT_EQ(t.findNode(4, &k), nullptr);
    EXPECT_EQ(t.count(4, &k), 0);
    EXPECT_EQ(t.firstNode(), nullptr);
    EXPECT_TRUE(m.begin() == m.end());
    EXPECT_EQ(m.erase(4), 0);
    EXPECT_EQ(kr::HashTableImpl::max_bucket_count(), 1610612741);
}

TEST(HashTable, GetInsertsADefaultValueOnce)
{
    kr::unordered_map<int, std::string> m;
    const int k = 12;
    kr::HashTableImpl::HashNodeImpl* n = m.impl().get(12, &k);
    EXPECT_EQ(m.bucket_count(), 7);
    EXPECT_EQ(m.size(), 1);
    EXPECT_EQ(m[12], "");
    EXPECT_EQ(m.impl().get(12, &k), n);
    m[12] = "twelve";
    kr::unordered_map<int, double> d;
    EXPECT_EQ(d[3], 0.0);
}

TEST(HashTable, BucketCountsFollowThePrimes)
{
    kr::unordered_set<int> s;
    std::vector<int> counts;
    for (int i = 0; i < 100; ++i) {
        s.insert(i * 1000);
        if (counts.empty() || counts.back() != s.bucket_count())
            counts.push_back(s.bucket_count());
        if (i == 0) {
            EXPECT_EQ(s.bucket_count(), 7);
        }
        if (i == 7) {
            EXPECT_EQ(s.bucket_count(), 13);
        }
        if (i == 13) {
            EXPECT_EQ(s.bucket_count(), 29);
        }
    }
    EXPECT_EQ(counts, (std::vector<int>{7, 13, 29, 53, 97, 193}));
    s.clear();
    EXPECT_EQ(s.bucket_count(), 193);  // clearing keeps the buckets
}

TEST(HashTable, IterationOrderFollowsBucketsAndChains)
{
    kr::unordered_map<int, int> m;
    // 3 and 10 share a bucket of 7: the later one comes first.
    m[3] = 0;
    m[10] = 0;
    EXPECT_EQ(keysInOrder(m), (std::vector<int>{10, 3}));

    kr::unordered_set<int> s;
    for (int k : {1, 8, 15, 2, 3, 4, 5})
        s.insert(k);
    EXPECT_EQ(keysInOrder(s), (std::vector<int>{15, 8, 1, 2, 3, 4, 5}));
    // The 8th element rehashes into 13 buckets: chains are taken apart from
    // their heads and pushed onto the new chains.
    s.insert(9);
    EXPECT_EQ(s.bucket_count(), 13);
    EXPECT_EQ(keysInOrder(s), (std::vector<int>{1, 2, 15, 3, 4, 5, 8, 9}));
}

// The bucket counts the table has always had: the smallest prime at or
// above trunc(n / load factor), in single precision, never shrinking.
int referenceBuckets(int current, int n, float maxLoadFactor)
{
    static const int primes[] = {7,      13,     29,     53,     97,      193,     389,     769,     1543,
                                 3079,   6151,   12289,  24593,  49157,  98317,   196613,  393241,  786433};
    const float wanted = static_cast<float>(n) / maxLoadFactor;
    const long long w = wanted > 0.0f ? static_cast<long long>(wanted) : 0;
    if (w <= current)
        return current;
    for (int p : primes)
        if (p >= w)
            return p > current ? p : current;
    return current;
}

TEST(HashTable, BucketCountsFollowTheRuleAtEveryLoadFactor)
{
    for (float f : {0.25f, 0.5f, 0.7f, 1.0f, 1.5f, 3.0f, 10.0f}) {
        SCOPED_TRACE(f);
        kr::unordered_set<int> s;
        s.max_load_factor(f);
        int expected = 0;
        for (int i = 0; i < 20000; ++i) {
            s.insert(i);
            expected = referenceBuckets(expected, i + 1, f);
            // An empty table takes the first prime even where the rule
            // wants no bucket yet.
            if (expected == 0)
                expected = 7;
            ASSERT_EQ(s.bucket_count(), expected) << "after " << i + 1;
        }
        // Asking for room for fewer is no change; for more, the rule again.
        s.rehash(100);
        EXPECT_EQ(s.bucket_count(), expected);
        s.rehash(60000);
        EXPECT_EQ(s.bucket_count(), referenceBuckets(expected, 60000, f));
    }
}

TEST(HashTable, AHighLoadFactorOnAnEmptyTableStillInserts)
{
    // trunc(1 / 4) wants no bucket: the first insertion used to find none.
    kr::unordered_set<int> s;
    s.max_load_factor(4.0f);
    EXPECT_TRUE(s.insert(5).second);
    EXPECT_EQ(s.bucket_count(), 7);
    EXPECT_TRUE(s.contains(5));
    kr::unordered_map<int, int> m;
    m.max_load_factor(4.0f);
    m[3] = 9;  // the default-value road
    EXPECT_EQ(m[3], 9);
    kr::unordered_map<int, int> copy(m);  // a copy takes the load factor too
    EXPECT_EQ(copy[3], 9);
    EXPECT_EQ(copy.size(), 1);
    // Room asked for no element keeps the table without buckets.
    kr::unordered_set<int> none;
    none.max_load_factor(4.0f);
    none.rehash(2);
    EXPECT_EQ(none.bucket_count(), 0);
}

TEST(HashTable, WideHashesLandInTheirRemainderBucket)
{
    std::mt19937_64 rng(7);
    kr::unordered_set<uint64_t> s;
    std::vector<uint64_t> hashes{0, 1, ~uint64_t(0), uint64_t(1) << 63, (uint64_t(1) << 32) - 1, uint64_t(1) << 32,
                                 0x00007ffff7a3c010ull};
    for (int i = 0; i < 200; ++i)
        hashes.push_back(rng());
    kr::HashTableImpl& t = s.impl();
    for (int n : {1, 7, 100, 1000, 30000}) {
        t.rehash(n);
        const size_t buckets = static_cast<size_t>(t.bucket_count());
        for (uint64_t h : hashes) {
            const size_t wide = static_cast<size_t>(h);
            ASSERT_EQ(t.bucketNum(wide), wide % buckets) << h << " over " << buckets;
        }
    }
#if KR_HASH_FAST_REMAINDER
    // Every prime of the table, at the edges of the hash range too.
    for (uint32_t n : {7u, 13u, 193u, 98317u, 1572869u, 100663319u, 1610612741u}) {
        uint64_t lo, hi;
        kr::HashTableImpl::reciprocalOf(n, lo, hi);
        for (uint64_t h : hashes)
            ASSERT_EQ(kr::HashTableImpl::fastRemainder(h, lo, hi, n), h % n) << h << " over " << n;
        for (uint64_t k = 0; k < 3; ++k) {
            const uint64_t edge = ~uint64_t(0) - (~uint64_t(0) % n) + k - 1;  // around a multiple of n
            ASSERT_EQ(kr::HashTableImpl::fastRemainder(edge, lo, hi, n), edge % n);
        }
    }
#endif
}

TEST(HashTable, DestroyingRunsEveryDestructorOnce)
{
    static int alive = 0;
    struct Counted {
        Counted() { ++alive; }
        Counted(const Counted&) { ++alive; }
        ~Counted() { --alive; }
    };
    {
        kr::unordered_map<int, Counted> m;
        for (int i = 0; i < 1000; ++i)
            m[i];
        m.erase(5);
        EXPECT_EQ(alive, 999);
    }
    EXPECT_EQ(alive, 0);
}

TEST(HashTable, LoadFactorChangesRehashUpOnly)
{
    kr::unordered_set<int> s;
    for (int i = 0; i < 8; ++i)
        s.insert(i);
    ASSERT_EQ(s.bucket_count(), 13);
    s.max_load_factor(4.0f);
    EXPECT_EQ(s.bucket_count(), 13);
    s.max_load_factor(0.5f);
    EXPECT_EQ(s.bucket_count(), 29);
    EXPECT_FLOAT_EQ(s.load_factor(), 8.0f / 29.0f);
    s.max_load_factor(0.0f);  // ignored
    s.max_load_factor(-1.0f);
    EXPECT_EQ(s.max_load_factor(), 0.5f);
}

TEST(HashTable, NonUniqueKeysGroupAndEraseTogether)
{
    kr::unordered_map<int, int> m;
    kr::HashTableImpl& t = m.impl();
    const int k = 5, other = 12, v1 = 1, v2 = 2, v3 = 3;
    t.rehash(1);
    t.insert_non_unique_noresize(5, &k, &v1);
    t.insert_non_unique_noresize(12, &other, &v1);  // same bucket, different key
    t.insert_non_unique_noresize(5, &k, &v2);
    t.insert_non_unique_noresize(5, &k, &v3);
    // Equal keys go right behind the first of them.
    std::vector<int> values;
    for (const auto& r : m)
        values.push_back(r.first * 10 + r.second);
    EXPECT_EQ(values, (std::vector<int>{121, 51, 53, 52}));
    EXPECT_EQ(t.count(5, &k), 3);
    EXPECT_EQ(t.eraseKey(5, &k), 3);
    EXPECT_EQ(m.size(), 1);
    EXPECT_EQ(t.max_bucket_size(), 1);
}

// Byte rule over the characters, as the narrow string class hashes.
struct TextHash {
    size_t operator()(const std::string& s) const { return kr::hashfunction(s.data(), s.data() + s.size()); }
};

TEST(HashTable, UniqueInsertKeepsTheExistingValue)
{
    kr::unordered_map<std::string, int, TextHash> m;
    EXPECT_TRUE(m.insert("a", 1).second);
    auto r = m.insert("a", 2);
    EXPECT_FALSE(r.second);
    EXPECT_EQ(r.first->second, 1);
    EXPECT_EQ(m.size(), 1);
}

TEST(HashFunctors, SameValuesOnEveryBuild)
{
    // Integers hash to their unsigned value; 64-bit ones fold to 32 bits so
    // that 32-bit and 64-bit builds place them in the same buckets.
    EXPECT_EQ(kr::hash<int>()(12), 12u);
    EXPECT_EQ(kr::hash<int>()(-1), size_t(0xffffffffu));
    EXPECT_EQ(kr::hash<short>()(-1), size_t(0xffffu));
    EXPECT_EQ(kr::hash<int64_t>()(int64_t(0x123456789abcdef0)), size_t(0x12345678u ^ 0x9abcdef0u));
    EXPECT_EQ(kr::hash<uint64_t>()(~uint64_t(0)), size_t(0));
    enum class Kind : uint8_t { A = 3 };
    EXPECT_EQ(kr::hash<Kind>()(Kind::A), 3u);
    // Equal numbers hash alike.
    EXPECT_EQ(kr::hash<double>()(0.0), kr::hash<double>()(-0.0));
    EXPECT_EQ(kr::hash<float>()(0.0f), kr::hash<float>()(-0.0f));
    EXPECT_NE(kr::hash<double>()(1.0), kr::hash<double>()(2.0));
    int x = 0;
    EXPECT_EQ(kr::hash<int*>()(&x), reinterpret_cast<uintptr_t>(&x));
}

TEST(HashTable, NarrowTextKeysUseTheStringRule)
{
    kr::unordered_map<const char*, int> m;
    std::string key = "hello";
    m[key.c_str()] = 5;
    EXPECT_EQ(m.count("hello"), 1);  // found by content
    EXPECT_EQ(m.begin().node()->hash, static_cast<size_t>(kr::hashfunction("hello")));
}

TEST(HashTable, CopiesMayHaveFewerBucketsAndErasedNodesAreReused)
{
    kr::unordered_map<int, std::string> m;
    for (int i = 0; i < 8; ++i)
        m[i] = std::to_string(i);
    for (int i = 0; i < 5; ++i)
        m.erase(m.find(i));
    EXPECT_EQ(m.bucket_count(), 13);
    EXPECT_EQ(m.impl().pool().numFreed(), 5);
    kr::unordered_map<int, std::string> c(m);
    EXPECT_EQ(c.bucket_count(), 7);
    EXPECT_EQ(c.size(), 3);
    EXPECT_EQ(c[6], "6");
    m[100] = "x";
    EXPECT_EQ(m.impl().pool().numFreed(), 4);

    kr::unordered_map<int, std::string> moved(std::move(c));
    EXPECT_EQ(c.size(), 0);
    EXPECT_EQ(moved.size(), 3);
    c[1] = "again";
    c.swap(moved);
    EXPECT_EQ(c.size(), 3);
    EXPECT_EQ(moved.size(), 1);
}

TEST(HashTable, RandomOperationsMatchAnOrderedReference)
{
    std::mt19937 rng(99);
    kr::unordered_map<int, int> m;
    std::map<int, int> ref;
    for (int step = 0; step < 20000; ++step) {
        const int k = static_cast<int>(rng() % 3000) - 1500;
        switch (rng() % 4) {
        case 0:
            m[k] = step;
            ref[k] = step;
            break;
        case 1:
            m.insert(k, step);
            ref.emplace(k, step);
            break;
        case 2:
            EXPECT_EQ(m.erase(k), static_cast<int>(ref.erase(k)));
            break;
        default:
            EXPECT_EQ(m.contains(k), ref.count(k) == 1);
        }
    }
    std::map<int, int> seen;
    for (const auto& r : m)
        seen.emplace(r.first, r.second);
    EXPECT_EQ(seen, ref);
    EXPECT_EQ(m.size(), static_cast<int>(ref.size()));
    EXPECT_LE(m.load_factor(), 1.0f);
}

}  // namespace
