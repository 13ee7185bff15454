// The bench of the selection handle tests: a layer of straight strokes with
// its junction analysis, a recording tool that edits the curves as the
// vector selection tool does, a recording inference engine, and the view
// whose camera places the pointer events.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Fills/tests/FillsLayer.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "AddIns/Illustration/SelectionManipulators/VectorSelectManip.h"
#include "AddIns/Illustration/SelectionManipulators/VectorSelectTool.h"
#include "Kernel/Support/Resources.h"

namespace seltest {

using namespace epCommonModel;
using epIllustration::VectorSelectManip;
using krLinear::Point;
using krLinear::Point2;

// The resource value the manipulator reads; declared before the first one
// is made.
inline void declareEditResources()
{
    // The static runs its initialiser once per process, so every Bench can call this and later
    // calls do nothing.
    static const bool done = [] {
        epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
        epSupport::ResourceNode* node = r.createNode(krString::CString("ui|epIllustration|KCurveEdit"));
        node->addType(krString::CString("drag_pin_min_pixels"), new epSupport::ResourceValue(8.0));
        node->bind();
        return true;
    }();
    (void)done;
}

// Records what the handles ask of the tool and edits the curves as the
// tool does.
class RecordingTool : public epIllustration::VectorSelectTool {
public:
    class Op : public epKernel::OperationContext {
    public:
        krString::DynamicIString getOperationName() const override { return krString::intern_dynamic(krString::IString("select", krString::UTF8Encoding)); }
    };

    // The owner starts as the layer's own stroke group and changes only through setOwnerGroup();
    // the active layer is a separate field that a test sets.
    RecordingTool(fillstest::StrokeLayer& layer) : m_layer(&layer), m_owner(layer.strokes.get()) {}

    epKernel::OperationContext* getOperation() override { return m_op.get(); }
    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return m_layer->root.get(); }
    // Commits nothing itself. Tests read the names in applied to check which steps were taken, how
    // often and in which order.
    epKernel::OperationContext::EApplyResult apply(const char* name) override
    {
        applied.push_back(name);
        return 1;
    }
    bool isDeleting() const override { return deleting; }
    // Collects, in selection order, the data of the selected segments that lie on this operator's
    // curve. A null op matches nothing, so the list stays empty and the result is 0.
    int getSegments(KCurveOperator* op, kr::vector<CurveSegmentData*>& out) override
    {
        out.clear();
        epKernel::SelectionSet* s = m_layer->root->getSelectionSet();
        for (epKernel::SelectionSet::Iterator it = s->getIterator(); it.valid(); it.next()) {
            CurveSegmentSelectionSubItem* sub = getCurveSegment(*it);
            // A whole-curve item has no sub item, so getCurveSegment() gives null and the item is
            // passed over.
            if (sub && sub->getData() && op && sub->getData()->getBaseCurve() == op->getFirstNurbs())
                out.append(sub->getData());
        }
        return out.size();
    }
    void updateCurve(KCurveOperator* op, const kr::vector<Point2>& points) override
    {
        // Recorded before the test for null and empty input, so updates also shows calls that edit
        // nothing.
        updates.push_back(op);
        if (op && points.size() > 0)
            op->updateTessAndPins(points);
    }
    // Keeps the vertices between the breaks in the operator and makes the
    // rest new strokes.
    void breakCurve(KCurveOperator* op, int i0, double t0, int i1, double t1,
                    kr::vector<KCurveOperator*>& out) override
    {
        // Only the vertex indices are recorded; t0 and t1 just help decide below whether an end is
        // cut at all.
        breaks.push_back({i0, i1});
        kr::vector<Point2> v;
        op->getTess()->getVertices(v);
        const int n = v.size();
        // Both bounds are included, so the vertex at a break belongs to the pieces on either side
        // and they still meet there.
        auto slice = [&](int a, int b) {
            kr::vector<Point2> s;
            for (int i = a; i <= b; ++i)
                s.append(v[i]);
            return s;
        };
        // A break at the very start or end leaves no rest to cut off. With 100 vertices, i0 = 10,
        // i1 = 40 and both parameters at 0.5, vertices 0 to 10 and 40 to 99 become new strokes and
        // the operator keeps 10 to 40; with i0 = 0 it keeps 0 to 40.
        const bool atStart = i0 > 0 && t0 > 1e-6, atEnd = i1 + 1 < n && 1 - t1 > 1e-6;
        if (atStart) {
            // The layer's list takes the reference; out only gets a plain pointer and is appended
            // to, not cleared.
            m_layer->ops.push_back(KCurveOperator::create(slice(0, i0), m_layer->group.get(), 0));
            out.append(m_layer->ops.back().get());
        }
        if (atEnd) {
            m_layer->ops.push_back(KCurveOperator::create(slice(i1, n - 1), m_layer->group.get(), 0));
            out.append(m_layer->ops.back().get());
        }
        // All pieces are cut from the copy in v, so the operator can be shortened last without
        // affecting them.
        op->updateTessAndPins(slice(atStart ? i0 : 0, atEnd ? i1 : n - 1));
        // Evaluates the layer with the new strokes before the caller goes on to use them.
        m_layer->evaluate();
    }
    KCurveOperator* getOper(epKernel::SelectionItem* item) override
    {
        // An item on anything but a NurbsCurve gives null rather than an operator.
        auto* curve = dynamic_cast<NurbsCurve*>(item->getEntityOcc().getEntity());
        return curve ? KCurveOperator::getCurveOperator(curve) : nullptr;
    }
    CurveSegmentSelectionSubItem* getCurveSegment(epKernel::SelectionItem* item) override
    {
        // Casting a null sub item gives null, so whole-curve items need no test of their own.
        return dynamic_cast<CurveSegmentSelectionSubItem*>(item->getSubItem().get());
    }
    epDC::DCGroup* getVectorLayer() override { return m_owner; }
    epDC::DCGroup* getActiveVectorLayer() override { return active; }
    void setOwnerGroup(epDC::DCGroup* layer) override { m_owner = layer; }
    CurveSegmentManager* getCurveSegmentManager() override { return &m_layer->manager; }
    void setDragMode(bool on) override { dragModes.push_back(on); }

