// The pen tool of vector layers: raw samples, the curve and the stroke an
// apply makes (stamp points from the brush's taper or from the pen,
// closed strokes, guide curves), the minimum length preference, shape
// cycling and smoothness steps, inner pins, grip edits, deletion, and undo
// and redo of each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/UserPreferences.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "StrokeFitting/ShapeCycler.h"

using epIllustration::KCurveILStrokeContext;
using epIllustration::VectorStroke;
using epIllustration::VectorStrokeAttributeBase;
using epIllustration::cycleSmoothManipPreference;
using cttest::Point2;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A page with a started pen tool and a listener that counts the tool's curveUpdated signals. Tests
// draw through penStroke, then compare the tessellation, the stroke's attribute and the page
// digest. Undo is asked for only once the tool has ended, because the tool keeps its latest step
// open while it runs.
struct PenPage : cttest::VectorPage {
    kr::Reference<KCurveILStrokeContext> tool;
    int updates = 0;
    int cycleUpdates = 0;
    // Every signal raises updates, and those sent with the flag set raise cycleUpdates as well, so
    // a plain edit shows as a rise in the first count alone.
    struct Listener : krRTB::SignalClient {
        PenPage* page = nullptr;
        void onUpdated(bool cycled)
        {
            ++page->updates;
            page->cycleUpdates += cycled ? 1 : 0;
        }
    } listener;
    explicit PenPage(bool start = true)
    {
        tool = KCurveILStrokeContext::create(nullptr, layer);
        // Set before connecting, since onUpdated uses the pointer without a check.
        listener.page = this;
        tool->curveUpdated.connect(&listener, &Listener::onUpdated);
        if (start) {
            EXPECT_TRUE(tool->start(view.get()));
        }
    }
    ~PenPage()
    {
        // undoAfterEnd and several tests have already ended the tool by now.
        if (tool->isActive())
            tool->end(false, false, false);
    }
    kr::vector<Point2> tess() const
    {
        kr::vector<Point2> v;
        // Without an operator or a tessellation the list is empty, so the helper can also be
        // called before a stroke or after an undo.
        if (tool->getOperator() && tool->getOperator()->getTess())
            tool->getOperator()->getTess()->getVertices(v);
        return v;
    }
    // Ends the tool so that its open step is committed, then undoes.
    bool undoAfterEnd()
    {
        tool->end(false, false, false);
        return undo();
    }
};

// Gives the largest distance between vertices of equal index. Lists of different length give
// 1e300, which fails any upper bound instead of comparing part of them; two empty lists give 0. A
// reversed copy of a curve counts as far away.
double farthestApart(const kr::vector<Point2>& a, const kr::vector<Point2>& b)
{
    if (a.size() != b.size())
        return 1e300;
    double worst = 0;
    for (int i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::hypot(a[i][0] - b[i][0], a[i][1] - b[i][1]));
    return worst;
}

// Runs on a circle of radius 80 about (200, 150), starting at (280, 150): t = 1 with 90 degrees
// gives (200, 230), and with 360 degrees the start again.
Point2 arc(double t, double degrees)
{
    const double a = t * degrees * kPi / 180.0;
    return Point2(200 + 80 * std::cos(a), 150 + 80 * std::sin(a));
}

}  // namespace

