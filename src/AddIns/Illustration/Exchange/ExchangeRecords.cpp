/*
 * Turns analytic curve shapes into kernel splines and keeps the page, layer and curve records that
 * carry them. A generateSpline call builds a kernel spline from the stored numbers, holds it in a
 * scope-bound owner so that early returns free it, settles its form value and assigns it to the
 * caller's compact spline. Arcs and ellipses first pass their angles through one shared wrapping
 * step, and a merged shape calls generateSpline on its pieces before joining them end to end. The
 * records share a few list templates for index, handle and native-object lookup, which rely on the
 * push methods having refused null entries.
 */
#include "AddIns/Illustration/Exchange/ExchangeRecords.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "Base/Linear/Tolerance.h"
#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/interface/nux_nuxijoin.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace epIllustration {

using krLinear::Normal;
using krLinear::Point;
using krLinear::Vector;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The angles of an arc or ellipse as the kernel takes them: an end below the
// start turned on by whole turns until it is not, in one step, since a file
// may give angles of any size. Angles past 64 turns are first brought into
// the first turn together, keeping their sweep (that far out the rounding
// of a turn is lost, and the kernel's curve with it); nearer ones are kept
// as drawings stored them.
double wrappedEnd(double& start, double end)
{
    constexpr double kFar = 64 * kTwoPi;
    if (std::fabs(start) > kFar || std::fabs(end) > kFar) {
        // The sweep has to be taken before start is overwritten. Angles of 1000 and 1001 give a
        // sweep of 1, a start of about 0.974 and an end of about 1.974. fmod keeps the sign of its
        // first argument, so a negative sweep stays negative and is turned on below.
        const double sweep = std::fmod(end - start, kTwoPi);
        start = std::fmod(start, kTwoPi);
        end = start + sweep;
    }
    // Equal angles pass through as a zero sweep, they are not widened to a full turn.
    if (end >= start)
        return end;
    // From 350 to 10 degrees the gap is 340 degrees, 0.94 of a turn, so one turn is added and the
    // arc ends at 370. From 0 to -7 radians the gap is 1.11 turns, so two are added and the end is
    // about 5.57.
    const double turns = std::ceil((start - end) / kTwoPi);
    double wrapped = end + turns * kTwoPi;
    // The product may round a hair short of the start.
    if (wrapped < start)
        wrapped += kTwoPi;
    return wrapped;
}

// Owns a kernel spline for the length of a scope.
struct KernelSpline {
    NUX_SPLINE* bs = nullptr;
    explicit KernelSpline(NUX_SPLINE* s = nullptr) : bs(s) {}
    // Copying is barred because two owners would each free the same spline.
    KernelSpline(const KernelSpline&) = delete;
    KernelSpline& operator=(const KernelSpline&) = delete;
    ~KernelSpline() { reset(); }
    void reset(NUX_SPLINE* s = nullptr)
    {
        // Handing back the spline already held must not free it, hence the comparison.
        if (bs && bs != s)
            nux_db_bs(&bs);
        bs = s;
    }
    // Gives up ownership without freeing, after which the destructor has nothing to do. Used once
    // another owner has taken the spline over.
    NUX_SPLINE* release()
    {
        NUX_SPLINE* s = bs;
        bs = nullptr;
        return s;
    }
};

// Evaluates the spline at both limits of its domain. For a planar spline z is set to 0 and the
// third value of the evaluation is not read as a coordinate.
void endPoints(NUX_SPLINE* bs, Point& start, Point& end)
{
    krNUX::nuxCompactSpline s(bs);
    double lo = 0.0, hi = 0.0;
    s.getDomain(lo, hi);
    double p[4] = {0, 0, 0, 0};
    s.eval(lo, p);
    start.set(p[0], p[1], bs->dim > 2 ? p[2] : 0.0);
    s.eval(hi, p);
    end.set(p[0], p[1], bs->dim > 2 ? p[2] : 0.0);
}

