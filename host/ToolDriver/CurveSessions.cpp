#include "CurveSessions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/Manipulator.h"
#include "AddIns/Illustration/CurveTools/KCurveCombineContext.h"
#include "AddIns/Illustration/CurveTools/KCurveFairContext.h"
#include "AddIns/Illustration/CurveTools/KCurvePointContext.h"
#include "AddIns/Illustration/CurveTools/KCurveStraightenContext.h"
#include "AddIns/Illustration/CurveTools/KCurveZoneContext.h"
#include "AddIns/Illustration/CurveTools/VectorSelectContext.h"
#include "AddIns/Illustration/SelectionManipulators/FairManip.h"
#include "AddIns/Illustration/SelectionManipulators/StraightenManip.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "inputkinds/KeyNames.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/BrushesAndPresets/Brushes.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/VectorFillContext.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Color.h"
#include "Base/Utility/Intern.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "CurveView.h"
#include "GuideCurves.h"
#include "HostKernel.h"
#include "Kernel/Transactions/OperationContext.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "inputkinds/InputEvents.h"

namespace krHost {

namespace {

using epIllustration::Illustration;
using epIllustration::LayerGroupItem;
using epIllustration::VectorLayer;

std::string curveSessionName(const epKernel::OperationContext& c)
{
    return hostNarrow(krString::IString(c.getOperationName()));
}

// The document's groups brought up to the last edit: the curves, their
// strokes and the regions of their fills. The page's picture is the page
// view's to draw, from the damage this leaves.
void evaluateCurveGroups(Illustration* document)
{
    kr::vector<epKernel::Entity*> members;
    document->getAllMembers(members);
    for (epKernel::Entity* e : members)
        if (auto* group = dynamic_cast<epDC::DCGroup*>(e))
            if (group->isDirty())
                group->evaluate(group->getEvaluationContext(nullptr, nullptr));
}

// The active vector layer when the tools may change it; null with why.
VectorLayer* curveSessionLayer(Illustration* document, std::string& why)
{
    epIllustration::RootLayerGroup* root = document->getRootLayerGroup();
    epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
    VectorLayer* layer = epIllustration::VectorLayer::getVectorLayer(active);
    LayerGroupItem* item = active ? LayerGroupItem::getLayerGroupItem(active) : nullptr;
    if (!layer || !item) {
        why = "the active layer is no vector layer";
        return nullptr;
    }
    if (item->isLockedInHierarchy(false)) {
        why = "the active layer is locked";
        return nullptr;
    }
    if (!item->isVisibleInHierarchy(false)) {
        why = "the active layer is hidden";
        return nullptr;
    }
    return layer;
}

// The curve segments of a vector layer, kept up with its curves while the
// tool runs, in the page view's curve model: the regions of its fills are
// found among them.
class LayerSegmentWatch {
public:
    LayerSegmentWatch(VectorLayer* layer, epKernel::OccurrenceRoot* view, CurveModelView& curves, int width,
                      int height)
        : m_layer(layer)
    {
        layer->getCurveSegmentManager()->setSize(width, height);
        layer->getCurveSegmentManager()->enable(view, &curves.world());
    }
    ~LayerSegmentWatch() { m_layer->getCurveSegmentManager()->disable(); }
    LayerSegmentWatch(const LayerSegmentWatch&) = delete;
    LayerSegmentWatch& operator=(const LayerSegmentWatch&) = delete;
    VectorLayer* layer() const { return m_layer; }
    // Brings the segments up to the curves.
    void settle()
    {
        for (int i = 0; i < 5 && m_layer->getCurveSegmentManager()->isDirty(); ++i)
            m_layer->getCurveSegmentManager()->update();
    }

private:
    VectorLayer* m_layer;
};

// Grips (and lines) a tool draws under the view's handles while it runs:
// each grip is known by its place in the set, and a press finds the grip
// drawn under it as the handles' view draws it.
class CurveGripSet {
public:
    explicit CurveGripSet(SessionHost& host) : m_host(host) {}
    ~CurveGripSet() { hide(); }
    CurveGripSet(const CurveGripSet&) = delete;
    CurveGripSet& operator=(const CurveGripSet&) = delete;
    void clear()
    {
        if (!m_holder)
            return;
        for (const kr::Reference<epCommonModel::KCurveGripManip>& g : m_grips)
            m_holder->removeChild(g.get());
        for (const kr::Reference<epCommonModel::PolylineDrawManip>& l : m_lines)
            m_holder->removeChild(l.get());
        m_grips.clear();
        m_lines.clear();
    }
    void hide()
    {
        clear();
        if (!m_holder)
            return;
        m_host.curves().rootManipulator().removeChild(m_holder.get());
        m_holder = nullptr;
    }
    void addGrip(const krLinear::Point2& at)
    {
        hold();
        kr::Reference<epCommonModel::KCurveGripManip> grip(new epCommonModel::KCurveGripManip());
        grip->setPosition(krLinear::Point(at[0], at[1], 0));
        m_holder->addChild(kr::Reference<epKernel::ManipulatorBase>(grip.get()));
        m_grips.push_back(grip);
    }
    // A line through points first to last; it takes no presses.
    void addLine(const kr::vector<krLinear::Point2>& points, int first, int last)
    {
        if (first < 0 || last >= points.size() || last <= first)
            return;
        hold();
        kr::Reference<epCommonModel::PolylineDrawManip> line(new epCommonModel::PolylineDrawManip(points, first, last));
        line->setColor(krUtil::Color(0.2f, 0.35f, 0.8f, 1.0f));
        line->setLineWidth(2.0f);
        line->setHandleEvent(false);
        m_holder->addChild(kr::Reference<epKernel::ManipulatorBase>(line.get()));
        m_lines.push_back(line);
    }
    // The grip drawn under a canvas point; -1 for none.
    int gripAt(const krLinear::Point2& canvas)
    {
        if (m_grips.empty())
            return -1;
        epCommonModel::Manipulator* hit = m_host.handleAt(m_host.paneOf(canvas));
        for (size_t i = 0; i < m_grips.size(); ++i)
            if (m_grips[i].get() == hit)
                return static_cast<int>(i);
        return -1;
    }

private:
    void hold()
    {
        if (m_holder)
            return;
        m_holder = kr::Reference<epCommonModel::Manipulator>(new epCommonModel::Manipulator());
        m_host.curves().rootManipulator().addChild(kr::Reference<epKernel::ManipulatorBase>(m_holder.get()));
    }

