/*
 * Joins two curves of a vector layer, or two places on one curve, with a fitted piece between a
 * start and an end vertex. doStart makes the proxies that the picks need; setStartPoint and
 * setEndPoint bind them to curves and snap to polyline vertices, while the preview setters show a
 * trial piece until an end is set. computeFillCurve fits the piece, computeFullCurve adds the kept
 * parts, and updateCurves writes the result into the start curve and deletes a separate end curve.
 * doEnd commits or restores. Undo swaps the picks with the saved state, then txnModify rebinds the
 * proxies.
 */
#include "AddIns/Illustration/CurveTools/KCurveCombineContext.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/CurveGeometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/RegionRepairKit.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "AddIns/Illustration/VectorUtilities/WobbleFreeProxy.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "StrokeFitting/DmeFitter.h"
#include "StrokeFitting/StrokeGeometry.h"

namespace epIllustration {

using epCommonModel::KCurveOperator;
using epCommonModel::NurbsCurve;
using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector2;

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// Inserted-point counts stay within what a curve can hold.
constexpr double kMaxInserted = 4096.0;

// Turns an estimate into a usable count by dropping the fraction and limiting the range: 7.9 gives
// 7, -2 gives 0 and 5000 gives 4096.
int insertedCount(double wanted)
{
    // Has to come before the clamp: NaN would pass through std::clamp, and casting it to int is
    // undefined.
    if (!std::isfinite(wanted))
        return 0;
    return static_cast<int>(std::clamp(wanted, 0.0, kMaxInserted));
}

// Null covers no layer, no context and a context of another class. Callers take it to mean that
// there is no setting to hold.
epCommonModel::KCurveCmCtxtInfo* evaluationOf(VectorLayer* layer)
{
    auto* context =
        layer ? dynamic_cast<epCommonModel::CMEvaluationContext*>(layer->getEvaluationContext(nullptr, nullptr))
              : nullptr;
    return context ? context->getKCurveInfo() : nullptr;
}

// The holds on one evaluation context: how many are outstanding, and the setting found before the
// first of them.
struct RefitHold {
    int count = 0;
    bool saved = true;
};

// Shared by all tools, so that two of them working on the same evaluation context count together.
// An entry lives from the first hold to the last release.
std::map<epCommonModel::KCurveCmCtxtInfo*, RefitHold>& refitHolds()
{
    static std::map<epCommonModel::KCurveCmCtxtInfo*, RefitHold> table;
    return table;
}

// Passing the old value as the fallback lets callers write x = firstSpline(curve, x): a null curve
// or an invalid spline then leaves x as it was.
krNUX::nuxCompactSpline firstSpline(KCurveOperator* op, const krNUX::nuxCompactSpline& otherwise)
{
    NurbsCurve* c = op ? op->getFirstNurbs() : nullptr;
    return c && c->isValid() ? c->getSpline() : otherwise;
}

// Gives 0 for null, which calDirFlags rejects together with curves made of several pieces.
int nurbsCount(KCurveOperator* op)
{
    kr::vector<NurbsCurve*> curves;
    if (op)
        op->getNurbsCurves(curves);
    return curves.size();
}

Point2 evalSpline(const krNUX::nuxCompactSpline& s, double t)
{
    double p[4] = {0, 0, 0, 0};
    s.eval(t, p);
    // The first two components are taken as x and y; the others are ignored.
    return Point2(p[0], p[1]);
}

// The parameter of the spline's point nearest to p.
double nearestParam(const krNUX::nuxCompactSpline& s, const Point2& p)
{
    // The projection is a method of NurbsCurve, so the spline is wrapped in a temporary one. When
    // that cannot be made the answer is parameter 0.
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(s, nullptr, 6);
    return curve.isNull() ? 0.0 : curve->project(Point(p[0], p[1], 0.0));
}

// Whether the kept part runs forward, judged by the crossings on the curve.
bool forwardByCrossings(const krNUX::nuxCompactSpline& s, const kr::vector<double>& params, const Point2& at)
{
    // Forward means that the part from the curve's beginning up to the picked point is kept.
    // params must be non-empty and sorted. With a single crossing at 0.6, a pick at 0.4 lies
    // before it and gives true, and a pick at 0.8 gives false, so the kept part lies away from the
    // crossing.
    const double d = nearestParam(s, at);
    if (params.size() == 1)
        return !(d > params[0]);
    // Finds the first crossing at or after the pick. None means the pick is beyond the last
    // crossing, so the far part is kept; the very first means that no crossing precedes the pick.
    auto it = std::lower_bound(params.begin(), params.end(), d);
    if (it == params.end())
        return false;
    if (it == params.begin())
        return true;
    // Between two crossings the nearer one decides, measured in the plane and not by parameter.
    // Nearer to the later crossing, or equally near, means forward.
    const Point2 before = evalSpline(s, *(it - 1)), after = evalSpline(s, *it);
    return !(krLinear::distance2(before, at) < krLinear::distance2(after, at));
}

// gaps[i] is the number of points to insert between anchors i and i + 1, so gaps holds one entry
// fewer than anchors. A failed solve returns an empty list, which the callers' loops turn into no
// curve.
kr::vector<Point2> fit(const kr::vector<Point2>& anchors, const kr::vector<int>& gaps)
{
    kr::vector<Point2> out;
    if (anchors.size() < 2)
        return anchors;
    TolvaneCM::SimpleDmeFitter fitter;
    fitter.setPntsDistribution(gaps);
    if (!fitter.solve(anchors, out))
        out.clear();
    return out;
}

}  // namespace

