// Chord-length estimate of a surface from interior iso-curves; one spline
// record is refilled for every curve.
#include "NurbsKernel/C/topomap/nux_chdsrf.h"

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"

extern "C" {

double nux_d_chd_srf(NUX_SURFACE *srf, int flag, int k)
{
    double dom[4]; // umin, vmin, umax, vmax
    if (!srf || nux_domain(srf, dom) != 0)
        return 0.0;
    if (k <= 0)
        k = 1;
    const int d = flag ? 0 : 1;
    const double s = dom[d], e = dom[d + 2], h = (e - s) / (k + 1);
    NUX_SPLINE *bs = nullptr;
    double sum = 0.0;
    for (int i = 1; i <= k; ++i) {
        NUX_SPLINE *c = flag ? nux_bs_srf_u(s + i * h, srf, bs) : nux_bs_srf_v(s + i * h, srf, bs);
        if (!c)
            continue;
        bs = c;
        sum += nux_d_chd_bs(bs);
    }
    if (bs) {
        void *p = bs;
        nux_delete(&p);
    }
    return sum / k;
}

} // extern "C"
