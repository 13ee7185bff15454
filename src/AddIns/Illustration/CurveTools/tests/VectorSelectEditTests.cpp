// The vector selection tool's edits of a selection: curves broken at their
// selected segments and reselected, segments and curves deleted, curves
// and segments duplicated, each undone to the document before.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/tests/SegmentLayer.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/VectorSelectContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

using cttest::Point2;
using epCommonModel::KCurveOperator;
using epIllustration::KCurveILStrokeContext;
using epIllustration::VectorSelectContext;

namespace {

// A page whose curves have tessellations of 100 vertices, the tool started
// on it, and selections of whole curves or of segments given over [0, 1].
struct EditPage : cttest::VectorPage {
    kr::Reference<VectorSelectContext> tool;
    kr::vector<kr::Reference<epCommonModel::CurveSegmentData>> held;

    KCurveOperator* draw(const std::function<Point2(double)>& at)
    {
        kr::Reference<KCurveILStrokeContext> pen = KCurveILStrokeContext::create(nullptr, layer);
        EXPECT_TRUE(pen->start(view.get()));
        cttest::penStroke(*pen, 60, at, [](double t) { return 0.2 + 0.8 * t; });
        KCurveOperator* op = pen->getOperator();
        pen->end(false, false, false);
        kr::vector<Point2> hundred;
        for (int i = 0; i < 100; ++i)
            hundred.push_back(at(i / 99.0));
        epKernel::Transaction* t = start("hundred");
        op->updateTessAndPins(hundred);
        end(t);
        return op;
    }
    void begin()
    {
        tool = VectorSelectContext::create(nullptr, layer);
        ASSERT_TRUE(tool->start(view.get()));
    }
    ~EditPage()
    {
        if (!tool.isNull())
            tool->end(false, false, false);
        view->getSelectionSet()->clear();
    }
    epKernel::SelectionSet* selection() const { return view->getSelectionSet(); }
    void selectWhole(epKernel::Entity* entity)
    {
        kr::Reference<epKernel::SelectionItem> item(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(view.get(), entity), kr::Reference<epKernel::SelectionSubItem>()));
        selection()->insert(item.get());
    }
    static double curveParam(KCurveOperator* op, double u)
    {
        epCommonModel::ParametricDomain d;
        op->getFirstNurbs()->getDomain(d);
        return d.min() + u * (d.max() - d.min());
    }
    void selectSegment(KCurveOperator* op, double u0, double u1)
    {
        epCommonModel::NurbsCurve* c = op->getFirstNurbs();
        kr::Reference<epCommonModel::CurveSegmentData> data(new epCommonModel::CurveSegmentData(
            view.get(), c, nullptr, curveParam(op, u0), nullptr, nullptr, curveParam(op, u1), nullptr));
        held.push_back(data);
        kr::Reference<epKernel::SelectionSubItem> sub(new epCommonModel::CurveSegmentSelectionSubItem(data.get()));
        kr::Reference<epKernel::SelectionItem> item(
            new epKernel::SelectionItem(epKernel::EntityOccurrence<epKernel::Entity>(view.get(), c), sub));
        selection()->insert(item.get());
    }
    // Whole curves of the selection, and whether any item names a segment.
    kr::vector<epCommonModel::NurbsCurve*> selectedCurves(bool* segments = nullptr) const
    {
        kr::vector<epCommonModel::NurbsCurve*> out;
        if (segments)
            *segments = false;
        for (epKernel::SelectionSet::Iterator it = selection()->getIterator(); it.valid(); it.next()) {
            if (!(*it)->getSubItem().isNull() && segments)
                *segments = true;
            out.push_back(epCommonModel::NurbsCurve::getAsNurbsCurve((*it)->getEntityOcc().getEntityPointer()));
        }
        return out;
    }
    static Point2 at(const std::function<Point2(double)>& f, double u) { return f(u); }
    static kr::vector<Point2> tess(KCurveOperator* o)
    {
        kr::vector<Point2> v;
        o->getTess()->getVertices(v);
        return v;
    }
    // Stamp points whose pressure is their parameter, none on a cut.
    bool recordStamps(KCurveOperator* o)
    {
        epIllustration::VectorStrokeAttributeBase* a = attributeOf(o);
        if (!a)
            return false;
        epIllustration::StampPoints recorded;
        for (int i = 0; i < 21; ++i)
            recorded.addStampPoint(epIllustration::StampPoint((i + 0.5) / 21.0, (i + 0.5) / 21.0), false);
        epKernel::Transaction* t = start("stamps");
        a->setStampPoints(recorded);
        end(t);
        return true;
    }
    // Every stamp point's pressure within [lo, hi].
    void expectPressures(KCurveOperator* o, double lo, double hi, const char* what)
    {
        epIllustration::VectorStrokeAttributeBase* a = attributeOf(o);
        ASSERT_TRUE(a) << what;
        ASSERT_GT(a->getNumOfSPs(), 1) << what;
        for (int i = 0; i < a->getNumOfSPs(); ++i) {
            EXPECT_GE(a->getStampPoint(i).getPressure(), lo) << what;
            EXPECT_LE(a->getStampPoint(i).getPressure(), hi) << what;
        }
    }
    epIllustration::VectorStrokeAttributeBase* attributeOf(KCurveOperator* o) const
    {
        epIllustration::VectorStroke* s = layer->getVectorStroke(o->getFirstNurbs());
        return s ? s->getStrokeAttribute().get() : nullptr;
    }
};

