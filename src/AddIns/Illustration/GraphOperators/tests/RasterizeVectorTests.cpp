// The stroke rasteriser: an added stroke painted over the image, edits and
// moves repainted in layer order where they reach, hidden strokes and
// guides left out, repeatable jitter, the stroke radius limits, undo of a
// registration, and a hard round brush against Qt's stroke of the path.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/GraphOperators/SimpleBlendOperator.h"
#include "AddIns/Illustration/GraphOperators/StrokeSnapshots.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "AddIns/Illustration/VectorContent/StampPoints.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "AddIns/DrawingExchange/Bridge/tests/AllocationCount.h"
#include "OperatorTestUtil.h"
#include "StrokeFitting/BSplineFitter.h"

using epCommonModel::NurbsCurve;
using epIllustration::Image;
using epIllustration::RasterizeVectorStrokesOperator;
using krLinear::Point2;
using namespace optest;

#include "RasterizeTestLayer.h"

using namespace rastertest;

TEST(RasterizeStrokes, AnAddedStrokeIsPaintedOverTheImageWithoutClearing)
{
    Layer l;
    for (int k = 0; k < 10; ++k)
        l.stroke(Point2(20, 20 + 10 * k), Point2(200, 20 + 10 * k), 0x0000FF);
    l.evaluate();
    EXPECT_FALSE(l.op->wasIncremental());
    EXPECT_EQ(l.at(100, 20) >> 24, 0xFFu);
    EXPECT_EQ(l.rgb(100, 20), 0x0000FFu);
    l.stroke(Point2(20, 210), Point2(200, 210), 0xFF0000);
    l.evaluate();
    EXPECT_TRUE(l.op->wasIncremental());
    EXPECT_EQ(l.rgb(100, 210), 0xFF0000u);
    EXPECT_EQ(l.rgb(100, 20), 0x0000FFu);
    // A mark under a hidden stroke added next: an incremental paint leaves
    // it, a repaint of the damage would clear it.
    smart(l.out)->SetPixel(100, 230, 0xFF123456u);
    NurbsCurve* hidden = l.stroke(Point2(20, 230), Point2(200, 230), 0x00FF00);
    of(hidden).visible = false;
    l.evaluate();
    EXPECT_TRUE(l.op->wasIncremental());
    EXPECT_EQ(l.at(100, 230), 0xFF123456u);
}

// The layer's stack over its stroke image: a paint's change is blended
// where that paint changed the image, not over all the damage the image
// kept since it was last shown; damage others add is blended whole.
TEST(RasterizeStrokes, TheStackBlendsOnlyWhatTheLastPaintChanged)
{
    Layer l;
    Image* stack = l.d.image();
    auto* blend = l.d.add(epIllustration::SimpleBlendOperator::create(nullptr, 6));
    blend->pushBackInput(epIllustration::names::roleBlendInput(), l.out);
    blend->pushBackOutput(epIllustration::names::roleBlendOutput(), stack);
    auto both = [&] {
        l.evaluate();
        ASSERT_TRUE(blend->evaluate(nullptr));
    };
    auto sameAsStrokes = [&](int skipX, int skipY) {
        int differ = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if ((x != skipX || y != skipY) && pixel(stack, x, y) != l.at(x, y))
                    ++differ;
        return differ;
    };
    for (int k = 0; k < 10; ++k)
        l.stroke(Point2(20, 20 + 10 * k), Point2(200, 20 + 10 * k), 0x0000FF);
    both();
    EXPECT_EQ(sameAsStrokes(-1, -1), 0);
    // A mark in the first strokes' kept damage: blending it again would
    // put the blue back.
    const uint32_t mark = 0xFF123456u;
    smart(stack)->SetPixel(100, 20, mark);
    const struct {
        const char* name;
        Point2 a, b;
        uint32_t rgb;
        int x, y;
    } paints[] = {
        {"a stroke apart", Point2(20, 210), Point2(200, 210), 0xFF0000, 100, 210},
        {"a stroke across the others", Point2(60, 10), Point2(60, 240), 0x00FF00, 60, 50},
    };
    for (const auto& p : paints) {
        SCOPED_TRACE(p.name);
        l.stroke(p.a, p.b, p.rgb);
        both();
        EXPECT_EQ(pixel(stack, p.x, p.y), l.at(p.x, p.y));
        EXPECT_EQ(pixel(stack, 100, 20), mark);
        EXPECT_EQ(sameAsStrokes(100, 20), 0);
    }
    // Damage another adds to the stack (a restore, a new canvas) is
    // blended whole, the mark with it.
    stack->clearImage();
    stack->addDamageTile(ilTileManager(ilTile(0, 0, 0, 256, 256, 1)));
    ASSERT_TRUE(blend->evaluate(nullptr));
    EXPECT_EQ(sameAsStrokes(-1, -1), 0);
    // So is damage another adds to the stroke image.
    smart(stack)->SetPixel(100, 20, mark);
    const ilTileManager around(ilTile(90, 10, 0, 20, 20, 1));
    l.out->addDamageTile(around, around);
    ASSERT_TRUE(blend->evaluate(nullptr));
    EXPECT_EQ(sameAsStrokes(-1, -1), 0);
}

