/* Space curves of parameter-space curves and edges on planes. */
#include "NurbsKernel/C/curves/nux_uvcrv.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_ratfit.h"
#include "NurbsKernel/C/nearest/nux_rmapole.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/queries/nux_extdir.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"

namespace {

/* Evaluation record of the callbacks: the current Bezier piece of the
 * parameter-space curve, the surface and the offset distance. */
struct UvcrvEval {
    // Points to the span being fitted. nux_crv_fit_bs_uv sets it before each fit, and the
    // callbacks receive t in that span's own knot range.
    NUX_SPLINE *bez;
    NUX_SURFACE *srf;
    double d;
    // Stored as low u, low v, high u, high v. It is filled when there is a surface.
    double dom[4];
};

// c must not overlap a or b, because its components are written while the inputs are still being
// read.
void uvcrv_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

/* Tangent u' Su + v' Sv, normalised unless it (nearly) vanishes. */
void uvcrv_tangent(const double *duv, const double *Su, const double *Sv, double *T)
{
    double l = 0.0;
    for (int i = 0; i < 3; ++i) {
        T[i] = duv[0] * Su[i] + duv[1] * Sv[i];
        l += T[i] * T[i];
    }
    l = std::sqrt(l);
    // A vector no longer than NUX_tol_dist keeps its raw length. Dividing by so small a length
    // would turn rounding noise into a direction, or divide by zero.
    if (std::fabs(l) > NUX_tol_dist)
        for (int i = 0; i < 3; ++i)
            T[i] /= l;
}

// Evaluates the parameter-space piece first, then the surface at that (u, v). The tangent follows
// from the chain rule, so duv must come from the same evaluation as uv.
int uvcrv_on_srf(double t, void *data, double *P, double *T)
{
    UvcrvEval *e = static_cast<UvcrvEval *>(data);
    double uv[2], duv[2];
    nux_eval_bs_1(t, e->bez, uv, duv);
    /* Open directions stay in the domain; closed ones wrap in the
     * evaluator. */
    if (e->srf->formu == 0)
        uv[0] = std::fmin(std::fmax(uv[0], e->dom[0]), e->dom[2]);
    if (e->srf->formv == 0)
        uv[1] = std::fmin(std::fmax(uv[1], e->dom[1]), e->dom[3]);
    if (!T)
        return nux_eval_srf_0(uv[0], uv[1], e->srf, P);
    double Su[3], Sv[3];
    const int r = nux_eval_srf_1(uv[0], uv[1], e->srf, P, Su, Sv);
    uvcrv_tangent(duv, Su, Sv, T);
    return r;
}

/* Point and tangent of the offset surface S + d N. */
int uvcrv_on_offset(double t, void *data, double *P, double *T)
{
    UvcrvEval *e = static_cast<UvcrvEval *>(data);
    double uv[2], duv[2];
    nux_eval_bs_1(t, e->bez, uv, duv);
    // The offset point needs just the unit normal, so the second derivatives are computed only
    // when a tangent is wanted.
    if (!T) {
        double N[3];
        const int r = nux_eval_srf_0_n(uv[0], uv[1], e->srf, P, N);
        for (int i = 0; i < 3; ++i)
            P[i] += e->d * N[i];
        return r;
    }
    double S[3], Su[3], Sv[3], Suu[3], Suv[3], Svv[3];
    const int r = nux_eval_srf_2(uv[0], uv[1], e->srf, S, Su, Sv, Suu, Suv, Svv);
    /* N = W / |W| with W = Su x Sv; N_x = (W_x - N (N . W_x)) / |W|. */
    double W[3], Wu[3], Wv[3], a[3], b[3];
    uvcrv_cross(Su, Sv, W);
    // Product rule: W_u = Suu x Sv + Su x Suv, and below W_v = Suv x Sv + Su x Svv. This is why
    // the second derivatives of the surface are needed.
    uvcrv_cross(Suu, Sv, a);
    uvcrv_cross(Su, Suv, b);
    for (int i = 0; i < 3; ++i)
        Wu[i] = a[i] + b[i];
    uvcrv_cross(Suv, Sv, a);
    uvcrv_cross(Su, Svv, b);
    for (int i = 0; i < 3; ++i)
        Wv[i] = a[i] + b[i];
    const double w = std::sqrt(W[0] * W[0] + W[1] * W[1] + W[2] * W[2]);
    // Where Su and Sv are parallel or zero, w is 0 and N stays zero. Point and derivatives then
    // fall back to those of the surface itself, without dividing by w.
    double N[3] = {0, 0, 0}, Ou[3], Ov[3];
    if (w > 0.0)
        for (int i = 0; i < 3; ++i)
            N[i] = W[i] / w;
    // The part of W_u along N only changes the length of W, so it is subtracted below to get the
    // derivative of the unit normal.
    const double nu = N[0] * Wu[0] + N[1] * Wu[1] + N[2] * Wu[2];
    const double nv = N[0] * Wv[0] + N[1] * Wv[1] + N[2] * Wv[2];
    for (int i = 0; i < 3; ++i) {
        P[i] = S[i] + e->d * N[i];
        Ou[i] = Su[i] + (w > 0.0 ? e->d * (Wu[i] - N[i] * nu) / w : 0.0);
        Ov[i] = Sv[i] + (w > 0.0 ? e->d * (Wv[i] - N[i] * nv) / w : 0.0);
    }
    uvcrv_tangent(duv, Ou, Ov, T);
    return r;
}

int uvcrv_on_bez(double t, void *data, double *P, double *T)
{
    UvcrvEval *e = static_cast<UvcrvEval *>(data);
    // Tl takes the tangent when the caller wants the point alone, so the evaluator is handed a
    // real buffer either way.
    double Tl[3] = {0, 0, 0};
    const int r = nux_eval_bs_0_t(t, e->bez, P, T ? T : Tl);
    return r;
}

/* Knots at the extremes of bs in direction k: 1 when the search failed. */
int uvcrv_cut_monotone(NUX_SPLINE *bs, int k)
{
    double D[3] = {0, 0, 0};
    D[k] = 1.0;
    NUX_BS_PT *ring = nullptr;
    int err = 0;
    nux_ext_dir_bs(D, bs, &ring, &err);
    if (err) {
        nux_db_bs_pt(&ring);
        return 1;
    }
    if (!ring)
        return 0;
    /* Collect first: inserting knots would change the nodes the ring
     * names. */
    int count = 0;
    // The list may be circular or end in null, so both passes stop on either condition.
    NUX_BS_PT *p = ring;
    do {
        ++count;
        p = p->next;
    } while (p && p != ring);
    // Up to 32 parameters fit on the stack. A longer list is allocated and must be given back
    // below with the same count.
    double local[32];
    double *ts = count <= 32 ? local : nux_al_dbl(count);
    int n = 0;
    p = ring;
    do {
        ts[n++] = p->t;
        p = p->next;
    } while (p && p != ring && n < count);
    nux_db_bs_pt(&ring);
    // Parameters already at a knot are skipped, so that their multiplicity is not raised.
    for (int i = 0; i < n; ++i)
        if (!nux_q_bs_at_knot(ts[i], bs))
            nux_bs_add_knot(ts[i], 1, bs, NUX_tol_knot);
    if (ts != local)
        nux_dal_dbl(&ts, count);
    return 0;
}

} // namespace