    SessionHost& m_host;
    kr::Reference<epCommonModel::Manipulator> m_holder;
    std::vector<kr::Reference<epCommonModel::KCurveGripManip>> m_grips;
    std::vector<kr::Reference<epCommonModel::PolylineDrawManip>> m_lines;
};

// The curve tools: they follow every undo and redo of the page at once
// (their handles sit on the curves).
class CurveSessionTool : public SessionTool {};

class VectorFillSession : public CurveSessionTool {
public:
    VectorFillSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host)
        : m_document(document), m_view(view), m_host(host), m_grips(host)
    {
    }
    bool begin(StepLog&, std::string& why) override
    {
        if (!watch(why))
            return false;
        showPoints();
        return true;
    }
    epCommonModel::Manipulator* manipulator() const override { return nullptr; }
    bool mouse(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::Point2& canvas, StepLog& log,
               std::string& why) override
    {
        if (event.isButtonPress()) {
            m_down = true;
            m_press = canvas;
            const int g = m_grips.gripAt(canvas);
            m_dragged = g >= 0 && g < static_cast<int>(m_points.size()) ? g : -1;
            return true;
        }
        if (!m_down)
            return true;
        if (!event.isButtonRelease()) {
            if (m_dragged >= 0)
                dragPoint(canvas);
            return true;
        }
        m_down = false;
        bool ok = false;
        if (m_dragged >= 0) {
            const GradientPoint point = m_points[m_dragged];
            m_dragged = -1;
            ok = movePoint(point, canvas, log, why);
        } else {
            ok = fill(canvas, log, why);
        }
        showPoints();
        return ok;
    }
    bool key(const krUI::KeyEvent& key, StepLog& log) override
    {
        if (key.getKey() != krUI::Key_Escape || !m_down)
            return false;
        m_down = false;
        m_dragged = -1;
        showPoints();
        log.step("abort");
        return true;
    }
    // fill-mode solid|linear|radial: the fills made next; tolerance: the
    // paint fill's, which a region bounded by curves has no use for.
    bool edit(const std::string& name, const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        if (name == "fill-mode") {
            if (!parseFillMode(args, m_mode, why))
                return false;
            log.step("fill-mode");
            return true;
        }
        if (name == "tolerance") {
            double ignored = 0;
            return parseFillTolerance(args, ignored, why);
        }
        return SessionTool::edit(name, args, log, why);
    }
    void refresh() override
    {
        evaluateCurveGroups(m_document);
        // An undo moves the gradients' points or takes their fills away.
        if (!m_down)
            showPoints();
    }
    bool finish(bool, StepLog&, std::string&) override
    {
        m_down = false;
        m_dragged = -1;
        m_grips.hide();
        m_points.clear();
        m_segments.reset();
        return true;
    }
    epKernel::OperationContext* context() const override { return nullptr; }

private:
    // One end of a gradient fill of the layer: its region and which end.
    struct GradientPoint {
        epIllustration::VectorFillRegion* region;
        bool end;
        krLinear::Point2 at;
        krLinear::Point2 other;
    };
    // The fill of a region and its stored description; null for none.
    static epIllustration::FillInfo* fillOf(VectorLayer* layer, epIllustration::VectorFillRegion* region)
    {
        epIllustration::FillWarpOperator* op =
            epIllustration::FillWarpOperator::getAsFillWarpOperator(layer->getFillWarpOperator(region));
        return op ? op->getInputFillInfo() : nullptr;
    }
    // A grip at both ends of every gradient fill of the layer.
    void showPoints()
    {
        m_grips.clear();
        m_points.clear();
        std::string ignored;
        VectorLayer* layer = curveSessionLayer(m_document, ignored);
        if (!layer)
            return;
        kr::vector<epKernel::Entity*> regions;
        layer->getAllVectorFillRegion(regions);
        for (epKernel::Entity* e : regions) {
            auto* region = dynamic_cast<epIllustration::VectorFillRegion*>(e);
            epIllustration::FillInfo* info = region ? fillOf(layer, region) : nullptr;
            if (!info || (info->getFloodFillType() != epIllustration::FillInfo::eFillLinear &&
                          info->getFloodFillType() != epIllustration::FillInfo::eFillRadial))
                continue;
            const krLinear::Point2 s = info->getStartPoint(), t = info->getEndPoint();
            if (s == epIllustration::FillInfo::unplacedPoint() || t == epIllustration::FillInfo::unplacedPoint())
                continue;
            m_points.push_back({region, false, s, t});
            m_points.push_back({region, true, t, s});
            m_grips.addGrip(s);
            m_grips.addGrip(t);
        }
    }
    // The dragged point's grip and its gradient's line follow the pointer.
    void dragPoint(const krLinear::Point2& to)
    {
        const GradientPoint point = m_points[m_dragged];
        m_grips.clear();
        m_grips.addGrip(to);
        m_grips.addGrip(point.other);
        m_grips.addLine(kr::vector<krLinear::Point2>{point.other, to}, 0, 1);
    }
    // The tool on the active layer with the brush's colour (a gradient
    // runs from it to white, as paper is); null with why.
    kr::Reference<epIllustration::VectorFillContext> startFill(LayerSegmentWatch* segments,
                                                               epIllustration::VectorFillRegion* region,
                                                               epIllustration::FillInfo::EGradientMode mode,
                                                               StepLog& log, std::string& why)
    {
        segments->settle();
        kr::Reference<epIllustration::VectorFillContext> tool = epIllustration::VectorFillContext::create();
        log.step("create " + curveSessionName(*tool));
        tool->initialize(segments->layer());
        if (region)
            tool->setEditRegion(region);
        epIllustration::FillToolContext* fill = tool->getFillContext();
        if (!region) {
            fill->setFloodFillType(mode);
            fill->resetColorSequence();
            if (epIllustration::Brushes* brushes = epIllustration::Brushes::get()) {
                fill->changeColor(0, brushes->getColor());
                if (mode != epIllustration::FillInfo::eFillSolid)
                    fill->changeColor(1, PaintColor(1.0f, 1.0f, 1.0f, 1.0f));
            }
        }
        if (!tool->start(m_view)) {
            why = "the fill tool did not start";
            return kr::Reference<epIllustration::VectorFillContext>();
        }
        log.step("start");
        return tool;
    }
    bool close(epIllustration::VectorFillContext& tool, bool changed, StepLog& log, std::string& why)
    {
        const bool applied = changed && tool.apply(tool.getOperationName()) == 1;
        log.step("apply");
        tool.end(!applied, false, false);
        log.step(applied ? "end" : "abort");
        evaluateCurveGroups(m_document);
        if (!applied && why.empty())
            why = "the fill was refused";
        return applied;
    }
    // A click fills the region under the press solid; a drag fills it
    // with a gradient from the press to the release.
    bool fill(const krLinear::Point2& release, StepLog& log, std::string& why)
    {
        LayerSegmentWatch* segments = watch(why);
        if (!segments)
            return false;
        const bool gradient = m_mode != epIllustration::FillInfo::eFillSolid;
        if (gradient && std::hypot(release[0] - m_press[0], release[1] - m_press[1]) * m_host.zoom() < kLeastDrag) {
            why = "a gradient fill is a drag from its start to its end";
            return false;
        }
        kr::Reference<epIllustration::VectorFillContext> tool = startFill(segments, nullptr, m_mode, log, why);
        if (tool.isNull())
            return false;
        // A gradient's anchor finds its region only for a new fill.
        tool->setCreateNewFill(true);
        tool->setAnchorPoint(m_press, true);
        if (tool->getCurrentRegion().outer.segments.empty()) {
            tool->end(true, false, false);
            log.step("abort");
            why = "no region closed by curves under the click";
            return false;
        }
        if (gradient) {
            tool->getFillContext()->setStartPoint(m_press);
            tool->getFillContext()->setEndPoint(release);
            tool->resetCornersBasedOnStartEndPoints();
        }
        return close(*tool, true, log, why);
    }
    // A gradient's point dragged to a new place: the same fill, one step.
    bool movePoint(const GradientPoint& point, const krLinear::Point2& to, StepLog& log, std::string& why)
    {
        LayerSegmentWatch* segments = watch(why);
        if (!segments)
            return false;
        if (std::hypot(to[0] - point.other[0], to[1] - point.other[1]) * m_host.zoom() < kLeastDrag) {
            why = "a gradient's two points cannot meet";
            return false;
        }
        if (std::hypot(to[0] - point.at[0], to[1] - point.at[1]) * m_host.zoom() < 1.0)
            return true;
        kr::Reference<epIllustration::VectorFillContext> tool =
            startFill(segments, point.region, epIllustration::FillInfo::eFillLinear, log, why);
        if (tool.isNull())
            return false;
        epIllustration::FillToolContext* fill = tool->getFillContext();
        fill->setStartPoint(point.end ? point.other : to);
        fill->setEndPoint(point.end ? to : point.other);
        tool->resetCornersBasedOnStartEndPoints();
        return close(*tool, true, log, why);
    }
    // The segments of the active layer, watched from the first use.
    LayerSegmentWatch* watch(std::string& why)
    {
        VectorLayer* layer = curveSessionLayer(m_document, why);
        if (!layer)
            return nullptr;
        if (!m_segments || m_segments->layer() != layer) {
            epIllustration::Canvas* canvas = m_document->getRootLayerGroup()->getCanvas();
            m_segments.reset();
            m_segments = std::make_unique<LayerSegmentWatch>(layer, m_view, m_host.curves(), canvas->getSizeX(),
                                                             canvas->getSizeY());
        }
        return m_segments.get();
    }

