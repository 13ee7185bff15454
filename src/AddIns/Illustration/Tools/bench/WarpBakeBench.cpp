// The transform tool's bake of a 4096 x 4096 paint layer at scales 0.9,
// 0.5 and 0.1, unrotated and turned 30 degrees: start, one scale (and
// turn) step, end with its bake. Peer: OpenCV's warpAffine of the same
// pixels (bicubic, and Lanczos for the shrinks the tool bakes with a
// Lanczos filter), one thread. Each iteration undoes the bake untimed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "AddIns/CommonModel/Constraints/Solvers.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "../tests/ToolsTestUtil.h"

namespace {

constexpr int kSide = 4096;

struct BakePage : tooltest::Page {
    epKernel::Instance* shown = nullptr;
    BakePage()
    {
        if (!epDC::SolverManager::getSolverManager())
            epDC::SolverManager::startup();
        epCommonModel::registerCurveModelSolvers();
        epKernel::Transaction* t = start("set up");
        doc->setSize(kSide, kSide);
        end(t);
        shown = paint(root);
        t = start("fill");
        ilSmartImage* pixels = pixelsOf(shown);
        uint32_t v = 2463534242u;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                v ^= v << 13;
                v ^= v >> 17;
                v ^= v << 5;
                pixels->SetPixelExp(x, y, v | 0xff000000u);
            }
        end(t);
        select({shown});
    }
    // The host evaluates the page after every event.
    void evaluate()
    {
        epIllustration::LayerGroupItem* layer = item(shown);
        layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
    }
};

BakePage& page()
{
    static BakePage* p = new BakePage();
    return *p;
}

void BM_PaintLayerWarpBake(benchmark::State& state)
{
    const double scale = state.range(0) / 100.0;
    const double turn = static_cast<double>(state.range(1));
    BakePage& p = page();
    for (auto _ : state) {
        kr::Reference<epIllustration::TransformWarpContext> tool = epIllustration::TransformWarpContext::create(nullptr);
        tool->initialize(p.view.get(), p.root, true);
        if (!tool->start(p.view.get())) {
            state.SkipWithError("the tool did not start");
            break;
        }
        p.evaluate();
        epIllustration::TransformContext* xf = tool->getTransformContext();
        xf->setScale(krLinear::Vector2(scale, scale));
        if (turn != 0)
            xf->setRotation(turn);
        p.evaluate();
        tool->apply(krString::intern_dynamic(u"Scale Image"));
        p.evaluate();
        tool->end(false, true, false);
        state.PauseTiming();
        // A shrink about the middle leaves the corner empty.
        if ((p.pixelsOf(p.shown)->GetPixel(1, 1) >> 24) != 0) {
            state.SkipWithError("the bake left the corner painted");
            break;
        }
        p.undo();
        state.ResumeTiming();
    }
}

void BM_PaintLayerWarpBake_opencv(benchmark::State& state)
{
    const double scale = state.range(0) / 100.0;
    const double turn = static_cast<double>(state.range(1));
    cv::setNumThreads(1);
    cv::Mat source(kSide, kSide, CV_8UC4);
    cv::randu(source, cv::Scalar::all(0), cv::Scalar::all(255));
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kSide / 2.0f, kSide / 2.0f), -turn, scale);
    // Lanczos where the tool's bake filters with Lanczos (a shrink to a
    // half or less), bicubic otherwise.
    const int flag = scale <= 0.5 ? cv::INTER_LANCZOS4 : cv::INTER_CUBIC;
    cv::Mat out;
    for (auto _ : state) {
        cv::warpAffine(source, out, m, source.size(), flag);
        benchmark::DoNotOptimize(out.data);
    }
}

void bakeArgs(benchmark::internal::Benchmark* b)
{
    for (int s : {90, 50, 10})
        for (int r : {0, 30})
            b->Args({s, r});
    b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_PaintLayerWarpBake)->Apply(bakeArgs);
BENCHMARK(BM_PaintLayerWarpBake_opencv)->Apply(bakeArgs);