// Damage others add to the stack or to its stroke image (an undo's
// restore of some pages) is blended again where they added it, not over
// all the damage the stack keeps; where the stack can no longer tell, it
// blends all it keeps.
TEST(RasterizeStrokes, TheStackBlendsOthersDamageWhereTheyAddedIt)
{
    const ilTile page(90, 50, 0, 20, 20, 1);
    const struct {
        const char* name;
        void (*damage)(Image* stack, Image* strokes, const ilTile& page);
        bool markKept;
    } cases[] = {
        {"a page of the stack restored",
         [](Image* stack, Image*, const ilTile& t) {
             stack->clearImage(&t);
             stack->addDamageTile(ilTileManager(t));
         },
         true},
        {"a page of the stroke image restored",
         [](Image*, Image* strokes, const ilTile& t) { strokes->addDamageTile(ilTileManager(t)); }, true},
        {"more adds to the stack than it tells apart",
         [](Image* stack, Image*, const ilTile& t) {
             stack->clearImage(&t);
             for (int i = 0; i < 40; ++i)
                 stack->addDamageTile(ilTileManager(t));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layer l;
        Image* stack = l.d.image();
        auto* blend = l.d.add(epIllustration::SimpleBlendOperator::create(nullptr, 6));
        blend->pushBackInput(epIllustration::names::roleBlendInput(), l.out);
        blend->pushBackOutput(epIllustration::names::roleBlendOutput(), stack);
        for (int k = 0; k < 10; ++k)
            l.stroke(Point2(20, 20 + 10 * k), Point2(200, 20 + 10 * k), 0x0000FF);
        l.evaluate();
        ASSERT_TRUE(blend->evaluate(nullptr));
        // In the kept damage, outside the page: blending it again would put
        // the blue back.
        const uint32_t mark = 0xFF123456u;
        smart(stack)->SetPixel(100, 20, mark);
        // Stale in the page: it must be blended again.
        smart(stack)->SetPixel(100, 60, mark);
        c.damage(stack, l.out, page);
        ASSERT_TRUE(blend->evaluate(nullptr));
        EXPECT_EQ(pixel(stack, 100, 60), l.at(100, 60));
        EXPECT_EQ(pixel(stack, 95, 55), l.at(95, 55));
        EXPECT_EQ(pixel(stack, 100, 20) == mark, c.markKept);
        EXPECT_EQ(pixel(stack, 100, 30), l.at(100, 30));
    }
}

// The layer's chain reading the stack moves its area (a render in pieces,
// a view moved): it reads the stack again whole, but the stack's pixels
// stand, so the next paint is still blended only where it changed.
TEST(RasterizeStrokes, TheStackKeepsWhatItDrewWhenItsReaderMovesItsArea)
{
    struct Reader : epIllustration::LayerProcessingOperator {};
    const struct {
        const char* name;
        epIllustration::IntRect area;
        double zoom;
    } moves[] = {
        {"a piece", epIllustration::IntRect(0, 0, 128, 128), 1.0},
        {"another piece", epIllustration::IntRect(128, 128, 128, 128), 1.0},
        {"back to the whole", epIllustration::IntRect(0, 0, 256, 256), 1.0},
        {"a zoomed view", epIllustration::IntRect(0, 0, 128, 128), 0.5},
    };
    Layer l;
    Image* stack = l.d.image();
    Image* shown = l.d.image();
    auto* blend = l.d.add(epIllustration::SimpleBlendOperator::create(nullptr, 6));
    blend->pushBackInput(epIllustration::names::roleBlendInput(), l.out);
    blend->pushBackOutput(epIllustration::names::roleBlendOutput(), stack);
    Reader* reader = l.d.add(kr::Reference<Reader>(new Reader()));
    l.d.wire(reader, stack, shown);
    reader->setOutputImageRectAndZoomFactor(epIllustration::IntRect(0, 0, 256, 256), 1.0);
    for (int k = 0; k < 10; ++k)
        l.stroke(Point2(20, 20 + 10 * k), Point2(200, 20 + 10 * k), 0x0000FF);
    l.evaluate();
    ASSERT_TRUE(blend->evaluate(nullptr));
    const uint32_t mark = 0xFF123456u;
    smart(stack)->SetPixel(100, 20, mark);
    int row = 0;
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        stack->resetDamageTile();
        reader->setOutputImageRectAndZoomFactor(m.area, m.zoom);
        EXPECT_TRUE(stack->getExpandedDamageTile().isIntersected(ilTile(0, 0, 0, 1, 1, 1)));
        EXPECT_TRUE(stack->getExpandedDamageTile().isIntersected(ilTile(190, 100, 0, 1, 1, 1)));
        const int y = 210 + 10 * row++;
        l.stroke(Point2(20, y), Point2(200, y), 0xFF0000);
        l.evaluate();
        ASSERT_TRUE(blend->evaluate(nullptr));
        EXPECT_EQ(pixel(stack, 100, y), l.at(100, y));
        EXPECT_EQ(l.rgb(100, y), 0xFF0000u);
        EXPECT_EQ(pixel(stack, 100, 20), mark);
    }
}

// A pen-up registers its stroke before the layer's run fits the curve: the
// stroke waits for it, then is painted over the image where it lies, not
// first at the origin and again where the fit put it.
TEST(RasterizeStrokes, AStrokeOfACurveNotFittedYetIsPaintedOnTopOnceItIs)
{
    Layer l;
    l.stroke(Point2(5, 5), Point2(100, 5), 0x0000FF);
    l.evaluate();
    // Near the origin, under no stroke: a repaint there would clear it.
    const uint32_t mark = 0xFF123456u;
    smart(l.out)->SetPixel(3, 60, mark);
    NurbsCurve* later = l.strokeOf(l.d.add(NurbsCurve::create(nullptr, 6)), 0xFF0000);
    ASSERT_FALSE(later->isValid());
    ASSERT_TRUE(l.op->evaluateAppended());
    EXPECT_EQ(l.at(3, 60), mark);
    EXPECT_EQ(l.rgb(50, 5), 0x0000FFu);
    later->replaceSpline(straight(Point2(20, 200), Point2(200, 200)));
    of(later).dirty = 2;
    l.evaluate();
    EXPECT_TRUE(l.op->wasIncremental());
    EXPECT_EQ(l.rgb(100, 200), 0xFF0000u);
    EXPECT_EQ(l.at(3, 60), mark);
    EXPECT_EQ(l.rgb(50, 5), 0x0000FFu);
    // From then on it is one of the painted strokes: an edit of it repaints.
    l.move(later, Point2(20, 220), Point2(200, 220));
    l.evaluate();
    EXPECT_EQ(l.rgb(100, 220), 0xFF0000u);
    EXPECT_EQ(l.at(100, 200) >> 24, 0u);
}

TEST(RasterizeStrokes, AnAddAndAnEditRepaintTheDamageInLayerOrder)
{
    Layer l;
    NurbsCurve* lower = l.stroke(Point2(20, 100), Point2(200, 100), 0x0000FF);
    l.stroke(Point2(100, 20), Point2(100, 200), 0x00FF00);
    l.evaluate();
    EXPECT_EQ(l.rgb(100, 100), 0x00FF00u);
    smart(l.out)->SetPixel(15, 95, 0xFF123456u);  // in the lower stroke's bound, not covered
    // Edit the lower one (same place, dirty) and add a third: a repaint.
    l.move(lower, Point2(20, 100), Point2(200, 100.5));
    l.stroke(Point2(150, 20), Point2(150, 200), 0xFF0000);
    l.evaluate();
    EXPECT_FALSE(l.op->wasIncremental());
    EXPECT_EQ(l.at(15, 95), 0u);                            // the damage was cleared
    EXPECT_EQ(l.rgb(100, 100), 0x00FF00u);       // the later stroke still on top
    EXPECT_EQ(l.rgb(150, 100), 0xFF0000u);
    EXPECT_EQ(l.rgb(60, 100), 0x0000FFu);
}

TEST(RasterizeStrokes, AMovedStrokeRepaintsItsOldAndNewBounds)
{
    Layer l;
    NurbsCurve* c = l.stroke(Point2(20, 50), Point2(200, 50), 0x0000FF);
    l.stroke(Point2(20, 200), Point2(200, 200), 0x00FF00);
    l.evaluate();
    EXPECT_NE(l.at(100, 50), 0u);
    l.move(c, Point2(20, 120), Point2(200, 120));
    l.evaluate();
    EXPECT_EQ(l.at(100, 50), 0u);
    EXPECT_EQ(l.rgb(100, 120), 0x0000FFu);
    EXPECT_EQ(l.rgb(100, 200), 0x00FF00u);
}

TEST(RasterizeStrokes, HiddenStrokesAndGuidesAreNotPaintedButReset)
{
    Layer l;
    NurbsCurve* hidden = l.stroke(Point2(20, 50), Point2(200, 50), 0x0000FF);
    NurbsCurve* guide = l.stroke(Point2(20, 100), Point2(200, 100), 0x0000FF);
    NurbsCurve* shown = l.stroke(Point2(20, 150), Point2(200, 150), 0x0000FF);
    of(hidden).visible = false;
    of(guide).guide = true;
    l.evaluate();
    EXPECT_EQ(l.at(100, 50), 0u);
    EXPECT_EQ(l.at(100, 100), 0u);
    EXPECT_NE(l.at(100, 150), 0u);
    for (NurbsCurve* c : {hidden, guide, shown}) {
        EXPECT_EQ(of(c).dirty, 0);
        EXPECT_GE(of(c).resets, 1);
    }
}

TEST(RasterizeStrokes, MaximumRadiusComesFromSizeFactorsAndIsLimited)
{
    Layer l;
    struct Case {
        double factor, radius, want;
    } cases[] = {{0.0, 4.0, 1.0}, {1.0, 4.0, 4.0}, {2.5, 4.0, 10.0}, {100.0, 50.0, 1024.0}, {-3.0, 4.0, 1.0}};
    for (const Case& c : cases) {
        NurbsCurve* s = l.stroke(Point2(20, 50), Point2(200, 50), 0x0000FF, c.radius);
        for (int i = 0; i < of(s).attribute->getNumOfSPs(); ++i)
            of(s).attribute->getStampPoint(i).setSizeFactor(c.factor);
        epIllustration::StrokeSnapshot snapshot;
        ASSERT_TRUE(epIllustration::takeStrokeSnapshot(s, false, snapshot));
        kr::TempReference<ilSmartImage> target(new ilSmartImage(l.out->getPixel()));
        kr::Reference<epIllustration::StrokeEngine> engine = epIllustration::strokeSnapshotEngine(snapshot, target);
        EXPECT_EQ(engine->getStrokeMaxRadius(), c.want) << c.factor << " " << c.radius;
    }
}

TEST(RasterizeStrokes, RepaintsAreRepeatableAndADamageRepaintMatchesTheFullOne)
{
    // Flat, jittered stamps with noisy spacing: the random draws must not
    // depend on which stamps a damage skips.
    auto paintAll = [](Layer& l) {
        for (NurbsCurve* c : {l.stroke(Point2(20, 60), Point2(220, 140), 0x0000FF, 6.0),
                              l.stroke(Point2(30, 200), Point2(230, 30), 0xFF0000, 5.0)}) {
            of(c).attribute->aspect = 0.3;
            of(c).attribute->jitter = 1.0;
            of(c).attribute->noise = 0.5;
        }
        l.evaluate();
    };
    Layer a;
    paintAll(a);
    std::vector<uint32_t> first;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            first.push_back(a.at(x, y));
    // A damage over part of the picture: clear it and repaint what crosses.
    const ilTile part(64, 64, 0, 64, 64, 1);
    a.out->addDamageTile(ilTileManager(part), ilTileManager(part));
    a.evaluate();
    int differ = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            differ += a.at(x, y) != first[y * 256 + x];
    EXPECT_EQ(differ, 0);
    // And the whole picture again.
    const ilTile all(0, 0, 0, 256, 256, 1);
    a.out->addDamageTile(ilTileManager(all), ilTileManager(all));
    a.evaluate();
    differ = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            differ += a.at(x, y) != first[y * 256 + x];
    EXPECT_EQ(differ, 0);
}

TEST(RasterizeStrokes, AHardRoundBrushCoversWhatQtsStrokeOfThePathCovers)
{
    Layer l;
    const double r = 6.0;
    l.stroke(Point2(30, 40), Point2(220, 190), 0x000000, r);
    l.evaluate();
    QImage ref(256, 256, QImage::Format_ARGB32);
    ref.fill(Qt::transparent);
    {
        QPainter p(&ref);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(Qt::black, 2 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath path(QPointF(30, 40));
        path.lineTo(220, 190);
        p.drawPath(path);
    }
    int disagree = 0, covered = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool ours = (l.at(x, y) >> 24) > 127;
            const bool qt = qAlpha(ref.pixel(x, y)) > 127;
            covered += qt;
            if (ours == qt)
                continue;
            // Disagreement is allowed only within two pixels of the edge:
            // the distance to the segment is within r +- 2.
            const double ax = 190.0, ay = 150.0, len2 = ax * ax + ay * ay;
            double t = ((x + 0.5 - 30) * ax + (y + 0.5 - 40) * ay) / len2;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const double d = std::hypot(x + 0.5 - (30 + t * ax), y + 0.5 - (40 + t * ay));
            if (std::fabs(d - r) > 2.0)
                ++disagree;
        }
    EXPECT_GT(covered, 2000);
    EXPECT_EQ(disagree, 0);
}

namespace rastertest {

std::vector<uint32_t> snapshot(Layer& l)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            out.push_back(l.at(x, y));
    return out;
}

// The whole image damaged and painted again from every stroke.
std::vector<uint32_t> fullRepaint(Layer& l)
{
    const ilTile all(0, 0, 0, 256, 256, 1);
    l.out->addDamageTile(ilTileManager(all), ilTileManager(all));
    l.evaluate();
    return snapshot(l);
}

}  // namespace rastertest

