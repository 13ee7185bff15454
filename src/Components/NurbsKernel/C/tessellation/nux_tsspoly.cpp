// Tessellation polygons as parameter-space polygons: queries, loop
// surgery, edge splitting with twins, and flat exports of a mesh.
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/tessellation/nux_tsscrit.h"
#include "NurbsKernel/C/tessellation/nux_tsslocal.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Each edge stores its own (u, v) at both ends, so the end of one edge and the start of the next
// can differ. Such a gap is why several queries below compare the two before treating the loop as
// closed.
const double *tsspoly_a(const NUX_TSS_EDGE *e) { return e->end[0].uv; }
const double *tsspoly_b(const NUX_TSS_EDGE *e) { return e->end[1].uv; }

double tsspoly_l1(const double *p, const double *q) { return std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]); }

// Ends meet for loop connection when each coordinate is within NUX_tol_knot.
bool tsspoly_meet(const double *p, const double *q)
{
    return std::fabs(p[0] - q[0]) <= NUX_tol_knot && std::fabs(p[1] - q[1]) <= NUX_tol_knot;
}

// Adds the boundary integrals of segment p to q. Over a closed counterclockwise loop S[2] and S[3]
// each reach twice the area, and S[0] and S[1] six times the first moments. The unit square gives
// S = {3, 3, 2, 2}, hence area 4/4 = 1 and centroid 3/6 = 0.5 in both directions.
void tsspoly_centroid_add(const double *p, const double *q, double *S)
{
    const double u0 = p[0], v0 = p[1], u1 = q[0], v1 = q[1];
    S[0] += (v1 - v0) * (u0 * u0 + u0 * u1 + u1 * u1);
    S[1] -= (u1 - u0) * (v0 * v0 + v0 * v1 + v1 * v1);
    S[2] += (v1 - v0) * (u1 + u0);
    S[3] -= (u1 - u0) * (v1 + v0);
}

// Gives null for a null object, which nux_tss_uv_across_seam accepts and answers by leaving the
// point alone.
NUX_SURFACE *tsspoly_srf(void *obj)
{
    void *face = nullptr, *srf = nullptr;
    if (obj)
        nux_tss_get_srf_face(obj, &face, &srf);
    return static_cast<NUX_SURFACE *>(srf);
}

// The flag takes the edge count before the edge is added, so it numbers edges from 0 as they
// arrive. Placing the edge ahead of after->pnext puts it directly behind `after` in the loop.
NUX_TSS_EDGE *tsspoly_new_edge(NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly, NUX_TSS_EDGE *after)
{
    NUX_TSS_EDGE *n = nux_tss_fetch_edge(mesh);
    n->flag = mesh->num_edge;
    nux_tss_mesh_add_edge(mesh, n);
    nux_tss_poly_add_edge(poly, n, after->pnext);
    return n;
}

// Numbered like a new edge, by the vertex count before it joins the mesh.
NUX_TSS_VERT *tsspoly_new_vert(NUX_TSS_MESH *mesh, const double *xyz)
{
    NUX_TSS_VERT *w = nux_tss_fetch_vert(mesh);
    w->flag = mesh->num_vert;
    nux_tss_mesh_add_vert(mesh, w);
    nux_tss_vert_set_xyz(w, xyz);
    return w;
}

// The first half of a split: N after A from W; A now ends at W.
NUX_TSS_EDGE *tsspoly_split_own(NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly, NUX_TSS_EDGE *A, NUX_TSS_VERT *W, void *obj,
                                const double *uv, double s, double t, int bnd)
{
    NUX_TSS_EDGE *N = tsspoly_new_edge(mesh, poly, A);
    // Remembered first, because A's end 1 is about to be moved to W and N still has to finish at
    // the old vertex.
    NUX_TSS_VERT *V1 = A->vert[1];
    nux_tss_edge_set_vert(N, 0, W);
    N->end[0].obj = obj;
    N->end[0].uv[0] = uv[0];
    N->end[0].uv[1] = uv[1];
    N->end[0].s = s;
    N->end[0].t = t;
    // Order matters: A's old end data goes to N before N's start data overwrites it. Swapped, both
    // ends of N would describe W.
    nux_tss_edge_copy_vert_data(A, 1, N, 1);
    nux_tss_edge_copy_vert_data(N, 0, A, 1);
    nux_tss_edge_set_vert(N, 1, V1);
    N->bnd = bnd;
    return N;
}

// The twin's half: M after T from W, then A-M and N-T become twins.
void tsspoly_split_twin(NUX_TSS_EDGE *A, NUX_TSS_EDGE *N, NUX_TSS_EDGE *T, NUX_TSS_EDGE *M)
{
    // T runs against A. With A now V0 to W and N W to V1, T shrinks to V1 to W and M takes W to
    // V0, which is why A pairs with M and N with T. M's end 0 must be filled in before this call,
    // since it becomes T's new end 1.
    nux_tss_edge_copy_vert_data(T, 1, M, 1);
    nux_tss_edge_copy_vert_data(M, 0, T, 1);
    M->bnd = T->bnd;
    nux_tss_edge_set_twin(A, M);
    nux_tss_edge_set_twin(N, T);
}

