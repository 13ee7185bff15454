// Regularising, clipping and cutting KCurve tessellations: counts against
// numpy's equal-chord resampling, piece ends against shapely's
// intersection and difference with a box, regions of boundary pixels
// anywhere on the page, and the strokes and copies made from the pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "KCurveTestDoc.h"
#include "KCurveUtilTestAccess.h"

using epCommonModel::KCurveOperator;
using epIllustration::KCurveUtil;
using epIllustration::LineSeg;
using epIllustration::PieceList;
using epIllustration::PointList;
using namespace kcurvetest;


using Access = epIllustration::KCurveUtilTestAccess;

namespace {

// Point lists with known geometry are resampled, cut by boxes and by pixel regions, and compared
// with reference results read from a data file. The lower-level steps are called through Access
// and return 1 for inside, -1 for outside and 0 for a mix; the operator tests then run cut, clip,
// the copies and the segment replacement on curves in a KDoc. Where strokes matter, a TestStrokes
// records which curves received one. Pieces are expected to hold 32 to 1024 points after a real
// cut, while uncut lists come back as they were.
struct Oracles {
    PointList zigzag, resampled;
    kr::vector<kr::pair<Point2, Point2>> inside, outside;
};

const Oracles& oracles()
{
    // Read once and shared by the tests. If the file can't be opened the lists stay empty, which
    // the tests catch by asserting the sizes before they index.
    static const Oracles o = [] {
        Oracles made;
        const char* dir = std::getenv("KR_TEST_DATA_DIR");
        std::ifstream in(std::string(dir ? dir : ".") + "/data/kcurve_oracles.txt");
        std::string name;
        int n = 0;
        // The file is a series of blocks, each a name and a count followed by that many records:
        // two numbers for the point lists, four for a piece's start and end.
        while (in >> name >> n) {
            for (int i = 0; i < n; ++i) {
                if (name == "zigzag" || name == "resampled") {
                    double x, y;
                    in >> x >> y;
                    (name == "zigzag" ? made.zigzag : made.resampled).push_back(Point2(x, y));
                } else {
                    double a, b, c, d;
                    in >> a >> b >> c >> d;
                    (name == "inside" ? made.inside : made.outside)
                        .push_back(kr::pair<Point2, Point2>(Point2(a, b), Point2(c, d)));
                }
            }
        }
        return made;
    }();
    return o;
}

PointList line(int n, double x0, double x1, double y)
{
    PointList p;
    // Both ends are included, so line(5, 10, 20, y) steps by 2.5. n must be at least 2, since the
    // division is by n - 1.
    for (int i = 0; i < n; ++i)
        p.push_back(Point2(x0 + (x1 - x0) * i / (n - 1), y));
    return p;
}

PointList wave()
{
    PointList p;
    // 101 vertices with y between 40 and 60. A box from 20 to 80 in y is therefore crossed at its
    // left and right sides alone, giving out, in, out.
    for (int x = 0; x <= 100; ++x)
        p.push_back(Point2(x, 50.0 + 10.0 * std::sin(x / 7.0)));
    return p;
}

// The boundary pixels of the filled pixel rectangle x0..x1 by y0..y1, sorted
// by row and column, as the mask converter lists them.
kr::vector<LineSeg> rectRegion(int x0, int y0, int x1, int y1)
{
    kr::vector<LineSeg> r;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // A pixel may lie on several sides at once, so flags are combined: a corner gets two,
            // and a region one pixel wide gets left and right together.
            int flags = 0;
            if (x == x0)
                flags |= LineSeg::eLeft;
            if (x == x1)
                flags |= LineSeg::eRight;
            if (y == y0)
                flags |= LineSeg::eBelow;
            if (y == y1)
                flags |= LineSeg::eAbove;
            // Pixels with no flag are interior and aren't listed. The square 10..20 gives 40
            // records out of its 121 pixels.
            if (flags)
                r.push_back(LineSeg(x, y, flags));
        }
    return r;
}

void expectRegular(const PieceList& pieces, const char* what)
{
    for (const PointList& p : pieces) {
        EXPECT_GE(p.size(), 32) << what;
        EXPECT_LE(p.size(), 1024) << what;
    }
}

}  // namespace

// ---- regularisation ----------------------------------------------------------------------

TEST(Regularise, CountsComeIntoThirtyTwoToTenTwentyFour)
{
    struct Case {
        int n;
        int want;
    } cases[] = {{40, 40}, {10, 32}, {2000, 1024}, {32, 32}, {1024, 1024}};
    for (const Case& c : cases) {
        PointList p = line(c.n, 0.0, 100.0, 5.0);
        // The return value is the change in the number of points: 10 grow to 32 for +22, and 2000
        // shrink to 1024 for -976.
        EXPECT_EQ(KCurveUtil::regularizePnts(p, 32, 1024), c.want - c.n) << c.n;
        ASSERT_EQ(p.size(), c.want) << c.n;
        // Resampling must keep both ends of the curve in place, whatever happens to the points
        // between.
        EXPECT_EQ(p.front(), Point2(0.0, 5.0));
        EXPECT_NEAR(p.back()[0], 100.0, 1e-9);
    }
}

