// Procedural interface: circular fillets between surfaces through the
// rolling-ball or offset engines, and which side of each surface the other
// lies on.
#include "NurbsKernel/C/interface/nux_nuxisfil.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxiquery.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

void nuxisfil_add_rail(NUX_CURVE *crv, NUX_SPLINE *rail)
{
    if (crv && rail)
        nux_crv_app_bs(crv, static_cast<NUX_SPLINE *>(nux_copy(rail)));
}

// Rails found on a transposed surface: back into its own (u, v).
void nuxisfil_swap_uv(NUX_CURVE *crv)
{
    if (!crv || !crv->bs0)
        return;
    NUX_SPLINE *bs = crv->bs0;
    do {
        for (NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next)
            std::swap(n->Pw[0], n->Pw[1]);
        nux_boxdel(bs);
        bs = bs->next;
    } while (bs && bs != crv->bs0);
    nux_boxdel(crv);
    nux_set_form_crv_invalid(crv);
}

struct NuxiSFilOut {
    NUX_SRFS_LIST *surfaces = nullptr; // null when only the rails are wanted
    NUX_CURVE *railsA = nullptr;
    NUX_CURVE *railsB = nullptr;
};

int nuxisfil_rolling_ball(NUX_SURFACE *a, NUX_SURFACE *b, double r, double tol, double e, NuxiSFilOut &out)
{
    double t2 = tol, t3 = tol;
    if (tol > 0.1 * r) {
        const double capped = 0.1 * (r > 0.001 ? r : 0.001);
        t3 = tol * (capped / tol);
        t2 = capped;
    }
    int err = 0;
    NUX_RBF *list = as_rbf_srf_srf(a, b, r, t2, e, t3, out.surfaces ? 0 : 1, &err);
    if (err) {
        nux_db_rbf_l(&list);
        return err;
    }
    NUX_SURFACE *prev = nullptr;
    for (NUX_RBF *f = list; f; f = f->next) {
        if (out.surfaces && f->srf) {
            nux_srf_chv_lnv(f->srf, 0.0, 1.0);
            if (prev && nux_srf_srf_chku(prev, f->srf))
                nux_srf_mrg_u(prev, &f->srf);
            else {
                nux_srfl_app_srf(out.surfaces, f->srf);
                prev = f->srf;
                f->srf = nullptr;
            }
        }
        nuxisfil_add_rail(out.railsA, f->railA);
        nuxisfil_add_rail(out.railsB, f->railB);
    }
    nux_db_rbf_l(&list);
    return 0;
}

// Adjacent fillet surfaces of different segments merged along u until a
// whole pass merges nothing.
void nuxisfil_merge_segments(NUX_FIL_SEG *segs)
{
    std::vector<NUX_FIL_SEG *> all;
    for (NUX_FIL_SEG *g = segs; g; g = g->next)
        all.push_back(g);
    for (bool merged = true; merged;) {
        merged = false;
        for (NUX_FIL_SEG *d : all)
            for (NUX_FIL_SEG *f : all) {
                if (d == f || !d->srf || !f->srf)
                    continue;
                if (!(d->srf->poleu == 0 || d->srf->poleu == 1) || !(f->srf->poleu == 0 || f->srf->poleu == 2))
                    continue;
                double du[2], dv[2], fu[2], fv[2];
                nux_dom_def_srf(d->srf, du, dv);
                nux_dom_def_srf(f->srf, fu, fv);
                nux_srf_chv_lnv(f->srf, dv[0], dv[1]);
                if (nux_srf_srf_chku(d->srf, f->srf)) {
                    nux_srf_mrg_u(d->srf, &f->srf);
                    nux_srf_chv_lnv(d->srf, 0.5 * (dv[0] + fv[0]), 0.5 * (dv[1] + fv[1]));
                    merged = true;
                } else
                    nux_srf_chv_lnv(f->srf, fv[0], fv[1]);
            }
    }
}

int nuxisfil_offsets(NUX_SURFACE *a, NUX_SURFACE *b, double ra, double rb, int mode, double tol, double e,
                     int flag, NuxiSFilOut &out)
{
    NUX_FIL_REC rec{};
    rec.a = a;
    rec.b = b;
    rec.tol = tol;
    NUXI_getDistanceTolerance(&rec.dtol);
    rec.offA = nux_srf_prc_off(a, ra, 1);
    rec.offB = nux_srf_prc_off(b, rb, 1);
    int rc = 0;
    if (!rec.offA || !rec.offB)
        rc = -1;
    else if (std::fabs(ra - rb) > NUX_tol_dist && nux_rbf_srf_srf_chk(rec.offA, rec.offB, 4, 4) == 1)
        rc = 1;
    else if (out.surfaces)
        rc = nux_fil_srf_srf(&rec, mode, e, flag);
    else {
        rc = nux_xoo_segs(&rec);
        if (rc == 0)
            rc = nux_fil_fit_rails(&rec, e, flag);
    }
    if (rc == 0)
        for (NUX_FIL_SEG *g = rec.segs; g; g = g->next) {
            nuxisfil_add_rail(out.railsA, g->railA);
            nuxisfil_add_rail(out.railsB, g->railB);
        }
    if (rc == 0 && out.surfaces) {
        nuxisfil_merge_segments(rec.segs);
        for (NUX_FIL_SEG *g = rec.segs; g; g = g->next)
            if (g->srf) {
                nux_srfl_app_srf(out.surfaces, g->srf);
                g->srf = nullptr;
            }
    }
    nux_db_fil_segs(&rec.segs);
    nux_delete(&rec.offA);
    nux_delete(&rec.offB);
    return rc;
}

