/* Overlap of two free trimming edges. */
#include "NurbsKernel/C/shells/nux_teovl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/shells/nux_shwalk.h"

namespace {

double teovl_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/* One edge: its 3D curve read in the edge's own parameter s (the curve's
 * parameter, negated with revedge). */
struct TeOvlEdge {
    NUX_TEDGE *te;
    void *E;
    double sg;
    double d0, d1;   /* own parameter domain */
    double pd0, pd1; /* pedge domain */
    double P0[3], P1[3];
    bool closed;
    int flip;
    NUX_SURFACE *srf;

    bool point(double s, double *P) const { return nux_eval1_0(sg * s, E, P) >= 0; }
};

bool teovl_setup(TeOvlEdge &x, NUX_TEDGE *te, NUX_SURFACE *srf, double etol)
{
    x.te = te;
    x.E = te->edge;
    x.sg = te->revedge ? -1.0 : 1.0;
    x.srf = srf;
    NUX_FACE *f = nux_face_of_te(te);
    x.flip = f ? f->flipnorm : 0;
    double ed[2], pd[2];
    if (nux_domain(x.E, ed) != 0 || nux_domain(te->pedge, pd) != 0)
        return false;
    // A reversed edge swaps and negates its bounds so that the own parameter still rises: a curve
    // domain of [2, 5] becomes [-5, -2], and point(-5) evaluates the curve at 5, where the
    // reversed edge starts.
    x.d0 = te->revedge ? -ed[1] : ed[0];
    x.d1 = te->revedge ? -ed[0] : ed[1];
    x.pd0 = pd[0];
    x.pd1 = pd[1];
    if (!x.point(x.d0, x.P0) || !x.point(x.d1, x.P1))
        return false;
    x.closed = teovl_dist(x.P0, x.P1) <= etol;
    return true;
}

/* Marker of point P on edge X: 0 off, 1 inside, 2 at its start, 3 at its
 * end, 4 at an end of a closed X; *s its parameter there. */
int teovl_marker(const TeOvlEdge &X, const double *P, double T, double t, double *s)
{
    // The ends are tried before the closest-point search, so a point within t of one gets exactly
    // d0 or d1 and not a parameter slightly beside it.
    if (teovl_dist(P, X.P0) <= t) {
        *s = X.d0;
    } else if (teovl_dist(P, X.P1) <= t) {
        *s = X.d1;
    } else {
        double u = 0.0;
        if (rma_clspt_crv(X.E, P, 0, &u) != 0)
            return 0;
        *s = X.sg * u;
    }
    double Q[3];
    if (!X.point(*s, Q) || teovl_dist(P, Q) > T)
        return 0;
    // The closest point may itself fall within t of an end. It is then moved onto that end, which
    // leaves marker 1 for points that need a real cut.
    if (teovl_dist(Q, X.P0) <= t) {
        *s = X.d0;
        return X.closed ? 4 : 2;
    }
    if (teovl_dist(Q, X.P1) <= t) {
        *s = X.d1;
        return X.closed ? 4 : 3;
    }
    return 1;
}

bool teovl_degenerate(const TeOvlEdge &x)
{
    double M[3];
    // The midpoint is tested as well as the ends, because a full circle has coinciding ends too
    // while its midpoint lies a diameter away.
    return x.point(0.5 * (x.d0 + x.d1), M) && teovl_dist(M, x.P0) < 1e-5 && teovl_dist(x.P1, x.P0) < 1e-5;
}

/* Distance of X's surface point at pedge parameter s from Y, through Y's
 * pedge on Y's surface; *sy Y's pedge parameter. Negative on a failure. */
double teovl_match(const TeOvlEdge &X, const TeOvlEdge &Y, double s, double T, double *sy)
{
    double uvx[2], PX[3];
    if (nux_eval1_0(s, X.te->pedge, uvx) < 0 || nux_eval2_0(uvx[0], uvx[1], X.srf, PX) < 0)
        return -1.0;
    // Carries a point of Y's surface to the nearest point of Y's pedge and back to 3D, so the
    // distance is measured to the trimming curve on the surface and not to Y's 3D edge. param is
    // written only on success.
    auto through = [&](const double *uv, double *param) -> double {
        double p = 0.0, q[2], S[3];
        if (rma_clspt_crv(Y.te->pedge, uv, 0, &p) != 0 || nux_eval1_0(p, Y.te->pedge, q) < 0 ||
            nux_eval2_0(q[0], q[1], Y.srf, S) < 0)
            return -1.0;
        *param = p;
        return teovl_dist(PX, S);
    };
    double best = -1.0;
    double u = 0.0, Q[3], uv[2];
    int err = 0;
    if (rma_clspt_crv(Y.E, PX, 0, &u) == 0 && nux_eval1_0(u, Y.E, Q) >= 0 &&
        nux_cls_pt_srf(Y.srf, Q, uv, &err) == 1 && !err)
        best = through(uv, sy);
    // A first answer within T is taken as it is; otherwise a second route is tried and wins only
    // if it is nearer. The result may still exceed T, which the caller has to test.
    if (best < 0.0 || best > T) {
        /* From the surface point nearest X's point itself. */
        double p2 = 0.0;
        err = 0;
        if (nux_cls_pt_srf(Y.srf, PX, uv, &err) == 1 && !err) {
            const double d2 = through(uv, &p2);
            if (d2 >= 0.0 && (best < 0.0 || d2 < best)) {
                best = d2;
                *sy = p2;
            }
        }
    }
    return best;
}

/* X's piece [p0, p1] (pedge parameters) lies on Y: every sample matches.
 * The largest distance into *worst. */
bool teovl_piece_on(const TeOvlEdge &X, const TeOvlEdge &Y, double p0, double p1, int dir, int mode, int samples,
                    double T, double *worst)
{
    if (teovl_degenerate(X) && teovl_degenerate(Y))
        return false;
    // The ends of a closed edge coincide, so matching ends cannot tell which way the pieces run,
    // and the order of the matched parameters is looked at as well.
    const bool closed = X.closed || Y.closed;
    auto keeps_direction = [&](double earlier, double later) {
        return dir == 0 ? later <= earlier + NUX_tol_knot : later >= earlier - NUX_tol_knot;
    };
    auto match = [&](double s, double *sy) {
        const double d = teovl_match(X, Y, s, T, sy);
        if (d < 0.0 || d > T)
            return false;
        *worst = std::max(*worst, d);
        return true;
    };
    double sy = 0.0;
    if (mode != 1) {
        const double L = p1 - p0;
        double q1 = 0.0, q3 = 0.0;
        if (!match(p0 + 0.5 * L, &sy) || !match(p0 + 0.25 * L, &q1) || !match(p0 + 0.75 * L, &q3))
            return false;
        if (closed && !keeps_direction(q1, q3))
            return false;
        for (double f : {0.125, 0.375, 0.625, 0.875})
            if (!match(p0 + f * L, &sy))
                return false;
        return true;
    }
    /* Per span of X's pedge inside the piece. */
    const int n = std::max(1, closed ? std::max(samples, 3) : samples);
    const int ns = nux_span_count(X.te->pedge);
    std::vector<double> knots(static_cast<size_t>(std::max(ns, 0) + 2));
    const int nk = ns < 1 ? -1 : nux_span_vector(X.te->pedge, knots.data());
    if (nk < 2)
        knots = {p0, p1};
    else
        knots.resize(static_cast<size_t>(nk));
    for (size_t k = 0; k + 1 < knots.size(); ++k) {
        const double a = std::max(knots[k], p0), b = std::min(knots[k + 1], p1);
        if (!(b > a))
            continue;
        double prev = 0.0;
        for (int i = 0; i <= n; ++i) {
            // Dividing by n + 1 leaves out the span's end, where the next span starts: with n = 3
            // a span [0, 1] is sampled at 0, 0.25, 0.5 and 0.75. The match at p1 after the loops
            // covers the last end.
            if (!match(a + i * (b - a) / (n + 1), &sy))
                return false;
            if (closed && i >= 3 && i < n && !keeps_direction(prev, sy))
                return false;
            prev = sy;
        }
    }
    return match(p1, &sy);
}

} // namespace

