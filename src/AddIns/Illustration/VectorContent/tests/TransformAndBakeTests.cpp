// Moving vector content: the affine transform of curves and fills, whole-
// pixel translation, the crop's rotation and shift, the content bound and
// the minimum-area bound of a selection; baking symmetry into curves and
// cutting curves by a mask.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/Illustration/DocumentModel/ComponentLayer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "Base/Linear/Matrix2.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include <set>

using epCommonModel::KCurveOperator;
using epIllustration::BuiltInVectorStrokeAttribute;
using epIllustration::LineSeg;
using epIllustration::VectorLayer;
using epIllustration::VectorStroke;
using epIllustration::VectorStrokeAttributeBase;

namespace {

void registerTransformTypes() { vctest::registerContentTypes(); }

// A test makes a MovePage for itself, which gives it a 200 by 100 page with one vector layer in
// it. The members doc, root and view come from the base class. Changes go between start and end,
// and undo then takes back the last ended pair, so what a test puts between them decides what one
// undo step holds.
struct MovePage : dmtest::PageDoc {
    vctest::ConnectedStrokes connected;
    // The instance that createVectorLayer gives back; the layer below is the object looked up from
    // it. The helpers draw into whatever layer points to at the time, so a test may point it
    // elsewhere first, as the folder bake does.
    epKernel::Instance* shown = nullptr;
    VectorLayer* layer = nullptr;
    MovePage()
    {
        registerTransformTypes();
        epKernel::Transaction* t = start("set up");
        doc->setSize(200, 100);
        shown = root->createVectorLayer(-1, 1);
        layer = VectorLayer::getVectorLayer(shown);
        end(t);
    }
    // Draws a stroke through the points and gives back its operator, not owned by the caller. The
    // calls here are made with a transaction open. A guide takes the same path but without a
    // stroke attribute.
    KCurveOperator* stroke(const kr::vector<krLinear::Point2>& points, bool guide = false)
    {
        kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(layer, 3);
        a->setSize(2);
        // The two stamp points differ only in their first value, 0 and 1, so the stroke looks the
        // same along its whole length.
        a->addStampPoint(epIllustration::StampPoint(0, 1, 1, 1));
        a->addStampPoint(epIllustration::StampPoint(1, 1, 1, 1));
        // For a guide the attribute made above is not handed over, and it goes away with the local
        // reference.
        KCurveOperator* op =
            epIllustration::KCurveUtil::createKCurveStroke(layer, points, guide ? nullptr : a.get(), guide);
        // The tool evaluates the layer, which fits the curve.
        layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
        return op;
    }
    // A stroke on a straight curve of its own, without KCurve operator.
    epCommonModel::NurbsCurve* segmentStroke(double x0, double y0, double x1, double y1)
    {
        // The reference from create ends with this statement, so the raw pointer relies on the
        // layer, passed as the owner, to keep the curve. No KCurve operator is made, so such a
        // stroke is reached through its curve and not through getAllKOpers.
        epCommonModel::NurbsCurve* c =
            epCommonModel::NurbsCurve::create(vctest::segment(x0, y0, x1, y1), layer, 6).get();
        kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(layer, 3);
        a->setSize(2);
        a->addStampPoint(epIllustration::StampPoint(0, 1, 1, 1));
        a->addStampPoint(epIllustration::StampPoint(1, 1, 1, 1));
        VectorStroke* s = layer->createVectorStroke(c, kr::Reference<VectorStrokeAttributeBase>(a.get()), false);
        layer->registerStroke(s, false);
        return c;
    }
    // Gives 21 points, both ends included: line(10, 10, 50, 10) steps x by 2 and ends at exactly
    // 50. The product is taken in double before the division by 20, so whole coordinates lose
    // nothing. Tests that expect 21 vertices in a polyline rely on this count.
    static kr::vector<krLinear::Point2> line(double x0, double y0, double x1, double y1)
    {
        kr::vector<krLinear::Point2> p;
        for (int i = 0; i <= 20; ++i)
            p.push_back(krLinear::Point2(x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20));
        return p;
    }
    // Selects the middle half of a stroke along y = 40 from x 10 to 110.
    void selectMiddleHalf(KCurveOperator* op)
    {
        epCommonModel::NurbsCurve* curve = op->getFirstNurbs();
        // A failing ASSERT leaves this helper but not the test that called it, so the caller goes
        // on without a selection.
        ASSERT_NE(curve, nullptr);
        // The fitted curve of the stroke's points, as the curve tools leave it.
        curve->replaceSpline(vctest::segment(10, 40, 110, 40));
        epCommonModel::ParametricDomain domain;
        curve->getDomain(domain);
        // The parameters are taken relative to the domain's start, so they hold for a domain that
        // does not run from 0 to 1. A quarter and three quarters of a line from x 10 to 110 are x
        // 35 and x 85, the numbers the tests below count on.
        const double t0 = domain.min() + 0.25 * domain.size(), t1 = domain.min() + 0.75 * domain.size();
        kr::Reference<epCommonModel::CurveSegmentData> segment(
            new epCommonModel::CurveSegmentData(view.get(), curve, nullptr, t0, nullptr, nullptr, t1, nullptr));
        // The sub item narrows the selection to the segment. Tests that select a whole curve pass
        // an empty reference in its place.
        view->getSelectionSet()->insert(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(view.get(), curve),
            kr::Reference<epKernel::SelectionSubItem>(new epCommonModel::CurveSegmentSelectionSubItem(segment.get()))));
    }
    static kr::vector<krLinear::Point2> tess(KCurveOperator* op)
    {
        // Copies the vertices out, so a result kept from before a change does not follow it; call
        // again to see the new state. The operator must have a polyline already, which stroke()
        // sees to by evaluating the layer.
        kr::vector<krLinear::Point2> v;
        op->getTess()->getVertices(v);
        return v;
    }
};

TEST(VectorTransform, CurvesMoveByTheMatrixAsOneStep)
{
    MovePage p;
    epKernel::Transaction* t = p.start("stroke");
    KCurveOperator* op = p.stroke(MovePage::line(10, 10, 50, 10));
    p.end(t);
    // Starts from the identity. The expected ends are worked out below with the same matrix, as
    // point times matrix, so the test holds whichever of the scale and the translation comes
    // first.
    krLinear::AffineMatrix2 m(1.0);
    m.scale(2.0);
    m.translate(3, 4);
    t = p.start("transform");
    p.layer->transform(m);
    p.end(t);
    const kr::vector<krLinear::Point2> v = MovePage::tess(op);
    ASSERT_FALSE(v.empty());
    const krLinear::Point2 first = krLinear::Point2(10, 10) * m, last = krLinear::Point2(50, 10) * m;
    EXPECT_NEAR(v.front()[0], first[0], 1e-6);
    EXPECT_NEAR(v.front()[1], first[1], 1e-6);
    EXPECT_NEAR(v.back()[0], last[0], 1e-6);
    // One undo must bring the whole curve back to x 10, and one redo must give the transformed
    // place again, so the transform may not leave part of its work outside the transaction.
    ASSERT_TRUE(p.undo());
    EXPECT_NEAR(MovePage::tess(op).front()[0], 10, 1e-6);
    ASSERT_TRUE(p.redo());
    EXPECT_NEAR(MovePage::tess(op).front()[0], first[0], 1e-6);
}

TEST(VectorTransform, TranslationMovesByWholePixelsAndNothingOrEmptyDoesNothing)
{
    MovePage p;
    epKernel::Transaction* t = p.start("nothing");
    // No stroke exists yet, so the call must cope with a layer that has nothing to move.
    p.layer->translate(5, 5);  // an empty layer
    p.end(t);
    t = p.start("stroke");
    KCurveOperator* op = p.stroke(MovePage::line(10, 10, 50, 10));
    p.end(t);
    t = p.start("none");
    p.layer->translate(0, 0);
    p.end(t);
    EXPECT_NEAR(MovePage::tess(op).front()[0], 10, 1e-6);
    t = p.start("move");
    // The start (10, 10) goes to (10 + 7, 10 - 3) = (17, 7). The earlier move by (0, 0) must have
    // left nothing behind, or this sum would be off.
    p.layer->translate(7, -3);
    p.end(t);
    EXPECT_NEAR(MovePage::tess(op).front()[0], 17, 1e-6);
    EXPECT_NEAR(MovePage::tess(op).front()[1], 7, 1e-6);
}

