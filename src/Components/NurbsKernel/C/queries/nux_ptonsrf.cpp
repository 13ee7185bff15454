/* Point on a surface within a tolerance. */
#include "NurbsKernel/C/queries/nux_ptonsrf.h"

#include <cmath>

#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

extern "C" {

int nux_pnt_on_srf_eps(NUX_SURFACE *srf, const double *P, double *u, double *v, double x, double *dist,
                       int *err)
{
    if (err)
        *err = 0;
    if (dist)
        *dist = 0.0;
    if (!srf || !P || !u || !v || !srf->node0 || !srf->noden)
        return 0;
    const int type = nux_get_srf_type(srf);
    const bool analytic = (type >= 1 && type <= 5) || type == 21;
    if (analytic) {
        // The closed-form distance decides before any search is paid for.
        int st = 0;
        double d = nux_d_pt_srf_spec(P, srf, &st);
        if (!st) {
            if (type == 3)
                d = std::fabs(d);
            if (dist)
                *dist = d;
            if (std::fabs(d) > x)
                return 0;
        }
    }
    double uv[2] = {*u, *v};
    int e = 0;
    if (!nux_cls_pt_srf(srf, P, uv, &e) || e) {
        if (err)
            *err = 1;
        return 0;
    }
    double S[3] = {0, 0, 0};
    if (nux_eval_srf_0(uv[0], uv[1], srf, S) < 0) {
        if (err)
            *err = 1;
        return 0;
    }
    double d2 = 0.0;
    for (int k = 0; k < 3 && k < srf->dim; ++k)
        d2 += (P[k] - S[k]) * (P[k] - S[k]);
    const double d = std::sqrt(d2);
    // A foot on the domain's edge that lies farther than x away means the
    // point lies beyond the surface, whatever its distance from the
    // unbounded analytic shape.
    if (!analytic && dist)
        *dist = d;
    if (d > x)
        return 0;
    *u = uv[0];
    *v = uv[1];
    return 1;
}

} // extern "C"
