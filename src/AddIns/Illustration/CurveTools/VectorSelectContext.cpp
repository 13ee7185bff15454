/*
 * Keeps a vector layer's selection tool in step with the selection set, the undo history and the
 * layer's curves, and cuts curves into pieces. breakCurve turns two positions into a list of cuts,
 * breakCurveInternal trims the pieces from a copy of the spline, and pieceAttribute gives a piece
 * its share of the stroke's stamp points. Tools on one layer share a table of counted holds on the
 * old-curve flag, so a hold needs a matching release. The handles tool keeps a reference to the
 * context, forwards calls to it and passes its undo and redo signal on.
 */
#include "AddIns/Illustration/CurveTools/VectorSelectContext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/RegionRepairKit.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"

namespace epIllustration {

namespace {

// Null for a missing layer or an evaluation context of another type, which callers take as having
// no flag to hold. The pointer is also the key of the hold table, so a release finds its hold only
// while the layer gives out the same info object.
epCommonModel::KCurveCmCtxtInfo* curveInfoOf(VectorLayer* layer)
{
    if (!layer)
        return nullptr;
    auto* context = dynamic_cast<epCommonModel::CMEvaluationContext*>(layer->getEvaluationContext(nullptr, nullptr));
    return context ? context->getKCurveInfo() : nullptr;
}

struct Hold {
    int count = 0;
    bool saved = true;
};

// Shared by the tools of all layers; an entry lives only while its count is above zero.
std::map<epCommonModel::KCurveCmCtxtInfo*, Hold>& holds()
{
    static std::map<epCommonModel::KCurveCmCtxtInfo*, Hold> table;
    return table;
}

}  // namespace

kr::Reference<VectorStrokeAttributeBase> pieceAttribute(VectorLayer* layer, VectorStrokeAttributeBase* source,
                                                        double lo, double hi)
{
    if (!layer || !source)
        return kr::Reference<VectorStrokeAttributeBase>();
    kr::Reference<VectorStrokeAttributeBase> copy =
        layer->createVectorStrokeAttribute(kr::Reference<VectorStrokeAttributeBase>(source), 0.0, 1.0);
    // A whole-curve range needs no change to the stamp points, and a range of almost no width
    // would make the division by hi - lo below blow up.
    if (copy.isNull() || hi - lo <= 1e-12 || (lo <= 1e-12 && hi >= 1.0 - 1e-12))
        return copy;
    // The layer's own cut keeps every stamp point unless both ends fall on
    // one; a piece takes those of its range only.
    StampPoints points;
    points.setUseDefaultStampPoints(false);
    auto carry = [&](double t, const StampPoint& from) {
        points.addStampPoint(StampPoint(t, from.getPressure(), from.getSizeFactor(), from.getIntensityFactor()), false);
    };
    int nearest = -1;
    // Larger than any distance between two parameters in [0, 1], so the first stamp point seen
    // becomes the nearest.
    double gap = 2.0;
    int taken = 0;
    for (int i = 0; i < source->getNumOfSPs(); ++i) {
        const double t = source->getStampPoint(i).getParam();
        if (t >= lo - 1e-9 && t <= hi + 1e-9) {
            // Rescales to the piece: for the range [0.25, 0.75] a stamp at 0.3 lands at (0.3 -
            // 0.25) / 0.5 = 0.1. The clamp pulls in stamps that the 1e-9 margin lets through just
            // outside the range.
            carry(std::clamp((t - lo) / (hi - lo), 0.0, 1.0), source->getStampPoint(i));
            ++taken;
        }
        if (const double d = std::abs(t - 0.5 * (lo + hi)); d < gap) {
            gap = d;
            nearest = i;
        }
    }
    // With no stamp in the range, the one nearest its middle is placed at both ends. For stamps at
    // 0 and 1 and the piece [0.4, 0.5], the middle is 0.45, so both ends take the values of the
    // stamp at 0.
    if (taken == 0 && nearest >= 0) {
        carry(0.0, source->getStampPoint(nearest));
        carry(1.0, source->getStampPoint(nearest));
    }
    // A source without stamp points leaves the copy's own settings alone instead of giving it an
    // empty list with the defaults switched off.
    if (source->getNumOfSPs() > 0)
        copy->setStampPoints(points);
    return copy;
}

void holdOldCurveCompatibleOff(VectorLayer* layer)
{
    epCommonModel::KCurveCmCtxtInfo* info = curveInfoOf(layer);
    if (!info)
        return;
    Hold& h = holds()[info];
    // Only the first hold saves the flag; a later one would read the false set here and lose the
    // layer's own value.
    if (h.count++ == 0)
        h.saved = info->getOldCurveCompatible();
    info->setOldCurveCompatible(false);
}

void releaseOldCurveCompatible(VectorLayer* layer)
{
    epCommonModel::KCurveCmCtxtInfo* info = curveInfoOf(layer);
    auto it = info ? holds().find(info) : holds().end();
    if (it == holds().end())
        return;
    // With two tools on a layer, the first release takes the count from 2 to 1 and leaves the flag
    // off; the second puts the saved value back and drops the entry, so the next hold saves
    // afresh.
    if (--it->second.count == 0) {
        info->setOldCurveCompatible(it->second.saved);
        holds().erase(it);
    }
}

kr::Reference<VectorSelectContext> VectorSelectContext::create(epKernel::OperationContext* parent, VectorLayer* layer)
{
    kr::Reference<VectorSelectContext> made(new VectorSelectContext(layer));
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

VectorSelectContext* VectorSelectContext::getAsVectorSelectContext(epKernel::OperationContext* context)
{
    return dynamic_cast<VectorSelectContext*>(context);
}

VectorSelectContext::VectorSelectContext(VectorLayer* layer) : KCurveILContext(layer)
{
    // The layer is remembered only if a hold was taken, so the destructor cannot release a hold
    // that belongs to another tool.
    if (curveInfoOf(layer)) {
        m_flagLayer = layer;
        holdOldCurveCompatibleOff(layer);
    }
}

VectorSelectContext::~VectorSelectContext()
{
    // The layer may have gone before the tool.
    if (m_flagLayer && getVectorLayer() == m_flagLayer)
        releaseOldCurveCompatible(m_flagLayer);
}

krString::DynamicIString VectorSelectContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("Vector Select Operation", krString::UTF8Encoding));
}

