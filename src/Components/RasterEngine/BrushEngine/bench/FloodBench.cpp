// Both flood fills on a 4096^2 maze at tolerance 0.1 beside OpenCV's
// floodFill (4-connected, fixed range, the same per-channel tolerance);
// reported in pixels per second of the image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "RasterEngine/BrushEngine/FloodFill.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "RasterEngine/BrushEngine/SketchFloodFill.h"
#include "RasterEngine/PagedImages/CachedSmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

#if defined(KR_HAVE_OPENCV)
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kFloodSide = 4096;

// A maze of corridors 3 pixels wide between walls 1 pixel wide, with a
// gap in every wall so that one region winds through the whole image.
const std::vector<uint32_t>& floodMaze()
{
    static const std::vector<uint32_t> maze = [] {
        std::vector<uint32_t> px(size_t(kFloodSide) * kFloodSide, 0xffffffffu);
        for (int y = 0; y < kFloodSide; ++y)
            for (int x = 0; x < kFloodSide; ++x) {
                const bool wallCol = x % 4 == 3;
                const bool gap = (x / 4) % 2 == 0 ? y == kFloodSide - 2 : y == 1;
                if (wallCol && !gap)
                    px[size_t(y) * kFloodSide + size_t(x)] = 0xff000000u;
            }
        return px;
    }();
    return maze;
}

kr::TempReference<ilSmartImage> floodImage()
{
    const uint8_t z[4] = {0, 0, 0, 0};
    kr::TempReference<ilSmartImage> img = new ilSmartImage(ilPixel(ilTypeUChar, 4, z));
    img->setSubTile3D(0, 0, 0, kFloodSide, kFloodSide, 1, const_cast<uint32_t*>(floodMaze().data()), 0, 0, 0,
                      kFloodSide, kFloodSide, 1);
    return img;
}

void BM_SeedFlood_kr(benchmark::State& state)
{
    kr::TempReference<ilSmartImage> src = floodImage();
    PaintColor white(0xffffffffu);
    for (auto _ : state) {
        state.PauseTiming();
        const uint8_t zero = 0;
        kr::TempReference<ilSmartImage> out = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
        state.ResumeTiming();
        CachedSmartImage s(src, 0, 0), d(out, 0, 0);
        FloodFillOperation f(0, 0, 0, 0, 0.1f, &white, &s, &d, false, true);
        benchmark::DoNotOptimize(f.DoFlood(0, 0, 0, 0, kFloodSide - 1, kFloodSide - 1, false));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFloodSide) * kFloodSide);
}
BENCHMARK(BM_SeedFlood_kr)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SketchFlood_kr(benchmark::State& state)
{
    kr::TempReference<ilSmartImage> src = floodImage();
    for (auto _ : state) {
        state.PauseTiming();
        const uint8_t zero = 0;
        kr::TempReference<ilSmartImage> out = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
        state.ResumeTiming();
        CachedSmartImage s(src, 0, 0);
        SketchFloodFillOperation f(&s, ilTile(0, 0, kFloodSide - 1, kFloodSide - 1),
                                   ilTile(0, 0, kFloodSide - 1, kFloodSide - 1), false, out.get(), nullptr, false,
                                   false);
        benchmark::DoNotOptimize(f.DoFlood(0, 0, 0.1f, false, false));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFloodSide) * kFloodSide);
}
BENCHMARK(BM_SketchFlood_kr)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(KR_HAVE_OPENCV)
void BM_Flood_opencv(benchmark::State& state)
{
    cv::Mat rgb(kFloodSide, kFloodSide, CV_8UC3);
    const std::vector<uint32_t>& m = floodMaze();
    for (int y = 0; y < kFloodSide; ++y)
        for (int x = 0; x < kFloodSide; ++x) {
            const uint32_t v = m[size_t(y) * kFloodSide + size_t(x)];
            rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
        }
    cv::Mat mask(kFloodSide + 2, kFloodSide + 2, CV_8UC1);
    const int t = 26;  // 0.1 * 255, rounded
    for (auto _ : state) {
        state.PauseTiming();
        mask.setTo(0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(cv::floodFill(rgb, mask, cv::Point(0, 0), cv::Scalar(), nullptr, cv::Scalar(t, t, t),
                                               cv::Scalar(t, t, t),
                                               4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8)));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFloodSide) * kFloodSide);
}
BENCHMARK(BM_Flood_opencv)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