    std::vector<std::string> applied;
    std::vector<KCurveOperator*> updates;
    std::vector<std::pair<int, int>> breaks;
    std::vector<bool> dragModes;
    bool deleting = false;
    // Null stands for an active layer that is not a vector layer; Bench sets it to the stroke
    // group.
    epDC::DCGroup* active = nullptr;

private:
    // Borrowed: the layer must outlive the tool, which the member order of Bench ensures.
    fillstest::StrokeLayer* m_layer;
    epDC::DCGroup* m_owner;
    kr::Reference<Op> m_op{new Op()};
};

struct Bench;

// The part every recording curve-edit tool shares: its operation on the
// bench's root, named steps written down, end and restart signalled.
template <class Tool>
class RecordingCurveTool : public Tool {
public:
    explicit RecordingCurveTool(Bench& b) : m_bench(&b) {}
    epKernel::OperationContext* getOperation() override { return m_opContext.get(); }
    // Only declared here, because Bench is still an incomplete type; the body follows after it.
    epKernel::OccurrenceRoot* getOccurrenceRoot() override;
    epKernel::OperationContext::EApplyResult apply(const char* name) override
    {
        steps.push_back(name);
        return 1;
    }
    bool endTool() override
    {
        // Written down before the signal, so anything a listener records comes after it. The
        // this-> below is needed because the signal lives in a base that depends on the template
        // argument.
        steps.push_back("end");
        this->endedSignal.emit();
        return true;
    }
    bool startTool(epKernel::OccurrenceRoot*) override
    {
        steps.push_back("start");
        // Runs before the signal, so listeners meet a tool whose state has already been cleared.
        restart();
        this->startedSignal.emit();
        return true;
    }
    void setHasEffectiveOperation(bool, bool) override { steps.push_back("fresh"); }

