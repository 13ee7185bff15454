// Twin overlap of trimming edges. Cuts work on copies of the curves and
// replace them only once the cut has succeeded; the overlap is found and
// matched in full before either trimming edge is cut.
#include "NurbsKernel/C/topomap/nux_tovl.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tespre.h"
#include "NurbsKernel/C/topomap/nux_tmapbs.h"

namespace {

// Finds where the 3D curves of two trimming edges run along each other and makes twins of the
// shared stretches, with one 3D curve per pair. nux_te_twin_overlap projects the ends of each
// curve onto the other, nux_te_set_div_data turns accepted feet into division points, and these
// split each edge into a chain of TovlPiece records in pedge order. tovl_match pairs the pieces,
// nux_te_split_lr cuts the edges at the inner piece ends, and tovl_twin joins each pair. Piece
// positions must equal edge positions after the cuts, because tovl_nth finds the edges by
// counting.
NUX_SURFACE *tovl_surface(NUX_TEDGE *te)
{
    NUX_FACE *f = nux_face_of_te(te);
    return f && f->srf && nux_id_object(f->srf) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(f->srf) : nullptr;
}

// An edge without a face counts as not flipped. The result is compared directly with revedge, so
// both have to use the same 0/1 values.
int tovl_flipnorm(NUX_TEDGE *te)
{
    NUX_FACE *f = nux_face_of_te(te);
    return f ? f->flipnorm : 0;
}

double tovl_d2(const double *a, const double *b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

double tovl_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Scales the first n components to length 1. A vector no longer than NUX_tol_mach, or one holding
// a NaN, is left as it was and gives false.
bool tovl_unit(double *v, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += v[i] * v[i];
    s = std::sqrt(s);
    if (!(s > NUX_tol_mach))
        return false;
    for (int i = 0; i < n; ++i)
        v[i] /= s;
    return true;
}

// Point and unit tangent of a curve or spline at t.
bool tovl_eval(void *c, double t, double *P, double *T)
{
    double D[4];
    // D has four slots because the evaluator is also used on homogeneous-sized buffers here; only
    // the first three components form the tangent. A vanishing derivative makes the whole call
    // fail, since no direction can be given.
    if (nux_eval1_1(t, c, P, D) < 0)
        return false;
    T[0] = D[0];
    T[1] = D[1];
    T[2] = D[2];
    return tovl_unit(T, 3);
}

void tovl_del(void *obj)
{
    if (obj)
        nux_delete(&obj);
}

// Marks a curve and its splines as form 0. The pieces of a cut closed or periodic curve no longer
// meet end to start, so a form kept from the source would be wrong for them.
void tovl_set_open(void *obj)
{
    if (!obj)
        return;
    if (nux_id_object(obj) == NUX_CURVE_ID)
        nux_set_form_crv_value(static_cast<NUX_CURVE *>(obj), 0);
    nuxtmap::each_bs(obj, [](NUX_SPLINE *s) { nux_set_form_bs_value(s, 0); });
}

// Makes the curve pass through P with the given directions at t; a
// periodic curve is first clamped at its ends. False on failure.
bool tovl_mod_ptdir(void *obj, double t, const double *P, const double *Din, const double *Dout)
{
    if (!obj)
        return false;
    if (nux_id_object(obj) == NUX_SPLINE_ID) {
        NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(obj);
        // Form 2 is the periodic one. After clamping, the spline is set to form 1, so it still
        // counts as closed while its end points can be moved.
        if (bs->form == 2) {
            if (nux_bs_mek(bs, 0) != 0)
                return false;
            nux_set_form_bs_value(bs, 1);
        }
        return nux_bs_mod_ptdir(bs, 3, &t, P, Din, Dout) == 0;
    }
    if (nux_id_object(obj) != NUX_CURVE_ID)
        return false;
    NUX_CURVE *c = static_cast<NUX_CURVE *>(obj);
    if (nux_get_form_crv(c) == 2 && c->bs0) {
        // The splines form a ring, so the one before bs0 is the last; a lone spline without prev
        // is both first and last. Only the outer ends are clamped, the start of the first and the
        // end of the last.
        NUX_SPLINE *last = c->bs0->prev ? c->bs0->prev : c->bs0;
        if (nux_bs_mek(c->bs0, -1) != 0 || nux_bs_mek(last, 1) != 0)
            return false;
        nux_set_form_crv_value(c, 1);
    }
    return nux_crv_mod_ptdir(c, &t, P, Din, Dout) == 0;
}

// The part of obj before t (new), obj keeping the rest; null when t does
// not split it.
void *tovl_split(void *obj, double t)
{
    void *f = nux_divide1(obj, t);
    return f == obj ? nullptr : f;
}

// ---- Pieces between division points ----

struct TovlPiece {
    // Ends 0 and 1 follow the pedge, so pe_t0 is below pe_t1, while with revedge e_t0 lies above
    // e_t1. T0 and T1 also point along the pedge.
    TovlPiece *next, *prev;
    // Position of the partner in the other chain, counted from 1; 0 means unmatched.
    int match;
    // Largest distance between the two matched splines, later added to the tolerances of the twin
    // that gives up its 3D curve.
    double maxd;
    double pe_t0, pe_t1;
    double e_t0, e_t1;
    double uv0[2], uv1[2];
    double duv0[2], duv1[2];
    double P0[3], P1[3];
    double T0[3], T1[3];
    // Cut copy of the 3D spline, owned by the piece and null until it is matched.
    NUX_SPLINE *crv;
};

TovlPiece *tovl_piece_new(TovlPiece *after)
{
    TovlPiece *p = static_cast<TovlPiece *>(nux_al_mem(static_cast<int>(sizeof(TovlPiece))));
    if (!p)
        return nullptr;
    // Zeroing gives match 0 and a null crv, so a piece that was only partly filled can already go
    // through tovl_pieces_free.
    std::memset(p, 0, sizeof(TovlPiece));
    p->prev = after;
    if (after)
        after->next = p;
    return p;
}

// Frees from p forwards only, so it has to be given the head of the chain. A null chain is
// accepted.
void tovl_pieces_free(TovlPiece *p)
{
    while (p) {
        TovlPiece *nx = p->next;
        if (p->crv)
            nux_delete(&p->crv);
        void *blk = p;
        nux_dal_mem(&blk, static_cast<int>(sizeof(TovlPiece)));
        p = nx;
    }
}

// A division point: its data on the trimming edge being cut.
struct TovlDiv {
    double e_t;  // 3D-curve parameter
    double tp;   // pedge parameter
    double P[3], T[3], uv[2], duv[2];
};

// One end of a trimming edge's pedge, with its 3D data.
bool tovl_end(NUX_TEDGE *te, bool at_end, double *pe_t, double *e_t, double *uv, double *duv, double *P,
              double *T)
{
    double pd[2], ed[2];
    if (nux_domain(te->pedge, pd) != 0 || nux_domain(te->edge, ed) != 0)
        return false;
    *pe_t = at_end ? pd[1] : pd[0];
    // The pedge's start is the 3D curve's end with revedge.
    const bool hi = te->revedge ? !at_end : at_end;
    *e_t = hi ? ed[1] : ed[0];
    double D[4], Q[4];
    if (nux_eval1_1(*pe_t, te->pedge, Q, D) < 0)
        return false;
    uv[0] = Q[0];
    uv[1] = Q[1];
    duv[0] = D[0];
    duv[1] = D[1];
    // The result is not checked: a pedge with a vanishing derivative at its end keeps that raw
    // vector, whereas a vanishing 3D tangent below makes the call fail.
    tovl_unit(duv, 2);
    if (!tovl_eval(te->edge, *e_t, P, T))
        return false;
    // The curve's own tangent points against the pedge with revedge, so it is turned to match the
    // order of the piece ends.
    if (te->revedge)
        for (int i = 0; i < 3; ++i)
            T[i] = -T[i];
    return true;
}

// A piece end at a division point; the tangent turned into pedge order.
void tovl_div_end(NUX_TEDGE *te, const TovlDiv &d, double *pe_t, double *e_t, double *uv, double *duv, double *P,
                  double *T)
{
    *pe_t = d.tp;
    *e_t = d.e_t;
    std::memcpy(uv, d.uv, sizeof d.uv);
    std::memcpy(duv, d.duv, sizeof d.duv);
    std::memcpy(P, d.P, sizeof d.P);
    for (int j = 0; j < 3; ++j)
        T[j] = te->revedge ? -d.T[j] : d.T[j];
}

// The piece chain of te cut at the k division points (sorted by pedge
// parameter); null on failure.
TovlPiece *tovl_chain(NUX_TEDGE *te, const TovlDiv *div, int k)
{
    // k division points give k + 1 pieces, and neighbours share the data of the point between
    // them. With k = 1, piece 0 runs from the pedge's start to div[0] and piece 1 from div[0] to
    // the pedge's end.
    TovlPiece *first = nullptr, *prev = nullptr;
    for (int i = 0; i <= k; ++i) {
        TovlPiece *p = tovl_piece_new(prev);
        if (!p) {
            tovl_pieces_free(first);
            return nullptr;
        }
        if (!first)
            first = p;
        prev = p;
        bool ok = true;
        if (i == 0)
            ok = tovl_end(te, false, &p->pe_t0, &p->e_t0, p->uv0, p->duv0, p->P0, p->T0);
        else
            tovl_div_end(te, div[i - 1], &p->pe_t0, &p->e_t0, p->uv0, p->duv0, p->P0, p->T0);
        if (i == k)
            ok = ok && tovl_end(te, true, &p->pe_t1, &p->e_t1, p->uv1, p->duv1, p->P1, p->T1);
        else
            tovl_div_end(te, div[i], &p->pe_t1, &p->e_t1, p->uv1, p->duv1, p->P1, p->T1);
        if (!ok) {
            tovl_pieces_free(first);
            return nullptr;
        }
    }
    return first;
}

// The spline of the 3D curve holding the middle of [a, b], copied and cut
// to [a, b].
NUX_SPLINE *tovl_piece_spline(void *E, double a, double b)
{
    // Pieces of a revedge edge arrive with descending 3D parameters, so the range is put in
    // ascending order first.
    if (a > b) {
        const double x = a;
        a = b;
        b = x;
    }
    // The middle is used to choose the spline because a or b may lie exactly on a joint between
    // two splines. The first spline in ring order that ends at or after the middle is taken.
    const double mid = 0.5 * (a + b);
    NUX_SPLINE *src = nullptr;
    nuxtmap::each_bs(E, [&](NUX_SPLINE *s) {
        if (!src && s->node0 && s->noden && mid <= *s->noden->t)
            src = s;
    });
    if (!src)
        return nullptr;
    NUX_SPLINE *c = static_cast<NUX_SPLINE *>(nux_copy(src));
    if (!c)
        return nullptr;
    // The upper end is cut first and the front part kept, then the lower end is cut and the front
    // part dropped. For a spline on [0, 10] and a piece from 4 to 2, the cut at 4 leaves [0, 4]
    // and the cut at 2 leaves [2, 4]. An end within NUX_tol_knot of the spline's own end needs no
    // cut.
    if (b < *c->noden->t - NUX_tol_knot) {
        void *front = tovl_split(c, b);
        if (!front) {
            nux_delete(&c);
            return nullptr;
        }
        nux_delete(&c);
        c = static_cast<NUX_SPLINE *>(front);
    }
    if (a > *c->node0->t + NUX_tol_knot) {
        void *front = tovl_split(c, a);
        if (!front) {
            nux_delete(&c);
            return nullptr;
        }
        tovl_del(front);
    }
    return c;
}

// The piece's ends in 3D-curve order.
void tovl_lohi(const TovlPiece *p, const double **lo, const double **hi)
{
    // Undoes the pedge order, so that the ends of two pieces can be compared along their 3D curves
    // whatever their revedge flags are.
    const bool up = p->e_t0 <= p->e_t1;
    *lo = up ? p->P0 : p->P1;
    *hi = up ? p->P1 : p->P0;
}

// Tests whether two pieces cover the same stretch; a is 1 when the 3D curves should run the same
// way and -1 when they should run opposite. On success both pieces take over their cut splines and
// the measured distance; otherwise they stay unchanged.
bool tovl_match(NUX_TEDGE *A, NUX_TEDGE *B, TovlPiece *pa, TovlPiece *pb, int a, double tol, int *err)
{
    const double *la, *ha, *lb, *hb;
    tovl_lohi(pa, &la, &ha);
    tovl_lohi(pb, &lb, &hb);
    const double t2 = tol * tol;
    // Cheap end test before any spline is copied: low end against low end for a = 1, low against
    // high for a = -1.
    if (a == 1 ? (tovl_d2(la, lb) > t2 || tovl_d2(ha, hb) > t2) : (tovl_d2(la, hb) > t2 || tovl_d2(ha, lb) > t2))
        return false;
    NUX_SPLINE *ca = tovl_piece_spline(A->edge, pa->e_t0, pa->e_t1);
    NUX_SPLINE *cb = ca ? tovl_piece_spline(B->edge, pb->e_t0, pb->e_t1) : nullptr;
    if (!ca || !cb) {
        if (ca)
            nux_delete(&ca);
        return false;
    }
    double maxd = 0.0;
    int st = 0;
    const int d = nux_bs_bs_max_d(ca, cb, tol, &maxd, &st);
    // The ends alone do not prove an overlap, since two arcs can share both ends. The splines have
    // to stay within reach of each other and run in the expected direction as well.
    if (st || d != a) {
        if (st && err)
            *err = st;
        nux_delete(&ca);
        nux_delete(&cb);
        return false;
    }
    if (pa->crv)
        nux_delete(&pa->crv);
    if (pb->crv)
        nux_delete(&pb->crv);
    pa->crv = ca;
    pb->crv = cb;
    pa->maxd = pb->maxd = maxd;
    return true;
}

// ---- Twins ----

double tovl_clean_tol(double x)
{
    // Values below NUX_tol_mach10 become exactly 0, which marks an exact edge; other values are
    // raised to at least NUX_tol_dist.
    if (x < NUX_tol_mach10)
        return 0.0;
    return x < NUX_tol_dist ? NUX_tol_dist : x;
}

// Measures only the first spline of a curve, and gives 0 when there is none. tovl_twin uses it
// just to compare two edges.
int tovl_knot_count(void *E)
{
    NUX_SPLINE *s = nullptr;
    nuxtmap::each_bs(E, [&](NUX_SPLINE *b) {
        if (!s)
            s = b;
    });
    return s ? s->n + 2 * s->m - 1 : 0;
}

// The distinct knots of a spline in order, as their shared slots.
template <class F> void tovl_each_knot(NUX_SPLINE *bs, F f)
{
    // Several nodes of a multiple knot can point to one slot. Comparing the pointers visits such a
    // slot once, and a write through it moves all nodes sharing it together.
    const double *last = nullptr;
    for (NUX_CNODE *nd = nux_cnd_bs_left(bs); nd; nd = nd->next) {
        if (!nd->t || nd->t == last)
            continue;
        last = nd->t;
        f(nd->t);
    }
}

// The giver's pedge re-parameterised onto the keeper's 3D curve: a copy in
// Bezier spans whose knots are moved to the keeper's parameters of the
// same points, else the pedge's knots mapped linearly onto the new range.
bool tovl_reparam_giver(NUX_TEDGE *giver, NUX_TEDGE *keeper, int r, double tol)
{
    double kd[2], pd[2];
    if (nux_domain(keeper->edge, kd) != 0 || nux_domain(giver->pedge, pd) != 0 || !(pd[1] > pd[0]))
        return false;
    // The new pedge range follows the rule that a pedge parameter s belongs to the 3D parameter -s
    // with revedge. A keeper curve on [2, 5] gives [2, 5] for r = 0 and [-5, -2] for r = 1.
    const double n0 = r ? -kd[1] : kd[0], n1 = r ? -kd[0] : kd[1];
    void *cp = nux_copy(giver->pedge);
    bool all = cp != nullptr && nux_id_object(keeper->edge) == NUX_CURVE_ID && giver->edge;
    std::vector<NUX_SPLINE *> spl;
    if (all)
        nuxtmap::each_bs(cp, [&](NUX_SPLINE *s) {
            // With Bezier spans, each span's shape depends on its own control points only, so
            // moving the knots between spans changes the speed along the pedge but not its path in
            // (u, v).
            nux_bs_Bez_spans(s);
            spl.push_back(s);
        });
    bool any = false;
    double prev_old = 0.0, prev_new = n0;
    for (NUX_SPLINE *s : spl) {
        std::vector<double *> ks;
        tovl_each_knot(s, [&](double *kt) { ks.push_back(kt); });
        for (double *kt : ks) {
            if (!all)
                break;
            const double v = *kt;
            if (!any || std::fabs(v - prev_old) <= NUX_tol_knot) {
                // The start, a repeated knot, or a spline continuing the one before.
                *kt = any ? prev_new : n0;
                prev_old = any ? prev_old : v;
                any = true;
                continue;
            }
            // The last knot is set to n1 directly instead of being searched for, so the pedge's
            // range ends exactly at the keeper's end.
            if (v >= pd[1] - NUX_tol_knot) {
                *kt = n1;
                prev_old = v;
                prev_new = n1;
                continue;
            }
            double X[4];
            NUX_PT_ON_BS_DATA rec{};
            // The old 3D curve of the giver supplies the point for the knot, so it must still be
            // present at this stage; tovl_twin deletes it only afterwards.
            if (nux_eval1_0(giver->revedge ? -v : v, giver->edge, X) < 0 ||
                !nux_pt_on_crv_eps(X, static_cast<NUX_CURVE *>(keeper->edge), nullptr, tol, &rec)) {
                all = false;
                break;
            }
            double q = rec.in_flag ? rec.in_t : rec.end_t;
            if (r)
                q = -q;
            // New knots have to rise strictly and stay inside the range. A point found out of
            // order, as can happen near the seam of a closed keeper, makes the whole copy be given
            // up for the linear mapping.
            if (!(q > prev_new + NUX_tol_knot) || !(q < n1 - NUX_tol_knot)) {
                all = false;
                break;
            }
            *kt = q;
            prev_old = v;
            prev_new = q;
        }
        // The knots were changed in place through their slots, so data derived from them has to be
        // renewed.
        nux_bs_changed(s, NUX_CHG_DERIVED);
    }
    if (all && any) {
        if (nux_id_object(cp) == NUX_CURVE_ID)
            nux_boxdel(cp);
        tovl_del(giver->pedge);
        giver->pedge = cp;
        return true;
    }
    tovl_del(cp);
    // The knots of the pedge itself mapped linearly onto the new range.
    nuxtmap::chv_ln(giver->pedge, n0, n1);
    return true;
}

bool tovl_twin(NUX_TEDGE *K, NUX_TEDGE *G, double d, double tol)
{
    // An edge with an exact 3D curve keeps it when the other's is inexact. If both are alike, the
    // curve with the smaller tovl_knot_count stays, and K wins a tie.
    const bool kx = K->e_tol < NUX_tol_mach10, gx = G->e_tol < NUX_tol_mach10;
    NUX_TEDGE *keeper;
    if (kx != gx)
        keeper = kx ? K : G;
    else
        keeper = tovl_knot_count(G->edge) >= tovl_knot_count(K->edge) ? K : G;
    NUX_TEDGE *giver = keeper == K ? G : K;
    // Chooses revedge for the giver so that the twins run opposite ways, with each face's flipnorm
    // taken into account. With both flipnorm 0, a keeper with revedge 0 gives r = 1 and one with
    // revedge 1 gives r = 0; a flipped giver face reverses both results.
    const int r = ((keeper->revedge != tovl_flipnorm(keeper)) ? 1 : 0) == tovl_flipnorm(giver) ? 1 : 0;
    // The new pedge is made before anything of the pair changes.
    if (!tovl_reparam_giver(giver, keeper, r, tol))
        return false;
    K->twin = G;
    G->twin = K;
    // The giver is now measured against the keeper's curve, so its old error, the keeper's error
    // and the gap d add up: 0.001, 0 and 0.0002 give 0.0012. This has to come before the keeper's
    // tolerance is rounded below.
    giver->e_tol = giver->e_tol + keeper->e_tol + d;
    giver->pe_tol = giver->pe_tol + keeper->e_tol + d;
    K->e_tol = tovl_clean_tol(K->e_tol);
    K->pe_tol = tovl_clean_tol(K->pe_tol);
    G->e_tol = tovl_clean_tol(G->e_tol);
    G->pe_tol = tovl_clean_tol(G->pe_tol);
    giver->revedge = r;
    tovl_del(giver->edge);
    // A twin pair holds one 3D curve, in the keeper; the giver's null edge shows that the curve
    // has to be reached through its twin.
    giver->edge = nullptr;
    // The old continuity value described the edges before they were joined, so it is reset on both
    // before it is determined anew.
    K->gcon = G->gcon = -1;
    int st = 0;
    nux_gcon_of_te(K, &st);
    return true;
}

// Counts from 1, so n = 1 gives te itself, matching the positions stored in TovlPiece::match.
NUX_TEDGE *tovl_nth(NUX_TEDGE *te, int n)
{
    while (te && --n > 0)
        te = te->next;
    return te;
}

// Foot of the end point P on the other curve E: parameter, point, unit
// tangent. False when the search failed (*err set).
bool tovl_foot(void *E, const double *P, double *t, double *F, double *T, int *err)
{
    int e = 0;
    int ok = 0;
    if (nux_id_object(E) == NUX_CURVE_ID)
        ok = nux_cls_pt_crv(static_cast<NUX_CURVE *>(E), P, t, &e);
    else
        ok = nux_cls_pt_bs(static_cast<NUX_SPLINE *>(E), P, t, &e);
    (void)ok;
    // Only the error code decides about failure. How near the foot lies, and whether it is a true
    // perpendicular foot, is judged by the caller.
    if (e) {
        *err = e;
        return false;
    }
    return tovl_eval(E, *t, F, T);
}

} // namespace

extern "C" {

// Turns a point P near te into a division point by projecting it onto the surface, finding the
// nearest pedge parameter and pulling the tangent back to (u, v). The outputs may be null and are
// written only after every test has passed. Failure is told by the return value 0, with *err left
// at 0.
int nux_te_set_div_data(NUX_TEDGE *te, double t, int sign, double tol, const double *P, const double *T, double *tp,
                        double *P_out, double *T_out, double *uv, double *duv, int *err)
{
    if (err)
        *err = 0;
    NUX_SURFACE *srf = te ? tovl_surface(te) : nullptr;
    if (!srf || !te->pedge || !P || !T)
        return 0;
    const double t1 = te->revedge ? -t : t;
    double w[4], Q[3], Q2[3];
    if (nux_eval1_0(t1, te->pedge, w) < 0)
        return 0;
    // The pedge point at the matching parameter serves as the starting guess, which keeps the
    // search near this edge on surfaces where P has more than one foot.
    double st[2] = {w[0], w[1]};
    if (rma_clspt_srf(srf, P, 1, st) < 0 || nux_eval2_0(st[0], st[1], srf, Q) < 0)
        return 0;
    const double floor2 = std::fmax(NUX_tol_dist2, NUX_tol_mach10);
    // Squared limits: for a tolerance of 0.01 the limit is 0.0002, a distance of about 0.0141. The
    // floor keeps exact edges from demanding a distance of zero.
    const double d1 = std::fmax(tol, te->e_tol), e1 = std::fmax(2.0 * d1 * d1, floor2);
    if (tovl_d2(P, Q) > e1)
        return 0;
    double s = t1;
    const double uvp[2] = {st[0], st[1]};
    if (rma_clspt_crv(te->pedge, uvp, 20, &s) != 0 || nux_eval1_0(s, te->pedge, w) < 0 ||
        nux_eval2_0(w[0], w[1], srf, Q2) < 0)
        return 0;
    const double d2 = std::fmax(tol, te->pe_tol), e2 = std::fmax(2.0 * d2 * d2, floor2);
    // The pedge point is refused only when it is too far from both the surface foot and P; being
    // close to one of them is enough.
    if (tovl_d2(Q2, Q) > e2 && tovl_d2(Q2, P) > e1 + e2)
        return 0;
    double To[3], Tp[3];
    for (int i = 0; i < 3; ++i) {
        // sign turns T into the direction of te's own 3D curve, and revedge then turns it along
        // the pedge. The first form is returned in T_out, the second is used for the pullback.
        To[i] = sign == -1 ? -T[i] : T[i];
        Tp[i] = te->revedge ? -To[i] : To[i];
    }
    double puv[2] = {st[0], st[1]}, pduv[2] = {0, 0};
    if (rma_pullback_P_and_T(P, Tp, srf, 1, puv, pduv) < 0)
        return 0;
    if (tp)
        *tp = s;
    for (int i = 0; i < 3; ++i) {
        if (P_out)
            P_out[i] = P[i];
        if (T_out)
            T_out[i] = To[i];
    }
    if (uv) {
        uv[0] = puv[0];
        uv[1] = puv[1];
    }
    if (duv) {
        duv[0] = pduv[0];
        duv[1] = pduv[1];
    }
    return 1;
}

int nux_te_split_lr(NUX_TE_SPLIT_REC *rec)
{
    if (!rec)
        return 1;
    // Set to failure at the start, so each early return reports it; only the end of the function
    // clears it.
    rec->err = 1;
    NUX_TEDGE *te = rec->te;
    NUX_SURFACE *srf = te ? tovl_surface(te) : nullptr;
    if (!te || !te->edge || !te->pedge || !srf)
        return 1;
    void *pe = nux_copy(te->pedge), *E = nux_copy(te->edge);
    // The pedge is handled as a curve with z = 0, so the same point-and-direction routine serves
    // both curves.
    const double uv3[3] = {rec->uv[0], rec->uv[1], 0.0};
    const double di[3] = {rec->duv_in[0], rec->duv_in[1], 0.0}, dout[3] = {rec->duv_out[0], rec->duv_out[1], 0.0};
    double ed[2];
    void *Eb = nullptr, *Pb = nullptr;
    // Both copies are bent through the division point before they are split, so the two halves
    // meet exactly at P and at uv. The range is read afterwards because that step works on the
    // curve itself.
    bool ok = pe && E && tovl_mod_ptdir(pe, rec->tp, uv3, di, dout) &&
              tovl_mod_ptdir(E, rec->te_t, rec->P, rec->T_in, rec->T_out) && nux_domain(E, ed) == 0;
    if (ok) {
        // After each split the front part is the new object, while E and pe hold the rest.
        Eb = tovl_split(E, rec->te_t);
        Pb = Eb ? tovl_split(pe, rec->tp) : nullptr;
        ok = Eb && Pb;
    }
    if (!ok) {
        for (void *o : {pe, E, Eb, Pb})
            tovl_del(o);
        return 1;
    }
    const double tpe = te->revedge ? -rec->tp : rec->tp;
    // The 3D halves are mapped so that they meet at the pedge's parameter. With a range of [0,
    // 10], te_t 4 and tp 4.5, the front goes to [0, 4.5] and the rest to [4.5, 10]; without this,
    // equal parameters would no longer belong to the same point.
    if (std::fabs(rec->te_t - tpe) > NUX_tol_knot) {
        nuxtmap::chv_ln(Eb, ed[0], tpe);
        nuxtmap::chv_ln(E, tpe, ed[1]);
    }
    // te keeps the pedge before tp; the 3D piece that goes with it.
    void *e_keep = te->revedge ? E : Eb, *e_new = te->revedge ? Eb : E;
    // The old curves are kept until the preparation of both edges has succeeded, as they are
    // needed to restore te.
    void *old_e = te->edge, *old_p = te->pedge;
    // The new edge goes directly after te and takes the later part of the pedge, which lets
    // nux_te_twin_overlap go on cutting at te->next.
    NUX_TEDGE *nw = nux_bld_te(te->next, te, te->owner, e_new, te->e_tol, te->revedge, te->gcon, te->mono, pe,
                               te->pe_tol, nullptr);
    if (!nw) {
        for (void *o : {pe, E, Eb, Pb})
            tovl_del(o);
        return 1;
    }
    te->edge = e_keep;
    te->pedge = Pb;
    int st = 0;
    nux_tes_pre_bnd(te, nw, srf, &st);
    if (st) {
        // Back to the edge as it was.
        te->edge = old_e;
        te->pedge = old_p;
        nux_db_te(&nw);
        tovl_del(e_keep);
        tovl_del(Pb);
        return 1;
    }
    tovl_del(old_e);
    tovl_del(old_p);
    for (void *o : {te->edge, te->pedge, nw->edge, nw->pedge})
        tovl_set_open(o);
    // The owner's stored box was made from the curves before the cut.
    if (te->owner)
        nux_boxdel(te->owner);
    rec->err = 0;
    return 0;
}

// Returns the number of twin pairs made. Take 3D lines along x with A from 0 to 10 and B from 6 to
// 14, flipnorm 0 on both and revedge on B only. A is cut at 6 and B at 10, giving A the pieces 0-6
// and 6-10 and B, in pedge order, 14-10 and 10-6. The second pieces match, so the result is 1.
int nux_te_twin_overlap(NUX_TEDGE *A, NUX_TEDGE *B, double tol, int *err)
{
    int e = 0;
    if (err)
        *err = 0;
    if (!A || !B || A == B || !A->edge || !B->edge || !A->pedge || !B->pedge)
        return 0;
    double da[2], db[2];
    if (nux_domain(A->edge, da) != 0 || nux_domain(B->edge, db) != 0)
        return 0;
    // Ends and tangents of both 3D curves: [curve][0 start, 1 end].
    void *E[2] = {A->edge, B->edge};
    const double *dom[2] = {da, db};
    double P[2][2][3], T[2][2][3];
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k)
            if (!tovl_eval(E[c], dom[c][k], P[c][k], T[c][k]))
                return 0;
    // Twins run opposite ways along their shared edge as seen from their faces. Flags that differ
    // therefore mean 3D curves in the same direction, a = 1; equal flags mean opposite directions,
    // a = -1.
    const bool fa = A->revedge == tovl_flipnorm(A), fb = B->revedge == tovl_flipnorm(B);
    const int a = fa != fb ? 1 : -1;
    // Feet of each end on the other curve.
    bool proper[2][2] = {}, coinc[2][2] = {};
    double ft[2][2], fP[2][2][3], fT[2][2][3];
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k) {
            if (!tovl_foot(E[1 - c], P[c][k], &ft[c][k], fP[c][k], fT[c][k], &e)) {
                if (err)
                    *err = e ? e : 1;
                return 0;
            }
            double off[3];
            for (int i = 0; i < 3; ++i)
                off[i] = P[c][k][i] - fP[c][k][i];
            const double dist = std::sqrt(tovl_dot(off, off));
            const bool on = dist <= tol;
            // A foot counts only if the offset is perpendicular to the curve there, or too short
            // to have a direction. This rules out feet that merely stopped at the end of the other
            // curve, where the end lies beyond it.
            proper[c][k] = on && (dist < NUX_tol_dist || std::fabs(tovl_dot(off, fT[c][k])) < dist * NUX_tol_ortho);
        }
    for (int ka = 0; ka < 2; ++ka)
        for (int kb = 0; kb < 2; ++kb)
            coinc[ka][kb] = tovl_d2(P[0][ka], P[1][kb]) <= NUX_tol_dist2;
    // A closed curve has the same point at both ends, so only its start is used for a division; a
    // lone spline is treated as open.
    const bool open[2] = {nux_id_object(E[0]) != NUX_CURVE_ID || nux_get_form_crv(static_cast<NUX_CURVE *>(E[0])) < 1,
                          nux_id_object(E[1]) != NUX_CURVE_ID || nux_get_form_crv(static_cast<NUX_CURVE *>(E[1])) < 1};
    // Division points on curve c at the other curve's end k.
    TovlDiv div[2][2];
    int nd[2] = {0, 0};
    NUX_TEDGE *te[2] = {A, B};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k) {
            const int o = 1 - c; // the curve whose end it is
            if (k == 1 && !open[o])
                continue;
            if (!proper[o][k])
                continue;
            // Neither end of curve c coincides with that end.
            const bool c_start = c == 0 ? coinc[0][k] : coinc[k][0];
            const bool c_end = c == 0 ? coinc[1][k] : coinc[k][1];
            // A cut at an existing end would leave a piece of no length.
            if (c_start || c_end)
                continue;
            // Tangents more than 60 degrees apart mean that the curves cross or branch there
            // instead of running along each other.
            if (!(std::fabs(tovl_dot(fT[o][k], T[o][k])) > 0.5))
                continue;
            TovlDiv &d = div[c][nd[c]];
            d.e_t = ft[o][k];
            int de = 0;
            // The tangent belongs to the other curve, so a is passed as the sign to turn it into
            // the direction of curve c.
            if (!nux_te_set_div_data(te[c], d.e_t, a, tol, P[o][k], T[o][k], &d.tp, d.P, d.T, d.uv, d.duv, &de)) {
                if (err)
                    *err = de ? de : 1;
                return 0;
            }
            ++nd[c];
        }
    for (int c = 0; c < 2; ++c)
        if (nd[c] == 2 && div[c][1].tp < div[c][0].tp) {
            const TovlDiv x = div[c][0];
            div[c][0] = div[c][1];
            div[c][1] = x;
        }
    TovlPiece *ch[2] = {tovl_chain(A, div[0], nd[0]), tovl_chain(B, div[1], nd[1])};
    if (!ch[0] || !ch[1]) {
        tovl_pieces_free(ch[0]);
        tovl_pieces_free(ch[1]);
        if (err)
            *err = 1;
        return 0;
    }
    int matches = 0, ia = 0;
    for (TovlPiece *pa = ch[0]; pa; pa = pa->next) {
        ++ia;
        if (pa->match)
            continue;
        int ib = 0;
        for (TovlPiece *pb = ch[1]; pb; pb = pb->next) {
            ++ib;
            if (pb->match)
                continue;
            // Both positions are stored, and a matched piece is skipped from then on, so no piece
            // enters two pairs.
            if (tovl_match(A, B, pa, pb, a, tol, &e)) {
                pa->match = ib;
                pb->match = ia;
                ++matches;
                break;
            }
        }
    }
    // Nothing has been cut yet, so both edges are still as they came in. *err stays 0 when the
    // curves simply do not overlap.
    if (matches == 0) {
        tovl_pieces_free(ch[0]);
        tovl_pieces_free(ch[1]);
        if (err)
            *err = e;
        return 0;
    }
    // Cut each trimming edge at its inner piece ends.
    for (int c = 0; c < 2; ++c) {
        NUX_TEDGE *cur = te[c];
        for (TovlPiece *p = ch[c]; p && p->next; p = p->next) {
            NUX_TE_SPLIT_REC r{};
            r.te = cur;
            r.tp = p->pe_t1;
            r.te_t = p->e_t1;
            std::memcpy(r.uv, p->uv1, sizeof r.uv);
            std::memcpy(r.duv_in, p->duv1, sizeof r.duv_in);
            // The same direction goes in and out, so the pedge stays smooth across the division
            // point.
            std::memcpy(r.duv_out, p->duv1, sizeof r.duv_out);
            std::memcpy(r.P, p->P1, sizeof r.P);
            // Tangents along the 3D curve.
            for (int i = 0; i < 3; ++i)
                r.T_in[i] = r.T_out[i] = cur->revedge ? -p->T1[i] : p->T1[i];
            nux_te_split_lr(&r);
            if (r.err) {
                tovl_pieces_free(ch[0]);
                tovl_pieces_free(ch[1]);
                if (err)
                    *err = 1;
                return 0;
            }
            // The rest of the edge was linked right after cur, and the next division point lies on
            // that part.
            cur = cur->next;
        }
    }
    int made = 0;
    int k = 0;
    for (TovlPiece *pa = ch[0]; pa; pa = pa->next) {
        ++k;
        if (!pa->match)
            continue;
        // Piece k is now the k-th edge counted from A, because each cut put its new edge directly
        // behind the one it divided. The same holds for B.
        NUX_TEDGE *K = tovl_nth(A, k), *G = tovl_nth(B, pa->match);
        if (!K || !G || !tovl_twin(K, G, pa->maxd, tol)) {
            e = 1;
            break;
        }
        ++made;
    }
    tovl_pieces_free(ch[0]);
    tovl_pieces_free(ch[1]);
    if (e) {
        if (err)
            *err = e;
        return 0;
    }
    return made;
}

} // extern "C"