bool VectorSelectContext::doStart() { return KCurveILContext::doStart(); }

VectorSelectContext::EApplyResult VectorSelectContext::doApply(EApplyOption option)
{
    return OperationContext::doApply(option);
}

epKernel::SelectionSet* VectorSelectContext::getSelectionSet() const
{
    epKernel::OccurrenceRoot* root = getOccurrenceRoot();
    return root ? root->getSelectionSet() : nullptr;
}

void VectorSelectContext::doEnd(bool aborted)
{
    // Fetched before the base class ends the operation, as it is needed again afterwards. The
    // signals are disconnected first so that ending does not call back into this tool.
    epKernel::SelectionSet* selection = getSelectionSet();
    if (selection)
        selection->sigChanged.disconnect(this);
    if (epKernel::OccurrenceRoot* root = getOccurrenceRoot())
        if (epKernel::Instance* shown = root->getInstance())
            if (RootLayerGroup* page = RootLayerGroup::getAsRootLayerGroup(shown->getGroup()))
                page->getSelectSignal().disconnect(this);
    KCurveILContext::doEnd(aborted);
    // The abort rolled back what the items may name.
    if (aborted && selection)
        selection->clear();
}

bool VectorSelectContext::undo()
{
    const bool done = KCurveILContext::undo();
    // Sent after the base class is done, so listeners read the restored state, and sent even if it
    // reports that nothing was undone.
    undoRedoSignal.emit();
    return done;
}

bool VectorSelectContext::redo()
{
    const bool done = KCurveILContext::redo();
    undoRedoSignal.emit();
    return done;
}

void VectorSelectContext::txnModify()
{
    // A refused modification returns here and so keeps the selection.
    if (!canDoModification(true))
        return;
    KCurveILContext::txnModify();
    if (epKernel::SelectionSet* selection = getSelectionSet())
        selection->clear();
}

void VectorSelectContext::cleanupDataModel() { vectorLayerCleanupDataModel(getVectorLayer()); }

void VectorSelectContext::updateCurve(epCommonModel::KCurveOperator* op, const kr::vector<krLinear::Point2>& points)
{
    if (op && !points.empty())
        op->updateTessAndPins(points);
}

kr::set<epCommonModel::CurveSegmentSelectionSubItem*> VectorSelectContext::getCurveSegments() const
{
    kr::set<epCommonModel::CurveSegmentSelectionSubItem*> out;
    epKernel::SelectionSet* selection = getSelectionSet();
    if (!selection)
        return out;
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next())
        if (getOper(*it))
            if (epCommonModel::CurveSegmentSelectionSubItem* segment = getCurveSegment(*it))
                out.insert(segment);
    return out;
}

