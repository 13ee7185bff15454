// Procedural interface: evaluation and shape queries.
#include "NurbsKernel/C/interface/nux_nuxiquery.h"

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/integrals/nux_region.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/queries/nux_stree.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <vector>

namespace {

// The first face of the ring on which (u, v) is active, or null.
NUX_FACE *nuxiquery_active_face(NUX_FACE *ring, double u, double v)
{
    NUX_FACE *f = ring;
    do {
        int doubt = 0;
        // The doubt flag is filled but not read; only a positive answer counts as active.
        if (nux_q_f_uv_act(f, u, v, &doubt) > 0)
            return f;
        f = f->next;
    } while (f && f != ring);
    return nullptr;
}

// The surface to evaluate for (u, v): the object itself or the surface of
// the face ring when the pair is active on it. 0, -4 inactive, -7 other
// classes; *base the first error number of the kind (2 surface, 5 face).
int nuxiquery_surface_at(void *ob, double u, double v, void **srf, int *base)
{
    const int id = nux_id_object(ob);
    *srf = ob;
    *base = 2;
    // A bare surface is accepted without testing whether (u, v) lies in its domain.
    if (id == NUX_SURFACE_ID)
        return 0;
    if (id != NUX_FACE_ID)
        return -7; // other classes have no normal or tangent: a failure
    // Whichever face holds the pair, the first face's surface is evaluated, so the faces of a ring
    // are taken to share one surface.
    NUX_FACE *ring = static_cast<NUX_FACE *>(ob);
    if (!nuxiquery_active_face(ring, u, v))
        return -4;
    *srf = ring->srf;
    *base = 5;
    return 0;
}

// Moves every spline of a curve into the list, unowned, and deletes the
// emptied curve.
void nuxiquery_splines_to_list(NUX_CURVE *c, NUX_LIST *l)
{
    while (c && c->bs0 && c->nbs > 0) {
        NUX_SPLINE *s = c->bs0;
        // The last spline points to itself; unlinking it like the others would leave bs0 on a
        // spline that now belongs to the list.
        if (s->next == s) {
            c->bs0 = c->bs = nullptr;
        } else {
            s->prev->next = s->next;
            s->next->prev = s->prev;
            c->bs0 = c->bs = s->next;
        }
        c->nbs -= 1;
        s->next = s->prev = nullptr;
        // The 0 leaves the member unowned, so deleting the list does not free it and the caller
        // has to.
        nux_add_link(l, s, 0);
    }
    // The curve holds no splines any more, so deleting it leaves those in the list alone.
    if (c)
        nux_delete(&c);
}

} // namespace

