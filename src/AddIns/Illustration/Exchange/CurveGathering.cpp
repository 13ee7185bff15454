/*
 * Walks a page's layer tree from the bottom layer up and turns its vector strokes into page, layer
 * and curve records, adding line, circle, arc or ellipse data where a stroke's input polyline fits
 * one. The base visitor owns the traversal: at each level it asks the filter first, then the
 * callback, then goes down. The exporting callbacks hand results on through m_page and m_layer, so
 * a page has to be visited before its layers and a layer before its strokes. The selection route
 * does not use the tree walk; it groups the selected curves by owner and calls the same callbacks
 * in that order.
 */
#include "AddIns/Illustration/Exchange/CurveGathering.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "AddIns/CommonModel/Constraints/KCurveFit.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "StrokeFitting/BSplineFitter.h"

namespace epIllustration {

using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector;

namespace {

constexpr double kGatherTwoPi = 6.283185307179586;

epKernel::Entity* asEntity(epKernel::TransactedObject* o) { return dynamic_cast<epKernel::Entity*>(o); }

Layer* asLayer(epKernel::TransactedObject* o)
{
    epKernel::Entity* e = asEntity(o);
    return e ? Layer::getAsLayer(e) : nullptr;
}

bool isVectorKind(const Layer* layer) { return layer && (layer->isVectorLayer() || layer->isVectorUnderlayLayer()); }

// A planar spline gets z = 0, so the shape tests can use its points in 3D vector arithmetic.
Point pointAt(const krNUX::nuxCompactSpline& s, double u)
{
    double p[4] = {0, 0, 0, 0};
    s.eval(u, p);
    return Point(p[0], p[1], s.dim > 2 ? p[2] : 0.0);
}

// The z part of the cross product: positive when b turns counter-clockwise from a, zero when they
// are parallel.
double cross2(const Vector& a, const Vector& b) { return a[0] * b[1] - a[1] * b[0]; }

// The arc C -> P0 -> M -> P1 made to run counter-clockwise about +z.
void orientEnds(const Point& c, Point& p0, const Point& m, Point& p1)
{
    const Point loop[4] = {c, p0, m, p1};
    // The four corners vote by the sign of their turn, because one corner alone can mislead. For a
    // counter-clockwise arc of 270 degrees about the origin, from (1, 0) over (-0.7, 0.7) to (0,
    // -1), the corner at the centre turns clockwise and votes -1, but the other three give a sum
    // of 2 and the ends stay. A straight corner votes +1.
    int sum = 0;
    for (int k = 0; k < 4; ++k) {
        const Point& here = loop[k];
        const Point& next = loop[(k + 1) % 4];
        const Point& after = loop[(k + 2) % 4];
        sum += cross2(next - here, after - next) < 0.0 ? -1 : 1;
    }
    if (sum < 0)
        std::swap(p0, p1);
}

// The folder answers its children top first; records go bottom first, so a
// drawing painted in record order and a page imported from the records stack
// as the page does.
kr::vector<epKernel::Instance*> bottomFirst(kr::vector<epKernel::Instance*> children)
{
    std::reverse(children.begin(), children.end());
    return children;
}

// The layer's members come in no particular order; records go in the order
// the layer paints its strokes (its rasteriser's stroke inputs), so what is
// drawn over stays over. Strokes it does not paint (guides) follow.
kr::vector<epKernel::Entity*> inPaintOrder(Layer* layer, const kr::vector<epKernel::Entity*>& strokes)
{
    VectorLayer* v = VectorLayer::getAsVectorLayer(layer);
    epDC::DCOperator* painter = v ? v->getRasterizeVectorStrokesOperator() : nullptr;
    if (!painter)
        return strokes;
    // The members set keeps out painter inputs that were not asked for, and taken keeps an entity
    // that feeds two inputs from being listed twice. With strokes A, B, C and inputs C, A, C, X
    // the result is C, A, B.
    std::set<const epKernel::Entity*> members(strokes.begin(), strokes.end()), taken;
    kr::vector<epKernel::Entity*> out;
    const int n = painter->getNumInputs(vectorNames::roleVectorInputStroke());
    for (int i = 0; i < n; ++i) {
        epKernel::Entity* e = painter->getInputEntity(epDC::Role(vectorNames::roleVectorInputStroke(), i, true));
        if (e && members.count(e) && taken.insert(e).second)
            out.push_back(e);
    }
    for (epKernel::Entity* e : strokes)
        if (!taken.count(e))
            out.push_back(e);
    return out;
}

// The order of every layer of the page, bottom first, as the page stacks them.
std::map<const epKernel::Entity*, int> stackingOrder(epKernel::Group* page)
{
    std::map<const epKernel::Entity*, int> order;
    LayerGroup* root = page ? LayerGroup::getAsLayerGroup(page) : nullptr;
    if (!root)
        return order;
    int k = 0;
    // A child that does not resolve to a layer uses up no number. A layer met a second time keeps
    // its first, lower place, since emplace does not overwrite.
    for (epKernel::Instance* inst : bottomFirst(root->getChildren(false, true)))
        if (Layer* l = Layer::getLayer(inst))
            order.emplace(l, k++);
    return order;
}

}  // namespace

// ---------------------------------------------------------------- the walk

bool IDataExportVisitor::onPageVisit(epKernel::TransactedObject*, void*) { return true; }
// True from a callback lets the walk go on. False ends the whole walk, not just this branch,
// because each level hands it up to its caller.
bool IDataExportVisitor::onLayerFolderVisit(epKernel::TransactedObject*, void*) { return true; }
bool IDataExportVisitor::onLayerVisit(epKernel::TransactedObject*, void*) { return true; }
bool IDataExportVisitor::onVectorStrokeVisit(Layer*, epKernel::TransactedObject*, void*) { return true; }
bool IDataExportVisitor::filter(epKernel::TransactedObject*, void*) { return false; }

bool IDataExportVisitor::visitOnePage(epKernel::Group* pageRoot) { return pageRoot && _visitPage(pageRoot); }

bool IDataExportVisitor::_visitPage(epKernel::Group* root)
{
    if (!RootLayerGroup::getAsRootLayerGroup(root))
        return false;
    // A filtered object answers true, as if visited, so that its siblings still get their turn.
    if (filter(root, m_context))
        return true;
    if (!onPageVisit(root, m_context))
        return false;
    return _visitLayerGroup(root);
}

// The page root comes through here too, so the filter is asked about it twice and it gets a folder
// callback after its page callback.
bool IDataExportVisitor::_visitLayerGroup(epKernel::Group* folder)
{
    LayerGroup* group = folder ? LayerGroup::getAsLayerGroup(folder) : nullptr;
    if (!group)
        return false;
    if (filter(folder, m_context))
        return true;
    if (!onLayerFolderVisit(folder, m_context))
        return false;
    for (epKernel::Instance* child : bottomFirst(group->getChildren(true, false))) {
        // The folder test comes first so that a folder is descended into and not handled as a
        // layer. A child that is neither is passed over.
        if (LayerGroup* sub = LayerGroup::getLayerGroup(child)) {
            if (!_visitLayerGroup(sub))
                return false;
        } else if (Layer* layer = Layer::getLayer(child)) {
            if (!_visitLayer(layer))
                return false;
        }
    }
    return true;
}

bool IDataExportVisitor::_visitLayer(Layer* layer)
{
    if (filter(layer, m_context))
        return true;
    if (!onLayerVisit(layer, m_context))
        return false;
    // A layer that is not of a vector kind goes down as null, which answers false and ends the
    // walk. A filter therefore has to skip such layers if the ones after them are to be reached,
    // as both filters below do.
    return _visitVectorLayer(isVectorKind(layer) ? layer : nullptr);
}

bool IDataExportVisitor::_visitVectorLayer(Layer* layer)
{
    if (!layer)
        return false;
    // The second time the filter is asked about this layer, so a filter should give the same
    // answer when asked again.
    if (filter(layer, m_context))
        return true;
    kr::vector<epKernel::Entity*> strokes;
    // When no strokes can be listed the walk goes on with the next layer; the callback has already
    // seen this one, so its record stays, without curves.
    if (!vectorLayerAllStrokes(layer, strokes))
        return true;
    for (epKernel::Entity* stroke : inPaintOrder(layer, strokes))
        if (!_visitStroke(layer, stroke))
            return false;
    return true;
}

bool IDataExportVisitor::_visitStroke(Layer* layer, epKernel::Entity* stroke)
{
    if (!stroke)
        return false;
    if (filter(stroke, m_context))
        return true;
    return onVectorStrokeVisit(layer, stroke, m_context);
}

// ---------------------------------------------------------------- filling records

bool ExportCurvesVisitor::filter(epKernel::TransactedObject* object, void*)
{
    Layer* layer = asLayer(object);
    // Objects that do not resolve to a layer, such as strokes, pass. An underlay for which
    // isVectorLayer is false is skipped here, while the selected-layers filter lets it through.
    return layer && !layer->isVectorLayer();
}

bool ExportCurvesVisitor::onPageVisit(epKernel::TransactedObject* page, void*)
{
    epKernel::Entity* e = asEntity(page);
    if (RootLayerGroup* root = e ? RootLayerGroup::getAsRootLayerGroup(e) : nullptr) {
        kr::Reference<PageInfo> record = PageInfo::create(root, root->getDisplayName());
        // The list holds the reference and m_page only borrows the pointer, so the record has to
        // stay in the list while its layers are being filled.
        m_pages->push_back(record);
        m_page = record.get();
        // Without this, a stroke arriving before the new page's first layer would be added to a
        // layer of the previous page.
        m_layer = nullptr;
    }
    return true;
}

bool ExportCurvesVisitor::onLayerFolderVisit(epKernel::TransactedObject*, void*) { return true; }

bool ExportCurvesVisitor::onLayerVisit(epKernel::TransactedObject* object, void*)
{
    Layer* layer = asLayer(object);
    if (!isVectorKind(layer) || !m_page)
        return true;
    // A layer met again on the same page goes on filling the record it already has, so it does not
    // appear twice.
    if (LayerInfo* known = m_page->find(static_cast<epKernel::TransactedObject*>(layer))) {
        m_layer = known;
        return true;
    }
    kr::Reference<LayerInfo> record = LayerInfo::create(layer, layer->getDisplayName());
    record->setVisibility(layer->getVisibility());
    record->setLockStatus(layer->getLockState());
    // An underlay read back as a plain vector layer would change kind.
    if (!layer->isVectorLayer() && layer->isVectorUnderlayLayer())
        record->setLayerTypeInfo(LayerInfo::eVectorUnderlayLayer);
    m_page->push(record);
    m_layer = record.get();
    return true;
}

// A stroke that cannot be read, or that comes while no layer record is current, is left out and
// true is still returned, so one such stroke does not stop the export. A curve that fits no shape
// still gets its record, only without shape data.
bool ExportCurvesVisitor::onVectorStrokeVisit(Layer* layer, epKernel::TransactedObject* object, void*)
{
    epKernel::Entity* stroke = asEntity(object);
    VectorStrokeFacts facts;
    if (!stroke || !m_layer || !vectorStrokeFacts(layer, stroke, facts))
        return true;
    kr::Reference<IAnalyticCurveData> data;
    if (facts.curve && facts.curve->isValid() && facts.hasPolyline)
        data = recogniseShape(facts.polyline, facts.curve->getSpline());
    kr::Reference<CurveInfo> record = CurveInfo::create(stroke, facts.curve, data.get());
    if (facts.hasAttribute) {
        record->setColor(facts.colour[0], facts.colour[1], facts.colour[2], facts.colour[3]);
        // The record holds the full width and the brush its radius: a radius of 1.5 gives a width
        // of 3. Without brush parameters the width is not set.
        if (facts.hasBrushParams)
            record->setWidth(2.0 * facts.radius);
    }
    m_layer->push(record);
    return true;
}

// The same recognition as in onVectorStrokeVisit, for a single stroke and without making records.
// Null covers both a stroke that cannot be read and one that fits no shape.
kr::Reference<IAnalyticCurveData> ExportCurvesVisitor::createCurveData(Layer* layer,
                                                                      epKernel::TransactedObject* object)
{
    epKernel::Entity* stroke = asEntity(object);
    VectorStrokeFacts facts;
    if (!layer || !isVectorKind(layer) || !stroke || !vectorStrokeFacts(layer, stroke, facts))
        return nullptr;
    if (!facts.curve || !facts.curve->isValid() || !facts.hasPolyline)
        return nullptr;
    return recogniseShape(facts.polyline, facts.curve->getSpline());
}

kr::Reference<IAnalyticCurveData> ExportCurvesVisitor::recogniseShape(const kr::vector<Point2>& pts,
                                                                     const krNUX::nuxCompactSpline& curve)
{
    const int n = pts.size();
    if (n < 2)
        return nullptr;
    const int last = getLastColinearPoint(pts, 0);
    const double tol = epCommonModel::KCurveFit::getFitTolerance(pts);
    // One straight run over all the points is a line. Its ends come from the points, not from the
    // spline, so this case works before the spline is checked for spans.
    if (last >= n - 1) {
        Point2 a, b;
        getLineSegment(pts, 0, n - 1, a, b);
        return kr::Reference<IAnalyticCurveData>(LineData::create(a.asPoint(), b.asPoint()).get());
    }
    // Goes from one straight run to the next. A single segment is what sampling a round shape
    // gives and passes, but a run of several segments as long as the tolerance or longer means a
    // truly straight part, so the stroke is no circle or ellipse. The loop ends because the next
    // run's end equals its start at the last point.
    for (int from = 0, to = last; from < to;) {
        if (to > from + 1) {
            Point2 a, b;
            getLineSegment(pts, from, to, a, b);
            if (krLinear::distance(a, b) >= tol)
                return nullptr;
        }
        from = to;
        to = getLastColinearPoint(pts, to);
    }
    // From here on the spline has to give the end points, which it cannot do without a span.
    if (curve.numSpans <= 0)
        return nullptr;
    double lo = 0.0, hi = 0.0;
    curve.getDomain(lo, hi);
    Point p0 = pointAt(curve, lo), p1 = pointAt(curve, hi);
    const Vector z(0, 0, 1), x(1, 0, 0);

    Point2 centre;
    double radius = 0.0;
    // The circle is tried before the ellipse, so a round stroke gets circle or arc data and not an
    // ellipse with equal axes. Ends that compare equal make it a full circle.
    if (TolvaneCM::BSplineFitter::isCircle2D(pts, tol, centre, radius, true)) {
        const Point c(centre[0], centre[1], 0.0);
        if (p0 == p1)
            return kr::Reference<IAnalyticCurveData>(CircleData::create(c, krLinear::Normal(0, 0, 1), radius).get());
        // Arcs are stored counter-clockwise about +z, so the ends of a clockwise stroke are
        // swapped before the angles are taken: a quarter drawn from (0, 1) to (1, 0) about the
        // origin is kept as (1, 0) to (0, 1). The point at mid-parameter tells which way round the
        // arc goes, which the two ends alone cannot.
        orientEnds(c, p0, pointAt(curve, 0.5 * (lo + hi)), p1);
        const double a0 = angleTo(x, p0 - c, z), a1 = angleTo(x, p1 - c, z);
        return kr::Reference<IAnalyticCurveData>(
            ArcData::create(c, krLinear::Normal(0, 0, 1), radius, a0, a1, Point(c[0] + radius, c[1], c[2])).get());
    }
    krLinear::Vector2 axis1(1, 0), axis2(0, 1);
    if (TolvaneCM::BSplineFitter::isEllipse2D(pts, tol, centre, axis1, axis2, false, true)) {
        // The longer axis has to be the major one, so that the ratio b / a stays at 1 or below:
        // lengths 3 and 5 are swapped and give 0.6.
        if (axis2.length() > axis1.length())
            std::swap(axis1, axis2);
        const double a = axis1.length(), b = axis2.length();
        // Written as a negated test so that it turns away a NaN as well as zero, before a becomes
        // the divisor.
        if (!(a > 0.0))
            return nullptr;
        const Point c(centre[0], centre[1], 0.0);
        const Vector major(axis1[0], axis1[1], 0.0);
        double start = 0.0, end = kGatherTwoPi;
        // A closed stroke keeps the full turn. For an open one the angles are converted with both
        // axis lengths, since on an ellipse the angle seen from the centre is not the parameter:
        // with a = 2 and b = 1 the point at parameter 45 degrees is seen at about 26.6 degrees.
        if (p0 != p1) {
            orientEnds(c, p0, pointAt(curve, 0.5 * (lo + hi)), p1);
            start = convertAngle(angleTo(major, p0 - c, z), a, b, true);
            end = convertAngle(angleTo(major, p1 - c, z), a, b, true);
        }
        return kr::Reference<IAnalyticCurveData>(
            EllipseData::create(c, krLinear::Normal(0, 0, 1), major, b / a, start, end).get());
    }
    return nullptr;
}

// The index of the last point of the straight run beginning at start. For (0,0), (1,0), (2,0),
// (2,1) from 0 the direction is (1,0); the step to (2,0) has cross product 0, the step to (2,1)
// has 1, so the answer is 2. While start is before the last point the answer is greater than
// start, which the loop in recogniseShape relies on to end.
int ExportCurvesVisitor::getLastColinearPoint(const kr::vector<Point2>& pts, int start)
{
    const int n = pts.size();
    if (start >= n - 1)
        return start;
    int a = start + 1;
    while (a < n && krLinear::distance(pts[a], pts[start]) < 1e-6)
        ++a;
    // All remaining points coincide with the start, which counts as a run to the end; a stroke of
    // identical points so takes the line branch.
    if (a >= n)
        return n - 1;
    // The direction stays that of the first distinct step. Later steps are compared with it and
    // not with their neighbour, so a slow bend cannot pass as straight through many tiny turns.
    const krLinear::Vector2 d = pts[a] - pts[start];
    for (int i = a + 1; i < n; ++i) {
        // A step between near-equal points has no usable direction, so the point joins the run
        // without being tested.
        if (krLinear::distance(pts[i], pts[a]) < 1e-6)
            continue;
        const krLinear::Vector2 e = pts[i] - pts[a];
        // The cross product grows with the lengths of both steps, so this is not a pure angle
        // test. A step straight back also gives 0 and stays in the run.
        if (std::fabs(d[0] * e[1] - d[1] * e[0]) >= 1e-6)
            return i - 1;
        a = i;
    }
    return n - 1;
}

// The ends come from the bounding box, so a stroke that doubles back is covered in full: (0,0),
// (5,0), (3,0) gives (0,0) to (5,0). The first end is the one with the smaller x, whichever way
// the stroke was drawn.
void ExportCurvesVisitor::getLineSegment(const kr::vector<Point2>& pts, int from, int to, Point2& a, Point2& b)
{
    a = pts[from];
    b = pts[from];
    for (int i = from + 1; i <= to; ++i) {
        a.set(std::min(a[0], pts[i][0]), std::min(a[1], pts[i][1]));
        b.set(std::max(b[0], pts[i][0]), std::max(b[1], pts[i][1]));
    }
    const krLinear::Vector2 run = pts[to] - pts[from], box = b - a;
    // The box diagonal from lowest to highest corner fits only a rising line. For (0,4) to (3,0)
    // the run (3,-4) and the box (3,4) have cross product 24, so the y values are exchanged and
    // the ends become (0,4) and (3,0).
    if (std::fabs(run[0] * box[1] - run[1] * box[0]) > 1e-6) {
        const double ay = a[1];
        a.set(a[0], b[1]);
        b.set(b[0], ay);
    }
}

bool ExportCurvesVisitor::visitSelectedCurve(epKernel::Document* document, epKernel::OccurrenceRoot* root)
{
    epKernel::SelectionSet* selection = root ? root->getSelectionSet() : nullptr;
    epKernel::Group* page = document ? document->getDefaultGroup() : nullptr;
    if (!selection || !page)
        return false;
    const std::map<const epKernel::Entity*, int> order = stackingOrder(page);
    // Owners by their place in the page's stack; the selection order holds
    // within one owner.
    std::map<std::pair<int, const epKernel::Entity*>, kr::vector<epCommonModel::NurbsCurve*>> byOwner;
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next()) {
        epKernel::Entity* e = (*it)->getEntityOcc().getEntityPointer();
        epCommonModel::NurbsCurve* curve = e ? epCommonModel::NurbsCurve::getAsNurbsCurve(e) : nullptr;
        if (!curve || !curve->isValid())
            continue;
        const epKernel::Entity* owner = curve->getOwner();
        auto at = order.find(owner);
        // An owner that is not on the page is placed after those that are: with three layers
        // numbered 0 to 2 it gets 3. The pointer in the key keeps several such owners apart.
        byOwner[{at == order.end() ? int(order.size()) : at->second, owner}].push_back(curve);
    }
    if (byOwner.empty())
        return false;
    // The page record is made only once a usable curve is known to be selected, so an empty
    // selection leaves the list as it was.
    if (filter(page, m_context) || !onPageVisit(page, m_context))
        return false;
    int counted = 0;
    for (auto& [key, curves] : byOwner) {
        Layer* layer = Layer::getAsLayer(const_cast<epKernel::Entity*>(key.second));
        if (!layer || filter(layer, m_context))
            continue;
        if (!onLayerVisit(layer, m_context))
            return false;
        // When a subclass's filter admits an underlay, it gets its layer record here but no
        // curves.
        if (!layer->isVectorLayer())
            continue;
        for (epCommonModel::NurbsCurve* curve : curves) {
            if (filter(curve, m_context))
                continue;
            // The selection holds curves while the callback takes strokes, so the stroke is looked
            // up through its layer; a curve without one is passed over.
            epKernel::Entity* stroke = vectorLayerStrokeOfCurve(layer, curve);
            if (!stroke)
                continue;
            if (!onVectorStrokeVisit(layer, stroke, m_context))
                return false;
            ++counted;
        }
    }
    return counted > 0;
}

