// Line meshes from plain and faded segments, and dashed segments that
// stretch their pattern over the segment.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Kernel/Transactions/LineDrawData.h"

using namespace epKernel;
using krLinear::PointFlt;

TEST(LineDrawData, SegmentsBecomeVertexPairsAndLines)
{
    kr::vector<LineDrawData> lines;
    // The x coordinate carries the segment's number, so a vertex in the wrong place shows up in
    // the checks below.
    for (int i = 0; i < 3; ++i)
        lines.push_back(LineDrawData(PointFlt(i, 0, 0), PointFlt(i, 1, 2)));
    std::unique_ptr<krGeom::CompactMesh> mesh(createMesh(lines));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNumVertices(), 6);
    ASSERT_EQ(mesh->getNumLines(), 3);
    for (int i = 0; i < 3; ++i) {
        // Segments share no vertices: segment i owns vertices 2i and 2i + 1, so three segments
        // need six.
        EXPECT_EQ(mesh->getLines()[i][0], 2 * i);
        EXPECT_EQ(mesh->getLines()[i][1], 2 * i + 1);
        EXPECT_EQ(mesh->getVertices()[2 * i].x, static_cast<float>(i));
        EXPECT_EQ(mesh->getVertices()[2 * i + 1].z, 2.0f);
    }
    // Plain segments carry no fade, so the mesh has no colour array at all.
    EXPECT_EQ(mesh->getColours(), nullptr);

    // Empty input gives a null mesh, not an empty one, for both overloads.
    EXPECT_EQ(createMesh(kr::vector<LineDrawData>()), nullptr);
    EXPECT_EQ(createMesh(kr::vector<FadedLineDrawData>(), krGeom::MeshColour(1, 1, 1, 1)), nullptr);
}

TEST(LineDrawData, FadesScaleTheAlphaOfEachEnd)
{
    kr::vector<FadedLineDrawData> lines;
    lines.push_back(FadedLineDrawData(PointFlt(0, 0, 0), 1.0, PointFlt(1, 0, 0), 0.5));
    std::unique_ptr<krGeom::CompactMesh> mesh(createMesh(lines, krGeom::MeshColour(0.1f, 0.2f, 0.3f, 0.8f)));
    ASSERT_NE(mesh, nullptr);
    const krGeom::MeshColour* c = mesh->getColours();
    ASSERT_NE(c, nullptr);
    // Each end's alpha is the colour's alpha times that end's fade: 0.8 * 1.0 = 0.8 and 0.8 * 0.5
    // = 0.4. Red, green and blue pass through unchanged, hence the exact comparison below.
    EXPECT_FLOAT_EQ(c[0].a, 0.8f);
    EXPECT_FLOAT_EQ(c[1].a, 0.4f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(c[i].r, 0.1f);
        EXPECT_EQ(c[i].g, 0.2f);
        EXPECT_EQ(c[i].b, 0.3f);
    }
}

TEST(LineDrawData, DashesStretchToFillTheSegment)
{
    struct Case {
        const char* name;
        float length, dash, gap;
        std::vector<std::pair<float, float>> ranges;  // parameters along the segment
    };
    // In the first case four dashes and three gaps measure 4 * 2 + 3 * 1 = 11, which is squeezed
    // into length 10 so that the last dash ends on the segment's end. A dash thus covers 2/11 of
    // the segment and a gap 1/11. The other cases cannot repeat a pattern and give one unbroken
    // dash.
    const Case cases[] = {
        {"length 10, dash 2, gap 1", 10, 2, 1,
         {{0.f, 2.f / 11}, {3.f / 11, 5.f / 11}, {6.f / 11, 8.f / 11}, {9.f / 11, 1.f}}},
        {"shorter than dash plus gap", 2, 2, 1, {{0.f, 1.f}}},
        {"no pattern", 10, 0, 0, {{0.f, 1.f}}},
        {"negative pattern", 10, -3, 1, {{0.f, 1.f}}},
        {"no dash, gap longer than the segment", 2, 0, 5, {{0.f, 1.f}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kr::vector<FadedLineDrawData> out;
        out.push_back(FadedLineDrawData(PointFlt(9, 9, 9), 1, PointFlt(9, 9, 9), 1));  // kept: dashes append
        constructDashedLine(out, PointFlt(0, 0, 0), 1.0, PointFlt(k.length, 0.0f, 0.0f), 0.0, k.dash, k.gap);
        // One more than the expected dashes, for the entry put in beforehand.
        ASSERT_EQ(out.size(), static_cast<int>(k.ranges.size()) + 1);
        EXPECT_EQ(out[0].start[0], 9.0f);
        for (size_t i = 0; i < k.ranges.size(); ++i) {
            const FadedLineDrawData& dash = out[static_cast<int>(i) + 1];
            EXPECT_NEAR(dash.start[0], k.ranges[i].first * k.length, 1e-5);
            EXPECT_NEAR(dash.end[0], k.ranges[i].second * k.length, 1e-5);
            EXPECT_EQ(dash.start[1], 0.0f);
            // The fade runs from 1 to 0 along the segment, so at parameter p it is 1 - p. The
            // second dash of the first case starts at 3/11 with fade 8/11.
            EXPECT_NEAR(dash.startFade, 1.0 - k.ranges[i].first, 1e-6);
            EXPECT_NEAR(dash.endFade, 1.0 - k.ranges[i].second, 1e-6);
        }
    }
}