// The byte count has to match the one used for allocation. A null pointer is passed over, so
// arrays that were never allocated because their count was 0 can be released too.
void tsspoly_release(void **p, int bytes)
{
    if (*p)
        nux_dal_mem(p, bytes);
    *p = nullptr;
}

} // namespace

extern "C" {

// Lets callers walk a parameter curve the same way whether it is a lone spline (count 1) or a
// curve with a chain of them. Null and other object types give count 0 and a null first spline.
int nux_tss_pedge_splines(void *pedge, NUX_SPLINE **first)
{
    *first = nullptr;
    if (!pedge)
        return 0;
    const int id = nux_id_object(pedge);
    if (id == NUX_SPLINE_ID) {
        *first = static_cast<NUX_SPLINE *>(pedge);
        return 1;
    }
    if (id == NUX_CURVE_ID) {
        auto *c = static_cast<NUX_CURVE *>(pedge);
        *first = c->bs0;
        return c->bs0 ? c->nbs : 0;
    }
    return 0;
}

// Area centroid from the boundary sums, falling back to the mean of the corners. An empty or null
// polygon gives (0, 0).
void nux_tss_poly_get_uv_centroid(const NUX_TSS_POLY *poly, double *u, double *v)
{
    *u = *v = 0.0;
    if (!poly || poly->num_edge <= 0 || !poly->edge0)
        return;
    // Taken about the first corner: a polygon a millionth across at
    // parameters of order 1 loses the digits of its area to cancellation
    // about the origin, and its centroid lands far outside it.
    const double *o = tsspoly_a(poly->edge0);
    const double O[2] = {o[0], o[1]};
    auto rel = [&O](const double *p, double *q) {
        q[0] = p[0] - O[0];
        q[1] = p[1] - O[1];
    };
    double S[4] = {0, 0, 0, 0}, mu = 0, mv = 0, span[2] = {0, 0};
    const NUX_TSS_EDGE *e = poly->edge0;
    for (int i = 0; i < poly->num_edge; ++i, e = e->pnext) {
        double a[2], b[2], n[2];
        rel(tsspoly_a(e), a);
        rel(tsspoly_b(e), b);
        rel(tsspoly_a(e->pnext), n);
        tsspoly_centroid_add(a, b, S);
        // A gap between consecutive edges is bridged by a straight segment, because the area
        // formulas hold only for a closed loop.
        if (tsspoly_l1(tsspoly_b(e), tsspoly_a(e->pnext)) > NUX_tol_knot)
            tsspoly_centroid_add(b, n, S);
        mu += a[0];
        mv += a[1];
        // Largest distance from the first corner along each axis; it makes the thinness test below
        // relative to the polygon's size.
        for (int c = 0; c < 2; ++c)
            span[c] = nux_tss_fmax(span[c], nux_tss_fmax(std::fabs(a[c]), std::fabs(b[c])));
    }
    // Clockwise, or too thin for its area to place a centroid: the mean of
    // the corners.
    const double A = (S[2] + S[3]) / 4.0;
    // Corners (0, 0), (1, 1), (0.5, 0.5 + 1e-10) enclose about 5e-11 against a limit near 1e-9, so
    // the mean is used. A right triangle with legs of 1e-6 has 5e-13 against 1e-21 and keeps its
    // area centroid. Written as a negated comparison, the test also sends a NaN area to the mean.
    if (!(A > 1e-9 * span[0] * span[1])) {
        *u = O[0] + mu / poly->num_edge;
        *v = O[1] + mv / poly->num_edge;
    } else {
        *u = O[0] + S[0] / (6.0 * A);
        *v = O[1] + S[1] / (6.0 * A);
    }
}

// Box over both ends of each edge, so corners on either side of a gap count. An empty or null
// polygon yields four zeros, which look the same as a real box at the origin.
void nux_tss_poly_get_uv_maxmin(const NUX_TSS_POLY *poly, double *umin, double *umax, double *vmin, double *vmax)
{
    *umin = *umax = *vmin = *vmax = 0.0;
    if (!poly || poly->num_edge <= 0 || !poly->edge0)
        return;
    *umin = *umax = tsspoly_a(poly->edge0)[0];
    *vmin = *vmax = tsspoly_a(poly->edge0)[1];
    const NUX_TSS_EDGE *e = poly->edge0;
    for (int i = 0; i < poly->num_edge; ++i, e = e->pnext)
        for (const NUX_TSS_END &end : e->end) {
            *umin = nux_tss_fmin(*umin, end.uv[0]);
            *umax = nux_tss_fmax(*umax, end.uv[0]);
            *vmin = nux_tss_fmin(*vmin, end.uv[1]);
            *vmax = nux_tss_fmax(*vmax, end.uv[1]);
        }
}

// Runs the complete box pass and keeps one bound; a caller needing several should take them from
// nux_tss_poly_get_uv_maxmin in one go.
void nux_tss_poly_get_u_min(const NUX_TSS_POLY *poly, double *u)
{
    double a, b, c;
    nux_tss_poly_get_uv_maxmin(poly, u, &a, &b, &c);
}

void nux_tss_poly_get_v_min(const NUX_TSS_POLY *poly, double *v)
{
    double a, b, c;
    nux_tss_poly_get_uv_maxmin(poly, &a, &b, v, &c);
}

// Starts from the corner box and widens it by the joints of the trimming curves under boundary
// edges, since such a curve may leave the chord between two corners. Returns the edge count, or 0
// with a zero box for an empty polygon.
int nux_tss_poly_get_uv_maxmin_with_tedges(const NUX_TSS_POLY *poly, double *umin, double *umax, double *vmin,
                                           double *vmax)
{
    nux_tss_poly_get_uv_maxmin(poly, umin, umax, vmin, vmax);
    if (!poly || poly->num_edge <= 0 || !poly->edge0)
        return 0;
    double *mn[2] = {umin, vmin}, *mx[2] = {umax, vmax};
    const NUX_TSS_EDGE *e = poly->edge0;
    for (int i = 0; i < poly->num_edge; ++i, e = e->pnext) {
        void *ob = e->end[0].obj;
        if (!e->bnd || !ob || nux_id_object(ob) != NUX_TEDGE_ID)
            continue;
        NUX_SPLINE *bs = nullptr;
        const int nbs = nux_tss_pedge_splines(static_cast<NUX_TEDGE *>(ob)->pedge, &bs);
        const double s0 = e->end[0].s, s1 = e->end[1].s;
        for (int k = 0; k < nbs && bs; ++k, bs = bs->next) {
            const double kv = bs->node0 ? *bs->node0->t : 0.0;
            // Half-open range: a spline starting exactly at s0 counts and one starting at s1 does
            // not. With s0 = 0.2 and s1 = 0.5, starts at 0.2 and 0.4 are used and 0.5 is skipped.
            if (!(s0 <= kv && kv < s1))
                continue;
            double P[3] = {0, 0, 0};
            nux_set_pt_soe_bs(bs, 0, P);
            for (int c = 0; c < 2; ++c) {
                // The else is enough because min never exceeds max here, so a value below the
                // minimum cannot also lie above the maximum.
                if (P[c] < *mn[c])
                    *mn[c] = P[c];
                else if (P[c] > *mx[c])
                    *mx[c] = P[c];
            }
        }
    }
    return poly->num_edge;
}

// Scans the start corner of each polygon edge for the coordinate closest to x, u for dir 0 and v
// otherwise. Returns 0.0 for a null or empty mesh, so that result alone does not prove a corner
// lies there.
double nux_tss_mesh_get_near_knot(int dir, double x, const NUX_TSS_MESH *mesh)
{
    if (!mesh || mesh->num_poly <= 0)
        return 0.0;
    double best = 0.0, dist = -1.0;
    const NUX_TSS_POLY *p = mesh->poly0;
    for (int i = 0; i < mesh->num_poly && p; ++i, p = p->next) {
        const NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge && e; ++k, e = e->pnext) {
            const double c = tsspoly_a(e)[dir == 0 ? 0 : 1];
            // A negative distance means nothing has been found yet. The strict comparison lets the
            // first of several equally near corners win.
            if (dist < 0 || std::fabs(c - x) < dist) {
                dist = std::fabs(c - x);
                best = c;
            }
        }
    }
    return best;
}

