// Per pointer event of a hue drag on the colour-replace widget's target
// wheel, as the host runs it: the drag event to the wheel, then an update
// pass over the widget and its parts (the wheel rebuilds its meshes for
// the new range). Counters: p50 and p99 per event in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/ColorReplaceManip.h"
#include "AddIns/Illustration/Manipulators/tests/ManipTestUtil.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "UICommands/UIFunctions.h"

using namespace epIllustration;

namespace {

struct HueDragBench : tooltest::Page {
    kr::Reference<ColorReplaceContext> context;
    kr::Reference<ColorReplaceManip> widget{new ColorReplaceManip()};
    maniptest::Call call;
    HueWheelManip* target = nullptr;
    HueDragBench()
    {
        vctest::offscreenApp();
        call.root = view.get();
        context = ColorReplaceContext::create(Page::item(paint(root)), false, nullptr);
        context->start(view.get());
        context->setEnabled(true);
        context->setColorReplaceMode(1);
        context->setTargetRangeH(10, 40);
        context->setSourceToleranceRange(0.2f);
        widget->setContext(context.get());
        widget->start(view.get());
        for (int i = 0; i < widget->getNumChildren(); ++i)
            if (auto* w = dynamic_cast<HueWheelManip*>(widget->getChild(i)))
                if (w->getSourceTarget() == eColorReplaceTarget)
                    target = w;
        update();
    }
    ~HueDragBench()
    {
        widget->end(view.get());
        context->end(true, true, false);
    }
    void update()
    {
        epCommonModel::UpdateContext u(call);
        widget->handleUpdate(u);
        for (int i = 0; i < widget->getNumChildren(); ++i)
            if (auto* h = dynamic_cast<epCommonModel::Manipulator*>(widget->getChild(i)))
                h->handleUpdate(u);
    }
    krLinear::Point2 atHue(double hue)
    {
        const krLinear::Point o = epCommonModel::getWorldPosition(&call.camera, krLinear::Point2(0, 0));
        const double a = krUI::getAngleFromHue(hue);
        return krLinear::Point2(45 * std::cos(a) - o[0], 45 * std::sin(a) - o[1]);
    }
};

void BM_HueDragEvent(benchmark::State& state)
{
    HueDragBench b;
    krLinear::Point2 at = b.atHue(25);
    krUI::MouseEvent press = maniptest::press(at[0], at[1]);
    b.target->manipEvent(b.call, press, krLinear::AffineMatrix(1.0));
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        at = b.atHue(std::fmod(25.0 + 7.0 * ++step, 360.0));
        krUI::MouseEvent drag = maniptest::drag(at[0], at[1]);
        const auto t0 = std::chrono::steady_clock::now();
        b.target->manipEvent(b.call, drag, krLinear::AffineMatrix(1.0));
        b.update();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1e3);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
}
BENCHMARK(BM_HueDragEvent)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);

}  // namespace
