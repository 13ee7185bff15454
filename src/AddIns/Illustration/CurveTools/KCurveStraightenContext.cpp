/*
 * Replaces a chosen stretch of a curve with a straight or fitted run of points and rounds the
 * joins to the rest. The stretch is the half-open range m_start to m_end in the polyline of the
 * proxy that doStart makes. compute fills m_preview from it, onPreviewChanged then derives the two
 * fillets and the trim counts, and updateCurve joins head, fillets, preview and tail and hands the
 * result to the proxy. So the start is set before the end, and compute runs before updateCurve.
 * The setters of the undoable fields call transact before they write, and the handles tool follows
 * all this through signals.
 */
#include "AddIns/Illustration/CurveTools/KCurveStraightenContext.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "AddIns/Illustration/VectorUtilities/WobbleFreeProxy.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "StrokeFitting/DmeFitter.h"
#include "StrokeFitting/ParamPolyline.h"

namespace epIllustration {

using krLinear::Point;
using krLinear::Point2;

namespace {

// Point counts never come from a division by (almost) nothing, and stay
// within what a curve can hold.
constexpr double kMaxPoints = 4096.0;

int pointCount(double wanted, int fallback)
{
    // A NaN or infinite value must be caught here, because std::clamp passes NaN through and
    // converting it to int is undefined.
    if (!std::isfinite(wanted))
        return fallback;
    // Clamping comes before the cast, since a double beyond the range of int has no defined
    // conversion.
    return static_cast<int>(std::clamp(wanted, 0.0, kMaxPoints));
}

Point toPoint3(const Point2& p) { return Point(p[0], p[1], 0.0); }

double lengthOf(const kr::vector<Point2>& p)
{
    double length = 0.0;
    for (int i = 0; i + 1 < static_cast<int>(p.size()); ++i)
        length += (p[i + 1] - p[i]).length();
    return length;
}

}  // namespace

kr::Reference<epKernel::ITxnState> KCurveStraightenContext::KCurveStraightenContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new KCurveStraightenContextTxnState());
}

bool KCurveStraightenContext::KCurveStraightenContextTxnState::cache(void* object, ETxnStateType type)
{
    const bool cached = KCurveILContextTxnState::cache(object, type);
    // The void pointer is read as a TransactedObject first and only then cast down; a direct cast
    // to the tool would miss any offset between the base and the derived object.
    auto* tool = static_cast<KCurveStraightenContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_start = tool->m_start;
    m_end = tool->m_end;
    m_headTrim = tool->m_headTrim;
    m_tailTrim = tool->m_tailTrim;
    m_gripMoved = tool->m_gripMoved;
    m_beginRadius = tool->m_beginRadius;
    m_endRadius = tool->m_endRadius;
    m_grip = tool->m_grip;
    return cached;
}

bool KCurveStraightenContext::KCurveStraightenContextTxnState::restore(void* object, ETxnStateStatus status,
                                                                      ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool restored = KCurveILContextTxnState::restore(object, status, type);
    auto* tool = static_cast<KCurveStraightenContext*>(static_cast<epKernel::TransactedObject*>(object));
    // Swapping instead of copying leaves the replaced values in this state, so a later restore in
    // the other direction can bring them back.
    std::swap(m_start, tool->m_start);
    std::swap(m_end, tool->m_end);
    std::swap(m_headTrim, tool->m_headTrim);
    std::swap(m_tailTrim, tool->m_tailTrim);
    std::swap(m_gripMoved, tool->m_gripMoved);
    std::swap(m_beginRadius, tool->m_beginRadius);
    std::swap(m_endRadius, tool->m_endRadius);
    std::swap(m_grip, tool->m_grip);
    // Runs after the swaps, so whoever hears undoRedoSignal reads the restored fields.
    tool->txnModify();
    return restored;
}

