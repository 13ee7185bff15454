// Both flood fills on a 4096^2 maze at tolerance 0.1 beside OpenCV's
// floodFill (4-connected, fixed range, the same per-channel tolerance);
// reported in pixels per second of the image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

// The maze and the stroked page are stored as rows of this length, so pixel (x, y) is at y * 4096
// + x.
constexpr int kFloodSide = 4096;

// A maze of corridors 3 pixels wide between walls 1 pixel wide, with a
// gap in every wall so that one region winds through the whole image.
const std::vector<uint32_t>& floodMaze()
{
    // Built on the first call and then shared by the benchmarks, ours and OpenCV's, so they flood
    // the same pixels.
    static const std::vector<uint32_t> maze = [] {
        std::vector<uint32_t> px(size_t(kFloodSide) * kFloodSide, 0xffffffffu);
        for (int y = 0; y < kFloodSide; ++y)
            for (int x = 0; x < kFloodSide; ++x) {
                const bool wallCol = x % 4 == 3;
                // Neighbouring walls open at opposite ends: the wall at x = 3 at y = 4094, the one
                // at x = 7 at y = 1. A fill has to run nearly the full height of a corridor to
                // reach the next.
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
    // The call takes a non-const pointer, hence the cast. The maze is shared, so its pixels must
    // stay unchanged.
    img->setSubTile3D(0, 0, 0, kFloodSide, kFloodSide, 1, const_cast<uint32_t*>(floodMaze().data()), 0, 0, 0,
                      kFloodSide, kFloodSide, 1);
    return img;
}

void BM_SeedFlood_kr(benchmark::State& state)
{
    kr::TempReference<ilSmartImage> src = floodImage();
    PaintColor white(0xffffffffu);
    for (auto _ : state) {
        // Each flood gets a new, zeroed one-channel output, so none meets the result of the one
        // before. Making it is not timed.
        state.PauseTiming();
        const uint8_t zero = 0;
        kr::TempReference<ilSmartImage> out = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
        state.ResumeTiming();
        CachedSmartImage s(src, 0, 0), d(out, 0, 0);
        FloodFillOperation f(0, 0, 0, 0, 0.1f, &white, &s, &d, false, true);
        // The seed (0, 0) lies in the first corridor, since the walls stand at x = 3, 7, 11 and so
        // on. The last two bounds are the last pixel's indices, not sizes.
        benchmark::DoNotOptimize(f.DoFlood(0, 0, 0, 0, kFloodSide - 1, kFloodSide - 1, false));
    }
    // Counts the whole image, walls included, though about a quarter of it is wall that the fill
    // does not enter.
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
        // The cached view and the operation are set up anew with the clock running, so their cost
        // is part of the figure.
        CachedSmartImage s(src, 0, 0);
        SketchFloodFillOperation f(&s, ilTile(0, 0, kFloodSide - 1, kFloodSide - 1),
                                   ilTile(0, 0, kFloodSide - 1, kFloodSide - 1), false, out.get(), nullptr, false,
                                   false);
        benchmark::DoNotOptimize(f.DoFlood(0, 0, 0.1f, false, false));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFloodSide) * kFloodSide);
}
BENCHMARK(BM_SketchFlood_kr)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page as the fill meets it: a white 4096^2 page crossed by strokes of
// soft rims, flooded from the white and smoothed as the fill's region is
// (the rims climbed, spikes counted, edges softened).
const std::vector<uint32_t>& strokedPage()
{
    static const std::vector<uint32_t> page = [] {
        std::vector<uint8_t> ink(size_t(kFloodSide) * kFloodSide, 0);
        // A fixed seed and a generator that wraps at 32 bits give the same 120 strokes on every
        // run.
        uint32_t state = 12345u;
        auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        for (int s = 0; s < 120; ++s) {
            const float x0 = float(next() % kFloodSide), y0 = float(next() % kFloodSide);
            const float x1 = float(next() % kFloodSide), y1 = float(next() % kFloodSide);
            const float r = 2.0f + float(next() % 6);
            // len is the squared length. The small term keeps the division below defined when both
            // ends fall on the same pixel.
            const float dx = x1 - x0, dy = y1 - y0, len = dx * dx + dy * dy + 1e-6f;
            // The stroke's box, widened by its radius and clamped to the image, which keeps the
            // index into ink in range.
            const int bx0 = int(std::max(0.0f, std::min(x0, x1) - r)), bx1 = int(std::min(kFloodSide - 1.0f, std::max(x0, x1) + r));
            const int by0 = int(std::max(0.0f, std::min(y0, y1) - r)), by1 = int(std::min(kFloodSide - 1.0f, std::max(y0, y1) + r));
            for (int y = by0; y <= by1; ++y)
                for (int x = bx0; x <= bx1; ++x) {
                    // Position of the nearest point along the stroke, 0 at one end and 1 at the
                    // other. The clamp measures distance to the segment and not to its endless
                    // line, which rounds the ends.
                    const float t = std::min(1.0f, std::max(0.0f, ((float(x) - x0) * dx + (float(y) - y0) * dy) / len));
                    const float ex = float(x) - (x0 + t * dx), ey = float(y) - (y0 + t * dy);
                    const float d = std::sqrt(ex * ex + ey * ey);
                    if (d < r) {
                        uint8_t& v = ink[size_t(y) * kFloodSide + size_t(x)];
                        // Ink falls from 255 on the centre line to 0 at the radius: r = 4 and d =
                        // 1 give 191. Taking the maximum makes crossings independent of the
                        // drawing order.
                        v = std::max(v, uint8_t(255.0f * (1.0f - d / r)));
                    }
                }
        }
        std::vector<uint32_t> px(ink.size());
        // Ink becomes an opaque grey, with the multiplication copying one byte into three
        // channels: ink 191 leaves 64, or 0xff404040.
        for (size_t i = 0; i < ink.size(); ++i)
            px[i] = 0xff000000u | uint32_t(255 - ink[i]) * 0x010101u;
        return px;
    }();
    return page;
}