void holdRefitSimilarityOff(VectorLayer* layer)
{
    epCommonModel::KCurveCmCtxtInfo* context = evaluationOf(layer);
    if (!context)
        return;
    RefitHold& h = refitHolds()[context];
    // Only the first hold saves the setting. With true at the start, hold one saves true and hold
    // two just raises the count to 2; had it saved as well, it would have stored the false set by
    // hold one, and the last release would restore that.
    if (h.count++ == 0)
        h.saved = context->getCheckRefitSimilarity();
    context->setCheckRefitSimilarity(false);
}

void releaseRefitSimilarity(VectorLayer* layer)
{
    epCommonModel::KCurveCmCtxtInfo* context = evaluationOf(layer);
    // A release without a matching hold finds no entry and changes nothing.
    auto it = context ? refitHolds().find(context) : refitHolds().end();
    if (it == refitHolds().end())
        return;
    // With two holds, the first release goes from 2 to 1 and leaves the check off; the second
    // reaches 0 and restores the setting. The entry is erased last because the saved value is read
    // from it.
    if (--it->second.count == 0) {
        context->setCheckRefitSimilarity(it->second.saved);
        refitHolds().erase(it);
    }
}

// ---------------------------------------------------------------- undo

kr::Reference<epKernel::ITxnState> KCurveCombineContext::KCurveCombineContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new KCurveCombineContextTxnState());
}

bool KCurveCombineContext::KCurveCombineContextTxnState::cache(void* object, ETxnStateType type)
{
    const bool cached = KCurveILContextTxnState::cache(object, type);
    // The void pointer is read as a TransactedObject before the downcast. Casting it straight to
    // the tool would skip the address adjustment between base and derived object.
    auto* tool = static_cast<KCurveCombineContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_startIndex = tool->m_startIndex;
    m_startCurve = tool->m_startCurve;
    m_endIndex = tool->m_endIndex;
    m_endCurve = tool->m_endCurve;
    m_grip = tool->m_grip;
    m_gripMoved = tool->m_gripMoved;
    m_startFlipped = tool->m_startFlipped;
    m_endFlipped = tool->m_endFlipped;
    return cached;
}

bool KCurveCombineContext::KCurveCombineContextTxnState::restore(void* object, ETxnStateStatus status,
                                                                ETxnStateType type)
{
    // Nothing to restore for this status and type counts as success.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool restored = KCurveILContextTxnState::restore(object, status, type);
    auto* tool = static_cast<KCurveCombineContext*>(static_cast<epKernel::TransactedObject*>(object));
    // Swapping instead of copying lets one state serve both undo and redo. If the state holds
    // start index 3 and the tool 7, undo gives the tool 3 and leaves 7 here, ready for redo to put
    // back. A member added to cache must be swapped here too.
    std::swap(m_startIndex, tool->m_startIndex);
    std::swap(m_startCurve, tool->m_startCurve);
    std::swap(m_endIndex, tool->m_endIndex);
    std::swap(m_endCurve, tool->m_endCurve);
    std::swap(m_grip, tool->m_grip);
    std::swap(m_gripMoved, tool->m_gripMoved);
    std::swap(m_startFlipped, tool->m_startFlipped);
    std::swap(m_endFlipped, tool->m_endFlipped);
    // Must follow all the swaps, since txnModify rebinds the proxies from the curve pointers just
    // exchanged.
    tool->txnModify();
    return restored;
}

// ---------------------------------------------------------------- the tool

kr::Reference<KCurveCombineContext> KCurveCombineContext::create(epKernel::OperationContext* parent,
                                                                 VectorLayer* layer)
{
    kr::Reference<KCurveCombineContext> made(new KCurveCombineContext(layer));
    // The parent is set before the creation is announced, so whoever handles the notice finds it
    // in place.
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

KCurveCombineContext* KCurveCombineContext::getAsKCurveCombineContext(epKernel::OperationContext* context)
{
    return dynamic_cast<KCurveCombineContext*>(context);
}

KCurveCombineContext::KCurveCombineContext(VectorLayer* layer) : KCurveILContext(layer)
{
    setSwitchTool(false);
    setHasEffectiveOperation(false, true);
    // m_flagLayer is set only when there is a context to hold, which tells the destructor whether
    // a release is due.
    if (evaluationOf(layer)) {
        m_flagLayer = layer;
        holdRefitSimilarityOff(layer);
    }
    defineTxnStateCreator(&KCurveCombineContextTxnState::create);
    // The proxies do not exist yet; reset allows for that and sets the remaining members to their
    // starting values.
    reset();
}

KCurveCombineContext::~KCurveCombineContext()
{
    // Pairs with the hold taken in the constructor, as long as the context still works on that
    // same layer.
    if (m_flagLayer && getVectorLayer() == m_flagLayer)
        releaseRefitSimilarity(m_flagLayer);
}

krString::DynamicIString KCurveCombineContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("KCurve Combine context", krString::UTF8Encoding));
}

bool KCurveCombineContext::doStart()
{
    const bool started = KCurveILContext::doStart();
    clearSelection(getOccurrenceRoot());
    // Proxies exist from here until doEnd. Outside that span the point setters return false and
    // the polyline getters give an empty list.
    m_startProxy = kr::Reference<WobbleFreeProxy>(new WobbleFreeProxy());
    m_endProxy = kr::Reference<WobbleFreeProxy>(new WobbleFreeProxy());
    m_neighbourProxy = kr::Reference<WobbleFreeProxy>(new WobbleFreeProxy());
    reset();
    return started;
}

KCurveCombineContext::EApplyResult KCurveCombineContext::doApply(EApplyOption option)
{
    // Names OperationContext directly, so an override in KCurveILContext would not run.
    return OperationContext::doApply(option);
}

