// Order-2 evaluation of a surface at one (u, v) into a grid over local
// storage, shared by the stages of the surface/surface intersection.
#ifndef NUX_SSXEVAL_H
#define NUX_SSXEVAL_H

#include <cstring>

#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

struct NuxSsxEval2 {
    double P[6][3];
    NUX_SNODE g[6];
    NUX_SNODE *grid = nullptr;
    bool at(NUX_SURFACE *srf, const double *uv)
    {
        std::memset(P, 0, sizeof P);
        grid = nux_set_sp2(&g[0], &g[1], &g[2], &g[3], &g[4], &g[5], P[0], P[1], P[2], P[3], P[4], P[5]);
        double u = uv[0], v = uv[1];
        return srf && nux_eval_srf(&u, &v, 2, 2, srf, grid) != 0;
    }
};

#endif
