// Merging 20 paint layers of 4096 x 4096 (one pixel page in ten painted
// with noise, the rest of one colour) into one, all in the normal mode or
// all in multiply, inside a transaction that is undone untimed; beside
// pixman's OVER and MULTIPLY of the same premultiplied pixels as 20 plain
// buffers laid one by one onto a cleared one (the peer).
//
// Flattening a folder of 20 or 40 layers of 1024 x 1024 whose layers sit 1
// and 8 folders deep: the cost should follow the layers, not the depth.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationAddIn.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/bench/BenchLayers.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

using namespace epIllustration;

constexpr int kMergeLayers = 20;
constexpr int kMergeSide = 4096;
constexpr int kDepthSide = 1024;

void mergeAddIn() { benchlayers::startAddIn(); }

uint32_t seedOf(int i) { return uint32_t(i * 7919 + 1); }

// A page whose folders nest `depth` deep, the layers shared out over them
// (the innermost takes the rest).
struct MergePage {
    kr::Reference<Illustration> doc;
    kr::Reference<epKernel::OccurrenceRoot> view;
    RootLayerGroup* root = nullptr;
    epKernel::Instance* top = nullptr;
    kr::vector<epKernel::Instance*> layers;

    MergePage(int side, int depth, bool inFolder, int count = kMergeLayers)
    {
        mergeAddIn();
        doc = Illustration::create(2);
        view = epKernel::OccurrenceRoot::create(nullptr);
        root = doc->getRootLayerGroup();
        doc->setSize(side, side);
        root->createDefaultLayers(false, false);
        LayerGroup* folder = root;
        const int perFolder = depth > 0 ? count / depth : count;
        int made = 0;
        for (int d = 0; d < (inFolder ? depth : 1); ++d) {
            if (inFolder) {
                epKernel::Instance* shown = folder->createLayerFolder(-1);
                if (!top)
                    top = shown;
                folder = LayerGroup::getLayerGroup(shown);
            }
            const int here = (!inFolder || d + 1 == depth) ? count - made : perFolder;
            for (int i = 0; i < here; ++i, ++made) {
                epKernel::Instance* instance = folder->createPaintLayer(-1, eChannelModeColor);
                Image* image = PaintLayer::getPaintLayer(instance)->getPaintImg();
                benchlayers::fillLayer(ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()), side,
                                       seedOf(made));
                layers.insert(layers.begin(), instance);
            }
        }
    }
    ~MergePage() { epKernel::resetActiveOccurrenceRoot(nullptr); }
    epKernel::Transaction* start()
    {
        return epKernel::startTransaction(view.get(), krString::intern_dynamic(krString::IString("merge", krString::UTF8Encoding)));
    }
    void end(epKernel::Transaction* t) { epKernel::endTransaction(view.get(), t); }
    void undo() { epKernel::undoTransaction(view.get(), nullptr); }
    // Times the merge inside a transaction; the undo after it is untimed.
    template <class Merge>
    void timeUndone(benchmark::State& state, Merge merge)
    {
        for (auto _ : state) {
            epKernel::Transaction* t = start();
            epKernel::Instance* merged = merge();
            end(t);
            benchmark::DoNotOptimize(merged);
            state.PauseTiming();
            if (!merged)
                state.SkipWithError("nothing merged");
            undo();
            state.ResumeTiming();
        }
    }
};

void BM_MergeToPaintLayer(benchmark::State& state)
{
    const int32_t mode = static_cast<int32_t>(state.range(0));
    MergePage page(kMergeSide, 0, false);
    for (epKernel::Instance* instance : page.layers)
        PaintLayer::getPaintLayer(instance)->setBlendMode(mode);
    page.timeUndone(state, [&] { return page.root->mergeLayers(page.layers, false, nullptr); });
}

// The same pixels as plain premultiplied buffers.
std::vector<std::vector<uint32_t>>& peerBuffers()
{
    static std::vector<std::vector<uint32_t>> buffers = [] {
        std::vector<std::vector<uint32_t>> made(kMergeLayers);
        kr::TempReference<ilSmartImage> scratch(new ilSmartImage());
        for (int i = 0; i < kMergeLayers; ++i) {
            benchlayers::fillLayer(scratch.get(), kMergeSide, seedOf(i));
            made[i].resize(size_t(kMergeSide) * kMergeSide);
            for (int y = 0; y < kMergeSide; ++y)
                for (int x = 0; x < kMergeSide; ++x)
                    made[i][size_t(y) * kMergeSide + x] = scratch->GetPixel(x, y);
        }
        return made;
    }();
    return buffers;
}

void BM_MergeToPaintLayer_pixman(benchmark::State& state)
{
    const pixman_op_t op = state.range(0) == 0 ? PIXMAN_OP_OVER : PIXMAN_OP_MULTIPLY;
    std::vector<std::vector<uint32_t>>& buffers = peerBuffers();
    std::vector<uint32_t> out(size_t(kMergeSide) * kMergeSide);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8b8g8r8, kMergeSide, kMergeSide, out.data(), kMergeSide * 4);
    std::vector<pixman_image_t*> sources;
    for (std::vector<uint32_t>& b : buffers)
        sources.push_back(
            pixman_image_create_bits(PIXMAN_a8b8g8r8, kMergeSide, kMergeSide, b.data(), kMergeSide * 4));
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size() * 4);
        // Bottom first, as the merge lays them.
        for (int i = kMergeLayers - 1; i >= 0; --i)
            pixman_image_composite32(op, sources[i], nullptr, dst, 0, 0, 0, 0, 0, 0, kMergeSide, kMergeSide);
        benchmark::DoNotOptimize(out.data());
    }
    for (pixman_image_t* s : sources)
        pixman_image_unref(s);
    pixman_image_unref(dst);
}

void BM_MergeGroupDepth(benchmark::State& state)
{
    MergePage page(kDepthSide, static_cast<int>(state.range(0)), true, static_cast<int>(state.range(1)));
    page.timeUndone(state, [&] { return page.root->mergeGroup(page.top); });
}

// Timed merges per run: one in the main command's quick mode.
const int mergeBenchRounds = std::getenv("KR_BENCH_QUICK") != nullptr ? 1 : 3;

}  // namespace

BENCHMARK(BM_MergeToPaintLayer)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(mergeBenchRounds);
BENCHMARK(BM_MergeToPaintLayer_pixman)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(mergeBenchRounds);
BENCHMARK(BM_MergeGroupDepth)->Args({1, 20})->Args({8, 20})->Args({1, 40})->Args({8, 40})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
