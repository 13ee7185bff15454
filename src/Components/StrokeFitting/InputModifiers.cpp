/*
 * Ties the ends of a sketched stroke to a fixed curve, to a target curve or to its own snaps. The
 * fixed-end modifier acts in three places: it trims the raw stroke, moves the old and new index
 * ranges of an overlap, and deforms the 3D points so that the ends land on the held positions. The
 * other two modifiers act only in postprocess, and their modify overloads change nothing. Held
 * positions travel as hints keyed by point index.
 */
#include "StrokeFitting/InputModifiers.h"

#include <algorithm>

#include "StrokeFitting/DmeDeformer.h"
#include "StrokeFitting/PolylineSmoother.h"
#include "StrokeFitting/StrokeGeometry.h"

using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector2;

namespace TolvaneCM {

namespace {

// Deforms the stroke's 3D points (open) under the held points, which end
// up exactly where they are held.
void imodDeformOpen(kr::Reference<Stroke>& stroke, const PolylineSmoothHints& hints)
{
    kr::vector<Point> result;
    DmeDeformer deformer;
    // A failed deformation leaves the stroke as it was.
    if (!deformer.deform(stroke->getStroke3D(), result, &hints))
        return;
    // The held points are written over the deformed ones to make them exact; the range check
    // covers a result with fewer points than the hints expect.
    for (const auto& e : hints.fixedPnts)
        if (e.first >= 0 && e.first < result.size())
            result[e.first] = e.second;
    stroke->setStroke3D(result);
}

// Compares squared cosines, as cos² 30° = 0.75, which avoids a root and a division. The sign of
// the dot product drops out, so the angle is between undirected lines, and a zero vector passes.
bool imodWithin30(const Vector2& d, const Vector2& w)
{
    const double dw = d[0] * w[0] + d[1] * w[1];
    return dw * dw >= 0.75 * d.length2() * w.length2();
}

} // namespace

// ---------------------------------------------------------------- fixed ends

FixEndInputModifier::~FixEndInputModifier() = default;

// Cuts the raw stroke to the part lying along the fixed curve on screen. Without a projection or a
// matching vertex the stroke stays whole, and the result is still true.
bool FixEndInputModifier::modify(kr::Reference<Stroke>& stroke) const
{
    if (m_fixed.empty() || !stroke)
        return true;
    kr::vector<Point2> screen;
    if (!strokeViewProjection(ContextManager::instance().getViewProjector(), m_fixed, screen) || screen.empty())
        return true;
    const kr::vector<Point2>& raw = stroke->getRawStroke();
    const int n = raw.size();
    int a = -1, b = -1;
    for (const Point2& s : screen) {
        const int id = closestVertex(s, raw);
        if (id < 0)
            continue;
        // Taking the least and greatest matched index makes the range independent of the direction
        // in which the stroke was drawn.
        a = a < 0 ? id : std::min(a, id);
        b = std::max(b, id);
    }
    if (a < 0)
        return true;
    // The end index is exclusive. With 50 raw points and matches from 4 to 40, EndFirst keeps 4 to
    // 49, EndLast keeps 0 to 40 and EndBoth keeps 4 to 40.
    int first = m_which == EndLast ? 0 : a;
    int end = m_which == EndFirst ? n : b + 1;
    if (first >= end)
        return true;
    // A single remaining point is widened to two, forwards from index 0 and backwards elsewhere,
    // as far as the stroke has another point.
    if (end == first + 1) {
        if (first < 1) {
            if (end < n)
                ++end;
        } else {
            --first;
        }
    }
    stroke->trim(first, end);
    return true;
}

bool FixEndInputModifier::modify(OverlapInfo& overlap, const kr::Reference<Stroke>& stroke) const
{
    if (m_which == EndNone)
        return true;
    // The type is settled before the early returns below, so it changes even when nothing can be
    // projected.
    if ((m_which == EndFirst && overlap.type == 1) || (m_which == EndLast && overlap.type == 2) ||
        m_which == EndBoth)
        overlap.type = 3;
    const IViewProjector* vp = ContextManager::instance().getViewProjector();
    const int n = m_fixed.size();
    if (!vp || n == 0 || !stroke)
        return true;
    Point2 P0, P1;
    if (!vp->modelToScreen(m_fixed.front(), P0) || !vp->modelToScreen(m_fixed.back(), P1))
        return true;
    const kr::vector<Point2>& s = stroke->getStroke2D();
    if (s.empty())
        return true;
    const auto fixedScreen = [vp, this](int j, Point2& q) { return vp->modelToScreen(m_fixed[j], q); };
    // Applies only when the overlap reaches the first old point. The new start moves forward from
    // the vertex nearest the fixed end while the direction from that end stays within 30° of the
    // first one.
    if ((m_which == EndFirst || m_which == EndBoth) && overlap.oldStartID < 1) {
        int i = closestVertex(P0, s, overlap.newStartID, overlap.newEndID + 1);
        if (i >= 0) {
            const Vector2 w = s[i] - P0;
            while (i < overlap.newEndID - 1 && imodWithin30(s[i] - P0, w))
                ++i;
            if (i > overlap.newStartID) {
                overlap.newStartID = i;
                const double d = (s[i] - P0).length2();
                // The old start is the point before the first one that lies farther from the new
                // start than the fixed end does. With 20 old points the search begins at 3: if
                // point 6 is the first too far, the start becomes 5, and if none is, it stays 3.
                overlap.oldStartID = std::min(n < 5 ? 0 : 3, overlap.oldEndID);
                for (int j = overlap.oldStartID; j < n && j <= overlap.oldEndID; ++j) {
                    Point2 q;
                    if (fixedScreen(j, q) && (q - s[overlap.newStartID]).length2() > d) {
                        overlap.oldStartID = std::max(j - 1, 0);
                        break;
                    }
                }
            }
        }
    }
    // Mirrors the step above for the last old point. It runs second and uses the start indices
    // already moved, which bound its searches. With 20 old points the search begins at 16 and runs
    // down.
    if ((m_which == EndLast || m_which == EndBoth) && overlap.oldEndID + 1 >= n) {
        int i = closestVertex(P1, s, overlap.newStartID, overlap.newEndID + 1);
        if (i >= 0) {
            const Vector2 w = s[i] - P1;
            while (i > overlap.newStartID && imodWithin30(s[i] - P1, w))
                --i;
            if (i < overlap.newEndID) {
                overlap.newEndID = i;
                const double d = (s[i] - P1).length2();
                overlap.oldEndID = std::max(n > 4 ? n - 4 : n - 1, overlap.oldStartID);
                for (int j = overlap.oldEndID; j > overlap.oldStartID; --j) {
                    Point2 q;
                    if (fixedScreen(j, q) && (q - s[overlap.newEndID]).length2() > d) {
                        overlap.oldEndID = std::min(j + 1, n - 1);
                        break;
                    }
                }
            }
        }
    }
    return true;
}

bool FixEndInputModifier::postprocess(kr::Reference<Stroke>& stroke) const
{
    if (m_which == EndNone || !stroke || m_fixed.empty())
        return true;
    const kr::vector<Point>& pts = stroke->getStroke3D();
    if (pts.empty())
        return true;
    PolylineSmoothHints hints;
    const int last = pts.size() - 1;
    // An end that is not chosen is held at its present position, so the deformation cannot carry
    // it away.
    hints.fixedPnts[0] = m_which == EndLast ? pts[0] : m_fixed.front();
    hints.fixedPnts[last] = m_which == EndFirst ? pts[last] : m_fixed.back();
    imodDeformOpen(stroke, hints);
    return true;
}

// ----------------------------------------------------------- along a curve

AlongCurveInputModifier::~AlongCurveInputModifier() = default;

bool AlongCurveInputModifier::modify(OverlapInfo&, const kr::Reference<Stroke>&) const { return true; }

bool AlongCurveInputModifier::modify(kr::Reference<Stroke>&) const { return true; }

// Tessellates the target curve anew on each call and projects onto its segments, not just its
// vertices.
bool AlongCurveInputModifier::computeSnapPnt(const Point& p, Point& snap) const
{
    if (!m_curve)
        return false;
    kr::vector<Point> tess;
    tessCurve(m_curve.get(), 200, tess);
    bool onSeg = false;
    double d2 = 0.0, t = 0.0;
    return closestPointOnStroke(p, tess, onSeg, snap, d2, t) >= 0;
}

bool AlongCurveInputModifier::postprocess(kr::Reference<Stroke>& stroke) const
{
    // A periodic stroke has no ends to slide.
    if (m_which == EndNone || !stroke || stroke->getPeriodic() == Periodic)
        return true;
    const kr::vector<Point>& pts = stroke->getStroke3D();
    if (pts.empty())
        return true;
    const int last = pts.size() - 1;
    PolylineSmoothHints hints;
    Point snap;
    if (m_which == EndFirst || m_which == EndBoth) {
        if (computeSnapPnt(pts[0], snap)) {
            hints.fixedPnts[0] = snap;
            // The opposite end is pinned here only when it is not chosen itself; with EndBoth its
            // own snap sets the hint.
            if (m_which == EndFirst)
                hints.fixedPnts[last] = pts[last];
        }
    }
    if (m_which == EndLast || m_which == EndBoth) {
        if (computeSnapPnt(pts[last], snap)) {
            hints.fixedPnts[last] = snap;
            if (m_which == EndLast)
                hints.fixedPnts[0] = pts[0];
        }
    }
    imodDeformOpen(stroke, hints);
    return true;
}

// -------------------------------------------------------------- trimming

TrimEndModifier::~TrimEndModifier() = default;

bool TrimEndModifier::modify(OverlapInfo&, const kr::Reference<Stroke>&) const { return true; }

bool TrimEndModifier::modify(kr::Reference<Stroke>&) const { return true; }

bool TrimEndModifier::postprocess(kr::Reference<Stroke>& stroke) const
{
    if (m_which == EndNone || !stroke || stroke->getPeriodic() == Periodic)
        return true;
    // Without inferences there is no snap to trim back to, and the result is false, whereas
    // EndNone and periodic strokes return true untouched.
    const InferenceMap& infs = stroke->getInferenceInfo()->getInferences();
    if (infs.empty())
        return false;
    const ParamPolyline& c3 = stroke->getCurve3D();
    // The first and last entries give the indices c and e. They come from the 3D curve but also
    // index the 2D stroke, so the two must correspond point by point.
    const int c = c3.closestID(infs.begin()->first);
    int e = c;
    for (const auto& entry : infs)
        e = c3.closestID(entry.first);
    double L0 = 0.0, L1 = 0.0;
    ContextManager::instance().getTrimLengths(L0, L1);
    const kr::vector<Point2>& s2 = stroke->getStroke2D();
    const int N = s2.size();
    double head = 0.0, tail = 0.0;
    bool headShort = false, tailShort = false;
    if (m_which == EndFirst || m_which == EndBoth) {
        // An end that is not chosen keeps its flag false and so is never cut. The comparison is
        // strict: a length equal to the limit stays.
        head = strokeLength(s2, 0, c + 1);
        headShort = head < L0;
    }
    if (m_which == EndLast || m_which == EndBoth) {
        tail = strokeLength(s2, e, N);
        tailShort = tail < L1;
    }
    if (tailShort && !headShort) {
        stroke->trim(0, e + 1);
        return true;
    }
    if (tailShort && headShort) {
        // With one snap c equals e, and cutting both sides would leave a single point, so only the
        // shorter side goes, the head on a tie.
        if (infs.size() == 1) {
            if (tail < head)
                stroke->trim(0, e + 1);
            else
                stroke->trim(c, N);
        } else {
            stroke->trim(c, e + 1);
        }
        return true;
    }
    if (headShort) {
        stroke->trim(c, N);
        return true;
    }
    return false;
}

} // namespace TolvaneCM