Point2 straight(double t) { return cttest::line(t, 150); }
Point2 raised(double t) { return Point2(20 + 150 * t, 150); }

void expectNearPt(const Point2& got, const Point2& want, double tol, const char* what)
{
    EXPECT_NEAR(got[0], want[0], tol) << what;
    EXPECT_NEAR(got[1], want[1], tol) << what;
}

}  // namespace

// Overlapping, touching and nested segments of one curve are one range:
// the curve is cut at its ends and only the range is selected afterwards,
// as a whole curve.
TEST(VectorSelectBreakSegments, MergedRangesAreCutOutAndReselectedWhole)
{
    const struct {
        const char* name;
        double ranges[3][2];
        int count;
    } cases[] = {
        {"overlapping and touching", {{0.2, 0.4}, {0.35, 0.6}, {0.6 + 5e-7, 0.8}}, 3},
        {"nested", {{0.2, 0.8}, {0.3, 0.5}, {0.0, 0.0}}, 2},
    };
    for (const auto& c : cases) {
        EditPage p;
        KCurveOperator* op = p.draw(straight);
        ASSERT_TRUE(p.recordStamps(op));
        p.begin();
        const std::string before = p.digest();
        for (int i = 0; i < c.count; ++i)
            p.selectSegment(op, c.ranges[i][0], c.ranges[i][1]);
        EXPECT_TRUE(p.tool->breakSelectedSegments());
        ASSERT_EQ(p.operators().size(), 3u) << c.name;
        EXPECT_EQ(p.strokes(), 3) << c.name;
        bool segments = true;
        kr::vector<epCommonModel::NurbsCurve*> picked = p.selectedCurves(&segments);
        ASSERT_EQ(picked.size(), 1u) << c.name;
        EXPECT_FALSE(segments) << c.name;
        KCurveOperator* middle = KCurveOperator::getCurveOperator(picked[0]);
        ASSERT_TRUE(middle);
        EXPECT_NE(middle, op) << "the head stays on the operator";
        expectNearPt(EditPage::tess(middle).front(), straight(0.2), 0.5, c.name);
        expectNearPt(EditPage::tess(middle).back(), straight(0.8), 0.5, c.name);
        expectNearPt(EditPage::tess(op).back(), straight(0.2), 0.5, c.name);
        p.expectPressures(middle, 0.15, 0.85, c.name);
        ASSERT_EQ(p.tool->apply(krString::intern_dynamic(u"Break")), 1);
        ASSERT_TRUE(p.tool->undo());
        EXPECT_EQ(p.digest(), before) << c.name;
    }
}

// A segment over the whole curve breaks nothing; when another curve is
// broken, the whole one is selected again as a whole.
TEST(VectorSelectBreakSegments, AWholeCurveSegmentIsReselectedNotBroken)
{
    {
        EditPage p;
        KCurveOperator* op = p.draw(straight);
        p.begin();
        const std::string before = p.digest();
        p.selectSegment(op, 0.0, 1.0);
        p.tool->breakSelectedSegments();
        EXPECT_EQ(p.digest(), before);
        bool segments = false;
        EXPECT_EQ(p.selectedCurves(&segments).size(), 1u);
        EXPECT_TRUE(segments) << "nothing broken: the selection stays as it was";
    }
    {
        EditPage p;
        KCurveOperator* whole = p.draw(straight);
        KCurveOperator* cut = p.draw(raised);
        p.begin();
        p.selectSegment(whole, 0.0, 1.0);
        p.selectSegment(cut, 0.5, 1.0);
        p.tool->breakSelectedSegments();
        EXPECT_EQ(p.operators().size(), 3u);
        bool segments = true;
        kr::vector<epCommonModel::NurbsCurve*> picked = p.selectedCurves(&segments);
        EXPECT_FALSE(segments);
        ASSERT_EQ(picked.size(), 2u);
        EXPECT_TRUE(std::find(picked.begin(), picked.end(), whole->getFirstNurbs()) != picked.end());
    }
}

