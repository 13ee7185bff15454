// Groups shown through instances under load: a change at the bottom of an
// instancing chain propagated to the top through the application's level
// queues, and the expansion of a view's occurrence tree. Each beside a
// plain recursive walk of the same shape over std::vector nodes (the peer:
// what a hand-written tree of structs costs for the same visits).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"

namespace {

using namespace epKernel;

void startOccurrenceBenchKernel()
{
    static bool started = [] {
        AddIn* a = new AddIn("QuendrixQXD:OccurrenceBench", nullptr, nullptr);
        Application::instance().onStartup(a);
        return true;
    }();
    (void)started;
}

class ChangingGroup : public Group {
public:
    using Group::broadcastModification;
};

// levels[0] is the bottom; each level holds `fanOut` instances of the one
// below.
struct Chain {
    Chain(int depth, int fanOut)
    {
        document = Document::create(0);
        for (int k = 0; k <= depth; ++k) {
            kr::Reference<ChangingGroup> g(new ChangingGroup());
            document->addEntity(kr::Reference<Entity>(g.get()), true);
            if (k > 0)
                for (int f = 0; f < fanOut; ++f) {
                    kr::Reference<Instance> i = Instance::create(g.get(), 0);
                    i->setGroup(levels.back().get());
                }
            levels.push_back(g);
        }
    }
    kr::Reference<Document> document;
    std::vector<kr::Reference<ChangingGroup>> levels;
};

void BM_PropagateChain(benchmark::State& state)
{
    startOccurrenceBenchKernel();
    Chain chain(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ChangingGroup* bottom = chain.levels.front().get();
    for (auto _ : state)
        bottom->broadcastModification(eNotification0);
    benchmark::DoNotOptimize(chain.levels.back()->getState());
}
BENCHMARK(BM_PropagateChain)
    ->ArgsProduct({{10, 100, 1000}, {1, 8}})
    ->Unit(benchmark::kMicrosecond);

// The same visits by hand: every level takes over each edge's 128-bit stamp
// from the level below, replacing the old contribution by the new one.
struct PlainLevel {
    std::vector<int> edges;  // the level below, once per edge
    std::vector<uint32_t> seen;  // per edge, four words
    uint32_t state[4] = {0, 0, 0, 0};
    uint32_t own[4] = {0, 0, 0, 0};
};

void plainPropagate(std::vector<PlainLevel>& levels, size_t from, uint32_t tick)
{
    levels[from].own[0] = tick;
    levels[from].state[0] += 1;
    for (size_t k = from + 1; k < levels.size(); ++k) {
        PlainLevel& level = levels[k];
        const PlainLevel& below = levels[k - 1];
        for (size_t e = 0; e < level.edges.size(); ++e)
            for (int w = 0; w < 4; ++w) {
                uint32_t& seen = level.seen[4 * e + static_cast<size_t>(w)];
                level.state[w] += below.state[w] - seen;
                seen = below.state[w];
            }
    }
}

void BM_PropagateChain_plain_vector(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const int fanOut = static_cast<int>(state.range(1));
    std::vector<PlainLevel> levels(static_cast<size_t>(depth) + 1);
    for (size_t k = 1; k < levels.size(); ++k) {
        levels[k].edges.assign(static_cast<size_t>(fanOut), static_cast<int>(k) - 1);
        levels[k].seen.assign(4 * static_cast<size_t>(fanOut), 0);
    }
    uint32_t tick = 0;
    for (auto _ : state)
        plainPropagate(levels, 0, ++tick);
    benchmark::DoNotOptimize(levels.back().state);
}
BENCHMARK(BM_PropagateChain_plain_vector)
    ->ArgsProduct({{10, 100, 1000}, {1, 8}})
    ->Unit(benchmark::kMicrosecond);

// What a change must do at each level, alone, over flat structs: the
// group queued by level with its pending index unless it is the only group
// queued and shown by its one owner above it (then taken straight on), each
// instance's record checked against the shown one by its serial and change
// counts, the types of the latest change (every set type after more than
// one) compared, the cumulative contribution swapped and the stamp copied,
// the changes counted. No vtables, references or separate records: the
// floor of those steps, beside the plain walk.
struct StepRecord {
    uint32_t fields[8][4] = {};
    uint64_t serial = 0;
    uint64_t changes = 0;
    uint32_t set = 0;
    uint32_t last = 0;
};
struct StepGroup;
struct StepInstance {
    const StepGroup* shown = nullptr;
    uint64_t syncedSerial = 0;
    uint64_t syncedChanges = 0;
    uint64_t syncedOwnChanges = 0;
    StepRecord seen;
    uint32_t modifications = 0;
};
struct StepGroup {
    StepRecord state;
    std::vector<StepInstance> instances;
    StepGroup* owner = nullptr;
    int level = 0;
    int pending = -1;
    int needsUpdate = 0;
    bool changed = false;
};

struct StepQueues {
    std::vector<std::vector<StepGroup*>> levels;
    size_t slots = 0;
    void queue(StepGroup* g)
    {
        std::vector<StepGroup*>& queue = levels[static_cast<size_t>(g->level)];
        if (g->pending >= 0 && queue[static_cast<size_t>(g->pending)] == g)
            return;
        g->pending = static_cast<int>(queue.size());
        queue.push_back(g);
        ++slots;
    }
};

void stepSync(StepGroup& g)
{
    g.needsUpdate = g.changed ? 1 : 0;
    uint32_t summed = 0;
    for (StepInstance& i : g.instances) {
        const StepRecord& now = i.shown->state;
        uint32_t differ = 0;
        const bool same = now.serial == i.syncedSerial && i.seen.changes == i.syncedOwnChanges;
        const uint64_t since = now.changes - i.syncedChanges;
        if (!same || since != 0) {
            uint32_t types = i.seen.set | now.set;
            if (same && since == 1)
                types &= now.last;
            for (; types != 0; types &= types - 1) {
                const int t = std::countr_zero(types);
                if (std::memcmp(i.seen.fields[t], now.fields[t], sizeof now.fields[t]) == 0)
                    continue;
                if (t < 6)
                    for (int w = 0; w < 4; ++w)
                        g.state.fields[t][w] += now.fields[t][w] - i.seen.fields[t][w];
                std::memcpy(i.seen.fields[t], now.fields[t], sizeof now.fields[t]);
                differ |= 1u << t;
            }
            if (differ != 0) {
                i.modifications |= differ;
                i.seen.set |= differ;
                ++i.seen.changes;
                i.seen.last = differ;
                summed |= differ & 0x3Fu;
            }
            i.syncedSerial = now.serial;
            i.syncedChanges = now.changes;
            i.syncedOwnChanges = i.seen.changes;
        }
        g.needsUpdate += (differ != 0 || i.shown->needsUpdate > 0) ? 1 : 0;
    }
    if (summed != 0) {
        g.state.set |= summed;
        ++g.state.changes;
        g.state.last = summed;
    }
    g.pending = -1;
}

void BM_PropagateChain_prescribed_steps(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const int fanOut = static_cast<int>(state.range(1));
    std::vector<StepGroup> groups(static_cast<size_t>(depth) + 1);
    for (size_t k = 0; k < groups.size(); ++k) {
        groups[k].level = static_cast<int>(k);
        groups[k].state.serial = k + 1;
        groups[k].state.set = k == 0 ? 1u : 0x11u;  // as in the chain: types 0 and 4
        if (k > 0) {
            groups[k - 1].owner = &groups[k];
            groups[k].instances.resize(static_cast<size_t>(fanOut));
            for (StepInstance& i : groups[k].instances)
                i.shown = &groups[k - 1];
        }
    }
    StepQueues queues;
    queues.levels.resize(groups.size());
    StepGroup& bottom = groups[0];
    bottom.changed = true;
    bottom.needsUpdate = 1;
    uint32_t tick = 0;
    for (auto _ : state) {
        bottom.state.fields[0][0] += ++tick;
        ++bottom.state.changes;
        bottom.state.last = 1;
        queues.queue(bottom.owner);
        for (size_t level = 0; level < queues.levels.size(); ++level) {
            std::vector<StepGroup*>& queue = queues.levels[level];
            if (queue.size() == 1 && queues.slots == 1) {
                StepGroup* g = queue[0];
                queue.clear();
                queues.slots = 0;
                for (;;) {
                    stepSync(*g);
                    if (g->needsUpdate == 0 || !g->owner)
                        break;
                    if (g->owner->level <= g->level) {
                        queues.queue(g->owner);
                        break;
                    }
                    g = g->owner;
                }
                level = static_cast<size_t>(g->level);
                continue;
            }
            for (size_t k = 0; k < queue.size(); ++k) {
                StepGroup* g = queue[k];
                stepSync(*g);
                if (g->needsUpdate != 0 && g->owner)
                    queues.queue(g->owner);
            }
            queues.slots -= queue.size();
            queue.clear();
        }
    }
    benchmark::DoNotOptimize(groups.back().state);
}
BENCHMARK(BM_PropagateChain_prescribed_steps)
    ->ArgsProduct({{10, 100, 1000}, {1, 8}})
    ->Unit(benchmark::kMicrosecond);

// A top group over `depth` levels of groups, each showing `fanOut` groups
// of the next level: fanOut + fanOut^2 + ... occurrences.
struct Tree {
    Tree(int depth, int fanOut)
    {
        document = Document::create(0);
        kr::Reference<Group> below;
        for (int k = 0; k <= depth; ++k) {
            kr::Reference<Group> g = Group::create(document.get(), 0);
            if (below)
                for (int f = 0; f < fanOut; ++f)
                    Instance::create(g.get(), 0)->setGroup(below.get());
            below = g;
            groups.push_back(g);
        }
        top = below;
    }
    kr::Reference<Document> document;
    std::vector<kr::Reference<Group>> groups;
    kr::Reference<Group> top;
};

void BM_ExpandOccurrences(benchmark::State& state)
{
    startOccurrenceBenchKernel();
    Tree tree(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    kr::Reference<Instance> rootInstance = Instance::create(nullptr, 0);
    rootInstance->setGroup(tree.top.get());
    kr::Reference<OccurrenceRoot> root = OccurrenceRoot::create(nullptr);
    int64_t made = 0;
    for (auto _ : state) {
        kr::Reference<Occurrence> top = Occurrence::create(rootInstance.get(), root.get());
        state.PauseTiming();
        kr::vector<Occurrence*> children;
        made += top->getChildren(children);
        root->removeChild(top.get());
        top = nullptr;
        state.ResumeTiming();
    }
    resetActiveOccurrenceRoot(nullptr);
    state.counters["top children"] = static_cast<double>(made) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExpandOccurrences)->Args({4, 10})->Args({13, 2})->Unit(benchmark::kMillisecond);

// The same tree by hand: one node per path, children in a std::vector.
struct PlainShown {
    std::vector<const PlainShown*> shows;
};
struct PlainOccurrence {
    const PlainShown* shown;
    std::vector<std::unique_ptr<PlainOccurrence>> children;
};

void plainExpand(PlainOccurrence& o)
{
    o.children.reserve(o.shown->shows.size());
    for (const PlainShown* s : o.shown->shows) {
        o.children.push_back(std::unique_ptr<PlainOccurrence>(new PlainOccurrence{s, {}}));
        plainExpand(*o.children.back());
    }
}

void BM_ExpandOccurrences_plain_vector(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const int fanOut = static_cast<int>(state.range(1));
    std::vector<PlainShown> groups(static_cast<size_t>(depth) + 1);
    for (size_t k = 1; k < groups.size(); ++k)
        groups[k].shows.assign(static_cast<size_t>(fanOut), &groups[k - 1]);
    for (auto _ : state) {
        std::unique_ptr<PlainOccurrence> top(new PlainOccurrence{&groups.back(), {}});
        plainExpand(*top);
        state.PauseTiming();
        top.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExpandOccurrences_plain_vector)->Args({4, 10})->Args({13, 2})->Unit(benchmark::kMillisecond);

}  // namespace