// Looks for a right turn at each joint, so it presumes a counterclockwise loop. Straight joints
// pass, and a null polygon counts as convex.
int nux_tss_q_poly_uv_convex(const NUX_TSS_POLY *poly)
{
    if (!poly || !poly->edge0)
        return 1;
    const NUX_TSS_EDGE *e = poly->edge0;
    for (int i = 0; i < poly->num_edge; ++i, e = e->pnext) {
        const NUX_TSS_EDGE *n = e->pnext;
        const double *a = tsspoly_a(e), *b = tsspoly_b(e), *c = tsspoly_b(n);
        const double du = tsspoly_a(n)[0] - b[0], dv = tsspoly_a(n)[1] - b[1];
        // Edges that do not meet have no common corner at which to measure a turn, so the joint is
        // left out.
        if (du * du + dv * dv >= NUX_tol_mach10)
            continue;
        // From (0, 0) over (1, 0) to (1, 1) the cross product is 1, a left turn; going on to (1,
        // -1) instead gives -1 and ends the test with 0.
        const double cross = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
        if (cross < -NUX_tol_mach10)
            return 0;
    }
    return 1;
}

// Counts how often the segment from an outside point F to (u, v) crosses the loop; an odd count
// means inside. Returns 0 for an empty polygon and whenever an intersection test reports 2.
int nux_tss_q_uv_in_poly(const NUX_TSS_POLY *poly, double u, double v)
{
    double umin, umax, vmin, vmax;
    nux_tss_poly_get_uv_maxmin(poly, &umin, &umax, &vmin, &vmax);
    // Lies beyond the box maximum by 1.3 widths in u and 2.7 heights in v; the box 0..1 by 0..1
    // gives (2.3, 3.7).
    double F[2] = {2.3 * umax - 1.3 * umin, 3.7 * vmax - 2.7 * vmin};
    const double X[2] = {u, v};
    if (!poly || poly->num_edge <= 0 || !poly->edge0) {
        F[0] = u;
        return 0;
    }
    bool share_u = false, share_v = false;
    const NUX_TSS_EDGE *e = poly->edge0;
    for (int i = 0; i < poly->num_edge && !(share_u && share_v); ++i, e = e->pnext) {
        share_u = share_u || std::fabs(tsspoly_a(e)[0] - u) <= NUX_tol_knot;
        share_v = share_v || std::fabs(tsspoly_a(e)[1] - v) <= NUX_tol_knot;
    }
    // A ray through a corner could be counted for both edges there. When no corner shares the
    // point's u, a vertical ray keeps clear of them all; failing that, a horizontal one does if no
    // corner shares v. Only when both are shared does the slanted ray remain.
    if (!share_u)
        F[0] = u;
    else if (!share_v)
        F[1] = v;
    int crossings = 0;
    e = poly->edge0;
    for (int i = 0; i < poly->num_edge; ++i, e = e->pnext) {
        double s1, t1, s2, t2;
        int k = nux_2dx_segment_segment(F, X, tsspoly_a(e), tsspoly_b(e), NUX_tol_mach10, &s1, &t1, &s2, &t2);
        if (k == 2)
            return 0;
        crossings += k == 1;
        const double *nx = tsspoly_a(e->pnext);
        // Gaps between edges are tested as segments as well, since a ray slipping through one
        // would flip the parity.
        if (std::fabs(nx[0] - tsspoly_b(e)[0]) > NUX_tol_mach10 || std::fabs(nx[1] - tsspoly_b(e)[1]) > NUX_tol_mach10) {
            k = nux_2dx_segment_segment(F, X, tsspoly_b(e), nx, NUX_tol_mach10, &s1, &t1, &s2, &t2);
            if (k == 2)
                return 0;
            crossings += k == 1;
        }
    }
    // In the unit square, (0.5, 0.5) is reached from (0.5, 3.7) through the top edge alone, giving
    // 1. For (0.5, -1) the ray crosses top and bottom, giving 0.
    return crossings % 2;
}