extern "C" {

// The class of the object selects the evaluator, and v is ignored for a spline. Failures are told
// apart: -2 evaluation on a spline or surface, -3 pair not active on the ring, -4 evaluation on a
// face, -5 another class.
int NUXI_getPointAtParameterValue(void *ob, double u, double v, double *point)
{
    if (!ob || !point)
        return -1;
    switch (nux_id_object(ob)) {
    case NUX_SPLINE_ID:
        return nux_eval1_0(u, ob, point) == -1 ? -2 : 0;
    case NUX_SURFACE_ID:
        return nux_eval2_0(u, v, ob, point) == -1 ? -2 : 0;
    case NUX_FACE_ID: {
        NUX_FACE *ring = static_cast<NUX_FACE *>(ob);
        if (!nuxiquery_active_face(ring, u, v))
            return -3;
        return nux_eval2_0(u, v, ring->srf, point) == -1 ? -4 : 0;
    }
    default:
        return -5;
    }
}

// Passes on -4 and -7 from nuxiquery_surface_at. Otherwise the result is 0, a negative code when
// the evaluation failed, or the same code positive when the evaluator returned a positive status.
int NUXI_getNormalAtPoint(void *ob, double u, double v, double *point, double *normal)
{
    if (!ob || !normal)
        return -1;
    void *srf = nullptr;
    int base = 0;
    if (const int r = nuxiquery_surface_at(ob, u, v, &srf, &base))
        return r;
    const int r = point ? nux_eval2_0normal(u, v, srf, 1, point, normal) : nux_eval2_normal(u, v, srf, 1, normal);
    // Asking for the point as well shifts the code by one: a surface gives 2 or 3, a face 5 or 6.
    // A failed normal on a face with a point wanted is therefore -6.
    const int code = point ? base + 1 : base;
    if (r < 0)
        return -code;
    if (r > 0)
        return code;
    return 0;
}

int NUXI_getTangentAtPoint(void *ob, double u, double v, double *point, double *du, double *dv)
{
    if (!ob || !du || !dv)
        return -1;
    void *srf = nullptr;
    int base = 0;
    if (const int r = nuxiquery_surface_at(ob, u, v, &srf, &base))
        return r;
    // Scratch room for the position, which the evaluator is given a place for even when the caller
    // wants only the tangents.
    double P[4];
    const int r = nux_eval2_1(u, v, srf, point ? point : P, du, dv);
    // Unlike the normal query, a positive status is a failure here as well.
    return r != 0 ? -(point ? base + 1 : base) : 0;
}

int NUXI_isParameterValueActive(void *ob, double u, double v, struct nux_face **face)
{
    // For a surface *face is left as the caller set it; for other objects it is cleared first, so
    // it is null unless an active face is found.
    if (face && ob && nux_id_object(ob) != NUX_SURFACE_ID)
        *face = nullptr;
    if (!ob)
        return 0;
    const int id = nux_id_object(ob);
    // The surface test's own result is handed back unchanged, while a face ring answers strictly 1
    // or 0.
    if (id == NUX_SURFACE_ID)
        return nux_q_srf_uv_act(static_cast<NUX_SURFACE *>(ob), u, v);
    if (id != NUX_FACE_ID)
        return 0;
    NUX_FACE *f = nuxiquery_active_face(static_cast<NUX_FACE *>(ob), u, v);
    if (face)
        *face = f;
    return f ? 1 : 0;
}

// A surface is measured whole. A face stands for its ring, and the areas of the ring's faces are
// added up.
int NUXI_getSurfaceArea(void *ob, double tolerance, double *area)
{
    if (!ob || !area)
        return -1;
    *area = 0.0;
    const int id = nux_id_object(ob);
    if (id == NUX_SURFACE_ID) {
        double a = 0.0;
        if (nux_area_srf(static_cast<NUX_SURFACE *>(ob), tolerance, &a) != 0)
            return -2;
        *area = a;
        return 0;
    }
    if (id != NUX_FACE_ID)
        return -3; // no area for other classes: a failure, never a success
    NUX_FACE *ring = static_cast<NUX_FACE *>(ob);
    NUX_FACE *f = ring;
    do {
        double a = 0.0, err = 0.0;
        // A face whose area could not be found, or is not positive, adds nothing, and the call
        // still returns 0.
        if (nux_mp_area_fac(f, tolerance, tolerance, &a, &err) == 0 && a > 0.0)
            *area += a;
        f = f->next;
    } while (f && f != ring);
    return 0;
}

int NUXI_getNthDerivative(NUX_SPLINE *spline, double t, int n, double *out)
{
    if (!spline || !out || n < 0)
        return -1;
    if (n > spline->m) {
        out[0] = out[1] = out[2] = 0.0;
        return 0;
    }
    // The evaluator takes one output pointer per derivative order, null where none is wanted. With
    // m = 3 and n = 2 the slots are null, null, out, null, so only the second derivative is
    // stored.
    std::vector<double *> slots(static_cast<size_t>(spline->m) + 1, nullptr);
    slots[static_cast<size_t>(n)] = out;
    return nux_eval1_n(t, spline, 1, n, slots.data());
}

// Lines of constant u come first, then those of constant v. On a surface each is one spline; on a
// face it is cut by the face's loops and may give several pieces or none. The members are unowned.
int NUXI_getDisplayLines(void *ob, int count, NUX_LIST **list)
{
    if (!list)
        return -1;
    *list = nullptr;
    if (!ob)
        return -2;
    // The list is handed out before the object is checked, so the caller has a list to free even
    // after -3 or -4.
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    *list = l;
    const int id = nux_id_object(ob);
    if (id != NUX_SURFACE_ID && id != NUX_FACE_ID)
        return -3;
    NUX_FACE *face = id == NUX_FACE_ID ? static_cast<NUX_FACE *>(ob) : nullptr;
    void *srf = face ? face->srf : ob;
    if (!srf || nux_id_object(srf) != NUX_SURFACE_ID || count < 1)
        return -4;
    // The domain is laid out as u start, v start, u end, v end.
    double d[4];
    if (nux_domain(srf, d) != 0)
        return -4;
    const double du = (d[2] - d[0]) / count, dv = (d[3] - d[1]) / count;
    for (int dir = 0; dir < 2; ++dir)
        for (int i = 0; i < count; ++i) {
            // Lines begin at the low side and stop one step short of the high side: with count 4
            // and u from 0 to 8 they lie at 0, 2, 4 and 6.
            const double x = dir == 0 ? d[0] + i * du : d[1] + i * dv;
            if (!face) {
                NUX_SPLINE *bs = dir == 0 ? nux_bs_srf_u(x, static_cast<NUX_SURFACE *>(srf), nullptr)
                                          : nux_bs_srf_v(x, static_cast<NUX_SURFACE *>(srf), nullptr);
                if (bs)
                    nux_add_link(l, bs, 0);
                continue;
            }
            int err = 0;
            // Only the loops of the face passed in are used; its ring neighbours are not visited.
            NUX_CURVE *c = dir == 0 ? nux_crv_uface(x, srf, face->ob, &err) : nux_crv_vface(x, srf, face->ob, &err);
            if (!c)
                continue;
            nuxiquery_splines_to_list(c, l); // each piece a spline of its own
        }
    // Puts the list's current position back on the first member after the appends.
    l->link = l->link0;
    return l->length > 0 ? 0 : -4;
}

// Finds the first pole triple that is not collinear, takes its plane and measures the remaining
// poles against it. 1 planar, 0 not planar or no poles to read; -1 and -2 when no plane could be
// formed.
int NUXI_isCurvePlanar(NUX_SPLINE *spline, double tolerance, double *normal)
{
    if (!spline || !spline->node0)
        return 0;
    std::vector<const double *> P;
    // The walk ends at the first node without a pole, since a spline has more knots than poles.
    for (NUX_CNODE *n = spline->node0; n && n->Pw; n = n->next)
        P.push_back(n->Pw);
    if (P.size() < 3)
        return -1;
    const int dim = spline->dim;
    // 0 can mean none found, because the search starts at 1.
    size_t found = 0;
    bool allSame = true;
    for (size_t i = 1; i + 1 < P.size(); ++i) {
        int flag = 0;
        if (!nux_q_3pt_colin(P[0], P[i], P[i + 1], dim, &flag)) {
            found = i;
            break;
        }
        if (!flag)
            allSame = false;
    }
    // -2 means the flag was set for each collinear triple tested; a single unset flag gives -1.
    if (!found)
        return allSame ? -2 : -1;
    double N[3] = {0, 0, 0};
    nux_nrm_3pt(P[0], P[found], P[found + 1], dim, N);
    // The global distance tolerance is swapped for the caller's and put back below. Nothing
    // between may return early, or later calls would run with the wrong tolerance.
    const double saved = NUX_tol_dist;
    NUX_tol_dist = tolerance;
    int result = 1;
    // Earlier poles lie on the line through P[0] and P[found], so they need no test. With poles
    // (0,0,0), (1,0,0), (2,0,0), (2,1,0), (2,1,5), found is 2, the normal is along z, and testing
    // starts at the fifth pole, which is 5 off the plane: result 0.
    for (size_t i = found + 2; i < P.size(); ++i) {
        double s = 0.0;
        for (int k = 0; k < dim && k < 3; ++k)
            s += (P[i][k] - P[0][k]) * N[k];
        // Negated so that a NaN distance counts as off the plane.
        if (!(std::fabs(s) < NUX_tol_dist)) {
            result = 0;
            break;
        }
    }
    NUX_tol_dist = saved;
    if (result == 1) {
        // Turns the normal round when the direction query on the spline answers 1.
        if (spline->form > 0 && nux_get_3D_planar_bs_dir(spline, N) == 1)
            for (double &c : N)
                c = -c;
        if (normal)
            for (int k = 0; k < 3; ++k)
                normal[k] = N[k];
    }
    return result;
}

// Fits a plane through the tips of ten tangents drawn from one origin and returns that plane's
// normal. The tangents of a planar curve all lie in its plane, so for such a curve this is the
// curve's own normal.
int NUXI_getAverageNormal(NUX_SPLINE *spline, double *normal)
{
    double d[2];
    if (!spline || !normal || nux_domain(spline, d) != 0)
        return -1;
    double tips[10][3];
    const double *rows[10];
    for (int i = 0; i < 10; ++i) {
        double T[4] = {0, 0, 0, 0};
        // Samples run from the start in tenths and leave out the end: a domain of 0 to 5 is read
        // at 0, 0.5 and so on to 4.5. One failed tangent fails the whole call.
        if (nux_eval1_t(d[0] + i * (d[1] - d[0]) / 10.0, spline, T) < 0)
            return -1;
        for (int k = 0; k < 3; ++k)
            tips[i][k] = T[k];
        rows[i] = tips[i];
    }
    double C[3], N[3];
    int st = 0;
    nux_plane_pts(10, rows, C, N, &st);
    if (st < 0)
        return -1;
    for (int k = 0; k < 3; ++k)
        normal[k] = N[k];
    return 0;
}

// For curves the search result is returned as it is. For a face the foot on the full surface is
// tried first; if it falls outside the active area, the trimming edges are searched instead.
int NUXI_getClosestPoint(void *ob, double *point, int useStart, double *param)
{
    if (!ob || !point || !param)
        return -1;
    const int id = nux_id_object(ob);
    if (id == NUX_SPLINE_ID || id == NUX_CURVE_ID)
        return rma_clspt_crv(ob, point, useStart ? 10 : 0, param);
    if (id != NUX_SURFACE_ID && id != NUX_FACE_ID)
        return -1;
    NUX_FACE *ring = id == NUX_FACE_ID ? static_cast<NUX_FACE *>(ob) : nullptr;
    void *srf = ring ? ring->srf : ob;
    if (!srf || nux_id_object(srf) != NUX_SURFACE_ID)
        return -1;
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(srf);
    // A start value outside the surface's active domain is ignored, not refused.
    const bool start = useStart && nux_q_srf_uv_act(s, param[0], param[1]);
    // param is read even without a start, so for surfaces and faces it must hold two values on
    // entry. The search works on a copy, so param keeps its values if it fails.
    double uv[2] = {param[0], param[1]}, dist = 0.0;
    if (as_clsp_srf(s, point, start ? 1 : 0, uv, 0, &dist) <= 0)
        return -1;
    // A bare surface has no trimming to respect, so its foot is always accepted.
    if (!ring || nuxiquery_active_face(ring, uv[0], uv[1])) {
        param[0] = uv[0];
        param[1] = uv[1];
        return 0;
    }
    // Off the faces: the nearest trimming edge, first found on ties.
    double best = -1.0, bu = 0.0, bv = 0.0;
    NUX_FACE *f = ring;
    do {
        NUX_BOUNDARY *b = f->ob;
        if (b)
            do {
                NUX_TEDGE *te = b->te0;
                if (te)
                    do {
                        double t = 0.0, UV[4] = {0, 0, 0, 0}, S[4] = {0, 0, 0, 0};
                        // The edge answers in its own parameter-space curve's parameter.
                        if (te->pedge && rma_clspt_crv(te, point, 0, &t) == 0 &&
                            nux_eval1_0(t, te->pedge, UV) >= 0 && nux_eval2_0(UV[0], UV[1], s, S) == 0) {
                            // Squared distance in space, measured to the surface point under the
                            // p-curve and not to the edge's 3D curve, so it matches the (u, v)
                            // handed back.
                            const double d2 = (S[0] - point[0]) * (S[0] - point[0]) +
                                              (S[1] - point[1]) * (S[1] - point[1]) +
                                              (S[2] - point[2]) * (S[2] - point[2]);
                            // A negative best means nothing found yet. The strict comparison keeps
                            // the first of equal edges.
                            if (best < 0.0 || d2 < best) {
                                best = d2;
                                bu = UV[0];
                                bv = UV[1];
                            }
                        }
                        te = te->next;
                    } while (te && te != b->te0);
                b = b->next;
            } while (b && b != f->ob);
        f = f->next;
    } while (f && f != ring);
    // No edge had a p-curve that could be searched and evaluated.
    if (best < 0.0)
        return -1;
    param[0] = bu;
    param[1] = bv;
    return 0;
}

int NUXI_isPointOnSurface(void *ob, double *point, double tolerance)
{
    if (!ob || !point)
        return -1;
    const int id = nux_id_object(ob);
    NUX_FACE *ring = id == NUX_FACE_ID ? static_cast<NUX_FACE *>(ob) : nullptr;
    void *srf = ring ? ring->srf : ob;
    if (!srf || nux_id_object(srf) != NUX_SURFACE_ID)
        return -2;
    double u = 0.0, v = 0.0;
    int flag = 0;
    // The foot found by the distance test is used again below: a point on the surface but in a
    // trimmed-away area also gives -2.
    if (!nux_pt_on_srf(static_cast<NUX_SURFACE *>(srf), point, &u, &v, tolerance, &flag))
        return -2;
    if (ring && !nuxiquery_active_face(ring, u, v))
        return -2;
    return 0;
}

// Compares distances in parameter space, not in space. Indices count from 0 in ring order, and the
// outputs are zeroed first, so all zeros can also mean that no edge was taken.
int NUXI_getClosestEdge(void *ob, double *uv, int *face, int *boundary, int *edge, double *param)
{
    if (face)
        *face = 0;
    if (boundary)
        *boundary = 0;
    if (edge)
        *edge = 0;
    if (param)
        *param = 0.0;
    if (!ob || !uv)
        return -1;
    const int id = nux_id_object(ob);
    // An edge is taken only if it lies closer than this in parameter space.
    double best = 1000.0;
    const double Q[2] = {uv[0], uv[1]};
    // Measures one candidate and records its indices if it is strictly closer, so the first edge
    // wins a tie. A null curve or a failed search is passed over.
    auto consider = [&](NUX_CURVE *c, int fi, int bi, int ei) {
        double t = 0.0, P[4] = {0, 0, 0, 0};
        int err = 0;
        if (!c || !nux_cls_pt_crv(c, Q, &t, &err) || err || nux_eval1_0(t, c, P) < 0)
            return;
        const double d = std::hypot(P[0] - Q[0], P[1] - Q[1]);
        if (d < best) {
            best = d;
            if (face)
                *face = fi;
            if (boundary)
                *boundary = bi;
            if (edge)
                *edge = ei;
            if (param)
                *param = t;
        }
    };
    if (id == NUX_SURFACE_ID) {
        // A bare surface has its four domain sides as edges 0 to 3, each built as a temporary
        // curve and freed after the test.
        for (int e = 0; e < 4; ++e) {
            NUX_CURVE *c = nux_crv_srf_uv_e(static_cast<NUX_SURFACE *>(ob), e);
            consider(c, 0, 0, e);
            if (c)
                nux_delete(&c);
        }
        return 0;
    }
    if (id != NUX_FACE_ID)
        return -1;
    NUX_FACE *ring = static_cast<NUX_FACE *>(ob), *f = ring;
    int fi = 0;
    do {
        int bi = 0;
        NUX_BOUNDARY *b = f->ob;
        if (b)
            do {
                int ei = 0;
                NUX_TEDGE *te = b->te0;
                if (te)
                    do {
                        if (te->pedge) {
                            const int pid = nux_id_object(te->pedge);
                            if (pid == NUX_CURVE_ID) {
                                consider(static_cast<NUX_CURVE *>(te->pedge), fi, bi, ei);
                            } else if (pid == NUX_SPLINE_ID) {
                                // The search takes a curve, so a lone spline is wrapped in a
                                // temporary one, which would free the spline on deletion if it
                                // were not detached first.
                                NUX_CURVE *w = nux_crv_bs(static_cast<NUX_SPLINE *>(te->pedge));
                                consider(w, fi, bi, ei);
                                if (w) {
                                    w->bs0 = w->bs = nullptr; // the edge keeps its spline
                                    w->nbs = 0;
                                    nux_delete(&w);
                                }
                            }
                        }
                        // Edges without a p-curve are counted too, so the index matches the edge's
                        // place in its loop.
                        ++ei;
                        te = te->next;
                    } while (te && te != b->te0);
                ++bi;
                b = b->next;
            } while (b && b != f->ob);
        ++fi;
        f = f->next;
    } while (f && f != ring);
    return 0;
}

int NUXI_getBoundaries(void *ob, NUX_LIST *list)
{
    if (!list)
        return -1;
    if (!ob)
        return -2;
    const int id = nux_id_object(ob);
    NUX_FACE *f = nullptr;
    bool temporary = false;
    if (id == NUX_FACE_ID) {
        f = static_cast<NUX_FACE *>(ob);
    } else if (id == NUX_SURFACE_ID) {
        // A temporary face supplies loops for a bare surface, so both kinds share the walk below.
        // Only the loops of one face are read, not those of its ring.
        f = nux_face_srf(ob);
        temporary = true;
    } else {
        return -3;
    }
    if (f && f->ob) {
        NUX_BOUNDARY *b = f->ob;
        do {
            // Each loop comes as a curve whose splines move into the list unowned; the caller
            // frees them.
            nuxiquery_splines_to_list(nux_crv_bnd(b), list);
            b = b->next;
        } while (b && b != f->ob);
    }
    if (temporary && f) {
        f->srf = nullptr; // the surface stays the caller's
        nux_delete(&f);
    }
    return list->length > 0 ? 0 : -4;
}

int NUXI_getCurveFromPCurve(void *ob, NUX_SPLINE *uvCurve, NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!ob || !uvCurve || !out)
        return -1;
    void *srf = ob;
    if (nux_id_object(ob) == NUX_FACE_ID)
        srf = static_cast<NUX_FACE *>(ob)->srf;
    if (!srf || nux_id_object(srf) != NUX_SURFACE_ID)
        return -1;
    double tol = 0.0;
    NUXI_getFittingTolerance(&tol);
    // The curve made from it takes the spline over and is split, so the caller's p-curve is copied
    // first.
    NUX_SPLINE *cp = nux_bs_copy(uvCurve, nullptr, nullptr);
    NUX_CURVE *pieces = cp ? nux_crv_bs(cp) : nullptr;
    if (!pieces) {
        if (cp)
            nux_delete(&cp);
        return -1;
    }
    // Corners of the uv curve would round off in one push-forward.
    nux_crv_split_bs_G1(pieces);
    int status = -1;
    NUX_CURVE *model = nullptr;
    NUX_SPLINE *s = pieces->bs0;
    for (int i = 0; s && i < pieces->nbs; ++i, s = s->next) {
        double d[2];
        if (nux_domain(s, d) != 0) {
            status = -1;
            continue;
        }
        NUX_SPLINE *piece = nullptr;
        // Each smooth piece is pushed onto the surface over its whole domain at the global fitting
        // tolerance.
        status = rma_pushforward(s, static_cast<NUX_SURFACE *>(srf), d[0], nullptr, nullptr, d[1], nullptr,
                                 nullptr, tol, 10, &piece);
        if (!piece)
            continue;
        // The first piece starts the model curve and later ones are appended to it, in the order
        // of the p-curve.
        if (!model)
            model = nux_crv_bs(piece);
        else
            nux_crv_app_bs(model, piece);
    }
    if (model) {
        // Tries to merge the pieces into one spline; the model curve is no longer needed
        // afterwards.
        NUX_SPLINE *merged = nux_bs_crv(model);
        nux_delete(&model);
        // Pieces that did not meet stay a ring: no one spline to hand out.
        if (merged && merged->next && merged->next != merged) {
            // Unlinks and frees the neighbours until one spline points to itself: from A, B, C it
            // removes B, then C, and A goes last.
            while (merged->next != merged) {
                NUX_SPLINE *x = merged->next;
                merged->next = x->next;
                x->next->prev = merged;
                x->next = x->prev = nullptr;
                nux_delete(&x);
            }
            merged->next = merged->prev = nullptr;
            nux_delete(&merged);
            status = -1;
        }
        *out = merged;
    }
    nux_delete(&pieces);
    return status;
}

} // extern "C"