TEST(RasterizeStrokes, AnEditAmongManyStrokesPaintsWhatAFullRepaintPaints)
{
    // Crossing strokes of several colours and widths: an edit's damage cuts
    // through strokes that are themselves clean, under and over the edited one.
    struct Case {
        const char* name;
        std::vector<int> edited;
    } cases[] = {{"one low in the order", {3}}, {"the topmost", {59}}, {"two apart", {10, 45}}};
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer l;
        std::vector<NurbsCurve*> all;
        for (int k = 0; k < 60; ++k) {
            const double t = 8 + 4 * k;
            all.push_back(k % 2 ? l.stroke(Point2(t - 10, 10), Point2(250 - t / 2, 246), colours[k % 4], 3 + k % 4)
                                : l.stroke(Point2(10, t - 10), Point2(246, 250 - t / 2), colours[k % 4], 3 + k % 4));
        }
        l.evaluate();
        const std::vector<uint32_t> before = snapshot(l);
        for (int k : c.edited)
            l.move(all[k], Point2(40 + k, 30), Point2(200 - k, 220));
        l.evaluate();
        const std::vector<uint32_t> edited = snapshot(l);
        EXPECT_NE(edited, before);
        const std::vector<uint32_t> full = fullRepaint(l);
        int differ = 0;
        for (size_t i = 0; i < full.size(); ++i)
            differ += edited[i] != full[i];
        EXPECT_EQ(differ, 0);
    }
}

