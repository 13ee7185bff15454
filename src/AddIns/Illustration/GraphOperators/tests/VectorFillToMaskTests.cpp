// The vector fill to mask operator: the segment and mask tiles of a
// square, 0 inside and 255 outside and in holes (against QPainter filling
// the same polygon), bound points, no rebuild for an unchanged region, a
// rebuild after a move and after undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
#include "GeometryAlgorithms/Polyline/PolylineQueries.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Polyline.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "Tessellation/TessCurve.h"
#include "OperatorTestUtil.h"

using epIllustration::Image;
using epIllustration::VectorFillToMaskOperator;
using namespace optest;

namespace masktest {

krNUX::nuxCompactSpline segment(double x0, double y0, double x1, double y1)
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = 0;
    s.knot(0) = 0;
    s.knot(1) = 1;
    s.knot(2) = 1;
    s.CV(0)[0] = x0;
    s.CV(0)[1] = y0;
    s.CV(0)[2] = 0;
    s.CV(1)[0] = x1;
    s.CV(1)[1] = y1;
    s.CV(1)[2] = 0;
    s.modified();
    return s;
}

void square(epCommonModel::Region* r, double a, double b, int hole = -1)
{
    const double c[4][2] = {{a, a}, {b, a}, {b, b}, {a, b}};
    for (int k = 0; k < 4; ++k) {
        const krNUX::nuxCompactSpline s = segment(c[k][0], c[k][1], c[(k + 1) % 4][0], c[(k + 1) % 4][1]);
        if (hole < 0)
            r->addToOuterBounds(s);
        else
            r->addToInnerBounds(hole, s);
    }
}

struct MaskChain {
    ChainDoc d;
    epCommonModel::Region* region;
    Image* out;
    epCommonModel::Point3d *ll, *ur;
    VectorFillToMaskOperator* op;
    MaskChain()
    {
        region = epCommonModel::Region::create(d.group.get(), 6).get();
        out = d.image(0, 1);
        ll = epCommonModel::Point3d::create(krLinear::Point(0, 0, 0), d.group.get(), 6).get();
        ur = epCommonModel::Point3d::create(krLinear::Point(0, 0, 0), d.group.get(), 6).get();
        op = VectorFillToMaskOperator::create(d.group.get(), 6).get();
        op->pushBackInput(epIllustration::names::roleVectorInputVectorFillRegion(), region);
        op->pushBackOutput(epIllustration::names::roleVectorOutput(), out);
        op->pushBackOutput(epIllustration::names::roleVectorOutputFillBoundLL(), ll);
        op->pushBackOutput(epIllustration::names::roleVectorOutputFillBoundUR(), ur);
    }
    uint32_t at(int x, int y) { return pixel(out, x, y) & 0xFF; }
};

TEST(FillMaskTiles, ASquareGivesItsSegmentAndMaskTiles)
{
    VectorFillToMaskOperator::Boundary sq;
    const double c[4][2] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    for (int k = 0; k < 4; ++k)
        sq.push_back(segment(c[k][0], c[k][1], c[(k + 1) % 4][0], c[(k + 1) % 4][1]));
    std::vector<VectorFillToMaskOperator::Segment> segs;
    ilTile tile;
    ASSERT_TRUE(VectorFillToMaskOperator::buildMaskSegments(sq, segs, tile));
    EXPECT_TRUE(sameTile(tile, ilTile(8, 8, 0, 46, 46, 1)));
    // The chain is closed.
    for (size_t i = 0; i < segs.size(); ++i) {
        const VectorFillToMaskOperator::Segment &a = segs[i], &b = segs[(i + 1) % segs.size()];
        EXPECT_FLOAT_EQ(a.x0 + a.dx, b.x0);
        EXPECT_FLOAT_EQ(a.y0 + a.dy, b.y0);
    }
    ilTileManager tiles;
    EXPECT_FALSE(VectorFillToMaskOperator::getMask(sq, tiles, true).isNull());
    EXPECT_TRUE(sameTile(tiles.getUnionTile(), ilTile(4, 4, 0, 54, 54, 1)));
    EXPECT_TRUE(VectorFillToMaskOperator::getMask(VectorFillToMaskOperator::Boundary(), tiles, true).isNull());
}

