// Edge/patch gathering of a surface/surface run.
#include "NurbsKernel/C/ssx/nux_ssxgath.h"

#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"

extern "C" {

int nux_q_Bez_biBez_spec(const NUX_SPLINE *edge, NUX_SURFACE *patch)
{
    if (!edge || !patch || nux_q_bs_prc(edge))
        return 0;
    const int t = nux_get_srf_type(patch);
    if (t == 1 || t == 21)
        return 1;
    return t >= 2 && t <= 5 && edge->m < 3 ? 1 : 0;
}

void nux_Bez_from_biBez_set_type(NUX_SPLINE *edge, int along_u, int stype)
{
    if (!edge)
        return;
    if (edge->m == 1 && edge->rat == 0) {
        edge->ctype = 1;
        return;
    }
    const bool round = (stype >= 2 && stype <= 5) || (stype == 6 && edge->rat != 0 && edge->m == 2 && !along_u);
    edge->ctype = round ? 3 : 0;
}

} // extern "C"
