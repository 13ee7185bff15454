// Deleting a chain in depth and finding what a change of its first entity
// affects, beside the peer: Boost Graph's breadth-first search over the
// same chain, which visits every entity once as both operations must.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCFrame.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/DesignCapture/Graph/bench/DCBenchUtil.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace {

class DeleteBenchData : public epKernel::Entity {
public:
    static epKernel::EntityType* type()
    {
        static epKernel::EntityType* t = [] {
            kr::Reference<epKernel::EntityType> made =
                epKernel::EntityType::create("dcbench.DeleteData", dcBenchAddIn(), "Entity", nullptr);
            epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
            return made.get();
        }();
        return t;
    }
    const epKernel::EntityType& getType() const override { return *type(); }
};

// A group holding a chain of n data entities, each feeding the next.
struct DeleteBenchChain {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    std::vector<epKernel::Entity*> chain;
    explicit DeleteBenchChain(int n)
    {
        dcBenchAddIn();
        DeleteBenchData::type();
        doc = epKernel::Document::create(0);
        group = epDC::DCGroup::create(doc.get(), false, 0);
        const epDC::Role role("N", 0, true);
        for (int i = 0; i < n; ++i) {
            kr::Reference<DeleteBenchData> e(new DeleteBenchData());
            e->setGroupOwns(true);
            group->addEntity(kr::Reference<epKernel::Entity>(e.get()), true);
            if (!chain.empty())
                epDC::DCGroup::createDependency(role, e.get(), role, chain.back());
            chain.push_back(e.get());
        }
    }
};

using DeleteBenchGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

DeleteBenchGraph deleteBenchBoostChain(int n)
{
    DeleteBenchGraph g(n);
    for (int i = 1; i < n; ++i)
        boost::add_edge(i - 1, i, g);
    return g;
}

void BM_DCDeepDeleteChain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        DeleteBenchChain c(n);
        state.ResumeTiming();
        // The last entity takes every predecessor with it.
        const int deleted = epDC::DCGroup::deepEntityDelete(c.chain.back());
        benchmark::DoNotOptimize(deleted);
        state.PauseTiming();
        c.chain.clear();
        c.group = kr::Reference<epDC::DCGroup>();
        c.doc = kr::Reference<epKernel::Document>();
        state.ResumeTiming();
    }
}

void BM_DCAffectedSetChain(benchmark::State& state)
{
    DeleteBenchChain c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kr::unordered_set<epKernel::Entity*> set;
        c.group->getAffectedSet(c.chain.front(), set, nullptr);
        benchmark::DoNotOptimize(set.size());
    }
}

// The share of the affected set that is its result alone: the same
// entities put into a fresh set sized once, in the walk's order, and freed.
void BM_DCAffectedSetResultOnly(benchmark::State& state)
{
    DeleteBenchChain c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        kr::unordered_set<epKernel::Entity*> set;
        set.rehash(static_cast<int>(c.chain.size()));
        for (epKernel::Entity* e : c.chain)
            set.insert(e);
        benchmark::DoNotOptimize(set.size());
    }
}

// The least a deletion of n entities does, whatever the graph: each entity
// is freed (one block of the entity's size) and so is its node (one block
// of the node's size); with records:1 each is also taken out of an
// identifier table of the members and out of the group's node table, as
// every removal must. Nothing is announced or recorded for undo.
void BM_DCDeleteFloor(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool records = state.range(1) != 0;
    std::vector<void*> entities(static_cast<size_t>(n));
    std::vector<void*> nodes(static_cast<size_t>(n));
    for (auto _ : state) {
        state.PauseTiming();
        std::unordered_map<uint64_t, void*> members;
        kr::unordered_map<uint64_t, void*> nodeTable;
        for (int i = 0; i < n; ++i) {
            entities[static_cast<size_t>(i)] = ::operator new(sizeof(DeleteBenchData));
            nodes[static_cast<size_t>(i)] = ::operator new(sizeof(epDC::DCNodeInfo));
            if (records) {
                members.emplace(static_cast<uint64_t>(i + 1), entities[static_cast<size_t>(i)]);
                nodeTable.insert(static_cast<uint64_t>(i + 1), nodes[static_cast<size_t>(i)]);
            }
        }
        state.ResumeTiming();
        for (int i = n - 1; i >= 0; --i) {
            if (records) {
                members.erase(static_cast<uint64_t>(i + 1));
                nodeTable.erase(static_cast<uint64_t>(i + 1));
            }
            ::operator delete(nodes[static_cast<size_t>(i)]);
            ::operator delete(entities[static_cast<size_t>(i)]);
        }
        benchmark::DoNotOptimize(members.size() + static_cast<size_t>(nodeTable.size()));
    }
}

void BM_BoostBfsChain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    DeleteBenchGraph g = deleteBenchBoostChain(n);
    for (auto _ : state) {
        std::vector<boost::default_color_type> colors(n);
        boost::breadth_first_search(
            g, boost::vertex(0, g),
            boost::color_map(boost::make_iterator_property_map(colors.begin(), boost::get(boost::vertex_index, g))));
        benchmark::DoNotOptimize(colors.data());
    }
}

}  // namespace

BENCHMARK(BM_DCDeepDeleteChain)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DCDeleteFloor)->ArgNames({"n", "records"})->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DCAffectedSetChain)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DCAffectedSetResultOnly)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostBfsChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
