/*
 * Turns curves and viewports into lists of DXF group codes and back, and keeps the block, layout
 * and registered-application records of a drawing. The writers append code and text pairs through
 * small helpers; the readers first sort the pairs by code into Groups, then pick out values, and
 * return false when a required code is missing or a value is unusable. A false return can leave
 * the object partly filled, so its content must not be used. Blocks and layouts refer to each
 * other by id, and ensureLayouts has to create them before the functions that look for model or
 * paper space find anything. Model space is the first entry of the database's block list, and
 * several functions rely on that position.
 */
#include "KtDbDrawing.h"
#include "KtDbDxf.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A point takes three codes ten apart: base 11 writes x under 11, y under 21 and z under 31.
void point(KtDbDxfGroups& t, int base, double x, double y, double z)
{
    t.emplace_back(base, ktdxfFormatDouble(x));
    t.emplace_back(base + 10, ktdxfFormatDouble(y));
    t.emplace_back(base + 20, ktdxfFormatDouble(z));
}
void point(KtDbDxfGroups& t, int base, const KtGePoint3d& p) { point(t, base, p.x, p.y, p.z); }
void vec(KtDbDxfGroups& t, int base, const KtGeVector3d& v) { point(t, base, v.x, v.y, v.z); }
void real(KtDbDxfGroups& t, int code, double v) { t.emplace_back(code, ktdxfFormatDouble(v)); }
void integer(KtDbDxfGroups& t, int code, long long v) { t.emplace_back(code, std::to_string(v)); }

KtGeVector3d cross(const KtGeVector3d& a, const KtGeVector3d& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Circles and arcs keep their centre in the object coordinate system.
void circleGroups(KtDbDxfGroups& t, const KtGePoint3d& c, const KtGeVector3d& n, double r)
{
    t.emplace_back(100, "AcDbCircle");
    // The centre is expressed in the axes derived from the normal, so the reader needs the same
    // normal from code 210 to turn it back; readCircle does that through ocsToWcs.
    point(t, 10, ktdbWcsToOcs(c, n));
    real(t, 40, r);
    vec(t, 210, n.normal());
}

// The numbers of each group code in the order read; false when one is no number.
struct Groups {
    // Order is kept within one code but lost between codes. Repeated points are therefore matched
    // by index: the third 10 belongs with the third 20 and the third 30.
    std::map<int, std::vector<double>> v;
    bool parse(const KtDbDxfGroups& t)
    {
        for (auto& [c, text] : t) {
            // Code 100 carries a class name such as AcDbLine, which would fail the number test
            // below.
            if (c == 100)
                continue;
            double d = 0;
            if (!ktdxfParseDouble(text, d))
                return false;
            v[c].push_back(d);
        }
        return true;
    }
    size_t count(int c) const { auto it = v.find(c); return it == v.end() ? 0 : it->second.size(); }
    // A missing code and an index past the last value both give the fallback, so callers that must
    // tell absent from zero have to ask count first.
    double at(int c, size_t i = 0, double fallback = 0) const
    {
        auto it = v.find(c);
        return it == v.end() || i >= it->second.size() ? fallback : it->second[i];
    }
    KtGePoint3d point(int base, size_t i = 0) const { return {at(base, i), at(base + 10, i), at(base + 20, i)}; }
    KtGeVector3d vector(int base, const KtGeVector3d& fallback) const
    {
        // The fallback applies only when all three components are absent. With just 10 and 20
        // given, z becomes 0 and is not taken from the fallback.
        if (!count(base) && !count(base + 10) && !count(base + 20))
            return fallback;
        return {at(base), at(base + 10), at(base + 20)};
    }
    // A whole number in [lo, hi], or fallback when absent; false when out of range.
    bool integer(int c, int lo, int hi, int fallback, int& out) const
    {
        // The fallback goes through the range test as well, so a fallback outside the range makes
        // the code mandatory. The spline reader does this for its degree, with fallback 0 and
        // range 1 to 64.
        const double d = at(c, 0, fallback);
        // Written as a negated test so that NaN, which fails every comparison, is refused before
        // the cast.
        if (!(d >= lo && d <= hi))
            return false;
        // The cast drops a fraction, so 2.7 is taken as 2.
        out = static_cast<int>(d);
        return true;
    }
    bool all(std::initializer_list<int> codes) const
    {
        for (int c : codes)
            if (!count(c))
                return false;
        return true;
    }
};

KtGePoint3d ocsToWcs(const KtGePoint3d& p, const KtGeVector3d& normal)
{
    // The inverse of ktdbWcsToOcs, and it must use the same axes. For normal (0, 0, -1) the axes
    // are (-1, 0, 0) and (0, 1, 0), so the point (5, 2, 3) becomes (-5, 2, -3).
    const KtGeVector3d n = normal.normal();
    const KtGeVector3d ax = ktdbOcsXAxis(n);
    const KtGeVector3d ay = cross(n, ax);
    return KtGePoint3d::kOrigin + ax * p.x + ay * p.y + n * p.z;
}

// Centre, normal and radius of a circle's groups.
bool readCircle(const Groups& g, KtGePoint3d& c, KtGeVector3d& n, double& r)
{
    // Code 30 is not required; a centre without it gets z 0 in the object system.
    if (!g.all({10, 20, 40}))
        return false;
    n = g.vector(210, KtGeVector3d::kZAxis);
    r = g.at(40);
    // The length is tested before ocsToWcs normalizes the vector, since a near-zero normal gives
    // no usable direction.
    if (!(n.length() > 1e-12) || !(r > 0))
        return false;
    c = ocsToWcs(g.point(10), n);
    return true;
}

}  // namespace

