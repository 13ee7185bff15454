/*
 * Blends a newly drawn stroke into an existing one. merge smooths the new stroke, takes the
 * influenced range out of the old one and passes both to mergeSmoothedStrokes, which finds the
 * overlapping runs, brings the side pieces to a common spacing and picks a merge by overlap type.
 * Each of the three merges sets up a least-squares system that weighs closeness to the input
 * points against keeping their second differences. The old points outside the influenced range are
 * joined on again unchanged.
 */
#include "StrokeFitting/StrokeMerger.h"

#include <algorithm>
#include <cmath>

#include "StrokeFitting/GaussianBlendPts.h"
#include "StrokeFitting/Resampling.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "StrokeFitting/StrokeMessages.h"
#include "qltmatrix/QltMatrix.h"

namespace TolvaneCM {

using krLinear::Point;
using krLinear::Vector;

namespace {
namespace mergesys {

using Pts = kr::vector<Point>;

// Normal equations of the merge energy, accumulated term by term:
// targets, weighted second-difference targets and the two end snaps.
class MergeSystem {
public:
    // A bend term couples points at most two apart, so two bands on each side of the diagonal are
    // enough. The right side has one column per coordinate, which lets one matrix serve x, y and
    // z.
    explicit MergeSystem(int n) : m_n(n)
    {
        m_A.DimensionSquare(n, 2, 2);
        m_A.SetZero();
        m_B.Dimension(n, 3, -1, -1);
        m_B.SetZero();
    }
    void target(int k, const Point& t)
    {
        // Derivative of |x_k - t|^2, which is where the factor 2 on both sides comes from. Terms
        // are added up, so their order does not matter.
        m_A(k, k) += 2.0;
        for (int c = 0; c < 3; ++c)
            m_B(k, c) += 2.0 * t[c];
    }
    // weight * |x_(m-1) - 2 x_m + x_(m+1) - d|^2
    void bend(int m, double weight, const Vector& d)
    {
        if (weight == 0.0)
            return;
        // m needs a neighbour on both sides, so it must lie in 1 .. n - 2. With weight 1 the term
        // adds 8 to the diagonal at m, 2 at each neighbour's, -4 between m and a neighbour and 2
        // between the two neighbours.
        const int idx[3] = {m - 1, m, m + 1};
        const double coef[3] = {1.0, -2.0, 1.0};
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b)
                m_A(idx[a], idx[b]) += 2.0 * weight * coef[a] * coef[b];
            for (int c = 0; c < 3; ++c)
                m_B(idx[a], c) += 2.0 * weight * coef[a] * d[c];
        }
    }
    // A further target of weight sigma on top of the one the point already has. It pulls the end
    // towards e but does not fix it there.
    void snap(int k, double sigma, const Point& e)
    {
        m_A(k, k) += 2.0 * sigma;
        for (int c = 0; c < 3; ++c)
            m_B(k, c) += 2.0 * sigma * e[c];
    }
    bool solve(Pts& out) const
    {
        QltMatrix X;
        // On failure out is left untouched, and solvedOr then falls back on the input points.
        if (!Solve(m_A, m_B, X))
            return false;
        out.clear();
        out.reserve(m_n);
        for (int i = 0; i < m_n; ++i)
            out.append(Point(X(i, 0), X(i, 1), X(i, 2)));
        return true;
    }

private:
    int m_n;
    QltMatrixBanded m_A;
    QltMatrix m_B;
};

// Equals p[j-1] - 2 p[j] + p[j+1], the quantity that bend compares with its target. It is zero for
// evenly spaced points on a line, and j must not be an end point.
inline Vector secondDiff(const Pts& p, int j) { return (p[j - 1] - p[j]) + (p[j + 1] - p[j]); }

// Bends of the middle merges: where B covers both neighbours of m its
// second difference counts with share w, A's with the rest; elsewhere A's.
template <class F> void overlapBends(MergeSystem& sys, const Pts& A, const Pts& B, F bIndex, double s, double w)
{
    for (int m = 1; m < A.size() - 1; ++m) {
        // Both neighbours covered implies that m is covered as well, since the covered indices
        // form one unbroken run. The two shares add up to s, so the overlap is as stiff as the
        // rest.
        if (bIndex(m - 1) >= 0 && bIndex(m + 1) >= 0) {
            sys.bend(m, (1.0 - w) * s, secondDiff(A, m));
            sys.bend(m, w * s, secondDiff(B, bIndex(m)));
        } else {
            sys.bend(m, s, secondDiff(A, m));
        }
    }
}

// The solved points, or A with the message when the solve fails.
inline Pts solvedOr(const MergeSystem& sys, const Pts& A, const char* message)
{
    Pts out;
    if (!sys.solve(out)) {
        strokeMessage(message);
        return A;
    }
    return out;
}

// u = 0 gives a, u = 1 gives b, and values between move along the line joining them.
inline Point blendPoint(const Point& a, double u, const Point& b) { return a + u * (b - a); }

inline Pts slice(const Pts& p, int first, int last) // [first, last]
{
    Pts out;
    // The bounds are clamped and an inverted range gives no points. Callers rely on this: slice(p,
    // 0, -1) is the empty piece before index 0.
    for (int i = std::max(first, 0); i <= std::min(last, p.size() - 1); ++i)
        out.append(p[i]);
    return out;
}

inline Pts join(const Pts& a, const Pts& b)
{
    Pts out = a;
    for (const Point& p : b)
        out.append(p);
    return out;
}

inline Pts reversed(const Pts& p)
{
    Pts out;
    for (int i = p.size() - 1; i >= 0; --i)
        out.append(p[i]);
    return out;
}

inline Pts equalArcLength(const Pts& p, int count)
{
    QuasiEquidistantPts q(p, count);
    Pts out;
    q.getStream(out);
    return out;
}

// Widens a one-point run and resamples a run of fewer than 8 points to 8.
// `upFirst` names the type that moves the end up, `downFirst` the one that
// moves the start down; the other listed types decide by the start.
inline void regularizeRun(Pts& s, int32_t& start, int32_t& end, int type, int upType, int downType,
                          bool byStart34)
{
    const int n = s.size();
    if (n == 0)
        return;
    // A run of one point has no length to resample, so it is widened first, towards the side on
    // which the stroke continues for this overlap type.
    if (start == end) {
        if (type == upType)
            ++end;
        else if (type == downType)
            --start;
        else if (type == kMergeOldMiddle || (byStart34 && type == kMergeOldWhole)) {
            if (start <= 0)
                ++end;
            else
                --start;
        } else {
            start = 0;
            end = n - 1;
        }
    }
    // Widening may have stepped over the end, in which case the run grows at the other side
    // instead. With ten points and start = end = 9 moving up, end goes to 10, back to 9, and start
    // becomes 8.
    if (end > n - 1) {
        end = n - 1;
        if (start > 0)
            --start;
    }
    if (start < 0) {
        start = 0;
        if (end < n - 1)
            ++end;
    }
    // Replaces the run inside the stroke, so the stroke's size and the indices after the run
    // change. For the run 8 .. 9 of ten points, eight points stay in front, eight are inserted,
    // and end becomes 15. An inverted run is left for the caller to reject.
    if (end - start < 7 && start <= end) {
        const Pts mid = equalArcLength(slice(s, start, end), 8);
        Pts out = slice(s, 0, start - 1);
        for (const Point& p : mid)
            out.append(p);
        for (int i = end + 1; i < n; ++i)
            out.append(s[i]);
        s = out;
        end = start + 7;
    }
}

} // namespace mergesys
} // namespace

