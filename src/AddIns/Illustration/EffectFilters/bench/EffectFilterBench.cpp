// Per dab: a 64 px dab painted into a layer, its damage through the effect
// link with one filter or all of them on. Peer: GEGL 0.4's dropshadow,
// gaussian-blur and unsharp-mask (its emboss is not installed here), each
// blitting the same region (the dab and the margin our filter reads) from a
// buffer of the same size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gegl.h>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/EffectFilters/ColorCorrectionEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/DodgeBurnEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/EffectFilters/EmbossEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerGlowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/InnerShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/ShadowEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SharpenBlurEffectFilter.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace {

// The main command's quick mode (scripts/run.sh): the runs its ratio table
// pairs, the others at their smallest page.
const bool kQuick = std::getenv("KR_BENCH_QUICK") != nullptr;

// Dabs timed per run: the quick mode takes a tenth.
const int kDabRounds = kQuick ? 20 : 200;

// Page side in pixels, shared by the process. The Chain built last sets it and canvasSize reads
// it, so two chains of different sizes can't be in use at once.
int g_side = 2048;

// Registered as the canvas size lookup. It ignores the entity and answers with the square page of
// the current Chain.
bool canvasSize(epKernel::Entity&, int& w, int& h)
{
    w = h = g_side;
    return true;
}

// Registers the types once per process: the static's initialiser runs on the first call and later
// calls find it done. Chain calls it before creating its document, group, images and operator.
void addIn()
{
    static bool done = [] {
        auto* a = new epKernel::AddIn("QuendrixQXD:EffectFilterBench", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        epDC::registerGraphTypes(a);
        PaintColorType::registerType(a);
        Image::registerType(a);
        IllustrationOperator::registerType(a);
        LayerProcessingOperator::registerType(a);
        EffectOperator::registerType(a);
        EffectFilter::registerType(a);
        ColorReplaceEffectFilter::registerType(a);
        ColorCorrectionEffectFilter::registerType(a);
        DodgeBurnEffectFilter::registerType(a);
        SharpenBlurEffectFilter::registerType(a);
        InnerGlowEffectFilter::registerType(a);
        EmbossEffectFilter::registerType(a);
        InnerShadowEffectFilter::registerType(a);
        ShadowEffectFilter::registerType(a);
        SymmetryEffectFilter::registerType(a);
        setCanvasSizeLookup(&canvasSize);
        return true;
    }();
    (void)done;
}

// One input image, one effect operator and one output image in a document of their own. The three
// raw pointers are borrowed: they are usable only while the references to the group and the
// document are held.
struct Chain {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    Image* in = nullptr;
    Image* out = nullptr;
    EffectOperator* op = nullptr;
    explicit Chain(int side)
    {
        addIn();
        // Set before the document and the operator exist, so that a size lookup made while they
        // are being built already gets this page's side.
        g_side = side;
        doc = epKernel::Document::create(0);
        group = epDC::DCGroup::create(doc.get(), false, 0);
        // Makes an image of four 8-bit channels whose initial pixel is the given word, and hands
        // it to the group. The local reference ends with the lambda, so the returned pointer
        // relies on the group keeping the image.
        auto image = [&](uint32_t word) {
            kr::Reference<Image> made = Image::create(nullptr, 0);
            made->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(ilPixel(ilTypeUChar, 4, &word))),
                              false);
            made->setGroupOwns(true);
            group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
            return made.get();
        };
        in = image(0);
        out = image(0);
        op = EffectOperator::create(group.get(), 0);
        op->pushBackInput(names::roleInputImage(), in);
        op->pushBackOutput(names::roleOutputImage(), out);
        // The output rectangle is the whole page at zoom 1. BM_EffectDab_kr reads it back to
        // choose its dab positions.
        op->setOutputImageRectAndZoomFactor(IntRect(0, 0, side, side), 1.0);
        // A filled layer, so that every filter has content to shade.
        const uint32_t grey = 0xff808080u;
        ilSmartImage::As_ilSmartImage(in->getWQMImage(false).get())
            ->fillTile3D(0, 0, 0, side, side, 1, &grey, nullptr);
    }
    // Paints an opaque disc into the input, declares its 64 px square as the damage and runs the
    // operator on it. The disc has centre 32 and radius 32: offset (0, 32) gives 1024 <= 1024 and
    // is painted, while corner (0, 0) gives 2048 and is left alone.
    void dab(int x, int y)
    {
        // In little-endian memory the bytes are c0 50 20 ff, the same pixel the GEGL run writes.
        const uint32_t word = 0xff2050c0u;
        ilSmartImage* s = ilSmartImage::As_ilSmartImage(in->getWQMImage(false).get());
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i)
                if ((i - 32) * (i - 32) + (j - 32) * (j - 32) <= 32 * 32)
                    s->SetPixelExp(x + i, y + j, word);
        const ilTileManager t(ilTile(x, y, 0, 64, 64, 1));
        // Drops the previous dab's damage first. Otherwise the damage would build up over the
        // iterations, and later dabs would be timed over a larger region than their own square.
        in->resetDamageTile();
        in->addDamageTile(t, t);
        op->computeTile(in, out);
        op->compute(in, out);
    }
};

