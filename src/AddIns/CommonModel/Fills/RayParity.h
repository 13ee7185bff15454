// Even-odd tests of a point against outlines of curve pieces: a ray from
// the point towards +x, each edge holding its lower end and not its upper,
// so that a ray through a corner counts it once. A curved piece is followed
// by chords, split again near the point until the point lies clear of
// where the piece can bulge from them: chords a few to a span cut the face
// along a long curve by far more than the crossing tolerance (hundreds of
// units along an arch of 10^5), and a point inside there would read outside.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

namespace epCommonModel {

using RayPoint = std::pair<double, double>;

// Whether the ray from (x, y) crosses the straight edge from a to b.
inline bool rayCrossesEdge(const RayPoint& a, const RayPoint& b, double x, double y)
{
    return (a.second > y) != (b.second > y) &&
           x < (b.first - a.first) * (y - a.second) / (b.second - a.second) + a.first;
}

// The curve's point `m` at the middle parameter of the piece from t0 to
// t1, where that parameter lies strictly between them and at(t, point)
// finds one.
template <class At>
bool rayPieceMid(const At& at, double t0, double t1, RayPoint& m)
{
    const double tm = (t0 + t1) / 2;
    return tm > std::min(t0, t1) && tm < std::max(t0, t1) && at(tm, m);
}

template <class At>
bool rayCrossesPieceBy(const At& at, double t0, double t1, const RayPoint& a, const RayPoint& b, const RayPoint& m,
                       double x, double y, int depth);

// Whether the ray crosses the curve piece from parameter t0 (at a) to t1
// (at b) an odd number of times; at(t, point) evaluates the curve. The
// chord stands for the piece where the point lies beside, above or below
// the box of the chord and the piece's middle, grown by twice the middle's
// distance from the chord: the parity is then the chord's.
template <class At>
bool rayCrossesPiece(const At& at, double t0, double t1, const RayPoint& a, const RayPoint& b, double x, double y,
                     int depth = 0)
{
    RayPoint m;
    // Forty halvings take a chord along a stroke 10^7 long below 10^-6.
    if (depth >= 40 || !rayPieceMid(at, t0, t1, m))
        return rayCrossesEdge(a, b, x, y);
    return rayCrossesPieceBy(at, t0, t1, a, b, m, x, y, depth);
}

// The same, `m` the curve's point at the piece's middle parameter, as
// rayPieceMid finds it (a caller testing many points keeps them).
template <class At>
bool rayCrossesPieceBy(const At& at, double t0, double t1, const RayPoint& a, const RayPoint& b, const RayPoint& m,
                       double x, double y, int depth)
{
    const double tm = (t0 + t1) / 2;
    const double bulge = 2 * std::hypot(m.first - (a.first + b.first) / 2, m.second - (a.second + b.second) / 2);
    const double x0 = std::min({a.first, b.first, m.first}) - bulge, x1 = std::max({a.first, b.first, m.first}) + bulge;
    const double y0 = std::min({a.second, b.second, m.second}) - bulge,
                 y1 = std::max({a.second, b.second, m.second}) + bulge;
    if (!(y >= y0 && y <= y1 && x >= x0 && x <= x1))
        return rayCrossesEdge(a, b, x, y);
    return rayCrossesPiece(at, t0, tm, a, m, x, y, depth + 1) != rayCrossesPiece(at, tm, t1, m, b, x, y, depth + 1);
}

}  // namespace epCommonModel