TEST(Regularise, TenPointsResampleAtEqualChordLengthAsNumpyDoes)
{
    const Oracles& o = oracles();
    ASSERT_EQ(o.zigzag.size(), 10);
    ASSERT_EQ(o.resampled.size(), 32);
    PointList p = o.zigzag;
    KCurveUtil::regularizePnts(p, 32, 1024);
    ASSERT_EQ(p.size(), 32);
    // Comparing point by point also checks the spacing, which the count and the ends alone would
    // not.
    for (int i = 0; i < 32; ++i)
        EXPECT_LT(dist(p[i], o.resampled[i]), 1e-9) << i;
}

TEST(Regularise, DegenerateListsAndRepeatedEnds)
{
    // A single point has no length to resample along, so it is left alone and the change is 0.
    PointList one{Point2(1, 1)};
    EXPECT_EQ(KCurveUtil::regularizePnts(one, 32, 1024), 0);
    EXPECT_EQ(one.size(), 1);

    // The list has next to no length, yet it must still reach 32 points without dividing by that
    // length: three points become 32 equal ones, a change of 29.
    PointList same{Point2(4, 4), Point2(4, 4 + 1e-10), Point2(4, 4)};
    EXPECT_EQ(KCurveUtil::regularizePnts(same, 32, 1024), 29);
    ASSERT_EQ(same.size(), 32);
    for (const Point2& p : same)
        EXPECT_EQ(p, Point2(4, 4));

    // Copies of the ends go before the count is tested: 36 distinct points
    // with three extra copies at each end stay 36.
    PointList padded = line(36, 0.0, 35.0, 0.0);
    for (int k = 0; k < 3; ++k) {
        padded.insert(padded.begin(), Point2(0.0, 0.0));
        padded.push_back(Point2(35.0, 0.0));
    }
    // The list goes in with 42 points and loses the six copies. The 36 left are within 32 to 1024,
    // so nothing is resampled.
    EXPECT_EQ(KCurveUtil::regularizePnts(padded, 32, 1024), -6);
    EXPECT_EQ(padded.size(), 36);
}

// ---- the rectangle form --------------------------------------------------------------------