void removeDuplicatePoints(kr::vector<Point>& points)
{
    // Going backwards keeps the indices still to be visited valid while elements are erased.
    for (int i = points.size() - 2; i >= 0; --i)
        if (points[i] == points[i + 1])
            points.erase(points.begin() + i);
}

double polylineLength(const kr::vector<Point>& points)
{
    double len = 0.0;
    for (int i = 1; i < points.size(); ++i)
        len += krLinear::distance(points[i - 1], points[i]);
    return len;
}

// The comparison is strict, so a difference equal to tol does not pass, nor does anything with tol
// = 0.
bool isWithinTolerance(double a, double b, double tol) { return std::fabs(a - b) < tol; }

StrokeMerger::StrokeMerger(const kr::vector<Point>& oldStroke, const kr::vector<Point>& newStroke)
    : m_oldStroke(oldStroke), m_newStroke(newStroke), m_influenceEnd(oldStroke.size())
{
}

StrokeMerger::~StrokeMerger() = default;

bool StrokeMerger::merge(kr::vector<Point>& out, int& mergedStart, int& mergedEnd)
{
    using namespace mergesys;
    Pts smoothed = m_newStroke;
    smoothStroke(smoothed);
    const int n = m_oldStroke.size();
    const int s = std::clamp(m_influenceStart, 0, n);
    // The influence range is half-open and is forced into 0 <= s <= e <= n, so the three slices
    // below cover the old stroke without gap or repetition.
    const int e = std::clamp(m_influenceEnd, s, n);
    const Pts before = slice(m_oldStroke, 0, s - 1);
    Pts inside = slice(m_oldStroke, s, e - 1);
    const Pts after = slice(m_oldStroke, e, n - 1);

    // Given overlap ids count from the start of the whole old stroke, while the merge sees only
    // the influenced piece. With s = 10, the ids 14 and 20 become 4 and 10. The saved values are
    // put back afterwards, so a second call starts from the same input.
    const OverlapInfo saved = m_overlapInfo;
    if (m_hasOverlapInfo) {
        m_overlapInfo.oldStartID = std::max(m_overlapInfo.oldStartID - s, 0);
        m_overlapInfo.oldEndID = std::max(m_overlapInfo.oldEndID - s, m_overlapInfo.oldStartID);
    }
    Pts merged;
    const bool ok = mergeSmoothedStrokes(inside, smoothed, merged);
    m_overlapInfo = saved;
    // The piece is cut from m_oldStroke again because inside may already have been resampled. The
    // output is then the old stroke as it was.
    if (!ok)
        merged = slice(m_oldStroke, s, e - 1); // nothing lost on an unusable overlap
    out = join(join(before, merged), after);
    mergedStart = before.size();
    // Exclusive end of the merged part within out; the points from there on are the untouched
    // rest.
    mergedEnd = before.size() + merged.size();
    return ok;
}