// A range ending just short of the end makes no cut there, and the piece
// that reaches the end is not a selected one.
TEST(VectorSelectBreakSegments, ARangeEndingJustShortOfTheEndSelectsNothing)
{
    EditPage p;
    KCurveOperator* op = p.draw(straight);
    p.begin();
    p.selectSegment(op, 0.5, 0.994);
    p.tool->breakSelectedSegments();
    EXPECT_EQ(p.operators().size(), 2u);
    EXPECT_TRUE(p.selection()->isEmpty());
}

// Deleting a segment keeps the stretches around it: the first on the
// operator, the others as new curves with the stamp points of their range.
TEST(VectorSelectDelete, ASegmentIsCutOutOfItsCurve)
{
    const struct {
        const char* name;
        double u0, u1;
        int curves;
        double headEnd, tailStart;  // -1: no such piece
    } cases[] = {
        {"middle", 0.4, 0.6, 2, 0.4, 0.6},
        {"first", 0.0, 0.3, 1, -1, 0.3},
        {"last", 0.7, 1.0, 1, 0.7, -1},
        {"whole", 0.0, 1.0, 0, -1, -1},
    };
    for (const auto& c : cases) {
        EditPage p;
        KCurveOperator* op = p.draw(straight);
        ASSERT_TRUE(p.recordStamps(op));
        p.begin();
        const std::string before = p.digest();
        p.selectSegment(op, c.u0, c.u1);
        p.tool->deleteSelectionSet(p.view.get());
        EXPECT_FALSE(p.tool->isDeleting());
        EXPECT_TRUE(p.selection()->isEmpty());
        kr::vector<KCurveOperator*> left = p.operators();
        ASSERT_EQ(static_cast<int>(left.size()), c.curves) << c.name;
        EXPECT_EQ(p.strokes(), c.curves) << c.name;
        if (c.curves > 0) {
            ASSERT_TRUE(std::find(left.begin(), left.end(), op) != left.end()) << c.name;
            if (c.headEnd >= 0) {
                expectNearPt(EditPage::tess(op).front(), straight(0.0), 0.5, c.name);
                expectNearPt(EditPage::tess(op).back(), straight(c.headEnd), 0.5, c.name);
            } else {
                expectNearPt(EditPage::tess(op).front(), straight(c.tailStart), 0.5, c.name);
            }
        }
        if (c.curves == 2) {
            KCurveOperator* tail = left[0] == op ? left[1] : left[0];
            expectNearPt(EditPage::tess(tail).front(), straight(c.tailStart), 0.5, c.name);
            expectNearPt(EditPage::tess(tail).back(), straight(1.0), 0.5, c.name);
            // Pressure runs with the parameter: each piece holds its own range.
            p.expectPressures(tail, c.u1 - 0.05, 1.0, "the tail's range");
            p.expectPressures(op, 0.0, c.headEnd + 0.05, "the head's range");
        }
        ASSERT_EQ(p.tool->apply(krString::intern_dynamic(u"Delete")), 1);
        ASSERT_TRUE(p.tool->undo());
        EXPECT_EQ(p.digest(), before) << c.name;
    }
}

// Two segments that start at one vertex are both cut out, whichever the
// selection lists first.
TEST(VectorSelectDelete, SegmentsSharingAStartAreBothCutOut)
{
    for (bool longFirst : {false, true}) {
        EditPage p;
        KCurveOperator* op = p.draw(straight);
        p.begin();
        if (longFirst) {
            p.selectSegment(op, 0.4, 0.7);
            p.selectSegment(op, 0.401, 0.5);
        } else {
            p.selectSegment(op, 0.401, 0.5);
            p.selectSegment(op, 0.4, 0.7);
        }
        p.tool->deleteSelectionSet(p.view.get());
        kr::vector<KCurveOperator*> left = p.operators();
        ASSERT_EQ(left.size(), 2u);
        KCurveOperator* tail = left[0] == op ? left[1] : left[0];
        expectNearPt(EditPage::tess(tail).front(), straight(0.7), 0.5, "the longer one counts");
    }
}

