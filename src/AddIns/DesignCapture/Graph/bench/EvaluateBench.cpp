// Evaluating design-capture groups of chains, fan-outs and layered random
// DAGs, beside the peer: Boost Graph's topological_sort over the same DAG
// followed by one call per node, which is the least a dependency-ordered
// re-evaluation has to do.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <utility>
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

volatile uint64_t evalBenchSink = 0;

// The work of one node on both sides.
void evalBenchVisit(uint64_t id)
{
    evalBenchSink = evalBenchSink + id;
}

class EvalBenchOp : public epDC::DCOperator {
public:
    static epKernel::EntityType* type()
    {
        static epKernel::EntityType* t = [] {
            kr::Reference<epKernel::EntityType> made =
                epKernel::EntityType::create("dcbench.Op", dcBenchAddIn(), "epDC::DCOperator", nullptr);
            epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
            return made.get();
        }();
        return t;
    }
    const epKernel::EntityType& getType() const override { return *type(); }
    bool evaluate(epKernel::EvaluationContext*) override
    {
        evalBenchVisit(getId());
        return true;
    }
    void touch() { forceModification(); }
    // The line of the priority and the flags, which a run reads.
    const void* priorityLine() const { return &m_priority; }
};

enum EvalBenchShape { eChain = 0, eFanOut = 1, eLayered = 2 };

// Edges (from, to) over nodes 0..n-1, every edge from a lower to a higher
// number.
std::vector<std::pair<int, int>> evalBenchEdges(EvalBenchShape shape, int n)
{
    std::vector<std::pair<int, int>> edges;
    if (shape == eChain) {
        for (int i = 1; i < n; ++i)
            edges.push_back({i - 1, i});
    } else if (shape == eFanOut) {
        for (int i = 1; i < n; ++i)
            edges.push_back({0, i});
    } else {
        // Layers as wide as the square root of n; each node reads two nodes
        // of the layer before, picked with a fixed seed.
        int width = 1;
        while (width * width < n)
            ++width;
        std::mt19937 random(12345);
        for (int i = width; i < n; ++i) {
            const int layerStart = (i / width - 1) * width;
            std::uniform_int_distribution<int> pick(layerStart, layerStart + width - 1);
            const int a = pick(random);
            int b = pick(random);
            if (b == a)
                b = layerStart + (a - layerStart + 1) % width;
            edges.push_back({a, i});
            edges.push_back({b, i});
        }
    }
    return edges;
}

struct EvalBenchGraph {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    std::vector<EvalBenchOp*> ops;
    EvalBenchGraph(EvalBenchShape shape, int n)
    {
        dcBenchAddIn();
        EvalBenchOp::type();
        doc = epKernel::Document::create(0);
        group = epDC::DCGroup::create(doc.get(), false, 0);
        for (int i = 0; i < n; ++i) {
            kr::Reference<EvalBenchOp> op(new EvalBenchOp());
            op->setGroupOwns(true);
            group->addEntity(kr::Reference<epKernel::Entity>(op.get()), true);
            ops.push_back(op.get());
        }
        const krString::ConstantCString in = krString::intern("in");
        const krString::ConstantCString out = krString::intern("out");
        for (const auto& e : evalBenchEdges(shape, n))
            epDC::DCGroup::pushBackDependency(in, ops[e.second], out, ops[e.first]);
        group->evaluate(nullptr);
    }
};

using EvalBenchBoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