void KCurveCombineContext::doEnd(bool aborted)
{
    KCurveILContext::doEnd(aborted);
    if (aborted) {
        if (!m_startProxy.isNull())
            m_startProxy->restoreCurve();
        // A separate end curve was hidden and taken out of the segments by setEndPoint, so both
        // steps are reversed here. When both picks lie on one curve, restoring the start proxy is
        // enough.
        if (isEndPointSet() && m_endCurve != m_startCurve) {
            m_endProxy->restoreCurve();
            setStrokeVisible(m_endProxy.get(), true);
            setCurvesSegmented(m_endProxy->getOperator(), true);
        }
    } else if (isStartPointSet() && isEndPointSet()) {
        // Ending normally with only one pick set changes no curve.
        combine();
    }
    // Reset unbinds the proxies from their curves, so it has to run before they are dropped.
    reset();
    m_startProxy = m_endProxy = m_neighbourProxy = kr::Reference<WobbleFreeProxy>();
}

void KCurveCombineContext::txnModify()
{
    KCurveILContext::txnModify();
    if (!mayAnnounceRestore(*this, getOccurrenceRoot()))
        return;
    // Runs after undo and redo, when the curve pointers may no longer match the proxies. A proxy
    // is rebound only if its curve differs; without a start curve there is no operation left and
    // everything is reset.
    if (m_startCurve) {
        if (!m_startProxy.isNull() && m_startProxy->getOperator() != m_startCurve)
            m_startProxy->setOperator(m_startCurve);
        if (!m_endProxy.isNull() && m_endProxy->getOperator() != m_endCurve)
            m_endProxy->setOperator(m_endCurve);
    } else {
        reset();
    }
    undoRedoSignal.emit();
}

// Writes the members without transact, so resetting is not an undo step of its own.
void KCurveCombineContext::reset()
{
    m_startIndex = m_endIndex = 0;
    m_startFlipped = m_endFlipped = false;
    m_gripMoved = false;
    m_previewIndex = -1;
    m_previewPoint = Point2(0.0, 0.0);
    m_startCurve = m_endCurve = nullptr;
    // The proxies are null during construction, hence the test for each one.
    for (WobbleFreeProxy* p : {m_startProxy.get(), m_endProxy.get(), m_neighbourProxy.get()})
        if (p)
            p->setOperator(nullptr);
    m_preview.clear();
}

// Reads the proxy and not m_startCurve. The two can differ for a moment, between the swap in
// restore and the rebinding in txnModify.
KCurveOperator* KCurveCombineContext::getStartProxyCurve() const
{
    return m_startProxy.isNull() ? nullptr : m_startProxy->getOperator();
}

KCurveOperator* KCurveCombineContext::getEndProxyCurve() const
{
    return m_endProxy.isNull() ? nullptr : m_endProxy->getOperator();
}

const kr::vector<Point2>& KCurveCombineContext::getStartPolyline() const
{
    // A shared empty list lets the function return a reference even without a proxy, so callers
    // handle a missing proxy like an empty curve.
    static const kr::vector<Point2> none;
    return m_startProxy.isNull() ? none : m_startProxy->getPolyline();
}

const kr::vector<Point2>& KCurveCombineContext::getEndPolyline() const
{
    static const kr::vector<Point2> none;
    return m_endProxy.isNull() ? none : m_endProxy->getPolyline();
}

// Being set means that the proxy is bound to a curve, so passing a null curve to setStartPoint
// unsets the start again.
bool KCurveCombineContext::isStartPointSet() const { return getStartProxyCurve() != nullptr; }

bool KCurveCombineContext::isEndPointSet() const { return getEndProxyCurve() != nullptr; }

bool KCurveCombineContext::hasPreviewNeighbor() const
{
    return !m_neighbourProxy.isNull() && m_neighbourProxy->hasOperator();
}

bool KCurveCombineContext::setStartPoint(const Point2& p, KCurveOperator* curve)
{
    if (m_startProxy.isNull())
        return false;
    // Recorded before the first change, so undo returns to the previous pick.
    transact(1);
    if (curve != m_startProxy->getOperator()) {
        m_startProxy->setOperator(curve);
        m_startSpline = firstSpline(curve, m_startSpline);
    }
    m_startCurve = curve;
    const kr::vector<Point2>& s = m_startProxy->getPolyline();
    // The pick is stored as a vertex index, not as a position: the start is always a vertex of the
    // polyline, and 0 stands in when there is none.
    m_startIndex = s.empty() ? 0 : TolvaneCM::closestVertex(p, s);
    setHasEffectiveOperation(true, true);
    // Placing the preview point on the start vertex gives computePreview two equal points, for
    // which it draws nothing until the pointer moves.
    m_previewPoint = s.empty() ? p : s[m_startIndex];
    startPointModifiedSignal.emit();
    return true;
}

bool KCurveCombineContext::setPreviewPnt(const Point2& p)
{
    // Once an end is set the preview no longer follows the pointer.
    if (isEndPointSet())
        return false;
    m_previewPoint = p;
    // A free point has no curve under it, so the neighbour left from an earlier hover is dropped;
    // computePreview would otherwise aim at that curve.
    m_previewIndex = -1;
    if (!m_neighbourProxy.isNull())
        m_neighbourProxy->setOperator(nullptr);
    if (isStartPointSet())
        computePreview(m_preview);
    previewChangedSignal.emit();
    return true;
}