// Nothing to delete: an empty selection, or one of subordinate entities
// only; a curve selected with its own stroke goes once.
TEST(VectorSelectDelete, EmptyOrSubordinateSelectionsAndEntitiesAlreadyGone)
{
    EditPage p;
    KCurveOperator* op = p.draw(straight);
    KCurveOperator* other = p.draw(raised);
    p.begin();
    const std::string before = p.digest();
    p.tool->deleteSelectionSet(p.view.get());
    EXPECT_EQ(p.digest(), before);
    kr::map<int, epCommonModel::Point3d*> pins;
    op->getPins(pins);
    p.selectWhole(pins.begin()->second);
    p.tool->deleteSelectionSet(p.view.get());
    EXPECT_EQ(p.digest(), before);
    EXPECT_FALSE(p.tool->isDeleting());
    p.selection()->clear();
    // The stroke dies with its curve: it must not be deleted a second time.
    p.selectWhole(op->getFirstNurbs());
    p.selectWhole(p.layer->getVectorStroke(op->getFirstNurbs()));
    p.tool->deleteSelectionSet(p.view.get());
    kr::vector<KCurveOperator*> left = p.operators();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], other);
    EXPECT_EQ(p.strokes(), 1);
    ASSERT_EQ(p.tool->apply(krString::intern_dynamic(u"Delete")), 1);
    ASSERT_TRUE(p.tool->undo());
    EXPECT_EQ(p.digest(), before);
}

// A whole curve is copied moved by (20, -20) and handed out; a segment of
// two adjacent vertices is copied as at least 32 points along that stretch.
TEST(VectorSelectDuplicate, CurvesAndSegmentsAreCopiedAside)
{
    EditPage p;
    KCurveOperator* op = p.draw(straight);
    KCurveOperator* other = p.draw(raised);
    p.begin();
    const std::string before = p.digest();
    p.selectWhole(op->getFirstNurbs());
    p.selectSegment(other, 0.5, 0.505);
    kr::vector<KCurveOperator*> out;
    p.tool->duplicateSelectionSet(p.view.get(), p.layer, &out);
    EXPECT_EQ(p.operators().size(), 4u);
    EXPECT_EQ(p.strokes(), 4);
    ASSERT_EQ(out.size(), 1u) << "segment copies are not handed out";
    const kr::vector<Point2> from = EditPage::tess(op), to = EditPage::tess(out[0]);
    ASSERT_EQ(to.size(), from.size());
    for (int i : {0, 50, 99})
        expectNearPt(to[i], from[i] + krLinear::Vector2(20, -20), 0.05, "moved by (20, -20)");
    EXPECT_EQ(p.selection()->getNumItems(), 2) << "the selection stays";
    for (KCurveOperator* o : p.operators()) {
        if (o == op || o == other || o == out[0])
            continue;
        const kr::vector<Point2> piece = EditPage::tess(o);
        EXPECT_GE(piece.size(), 32u);
        for (const Point2& q : piece) {
            EXPECT_NEAR(q[1], 130.0, 1e-6);
            EXPECT_GE(q[0], 20 + 150 * 0.48 + 20);
            EXPECT_LE(q[0], 20 + 150 * 0.53 + 20);
        }
    }
    ASSERT_EQ(p.tool->apply(krString::intern_dynamic(u"Duplicate")), 1);
    ASSERT_TRUE(p.tool->undo());
    EXPECT_EQ(p.digest(), before);
}

namespace {

// The tool's hanging-end links, open to the test.
struct LinkProbe : VectorSelectContext {
    explicit LinkProbe(epIllustration::VectorLayer* layer) : VectorSelectContext(layer) {}
    using VectorSelectContext::findPonCCurves;
    using VectorSelectContext::updatePonCCurves;
};

// The page's curves cut at their crossings by the layer's segment manager.
struct CrossingPage : EditPage {
    kr::Reference<epCommonModel::DrawSceneView> scene;
    std::unique_ptr<fillstest::QuietWorld> world;
    void enableSegments()
    {
        const int index = epKernel::SceneViewManager::getInstance().allocateIndex(krString::CString("DrawItemGraph"));
        scene = kr::Reference<epCommonModel::DrawSceneView>(new epCommonModel::DrawSceneView(view.get(), nullptr, nullptr));
        view->addSceneView(index, scene.get());
        world = std::make_unique<fillstest::QuietWorld>(scene->worldRefresh());
        layer->getCurveSegmentManager()->enable(view.get(), world.get());
        for (int i = 0; i < 5 && layer->getCurveSegmentManager()->isDirty(); ++i)
            layer->getCurveSegmentManager()->update();
    }
    ~CrossingPage() { layer->getCurveSegmentManager()->disable(); }
    epKernel::EntityOccurrence<epCommonModel::NurbsCurve> occ(KCurveOperator* o) const
    {
        return epKernel::EntityOccurrence<epCommonModel::NurbsCurve>(view.get(), o->getFirstNurbs());
    }
};

Point2 upFrom60(double t) { return Point2(60, 50 + 70 * t); }
Point2 onToTop(double t) { return Point2(60 + 60 * t, 120 + 40 * t); }

}  // namespace

