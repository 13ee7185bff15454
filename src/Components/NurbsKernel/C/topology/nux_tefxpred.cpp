// Defining geometry of trimming edges and tangency of faces at a point.
#include "NurbsKernel/C/topology/nux_tefxpred.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/topology/nux_facesh.h"

namespace {

// Squared diagonal of a face's 3D box; 0 without a valid box.
double tefxpred_diag2(NUX_FACE *f)
{
    nux_mmbox *b = nux_box(f);
    if (!b || !b->min || !b->max || b->min[0] > b->max[0])
        return 0.0;
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i)
        d2 += (b->max[i] - b->min[i]) * (b->max[i] - b->min[i]);
    return d2;
}

bool tefxpred_planar(NUX_FACE *f)
{
    if (!f->srf || nux_id_object(f->srf) != NUX_SURFACE_ID)
        return false;
    const int t = static_cast<NUX_SURFACE *>(f->srf)->stype;
    return t == 1 || t == 21;
}

} // namespace

extern "C" {

int nux_def_tedge(NUX_TEDGE *te)
{
    if (!te)
        return 4;
    NUX_TEDGE *tw = te->twin;
    NUX_TEDGE *owner = te->edge ? te : tw;
    if (owner && owner->edge && owner->e_tol == 0.0)
        return 1;
    if (te->pedge && te->pe_tol == 0.0)
        return 2;
    if (!tw)
        return 4;
    if (tw->pedge && tw->pe_tol == 0.0)
        return 3;
    if (!nux_face_of_te(tw))
        return 4;
    if (!nux_face_of_te(te))
        return 5;
    int st = 0;
    return nux_gcon_of_te(te, &st) != 0 ? 4 : 6;
}

int nux_ff_tan(NUX_FACE *f1, const double *uv1, const double *n1, NUX_FACE *f2, const double *uv2,
               const double *n2)
{
    if (!f1 || !f2 || !uv1 || !uv2 || !n1 || !n2)
        return 0;
    double c = nux_v_dot(n1, n2, 3);
    if ((f1->flipnorm == 1) != (f2->flipnorm == 1))
        c = -c;
    // A face without extent (or without a box) gives no scale: the plain
    // squared distance tolerance then, never a division by zero.
    const double d1 = tefxpred_diag2(f1), d2 = tefxpred_diag2(f2);
    const double dmin = d1 > 0.0 && d2 > 0.0 ? std::fmin(d1, d2) : std::fmax(d1, d2);
    const double e = dmin > 0.0 ? NUX_tol_dist2 / dmin : NUX_tol_dist2;
    double x[3];
    nux_V_AxB(n1, n2, x);
    if (nux_v_dot(x, x, 3) > e)
        return 0;
    if (tefxpred_planar(f1) && tefxpred_planar(f2))
        return c > NUX_tol_parall ? 2 : (c < -NUX_tol_parall ? -2 : 0);
    const int sigma = c > 0.0 ? 1 : -1;
    int st = 0;
    return nux_xss_q_ov_pt(uv1, f1->srf, uv2, f2->srf, NUX_tol_dist, &st) != 0 ? 2 * sigma : sigma;
}

} // extern "C"
