// The vector selection tool: the layer's old-curve flag held off while any
// such tool lives, the selection kept on a normal end and emptied on an
// abort or an undo, the undo/redo signal, segment queries on a selection
// of whole curves, subordinate entities and curve updates.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/VectorSelectContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "AddIns/CommonModel/Fills/KCurveJunctions.h"
#include "AddIns/Illustration/SelectionManipulators/VectorSelectManip.h"
#include <map>
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

using epIllustration::KCurveILStrokeContext;
using epIllustration::VectorSelectContext;
using cttest::Point2;

namespace {

// A page with one pen-drawn curve, which the tests put under the selection tool, plus a counter
// for the tool's undo and redo signal. The constructor draws the curve through a pen context, and
// op stays in use after the pen has ended. Each test then creates its own tool on the page's
// layer, while the selection is held by the view, so it can outlive a tool's end. The tests
// declare the tool after the page, so it is released before the layer, the view and the listener
// it refers to.
struct SelectPage : cttest::VectorPage {
    epCommonModel::KCurveOperator* op = nullptr;
    int signals = 0;
    struct Listener : krRTB::SignalClient {
        SelectPage* page = nullptr;
        // Counts undo and redo alike, since both come through the one signal: one undo and one
        // redo leave 2.
        void undone() { ++page->signals; }
    } listener;
    SelectPage()
    {
        // The listener holds a plain pointer to its own page, so a page must stay where it was
        // built: in a copy the pointer would still lead to the first page.
        listener.page = this;
        kr::Reference<KCurveILStrokeContext> pen = KCurveILStrokeContext::create(nullptr, layer);
        // EXPECT rather than ASSERT, because a failing ASSERT returns from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(pen->start(view.get()));
        cttest::penStroke(*pen, 60, [](double t) { return cttest::line(t, 150); });
        op = pen->getOperator();
        pen->end(false, false, false);
    }
    bool oldCurveFlag() const
    {
        // A context of another type, or none, also reads as false. A false result therefore proves
        // something only after the flag has been seen true on the same layer.
        auto* c = dynamic_cast<epCommonModel::CMEvaluationContext*>(layer->getEvaluationContext(nullptr, nullptr));
        return c && c->getKCurveInfo()->getOldCurveCompatible();
    }
    void selectCurve()
    {
        // The empty sub-item is what makes this a selection of the whole curve; a segment would be
        // named by a sub-item.
        kr::Reference<epKernel::SelectionItem> item(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(view.get(), op->getFirstNurbs()),
            kr::Reference<epKernel::SelectionSubItem>()));
        view->getSelectionSet()->insert(item.get());
    }
};

}  // namespace

// Tools of one layer may end in any order: the flag comes back only when
// the last one goes, as it was before the first.
TEST(VectorSelectTool, TheOldCurveFlagIsHeldOffWhileAnyToolLives)
{
    SelectPage p;
    // Shows that the evaluation context is found and that the flag starts out on. Without this the
    // EXPECT_FALSE checks below could pass for the wrong reason.
    ASSERT_TRUE(p.oldCurveFlag());
    kr::Reference<VectorSelectContext> first = VectorSelectContext::create(nullptr, p.layer);
    EXPECT_FALSE(p.oldCurveFlag());
    kr::Reference<VectorSelectContext> second = VectorSelectContext::create(nullptr, p.layer);
    // The older tool goes first on purpose. If each tool merely put back the value it had found,
    // the first would restore true here while the second still lives, and the second would later
    // restore false.
    first = kr::Reference<VectorSelectContext>();
    EXPECT_FALSE(p.oldCurveFlag());
    second = kr::Reference<VectorSelectContext>();
    EXPECT_TRUE(p.oldCurveFlag());
    // Without a layer nothing is held.
    kr::Reference<VectorSelectContext> none = VectorSelectContext::create(nullptr, nullptr);
    // Creating a tool without a layer must work and must leave this layer's flag alone, although
    // the tool is still alive here.
    EXPECT_TRUE(p.oldCurveFlag());
    EXPECT_EQ(VectorSelectContext::getAsVectorSelectContext(none.get()), none.get());
    EXPECT_EQ(std::u16string(none->getOperationName().asWChar()), u"Vector Select Operation");
}

