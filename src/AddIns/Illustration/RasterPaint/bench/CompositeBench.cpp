// Folder compositing through the composite tree beside pixman compositing
// the same premultiplied layers with the same operators, and the
// resampling filters beside OpenCV's remap on the same positions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <pixman.h>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "AddIns/Illustration/RasterPaint/ResampleFilter.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "RasterEngine/PagedImages/TiledImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace {

// Times two jobs against outside libraries. For folders, CompositeBenchLayers builds a stack of
// generated premultiplied layers, and the two folder benchmarks flatten equal stacks, one through
// BlendOptimizer and one through pixman, with layer count, mode index and side taken from a shared
// argument list. For resampling, ResampleBenchData prepares a source and its position maps, which
// one benchmark feeds to a filter pixel by pixel and the other hands to OpenCV in converted form.
// Inputs are built outside the timed loops.
constexpr int kCanvas = 1024;
// Blend modes by argument: normal, multiply, screen, overlay, colour, and
// pixman's operators for them.
const int32_t kModes[5] = {0, 2, 6, 8, 13};
// Parallel to kModes: both folder benchmarks index with the same argument, so the two tables must
// be reordered or extended together, or a pair of rows would time different operators without any
// error.
const pixman_op_t kPixmanOps[5] = {PIXMAN_OP_OVER, PIXMAN_OP_MULTIPLY, PIXMAN_OP_SCREEN, PIXMAN_OP_OVERLAY,
                                   PIXMAN_OP_HSL_COLOR};

void compositeBenchStart()
{
    // The initializer of a function-local static runs once, so the add-in starts and the type is
    // registered a single time however many layer stacks are built.
    static bool started = [] {
        auto* addIn = new epKernel::AddIn("QuendrixQXD:CompositeBench", nullptr, nullptr);
        epKernel::Application::instance().onStartup(addIn);
        Image::registerType(addIn);
        return true;
    }();
    (void)started;
}

uint32_t compositeBenchWord(int layer, int x, int y)
{
    // Alpha stays within 96 to 255, and each colour is scaled by a / 255, so none exceeds alpha,
    // as premultiplied pixels require. Layer 1 at (10, 20): a = 96 + 147 = 243, r = 41 * 243 / 255
    // = 39, g = 27 * 243 / 255 = 25, b = 30 * 243 / 255 = 28.
    const uint32_t a = 96u + uint32_t((x * 3 + y * 5 + layer * 17) % 160);
    const uint32_t r = uint32_t((x + layer * 31) % 256) * a / 255, g = uint32_t((y + layer * 7) % 256) * a / 255,
                   b = uint32_t((x + y) % 256) * a / 255;
    return a << 24 | b << 16 | g << 8 | r;
}

// A fixed leaf for the composite tree: visible, fully opaque as a layer, and differing from its
// siblings only in image and mode. The item holds the reference to its image; getOutputImage lends
// a bare pointer.
struct CompositeBenchItem : CompositeItem {
    kr::Reference<Image> image;
    int32_t mode = 0;
    uint64_t getItemId() const override { return 0; }
    bool getVisibility() const override { return true; }
    double getOpacity() const override { return 1.0; }
    int32_t getBlendMode() const override { return mode; }
    Image* getOutputImage() const override { return image.get(); }
};

struct CompositeBenchLayers {
    std::vector<std::vector<uint32_t>> pixels;  // top first
    std::vector<CompositeBenchItem> items;
    CompositeBenchLayers(int n, int32_t mode)
    {
        compositeBenchStart();
        pixels.resize(size_t(n));
        // Sized once and not grown afterwards, so the item addresses that BM_Folder_kr collects
        // stay valid while the layers live.
        items.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            std::vector<uint32_t>& p = pixels[size_t(i)];
            p.resize(size_t(kCanvas) * kCanvas);
            for (int y = 0; y < kCanvas; ++y)
                for (int x = 0; x < kCanvas; ++x)
                    p[size_t(y) * kCanvas + x] = compositeBenchWord(i, x, y);
            CompositeBenchItem& item = items[size_t(i)];
            item.image = Image::create(nullptr, 6);
            kr::TempReference<ilSmartImage> smart(new ilSmartImage(NullPixel));
            smart->setTile(0, 0, kCanvas, kCanvas, p.data());
            item.image->setWQMImage(kr::TempReference<ilWQMImage>(smart.get()), false);
            // The last item is the bottom of the stack and has nothing beneath it to blend with,
            // so it takes mode 0 whatever mode is being timed.
            item.mode = i == n - 1 ? 0 : mode;
        }
    }
};