// The largest coordinate of the points, at least 1.
double sizeOf(std::initializer_list<Point> points)
{
    // The floor of 1 keeps the tolerance used by meets from shrinking below 1e-9 for shapes near
    // the origin. At a coordinate of 500 it grows to 5e-7.
    double size = 1.0;
    for (const Point& p : points)
        for (int i = 0; i < 3; ++i)
            size = std::max(size, std::fabs(p[i]));
    return size;
}

// Pieces of one chain meet where their ends agree to the rounding of the
// pieces' coordinates (size): an arc's far end comes from its centre and
// sweep, some units in the last place of the arc's size from the vertex the
// next piece starts at, which may lie nearer the origin. A fixed 1e-12
// broke a polyline a few hundred units out at its first such arc and left
// the rest of it out.
bool meets(const Point& a, const Point& b, double size) { return krLinear::equivalent(a, b, 1e-9 * size); }

}  // namespace

// ---------------------------------------------------------------- angles

double angleTo(const Vector& from, const Vector& to, const Vector& reference)
{
    // The angle between two vectors has no direction by itself, so the side is read from the cross
    // product. From x to -y about z the cross product points down z, and a quarter turn becomes
    // three quarters.
    const double a = nux_v_ang2(from, to, 3);
    if (krLinear::dot(krLinear::cross(from, to), reference) < 0.0)
        return kTwoPi - a;
    return a;
}

double convertAngle(double angle, double a, double b, bool toParametric)
{
    double t;
    if (toParametric) {
        // The parametric angle t satisfies tan t = (a / b) tan(angle). With a = 2 and b = 1 a
        // polar angle of 45 degrees gives atan(2), about 63.4 degrees, and the other branch takes
        // that back to 45.
        const double c = std::cos(angle), s = std::sin(angle);
        // Near the minor axis s / c would blow up. Both angles agree there, so the quarter or
        // three-quarter turn is given directly.
        if (std::fabs(c) <= 1e-8) {
            t = s > 0.0 ? kTwoPi / 4.0 : 3.0 * kTwoPi / 4.0;
        } else {
            // atan covers only the right half plane, so a negative cosine needs half a turn more.
            // With a = 2 and b = 1, 135 degrees gives -63.4 and then 116.6.
            t = std::atan(s / c * a / b);
            if (c < 0.0)
                t += kTwoPi / 2.0;
        }
    } else {
        t = angleTo(Vector(1, 0, 0), Vector(a * std::cos(angle), b * std::sin(angle), 0.0), Vector(0, 0, 1));
    }
    // Angles in the fourth quadrant come out of atan negative, for example -1.107 becomes 5.176. A
    // result of exactly one turn is left as it is.
    if (t < 0.0)
        t += kTwoPi;
    else if (t > kTwoPi)
        t -= kTwoPi;
    return t;
}

// ---------------------------------------------------------------- shapes

kr::Reference<LineData> LineData::create(const Point& start, const Point& end)
{
    if (krLinear::equivalent(start, end, 1e-6))
        return nullptr;
    return kr::Reference<LineData>(new LineData(start, end));
}

bool LineData::generateSpline(krNUX::nuxCompactSpline& out) const
{
    if (krLinear::equivalent(m_start, m_end, 1e-6))
        return false;
    KernelSpline bs(nux_bs_line_2pt(m_start, m_end, 3));
    if (!bs.bs)
        return false;
    out = bs.bs;
    // Lines, circles and ellipses are brought to the domain 0 to 1. Arcs, polylines and merged
    // chains keep the domain their construction gave them, so callers can't assume one range for
    // all shapes.
    krNUX::reparameterise(out, 0.0, 1.0);
    return true;
}

kr::Reference<CircleData> CircleData::create(const Point& centre, const Normal& normal, double radius)
{
    return kr::Reference<CircleData>(new CircleData(centre, normal, radius));
}

