// Text turned into fill boundaries: contours and holes of "o" and "oo",
// one outline per contour of "ob", the layout's y flip about corner 3,
// contours through (0, 0), and the outline curves filled against
// QPainter::fillPath of the same text.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>
#include <QPainter>

#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/Illustration/GraphOperators/TextToVectorFillOperator.h"
#include "AddIns/Illustration/VectorUtilities/QtPaintUtil.h"
#include "OperatorTestUtil.h"

using epIllustration::TextItemFields;
using epIllustration::TextToVectorFillOperator;

namespace textfilltest {

// Turns short strings into spline outlines and region boundaries and checks their counts,
// coordinates and filled shape. The path goes from layoutText through getSubpaths, which splits it
// into contours, to getSplinesForPath, which flips it about corner 3 and makes splines; the tests
// enter at several of these stages. Tests that lay out text call ensureApp first, since fonts need
// the GUI application, while those that build a path or points by hand do without.
void ensureApp() { optest::ensureGuiApp(); }

TextItemFields text(const char* s, double x = 0, double y = 0)
{
    TextItemFields t;
    t.text = s;
    t.font.family = "DejaVu Sans";
    t.font.pixelSize = 60;
    // Corner 3 is where the layout's origin lands; y is mirrored about it.
    t.corners[3] = krLinear::Point2(x, y);
    return t;
}

TEST(TextFill, ContoursInsideOthersAreHoles)
{
    ensureApp();
    optest::ChainDoc d;
    // One region serves all cases, so computeText must replace what the case before left. The
    // empty string comes last and has to remove the outer bound of "l".
    epCommonModel::Region* region = epCommonModel::Region::create(d.group.get(), 6).get();
    struct Case {
        const char* s;
        int holes;
    } cases[] = {{"o", 1}, {"oo", 2}, {"l", 0}, {"", 0}};
    for (const Case& c : cases) {
        TextToVectorFillOperator::computeText(text(c.s), region);
        EXPECT_EQ(region->getNumInnerBound(), c.holes) << c.s;
        EXPECT_EQ(region->hasOuterBound(), c.s[0] != 0) << c.s;
        for (int h = 0; h < c.holes; ++h) {
            kr::vector<const krNUX::nuxCompactSpline*> splines;
            // A hole counted by the region must also hand out at least one curve.
            EXPECT_GT(region->getInnerBound(h, splines), 0) << c.s << " " << h;
        }
    }
}

TEST(TextFill, TheOutlineHasOneListPerContour)
{
    ensureApp();
    // Both letters have an outer contour and a hole: 2 + 2 = 4.
    EXPECT_EQ(TextToVectorFillOperator::getTextOutline(text("ob")).size(), 4u);
    EXPECT_EQ(TextToVectorFillOperator::getTextOutline(text("")).size(), 0u);
    // The cast picks the overload that takes an entity; null yields an empty outline.
    EXPECT_TRUE(TextToVectorFillOperator::getTextOutline(static_cast<epKernel::Entity*>(nullptr)).empty());
}

TEST(TextFill, LayoutPointsAreFlippedAboutCornerThree)
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(10, -20);
    p.lineTo(30, -20);
    const TextToVectorFillOperator::LineSplines s =
        TextToVectorFillOperator::getSplinesForPath(p, QPointF(100, 200));
    ASSERT_EQ(s.size(), 3u);  // two edges and the closing line to the first edge's end
    EXPECT_EQ(s[0].CV(0)[0], 100.0);
    EXPECT_EQ(s[0].CV(0)[1], 200.0);
    EXPECT_EQ(s[0].CV(1)[0], 110.0);
    // x is 100 + 10 = 110 and y is 200 - (-20) = 220: up is negative in the layout and positive in
    // the result.
    EXPECT_EQ(s[0].CV(1)[1], 220.0);
    EXPECT_EQ(s[0].CV(1)[2], 0.0);
    EXPECT_EQ(s[2].CV(1)[0], 110.0);
    EXPECT_EQ(s[2].CV(1)[1], 220.0);
}