void BM_SketchFloodStrokedPage_kr(benchmark::State& state)
{
    const uint8_t z[4] = {0, 0, 0, 0};
    kr::TempReference<ilSmartImage> src = new ilSmartImage(ilPixel(ilTypeUChar, 4, z));
    src->setSubTile3D(0, 0, 0, kFloodSide, kFloodSide, 1, const_cast<uint32_t*>(strokedPage().data()), 0, 0, 0,
                      kFloodSide, kFloodSide, 1);
    // A seed on the white, away from every rim.
    int sx = 0, sy = 0;
    // Probes every 9973rd pixel and takes the first pure white one. The second probe is at x =
    // 1781, y = 2, so the column changes from probe to probe.
    for (size_t i = 0; i < strokedPage().size(); i += 9973)
        if (strokedPage()[i] == 0xffffffffu) {
            sx = int(i % kFloodSide), sy = int(i / kFloodSide);
            break;
        }
    // Declared outside the loop because the last iteration's result is read after it.
    ilTile region;
    bool flooded = false;
    for (auto _ : state) {
        state.PauseTiming();
        const uint8_t zero = 0;
        kr::TempReference<ilSmartImage> out = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
        state.ResumeTiming();
        CachedSmartImage s(src, 0, 0);
        const ilTile all(0, 0, 0, kFloodSide - 1, kFloodSide - 1, 1);
        SketchFloodFillOperation f(&s, all, all, false, out.get(), nullptr, false, false);
        flooded = f.DoFlood(sx, sy, 10.0f / 255.0f, true, false);
        state.PauseTiming();
        f.GetFillBoundingRegion(region);
        state.ResumeTiming();
    }
    // The region's rectangle: a flood that stopped short shows here.
    state.counters["region_px"] = double(region.nx) * double(region.ny);
    if (!flooded)
        state.SkipWithError("the flood gave up");
    state.SetItemsProcessed(state.iterations() * int64_t(kFloodSide) * kFloodSide);
}
BENCHMARK(BM_SketchFloodStrokedPage_kr)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(KR_HAVE_OPENCV)
void BM_Flood_opencv(benchmark::State& state)
{
    // Three channels, because floodFill takes images of one or three; the maze's alpha is dropped.
    cv::Mat rgb(kFloodSide, kFloodSide, CV_8UC3);
    const std::vector<uint32_t>& m = floodMaze();
    for (int y = 0; y < kFloodSide; ++y)
        for (int x = 0; x < kFloodSide; ++x) {
            const uint32_t v = m[size_t(y) * kFloodSide + size_t(x)];
            rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
        }
    // floodFill requires a mask one pixel larger than the image on every side.
    cv::Mat mask(kFloodSide + 2, kFloodSide + 2, CV_8UC1);
    const int t = 26;  // 0.1 * 255, rounded
    for (auto _ : state) {
        state.PauseTiming();
        // Nonzero mask pixels stop the fill, so a mask left from the previous iteration would
        // block this one. The image needs no reset, since only the mask is written.
        mask.setTo(0);
        state.ResumeTiming();
        // The flags join 4-connectivity with the value 255 to write into the mask, held in bits 8
        // to 15. With the mask-only flag the new colour is ignored, so an empty scalar will do.
        benchmark::DoNotOptimize(cv::floodFill(rgb, mask, cv::Point(0, 0), cv::Scalar(), nullptr, cv::Scalar(t, t, t),
                                               cv::Scalar(t, t, t),
                                               4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8)));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFloodSide) * kFloodSide);
}
BENCHMARK(BM_Flood_opencv)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
