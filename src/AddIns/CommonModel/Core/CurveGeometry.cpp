/*
 * Moves geometry between an occurrence's space and world space, measures curves against planes and
 * boxes, and intersects curves through the NURBS kernel. Kernel objects live only inside one call:
 * compact splines are turned into kernel curves, and results are copied into parallel lists of
 * points and parameters before the kernel memory is released. The richer curve intersections build
 * on the simple one and then filter or add hits, keeping the three lists in step. The outline
 * tests count how often a straight segment crosses the loop and decide by whether that count is
 * odd.
 */
#include "AddIns/CommonModel/Core/CurveGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "AddIns/CommonModel/Core/BoundingBox.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Range.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/Planar/PlaneFit.h"
#include "GeometryAlgorithms/Polyline/PolylineQueries.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/Polyline.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/DataModel/Transformation.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxicrv.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"

namespace epCommonModel {

namespace {

// A null occurrence means its space is already world space, so every conversion below works
// without an occurrence. The identity is static because a reference to it is returned.
const krLinear::AffineMatrix& toWorld(epKernel::Occurrence* occ)
{
    static const krLinear::AffineMatrix identity(1.0);
    return occ ? occ->getTransformation().getTransform() : identity;
}

const krLinear::AffineMatrix& toLocal(epKernel::Occurrence* occ)
{
    // The inverse counterpart of toWorld, with the same identity fallback for null.
    static const krLinear::AffineMatrix identity(1.0);
    return occ ? occ->getTransformation().getInverse() : identity;
}

// The three components go through the matrix as a Vector, so a normal is carried exactly as a
// direction is; the length is not reset here.
krLinear::Normal mapNormal(const krLinear::Normal& n, const krLinear::AffineMatrix& m)
{
    return krLinear::Normal(krLinear::Vector(n[0], n[1], n[2]) * m);
}

// Coordinates the spline lacks stay 0, so a planar spline yields z = 0. Anything past the third
// value, such as a weight, is not read.
krLinear::Point controlPoint(const krNUX::nuxCompactSpline& spline, int j)
{
    const double* cv = spline.CV(j);
    double c[3] = {0.0, 0.0, 0.0};
    for (int q = 0; q < spline.dim && q < 3; ++q)
        c[q] = cv[q];
    return krLinear::Point(c[0], c[1], c[2]);
}

// Kernel objects of one call, released on every way out.
struct KCurve {
    NUX_CURVE* curve = nullptr;
    KCurve() = default;
    // Takes over the spline: on success it belongs to the curve and goes with it, so the caller
    // must not delete it. If no curve can be made, the spline is deleted here because nobody else
    // holds it.
    explicit KCurve(NUX_SPLINE* spline) : curve(spline ? nux_crv_bs(spline) : nullptr)
    {
        if (spline && !curve)
            nux_delete(&spline);
    }
    // A spline without control points leaves curve null; intersect() accepts that and reports no
    // hits.
    explicit KCurve(const krNUX::nuxCompactSpline& s) : KCurve(s.getNumCVs() > 0 ? s.toNUX() : nullptr) {}
    ~KCurve()
    {
        if (curve)
            nux_delete(&curve);
    }
    // Copying is barred because two holders of one pointer would delete the same curve twice.
    KCurve(const KCurve&) = delete;
    KCurve& operator=(const KCurve&) = delete;
};

// Owns the arrays the kernel allocates for one intersection. P holds x, y, z per hit, a and b one
// parameter per hit. The array sizes passed on release are worked out from count, so count must
// stay as the kernel set it.
struct KResult {
    int count = 0;
    double* P = nullptr;
    double* a = nullptr;
    double* b = nullptr;
    ~KResult()
    {
        if (P)
            nux_dal_dbl(&P, 3 * count);
        if (a)
            nux_dal_dbl(&a, count);
        if (b)
            nux_dal_dbl(&b, count);
    }
};

// The kernel's intersections of two curves; false on a failure or none.
bool intersect(NUX_CURVE* a, NUX_CURVE* b, KResult& r)
{
    // Null curves count as no hits, so callers can pass a KCurve whose construction failed without
    // testing it first. Parameters on the first curve land in r.a, those on the second in r.b.
    if (!a || !b)
        return false;
    return NUXI_intersectNuxCurves(a, b, &r.count, &r.P, &r.a, &r.b) == 0 && r.count > 0;
}

// The caller owns the returned spline and must delete it or hand it to a KCurve. Null means no
// line could be made.
NUX_SPLINE* line(const krLinear::Point& a, const krLinear::Point& b)
{
    const double P[3] = {a[0], a[1], a[2]};
    const double Q[3] = {b[0], b[1], b[2]};
    return nux_bs_line_2pt(P, Q, 3);
}

void domainOf(const NurbsCurve& c, double& lo, double& hi)
{
    ParametricDomain d;
    c.getDomain(d);
    lo = d.min();
    hi = d.max();
}

krLinear::Point pointAt(const NurbsCurve& c, double t)
{
    krLinear::Point p(0, 0, 0);
    c.evalPoint(t, p);
    return p;
}

// The comparison is strict: a point exactly tol away counts as new, and with a tol of 0 nothing is
// ever present.
bool alreadyPresent(const kr::vector<krLinear::Point>& points, const krLinear::Point& p, double tol)
{
    for (const krLinear::Point& q : points)
        if (krLinear::distance(q, p) < tol)
            return true;
    return false;
}

// Points and both parameter lists are parallel, so an entry must go into all three at the same
// index. `at` may range from 0 to the current size, which appends.
void insertAt(int at, const krLinear::Point& q, double t, double s, kr::vector<krLinear::Point>& points,
              kr::vector<double>& tA, kr::vector<double>& tB)
{
    const auto off = static_cast<std::ptrdiff_t>(at);
    points.insert(points.begin() + off, q);
    tA.insert(tA.begin() + off, t);
    tB.insert(tB.begin() + off, s);
}

void insertByParameter(const krLinear::Point& q, double t, double s, kr::vector<krLinear::Point>& points,
                       kr::vector<double>& tA, kr::vector<double>& tB)
{
    int at = 0;
    while (at < tA.size() && !(tA[at] > t))
        ++at;
    insertAt(at, q, t, s, points, tA, tB);
}

// The parameter of the point of `spline` closest to p, searched beyond the
// stretch about `from` that stays within tol of it.
bool closestAwayFromEnd(const NurbsCurve& c, const krLinear::Point& from, bool atStart, double tol, double& t)
{
    double lo = 0.0, hi = 0.0;
    domainOf(c, lo, hi);
    krNUX::nuxCompactSpline copy = c.getSpline();
    // Walks away from the chosen end in thousandths of the domain until a sample lies farther than
    // tol from it, then cuts off the stretch walked. Without the cut the closest point would
    // simply be the end itself. On a domain of 0 to 2 from the start, sample k lies at 0.002 * k.
    for (int k = 0; k < 1000; ++k) {
        const double f = k / 1000.0;
        const double tk = atStart ? lo * (1.0 - f) + hi * f : hi * (1.0 - f) + lo * f;
        if (krLinear::distance(pointAt(c, tk), from) > tol) {
            bool changed = false;
            krNUX::trim(copy, atStart ? tk : lo, atStart ? hi : tk, changed);
            break;
        }
    }
    if (copy.getNumCVs() <= 0)
        return false;
    NUX_SPLINE* bs = copy.toNUX();
    if (!bs)
        return false;
    // At least three entries, so that the three coordinates of `from` fit even for a planar
    // spline; further dimensions stay 0.
    std::vector<double> P(static_cast<size_t>(copy.dim < 3 ? 3 : copy.dim), 0.0);
    for (int q = 0; q < 3; ++q)
        P[static_cast<size_t>(q)] = from[q];
    int err = 0;
    t = 0.0;
    nux_cls_pt_bs(bs, P.data(), &t, &err);
    // The kernel spline is not wrapped in a KCurve here, so it has to be deleted by hand once the
    // closest point is known.
    nux_delete(&bs);
    return true;
}

// A three-dimensional copy of an outline spline on z = 0: the outline's
// z does not count.
krNUX::nuxCompactSpline flat(const krNUX::nuxCompactSpline& s)
{
    if (s.dim == 3) {
        krNUX::nuxCompactSpline out(s);
        // Writing through CV() changes the data behind the spline's back, so modified() must
        // follow before the copy is used.
        for (int j = 0; j < out.getNumCVs(); ++j)
            out.CV(j)[2] = 0.0;
        out.modified();
        return out;
    }
    krNUX::nuxCompactSpline out(s.numSpans, s.degree, s.form, 3, s.rational);
    // Knot indices start at -degree, not at 0, so the loop covers all getNumKnots() knots with a
    // shifted range.
    for (int i = -s.degree; i < s.getNumKnots() - s.degree; ++i)
        out.knot(i) = s.knot(i);
    for (int j = 0; j < s.getNumCVs(); ++j) {
        const double* in = s.CV(j);
        double* cv = out.CV(j);
        cv[0] = s.dim > 0 ? in[0] : 0.0;
        cv[1] = s.dim > 1 ? in[1] : 0.0;
        cv[2] = 0.0;
        // The weight sits right after the coordinates: at index dim in the source, but at index 3
        // in the copy, which always has three coordinates.
        if (s.rational)
            cv[3] = in[s.dim];
    }
    out.modified();
    return out;
}

// The outline's box in the xy plane; false for an outline without points.
bool loopBox(const kr::vector<krNUX::nuxCompactSpline>& loop, double lo[2], double hi[2])
{
    bool any = false;
    for (const krNUX::nuxCompactSpline& s : loop) {
        for (int j = 0; j < s.getNumCVs(); ++j) {
            const krLinear::Point p = controlPoint(s, j);
            for (int q = 0; q < 2; ++q) {
                // The first point sets both limits, so whatever the caller left in lo and hi never
                // enters the box.
                lo[q] = any ? std::min(lo[q], p[q]) : p[q];
                hi[q] = any ? std::max(hi[q], p[q]) : p[q];
            }
            any = true;
        }
    }
    return any;
}

// Crossings of the segment from a to b with the loop, those within 1e-4 of
// a on the segment left out.
int crossings(const krLinear::Point& a, const krLinear::Point& b, const kr::vector<krNUX::nuxCompactSpline>& loop)
{
    // The segment is built once and reused for every spline of the loop. A segment that cannot be
    // made gives 0 crossings.
    KCurve seg(line(a, b));
    if (!seg.curve)
        return 0;
    int n = 0;
    for (const krNUX::nuxCompactSpline& s : loop) {
        KCurve c(flat(s));
        KResult r;
        // The segment is the second curve: its parameters are in r.b.
        if (!intersect(c.curve, seg.curve, r))
            continue;
        // The segment runs from 0 at a.
        for (int i = 0; i < r.count; ++i)
            if (std::fabs(r.b[i]) > 1e-4)
                ++n;
    }
    return n;
}

}  // namespace

// ---- Space ------------------------------------------------------------------------------

BoundingBox worldToOccurrence(epKernel::Occurrence* occ, BoundingBox box)
{
    return box * toLocal(occ);
}

BoundingBox localToWorld(epKernel::Occurrence* occ, BoundingBox box)
{
    return box * toWorld(occ);
}

krLinear::Point worldToOccurrence(epKernel::Occurrence* occ, const krLinear::Point& p)
{
    return p * toLocal(occ);
}

krLinear::Point localToWorld(epKernel::Occurrence* occ, const krLinear::Point& p)
{
    return p * toWorld(occ);
}

krLinear::Vector worldToOccurrence(epKernel::Occurrence* occ, const krLinear::Vector& v)
{
    return v * toLocal(occ);
}

krLinear::Vector localToWorld(epKernel::Occurrence* occ, const krLinear::Vector& v)
{
    return v * toWorld(occ);
}

krLinear::Normal worldToOccurrence(epKernel::Occurrence* occ, const krLinear::Normal& n)
{
    return mapNormal(n, toLocal(occ));
}

krLinear::Normal localToWorld(epKernel::Occurrence* occ, const krLinear::Normal& n)
{
    return mapNormal(n, toWorld(occ));
}

krLinear::Plane worldToOccurrence(epKernel::Occurrence* occ, const krLinear::Plane& p)
{
    return p * toLocal(occ);
}

krLinear::Plane localToWorld(epKernel::Occurrence* occ, const krLinear::Plane& p)
{
    return p * toWorld(occ);
}

krLinear::ParamPlane worldToOccurrence(epKernel::Occurrence* occ, const krLinear::ParamPlane& p)
{
    return p * toLocal(occ);
}

krLinear::ParamPlane localToWorld(epKernel::Occurrence* occ, const krLinear::ParamPlane& p)
{
    return p * toWorld(occ);
}

krLinear::ParamLine worldToOccurrence(epKernel::Occurrence* occ, const krLinear::ParamLine& l)
{
    return l * toLocal(occ);
}

krLinear::ParamLine localToWorld(epKernel::Occurrence* occ, const krLinear::ParamLine& l)
{
    return l * toWorld(occ);
}

// Unlike the conversions above, this one and the two that follow change their argument in place.
void localToWorld(epKernel::Occurrence* occ, krNUX::nuxCompactSpline& s)
{
    krNUX::transform(s, toWorld(occ));
}

void localToWorld(epKernel::Occurrence* occ, krNUX::nuxCompactSurface& s)
{
    krNUX::transform(s, toWorld(occ));
}

void localToWorld(epKernel::Occurrence* occ, krGeom::Polyline& polyline)
{
    krGeom::polylineTransform(polyline, toWorld(occ));
}

// ---- Planes -----------------------------------------------------------------------------

bool isOnPlane(const krNUX::nuxCompactSpline& spline, const krLinear::Plane& plane, double tol)
{
    for (int j = 0; j < spline.getNumCVs(); ++j)
        if (std::fabs(plane.eval(controlPoint(spline, j))) > tol)
            return false;
    return true;
}

bool isOnPlane(const NurbsCurve& curve, const krLinear::Plane& plane, double tol)
{
    // An invalid curve is never on a plane, whereas an empty spline given to the other overload
    // is.
    return curve.isValid() && isOnPlane(curve.getSpline(), plane, tol);
}

// Absolute values keep the two sides from cancelling: points at +1 and -3 give 2, not -1. An empty
// spline gives 0, the same as one lying in the plane.
double distanceFromPlane(const krNUX::nuxCompactSpline& spline, const krLinear::Plane& plane)
{
    const int n = spline.getNumCVs();
    if (n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
        sum += std::fabs(plane.eval(controlPoint(spline, j)));
    return sum / n;
}

double distanceFromPlane(const NurbsCurve& curve, const krLinear::Plane& plane)
{
    return curve.isValid() ? distanceFromPlane(curve.getSpline(), plane) : 0.0;
}

bool bestFitPlane(const krNUX::nuxCompactSpline& spline, krLinear::Plane& plane)
{
    std::vector<krLinear::Point> points;
    for (int j = 0; j < spline.getNumCVs(); ++j)
        points.push_back(controlPoint(spline, j));
    krGeom::fit(static_cast<int>(points.size()), points.data(), plane);
    return true;
}

// False only for an invalid curve, in which case the plane is not written.
bool bestFitPlane(const NurbsCurve& curve, krLinear::Plane& plane)
{
    return curve.isValid() && bestFitPlane(curve.getSpline(), plane);
}

// ---- Boxes ------------------------------------------------------------------------------

bool getBBox(krNUX::nuxCompactSpline spline, krGeom::BoundingBox& box)
{
    double lo[4] = {0, 0, 0, 0}, hi[4] = {0, 0, 0, 0};
    // The limit arrays hold four values, so a higher dimension is turned away before
    // getBoundingBox could write past them. On this failure the box is made invalid, not left as
    // it was.
    if (spline.getNumCVs() <= 0 || spline.dim > 4) {
        box.setInvalid();
        return false;
    }
    spline.getBoundingBox(lo, hi);
    box = krGeom::BoundingBox(lo, hi);
    return box.isValid();
}

void getBBox(kr::vector<krNUX::nuxCompactSpline> splines, krGeom::BoundingBox& box)
{
    if (splines.empty())
        return;
    krGeom::BoundingBox all;
    all.setInvalid();
    for (const krNUX::nuxCompactSpline& s : splines) {
        krGeom::BoundingBox one;
        getBBox(s, one);
        all.extend(one);
    }
    box = all;
}

bool getBBox(const epKernel::EntityOccurrence<epKernel::Entity>& entity, krGeom::BoundingBox& box)
{
    epKernel::Entity* e = entity.getEntity();
    // A null entity fails both casts and ends in false with the box untouched. The curve is
    // brought into world space before it is measured, since a box transformed afterwards could be
    // looser.
    if (auto* curve = dynamic_cast<NurbsCurve*>(e)) {
        krNUX::nuxCompactSpline world;
        curve->getSpline(entity.getOccurrence(), world);
        return getBBox(world, box);
    }
    if (auto* point = dynamic_cast<Point3d*>(e)) {
        const krLinear::Point p = localToWorld(entity.getOccurrence(), point->evalPoint());
        // A point gives a box of zero size, with both corners at the same place.
        box = krGeom::BoundingBox(static_cast<const double*>(p), static_cast<const double*>(p));
        return true;
    }
    return false;
}

bool getBBox(epKernel::SelectionSet* selection, krGeom::BoundingBox& box)
{
    if (!selection)
        return false;
    krGeom::BoundingBox all;
    all.setInvalid();
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next()) {
        krGeom::BoundingBox one;
        if (getBBox((*it)->getEntityOcc(), one) && one.isValid()) {
            // The first valid box is assigned, not merged, so the result does not depend on how
            // extend() treats an invalid box. Items without a valid box are passed over.
            if (all.isValid())
                all.extend(one);
            else
                all = one;
        }
    }
    if (!all.isValid())
        return false;
    box = all;
    return true;
}

// ---- Construction -----------------------------------------------------------------------

void clipPlaneToBox(const krLinear::Plane& plane, const krLinear::Range3d& box, kr::vector<krLinear::Plane> faces,
                    kr::vector<krLinear::Point>& out)
{
    out.clear();
    std::vector<krLinear::Line> lines;
    for (int f = 0; f < faces.size() && f < 6; ++f) {
        bool ok = false;
        // A face parallel to the plane gives no line and is left out.
        const krLinear::Line l = krLinear::intersect(plane, faces[f], ok);
        if (ok)
            lines.push_back(l);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        for (size_t j = i + 1; j < lines.size(); ++j) {
            bool ok = false;
            const krLinear::Point p = krLinear::intersect(lines[i], lines[j], ok, krLinear::perpendicular2Tol);
            // Lines run on past the box, so many meetings fall outside it. The small margin keeps
            // corners that rounding has pushed just over a face.
            if (ok && box.contains(static_cast<const double*>(p), 1e-6))
                out.push_back(p);
        }
    }
    for (int i = 0; i < out.size(); ++i) {
        // Where the plane passes through a box edge or corner, several line pairs give the same
        // point. Going backwards means an erase shifts only entries already checked.
        for (int j = out.size(); j-- > i + 1;)
            if (krLinear::equivalent(out[i], out[j], krLinear::epsilonTol))
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
    }
    if (out.size() >= 3) {
        // The first three points fix the turning direction. Each further point is tested against
        // the polygon so far and inserted into the first edge it lies outside of. For (0,0),
        // (1,0), (0,1) and then (1,1), the edge from (1,0) to (0,1) gives a negative value, so the
        // point moves to index 2 and the square is in order.
        const krLinear::Vector N = krLinear::cross(out[1] - out[0], out[2] - out[0]);
        for (int i = 3; i < out.size(); ++i) {
            const krLinear::Point P = out[i];
            for (int j = 0; j < i; ++j) {
                const int e = (j + 1) % i;
                if (krLinear::dot(krLinear::cross(out[j] - P, out[e] - P), N) < 0.0) {
                    // e is always below i, so erasing at i first leaves the insertion index right.
                    // P is a copy because the erase removes the original.
                    out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
                    out.insert(out.begin() + static_cast<std::ptrdiff_t>(e), P);
                    break;
                }
            }
        }
    }
    // Fewer than three points are filled up by repetition, so a result that is not empty has at
    // least three entries.
    if (out.size() == 1) {
        out.push_back(out[0]);
        out.push_back(out[0]);
    } else if (out.size() == 2) {
        const krLinear::Point p0 = out[0];
        out.push_back(out[1]);
        out.push_back(p0);
    }
}

void setCurveToLine(NurbsCurve* curve, const krLinear::Point& a, const krLinear::Point& b)
{
    if (!curve)
        return;
    NUX_SPLINE* bs = line(a, b);
    if (!bs)
        return;
    // The compact spline is used after the kernel one is deleted, so it must hold its own data.
    const krNUX::nuxCompactSpline s(bs);
    nux_delete(&bs);
    curve->replaceSpline(s);
}

void setAxisCurve(NurbsCurve* curve, const krLinear::Point& p, const krLinear::Vector& v)
{
    // The line reaches 100 times v to either side, so its length follows that of v: a unit v gives
    // 200 units. A zero v makes both ends coincide.
    setCurveToLine(curve, p - 100.0 * v, p + 100.0 * v);
}

// Plane and curve must be in the same space, as no occurrence is applied. Any failure in the
// kernel gives an empty list, which looks the same as a curve that misses the plane.
kr::vector<krLinear::Point> planeCurveIntersections(const krLinear::Plane& plane, NurbsCurve* curve)
{
    kr::vector<krLinear::Point> out;
    if (!curve || !curve->isValid())
        return out;
    KCurve c(curve->getSpline());
    if (!c.curve)
        return out;
    const double O[3] = {plane.point[0], plane.point[1], plane.point[2]};
    const double N[3] = {plane.normal[0], plane.normal[1], plane.normal[2]};
    // The kernel needs a finite surface, so the plane is cut to the curve's own box.
    NUX_SURFACE* srf = nux_srf_ipl(O, N, nux_box(c.curve));
    if (!srf)
        return out;
    NUX_XCS_HEADER* h = nux_bld_csxh_eps(c.curve, srf, 0.001, nullptr);
    int status = 0;
    if (h)
        nux_x_crv_srf_eps(h, &status);
    if (h && status == 0 && h->csxd0) {
        // The records form a ring, so the walk stops on returning to the first one; a plain test
        // for null would not end it.
        NUX_CSXD_EPS* r = h->csxd0;
        do {
            // A stretch lying in the plane gives no single point.
            if (r->parallel == 0)
                out.push_back(krLinear::Point(r->C[0], r->C[1], r->C[2]));
            r = r->next;
        } while (r && r != h->csxd0);
    }
    // The header was built on the surface, so it is released before the surface. The curve goes
    // last, when c leaves scope.
    if (h)
        nux_db_csxh_eps(&h);
    nux_delete(&srf);
    return out;
}

// ---- Curve intersections ----------------------------------------------------------------

int simpleSplineSplineISector(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b,
                              kr::vector<krLinear::Point>& points, kr::vector<double>& tA, kr::vector<double>& tB)
{
    points.clear();
    tA.clear();
    tB.clear();
    KCurve ka(a), kb(b);
    KResult r;
    if (!intersect(ka.curve, kb.curve, r))
        return 0;
    for (int i = 0; i < r.count; ++i) {
        // Coordinates are packed in threes: hit 2 starts at r.P + 6.
        points.push_back(krLinear::Point(r.P + 3 * i));
        tA.push_back(r.a[i]);
        tB.push_back(r.b[i]);
    }
    return r.count;
}

int simpleCurveCurveISector(NurbsCurve* a, NurbsCurve* b, kr::vector<krLinear::Point>& points,
                            kr::vector<double>& tA, kr::vector<double>& tB)
{
    points.clear();
    tA.clear();
    tB.clear();
    if (!a || !b || !a->isValid() || !b->isValid())
        return 0;
    // The raw hits need lists of their own, because keepSelfCrossings clears its output lists
    // before it reads its input.
    kr::vector<krLinear::Point> P;
    kr::vector<double> s, t;
    const int n = simpleSplineSplineISector(a->getSpline(), b->getSpline(), P, s, t);
    if (n == 0)
        return 0;
    // Identity of the objects decides, not shape: two separate curves with equal geometry are not
    // filtered as a self-intersection.
    if (a != b) {
        points = P;
        tA = s;
        tB = t;
        return static_cast<int>(tA.size());
    }
    return keepSelfCrossings(P, s, t, points, tA, tB);
}

int simpleCurveCurveISector(const kr::vector<NurbsCurve*>& curves,
                            kr::unordered_map<NurbsCurve*, NurbsInterSects> intersects)
{
    intersects.clear();
    for (NurbsCurve* c : curves)
        intersects[c] = NurbsInterSects();
    int total = 0;
    kr::vector<krLinear::Point> P;
    kr::vector<double> s, t;
    // Each unordered pair is taken once and no curve is paired with its own entry: three curves
    // give (0,1), (0,2) and (1,2). The lists are overwritten for each pair, so only the count
    // lasts.
    for (int i = 0; i < curves.size(); ++i)
        for (int j = i + 1; j < curves.size(); ++j)
            total += simpleCurveCurveISector(curves[i], curves[j], P, s, t);
    return total;
}

int keepSelfCrossings(const kr::vector<krLinear::Point>& P, const kr::vector<double>& s, const kr::vector<double>& t,
                      kr::vector<krLinear::Point>& points, kr::vector<double>& tA, kr::vector<double>& tB)
{
    points.clear();
    tA.clear();
    tB.clear();
    const int n = std::min(P.size(), std::min(s.size(), t.size()));
    // The kernel also reports the curve meeting itself at one place; the
    // spacing of the first two hits tells them apart. One hit alone has no
    // spacing: it counts only as a meeting of two places.
    const double tau = n >= 2 ? std::fabs(s[1] - s[0]) : 0.0;
    for (int i = 0; i < n; ++i) {
        // A hit stays when its two parameters differ by more than tau. With s = 0, 0.1, 0.2 and t
        // = 0, 0.1, 0.8, tau is 0.1; the first two differ by 0 and are dropped, the third differs
        // by 0.6 and is kept. The result depends on the order of the first two hits in the input.
        if (std::fabs(s[i] - t[i]) > tau) {
            tA.push_back(s[i]);
            tB.push_back(t[i]);
            points.push_back(P[i]);
        }
    }
    return static_cast<int>(tA.size());
}

// Starts from the simple hits and adds curve ends that touch without being reported as crossings.
// Different curves, a closed curve against itself and an open curve against itself are handled
// apart.
int betterCurveCurveISector(NurbsCurve* a, NurbsCurve* b, double tol, kr::vector<krLinear::Point>& points,
                            kr::vector<double>& tA, kr::vector<double>& tB)
{
    simpleCurveCurveISector(a, b, points, tA, tB);
    if (!a || !b || !a->isValid() || !b->isValid())
        return static_cast<int>(tA.size());
    double a0t = 0.0, a1t = 0.0, b0t = 0.0, b1t = 0.0;
    domainOf(*a, a0t, a1t);
    domainOf(*b, b0t, b1t);
    const krLinear::Point a0 = pointAt(*a, a0t), a1 = pointAt(*a, a1t);
    if (a != b) {
        const krLinear::Point b0 = pointAt(*b, b0t), b1 = pointAt(*b, b1t);
        // Returns the distance and also fills t and q, so it must run before the insertion that
        // uses them; the && in each test below ensures that.
        auto project = [](const NurbsCurve& c, const krLinear::Point& x, double& t, krLinear::Point& q) {
            t = c.project(x);
            q = pointAt(c, t);
            return krLinear::distance(x, q);
        };
        double t = 0.0;
        krLinear::Point q;
        // The start of a has the lowest parameter on a and goes to the front, its end to the back,
        // while ends of b are sorted in by their parameter on a. Each test sees the hits added
        // before it, so where the end of a meets the start of b only one entry results. The stored
        // point is the one on the other curve.
        if (!alreadyPresent(points, a0, tol) && project(*b, a0, t, q) < tol)
            insertAt(0, q, a0t, t, points, tA, tB);
        if (!alreadyPresent(points, a1, tol) && project(*b, a1, t, q) < tol)
            insertAt(tA.size(), q, a1t, t, points, tA, tB);
        if (!alreadyPresent(points, b0, tol) && project(*a, b0, t, q) < tol)
            insertByParameter(q, t, b0t, points, tA, tB);
        if (!alreadyPresent(points, b1, tol) && project(*a, b1, t, q) < tol)
            insertByParameter(q, t, b1t, points, tA, tB);
        return static_cast<int>(tA.size());
    }
    // The ends of a closed curve meet at the seam. It is entered twice, as (start, end) in front
    // and (end, start) at the back, so that each end appears in tA.
    if (krLinear::distance(a0, a1) < tol) {
        if (!alreadyPresent(points, a0, tol)) {
            insertAt(0, a0, a0t, a1t, points, tA, tB);
            insertAt(tA.size(), a1, a1t, a0t, points, tA, tB);
        }
        return static_cast<int>(tA.size());
    }
    double t = 0.0;
    if (closestAwayFromEnd(*a, a0, true, tol, t)) {
        const krLinear::Point q = pointAt(*a, t);
        if (krLinear::distance(a0, q) < tol) {
            // An end touching the curve elsewhere is one meeting of two places, so it is entered
            // from both: once at the end's parameter and once at t, with the parameters swapped.
            insertAt(0, a0, a0t, t, points, tA, tB);
            insertByParameter(q, t, a0t, points, tA, tB);
        }
    }
    if (closestAwayFromEnd(*a, a1, false, tol, t)) {
        const krLinear::Point q = pointAt(*a, t);
        if (krLinear::distance(a1, q) < tol) {
            insertAt(tA.size(), a1, a1t, t, points, tA, tB);
            insertByParameter(q, t, a1t, points, tA, tB);
        }
    }
    return static_cast<int>(tA.size());
}

int kCurveISector(const kr::vector<NurbsCurve*>& curvesA, const kr::vector<NurbsCurve*>& curvesB,
                  kr::vector<double>& tA, kr::vector<double>& tB, kr::vector<krLinear::Point>& points)
{
    for (int i = 0; i < curvesA.size(); ++i) {
        for (int j = 0; j < curvesB.size(); ++j) {
            kr::vector<krLinear::Point> P;
            kr::vector<double> s, t;
            simpleCurveCurveISector(curvesA[i], curvesB[j], P, s, t);
            for (int k = 0; k < s.size(); ++k) {
                // Adding the index packs curve and parameter into one number: 0.25 on curve 2
                // becomes 2.25. Splitting it again relies on curve parameters between 0 and 1, and
                // 1.0 may be the end of curve 0 or the start of curve 1.
                tA.push_back(s[k] + i);
                tB.push_back(t[k] + j);
                points.push_back(P[k]);
            }
        }
    }
    return static_cast<int>(points.size());
}

int kCurveISector(KCurveOperator* a, KCurveOperator* b, kr::vector<double>& tA, kr::vector<double>& tB,
                  kr::vector<krLinear::Point>& points)
{
    kr::vector<NurbsCurve*> curvesA, curvesB;
    // A null operator adds nothing, but the return value still counts the points already in the
    // list.
    if (!a || !b)
        return static_cast<int>(points.size());
    a->getNurbsCurves(curvesA);
    b->getNurbsCurves(curvesB);
    return kCurveISector(curvesA, curvesB, tA, tB, points);
}

// ---- Outlines ---------------------------------------------------------------------------

bool isPointInLoop(const krLinear::Point2Flt& p, const kr::vector<krNUX::nuxCompactSpline>& loop)
{
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    if (!loopBox(loop, lo, hi))
        return false;
    // Up past the outline's top whatever its size: a fixed height would
    // stop short of outlines that reach above it.
    const double y = p[1];
    // The added 1.0 keeps the segment from having zero length even for a flat outline. For a
    // square from 0 to 4 and the point (1,1), top is 4 + 4 + 1 = 9 and the one crossing at y = 4
    // means inside; from (1,6) up to 11 there is none.
    const double top = std::max(hi[1], y) + (hi[1] - lo[1]) + 1.0;
    const krLinear::Point a(p[0], y, 0.0), b(p[0], top, 0.0);
    return crossings(a, b, loop) % 2 == 1;
}

// Looks to both sides from the middle of the first spline; in a counterclockwise loop the inside
// lies to the left of the direction of travel. False also stands for an empty or undecided loop,
// so it does not prove that the loop is clockwise.
bool isLoopCCW(const kr::vector<krNUX::nuxCompactSpline>& loop)
{
    if (loop.empty())
        return false;
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    if (!loopBox(loop, lo, hi))
        return false;
    const krNUX::nuxCompactSpline& first = loop[0];
    double t0 = 0.0, t1 = 0.0;
    first.getDomain(t0, t1);
    // The buffers take the spline's full dimension, as the evaluation may write more than x and y,
    // and never fewer than the three values a point needs.
    std::vector<double> P(static_cast<size_t>(first.dim < 3 ? 3 : first.dim), 0.0), D(P.size(), 0.0);
    first.eval((t0 + t1) * 0.5, P.data(), D.data());
    const float dx = static_cast<float>(D[0]), dy = static_cast<float>(D[1]);
    // The tangent turned by 90 degrees to the left.
    const float nx = -dy, ny = dx;
    // Long enough to leave the outline's box from any point of it.
    const double reach = 2.0 * (std::hypot(hi[0] - lo[0], hi[1] - lo[1]) + 1.0);
    const double len = std::hypot(static_cast<double>(nx), static_cast<double>(ny));
    // Without a tangent there is no side to look to, and the division below would be by zero.
    if (len == 0.0)
        return false;
    const double ux = nx / len * reach, uy = ny / len * reach;
    const krLinear::Point M(P[0], P[1], 0.0);
    // b counts to the left, c to the right. For a square from 0 to 4 whose first edge runs from
    // (0,0) to (4,0), M is (2,0): left goes up and meets the top edge, so b = 1 and c = 0, which
    // gives true. With that edge reversed, left points down and b = 0, c = 1 gives false.
    const int b = crossings(M, krLinear::Point(P[0] + ux, P[1] + uy, 0.0), loop);
    const int c = crossings(M, krLinear::Point(P[0] - ux, P[1] - uy, 0.0), loop);
    // From a point on a closed outline one side leads in and the other out, so exactly one count
    // should be odd. Equal parity means the crossings cannot be relied on, and no direction is
    // claimed.
    if ((b + c) % 2 == 0)
        return false;
    const double k = static_cast<double>(dx) * ny - static_cast<double>(dy) * nx;
    return (k > 0.0 && b % 2 == 1) || (k < 0.0 && b % 2 == 0);
}

}  // namespace epCommonModel
