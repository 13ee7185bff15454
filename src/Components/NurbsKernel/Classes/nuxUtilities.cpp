// Class-layer utilities over the kernel's C layer.
#include "NurbsKernel/Classes/nuxUtilities.h"

#include <cmath>
#include <vector>

#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/Linear/Range.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nuxiquery.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"

namespace krNUX {

namespace {

// Kernel results come in the object's dimension, which need not be the
// caller's: up to six of them land in scratch rows of that width and are
// copied out padded with zeros or cut.
class nuxUtilScratch {
public:
    // Rows are at least three doubles wide. Six rows of up to eight doubles sit in the object
    // itself; a wider object, say of dimension 10, takes 60 doubles from the heap. Both are
    // zeroed, so a row the kernel does not write reads as zeros.
    explicit nuxUtilScratch(int dim) : m_dim(dim < 3 ? 3 : dim)
    {
        if (m_dim > kLocalDim) {
            m_heap.assign(static_cast<size_t>(6 * m_dim), 0.0);
            m_base = m_heap.data();
        } else {
            m_base = m_local;
            for (double& x : m_local)
                x = 0.0;
        }
    }
    // m_base may point into the object's own array, and a copied pointer would still refer to the
    // source.
    nuxUtilScratch(const nuxUtilScratch&) = delete;
    nuxUtilScratch& operator=(const nuxUtilScratch&) = delete;
    // k runs from 0 to 5 and is not checked.
    double* row(int k) { return m_base + k * m_dim; }

private:
    static constexpr int kLocalDim = 8;
    int m_dim;
    double m_local[6 * kLocalDim];
    std::vector<double> m_heap;
    double* m_base;
};

// Dimension of a kernel object's values, or 0 when it has none.
int nuxUtilDim(void* obj)
{
    // Null and negative dimensions both become 0, which the evaluation helpers turn into a -1
    // status before they size a buffer.
    const int d = obj ? nux_dim(obj) : -1;
    return d > 0 ? d : 0;
}

// The first d values of src into a point of n coordinates, zeros after.
void nuxUtilCopy(const double* src, int d, double* out, int n)
{
    // src is never read past d. Dimension 2 into three coordinates turns (4, 7) into (4, 7, 0);
    // dimension 4 into three drops the fourth value.
    for (int i = 0; i < n; ++i)
        out[i] = i < d ? src[i] : 0.0;
}

// The value passes through three doubles whatever the source dimension, so P may be a point or a
// vector of two or three coordinates.
template <class P>
void nuxUtilSet(P& p, const double* src, int d)
{
    double v[3];
    nuxUtilCopy(src, d, v, 3);
    p.set(v);
}

// One-parameter evaluation of the first nder + 1 results into outs, each
// of n coordinates.
int nuxUtilEval1(void* obj, double t, int nder, double* const* outs, int n)
{
    // nder is at most 2, as there are three rows. outs is filled for every kernel status but -1,
    // and the other statuses are passed on for the caller to judge.
    const int d = nuxUtilDim(obj);
    if (!d)
        return -1;
    nuxUtilScratch w(d);
    double* rows[3] = {w.row(0), w.row(1), w.row(2)};
    const int st = nux_eval1_n(t, obj, 1, nder, rows);
    if (st == -1)
        return st;
    for (int k = 0; k <= nder; ++k)
        nuxUtilCopy(rows[k], d, outs[k], n);
    return st;
}

// Shared body of the kernel curve forms. The highest derivative asked for sets nder, so d2 without
// d1 still evaluates both and drops the first. On -1, p, d1 and d2 keep their old values.
template <class P, class V>
int nuxUtilCurve(void* obj, double t, P& p, V* d1, V* d2)
{
    // Takes the coordinate count from the type, 3 for a Point and 2 for a Point2, so P must hold
    // nothing but its doubles.
    constexpr int n = sizeof(P) / sizeof(double);
    double a[3], b[3], c[3];
    double* outs[3] = {a, b, c};
    const int nder = d2 ? 2 : (d1 ? 1 : 0);
    const int st = nuxUtilEval1(obj, t, nder, outs, n);
    if (st == -1)
        return st;
    p.set(a);
    if (d1)
        d1->set(b);
    if (d2)
        d2->set(c);
    return st;
}

// Two-parameter evaluation of the first nres results (S, Su, Sv, Suu, Suv,
// Svv) as 3D values.
int nuxUtilEval2(void* obj, double u, double v, int nder, double (*outs)[3])
{
    const int d = nuxUtilDim(obj);
    if (!d)
        return -1;
    nuxUtilScratch w(d);
    double* rows[6] = {w.row(0), w.row(1), w.row(2), w.row(3), w.row(4), w.row(5)};
    const int st = nux_eval2_n(u, v, obj, 1, nder, rows);
    if (st == -1)
        return st;
    // Number of results up to order nder: 1, 3 or 6 for nder 0, 1 or 2. outs needs that many rows.
    const int nres = (nder + 1) * (nder + 2) / 2;
    for (int k = 0; k < nres; ++k)
        nuxUtilCopy(rows[k], d, outs[k], 3);
    return st;
}

// d holds the targets in the order su, sv, suu, suv, svv, and r[0] is the point, hence the k + 1.
// Only d[2] and d[0] decide how far to evaluate, so first derivatives have to come as a pair and
// second ones as a triple: a lone d[3] would be set from a row that was not evaluated.
int nuxUtilSurface(void* obj, double u, double v, krLinear::Point& p, krLinear::Vector* d[5])
{
    double r[6][3];
    const int nder = d[2] ? 2 : (d[0] ? 1 : 0);
    const int st = nuxUtilEval2(obj, u, v, nder, r);
    if (st == -1)
        return st;
    p.set(r[0]);
    for (int k = 0; k < 5; ++k)
        if (d[k])
            d[k]->set(r[k + 1]);
    return st;
}

int nuxUtilPoint(void* obj, double u, double v, krLinear::Point& p)
{
    krLinear::Vector* d[5] = {};
    return nuxUtilSurface(obj, u, v, p, d);
}

int nuxUtilFirst(void* obj, double u, double v, krLinear::Point& p, krLinear::Vector& su, krLinear::Vector& sv)
{
    krLinear::Vector* d[5] = {&su, &sv, nullptr, nullptr, nullptr};
    return nuxUtilSurface(obj, u, v, p, d);
}

int nuxUtilSecond(void* obj, double u, double v, krLinear::Point& p, krLinear::Vector& su, krLinear::Vector& sv,
                  krLinear::Vector& suu, krLinear::Vector& suv, krLinear::Vector& svv)
{
    krLinear::Vector* d[5] = {&su, &sv, &suu, &suv, &svv};
    return nuxUtilSurface(obj, u, v, p, d);
}

// Point and normal vector through the kernel's normal evaluation.
int nuxUtilNormal(void* obj, double u, double v, krLinear::Point* p, krLinear::Vector& normal)
{
    // Unlike the point and derivative helpers, this one writes p and normal even when the kernel
    // returns -1; both buffers start at zero. Only an object without a dimension leaves them
    // unchanged.
    const int d = nuxUtilDim(obj);
    if (!d)
        return -1;
    nuxUtilScratch w(d);
    double N[3] = {0.0, 0.0, 0.0};
    const int st = nux_eval2_0normal(u, v, obj, 1, w.row(0), N);
    if (p)
        nuxUtilSet(*p, w.row(0), d);
    normal.set(N);
    return st;
}

// p is treated as in nuxUtilNormal(), but the caller's normal is replaced only when the status is
// not -1.
int nuxUtilUnitNormal(void* obj, double u, double v, krLinear::Point* p, krLinear::Normal& normal)
{
    krLinear::Vector n;
    const int st = nuxUtilNormal(obj, u, v, p, n);
    if (st != -1)
        normal = n;
    return st;
}

// (u, v) and (du, dv) of a parameter-space curve.
int nuxUtilParam(void* pcurve, double t, double* uv, double* duv)
{
    // With duv null only the position is evaluated, and the null second entry of outs is not
    // touched.
    double* outs[2] = {uv, duv};
    return nuxUtilEval1(pcurve, t, duv ? 1 : 0, outs, 2);
}

// The curve's first two coordinates are the surface parameters, so its value at t is fed to the
// surface evaluation. A -1 from either stage leaves p unchanged.
int nuxUtilOnSurfacePoint(void* pcurve, double t, nux_surface* s, krLinear::Point& p)
{
    double uv[2];
    const int st = nuxUtilParam(pcurve, t, uv, nullptr);
    if (st == -1)
        return st;
    return nuxUtilPoint(s, uv[0], uv[1], p);
}

int nuxUtilOnSurfaceTangent(void* pcurve, double t, nux_surface* s, krLinear::Point& p, krLinear::Vector& tangent)
{
    double uv[2], duv[2];
    int st = nuxUtilParam(pcurve, t, uv, duv);
    if (st == -1)
        return st;
    krLinear::Point S;
    krLinear::Vector su, sv;
    st = nuxUtilFirst(s, uv[0], uv[1], S, su, sv);
    if (st == -1)
        return st;
    // Chain rule with the (u, v) direction scaled to unit length first, so tangent does not carry
    // the curve's speed in t and in general is not a unit vector in space either. A direction (3,
    // 4) gives 0.6 su + 0.8 sv. A zero derivative gives a zero tangent instead of a division by
    // zero.
    const double len = std::sqrt(duv[0] * duv[0] + duv[1] * duv[1]);
    const double du = len > 0.0 ? duv[0] / len : 0.0;
    const double dv = len > 0.0 ? duv[1] / len : 0.0;
    p = S;
    tangent = du * su + dv * sv;
    return st;
}

int nuxUtilOnSurfaceNormal(void* pcurve, double t, nux_surface* s, krLinear::Normal& normal)
{
    double uv[2];
    const int st = nuxUtilParam(pcurve, t, uv, nullptr);
    if (st == -1)
        return st;
    return nuxUtilUnitNormal(s, uv[0], uv[1], nullptr, normal);
}

// A query point in the object's own dimension.
int nuxUtilClosestOnCurve(void* obj, const double* point, int n, double& t)
{
    // The point is padded or cut to the object's dimension: a 2D point is searched on a 3D curve
    // at z = 0. t changes only on status 0, so a failed search keeps the caller's value.
    const int d = nuxUtilDim(obj);
    if (!d)
        return -1;
    nuxUtilScratch w(d);
    nuxUtilCopy(point, n, w.row(0), d);
    double found = 0.0;
    const int st = rma_clspt_crv(obj, w.row(0), 0, &found);
    if (st == 0)
        t = found;
    return st;
}

void nuxUtilUnbounded(krLinear::Range3d& range) { range.setUnbounded(); }

void nuxUtilBoxFrom(const double* lo, const double* hi, int d, krLinear::Range3d& range)
{
    // A 2D box becomes a flat one at z = 0.
    double a[3], b[3];
    nuxUtilCopy(lo, d, a, 3);
    nuxUtilCopy(hi, d, b, 3);
    range.set(a, b);
}

void nuxUtilKernelBox(void* obj, krLinear::Range3d& range)
{
    const int d = nuxUtilDim(obj);
    nux_mmbox* b = d ? nux_box(obj) : nullptr;
    // Without a box the range becomes unbounded, not empty, so that an overlap test against it
    // does not rule the object out.
    if (!b || !b->min || !b->max) {
        nuxUtilUnbounded(range);
        return;
    }
    nuxUtilBoxFrom(b->min, b->max, d, range);
}

// Control points of a spline as 3D Cartesian points (2D ones at z = 0).
void nuxUtilControlPoints(const nux_spline* s, std::vector<krLinear::Point>& pts)
{
    const int d = s->dim;
    const int count = s->n + s->m;
    int k = 0;
    // Ends at the count, the end of the list or the first node without a control point, whichever
    // comes first, so fewer than count points may be added.
    for (const NUX_CNODE* c = s->node0; c && k < count; c = c->next, ++k) {
        if (!c->Pw)
            break;
        double p[3];
        // The weight sits right after the d coordinates. For d = 3 a stored (4, 6, 0, 2) becomes
        // the point (2, 3, 0); with a zero weight the values stay as stored.
        nuxUtilCopy(c->Pw, d, p, 3);
        // Homogeneous storage keeps w x: divide it out.
        if (s->rat == -1 && c->Pw[d] != 0.0)
            for (double& x : p)
                x /= c->Pw[d];
        pts.emplace_back(p);
    }
}

// Control points are enough for the test, since a spline with positive weights stays within their
// hull: if they all lie on one line, so does the curve. The result runs from the first point to
// the last, and its parameter need not match the curve's. line is untouched on false.
bool nuxUtilStraight(const std::vector<krLinear::Point>& pts, krLinear::ParamLine& line)
{
    const size_t count = pts.size();
    if (count < 2)
        return false;
    if (count == 2) {
        if (krLinear::equivalent(pts[0], pts[1], NUX_tol_dist))
            return false;
        line = krLinear::ParamLine(pts[0], pts[1]);
        return true;
    }
    bool allEndsMeet = true;
    // Each triple shares the first point: four points are tested as (0, 1, 2) and (0, 2, 3). One
    // failed test rejects the whole set, and at least one triple has to leave flag at zero for the
    // points to count as a line.
    for (size_t i = 1; i + 1 < count; ++i) {
        int flag = 0;
        if (!nux_q_3pt_colin(pts[0], pts[i], pts[i + 1], 3, &flag))
            return false;
        if (!flag)
            allEndsMeet = false;
    }
    if (allEndsMeet)
        return false;
    line = krLinear::ParamLine(pts[0], pts[count - 1]);
    return true;
}

// The kernel takes column vectors: its matrix is the transpose of ours.
void nuxUtilApply(double k[4][4], void* obj)
{
    // Objects that are not three-dimensional are left as they are, and the caller is not told.
    if (!obj || nux_dim(obj) != 3)
        return;
    double* rows[4] = {k[0], k[1], k[2], k[3]};
    nux_transform(obj, rows);
}

void nuxUtilApply(const krLinear::AffineMatrix& m, void* obj)
{
    // a holds three rows of three and then the translation, twelve values. Each row becomes a
    // column, so a translation (5, 6, 7) in a[9] to a[11] ends up in k[0][3], k[1][3] and k[2][3].
    // The bottom row has no source in a and is filled with 0 0 0 1.
    const double* a = m;
    double k[4][4];
    for (int i = 0; i < 3; ++i) {
        k[i][0] = a[i];
        k[i][1] = a[3 + i];
        k[i][2] = a[6 + i];
        k[i][3] = a[9 + i];
    }
    k[3][0] = k[3][1] = k[3][2] = 0.0;
    k[3][3] = 1.0;
    nuxUtilApply(k, obj);
}

void nuxUtilApply(const krLinear::ProjMatrix& m, void* obj)
{
    // All sixteen values are transposed: k[0][3] comes from a[12], and a[3] goes to k[3][0].
    const double* a = m;
    double k[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            k[i][j] = a[4 * j + i];
    nuxUtilApply(k, obj);
}

// A null source gives an empty handle. The const_cast is there because nux_copy() is handed a
// non-const pointer; the handle receives the new object.
template <class T>
NUXSharedHandle<T> nuxUtilCopyOf(const T* o)
{
    return NUXSharedHandle<T>(o ? static_cast<T*>(nux_copy(const_cast<T*>(o))) : nullptr);
}

// The matrix is applied to the fresh copy, so o itself is not transformed.
template <class T, class M>
NUXSharedHandle<T> nuxUtilCopyOf(const T* o, const M& m)
{
    NUXSharedHandle<T> h = nuxUtilCopyOf(o);
    if (h.get())
        nuxUtilApply(m, h.get());
    return h;
}

// The id is compared before the cast, because static_cast does no check of its own. Null and an
// object of another kind both give null.
template <class T>
T* nuxUtilCast(nux_ob* o, int id)
{
    return (o && nux_id_object(o) == id) ? static_cast<T*>(o) : nullptr;
}

template <class T>
int nuxUtilDelete(T** o)
{
    return nux_delete(o);
}

} // namespace

// ---- Evaluation of kernel curves ----

// Splines and curves evaluate alike through the kernel's class slots.
#define KR_NUX_UTIL_CURVE_EVALS(T)                                                                        \
    int evaluate(T* o, double t, krLinear::Point& p)                                                      \
    {                                                                                                     \
        return nuxUtilCurve<krLinear::Point, krLinear::Vector>(o, t, p, nullptr, nullptr);               \
    }                                                                                                     \
    int evaluate(T* o, double t, krLinear::Point2& p)                                                     \
    {                                                                                                     \
        return nuxUtilCurve<krLinear::Point2, krLinear::Vector2>(o, t, p, nullptr, nullptr);             \
    }                                                                                                     \
    int evaluate(T* o, double t, krLinear::Point& p, krLinear::Vector& d1)                                \
    {                                                                                                     \
        return nuxUtilCurve(o, t, p, &d1, static_cast<krLinear::Vector*>(nullptr));                       \
    }                                                                                                     \
    int evaluate(T* o, double t, krLinear::Point2& p, krLinear::Vector2& d1)                              \
    {                                                                                                     \
        return nuxUtilCurve(o, t, p, &d1, static_cast<krLinear::Vector2*>(nullptr));                      \
    }                                                                                                     \
    int evaluate(T* o, double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2)          \
    {                                                                                                     \
        return nuxUtilCurve(o, t, p, &d1, &d2);                                                           \
    }                                                                                                     \
    int evaluate(T* o, double t, krLinear::Point2& p, krLinear::Vector2& d1, krLinear::Vector2& d2)       \
    {                                                                                                     \
        return nuxUtilCurve(o, t, p, &d1, &d2);                                                           \
    }

// Each line yields six overloads: the point, the point with d1, and the point with d1 and d2, in
// 3D and in 2D. A null object gives -1 and leaves the outputs alone.
KR_NUX_UTIL_CURVE_EVALS(nux_spline)
KR_NUX_UTIL_CURVE_EVALS(NUX_CURVE)

#undef KR_NUX_UTIL_CURVE_EVALS

// ---- Evaluation of compact splines ----

namespace {

// Has no status: an empty spline, one without a block, returns with the outputs unchanged. A null
// ctx picks the evaluation without a context.
template <class P, class V>
void nuxUtilCompact(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, P& p, V* d1, V* d2)
{
    if (!s.block)
        return;
    nuxUtilScratch w(s.dim);
    // Row 1 is also supplied when only d2 is wanted, since evaluating to order 2 yields the first
    // derivative on the way.
    double* r[3] = {w.row(0), d1 || d2 ? w.row(1) : nullptr, d2 ? w.row(2) : nullptr};
    const int nder = d2 ? 2 : (d1 ? 1 : 0);
    if (ctx)
        s.eval_n(ctx, t, true, r, nder);
    else
        s.eval_n(t, true, r, nder);
    nuxUtilSet(p, r[0], s.dim);
    if (d1)
        nuxUtilSet(*d1, r[1], s.dim);
    if (d2)
        nuxUtilSet(*d2, r[2], s.dim);
}

} // namespace

void evaluate(const nuxCompactSpline& s, double t, krLinear::Point& p)
{
    // Two plain null pointers give the compiler nothing to deduce V from, so the types are spelled
    // out; the forms with d1 alone cast their null for the same reason.
    nuxUtilCompact<krLinear::Point, krLinear::Vector>(s, nullptr, t, p, nullptr, nullptr);
}
void evaluate(const nuxCompactSpline& s, double t, krLinear::Point2& p)
{
    nuxUtilCompact<krLinear::Point2, krLinear::Vector2>(s, nullptr, t, p, nullptr, nullptr);
}
void evaluate(const nuxCompactSpline& s, double t, krLinear::Point& p, krLinear::Vector& d1)
{
    nuxUtilCompact(s, nullptr, t, p, &d1, static_cast<krLinear::Vector*>(nullptr));
}
void evaluate(const nuxCompactSpline& s, double t, krLinear::Point2& p, krLinear::Vector2& d1)
{
    nuxUtilCompact(s, nullptr, t, p, &d1, static_cast<krLinear::Vector2*>(nullptr));
}
void evaluate(const nuxCompactSpline& s, double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2)
{
    nuxUtilCompact(s, nullptr, t, p, &d1, &d2);
}
void evaluate(const nuxCompactSpline& s, double t, krLinear::Point2& p, krLinear::Vector2& d1,
              krLinear::Vector2& d2)
{
    nuxUtilCompact(s, nullptr, t, p, &d1, &d2);
}
// The forms with ctx pass the caller's context on and do not release it; a null one makes them act
// like the forms above.
void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point& p)
{
    nuxUtilCompact<krLinear::Point, krLinear::Vector>(s, ctx, t, p, nullptr, nullptr);
}
void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point2& p)
{
    nuxUtilCompact<krLinear::Point2, krLinear::Vector2>(s, ctx, t, p, nullptr, nullptr);
}
void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point& p,
              krLinear::Vector& d1)
{
    nuxUtilCompact(s, ctx, t, p, &d1, static_cast<krLinear::Vector*>(nullptr));
}
void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point2& p,
              krLinear::Vector2& d1)
{
    nuxUtilCompact(s, ctx, t, p, &d1, static_cast<krLinear::Vector2*>(nullptr));
}
void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point& p,
              krLinear::Vector& d1, krLinear::Vector& d2)
{
    nuxUtilCompact(s, ctx, t, p, &d1, &d2);
}
void evaluate(const nuxCompactSpline& s, nuxCompactSplineEval* ctx, double t, krLinear::Point2& p,
              krLinear::Vector2& d1, krLinear::Vector2& d2)
{
    nuxUtilCompact(s, ctx, t, p, &d1, &d2);
}