// 0: the source changed, 1: the sink changed, 2: nothing changed.
void evalBenchProject(benchmark::State& state, EvalBenchShape shape, int dirty)
{
    const int n = static_cast<int>(state.range(0));
    EvalBenchGraph g(shape, n);
    EvalBenchOp* source = g.ops.front();
    EvalBenchOp* sink = g.ops.back();
    for (auto _ : state) {
        if (dirty == 0)
            source->touch();
        else if (dirty == 1)
            sink->touch();
        benchmark::DoNotOptimize(g.group->evaluate(nullptr));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void evalBenchPeer(benchmark::State& state, EvalBenchShape shape)
{
    const int n = static_cast<int>(state.range(0));
    const auto edges = evalBenchEdges(shape, n);
    EvalBenchBoostGraph graph(edges.begin(), edges.end(), static_cast<size_t>(n));
    std::vector<size_t> order;
    order.reserve(static_cast<size_t>(n));
    for (auto _ : state) {
        order.clear();
        boost::topological_sort(graph, std::back_inserter(order));
        // topological_sort hands the order reversed.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            evalBenchVisit(*it);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The least a source-dirty evaluation of the fan-out does to each of the
// source's successors, on the group's own node table and operators in the
// order they run: the source marks the node dirty, the batch the node
// joins reads the operator's priority, and the node's turn reads its
// flag, calls the operator and tells it its graph is evaluated. No queue,
// sort or counting, and nothing asked for ahead: each line is waited for
// when the loop reaches it.
void BM_DCEvaluateFanOutSourceFloor(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    EvalBenchGraph g(eFanOut, n);
    std::vector<epDC::DCNodeInfo*> nodes;
    std::vector<EvalBenchOp*> ops;
    for (int i = 1; i < n; ++i) {
        nodes.push_back(g.group->getInfo(g.ops[i]));
        ops.push_back(g.ops[i]);
    }
    for (auto _ : state) {
        g.ops.front()->evaluate(nullptr);
        for (epDC::DCNodeInfo* node : nodes)
            node->_io_setDirty(true);
        int32_t priorities = 0;
        for (EvalBenchOp* op : ops)
            priorities += static_cast<int32_t>(op->getPriority());
        benchmark::DoNotOptimize(priorities);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!nodes[i]->isDirty())
                continue;
            ops[i]->evaluate(nullptr);
            nodes[i]->_io_setDirty(false);
            ops[i]->setGraphChanged(false);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

inline void evalBenchPrefetch(const void* p, bool write)
{
#if defined(__GNUC__)
    if (write)
        __builtin_prefetch(p, 1);
    else
        __builtin_prefetch(p);
#else
    (void)p;
    (void)write;
#endif
}

// Where a node keeps its dirty flag: the one byte that setting it changes.
size_t evalBenchDirtyOffset()
{
    epDC::DCNodeInfo probe;
    unsigned char clean[sizeof(epDC::DCNodeInfo)];
    probe._io_setDirty(false);
    std::memcpy(clean, static_cast<const void*>(&probe), sizeof clean);
    probe._io_setDirty(true);
    const auto* dirty = reinterpret_cast<const unsigned char*>(&probe);
    size_t at = 0;
    while (at < sizeof clean && clean[at] == dirty[at])
        ++at;
    return at;
}

// Only the memory a source-dirty evaluation of the fan-out touches for each
// successor, in running order, on the group's own node table and
// operators, each line asked for 64 entries ahead: the mark writes the
// node's line; the batch's check reads the operator's priority line; the
// node's turn reads and clears its flag (its line again), calls the
// operator (its table's line and, for this operator, its identifier's)
// and reads the line of its flags (the priority's line again). No queue,
// counts, sort or call besides the operator's evaluate.
void BM_DCEvaluateFanOutSourceLines(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    EvalBenchGraph g(eFanOut, n);
    const size_t dirtyAt = evalBenchDirtyOffset();
    std::vector<const char*> flags;
    std::vector<epDC::DCNodeInfo*> nodes;
    // Called as the group calls them, through the base.
    std::vector<epDC::DCOperator*> ops;
    std::vector<const void*> priorityLines;
    for (int i = 1; i < n; ++i) {
        nodes.push_back(g.group->getInfo(g.ops[i]));
        flags.push_back(reinterpret_cast<const char*>(nodes.back()) + dirtyAt);
        ops.push_back(g.ops[i]);
        priorityLines.push_back(g.ops[i]->priorityLine());
    }
    constexpr size_t ahead = 64;
    const size_t m = nodes.size();
    for (auto _ : state) {
        g.ops.front()->evaluate(nullptr);
        for (size_t i = 0; i < m; ++i) {
            if (i + ahead < m)
                evalBenchPrefetch(flags[i + ahead], true);
            nodes[i]->_io_setDirty(true);
        }
        int32_t priorities = 0;
        for (size_t i = 0; i < m; ++i) {
            if (i + ahead < m)
                evalBenchPrefetch(priorityLines[i + ahead], false);
            priorities += static_cast<int32_t>(ops[i]->getPriority());
        }
        benchmark::DoNotOptimize(priorities);
        for (size_t i = 0; i < m; ++i) {
            if (i + ahead < m) {
                const char* op = reinterpret_cast<const char*>(ops[i + ahead]);
                evalBenchPrefetch(flags[i + ahead], true);
                evalBenchPrefetch(op, false);
                evalBenchPrefetch(op + 64, false);
                evalBenchPrefetch(priorityLines[i + ahead], false);
            }
            if (!nodes[i]->isDirty())
                continue;
            ops[i]->evaluate(nullptr);
            nodes[i]->_io_setDirty(false);
            priorities += static_cast<int32_t>(ops[i]->getPriority());
        }
        benchmark::DoNotOptimize(priorities);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// One step of an interactive drag: the dragged operator changes and the
// group is evaluated with the drag's context; a drag of 100 steps, timed
// per step.
void BM_DCDragStepLayered(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    EvalBenchGraph g(eLayered, n);
    EvalBenchOp* dragged = g.ops.front();
    epDC::DCEvaluationContext* ctx = g.group->setupDrag(dragged, nullptr, nullptr);
    for (auto _ : state) {
        dragged->touch();
        benchmark::DoNotOptimize(g.group->evaluate(ctx));
    }
    g.group->dropDrag(ctx);
}

void BM_DCEvaluateChainSource(benchmark::State& s) { evalBenchProject(s, eChain, 0); }
void BM_DCEvaluateChainSink(benchmark::State& s) { evalBenchProject(s, eChain, 1); }
void BM_DCEvaluateChainClean(benchmark::State& s) { evalBenchProject(s, eChain, 2); }
void BM_DCEvaluateFanOutSource(benchmark::State& s) { evalBenchProject(s, eFanOut, 0); }
void BM_DCEvaluateFanOutSink(benchmark::State& s) { evalBenchProject(s, eFanOut, 1); }
void BM_DCEvaluateFanOutClean(benchmark::State& s) { evalBenchProject(s, eFanOut, 2); }
void BM_DCEvaluateLayeredSource(benchmark::State& s) { evalBenchProject(s, eLayered, 0); }
void BM_DCEvaluateLayeredSink(benchmark::State& s) { evalBenchProject(s, eLayered, 1); }
void BM_DCEvaluateLayeredClean(benchmark::State& s) { evalBenchProject(s, eLayered, 2); }
void BM_BoostTopoChain(benchmark::State& s) { evalBenchPeer(s, eChain); }
void BM_BoostTopoFanOut(benchmark::State& s) { evalBenchPeer(s, eFanOut); }
void BM_BoostTopoLayered(benchmark::State& s) { evalBenchPeer(s, eLayered); }

#define EVAL_BENCH_SIZES ->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_DCEvaluateChainSource) EVAL_BENCH_SIZES;
BENCHMARK(BM_DCEvaluateChainSink) EVAL_BENCH_SIZES;
BENCHMARK(BM_DCEvaluateChainClean) EVAL_BENCH_SIZES;
BENCHMARK(BM_DCEvaluateFanOutSource) EVAL_BENCH_SIZES;
BENCHMARK(BM_DCEvaluateFanOutSink) EVAL_BENCH_SIZES;
BENCHMARK(BM_DCEvaluateFanOutClean) EVAL_BENCH_SIZES;
BENCHMARK(BM_DCEvaluateLayeredSource) EVAL_BENCH_SIZES;
BENCHMARK(BM_DCEvaluateLayeredSink) EVAL_BENCH_SIZES;
BENCHMARK(BM_DCEvaluateLayeredClean) EVAL_BENCH_SIZES;
BENCHMARK(BM_BoostTopoChain) EVAL_BENCH_SIZES;
BENCHMARK(BM_BoostTopoFanOut) EVAL_BENCH_SIZES;
BENCHMARK(BM_BoostTopoLayered) EVAL_BENCH_SIZES;
BENCHMARK(BM_DCEvaluateFanOutSourceFloor) EVAL_BENCH_SIZES;
BENCHMARK(BM_DCEvaluateFanOutSourceLines) EVAL_BENCH_SIZES;
BENCHMARK(BM_DCDragStepLayered)->Arg(10000)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace

