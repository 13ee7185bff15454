/* Adaptive fit of a B-spline to a curve or to a curve's image on a
 * surface: samples in a ring cut into segments (one span each), a
 * constrained least-squares fit per segmentation, error-driven
 * re-segmentation and a search for the smallest span count. */
#include "NurbsKernel/C/fitting/nux_fbs.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"

namespace {

// The ring is closed, so the last sample is F.smp->prev. Here t is the parameter on the source
// piece and u the one on the fitted spline, chord the length back to the predecessor and cum its
// running sum, error the distance from the spline at u. A value of -1 means not set yet.
struct FbsSample {
    FbsSample *next, *prev;
    double t;
    double P[3], T[3];
    double chord, cum, u, weight, error;
};

// Both first and last belong to the segment, and neighbours share their boundary sample: g->last
// is g->next->first, except across the ring's closing point. An error of -1 means not measured.
struct FbsSeg {
    FbsSeg *next, *prev;
    FbsSample *first, *last;
    double error;
};

/* A piecewise-linear map of a segmentation (knots and values). */
struct FbsMap {
    // Both arrays hold n + 1 entries, and k ascends.
    int n = 0; /* spans */
    double *k = nullptr, *v = nullptr;
    // The arrays are released by their size n + 1, so n may be reset only after both are gone.
    void clear()
    {
        if (k)
            nux_dal_dbl(&k, n + 1);
        if (v)
            nux_dal_dbl(&v, n + 1);
        n = 0;
    }
    void copy_from(const FbsMap &o)
    {
        clear();
        n = o.n;
        if (!o.k)
            return;
        k = nux_al_dbl(n + 1);
        v = nux_al_dbl(n + 1);
        std::memcpy(k, o.k, sizeof(double) * (size_t)(n + 1));
        std::memcpy(v, o.v, sizeof(double) * (size_t)(n + 1));
    }
    double end() const { return k ? k[n] : 0.0; }
    // Inputs outside the knots are clamped to the end values, and an empty map is the identity.
    // With k = {0, 1, 3} and v = {0, 0.5, 1}, at(2) gives 0.5 + 0.5 * 1 / 2 = 0.75.
    double at(double x) const
    {
        if (!k)
            return x;
        if (x <= k[0])
            return v[0];
        for (int i = 0; i < n; ++i)
            if (x <= k[i + 1]) {
                const double h = k[i + 1] - k[i];
                return h > 0 ? v[i] + (v[i + 1] - v[i]) * (x - k[i]) / h : v[i + 1];
            }
        return v[n];
    }
    ~FbsMap() { clear(); }
};

// State of one piece's fit. The piece and the surface are borrowed; the two rings belong to this
// struct and go in fbs_free. S is left alone there, because it is the result handed on by
// fbs_fit_piece.
struct Fbs {
    NUX_SPLINE *piece = nullptr;
    NUX_SURFACE *srf = nullptr;
    double t0 = 0, t1 = 0;
    // Degree, the sample density used by fbs_densify and fbs_thin, and the sample intervals per
    // starting segment; fbs_fit_piece derives the last two from the degree.
    int d = 3, a = 8, k = 7;
    double tol = 0;
    FbsSample *smp = nullptr;
    FbsSeg *seg = nullptr;
    int nseg = 0;
    NUX_SPLINE *S = nullptr;
    // Sticky: a failed evaluation sets it without stopping the pass, and fbs_initial and
    // fbs_fit_piece test it later.
    bool failed = false;
};

double fbs_dist(const double *a, const double *b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

// A zero vector is left as it is, which avoids a division by zero.
void fbs_unit(double *v)
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
}

/* Quadrant a direction goes into / comes from (u+v+ 1, u-v+ 2, u-v- 3,
 * u+v- 4). */
int fbs_quad_into(const double *D)
{
    // A zero component counts as negative, so D = (1, 0) goes into quadrant 4.
    return D[0] > 0 ? (D[1] > 0 ? 1 : 4) : (D[1] > 0 ? 2 : 3);
}
int fbs_quad_from(const double *D)
{
    // The opposite quadrant of fbs_quad_into: D = (1, 1) goes into 1 and comes from 3.
    return D[0] > 0 ? (D[1] > 0 ? 3 : 2) : (D[1] > 0 ? 4 : 1);
}

/* D mapped to 3D with the partials of quadrant q at (u, v); <0 failed. */
int fbs_map_dir(NUX_SURFACE *srf, const double *uv, const double *D, int q, double *P, double *T)
{
    double Su[3], Sv[3];
    double *out[3] = {P, Su, Sv};
    const int r = nux_eval2_n(uv[0], uv[1], srf, q, 1, out);
    if (r < 0)
        return r;
    // Chain rule: the image's derivative is the parameter-space direction weighted with the two
    // partials. T is not normalised here.
    for (int i = 0; i < 3; ++i)
        T[i] = D[0] * Su[i] + D[1] * Sv[i];
    return 0;
}

/* Image G1 at t: tangents from both sides through the quadrant partials. */
int fbs_g1_at(NUX_SPLINE *W, NUX_SURFACE *srf, double t)
{
    double uvl[2], Dl[2], uvr[2], Dr[2], P[3], L[3], R[3];
    // A failed evaluation reports "not G1", so fbs_breakpoints then cuts the curve at t.
    if (nux_evalb1_1(t, W, uvl, Dl) < 0 || nux_eval1_1(t, W, uvr, Dr) < 0)
        return 0;
    if (fbs_map_dir(srf, uvl, Dl, fbs_quad_from(Dl), P, L) < 0 ||
        fbs_map_dir(srf, uvr, Dr, fbs_quad_into(Dr), P, R) < 0)
        return 0;
    const double lr = L[0] * R[0] + L[1] * R[1] + L[2] * R[2];
    const double c[3] = {L[1] * R[2] - L[2] * R[1], L[2] * R[0] - L[0] * R[2],
                         L[0] * R[1] - L[1] * R[0]};
    const double ll = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
    const double rl = std::sqrt(R[0] * R[0] + R[1] * R[1] + R[2] * R[2]);
    // The cross product over both lengths is the sine of the angle between the tangents. The
    // positive dot product rules out a reversal, where the sine is small too. A zero tangent makes
    // the dot product 0 and so counts as a corner.
    return lr > 0 && std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) < 1e-5 * ll * rl;
}

/* ---------------------------------------------------------- samples */

/* Point and unit tangent of the image at s->t; side +1 the first sample,
 * -1 the last, 0 inner. */
