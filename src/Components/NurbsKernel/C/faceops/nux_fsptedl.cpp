// A face cut along trimming-edge data records.
#include "NurbsKernel/C/faceops/nux_fsptedl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/faceops/nux_segcomb.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_lfpred.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_tespre.h"

namespace {

// End k of a record: the fields of that end.
struct FsptEnd {
    // Pointers into the record itself, so writing through them updates the record. ote is the
    // face's trimming edge the end lies on, null for a free end; pe_t is the parameter on that
    // edge's pedge and t the one on its 3D curve. tw_pe_t and tw_uv give the parameter and the uv
    // point on the twin's pedge.
    NUX_TEDGE **ote;
    double *pe_t, *t, *tw_pe_t, *tw_uv;
};

FsptEnd fspt_end(NUX_TEDL *r, int k)
{
    if (k == 0)
        return FsptEnd{&r->ote0, &r->d0, &r->t0, &r->w0[0], &r->w0[1]};
    return FsptEnd{&r->ote1, &r->d1, &r->t1, &r->w1[0], &r->w1[1]};
}

// Accepts a ring as well as a null-ended list: the walk stops at null or on coming back to the
// first record. The vector holds pointers to the caller's records, not copies.
std::vector<NUX_TEDL *> fspt_records(NUX_TEDL *list)
{
    std::vector<NUX_TEDL *> v;
    for (NUX_TEDL *r = list; r;) {
        v.push_back(r);
        r = r->next;
        if (r == list)
            break;
    }
    return v;
}

bool fspt_dom(void *c, double *d) { return c && nux_domain(c, d) == 0; }

// Point (3 doubles, zero-padded) and parameter of a curve at end k.
bool fspt_end_pt(void *c, int k, double *P, double *t = nullptr)
{
    // P is zeroed first so that a 2D pedge leaves z at 0 and the 3-component distances work for
    // both kinds of curve. On failure t is left untouched.
    double d[2];
    P[0] = P[1] = P[2] = 0.0;
    if (!fspt_dom(c, d) || nux_eval1_0(k ? d[1] : d[0], c, P) < 0)
        return false;
    if (t)
        *t = k ? d[1] : d[0];
    return true;
}

double fspt_dist(const double *a, const double *b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

// Strictly inside by more than the knot tolerance. A parameter at a domain end therefore counts as
// a vertex, and a null curve gives false.
bool fspt_inside(void *c, double x)
{
    double d[2];
    return fspt_dom(c, d) && x > d[0] + NUX_tol_knot && x < d[1] - NUX_tol_knot;
}

// Length of the polyline through six points of a curve.
double fspt_len(void *c)
{
    // Five chords over equal parameter steps, so a closed curve still gets a length well above
    // zero, where the distance between its ends would give none.
    double d[2], P[3] = {0, 0, 0}, Q[3] = {0, 0, 0}, len = 0.0;
    if (!fspt_dom(c, d))
        return 0.0;
    nux_eval1_0(d[0], c, P);
    for (int i = 1; i < 6; ++i) {
        nux_eval1_0(d[0] + (d[1] - d[0]) * i / 5.0, c, Q);
        len += fspt_dist(P, Q, 3);
        std::copy(Q, Q + 3, P);
    }
    return len;
}

// Step 2a: ends within tol of a vertex of their trimming edge go onto it.
void fspt_snap_vertices(const std::vector<NUX_TEDL *> &recs, double tol)
{
    for (NUX_TEDL *r : recs)
        for (int k = 0; k < 2; ++k) {
            FsptEnd e = fspt_end(r, k);
            NUX_TEDGE *o = *e.ote;
            void *E = o ? nux_edge_of_te(o) : nullptr;
            double P[3], A[3], B[3];
            if (!E || !r->te || !fspt_end_pt(r->te->edge, k, P) || !fspt_end_pt(E, 0, A) || !fspt_end_pt(E, 1, B))
                continue;
            // The nearer end of the 3D curve wins if it is within tol, and a tie goes to end 1.
            // With tol 0.01, d0 = 0.002 and d1 = 5 give sigma 0; d0 = 5 and d1 = 0.002 give sigma
            // 1; 0.02 and 5 leave the end alone.
            const double d0 = fspt_dist(P, A, 3), d1 = fspt_dist(P, B, 3);
            int sigma;
            if (d1 > d0 && d0 < tol)
                sigma = 0;
            else if (d1 < tol)
                sigma = 1;
            else
                continue;
            nux_crv_mod_soe(r->te->edge, k, 0.0, sigma ? B : A);
            // sigma counts along the 3D curve, while a pedge with revedge set runs against it.
            // Vertex 1 of a reversed edge is therefore end 0 of its pedge.
            const int rho = o->revedge ? 1 - sigma : sigma;
            double Q[3], pt, et;
            if (fspt_end_pt(o->pedge, rho, Q, &pt)) {
                nux_crv_mod_soe(r->te->pedge, k, 0.0, Q);
                *e.pe_t = pt;
            }
            if (fspt_end_pt(E, sigma, Q, &et))
                *e.t = et;
            // The twin shares the 3D vertex but has its own pedge and its own revedge, so its end
            // is worked out afresh from sigma and not copied from rho.
            if (NUX_TEDGE *w = o->twin) {
                const int rw = w->revedge ? 1 - sigma : sigma;
                double W[3], wt;
                if (fspt_end_pt(w->pedge, rw, W, &wt)) {
                    *e.tw_pe_t = wt;
                    e.tw_uv[0] = W[0];
                    e.tw_uv[1] = W[1];
                }
            }
        }
}

// Step 2b: free ends that meet are made to meet exactly.
void fspt_join_free(const std::vector<NUX_TEDL *> &recs, double tol)
{
    double shortest = -1.0;
    for (NUX_TEDL *r : recs) {
        const double l = r->te ? fspt_len(r->te->edge) : 0.0;
        if (shortest < 0.0 || l < shortest)
            shortest = l;
    }
    // Capped at a third of the shortest cut, so a tolerance that is large for a tiny cut cannot
    // pull its two ends together. With tol 0.01 and a shortest cut of 0.012 the limit is 0.004.
    const double t2 = std::min(tol, std::max(shortest, 0.0) / 3.0);
    for (NUX_TEDL *q : recs)
        for (NUX_TEDL *r : recs)
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    // For a record paired with itself, only its start against its end is tried,
                    // which closes a nearly closed cut. The other combinations would compare an
                    // end with itself or repeat the pair.
                    if (q == r && !(i == 0 && j == 1))
                        continue;
                    if (*fspt_end(q, i).ote || *fspt_end(r, j).ote || !q->te || !r->te)
                        continue;
                    double A[3], B[3], pa[3];
                    if (!fspt_end_pt(q->te->edge, i, A) || !fspt_end_pt(r->te->edge, j, B) ||
                        fspt_dist(A, B, 3) >= t2 || !fspt_end_pt(q->te->pedge, i, pa))
                        continue;
                    // q's end stays where it is and r's end moves onto it, in the parameter plane
                    // and in space, so that both representations of the joint agree.
                    nux_crv_mod_soe(r->te->pedge, j, 0.0, pa);
                    nux_crv_mod_soe(r->te->edge, j, 0.0, A);
                }
}

// Step 2c: ends inside one trimming edge (or on both sides of a seam).
void fspt_join_on_edges(const std::vector<NUX_TEDL *> &recs, double tol)
{
    for (NUX_TEDL *p : recs)
        for (NUX_TEDL *q : recs)
            for (int r = 0; r < 2; ++r)
                for (int i = 0; i < 2; ++i) {
                    if (p == q && !(r == 0 && i == 1))
                        continue;
                    FsptEnd ep = fspt_end(p, r), eq = fspt_end(q, i);
                    NUX_TEDGE *op = *ep.ote, *oq = *eq.ote;
                    // Ends already snapped to a vertex fail the inside test and are skipped here,
                    // so this step does not move them off their vertex again.
                    if (!op || !oq || !p->te || !q->te || !fspt_inside(op->pedge, *ep.pe_t) ||
                        !fspt_inside(oq->pedge, *eq.pe_t))
                        continue;
                    double A[3], B[3];
                    if (!fspt_end_pt(p->te->edge, r, A) || !fspt_end_pt(q->te->edge, i, B) || fspt_dist(A, B, 3) >= tol)
                        continue;
                    nux_crv_mod_soe(q->te->edge, i, 0.0, A);
                    double c[3];
                    if (!fspt_end_pt(p->te->pedge, r, c))
                        continue;
                    // Both ends are on the same side of the edge. They take the same pedge and 3D
                    // parameters, so dividing the edge for one end leaves the other at a vertex.
                    if (op == oq) {
                        nux_crv_mod_soe(q->te->pedge, i, 0.0, c);
                        *eq.pe_t = *ep.pe_t;
                        *eq.t = *ep.t;
                    } else if (op->twin == oq) {
                        // Across a seam the two pedges are different lines in the parameter plane,
                        // so the point has to be carried to the other side. The narrower box
                        // direction tells which coordinate is constant: for op on u = 0 and oq on
                        // u = 1, with v from 0 to 1, the point (0, 0.4) becomes (1, 0.4). With
                        // gcon -2 both sides lie at the same place and c is kept.
                        if (op->gcon != -2) {
                            nux_mmbox *bp = nux_box(op->pedge), *bq = nux_box(oq->pedge);
                            if (bp && bq && bp->min && bq->min) {
                                if (bp->max[1] - bp->min[1] < bp->max[0] - bp->min[0])
                                    c[1] = bq->min[1];
                                else
                                    c[0] = bq->min[0];
                            }
                        }
                        nux_crv_mod_soe(q->te->pedge, i, 0.0, c);
                        ep.tw_uv[0] = c[0];
                        ep.tw_uv[1] = c[1];
                        double t = 0.0;
                        int err = 0;
                        // The carried point is located on oq's pedge. The parameter found serves
                        // as p's twin parameter and as q's own, since p's twin edge is the edge q
                        // ends on.
                        if (nux_id_object(oq->pedge) == NUX_CURVE_ID &&
                            nux_cls_pt_crv(static_cast<NUX_CURVE *>(oq->pedge), c, &t, &err) >= 0 && !err) {
                            *ep.tw_pe_t = t;
                            *eq.pe_t = t;
                        }
                    }
                }
}

void fspt_del(void *o)
{
    if (o)
        nux_delete(&o);
}

void fspt_chv(void *c, double a, double b)
{
    if (c && nux_id_object(c) == NUX_CURVE_ID)
        nux_crv_chv_ln(static_cast<NUX_CURVE *>(c), a, b);
}

// Maps x from [a0, a1] linearly onto the pedge range of te.
double fspt_map(double x, double a0, double a1, NUX_TEDGE *te)
{
    // With x = 0.3 on [0, 0.6] and a pedge range of [0, 3], the result is 1.5. A missing pedge or
    // an empty source interval returns x unchanged.
    double d[2];
    if (!te || !fspt_dom(te->pedge, d) || a1 == a0)
        return x;
    return d[0] + (x - a0) / (a1 - a0) * (d[1] - d[0]);
}

// Step 3: the face's trimming edge under end k of record r divided there.
bool fspt_divide(NUX_TEDL *r, int k, const std::vector<NUX_TEDL *> &recs)
{
    FsptEnd e = fspt_end(r, k);
    NUX_TEDGE *s = *e.ote;
    if (!s)
        return true;
    void *E = nux_edge_of_te(s);
    void *Q = s->pedge;
    NUX_TEDGE *w = s->twin;
    if (!Q)
        return false;
    const double tau = *e.pe_t, t = *e.t, tauw = *e.tw_pe_t;
    if (!fspt_inside(Q, tau))
        return true; // at a vertex
    double qd[2], wd[2] = {0, 0}, ed[2] = {0, 0};
    fspt_dom(Q, qd);
    if (w && w->pedge)
        fspt_dom(w->pedge, wd);
    // The division works on copies, so the early return below leaves the trimming edge as it was.
    // The copy becomes the back piece, and the front piece is what nux_divide1 returns.
    void *Qb = nux_copy(Q), *Eb = E ? nux_copy(E) : nullptr, *Wb = (w && w->pedge) ? nux_copy(w->pedge) : nullptr;
    auto front = [](void *c, double x) -> void * {
        void *f = c ? nux_divide1(c, x) : nullptr;
        return f == c ? nullptr : f;
    };
    void *Qa = front(Qb, tau), *Ea = E ? front(Eb, t) : nullptr, *Wa = Wb ? front(Wb, tauw) : nullptr;
    if (!Qa || (E && !Ea) || (w && w->pedge && !Wa)) {
        for (void *o : {Qa, Qb, Ea, Eb, Wa, Wb})
            fspt_del(o);
        return false;
    }
    if (E) {
        fspt_dom(E, ed);
        const double G = ed[0], H = ed[1];
        // Gives the pedge pieces the range of their stretch of the 3D curve, negated for a
        // reversed edge. For a 3D range of 0 to 10 divided at 4, the pieces get 0..4 and 4..10, or
        // -10..-4 and -4..0 when reversed.
        auto reparam = [&](void *a, void *b, int rev) {
            if (!rev) {
                fspt_chv(a, G, t);
                fspt_chv(b, t, H);
            } else {
                fspt_chv(a, -H, -t);
                fspt_chv(b, -t, -G);
            }
        };
        reparam(Qa, Qb, s->revedge);
        if (Wa)
            reparam(Wa, Wb, w->revedge);
    }
    double cp[3], c3[3];
    fspt_end_pt(r->te->pedge, k, cp);
    fspt_end_pt(r->te->edge, k, c3);
    // Both pieces are bent to meet exactly at the cut's end point. fspt_end_search later compares
    // pedge ends with that point, and a gap here would make it miss the edge.
    nux_crv_mod_soe(Qa, 1, 0.0, cp);
    nux_crv_mod_soe(Qb, 0, 0.0, cp);
    if (Ea) {
        nux_crv_mod_soe(Ea, 1, 0.0, c3);
        nux_crv_mod_soe(Eb, 0, 0.0, c3);
    }
    if (Wa) {
        // The two sides of a slit coincide in the parameter plane, so the twin takes the same
        // point as s. Otherwise the twin's side has its own uv, kept in the record.
        const bool slit = s->gcon == -2 && w->gcon == -2;
        const double tw[3] = {e.tw_uv[0], e.tw_uv[1], 0.0};
        nux_crv_mod_soe(Wa, 1, 0.0, slit ? cp : tw);
        nux_crv_mod_soe(Wb, 0, 0.0, slit ? cp : tw);
    }
    int st = 0;
    // Read while s still has its old twin and pedge, because both are changed just below. All new
    // edges are built with this value.
    const int g = nux_gcon_of_te(s, &st);
    void *oldE = E, *oldW = w ? w->pedge : nullptr;
    NUX_TEDGE *holder = s->edge ? s : w;
    s->pedge = Qa;
    // s keeps the front of its pedge. If the edge is reversed, that stretch corresponds to the
    // back piece of the 3D curve, and sn gets the other one.
    s->edge = s->revedge ? Eb : Ea;
    void *other3 = s->revedge ? Ea : Eb;
    s->twin = nullptr;
    NUX_TEDGE *sn = nux_bld_te(s->next, s, s->owner, other3, s->e_tol, s->revedge, g, s->mono, Qb, s->pe_tol, nullptr);
    NUX_TEDGE *wn = nullptr;
    if (w) {
        // The 3D pieces are held by s and sn, so the twin side carries none, even if w held the
        // undivided curve before.
        w->edge = nullptr;
        w->pedge = Wa;
        w->twin = nullptr;
        wn = nux_bld_te(w->next, w, w->owner, nullptr, s->e_tol, w->revedge, g, w->mono, Wb, w->pe_tol, nullptr);
        NUX_TEDGE *a = s, *b = w, *c = sn, *d = wn;
        // With equal revedge flags front pairs with front: s with w and sn with wn. With opposite
        // flags the twin runs the other way, so s pairs with wn and sn with w.
        if (s->revedge != w->revedge)
            std::swap(b, d);
        a->twin = b, b->twin = a, c->twin = d, d->twin = c;
    }
    if (w && holder == w)
        w->edge = nullptr; // s holds the pieces of the 3D curve now
    // re-point the other records on s (and on w)
    for (NUX_TEDL *x : recs)
        for (int kk = 0; kk < 2; ++kk) {
            FsptEnd xe = fspt_end(x, kk);
            if (*xe.ote == s && !(x == r && kk == k)) {
                // Ends up to the cut stay on s, later ones go to sn, and their parameters are
                // mapped to the new ranges. For a pedge on 0..1 cut at 0.6 and a back piece now on
                // 6..10, an end at 0.8 becomes 8. An end exactly at the cut maps to the end of s,
                // so its own later division finds a vertex and does nothing.
                const bool stay = *xe.pe_t < tau + NUX_tol_knot;
                NUX_TEDGE *to = stay ? s : sn;
                *xe.pe_t = stay ? fspt_map(*xe.pe_t, qd[0], tau, to) : fspt_map(*xe.pe_t, tau, qd[1], to);
                if (w) {
                    // Whether the matching stretch of the twin is the front of its old pedge. It
                    // is for an end staying on s when both edges run alike, and for an end moving
                    // to sn when they run opposite ways.
                    const bool before = stay == (s->revedge == w->revedge);
                    *xe.tw_pe_t = before ? fspt_map(*xe.tw_pe_t, wd[0], tauw, to->twin)
                                         : fspt_map(*xe.tw_pe_t, tauw, wd[1], to->twin);
                }
                *xe.ote = to;
            } else if (w && *xe.ote == w) {
                // The same correction for records lying on the twin side, with the roles of s and
                // w exchanged.
                const bool stay = *xe.pe_t < tauw + NUX_tol_knot;
                NUX_TEDGE *to = stay ? w : wn;
                *xe.pe_t = stay ? fspt_map(*xe.pe_t, wd[0], tauw, to) : fspt_map(*xe.pe_t, tauw, wd[1], to);
                const bool before = stay == (s->revedge == w->revedge);
                *xe.tw_pe_t = before ? fspt_map(*xe.tw_pe_t, qd[0], tau, to->twin)
                                     : fspt_map(*xe.tw_pe_t, tau, qd[1], to->twin);
                *xe.ote = to;
            }
        }
    // The undivided curves go last: the face holds the pieces by now, and the ranges the mapping
    // needs were saved in qd and wd beforehand.
    fspt_del(Q);
    fspt_del(oldE);
    fspt_del(oldW);
    return true;
}

// Step 4: straight pole edges of the outer loop span the whole side.
void fspt_pole_edges(NUX_FACE *F)
{
    NUX_SURFACE *S = (F->srf && nux_id_object(F->srf) == NUX_SURFACE_ID) ? static_cast<NUX_SURFACE *>(F->srf)
                                                                          : nullptr;
    if (!S || (!S->poleu && !S->polev) || !F->ob || !F->ob->te0)
        return;
    NUX_TEDGE *e0 = F->ob->te0;
    for (NUX_TEDGE *e = e0; e;) {
        NUX_SPLINE *bs = nullptr;
        if (e->pedge && nux_id_object(e->pedge) == NUX_CURVE_ID) {
            NUX_CURVE *c = static_cast<NUX_CURVE *>(e->pedge);
            if (c->nbs == 1)
                bs = c->bs0;
        } else if (e->pedge && nux_id_object(e->pedge) == NUX_SPLINE_ID) {
            bs = static_cast<NUX_SPLINE *>(e->pedge);
        }
        double A[3], B[3];
        // A pole edge is recognised by having neither twin nor 3D curve. The pedge must also be a
        // plain 2D line, of degree 1 with two control points and no weights.
        if (!e->twin && !e->edge && bs && bs->m == 1 && bs->n == 1 && bs->dim == 2 && !bs->rat &&
            fspt_end_pt(bs, 0, A) && fspt_end_pt(bs, 1, B)) {
            // The range is set to the interval of the coordinate that varies more. A line from (0,
            // 1) to (0.25, 1) gets the range 0 to 0.25; a line of no length is left alone.
            const int c = std::fabs(B[1] - A[1]) < std::fabs(B[0] - A[0]) ? 0 : 1;
            const double lo = std::min(A[c], B[c]), hi = std::max(A[c], B[c]);
            if (hi > lo)
                fspt_chv(e->pedge, lo, hi);
        }
        e = e->next;
        if (e == e0)
            break;
    }
}

// F and up to n faces after it in the face list. This relies on faces made by the splits being
// linked in behind the face they came from.
std::vector<NUX_FACE *> fspt_faces(NUX_FACE *F, int n)
{
    std::vector<NUX_FACE *> v;
    NUX_FACE *f = F;
    for (int i = 0; i <= n && f; ++i) {
        v.push_back(f);
        f = f->next;
    }
    return v;
}

// Visits the trimming edges of every boundary, whether the links close into rings or end in null.
// The next link is read after fn returns, so fn must not unlink or delete the edge it is given.
template <class Fn> void fspt_each_te(NUX_FACE *f, Fn fn)
{
    for (NUX_BOUNDARY *b = f->ob; b;) {
        for (NUX_TEDGE *e = b->te0; e;) {
            fn(b, e);
            e = e->next;
            if (e == b->te0)
                break;
        }
        b = b->next;
        if (b == f->ob)
            break;
    }
}

// Tangent of a pedge at end k (3 doubles, z 0).
bool fspt_tan(void *c, int k, double *T)
{
    double d[2], t3[3] = {0, 0, 0}, P[3] = {0, 0, 0};
    T[0] = T[1] = T[2] = 0.0;
    // The last end is evaluated with side -1 and the first with side 1, so the tangent is taken
    // from within the curve's range at both ends.
    if (!fspt_dom(c, d) || nux_eval1_0tk(k ? d[1] : d[0], c, k ? -1 : 1, P, t3, nullptr) < 0)
        return false;
    T[0] = t3[0], T[1] = t3[1];
    return true;
}

// Rotates a plane curve about C by angle a (radians).
void fspt_rotate(void *crv, const double *C, double a)
{
    const double cs = std::cos(a), sn = std::sin(a);
    auto spin = [&](NUX_SPLINE *bs) {
        for (NUX_CNODE *nd = bs->node0; nd && nd->Pw; nd = nd->next) {
            // Control points with weights are stored multiplied by the weight. They are divided
            // out before turning about C and multiplied in again after, or the centre would be
            // wrong for weights other than 1.
            const double w = bs->rat == -1 ? nd->Pw[bs->dim] : 1.0;
            const double x = nd->Pw[0] / w - C[0], y = nd->Pw[1] / w - C[1];
            nd->Pw[0] = (C[0] + cs * x - sn * y) * w;
            nd->Pw[1] = (C[1] + sn * x + cs * y) * w;
        }
        nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    };
    if (nux_id_object(crv) == NUX_SPLINE_ID) {
        spin(static_cast<NUX_SPLINE *>(crv));
    } else if (nux_id_object(crv) == NUX_CURVE_ID) {
        NUX_CURVE *c = static_cast<NUX_CURVE *>(crv);
        NUX_SPLINE *s = c->bs0;
        for (int i = 0; i < c->nbs && s; ++i, s = s->next)
            spin(s);
        // Each spline drops its own derived data in spin; the enclosing curve keeps a box of its
        // own, which must go too.
        nux_boxdel(c);
    }
}

// Whether cut c at end k runs into the face's corner after e.
bool fspt_angle_ok(NUX_TEDGE *e, void *c, int k)
{
    // At the tip of a slit the next edge is the twin running back, so the face lies all around the
    // point and any direction is accepted.
    int st = 0;
    if (e->twin && e->twin == e->next && nux_gcon_of_te(e, &st) == -2)
        return true;
    double f[3], l[3], h[3];
    if (!fspt_tan(e->pedge, 1, f) || !fspt_tan(e->next->pedge, 0, l) || !fspt_tan(c, k, h))
        return false;
    const double tl = 0.00017453292519943296;
    auto rel = [&](const double *a, const double *b) { return nux_q_V_parallel_tol(a, b, tl, 3); };
    double g[3] = {0, 0, 0};
    bool has = false;
    // If the cut leaves or arrives almost along one of the two edges, g becomes that edge's exact
    // direction, signed to suit the cut's own sense. Rounding in the tangent then does not decide
    // on which side of the edge the cut falls.
    if (rel(f, h) == -1 && k == 0)
        g[0] = -f[0], g[1] = -f[1], has = true;
    else if (rel(f, h) == 1 && k == 1)
        g[0] = f[0], g[1] = f[1], has = true;
    else if (rel(l, h) == 1 && k == 0)
        g[0] = l[0], g[1] = l[1], has = true;
    else if (rel(l, h) == -1 && k == 1)
        g[0] = -l[0], g[1] = -l[1], has = true;
    void *cc = nux_copy(c);
    if (!cc)
        return false;
    if (has) {
        double C[3];
        fspt_end_pt(cc, k, C);
        // The signed angle from h to g, applied to a copy so that the cut keeps its shape. For h =
        // (1, 0.0001) and g = (1, 0) it is about -0.0001, a slight clockwise turn about the cut's
        // end.
        fspt_rotate(cc, C, std::atan2(h[0] * g[1] - h[1] * g[0], h[0] * g[0] + h[1] * g[1]));
    }
    double dc[2], de[2], dn[2];
    int on0 = 0, on1 = 0, code = 0, r = -1;
    if (fspt_dom(cc, dc) && fspt_dom(e->pedge, de) && fspt_dom(e->next->pedge, dn))
        r = nux_eA_betw_eB0_eB1(0, nullptr, k, k ? dc[1] : dc[0], cc, 0, de[1], e->pedge, 0, dn[0], e->next->pedge,
                                &on0, &on1, &code);
    fspt_del(cc);
    return r == 1;
}

// The trimming edge of f ending where curve c has its end k.
NUX_TEDGE *fspt_end_search(void *c, NUX_FACE *f, int k, bool angle)
{
    double P[3];
    if (!fspt_end_pt(c, k, P))
        return nullptr;
    // Collecting stops at two hits, which is enough to tell a unique edge from an ambiguous one. A
    // unique edge is returned without the corner test, even if angle is set.
    std::vector<NUX_TEDGE *> hits;
    fspt_each_te(f, [&](NUX_BOUNDARY *, NUX_TEDGE *e) {
        double Q[3];
        if (hits.size() < 2 && fspt_end_pt(e->pedge, 1, Q) && nux_q_dist(P, Q, NUX_tol_dist, 2))
            hits.push_back(e);
    });
    if (hits.empty())
        return nullptr;
    if (hits.size() == 1)
        return hits[0];
    // Several edges end here, as where loops or earlier cuts touch. The first one whose corner
    // admits the cut is taken, or simply the first without angle; null if no corner admits it.
    NUX_TEDGE *found = nullptr;
    fspt_each_te(f, [&](NUX_BOUNDARY *, NUX_TEDGE *e) {
        double Q[3];
        if (!found && fspt_end_pt(e->pedge, 1, Q) && nux_q_dist(P, Q, NUX_tol_dist, 2) &&
            (!angle || fspt_angle_ok(e, c, k)))
            found = e;
    });
    return found;
}

// Step 5a: the face among the pieces that holds the cut; r its activity.
NUX_FACE *fspt_find_face(NUX_TEDL *rec, const std::vector<NUX_FACE *> &faces, int *r)
{
    double d[2], P[3] = {0, 0, 0};
    if (faces.size() == 1) {
        *r = 1;
        return faces[0];
    }
    // The test point is off the middle, at three eighths of the range: for 0 to 8 it is 3. The
    // ends would not do, since they may lie on the boundaries of several faces.
    if (!fspt_dom(rec->te->pedge, d) || nux_eval1_0(0.375 * d[1] + 0.625 * d[0], rec->te->pedge, P) < 0)
        return nullptr;
    for (NUX_FACE *f : faces) {
        int doubt = 0;
        const int a = nux_bnd_active(P[0], P[1], f->ob, &doubt);
        if (a != 0) {
            *r = a;
            return f;
        }
    }
    for (NUX_FACE *f : faces) {
        NUX_SURFACE *S = static_cast<NUX_SURFACE *>(f->srf);
        if (!S || !S->node0 || !S->noden || !S->node0->u || !S->noden->u)
            continue;
        // No face claimed the point itself, so points 0.1 percent of the surface's u range to
        // either side are tried. Both must be inside the same face.
        const double du = 0.001 * (*S->noden->u - *S->node0->u);
        int doubt = 0;
        if (nux_bnd_active(P[0] + du, P[1], f->ob, &doubt) == 1 && nux_bnd_active(P[0] - du, P[1], f->ob, &doubt) == 1) {
            *r = 1;
            return f;
        }
    }
    double S3[3];
    if (!fspt_end_pt(rec->te->edge, 0, S3))
        return nullptr;
    NUX_FACE *best = nullptr;
    double bd = 0.0;
    // Last resort: the face with a trimming edge whose 3D end is nearest to the cut's start. Slit
    // edges, boundaries of negative type and edges without their own 3D curve are passed over. r
    // is then -1, which turns off the corner test in the first searches.
    for (NUX_FACE *f : faces)
        fspt_each_te(f, [&](NUX_BOUNDARY *b, NUX_TEDGE *e) {
            double E[3];
            if (e->gcon == -2 || b->btype < 0 || !e->edge || !fspt_end_pt(e->edge, 1, E))
                return;
            const double dd = fspt_dist(E, S3, 3);
            if (!best || dd < bd)
                best = f, bd = dd;
        });
    *r = -1;
    return best;
}

bool fspt_holds(NUX_FACE *f, NUX_TEDGE *m)
{
    bool yes = false;
    fspt_each_te(f, [&](NUX_BOUNDARY *, NUX_TEDGE *e) { yes = yes || e == m; });
    return yes;
}

// Swaps what the two faces contain while the face objects keep their place in the list. The
// boundaries' owner links must follow, or they would point to the wrong face.
void fspt_exchange(NUX_FACE *a, NUX_FACE *b)
{
    std::swap(a->srf, b->srf);
    std::swap(a->ob, b->ob);
    std::swap(a->box, b->box);
    for (NUX_FACE *f : {a, b})
        for (NUX_BOUNDARY *x = f->ob; x;) {
            x->owner = f;
            x = x->next;
            if (x == f->ob)
                break;
        }
}

// A boundary whose edges were moved into other loops has te0 null and is deleted. One that still
// has edges is in use by the face and is kept.
void fspt_free_carrier(NUX_BOUNDARY **c)
{
    if (*c && !(*c)->te0)
        nux_db_bnd(c);
}

} // namespace

