// The base containers and pools side by side with their standard
// counterparts, at 10^3 to 10^6 elements.
//
// A container's figure must not depend on the allocator state that earlier
// benchmarks left behind (kr::vector grows with realloc, which may or may not
// extend in place): every run first gives free memory back (malloc_trim) and
// then runs its body untimed until the allocator serves it in its steady
// state. Each benchmark runs five times; the median stands for it and the
// coefficient of variation (the _cv row) says how far to trust it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory_resource>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/OS/FSAllocator.h"
#include "Base/Utility/BlockAllocator.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/String.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/Vector.h"

namespace {

// The main command's quick mode (scripts/run.sh).
const bool kQuick = std::getenv("KR_BENCH_QUICK") != nullptr;

// Untimed runs of a benchmark's body before its timed loop (see above): one
// is enough to leave the allocator as the body leaves it; small bodies, whose
// figures the allocator sways most, get three. The quick mode leaves the
// large ones unwarmed.
template <class F>
void warm(F body, int64_t elements)
{
    ::malloc_trim(0);
    for (int i = elements < 100000 ? 3 : (kQuick ? 0 : 1); i > 0; --i)
        body();
}

// Repeated runs, reported by their median, mean, spread and coefficient of
// variation: five for the vectors and pools, three for the maps, whose large
// sizes take longest; the quick mode runs each once.
void repeated(benchmark::internal::Benchmark* b) { b->Repetitions(kQuick ? 1 : 5)->ReportAggregatesOnly(true); }
void repeatedMap(benchmark::internal::Benchmark* b) { b->Repetitions(kQuick ? 1 : 3)->ReportAggregatesOnly(true); }

// Sizes from 1000 to `largest` by tens; the quick mode runs only the two
// ends, the sizes its ratio table pairs.

void sizesTo(benchmark::internal::Benchmark* b, int64_t largest)
{
    for (int64_t n = 1000; n <= largest; n *= 10)
        if (!kQuick || n == 1000 || n == largest)
            b->Arg(n);
}
void sizesToMillion(benchmark::internal::Benchmark* b) { sizesTo(b, 1000000); }
void sizesToHundredThousand(benchmark::internal::Benchmark* b) { sizesTo(b, 100000); }
// The maps: the quick mode leaves a million keys, whose string maps take
// seconds a run, to the full run.
void mapSizes(benchmark::internal::Benchmark* b) { sizesTo(b, kQuick ? 100000 : 1000000); }

// ---- keys ----------------------------------------------------------------

const std::vector<int>& intKeys(int n)
{
    static std::map<int, std::vector<int>> cache;
    auto& v = cache[n];
    if (v.empty()) {
        v.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            v[static_cast<size_t>(i)] = i * 7 + 1;
        std::shuffle(v.begin(), v.end(), std::mt19937(n));
    }
    return v;
}

std::string keyText(int k)
{
    return "entity/layer-" + std::to_string(k) + "/stroke";
}

const std::vector<krString::IString>& wideKeys(int n)
{
    static std::map<int, std::vector<krString::IString>> cache;
    auto& v = cache[n];
    if (v.empty()) {
        for (int k : intKeys(n))
            v.emplace_back(keyText(k).c_str(), krString::UTF8Encoding);
    }
    return v;
}

// ---- adapters: one interface over both families ----------------------------

template <class M>
struct KrMap {
    M m;
    template <class K>
    void insert(const K& k, int v) { m.insert(k, v); }
    template <class K>
    bool find(const K& k) const { return m.find(k) != m.end(); }
    template <class K>
    void erase(const K& k) { m.erase(k); }
};

template <class M>
struct StdMap {
    M m;
    template <class K>
    void insert(const K& k, int v) { m.emplace(k, v); }
    template <class K>
    bool find(const K& k) const { return m.find(k) != m.end(); }
    template <class K>
    void erase(const K& k) { m.erase(k); }
};

template <class Keys>
void setItems(benchmark::State& st, const Keys& keys)
{
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(keys.size()));
}

template <class Adapter, class KeysFn>
void mapInsert(benchmark::State& st, KeysFn keysFn)
{
    const auto& keys = keysFn(static_cast<int>(st.range(0)));
    auto body = [&] {
        Adapter a;
        for (size_t i = 0; i < keys.size(); ++i)
            a.insert(keys[i], static_cast<int>(i));
        benchmark::DoNotOptimize(&a);
    };
    warm(body, st.range(0));
    for (auto _ : st)
        body();
    setItems(st, keys);
}

template <class Adapter, class KeysFn>
void mapFind(benchmark::State& st, KeysFn keysFn)
{
    const auto& keys = keysFn(static_cast<int>(st.range(0)));
    Adapter a;
    for (size_t i = 0; i < keys.size(); ++i)
        a.insert(keys[i], static_cast<int>(i));
    for (auto _ : st) {
        int found = 0;
        for (const auto& k : keys)
            found += a.find(k);
        benchmark::DoNotOptimize(found);
    }
    setItems(st, keys);
}

