/*
 * Replaces a stretch of one curve's vertices with a fitted run of points, shown first as a preview
 * and written to the curve on request. The picks give a start and an exclusive end, and a grip may
 * pull the run to a chosen place; compute() turns these into the preview, updateCurve() merges it
 * into the proxy's curve, and cancelChange() has the proxy restore the curve. Picks and grip are
 * transacted, but the preview is not in this tool's record and must be computed again after an
 * undo. The proxy is created in doStart() and dropped in doEnd(), so methods test it for null.
 */
#include "AddIns/Illustration/CurveTools/KCurveFairContext.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/VectorUtilities/WobbleFreeProxy.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "StrokeFitting/DmeFitter.h"

namespace epIllustration {

using krLinear::Point;
using krLinear::Point2;

namespace {

// Inner-point counts are taken in double and kept within a curve's reach.
constexpr double kMaxInner = 4096.0;

int innerCount(double wanted)
{
    // Must come before the cast, since converting NaN to int is undefined. Infinity also gives 0,
    // not the cap, while a negative count such as -1 is clamped to 0.
    if (!std::isfinite(wanted))
        return 0;
    return static_cast<int>(std::clamp(wanted, 0.0, kMaxInner));
}

// max(1, round(sqrt(chord in mean segments x segments))) - 1.
int fairGap(double chord, double mean, double segments)
{
    // The root is the geometric mean of two segment counts: the one the neighbours' spacing
    // suggests and the one the stretch has now. With chord 12, mean 3 and 4 segments it is sqrt(4
    // x 4) = 4, which leaves 3 inner points.
    const double inMeans = std::floor(chord / mean + 0.5);
    return innerCount(std::max(1.0, std::floor(std::sqrt(inMeans * segments) + 0.5)) - 1.0);
}

Point lift(const Point2& p) { return Point(p[0], p[1], 0.0); }

}  // namespace

kr::Reference<epKernel::ITxnState> KCurveFairContext::KCurveFairContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new KCurveFairContextTxnState());
}

bool KCurveFairContext::KCurveFairContextTxnState::cache(void* object, ETxnStateType type)
{
    const bool cached = KCurveILContextTxnState::cache(object, type);
    // The pointer arrives as a TransactedObject, so it is cast back to that type first; going
    // straight from void* to the tool could give a wrong address if that base is not at the start
    // of the object.
    auto* tool = static_cast<KCurveFairContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_start = tool->m_start;
    m_end = tool->m_end;
    m_gripMoved = tool->m_gripMoved;
    m_grip = tool->m_grip;
    return cached;
}

bool KCurveFairContext::KCurveFairContextTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool restored = KCurveILContextTxnState::restore(object, status, type);
    auto* tool = static_cast<KCurveFairContext*>(static_cast<epKernel::TransactedObject*>(object));
    // Swapping instead of copying leaves the state just left in this record, so the same record
    // can serve the opposite step, undo or redo.
    std::swap(m_start, tool->m_start);
    std::swap(m_end, tool->m_end);
    std::swap(m_gripMoved, tool->m_gripMoved);
    std::swap(m_grip, tool->m_grip);
    // Runs after the swaps, so listeners told of the undo read the restored picks.
    tool->txnModify();
    return restored;
}

kr::Reference<KCurveFairContext> KCurveFairContext::create(epKernel::OperationContext* parent, VectorLayer* layer)
{
    kr::Reference<KCurveFairContext> made(new KCurveFairContext(layer));
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

KCurveFairContext* KCurveFairContext::getAsKCurveFairContext(epKernel::OperationContext* context)
{
    return dynamic_cast<KCurveFairContext*>(context);
}

KCurveFairContext::KCurveFairContext(VectorLayer* layer) : KCurveILContext(layer)
{
    setSwitchTool(false);
    setHasEffectiveOperation(false, true);
    defineTxnStateCreator(&KCurveFairContextTxnState::create);
    reset();
}

KCurveFairContext::~KCurveFairContext() = default;

krString::DynamicIString KCurveFairContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("KCurve Fair Operation", krString::UTF8Encoding));
}

bool KCurveFairContext::doStart()
{
    if (!KCurveILContext::doStart())
        return false;
    clearSelection(getOccurrenceRoot());
    m_proxy = kr::Reference<WobbleFreeProxy>(new WobbleFreeProxy());
    // Comes after the proxy is made, so that the new proxy is also set to no curve.
    reset();
    return true;
}

KCurveFairContext::EApplyResult KCurveFairContext::doApply(EApplyOption option)
{
    return OperationContext::doApply(option);
}

void KCurveFairContext::doEnd(bool aborted)
{
    // Has to come first: it needs the proxy to restore the curve and the picks to know the
    // stretch, and both are gone a few lines later.
    if (aborted)
        cancelChange();
    m_proxy = kr::Reference<WobbleFreeProxy>();
    // Reset while the operation is still open, so its record goes with it.
    reset();
    KCurveILContext::doEnd(aborted);
}