void fbs_eval(Fbs &F, FbsSample *s, int side)
{
    // Zeroed first so that a failed evaluation still leaves defined values for the chord and
    // tangent computations that follow.
    s->P[0] = s->P[1] = s->P[2] = 0.0;
    s->T[0] = s->T[1] = s->T[2] = 0.0;
    if (!F.srf) {
        if (nux_eval1_0tk(s->t, F.piece, side < 0 ? -1 : 1, s->P, s->T, nullptr) < 0)
            F.failed = true;
        return;
    }
    double uv[2], D[2];
    const int r = side < 0 ? nux_evalb1_1(s->t, F.piece, uv, D) : nux_eval1_1(s->t, F.piece, uv, D);
    if (r < 0) {
        F.failed = true;
        return;
    }
    // At the piece's ends the partials must come from the quadrant the curve really runs in, as a
    // crease of the surface may lie exactly there. Inner samples use quadrant 1.
    int q = 1;
    if (side > 0)
        q = fbs_quad_into(D);
    else if (side < 0)
        q = fbs_quad_from(D);
    if (fbs_map_dir(F.srf, uv, D, q, s->P, s->T) < 0)
        F.failed = true;
    fbs_unit(s->T);
}

FbsSample *fbs_new_sample(double t)
{
    FbsSample *s = static_cast<FbsSample *>(nux_al_mem((int)sizeof(FbsSample)));
    std::memset(s, 0, sizeof *s);
    s->t = t;
    // The links stay null and u and cum stay -1 until the caller sets them; linking fills in the
    // chord.
    s->chord = s->cum = s->u = s->error = -1.0;
    s->weight = 1.0;
    return s;
}

/* Links s after p (evaluated by the caller) and updates the chords. */
void fbs_link_after(Fbs &F, FbsSample *p, FbsSample *s)
{
    // The ring must already be closed and s evaluated, since the chords are measured from the
    // points.
    s->prev = p;
    s->next = p->next;
    p->next->prev = s;
    p->next = s;
    s->chord = fbs_dist(p->P, s->P);
    // When s becomes the last sample its successor is the ring's first, whose chord is no interval
    // of the curve and is left alone.
    if (s->next != F.smp)
        s->next->chord = fbs_dist(s->P, s->next->P);
}

/* A sample at the mean parameter of p and its successor. */
FbsSample *fbs_insert_mid(Fbs &F, FbsSample *p)
{
    FbsSample *s = fbs_new_sample(0.5 * (p->t + p->next->t));
    fbs_eval(F, s, 0);
    fbs_link_after(F, p, s);
    return s;
}

/* Unlinks r; its chord goes to its successor. */
void fbs_remove(Fbs &F, FbsSample *r)
{
    // Adding the chord keeps the cum values of the remaining samples valid: chords 0.4 and 0.3
    // become one of 0.7, even if the straight distance is shorter. A segment's first or last
    // sample must not be passed, because the segment would keep pointing to it.
    if (r->next != F.smp)
        r->next->chord += r->chord;
    r->prev->next = r->next;
    r->next->prev = r->prev;
    void *p = r;
    nux_dal_mem(&p, (int)sizeof(FbsSample));
}

FbsSample *fbs_last(Fbs &F)
{
    return F.smp->prev;
}

// The successor is read before each node is released. F.S is not touched.
void fbs_free(Fbs &F)
{
    if (F.smp) {
        FbsSample *s = F.smp;
        do {
            FbsSample *n = s->next;
            void *p = s;
            nux_dal_mem(&p, (int)sizeof(FbsSample));
            s = n;
        } while (s != F.smp);
        F.smp = nullptr;
    }
    if (F.seg) {
        FbsSeg *g = F.seg;
        do {
            FbsSeg *n = g->next;
            void *p = g;
            nux_dal_mem(&p, (int)sizeof(FbsSeg));
            g = n;
        } while (g != F.seg);
        F.seg = nullptr;
    }
    F.nseg = 0;
}

// Without a predecessor the segment starts a new ring and becomes F.seg; otherwise it goes in
// behind the given one. The neighbours' sample bounds are left to the caller.
FbsSeg *fbs_new_seg(Fbs &F, FbsSeg *after, FbsSample *first, FbsSample *last)
{
    FbsSeg *g = static_cast<FbsSeg *>(nux_al_mem((int)sizeof(FbsSeg)));
    g->first = first;
    g->last = last;
    g->error = -1.0;
    if (!after) {
        g->next = g->prev = g;
        F.seg = g;
    } else {
        g->prev = after;
        g->next = after->next;
        after->next->prev = g;
        after->next = g;
    }
    ++F.nseg;
    return g;
}

void fbs_drop_seg(Fbs &F, FbsSeg *g)
{
    // The ring's start moves on to the next segment, or becomes null with the last one. The
    // samples stay, so the caller must let the neighbours cover the range that is given up.
    if (F.seg == g)
        F.seg = g->next == g ? nullptr : g->next;
    g->prev->next = g->next;
    g->next->prev = g->prev;
    void *p = g;
    nux_dal_mem(&p, (int)sizeof(FbsSeg));
    --F.nseg;
}

/* ------------------------------------------------------ ring passes */

void fbs_cumulate(Fbs &F)
{
    // Must be run again after chords were changed by inserting samples, before lengths or weights
    // are taken from cum.
    FbsSample *s = F.smp;
    s->cum = 0.0;
    s->chord = 0.0;
    for (s = s->next; s != F.smp; s = s->next)
        s->cum = s->prev->cum + s->chord;
}

double fbs_total(Fbs &F)
{
    return fbs_last(F)->cum;
}

void fbs_densify(Fbs &F, int n)
{
    FbsSeg *g = F.seg;
    do {
        // The longest interval allowed, so that the segment ends up with at least n + 1 of them.
        // It is taken from cum, which must be up to date.
        const double h = (g->last->cum - g->first->cum) / (n + 1);
        for (FbsSample *r = g->first; r != g->last;) {
            // After an insertion the same r is tested again, so an interval is halved until it
            // fits: with h = 1 a straight one of 3 goes to 1.5 and then 0.75. The parameter test
            // ends the halving where the points do not come closer.
            if (r->next->chord > h && r->next->t - r->t > 1e-13 * (F.t1 - F.t0)) {
                FbsSample *nx = r->next;
                FbsSample *s = fbs_insert_mid(F, r);
                // fbs_insert_mid leaves u and cum unset. The means keep both in ascending order,
                // which the knots and later length searches rely on.
                s->u = 0.5 * (r->u + nx->u);
                s->cum = 0.5 * (r->cum + nx->cum);
                continue;
            }
            r = r->next;
        }
        g = g->next;
    } while (g != F.seg);
}