TEST(VectorSelectTool, ANormalEndKeepsTheSelectionAndAnAbortEmptiesIt)
{
    SelectPage p;
    kr::Reference<VectorSelectContext> tool = VectorSelectContext::create(nullptr, p.layer);
    ASSERT_TRUE(tool->start(p.view.get()));
    p.selectCurve();
    tool->end(false, false, false);
    EXPECT_EQ(p.view->getSelectionSet()->getNumItems(), 1);
    ASSERT_TRUE(tool->start(p.view.get()));
    // The first argument makes this end an abort. The curve selected before the first end is used
    // again, so nothing is selected anew for this run.
    tool->end(true, false, false);
    EXPECT_TRUE(p.view->getSelectionSet()->isEmpty());
}

TEST(VectorSelectTool, UndoAndRedoSignalOnceEachAndEmptyTheSelection)
{
    SelectPage p;
    kr::Reference<VectorSelectContext> tool = VectorSelectContext::create(nullptr, p.layer);
    tool->undoRedoSignal.connect(&p.listener, &SelectPage::Listener::undone);
    ASSERT_TRUE(tool->start(p.view.get()));
    // Gives the step something to carry: undo must take the operator back to null and redo must
    // bring this same one back.
    tool->setOperator(p.op);
    ASSERT_EQ(tool->apply(krString::intern_dynamic(u"pick")), 1);
    // Selected after the step was applied, so the undo has a selection to empty that came later
    // than the step itself.
    p.selectCurve();
    ASSERT_TRUE(tool->undo());
    EXPECT_EQ(p.signals, 1);
    EXPECT_EQ(tool->getOperator(), nullptr);
    EXPECT_TRUE(p.view->getSelectionSet()->isEmpty());
    ASSERT_TRUE(tool->redo());
    EXPECT_EQ(p.signals, 2);
    EXPECT_EQ(tool->getOperator(), p.op);
    tool->end(false, false, false);
}

TEST(VectorSelectTool, SegmentsAndSubordinatesAndCurveUpdates)
{
    SelectPage p;
    kr::Reference<VectorSelectContext> tool = VectorSelectContext::create(nullptr, p.layer);
    ASSERT_TRUE(tool->start(p.view.get()));
    p.selectCurve();
    EXPECT_TRUE(tool->getCurveSegments().empty());
    kr::vector<epCommonModel::CurveSegmentData*> segments;
    // The null entry is there to be removed: getSegments must empty the vector it is given even
    // when it finds no segment, not just add to it.
    segments.append(nullptr);
    EXPECT_EQ(tool->getSegments(p.op, segments), 0);
    EXPECT_TRUE(segments.empty());

    // A pin of the curve is made by its operator; a loose point is not.
    kr::map<int, epCommonModel::Point3d*> pins;
    p.op->getPins(pins);
    // Guards the pins.begin() below, which may not be dereferenced on an empty map.
    ASSERT_FALSE(pins.empty());
    epKernel::Transaction* t = p.start("point");
    kr::Reference<epCommonModel::Point3d> loose =
        epCommonModel::Point3d::create(krLinear::Point(5, 5, 0), p.layer, 6);
    kr::Reference<epIllustration::VectorFillRegion> region = epIllustration::VectorFillRegion::create(p.layer, 6);
    p.end(t);
    // A fill region is repaired from its curves: always subordinate.
    EXPECT_TRUE(tool->isSubordinateEntity(region.get()));
    EXPECT_TRUE(tool->isSubordinateEntity(pins.begin()->second));
    EXPECT_FALSE(tool->isSubordinateEntity(loose.get()));
    EXPECT_FALSE(tool->isSubordinateEntity(p.op->getFirstNurbs()));
    EXPECT_FALSE(tool->isSubordinateEntity(nullptr));
    EXPECT_FALSE(tool->immediateSuccessorIsFillWarpOp(p.op->getFirstNurbs()));

    kr::vector<Point2> before;
    p.op->getTess()->getVertices(before);
    // A missing operator and an empty list of points are both ignored. The vertices are compared
    // afterwards to show that neither call touched the curve.
    tool->updateCurve(nullptr, before);
    tool->updateCurve(p.op, kr::vector<Point2>());
    kr::vector<Point2> same;
    p.op->getTess()->getVertices(same);
    EXPECT_EQ(same, before);
    kr::vector<Point2> moved = before;
    for (Point2& q : moved)
        q = q + krLinear::Vector2(0, 12);
    tool->updateCurve(p.op, moved);
    kr::vector<Point2> after;
    p.op->getTess()->getVertices(after);
    // An exact comparison: the points handed to updateCurve become the tessellation as they are,
    // with no resampling or smoothing.
    EXPECT_EQ(after, moved);
    EXPECT_FALSE(tool->isDeleting());
    tool->end(false, false, false);
    // A normal end keeps the selection, so the item naming the curve is taken out by hand before
    // the page goes.
    p.view->getSelectionSet()->clear();
}