OverlapInfo StrokeMerger::computeOverlapInfo(const kr::vector<Point>& oldStroke, const kr::vector<Point>& newStroke,
                                             double, bool& flipped)
{
    OverlapInfo info;
    flipped = false;
    if (oldStroke.empty() || newStroke.empty())
        return info;
    // The ends of the new stroke are projected onto the old one first, and the run found there is
    // projected back. The ids on both strokes thus describe the stretch that they share.
    info.oldStartID = closestVertex(newStroke[0], oldStroke);
    info.oldEndID = closestVertex(newStroke[newStroke.size() - 1], oldStroke);
    // The new stroke runs against the old one. Its ids still refer to the order in which it was
    // passed, so the caller has to mirror them when it reverses the points.
    if (info.oldStartID > info.oldEndID) {
        std::swap(info.oldStartID, info.oldEndID);
        flipped = true;
    }
    info.newStartID = closestVertex(oldStroke[info.oldStartID], newStroke);
    info.newEndID = closestVertex(oldStroke[info.oldEndID], newStroke);
    if (info.newStartID > info.newEndID)
        std::swap(info.newStartID, info.newEndID);
    const int last = oldStroke.size() - 1;
    // The type follows from which ends of the old stroke stay uncovered. With last = 9, the run 6
    // .. 9 is a tail, 0 .. 4 a head, 3 .. 6 the middle and 0 .. 9 the whole.
    if (info.oldStartID > 0)
        info.type = info.oldEndID < last ? kMergeOldMiddle : kMergeOldTail;
    else
        info.type = info.oldEndID < last ? kMergeOldHead : kMergeOldWhole;
    return info;
}

