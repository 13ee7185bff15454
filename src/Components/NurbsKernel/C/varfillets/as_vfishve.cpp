// A visible edge along a sharp trimming edge of a shell, and a display
// curve of a run of cross sections.
#include "NurbsKernel/C/varfillets/as_vfi.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/topology/nux_facesh.h"

namespace {

// Samples the parameter curve at the middle of its domain, giving the point in uv and its
// derivative in duv. A null curve or a failed evaluation gives false.
bool vfishve_mid(void *pedge, double *uv, double *duv)
{
    double d[2];
    return pedge && nux_domain(pedge, d) == 0 && nux_eval1_1(0.5 * (d[0] + d[1]), pedge, uv, duv) >= 0;
}

// Unit part of A orthogonal to B.
bool vfishve_orth(const double *A, const double *B, double *U)
{
    double b[3], t[3];
    if (!nux_V_unit_eps(B, b, 3, NUX_tol_mach10))
        return false;
    // Subtracting the projection on b leaves the orthogonal part. If A is parallel to B nothing is
    // left to normalise and the function fails.
    nux_V_AmbB(A, nux_v_dot(A, b, 3), b, t, 3);
    return nux_V_unit_eps(t, U, 3, NUX_tol_mach10) != 0;
}

// The first spline creates the curve and later ones are appended, so a run in which no piece could
// be built leaves *crv null.
void vfishve_add(NUX_CURVE **crv, NUX_SPLINE *bs)
{
    if (!*crv)
        *crv = nux_crv_bs(bs);
    else
        nux_crv_app_bs(*crv, bs);
}

// Draws the section as one cubic from pnt1 to pnt2 whose end tangents are orthogonal to the lines
// to ctr. Coincident contacts, or a contact whose line to ctr runs along the chord, give null.
NUX_SPLINE *vfishve_arc(const as_vfi_xse *x)
{
    double t1[3], t2[3], a1[3], a2[3];
    nux_V_AmB(x->pnt2, x->pnt1, a1, 3);
    nux_V_AmB(x->ctr, x->pnt1, a2, 3);
    if (!vfishve_orth(a1, a2, t1))
        return nullptr;
    nux_V_AmB(x->pnt1, x->pnt2, a1, 3);
    nux_V_AmB(x->ctr, x->pnt2, a2, 3);
    if (!vfishve_orth(a1, a2, t2))
        return nullptr;
    // t2 was built from the chord pointing back to pnt1; after the sign change both tangents
    // follow the arc from pnt1 to pnt2.
    nux_V_neg(t2, t2, 3);
    double e[3];
    nux_V_AmB(x->pnt2, x->pnt1, e, 3);
    const double d = nux_v_len(e, 3);
    if (d < NUX_tol_mach10)
        return nullptr;
    nux_V_aA(1.0 / d, e, e, 3);
    const double a = nux_v_dot(t1, e, 3), b = nux_v_dot(t2, e, 3);
    // The quotient reduces to 2d / (3(1 + b)), the handle length of a circular arc with b the
    // cosine of its half angle. A quarter circle of radius 1 has d = 1.414 and b = 0.707, giving
    // 0.552. For nearly straight arcs 1 - b * b vanishes, so the limit d / 3 is used.
    const double hA = b < NUX_tol_parall ? 2.0 * d * (1.0 - b) / (3.0 * (1.0 - b * b)) : d / 3.0;
    const double hB = a < NUX_tol_parall ? 2.0 * d * (1.0 - a) / (3.0 * (1.0 - a * a)) : d / 3.0;
    NUX_SPLINE *bs = nux_Bez_get(3, 0, 0, 3);
    if (!bs)
        return nullptr;
    NUX_CNODE *n = bs->node0;
    nux_V_copy(x->pnt1, n->Pw, 3);
    nux_V_ApbB(x->pnt1, hA, t1, n->next->Pw, 3);
    nux_V_AmbB(x->pnt2, hB, t2, n->next->next->Pw, 3);
    nux_V_copy(x->pnt2, n->next->next->next->Pw, 3);
    // The control points were written directly, so the spline has to be told that data derived
    // from them is stale.
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
    return bs;
}

} // namespace

