// Planar polygons and their point and segment tests. Degenerate or
// undecidable geometry is reported through the routines' codes; nothing
// goes to the error hook.
#include "NurbsKernel/C/queries/nux_aapgn.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/queries/nux_aageom.h"

#include <cmath>
#include <cstring>

using namespace nux_aageom;

extern "C" {

// Builds polygon records and tests them against points, discs and segments. A polygon's derived
// fields are filled in a fixed order, centroid, normal, radius, thickness, since the later ones
// are measured from the earlier. The point tests read those fields as stored, so a change to the
// vertices has to be followed by a new computation. Their cheap rejection by radius and thickness
// comes before the work per edge or per triangle. The segment tests use no polygon: they solve for
// the crossing of two lines first and turn to an end-by-end comparison when the lines are
// parallel.
aa_pgn *aa_pgn_bld(int count, int dim, int alloc)
{
    if (count < 0 || (dim != 2 && dim != 3))
        return nullptr;
    aa_pgn *p = static_cast<aa_pgn *>(nux_al_mem(static_cast<int>(sizeof(aa_pgn))));
    // Clearing the record leaves verts null and the derived fields zero, which is also the final
    // state when alloc is 0 or count is 0.
    std::memset(p, 0, sizeof *p);
    p->dim = dim;
    p->count = count;
    if (alloc && count > 0) {
        p->verts = static_cast<double **>(nux_al_mem(static_cast<int>(sizeof(double *)) * count));
        // All coordinates share one block, with verts[i] pointing i * dim doubles into it.
        // aa_db_pgon relies on this layout when it releases the block through verts[0].
        double *block = static_cast<double *>(nux_al_mem(static_cast<int>(sizeof(double)) * count * dim));
        std::memset(block, 0, sizeof(double) * static_cast<size_t>(count * dim));
        for (int i = 0; i < count; ++i)
            p->verts[i] = block + i * dim;
    }
    return p;
}

// A nonzero owned also releases the vertices, which must then have the layout made by aa_pgn_bld:
// one coordinate block starting at verts[0] and a separate pointer array. Pass 0 for a polygon
// that merely refers to the caller's array. The caller's pointer is nulled, so a second call does
// nothing.
void aa_db_pgon(aa_pgn **pgn, int owned)
{
    if (!pgn || !*pgn)
        return;
    aa_pgn *p = *pgn;
    if (owned && p->verts) {
        void *block = p->count > 0 ? p->verts[0] : nullptr;
        if (block)
            nux_dal_mem(&block, static_cast<int>(sizeof(double)) * p->count * p->dim);
        void *ptrs = p->verts;
        nux_dal_mem(&ptrs, static_cast<int>(sizeof(double *)) * p->count);
    }
    void *rec = p;
    nux_dal_mem(&rec, static_cast<int>(sizeof(aa_pgn)));
    *pgn = nullptr;
}

// The polygon refers to the caller's vertex array without copying it, so the array must outlive
// it. A null result means that count or dim was rejected. When only the normal fails, the polygon
// is still returned, with -1 in status, and has to be released by the caller.
aa_pgn *aa_pgn_from_varray(double **verts, int count, int dim, int *status)
{
    aa_pgn *p = aa_pgn_bld(count, dim, 0);
    if (!p) {
        if (status)
            *status = -1;
        return nullptr;
    }
    p->verts = verts;
    const int s = aa_pgn_set_fields(p);
    if (status)
        *status = s;
    return p;
}

// The copy has its own vertex storage whatever the source had, so release it with owned nonzero.
// The derived fields are copied as they stand and not recomputed, so values that are out of date
// in the source stay so in the copy.
aa_pgn *aa_pgn_copy(const aa_pgn *pgn)
{
    if (!pgn)
        return nullptr;
    aa_pgn *p = aa_pgn_bld(pgn->count, pgn->dim, 1);
    if (!p)
        return nullptr;
    for (int i = 0; i < pgn->count; ++i)
        std::memcpy(p->verts[i], pgn->verts[i], sizeof(double) * static_cast<size_t>(pgn->dim));
    std::memcpy(p->centroid, pgn->centroid, sizeof p->centroid);
    std::memcpy(p->normal, pgn->normal, sizeof p->normal);
    p->radius = pgn->radius;
    p->thickness = pgn->thickness;
    return p;
}

// Uses the mean of the edge midpoints weighted by edge length, so that extra vertices along a side
// do not pull the centre. For a unit square with an added vertex at (0.5, 0), the vertex average
// has y = 2/5 = 0.4, while the weighted sum gives 2/4 = 0.5.
int aa_pgn_set_centroid(aa_pgn *p)
{
    if (!p || p->count <= 0 || !p->verts)
        return -1;
    const int n = p->count;
    double avg[3] = {0, 0, 0}, v[3], w[3];
    for (int i = 0; i < n; ++i) {
        aag_vert(p, i, v);
        for (int c = 0; c < 3; ++c)
            avg[c] += v[c] / n;
    }
    // A triangle keeps the plain vertex average, which is its area centroid; the edge weighting
    // would give another point.
    if (n == 3) {
        std::memcpy(p->centroid, avg, sizeof avg);
        return 0;
    }
    double sum[3] = {0, 0, 0}, per = 0.0;
    for (int i = 0; i < n; ++i) {
        aag_vert(p, i, v);
        aag_vert(p, i + 1, w);
        const double L = aag_dist(v, w);
        for (int c = 0; c < 3; ++c)
            sum[c] += L * 0.5 * (v[c] + w[c]);
        per += L;
    }
    // With almost no perimeter the division below would be unstable, so the vertex average is
    // stored and 1 tells the caller of the fallback.
    if (per <= NUX_tol_machsqrt) {
        std::memcpy(p->centroid, avg, sizeof avg);
        return 1;
    }
    for (int c = 0; c < 3; ++c)
        p->centroid[c] = sum[c] / per;
    return 0;
}

// The direction follows the vertex order by the right-hand rule. The normal is cleared first, so
// it stays zero on failure. A 2D polygon succeeds with a zero normal, so a caller cannot take 0 to
// mean that a unit normal exists.
int aa_pgn_set_normal(aa_pgn *p)
{
    if (!p || !p->verts)
        return -1;
    p->normal[0] = p->normal[1] = p->normal[2] = 0.0;
    if (p->dim == 2)
        return 0;
    double N[3] = {0, 0, 0}, a[3], b[3], c[3];
    if (p->count == 3) {
        double P0[3], P1[3], P2[3];
        aag_vert(p, 0, P0);
        aag_vert(p, 1, P1);
        aag_vert(p, 2, P2);
        aag_sub(P0, P2, a);
        aag_sub(P1, P2, b);
        aag_cross(a, b, N);
    } else {
        // Each cross product is twice the area vector of one fan triangle. Their sum averages out
        // the tilt of a slightly warped polygon, and parts that fold back cancel.
        for (int i = 0; i < p->count; ++i) {
            double v[3], w[3];
            aag_vert(p, i, v);
            aag_vert(p, i + 1, w);
            aag_sub(v, p->centroid, a);
            aag_sub(w, p->centroid, b);
            aag_cross(a, b, c);
            for (int k = 0; k < 3; ++k)
                N[k] += c[k];
        }
    }
    const double L = aag_len(N);
    // The negated comparison also catches NaN, which would pass a plain "L <= tolerance" test.
    if (!(L > NUX_tol_mach) || !std::isfinite(L))
        return -1;
    for (int k = 0; k < 3; ++k)
        p->normal[k] = N[k] / L;
    return 0;
}

// Measures from the stored centroid, so that must be current. The result bounds the vertices, and
// hence the edges, by a sphere about the centroid.
double aa_pgn_radius(aa_pgn *p)
{
    if (!p || !p->verts)
        return 0.0;
    double r = 0.0, v[3];
    for (int i = 0; i < p->count; ++i) {
        aag_vert(p, i, v);
        const double d = aag_dist(v, p->centroid);
        if (d > r)
            r = d;
    }
    p->radius = r;
    return r;
}

// The thickness is the largest distance of a vertex from the plane to either side, not the full
// extent across it. It needs the centroid and the normal; with a normal left at zero after a
// failure it comes out as 0.
double aa_pgn_max_dist(aa_pgn *p)
{
    if (!p || !p->verts)
        return 0.0;
    double t = 0.0, v[3], d[3];
    if (p->dim == 3)
        for (int i = 0; i < p->count; ++i) {
            aag_vert(p, i, v);
            aag_sub(v, p->centroid, d);
            const double h = std::fabs(aag_dot(d, p->normal));
            if (h > t)
                t = h;
        }
    p->thickness = t;
    return t;
}

// The order matters: the normal and radius use the centroid, and the thickness uses both centroid
// and normal. The code returned is that of the normal alone.
int aa_pgn_set_fields(aa_pgn *p)
{
    if (!p)
        return -1;
    aa_pgn_set_centroid(p);
    const int r = aa_pgn_set_normal(p);
    aa_pgn_radius(p);
    aa_pgn_max_dist(p);
    return r;
}

// Projects the vertices in place onto the plane through the centroid, so an array shared with the
// caller changes too. The decision rests on the stored thickness, which must have been computed
// beforehand.
int aa_pgn_make_planar(aa_pgn *p)
{
    if (!p || p->count < 3 || !p->verts)
        return -1;
    if (p->dim == 2 || p->thickness <= NUX_tol_mach10)
        return 0;
    for (int i = 0; i < p->count; ++i) {
        double *v = p->verts[i], d[3];
        aag_sub(v, p->centroid, d);
        const double h = aag_dot(d, p->normal);
        for (int c = 0; c < 3; ++c)
            v[c] -= h * p->normal[c];
    }
    p->thickness = 0.0;
    // Dropping the vertices onto the plane shortens their distances from the centroid, so the
    // radius is taken again. Centroid and normal are kept as the plane's definition.
    aa_pgn_radius(p);
    return 0;
}

// A quick rejection test: 0 rules out contact within x, while 1 only says that it could not be
// ruled out.
int aa_q_disk_over(const double *cA, const double *nA, double rA, const double *cB,
                   const double *nB, double rB, double x, int dim)
{
    double a[3], b[3], d[3];
    aag_get(cA, dim, a);
    aag_get(cB, dim, b);
    aag_sub(a, b, d);
    if (aag_len(d) > rA + rB + x)
        return 0;
    if (dim == 2)
        return 1;
    // The length of the cross product is the sine of the angle between the discs, and a disc of
    // radius rA reaches rA times that sine along the other's normal. At right angles the reach is
    // all of rA; for parallel discs it falls to the small floor set below.
    double c[3];
    aag_cross(nA, nB, c);
    double g = aag_len(c);
    if (g < NUX_tol_machsqrt)
        g = NUX_tol_machsqrt;
    if (std::fabs(aag_dot(d, nB)) > x + rA * g || std::fabs(aag_dot(d, nA)) > x + rB * g)
        return 0;
    return 1;
}

int aa_pgn_q_disks_over(const aa_pgn *P, const aa_pgn *Q, double x)
{
    // The thicknesses widen the tolerance because warped vertices lie off the plane of their disc.
    // The dimension of P is used for both, so the two polygons must have the same one.
    if (!P || !Q)
        return 0;
    return aa_q_disk_over(P->centroid, P->normal, P->radius, Q->centroid, Q->normal, Q->radius,
                          x + P->thickness + Q->thickness, P->dim);
}

// Finds P = s*A + t*B by least squares, solving the 2 by 2 normal equations. For A = (2, 0), B =
// (0, 4), P = (1, 1): den = 64, ns = 32, nt = 16, so s = 0.5 and t = 0.25. Negative codes tell a
// short A (-1), a short B (-2), nearly parallel sides (-3) and a P off their plane (-4).
int aa_pln_basis_rep(const double *Pi, const double *Ai, const double *Bi, double *s, double *t,
                     int dim)
{
    const double ms = NUX_tol_machsqrt;
    double P[3], A[3], B[3];
    aag_get(Pi, dim, P);
    aag_get(Ai, dim, A);
    aag_get(Bi, dim, B);
    *s = *t = 0.0;
    const double AA = aag_dot(A, A), BB = aag_dot(B, B), PP = aag_dot(P, P), AB = aag_dot(A, B);
    // The lengths are judged relative to P, and "<=" also catches the case where both vectors are
    // zero.
    if (AA <= NUX_tol_mach * PP)
        return -1;
    if (BB <= NUX_tol_mach * PP)
        return -2;
    const double den = AA * BB - AB * AB;
    const double ns = aag_dot(P, A) * BB - aag_dot(P, B) * AB;
    const double nt = aag_dot(P, B) * AA - aag_dot(P, A) * AB;
    // Compares before dividing, so a zero den cannot reach the divisions below; coefficients too
    // large to be meaningful are refused as well.
    if (std::fabs(ns) * ms >= std::fabs(den) || std::fabs(den) <= ms * std::fabs(nt))
        return -3;
    *s = ns / den;
    *t = nt / den;
    double r[3];
    for (int c = 0; c < 3; ++c)
        r[c] = *s * A[c] + *t * B[c] - P[c];
    // The solution is only the nearest point in the plane, so the leftover vector decides whether
    // P really lies there. s and t keep their values with this code.
    if (aag_dot(r, r) > NUX_tol_mach)
        return -4;
    return 0;
}

// The triangle has its corners at the origin, A and B, and P is relative to the same origin.
// Returns 1 for inside or on a side, 0 for outside and -1 for a hit on a flat triangle. The code
// names the side, 0 from the origin to A, 1 from A to B, 2 from B back to the origin, with param
// running in that direction; it stays -1 in the interior.
int aa_q_V_in_tri(const double *Ai, const double *Bi, const double *Pi, int *code, double *param,
                  int dim)
{
    const double ms = NUX_tol_machsqrt;
    *code = -1;
    *param = 0.0;
    double s, t;
    const int r = aa_pln_basis_rep(Pi, Ai, Bi, &s, &t, dim);
    if (r == 0) {
        if (s < -ms || s > 1 + ms || t < -ms || t > 1 + ms || s + t < -ms || s + t > 1 + ms)
            return 0;
        // The order of the tests settles the corners: P = A gives side 0 with param 1, and P = B
        // gives side 2 with param 0.
        if (std::fabs(t) <= ms) {
            *code = 0;
            *param = s;
        } else if (std::fabs(s) <= ms) {
            *code = 2;
            *param = 1.0 - t;
        } else if (std::fabs(s + t - 1.0) <= ms) {
            *code = 1;
            *param = t;
        }
        return 1;
    }
    if (r == -4)
        return 0;
    // A flat triangle: test along the side that spans it.
    double A[3], B[3], P[3], V[3];
    aag_get(Ai, dim, A);
    aag_get(Bi, dim, B);
    aag_get(Pi, dim, P);
    if (r == -1) {
        std::memcpy(V, B, sizeof V);
    } else if (r == -2) {
        std::memcpy(V, A, sizeof V);
    } else if (aag_dot(A, B) > 0.0) {
        std::memcpy(V, aag_dot(A, A) >= aag_dot(B, B) ? A : B, sizeof V);
    } else {
        // The sides point in opposite directions here, so the triangle spans both and the side
        // towards P is the one to test.
        std::memcpy(V, aag_dot(P, A) > 0.0 ? A : B, sizeof V);
    }
    const double pv = aag_dot(P, V), VV = aag_dot(V, V), Vl = std::sqrt(VV);
    double e[3];
    for (int c = 0; c < 3; ++c)
        e[c] = pv * V[c] - VV * P[c];
    // The vector e is VV times the offset of P from the line, so comparing it with ms * VV limits
    // the true distance to ms without a division.
    if (pv >= -ms && pv <= VV + ms * Vl && aag_len(e) <= ms * VV) {
        *code = 3;
        return -1;
    }
    return 0;
}

// The sign is positive to the left of A to B, seen against the normal. For A = (0, 0), B = (4, 0)
// and the point (1, 2) the distance is 8 / 4 = 2 and param is 0.25. The distance is to the
// infinite line; flag 1 says that the foot falls beyond an end, where param is not clamped. With
// flag -1 the segment has no length and the plain distance to A is returned.
double aa_sd_pt_ln_in_pln(const double *point, const double *normal, const double *Ai,
                          const double *Bi, int *flag, double *param, int dim)
{
    const double ms = NUX_tol_machsqrt;
    double A[3], B[3], X[3], d[3], q[3];
    aag_get(Ai, dim, A);
    aag_get(Bi, dim, B);
    aag_get(point, dim, X);
    aag_sub(B, A, d);
    aag_sub(X, A, q);
    const double L = aag_len(d);
    if (L <= ms) {
        *flag = -1;
        *param = 0.0;
        return aag_len(q);
    }
    const double s = aag_dot(d, q) / L;
    *param = s / L;
    *flag = (s < -ms || s > L + ms) ? 1 : 0;
    double c[3];
    aag_cross(d, q, c);
    if (dim == 2 || !normal)
        return c[2] / L;
    return aag_dot(normal, c) / L;
}

// The edge tests suit a convex polygon whose vertices run counterclockwise about its normal.
// Results go from 2, well inside, through 1, inside within x of an edge, 0, on an edge, and -1,
// outside within x, to -2, farther away.
int aa_pgn_planar_classify_pt(const aa_pgn *p, const double *point, int *index, double *param,
                              double x)
{
    const double ms = NUX_tol_machsqrt;
    *index = -1;
    *param = 0.0;
    if (!p || p->count < 1 || !p->verts)
        return -2;
    double X[3];
    aag_get(point, p->dim, X);
    if (aag_dist(X, p->centroid) > p->radius + x)
        return -2;
    if (p->dim == 3) {
        double d[3];
        aag_sub(X, p->centroid, d);
        const double h = aag_dot(d, p->normal);
        if (std::fabs(h) > x)
            return -2;
        // The point is moved into the plane, so that the distances below are measured within it.
        for (int c = 0; c < 3; ++c)
            X[c] -= h * p->normal[c];
    }
    // For positive x this start value lies above x, so it survives when no edge is close and the
    // point then counts as well inside.
    double best = 10.0 * x;
    int bi = -1;
    double bp = 0.0;
    // Outside an edge's line beside its ends: outside the polygon, nearest
    // one of its vertices (taken as inside, a point off a corner would be).
    bool off_corner = false;
    for (int i = 0; i < p->count; ++i) {
        double v[3], w[3], par;
        int flag;
        aag_vert(p, i, v);
        aag_vert(p, i + 1, w);
        const double e = aa_sd_pt_ln_in_pln(X, p->normal, v, w, &flag, &par, 3);
        // In a convex polygon, lying too far outside one edge's line is enough to settle the
        // answer.
        if (e < -x)
            return -2;
        if (flag == 0 && std::fabs(e) <= ms) {
            *index = i;
            *param = par;
            return 0;
        }
        // The smallest signed distance wins, so an edge the point is just outside of takes
        // precedence over one it is just inside of.
        if (flag == 0 && std::fabs(e) <= x && e < best) {
            best = e;
            bi = i;
            bp = par;
        } else if (flag != 0 && e < -ms) {
            off_corner = true;
        }
    }
    if (best > 0.0 && !off_corner) {
        if (best <= x) {
            *index = bi;
            *param = bp;
            return 1;
        }
        return 2;
    }
    // Just outside an edge: a vertex may lie nearer.
    double dist = best <= 0.0 ? -best : HUGE_VAL;
    for (int j = 0; j < p->count; ++j) {
        double v[3];
        aag_vert(p, j, v);
        const double dv = aag_dist(X, v);
        if (dv <= ms) {
            *index = j;
            *param = 0.0;
            return 0;
        }
        if (dv < dist) {
            dist = dv;
            bi = j;
            bp = 0.0;
        }
    }
    if (dist <= x) {
        *index = bi;
        *param = bp;
        return -1;
    }
    return -2;
}

// Vertices are tried before edges, so a point near a corner is reported as that vertex with param
// 0, not as the end of the edge before it.
int aa_pgn_q_pt_on_bnd(const aa_pgn *p, const double *point, int *edge, double *param, double x)
{
    *edge = -1;
    *param = 0.0;
    if (!p || !p->verts)
        return 0;
    double X[3], v[3], w[3];
    aag_get(point, p->dim, X);
    for (int i = 0; i < p->count; ++i) {
        aag_vert(p, i, v);
        if (aag_dist(X, v) <= x) {
            *edge = i;
            return 1;
        }
    }
    for (int i = 0; i < p->count; ++i) {
        aag_vert(p, i, v);
        aag_vert(p, i + 1, w);
        double d[3], q[3];
        aag_sub(w, v, d);
        aag_sub(X, v, q);
        const double dd = aag_dot(d, d);
        // A repeated vertex makes an edge without direction; its ends were already covered by the
        // vertex pass.
        if (!(dd > 0.0))
            continue;
        const double u = aag_dot(q, d) / dd;
        if (u < 0.0 || u > 1.0)
            continue;
        double f[3];
        for (int c = 0; c < 3; ++c)
            f[c] = v[c] + u * d[c];
        if (aag_dist(X, f) <= x) {
            *edge = i;
            *param = u;
            return 1;
        }
    }
    return 0;
}

// A flat polygon goes to the planar classification, where everything from -1 up counts as on it. A
// warped one is treated as a fan of triangles about the centroid.
int aa_pgn_q_pt_on(const aa_pgn *p, const double *point, double x)
{
    const double ms = NUX_tol_machsqrt;
    if (!p || !p->verts || p->count < 1)
        return 0;
    int idx;
    double par;
    if (p->dim == 2 || p->thickness < ms)
        return aa_pgn_planar_classify_pt(p, point, &idx, &par, x) >= -1 ? 1 : 0;
    double X[3], d[3];
    aag_get(point, p->dim, X);
    aag_sub(X, p->centroid, d);
    if (aag_len(d) > p->radius + x || std::fabs(aag_dot(d, p->normal)) > p->thickness + x)
        return 0;
    for (int i = 0; i < p->count; ++i) {
        double a[3], b[3], m[3];
        aag_fan(p, i, a, b, m);
        const double h = aag_dot(d, m);
        if (std::fabs(h) > x)
            continue;
        // The triangle test allows far less deviation from the plane than x may, so the accepted
        // offset h is removed first. Both d and the sides a and b are relative to the centroid.
        double q[3];
        for (int c = 0; c < 3; ++c)
            q[c] = d[c] - h * m[c];
        int code;
        if (aa_q_V_in_tri(a, b, q, &code, &par, 3) != 0)
            return 1;
    }
    // The triangle test has its own small tolerance, so a point just past the rim but within x is
    // picked up here.
    return aa_pgn_q_pt_on_bnd(p, point, &idx, &par, x);
}

// Returns 1 when the foot lies on the segment, 2 when an end is nearest, -1 for a segment of no
// length, and 0 beyond tol; t and dist are set in all cases. With A = (0, 0), B = (4, 0), the
// point (5, 0) and tol 1.5, u = 20 exceeds 16, so t = 1, dist = 1 and the result is 2.
int aa_pt_on_seg(const double *point, const double *Ai, const double *Bi, double *t, double *dist,
                 double tol, int dim)
{
    const double ms = NUX_tol_machsqrt;
    double A[3], B[3], X[3], d[3], q[3];
    aag_get(Ai, dim, A);
    aag_get(Bi, dim, B);
    aag_get(point, dim, X);
    aag_sub(B, A, d);
    aag_sub(X, A, q);
    const double L2 = aag_dot(d, d);
    if (L2 < NUX_tol_mach) {
        *t = 0.0;
        *dist = aag_len(q);
        return *dist <= tol ? -1 : 0;
    }
    const double u = aag_dot(q, d);
    if (u < -ms * L2) {
        *t = 0.0;
        *dist = aag_len(q);
        return *dist <= tol ? 2 : 0;
    }
    if (u > L2 * (1.0 + ms)) {
        *t = 1.0;
        *dist = aag_dist(X, B);
        return *dist <= tol ? 2 : 0;
    }
    *t = u / L2;
    double f[3];
    for (int c = 0; c < 3; ++c)
        f[c] = A[c] + *t * d[c];
    *dist = aag_dist(X, f);
    return *dist <= tol ? 1 : 0;
}

// Handles segments that are not parallel and returns -4 for those that are. At most one contact is
// reported, so s2, t2 and d2 stay zero.
int aa_x_seg_seg_cross(const double *A0i, const double *A1i, const double *B0i, const double *B1i,
                       double *s1, double *s2, double *t1, double *t2, double *d1, double *d2,
                       double tol, int dim)
{
    const double ms = NUX_tol_machsqrt;
    *s1 = *s2 = *t1 = *t2 = *d1 = *d2 = 0.0;
    double A0[3], A1[3], B0[3], B1[3], a[3], b[3], w[3];
    aag_get(A0i, dim, A0);
    aag_get(A1i, dim, A1);
    aag_get(B0i, dim, B0);
    aag_get(B1i, dim, B1);
    aag_sub(A1, A0, a);
    aag_sub(B1, B0, b);
    aag_sub(B0, A0, w);
    const double aa = aag_dot(a, a), bb = aag_dot(b, b);
    // A segment of no length is treated as a point against the other one; -3 means that both are
    // points and they meet.
    if (aa <= NUX_tol_mach) {
        const int r = aa_pt_on_seg(A0, B0, B1, t1, d1, tol, 3);
        return r == -1 ? -3 : (r != 0 ? -1 : 0);
    }
    if (bb <= NUX_tol_mach) {
        const int r = aa_pt_on_seg(B0, A0, A1, s1, d1, tol, 3);
        return r == -1 ? -3 : (r != 0 ? -2 : 0);
    }
    const double ab = aag_dot(a, b), wa = aag_dot(w, a), wb = aag_dot(w, b);
    // Here den is negative and e and f carry matching signs. For A from (0, 0) to (2, 0) and B
    // from (1, -1) to (1, 3), den = -64, e = -32 and f = -16, so s = 0.5 and t = 0.25, both at (1,
    // 0).
    const double den = ab * ab - aa * bb;
    const double e = wb * ab - wa * bb, f = wb * aa - ab * wa;
    if (std::fabs(e) * ms >= std::fabs(den) || std::fabs(den) <= ms * std::fabs(f))
        return -4;
    double s = e / den, t = f / den;
    double PA[3], PB[3];
    for (int c = 0; c < 3; ++c) {
        PA[c] = A0[c] + s * a[c];
        PB[c] = B0[c] + t * b[c];
    }
    // This is the shortest distance between the infinite lines, so when it exceeds tol the
    // segments cannot be closer.
    const double d = aag_dist(PA, PB);
    if (d > tol)
        return 0;
    auto cls = [ms](double x) { return x < -ms ? -1 : (x > 1.0 + ms ? 1 : 0); };
    const int cs = cls(s), ct = cls(t);
    if (cs == 0 && ct == 0) {
        *s1 = s;
        *t1 = t;
        *d1 = d;
        return 1;
    }
    // The lines meet within A but past an end of B, so that end is measured against A and the
    // parameters are replaced by those of the new contact.
    if (cs == 0) {
        const double te = ct < 0 ? 0.0 : 1.0;
        const double *Be = ct < 0 ? B0 : B1;
        double sp, dp;
        const int r = aa_pt_on_seg(Be, A0, A1, &sp, &dp, tol, 3);
        if (r == 0)
            return 0;
        *s1 = sp;
        *t1 = te;
        *d1 = dp;
        return 3;
    }
    const double se = cs < 0 ? 0.0 : 1.0;
    const double *Ae = cs < 0 ? A0 : A1;
    if (ct == 0) {
        double tp, dp;
        if (aa_pt_on_seg(Ae, B0, B1, &tp, &dp, tol, 3) == 0)
            return 0;
        *s1 = se;
        *t1 = tp;
        *d1 = dp;
        return cs < 0 ? 3 : 2;
    }
    const double te = ct < 0 ? 0.0 : 1.0;
    const double de = aag_dist(Ae, ct < 0 ? B0 : B1);
    if (de > tol)
        return 0;
    *s1 = se;
    *t1 = te;
    *d1 = de;
    return 4;
}

// Parallel segments touch or overlap at ends, so testing each of the four ends against the other
// segment finds the contacts. The results are 0 for none, 1 for a single point and 5 for an
// overlap with both limits set.
int aa_x_seg_seg_parallel(const double *A0, const double *A1, const double *B0, const double *B1,
                          double *s1, double *s2, double *t1, double *t2, double *d1, double *d2,
                          double tol, int dim)
{
    *s1 = *s2 = *t1 = *t2 = *d1 = *d2 = 0.0;
    struct Contact {
        double s, t, d;
    } c[4];
    int n = 0;
    // A shared end is found from both sides and must count once. With A from 0 to 2 and B from 2
    // to 5 on one line, A1 and B0 both give s = 1, t = 0, leaving one contact. Four tests cannot
    // overfill the array.
    auto add = [&](double s, double t, double d) {
        for (int i = 0; i < n; ++i)
            if (std::fabs(c[i].s - s) <= NUX_tol_mach10 && std::fabs(c[i].t - t) <= NUX_tol_mach10)
                return;
        c[n++] = {s, t, d};
    };
    double u, d;
    if (aa_pt_on_seg(A0, B0, B1, &u, &d, tol, dim) > 0)
        add(0.0, u, d);
    if (aa_pt_on_seg(A1, B0, B1, &u, &d, tol, dim) > 0)
        add(1.0, u, d);
    if (aa_pt_on_seg(B0, A0, A1, &u, &d, tol, dim) > 0)
        add(u, 0.0, d);
    if (aa_pt_on_seg(B1, A0, A1, &u, &d, tol, dim) > 0)
        add(u, 1.0, d);
    if (n == 0)
        return 0;
    // A single contact is taken as end meeting end, so both parameters are rounded to the nearer
    // end.
    if (n == 1) {
        *s1 = c[0].s < 0.5 ? 0.0 : 1.0;
        *t1 = c[0].t < 0.5 ? 0.0 : 1.0;
        *d1 = c[0].d;
        return 1;
    }
    // The limits are ordered along A. For A from 0 to 4 and B from 1 to 3 they are s = 0.25 and
    // 0.75; if B runs the other way, t1 is larger than t2.
    int lo = 0, hi = 0;
    for (int i = 1; i < n; ++i) {
        if (c[i].s < c[lo].s)
            lo = i;
        if (c[i].s > c[hi].s)
            hi = i;
    }
    if (lo == hi) // both ends at one parameter of A: a single shared point
        hi = lo == 0 ? 1 : 0;
    *s1 = c[lo].s;
    *t1 = c[lo].t;
    *d1 = c[lo].d;
    *s2 = c[hi].s;
    *t2 = c[hi].t;
    *d2 = c[hi].d;
    return 5;
}

// The code -4 serves only as the signal to try the parallel case, which resets the outputs itself.
// The other codes pass through unchanged, including the negative ones for segments of no length.
int aa_x_seg_seg(const double *A0, const double *A1, const double *B0, const double *B1, double *s1,
                 double *s2, double *t1, double *t2, double *d1, double *d2, double tol, int dim)
{
    const int r = aa_x_seg_seg_cross(A0, A1, B0, B1, s1, s2, t1, t2, d1, d2, tol, dim);
    if (r != -4)
        return r;
    return aa_x_seg_seg_parallel(A0, A1, B0, B1, s1, s2, t1, t2, d1, d2, tol, dim);
}

} // extern "C"