// ---- Evaluation of kernel surfaces and faces ----

// Surfaces and faces share every form but the normal alone: a face hands
// itself to the kernel, which evaluates its surface.
#define KR_NUX_UTIL_TWO_PARAM_EVALS(T)                                                                         \
    int evaluate(T* o, double u, double v, krLinear::Point& p) { return nuxUtilPoint(o, u, v, p); }           \
    int evaluate(T* o, const krLinear::Point2& uv, krLinear::Point& p) { return nuxUtilPoint(o, uv[0], uv[1], p); } \
    int evaluate(T* o, double u, double v, krLinear::Point& p, krLinear::Vector& su, krLinear::Vector& sv)     \
    {                                                                                                          \
        return nuxUtilFirst(o, u, v, p, su, sv);                                                               \
    }                                                                                                          \
    int evaluate(T* o, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Vector& su,                  \
                 krLinear::Vector& sv)                                                                         \
    {                                                                                                          \
        return nuxUtilFirst(o, uv[0], uv[1], p, su, sv);                                                       \
    }                                                                                                          \
    int evaluate(T* o, double u, double v, krLinear::Point& p, krLinear::Vector& su, krLinear::Vector& sv,     \
                 krLinear::Vector& suu, krLinear::Vector& suv, krLinear::Vector& svv)                          \
    {                                                                                                          \
        return nuxUtilSecond(o, u, v, p, su, sv, suu, suv, svv);                                               \
    }                                                                                                          \
    int evaluate(T* o, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Vector& su,                  \
                 krLinear::Vector& sv, krLinear::Vector& suu, krLinear::Vector& suv, krLinear::Vector& svv)    \
    {                                                                                                          \
        return nuxUtilSecond(o, uv[0], uv[1], p, su, sv, suu, suv, svv);                                       \
    }                                                                                                          \
    int evaluate(T* o, double u, double v, krLinear::Point& p, krLinear::Vector& normal)                      \
    {                                                                                                          \
        return nuxUtilNormal(o, u, v, &p, normal);                                                             \
    }                                                                                                          \
    int evaluate(T* o, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Vector& normal)              \
    {                                                                                                          \
        return nuxUtilNormal(o, uv[0], uv[1], &p, normal);                                                     \
    }                                                                                                          \
    int evaluate(T* o, double u, double v, krLinear::Point& p, krLinear::Normal& normal)                      \
    {                                                                                                          \
        return nuxUtilUnitNormal(o, u, v, &p, normal);                                                         \
    }                                                                                                          \
    int evaluate(T* o, const krLinear::Point2& uv, krLinear::Point& p, krLinear::Normal& normal)              \
    {                                                                                                          \
        return nuxUtilUnitNormal(o, uv[0], uv[1], &p, normal);                                                 \
    }

