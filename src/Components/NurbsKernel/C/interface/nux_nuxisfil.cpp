// Procedural interface: circular fillets between surfaces through the
// rolling-ball or offset engines, and which side of each surface the other
// lies on.
#include "NurbsKernel/C/interface/nux_nuxisfil.h"

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/fillets/nux_filsrf.h"
#include "NurbsKernel/C/fillets/nux_rbf.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxiquery.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssxana/nux_ssxoseg.h"
#include "NurbsKernel/C/ssxana/nux_ssxovlseg.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <utility>

namespace {

// Builds fillets between two surfaces, or just their rails, and tells on which side of a surface
// another one lies. Both fillet entry points go through nuxisfil_run, which transposes a surface
// for a negative radius, picks the rolling ball for nearly equal radii or the offsets for others,
// and restores the surfaces before it looks at the result code. The engines gather what they make
// in one NuxiSFilOut, whose contents go to the caller on success and are freed on failure. The
// side test stands apart and steps off a surface along its normal.
void nuxisfil_add_rail(NUX_CURVE *crv, NUX_SPLINE *rail)
{
    // A copy goes into the curve, because the engine's own records still hold the rail and are
    // freed soon after. A missing rail is skipped.
    if (crv && rail)
        nux_crv_app_bs(crv, static_cast<NUX_SPLINE *>(nux_copy(rail)));
}

// Rails found on a transposed surface: back into its own (u, v).
void nuxisfil_swap_uv(NUX_CURVE *crv)
{
    if (!crv || !crv->bs0)
        return;
    NUX_SPLINE *bs = crv->bs0;
    // Swapping the first two numbers of each node is enough with weights too, as the weight comes
    // after them. The loop takes a closed ring as well as a list ended by null.
    do {
        for (NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next)
            std::swap(n->Pw[0], n->Pw[1]);
        // A kept box would still have its u and v ranges the old way round, so it is dropped, here
        // and for the whole curve below.
        nux_boxdel(bs);
        bs = bs->next;
    } while (bs && bs != crv->bs0);
    nux_boxdel(crv);
    nux_set_form_crv_invalid(crv);
}

// Filled by either engine and owned by nuxisfil_run, which hands the parts out or deletes them.
struct NuxiSFilOut {
    NUX_SRFS_LIST *surfaces = nullptr; // null when only the rails are wanted
    // The engines write rails in the (u, v) of the surface as they were given it, transposed or
    // not; nuxisfil_run swaps them back afterwards.
    NUX_CURVE *railsA = nullptr;
    NUX_CURVE *railsB = nullptr;
};

int nuxisfil_rolling_ball(NUX_SURFACE *a, NUX_SURFACE *b, double r, double tol, double e, NuxiSFilOut &out)
{
    double t2 = tol, t3 = tol;
    // The tolerance is held to a tenth of the radius: r = 2 and tol = 0.5 make both t2 and t3 0.2.
    // Radii under 0.001 count as 0.001 here, so the cap does not sink below 0.0001.
    if (tol > 0.1 * r) {
        const double capped = 0.1 * (r > 0.001 ? r : 0.001);
        t3 = tol * (capped / tol);
        t2 = capped;
    }
    int err = 0;
    as_fillets_list *list = as_rbf_srf_srf(a, b, r, t2, e, t3, &err);
    // A positive count of failed strips still comes with the others.
    if (err < 0) {
        as_db_fillets_list(&list, 0);
        return err;
    }
    // prev is the last surface put in the list. A strip that joins onto it is merged into it, so a
    // run of neighbouring strips comes out as one surface.
    NUX_SURFACE *prev = nullptr;
    for (as_fillets_list_entry *en = list ? list->first : nullptr; en; en = en->next) {
        as_fillet *f = en->fil;
        if (out.surfaces && f->srf) {
            // Each strip gets v on [0, 1] before the join test, which gives neighbours the same
            // range across the join.
            nux_srf_chv_lnv(f->srf, 0.0, 1.0);
            if (prev && nux_srf_srf_chku(prev, f->srf))
                nux_srf_mrg_u(prev, &f->srf);
            else {
                nux_srfl_app_srf(out.surfaces, f->srf);
                prev = f->srf;
                // The result list now holds the surface; without the null, freeing the strips
                // below would delete it as well.
                f->srf = nullptr;
            }
        }
        // Rails are taken from merged strips too, so a rail curve can hold more splines than the
        // list holds surfaces.
        nuxisfil_add_rail(out.railsA, f->pcrv1);
        nuxisfil_add_rail(out.railsB, f->pcrv2);
    }
    as_db_fillets_list(&list, 0);
    return 0;
}

// mode: fillet surfaces reversed in v; e: the angle tolerance; flag:
// non-rational cross sections (the rails alone take it too).
int nuxisfil_offsets(NUX_SURFACE *a, NUX_SURFACE *b, double ra, double rb, int mode, double tol, double e,
                     int flag, NuxiSFilOut &out)
{
    nux_fil_h prob{};
    prob.srf1 = a;
    prob.srf2 = b;
    prob.fit_tol = tol;
    // Full fillets use the fixed distance tolerance, the rails alone the one the interface
    // reports.
    prob.xtol = NUX_tol_dist;
    if (!out.surfaces)
        NUXI_getDistanceTolerance(&prob.xtol);
    prob.off1 = nux_srf_prc_off(a, ra, 1);
    prob.off2 = nux_srf_prc_off(b, rb, 1);
    int rc = 0;
    // Each case sets rc and falls through to the shared cleanup instead of returning. The pair
    // check runs just when the radii differ by more than the distance tolerance, and its refusal
    // gives 1.
    if (!prob.off1 || !prob.off2)
        rc = -1;
    else if (std::fabs(ra - rb) > NUX_tol_dist && nux_rbf_srf_srf_chk(a, b, prob.off1, prob.off2, 4, 4) == 1)
        rc = 1;
    else if (out.surfaces)
        nux_fil_srf_srf(&prob, mode, e, flag, &rc);
    else {
        // For rails alone the offsets are intersected into segments and the rails fitted
        // afterwards. The two headers are working storage, freed before rc is tested so that a
        // failure frees them as well.
        int option = 1;
        NUX_XSS_HSPSP hs;
        NUX_XSS_HEADER hseg{};
        nux_xoo_segs(&prob, &option, &hs, &hseg, &rc);
        nux_db_Hsegs_contents(&hseg);
        nux_db_Hspsp_contents(&hs);
        if (rc == 0)
            nux_fil_fit_rails(&prob, 1, e, flag, &rc);
    }
    // The segments form a closed ring, so the loop needs no null test and ends when it is back at
    // the first.
    if (rc == 0 && prob.segs) {
        NUX_OSEG *g = prob.segs;
        do {
            nuxisfil_add_rail(out.railsA, g->bs[NUX_XOO_PCRV1]);
            nuxisfil_add_rail(out.railsB, g->bs[NUX_XOO_PCRV2]);
            g = g->next;
        } while (g != prob.segs);
    }
    // The surfaces are moved to the result list before the segments are freed below.
    if (rc == 0 && out.surfaces && prob.segs) {
        nux_fil_join_segs(&prob);
        nux_fil_take_srfs(&prob, out.surfaces);
    }
    nux_db_xoo_segl(&prob.segs);
    nux_delete(&prob.off1);
    nux_delete(&prob.off2);
    return rc;
}

// Both methods with the transposition of negative radii undone on every
// path; the results are handed out only on success.
int nuxisfil_run(NUX_SURFACE *a, NUX_SURFACE *b, double ra, double rb, int mode, double tol, double e, int flag,
                 bool surfaces, NUX_SRFS_LIST **outSurfaces, NUX_CURVE **railsA, NUX_CURVE **railsB)
{
    // With b the same object as a, a second transposition would undo the first, so it is made once
    // at most.
    const bool trA = ra < 0.0, trB = rb < 0.0 && b != a;
    if (trA)
        nux_srf_trns(a);
    if (trB)
        nux_srf_trns(b);
    // The sign has done its work in the transposition; from here just the size counts, so 2 and -2
    // go on as two equal radii.
    ra = std::fabs(ra);
    rb = std::fabs(rb);
    NuxiSFilOut out;
    out.surfaces = surfaces ? nux_bld_srfl(nullptr) : nullptr;
    out.railsA = nux_bld_crv(2);
    out.railsB = nux_bld_crv(2);
    // Radii 2 and 2.00005 differ by less than 0.0001 and roll one ball of radius ra; 2 and 2.5
    // take the offsets. mode and flag reach the offsets only.
    const int rc = std::fabs(ra - rb) < 0.0001 ? nuxisfil_rolling_ball(a, b, ra, tol, e, out)
                                               : nuxisfil_offsets(a, b, ra, rb, mode, tol, e, flag, out);
    if (trA)
        nuxisfil_swap_uv(out.railsA);
    if (trB)
        nuxisfil_swap_uv(out.railsB);
    // Done before rc is tested, so a failed call gives the surfaces back as well.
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
    // Results the caller did not ask for are deleted here, as nothing else holds them.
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
    // Cleared before the tests, so the caller finds null after a refusal.
    if (surfaces)
        *surfaces = nullptr;
    if (railsA)
        *railsA = nullptr;
    if (railsB)
        *railsB = nullptr;
    if (!a || !b)
        return 1;
    // The overlap search runs just when the boxes meet within the tolerance; if either box is
    // missing it is left out.
    nux_mmbox *ba = nux_box(a), *bb = nux_box(b);
    if (ba && bb && nux_box_Xover(ba, bb, tolerance, 3)) {
        NUX_LIST *overlaps = nullptr;
        int st = 0;
        // Just the count matters; the overlaps themselves are thrown away at once.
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
    // mode is passed as 0 without effect, as it is used just where fillet surfaces are made.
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
    // A face on other geometry than a NURBS surface gives null, and the side test then answers 0.
    if (nux_id_object(ob) == NUX_FACE_ID) {
        void *s = static_cast<NUX_FACE *>(ob)->srf;
        return s && nux_id_object(s) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(s) : nullptr;
    }
    return nullptr;
}

// Compares the distances to other from two points, 5d along the normal at P and 5d against it.
// With own at z = 0, N = +z and d = 1, a plane at z = -3 is 8 and 2 away, which gives 1; one at z
// = 3 is 2 and 8 away, which gives 0.
int nuxisfil_side(NUX_SURFACE *own, const double *uv, void *other, double d)
{
    NUX_SURFACE *os = nuxisfil_surface_of(other);
    double P[3], N[3];
    // Failures give 0 too, which a caller cannot tell from a normal that points towards other.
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
    // A closest point off the active part of other decides before the distances do. The point
    // along the normal is asked first, so the answer is 1 when both are off.
    if (NUXI_isParameterValueActive(other, uvT[0][0], uvT[0][1], nullptr) <= 0)
        return 1;
    if (NUXI_isParameterValueActive(other, uvT[1][0], uvT[1][1], nullptr) <= 0)
        return 0;
    // Equal distances give 0.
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
    // The roles swap: b's surface supplies the normal at uvB and a is the target. For flagA b
    // itself was passed, so that a face is tested with its active part.
    if (flagB)
        *flagB = nuxisfil_side(nuxisfil_surface_of(b), uvB, a, distance);
}