void fbs_thin(Fbs &F, int n)
{
    FbsSeg *g = F.seg;
    do {
        const double h = (g->last->cum - g->first->cum) / (n + 1);
        // The first sweep removes a sample when its two intervals together stay below h, then
        // steps past the successor that took over the chord. Segment ends are never removed.
        for (FbsSample *r = g->first->next; r != g->last;) {
            FbsSample *nx = r->next;
            if (r->chord + nx->chord < h) {
                fbs_remove(F, r);
                if (nx == g->last)
                    break;
                r = nx->next;
            } else {
                r = nx;
            }
        }
        // A second sweep from the end catches close pairs that the first one stepped over.
        for (FbsSample *q = g->last; q != g->first && q->prev != g->first;) {
            FbsSample *p = q->prev;
            if (p->chord + q->chord < h) {
                FbsSample *pp = p->prev;
                fbs_remove(F, p);
                q = pp;
            } else {
                q = p;
            }
        }
        g = g->next;
    } while (g != F.seg);
}

void fbs_u_from_cum(Fbs &F)
{
    // Chord-length parameters as a start, running from 0 to the total length; fbs_project then
    // moves the inner ones.
    FbsSample *s = F.smp;
    do {
        s->u = s->cum;
        s = s->next;
    } while (s != F.smp);
}

void fbs_weigh(Fbs &F)
{
    // Cleared because no segment ends at the first sample, while the loop below adds to it.
    F.smp->weight = 0.0;
    FbsSeg *g = F.seg;
    do {
        double L = g->last->cum - g->first->cum;
        // A segment of no length would otherwise divide by zero.
        if (!(L > 0))
            L = 1.0;
        // Each sample gets its adjoining chords relative to the segment length, so a segment
        // contributes 2 in total however densely it is sampled. Chords 1, 2, 1 give 0.25, 0.75,
        // 0.75, 0.25.
        for (FbsSample *r = g->first->next; r != g->last; r = r->next)
            r->weight = (r->chord + r->next->chord) / L;
        // A shared boundary sample is assigned by the segment ending there and then added to by
        // the one starting there. This needs the walk to begin at F.seg.
        g->first->weight += g->first->next->chord / L;
        g->last->weight = g->last->chord / L;
        g = g->next;
    } while (g != F.seg);
}

/* ----------------------------------------------------- fit and errors */

/* S with one span per segment over the samples' u values. */
NUX_SPLINE *fbs_build_S(Fbs &F)
{
    const int d = F.d, n = F.nseg;
    // End knots are d-fold and the n - 1 inner ones single: d = 3 and n = 4 give 9 knots and n + d
    // = 7 control points.
    const int nk = n + 2 * d - 1;
    double local[64];
    double *kn = nk <= 64 ? local : nux_al_dbl(nk);
    int i = 0;
    FbsSeg *g = F.seg;
    for (int j = 0; j < d; ++j)
        kn[i++] = g->first->u;
    for (g = g->next; g != F.seg; g = g->next)
        kn[i++] = g->first->u;
    for (int j = 0; j < d; ++j)
        kn[i++] = fbs_last(F)->u;
    bool ok = true;
    // Knots must not descend, and those bounding the spans must strictly ascend, otherwise a span
    // would have no width. A violation returns null, which fbs_fit turns into a failure.
    for (int j = 1; j < nk; ++j)
        if (kn[j] < kn[j - 1] || (j >= d && j < nk - d + 1 && !(kn[j] > kn[j - 1])))
            ok = false;
    NUX_SPLINE *S = nullptr;
    if (ok) {
        const int np = (n + d) * 3;
        double *pts = nux_al_dbl(np);
        // The points are placeholders; fbs_fit sets them through the solver.
        std::memset(pts, 0, sizeof(double) * (size_t)np);
        int err = 0;
        S = nux_bs_array(d, n, kn, 0, pts, 3, 0, &err);
        nux_dal_dbl(&pts, np);
    }
    if (kn != local)
        nux_dal_dbl(&kn, nk);
    return S;
}

// Walks the node list, so the cost grows with idx; null when the list is too short.
NUX_CNODE *fbs_cp(NUX_SPLINE *S, int idx)
{
    NUX_CNODE *nd = S->node0;
    for (int i = 0; i < idx && nd; ++i)
        nd = nd->next;
    return nd;
}

bool fbs_fit(Fbs &F)
{
    NUX_SPLINE *S = fbs_build_S(F);
    if (!S) {
        F.failed = true;
        return false;
    }
    if (F.S)
        nux_db_bs(&F.S);
    F.S = S;
    FbsSample *f = F.smp, *l = fbs_last(F);
    // A closed piece needs both the end points and the unit end tangents to agree.
    const double pe = fbs_dist(f->P, l->P), te = fbs_dist(f->T, l->T);
    static const double zero[3] = {0, 0, 0};
    const double sz = fbs_dist(f->P, zero) + fbs_dist(l->P, zero);
    bool closed = pe <= 1e-13 * (sz + 1.0) && te <= 1e-8;
    // The second bound has no absolute part and is the stricter one for sz below 1/9, so close to
    // the origin the gap must be small against the points themselves. Two ends exactly at the
    // origin still count as closed.
    if (closed && !(pe <= 1e-12 * sz && te <= 1e-7))
        closed = false;
    // Index of the last of the nseg + d control points.
    const int last = F.nseg + F.d - 1;
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(S, 0, &st);
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        F.failed = true;
        return false;
    }
    double M[3], T[3];
    if (closed) {
        for (int i = 0; i < 3; ++i) {
            M[i] = 0.5 * (f->P[i] + l->P[i]);
            T[i] = 0.5 * (f->T[i] + l->T[i]);
        }
        nux_mvls_eq_wrap_bnd(s, 0, 0, 1, &st);
    } else {
        // The end knots are d-fold, so the spline starts and ends at its outer control points.
        // Setting these to the end samples before they are handed over as constraints makes the
        // fit meet the neighbouring pieces.
        std::memcpy(S->node0->Pw, f->P, sizeof f->P);
        std::memcpy(fbs_cp(S, last)->Pw, l->P, sizeof l->P);
        int i0 = 0;
        nux_mvls_con_mx(s, 0, &i0, &st);
        nux_mvls_con_mx(s, 0, &last, &st);
    }
    nux_mvls_fix(s, &st);
    const int o1[1] = {1}, o0[1] = {0};
    const double ta[1] = {f->u}, tb[1] = {l->u};
    // The first derivative at each end is tied to the sampled tangent; the samples between the
    // ends enter as weighted points in the loop below.
    nux_mvls_parallel_h(s, 0, ta, o1, f->T, &st);
    nux_mvls_parallel_h(s, 0, tb, o1, l->T, &st);
    for (FbsSample *r = f->next; r != l; r = r->next) {
        const double tu[1] = {r->u};
        nux_mvls_at_pt_s(s, r->P, 0, tu, r->weight, &st);
    }
    if (closed) {
        /* The closing point lies on the plane through M normal to T. */
        nux_mvls_peq_V_dot_D(s, 1.0, T, 0, ta, o0, &st);
        nux_mvls_peq_c0(s, T[0] * M[0] + T[1] * M[1] + T[2] * M[2]);
        nux_mvls_submit_hc(s, &st);
    }
    nux_mvls_solve(s, &st);
    // The solver is released before the status is tested, so both outcomes free it.
    nux_mvls_db(&s, nullptr);
    if (st) {
        F.failed = true;
        return false;
    }
    // The control points were changed in place, so the box and the derived data have to be marked
    // as outdated.
    nux_bs_changed(S, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return true;
}