// Each line yields ten overloads: five sets of results, taking either u and v or one Point2. The
// type of the last argument picks the kind of normal: a Vector gets the kernel's values as they
// are, a Normal goes through nuxUtilUnitNormal().
KR_NUX_UTIL_TWO_PARAM_EVALS(nux_surface)
KR_NUX_UTIL_TWO_PARAM_EVALS(nux_face)

#undef KR_NUX_UTIL_TWO_PARAM_EVALS

int evaluate(nux_surface* s, double u, double v, krLinear::Normal& normal)
{
    return nuxUtilUnitNormal(s, u, v, nullptr, normal);
}
int evaluate(nux_surface* s, const krLinear::Point2& uv, krLinear::Normal& normal)
{
    return nuxUtilUnitNormal(s, uv[0], uv[1], nullptr, normal);
}

int evaluate(nux_face* f, double u, double v, krLinear::Normal& normal)
{
    // Stops a null face here with the same -1 that a missing dimension leads to.
    if (!f)
        return -1;
    return nuxUtilUnitNormal(f, u, v, nullptr, normal);
}
int evaluate(nux_face* f, const krLinear::Point2& uv, krLinear::Normal& normal)
{
    return evaluate(f, uv[0], uv[1], normal);
}

// ---- Evaluation of compact surfaces ----

void evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v, krLinear::Point& p)
{
    // An empty surface leaves p unchanged, and as there is no status the caller has to test
    // s.block itself where that matters.
    if (!s.block)
        return;
    nuxUtilScratch w(s.dim);
    if (ctx)
        s.eval(ctx, u, v, w.row(0));
    else
        s.eval(u, v, w.row(0));
    nuxUtilSet(p, w.row(0), s.dim);
}

void evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v, krLinear::Point& p,
              krLinear::Vector& su, krLinear::Vector& sv)
{
    if (!s.block)
        return;
    nuxUtilScratch w(s.dim);
    if (ctx)
        s.eval(ctx, u, v, w.row(0), w.row(1), w.row(2));
    else
        s.eval(u, v, w.row(0), w.row(1), w.row(2));
    nuxUtilSet(p, w.row(0), s.dim);
    nuxUtilSet(su, w.row(1), s.dim);
    nuxUtilSet(sv, w.row(2), s.dim);
}

void evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v, krLinear::Point& p,
              krLinear::Vector& su, krLinear::Vector& sv, krLinear::Vector& suu, krLinear::Vector& suv,
              krLinear::Vector& svv)
{
    if (!s.block)
        return;
    // The rows are in the order S, Su, Sv, Suu, Suv, Svv, which uses up all six of the scratch.
    nuxUtilScratch w(s.dim);
    if (ctx)
        s.eval(ctx, u, v, w.row(0), w.row(1), w.row(2), w.row(3), w.row(4), w.row(5));
    else
        s.eval(u, v, w.row(0), w.row(1), w.row(2), w.row(3), w.row(4), w.row(5));
    nuxUtilSet(p, w.row(0), s.dim);
    nuxUtilSet(su, w.row(1), s.dim);
    nuxUtilSet(sv, w.row(2), s.dim);
    nuxUtilSet(suu, w.row(3), s.dim);
    nuxUtilSet(suv, w.row(4), s.dim);
    nuxUtilSet(svv, w.row(5), s.dim);
}

