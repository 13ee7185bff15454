// The boxed nearest-segment search of the fitting tests against the plain
// scan of every segment.
#include "nux_polylineTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// Random walks (some steps repeat a point, some jump far), at scales from
// tiny to large, each queried at points near the walk and far from it.
TEST(PolylineNearest, SameDistanceAndSegmentAsThePlainScan)
{
    std::mt19937 rng(20270103u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const size_t sizes[] = {1, 2, 3, 9, 17, 100, 1001, 4001};
    const double scales[] = {1e-6, 1.0, 1e4};
    long checked = 0;
    for (int dim = 2; dim <= 3; ++dim)
        for (size_t n : sizes)
            for (double scale : scales) {
                nuxtest::Polyline pts(n);
                std::array<double, 3> at{};
                for (size_t i = 0; i < n; ++i) {
                    const int kind = (int)(rng() % 10);
                    const double step = kind == 0 ? 0.0 : kind == 1 ? 50.0 : 1.0;
                    for (int j = 0; j < 3; ++j)
                        at[(size_t)j] = j < dim ? at[(size_t)j] + scale * step * unit(rng) : 0.0;
                    pts[i] = at;
                }
                const nuxtest::PolylineNearest nearest(pts, dim);
                for (int k = 0; k < 300; ++k) {
                    double P[3] = {0, 0, 0};
                    const std::array<double, 3> &base = pts[rng() % n];
                    const double spread = scale * (k % 3 == 0 ? 1e-3 : k % 3 == 1 ? 1.0 : 100.0);
                    for (int j = 0; j < dim; ++j)
                        P[j] = base[(size_t)j] + spread * unit(rng);
                    size_t plain_at = 12345, boxed_at = 12345;
                    const double plain = nuxtest::polyline_dist(P, pts, dim, 0, ~size_t(0), &plain_at);
                    const double boxed = nearest(P, &boxed_at);
                    ASSERT_EQ(0, std::memcmp(&plain, &boxed, sizeof plain))
                        << "dim " << dim << " n " << n << " scale " << scale << ": " << plain << " vs " << boxed;
                    ASSERT_EQ(plain_at, boxed_at) << "dim " << dim << " n " << n << " scale " << scale;
                    ++checked;
                }
            }
    EXPECT_EQ(checked, 2L * 8 * 3 * 300);
}

// Points on a segment itself and on shared vertices: distance 0, and the
// first of the segments that reach it, as the plain scan gives.
TEST(PolylineNearest, TiesGoToTheFirstSegmentLikeThePlainScan)
{
    const nuxtest::Polyline pts = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    const nuxtest::PolylineNearest nearest(pts, 3);
    for (const auto &P : pts) {
        size_t plain_at = 99, boxed_at = 99;
        const double plain = nuxtest::polyline_dist(P.data(), pts, 3, 0, ~size_t(0), &plain_at);
        EXPECT_EQ(plain, nearest(P.data(), &boxed_at));
        EXPECT_EQ(plain, 0.0);
        EXPECT_EQ(plain_at, boxed_at);
    }
}

} // namespace