    // The least drag that makes a gradient, in screen pixels.
    static constexpr double kLeastDrag = 4.0;

    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    SessionHost& m_host;
    std::unique_ptr<LayerSegmentWatch> m_segments;
    epIllustration::FillInfo::EGradientMode m_mode = epIllustration::FillInfo::eFillSolid;
    bool m_down = false;
    krLinear::Point2 m_press{0.0, 0.0};
    int m_dragged = -1;
    std::vector<GradientPoint> m_points;
    CurveGripSet m_grips;
};

// How near a curve a press counts as on it, in screen pixels.
constexpr double kCurvePickRadius = 8.0;

// The least gap between two grips of a curve, in screen pixels.
constexpr double kGripSpacing = 24.0;

kr::vector<krLinear::Point2> curveSessionVertices(epCommonModel::KCurveOperator* op)
{
    kr::vector<krLinear::Point2> v;
    if (op && op->getTess())
        op->getTess()->getVertices(v);
    return v;
}

// The layer's curve whose vertex lies nearest the point, within the pick
// radius, and that vertex; null for none.
epCommonModel::KCurveOperator* curveNear(VectorLayer* layer, const krLinear::Point2& at, int& vertex,
                                         double radius = kCurvePickRadius)
{
    kr::vector<epCommonModel::KCurveOperator*> curves;
    layer->getAllKOpers(curves);
    epCommonModel::KCurveOperator* best = nullptr;
    double nearest = radius * radius;
    for (epCommonModel::KCurveOperator* op : curves) {
        const kr::vector<krLinear::Point2> v = curveSessionVertices(op);
        for (int i = 0; i < v.size(); ++i) {
            const double dx = v[i][0] - at[0], dy = v[i][1] - at[1], d = dx * dx + dy * dy;
            if (d <= nearest) {
                nearest = d;
                best = op;
                vertex = i;
            }
        }
    }
    return best;
}

// The reshape tool: a press on a curve takes the vertex under it as its
// grip and a stretch of the curve around it as the zone; the drag bends
// the zone after the grip, the release commits the bend as one step and
// Escape gives the curve back as it was.
class ReshapeSession : public CurveSessionTool {
public:
    ReshapeSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host)
        : m_document(document), m_view(view), m_host(host)
    {
    }
    ~ReshapeSession() override
    {
        abort();
        hideGrips();
    }
    bool begin(StepLog&, std::string& why) override
    {
        if (!curveSessionLayer(m_document, why))
            return false;
        m_holder = kr::Reference<epCommonModel::Manipulator>(new epCommonModel::Manipulator());
        m_host.curves().rootManipulator().addChild(kr::Reference<epKernel::ManipulatorBase>(m_holder.get()));
        return true;
    }
    // The grips take their presses through the tool, which knows their vertices.
    epCommonModel::Manipulator* manipulator() const override { return nullptr; }
    bool mouse(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::Point2& canvas, StepLog& log,
               std::string& why) override
    {
        if (event.isButtonPress())
            return press(canvas, log, why);
        if (!m_tool)
            return true;
        const krLinear::Point2 to(canvas[0] - m_grab[0], canvas[1] - m_grab[1]);
        m_tool->setGripPosition(krLinear::Point(to[0], to[1], 0));
        if (m_dragged)
            m_dragged->setPosition(krLinear::Point(to[0], to[1], 0));
        const bool computed = m_tool->compute();
        if (!event.isButtonRelease())
            return true;
        kr::Reference<epIllustration::KCurveReshapeContext> tool = m_tool;
        m_tool = nullptr;
        m_dragged = nullptr;
        const bool applied = computed && tool->apply(tool->getOperationName()) == 1;
        log.step(applied ? "apply" : "refused");
        tool->end(!applied, false, false);
        log.step(applied ? "end" : "abort");
        if (!applied)
            why = "the reshape did not compute";
        showGrips();
        return applied;
    }
    bool key(const krUI::KeyEvent& key, StepLog& log) override
    {
        if (key.getKey() != krUI::Key_Escape || !m_tool)
            return false;
        abort();
        showGrips();
        log.step("abort");
        return true;
    }
    void refresh() override
    {
        evaluateCurveGroups(m_document);
        // An undo or a zoom moves the curve under its grips.
        if (!m_tool && (m_gripZoom != m_host.zoom() || !held()))
            showGrips();
    }
    bool finish(bool, StepLog&, std::string&) override
    {
        abort();
        hideGrips();
        return true;
    }
    epKernel::OperationContext* context() const override { return m_tool.get(); }

private:
    struct Grip {
        kr::Reference<epCommonModel::KCurveGripManip> manip;
        int vertex;
    };

    // The held curve when it is still on the active layer.
    epCommonModel::KCurveOperator* held() const
    {
        std::string ignored;
        VectorLayer* layer = curveSessionLayer(m_document, ignored);
        if (!layer || !m_held)
            return nullptr;
        kr::vector<epCommonModel::KCurveOperator*> curves;
        layer->getAllKOpers(curves);
        return std::find(curves.begin(), curves.end(), m_held) != curves.end() ? m_held : nullptr;
    }
    // Grips along the held curve, at least kGripSpacing screen pixels apart,
    // on the vertices a reshape moves (all but the ends), the last of them
    // always; a press on one starts a reshape at its vertex.
    void showGrips()
    {
        clearGrips();
        m_gripZoom = m_host.zoom();
        epCommonModel::KCurveOperator* op = held();
        if (!op) {
            m_held = nullptr;
            return;
        }
        const kr::vector<krLinear::Point2> v = curveSessionVertices(op);
        const double gap = kGripSpacing / m_host.zoom();
        auto apart = [&](int a, int b) { return std::hypot(v[a][0] - v[b][0], v[a][1] - v[b][1]) >= gap; };
        const int first = 1, last = static_cast<int>(v.size()) - 2;
        for (int i = first; i <= last; ++i) {
            if (i != first && i != last && !apart(i, m_grips.back().vertex))
                continue;
            if (i == last && m_grips.size() > 1 && !apart(i, m_grips.back().vertex)) {
                // The last keeps its grip; the one before it gives way.
                m_holder->removeChild(m_grips.back().manip.get());
                m_grips.pop_back();
            }
            kr::Reference<epCommonModel::KCurveGripManip> grip(new epCommonModel::KCurveGripManip());
            grip->setPosition(krLinear::Point(v[i][0], v[i][1], 0));
            m_holder->addChild(kr::Reference<epKernel::ManipulatorBase>(grip.get()));
            m_grips.push_back({grip, i});
        }
    }
    void clearGrips()
    {
        for (const Grip& g : m_grips)
            m_holder->removeChild(g.manip.get());
        m_grips.clear();
    }
    void hideGrips()
    {
        if (!m_holder)
            return;
        clearGrips();
        m_host.curves().rootManipulator().removeChild(m_holder.get());
        m_holder = nullptr;
    }
    bool press(const krLinear::Point2& canvas, StepLog& log, std::string& why)
    {
        abort();
        VectorLayer* layer = curveSessionLayer(m_document, why);
        if (!layer)
            return false;
        int g = -1;
        epCommonModel::KCurveOperator* op = nullptr;
        m_dragged = nullptr;
        // A grip under the pointer first, as the handles' view draws it.
        epCommonModel::Manipulator* hit = held() ? m_host.handleAt(m_host.paneOf(canvas)) : nullptr;
        for (const Grip& grip : m_grips)
            if (grip.manip.get() == hit) {
                op = m_held;
                g = grip.vertex;
                m_dragged = grip.manip.get();
            }
        if (!op)
            op = curveNear(layer, canvas, g, kCurvePickRadius / m_host.zoom());
        const int n = static_cast<int>(curveSessionVertices(op).size());
        if (!op || n < 3) {
            why = "no curve under the pointer";
            return false;
        }
        if (op != m_held) {
            m_held = op;
            showGrips();
        }
        // The grip inside the zone, the zone within the curve.
        g = std::clamp(g, 1, n - 2);
        const int s = std::max(0, g - 12), e = std::min(n, g + 13);
        m_tool = epIllustration::KCurveReshapeContext::create(nullptr, layer);
        log.step("create " + curveSessionName(*m_tool));
        if (!m_tool->start(m_view)) {
            m_tool = nullptr;
            why = "the reshape tool did not start";
            return false;
        }
        log.step("start");
        m_tool->setOperator(op);
        m_tool->setInitWorkZone(s, e);
        m_tool->setGripIndex(g);
        const krLinear::Point2 from = m_tool->getOldCurve()[g];
        m_grab = krLinear::Point2(canvas[0] - from[0], canvas[1] - from[1]);
        return true;
    }
    void abort()
    {
        if (!m_tool)
            return;
        m_tool->end(true, false, false);
        m_tool = nullptr;
        m_dragged = nullptr;
        evaluateCurveGroups(m_document);
    }

    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    SessionHost& m_host;
    kr::Reference<epIllustration::KCurveReshapeContext> m_tool;
    krLinear::Point2 m_grab{0.0, 0.0};
    kr::Reference<epCommonModel::Manipulator> m_holder;
    std::vector<Grip> m_grips;
    epCommonModel::KCurveOperator* m_held = nullptr;
    epCommonModel::KCurveGripManip* m_dragged = nullptr;
    double m_gripZoom = 0.0;
};

