// Pen to page: an 800-sample stroke on a 4096^2 page of 20 layers in two
// folders (one layer multiplies), the graph evaluated after each sample,
// at zoom 1, 0.5 and 0.25; p50 and p99 per sample. In the same run:
// libmypaint dabs of the same radius and spacing, and pixman OVER of the
// same damaged rectangles through 20 layers. Then the proxy's reduction of
// a whole layer beside OpenCV's area resize.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
#include <opencv2/imgproc.hpp>
#include <pixman.h>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCFrame.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/GraphOperators/IllustrationOperator.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

// A namespace of its own: in a batch, the directive would reach the
// headers of the files after it.
namespace pentopagebench {
using namespace epIllustration;

namespace {

// Five benchmarks run here: three replay one wave-shaped stroke and time every step of it, and two
// shrink a whole layer to half size. PenPage builds the layer graph once; each evaluate then runs
// the operators from the layers up to the page and clears the damage, so the next sample pays for
// its own change alone. Graph types are registered once per process by penBenchStart, before any
// document is made. The canvas size reaches the operators through one global, which the reduction
// benchmark changes and has to put back.
constexpr int kPage = 4096;
constexpr int kLayers = 20;
constexpr int kSamples = 800;
constexpr double kRadius = 9;
// A fraction of the radius, not pixels: in the libmypaint run it gives 9 * 0.2 = 1.8 pixels from
// dab to dab.
constexpr double kSpacing = 0.2;
// Process-wide, and read again at every canvas lookup. PenPage counts on finding kPage here, so
// whoever changes it must restore it before the next benchmark runs.
int g_penCanvas = kPage;

// Gives the same square size for whatever entity is asked about, so the images need no size of
// their own.
bool penBenchCanvas(epKernel::Entity&, int& w, int& h)
{
    w = h = g_penCanvas;
    return true;
}

void penBenchStart()
{
    // The initializer of a function-local static runs once per process, so each benchmark can call
    // this first, in whatever order or filter they are run, without registering a type twice.
    static bool started = [] {
        auto* a = new epKernel::AddIn("QuendrixQXD:PenToPageBench", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        epDC::registerGraphTypes(a);
        Image::registerType(a);
        IllustrationOperator::registerType(a);
        LayerProcessingOperator::registerType(a);
        ProxyOperator::registerType(a);
        OpacityOperator::registerType(a);
        BlendOperator::registerType(a);
        // This installs the function rather than a size, which is why a later write to g_penCanvas
        // takes effect without registering again.
        setCanvasSizeLookup(&penBenchCanvas);
        return true;
    }();
    (void)started;
}

// The stroke: a wave across the middle of the page.
krLinear::Point2 penBenchSample(int i)
{
    // Sample 0 is at (600, 2048) and sample 799 at x = 2997, with y between 1748 and 2348.
    // Neighbours are 3 pixels apart in x and at most about 3 in y, so a segment is 3 to 4.3 pixels
    // long and holds one to three dabs at a step of 1.8.
    return krLinear::Point2(600 + i * 3.0, 2048 + 300 * std::sin(i * 0.01));
}

// What a folder is told about one input: just the image and the blend mode vary, while opacity
// stays 1 and visibility true, so no layer can be skipped as hidden or transparent.
struct PenItem : CompositeItem {
    Image* image = nullptr;
    int32_t mode = 0;
    uint64_t getItemId() const override { return 0; }
    bool getVisibility() const override { return true; }
    double getOpacity() const override { return 1.0; }
    int32_t getBlendMode() const override { return mode; }
    Image* getOutputImage() const override { return image; }
};

struct PenPage {
    // Declared before group and therefore destroyed after it. The raw Image pointers further down
    // are borrowed: the group keeps those entities alive.
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epDC::DCGroup> group;
    struct Layer {
        Image* src;
        Image* mid;
        Image* out;
        ProxyOperator* proxy;
        OpacityOperator* opacity;
        PenItem item;
    };
    std::vector<Layer> layers;
    BlendOperator* folders[2];
    Image* folderOut[2];
    PenItem folderItems[2];
    BlendOperator* root;
    Image* page;

    // The local reference ends on return, so the raw pointer stays valid only because the image
    // was added to the group first. The image starts out with no content of its own, just a null
    // pixel.
    Image* image()
    {
        kr::Reference<Image> made = Image::create(nullptr, 0);
        made->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(NullPixel)), false);
        made->setGroupOwns(true);
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        return made.get();
    }
    // Connects an operator to its output and, if given, to one input. Folders and the root pass
    // null and push their several inputs afterwards, in stacking order.
    template <class Op>
    Op* add(kr::Reference<Op> op, Image* in, Image* out)
    {
        if (in)
            op->pushBackInput(names::roleInputImage(), in);
        op->pushBackOutput(names::roleOutputImage(), out);
        return op.get();
    }
    explicit PenPage(double zoom)
    {
        penBenchStart();
        doc = epKernel::Document::create(0);
        group = epDC::DCGroup::create(doc.get(), false, 0);
        group->getDefaultFrame();
        // Sized once, before the addresses of the items inside are handed to the folders. Growing
        // the vector later would move the layers and leave those addresses dangling.
        layers.resize(kLayers);
        for (int i = 0; i < kLayers; ++i) {
            Layer& l = layers[size_t(i)];
            l.src = image();
            // Content in a block around the stroke, the rest empty.
            const uint32_t word = 0x80000000u | uint32_t(i * 9) << 16 | uint32_t(i * 5) << 8 | uint32_t(i * 3);
            // Blocks are 1024 pixels square and shift by 64 per layer, so layer 0 spans x 512 to
            // 1536 and layer 14 spans 1408 to 2432. The stroke therefore starts beside layer 14's
            // block, enters it near sample 270 and leaves it near sample 611. The largest colour
            // byte is 19 * 9 = 171, so no field spills into its neighbour.
            ilSmartImage::As_ilSmartImage(l.src->getWQMImage(false).get())
                ->fillTile3D(512 + i * 64, 1536, 0, 1024, 1024, 1, &word, nullptr);
            l.mid = image();
            l.out = image();
            // Each layer is a chain of its own: src through the proxy to mid, then through the
            // opacity operator to out, which is what the folder reads.
            l.proxy = add(ProxyOperator::create(group.get(), 0), l.src, l.mid);
            l.opacity = add(OpacityOperator::create(group.get(), 0), l.mid, l.out);
            l.item.image = l.out;
            // Layer 14 is also the one the stroke paints, so every sample passes through the layer
            // with the special blend mode instead of a plain stack.
            l.item.mode = i == 14 ? 2 : 0;
        }
        for (int f = 0; f < 2; ++f) {
            folderOut[f] = image();
            folders[f] = add(BlendOperator::create(group.get(), 0), nullptr, folderOut[f]);
            kr::vector<CompositeItem*> items;
            // Folder 0 takes layers 0 to 9 and folder 1 takes 10 to 19. The tens are written out,
            // so changing kLayers means changing this loop too, or the index runs past the vector
            // or leaves layers out.
            for (int i = f * 10; i < f * 10 + 10; ++i) {
                folders[f]->pushBackInput(names::roleInputImage(), layers[size_t(i)].out);
                // Items are collected in the same order as the inputs, so that item n describes
                // input n.
                items.push_back(&layers[size_t(i)].item);
            }
            folders[f]->rebuildOptimizer(items);
            folderItems[f].image = folderOut[f];
        }
        page = image();
        root = add(BlendOperator::create(group.get(), 0), nullptr, page);
        root->pushBackInput(names::roleInputImage(), folderOut[0]);
        root->pushBackInput(names::roleInputImage(), folderOut[1]);
        root->rebuildOptimizer(kr::vector<CompositeItem*>{&folderItems[0], &folderItems[1]});
        // The view is in zoomed pixels: at zoom 0.25 it is 1024 x 1024, while the layers keep
        // their 4096 coordinates.
        const IntRect view(0, 0, int(kPage * zoom), int(kPage * zoom));
        for (Layer& l : layers)
            l.opacity->setOutputImageRectAndZoomFactor(view, zoom);
        for (BlendOperator* f : folders)
            f->setOutputImageRectAndZoomFactor(view, zoom);
        root->setOutputImageRectAndZoomFactor(view, zoom);
        // The first full composite is not what is measured.
        resetDamage();
    }
    // Damage gathers on the images until it is cleared. Left in place, it would make each sample
    // redo the areas of all samples before it, and the times would grow along the stroke.
    void resetDamage()
    {
        for (Layer& l : layers) {
            l.src->resetDamageTile();
            l.mid->resetDamageTile();
            l.out->resetDamageTile();
        }
        for (Image* f : folderOut)
            f->resetDamageTile();
        page->resetDamageTile();
    }
    int64_t pageDamage = 0;
    // Producers run before their consumers: each layer's proxy and opacity, then the folders, then
    // the root. Another order would composite images that do not yet hold the new dabs.
    void evaluate()
    {
        for (Layer& l : layers) {
            l.proxy->evaluate(nullptr);
            l.opacity->evaluate(nullptr);
        }
        for (BlendOperator* f : folders)
            f->evaluate(nullptr);
        root->evaluate(nullptr);
        // Has to be read before resetDamage clears it. The sum runs over the whole life of the
        // page, so the caller divides by the number of samples.
        pageDamage += page->getExpandedDamageTile().getArea();
        resetDamage();
    }
};

// Sorts the caller's times in place and needs at least one. For 2 strokes of 800 samples, p50 is
// element 800 and p99 is element 1584, with 15 slower samples above it.
void penBenchPercentiles(benchmark::State& state, std::vector<double>& ms)
{
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

kr::Reference<BrushParams> penBenchBrush()
{
    kr::Reference<BrushParams> b = BrushParams::create();
    // Both entries of each pair are equal, so the dabs keep one size and one opacity, as the fixed
    // radius given to libmypaint does.
    const double r[2] = {kRadius, kRadius}, o[2] = {1, 1};
    b->setRadius(r);
    b->setOpacity(o);
    b->setAspect(1);
    b->setSpacingBias(kSpacing);
    b->setBrushMode(BrushParams::eShapeAndTexture);
    return b;
}

void BM_PenToPage_kr(benchmark::State& state)
{
    // Benchmark arguments are integers, so the zoom comes as a percentage: 25 becomes 0.25.
    const double zoom = double(state.range(0)) / 100.0;
    // Built outside the loop, so building the graph is not timed. The second iteration paints over
    // what the first one left on the layer.
    PenPage page(zoom);
    std::vector<double> ms;
    for (auto _ : state) {
        // A new engine for each stroke. Its setup comes before the first clock reading, so it
        // stays out of the percentiles, though it counts in the iteration time.
        kr::Reference<StrokeEngine> engine = StrokeEngine::create();
        engine->setPaintImage(page.layers[14].src);
        engine->setBrushParams(penBenchBrush(), true);
        engine->setBrushColor(PaintColor(0.8f, 0.3f, 0.1f, 1.0f));
        engine->setRenderMode(StrokeEngine::eRenderNone);
        engine->startStroke(nullptr);
        for (int i = 0; i < kSamples; ++i) {
            // The span covers the whole way of one sample: adding the point, painting its dabs and
            // bringing the page up to date.
            const auto t0 = std::chrono::steady_clock::now();
            engine->addStrokePoint(SamplePoint(penBenchSample(i), 1, 0));
            engine->renderStroke();
            page.evaluate();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        engine->endStroke();
        // Takes up whatever endStroke still changed, so that this damage does not fall on the
        // first timed sample of the next stroke.
        page.evaluate();
    }
    penBenchPercentiles(state, ms);
    // What the page redrew, so that a figure without work shows.
    state.counters["page_px_per_sample"] = double(page.pageDamage) / double(ms.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
// A fixed count of two keeps the percentiles on 1600 samples at each zoom, however fast the
// machine is.
BENCHMARK(BM_PenToPage_kr)->Arg(100)->Arg(50)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(2);

// libmypaint at its best: one surface made once, each sample's dabs (the
// same radius and spacing) queued and processed by end_atomic.
void BM_PenToPage_mypaint(benchmark::State& state)
{
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kPage, kPage);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    std::vector<double> ms;
    const double step = kRadius * kSpacing;
    for (auto _ : state) {
        // The distance into the next segment at which its first dab is due, so that spacing runs
        // on evenly across samples. The first segment is 4.24 long and gets dabs at 0, 1.8 and
        // 3.6; the next is due at 5.4, which leaves a carry of 1.16.
        double carry = 0;
        for (int i = 1; i < kSamples; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const krLinear::Point2 a = penBenchSample(i - 1), b = penBenchSample(i);
            const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
            mypaint_surface_begin_atomic(surface);
            // Carry is updated only when a dab is drawn, so each segment must be longer than it.
            // That holds here: carry is at most 1.8 and no segment is shorter than 3.
            for (double d = carry; d < len; d += step) {
                const double t = d / len;
                mypaint_surface_draw_dab(surface, float(a[0] + (b[0] - a[0]) * t), float(a[1] + (b[1] - a[1]) * t),
                                         float(kRadius), 0.8f, 0.3f, 0.1f, 1.0f, 0.8f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
                carry = d + step - len;
            }
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    // The surface is the interface of the fixed surface and not a second object, so this one unref
    // releases both.
    mypaint_surface_unref(surface);
    penBenchPercentiles(state, ms);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_PenToPage_mypaint)->Unit(benchmark::kMillisecond)->Iterations(2);

// pixman OVER of each sample's damaged rectangle through the 20 layers,
// wrapping buffers made once.
void BM_PenToPage_pixmanOver(benchmark::State& state)
{
    const int side = 2048;
    // The page position of the buffer's top left pixel: the first sample, (600, 2048) on the page,
    // is at (200, 1024) in the buffers.
    const int ox = 400, oy = 1024;
    // The colour bytes are below the alpha byte, as premultiplied pixels need. With alpha at about
    // half, OVER has to blend with the destination and cannot simply copy.
    std::vector<std::vector<uint32_t>> layers(kLayers, std::vector<uint32_t>(size_t(side) * side, 0x80402010u));
    std::vector<uint32_t> dst(size_t(side) * side, 0);
    // pixman uses the vector's memory without copying it, so the vectors must not be resized and
    // must outlive the images. The stride is in bytes.
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, dst.data(), side * 4);
    std::vector<pixman_image_t*> srcs;
    for (auto& l : layers)
        srcs.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, l.data(), side * 4));
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 1; i < kSamples; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const krLinear::Point2 a = penBenchSample(i - 1), b = penBenchSample(i);
            // The box around both sample points, widened by the radius and a margin for rounding.
            // For samples 0 and 1, x runs from 190 to 214 and y from 1014 to 1037, a box of 24 x
            // 23 pixels.
            const int x0 = int(std::min(a[0], b[0]) - kRadius - 1) - ox, y0 = int(std::min(a[1], b[1]) - kRadius - 1) - oy;
            const int x1 = int(std::max(a[0], b[0]) + kRadius + 2) - ox, y1 = int(std::max(a[1], b[1]) + kRadius + 2) - oy;
            for (pixman_image_t* s : srcs)
                pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    for (pixman_image_t* s : srcs)
        pixman_image_unref(s);
    pixman_image_unref(d);
    penBenchPercentiles(state, ms);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_PenToPage_pixmanOver)->Unit(benchmark::kMillisecond)->Iterations(2);

// The proxy's reduction of a whole side x side layer to zoom 0.5.
void BM_ProxyReduce_kr(benchmark::State& state)
{
    const int side = int(state.range(0));
    penBenchStart();
    // Set before anything is evaluated, because the canvas lookup has to answer with this layer's
    // size and not the pen page's.
    g_penCanvas = side;
    kr::Reference<epKernel::Document> doc = epKernel::Document::create(0);
    kr::Reference<epDC::DCGroup> group = epDC::DCGroup::create(doc.get(), false, 0);
    auto image = [&]() {
        kr::Reference<Image> made = Image::create(nullptr, 0);
        made->setWQMImage(kr::TempReference<ilWQMImage>(new ilSmartImage(NullPixel)), false);
        made->setGroupOwns(true);
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
        return made.get();
    };
    Image* src = image();
    Image* out = image();
    // One row is reused for the whole fill, so an 8192-pixel layer needs no second full-size
    // buffer. The pattern equals the OpenCV source: x = 300, y = 2 gives 0xFF002C02.
    std::vector<uint32_t> row(static_cast<size_t>(side), 0u);
    ilSmartImage* s = ilSmartImage::As_ilSmartImage(src->getWQMImage(false).get());
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            row[size_t(x)] = 0xFF000000u | uint32_t(x & 0xFF) << 8 | uint32_t(y & 0xFF);
        s->setTile(0, y, side, 1, row.data());
    }
    kr::Reference<ProxyOperator> proxy = ProxyOperator::create(group.get(), 0);
    proxy->pushBackInput(names::roleInputImage(), src);
    proxy->pushBackOutput(names::roleOutputImage(), out);
    proxy->setOutputImageRectAndZoomFactor(IntRect(0, 0, side / 2, side / 2), 0.5);
    const ilTileManager whole(ilTile(0, 0, 0, side, side, 1));
    for (auto _ : state) {
        // The damage is what gives the proxy work. Both images are cleared at the end of each
        // pass, so without this line the later passes would have nothing to reduce.
        src->addDamageTile(whole, whole);
        proxy->evaluate(nullptr);
        src->resetDamageTile();
        out->resetDamageTile();
    }
    // Later benchmarks in the same process build a PenPage, which expects the pen canvas size.
    g_penCanvas = kPage;
    // Counts source pixels, not the quarter as many written, in both reduction benchmarks, so
    // their rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_ProxyReduce_kr)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(3);

// OpenCV at its best: the source and destination made once, one thread.
void BM_ProxyReduce_cvresize(benchmark::State& state)
{
    const int side = int(state.range(0));
    cv::setNumThreads(1);
    // The destination starts empty: the first resize allocates it, and later ones find the right
    // size and type and reuse it.
    cv::Mat src(side, side, CV_8UC4), dst;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            src.at<uint32_t>(y, x) = 0xFF000000u | uint32_t(x & 0xFF) << 8 | uint32_t(y & 0xFF);
    for (auto _ : state) {
        // At exactly half size, area interpolation averages each 2 x 2 block of source pixels.
        cv::resize(src, dst, cv::Size(side / 2, side / 2), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_ProxyReduce_cvresize)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace pentopagebench