/* Foot of X on S by Newton from t (not clamped). */
double fbs_foot(NUX_SPLINE *S, const double *X, double t)
{
    // Looks for the zero of q = C' . (C - X), whose derivative is r + s with r = |C'|^2 and s =
    // C'' . (C - X). It takes at most 21 steps, and a failed evaluation ends it with the current
    // t.
    const double a = *S->node0->t, b = *S->noden->t;
    const double eps = 1e-8 * (std::fabs(a) + std::fabs(b));
    double prev = 0.0;
    for (int it = 0; it < 21; ++it) {
        double C[3], C1[3], C2[3];
        if (nux_eval_bs_2(t, S, C, C1, C2) < 0)
            break;
        double V[3];
        for (int i = 0; i < 3; ++i)
            V[i] = C[i] - X[i];
        const double q = C1[0] * V[0] + C1[1] * V[1] + C1[2] * V[2];
        const double r = C1[0] * C1[0] + C1[1] * C1[1] + C1[2] * C1[2];
        const double s = C2[0] * V[0] + C2[1] * V[1] + C2[2] * V[2];
        const double vv = V[0] * V[0] + V[1] * V[1] + V[2] * V[2];
        double e;
        // With s this negative, r + s is at most r / 2 and may even be negative, which would send
        // the step far off or towards a farthest point. Dividing by r / 2 bounds it: r = 2 and s =
        // -1.5 give q / 1 instead of q / 0.5.
        if (s < 0 && r / 2 <= std::fabs(s))
            e = r > 0 ? 2 * q / r : 0.0;
        else
            e = (s + r) != 0 ? q / (s + r) : 0.0;
        // To first order the step moves the point by |C'| * |e|. It is limited to sqrt(2) times
        // the current distance from X.
        if (r * e * e > 2 * vv && r > 0)
            e = std::copysign(std::sqrt(2 * vv / r), q);
        // A change of direction means the last step overshot, so the new one is halved to damp the
        // swinging.
        if (it > 0 && (e > 0) != (prev > 0))
            e *= 0.5;
        t -= e;
        /* The foot stays on the spline's domain. */
        t = t < a ? a : (t > b ? b : t);
        if (it > 0 && std::fabs(e) < eps)
            break;
        prev = e;
    }
    return t;
}

void fbs_project(Fbs &F, bool relaxed)
{
    /* The samples keep their order: a foot beyond a neighbour (the
     * predecessor's already moved) goes half way there instead, since the
     * u values become knots. */
    for (FbsSample *r = F.smp->next; r != fbs_last(F); r = r->next) {
        // The end samples are skipped because their u are the ends of the spline's domain. The
        // relaxed form goes just half way to the foot, which softens the first step after a
        // re-segmentation.
        double u = fbs_foot(F.S, r->P, r->u);
        u = relaxed ? 0.5 * (r->u + u) : u;
        // With lo = 1, old = 2 and a foot at 0.5 the sample goes to 1.5. The result stays strictly
        // between the neighbours, as fbs_build_S demands of its knots.
        const double lo = r->prev->u, hi = r->next->u, old = r->u;
        if (u <= lo)
            u = 0.5 * (lo + old);
        else if (u >= hi)
            u = 0.5 * (old + hi);
        r->u = u;
    }
}

double fbs_measure(Fbs &F)
{
    double worst = 0.0;
    FbsSeg *g = F.seg;
    do {
        double e = 0.0;
        // A boundary sample counts for both segments it belongs to. The distance is taken at the
        // stored u, so it is close to the true deviation only after fbs_project.
        for (FbsSample *r = g->first;; r = r->next) {
            double C[3] = {0, 0, 0};
            nux_eval_bs_0(r->u, F.S, C);
            r->error = fbs_dist(C, r->P);
            if (r->error > e)
                e = r->error;
            if (r == g->last)
                break;
        }
        g->error = e;
        if (e > worst)
            worst = e;
        g = g->next;
    } while (g != F.seg);
    return worst;
}

/* The first sample of g whose cum reaches the middle of g's range, kept
 * strictly inside g; null when g has no inner sample. */
FbsSample *fbs_middle(FbsSeg *g)
{
    // With an inner sample as the cut, both halves keep at least one interval.
    if (g->first->next == g->last)
        return nullptr;
    const double mid = 0.5 * (g->first->cum + g->last->cum);
    FbsSample *r = g->first->next;
    // For cum values 0, 1, 2, 6, 10 the middle is 5 and the sample at 6 is returned.
    while (r->next != g->last && r->cum < mid)
        r = r->next;
    return r;
}

/* --------------------------------------------------- segment changes */