namespace {

// An empty surface returns early with p and normal unchanged. Otherwise both are written whatever
// the status, with zeros where the evaluation wrote nothing, so the status has to be looked at
// before the normal is used.
int nuxUtilCompactNormal(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v,
                         krLinear::Point* p, krLinear::Vector& normal)
{
    if (!s.block)
        return -1;
    nuxUtilScratch w(s.dim);
    double N[3] = {0.0, 0.0, 0.0};
    const int st = ctx ? s.evalNormal(ctx, u, v, w.row(0), N) : s.evalNormal(u, v, w.row(0), N);
    if (p)
        nuxUtilSet(*p, w.row(0), s.dim);
    normal.set(N);
    return st;
}

} // namespace

int evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v, krLinear::Point& p,
             krLinear::Vector& normal)
{
    return nuxUtilCompactNormal(s, ctx, u, v, &p, normal);
}

int evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v, krLinear::Point& p,
             krLinear::Normal& normal)
{
    krLinear::Vector n;
    const int st = nuxUtilCompactNormal(s, ctx, u, v, &p, n);
    normal = n;
    return st;
}

int evaluate(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx, double u, double v, krLinear::Normal& normal)
{
    krLinear::Vector n;
    // The null p skips only the copy; the point is evaluated all the same.
    const int st = nuxUtilCompactNormal(s, ctx, u, v, nullptr, n);
    normal = n;
    return st;
}