TEST(RasterizeStrokes, AddedRemovedReorderedAndUndoneInputsAreWhatTheNextPaintUses)
{
    const krString::ConstantCString role = epIllustration::names::roleVectorInputVectorStroke();
    Layer l;
    NurbsCurve* across = l.stroke(Point2(20, 100), Point2(200, 100), 0x0000FF);
    NurbsCurve* down = l.stroke(Point2(100, 20), Point2(100, 200), 0x00FF00);
    l.evaluate();
    EXPECT_EQ(l.rgb(100, 100), 0x00FF00u);
    // Reordered: the first stroke moves to the top.
    l.op->removeInput(epDC::Role(role, 0, true));
    l.op->pushBackInput(role, across);
    fullRepaint(l);
    EXPECT_EQ(l.rgb(100, 100), 0x0000FFu);
    // Removed: the vertical stroke (now first) is no longer painted.
    l.op->removeInput(epDC::Role(role, 0, true));
    fullRepaint(l);
    EXPECT_EQ(l.at(100, 50), 0u);
    EXPECT_EQ(l.rgb(100, 100), 0x0000FFu);
    (void)down;
    // Added in a step, then undone and redone.
    epKernel::Transaction* t = l.d.start("add");
    l.stroke(Point2(20, 150), Point2(200, 150), 0xFF0000);
    l.d.end(t);
    l.evaluate();
    EXPECT_EQ(l.rgb(100, 150), 0xFF0000u);
    ASSERT_TRUE(l.d.undo());
    fullRepaint(l);
    EXPECT_EQ(l.at(100, 150), 0u);
    EXPECT_EQ(l.rgb(100, 100), 0x0000FFu);
    ASSERT_TRUE(l.d.redo());
    fullRepaint(l);
    EXPECT_EQ(l.rgb(100, 150), 0xFF0000u);
}