/* Re-segmentation of an error pass; false when nothing changed. */
bool fbs_resegment(Fbs &F)
{
    // Joining two segments doubles the span, and the error is taken to grow by 2^d, the law behind
    // the root in fbs_make_map. Only segments at or below this bound, tol / 8 for degree 3, are
    // therefore merged.
    const double lo = F.tol / std::pow(2.0, F.d);
    bool changed = false;
    FbsSeg *g = F.seg;
    // Count and successor are taken before a split, so new halves are not visited again in this
    // loop.
    int count = F.nseg;
    for (int i = 0; i < count; ++i) {
        FbsSeg *nx = g->next;
        if (g->error > F.tol) {
            if (FbsSample *c = fbs_middle(g)) {
                FbsSeg *h = fbs_new_seg(F, g, c, g->last);
                g->last = c;
                // A value between both bounds keeps the halves from being merged again right
                // below: with tol = 8 and d = 3 it is 4.5, above lo = 1.
                g->error = h->error = 0.5 * (F.tol + lo);
                changed = true;
            }
        }
        g = nx;
    }
    if (F.nseg <= 1)
        return changed;
    /* Runs of segments well within the tolerance merge pairwise. */
    FbsSeg *run[4096];
    g = F.seg;
    // Marks the end of the round trip. It has to move on whenever its own segment is dropped, or
    // the loop would compare with a released node.
    FbsSeg *stop = F.seg;
    bool first_pass = true;
    while (first_pass || g != stop) {
        first_pass = false;
        int len = 0;
        // A negative error stands for a segment merged in this pass, which does not join another
        // run. The length limit is the size of the run array.
        while (g->error >= 0 && g->error <= lo && len < 4096) {
            run[len++] = g;
            g = g->next;
            if (g == stop)
                break;
        }
        if (len == 0) {
            g = g->next;
            continue;
        }
        FbsSeg *after = g;
        // An odd run first gives up its middle segment so that the rest pairs off: of five, run[2]
        // goes and 0-1 and 3-4 are joined. The samples of the dropped one go to its neighbours,
        // half each if it has an inner sample to cut at.
        if (len % 2 == 1) {
            const int m = len / 2;
            FbsSeg *mid = run[m];
            // At the ring's start or end there is a neighbour on one side of the curve only, and
            // that one takes over the whole range.
            if (mid == F.seg) {
                if (mid->next != mid) {
                    mid->next->first = mid->first;
                    if (stop == mid)
                        stop = mid->next;
                    fbs_drop_seg(F, mid);
                }
            } else if (mid->next == F.seg) {
                mid->prev->last = mid->last;
                fbs_drop_seg(F, mid);
            } else if (FbsSample *c = fbs_middle(mid)) {
                mid->prev->last = c;
                mid->next->first = c;
                fbs_drop_seg(F, mid);
            } else {
                mid->prev->last = mid->last;
                mid->next->first = mid->last;
                fbs_drop_seg(F, mid);
            }
            // Closes the gap so that the pairing below sees a gapless list.
            for (int j = m; j + 1 < len; ++j)
                run[j] = run[j + 1];
            --len;
            changed = true;
        }
        for (int j = 0; j + 1 < len; j += 2) {
            run[j]->last = run[j + 1]->last;
            // The joined segment has no valid error until the next fbs_measure.
            run[j]->error = -1.0;
            if (stop == run[j + 1])
                stop = run[j + 1]->next;
            fbs_drop_seg(F, run[j + 1]);
            changed = true;
        }
        if (F.nseg <= 1)
            break;
        g = after;
        if (g == stop)
            break;
    }
    return changed;
}

/* Map of the current segmentation (errors measured). */
void fbs_make_map(Fbs &F, FbsMap &M)
{
    M.clear();
    M.n = F.nseg;
    M.k = nux_al_dbl(M.n + 1);
    M.v = nux_al_dbl(M.n + 1);
    // Keeps the length fractions finite for a curve of no length.
    const double total = fbs_total(F) > 0 ? fbs_total(F) : 1.0;
    M.k[0] = 0.0;
    M.v[0] = 0.0;
    FbsSeg *g = F.seg;
    for (int j = 1; j <= M.n; ++j, g = g->next) {
        // The step is the number of spans the segment's error asks for: an error of 8 * tol at
        // degree 3 gives 2. M.end() is thus an estimate of the span count needed. The floor of
        // 1e-3 keeps the knots strictly ascending even for an exact segment.
        const double r = std::fmax(g->error, 1e-3 * F.tol) / F.tol;
        M.k[j] = M.k[j - 1] + std::pow(r, 1.0 / F.d);
        M.v[j] = g->last->cum / total;
    }
}

/* Redistributes the samples into m segments along the maps. */
void fbs_move_to(Fbs &F, int m, const FbsMap &M1, const FbsMap *M2)
{
    // Only the segments go; the samples with their cum and u values are cut up anew, so cum must
    // be current.
    while (F.seg)
        fbs_drop_seg(F, F.seg);
    const double total = fbs_total(F);
    // A second map with the same span count and end value is taken to be the same map and not
    // averaged in.
    const bool two = M2 && M2->k && M2->n > 0 && !(M2->n == M1.n && M2->end() == M1.end());
    FbsSample *start = F.smp;
    FbsSeg *prev = nullptr;
    for (int i = 1; i <= m; ++i) {
        FbsSample *b;
        if (i == m) {
            b = fbs_last(F);
        } else {
            // Each new segment gets an equal share of the estimated error. With k = {0, 2, 3}, v =
            // {0, 0.5, 1} and m = 3 the cuts lie at 0.25 and 0.5 of the length, so the worse first
            // half gets two spans.
            double x = M1.at(i * M1.end() / m);
            if (two)
                x = 0.5 * (x + M2->at(i * M2->end() / m));
            x *= total;
            // Searching from the sample after start gives the new segment at least one interval,
            // even when the target lies at or before start.
            FbsSample *s = start->next;
            while (s != fbs_last(F) && s->cum < x)
                s = s->next;
            FbsSample *p = s->prev;
            const double den = s->cum - p->cum;
            const double h = den > 0 ? (x - p->cum) / den : 1.0;
            // A target within 5 % of an existing sample uses that sample, which avoids tiny
            // intervals. The segment's own start is excluded, since it would leave the segment
            // empty.
            if (h < 0.05 && p != start)
                b = p;
            else if (h > 0.95 || h < 0.05)
                b = s;
            else {
                FbsSample *n = fbs_new_sample((1 - h) * p->t + h * s->t);
                fbs_eval(F, n, 0);
                fbs_link_after(F, p, n);
                // Interpolated so that the search for the next cut and the order of u keep working
                // without a new fbs_cumulate.
                n->cum = (1 - h) * p->cum + h * s->cum;
                n->u = (1 - h) * p->u + h * s->u;
                b = n;
            }
            // Fewer than m segments may result, so callers have to read F.nseg afterwards.
            if (b == fbs_last(F)) {
                /* No room for the remaining segments: stop here. */
                prev = fbs_new_seg(F, prev, start, b);
                break;
            }
        }
        prev = fbs_new_seg(F, prev, start, b);
        start = b;
    }
}

