// Transactions under load: start/commit pairs against a bounded history,
// and the snapshot, undo and redo of one addition to an entity collection
// beside copying a std::unordered_map of the same size (the peer: the
// standard library's hash map copy constructor, the plain way to take a
// snapshot of a table, with the map built once in advance).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Kernel/DataModel/EntityCollection.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"

namespace {

using namespace epKernel;

void startKernelOnce()
{
    static bool started = [] {
        AddIn* a = new AddIn("QuendrixQXD:TxnBench", nullptr, nullptr);
        Application::instance().onStartup(a);
        return true;
    }();
    (void)started;
}

class BenchEntity : public Entity {
public:
    BenchEntity() { setTransactable(true); }
    void touch()
    {
        transact(1);
        ++m_value;
    }

private:
    int64_t m_value = 0;
};

struct BenchView {
    kr::Reference<OccurrenceRoot> root;
    TransactionManager* manager;
    BenchView()
    {
        startKernelOnce();
        root = OccurrenceRoot::create(nullptr);
        manager = root->getTransactionManager();
    }
    ~BenchView() { resetActiveOccurrenceRoot(nullptr); }
};

void BM_StartCommitPairs(benchmark::State& state)
{
    BenchView view;
    kr::Reference<BenchEntity> e(new BenchEntity());
    const int pairs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            Transaction* t = startTransaction(view.root.get(), krString::DynamicIString());
            e->touch();
            endTransaction(view.root.get(), t);
        }
    }
    // The history stays at the undo depth however many pairs ran.
    state.counters["ring"] = view.manager->getNumCommittedTxn();
    state.SetItemsProcessed(state.iterations() * pairs);
}
BENCHMARK(BM_StartCommitPairs)->Arg(100000)->Unit(benchmark::kMillisecond);

struct CollectionFixture {
    BenchView view;
    kr::Reference<EntityCollection> collection = EntityCollection::create(nullptr, 2);
    std::vector<kr::Reference<Entity>> members;
    kr::Reference<Entity> extra;

    explicit CollectionFixture(int n)
    {
        for (int i = 0; i < n; ++i) {
            kr::Reference<Entity> e(new BenchEntity());
            e->setId(2 * static_cast<uint64_t>(i) + 3);
            collection->addEntity(e);
            members.push_back(e);
        }
        extra = kr::Reference<Entity>(new BenchEntity());
        extra->setId(2 * static_cast<uint64_t>(n) + 3);
    }
};

// One snapshot: the first change of a transaction copies the table.
void BM_CollectionAdditionSnapshot(benchmark::State& state)
{
    CollectionFixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Transaction* t = startTransaction(f.view.root.get(), krString::DynamicIString());
        f.collection->addEntity(f.extra);
        f.collection->removeEntity(f.extra.get());
        endTransaction(f.view.root.get(), t);
    }
}
BENCHMARK(BM_CollectionAdditionSnapshot)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);

// Undo and redo each exchange the table with the snapshot's.
void BM_CollectionAdditionUndoRedo(benchmark::State& state)
{
    CollectionFixture f(static_cast<int>(state.range(0)));
    Transaction* t = startTransaction(f.view.root.get(), krString::DynamicIString());
    f.collection->addEntity(f.extra);
    endTransaction(f.view.root.get(), t);
    for (auto _ : state) {
        undoTransaction(f.view.root.get(), nullptr);
        redoTransaction(f.view.root.get(), nullptr);
    }
}
BENCHMARK(BM_CollectionAdditionUndoRedo)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);

std::unordered_map<uint64_t, Entity*> peerTable(int n)
{
    std::unordered_map<uint64_t, Entity*> table;
    table.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        table.emplace(2 * static_cast<uint64_t>(i) + 3, nullptr);
    return table;
}

void BM_UnorderedMapCopy(benchmark::State& state)
{
    const std::unordered_map<uint64_t, Entity*> table = peerTable(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<uint64_t, Entity*> copy(table);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_UnorderedMapCopy)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);

// Undo plus redo against two copies: each direction takes one snapshot's worth.
void BM_UnorderedMapCopyTwice(benchmark::State& state)
{
    const std::unordered_map<uint64_t, Entity*> table = peerTable(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<uint64_t, Entity*> a(table);
        benchmark::DoNotOptimize(a);
        std::unordered_map<uint64_t, Entity*> b(table);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_UnorderedMapCopyTwice)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);

}  // namespace