TEST(VectorCrop, EitherCornerCoordinateShiftsTheContent)
{
    // The cases cover a corner off zero in x alone, in y alone, in both and in neither. A crop
    // that took a zero in one coordinate as nothing to do would fail one of the first two.
    struct Case {
        double x, y;
    } cases[] = {{5, 0}, {0, 6}, {5, 6}, {0, 0}};
    for (const Case& c : cases) {
        // A fresh page for each case, so one crop does not add to the next.
        MovePage p;
        epKernel::Transaction* t = p.start("stroke");
        KCurveOperator* op = p.stroke(MovePage::line(20, 20, 60, 20));
        p.end(t);
        // An axis-aligned rectangle: its first edge (P0 -> P3) is horizontal.
        epIllustration::Rect8f r;
        // Eight values, x before y, corner after corner: P0 (x, y), P1 50 further in y, P2 across
        // from P0, P3 80 further in x. The content moves by minus P0: with the corner (5, 6) the
        // stroke's start (20, 20) goes to (15, 14).
        const double v[8] = {c.x, c.y, c.x, c.y + 50, c.x + 80, c.y + 50, c.x + 80, c.y};
        for (int i = 0; i < 8; ++i)
            r.v[i] = static_cast<float>(v[i]);
        t = p.start("crop");
        p.layer->crop(r);
        p.end(t);
        EXPECT_NEAR(MovePage::tess(op).front()[0], 20 - c.x, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(MovePage::tess(op).front()[1], 20 - c.y, 1e-5) << c.x << "," << c.y;
    }
}

TEST(VectorCrop, AFirstEdgePointingStraightDownRotatesAQuarterTurn)
{
    MovePage p;
    epKernel::Transaction* t = p.start("stroke");
    // The stroke lies on the x axis, so a quarter turn puts it wholly along y and a wrong angle
    // shows at once in the difference of its ends.
    KCurveOperator* op = p.stroke(MovePage::line(10, 0, 50, 0));
    p.end(t);
    // P0 (0, 0) to P3 (0, -40): straight down, the angle -90 degrees; the
    // content turns by +90 degrees.
    epIllustration::Rect8f r;
    // The first edge has no extent in x, so its angle cannot be had from a slope dy / dx, which
    // would divide by zero.
    const double v[8] = {0, 0, 30, 0, 30, -40, 0, -40};
    for (int i = 0; i < 8; ++i)
        r.v[i] = static_cast<float>(v[i]);
    t = p.start("crop");
    p.layer->crop(r);
    p.end(t);
    // The differences between the ends are compared, not the ends themselves, so the shift drops
    // out. The sign counts too: +40 in y tells a turn by +90 degrees from one by -90, which would
    // give -40.
    const kr::vector<krLinear::Point2> after = MovePage::tess(op);
    ASSERT_FALSE(after.empty());
    // (10, 0) turned to (0, 10), (50, 0) to (0, 50), then shifted by the
    // rotated rectangle's rounded corner.
    EXPECT_NEAR(after.back()[0] - after.front()[0], 0, 1e-4);
    EXPECT_NEAR(after.back()[1] - after.front()[1], 40, 1e-4);
}

TEST(VectorBounds, TheBoundCoversStrokesAndTextsUnlessLeftOut)
{
    MovePage p;
    epKernel::Transaction* t = p.start("content");
    p.segmentStroke(20, 20, 60, 20);
    kr::Reference<epIllustration::VectorText> text = epIllustration::VectorText::create(p.layer, 6);
    // The text takes up x 150 to 170 and y 70 to 80, well clear of the stroke at x 20 to 60, so
    // the right edge of a bound tells whether the text was counted.
    text->setBoundingBox(krLinear::Point2(150, 70), 20, 10);
    p.end(t);
    // The flag leaves texts out when true. The bound with texts must reach at least (170, 80), and
    // the one without must end before x 150. Room for the stroke's width is allowed for by
    // comparing with inequalities.
    const ilTile withTexts = p.layer->getBoundaryTile(false);
    const ilTile without = p.layer->getBoundaryTile(true);
    EXPECT_LE(without.x, 20) << without.x << " " << without.y << " " << without.nx << " " << without.ny << " " << without.z << " " << without.nz;
    EXPECT_GE(without.x + without.nx, 60);
    EXPECT_LT(without.x + without.nx, 150);
    EXPECT_GE(withTexts.x + withTexts.nx, 170);
    EXPECT_GE(withTexts.y + withTexts.ny, 80);
}

TEST(VectorBounds, TheMinimumAreaBoundIsOpenCVsGrownByOnePercent)
{
    MovePage p;
    epKernel::Transaction* t = p.start("strokes");
    // A slanted triangle: its tight rectangle is turned.
    const double pts[3][2] = {{40, 20}, {120, 80}, {60, 70}};
    kr::vector<epCommonModel::NurbsCurve*> curves;
    // The index wraps by % 3, so the third stroke closes the triangle back to the first point. The
    // sides are three curves of their own, which is why the count below is 3.
    for (int i = 0; i < 3; ++i)
        curves.push_back(p.segmentStroke(pts[i][0], pts[i][1], pts[(i + 1) % 3][0], pts[(i + 1) % 3][1]));
    p.end(t);
    for (epCommonModel::NurbsCurve* curve : curves)
        p.view->getSelectionSet()->insert(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(p.view.get(), curve),
            kr::Reference<epKernel::SelectionSubItem>()));
    epIllustration::Rect8f rect;
    bool set = false;
    // True asks this method for the tightest rectangle. The free function
    // vectorLayerTransformSelectedGeometries takes its flag the other way round, true for an
    // axis-aligned one, so take care when passing a value from one to the other.
    ASSERT_EQ(p.layer->setTransformSelectedGeometries(p.view.get(), rect, set, true), 3);
    ASSERT_TRUE(set);
    EXPECT_TRUE(p.layer->isSelectiveTransform());

    std::vector<cv::Point2f> cvPoints;
    for (const auto& q : pts)
        cvPoints.emplace_back(float(q[0]), float(q[1]));
    // OpenCV finds the rectangle on its own from the same three points. It lies along the side
    // from (40, 20) to (120, 80), which is 100 long, with the third point 28 away: an area of 2800
    // at about 36.9 degrees.
    const cv::RotatedRect oracle = cv::minAreaRect(cvPoints);
    // Corner k is the pair at 2k and 2k + 1. Corners 1 and 3 are both neighbours of corner 0, so
    // the two distances below are the rectangle's sides.
    auto corner = [&](int k) { return krLinear::Point2(rect.v[2 * k], rect.v[2 * k + 1]); };
    const double side0 = (corner(1) - corner(0)).length(), side1 = (corner(3) - corner(0)).length();
    // Both sides grow by one percent, so the area grows by 1.01 twice: 100 by 28 becomes 101 by
    // 28.28, or about 2856 instead of 2800. The tolerance of 2.8 is far smaller than that growth,
    // so a rectangle left ungrown would fail.
    EXPECT_NEAR(side0 * side1, oracle.size.area() * 1.01 * 1.01, oracle.size.area() * 1e-3);
    // The sides' direction matches OpenCV's angle modulo a quarter turn.
    const double ours = std::atan2(corner(1)[1] - corner(0)[1], corner(1)[0] - corner(0)[0]) * 180 / M_PI;
    const double diff = std::fmod(std::fabs(ours - oracle.angle), 90.0);
    // A rectangle can name a different side first, which changes its angle by a multiple of 90
    // degrees. After the remainder, 0.1 and 89.9 are both a tenth of a degree from agreement,
    // hence the smaller of the two distances.
    EXPECT_LT(std::min(diff, 90.0 - diff), 0.5);
}