TEST(RectCut, MissingOrContainingBoxesKeepTheListAsItIs)
{
    const PointList p = line(5, 10.0, 20.0, 10.0);
    PieceList in, out;
    EXPECT_EQ(Access::cutRect(p, 30, 0, 40, 40, in, out), -1);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(in.empty());
    EXPECT_EQ(out[0], p);  // five points: not regularised
    // The same lists are passed again; out held a piece from the first call and must come back
    // empty, so the call replaces earlier results.
    EXPECT_EQ(Access::cutRect(p, 0, 0, 40, 40, in, out), 1);
    ASSERT_EQ(in.size(), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(in[0], p);
}

TEST(RectCut, OutInOutPiecesEndWhereShapelyCutsThem)
{
    const Oracles& o = oracles();
    ASSERT_EQ(o.inside.size(), 1);
    ASSERT_EQ(o.outside.size(), 2);
    PieceList in, out;
    // The box spans 30..70 by 20..80, and 0 says that pieces were found on both sides.
    ASSERT_EQ(Access::cutRect(wave(), 30, 20, 70, 80, in, out), 0);
    ASSERT_EQ(in.size(), 1);
    ASSERT_EQ(out.size(), 2);
    EXPECT_LT(dist(in[0].front(), o.inside[0].first), 1e-6);
    EXPECT_LT(dist(in[0].back(), o.inside[0].second), 1e-6);
    for (int k = 0; k < 2; ++k) {
        EXPECT_LT(dist(out[k].front(), o.outside[k].first), 1e-6) << k;
        EXPECT_LT(dist(out[k].back(), o.outside[k].second), 1e-6) << k;
    }
    // Consecutive pieces share their junction.
    EXPECT_LT(dist(out[0].back(), in[0].front()), 1e-9);
    EXPECT_LT(dist(in[0].back(), out[1].front()), 1e-9);
    // Cut pieces are brought into the usual range of counts, unlike the untouched five-point list
    // in the test before.
    expectRegular(in, "inside");
    expectRegular(out, "outside");
}

TEST(Classify, ShortPiecesAreDroppedAndAllDroppedGoesToTheLongerSide)
{
    // in, a 2-point excursion of length 1 (under 5 percent of 40), in.
    PointList p;
    kr::vector<int> sides;
    for (int x = 0; x <= 40; ++x) {
        p.push_back(Point2(x, 0));
        // The single outside vertex at x = 20 splits the line into inside runs on both sides of
        // it.
        sides.push_back(x == 20 ? -1 : 1);
    }
    PieceList in, out;
    // With the excursion dropped, only inside pieces remain, so the result is 1 and not 0,
    // although there are two pieces.
    EXPECT_EQ(Access::classify(p, sides, in, out), 1);
    EXPECT_EQ(in.size(), 2);
    EXPECT_TRUE(out.empty());

    // Alternating sides: every piece is short, so all are dropped and the
    // whole list goes to the side with the greater length, inside on a tie.
    for (auto [n, want] : {kr::pair<int, int>(30, -1), kr::pair<int, int>(31, 1)}) {
        PointList q;
        kr::vector<int> s;
        for (int i = 0; i < n; ++i) {
            q.push_back(Point2(i, 0));
            // Sides start inside, so 30 points end on an outside one and 31 on an inside one; that
            // last point is what changes the winner.
            s.push_back(i % 2 == 0 ? 1 : -1);
        }
        PieceList i2, o2;
        EXPECT_EQ(Access::classify(q, s, i2, o2), want) << n;
        const PieceList& whole = want > 0 ? i2 : o2;
        ASSERT_EQ(whole.size(), 1) << n;
        EXPECT_EQ(whole[0], q);
        EXPECT_TRUE((want > 0 ? o2 : i2).empty());
    }

    // Only boundary points: one outside piece, not filtered.
    const PointList tiny{Point2(0, 0), Point2(1, 0), Point2(2, 0)};
    PieceList i3, o3;
    // A side of 0 marks a point on a boundary pixel. With no point clearly inside, the list counts
    // as outside.
    EXPECT_EQ(Access::classify(tiny, {0, 0, 0}, i3, o3), -1);
    ASSERT_EQ(o3.size(), 1);
    EXPECT_EQ(o3[0], tiny);
}

// ---- the region form -----------------------------------------------------------------------

TEST(RegionSide, BoundaryRecordsCountCrossings)
{
    const kr::vector<LineSeg> r = rectRegion(10, 10, 20, 20);
    struct Case {
        int col, row, side;
    } cases[] = {{5, 15, -1}, {10, 15, 0}, {15, 15, 1}, {20, 15, 0}, {25, 15, -1},
                 {15, 10, 0}, {15, 5, -1}, {15, 25, -1}, {9, 15, -1}};
    // Boundary pixels belong to the region's edge and give 0, so (10, 15) is 0 while its neighbour
    // (9, 15) is already outside. (15, 5) has records in its column but none in its row.
    for (const Case& c : cases)
        EXPECT_EQ(Access::pixelSide(c.col, c.row, r), c.side) << c.col << "," << c.row;
}

TEST(RegionCut, OutInOutAgreesWithTheBoxWithinTwoPixels)
{
    // The region covers the pixels 30 .. 69 by 20 .. 79: the box 30 .. 70.
    const kr::vector<LineSeg> r = rectRegion(30, 20, 69, 79);
    PieceList in, out;
    ASSERT_EQ(Access::cutRegion(wave(), r, in, out), 0);
    ASSERT_EQ(in.size(), 1);
    ASSERT_EQ(out.size(), 2);
    const Oracles& o = oracles();
    // A region is known only to whole pixels, so its cuts are allowed two pixels of error where
    // the box form is held to 1e-6.
    EXPECT_LT(dist(in[0].front(), o.inside[0].first), 2.0);
    EXPECT_LT(dist(in[0].back(), o.inside[0].second), 2.0);
    // The outer ends aren't cuts and must stay the exact first and last vertices.
    EXPECT_EQ(out[0].front(), wave().front());
    EXPECT_EQ(out[1].back(), wave().back());
    // The junctions may be off the true crossing, but both neighbours must use the same point or a
    // gap would open.
    EXPECT_LT(dist(out[0].back(), in[0].front()), 1e-9);
    EXPECT_LT(dist(in[0].back(), out[1].front()), 1e-9);
    expectRegular(in, "inside");
    expectRegular(out, "outside");
}

TEST(RegionCut, WorksLeftOfAndAboveThePage)
{
    // The same crossing moved by (-200, -300): the raster must span the
    // polyline's box, not start at the page's origin.
    PointList p = wave();
    for (Point2& q : p)
        q = Point2(q[0] - 200.0, q[1] - 300.0);
    // The region of the last test moved the same way: 30 - 200 = -170 and 69 - 200 = -131 across,
    // 20 - 300 = -280 and 79 - 300 = -221 up.
    const kr::vector<LineSeg> r = rectRegion(-170, -280, -131, -221);
    PieceList in, out;
    ASSERT_EQ(Access::cutRegion(p, r, in, out), 0);
    ASSERT_EQ(in.size(), 1);
    ASSERT_EQ(out.size(), 2);
    const Oracles& o = oracles();
    EXPECT_LT(dist(in[0].front(), Point2(o.inside[0].first[0] - 200.0, o.inside[0].first[1] - 300.0)), 2.0);
    EXPECT_LT(dist(in[0].back(), Point2(o.inside[0].second[0] - 200.0, o.inside[0].second[1] - 300.0)), 2.0);
}

TEST(RegionCut, AnEmptyRegionLeavesEverythingOutside)
{
    PieceList in, out;
    EXPECT_EQ(Access::cutRegion(wave(), kr::vector<LineSeg>(), in, out), -1);
    EXPECT_TRUE(in.empty());
    ASSERT_EQ(out.size(), 1);
    // The wave's 101 vertices already lie within 32 to 1024, so the count is unchanged.
    EXPECT_EQ(out[0].size(), 101);
    // A dense polyline comes back vertex for vertex, not resampled along
    // the pixels of a raster.
    const PointList dense = line(200, 0.0, 19.9, 5.0);
    // The vertices are 0.1 apart, ten to a pixel; a list rebuilt from pixels would hold about 20
    // points instead of 200.
    EXPECT_EQ(Access::cutRegion(dense, kr::vector<LineSeg>(), in, out), -1);
    EXPECT_TRUE(in.empty());
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], dense);
}

