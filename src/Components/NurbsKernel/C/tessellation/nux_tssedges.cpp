// Face edges as curves: the mesh boundary along each trimming edge (or
// natural side of a bare surface) follows a polyline of the edge's curve,
// refined until every chord lies within the tolerance and ratio.
#include "NurbsKernel/C/tessellation/nux_tssedges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/tessellation/nux_tsscrit.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Vertices of the approximating polyline, on the curve, by parameter.
struct TssEdgesLine {
    // Ascending and free of exact duplicates; t[i] is the parameter of P[i], so the two vectors
    // must grow together.
    std::vector<double> t;
    std::vector<std::array<double, 3>> P;
    // True means k is in the line afterwards, whether it was added now or was there already. The
    // curve is evaluated before either vector is touched, so a failed evaluation leaves the line
    // as it was.
    bool insert(void *C, double k)
    {
        std::array<double, 3> X{};
        if (nux_eval1_0(k, C, X.data()) < 0)
            return false;
        const size_t i = static_cast<size_t>(std::lower_bound(t.begin(), t.end(), k) - t.begin());
        if (i < t.size() && t[i] == k)
            return true;
        t.insert(t.begin() + static_cast<long>(i), k);
        P.insert(P.begin() + static_cast<long>(i), X);
        return true;
    }
    // Interpolates linearly between the two vertices around k, so the result is on the chord and
    // not on the curve, except at a vertex. Needs at least two vertices. With t = {0, 1, 3}, k = 2
    // picks the span 1 to 3 with f = 0.5.
    void at(double k, double *X) const
    {
        size_t i = static_cast<size_t>(std::upper_bound(t.begin(), t.end(), k) - t.begin());
        // Keeps i a valid right-hand end: k at or beyond the last parameter uses the last span, k
        // below the first uses the first span, so a value outside the range is extrapolated
        // instead of read out of bounds.
        i = i == 0 ? 1 : (i >= t.size() ? t.size() - 1 : i);
        const double a = t[i - 1], b = t[i];
        const double f = b > a ? (k - a) / (b - a) : 0.0;
        for (int c = 0; c < 3; ++c)
            X[c] = P[i - 1][static_cast<size_t>(c)] + f * (P[i][static_cast<size_t>(c)] - P[i - 1][static_cast<size_t>(c)]);
    }
};

// Diagonal of the object's bounding box, used both as a size and as a fallback tolerance; 0 for a
// null object or one without a box.
double tssedges_diag(void *obj)
{
    nux_mmbox *box = obj ? nux_box(obj) : nullptr;
    if (!box)
        return 0;
    double d2 = 0;
    for (int i = 0; i < 3; ++i)
        d2 += (box->max[i] - box->min[i]) * (box->max[i] - box->min[i]);
    return std::sqrt(d2);
}

double tssedges_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Distinct interior knots of a curve or spline and its domain.
std::vector<double> tssedges_knots(void *C, double *t0, double *t1)
{
    std::vector<double> k;
    NUX_SPLINE *bs = nullptr;
    const int n = nux_tss_pedge_splines(C, &bs);
    for (int i = 0; i < n && bs; ++i, bs = bs->next)
        for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
            // Comparing with the last value kept folds repeated knots, and the knot shared by two
            // joined splines, into one: 0, 0, 1, 2, 2 gives 0, 1, 2, of which only 1 is returned
            // as interior.
            if (k.empty() || *nd->t != k.back())
                k.push_back(*nd->t);
            if (nd == bs->noden)
                break;
        }
    // t0 and t1 stay untouched here; tssedges_build starts both at 0, so its test of the domain
    // then fails.
    if (k.size() < 2)
        return {};
    *t0 = k.front();
    *t1 = k.back();
    return std::vector<double>(k.begin() + 1, k.end() - 1);
}