template <class Adapter, class KeysFn>
void mapErase(benchmark::State& st, KeysFn keysFn)
{
    const auto& keys = keysFn(static_cast<int>(st.range(0)));
    warm(
        [&] {
            Adapter a;
            for (size_t i = 0; i < keys.size(); ++i)
                a.insert(keys[i], static_cast<int>(i));
            for (const auto& k : keys)
                a.erase(k);
        },
        st.range(0));
    for (auto _ : st) {
        st.PauseTiming();
        auto* a = new Adapter;
        for (size_t i = 0; i < keys.size(); ++i)
            a->insert(keys[i], static_cast<int>(i));
        st.ResumeTiming();
        for (const auto& k : keys)
            a->erase(k);
        st.PauseTiming();
        delete a;
        st.ResumeTiming();
    }
    setItems(st, keys);
}

using KrIntMap = KrMap<kr::map<int, int>>;
using StdIntMap = StdMap<std::map<int, int>>;
using KrIntHash = KrMap<kr::unordered_map<int, int>>;
using StdIntHash = StdMap<std::unordered_map<int, int>>;
using KrStrMap = KrMap<kr::map<krString::IString, int>>;
// The standard containers get the same key type, so that the figures
// compare the containers and not the string classes.
using StdStrMap = StdMap<std::map<krString::IString, int>>;
using KrStrHash = KrMap<kr::unordered_map<krString::IString, int>>;
using StdStrHash = StdMap<std::unordered_map<krString::IString, int, kr::hash<krString::IString>>>;

#define KR_MAP_BENCH(name, adapter, keys, op)                                   \
    void name(benchmark::State& st) { op<adapter>(st, keys); }                  \
    BENCHMARK(name)->Apply(mapSizes)->Unit(benchmark::kMicrosecond)->Apply(repeatedMap)

KR_MAP_BENCH(BM_Map_Int_Insert_kr, KrIntMap, intKeys, mapInsert);
KR_MAP_BENCH(BM_Map_Int_Insert_std, StdIntMap, intKeys, mapInsert);
KR_MAP_BENCH(BM_Map_Int_Find_kr, KrIntMap, intKeys, mapFind);
KR_MAP_BENCH(BM_Map_Int_Find_std, StdIntMap, intKeys, mapFind);
KR_MAP_BENCH(BM_Map_Int_Erase_kr, KrIntMap, intKeys, mapErase);
KR_MAP_BENCH(BM_Map_Int_Erase_std, StdIntMap, intKeys, mapErase);
KR_MAP_BENCH(BM_Map_Str_Insert_kr, KrStrMap, wideKeys, mapInsert);
KR_MAP_BENCH(BM_Map_Str_Insert_std, StdStrMap, wideKeys, mapInsert);
KR_MAP_BENCH(BM_Map_Str_Find_kr, KrStrMap, wideKeys, mapFind);
KR_MAP_BENCH(BM_Map_Str_Find_std, StdStrMap, wideKeys, mapFind);
KR_MAP_BENCH(BM_Map_Str_Erase_kr, KrStrMap, wideKeys, mapErase);
KR_MAP_BENCH(BM_Map_Str_Erase_std, StdStrMap, wideKeys, mapErase);

KR_MAP_BENCH(BM_Hash_Int_Insert_kr, KrIntHash, intKeys, mapInsert);
KR_MAP_BENCH(BM_Hash_Int_Insert_std, StdIntHash, intKeys, mapInsert);
KR_MAP_BENCH(BM_Hash_Int_Find_kr, KrIntHash, intKeys, mapFind);
KR_MAP_BENCH(BM_Hash_Int_Find_std, StdIntHash, intKeys, mapFind);
KR_MAP_BENCH(BM_Hash_Int_Erase_kr, KrIntHash, intKeys, mapErase);
KR_MAP_BENCH(BM_Hash_Int_Erase_std, StdIntHash, intKeys, mapErase);
KR_MAP_BENCH(BM_Hash_Str_Insert_kr, KrStrHash, wideKeys, mapInsert);
KR_MAP_BENCH(BM_Hash_Str_Insert_std, StdStrHash, wideKeys, mapInsert);
KR_MAP_BENCH(BM_Hash_Str_Find_kr, KrStrHash, wideKeys, mapFind);
KR_MAP_BENCH(BM_Hash_Str_Find_std, StdStrHash, wideKeys, mapFind);
KR_MAP_BENCH(BM_Hash_Str_Erase_kr, KrStrHash, wideKeys, mapErase);
KR_MAP_BENCH(BM_Hash_Str_Erase_std, StdStrHash, wideKeys, mapErase);

// ---- vectors -------------------------------------------------------------

void BM_Vector_Append_kr(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    auto body = [&] {
        kr::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.append(i);
        benchmark::DoNotOptimize(v.data());
    };
    warm(body, st.range(0));
    for (auto _ : st)
        body();
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_Vector_Append_kr)->Apply(sizesToMillion)->Unit(benchmark::kMicrosecond)->Apply(repeated);