kr::Reference<KCurveStraightenContext> KCurveStraightenContext::create(epKernel::OperationContext* parent,
                                                                       VectorLayer* layer)
{
    kr::Reference<KCurveStraightenContext> made(new KCurveStraightenContext(layer));
    // The parent is set before the notification, so whatever reacts to it finds the context
    // already placed.
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

KCurveStraightenContext* KCurveStraightenContext::getAsKCurveStraightenContext(epKernel::OperationContext* context)
{
    return dynamic_cast<KCurveStraightenContext*>(context);
}

KCurveStraightenContext::KCurveStraightenContext(VectorLayer* layer) : KCurveILContext(layer)
{
    setSwitchTool(false);
    setHasEffectiveOperation(false, true);
    defineTxnStateCreator(&KCurveStraightenContextTxnState::create);
    reset();
}

KCurveStraightenContext::~KCurveStraightenContext() = default;

krString::DynamicIString KCurveStraightenContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("KCurve Straighten Operation", krString::UTF8Encoding));
}

bool KCurveStraightenContext::doStart()
{
    if (!KCurveILContext::doStart())
        return false;
    clearSelection(getOccurrenceRoot());
    m_proxy = kr::Reference<WobbleFreeProxy>(new WobbleFreeProxy());
    reset();
    return true;
}

KCurveStraightenContext::EApplyResult KCurveStraightenContext::doApply(EApplyOption option)
{
    // Goes straight to OperationContext and past KCurveILContext; the points themselves are
    // written by updateCurve, not here.
    return OperationContext::doApply(option);
}

void KCurveStraightenContext::doEnd(bool aborted)
{
    // Must come before the proxy is dropped, because cancelChange reads the polyline and restores
    // the curve through it.
    if (aborted)
        cancelChange();
    m_proxy = kr::Reference<WobbleFreeProxy>();
    // Reset while the operation is still open, so its record goes with it.
    reset();
    KCurveILContext::doEnd(aborted);
}

void KCurveStraightenContext::txnModify()
{
    KCurveILContext::txnModify();
    // The proxy doubles as the sign that the tool is running. doEnd clears it before its reset, so
    // changes made while closing down announce nothing.
    if (!m_proxy.isNull() && mayAnnounceRestore(*this, getOccurrenceRoot()))
        undoRedoSignal.emit();
}

void KCurveStraightenContext::reset()
{
    m_start = m_end = -1;
    // The qualified call bypasses this class's own setOperator; the proxy and the range, which
    // that would also update, are handled directly in this method.
    if (getOperator())
        KCurveContext::setOperator(nullptr);
    if (!m_proxy.isNull())
        m_proxy->setOperator(nullptr);
    m_grip = Point(0.0, 0.0, 0.0);
    m_preview.clear();
    m_gripMoved = false;
}

void KCurveStraightenContext::setOperator(epCommonModel::KCurveOperator* op)
{
    KCurveILContext::setOperator(op);
    // The proxy gets what getOperator reports after the base call rather than op, so both hold the
    // same curve even if the base settled on another.
    if (!m_proxy.isNull())
        m_proxy->setOperator(getOperator());
    // Without a curve no stretch is set.
    if (!getOperator()) {
        m_start = m_end = -1;
        m_preview.clear();
    }
}

const kr::vector<Point2>& KCurveStraightenContext::getPolyline() const
{
    // The shared empty list gives callers a valid reference when there is no proxy, so they can
    // test the size without a null check.
    static const kr::vector<Point2> none;
    return m_proxy.isNull() ? none : m_proxy->getPolyline();
}

bool KCurveStraightenContext::setStartPoint(int index)
{
    transact(1);
    m_start = index;
    startPointChangedSignal.emit();
    return true;
}

// Needs the start already set. An end before the start swaps the roles so the range stays
// ascending: with start 10, index 4 gives the range 4 to 11, and index 15 gives 10 to 16. The end
// is stored one past the chosen point. The signal carries true when the start was moved, and
// picking the start point again is refused.
bool KCurveStraightenContext::setEndPoint(int index)
{
    if (index == m_start)
        return false;
    transact(1);
    if (index < m_start) {
        const int old = m_start;
        m_start = index;
        m_end = old + 1;
        endPointChangedSignal.emit(true);
    } else {
        m_end = index + 1;
        endPointChangedSignal.emit(false);
    }
    return true;
}

