#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "GeometryAlgorithms/Clip/Clip.h"

using namespace krGeom;
using krLinear::HPoint;
using krLinear::ProjMatrixFlt;

namespace {

// Model space is clip space with w = 1.
const ProjMatrixFlt kIdentity(1.0f);

struct Lines {
    std::vector<std::pair<HPoint, HPoint>> segments;
    std::vector<int> numbers;
    Clip::LineAlgorithm* alg = nullptr;
};

bool onLine(void* data, const HPoint& a, const HPoint& b)
{
    Lines* l = static_cast<Lines*>(data);
    l->segments.push_back({a, b});
    l->numbers.push_back(l->alg->getLineSegmentNum());
    return true;
}

struct Triangles {
    std::vector<std::array<HPoint, 3>> tris;
    std::vector<std::array<MeshUV, 3>> uvs;
    std::vector<int> numbers;
    Clip::TriangleAlgorithm* alg = nullptr;
    int stopAfter = 1 << 30;
};

bool onTriangle(void* data, const HPoint& a, const HPoint& b, const HPoint& c)
{
    Triangles* t = static_cast<Triangles*>(data);
    t->tris.push_back({a, b, c});
    std::array<MeshUV, 3> uv;
    t->alg->getUVs(uv[0], uv[1], uv[2]);
    t->uvs.push_back(uv);
    t->numbers.push_back(t->alg->getTriangleNum());
    return int(t->tris.size()) < t->stopAfter;
}

ClipPolygon polygon(std::initializer_list<std::array<double, 3>> pts)
{
    ClipPolygon p;
    for (const auto& q : pts) {
        ClipVert& v = p.v[p.count++];
        for (double& c : v.c)
            c = 0.0;
        v.c[0] = q[0];
        v.c[1] = q[1];
        v.c[2] = q[2];
        v.c[3] = 1.0;
    }
    return p;
}

CompactMesh* triangleMesh(std::initializer_list<std::array<float, 3>> pts, std::initializer_list<int32_t> tris)
{
    CompactMesh* m = new CompactMesh(int32_t(pts.size()), nullptr);
    float* v = m->getVerticesRaw();
    for (const auto& p : pts)
        for (float c : p)
            *v++ = c;
    std::vector<int32_t> t(tris);
    m->copyTriangles(int32_t(t.size() / 3), t.data());
    return m;
}

}  // namespace

TEST(ClipVertices, CodesAndResults)
{
    const float onPlane[3] = {1.0f, 0.0f, 0.0f};  // x = w: inside
    EXPECT_TRUE(Clip::evaluatePoint(onPlane, kIdentity));
    const float left[6] = {-2, 0, 0, -3, 5, 0};
    EXPECT_EQ(Clip::clipVertices(left, 2, kIdentity), Clip::kClipOutside);
    const float across[6] = {-2, 0, 0, 2, 0, 0};
    EXPECT_EQ(Clip::clipVertices(across, 2, kIdentity), Clip::kClipStraddling);
    const float some[6] = {-2, 0, 0, 0.5f, 0, 0};
    EXPECT_EQ(Clip::clipVertices(some, 2, kIdentity), Clip::kClipInside);
    EXPECT_EQ(Clip::clipVertices(some, 0, kIdentity), Clip::kClipOutside);

    kr::vector<Clip::Vertex> out;
    EXPECT_EQ(Clip::projectVertices(some, 2, kIdentity, out, false), Clip::kClipInside);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].code, 1);
    EXPECT_EQ(out[1].code, 0);
    EXPECT_EQ(Clip::projectVertices(some, 2, kIdentity, out, true), Clip::kClipInside);
    EXPECT_EQ(out.size(), 0);
    const float corner[3] = {2, -2, 3};
    EXPECT_EQ(Clip::projectVertices(corner, 1, kIdentity, out, false), Clip::kClipOutside);
    EXPECT_EQ(out[0].code, 2 | 4 | 32);
}