TEST(VectorBounds, ASelectedSegmentIsBoundByItsOwnPolyline)
{
    MovePage p;
    epKernel::Transaction* t = p.start("strokes");
    KCurveOperator* op = p.stroke(MovePage::line(10, 40, 110, 40));
    p.stroke(MovePage::line(10, 80, 110, 80));
    p.end(t);
    p.selectMiddleHalf(op);
    epIllustration::Rect8f rect;
    bool set = false;
    t = p.start("select");
    // The count is 1 for the one selected segment. Both tests that select a segment make this call
    // inside a transaction, after which the layer holds a polyline for the segment.
    ASSERT_EQ(p.layer->setTransformSelectedGeometries(p.view.get(), rect, set, false), 1);
    p.end(t);
    ASSERT_TRUE(set);
    ASSERT_EQ(p.layer->getSegmentPolylines().size(), 1u);
    // The middle half of the stroke, widened by 2, not the other stroke.
    const ilTile bound = p.layer->getBoundaryTile(true);
    // The segment runs from x 35 to 85, so widened by 2 it spans 33 to 87. Once the selection has
    // been set, getBoundaryTile answers for the selection: the end in y must stay under 60
    // although the other stroke lies at 80.
    EXPECT_NEAR(bound.x, 33, 3);
    EXPECT_NEAR(bound.x + bound.nx, 87, 3);
    EXPECT_LE(bound.y, 38);
    EXPECT_LT(bound.y + bound.ny, 60);
}

// Both ranges leave out their end: rows(150, 190, 80, 95) covers the pixels from (150, 80) to
// (189, 94). The result goes row by row with x rising, and an empty range gives an empty list.
kr::vector<LineSeg> rows(int x0, int x1, int y0, int y1)
{
    // Boundary runs as the converter gives them: every inside pixel of the
    // first and last row and column.
    kr::vector<LineSeg> out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (y == y0 || y == y1 - 1 || x == x0 || x == x1 - 1) {
                LineSeg s;
                s.x = x;
                s.y = y;
                // A pixel may carry several flags. The first corner (x0, y0) gets left and below,
                // and a run one pixel wide gets left and right on the same pixel. The row y0 is
                // the one marked below, so y is taken to grow upwards here.
                s.edgeFlags = (x == x0 ? LineSeg::eLeft : 0) | (x == x1 - 1 ? LineSeg::eRight : 0) |
                              (y == y0 ? LineSeg::eBelow : 0) | (y == y1 - 1 ? LineSeg::eAbove : 0);
                out.push_back(s);
            }
    return out;
}

TEST(VectorMask, AWholeCanvasMaskKeepsCurvesAndOneMissingThemDeletesThem)
{
    MovePage p;
    epKernel::Transaction* t = p.start("strokes");
    p.stroke(MovePage::line(20, 20, 60, 20));
    p.stroke(MovePage::line(20, 60, 60, 60));
    p.end(t);
    t = p.start("whole");
    // The mask is a list of outlines, so a single rectangle goes in its own pair of braces. This
    // one covers the page's 200 by 100 pixels, and both strokes must come through it whole,
    // neither cut nor lost.
    p.layer->applyMaskImage({rows(0, 200, 0, 100)});
    p.end(t);
    EXPECT_EQ(p.layer->getNumKCurveOpers(), 2);
    t = p.start("corner");
    // The rectangle starts at x 150 while the strokes end at x 60, so nothing of them lies inside
    // and both go.
    p.layer->applyMaskImage({rows(150, 190, 80, 95)});
    p.end(t);
    EXPECT_EQ(p.layer->getNumKCurveOpers(), 0);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.layer->getNumKCurveOpers(), 2);
    t = p.start("nothing");
    // A list without outlines means no mask at all and leaves the curves alone. It is not the same
    // as a mask that covers nothing, which would delete them.
    p.layer->applyMaskImage({});
    p.end(t);
    EXPECT_EQ(p.layer->getNumKCurveOpers(), 2);
}

// Gives the first symmetry filter among the layer's effects, or null when the layer has no effect
// operator or no such filter. The cast gives null for filters of other kinds, so the loop passes
// over them.
epIllustration::SymmetryEffectFilter* symmetryOf(VectorLayer* layer)
{
    epIllustration::EffectOperator* op = layer->getEffectOperator();
    if (!op)
        return nullptr;
    for (epIllustration::EffectFilter* f : op->getFilters())
        if (auto* s = epIllustration::SymmetryEffectFilter::getAsSymmetryEffectFilter(f))
            return s;
    return nullptr;
}

TEST(VectorBake, RadialSymmetryOfFourAddsThreeTurnedCopiesAndSkipsGuides)
{
    MovePage p;
    epIllustration::SymmetryEffectFilter* filter = symmetryOf(p.layer);
    ASSERT_NE(filter, nullptr);
    epKernel::Transaction* t = p.start("content");
    filter->setSymmetryType(1);
    filter->setNumRadialSections(4);
    // The origin is the middle of the 200 by 100 page. The distances and angles checked at the end
    // are measured from this point.
    filter->setOriginInCanvasSpace(krLinear::Point2(100, 50));
    filter->setEnabled(true);
    // The mask of the source section depends on the settings above, so it is refreshed after they
    // are set and before it is read below.
    filter->refreshCanvasMask();
    p.end(t);
    // The source section: one stroke inside it, one crossing out of it, a guide.
    ilSmartImage* mask = filter->getCanvasMask().get();
    ASSERT_NE(mask, nullptr);
    t = p.start("strokes");
    // The stroke's middle is (100, 15), straight across from the origin at a distance of 35. The
    // guide is near it at y 20, so if the bake took guides along, there would be more than four
    // operators.
    p.stroke(MovePage::line(96, 15, 104, 15));
    p.stroke(MovePage::line(96, 20, 104, 20), true);
    p.end(t);
    // Reads the lowest byte of the mask's pixel; above 128 counts as inside. Both ends are checked
    // before the bake, because a stroke cut by the section's border would make the later numbers
    // mean something else.
    auto inside = [&](double x, double y) { return (mask->GetPixel(int(x), int(y)) & 0xffu) > 128; };
    ASSERT_TRUE(inside(96, 15) && inside(104, 15)) << "the stroke lies in the source section";
    VectorLayer* target = VectorLayer::getVectorLayer(p.root->createVectorLayer(-1, 1));
    t = p.start("bake");
    target->bakeEffectFrom(p.layer);
    p.end(t);
    kr::vector<KCurveOperator*> ops;
    target->getAllKOpers(ops);
    // The copied piece and its copies turned by 90, 180 and 270 degrees
    // about (100, 50).
    ASSERT_EQ(ops.size(), 4u);
    kr::vector<epKernel::Entity*> guides;
    EXPECT_EQ(target->getAllGuideCurves(guides), 0);
    std::vector<double> angles;
    for (KCurveOperator* op : ops) {
        const kr::vector<krLinear::Point2> v = MovePage::tess(op);
        ASSERT_FALSE(v.empty());
        // The middle vertex stands for the piece. The stroke spans 8 units, so its vertices lie
        // close together, and the tolerances of 1 in distance and 3 degrees in angle leave room
        // for how the piece is cut.
        const krLinear::Point2 mid = v[v.size() / 2];
        const double r = std::hypot(mid[0] - 100, mid[1] - 50);
        EXPECT_NEAR(r, 35.0, 1.0);
        // Adding 360 before taking the remainder brings the angle from atan2 into 0 to 360: the
        // piece at (100, 15) has -90 degrees and becomes 270. After sorting, the test compares
        // neighbours, so an offset shared by the four does not matter.
        angles.push_back(std::fmod(std::atan2(mid[1] - 50, mid[0] - 100) * 180 / M_PI + 360, 360));
    }
    // A quarter turn apart.
    std::sort(angles.begin(), angles.end());
    for (size_t i = 1; i < angles.size(); ++i)
        EXPECT_NEAR(angles[i] - angles[i - 1], 90.0, 3.0);
    // The source keeps its own curves.
    EXPECT_EQ(p.layer->getNumKCurveOpers(), 2);
}