// ---- Curves on surfaces ----

int evaluate(nux_spline* pcurve, double t, nux_surface* s, krLinear::Point& p)
{
    return nuxUtilOnSurfacePoint(pcurve, t, s, p);
}
// tangent comes from a unit direction in (u, v); its length is not that of the derivative with
// respect to t.
int evaluate(nux_spline* pcurve, double t, nux_surface* s, krLinear::Point& p, krLinear::Vector& tangent)
{
    return nuxUtilOnSurfaceTangent(pcurve, t, s, p, tangent);
}
int evaluate(nux_spline* pcurve, double t, nux_surface* s, krLinear::Normal& normal)
{
    return nuxUtilOnSurfaceNormal(pcurve, t, s, normal);
}
// The helpers take the curve as void*, so a NUX_CURVE goes the same way as a spline.
int evaluate(NUX_CURVE* pcurve, double t, nux_surface* s, krLinear::Point& p)
{
    return nuxUtilOnSurfacePoint(pcurve, t, s, p);
}
int evaluate(NUX_CURVE* pcurve, double t, nux_surface* s, krLinear::Point& p, krLinear::Vector& tangent)
{
    return nuxUtilOnSurfaceTangent(pcurve, t, s, p, tangent);
}
int evaluate(NUX_CURVE* pcurve, double t, nux_surface* s, krLinear::Normal& normal)
{
    return nuxUtilOnSurfaceNormal(pcurve, t, s, normal);
}

// ---- Closest points ----

int closestPoint(nux_spline* s, krLinear::Point& point, double& t)
{
    return nuxUtilClosestOnCurve(s, point, 3, t);
}
// The 2 matters: reading three coordinates would run past the end of a Point2.
int closestPoint(nux_spline* s, krLinear::Point2& point, double& t)
{
    return nuxUtilClosestOnCurve(s, point, 2, t);
}
int closestPoint(NUX_CURVE* c, krLinear::Point2& point, double& t)
{
    return nuxUtilClosestOnCurve(c, point, 2, t);
}

int closestPoint(nux_surface* s, krLinear::Point& point, krLinear::Point2& uv)
{
    const int d = nuxUtilDim(s);
    if (!d)
        return -1;
    nuxUtilScratch w(d);
    nuxUtilCopy(point, 3, w.row(0), d);
    double found[2] = {0.0, 0.0};
    // Unlike the curve search, which takes its result on status 0 alone, any status that is not
    // negative updates uv here.
    const int st = rma_clspt_srf(s, w.row(0), 0, found);
    if (st >= 0)
        uv.set(found);
    return st;
}

// Searches the face's underlying surface as a whole. The boundaries are not looked at, so uv may
// lie in a trimmed-away part. A face whose srf is missing or is not a nux_surface gives -1.
int closestPoint(nux_face* f, krLinear::Point& point, krLinear::Point2& uv)
{
    if (!f || !f->srf || nux_id_object(f->srf) != NUX_SURFACE_ID)
        return -1;
    return closestPoint(static_cast<nux_surface*>(f->srf), point, uv);
}

// Local search around uv. point is both the query and the result: on success it is overwritten
// with the closest surface point and uv with its parameters; on false both keep their values.
bool closestPointNearUV(nux_surface* s, krLinear::Point& point, krLinear::Point2& uv, double tolerance)
{
    const int d = nuxUtilDim(s);
    if (!d || !s->node0 || !s->noden)
        return false;
    const double tol = NUX_tol_knot;
    // The domain is read from the first and last nodes, hence the null test on both above.
    const double umin = *s->node0->u, vmin = *s->node0->v;
    const double umax = *s->noden->u, vmax = *s->noden->v;
    double u = uv[0], v = uv[1];
    // The window reaches a quarter of the domain to each side and is then cut to the domain,
    // widened by tol so that the edges stay inside it. With u on [0, 8] and a start of 1 it runs
    // from -tol to 3 + tol.
    const double hu = (umax - umin) * 0.25 + tol;
    const double hv = (vmax - vmin) * 0.25 + tol;
    double bmin[2] = {u - hu, v - hv};
    double bmax[2] = {u + hu, v + hv};
    if (bmin[0] < umin)
        bmin[0] = umin - tol;
    if (bmax[0] > umax)
        bmax[0] = umax + tol;
    if (bmin[1] < vmin)
        bmin[1] = vmin - tol;
    if (bmax[1] > vmax)
        bmax[1] = vmax + tol;
    nuxUtilScratch w(d);
    nuxUtilCopy(point, 3, w.row(0), d);
    // u and v go in as the start and come back as the solution, while row 1 receives the point.
    if (!nux_cls_pt_srf_pbox(s, w.row(0), &u, &v, bmin, bmax, w.row(1), tolerance))
        return false;
    bool snapped = false;
    // Values within tol of an edge move exactly onto it. The differences are signed, not absolute,
    // so a result just past the end, which the widened window allows, is caught as well.
    if (u - umin < tol) {
        u = umin;
        snapped = true;
    } else if (umax - u < tol) {
        u = umax;
        snapped = true;
    }
    if (v - vmin < tol) {
        v = vmin;
        snapped = true;
    } else if (vmax - v < tol) {
        v = vmax;
        snapped = true;
    }
    uv.set(u, v);
    // After a snap row 1 still belongs to the unsnapped parameters, so the point is evaluated
    // again to match uv. Row 1 is used when nothing moved or when that evaluation fails.
    if (!snapped || nuxUtilPoint(s, u, v, point) == -1)
        nuxUtilSet(point, w.row(1), d);
    return true;
}