extern "C" {

int rma_get_te_overlap(NUX_TEDGE *a, NUX_TEDGE *b, int counts[2], int pairs[2][3], double t[2][4], double tp[2][4],
                       double tol, double end_tol, int mode, int samples, NUX_SURFACE *srf_a, NUX_SURFACE *srf_b,
                       double *dev, rma_te_overlap_pre_fn pre, rma_te_overlap_post_fn post, void *hook_data)
{
    counts[0] = counts[1] = 0;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k)
            pairs[i][k] = 0;
    if (!a || !b || a->twin || b->twin || !a->edge || !b->edge || !a->pedge || !b->pedge || !srf_a || !srf_b)
        return 0;
    // Loose edges widen the distance allowed: tolerances of 0.01 and 0.02 on the two edges give a
    // T of at least 0.03, however small tol is.
    const double T = std::max(std::max(tol, NUX_tol_dist),
                              std::max(a->pe_tol, a->e_tol) + std::max(b->pe_tol, b->e_tol));
    // Capped at T, so that a point snapped to an end also passes the distance test in
    // teovl_marker.
    const double et = std::min(std::max(end_tol, NUX_tol_dist), T);
    if (!nux_boxes_meet3(nux_box(a->edge), nux_box(b->edge), T))
        return 0;
    TeOvlEdge X[2];
    if (!teovl_setup(X[0], a, srf_a, et) || !teovl_setup(X[1], b, srf_b, et))
        return 0;
    double devv = dev ? *dev : 0.0;
    // The hook is asked only after the null, box and setup checks. When it answers, its output
    // stands as it is and post is not called.
    if (pre) {
        int np = 0;
        if (pre(hook_data, a, b, X[0].flip, X[1].flip, mode, counts, pairs, t, tp, dev, &np))
            return np;
    }
    // counts is cleared again because the cutting loop may have filled it for the first edge
    // before the second one failed. *dev stays as the caller gave it.
    auto none = [&]() {
        counts[0] = counts[1] = 0;
        if (post)
            post(hook_data, a, b, X[0].flip, X[1].flip, mode, counts, pairs, t, tp, devv, 0);
        return 0;
    };

    /* Markers of each edge's ends on the other edge. */
    int mk[2][2];
    double par[2][2];
    // mk[i][k] and par[i][k] belong to end k of edge i but are measured on the other edge, so
    // par[i] holds the cut places for edge 1 - i.
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 2; ++k)
            mk[i][k] = teovl_marker(X[1 - i], k ? X[i].P1 : X[i].P0, T, et, &par[i][k]);
    for (int i = 0; i < 2; ++i)
        if (X[i].closed && mk[i][0] != mk[i][1])
            return 0;
    // on[i] counts the ends of the other edge that lie on edge i. On one line, edges over 0 to 10
    // and 5 to 15 give 1 and 1 with marker 1 and go on; 0 to 10 and 10 to 20 also give 1 and 1,
    // but with markers 3 and 2, and stop below.
    const int on[2] = {(mk[1][0] != 0) + (mk[1][1] != 0), (mk[0][0] != 0) + (mk[0][1] != 0)};
    if (on[0] < 2 && on[1] < 2) {
        if (on[0] == 0 || on[1] == 0)
            return 0;
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 2; ++k)
                if (mk[i][k] == 2 || mk[i][k] == 3)
                    return none(); /* edges that only touch end to end */
    }

    /* Pieces of each edge between the other's end points inside it. */
    for (int i = 0; i < 2; ++i) {
        const int j = 1 - i;
        std::vector<double> cuts;
        for (int k = 0; k < 2; ++k) {
            // Both ends of a closed edge would give the same cut twice, with a piece of no length
            // between them.
            if (k == 1 && X[j].closed)
                break;
            if (mk[j][k] == 1)
                cuts.push_back(par[j][k]);
        }
        // The other edge may run the opposite way: an edge over 0 to 10 met by ends at 7 and 3
        // gets the boundaries 0, 3, 7, 10. Two cuts are the most there can be, which fits the four
        // places of t and tp.
        std::sort(cuts.begin(), cuts.end());
        t[i][0] = X[i].d0;
        tp[i][0] = X[i].pd0;
        int n = 1;
        for (double c : cuts) {
            double p = 0.0;
            if (rma_pedge_t_at_edge_t(X[i].te, X[i].sg * c, &p) != 0)
                return none();
            t[i][n] = c;
            tp[i][n] = p;
            ++n;
        }
        t[i][n] = X[i].d1;
        tp[i][n] = X[i].pd1;
        // One piece no longer than the knot tolerance, in either parameter, drops the whole
        // overlap. The negated comparisons also catch a NaN.
        for (int k = 0; k < n; ++k)
            if (!(t[i][k + 1] - t[i][k] > NUX_tol_knot) || !(std::fabs(tp[i][k + 1] - tp[i][k]) > NUX_tol_knot))
                return none();
        counts[i] = n;
    }

    /* Pieces that coincide, running against each other when the faces
     * agree in orientation and along each other when they do not. */
    const int dir = X[0].flip != X[1].flip ? 1 : 0;
    int npairs = 0;
    for (int i = 0; i < counts[0]; ++i)
        for (int j = 0; j < counts[1]; ++j) {
            // Each piece is paired at most once. If only the middle one of a's three pieces
            // matches the single piece of b, pairs[0] becomes {0, 1, 0} and pairs[1] {2, 0, 0}.
            if (pairs[0][i] || pairs[1][j])
                continue;
            double A0[3], A1[3], B0[3], B1[3];
            if (!X[0].point(t[0][i], A0) || !X[0].point(t[0][i + 1], A1) || !X[1].point(t[1][j], B0) ||
                !X[1].point(t[1][j + 1], B1))
                continue;
            const bool ends = dir == 0 ? teovl_dist(A0, B1) <= T && teovl_dist(A1, B0) <= T
                                       : teovl_dist(A0, B0) <= T && teovl_dist(A1, B1) <= T;
            if (!ends)
                continue;
            double worst = 0.0;
            // Tested both ways, because the samples of one piece can all lie near the other while
            // the other strays in a stretch that none of their nearest points reach.
            if (!teovl_piece_on(X[0], X[1], tp[0][i], tp[0][i + 1], dir, mode, samples, T, &worst) ||
                !teovl_piece_on(X[1], X[0], tp[1][j], tp[1][j + 1], dir, mode, samples, T, &worst))
                continue;
            devv = std::max(devv, worst);
            ++npairs;
            pairs[0][i] = j + 1;
            pairs[1][j] = i + 1;
        }
    if (dev)
        *dev = devv;
    if (post)
        post(hook_data, a, b, X[0].flip, X[1].flip, mode, counts, pairs, t, tp, devv, npairs);
    return npairs;
}

} // extern "C"
