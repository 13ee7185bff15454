// The zone and reshape tools: boundary proposals from the zone and from the
// grip, the changed-curve test, cancelling, the reshape's anchors and its
// preview, and the zone handles driving the real tool by mouse.
#include <gtest/gtest.h>

#include <map>

#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/KCurveZoneContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveEditTestImages.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"
#include "AddIns/Illustration/SelectionManipulators/ZoneManipulators.h"
#include "Base/Linear/Matrix.h"

using cttest::Point2;
using epCommonModel::KCurveOperator;
using epIllustration::KCurveReshapeContext;
using epIllustration::KCurveZoneContext;
using krLinear::Vector2;

namespace {

// A zone tool whose preview is the old zone lifted by `lift`.
struct LiftTool : KCurveZoneContext {
    double lift = 0.0;
    int computed = 0;
    explicit LiftTool(epIllustration::VectorLayer* layer) : KCurveZoneContext(layer) {}
    void computePreview(kr::vector<Point2>& preview) const override
    {
        int s = 0, e = 0;
        getWorkZone(s, e);
        preview.clear();
        for (int i = s; i < e; ++i)
            preview.push_back(getOldCurve()[i] + Vector2(0, lift));
        ++const_cast<LiftTool*>(this)->computed;
    }
};

// A page with one curve of 60 vertices along y = 50.
struct ZonePage : cttest::VectorPage {
    KCurveOperator* op = nullptr;
    ZonePage()
    {
        kr::Reference<epIllustration::KCurveILStrokeContext> pen =
            epIllustration::KCurveILStrokeContext::create(nullptr, layer);
        EXPECT_TRUE(pen->start(view.get()));
        cttest::penStroke(*pen, 60, [](double t) { return cttest::line(t, 150); });
        op = pen->getOperator();
        pen->end(false, false, false);
    }
    kr::vector<Point2> tess() const
    {
        kr::vector<Point2> v;
        op->getTess()->getVertices(v);
        return v;
    }
};

}  // namespace

// The zone keeps at least 7 vertices; the boundary it has is taken again
// without a new preview.
TEST(ZoneTool, BoundaryProposalsKeepSevenVertices)
{
    ZonePage p;
    kr::Reference<LiftTool> tool(new LiftTool(p.layer));
    ASSERT_TRUE(tool->start(p.view.get()));
    tool->setOperator(p.op);
    ASSERT_GE(tool->getOldCurve().size(), 40u);
    const struct {
        int index, which;
        bool accepted;
        int start, end;
    } cases[] = {
        {24, 0, true, 24, 31},  // end - 7
        {25, 0, false, 10, 31}, // end - 6
        {16, 1, true, 10, 17},  // start + 6
        {15, 1, false, 10, 31}, // start + 5
    };
    for (const auto& c : cases) {
        tool->setInitWorkZone(10, 31);
        EXPECT_EQ(tool->suggestWorkZoneBoundary(c.index, c.which), c.accepted) << c.index;
        int s = 0, e = 0;
        tool->getWorkZone(s, e);
        EXPECT_EQ(s, c.start) << c.index;
        EXPECT_EQ(e, c.end) << c.index;
    }
    tool->setInitWorkZone(10, 31);
    const int before = tool->computed;
    EXPECT_TRUE(tool->suggestWorkZoneBoundary(10, 0));
    EXPECT_TRUE(tool->suggestWorkZoneBoundary(30, 1));
    EXPECT_EQ(tool->computed, before);
    // A range beyond the curve is clamped to it.
    tool->setInitWorkZone(-5, 1000);
    int s = -1, e = -1;
    tool->getWorkZone(s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, p.op->getTess()->getNumVertices());
    tool->end(false, false, false);
}