namespace {

// The page's curve with a tessellation of 100 vertices, and the point of
// its spline (taken over [0, 1]) at a parameter.
struct BreakPage : SelectPage {
    krNUX::nuxCompactSpline whole;
    // The base constructor has already drawn the curve. Setting exactly 100 vertices, 0 to 99,
    // gives the break tests fixed indices to cut at, whatever number the pen produced. The tool
    // used for this is gone before a test creates its own.
    BreakPage()
    {
        kr::vector<Point2> hundred;
        for (int i = 0; i < 100; ++i)
            hundred.push_back(cttest::line(i / 99.0, 150));
        kr::Reference<VectorSelectContext> t = VectorSelectContext::create(nullptr, layer);
        t->updateCurve(op, hundred);
        // Taken before any break, so that at() goes on giving points of the uncut curve once op
        // holds only a piece of it.
        whole = op->getFirstNurbs()->getSpline();
        // breakCurve is given its cuts as fractions of the curve. Over [0, 1] the same number can
        // be passed to at() to find where a cut should lie.
        krNUX::reparameterise(whole, 0.0, 1.0);
    }
    Point2 at(double u) const
    {
        double p[4] = {0, 0, 0, 0};
        whole.eval(u, p);
        return Point2(p[0], p[1]);
    }
    // Needs an operator whose tessellation has at least one vertex.
    static Point2 first(epCommonModel::KCurveOperator* o)
    {
        kr::vector<Point2> v;
        o->getTess()->getVertices(v);
        return v.front();
    }
    static Point2 last(epCommonModel::KCurveOperator* o)
    {
        kr::vector<Point2> v;
        o->getTess()->getVertices(v);
        return v.back();
    }
};

void expectAt(const Point2& got, const Point2& want, const char* what)
{
    EXPECT_NEAR(got[0], want[0], 1e-6) << what;
    EXPECT_NEAR(got[1], want[1], 1e-6) << what;
}

}  // namespace

// The stretch between the cuts stays on the operator (as the drag goes on
// with it); head and tail follow as new curves, in either order of cuts.
TEST(VectorSelectBreak, TwoCutsMakeThreeCurvesTheGivenOneHoldingTheMiddle)
{
    for (bool swapped : {false, true}) {
        BreakPage p;
        kr::Reference<VectorSelectContext> tool = VectorSelectContext::create(nullptr, p.layer);
        ASSERT_TRUE(tool->start(p.view.get()));
        const std::string before = p.digest();
        kr::vector<epCommonModel::KCurveOperator*> out;
        // Each cut is a pair of vertex index and parameter, and the pairs are swapped as a whole.
        // The checks below are the same for both orders, so breakCurve has to sort the cuts
        // itself.
        if (swapped)
            EXPECT_TRUE(tool->breakCurve(p.op, 70, 0.7, 30, 0.3, out));
        else
            EXPECT_TRUE(tool->breakCurve(p.op, 30, 0.3, 70, 0.7, out));
        ASSERT_EQ(out.size(), 3u) << swapped;
        EXPECT_EQ(out[0], p.op);
        EXPECT_EQ(p.operators().size(), 3u);
        // A cut vertex belongs to both pieces it separates. The middle runs from 30 to 70 (41
        // vertices), the head from 0 to 30 (31) and the tail from 70 to 99 (30): 102 in all, the
        // 100 of the curve plus one more for each cut.
        EXPECT_EQ(p.op->getTess()->getNumVertices(), 41);
        EXPECT_EQ(out[1]->getTess()->getNumVertices(), 31);
        EXPECT_EQ(out[2]->getTess()->getNumVertices(), 30);
        // The counts above follow from the indices, while the piece ends are checked against the
        // parameters. Neighbouring pieces must meet at the same point, so no gap opens at a cut.
        expectAt(BreakPage::first(p.op), p.at(0.3), "middle start");
        expectAt(BreakPage::last(p.op), p.at(0.7), "middle end");
        expectAt(BreakPage::first(out[1]), p.at(0.0), "head start");
        expectAt(BreakPage::last(out[1]), p.at(0.3), "head end");
        expectAt(BreakPage::first(out[2]), p.at(0.7), "tail start");
        expectAt(BreakPage::last(out[2]), p.at(1.0), "tail end");
        // Each piece is a stroke of the layer, with the stamp points of its range.
        EXPECT_EQ(p.strokes(), 3);
        for (epCommonModel::KCurveOperator* o : out) {
            epIllustration::VectorStroke* s = p.layer->getVectorStroke(o->getFirstNurbs());
            ASSERT_TRUE(s);
            kr::Reference<epIllustration::VectorStrokeAttributeBase> a = s->getStrokeAttribute();
            ASSERT_FALSE(a.isNull());
            EXPECT_GT(a->getNumOfSPs(), 0);
        }
        // breakCurve leaves its changes to be applied by the caller. One apply covers the whole
        // break, so a single undo has to remove both new curves and restore the old one.
        ASSERT_EQ(tool->apply(krString::intern_dynamic(u"Break")), 1);
        ASSERT_TRUE(tool->undo());
        EXPECT_EQ(p.digest(), before);
        tool->end(false, false, false);
    }
}