// Tells whether (u, v) can be joined to every edge by a well-shaped triangle, both in parameter
// space and in model space. P receives the surface point once evaluation succeeds, even if a later
// test returns 0, so its contents do not signal success.
int nux_tss_q_poly_star_shaped(NUX_TSS_OBP *obp, const NUX_TSS_POLY *poly, double u, double v, double *P)
{
    if (!obp || !poly || poly->num_edge <= 0 || !poly->edge0)
        return 0;
    if (obp->face) {
        int doubt = 0;
        // On a face the point must be active beyond doubt; an uncertain answer is rejected as
        // well.
        if (nux_q_f_uv_act(static_cast<NUX_FACE *>(obp->face), u, v, &doubt) != 1 || doubt != 0)
            return 0;
    }
    if (nux_tss_eval2_0(u, v, obp, P) < 0)
        return 0;
    const double X[2] = {u, v};
    double M[2] = {0, 0}, far = -1;
    const NUX_TSS_EDGE *e = poly->edge0;
    for (int i = 0; i < poly->num_edge; ++i, e = e->pnext) {
        const double *S = e->vert[0]->xyz;
        const double d2 = (S[0] - P[0]) * (S[0] - P[0]) + (S[1] - P[1]) * (S[1] - P[1]) + (S[2] - P[2]) * (S[2] - P[2]);
        // A point that coincides with a corner, in space or in parameters, would produce triangles
        // without area.
        if (d2 <= (nux_tss_dist_tol() * nux_tss_dist_tol()) || tsspoly_l1(tsspoly_a(e), X) <= NUX_tol_knot)
            return 0;
        const double mid[2] = {0.5 * (tsspoly_a(e)[0] + tsspoly_b(e)[0]), 0.5 * (tsspoly_a(e)[1] + tsspoly_b(e)[1])};
        // The midpoint farthest from the point is chosen as the target for the crossing test that
        // follows.
        if (far < 0 || tsspoly_l1(mid, X) > far) {
            far = tsspoly_l1(mid, X);
            M[0] = mid[0], M[1] = mid[1];
        }
    }
    // Mirrors the point through that midpoint, so the segment passes through M halfway: X = (0, 0)
    // and M = (1, 0.5) give F = (2, 1). Exactly one crossing is accepted.
    const double F[2] = {2 * M[0] - u, 2 * M[1] - v};
    int crossings = 0;
    e = poly->edge0;
    for (int i = 0; i < poly->num_edge; ++i, e = e->pnext) {
        double s1, t1, s2, t2;
        const int k = nux_2dx_segment_segment(F, X, tsspoly_a(e), tsspoly_b(e), NUX_tol_mach10, &s1, &t1, &s2, &t2);
        if (k == 2)
            return 0;
        crossings += k == 1;
    }
    if (crossings != 1)
        return 0;
    // Sine of 0.05 degrees, about 0.00087: the smallest angle an edge may subtend at the point.
    // The parameter test is signed, so edges must also run counterclockwise around it; the
    // model-space test uses magnitude only.
    const double q = std::sin(0.05 * M_PI / 180.0);
    e = poly->edge0;
    for (int i = 0; i < poly->num_edge; ++i, e = e->pnext) {
        const double d0[2] = {tsspoly_a(e)[0] - u, tsspoly_a(e)[1] - v}, d1[2] = {tsspoly_b(e)[0] - u, tsspoly_b(e)[1] - v};
        const double l0 = std::hypot(d0[0], d0[1]), l1 = std::hypot(d1[0], d1[1]);
        // The length checks come first so that the division is never reached with a vanishing
        // length. Directions (1, 0) and (1, 0.0005) give about 0.0005 and are refused.
        if (l0 < NUX_tol_knot || l1 < NUX_tol_knot || (d0[0] * d1[1] - d0[1] * d1[0]) / (l0 * l1) < q)
            return 0;
        double a[3], b[3];
        for (int c = 0; c < 3; ++c) {
            a[c] = e->vert[0]->xyz[c] - P[c];
            b[c] = e->vert[1]->xyz[c] - P[c];
        }
        const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        if (la < nux_tss_dist_tol() || lb < nux_tss_dist_tol())
            return 0;
        const double x[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        if (std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) / (la * lb) < q)
            return 0;
    }
    return 1;
}