TEST(VectorBake, ADisabledSymmetryTakesOnlyTheOpacity)
{
    MovePage p;
    epKernel::Transaction* t = p.start("content");
    epKernel::Instance* other = p.root->createVectorLayer(-1, 1);
    // Here the new, empty layer is the source and the page's own layer, which holds the stroke, is
    // the target; the test above has it the other way round. The target must keep its one stroke
    // and take the opacity.
    VectorLayer* source = VectorLayer::getVectorLayer(other);
    p.stroke(MovePage::line(20, 20, 60, 20));
    source->setOpacity(0.25);
    p.end(t);
    t = p.start("bake");
    p.layer->bakeEffectFrom(source);
    p.end(t);
    EXPECT_EQ(p.layer->getNumKCurveOpers(), 1);
    // 0.25 has an exact binary form, so the copied opacity can be compared without a tolerance of
    // its own.
    EXPECT_DOUBLE_EQ(p.layer->getOpacity(), 0.25);
}

}  // namespace

// ---- warping ----

static kr::Reference<epIllustration::WarpEngine> engineOver(float x0, float y0, float x1, float y1)
{
    ::Rect8f r;
    // The corners go round from (x0, y0), along x first. This is the global Rect8f with its member
    // p, a different type from epIllustration::Rect8f with its member v used for the crop, where
    // the corners were given along y first.
    const float v[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    for (int i = 0; i < 8; ++i)
        r.p[i] = v[i];
    kr::Reference<epIllustration::WarpEngine> e(new epIllustration::WarpEngine);
    e->setSampleRect(r);
    // Comes after the rectangle is set, since the splines are laid out over it. The engine is
    // handed back before its first update, and tests call update once themselves before they move
    // it.
    e->initSplinesWithSampleRect(0, 0);
    return e;
}

static epKernel::Entity* proxyInput(VectorLayer* layer)
{
    // Gives the image that the layer's proxy operator takes in. Comparing it with the layer's own
    // raster image tells whether the layer shows that image or a warp operator's copy.
    return layer->getProxyOperator()->getInputEntity(
        epDC::Role(epIllustration::vectorNames::roleInputImage(), 0, true));
}

TEST(VectorWarp, StartingCopiesTheCurvesAndShowsACopyOfThePixelsUntilTheEnd)
{
    MovePage p;
    epKernel::Transaction* t = p.start("strokes");
    KCurveOperator* ink = p.stroke(MovePage::line(10, 10, 50, 10));
    KCurveOperator* guide = p.stroke(MovePage::line(10, 60, 50, 60), true);
    p.end(t);
    kr::Reference<epIllustration::WarpEngine> engine = engineOver(0, 0, 200, 100);
    // Without an engine there is nothing to start, so the answer is null and the layer stays
    // unwarped. Once a warp is running, the same call gives back the running operator, as checked
    // below.
    EXPECT_EQ(p.layer->startTransformation(nullptr, false), nullptr);
    EXPECT_FALSE(p.layer->doWarp());
    t = p.start("start");
    epIllustration::TransformWarpOperator* op = p.layer->startTransformation(engine.get(), false);
    p.end(t);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(p.layer->getWarpOperator(), op);
    EXPECT_EQ(p.layer->startTransformation(nullptr, false), op);
    kr::vector<const epCommonModel::Polyline2d*> sources, outputs, guides;
    ASSERT_EQ(p.layer->getTransformKCurves(sources, true), 2);
    ASSERT_EQ(p.layer->getTransformKCurves(outputs, false), 2);
    std::set<const epCommonModel::Polyline2d*> tess{ink->getTess(), guide->getTess()};
    // Compared as sets, because the order in which the layer lists the stroke and the guide is
    // left open.
    EXPECT_EQ(std::set<const epCommonModel::Polyline2d*>(sources.begin(), sources.end()), tess);
    for (int i = 0; i < 2; ++i) {
        // The outputs are polylines of their own, with as many vertices as their sources, so
        // warping them leaves the strokes as they are until the bake.
        EXPECT_EQ(tess.count(outputs[i]), 0u);
        EXPECT_EQ(outputs[i]->getNumVertices(), sources[i]->getNumVertices());
    }
    p.layer->getTransformGuideCurves(guides);
    ASSERT_EQ(guides.size(), 1u);
    // Outputs are listed in the order of the sources, so the guide's copy sits at the same index
    // as the guide itself. Code that pairs the two lists relies on this.
    EXPECT_EQ(guides[0], sources[0] == guide->getTess() ? outputs[0] : outputs[1]);
    // The layer shows the operator's copy of its pixels, not its own image.
    epKernel::Entity* shown = op->getOutputEntity(epDC::Role(epIllustration::vectorNames::roleOutputImage(), 0, true));
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, p.layer->getRasterizedImg());
    EXPECT_EQ(proxyInput(p.layer), shown);
    // While the warp runs, pixels go from the layer's raster image into the warp operator, and the
    // operator's output goes into the proxy. Ending must take the operator out and join the raster
    // image to the proxy directly again.
    EXPECT_EQ(op->getInputEntity(epDC::Role(epIllustration::vectorNames::roleInputImage(), 0, true)),
              p.layer->getRasterizedImg());

    t = p.start("end");
    EXPECT_TRUE(p.layer->endTransformation());
    p.end(t);
    EXPECT_EQ(p.layer->getWarpOperator(), nullptr);
    EXPECT_EQ(proxyInput(p.layer), p.layer->getRasterizedImg());
    guides.clear();
    p.layer->getTransformGuideCurves(guides);
    EXPECT_TRUE(guides.empty());
    // The first end answers true and removes the operator. A second finds none and answers false,
    // so ending twice does no harm.
    EXPECT_FALSE(p.layer->endTransformation());
    // The sources stay.
    EXPECT_EQ(ink->getTess()->getNumVertices(), 21);
}

TEST(VectorWarp, TheSecondGridWarpsTheCopiesAndBakingMovesTheCurvesAsOneStep)
{
    MovePage p;
    epKernel::Transaction* t = p.start("stroke");
    KCurveOperator* op = p.stroke(MovePage::line(10, 10, 50, 10));
    p.end(t);
    kr::Reference<epIllustration::WarpEngine> engine = engineOver(0, 0, 100, 50);
    t = p.start("start");
    ASSERT_NE(p.layer->startTransformation(engine.get(), false), nullptr);
    p.end(t);
    engine->update();  // the first grid lays over the content untouched
    kr::vector<const epCommonModel::Polyline2d*> outputs;
    p.layer->getTransformKCurves(outputs, false);
    ASSERT_EQ(outputs.size(), 1u);
    kr::vector<krLinear::Point2> v;
    outputs[0]->getVertices(v);
    EXPECT_NEAR(v.front()[0], 10, 1e-3);
    // The move counts from the grid laid by the first update. The second update carries it to the
    // copies: x 10 to 17, y 10 to 13 and the far end from 50 to 57.
    engine->translate(7, 3);
    engine->update();
    // getVertices replaces what the vector held: v is used a second time without being cleared and
    // must still have 21 points.
    outputs[0]->getVertices(v);
    ASSERT_EQ(v.size(), 21u);
    EXPECT_NEAR(v.front()[0], 17, 1e-3);
    EXPECT_NEAR(v.front()[1], 13, 1e-3);
    EXPECT_NEAR(v.back()[0], 57, 1e-3);
    EXPECT_NEAR(MovePage::tess(op).front()[0], 10, 1e-6);  // sources wait for the bake

    t = p.start("bake");
    p.layer->bakeTransform();
    // Ends after the bake, since ending removes the operator whose warp the bake applies. With
    // both in one transaction, a single undo brings back the old curve and the running operator
    // together.
    p.layer->endTransformation();
    p.end(t);
    EXPECT_NEAR(MovePage::tess(op).front()[0], 17, 1e-3);
    EXPECT_NEAR(MovePage::tess(op).back()[1], 13, 1e-3);
    ASSERT_TRUE(p.undo());
    EXPECT_NEAR(MovePage::tess(op).front()[0], 10, 1e-6);
    EXPECT_NE(p.layer->getWarpOperator(), nullptr);
    ASSERT_TRUE(p.redo());
    EXPECT_NEAR(MovePage::tess(op).front()[0], 17, 1e-3);
    EXPECT_EQ(p.layer->getWarpOperator(), nullptr);
}