// The vector selection tool. The selection itself is no step of the
// document; a drag of selected curves (made at the release), a turn, a
// scale and a deletion are one step each; Escape during a drag leaves the
// curves where they were.
class VectorSelectSession : public CurveSessionTool {
public:
    VectorSelectSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host)
        : m_document(document), m_view(view), m_host(host)
    {
    }
    ~VectorSelectSession() override { hideHandles(); }
    bool begin(StepLog&, std::string& why) override
    {
        if (!curveSessionLayer(m_document, why))
            return false;
        m_holder = kr::Reference<epCommonModel::Manipulator>(new epCommonModel::Manipulator());
        m_host.curves().rootManipulator().addChild(kr::Reference<epKernel::ManipulatorBase>(m_holder.get()));
        showHandles();
        return true;
    }
    // The handles take their presses through the tool, which knows what each does.
    epCommonModel::Manipulator* manipulator() const override { return nullptr; }
    bool mouse(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::Point2& canvas, StepLog& log,
               std::string& why) override
    {
        if (event.isButtonPress())
            return press(canvas, (event.getModifiers() & krUI::ShiftModifier) != 0, why);
        if (!m_down)
            return true;
        if (!event.isButtonRelease()) {
            // The selection shows where the drag takes it.
            if (m_drag != Drag::None)
                preview(canvas);
            return true;
        }
        m_down = false;
        clearPreview();
        const double slop = kCurvePickRadius / 2 / m_host.zoom();
        const bool moved = std::fabs(canvas[0] - m_from[0]) > slop || std::fabs(canvas[1] - m_from[1]) > slop;
        const Drag drag = m_drag;
        m_drag = Drag::None;
        bool ok = true;
        if (drag == Drag::None || (drag == Drag::Move && !moved))
            ok = select(canvas, moved, log, why);
        else
            // The selected curves move, turn or scale by the drag, one step.
            ok = change(log, why, [&](epIllustration::VectorSelectContext& tool, VectorLayer*, std::string& no) {
                std::vector<Held> held = selected(tool);
                if (held.empty()) {
                    no = "nothing is selected";
                    return false;
                }
                for (const Held& h : held)
                    tool.updateCurve(h.op, dragged(drag, h.vertices, canvas));
                return true;
            });
        showHandles();
        return ok;
    }
    bool key(const krUI::KeyEvent& key, StepLog& log) override
    {
        if (key.getKey() == krUI::Key_Escape && m_down) {
            m_down = false;
            m_drag = Drag::None;
            clearPreview();
            showHandles();
            log.step("abort");
            return true;
        }
        if (key.getKey() != krUI::Key_Delete && key.getKey() != krUI::Key_Backspace)
            return false;
        std::string why;
        change(log, why, [this](epIllustration::VectorSelectContext& tool, VectorLayer*, std::string& no) {
            if (m_view->getSelectionSet()->isEmpty()) {
                no = "nothing is selected";
                return false;
            }
            tool.deleteSelectionSet(m_view);
            return true;
        });
        showHandles();
        return true;
    }
    // turn <degrees> (counter-clockwise on the page) and scale <factor>:
    // the selected curves about the middle of their bound.
    bool edit(const std::string& name, const std::vector<std::string>& args, StepLog& log, std::string& why) override
    {
        if (name == "select-all" && args.empty())
            return selectAll(log, why);
        if (name != "turn" && name != "scale")
            return SessionTool::edit(name, args, log, why);
        char* end = nullptr;
        const double v = args.size() == 1 ? std::strtod(args[0].c_str(), &end) : 0.0;
        if (!end || *end || !std::isfinite(v) || (name == "scale" && !(v > 0.0))) {
            why = name == "turn" ? "turn <degrees>" : "scale <factor above 0>";
            return false;
        }
        const bool turn = name == "turn";
        const double angle = v * 3.14159265358979323846 / 180.0;
        const bool done = change(log, why, [&](epIllustration::VectorSelectContext& tool, VectorLayer*, std::string& no) {
            std::vector<Held> held = selected(tool);
            if (held.empty()) {
                no = "nothing is selected";
                return false;
            }
            const krLinear::Point2 c = middle(held);
            for (const Held& h : held)
                tool.updateCurve(h.op, turn ? turned(h.vertices, c, angle) : scaled(h.vertices, c, v));
            return true;
        });
        showHandles();
        return done;
    }
    void refresh() override
    {
        evaluateCurveGroups(m_document);
        // An undo or a zoom moves the selection under its handles.
        if (!m_down)
            showHandles();
    }
    bool finish(bool, StepLog&, std::string&) override
    {
        hideHandles();
        return true;
    }
    // Copy takes the selection and Paste makes the new curves it: the tool
    // holds them on, for Delete or a drag.
    bool keepsThrough(const std::string& command) const override { return command == "copy" || command == "paste"; }
    epKernel::OperationContext* context() const override { return nullptr; }