bool CircleData::generateSpline(krNUX::nuxCompactSpline& out) const
{
    // The kernel gets a local copy of the normal, so the call can't alter the stored one.
    double n[3] = {m_normal[0], m_normal[1], m_normal[2]};
    int err = 0;
    KernelSpline bs(nux_bs_cir_CrN(m_centre, m_radius, n, 3, &err));
    // An error code counts as failure even when a spline came back, and the owner then frees that
    // spline.
    if (!bs.bs || err != 0)
        return false;
    // A form left at -2 is replaced before the spline is handed out. A circle takes 2, the value a
    // full-turn ellipse also gets, while partial ellipses and arcs take 0.
    if (bs.bs->form == -2)
        nux_set_form_bs_value(bs.bs, 2);
    out = bs.bs;
    krNUX::reparameterise(out, 0.0, 1.0);
    return true;
}

kr::Reference<EllipseData> EllipseData::create(const Point& centre, const Normal& normal, const Vector& majorAxis,
                                               double ratio, double startAngle, double endAngle)
{
    kr::Reference<EllipseData> e(new EllipseData());
    e->m_centre = centre;
    e->m_normal = normal;
    e->m_major = majorAxis;
    e->m_ratio = ratio;
    e->m_start = startAngle;
    e->m_end = endAngle;
    // The minor axis is at right angles to both normal and major axis. With normal z, major axis
    // (4, 0, 0) and ratio 0.5 it comes out as (0, 2, 0).
    Vector minor = krLinear::cross(Vector(normal), majorAxis);
    // Normalising first keeps the length of the normal out of the result. If there is no direction
    // to normalise, as with a major axis along the normal, the minor axis is stored as zero.
    if (minor.normalize())
        minor *= majorAxis.length() * ratio;
    else
        minor.set(0, 0, 0);
    e->m_minor = minor;
    return e;
}

bool EllipseData::generateSpline(krNUX::nuxCompactSpline& out) const
{
    // Counter-clockwise like the arc: an end below the start wraps round.
    if (!std::isfinite(m_start) || !std::isfinite(m_end))
        return false;
    // Works on a copy because wrappedEnd may move the start too. The stored angles stay as they
    // were given.
    double start = m_start;
    const double end = wrappedEnd(start, m_end);
    int err = 0;
    KernelSpline bs(nux_bs_ell(m_centre, m_major, m_minor, start, end, 3, &err));
    if (!bs.bs || err != 0)
        return false;
    // The limit is one turn less 1e-6, so a full ellipse whose angles lost a little to rounding
    // still counts as full.
    if (bs.bs->form == -2)
        nux_set_form_bs_value(bs.bs, std::fabs(end - start) < 6.283184307179586 ? 0 : 2);
    out = bs.bs;
    krNUX::reparameterise(out, 0.0, 1.0);
    return true;
}

kr::Reference<ArcData> ArcData::create(const Point& centre, const Normal& normal, double radius, double startAngle,
                                       double endAngle, const Point& reference)
{
    kr::Reference<ArcData> a(new ArcData());
    a->m_centre = centre;
    a->m_normal = normal;
    a->m_radius = radius;
    a->m_start = startAngle;
    a->m_end = endAngle;
    a->m_reference = reference;
    return a;
}

bool ArcData::generateSpline(krNUX::nuxCompactSpline& out) const
{
    // The arc runs counter-clockwise from start to end: an end below the
    // start crosses the reference direction (350 to 10 degrees is 20).
    if (!std::isfinite(m_start) || !std::isfinite(m_end)) {
        // Failure here also empties out, whereas the ellipse leaves it untouched. Callers should
        // go by the return value and not by the contents of out.
        out = krNUX::nuxCompactSpline();
        return false;
    }
    double start = m_start;
    const double end = wrappedEnd(start, m_end);
    KernelSpline bs(nux_bs_carc_ang(m_centre, m_normal, m_radius, m_reference, start, end, 3));
    if (!bs.bs) {
        out = krNUX::nuxCompactSpline();
        return false;
    }
    if (nux_get_form_bs(bs.bs) == -2)
        nux_set_form_bs_value(bs.bs, 0);
    out = bs.bs;
    return true;
}

kr::Reference<PolylineData> PolylineData::create(const kr::vector<Point>& points)
{
    return kr::Reference<PolylineData>(new PolylineData(points));
}