TEST(StrokeToolSamples, CloseIntermediateSamplesDropAndAFinalOneOverwritesThePressure)
{
    PenPage p;
    p.tool->startStroke();
    EXPECT_TRUE(p.tool->addStrokePoint(Point2(10, 10), 0.2, 7, false));
    // Both coordinates differ by 0.0009, so the sample is dropped, yet the call still returns
    // true: the result does not tell whether a sample was stored. The first pressure, 0.2, stays.
    EXPECT_TRUE(p.tool->addStrokePoint(Point2(10.0009, 10.0009), 0.3, 8, false));
    ASSERT_EQ(p.tool->getSamples().size(), 1);
    EXPECT_EQ(p.tool->getSamples()[0].pressure, 0.2);
    // At 0.002 from the stored sample this one is far enough away to be kept.
    EXPECT_TRUE(p.tool->addStrokePoint(Point2(10.002, 10), 0.4, 9, false));
    ASSERT_EQ(p.tool->getSamples().size(), 2);
    // This final sample is 0.0005 from the last one. No sample is added, but its pressure and
    // auxiliary value replace the stored ones, while the stored position stays at 10.002.
    EXPECT_TRUE(p.tool->addStrokePoint(Point2(10.0025, 10), 0.9, 11, true));
    ASSERT_EQ(p.tool->getSamples().size(), 2);
    EXPECT_EQ(p.tool->getSamples()[1].pressure, 0.9);
    EXPECT_EQ(p.tool->getSamples()[1].auxiliary, 11);
    EXPECT_EQ(p.tool->getSamples()[1].point, Point2(10.002, 10));
    // A final sample somewhere else is one more sample.
    EXPECT_TRUE(p.tool->addStrokePoint(Point2(30, 10), 0.5, 0, true));
    EXPECT_EQ(p.tool->getSamples().size(), 3);
    // A new stroke starts with none.
    p.tool->startStroke();
    EXPECT_TRUE(p.tool->getSamples().empty());
}

TEST(StrokeToolApply, AStrokeBecomesOneFittedRegisteredCurveWithTheTaperOrThePenPressure)
{
    PenPage p;
    // Rises from 0.1 to 0.9 along the stroke, so pen pressure cannot be mistaken for a constant.
    const auto ramp = [](double t) { return 0.1 + 0.8 * t; };
    ASSERT_EQ(cttest::penStroke(*p.tool, 50, [](double t) { return cttest::line(t, 150); }, ramp), 1);
    // Kept to show further down that a second stroke gets an operator of its own and does not
    // reuse this one.
    epCommonModel::KCurveOperator* first = p.tool->getOperator();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->getFirstNurbs()->isValid());
    VectorStroke* s = p.tool->getVectorStroke();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(p.tool->getActiveVectorStroke(), s);
    EXPECT_FALSE(s->isGuideCurve());
    EXPECT_TRUE(s->getStrokeVisibility());
    EXPECT_NE(p.layer->getRasterizeVectorStrokesOperator(), nullptr);
    // The brush's taper, not the pen.
    kr::Reference<VectorStrokeAttributeBase> a = s->getStrokeAttribute();
    ASSERT_FALSE(a.isNull());
    EXPECT_TRUE(a->getUseDefaultStampPoints());
    // Fifty samples went in, so any other count shows that the points do not come one from each
    // sample.
    EXPECT_NE(a->getNumOfSPs(), 50);
    EXPECT_EQ(p.updates, 1);

    // The pen's pressure: one stamp point per sample, by chord length.
    p.tool->useDefaultStampPoints(false);
    // Squaring t crowds the samples towards the start, which tells chord length from sample order.
    // A quarter of the way along lies sample t = 0.5 with pressure 0.5; going by order would give
    // 0.1 + 0.8 * 0.25 = 0.3.
    ASSERT_EQ(cttest::penStroke(*p.tool, 50, [](double t) { return cttest::line(t * t, 150) + krLinear::Vector2(0, 40); }, ramp), 1);
    ASSERT_NE(p.tool->getOperator(), first);
    a = p.tool->getVectorStroke()->getStrokeAttribute();
    // The layer resamples the list evenly once it paints; the pen's profile
    // along the raw samples' chord length stays: sample t sits at t².
    EXPECT_FALSE(a->getUseDefaultStampPoints());
    ASSERT_GE(a->getNumOfSPs(), 21);
    for (int i = 0; i < a->getNumOfSPs(); ++i) {
        const double u = a->getStampPoint(i).getParam();
        // The expected pressure 0.1 + 0.8 * sqrt(u) is very steep near u = 0, where resampling on
        // straight pieces strays furthest, hence the wider tolerance below 0.05.
        EXPECT_NEAR(a->getStampPoint(i).getPressure(), ramp(std::sqrt(u)), u < 0.05 ? 0.06 : 0.01) << u;
    }
    EXPECT_EQ(p.operators().size(), 2);
    EXPECT_EQ(p.strokes(), 2);
}