// QPainter filling the same polygon: 255 - its coverage, equal away from
// the edges, within the range of the neighbouring pixels at them.
void compareWithQPainter(MaskChain& c, const QPainterPath& path, int size)
{
    QImage oracle(size, size, QImage::Format_Grayscale8);
    oracle.fill(0);
    {
        QPainter p(&oracle);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillPath(path, Qt::white);
    }
    // Over the mask's tile: the output outside it is not the operator's.
    const ilTile t = c.op->getMaskTiles().getUnionTile();
    int compared = 0, wrong = 0, edgeWrong = 0;
    for (int y = std::max(1, t.y); y < std::min(size - 1, t.y + t.ny); ++y)
        for (int x = std::max(1, t.x); x < std::min(size - 1, t.x + t.nx); ++x) {
            const int own = 255 - oracle.constScanLine(y)[x];
            int lo = own, hi = own;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int v = 255 - oracle.constScanLine(y + dy)[x + dx];
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            const int got = int(c.at(x, y));
            if (lo != hi) {
                // At an edge: within a pixel of what QPainter has.
                edgeWrong += got < lo || got > hi;
                continue;
            }
            ++compared;
            wrong += got != own;
        }
    EXPECT_EQ(edgeWrong, 0);
    EXPECT_GT(compared, t.nx * t.ny / 2);
    EXPECT_EQ(wrong, 0);
}

TEST(FillMaskPixels, ASquareIsClearInsideAndMaskedOutside)
{
    MaskChain c;
    square(c.region, 10, 50);
    ASSERT_TRUE(c.op->evaluate(nullptr));
    EXPECT_TRUE(c.op->isMaskChanged());
    EXPECT_EQ(c.at(30, 30), 0u);
    EXPECT_EQ(c.at(5, 30), 255u);
    EXPECT_EQ(c.at(55, 55), 255u);
    EXPECT_EQ(c.ll->evalPoint(), krLinear::Point(4, 4, 0));
    EXPECT_EQ(c.ur->evalPoint(), krLinear::Point(58, 58, 0));
    QPainterPath path;
    path.addRect(QRectF(10, 10, 40, 40));
    compareWithQPainter(c, path, 58);
}

TEST(FillMaskPixels, ARingIsMaskedInItsHole)
{
    MaskChain c;
    square(c.region, 10, 50);
    square(c.region, 20, 40, 0);
    ASSERT_TRUE(c.op->evaluate(nullptr));
    EXPECT_EQ(c.at(30, 30), 255u);
    EXPECT_EQ(c.at(15, 30), 0u);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(10, 10, 40, 40));
    path.addRect(QRectF(20, 20, 20, 20));
    compareWithQPainter(c, path, 58);
}

// A circle of four cubic pieces about (30, 30), radius 20: sampled by its
// curvature, not at its ends only, the mask follows the curve as QPainter
// fills it, and no chord strays from the pieces.
TEST(FillMaskPixels, ACurvedOutlineIsSampledCloseToItsCurves)
{
    MaskChain c;
    const double k = 0.5522847498 * 20.0;
    const double q[4][8] = {{50, 30, 50, 30 + k, 30 + k, 50, 30, 50},
                            {30, 50, 30 - k, 50, 10, 30 + k, 10, 30},
                            {10, 30, 10, 30 - k, 30 - k, 10, 30, 10},
                            {30, 10, 30 + k, 10, 50, 30 - k, 50, 30}};
    VectorFillToMaskOperator::Boundary pieces;
    for (const auto& b : q) {
        krNUX::nuxCompactSpline s(1, 3, 0, 3, false);
        for (int i = -3; i <= 0; ++i)
            s.knot(i) = 0;
        for (int i = 1; i <= 4; ++i)
            s.knot(i) = 1;
        for (int j = 0; j < 4; ++j) {
            s.CV(j)[0] = b[2 * j];
            s.CV(j)[1] = b[2 * j + 1];
            s.CV(j)[2] = 0;
        }
        s.modified();
        pieces.push_back(s);
        c.region->addToOuterBounds(s);
    }
    std::vector<VectorFillToMaskOperator::Segment> segments;
    ilTile tile;
    ASSERT_TRUE(VectorFillToMaskOperator::buildMaskSegments(pieces, segments, tile));
    EXPECT_GT(segments.size(), 16u);
    for (const auto& seg : segments) {
        const double mx = seg.x0 + seg.dx / 2 - 30, my = seg.y0 + seg.dy / 2 - 30;
        // The cubic circle is within 0.006 of the radius; a chord's middle
        // sags inwards by the sampling and decimation tolerances at most.
        EXPECT_NEAR(std::hypot(mx, my), 20.0, 0.15) << seg.x0 << " " << seg.y0;
    }
    ASSERT_TRUE(c.op->evaluate(nullptr));
    QPainterPath path;
    path.moveTo(50, 30);
    for (const auto& b : q)
        path.cubicTo(b[2], b[3], b[4], b[5], b[6], b[7]);
    path.closeSubpath();
    compareWithQPainter(c, path, 58);
}