// Reorders the loop so that each edge is followed, where possible, by one starting at its end.
// Returns the number of chains, 0 for an empty polygon, or -1 when the edge left in *last does not
// return to the start of the first edge.
int nux_tss_poly_connect_edges(NUX_TSS_POLY *poly, NUX_TSS_EDGE **last)
{
    *last = nullptr;
    if (!poly || poly->num_edge <= 0 || !poly->edge0)
        return 0;
    NUX_TSS_EDGE *first = poly->edge0;
    if (poly->num_edge == 1) {
        *last = first;
        return tsspoly_l1(tsspoly_b(first), tsspoly_a(first)) > NUX_tol_knot ? -1 : 1;
    }
    int chains = 1;
    // The tail is read afresh on each pass because moving an edge can change which one is last.
    // The search stops at `first`, so the head of the loop is never moved.
    for (NUX_TSS_EDGE *c = first; c != poly->edge0->pprev; c = c->pnext) {
        NUX_TSS_EDGE *s = c->pnext;
        if (!tsspoly_meet(tsspoly_b(c), tsspoly_a(s))) {
            NUX_TSS_EDGE *found = nullptr;
            for (NUX_TSS_EDGE *x = s; x != first; x = x->pnext)
                if (tsspoly_meet(tsspoly_b(c), tsspoly_a(x))) {
                    found = x;
                    break;
                }
            if (found) {
                // The edge is taken out before c->pnext is read, so it goes in right behind c.
                // Edges P0-P1, P2-P0, P1-P2 become P0-P1, P1-P2, P2-P0 and the result is 1.
                nux_tss_edge_extract_from_poly(poly, found);
                nux_tss_poly_add_edge(poly, found, c->pnext);
            } else {
                ++chains;
            }
        }
        // While the first chain is unbroken its end advances with the walk; once a second chain
        // begins it stays put.
        if (chains == 1)
            *last = c->pnext;
    }
    if (!*last && chains > 1)
        *last = poly->edge0->pprev;
    if (*last && tsspoly_l1(tsspoly_a(first), tsspoly_b(*last)) > NUX_tol_knot)
        return -1;
    return chains;
}

