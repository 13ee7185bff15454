// Opening a drawing of many small entities onto a page, as the program's
// open makes it: the file read, a stroke made of each line or circle and
// every stroke painted into its layer's image. The time per entity should
// stay flat from 4,096 entities up: each size's row reports it
// (ns_per_entity) beside the strokes the page holds.
//
// Opening one long outline onto a page the same way, then the open's check
// for curves too small to keep: a bulged outline (every other span an arc)
// beside the light one of as many vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "AddIns/DrawingExchange/Bridge/DWGFileTranslator.h"
#include "AddIns/DrawingExchange/Bridge/bench/LongCurveRuns.h"
#include "AddIns/CommonModel/Constraints/NetworkQueries.h"
#include "ktdb/KtDbImport.h"
#include "AddIns/DrawingExchange/Bridge/tests/TranslatorFilter.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushCatalogue.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/Exchange/tests/VectorPageFixture.h"
#include "Kernel/Persistence/FileFilter.h"
#include "ktdb/KtDbDrawing.h"

namespace {

enum Kind { kLines, kCircles };

// n lines or circles of radius 1 on a square grid 3 apart in model space,
// each size and kind written once.
const std::string& gridFile(Kind kind, int n)
{
    static std::map<std::pair<int, int>, std::string> made;
    auto it = made.find({kind, n});
    if (it != made.end())
        return it->second;
    std::string& path = made[{kind, n}];
    if (longcurves::drawingFolder().empty())
        return path;
    KtDbDatabase db;
    const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i) {
        const double x = 3.0 * (i % side), y = 3.0 * (i / side);
        KtDbEntity* e = kind == kLines ? static_cast<KtDbEntity*>(new KtDbLine({x, y, 0}, {x + 2, y + 2, 0}))
                                       : new KtDbCircle({x, y, 0}, {0, 0, 1}, 1.0);
        e->setLayer(db.layerZeroId());
        KtDbObjectId id;
        db.appendToModelSpace(e, id);
    }
    const std::string name =
        longcurves::drawingFolder() + (kind == kLines ? "/lines" : "/circles") + std::to_string(n) + ".dxf";
    if (db.saveAs(name.c_str()) == Ostd::eOk)
        path = name;
    return path;
}

int strokesOf(epIllustration::RootLayerGroup* root)
{
    int n = 0;
    for (epIllustration::Layer* l : xtest::layersBottomFirst(root)) {
        kr::vector<epKernel::Entity*> strokes;
        if (l->isVectorLayer() && epIllustration::vectorLayerAllStrokes(l, strokes))
            n += static_cast<int>(strokes.size());
    }
    return n;
}

// The drawing opened onto a fresh page each time: n strokes expected, the
// time reported per entity (or vertex).
void openOnto(benchmark::State& state, const std::string& path, int n, int entities, bool check)
{
    if (path.empty()) {
        state.SkipWithError("could not write the drawing file");
        return;
    }
    if (!longcurves::startCadRuntime()) {
        state.SkipWithError("the CAD runtime did not start");
        return;
    }
    // The program's built-in brushes: the strokes are painted with its pen.
    static const kr::Reference<epIllustration::Brushes> brushes = [] {
        kr::Reference<epIllustration::Brushes> made = epIllustration::Brushes::create();
        epIllustration::createBuiltInBrushes();
        return made;
    }();
    const krString::IString file(path.c_str(), krString::UTF8Encoding);
    int strokes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<xtest::VectorPage>();
        kr::Reference<bridgetest::ImportFilter> filter(new bridgetest::ImportFilter);
        using Ctx = epKernel::FileFilterExecuteContext;
        kr::Reference<Ctx> c = Ctx::create(Ctx::eImport, krOS::Filename(file), page->doc.get());
        c->setOccRoot(page->view.get());
        // Every curve comes in, as into a drawing the CAD application saved.
        c->setIgnorePixelResolution(true);
        std::fflush(stdout);
        state.ResumeTiming();
        filter->getFileOptions(3, file);
        epKernel::Transaction* t = page->start("import");
        const bool done = epDWG::DWGFileTranslator().importFile(filter.get(), c);
        page->end(t);
        // The open's question whether to delete curves below 5 pixels.
        if (check) {
            kr::vector<epKernel::Entity*> small;
            epCommonModel::FindEntities::findSmallCurvesRecursive(page->doc->getRootLayerGroup(), 5.0, small);
            benchmark::DoNotOptimize(small.size());
        }
        state.PauseTiming();
        strokes = strokesOf(page->doc->getRootLayerGroup());
        if (!done || strokes != n) {
            state.SkipWithError(("the page holds " + std::to_string(strokes) + " strokes").c_str());
            return;
        }
        // The context holds the document too: the page goes with it, out
        // of the time (an open is timed, not the close).
        c = kr::Reference<Ctx>();
        filter = kr::Reference<bridgetest::ImportFilter>();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["strokes"] = strokes;
    state.counters["ns_per_entity"] =
        benchmark::Counter(double(entities) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}

void openMany(benchmark::State& state, Kind kind)
{
    const int n = static_cast<int>(state.range(0));
    openOnto(state, gridFile(kind, n), n, n, false);
}

void openOutline(benchmark::State& state, bool bulged)
{
    const int n = static_cast<int>(state.range(0));
    openOnto(state, longcurves::wavyOutlineFile(bulged, n), 1, n, true);
}

void OpenManyLines(benchmark::State& state) { openMany(state, kLines); }
void OpenManyCircles(benchmark::State& state) { openMany(state, kCircles); }
void OpenLightOutlineOntoAPage(benchmark::State& state) { openOutline(state, false); }
void OpenBulgedOutlineOntoAPage(benchmark::State& state) { openOutline(state, true); }

void manySizes(benchmark::internal::Benchmark* b)
{
    b->Arg(4096)->Arg(16384)->Arg(65536);
    if (std::getenv("KR_BENCH_QUICK") == nullptr)
        b->Arg(100000);
}

}  // namespace

BENCHMARK(OpenManyLines)->Apply(manySizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(OpenManyCircles)->Apply(manySizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(OpenLightOutlineOntoAPage)->Apply(longcurves::sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(OpenBulgedOutlineOntoAPage)->Apply(longcurves::sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