// Where C crosses the plane through P across w, inside [ta, tb].
bool tssedges_cross(void *C, double ta, double tb, const double *P, const double *w, double *out)
{
    // Signed distance of the curve's point at t from the plane, w being of unit length. ok turns
    // false when the curve cannot be evaluated.
    auto f = [&](double t, bool *ok) {
        double X[3];
        *ok = nux_eval1_0(t, C, X) >= 0;
        const double d[3] = {X[0] - P[0], X[1] - P[1], X[2] - P[2]};
        return tssedges_dot(d, w);
    };
    bool ok = true;
    double l = 0, r = 0, fl = 0, fr = 0;
    bool found = false;
    // Looks for a sign change over five equal pieces of the interval. Both ends of a piece must
    // lie clear of the plane by more than the distance tolerance, so touching the plane at a
    // sample does not count as a crossing.
    for (int i = 0; i < 5 && !found; ++i) {
        l = ta + (tb - ta) * i / 5, r = i == 4 ? tb : ta + (tb - ta) * (i + 1) / 5;
        fl = f(l, &ok);
        if (!ok)
            return false;
        fr = f(r, &ok);
        if (!ok)
            return false;
        found = std::fabs(fl) > nux_tss_dist_tol() && std::fabs(fr) > nux_tss_dist_tol() && fl * fr < 0;
    }
    if (!found)
        return false;
    // Four halvings narrow the piece found, a fifth of the interval, to 1/80 of it, which gives
    // the Newton steps below a close start. An end or midpoint already on the plane within
    // tolerance is taken at once.
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(fl) < nux_tss_dist_tol()) {
            *out = l;
            return true;
        }
        if (std::fabs(fr) < nux_tss_dist_tol()) {
            *out = r;
            return true;
        }
        const double m = 0.5 * (l + r), fm = f(m, &ok);
        if (!ok)
            return false;
        if (std::fabs(fm) < nux_tss_dist_tol()) {
            *out = m;
            return true;
        }
        // The half whose ends still differ in sign is kept, so the crossing stays bracketed.
        if (fm * fl < 0)
            r = m, fr = fm;
        else
            l = m, fl = fm;
    }
    double t = 0.5 * (l + r);
    // Newton steps on the distance along w: the remaining distance divided by the curve's speed
    // across the plane. A speed near zero means the curve runs along the plane, and the division
    // would throw t far away.
    for (int i = 0; i < 4; ++i) {
        double X[3], D[3];
        if (nux_eval1_1(t, C, X, D) < 0)
            return false;
        const double d[3] = {P[0] - X[0], P[1] - X[1], P[2] - X[2]};
        const double res = tssedges_dot(d, w), slope = tssedges_dot(D, w);
        if (std::fabs(res) < nux_tss_dist_tol())
            break;
        if (std::fabs(slope) < NUX_tol_mach10)
            return false;
        t += res / slope;
    }
    *out = t;
    return true;
}