TEST(VectorWarp, AnotherOperatorsWarpLeavesALockedOrHiddenLayerAlone)
{
    struct Case {
        const char* name;
        bool lock, hide;
        // The expected x of the stroke's start after a move by 5: 15 where the layer takes the
        // warp, and 10 where it is locked or hidden and must stay as it was.
        double x;
    };
    for (const Case& c : {Case{"plain", false, false, 15}, Case{"locked", true, false, 10},
                          Case{"hidden", false, true, 10}}) {
        SCOPED_TRACE(c.name);
        MovePage p;
        epKernel::Transaction* t = p.start("stroke");
        KCurveOperator* op = p.stroke(MovePage::line(10, 10, 50, 10));
        p.end(t);
        kr::Reference<epIllustration::WarpEngine> engine = engineOver(0, 0, 100, 50);
        engine->update();
        // The engine has its first grid and its move before an operator gets hold of it, so the
        // warp is ready in full when the layer is asked to apply it.
        engine->translate(5, 0);
        engine->update();
        t = p.start("warp");
        kr::Reference<epIllustration::TransformWarpOperator> other =
            epIllustration::TransformWarpOperator::create(p.layer, 6);
        other->setWarpEngine(engine.get());
        if (c.lock)
            p.layer->setLockState(true);
        if (c.hide)
            p.layer->setVisibility(false);
        // Applies a warp without startTransformation, with an operator the test made itself. The
        // layer changes its curves directly, with no separate bake step to wait for.
        p.layer->applyTransform(other.get());
        p.end(t);
        EXPECT_NEAR(MovePage::tess(op).front()[0], c.x, 1e-3);
    }
}

TEST(VectorWarp, ASelectedSegmentAloneIsWarpedAndBakingSplitsItsCurveThere)
{
    MovePage p;
    epKernel::Transaction* t = p.start("strokes");
    KCurveOperator* op = p.stroke(MovePage::line(10, 40, 110, 40));
    KCurveOperator* other = p.stroke(MovePage::line(10, 80, 110, 80));
    p.end(t);
    p.selectMiddleHalf(op);
    epIllustration::Rect8f rect;
    bool set = false;
    t = p.start("select");
    ASSERT_EQ(p.layer->setTransformSelectedGeometries(p.view.get(), rect, set, false), 1);
    p.end(t);
    kr::Reference<epIllustration::WarpEngine> engine = engineOver(0, 0, 200, 100);
    t = p.start("start");
    ASSERT_NE(p.layer->startTransformation(engine.get(), false), nullptr);
    p.end(t);
    kr::vector<const epCommonModel::Polyline2d*> sources;
    ASSERT_EQ(p.layer->getTransformKCurves(sources, true), 1);
    // Segment polylines are kept under the id of the polyline. Finding the source's id there shows
    // that the warp took the segment itself and not the whole curve.
    EXPECT_EQ(p.layer->getSegmentPolylines().count(sources[0]->getId()), 1u);
    engine->update();
    engine->translate(0, 10);
    engine->update();
    // Counted after the start and right before the bake, so a rise in the count can come only from
    // the bake splitting the curve.
    const int before = p.layer->getNumKCurveOpers();
    t = p.start("bake");
    p.layer->bakeTransform();
    p.layer->endTransformation();
    p.end(t);
    // The other stroke stays; the base curve is cut at the segment, whose
    // piece now lies 10 lower.
    EXPECT_NEAR(MovePage::tess(other).front()[1], 80, 1e-6);
    kr::vector<KCurveOperator*> ops;
    p.layer->getAllKOpers(ops);
    EXPECT_GT(static_cast<int>(ops.size()), before);
    int moved = 0, kept = 0;
    for (KCurveOperator* k : ops) {
        // Operators without a polyline are passed over, since tess() would go through a null
        // pointer for them.
        if (k == other || !k->getTess())
            continue;
        for (const krLinear::Point2& q : MovePage::tess(k)) {
            // The moved piece comes from x 35 to 85 and lies at 40 + 10 = 50. What is left of the
            // base curve, x 10 to 35 and 85 to 110, stays at 40. The limits 30 and 90 leave 5
            // units of room around the cuts, so a vertex near a cut cannot be counted on the wrong
            // side.
            if (std::fabs(q[1] - 50) < 1e-3 && q[0] > 30 && q[0] < 90)
                ++moved;
            if (std::fabs(q[1] - 40) < 1e-3 && (q[0] < 30 || q[0] > 90))
                ++kept;
        }
    }
    EXPECT_GT(moved, 0);
    EXPECT_GT(kept, 0);
}

TEST(VectorWarp, WithACanvasMaskOnlyThePiecesInsideItAreWarped)
{
    MovePage p;
    epKernel::Transaction* t = p.start("strokes");
    p.stroke(MovePage::line(10, 20, 110, 20));      // crosses the mask
    KCurveOperator* outside = p.stroke(MovePage::line(10, 90, 110, 90));
    p.end(t);
    epIllustration::MaskImage* mask = p.root->getMask();
    ASSERT_NE(mask, nullptr);
    t = p.start("select");
    vctest::selectCanvasRect(mask, 20, 10, 70, 70);
    p.end(t);
    ASSERT_TRUE(mask->isValid());
    kr::Reference<epIllustration::WarpEngine> engine = engineOver(0, 0, 200, 100);
    t = p.start("start");
    // Starting under a mask cuts the curves already, before any bake. The stroke at y 20 is cut
    // where it crosses x 20 and x 70, and the middle piece becomes the one source.
    ASSERT_NE(p.layer->startTransformation(engine.get(), false), nullptr);
    p.end(t);
    kr::vector<const epCommonModel::Polyline2d*> sources;
    ASSERT_EQ(p.layer->getTransformKCurves(sources, true), 1);
    kr::vector<krLinear::Point2> v;
    sources[0]->getVertices(v);
    for (const krLinear::Point2& q : v) {
        // One unit of room on either side of 20 to 70, as the cut need not fall exactly on the
        // mask's edge.
        EXPECT_GE(q[0], 19);
        EXPECT_LE(q[0], 71);
    }
    EXPECT_EQ(p.layer->getNumKCurveOpers(), 4);  // three pieces and the outside stroke
    engine->update();
    engine->translate(0, 5);
    engine->update();
    t = p.start("bake");
    p.layer->bakeTransform();
    p.layer->endTransformation();
    p.end(t);
    kr::vector<KCurveOperator*> ops;
    p.layer->getAllKOpers(ops);
    int lowered = 0, stayed = 0;
    for (KCurveOperator* k : ops) {
        if (k == outside)
            continue;
        const kr::vector<krLinear::Point2> w = MovePage::tess(k);
        ASSERT_FALSE(w.empty());
        // The first vertex is enough, because the pieces are level: the middle one goes from y 20
        // to 25, and the two end pieces stay at 20.
        if (std::fabs(w.front()[1] - 25) < 1e-3)
            ++lowered;
        else if (std::fabs(w.front()[1] - 20) < 1e-3)
            ++stayed;
    }
    EXPECT_EQ(lowered, 1);
    EXPECT_EQ(stayed, 2);
    EXPECT_NEAR(MovePage::tess(outside).front()[1], 90, 1e-6);
}