extern "C" {

// Goes through bs span by span: a span becomes a Bezier piece, the piece is fitted through a
// callback, and the result is appended to the curve. The inserted knots stay in bs, while its
// cursor is put back at the end.
NUX_CURVE *nux_crv_fit_bs_uv(NUX_SPLINE *bs, NUX_SURFACE *srf, double tol, double d, int *status)
{
    int dummy = 0;
    // With a null status the writes go to a local, so the code below need not test it.
    if (!status)
        status = &dummy;
    *status = 0;
    if (!bs || !bs->node0 || !bs->noden || nux_get_form_bs(bs) < 0)
        return nullptr;
    if (srf ? bs->dim != 2 : (bs->dim != 2 && bs->dim != 3))
        return nullptr;
    // A failed cut in one direction stops neither the other direction nor the fit. The 1 can later
    // be replaced by 2.
    for (int k = 0; k < 2; ++k)
        if (uvcrv_cut_monotone(bs, k))
            *status = 1;
    const int dim = srf ? 3 : bs->dim;
    NUX_CURVE *crv = nux_bld_crv(dim);
    UvcrvEval ev{};
    ev.srf = srf;
    ev.d = d;
    if (srf)
        nux_domain(srf, ev.dom);
    // One Bezier record is reused for the spans and handed back once after the loop, so a piece
    // must be finished with before the next conversion.
    NUX_SPLINE *scratch = nux_Bez_get(bs->m, bs->rat, NUX_BEZIER, bs->dim);
    NUX_CNODE *keep = bs->node;
    double f = *bs->node0->t;
    for (NUX_CNODE *nd = bs->node0; nd != bs->noden && nd->next; nd = nd->next) {
        // Coincident knots share one t pointer, so equal pointers mean an empty span.
        if (nd->next->t == nd->t)
            continue;
        const double g = *nd->next->t;
        // f is not advanced here. After a skipped sliver the next piece starts at the old f, which
        // leaves no gap in the parameter range.
        if (g - f < NUX_tol_knot)
            continue;
        bs->node = nd;
        NUX_SPLINE *bez = nux_bs_sp_to_Bez(bs, scratch);
        if (!bez)
            break;
        // The piece is put on [f, g], so the callbacks can be called with the spline's own
        // parameters.
        nux_bs_chv_ln(bez, f, g);
        ev.bez = bez;
        NUX_SPLINE *piece = nullptr;
        int st = 0;
        // Here no fitting is done: the two end poles are mapped to the surface, moved by d along
        // the normal there, and joined by a line.
        if (srf && srf->stype == 1 && bs->m == 1) {
            double E[2][3], N[3];
            const double *uv[2] = {bez->node0->Pw, bez->node0->next->Pw};
            for (int k = 0; k < 2; ++k) {
                nux_eval_srf_0_n(uv[k][0], uv[k][1], srf, E[k], N);
                if (d != 0.0)
                    for (int i = 0; i < 3; ++i)
                        E[k][i] += d * N[i];
            }
            piece = nux_bs_line_2pt(E[0], E[1], 3);
            if (!piece)
                st = 8;
        } else if (srf) {
            piece = nux_bs_fit_pcrv(f, g, d != 0.0 ? uvcrv_on_offset : uvcrv_on_srf, &ev, tol, &st);
        } else {
            static const double Z[3] = {0, 0, 1};
            piece = nux_bs_fit_conic_pcrv(f, g, uvcrv_on_bez, &ev, bs->dim == 3 ? Z : nullptr, tol,
                                          &st);
        }
        if (st == 8 && srf)
            st = 0; /* the image is a point: nothing to add */
        // The loop goes on after a failed piece, so a non-null curve does not prove success. The
        // caller has to look at status as well.
        if (st)
            *status = 2;
        if (piece) {
            nux_bs_chv_ln(piece, f, g);
            nux_crv_app_bs(crv, piece);
        }
        f = g;
    }
    bs->node = keep;
    nux_Bez_ret(&scratch);
    if (crv->nbs > 0) {
        nux_crv_merge_bs_G1(crv);
        nux_set_form_crv_invalid(crv);
        return crv;
    }
    // This is also reached when every span had a point as its image: the code 8 was cleared, yet
    // nothing was appended.
    nux_delete(&crv);
    *status = 2;
    return nullptr;
}

// Solves W = a X + b Y through dot products, so X and Y need be neither orthogonal nor of unit
// length. With X = (2,0,0), Y = (0,1,0) and W = (4,3,0), XX = 4 and WX = 8 give a = 2, and b = 3.
// A point off the plane gets the parameters of its projection.
void nux_pVofV_pl(NUX_PL_REC *rec, int *status)
{
    // Incomplete input returns with uv and status untouched.
    if (!rec || !rec->srf || !rec->srf->node0 || !rec->uv || !rec->V)
        return;
    const NUX_SNODE *n0 = rec->srf->node0;
    double W[3], XX = 0, XY = 0, YY = 0, WX = 0, WY = 0;
    for (int i = 0; i < 3; ++i) {
        W[i] = rec->V[i] - n0->Pw[i];
        XX += rec->X[i] * rec->X[i];
        XY += rec->X[i] * rec->Y[i];
        YY += rec->Y[i] * rec->Y[i];
        WX += W[i] * rec->X[i];
        WY += W[i] * rec->Y[i];
    }
    double ab[2];
    /* A frame whose axes are (nearly) parallel has no unique solution. */
    const double det = XX * YY - XY * XY;
    // The bound scales with XX * YY, so the size of the frame does not matter. The negated
    // comparison also refuses a zero axis and NaN.
    if (!(std::fabs(det) > NUX_tol_mach10 * (XX * YY)) || !nux_slv_2x2(ab, XX, XY, WX, XY, YY, WY)) {
        nux_error(6095, 1, NUX_ERR_DEGENERATE, 2, status);
        if (status && !*status)
            *status = NUX_ERR_DEGENERATE;
        return;
    }
    rec->uv[0] = *n0->u + ab[0];
    rec->uv[1] = *n0->v + ab[1];
}

// The map to (u, v) is affine, so mapping the poles and keeping knots and weights gives the exact
// curve.
NUX_SPLINE *nux_pebs_ebs_pl(NUX_SPLINE *bs, NUX_PL_REC *rec, int *status)
{
    if (!bs || !rec || bs->dim != 3 || !bs->node0)
        return nullptr;
    NUX_SPLINE *out = nux_bld_bs(2, nullptr, nullptr, bs->ctype, bs->m, bs->n, bs->rat, bs->form);
    if (!out)
        return nullptr;
    nux_set_bs_dup_kn(bs, out);
    // rec is borrowed: in the loop its uv and V point to locals, so the caller's pointers must be
    // put back before any return.
    double *keep_uv = rec->uv;
    const double *keep_V = rec->V;
    NUX_CNODE *s = bs->node0, *t = out->node0;
    NUX_SPLINE *result = out;
    for (; s && t; s = s->next, t = t->next) {
        if (!s->Pw || !t->Pw)
            continue;
        double V[3], uv[2];
        // With rat -1 the poles are stored multiplied by their weight, so they are divided before
        // the map and multiplied again after it. On a unit frame at the origin, (4,2,0) with
        // weight 2 is the point (2,1,0) and is stored as (4,2) with weight 2.
        const double w = bs->rat ? s->Pw[3] : 1.0;
        for (int i = 0; i < 3; ++i)
            V[i] = bs->rat == -1 && w != 0.0 ? s->Pw[i] / w : s->Pw[i];
        rec->V = V;
        rec->uv = uv;
        int st = 0;
        nux_pVofV_pl(rec, &st);
        if (st) {
            if (status)
                *status = st;
            // Leaves the loop instead of returning, so that rec is restored first.
            result = nullptr;
            break;
        }
        for (int i = 0; i < 2; ++i)
            t->Pw[i] = bs->rat == -1 ? uv[i] * w : uv[i];
        if (bs->rat)
            t->Pw[2] = w;
    }
    rec->uv = keep_uv;
    rec->V = keep_V;
    if (!result) {
        nux_db_bs(&out);
        return nullptr;
    }
    nux_bs_changed(out, NUX_CHG_BOX);
    return out;
}

NUX_SPLINE *nux_pebs_ebs_fit(NUX_SPLINE *bs, void *rec, double tol, int *status)
{
    NUX_SPLINE *out = nullptr;
    // Only the first field of rec is read, so any record that begins with the object pointer will
    // do.
    void *obj = rec ? *static_cast<void **>(rec) : nullptr;
    if (bs && obj && bs->node0 && bs->noden)
        rma_pullback_poles(obj, bs, *bs->node0->t, nullptr, nullptr, *bs->noden->t, nullptr, nullptr, tol, 8,
                           &out);
    // Success is judged by out alone: missing input and a failed pull-back both give -1.
    if (status)
        *status = out ? 1 : -1;
    return out;
}

} // extern "C"