void BM_Folder_kr(benchmark::State& state)
{
    const int n = int(state.range(0)), side = int(state.range(2));
    CompositeBenchLayers layers(n, kModes[state.range(1)]);
    kr::vector<CompositeItem*> list;
    for (CompositeBenchItem& i : layers.items)
        list.push_back(&i);
    BlendOptimizer optimizer;
    // The tree is built once from bare item pointers, before timing, so the loop measures
    // evaluation alone; layers has to outlive the optimizer's use of them.
    optimizer.rebuild(list);
    kr::TempReference<ilSmartImage> target(new ilSmartImage(NullPixel));
    ilTileManager tiles(ilTile(0, 0, 0, side, side, 1));
    ilPageTileManager pages;
    // Order matters: pages is filled from the single square first, and tiles is then set from
    // pages, so the evaluation gets two matching descriptions of the area.
    pages.init(tiles);
    tiles.setTiles(pages);
    {
        // An untimed pass, so that whatever only a first evaluation into the target costs stays
        // out of the result.
        CompositorPaintOps warm;
        optimizer.evaluateImage(target.get(), warm, tiles, pages);
    }
    for (auto _ : state) {
        CompositorPaintOps ops;
        optimizer.evaluateImage(target.get(), ops, tiles, pages);
    }
    // Counts layer pixels, not output pixels: 8 layers over a 128 square are 128 * 128 * 8 =
    // 131072 items per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side * n);
}

// pixman at its best: images wrapping the layers' buffers made once, one
// composite per layer over the damaged square.
void BM_Folder_pixman(benchmark::State& state)
{
    const int n = int(state.range(0)), side = int(state.range(2));
    CompositeBenchLayers layers(n, kModes[state.range(1)]);
    std::vector<uint32_t> dst(size_t(kCanvas) * kCanvas, 0);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kCanvas, kCanvas, dst.data(), kCanvas * 4);
    std::vector<pixman_image_t*> srcs;
    // Walks from n - 1 down to 0, turning the top-first buffers into a bottom-first list, the
    // order in which they are composited. With n = 3 it visits 2, 1, 0.
    for (int i = n; i-- > 0;)
        srcs.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kCanvas, kCanvas, layers.pixels[size_t(i)].data(),
                                                kCanvas * 4));
    const pixman_op_t op = kPixmanOps[state.range(1)];
    for (auto _ : state) {
        // The bottom layer is written with SRC, which replaces what the previous iteration left in
        // the square, so dst needs no clearing between iterations.
        for (size_t i = 0; i < srcs.size(); ++i)
            pixman_image_composite32(i == 0 ? PIXMAN_OP_SRC : op, srcs[i], nullptr, d, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::ClobberMemory();
    }
    // The images only wrap memory owned by layers and dst, so releasing them frees no pixels; both
    // owners are still alive here.
    for (pixman_image_t* s : srcs)
        pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side * n);
}

void compositeBenchArgs(benchmark::internal::Benchmark* b)
{
    // Gives 3 * 5 * 2 = 30 runs per benchmark. The mode must stay a valid index of both tables,
    // and the side must not exceed kCanvas, the extent of the layer buffers.
    for (int n : {1, 8, 32})
        for (int mode = 0; mode < 5; ++mode)
            for (int side : {128, 1024})
                b->Args({n, mode, side});
}
BENCHMARK(BM_Folder_kr)->Apply(compositeBenchArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Folder_pixman)->Apply(compositeBenchArgs)->Unit(benchmark::kMicrosecond);