void StrokeMerger::regularizeOverlapInfo(kr::vector<Point>& oldStroke, kr::vector<Point>& newStroke,
                                         OverlapInfo& info) const
{
    // At the old head the old stroke goes on after its run while the new one comes before it, and
    // at the tail it is the reverse. The two calls therefore swap the types that widen upwards and
    // downwards.
    mergesys::regularizeRun(oldStroke, info.oldStartID, info.oldEndID, info.type, kMergeOldHead,
                            kMergeOldTail, false);
    mergesys::regularizeRun(newStroke, info.newStartID, info.newEndID, info.type, kMergeOldTail,
                            kMergeOldHead, true);
}

double StrokeMerger::matchTwoStrokes(const kr::vector<Point>& a, const kr::vector<Point>& b) const
{
    // Averages the two point counts, rounded up, and divides the average length by the number of
    // gaps. Runs of 8 points each with lengths 7 and 21 give 28 / 14 = 2. The minimum of 2 keeps
    // the divisor above zero.
    const int count = std::max(2, (a.size() + b.size() + 1) / 2);
    return (polylineLength(a) + polylineLength(b)) / (2.0 * count - 2.0);
}

void StrokeMerger::computeQuasiDistStroke(kr::vector<Point>& points, int count) const
{
    points = mergesys::equalArcLength(points, count);
}

void StrokeMerger::smoothStroke(kr::vector<Point>& points) const
{
    GaussianBlendPts3D g(points);
    points = g.getRegulareStream();
}

// Resamples the pieces beside the overlap to its spacing, then removes the point each of them
// shares with the overlap. Without that removal, joining the pieces would repeat the point.
void StrokeMerger::quasiSideSegment(kr::vector<Point>& head, kr::vector<Point>& tail, double step) const
{
    for (kr::vector<Point>* side : {&head, &tail}) {
        // A single point has no length, and a zero or non-finite step cannot be divided by. Such a
        // side keeps its points, except for the shared one.
        if (side->size() <= 1 || !(step > 0.0) || !std::isfinite(step))
            continue;
        const double k = std::floor(polylineLength(*side) / step + 0.5);
        // k counts segments, so k + 1 points are needed, and at least 4 are made. A side of length
        // 10 with step 2 gets 6 points, of which 5 remain. The cap keeps the conversion to int in
        // range.
        computeQuasiDistStroke(*side, k < 3.0 ? 4 : static_cast<int>(std::min(k, 1e6)) + 1);
    }
    if (!head.empty())
        head.eraseBack();
    if (!tail.empty())
        tail.erase(tail.begin());
}