// -1 failure, 1 depth limit, 0 done.
int tssedges_refine(void *C, TssEdgesLine &L, double ta, double tb, double tau, double rho, int depth)
{
    // Depths 0 to 10 may split, so one starting span ends in at most 2048 chords.
    if (depth > 10)
        return 1;
    double A[3], B[3];
    // Both ta and tb must already be vertices of L, so that the chord's ends are points of the
    // curve.
    L.at(ta, A);
    L.at(tb, B);
    const double AB[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const double D = std::sqrt(tssedges_dot(AB, AB));
    double w[3];
    bool split = false;
    // Ends that coincide, as on a closed curve, give no chord direction. The plane's normal then
    // comes from the tangents at both ends, and the span is split in any case. For a circle run
    // through evenly, that plane meets it again half a turn on, where the new vertex goes.
    if (D < 0.01 * nux_tss_dist_tol()) {
        double Pa[3], Ta[3], Ka[3], Pb[3], Tb[3], Kb[3];
        if (nux_eval1_0tk(ta, C, 1, Pa, Ta, Ka) < 0 || nux_eval1_0tk(tb, C, -1, Pb, Tb, Kb) < 0)
            return -1;
        // Opposed tangents would cancel in the sum, so the second is turned round first.
        const double sgn = tssedges_dot(Ta, Tb) < 0 ? -1.0 : 1.0;
        for (int c = 0; c < 3; ++c)
            w[c] = Ta[c] + sgn * Tb[c];
        const double n = std::sqrt(tssedges_dot(w, w));
        if (n < 0.01 * nux_tss_dist_tol())
            return -1;
        for (double &x : w)
            x /= n;
        split = true;
    } else {
        for (int c = 0; c < 3; ++c)
            w[c] = AB[c] / D;
        // The curve is compared with the chord at its five inner sixths, each time in the plane
        // across the chord, so the distance is measured sideways and uneven speed along the curve
        // does not matter.
        for (int j = 1; j <= 5 && !split; ++j) {
            const double Pj[3] = {A[0] + j / 6.0 * AB[0], A[1] + j / 6.0 * AB[1], A[2] + j / 6.0 * AB[2]};
            double tj, X[3];
            // A chord whose plane the curve does not cross cannot be judged
            // good: split it.
            if (!tssedges_cross(C, ta, tb, Pj, w, &tj) || nux_eval1_0(tj, C, X) < 0) {
                split = true;
                break;
            }
            const double d = std::sqrt((X[0] - Pj[0]) * (X[0] - Pj[0]) + (X[1] - Pj[1]) * (X[1] - Pj[1]) +
                                       (X[2] - Pj[2]) * (X[2] - Pj[2]));
            // Either limit splits: the distance itself against tau, or its ratio to the chord
            // length against rho. A chord 10 long with the curve 0.2 away has ratio 0.02, so rho =
            // 0.01 splits it even where tau = 0.5 would not.
            split = d > tau || d / D > rho;
        }
        if (!split)
            return 0;
    }
    const double M[3] = {A[0] + 0.5 * AB[0], A[1] + 0.5 * AB[1], A[2] + 0.5 * AB[2]};
    double tm;
    // The Newton steps are not held inside the interval, so a result outside it, or at its ends,
    // is replaced by the middle parameter. Otherwise a half could be empty or reversed.
    if (!tssedges_cross(C, ta, tb, M, w, &tm) || !(tm > ta && tm < tb))
        tm = 0.5 * (ta + tb);
    // Must come before the two calls below, which look up tm as a vertex of L.
    if (!L.insert(C, tm))
        return -1;
    const int a = tssedges_refine(C, L, ta, tm, tau, rho, depth + 1);
    // The second half is refined even when the first ran into the depth limit; a failure in either
    // outweighs the limit in the result.
    const int b = tssedges_refine(C, L, tm, tb, tau, rho, depth + 1);
    if (a < 0 || b < 0)
        return -1;
    return a > 0 || b > 0 ? 1 : 0;
}

// Lays down starting vertices by ttype, adds the corners of the curve, then refines each span
// between them. False means no usable line; a refinement cut short still gives true with the
// vertices made so far.
bool tssedges_build(void *C, int ttype, int n, double tau, double rho, TssEdgesLine &L)
{
    double t0 = 0, t1 = 0;
    const std::vector<double> inner = tssedges_knots(C, &t0, &t1);
    if (!(t1 > t0) || !L.insert(C, t0) || !L.insert(C, t1))
        return false;
    bool creases = true;
    if (ttype == 0 || ttype == 1) {
        // With a single piece the curve starts as one chord and no corners are added beforehand,
        // so the inner vertices come from the refinement alone.
        if (n < 2) {
            creases = false;
        } else {
            const double tol = 0.001 * tssedges_diag(C);
            const bool is_crv = nux_id_object(C) == NUX_CURVE_ID;
            int cnt = 0;
            const double len = is_crv ? nux_len_crv(static_cast<NUX_CURVE *>(C), tol, &cnt)
                                      : nux_len_bs(static_cast<NUX_SPLINE *>(C), tol, &cnt);
            if (!(len > 0))
                return false;
            // Pieces of equal arc length: a curve of length 12 with n = 4 is divided at lengths 3,
            // 6 and 9, each turned back into a parameter.
            for (int i = 1; i < n; ++i) {
                double P[3], t = 0;
                int err = 0;
                const int r = is_crv ? nux_crvp_fs_crv(static_cast<NUX_CURVE *>(C), i * len / n, tol, P, &t, &err)
                                     : nux_crvp_fs_bs(static_cast<NUX_SPLINE *>(C), i * len / n, tol, P, &t, &err);
                if (r == 0 || err != 0 || !L.insert(C, t))
                    return false;
            }
        }
    } else if (ttype == 2) {
        // Equal steps in parameter, the two ends being in the line already: domain 0 to 2 with n =
        // 4 adds 0.5, 1 and 1.5.
        for (int i = 1; i < n; ++i)
            if (!L.insert(C, t0 + i * (t1 - t0) / n))
                return false;
    } else if (ttype == 3) {
        // Here every interior knot becomes a vertex anyway, so the search for corners is not
        // needed. Knots 0, 1, 3 with n = 2 give the vertices 0, 0.5, 1, 2, 3.
        creases = false;
        std::vector<double> all = {t0};
        all.insert(all.end(), inner.begin(), inner.end());
        all.push_back(t1);
        for (size_t s = 0; s + 1 < all.size(); ++s) {
            if (s > 0 && !L.insert(C, all[s]))
                return false;
            for (int i = 1; i < n; ++i)
                if (!L.insert(C, all[s] + i * (all[s + 1] - all[s]) / n))
                    return false;
        }
    }
    // Interior knots where the curve's direction breaks become vertices, so that no chord cuts
    // across a corner.
    if (creases)
        for (double k : inner)
            if (!nux_q_G1_at_t(C, k, NUX_tol_parall) && !L.insert(C, k))
                return false;
    // A copy, because the refinement inserts into L.t while the spans are walked.
    const std::vector<double> spans = L.t;
    for (size_t s = 0; s + 1 < spans.size(); ++s)
        if (tssedges_refine(C, L, spans[s], spans[s + 1], tau, rho, 0) != 0)
            break;
    return true;
}

// Polygons with an edge that passes the test move to the front of the
// ring; their number.
template <class Pred> int tssedges_front(NUX_TSS_MESH *mesh, Pred along)
{
    // Hits are gathered first and moved afterwards, since moving a polygon relinks the ring being
    // walked.
    std::vector<NUX_TSS_POLY *> hit;
    NUX_TSS_POLY *p = mesh->poly0;
    for (int i = 0; i < mesh->num_poly && p; ++i, p = p->next) {
        NUX_TSS_EDGE *e = p->edge0;
        for (int k = 0; k < p->num_edge && e; ++k, e = e->pnext)
            if (along(e)) {
                hit.push_back(p);
                break;
            }
    }
    for (NUX_TSS_POLY *q : hit) {
        nux_tss_poly_extract_from_mesh(q, mesh);
        nux_tss_mesh_add_poly(mesh, q);
        mesh->poly0 = q;
    }
    return static_cast<int>(hit.size());
}

// Inserts the polyline's inner vertices into the edges along the curve of
// the first m polygons and moves those edges' vertices onto the polyline.
// par(e, j) is end j's curve parameter; split(p, e, k) splits e at k.
template <class Along, class Par, class Split>
void tssedges_follow(NUX_TSS_MESH *mesh, int m, const TssEdgesLine &L, Along along, Par par, Split split)
{
    NUX_TSS_POLY *p = mesh->poly0;
    for (int i = 0; i < m && p; ++i, p = p->next) {
        // Only inner vertices are inserted; the first and last are the curve's ends. Each search
        // starts again at edge0 because a split changes the polygon's ring.
        for (size_t q = 1; q + 1 < L.t.size(); ++q) {
            const double k = L.t[q];
            NUX_TSS_EDGE *e = p->edge0;
            for (int c = 0; c < p->num_edge && e; ++c, e = e->pnext) {
                if (!along(e))
                    continue;
                // An edge may run against the curve's parameter, hence the ordering. A vertex
                // within the knot tolerance of an end makes no split, which would leave an edge of
                // almost no length.
                const double a = std::fmin(par(e, 0), par(e, 1)), b = std::fmax(par(e, 0), par(e, 1));
                if (!(k > a + NUX_tol_knot && k < b - NUX_tol_knot))
                    continue;
                split(p, e, k);
                break;
            }
        }
        // Runs after all splits of this polygon. An end lying between two polyline vertices is put
        // on the chord between them, so the mesh boundary and the polyline coincide.
        NUX_TSS_EDGE *e = p->edge0;
        for (int c = 0; c < p->num_edge && e; ++c, e = e->pnext)
            if (along(e)) {
                L.at(par(e, 0), e->vert[0]->xyz);
                L.at(par(e, 1), e->vert[1]->xyz);
            }
    }
}

void tssedges_trim_edge(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh, NUX_TEDGE *te, double tau,
                        double rho)
{
    auto along = [te](const NUX_TSS_EDGE *e) {
        void *x;
        double s0, t0, s1, t1, a[2], b[2];
        nux_tss_edge_get_te_data(e, &x, &s0, &t0, &s1, &t1, a, b);
        return x == te;
    };
    const int m = tssedges_front(mesh, along);
    if (m == 0)
        return;
    void *C = nux_edge_of_te(te);
    TssEdgesLine L;
    // When no line can be built, the mesh edges keep their positions.
    if (!tssedges_build(C, setup->use_fsrf_edge_as_crv ? setup->ttype : 1, setup->use_fsrf_edge_as_crv ? setup->tnum : 1,
                        tau, rho, L))
        return;
    tssedges_follow(mesh, m, L, along, [](const NUX_TSS_EDGE *e, int j) { return e->end[j].t; },
                    [&](NUX_TSS_POLY *p, NUX_TSS_EDGE *e, double k) {
                        // The split's pedge parameter is interpolated from the edge's ends: t from
                        // 2 to 4 and s from 0 to 1 give s = 0.5 at k = 3. The divisor is not zero,
                        // as tssedges_follow calls this only for k strictly between the ends.
                        const double f = (k - e->end[0].t) / (e->end[1].t - e->end[0].t);
                        const double s = e->end[0].s + f * (e->end[1].s - e->end[0].s);
                        double uv[2];
                        if (nux_eval1_0(s, te->pedge, uv) >= 0)
                            nux_tss_edge_split(obp, setup, mesh, p, e, te, uv, s, k);
                    });
}

void tssedges_side(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh, NUX_SURFACE *srf, int side,
                   void *C, double tau, double rho)
{
    // Sides run round the domain: 0 at the lowest v, 1 at the highest u, 2 at the highest v, 3 at
    // the lowest u.
    const int fixed = side == 0 || side == 2 ? 1 : 0; // the coordinate held on the side
    const int run = 1 - fixed;
    const double at = side == 0 ? *srf->node0->v : side == 1 ? *srf->noden->u : side == 2 ? *srf->noden->v : *srf->node0->u;
    auto along = [&](const NUX_TSS_EDGE *e) {
        return std::fabs(e->end[0].uv[fixed] - at) <= NUX_tol_knot && std::fabs(e->end[1].uv[fixed] - at) <= NUX_tol_knot;
    };
    const int m = tssedges_front(mesh, along);
    if (m == 0)
        return;
    TssEdgesLine L;
    if (!tssedges_build(C, setup->use_fsrf_edge_as_crv ? setup->ttype : 1, setup->use_fsrf_edge_as_crv ? setup->tnum : 1,
                        tau, rho, L))
        return;
    // The coordinate running along the side serves as the curve's parameter, so k gives the split
    // point in (u, v) directly. There is no trimming edge to record, hence the null and the zeros.
    tssedges_follow(mesh, m, L, along, [run](const NUX_TSS_EDGE *e, int j) { return e->end[j].uv[run]; },
                    [&](NUX_TSS_POLY *p, NUX_TSS_EDGE *e, double k) {
                        double uv[2];
                        uv[fixed] = at;
                        uv[run] = k;
                        nux_tss_edge_split(obp, setup, mesh, p, e, nullptr, uv, 0, 0);
                    });
}

} // namespace