TEST(StrokeToolApply, AClosedStrokeGetsFlatStampPoints)
{
    PenPage p;
    p.tool->useDefaultStampPoints(false);
    // The recogniser makes the closed ring the host asks for.
    p.tool->getFitHint().autoDetect = true;
    ASSERT_EQ(cttest::penStroke(*p.tool, 120, [](double t) { return arc(t, 360); },
                                [](double t) { return 0.2 + 0.5 * t; }),
              1);
    const kr::vector<Point2> v = p.tess();
    ASSERT_GE(v.size(), 2);
    // Checked first, as the flat pressures below say something about closed strokes only if this
    // one did close. The pen pressure ran from 0.2 to 0.7, which would leave a jump where the ends
    // meet.
    ASSERT_TRUE(krLinear::equivalent(v[0], v[v.size() - 1], 1e-12)) << "the stroke did not close";
    kr::Reference<VectorStrokeAttributeBase> a = p.tool->getVectorStroke()->getStrokeAttribute();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_GT(a->getNumOfSPs(), 0);
    for (int i = 0; i < a->getNumOfSPs(); ++i)
        EXPECT_EQ(a->getStampPoint(i).getPressure(), 1.0) << i;
}

TEST(StrokeToolApply, GuideRenderingMakesAHiddenUnregisteredGuideCurve)
{
    PenPage p;
    // Set before drawing, so the stroke is made as a guide curve from the start and not converted
    // later.
    p.tool->setGuideCurveRendering(true);
    ASSERT_EQ(cttest::penStroke(*p.tool, 40, [](double t) { return cttest::line(t); }), 1);
    VectorStroke* s = p.tool->getVectorStroke();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isGuideCurve());
    EXPECT_FALSE(s->getStrokeVisibility());
    // A guide curve made this way has no attribute at all, so code that reads a stroke's attribute
    // has to allow for null.
    EXPECT_TRUE(s->getStrokeAttribute().isNull());
    EXPECT_EQ(p.layer->getRasterizeVectorStrokesOperator(), nullptr);
    // The rasterize switch follows the active stroke.
    EXPECT_FALSE(p.tool->getEnableRasterize());
}

TEST(StrokeToolApply, TheMinimumCurveLengthComesFromThePreferences)
{
    // An absent, non-numeric or negative setting falls back to 5: a length of 4 then makes nothing
    // and 8 makes a curve.
    struct Case {
        const char* what;
        QVariant stored;
        double length;
        bool made;
    } cases[] = {
        {"20, shorter", QVariant(20), 15, false},
        {"20, longer", QVariant(25), 30, true},
        {"absent: 5, shorter", QVariant(), 4, false},
        {"absent: 5, longer", QVariant(), 8, true},
        {"not a number: 5", QVariant(QStringLiteral("long")), 4, false},
        {"negative: 5", QVariant(-40), 4, false},
    };
    for (const Case& c : cases) {
        // Created before the page in each pass, so the tool is built and drawn with while the
        // setting holds, and the page is gone before the preference object is.
        cttest::Preference pref("MinimumCurveLength", c.stored);
        PenPage p;
        // The count is 1 even for strokes too short to keep, so whether a curve was made is read
        // from the operator, the page and the stroke count instead.
        EXPECT_EQ(cttest::penStroke(*p.tool, 30, [&](double t) { return cttest::line(t, c.length); }), 1) << c.what;
        EXPECT_EQ(p.tool->getOperator() != nullptr, c.made) << c.what;
        EXPECT_EQ(p.operators().size(), c.made ? 1 : 0) << c.what;
        EXPECT_EQ(p.strokes(), c.made ? 1 : 0) << c.what;
    }
}