void KCurveStraightenContext::setGripPosition(const Point& p)
{
    transact(1);
    m_grip = p;
    // Switches computePreview from a straight line to a curve fitted through the grip, until reset
    // clears it.
    m_gripMoved = true;
}

void KCurveStraightenContext::setGripLocation(EGripLocationType location)
{
    m_gripLocation = location;
    gripLocationChangedSignal.emit();
}

void KCurveStraightenContext::setBeginRadius(double r)
{
    transact(1);
    m_beginRadius = r;
}

void KCurveStraightenContext::setEndRadius(double r)
{
    transact(1);
    m_endRadius = r;
}

int KCurveStraightenContext::gripIndex() const
{
    if (m_gripLocation == 0)
        return 0;
    if (m_gripLocation == 2)
        return m_end - 1;
    // With a range of 10 to 21 this is 15, the middle of the points 10 to 20.
    return (m_start + m_end) / 2;
}

Point2 KCurveStraightenContext::getStartCircleCenter() const
{
    const kr::vector<Point2>& p = getPolyline();
    if (m_gripLocation == 0 || m_start < 0 || m_start >= static_cast<int>(p.size()))
        return Point2(m_grip[0], m_grip[1]);
    return p[m_start];
}

Point2 KCurveStraightenContext::getEndCircleCenter() const
{
    const kr::vector<Point2>& p = getPolyline();
    if (m_gripLocation == 2 || m_end < 1 || m_end > static_cast<int>(p.size()))
        return Point2(m_grip[0], m_grip[1]);
    return p[m_end - 1];
}

bool KCurveStraightenContext::isValidRadius(int index, double radius, int count) const
{
    const kr::vector<Point2>& p = getPolyline();
    if (index < 0 || index >= static_cast<int>(p.size()))
        return false;
    // boundaryIndex gives the point just outside the circle at the first crossing. For index 10
    // with that point at 6 the distance is 4, so a count of 3 passes and a count of 5 fails.
    return std::abs(boundaryIndex(p, p[index], radius) - index) >= count;
}

bool KCurveStraightenContext::isCurveChanged() const
{
    if (!getOperator())
        return false;
    const kr::vector<Point2>& p = getPolyline();
    for (int i = 0; i < static_cast<int>(m_preview.size()); ++i) {
        const int at = m_start + i;
        if (at < 0 || at >= static_cast<int>(p.size()) || !krLinear::equivalent(m_preview[i], p[at], 1e-6))
            return true;
    }
    return false;
}

bool KCurveStraightenContext::isInputValid() const
{
    const kr::vector<Point2>& p = getPolyline();
    // The range tests must stand before the comparison, which indexes the polyline with both ends.
    // A stretch whose end points nearly coincide has no direction and is refused.
    return getOperator() && m_start >= 0 && m_start < m_end && m_end <= static_cast<int>(p.size()) &&
           !krLinear::equivalent(p[m_start], p[m_end - 1], 0.001);
}

// Averages up to four segments on each side of the stretch, so new points match the density of
// their surroundings. When neither side offers one, the length of the whole curve stands in; a
// straight stretch, never longer than that, then gets just two points.
double KCurveStraightenContext::meanSpacing() const
{
    const kr::vector<Point2>& p = getPolyline();
    const int n = p.size(), s = m_start, e = m_end;
    double sum = 0.0;
    int count = 0;
    for (int j = s; j > 1 && j >= s - 3; --j) {
        sum += (p[j] - p[j - 1]).length();
        ++count;
    }
    for (int i = e - 1; i < n - 1 && i <= e + 2; ++i) {
        sum += (p[i + 1] - p[i]).length();
        ++count;
    }
    return count > 0 ? sum / count : lengthOf(p);
}

bool KCurveStraightenContext::compute()
{
    computePreview(m_preview);
    onPreviewChanged();
    return true;
}