extern "C" {

int nux_tss_face_edges_as_crvs(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh)
{
    if (!setup || !setup->use_fsrf_edge_as_crv)
        return 0;
    if (!obp || !mesh || !obp->srf)
        return -1;
    const int id = nux_id_object(obp->obj);
    if (id != NUX_FACE_ID && id != NUX_SURFACE_ID)
        return -1;
    const double tau = setup->use_fsrf_edge_ftol ? setup->fsrf_edge_ftol : tssedges_diag(obp->obj);
    double rho = 1.0;
    auto *srf = static_cast<NUX_SURFACE *>(obp->srf);
    if (auto *face = static_cast<NUX_FACE *>(obp->face)) {
        if (setup->use_trim_edge_smooth)
            rho = setup->trim_edge_smooth;
        else if (setup->use_nurbs_edge_smooth)
            rho = setup->nurbs_edge_smooth;
        NUX_BOUNDARY *b = face->ob;
        do {
            NUX_TEDGE *t = b ? b->te0 : nullptr;
            while (t) {
                void *C = nux_edge_of_te(t);
                const double d = C ? tssedges_diag(C) : 0;
                // An edge twinned within the same face is a seam: mesh lies on both sides of it,
                // so it is not a border of the face.
                const bool seam = t->twin && t->twin->owner && t->twin->owner->owner == face;
                if (C && d > nux_tss_dist_tol() && d > tau && !seam)
                    tssedges_trim_edge(obp, setup, mesh, t, tau, rho);
                t = t->next;
                if (t == b->te0)
                    break;
            }
            b = b ? b->next : nullptr;
        } while (b && b != face->ob);
        return 0;
    }
    if (setup->use_nurbs_edge_smooth)
        rho = setup->nurbs_edge_smooth;
    for (int side = 0; side < 4; ++side) {
        const bool across_closed = (side == 0 || side == 2) ? srf->formv != 0 : srf->formu != 0;
        bool pole;
        switch (side) {
        case 0: pole = srf->polev == 1 || srf->polev == 3; break;
        case 2: pole = srf->polev == 2 || srf->polev == 3; break;
        case 1: pole = srf->poleu == 2 || srf->poleu == 3; break;
        default: pole = srf->poleu == 1 || srf->poleu == 3; break;
        }
        // The two sides across a closed direction are one seam inside the mesh, and a side at a
        // pole is a single point; neither has a border curve to follow.
        if (across_closed || pole)
            continue;
        NUX_CURVE *C = side == 0   ? nux_crv_srf_v(*srf->node0->v, srf, nullptr)
                       : side == 2 ? nux_crv_srf_v(*srf->noden->v, srf, nullptr)
                       : side == 1 ? nux_crv_srf_u(*srf->noden->u, srf, nullptr)
                                   : nux_crv_srf_u(*srf->node0->u, srf, nullptr);
        if (!C)
            continue;
        if (tssedges_diag(C) > nux_tss_dist_tol())
            tssedges_side(obp, setup, mesh, srf, side, C, tau, rho);
        void *cp = C;
        // The side curve is made anew for each pass and owned here.
        nux_delete(&cp);
    }
    return 0;
}

} // extern "C"
