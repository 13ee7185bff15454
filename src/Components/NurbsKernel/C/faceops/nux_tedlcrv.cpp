// Curves and trimming-edge data.
#include "NurbsKernel/C/faceops/nux_tedlcrv.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// The splines of a curve or the spline itself.
std::vector<NUX_SPLINE *> tedlcrv_splines(void *c)
{
    std::vector<NUX_SPLINE *> v;
    if (!c)
        return v;
    if (nux_id_object(c) == NUX_SPLINE_ID) {
        v.push_back(static_cast<NUX_SPLINE *>(c));
    } else if (nux_id_object(c) == NUX_CURVE_ID) {
        NUX_CURVE *k = static_cast<NUX_CURVE *>(c);
        NUX_SPLINE *s = k->bs0;
        for (int i = 0; i < k->nbs && s; ++i, s = s->next)
            v.push_back(s);
    }
    return v;
}

// Whether (u, v) lies on the side (1 to 4) within e.
bool tedlcrv_on_side(const double *P, int side, const double *dom, double e)
{
    switch (side) {
    case 1:
        return std::fabs(P[0] - dom[0]) <= e;
    case 2:
        return std::fabs(P[1] - dom[1]) <= e;
    case 3:
        return std::fabs(P[0] - dom[2]) <= e;
    case 4:
        return std::fabs(P[1] - dom[3]) <= e;
    default:
        return false;
    }
}

// Evaluates c at the lower end of its domain for k 0, at the upper end otherwise. P must hold
// three doubles and is cleared first, so it is set even when c is null and the result is false.
bool tedlcrv_end(void *c, int k, double *P)
{
    double d[2];
    P[0] = P[1] = P[2] = 0.0;
    return c && nux_domain(c, d) == 0 && nux_eval1_0(k ? d[1] : d[0], c, P) >= 0;
}

// A copy of the 3D edge of te (or of its twin) as a curve.
NUX_CURVE *tedlcrv_copy_edge(NUX_TEDGE *te)
{
    void *E = te ? nux_edge_of_te(te) : nullptr;
    if (!E)
        return nullptr;
    // Joining later alters and deletes curves, so it has to work on a copy, which the caller owns.
    void *c = nux_copy(E);
    if (c && nux_id_object(c) == NUX_SPLINE_ID)
        return nux_crv_bs(static_cast<NUX_SPLINE *>(c));
    if (c && nux_id_object(c) == NUX_CURVE_ID)
        return static_cast<NUX_CURVE *>(c);
    if (c)
        nux_delete(&c);
    return nullptr;
}

// Joins curve b into a when a's end meets b's start within tol (b's start
// snapped, b emptied and deleted); false otherwise.
bool tedlcrv_join(NUX_CURVE *a, NUX_CURVE **b, double tol)
{
    double ae[3], bs[3];
    if (!tedlcrv_end(a, 1, ae) || !tedlcrv_end(*b, 0, bs) || nux_v_dist(ae, bs, 3) > tol)
        return false;
    // Moving b's start onto a's end closes a gap of up to tol before the two are combined.
    nux_crv_mod_soe(*b, 0, 0.0, ae);
    nux_crv_combine(a, *b);
    nux_db_crv(b);
    return true;
}

// Frees the list node only: its curve must already have been merged into another node's, or
// nothing would hold it any more.
void tedlcrv_unlink(NUX_CRVS_LIST *list, NUX_CRVS *n)
{
    if (n->prev)
        n->prev->next = n->next;
    if (n->next)
        n->next->prev = n->prev;
    if (list->crvs0 == n)
        list->crvs0 = n->next;
    // The current-node pointer may be n itself, so it goes back to the head before n is freed.
    list->crvs = list->crvs0;
    --list->n;
    void *p = n;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_CRVS)));
}

// After n's curve grew: listed curves that now meet it join it too, so the
// pieces of one curve end as one whatever their order in the list.
void tedlcrv_close_up(NUX_CRVS_LIST *list, NUX_CRVS *n, double tol)
{
    // Each absorbed curve gives n a new end that an earlier node may fit, so the scan starts again
    // at the head. A round either removes one node or ends the loop.
    for (NUX_CRVS *gone = n; gone;) {
        gone = nullptr;
        for (NUX_CRVS *m = list->crvs0; m && !gone; m = m->next) {
            if (m == n)
                continue;
            NUX_CURVE *A = static_cast<NUX_CURVE *>(n->crv), *B = static_cast<NUX_CURVE *>(m->crv);
            if (tedlcrv_join(A, &B, tol)) {
                gone = m;
            } else if (tedlcrv_join(B, &A, tol)) {
                // Here B took in A and the old curve of n is gone, so n has to hold B before the
                // node of m is freed.
                n->crv = B;
                gone = m;
            }
        }
        if (gone)
            tedlcrv_unlink(list, gone);
    }
}

} // namespace

