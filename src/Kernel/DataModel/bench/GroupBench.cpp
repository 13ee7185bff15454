// Groups under load: numbering 10^4 unnamed members through the names shown
// to the user, beside inserting the same names into a
// std::unordered_map<std::string, Entity*>; giving 500 to 50,000 members one
// unique name each, beside counting bearers in a std::unordered_map; and a
// group's undo snapshot at
// its first change in a transaction, beside copying a std::unordered_map of
// as many entries (the plain way to take a snapshot of a table).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"

namespace {

using namespace epKernel;

void startKernelOnce()
{
    static bool started = [] {
        AddIn* a = new AddIn("QuendrixQXD:GroupBench", nullptr, nullptr);
        Application::instance().onStartup(a);
        return true;
    }();
    (void)started;
}

class Member : public Entity {
public:
    Member() = default;
};

std::vector<kr::Reference<Entity>> makeMembers(Group& g, int n)
{
    std::vector<kr::Reference<Entity>> members;
    members.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        kr::Reference<Entity> e(new Member());
        e->setId(2 * static_cast<uint64_t>(i) + 3);
        e->setTransactable(true);
        g.addEntity(e, true);
        members.push_back(e);
    }
    return members;
}

// Every member asks for its shown name once: each gets the next free number.
void BM_NameUnnamedMembers_group(benchmark::State& state)
{
    startKernelOnce();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        kr::Reference<Group> g = Group::create(nullptr, 0);
        std::vector<kr::Reference<Entity>> members = makeMembers(*g, n);
        state.ResumeTiming();
        for (const kr::Reference<Entity>& e : members)
            benchmark::DoNotOptimize(e->getDisplayName());
        state.PauseTiming();
        members.clear();
        g = kr::Reference<Group>();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NameUnnamedMembers_group)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_NameUnnamedMembers_unordered_map(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::unordered_map<std::string, Entity*> names;
        for (int i = 0; i < n; ++i) {
            char text[32];
            if (i == 0)
                std::snprintf(text, sizeof text, "Entity");
            else
                std::snprintf(text, sizeof text, "Entity %d", i);
            names.emplace(text, nullptr);
        }
        benchmark::DoNotOptimize(names);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NameUnnamedMembers_unordered_map)->Arg(10000)->Unit(benchmark::kMillisecond);

// Members given one name each, as a layer names its strokes: every one is
// numbered past the highest bearer of the name. The floor beside it counts
// the bearers of each name in a std::unordered_map<std::string, int> and
// makes the shown text, the least a numbering must do.
void BM_UniqueNameMembers_group(benchmark::State& state)
{
    startKernelOnce();
    const int n = static_cast<int>(state.range(0));
    const krString::IString name(u"VectorStroke");
    for (auto _ : state) {
        state.PauseTiming();
        kr::Reference<Group> g = Group::create(nullptr, 0);
        std::vector<kr::Reference<Entity>> members = makeMembers(*g, n);
        state.ResumeTiming();
        for (const kr::Reference<Entity>& e : members)
            e->setUniqueName(name);
        benchmark::DoNotOptimize(members.back()->getUnique());
        state.PauseTiming();
        members.clear();
        g = kr::Reference<Group>();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UniqueNameMembers_group)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_UniqueNameMembers_unordered_map(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::unordered_map<std::string, int> bearers;
        for (int i = 0; i < n; ++i) {
            const int number = bearers["VectorStroke"]++;
            char text[32];
            std::snprintf(text, sizeof text, "VectorStroke %d", number);
            benchmark::DoNotOptimize(text);
        }
        benchmark::DoNotOptimize(bearers);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UniqueNameMembers_unordered_map)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

struct BenchView {
    kr::Reference<OccurrenceRoot> root;
    BenchView()
    {
        startKernelOnce();
        root = OccurrenceRoot::create(nullptr);
    }
    ~BenchView() { resetActiveOccurrenceRoot(nullptr); }
};

// The first change of a transaction copies the group's member tables.
void BM_GroupFirstChangeSnapshot(benchmark::State& state)
{
    BenchView view;
    kr::Reference<Group> g = Group::create(nullptr, 2);
    std::vector<kr::Reference<Entity>> members = makeMembers(*g, static_cast<int>(state.range(0)));
    bool locked = false;
    for (auto _ : state) {
        Transaction* t = startTransaction(view.root.get(), krString::DynamicIString());
        locked = !locked;
        g->setLocked(locked);
        endTransaction(view.root.get(), t);
    }
}
BENCHMARK(BM_GroupFirstChangeSnapshot)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);

void BM_GroupSnapshotPeer_unordered_map_copy(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::unordered_map<uint64_t, Entity*> table;
    table.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        table.emplace(2 * static_cast<uint64_t>(i) + 3, nullptr);
    for (auto _ : state) {
        std::unordered_map<uint64_t, Entity*> copy(table);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_GroupSnapshotPeer_unordered_map_copy)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
