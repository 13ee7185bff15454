// The layer the fill tests and benchmarks draw on: a group of curves, its
// occurrence root, a draw view and a segment manager over them.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/World.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace fillstest {

using namespace epCommonModel;


// Every Layer calls this, but the static's initialiser runs once per process, so the kernel is
// started and the types registered a single time. The kernel add-in comes first because the graph
// types are registered on it.
inline void startSegmentModel()
{
    static bool started = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:SegmentTestKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epDC::registerGraphTypes(kernel);
        registerCurveModelTypes(commonModelAddInObject());
        return true;
    }();
    (void)started;
}

// One span of degree 1 from a to b on [0, 1], flat in z. Knot indices run from minus the degree to
// spans plus degree, here -1 to 2, and the doubled knots at each end make the curve start at a and
// end at b.
inline krNUX::nuxCompactSpline segment(double ax, double ay, double bx, double by)
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    s.knot(-1) = s.knot(0) = 0;
    s.knot(1) = s.knot(2) = 1;
    s.CV(0)[0] = ax;
    s.CV(0)[1] = ay;
    s.CV(1)[0] = bx;
    s.CV(1)[1] = by;
    s.CV(0)[2] = s.CV(1)[2] = 0;
    s.modified();
    return s;
}

// A polyline of degree 1 through the points, on [0, n - 1].
inline krNUX::nuxCompactSpline polylineSpline(const std::vector<std::pair<double, double>>& xy)
{
    // Takes at least two points, as n points make n - 1 spans.
    const int n = int(xy.size());
    krNUX::nuxCompactSpline s(n - 1, 1, 0, 3, false);
    // The end knots are doubled and the inner ones are the point indices: three points give 0, 0,
    // 1, 2, 2, so parameter i falls on point i.
    s.knot(-1) = 0;
    for (int i = 0; i < n; ++i) {
        s.knot(i) = i;
        s.CV(i)[0] = xy[i].first;
        s.CV(i)[1] = xy[i].second;
        s.CV(i)[2] = 0;
    }
    s.knot(n) = n - 1;
    s.modified();
    return s;
}

// The cubic Bezier through the control points (x0, y0, ... x3, y3).
inline krNUX::nuxCompactSpline cubicSpline(const double* xy)
{
    krNUX::nuxCompactSpline s(1, 3, 0, 3, false);
    // Four equal knots at each end of a single span make the four CVs the Bezier control points on
    // [0, 1].
    for (int k = -3; k <= 4; ++k)
        s.knot(k) = k <= 0 ? 0.0 : 1.0;
    for (int i = 0; i < 4; ++i) {
        // The eight doubles are x, y pairs: i = 2 reads xy[4] and xy[5].
        s.CV(i)[0] = xy[2 * i];
        s.CV(i)[1] = xy[2 * i + 1];
        s.CV(i)[2] = 0;
    }
    s.modified();
    return s;
}

// Gives the segment manager a concrete World to work on while every notification is dropped, so
// nothing needs to be rendered.
class QuietWorld : public World {
public:
    explicit QuietWorld(WorldRefresh& refresh) : World(refresh) {}
    void drawItemAdded(DrawItem&) override {}
    void drawItemRemoved(DrawItem&) override {}
    void meshChanged(DrawItem&) override {}
    void transformChanged(DrawItem&) override {}
    void colorChanged(DrawItem&) override {}
    void imageChanged(DrawItem&) override {}
    void imageDamage(DrawItem&, int, int, int, int) override {}
    void visibleChanged(DrawItem&) override {}
    void materialAssignmentChanged(DrawItem&) override {}
    void materialChanged(Material&) override {}
    void materialRemoved(Material&) override {}
};

// Member order matters: members are destroyed in reverse, so the manager and the curves go before
// the world, and the world before the view whose refresh object it was built on.
struct Layer {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epKernel::Group> group;
    kr::Reference<epKernel::OccurrenceRoot> root;
    kr::Reference<DrawSceneView> view;
    std::unique_ptr<QuietWorld> world;
    // Keeps a reference to every curve made here, so the occurrences handed to tests refer to
    // curves that live as long as the layer.
    std::vector<kr::Reference<NurbsCurve>> curves;
    CurveSegmentManager manager;
    int curveFlags = 0;

    // Transacted: edits run in transactions through the root, with undo.
    explicit Layer(bool transacted = false)
    {
        // Has to come before the first document is created.
        startSegmentModel();
        doc = epKernel::Document::create(transacted ? 2 : 0);
        group = epKernel::Group::create(doc.get(), transacted ? 2 : 0);
        curveFlags = transacted ? 6 : 0;
        root = epKernel::Application::instance().createOccurrenceRoot(group.get());
        const int index = epKernel::SceneViewManager::getInstance().allocateIndex(krString::CString("DrawItemGraph"));
        view = kr::Reference<DrawSceneView>(new DrawSceneView(root.get(), nullptr, nullptr));
        root->addSceneView(index, view.get());
        world = std::make_unique<QuietWorld>(view->worldRefresh());
        // Only names the group. The manager starts working in enable(), so a test can draw its
        // curves first and have them all cut by settle().
        manager.setGroup(group.get());
    }
    ~Layer()
    {
        // Runs in the destructor's body, while the root and world given to enable() are still
        // alive.
        manager.disable();
        epKernel::resetActiveOccurrenceRoot(nullptr);
    }
    CurveOcc line(double ax, double ay, double bx, double by)
    {
        curves.push_back(NurbsCurve::create(segment(ax, ay, bx, by), group.get(), curveFlags));
        return CurveOcc(root.get(), curves.back().get());
    }
    CurveOcc cubic(const double* xy)
    {
        curves.push_back(NurbsCurve::create(cubicSpline(xy), group.get(), curveFlags));
        return CurveOcc(root.get(), curves.back().get());
    }
    epKernel::Transaction* start()
    {
        return epKernel::startTransaction(root.get(),
                                          krString::intern_dynamic(krString::IString("edit", krString::UTF8Encoding)));
    }
    void end(epKernel::Transaction* t) { epKernel::endTransaction(root.get(), t); }
    bool undo() { return epKernel::undoTransaction(root.get(), nullptr); }
    bool redo() { return epKernel::redoTransaction(root.get(), nullptr); }
    // Updated until nothing is left to cut.
    void settle()
    {
        // An update may leave the manager dirty again, hence the loop. The limit of five keeps a
        // scene that never comes clean from hanging the test, so the manager can still be dirty on
        // return.
        for (int i = 0; i < 5 && manager.isDirty(); ++i)
            manager.update();
    }
    void enable() { manager.enable(root.get(), world.get()); }
    std::vector<std::pair<double, double>> spans(const CurveOcc& c)
    {
        std::vector<std::pair<double, double>> out;
        CurveSegments* s = manager.getSegments(c);
        // A curve without segments yields an empty list, since s is tested before it is used.
        for (int i = 0; s && i < s->getNumSegments(); ++i)
            out.emplace_back(s->getCurveSegment(i)->getCurveSegmentData()->getParam0(),
                             s->getCurveSegment(i)->getCurveSegmentData()->getParam1());
        return out;
    }
};

}  // namespace fillstest