int VectorSelectContext::getSegments(epCommonModel::KCurveOperator* op,
                                     kr::vector<epCommonModel::CurveSegmentData*>& out) const
{
    // Rebuilt from the selection at each call. Deletion and duplication test the returned count to
    // learn whether a curve is selected only in part.
    out.clear();
    for (epCommonModel::CurveSegmentSelectionSubItem* segment : getCurveSegments()) {
        epCommonModel::CurveSegmentData* data = segment->getData();
        if (data && epCommonModel::KCurveOperator::getCurveOperator(data->getBaseCurve()) == op)
            out.append(data);
    }
    return out.size();
}

// True keeps an entity out of what gatherSelection collects, so it is neither deleted nor
// duplicated by itself. That holds for a fill region, a direct input of a fill warp operator, and
// a point with at least one predecessor edge. Other entities with predecessors, such as curves,
// are not subordinate on that ground.
bool VectorSelectContext::isSubordinateEntity(epKernel::Entity* entity)
{
    if (!entity)
        return false;
    if (isVectorFillRegion(entity))
        return true;
    epDC::DCGroup* group = epDC::DCGroup::getAsDCGroup(entity->getMembership());
    if (!group)
        return false;
    if (immediateSuccessorIsFillWarpOp(entity))
        return true;
    if (!dynamic_cast<epCommonModel::Point3d*>(entity))
        return false;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(entity, begin, end);
    return begin != end;
}

bool VectorSelectContext::immediateSuccessorIsFillWarpOp(epKernel::Entity* entity)
{
    epDC::DCGroup* group = entity ? epDC::DCGroup::getAsDCGroup(entity->getMembership()) : nullptr;
    if (!group)
        return false;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getSuccessorIterators(entity, begin, end);
    // Looks one edge ahead only; a warp operator further down the graph does not count.
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        if (isFillWarpOperator(group->getEntity(epKernel::EntityKey(e->second))))
            return true;
    return false;
}

bool VectorSelectContext::breakCurve(epCommonModel::KCurveOperator* op, int i0, double t0, int i1, double t1,
                                     kr::vector<epCommonModel::KCurveOperator*>& out)
{
    if (!op || !op->getTess())
        return true;
    // Cuts given in either order mean the same stretch.
    if (i1 < i0 || (i1 == i0 && t1 < t0)) {
        std::swap(i0, i1);
        std::swap(t0, t1);
    }
    const int n = op->getTess()->getNumVertices();
    kr::vector<int> indices;
    kr::vector<double> params;
    // A cut at the very start would leave an empty first piece. With 100 vertices, a stretch from
    // (20, 0.2) to (50, 0.5) gives the indices 20, 50, 99 and the parameters 0.2, 0.5, 1.
    if (i0 > 0 && t0 > 1e-6) {
        indices.push_back(i0);
        params.push_back(t0);
    }
    // An equal second cut would make an empty piece.
    if (i1 + 1 < n && 1.0 - t1 > 1e-6 && !(params.size() == 1 && t1 - t0 <= 1e-6)) {
        indices.push_back(i1);
        params.push_back(t1);
    }
    if (indices.empty())
        return true;
    indices.push_back(n - 1);
    params.push_back(1.0);
    // Two cuts make the stretch the middle piece, 1. With one cut, a stretch from the curve's
    // start has i0 = 0 and is piece 0, while one reaching the end has n - i1 - 1 = 0 and is piece
    // 1. Two equal cuts count as one, and the side with fewer vertices stays: at index 30 of 100,
    // 30 < 69 gives piece 0.
    const int keep = indices.size() == 2 && i0 < n - i1 - 1 ? 0 : 1;
    return breakCurveInternal(op, indices, params, keep, out);
}