KtGeVector3d ktdbOcsXAxis(const KtGeVector3d& normal)
{
    // The limit below applies to a unit normal, so the vector is normalized first.
    const KtGeVector3d n = normal.normal();
    const double limit = 1.0 / 64.0;
    // Near the world Z axis a cross product with Z would almost vanish, so Y is used there. Normal
    // (0, 0, 1) gives x axis (1, 0, 0), while normal (1, 0, 0) takes the other branch and gives
    // (0, 1, 0). The limit is part of the DXF rule: changing it would turn the axes, and with them
    // the arc angles, of normals near it.
    KtGeVector3d ax = (std::fabs(n.x) < limit && std::fabs(n.y) < limit) ? cross(KtGeVector3d::kYAxis, n)
                                                                        : cross(KtGeVector3d::kZAxis, n);
    return ax.normal();
}

KtGePoint3d ktdbWcsToOcs(const KtGePoint3d& p, const KtGeVector3d& normal)
{
    const KtGeVector3d n = normal.normal();
    const KtGeVector3d ax = ktdbOcsXAxis(n);
    const KtGeVector3d ay = cross(n, ax);
    const KtGeVector3d v = p - KtGePoint3d::kOrigin;
    // The three axes are perpendicular unit vectors, so the dot products are the coordinates along
    // them and no matrix has to be inverted.
    return {v.dotProduct(ax), v.dotProduct(ay), v.dotProduct(n)};
}

// ---- result buffers ---------------------------------------------------------------

bool ktutIsTextType(int type) { return type == 1000 || type == 1001 || type == 1003; }

// Checks and copies the whole chain into items before touching m_xdata, so that each error return
// leaves the stored data as it was.
Ostd::ErrorStatus KtDbObject::setXData(const resbuf* chain)
{
    // The first item must name an application, because every later value belongs to the last 1001
    // before it.
    if (!chain || chain->restype != 1001 || !chain->resval.rstring)
        return Ostd::eInvalidInput;
    if (!isWriteEnabled())
        return Ostd::eNotOpenForWrite;
    std::vector<KtDbXDataItem> items;
    for (const resbuf* rb = chain; rb; rb = rb->rbnext) {
        KtDbXDataItem it;
        it.code = rb->restype;
        if (it.code < 1000 || it.code > 1071)
            return Ostd::eInvalidInput;
        if (ktutIsTextType(it.code)) {
            if (!rb->resval.rstring)
                return Ostd::eInvalidInput;
            it.text = rb->resval.rstring;
        } else if (it.code >= 1010 && it.code <= 1033) {
            std::memcpy(it.real, rb->resval.rpoint, sizeof it.real);
        } else if (it.code >= 1040 && it.code <= 1042) {
            it.real[0] = rb->resval.rreal;
        } else if (it.code == 1070) {
            it.integer = rb->resval.rint;
        } else if (it.code == 1071) {
            it.integer = rb->resval.rlong;
        } else {
            // Codes inside the accepted range but without a branch above, such as 1002 or 1005,
            // refuse the whole chain.
            return Ostd::eInvalidInput;
        }
        // An object that is not yet in a database has no table to look the name up in, so its
        // application names are accepted unchecked.
        if (it.code == 1001 && database()) {
            KtDbObjectId app;
            if (database()->getRegApp(it.text, app) != Ostd::eOk)
                return Ostd::eRegappIdNotFound;
        }
        items.push_back(std::move(it));
    }
    // Replace the applications given, keep the others.
    std::vector<KtDbXDataItem> kept;
    // Holds from one 1001 item to the next, so an application's values go or stay together with
    // its name. With A, a, B, b stored and A, c given, the result is B, b, A, c: a replaced
    // application moves to the end.
    bool drop = false;
    for (const KtDbXDataItem& it : m_xdata) {
        if (it.code == 1001) {
            drop = false;
            for (const KtDbXDataItem& n : items)
                if (n.code == 1001 && n.text == it.text)
                    drop = true;
        }
        if (!drop)
            kept.push_back(it);
    }
    kept.insert(kept.end(), items.begin(), items.end());
    m_xdata.swap(kept);
    return Ostd::eOk;
}

// ---- curves -------------------------------------------------------------------------

bool KtDbEntity::dxfOutGeometry(KtDbDxfGroups&) const { return false; }
// An entity type that does not override the pair has no geometry to exchange, and false tells the
// caller so.
bool KtDbEntity::dxfInGeometry(const KtDbDxfGroups&) { return false; }

// No factory and no DXF name are given, unlike for the concrete curves below. Code further down
// compares the result of isA with desc by pointer, so a class must go on returning the same one.
KtRxClass* KtDbCurve::desc() { return ktrxBuiltinClass("KtDbCurve", KtDbEntity::desc(), nullptr, nullptr); }
KtRxClass* KtDbCurve::isA() const { return desc(); }