// Switches on the filters of the mask (bit = role index).
void enable(Chain& c, unsigned mask)
{
    // Finds each filter's bit by its class, so the order of getFilters() doesn't matter. Mask 16
    // gives 16 >> 4 & 1 = 1 for the symmetry and 0 for the others, which are switched off.
    for (EffectFilter* f : c.op->getFilters()) {
        int index = -1;
        if (dynamic_cast<ColorReplaceEffectFilter*>(f))
            index = 0;
        else if (dynamic_cast<ColorCorrectionEffectFilter*>(f))
            index = 1;
        else if (auto* d = dynamic_cast<DodgeBurnEffectFilter*>(f)) {
            // The mode is set whether or not the bit is on, so bit 4 of the mask values always
            // times dodge, and value 8 below always times blur.
            index = 2;
            d->setEffectType(DodgeBurnEffectFilter::kDodge);
        } else if (auto* s = dynamic_cast<SharpenBlurEffectFilter*>(f)) {
            index = 3;
            s->setEffectType(SharpenBlurEffectFilter::kBlur);
        } else if (dynamic_cast<SymmetryEffectFilter*>(f))
            index = 4;
        else if (dynamic_cast<InnerGlowEffectFilter*>(f))
            index = 5;
        else if (dynamic_cast<EmbossEffectFilter*>(f))
            index = 6;
        else if (dynamic_cast<InnerShadowEffectFilter*>(f))
            index = 7;
        else if (dynamic_cast<ShadowEffectFilter*>(f))
            index = 8;
        if (auto* r = dynamic_cast<ColorReplaceEffectFilter*>(f))
            r->setSourceRangeH(0, 180);
        if (auto* cc = dynamic_cast<ColorCorrectionEffectFilter*>(f))
            cc->setShiftHue(30);
        // Comes after the settings above, so a filter is configured by the time it is switched on.
        // The index test must precede the shift: a class not listed keeps -1, and shifting by a
        // negative count is undefined.
        f->setEnabled(index >= 0 && (mask >> index & 1u));
    }
}

// Sorts the samples in place and publishes two percentiles by index. With 200 samples p50 is
// element 100 and p99 element 198; with 20 they are 10 and 19, so p99 is then the slowest dab.
void report(benchmark::State& state, std::vector<double>& ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty())
        return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// range(0): side; range(1): filter mask.
void BM_EffectDab_kr(benchmark::State& state)
{
    Chain c(static_cast<int>(state.range(0)));
    enable(c, static_cast<unsigned>(state.range(1)));
    // An untimed dab, so that the work of the first pass stays out of the samples.
    c.dab(100, 100);
    std::vector<double> ms;
    int k = 0;
    for (auto _ : state) {
        // Walks the dab over the page, at least 200 px from the left and top edges. At side 2048
        // the remainder is below 1648, so x ends at 1847 and the dab at 1911. The side must exceed
        // 400, or the modulus is zero or negative.
        const int x = 200 + (k * 37) % (c.op->getOutputImageRect().width - 400);
        const int y = 200 + (k * 53) % (c.op->getOutputImageRect().height - 400);
        ++k;
        const auto t0 = std::chrono::steady_clock::now();
        c.dab(x, y);
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        ms.push_back(s * 1000);
        // The benchmarks are registered with UseManualTime, so each iteration must report its
        // time, in seconds; the vector holds milliseconds.
        state.SetIterationTime(s);
    }
    report(state, ms);
}

// The GEGL side: one graph over a buffer of the same size, blitting the
// region our filter would write.
void BM_EffectDab_gegl(benchmark::State& state, const char* op, int margin)
{
    // GEGL has to be initialised before the first babl or GEGL call below, and once is enough for
    // the runs that share this process.
    static bool inited = [] {
        gegl_init(nullptr, nullptr);
        return true;
    }();
    (void)inited;
    const int side = static_cast<int>(state.range(0));
    const Babl* format = babl_format("R'G'B'A u8");
    GeglRectangle all = {0, 0, side, side};
    GeglBuffer* buffer = gegl_buffer_new(&all, format);
    const uint8_t grey[4] = {128, 128, 128, 255};
    gegl_buffer_set_color_from_pixel(buffer, &all, grey, format);
    GeglNode* graph = gegl_node_new();
    GeglNode* src = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", buffer, nullptr);
    GeglNode* fx = gegl_node_new_child(graph, "operation", op, nullptr);
    gegl_node_link(src, fx);
    std::vector<uint8_t> dabPixels(64 * 64 * 4);
    for (size_t i = 0; i < dabPixels.size(); i += 4) {
        dabPixels[i] = 0xc0;
        dabPixels[i + 1] = 0x50;
        dabPixels[i + 2] = 0x20;
        dabPixels[i + 3] = 0xff;
    }
    // The blitted square is the dab with the margin on both sides: margin 16 gives 96 by 96
    // pixels, 36864 bytes in out.
    const int w = 64 + 2 * margin;
    std::vector<uint8_t> out(size_t(w) * size_t(w) * 4);
    std::vector<double> ms;
    int k = 0;
    for (auto _ : state) {
        // The same positions as in BM_EffectDab_kr. Starting at 200 also keeps the region inside
        // the buffer for the margins used here, 16 at most.
        const int x = 200 + (k * 37) % (side - 400);
        const int y = 200 + (k * 53) % (side - 400);
        ++k;
        const auto t0 = std::chrono::steady_clock::now();
        GeglRectangle r = {x, y, 64, 64};
        // Writing the dab is timed together with the blit, as painting is on our side. This dab is
        // a full square, not a disc.
        gegl_buffer_set(buffer, &r, 0, format, dabPixels.data(), GEGL_AUTO_ROWSTRIDE);
        GeglRectangle roi = {x - margin, y - margin, w, w};
        gegl_node_blit(fx, 1.0, &roi, format, out.data(), GEGL_AUTO_ROWSTRIDE, GEGL_BLIT_DEFAULT);
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        ms.push_back(s * 1000);
        state.SetIterationTime(s);
    }
    report(state, ms);
    // The graph owns its child nodes, so src and fx go with it; the buffer's own reference is
    // released separately.
    g_object_unref(graph);
    g_object_unref(buffer);
}