void KCurveStraightenContext::computePreview(kr::vector<Point2>& out) const
{
    const kr::vector<Point2>& p = getPolyline();
    const int n = p.size(), s = m_start, e = m_end;
    // An unusable stretch is passed through as it is, with both indices held inside the polyline.
    if (!isInputValid()) {
        out.clear();
        for (int i = std::max(s, 0); i < e && i < n; ++i)
            out.push_back(p[i]);
        return;
    }
    const double a = meanSpacing();
    out.clear();
    if (!m_gripMoved) {
        if (e - s == 1) {
            out.push_back(p[s]);
            return;
        }
        // The count is the rounded number of spacings plus one: a distance of 10 at spacing 2
        // gives floor(5.5) + 1 = 6 points, or five segments. It never falls below the two end
        // points.
        const Point2 from = p[s], to = p[e - 1];
        // Without a spacing to measure by, the stretch keeps its count.
        const int b = a < 1e-9 ? e - s
                               : std::max(2, pointCount(std::floor((to - from).length() / a + 0.5) + 1.0, e - s));
        out.push_back(from);
        const float c = 1.0f / static_cast<float>(b - 1);
        double t = 0.0;
        for (int i = 1; i + 1 < b; ++i) {
            t += c;
            out.push_back(from + (to - from) * t);
        }
        // The exact end point is added by itself, so rounding built up in t can't shift it away
        // from the curve.
        out.push_back(to);
        return;
    }
    const int g = gripIndex();
    std::map<int, Point> anchors;
    anchors[s] = toPoint3(p[s]);
    // A middle grip adds an anchor of its own only when it lies strictly between the ends; the map
    // keeps the anchors in index order.
    if (m_gripLocation == 1 && g > s && g < e - 1)
        anchors[g] = toPoint3(p[g]);
    anchors[e - 1] = toPoint3(p[e - 1]);
    // Replaces an anchor only where one exists at the grip's index. For location 0 that index is
    // 0, so the start is replaced only when the stretch begins at the first point of the curve.
    if (anchors.count(g))
        anchors[g] = m_grip;
    kr::vector<Point> values;
    kr::vector<int> gaps;
    int previous = -1;
    // Each gap is the number of points between two neighbouring anchors. Anchors at 10, 15 and 20
    // give gaps of 4 and 4, which with the three anchors makes the original 11 points.
    for (const auto& [k, at] : anchors) {
        if (previous >= 0)
            gaps.push_back(std::max(0, k - previous - 1));
        values.push_back(at);
        previous = k;
    }
    kr::vector<Point> result;
    if (values.size() == 1) {
        result = values;
    } else {
        TolvaneCM::SimpleDmeFitter fitter;
        fitter.setPntsDistribution(gaps);
        // A failed fit leaves the output empty, and updateCurve and the fillet step both skip an
        // empty preview.
        if (!fitter.solve(values, result))
            return;
    }
    for (const Point& q : result)
        out.push_back(Point2(q[0], q[1]));
    if (a < 1e-9)
        return;
    // Pulling the grip changes the length of the run, so the count is worked out again from the
    // new length to keep the spacing even with the neighbours.
    const int c2 = pointCount(std::floor(lengthOf(out) / a + 0.5) + 1.0, out.size());
    if (c2 != static_cast<int>(out.size()) && c2 > 1) {
        TolvaneCM::ParamPolyline2D line(out, false);
        line.quasi(out, c2);
    }
}

// Walks from the front and returns the outside point at the first crossing of the circle,
// whichever way it goes. Points in, in, out give 2; points out, out, in give 1. A point on the
// circle counts as inside. With no crossing the result is -1, and with no points -2.
int KCurveStraightenContext::boundaryIndex(const kr::vector<Point2>& points, const Point2& centre, double radius)
{
    if (points.empty())
        return -2;
    const double r2 = radius * radius;
    auto inside = [&](const Point2& q) { return krLinear::distance2(q, centre) <= r2; };
    const bool first = inside(points[0]);
    for (int i = 1; i < static_cast<int>(points.size()); ++i)
        if (inside(points[i]) != first)
            return first ? i : i - 1;
    return -1;
}

