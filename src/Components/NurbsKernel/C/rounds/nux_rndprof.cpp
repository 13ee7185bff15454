// Round profiles: the edge frame at a parameter, radius and distance
// profiles, sorted insertion and the varying flag.
#include "NurbsKernel/C/rounds/nux_rndprof.h"

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/rounds/nux_rndutil.h"
#include "NurbsKernel/C/surfaces/nux_srfprcoff.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Walks the circular lists of this file: null once the next record is the head again, so a loop of
// the form p; p = rndprof_next(p, head) visits each record once. A ring of one record ends after
// its first pass, and an empty ring never enters the loop.
template <class T> T *rndprof_next(T *p, T *head) { return p->next == head ? nullptr : p->next; }

// Null for a missing face or one whose srf is some other kind of object; callers skip such a face
// and go on with the ring.
NUX_SURFACE *rndprof_srf(NUX_FACE *f)
{
    return f && f->srf && nux_id_object(f->srf) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(f->srf) : nullptr;
}

// Side direction of one side of the edge: in the face's tangent plane,
// perpendicular to T, left of the pedge.
bool rndprof_side_dir(NUX_TEDGE *te, double tp, const double *T, double *q)
{
    // Expects T to be a unit vector, since its component is removed with a plain dot product
    // further down.
    NUX_FACE *f = nux_face_of_te(te);
    if (!f || !f->srf || !te->pedge)
        return false;
    double uv[3], duv[3], P[3], Su[3], Sv[3];
    if (nux_eval1_1(tp, te->pedge, uv, duv) < 0 || nux_eval2_1(uv[0], uv[1], f->srf, P, Su, Sv) < 0)
        return false;
    double d[3];
    // The pedge direction (du, dv) turned left in parameter space is (-dv, du), mapped to space
    // through Su and Sv. A pedge running along +u, duv = (1, 0), gives d = Sv.
    for (int i = 0; i < 3; ++i)
        d[i] = -duv[1] * Su[i] + duv[0] * Sv[i];
    const double c = nux_v_dot(d, T, 3);
    for (int i = 0; i < 3; ++i)
        d[i] -= c * T[i];
    // Fails when nothing is left after removing the T part, for example where the surface
    // derivatives vanish or are parallel to the edge.
    return rnd_unit(d, q, NUX_tol_mach10);
}

// Side directions q0 (the edge's face) and q1 (the twin's) at t.
bool rndprof_frame(AL_RND_VIS_ED *v, double t, const double *T, double *q0, double *q1)
{
    // Finds the piece of the edge whose range holds t. The ranges are widened by NUX_tol_knot so
    // that t at either end is still found; at a joint of two pieces the first one in ring order
    // wins.
    AL_RND_ORI_TE *o = v->ori_te;
    for (; o; o = rndprof_next(o, v->ori_te))
        if (o->t_start - NUX_tol_knot < t && t < o->t_end + NUX_tol_knot)
            break;
    if (!o || !o->te || !o->te->twin)
        return false;
    NUX_TEDGE *E = o->te;
    void *crv = nux_edge_of_te(E);
    double d[2];
    if (!crv || nux_domain(crv, d) != 0)
        return false;
    const double len = o->t_end - o->t_start;
    // t may lie outside the range by the tolerance, so the fraction is clamped; a range of zero
    // length uses its start.
    const double c = len > 0.0 ? std::clamp((t - o->t_start) / len, 0.0, 1.0) : 0.0;
    // Any sense other than 1 runs the edge curve backwards. With t_start 2, t_end 4, t 2.5 and an
    // edge domain of [0, 10], c is 0.25 and te is 2.5 for sense 1, 7.5 otherwise.
    const double te = o->sense == 1 ? d[0] * (1.0 - c) + c * d[1] : d[1] * (1.0 - c) + c * d[0];
    // The two pedges have parametrisations of their own, so the one edge parameter is converted
    // separately for the edge and its twin; both sides then describe the same point of the edge.
    double tE = 0.0, tT = 0.0;
    if (rma_pedge_t_at_edge_t(E, te, &tE) != 0 || rma_pedge_t_at_edge_t(E->twin, te, &tT) != 0)
        return false;
    return rndprof_side_dir(E, tE, T, q0) && rndprof_side_dir(E->twin, tT, T, q1);
}