KtRxClass* KtDbLine::desc()
{
    return ktrxBuiltinClass("KtDbLine", KtDbCurve::desc(), []() -> KtRxObject* { return new KtDbLine; }, "LINE");
}
KtRxClass* KtDbLine::isA() const { return desc(); }
bool KtDbLine::dxfOutGeometry(KtDbDxfGroups& t) const
{
    t.emplace_back(100, "AcDbLine");
    point(t, 10, startPoint);
    point(t, 11, endPoint);
    return true;
}
bool KtDbLine::dxfInGeometry(const KtDbDxfGroups& t)
{
    Groups g;
    // The z codes 30 and 31 may be absent and then read as 0.
    if (!g.parse(t) || !g.all({10, 20, 11, 21}))
        return false;
    startPoint = g.point(10);
    endPoint = g.point(11);
    return true;
}

KtRxClass* KtDbCircle::desc()
{
    return ktrxBuiltinClass("KtDbCircle", KtDbCurve::desc(), []() -> KtRxObject* { return new KtDbCircle; },
                            "CIRCLE");
}
KtRxClass* KtDbCircle::isA() const { return desc(); }
bool KtDbCircle::dxfOutGeometry(KtDbDxfGroups& t) const
{
    circleGroups(t, center, normal, radius);
    return true;
}
bool KtDbCircle::dxfInGeometry(const KtDbDxfGroups& t)
{
    Groups g;
    return g.parse(t) && readCircle(g, center, normal, radius);
}

KtRxClass* KtDbArc::desc()
{
    return ktrxBuiltinClass("KtDbArc", KtDbCurve::desc(), []() -> KtRxObject* { return new KtDbArc; }, "ARC");
}
KtRxClass* KtDbArc::isA() const { return desc(); }
bool KtDbArc::dxfOutGeometry(KtDbDxfGroups& t) const
{
    circleGroups(t, center, normal, radius);
    t.emplace_back(100, "AcDbArc");
    // Angles are radians in memory and degrees in the group codes; the reader makes the opposite
    // conversion.
    real(t, 50, startAngle * 180.0 / kPi);
    real(t, 51, endAngle * 180.0 / kPi);
    return true;
}
bool KtDbArc::dxfInGeometry(const KtDbDxfGroups& t)
{
    Groups g;
    if (!g.parse(t) || !readCircle(g, center, normal, radius) || !g.all({50, 51}))
        return false;
    startAngle = g.at(50) * kPi / 180.0;
    endAngle = g.at(51) * kPi / 180.0;
    return true;
}

KtRxClass* KtDbEllipse::desc()
{
    return ktrxBuiltinClass("KtDbEllipse", KtDbCurve::desc(), []() -> KtRxObject* { return new KtDbEllipse; },
                            "ELLIPSE");
}
KtRxClass* KtDbEllipse::isA() const { return desc(); }
double KtDbEllipse::paramOf(double angle, double ratio)
{
    // The point at parameter t lies at (cos t, ratio sin t) in units of the major axis, so its
    // polar angle fixes t by this atan2.
    const double t = std::atan2(std::sin(angle), ratio * std::cos(angle));
    // atan2 loses whole turns, so only the nearest difference is added to the angle. With ratio
    // 0.5 and angle 7.069 (a turn plus 45 degrees), atan2 gives 1.107, the remainder is 0.322 and
    // the result 7.390. An end angle of a full turn likewise stays a full turn and does not fall
    // back to 0.
    return angle + std::remainder(t - angle, 2 * kPi);
}

double KtDbEllipse::angleOf(double param, double ratio)
{
    // The same relation solved the other way, with the ratio moved to the sine.
    const double a = std::atan2(ratio * std::sin(param), std::cos(param));
    return param + std::remainder(a - param, 2 * kPi);
}

bool KtDbEllipse::isNull() const
{
    const double a = majorAxis.length(), n = normal.length();
    // The negated comparisons also catch NaN. The small excess over 1 allows a circle whose ratio
    // was rounded upwards.
    if (!(a > 1e-12) || !(n > 1e-12) || !(radiusRatio > 0) || radiusRatio > 1 + 1e-9)
        return true;
    // The limit grows with both lengths, which makes this a test of the angle and not of size: a
    // major axis of length 1000 and a unit normal allow a dot product up to 1e-6.
    return std::fabs(majorAxis.dotProduct(normal)) > 1e-9 * a * n;
}
bool KtDbEllipse::dxfOutGeometry(KtDbDxfGroups& t) const
{
    t.emplace_back(100, "AcDbEllipse");
    // Unlike a circle's centre, this one is written in world coordinates, as is the major axis.
    point(t, 10, center);
    vec(t, 11, majorAxis);
    vec(t, 210, normal.normal());
    real(t, 40, radiusRatio);
    // Parameters are radians in the group codes too, so there is no conversion to degrees as for
    // arcs.
    real(t, 41, startParam);
    real(t, 42, endParam);
    return true;
}
bool KtDbEllipse::dxfInGeometry(const KtDbDxfGroups& t)
{
    Groups g;
    if (!g.parse(t) || !g.all({10, 20, 11, 21, 40}))
        return false;
    center = g.point(10);
    majorAxis = g.vector(11, {});
    normal = g.vector(210, KtGeVector3d::kZAxis);
    radiusRatio = g.at(40);
    startParam = g.at(41, 0, 0);
    // When 41 and 42 are both absent the result is the full ellipse, 0 to one turn.
    endParam = g.at(42, 0, 2 * kPi);
    return !isNull();
}

