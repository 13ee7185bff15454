// Lasso fill of a 10,000-vertex outline on an 8192^2 mask beside OpenCV's
// polygon fill, and boundary extraction of an 8192^2 mask beside OpenCV's
// contour tracing (every boundary pixel, no approximation).
#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "AddIns/Illustration/RasterPaint/ImageToLineSegs.h"
#include "AddIns/Illustration/RasterPaint/SelectionMaskGenerator.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using namespace epIllustration;

namespace {

// Compares filling a selection outline and tracing a mask's boundary with the OpenCV counterparts.
// All four benchmarks start from the vertices of lassoVertices, so both libraries work on the same
// shape. The fill benchmarks create a new mask within each timed iteration, while the boundary
// benchmarks prepare one mask beforehand and time only the tracing.
constexpr int kSide = 8192;
constexpr int kVertices = 10000;

// A wavy closed outline around the centre, whole-pixel vertices.
std::vector<cv::Point> lassoVertices()
{
    std::vector<cv::Point> v;
    for (int i = 0; i < kVertices; ++i) {
        const double a = 2 * M_PI * i / kVertices;
        // The radius swings between 0.25 and 0.45 of the side, 2048 to about 3686 pixels, so
        // around the centre at 4096 the outline stays inside the mask. Vertex 0 has r = 2867.2 and
        // lands on (6963, 4096).
        const double r = kSide * (0.35 + 0.1 * std::sin(37 * a));
        v.emplace_back(int(std::lround(kSide / 2 + r * std::cos(a))), int(std::lround(kSide / 2 + r * std::sin(a))));
    }
    // The first vertex is not repeated at the end; whoever uses the list has to close it.
    return v;
}

kr::TempReference<ilSmartImage> emptyMask()
{
    unsigned char zero = 0;
    return new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
}

void BM_Lasso_kr(benchmark::State& state)
{
    const std::vector<cv::Point> v = lassoVertices();
    kr::vector<SequencePoint> outline;
    for (size_t i = 0; i < v.size(); ++i) {
        const cv::Point& a = v[i];
        // The index wraps, so the last segment runs from the final vertex back to the first and
        // closes the outline. Each entry holds a start point and the offset to the next vertex,
        // not the next vertex itself.
        const cv::Point& b = v[(i + 1) % v.size()];
        outline.push_back(SequencePoint{double(a.x), double(a.y), double(b.x - a.x), double(b.y - a.y)});
    }
    for (auto _ : state) {
        // A new mask per iteration keeps each fill starting from zero; its creation is timed, as
        // is the matrix allocation on the OpenCV side.
        kr::TempReference<ilSmartImage> mask = emptyMask();
        SelectionMaskGenerator(mask).generateImage(outline);
        benchmark::DoNotOptimize(mask->GetPixel(kSide / 2, kSide / 2));
    }
}

void BM_Lasso_cvfillpoly(benchmark::State& state)
{
    const std::vector<std::vector<cv::Point>> polys{lassoVertices()};
    for (auto _ : state) {
        cv::Mat mask(kSide, kSide, CV_8UC1, cv::Scalar(0));
        cv::fillPoly(mask, polys, cv::Scalar(255), cv::LINE_8);
        benchmark::DoNotOptimize(mask.data);
    }
}

// A disc with a hole: two boundaries, most pages solid.
void discMaskKr(kr::TempReference<ilSmartImage>& out)
{
    // Replaces whatever the caller's reference held with a new mask, then fills the lassoVertices
    // outline into it.
    out = emptyMask();
    kr::vector<SequencePoint> ring;
    const std::vector<cv::Point> v = lassoVertices();
    for (size_t i = 0; i < v.size(); ++i) {
        const cv::Point& a = v[i];
        const cv::Point& b = v[(i + 1) % v.size()];
        ring.push_back(SequencePoint{double(a.x), double(a.y), double(b.x - a.x), double(b.y - a.y)});
    }
    SelectionMaskGenerator(out).generateImage(ring);
}

void BM_Boundary_kr(benchmark::State& state)
{
    kr::TempReference<ilSmartImage> mask;
    // Runs before the loop, so the cost of filling the mask does not enter the tracing time.
    discMaskKr(mask);
    size_t n = 0;
    for (auto _ : state) {
        ImageToLineSegsConvertor c(mask, ilTile(0, 0, kSide, kSide));
        kr::vector<kr::vector<LineSeg>> lists = c.doConvert(kSide, kSide, false);
        // Takes the length of the first list only, and zero when nothing was found, since lists[0]
        // must not be read on an empty result.
        n = lists.empty() ? 0 : size_t(lists[0].size());
        benchmark::DoNotOptimize(n);
    }
    state.counters["pixels"] = double(n);
}

void BM_Boundary_cvfindcontours(benchmark::State& state)
{
    cv::Mat mask(kSide, kSide, CV_8UC1, cv::Scalar(0));
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{lassoVertices()}, cv::Scalar(255), cv::LINE_8);
    size_t n = 0;
    for (auto _ : state) {
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
        // Cleared in each iteration, so the counter reports the contour points of one pass, summed
        // over its contours, rather than a total that grows with the iteration count.
        n = 0;
        for (const auto& c : contours)
            n += c.size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["pixels"] = double(n);
}

}  // namespace

BENCHMARK(BM_Lasso_kr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lasso_cvfillpoly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boundary_kr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boundary_cvfindcontours)->Unit(benchmark::kMillisecond);