void BM_Vector_Append_std(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    auto body = [&] {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    };
    warm(body, st.range(0));
    for (auto _ : st)
        body();
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_Vector_Append_std)->Apply(sizesToMillion)->Unit(benchmark::kMicrosecond)->Apply(repeated);

// Elements with a copy constructor: growth moves their bytes here, the
// standard vector moves them one by one.
void BM_Vector_AppendString_kr(benchmark::State& st)
{
    const auto& keys = wideKeys(static_cast<int>(st.range(0)));
    auto body = [&] {
        kr::vector<krString::IString> v;
        for (const auto& k : keys)
            v.append(k);
        benchmark::DoNotOptimize(v.data());
    };
    warm(body, st.range(0));
    for (auto _ : st)
        body();
    setItems(st, keys);
}
BENCHMARK(BM_Vector_AppendString_kr)->Apply(sizesToHundredThousand)->Unit(benchmark::kMicrosecond)->Apply(repeated);

void BM_Vector_AppendString_std(benchmark::State& st)
{
    const auto& keys = wideKeys(static_cast<int>(st.range(0)));
    auto body = [&] {
        std::vector<krString::IString> v;
        for (const auto& k : keys)
            v.push_back(k);
        benchmark::DoNotOptimize(v.data());
    };
    warm(body, st.range(0));
    for (auto _ : st)
        body();
    setItems(st, keys);
}
BENCHMARK(BM_Vector_AppendString_std)->Apply(sizesToHundredThousand)->Unit(benchmark::kMicrosecond)->Apply(repeated);

// Insertion in the middle: dominated by shifting the tail.
void BM_Vector_InsertMiddle_kr(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    auto body = [&] {
        kr::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.insert(v.begin() + v.size() / 2, i);
        benchmark::DoNotOptimize(v.data());
    };
    warm(body, st.range(0));
    for (auto _ : st)
        body();
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_Vector_InsertMiddle_kr)->Apply(sizesToHundredThousand)->Unit(benchmark::kMicrosecond)->Apply(repeated);

void BM_Vector_InsertMiddle_std(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    auto body = [&] {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), i);
        benchmark::DoNotOptimize(v.data());
    };
    warm(body, st.range(0));
    for (auto _ : st)
        body();
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_Vector_InsertMiddle_std)->Apply(sizesToHundredThousand)->Unit(benchmark::kMicrosecond)->Apply(repeated);

// ---- pools ---------------------------------------------------------------

// Allocate n 40-byte blocks, free them in a shuffled order, repeat.
const std::vector<int>& freeOrder(int n)
{
    static std::map<int, std::vector<int>> cache;
    auto& v = cache[n];
    if (v.empty()) {
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        std::shuffle(v.begin(), v.end(), std::mt19937(7));
    }
    return v;
}

template <class Alloc, class Free>
void poolRun(benchmark::State& st, Alloc alloc, Free release)
{
    const int n = static_cast<int>(st.range(0));
    const auto& order = freeOrder(n);
    std::vector<void*> blocks(static_cast<size_t>(n));
    auto body = [&] {
        for (int i = 0; i < n; ++i)
            blocks[static_cast<size_t>(i)] = alloc();
        for (int i : order)
            release(blocks[static_cast<size_t>(i)]);
        benchmark::ClobberMemory();
    };
    warm(body, st.range(0));
    for (auto _ : st)
        body();
    st.SetItemsProcessed(st.iterations() * n);
}

void BM_Pool_BlockAllocator(benchmark::State& st)
{
    kr::BlockAllocator pool(40, 10);
    poolRun(st, [&] { return pool.alloc(); }, [&](void* p) { pool.free(p); });
}
BENCHMARK(BM_Pool_BlockAllocator)->Apply(sizesToMillion)->Unit(benchmark::kMicrosecond)->Apply(repeated);

void BM_Pool_FSAllocator(benchmark::State& st)
{
    krOS::FSAllocator pool(40, 1048576);
    poolRun(st, [&] { return pool.alloc(); }, [&](void* p) { pool.free(p); });
}
BENCHMARK(BM_Pool_FSAllocator)->Apply(sizesToMillion)->Unit(benchmark::kMicrosecond)->Apply(repeated);

void BM_Pool_malloc(benchmark::State& st)
{
    poolRun(st, [] { return std::malloc(40); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_Pool_malloc)->Apply(sizesToMillion)->Unit(benchmark::kMicrosecond)->Apply(repeated);

void BM_Pool_std_pmr_pool(benchmark::State& st)
{
    std::pmr::unsynchronized_pool_resource pool;
    poolRun(st, [&] { return pool.allocate(40); }, [&](void* p) { pool.deallocate(p, 40); });
}
BENCHMARK(BM_Pool_std_pmr_pool)->Apply(sizesToMillion)->Unit(benchmark::kMicrosecond)->Apply(repeated);

}  // namespace
