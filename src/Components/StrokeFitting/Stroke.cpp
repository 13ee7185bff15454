/*
 * Keeps the raw screen points, the 3D curve and its 2D image of one stroke in step with a table of
 * inferences keyed by curve parameter. Curves come in through the setters or through
 * viewProjection, which derives the 2D curve from the 3D one. Operations that change parameters,
 * such as trim, reverseStroke and repositionInferenceInfo, build a fresh map and hand it to the
 * table last. getState and restoreState carry the same data to and from a snapshot, with the
 * context's state helper converting the inferences. SubStroke fills the same members from an index
 * range of a RawStrokeInfo.
 */
#include "StrokeFitting/Stroke.h"

#include <algorithm>

#include "StrokeFitting/StrokeGeometry.h"

using krLinear::Point;
using krLinear::Point2;

namespace TolvaneCM {

// An undecided state rather than an unset one.
Stroke::StrokeState::StrokeState() : m_periodic(AutoPeriodic) {}
Stroke::StrokeState::StrokeState(const StrokeState&) = default;
Stroke::StrokeState& Stroke::StrokeState::operator=(const StrokeState&) = default;
Stroke::StrokeState::~StrokeState() = default;

// The table is allocated up front because the other methods dereference m_inferences without a
// null check.
Stroke::Stroke() : m_inferences(new StrokeInferenceInfo()) {}

Stroke::~Stroke() = default;

void Stroke::setRawStroke(const kr::vector<Point2>& pts, bool alsoCurve2D)
{
    m_rawCurve.init(pts, false);
    if (alsoCurve2D)
        m_curve2D = m_rawCurve;
}

void Stroke::setStroke3D(const kr::vector<Point>& pts) { m_curve3D.init(pts, false); }

void Stroke::setRawCurve(ParamPolyline2D& curve, bool alsoCurve2D)
{
    // The 2D copy below is taken from m_rawCurve and not from curve, which is empty once its
    // contents are adopted.
    m_rawCurve.adoptOpen(curve);
    if (alsoCurve2D)
        m_curve2D = m_rawCurve;
}

void Stroke::setCurve3D(ParamPolyline& curve) { m_curve3D.adoptOpen(curve); }

void Stroke::viewProjection(const IViewProjector* vp, bool alsoRaw)
{
    kr::vector<Point2> screen;
    strokeViewProjection(vp, m_curve3D.getPnts(), screen);
    m_curve2D.init(screen, false);
    if (alsoRaw)
        m_rawCurve = m_curve2D;
}

void Stroke::setInferences(const InferenceMap& m) { m_inferences->setInferences(m); }

void Stroke::clear()
{
    m_rawCurve.clear();
    m_curve3D.clear();
    m_curve2D.clear();
    // Empties the table in place, so a copied stroke that shares it loses its inferences too.
    m_inferences->clear();
    m_periodic = NonPeriodic;
}

void Stroke::trim(int first, int end)
{
    const bool use3D = !m_curve3D.empty();
    const int n = use3D ? m_curve3D.getPnts().size() : m_curve2D.getPnts().size();
    // Keeping the full range changes nothing, so the periodic state survives; any real cut ends in
    // NonPeriodic.
    if (first == 0 && end == n)
        return;
    first = std::max(first, 0);
    end = std::min(end, n);
    // Parameters come from the 3D curve when there is one, else from the 2D curve. All of them are
    // read before the curves are rebuilt below, since rebuilding replaces the values the old
    // inference keys refer to.
    const auto param = [&](int i) { return use3D ? m_curve3D.getParam(i) : m_curve2D.getParam(i); };
    const bool kept = end > first;
    const double start = kept ? param(first) : 0.0;
    const double last = kept ? param(end - 1) : 0.0;
    const double len = last - start;
    // prev and next are the parameters of the nearest points cut away on each side. An inference
    // lying between such a point and the new end is moved onto that end instead of being lost.
    const double prev = kept && first > 0 ? param(first - 1) : start;
    const double next = kept && end < n ? param(end) : last;

    if (use3D) {
        // Both curves are cut with the same indices, so they have to correspond point for point.
        m_curve3D = ParamPolyline(m_curve3D.getPnts(), first, end);
        m_curve2D = ParamPolyline2D(m_curve2D.getPnts(), first, end);
    } else {
        m_curve2D = ParamPolyline2D(m_curve2D.getPnts(), first, end);
        m_rawCurve = ParamPolyline2D(m_rawCurve.getPnts(), first, end);
    }
    m_periodic = NonPeriodic;

    InferenceMap rekeyed;
    // With nothing kept, or a kept piece of zero length, there is no scale to divide by and the
    // table ends up empty.
    if (kept && len > 0.0) {
        for (const auto& e : m_inferences->getInferences()) {
            const double t = e.first;
            double key;
            // Example: parameters 0, 0.25, 0.5, 0.75, 1 with first 2 and end 4 give start 0.5,
            // last 0.75, prev 0.25 and next 1. Key 0.625 becomes 0.5, key 0.3 becomes 0, key 0.9
            // becomes 1, and key 0.1 is dropped.
            if (t >= start && t <= last)
                key = std::min(std::max((t - start) / len, 0.0), 1.0);
            else if (t >= prev && t < start)
                key = 0.0;
            else if (t > last && t <= next)
                key = 1.0;
            else
                continue;
            // Several inferences can fall on the same new end; the one visited last replaces the
            // others.
            rekeyed[key] = e.second;
        }
    }
    m_inferences->setInferences(rekeyed);
}

void Stroke::reverseStroke()
{
    m_rawCurve.reverse();
    m_curve3D.reverse();
    m_curve2D.reverse();
    // Keys run from 0 to 1, so reversing mirrors them: 0.2 becomes 0.8.
    InferenceMap flipped;
    for (const auto& e : m_inferences->getInferences())
        flipped[1.0 - e.first] = e.second;
    m_inferences->setInferences(flipped);
}

void Stroke::getState(StrokeState& s) const
{
    s.m_rawCurve2D = m_rawCurve;
    s.m_curve3D = m_curve3D;
    s.m_curve2D = m_curve2D;
    s.m_periodic = m_periodic;
    // The caller may pass a state that was used before, so old entries must go first.
    s.m_inferenceStates.clear();
    const IStateHelper* helper = ContextManager::instance().getStateHelper();
    for (const auto& e : m_inferences->getInferences())
        s.m_inferenceStates[e.first] = helper ? helper->saveIPointInference(e.second.get()) : nullptr;
}

bool Stroke::restoreState(const StrokeState& s)
{
    m_rawCurve = s.m_rawCurve2D;
    m_curve3D = s.m_curve3D;
    m_curve2D = s.m_curve2D;
    m_periodic = s.m_periodic;
    const IStateHelper* helper = ContextManager::instance().getStateHelper();
    InferenceMap rebuilt;
    // The key is kept even when there is no helper or no saved state; its inference is then null.
    for (const auto& e : s.m_inferenceStates)
        rebuilt[e.first] = helper && e.second ? helper->restoreIPointInference(e.second.get()) : nullptr;
    m_inferences->setInferences(rebuilt);
    return true;
}

// Asks the helper where each inference now belongs, moves the 3D points to match and re-keys the
// table. Returns true only if some point changed position; the table may be rebuilt even when the
// result is false.
bool Stroke::repositionInferenceInfo()
{
    const InferenceMap& held = m_inferences->getInferences();
    if (held.empty())
        return false;
    const ContextManager& ctx = ContextManager::instance();
    const IInferenceHelper* helper = ctx.getInferenceHelper();
    const kr::vector<Point>& pts = m_curve3D.getPnts();
    // Without a helper nothing can be repositioned: every inference stays.
    if (!helper)
        return false;
    // Keyed by point index, so when two inferences claim the same point the later one wins.
    kr::map<int, kr::pair<Point, kr::Reference<IPointInference>>> noted;
    bool moved = false;
    // The helper takes a counted handle; a stroke that nobody holds yet is
    // handed as a copy (same curves, same table) so the handle cannot free it.
    const kr::Reference<Stroke> self = refs() > 0 ? this : new Stroke(*this);
    for (const auto& e : held) {
        kr::Reference<IPointInference> inf = e.second;
        int index = 0;
        Point p(0, 0, 0);
        if (!helper->repositionInference(inf, ctx.getViewProjector(), self, index, p))
            continue;
        // An inference that the helper declines, or places outside the curve, is not noted and so
        // leaves the table.
        if (index < 0 || index >= pts.size())
            continue;
        noted[index] = kr::pair<Point, kr::Reference<IPointInference>>(p, inf);
        if (p != pts[index])
            moved = true;
    }
    if (moved) {
        // Points are changed only after the loop, because pts refers to the live curve and the
        // helper is given this stroke while the loop runs.
        kr::vector<Point> copy = pts;
        for (const auto& e : noted)
            copy[e.first] = e.second.first;
        m_curve3D.init(copy, false);
    }
    InferenceMap rebuilt;
    // Moving points changes the curve's parameters, so the keys must be read after the init above.
    for (const auto& e : noted)
        rebuilt[m_curve3D.getParam(e.first)] = e.second.second;
    m_inferences->setInferences(rebuilt);
    return moved;
}

void Stroke::swap(Stroke& o)
{
    m_rawCurve.swap(o.m_rawCurve);
    m_curve3D.swap(o.m_curve3D);
    m_curve2D.swap(o.m_curve2D);
    m_inferences.swap(o.m_inferences);
    std::swap(m_periodic, o.m_periodic);
}

RawStrokeInfo::RawStrokeInfo() : m_inferences(new RawStrokeInferenceInfo()) {}
RawStrokeInfo::~RawStrokeInfo() = default;

void RawStrokeInfo::clear()
{
    m_raw.clear();
    m_inferences->clear();
}

SubStroke::SubStroke(const kr::Reference<RawStrokeInfo>& parent, int first, int end)
    : m_parent(parent), m_first(first), m_end(end)
{
    // Without a parent the range is still recorded, but the curves and the table stay empty.
    if (!parent)
        return;
    m_rawCurve.init(parent->getRawStroke(), first, end);
    m_curve2D = m_rawCurve;
    const int n = m_rawCurve.getPnts().size();
    for (const auto& e : parent->getInferenceInfo()->getInferences()) {
        // Turns a raw index of the parent into an index of this piece. With first 20 and end 50,
        // raw index 25 becomes 5, 49 is still taken and 50 is not. The test against n covers a
        // parent with fewer points than end asks for.
        const int i = e.first - first;
        if (e.first >= first && e.first <= end - 1 && i < n)
            m_inferences->addInference(m_rawCurve.getParam(i), e.second);
    }
}

SubStroke::~SubStroke() = default;

// Stroke::swap is not virtual, so the parent and range are exchanged only when this overload is
// called on SubStroke objects.
void SubStroke::swap(SubStroke& o)
{
    Stroke::swap(o);
    m_parent.swap(o.m_parent);
    std::swap(m_first, o.m_first);
    std::swap(m_end, o.m_end);
}

StrokeProjectionContext::StrokeProjectionContext(double endZoneSize, double sausageSize)
    : m_endZoneSize(endZoneSize), m_sausageSize(sausageSize)
{
}

StrokeProjectionContext::StrokeProjectionContext(double endZoneSize, double sausageSize,
                                                 const kr::Reference<Stroke>& reference)
    : m_endZoneSize(endZoneSize), m_sausageSize(sausageSize), m_reference(reference)
{
}

StrokeProjectionContext::~StrokeProjectionContext() = default;

} // namespace TolvaneCM
