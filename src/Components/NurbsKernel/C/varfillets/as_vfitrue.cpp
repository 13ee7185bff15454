// True-up where one or two variable fillets end on a common face: the
// rails, their parameter curves and the fillets' boundaries are moved by
// the least local change so that they all pass through one point of the
// face. Everything is done on copies and committed only at the end.
#include "NurbsKernel/C/varfillets/as_vfi.h"

#include <cmath>
#include <initializer_list>
#include <cstring>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfops.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

namespace {

// For a curve just its first spline is returned, so the true-up works on that spline alone.
NUX_SPLINE *vfitrue_bs(void *obj)
{
    if (!obj)
        return nullptr;
    const int id = nux_id_object(obj);
    if (id == NUX_SPLINE_ID)
        return static_cast<NUX_SPLINE *>(obj);
    return id == NUX_CURVE_ID ? static_cast<NUX_CURVE *>(obj)->bs0 : nullptr;
}

// The pointers lead into b itself, so writing through them edits the spline. Collect them after
// any knot insertion, as that changes the set of control points.
std::vector<double *> vfitrue_points(NUX_SPLINE *b)
{
    std::vector<double *> v;
    for (NUX_CNODE *n = b->node0; n && n->Pw; n = n->next)
        v.push_back(n->Pw);
    return v;
}

// Inserts knots on both sides of x. The shape stays the same, but the control points that act at x
// then reach less far, which keeps the later correction local.
void vfitrue_localise(NUX_SPLINE *b, double x)
{
    double d[2];
    // At an end of the domain one of the two intervals would have no length, so nothing is
    // inserted.
    if (nux_domain(b, d) != 0 || std::fabs(x - d[0]) < NUX_tol_mach10 || std::fabs(x - d[1]) < NUX_tol_mach10)
        return;
    const int p = b->m;
    // With domain [0,1], x = 0.4 and m = 3 the new knots are 0.1, 0.2, 0.3 below x and 0.55, 0.7,
    // 0.85 above it.
    for (int i = 1; i <= p; ++i)
        nux_bs_add_kn_eps(d[0] + (x - d[0]) * i / (p + 1), 1, b, NUX_tol_mach10);
    for (int i = 1; i <= p; ++i)
        nux_bs_add_kn_eps(x + (d[1] - x) * i / (p + 1), 1, b, NUX_tol_mach10);
}

// Values at x of the basis functions of b's knots, one per control point
// of sc (a scalar spline on them), found by setting one coefficient at a time.
std::vector<double> vfitrue_basis(NUX_SPLINE *sc, double x)
{
    std::vector<double *> c = vfitrue_points(sc);
    std::vector<double> B(c.size(), 0.0);
    for (double *w : c) {
        w[0] = 0.0;
        // Unit weights make the denominator constant, so the values found are those of the plain
        // basis.
        if (sc->rat)
            w[1] = 1.0;
    }
    for (size_t i = 0; i < c.size(); ++i) {
        c[i][0] = 1.0;
        // Coefficients are changed behind the spline's back, so it must be told before it is
        // evaluated again.
        nux_bs_changed(sc, NUX_CHG_BOX | NUX_CHG_DERIVED);
        double v[2];
        B[i] = nux_evalb1_0(x, sc, v) < 0 ? 0.0 : v[0];
        // Back to zero, so that the next round again has a single nonzero coefficient.
        c[i][0] = 0.0;
    }
    return B;
}

// Least change of b's control points that puts b(x) on G.
bool vfitrue_constrain(NUX_SPLINE *b, double x, const double *G)
{
    // A scalar spline on b's knots serves to read off the basis values; b itself is not touched
    // until all checks have passed.
    NUX_SPLINE *sc = nux_bld_bskn(b, 1, nullptr, nullptr, b->ctype, 0, b->form, NUX_tol_mach10);
    if (!sc)
        return false;
    std::vector<double> B = vfitrue_basis(sc, x);
    nux_delete(&sc);
    std::vector<double *> P = vfitrue_points(b);
    if (P.size() != B.size())
        return false;
    double sigma = 0.0;
    for (double v : B)
        sigma += v * v;
    double X[4];
    if (sigma <= 0.0 || nux_eval1_0(x, b, X) < 0)
        return false;
    // Shares proportional to B[i] give the smallest total change. For a non-rational b with B =
    // (0.25, 0.5, 0.25) sigma is 0.375 and the factors are 2/3, 4/3, 2/3; weighted by B they add
    // up to 1, so b(x) moves by exactly G - X.
    for (size_t i = 0; i < P.size(); ++i) {
        // With rat -1 the stored coordinates are already multiplied by the weight, so the shift
        // has to be multiplied as well.
        const double w = b->rat == -1 ? P[i][b->dim] : 1.0;
        for (int k = 0; k < b->dim; ++k)
            P[i][k] += w * B[i] / sigma * (G[k] - X[k]);
    }
    nux_bs_changed(b, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
    return true;
}

// Shifts the edge of A at maximum v (k = 1) or minimum v (k = 0) so that its point at u = c heads
// for X. The shares over u follow the same rule as in vfitrue_constrain. A failure can leave A
// half changed, so it must be a working copy.
bool vfitrue_row_move(NUX_SURFACE *A, int k, double c, const double *X)
{
    double d[4];
    if (nux_domain(A, d) != 0)
        return false;
    NUX_SPLINE *sc = nux_bld_bs_srf_u(A, 1);
    if (!sc)
        return false;
    std::vector<double> B = vfitrue_basis(sc, c);
    nux_delete(&sc);
    double Q[4];
    if (nux_eval2_0(c, k ? d[3] : d[1], A, Q) < 0)
        return false;
    double sigma = 0.0;
    for (double v : B)
        sigma += v * v;
    if (sigma <= 0.0)
        return false;
    const bool hom = A->ratu == -1 || A->ratv == -1;
    size_t i = 0;
    for (NUX_SNODE *col = A->node0; col && col->Pw && i < B.size(); col = col->unext, ++i) {
        std::vector<NUX_SNODE *> rows;
        for (NUX_SNODE *n = col; n && n->Pw; n = n->vnext)
            rows.push_back(n);
        if (rows.size() < 2)
            return false;
        NUX_SNODE *edge = k ? rows.back() : rows.front();
        NUX_SNODE *nb = k ? rows[rows.size() - 2] : rows[1];
        // The edge row and its neighbour get the same shift, which preserves their difference and
        // with it the slope of the surface across the edge.
        for (NUX_SNODE *n : {edge, nb}) {
            const double w = hom ? n->Pw[A->dim] : 1.0;
            for (int j = 0; j < 3; ++j)
                n->Pw[j] += w * B[i] / sigma * (X[j] - Q[j]);
        }
    }
    nux_srf_drop_derived(A);
    return true;
}

// te is borrowed from the face, while crv belongs to the work record until commit hands it to the
// edge.
struct vfitrue_edge {
    NUX_TEDGE *te;
    NUX_CURVE *crv;
};

// New 3D curves of the face's trimming edges along side k of A.
bool vfitrue_edges(NUX_FACE *F, NUX_SURFACE *A, int k, std::vector<vfitrue_edge> &out)
{
    double d[4];
    // A bare surface or a face without an outer boundary has no edges to renew, which counts as
    // success.
    if (!F || !F->ob || nux_domain(A, d) != 0)
        return true;
    const double vs = k ? d[3] : d[1];
    NUX_TEDGE *te = F->ob->te0;
    if (!te)
        return true;
    do {
        double lo[2], hi[2];
        if (!te->pedge || !nux_box(te->pedge) || nux_box_get(te->pedge, lo, hi) != 0)
            break;
        // The parameter curve lies on the moved side when both v limits of its box coincide with
        // that side.
        if (std::fabs(lo[1] - vs) <= NUX_tol_mach10 && std::fabs(hi[1] - vs) <= NUX_tol_mach10) {
            double pd[2], S[2], E[2];
            if (nux_domain(te->pedge, pd) != 0 || nux_eval1_0(pd[0], te->pedge, S) < 0 ||
                nux_evalb1_0(pd[1], te->pedge, E) < 0)
                return false;
            double us = S[0], ue = E[0];
            // An edge running against u has its limits swapped for the trim, and the curve is
            // turned round afterwards.
            const bool back = ue < us;
            if (back)
                std::swap(us, ue);
            NUX_CURVE *iso = nux_crv_srf_v(vs, A, nullptr);
            double id[2];
            if (!iso || nux_domain(iso, id) != 0)
                return false;
            // The trim is skipped when the edge already spans the whole isoparametric curve.
            if (!(us <= id[0] + NUX_tol_knot && ue >= id[1] - NUX_tol_knot)) {
                NUX_CURVE *t = nux_crv_trim(iso, us, ue);
                nux_delete(&iso);
                if (!t)
                    return false;
                iso = t;
            }
            if (back)
                nux_crv_rev_dir(iso);
            // The new curve takes the parameter range of pedge. This comes before the revedge
            // reversal, while the curve still runs the way pedge does.
            nux_crv_chv_ln(iso, pd[0], pd[1]);
            if (te->revedge)
                nux_crv_rev_dir(iso);
            out.push_back({te, iso});
        }
        te = te->next;
    } while (te && te != F->ob->te0);
    return true;
}

// Exchanges the contents of two objects of one class (a spline keeps its
// place in its ring).
void vfitrue_swap(void *a, void *b)
{
    // Contents are exchanged instead of pointers, so the addresses the caller holds stay valid and
    // show the new geometry.
    const int id = nux_id_object(a);
    if (id == NUX_SURFACE_ID) {
        std::swap(*static_cast<NUX_SURFACE *>(a), *static_cast<NUX_SURFACE *>(b));
    } else if (id == NUX_CURVE_ID) {
        std::swap(*static_cast<NUX_CURVE *>(a), *static_cast<NUX_CURVE *>(b));
    } else if (id == NUX_SPLINE_ID) {
        NUX_SPLINE *x = static_cast<NUX_SPLINE *>(a), *y = static_cast<NUX_SPLINE *>(b);
        std::swap(*x, *y);
        // The full swap also exchanged the ring links. Swapping them back keeps both splines
        // between their old neighbours, which still point at these addresses.
        std::swap(x->next, y->next);
        std::swap(x->prev, y->prev);
    }
}

// Collects the changes as a transaction: without commit the destructor throws the copies and new
// edge curves away and the originals stay as they were. After commit the copies hold the old
// contents, so the same destructor frees those.
struct vfitrue_work {
    std::vector<std::pair<void *, void *>> copies; // (original, copy)
    std::vector<vfitrue_edge> edges;
    void *copy(void *obj)
    {
        void *c = nux_copy(obj);
        if (c)
            copies.push_back({obj, c});
        return c;
    }
    ~vfitrue_work()
    {
        for (auto &p : copies)
            nux_delete(&p.second);
        for (auto &e : edges)
            nux_delete(&e.crv);
    }
    void commit()
    {
        for (auto &p : copies)
            vfitrue_swap(p.first, p.second);
        for (auto &e : edges) {
            // The edge's former curve is replaced and has to be deleted first.
            if (e.te->edge)
                nux_delete(&e.te->edge);
            e.te->edge = e.crv;
            // Ownership has passed to the edge; clearing the pointer keeps the destructor from
            // deleting the installed curve.
            e.crv = nullptr;
        }
    }
};

// One side: rail through X at c, pcrv through uv moved to c, fillet
// boundary through X.
bool vfitrue_side(vfitrue_work &w, NUX_FACE *F, NUX_SURFACE *A, void *rail, void *pcrv, double c, const double *X,
                  const double *uv)
{
    NUX_SURFACE *Ac = static_cast<NUX_SURFACE *>(w.copy(A));
    NUX_SPLINE *rb = vfitrue_bs(w.copy(rail)), *pb = vfitrue_bs(w.copy(pcrv));
    if (!Ac || !rb || !pb)
        return false;
    // vfitrue_row_move shifts the two rows next to the edge. On a surface with just two rows that
    // would move the far edge too, so the degree is raised first.
    if (Ac->mv == 2 && !nux_srf_deg_up(Ac, 1))
        return false;
    vfitrue_localise(rb, c);
    if (!vfitrue_constrain(rb, c, X))
        return false;
    // s is where the parameter curve comes closest to uv, which need not be the rail's parameter
    // c.
    double s = 0.0;
    if (rma_clspt_crv(pb, uv, 20, &s) != 0)
        return false;
    vfitrue_localise(pb, s);
    if (!vfitrue_constrain(pb, s, uv))
        return false;
    // The curve is reparametrised so that it meets uv at c, in step with the rail. This needs s
    // and c well inside the domain and is skipped when they already agree.
    double d[2];
    if (nux_domain(pb, d) == 0 && std::fabs(s - c) >= NUX_tol_knot && std::fabs(s - d[0]) > NUX_tol_dist &&
        std::fabs(s - d[1]) > NUX_tol_dist && std::fabs(c - d[0]) > NUX_tol_dist && std::fabs(c - d[1]) > NUX_tol_dist)
        nux_bs_s_to_t(pb, s, c);
    nux_bs_changed(pb, NUX_CHG_BOX);
    double ad[4], Pmax[4], Pmin[4];
    if (nux_domain(Ac, ad) != 0 || nux_eval2_0(c, ad[3], Ac, Pmax) < 0 || nux_eval2_0(c, ad[1], Ac, Pmin) < 0)
        return false;
    // Of the two v edges, the one whose point at u = c lies nearer X is moved; a tie goes to the
    // maximum side.
    const int k = nux_v_dist2(Pmax, X, 3) <= nux_v_dist2(Pmin, X, 3) ? 1 : 0;
    return vfitrue_row_move(Ac, k, c, X) && vfitrue_edges(F, Ac, k, w.edges);
}

} // namespace

extern "C" {

// Returns 0 on success and -1 on failure. Nothing is committed until both sides have succeeded, so
// on -1 the fillets, rails and parameter curves, as well as uv and point, are unchanged. A null
// fillet2 means that one fillet ends here.
int as_vfi_true_up(void *fillet1, void *fillet2, void *base, void *pcrv1, void *pcrv2, void *rail1, void *rail2,
                   double c1, double c2, double *uv, double *point)
{
    NUX_FACE *Bf, *F1, *F2 = nullptr;
    NUX_SURFACE *Bs, *A1, *A2 = nullptr;
    const bool two = fillet2 != nullptr;
    if (!as_vfi_obj_get_fsrf(base, 1, &Bf, &Bs) || !as_vfi_obj_get_fsrf(fillet1, 1, &F1, &A1) ||
        (two && !as_vfi_obj_get_fsrf(fillet2, 1, &F2, &A2)) || !rail1 || !pcrv1 || (two && (!rail2 || !pcrv2)))
        return -1;
    double R1[4], T1[4], R2[4], T2[4], X[3], N[3];
    if (nux_eval1_1(c1, rail1, R1, T1) < 0 || (two && nux_eval1_1(c2, rail2, R2, T2) < 0))
        return -1;
    // Two rails meet halfway between their points, so neither has to take the whole correction.
    if (two)
        nux_V_mid(R1, R2, X, 3);
    else
        nux_V_copy(R1, X, 3);
    double q[2];
    // The common point must lie on the base, so X is replaced by the surface point at the closest
    // parameters q.
    if (rma_clspt_srf(Bs, X, 0, q) < 0 || nux_eval2_0normal(q[0], q[1], Bs, 0, X, N) < 0)
        return -1;
    for (int s = 0; s < (two ? 2 : 1); ++s) {
        const double *T = s == 0 ? T1 : T2;
        double t[3], u3[3];
        nux_V_AmbB(T, nux_v_dot(T, N, 3), N, t, 3);
        // u3 itself is not needed; the call tests that the rail has a direction within the tangent
        // plane. A rail that runs along the normal is refused.
        if (!nux_V_unit_eps(t, u3, 3, NUX_tol_mach10))
            return -1;
    }
    vfitrue_work w;
    if (!vfitrue_side(w, F1, A1, rail1, pcrv1, c1, X, q))
        return -1;
    if (two && !vfitrue_side(w, F2, A2, rail2, pcrv2, c2, X, q))
        return -1;
    w.commit();
    // The face's stored box no longer fits the moved surface. F1 is null when the fillet is a bare
    // surface.
    if (F1)
        nux_boxdel(F1);
    if (F2)
        nux_boxdel(F2);
    uv[0] = q[0];
    uv[1] = q[1];
    nux_V_copy(X, point, 3);
    return 0;
}

} // extern "C"