// Fits a short run that leaves first and enters second where each crosses the circle. keepCount
// tells how many points of first remain, the last of them being where the fillet starts, and
// secondIndex is the point of second where it ends.
bool KCurveStraightenContext::computeFillet(const kr::vector<Point2>& first, const kr::vector<Point2>& second,
                                            const Point2& centre, double radius, kr::vector<Point2>& fillet,
                                            int& keepCount, int& secondIndex) const
{
    fillet.clear();
    keepCount = 1;
    secondIndex = 0;
    if (first.empty() || second.empty())
        return true;
    const int iA = boundaryIndex(first, centre, radius), iB = boundaryIndex(second, centre, radius);
    const bool joined = krLinear::equivalent(first.back(), second.front(), 0.001);
    const int nFirst = first.size(), nSecond = second.size();
    keepCount = std::max(1, iA + 1);
    // When second never crosses the circle, the fillet runs on to its last point.
    secondIndex = iB < 0 || iB >= nSecond ? nSecond - 1 : iB;
    kr::vector<Point2> anchors;
    kr::vector<int> gaps;
    int leading = 0, trailing = 0;
    // Up to three points before the join go in as extra anchors with no gap, so the fit follows
    // the direction of the path; the same is done behind the join. They are cut off the result
    // again below.
    for (int k = 4; k >= 2; --k)
        if (keepCount - k >= 0) {
            anchors.push_back(first[keepCount - k]);
            gaps.push_back(0);
            ++leading;
        }
    // Example for the gap: first has 11 points, keepCount is 8 and secondIndex is 4. Three points
    // remain in first and four lie before index 4 in second; if the paths share their joint it
    // counts once, giving 4 - 8 + 11 - 1 = 6.
    anchors.push_back(first[keepCount - 1]);
    // The path's own count between the two anchors; never below none.
    gaps.push_back(std::max(0, secondIndex - keepCount + nFirst - (joined ? 1 : 0)));
    anchors.push_back(second[secondIndex]);
    for (int k = 1; k <= 3; ++k)
        if (secondIndex + k < nSecond) {
            gaps.push_back(0);
            anchors.push_back(second[secondIndex + k]);
            ++trailing;
        }
    TolvaneCM::SimpleDmeFitter fitter;
    fitter.setPntsDistribution(gaps);
    kr::vector<Point2> result;
    // A failed fit leaves the fillet empty, while both indices stay set.
    if (!fitter.solve(anchors, result))
        return true;
    for (int i = leading; i < static_cast<int>(result.size()) - trailing; ++i)
        fillet.push_back(result[i]);
    return true;
}

void KCurveStraightenContext::onPreviewChanged()
{
    if (!getOperator())
        return;
    transact(1);
    const kr::vector<Point2>& p = getPolyline();
    const int n = p.size(), s = m_start, e = m_end;
    // The fillets and trims are renewed only when the preview differs from the curve; otherwise
    // the earlier values stay, which cancelChange relies on.
    if (isCurveChanged() && s >= 0 && e >= 1 && e <= n && !m_preview.empty()) {
        kr::vector<Point2> head, tail;
        // The head includes the start point itself, so its last point can meet the first of the
        // preview. When the grip has taken over this end, the grip alone is the head and no
        // earlier point of the curve is kept.
        if (m_gripLocation != 0)
            for (int i = 0; i <= s; ++i)
                head.push_back(p[i]);
        else
            head.push_back(Point2(m_grip[0], m_grip[1]));
        if (m_gripLocation != 2)
            for (int i = e - 1; i < n; ++i)
                tail.push_back(p[i]);
        else
            tail.push_back(Point2(m_grip[0], m_grip[1]));
        int k1 = 1, k2 = 0, k3 = 1, k4 = 0;
        computeFillet(head, m_preview, getStartCircleCenter(), m_beginRadius, m_startFillet, k1, k2);
        computeFillet(m_preview, tail, getEndCircleCenter(), m_endRadius, m_endFillet, k3, k4);
        // Counts the curve points dropped before m_start. With s = 10 and k1 = 8 it is 3, so
        // assembleCurve copies points 0 to 6 and the fillet supplies point 7.
        m_headTrim = s - k1 + 1;
        m_tailTrim = k4;
        // k2 and k3 bound the part of the preview left between the fillets, stored as a skip from
        // the front and a skip from the back.
        m_previewHeadSkip = k2;
        m_previewTailSkip = static_cast<int>(m_preview.size()) - k3;
    }
    previewChangedSignal.emit();
}