// Takes the parts unchecked; isNull tells whether they fit together.
KtDbSpline::KtDbSpline(int deg, bool rat, bool cl, bool per, const std::vector<KtGePoint3d>& points,
                       const std::vector<double>& kn, const std::vector<double>& w, double fitTol, double knotTol)
    : degree(deg), rational(rat), closed(cl), periodic(per), controlPoints(points), knots(kn), weights(w),
      fitTolerance(fitTol), knotTolerance(knotTol)
{
}
KtRxClass* KtDbSpline::desc()
{
    return ktrxBuiltinClass("KtDbSpline", KtDbCurve::desc(), []() -> KtRxObject* { return new KtDbSpline; },
                            "SPLINE");
}
KtRxClass* KtDbSpline::isA() const { return desc(); }
bool KtDbSpline::isNull() const
{
    const size_t n = controlPoints.size();
    // Degree is tested first, because a negative one would become a huge number in the casts. A
    // cubic with 7 points needs 11 knots. Passing this test also means that knots is not empty,
    // which front and back below depend on.
    if (degree < 1 || n < static_cast<size_t>(degree) + 1 || knots.size() != n + static_cast<size_t>(degree) + 1)
        return true;
    for (size_t i = 1; i < knots.size(); ++i)
        if (!(knots[i] >= knots[i - 1]))
            return true;
    // Equal neighbouring knots are allowed, but if all were equal the curve would have no
    // parameter range.
    if (!(knots.back() > knots.front()))
        return true;
    if (rational) {
        if (weights.size() != n)
            return true;
        for (double w : weights)
            if (!(w > 0))
                return true;
    }
    return false;
}
bool KtDbSpline::dxfOutGeometry(KtDbDxfGroups& t) const
{
    t.emplace_back(100, "AcDbSpline");
    // While fitPoints is not empty, only the fit data is written, with zero knots and zero control
    // points, and the reader computes the curve again. Changes made to controlPoints or knots
    // therefore reach the drawing only once fitPoints is empty.
    if (!fitPoints.empty()) {
        integer(t, 70, (closed ? 1 : 0) | 8);
        integer(t, 71, degree);
        integer(t, 72, 0);
        integer(t, 73, 0);
        integer(t, 74, static_cast<long long>(fitPoints.size()));
        // A tolerance that was never set is written as 1e-10, so reading it back gives that value
        // and not 0.
        real(t, 42, knotTolerance > 0 ? knotTolerance : 1e-10);
        real(t, 43, 1e-10);
        real(t, 44, fitTolerance > 0 ? fitTolerance : 1e-10);
        // A zero vector stands for a direction that was not given. Leaving the code out lets the
        // reader choose its own end tangent.
        if (startTangent.length() > 0)
            vec(t, 12, startTangent);
        if (endTangent.length() > 0)
            vec(t, 13, endTangent);
        for (const KtGePoint3d& p : fitPoints)
            point(t, 11, p);
        return true;
    }
    // The bits must match those tested in dxfInGeometry: closed 1, periodic 2, rational 4, so a
    // closed rational spline is written as 5.
    integer(t, 70, (closed ? 1 : 0) | (periodic ? 2 : 0) | (rational ? 4 : 0));
    integer(t, 71, degree);
    // The reader here ignores the counts under 72, 73 and 74 and counts the values themselves.
    integer(t, 72, static_cast<long long>(knots.size()));
    integer(t, 73, static_cast<long long>(controlPoints.size()));
    integer(t, 74, 0);
    real(t, 42, knotTolerance > 0 ? knotTolerance : 1e-10);
    real(t, 43, 1e-10);
    if (fitTolerance > 0)
        real(t, 44, fitTolerance);
    for (double k : knots)
        real(t, 40, k);
    if (rational)
        for (double w : weights)
            real(t, 41, w);
    for (const KtGePoint3d& p : controlPoints)
        point(t, 10, p);
    return true;
}
namespace {

// A cubic through the fit points, C1 at each: chord-length parameters, the
// tangents of the neighbours (or the given end directions), each span a
// Bezier piece (knots of multiplicity three). False for fewer than two
// distinct points.
bool ktdbSplineOfFitPoints(const std::vector<KtGePoint3d>& given, bool closed, const KtGeVector3d* startDir,
                           const KtGeVector3d* endDir, KtDbSpline& out)
{
    // Repeated neighbours are dropped, since a chord of length zero would lead to a division by
    // zero in the tangents below.
    std::vector<KtGePoint3d> q;
    for (const KtGePoint3d& p : given)
        if (q.empty() || (p - q.back()).length() > 0)
            q.push_back(p);
    // A closed curve has to end where it began, so the first point is repeated unless the input
    // already does that.
    if (closed && q.size() > 2 && (q.front() - q.back()).length() > 0)
        q.push_back(q.front());
    const size_t n = q.size();
    if (n < 2)
        return false;
    // Chord lengths, which also serve as the parameter length of each span.
    std::vector<double> h(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        h[i] = (q[i + 1] - q[i]).length();
    std::vector<KtGeVector3d> d(n);
    for (size_t i = 1; i + 1 < n; ++i)
        d[i] = (q[i + 1] - q[i - 1]) * (1.0 / (h[i - 1] + h[i]));
    // With the closing point included, a real loop has at least four points. A given end direction
    // turns this off, since both ends would otherwise share one tangent.
    const bool loop = closed && n > 3 && !startDir && !endDir;
    if (loop) {
        // First and last point coincide, so the neighbours across the seam are q[1] and q[n - 2];
        // one shared tangent keeps the joint smooth.
        d[0] = d[n - 1] = (q[1] - q[n - 2]) * (1.0 / (h[0] + h[n - 2]));
    } else {
        // A given end direction, else the end of the parabola through the
        // neighbour's tangent (the chord for two points).
        const KtGeVector3d chord0 = (q[1] - q[0]) * (1.0 / h[0]);
        const KtGeVector3d chord1 = (q[n - 1] - q[n - 2]) * (1.0 / h[n - 2]);
        // Given directions are reduced to unit length because the parameter runs at chord length,
        // where speed is about 1. For (0,0), (1,0), (1,1) the middle tangent is (0.5, 0.5), so the
        // start becomes 2 * (1, 0) - (0.5, 0.5) = (1.5, -0.5).
        d[0] = startDir && startDir->length() > 0 ? startDir->normal() : n > 2 ? chord0 * 2.0 - d[1] : chord0;
        d[n - 1] = endDir && endDir->length() > 0 ? endDir->normal() : n > 2 ? chord1 * 2.0 - d[n - 2] : chord1;
    }
    std::vector<KtGePoint3d> points{q[0]};
    std::vector<double> knots{0, 0, 0, 0};
    double t = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        // The inner Bezier points lie a third of the span along the tangents, which gives the
        // curve exactly d[i] and d[i + 1] as derivatives at the span's ends.
        points.push_back(q[i] + d[i] * (h[i] / 3.0));
        points.push_back(q[i + 1] - d[i + 1] * (h[i] / 3.0));
        points.push_back(q[i + 1]);
        t += h[i];
        // Inner joints get three knots and the end four, matching the four zeros at the start.
        // Three fit points with chords of 1 give 7 control points and the knots 0 four times, 1
        // three times, 2 four times: 11 = 7 + 3 + 1, as isNull demands.
        for (int k = 0; k < (i + 2 < n ? 3 : 4); ++k)
            knots.push_back(t);
    }
    out.degree = 3;
    out.rational = false;
    out.periodic = false;
    out.closed = closed;
    out.controlPoints = std::move(points);
    out.knots = std::move(knots);
    out.weights.clear();
    return !out.isNull();
}

}  // namespace