// The layer shows a moved copy of what lies in the selection while the
// tool runs: the copy left its source empty. The bake draws the layer
// again there as well as where the copy went, so what did not move (such
// as the curve outside the selection here) shows again where it was.
TEST(VectorWarp, TheBakeUnderASelectionDamagesTheSourceAsWellAsWhereTheCopyWent)
{
    MovePage p;
    epKernel::Transaction* t = p.start("strokes");
    p.stroke(MovePage::line(10, 20, 110, 20));
    p.end(t);
    epIllustration::MaskImage* mask = p.root->getMask();
    ASSERT_NE(mask, nullptr);
    t = p.start("select");
    vctest::selectCanvasRect(mask, 20, 10, 70, 70);
    p.end(t);
    // The engine covers just the selected rectangle, x 20 to 70 and y 10 to 70. Moved by 50, the
    // copy lies at y 60 to 120, so it overlaps the source in y 60 to 70 and reaches past the
    // page's height of 100.
    kr::Reference<epIllustration::WarpEngine> engine = engineOver(20, 10, 70, 70);
    t = p.start("start");
    ASSERT_NE(p.layer->startTransformation(engine.get(), false), nullptr);
    p.end(t);
    engine->update();
    engine->translate(0, 50);
    engine->update();
    epIllustration::Image* rasterized = p.layer->getRasterizedImg();
    ASSERT_NE(rasterized, nullptr);
    // Clears the damage left by drawing the stroke and starting the warp, so that what is found
    // below comes from the bake and the end.
    rasterized->resetDamageTile();
    t = p.start("bake");
    p.layer->bakeTransform();
    p.layer->endTransformation();
    p.end(t);
    const ilTileManager& damage = rasterized->getExpandedDamageTile();
    // The source's corners and middle, and where the copy went.
    const int points[][2] = {{20, 10}, {69, 10}, {20, 59}, {45, 35}, {69, 69}, {45, 110}};
    // (20, 59) lies before the copy's start at y 60, so only damage to the source can cover it,
    // and (45, 110) only damage to where the copy went. The corners use 69, not 70, as the far
    // edge itself is not part of the rectangle.
    for (const auto& at : points)
        EXPECT_TRUE(damage.isIncluded(at[0], at[1])) << at[0] << ", " << at[1];
}

TEST(VectorWarp, ASelectedRegionBringsThePointsShapingItWhichTheBakeMoves)
{
    MovePage p;
    epKernel::Transaction* t = p.start("region");
    epIllustration::VectorFillRegion* region = epIllustration::VectorFillRegion::create(p.layer, 6).get();
    const double c[4][2] = {{20, 20}, {60, 20}, {60, 50}, {20, 50}};
    // The index wraps by % 4, so the fourth segment runs back to (20, 20) and closes the outline.
    for (int k = 0; k < 4; ++k)
        region->addToOuterBounds(vctest::segment(c[k][0], c[k][1], c[(k + 1) % 4][0], c[(k + 1) % 4][1]));
    // The points of the constrained curve driving the region; one hidden.
    kr::Reference<epCommonModel::ConstrainedCurveOperator> shaper =
        epCommonModel::ConstrainedCurveOperator::create(p.layer, 6);
    epCommonModel::Point3d* a = epCommonModel::Point3d::create(krLinear::Point(20, 20, 0), p.layer, 6).get();
    epCommonModel::Point3d* b = epCommonModel::Point3d::create(krLinear::Point(60, 50, 0), p.layer, 6).get();
    // One point is hidden so that the checks below can tell whether visibility is carried over to
    // the copies. A hidden point must still be warped and baked like the other.
    b->setVisible(false);
    shaper->addPoint(a, 0);
    shaper->addPoint(b, 1);
    // Makes the region an output of the curve operator. Through this link the region leads to the
    // operator, and from there to the points that shape it.
    shaper->pushBackOutput(krString::intern("RoleTest_Region"), region);
    p.end(t);
    ASSERT_EQ(epCommonModel::ConstrainedCurveOperator::getOperatorForEntity(region), shaper.get());
    p.view->getSelectionSet()->insert(
        new epKernel::SelectionItem(epKernel::EntityOccurrence<epKernel::Entity>(p.view.get(), region),
                                    kr::Reference<epKernel::SelectionSubItem>()));
    epIllustration::Rect8f rect;
    bool set = false;
    // The count is of selected items: the region is 1, and the points it brings along are not
    // counted.
    ASSERT_EQ(p.layer->setTransformSelectedGeometries(p.view.get(), rect, set, false), 1);

    kr::Reference<epIllustration::WarpEngine> engine = engineOver(0, 0, 200, 100);
    t = p.start("start");
    epIllustration::TransformWarpOperator* op = p.layer->startTransformation(engine.get(), false);
    p.end(t);
    ASSERT_NE(op, nullptr);
    namespace vn = epIllustration::vectorNames;
    // Collects the inputs under a role by rising index, so comparing the lists checks their order
    // as well.
    auto inputs = [&](const krString::ConstantCString& role) {
        kr::vector<epKernel::Entity*> out;
        for (int i = 0; i < op->getNumInputs(role); ++i)
            out.push_back(op->getInputEntity(epDC::Role(role, i, true)));
        return out;
    };
    // Sources: both points in order, then the region.
    EXPECT_EQ(inputs(vn::roleWarpOriginalCurve()),
              (kr::vector<epKernel::Entity*>{a, b, static_cast<epKernel::Entity*>(region)}));
    const kr::vector<epKernel::Entity*> copies = inputs(vn::roleWarpInputUVs());
    // There are three originals but two copies: the points are copied and warped, while the region
    // is listed as a source without a copy of its own.
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_EQ(op->getNumOutputs(vn::roleWarpOutputCurve()), 2);
    epCommonModel::Point3d* outs[2];
    for (int i = 0; i < 2; ++i) {
        outs[i] = epCommonModel::Point3d::getAsPoint3d(
            op->getOutputEntity(epDC::Role(vn::roleWarpOutputCurve(), i, true)));
        auto* in = epCommonModel::Point3d::getAsPoint3d(copies[i]);
        ASSERT_TRUE(in && outs[i]);
        EXPECT_NE(in, i ? b : a);
        // Index 0 is the visible point and index 1 the hidden one, both for the copies going in
        // and for the warped points coming out.
        EXPECT_EQ(in->isVisible(), i == 0);
        EXPECT_EQ(outs[i]->isVisible(), i == 0);
    }
    engine->update();
    engine->translate(4, 2);
    engine->update();
    // The second point (60, 50) moved by (4, 2) is (64, 52). The output shows this right after the
    // update, while the original keeps x 60 until the bake writes the result back.
    EXPECT_NEAR(outs[1]->evalPoint()[0], 64, 1e-3);
    EXPECT_NEAR(outs[1]->evalPoint()[1], 52, 1e-3);
    EXPECT_NEAR(b->evalPoint()[0], 60, 1e-9);  // the sources wait for the bake

    t = p.start("bake");
    p.layer->bakeTransform();
    p.layer->endTransformation();
    p.end(t);
    EXPECT_NEAR(a->evalPoint()[0], 24, 1e-3);
    EXPECT_NEAR(a->evalPoint()[1], 22, 1e-3);
    EXPECT_NEAR(b->evalPoint()[0], 64, 1e-3);
    EXPECT_NEAR(b->evalPoint()[1], 52, 1e-3);
    // One undo must take both points back, as the bake changed them within a single transaction.
    ASSERT_TRUE(p.undo());
    EXPECT_NEAR(a->evalPoint()[0], 20, 1e-9);
    EXPECT_NEAR(b->evalPoint()[1], 50, 1e-9);
}

// ---- the warp operator and selection as other layers and tools reach them ----

static epIllustration::TransformWarpOperator* namedWarpOp(epKernel::Group* owner, const char* name)
{
    kr::Reference<epIllustration::TransformWarpOperator> op = epIllustration::TransformWarpOperator::create(owner, 6);
    // The name is what finding an operator in a folder or component layer goes by: the tests find
    // it as TransformWarpOp and not as SomeOtherOp. It is interned at run time because it comes in
    // as a plain pointer.
    op->setName(krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)), -1);
    return op.get();
}