TEST(TextFill, ACubicThroughTheLayoutOriginKeepsItsPoints)
{
    // A contour whose second control point lies exactly at (0, 0).
    QPainterPath p;
    p.moveTo(10, 10);
    // (0, 0) is an ordinary coordinate here and must not be taken for a missing point or the end
    // of a contour.
    p.cubicTo(QPointF(20, 0), QPointF(0, 0), QPointF(5, 30));
    p.lineTo(10, 10);
    const QList<QPainterPath> parts = TextToVectorFillOperator::getSubpaths(p);
    ASSERT_EQ(parts.size(), 1);
    const QPainterPath& q = parts[0];
    // Five elements: the move, three for the cubic and the line. A dropped control point would
    // shift those after it, so the loop compares types as well as positions.
    ASSERT_EQ(q.elementCount(), p.elementCount());
    for (int i = 0; i < p.elementCount(); ++i) {
        EXPECT_EQ(q.elementAt(i).x, p.elementAt(i).x) << i;
        EXPECT_EQ(q.elementAt(i).y, p.elementAt(i).y) << i;
        EXPECT_EQ(q.elementAt(i).type, p.elementAt(i).type) << i;
    }
}

TEST(TextFill, LongRunsOfCurvePointsMakeOneSpline)
{
    std::vector<krLinear::Point> points;
    for (int i = 0; i < 1500; ++i)
        points.push_back(krLinear::Point(i, (i % 2) * 3, 0));
    const krNUX::nuxCompactSpline s = TextToVectorFillOperator::createBSpline(points);
    // A degree 2 spline has two spans fewer than control points, 1500 - 2 = 1498, and the domain
    // gives each span a length of 1.
    EXPECT_EQ(s.numSpans, 1498);
    EXPECT_EQ(s.degree, 2);
    double lo = 0, hi = 0;
    s.getDomain(lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1498.0);
    double p[3];
    s.eval(0.0, p);
    EXPECT_EQ(p[0], 0.0);
    s.eval(hi, p);
    EXPECT_EQ(p[0], 1499.0);  // clamped: through the last control point
}

TEST(TextFill, TheOutlineFilledMatchesQPainterFillingTheText)
{
    ensureApp();
    const int W = 220, H = 100;
    const TextItemFields t = text("ob8", 10, 80);
    // Ours: every spline sampled densely, contours filled odd-even.
    QPainterPath ours;
    // Odd-even filling cuts out the inner contours whichever way they run.
    ours.setFillRule(Qt::OddEvenFill);
    for (const TextToVectorFillOperator::LineSplines& contour : TextToVectorFillOperator::getTextOutline(t)) {
        bool started = false;
        for (const krNUX::nuxCompactSpline& s : contour) {
            double lo = 0, hi = 0;
            s.getDomain(lo, hi);
            // Seventeen samples per spline, both ends included, so neighbouring splines meet
            // without a gap.
            for (int k = 0; k <= 16; ++k) {
                double p[3];
                s.eval(lo + (hi - lo) * k / 16.0, p);
                // Back to top-down rows for drawing: y' = 2 * 80 - y.
                const QPointF q(p[0], 160 - p[1]);
                if (!started)
                    ours.moveTo(q);
                else
                    ours.lineTo(q);
                // Set after the first sample of a contour, so its splines join into one figure
                // instead of starting a new one each.
                started = true;
            }
        }
        ours.closeSubpath();
    }
    QPainterPath theirs = TextToVectorFillOperator::layoutText(t);
    // layoutText leaves the path at the layout's origin, so it is moved to corner 3 by hand,
    // without a flip.
    theirs.translate(10, 80);
    QImage a(W, H, QImage::Format_Grayscale8), b(W, H, QImage::Format_Grayscale8);
    a.fill(0);
    b.fill(0);
    {
        // The painters end with this block, before the pixels are read.
        QPainter p(&a);
        p.fillPath(ours, Qt::white);
        QPainter q(&b);
        q.fillPath(theirs, Qt::white);
    }
    int inked = 0, far = 0;
    // Leaves out the border pixels, so that the 3 x 3 search below stays inside the image.
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x) {
            const bool mine = a.constScanLine(y)[x] > 128;
            inked += mine;
            if (mine == (b.constScanLine(y)[x] > 128))
                continue;
            // A difference must have the other value within a pixel.
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    near = near || ((b.constScanLine(y + dy)[x + dx] > 128) == mine);
            // Edges may differ by a pixel through sampling and rounding; what counts is a pixel
            // whose value the other image lacks in all nine places.
            far += !near;
        }
    // Guards against two empty images agreeing.
    EXPECT_GT(inked, 1000);
    EXPECT_EQ(far, 0);
}

}  // namespace textfilltest