bool KtDbSpline::dxfInGeometry(const KtDbDxfGroups& t)
{
    Groups g;
    int flags = 0;
    // A missing flag code means no flags, but a missing degree fails, since its fallback 0 lies
    // outside the range.
    if (!g.parse(t) || !g.integer(70, 0, 65535, 0, flags) || !g.integer(71, 1, 64, 0, degree))
        return false;
    closed = (flags & 1) != 0;
    periodic = (flags & 2) != 0;
    rational = (flags & 4) != 0;
    knots = g.count(40) ? g.v[40] : std::vector<double>();
    weights = g.count(41) ? g.v[41] : std::vector<double>();
    // A drawing may keep weights of 1 without the rational flag.
    if (!rational && !weights.empty()) {
        for (double w : weights)
            if (w != 1.0)
                rational = true;
        if (!rational)
            weights.clear();
    }
    controlPoints.clear();
    fitPoints.clear();
    startTangent = endTangent = KtGeVector3d();
    const size_t n = g.count(10);
    // Points are put together by index, so x and y must occur equally often, and z for every point
    // or for none. Otherwise coordinates of different points would be mixed.
    if (g.count(20) != n || (g.count(30) != 0 && g.count(30) != n))
        return false;
    for (size_t i = 0; i < n; ++i)
        controlPoints.push_back(g.point(10, i));
    knotTolerance = g.at(42);
    fitTolerance = g.at(44);
    // A spline given by its fit points alone is the curve through them.
    if (n == 0) {
        // Reached only without control points; when a drawing has both kinds, the fit points are
        // not read.
        const size_t f = g.count(11);
        if (f < 2 || g.count(21) != f || (g.count(31) != 0 && g.count(31) != f))
            return false;
        std::vector<KtGePoint3d> fit;
        for (size_t i = 0; i < f; ++i)
            fit.push_back(g.point(11, i));
        const KtGeVector3d start = g.vector(12, KtGeVector3d()), end = g.vector(13, KtGeVector3d());
        // This fills degree, knots and control points of this object and replaces the degree read
        // above by 3. A null pointer marks a direction that was not given, so the builder picks
        // its own.
        if (!ktdbSplineOfFitPoints(fit, closed, g.count(12) ? &start : nullptr, g.count(13) ? &end : nullptr, *this))
            return false;
        // Keeping the fit points is what makes dxfOutGeometry write the spline back in this form.
        fitPoints = std::move(fit);
        startTangent = start;
        endTangent = end;
        return true;
    }
    return !isNull();
}

