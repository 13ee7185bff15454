/*
 * Tests surface tessellation from the bottom up: linked samples, the quadtree that refines them,
 * the meshes built from its leaves, then the adaptive and fixed front ends with their strips and
 * face data. The helpers build small surfaces whose shape, seams and poles are known, so expected
 * counts can be worked out by hand. Quads point to samples held by an allocator or a local vector,
 * and neighbours share a sample by pointer, so that storage has to outlive the tree. Samplers and
 * grids are stored row by row, with u running fastest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>
#include <unistd.h>

#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/ShellFaceTesselation.h"
#include "Tessellation/TessQuadMesh.h"
#include "Tessellation/TessQuadTree.h"
#include "Tessellation/TessResults.h"
#include "Tessellation/TessSurface.h"
#include "Tessellation/TessSurfaceAdaptive.h"
#include "Tessellation/TessSurfaceFixed.h"
#include "TessShellTestKit.h"
#include "TessTestFiles.h"

using namespace krTess;
using krLinear::Point;
using krLinear::Point2;

namespace {

// A non-rational surface from full knot vectors and a control point of
// every (i, j).
krNUX::nuxCompactSurface srfMake(int du, int dv, const std::vector<double>& uk, const std::vector<double>& vk,
                                 const std::function<Point(int, int)>& cv, int formU = 0, int formV = 0)
{
    // A clamped knot vector has one knot for each control point plus degree + 1 more. Seven knots
    // of degree 2 give 7 - 2 - 1 = 4 control points and 4 - 2 = 2 spans, and the span count is
    // what initialize takes.
    const int ncu = int(uk.size()) - du - 1, ncv = int(vk.size()) - dv - 1;
    krNUX::nuxCompactSurface s;
    s.initialize(ncu - du, ncv - dv, du, dv, formU, formV, 3, false);
    // Knot indices start at minus the degree, so the first list entry goes to knotU(-du).
    for (int i = 0; i < int(uk.size()); ++i)
        s.knotU(i - du) = uk[i];
    for (int j = 0; j < int(vk.size()); ++j)
        s.knotV(j - dv) = vk[j];
    for (int j = 0; j < ncv; ++j)
        for (int i = 0; i < ncu; ++i) {
            const Point p = cv(i, j);
            for (int k = 0; k < 3; ++k)
                s.CV(i, j)[k] = p[k];
        }
    s.modified();
    return s;
}

// The corners (0, 0) and (1, 1) lie at height twist and the other two at -twist, which gives z =
// twist (1 - 2u)(1 - 2v). A twist of 0 is the unit square, and any other value a saddle with
// straight rows and columns.
krNUX::nuxCompactSurface srfBilinear(double twist)
{
    return srfMake(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1},
                   [&](int i, int j) { return Point(i, j, (i == j ? twist : -twist)); });
}

// The evenly spaced control points make this bicubic the linear map (3u + 0.3v, 3v, 0). Despite
// its degree it needs no refinement.
krNUX::nuxCompactSurface srfFlatBicubic()
{
    return srfMake(3, 3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1},
                   [](int i, int j) { return Point(i + 0.1 * j, j, 0); });
}

// A cone-like ruled surface: the row v = 0 collapses into the apex.
krNUX::nuxCompactSurface srfCone()
{
    // Four columns at 0, 60, 120 and 180 degrees leave the surface open in u, so it has a pole but
    // no seam.
    return srfMake(2, 1, {0, 0, 0, 0.5, 1, 1, 1}, {0, 0, 1, 1}, [](int i, int j) {
        const double a = i * M_PI / 3.0;
        return j == 0 ? Point(0, 0, 2) : Point(std::cos(a), std::sin(a), 0);
    });
}

// Closed in u (first and last columns agree), both v ends collapsed.
krNUX::nuxCompactSurface srfPillow()
{
    return srfMake(
        2, 2, {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}, {0, 0, 0, 0.5, 1, 1, 1},
        [](int i, int j) {
            // Six columns and four rows: columns 0 and 5 are the same point, which closes the
            // ring, while rows 0 and 3 ignore i and collapse to one point each.
            static const double ring[6][2] = {{1, 0}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {1, 0}};
            if (j == 0)
                return Point(0, 0, -1);
            if (j == 3)
                return Point(0, 0, 1);
            return Point(ring[i][0], ring[i][1], j == 1 ? -0.5 : 0.5);
        },
        1, 0);
}

int srfCountLeaves(SurfaceQuad* root)
{
    int n = 0;
    SurfaceQuadLeafIterator it;
    for (it.sampleFrom(root); it.valid(); it.next())
        ++n;
    return n;
}

}  // namespace

TEST(TessSurfaceSamples, linksMergeSortedChains)
{
    SurfaceSample s[5];
    for (int i = 0; i < 5; ++i)
        s[i].uv = Point2(0.0, double(i));
    // The samples differ in v alone. This first link skips 1 to 3, so that a later call has
    // something to insert.
    s[0].setSampleAbove(&s[4]);
    s[0].setSampleAbove(&s[4]);  // twice: nothing changes
    EXPECT_EQ(s[0].above, &s[4]);
    EXPECT_EQ(s[4].below, &s[0]);
    // A sample between two linked ones goes in between.
    s[0].setSampleAbove(&s[1]);
    EXPECT_EQ(s[0].above, &s[1]);
    EXPECT_EQ(s[1].above, &s[4]);
    EXPECT_EQ(s[4].below, &s[1]);
    // A chain 2 -> 3 linked above its top sample 3 is spliced in whole.
    SurfaceSample t[4];
    for (int i = 0; i < 4; ++i)
        t[i].uv = Point2(0.0, double(i));
    t[0].setSampleAbove(&t[1]);
    t[2].setSampleAbove(&t[3]);
    t[0].setSampleAbove(&t[3]);
    // The two separate chains 0 -> 1 and 2 -> 3 must now read 0, 1, 2, 3 by rising v. Both
    // directions are checked because each link is stored twice.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t[i].above, &t[i + 1]) << i;
        EXPECT_EQ(t[i + 1].below, &t[i]) << i;
    }

    SurfaceSample b;
    b.classification = 0;
    EXPECT_FALSE(b.isOnBoundary());
    // The boundary mark is kept apart from the classification: the sample stays inside (0) while
    // it is also on the boundary.
    b.setUBoundary();
    EXPECT_TRUE(b.isOnBoundary());
    EXPECT_TRUE(b.isInside());
}

TEST(TessSurfaceSamples, evaluationAndOneSidedNormals)
{
    const krNUX::nuxCompactSurface cone = srfCone();
    // The evaluation context is borrowed and has to be handed back once the last set() call is
    // done.
    krNUX::nuxCompactSurfaceEval* ctx = krNUX::getSurfaceEvalCtx(&cone);
    SurfaceSample s;
    s.uv = Point2(0.25, 0.5);
    // A marker value no unit normal can have shows below whether set() wrote to this field.
    s.normalLowerU.set(krLinear::Promise(), 0, 0, 7);
    s.set(cone, ctx, false, false, false, false);
    EXPECT_TRUE(s.isInitialized());
    EXPECT_TRUE(s.normal.isValid());
    EXPECT_EQ(s.normalLowerU[2], 7.0);  // untouched without the normal test
    double p[3];
    cone.eval(0.25, 0.5, p);
    EXPECT_NEAR((s.position - Point(p[0], p[1], p[2])).length(), 0.0, 1e-15);
    SurfaceSample flipped = s;
    // With the first flag set the normal comes out negated, compared with the sample just
    // evaluated at the same place.
    flipped.set(cone, ctx, true, true, true, false);
    EXPECT_NEAR(flipped.normal[0], -s.normal[0], 1e-15);
    EXPECT_TRUE(flipped.isBothUNormals());
    // At u = 0.5, a simple knot of the quadratic: both sides agree.
    SurfaceSample k;
    k.uv = Point2(0.5, 0.5);
    k.set(cone, ctx, false, true, true, true);
    EXPECT_NEAR(k.normalLowerU[0], k.normal[0], 1e-12);
    krNUX::returnSurfaceEvalCtx(ctx);

    SurfaceSample pole;
    // The row v = 0 collapses for every u, so 0.3 is as good as any. Finding the pole needs the
    // parameter position and no earlier evaluation.
    pole.uv = Point2(0.3, 0.0);
    pole.setPoles(cone);
    EXPECT_TRUE(pole.isVPole());
    EXPECT_FALSE(pole.isUPole());
}

TEST(TessQuadTree, allocatorFindsSamplesByExactPosition)
{
    SurfaceQuadAllocator alloc(10);
    SurfaceSample* a = alloc.findOrCreateSample(Point2(0.5, 0.25));
    EXPECT_EQ(alloc.findOrCreateSample(Point2(0.5, 0.25)), a);
    // The next representable double above 0.5 already counts as another sample. There is no
    // tolerance in the lookup, so code that wants neighbours to share a sample must compute its
    // parameters identically.
    SurfaceSample* b = alloc.findOrCreateSample(Point2(std::nextafter(0.5, 1.0), 0.25));
    EXPECT_NE(a, b);
    // -0.0 equals +0.0: the lookup finds the same sample.
    SurfaceSample* z = alloc.findOrCreateSample(Point2(0.0, 1.0));
    EXPECT_EQ(alloc.findSample(Point2(-0.0, 1.0)), z);
    EXPECT_EQ(alloc.numSamplesInUse(), 3);
    alloc.releaseSample(b);
    EXPECT_EQ(alloc.numSamplesInUse(), 2);
    // A released sample is recycled, so a pointer kept after releaseSample may later refer to a
    // different position.
    EXPECT_EQ(alloc.findOrCreateSample(Point2(9, 9)), b);  // the released one comes back first

    SurfaceQuad* q = alloc.newQuad(nullptr);
    // Passing a parent sets the level and the back pointer, but the parent stays a leaf until
    // setSubQuads is called on it.
    SurfaceQuad* c = alloc.newQuad(q);
    EXPECT_EQ(c->getLevel(), 1);
    q->setSubQuads(c, nullptr, nullptr, nullptr);
    EXPECT_FALSE(q->isLeafQuad());
    EXPECT_EQ(c->getPosition(), 0);
    q->setSubQuads(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(q->isLeafQuad());
    EXPECT_EQ(c->getParent(), q);  // the old child is untouched
    // Detaching a child does not return it to the allocator, so both quads still count as in use.
    EXPECT_EQ(alloc.numQuadsInUse(), 2);
    // Goes far beyond the 10 given to the constructor, so the allocator has to grow and clear()
    // has more than its initial storage to empty.
    for (int i = 0; i < 120; ++i)
        alloc.findOrCreateSample(Point2(i, -1));
    alloc.clear();
    EXPECT_EQ(alloc.numSamplesInUse(), 0);
    EXPECT_EQ(alloc.findSample(Point2(0.5, 0.25)), nullptr);
}

TEST(TessQuadTree, gridTreesIteratorsEdgesAndCopies)
{
    SurfaceQuadAllocator alloc(20);
    std::vector<SurfaceSample> grid(6);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            grid[j * 3 + i].uv = Point2(i, j);
    // Three columns and two rows make two cells side by side, hence a split in u alone. The right
    // child is number 1, and its corner 3 is the upper right one at (2, 1).
    SurfaceQuad* root = buildGridQuadtree(grid.data(), 3, 2, &alloc);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->isSplitU());
    EXPECT_FALSE(root->isSplitV());
    EXPECT_EQ(srfCountLeaves(root), 2);
    EXPECT_EQ(root->getSubQuad(1)->getSample(3), &grid[5]);
    std::vector<SurfaceSample> two(4);
    // Four samples form a single cell, so the root itself is the leaf.
    EXPECT_TRUE(buildGridQuadtree(two.data(), 2, 2, &alloc)->isLeafQuad());

    // 3 x 3 grid: four leaves; split the right-bottom leaf further by hand.
    std::vector<SurfaceSample> g(9);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            g[j * 3 + i].uv = Point2(i, j);
    SurfaceQuad* r = buildGridQuadtree(g.data(), 3, 3, &alloc);
    ASSERT_EQ(srfCountLeaves(r), 4);
    SurfaceQuad* leaf = r->getSubQuad(1);
    SurfaceSample* mid = alloc.findOrCreateSample(Point2(2, 0.5));
    SurfaceSample* inner = alloc.findOrCreateSample(Point2(1, 0.5));
    // A split in v fills child slots 0 and 2 and leaves 1 and 3 null. Both halves use the same two
    // middle samples, which is what joins them; the split flag has to be set separately.
    SurfaceQuad* lo = alloc.newQuad(leaf);
    SurfaceQuad* hi = alloc.newQuad(leaf);
    lo->setSamples(leaf->getSample(0), leaf->getSample(1), inner, mid);
    hi->setSamples(inner, mid, leaf->getSample(2), leaf->getSample(3));
    leaf->setSubQuads(lo, nullptr, hi, nullptr);
    leaf->setSplitV();

    // Minimal segments: 12 grid edges, one of them (x = 1, y 0..1) split
    // into two by the finer leaf, plus its inner edge at v = 0.5.
    SurfaceQuadEdgeIterator edges;
    int count = 0;
    // An edge between two quads could be reported from either side. The set catches a segment
    // delivered twice in the same direction, and the count below catches the rest.
    std::set<std::pair<SurfaceSample*, SurfaceSample*>> seen;
    for (edges.sampleFrom(r); edges.valid(); edges.next()) {
        SurfaceSample *a, *b;
        SurfaceQuad* q;
        edges.getEdge(a, b, q);
        EXPECT_TRUE(seen.insert({a, b}).second);
        ++count;
    }
    // The sides x = 1 and x = 2 of the split leaf are both halved at y = 0.5, which adds one
    // segment each, and the edge between the halves adds the third: 15.
    EXPECT_EQ(count, 12 + 1 + 1 + 1);

    // A copy has one new sample per distinct corner.
    std::set<SurfaceSample*> distinct;
    const int n = countDistinctSamples(r, distinct);
    // Nine grid samples and the two added by the split. Corners shared by several quads count
    // once.
    EXPECT_EQ(n, 11);
    SurfaceQuadAllocator other(n);
    SurfaceQuad* copy = r->copy(other, nullptr);
    EXPECT_EQ(other.numSamplesInUse(), n);
    EXPECT_EQ(srfCountLeaves(copy), 5);
    // Sharing has to survive the copy. If each quad got its own corners, later links and vertex
    // lookups would treat neighbours as unconnected.
    EXPECT_EQ(copy->getSubQuad(0)->getSample(1), copy->getSubQuad(1)->getSample(0));
}

TEST(TessQuadMeshing, leavesAndGrids)
{
    const krNUX::nuxCompactSurface plane = srfBilinear(0.0);
    SurfaceQuadAllocator alloc(10);
    SurfaceQuad* root = alloc.newQuad(nullptr);
    SurfaceSample* c[4];
    for (int i = 0; i < 4; ++i) {
        // Corner order in a quad is lower left, lower right, upper left, upper right: i % 2
        // selects the u side and i / 2 the v side.
        c[i] = alloc.findOrCreateSample(Point2(i % 2, i / 2));
        c[i]->position = Point(i % 2, i / 2, 0);
        c[i]->normal.set(0, 0, 1);
    }
    root->setSamples(c[0], c[1], c[2], c[3]);
    krGeom::CompactMesh mesh;
    ASSERT_TRUE(buildSurfaceMesh(plane, root, &alloc, &mesh));
    ASSERT_EQ(mesh.getNumVertices(), 4);
    EXPECT_EQ(mesh.getVertices()[2].asPoint(), Point(1, 1, 0));  // corners 0, 1, 3, 2
    ASSERT_EQ(mesh.getNumTriangles(), 2);
    const krGeom::MeshTriangle* t = mesh.getTriangles();
    // Both triangles run counter-clockwise and share the diagonal from vertex 0 at (0, 0) to
    // vertex 2 at (1, 1).
    EXPECT_EQ((std::vector<int>{t[0].v[0], t[0].v[1], t[0].v[2], t[1].v[0], t[1].v[1], t[1].v[2]}),
              (std::vector<int>{0, 1, 2, 2, 3, 0}));

    // Grid of 3 x 2.
    kr::vector<SurfaceSample> samples(6);
    for (int k = 0; k < 6; ++k) {
        samples[k].uv = Point2(k % 3, k / 3);
        samples[k].position = Point(k % 3, k / 3, 0);
    }
    krGeom::CompactMesh grid;
    ASSERT_TRUE(buildGridMesh(plane, samples, kr::vector<double>{0, 1, 2}, kr::vector<double>{0, 1}, false, &grid));
    ASSERT_EQ(grid.getNumTriangles(), 4);
    std::vector<int> idx;
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 3; ++v)
            idx.push_back(grid.getTriangles()[k].v[v]);
    // With three samples in a row, the cell starting at k has corners k, k + 1, k + 4 and k + 3.
    // The first cell gives 0, 1, 4 and 4, 3, 0. The second starts its other triangle at 5 and ends
    // at 1, the same diagonal pattern.
    EXPECT_EQ(idx, (std::vector<int>{0, 1, 4, 4, 3, 0, 1, 2, 5, 5, 4, 1}));
    // A mesh that already has content is refused and left as it was.
    EXPECT_FALSE(buildGridMesh(plane, samples, kr::vector<double>{0, 1, 2}, kr::vector<double>{0, 1}, false, &grid));
    EXPECT_EQ(grid.getNumTriangles(), 4);
}

TEST(TessQuadMeshing, leafBesideAFinerNeighbourUsesTheTriangulator)
{
    const krNUX::nuxCompactSurface plane = srfBilinear(0.0);
    SurfaceQuadAllocator alloc(20);
    std::vector<SurfaceSample> g(6);
    for (int k = 0; k < 6; ++k) {
        g[k].uv = Point2(k % 3, k / 3);
        g[k].position = Point(k % 3, k / 3, 0);
    }
    SurfaceQuad* root = buildGridQuadtree(g.data(), 3, 2, &alloc);
    SurfaceQuad* right = root->getSubQuad(1);
    // This sample lies on the side shared with the left leaf, which is not split itself. The left
    // leaf must take it in as a fifth corner, or the mesh would have a crack at (1, 0.5).
    SurfaceSample* a = alloc.findOrCreateSample(Point2(1, 0.5));
    SurfaceSample* b = alloc.findOrCreateSample(Point2(2, 0.5));
    a->position = Point(1, 0.5, 0);
    b->position = Point(2, 0.5, 0);
    SurfaceQuad* lo = alloc.newQuad(right);
    SurfaceQuad* hi = alloc.newQuad(right);
    lo->setSamples(right->getSample(0), right->getSample(1), a, b);
    hi->setSamples(a, b, right->getSample(2), right->getSample(3));
    right->setSubQuads(lo, nullptr, hi, nullptr);
    right->setSplitV();
    krGeom::CompactMesh mesh;
    ASSERT_TRUE(buildSurfaceMesh(plane, root, &alloc, &mesh));
    EXPECT_EQ(mesh.getNumVertices(), 8);
    // Two for each finer leaf, three for the five-sided left leaf.
    EXPECT_EQ(mesh.getNumTriangles(), 7);
    double area = 0.0;
    for (int k = 0; k < mesh.getNumTriangles(); ++k) {
        const krGeom::MeshTriangle& t = mesh.getTriangles()[k];
        const Point p0 = mesh.getVertices()[t.v[0]].asPoint(), p1 = mesh.getVertices()[t.v[1]].asPoint(),
                    p2 = mesh.getVertices()[t.v[2]].asPoint();
        // Half the z of the cross product is the signed area. Each triangle must be positive, so
        // none is flipped, and the sum must be the 2 x 1 rectangle, so flipped or overlapping
        // pieces cannot hide a gap.
        const double z = krLinear::cross(p1 - p0, p2 - p0)[2] * 0.5;
        EXPECT_GT(z, 0.0);
        area += z;
    }
    EXPECT_NEAR(area, 2.0, 1e-6);
}

TEST(TessSurfaceAdaptive, splitsAndMerges)
{
    TessellationProperties props;
    props.setChordalDeviation(0.01);
    props.setNormalTolerance(10.0);
    struct {
        krNUX::nuxCompactSurface surface;
        int leaves;
    } cases[] = {{srfBilinear(0.0), 1}, {srfFlatBicubic(), 1}};
    for (auto& c : cases) {
        TesselateSurface front(c.surface, props, false);
        SurfaceQuadAllocator alloc(100);
        TessSurfaceVelisk velisk(front);
        // The tree is built in this allocator, so it has to be set before createQuadTree and stay
        // alive while the tree is read.
        velisk.provideAllocator(&alloc);
        kr::vector<double> uk, vk;
        kr::vector<int> um, vm;
        ASSERT_TRUE(velisk.createQuadTree(uk, vk, um, vm));
        EXPECT_EQ(srfCountLeaves(velisk.getQuadTree()), c.leaves);
        EXPECT_EQ(alloc.numQuadsInUse(), 1);  // the provisional children went back
        ASSERT_TRUE(front.compute());
        // One leaf, two triangles: the flat bicubic costs no more than the bilinear plane.
        EXPECT_EQ(front.getMesh()->getNumTriangles(), 2);
    }

    // A saddle splits both ways even though every row and column is straight.
    const krNUX::nuxCompactSurface saddle = srfBilinear(0.5);
    TesselateSurface front(saddle, props, false);
    SurfaceQuadAllocator alloc(100);
    TessSurfaceVelisk velisk(front);
    velisk.provideAllocator(&alloc);
    kr::vector<double> uk, vk;
    kr::vector<int> um, vm;
    velisk.createQuadTree(uk, vk, um, vm);
    SurfaceQuad* root = velisk.getQuadTree();
    EXPECT_TRUE(root->isSplitU());
    EXPECT_TRUE(root->isSplitV());
    ASSERT_TRUE(front.compute());
    const int first = front.getMesh()->getNumTriangles();
    // One split in both directions gives four leaves and 8 triangles, so more than 8 means that
    // refinement went on below the first level.
    EXPECT_GT(first, 8);
    ASSERT_TRUE(front.compute());  // a second run overwrites, nothing appended
    EXPECT_EQ(front.getMesh()->getNumTriangles(), first);
}

// Seeded bicubic surfaces of 3 x 3 spans meshed at chordal deviations of
// 1e-2 to 1e-4 of the diagonal of a 5 x 5 x 2 box: every triangle centre
// and edge middle lies within the setting of the surface, also where a
// leaf beside finer ones is triangulated across chords the split tests
// never measured.
TEST(TessSurfaceAdaptive, triangleCentresAndEdgeMiddlesHoldTheDeviation)
{
    unsigned seed = 121u;
    // A small generator with a fixed start keeps the surfaces the same on each run. Unsigned
    // overflow wraps by definition, and 16 of the bits are scaled to the range 0 to 1.
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffff) / 65535.0;
    };
    const double dom[4] = {0, 1, 0, 1};
    // Ten knots of degree 3 give six control points in each direction, hence the 36 random heights
    // below.
    const std::vector<double> knots = {0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1};
    const double diag = std::sqrt(25.0 + 25.0 + 4.0);
    // The finer settings on fewer surfaces, the finest on gentler ones:
    // their meshes are large.
    const struct {
        double fraction;
        int surfaces;
        double relief;
    } settings[] = {{1e-2, 10, 1.0}, {3e-3, 4, 1.0}, {1e-3, 2, 1.0}, {1e-4, 2, 0.05}};
    for (int i = 0; i < 10; ++i) {
        // The heights are drawn before the settings are looped over, so surface i has the same
        // shape under each of them and does not depend on which ones are skipped.
        std::vector<double> h(36);
        for (double& x : h)
            x = 2.0 * next() - 1.0;
        for (const auto& setting : settings) {
            // Surface 0 runs with all four settings, surface 2 with the first two, and surfaces
            // from 4 on with the coarsest.
            if (i >= setting.surfaces)
                continue;
            const double f = setting.fraction, relief = setting.relief;
            // The x shift takes its random number seven places further on, so it is not tied to
            // the height of the same control point. The shift is at most 0.2, which keeps the
            // columns in order.
            const krNUX::nuxCompactSurface s = srfMake(3, 3, knots, knots, [&](int a, int b) {
                return Point(a + 0.2 * h[(a + 6 * b + 7) % 36], b, relief * h[a + 6 * b]);
            });
            SCOPED_TRACE(testing::Message() << "surface " << i << " relief " << relief << " tolerance " << f
                                            << " of the diagonal");
            TessellationProperties props;
            // The setting is an absolute distance: the diagonal is sqrt(54), about 7.35, so a
            // fraction of 1e-2 allows about 0.073.
            props.setChordalDeviation(f * diag);
            TesselateSurface front(s, props, false);
            ASSERT_TRUE(front.compute());
            const krGeom::CompactMesh& m = *front.getMesh();
            // The two checks below read the UVs without testing for null.
            ASSERT_NE(m.getUVs(), nullptr);
            // Slack for the mesh's float coordinates only.
            EXPECT_LE(tessKitMeshDeviation(s, m, dom), f * diag + 2e-6);
            // Refined without cracks: every split edge is split on both sides.
            double area = 0.0;
            EXPECT_EQ(tessKitBrokenEdges(m, dom, area), 0);
            // An edge check alone would accept folded triangles. A signed area of 1 shows that the
            // unit domain is covered with the right winding.
            EXPECT_NEAR(area, 1.0, 1e-5);
        }
    }
}

TEST(TessSurfaceAdaptive, polesAndSeams)
{
    TessellationProperties props;
    props.setChordalDeviation(0.02);
    props.setNormalTolerance(15.0);
    const krNUX::nuxCompactSurface cone = srfCone();
    TesselateSurface front(cone, props, false);
    ASSERT_TRUE(front.compute());
    const krGeom::CompactMesh& mesh = *front.getMesh();
    ASSERT_GT(mesh.getNumTriangles(), 4);
    // The whole row v = 0 is one point in space, so a triangle with two corners there would have
    // no area.
    for (int k = 0; k < mesh.getNumTriangles(); ++k) {
        int atApex = 0;
        for (int v = 0; v < 3; ++v)
            if ((mesh.getVertices()[mesh.getTriangles()[k].v[v]].asPoint() - Point(0, 0, 2)).length() < 1e-6)
                ++atApex;
        EXPECT_LE(atApex, 1) << "triangle " << k;
    }

    const krNUX::nuxCompactSurface pillow = srfPillow();
    TesselateSurface closed(pillow, props, false);
    // A tree built apart from compute() gives access to the samples, whose seam and pole marks do
    // not appear in the finished mesh.
    SurfaceQuadAllocator alloc(200);
    TessSurfaceVelisk velisk(closed);
    velisk.provideAllocator(&alloc);
    kr::vector<double> uk, vk;
    kr::vector<int> um, vm;
    velisk.createQuadTree(uk, vk, um, vm);
    SurfaceQuad* root = velisk.getQuadTree();
    ASSERT_TRUE(root->getSample(0)->isUSeam());
    // Counts corner visits, so a pair reached through several quads adds more than once.
    int seamPairs = 0;
    for (SurfaceQuadIterator it = [&] {
             SurfaceQuadIterator i;
             i.sampleFrom(root);
             return i;
         }();
         it.valid(); it.next())
        for (int c = 0; c < 4; ++c) {
            SurfaceSample* s = it.getQuad()->getSample(c);
            if (s->uv[0] == 0.0 && s->isUSeam())
                if (SurfaceSample* t = alloc.findSample(Point2(1.0, s->uv[1]))) {
                    // Exact equality is needed here: the ends u = 0 and u = 1 meet in space, and
                    // the smallest difference would open the seam.
                    EXPECT_EQ(s->position, t->position);
                    EXPECT_EQ(s->normal, t->normal);
                    ++seamPairs;
                }
            if (s->isVPole() && s->uv[1] == 0.0) {
                // Samples along the collapsed end differ in u but are one point, so they must
                // agree with the corner in position and normal too.
                SurfaceSample* first = root->getSample(0);
                EXPECT_EQ(s->position, first->position);
                EXPECT_EQ(s->normal, first->normal);
            }
        }
    EXPECT_GT(seamPairs, 2);
}

TEST(TessSurfaceFront, settingsAndCopies)
{
    const krNUX::nuxCompactSurface cubic = srfFlatBicubic();
    // With tessellation switched off, compute() fails, yet the mesh and the face data can still be
    // asked for and are empty.
    TessellationProperties none(TessellationProperties::tessellateNone);
    TesselateSurface refused(cubic, none, false);
    EXPECT_TRUE(refused.getSurfaceData().triangles.empty());
    EXPECT_FALSE(refused.compute());
    EXPECT_EQ(refused.getMesh()->getNumVertices(), 0);

    // No mesh can be made of an empty surface: the caller hears of it.
    const krNUX::nuxCompactSurface empty;
    TesselateSurface nothing(empty, TessellationProperties(), false);
    EXPECT_FALSE(nothing.compute());
    EXPECT_EQ(nothing.getMesh()->getNumTriangles(), 0);

    TessellationProperties fixed;
    fixed.setIsAdaptive(false);
    fixed.setSampleType(TessellationProperties::sampleEntireDomain);
    fixed.setNumSamples(2);
    fixed.setGenerateStrips(false);  // the data then lists plain triangles
    TesselateSurface grid(cubic, fixed, false);
    ASSERT_TRUE(grid.compute());
    EXPECT_EQ(grid.getMesh()->getNumVertices(), 16);  // a single cubic span takes 4 x 4
    // A second run on the fixed grid is refused and the first mesh stays, unlike the adaptive run
    // above, which succeeds again.
    EXPECT_FALSE(grid.compute());
    EXPECT_EQ(grid.getMesh()->getNumVertices(), 16);
    {
        // Made before the data existed: the copy builds and owns its own.
        TesselateSurface early(grid);
        // Sixteen samples make 3 x 3 cells of two triangles each, 18 in total.
        EXPECT_EQ(early.getSurfaceData().triangles.size(), 18);
        const FaceData& data = grid.getSurfaceData();
        TesselateSurface copy(grid);
        // The face data is made on first request. A copy taken after that shares the same object,
        // while the earlier copy had nothing to share and made its own.
        EXPECT_EQ(&copy.getSurfaceData(), &data);
        EXPECT_NE(&early.getSurfaceData(), &data);
    }
    // The copies are gone by now, and the shared data must have survived them.
    EXPECT_EQ(grid.getSurfaceData().triangles.size(), 18);
}

namespace {
// The mesh's triangles and those its strips spell, each rotated to start at
// its smallest index so that windings compare.
std::multiset<std::vector<int>> srfStripTriangles(const krGeom::CompactMesh& m, bool fromStrips)
{
    // Rotation keeps the cyclic order: (5, 2, 7) becomes (2, 7, 5), but the reversed (7, 2, 5)
    // becomes (2, 5, 7), so a flipped triangle does not match.
    auto rotated = [](int a, int b, int c) {
        std::vector<int> t{a, b, c};
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        return t;
    };
    // A multiset keeps repeats, so a triangle covered twice by strips is noticed.
    std::multiset<std::vector<int>> out;
    if (!fromStrips) {
        for (int k = 0; k < m.getNumTriangles(); ++k)
            out.insert(rotated(m.getTriangles()[k].v[0], m.getTriangles()[k].v[1], m.getTriangles()[k].v[2]));
        return out;
    }
    const int32_t* q = m.getTriStripPoints();
    for (int s = 0; s < m.getNumTriStrips(); ++s) {
        const int len = m.getTriStripLengths()[s];
        // Each new point forms a triangle with the two before it, and the winding alternates.
        // Points a, b, c, d give (a, b, c) and then (c, b, d), which is why odd triangles swap
        // their first two. Strips shorter than three points give nothing.
        for (int i = 0; i + 2 < len; ++i)
            out.insert(i % 2 == 0 ? rotated(q[i], q[i + 1], q[i + 2]) : rotated(q[i + 1], q[i], q[i + 2]));
        q += len;
    }
    return out;
}
}  // namespace

TEST(TessSurfaceStrips, generateStripsCoversEveryTriangleInShortStrips)
{
    EXPECT_FALSE(stripMesh(nullptr));
    const krNUX::nuxCompactSurface pillow = srfPillow();
    TessellationProperties fixed;
    fixed.setIsAdaptive(false);
    fixed.setSampleType(TessellationProperties::samplePerSpan);
    fixed.setNumSamples(6);
    TessellationProperties adaptive;
    adaptive.setChordalDeviation(0.002);
    // The settings are copied for each round, so the strip switch can be flipped without changing
    // the originals.
    for (TessellationProperties props : {fixed, adaptive}) {
        SCOPED_TRACE(props.isAdaptive() ? "adaptive" : "fixed");
        props.setGenerateStrips(false);
        // The run without strips is the baseline for the triangle count.
        TesselateSurface plain(pillow, props, false);
        ASSERT_TRUE(plain.compute());
        EXPECT_EQ(plain.getMesh()->getNumTriStrips(), 0);

        props.setGenerateStrips(true);
        TesselateSurface stripped(pillow, props, false);
        ASSERT_TRUE(stripped.compute());
        const krGeom::CompactMesh& m = *stripped.getMesh();
        ASSERT_GT(m.getNumTriangles(), 50);
        ASSERT_GT(m.getNumTriStrips(), 0);
        // Strips join triangles: fewer strips than triangles, none over 16.
        EXPECT_LT(m.getNumTriStrips(), m.getNumTriangles());
        for (int s = 0; s < m.getNumTriStrips(); ++s)
            EXPECT_LE(m.getTriStripLengths()[s], 16);
        // The strips cover the same triangles with the same windings, and
        // the triangle list stays.
        EXPECT_EQ(m.getNumTriangles(), plain.getMesh()->getNumTriangles());
        EXPECT_EQ(srfStripTriangles(m, true), srfStripTriangles(m, false));
        // The result data hands the strips on.
        const FaceData& data = stripped.getSurfaceData();
        // The mesh keeps both forms, but the face data lists strips and no triangles, so nothing
        // is drawn twice from it.
        EXPECT_TRUE(data.triangles.empty());
        EXPECT_EQ(data.triStrips.size(), m.getNumTriStrips());
    }
}

TEST(TessSurfaceFixed, samplersAndFlags)
{
    kr::vector<SurfaceSample> samples;
    kr::vector<double> u, v;
    const krNUX::nuxCompactSurface plane = srfBilinear(0.0);
    sample_surface_fixed_domain(plane, false, 2, 2, samples, u, v, 1e-10);
    EXPECT_EQ(u.size(), 2);
    sample_surface_fixed_domain(srfFlatBicubic(), false, 2, 2, samples, u, v, 1e-10);
    // The request for two samples is raised to four for a single cubic span, while the bilinear
    // plane above gets the two it asked for.
    EXPECT_EQ(u.size(), 4);

    // Knot values only, in both directions.
    const krNUX::nuxCompactSurface pillow = srfPillow();
    // Two samples in a span are its two ends, and neighbouring spans share them. Four spans in u
    // and two in v give 5 x 3 = 15 samples.
    sample_surface_fixed_span(pillow, false, 2, 2, samples, u, v, 1e-10);
    EXPECT_EQ(u, (kr::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(v, (kr::vector<double>{0, 0.5, 1}));
    ASSERT_EQ(samples.size(), 15);
    // Closed in u without u poles: seam columns; collapsed v ends: poles.
    EXPECT_EQ(samples[5].flags & (SurfaceSample::kUBoundary | SurfaceSample::kUSeam),
              SurfaceSample::kUBoundary | SurfaceSample::kUSeam);
    EXPECT_TRUE(samples[9].isUSeam());
    EXPECT_FALSE(samples[7].isUSeam());
    EXPECT_TRUE(samples[2].isVPole());

    // Adaptive mid-points on a plane: the diagonal gives two as well.
    TessellationProperties props;
    props.setChordalDeviation(0.01);
    EXPECT_TRUE(sample_surface_adaptive_midpoints(plane, false, props, samples, u, v));
    EXPECT_EQ(samples.size(), 4);

    // Inside a span the surface is tangent-continuous; a folded knot line
    // (a crease at a triple knot) is a break, and type 2 keeps it.
    EXPECT_TRUE(isTangentContinuousAcrossU(srfFlatBicubic(), 0.5));
    // Eleven knots of degree 3 give seven columns. The triple knot makes the surface pass through
    // column 3, which is raised to z = 1 between neighbours at 0, so the slope turns from rising
    // to falling at u = 0.5.
    const krNUX::nuxCompactSurface crease =
        srfMake(3, 1, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}, {0, 0, 1, 1},
                [](int i, int j) { return Point(i, j, i == 3 ? 1.0 : 0.0); });
    EXPECT_FALSE(isTangentContinuousAcrossU(crease, 0.5));
    sample_surface_G1_breaks(crease, false, 2, 2, samples, u, v, 1e-10);
    EXPECT_EQ(u, (kr::vector<double>{0, 0.5, 1}));
    // Simple inner knots: one span over the whole domain.
    const krNUX::nuxCompactSurface smooth = srfMake(3, 1, {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1}, {0, 0, 1, 1},
                                                     [](int i, int j) { return Point(i, j, 0.1 * i * i); });
    sample_surface_G1_breaks(smooth, false, 2, 2, samples, u, v, 1e-10);
    // The inner knots 0.3 and 0.6 are no breaks, so the domain counts as one cubic span and gets
    // four samples, as the single-span cubic did.
    EXPECT_EQ(u.size(), 4);
    EXPECT_EQ(u.front(), 0.0);
    EXPECT_EQ(u.back(), 1.0);

    // The debug writer: one closed five-point run per leaf.
    SurfaceQuadAllocator alloc(10);
    std::vector<SurfaceSample> g(6);
    for (int k = 0; k < 6; ++k)
        g[k].uv = Point2(k % 3, k / 3);
    SurfaceQuad* root = buildGridQuadtree(g.data(), 3, 2, &alloc);
    char dir[] = "/tmp/tessquadXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string leaves = std::string(dir) + "/leaves.tt";
    writeQuadLeaves(leaves.c_str(), root, krLinear::AffineMatrix(1.0));
    const std::string text = tessReadFile(leaves);
    size_t blocks = 0;
    // Counts the block headers by their exact text, so a change of spacing in the writer's output
    // shows up here as a wrong count.
    for (size_t at = text.find("    size { 5 }\n"); at != std::string::npos; at = text.find("    size { 5 }\n", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 2u);
    // The corner (2, 1) of the right leaf, written from its UV position with z = 0.
    EXPECT_NE(text.find("      2.000000 1.000000 0.000000 2.000000\n"), std::string::npos);
    const std::string none = std::string(dir) + "/none.tt";
    writeQuadLeaves(none.c_str(), nullptr, krLinear::AffineMatrix(1.0));
    // A null tree must not leave an empty file behind.
    EXPECT_EQ(std::fopen(none.c_str(), "r"), nullptr);
    // The file goes first because rmdir removes empty directories only.
    std::remove(leaves.c_str());
    rmdir(dir);
}

namespace {
// A face whose outer loop is the box [0, 1.5] x [0, 1.5].
class SrfBoxFace : public ShellFaceTesselation {
public:
    boxBoundaryClassifyType classifyBox(const krLinear::Range2d& box) const override
    {
        if (box.min()[0] >= 1.5 || box.min()[1] >= 1.5)
            return boxOutside;
        if (box.max()[0] <= 1.5 && box.max()[1] <= 1.5)
            return boxInside;
        return boxCrossing;
    }
    // Returns 0 for inside, 1 for on the boundary and 2 for outside. The exact comparison works
    // because the test grid uses multiples of 0.5, which a double holds exactly.
    int classifyPoint(const krLinear::Point2& uv) const override
    {
        if (uv[0] == 1.5 || uv[1] == 1.5)
            return 1;
        return uv[0] < 1.5 && uv[1] < 1.5 ? 0 : 2;
    }
};
}  // namespace

TEST(TessQuadTree, classificationAgainstAFace)
{
    SurfaceQuadAllocator alloc(30);
    // Five rows of five samples at a spacing of 0.5 cover [0, 2] x [0, 2], so the loop's edge at
    // 1.5 falls on a grid line.
    std::vector<SurfaceSample> g(25);
    for (int k = 0; k < 25; ++k)
        g[k].uv = Point2(0.5 * (k % 5), 0.5 * (k / 5));
    SurfaceQuad* root = buildGridQuadtree(g.data(), 5, 5, &alloc);
    // The face without loops changes nothing.
    classifyQuadsAndSamples(ShellFaceTesselation(), root);
    EXPECT_EQ(root->getClassification(), boxUnclassified);
    // The value 3 is what a new sample carries until a face classifies it.
    EXPECT_EQ(g[0].classification, 3);

    classifyQuadsAndSamples(SrfBoxFace(), root);
    // The root reaches to 2 and crosses the loop. Child 0 is [0, 1] x [0, 1] and lies within it,
    // child 3 is [1, 2] x [1, 2] and crosses again, and the last child of that one starts at (1.5,
    // 1.5), outside.
    EXPECT_EQ(root->getClassification(), boxCrossing);
    EXPECT_EQ(root->getSubQuad(0)->getClassification(), boxInside);
    EXPECT_EQ(root->getSubQuad(3)->getClassification(), boxCrossing);
    EXPECT_EQ(root->getSubQuad(3)->getSubQuad(3)->getClassification(), boxOutside);
    EXPECT_EQ(g[0].classification, 0);
    EXPECT_EQ(g[6].classification, 0);   // (0.5, 0.5), inside a quad all inside
    EXPECT_EQ(g[3].classification, 1);   // (1.5, 0)
    EXPECT_EQ(g[24].classification, 2);  // (2, 2)
}