bool KCurveCombineContext::setPreviewCurvePnt(const Point2& p, KCurveOperator* curve)
{
    if (isEndPointSet() || m_neighbourProxy.isNull())
        return false;
    // Read before rebinding, so the crossings are computed again only when the pointer comes to a
    // different curve and not on each move along the same one.
    KCurveOperator* before = m_neighbourProxy->getOperator();
    m_neighbourProxy->setOperator(curve);
    const kr::vector<Point2>& n = m_neighbourProxy->getPolyline();
    // -1 marks that there is no vertex to aim at; computePreview then yields nothing.
    m_previewIndex = n.empty() ? -1 : TolvaneCM::closestVertex(p, n);
    m_otherSpline = firstSpline(curve, m_otherSpline);
    // The start curve needs no crossings with itself, since calDirFlags decides that case by
    // comparing indices.
    if (curve != getStartProxyCurve() && curve != before)
        computeIntersections(curve);
    if (isStartPointSet())
        computePreview(m_preview);
    previewChangedSignal.emit();
    return true;
}

bool KCurveCombineContext::setEndPoint(const Point2& p, KCurveOperator* curve)
{
    if (m_endProxy.isNull())
        return false;
    // With an end already set, the end cannot be moved over to the start curve.
    if (m_endProxy->hasOperator() && curve == getStartProxyCurve())
        return false;
    // Closing a curve onto its own start vertex joins nothing: refused
    // before anything is rebound or hidden.
    if (curve && curve == getStartProxyCurve()) {
        const kr::vector<Point2>& s = getStartPolyline();
        if (!s.empty() && TolvaneCM::closestVertex(p, s) == m_startIndex)
            return false;
    }
    transact(1);
    // The previous end curve gets its strokes and segments back before the proxy leaves it;
    // afterwards nothing here would still refer to it, and it would stay hidden.
    if (m_endProxy->hasOperator() && m_endProxy->getOperator() != getStartProxyCurve()) {
        setStrokeVisible(m_endProxy.get(), true);
        setCurvesSegmented(m_endProxy->getOperator(), true);
    }
    m_endCurve = curve;
    if (curve != m_endProxy->getOperator()) {
        m_endProxy->setOperator(curve);
        // Spline and crossings are refreshed together, because calDirFlags reads the crossing
        // parameters against m_otherSpline.
        m_otherSpline = firstSpline(curve, m_otherSpline);
        if (curve != m_startCurve)
            computeIntersections(curve);
    }
    // A null curve clears the end. That counts as success, but no signal is sent.
    if (!m_endProxy->hasOperator())
        return true;
    // Only a separate end curve is hidden: the joined result is written into the start curve,
    // which therefore stays visible.
    if (m_endCurve != m_startCurve) {
        setStrokeVisible(m_endProxy.get(), false);
        setCurvesSegmented(m_endCurve, false);
    }
    const kr::vector<Point2>& e = m_endProxy->getPolyline();
    m_endIndex = e.empty() ? 0 : TolvaneCM::closestVertex(p, e);
    endPointModifiedSignal.emit();
    evaluateOwnerGroup(m_startCurve);
    return true;
}

// The index is not checked here. The geometry methods compare it with the polyline and produce
// nothing when it is out of range.
void KCurveCombineContext::setStartIndex(int index)
{
    transact(1);
    m_startIndex = index;
}

void KCurveCombineContext::setEndIndex(int index)
{
    transact(1);
    m_endIndex = index;
}

// The flag inverts the direction worked out by calDirFlags; it does not name a direction itself.
void KCurveCombineContext::setStartDirFlipped(bool on)
{
    transact(1);
    m_startFlipped = on;
}

void KCurveCombineContext::setEndDirFlipped(bool on)
{
    transact(1);
    m_endFlipped = on;
}

void KCurveCombineContext::setGripPosition(const Point& p)
{
    transact(1);
    m_grip = p;
    // Until this is set computeFillCurve ignores the grip, so the default position never bends the
    // piece.
    m_gripMoved = true;
}

void KCurveCombineContext::updateCurveProxy(bool& startForward, bool& endForward, bool useGrip)
{
    kr::vector<Point2> joined;
    // Both flags are results, handed on to the caller and to the proxy. The fitted piece alone
    // stays in m_preview, and an empty join leaves the start curve as it is.
    computeFullCurve(joined, m_preview, useGrip, startForward, endForward);
    if (!m_startProxy.isNull() && !joined.empty())
        m_startProxy->updateCurve(joined, m_endProxy.get(), startForward, endForward);
}

bool KCurveCombineContext::combine()
{
    kr::vector<Point2> joined, piece;
    bool startForward = true, endForward = true;
    // The commit honours a moved grip, and computes everything afresh instead of relying on the
    // last preview.
    computeFullCurve(joined, piece, true, startForward, endForward);
    return updateCurves(joined, startForward, endForward);
}

bool KCurveCombineContext::updateCurves(const kr::vector<Point2>& points, bool startForward, bool endForward)
{
    KCurveOperator* start = getStartProxyCurve();
    // An empty list is how computeFullCurve reports that nothing could be joined, so the curves
    // are left untouched.
    if (!start || points.empty())
        return false;
    m_startProxy->updateCurve(points, m_endProxy.get(), startForward, endForward);
    // Looked up before the end curve is merged and deleted, and evaluated only after both.
    epDC::DCGroup* group = epDC::DCGroup::getAsDCGroup(start->getMembership());
    KCurveOperator* end = getEndProxyCurve();
    if (end && end != start) {
        // The merge needs both curves, so it comes before the deletion.
        epCommonModel::RegionRepairKit::mergeCurves(start, end);
        kr::vector<NurbsCurve*> curves;
        // The pieces are collected first, because the list comes from the operator that is deleted
        // next.
        end->getNurbsCurves(curves);
        epDC::DCGroup::deepEntityDelete(end);
        for (NurbsCurve* c : curves)
            epDC::DCGroup::deepEntityDelete(c);
    }
    // Evaluated last, so the group sees the new start curve without the deleted one.
    if (group)
        group->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
    return true;
}