void KCurveFairContext::txnModify()
{
    KCurveILContext::txnModify();
    if (!m_proxy.isNull() && mayAnnounceRestore(*this, getOccurrenceRoot()))
        undoRedoSignal.emit();
}

void KCurveFairContext::setOperator(epCommonModel::KCurveOperator* op)
{
    KCurveILContext::setOperator(op);
    // Passes on what the base class now holds, not the argument, so proxy and tool agree on the
    // curve.
    if (!m_proxy.isNull())
        m_proxy->setOperator(getOperator());
    if (!getOperator()) {
        m_start = m_end = -1;
        m_preview.clear();
    }
}

const kr::vector<Point2>& KCurveFairContext::getPolyline() const
{
    // The function returns a reference, so the empty case needs a list that outlives the call.
    static const kr::vector<Point2> none;
    return m_proxy.isNull() ? none : m_proxy->getPolyline();
}

bool KCurveFairContext::setStartPoint(int index)
{
    // Opened before the change, as in the other transacted setters, so the old value can be
    // recorded. The index is not compared with m_end here; computePreview() turns down a start at
    // or past the end.
    transact(1);
    m_start = index;
    startPointChangedSignal.emit();
    return true;
}

bool KCurveFairContext::setEndPoint(int index)
{
    if (index == m_start)
        return false;
    transact(1);
    // Keeps start below end whichever was picked first. With start 8, picking 3 gives start 3 and
    // end 8, so the stretch is vertices 3 to 7, and the signal carries true to say the roles
    // changed.
    if (index < m_start) {
        m_end = m_start;
        m_start = index;
        endPointChangedSignal.emit(true);
    } else {
        m_end = index;
        endPointChangedSignal.emit(false);
    }
    return true;
}

bool KCurveFairContext::setGripPosition(const Point& p)
{
    transact(1);
    m_grip = p;
    // Without this flag computePreview() leaves the curve's own vertex in place. The position it
    // uses is its grip argument, not m_grip.
    m_gripMoved = true;
    return true;
}

void KCurveFairContext::setGripLocation(EGripLocationType location)
{
    m_gripLocation = location;
    gripLocationChangedSignal.emit();
}

int KCurveFairContext::gripIndex() const
{
    if (m_gripLocation == 0)
        return 0;
    if (m_gripLocation == 2)
        return m_end - 1;
    // Integer division rounds down: start 3 and end 8 give vertex 5.
    return (m_start + m_end) / 2;
}

bool KCurveFairContext::compute(bool useGrip, const Point& grip)
{
    computePreview(useGrip, grip);
    onPreviewChanged();
    return true;
}

// Collects fixed points in and next to the stretch, decides how many points go between each pair,
// and lets the fitter place them. The preview is cleared first, so an early return leaves it
// empty, and updateCurve() then does nothing.
void KCurveFairContext::computePreview(bool useGrip, const Point& grip)
{
    m_preview.clear();
    const kr::vector<Point2>& p = getPolyline();
    const int n = p.size();
    const int s = m_start, e = m_end;
    // An unset start, or a stretch beyond the curve, is no stretch.
    if (e <= 0 || s < 0 || s >= e || e > n)
        return;
    const int a = gripIndex();
    // The grip is an anchor of its own only strictly inside the stretch.
    const bool gripAnchor = useGrip && a > s && a < e - 1;
    // Keyed by vertex number, so the anchors come out in curve order and equal ones merge: in a
    // stretch of one vertex, s and e - 1 are a single anchor. The points are filled in afterwards.
    std::map<int, Point> anchors;
    double d = 0.0;
    int nb = 0, na = 0;
    // The vertex just outside each end, where there is one, is an anchor too, so the fit takes
    // account of the curve it must meet. The distances to them add up in d.
    if (s > 0) {
        d = (p[s - 1] - p[s]).length();
        nb = 1;
        anchors[s - 1] = Point();
    }
    anchors[s] = Point();
    if (gripAnchor)
        anchors[a] = Point();
    anchors[e - 1] = Point();
    if (e < n) {
        d += (p[e - 1] - p[e]).length();
        na = 1;
        anchors[e] = Point();
    }
    for (auto& [k, at] : anchors)
        at = k == a && m_gripMoved && useGrip ? grip : lift(p[k]);

    kr::vector<int> gaps;
    for (int i = 0; i < nb; ++i)
        gaps.push_back(0);
    // The gap list needs one entry for each pair of adjacent anchors. A stretch of one vertex has
    // no span of its own, so only the zeros for the neighbours are added.
    if (anchors.size() > static_cast<size_t>(nb + na + 1)) {
        // Without neighbours, or with neighbours lying on the ends, there is no spacing to divide
        // by, and the present vertex counts are kept instead.
        if (nb + na > 0 && d != 0.0) {
            const double mean = d / (nb + na), b = e - s - 1;
            if (gripAnchor) {
                gaps.push_back(fairGap((grip - lift(p[s])).length(), mean, 0.5 * b));
                gaps.push_back(fairGap((grip - lift(p[e - 1])).length(), mean, 0.5 * b));
            } else {
                gaps.push_back(fairGap((p[s] - p[e - 1]).length(), mean, b));
            }
        } else if (gripAnchor) {
            // Counts the vertices strictly between anchors. With s = 0, e = 9 and a = 4 both sides
            // get 3: vertices 1 to 3 and 5 to 7.
            gaps.push_back(innerCount(a - s - 1));
            gaps.push_back(innerCount(e - a - 2));
        } else {
            gaps.push_back(innerCount(e - s - 2));
        }
    }
    for (int i = 0; i < na; ++i)
        gaps.push_back(0);

    kr::vector<Point> values;
    for (const auto& [k, at] : anchors)
        values.push_back(at);
    kr::vector<Point> result;
    // Happens when the whole curve is one vertex; there is no span to fit, so the point is taken
    // as it is.
    if (values.size() == 1) {
        result = values;
    } else {
        TolvaneCM::SimpleDmeFitter fitter;
        fitter.setPntsDistribution(gaps);
        if (!fitter.solve(values, result))
            return;
    }
    // Drops the outside neighbours from the result. They are still in the curve, and keeping them
    // would double them when the stretch is merged.
    for (int i = nb; i < static_cast<int>(result.size()) - na; ++i)
        m_preview.push_back(Point2(result[i][0], result[i][1]));
}

