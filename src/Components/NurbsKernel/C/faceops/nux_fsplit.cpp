// Loop surgery for cutting faces.
#include "NurbsKernel/C/faceops/nux_fsplit.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/topology/nux_topnav.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_ptface.h"

namespace {

// The first or last spline of a curve or spline.
NUX_SPLINE *fspl_end_bs(void *crv, int end)
{
    if (!crv)
        return nullptr;
    const int id = nux_id_object(crv);
    if (id == NUX_SPLINE_ID)
        return static_cast<NUX_SPLINE *>(crv);
    if (id != NUX_CURVE_ID)
        return nullptr;
    NUX_CURVE *c = static_cast<NUX_CURVE *>(crv);
    NUX_SPLINE *s = c->bs0;
    if (end && s)
        for (int i = 1; i < c->nbs && s->next; ++i)
            s = s->next;
    return s;
}

// A curve's point at its start (end 0) or end.
bool fspl_end_pt(void *crv, int end, double *P)
{
    double d[2];
    P[0] = P[1] = P[2] = 0.0;
    return crv && nux_domain(crv, d) == 0 && nux_eval1_0(end ? d[1] : d[0], crv, P) >= 0;
}

void fspl_rev(void *c)
{
    if (!c)
        return;
    if (nux_id_object(c) == NUX_CURVE_ID)
        nux_crv_rev_dir(static_cast<NUX_CURVE *>(c));
    else if (nux_id_object(c) == NUX_SPLINE_ID)
        nux_bs_rev_dir(static_cast<NUX_SPLINE *>(c));
}

// The trimming edges of a ring from te0, in order.
std::vector<NUX_TEDGE *> fspl_ring(NUX_TEDGE *te0)
{
    std::vector<NUX_TEDGE *> v;
    for (NUX_TEDGE *e = te0; e;) {
        v.push_back(e);
        e = e->next;
        if (e == te0)
            break;
    }
    return v;
}

void fspl_own(NUX_TEDGE *te0, NUX_BOUNDARY *owner)
{
    for (NUX_TEDGE *e : fspl_ring(te0))
        e->owner = owner;
}

// p -> q and r -> s, with q's start and r's end moved onto p's end and s's
// start in the parameter plane.
void fspl_splice(NUX_TEDGE *p, NUX_TEDGE *q, NUX_TEDGE *r, NUX_TEDGE *s)
{
    double P[3], S[3];
    if (fspl_end_pt(p->pedge, 1, P))
        nux_crv_mod_soe(q->pedge, 0, 0.0, P);
    if (fspl_end_pt(s->pedge, 0, S))
        nux_crv_mod_soe(r->pedge, 1, 0.0, S);
    if (q->owner)
        nux_boxdel(q->owner);
    if (r->owner)
        nux_boxdel(r->owner);
    p->next = q;
    q->prev = p;
    r->next = s;
    s->prev = r;
}

// Appends bnd to the face's ring of loops.
void fspl_append_bnd(NUX_FACE *F, NUX_BOUNDARY *bnd)
{
    bnd->owner = F;
    if (!F->ob) {
        F->ob = bnd;
        bnd->next = bnd->prev = bnd;
        return;
    }
    NUX_BOUNDARY *last = F->ob->prev;
    bnd->prev = last;
    bnd->next = F->ob;
    last->next = bnd;
    F->ob->prev = bnd;
}

void fspl_unlink_bnd(NUX_BOUNDARY *bnd)
{
    NUX_FACE *F = bnd->owner;
    NUX_BOUNDARY *nx = bnd->next != bnd ? bnd->next : nullptr;
    if (bnd->prev && bnd->prev != bnd)
        bnd->prev->next = bnd->next;
    if (nx)
        nx->prev = bnd->prev;
    if (F && F->ob == bnd)
        F->ob = nx;
    bnd->next = bnd->prev = bnd;
}

// Moves the holes of F (other than keep) whose first point lies inside
// loop o to F2; false when the inside test raised a doubt.
bool fspl_move_holes(NUX_FACE *F, NUX_BOUNDARY *keep, NUX_BOUNDARY *o, NUX_FACE *F2, int *status)
{
    std::vector<NUX_BOUNDARY *> holes;
    for (NUX_BOUNDARY *x = F->ob ? F->ob->next : nullptr; x && x != F->ob; x = x->next)
        if (x != keep)
            holes.push_back(x);
    for (NUX_BOUNDARY *x : holes) {
        double P[3];
        if (!x->te0 || !fspl_end_pt(x->te0->pedge, 0, P))
            continue;
        int doubt = 0;
        const int in = nux_q_uv_bnd(P[0], P[1], o->te0, 1, &doubt);
        if (doubt) {
            if (status)
                *status = 1;
            return false;
        }
        if (in > 0) {
            fspl_unlink_bnd(x);
            fspl_append_bnd(F2, x);
        }
    }
    return true;
}

// The face's surface cut down to its outer loop's (u, v) box.
void fspl_trim(NUX_FACE *F)
{
    NUX_SURFACE *S = (F->srf && nux_id_object(F->srf) == NUX_SURFACE_ID) ? static_cast<NUX_SURFACE *>(F->srf)
                                                                          : nullptr;
    if (!S || !F->ob)
        return;
    nux_boxdel(F->ob);
    nux_mmbox *bx = nux_box(F->ob);
    if (!bx || !bx->min || !bx->max)
        return;
    double u0 = bx->min[0], u1 = bx->max[0], v0 = bx->min[1], v1 = bx->max[1];
    if (rma_shrink_srf_domain(S, &u0, &u1, &v0, &v1) != 0)
        return;
    const double a[2] = {u0, v0}, b[2] = {u1, v1};
    nux_srf_sub_trim(a, b, S);
}

void fspl_face_box(NUX_FACE *F)
{
    nux_mmbox *sb = F->srf ? nux_box(F->srf) : nullptr;
    if (!sb)
        return;
    if (!F->box)
        F->box = nux_bld_mmbox(3);
    nux_box_copy(sb, F->box, 3);
}

// Both sides of a cut marked -2 become 1 once they lie in different loops.
bool fspl_part_slits(NUX_BOUNDARY *L, int *status)
{
    for (NUX_TEDGE *m : fspl_ring(L->te0)) {
        int st = 0;
        const int g = m->gcon == -2 ? -2 : nux_gcon_of_te(m, &st);
        if (st) {
            if (status)
                *status = st;
            return false;
        }
        if (g == -2 && m->twin && m->twin->owner != L)
            m->gcon = m->twin->gcon = 1;
    }
    return true;
}

void fspl_swap_rings(NUX_BOUNDARY *A, NUX_BOUNDARY *B)
{
    std::swap(A->te0, B->te0);
    std::swap(A->box, B->box);
    std::swap(A->btype, B->btype);
    fspl_own(A->te0, A);
    fspl_own(B->te0, B);
}

// The part of a curve before parameter t (the curve keeps the rest); null
// when t is not inside.
void *fspl_front(void *crv, double t)
{
    void *f = crv ? nux_divide1(crv, t) : nullptr;
    return f == crv ? nullptr : f;
}

// The pedge parameter at which x is divided where its 3D curve is divided
// at t, the point P there: the same parameter, unless its image on the
// face's surface misses P by more than the edge's tolerances (a pedge that
// follows its edge's path at a rate of its own, as the chains of conics
// along a two-face sphere's seam do, by up to 0.3% of its radius): then
// the parameter whose image comes nearest P. Cut at the same
// parameter, the piece ended off the vertex, and moving its end onto the
// vertex bent it off the edge inside.
double fspl_pedge_cut(NUX_TEDGE *x, double t, const double *P)
{
    const double s0 = x->revedge ? -t : t;
    NUX_FACE *F = x->owner ? x->owner->owner : nullptr;
    double d[2];
    if (!F || !F->srf || nux_domain(x->pedge, d) != 0 || !(d[1] > d[0]))
        return s0;
    auto miss = [&](double s) {
        double uv[3], S[4];
        if (nux_eval1_0(s, x->pedge, uv) < 0 || nux_eval2_0(uv[0], uv[1], F->srf, S) < 0)
            return HUGE_VAL;
        return std::sqrt((S[0] - P[0]) * (S[0] - P[0]) + (S[1] - P[1]) * (S[1] - P[1]) + (S[2] - P[2]) * (S[2] - P[2]));
    };
    const double m0 = miss(s0);
    if (!(m0 > std::fmax(x->pe_tol + x->e_tol, NUX_tol_dist)))
        return s0;
    // samples over the domain, strictly inside, then the best one refined
    const double L = d[1] - d[0], b = L * NUX_tol_knot * 2;
    const double lo = d[0] + b, hi = d[1] - b;
    if (!(hi > lo))
        return s0;
    const int n = 64;
    double sb = s0, bm = m0;
    for (int i = 0; i <= n; ++i) {
        const double si = lo + (hi - lo) * i / n, m = miss(si);
        if (m < bm) {
            bm = m;
            sb = si;
        }
    }
    // golden section about the best point, a sample's width each way
    const double h = (hi - lo) / n;
    double a = std::fmax(lo, sb - h), c = std::fmin(hi, sb + h);
    const double g = 0.6180339887498949;
    double x1 = c - g * (c - a), x2 = a + g * (c - a), f1 = miss(x1), f2 = miss(x2);
    for (int it = 0; it < 100 && c - a > NUX_tol_knot * L; ++it) {
        if (f1 < f2) {
            c = x2;
            x2 = x1;
            f2 = f1;
            x1 = c - g * (c - a);
            f1 = miss(x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + g * (c - a);
            f2 = miss(x2);
        }
    }
    const double s = f1 < f2 ? x1 : x2;
    return std::fmin(f1, f2) < bm ? s : sb;
}

// A pedge piece over [a, b] in parameter order moved linearly onto [a2, b2].
void fspl_reparam(void *crv, double a2, double b2)
{
    if (nux_id_object(crv) == NUX_SPLINE_ID)
        nux_bs_chv_ln(static_cast<NUX_SPLINE *>(crv), a2, b2);
    else if (nux_id_object(crv) == NUX_CURVE_ID)
        nux_crv_chv_ln(static_cast<NUX_CURVE *>(crv), a2, b2);
}

// Divides te and its twin at t of their 3D curve. In each, the new edge
// holds the part before t on the 3D curve and the old one keeps the rest,
// so new pairs with new and old with old.
bool fspl_divide(NUX_TEDGE *te, double t)
{
    NUX_TEDGE *tw = te->twin;
    NUX_TEDGE *H = te->edge ? te : tw;
    if (!H || !H->edge || !te->pedge || (tw && !tw->pedge))
        return false;
    NUX_TEDGE *sides[2] = {te, tw};
    // every curve must hold its cut strictly inside before any is cut
    auto inside = [](void *c, double x) {
        double d[2];
        if (nux_domain(c, d) != 0)
            return false;
        const double b = std::fabs(d[1] - d[0]) * NUX_tol_knot;
        return x > d[0] + b && x < d[1] - b;
    };
    if (!inside(H->edge, t))
        return false;
    for (NUX_TEDGE *x : sides)
        if (x && !inside(x->pedge, x->revedge ? -t : t))
            return false;
    double P[4];
    const bool haveP = nux_eval1_0(t, H->edge, P) >= 0;
    double cuts[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        if (sides[k]) {
            const double s0 = sides[k]->revedge ? -t : t;
            cuts[k] = haveP ? fspl_pedge_cut(sides[k], t, P) : s0;
            if (!inside(sides[k]->pedge, cuts[k]))
                cuts[k] = s0;
        }
    void *Eb = fspl_front(H->edge, t);
    void *fronts[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k)
        if (sides[k]) {
            const double s0 = sides[k]->revedge ? -t : t;
            double d[2];
            const bool moved = cuts[k] != s0 && nux_domain(sides[k]->pedge, d) == 0;
            fronts[k] = fspl_front(sides[k]->pedge, cuts[k]);
            // the pieces keep the 3D curve's parameter rule: the cut goes
            // to s0, the far ends stay
            if (moved && fronts[k]) {
                fspl_reparam(fronts[k], d[0], s0);
                fspl_reparam(sides[k]->pedge, s0, d[1]);
            }
        }
    if (!Eb || !fronts[0] || (tw && !fronts[1]))
        return false;
    NUX_TEDGE *made[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
        NUX_TEDGE *x = sides[k];
        if (!x)
            continue;
        void *e3 = x == H ? Eb : nullptr;
        NUX_TEDGE *nw;
        if (!x->revedge) {
            nw = nux_bld_te(x, nullptr, x->owner, e3, x->e_tol, 0, -1, x->mono, fronts[k], x->pe_tol, nullptr);
        } else {
            // the pedge runs against the 3D curve: its front is the 3D rest
            nw = nux_bld_te(nullptr, x, x->owner, e3, x->e_tol, 1, -1, x->mono, x->pedge, x->pe_tol, nullptr);
            x->pedge = fronts[k];
        }
        x->gcon = -1;
        if (x->owner)
            nux_boxdel(x->owner);
        made[k] = nw;
    }
    if (made[0] && made[1]) {
        made[0]->twin = made[1];
        made[1]->twin = made[0];
    }
    return true;
}

NUX_FACE *fspl_new_face(NUX_FACE *F, NUX_BOUNDARY *ob)
{
    void *srf = F->srf ? nux_copy(F->srf) : nullptr;
    NUX_FACE *F2 = nux_bld_face(F->next ? F->next : F, F, F->owner, srf, F->flipnorm, F->ftype, ob);
    return F2;
}

// Whether a's pedge ends where b's begins.
bool fmrg_meet(NUX_TEDGE *a, NUX_TEDGE *b)
{
    double P[3], Q[3];
    return fspl_end_pt(a->pedge, 1, P) && fspl_end_pt(b->pedge, 0, Q) && nux_q_dist(P, Q, NUX_tol_knot, 2);
}

// Gaps between consecutive edges of a ring.
int fmrg_gaps(NUX_TEDGE *te0)
{
    int g = 0;
    for (NUX_TEDGE *e : fspl_ring(te0))
        g += !fmrg_meet(e, e->next);
    return g;
}

bool fmrg_is_merge_edge(NUX_TEDGE *e, NUX_FACE *G)
{
    NUX_TEDGE *tw = e->twin;
    if (!tw || !tw->owner || tw->owner->owner != G)
        return false;
    int st = 0;
    return nux_gcon_of_te(e, &st) > 0 && !st && nux_te_on_srf_e(e) == -1;
}

// Takes e out of its loop; the ring closes over the gap.
void fmrg_unlink_te(NUX_TEDGE *e)
{
    NUX_BOUNDARY *L = e->owner;
    if (e->next == e || !e->next) {
        if (L && L->te0 == e)
            L->te0 = nullptr;
    } else {
        e->prev->next = e->next;
        e->next->prev = e->prev;
        if (L && L->te0 == e)
            L->te0 = e->next;
    }
    e->next = e->prev = e;
    e->owner = nullptr;
}

std::vector<NUX_BOUNDARY *> fmrg_bnds(NUX_FACE *f)
{
    std::vector<NUX_BOUNDARY *> v;
    for (NUX_BOUNDARY *b = f->ob; b;) {
        v.push_back(b);
        b = b->next;
        if (b == f->ob)
            break;
    }
    return v;
}

// Splits every loop of f that holds several chains into one loop per chain.
void fmrg_separate(NUX_FACE *f)
{
    for (NUX_BOUNDARY *b : fmrg_bnds(f)) {
        while (b->te0 && fmrg_gaps(b->te0) > 1) {
            NUX_TEDGE *first = b->te0, *last = b->te0;
            while (fmrg_meet(first->prev, first) && first->prev != b->te0)
                first = first->prev;
            while (fmrg_meet(last, last->next))
                last = last->next;
            NUX_TEDGE *before = first->prev, *after = last->next;
            before->next = after;
            after->prev = before;
            first->prev = last;
            last->next = first;
            b->te0 = after;
            NUX_BOUNDARY *nb = nux_bld_bnd(nullptr, nullptr, nullptr, 0, first);
            fspl_own(first, nb);
            fspl_append_bnd(f, nb);
        }
    }
}

// The first and last edge of a ring holding one open chain.
void fmrg_chain_ends(NUX_TEDGE *te0, NUX_TEDGE **first, NUX_TEDGE **last)
{
    *first = *last = nullptr;
    for (NUX_TEDGE *e : fspl_ring(te0))
        if (!fmrg_meet(e, e->next)) {
            *last = e;
            *first = e->next;
            return;
        }
}

// Joins open chains whose ends meet into closed loops.
void fmrg_join(NUX_FACE *f)
{
    std::vector<NUX_BOUNDARY *> bs = fmrg_bnds(f);
    for (size_t i = 0; i < bs.size(); ++i) {
        NUX_BOUNDARY *B = bs[i];
        for (bool again = true; again && B->te0 && fmrg_gaps(B->te0) == 1;) {
            again = false;
            NUX_TEDGE *bf, *bl;
            fmrg_chain_ends(B->te0, &bf, &bl);
            for (size_t j = 1; j < bs.size() && !again; ++j) {
                NUX_BOUNDARY *C = bs[(i + j) % bs.size()];
                if (!C->te0 || fmrg_gaps(C->te0) != 1)
                    continue;
                NUX_TEDGE *cf, *cl;
                fmrg_chain_ends(C->te0, &cf, &cl);
                if (!fmrg_meet(bl, cf))
                    continue;
                fspl_own(C->te0, B);
                fspl_splice(cl, bf, bl, cf);
                C->te0 = nullptr;
                again = true;
            }
        }
    }
}

// Divides a collapsed side (a pedge without a 3D curve on either twin) at
// t of its pedge: a curve through a pole meets the side there. The new
// edge holds the part before t; the piece ending at t comes back.
NUX_TEDGE *fspl_div_collapsed(double t, NUX_TEDGE *te, int *status)
{
    double d[2];
    if (nux_domain(te->pedge, d) != 0) {
        nux_error(6958, 2, NUX_ERR_NO_CONVERGENCE, 2, status);
        return nullptr;
    }
    const double tol = NUX_tol_knot;
    if (t < d[0] - tol || t > d[1] + tol) {
        nux_error(6958, 1, NUX_ERR_NO_CONVERGENCE, 2, status);
        return nullptr;
    }
    if (std::fabs(t - d[0]) <= tol)
        return te->prev;
    if (std::fabs(t - d[1]) <= tol)
        return te;
    void *front = fspl_front(te->pedge, t);
    if (!front)
        return nullptr;
    NUX_TEDGE *nw = nux_bld_te(te, nullptr, te->owner, nullptr, te->e_tol, 0, -1, te->mono, front, te->pe_tol, nullptr);
    if (te->owner)
        nux_boxdel(te->owner);
    return nw;
}

} // namespace

extern "C" {

int nux_crv_mod_soe(void *crv, int end, double tol, const double *point)
{
    double P[3];
    NUX_SPLINE *bs = fspl_end_bs(crv, end);
    if (!bs || !point || !fspl_end_pt(crv, end, P))
        return 0;
    const int d = bs->dim;
    double dist2 = 0.0;
    for (int i = 0; i < d && i < 3; ++i)
        dist2 += (P[i] - point[i]) * (P[i] - point[i]);
    if (tol > 0.0 && std::sqrt(dist2) < tol)
        return 0;
    nux_bs_mek(bs, end ? 1 : -1);
    double *Pw = end ? nux_Pw_bsk(bs) : (bs->node0 ? bs->node0->Pw : nullptr);
    if (!Pw)
        return 0;
    const double w = bs->rat == -1 ? Pw[d] : 1.0;
    for (int i = 0; i < d; ++i)
        Pw[i] = point[i] * w;
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    nux_boxdel(bs);
    if (bs != crv)
        nux_boxdel(crv);
    return 1;
}

NUX_BOUNDARY *nux_cpy_rev_bnd_bseg(NUX_BOUNDARY *b)
{
    if (!b)
        return nullptr;
    const int bt = b->btype == 0 ? 1 : b->btype == 1 ? 0 : b->btype;
    NUX_BOUNDARY *c = nux_bld_bnd(nullptr, nullptr, b->owner, bt, nullptr);
    if (b->box) {
        c->box = nux_bld_mmbox(2);
        nux_box_copy(b->box, c->box, 2);
    }
    std::vector<NUX_TEDGE *> ring = fspl_ring(b->te0);
    NUX_TEDGE *last = nullptr;
    for (size_t k = ring.size(); k-- > 0;) {
        NUX_TEDGE *e = ring[k];
        void *pe = e->pedge ? nux_copy(e->pedge) : nullptr;
        fspl_rev(pe);
        NUX_TEDGE *x = nux_bld_te(nullptr, last, c, nullptr, e->e_tol, e->revedge ? 0 : 1, e->gcon, e->mono, pe,
                                  e->pe_tol, e);
        x->owner = c;
        e->gcon = x->gcon = -2;
        if (!c->te0)
            c->te0 = x;
        last = x;
    }
    return c;
}

int nux_f_spl_bnd_t(int flag, NUX_BOUNDARY *a, NUX_BOUNDARY *b, NUX_TEDGE *p, NUX_TEDGE *q, int trim, int *status)
{
    if (!a || !b || !p || !q || !a->te0 || !b->te0 || !p->owner || !p->owner->owner)
        return 0;
    if (p == q && a->btype == 0)
        std::swap(a, b);
    NUX_BOUNDARY *L = p->owner;
    NUX_FACE *F = L->owner;
    NUX_TEDGE *bf = b->te0, *bl = b->te0->prev, *af = a->te0, *al = a->te0->prev;
    NUX_TEDGE *pn = p->next, *qn = q->next;
    fspl_own(bf, L);
    if (p != q) {
        fspl_splice(bl, pn, q, bf);
        L->te0 = pn;
    } else {
        fspl_splice(bl, bf, bl, bf); // the closed chain alone
        L->te0 = bf;
    }
    NUX_BOUNDARY *nb = nux_bld_bnd(nullptr, nullptr, nullptr, 0, nullptr);
    fspl_own(af, nb);
    fspl_splice(al, qn, p, af);
    nb->te0 = qn;
    fspl_own(L->te0, L);
    fspl_own(nb->te0, nb);
    nux_boxdel(L);
    nux_boxdel(nb);
    const int tL = nux_q_bnd_type(L), tN = nux_q_bnd_type(nb);
    L->btype = tL < 0 ? L->btype : tL;
    nb->btype = tN < 0 ? 0 : tN;
    if (flag || L->btype == 0)
        fspl_swap_rings(L, nb);
    NUX_FACE *F2 = fspl_new_face(F, nb);
    nb->owner = F2;
    if (!flag && !fspl_move_holes(F, L, nb, F2, status))
        return 0;
    if (trim) {
        fspl_trim(F);
        fspl_trim(F2);
    }
    fspl_face_box(F);
    fspl_face_box(F2);
    if (!fspl_part_slits(L, status))
        return 0;
    a->te0 = b->te0 = nullptr;
    return 1;
}

int nux_f_spl_bnd(int flag, NUX_BOUNDARY *a, NUX_BOUNDARY *b, NUX_TEDGE *p, NUX_TEDGE *q, int *status)
{
    return nux_f_spl_bnd_t(flag, a, b, p, q, 1, status);
}

int nux_f_spl_new_loop_t(NUX_FACE *F, NUX_BOUNDARY *h, NUX_BOUNDARY *o, int trim, int *status)
{
    if (!F || !h || !o || !h->te0 || !o->te0)
        return 0;
    fspl_own(h->te0, h);
    fspl_append_bnd(F, h);
    o->next = o->prev = o;
    fspl_own(o->te0, o);
    NUX_FACE *F2 = fspl_new_face(F, o);
    o->owner = F2;
    if (!fspl_move_holes(F, h, o, F2, status))
        return 0;
    if (trim)
        fspl_trim(F2);
    fspl_face_box(F2);
    for (NUX_TEDGE *e : fspl_ring(h->te0)) {
        e->gcon = 1;
        if (e->twin)
            e->twin->gcon = 1;
    }
    return 1;
}

int nux_f_spl_new_loop(NUX_FACE *F, NUX_BOUNDARY *h, NUX_BOUNDARY *o, int *status)
{
    return nux_f_spl_new_loop_t(F, h, o, 1, status);
}

int nux_f_jn_bnds(NUX_BOUNDARY *b, NUX_BOUNDARY *a, NUX_TEDGE *v, NUX_TEDGE *w)
{
    if (!a || !b || !v || !w || !a->te0 || !b->te0 || !v->owner || !w->owner)
        return 0;
    NUX_BOUNDARY *A = v->owner, *B = w->owner;
    NUX_FACE *F = A->owner;
    NUX_TEDGE *bf = b->te0, *bl = b->te0->prev, *af = a->te0, *al = a->te0->prev;
    NUX_TEDGE *vn = v->next, *wn = w->next;
    fspl_own(bf, A);
    fspl_own(af, A);
    fspl_own(B->te0, A);
    fspl_splice(al, bf, bl, af);
    fspl_splice(bl, wn, w, af);
    fspl_splice(al, vn, v, bf);
    A->te0 = vn;
    nux_boxdel(A);
    nux_box(A);
    const bool both_holes = A->btype != 0 && B->btype != 0;
    A->btype = both_holes ? 1 : 0;
    if (!both_holes && F)
        F->ob = A; // the joined loop is the outer one: it leads the ring
    B->te0 = nullptr;
    nux_db_bnd(&B);
    a->te0 = b->te0 = nullptr;
    return 1;
}

int nux_f_add_bnd_slot(NUX_BOUNDARY *c1, NUX_BOUNDARY *c2, NUX_TEDGE *q)
{
    if (!c1 || !c2 || !q || !c1->te0 || !c2->te0)
        return 0;
    NUX_BOUNDARY *L = q->owner;
    NUX_TEDGE *f1 = c1->te0, *l1 = c1->te0->prev, *f2 = c2->te0, *l2 = c2->te0->prev;
    NUX_TEDGE *qn = q->next;
    fspl_own(f1, L);
    fspl_own(f2, L);
    fspl_splice(l2, f1, l1, f2);
    fspl_splice(l2, qn, q, f1);
    c1->te0 = c2->te0 = nullptr;
    return 1;
}

int nux_f_add_slot_loop(NUX_FACE *F, NUX_BOUNDARY *c1, NUX_BOUNDARY *c2)
{
    if (!F || !c1 || !c2 || !c1->te0 || !c2->te0)
        return 0;
    NUX_TEDGE *f1 = c1->te0, *l1 = c1->te0->prev, *f2 = c2->te0, *l2 = c2->te0->prev;
    fspl_own(f2, c1);
    fspl_own(f1, c1);
    fspl_splice(l2, f1, l1, f2);
    c1->btype = 1;
    fspl_append_bnd(F, c1);
    c2->te0 = nullptr;
    return 1;
}

NUX_TEDGE *nux_te_div_at_pt(double t, NUX_TEDGE *te, const double *P, int *status)
{
    if (!te)
        return nullptr;
    int st = 0;
    const int g = nux_gcon_of_te(te, &st);
    void *E = nux_edge_of_te(te);
    double d[2];
    if (!E && nux_q_te_sing(te, 0, nullptr))
        return fspl_div_collapsed(t, te, status);
    if (!E || nux_domain(E, d) != 0) {
        nux_error(6958, 2, NUX_ERR_NO_CONVERGENCE, 2, status);
        return nullptr;
    }
    const double tol = NUX_tol_knot;
    if (t < d[0] - tol || t > d[1] + tol) {
        nux_error(6958, 1, NUX_ERR_NO_CONVERGENCE, 2, status);
        return nullptr;
    }
    if (std::fabs(t - d[0]) <= tol)
        return te->revedge ? te : te->prev;
    if (std::fabs(t - d[1]) <= tol)
        return te->revedge ? te->prev : te;
    NUX_TEDGE *tw = te->twin;
    if (!fspl_divide(te, t))
        return nullptr;
    // the piece in loop order that ends at the point; both pieces keep the
    // continuity the edge had with its twin
    NUX_TEDGE *ends = te->revedge ? te : te->prev;
    if (tw)
        for (NUX_TEDGE *x : {ends, ends->next, ends->twin, ends->next->twin})
            if (x)
                x->gcon = g;
    (void)P; // the division runs at t; P is that point of the 3D curve
    return ends;
}

void nux_texV_te_div_upd(NUX_TEDGE *te, NUX_TEXV *rec)
{
    if (!te || !rec || rec->te != te)
        return;
    void *E = nux_edge_of_te(te);
    double d[2];
    if (!E || nux_domain(E, d) != 0)
        return;
    const double tol = NUX_tol_knot;
    if (rec->t < d[0] - tol)
        rec->te = te->revedge ? te->next : te->prev;
    else if (rec->t > d[1] + tol)
        rec->te = te->revedge ? te->prev : te->next;
}

int nux_f_merge_f_srf(NUX_FACE *F, NUX_FACE **Gp)
{
    NUX_FACE *G = Gp ? *Gp : nullptr;
    if (!F || !G || F == G)
        return 0;
    std::vector<NUX_TEDGE *> merge;
    for (NUX_BOUNDARY *b : fmrg_bnds(F))
        for (NUX_TEDGE *e : fspl_ring(b->te0))
            if (fmrg_is_merge_edge(e, G))
                merge.push_back(e);
    if (merge.empty())
        return 0;
    for (NUX_TEDGE *e : merge) {
        NUX_TEDGE *tw = e->twin;
        fmrg_unlink_te(e);
        fmrg_unlink_te(tw);
        e->twin = tw->twin = nullptr;
        nux_db_te(&e);
        nux_db_te(&tw);
    }
    fmrg_separate(F);
    fmrg_separate(G);
    for (NUX_BOUNDARY *b : fmrg_bnds(G)) {
        b->next = b->prev = b;
        fspl_append_bnd(F, b);
    }
    G->ob = nullptr;
    fmrg_join(F);
    for (NUX_BOUNDARY *b : fmrg_bnds(F))
        if (!b->te0) {
            fspl_unlink_bnd(b);
            b->owner = nullptr;
            nux_db_bnd(&b);
        }
    NUX_BOUNDARY *outer = nullptr;
    for (NUX_BOUNDARY *b : fmrg_bnds(F)) {
        b->owner = F;
        fspl_own(b->te0, b);
        nux_boxdel(b);
        nux_box(b);
        const int t = nux_q_bnd_type(b);
        if (t >= 0)
            b->btype = t;
        if (b->btype == 0)
            outer = b;
    }
    if (outer)
        F->ob = outer;
    // G leaves its shell; the shell's first face must outlive it, and a
    // surface F shares with G stays with F
    if (NUX_SHELL *sh = G->owner)
        if (sh->face0 == G)
            sh->face0 = (G->next && G->next != G) ? G->next : F;
    if (G->next && G->next != G) {
        G->prev->next = G->next;
        G->next->prev = G->prev;
    }
    G->next = G->prev = G;
    G->owner = nullptr;
    if (G->srf == F->srf)
        G->srf = nullptr;
    void *p = G;
    nux_delete(&p);
    *Gp = nullptr;
    return 1;
}

} // extern "C"