    std::vector<std::string> steps;

protected:
    // What a restart of the tool clears.
    virtual void restart() {}

    Bench* m_bench;
    kr::Reference<RecordingTool::Op> m_opContext{new RecordingTool::Op()};
};

// Writes down every call in order; infers a fixed offset.
class RecordingEngine : public InferenceEngine {
public:
    void clearState() override { log.push_back("clearState"); }
    void clearCache() override { log.push_back("clearCache"); }
    // The session calls, like suspend and resume below, leave no entry, so an expected log must
    // not list them.
    void beginSession() override {}
    void endSession() override {}
    void setIdle(bool idle) override { log.push_back(idle ? "setIdle(true)" : "setIdle(false)"); }
    void setAltShiftDown(bool down) override { log.push_back(down ? "setAltShiftDown(true)" : "setAltShiftDown(false)"); }
    void addCandidate(const epKernel::EntityOccurrence<epKernel::Entity>&, bool) override { log.push_back("addCandidate"); }
    void clearCandidates() override { log.push_back("clearCandidates"); }
    void setExcludedEntities(const kr::set<NurbsCurve*>& curves) override
    {
        // Copied, so a test can still check the curves after the caller's own set is gone.
        excluded = std::set<NurbsCurve*>(curves.begin(), curves.end());
        log.push_back("setExcludedEntities");
    }
    void endInference() override { log.push_back("endInference"); }
    void suspendInference() override {}
    void resumeInference() override {}
    void infer(CallInfo* call, krUI::PositionEvent* event) override
    {
        // The pointer's world position is kept in inferred and does not feed snapped. A test sets
        // snapped itself and can then tell whether a handle moved to the engine's answer or to the
        // raw pointer.
        log.push_back("infer");
        inferred = getWorldPosition(&call->getCamera(), event->getLocalXY());
    }
    const Point& getInferredPosition() override
    {
        log.push_back("getInferredPosition");
        return snapped;
    }

    std::vector<std::string> log;
    std::set<NurbsCurve*> excluded;
    Point inferred{0, 0, 0};
    Point snapped{0, 0, 0};
};

// Picks the visible handle drawn nearest the pointer, within 6 pixels of
// where it stands, as the view's hit test does for image handles.
class PointerHitTest : public IntersectionTest {
public:
    explicit PointerHitTest(Manipulator* top) : m_top(top) {}
    void clearResults() override { results() = kr::list<Intersection>(); }
    void intersect(CallInfo& call, const Point2& xy) override
    {
        DrawItem* best = nullptr;
        // Squared pixels, 6 * 6. The comparison in walk() is strict, so a handle exactly 6 pixels
        // off is missed, while one off by 3 and 5 is hit with 34.
        double bestDistance = 36.0;
        Point at;
        walk(m_top, call, xy, best, bestDistance, at);
        if (!best)
            return;
        Intersection hit;
        hit.drawItem(best);
        hit.handler(best->intersectionHandler());
        hit.primitive(Intersection::ePoint, 0, 0, 0);
        // The hit carries the handle's own location, not the point under the pointer.
        hit.position(at);
        results().push_back(hit);
    }

private:
    // Only these three kinds of manipulator can be hit. Others give null, yet walk() still goes on
    // to their children.
    static DrawItem* itemOf(Manipulator* m)
    {
        if (auto* g = dynamic_cast<KCurveGripManip*>(m))
            return g->drawItem();
        if (auto* c = dynamic_cast<CheckMarkManip*>(m))
            return c->drawData().drawItem();
        if (auto* d = dynamic_cast<DeleteHandleManip*>(m))
            return d->interaction().getDrawItem();
        return nullptr;
    }
    void walk(epKernel::ManipulatorBase* node, CallInfo& call, const Point2& xy, DrawItem*& best, double& bestDistance,
              Point& at)
    {
        // Goes depth first and tests a parent before its children. best, bestDistance and at are
        // shared by the whole recursion, and on a tie the handle met first stays.
        for (int i = 0; i < node->getNumChildren(); ++i) {
            auto* m = dynamic_cast<Manipulator*>(node->getChild(i));
            // Skipping here also leaves out everything below a hidden manipulator.
            if (!m || !m->isVisible())
                continue;
            Point where, screen;
            DrawItem* item = itemOf(m);
            if (item && m->getManipLocation(where)) {
                call.getCamera().project(where, screen);
                const double d = (screen[0] - xy[0]) * (screen[0] - xy[0]) + (screen[1] - xy[1]) * (screen[1] - xy[1]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = item;
                    at = where;
                }
            }
            walk(m, call, xy, best, bestDistance, at);
        }
    }
    Manipulator* m_top;
};