extern "C" {

// Picks one candidate side, from a thin bounding box or else from the curve's middle point, then
// checks the start and samples of every span against that side alone. One point off it, or a
// failed evaluation, gives 0.
int nux_q_pcrv_on_srf_bnd(void *pcrv, NUX_SURFACE *srf)
{
    const double e = NUX_tol_machsqrt;
    double dom[4], d[2];
    nux_mmbox *bx = pcrv ? nux_box(pcrv) : nullptr;
    if (!srf || !bx || !bx->min || !bx->max || nux_domain(srf, dom) != 0 || nux_domain(pcrv, d) != 0)
        return 0;
    int side = 0;
    if (bx->max[0] - bx->min[0] < 2 * e) {
        const double m = 0.5 * (bx->max[0] + bx->min[0]);
        side = std::fabs(m - dom[0]) <= e ? 1 : std::fabs(m - dom[2]) <= e ? 3 : 0;
    }
    if (!side && bx->max[1] - bx->min[1] < 2 * e) {
        const double m = 0.5 * (bx->max[1] + bx->min[1]);
        side = std::fabs(m - dom[1]) <= e ? 2 : std::fabs(m - dom[3]) <= e ? 4 : 0;
    }
    if (!side) {
        double P[3] = {0, 0, 0};
        if (nux_eval1_0(0.5 * (d[0] + d[1]), pcrv, P) < 0)
            return 0;
        for (int s : {1, 2, 3, 4})
            if (tedlcrv_on_side(P, s, dom, e)) {
                side = s;
                break;
            }
        if (!side)
            return 0;
    }
    double P[3];
    // The span samples below begin at j = 1, so the curve's start needs its own test.
    if (!tedlcrv_end(pcrv, 0, P) || !tedlcrv_on_side(P, side, dom, e))
        return 0;
    for (NUX_SPLINE *bs : tedlcrv_splines(pcrv)) {
        const int n = nux_span_count(bs);
        if (n < 1)
            return 0;
        std::vector<double> knots(static_cast<size_t>(n) + 2);
        const int k = nux_span_vector(bs, knots.data());
        // With bs->m = 3 a span from 0 to 1 is tested at 0.25, 0.5, 0.75 and 1.
        for (int i = 0; i + 1 < k; ++i)
            for (int j = 1; j <= bs->m + 1; ++j) {
                const double t = knots[i] + (knots[i + 1] - knots[i]) * j / (bs->m + 1);
                double Q[3] = {0, 0, 0};
                if (nux_eval1_0(t, bs, Q) < 0 || !tedlcrv_on_side(Q, side, dom, e))
                    return 0;
            }
    }
    return side;
}

// Each copied edge is tried against the listed curves at both ends and becomes a new node when
// none fits. Edges running 0 to 1, 2 to 3 and 1 to 2 first give two nodes; the third extends the
// first to 0 to 2, and tedlcrv_close_up then takes in the second, leaving one curve 0 to 3.
NUX_CRVS_LIST *nux_tedl_edges_to_crvl(NUX_TEDL *ring, double tol)
{
    NUX_CRVS_LIST *list = nullptr;
    for (NUX_TEDL *r = ring; r;) {
        NUX_CURVE *C = tedlcrv_copy_edge(r->te);
        r = r->next;
        const bool last = r == ring;
        if (C) {
            if (!list) {
                list = nux_bld_crvl(C);
            } else {
                bool joined = false;
                NUX_CRVS *tail = nullptr;
                for (NUX_CRVS *n = list->crvs0; n && !joined; n = n->next) {
                    tail = n;
                    NUX_CURVE *L = static_cast<NUX_CURVE *>(n->crv);
                    if (tedlcrv_join(L, &C, tol)) {
                        joined = true;
                    } else if (tedlcrv_join(C, &L, tol)) {
                        n->crv = C;
                        joined = true;
                    }
                    // tedlcrv_close_up removes other nodes only, so n is still valid for the
                    // loop's step.
                    if (joined)
                        tedlcrv_close_up(list, n, tol);
                }
                if (!joined) {
                    nux_bld_crvs(nullptr, tail, C);
                    ++list->n;
                }
            }
        }
        if (last)
            break;
    }
    return list;
}

} // extern "C"
