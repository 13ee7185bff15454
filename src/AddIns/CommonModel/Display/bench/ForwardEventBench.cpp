// Position events through the root's forwarding to 1, 100 and 1,000
// manipulators that asked for every event, each five levels below the
// root, every level adding its placement. Reported as events per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "GeometryDefinitions/Camera.h"
#include "inputkinds/InputEvents.h"

namespace {

// Measures how fast the root manipulator passes one mouse event down to the leaves hung below it.
// The tree is built once, outside the timed loop, and the same event is then sent through it on
// each iteration. The call context supplies a plain camera and a fixed event position, so little
// besides the forwarding, the placements and the leaf handler is timed.
class Call : public epCommonModel::CallInfo {
public:
    krGeom::Camera camera;
    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return nullptr; }
    krGeom::Camera& getCamera() override { return camera; }
    const krGeom::Camera& getCamera() const override { return camera; }
    void* getHostView() override { return nullptr; }
    void getEventPosition(krLinear::Point2& out, krUI::PositionEvent*) override { out.set(0, 0); }
};

class Placed : public epCommonModel::Manipulator {
public:
    int seen = 0;
    void accumulateTransform(krLinear::AffineMatrix& m) override
    {
        krLinear::AffineMatrix t(1.0);
        t.translate(1, 0, 0);
        // Points multiply from the left, so t * m applies this level's shift before whatever m
        // already holds; five Placed levels add up to 5 in x.
        m = t * m;
    }
    bool manipEvent(epCommonModel::CallInfo&, krUI::MouseEvent&, const krLinear::AffineMatrix&) override
    {
        ++seen;
        return false;
    }
};

void BM_ForwardEvent(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    kr::Reference<epCommonModel::RootManipulator> root(new epCommonModel::RootManipulator());
    std::vector<kr::Reference<Placed>> leaves;
    for (int i = 0; i < count; ++i) {
        epKernel::ManipulatorBase* parent = root.get();
        for (int level = 0; level < 4; ++level) {
            kr::Reference<Placed> link(new Placed());
            parent->addChild(link.get());
            // The raw pointer outlives link, so building the chain relies on addChild keeping the
            // child alive.
            parent = link.get();
        }
        kr::Reference<Placed> leaf(new Placed());
        parent->addChild(leaf.get());
        leaf->receiveAllEvents(true);
        leaves.push_back(leaf);
    }
    Call call;
    const krLinear::Point2 at(5, 5);
    krUI::MouseEvent hover(at, at, at, 0, 0, 0, 0);
    for (auto _ : state)
        root->forwardEvent(call, hover);
    // One iteration is one event however many leaves receive it, so the rate for 1,000 leaves does
    // not count deliveries.
    state.SetItemsProcessed(state.iterations());
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ForwardEvent)->Arg(1)->Arg(100)->Arg(1000);

}  // namespace