// Exposes the protected steps the tests check directly.
class TestManip : public VectorSelectManip {
public:
    using VectorSelectManip::computeCirclePnts;
    using VectorSelectManip::getGripIDs;
    using VectorSelectManip::onCurveUpdated;
    using VectorSelectManip::updateManipMapOnBreak;
};

// A layer of strokes, the tool over it and the manipulator started on its
// root, with a view at one pixel per unit for the events.
struct Bench {
    // Members are destroyed from last to first, so the manipulator goes before the tool and the
    // junction info it was given, and the layer goes last.
    fillstest::StrokeLayer layer;
    handletest::View view{1.0};
    std::unique_ptr<ConnectorDraggingInfo> info;
    std::unique_ptr<RecordingTool> tool;
    kr::Reference<TestManip> manip;

    Bench()
    {
        // The handles are not started here: a test first adds its strokes and pins, then calls
        // start().
        declareEditResources();
        layer.root->setRootManip(view.root.get());
        tool = std::make_unique<RecordingTool>(layer);
        tool->active = layer.strokes.get();
    }
    ~Bench()
    {
        // Ended while the tool, the info and the layer still exist, and before the selection is
        // cleared. A test that never made a manipulator has a null reference here.
        if (manip)
            manip->end(layer.root.get());
        selection()->clear();
        // The view is destroyed before the layer, so the layer's root must let go of the view's
        // manipulator first.
        layer.root->setRootManip(nullptr);
    }
    epKernel::SelectionSet* selection() { return layer.root->getSelectionSet(); }
    // Settles the layer, analyses its junctions and starts the handles as
    // the host does.
    void start(bool curveMode)
    {
        EXPECT_GE(layer.evaluate(), 0);
        layer.enable();
        // One update may leave more to do, so it repeats, but the limit of five keeps a manager
        // that stays dirty from hanging the test.
        for (int i = 0; i < 5 && layer.manager.isDirty(); ++i)
            layer.manager.update();
        // Keeps whatever the analysis prints out of the test output; the captured text is dropped.
        testing::internal::CaptureStdout();
        info = std::make_unique<ConnectorDraggingInfo>(layer.strokes.get(), &layer.manager, curveMode);
        testing::internal::GetCapturedStdout();
        manip = kr::Reference<TestManip>(new TestManip());
        manip->setContext(tool.get());
        // Has to be in place before start(): without the junction info no grips or stickers are
        // built.
        manip->setDraggingInfo(info.get(), selection());
        manip->initNumGrips(3);
        tool->undoRedoSignal.connect(manip.get(), &VectorSelectManip::onUndoRedo);
        manip->start(layer.root.get());
    }
    void selectCurve(KCurveOperator* op)
    {
        // The null sub item means the whole curve. The item joins what is already selected, so a
        // test that wants a single curve clears the selection first.
        selection()->insert(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(layer.root.get(), op->getFirstNurbs()), nullptr));
    }
    // Segment i of the curve, in parameter order.
    void selectSegment(KCurveOperator* op, int i)
    {
        // Call this after start(), which enables the layer and updates the manager the segments
        // come from. A failed ASSERT leaves only this helper, and the calling test goes on without
        // the selection.
        CurveSegments* segs = layer.manager.getSegments(CurveOcc(layer.root.get(), op->getFirstNurbs()));
        ASSERT_NE(segs, nullptr);
        ASSERT_LT(i, segs->getNumSegments());
        CurveSegmentData* d = segs->getCurveSegment(i)->getCurveSegmentData();
        selection()->insert(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(layer.root.get(), op->getFirstNurbs()),
            kr::Reference<epKernel::SelectionSubItem>(new CurveSegmentSelectionSubItem(d, &layer.manager))));
    }
    // The grips of a curve by vertex index.
    std::map<int, KCurveGripManip*> grips(KCurveOperator* op) const
    {
        // A curve without grips gives an empty map, so at() on the result throws while count()
        // gives 0.
        std::map<int, KCurveGripManip*> out;
        auto found = manip->curveGrips().find(op);
        if (found != manip->curveGrips().end())
            for (const auto& [g, info2] : found->second)
                out[info2.first] = dynamic_cast<KCurveGripManip*>(g);
        return out;
    }
    int gripCount() const
    {
        // Sums the grips of every curve. Stickers are kept apart, so this can be 0 while stickers
        // are still shown.
        int n = 0;
        for (const auto& [op, g] : manip->curveGrips())
            n += static_cast<int>(g.size());
        return n;
    }
    // A pointer event through the view: hit test, then the root's routing.
    void route(const Point& p, int newButton, int buttons, int modifiers = 0)
    {
        view.update();
        PointerHitTest hits(view.root.get());
        krUI::MouseEvent e = view.at(p, newButton, buttons, modifiers);
        hits.event(view, e);
        view.root->event(view, e);
        // hits is a local, so the view must not keep a pointer to it after this call.
        view.setIntersectionTest(nullptr);
    }
    // Press, moves and release on one handle, as the root routes them.
    void drag(Manipulator* handle, const Point& from, const std::vector<Point>& path, int modifiers = 0)
    {
        // Talks to the handle directly, without hit test or routing, so the press need not land on
        // it.
        const krLinear::AffineMatrix id(1.0);
        krUI::MouseEvent press = view.at(from, 1, 1, modifiers);
        handle->manipEvent(view, press, id);
        for (const Point& p : path) {
            krUI::MouseEvent move = view.at(p, 0, 1, modifiers);
            handle->manipEvent(view, move, id);
        }
        // With an empty path the release comes where the press was, which makes a plain click.
        krUI::MouseEvent release = view.at(path.empty() ? from : path.back(), 1, 0, modifiers);
        handle->manipEvent(view, release, id);
    }
};