bool closestPointNearUV(nux_face* f, krLinear::Point& point, krLinear::Point2& uv, double tolerance)
{
    if (!f || !f->srf || nux_id_object(f->srf) != NUX_SURFACE_ID)
        return false;
    return closestPointNearUV(static_cast<nux_surface*>(f->srf), point, uv, tolerance);
}

// ---- Domains and boxes ----

int domain(nux_spline* s, krLinear::Range1d& range)
{
    double d[2];
    // range is set only on status 0; a null spline gives -1.
    const int st = s ? nux_domain(s, d) : -1;
    if (st == 0)
        range.set(d[0], d[1]);
    return st;
}

void domain(const nuxCompactSpline& s, krLinear::Range1d& range)
{
    if (!s.block)
        return;
    // Knots 0 and numSpans bound the domain: knots 0, 2, 5 with two spans give [0, 5].
    range.set(s.knot(0), s.knot(s.numSpans));
}

int domain(nux_surface* s, krLinear::Range1d& u, krLinear::Range1d& v)
{
    double d[4];
    const int st = s ? nux_domain(s, d) : -1;
    // The kernel lists both minima before both maxima: {0, 2, 1, 5} means u in [0, 1] and v in [2,
    // 5].
    if (st == 0) {
        u.set(d[0], d[2]);
        v.set(d[1], d[3]);
    }
    return st;
}

void domain(const nuxCompactSurface& s, krLinear::Range1d& u, krLinear::Range1d& v)
{
    if (!s.block)
        return;
    double a, b;
    s.getUDomain(a, b);
    u.set(a, b);
    s.getVDomain(a, b);
    v.set(a, b);
}

void box(nux_spline* s, krLinear::Range3d& range) { nuxUtilKernelBox(s, range); }
void box(nux_face* f, krLinear::Range3d& range) { nuxUtilKernelBox(f, range); }

void box(const nuxCompactSpline& s, krLinear::Range3d& range)
{
    // An empty spline gets the same unbounded range as a kernel object without a box.
    if (!s.block || s.dim <= 0) {
        nuxUtilUnbounded(range);
        return;
    }
    nuxUtilScratch w(s.dim);
    s.getBoundingBox(w.row(0), w.row(1));
    nuxUtilBoxFrom(w.row(0), w.row(1), s.dim, range);
}

void box(const nuxCompactSurface& s, krLinear::Range3d& range)
{
    if (!s.block || s.dim <= 0) {
        nuxUtilUnbounded(range);
        return;
    }
    nuxUtilScratch w(s.dim);
    s.getBoundingBox(w.row(0), w.row(1));
    nuxUtilBoxFrom(w.row(0), w.row(1), s.dim, range);
}

// ---- Shape tests ----

int isPlanar(nux_spline* s, krLinear::Plane& plane, double tolerance)
{
    // Returns 0 for no spline, 1 for a straight one, 2 for a planar one and 3 for neither or a
    // failed evaluation. plane is set only for 1 and 2.
    if (!s)
        return 0;
    double normal[3] = {0.0, 0.0, 0.0};
    const int r = NUXI_isCurvePlanar(s, tolerance, normal);
    if (r != 1 && r != -1)
        return 3;
    krLinear::Range1d dom;
    krLinear::Point start, end;
    if (domain(s, dom) != 0 || evaluate(s, dom.min(), start) == -1)
        return 3;
    if (r == 1) {
        plane = krLinear::Plane(start, krLinear::Normal(normal));
        return 2;
    }
    if (evaluate(s, dom.max(), end) == -1)
        return 3;
    // A straight curve does not fix one plane. Here the normal carries the direction from start to
    // end, so the plane stands across the line at its start.
    plane = krLinear::Plane(start, krLinear::Normal(end - start));
    return 1;
}

int isPlanar(NUX_CURVE* c, krLinear::Plane& plane, double tolerance)
{
    // The test is made on the curve's bs0 spline; a null curve or a null bs0 gives 0.
    return isPlanar(c ? c->bs0 : nullptr, plane, tolerance);
}

bool isStraight(nux_spline* s, krLinear::ParamLine& line)
{
    if (!s)
        return false;
    std::vector<krLinear::Point> pts;
    // Collinearity needs Cartesian points, so a rational spline has its weights divided out in
    // this call before the test.
    nuxUtilControlPoints(s, pts);
    return nuxUtilStraight(pts, line);
}