TEST(RasterizeStrokes, AppendedStrokesAndOnesPutInFrontOrReplacedAreWhatTheNextPaintUses)
{
    // An append keeps the list already resolved; an input put in front or
    // replaced in place must not pass for one.
    const krString::ConstantCString role = epIllustration::names::roleVectorInputVectorStroke();
    Layer l;
    l.stroke(Point2(20, 100), Point2(200, 100), 0x0000FF);
    l.evaluate();
    l.stroke(Point2(100, 20), Point2(100, 200), 0x00FF00);
    l.evaluate();
    EXPECT_EQ(l.rgb(100, 100), 0x00FF00u);
    EXPECT_EQ(l.rgb(40, 100), 0x0000FFu);
    const std::vector<uint32_t> appended = snapshot(l);
    EXPECT_EQ(fullRepaint(l), appended);

    // Put in front: painted under the others, and reaching below them.
    NurbsCurve* red = l.stroke(Point2(100, 20), Point2(100, 240), 0xFF0000);
    l.op->removeInput(epDC::Role(role, 2, true));
    l.op->insertInput(epDC::Role(role, 0, true), red);
    fullRepaint(l);
    EXPECT_EQ(l.rgb(100, 100), 0x00FF00u);
    EXPECT_EQ(l.rgb(100, 225), 0xFF0000u);

    // The top stroke replaced in place by one across: the count stays.
    NurbsCurve* yellow = l.stroke(Point2(20, 150), Point2(200, 150), 0x808000);
    l.op->removeInput(epDC::Role(role, l.op->getNumInputs(role) - 1, true));
    ASSERT_EQ(l.op->getNumInputs(role), 3);
    ASSERT_TRUE(l.op->setInput(epDC::Role(role, 2, true), yellow));
    fullRepaint(l);
    EXPECT_EQ(l.rgb(100, 100), 0x0000FFu);
    EXPECT_EQ(l.rgb(100, 150), 0x808000u);
    EXPECT_EQ(l.rgb(100, 225), 0xFF0000u);
}

TEST(RasterizeStrokes, AStrokeWidenedEarlierIsRepaintedWhereItsNewWidthMeetsTheDamage)
{
    // A clean stroke's reach is kept between paints: widening it must renew
    // it, or a later damage at its new edge clears pixels it no longer paints.
    Layer l;
    NurbsCurve* wide = l.stroke(Point2(20, 100), Point2(230, 100), 0x0000FF, 3.0);
    NurbsCurve* near = l.stroke(Point2(60, 126), Point2(60, 170), 0x00FF00, 3.0);
    l.evaluate();
    // An edit while the stroke is still narrow and clean.
    l.move(near, Point2(150, 126), Point2(150, 170));
    l.evaluate();
    kr::Reference<epIllustration::CustomBrushAttribute> brush = epIllustration::CustomBrushAttribute::create(nullptr);
    brush->setRadiusRange(30.0, 30.0);
    brush->setOpacityRange(1.0, 1.0);
    of(wide).attribute->setBrushAttribute(kr::Reference<epIllustration::BrushAttribute>(brush.get()));
    of(wide).attribute->radius = 30.0;
    of(wide).dirty = 2;
    l.evaluate();
    EXPECT_EQ(l.rgb(100, 125), 0x0000FFu);
    l.move(near, Point2(60, 126), Point2(60, 170));
    l.evaluate();
    const std::vector<uint32_t> edited = snapshot(l);
    EXPECT_EQ(l.rgb(150, 124), 0x0000FFu);
    EXPECT_EQ(fullRepaint(l), edited);
}