/* ---------------------------------------------------------- stages */

/* The samples' u from their chords, weights, fit, projection, errors. */
bool fbs_refit_from_cum(Fbs &F)
{
    // The order matters: u and the weights need the new cum, the fit needs both, and the errors
    // need the projected u. Feet from an earlier pass are discarded.
    fbs_cumulate(F);
    fbs_u_from_cum(F);
    fbs_weigh(F);
    if (!fbs_fit(F))
        return false;
    fbs_project(F, false);
    fbs_measure(F);
    return true;
}

bool fbs_initial(Fbs &F)
{
    const int k = F.k;
    FbsSample *first = fbs_new_sample(F.t0);
    fbs_eval(F, first, 1);
    // The one-node ring must be closed before fbs_link_after can use it.
    first->next = first->prev = first;
    F.smp = first;
    first->chord = 0.0;
    FbsSample *p = first;
    for (int i = 1; i <= k; ++i) {
        // The last parameter is taken as F.t1 itself, so that rounding cannot place it beside the
        // end.
        FbsSample *s = fbs_new_sample(i == k ? F.t1 : F.t0 + i * (F.t1 - F.t0) / k);
        fbs_eval(F, s, i == k ? -1 : 0);
        fbs_link_after(F, p, s);
        p = s;
    }
    const double tiny = 1e-12 * (F.t1 - F.t0);
    /* Flatness: a middle point leaving the chord by 1 % splits the pair. */
    for (FbsSample *s = first; s != fbs_last(F) && !F.failed;) {
        FbsSample *n = s->next;
        if (n->t - s->t <= tiny) {
            s = n;
            continue;
        }
        // The middle point stays in the ring even when the pair is flat. If it is not, s stays
        // where it is and the left half is tested next, the right one after it.
        FbsSample *m = fbs_insert_mid(F, s);
        double a[3], b[3], c[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = n->P[i] - s->P[i];
            b[i] = m->P[i] - s->P[i];
        }
        c[0] = a[1] * b[2] - a[2] * b[1];
        c[1] = a[2] * b[0] - a[0] * b[2];
        c[2] = a[0] * b[1] - a[1] * b[0];
        const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
        const double cl = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        // Cross product over squared chord is the height of the middle point relative to the
        // chord: 0.1 above a chord of 10 is the limit. Coinciding ends of a loop never count as
        // flat and are split further.
        if (aa > 0 && cl / aa < 0.01)
            s = n;
    }
    /* Tangents turning by more than 0.1 between neighbours. */
    for (FbsSample *s = first; s != fbs_last(F) && !F.failed; s = s->next) {
        // At most five points per pair, each halving the interval next to s. For unit tangents a
        // difference of 0.1 is close to an angle of 0.1 radians.
        for (int c = 0; c < 5 && fbs_dist(s->T, s->next->T) > 0.1 && s->next->t - s->t > tiny; ++c)
            fbs_insert_mid(F, s);
    }
    /* Interval count a multiple of k. */
    int N = 0;
    FbsSample *s = first;
    do {
        ++N;
        s = s->next;
    } while (s != first);
    // N samples make N - 1 intervals. For k = 7 and N = 18 there are 17, so 4 are added and 21
    // fill three segments; the outer remainder gives 0 when nothing is missing.
    const int more = (k - (N - 1) % k) % k;
    for (int i = 0; i < more; ++i) {
        FbsSample *best = first->next;
        // The longest interval is halved. The first sample is left out, as its chord is no
        // interval.
        for (FbsSample *r = first->next; r != first; r = r->next)
            if (r->chord > best->chord)
                best = r;
        fbs_insert_mid(F, best->prev);
    }
    N += more;
    FbsSeg *prev = nullptr;
    s = first;
    for (int j = 0; j < (N - 1) / k; ++j) {
        FbsSample *e = s;
        for (int i = 0; i < k; ++i)
            e = e->next;
        prev = fbs_new_seg(F, prev, s, e);
        // The end sample is also the start of the next segment.
        s = e;
    }
    if (F.failed)
        return false;
    // fbs_densify takes its lengths from cum, so they are needed before the refit computes them
    // again.
    fbs_cumulate(F);
    fbs_densify(F, F.a);
    return fbs_refit_from_cum(F);
}

bool fbs_error_passes(Fbs &F)
{
    // Splitting may not go on once there are more than four times the starting segments.
    const int cap = 4 * F.nseg;
    for (int pass = 0; pass < 5 && F.nseg <= cap; ++pass) {
        if (!fbs_resegment(F))
            break;
        fbs_densify(F, F.a);
        // Thinning joins two intervals only when their sum is below 1 / (2a + 1) of the segment,
        // while densifying allows up to 1 / (a + 1), so the one does not undo the other.
        fbs_thin(F, 2 * F.a);
        if (!fbs_refit_from_cum(F))
            return false;
    }
    return true;
}

bool fbs_refine(Fbs &F)
{
    const int n = F.nseg;
    // Unlike fbs_refit_from_cum this keeps the samples' u and so starts from the parameters found
    // before. The second fbs_cumulate is needed because new samples change the chords that the
    // weights use.
    fbs_cumulate(F);
    fbs_densify(F, F.a);
    fbs_cumulate(F);
    fbs_weigh(F);
    double prev = 0.0;
    for (int i = 1; i <= 5; ++i) {
        if (!fbs_fit(F))
            return false;
        fbs_project(F, true);
        for (int j = 0; j < 2; ++j) {
            if (!fbs_fit(F))
                return false;
            fbs_project(F, false);
        }
        // The segment bounds move while their number is meant to stay. A single segment has none
        // to move, and after the fifth round they are left where they are for the final fits.
        if (n > 1 && i < 5) {
            const double e = fbs_measure(F);
            // Ends when the tolerance is met, or from the third round on when the error has grown
            // against the round before.
            if (e < F.tol || (i > 2 && e > prev))
                break;
            prev = e;
            FbsMap M;
            fbs_make_map(F, M);
            fbs_move_to(F, n, M, nullptr);
            fbs_cumulate(F);
            fbs_thin(F, F.a);
            fbs_densify(F, F.a);
            fbs_cumulate(F);
            fbs_weigh(F);
        }
    }
    // Settles spline and parameters on the final segmentation. The last step is a projection, so
    // the caller can measure directly.
    for (int j = 0; j < 3; ++j) {
        if (!fbs_fit(F))
            return false;
        fbs_project(F, false);
    }
    return true;
}

