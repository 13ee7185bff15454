// The combine tool: its length estimates and segment balance, the picks
// (the start vertex refused as its own end, the start curve refused once
// another end was picked), an abort putting both curves back, a commit
// leaving one, the layer's refit check held off, and a flip clicked on the
// combine handles over the real tool.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "AddIns/Illustration/CurveTools/KCurveCombineContext.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveEditTestImages.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"
#include "AddIns/Illustration/SelectionManipulators/CombineManip.h"
#include "Base/Linear/Matrix.h"

using cttest::Point2;
using epCommonModel::KCurveOperator;
using epIllustration::KCurveCombineContext;
using krLinear::Vector2;

TEST(CombineGeometry, ArcLengthEstimates)
{
    const Point2 a(0, 0), b(10, 0);
    const struct {
        const char* name;
        std::optional<Vector2> d0, d1;
        double factor;
    } cases[] = {
        {"along the chord", Vector2(1, 0), Vector2(1, 0), 1.0},
        {"no tangents", std::nullopt, std::nullopt, 1.0},
        {"departing at a right angle", Vector2(0, 1), std::nullopt, std::pow(std::numbers::pi / 2, 0.25)},
        {"opposed", Vector2(1, 0), Vector2(-1, 0), std::pow(std::numbers::pi, 0.25)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(KCurveCombineContext::estimateArcLength(a, c.d0, b, c.d1), 10.0 * c.factor, 1e-9) << c.name;
    EXPECT_NEAR(std::pow(std::numbers::pi / 2, 0.25), 1.12, 0.005);
    EXPECT_NEAR(std::pow(std::numbers::pi, 0.25), 1.33, 0.005);
    // A middle point on the chord: the two straight halves.
    double l0 = 0, l1 = 0;
    KCurveCombineContext::estimateArcLengths(a, std::nullopt, b, std::nullopt, Point2(5, 0), l0, l1);
    EXPECT_NEAR(l0, 5.0, 1e-12);
    EXPECT_NEAR(l1, 5.0, 1e-12);
}

TEST(CombineGeometry, SegmentCountsAreBalancedAndNeighboursStayOnTheCurve)
{
    const struct {
        int k0, k1, want0, want1;
    } cases[] = {{1, 9, 1, 9}, {1, 10, 2, 9}, {0, 12, 2, 10}, {12, 0, 10, 2}};
    for (const auto& c : cases) {
        int k0 = c.k0, k1 = c.k1;
        KCurveCombineContext::regularizeNumSegs(k0, k1);
        EXPECT_EQ(k0, c.want0) << c.k0 << "," << c.k1;
        EXPECT_EQ(k1, c.want1) << c.k0 << "," << c.k1;
    }
    const kr::vector<Point2> p{Point2(0, 0), Point2(1, 0), Point2(2, 1), Point2(3, 1)};
    EXPECT_EQ(KCurveCombineContext::getNeighbors(p, 0, false).size(), 1u);
    EXPECT_EQ(KCurveCombineContext::getNeighbors(p, 2, true).size(), 2u);
    EXPECT_EQ(KCurveCombineContext::getNeighbors(p, 1, true).size(), 3u);
    EXPECT_EQ(KCurveCombineContext::getNeighborPnt(p, 3, true), Point2(4, 1));
    EXPECT_EQ(KCurveCombineContext::getNeighborPnt(p, 0, false), Point2(-1, 0));
    EXPECT_EQ(KCurveCombineContext::getNeighborPnt(p, 1, false), Point2(0, 0));
}

namespace {

// Two straight curves of 60 vertices on one line, a gap between them.
struct CombinePage : cttest::VectorPage {
    KCurveOperator* left = nullptr;
    KCurveOperator* right = nullptr;
    kr::Reference<KCurveCombineContext> tool;
    CombinePage()
    {
        left = draw(20);
        right = draw(200);
    }
    KCurveOperator* draw(double x)
    {
        kr::Reference<epIllustration::KCurveILStrokeContext> pen =
            epIllustration::KCurveILStrokeContext::create(nullptr, layer);
        EXPECT_TRUE(pen->start(view.get()));
        cttest::penStroke(*pen, 60, [x](double t) { return Point2(x + 120 * t, 80); });
        KCurveOperator* op = pen->getOperator();
        pen->end(false, false, false);
        return op;
    }
    void begin()
    {
        tool = KCurveCombineContext::create(nullptr, layer);
        ASSERT_TRUE(tool->start(view.get()));
    }
    ~CombinePage()
    {
        if (!tool.isNull() && tool->isActive())
            tool->end(true, false, false);
    }
    bool refitCheck() const
    {
        auto* c = dynamic_cast<epCommonModel::CMEvaluationContext*>(layer->getEvaluationContext(nullptr, nullptr));
        return c && c->getKCurveInfo()->getCheckRefitSimilarity();
    }
    bool shown(KCurveOperator* op) const
    {
        epIllustration::VectorStroke* s = layer->getVectorStroke(op->getFirstNurbs());
        return s && s->getStrokeVisibility();
    }
};

}  // namespace

// The start vertex is no end of its own curve, and nothing is bound or
// hidden by the refusal; another vertex of the same curve closes it; once
// an end is picked the start curve is no longer one.
TEST(CombineTool, EndPicksOnTheStartCurve)
{
    CombinePage p;
    p.begin();
    EXPECT_FALSE(p.tool->isStartPointSet());
    EXPECT_FALSE(p.tool->isEndPointSet());
    EXPECT_EQ(p.tool->getPreviewIndex(), -1);
    EXPECT_TRUE(p.tool->getPreview().empty());
    ASSERT_TRUE(p.tool->setStartPoint(Point2(25, 80), p.left));
    const int start = p.tool->getStartIndex();
    EXPECT_FALSE(p.tool->setEndPoint(Point2(25, 80), p.left));
    EXPECT_EQ(p.tool->getEndProxyCurve(), nullptr) << "a refused pick binds nothing";
    EXPECT_EQ(p.tool->getEndIndex(), 0);
    EXPECT_TRUE(p.tool->setEndPoint(Point2(130, 80), p.left));
    EXPECT_GT(p.tool->getEndIndex(), start);
    EXPECT_TRUE(p.shown(p.left));
    ASSERT_TRUE(p.tool->setEndPoint(Point2(250, 80), p.right));
    EXPECT_FALSE(p.shown(p.right)) << "the end curve hides while the join shows";
    EXPECT_FALSE(p.tool->setEndPoint(Point2(100, 80), p.left));
    EXPECT_EQ(p.tool->getEndProxyCurve(), p.right);
    EXPECT_FALSE(p.tool->setPreviewPnt(Point2(150, 150))) << "no hover after the end pick";
}

// Left's end to right's start: an abort puts both back as they were; a
// commit leaves one curve running from left's start to right's end.
TEST(CombineTool, AnAbortRestoresBothCurvesAndACommitLeavesOne)
{
    for (bool commit : {false, true}) {
        CombinePage p;
        const std::string before = p.digest();
        ASSERT_TRUE(p.refitCheck());
        p.begin();
        EXPECT_FALSE(p.refitCheck()) << "held off while the tool lives";
        ASSERT_TRUE(p.tool->setStartPoint(Point2(140, 80), p.left));
        p.tool->setPreviewPnt(Point2(170, 90));
        ASSERT_TRUE(p.tool->setEndPoint(Point2(200, 80), p.right));
        bool sf = true, ef = true;
        p.tool->updateCurveProxy(sf, ef, false);
        EXPECT_FALSE(p.tool->getPreview().empty());
        p.tool->end(!commit, false, false);
        if (!commit) {
            EXPECT_EQ(p.digest(), before);
            EXPECT_TRUE(p.shown(p.right));
        } else {
            kr::vector<KCurveOperator*> left = p.operators();
            ASSERT_EQ(left.size(), 1u);
            kr::vector<Point2> v;
            left[0]->getTess()->getVertices(v);
            const double x0 = std::min(v.front()[0], v.back()[0]), x1 = std::max(v.front()[0], v.back()[0]);
            EXPECT_NEAR(x0, 20.0, 1.0);
            EXPECT_NEAR(x1, 320.0, 1.0);
            EXPECT_EQ(p.strokes(), 1);
        }
        p.tool = kr::Reference<KCurveCombineContext>();
        EXPECT_TRUE(p.refitCheck()) << "back after the tool";
    }
}

// The combine handles over the real tool: after the picks, a click on the
// start flip reverses the way the join leaves the start curve, as one
// step that its undo takes back.
TEST(CombineTool, AFlipClickOnTheHandlesIsOneUndoableStep)
{
    cttest::declareEditImages();
    CombinePage p;
    p.tool = KCurveCombineContext::create(nullptr, p.layer);
    epIllustration::CombineHandlesTool handlesTool(p.tool.get());
    kr::Reference<epCommonModel::RootManipulator> top(new epCommonModel::RootManipulator());
    p.view->setRootManip(top.get());
    kr::Reference<epIllustration::KCurveCombineManip> manip(new epIllustration::KCurveCombineManip());
    manip->setContext(&handlesTool);
    ASSERT_TRUE(handlesTool.startTool(p.view.get()));
    ASSERT_TRUE(p.tool->setStartPoint(Point2(140, 80), p.left));
    ASSERT_TRUE(p.tool->setEndPoint(Point2(200, 80), p.right));
    ASSERT_EQ(p.tool->apply(krString::intern_dynamic(u"Pick")), 1);
    epIllustration::FlipHandle* flip = manip->startFlip();
    ASSERT_TRUE(flip);
    const std::string joined = p.digest();
    handletest::View events(1.0);
    const krLinear::AffineMatrix id(1.0);
    const krLinear::Point at = flip->getPosition();
    krUI::MouseEvent press = events.at(at, 1, 1);
    flip->manipEvent(events, press, id);
    krUI::MouseEvent release = events.at(at, 1, 0);
    flip->manipEvent(events, release, id);
    EXPECT_TRUE(p.tool->isStartDirFlipped());
    EXPECT_NE(p.digest(), joined) << "the join leaves the other way";
    ASSERT_TRUE(p.tool->undo());
    EXPECT_FALSE(p.tool->isStartDirFlipped());
    p.tool->end(true, false, false);
    p.view->setRootManip(nullptr);
}