// Unit direction from A towards B in the tangent plane of srf at uv, and
// its (du, dv).
bool rndprof_contact_dir(NUX_SURFACE *srf, const double *uv, const double *A, const double *B, double *dir,
                         double *duv)
{
    double P[3], Su[3], Sv[3], N[3], D[3];
    if (nux_eval2_1(uv[0], uv[1], srf, P, Su, Sv) < 0)
        return false;
    nux_V_AxB(Su, Sv, N);
    if (!rnd_unit(N, N, NUX_tol_mach10))
        return false;
    // Removing the normal part of B - A leaves the tangent direction. It fails when B lies
    // straight above A along the normal, or when the two coincide.
    nux_V_AmB(B, A, D, 3);
    const double c = nux_v_dot(D, N, 3);
    for (int i = 0; i < 3; ++i)
        D[i] -= c * N[i];
    if (!rnd_unit(D, dir, NUX_tol_mach10))
        return false;
    int err = 0;
    nux_set_ssx_pdir(dir, Su, Sv, duv, &err);
    return err == 0;
}

// The cross-section curve from C0 to C1.
NUX_SPLINE *rndprof_curve(int shape, const double *C0, const double *D0, const double *C1, const double *D1)
{
    // A straight section needs only the end points; the end directions matter for shape 1 alone.
    // Another shape gives null, and the callers store that as the curve while still reporting
    // success.
    if (shape == 0)
        return nux_bs_line_2pt(C0, C1, 3);
    if (shape == 1)
        return nux_Bez_end_dir(C0, D0, C1, D1, 3);
    return nullptr;
}

struct RndprofOut {
    NUX_SPLINE **crv;
    NUX_FACE **face0, **face1;
    double *uv0, *duv0, *uv1, *duv1, *axis;
};

// Exact solve of a radius profile on faces F0, F1 from the start
// parameters; the contacts and directions on success.
bool rndprof_rad_solve(NUX_FACE *F0, NUX_FACE *F1, double s1, double s2, const double *P, const double *T,
                       double *uv0, double *uv1, double *C0, double *C1, double *dir0, double *duv0, double *dir1,
                       double *duv1)
{
    // The ball centre lies on both offset surfaces and in the plane through P with normal T, so
    // the solve intersects these three. uv0 and uv1 are the start on entry and the solution on
    // return.
    NUX_SURFACE *S0 = rndprof_srf(F0), *S1 = rndprof_srf(F1);
    // A face with flipnorm set is oriented against its surface normal, so the distance changes
    // sign to keep the offset on the same side of the face.
    NUX_SURFACE *o0 = S0 ? nux_srf_prc_off(S0, F0->flipnorm ? -s1 : s1, 1) : nullptr;
    NUX_SURFACE *o1 = S1 ? nux_srf_prc_off(S1, F1->flipnorm ? -s2 : s2, 1) : nullptr;
    bool ok = o0 && o1;
    if (ok) {
        double d0[4], d1[4];
        ok = nux_domain(S0, d0) == 0 && nux_domain(S1, d1) == 0;
        if (ok) {
            double Pa[3], Sua[3], Sva[3], Na[3], Pb[3], Sub[3], Svb[3], Nb[3], X[3];
            // The boxes point into d0 and d1 (both minima, then both maxima) rather than hold
            // copies, so these arrays must live until the solve is done. The domains of the base
            // surfaces bound the parameters on the offsets.
            nux_mmbox ba{d0, d0 + 2}, bb{d1, d1 + 2};
            NUX_SRFDAT A{o0, uv0, Pa, Sua, Sva, Na, nullptr, &ba};
            NUX_SRFDAT B{o1, uv1, Pb, Sub, Svb, Nb, nullptr, &bb};
            ok = nux_x_sspl_it(&A, &B, P, T, X, NUX_tol_dist) > 0;
        }
    }
    // The solution parameters belong to the offsets; evaluated on the base surfaces they give the
    // contacts. Each direction points from its own contact towards the other one.
    if (ok)
        ok = nux_eval2_0(uv0[0], uv0[1], S0, C0) >= 0 && nux_eval2_0(uv1[0], uv1[1], S1, C1) >= 0 &&
             rndprof_contact_dir(S0, uv0, C0, C1, dir0, duv0) && rndprof_contact_dir(S1, uv1, C1, C0, dir1, duv1);
    nux_delete(&o0);
    nux_delete(&o1);
    return ok;
}