/* Span-count search: 0 within tol, 1 not, -1 failed. */
int fbs_search(Fbs &F)
{
    double g = 0.0;
    {
        FbsSeg *s = F.seg;
        do {
            g = std::fmax(g, s->error);
            s = s->next;
        } while (s != F.seg);
    }
    // A single span within the tolerance cannot be reduced further.
    if (F.nseg == 1 && g <= F.tol)
        return 0;
    // B is the best spline so far. It has to be a copy, because each fbs_fit releases F.S.
    NUX_SPLINE *B = static_cast<NUX_SPLINE *>(nux_copy(F.S));
    int nB = F.nseg;
    // P is the span count of the best fit within the tolerance, Fc that of the latest one outside
    // it; -1 means none yet.
    int P = g <= F.tol ? F.nseg : -1, Fc = -1;
    FbsMap Mb, Mc;
    fbs_make_map(F, Mb);
    Mc.copy_from(Mb);
    for (int trial = 0; trial < 20; ++trial) {
        int m;
        if (Fc > 0 && P > 0) {
            // Bisection between a passing and a failing count. P = 9 and Fc = 6 try 7; if that
            // fails too, 8; after that the mean repeats a known count and the search ends.
            m = (P + Fc) / 2;
            if (m == P || m == Fc)
                break;
        } else {
            // Until both bounds exist, the count comes from the error estimate of the maps.
            double q = Mc.end();
            if (P > 0 && Fc < 0)
                q = 0.5 * (Mc.end() + Mb.end());
            // The best fit is within the tolerance and the estimate promises no smaller count.
            if (g < F.tol && (int)q >= nB)
                break;
            m = (int)q;
            // An estimate beyond a known bound is replaced by a step of two past it, upwards from
            // a failure or downwards from a success.
            if (Fc > 0 && m < Fc)
                m = Fc + 2;
            else if (P > 0 && m > P)
                m = P - 2;
            if (m < 1)
                m = 1;
        }
        fbs_move_to(F, m, Mb, &Mc);
        if (!fbs_refine(F)) {
            nux_db_bs(&B);
            return -1;
        }
        const double o = fbs_measure(F);
        // A trial replaces the best if it lowers an error still above the tolerance, if it has
        // fewer spans and stays within it, or if it has the same count and a smaller error.
        if ((g > F.tol && o < g) || (F.nseg < nB && o < F.tol) || (F.nseg == nB && o < g)) {
            nux_db_bs(&B);
            B = static_cast<NUX_SPLINE *>(nux_copy(F.S));
            nB = F.nseg;
            fbs_make_map(F, Mb);
            g = o;
            if (o < F.tol)
                P = F.nseg;
        }
        if (o > F.tol) {
            // F.nseg is used, not m, because fbs_move_to may have stopped early. The map of the
            // failed trial is averaged with the best one for the next cuts.
            Fc = F.nseg;
            fbs_make_map(F, Mc);
        }
    }
    // The last trial need not be the best. From here the samples and segments no longer belong to
    // F.S.
    nux_db_bs(&F.S);
    F.S = B;
    return g <= F.tol ? 0 : 1;
}

/* Fits one piece: result 0/1 with *out, -1 failed. */
int fbs_fit_piece(NUX_SPLINE *piece, NUX_SURFACE *srf, double tol, int d, NUX_SPLINE **out)
{
    *out = nullptr;
    if (!piece || !piece->node0 || !piece->noden)
        return -1;
    Fbs F;
    F.piece = piece;
    F.srf = srf;
    F.t0 = *piece->node0->t;
    F.t1 = *piece->noden->t;
    F.d = d;
    // Degree 3 gives a = 8 and k = 7, degree 5 gives 11 and 10.
    F.a = (3 * d + 7) / 2;
    F.k = F.a - 1;
    F.tol = tol;
    int r = -1;
    if (fbs_initial(F) && fbs_error_passes(F))
        r = fbs_search(F);
    fbs_free(F);
    // The flag is tested as well, since an evaluation that failed while segments were moved does
    // not stop the search. On success F.S passes to the caller.
    if (r < 0 || F.failed) {
        nux_db_bs(&F.S);
        return -1;
    }
    *out = F.S;
    return r;
}

/* ------------------------------------------------------ breakpoints */

struct FbsBreaks {
    // Values live in the fixed buffer until it is full and then on the heap. The step grow must be
    // at least 1, or add would write past the end.
    double local[100];
    double *v = local;
    int n = 0, cap = 100, grow = 1;
    void add(double x)
    {
        if (n == cap) {
            const int nc = cap + grow;
            double *p = nux_al_dbl(nc);
            std::memcpy(p, v, sizeof(double) * (size_t)n);
            if (v != local)
                nux_dal_dbl(&v, cap);
            v = p;
            cap = nc;
        }
        v[n++] = x;
    }
    ~FbsBreaks()
    {
        if (v != local)
            nux_dal_dbl(&v, cap);
    }
};

/* Parameters where W meets the parameter-space segment A..B and its image
 * has a corner. */
void fbs_knot_line(NUX_SPLINE *W, NUX_SURFACE *srf, const double *A, const double *B,
                   FbsBreaks &br)
{
    NUX_SPLINE *line = nux_bs_line_2pt(A, B, 2);
    // A copy goes into the intersection because the curve around it is deleted below, while the
    // caller goes on using W.
    NUX_SPLINE *wc = static_cast<NUX_SPLINE *>(nux_copy(W));
    if (!line || !wc) {
        nux_db_bs(&line);
        nux_db_bs(&wc);
        return;
    }
    NUX_CURVE *cw = nux_crv_bs(wc), *cl = nux_crv_bs(line);
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(cw, cl, 0.001, nullptr);
    int st = 0;
    nux_x_crv_crv_eps(h, &st);
    // The results form a ring. Only crossings where the image really bends are added, so a
    // repeated knot without a crease does not cut the curve.
    if (h && h->ccxd0) {
        NUX_CCXD_EPS *r = h->ccxd0;
        do {
            if (!fbs_g1_at(W, srf, r->s))
                br.add(r->s);
            r = r->next;
        } while (r != h->ccxd0);
    }
    nux_db_ccxh_eps(&h);
    nux_delete(&cw);
    nux_delete(&cl);
}

