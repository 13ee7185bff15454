/*
 * Scans triangles into a Record and checks which samples are covered, their weights and the calls
 * of the triangle callback. The first two tests use cases small enough to work out by hand; the
 * last compares random triangles with a direct test of every raster sample. Both callbacks append
 * to the Record given as their data pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "GeometryAlgorithms/Scan/MeshScanConverter.h"

using krGeom::MeshScanConverter;

namespace {

// b and c are the weights of the second and third vertices; the first has 1 - b - c.
struct Sample {
    int col, row;
    float b, c;
};

struct Record {
    std::vector<Sample> samples;
    std::vector<std::pair<int, int>> triangles;
};

void onSample(void* data, int col, int row, float b, float c)
{
    static_cast<Record*>(data)->samples.push_back({col, row, b, c});
}

void onTriangle(void* data, int cols, int rows) { static_cast<Record*>(data)->triangles.push_back({cols, rows}); }

}  // namespace

TEST(MeshScanConverter, PixelCentresAndWeights)
{
    Record r;
    MeshScanConverter s(4, 4, 0.5f);
    s.setPointSampleCB(onSample, &r);
    s.setTriangleCB(onTriangle, &r);
    // Centres lie at 0.125, 0.375, 0.625 and 0.875, and the long edge is x + 2y = 1. Row 0 allows
    // x up to 0.75, which is three samples; row 1 allows x up to 0.25, which is one.
    EXPECT_EQ(s.scanTriangle(0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f), 4);
    ASSERT_EQ(r.triangles.size(), 1u);
    // Three rows are announced although only rows 0 and 1 hold samples, so this size is no measure
    // of the coverage.
    EXPECT_EQ(r.triangles[0], std::make_pair(4, 3));
    const std::pair<int, int> expected[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}};
    ASSERT_EQ(r.samples.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.samples[size_t(i)].col, expected[i].first);
        EXPECT_EQ(r.samples[size_t(i)].row, expected[i].second);
    }
    // The sample (0.125, 0.125) gives b = 0.125 / 1 and c = 0.125 / 0.5.
    EXPECT_FLOAT_EQ(r.samples[0].b, 0.125f);
    EXPECT_FLOAT_EQ(r.samples[0].c, 0.25f);

    // Swapping B and C swaps the weights.
    Record swapped;
    s.setPointSampleCB(onSample, &swapped);
    s.setTriangleCB(nullptr, nullptr);
    EXPECT_EQ(s.scanTriangle(0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f), 4);
    EXPECT_FLOAT_EQ(swapped.samples[0].b, 0.25f);
    EXPECT_FLOAT_EQ(swapped.samples[0].c, 0.125f);
}

TEST(MeshScanConverter, OutsideAndPartlyOutside)
{
    Record r;
    MeshScanConverter s(8, 8, 0.5f);
    s.setPointSampleCB(onSample, &r);
    s.setTriangleCB(onTriangle, &r);
    EXPECT_EQ(s.scanTriangle(1.5f, 0.0f, 2.0f, 0.0f, 1.5f, 1.0f), 0);
    EXPECT_TRUE(r.triangles.empty());  // rejected before any callback
    // Partly outside: only samples of the raster.
    const int n = s.scanTriangle(-1.0f, -1.0f, 2.0f, -1.0f, -1.0f, 2.0f);
    // The long edge is x + y = 1, so about half of the raster is inside.
    EXPECT_GT(n, 0);
    for (const Sample& x : r.samples) {
        EXPECT_GE(x.col, 0);
        EXPECT_LT(x.col, 8);
        EXPECT_GE(x.row, 0);
        EXPECT_LT(x.row, 8);
    }
    // Tiny triangle between samples: the callback runs, no sample.
    r = Record();
    // The first centre is at 1/16 = 0.0625, beyond the whole triangle.
    EXPECT_EQ(s.scanTriangle(0.01f, 0.01f, 0.02f, 0.01f, 0.01f, 0.02f), 0);
    EXPECT_EQ(r.triangles.size(), 1u);
}

TEST(MeshScanConverter, AgreesWithATestOfEverySample)
{
    // Every sample clearly inside is covered, every one clearly outside is
    // not, and the weights give back the sample's position.
    std::mt19937 rng(6);
    // The range reaches past the unit square on both sides, so clipping is tested as well.
    std::uniform_real_distribution<float> u(-0.2f, 1.2f);
    const int n = 32;
    for (int k = 0; k < 200; ++k) {
        const float t[3][2] = {{u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)}};
        Record r;
        MeshScanConverter s(n, n, 0.5f);
        s.setPointSampleCB(onSample, &r);
        s.scanTriangle(t[0][0], t[0][1], t[1][0], t[1][1], t[2][0], t[2][1]);
        std::set<std::pair<int, int>> covered;
        for (const Sample& x : r.samples) {
            // insert reports false for a pair already present, which catches a sample delivered
            // twice.
            EXPECT_TRUE(covered.insert({x.col, x.row}).second) << "sample reported twice";
            const float px = t[0][0] + x.b * (t[1][0] - t[0][0]) + x.c * (t[2][0] - t[0][0]);
            const float py = t[0][1] + x.b * (t[1][1] - t[0][1]) + x.c * (t[2][1] - t[0][1]);
            EXPECT_NEAR(px, (x.col + 0.5f) / n, 1e-4f);
            EXPECT_NEAR(py, (x.row + 0.5f) / n, 1e-4f);
        }
        const double area = (t[1][0] - t[0][0]) * double(t[2][1] - t[0][1]) - (t[1][1] - t[0][1]) * double(t[2][0] - t[0][0]);
        // Thin triangles leave here because the weights below divide by the area; their reported
        // samples have already been checked.
        if (std::fabs(area) < 1e-3)
            continue;
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n; ++col) {
                const double px = (col + 0.5) / n, py = (row + 0.5) / n;
                double w[3];
                for (int e = 0; e < 3; ++e) {
                    const float* p = t[(e + 1) % 3];
                    const float* q = t[(e + 2) % 3];
                    // The weight of vertex e comes from the edge opposite it. Dividing by the
                    // signed area makes all three positive inside for either winding.
                    w[e] = ((q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0])) / area;
                }
                const double least = std::min(w[0], std::min(w[1], w[2]));
                // Samples within 1e-4 of an edge are left undecided, since float rounding may put
                // them on either side.
                if (least > 1e-4)
                    EXPECT_TRUE(covered.count({col, row})) << k << " " << col << "," << row;
                else if (least < -1e-4)
                    EXPECT_FALSE(covered.count({col, row})) << k << " " << col << "," << row;
            }
    }
}