TEST(StrokeToolPreferences, TheCycleButtonSwitchIsOnOnlyForOne)
{
    // The value 2 shows that the setting is compared with 1 and not merely tested for non-zero;
    // "1x" shows that a number followed by other text does not count.
    const struct {
        QVariant stored;
        bool on;
    } cases[] = {{QVariant(1), true}, {QVariant(0), false}, {QVariant(2), false}, {QVariant(), false},
                 {QVariant(QStringLiteral("1x")), false}};
    for (const auto& c : cases) {
        cttest::Preference pref("CycleSmoothManip", c.stored);
        EXPECT_EQ(cycleSmoothManipPreference(), c.on) << c.stored.toString().toStdString();
    }
}

TEST(StrokeToolShapes, AnOpenArcSeenAsACircleCyclesThroughItsShapesOneStepEach)
{
    PenPage p;
    // A quarter-turn wobble keeps the fits visibly away from the stroke.
    ASSERT_EQ(cttest::penStroke(*p.tool, 160, [](double t) {
                  const Point2 c = arc(t, 250);
                  // Scales the radius by up to 2 percent, 1.6 units of 80, in three waves along
                  // the stroke.
                  const double w = 1.0 + 0.02 * std::sin(6 * kPi * t);
                  return Point2(200 + (c[0] - 200) * w, 150 + (c[1] - 150) * w);
              }),
              1);
    ASSERT_NE(p.tool->getOperator(), nullptr);
    const std::string drawn = p.digest();
    const kr::vector<Point2> drawnTess = p.tess();
    // Entry i holds the digest after i cycles: entry 0 is the drawn curve, entry 4 the return to
    // stage 0.
    std::vector<std::string> shapes{drawn};
    int stages[] = {3, 4, 5, 0};
    for (int expected : stages) {
        const int before = p.cycleUpdates;
        p.tool->updateToNextShape();
        EXPECT_EQ(p.tool->getShapeStage(), expected);
        // Each cycle sends exactly one update with the flag set.
        EXPECT_EQ(p.cycleUpdates, before + 1);
        shapes.push_back(p.digest());
    }
    EXPECT_NE(shapes[1], drawn);
    EXPECT_NE(shapes[3], shapes[2]);
    // The return to stage 0 is compared by vertex distance, as it need only come within 1e-5 of
    // the drawn curve and not match it bit for bit.
    EXPECT_LT(farthestApart(p.tess(), drawnTess), 1e-5);
    // Each cycle is a step: undo walks back through the shapes.
    p.tool->end(false, false, false);
    // The page now shows entry 4, so the first undo must give entry 3 and the fourth entry 0. The
    // counter is signed because it has to pass below zero to end the loop.
    for (int i = 3; i >= 0; --i) {
        ASSERT_TRUE(p.undo());
        EXPECT_EQ(p.digest(), shapes[static_cast<size_t>(i)]) << i;
    }
}

TEST(StrokeToolShapes, SmoothnessLevelsSmoothTheCandidateAndEachIsOneStep)
{
    PenPage p;
    ASSERT_EQ(cttest::penStroke(*p.tool, 80, [](double t) {
                  // A slow wave carries a smaller and faster one, so there is fine detail for
                  // smoothing to remove.
                  return Point2(20 + 200 * t, 100 + 10 * std::sin(20 * t) + 3 * std::sin(90 * t));
              }),
              1);
    const kr::vector<Point2> drawn = p.tess();
    const std::string before = p.digest();
    // Level 0 is already in force, so the call reports that nothing was done.
    EXPECT_FALSE(p.tool->setSmoothness(0));
    ASSERT_TRUE(p.tool->setSmoothness(5));
    EXPECT_EQ(p.tool->getSmoothness(), 5);
    // The tool's shape is the cycler's level 5 (22 passes) of the drawn
    // tessellation, and neither of the neighbouring levels.
    auto levelOf = [&](int level) {
        // A new cycler is filled from the drawn tessellation on each call, so every level is
        // worked out from the drawn curve and not from an already smoothed one.
        TolvaneCM::ShapeCycler c;
        c.setCandidate(drawn);
        c.setSmoothIndex(level);
        return c.getTess();
    };
    EXPECT_EQ(p.tess(), levelOf(5));
    // The neighbouring levels are compared too, so that a shift by one level cannot pass.
    EXPECT_NE(p.tess(), levelOf(4));
    EXPECT_NE(p.tess(), levelOf(6));
    const std::string smoothed = p.digest();
    p.tool->end(false, false, false);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.digest(), before);
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(p.digest(), smoothed);
}