// Strokes are reached from the operator through its NURBS curves. Each is recorded before the
// change, so undo also brings back its visibility.
void KCurveCombineContext::setStrokeVisible(WobbleFreeProxy* proxy, bool visible)
{
    KCurveOperator* op = proxy ? proxy->getOperator() : nullptr;
    if (!op)
        return;
    kr::vector<NurbsCurve*> curves;
    op->getNurbsCurves(curves);
    kr::vector<epKernel::Entity*> strokes;
    KCurveContextUtil::getVectorStrokes(curves, strokes);
    for (epKernel::Entity* e : strokes)
        if (VectorStroke* s = VectorStroke::getAsVectorStroke(e)) {
            s->transact(1);
            s->setStrokeVisibility(visible);
        }
}

void KCurveCombineContext::setCurvesSegmented(KCurveOperator* op, bool on)
{
    VectorLayer* layer = getVectorLayer();
    epCommonModel::CurveSegmentManager* manager = layer ? layer->getCurveSegmentManager() : nullptr;
    if (!op || !manager)
        return;
    kr::vector<NurbsCurve*> curves;
    op->getNurbsCurves(curves);
    for (NurbsCurve* c : curves) {
        // The manager works with occurrences, not curves; a curve without a valid one is passed
        // over.
        epCommonModel::CurveOcc occ = manager->getCurveOccForCurve(c);
        if (!occ.isValid())
            continue;
        if (on)
            manager->addCurve(occ);
        else
            manager->removeCurve(occ);
    }
}

void KCurveCombineContext::computeIntersections(KCurveOperator* other)
{
    // Cleared before the early return, so a missing curve leaves empty lists and calDirFlags
    // judges by direction instead of by crossings of an earlier pair.
    m_crossings.clear();
    m_startParams.clear();
    m_otherParams.clear();
    KCurveOperator* start = getStartProxyCurve();
    NurbsCurve* a = start ? start->getFirstNurbs() : nullptr;
    NurbsCurve* b = other ? other->getFirstNurbs() : nullptr;
    if (!a || !b)
        return;
    epCommonModel::betterCurveCurveISector(a, b, static_cast<double>(0.1f), m_crossings, m_startParams, m_otherParams);
    // forwardByCrossings does a binary search, which needs ascending order. The lists are sorted
    // separately, so afterwards entry i of one no longer belongs to entry i of the other or of
    // m_crossings.
    std::sort(m_startParams.begin(), m_startParams.end());
    std::sort(m_otherParams.begin(), m_otherParams.end());
}

// ---------------------------------------------------------------- geometry

namespace {

// Finds the vertices on both sides of index, which must be valid. At an end the missing one is
// mirrored: for (0,0), (1,0) and index 0, next is (1,0) and previous becomes (-1,0). A single
// point is its own neighbour on both sides.
void aroundOf(const kr::vector<Point2>& points, int index, Point2& next, Point2& previous)
{
    const int n = points.size();
    const Point2 a = points[index];
    next = index + 1 < n ? points[index + 1] : (index > 0 ? a + (a - points[index - 1]) : a);
    previous = index > 0 ? points[index - 1] : (index + 1 < n ? a + (a - points[index + 1]) : a);
}

}  // namespace

bool KCurveCombineContext::isForwardDir(const Vector2& direction, int index, const kr::vector<Point2>& points)
{
    if (index < 0 || index >= static_cast<int>(points.size()))
        return true;
    Point2 next, previous;
    aroundOf(points, index, next, previous);
    const Point2 a = points[index];
    // The neighbour reaching further along direction wins. The steps are not normalized, so a
    // longer step counts for more, and a tie means forward.
    return krLinear::dot(direction, next - a) >= krLinear::dot(direction, previous - a);
}

// Makes the same choice as isForwardDir but returns both neighbours, the chosen one as the result
// and the rest in other. The index is not checked here; computePreview does so before calling.
Point2 KCurveCombineContext::getClosestDirPnt(const Vector2& direction, int index, const kr::vector<Point2>& points,
                                              Point2& other, bool& forward)
{
    Point2 next, previous;
    aroundOf(points, index, next, previous);
    const Point2 a = points[index];
    forward = krLinear::dot(direction, next - a) >= krLinear::dot(direction, previous - a);
    other = forward ? previous : next;
    return forward ? next : previous;
}

Point2 KCurveCombineContext::getNeighborPnt(const kr::vector<Point2>& points, int index, bool forward)
{
    const int n = points.size();
    const int at = forward ? index + 1 : index - 1;
    // Inside the polyline the real vertex is returned. Beyond an end the last step is repeated:
    // for (0,0), (2,0), index 1 going forward gives (4,0). A single point returns itself.
    if (at >= 0 && at < n)
        return points[at];
    if (at >= n)
        return index > 0 ? points[index] + (points[index] - points[index - 1]) : points[index];
    return index + 1 < n ? points[index] + (points[index] - points[index + 1]) : points[index];
}