KtRxClass* KtDbViewport::desc()
{
    return ktrxBuiltinClass("KtDbViewport", KtDbEntity::desc(), []() -> KtRxObject* { return new KtDbViewport; },
                            "VIEWPORT");
}
KtRxClass* KtDbViewport::isA() const { return desc(); }
bool KtDbViewport::dxfOutGeometry(KtDbDxfGroups& t) const
{
    t.emplace_back(100, "AcDbViewport");
    point(t, 10, centerPoint);
    real(t, 40, width);
    real(t, 41, height);
    integer(t, 68, 1);
    integer(t, 69, number);
    // The view centre is two-dimensional, so there is no third code as point would write.
    real(t, 12, viewCenter.x);
    real(t, 22, viewCenter.y);
    vec(t, 16, viewDirection);
    point(t, 17, viewTarget);
    real(t, 42, 50.0);
    real(t, 45, viewHeight);
    if (twistAngle != 0)
        real(t, 51, twistAngle * 180.0 / kPi);
    integer(t, 72, circleSides);
    if (standardScale != 0)
        integer(t, 75, standardScale);
    // Status 68 is written as 1 in every case, so the bit 0x20000 alone carries the off state; the
    // reader asks for both a positive status and that bit being clear.
    integer(t, 90, 32864 | (isOn ? 0 : 0x20000) | (perspective ? 1 : 0));
    return true;
}
bool KtDbViewport::dxfInGeometry(const KtDbDxfGroups& all)
{
    // Handles apart: the clip boundary and the layers frozen here.
    KtDbDxfGroups t;
    // Handles are appended and not assigned below, so a second read into the same object has to
    // start from an empty list.
    frozenLayers.clear();
    clipEntity = 0;
    for (auto& [c, v] : all) {
        KtDbHandle h = 0;
        // A 341 that is no handle falls through to the skipped range below and does not fail the
        // viewport. Code 1 and the range 330 to 369 must stay out of t, because Groups::parse
        // takes numbers only and text such as 2A would make it fail.
        if (c == 341 && ktdxfParseHandle(v, h))
            frozenLayers.push_back(h);
        else if (c == 340)
            ktdxfParseHandle(v, clipEntity);
        else if (c == 1 || (c >= 330 && c <= 369))
            continue;
        else
            t.emplace_back(c, v);
    }
    Groups g;
    if (!g.parse(t) || !g.all({10, 20, 40, 41}))
        return false;
    int status = 1, flags = 0;
    if (!g.integer(68, -32768, 32767, 1, status) || !g.integer(75, 0, 255, 0, standardScale) ||
        !g.integer(90, INT32_MIN, INT32_MAX, 0, flags))
        return false;
    isOn = status > 0 && !(flags & 0x20000);
    perspective = (flags & 1) != 0;
    // The flag alone is not enough; without a boundary handle the viewport counts as rectangular.
    nonRectClip = (flags & 0x10000) != 0 && clipEntity != 0;
    twistAngle = g.at(51) * kPi / 180.0;
    viewTarget = g.point(17);
    centerPoint = g.point(10);
    width = g.at(40);
    height = g.at(41);
    if (!g.integer(69, -32768, 32767, 1, number) || !g.integer(72, 0, 32767, 100, circleSides))
        return false;
    viewCenter = {g.at(12), g.at(22)};
    viewDirection = g.vector(16, KtGeVector3d::kZAxis);
    viewHeight = g.at(45);
    // Paper height over model height: 200 on paper showing 10000 in the model gives 0.02. A view
    // height that is missing or not positive gives 1 and avoids the division.
    customScale = viewHeight > 0 ? height / viewHeight : 1.0;
    return true;
}

// ---- blocks and layouts -----------------------------------------------------------------

KtRxClass* KtDbRegAppTableRecord::desc()
{
    return ktrxBuiltinClass("KtDbRegAppTableRecord", KtDbObject::desc(),
                            []() -> KtRxObject* { return new KtDbRegAppTableRecord; }, nullptr);
}
KtRxClass* KtDbRegAppTableRecord::isA() const { return desc(); }

KtRxClass* KtDbBlockTableRecord::desc()
{
    return ktrxBuiltinClass("KtDbBlockTableRecord", KtDbObject::desc(),
                            []() -> KtRxObject* { return new KtDbBlockTableRecord; }, nullptr);
}
KtRxClass* KtDbBlockTableRecord::isA() const { return desc(); }

bool KtDbBlockTableRecord::isModelSpace() const { return database() && database()->modelSpaceId() == objectId(); }