template <class Tool>
epKernel::OccurrenceRoot* RecordingCurveTool<Tool>::getOccurrenceRoot()
{
    return m_bench->layer.root.get();
}

// The pin counts the manipulator reports.
struct PinCounts : krRTB::SignalClient {
    std::vector<int> counts;
    // Only reports made after this connection are recorded, so the place where a test creates the
    // object decides which counts it sees.
    explicit PinCounts(VectorSelectManip& m) { m.m_pinCountChanged.connect(this, &PinCounts::on); }
    void on(int n) { counts.push_back(n); }
};

inline void expectNear(const Point2& got, double x, double y, double tol, const char* what)
{
    // The tolerance holds for each axis alone: with tol 1 a point off by 1 in both passes, though
    // it is 1.41 away.
    EXPECT_NEAR(got[0], x, tol) << what;
    EXPECT_NEAR(got[1], y, tol) << what;
}

inline kr::vector<Point2> tessOf(const KCurveOperator* op)
{
    kr::vector<Point2> v;
    op->getTess()->getVertices(v);
    return v;
}

inline std::vector<int> pinIndices(const KCurveOperator* op)
{
    // Only the keys are used. The map is walked in key order, so the tests can compare with
    // ascending lists whatever order the pins were added in.
    kr::map<int, Point3d*> pins;
    op->getPins(pins);
    std::vector<int> out;
    for (auto it = pins.begin(); it != pins.end(); ++it)
        out.push_back(it->first);
    return out;
}

}  // namespace seltest
