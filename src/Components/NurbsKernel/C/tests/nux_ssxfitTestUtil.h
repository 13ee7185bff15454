// The general surface/surface road run stage by stage up to fitting, for
// tests that check the fitted curves of a whole run.
#pragma once

#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxfit.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/ssx/nux_ssxres.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"

namespace nuxtest {

// Trees, edge/patch gathering, distribution, resolution and a refitted
// fit into hs and hseg (the caller frees their contents). Returns the
// first stage's nonzero status, else 0 with the curve count in *count.
inline int ssxfit_road(NUX_SURFACE *A, NUX_SURFACE *B, double ftol, double eps, NUX_XSS_HSPSP *hs,
                       NUX_XSS_HEADER *hseg, int *count)
{
    NUX_XSS_3D_HEADER x3{};
    x3.srfA = A;
    x3.srfB = B;
    x3.ftol = ftol;
    nux_init_Hspsp_Hsegs(&x3, eps, hs, hseg);
    int st = 0, counter = 0;
    *count = 0;
    nux_xss_tree_prep(A, B, 0, eps, &hs->treeA, &hs->treeB, &st);
    if (!st)
        nux_xss_g_exbi_all(hs, eps, &st);
    if (!st)
        nux_xss_dstrb_cnorm(hs, hseg, eps, &counter, &st);
    if (!st)
        nux_xss_dstrb_exbi(hs, &counter, &st);
    if (st)
        return st;
    nux_xss_db_ve(&hs->ve);
    nux_xss_resolve(hs, hseg, eps, &counter, &st);
    if (!st)
        *count = nux_xss_fit_crv_segs(hs, hseg, 1, &st);
    return st;
}

} // namespace nuxtest
