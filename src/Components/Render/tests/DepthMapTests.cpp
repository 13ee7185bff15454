/*
 * Rasterizes small meshes into a DepthMap and checks the depths written, the visibility result,
 * the fragment counts and the callbacks. Most tests follow one path: clear the map, switch writing
 * on, rasterize with an identity projection, then read buffer() or rasterize again to test against
 * what was written. Vertices are thus given directly in clip space, and their z values appear
 * unchanged in the buffer. Settings such as writing, front bias and callbacks stay on the map
 * between calls, so the order of the setters matters.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"
#include "Render/DepthMap.h"

using namespace krRen;

namespace {

// Triangles in clip space (the projection is the identity), three corners each.
krGeom::CompactMesh* depthTestMesh(const std::vector<krGeom::MeshVertex>& corners)
{
    // The mesh is allocated with new and handed to the caller; the tests put it straight into a
    // kr::Reference.
    auto* mesh = new krGeom::CompactMesh(int32_t(corners.size()), corners.data());
    std::vector<int32_t> tris;
    for (int32_t i = 0; i < int32_t(corners.size()); ++i)
        tris.push_back(i);
    // Indices run 0, 1, 2 and so on, so triangles never share a corner. Six corners give two
    // triangles, and the integer division leaves out any incomplete last one.
    mesh->copyTriangles(int32_t(corners.size() / 3), tris.data());
    return mesh;
}

const krLinear::ProjMatrix kDepthIdentity(1.0);

// Lower-left half of the view, counter-clockwise, and the same corners clockwise.
std::vector<krGeom::MeshVertex> depthLowerLeft(float z) { return {{-1, -1, z}, {1, -1, z}, {-1, 1, z}}; }
// Swapping the last two corners covers the same pixels but turns the winding, which makes the
// triangle back-facing.
std::vector<krGeom::MeshVertex> depthLowerLeftReversed(float z) { return {{-1, -1, z}, {-1, 1, z}, {1, -1, z}}; }

// Passed to the depth callback as its data pointer. The starting -1 and null remain when samples
// arrive without triangle information, so a test can tell that case from triangle 0.
struct DepthCallLog {
    int calls = 0;
    void* lastData = nullptr;
    int lastTriangle = -1;
    const krGeom::CompactMesh* lastMesh = nullptr;
};

void depthRecordCB(void* data, int, int, float, const DepthMap::SampleTriInfo* info)
{
    auto* log = static_cast<DepthCallLog*>(data);
    ++log->calls;
    log->lastData = data;
    // The information pointer is null when the callback was registered without asking for it, as
    // in LineCallbackDataReplacesTheShared.
    if (info) {
        log->lastTriangle = info->triangle;
        log->lastMesh = info->mesh;
    }
}

}  // namespace

TEST(DepthMap, WritesCoveredPixelCentresAndTestsAgainstThem)
{
    DepthMap map(8, 8);
    map.clear(1.0f);
    map.setWriting(true);
    kr::Reference<krGeom::CompactMesh> tri(depthTestMesh(depthLowerLeft(0.5f)));
    DepthCallLog log;
    map.setDepthCB(&depthRecordCB, &log, true);
    EXPECT_TRUE(map.rasterize(kDepthIdentity, *tri, nullptr));
    int covered = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const float d = map.buffer()[c + 8 * r];
            // A pixel centre lies at x = -1 + (2c + 1) / 8, and y follows from r likewise, so x +
            // y is negative exactly when c + r < 7. At c + r = 7 the centre falls on the slanted
            // edge, and either result is accepted there.
            if (c + r < 7)
                EXPECT_EQ(d, 0.5f) << c << "," << r;
            else if (c + r > 7)
                EXPECT_EQ(d, 1.0f) << c << "," << r;
            // Edge pixels are counted by the value they hold, so the callback count below must
            // match the written pixels whichever way the edge was decided.
            covered += d == 0.5f;
        }
    EXPECT_EQ(log.calls, covered);
    EXPECT_EQ(log.lastTriangle, 0);
    EXPECT_EQ(log.lastMesh, tri.get());

    // With writing off the buffer stays as it is and rasterize only tests. The same triangle at
    // 0.5 ties with the stored depth and still passes, while 0.7 lies behind it and fails.
    map.setWriting(false);
    EXPECT_TRUE(map.rasterize(kDepthIdentity, *tri, nullptr));
    kr::Reference<krGeom::CompactMesh> behind(depthTestMesh(depthLowerLeft(0.7f)));
    EXPECT_FALSE(map.rasterize(kDepthIdentity, *behind, nullptr));
}

TEST(DepthMap, UniqueWritesPushEqualDepthsTowardZero)
{
    DepthMap map(8, 8);
    map.clear(1.0f);
    map.setWriting(true);
    map.setUnique(true);
    kr::Reference<krGeom::CompactMesh> tri(depthTestMesh(depthLowerLeft(0.5f)));
    EXPECT_TRUE(map.rasterize(kDepthIdentity, *tri, nullptr));
    EXPECT_FALSE(map.rasterize(kDepthIdentity, *tri, nullptr));
    // The first pass stores the float just below 0.5 instead of 0.5 itself. The second pass then
    // brings 0.5 against a slightly nearer value, so it no longer ties and is reported hidden.
    const float nearer = std::nextafter(0.5f, 0.0f);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c + r < 7; ++c)
            EXPECT_EQ(map.buffer()[c + 8 * r], nearer);
}

TEST(DepthMap, BackFacesLoseTiesUnderFrontBias)
{
    DepthMap map(8, 8);
    map.clear(1.0f);
    map.setWriting(true);
    kr::Reference<krGeom::CompactMesh> front(depthTestMesh(depthLowerLeft(0.5f)));
    kr::Reference<krGeom::CompactMesh> back(depthTestMesh(depthLowerLeftReversed(0.5f)));
    ASSERT_TRUE(map.rasterize(kDepthIdentity, *front, nullptr));
    // Writing goes off so that both back-face checks meet the depth left by the front face. The
    // tie at 0.5 is lost while the front bias is on and won once it is off.
    map.setWriting(false);
    EXPECT_FALSE(map.rasterize(kDepthIdentity, *back, nullptr));
    map.setUseFrontBias(false);
    EXPECT_TRUE(map.rasterize(kDepthIdentity, *back, nullptr));
}

TEST(DepthMap, CountsFrontAndOtherVisibleSamples)
{
    DepthMap map(8, 8);
    map.clear(1.0f);
    // Front-facing lower-left half, back-facing upper-right half.
    std::vector<krGeom::MeshVertex> corners = depthLowerLeft(0.5f);
    const std::vector<krGeom::MeshVertex> upper = {{1, 1, 0.5f}, {-1, 1, 0.5f}, {1, -1, 0.5f}};
    // The upper corners as listed run counter-clockwise; exchanging the last two makes this half
    // back-facing, so its samples go to otherVisible.
    const std::vector<krGeom::MeshVertex> upperReversed = {upper[0], upper[2], upper[1]};
    corners.insert(corners.end(), upperReversed.begin(), upperReversed.end());
    kr::Reference<krGeom::CompactMesh> both(depthTestMesh(corners));
    DepthMap::FragmentCount counts;
    // The stale 99 must be overwritten: if rasterize added to it, the sum of the two visible
    // counts could not equal all.
    counts.all = 99;
    EXPECT_TRUE(map.rasterize(kDepthIdentity, *both, &counts));
    // Each half strictly contains 7 + 6 + ... + 1 = 28 pixel centres, so the bound of 20 holds
    // however the shared diagonal is divided.
    EXPECT_GT(counts.frontVisible, 20);
    EXPECT_GT(counts.otherVisible, 20);
    EXPECT_EQ(counts.frontVisible + counts.otherVisible, counts.all);

    // Behind a written wall nothing counts as visible, though every sample is counted.
    map.clear(0.0f);
    DepthMap::FragmentCount hidden;
    EXPECT_FALSE(map.rasterize(kDepthIdentity, *both, &hidden));
    EXPECT_EQ(hidden.frontVisible, 0);
    EXPECT_EQ(hidden.otherVisible, 0);
    EXPECT_EQ(hidden.all, counts.all);
}

TEST(DepthMap, CurveMeshIsOneStripThroughItsVertices)
{
    DepthMap map(8, 8);
    map.clear(1.0f);
    map.setWriting(true);
    // Vertices along the middle row; the triangle over them is ignored.
    const std::vector<krGeom::MeshVertex> v = {{-1, 0.01f, 0.25f}, {0, 0.01f, 0.25f}, {1, 0.01f, 0.25f}};
    // The small y of 0.01 keeps the line off y = 0, which is the border between the two middle
    // rows of an eight-row map.
    kr::Reference<krGeom::CompactMesh> curve(depthTestMesh(v));
    // Three points in one strip give the mesh curve data, and that is what makes rasterize draw a
    // line instead of the triangle.
    curve->resizeLineStripArrays(3, 1);
    ASSERT_TRUE(curve->hasCurveData());
    int lineCalls = 0;
    struct LineLog {
        int* calls;
        int segment;
    } lineLog{&lineCalls, -1};
    map.setLineDepthCB(
        [](void* data, int, int, float, const DepthMap::SampleLineSegmentInfo* info) {
            auto* l = static_cast<LineLog*>(data);
            ++*l->calls;
            // The -2 marks a call without segment information, distinct from the initial -1, which
            // means no call at all.
            l->segment = info ? info->segment : -2;
        },
        &lineLog, true);
    EXPECT_TRUE(map.rasterize(kDepthIdentity, *curve, nullptr));
    int written = 0;
    for (int i = 0; i < 64; ++i)
        written += map.buffer()[i] == 0.25f;
    // The line crosses all 8 columns, so at least one pixel per column is written; 16 allows for
    // two per column.
    EXPECT_GE(written, 8);
    EXPECT_LE(written, 16);
    EXPECT_GT(lineCalls, 0);
    // Three vertices form segments 0 and 1, so the last one reported is 1.
    EXPECT_EQ(lineLog.segment, 1);
}

TEST(DepthMap, LineCallbackDataReplacesTheShared)
{
    DepthMap map(4, 4);
    map.clear(1.0f);
    map.setWriting(true);
    DepthCallLog first, second;
    map.setDepthCB(&depthRecordCB, &first, false);
    // The map keeps one data pointer for both callbacks. Even with a null line callback this call
    // replaces it, so the triangle callback set before now receives second. Reversing the two
    // setters would send first instead.
    map.setLineDepthCB(nullptr, &second, false);
    kr::Reference<krGeom::CompactMesh> tri(depthTestMesh(depthLowerLeft(0.5f)));
    map.rasterize(kDepthIdentity, *tri, nullptr);
    EXPECT_EQ(first.calls, 0);
    EXPECT_GT(second.calls, 0);
    EXPECT_EQ(second.lastData, &second);
    EXPECT_EQ(second.lastTriangle, -1);  // no triangle information asked for
}

TEST(DepthMap, PolygonOffsetKeepsDepthsFinite)
{
    DepthMap map(16, 16);
    map.clear(1.0f);
    map.setWriting(true);
    map.enablePolygonOffset(4.0f, 1.0f, 1.0f);
    // Nearly edge-on: depth runs across the whole range over a thin sliver.
    const std::vector<krGeom::MeshVertex> steep = {{-1, -1, -0.99f}, {1, -1, 0.99f}, {-1, -0.9f, -0.99f}};
    // The sliver is 0.1 high in clip space, or 0.8 of a pixel row, while its depth runs from -0.99
    // to 0.99. Such steep slopes feed the offset, so only finiteness is checked, over the whole
    // buffer.
    kr::Reference<krGeom::CompactMesh> tri(depthTestMesh(steep));
    map.rasterize(kDepthIdentity, *tri, nullptr);
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(std::isfinite(map.buffer()[i])) << i;

    // A flat triangle under offset is pushed back by at least one float.
    DepthMap flat(8, 8);
    flat.clear(1.0f);
    flat.setWriting(true);
    flat.enablePolygonOffset(1.0f, 1.0f, 1.0f);
    kr::Reference<krGeom::CompactMesh> level(depthTestMesh(depthLowerLeft(0.5f)));
    flat.rasterize(kDepthIdentity, *level, nullptr);
    // Pixel 0 is the lower-left corner, well inside the triangle. The depth slope is zero here, so
    // the push must come from the part of the offset that does not depend on slope.
    EXPECT_GT(flat.buffer()[0], 0.5f);
    EXPECT_TRUE(std::isfinite(flat.buffer()[0]));
}

TEST(DepthMap, RejectsEmptySizes)
{
    EXPECT_THROW(DepthMap(0, 4), std::invalid_argument);
    EXPECT_THROW(DepthMap(4, -1), std::invalid_argument);
}