// Contact of the probe arc of one side with its vise faces.
bool rndprof_dst_side(AL_RND_VISE_F *ring, double d, const double *P, const double *T, const double *q,
                      NUX_FACE **face, double *uv, double *C, double *dir, double *duv)
{
    // The probe is a half circle of radius d about P in the plane perpendicular to T, with its
    // middle on the side direction q. With P at the origin, T = (0,0,1), q = (1,0,0) and d = 2 it
    // runs from (0,2,0) through (2,0,0) to (0,-2,0). The distance is thus the straight one from P
    // to the contact, and a face bending away from its tangent plane by less than a right angle
    // can still meet the arc.
    double X[3], A[3], M[3], B[3];
    nux_V_AxB(T, q, X);
    for (int i = 0; i < 3; ++i) {
        A[i] = P[i] + d * X[i];
        M[i] = P[i] + d * q[i];
        B[i] = P[i] - d * X[i];
    }
    int err = 0;
    NUX_CURVE *arc = nux_crv_carc_3pt(A, M, B, 3, &err);
    if (!arc)
        return false;
    bool found = false;
    // Ring order decides: the first accepted hit on the first face that has one ends the search.
    for (AL_RND_VISE_F *f = ring; f && !found; f = rndprof_next(f, ring)) {
        NUX_SURFACE *S = rndprof_srf(f->face);
        if (!S)
            continue;
        NUX_XCS_HEADER *h = nux_bld_csxh_eps(arc, S, NUX_tol_dist, nullptr);
        if (!h)
            continue;
        int st = 0;
        nux_x_crv_srf_eps(h, &st);
        // When the intersection reports a status, none of its hits is tried, but the records are
        // still released below.
        for (NUX_CSXD_EPS *x = h->csxd0; st == 0 && x && !found; x = rndprof_next(x, h->csxd0)) {
            int code = 0, flag = 0;
            double Q[3], et = 0, pet = 0, side = 0;
            NUX_TEDGE *near = nullptr;
            // The arc was intersected with the whole surface, so each hit is also tested against
            // the face itself; only codes 1 to 3 pass. C, dir and duv may be written by a rejected
            // hit and mean something only when the result is true.
            nux_act_pt_face(f->face, x->uv, NUX_tol_dist, &code, Q, &near, &et, &pet, &side, &flag);
            if (code < 1 || code > 3 || nux_eval2_0(x->uv[0], x->uv[1], S, C) < 0 ||
                !rndprof_contact_dir(S, x->uv, C, P, dir, duv))
                continue;
            *face = f->face;
            uv[0] = x->uv[0];
            uv[1] = x->uv[1];
            found = true;
        }
        // The accepted hit's parameters have been copied out by now, so its record can go, and the
        // list goes before its header.
        nux_db_csxdl_eps(&h->csxd0);
        nux_db_csxh_eps(&h);
    }
    nux_delete(&arc);
    return found;
}

// Gives the outputs a defined state before anything can fail; above all a null *crv, which lets a
// caller delete the curve after a failure.
void rndprof_clear(double *point, double *tangent, NUX_SPLINE **crv, NUX_FACE **face0, double *uv0,
                   NUX_FACE **face1, double *uv1, double *axis)
{
    *crv = nullptr;
    *face0 = *face1 = nullptr;
    nux_V_zero(uv0, 2);
    nux_V_zero(uv1, 2);
    nux_V_zero(axis, 3);
    nux_V_zero(point, 3);
    nux_V_zero(tangent, 3);
}

} // namespace