void BM_DropShadow_gegl(benchmark::State& s)
{
    BM_EffectDab_gegl(s, "gegl:dropshadow", 16);
}
void BM_GaussianBlur_gegl(benchmark::State& s)
{
    BM_EffectDab_gegl(s, "gegl:gaussian-blur", 9);
}
void BM_UnsharpMask_gegl(benchmark::State& s)
{
    BM_EffectDab_gegl(s, "gegl:unsharp-mask", 3);
}

// Masks: 1 replace, 2 correction, 4 dodge, 8 blur, 16 symmetry, 32 glow,
// 64 emboss, 128 inner shadow, 256 shadow; 0x1ef all but the symmetry,
// 0x1ff all nine.
void dabArgs(benchmark::internal::Benchmark* b)
{
    // The quick runs match the GEGL ones: blur at 2048, shadow at 2048 and 4096.
    if (kQuick) {
        b->Args({2048, 8})->Args({2048, 256})->Args({4096, 256});
        return;
    }
    for (int side : {2048, 4096})
        for (int mask : {1, 2, 4, 8, 16, 32, 64, 128, 256, 0x1ef, 0x1ff})
            b->Args({side, mask});
}

// Radial symmetry alone, per dab in the source section above the centre,
// after the first pass that draws the whole page. range(0): side;
// range(1): sections.
void BM_SymmetryDab_kr(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    Chain c(side);
    enable(c, 16);
    for (EffectFilter* f : c.op->getFilters())
        if (auto* s = dynamic_cast<SymmetryEffectFilter*>(f)) {
            // Type and section count are set before the first dab, so the untimed pass already
            // draws the geometry that is measured.
            s->setSymmetryType(kRadial);
            s->setNumRadialSections(static_cast<int>(state.range(1)));
        }
    c.dab(side / 2 - 32, 200);
    std::vector<double> ms;
    int k = 0;
    for (auto _ : state) {
        // Keeps the dabs just above the page centre: x runs from side/2 - 64 to side/2 - 1, y from
        // side/2 - 400 to side/2 - 201. At side 1024 that is y 112 to 311; a side under 800 could
        // give a negative y.
        const int x = side / 2 - 64 + (k * 37) % 64;
        const int y = side / 2 - 400 + (k * 53) % 200;
        ++k;
        const auto t0 = std::chrono::steady_clock::now();
        c.dab(x, y);
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        ms.push_back(s * 1000);
        state.SetIterationTime(s);
    }
    report(state, ms);
}

// Twelve runs in full; the quick mode keeps the four section counts at side 1024.
void symmetryArgs(benchmark::internal::Benchmark* b)
{
    for (int side : {1024, 4096, 8192})
        for (int n : {2, 3, 8, 16})
            if (!kQuick || side == 1024)
                b->Args({side, n});
}

void geglQuickArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(2048);
    if (!kQuick)
        b->Arg(4096);
}

} // namespace

BENCHMARK(BM_EffectDab_kr)->Apply(dabArgs)->UseManualTime()->Iterations(kDabRounds)->Unit(benchmark::kMillisecond);
// Runs 100 dabs in quick mode too, so p99 is element 99, the slowest.
BENCHMARK(BM_SymmetryDab_kr)
    ->Apply(symmetryArgs)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);
// Keeps both sides in quick mode, unlike the two below, because dabArgs times our shadow at both.
BENCHMARK(BM_DropShadow_gegl)
    ->Arg(2048)
    ->Arg(4096)
    ->UseManualTime()
    ->Iterations(kDabRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianBlur_gegl)
    ->Apply(geglQuickArgs)
    ->UseManualTime()
    ->Iterations(kDabRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnsharpMask_gegl)
    ->Apply(geglQuickArgs)
    ->UseManualTime()
    ->Iterations(kDabRounds)
    ->Unit(benchmark::kMillisecond);
