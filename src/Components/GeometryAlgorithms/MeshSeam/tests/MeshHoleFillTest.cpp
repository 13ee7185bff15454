#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GeometryAlgorithms/MeshSeam/MeshHoleFill.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshSoup.h"
#include "GeometryAlgorithms/MeshSeam/tests/MeshSeamTestSupport.h"
#include "GeometryDefinitions/tests/TimeLimit.h"

#if KR_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>
#endif

using krGeom::HoleQuality;

namespace {

struct HoleCentre {
    double x, y, r;
};

// A w x h grid of unit squares on z = bend (x'^2 + y'^2) around the grid's
// middle, with the triangles whose centroid lies inside any hole removed;
// every coordinate is then multiplied by scale.
std::unique_ptr<krGeom::CompactMesh> holedGrid(int w, int h, double bend, const std::vector<HoleCentre>& holes,
                                               double scale = 1.0)
{
    std::vector<float> pos;
    std::vector<int32_t> tris;
    const double cx = w / 2.0, cy = h / 2.0;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            pos.insert(pos.end(), {float(scale * x), float(scale * y),
                                   float(scale * bend * ((x - cx) * (x - cx) + (y - cy) * (y - cy)))});
    auto at = [&](int x, int y) { return int32_t(y * (w + 1) + x); };
    auto keep = [&](double mx, double my) {
        for (const HoleCentre& c : holes)
            if ((mx - c.x) * (mx - c.x) + (my - c.y) * (my - c.y) < c.r * c.r)
                return false;
        return true;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (keep(x + 2.0 / 3, y + 1.0 / 3))
                tris.insert(tris.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            if (keep(x + 1.0 / 3, y + 2.0 / 3))
                tris.insert(tris.end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    return krGeomTest::makeMesh(pos, tris);
}

// Every loop but the outer border (the one through vertex 0), in order.
kr::list<int> innerLoops(const krGeom::MeshBoundaries& b)
{
    kr::list<int> out;
    for (int i = 0; i < b.size(); ++i) {
        bool outer = false;
        for (const int32_t* v = b.getStart(i); v != b.getEnd(i); ++v)
            outer = outer || *v == 0;
        if (!outer)
            out.push_back(i);
    }
    return out;
}

struct FillResult {
    int filled = 0;
    int vertices = 0, triangles = 0, loops = 0;
    std::unique_ptr<krGeom::CompactMesh> mesh;
};

FillResult fillAll(std::unique_ptr<krGeom::CompactMesh> mesh, HoleQuality q)
{
    krSeamTest::Tables t(*mesh);
    krUtil::Progress progress;
    FillResult r;
    r.filled = krGeom::meshHoleFill(*mesh, t.tris, t.verts, t.boundaries, innerLoops(t.boundaries), q, progress);
    krSeamTest::Tables after(*mesh);
    r.vertices = mesh->getNumVertices();
    r.triangles = mesh->getNumTriangles();
    r.loops = after.boundaries.size();
    r.mesh = std::move(mesh);
    return r;
}

// Mean distance of the vertices above `from` to the bowl they were cut from,
// in units of the grid before scaling.
double meanBowlDeviation(const krGeom::CompactMesh& m, int from, int w, int h, double bend, double scale = 1.0)
{
    const float* p = m.getVerticesRaw();
    double sum = 0;
    int n = 0;
    for (int i = from; i < m.getNumVertices(); ++i, ++n) {
        const double x = p[3 * i] / scale - w / 2.0, y = p[3 * i + 1] / scale - h / 2.0;
        sum += std::fabs(p[3 * i + 2] / scale - bend * (x * x + y * y));
    }
    return n ? sum / n : 0.0;
}

// Vertices referenced by triangles.
int usedVertices(const krGeom::CompactMesh& m)
{
    std::vector<bool> used(size_t(m.getNumVertices()), false);
    for (int i = 0; i < 3 * m.getNumTriangles(); ++i)
        used[size_t(m.getTrianglesRaw()[i])] = true;
    int n = 0;
    for (bool u : used)
        n += u;
    return n;
}

}  // namespace

TEST(MeshHoleFill, ThreeVertexHolesCloseWithOneFace)
{
    // A triangular lattice of side 1: the hole left by one inner triangle is
    // equilateral and every corner's neighbours lie at distance 1, so
    // refinement (sqrt 2 / sqrt 3 < 1) splits nothing.
    std::vector<float> pos;
    std::vector<int32_t> tris;
    const int n = 6;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            pos.insert(pos.end(), {float(i + 0.5 * j), float(j * std::sqrt(3.0) / 2), 0.0f});
    auto at = [&](int i, int j) { return int32_t(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (!(i == 2 && j == 2))
                tris.insert(tris.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
            tris.insert(tris.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    for (HoleQuality q : {krGeom::eHoleTriangulate, krGeom::eHoleRefine, krGeom::eHoleFair}) {
        auto mesh = krGeomTest::makeMesh(pos, tris);
        const int before = mesh->getNumTriangles();
        FillResult r = fillAll(std::move(mesh), q);
        EXPECT_EQ(r.filled, 1) << int(q);
        EXPECT_EQ(r.triangles, before + 1) << int(q);
        EXPECT_EQ(usedVertices(*r.mesh), (n + 1) * (n + 1)) << int(q);
        EXPECT_EQ(r.loops, 1) << int(q);
    }
}

TEST(MeshHoleFill, QualitiesTriangulateRefineAndFair)
{
    const int w = 14, h = 14;
    const double bend = 0.08;
    auto make = [&] { return holedGrid(w, h, bend, {{7, 7, 3.2}}); };
    auto probe = make();
    krSeamTest::Tables t(*probe);
    const kr::list<int> inner = innerLoops(t.boundaries);
    ASSERT_EQ(inner.size(), 1);
    const int loopLength = t.boundaries.getLength(inner.front());
    const int used = usedVertices(*probe), tris = probe->getNumTriangles();

    FillResult q0 = fillAll(make(), krGeom::eHoleTriangulate);
    EXPECT_EQ(q0.filled, 1);
    EXPECT_EQ(q0.triangles, tris + loopLength - 2);
    EXPECT_EQ(usedVertices(*q0.mesh), used);
    EXPECT_EQ(q0.loops, 1);

    FillResult q1 = fillAll(make(), krGeom::eHoleRefine);
    FillResult q2 = fillAll(make(), krGeom::eHoleFair);
    for (const FillResult* r : {&q1, &q2}) {
        EXPECT_EQ(r->filled, 1);
        EXPECT_EQ(r->loops, 1);
        // Each inserted vertex splits one face into three.
        const int added = usedVertices(*r->mesh) - used;
        EXPECT_GT(added, 5);
        EXPECT_EQ(r->triangles, tris + loopLength - 2 + 2 * added);
    }
    EXPECT_EQ(q1.vertices, q2.vertices);
    // The loop lies on one level of the bowl: refinement leaves the new
    // vertices in that flat cap, fairing bends them towards the bowl.
    const int first = probe->getNumVertices();
    const double d1 = meanBowlDeviation(*q1.mesh, first, w, h, bend);
    const double d2 = meanBowlDeviation(*q2.mesh, first, w, h, bend);
    EXPECT_GT(d1, 0.1);
    EXPECT_LT(d2, 0.5 * d1);
}

TEST(MeshHoleFill, FairingDoesNotDependOnTheModelsSize)
{
    // The same bowl at unit size, shrunk and enlarged: the fairing's stopping
    // tests must follow the size of its system, or a small model keeps the
    // flat cap of refinement.
    const int w = 14, h = 14;
    const double bend = 0.08;
    const int first = holedGrid(w, h, bend, {{7, 7, 3.2}})->getNumVertices();
    FillResult unit = fillAll(holedGrid(w, h, bend, {{7, 7, 3.2}}), krGeom::eHoleFair);
    const double reference = meanBowlDeviation(*unit.mesh, first, w, h, bend);
    for (double scale : {1e-3, 1e-5, 1e-7, 1e3}) {
        FillResult refined = fillAll(holedGrid(w, h, bend, {{7, 7, 3.2}}, scale), krGeom::eHoleRefine);
        FillResult faired = fillAll(holedGrid(w, h, bend, {{7, 7, 3.2}}, scale), krGeom::eHoleFair);
        ASSERT_EQ(faired.filled, 1) << scale;
        EXPECT_EQ(faired.vertices, unit.vertices) << scale;
        const double flat = meanBowlDeviation(*refined.mesh, first, w, h, bend, scale);
        const double bent = meanBowlDeviation(*faired.mesh, first, w, h, bend, scale);
        EXPECT_GT(flat, 0.1) << scale;
        EXPECT_NEAR(bent, reference, 0.05 * reference) << scale;
    }
}

TEST(MeshHoleFill, CancellingLeavesTheMeshAsItWas)
{
    auto mesh = holedGrid(20, 8, 0.0, {{4, 4, 1.6}, {10, 4, 1.6}, {16, 4, 1.6}});
    krSeamTest::Tables t(*mesh);
    const kr::list<int> inner = innerLoops(t.boundaries);
    ASSERT_EQ(inner.size(), 3);
    const std::vector<float> verts(mesh->getVerticesRaw(), mesh->getVerticesRaw() + 3 * mesh->getNumVertices());
    const std::vector<int32_t> tris(mesh->getTrianglesRaw(), mesh->getTrianglesRaw() + 3 * mesh->getNumTriangles());

    struct Canceller {
        std::vector<std::string> captions;
        void onCaption(krUtil::Progress& p)
        {
            captions.push_back(p.getCaption());
            if (captions.back() == "Filling hole 2 of 3")
                p.cancel();
        }
    } canceller;
    for (HoleQuality q : {krGeom::eHoleTriangulate, krGeom::eHoleFair}) {
        krUtil::Progress progress;
        canceller.captions.clear();
        progress.getSigCaption().connect(&canceller, &Canceller::onCaption);
        EXPECT_EQ(krGeom::meshHoleFill(*mesh, t.tris, t.verts, t.boundaries, inner, q, progress), 0);
        ASSERT_EQ(mesh->getNumVertices() * 3, int(verts.size()));
        ASSERT_EQ(mesh->getNumTriangles() * 3, int(tris.size()));
        EXPECT_EQ(0, std::memcmp(mesh->getVerticesRaw(), verts.data(), verts.size() * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(mesh->getTrianglesRaw(), tris.data(), tris.size() * sizeof(int32_t)));
        EXPECT_EQ(canceller.captions, (std::vector<std::string>{"Filling hole 1 of 3", "Filling hole 2 of 3"}));
    }
    // Without cancelling all three close, the captions counting 1 to 3.
    krUtil::Progress progress;
    EXPECT_EQ(krGeom::meshHoleFill(*mesh, t.tris, t.verts, t.boundaries, inner, krGeom::eHoleFair, progress), 3);
    EXPECT_EQ(krSeamTest::Tables(*mesh).boundaries.size(), 1);
}

TEST(MeshHoleFill, TipsOnTheLoopAndHolesThatCannotBeFilled)
{
    // A flat grid with a square hole [2,4] x [2,4]; a flap hangs into the
    // hole from its bottom edge (2,2)-(3,2), its tip on the loop's (3,4).
    auto base = holedGrid(6, 6, 0.0, {{3, 3, 1.1}});
    std::vector<float> pos(base->getVerticesRaw(), base->getVerticesRaw() + 3 * base->getNumVertices());
    std::vector<int32_t> tris(base->getTrianglesRaw(), base->getTrianglesRaw() + 3 * base->getNumTriangles());
    auto at = [](int x, int y) { return int32_t(y * 7 + x); };
    const int32_t tip = int32_t(pos.size() / 3);
    pos.insert(pos.end(), {3.0f, 4.0f, 0.0f});
    tris.insert(tris.end(), {at(2, 2), at(3, 2), tip});
    {
        auto mesh = krGeomTest::makeMesh(pos, tris);
        krSeamTest::Tables t(*mesh);
        kr::list<int> inner = innerLoops(t.boundaries);
        ASSERT_EQ(inner.size(), 1);
        ASSERT_EQ(t.boundaries.getLength(inner.front()), 9);  // the flap's two sides for its base
        krUtil::Progress progress;
        EXPECT_EQ(krGeom::meshHoleFill(*mesh, t.tris, t.verts, t.boundaries, inner, krGeom::eHoleTriangulate,
                                       progress),
                  1);
        EXPECT_EQ(krSeamTest::Tables(*mesh).boundaries.size(), 1);
        // The tip and its flap went; the hole closed over the other 8.
        EXPECT_EQ(mesh->getNumTriangles(), base->getNumTriangles() + 6);
        EXPECT_EQ(usedVertices(*mesh), usedVertices(*base));
    }
    // The same flap, its tip on (2, 4), and a triangle hanging by the loop's
    // corner (4, 3) with a free corner on the loop's (3, 4): that tip's
    // other free corner is a tip too, so the hole is skipped, and the flap's
    // tip, met first and removable, stays with it while the other hole is
    // filled.
    {
        auto holed = holedGrid(12, 6, 0.0, {{3, 3, 1.1}, {9, 3, 1.1}});
        std::vector<float> p2(holed->getVerticesRaw(), holed->getVerticesRaw() + 3 * holed->getNumVertices());
        std::vector<int32_t> t2(holed->getTrianglesRaw(), holed->getTrianglesRaw() + 3 * holed->getNumTriangles());
        auto at13 = [](int x, int y) { return int32_t(y * 13 + x); };
        const int32_t flapTip = int32_t(p2.size() / 3), hangTip = flapTip + 1, hangFree = flapTip + 2;
        p2.insert(p2.end(), {2.0f, 4.0f, 0.0f, 3.0f, 4.0f, 0.0f, 3.5f, 3.5f, 0.0f});
        t2.insert(t2.end(), {at13(2, 2), at13(3, 2), flapTip});
        t2.insert(t2.end(), {at13(4, 3), hangFree, hangTip});
        auto mesh = krGeomTest::makeMesh(p2, t2);
        krSeamTest::Tables t(*mesh);
        // The loop through the corner the triangle hangs by, as a caller
        // tracing half-edges would give it (the boundary search makes
        // loops of one vertex there).
        const int32_t c43 = at13(4, 3);
        std::vector<int32_t> first, second;
        for (const int32_t* v = t.boundaries.getStart(1); v != t.boundaries.getEnd(1); ++v) {
            first.push_back(*v);
            if (*v == c43)
                first.insert(first.end(), {hangFree, hangTip, c43});
        }
        second.assign(t.boundaries.getStart(2), t.boundaries.getEnd(2));
        ASSERT_EQ(first.size(), 12u);
        krGeom::MeshBoundaries loops;
        loops.getSequence() = krGeomTest::makeSequence({first, second});
        kr::list<int> inner{0, 1};
        const int before = mesh->getNumTriangles();
        krUtil::Progress progress;
        EXPECT_EQ(krGeom::meshHoleFill(*mesh, t.tris, t.verts, loops, inner, krGeom::eHoleTriangulate, progress), 1);
        EXPECT_EQ(mesh->getNumTriangles(), before + 6);
        EXPECT_EQ(usedVertices(*mesh), usedVertices(*holed) + 3);
    }
    // Two holes, one of which is listed twice: the second time its loop is
    // already closed over, so the repeated half-edges skip it.
    {
        auto mesh = holedGrid(12, 6, 0.0, {{3, 3, 1.1}, {9, 3, 1.1}});
        krSeamTest::Tables t(*mesh);
        kr::list<int> inner = innerLoops(t.boundaries);
        ASSERT_EQ(inner.size(), 2);
        kr::list<int> listed{inner.front(), inner.front(), 99};
        krUtil::Progress progress;
        const int before = mesh->getNumTriangles();
        EXPECT_EQ(krGeom::meshHoleFill(*mesh, t.tris, t.verts, t.boundaries, listed, krGeom::eHoleFair, progress), 1);
        EXPECT_EQ(krSeamTest::Tables(*mesh).boundaries.size(), 2);
        EXPECT_EQ(mesh->getNumTriangles(), before + 6);
    }
    // Nothing listed: nothing changes.
    {
        auto mesh = holedGrid(6, 6, 0.0, {{3, 3, 1.1}});
        krSeamTest::Tables t(*mesh);
        krUtil::Progress progress;
        EXPECT_EQ(krGeom::meshHoleFill(*mesh, t.tris, t.verts, t.boundaries, kr::list<int>(), krGeom::eHoleFair,
                                       progress),
                  0);
    }
}

#if KR_HAVE_CGAL
TEST(MeshHoleFill, AgreesWithCgalRefineAndFair)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    using SM = CGAL::Surface_mesh<K::Point_3>;
    const int w = 16, h = 16;
    const double bend = 0.06;
    auto mesh = holedGrid(w, h, bend, {{8, 8, 3.6}});
    const int first = mesh->getNumVertices();
    const int tris = mesh->getNumTriangles();
    SM sm;
    std::vector<SM::Vertex_index> vi;
    for (int i = 0; i < first; ++i) {
        const float* p = mesh->getVerticesRaw() + 3 * i;
        vi.push_back(sm.add_vertex(K::Point_3(p[0], p[1], p[2])));
    }
    for (int i = 0; i < tris; ++i) {
        const int32_t* c = mesh->getTrianglesRaw() + 3 * i;
        sm.add_face(vi[size_t(c[0])], vi[size_t(c[1])], vi[size_t(c[2])]);
    }
    // The hole's border half-edge: on the border, next to the middle.
    SM::Halfedge_index hole;
    double best = 1e300;
    for (SM::Halfedge_index he : sm.halfedges()) {
        if (!sm.is_border(he))
            continue;
        const K::Point_3& p = sm.point(sm.source(he));
        const double d = (p.x() - 8) * (p.x() - 8) + (p.y() - 8) * (p.y() - 8);
        if (d < best) {
            best = d;
            hole = he;
        }
    }
    std::vector<SM::Face_index> patch;
    std::vector<SM::Vertex_index> added;
    CGAL::Polygon_mesh_processing::triangulate_refine_and_fair_hole(sm, hole, std::back_inserter(patch),
                                                                   std::back_inserter(added));
    double cgalDev = 0;
    for (SM::Vertex_index v : added) {
        const K::Point_3& p = sm.point(v);
        const double x = p.x() - w / 2.0, y = p.y() - h / 2.0;
        cgalDev += std::fabs(p.z() - bend * (x * x + y * y));
    }
    cgalDev /= double(std::max<size_t>(1, added.size()));

    FillResult ours = fillAll(std::move(mesh), krGeom::eHoleFair);
    ASSERT_EQ(ours.filled, 1);
    const int oursAdded = ours.vertices - first;
    // Similar density: both refine to the edge lengths around the hole.
    EXPECT_GT(oursAdded, int(added.size()) / 3);
    EXPECT_LT(oursAdded, int(added.size()) * 3);
    EXPECT_EQ(ours.triangles - tris, int(patch.size()) + 2 * (oursAdded - int(added.size())));
    // Fairness: the new vertices lie about as near the bowl as the peer's.
    const double oursDev = meanBowlDeviation(*ours.mesh, first, w, h, bend);
    EXPECT_LT(oursDev, 2.0 * cgalDev + 0.02);
}
#endif

// Random soups, every boundary loop asked for: the fill ends (a hang fails
// the program through the time limit) and leaves indices in range.
TEST(MeshHoleFill, RandomSoupsEndWithIndicesInRange)
{
    std::vector<krGeomTest::SoupCase> cases = krGeomTest::soupCases();
    // A hole with a tip where a second fan meets: deleting the tip left
    // that fan on a vertex that was gone.
    cases.push_back({146, false});
    for (const krGeomTest::SoupCase& c : cases) {
        auto mesh = krGeomTest::soup(c.seed, c.repeatedCorners);
        for (HoleQuality q : {krGeom::eHoleTriangulate, krGeom::eHoleFair}) {
            krSeamTest::Tables t(*mesh);
            kr::list<int> all;
            for (int i = 0; i < t.boundaries.size(); ++i)
                all.push_back(i);
            krUtil::Progress progress;
            krGeomTest::finishWithin("filling the holes of a soup", [&] {
                krGeom::meshHoleFill(*mesh, t.tris, t.verts, t.boundaries, all, q, progress);
            });
            const int32_t* tris = mesh->getTrianglesRaw();
            for (int32_t i = 0; i < 3 * mesh->getNumTriangles(); ++i)
                ASSERT_TRUE(tris[i] >= 0 && tris[i] < mesh->getNumVertices()) << c.name() << " quality " << q;
        }
    }
}