bool PolylineData::generateSpline(krNUX::nuxCompactSpline& out) const
{
    if (m_points.size() < 2)
        return false;
    // The list belongs to this method and is freed straight after the spline is built, ahead of
    // the failure check, so both outcomes release it.
    NUX_CP_LIST* list = nux_bld_cpl(nullptr, nullptr, 0, 3);
    if (!list) {
        out = krNUX::nuxCompactSpline();
        return false;
    }
    // A repeated vertex (common in drawings) would make the kernel refuse
    // the whole polyline; it adds nothing to the shape.
    const Point* last = nullptr;
    for (const Point& p : m_points) {
        // Compares with the last vertex kept, not the one just before. With x at 0, 0.6e-9 and
        // 1.2e-9 the second is skipped and the third kept, so a run of tiny steps can't vanish as
        // a whole.
        if (last && krLinear::equivalent(*last, p, 1e-9))
            continue;
        nux_cpl_app_pt(list, p, 3);
        // Points into m_points, which doesn't change during the loop.
        last = &p;
    }
    KernelSpline bs(nux_bs_linear(list));
    nux_db_cpl(&list);
    if (!bs.bs) {
        out = krNUX::nuxCompactSpline();
        return false;
    }
    out = bs.bs;
    return true;
}

kr::Reference<SplineData> SplineData::create(const krNUX::nuxCompactSpline& spline)
{
    return kr::Reference<SplineData>(new SplineData(spline));
}

bool SplineData::generateSpline(krNUX::nuxCompactSpline& out) const
{
    out = m_spline;
    return true;
}

kr::Reference<RayData> RayData::create(const Point& base, const Vector& dir, bool isXLine)
{
    return kr::Reference<RayData>(new RayData(base, dir, isXLine));
}

kr::Reference<LeaderData> LeaderData::create(const kr::vector<Point>& points, const Point& first, const Point& last,
                                             const Normal& normal, bool splineFit)
{
    kr::Reference<LeaderData> l(new LeaderData());
    l->m_points = points;
    l->m_first = first;
    l->m_last = last;
    l->m_normal = normal;
    l->m_splineFit = splineFit;
    return l;
}

kr::Reference<MergedData> MergedData::create() { return kr::Reference<MergedData>(new MergedData()); }

void MergedData::add(const kr::Reference<IAnalyticCurveData>& piece)
{
    // Null pieces are dropped here, which lets generateSpline call through each entry without a
    // check.
    if (piece)
        m_pieces.push_back(piece);
}

bool MergedData::generateSpline(krNUX::nuxCompactSpline& out) const
{
    if (m_pieces.empty())
        return false;
    // The first piece is built straight into out, so out can already be altered when a later piece
    // makes the method return false.
    if (!m_pieces[0]->generateSpline(out))
        return false;
    if (m_pieces.size() == 1)
        return true;
    // From here acc owns the growing chain and p owns the piece being added. An early return frees
    // whatever they still hold.
    KernelSpline acc(out.toNUX());
    if (!acc.bs)
        return false;
    Point S, E;
    // S and E are the free ends of the chain. S is read only while the second piece is placed, so
    // it is not updated afterwards.
    endPoints(acc.bs, S, E);
    Point from = S;  // where the last piece joined starts
    for (int i = 1; i < static_cast<int>(m_pieces.size()); ++i) {
        krNUX::nuxCompactSpline piece;
        // A piece that can't be made fails the whole chain, unlike one that merely doesn't meet
        // it, which ends the chain with what has been joined so far.
        if (!m_pieces[static_cast<size_t>(i)]->generateSpline(piece))
            return false;
        KernelSpline p(piece.toNUX());
        if (!p.bs)
            return false;
        Point Q0, Q1;
        endPoints(p.bs, Q0, Q1);
        // Worked out anew for each joint from the points at hand. With a largest coordinate of 300
        // the ends may lie 3e-7 apart.
        const double size = sizeOf({from, E, Q0, Q1});
        const Point junction = E;
        // The piece is tried as it stands, then reversed. Only the second piece may also attach to
        // the start of the first, since until then the direction of the chain is open. Pieces
        // (0,0) to (1,0) and (0,0) to (0,1) match that way: the first is reversed and the chain
        // runs from (1,0) through the origin to (0,1).
        if (meets(E, Q0, size)) {
            E = Q1;
        } else if (meets(E, Q1, size)) {
            nux_bs_dir_rev(p.bs);
            E = Q0;
        } else if (i == 1 && meets(S, Q0, size)) {
            nux_bs_dir_rev(acc.bs);
            E = Q1;
        } else if (i == 1 && meets(S, Q1, size)) {
            nux_bs_dir_rev(acc.bs);
            nux_bs_dir_rev(p.bs);
            E = Q0;
        } else {
            break;
        }
        // Pieces of different kinds can differ in degree, so the two are matched before the join.
        NUXI_makeDegreeCompatible(acc.bs, p.bs);
        NUX_SPLINE* joined = nullptr;
        NUX_SPLINE* second = p.bs;
        // When the join fails p has not been released and still frees its spline on leaving the
        // loop.
        if (NUXI_joinOrderedCurves(acc.bs, second, -1, &joined) != 0 || !joined)
            break;
        p.release();  // taken over by the join
        from = junction;
        // The join may return the chain's own spline or a new one. Only a new one replaces it, and
        // reset then frees the old.
        if (joined != acc.bs)
            acc.reset(joined);
        if (nux_get_form_bs(acc.bs) == -2)
            nux_set_form_bs_value(acc.bs, 0);
    }
    if (nux_get_form_bs(acc.bs) == -2)
        nux_set_form_bs_value(acc.bs, 0);
    out = acc.bs;
    return true;
}

