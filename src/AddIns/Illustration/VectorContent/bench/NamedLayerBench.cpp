// Building a vector layer whose strokes and curves carry unique names, as a
// layer gives strokes moved into it ("VectorStroke") and curve operators
// their outputs ("Curve"): 500 and 5,000 strokes. The goal: 5,000 within ten
// times 500. No peer: the figures compare the layer with itself.
#include <benchmark/benchmark.h>

#include <chrono>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/bench/BenchLayers.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/bench/EditedLayer.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"

namespace {

// One fill of the layer per object: the constructor builds document, occurrence root and layer and
// adds all the strokes inside a single transaction. The three references keep them alive until the
// object goes, so the caller can time construction apart from teardown.
struct NamedStrokeLayer {
    kr::Reference<epIllustration::Illustration> doc;
    kr::Reference<epKernel::OccurrenceRoot> view;
    kr::Reference<epIllustration::VectorLayer> layer;

    explicit NamedStrokeLayer(int strokes)
    {
        benchlayers::startAddIn();
        doc = epIllustration::Illustration::create(2);
        view = epKernel::OccurrenceRoot::create(nullptr);
        epKernel::Transaction* t = epKernel::startTransaction(
            view.get(), krString::intern_dynamic(krString::IString("layer", krString::UTF8Encoding)));
        doc->setSize(2048, 2048);
        layer = epIllustration::VectorLayer::create(doc.get(), 1, 2);
        const krString::IString strokeName("VectorStroke", krString::UTF8Encoding);
        const krString::IString curveName("Curve", krString::UTF8Encoding);
        for (int i = 0; i < strokes; ++i) {
            // Strokes sit on a grid of 100 columns, 20 apart: i = 250 gives x = 1000, y = 40. The
            // last of 5,000 starts at (1980, 980) and ends at (2040, 985), still inside the 2048
            // page.
            const double x = 20.0 * (i % 100), y = 20.0 * (i / 100);
            epCommonModel::NurbsCurve* c =
                epCommonModel::NurbsCurve::create(vectorbench::segment(x, y, x + 60, y + 5), layer.get(), 6).get();
            // The same base name goes to every curve, and below to every stroke, so the last of
            // 5,000 is named when 4,999 others already are. That growing set is what the two sizes
            // compare.
            c->setUniqueName(curveName);
            kr::Reference<epIllustration::VectorStrokeAttributeBase> a(
                epIllustration::BuiltInVectorStrokeAttribute::create(layer.get(), 3).get());
            a->useDefaultStampPoints();
            epIllustration::VectorStroke* s = layer->createVectorStroke(c, a, false);
            s->setUniqueName(strokeName);
            layer->registerStroke(s, true);
        }
        epKernel::endTransaction(view.get(), t);
    }
    // A destructor's body runs before its members are released, so the active root is reset while
    // view still holds its reference.
    ~NamedStrokeLayer() { epKernel::resetActiveOccurrenceRoot(nullptr); }
};

void BM_NamedLayerBuild(benchmark::State& state)
{
    for (auto _ : state) {
        // Timed by hand: taking the layer apart is not part of the figure.
        const auto start = std::chrono::steady_clock::now();
        // Declared inside the loop body, so it is destroyed only after SetIterationTime has taken
        // the figure. The whole constructor counts, document and transaction included.
        NamedStrokeLayer built(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(built.layer.get());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_NamedLayerBuild)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
