// Chord-length coordinates of grid meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "GeometryAlgorithms/MeshCore/ChordLength.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/GridMesh.h"

using namespace krGeom;

namespace {

// nu x nv vertices: x = xs[c], y = r (unit rows).
std::unique_ptr<GridMesh> chordGrid(const std::vector<float>& xs, int32_t nv)
{
    // Vertices go row by row with x running fastest, so xs.size() is the row length handed to
    // GridMesh.
    std::vector<MeshVertex> v;
    for (int32_t r = 0; r < nv; ++r)
        for (float x : xs)
            v.push_back(MeshVertex{x, float(r), 0.0f});
    return std::make_unique<GridMesh>(int32_t(xs.size()), nv, v.data());
}

// Two-float channels "in" and "out" of n elements on a carrier mesh.
struct ChordPairs {
    // The carrier has as many vertices as the longer of uv and outCount; the default of -1 leaves
    // the size to uv. Elements beyond uv get the input (0, 0), so ChordPairs({}, 25) is a blank
    // raster of 25.
    explicit ChordPairs(const std::vector<std::pair<float, float>>& uv, int32_t outCount = -1)
        : carrier(std::max<int32_t>(int32_t(uv.size()), outCount), nullptr)
    {
        in = carrier.allocAttributes("in", 2);
        out = carrier.allocAttributes("out", 2);
        for (int32_t i = 0; i < carrier.getNumVertices(); ++i) {
            in->asMeshUV()[i].set(i < int32_t(uv.size()) ? uv[size_t(i)].first : 0.0f,
                                  i < int32_t(uv.size()) ? uv[size_t(i)].second : 0.0f);
            // -7 is a marker outside the results expected here, so a test can tell an output that
            // was never written.
            out->asMeshUV()[i].set(-7.0f, -7.0f);
        }
    }
    MeshUV at(int32_t i) const { return out->asMeshUV()[i]; }
    // in and out are obtained from this mesh, so they are used only while the ChordPairs lives.
    CompactMesh carrier;
    MeshAttributes* in;
    MeshAttributes* out;
};

// u runs over 0..1 and v over 10..12. The offset and width of v show whether the range is applied:
// v = 10.5 must map to (10.5 - 10) / 2 = 0.25.
const krLinear::Range2d kChordRange(krLinear::Point2(0, 10), krLinear::Point2(1, 12));

}  // namespace