void KCurveStraightenContext::getFullPreview(kr::vector<Point2>& out) const
{
    out.clear();
    // Merges the bare preview into the curve, without the fillets or trims that assembleCurve
    // applies.
    if (getOperator())
        mergeStretch(getPolyline(), m_start, m_end, m_preview, out);
}

// Relies on the trims and skips of the last onPreviewChanged, which must match the current range
// and preview.
void KCurveStraightenContext::assembleCurve(kr::vector<Point2>& out) const
{
    out.clear();
    const kr::vector<Point2>& p = getPolyline();
    const int n = p.size(), m = m_preview.size();
    for (int i = 0; i < std::min(m_start - m_headTrim, n); ++i)
        out.push_back(p[i]);
    // The last fillet point is left out because the preview loop begins with that same point.
    if (m_startFillet.size() >= 2)
        for (int i = 0; i + 1 < static_cast<int>(m_startFillet.size()); ++i)
            out.push_back(m_startFillet[i]);
    for (int i = std::max(m_previewHeadSkip, 0); i < m - m_previewTailSkip; ++i)
        out.push_back(m_preview[i]);
    // The first fillet point is left out, as the preview has just ended on it.
    if (m_endFillet.size() >= 2)
        for (int i = 1; i < static_cast<int>(m_endFillet.size()); ++i)
            out.push_back(m_endFillet[i]);
    // Resumes behind the last fillet point: with m_end = 21 and a tail trim of 3 the fillet ends
    // at point 23 and copying starts at 24.
    for (int i = std::max(m_end + m_tailTrim, 0); i < n; ++i)
        out.push_back(p[i]);
}

void KCurveStraightenContext::updateCurve()
{
    if (m_preview.empty())
        return;
    kr::vector<Point2> points;
    assembleCurve(points);
    if (!m_proxy.isNull() && m_proxy->hasOperator()) {
        KCurveUtil::regularizePnts(points, 32, 1024);
        m_proxy->updateCurve(points);
    }
    evaluateOwnerGroup(getOperator());
}

bool KCurveStraightenContext::cancelChange()
{
    transact(1);
    // Cleared before onPreviewChanged runs, since with the preview put back to the curve's own
    // points that call finds no change and would leave old fillets and trims in place.
    m_startFillet.clear();
    m_endFillet.clear();
    m_previewHeadSkip = m_previewTailSkip = 0;
    m_headTrim = m_tailTrim = 0;
    if (m_end >= 0) {
        const kr::vector<Point2>& p = getPolyline();
        m_preview.clear();
        for (int i = std::max(m_start, 0); i < m_end && i < static_cast<int>(p.size()); ++i)
            m_preview.push_back(p[i]);
        if (!m_proxy.isNull())
            m_proxy->restoreCurve();
        onPreviewChanged();
    }
    return true;
}

StraightenHandlesTool::StraightenHandlesTool(KCurveStraightenContext* tool) : HandlesToolOf(tool)
{
    // The owner is set before the connections, so no signal can reach a relay without one.
    m_relay.owner = this;
    m_tool->undoRedoSignal.connect(&m_relay, &Relay::undoRedo);
    m_tool->gripLocationChangedSignal.connect(&m_relay, &Relay::grip);
    m_tool->startPointChangedSignal.connect(&m_relay, &Relay::start);
    m_tool->endPointChangedSignal.connect(&m_relay, &Relay::end);
    m_tool->previewChangedSignal.connect(&m_relay, &Relay::preview);
}

StraightenHandlesTool::~StraightenHandlesTool()
{
    // The relay is a member and ends with this object, so signals left connected would call into
    // freed memory. The tool must therefore still be alive at this point.
    m_tool->undoRedoSignal.disconnect(&m_relay);
    m_tool->gripLocationChangedSignal.disconnect(&m_relay);
    m_tool->startPointChangedSignal.disconnect(&m_relay);
    m_tool->endPointChangedSignal.disconnect(&m_relay);
    m_tool->previewChangedSignal.disconnect(&m_relay);
}




}  // namespace epIllustration
