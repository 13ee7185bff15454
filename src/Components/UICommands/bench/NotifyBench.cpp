// Change notification of UI values beside Boost.Signals2: one value change
// delivered to 1, 10 and 100 observers, and one change forwarded through
// chains of 1, 5 and 10 entities to a single observer.
//
// The peer is boost::signals2 configured for single-threaded use
// (dummy_mutex), as the UI signals take no locks either: a changed value
// fires a signal whose slots are the observers, and each link of a chain is
// a slot that fires the next signal.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "UICommands/Entity.h"
#include "UICommands/ScalarValues.h"

#if KR_HAVE_BOOST_SIGNALS2
#include <boost/signals2.hpp>
#endif

namespace {

// ---- project ----------------------------------------------------------------

struct Observer {
    void on(krUI::Message& m) { benchmark::DoNotOptimize(++count + static_cast<int>(m.getType())); }
    int count = 0;
    krRTB::SignalClient client;
};

// An entity that forwards what it hears.
class Link : public krUI::NamedEntity {
public:
    explicit Link(const krUI::Entity* source) { connectSignal(source); }
};

void BM_ValueNotify_kr(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    kr::Reference<krUI::IntValue> value(new krUI::IntValue(0));
    std::vector<std::unique_ptr<Observer>> observers;
    for (int i = 0; i < n; ++i) {
        observers.emplace_back(new Observer);
        value->messageSignal.connect(observers.back().get(), &Observer::on, observers.back()->client);
    }
    int v = 0;
    for (auto _ : state)
        value->setValue(++v);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ValueNotify_kr)->Arg(1)->Arg(10)->Arg(100);

void BM_ForwardDepth_kr(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    kr::Reference<krUI::IntValue> value(new krUI::IntValue(0));
    std::vector<kr::Reference<Link>> chain;
    const krUI::Entity* last = value.get();
    for (int i = 0; i < depth; ++i) {
        chain.emplace_back(new Link(last));
        last = chain.back().get();
    }
    Observer observer;
    last->messageSignal.connect(&observer, &Observer::on, observer.client);
    int v = 0;
    for (auto _ : state)
        value->setValue(++v);
    state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_ForwardDepth_kr)->Arg(1)->Arg(5)->Arg(10);

// ---- peer -------------------------------------------------------------------

#if KR_HAVE_BOOST_SIGNALS2

using Signal = boost::signals2::signal_type<
    void(int), boost::signals2::keywords::mutex_type<boost::signals2::dummy_mutex>>::type;

// The value the peer observes: stores, compares and fires like IntValue.
struct PeerValue {
    bool set(int v)
    {
        if (v == value)
            return false;
        value = v;
        changed(v);
        return true;
    }
    int value = 0;
    Signal changed;
};

void BM_ValueNotify_boost(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PeerValue value;
    std::vector<int> counts(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        int* c = &counts[static_cast<size_t>(i)];
        value.changed.connect([c](int v) { benchmark::DoNotOptimize(++*c + v); });
    }
    int v = 0;
    for (auto _ : state)
        value.set(++v);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ValueNotify_boost)->Arg(1)->Arg(10)->Arg(100);

void BM_ForwardDepth_boost(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    PeerValue value;
    std::vector<std::unique_ptr<Signal>> chain;
    Signal* last = &value.changed;
    for (int i = 0; i < depth; ++i) {
        chain.emplace_back(new Signal);
        Signal* next = chain.back().get();
        last->connect([next](int v) { (*next)(v); });
        last = next;
    }
    int count = 0;
    last->connect([&count](int v) { benchmark::DoNotOptimize(++count + v); });
    int v = 0;
    for (auto _ : state)
        value.set(++v);
    state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_ForwardDepth_boost)->Arg(1)->Arg(5)->Arg(10);

#endif

}  // namespace