extern "C" {

AL_RND_BL_DEF *al_rnd_vis_ed_set_profile_types(AL_RND_VIS_ED *vis_ed, int type, int shape)
{
    if (!vis_ed)
        return nullptr;
    // Profiles already stored are not recomputed: they keep the curves of the former type and
    // shape, and only those added later use the new ones.
    if (vis_ed->bl_def) {
        vis_ed->bl_def->type = type;
        vis_ed->bl_def->shape = shape;
    } else
        vis_ed->bl_def = al_rnd_bld_bl_def(vis_ed, type, 0, shape);
    return vis_ed->bl_def;
}

int al_rnd_compute_rad_profil(AL_RND_VIS_ED *vis_ed, double t, double value1, double value2, double *point,
                              double *tangent, NUX_SPLINE **crv, struct nux_face **face0, double *uv0,
                              double *duv0, struct nux_face **face1, double *uv1, double *duv1, double *axis)
{
    double q0[3], q1[3];
    if (!vis_ed || !vis_ed->bl_def || !rndprof_frame(vis_ed, t, tangent, q0, q1))
        return 1;
    // The sign selects the side of the faces the ball lies on; it is applied before the centre
    // estimate and the offsets so that both use the same side.
    const double s1 = vis_ed->kind == 1 ? value1 : -value1;
    const double s2 = vis_ed->kind == 1 ? value2 : -value2;
    // q0 and q1 are unit vectors, so k is the cosine of the angle between the sides and s below
    // its sine.
    const double k = nux_v_dot(q0, q1, 3);
    // Parallel sides give no centre estimate: nothing to start from.
    if (1.0 - k * k < NUX_tol_mach10)
        return 1;
    const double s = std::sqrt(1.0 - k * k);
    // Where the ball would touch flat faces, measured along each side. With s1 = s2 = 1 and sides
    // 60 degrees apart, k = 0.5 and s = 0.866, so both points lie 1.5 / 0.866 = 1.732 from the
    // edge. On curved faces they are only the points projected to start the solve.
    double A[3], B[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = point[i] + (k * s1 + s2) / s * q0[i];
        B[i] = point[i] + (s1 + k * s2) / s * q1[i];
    }
    // Tries the face pairs in ring order and takes the first one that solves; a failed projection
    // or solve just moves on to the next pair.
    for (AL_RND_VISE_F *f0 = vis_ed->vise_f0; f0; f0 = rndprof_next(f0, vis_ed->vise_f0)) {
        NUX_SURFACE *S0 = rndprof_srf(f0->face);
        double a[2] = {0, 0};
        if (!S0 || rma_clspt_srf(S0, A, 0, a) < 0)
            continue;
        for (AL_RND_VISE_F *f1 = vis_ed->vise_f1; f1; f1 = rndprof_next(f1, vis_ed->vise_f1)) {
            NUX_SURFACE *S1 = rndprof_srf(f1->face);
            double b[2] = {0, 0};
            if (!S1 || rma_clspt_srf(S1, B, 0, b) < 0)
                continue;
            // The solve overwrites its start parameters, so it works on copies; a[] must stay
            // intact for the next f1.
            double u0[2] = {a[0], a[1]}, u1[2] = {b[0], b[1]}, C0[3], C1[3], D0[3], D1[3], e0[2], e1[2];
            if (!rndprof_rad_solve(f0->face, f1->face, s1, s2, point, tangent, u0, u1, C0, C1, D0, e0, D1, e1))
                continue;
            // D1 points back from C1 to C0; reversed, both end directions follow the section from
            // C0 to C1, as the curve expects. The parameter direction is turned along with it.
            nux_V_neg(D1, D1, 3);
            nux_V_neg(e1, e1, 2);
            *face0 = f0->face;
            *face1 = f1->face;
            nux_V_copy(u0, uv0, 2);
            nux_V_copy(u1, uv1, 2);
            nux_V_copy(e0, duv0, 2);
            nux_V_copy(e1, duv1, 2);
            *crv = rndprof_curve(vis_ed->bl_def->shape, C0, D0, C1, D1);
            nux_V_copy(tangent, axis, 3);
            return 0;
        }
    }
    return 1;
}

int al_rnd_compute_dst_profil(AL_RND_VIS_ED *vis_ed, double t, double value1, double value2, double *point,
                              double *tangent, NUX_SPLINE **crv, struct nux_face **face0, double *uv0,
                              double *duv0, struct nux_face **face1, double *uv1, double *duv1, double *axis)
{
    double q0[3], q1[3];
    if (!vis_ed || !vis_ed->bl_def || !rndprof_frame(vis_ed, t, tangent, q0, q1))
        return 1;
    double C0[3], C1[3], D0[3], D1[3];
    // The sides are independent: value1 is measured on the first ring and value2 on the second,
    // each from the edge point.
    if (!rndprof_dst_side(vis_ed->vise_f0, value1, point, tangent, q0, face0, uv0, C0, D0, duv0) ||
        !rndprof_dst_side(vis_ed->vise_f1, value2, point, tangent, q1, face1, uv1, C1, D1, duv1))
        return 1;
    // Both directions point from the contact to the edge point, so the second is reversed to run
    // along the section from C0 to C1.
    nux_V_neg(D1, D1, 3);
    nux_V_neg(duv1, duv1, 2);
    *crv = rndprof_curve(vis_ed->bl_def->shape, C0, D0, C1, D1);
    nux_V_copy(tangent, axis, 3);
    return 0;
}

int al_rnd_compute_profil(AL_RND_VIS_ED *vis_ed, double t, double value1, double value2, double *point,
                          double *tangent, NUX_SPLINE **crv, struct nux_face **face0, double *uv0, double *duv0,
                          struct nux_face **face1, double *uv1, double *duv1, double *axis)
{
    rndprof_clear(point, tangent, crv, face0, uv0, face1, uv1, axis);
    if (!vis_ed || !vis_ed->bl_def || !vis_ed->spline)
        return 1;
    double D[3];
    // point and tangent must be filled here, before the dispatch: both computations read them as
    // input. A vanishing derivative leaves no section plane and fails.
    if (nux_eval1_1(t, vis_ed->spline, point, D) < 0 || !rnd_unit(D, tangent, NUX_tol_mach10))
        return 1;
    // Type 0 measures distances; every other type takes the values as radii.
    int r = vis_ed->bl_def->type != 0
                ? al_rnd_compute_rad_profil(vis_ed, t, value1, value2, point, tangent, crv, face0, uv0, duv0, face1,
                                            uv1, duv1, axis)
                : al_rnd_compute_dst_profil(vis_ed, t, value1, value2, point, tangent, crv, face0, uv0, duv0, face1,
                                            uv1, duv1, axis);
    return r == 0 ? 0 : 1;
}

void al_rnd_vis_ed_set_varyingProfile(AL_RND_VIS_ED *vis_ed)
{
    AL_RND_BL_DEF *d = vis_ed ? vis_ed->bl_def : nullptr;
    if (!d || !d->profil || d->n_profil <= 0)
        return;
    if (d->n_profil == 1) {
        d->varying = 0;
        return;
    }
    AL_RND_PROFIL *p = d->profil;
    // Needs a ring, since the last profile is compared with the first one as well. That also
    // catches slow drift: values rising by 0.9 of the tolerance twice pass between neighbours, but
    // the last and first differ by 1.8 and set the flag.
    for (int i = 0; i < d->n_profil; ++i, p = p->next)
        if (std::fabs(p->value1 - p->next->value1) > NUX_tol_dist ||
            std::fabs(p->value2 - p->next->value2) > NUX_tol_dist) {
            d->varying = 1;
            return;
        }
    // All equal (also after a removal): constant.
    d->varying = 0;
}

int al_rnd_add_profile(AL_RND_VIS_ED *vis_ed, double t, double value1, double value2)
{
    AL_RND_BL_DEF *d = vis_ed ? vis_ed->bl_def : nullptr;
    if (!d)
        return 1;
    // Stays null only for an empty list; otherwise it is the record the new profile goes in front
    // of.
    AL_RND_PROFIL *place = nullptr;
    if (d->profil) {
        AL_RND_PROFIL *p = d->profil;
        for (int i = 0; i < d->n_profil; ++i, p = p->next) {
            // Tested before the comparison that ends the loop, so the neighbours on both sides of
            // t are checked for being too close.
            if (std::fabs(p->t - t) < NUX_tol_dist)
                return 2;
            if (p->t > t) {
                place = p;
                break;
            }
        }
        // t lies beyond the last profile: in front of the head is the end of the ring. With
        // profiles at 0 and 1, t = 0.5 is placed before the one at 1 and t = 2 before the head. A
        // t below the first profile also yields the head.
        if (!place)
            place = d->profil;
    }
    double point[3], tangent[3], uv0[2], duv0[2] = {0, 0}, uv1[2], duv1[2] = {0, 0}, axis[3];
    NUX_SPLINE *crv = nullptr;
    NUX_FACE *f0 = nullptr, *f1 = nullptr;
    // Computed before anything is linked, so a failure leaves the stored profiles and the varying
    // flag as they were.
    if (al_rnd_compute_profil(vis_ed, t, value1, value2, point, tangent, &crv, &f0, uv0, duv0, &f1, uv1, duv1,
                              axis) != 0) {
        nux_delete(&crv);
        return 3;
    }
    al_rnd_bld_profil(place, d, t, point, tangent, value1, value2, crv, f0, uv0, duv0, f1, uv1, duv1, axis);
    // Must follow the insertion, because the new record changes which profiles are neighbours.
    al_rnd_vis_ed_set_varyingProfile(vis_ed);
    return 0;
}

} // extern "C"