// Takes the place of the parent's filter and does not call it, which is how underlays get through.
// Without a root group every layer is skipped.
bool ExportSelectedLayersVisitor::filter(epKernel::TransactedObject* object, void*)
{
    Layer* layer = asLayer(object);
    if (!layer)
        return false;
    if (!isVectorKind(layer))
        return true;
    RootLayerGroup* root = m_root ? RootLayerGroup::getAsRootLayerGroup(m_root) : nullptr;
    if (!root)
        return true;
    kr::vector<epKernel::Instance*> instances;
    // Selection is kept per instance and not per layer, so the first instance stands for the
    // layer, and a layer without instances counts as not selected. A layer is also taken when a
    // parent of it is selected.
    layer->getAllInstancedBy(instances);
    if (instances.empty())
        return true;
    return !(root->isLayerSelected(instances[0]) || root->isLayerSelectedViaParent(instances[0]));
}

// ---------------------------------------------------------------- entry points

int gatherAllStrokeCurves(epKernel::Group* pageRoot, PageInfoList& pages)
{
    if (!pageRoot)
        return -1;
    ExportCurvesVisitor v(pages);
    // The walk's own result is not used. The number returned is the size of the list, which
    // includes records it held before the call.
    v.visitOnePage(pageRoot);
    return pages.size();
}

int gatherAllStrokeCurves(epKernel::Document*, PageInfoList& pages)
{
    pages.clear();
    return 0;
}

int gatherSelectedStrokeCurves(epKernel::Document* document, epKernel::OccurrenceRoot* root, PageInfoList& pages)
{
    ExportCurvesVisitor v(pages);
    // When no curve was taken the answer is 0 and not the size of the list, which may hold earlier
    // records.
    return v.visitSelectedCurve(document, root) ? pages.size() : 0;
}

int gatherSelectedLayers(epKernel::Group* pageRoot, PageInfoList& pages)
{
    if (!pageRoot)
        return -1;
    ExportSelectedLayersVisitor v(pageRoot, pages);
    v.visitOnePage(pageRoot);
    return pages.size();
}

}  // namespace epIllustration