TEST(ClipBoxes, QuickTests)
{
    const float lo[3] = {-0.5f, -0.5f, -0.5f}, hi[3] = {0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(bboxClipTest(BoundingBox(lo, hi), kIdentity));
    const float blo[3] = {-1, -1, -5}, bhi[3] = {1, 1, -2};  // all z < -w
    EXPECT_FALSE(bboxClipTest(BoundingBox(blo, bhi), kIdentity));
    BoundingBox invalid;
    invalid.setInvalid();
    EXPECT_FALSE(bboxClipTest(invalid, kIdentity));
    // Corners on both sides of every plane: visible.
    const float wlo[3] = {-5, -5, -5}, whi[3] = {5, 5, 5};
    EXPECT_TRUE(bboxClipTest(BoundingBox(wlo, whi), kIdentity));
    // A narrower pick range in x and y.
    const krLinear::Range2d pick(krLinear::Point2(0.6, 0.6), krLinear::Point2(0.9, 0.9));
    EXPECT_FALSE(bboxClipTest(BoundingBox(lo, hi), kIdentity, pick));
    const float plo[3] = {0.5f, 0.5f, 0}, phi[3] = {0.7f, 0.7f, 0.1f};
    EXPECT_TRUE(bboxClipTest(BoundingBox(plo, phi), kIdentity, pick));
}

TEST(ClipPolygons, ContainedClippedNoneAndRefused)
{
    ClipPolygon in = polygon({{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}});
    EXPECT_EQ(clipTriangle(in, ClipBox()), kIntersectContained);
    EXPECT_EQ(in.count, 3);

    // One vertex inside, two beyond the corner x = y = 1: a quadrilateral.
    ClipPolygon quad = polygon({{0, 0, 0}, {2, 0.5, 0}, {0.5, 2, 0}});
    EXPECT_EQ(clipTriangle(quad, ClipBox()), kIntersectPartial);
    ASSERT_EQ(quad.count, 4);
    const double expected[4][2] = {{0.25, 1}, {0, 0}, {1, 0.25}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad.v[i].c[0], expected[i][0], 1e-12) << i;
        EXPECT_NEAR(quad.v[i].c[1], expected[i][1], 1e-12) << i;
        EXPECT_EQ(quad.v[i].c[3], 1.0);
    }
    // One plane alone cuts a triangle to a triangle.
    ClipPolygon cut = polygon({{0, 0, 0}, {2, -0.5, 0}, {2, 0.5, 0}});
    EXPECT_EQ(clipTriangle(cut, ClipBox()), kIntersectPartial);
    ASSERT_EQ(cut.count, 3);
    EXPECT_DOUBLE_EQ(cut.v[0].c[1], 0.25);
    EXPECT_DOUBLE_EQ(cut.v[2].c[1], -0.25);

    ClipPolygon gone = polygon({{2, 0, 0}, {3, 0, 0}, {2, 1, 0}});
    EXPECT_EQ(clipTriangle(gone, ClipBox()), kIntersectNone);
    EXPECT_EQ(gone.count, 0);

    // Through six planes a triangle grows to at most nine vertices.
    ClipPolygon big = polygon({{-3, -3, 0.9}, {3, -2.5, -0.9}, {0.2, 3, 0.3}});
    EXPECT_EQ(clipTriangle(big, ClipBox()), kIntersectPartial);
    EXPECT_LE(big.count, 9);

    // Five vertices that need clipping could outgrow the record: refused,
    // untouched.
    ClipPolygon five = polygon({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {-1, 1, 0}});
    EXPECT_EQ(clipTriangle(five, ClipBox()), kIntersectNone);
    EXPECT_EQ(five.count, 5);
    EXPECT_EQ(five.v[1].c[0], 2.0);
    // ... but one wholly inside needs no room and is contained.
    ClipPolygon small = polygon({{0, 0, 0}, {0.2, 0, 0}, {0.2, 0.2, 0}, {0, 0.2, 0}, {-0.1, 0.1, 0}});
    EXPECT_EQ(clipTriangle(small, ClipBox()), kIntersectContained);
}

TEST(ClipLines, StripsAndSegments)
{
    Clip::LineAlgorithm alg;
    const float allLeft[9] = {-2, 0, 0, -3, 0.5f, 0, -2, -0.5f, 0};
    EXPECT_FALSE(alg.evaluateStrip(allLeft, 3, kIdentity));
    // Without a callback an inside point decides at once.
    const float oneInside[9] = {-2, 0, 0, 0, 0, 0, 5, 5, 5};
    EXPECT_TRUE(alg.evaluateStrip(oneInside, 3, kIdentity));
    // From x < -w to x > w with y and z inside.
    const float through[6] = {-2, 0.5f, 0, 2, 0.5f, 0};
    EXPECT_TRUE(alg.evaluateSegments(through, 2, kIdentity));
    // Passing beside the volume.
    const float beside[6] = {-2, 1.5f, 0, 2, 1.5f, 0};
    EXPECT_FALSE(alg.evaluateSegments(beside, 2, kIdentity));
    // From the (x, z) edge region in through the z face.
    const float edge[6] = {-1.5f, 0, -3, 0, 0, 0.5f};
    Lines lines;
    lines.alg = &alg;
    alg.setLineFunc(onLine, &lines);
    EXPECT_TRUE(alg.evaluateSegments(edge, 2, kIdentity));
    const float edgeMiss[6] = {-1.5f, 0, -3, -1.2f, 0, 2};
    EXPECT_FALSE(alg.evaluateSegments(edgeMiss, 2, kIdentity));
    // Both ends inside: reported with its own ends; numbers of the strip.
    lines = Lines();
    lines.alg = &alg;
    const float strip[12] = {-5, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 5, 5, 5};
    EXPECT_TRUE(alg.evaluateStrip(strip, 4, kIdentity));
    ASSERT_EQ(lines.segments.size(), 3u);
    EXPECT_EQ(lines.numbers, (std::vector<int>{0, 1, 2}));
    EXPECT_FLOAT_EQ(float(lines.segments[1].first[0]), 0.1f);
    EXPECT_FLOAT_EQ(float(lines.segments[1].second[2]), 0.6f);
    EXPECT_EQ(lines.segments[0].first[0], -5.0);  // ends are not clipped
}