// Moves the run of edges from first to last, in order, into a new polygon. No closing edge is
// added to either part, so both loops may be open on return. Both parts carry the raised
// subdivision level, and the mesh maximum follows it.
NUX_TSS_POLY *nux_tss_poly_split_in_two(NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly, NUX_TSS_EDGE *first,
                                        NUX_TSS_EDGE *last)
{
    NUX_TSS_POLY *q = nux_tss_fetch_poly(mesh);
    q->flag = mesh->num_poly;
    nux_tss_mesh_add_poly(mesh, q);
    ++poly->subd_level;
    if (poly->subd_level > mesh->max_subd_level)
        mesh->max_subd_level = poly->subd_level;
    q->subd_level = poly->subd_level;
    NUX_TSS_EDGE *cur = first;
    while (cur && poly->num_edge > 0) {
        // Read before extraction, which takes cur out of the loop whose links are being followed.
        NUX_TSS_EDGE *next = cur->pnext;
        nux_tss_edge_extract_from_poly(poly, cur);
        nux_tss_poly_add_edge(q, cur, nullptr);
        if (cur == last || next == first || next == cur)
            break;
        cur = next;
    }
    return q;
}

void nux_tss_uv_across_seam(const NUX_SURFACE *srf, double *uv)
{
    if (!srf || !srf->node0 || !srf->noden)
        return;
    const double u0 = *srf->node0->u, u1 = *srf->noden->u, v0 = *srf->node0->v, v1 = *srf->noden->v;
    auto at = [](double x, double k) { return std::fabs(x - k) <= NUX_tol_knot; };
    if (srf->formu > 0 && !at(uv[1], v0) && !at(uv[1], v1)) {
        if (at(uv[0], u1)) {
            uv[0] = u0;
            return;
        }
        if (at(uv[0], u0)) {
            uv[0] = u1;
            return;
        }
    }
    if (srf->formv > 0 && !at(uv[0], u0) && !at(uv[0], u1)) {
        if (at(uv[1], v0))
            uv[1] = v1;
        else if (at(uv[1], v1))
            uv[1] = v0;
    }
}

// Splits A at uv and, if it has a twin, splits that at the same vertex. Returns 0 on success, -1
// when the new point cannot be evaluated, and 1 when A was split but the twin could not follow.
int nux_tss_edge_split_srf_cb(NUX_TSS_OBP *obp, NUX_TSS_SETUP *, NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly,
                              NUX_TSS_EDGE *A, void *tev, const double *uv, double s, double t,
                              nux_tss_point_cb point_cb, void *data)
{
    auto *te = static_cast<NUX_TEDGE *>(tev);
    double X[3] = {0, 0, 0};
    // Evaluate before touching the mesh, so a failure leaves it as it was.
    if (te) {
        void *crv = nux_edge_of_te(te);
        if (crv) {
            double Y[3], puv[2];
            if (nux_eval1_0(t, crv, X) < 0)
                return -1;
            // The curve point is the first choice. If the surface point under the parameter curve
            // can be computed and lies farther off than either tolerance, it takes over:
            // tolerances of 1e-3 and 1e-4 with a distance of 5e-4 pick the surface. A failure here
            // merely keeps the curve point.
            if (te->pedge && nux_eval1_0(s, te->pedge, puv) >= 0 && nux_tss_eval2_0(puv[0], puv[1], obp, Y) >= 0) {
                const double d = std::sqrt((X[0] - Y[0]) * (X[0] - Y[0]) + (X[1] - Y[1]) * (X[1] - Y[1]) +
                                           (X[2] - Y[2]) * (X[2] - Y[2]));
                if (d > te->e_tol || d > te->pe_tol)
                    std::memcpy(X, Y, sizeof X);
            }
        } else if (nux_tss_eval2_0(uv[0], uv[1], obp, X) < 0) {
            return -1;
        }
    } else if (nux_tss_eval2_0_srf_cb(uv[0], uv[1], obp, X, point_cb, data) < 0) {
        return -1;
    }
    NUX_TSS_VERT *W = tsspoly_new_vert(mesh, X);
    NUX_TSS_EDGE *T = A->twin;
    NUX_TSS_EDGE *N = tsspoly_split_own(mesh, poly, A, W, te ? static_cast<void *>(te) : obp->obj, uv, s, t, A->bnd);
    if (!T)
        return 0;
    // The new half belongs to the twin's own polygon, which need not be the one passed in.
    NUX_TSS_EDGE *M = tsspoly_new_edge(mesh, T->owner, T);
    nux_tss_edge_set_vert(M, 0, W);
    M->end[0].t = t;
    M->end[0].obj = te ? static_cast<void *>(te->twin) : obp->obj;
    // On a boundary both sides share the 3D edge parameter t, but the twin has its own parameter
    // curve, so its s and uv are found from t rather than taken from this side.
    if (N->bnd && te) {
        double ts = 0;
        if (!te->twin || !te->twin->pedge || rma_pedge_t_at_edge_t(te->twin, t, &ts) != 0 ||
            nux_eval1_0(ts, te->twin->pedge, M->end[0].uv) < 0) {
            // The twin stays whole: take the half-made M out again, and
            // the halves no longer match T, so they part as twins.
            nux_tss_edge_extract_from_poly(T->owner, M);
            nux_tss_edge_extract_from_mesh(M, mesh);
            nux_tss_return_edge(&M);
            // Leaves the vertex referring to an edge that is still in the mesh, not to the
            // returned M.
            W->edge = N;
            A->twin = nullptr;
            T->twin = nullptr;
            return 1;
        }
        M->end[0].s = ts;
    } else {
        // Both sides use the same parameters here, except across a seam, where the twin lies on
        // the opposite border of the domain.
        M->end[0].s = s;
        M->end[0].uv[0] = uv[0];
        M->end[0].uv[1] = uv[1];
        nux_tss_uv_across_seam(static_cast<NUX_SURFACE *>(obp->srf), M->end[0].uv);
    }
    tsspoly_split_twin(A, N, T, M);
    return 0;
}