TEST(WarpOperatorLookup, EachItemAnswersItsOwnMemberByName)
{
    MovePage p;
    kr::Reference<epIllustration::WarpEngine> engine = engineOver(0, 0, 200, 100);
    epKernel::Transaction* t = p.start("set up");
    p.stroke(MovePage::line(10, 10, 50, 10));
    epIllustration::TransformWarpOperator* own = p.layer->startTransformation(engine.get(), false);
    epIllustration::LayerGroup* named = epIllustration::LayerGroup::getLayerGroup(p.root->createLayerFolder(-1));
    epIllustration::TransformWarpOperator* folderOp = namedWarpOp(named, "TransformWarpOp");
    epIllustration::LayerGroup* misnamed = epIllustration::LayerGroup::getLayerGroup(p.root->createLayerFolder(-1));
    namedWarpOp(misnamed, "SomeOtherOp");
    p.end(t);
    ASSERT_NE(own, nullptr);
    // The vector layer's operator comes from startTransformation, while the folder's is found as a
    // member with the expected name. A folder whose operator has another name, and a null item,
    // both answer null.
    EXPECT_EQ(epIllustration::transformWarpOperatorOf(p.layer), own);
    EXPECT_EQ(epIllustration::transformWarpOperatorOf(named), folderOp);
    EXPECT_EQ(epIllustration::transformWarpOperatorOf(misnamed), nullptr);
    EXPECT_EQ(epIllustration::transformWarpOperatorOf(nullptr), nullptr);
    t = p.start("end");
    p.layer->endTransformation();
    p.end(t);
    EXPECT_EQ(epIllustration::transformWarpOperatorOf(p.layer), nullptr);
}

TEST(WarpOperatorLookup, AComponentLayerStartingAgainKeepsItsOperator)
{
    MovePage p;
    epKernel::Transaction* t = p.start("set up");
    kr::Reference<epIllustration::ComponentLayer> component = epIllustration::ComponentLayer::create(p.doc.get(), 2);
    epIllustration::TransformWarpOperator* op = namedWarpOp(component.get(), "TransformWarpOp");
    p.end(t);
    t = p.start("start");
    // Without an engine the call must hand back the operator already in the component layer and
    // not make a second one beside it.
    EXPECT_EQ(component->startTransformation(nullptr, false), op);
    p.end(t);
}

TEST(WarpOperatorLookup, BakingAFolderWarpsItsVectorLayerByTheFoldersOperator)
{
    MovePage p;
    epKernel::Transaction* t = p.start("set up");
    epIllustration::LayerGroup* folder = epIllustration::LayerGroup::getLayerGroup(p.root->createLayerFolder(-1));
    ASSERT_NE(folder, nullptr);
    // Points the page's layer at the new one inside the folder, so that stroke() draws there.
    p.layer = VectorLayer::getVectorLayer(folder->createVectorLayer(-1, 1));
    ASSERT_NE(p.layer, nullptr);
    KCurveOperator* op = p.stroke(MovePage::line(10, 10, 50, 10));
    kr::Reference<epIllustration::WarpEngine> engine = engineOver(0, 0, 100, 50);
    engine->update();
    engine->translate(5, 0);
    engine->update();
    namedWarpOp(folder, "TransformWarpOp")->setWarpEngine(engine.get());
    p.end(t);
    t = p.start("bake");
    // The layer in the folder has no warp operator of its own. The folder passes its operator's
    // warp down, so the stroke's start goes from x 10 to 15, and one undo takes it back.
    folder->bakeTransform();
    p.end(t);
    EXPECT_NEAR(MovePage::tess(op).front()[0], 15, 1e-3);
    ASSERT_TRUE(p.undo());
    EXPECT_NEAR(MovePage::tess(op).front()[0], 10, 1e-6);
}

TEST(TransformSelection, TheToolsFlagAsksForAnAxisAlignedRectangleOrElseTheTightestOne)
{
    MovePage p;
    epKernel::Transaction* t = p.start("strokes");
    const double pts[3][2] = {{40, 20}, {120, 80}, {60, 70}};
    for (int i = 0; i < 3; ++i)
        p.view->getSelectionSet()->insert(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(
                p.view.get(), p.segmentStroke(pts[i][0], pts[i][1], pts[(i + 1) % 3][0], pts[(i + 1) % 3][1])),
            kr::Reference<epKernel::SelectionSubItem>()));
    p.end(t);
    for (bool axisAligned : {true, false}) {
        SCOPED_TRACE(axisAligned);
        epIllustration::Rect8f rect;
        bool valid = false;
        // True asks for the axis-aligned rectangle here, the reverse of the layer method's flag.
        // The count of 3 must be the same for both kinds.
        ASSERT_EQ(epIllustration::vectorLayerTransformSelectedGeometries(p.layer, p.view.get(), rect, valid,
                                                                          axisAligned),
                  3);
        ASSERT_TRUE(valid);
        auto corner = [&](int k) { return krLinear::Point2(rect.v[2 * k], rect.v[2 * k + 1]); };
        const double angle = std::atan2(corner(1)[1] - corner(0)[1], corner(1)[0] - corner(0)[0]) * 180 / M_PI;
        const double offAxis = std::fmod(std::fabs(angle), 90.0);
        if (axisAligned) {
            // The remainder by 90 may come out just under 90 for a level side, so the distance to
            // the nearer of 0 and 90 is checked. For the tightest rectangle of this triangle that
            // distance is about 36.9 degrees, well over the 5 asked for.
            EXPECT_LT(std::min(offAxis, 90 - offAxis), 1e-6) << angle;
            EXPECT_LE(std::min({corner(0)[0], corner(1)[0], corner(2)[0], corner(3)[0]}), 40);
            EXPECT_GE(std::max({corner(0)[1], corner(1)[1], corner(2)[1], corner(3)[1]}), 80);
        } else {
            EXPECT_GT(std::min(offAxis, 90 - offAxis), 5) << angle;
        }
    }
    epIllustration::Rect8f rect;
    bool valid = false;
    // The root is not a vector layer, and -1 says so. A caller can thus tell a wrong kind of item
    // from a count of selected geometry.
    EXPECT_EQ(epIllustration::vectorLayerTransformSelectedGeometries(p.root, p.view.get(), rect, valid, true), -1);
}

TEST(TransformSelection, TheToolReadsTheGuideCopiesOfAVectorLayerOnly)
{
    MovePage p;
    epKernel::Transaction* t = p.start("strokes");
    p.stroke(MovePage::line(10, 10, 50, 10));
    p.stroke(MovePage::line(10, 60, 50, 60), true);
    p.end(t);
    kr::Reference<epIllustration::WarpEngine> engine = engineOver(0, 0, 200, 100);
    t = p.start("start");
    ASSERT_NE(p.layer->startTransformation(engine.get(), false), nullptr);
    p.end(t);
    kr::vector<const epCommonModel::Polyline2d*> expected, got;
    p.layer->getTransformGuideCurves(expected);
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_TRUE(epIllustration::vectorLayerTransformGuideCurves(p.layer, got));
    ASSERT_TRUE(epIllustration::vectorLayerTransformGuideCurves(p.layer, got));  // appends
    // The vector is not cleared by the call, so two calls list the one guide copy twice. A caller
    // that uses its vector again must clear it first.
    EXPECT_EQ(got, (kr::vector<const epCommonModel::Polyline2d*>{expected[0], expected[0]}));
    EXPECT_FALSE(epIllustration::vectorLayerTransformGuideCurves(p.root, got));
}

// ---- texts ----

namespace {

// The text utility's transform as the layer calls it, recorded.
struct TextTransformCalls {
    struct Call {
        epKernel::Entity* text;
        krLinear::AffineMatrix2 m;
    };
    // The record is static because the lambda below captures nothing and has to reach it without
    // an object. It therefore outlives a single test and is cleared by the constructor.
    static kr::vector<Call>& calls()
    {
        static kr::vector<Call> c;
        return c;
    }
    // Filled before the constructor's body runs, so it holds the services that were in place
    // before the swap. The destructor puts them back, even when a failed ASSERT leaves the test
    // early.
    epIllustration::VectorTextUtilServices saved = epIllustration::vectorTextUtilServices();
    TextTransformCalls()
    {
        calls().clear();
        // Starts from a copy of the services in place and replaces just the transform, so the
        // others go on working.
        epIllustration::VectorTextUtilServices s = saved;
        s.transform = [](epKernel::Group*, epKernel::Entity* text, const krLinear::AffineMatrix2& m) {
            calls().push_back({text, m});
            // Reports success without moving anything, so the text's corners stay put while the
            // calls are checked.
            return true;
        };
        epIllustration::setVectorTextUtilServices(s);
    }
    ~TextTransformCalls() { epIllustration::setVectorTextUtilServices(saved); }
};

}  // namespace