// Ends hanging on a curve are found, and the ends hanging on those curves,
// each curve once; an end within 2.0 of the curve goes back onto it.
TEST(VectorSelectDelete, HangingEndsAreFollowedAndPutBack)
{
    CrossingPage p;
    KCurveOperator* host = p.draw(straight);
    KCurveOperator* hanging = p.draw(upFrom60);
    KCurveOperator* further = p.draw(onToTop);
    // Back from the further curve's end onto the host: a cycle of links.
    KCurveOperator* closing = p.draw([](double t) { return Point2(120 + 30 * t, 160 - 110 * t); });
    p.enableSegments();
    for (KCurveOperator* o : {host, hanging, further, closing})
        p.layer->getCurveSegmentManager()->addCurve(p.occ(o));
    kr::Reference<LinkProbe> probe(new LinkProbe(p.layer));
    VectorSelectContext::CurveOccs curves{p.occ(host)};
    VectorSelectContext::CurveOccKeys visited{host->getFirstNurbs()};
    kr::vector<VectorSelectContext::PonC> links;
    probe->findPonCCurves(p.layer, curves, visited, links);
    // Each curve once: the host's two hanging ends, then what hangs on them.
    ASSERT_EQ(links.size(), 3u);
    std::set<std::tuple<KCurveOperator*, KCurveOperator*, bool>> got;
    for (const VectorSelectContext::PonC& l : links)
        got.insert({l.hostOper, l.endOper, l.atStart});
    const std::set<std::tuple<KCurveOperator*, KCurveOperator*, bool>> want{
        {host, hanging, true}, {host, closing, false}, {hanging, further, true}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(visited.size(), 4u);

    // The hanging curve's start pin pulled off the host: back within 2.0,
    // left beyond it.
    for (const auto& [dy, back] : {std::pair{1.5, true}, std::pair{3.0, false}}) {
        kr::map<int, epCommonModel::Point3d*> pins;
        hanging->getPins(pins);
        epKernel::Transaction* t = p.start("pull");
        pins.begin()->second->setPoint(krLinear::Point(60, 50 - dy, 0));
        kr::vector<VectorSelectContext::PonC> one{{host, hanging, true}};
        probe->updatePonCCurves(p.layer, kr::vector<KCurveOperator*>(), one);
        p.end(t);
        EXPECT_NEAR(pins.begin()->second->evalPoint()[1], back ? 50.0 : 50.0 - dy, 1e-3) << dy;
    }
}

namespace {

// The layer's stroke pixels over the page, row by row.
std::vector<uint32_t> selectEditStrokePixels(EditPage& p)
{
    std::vector<uint32_t> out;
    auto* r = epIllustration::RasterizeVectorStrokesOperator::getAsRasterizeVectorStrokesOperator(
        p.layer->getRasterizeVectorStrokesOperator());
    epIllustration::Image* image = r ? r->getOutputImage() : nullptr;
    ilSmartImage* pixels = image ? ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()) : nullptr;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            out.push_back(pixels ? pixels->GetPixel(x, y) : 0u);
    return out;
}

}  // namespace

// A selected curve deleted leaves the curve it crossed whole where they
// crossed: the pixels of a layer that only ever held that one.
TEST(VectorSelectDelete, ADeletedCurveLeavesTheCurveItCrossedWhole)
{
    const auto across = [](double t) { return Point2(20 + 300 * t, 100 + 60 * t); };
    const auto down = [](double t) { return Point2(250 - 150 * t, 20 + 260 * t); };
    EditPage fresh;
    fresh.draw(across);
    fresh.layer->evaluate(fresh.layer->getDCEvaluationContext(nullptr, nullptr));
    const std::vector<uint32_t> want = selectEditStrokePixels(fresh);
    EditPage p;
    p.draw(across);
    KCurveOperator* crossing = p.draw(down);
    p.layer->evaluate(p.layer->getDCEvaluationContext(nullptr, nullptr));
    ASSERT_NE(selectEditStrokePixels(p), want);
    p.begin();
    p.selectWhole(crossing->getFirstNurbs());
    p.tool->deleteSelectionSet(p.view.get());
    ASSERT_EQ(p.operators().size(), 1u);
    EXPECT_EQ(selectEditStrokePixels(p), want);
}