// A preview within 1e-6 of the old zone is no change; cancelling gives the
// old zone back as the preview and on the curve.
TEST(ZoneTool, ChangeIsSeenBeyondAMillionthAndCancelGivesTheOldZoneBack)
{
    ZonePage p;
    kr::Reference<LiftTool> tool(new LiftTool(p.layer));
    ASSERT_TRUE(tool->start(p.view.get()));
    tool->setOperator(p.op);
    tool->setInitWorkZone(10, 31);
    tool->lift = 5e-7;
    tool->compute();
    EXPECT_FALSE(tool->isCurveChanged());
    tool->lift = 5.0;
    tool->compute();
    EXPECT_TRUE(tool->isCurveChanged());
    EXPECT_NEAR(p.tess()[20][1], 55.0, 0.5) << "the curve follows the preview";
    EXPECT_TRUE(tool->cancelChange());
    const kr::vector<Point2>& old = tool->getOldCurve();
    ASSERT_EQ(tool->getPreview().size(), 21u);
    for (int i = 0; i < 21; ++i)
        EXPECT_TRUE(krLinear::equivalent(tool->getPreview()[i], old[10 + i], 1e-9)) << i;
    EXPECT_FALSE(tool->isCurveChanged());
    EXPECT_NEAR(p.tess()[20][1], 50.0, 0.05);
    tool->end(false, false, false);
}

// The anchors of the deformation: zero at and beyond the zone's ends, near
// full beside the grip, one more on a long side four times the short one.
TEST(ReshapeTool, AnchorsOfTheDeformation)
{
    const Vector2 d(0, 10);
    auto scaled = [&d](double f) { return d * f; };
    const struct {
        const char* name;
        int s, e, g;
        std::map<int, Vector2> want;
    } cases[] = {
        {"middle",
         10,
         31,
         20,
         {{9, Vector2(0, 0)},
          {10, Vector2(0, 0)},
          {19, scaled(1 - 1.0 / 100)},
          {20, d},
          {21, scaled(1 - 1.0 / 100)},
          {30, Vector2(0, 0)},
          {31, Vector2(0, 0)}}},
        {"near the end from the first vertex",
         0,
         41,
         37,
         {{0, Vector2(0, 0)},
          {36, scaled(1 - 1.0 / (37 * 37))},
          {37, d},
          {38, scaled(1 - 1.0 / 9)},
          {40, Vector2(0, 0)},
          {41, Vector2(0, 0)}}},
        {"near the end, one more anchor",
         5,
         46,
         42,
         {{4, Vector2(0, 0)},
          {5, Vector2(0, 0)},
          {40, scaled(1 - 9.0 / (37 * 37))},
          {41, scaled(1 - 1.0 / (37 * 37))},
          {42, d},
          {43, scaled(1 - 1.0 / 9)},
          {45, Vector2(0, 0)},
          {46, Vector2(0, 0)}}},
    };
    for (const auto& c : cases) {
        const std::map<int, Vector2> got = KCurveReshapeContext::deformAnchors(100, c.s, c.e, c.g, d);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (const auto& [index, value] : c.want) {
            auto it = got.find(index);
            ASSERT_NE(it, got.end()) << c.name << " " << index;
            EXPECT_NEAR(it->second[1], value[1], 1e-12) << c.name << " " << index;
        }
    }
}

// The grip's boundaries: 7 vertices on each side of it; a grip dragged
// back to where it was gives the old zone.
TEST(ReshapeTool, BoundariesFromTheGripAndAGripBackAtItsStartGivesTheOldPoints)
{
    ZonePage p;
    kr::Reference<KCurveReshapeContext> tool = KCurveReshapeContext::create(nullptr, p.layer);
    ASSERT_TRUE(tool->start(p.view.get()));
    tool->setOperator(p.op);
    tool->setInitWorkZone(5, 40);
    EXPECT_EQ(tool->getGripIndex(), -1) << "a new zone drops the grip";
    tool->setGripIndex(20);
    EXPECT_FALSE(tool->suggestWorkZoneBoundary(14, 0));
    EXPECT_TRUE(tool->suggestWorkZoneBoundary(13, 0));
    EXPECT_FALSE(tool->suggestWorkZoneBoundary(25, 1));
    EXPECT_TRUE(tool->suggestWorkZoneBoundary(26, 1));
    int s = 0, e = 0;
    tool->getWorkZone(s, e);
    EXPECT_EQ(s, 13);
    EXPECT_EQ(e, 27);

    const Point2 at = tool->getOldCurve()[20];
    tool->setGripPosition(krLinear::Point(at[0], at[1] + 8, 0));
    tool->compute();
    EXPECT_TRUE(tool->isCurveChanged());
    EXPECT_NEAR(tool->getPreview()[20 - s][1], at[1] + 8, 0.5);
    tool->setGripPosition(krLinear::Point(at[0], at[1], 0));
    tool->compute();
    ASSERT_EQ(tool->getPreview().size(), static_cast<size_t>(e - s));
    for (int i = 0; i < e - s; ++i)
        EXPECT_TRUE(krLinear::equivalent(tool->getPreview()[i], tool->getOldCurve()[s + i], 1e-9)) << i;
    tool->end(false, false, false);
}

