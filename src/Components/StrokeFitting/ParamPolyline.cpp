/*
 * Keeps a polyline's vertices and their normalised parameters in step: whatever replaces or moves
 * points ends by measuring them again in computeParamLen, except a plain swap, which exchanges
 * finished state. Queries by parameter go through one segment search, findCapBound, whose result
 * names the vertex that ends the segment, and pointAt interpolates from there. Projection runs the
 * other way, from a nearest foot in space back to a parameter. Resampling walks the parameter
 * range through pointAt, and its ascending samples let each search resume at the segment found
 * last.
 */
#include "StrokeFitting/ParamPolyline.h"

#include <algorithm>
#include <cmath>

#include "Base/Utility/Set.h"
#include "StrokeFitting/StrokeGeometry.h"

using krLinear::Point;
using krLinear::Point2;

namespace TolvaneCM {

namespace {

// Compares coordinate by coordinate within epsilonTol, so nearly equal points count as one where
// vertices are joined or a closing segment is tested for length.
bool polyCoincide(const Point2& a, const Point2& b)
{
    return krLinear::equivalent(a[0], b[0], krLinear::epsilonTol) &&
           krLinear::equivalent(a[1], b[1], krLinear::epsilonTol);
}

bool polyCoincide(const Point& a, const Point& b)
{
    return krLinear::equivalent(a[0], b[0], krLinear::epsilonTol) &&
           krLinear::equivalent(a[1], b[1], krLinear::epsilonTol) &&
           krLinear::equivalent(a[2], b[2], krLinear::epsilonTol);
}

} // namespace

template <class P>
BasicParamPolyline<P>::BasicParamPolyline(const kr::vector<P>& pnts, bool periodic) : m_periodic(periodic)
{
    init(pnts, 0, pnts.size());
}

template <class P>
BasicParamPolyline<P>::BasicParamPolyline(const kr::vector<P>& pnts, int first, int last)
{
    init(pnts, first, last);
}

template <class P>
BasicParamPolyline<P>::~BasicParamPolyline() = default;

template <class P>
void BasicParamPolyline<P>::swap(BasicParamPolyline& o)
{
    m_points.swap(o.m_points);
    m_params.swap(o.m_params);
    std::swap(m_length, o.m_length);
    std::swap(m_quasilized, o.m_quasilized);
    std::swap(m_periodic, o.m_periodic);
}

template <class P>
void BasicParamPolyline<P>::init(const kr::vector<P>& pnts, int first, int last)
{
    // The range is clipped to the points that exist, so first = -2, last = 99 on five points takes
    // all five, and a reversed or empty range leaves an empty polyline.
    first = std::max(first, 0);
    last = std::min(last, pnts.size());
    // The copy is complete before m_points is replaced, so the source may be this polyline's own
    // point vector.
    kr::vector<P> kept;
    if (last > first)
        kept.assign(pnts.begin() + first, pnts.begin() + last);
    m_points.swap(kept);
    m_quasilized = false;
    computeParamLen();
}

template <class P>
void BasicParamPolyline<P>::init(const kr::vector<P>& pnts, bool periodic)
{
    // The flag has to be set before the points are measured, because the closing segment enters
    // the length only on a periodic polyline.
    m_periodic = periodic;
    init(pnts, 0, pnts.size());
}

template <class P>
void BasicParamPolyline<P>::adoptOpen(BasicParamPolyline& o)
{
    // A closed source measured its closing segment too, so its parameters do not fit an open
    // polyline. A unit square has 0, 0.25, 0.5, 0.75 closed but 0, 1/3, 2/3, 1 open, hence the
    // full init.
    if (o.m_periodic) {
        init(o.m_points, false);
    } else {
        swap(o);
        m_quasilized = false;
    }
    o.clear();
}

template <class P>
void BasicParamPolyline<P>::clear()
{
    m_points.clear();
    m_params.clear();
    m_length = 0.0;
    m_quasilized = false;
    m_periodic = false;
}

template <class P>
bool BasicParamPolyline<P>::replacePntAt(int i, const P& p)
{
    if (i < 0 || i >= m_points.size() || m_points[i] == p)
        return false;
    m_points[i] = p;
    // Moving one vertex changes the total length and with it the normalised parameters of the
    // other vertices, so the whole table is rebuilt rather than one entry.
    m_quasilized = false;
    computeParamLen();
    return true;
}

template <class P>
void BasicParamPolyline<P>::reverse()
{
    std::reverse(m_points.begin(), m_points.end());
    computeParamLen();
}

// Accumulates chord lengths, then divides by the total. Open points at distances 0, 3, 10 get 0,
// 0.3, 1; the closed triangle with sides 3, 4 and closing side 5 gets 0, 0.25, 7/12, its last
// vertex staying below 1.
template <class P>
void BasicParamPolyline<P>::computeParamLen()
{
    const int n = m_points.size();
    m_params.resize(n);
    m_length = 0.0;
    if (n == 0)
        return;
    m_params[0] = 0.0;
    for (int i = 1; i < n; ++i) {
        m_length += (m_points[i] - m_points[i - 1]).length();
        m_params[i] = m_length;
    }
    if (m_periodic && n > 1)
        m_length += (m_points[0] - m_points[n - 1]).length();
    if (m_length > 0.0)
        for (int i = 1; i < n; ++i)
            m_params[i] /= m_length;
    // When all points coincide the division above is skipped, and this line alone makes an open
    // polyline still end at parameter 1.
    if (!m_periodic && n > 1)
        m_params[n - 1] = 1.0;
}

template <class P>
double BasicParamPolyline<P>::regularizePeriodicParam(double t) const
{
    if (!m_periodic || !std::isfinite(t))
        return t;
    // Maps -0.25 to 0.75 and 1.0 to 0, so both ends of the range mean vertex 0. A tiny negative
    // value can round to exactly 1.0 here, which the next step brings back to 0.
    t -= std::floor(t);
    if (t >= 1.0)
        t -= 1.0;
    return t;
}

// Returns the first vertex whose parameter is at or above t, the end of t's segment. With
// parameters 0, 0.3, 1 the value 0.3 gives 1 and 0.31 gives 2. On an open polyline t past 1 gives
// n; on a closed one the closing segment gives 0, since vertex 0 ends it.
template <class P>
int BasicParamPolyline<P>::findCapBound(double t) const
{
    const int n = m_params.size();
    t = regularizePeriodicParam(t);
    if (t <= 0.0)
        return 0;
    if (m_periodic && n > 0 && t > m_params[n - 1] && t <= 1.0)
        return 0;
    if (t > 1.0 || n < 2)
        return n;
    // Throughout the bisection t lies above m_params[lo] and not above m_params[hi], with hi = n
    // standing for an end beyond the table.
    int lo = 0, hi = n;
    while (lo + 1 < hi) {
        const int mid = (lo + hi) / 2;
        if (t <= m_params[mid])
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

template <class P>
int BasicParamPolyline<P>::closestID(double t) const
{
    const int n = m_params.size();
    t = regularizePeriodicParam(t);
    if (t == 0.0 || n == 0)
        return 0;
    const int c = findCapBound(t);
    if (m_periodic) {
        const int cc = c % n;
        const int p = (cc + n - 1) % n;
        double end = m_params[cc];
        // The closing segment ends at vertex 0, whose stored parameter is 0; adding 1 puts it
        // after its start. With the last vertex at 0.75 and t = 0.9 the gaps are 0.15 and 0.1, so
        // vertex 0 is chosen.
        if (end < m_params[p])
            end += 1.0;
        return t - m_params[p] < end - t ? p : cc;
    }
    if (c < 1)
        return 0;
    if (c >= n)
        return n - 1;
    return t - m_params[c - 1] < m_params[c] - t ? c - 1 : c;
}

// The segment findCapBound finds, walking up from `from`: the parameters
// ascend, so the first one at or above t past a start below t is the one
// the bisection finds. Non-finite lengths leave no order to walk.
template <class P>
int BasicParamPolyline<P>::capBoundFrom(double t, int from) const
{
    const int n = m_params.size();
    const double r = regularizePeriodicParam(t);
    // Zero and the closing segment are left to findCapBound, which answers 0 for them; walking up
    // from the given segment could not reach that answer.
    if (from >= 1 && from < n && std::isfinite(m_length) && r > 0.0 && r <= 1.0 && m_params[from - 1] < r &&
        !(m_periodic && r > m_params[n - 1])) {
        int i = from;
        while (i < n && !(r <= m_params[i]))
            ++i;
        return i;
    }
    return findCapBound(t);
}

template <class P>
bool BasicParamPolyline<P>::getPoint(double t, P& p, int& seg) const
{
    return pointAt(t, p, seg, 0);
}

// Writes the segment's end index to seg and reports whether t was on the polyline. Outside [0, 1]
// an open polyline still yields its nearer end point, but returns false; an empty one leaves p
// untouched.
template <class P>
bool BasicParamPolyline<P>::pointAt(double t, P& p, int& seg, int from) const
{
    const int n = m_points.size();
    seg = 0;
    if (n == 0)
        return false;
    t = regularizePeriodicParam(t);
    if (t == 0.0) {
        p = m_points[0];
        return true;
    }
    const int c = from >= 1 ? capBoundFrom(t, from) : findCapBound(t);
    seg = c;
    if (m_periodic) {
        const int cc = c % n;
        const int pv = (cc + n - 1) % n;
        const double a = m_params[pv];
        double b = m_params[cc];
        if (b < a)
            b += 1.0;
        // Repeated vertices share a parameter, and interpolating between them would divide by
        // zero.
        if (a == b)
            p = m_points[pv];
        else
            p = m_points[pv] + (m_points[cc] - m_points[pv]) * ((t - a) / (b - a));
        return true;
    }
    if (c < 1) {
        p = m_points[0];
        return false;
    }
    if (c >= n) {
        p = m_points[n - 1];
        return false;
    }
    const double a = m_params[c - 1], b = m_params[c];
    if (a == b)
        p = m_points[c - 1];
    else
        p = m_points[c - 1] + (m_points[c] - m_points[c - 1]) * ((t - a) / (b - a));
    return true;
}

template <class P>
double BasicParamPolyline<P>::project(const P& q, P& foot) const
{
    const int n = m_points.size();
    bool onSeg = false;
    double d2 = 0.0, f = 0.0;
    const int i = closestPointOnStroke(q, m_points, onSeg, foot, d2, f);
    if (i < 0)
        return 0.0;
    // The search above covers only segments between stored neighbours, so the closing one is tried
    // here. It wins only when strictly nearer, and is skipped when the first and last vertices
    // already coincide.
    if (m_periodic && n > 1 && !polyCoincide(m_points[0], m_points[n - 1])) {
        P cf;
        const double dc = pntLineSegmentMinDist2(m_points[n - 1], m_points[0], q, &cf);
        if (dc < d2) {
            foot = cf;
            return m_length > 0.0 ? m_params[n - 1] + (m_points[n - 1] - cf).length() / m_length : 0.0;
        }
    }
    if (!onSeg)
        return m_params[i];
    const double next = m_periodic ? (i + 1 < n ? m_params[i + 1] : 1.0) : m_params[i + 1];
    return m_params[i] + (next - m_params[i]) * f;
}

// Lets the end segments of an open polyline run on as straight lines, so the result may leave [0,
// 1]. On a straight stroke from 0 to 10, a point above 12 gives 1.2 and one above -3 gives -0.3.
template <class P>
double BasicParamPolyline<P>::projectExt(const P& q, P& foot) const
{
    if (m_periodic)
        return project(q, foot);
    const int n = m_points.size();
    if (n < 2) {
        if (n == 1)
            foot = m_points[0];
        return 0.0;
    }
    kr::vector<P> ext;
    ext.reserve(n + 2);
    bool head = false, tail = false;
    P headFoot = m_points[0], tailFoot = m_points[n - 1];
    {
        auto d = m_points[1] - m_points[0];
        const double l2 = d.length2();
        if (l2 > 0.0) {
            const double s = dot(q - m_points[0], d) / l2;
            if (s < 0.0) {
                headFoot = m_points[0] + d * s;
                head = true;
            }
        }
    }
    {
        auto d = m_points[n - 2] - m_points[n - 1];
        const double l2 = d.length2();
        if (l2 > 0.0) {
            const double s = dot(q - m_points[n - 1], d) / l2;
            if (s < 0.0) {
                tailFoot = m_points[n - 1] + d * s;
                tail = true;
            }
        }
    }
    if (head)
        ext.append(headFoot);
    for (const P& p : m_points)
        ext.append(p);
    if (tail)
        ext.append(tailFoot);
    bool onSeg = false;
    double d2 = 0.0, f = 0.0;
    const int i = closestPointOnStroke(q, ext, onSeg, foot, d2, f);
    const int m = ext.size();
    const double len = m_length > 0.0 ? m_length : 1.0;
    if (head && i == 0)
        return -(foot - m_points[0]).length() / len;
    if (tail && (i == m - 1 || (i == m - 2 && onSeg)))
        return 1.0 + (foot - m_points[n - 1]).length() / len;
    // Indices into the extended list are shifted when a head point was added, so the foot is
    // projected once more onto the real polyline to get its parameter.
    P f2;
    const double t = project(foot, f2);
    return t;
}

template <class P>
void BasicParamPolyline<P>::subCurve(double a, double b, kr::vector<P>& out) const
{
    out.clear();
    const int n = m_points.size();
    if (n == 0)
        return;
    P pa, pb;
    int ia = 0, ib = 0;
    getPoint(a, pa, ia);
    // The vertices between the two cuts are ia up to ib - 1, so a range through vertex 0 needs its
    // end raised by n. On a closed square, 0.6 to 0.1 gives ia = 3, ib = 1 + 4, hence vertices 3
    // and 0.
    getPoint(b, pb, ib);
    if (ib < ia || (ib == ia && (b - a >= 0.999 || a > b)))
        ib += n;
    out.append(pa);
    auto add = [&out](const P& p) {
        if (!polyCoincide(out.back(), p))
            out.append(p);
    };
    for (int k = ia; k < ib; ++k)
        add(m_points[k % n]);
    add(pb);
}

template <class P>
void BasicParamPolyline<P>::quasi(kr::vector<P>& out, int n) const
{
    if (n < 1)
        n = m_points.size();
    out.clear();
    out.reserve(n);
    if (n < 2 || m_points.empty())
        return;
    // Five samples are 0.25 apart on an open polyline, reaching its end, but 0.2 apart on a closed
    // one, where a sixth would repeat vertex 0.
    const double step = m_periodic ? 1.0 / n : 1.0 / (n - 1);
    out.append(m_points[0]);
    double x = step;
    // The samples ascend: each segment search starts at the last one found.
    int from = 1;
    for (int k = 1; k < n; ++k, x += step) {
        P p;
        int seg = 0;
        pointAt(x, p, seg, from);
        // A result of 0 stands for vertex 0 or the closing segment and cannot serve as the next
        // starting segment.
        if (seg >= 1)
            from = seg;
        out.append(p);
    }
}

template <class P>
void BasicParamPolyline<P>::quasilize(int n)
{
    if (m_quasilized && n == m_points.size())
        return;
    kr::vector<P> pts;
    quasi(pts, n);
    m_points.swap(pts);
    // Resampling cuts corners, so the new chords are measured afresh instead of assuming even
    // parameters.
    computeParamLen();
    m_quasilized = true;
}

template class BasicParamPolyline<Point2>;
template class BasicParamPolyline<Point>;

void ParamPolyline2D::quasi(const kr::vector<int>& anchors, kr::vector<Point2>& out) const
{
    const int n = m_points.size();
    out = m_points;
    if (n == 0)
        return;
    kr::set<int> set;
    set.insert(0);
    set.insert(n - 1);
    for (int a : anchors)
        if (a >= 0 && a < n)
            set.insert(a);
    int prev = -1;
    for (int j : set) {
        // Relies on the set giving ascending indices without repeats. Anchors 0 and 3 at
        // parameters 0 and 0.6 put points 1 and 2 at 0.2 and 0.4.
        if (prev >= 0 && j > prev + 1) {
            const double a = m_params[prev], b = m_params[j];
            const double step = (b - a) / (j - prev);
            for (int k = 1; k < j - prev; ++k)
                getPoint(a + k * step, out[prev + k]);
        }
        prev = j;
    }
}

double ParamPolyline::projectPeriodic(const Point& q, double a, double b, Point& foot) const
{
    if (a <= b)
        return projectInRange(q, a, b, foot);
    // A range through vertex 0 is searched as [a, 1] and [0, b]; on a tie the first part wins.
    Point f1, f2;
    const double t1 = projectInRange(q, a, 1.0, f1);
    const double t2 = projectInRange(q, 0.0, b, f2);
    if ((f2 - q).length2() < (f1 - q).length2()) {
        foot = f2;
        return t2;
    }
    foot = f1;
    return t1;
}

double ParamPolyline::projectInRange(const Point& q, double a, double b, Point& foot) const
{
    const int n = m_points.size();
    if (n == 0)
        return 0.0;
    const double len = m_length > 0.0 ? m_length : 1.0;
    Point pa, pb;
    int ia = 0, ib = 0;
    getPoint(a, pa, ia);
    getPoint(b, pb, ib);
    // On a loop the closing segment ends at vertex 0, which is vertex n for
    // a range running into it, not the start of the loop.
    if (m_periodic && ib == 0 && b > a)
        ib = n;
    if (m_periodic && ia == 0 && regularizePeriodicParam(a) > 0.0)
        ia = n;
    // Splits the range into a partial piece from pa to vertex ia, whole segments up to vertex ib -
    // 1, and a partial piece on to pb. The nearest of the three wins.
    ia = std::min(ia, n - 1);
    if (ia + 1 < ib && ib <= n) {
        bool onSeg = false;
        Point fr;
        double dr = 0.0, f = 0.0;
        const int i = closestPointOnStroke(q, m_points, ia, ib, onSeg, fr, dr, f);
        Point fh, ft;
        const double dh = pntLineSegmentMinDist2(pa, m_points[ia], q, &fh);
        const double dt = pntLineSegmentMinDist2(m_points[ib - 1], pb, q, &ft);
        if (dh <= dt && dh <= dr) {
            foot = fh;
            return m_params[ia] - (fh - m_points[ia]).length() / len;
        }
        if (dt <= dr) {
            foot = ft;
            return m_params[ib - 1] + (m_points[ib - 1] - ft).length() / len;
        }
        foot = fr;
        if (!onSeg || i + 1 >= n)
            return m_params[i];
        return m_params[i] + (m_params[i + 1] - m_params[i]) * f;
    }
    pntLineSegmentMinDist2(pa, pb, q, &foot);
    if (ib < 1)
        return (m_points[0] - foot).length() / len;
    // The parameter is counted from the vertex that starts b's segment, adding the foot's distance
    // as a share of the total length.
    const int k = std::min(ib, n) - 1;
    return m_params[k] + (m_points[k] - foot).length() / len;
}

} // namespace TolvaneCM