// A piece of n straight spans through the given points, knots 0..n.
krNUX::nuxCompactSpline polyline(const std::vector<std::pair<double, double>>& pts)
{
    const int n = int(pts.size()) - 1;
    krNUX::nuxCompactSpline s(n, 1, 0, 3, false);
    s.knot(-1) = 0;
    for (int i = 0; i <= n; ++i)
        s.knot(i) = i;
    s.knot(n + 1) = n;
    for (int i = 0; i <= n; ++i) {
        s.CV(i)[0] = pts[size_t(i)].first;
        s.CV(i)[1] = pts[size_t(i)].second;
        s.CV(i)[2] = 0;
    }
    s.modified();
    return s;
}

uint64_t maskHash(ilSmartImage* img, const ilTile& t)
{
    std::vector<uint8_t> px(size_t(t.nx) * size_t(t.ny));
    img->getSubTile3D(t.x, t.y, 0, t.nx, t.ny, 1, px.data(), t.x, t.y, 0, t.nx, t.ny, 1);
    uint64_t h = 1469598103934665603ull;
    for (uint8_t v : px)
        h = (h ^ v) * 1099511628211ull;
    return h;
}

// Boundaries of single straight pieces, of straight pieces of many spans
// (with points closer than the decimation keeps), and of straight and
// curved pieces together, masked plain and inverted: their bytes stay as
// they were when every piece was sampled through its spans.
TEST(FillMaskPixels, MasksOfStraightAndMixedBoundariesKeepTheirBytes)
{
    std::vector<VectorFillToMaskOperator::Boundary> cases;
    {
        // A wavy ring of three hundred line pieces.
        VectorFillToMaskOperator::Boundary b;
        std::vector<std::pair<double, double>> p;
        for (int i = 0; i < 300; ++i) {
            const double a = 2.0 * M_PI * i / 300.0, r = 60.0 + 7.0 * std::sin(9.0 * a);
            p.push_back({70.3 + r * std::cos(a), 69.8 + r * std::sin(a)});
        }
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& u = p[i];
            const auto& v = p[(i + 1) % p.size()];
            b.push_back(segment(u.first, u.second, v.first, v.second));
        }
        cases.push_back(b);
    }
    {
        // Two pieces of many spans, one with runs of nearly collinear and
        // nearly coinciding points, closed by a line piece.
        std::vector<std::pair<double, double>> top, side;
        for (int i = 0; i <= 40; ++i)
            top.push_back({5.2 + 2.0 * i, 12.0 + 0.01 * (i % 3) + (i % 10 == 0 ? 3.0 : 0.0)});
        top.push_back({85.2 + 0.02, 12.0});
        for (int i = 0; i <= 30; ++i)
            side.push_back({85.22 - 0.5 * i * i / 30.0, 12.0 + 2.1 * i});
        VectorFillToMaskOperator::Boundary b = {polyline(top), polyline(side)};
        b.push_back(segment(side.back().first, side.back().second, top.front().first, top.front().second));
        cases.push_back(b);
    }
    {
        // A cubic piece between straight ones.
        krNUX::nuxCompactSpline cubic(1, 3, 0, 3, false);
        for (int i = -3; i <= 0; ++i)
            cubic.knot(i) = 0;
        for (int i = 1; i <= 4; ++i)
            cubic.knot(i) = 1;
        const double cv[4][2] = {{60.5, 10.25}, {90.0, 20.0}, {95.0, 55.0}, {62.0, 70.75}};
        for (int j = 0; j < 4; ++j) {
            cubic.CV(j)[0] = cv[j][0];
            cubic.CV(j)[1] = cv[j][1];
            cubic.CV(j)[2] = 0;
        }
        cubic.modified();
        cases.push_back({segment(8.5, 10.25, 60.5, 10.25), cubic, polyline({{62.0, 70.75}, {30.0, 66.0}, {8.5, 70.75}}),
                         segment(8.5, 70.75, 8.5, 10.25)});
    }
    const uint64_t want[3][2] = {{0x637526c3f698856cull, 0x83e280f2dd2fd5bcull},
                                 {0xb2be6c5f8b1bba24ull, 0x1b3ebbba275c403eull},
                                 {0xf560dd6a08da7e2dull, 0x6b53f057edf9b90dull}};
    for (size_t i = 0; i < cases.size(); ++i)
        for (int invert = 0; invert <= 1; ++invert) {
            ilTileManager tiles;
            kr::TempReference<ilSmartImage> m = VectorFillToMaskOperator::getMask(cases[i], tiles, invert != 0);
            ASSERT_FALSE(m.isNull()) << i;
            const ilTile t = tiles.getUnionTile();
            EXPECT_EQ(want[i][invert], maskHash(m.get(), t)) << "case " << i << " invert " << invert << std::hex
                                                             << " 0x" << maskHash(m.get(), t);
        }
}