// A text cannot bend: it is not among the warped geometry, but a warp of
// the whole layer hands it on by the warp's map, as the affine transform
// does, so that it goes where its pixels were shown going.
TEST(TextTransform, WarpsOfTheWholeLayerAndTheAffineTransformHandTextsOnByTheirMaps)
{
    MovePage p;
    TextTransformCalls recorded;
    epKernel::Transaction* t = p.start("content");
    KCurveOperator* op = p.stroke(MovePage::line(10, 10, 50, 10));
    kr::Reference<epIllustration::VectorText> text = epIllustration::VectorText::create(p.layer, 6);
    text->setBoundingBox(krLinear::Point2(30, 40), 20, 10);
    p.end(t);
    auto corners = [&] {
        kr::vector<krLinear::Point2> c;
        for (int k = 0; k < 4; ++k)
            c.push_back(text->getCorner(static_cast<epIllustration::VectorText::ETextCorner>(k)));
        return c;
    };
    const kr::vector<krLinear::Point2> before = corners();

    // A whole-layer warp: the stroke moves, the text is not listed but
    // handed on once by the move.
    kr::Reference<epIllustration::WarpEngine> engine = engineOver(0, 0, 100, 60);
    t = p.start("start");
    epIllustration::TransformWarpOperator* warp = p.layer->startTransformation(engine.get(), false);
    p.end(t);
    ASSERT_NE(warp, nullptr);
    // Looks for an entity at any index of a role, among the inputs or the outputs depending on the
    // flag. The text must not be listed among the originals of the warp.
    const auto roleHolds = [](epDC::DCOperator* o, const krString::ConstantCString& role, bool input,
                              epKernel::Entity* e) {
        const int n = input ? o->getNumInputs(role) : o->getNumOutputs(role);
        for (int i = 0; i < n; ++i)
            if ((input ? o->getInputEntity(epDC::Role(role, i, true))
                       : o->getOutputEntity(epDC::Role(role, i, true))) == e)
                return true;
        return false;
    };
    EXPECT_FALSE(roleHolds(warp, epIllustration::vectorNames::roleWarpOriginalCurve(), true, text.get()));
    engine->update();
    engine->translate(6, 4);
    engine->update();
    t = p.start("bake");
    p.layer->bakeTransform();
    p.layer->endTransformation();
    p.end(t);
    EXPECT_NEAR(MovePage::tess(op).front()[0], 16, 1e-3);
    EXPECT_EQ(corners(), before) << "the recorded utility moves nothing";
    krLinear::AffineMatrix2 warped(1.0);
    warped.translate(6, 4);
    ASSERT_EQ(TextTransformCalls::calls().size(), 1u);
    EXPECT_EQ(TextTransformCalls::calls()[0].text, text.get());
    // The matrices are compared exactly, with no tolerance: the warp's map must come out as the
    // plain move by (6, 4).
    EXPECT_TRUE(TextTransformCalls::calls()[0].m == warped);
    TextTransformCalls::calls().clear();

    // A warp of the selected curve alone leaves the text where it is.
    p.view->getSelectionSet()->insert(new epKernel::SelectionItem(
        epKernel::EntityOccurrence<epKernel::Entity>(p.view.get(), op->getFirstNurbs()),
        kr::Reference<epKernel::SelectionSubItem>()));
    epIllustration::Rect8f rect;
    bool set = false;
    ASSERT_EQ(p.layer->setTransformSelectedGeometries(p.view.get(), rect, set, false), 1);
    kr::Reference<epIllustration::WarpEngine> selective = engineOver(0, 0, 100, 60);
    t = p.start("start selective");
    ASSERT_NE(p.layer->startTransformation(selective.get(), false), nullptr);
    p.end(t);
    selective->update();
    selective->translate(0, 3);
    selective->update();
    t = p.start("bake selective");
    p.layer->bakeTransform();
    p.layer->endTransformation();
    p.end(t);
    p.view->getSelectionSet()->clear();
    // The curve's y adds up over the two bakes: 10 + 4 + 3 = 17. The text gets no call this time,
    // as it is not part of the selection.
    EXPECT_NEAR(MovePage::tess(op).front()[1], 17, 1e-3) << "the curve moved";
    EXPECT_TRUE(TextTransformCalls::calls().empty());

    // Another operator's warp.
    kr::Reference<epIllustration::WarpEngine> other = engineOver(0, 0, 100, 60);
    other->update();
    other->translate(5, 0);
    other->update();
    t = p.start("apply");
    kr::Reference<epIllustration::TransformWarpOperator> otherOp =
        epIllustration::TransformWarpOperator::create(p.layer, 6);
    otherOp->setWarpEngine(other.get());
    p.layer->applyTransform(otherOp.get());
    p.end(t);
    // x adds up to 10 + 6 + 5 = 21. The warp of an operator the layer did not start must also hand
    // the text on, once, by its own move.
    EXPECT_NEAR(MovePage::tess(op).front()[0], 21, 1e-3);
    krLinear::AffineMatrix2 applied(1.0);
    applied.translate(5, 0);
    ASSERT_EQ(TextTransformCalls::calls().size(), 1u);
    EXPECT_TRUE(TextTransformCalls::calls()[0].m == applied);
    TextTransformCalls::calls().clear();

    // The affine transform and the whole-pixel move hand every text on, once.
    krLinear::AffineMatrix2 m(1.0);
    m.rotate(0.5);
    m.translate(3, -2);
    t = p.start("transform");
    p.layer->transform(m);
    p.layer->translate(7, 9);
    p.end(t);
    // Two calls in order, one for the transform and one for the move. Sharing a transaction does
    // not join them, and the move arrives as a matrix like the transform.
    ASSERT_EQ(TextTransformCalls::calls().size(), 2u);
    EXPECT_EQ(TextTransformCalls::calls()[0].text, text.get());
    EXPECT_TRUE(TextTransformCalls::calls()[0].m == m);
    EXPECT_EQ(TextTransformCalls::calls()[1].text, text.get());
    krLinear::AffineMatrix2 move(1.0);
    move.translate(7, 9);
    EXPECT_TRUE(TextTransformCalls::calls()[1].m == move);
}

TEST(TextTransform, TheRealTextUtilityMovesTheCornersWithTheLayerAsOneStep)
{
    MovePage p;
    // Taken before the real services are connected, so that the last line of the test can put the
    // earlier ones back for the tests that follow.
    const epIllustration::VectorTextUtilServices saved = epIllustration::vectorTextUtilServices();
    epIllustration::connectVectorTextUtilServices();
    epKernel::Transaction* t = p.start("text");
    kr::Reference<epIllustration::VectorText> text = epIllustration::VectorText::create(p.layer, 6);
    text->setBoundingBox(krLinear::Point2(30, 40), 20, 10);
    p.end(t);
    auto corner = [&](int k) { return text->getCorner(static_cast<epIllustration::VectorText::ETextCorner>(k)); };
    krLinear::Point2 before[4];
    for (int k = 0; k < 4; ++k)
        before[k] = corner(k);
    krLinear::AffineMatrix2 m(1.0);
    m.rotate(0.5);
    m.translate(3, -2);
    t = p.start("transform");
    p.layer->transform(m);
    p.end(t);
    for (int k = 0; k < 4; ++k) {
        const krLinear::Point2 want = before[k] * m;
        EXPECT_NEAR(corner(k)[0], want[0], 1e-3) << k;
        EXPECT_NEAR(corner(k)[1], want[1], 1e-3) << k;
    }
    ASSERT_TRUE(p.undo());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(corner(k), before[k]) << k;
    t = p.start("move");
    p.layer->translate(7, 9);
    p.end(t);
    // A whole-pixel move must come out exactly too, with no rounding left over from the transform
    // that was undone. Two opposite corners show that the text kept its size.
    EXPECT_EQ(corner(0), before[0] + krLinear::Vector2(7, 9));
    EXPECT_EQ(corner(2), before[2] + krLinear::Vector2(7, 9));
    epIllustration::setVectorTextUtilServices(saved);
}