TEST(StrokeToolShapes, ALevelOutsideTheRangeIsAcceptedAndCommitsAStep)
{
    PenPage p;
    ASSERT_EQ(cttest::penStroke(*p.tool, 40, [](double t) { return cttest::line(t); }), 1);
    const int updates = p.cycleUpdates;
    // The request clamps to 0, the level already in force. A plain request for 0 is refused in
    // that state, but an out-of-range one returns true and sends a cycle update.
    EXPECT_TRUE(p.tool->setSmoothness(-2));
    EXPECT_EQ(p.tool->getSmoothness(), 0);
    EXPECT_EQ(p.cycleUpdates, updates + 1);
    EXPECT_EQ(p.tool->getMaxSmoothness(), 20);
    EXPECT_TRUE(p.tool->isInSmoothessStage());
}

TEST(StrokeToolPins, TheSameInnerPinsChangeNothingAndOthersAreRebuilt)
{
    PenPage p;
    ASSERT_EQ(cttest::penStroke(*p.tool, 60, [](double t) { return cttest::line(t, 200); }), 1);
    epCommonModel::KCurveOperator* op = p.tool->getOperator();
    const int n = p.tess().size();
    p.tool->setMidePinIndices({n / 3, 2 * n / 3});
    kr::map<int, epCommonModel::Point3d*> pins;
    op->getPins(pins);
    // Two inner pins and one at each end; the ends are pinned without being asked for.
    ASSERT_EQ(pins.size(), 4);
    // The pin's address is kept, since only the same object shows that the pins were left alone
    // and not rebuilt with equal values.
    epCommonModel::Point3d* inner = pins.find(n / 3)->second;
    // The same indices in the other order count as the same set.
    p.tool->setMidePinIndices({2 * n / 3, n / 3});
    pins.clear();
    op->getPins(pins);
    EXPECT_EQ(pins.find(n / 3)->second, inner);
    // A different set replaces both inner pins, leaving the new one and the two ends, three in
    // all.
    p.tool->setMidePinIndices({n / 2});
    pins.clear();
    op->getPins(pins);
    ASSERT_EQ(pins.size(), 3);
    EXPECT_NE(pins.find(n / 2), pins.end());
    EXPECT_NE(pins.find(0), pins.end());
    EXPECT_NE(pins.find(n - 1), pins.end());
    // An empty list removes the inner pins only; the ends stay pinned.
    p.tool->setMidePinIndices({});
    pins.clear();
    op->getPins(pins);
    EXPECT_EQ(pins.size(), 2);
}

TEST(StrokeToolEdits, AGripEditMovesTheTessellationAndDeletionTakesTheCurveAndStroke)
{
    PenPage p;
    // With no stroke drawn there is nothing to delete, and the call says so by returning false.
    EXPECT_FALSE(p.tool->deleteActiveEntity());
    ASSERT_EQ(cttest::penStroke(*p.tool, 40, [](double t) { return cttest::line(t); }), 1);
    kr::vector<Point2> moved = p.tess();
    for (Point2& q : moved)
        q = q + krLinear::Vector2(0, 30);
    const int updates = p.updates;
    p.tool->updateCurve(moved);
    // Exact equality: the edited vertices become the tessellation as they are, with no new fit
    // that would shift them.
    EXPECT_EQ(p.tess(), moved);
    EXPECT_EQ(p.updates, updates + 1);
    // A grip edit sends an ordinary update, with the cycled flag unset.
    EXPECT_EQ(p.cycleUpdates, 0);
    ASSERT_TRUE(p.tool->deleteActiveEntity());
    EXPECT_EQ(p.tool->getOperator(), nullptr);
    EXPECT_TRUE(p.operators().empty());
    EXPECT_EQ(p.strokes(), 0);
}