int nux_tss_edge_split(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly,
                       NUX_TSS_EDGE *edge, void *te, const double *uv, double s, double t)
{
    return nux_tss_edge_split_srf_cb(obp, setup, mesh, poly, edge, te, uv, s, t, nullptr, nullptr);
}

// Splits at a grid point that is already evaluated, so there is no failure path and the result is
// always 0. The new vertex takes its s and t from the start of A, and both new halves are marked
// as non-boundary.
int nux_tss_edge_split_ij(void *obj, NUX_TSS_SETUP *, NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly, NUX_TSS_EDGE *A,
                          const double *uv, int i, int j, double ***grid)
{
    NUX_TSS_VERT *W = tsspoly_new_vert(mesh, grid[i][j]);
    const double s = A->end[0].s, t = A->end[0].t;
    NUX_TSS_EDGE *T = A->twin;
    NUX_TSS_EDGE *N = tsspoly_split_own(mesh, poly, A, W, obj, uv, s, t, 0);
    if (!T)
        return 0;
    NUX_TSS_EDGE *M = tsspoly_new_edge(mesh, T->owner, T);
    nux_tss_edge_set_vert(M, 0, W);
    M->end[0].obj = obj;
    M->end[0].uv[0] = uv[0];
    M->end[0].uv[1] = uv[1];
    M->end[0].s = s;
    M->end[0].t = t;
    nux_tss_uv_across_seam(tsspoly_srf(obj), M->end[0].uv);
    tsspoly_split_twin(A, N, T, M);
    // Has to follow the twin split, which copies T's boundary mark onto M.
    M->bnd = 0;
    return 0;
}

// Flattens the mesh into arrays: polygon i owns corners first[i] to first[i] + count[i] - 1. A
// triangle and a quad give first {0, 3}, count {3, 4} and 7 corners. The vertex and end arrays
// point into the mesh, which must therefore outlive them. A null mesh returns -1 with the outputs
// untouched.
int nux_tss_vlist_vpar(void *obj, NUX_TSS_MESH *mesh, int *nv, NUX_TSS_VERT ***verts, NUX_TSS_END ***ends, int *np,
                       int **first, int **count, int *nc, int **corner_vert, double **cu, double **cv,
                       int normalize)
{
    if (!mesh)
        return -1;
    *nv = mesh->num_vert;
    *np = mesh->num_poly;
    int corners = 0;
    const NUX_TSS_POLY *p = mesh->poly0;
    for (int i = 0; i < mesh->num_poly && p; ++i, p = p->next)
        corners += p->num_edge;
    *nc = corners;
    // A count of zero yields a null array, which the matching release function accepts.
    auto take = [](int n, int size) { return n > 0 ? nux_al_mem(n * size) : nullptr; };
    *verts = static_cast<NUX_TSS_VERT **>(take(*nv, static_cast<int>(sizeof(NUX_TSS_VERT *))));
    if (ends)
        *ends = static_cast<NUX_TSS_END **>(take(corners, static_cast<int>(sizeof(NUX_TSS_END *))));
    *first = static_cast<int *>(take(*np, static_cast<int>(sizeof(int))));
    *count = static_cast<int *>(take(*np, static_cast<int>(sizeof(int))));
    *corner_vert = static_cast<int *>(take(corners, static_cast<int>(sizeof(int))));
    *cu = static_cast<double *>(take(corners, static_cast<int>(sizeof(double))));
    *cv = static_cast<double *>(take(corners, static_cast<int>(sizeof(double))));
    double dom[4] = {0, 0, 1, 1};
    // Falls back to raw parameters when the domain is unavailable or has no extent, which also
    // rules out a division by zero. A domain of 0..2 by 0..4 maps (1, 1) to (0.5, 0.25).
    bool norm = normalize && obj && nux_domain(obj, dom) == 0 && dom[2] - dom[0] != 0.0 && dom[3] - dom[1] != 0.0;
    NUX_TSS_VERT *v = mesh->vert0;
    for (int i = 0; i < mesh->num_vert && v; ++i, v = v->next) {
        (*verts)[i] = v;
        // Overwrites whatever the flag held with the vertex's position in the array. This must be
        // finished before the corner loop, which reads the flag as the vertex index.
        v->flag = i;
    }
    int k = 0;
    p = mesh->poly0;
    for (int i = 0; i < mesh->num_poly && p; ++i, p = p->next) {
        (*first)[i] = k;
        (*count)[i] = p->num_edge;
        NUX_TSS_EDGE *e = p->edge0;
        // The corner index k runs on across polygons, while c restarts for each one. A corner
        // without a vertex is recorded as -1.
        for (int c = 0; c < p->num_edge && e; ++c, e = e->pnext, ++k) {
            if (ends)
                (*ends)[k] = &e->end[0];
            double u = e->end[0].uv[0], w = e->end[0].uv[1];
            if (norm) {
                u = (u - dom[0]) / (dom[2] - dom[0]);
                w = (w - dom[1]) / (dom[3] - dom[1]);
            }
            (*cu)[k] = u;
            (*cv)[k] = w;
            (*corner_vert)[k] = e->vert[0] ? e->vert[0]->flag : -1;
        }
    }
    return 0;
}