// Straight pieces of one or many spans, anywhere and of any length, give
// the segments that sampling their spans at their ends and decimating
// gives; a piece with a repeated knot is sampled.
TEST(FillMaskTiles, StraightPiecesGiveTheSegmentsTheirSampledSpansGive)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-3000.0, 3000.0), step(-4.0, 4.0), tiny(-0.05, 0.05);
    auto sampled = [](const VectorFillToMaskOperator::Boundary& b) {
        std::vector<std::vector<krLinear::Point>> lines;
        for (const krNUX::nuxCompactSpline& piece : b) {
            kr::vector<krLinear::Point> points;
            kr::vector<double> params;
            EXPECT_TRUE(krTess::sample_spline_fixed_span(piece, 2, points, params));
            krGeom::Polyline line(points, params);
            krGeom::decimate(line, 0.0625);
            lines.emplace_back();
            for (int k = 0; k < line.getNumVertices(); ++k)
                lines.back().push_back(line.getVertex(k).point);
        }
        std::vector<VectorFillToMaskOperator::Segment> segs;
        for (size_t l = 0; l < lines.size(); ++l)
            for (size_t k = 0; k + 1 < lines[l].size(); ++k) {
                const krLinear::Point a = lines[l][k];
                const krLinear::Point c = k + 2 == lines[l].size() ? lines[(l + 1) % lines.size()][0] : lines[l][k + 1];
                segs.push_back({float(a[0]), float(a[1]), float(c[0] - a[0]), float(c[1] - a[1])});
            }
        return segs;
    };
    for (int round = 0; round < 200; ++round) {
        VectorFillToMaskOperator::Boundary b;
        const int pieces = 1 + round % 5;
        std::vector<std::pair<double, double>> corners;
        for (int i = 0; i < pieces; ++i)
            corners.push_back({coord(rng), coord(rng)});
        for (int i = 0; i < pieces; ++i) {
            const auto& from = corners[size_t(i)];
            const auto& to = corners[size_t(i + 1) % corners.size()];
            if (round % 3 == 0) {
                b.push_back(segment(from.first, from.second, to.first, to.second));
                continue;
            }
            // Many spans: a wandering run with steps below the decimation
            // tolerance among larger ones, ending at the next corner.
            std::vector<std::pair<double, double>> p = {from};
            const int spans = 2 + int(rng() % 30);
            for (int k = 1; k < spans; ++k) {
                const bool small = rng() % 2;
                p.push_back({p.back().first + (small ? tiny(rng) : step(rng)),
                             p.back().second + (small ? tiny(rng) : step(rng))});
            }
            p.push_back(to);
            krNUX::nuxCompactSpline s = polyline(p);
            // Knots spaced unevenly, the first repeated in one round of four.
            for (int k = 1; k < spans; ++k)
                s.knot(k) = s.knot(k - 1) + 0.25 + double(rng() % 7);
            s.knot(spans) = s.knot(spans + 1) = s.knot(spans - 1) + 1.5;
            if (round % 4 == 1)
                s.knot(1) = s.knot(0);
            s.modified();
            b.push_back(s);
        }
        std::vector<VectorFillToMaskOperator::Segment> segs;
        ilTile tile;
        ASSERT_TRUE(VectorFillToMaskOperator::buildMaskSegments(b, segs, tile)) << round;
        auto want = sampled(b);
        // A lone piece is closed when its ends differ.
        if (b.size() == 1 && want.size() > 2) {
            const auto& last = want.back();
            const float ex = last.x0 + last.dx, ey = last.y0 + last.dy;
            if (ex != want[0].x0 || ey != want[0].y0)
                want.push_back({ex, ey, want[0].x0 - ex, want[0].y0 - ey});
        }
        ASSERT_EQ(want.size(), segs.size()) << round;
        for (size_t i = 0; i < segs.size(); ++i) {
            EXPECT_EQ(want[i].x0, segs[i].x0) << round << " " << i;
            EXPECT_EQ(want[i].y0, segs[i].y0) << round << " " << i;
            EXPECT_EQ(want[i].dx, segs[i].dx) << round << " " << i;
            EXPECT_EQ(want[i].dy, segs[i].dy) << round << " " << i;
        }
    }
}