// ---------------------------------------------------------------- viewport

PageViewPortInfo::PageViewPortInfo()
    : m_matrix(1.0), m_planePoint(0, 0, 0), m_planeNormal(0, 0, 1), m_up(0, 1, 0)
{
}

kr::Reference<PageViewPortInfo> PageViewPortInfo::create()
{
    return kr::Reference<PageViewPortInfo>(new PageViewPortInfo());
}

bool PageViewPortInfo::generateCompositedMatrix(krLinear::AffineMatrix& out) const
{
    krLinear::AffineMatrix frame(1.0);
    // The x axis is up cross normal. The defaults, up along y and normal along z, give x itself,
    // so an untouched plane leaves the axes as they are. The vectors go in as stored and are not
    // normalised here.
    frame.setFrame(m_planePoint, krLinear::cross(m_up, Vector(m_planeNormal)), m_up, Vector(m_planeNormal));
    // The frame leads from plane coordinates out to the drawing, and the composite needs the way
    // in.
    frame.invert();
    krLinear::AffineMatrix twist(1.0);
    if (std::fabs(m_twist) > 1e-8)
        twist.rotateZ(m_twist);
    // The factors stand in the order in which they apply, so swapping them changes the result.
    out = frame * twist * m_matrix;
    return true;
}

// ---------------------------------------------------------------- records

CurveInfo::CurveInfo(epKernel::TransactedObject* native, epCommonModel::NurbsCurve* curve, IAnalyticCurveData* data)
    : IDataInfo(native), m_curve(curve), m_data(data)
{
}

CurveInfo::CurveInfo(uint64_t handle, IAnalyticCurveData* data, const HandleList& parents)
    : IDataInfo(handle), m_data(data), m_parents(parents)
{
}

kr::Reference<CurveInfo> CurveInfo::create(epKernel::TransactedObject* native, epCommonModel::NurbsCurve* curve,
                                           IAnalyticCurveData* data)
{
    return kr::Reference<CurveInfo>(new CurveInfo(native, curve, data));
}

kr::Reference<CurveInfo> CurveInfo::create(uint64_t handle, IAnalyticCurveData* data, const HandleList& parents)
{
    return kr::Reference<CurveInfo>(new CurveInfo(handle, data, parents));
}

bool CurveInfo::isValid() const
{
    // An import record has no curve entity and needs only its shape. An export record needs a
    // valid entity, while its shape may be absent.
    if (isImport())
        return m_data.get() != nullptr;
    return m_curve && m_curve->isValid();
}