// The layer's stroke pixels over the page, row by row.
static std::vector<uint32_t> penLayerPixels(PenPage& p, bool layer = false)
{
    std::vector<uint32_t> out;
    // By default the pixels come from the output of the layer's rasterize operator, with `layer`
    // set from the layer's own rasterized image. Where either is missing, every entry is 0, so the
    // result has 400 * 300 entries in any case and pixel (x, y) is at y * 400 + x.
    auto* r = epIllustration::RasterizeVectorStrokesOperator::getAsRasterizeVectorStrokesOperator(
        p.layer->getRasterizeVectorStrokesOperator());
    epIllustration::Image* image = layer ? p.layer->getRasterizedImg() : r ? r->getOutputImage() : nullptr;
    ilSmartImage* pixels = image ? ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()) : nullptr;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            out.push_back(pixels ? pixels->GetPixel(x, y) : 0u);
    return out;
}

// Evaluated before every read of the pixels, so that they are compared after the graph has taken
// up the last edit.
static void penEvaluateLayer(PenPage& p) { p.layer->evaluate(p.layer->getDCEvaluationContext(nullptr, nullptr)); }

// A stroke deleted or undone leaves the one it crossed whole where they
// crossed: the pixels of a layer that only ever held that one, whichever
// of the two was drawn first.
TEST(StrokeToolEdits, AStrokeTakenOutLeavesTheStrokeItCrossedWhole)
{
    // The two strokes cross near (204, 116), the spot where taking one out could damage the other.
    const auto across = [](double t) { return Point2(20 + 300 * t, 60 + 150 * t * t); };
    const auto down = [](double t) { return Point2(300 - 250 * t, 20 + 250 * t); };
    const auto ramp = [](double t) { return 0.1 + 0.8 * t; };
    enum class Way { deleteLast, deleteFirst, undoLast };
    for (const Way way : {Way::deleteLast, Way::deleteFirst, Way::undoLast}) {
        SCOPED_TRACE(way == Way::deleteLast ? "delete last" : way == Way::deleteFirst ? "delete first" : "undo last");
        // The reference is a page that only ever held the stroke that stays; it is drawn anew for
        // each way.
        PenPage fresh;
        ASSERT_EQ(cttest::penStroke(*fresh.tool, 40, across, ramp), 1);
        penEvaluateLayer(fresh);
        const std::vector<uint32_t> want = penLayerPixels(fresh), wantLayer = penLayerPixels(fresh, true);
        PenPage p;
        // The stroke to be removed is drawn first only for deleteFirst, otherwise second. The one
        // named across is kept each time.
        if (way == Way::deleteFirst)
            ASSERT_EQ(cttest::penStroke(*p.tool, 40, down, ramp), 1);
        ASSERT_EQ(cttest::penStroke(*p.tool, 40, across, ramp), 1);
        // Read straight after its stroke, because the next stroke makes another operator the
        // tool's current one.
        epCommonModel::KCurveOperator* kept = p.tool->getOperator();
        if (way != Way::deleteFirst)
            ASSERT_EQ(cttest::penStroke(*p.tool, 40, down, ramp), 1);
        penEvaluateLayer(p);
        // The removed stroke must have changed the pixels, or the equality at the end would prove
        // nothing.
        ASSERT_NE(penLayerPixels(p), want);
        if (way == Way::undoLast) {
            ASSERT_TRUE(p.undoAfterEnd());
        } else if (way == Way::deleteLast) {
            ASSERT_TRUE(p.tool->deleteActiveEntity());
        } else {
            // Picks whichever operator is not the kept one, so the test does not depend on the
            // order in which the page lists them.
            epCommonModel::KCurveOperator* first = p.operators()[0] == kept ? p.operators()[1] : p.operators()[0];
            kr::vector<epCommonModel::NurbsCurve*> curves;
            first->getNurbsCurves(curves);
            kr::vector<epKernel::Entity*> doomed;
            // The tool deletes only its active curve, which here is the one to keep. The older
            // operator is therefore deleted directly, together with its curves, in one
            // transaction.
            doomed.append(first);
            for (epCommonModel::NurbsCurve* c : curves)
                doomed.append(c);
            epKernel::Transaction* t = p.start("delete");
            epDC::DCGroup::deepEntityDelete(doomed.begin(), doomed.end());
            p.end(t);
        }
        penEvaluateLayer(p);
        EXPECT_EQ(penLayerPixels(p), want);
        EXPECT_EQ(penLayerPixels(p, true), wantLayer);
    }
}

