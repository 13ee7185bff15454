// Cell subdivision of the tessellator: where a cell's polygon is cut.
#include "NurbsKernel/C/tessellation/nux_tsscell.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"

namespace {

bool tsscell_meet(const double *p, const double *q)
{
    return std::fabs(p[0] - q[0]) <= NUX_tol_knot && std::fabs(p[1] - q[1]) <= NUX_tol_knot;
}

// Whether the line of direction d at x may cut the polygon over [a, b].
bool tsscell_value_ok(const NUX_TSS_POLY *poly, int d, double x, double a, double b)
{
    const NUX_TSS_EDGE *e = poly ? poly->edge0 : nullptr;
    for (int i = 0; poly && i < poly->num_edge && e; ++i, e = e->pnext) {
        const double delta = std::fabs(x - e->end[1].uv[d]);
        if (delta > NUX_tol_knot && delta < 1e-6 * (b - a))
            return false; // a vertex just beside the line
        if (delta >= NUX_tol_knot)
            continue;
        const NUX_TSS_EDGE *f = e->pnext;
        for (int k = 0; k < poly->num_edge && !tsscell_meet(f->end[0].uv, e->end[1].uv); ++k)
            f = f->pnext;
        if (!tsscell_meet(f->end[0].uv, e->end[1].uv))
            continue;
        // The boundary touches the line here without crossing it.
        if ((e->end[0].uv[d] - x) * (f->end[1].uv[d] - x) > 0)
            return false;
    }
    return true;
}

double tsscell_value(const NUX_TSS_POLY *poly, int d, double a, double b)
{
    const double tries[] = {0.5, 0.45, 0.55, 0.475, 0.525};
    for (double f : tries) {
        const double x = a * (1.0 - f) + b * f;
        if (tsscell_value_ok(poly, d, x, a, b))
            return x;
    }
    return 0.5 * (a + b);
}

} // namespace

extern "C" {

void nux_tss_split_values(const NUX_TSS_POLY *poly, double u0, double u1, double v0, double v1, double *su,
                          double *sv)
{
    *su = tsscell_value(poly, 0, u0, u1);
    *sv = tsscell_value(poly, 1, v0, v1);
}

} // extern "C"