// Up to three vertices, the picked one first and then outwards. Unlike getNeighborPnt it invents
// none: index 1 going backward gives vertices 1 and 0 only.
kr::vector<Point2> KCurveCombineContext::getNeighbors(const kr::vector<Point2>& points, int index, bool forward)
{
    kr::vector<Point2> out;
    const int n = points.size();
    if (index < 0 || index >= n)
        return out;
    out.push_back(points[index]);
    for (int k = 1; k <= 2; ++k) {
        const int at = forward ? index + k : index - k;
        if (at < 0 || at >= n)
            break;
        out.push_back(points[at]);
    }
    return out;
}

// Stretches the chord by the fourth root of a factor that grows with the turn between the
// directions. For a chord of 10, no turn gives 10, a quarter turn gives 10 * 1.5708^(1/4), about
// 11.2, and a half turn about 13.3.
double KCurveCombineContext::estimateArcLength(const Point2& p0, std::optional<Vector2> d0, const Point2& p1,
                                               std::optional<Vector2> d1)
{
    const Vector2 chord = p1 - p0;
    const double c = chord.length();
    // Without directions, or with the points practically together, there is no turn to measure and
    // the chord itself is the length.
    if ((!d0 && !d1) || c < 1e-6)
        return c;
    // The signed angle from a to b, or 0 when either has no length to give a direction. The sign
    // is dropped below, so left and right turns count the same.
    auto angle = [](Vector2 a, Vector2 b) {
        const double la = a.length(), lb = b.length();
        if (la < 1e-12 || lb < 1e-12)
            return 0.0;
        a = a * (1.0 / la);
        b = b * (1.0 / lb);
        return std::atan2(a[0] * b[1] - a[1] * b[0], krLinear::dot(a, b));
    };
    // With a single known direction, the turn is measured between it and the chord.
    const double theta = std::abs(d0 && d1 ? angle(*d0, *d1) : d0 ? angle(*d0, chord) : angle(chord, *d1));
    // Below a quarter turn the factor rises evenly from 1 to 1.5708, where it meets theta itself,
    // so the estimate does not jump at the changeover.
    const double phi = theta < kHalfPi ? 1.0 + (theta / kHalfPi) * 0.5707963267948966 : theta;
    return c * std::sqrt(std::sqrt(phi));
}