TEST(RasterizeStrokes, UndoAndRedoRepaintOnlyWhereStrokesCameOrWentAsAFullRepaintWould)
{
    // Steps as the layer makes them: the rasteriser's record taken, with or
    // without the image's own record of its pixels, then painted in the
    // step. Each state is held against a layer painted afresh with the same
    // strokes; a mark far from every stroke shows whether a replay
    // repainted more than where strokes came or went.
    struct Case {
        const char* name;
        bool imageRecord, takeOut;
    } cases[] = {{"added, pixels recorded", true, false},
                 {"added, pixels not recorded", false, false},
                 {"taken out, pixels recorded", true, true},
                 {"taken out, pixels not recorded", false, true}};
    struct Spec {
        Point2 a, b;
        uint32_t colour;
        double radius;
    };
    const krString::ConstantCString role = epIllustration::names::roleVectorInputVectorStroke();
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808000};
    const int markX = 4, markY = 252, taken = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer l;
        // Painted, and the damage taken by whoever shows the image.
        auto paint = [&] {
            l.evaluate();
            l.out->resetDamageTile();
        };
        std::vector<Spec> specs;
        int made = 0;
        auto crossing = [&] {
            const double t = 20 + 13 * made;
            Spec s{made % 2 ? Point2(t, 10) : Point2(10, t), made % 2 ? Point2(240 - t / 2, 240) : Point2(240, 240 - t / 2),
                   colours[made % 4], 3.0 + made % 4};
            ++made;
            specs.push_back(s);
            l.stroke(s.a, s.b, s.colour, s.radius);
        };
        for (int k = 0; k < 12; ++k)
            crossing();
        paint();
        smart(l.out)->SetPixel(markX, markY, 0xFF123456u);
        std::vector<std::vector<Spec>> states{specs};
        auto step = [&](bool takeOut) {
            epKernel::Transaction* t = l.d.start("step");
            l.op->txnRefreshOutputImage();
            if (c.imageRecord)
                l.out->transactWQMImage();
            if (takeOut) {
                l.op->removeInput(epDC::Role(role, taken, true));
                specs.erase(specs.begin() + taken);
            } else {
                crossing();
            }
            paint();
            l.d.end(t);
            states.push_back(specs);
        };
        auto matchesAFreshPaint = [&](size_t state, const char* when) {
            SCOPED_TRACE(when);
            std::vector<uint32_t> want;
            std::vector<const epKernel::Entity*> made;
            {
                Layer fresh;
                for (const Spec& s : states[state])
                    made.push_back(fresh.stroke(s.a, s.b, s.colour, s.radius));
                fresh.evaluate();
                want = snapshot(fresh);
            }
            for (const epKernel::Entity* e : made)
                table().erase(e);
            const std::vector<uint32_t> now = snapshot(l);
            EXPECT_EQ(now[markY * 256 + markX], 0xFF123456u) << "only where strokes came or went is repainted";
            want[markY * 256 + markX] = now[markY * 256 + markX];
            int differ = 0;
            for (size_t i = 0; i < want.size(); ++i)
                differ += now[i] != want[i];
            EXPECT_EQ(differ, 0);
        };
        matchesAFreshPaint(0, "first");
        step(c.takeOut);
        matchesAFreshPaint(1, "stepped");
        ASSERT_TRUE(l.d.undo());
        paint();
        matchesAFreshPaint(0, "undone");
        ASSERT_TRUE(l.d.redo());
        paint();
        matchesAFreshPaint(1, "redone");
        // Two steps, both undone before the next paint, then both redone.
        step(!c.takeOut);
        step(c.takeOut);
        ASSERT_TRUE(l.d.undo());
        ASSERT_TRUE(l.d.undo());
        paint();
        matchesAFreshPaint(1, "two undone");
        ASSERT_TRUE(l.d.redo());
        ASSERT_TRUE(l.d.redo());
        paint();
        matchesAFreshPaint(3, "two redone");
    }
}

