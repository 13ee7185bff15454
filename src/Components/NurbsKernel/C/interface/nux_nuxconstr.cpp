/*
 * Builds a four-point surface, a curve swept along a direction, and a shell ruled through a list
 * of curves. Each entry point clears its output first, refuses bad arguments with its own negative
 * codes, and hands over the new object only once it is complete. The two curve-based ones convert
 * their input to splines and delete these before returning. Finished objects pass through one
 * optional check, which can still withdraw them.
 */
#include "NurbsKernel/C/interface/nux_nuxconstr.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/shells/nux_shtopo.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/shells/nux_shbool.h"

namespace {

// With checking on, an object that fails is deleted and the caller's pointer nulled, so -99 never
// leaves a result behind.
int nuxconstr_check(void **out)
{
    if (*out && Nux_get_check_status() && nux_check(*out) != 0) {
        nux_delete(out);
        *out = nullptr;
        return -99;
    }
    return 0;
}

bool nuxconstr_eq(const double *a, const double *b)
{
    return nux_q_dist(a, b, NUX_tol_dist, 3) != 0;
}

// A shell of one face over srf (taken over); null while shells cannot be
// made.
NUX_SHELL *nuxconstr_shell(NUX_SURFACE *srf)
{
    NUX_FACE *face = nux_face_srf(srf);
    // The surface is deleted here when no face can be made, so callers must not use or delete srf
    // after a null return.
    if (!face) {
        nux_delete(&srf);
        return nullptr;
    }
    NUX_SHELL *sh = nux_sh_face(face);
    if (!sh)
        nux_delete(&face);
    return sh;
}

} // namespace

extern "C" {

int Nux_constr_srf_4pt(double *p, double *q, double *r, double *s, void **surface)
{
    if (!surface)
        return -1;
    *surface = nullptr;
    if (!p || !q || !r || !s)
        return -2;
    // Refuses three coinciding corners: p = q needs only r or s with them, otherwise the triple
    // must be p, r, s or q, r, s. One coinciding pair is let through.
    if (nuxconstr_eq(p, q)) {
        if (nuxconstr_eq(p, r) || nuxconstr_eq(p, s))
            return -3;
    } else if ((nuxconstr_eq(p, r) && nuxconstr_eq(p, s)) || (nuxconstr_eq(q, r) && nuxconstr_eq(q, s))) {
        return -3;
    }
    const double *orders[3][4] = {{p, q, r, s}, {p, q, s, r}, {p, r, q, s}};
    for (int k = 0; k < 3; ++k) {
        const double *const *o = orders[k];
        double N[3] = {0, 0, 0}, M[3] = {0, 0, 0};
        // The normals of the two triangles on the diagonal o[0]-o[2] oppose each other when this
        // order folds the patch. With p (0,0), q (1,1), r (1,0), s (0,1) in a plane, the first two
        // orders give opposed normals and p, r, q, s is taken.
        nux_set_nrm_3pt(o[0], o[1], o[2], N);
        nux_set_nrm_3pt(o[2], o[3], o[0], M);
        if (N[0] * M[0] + N[1] * M[1] + N[2] * M[2] < 0.0)
            continue;
        NUX_SURFACE *srf = nux_srf_4pt(o[0], o[1], o[2], o[3]);
        if (!srf)
            return -5;
        // The third order walks p, r, q, s: transposed, u and v keep their roles.
        if (k == 2)
            nux_srf_trns(srf);
        *surface = srf;
        return nuxconstr_check(surface);
    }
    return -4;
}

int Nux_constr_srf_tabcyl(void *curve, double *direction, double length, void **result)
{
    if (!result)
        return -1;
    *result = nullptr;
    if (!curve || !direction)
        return -2;
    if (nux_dim(curve) != 3)
        return -3;
    // Written negated so that a NaN length is refused too; a negative length passes.
    if (!(std::fabs(length) > NUX_tol_dist))
        return -4;
    // Serves only to refuse a zero or non-finite direction; the vector is passed on as given.
    const double len = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                 direction[2] * direction[2]);
    if (!(len > NUX_tol_mach) || !std::isfinite(len))
        return -5;
    void *bs = nullptr;
    if (Nux_convert_to_bs(curve, &bs) != 0 || !bs) {
        if (bs)
            nux_delete(&bs);
        return -6;
    }
    NUX_SURFACE *srf = nux_srf_extr_bs(static_cast<NUX_SPLINE *>(bs), direction, length, 0.0, 1.0);
    nux_delete(&bs);
    if (!srf)
        return -7;
    // The result's type depends on the curve: a bare surface if this test holds, otherwise a
    // one-face shell.
    if (nux_q_G1(srf)) {
        *result = srf;
        return nuxconstr_check(result);
    }
    NUX_SHELL *sh = nuxconstr_shell(srf);
    if (!sh)
        return -8;
    *result = sh;
    return nuxconstr_check(result);
}