// The reshape handles over the real tool: the grip dragged up bends the
// curve, the end slider dragged out widens the zone; each release is a
// step, and undoing both gives the document before.
TEST(ReshapeTool, AGripAndASliderDragOnTheHandlesAreUndoneStepByStep)
{
    cttest::declareEditImages();
    ZonePage p;
    kr::Reference<KCurveReshapeContext> tool = KCurveReshapeContext::create(nullptr, p.layer);
    epIllustration::ReshapeHandlesTool handlesTool(tool.get());
    kr::Reference<epCommonModel::RootManipulator> top(new epCommonModel::RootManipulator());
    p.view->setRootManip(top.get());
    kr::Reference<epIllustration::KCurveReshapeManip> manip(new epIllustration::KCurveReshapeManip());
    manip->setContext(&handlesTool);
    const std::string before = p.digest();
    ASSERT_TRUE(handlesTool.startTool(p.view.get()));
    tool->setOperator(p.op);
    tool->setInitWorkZone(10, 31);
    tool->setGripIndex(20);
    ASSERT_EQ(tool->apply(krString::intern_dynamic(u"Zone")), 1);
    // The handles come with the started tool.
    handlesTool.startedSignal.emit();
    ASSERT_TRUE(manip->grip());
    epIllustration::SliderHandle* endSlider = manip->getEndSlider();
    ASSERT_TRUE(endSlider);
    EXPECT_EQ(endSlider->getPosID(), 30);

    handletest::View events(1.0);
    const krLinear::AffineMatrix id(1.0);
    const krLinear::Point grip = manip->grip()->getPosition();
    krUI::MouseEvent press = events.at(grip, 1, 1);
    manip->grip()->manipEvent(events, press, id);
    for (double dy : {4.0, 12.0}) {
        krUI::MouseEvent move = events.at(krLinear::Point(grip[0], grip[1] + dy, 0), 0, 1);
        manip->grip()->manipEvent(events, move, id);
    }
    krUI::MouseEvent release = events.at(krLinear::Point(grip[0], grip[1] + 12, 0), 1, 0);
    manip->grip()->manipEvent(events, release, id);
    const std::string bent = p.digest();
    ASSERT_NE(bent, before);
    kr::vector<Point2> now = p.tess();
    double highest = 0.0;
    for (const Point2& q : now)
        highest = std::max(highest, q[1]);
    EXPECT_NEAR(highest, grip[1] + 12, 1.0);

    const Point2 from = tool->getOldCurve()[30], to = tool->getOldCurve()[40];
    auto* slider = dynamic_cast<epCommonModel::Manipulator*>(endSlider);
    ASSERT_TRUE(slider);
    krUI::MouseEvent sp = events.at(krLinear::Point(from[0], from[1], 0), 1, 1);
    slider->manipEvent(events, sp, id);
    krUI::MouseEvent sm = events.at(krLinear::Point(to[0], to[1], 0), 0, 1);
    slider->manipEvent(events, sm, id);
    krUI::MouseEvent sr = events.at(krLinear::Point(to[0], to[1], 0), 1, 0);
    slider->manipEvent(events, sr, id);
    int s = 0, e = 0;
    tool->getWorkZone(s, e);
    EXPECT_EQ(e, 41);
    EXPECT_EQ(endSlider->getPosID(), 40);
    EXPECT_NE(p.digest(), bent);

    ASSERT_TRUE(tool->undo());
    tool->getWorkZone(s, e);
    EXPECT_EQ(e, 31);
    EXPECT_EQ(p.digest(), bent);
    ASSERT_TRUE(tool->undo());
    EXPECT_EQ(p.digest(), before);
    handlesTool.endTool();
    p.view->setRootManip(nullptr);
}