TEST(RegionCut, SegmentPixelsAreThePixelsUnderTheSegment)
{
    // A raster of 101 columns: the segment from x = 50 to x = 90 covers
    // columns 50 to 90, in either direction.
    kr::vector<int> cols, rows;
    Access::scan(Point2(50, 0), Point2(90, 0), 101, 1, cols, rows);
    ASSERT_FALSE(cols.empty());
    EXPECT_EQ(cols.front(), 50);
    EXPECT_EQ(cols.back(), 90);
    // Both end pixels are included: 90 - 50 + 1 = 41.
    EXPECT_EQ(cols.size(), 41);
    // Emptied by hand so that the second scan's front and back can be judged on their own.
    cols.clear();
    rows.clear();
    // Reported from start to end even when the converter runs backwards.
    Access::scan(Point2(90, 0), Point2(50, 0), 101, 1, cols, rows);
    ASSERT_FALSE(cols.empty());
    EXPECT_EQ(cols.front(), 90);
    EXPECT_EQ(cols.back(), 50);
}

// ---- cut and clip on operators --------------------------------------------------------------

TEST(CutOperators, ARegionContainingTheCurveKeepsItInsideOrDeletesIt)
{
    KDoc d;
    const kr::vector<LineSeg> r = rectRegion(0, 0, 200, 200);
    KCurveOperator* op = d.op(line(40, 20.0, 120.0, 60.0));
    kr::vector<KCurveOperator*> in, out;
    EXPECT_EQ(KCurveUtil::cut(op, r, in, out), 1);
    ASSERT_EQ(in.size(), 1);
    // The operator that went in is itself the inside result; no copy takes its place.
    EXPECT_EQ(in[0], op);
    EXPECT_TRUE(out.empty());

    epCommonModel::NurbsCurve* curve = op->getFirstNurbs();
    ASSERT_NE(curve, nullptr);
    // clip removes the curve, so the id is taken beforehand and looked up in the group afterwards
    // instead of touching the old pointer.
    const uint64_t id = curve->getId();
    PieceList pieces;
    // Unlike cut, clip hands back the inside part as point lists. With nothing left outside, the
    // operator has no remainder to keep.
    EXPECT_EQ(KCurveUtil::clip(op, r, pieces, out), 1);
    EXPECT_EQ(d.group->getEntity(epKernel::EntityKey(id)), nullptr);
    EXPECT_TRUE(out.empty());
}

TEST(CutOperators, EveryPieceOfOneClassSurvivesJoined)
{
    // Inside the tile but for a spike one pixel out of it at x = 50: the
    // spike's piece is too short to keep, which leaves two inside pieces.
    KDoc d;
    PointList p;
    for (int x = 10; x <= 90; ++x)
        p.push_back(Point2(x, x == 50 ? 21.0 : 40.0));
    KCurveOperator* op = d.op(p);
    kr::vector<KCurveOperator*> in, out;
    // The tile is given by origin and size, so it spans 22 to 82 in y: the line at 40 is inside
    // and the spike's tip at 21 lies one unit below.
    ASSERT_EQ(KCurveUtil::cut(op, ilTile(0, 22, 100, 60), in, out), 1);
    ASSERT_EQ(in.size(), 1);
    const PointList kept = tess(op);
    ASSERT_FALSE(kept.empty());
    // Both ends of the full line must remain: keeping just one of the two inside pieces would lose
    // the half on the other side of x = 50.
    EXPECT_EQ(kept.front(), p.front());
    EXPECT_LT(dist(kept.back(), p.back()), 1e-9);

    // And outside: a curve that dips one pixel into the tile.
    KCurveOperator* above = d.op(p);
    // This tile ends at y = 22, so now the tip at 21 is the only part inside, and the line at 40
    // lies outside.
    ASSERT_EQ(KCurveUtil::cut(above, ilTile(0, 0, 100, 22), in, out), -1);
    ASSERT_EQ(out.size(), 1);
    const PointList outside = tess(above);
    EXPECT_EQ(outside.front(), p.front());
    EXPECT_LT(dist(outside.back(), p.back()), 1e-9);
}