private:
    enum class Drag { None, Move, Turn, Scale };
    // The gap of the turn handle above the selection's bound, in screen pixels.
    static constexpr double kTurnGap = 24.0;

    struct Held {
        epCommonModel::KCurveOperator* op;
        kr::vector<krLinear::Point2> vertices;
    };
    // The selected curves and their vertices now.
    std::vector<Held> selected(epIllustration::VectorSelectContext& tool) const
    {
        std::vector<Held> out;
        epKernel::SelectionSet* set = m_view->getSelectionSet();
        for (epKernel::SelectionSet::Iterator it = set->getIterator(); it.valid(); it.next())
            if (epCommonModel::KCurveOperator* op = tool.getOper(*it))
                out.push_back(Held{op, curveSessionVertices(op)});
        return out;
    }
    // The selected curves of the active layer, read without a tool.
    std::vector<Held> selectedNow() const
    {
        std::vector<Held> out;
        std::string ignored;
        VectorLayer* layer = curveSessionLayer(m_document, ignored);
        if (!layer)
            return out;
        kr::vector<epCommonModel::KCurveOperator*> curves;
        layer->getAllKOpers(curves);
        for (epCommonModel::KCurveOperator* op : curves)
            if (isSelected(op))
                out.push_back(Held{op, curveSessionVertices(op)});
        return out;
    }
    // The curve's item of the selection, seen through the view or through
    // its layer (as Paste selects what it adds); null when not selected.
    epKernel::SelectionItem* selectedItem(const epCommonModel::NurbsCurve* curve) const
    {
        epKernel::SelectionSet* set = m_view->getSelectionSet();
        if (curve)
            for (epKernel::SelectionSet::Iterator it = set->getIterator(); it.valid(); it.next())
                if ((*it)->getEntityOcc().getEntity() == curve)
                    return *it;
        return nullptr;
    }
    bool isSelected(epCommonModel::KCurveOperator* op) const { return op && selectedItem(op->getFirstNurbs()); }
    static void bound(const std::vector<Held>& held, double& x0, double& y0, double& x1, double& y1)
    {
        x0 = y0 = 1e300;
        x1 = y1 = -1e300;
        for (const Held& h : held)
            for (const krLinear::Point2& q : h.vertices) {
                x0 = std::min(x0, q[0]), x1 = std::max(x1, q[0]);
                y0 = std::min(y0, q[1]), y1 = std::max(y1, q[1]);
            }
    }
    static krLinear::Point2 middle(const std::vector<Held>& held)
    {
        double x0, y0, x1, y1;
        bound(held, x0, y0, x1, y1);
        return krLinear::Point2((x0 + x1) / 2, (y0 + y1) / 2);
    }
    // Counter-clockwise on the page (rows count up) by angle radians about c.
    static kr::vector<krLinear::Point2> turned(kr::vector<krLinear::Point2> v, const krLinear::Point2& c, double angle)
    {
        const double cs = std::cos(angle), sn = std::sin(angle);
        for (krLinear::Point2& q : v) {
            const double dx = q[0] - c[0], dy = q[1] - c[1];
            q = krLinear::Point2(c[0] + cs * dx - sn * dy, c[1] + sn * dx + cs * dy);
        }
        return v;
    }
    static kr::vector<krLinear::Point2> scaled(kr::vector<krLinear::Point2> v, const krLinear::Point2& c, double by)
    {
        for (krLinear::Point2& q : v)
            q = krLinear::Point2(c[0] + by * (q[0] - c[0]), c[1] + by * (q[1] - c[1]));
        return v;
    }
    // Where a drag from m_from to the point takes a curve's vertices: moved
    // by it, turned about the middle of the selection by the angle it sweeps,
    // or scaled about that middle by the ratio of its distances.
    kr::vector<krLinear::Point2> dragged(Drag drag, kr::vector<krLinear::Point2> v, const krLinear::Point2& to) const
    {
        const krLinear::Point2& c = m_centre;
        if (drag == Drag::Move) {
            for (krLinear::Point2& q : v)
                q = krLinear::Point2(q[0] + to[0] - m_from[0], q[1] + to[1] - m_from[1]);
            return v;
        }
        if (drag == Drag::Turn)
            return turned(std::move(v), c,
                          std::atan2(to[1] - c[1], to[0] - c[0]) - std::atan2(m_from[1] - c[1], m_from[0] - c[0]));
        const double from = std::hypot(m_from[0] - c[0], m_from[1] - c[1]);
        const double by = from > 0 ? std::hypot(to[0] - c[0], to[1] - c[1]) / from : 1.0;
        return scaled(std::move(v), c, by > 1e-3 ? by : 1e-3);
    }
    // Scale grips at the corners of the selection's bound and a turn grip
    // above its top; none without a selection.
    void showHandles()
    {
        if (!m_holder)
            return;
        clearHandles();
        const std::vector<Held> held = selectedNow();
        if (held.empty())
            return;
        double x0, y0, x1, y1;
        bound(held, x0, y0, x1, y1);
        m_centre = krLinear::Point2((x0 + x1) / 2, (y0 + y1) / 2);
        const krLinear::Point2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (const krLinear::Point2& at : corners)
            addHandle(at, Drag::Scale);
        addHandle(krLinear::Point2(m_centre[0], y1 + kTurnGap / m_host.zoom()), Drag::Turn);
    }
    void addHandle(const krLinear::Point2& at, Drag does)
    {
        kr::Reference<epCommonModel::KCurveGripManip> grip(new epCommonModel::KCurveGripManip());
        grip->setPosition(krLinear::Point(at[0], at[1], 0));
        m_holder->addChild(kr::Reference<epKernel::ManipulatorBase>(grip.get()));
        m_handles.push_back({grip, does});
    }
    void clearHandles()
    {
        for (const Handle& h : m_handles)
            m_holder->removeChild(h.manip.get());
        m_handles.clear();
    }
    void hideHandles()
    {
        clearPreview();
        if (!m_holder)
            return;
        clearHandles();
        m_host.curves().rootManipulator().removeChild(m_holder.get());
        m_holder = nullptr;
    }
    // The selected curves drawn where the drag takes them, before the step.
    void preview(const krLinear::Point2& to)
    {
        if (m_preview.empty()) {
            m_previewFrom = selectedNow();
            for (const Held& h : m_previewFrom) {
                const kr::vector<krLinear::Point2> v = dragged(m_drag, h.vertices, to);
                kr::Reference<epCommonModel::PolylineDrawManip> line(
                    new epCommonModel::PolylineDrawManip(v, 0, static_cast<int>(v.size()) - 1));
                line->setColor(krUtil::Color(0.2f, 0.35f, 0.8f, 1.0f));
                line->setLineWidth(1.0f);
                line->setHandleEvent(false);
                m_holder->addChild(kr::Reference<epKernel::ManipulatorBase>(line.get()));
                m_preview.push_back(line);
            }
            return;
        }
        for (size_t i = 0; i < m_preview.size(); ++i)
            m_preview[i]->setPoints(dragged(m_drag, m_previewFrom[i].vertices, to));
    }
    void clearPreview()
    {
        for (const kr::Reference<epCommonModel::PolylineDrawManip>& line : m_preview)
            if (m_holder)
                m_holder->removeChild(line.get());
        m_preview.clear();
        m_previewFrom.clear();
    }
    bool press(const krLinear::Point2& canvas, bool adding, std::string& why)
    {
        VectorLayer* layer = curveSessionLayer(m_document, why);
        if (!layer)
            return false;
        m_from = canvas;
        m_down = true;
        m_adding = adding;
        m_drag = Drag::None;
        clearPreview();
        // A press on a handle turns or scales the selection.
        if (epCommonModel::Manipulator* hit = m_handles.empty() ? nullptr : m_host.handleAt(m_host.paneOf(canvas)))
            for (const Handle& h : m_handles)
                if (h.manip.get() == hit)
                    m_drag = h.does;
        if (m_drag != Drag::None)
            return true;
        // A press on a selected curve drags the selection.
        int vertex = -1;
        epCommonModel::KCurveOperator* op =
            adding ? nullptr : curveNear(layer, canvas, vertex, kCurvePickRadius / m_host.zoom());
        if (isSelected(op))
            m_drag = Drag::Move;
        return true;
    }
    // Every curve of the active layer, in place of the selection.
    bool selectAll(StepLog& log, std::string& why)
    {
        VectorLayer* layer = curveSessionLayer(m_document, why);
        if (!layer)
            return false;
        m_down = false;
        m_drag = Drag::None;
        clearPreview();
        kr::vector<epCommonModel::KCurveOperator*> curves;
        layer->getAllKOpers(curves);
        epKernel::SelectionSet* set = m_view->getSelectionSet();
        set->clear();
        for (epCommonModel::KCurveOperator* op : curves) {
            kr::Reference<epKernel::SelectionItem> item(new epKernel::SelectionItem(
                epKernel::EntityOccurrence<epKernel::Entity>(m_view, op->getFirstNurbs()),
                kr::Reference<epKernel::SelectionSubItem>()));
            set->insert(item.get());
        }
        log.step("select " + std::to_string(set->getNumItems()));
        showHandles();
        return true;
    }
    bool select(const krLinear::Point2& canvas, bool band, StepLog& log, std::string& why)
    {
        VectorLayer* layer = curveSessionLayer(m_document, why);
        if (!layer)
            return false;
        std::vector<epCommonModel::NurbsCurve*> picked;
        if (band) {
            // Curves wholly inside the band.
            const double x0 = std::min(m_from[0], canvas[0]), x1 = std::max(m_from[0], canvas[0]);
            const double y0 = std::min(m_from[1], canvas[1]), y1 = std::max(m_from[1], canvas[1]);
            kr::vector<epCommonModel::KCurveOperator*> curves;
            layer->getAllKOpers(curves);
            for (epCommonModel::KCurveOperator* op : curves) {
                const kr::vector<krLinear::Point2> v = curveSessionVertices(op);
                bool inside = !v.empty();
                for (const krLinear::Point2& q : v)
                    inside = inside && q[0] >= x0 && q[0] <= x1 && q[1] >= y0 && q[1] <= y1;
                if (inside)
                    picked.push_back(op->getFirstNurbs());
            }
        } else {
            int vertex = -1;
            if (epCommonModel::KCurveOperator* op = curveNear(layer, canvas, vertex, kCurvePickRadius / m_host.zoom()))
                picked.push_back(op->getFirstNurbs());
        }
        epKernel::SelectionSet* set = m_view->getSelectionSet();
        if (!m_adding)
            set->clear();
        for (epCommonModel::NurbsCurve* c : picked) {
            const epKernel::EntityOccurrence<epKernel::Entity> occurrence(m_view, c);
            // A shift-click on a selected curve takes it out.
            if (epKernel::SelectionItem* held = m_adding && !band ? selectedItem(c) : nullptr) {
                set->remove(held);
                continue;
            }
            kr::Reference<epKernel::SelectionItem> item(
                new epKernel::SelectionItem(occurrence, kr::Reference<epKernel::SelectionSubItem>()));
            set->insert(item.get());
        }
        log.step("select " + std::to_string(set->getNumItems()));
        return true;
    }
    // One step of the tool around the change; none when it refuses.
    template <class Change>
    bool change(StepLog& log, std::string& why, Change edit)
    {
        m_down = false;
        m_drag = Drag::None;
        VectorLayer* layer = curveSessionLayer(m_document, why);
        if (!layer)
            return false;
        kr::Reference<epIllustration::VectorSelectContext> tool =
            epIllustration::VectorSelectContext::create(nullptr, layer);
        log.step("create " + curveSessionName(*tool));
        if (!tool->start(m_view)) {
            why = "the vector selection tool did not start";
            return false;
        }
        const bool done = edit(*tool, layer, why);
        tool->end(!done, false, false);
        log.step(done ? "end" : "abort");
        return done;
    }
    struct Handle {
        kr::Reference<epCommonModel::KCurveGripManip> manip;
        Drag does;
    };

    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    SessionHost& m_host;
    krLinear::Point2 m_from{0.0, 0.0};
    krLinear::Point2 m_centre{0.0, 0.0};
    bool m_down = false;
    Drag m_drag = Drag::None;
    bool m_adding = false;
    kr::Reference<epCommonModel::Manipulator> m_holder;
    std::vector<Handle> m_handles;
    std::vector<kr::Reference<epCommonModel::PolylineDrawManip>> m_preview;
    std::vector<Held> m_previewFrom;
};