extern "C" {

int nux_f_split_tedl_t(NUX_FACE *F, double tol, NUX_TEDL *list, int trim, int *nnew, int *nslit, int *status)
{
    int dn = 0, ds = 0, dst = 0;
    int *pn = nnew ? nnew : &dn, *ps = nslit ? nslit : &ds, *pst = status ? status : &dst;
    *pn = *ps = 0;
    if (!F || !list)
        return -1;
    std::vector<NUX_TEDL *> recs = fspt_records(list);
    // Every record is checked before anything is changed, so incomplete input returns -1 with the
    // face and the list untouched.
    for (NUX_TEDL *r : recs)
        if (!r->te || !r->te->edge || !r->te->pedge)
            return -1;
    // Vertices come first: an end put on a vertex then no longer counts as inside an edge in the
    // third step. All ends must have settled before the division, which uses their final points
    // and parameters.
    fspt_snap_vertices(recs, tol);
    fspt_join_free(recs, tol);
    fspt_join_on_edges(recs, tol);
    // All edges are divided before the first cut goes in. From here on a cut that reaches the
    // boundary ends at a vertex, which is what fspt_end_search looks for.
    for (NUX_TEDL *r : recs)
        for (int k = 0; k < 2; ++k)
            if (!fspt_divide(r, k, recs))
                return -1;
    fspt_pole_edges(F);
    int n = 0;
    for (NUX_TEDL *rec : recs) {
        int r = 0;
        // The list of faces is rebuilt for each record, because an earlier cut may have divided
        // the face this one lies in.
        NUX_FACE *f = fspt_find_face(rec, fspt_faces(F, n), &r);
        if (!f)
            continue;
        // The new edge gets copies of the curves, so the record's own edge stays intact and is
        // still used for the end points below.
        NUX_TEDGE *m = nux_bld_te(nullptr, nullptr, nullptr, nux_copy(rec->te->edge), rec->te->e_tol, 0, -1, 0,
                                  nux_copy(rec->te->pedge), rec->te->pe_tol, nullptr);
        int st = 0;
        NUX_SURFACE *S = (f->srf && nux_id_object(f->srf) == NUX_SURFACE_ID) ? static_cast<NUX_SURFACE *>(f->srf)
                                                                              : nullptr;
        if (S)
            nux_tes_pre_bnd(m, m, S, &st);
        if (st) {
            nux_db_te_l(&m);
            *pst = st;
            return -2;
        }
        // B carries the cut forwards and R the same cut reversed, one for each side. Type -1 marks
        // it as open until the test below finds that it closes.
        NUX_BOUNDARY *B = nux_bld_bnd(nullptr, nullptr, nullptr, -1, m);
        B->owner = f;
        double A3[3], Z3[3];
        if (fspt_end_pt(rec->te->edge, 0, A3) && fspt_end_pt(rec->te->edge, 1, Z3) &&
            fspt_dist(A3, Z3, 3) <= NUX_tol_dist) {
            // Start and end coincide in space, so the cut may be a loop. Direction -1 gives type 1
            // and direction 1 gives type 0; without a clear direction the type is queried from B.
            const int dir = nux_get_bnd_dir(B);
            B->btype = dir == -1 ? 1 : dir == 1 ? 0 : nux_q_bnd_type(B);
        }
        NUX_BOUNDARY *R = nux_cpy_rev_bnd_bseg(B);
        R->owner = f;
        NUX_TEDGE *v = fspt_end_search(m->pedge, f, 0, r == 1);
        // The preparation above may have divided m into several edges, so the cut's end is taken
        // from the last edge of B, not from m.
        NUX_TEDGE *w = fspt_end_search(B->te0->prev->pedge, f, 1, r == 1);
        const int before = n;
        int pst2 = 0;
        // The ends decide the operation. Both on one boundary split the face, and on two different
        // boundaries they join these into one. A single touching end adds a slot to that boundary.
        // With none, a closed cut makes a new loop and an open one a separate slit.
        if (v && w && v->owner == w->owner) {
            n += nux_f_spl_bnd_t(r == -1, R, B, w, v, trim, &pst2);
        } else if (v && w) {
            nux_f_jn_bnds(B, R, v, w);
        } else if (v) {
            // The first search may have run without the corner test. A slot has to go in at the
            // right corner, so the edge is looked up again with the test on; failing that, the cut
            // becomes a separate slit loop.
            NUX_TEDGE *vs = fspt_end_search(m->pedge, f, 0, true);
            if (vs)
                nux_f_add_bnd_slot(B, R, vs);
            else
                nux_f_add_slot_loop(f, B, R);
        } else if (w) {
            // Here the cut touches the boundary with its end, which is the start of R. Hence R is
            // searched from end 0 and B and R change places in the call.
            NUX_TEDGE *ws = fspt_end_search(R->te0->pedge, f, 0, true);
            if (ws)
                nux_f_add_bnd_slot(R, B, ws);
            else
                nux_f_add_slot_loop(f, B, R);
        } else if (B->btype == 1) {
            n += nux_f_spl_new_loop_t(f, B, R, trim, &pst2);
        } else if (B->btype == 0) {
            // The opposite direction to the case above, so the two boundaries are exchanged.
            n += nux_f_spl_new_loop_t(f, R, B, trim, &pst2);
        } else {
            nux_f_add_slot_loop(f, B, R);
        }
        if (n > before) {
            // If the forward edge m ended up in one of the new faces, that face's contents are
            // exchanged with f's, so f is the piece that holds m whichever way the split put it.
            NUX_FACE *g = f->next;
            for (int i = 0; i < n - before && g && g != f; ++i, g = g->next)
                if (fspt_holds(g, m)) {
                    fspt_exchange(f, g);
                    break;
                }
        }
        fspt_free_carrier(&B);
        fspt_free_carrier(&R);
    }
    *pn = n;
    int slits = 0;
    // A slit has two trimming edges, one for each side, so six edges with gcon -2 make three
    // slits. The count covers everything now in F and the new faces.
    for (NUX_FACE *f : fspt_faces(F, n))
        fspt_each_te(f, [&](NUX_BOUNDARY *, NUX_TEDGE *e) { slits += e->gcon == -2; });
    *ps = slits / 2;
    // One new face gives 1, a slit without a new face gives 0, and neither gives -1.
    return (n || *ps) ? n : -1;
}

int nux_f_split_tedl(NUX_FACE *F, double tol, NUX_TEDL *list, int *nnew, int *nslit, int *status)
{
    return nux_f_split_tedl_t(F, tol, list, 1, nnew, nslit, status);
}

} // extern "C"
