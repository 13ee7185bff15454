/*
 * Converts tangent directions and curvatures to parameter derivatives and back, carries
 * constraints along by rigid motions, and estimates tangents from a few points.
 * tangentFromDirection and directionFromTangent share one path: estimateNeighbour finds the chord
 * and step on each side, a lambda makes a tangent from each, and estimateTangent blends them.
 * segmentTransform and rigidMotion both build on frameTransform, with perpendicular supplying an
 * axis when the two directions are parallel. No state is kept between calls.
 */
#include "StrokeFitting/CCurveEstimates.h"

#include <algorithm>
#include <cmath>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"
#include "StrokeFitting/CCurveBasis.h"
#include "qltmatrix/QltMatrix.h"

namespace TolvaneCM {
namespace CCurveEstimates {

using krLinear::AffineMatrix;
using krLinear::Point;
using krLinear::Vector;

namespace {

const double kEstimateCap = 1.44;

inline double len2(const Vector& v) { return dot(v, v); }

inline Vector unitOrZero(const Vector& v, double minLen2 = 0.0)
{
    const double l2 = len2(v);
    if (l2 == 0.0 || l2 < minLen2)
        return Vector(0, 0, 0);
    return v / std::sqrt(l2);
}

// One neighbour of through index i: the chord towards it and its parameter
// step; neighbours at no parameter distance are passed over.
bool estimateNeighbour(const ThroughMap& map, const kr::vector<double>& u, int i, bool closed, bool next, Vector& chord,
                       double& du)
{
    auto self = map.find(i);
    if (self == map.end() || i < 0 || i >= u.size())
        return false;
    const Point& pi = self->second.GetPoint();
    auto it = self;
    bool wrapped = false;
    for (int steps = 0; steps < map.size(); ++steps) {
        if (next) {
            ++it;
            if (it == map.end()) {
                if (!closed)
                    return false;
                it = map.begin();
                wrapped = true;
            }
        } else {
            if (it == map.begin()) {
                if (!closed)
                    return false;
                it = map.end();
                wrapped = true;
            }
            --it;
        }
        // Coming back to i itself means a closed set has no usable neighbour; an index without a
        // parameter ends the search instead of being skipped.
        if (it == self || it->first < 0 || it->first >= u.size())
            return false;
        du = next ? u[it->first] - u[i] : u[i] - u[it->first];
        // A closed curve has period 1: from u = 0.9 on to u = 0.1 the step is 0.1 - 0.9 + 1 = 0.2.
        if (wrapped)
            du += 1.0;
        chord = next ? it->second.GetPoint() - pi : pi - it->second.GetPoint();
        // Fails for du <= 0 even with a zero chord, so callers can divide by the du of a
        // successful search.
        if (chord.length() < du * 1e16)
            return true;
    }
    return false;
}

template <class Side>
Vector estimateTangent(const ThroughMap& map, const kr::vector<double>& u, int i, bool closed, Side side)
{
    Vector fp, fn, tp, tn;
    double dp = 0.0, dn = 0.0;
    const int last = map.empty() ? -1 : (--map.end())->first;
    const bool hasPrev = (closed || i > 0) && estimateNeighbour(map, u, i, closed, false, fp, dp);
    const bool hasNext = (closed || i < last) && estimateNeighbour(map, u, i, closed, true, fn, dn);
    if (hasPrev)
        tp = side(fp, dp);
    if (hasNext)
        tn = side(fn, dn);
    // Each side is weighted by its own step, which cancels the division by du in scaleTangent. For
    // a unit direction along chords 2 and 3 with steps 0.1 and 0.4, the sides give 20 and 7.5,
    // blended to (2 + 3) / 0.5 = 10.
    if (hasPrev && hasNext)
        return (dp * tp + dn * tn) / (dp + dn);
    if (hasPrev)
        return tp;
    if (hasNext)
        return tn;
    return Vector(0, 0, 0);
}

} // namespace

Vector scaleTangent(const Vector& f, double du, const Vector& t)
{
    const double lf = f.length(), lt = t.length();
    if (lf * lt == 0.0)
        return t;
    const double c = dot(f, t) / (lf * lt);
    // The factor runs from 1 (t along the chord) through 1.5 (at right angles) to 2 (against it).
    // The length of t stays in the result, so a unit t gives a magnitude of chord length over du.
    return t * (lf * (1.5 - 0.5 * c) / du);
}

Vector unscaleTangent(const Vector& f, double du, const Vector& t)
{
    const double lf = f.length(), lt = t.length();
    if (lt < 1e-6)
        return Vector(0, 0, 0);
    if (lf * lt == 0.0)
        return t;
    const double c = dot(f, t) / (lf * lt);
    return t * (du / (lf * (1.5 - 0.5 * c)));
}

double curvatureEstimate(const Vector& f, double du, const Vector& t)
{
    const Vector v = (t - f / du) / du;
    const double lt = t.length();
    const double kappa = lt > 0.0 ? cross(t, v).length() / (lt * lt * lt) : 0.0;
    const double lf = f.length();
    // The floor, half of du / lf, keeps the estimate above zero when tangent and chord are
    // parallel.
    return std::max(kappa, lf > 0.0 ? du * std::sin(M_PI / 6) / lf : 0.0);
}

double curvatureFactor(double given, double estimated)
{
    if (given < 1e-6)
        return estimated > 1e-6 ? kEstimateCap : 1.0;
    const double r = estimated / given;
    double d = std::cbrt(r);
    const double knee = 0.75 * kEstimateCap;
    // Past the knee of 1.08 the cube root gives way to a curve that starts at the same value and
    // levels off towards 1.44. A ratio of 2 gives 1.08 + 0.74 / 2 * 0.36, about 1.21, instead of
    // 1.26.
    if (d > knee)
        d = knee + (r - knee * knee * knee) / r * 0.25 * kEstimateCap;
    d = std::max(d, 1e-6);
    return std::min(kEstimateCap, d);
}

Vector tangentFromDirection(const ThroughMap& map, const kr::vector<double>& u, int i, const Vector& t, bool closed,
                            const double* curvature)
{
    return estimateTangent(map, u, i, closed, [&](const Vector& f, double du) {
        Vector s = scaleTangent(f, du, t);
        // The estimate needs the already scaled s, since it compares it with the chord velocity. A
        // given curvature above the estimate shortens the tangent.
        if (curvature)
            s = s * curvatureFactor(*curvature, curvatureEstimate(f, du, s));
        return s;
    });
}

Vector directionFromTangent(const ThroughMap& map, const kr::vector<double>& u, int i, const Vector& t, bool closed)
{
    // Both sides scale t by a positive factor, so its direction survives, but with two neighbours
    // the length need not come out as exactly 1.
    return estimateTangent(map, u, i, closed, [&](const Vector& f, double du) { return unscaleTangent(f, du, t); });
}

Vector secondDerivative(const Vector& kappa, const Vector& t, const Vector* hint)
{
    const double t2 = len2(t);
    Vector a = t2 * kappa;
    if (hint && len2(*hint) >= 1e-12 && t2 >= 1e-12) {
        const Vector unit = t / std::sqrt(t2);
        // Adds a part along the tangent, in the hint's proportion, which leaves the curvature
        // unchanged. If kappa is zero, the hint adds nothing.
        a = a + (dot(*hint, unit) * (a.length() / hint->length())) * unit;
    }
    return a;
}

Vector curvatureVector(const Vector& d1, const Vector& d2)
{
    const double l2 = len2(d1);
    if (l2 == 0.0)
        return Vector(0, 0, 0);
    // Keeps only the part of d2 across d1, divided by |d1| squared: d1 = (2,0,0) and d2 = (5,4,0)
    // give (0,1,0). secondDerivative turns that back into (0,4,0); the 5 along the tangent is
    // lost.
    return cross(cross(d1, d2), d1) / (l2 * l2);
}

Vector rotateBetween(const Vector& a, const Vector& b, const Vector& v)
{
    const Vector ba = cross(b, a);
    const double l = ba.length();
    // Parallel vectors define no rotation axis: v stays as it is, or is negated when a and b are
    // opposed.
    if (l == 0.0)
        return dot(a, b) < -2.220446049250313e-16 ? -v : v;
    const Vector n = ba / l;
    const Vector ah = unitOrZero(a), bh = unitOrZero(b);
    // Reads v in the frame (a, n, a x n) and rebuilds it in (b, n, b x n), so the part along the
    // axis n stays put and the lengths of a and b have no effect.
    const Vector an = cross(ah, n), bn = cross(bh, n);
    const double x = dot(v, ah), y = dot(v, n), z = dot(v, an);
    return x * bh + y * n + z * bn;
}

Vector perpendicular(const Vector& s)
{
    if (len2(s) < 1e-12)
        return Vector(0, 0, 0);
    Vector w = cross(cross(s, Vector(-s[1], s[0], s[2])), s);
    // For s along z the first helper vector is parallel to s and the product vanishes, so another
    // one is tried. The result is not of unit length.
    if (len2(w) < 1e-12)
        w = cross(cross(s, Vector(s[0], -s[2], s[1])), s);
    return w;
}

AffineMatrix frameTransform(const Point& p1, const Vector& x1, const Vector& y1, const Vector& z1, const Point& p2,
                            const Vector& x2, const Vector& y2, const Vector& z2)
{
    AffineMatrix m1, m2;
    m1.setFrame(p1, unitOrZero(x1), unitOrZero(y1), unitOrZero(z1));
    m2.setFrame(p2, unitOrZero(x2), unitOrZero(y2), unitOrZero(z2));
    // Points multiply from the left, so the inverse acts first: into frame 1's coordinates, then
    // out through frame 2. Unit axes keep scale out of the motion.
    return m1.inverse() * m2;
}

bool segmentTransform(const Point& a1, const Point& b1, const Point& a2, const Point& b2, AffineMatrix& out)
{
    const Vector d1 = b1 - a1, d2 = b2 - a2;
    const double l1 = d1.length(), l2 = d2.length();
    // Also rejects a zero-length segment, since 0 >= 0 holds; out is then left untouched.
    if (l1 >= l2 * 1e16 || l2 >= l1 * 1e16)
        return false;
    Vector n = cross(d1, d2);
    if (len2(n) < 1e-12)
        n = unitOrZero(perpendicular(d1));
    if (len2(n) < 1e-12)
        return false;
    const Vector nh = unitOrZero(n);
    out = frameTransform(a1, d1, n, cross(d1, nh), a2, d2, n, cross(d2, nh));
    return true;
}

void rigidMotion(const Point& p1, const Vector& t1, const Point& p2, const Vector& t2, ConstraintSet& constraints)
{
    Vector n = cross(t1, t2);
    if (len2(n) < 1e-12)
        n = perpendicular(t1);
    n = unitOrZero(n);
    const AffineMatrix m = frameTransform(p1, t1, n, cross(t1, n), p2, t2, n, cross(t2, n));
    // Constraints of order 2 and above are not changed here.
    for (Constraint* c : constraints) {
        if (auto* th = dynamic_cast<ThroughConstraint*>(c); th && c->GetOrder() == 0)
            th->SetPoint(th->GetPoint() * m);
        else if (auto* tg = dynamic_cast<TangentConstraint*>(c); tg && c->GetOrder() == 1)
            tg->SetTangent(tg->GetTangent() * m);
    }
}

void translateThroughPoints(const Vector& delta, ConstraintSet& constraints)
{
    for (Constraint* c : constraints)
        if (auto* th = dynamic_cast<ThroughConstraint*>(c))
            th->SetPoint(th->GetPoint() + delta);
}

Vector tangentFrom3(const Point& p0, const Point& p1, const Point& p2)
{
    const Vector f = p1 - p0, e = p2 - p1;
    // With p0 and p1 coincident only the second chord gives a direction; below, collinear points
    // or a coincident p1 and p2 fall back to the first.
    if (len2(f) < 1e-12)
        return unitOrZero(e);
    const Vector c = cross(f, e);
    if (len2(e) < 1e-12 || len2(c) == 0.0 || len2(c) < 1e-20)
        return unitOrZero(f);
    // Centre of the circle through the three points.
    const krLinear::Line a(p0 + 0.5 * f, cross(c, f)), b(p1 + 0.5 * e, cross(c, e));
    bool ok = false;
    const Point m = krLinear::intersect(a, b, ok, 0.0);
    // The tangent at p0 is square to the radius, and c, the normal of the turn from f to e, makes
    // it point the way the points run.
    return unitOrZero(cross(c, p0 - m));
}

Vector tangentFrom4(const Point& p0, const Point& p1, const Point& p2, const Point& p3)
{
    if (len2(p1 - p0) < 1e-12)
        return tangentFrom3(p1, p2, p3);
    if (len2(p2 - p1) < 1e-12)
        return tangentFrom3(p0, p1, p3);
    if (len2(p3 - p2) < 1e-12)
        return tangentFrom3(p0, p1, p2);
    // Parameters grow by the square root of each chord length: chords 1, 4 and 1 give 1, 3 and 4,
    // hence inner knots 0.25 and 0.75.
    const double t1 = std::sqrt((p1 - p0).length());
    const double t2 = t1 + std::sqrt((p2 - p1).length());
    const double t3 = t2 + std::sqrt((p3 - p2).length());
    // The cubic's one span, its polynomial continued to u = 0.
    CCurveKnotVector k;
    for (double x : {0.0, 0.0, 0.0, t1 / t3, t2 / t3, 1.0, 1.0, 1.0})
        k.append(x);
    k.degree = 3;
    QltMatrix d;
    k.basisDerivatives(3, 1, 0.0, d);
    const Point* p[4] = {&p0, &p1, &p2, &p3};
    Vector t(0, 0, 0);
    // The points serve as control points, weighted by the first-derivative row of the basis.
    for (int j = 0; j < 4; ++j)
        t = t + d(1, j) * (*p[j] - Point(0, 0, 0));
    return len2(t) >= 1e-12 ? unitOrZero(t) : t;
}

Vector estimateStartTangent(const ThroughMap& map)
{
    kr::vector<Point> p;
    for (auto it = map.begin(); it != map.end(); ++it)
        p.append(it->second.GetPoint());
    const int c = p.size();
    Vector t(0, 0, 0);
    if (c == 3)
        t = unitOrZero(p[1] - p[0], 1e-12);
    else if (c == 4)
        t = tangentFrom3(p[0], p[1], p[2]);
    else if (c > 4)
        t = tangentFrom4(p[0], p[1], p[2], p[3]);
    // Sums only the gaps between successive entries, so the closing edge counts only if the map
    // ends with a copy of the start. Fewer than three points give a zero tangent.
    double length = 0.0;
    for (int k = 1; k < c; ++k)
        length += (p[k] - p[k - 1]).length();
    return t * length;
}

} // namespace CCurveEstimates
} // namespace TolvaneCM