// On success the database owns the entity. On an error it remains the caller's, which is why
// KtDbLayout::initialize deletes its viewport then.
Ostd::ErrorStatus KtDbBlockTableRecord::appendKtDbEntity(KtDbObjectId& id, KtDbEntity* ent)
{
    if (!ent || !database())
        return Ostd::eInvalidInput;
    if (!isWriteEnabled())
        return Ostd::eNotOpenForWrite;
    // Model space entities are listed in the database and not in m_entities, so they take another
    // route here and in entities.
    if (isModelSpace())
        return database()->appendToModelSpace(ent, id);
    // An entity needs a layer before it is added; one without gets the database's layer zero.
    if (ent->layerId().isNull())
        ent->setLayer(database()->layerZeroId());
    Ostd::ErrorStatus es = database()->addObject(ent, id, objectId());
    if (es == Ostd::eOk)
        m_entities.push_back(id.handle());
    return es;
}

std::vector<KtDbObjectId> KtDbBlockTableRecord::entities() const
{
    if (isModelSpace())
        return database()->modelSpaceEntities();
    std::vector<KtDbObjectId> out;
    for (KtDbHandle h : m_entities) {
        KtDbObject* o = database()->objectAt(h);
        // Handles of erased entities stay in m_entities and are only skipped here, so the position
        // in the list survives erasing.
        if (o && !o->isErased())
            out.emplace_back(database(), h);
    }
    return out;
}

KtRxClass* KtDbLayout::desc()
{
    return ktrxBuiltinClass("KtDbLayout", KtDbObject::desc(), []() -> KtRxObject* { return new KtDbLayout; },
                            nullptr);
}
KtRxClass* KtDbLayout::isA() const { return desc(); }