// Works on its arguments in place: the new stroke may be reversed and both may be resampled.
// Overlap info that was supplied is used in the given direction, without the reversal done for
// computed info.
bool StrokeMerger::mergeSmoothedStrokes(kr::vector<Point>& oldStroke, kr::vector<Point>& newStroke,
                                        kr::vector<Point>& out)
{
    using namespace mergesys;
    OverlapInfo info = m_overlapInfo;
    if (!m_hasOverlapInfo) {
        bool flipped = false;
        info = computeOverlapInfo(oldStroke, newStroke, m_mergableDistance, flipped);
        if (flipped) {
            newStroke = reversed(newStroke);
            // The covered part of the reversed stroke is the mirrored run.
            const int last = newStroke.size() - 1;
            // With last = 9, the run 2 .. 5 becomes 4 .. 7. Swapping start and end keeps the run
            // ascending.
            const int s = last - info.newEndID, e = last - info.newStartID;
            info.newStartID = s;
            info.newEndID = e;
        }
    }
    regularizeOverlapInfo(oldStroke, newStroke, info);
    // Checked after the runs are regularized, as that step changes both ids and sizes. The slices
    // clamp their bounds, so bad ids would otherwise yield wrong pieces without any sign of it.
    if (info.type == kMergeNoOverlap || info.oldEndID < info.oldStartID || info.newEndID < info.newStartID ||
        info.oldStartID < 0 || info.newStartID < 0 || info.oldEndID >= oldStroke.size() ||
        info.newEndID >= newStroke.size())
        return false;

    // Neighbouring slices both contain the boundary point, so each side piece is resampled right
    // up to the overlap. quasiSideSegment then drops the duplicate.
    Pts oldHead = slice(oldStroke, 0, info.oldStartID);
    const Pts oldMid = slice(oldStroke, info.oldStartID, info.oldEndID);
    Pts oldTail = slice(oldStroke, info.oldEndID, oldStroke.size() - 1);
    Pts newHead = slice(newStroke, 0, info.newStartID);
    const Pts newMid = slice(newStroke, info.newStartID, info.newEndID);
    Pts newTail = slice(newStroke, info.newEndID, newStroke.size() - 1);

    // The spacing is taken from the two overlapping runs only, so it has to be known before the
    // sides are resampled.
    const double step = matchTwoStrokes(oldMid, newMid);
    quasiSideSegment(oldHead, oldTail, step);
    quasiSideSegment(newHead, newTail, step);

    switch (info.type) {
    case kMergeOldHead:
        // The new stroke leads into the old one here, so it comes first; at the tail the old
        // stroke comes first.
        out = endHalfMerge(join(newHead, newMid), join(oldMid, oldTail), oldMid.size());
        break;
    case kMergeOldTail:
        out = endHalfMerge(join(oldHead, oldMid), join(newMid, newTail), oldMid.size());
        break;
    case kMergeOldMiddle: {
        const Pts A = join(join(oldHead, oldMid), oldTail);
        const Pts& B = newMid;
        const int L = oldHead.size(), M = oldMid.size();
        if (!oldTail.empty()) {
            // middleEndMerge lines B up with the end of A. When the old stroke has nothing before
            // the overlap, both are reversed for the call and the result is turned back.
            if (L == 0)
                out = reversed(middleEndMerge(reversed(A), reversed(B)));
            else
                out = middleMerge(A, L, L + M - 1, B);
        } else {
            out = middleEndMerge(A, B);
        }
        if (out.size() < A.size() + B.size() - M - 3)
            strokeMessage(" something wrong\n");
        break;
    }
    case kMergeOldWhole:
        // The roles change here: the new stroke is the longer one and acts as A, with the covered
        // old run as B.
        out = middleMerge(join(join(newHead, newMid), newTail), newHead.size(), newHead.size() + newMid.size() - 1,
                          oldMid);
        break;
    default:
        return false;
    }
    return true;
}

// Blends B into the points start .. end of A, pairing them index by index. Where B is shorter than
// that run, the remaining points keep A as their target.
kr::vector<Point> StrokeMerger::middleMerge(const kr::vector<Point>& A, int start, int end,
                                            const kr::vector<Point>& B) const
{
    using namespace mergesys;
    const int N = A.size();
    if (N < 5) {
        strokeMessage("numStroke1 < 5");
        return A;
    }
    const double u = m_newStrokeLeastSqWeight, w = m_newStrokeStiffnessWeight, s = m_stiffnessWeight;
    // b(k): B's index over A's k, or -1.
    auto b = [&](int k) {
        const int i = k - start;
        return k >= start && k <= end && i < B.size() ? i : -1;
    };
    MergeSystem sys(N);
    for (int k = 0; k < N; ++k) {
        // The first two and last two points keep A's targets, which holds the end positions and
        // directions close to A. For N = 10 these are the indices 0, 1, 8 and 9.
        const bool edge = k < 2 || k > N - 3;
        sys.target(k, !edge && b(k) >= 0 ? blendPoint(A[k], u, B[b(k)]) : A[k]);
    }
    overlapBends(sys, A, B, b, s, w);
    sys.snap(0, m_endPntSnapWeight, A[0]);
    sys.snap(N - 1, m_endPntSnapWeight, A[N - 1]);
    return solvedOr(sys, A, "Matrix Solver failed");
}