int Nux_constr_srf_ruled(void *curves, void **shell)
{
    if (!shell)
        return -1;
    *shell = nullptr;
    if (!curves)
        return -2;
    const int id = nux_id_object(curves);
    std::vector<void *> members;
    if (id == NUX_LIST_ID) {
        NUX_LIST *l = static_cast<NUX_LIST *>(curves);
        NUX_LINK *k = l->link0;
        for (int i = 0; k && i < l->length; ++i, k = k->next)
            members.push_back(k->ob);
    } else if (id == NUX_CRVS_LIST_ID) {
        NUX_CRVS_LIST *l = static_cast<NUX_CRVS_LIST *>(curves);
        NUX_CRVS *k = l->crvs0;
        for (int i = 0; k && i < l->n; ++i, k = k->next)
            members.push_back(k->crv);
    } else {
        return -3;
    }
    if (members.size() < 2)
        return -4;
    std::vector<NUX_SPLINE *> bs;
    auto drop = [&]() {
        for (NUX_SPLINE *b : bs)
            if (b)
                nux_delete(&b);
    };
    for (void *m : members) {
        void *b = nullptr;
        if (Nux_convert_to_bs(m, &b) != 0 || !b) {
            if (b)
                nux_delete(&b);
            drop();
            *shell = nullptr;
            return Nux_get_check_status() ? -99 : -5;
        }
        // Compared with the previous spline as already flipped, so one direction carries down the
        // list: of forward, reversed, forward, only the second is flipped.
        if (!bs.empty() && Nux_crvs_have_same_dir(bs.back(), b) == 0)
            Nux_flip_direction(b);
        bs.push_back(static_cast<NUX_SPLINE *>(b));
    }
    double tol = 0.001;
    Nux_get_object_tolerance(&tol);
    NUX_SHELL *result = nullptr;
    int code = 0;
    for (size_t k = 0; k + 1 < bs.size() && code == 0; ++k) {
        // An inner curve borders two strips, so each strip works on copies and bs[k + 1] reaches
        // the next one unchanged.
        void *a = nux_copy(bs[k]), *b = nux_copy(bs[k + 1]);
        NUX_SURFACE *srf = nullptr;
        // Strip k is ruled with the values k and k + 1, so three curves give 0 to 1, then 1 to 2.
        if (a && b && nux_bs_compat(static_cast<NUX_SPLINE *>(a), static_cast<NUX_SPLINE *>(b)) >= 0)
            srf = nux_srf_rule(static_cast<NUX_SPLINE *>(a), static_cast<NUX_SPLINE *>(b), (double)k,
                               (double)(k + 1), 1);
        if (a)
            nux_delete(&a);
        if (b)
            nux_delete(&b);
        NUX_SHELL *piece = srf ? nuxconstr_shell(srf) : nullptr;
        if (!piece) {
            code = -6;
        } else if (!result) {
            result = piece;
        } else {
            if (nux_sh_join_sh(result, piece, tol, nullptr) == 0)
                code = -6;
            if (piece)
                nux_delete(&piece);
        }
    }
    drop();
    // One failed strip or join discards everything joined so far; no partial shell is returned.
    if (code != 0) {
        if (result)
            nux_delete(&result);
        return code;
    }
    *shell = result;
    return nuxconstr_check(shell);
}

} // extern "C"