Ostd::ErrorStatus KtDbLayout::setLayoutName(const std::string& name)
{
    if (!isWriteEnabled())
        return Ostd::eNotOpenForWrite;
    // The model layout keeps its name, and a paper layout cannot have an empty one.
    if (name.empty() || m_modelType)
        return Ostd::eInvalidInput;
    if (KtDbDatabase* db = database()) {
        for (const KtDbObjectId& b : db->blockTableRecords()) {
            auto* btr = static_cast<KtDbBlockTableRecord*>(db->objectAt(b.handle()));
            auto* other = static_cast<KtDbLayout*>(db->objectAt(btr->getLayoutId().handle()));
            // The layout itself is left out of the comparison, so setting its present name again
            // succeeds. An erased layout does not block its name.
            if (other && other != this && !other->isErased() && other->m_name == name)
                return Ostd::eDuplicateKey;
        }
    }
    m_name = name;
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbLayout::initialize(KtDbObjectId* viewportId)
{
    if (!isWriteEnabled())
        return Ostd::eNotOpenForWrite;
    KtDbBlockTableRecord* block = nullptr;
    // From here on the block is open for writing, so every way out has to close it.
    Ostd::ErrorStatus es = ktdbOpenObject(block, m_block, KtDb::kForWrite);
    if (es != Ostd::eOk)
        return es;
    KtDbObjectId vp;
    if (!m_modelType) {
        // The entity list leaves out erased and vanished objects, so objectAt can be used without
        // a null test. The first viewport found is taken.
        for (const KtDbObjectId& e : block->entities())
            if (database()->objectAt(e.handle())->isA() == KtDbViewport::desc()) {
                vp = e;
                break;
            }
        // The new viewport covers the sheet at scale 1: paper of 297 by 210 gives the centre
        // (148.5, 105) and a view height of 210, equal to its height. The fields are set before
        // appending, while the object still belongs to this function.
        if (vp.isNull()) {
            auto* v = new KtDbViewport;
            v->width = m_paperWidth;
            v->height = m_paperHeight;
            v->centerPoint = KtGePoint3d(m_paperWidth / 2, m_paperHeight / 2, 0);
            v->viewCenter = {m_paperWidth / 2, m_paperHeight / 2};
            v->viewHeight = m_paperHeight;
            v->number = 2;
            es = block->appendKtDbEntity(vp, v);
            if (es != Ostd::eOk) {
                delete v;
                block->close();
                return es;
            }
        }
    }
    block->close();
    m_initialized = true;
    // For the model layout the id handed back is null, as no viewport is looked for.
    if (viewportId)
        *viewportId = vp;
    return Ostd::eOk;
}

Ostd::ErrorStatus KtDbLayout::getCustomPrintScale(double& numerator, double& denominator) const
{
    numerator = m_scaleNumerator;
    denominator = m_scaleDenominator;
    return Ostd::eOk;
}

void KtDbLayout::setMargins(double left, double bottom, double right, double top)
{
    m_margins[0] = left, m_margins[1] = bottom, m_margins[2] = right, m_margins[3] = top;
}

void KtDbLayout::getMargins(double& left, double& bottom, double& right, double& top) const
{
    left = m_margins[0], bottom = m_margins[1], right = m_margins[2], top = m_margins[3];
}

void ktdbEndPlotInitialize() {}

void ktdbEnsureLayouts(KtDbDatabase& db) { KtDbDxfIO::ensureLayouts(db); }

void KtDbDxfIO::ensureLayouts(KtDbDatabase& db)
{
    // An existing block list is left alone, so a repeated call changes nothing.
    if (!db.m_blocks.empty())
        return;
    auto* layouts = new KtDbDictionary;
    KtDbObjectId id;
    db.addObject(layouts, id, KtDbObjectId(&db, db.m_nod));
    db.m_layoutDict = id.handle();
    int tab = 0;
    // Model space must come first: paperSpaceId and the owner assignment below take the front of
    // m_blocks for it, and tab 0 marks the model layout.
    for (const char* name : {"*Model_Space", "*Paper_Space"}) {
        auto* btr = new KtDbBlockTableRecord;
        btr->name = name;
        KtDbObjectId bid, lid;
        db.addObject(btr, bid);
        db.m_blocks.push_back(bid.handle());
        auto* layout = new KtDbLayout;
        layout->m_modelType = tab == 0;
        layout->m_name = tab == 0 ? "Model" : "Layout1";
        layout->m_tabOrder = tab++;
        layout->m_block = bid;
        db.addObject(layout, lid, id);
        layouts->m_entries[layout->m_name] = lid.handle();
        // The link back can only be set now, because the layout has no id until it has been added.
        btr->m_layout = lid;
        if (layout->m_modelType)
            db.m_currentLayout = lid.handle();
    }
    // Entities read before the blocks existed belong to model space.
    const KtDbObjectId model(&db, db.m_blocks.front());
    for (KtDbHandle h : db.m_modelSpace)
        if (KtDbObject* o = db.objectAt(h))
            o->setOwnerId(model);
}

void KtDbDxfIO::rebindDrawing(KtDbDatabase& db)
{
    // An id holds a database next to its handle. The handles are kept and only the database is
    // replaced, so that blocks and layouts find each other in db. Null ids stay null, or isLayout
    // would become true for plain blocks.
    for (auto& [h, o] : db.m_objects) {
        if (o->isA() == KtDbBlockTableRecord::desc()) {
            auto* b = static_cast<KtDbBlockTableRecord*>(o.get());
            if (!b->m_layout.isNull())
                b->m_layout = KtDbObjectId(&db, b->m_layout.handle());
        } else if (o->isA() == KtDbLayout::desc()) {
            auto* l = static_cast<KtDbLayout*>(o.get());
            if (!l->m_block.isNull())
                l->m_block = KtDbObjectId(&db, l->m_block.handle());
        }
    }
}

// ---- database side ------------------------------------------------------------------------

Ostd::ErrorStatus KtDbDatabase::addRegApp(KtDbRegAppTableRecord* app, KtDbObjectId& id)
{
    if (!app || app->name.empty())
        return Ostd::eInvalidInput;
    KtDbObjectId existing;
    // Names are compared exactly, so two that differ only in case are separate applications.
    if (getRegApp(app->name, existing) == Ostd::eOk)
        return Ostd::eDuplicateKey;
    return addObject(app, id);
}

Ostd::ErrorStatus KtDbDatabase::getRegApp(const std::string& name, KtDbObjectId& id) const
{
    for (const KtDbRegAppTableRecord* a : recordsOf<KtDbRegAppTableRecord>())
        if (a->name == name) {
            id = a->objectId();
            return Ostd::eOk;
        }
    // The id is cleared on failure, so the caller cannot go on with a value from an earlier
    // lookup.
    id = KtDbObjectId();
    return Ostd::eKeyNotFound;
}

std::vector<KtDbObjectId> KtDbDatabase::blockTableRecords() const
{
    std::vector<KtDbObjectId> out;
    for (KtDbHandle h : m_blocks)
        if (KtDbObject* o = objectAt(h); o && !o->isErased())
            out.emplace_back(const_cast<KtDbDatabase*>(this), h);
    return out;
}

KtDbObjectId KtDbDatabase::paperSpaceId() const
{
    // The first live block other than the front of m_blocks, which is model space; the id is null
    // when there is none.
    for (const KtDbObjectId& b : blockTableRecords())
        if (b.handle() != (m_blocks.empty() ? 0 : m_blocks.front()))
            return b;
    return KtDbObjectId();
}

Ostd::ErrorStatus KtDbDatabase::setCurrentLayout(const KtDbObjectId& layoutId)
{
    KtDbObject* o = objectAt(layoutId.handle());
    // The database is compared as well, because the same handle value may exist in another drawing
    // and name a different object there.
    if (layoutId.database() != this || !o || o->isA() != KtDbLayout::desc() || o->isErased())
        return Ostd::eInvalidInput;
    m_currentLayout = layoutId.handle();
    return Ostd::eOk;
}

double ktdbUnitsConversion(int from, int to)
{
    // Metres per unit of the codes with a length.
    auto metres = [](int u) -> double {
        switch (u) {
        case 1: return 0.0254;
        case 2: return 0.3048;
        case 3: return 1609.344;
        case 4: return 0.001;
        case 5: return 0.01;
        case 6: return 1.0;
        case 7: return 1000.0;
        case 8: return 0.0254e-6;
        case 9: return 0.0254e-3;
        case 10: return 0.9144;
        case 14: return 0.1;
        default: return 0.0;
        }
    };
    // Gives the factor that turns a length in the first unit into the second: from 1 to 4 it is
    // 0.0254 / 0.001 = 25.4. A code without a length on either side gives 0, which callers must
    // test for before they scale by it.
    const double a = metres(from), b = metres(to);
    return a > 0 && b > 0 ? a / b : 0.0;
}