void KCurveFairContext::onPreviewChanged()
{
    // An empty preview is not announced, so a failed fit sends no signal even though compute()
    // returns true.
    if (!m_preview.empty())
        previewChangedSignal.emit();
}

void KCurveFairContext::getFullPreview(kr::vector<Point2>& out) const
{
    out.clear();
    if (getOperator())
        mergeStretch(getPolyline(), m_start, m_end, m_preview, out);
}

void KCurveFairContext::updateCurve()
{
    if (m_end <= 0 || m_preview.empty())
        return;
    kr::vector<Point2> full;
    getFullPreview(full);
    if (!m_proxy.isNull() && m_proxy->hasOperator())
        m_proxy->updateCurve(full);
    // Comes after the curve update, so the owning group is evaluated with the new shape.
    evaluateOwnerGroup(getOperator());
}

void KCurveFairContext::updateCurveProxy()
{
    if (!m_proxy.isNull())
        m_proxy->setOperator(getOperator());
}

bool KCurveFairContext::cancelChange()
{
    if (m_end < 0)
        return true;
    const kr::vector<Point2>& p = getPolyline();
    m_preview.clear();
    // Fills the preview with the proxy's own vertices before the restore, with both ends bounded:
    // an unset start of -1 begins at 0, and an end past the curve stops at its last vertex.
    for (int i = std::max(m_start, 0); i < m_end && i < static_cast<int>(p.size()); ++i)
        m_preview.push_back(p[i]);
    if (!m_proxy.isNull())
        m_proxy->restoreCurve();
    onPreviewChanged();
    return true;
}

void KCurveFairContext::reset()
{
    m_start = m_end = -1;
    // Names the base version directly to bypass this class's setOperator(); the picks, proxy and
    // preview it would handle are cleared here instead. The grip location is left as it is.
    if (getOperator())
        KCurveContext::setOperator(nullptr);
    if (!m_proxy.isNull())
        m_proxy->setOperator(nullptr);
    m_grip = Point(0.0, 0.0, 0.0);
    m_gripMoved = false;
    m_preview.clear();
}

FairHandlesTool::FairHandlesTool(KCurveFairContext* tool) : HandlesToolOf(tool)
{
    // Set before the first connect, so no signal can reach the relay without an owner.
    m_relay.owner = this;
    m_tool->undoRedoSignal.connect(&m_relay, &Relay::undoRedo);
    m_tool->gripLocationChangedSignal.connect(&m_relay, &Relay::grip);
    m_tool->startPointChangedSignal.connect(&m_relay, &Relay::start);
    m_tool->endPointChangedSignal.connect(&m_relay, &Relay::end);
    m_tool->previewChangedSignal.connect(&m_relay, &Relay::preview);
}

FairHandlesTool::~FairHandlesTool()
{
    // Undoes each connection made in the constructor, so the tool does not go on signalling a
    // relay that is about to be destroyed. m_tool must still be valid here.
    m_tool->undoRedoSignal.disconnect(&m_relay);
    m_tool->gripLocationChangedSignal.disconnect(&m_relay);
    m_tool->startPointChangedSignal.disconnect(&m_relay);
    m_tool->endPointChangedSignal.disconnect(&m_relay);
    m_tool->previewChangedSignal.disconnect(&m_relay);
}




}  // namespace epIllustration