TEST(VectorSelectBreak, AStretchOfTheWholeCurveOrOfNoLengthChangesNothing)
{
    BreakPage p;
    kr::Reference<VectorSelectContext> tool = VectorSelectContext::create(nullptr, p.layer);
    ASSERT_TRUE(tool->start(p.view.get()));
    const std::string before = p.digest();
    const struct {
        int i0;
        double t0;
        int i1;
        double t1;
    } cases[] = {{0, 0.3, 99, 0.7}, {30, 1e-7, 70, 1.0 - 1e-7}, {0, 0.0, 99, 1.0}};
    for (const auto& c : cases) {
        // Filled with two nulls beforehand, so that an output cleared or added to would show. The
        // call returns true although nothing is broken.
        kr::vector<epCommonModel::KCurveOperator*> out{nullptr, nullptr};
        EXPECT_TRUE(tool->breakCurve(p.op, c.i0, c.t0, c.i1, c.t1, out));
        EXPECT_EQ(out.size(), 2u) << "the output is left untouched";
        EXPECT_EQ(p.digest(), before);
    }
    // Two equal cuts cut once: two curves, never an empty piece.
    kr::vector<epCommonModel::KCurveOperator*> out;
    EXPECT_TRUE(tool->breakCurve(p.op, 50, 0.5, 50, 0.5, out));
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(p.operators().size(), 2u);
    tool->end(false, false, false);
}

// One cut: the stretch runs to an end and keeps the operator; a piece of
// under 7 intervals still gets 8 points.
TEST(VectorSelectBreak, OneCutKeepsTheStretchAndShortPiecesGetEightPoints)
{
    {
        BreakPage p;
        kr::Reference<VectorSelectContext> tool = VectorSelectContext::create(nullptr, p.layer);
        ASSERT_TRUE(tool->start(p.view.get()));
        kr::vector<epCommonModel::KCurveOperator*> out;
        // The second cut lies at the curve's end and so makes none. The head spans vertices 0 to
        // 3, only 3 intervals, and is therefore given 8 points instead of 4.
        tool->breakCurve(p.op, 3, 0.03, 99, 1.0, out);
        ASSERT_EQ(out.size(), 2u);
        expectAt(BreakPage::first(p.op), p.at(0.03), "tail keeps the operator");
        EXPECT_EQ(out[1]->getTess()->getNumVertices(), 8);
        tool->end(false, false, false);
    }
    {
        BreakPage p;
        kr::Reference<VectorSelectContext> tool = VectorSelectContext::create(nullptr, p.layer);
        ASSERT_TRUE(tool->start(p.view.get()));
        kr::vector<epCommonModel::KCurveOperator*> out;
        // The mirrored case: index 0 makes no cut, so the operator keeps the stretch from the
        // start up to 0.6 and the rest becomes the new curve.
        tool->breakCurve(p.op, 0, 0.0, 60, 0.6, out);
        ASSERT_EQ(out.size(), 2u);
        expectAt(BreakPage::last(p.op), p.at(0.6), "head keeps the operator");
        expectAt(BreakPage::first(out[1]), p.at(0.6), "the tail is new");
        tool->end(false, false, false);
    }
}