// The combine tool: a drag from the end of one curve to the end of
// another joins the two there, one step. Every curve's two ends show as
// grips while it runs; a press on a grip takes that end.
class CombineSession : public CurveSessionTool {
public:
    CombineSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host)
        : m_document(document), m_view(view), m_host(host), m_grips(host)
    {
    }
    bool begin(StepLog&, std::string& why) override
    {
        VectorLayer* layer = curveSessionLayer(m_document, why);
        if (!layer)
            return false;
        showEnds(layer);
        return true;
    }
    epCommonModel::Manipulator* manipulator() const override { return nullptr; }
    bool mouse(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::Point2& canvas, StepLog& log,
               std::string& why) override
    {
        VectorLayer* layer = nullptr;
        if (event.isButtonPress()) {
            m_from = nullptr;
            layer = curveSessionLayer(m_document, why);
            if (!layer)
                return false;
            m_from = endAt(layer, canvas, m_fromVertex);
            if (!m_from) {
                why = "no curve under the pointer";
                return false;
            }
            return true;
        }
        if (!event.isButtonRelease() || !m_from)
            return true;
        epCommonModel::KCurveOperator* from = m_from;
        m_from = nullptr;
        layer = curveSessionLayer(m_document, why);
        if (!layer)
            return false;
        int toVertex = -1;
        epCommonModel::KCurveOperator* to = endAt(layer, canvas, toVertex);
        if (!to || to == from) {
            why = "the drag ends on no other curve";
            return false;
        }
        kr::Reference<epIllustration::KCurveCombineContext> tool =
            epIllustration::KCurveCombineContext::create(nullptr, layer);
        log.step("create " + curveSessionName(*tool));
        if (!tool->start(m_view)) {
            why = "the combine tool did not start";
            return false;
        }
        const bool picked = tool->setStartPoint(curveSessionVertices(from)[m_fromVertex], from) &&
                            tool->setEndPoint(curveSessionVertices(to)[toVertex], to);
        // The join leaves each curve the way its tangent at the pick points,
        // which at a curve's end may cut the curve away: of the four ways
        // the join can leave the two curves, the one keeping most of them.
        if (picked) {
            size_t most = 0;
            int best = 0;
            for (int way = 0; way < 4; ++way) {
                tool->setStartDirFlipped((way & 1) != 0);
                tool->setEndDirFlipped((way & 2) != 0);
                bool startForward = true, endForward = true;
                tool->updateCurveProxy(startForward, endForward, false);
                const size_t kept = curveSessionVertices(tool->getStartProxyCurve()).size();
                if (kept > most) {
                    most = kept;
                    best = way;
                }
            }
            tool->setStartDirFlipped((best & 1) != 0);
            tool->setEndDirFlipped((best & 2) != 0);
            bool startForward = true, endForward = true;
            tool->updateCurveProxy(startForward, endForward, false);
        }
        const bool done = picked && !tool->getPreview().empty();
        tool->end(!done, false, false);
        log.step(done ? "end" : "abort");
        evaluateCurveGroups(m_document);
        showEnds(layer);
        if (!done)
            why = picked ? "the combine made no curve" : "the combine tool refused the ends";
        return done;
    }
    void refresh() override
    {
        evaluateCurveGroups(m_document);
        // An undo or a zoom moves the ends under their grips.
        std::string ignored;
        VectorLayer* layer = curveSessionLayer(m_document, ignored);
        if (!layer) {
            m_grips.clear();
            m_ends.clear();
            return;
        }
        kr::vector<epCommonModel::KCurveOperator*> curves;
        layer->getAllKOpers(curves);
        if (!m_from && (m_endsZoom != m_host.zoom() || m_endsOf != curves.size()))
            showEnds(layer);
    }
    bool finish(bool, StepLog&, std::string&) override
    {
        m_from = nullptr;
        m_grips.hide();
        m_ends.clear();
        return true;
    }
    epKernel::OperationContext* context() const override { return nullptr; }

private:
    struct End {
        epCommonModel::KCurveOperator* op;
        int vertex;
    };
    void showEnds(VectorLayer* layer)
    {
        m_grips.clear();
        m_ends.clear();
        kr::vector<epCommonModel::KCurveOperator*> curves;
        layer->getAllKOpers(curves);
        for (epCommonModel::KCurveOperator* op : curves) {
            const kr::vector<krLinear::Point2> v = curveSessionVertices(op);
            if (v.size() < 2)
                continue;
            for (int at : {0, static_cast<int>(v.size()) - 1}) {
                m_grips.addGrip(v[at]);
                m_ends.push_back({op, at});
            }
        }
        m_endsZoom = m_host.zoom();
        m_endsOf = curves.size();
    }
    // The curve end under the pointer: its grip first, else the nearest
    // vertex of a curve within reach.
    epCommonModel::KCurveOperator* endAt(VectorLayer* layer, const krLinear::Point2& canvas, int& vertex)
    {
        const int g = m_grips.gripAt(canvas);
        if (g >= 0 && g < static_cast<int>(m_ends.size())) {
            vertex = m_ends[g].vertex;
            return m_ends[g].op;
        }
        return curveNear(layer, canvas, vertex, kCurvePickRadius / m_host.zoom());
    }

    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    SessionHost& m_host;
    epCommonModel::KCurveOperator* m_from = nullptr;
    int m_fromVertex = -1;
    CurveGripSet m_grips;
    std::vector<End> m_ends;
    double m_endsZoom = 0.0;
    int m_endsOf = 0;
};

// The curve point tool: each click off the curve's points adds a point,
// a drag of a point moves it, Delete takes out the point last touched, and
// the end of the tool makes the curve through them (one step); Escape
// leaves the curve unmade. Its points show as grips; a press on one drags
// it.
class CurvePointSession : public CurveSessionTool {
public:
    CurvePointSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host)
        : m_document(document), m_view(view), m_host(host), m_grips(host)
    {
    }
    ~CurvePointSession() override { close(true); }
    bool begin(StepLog& log, std::string& why) override
    {
        VectorLayer* layer = curveSessionLayer(m_document, why);
        if (!layer)
            return false;
        m_tool = epIllustration::KCurvePointContext::create(nullptr, layer);
        log.step("create " + curveSessionName(*m_tool));
        m_tool->setGuideCurveRendering(guidePenOn());
        if (!m_tool->start(m_view)) {
            m_tool = nullptr;
            why = "the curve point tool did not start";
            return false;
        }
        log.step("start");
        return true;
    }
    epCommonModel::Manipulator* manipulator() const override { return nullptr; }
    bool mouse(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::Point2& canvas, StepLog& log,
               std::string& why) override
    {
        if (!m_tool) {
            why = "the curve point tool is not running";
            return false;
        }
        epIllustration::KCurveFreeCurveContextImpl* points = m_tool->getFreeCurveImpl();
        if (event.isButtonPress()) {
            m_dragged = m_grips.gripAt(canvas);
            const bool onGrip = m_dragged >= 0 && m_dragged < points->getPinPoints().size();
            if (!onGrip)
                m_dragged = -1;
            const kr::vector<krLinear::Point2>& pins = points->getPinPoints();
            const double radius = kCurvePickRadius / m_host.zoom();
            double nearest = radius * radius;
            for (int i = 0; !onGrip && i < pins.size(); ++i) {
                const double dx = pins[i][0] - canvas[0], dy = pins[i][1] - canvas[1];
                if (dx * dx + dy * dy <= nearest) {
                    nearest = dx * dx + dy * dy;
                    m_dragged = i;
                }
            }
            if (m_dragged >= 0) {
                m_touched = m_dragged;
                return true;
            }
            if (!points->addPoint(canvas)) {
                why = "the point was refused";
                return false;
            }
            m_touched = static_cast<int>(points->getPinPoints().size()) - 1;
            log.step("add point");
            return true;
        }
        if (m_dragged >= 0) {
            points->modifyPinPoint(m_dragged, canvas);
            if (event.isButtonRelease()) {
                m_dragged = -1;
                log.step("move point");
            }
        }
        return true;
    }
    bool key(const krUI::KeyEvent& key, StepLog& log) override
    {
        if (!m_tool)
            return false;
        if (key.getKey() == krUI::Key_Escape) {
            close(true);
            log.step("abort");
            return true;
        }
        if (key.getKey() != krUI::Key_Delete && key.getKey() != krUI::Key_Backspace)
            return false;
        epIllustration::KCurveFreeCurveContextImpl* points = m_tool->getFreeCurveImpl();
        const int n = static_cast<int>(points->getPinPoints().size());
        if (n > 0 && points->removeIndexedPoint(m_touched >= 0 && m_touched < n ? m_touched : n - 1)) {
            m_touched = -1;
            log.step("delete point");
        }
        return true;
    }
    void refresh() override
    {
        evaluateCurveGroups(m_document);
        m_grips.clear();
        if (m_tool)
            for (const krLinear::Point2& pin : m_tool->getFreeCurveImpl()->getPinPoints())
                m_grips.addGrip(pin);
    }
    bool finish(bool abort, StepLog& log, std::string& why) override
    {
        if (!m_tool)
            return true;
        const bool enough = m_tool->getFreeCurveImpl()->getPinPoints().size() >= 2;
        const bool made = close(abort || !enough);
        log.step(made ? "end" : "abort");
        if (!abort && !enough)
            why = "a curve needs two points";
        return abort || enough;
    }
    epKernel::OperationContext* context() const override { return m_tool.get(); }

private:
    // Ends the tool; whether a curve was made.
    bool close(bool abort)
    {
        if (!m_tool)
            return false;
        kr::Reference<epIllustration::KCurvePointContext> tool = m_tool;
        m_tool = nullptr;
        m_grips.hide();
        const bool applied = !abort && tool->apply(tool->getOperationName()) == 1;
        tool->end(!applied, false, false);
        evaluateCurveGroups(m_document);
        return applied;
    }

    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    SessionHost& m_host;
    kr::Reference<epIllustration::KCurvePointContext> m_tool;
    int m_dragged = -1;
    int m_touched = -1;
    CurveGripSet m_grips;
};

// A stretch tool with its handles while a stretch is offered: the tool,
// the face it shows the handles, and the handles.
template <class Context, class Face, class Handles>
struct CurveStretchHandles {
    kr::Reference<Context> tool;
    std::unique_ptr<Face> face;
    kr::Reference<Handles> handles;