int nux_tss_vlist(void *obj, NUX_TSS_MESH *mesh, int *nv, NUX_TSS_VERT ***verts, int *np, int **first, int **count,
                  int *nc, int **corner_vert, double **cu, double **cv, int normalize)
{
    return nux_tss_vlist_vpar(obj, mesh, nv, verts, nullptr, np, first, count, nc, corner_vert, cu, cv, normalize);
}

// The counts must be those the building call returned, since the byte sizes are computed from
// them. Only the arrays are released, not the vertices or ends they point to, and each pointer is
// cleared, so repeating the call does nothing.
void nux_tss_vlist_vpar_dealloc(int nv, NUX_TSS_VERT ***verts, NUX_TSS_END ***ends, int np, int **first,
                                int **count, int nc, int **corner_vert, double **cu, double **cv)
{
    tsspoly_release(reinterpret_cast<void **>(verts), nv * static_cast<int>(sizeof(NUX_TSS_VERT *)));
    if (ends)
        tsspoly_release(reinterpret_cast<void **>(ends), nc * static_cast<int>(sizeof(NUX_TSS_END *)));
    tsspoly_release(reinterpret_cast<void **>(first), np * static_cast<int>(sizeof(int)));
    tsspoly_release(reinterpret_cast<void **>(count), np * static_cast<int>(sizeof(int)));
    tsspoly_release(reinterpret_cast<void **>(corner_vert), nc * static_cast<int>(sizeof(int)));
    tsspoly_release(reinterpret_cast<void **>(cu), nc * static_cast<int>(sizeof(double)));
    tsspoly_release(reinterpret_cast<void **>(cv), nc * static_cast<int>(sizeof(double)));
}

void nux_tss_vlist_dealloc(int nv, NUX_TSS_VERT ***verts, int np, int **first, int **count, int nc,
                           int **corner_vert, double **cu, double **cv)
{
    nux_tss_vlist_vpar_dealloc(nv, verts, nullptr, np, first, count, nc, corner_vert, cu, cv);
}

// Builds one curve per polygon out of straight pieces, in (u, v) for mode 2 and in model space for
// any other mode. A null mesh gives the list without curves.
NUX_CRVS_LIST *nux_tss_mesh_crvL_linear(int mode, NUX_TSS_MESH *mesh)
{
    NUX_CRVS_LIST *list = nux_bld_crvl(nullptr);
    if (!mesh)
        return list;
    const int dim = mode == 2 ? 2 : 3;
    const NUX_TSS_POLY *p = mesh->poly0;
    for (int i = 0; i < mesh->num_poly && p; ++i, p = p->next) {
        NUX_CURVE *crv = nullptr;
        const NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge && e; ++k, e = e->pnext) {
            double P0[3], P1[3];
            if (mode == 2) {
                std::memcpy(P0, e->end[0].uv, 2 * sizeof(double));
                std::memcpy(P1, e->end[1].uv, 2 * sizeof(double));
            } else {
                nux_tss_vert_get_xyz(e->vert[0], P0);
                nux_tss_vert_get_xyz(e->vert[1], P1);
            }
            NUX_SPLINE *bs = nux_bs_line_2pt(P0, P1, dim);
            if (!bs) {
                // Too short for a line: a small full circle marks the spot.
                double N[3] = {0, 0, 1};
                int err = 0;
                bs = nux_bs_cir_CrN(P0, mode == 2 ? 0.001 : 0.01, N, dim, &err);
            }
            if (!bs)
                continue;
            // The curve starts with the first usable piece, so a polygon that yields none adds
            // nothing to the list.
            if (!crv) {
                crv = nux_crv_bs(bs);
            } else {
                crv->form = -1;
                nux_crv_app_bs(crv, bs);
            }
        }
        if (crv)
            nux_crvl_app_crv(list, crv);
    }
    return list;
}

} // extern "C"