TEST(CutOperators, ACurveTheRegionDoesNotCrossIsLeftAsItWas)
{
    // Vertices closer than a pixel, as a drawn or an opened curve has them:
    // thinned along the raster and put back, they were fitted again to
    // another curve, which drew other pixels though nothing was cut.
    PointList dense;
    // Steps of 0.2 put about five vertices in a pixel. The curve covers x from 20 to 32.6 and y
    // from 57 to 63, clear of the first region and well within the second.
    for (int i = 0; i < 64; ++i)
        dense.push_back(Point2(20.0 + 0.2 * i, 60.0 + 3.0 * std::sin(i / 9.0)));
    const struct {
        const char* name;
        kr::vector<LineSeg> region;
        int result;
    } cases[] = {{"outside", rectRegion(60, 8, 106, 20), -1}, {"inside", rectRegion(0, 0, 200, 200), 1}};
    for (const auto& c : cases) {
        KDoc d;
        KCurveOperator* op = d.op(dense);
        const PointList before = tess(op);
        ASSERT_NE(op->getFirstNurbs(), nullptr);
        // A copy, because the cut below may replace the spline; a reference would compare the new
        // curve with itself.
        const krNUX::nuxCompactSpline spline = op->getFirstNurbs()->getSpline();
        PieceList in, out;
        // The cut is first tried on the bare point list, so a failure shows whether the list or
        // the operator step altered the curve.
        EXPECT_EQ(Access::cutRegion(before, c.region, in, out), c.result) << c.name;
        ASSERT_EQ((c.result > 0 ? in : out).size(), 1) << c.name;
        EXPECT_EQ((c.result > 0 ? in : out)[0], before) << c.name;

        kr::vector<KCurveOperator*> inOps, outOps;
        EXPECT_EQ(KCurveUtil::cut(op, c.region, inOps, outOps), c.result) << c.name;
        ASSERT_EQ((c.result > 0 ? inOps : outOps).size(), 1) << c.name;
        EXPECT_EQ(tess(op), before) << c.name;
        ASSERT_NE(op->getFirstNurbs(), nullptr);
        const krNUX::nuxCompactSpline& now = op->getFirstNurbs()->getSpline();
        // Control points are compared exactly: even a close refit of the same vertices would move
        // them slightly and be caught.
        ASSERT_EQ(now.getNumCVs(), spline.getNumCVs()) << c.name;
        for (int j = 0; j < now.getNumCVs(); ++j) {
            EXPECT_EQ(now.CV(j)[0], spline.CV(j)[0]) << c.name << " " << j;
            EXPECT_EQ(now.CV(j)[1], spline.CV(j)[1]) << c.name << " " << j;
        }
    }
}

TEST(CutOperators, AMixedCutGivesEveryPieceACurveWithStrokes)
{
    KDoc d;
    // Declared after the document, so it is destroyed first: the table of addresses is emptied and
    // the former services are back before the curves go away.
    TestStrokes strokes;
    PointList p = wave();
    KCurveOperator* op = d.op(p);
    // The entry itself matters as much as its value: it makes findStroke report a stroke for the
    // source curve, one that isn't a guide.
    strokeTable()[op->getFirstNurbs()].guide = false;
    kr::vector<KCurveOperator*> in, out;
    ASSERT_EQ(KCurveUtil::cut(op, ilTile(30, 20, 40, 60), in, out), 0);
    ASSERT_EQ(out.size(), 2);
    ASSERT_EQ(in.size(), 1);
    // The original operator is reused for the first outside piece, at the curve's start, and the
    // other two pieces get new operators.
    EXPECT_EQ(out[0], op);
    EXPECT_EQ(tess(op).front(), p.front());
    EXPECT_LT(dist(tess(out[1]).back(), p.back()), 1e-9);
    // The new operators got strokes, registered for rasterising.
    for (KCurveOperator* o : {out[1], in[0]}) {
        auto it = strokeTable().find(o->getFirstNurbs());
        ASSERT_NE(it, strokeTable().end());
        EXPECT_TRUE(it->second.registered);
    }
}

// ---- strokes and copies ---------------------------------------------------------------------

TEST(Copies, RadialAndBilateralMaps)
{
    // The offset from the centre, (100, 0), turns by 90 degrees into (0, 100). The tolerance
    // covers the cosine of 90 degrees, which isn't exactly 0 in floating point.
    EXPECT_LT(dist(KCurveUtil::radialPoint(Point2(200, 100), Point2(100, 100), 90.0), Point2(100, 200)), 1e-9);
    // At 0 degrees the mirror line is the vertical through the centre: x goes from 50 right of it
    // to 50 left, and y stays.
    EXPECT_LT(dist(KCurveUtil::bilateralPoint(Point2(150, 120), Point2(100, 100), 0.0), Point2(50, 120)), 1e-9);
    // At 45 degrees the mirror line runs at 45 degrees too: (1, 0) to (0, 1).
    EXPECT_LT(dist(KCurveUtil::bilateralPoint(Point2(101, 100), Point2(100, 100), 45.0), Point2(100, 101)), 1e-9);
}