bool isStraight(const nuxCompactSpline& s, krLinear::ParamLine& line)
{
    if (!s.block)
        return false;
    std::vector<krLinear::Point> pts;
    pts.reserve(static_cast<size_t>(s.numCVs));
    for (int j = 0; j < s.numCVs; ++j) {
        double p[3];
        nuxUtilCopy(s.CV(j), s.dim, p, 3);
        pts.emplace_back(p);
    }
    return nuxUtilStraight(pts, line);
}

// ---- Casts and deletion ----

nux_spline* asSpline(nux_ob* o) { return nuxUtilCast<nux_spline>(o, NUX_SPLINE_ID); }
NUX_CURVE* asCurve(nux_ob* o) { return nuxUtilCast<NUX_CURVE>(o, NUX_CURVE_ID); }
nux_surface* asSurface(nux_ob* o) { return nuxUtilCast<nux_surface>(o, NUX_SURFACE_ID); }
nux_face* asFace(nux_ob* o) { return nuxUtilCast<nux_face>(o, NUX_FACE_ID); }
nux_shell* asShell(nux_ob* o) { return nuxUtilCast<nux_shell>(o, NUX_SHELL_ID); }
nux_boundary* asBoundary(nux_ob* o) { return nuxUtilCast<nux_boundary>(o, NUX_BOUNDARY_ID); }
nux_tedge* asTEdge(nux_ob* o) { return nuxUtilCast<nux_tedge>(o, NUX_TEDGE_ID); }

// One overload per type, because a pointer to a derived pointer does not convert to nux_ob**. Each
// takes the address of the caller's pointer and returns the kernel's status.
int nuxDelete(nux_spline** o) { return nuxUtilDelete(o); }
int nuxDelete(NUX_CURVE** o) { return nuxUtilDelete(o); }
int nuxDelete(nux_surface** o) { return nuxUtilDelete(o); }
int nuxDelete(nux_face** o) { return nuxUtilDelete(o); }
int nuxDelete(nux_shell** o) { return nuxUtilDelete(o); }
int nuxDelete(nux_boundary** o) { return nuxUtilDelete(o); }
int nuxDelete(nux_tedge** o) { return nuxUtilDelete(o); }
int nuxDelete(nux_ob** o) { return nuxUtilDelete(o); }

// ---- Copies and transforms ----

NUXSharedHandle<nux_spline> copySpline(const nux_spline* s) { return nuxUtilCopyOf(s); }
NUXSharedHandle<nux_surface> copySurface(const nux_surface* s) { return nuxUtilCopyOf(s); }
NUXSharedHandle<nux_face> copyFace(const nux_face* f) { return nuxUtilCopyOf(f); }
NUXSharedHandle<nux_shell> copyShell(const nux_shell* s) { return nuxUtilCopyOf(s); }
// The matrix forms return a new object too, and s stays as it was. A 2D spline comes back as a
// plain copy, because only three-dimensional objects are transformed.
NUXSharedHandle<nux_spline> copySpline(const nux_spline* s, const krLinear::AffineMatrix& m)
{
    return nuxUtilCopyOf(s, m);
}
NUXSharedHandle<nux_surface> copySurface(const nux_surface* s, const krLinear::AffineMatrix& m)
{
    return nuxUtilCopyOf(s, m);
}
NUXSharedHandle<nux_face> copyFace(const nux_face* f, const krLinear::AffineMatrix& m) { return nuxUtilCopyOf(f, m); }
NUXSharedHandle<nux_shell> copyShell(const nux_shell* s, const krLinear::AffineMatrix& m)
{
    return nuxUtilCopyOf(s, m);
}
NUXSharedHandle<nux_spline> copySpline(const nux_spline* s, const krLinear::ProjMatrix& m)
{
    return nuxUtilCopyOf(s, m);
}
NUXSharedHandle<nux_surface> copySurface(const nux_surface* s, const krLinear::ProjMatrix& m)
{
    return nuxUtilCopyOf(s, m);
}
NUXSharedHandle<nux_face> copyFace(const nux_face* f, const krLinear::ProjMatrix& m) { return nuxUtilCopyOf(f, m); }
NUXSharedHandle<nux_shell> copyShell(const nux_shell* s, const krLinear::ProjMatrix& m)
{
    return nuxUtilCopyOf(s, m);
}

// These change o itself, unlike the copy functions. A null o is passed over.
void transform(const krLinear::AffineMatrix& m, nux_spline* o) { nuxUtilApply(m, o); }
void transform(const krLinear::AffineMatrix& m, NUX_CURVE* o) { nuxUtilApply(m, o); }
void transform(const krLinear::AffineMatrix& m, nux_surface* o) { nuxUtilApply(m, o); }
void transform(const krLinear::AffineMatrix& m, nux_face* o) { nuxUtilApply(m, o); }
void transform(const krLinear::AffineMatrix& m, nux_shell* o) { nuxUtilApply(m, o); }
void transform(const krLinear::AffineMatrix& m, nux_ob* o) { nuxUtilApply(m, o); }
// The projective forms hand over all sixteen values, so they can carry a bottom row that the
// affine forms fix at 0 0 0 1.
void transform(const krLinear::ProjMatrix& m, nux_spline* o) { nuxUtilApply(m, o); }
void transform(const krLinear::ProjMatrix& m, NUX_CURVE* o) { nuxUtilApply(m, o); }
void transform(const krLinear::ProjMatrix& m, nux_surface* o) { nuxUtilApply(m, o); }
void transform(const krLinear::ProjMatrix& m, nux_face* o) { nuxUtilApply(m, o); }
void transform(const krLinear::ProjMatrix& m, nux_shell* o) { nuxUtilApply(m, o); }
void transform(const krLinear::ProjMatrix& m, nux_ob* o) { nuxUtilApply(m, o); }

} // namespace krNUX