TEST(ChordLength, EvenGridsMapLinearlyAndUnevenOnesByLength)
{
    ChordLengthParameterization even;
    even.measureChordLengths(*chordGrid({0, 1, 2, 3}, 3), kChordRange);
    ChordPairs a({{0.1f, 10.5f}, {0.9f, 11.9f}, {1.0f, 12.0f}, {1.5f, 9.0f}});
    even.createChordLengthMapping(*a.in, *a.out);
    // The last pair lies outside the range on both axes and is extended linearly, not clamped: v =
    // 9 gives (9 - 10) / 2 = -0.5.
    const float expected[4][2] = {{0.1f, 0.25f}, {0.9f, 0.95f}, {1.0f, 1.0f}, {1.5f, -0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(a.at(i).u, expected[i][0], 1e-6) << i;
        EXPECT_NEAR(a.at(i).v, expected[i][1], 1e-6) << i;
    }

    // x = 4u^2 at u = 0, 1/4, .. 1: chord coordinates 0, 1/16, 1/4, 9/16, 1.
    ChordLengthParameterization uneven;
    uneven.measureChordLengths(*chordGrid({0, 0.25f, 1, 2.25f, 4}, 3), kChordRange);
    // u = 0.5 hits the third column, at x = 1 of 4, hence 0.25. u = 0.375 is halfway between the
    // columns at 1/16 and 1/4 and gives their mean, 0.15625. u = 1 checks the closed end of the
    // last cell.
    ChordPairs b({{0.5f, 11.0f}, {0.375f, 11.0f}, {1.0f, 10.0f}});
    uneven.createChordLengthMapping(*b.in, *b.out);
    EXPECT_NEAR(b.at(0).u, 0.25f, 1e-6);
    EXPECT_NEAR(b.at(1).u, (1.0f / 16 + 0.25f) / 2, 1e-6);
    EXPECT_NEAR(b.at(2).u, 1.0f, 1e-6);
    EXPECT_NEAR(b.at(0).v, 0.5f, 1e-6);

    float maxRow = 0, maxColumn = 0;
    measureMaximumChordLengths(*chordGrid({0, 0.25f, 1, 2.25f, 4}, 3), maxRow, maxColumn);
    // The longest row runs from x = 0 to 4, and each column spans three unit-spaced rows, so 2.
    EXPECT_FLOAT_EQ(maxRow, 4.0f);
    EXPECT_FLOAT_EQ(maxColumn, 2.0f);
}

TEST(ChordLength, DegenerateRowsRangesAndGrids)
{
    // Row 0 collapsed to one point: its entries stay 0.
    std::vector<MeshVertex> v = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    ChordLengthParameterization collapsed;
    collapsed.measureChordLengths(GridMesh(3, 2, v.data()), kChordRange);
    // v = 10 is the lower end of the range and selects row 0 alone, so the sound row above it does
    // not contribute.
    ChordPairs a({{0.75f, 10.0f}});
    collapsed.createChordLengthMapping(*a.in, *a.out);
    EXPECT_EQ(a.at(0).u, 0.0f);

    struct Case {
        std::vector<float> xs;
        int32_t nv;
        krLinear::Range2d range;
    };
    // In these cases the input is copied through unchanged on both axes. With no u width, v = 10.4
    // also stays 10.4, although its own width is 2 and would give 0.2.
    const Case copies[] = {
        {{0, 1, 2}, 3, krLinear::Range2d(krLinear::Point2(0, 10), krLinear::Point2(0, 12))},  // no u width
        {{0}, 3, kChordRange},                                                                 // one column
        {{0, 1, 2}, 1, kChordRange},                                                           // one row
    };
    for (const Case& k : copies) {
        ChordLengthParameterization p;
        p.measureChordLengths(*chordGrid(k.xs, k.nv), k.range);
        ChordPairs b({{0.3f, 10.4f}});
        p.createChordLengthMapping(*b.in, *b.out);
        EXPECT_EQ(b.at(0).u, 0.3f);
        EXPECT_EQ(b.at(0).v, 10.4f);
    }

    // Before a measurement, or from nothing, the output stays.
    ChordLengthParameterization none;
    ChordPairs c({{0.3f, 10.4f}});
    none.createChordLengthMapping(*c.in, *c.out);
    // The marker is still there, so nothing was written, unlike the cases above, which copy the
    // input.
    EXPECT_EQ(c.at(0).u, -7.0f);
}

TEST(ChordLength, InversionGivesTheParametersOfEvenChordSteps)
{
    ChordLengthParameterization uneven;
    uneven.measureChordLengths(*chordGrid({0, 0.25f, 1, 2.25f, 4}, 3), kChordRange);
    // No inputs are needed: the inversion fills the 5 x 5 raster from the sample index alone, u
    // index running fastest.
    ChordPairs raster({}, 25);
    // Samples at chord coordinates (k + 0.5) / 5, inside every cell.
    uneven.invertChordLengthMapping(5, 5, 0.5f, *raster.out);
    // Chord 1/2 lies 0.8 of the way from 1/4 (u = 1/2) to 9/16 (u = 3/4).
    EXPECT_NEAR(raster.at(2).u, 0.7f, 1e-5);
    // Element 12 is the middle sample, at chord 0.5 in v. The rows are evenly spaced, so v = 10 +
    // 0.5 * 2 = 11.
    EXPECT_NEAR(raster.at(2 + 5 * 2).v, 11.0f, 1e-5);
    // Mapping the raster's parameters forward gives the raster back.
    ChordPairs back({}, 25);
    for (int32_t i = 0; i < 25; ++i)
        back.in->asMeshUV()[i] = raster.at(i);
    uneven.createChordLengthMapping(*back.in, *back.out);
    for (int32_t i = 0; i < 25; ++i) {
        // Element 7, for example, is column 2 of row 1 and must return to (2.5 / 5, 1.5 / 5) =
        // (0.5, 0.3).
        EXPECT_NEAR(back.at(i).u, (float(i % 5) + 0.5f) / 5, 1e-5) << i;
        EXPECT_NEAR(back.at(i).v, (float(i / 5) + 0.5f) / 5, 1e-5) << i;
    }
    // A raster larger than the channel is refused.
    ChordPairs small({}, 4);
    // 25 samples do not fit 4 elements; the first element keeps its marker, so the raster is not
    // even partly written from the start.
    uneven.invertChordLengthMapping(5, 5, 0.0f, *small.out);
    EXPECT_EQ(small.at(0).u, -7.0f);
}