    // Whether the handles hold a stretch not yet written.
    bool offered() const
    {
        return tool && tool->isActive() && tool->getOperator() && tool->isStartPointSet() && tool->isEndPointSet();
    }
    // The tool started on the curve with its handles laid out over it.
    bool start(VectorLayer* layer, epKernel::OccurrenceRoot* view, epCommonModel::KCurveOperator* op)
    {
        tool = Context::create(nullptr, layer);
        face = std::make_unique<Face>(tool.get());
        handles = kr::Reference<Handles>(new Handles());
        handles->setContext(face.get());
        if (!face->startTool(view))
            return false;
        tool->setOperator(op);
        // The handles were laid out before the tool held the curve: again
        // over its points.
        face->startedSignal.emit();
        return true;
    }
    // Ends the tool, writing nothing it has not written.
    void drop()
    {
        if (tool && tool->isActive()) {
            tool->end(true, false, false);
            face->endedSignal.emit();
        }
        if (handles)
            handles->setContext(nullptr);
        handles = kr::Reference<Handles>();
        face.reset();
        tool = kr::Reference<Context>();
    }
};

// What the two tools do apart: the straighten tool's end is the stretch's
// last index, the fair tool's one past it; fairing writes its proxy too.
bool setCurveStretch(epIllustration::KCurveStraightenContext& tool, int first, int last)
{
    return tool.setStartPoint(first) && tool.setEndPoint(last);
}
bool setCurveStretch(epIllustration::KCurveFairContext& tool, int first, int last)
{
    return tool.setStartPoint(first) && tool.setEndPoint(last + 1);
}
void writeCurveStretch(epIllustration::KCurveStraightenContext& tool) { tool.updateCurve(); }
void writeCurveStretch(epIllustration::KCurveFairContext& tool)
{
    tool.updateCurve();
    tool.updateCurveProxy();
}

// The straighten and fair tools: a press on a curve marks where the
// stretch starts and the drag along the curve where it ends, its two
// grips and the stretch between them drawn as it goes. A click, or a drag
// too short to hold a stretch, takes the whole curve. Escape during the
// drag marks nothing. The curves selected when it starts are taken whole
// at once.
// The release lays out the tool's handles over the stretch: sliders at
// its ends, the grip and the check mark, and for straighten the fillet
// circles; the check mark (or the tool's finish) writes the curve as one
// step, Escape or a new stretch drops it.
class CurveStretchSession : public CurveSessionTool {
public:
    CurveStretchSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host, bool fair)
        : m_document(document), m_view(view), m_host(host), m_fair(fair), m_marks(host)
    {
    }
    // Curves selected when the tool starts are straightened (or faired)
    // whole at once, one step.
    bool begin(StepLog& log, std::string& why) override
    {
        if (!curveSessionLayer(m_document, why))
            return false;
        std::string refused;
        changeSelected(log, refused);
        return true;
    }
    ~CurveStretchSession() override { dropHandles(); }
    epCommonModel::Manipulator* manipulator() const override
    {
        return m_fair ? static_cast<epCommonModel::Manipulator*>(m_fairing.handles.get()) : m_straightening.handles.get();
    }
    // The handles while they offer a stretch; null otherwise.
    epIllustration::KCurveStraightenManip* straightenHandles() const
    {
        return m_straightening.offered() ? m_straightening.handles.get() : nullptr;
    }
    epIllustration::KCurveFairManip* fairHandles() const
    {
        return m_fairing.offered() ? m_fairing.handles.get() : nullptr;
    }
    bool mouse(epCommonModel::CallInfo&, krUI::MouseEvent& event, const krLinear::Point2& canvas, StepLog& log,
               std::string& why) override
    {
        if (event.isButtonPress()) {
            m_held = nullptr;
            m_marks.clear();
            VectorLayer* layer = curveSessionLayer(m_document, why);
            if (!layer)
                return false;
            int vertex = -1;
            epCommonModel::KCurveOperator* op = curveNear(layer, canvas, vertex, kCurvePickRadius / m_host.zoom());
            if (!op || curveSessionVertices(op).size() < 3) {
                why = "no curve under the pointer";
                return false;
            }
            m_held = op;
            m_from = m_to = vertex;
            mark();
            return true;
        }
        if (!m_held)
            return true;
        m_to = nearestVertex(curveSessionVertices(m_held), canvas);
        if (!event.isButtonRelease()) {
            mark();
            return true;
        }
        epCommonModel::KCurveOperator* op = m_held;
        m_held = nullptr;
        m_marks.clear();
        return m_fair ? offer(m_fairing, op, log, why) : offer(m_straightening, op, log, why);
    }
    bool key(const krUI::KeyEvent& key, StepLog& log) override
    {
        if (key.getKey() != krUI::Key_Escape || (!m_held && !rangeOffered()))
            return false;
        if (m_held) {
            m_held = nullptr;
            m_marks.clear();
        } else {
            dropHandles();
        }
        log.step("abort");
        return true;
    }
    void refresh() override
    {
        // The check mark wrote the stretch and started the tool afresh
        // without a curve: the next stretch is marked by a drag again.
        if ((m_straightening.tool && !m_straightening.tool->getOperator()) ||
            (m_fairing.tool && !m_fairing.tool->getOperator()))
            dropHandles();
        evaluateCurveGroups(m_document);
    }
    bool finish(bool abort, StepLog& log, std::string& why) override
    {
        m_held = nullptr;
        m_marks.hide();
        if (abort || !rangeOffered()) {
            dropHandles();
            return true;
        }
        // Finishing keeps what the handles show, as the check mark does.
        const bool done = m_fair ? commit(m_fairing) : commit(m_straightening);
        log.step(done ? "end" : "abort");
        if (!done)
            why = m_fair ? "the fair was refused" : "the straighten was refused";
        dropHandles();
        evaluateCurveGroups(m_document);
        return done;
    }
    // While handles offer a stretch, undo and redo step through their edits.
    epKernel::OperationContext* context() const override
    {
        if (m_straightening.offered())
            return m_straightening.tool.get();
        if (m_fairing.offered())
            return m_fairing.tool.get();
        return nullptr;
    }