TEST(Copies, ARadialCopyIsANewStrokeThroughTheMappedVertices)
{
    KDoc d;
    TestStrokes strokes;
    KCurveOperator* op = d.op(line(40, 200.0, 300.0, 100.0));
    strokeTable()[op->getFirstNurbs()].guide = false;
    const kr::vector<epKernel::Entity*> made = KCurveUtil::createRadialCurve(op, Point2(100, 100), 90.0, d.group.get());
    // The angle stands for one rotation, so one stroke comes back and the original isn't in the
    // list.
    ASSERT_EQ(made.size(), 1);
    // In these services the stroke is the curve itself, which is why it can be turned back into
    // its curve and from there into the operator.
    KCurveOperator* copy = KCurveOperator::getCurveOperator(epCommonModel::NurbsCurve::getAsNurbsCurve(made[0]));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, op);
    // The first vertex, (200, 100), turned by 90 degrees about (100, 100).
    EXPECT_LT(dist(tess(copy).front(), Point2(100, 200)), 1e-9);
    EXPECT_TRUE(strokeTable()[made[0]].registered);
}

TEST(Copies, BoundaryGuideCurvesRunBottomRightTopLeft)
{
    KDoc d;
    TestStrokes strokes;
    const kr::vector<KCurveOperator*> made = KCurveUtil::createBoundaryGuideCurves(d.group.get(), 800, 600);
    ASSERT_EQ(made.size(), 4);
    // Each side starts where the one before it ends, and the fourth returns to the origin, so the
    // guides form a closed outline of 800 x 600.
    const Point2 ends[4][2] = {{{0, 0}, {800, 0}}, {{800, 0}, {800, 600}}, {{800, 600}, {0, 600}}, {{0, 600}, {0, 0}}};
    for (int k = 0; k < 4; ++k) {
        const PointList v = tess(made[k]);
        ASSERT_EQ(v.size(), 32) << k;
        EXPECT_LT(dist(v.front(), ends[k][0]), 1e-9) << k;
        EXPECT_LT(dist(v.back(), ends[k][1]), 1e-9) << k;
        auto it = strokeTable().find(made[k]->getFirstNurbs());
        ASSERT_NE(it, strokeTable().end()) << k;
        // Guide curves get a stroke marked as a guide, but they aren't registered for rasterising,
        // unlike the strokes of cut pieces and copies.
        EXPECT_TRUE(it->second.guide);
        EXPECT_FALSE(it->second.registered);
    }
}

// A warp that doubles x over the sample square (0, 0)-(100, 100).
kr::Reference<epIllustration::WarpEngine> stretchX()
{
    kr::Reference<epIllustration::WarpEngine> e(new epIllustration::WarpEngine);
    e->setXformValues(Point2(0, 0), Point2(0, 0), krLinear::Vector2(2, 1), 0.0, false);
    // The stretch and the sample square are both set before update(), and the engine is used after
    // it.
    e->updateSampleRect(::Rect8f(0.f, 0.f, 100.f, 100.f));
    e->update();
    return e;
}