TEST(RasterizeStrokes, EditsAcrossAPageOfSpreadStrokesPaintWhatAFullRepaintPaints)
{
    // Short strokes all over the canvas, so that a damage meets only some
    // of them: moves within a corner, across the canvas and onto others,
    // an input put in the middle (which renumbers those after it), then
    // appends; after each, the pixels are those of a full repaint.
    const krString::ConstantCString role = epIllustration::names::roleVectorInputVectorStroke();
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808000};
    Layer l;
    std::vector<NurbsCurve*> all;
    for (int k = 0; k < 64; ++k) {
        const double x = 8 + 30 * (k % 8), y = 8 + 30 * (k / 8);
        all.push_back(l.stroke(Point2(x, y), Point2(x + 22, y + 14), colours[k % 4], 2 + k % 3));
    }
    l.evaluate();
    ASSERT_EQ(fullRepaint(l), snapshot(l));
    struct Case {
        const char* name;
        void (*run)(Layer&, std::vector<NurbsCurve*>&);
    } cases[] = {
        {"a move within its corner",
         [](Layer& l, std::vector<NurbsCurve*>& s) { l.move(s[9], Point2(40, 45), Point2(60, 30)); }},
        {"a move across the canvas",
         [](Layer& l, std::vector<NurbsCurve*>& s) { l.move(s[0], Point2(200, 210), Point2(240, 236)); }},
        {"two far apart onto others",
         [](Layer& l, std::vector<NurbsCurve*>& s) {
             l.move(s[63], Point2(10, 10), Point2(70, 70));
             l.move(s[7], Point2(130, 120), Point2(250, 130));
         }},
        {"a stroke put in the middle of the order",
         [](Layer& l, std::vector<NurbsCurve*>& s) {
             NurbsCurve* c = l.stroke(Point2(5, 128), Point2(250, 128), 0x808000, 3);
             const krString::ConstantCString r = epIllustration::names::roleVectorInputVectorStroke();
             l.op->removeInput(epDC::Role(r, l.op->getNumInputs(r) - 1, true));
             l.op->insertInput(epDC::Role(r, 20, true), c);
             s.push_back(c);
         }},
        {"appends after it, one over the middle stroke",
         [](Layer& l, std::vector<NurbsCurve*>& s) {
             s.push_back(l.stroke(Point2(120, 100), Point2(130, 160), 0xFF0000, 4));
             s.push_back(l.stroke(Point2(20, 240), Point2(60, 200), 0x0000FF, 2));
         }},
        {"a move of the stroke now past the inserted one",
         [](Layer& l, std::vector<NurbsCurve*>& s) { l.move(s[30], Point2(100, 110), Point2(150, 140)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> before = snapshot(l);
        c.run(l, all);
        l.evaluate();
        const std::vector<uint32_t> edited = snapshot(l);
        EXPECT_NE(edited, before);
        EXPECT_EQ(fullRepaint(l), edited);
    }
    EXPECT_EQ(l.op->getNumInputs(role), 67);
}

TEST(RasterizeStrokes, APaintRedoesOnlyWhatItsChangeReachesAsAFullRepaintWould)
{
    // Whoever shows the image takes its damage when it likes; until then the
    // damage of earlier paints stays in it. A paint clears and repaints only
    // what its own change reaches: a mark inside an earlier paint's damage,
    // away from the change, stays, and everything else is what a full
    // repaint gives. A stroke added on top keeps the image under it, which
    // a change of it alone paints over.
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808000};
    struct Case {
        const char* name;
        void (*run)(Layer&, std::vector<NurbsCurve*>&);
    } cases[] = {
        {"a stroke added across the others",
         [](Layer& l, std::vector<NurbsCurve*>& s) {
             s.push_back(l.stroke(Point2(10, 120), Point2(150, 200), 0x808000, 5));
             l.evaluate();
         }},
        {"a stroke added, then painted again changed",
         [](Layer& l, std::vector<NurbsCurve*>& s) {
             NurbsCurve* c = l.stroke(Point2(10, 120), Point2(150, 200), 0x808000, 5);
             s.push_back(c);
             l.evaluate();
             l.move(c, Point2(12, 124), Point2(150, 190));
             l.evaluate();
         }},
        {"a stroke added, then dragged over the others",
         [](Layer& l, std::vector<NurbsCurve*>& s) {
             NurbsCurve* c = l.stroke(Point2(10, 120), Point2(150, 200), 0x808000, 5);
             s.push_back(c);
             l.evaluate();
             for (int k = 1; k <= 4; ++k) {
                 l.move(c, Point2(10 + 12 * k, 120 - 9 * k), Point2(150, 200 - 5 * k));
                 l.evaluate();
             }
         }},
        {"a stroke added, then one below it changed",
         [](Layer& l, std::vector<NurbsCurve*>& s) {
             s.push_back(l.stroke(Point2(10, 120), Point2(150, 200), 0x808000, 5));
             l.evaluate();
             l.move(s[2], Point2(20, 110), Point2(140, 210));
             l.evaluate();
         }},
        {"a low stroke moved under crossing ones",
         [](Layer& l, std::vector<NurbsCurve*>& s) {
             l.move(s[1], Point2(30, 100), Point2(140, 230));
             l.evaluate();
         }},
        {"a stroke taken out from among crossing ones",
         [](Layer& l, std::vector<NurbsCurve*>& s) {
             l.op->removeInput(epDC::Role(epIllustration::names::roleVectorInputVectorStroke(), 4, true));
             s.erase(s.begin() + 4);
             l.evaluate();
         }},
        {"an added stroke undone and redone",
         [](Layer& l, std::vector<NurbsCurve*>& s) {
             epKernel::Transaction* t = l.d.start("add");
             l.op->txnRefreshOutputImage();
             l.stroke(Point2(10, 120), Point2(150, 200), 0x808000, 5);
             l.evaluate();
             l.d.end(t);
             ASSERT_TRUE(l.d.undo());
             l.evaluate();
             ASSERT_TRUE(l.d.redo());
             l.evaluate();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer l;
        std::vector<NurbsCurve*> all;
        for (int k = 0; k < 12; ++k) {
            const double t = 70 + 8 * k;
            all.push_back(k % 2 ? l.stroke(Point2(t - 60, 90), Point2(t + 10, 250), colours[k % 4], 2 + k % 3)
                                : l.stroke(Point2(5, t + 20), Point2(160, t - 10), colours[k % 4], 2 + k % 3));
        }
        // Far from the changes: the mark goes where its paint damaged the
        // image and its stamps left nothing.
        l.stroke(Point2(200, 10), Point2(246, 40), 0x0000FF, 3);
        l.evaluate();
        int markX = -1, markY = -1;
        for (int y = 0; y < 60 && markX < 0; ++y)
            for (int x = 190; x < 256 && markX < 0; ++x)
                if (l.at(x, y) == 0 && l.out->getExpandedDamageTile().isIncluded(x, y)) {
                    markX = x;
                    markY = y;
                }
        ASSERT_GE(markX, 0);
        smart(l.out)->SetPixel(markX, markY, 0xFF123456u);
        c.run(l, all);
        std::vector<uint32_t> now = snapshot(l);
        EXPECT_EQ(now[markY * 256 + markX], 0xFF123456u) << "only what the change reaches is repainted";
        now[markY * 256 + markX] = 0;
        const std::vector<uint32_t> full = fullRepaint(l);
        int differ = 0;
        for (size_t i = 0; i < full.size(); ++i)
            differ += now[i] != full[i];
        EXPECT_EQ(differ, 0);
    }
}

namespace rastertest {

// A closed wavy outline inside the canvas as a clamped cubic of three spans
// a vertex, as a drawing's polyline of n vertices comes in.
krNUX::nuxCompactSpline longOutline(int n)
{
    const int spans = 3 * n;
    krNUX::nuxCompactSpline s(spans, 3, 0, 3, false);
    for (int i = -3; i <= spans + 3; ++i)
        s.knot(i) = double(std::min(std::max(i, 0), spans)) / spans;
    const int cvs = s.getNumCVs();
    for (int j = 0; j < cvs; ++j) {
        const double a = 6.283185307179586 * j / (cvs - 1);
        const double r = 100 + 3 * std::sin(40 * a) + std::sin(997 * a);
        s.CV(j)[0] = 128 + r * std::cos(a);
        s.CV(j)[1] = 128 + r * std::sin(a);
        s.CV(j)[2] = 0.0;
    }
    s.modified();
    return s;
}

}  // namespace rastertest

// A long stroke's length and the rasteriser's cache of it, counted by the
// allocator: the length is taken span by span, not on a kernel chain of the
// whole (about 200 bytes a vertex), and the cache keeps the curve's own
// spline, not a copy of it and a chain beside it (about 300 bytes a vertex
// held for as long as the stroke is drawn).
TEST(RasterizeStrokes, ALongStrokesLengthAndCacheTakeNoCopyOfItsSpline)
{
    if (!allocationcount::hooked())
        GTEST_SKIP() << "no allocator to count with";
    // What an evaluation holds afterwards with a short stroke: the image's
    // tiles, the operator's records.
    auto heldAfterPainting = [](Layer& l) {
        int64_t held = 0;
        const int64_t height = allocationcount::heightOf([&] {
            l.evaluate();
            held = allocationcount::g_live.load();
        });
        return std::make_pair(held, height);
    };
    // Measured on the second layer: the first one's paint also makes what
    // lives on for the program's life.
    int64_t base = 0;
    for (int warm = 0; warm < 2; ++warm) {
        Layer l;
        l.strokeOf(l.d.add(NurbsCurve::create(longOutline(10), nullptr, 6)), 0x0000FF);
        base = heldAfterPainting(l).first;
    }
    for (const int n : {10000, 100000}) {
        SCOPED_TRACE(n);
        Layer l;
        NurbsCurve* curve = l.strokeOf(l.d.add(NurbsCurve::create(longOutline(n), nullptr, 6)), 0x0000FF);
        double length = 0.0;
        const int64_t measured = allocationcount::heightOf([&] { length = curve->getCurveLength(1.0); });
        EXPECT_GT(length, 628.0);  // round the outline, and along its ripples
        EXPECT_LE(measured, int64_t(1) << 16) << double(measured) / n << " bytes a vertex";
        // The evaluation paints the stroke; what it holds afterwards is the
        // cache and the image, the painter's own walk along the spline gone.
        const std::pair<int64_t, int64_t> paint = heldAfterPainting(l);
        const int64_t held = paint.first - base, painted = paint.second;
        const ilTileManager bound = epVectorLayerUtility::getStrokeBound(curve, l.op->getVectorStrokeCache(curve));
        EXPECT_GE(bound.getUnionTile().nx, 200);
        int inked = 0;
        for (int y = 16; y < 40; ++y)
            inked += l.rgb(128, y) == 0x0000FFu;
        EXPECT_GT(inked, 0) << "the stroke is painted across the top of the outline";
        RecordProperty("held_bytes_a_vertex_" + std::to_string(n), std::to_string(int(double(held) / n)));
        RecordProperty("paint_bytes_a_vertex_" + std::to_string(n), std::to_string(int(double(painted) / n)));
        EXPECT_LE(held, 16 * int64_t(n) + (int64_t(1) << 18)) << double(held) / n << " bytes a vertex held";
        // At its height the painter's walk along the spline (its chain and
        // span lengths, on the curve's own spline) on top: a copy of the
        // spline took about 100 bytes a vertex more, its tables grown by
        // doubling about 90, and with the cache's copy and chain besides it
        // took about 1,250.
        const int64_t paintBound = allocationcount::kUsableSizes ? 660 : 560;
        EXPECT_LE(painted, paintBound * int64_t(n)) << double(painted) / n << " bytes a vertex at the height";
    }
}