// The selection handles over the real tool: a grip dragged on a selected
// curve bends it, the release is one step, and its undo gives the curve back.
TEST(VectorSelectHandles, AGripDragOnTheToolIsOneUndoableStep)
{
    SelectPage p;
    // The page's active layer is the one the handles work on.
    kr::vector<epKernel::Instance*> layers = p.root->getChildren(false, true);
    ASSERT_FALSE(layers.empty());
    epKernel::Transaction* t = p.start("select");
    p.root->setSelectedLayer(layers[0], true, epIllustration::eSetReplace, epIllustration::LayerGroup::eBuildNow);
    p.end(t);
    kr::Reference<VectorSelectContext> tool = VectorSelectContext::create(nullptr, p.layer);
    ASSERT_TRUE(tool->start(p.view.get()));
    // The wrapper and the dragging info below are handed to the manipulator as plain pointers.
    // They are declared before it so that they outlive it.
    epIllustration::VectorSelectHandlesTool handlesTool(tool.get());
    ASSERT_EQ(handlesTool.getActiveVectorLayer(), p.layer);
    const std::string before = p.digest();
    epCommonModel::ConnectorDraggingInfo info(p.layer, p.layer->getCurveSegmentManager(), true);
    kr::Reference<epIllustration::VectorSelectManip> manip(new epIllustration::VectorSelectManip());
    manip->setContext(&handlesTool);
    manip->setDraggingInfo(&info, p.view->getSelectionSet());
    manip->initNumGrips(3);
    kr::Reference<epCommonModel::RootManipulator> top(new epCommonModel::RootManipulator());
    p.view->setRootManip(top.get());
    manip->start(p.view.get());
    // Selected only after the manipulator has started and with no refresh asked for: its grips
    // must be there all the same.
    p.selectCurve();
    auto found = manip->curveGrips().find(p.op);
    ASSERT_NE(found, manip->curveGrips().end());
    std::map<int, epCommonModel::KCurveGripManip*> grips;
    // Keyed by vertex index, so the map sorts the grips along the curve and begin() is the one
    // nearest the start. The check on now.back() below relies on that.
    for (const auto& [g, where] : found->second)
        grips[where.first] = dynamic_cast<epCommonModel::KCurveGripManip*>(g);
    // A grip on each pin: the curve's two ends.
    ASSERT_EQ(grips.size(), 2u);
    auto dragged = grips.begin();
    const int at = dragged->first;
    kr::vector<Point2> old;
    p.op->getTess()->getVertices(old);
    handletest::View events(1.0);
    const krLinear::AffineMatrix id(1.0);
    const krLinear::Point from(old[at][0], old[at][1], 0);
    krUI::MouseEvent press = events.at(from, 1, 1);
    dragged->second->manipEvent(events, press, id);
    // Both offsets are measured from the press point, not from the previous move. The curve must
    // end up 10 away, not 14.
    for (double dy : {4.0, 10.0}) {
        krUI::MouseEvent move = events.at(krLinear::Point(from[0], from[1] + dy, 0), 0, 1);
        dragged->second->manipEvent(events, move, id);
    }
    // Released where the last move ended, so the release itself adds no movement.
    krUI::MouseEvent release = events.at(krLinear::Point(from[0], from[1] + 10, 0), 1, 0);
    dragged->second->manipEvent(events, release, id);
    kr::vector<Point2> now;
    p.op->getTess()->getVertices(now);
    ASSERT_EQ(now.size(), old.size());
    EXPECT_NEAR(now[at][1], old[at][1] + 10, 1e-6);
    EXPECT_NEAR(now.back()[1], old.back()[1], 1e-6) << "the other pin stays";
    EXPECT_NE(p.digest(), before);
    // The test never calls apply: the release has made the step. One undo must bring back the
    // curve from before the press, so both moves belong to that step.
    ASSERT_TRUE(tool->undo());
    EXPECT_EQ(p.digest(), before);
    // The manipulator is ended and taken off the view while the tool, its wrapper and the dragging
    // info still exist; the tool ends last.
    manip->end(p.view.get());
    p.view->setRootManip(nullptr);
    tool->end(false, false, false);
}