TEST(Copies, WarpsMoveEveryPointThroughTheEngine)
{
    KDoc d;
    KCurveOperator* op = d.op(line(40, 10.0, 90.0, 30.0));
    kr::Reference<epIllustration::WarpEngine> engine = stretchX();

    // The output starts with a leftover point; the size check below proves that it is replaced and
    // not added to.
    PointList before, out{Point2(1, 1)};
    op->getTess()->getVertices(before);
    ASSERT_TRUE(KCurveUtil::warp(op->getTess(), engine.get(), out));
    ASSERT_EQ(out.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(out[i][0], 2 * before[i][0], 1e-3) << i;
        EXPECT_NEAR(out[i][1], before[i][1], 1e-3) << i;
    }

    epCommonModel::NurbsCurve* curve = op->getFirstNurbs();
    ASSERT_NE(curve, nullptr);
    krNUX::nuxCompactSpline warped;
    ASSERT_TRUE(KCurveUtil::warp(curve, engine.get(), warped));
    const krNUX::nuxCompactSpline& original = curve->getSpline();
    // The curve is warped control point by control point, so the count must stay the same for the
    // comparison that follows.
    ASSERT_EQ(warped.getNumCVs(), original.getNumCVs());
    for (int j = 0; j < warped.getNumCVs(); ++j) {
        EXPECT_NEAR(warped.CV(j)[0], 2 * original.CV(j)[0], 1e-3) << j;
        EXPECT_NEAR(warped.CV(j)[1], original.CV(j)[1], 1e-3) << j;
    }

    kr::vector<epCommonModel::Point3d*> points;
    // The warp acts in the plane: (25, 50, 7) becomes (50, 50, 7). The third coordinates, 7 and
    // -1, are compared exactly because they must pass through.
    points.push_back(epCommonModel::Point3d::create(krLinear::Point(25, 50, 7), d.group.get(), 6).get());
    points.push_back(epCommonModel::Point3d::create(krLinear::Point(80, 10, -1), d.group.get(), 6).get());
    kr::vector<krLinear::PointFlt> moved{krLinear::PointFlt(9.f, 9.f, 9.f)};
    ASSERT_TRUE(KCurveUtil::warp(points, engine.get(), moved));
    ASSERT_EQ(moved.size(), 2);
    EXPECT_NEAR(moved[0][0], 50.f, 1e-3);
    EXPECT_NEAR(moved[0][1], 50.f, 1e-3);
    EXPECT_EQ(moved[0][2], 7.f);
    EXPECT_NEAR(moved[1][0], 160.f, 1e-3);
    EXPECT_EQ(moved[1][2], -1.f);

    PointList untouched{Point2(1, 1)};
    // Without an engine the call fails and leaves the caller's list as it was.
    EXPECT_FALSE(KCurveUtil::warp(op->getTess(), nullptr, untouched));
    EXPECT_EQ(untouched.size(), 1);
}

// ---- transforms -----------------------------------------------------------------------------

TEST(BestTransform, FramesOfThreeTwoAndOnePoints)
{
    // Points are row vectors, multiplied from the left; the other order would need the transposed
    // matrix.
    auto apply = [](const krLinear::AffineMatrix2& m, const Point2& p) { return p * m; };
    krLinear::AffineMatrix2 m;
    // A triangle moved by a general affine map is recovered exactly.
    const PointList src{Point2(0, 0), Point2(10, 0), Point2(0, 5), Point2(3, 3)};
    PointList dst;
    // A map with shear and unequal scale: (10, 0) goes to (27, -11). Three points off one line fix
    // its six numbers, and the fourth, (3, 3) to (16, 5), checks them.
    for (const Point2& p : src)
        dst.push_back(Point2(2 * p[0] + p[1] + 7, -p[0] + 3 * p[1] - 1));
    ASSERT_TRUE(KCurveUtil::getBestTranform(src, dst, m));
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(dist(apply(m, src[i]), dst[i]), 1e-9) << i;

    // Collinear lists fall back to the two-point frame: a rotation by 90
    // degrees and a doubling about the first point.
    const PointList a{Point2(1, 1), Point2(2, 1), Point2(3, 1)};
    const PointList b{Point2(5, 5), Point2(5, 7), Point2(5, 9)};
    ASSERT_TRUE(KCurveUtil::getBestTranform(a, b, m));
    // Steps of (1, 0) become steps of (0, 2), and a line says nothing about shear, so a rotation
    // with one scale is the whole answer.
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(dist(apply(m, a[i]), b[i]), 1e-9) << i;

    // One point, or all points the same: a pure translation.
    const PointList same{Point2(1, 1), Point2(1, 1), Point2(1, 1)};
    const PointList moved{Point2(4, 6), Point2(4, 6), Point2(4, 6)};
    for (const PointList* s : {&same}) {
        ASSERT_TRUE(KCurveUtil::getBestTranform(*s, moved, m));
        EXPECT_LT(dist(apply(m, Point2(0, 0)), Point2(3, 5)), 1e-9);
        // The second probe lies 10 away from the first and must land 10 away as well, which rules
        // out any rotation or scale beside the shift by (3, 5).
        EXPECT_LT(dist(apply(m, Point2(10, 0)), Point2(13, 5)), 1e-9);
    }
}

// ---- segments -------------------------------------------------------------------------------