kr::vector<Point> StrokeMerger::middleEndMerge(const kr::vector<Point>& A, const kr::vector<Point>& B) const
{
    using namespace mergesys;
    const int N = A.size();
    if (N < 5 || B.empty())
        return A;
    // Offset that pairs the last point of B with the last of A. With N = 10 and four points in B,
    // d = 6, so A[6] meets B[0] and A[9] meets B[3].
    const int d = N - B.size();
    const double u = m_newStrokeLeastSqWeight, w = m_newStrokeStiffnessWeight, s = m_stiffnessWeight;
    auto b = [&](int k) { return k - d >= 0 && k - d < B.size() ? k - d : -1; };
    MergeSystem sys(N);
    for (int k = 0; k < N; ++k)
        sys.target(k, k >= 2 && b(k) >= 0 ? blendPoint(A[k], u, B[b(k)]) : A[k]);
    overlapBends(sys, A, B, b, s, w);
    sys.snap(0, m_endPntSnapWeight, A[0]);
    // The free end is pulled to the blend of both ends, so the new stroke can move it, whereas the
    // start is held at A[0].
    sys.snap(N - 1, m_endPntSnapWeight, blendPoint(A[N - 1], u, B[B.size() - 1]));
    return solvedOr(sys, A, "Matrix Solver failed");
}

// Joins two strokes where the end of A overlaps the start of B, giving one row of unknowns for
// both. With 10 and 12 points and an overlap of 4, c = 6 and N = 18.
kr::vector<Point> StrokeMerger::endHalfMerge(const kr::vector<Point>& A, const kr::vector<Point>& B,
                                             int overlapCount) const
{
    using namespace mergesys;
    // The overlap cannot be longer than either stroke, which keeps c from going negative and the
    // indices in the blend below valid.
    const int a = std::clamp(overlapCount, 0, std::min(A.size(), B.size()));
    const int c = A.size() - a;
    const int N = c + B.size();
    if (N < 5)
        return A.size() < B.size() ? B : A;
    if (A.empty() || B.empty())
        return A.empty() ? B : A;
    const double u = m_newStrokeLeastSqWeight, w = m_newStrokeStiffnessWeight, s = m_stiffnessWeight;
    // x index k is A's k (below |A|) and B's k - c (from c on).
    auto hasA = [&](int k) { return k >= 0 && k < A.size(); };
    auto hasB = [&](int k) { return k >= c && k - c < B.size(); };
    MergeSystem sys(N);
    for (int k = 0; k < N; ++k) {
        if (k < c)
            sys.target(k, A[k]);
        else if (k < c + a)
            sys.target(k, blendPoint(A[k], u, B[k - c]));
        else
            sys.target(k, B[k - c]);
    }
    for (int m = 1; m < N - 1; ++m) {
        // A second difference needs both neighbours from the same stroke. At the last overlapping
        // point A has no next one, so only B's share is added there.
        const bool a3 = hasA(m - 1) && hasA(m + 1);
        const bool b3 = hasB(m - 1) && hasB(m + 1);
        if (m < c) {
            if (a3)
                sys.bend(m, s, secondDiff(A, m));
        } else if (m < c + a) {
            if (a3)
                sys.bend(m, (1.0 - w) * s, secondDiff(A, m));
            if (b3)
                sys.bend(m, w * s, secondDiff(B, m - c));
        } else if (b3) {
            sys.bend(m, s, secondDiff(B, m - c));
        }
    }
    sys.snap(0, m_endPntSnapWeight, A[0]);
    sys.snap(N - 1, m_endPntSnapWeight, B[B.size() - 1]);
    return solvedOr(sys, A, "error: Solve(A, B, X)\n");
}

} // namespace TolvaneCM