extern "C" {

// Returns a new ring of one record, or null when the edge has no twin, is not sharp, or lacks
// usable geometry on either side.
as_vfi_ve *as_vfi_sh_ve(NUX_TEDGE *te)
{
    if (!te || !te->twin)
        return nullptr;
    te->gcon = -1;
    int st = 0;
    if (nux_gcon_of_te(te, &st) > 0)
        return nullptr;
    NUX_FACE *fa = nux_face_of_te(te), *fb = nux_face_of_te(te->twin);
    if (!fa || !fb || !fa->srf || !fb->srf)
        return nullptr;
    double uv[2], duv[2], P[4], Su[4], Sv[4], N1[3], T[3], N2[3], X[3];
    if (!vfishve_mid(te->pedge, uv, duv) || nux_eval2_1normal(uv[0], uv[1], fa->srf, 0, P, Su, Sv, N1) < 0)
        return nullptr;
    nux_V_aApbB(duv[0], Su, duv[1], Sv, T, 3);
    // A flipped face reverses its tangent together with its normal, since the sign test below
    // depends on both.
    if (fa->flipnorm) {
        nux_V_neg(N1, N1, 3);
        nux_V_neg(T, T, 3);
    }
    if (!vfishve_mid(te->twin->pedge, uv, duv) || nux_eval2_0normal(uv[0], uv[1], fb->srf, 0, P, N2) < 0)
        return nullptr;
    if (fb->flipnorm)
        nux_V_neg(N2, N2, 3);
    // The triple product tells on which side the faces open, and both sides of the record get the
    // same sign. With N1 = (0,0,1), N2 = (1,0,0) and T = (0,1,0) the cross product is (0,-1,0), so
    // sel is -1. Zero also gives -1.
    const int sel = nux_v_dot(nux_V_AxB(N2, N1, X), T, 3) > 0.0 ? 1 : -1;
    void *E = nux_edge_of_te(te);
    // The record will own its spine, so it gets a copy and the shell keeps its edge.
    void *c = E ? nux_copy(E) : nullptr;
    if (c && nux_id_object(c) == NUX_SPLINE_ID)
        c = nux_crv_bs(static_cast<NUX_SPLINE *>(c));
    NUX_CURVE *spine = static_cast<NUX_CURVE *>(c);
    double d[2];
    if (!spine || nux_domain(spine, d) != 0) {
        if (spine)
            nux_delete(&spine);
        return nullptr;
    }
    // The spine is shifted to start at 0 with its length kept, for example from [3,7] to [0,4].
    nux_crv_chv_ln(spine, 0.0, d[1] - d[0]);
    nux_prstr("testing null pcrv\n");
    nux_prstr("no pcrvA; no pcrvB\n");
    // Without parameter curves, vfixse_guess finds its starting points by a closest point search.
    return as_vfi_ve_bld(nullptr, fa, fb, sel, sel, spine, nullptr, nullptr);
}

// *failures counts pieces, not sections: a section contributes an arc and two tangent lines, so it
// can add up to 3. The result is null when nothing could be built.
NUX_CURVE *as_vfi_crv_from_xses(as_vfi_xse *first, int count, int *failures)
{
    *failures = 0;
    if (!first || count <= 0)
        return nullptr;
    NUX_CURVE *crv = nullptr;
    as_vfi_xse *x = first;
    // The sections form a ring, so a count larger than the ring draws the first ones again.
    for (int i = 0; i < count; ++i, x = x->next) {
        if (NUX_SPLINE *arc = vfishve_arc(x))
            vfishve_add(&crv, arc);
        else
            ++*failures;
        for (int s = 0; s < 2; ++s) {
            const double *P = s == 0 ? x->pnt1 : x->pnt2, *T = s == 0 ? x->tan1 : x->tan2;
            double E[3];
            nux_V_ApB(P, T, E, 3);
            if (NUX_SPLINE *l = nux_bs_line_2pt(P, E, 3))
                vfishve_add(&crv, l);
            else
                ++*failures;
        }
    }
    return crv;
}

} // extern "C"