TEST(Segments, StartAndEndIndicesNeverCoincide)
{
    KDoc d;
    // The curve runs along x = 0 .. 100 over [0, 1], and the tessellations
    // along it.
    kr::Reference<epCommonModel::NurbsCurve> curve =
        epCommonModel::NurbsCurve::create(straight(Point2(0, 0), Point2(100, 0)), d.group.get(), 6);
    struct Case {
        int vertices;
        double t0, t1;
        int start, end;  // -1: no segment
    } cases[] = {
        {11, 0.2, 0.6, 2, 6},
        {11, 0.5, 0.5, 5, 6},    // coincident: the end moves on
        {11, 1.0, 1.0, 9, 10},   // at the last vertex the start moves back
        {11, 0.0, 0.0, 0, 1},
        {2, 0.4, 0.4, 0, 1},
        {1, 0.0, 1.0, -1, -1},   // a single vertex holds no segment
    };
    for (const Case& c : cases) {
        // line() can't make a single point, since it divides by the count less one.
        PointList v = c.vertices == 1 ? PointList{Point2(50, 0)} : line(c.vertices, 0.0, 100.0, 0.0);
        kr::Reference<epCommonModel::Polyline2d> tessellation = epCommonModel::Polyline2d::create(v, d.group.get(), 6);
        int start = 0, middle = 0, end = 0;
        // With 11 vertices 10 apart, t = 0.2 lies at x = 20 and gives index 2, and t = 0.6 gives
        // index 6.
        KCurveUtil::getSegPointIndices(tessellation.get(), curve.get(), c.t0, c.t1, 2.0, start, middle, end);
        EXPECT_EQ(start, c.start) << c.vertices << " " << c.t0 << " " << c.t1;
        EXPECT_EQ(end, c.end) << c.vertices << " " << c.t0 << " " << c.t1;
        // A start of -1 means that no segment was found, so the order of the indices is checked
        // for the other cases only.
        if (c.start >= 0) {
            EXPECT_NE(start, end);
            EXPECT_GE(middle, start);
            EXPECT_LE(middle, end);
        }
    }
    // A curve that cannot be evaluated places no segment.
    kr::Reference<epCommonModel::NurbsCurve> blank = epCommonModel::NurbsCurve::create(d.group.get(), 6);
    kr::Reference<epCommonModel::Polyline2d> tessellation =
        epCommonModel::Polyline2d::create(line(11, 0.0, 100.0, 0.0), d.group.get(), 6);
    // Starting from 0 shows that the -1 values below are written by the call.
    int start = 0, middle = 0, end = 0;
    KCurveUtil::getSegPointIndices(tessellation.get(), blank.get(), 0.2, 0.6, 2.0, start, middle, end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(middle, -1);
    EXPECT_EQ(end, -1);
}

TEST(Segments, ReplacingAMiddleSegmentGivesThreeOperatorsAlongTheCurve)
{
    KDoc d;
    TestStrokes strokes;
    KCurveOperator* op = d.op(line(101, 0.0, 100.0, 0.0));
    epCommonModel::NurbsCurve* base = op->getFirstNurbs();
    // Over [0, 1] on a straight line of length 100 the parameter is x / 100, so the segment from
    // 0.3 to 0.6 runs from x = 30 to x = 60.
    base->replaceSpline(straight(Point2(0, 0), Point2(100, 0)));
    strokeTable()[base].guide = false;
    const kr::Reference<epCommonModel::CurveSegmentData> middle(
        new epCommonModel::CurveSegmentData(nullptr, base, nullptr, 0.3, nullptr, nullptr, 0.6, nullptr));
    // The replacement arches over the segment.
    PointList arch;
    for (int i = 0; i <= 40; ++i) {
        const double x = 30.0 + 30.0 * i / 40.0;
        // Half a sine wave: 0 at x = 30, the crest of 20 at x = 45 and back to 0 at x = 60, so the
        // ends meet the curve that remains.
        arch.push_back(Point2(x, 20.0 * std::sin(std::numbers::pi * i / 40.0)));
    }
    kr::Reference<epCommonModel::Polyline2d> replacement = epCommonModel::Polyline2d::create(arch, d.group.get(), 6);

    kr::vector<KCurveOperator*> out;
    KCurveUtil::splitAndReplace({middle.get()}, {replacement.get()}, out);
    ASSERT_EQ(out.size(), 3);
    // The original operator keeps the part before the segment; the replacement and the rest follow
    // in order along the curve.
    EXPECT_EQ(out[0], op);
    const PointList first = tess(out[0]), second = tess(out[1]), third = tess(out[2]);
    EXPECT_LT(dist(first.front(), Point2(0, 0)), 1e-9);
    // The ends at the cut are held to 2 units only, while the outer ends and those of the
    // replacement must be exact.
    EXPECT_LT(dist(first.back(), Point2(30, 0)), 2.0);
    EXPECT_LT(dist(second.front(), arch.front()), 1e-9);
    EXPECT_LT(dist(second.back(), arch.back()), 1e-9);
    double top = 0.0;
    for (const Point2& p : second)
        top = std::max(top, p[1]);
    // The tolerance allows for a tessellation whose vertices don't fall exactly on the crest; a
    // replacement flattened to the old line would give 0.
    EXPECT_NEAR(top, 20.0, 0.5);
    EXPECT_LT(dist(third.front(), Point2(60, 0)), 2.0);
    EXPECT_LT(dist(third.back(), Point2(100, 0)), 1e-9);
    for (const PointList& p : {first, second, third}) {
        EXPECT_GE(p.size(), 32);
        EXPECT_LE(p.size(), 1024);
    }
    // The new operators carry registered strokes.
    for (KCurveOperator* o : {out[1], out[2]}) {
        auto it = strokeTable().find(o->getFirstNurbs());
        ASSERT_NE(it, strokeTable().end());
        EXPECT_TRUE(it->second.registered);
    }
}