private:
    // The least stretch the tools take, in vertices past its first.
    static constexpr int kLeastStretch = 6;

    bool rangeOffered() const { return m_straightening.offered() || m_fairing.offered(); }
    template <class Handles>
    static bool commit(Handles& h)
    {
        writeCurveStretch(*h.tool);
        return h.face->endTool();
    }
    // The handles for a stretch of a curve: the tool started on it, its
    // range set; nothing is written until the check mark.
    template <class Handles>
    bool offer(Handles& h, epCommonModel::KCurveOperator* op, StepLog& log, std::string& why)
    {
        VectorLayer* layer = curveSessionLayer(m_document, why);
        if (!layer)
            return false;
        kr::vector<epCommonModel::KCurveOperator*> curves;
        layer->getAllKOpers(curves);
        if (std::find(curves.begin(), curves.end(), op) == curves.end()) {
            why = "the curve is gone";
            return false;
        }
        dropHandles();
        const kr::vector<krLinear::Point2> v = curveSessionVertices(op);
        int first = 0, last = 0;
        stretch(static_cast<int>(v.size()), first, last);
        const bool whole = first == 0 && last == static_cast<int>(v.size()) - 1;
        const bool started = h.start(layer, m_view, op);
        log.step("create " + curveSessionName(*h.tool));
        if (!started) {
            dropHandles();
            why = m_fair ? "the fair tool did not start" : "the straighten tool did not start";
            return false;
        }
        int a = 0, b = 0;
        if (!span(*h.tool, Stretch{op, v[first], v[last], whole}, a, b) || !setCurveStretch(*h.tool, a, b)) {
            dropHandles();
            why = m_fair ? "the stretch is too short to fair" : "the stretch is too short to straighten";
            return false;
        }
        // The marked range is the tool's first step; the check mark's end
        // commits it with every handle's step after it as one.
        h.tool->apply(h.tool->getOperationName());
        log.step("range");
        return true;
    }
    void dropHandles()
    {
        m_straightening.drop();
        m_fairing.drop();
    }

    static int nearestVertex(const kr::vector<krLinear::Point2>& v, const krLinear::Point2& at)
    {
        int best = -1;
        double nearest = 0.0;
        for (int i = 0; i < v.size(); ++i) {
            const double d = std::hypot(v[i][0] - at[0], v[i][1] - at[1]);
            if (best < 0 || d < nearest) {
                nearest = d;
                best = i;
            }
        }
        return best;
    }
    // The stretch as its first and last vertex, the whole curve when short.
    void stretch(int count, int& first, int& last) const
    {
        first = std::min(m_from, m_to);
        last = std::max(m_from, m_to);
        if (first < 0 || last >= count || last - first < kLeastStretch) {
            first = 0;
            last = count - 1;
        }
    }
    void mark()
    {
        m_marks.clear();
        const kr::vector<krLinear::Point2> v = curveSessionVertices(m_held);
        int first = 0, last = 0;
        stretch(static_cast<int>(v.size()), first, last);
        m_marks.addLine(v, first, last);
        m_marks.addGrip(v[first]);
        m_marks.addGrip(v[last]);
    }
    // A stretch of a curve between two of its points; all of it when whole.
    struct Stretch {
        epCommonModel::KCurveOperator* op;
        krLinear::Point2 from;
        krLinear::Point2 to;
        bool whole;
    };
    // The selected curves of the active layer, each whole, as one step;
    // false (and no why) when none is selected.
    bool changeSelected(StepLog& log, std::string& why)
    {
        VectorLayer* layer = curveSessionLayer(m_document, why);
        if (!layer)
            return false;
        kr::vector<epCommonModel::KCurveOperator*> curves;
        layer->getAllKOpers(curves);
        epKernel::SelectionSet* set = m_view->getSelectionSet();
        std::vector<Stretch> stretches;
        for (epCommonModel::KCurveOperator* op : curves)
            if (op->getFirstNurbs() && curveSessionVertices(op).size() >= 3 &&
                set->findItem(epKernel::EntityOccurrence<epKernel::Entity>(m_view, op->getFirstNurbs())))
                stretches.push_back(Stretch{op, krLinear::Point2(0.0, 0.0), krLinear::Point2(0.0, 0.0), true});
        return !stretches.empty() && run(layer, stretches, log, why);
    }
    // The tools count the stretch on their own sampling of the curve.
    template <class Tool>
    static bool span(Tool& tool, const Stretch& s, int& first, int& last)
    {
        const kr::vector<krLinear::Point2>& line = tool.getPolyline();
        if (line.size() < 3)
            return false;
        first = s.whole ? 0 : nearestVertex(line, s.from);
        last = s.whole ? static_cast<int>(line.size()) - 1 : nearestVertex(line, s.to);
        if (first > last)
            std::swap(first, last);
        if (last - first < 2) {
            first = 0;
            last = static_cast<int>(line.size()) - 1;
        }
        return true;
    }
    // One tool over every stretch, applied once: one step.
    bool run(VectorLayer* layer, const std::vector<Stretch>& stretches, StepLog& log, std::string& why)
    {
        if (m_fair)
            return runWith(epIllustration::KCurveFairContext::create(nullptr, layer), stretches, log, why);
        return runWith(epIllustration::KCurveStraightenContext::create(nullptr, layer), stretches, log, why);
    }
    template <class Tool>
    bool runWith(kr::Reference<Tool> tool, const std::vector<Stretch>& stretches, StepLog& log, std::string& why)
    {
        log.step("create " + curveSessionName(*tool));
        if (!tool->start(m_view)) {
            why = m_fair ? "the fair tool did not start" : "the straighten tool did not start";
            return false;
        }
        bool changed = false;
        for (const Stretch& s : stretches) {
            tool->setOperator(s.op);
            int first = 0, last = 0;
            if (span(*tool, s, first, last) && reshape(*tool, first, last)) {
                tool->updateCurve();
                changed = true;
            }
        }
        if (!changed)
            why = m_fair ? "the fair made no change" : "the stretch is straight already";
        const bool applied = changed && tool->apply(tool->getOperationName()) == 1;
        tool->end(!applied, false, false);
        log.step(applied ? "end" : "abort");
        evaluateCurveGroups(m_document);
        if (!applied && why.empty())
            why = m_fair ? "the fair was refused" : "the straighten was refused";
        return applied;
    }
    // The new run of a stretch; false when it would change nothing.
    static bool reshape(epIllustration::KCurveStraightenContext& tool, int first, int last)
    {
        return tool.setStartPoint(first) && tool.setEndPoint(last) && tool.compute() && tool.isCurveChanged();
    }
    static bool reshape(epIllustration::KCurveFairContext& tool, int first, int last)
    {
        // The fair tool's end is one past the stretch.
        return tool.setStartPoint(first) && tool.setEndPoint(last + 1) &&
               tool.compute(false, krLinear::Point(0, 0, 0)) && !tool.getPreview().empty();
    }

    Illustration* m_document;
    epKernel::OccurrenceRoot* m_view;
    SessionHost& m_host;
    bool m_fair;
    CurveGripSet m_marks;
    epCommonModel::KCurveOperator* m_held = nullptr;
    int m_from = -1;
    int m_to = -1;
    // The handles and their tool while a stretch is offered.
    CurveStretchHandles<epIllustration::KCurveStraightenContext, epIllustration::StraightenHandlesTool,
                        epIllustration::KCurveStraightenManip>
        m_straightening;
    CurveStretchHandles<epIllustration::KCurveFairContext, epIllustration::FairHandlesTool,
                        epIllustration::KCurveFairManip>
        m_fairing;
};

} // namespace

std::unique_ptr<SessionTool> makeVectorFillSession(Illustration* document, epKernel::OccurrenceRoot* view,
                                                   SessionHost& host)
{
    return std::make_unique<VectorFillSession>(document, view, host);
}

epIllustration::KCurveStraightenManip* straightenHandlesOf(SessionTool* tool)
{
    auto* session = dynamic_cast<CurveStretchSession*>(tool);
    return session ? session->straightenHandles() : nullptr;
}

epIllustration::KCurveFairManip* fairHandlesOf(SessionTool* tool)
{
    auto* session = dynamic_cast<CurveStretchSession*>(tool);
    return session ? session->fairHandles() : nullptr;
}

bool followsPageUndo(const SessionTool* tool)
{
    return dynamic_cast<const CurveSessionTool*>(tool) != nullptr;
}

std::string pageCurves(Illustration* document)
{
    std::string out;
    epIllustration::RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root)
        return out;
    char number[40];
    for (epKernel::Instance* instance : root->getChildren(false, true)) {
        VectorLayer* layer = VectorLayer::getVectorLayer(instance);
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance);
        if (!layer || !item)
            continue;
        kr::vector<epCommonModel::KCurveOperator*> curves;
        layer->getAllKOpers(curves);
        kr::vector<epKernel::Entity*> fills;
        layer->getAllVectorFillRegion(fills);
        out += hostNarrow(item->getDisplayName()) + " curves " + std::to_string(curves.size()) + " fills " +
               std::to_string(fills.size()) + "\n";
        // Each curve's stroke from one walk of the layer, the first for its
        // curve as the layer's own look-up answers: asked curve by curve, a
        // dump of a large drawing took time growing with its square.
        std::unordered_map<const epCommonModel::NurbsCurve*, const epIllustration::VectorStroke*> strokeOf;
        kr::vector<epKernel::Entity*> members;
        layer->getAllEntities(members);
        for (epKernel::Entity* e : members)
            if (const epIllustration::VectorStroke* s = epIllustration::VectorStroke::getAsVectorStroke(e))
                if (s->getNurbsCurve())
                    strokeOf.emplace(s->getNurbsCurve(), s);
        for (epCommonModel::KCurveOperator* op : curves) {
            epCommonModel::NurbsCurve* curve = op->getFirstNurbs();
            if (!curve)
                continue;
            const krNUX::nuxCompactSpline& spline = curve->getSpline();
            const auto found = strokeOf.find(curve);
            const epIllustration::VectorStroke* stroke = found == strokeOf.end() ? nullptr : found->second;
            out += std::string(stroke && stroke->isGuideCurve() ? "  guide" : "  degree") + " " +
                   std::to_string(spline.degree) + " points";
            for (int j = 0; j < spline.getNumCVs(); ++j) {
                const double* cv = spline.CV(j);
                out += " ";
                for (int k = 0; k < spline.dimh; ++k) {
                    std::snprintf(number, sizeof number, "%s%a", k ? "," : "", cv[k]);
                    out += number;
                }
            }
            out += "\n";
        }
    }
    return out;
}

std::unique_ptr<SessionTool> makeReshapeSession(Illustration* document, epKernel::OccurrenceRoot* view,
                                                SessionHost& host)
{
    return std::make_unique<ReshapeSession>(document, view, host);
}

std::unique_ptr<SessionTool> makeCombineSession(Illustration* document, epKernel::OccurrenceRoot* view,
                                                SessionHost& host)
{
    return std::make_unique<CombineSession>(document, view, host);
}

std::unique_ptr<SessionTool> makeCurvePointSession(Illustration* document, epKernel::OccurrenceRoot* view,
                                                   SessionHost& host)
{
    return std::make_unique<CurvePointSession>(document, view, host);
}

std::unique_ptr<SessionTool> makeVectorSelectSession(Illustration* document, epKernel::OccurrenceRoot* view,
                                                     SessionHost& host)
{
    return std::make_unique<VectorSelectSession>(document, view, host);
}

std::unique_ptr<SessionTool> makeStraightenSession(Illustration* document, epKernel::OccurrenceRoot* view,
                                                   SessionHost& host)
{
    return std::make_unique<CurveStretchSession>(document, view, host, false);
}

std::unique_ptr<SessionTool> makeFairSession(Illustration* document, epKernel::OccurrenceRoot* view, SessionHost& host)
{
    return std::make_unique<CurveStretchSession>(document, view, host, true);
}

} // namespace krHost
