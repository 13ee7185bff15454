// Trimming edges against faces: the curve/surface road refined into edge
// and face parameters, the straight-segment road against planes, the road
// along a collapsed side, and the boundary road through the face's edges.
#include "NurbsKernel/C/topology/nux_tefx.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_csx.h"
#include "NurbsKernel/C/intersect/nux_csxana.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_csxpln.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/topology/nux_edgeit.h"
#include "NurbsKernel/C/topology/nux_evalte.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_tefxpred.h"
#include "NurbsKernel/C/topology/nux_topnav.h"

namespace {

using TefxPt = NUX_TEFXDP;
using TefxFd = NUX_TEFXD;

// Marks a parameter that has no value. It is tested by exact comparison, so it must be stored
// unchanged and never computed with.
const double kTefxUnset = NUX_TEFX_UNSET;
const int kTefxUnsetI = NUX_TEFX_UNSET_I;

// Field names of the working records (see the header).
inline double &tefx_t(TefxPt *p)
{
    // This accessor and those after it return references or pointers into the record, so assigning
    // through them changes the point. This one is the parameter on the 3D edge.
    return p->a;
}
inline double &tefx_tA(TefxPt *p)
{
    // Parameter on the pedge of the edge's own face A.
    return p->b;
}
inline double &tefx_tB(TefxPt *p)
{
    // Parameter on the twin's pedge, in face B.
    return p->c;
}
inline double *tefx_uvA(TefxPt *p)
{
    // R holds two (u, v) pairs: the first two numbers belong to face A, the next two to face B.
    return p->R;
}
inline double *tefx_uvB(TefxPt *p)
{
    return p->R + 2;
}
inline int &tefx_from(TefxFd *f)
{
    // Where the edge runs just before the point, with tefx_to for just after. 0: nothing there; 1
    // or -1: on the normal's side or behind it; 2 or -2: the same where the contact is tangential;
    // 3: in the face; 4: along the face's boundary; 100: still open, set by the boundary road and
    // replaced later.
    return f->ip1[0];
}
inline int &tefx_to(TefxFd *f)
{
    return f->ip1[1];
}

// ---- Rings ----

template <class T> T *tefx_after(T *head, T *p)
{
    // Gives null at the end of the ring, so a ring can be walked with a plain for loop. It reads
    // p, so a loop that frees p must fetch the successor first.
    return p->next != head ? p->next : nullptr;
}

// Leaves p as a ring of its own, ready to be linked elsewhere or freed. The head moves on if p was
// first and becomes null if p was alone.
template <class T> void tefx_unlink(T **head, T *p)
{
    if (p->next == p) {
        *head = nullptr;
    } else {
        p->prev->next = p->next;
        p->next->prev = p->prev;
        if (*head == p)
            *head = p->next;
    }
    p->next = p->prev = p;
}

// Puts the single p before q (at the tail when q is null).
template <class T> void tefx_link_before(T **head, T *p, T *q)
{
    if (!*head) {
        *head = p;
        p->next = p->prev = p;
        return;
    }
    // Linking before the head is the same place as the tail of the ring; only the head update
    // below tells the two apart. With q null the head stays and p is last, with q the head p
    // becomes the first.
    T *at = q ? q : *head;
    p->next = at;
    p->prev = at->prev;
    at->prev->next = p;
    at->prev = p;
    if (q == *head)
        *head = p;
}

// Appends ring b to ring a.
template <class T> void tefx_splice(T **a, T *b)
{
    if (!b)
        return;
    if (!*a) {
        *a = b;
        return;
    }
    // Both tails are read before the links change. Afterwards b is part of a, so the caller must
    // drop its own pointer to b.
    T *at = (*a)->prev, *bt = b->prev;
    at->next = b;
    b->prev = at;
    bt->next = *a;
    (*a)->prev = bt;
}

// p is passed by value, so the caller's pointer is dead after the call; loops take the successor
// beforehand.
void tefx_free_pt(TefxPt **head, TefxPt *p)
{
    tefx_unlink(head, p);
    nux_db_tefxdp(&p);
}

void tefx_free_fd(TefxFd **head, TefxFd *f)
{
    tefx_unlink(head, f);
    nux_db_tefxd(&f);
}

// Inserts the single p in ascending t, after points of equal t.
void tefx_insert_sorted(TefxPt **head, TefxPt *p)
{
    TefxPt *q = *head;
    for (; q; q = tefx_after(*head, q))
        if (tefx_t(q) > tefx_t(p))
            break;
    tefx_link_before(head, p, q);
}

// Insertion places equal parameters behind one another, so points with the same t keep the order
// they had.
void tefx_sort(TefxPt **head)
{
    TefxPt *old = *head, *out = nullptr;
    while (old) {
        TefxPt *p = old;
        tefx_unlink(&old, p);
        tefx_insert_sorted(&out, p);
    }
    *head = out;
}

TefxPt *tefx_new_pt(int work, const double *P, double t)
{
    TefxPt *p = nux_bld_tefxdp(nullptr, work, P, nullptr, t, kTefxUnset, kTefxUnset, 0, nullptr);
    for (double &x : p->R)
        x = kTefxUnset;
    return p;
}

TefxFd *tefx_new_fd(TefxPt *p, NUX_FACE *F, const double *uv, int from, int to)
{
    const int tan[2] = {kTefxUnsetI, kTefxUnsetI}, codes[2] = {from, to};
    TefxFd *f = nux_bld_tefxd(nullptr, F, uv, tan, codes, nullptr, kTefxUnset);
    f->x = kTefxUnset;
    tefx_link_before(&p->tefxd0, f, static_cast<TefxFd *>(nullptr));
    return f;
}

double tefx_d2(const double *a, const double *b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

double tefx_d1(const double *a, const double *b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += std::fabs(a[i] - b[i]);
    return s;
}

// ---- The edge, its faces and the face intersected ----

struct TefxCtx {
    NUX_TEDGE *te = nullptr;
    NUX_TEDGE *owner = nullptr; // the trimming edge that holds the 3D curve
    // May point into wrap below when the edge is a lone spline, so a context must stay where it
    // was filled: a copy would still point into the first one.
    void *E = nullptr;
    double dom[2] = {0, 0};
    NUX_FACE *F = nullptr;
    // Null when the face has no proper surface or its domain cannot be read; the callers that need
    // a surface test it.
    NUX_SURFACE *S = nullptr;
    // In the order u low, v low, u high, v high.
    double fdom[4] = {0, 0, 0, 0};
    // The face the edge trims, null for a loose edge.
    NUX_FACE *A = nullptr;
    // The face across the twin; set only together with A.
    NUX_FACE *B = nullptr;
    double tol = 0.0;
    // The intersection roads take curves: a lone spline is wrapped.
    std::optional<NuxOneSplineCurve> wrap;
};

NUX_SURFACE *tefx_srf(NUX_FACE *f)
{
    return f && f->srf && nux_id_object(f->srf) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(f->srf)
                                                                  : nullptr;
}

// Fails only when the edge has no 3D curve or that curve has no domain. A missing surface is not a
// failure here.
bool tefx_ctx(TefxCtx &c, NUX_TEDGE *te, NUX_FACE *F, double tol)
{
    c.te = te;
    c.F = F;
    c.tol = tol;
    c.E = nux_edge_of_te(te);
    if (c.E && nux_id_object(c.E) == NUX_SPLINE_ID)
        c.E = &c.wrap.emplace(static_cast<NUX_SPLINE *>(c.E)).c;
    c.owner = te->edge ? te : te->twin;
    c.S = tefx_srf(F);
    c.A = nux_face_of_te(te);
    c.B = c.A && te->twin ? nux_face_of_te(te->twin) : nullptr;
    if (!c.E || nux_domain(c.E, c.dom) != 0)
        return false;
    if (c.S && nux_domain(c.S, c.fdom) != 0)
        c.S = nullptr;
    return true;
}

bool tefx_crv_pt(const TefxCtx &c, double t, double *P)
{
    double X[4];
    if (nux_eval1_0(t, c.E, X) < 0)
        return false;
    P[0] = X[0], P[1] = X[1], P[2] = X[2];
    return true;
}

// A reversed edge has the opposite sign on its pedge, and the twin runs against the edge. For t =
// 0.25 without revedge, A gets 0.25 and B -0.25; with revedge the two signs change over.
void tefx_set_pe_params(const TefxCtx &c, TefxPt *p)
{
    if (!c.A)
        return;
    tefx_tA(p) = c.te->revedge ? -tefx_t(p) : tefx_t(p);
    tefx_tB(p) = c.te->twin ? -tefx_tA(p) : kTefxUnset;
}

// ---- Curve/surface records to points ----

int tefx_code_of(int side, int parallel, int flip)
{
    if (side == 1 || side == -1) {
        // The sign is turned for a flipped face, so codes refer to the face's normal: side 1,
        // parallel, on a flipped face gives -2. Side 0, on the surface, becomes 3, and other
        // values give 0.
        int s = parallel ? 2 * side : side;
        return flip ? -s : s;
    }
    return side == 0 ? 3 : 0;
}

// Builds one point with exactly one face record for each intersection record, in the same order.
// Refining and snapping read tefxd0 without a test and depend on that.
TefxPt *tefx_from_csx(const TefxCtx &c, NUX_CSXD_EPS *ring)
{
    TefxPt *out = nullptr;
    if (!ring)
        return nullptr;
    NUX_CSXD_EPS *r = ring;
    const int flip = c.F->flipnorm == 1;
    do {
        TefxPt *p = tefx_new_pt(-999, r->C, r->t);
        tefx_new_fd(p, c.F, r->uv, tefx_code_of(r->from, r->parallel, flip),
                    tefx_code_of(r->to, r->parallel, flip));
        tefx_link_before(&out, p, static_cast<TefxPt *>(nullptr));
        r = r->next;
    } while (r && r != ring);
    return out;
}

// ---- Is the whole edge on or beside the surface ----

bool tefx_crosses(TefxPt *ring)
{
    // Codes 0, 3 and 4 name no side of the surface; a ring with nothing else may describe an edge
    // lying on the surface or running beside it.
    for (TefxPt *p = ring; p; p = tefx_after(ring, p))
        for (TefxFd *f = p->tefxd0; f; f = tefx_after(p->tefxd0, f))
            for (int code : f->ip1)
                if (code != 0 && code != 3 && code != 4)
                    return true;
    return false;
}

// For an edge that never crosses: measures the signed distance of each point from the surface,
// drops the ring when every point is off the surface on one side, and otherwise corrects the codes
// between neighbours.
void tefx_on_srf(const TefxCtx &c, TefxPt **ring)
{
    bool all_beyond = true;
    int sign_seen = 0;
    bool agree = true;
    for (TefxPt *p = *ring; p; p = tefx_after(*ring, p)) {
        double E[3];
        double t = tefx_t(p);
        int err = 0;
        if (nux_md_pt_te_it(p->P, c.te, 10, nullptr, &t, E, &err) && !err) {
            tefx_t(p) = t;
            std::memcpy(p->P, E, sizeof E);
        }
        TefxFd *f = p->tefxd0;
        double Q[3], u = f->uv[0], v = f->uv[1];
        int st = 0;
        double d = nux_dm_pt_srf_uv(c.S, p->P, Q, &u, &v, NUX_tol_dist, &st);
        if (c.F->flipnorm == 1)
            d = -d;
        // The distance is kept with the sign of the face's normal, not the surface's.
        f->x = d;
        const int s = d > 0.0 ? 1 : (d < 0.0 ? -1 : 0);
        const bool inside = std::fabs(d) <= NUX_tol_dist;
        if (!inside) {
            if (sign_seen && s && s != sign_seen)
                agree = false;
            if (s)
                sign_seen = s;
        } else {
            all_beyond = false;
        }
        if (s != 0) {
            // What this point shows is written to the sides of its neighbours that face it: with a
            // tolerance of 0.001 a distance of 0.01 gives code 2, one of 0.0005 gives code 3. A
            // side of this point coded 0 has no stretch there, so that neighbour is left alone.
            const int code = inside ? 3 : 2 * s;
            TefxPt *prev = p != *ring ? p->prev : nullptr;
            TefxPt *next = tefx_after(*ring, p);
            if (prev && tefx_from(f) != 0)
                tefx_to(prev->tefxd0) = code;
            if (next && tefx_to(f) != 0)
                tefx_from(next->tefxd0) = code;
        }
    }
    if (all_beyond && agree) {
        nux_db_tefxdpl(ring);
        *ring = nullptr;
    }
}

// ---- Refinement and face data ----

// (u, v) and pedge parameter of the edge x on its face at the point P of
// the 3D curve's parameter t with unit tangent T.
bool tefx_side_uv(NUX_TEDGE *x, NUX_FACE *fx, double t, const double *P, const double *T, double *tx,
                  double *uv)
{
    NUX_SURFACE *srf = tefx_srf(fx);
    if (!srf)
        return false;
    if (x->pedge) {
        double s = 0.0;
        // When the direct conversion of t fails, s starts from t with the sign of revedge and is
        // refined against the plane given by P and T.
        if (rma_pedge_t_at_edge_t(x, t, &s) != 0) {
            s = x->revedge ? -t : t;
            double pt[3], w[2];
            if (nux_id_object(x->pedge) == NUX_CURVE_ID)
                nux_x_pecrv_pln_it(srf, static_cast<NUX_CURVE *>(x->pedge), &s, P, T, w, pt, NUX_tol_dist);
            else
                nux_x_pebs_pln_it(srf, static_cast<NUX_SPLINE *>(x->pedge), &s, P, T, w, pt, NUX_tol_dist);
        }
        double c[3];
        if (nux_eval1_0(s, x->pedge, c) < 0)
            return false;
        *tx = s;
        uv[0] = c[0], uv[1] = c[1];
        // A pedge with a tolerance only comes near the 3D edge, so its (u, v) serves as the start
        // of a closest-point search on the surface. The pedge parameter keeps its value.
        if (x->pe_tol != 0.0) {
            double Q[3], u = uv[0], v = uv[1];
            nux_cls_pt_srf_uv(srf, P, &u, &v, Q, -NUX_tol_dist);
            uv[0] = u, uv[1] = v;
        }
        return true;
    }
    // Without a pedge the whole surface is searched and *tx is not written; the caller sets the
    // parameter to unset.
    int e = 0;
    return nux_cls_pt_srf(srf, P, uv, &e) == 1;
}

// False also when the normal has no length, so the callers never compare a zero vector.
bool tefx_unit_normal(NUX_FACE *f, const double *uv, double *N)
{
    NUX_SURFACE *s = tefx_srf(f);
    double S[4];
    return s && nux_eval_srf_0_n(uv[0], uv[1], s, S, N) >= 0 && nux_v_dot(N, N, 3) > 0.0;
}

// Tangencies of F with the edge's faces at the point.
void tefx_tangency(const TefxCtx &c, TefxPt *p, TefxFd *f)
{
    double nF[3], nA[3], nB[3];
    if (!tefx_unit_normal(c.F, f->uv, nF))
        return;
    // A tangency is worked out only where the point has a (u, v) in the neighbouring face;
    // elsewhere the entry stays unset.
    if (c.A && tefx_uvA(p)[0] != kTefxUnset && tefx_unit_normal(c.A, tefx_uvA(p), nA))
        f->ip0[0] = nux_ff_tan(c.F, f->uv, nF, c.A, tefx_uvA(p), nA);
    if (c.B && tefx_uvB(p)[0] != kTefxUnset && tefx_unit_normal(c.B, tefx_uvB(p), nB))
        f->ip0[1] = nux_ff_tan(c.F, f->uv, nF, c.B, tefx_uvB(p), nB);
}

// The edge/surface iteration's answer when it lands on the surface.
bool tefx_iter_ok(int r, int err, const double *E, const double *Q)
{
    // An iteration can settle where edge and surface are merely closest; the gap between its two
    // end points has to be within tolerance as well.
    return !err && r != 0 && tefx_d2(E, Q) <= NUX_tol_dist2;
}

// Improves the parameters of each point on edge and surface, then derives from the new t the
// place, the data in faces A and B and the tangencies. It stops at the first failure with *status
// set, leaving the ring half refined, so callers throw the ring away.
void tefx_refine(const TefxCtx &c, TefxPt *ring, int *status)
{
    const int def = nux_def_tedge(c.te);
    for (TefxPt *p = ring; p; p = tefx_after(ring, p)) {
        TefxFd *f = p->tefxd0;
        double t = tefx_t(p), u = f->uv[0], v = f->uv[1];
        // For an edge that nux_def_tedge reports as 1, the parameters stay as the intersection
        // found them.
        if (def != 1) {
            double store[2][3] = {{0, 0, 0}, {0, 0, 0}};
            NUX_CPOINT node[2];
            nux_set_cpn(node, &store[0][0], 1, 3);
            int st = 0, err = 0;
            double S[4], Su[4], Sv[4], N[3];
            if (nux_eval_te(t, 1, c.te, 0, node, nullptr, nullptr, nullptr, nullptr, &st, &err) < 0 || st ||
                nux_eval2_1(u, v, c.S, S, Su, Sv) < 0) {
                *status = st ? st : 1;
                return;
            }
            const double *T = store[1];
            nux_V_AxB(Su, Sv, N);
            const double n1 = std::fabs(N[0]) + std::fabs(N[1]) + std::fabs(N[2]);
            const double t1 = std::fabs(T[0]) + std::fabs(T[1]) + std::fabs(T[2]);
            // Edge and surface are nearly tangent here. Both lengths appear on the right, so the
            // test does not depend on how fast either one is parametrised.
            if (std::fabs(nux_v_dot(N, T, 3)) < n1 * t1 * NUX_tol_dist) {
                double te_[3] = {t, u, v}, tm[3] = {t, u, v}, Ee[3], Qe[3], Em[3], Qm[3];
                int e1 = 0, e2 = 0;
                const int r1 = nux_ext_te_srf_it(c.te, c.S, 10, nullptr, nullptr, nullptr, &te_[0], &te_[1],
                                                 &te_[2], Ee, Qe, &e1);
                const int r2 = nux_md_te_srf_it(c.te, c.S, 10, nullptr, nullptr, nullptr, &tm[0], &tm[1],
                                                &tm[2], Em, Qm, &e2);
                const bool ok1 = tefx_iter_ok(r1, e1, Ee, Qe), ok2 = tefx_iter_ok(r2, e2, Em, Qm);
                // Near a tangency either iteration may run off to another solution. Of those that
                // land on the surface, the one nearer the point found before is taken; if neither
                // lands, the old parameters stand.
                const double *pick = nullptr;
                if (ok1 && ok2)
                    pick = tefx_d2(Qe, p->P) <= tefx_d2(Qm, p->P) ? te_ : tm;
                else if (ok1)
                    pick = te_;
                else if (ok2)
                    pick = tm;
                if (pick)
                    t = pick[0], u = pick[1], v = pick[2];
            } else {
                bool skip = false;
                // A point at an end of the edge that is already on the surface is left alone,
                // because iterating could move it off the end.
                if (std::fabs(t - c.dom[0]) <= 10.0 * NUX_tol_knot ||
                    std::fabs(t - c.dom[1]) <= 10.0 * NUX_tol_knot) {
                    double C[3];
                    skip = tefx_crv_pt(c, t, C) && tefx_d2(C, S) <= NUX_tol_dist2;
                }
                if (!skip) {
                    double x[3] = {t, u, v}, Em[3], Qm[3];
                    int e = 0;
                    const int r = nux_md_te_srf_it(c.te, c.S, 10, nullptr, nullptr, nullptr, &x[0], &x[1],
                                                   &x[2], Em, Qm, &e);
                    if (e) {
                        *status = e;
                        return;
                    }
                    if (r != 0)
                        t = x[0], u = x[1], v = x[2];
                }
            }
            tefx_t(p) = t;
            f->uv[0] = u, f->uv[1] = v;
        }
        if (c.A) {
            double C[4], D[4], S[4];
            if (nux_eval1_1(t, c.E, C, D) < 0) {
                *status = 1;
                return;
            }
            // A tangent without length cannot be made a unit vector, and the plane used for the
            // pedge parameters needs its direction.
            const double l = std::sqrt(nux_v_dot(D, D, 3));
            if (!(l > 0.0)) {
                *status = 1;
                return;
            }
            const double T[3] = {D[0] / l, D[1] / l, D[2] / l};
            if (nux_eval2_0(f->uv[0], f->uv[1], c.S, S) < 0) {
                *status = 1;
                return;
            }
            // The point is set on the surface of F, not on the edge; the data in A and B are then
            // computed for that place.
            p->P[0] = S[0], p->P[1] = S[1], p->P[2] = S[2];
            if (!tefx_side_uv(c.te, c.A, t, p->P, T, &tefx_tA(p), tefx_uvA(p))) {
                *status = 1;
                return;
            }
            // No pedge, no parameter: this overwrites whatever the accessor held.
            if (!c.te->pedge)
                tefx_tA(p) = kTefxUnset;
            if (c.B) {
                if (!tefx_side_uv(c.te->twin, c.B, t, p->P, T, &tefx_tB(p), tefx_uvB(p))) {
                    *status = 1;
                    return;
                }
                if (!c.te->twin->pedge)
                    tefx_tB(p) = kTefxUnset;
            }
            for (TefxFd *g = p->tefxd0; g; g = tefx_after(p->tefxd0, g))
                tefx_tangency(c, p, g);
        }
        p->i1 = 0;
        // Which boundary edge the point touches is settled later by tefx_act; until then it counts
        // as a point without one.
        f->te = nullptr;
    }
}

// ---- Snapping and merging ----

bool tefx_bte_end(TefxFd *f, double r, const double *P, double *Pend, double *bt)
{
    void *BE = nux_edge_of_te(f->te);
    double bd[2];
    if (!BE || nux_domain(BE, bd) != 0)
        return false;
    // Both tests are needed. The place alone would match either end of a closed boundary edge, the
    // parameter alone could be well away on a fast curve.
    for (double end : bd) {
        double X[4];
        if (std::fabs(f->d - end) < r && nux_eval1_0(end, BE, X) >= 0 && tefx_d2(X, P) <= NUX_tol_dist2) {
            Pend[0] = X[0], Pend[1] = X[1], Pend[2] = X[2];
            *bt = end;
            return true;
        }
    }
    return false;
}

// Moves points that nearly hit an end of the edge, or else an end of their boundary edge, exactly
// onto it; then reduces neighbours at one place to a single point. It reads tefxd0 of neighbours
// without a test, so each point must have a face record.
void tefx_snap(const TefxCtx &c, TefxPt **ring)
{
    const double r = 1000.0 * NUX_tol_knot;
    double C0[3], C1[3];
    const bool have0 = tefx_crv_pt(c, c.dom[0], C0), have1 = tefx_crv_pt(c, c.dom[1], C1);
    for (TefxPt *p = *ring; p; p = tefx_after(*ring, p)) {
        bool moved = false;
        for (int k = 0; k < 2 && !moved; ++k) {
            const double *Ck = k ? C1 : C0;
            if ((k ? have1 : have0) && std::fabs(tefx_t(p) - c.dom[k]) < r &&
                tefx_d2(p->P, Ck) <= NUX_tol_dist2) {
                std::memcpy(p->P, Ck, 3 * sizeof(double));
                tefx_t(p) = c.dom[k];
                // The parameter on the edge has changed, so those on the pedges must follow.
                tefx_set_pe_params(c, p);
                moved = true;
            }
        }
        TefxFd *f = p->tefxd0;
        double Pe[3], bt;
        if (!moved && f && f->te && tefx_bte_end(f, r, p->P, Pe, &bt)) {
            std::memcpy(p->P, Pe, sizeof Pe);
            f->d = bt;
        }
    }
    // Neighbours at one place are one point, unless another sheet.
    const double su = 0.2 * (c.fdom[2] - c.fdom[0]), sv = 0.2 * (c.fdom[3] - c.fdom[1]);
    for (TefxPt *p = *ring; p;) {
        TefxPt *q = tefx_after(*ring, p);
        bool merged = false;
        while (q) {
            // Points at one place are expected next to each other in ascending t, so the first one
            // that differs ends the search.
            if (!(tefx_d2(p->P, q->P) <= NUX_tol_dist2 && std::fabs(tefx_t(p) - tefx_t(q)) < NUX_tol_dist))
                break;
            TefxFd *fp = p->tefxd0, *fq = q->tefxd0;
            // The same place in space but a fifth of the domain apart in u or v, as on the two
            // sides of a seam: with u from 0 to 10 the limit is 2, so hits at u = 0 and u = 10
            // both stay.
            if (std::fabs(fp->uv[0] - fq->uv[0]) >= su || std::fabs(fp->uv[1] - fq->uv[1]) >= sv) {
                q = tefx_after(*ring, q);
                continue;
            }
            double Cp[3], Cq[3];
            // A point whose edge position cannot be evaluated gets a huge error and so loses
            // against one that can.
            const double ep = tefx_crv_pt(c, tefx_t(p), Cp) ? tefx_d2(p->P, Cp) : 1e300;
            const double eq = tefx_crv_pt(c, tefx_t(q), Cq) ? tefx_d2(q->P, Cq) : 1e300;
            bool keep_p;
            const bool inp = ep <= NUX_tol_dist2, inq = eq <= NUX_tol_dist2;
            // If just one of the two lies on the edge, it stays. If both do, one with a boundary
            // edge is preferred; if neither does, one without. Otherwise the smaller error
            // decides.
            if (inp && inq)
                keep_p = (fp->te != nullptr) != (fq->te != nullptr) ? fp->te != nullptr : ep <= eq;
            else if (!inp && !inq)
                keep_p = (fp->te != nullptr) != (fq->te != nullptr) ? fp->te == nullptr : ep <= eq;
            else
                keep_p = inp;
            if (keep_p) {
                // The survivor has to describe the edge before the first point and after the
                // second: 1 to 3 followed by 3 to -1 becomes 1 to -1. A code of 0 is not carried
                // over, as it would wipe out a known one.
                if (tefx_to(fq) != 0)
                    tefx_to(fp) = tefx_to(fq);
                tefx_free_pt(ring, q);
                q = tefx_after(*ring, p);
            } else {
                if (tefx_from(fp) != 0)
                    tefx_from(fq) = tefx_from(fp);
                tefx_free_pt(ring, p);
                p = q;
                // p is now the survivor q and has not been compared with its successors yet, so
                // the outer loop must not step past it.
                merged = true;
                break;
            }
        }
        if (!merged)
            p = tefx_after(*ring, p);
    }
}

bool tefx_bt_at_end(TefxFd *f)
{
    void *BE = nux_edge_of_te(f->te);
    double bd[2];
    return BE && nux_domain(BE, bd) == 0 &&
           (std::fabs(f->d - bd[0]) <= NUX_tol_knot || std::fabs(f->d - bd[1]) <= NUX_tol_knot);
}

// Unlike snapping, this joins neighbours at one place whatever their (u, v) and keeps the face
// records of both in one list; tefx_merge_fds then removes the doubles.
void tefx_merge_pts(TefxPt **ring)
{
    for (TefxPt *p = *ring; p; p = tefx_after(*ring, p)) {
        for (TefxPt *q = tefx_after(*ring, p); q; q = tefx_after(*ring, p)) {
            if (!(tefx_d2(p->P, q->P) <= NUX_tol_dist2 && std::fabs(tefx_t(p) - tefx_t(q)) < NUX_tol_dist))
                break;
            if (q->i0 > p->i0)
                p->i0 = q->i0;
            TefxFd *fp = p->tefxd0, *fq = q->tefxd0;
            // When both touch boundary edges and the second is at an end of its edge, the joint
            // point takes over the second one's place and parameters.
            if (fp && fq && fp->te && fq->te && tefx_bt_at_end(fq)) {
                std::memcpy(p->P, q->P, sizeof p->P);
                std::memcpy(p->z3, q->z3, sizeof p->z3);
                tefx_t(p) = tefx_t(q);
                tefx_tA(p) = tefx_tA(q);
                tefx_tB(p) = tefx_tB(q);
            }
            tefx_splice(&p->tefxd0, q->tefxd0);
            // The records belong to p now; q must not refer to them when it is freed.
            q->tefxd0 = nullptr;
            tefx_free_pt(ring, q);
        }
    }
}

void tefx_merge_fds(TefxPt *ring)
{
    for (TefxPt *p = ring; p; p = tefx_after(ring, p)) {
        for (TefxFd *a = p->tefxd0; a; a = tefx_after(p->tefxd0, a)) {
            for (TefxFd *b = tefx_after(p->tefxd0, a); b;) {
                TefxFd *nb = tefx_after(p->tefxd0, b);
                const double du = a->uv[0] - b->uv[0], dv = a->uv[1] - b->uv[1];
                if (du * du + dv * dv <= NUX_tol_dist2) {
                    // A record without a boundary edge takes it over from its double together with
                    // the parameter there, since the two only make sense as a pair.
                    if (!a->te) {
                        a->te = b->te;
                        a->d = b->d;
                    }
                    for (int k = 0; k < 2; ++k) {
                        int &ca = a->ip1[k];
                        const int cb = b->ip1[k];
                        // Running along the boundary (4) is the strongest statement, then lying in
                        // the face (3), and an open 100 gives way to anything: 100 with 3 gives 3,
                        // 3 with 4 gives 4 and brings the boundary edge along.
                        if (ca == 4)
                            continue;
                        if (cb == 4 || cb == 3 || ca == 100) {
                            ca = cb;
                            if (cb == 4) {
                                a->te = b->te;
                                a->d = b->d;
                            }
                        }
                    }
                    tefx_free_fd(&p->tefxd0, b);
                }
                b = nb;
            }
        }
    }
}

// ---- Activity in F, pruning, end codes ----

void tefx_act(const TefxCtx &c, TefxPt *ring)
{
    for (TefxPt *p = ring; p; p = tefx_after(ring, p)) {
        bool any_bte = false;
        int nfd = 0;
        for (TefxFd *f = p->tefxd0; f; f = tefx_after(p->tefxd0, f)) {
            int code = -4, flag = 0;
            double Q[3], et = 0.0, pet = 0.0, side = 0.0;
            NUX_TEDGE *bte = nullptr;
            nux_act_pt_face(c.F, f->uv, c.tol, &code, Q, &bte, &et, &pet, &side, &flag);
            f->x = side;
            // Only these two answers come with a boundary edge; for the others the edge and its
            // parameter are cleared as a pair.
            if (code == 1 || code == -1) {
                f->te = bte;
                f->d = et;
            } else {
                f->te = nullptr;
                f->d = kTefxUnset;
            }
            // i0 keeps the best answer among the point's face records, lowered by 4: code 3 gives
            // -1, code -1 gives -5, code -2 gives -6. tefx_prune goes by it.
            if (code - 4 > p->i0)
                p->i0 = code - 4;
            any_bte = any_bte || f->te;
            ++nfd;
        }
        // As soon as one record touches a boundary edge, those that touch none are dropped. The
        // list cannot run empty, since at least one has an edge.
        if (nfd > 1 && any_bte)
            for (TefxFd *f = p->tefxd0; f;) {
                TefxFd *nf = tefx_after(p->tefxd0, f);
                if (!f->te)
                    tefx_free_fd(&p->tefxd0, f);
                f = nf;
            }
    }
}

void tefx_prune(TefxPt **ring)
{
    for (TefxPt *p = *ring; p;) {
        TefxPt *n = tefx_after(*ring, p);
        // Points whose best answer was -2 or lower go, those with -1 or higher stay. Points of the
        // boundary road rank above both.
        if (p->i0 < -5)
            tefx_free_pt(ring, p);
        p = n;
    }
}

void tefx_end_codes(const TefxCtx &c, TefxPt *ring)
{
    if (!ring)
        return;
    for (int k = 0; k < 2; ++k) {
        // Only the outer sides matter here: the first point's code before it and the last point's
        // code after it.
        TefxPt *p = k ? ring->prev : ring;
        const bool at_end = std::fabs(tefx_t(p) - c.dom[k]) <= NUX_tol_knot;
        for (TefxFd *f = p->tefxd0; f; f = tefx_after(p->tefxd0, f)) {
            int &code = f->ip1[k];
            // Nothing lies beyond the end of the edge, an open 100 has no further point to settle
            // it, and at a boundary edge the edge leaves the face, so a code for lying in it would
            // be wrong.
            if (at_end || code == 100 || (std::abs(code) >= 3 && f->te))
                code = 0;
        }
    }
}

void tefx_tangent_faces(TefxPt *ring)
{
    for (TefxPt *p = ring; p; p = tefx_after(ring, p))
        for (TefxFd *f = p->tefxd0; f; f = tefx_after(p->tefxd0, f))
            if (std::abs(f->ip0[0]) == 1 || std::abs(f->ip0[1]) == 1)
                for (int &code : f->ip1)
                    if (code == 1 || code == -1)
                        code *= 2;
}

// i0 served only to rank the points during the work; the caller gets it as 0.
void tefx_clear_work(TefxPt *ring)
{
    for (TefxPt *p = ring; p; p = tefx_after(ring, p))
        p->i0 = 0;
}

// ---- Boundary road ----

const int kTefxBndFn = 4347;

bool tefx_single_segment(void *crv)
{
    NUX_SPLINE *bs = nullptr;
    if (crv && nux_id_object(crv) == NUX_SPLINE_ID)
        bs = static_cast<NUX_SPLINE *>(crv);
    else if (crv && nux_id_object(crv) == NUX_CURVE_ID && static_cast<NUX_CURVE *>(crv)->nbs == 1)
        bs = static_cast<NUX_CURVE *>(crv)->bs0;
    // One span between two points: a straight line. Two of these either meet once or share a
    // single stretch, which tefx_bnd_clean uses.
    return bs && bs->m == 1 && bs->n == 1;
}

bool tefx_at_end(double s, const double *d)
{
    return std::fabs(s - d[0]) <= NUX_tol_knot || std::fabs(s - d[1]) <= NUX_tol_knot;
}

void tefx_ccx_unit_tan(void *crv, double s, double *T)
{
    double P[4], D[4];
    // If there is no tangent the result stays zero, and a product with it counts as not positive.
    T[0] = T[1] = T[2] = 0.0;
    if (nux_eval1_1(s, crv, P, D) < 0)
        return;
    const double l = std::sqrt(nux_v_dot(D, D, 3));
    if (l > 0.0)
        T[0] = D[0] / l, T[1] = D[1] / l, T[2] = D[2] / l;
}

// Tidies the crossings of the edge (A, parameter s) with one boundary curve (B, parameter t):
// drops surplus hits of two straight lines, joins records at one place and corrects the codes at
// the ends of the curves, where 0 stands for a coincident stretch and -1 for none.
void tefx_bnd_clean(NUX_XCC_HEADER *h, void *crvA, const double *dA, void *crvB, const double *dB)
{
    NUX_CCXD_EPS **ring = &h->ccxd0;
    if (!*ring)
        return;
    auto at_end = [&](NUX_CCXD_EPS *r) { return tefx_at_end(r->s, dA) || tefx_at_end(r->t, dB); };
    auto at_both = [&](NUX_CCXD_EPS *r) { return tefx_at_end(r->s, dA) && tefx_at_end(r->t, dB); };
    int n = 0;
    for (NUX_CCXD_EPS *r = *ring; r; r = tefx_after(*ring, r))
        ++n;
    if (tefx_single_segment(crvA) && tefx_single_segment(crvB)) {
        NUX_CCXD_EPS *first = *ring, *second = first->next, *last = first->prev;
        // Two records, both at ends, bound a shared stretch and stay as found. If only one is at
        // an end, both are the same meeting seen twice, and the end is the exact one.
        if (n == 2) {
            const bool e1 = at_end(first), e2 = at_end(second);
            if (e1 && e2)
                return;
            if (e1 != e2) {
                NUX_CCXD_EPS *x = e1 ? second : first;
                tefx_unlink(ring, x);
                nux_db_ccxd_eps(&x);
                return;
            }
        } else if (n == 3 && at_end(first) && at_end(last)) {
            tefx_unlink(ring, second);
            nux_db_ccxd_eps(&second);
            return;
        }
    }
    // Being close in space is not enough, since a curve may pass one place twice. The parameters
    // must agree to a hundredth of each interval, for instance 0.04 for one from 0 to 4.
    const double wA = 0.01 * (dA[1] - dA[0]), wB = 0.01 * (dB[1] - dB[0]);
    for (NUX_CCXD_EPS *p = *ring; p; p = tefx_after(*ring, p)) {
        for (NUX_CCXD_EPS *q = tefx_after(*ring, p); q; q = tefx_after(*ring, p)) {
            if (!(tefx_d2(p->A, q->A) <= NUX_tol_dist2 && std::fabs(p->t - q->t) < wB &&
                  std::fabs(p->s - q->s) < wA))
                break;
            p->at_s_knot |= q->at_s_knot;
            p->at_t_knot |= q->at_t_knot;
            p->md_A_to_B |= q->md_A_to_B;
            p->md_B_to_A |= q->md_B_to_A;
            p->parallel |= q->parallel;
            // The joint record takes the better position: at ends of both curves before anything
            // else, then at an end of one, then the smaller distance.
            bool take_q;
            if (at_both(q))
                take_q = true;
            else if (at_both(p))
                take_q = false;
            else if (at_end(q))
                take_q = !(at_end(p) && p->dist <= q->dist);
            else
                take_q = !(at_end(p) || p->dist <= q->dist);
            if (take_q) {
                p->s = q->s;
                p->t = q->t;
                p->dist = q->dist;
                std::memcpy(p->A, q->A, sizeof p->A);
                std::memcpy(p->B, q->B, sizeof p->B);
            }
            // The record now covers both, so it begins as the first did and goes on as the second.
            p->to = q->to;
            tefx_unlink(ring, q);
            nux_db_ccxd_eps(&q);
        }
    }
    const double e = NUX_tol_machsqrt;
    for (NUX_CCXD_EPS *r = *ring; r; r = tefx_after(*ring, r)) {
        if (std::fabs(r->s - dA[0]) <= e)
            r->from = -1;
        if (std::fabs(r->s - dA[1]) <= e)
            r->to = -1;
        const bool tb0 = std::fabs(r->t - dB[0]) <= e, tb1 = std::fabs(r->t - dB[1]) <= e;
        // Take a boundary curve that covers the edge from s = 4 to s = 7 in the same direction. At
        // s = 4 it starts (tb0) and the tangents agree (pos), so the code before becomes -1 while
        // the one after stays 0. In the opposite direction it ends there and the test works out
        // alike.
        if ((r->from == 0 || r->to == 0) && (tb0 || tb1)) {
            double Ta[3], Tb[3];
            tefx_ccx_unit_tan(crvA, r->s, Ta);
            tefx_ccx_unit_tan(crvB, r->t, Tb);
            const bool pos = nux_v_dot(Ta, Tb, 3) > 0.0;
            // A coincident stretch that would run on past the boundary
            // curve's end is not coincident there.
            if (r->from == 0 && tb0 == pos)
                r->from = -1;
            if (r->to == 0 && tb1 == pos)
                r->to = -1;
        }
    }
    // A record with coincidence on both sides lies in the middle of a stretch; the first and the
    // last stay so that the stretch keeps its ends.
    for (NUX_CCXD_EPS *r = *ring; r;) {
        NUX_CCXD_EPS *nx = tefx_after(*ring, r);
        if (r != *ring && r != (*ring)->prev && r->from == 0 && r->to == 0) {
            tefx_unlink(ring, r);
            nux_db_ccxd_eps(&r);
        }
        r = nx;
    }
}

// Puts the boundary points in ascending t, settles the order of points at one place by their
// stretches along the boundary and joins those that say the same.
void tefx_bnd_sort(TefxPt **ring)
{
    tefx_sort(ring);
    if (!*ring)
        return;
    const double w = 10.0 * NUX_tol_knot;
    for (TefxPt *p = *ring; p; p = tefx_after(*ring, p)) {
        TefxPt *q = tefx_after(*ring, p);
        if (!q)
            break;
        // With p first, a 4 on the sides facing each other would mean a stretch of no length. With
        // q first, the stretch arriving at q and the one leaving p point outwards.
        if (tefx_d2(p->P, q->P) <= NUX_tol_dist2 && std::fabs(tefx_t(p) - tefx_t(q)) <= w &&
            (tefx_to(p->tefxd0) == 4 || tefx_from(q->tefxd0) == 4)) {
            // q goes before p.
            tefx_unlink(ring, q);
            tefx_link_before(ring, q, p);
            p = q;
        }
    }
    auto absorb = [&](TefxPt *prev, TefxPt *p) {
        if (tefx_d1(p->P, prev->P, 3) > NUX_tol_dist || std::fabs(tefx_t(p) - tefx_t(prev)) > w)
            return false;
        TefxFd *fp = prev->tefxd0, *f = p->tefxd0;
        // One arrives along the boundary and the other leaves along it: joined they would hide the
        // place where one stretch ends and the next begins, so both stay.
        if (tefx_d1(f->uv, fp->uv, 2) > w || (tefx_from(fp) == 4 && tefx_to(f) == 4))
            return false;
        // The later point survives. It takes over a stretch along the boundary together with the
        // boundary edge and parameter that belong to it.
        if (tefx_from(fp) == 4) {
            tefx_from(f) = 4;
            f->te = fp->te;
            f->d = fp->d;
        }
        if (tefx_to(fp) == 4) {
            tefx_to(f) = 4;
            f->te = fp->te;
            f->d = fp->d;
        }
        tefx_free_pt(ring, prev);
        return true;
    };
    for (TefxPt *p = tefx_after(*ring, *ring); p; p = tefx_after(*ring, p))
        absorb(p->prev, p);
    if (*ring && (*ring)->next != *ring)
        absorb((*ring)->prev, *ring);
    tefx_sort(ring);
}

// Boundary points of te on F into *out; false on failure (flag and status
// set, the error reported).
bool tefx_bnd_pts(const TefxCtx &c, TefxPt **out, int *flag, int *status)
{
    // The one way out on failure: an earlier status is kept, a missing one becomes 1, and the
    // points collected so far are freed, so *out is null whenever flag is 2. Callers free their
    // own records first.
    auto fail = [&](int loc, int st) {
        *flag = 2;
        if (!*status)
            *status = st ? st : 1;
        nux_error(kTefxBndFn, loc, NUX_ERR_DEGENERATE, 2, status);
        nux_db_tefxdpl(out);
        *out = nullptr;
        return false;
    };
    for (NUX_BOUNDARY *b = c.F->ob; b;) {
        for (NUX_TEDGE *be = b->te0; be;) {
            void *BE = nux_edge_of_te(be);
            double bd[2];
            // A boundary edge without a 3D curve has nothing to intersect and is passed over.
            if (BE && nux_domain(BE, bd) == 0) {
                std::optional<NuxOneSplineCurve> wb;
                void *CA = c.E, *CB = BE;
                if (nux_id_object(CB) == NUX_SPLINE_ID)
                    CB = &wb.emplace(static_cast<NUX_SPLINE *>(CB)).c;
                NUX_XCC_HEADER *h = nux_bld_ccxh_eps(CA, CB, c.tol, nullptr);
                int st = 0;
                nux_x_crv_crv_eps(h, &st);
                if (st) {
                    nux_db_ccxh_eps(&h);
                    return fail(4, st);
                }
                tefx_bnd_clean(h, CA, c.dom, CB, bd);
                for (NUX_CCXD_EPS *r = h->ccxd0; r; r = tefx_after(h->ccxd0, r)) {
                    double s = r->s, t = r->t, PA[3], PB[3];
                    // An end of a curve that is hit within tolerance is taken as it is; iterating
                    // could only move it away. Other hits are refined first.
                    if (r->dist < NUX_tol_dist && (tefx_at_end(s, c.dom) || tefx_at_end(t, bd))) {
                        std::memcpy(PA, r->A, sizeof PA);
                        std::memcpy(PB, r->B, sizeof PB);
                    } else {
                        int err = 0;
                        nux_md_te_te_it(c.te, be, &s, &t, PA, PB, &err);
                        if (err) {
                            nux_db_ccxh_eps(&h);
                            return fail(4, err);
                        }
                    }
                    // After refining, the two curves do not really meet here, so the hit is
                    // dropped without an error.
                    if (tefx_d2(PA, PB) > NUX_tol_dist2)
                        continue;
                    TefxPt *p = tefx_new_pt(1, c.A ? PA : r->A, s);
                    int est = 0, err = 0;
                    double uvF[2], peF = 0.0;
                    if (c.A) {
                        double pe[2] = {0.0, 0.0};
                        if (nux_eval_te(s, 0, c.te, 0, nullptr, tefx_uvA(p), c.B ? tefx_uvB(p) : nullptr,
                                        &pe[0], c.B ? &pe[1] : nullptr, &est, &err) < 0 ||
                            est || err) {
                            nux_db_tefxdp(&p);
                            nux_db_ccxh_eps(&h);
                            return fail(5, est);
                        }
                        tefx_tA(p) = c.te->pedge ? pe[0] : kTefxUnset;
                        tefx_tB(p) = c.B && c.te->twin->pedge ? pe[1] : kTefxUnset;
                    }
                    if (nux_eval_te(t, 0, be, 0, nullptr, uvF, nullptr, &peF, nullptr, &est, &err) < 0 ||
                        est || err) {
                        nux_db_tefxdp(&p);
                        nux_db_ccxh_eps(&h);
                        return fail(6, est);
                    }
                    // Code 0 of the curve intersection, coincident, becomes 4 along the boundary.
                    // Anything else is open: touching the boundary alone does not tell whether the
                    // edge enters the face, so 100 waits for tefx_bnd_merge or the end codes.
                    TefxFd *f = tefx_new_fd(p, c.F, uvF, r->from == 0 ? 4 : 100, r->to == 0 ? 4 : 100);
                    f->te = be;
                    f->d = t;
                    f->x = 0.0;
                    if (c.A) {
                        double nF[3], nA[3], nB[3];
                        int loc = 0;
                        // Tangencies need a normal from every face taking part; the number says
                        // which one had none: 1 for F, 2 for A, 3 for B.
                        if (!tefx_unit_normal(c.F, uvF, nF))
                            loc = 1;
                        else if (!tefx_unit_normal(c.A, tefx_uvA(p), nA))
                            loc = 2;
                        else if (c.B && !tefx_unit_normal(c.B, tefx_uvB(p), nB))
                            loc = 3;
                        if (loc) {
                            nux_db_tefxdp(&p);
                            nux_db_ccxh_eps(&h);
                            return fail(loc, 1);
                        }
                        f->ip0[0] = nux_ff_tan(c.F, uvF, nF, c.A, tefx_uvA(p), nA);
                        f->ip0[1] = c.B ? nux_ff_tan(c.F, uvF, nF, c.B, tefx_uvB(p), nB) : kTefxUnsetI;
                    } else {
                        f->ip0[0] = kTefxUnsetI;
                        f->ip0[1] = 0;
                    }
                    tefx_link_before(out, p, static_cast<TefxPt *>(nullptr));
                }
                nux_db_ccxh_eps(&h);
            }
            be = be->next;
            if (be == b->te0)
                break;
        }
        b = b->next;
        if (b == c.F->ob)
            break;
    }
    tefx_bnd_sort(out);
    return true;
}

void tefx_open_to_in(TefxPt *ring)
{
    for (TefxPt *p = ring; p; p = tefx_after(ring, p))
        for (TefxFd *f = p->tefxd0; f; f = tefx_after(p->tefxd0, f))
            for (int &code : f->ip1)
                if (code == 100)
                    code = 3;
}

// Takes over the ring R of boundary points and works it into the ring W of surface points. R is
// empty afterwards on every path, so the caller has only W to free.
void tefx_bnd_merge(const TefxCtx &c, TefxPt **R, TefxPt **W)
{
    if (!*R)
        return;
    if (!*W) {
        *W = *R;
        *R = nullptr;
        tefx_merge_pts(W);
        return;
    }
    // The only boundary point has the edge running along the boundary on both sides. That
    // describes the whole edge, so the surface points are dropped.
    if ((*R)->next == *R && tefx_from((*R)->tefxd0) == 4 && tefx_to((*R)->tefxd0) == 4) {
        nux_db_tefxdpl(W);
        *W = *R;
        *R = nullptr;
        return;
    }
    // A hundredth of the domain, 0.1 for u from 0 to 10, counts as the same spot of the face; the
    // parameters on the edge have to agree as well.
    const double du = 0.01 * (c.fdom[2] - c.fdom[0]), dv = 0.01 * (c.fdom[3] - c.fdom[1]);
    while (*R) {
        TefxPt *g = *R;
        tefx_unlink(R, g);
        TefxFd *gf = g->tefxd0;
        bool placed = false;
        for (TefxPt *o = *W; o && !placed; o = tefx_after(*W, o)) {
            if (std::fabs(tefx_t(o) - tefx_t(g)) > NUX_tol_dist)
                continue;
            for (TefxFd *of = o->tefxd0; of; of = tefx_after(o->tefxd0, of)) {
                if (std::fabs(of->uv[0] - gf->uv[0]) > du || std::fabs(of->uv[1] - gf->uv[1]) > dv)
                    continue;
                // The value 2 marks a surface point confirmed by a boundary point, so it wins
                // against unconfirmed neighbours below. It is set back to 1 further down.
                o->i0 = 2;
                // The boundary knows the stretches along it (4), the surface knows the sides: with
                // 4 and 100 against 1 and -1 the result is 4 and -1.
                for (int k = 0; k < 2; ++k)
                    if (gf->ip1[k] != 4)
                        gf->ip1[k] = of->ip1[k];
                tefx_unlink(&g->tefxd0, gf);
                // The new record goes in before the old one is freed, so the list is never empty
                // and the record keeps its place.
                tefx_link_before(&o->tefxd0, gf, of);
                tefx_free_fd(&o->tefxd0, of);
                nux_db_tefxdp(&g);
                placed = true;
                break;
            }
        }
        if (!placed)
            tefx_insert_sorted(W, g);
    }
    // A surface point that no boundary point confirmed and that lies farther than the tolerance
    // from its boundary edge is treated as inside the face.
    for (TefxPt *p = *W; p; p = tefx_after(*W, p))
        if (p->i0 < 1)
            for (TefxFd *f = p->tefxd0; f; f = tefx_after(p->tefxd0, f))
                if (f->te && std::fabs(f->x) > NUX_tol_dist) {
                    f->te = nullptr;
                    f->d = kTefxUnset;
                }
    // The order matters: open codes have to last through both merges, where a known code can still
    // replace them. Only those left over are then taken to run in the face.
    tefx_merge_pts(W);
    tefx_merge_fds(*W);
    tefx_open_to_in(*W);
    const double wt = 0.1 * (c.dom[1] - c.dom[0]);
    for (TefxPt *p = *W; p;) {
        TefxPt *q = tefx_after(*W, p);
        if (!q)
            break;
        if (!(tefx_d2(p->P, q->P) <= NUX_tol_dist2 && std::fabs(tefx_t(p) - tefx_t(q)) <= wt)) {
            p = q;
            continue;
        }
        TefxFd *fp = p->tefxd0, *fq = q->tefxd0;
        // Of two neighbours at one place, one with a boundary edge beats one without; between
        // equals the later wins unless its rank is lower. The survivor takes the outer code of the
        // other: -1 to 3 followed by 3 to 4 leaves -1 to 4.
        const bool q_wins = (fq->te && (!fp->te || q->i0 >= p->i0)) || (!fq->te && !fp->te && q->i0 >= p->i0);
        if (q_wins) {
            tefx_from(fq) = tefx_from(fp);
            tefx_free_pt(W, p);
            p = q;
        } else {
            tefx_to(fp) = tefx_to(fq);
            tefx_free_pt(W, q);
        }
    }
    for (TefxPt *p = *W; p; p = tefx_after(*W, p))
        if (p->i0 == 2)
            p->i0 = 1;
    // Two points on the face do not prove that the edge stays in it between them, since it may run
    // across a hole. The middle is tested, for t = 0.2 and 0.6 at 0.4, and if it lies outside, the
    // codes facing each other become 0.
    for (TefxPt *p = *W; p; p = tefx_after(*W, p)) {
        TefxPt *q = tefx_after(*W, p);
        if (!q || tefx_to(p->tefxd0) != 3)
            continue;
        double M[3];
        if (!tefx_crv_pt(c, 0.5 * (tefx_t(p) + tefx_t(q)), M))
            continue;
        double u = 0.5 * (p->tefxd0->uv[0] + q->tefxd0->uv[0]),
               v = 0.5 * (p->tefxd0->uv[1] + q->tefxd0->uv[1]);
        double Q[3];
        if (!nux_cls_pt_srf_uv(c.S, M, &u, &v, Q, NUX_tol_dist))
            continue;
        const double uv[2] = {u, v};
        int code = 0, flag = 0;
        double Qa[3], et, pet, side;
        NUX_TEDGE *bte = nullptr;
        nux_act_pt_face(c.F, uv, c.tol, &code, Qa, &bte, &et, &pet, &side, &flag);
        if (code < -1) {
            for (TefxFd *f = p->tefxd0; f; f = tefx_after(p->tefxd0, f))
                tefx_to(f) = 0;
            for (TefxFd *f = q->tefxd0; f; f = tefx_after(q->tefxd0, f))
                tefx_from(f) = 0;
        }
    }
    int form = 0;
    if (nux_id_object(c.E) == NUX_CURVE_ID)
        form = nux_get_form_crv(static_cast<NUX_CURVE *>(c.E));
    else if (nux_id_object(c.E) == NUX_SPLINE_ID)
        form = nux_get_form_bs(static_cast<NUX_SPLINE *>(c.E));
    // For a curve of form 0, nothing lies before its start or after its end, so the codes pointing
    // there are cleared.
    if (form == 0)
        for (TefxPt *p = *W; p; p = tefx_after(*W, p)) {
            if (std::fabs(tefx_t(p) - c.dom[0]) <= NUX_tol_knot)
                tefx_from(p->tefxd0) = 0;
            if (std::fabs(tefx_t(p) - c.dom[1]) <= NUX_tol_knot)
                tefx_to(p->tefxd0) = 0;
        }
    tefx_sort(W);
}

// Runs only while *status is 0. On failure the surface points in W stay as they were and remain
// the caller's to free, with the reason in *mode and *status.
void tefx_bnd_step(const TefxCtx &c, int *status, TefxPt **W, int *mode)
{
    if (*status)
        return;
    TefxPt *R = nullptr;
    int flag = 0;
    tefx_bnd_pts(c, &R, &flag, status);
    if (flag) {
        *mode = flag;
        return;
    }
    tefx_snap(c, &R);
    tefx_bnd_merge(c, &R, W);
}

// ---- The general road ----

bool tefx_has_ovl(NUX_CSXD_EPS *ring)
{
    // A record coded 0 on either side belongs to a stretch where the edge lies on the surface.
    for (NUX_CSXD_EPS *r = ring; r; r = tefx_after(ring, r))
        if (r->from == 0 || r->to == 0)
            return true;
    return false;
}

// The road for any curve and surface: intersect, turn the records into points, refine and join
// them, test each against the face's boundary and, where the edge lies on the surface, find where
// it meets that boundary. *out is written only on success.
void tefx_general(const TefxCtx &c, TefxPt **out, int *status)
{
    // The edge's own tolerance is added, because its curve may stray from the true edge by that
    // much.
    NUX_XCS_HEADER *h = nux_bld_csxh_eps(c.E, c.S, c.owner->e_tol + c.tol, nullptr);
    int st = 0;
    nux_x_crv_srf_eps(h, &st);
    if (st || !h->csxd0) {
        *status = st;
        nux_db_csxh_eps(&h);
        return;
    }
    // Asked before thinning, which may take away the very records that show the overlap.
    const bool ovl = tefx_has_ovl(h->csxd0);
    nux_thin_Hcs(h);
    TefxPt *W = tefx_from_csx(c, h->csxd0);
    nux_db_csxh_eps(&h);
    if (W && !tefx_crosses(W))
        tefx_on_srf(c, &W);
    auto bail = [&]() {
        nux_db_tefxdpl(&W);
        W = nullptr;
    };
    if (W) {
        tefx_refine(c, W, status);
        if (*status)
            return bail();
        // Snapping moves points onto exact ends, so the merges that follow find them equal. The
        // test against the boundary comes last, on the places that remain.
        tefx_snap(c, &W);
        tefx_merge_pts(&W);
        tefx_merge_fds(W);
        tefx_act(c, W);
    }
    // Single crossings are settled by now. A stretch on the surface may enter and leave the face
    // between its ends, and only the boundary shows where.
    if (ovl) {
        int mode = 0;
        tefx_bnd_step(c, status, &W, &mode);
        if (*status)
            return bail();
    }
    // Pruning waits for the boundary step, which can raise the rank of a point that would
    // otherwise be dropped.
    tefx_prune(&W);
    tefx_end_codes(c, W);
    tefx_tangent_faces(W);
    tefx_clear_work(W);
    *out = W;
}

// ---- The straight-segment road against a plane ----

NUX_SPLINE *tefx_line_bs(void *E)
{
    if (!E)
        return nullptr;
    NUX_SPLINE *bs = nullptr;
    if (nux_id_object(E) == NUX_SPLINE_ID)
        bs = static_cast<NUX_SPLINE *>(E);
    else if (nux_id_object(E) == NUX_CURVE_ID && static_cast<NUX_CURVE *>(E)->nbs == 1)
        bs = static_cast<NUX_CURVE *>(E)->bs0;
    // A polyline's parameter is not linear along one chord: general road.
    return bs && bs->m == 1 && bs->n == 1 && bs->dim == 3 ? bs : nullptr;
}

bool tefx_planar(NUX_SURFACE *S)
{
    return S && (S->stype == 1 || S->stype == 21);
}

void tefx_drop_bnd(TefxPt **ring)
{
    // The boundary road finds the points on boundary edges anew, with better codes; keeping these
    // as well would double them.
    for (TefxPt *p = *ring; p;) {
        TefxPt *n = tefx_after(*ring, p);
        if (p->tefxd0 && p->tefxd0->te)
            tefx_free_pt(ring, p);
        p = n;
    }
}

// A straight line not lying in the plane meets it once, so one record is enough. Those at t0 and
// t1 are dropped, as the ends have been tried separately before; of the rest the one with the
// smallest distance stays. The ring may end up empty.
void tefx_keep_best(NUX_CSXD_EPS **ring, double t0, double t1)
{
    NUX_CSXD_EPS *best = nullptr;
    for (NUX_CSXD_EPS *r = *ring; r;) {
        NUX_CSXD_EPS *n = tefx_after(*ring, r);
        if (std::fabs(r->t - t0) <= NUX_tol_knot || std::fabs(r->t - t1) <= NUX_tol_knot) {
            tefx_unlink(ring, r);
            nux_db_csxd_eps(&r);
        } else if (!best || r->dist < best->dist) {
            best = r;
        }
        r = n;
    }
    for (NUX_CSXD_EPS *r = *ring; r;) {
        NUX_CSXD_EPS *n = tefx_after(*ring, r);
        if (r != best) {
            tefx_unlink(ring, r);
            nux_db_csxd_eps(&r);
        }
        r = n;
    }
}

// On a plane the codes follow from plain geometry and replace those found so far. One point is a
// crossing whose sides the direction decides; with several, the segment lies in the plane and each
// piece is tested at its middle.
void tefx_line_codes(const TefxCtx &c, TefxPt **ring, const double *A, const double *B)
{
    if (!*ring)
        return;
    if ((*ring)->next == *ring) {
        double Sm[4], n[3];
        int fr = 0, to = 0;
        if (nux_eval_srf_norm_mid(c.S, Sm, n) >= 0) {
            if (c.F->flipnorm == 1)
                n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
            double d[3];
            nux_V_AmB(B, A, d, 3);
            // The sign of normal times direction: with normal (0, 0, 1) and a segment from height
            // 2 down to -1 the product is -3, so the segment comes from the normal's side, code 1,
            // and goes on behind it, code -1. Close to zero both stay 0.
            const double x = nux_v_dot(n, d, 3);
            if (x < -NUX_tol_mach)
                fr = 1, to = -1;
            else if (x > NUX_tol_mach)
                fr = -1, to = 1;
        }
        for (TefxFd *f = (*ring)->tefxd0; f; f = tefx_after((*ring)->tefxd0, f))
            tefx_from(f) = fr, tefx_to(f) = to;
    } else {
        for (TefxPt *p = *ring; p; p = tefx_after(*ring, p)) {
            TefxPt *q = tefx_after(*ring, p);
            if (!q)
                break;
            // A piece running along the boundary at both its ends is settled already.
            if (tefx_to(p->tefxd0) == 4 && tefx_from(q->tefxd0) == 4)
                continue;
            double M[3];
            int code = 0;
            if (tefx_crv_pt(c, 0.5 * (tefx_t(p) + tefx_t(q)), M)) {
                double u = 0.0, v = 0.0;
                int fl = 0, doubt = 0;
                if (nux_pt_on_srf(c.S, M, &u, &v, 2.0 * NUX_tol_dist, &fl) &&
                    nux_q_f_uv_act(c.F, u, v, &doubt) == 1)
                    code = 3;
            }
            for (TefxFd *f = p->tefxd0; f; f = tefx_after(p->tefxd0, f))
                tefx_to(f) = code;
            for (TefxFd *f = q->tefxd0; f; f = tefx_after(q->tefxd0, f))
                tefx_from(f) = code;
        }
    }
    TefxPt *first = *ring, *last = (*ring)->prev;
    // A point within tolerance of an end of the segment becomes that end exactly, with its
    // parameters, so the comparisons with the interval below hold.
    if (tefx_d2(first->P, A) <= NUX_tol_dist2) {
        std::memcpy(first->P, A, 3 * sizeof(double));
        tefx_t(first) = c.dom[0];
        tefx_tA(first) = c.te->revedge ? -c.dom[0] : c.dom[0];
        tefx_tB(first) = c.te->twin ? -tefx_tA(first) : 0.0;
    }
    if (tefx_d2(last->P, B) <= NUX_tol_dist2) {
        std::memcpy(last->P, B, 3 * sizeof(double));
        tefx_t(last) = c.dom[1];
        tefx_tA(last) = c.te->revedge ? -c.dom[1] : c.dom[1];
        tefx_tB(last) = c.te->twin ? -tefx_tA(last) : 0.0;
    }
    for (TefxPt *p = *ring; p; p = tefx_after(*ring, p))
        for (TefxFd *f = p->tefxd0; f; f = tefx_after(p->tefxd0, f)) {
            if (p == first && std::fabs(tefx_t(p) - c.dom[0]) <= NUX_tol_knot)
                tefx_from(f) = 0;
            if (p == last && std::fabs(tefx_t(p) - c.dom[1]) <= NUX_tol_knot)
                tefx_to(f) = 0;
            for (int &code : f->ip1)
                if (code == 100)
                    code = 0;
            // Before the first and after the last point only a real change of side, 1 or -1, is
            // kept.
            if (p == first && std::abs(tefx_from(f)) != 1)
                tefx_from(f) = 0;
            if (p == last && std::abs(tefx_to(f)) != 1)
                tefx_to(f) = 0;
        }
}

// false when the general road must run instead.
bool tefx_line_pln(const TefxCtx &c, NUX_SPLINE *bs, TefxPt **out, int *status)
{
    bs->node = bs->node0;
    NUX_SPLINE *Bz = nux_bs_sp_to_Bez(bs, nullptr);
    if (!Bz)
        return false;
    double A[4], B[4];
    if (!tefx_crv_pt(c, c.dom[0], A) || !tefx_crv_pt(c, c.dom[1], B)) {
        // Failures up to here leave *out and *status untouched, so the general road can start
        // afresh; the Bezier piece is handed back on every path.
        nux_Bez_ret(&Bz);
        return false;
    }
    NUX_XCS_HEADER *h = nux_bld_csxh_eps(c.E, c.S, NUX_tol_dist, nullptr);
    int st = 0;
    nux_mmbox *sb = nux_box(c.S), *bb = nux_box(Bz);
    // Only the ends of the segment are tried at first, and not even those when the boxes are
    // apart.
    if (sb && bb && nux_box_Xover(sb, bb, NUX_tol_dist, 3))
        nux_Bez_srf_ends_eps(Bz, h, &st);
    TefxPt *W = tefx_from_csx(c, h->csxd0);
    nux_db_csxdl_eps(&h->csxd0);
    // The header is used again below for a crossing between the ends, which must start with an
    // empty list.
    h->csxd0 = nullptr;
    // Exact segment ends: face data only, the points stay.
    const double keep_tol = c.owner->e_tol;
    c.owner->e_tol = 0.0;
    if (W)
        tefx_refine(c, W, status);
    // Put back before anything can leave the function: the tolerance belongs to the edge in the
    // model, possibly to the twin.
    c.owner->e_tol = keep_tol;
    if (!*status) {
        tefx_act(c, W);
        tefx_drop_bnd(&W);
        tefx_prune(&W);
        int mode = 0;
        tefx_bnd_step(c, status, &W, &mode);
    }
    if (*status) {
        nux_db_tefxdpl(&W);
        nux_db_csxh_eps(&h);
        // The failure is wiped and the general road gets its turn, so a status here never reaches
        // the caller.
        nux_Bez_ret(&Bz);
        *status = 0;
        return false;
    }
    // Neither end lies in the face and the boundary is not met, so a crossing can only be between
    // the ends, inside the face.
    if (!W) {
        int cap = nux_xbez_roots_cap(Bz->m);
        double l1s[64], l2s[64];
        void *scratch = nullptr;
        double *l1 = l1s, *l2 = l2s;
        // The buffers on the stack do for up to 64 values; beyond that one block is taken, l2
        // being its second half.
        if (cap > 64) {
            l1 = static_cast<double *>(nux_alloca(&scratch, 2 * cap * static_cast<int>(sizeof(double))));
            l2 = l1 + cap;
        }
        int n1 = 0, n2 = 0;
        st = 0;
        nux_x_Bez_pln_eps(Bz, h, l1, &n1, l2, &n2, &st);
        if (scratch)
            nux_alloca_end(&scratch);
        tefx_keep_best(&h->csxd0, c.dom[0], c.dom[1]);
        W = tefx_from_csx(c, h->csxd0);
        if (W) {
            tefx_refine(c, W, status);
            if (*status) {
                nux_db_tefxdpl(&W);
                nux_db_csxh_eps(&h);
                nux_Bez_ret(&Bz);
                // Here the failure counts: true with *status set keeps the general road from
                // running, and *out is still null.
                return true;
            }
            tefx_act(c, W);
            tefx_prune(&W);
        }
    }
    nux_db_csxh_eps(&h);
    tefx_line_codes(c, &W, A, B);
    tefx_clear_work(W);
    nux_Bez_ret(&Bz);
    *out = W;
    // True with an empty result is an answer too: the segment misses the face.
    return true;
}

// ---- Along a collapsed side ----

const int kTefxSingFn = 7396;

// Unit tangent of a pedge at its start (end 0) or end (end 1).
bool tefx_pedge_tan(NUX_TEDGE *x, int end, double *tuv)
{
    double d[2], P[3], D[3];
    if (!x || !x->pedge || nux_domain(x->pedge, d) != 0 || nux_eval1_1(d[end], x->pedge, P, D) < 0)
        return false;
    const double l = std::sqrt(D[0] * D[0] + D[1] * D[1]);
    if (!(l > 0.0))
        return false;
    tuv[0] = D[0] / l, tuv[1] = D[1] / l;
    return true;
}

// For an edge without a 3D curve, a surface side shrunk to the point Q. If Q lies on F, the
// branches in which the two surfaces meet there are sought, and each one leaving into A becomes a
// point placed by its parameter along the side. Flags 91 to 93 report a missing surface, an
// unclear position and a failed search.
void tefx_sing(NUX_TEDGE *te, NUX_FACE *F, double tol, int side, const double *Q, TefxPt **out, int *flag,
               int *status)
{
    NUX_SURFACE *SF = tefx_srf(F);
    if (!SF) {
        *flag = 91;
        return;
    }
    double uv[2] = {0.0, 0.0}, S[4];
    int err = 0;
    if (nux_cls_pt_srf(SF, Q, uv, &err) != 1) {
        if (err)
            *flag = 92;
        return;
    }
    // F passes Q at a distance: no point, and no failure either.
    if (nux_eval2_0(uv[0], uv[1], SF, S) < 0 || tefx_d2(S, Q) >= tol * tol)
        return;
    int code = 0, aflag = 0;
    double Qa[3], et = 0.0, pet = 0.0, sd = 0.0;
    NUX_TEDGE *bte = nullptr;
    nux_act_pt_face(F, uv, tol, &code, Qa, &bte, &et, &pet, &sd, &aflag);
    if (aflag == 2 || aflag == 3 || code == 0 || code < -4 || code > 3) {
        *flag = 92;
        return;
    }
    // Q is on the surface but outside the face, or on the outer side of a boundary edge by more
    // than the tolerance.
    if (code < -2 || ((code == -1 || code == -2) && sd > tol))
        return;
    NUX_FACE *A = nux_face_of_te(te);
    NUX_SURFACE *SA = tefx_srf(A);
    double ad[4];
    if (!SA || nux_domain(SA, ad) != 0)
        return;
    // Sides 2 and 4 run along v, sides 1 and 3 along u. Sides 3 and 4 are followed against the
    // rising coordinate.
    const bool along_v = side == 2 || side == 4, against = side == 3 || side == 4;
    const int k = along_v ? 1 : 0;
    NUX_SPLINE *bs = nullptr;
    if (te->pedge && nux_id_object(te->pedge) == NUX_SPLINE_ID)
        bs = static_cast<NUX_SPLINE *>(te->pedge);
    else if (te->pedge && nux_id_object(te->pedge) == NUX_CURVE_ID &&
             static_cast<NUX_CURVE *>(te->pedge)->nbs == 1)
        bs = static_cast<NUX_CURVE *>(te->pedge)->bs0;
    double c0[3], c1[3];
    bool ok = bs && bs->rat == 0 && bs->n == 1 && bs->node0 && bs->noden &&
              nux_eval1_0(*bs->node0->t, bs, c0) >= 0 && nux_eval1_0(*bs->noden->t, bs, c1) >= 0;
    const double lo = ok ? std::fmin(c0[k], c1[k]) : 0.0, hi = ok ? std::fmax(c0[k], c1[k]) : 0.0;
    // The pedge's knots must equal the low and high value of the running coordinate, so that a
    // coordinate converts directly into a pedge parameter: a side from v = 0 to v = 1 needs the
    // knots 0 and 1.
    ok = ok && *bs->node0->t == lo && *bs->noden->t == hi;
    if (!ok) {
        nux_error(kTefxSingFn, 1, NUX_ERR_DEGENERATE, 2, status);
        return;
    }
    // The small margin lets in a branch right at an end of the pedge, but the range never leaves
    // the surface's domain.
    const double w = NUX_tol_knot * (ad[2 + k] - ad[k]);
    const double rlo = std::fmax(lo - w, ad[k]), rhi = std::fmin(hi + w, ad[2 + k]);
    int xcode = 0;
    NUX_XSS_SING_PT *br = nux_xss_at_singA(SA, side - 1, SF, uv[0], uv[1], &xcode);
    if (xcode) {
        *flag = 93;
        nux_db_xss_sing_pt_lst(reinterpret_cast<void **>(&br));
        return;
    }
    // Out of range branches go first.
    for (NUX_XSS_SING_PT *r = br; r;) {
        NUX_XSS_SING_PT *n = r->next;
        if (r->uvA[k] < rlo || r->uvA[k] > rhi) {
            if (r == br)
                br = n;
            void *x = r;
            nux_db_xss_sing_pt(&x);
        }
        r = n;
    }
    NUX_XSS_SING_PT *last = br;
    while (last && last->next)
        last = last->next;
    // On sides 3 and 4 the list is walked from its end, as a rising coordinate means a falling
    // parameter there.
    for (NUX_XSS_SING_PT *r = against ? last : br; r;) {
        NUX_XSS_SING_PT *n = against ? r->prev : r->next;
        bool take = false;
        if (r->kind == 1) {
            // Mirrors the coordinate where the side is followed backwards: between 0 and 1, v =
            // 0.3 lies at s = 0.7.
            const double s = against ? lo + hi - r->uvA[k] : r->uvA[k];
            double tuv[2];
            bool accept = true;
            // At a corner the branch must leave to the left of the neighbouring pedge or along it.
            // With the tangent (1, 0), the direction (0, 1) gives 1 and is accepted, (0, -1) gives
            // -1 and is refused.
            if (std::fabs(s - lo) <= w && tefx_pedge_tan(te->prev, 1, tuv))
                accept = r->duvA[1] * tuv[0] - r->duvA[0] * tuv[1] >= 0.0;
            else if (std::fabs(s - hi) <= w && tefx_pedge_tan(te->next, 0, tuv))
                accept = r->duvA[1] * tuv[0] - r->duvA[0] * tuv[1] >= 0.0;
            if (!accept) {
                r->kind = 2;
            } else {
                take = true;
                TefxPt *p = tefx_new_pt(0, Q, s);
                tefx_tA(p) = s;
                tefx_uvA(p)[0] = r->uvA[0], tefx_uvA(p)[1] = r->uvA[1];
                for (int i = 0; i < 3; ++i)
                    p->z6[i] = r->nA[i], p->z6[3 + i] = 0.0;
                // Followed backwards, what comes before and after the branch changes places.
                int fr = against ? r->sgn_after : r->sgn_before, to = against ? r->sgn_before : r->sgn_after;
                if (r->zkind > 1)
                    fr *= 2, to *= 2;
                TefxFd *f = tefx_new_fd(p, F, uv, fr, to);
                std::memcpy(f->w, r->nB, sizeof f->w);
                f->ip0[0] = f->ip0[1] = 0;
                if (code == 3) {
                    f->te = nullptr;
                    f->x = 1.0;
                    f->d = kTefxUnset;
                } else {
                    f->te = (code == 1 || code == -1) ? bte : nullptr;
                    f->x = sd;
                    f->d = f->te ? et : kTefxUnset;
                }
                // The point owns its branch record from here on.
                if (r == br)
                    br = r->next;
                // Taken out of the list, the record escapes the call that frees the remaining
                // branches at the end.
                if (r->prev)
                    r->prev->next = r->next;
                if (r->next)
                    r->next->prev = r->prev;
                r->next = r->prev = nullptr;
                p->sing = r;
                tefx_link_before(out, p, static_cast<TefxPt *>(nullptr));
            }
        }
        (void)take;
        r = n;
    }
    nux_db_xss_sing_pt_lst(reinterpret_cast<void **>(&br));
    tefx_sort(out);
}

} // namespace

extern "C" {

// Chooses the road: an edge without a 3D curve goes to the collapsed side, a single straight
// segment against a plane to the line road, all else to the general road, which also steps in when
// the line road gives up. The caller owns the ring. A null edge or face gives flag 1.
void nux_x_te_face_eps(NUX_TEDGE *te, NUX_FACE *F, double tol, NUX_TEFXDP **ring, int *flag, int *status)
{
    // Nothing is intersected more finely than the kernel's own distance tolerance.
    if (tol < NUX_tol_dist)
        tol = NUX_tol_dist;
    if (ring)
        *ring = nullptr;
    if (flag)
        *flag = 0;
    if (status)
        *status = 0;
    int fl = 0, st = 0;
    TefxPt *out = nullptr;
    if (!te || !F) {
        if (flag)
            *flag = 1;
        return;
    }
    if (!nux_edge_of_te(te)) {
        double Q[3];
        const int side = nux_q_te_sing(te, 0, Q);
        if (side)
            tefx_sing(te, F, tol, side, Q, &out, &fl, &st);
    } else {
        TefxCtx c;
        if (tefx_ctx(c, te, F, tol) && c.S) {
            NUX_SPLINE *line = tefx_line_bs(c.E);
            if (!(line && tefx_planar(c.S) && tefx_line_pln(c, line, &out, &st)))
                tefx_general(c, &out, &st);
        }
    }
    // A ring is never handed out together with a nonzero status.
    if (st)
        nux_db_tefxdpl(&out);
    if (flag)
        *flag = fl;
    if (status)
        *status = st;
    // Without a place to put the ring it is freed here.
    if (ring)
        *ring = out;
    else
        nux_db_tefxdpl(&out);
}

// The boundary points alone, unmerged, so codes may still be 100. The return value and *ring are
// the same ring, to be freed once. An edge without a 3D curve gives null with flag and status at
// 0.
NUX_TEFXDP *nux_x_te_bnd_eps(NUX_TEDGE *te, NUX_FACE *F, double tol, NUX_TEFXDP **ring, int *flag,
                             int *status)
{
    if (ring)
        *ring = nullptr;
    if (flag)
        *flag = 0;
    if (status)
        *status = 0;
    TefxCtx c;
    if (!te || !F || !tefx_ctx(c, te, F, tol < NUX_tol_dist ? NUX_tol_dist : tol))
        return nullptr;
    TefxPt *out = nullptr;
    int fl = 0, st = 0;
    tefx_bnd_pts(c, &out, &fl, &st);
    if (flag)
        *flag = fl;
    if (status)
        *status = st;
    if (ring)
        *ring = out;
    return out;
}

// Works the boundary points into a ring the caller already has. It does nothing when *status is
// set on entry, and *mode is written only on failure, so the caller must preset it.
void nux_tefx_bnd(NUX_TEDGE *te, int *status, NUX_TEFXDP **work, NUX_FACE *F, double tol, int *mode)
{
    if (!status || *status || !work)
        return;
    TefxCtx c;
    if (!te || !F || !tefx_ctx(c, te, F, tol < NUX_tol_dist ? NUX_tol_dist : tol) || !c.S)
        return;
    int m = 0;
    tefx_bnd_step(c, status, work, &m);
    if (m && mode)
        *mode = m;
}

} // extern "C"
