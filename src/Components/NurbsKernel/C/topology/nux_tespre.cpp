// Boundary preparation for tessellation: closed junctions and monotone
// pedge splines.
#include "NurbsKernel/C/topology/nux_tespre.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_mono.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"

namespace {

double tespre_t0(const NUX_SPLINE *bs) { return *bs->node0->t; }
double tespre_t1(const NUX_SPLINE *bs) { return *bs->noden->t; }

// A missing pedge gives -1 here. nux_tes_pe_g0 ignores a negative code at the two outer junctions
// but turns one inside the run into -2.
int tespre_junction(NUX_TEDGE *a, NUX_TEDGE *b, NUX_SURFACE *srf)
{
    if (!a || !b || !a->pedge || !b->pedge)
        return -1;
    return nux_tes_pe_close_gap(a, b, srf);
}

} // namespace

extern "C" {

// The result is the largest code met, starting from 0, so inner codes 2, 20 and 1 give 20. last
// must be reachable from first through next links; an open chain that ends sooner gives -2, and a
// run of one edge has no inner junction at all.
int nux_tes_pe_g0(NUX_TEDGE *first, NUX_TEDGE *last, NUX_SURFACE *srf, int which)
{
    if (!first || !last)
        return -1;
    int code = 0;
    if ((which == 1 || which == 3) && first->prev && first->prev->pedge && first->pedge) {
        const int r = tespre_junction(first->prev, first, srf);
        code = r > code ? r : code;
    }
    for (NUX_TEDGE *te = first; te != last; te = te->next) {
        if (!te->next || !te->pedge || !te->next->pedge)
            return -2;
        NUX_TEDGE *nx = te->next;
        // After a 20, te->next is the inserted edge. The extra step below moves onto it and the
        // loop header then moves on to nx, so the new edge's junction with nx is not closed a
        // second time.
        const int r = tespre_junction(te, nx, srf);
        if (r < 0)
            return -2;
        code = r > code ? r : code;
        // An edge inserted across a collapsed side already meets nx.
        if (r == 20)
            te = te->next;
    }
    if ((which == 2 || which == 3) && last->next && last->next->pedge && last->pedge) {
        const int r = tespre_junction(last, last->next, srf);
        code = r > code ? r : code;
    }
    return code;
}

// Works span by span: each span is taken out as a Bezier piece and its control points are tested
// in u and v. The search ends at the first turn, either inside a span or at a knot where the
// direction changes. A null or empty spline gives 0.0 with *status 0.
double nux_bs_mono_end(NUX_SPLINE *bs, int *status)
{
    if (status)
        *status = 0;
    if (!bs || !bs->node0 || !bs->noden)
        return 0.0;
    const int ns = nux_span_count(bs);
    if (ns < 1)
        return tespre_t1(bs);
    void *scratch = nullptr;
    double local[65];
    // The vector needs ns + 1 entries, so up to 64 spans fit on the stack. Beyond that the scratch
    // block is used, which has to be released before returning.
    double *s = ns + 1 <= 65 ? local : static_cast<double *>(nux_alloca(&scratch, (ns + 1) * (int)sizeof(double)));
    double result = tespre_t1(bs);
    if (nux_span_vector(bs, s) >= 0) {
        int K = 0;
        // Packs the knots in place so that every remaining span has positive length: 0, 0, 1, 1, 2
        // becomes 0, 1, 2 with K = 2. K never passes i, so no unread entry is overwritten.
        for (int i = 1; i <= ns; ++i)
            if (s[i] > s[K])
                s[++K] = s[i];
        const double tol = NUX_tol_knot;
        int prev_end[2] = {0, 0};
        for (int i = 0; i < K; ++i) {
            // The midpoint lies strictly between the two knots, so the lookup cannot land in a
            // neighbouring span.
            nux_find_cnode(0.5 * (s[i] + s[i + 1]), bs);
            NUX_SPLINE *bez = nux_bs_sp_to_Bez(bs, nullptr);
            if (!bez) {
                if (status)
                    *status = 1;
                break;
            }
            const int m = bez->m;
            int mono[2], sdir[2], edir[2];
            for (int c = 0; c < 2; ++c) {
                mono[c] = nux_tes_cp_mono_check(bez->node0, c, m, tol);
                sdir[c] = nux_tes_cp_mono_dir(bez->node0, c, m, 0, tol);
                edir[c] = nux_tes_cp_mono_dir(bez->node0, c, m, 1, tol);
            }
            double ts = -1.0;
            bool stop = false;
            // Two spans can each be monotone and still turn at their common knot. Comparing this
            // span's start directions with the previous end directions finds that case, and the
            // piece then ends at s[i].
            if (i > 0 && (sdir[0] != prev_end[0] || sdir[1] != prev_end[1])) {
                result = s[i];
                stop = true;
            } else if (mono[0] == 0 || mono[1] == 0) {
                ts = nux_tes_bs_turn_param(bez, mono[0] != 0, mono[1] != 0);
                // ts is local to the span, 0 to 1. A negative value or one almost at 1 ends the
                // piece at the span's end knot; otherwise it is mapped back, so 0.25 in the span 2
                // to 4 gives 2.5.
                if (ts < 0.0 || ts > 0.999999) {
                    result = s[i + 1];
                    stop = true;
                } else if (ts < 1e-6) {
                    // A turn right at the start ends the piece at that knot. In the first span
                    // this would leave an empty front piece, so the search goes on instead.
                    if (i > 0) {
                        result = s[i];
                        stop = true;
                    }
                } else {
                    result = s[i] + ts * (s[i + 1] - s[i]);
                    stop = true;
                }
            }
            // Has to come before the break, so that the piece is returned on both ways out.
            nux_Bez_ret(&bez);
            if (stop)
                break;
            prev_end[0] = edir[0];
            prev_end[1] = edir[1];
        }
    } else if (status) {
        *status = 1;
    }
    if (scratch)
        nux_alloca_end(&scratch);
    return result;
}

int nux_tes_pre_bnd(NUX_TEDGE *first, NUX_TEDGE *last, NUX_SURFACE *srf, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    *st = 0;
    // With which 0 only junctions inside the run are touched. This runs first because edges it
    // inserts are then reached by the loop below and prepared as well.
    if (nux_tes_pe_g0(first, last, srf, 0) < 0) {
        nux_error(6156, 1, NUX_ERR_DEGENERATE, 2, st);
        // Forced nonzero in case the error hook left it at 0, since the returned 0 alone does not
        // tell the caller of a failure.
        if (!*st)
            *st = 1;
        return 0;
    }
    const double tol = NUX_tol_knot;
    int count = 0;
    for (NUX_TEDGE *te = first; te; te = te->next) {
        count = 0;
        // A run of a single edge can arrive here without a pedge, as it has no junction to fail
        // on.
        if (!te->pedge) {
            te->mono = 1;
        } else if (nux_id_object(te->pedge) == NUX_CURVE_ID) {
            NUX_CURVE *crv = static_cast<NUX_CURVE *>(te->pedge);
            bool stopped = false, split = false;
            NUX_SPLINE *s = crv->bs0;
            for (int guard = 0; s && guard < 100000; ++guard) {
                // Read before s is cut. Moving bs0 to the front part of a cut first spline keeps
                // this test valid for a closed ring, where the last spline links back to bs0.
                NUX_SPLINE *next = (s->next && s->next != crv->bs0) ? s->next : nullptr;
                if (!nux_q_bs_mek(s))
                    nux_bs_end_trim(tespre_t0(s), tespre_t1(s), s);
                nux_tes_bs_snap_end_legs(s);
                double prev = tespre_t0(s);
                for (int cuts = 0; cuts < 10000; ++cuts) {
                    int ms = 0;
                    // s keeps the part after each cut, so the search restarts there. A spline over
                    // 0 to 3 that turns at 1 and 2 is cut at 1, then at 2, and the next search
                    // returns 3 and ends the loop: three splines, nbs up by two.
                    const double t = nux_bs_mono_end(s, &ms);
                    if (ms) {
                        nux_error(6156, 2, NUX_ERR_DEGENERATE, 2, st);
                        if (!*st)
                            *st = 1;
                        return 0;
                    }
                    if (t >= tespre_t1(s) - tol)
                        break;
                    // Each cut must lie more than tol beyond the last one. Otherwise the spline
                    // would be cut into empty pieces without progress, so it is left as it is and
                    // mono is not set.
                    if (!(t > prev + tol)) {
                        stopped = true;
                        break;
                    }
                    NUX_SPLINE *front = nux_bs_div(s, t);
                    if (!front || front == s) {
                        nux_error(6156, 1, NUX_ERR_DEGENERATE, 2, st);
                        if (!*st)
                            *st = 1;
                        return 0;
                    }
                    // The split leaves the front part ahead of s in the ring.
                    if (crv->bs0 == s)
                        crv->bs0 = front;
                    ++crv->nbs;
                    split = true;
                    nux_tes_bs_snap_end_legs(s);
                    prev = t;
                }
                s = next;
            }
            if (split) {
                // The stored form and box belong to the spline list before the cuts, so they are
                // dropped once anything was split.
                nux_set_form_crv_invalid(crv);
                nux_boxdel(crv);
            }
            if (!stopped)
                te->mono = 1;
            count = crv->nbs;
        } else {
            te->mono = 1;
            count = 1;
        }
        if (te == last)
            break;
    }
    return count;
}

} // extern "C"