// Undoing the first stroke must leave the tool without the operator the
// undo removed, and say so to its handles.
TEST(StrokeToolUndo, UndoingTheFirstStrokeLeavesNoOperatorAndRedoBringsItBack)
{
    PenPage p;
    const std::string empty = p.digest();
    ASSERT_EQ(cttest::penStroke(*p.tool, 40, [](double t) { return cttest::line(t); }), 1);
    epCommonModel::KCurveOperator* op = p.tool->getOperator();
    ASSERT_NE(op, nullptr);
    const std::string drawn = p.digest();
    const int updates = p.updates;
    ASSERT_TRUE(p.undoAfterEnd());
    EXPECT_EQ(p.tool->getOperator(), nullptr);
    // Only a rise is asked for, since the number of updates an undo sends is not part of the rule.
    EXPECT_GT(p.updates, updates);
    EXPECT_EQ(p.digest(), empty);
    ASSERT_TRUE(p.redo());
    // The tool must come back to the very same operator object, not to an equal copy.
    EXPECT_EQ(p.tool->getOperator(), op);
    EXPECT_EQ(p.digest(), drawn);
}

TEST(StrokeToolEndToEnd, ATabletStrokeOfThreeHundredEventsIsOneCurveAndOneStep)
{
    PenPage p;
    p.tool->useDefaultStampPoints(false);
    const std::string before = p.digest();
    const int made = cttest::penStroke(
        *p.tool, 300, [](double t) { return Point2(30 + 300 * t, 150 + 60 * std::sin(3 * t)); },
        [](double t) { return 0.3 + 0.6 * std::sin(kPi * t); });
    ASSERT_EQ(made, 1);
    kr::vector<epCommonModel::Polyline2d*> lines;
    p.layer->getAllPolylines(lines);
    EXPECT_EQ(lines.size(), 1);
    ASSERT_EQ(p.operators().size(), 1);
    epCommonModel::NurbsCurve* curve = p.operators()[0]->getFirstNurbs();
    ASSERT_TRUE(curve && curve->isValid());
    VectorStroke* s = p.layer->getVectorStroke(curve);
    ASSERT_NE(s, nullptr);
    // Neighbouring events are at least one unit apart, far above the distance at which samples are
    // dropped, so all 300 remain.
    EXPECT_EQ(p.tool->getSamples().size(), 300);
    // The pen's pressure, low at the ends and high in the middle.
    kr::Reference<VectorStrokeAttributeBase> a = s->getStrokeAttribute();
    ASSERT_GE(a->getNumOfSPs(), 21);
    EXPECT_LT(a->getStampPoint(0).getPressure(), 0.35);
    EXPECT_LT(a->getStampPoint(a->getNumOfSPs() - 1).getPressure(), 0.35);
    EXPECT_GT(a->getStampPoint(a->getNumOfSPs() / 2).getPressure(), 0.85);
    EXPECT_NE(p.layer->getRasterizeVectorStrokesOperator(), nullptr);
    const std::string after = p.digest();
    // A single undo has to clear the curve, its stroke and the rasterizing together, back to the
    // digest taken before the pen touched.
    ASSERT_TRUE(p.undoAfterEnd());
    EXPECT_EQ(p.digest(), before);
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(p.digest(), after);
}
