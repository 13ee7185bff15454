// Feather, expand and contract of a 4096^2 selection at radius 1, 8 and 64
// beside OpenCV's box filter (normalised off, constant border) and its
// dilation and erosion with the same octagon.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "AddIns/Illustration/VectorUtilities/ModifySelectionUtil.h"

namespace {

// Times feathering, expanding and contracting a square 8-bit mask through ModifySelectionUtil and
// through OpenCV. Both benchmarks read one static mask and take the same two arguments, operation
// then radius, which radii registers as nine combinations. Operation 0 feathers, 1 expands and 2
// contracts.
constexpr int kSide = 4096;

// Blobs of selection: discs on a grid, so every radius has edges to work on.
const std::vector<uint8_t>& selection()
{
    static const std::vector<uint8_t> mask = [] {
        std::vector<uint8_t> m(size_t(kSide) * kSide, 0);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // Each 256-pixel cell holds one disc 179 pixels across, leaving 77 between
                // neighbours. Expanding by 64 therefore makes neighbouring discs meet, while
                // contracting by 64 still leaves a core of each.
                const int cx = x % 256 - 128, cy = y % 256 - 128;
                m[size_t(y) * kSide + size_t(x)] = cx * cx + cy * cy < 90 * 90 ? 255 : 0;
            }
        return m;
    }();
    return mask;
}

cv::Mat octagon(int n)
{
    // Cutting the square's corners at |dx| + |dy| <= 2n - n/2 gives the octagon. For n = 8 the
    // limit is 12, so (8, 4) stays and (8, 8) goes; for n = 1 it is 2 and the full 3 by 3 square
    // remains.
    const int h = n / 2;
    cv::Mat k(2 * n + 1, 2 * n + 1, CV_8UC1, cv::Scalar(0));
    for (int dy = -n; dy <= n; ++dy)
        for (int dx = -n; dx <= n; ++dx)
            if (std::abs(dx) + std::abs(dy) <= 2 * n - h)
                k.at<uint8_t>(dy + n, dx + n) = 1;
    return k;
}

void BM_Modify_kr(benchmark::State& state)
{
    const int op = int(state.range(0)), r = int(state.range(1));
    std::vector<uint8_t> out(selection().size());
    epIllustration::ModifySelectionUtil util;
    for (auto _ : state) {
        if (op == 0)
            util.featherSelection(out.data(), selection().data(), kSide, kSide, r);
        else if (op == 1)
            util.expandSelection(out.data(), selection().data(), kSide, kSide, r);
        else
            util.contractSelection(out.data(), selection().data(), kSide, kSide, r);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Modify_cv(benchmark::State& state)
{
    const int op = int(state.range(0)), r = int(state.range(1));
    // This Mat wraps the static mask without copying it. The constructor wants a mutable pointer,
    // hence the cast; the calls below only read from it.
    const cv::Mat in(kSide, kSide, CV_8UC1, const_cast<uint8_t*>(selection().data()));
    cv::Mat out;
    const cv::Mat k = octagon(r);
    for (auto _ : state) {
        if (op == 0)
            cv::blur(in, out, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1), cv::BORDER_CONSTANT);
        else if (op == 1)
            cv::dilate(in, out, k, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        else
            cv::erode(in, out, k, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::DoNotOptimize(out.data);
    }
}

void radii(benchmark::internal::Benchmark* b)
{
    for (int op = 0; op < 3; ++op)
        for (int r : {1, 8, 64})
            b->Args({op, r});
}

}  // namespace

BENCHMARK(BM_Modify_kr)->Apply(radii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Modify_cv)->Apply(radii)->Unit(benchmark::kMillisecond);