// Positions of a rotated, scaled read of a 512^2 source into 512^2 pixels.
struct ResampleBenchData {
    static constexpr int kSide = 512;
    // Declared before the reader that is built on its bare pointer, so it is destroyed after the
    // reader.
    kr::Reference<krTiledImage::Image> image;
    kr::Reference<krTiledImage::PixelReader> reader;
    cv::Mat src, mapX, mapY, fixedXY, fixedA;
    ResampleBenchData()
    {
        image = new krTiledImage::TypedImage<krImage::Byte4>();
        image->reserve(krTiledImage::Rect(0, 0, kSide, kSide));
        std::vector<uint32_t> p(size_t(kSide) * kSide);
        src.create(kSide, kSide, CV_8UC4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // The same words go into the tiled image and the OpenCV matrix, so both sides
                // resample identical pixels.
                p[size_t(y) * kSide + x] = compositeBenchWord(1, x, y);
                src.at<uint32_t>(y, x) = p[size_t(y) * kSide + x];
            }
        krTiledImage::convertRectTileType(*image, krTiledImage::Rect(0, 0, kSide, kSide), krTiledImage::Tile::Filled, false);
        krTiledImage::setPixelRect(*image, p.data(), krTiledImage::Rect(0, 0, kSide, kSide));
        reader = new krTiledImage::TypedPixelReader<uint32_t>(image.get(), krTiledImage::Rect(0, 0, kSide, kSide));
        mapX.create(kSide, kSide, CV_32FC1);
        mapY.create(kSide, kSide, CV_32FC1);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // The step per output pixel is sqrt(0.83^2 + 0.2^2), about 0.85 source pixels.
                // Some positions fall outside the source, such as y = -11.5 at the top right and x
                // = 529.6 at the bottom right, so border handling is part of the timing.
                mapX.at<float>(y, x) = 0.83f * x + 0.2f * y + 3.3f;
                mapY.at<float>(y, x) = -0.2f * x + 0.83f * y + 90.7f;
            }
        // Splits the positions into whole coordinates in fixedXY and interpolation table indices
        // in fixedA, the form remap takes without converting floats on each call.
        cv::convertMaps(mapX, mapY, fixedXY, fixedA, CV_16SC2);
    }
};

void BM_Resample_kr(benchmark::State& state)
{
    // Built on the first run and kept for later ones, so repeated calls with other filter types do
    // not pay for it again.
    static ResampleBenchData data;
    const int side = ResampleBenchData::kSide;
    kr::Reference<ResampleFilter> filter =
        createResampleFilter(EResampleFilterType(state.range(0)), ResampleFilter::eClampToEdge);
    // Binds the filter to the reader for the loop below; the matching stop comes after the last
    // sample.
    filter->start(data.reader.get(), 0, 0, side, side);
    std::vector<uint32_t> out(size_t(side) * side);
    for (auto _ : state) {
        for (int y = 0; y < side; ++y) {
            // The maps place pixel centres on whole numbers, as OpenCV does, while the filter is
            // handed positions half a pixel higher: output (0, 0) maps to (3.3, 90.7) and is
            // passed as (3.8, 91.2).
            const float* mx = data.mapX.ptr<float>(y);
            const float* my = data.mapY.ptr<float>(y);
            for (int x = 0; x < side; ++x)
                filter->resample4(&out[size_t(y) * side + x], double(mx[x]) + 0.5, double(my[x]) + 0.5);
        }
        benchmark::DoNotOptimize(out.data());
    }
    filter->stop();
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

// OpenCV at its best: fixed-point maps converted once.
void BM_Resample_cvremap(benchmark::State& state)
{
    static ResampleBenchData data;
    cv::Mat out;
    const int interpolation = state.range(0) == 1 ? cv::INTER_LINEAR : cv::INTER_CUBIC;
    // Keeps remap on one thread, like the plain loop it is compared with. The setting is
    // process-wide and stays in force afterwards.
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::remap(data.src, out, data.fixedXY, data.fixedA, interpolation, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ResampleBenchData::kSide * ResampleBenchData::kSide);
}
// Both registrations use arguments 1 and 2, so their rows pair up; on the OpenCV side 1 is linear
// and 2 is cubic.
BENCHMARK(BM_Resample_kr)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Resample_cvremap)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