bool VectorSelectContext::breakCurveInternal(epCommonModel::KCurveOperator* op, kr::vector<int> indices,
                                             kr::vector<double> params, int keep,
                                             kr::vector<epCommonModel::KCurveOperator*>& out,
                                             kr::vector<int>* madePieces)
{
    // `out` and `madePieces` run in parallel, and entry 0 is `op` with piece `keep`. Both are
    // filled before the checks, so an early return still hands back `op`.
    out.clear();
    out.push_back(op);
    if (madePieces) {
        madePieces->clear();
        madePieces->push_back(keep);
    }
    if (indices.size() <= 1)
        return true;
    VectorLayer* layer = getVectorLayer();
    epCommonModel::NurbsCurve* curve = op->getFirstNurbs();
    if (!layer || !curve)
        return true;
    kr::Reference<VectorStrokeAttributeBase> base(KCurveUtil::getVectorStrokeAttribute(op, layer));
    VectorStroke* stroke = layer->getVectorStroke(curve);
    const bool guide = stroke && stroke->isGuideCurve();
    // The pieces are trimmed from this copy over [0, 1], so putting the kept piece on the curve
    // does not disturb the pieces cut after it.
    krNUX::nuxCompactSpline spline = curve->getSpline();
    krNUX::reparameterise(spline, 0.0, 1.0);
    double lo = 0.0;
    int previous = 0;
    for (int k = 0; k < static_cast<int>(indices.size()); ++k) {
        const double hi = params[k];
        krNUX::nuxCompactSpline piece = spline;
        bool changed = false;
        // A piece the kernel cannot cut is left out, never a second whole curve.
        if (hi - lo <= 1e-9 || !krNUX::trim(piece, lo, hi, changed)) {
            // Steps past the dropped piece, so the next one starts at its own cut and does not
            // grow backwards.
            lo = hi;
            previous = indices[k];
            continue;
        }
        krNUX::reparameterise(piece, 0.0, 1.0);
        kr::vector<krLinear::Point2> points;
        // Follows the density of the old tessellation: a piece from index 20 to 50 gets 31 points,
        // a short one at least 8.
        TolvaneCM::tesselateSpline(piece, std::max(8, indices[k] - previous + 1), points);
        kr::Reference<VectorStrokeAttributeBase> part = pieceAttribute(layer, base.get(), lo, hi);
        if (static_cast<int>(k) == keep) {
            curve->replaceSpline(piece);
            op->updateTessAndPins(points);
            layer->setVectorStrokeAttribute(curve, part);
        } else if (epCommonModel::KCurveOperator* made =
                       KCurveUtil::createKCurveStroke(layer, points, part.get(), guide)) {
            // The stroke was built from sampled points; the trimmed spline replaces its curve so
            // that the piece keeps the exact shape.
            if (epCommonModel::NurbsCurve* c = made->getFirstNurbs())
                c->replaceSpline(piece);
            out.push_back(made);
            if (madePieces)
                madePieces->push_back(k);
        }
        lo = hi;
        previous = indices[k];
    }
    // The segment manager learns of the pieces before the regions are repaired, so the repair
    // works on the curves as they now are.
    if (epCommonModel::CurveSegmentManager* segments = layer->getCurveSegmentManager())
        epCommonModel::RegionRepairKit::replaceCurves(*segments, out);
    layer->repairRegions();
    return true;
}

VectorSelectHandlesTool::VectorSelectHandlesTool(VectorSelectContext* tool) : m_tool(tool)
{
    // Set before connecting, because the relay dereferences its owner. The reference in m_tool
    // keeps the context alive until the destructor has disconnected the relay.
    m_relay.owner = this;
    m_tool->undoRedoSignal.connect(&m_relay, &Relay::undoRedo);
}

VectorSelectHandlesTool::~VectorSelectHandlesTool()
{
    m_tool->undoRedoSignal.disconnect(&m_relay);
}

epKernel::OperationContext::EApplyResult VectorSelectHandlesTool::apply(const char* name)
{
    return m_tool->apply(krString::intern_dynamic(krString::IString(name, krString::UTF8Encoding)));
}

void VectorSelectHandlesTool::breakCurve(epCommonModel::KCurveOperator* op, int i0, double t0, int i1, double t1,
                                         kr::vector<epCommonModel::KCurveOperator*>& out)
{
    // The handles list only the pieces that left `op`.
    kr::vector<epCommonModel::KCurveOperator*> all;
    m_tool->breakCurve(op, i0, t0, i1, t1, all);
    out.clear();
    // Starts at 1 because entry 0 is `op`. When nothing needed cutting, `all` stays empty and so
    // does `out`.
    for (int i = 1; i < static_cast<int>(all.size()); ++i)
        out.push_back(all[i]);
}

// The active layer of the page on view, which can differ from the layer the tool works on; null if
// a link of the chain is missing.
epDC::DCGroup* VectorSelectHandlesTool::getActiveVectorLayer()
{
    epKernel::OccurrenceRoot* root = m_tool->getOccurrenceRoot();
    epKernel::Instance* shown = root ? root->getInstance() : nullptr;
    RootLayerGroup* page = shown ? RootLayerGroup::getAsRootLayerGroup(shown->getGroup()) : nullptr;
    epKernel::Instance* active = page ? page->getActiveLayer() : nullptr;
    return active ? VectorLayer::getVectorLayer(active) : nullptr;
}

epCommonModel::CurveSegmentManager* VectorSelectHandlesTool::getCurveSegmentManager()
{
    VectorLayer* layer = m_tool->getVectorLayer();
    return layer ? layer->getCurveSegmentManager() : nullptr;
}

void VectorSelectHandlesTool::setDragMode(bool on)
{
    if (VectorLayer* layer = m_tool->getVectorLayer())
        if (Illustration* document = Illustration::getAsIllustration(layer->getDocument()))
            document->setDragMode(on);
}

}  // namespace epIllustration