TEST(ClipLines, MeshEdges)
{
    std::unique_ptr<CompactMesh> mesh(triangleMesh({{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {5, 5, 5}}, {0, 1, 2, 1, 3, 2}));
    Clip::LineAlgorithm alg;
    Lines lines;
    lines.alg = &alg;
    alg.setLineFunc(onLine, &lines);
    EXPECT_TRUE(alg.evaluateMesh(*mesh, kIdentity));
    // Every edge of the first triangle, and the shared edge again for the
    // second; the edges to the far corner leave the volume from inside.
    EXPECT_EQ(lines.segments.size(), 6u);
}

TEST(ClipTriangles, FansCullingUVsAndStopping)
{
    // One vertex inside, two beyond the corner x = y = w: the quadrilateral
    // comes as two fan triangles sharing the first polygon vertex.
    std::unique_ptr<CompactMesh> mesh(triangleMesh({{0, 0, 0}, {2, 0.5f, 0}, {0.5f, 2, 0}}, {0, 1, 2}));
    mesh->allocUVArray();
    MeshUV* uv = mesh->getUVs();
    uv[0].u = 0;
    uv[0].v = 0;
    uv[1].u = 1;
    uv[1].v = 0;
    uv[2].u = 0;
    uv[2].v = 1;
    Clip::TriangleAlgorithm alg;
    Triangles out;
    out.alg = &alg;
    alg.setTriangleFunc(onTriangle, &out);
    EXPECT_TRUE(alg.evaluateMesh(*mesh, kIdentity));
    ASSERT_EQ(out.tris.size(), 2u);
    EXPECT_EQ(out.tris[0][0], out.tris[1][0]);
    EXPECT_EQ(out.tris[0][2], out.tris[1][1]);
    EXPECT_TRUE(alg.isFrontFacing());
    // UVs follow the clipping: the fan starts at (0.25, 1), halfway along
    // the edge 2-0, and its third corner (1, 0.25) is halfway along 0-1.
    EXPECT_FLOAT_EQ(out.uvs[0][0].u, 0.0f);
    EXPECT_FLOAT_EQ(out.uvs[0][0].v, 0.5f);
    EXPECT_FLOAT_EQ(out.uvs[0][2].u, 0.5f);
    EXPECT_FLOAT_EQ(out.uvs[0][2].v, 0.0f);

    // Clockwise in clip space with cull-back: nothing reported.
    std::unique_ptr<CompactMesh> cw(triangleMesh({{0, 0, 0}, {0, 0.5f, 0}, {0.5f, 0, 0}}, {0, 1, 2}));
    out = Triangles();
    out.alg = &alg;
    alg.setCullFaces(false, true);
    EXPECT_FALSE(alg.evaluateMesh(*cw, kIdentity));
    EXPECT_TRUE(out.tris.empty());
    alg.setClockwiseFront(true);
    EXPECT_TRUE(alg.evaluateMesh(*cw, kIdentity));
    alg.setClockwiseFront(false);
    // A triangle of no area counts as counter-clockwise.
    std::unique_ptr<CompactMesh> flat(triangleMesh({{0, 0, 0}, {0.5f, 0, 0}, {0.25f, 0, 0}}, {0, 1, 2}));
    EXPECT_TRUE(alg.evaluateMesh(*flat, kIdentity));
    alg.setCullFaces(false, false);

    // A callback that returns false stops reporting; the result stays true.
    std::unique_ptr<CompactMesh> two(
        triangleMesh({{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0.5f, 0.5f, 0}}, {0, 1, 2, 1, 3, 2}));
    out = Triangles();
    out.alg = &alg;
    out.stopAfter = 1;
    EXPECT_TRUE(alg.evaluateMesh(*two, kIdentity));
    EXPECT_EQ(out.tris.size(), 1u);

    // Selected triangles only.
    out = Triangles();
    out.alg = &alg;
    two->getSelectedTriangles().resize(2);
    two->getSelectedTriangles().setBit(1);
    alg.setSelectedTrianglesOnly(true);
    EXPECT_TRUE(alg.evaluateMesh(*two, kIdentity));
    EXPECT_EQ(out.numbers, (std::vector<int>{1}));
    alg.setSelectedTrianglesOnly(false);

    // Without a callback: any inside vertex answers at once.
    Clip::TriangleAlgorithm quick;
    EXPECT_TRUE(quick.evaluateMesh(*two, kIdentity));
}