void KCurveCombineContext::estimateArcLengths(const Point2& p0, std::optional<Vector2> d0, const Point2& p1,
                                              std::optional<Vector2> d1, const Point2& middle, double& length0,
                                              double& length1)
{
    const Point2 mid((p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2);
    const Vector2 w = middle - mid;
    const Vector2 n(-w[1], w[0]);
    // A grip on the middle of the chord gives no direction to work with, so both lengths are plain
    // distances.
    if (n.length2() < 1e-10) {
        length0 = (middle - p0).length();
        length1 = (p1 - middle).length();
        return;
    }
    length0 = estimateArcLength(p0, d0, middle, n);
    length1 = estimateArcLength(middle, n, p1, d1);
}

// Keeps one side of the grip from getting over five times the segments of the other, while their
// total stays the same. The arguments count inserted points, one fewer than segments. For 23 and 1
// the segments are 24 and 2, total 26; big is 130 / 6 = 21, which gives 20 and 4 inserted points,
// again 24 in all.
void KCurveCombineContext::regularizeNumSegs(int& k0, int& k1)
{
    const int s0 = k0 + 1, s1 = k1 + 1, total = s0 + s1, big = (5 * total) / 6;
    if (s0 > 5 * s1) {
        k0 = big - 1;
        k1 = total - big - 1;
    } else if (s1 > 5 * s0) {
        k1 = big - 1;
        k0 = total - big - 1;
    }
}

void KCurveCombineContext::calDirFlags(const WobbleFreeProxy* other, int otherIndex, bool& startForward,
                                       bool& otherForward) const
{
    // Forward means that the part from vertex 0 to the pick is kept. Both flags are set at once,
    // so each early return leaves a defined answer.
    startForward = otherForward = true;
    const kr::vector<Point2>& s = getStartPolyline();
    const kr::vector<Point2>& o = other->getPolyline();
    if (s.empty() || o.empty() || m_startIndex < 0 || m_startIndex >= static_cast<int>(s.size()) || otherIndex < 0 ||
        otherIndex >= static_cast<int>(o.size()))
        return;
    const Point2 p = s[m_startIndex], r = o[otherIndex];
    if (other->getOperator() != getStartProxyCurve()) {
        // Crossing parameters refer to the first NURBS curve only, so operators with several keep
        // the default.
        if (nurbsCount(getStartProxyCurve()) != 1 || nurbsCount(other->getOperator()) != 1)
            return;
        if (!m_startParams.empty() && !m_otherParams.empty()) {
            startForward = forwardByCrossings(m_startSpline, m_startParams, p);
            otherForward = forwardByCrossings(m_otherSpline, m_otherParams, r);
            return;
        }
        // Without crossings the picks decide: a curve that runs towards the other pick is forward.
        // The other curve is tested with the reversed vector, since it looks back at the start.
        const Vector2 v = r - p;
        startForward = isForwardDir(v, m_startIndex, s);
        otherForward = isForwardDir(Vector2(-v[0], -v[1]), otherIndex, o);
        return;
    }
    // On a single curve the part between the picks is kept. With start 8 and other 3 the start is
    // forward and the other is not, so the neighbours used for fitting are 7, 6 and 4, 5, all
    // inside that part.
    startForward = m_startIndex >= otherIndex;
    otherForward = !startForward;
}

void KCurveCombineContext::computePreview(kr::vector<Point2>& out) const
{
    out.clear();
    const kr::vector<Point2>& s = getStartPolyline();
    const int si = m_startIndex;
    if (si < 0 || si >= static_cast<int>(s.size()))
        return;
    const Point2 a0 = s[si];
    const bool neighbour = hasPreviewNeighbor();
    const kr::vector<Point2>& n = neighbour ? m_neighbourProxy->getPolyline() : s;
    const int pi = m_previewIndex;
    if (neighbour && (pi < 0 || pi >= static_cast<int>(n.size())))
        return;
    const Point2 t = neighbour ? n[pi] : m_previewPoint;
    Point2 t2 = m_previewPoint;
    // Two equal points leave no gap to bridge.
    if (krLinear::equivalent(a0, t, krLinear::epsilonTol))
        return;
    Point2 b0;
    // b0 and t2 are the vertices just inside the stretch between the picks, and they give the fit
    // its directions at both ends.
    if (neighbour && m_neighbourProxy->getOperator() == getStartProxyCurve()) {
        if (si == pi)
            return;
        const int sn = s.size();
        if (si < pi) {
            b0 = si + 1 < sn ? s[si + 1] : getNeighborPnt(s, si, true);
            t2 = n[pi - 1];
        } else {
            b0 = si > 0 ? s[si - 1] : getNeighborPnt(s, si, false);
            t2 = pi + 1 < static_cast<int>(n.size()) ? n[pi + 1] : getNeighborPnt(n, pi, true);
        }
    } else if (neighbour) {
        bool fs = true, fn = true;
        // The flags say which part is kept; the neighbours are then taken on the kept side, hence
        // the negation, so the piece continues the curves smoothly.
        calDirFlags(m_neighbourProxy.get(), pi, fs, fn);
        fs = m_startFlipped ? !fs : fs;
        fn = m_endFlipped ? !fn : fn;
        b0 = getNeighborPnt(s, si, !fs);
        t2 = getNeighborPnt(n, pi, !fn);
    } else {
        Point2 behind;
        bool forward = true;
        // Towards a free point the kept part lies behind the start vertex, seen from the pointer.
        // A flip takes the vertex ahead instead.
        const Point2 ahead = getClosestDirPnt(t - a0, si, s, behind, forward);
        b0 = m_startFlipped ? ahead : behind;
    }
    const Vector2 ts = a0 - b0;
    const double length = estimateArcLength(a0, ts, t, neighbour ? std::optional<Vector2>(t2 - t) : std::nullopt);
    const double a = (a0 - b0).length(), b = neighbour ? (t - t2).length() : a;
    // No spacing to count by: no preview rather than a count from nothing.
    if (a + b < 1e-9)
        return;
    // Divides the length by the mean spacing at both ends, so the new points sit about as densely
    // as the old: length 30 with spacings 2 and 4 gives 60 / 6 = 10.
    const double g = 2.0 * length / (a + b);
    // Written as a negation so that NaN is turned away as well as counts below 4.
    if (!(g >= 4.0))
        return;
    kr::vector<Point2> anchors{b0, a0, t};
    // Nothing is inserted between b0 and a0, nor between t and t2: the outer anchors only steer
    // the fit.
    kr::vector<int> gaps{0, insertedCount(g)};
    if (neighbour) {
        anchors.push_back(t2);
        gaps.push_back(0);
    }
    const kr::vector<Point2> result = fit(anchors, gaps);
    // Leaves out the first and last fitted points. With a neighbour these are b0 and t2, so the
    // preview runs from a0 to t.
    for (int i = 1; i + 1 < static_cast<int>(result.size()); ++i)
        out.push_back(result[i]);
}

void KCurveCombineContext::computeFillCurve(kr::vector<Point2>& out, bool useGrip, bool& startForward,
                                            bool& endForward) const
{
    out.clear();
    const kr::vector<Point2>& s = getStartPolyline();
    const kr::vector<Point2>& e = getEndPolyline();
    if (m_endProxy.isNull() || s.empty() || e.empty() || m_startIndex < 0 || m_startIndex >= static_cast<int>(s.size()) ||
        m_endIndex < 0 || m_endIndex >= static_cast<int>(e.size()))
        return;
    // The computed directions come first and the user's flips are applied on top, so a flip keeps
    // its meaning when the picks change.
    calDirFlags(m_endProxy.get(), m_endIndex, startForward, endForward);
    startForward = m_startFlipped ? !startForward : startForward;
    endForward = m_endFlipped ? !endForward : endForward;
    // Up to three vertices are taken from each kept part, beginning at the pick; they shape the
    // ends of the piece.
    const kr::vector<Point2> as = getNeighbors(s, m_startIndex, !startForward);
    const kr::vector<Point2> bs = getNeighbors(e, m_endIndex, !endForward);
    const Point2 p = s[m_startIndex], q = e[m_endIndex];
    double sum = 0.0;
    for (int i = 1; i < static_cast<int>(as.size()); ++i)
        sum += (as[i] - as[i - 1]).length();
    for (int i = 1; i < static_cast<int>(bs.size()); ++i)
        sum += (bs[i] - bs[i - 1]).length();
    const int gapsBeside = static_cast<int>(as.size() + bs.size()) - 2;
    // Mean spacing beside the picks: three vertices on each side make 3 + 3 - 2 = 4 gaps, and a
    // sum of 8 gives 2. When neither side has a gap, the distance between the picks and the vertex
    // counts serve instead.
    const double h = sum > 0.0 && gapsBeside > 0 ? sum / gapsBeside : 2.0 * (p - q).length() / (e.size() + s.size());
    kr::vector<Point2> anchors;
    kr::vector<int> gaps;
    // Runs backwards because as begins at the pick, while the anchors must come in from the
    // outside and reach the pick last.
    for (int i = static_cast<int>(as.size()) - 1; i >= 0; --i) {
        if (!anchors.empty())
            gaps.push_back(0);
        anchors.push_back(as[i]);
    }
    // The direction leaving the start's kept part and the one entering the end's. A side with a
    // single vertex has none and is left out of the estimate.
    const std::optional<Vector2> f = as.size() > 1 ? std::optional<Vector2>(as[0] - as[1]) : std::nullopt;
    const std::optional<Vector2> arrive = bs.size() > 1 ? std::optional<Vector2>(bs[1] - bs[0]) : std::nullopt;
    // Spacing near zero gives no inserted points, which also avoids dividing by it.
    auto count = [h](double length) { return h < 1e-9 ? 0 : insertedCount(length / h); };
    // The grip becomes one more anchor between the picks, so two counts are pushed instead of one;
    // gaps must always match the anchors.
    if (useGrip && m_gripMoved) {
        const Point2 g(m_grip[0], m_grip[1]);
        anchors.push_back(g);
        double l0 = 0.0, l1 = 0.0;
        estimateArcLengths(p, f, q, arrive, g, l0, l1);
        int k0 = count(l0), k1 = count(l1);
        regularizeNumSegs(k0, k1);
        gaps.push_back(std::max(0, k0));
        gaps.push_back(std::max(0, k1));
    } else {
        gaps.push_back(count(estimateArcLength(p, f, q, arrive)));
    }
    for (int i = 0; i < static_cast<int>(bs.size()); ++i) {
        if (i > 0)
            gaps.push_back(0);
        anchors.push_back(bs[i]);
    }
    const kr::vector<Point2> result = fit(anchors, gaps);
    // Cuts the fit down to the stretch from pick to pick, both included. With three vertices on
    // each side and 14 inserted, result has 20 points; first is 2 and last is 17. A failed fit
    // makes last negative and out stays empty.
    const int first = static_cast<int>(as.size()) - 1, last = static_cast<int>(result.size()) - static_cast<int>(bs.size());
    for (int i = first; i <= last && i >= 0 && i < static_cast<int>(result.size()); ++i)
        out.push_back(result[i]);
}

void KCurveCombineContext::computeFullCurve(kr::vector<Point2>& joined, kr::vector<Point2>& piece, bool useGrip,
                                            bool& startForward, bool& endForward) const
{
    joined.clear();
    piece.clear();
    computeFillCurve(piece, useGrip, startForward, endForward);
    const kr::vector<Point2>& s = getStartPolyline();
    const kr::vector<Point2>& e = getEndPolyline();
    const int nf = piece.size(), si = m_startIndex, ei = m_endIndex;
    // Leaves joined empty, which updateCurveProxy and updateCurves take as a sign to change
    // nothing.
    if (nf < 2)
        return;
    // One curve closes into a loop made of the vertices between the picks and the piece; vertices
    // outside the picks are dropped. Equal indices give no result.
    if (getEndProxyCurve() == getStartProxyCurve()) {
        if (si < ei) {
            for (int i = si; i <= ei; ++i)
                joined.push_back(s[i]);
            // The piece runs from start to end, so here it is walked backwards. It begins at nf -
            // 2 because the end vertex is already in, and it ends on the start vertex, which
            // closes the loop.
            for (int i = nf - 2; i >= 0; --i)
                joined.push_back(piece[i]);
        } else if (ei < si) {
            for (int i = ei; i <= si; ++i)
                joined.push_back(s[i]);
            // Here the vertices end at the start pick, so the piece follows in its own order from
            // its second point and ends on the end pick.
            for (int i = 1; i < nf; ++i)
                joined.push_back(piece[i]);
        }
        return;
    }
    // The kept part is always written towards the pick: from vertex 0 up when forward, otherwise
    // from the last vertex down. With pick 4 forward, that is 0 to 4.
    if (startForward)
        for (int i = 0; i <= si; ++i)
            joined.push_back(s[i]);
    else
        for (int i = static_cast<int>(s.size()) - 1; i >= si; --i)
            joined.push_back(s[i]);
    // The ends of the piece are skipped, as the picked vertices come from the curves themselves
    // and would otherwise appear twice.
    for (int i = 1; i + 1 < nf; ++i)
        joined.push_back(piece[i]);
    // The mirror of the start: this part is written away from the pick, down to vertex 0 when
    // forward, otherwise up to the last vertex.
    if (endForward)
        for (int i = ei; i >= 0; --i)
            joined.push_back(e[i]);
    else
        for (int i = ei; i < static_cast<int>(e.size()); ++i)
            joined.push_back(e[i]);
}

// ---------------------------------------------------------------- the handles' view

CombineHandlesTool::CombineHandlesTool(KCurveCombineContext* tool) : HandlesToolOf(tool)
{
    // Set before the connections are made, so the relay knows its owner when the first signal
    // arrives.
    m_relay.owner = this;
    m_tool->undoRedoSignal.connect(&m_relay, &Relay::undoRedo);
    m_tool->previewChangedSignal.connect(&m_relay, &Relay::preview);
    m_tool->startPointModifiedSignal.connect(&m_relay, &Relay::start);
    m_tool->endPointModifiedSignal.connect(&m_relay, &Relay::end);
}

CombineHandlesTool::~CombineHandlesTool()
{
    // The signals were given the address of m_relay, so each connection from the constructor is
    // removed before that member is destroyed. A signal added there needs its counterpart here.
    m_tool->undoRedoSignal.disconnect(&m_relay);
    m_tool->previewChangedSignal.disconnect(&m_relay);
    m_tool->startPointModifiedSignal.disconnect(&m_relay);
    m_tool->endPointModifiedSignal.disconnect(&m_relay);
}




}  // namespace epIllustration