// Both methods with the transposition of negative radii undone on every
// path; the results are handed out only on success.
int nuxisfil_run(NUX_SURFACE *a, NUX_SURFACE *b, double ra, double rb, int mode, double tol, double e, int flag,
                 bool surfaces, NUX_SRFS_LIST **outSurfaces, NUX_CURVE **railsA, NUX_CURVE **railsB)
{
    const bool trA = ra < 0.0, trB = rb < 0.0 && b != a;
    if (trA)
        nux_srf_trns(a);
    if (trB)
        nux_srf_trns(b);
    ra = std::fabs(ra);
    rb = std::fabs(rb);
    NuxiSFilOut out;
    out.surfaces = surfaces ? nux_bld_srfl(nullptr) : nullptr;
    out.railsA = nux_bld_crv(2);
    out.railsB = nux_bld_crv(2);
    const int rc = std::fabs(ra - rb) < 0.0001 ? nuxisfil_rolling_ball(a, b, ra, tol, e, out)
                                               : nuxisfil_offsets(a, b, ra, rb, mode, tol, e, flag, out);
    if (trA)
        nuxisfil_swap_uv(out.railsA);
    if (trB)
        nuxisfil_swap_uv(out.railsB);
    if (trA)
        nux_srf_trns(a);
    if (trB)
        nux_srf_trns(b);
    if (rc) {
        if (out.surfaces)
            nux_db_srfl(&out.surfaces);
        nux_delete(&out.railsA);
        nux_delete(&out.railsB);
        return rc;
    }
    if (outSurfaces)
        *outSurfaces = out.surfaces;
    else if (out.surfaces)
        nux_db_srfl(&out.surfaces);
    if (railsA)
        *railsA = out.railsA;
    else
        nux_delete(&out.railsA);
    if (railsB)
        *railsB = out.railsB;
    else
        nux_delete(&out.railsB);
    return 0;
}

} // namespace

int NUXI_createCircularSurfaceFillet(NUX_SURFACE *a, NUX_SURFACE *b, double radiusA, double radiusB, int mode,
                                     double tolerance, double e, int flag, NUX_SRFS_LIST **surfaces,
                                     NUX_CURVE **railsA, NUX_CURVE **railsB)
{
    if (surfaces)
        *surfaces = nullptr;
    if (railsA)
        *railsA = nullptr;
    if (railsB)
        *railsB = nullptr;
    if (!a || !b)
        return 1;
    nux_mmbox *ba = nux_box(a), *bb = nux_box(b);
    if (ba && bb && nux_box_Xover(ba, bb, tolerance, 3)) {
        NUX_LIST *overlaps = nullptr;
        int st = 0;
        const int n = nux_xss_ovl_3cvs(a, b, tolerance, &overlaps, &st);
        if (overlaps)
            nux_delete(&overlaps);
        if (n > 0)
            return 1;
    }
    return nuxisfil_run(a, b, radiusA, radiusB, mode, tolerance, e, flag, true, surfaces, railsA, railsB);
}

int NUXI_computeTrimCurves(NUX_SURFACE *a, NUX_SURFACE *b, double radiusA, double radiusB, double tolerance,
                           double e, int flag, NUX_CURVE **railsA, NUX_CURVE **railsB)
{
    if (railsA)
        *railsA = nullptr;
    if (railsB)
        *railsB = nullptr;
    if (!a || !b)
        return 1;
    return nuxisfil_run(a, b, radiusA, radiusB, 0, tolerance, e, flag, false, nullptr, railsA, railsB);
}

namespace {

// The surface of a surface or of a face (ring).
NUX_SURFACE *nuxisfil_surface_of(void *ob)
{
    if (!ob)
        return nullptr;
    if (nux_id_object(ob) == NUX_SURFACE_ID)
        return static_cast<NUX_SURFACE *>(ob);
    if (nux_id_object(ob) == NUX_FACE_ID) {
        void *s = static_cast<NUX_FACE *>(ob)->srf;
        return s && nux_id_object(s) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(s) : nullptr;
    }
    return nullptr;
}

int nuxisfil_side(NUX_SURFACE *own, const double *uv, void *other, double d)
{
    NUX_SURFACE *os = nuxisfil_surface_of(other);
    double P[3], N[3];
    if (!own || !uv || !os || nux_eval2_0normal(uv[0], uv[1], own, 1, P, N) < 0)
        return 0;
    double T[2][3], uvT[2][2], dist2[2];
    for (int k = 0; k < 2; ++k) {
        const double s = k == 0 ? 5.0 * d : -5.0 * d;
        for (int c = 0; c < 3; ++c)
            T[k][c] = P[c] + s * N[c];
        if (rma_clspt_srf(os, T[k], 0, uvT[k]) < 0)
            return 0;
        double Q[3];
        nux_eval2_0(uvT[k][0], uvT[k][1], os, Q);
        dist2[k] = 0.0;
        for (int c = 0; c < 3; ++c)
            dist2[k] += (T[k][c] - Q[c]) * (T[k][c] - Q[c]);
    }
    if (NUXI_isParameterValueActive(other, uvT[0][0], uvT[0][1], nullptr) <= 0)
        return 1;
    if (NUXI_isParameterValueActive(other, uvT[1][0], uvT[1][1], nullptr) <= 0)
        return 0;
    return dist2[0] > dist2[1] ? 1 : 0;
}

} // namespace

void NUXI_determineSurfaceOrientation(NUX_SURFACE *a, void *b, const double *uvA, const double *uvB, double distance,
                                      int *flagA, int *flagB)
{
    if (flagA)
        *flagA = 0;
    if (flagB)
        *flagB = 0;
    if (flagA)
        *flagA = nuxisfil_side(a, uvA, b, distance);
    if (flagB)
        *flagB = nuxisfil_side(nuxisfil_surface_of(b), uvB, a, distance);
}
