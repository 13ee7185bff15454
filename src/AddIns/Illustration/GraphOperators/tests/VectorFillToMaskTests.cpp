// The vector fill to mask operator: the segment and mask tiles of a
// square, 0 inside and 255 outside and in holes (against QPainter filling
// the same polygon), bound points, no rebuild for an unchanged region, a
// rebuild after a move and after undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/Illustration/GraphOperators/VectorFillToMaskOperator.h"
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