bool CurveInfo::getSpline(krNUX::nuxCompactSpline& out) const
{
    // Reads the document's curve entity, not the analytic shape that generateSpline uses. An
    // import record has no entity and ends here.
    if (!m_curve || !m_curve->isValid())
        return false;
    out = m_curve->getSpline();
    return true;
}

void CurveInfo::setColor(float r, float g, float b, float a)
{
    m_colour[0] = r;
    m_colour[1] = g;
    m_colour[2] = b;
    m_colour[3] = a;
}

void CurveInfo::getColor(float& r, float& g, float& b, float& a) const
{
    r = m_colour[0];
    g = m_colour[1];
    b = m_colour[2];
    a = m_colour[3];
}

namespace {

template <class T>
T* at(const kr::vector<kr::Reference<T>>& list, int i)
{
    // An index outside the list gives null instead of reading past it. The pointer returned is
    // still owned by the list.
    if (i < 0 || i >= static_cast<int>(list.size()))
        return nullptr;
    return list[static_cast<size_t>(i)].get();
}

template <class T>
kr::Reference<T> popLast(kr::vector<kr::Reference<T>>& list)
{
    if (list.empty())
        return nullptr;
    // The reference is copied out before the entry is removed, which keeps the record alive for
    // the caller.
    kr::Reference<T> last = list.back();
    list.pop_back();
    return last;
}

template <class T>
T* byHandle(const kr::vector<kr::Reference<T>>& list, uint64_t handle)
{
    // The first match wins if a handle occurs twice. Export records share kNoHandle, so that value
    // finds the first of them and identifies none.
    for (const kr::Reference<T>& r : list)
        if (r->getObjectHandle() == handle)
            return r.get();
    return nullptr;
}

template <class T>
T* byNative(const kr::vector<kr::Reference<T>>& list, const epKernel::TransactedObject* native)
{
    // Import records have a null native object, so searching for null finds the first import
    // record in the list.
    for (const kr::Reference<T>& r : list)
        if (r->getNativeObject() == native)
            return r.get();
    return nullptr;
}

}  // namespace

kr::Reference<LayerInfo> LayerInfo::create(epKernel::TransactedObject* native, const krString::IString& name)
{
    return kr::Reference<LayerInfo>(new LayerInfo(native, name));
}

kr::Reference<LayerInfo> LayerInfo::create(uint64_t handle, const krString::IString& name)
{
    return kr::Reference<LayerInfo>(new LayerInfo(handle, name));
}

void LayerInfo::push(const kr::Reference<CurveInfo>& curve)
{
    // Validity is tested only on entry. A curve whose entity becomes invalid later stays in the
    // layer, so users of the list have to test again.
    if (curve && curve->isValid())
        m_curves.push_back(curve);
}

kr::Reference<CurveInfo> LayerInfo::pop() { return popLast(m_curves); }
CurveInfo* LayerInfo::getCurveInfo(int i) const { return at(m_curves, i); }
CurveInfo* LayerInfo::find(uint64_t handle) const { return byHandle(m_curves, handle); }
CurveInfo* LayerInfo::find(const epKernel::TransactedObject* native) const { return byNative(m_curves, native); }

kr::Reference<PageInfo> PageInfo::create(epKernel::TransactedObject* native, const krString::IString& name)
{
    return kr::Reference<PageInfo>(new PageInfo(native, name));
}

kr::Reference<PageInfo> PageInfo::create(uint64_t handle, const krString::IString& name)
{
    return kr::Reference<PageInfo>(new PageInfo(handle, name));
}

void PageInfo::push(const kr::Reference<LayerInfo>& layer)
{
    // Only null is refused. A layer without curves is kept and counts in the layer indices.
    if (layer)
        m_layers.push_back(layer);
}

kr::Reference<LayerInfo> PageInfo::pop() { return popLast(m_layers); }
LayerInfo* PageInfo::getLayerInfo(int i) const { return at(m_layers, i); }
LayerInfo* PageInfo::find(uint64_t handle) const { return byHandle(m_layers, handle); }
LayerInfo* PageInfo::find(const epKernel::TransactedObject* native) const { return byNative(m_layers, native); }

}  // namespace epIllustration
