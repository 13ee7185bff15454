// Knot-line points of a surface pair: the iso curves at the knots of each
// surface crossed with the other, collected once inside the faces.
#include "NurbsKernel/C/topomap/nux_cosknot.h"

#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/ffx/nux_ffxana.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

namespace {

// The distinct knots of a surface in u (dir 0) or v from its first node to
// its last.
std::vector<double> cosknot_knots(NUX_SURFACE *s, int dir)
{
    // Relies on knots ascending along the node chain, so comparing with the last value kept is
    // enough to drop repeats: 0, 0, 0.5, 1, 1 gives 0, 0.5, 1.
    std::vector<double> k;
    for (NUX_SNODE *n = s->node0; n; n = dir ? n->vnext : n->unext) {
        const double x = dir ? *n->v : *n->u;
        if (k.empty() || x > k.back() + NUX_tol_knot)
            k.push_back(x);
        // Tested after the push, so the end knot itself is kept while nodes beyond it are not
        // visited.
        if (dir ? *n->v >= *s->noden->v : *n->u >= *s->noden->u)
            break;
    }
    return k;
}

} // namespace

extern "C" {

int nux_x_ss_knot_crvs(NUX_SURFACE *srfA, NUX_SURFACE *srfB, double *pts, double *uvA, double *uvB, int cap,
                       NUX_XFF_HEADER *ffh, int *status)
{
    int local = 0;
    // A null status falls back to a local, because the loops below steer by *st.
    int *st = status ? status : &local;
    *st = 0;
    if (!srfA || !srfB || !srfA->node0 || !srfB->node0)
        return 0;
    NUX_FACE *fA = ffh ? static_cast<NUX_FACE *>(ffh->fA) : nullptr;
    NUX_FACE *fB = ffh ? static_cast<NUX_FACE *>(ffh->fB) : nullptr;
    NUX_FFXKNPTS got;
    nux_ffxknpts_init(&got);
    for (int side = 0; side < 2 && *st == 0; ++side) {
        NUX_SURFACE *own = side ? srfB : srfA, *other = side ? srfA : srfB;
        for (int dir = 0; dir < 2 && *st == 0; ++dir)
            for (double x : cosknot_knots(own, dir)) {
                NUX_SPLINE *iso = dir ? nux_bs_srf_v(x, own, nullptr) : nux_bs_srf_u(x, own, nullptr);
                NUX_CURVE *c = iso ? nux_crv_bs(iso) : nullptr;
                if (!c)
                    continue;
                // A null header is passed over without setting a status; that curve just adds no
                // points.
                NUX_XCS_HEADER *h = nux_bld_csxh_eps(c, other, NUX_tol_dist, nullptr);
                int xs = 0;
                if (h)
                    nux_x_crv_srf_eps(h, &xs);
                // Points are collected only after a clean search. The flag is 1 while the iso
                // curve belongs to A, 0 for B.
                if (h && xs == 0)
                    nux_x_ss_knot_crvs_pts(h, fA, fB, srfA, srfB, side ? 0 : 1, &got, st);
                else if (xs)
                    *st = xs;
                if (h) {
                    // The crossing list hangs off the header, so it goes first; both are released
                    // before the status test can leave the loop.
                    nux_db_csxdl_eps(&h->csxd0);
                    nux_db_csxh_eps(&h);
                }
                nux_delete(&c);
                // Leaves only the knot loop; the conditions on dir and side then end the other
                // two.
                if (*st)
                    break;
            }
    }
    int n = *st ? 0 : got.n;
    if (n > 0) {
        // Clamped to 0..cap, since a negative cap would turn into a huge size_t in the copies.
        // With 7 points and cap 5, w is 5.
        const int w = n < cap ? n : (cap > 0 ? cap : 0);
        if (w > 0 && pts && uvA && uvB) {
            std::memcpy(pts, got.P, 3 * static_cast<size_t>(w) * sizeof(double));
            std::memcpy(uvA, got.uvA, 2 * static_cast<size_t>(w) * sizeof(double));
            std::memcpy(uvB, got.uvB, 2 * static_cast<size_t>(w) * sizeof(double));
        }
        // Null arrays count as no room, but only once a point was found.
        if (n > cap || !pts || !uvA || !uvB) {
            *st = 2; // more points than the caller has room for
            n = 0;
        }
    }
    nux_ffxknpts_free(&got);
    return n;
}

} // extern "C"