int fbs_breakpoints(NUX_SPLINE *W, NUX_SURFACE *srf, double **out)
{
    const double t0 = *W->node0->t, t1 = *W->noden->t;
    FbsBreaks br;
    br.grow = W->n + (srf ? srf->nu + srf->nv : 0);
    if (br.grow < 1)
        br.grow = 1;
    br.add(t0);
    // These two values guarantee at least two entries for the clean-up at the end.
    br.add(t1);
    /* Interior knots, each run once at its last node. */
    for (NUX_CNODE *nd = W->node0->next; nd && nd != W->noden; nd = nd->next) {
        // Nodes of a multiple knot share one knot pointer, so addresses are compared, not values.
        if (nd->next && nd->next->t == nd->t)
            continue;
        const double t = *nd->t;
        if (!(t > t0 && t < t1))
            continue;
        const bool g1 = srf ? fbs_g1_at(W, srf, t) != 0 : nux_q_G1_at_t(W, t, NUX_tol_parall) != 0;
        if (!g1)
            br.add(t);
    }
    if (srf && srf->node0 && srf->noden) {
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        // The box of the control points serves as a cheap bound for the curve in parameter space;
        // knot lines outside it are not intersected.
        for (NUX_CNODE *nd = W->node0; nd; nd = nd->next)
            if (nd->Pw)
                for (int i = 0; i < 2; ++i) {
                    // With rat == -1 the coordinates are stored multiplied by the weight in Pw[2].
                    const double x = W->rat == -1 ? nd->Pw[i] / nd->Pw[2] : nd->Pw[i];
                    lo[i] = std::fmin(lo[i], x);
                    hi[i] = std::fmax(hi[i], x);
                }
        const double umin = *srf->node0->u, vmin = *srf->node0->v;
        const double umax = *srf->noden->u, vmax = *srf->noden->v;
        for (int dir = 0; dir < 2; ++dir) {
            const int need = dir == 0 ? srf->mu : srf->mv;
            NUX_SNODE *nd = srf->node0;
            const double *endk = dir == 0 ? srf->noden->u : srf->noden->v;
            while (nd) {
                const double *kp = dir == 0 ? nd->u : nd->v;
                int mult = 0;
                NUX_SNODE *q = nd;
                // Counts the nodes sharing this knot; q ends at the first node of the next one.
                while (q && (dir == 0 ? q->u : q->v) == kp) {
                    ++mult;
                    q = dir == 0 ? q->unext : q->vnext;
                }
                if (kp == endk || !q)
                    break;
                const double x = *kp;
                // Only a knot repeated often enough can crease the surface, and it must run
                // strictly through the curve's box.
                if (mult >= need && x > lo[dir] && x < hi[dir]) {
                    double A[2], B[2];
                    if (dir == 0) {
                        A[0] = B[0] = x;
                        A[1] = vmin;
                        B[1] = vmax;
                    } else {
                        A[1] = B[1] = x;
                        A[0] = umin;
                        B[0] = umax;
                    }
                    fbs_knot_line(W, srf, A, B, br);
                }
                nd = q;
            }
        }
    }
    // Knots and crossings were added in no common order, and the same corner may have been found
    // more than once.
    nux_heap_sort_d(br.v, br.n);
    int kept = 1;
    // Each value is compared with the last one kept: 0, 0.5, 0.5 + 1e-12, 1 become 0, 0.5, 1.
    for (int i = 1; i < br.n; ++i)
        if (br.v[i] > br.v[kept - 1] + 1e-10)
            br.v[kept++] = br.v[i];
    br.v[0] = t0;
    if (kept < 2)
        kept = 2;
    // A crossing just before t1 may have displaced it in the loop above, so the exact end is
    // written back. The caller releases the array with the returned count.
    br.v[kept - 1] = t1;
    *out = nux_al_dbl(kept);
    std::memcpy(*out, br.v, sizeof(double) * (size_t)kept);
    return kept;
}

} // namespace

extern "C" {

// Returns 0 when all pieces are within tol, 1 when a piece is not, 2 when part of the curve was
// left over or no joined spline came about, and -1 for bad arguments or a failed fit. The caller
// owns *out.
int nux_fit_bs_to_bs_on_srf(NUX_SURFACE *srf, NUX_SPLINE *curve, double t_start, double t_end,
                            double tol, int degree, NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!out || !curve || !curve->node0 || !curve->noden || degree < 1 || !(tol > 0))
        return -1;
    // With a surface the curve lies in its parameter plane, without one it is a space curve.
    if (srf ? curve->dim != 2 : curve->dim != 3)
        return -1;
    const double c0 = *curve->node0->t, c1 = *curve->noden->t;
    // The range must overlap the curve's domain; it is then clipped to it.
    if (!(t_start < c1) || !(t_end > c0) || !(t_end > t_start))
        return -1;
    NUX_SPLINE *W = static_cast<NUX_SPLINE *>(
        nux_trim1(curve, std::fmax(t_start, c0), std::fmin(t_end, c1)));
    if (!W)
        return -1;
    double *bk = nullptr;
    const int K = fbs_breakpoints(W, srf, &bk);
    NUX_CURVE *crv = nullptr;
    int result = 0;
    for (int i = 1; i < K && W; ++i) {
        // Cuts the piece up to the next breakpoint off the front of W, which keeps the rest.
        NUX_SPLINE *piece = static_cast<NUX_SPLINE *>(nux_divide1(W, bk[i]));
        if (!piece)
            continue;
        // The last piece can be W itself; clearing the pointer prevents a second release.
        if (piece == W)
            W = nullptr;
        NUX_SPLINE *S = nullptr;
        const int r = fbs_fit_piece(piece, srf, tol, degree, &S);
        nux_db_bs(&piece);
        if (r < 0) {
            // One failed piece discards the pieces already fitted, and *out stays null.
            nux_db_bs(&W);
            nux_delete(&crv);
            nux_dal_dbl(&bk, K);
            return -1;
        }
        if (r == 1)
            result = 1;
        // The pieces are appended in parameter order, and the curve takes over each spline.
        if (!crv)
            crv = nux_crv_bs(S);
        else
            nux_crv_app_bs(crv, S);
    }
    nux_dal_dbl(&bk, K);
    // A remainder means the result does not cover the whole range, which outranks a missed
    // tolerance.
    if (W) {
        nux_db_bs(&W);
        result = 2;
    }
    if (!crv)
        return 2;
    if (crv->nbs == 1) {
        NUX_SPLINE *s = crv->bs0;
        // The only spline is detached from the curve first, so that deleting the curve does not
        // take the result with it.
        s->next = s->prev = nullptr;
        crv->bs0 = crv->bs = nullptr;
        crv->nbs = 0;
        *out = s;
    } else {
        *out = nux_bs_crv(crv);
        if (!*out)
            result = 2;
    }
    nux_delete(&crv);
    return result;
}

} // extern "C"
