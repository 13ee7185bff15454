// One curve edit on a vector layer: the curve's spline replaced and the
// layer evaluated again, on layers of 1 and of 500 strokes (segments of 60
// pixels on a page of 2048 x 2048). The goal: the edit on a large layer
// within twice the edit on the layer of one stroke. No peer: the figure
// compares the layer with itself. A layer of 5,000 strokes is left out:
// giving each new stroke its unique name takes minutes at that size.
#include <benchmark/benchmark.h>

#include <string>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/bench/BenchLayers.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace {

using epIllustration::VectorLayer;

krNUX::nuxCompactSpline segment(double x0, double y0, double x1, double y1)
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = s.knot(0) = 0;
    s.knot(1) = s.knot(2) = 1;
    s.CV(0)[0] = x0, s.CV(0)[1] = y0, s.CV(0)[2] = 0;
    s.CV(1)[0] = x1, s.CV(1)[1] = y1, s.CV(1)[2] = 0;
    s.modified();
    return s;
}

struct EditedLayer {
    kr::Reference<epIllustration::Illustration> doc;
    kr::Reference<epKernel::OccurrenceRoot> view;
    kr::Reference<VectorLayer> layer;
    epCommonModel::NurbsCurve* edited = nullptr;
    explicit EditedLayer(int strokes)
    {
        benchlayers::startAddIn();
        doc = epIllustration::Illustration::create(2);
        view = epKernel::OccurrenceRoot::create(nullptr);
        epKernel::Transaction* t = epKernel::startTransaction(
            view.get(), krString::intern_dynamic(krString::IString("layer", krString::UTF8Encoding)));
        doc->setSize(2048, 2048);
        layer = VectorLayer::create(doc.get(), 1, 2);
        for (int i = 0; i < strokes; ++i) {
            const double x = 20.0 * (i % 100), y = 20.0 * (i / 100);
            epCommonModel::NurbsCurve* c =
                epCommonModel::NurbsCurve::create(segment(x, y, x + 60, y + 5), layer.get(), 6).get();
            kr::Reference<epIllustration::VectorStrokeAttributeBase> a(
                epIllustration::BuiltInVectorStrokeAttribute::create(layer.get(), 3).get());
            a->useDefaultStampPoints();
            epIllustration::VectorStroke* s = layer->createVectorStroke(c, a, false);
            layer->registerStroke(s, true);
            edited = c;
        }
        epKernel::endTransaction(view.get(), t);
        layer->evaluate(nullptr);
    }
    ~EditedLayer() { epKernel::resetActiveOccurrenceRoot(nullptr); }
};

void BM_CurveEdit(benchmark::State& state)
{
    EditedLayer e(static_cast<int>(state.range(0)));
    double shift = 0;
    for (auto _ : state) {
        shift = shift > 10 ? 0 : shift + 1;
        e.edited->replaceSpline(segment(5 + shift, 7, 65 + shift, 12));
        benchmark::DoNotOptimize(e.layer->evaluate(nullptr));
    }
}
BENCHMARK(BM_CurveEdit)->Arg(1)->Arg(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