TEST(FillMaskRebuild, AnUnchangedRegionLeavesTheOutputAlone)
{
    MaskChain c;
    square(c.region, 10, 50);
    ASSERT_TRUE(c.op->evaluate(nullptr));
    // Something else writes into the output; the next evaluation keeps it.
    smart(c.out)->SetPixelExp(30, 30, 77u);
    c.out->resetDamageTile();
    ASSERT_TRUE(c.op->evaluate(nullptr));
    EXPECT_FALSE(c.op->isMaskChanged());
    EXPECT_EQ(c.at(30, 30), 77u);
    EXPECT_TRUE(c.out->getExpandedDamageTile().isEmpty());
}

TEST(FillMaskRebuild, AMovedBoundaryRebuildsAndDamagesOldAndNew)
{
    MaskChain c;
    square(c.region, 10, 50);
    ASSERT_TRUE(c.op->evaluate(nullptr));
    c.out->resetDamageTile();
    c.region->clearOuterBounds();
    square(c.region, 30, 70);
    ASSERT_TRUE(c.op->evaluate(nullptr));
    EXPECT_TRUE(c.op->isMaskChanged());
    EXPECT_TRUE(sameTile(c.out->getExpandedDamageTile().getUnionTile(), ilTile(4, 4, 0, 74, 74, 1)));
    EXPECT_EQ(c.at(60, 60), 0u);
    EXPECT_EQ(c.at(15, 15), 255u);
    EXPECT_EQ(c.ll->evalPoint(), krLinear::Point(24, 24, 0));
}

TEST(FillMaskRebuild, UndoForcesOneRebuild)
{
    MaskChain c;
    square(c.region, 10, 50);
    ASSERT_TRUE(c.op->evaluate(nullptr));
    epKernel::Transaction* t = c.d.start("enable");
    c.op->setEnable(true);
    c.d.end(t);
    ASSERT_TRUE(c.op->evaluate(nullptr));
    EXPECT_FALSE(c.op->isMaskChanged());
    ASSERT_TRUE(c.d.undo());
    ASSERT_TRUE(c.op->evaluate(nullptr));
    EXPECT_TRUE(c.op->isMaskChanged());
    ASSERT_TRUE(c.op->evaluate(nullptr));
    EXPECT_FALSE(c.op->isMaskChanged());
}

}  // namespace masktest
