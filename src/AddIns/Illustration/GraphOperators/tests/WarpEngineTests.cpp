// The warp engine: grids generated inside four boundaries, refinement,
// bias and perspective mapping, shading batches, point queries both ways,
// boundaries from the sample rectangle, snapshots and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "Base/OS/Pool.h"
#include "Base/OS/TaskQueue.h"
#include "Base/Utility/ThreadPool.h"
#include "Base/Utility/ThreadedTask.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

using epIllustration::WarpEngine;
using krLinear::Point2;
using krLinear::Point2Flt;

namespace warptest {

// Exposes the refinement sweep.
class SweepingEngine : public WarpEngine {
public:
    // Returns the residual of one sweep over the current grid. Callers need a generated grid
    // first, and compare the result with 0.001 to decide when to stop.
    float sweep() { return ellipticRefine(); }

protected:
    // Protected, so an instance cannot live on the stack or be deleted directly. Tests hold it
    // through kr::Reference, as engineOver does.
    ~SweepingEngine() override = default;
};

::Rect8f quad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    ::Rect8f r;
    // Corners go round the outline as x, y pairs, not row by row. The 100 square is written (0,0),
    // (0,100), (100,100), (100,0), so the side along y = 0 joins the first and the last corner.
    const float v[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    for (int i = 0; i < 8; ++i)
        r.p[i] = v[i];
    return r;
}

// Gives an engine with boundaries but no grid yet, so a test must call update() or generate()
// before it reads vertices or UVs. SweepingEngine is passed as E where a test has to sweep by
// hand.
template <class E = WarpEngine>
kr::Reference<E> engineOver(const ::Rect8f& sample)
{
    kr::Reference<E> e(new E);
    e->setSampleRect(sample);
    // The boundaries are built from the sample rectangle, so it has to be set before this call.
    e->initSplinesWithSampleRect(0, 0);
    return e;
}

// Builds the grid directly from the engine's own four boundaries, whether or not it is dirty,
// which lets a test choose the counts. A count of 0 leaves that direction to the automatic rule.
void generate(WarpEngine& e, int nu, int nv)
{
    e.generateGrid(e.getSpline(epIllustration::eWarpSpline0), e.getSpline(epIllustration::eWarpSpline1),
                   e.getSpline(epIllustration::eWarpSpline2), e.getSpline(epIllustration::eWarpSpline3), nu, nv);
}

const ::Rect8f square100 = ::Rect8f(0.f, 0.f, 100.f, 100.f);

TEST(WarpGrid, ARectangleGivesARegularGridWithExactCornerUVs)
{
    kr::Reference<WarpEngine> e = engineOver(square100);
    e->update();
    ASSERT_EQ(e->getNumU(), 25);  // a quarter of the boundary length
    ASSERT_EQ(e->getNumV(), 25);
    const int nU = e->getNumU(), nV = e->getNumV();
    const krGeom::MeshUV* uv = e->getGrid().getUVs();
    const krGeom::MeshVertex* v = e->getGrid().getVertices();
    // The four corners are compared exactly while inner points get a tolerance, because rounding
    // at a corner would pull in texels from beyond the texture's edge or miss the last ones.
    EXPECT_EQ(uv[0].u, 0.f);
    EXPECT_EQ(uv[0].v, 0.f);
    EXPECT_EQ(uv[nU - 1].u, 1.f);
    EXPECT_EQ(uv[nU - 1].v, 0.f);
    EXPECT_EQ(uv[(nV - 1) * nU].u, 0.f);
    EXPECT_EQ(uv[(nV - 1) * nU].v, 1.f);
    EXPECT_EQ(uv[nV * nU - 1].u, 1.f);
    EXPECT_EQ(uv[nV * nU - 1].v, 1.f);
    for (int r = 0; r < nV; ++r)
        for (int c = 0; c < nU; ++c) {
            // Vertices and UVs are stored row by row with nU entries per row, u growing along the
            // columns and v along the rows. With 25 columns, row 2, column 3 is entry 53.
            const int i = r * nU + c;
            EXPECT_NEAR(uv[i].u, float(c) / (nU - 1), 1e-5) << r << " " << c;
            EXPECT_NEAR(uv[i].v, float(r) / (nV - 1), 1e-5) << r << " " << c;
            EXPECT_NEAR(v[i].x, 100.0 * c / (nU - 1), 1e-3);
            EXPECT_NEAR(v[i].y, 100.0 * r / (nV - 1), 1e-3);
            EXPECT_EQ(v[i].z, 0.f);
        }
    const ilTile bound = e->getBoundTile();
    EXPECT_EQ(bound.x, 0);
    EXPECT_EQ(bound.y, 0);
    // The size is the plain difference of the extremes: vertices from 0 to 100 give 100, not 101.
    EXPECT_EQ(bound.nx, 100);
    EXPECT_EQ(bound.ny, 100);
    EXPECT_EQ(bound.nz, 1);
}

TEST(WarpGrid, ForcedCountsAreAtLeastFiveAndLoosenessThinsTheAutomaticOnes)
{
    kr::Reference<WarpEngine> e = engineOver(::Rect8f(0.f, 0.f, 200.f, 100.f));
    // Automatic counts start from a quarter of the side, 200 / 4 = 50 and 100 / 4 = 25. Looseness
    // 2 divides them to 25 and 12, the half being dropped; looseness 100 would leave 0, so the
    // minimum of 5 applies. In {7, 0} one direction is forced and the other stays automatic.
    struct Case {
        int nu, nv;
        double looseness;
        int wantU, wantV;
    } cases[] = {
        {3, 3, 1.0, 5, 5},    {7, 0, 1.0, 7, 25}, {0, 0, 1.0, 50, 25},
        {0, 0, 2.0, 25, 12},  {0, 0, 100.0, 5, 5},
        // A looseness that would divide the counts away is taken as 1.
        {0, 0, 0.0, 50, 25},  {0, 0, -3.0, 50, 25},
    };
    for (const Case& c : cases) {
        e->setGridLooseness(c.looseness);
        generate(*e, c.nu, c.nv);
        EXPECT_EQ(e->getNumU(), c.wantU) << c.nu << " " << c.looseness;
        EXPECT_EQ(e->getNumV(), c.wantV) << c.nv << " " << c.looseness;
        EXPECT_EQ(e->getGrid().getNumVertices(), c.wantU * c.wantV);
    }
}

TEST(WarpGrid, HugeBoundariesAreCappedInEachCountAndInTheirProduct)
{
    kr::Reference<WarpEngine> e = engineOver(::Rect8f(0.f, 0.f, 1.0e6f, 1.0e6f));
    e->update();
    EXPECT_LE(e->getNumU(), WarpEngine::kMaxGridCount);
    EXPECT_LE(e->getNumV(), WarpEngine::kMaxGridCount);
    // Widened before the multiplication so that two large counts cannot overflow an int and slip
    // under the limit. Uncapped, a side of 1.0e6 would ask for 250000 points, and the product
    // would be far beyond 32 bits.
    EXPECT_LE(int64_t(e->getNumU()) * e->getNumV(), WarpEngine::kMaxGridVertices);
    EXPECT_GE(e->getNumU(), 5);
    // The capped grid still spans the boundaries.
    const krGeom::MeshVertex* v = e->getGrid().getVertices();
    // The tolerance is a whole unit because neighbouring floats near 1.0e6 are already 0.0625
    // apart.
    EXPECT_NEAR(v[e->getNumU() * e->getNumV() - 1].x, 1.0e6, 1.0);
}

// First measures how many sweeps bring the residual down to 0.001, then checks that a refinement
// level gives exactly the grid that the same number of manual sweeps gives, stopping early once
// that residual is reached.
TEST(WarpGrid, RefinementSweepsUntilTheResidualIsSmallOrTheLevelIsReached)
{
    // A bulged top boundary makes the transfinite grid uneven.
    const ::Rect8f sample = quad(0, 0, 0, 100, 100, 100, 100, 0);
    kr::Reference<SweepingEngine> plain = engineOver<SweepingEngine>(sample);
    kr::vector<krLinear::Point>* row0 = nullptr;
    ASSERT_TRUE(plain->getSplinePoints(epIllustration::eWarpSpline1, &row0));
    // getSplinePoints hands back a pointer to the engine's own list, so the insert edits the
    // boundary in place. The new point at y = -40 lies outside the square, above the middle of the
    // side along y = 0.
    auto bulge = [](WarpEngine& e) {
        kr::vector<krLinear::Point>* list = nullptr;
        e.getSplinePoints(epIllustration::eWarpSpline1, &list);
        list->insert(list->begin() + 1, krLinear::Point(50, -40, 0));
        // Refit through the three points, as reading a stored engine does.
        kr::Reference<WarpEngine> snap(new WarpEngine);
        // The snapshot is taken after the insert, so the state written back includes the third
        // point.
        snap->cache(&e);
        snap->restore(&e);
        snap->restore(&e);
    };
    bulge(*plain);
    generate(*plain, 12, 12);
    // Count the sweeps a level-free refinement needs.
    std::vector<float> residuals;
    // The limit of 200 keeps the test finite if the sweeps do not converge; the assertion on the
    // last residual then fails.
    for (int i = 0; i < 200; ++i) {
        residuals.push_back(plain->sweep());
        if (residuals.back() <= 0.001f)
            break;
    }
    // More than one sweep must be needed, otherwise level 1 would already be converged and could
    // not be told apart from the higher levels.
    ASSERT_GT(residuals.size(), 1u);
    ASSERT_LE(residuals.back(), 0.001f);
    // Covers no refinement, levels that may stop short of convergence, and one five above the
    // measured count, where the residual has to end the sweeping before the level does.
    for (const int level : {0, 1, 3, int(residuals.size()) + 5}) {
        kr::Reference<SweepingEngine> ref = engineOver<SweepingEngine>(sample);
        bulge(*ref);
        generate(*ref, 12, 12);
        // If 30 sweeps were measured, level 3 means 3 manual sweeps, while level 35 means 30,
        // since the engine should stop at the small residual.
        const int sweeps = std::min<int>(level, int(residuals.size()));
        for (int i = 0; i < sweeps; ++i)
            ref->sweep();
        kr::Reference<SweepingEngine> e = engineOver<SweepingEngine>(sample);
        bulge(*e);
        // Set before generating, because refinement runs as part of the generation.
        e->setEllipticRefineLevel(level);
        generate(*e, 12, 12);
        const krGeom::MeshVertex *a = ref->getGrid().getVertices(), *b = e->getGrid().getVertices();
        // 144 is the 12 by 12 grid. Exact equality is intended: both engines perform the same
        // float operations in the same order, so a single extra or missing sweep shows up.
        for (int i = 0; i < 144; ++i) {
            ASSERT_EQ(a[i].x, b[i].x) << level << " " << i;
            ASSERT_EQ(a[i].y, b[i].y) << level << " " << i;
        }
    }
}

TEST(WarpGrid, AnEvenGridIsAFixedPointOfTheRefinement)
{
    kr::Reference<SweepingEngine> e = engineOver<SweepingEngine>(square100);
    generate(*e, 9, 9);
    // The bound is ten times tighter than the 0.001 stopping residual, so an even grid counts as
    // converged on its first sweep.
    EXPECT_LT(e->sweep(), 1e-4f);
}

TEST(WarpGrid, BiasSendsItsCoordinateToTheMiddle)
{
    kr::Reference<WarpEngine> e = engineOver(square100);
    // With false the bias is just stored and takes effect in the generation that follows; further
    // down, true applies it to a grid that already exists.
    e->setBias(Point2(0.25, 0.5), false);
    generate(*e, 5, 5);
    const krGeom::MeshUV* uv = e->getGrid().getUVs();
    for (int r = 0; r < 5; ++r) {
        // Five columns put the unbiased u values at 0, 0.25, 0.5, 0.75 and 1, so column 1 sits
        // exactly on the bias and must move to 0.5. The unbiased copy keeps 0.25.
        ASSERT_NEAR(e->getNoBiasUV()[r * 5 + 1].u, 0.25f, 1e-6);
        EXPECT_NEAR(uv[r * 5 + 1].u, 0.5f, 1e-5);
        // A bias of 0.5 leaves its axis alone, so v is compared exactly. The ends of the u axis
        // stay at 0 and 1 whatever the bias.
        EXPECT_EQ(uv[r * 5 + 1].v, e->getNoBiasUV()[r * 5 + 1].v);
        EXPECT_EQ(uv[r * 5].u, 0.f);
        EXPECT_NEAR(uv[r * 5 + 4].u, 1.f, 1e-6);
    }
    // Only a bias strictly inside (0, 1) and away from 0.5 shapes its axis.
    struct Case {
        double b;
        int column;
        float want;
    } cases[] = {{0.75, 3, 0.5f}, {0.5, 1, 0.25f}, {0.0, 1, 0.25f}, {1.0, 1, 0.25f}, {1.5, 1, 0.25f}, {-0.2, 3, 0.75f}};
    for (const Case& c : cases) {
        kr::Reference<WarpEngine> f = engineOver(square100);
        generate(*f, 5, 5);
        f->setBias(Point2(c.b, c.b), true);
        // Fetched again because the earlier pointer belongs to the other engine's grid, and after
        // setBias so that it shows the biased values.
        uv = f->getGrid().getUVs();
        EXPECT_NEAR(uv[c.column].u, c.want, 1e-5) << c.b;
        // Entry column * 5 is the first one of that row, so the same number checks v down the rows
        // as it checked u along the columns.
        EXPECT_NEAR(uv[c.column * 5].v, c.want, 1e-5) << c.b;
    }
}

TEST(WarpGrid, SettersMarkDirtyOnlyForANewValue)
{
    kr::Reference<WarpEngine> e = engineOver(square100);
    e->update();
    ASSERT_FALSE(e->isDirty());
    // These calls repeat values the engine already holds and must not cost a new generation. The
    // texture range at the end reaches up to 2 and must leave the grid clean as well.
    e->setBias(Point2(0.5, 0.5), true);
    e->setGridLooseness(1.0);
    e->setEllipticRefineLevel(0);
    e->setMappingMode(WarpEngine::eGridMapping);
    e->setSampleRect(square100);
    e->setUVRange(krLinear::Range1d(0, 2), krLinear::Range1d(0, 2));
    EXPECT_FALSE(e->isDirty());
    int calls = 0;
    // Lambdas without captures convert to plain function pointers, so the setters can share one
    // loop. Each one is given a value that differs from the current one.
    for (auto set : std::vector<void (*)(WarpEngine&)>{
             [](WarpEngine& w) { w.setBias(Point2(0.3, 0.5), false); },
             [](WarpEngine& w) { w.setGridLooseness(2.0); },
             [](WarpEngine& w) { w.setEllipticRefineLevel(4); },
             [](WarpEngine& w) { w.setMappingMode(WarpEngine::ePerspectiveMapping); },
             [](WarpEngine& w) { w.setSampleRect(::Rect8f(0.f, 0.f, 10.f, 10.f)); },
         }) {
        set(*e);
        EXPECT_TRUE(e->isDirty()) << calls;
        // Cleans the engine again so that the next setter is judged by itself and not by the flag
        // its predecessor left.
        e->update();
        EXPECT_FALSE(e->isDirty());
        ++calls;
    }
}

// Counts the generations a connected observer hears about.
struct Listener {
    // Holds the numbers in the order they arrived, so a repeated, missing or misordered
    // announcement changes the list.
    std::vector<int> heard;
    void onGrid(int n) { heard.push_back(n); }
};

TEST(WarpGrid, EachGenerationIsAnnouncedOnceAndACleanUpdateDoesNothing)
{
    kr::Reference<WarpEngine> e = engineOver(square100);
    Listener l;
    e->gridGenerated.connect(&l, &Listener::onGrid);
    e->update();
    e->update();
    e->translate(5, 0);
    e->update();
    generate(*e, 5, 5);
    // The second update finds a clean engine and adds nothing, the move leads to generation 2 at
    // the next update, and the direct call makes generation 3 although the engine was clean.
    EXPECT_EQ(l.heard, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(e->getNumGenerateGridCalls(), 3u);
}

TEST(WarpGrid, BoundariesThatCannotBeSampledLeaveNoGrid)
{
    kr::Reference<WarpEngine> e(new WarpEngine);
    krNUX::nuxCompactSpline none;
    e->generateGrid(none, none, none, none, 5, 5);
    EXPECT_EQ(e->getNumU(), 0);
    EXPECT_EQ(e->getGrid().getNumVertices(), 0);
    // Starting values that no successful query would give here, used to show that a failed query
    // leaves its outputs untouched.
    float u = -1, v = -1;
    EXPECT_FALSE(e->getUVFromPoint(Point2(1, 1), u, v, false));
    Point2 p(7, 7);
    EXPECT_FALSE(e->getPointFromUV(0.5f, 0.5f, p, false));
    EXPECT_EQ(u, -1.f);
    EXPECT_EQ(p, Point2(7, 7));
    // With no grid there is nothing to draw, so doWarp has to return before it uses the shader;
    // the null pointer makes any use of it show.
    e->doWarp(nullptr);
}

// The bound a window of the texture lands in, asked again for each piece a
// held drag draws, is the grid's as it is now: after a move and after the
// texture's range changes it is what a fresh engine in that state finds.
TEST(WarpGrid, TheWarpedBoundAskedAgainFollowsTheGridAndTheTextureRange)
{
    const auto same = [](const ilTile& a, const ilTile& b) {
        return a.x == b.x && a.y == b.y && a.nx == b.nx && a.ny == b.ny;
    };
    const epIllustration::TextureWindow whole{0, 0, 1, 1}, left{0, 0, 0.25, 1};
    kr::Reference<WarpEngine> e = engineOver(square100);
    e->update();
    const ilTile first = e->getWarpedBound(whole);
    ASSERT_GT(first.nx, 0);
    // A repeated question may be answered from a kept result, which has to equal the first answer.
    EXPECT_TRUE(same(e->getWarpedBound(whole), first));
    const ilTile leftBefore = e->getWarpedBound(left);
    e->translate(30, 40);
    e->update();
    const ilTile moved = e->getWarpedBound(whole);
    // The move is by whole units, so the bound shifts by exactly 30 and 40 and keeps its size.
    EXPECT_TRUE(same(moved, ilTile(first.x + 30, first.y + 40, 0, first.nx, first.ny, 1)))
        << moved.x << ", " << moved.y << " " << moved.nx << " x " << moved.ny;
    EXPECT_FALSE(same(e->getWarpedBound(left), leftBefore));
    // Half the texture over the same grid: its first quarter reaches half
    // the grid.
    e->getWarpedBound(left);
    // No update() follows on this engine: the bound has to follow the new range by itself, even
    // though the same window was asked for just before under the old range.
    e->setUVRange(krLinear::Range1d(0, 0.5), krLinear::Range1d(0, 1));
    kr::Reference<WarpEngine> fresh = engineOver(square100);
    fresh->translate(30, 40);
    fresh->setUVRange(krLinear::Range1d(0, 0.5), krLinear::Range1d(0, 1));
    fresh->update();
    // The window's 0.25 is half of a range that ends at 0.5, so it covers about 50 of the grid's
    // 100 units instead of about 25.
    const ilTile halved = e->getWarpedBound(left), expected = fresh->getWarpedBound(left);
    EXPECT_TRUE(same(halved, expected)) << halved.nx << " against " << expected.nx;
    EXPECT_GT(halved.nx, leftBefore.nx);
}

// ---------------------------------------------------------------- perspective

struct Oracle {
    // Corners in the order that quad() takes them. H is a 3 by 3 matrix stored row by row.
    float quad[8];
    double H[9];
};

Oracle readOracle()
{
    // Zeroed so that a missing or unreadable file leaves H[8] at 0, which the calling test takes
    // as its sign to stop.
    Oracle o{};
    const char* dir = std::getenv("KR_TEST_DATA_DIR");
    std::ifstream in(std::string(dir ? dir : ".") + "/data/perspective_oracle.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        // The first word of a line selects where its numbers go; lines with another first word are
        // ignored.
        s >> key;
        if (key == "quad")
            for (float& f : o.quad)
                s >> f;
        else if (key == "H")
            for (double& d : o.H)
                s >> d;
    }
    return o;
}

TEST(WarpPerspective, APerspectiveQuadGetsTheHomographyUVs)
{
    const Oracle o = readOracle();
    ASSERT_NE(o.H[8], 0.0) << "oracle file missing";
    const ::Rect8f sample =
        quad(o.quad[0], o.quad[1], o.quad[2], o.quad[3], o.quad[4], o.quad[5], o.quad[6], o.quad[7]);
    kr::Reference<WarpEngine> grid = engineOver(sample);
    kr::Reference<WarpEngine> persp = engineOver(sample);
    ASSERT_TRUE(persp->isPerspectiveTransform(false));
    persp->setMappingMode(WarpEngine::ePerspectiveMapping);
    // Both engines use the same quad and the same counts and differ just in mapping mode, so a
    // difference in UVs comes from the mapping.
    generate(*grid, 9, 9);
    generate(*persp, 9, 9);
    // Inverse of the homography that takes unit (u, v) to (x, y).
    const double* h = o.H;
    const double a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7], m = h[8];
    // This is the adjugate, the inverse without its division by the determinant. The common factor
    // cancels below, where both coordinates are divided by w.
    const double inv[9] = {e * m - f * k, c * k - b * m, b * f - c * e, f * g - d * m, a * m - c * g,
                           c * d - a * f, d * k - e * g, b * g - a * k, a * e - b * d};
    const krGeom::MeshVertex* v = persp->getGrid().getVertices();
    const krGeom::MeshUV* uv = persp->getGrid().getUVs();
    double worstGrid = 0;
    for (int i = 0; i < 81; ++i) {
        const double x = v[i].x, y = v[i].y;
        const double w = inv[6] * x + inv[7] * y + inv[8];
        const double u = (inv[0] * x + inv[1] * y + inv[2]) / w, t = (inv[3] * x + inv[4] * y + inv[5]) / w;
        EXPECT_NEAR(uv[i].u, u, 2e-4) << i;
        EXPECT_NEAR(uv[i].v, t, 2e-4) << i;
        // No bias has been set, so the biased and unbiased UVs must be identical.
        EXPECT_EQ(persp->getNoBiasUV()[i].u, uv[i].u);
        const krGeom::MeshUV& gu = grid->getGrid().getUVs()[i];
        worstGrid = std::max(worstGrid, std::fabs(gu.u - u) + std::fabs(gu.v - t));
    }
    // The plain grid mapping is not perspective for this quad.
    EXPECT_GT(worstGrid, 0.01);
}

TEST(WarpPerspective, StraightnessTests)
{
    kr::Reference<WarpEngine> square = engineOver(square100);
    EXPECT_TRUE(square->isAffineTransform(false));
    EXPECT_FALSE(square->isPerspectiveTransform(false));  // a parallelogram
    // The sides along y = 0 and y = 100 are parallel but 100 and 60 long, so opposite sides differ
    // and no affine map fits.
    kr::Reference<WarpEngine> trapezoid = engineOver(quad(0, 0, 20, 100, 80, 100, 100, 0));
    EXPECT_FALSE(trapezoid->isAffineTransform(false));
    EXPECT_TRUE(trapezoid->isPerspectiveTransform(false));
    kr::vector<krLinear::Point>* list = nullptr;
    trapezoid->getSplinePoints(epIllustration::eWarpSpline1, &list);
    // The added point lies on the straight side, so the shape is unchanged. With false the extra
    // point alone rules the side out; with true the side is judged by its shape and still passes.
    list->insert(list->begin() + 1, krLinear::Point(50, 0, 0));
    EXPECT_FALSE(trapezoid->isPerspectiveTransform(false));
    EXPECT_TRUE(trapezoid->isPerspectiveTransform(true));
    // A bow tie is no perspective quadrilateral.
    kr::Reference<WarpEngine> crossed = engineOver(quad(0, 0, 100, 100, 0, 100, 100, 0));
    // Two of its sides run along the diagonals and cross at (50, 50), so it is rejected even under
    // the more tolerant test.
    EXPECT_FALSE(crossed->isPerspectiveTransform(true));
}

// ---------------------------------------------------------------- shading

// Runs every task at once on the calling thread, counting them.
class CountingQueue : public krUtil::ThreadedTaskQueue {
public:
    void acquire() override {}
    // Takes ownership of the task and deletes it once it has run. Work is therefore finished when
    // submit returns, which is why wait() has nothing to do.
    void submit(krUtil::ThreadedTask* task) override
    {
        ++submitted;
        task->execute(0);
        delete task;
    }
    void wait() override {}
    void release() override {}
    int getNumThreads() override { return 1; }
    void setCancelObject(krUtil::Progress*) override {}
    bool cancelled() override { return false; }
    int submitted = 0;
};

// Installs a queue for the length of a scope and clears it on exit, also when an assertion returns
// early. It must be declared after the queue so that it is destroyed first and no dead queue stays
// installed.
struct InstalledQueue {
    explicit InstalledQueue(krUtil::ThreadedTaskQueue* q) { krUtil::ThreadedTaskQueue::install(q); }
    ~InstalledQueue() { krUtil::ThreadedTaskQueue::install(nullptr); }
};

// A source and a destination image of equal size, four interleaved bytes per pixel, so that one
// pixel can be handled as a single uint32_t.
struct Pixels {
    kr::TempReference<ilZTMemoryImg> src, dst;
    int w, h;
    Pixels(int width, int height) : w(width), h(height)
    {
        src = new ilZTMemoryImg(ilSize(w, h, 1, 4), ilTypeUChar, ilOrderInterleaved);
        dst = new ilZTMemoryImg(ilSize(w, h, 1, 4), ilTypeUChar, ilOrderInterleaved);
        src->accessDataPtrBegin();
        dst->accessDataPtrBegin();
        uint32_t* s = static_cast<uint32_t*>(src->getDataPtr());
        // Each pixel records its own position: x in bits 8 to 15, y in bits 0 to 7, the top byte
        // full. Pixel (40, 3) is 0xFF002803. Values stay unique for sizes up to 256.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                s[y * w + x] = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
        // Zero never occurs in the source, so a pixel that no triangle covered is recognisable in
        // the result.
        std::memset(dst->getDataPtr(), 0, size_t(w) * h * 4);
    }
    // Returns a shader with drawing already begun; the caller passes it to doWarp and calls
    // endDraw() before reading the pixels. Nearest filtering copies texels unblended, which the
    // exact comparisons depend on.
    kr::Reference<epIllustration::PolygonShader> shader()
    {
        kr::Reference<epIllustration::PolygonShader> s(new epIllustration::PolygonShader);
        EXPECT_TRUE(s->init(kr::TempReference<ilImage>(src.get()), ilTile(0, 0, 0, w, h, 1),
                            kr::TempReference<ilImage>(dst.get()), ilTile(0, 0, 0, w, h, 1)));
        s->beginDraw(0, 0, true,
                     epIllustration::createResampleFilter(epIllustration::eNearestFilter,
                                                          epIllustration::ResampleFilter::eClampToEdge));
        return s;
    }
    std::vector<uint32_t> out() const
    {
        const uint32_t* d = static_cast<const uint32_t*>(dst->getDataPtr());
        return std::vector<uint32_t>(d, d + size_t(w) * h);
    }
};

TEST(WarpShading, TrianglesGoOutInBatchesOfSixteenRowsAfterTheFirst)
{
    // R rows of vertices make R - 1 rows of cells. The first row of cells is one task and the rest
    // go out sixteen at a time: 18 rows give 17 = 1 + 16, two tasks, while 20 give 19 = 1 + 16 +
    // 2, three tasks.
    struct Case {
        int rows, tasks;
    } cases[] = {{5, 2}, {17, 2}, {18, 2}, {20, 3}, {34, 3}, {35, 4}};
    for (const Case& c : cases) {
        kr::Reference<WarpEngine> e = engineOver(square100);
        generate(*e, 5, c.rows);
        ASSERT_EQ(e->getNumV(), c.rows);
        CountingQueue queue;
        InstalledQueue installed(&queue);
        Pixels px(100, 100);
        kr::Reference<epIllustration::PolygonShader> shader = px.shader();
        e->doWarp(shader.get());
        shader->endDraw();
        EXPECT_EQ(queue.submitted, c.tasks) << c.rows;
    }
}

TEST(WarpShading, AnUnwarpedGridReproducesTheTexture)
{
    kr::Reference<WarpEngine> e = engineOver(square100);
    e->update();
    Pixels px(100, 100);
    kr::Reference<epIllustration::PolygonShader> shader = px.shader();
    e->doWarp(shader.get());
    shader->endDraw();
    const std::vector<uint32_t> out = px.out();
    const uint32_t* s = static_cast<const uint32_t*>(px.src->getDataPtr());
    int wrong = 0;
    // Mismatches are summed so that a failure reports one number instead of up to 10000 messages.
    for (int i = 0; i < 100 * 100; ++i)
        wrong += out[i] != s[i];
    EXPECT_EQ(wrong, 0);
}

TEST(WarpShading, AHalvedTextureRangeStretchesItsFirstHalf)
{
    kr::Reference<WarpEngine> e = engineOver(square100);
    e->setUVRange(krLinear::Range1d(0, 0.5), krLinear::Range1d(0, 1));
    e->update();
    Pixels px(100, 100);
    kr::Reference<epIllustration::PolygonShader> shader = px.shader();
    e->doWarp(shader.get());
    shader->endDraw();
    const std::vector<uint32_t> out = px.out();
    // Shifting by 8 recovers the source x. The centre of pixel 51 falls at 51.5 / 2 = 25.75, which
    // is texel 25, the same as 51 / 2 in integers. Row 40 stands for the others, as the stretch
    // runs along x.
    for (const int x : {0, 10, 51, 99})
        EXPECT_EQ((out[size_t(40) * 100 + x] >> 8) & 0xFF, uint32_t(x / 2)) << x;
}

// A grid whose middle rows fold back over the first ones.
kr::Reference<WarpEngine> foldedEngine()
{
    kr::Reference<WarpEngine> e = engineOver(quad(0, 0, 0, 200, 200, 200, 200, 0));
    for (const epIllustration::EWarpSplines side : {epIllustration::eWarpSpline0, epIllustration::eWarpSpline2}) {
        kr::vector<krLinear::Point>* list = nullptr;
        e->getSplinePoints(side, &list);
        // Read before the list is replaced. Both chosen sides are vertical, so a single x serves
        // all four new points.
        const double x = (*list)[0][0];
        // Down to y 190, back up to 10, down again to the far row.
        kr::vector<krLinear::Point> zigzag;
        const double ys[] = {0, 190, 10, 200};
        for (const double y : ys)
            zigzag.push_back(krLinear::Point(x, y, 0));
        // The two sides run in opposite directions round the outline: this one goes from y = 200
        // to 0. Without the reversal its end points would no longer meet the neighbouring sides.
        if (side == epIllustration::eWarpSpline0)
            std::reverse(zigzag.begin(), zigzag.end());
        *list = zigzag;
    }
    // Taken once both sides are replaced, so the refit covers the two zigzags together.
    kr::Reference<WarpEngine> snap(new WarpEngine);
    snap->cache(e.get());
    snap->restore(e.get());
    snap->restore(e.get());
    // 120 vertex rows make 119 rows of cells, which split into nine tasks, so folded parts that
    // overlap fall into different tasks.
    generate(*e, 40, 120);
    return e;
}

// Where the grid folds, several triangles cover the same pixel and the result depends on which is
// drawn last. The order must therefore hold when several workers share the tasks.
TEST(WarpShading, AFoldedGridShadesTheSameOnOneAndOnEightWorkers)
{
    kr::Reference<WarpEngine> e = foldedEngine();
    Pixels one(200, 200);
    {
        // The reference is drawn with no queue installed.
        kr::Reference<epIllustration::PolygonShader> shader = one.shader();
        e->doWarp(shader.get());
        shader->endDraw();
    }
    const std::vector<uint32_t> reference = one.out();
    // Declared before the queue so that it is destroyed after it, and installed before the queue
    // is created.
    krThread::Pool pool(8);
    krUtil::ThreadPool::install(&pool);
    krThread::TaskQueue queue;
    InstalledQueue installed(&queue);
    // Repeated because an ordering error between threads may not show in a single run. Fresh
    // images each time keep an earlier result from hiding a gap.
    for (int run = 0; run < 6; ++run) {
        Pixels many(200, 200);
        kr::Reference<epIllustration::PolygonShader> shader = many.shader();
        e->doWarp(shader.get());
        shader->endDraw();
        ASSERT_EQ(many.out(), reference) << run;
    }
    krUtil::ThreadPool::install(nullptr);
}

}  // namespace warptest
