/*
 * Projects a 3D spline onto a surface or face, along the surface normal or a given direction, and
 * fits splines to the projected pieces. The entry point fills one PjCtx with knots, sample
 * densities, span budget and fit template, which must all be set before sampling starts. Sampling
 * builds a list of samples ordered by curve parameter, refines it and marks jumps and
 * face-boundary crossings. The list is then cut into runs, and each fitted run becomes a segment
 * of the result. Fitting inserts further samples into the same list, which works because list
 * iterators survive insertion. The spans used by earlier runs count against the budget of later
 * ones.
 */
#include "NurbsKernel/C/topomap/nux_projbs.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/patches/nux_spatr.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfoff.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

enum : int {
    kPjEvaluated = 1,
    kPjAttempted = 2,
    // The foot exists and lies in the active part of the face; with a plain surface every
    // projected sample gets this bit.
    kPjOnFace = 8,
    kPjAtCrossing = 0x10,
    // Set on both samples beside a jump, so pj_next_run ends a run before either of them.
    kPjJump = 0x40,
    // Private: the jump lies between this sample and the next one, and
    // the projection itself succeeded (the foot exists, on the face or not).
    kPjJumpToNext = 0x100,
    // Without this bit Q, uv and N still hold their fillers and must not be used.
    kPjProjected = 0x200,
};

// Refinement gives up past this many samples: a projection that never
// settles (a gap that never closes) fails instead of looping.
constexpr size_t kPjMaxSamples = 50000;

// One curve sample with its foot on the surface. The value 999 stands for not computed yet; the
// flags tell which fields are valid.
struct PjSmp {
    int flags = 0;
    double t = 0.0;
    double C[3] = {999.0, 999.0, 999.0};
    // Surface parameters of the foot; Q is the foot itself and N the surface normal there.
    double uv[2] = {999.0, 999.0};
    double Q[3] = {999.0, 999.0, 999.0};
    double N[3] = {0.0, 0.0, 0.0};
    // Parameter at which the fit should meet Q. It must not decrease along a run, since the
    // weighting and densifying steps walk the samples in this order.
    double fp = 999.0;
    // Parameter of the fit's point closest to Q, found after each solve; dev is the distance
    // measured there.
    double cfp = 999.0;
    double dev = 999.0;
    double turn = 0.0;
    // Least-squares weight, rebuilt before each solve because new samples and knots change the
    // shares.
    double w = 0.0;
};
using PjSList = std::list<PjSmp>;
using PjIt = PjSList::iterator;

double pj_dist3(const double* a, const double* b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void pj_cross3(const double* a, const double* b, double* c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

double pj_len2(const double* a)
{
    return a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
}

// Distinct knots of a spline from node0 to noden.
std::vector<double> pj_bs_knots(const NUX_SPLINE* bs)
{
    std::vector<double> k;
    for (const NUX_CNODE* nd = bs->node0; nd && nd->t; nd = nd->next) {
        // The strict comparison drops repeated knots: 0, 0, 0, 1, 1, 1 gives 0, 1.
        if (k.empty() || *nd->t > k.back())
            k.push_back(*nd->t);
        if (nd == bs->noden)
            break;
    }
    return k;
}

// Position of x in knot-span units over the distinct knots k.
double pj_span_pos(const std::vector<double>& k, double x)
{
    const int n = (int)k.size() - 1;
    if (n < 1)
        return 0.0;
    // With knots 0, 1, 3 the value 2 lies in span 1, halfway, so the result is 1.5. The clamp puts
    // the last knot at the end of the last span (3 gives 2) and lets values outside extrapolate
    // from the nearest span.
    int i = (int)(std::upper_bound(k.begin(), k.end(), x) - k.begin()) - 1;
    i = std::clamp(i, 0, n - 1);
    return i + (x - k[(size_t)i]) / (k[(size_t)i + 1] - k[(size_t)i]);
}

// Gap of two span positions; across the seam of a periodic direction.
double pj_pos_gap(double a, double b, int nspans, bool periodic)
{
    const double lo = std::min(a, b), hi = std::max(a, b);
    // On 4 spans, positions 0.1 and 3.9 are 0.2 apart through the seam, not 3.8. The wrap applies
    // only when both lie within a quarter span of opposite ends.
    if (periodic && lo < 0.25 && hi > nspans - 0.25)
        return lo + nspans - hi;
    return hi - lo;
}

// The working state of one projection call. It owns the template, the ray query's tree and line,
// and the segment list; crv, srf and face belong to the caller. Copying it would free the owned
// parts twice.
struct PjCtx {
    int kind = 1; // 1 along the normal, 0 along D
    double D[3] = {0, 0, 0};
    // Most fit spans that all runs together may use; spans counts those already used.
    int budget = 0;
    int mode = 0;
    int degree = 3;
    NUX_SPLINE* crv = nullptr;
    NUX_SURFACE* srf = nullptr;
    NUX_FACE* face = nullptr;
    NUX_SPLINE* tmpl = nullptr;
    NUX_PROJ_SEG *head = nullptr, *tail = nullptr;
    int spans = 0;
    double tol = 0.0, ray_tol = 0.0;
    // On a circular arc the height over the chord is tan(angle / 4) / 2 of the chord's length, so
    // this limit, about 0.049, accepts arcs up to pi / 8, or 22.5 degrees.
    double mid_lim = std::tan(M_PI / 32.0) / 2.0;
    // Samples wanted per knot span in u and v; the distinct surface knots are in sk.
    double dens[2] = {0, 0};
    std::vector<double> ck, sk[2];
    // Per direction: 1 periodic, 2 a pole at the low end, 4 a pole at the high end.
    int sflag[2] = {0, 0};
    PjSList s;
    nux_spa_tr* tree = nullptr;
    NUX_CURVE* line = nullptr;

    // Cleans up on every way out of the entry point. On success the head has been cleared first,
    // so the caller's segments survive.
    ~PjCtx()
    {
        if (tree)
            nux_spa_tr_del(&tree);
        if (line) {
            void* p = line;
            nux_delete(&p);
        }
        if (tmpl)
            nux_delete(&tmpl);
        nux_delete_proj_seg_list(&head);
    }
};

bool pj_on_face(const PjSmp& a)
{
    return (a.flags & kPjOnFace) != 0;
}

// Projects the sample's curve point onto the surface.
void pj_project(PjCtx& c, PjSmp& a)
{
    if (!(a.flags & kPjEvaluated)) {
        if (nux_eval1_0(a.t, c.crv, a.C) < 0)
            return;
        a.flags |= kPjEvaluated;
    }
    // Leaving early below keeps kPjProjected and kPjOnFace unset, which is how callers learn that
    // the sample has no usable foot.
    a.flags |= kPjAttempted;
    double uv[2] = {0, 0}, Q[3], Su[3], Sv[3];
    if (c.kind == 1) {
        int err = 0;
        if (nux_cls_pt_srf(c.srf, a.C, uv, &err) != 1 || err)
            return;
    } else {
        // The ray can meet the surface several times. The hit with the smallest sum of distance
        // from the curve point and the query's own miss distance wins. The tree and line stay in
        // the context and are passed to each further query.
        NUX_CSXD_EPS* ring = nullptr;
        const int r = nux_x_ray_srf_eps(a.C, c.D, c.srf, 0, c.ray_tol, &c.tree, &c.line, &ring);
        bool found = false;
        double best = 0.0;
        if (r == 0 && ring) {
            NUX_CSXD_EPS* x = ring;
            do {
                const double score = pj_dist3(a.C, x->S) + x->dist;
                if (!found || score < best) {
                    found = true;
                    best = score;
                    uv[0] = x->uv[0];
                    uv[1] = x->uv[1];
                }
                x = x->next;
            } while (x && x != ring);
        }
        if (ring)
            nux_db_csxdl_eps(&ring);
        if (!found)
            return;
    }
    // The limit normal on a pole, where Su x Sv vanishes.
    double N[3];
    if (nux_eval_srf_1_n(uv[0], uv[1], c.srf, Q, Su, Sv, N) < 0)
        return;
    // A closest point on the rim of the surface need not be a foot of the normal. The offset from
    // Q to the curve point must be parallel to N within the distance tolerance, otherwise the
    // sample stays unprojected.
    if (c.kind == 1) {
        const double d[3] = {a.C[0] - Q[0], a.C[1] - Q[1], a.C[2] - Q[2]};
        double e[3];
        pj_cross3(d, N, e);
        if (!(std::sqrt(pj_len2(e)) < NUX_tol_dist))
            return;
    }
    a.uv[0] = uv[0];
    a.uv[1] = uv[1];
    for (int i = 0; i < 3; ++i) {
        a.Q[i] = Q[i];
        a.N[i] = N[i];
    }
    a.flags |= kPjProjected;
    int doubt = 0;
    if (!c.face || nux_q_f_uv_act(c.face, uv[0], uv[1], &doubt) == 1)
        a.flags |= kPjOnFace;
}

// 0 no jump, 1 a jump (both flagged), 2 the test cannot tell.
int pj_jump_test(const PjCtx& c, PjSmp& A, PjSmp& B)
{
    // Feet may move up to 1000 times as far as the curve points: for points 1e-6 apart, feet more
    // than 1e-3 apart are a jump. Halving the interval shrinks the right side, so a true gap is
    // caught in the end while a steep but continuous stretch passes.
    if (pj_dist3(A.Q, B.Q) <= 1000.0 * pj_dist3(A.C, B.C))
        return 0;
    A.flags |= kPjJump;
    B.flags |= kPjJump;
    if (c.kind == 1)
        return 1;
    // True when the sine of the angle between the projection line and the normal exceeds about
    // 0.003, for a unit normal. If this holds at both samples, a grazing direction could also
    // explain the large step, so the result is 2 and the callers give up.
    auto off_normal = [](const PjSmp& x) {
        const double d[3] = {x.C[0] - x.Q[0], x.C[1] - x.Q[1], x.C[2] - x.Q[2]};
        double e[3];
        pj_cross3(d, x.N, e);
        return pj_len2(e) > 1e-5 * pj_len2(d);
    };
    if (!off_normal(A))
        return 1;
    return off_normal(B) ? 2 : 1;
}

// Between neighbours A, B (A before B): records the jump on A's side.
int pj_pair_jump(const PjCtx& c, PjIt A, PjIt B)
{
    const int j = pj_jump_test(c, *A, *B);
    // Valid only while B directly follows A in the list; callers therefore test A against a
    // midpoint just after inserting it.
    if (j == 1)
        A->flags |= kPjJumpToNext;
    return j;
}

// Inserts and projects a sample just before B, so t must lie between B's predecessor and B to keep
// the list ordered. The sample stays in the list even when its projection fails, and callers must
// look at its flags.
PjIt pj_insert_mid(PjCtx& c, PjIt B, double t)
{
    PjSmp m;
    m.t = t;
    PjIt M = c.s.insert(B, m);
    pj_project(c, *M);
    return M;
}

// Deviation of M from the chord A-B, relative to the chord's length.
double pj_chord_dev(const double* A, const double* M, const double* B)
{
    const double ba[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const double bm[3] = {B[0] - M[0], B[1] - M[1], B[2] - M[2]};
    const double l2 = pj_len2(ba);
    if (l2 < NUX_tol_dist)
        return 0.0;
    double e[3];
    pj_cross3(bm, ba, e);
    // The cross product over the chord's length is the height of M over the chord; dividing by the
    // length again makes it independent of scale. Height 1 over a chord of 10 gives 0.1.
    return std::sqrt(pj_len2(e)) / l2;
}

// The parameter-space gap of two samples in sample units.
double pj_uv_gap(const PjCtx& c, const PjSmp& A, const PjSmp& B)
{
    double g[2];
    bool near_pole = false;
    for (int d = 0; d < 2; ++d) {
        const int ns = (int)c.sk[d].size() - 1;
        const double pa = pj_span_pos(c.sk[d], A.uv[d]), pb = pj_span_pos(c.sk[d], B.uv[d]);
        g[d] = pj_pos_gap(pa, pb, ns, (c.sflag[d] & 1) != 0) * c.dens[d];
        // At a pole one parameter can change freely while the point stays put, so near one only
        // the smaller of the two gaps counts.
        if (((c.sflag[d] & 2) && pa < 0.25 && pb < 0.25) ||
            ((c.sflag[d] & 4) && pa > ns - 0.25 && pb > ns - 0.25))
            near_pole = true;
    }
    return near_pole ? std::min(g[0], g[1]) : std::sqrt(g[0] * g[0] + g[1] * g[1]);
}

bool pj_too_many(const PjCtx& c)
{
    return c.s.size() > kPjMaxSamples;
}

// The sample list: start samples, then refinement in model space, in
// parameter space and in the projection, and the face-boundary crossings.
// false: the projection fails.
bool pj_sample(PjCtx& c)
{
    const int nsp = (int)c.ck.size() - 1;
    // The integer division gives curves with few spans extra samples: degree 3 takes 13 samples on
    // a single span, but 3 per span from 11 spans on.
    const int per_span = c.crv->m + 10 / nsp;
    PjSmp first;
    first.t = c.ck[0];
    c.s.push_back(first);
    for (int i = 0; i < nsp; ++i)
        for (int j = 1; j <= per_span; ++j) {
            PjSmp a;
            // The last sample of a span takes the knot itself, so rounding cannot move it off the
            // span's end.
            a.t = j == per_span ? c.ck[(size_t)i + 1]
                                : c.ck[(size_t)i] + (c.ck[(size_t)i + 1] - c.ck[(size_t)i]) * j / per_span;
            c.s.push_back(a);
        }
    for (PjSmp& a : c.s)
        pj_project(c, a);
    // Model space: the left half is split while the curve bends.
    for (PjIt A = c.s.begin(); std::next(A) != c.s.end();) {
        const PjIt B = std::next(A);
        for (PjIt R = B; R->t - A->t > 2.0 * NUX_tol_knot;) {
            if (pj_too_many(c))
                return false;
            const PjIt M = pj_insert_mid(c, R, 0.5 * (A->t + R->t));
            if (pj_chord_dev(A->C, M->C, R->C) <= c.mid_lim)
                break;
            // Only the half next to A is split again; the samples inserted to its right stay as
            // they are.
            R = M;
        }
        A = B;
    }
    // Parameter space: no neighbours more than a sample unit apart.
    for (PjIt A = c.s.begin(); std::next(A) != c.s.end();) {
        const PjIt B = std::next(A);
        // Pairs with an end off the face are left to the crossing pass, and known jumps are never
        // split.
        if (!pj_on_face(*A) || !pj_on_face(*B) || (A->flags & kPjJumpToNext) || pj_uv_gap(c, *A, *B) <= 1.0) {
            A = B;
            continue;
        }
        const int j = pj_pair_jump(c, A, B);
        if (j == 2)
            return false;
        if (j == 1) {
            A = B;
            continue;
        }
        // An interval at the knot tolerance that is still too wide in (u, v), yet is no jump,
        // cannot be resolved, so the whole projection fails.
        if (B->t - A->t <= 2.0 * NUX_tol_knot || pj_too_many(c))
            return false;
        // A does not advance here, so the new left half is tested next and the right half after
        // it.
        pj_insert_mid(c, B, 0.5 * (A->t + B->t));
    }
    // The projection: split while it bends, stopping at jumps.
    for (PjIt A = c.s.begin(); std::next(A) != c.s.end();) {
        const PjIt B = std::next(A);
        if (!pj_on_face(*A) || !pj_on_face(*B) || (A->flags & kPjJumpToNext)) {
            A = B;
            continue;
        }
        const int j = pj_pair_jump(c, A, B);
        if (j == 2)
            return false;
        for (PjIt R = B; j == 0 && R->t - A->t > 2.0 * NUX_tol_knot;) {
            if (pj_too_many(c))
                return false;
            const PjIt M = pj_insert_mid(c, R, 0.5 * (A->t + R->t));
            // The face's boundary lies between A and M; the last pass finds it.
            if (!pj_on_face(*M))
                break;
            const int jm = pj_pair_jump(c, A, M);
            if (jm == 2)
                return false;
            if (jm == 1 || pj_chord_dev(A->Q, M->Q, R->Q) <= c.mid_lim)
                break;
            R = M;
        }
        A = B;
    }
    // Face-boundary crossings, bisected down to the knot tolerance.
    for (PjIt A = c.s.begin(); std::next(A) != c.s.end();) {
        const PjIt B = std::next(A);
        if (pj_on_face(*A) == pj_on_face(*B)) {
            A = B;
            continue;
        }
        // Exactly one end is on the face. The bisection keeps tin on the face and tout off it,
        // whichever of them comes first along the curve.
        PjSmp& inner = pj_on_face(*A) ? *A : *B;
        double tin = inner.t, tout = (pj_on_face(*A) ? *B : *A).t;
        PjSmp last = inner;
        bool moved = false;
        while (std::fabs(tout - tin) * 0.5 > NUX_tol_knot) {
            PjSmp trial;
            trial.t = 0.5 * (tin + tout);
            pj_project(c, trial);
            if (pj_on_face(trial)) {
                // A trial on the face may still lie across a jump from the last good sample. The
                // search then stops at that sample instead of joining two separate stretches.
                const int j = pj_jump_test(c, moved ? last : inner, trial);
                if (j == 2)
                    return false;
                if (j == 1)
                    break;
                tin = trial.t;
                last = trial;
                moved = true;
            } else {
                tout = trial.t;
            }
        }
        // A crossing within the knot tolerance of the existing sample marks that sample; inserting
        // another would leave two nearly equal parameters in the run.
        if (!moved || std::fabs(last.t - inner.t) <= NUX_tol_knot) {
            inner.flags |= kPjAtCrossing;
        } else {
            last.flags |= kPjAtCrossing;
            last.flags &= ~kPjJumpToNext;
            c.s.insert(B, last);
        }
        A = B;
    }
    return true;
}

struct PjRun {
    PjIt first, last;
};

// The next run after `from` (the list's start when from is end()).
bool pj_next_run(PjCtx& c, PjIt from, PjRun* run)
{
    // Passing end() starts at the front; otherwise the search resumes after the last sample of the
    // previous run.
    PjIt p = from == c.s.end() ? c.s.begin() : std::next(from);
    while (p != c.s.end() && !(p->flags & (kPjOnFace | kPjJump)))
        ++p;
    if (p == c.s.end())
        return false;
    run->first = p;
    PjIt q = std::next(p);
    // The run grows while samples are on the face and free of jump marks, so a marked sample can
    // only be the first of a run.
    while (q != c.s.end() && pj_on_face(*q) && !(q->flags & kPjJump))
        ++q;
    run->last = std::prev(q);
    return true;
}

// Length of the polyline through the feet, used to tell a run that shrinks to a point from one
// worth fitting.
double pj_run_length(const PjRun& r)
{
    double L = 0.0;
    for (PjIt p = r.first; p != r.last; ++p)
        L += pj_dist3(p->Q, std::next(p)->Q);
    return L;
}

// Takes over crv, which is null for a point segment; P is copied when given. Segments keep the
// order of the runs along the curve.
void pj_append(PjCtx& c, NUX_SPLINE* crv, double dev, const double* P)
{
    NUX_PROJ_SEG* g = new NUX_PROJ_SEG{};
    g->crv = crv;
    g->dev = dev;
    if (P)
        for (int i = 0; i < 3; ++i)
            g->P[i] = P[i];
    if (c.tail)
        c.tail->next = g;
    else
        c.head = g;
    c.tail = g;
}

// Turning of the projected polyline placed as knots of a mode-0 fit.
void pj_turning_knots(PjCtx& c, const PjRun& r, NUX_SPLINE* fit)
{
    std::vector<PjIt> v;
    for (PjIt p = r.first;; ++p) {
        p->turn = 0.0;
        v.push_back(p);
        if (p == r.last)
            break;
    }
    double T = 0.0;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        double q[3], rr[3], s[3], x[3];
        for (int k = 0; k < 3; ++k) {
            q[k] = v[i]->Q[k] - v[i - 1]->Q[k];
            rr[k] = v[i + 1]->Q[k] - v[i]->Q[k];
            s[k] = q[k] + rr[k];
        }
        const double lq = std::sqrt(pj_len2(q)), lr = std::sqrt(pj_len2(rr)), ls = std::sqrt(pj_len2(s));
        pj_cross3(q, s, x);
        if (std::fabs(x[0]) + std::fabs(x[1]) + std::fabs(x[2]) > 1e-10) {
            v[i]->turn += std::sqrt(pj_len2(x)) / (lq * lr);
            T += std::sqrt(pj_len2(x)) / (lq * lr);
        }
        pj_cross3(rr, s, x);
        if (std::fabs(x[0]) + std::fabs(x[1]) + std::fabs(x[2]) > 1e-10) {
            v[i + 1]->turn += std::sqrt(pj_len2(x)) / (lr * ls);
            T += std::sqrt(pj_len2(x)) / (lr * ls);
        }
    }
    if (!(T > 2.0))
        return;
    // One share per 2 units of turning, with a knot at each inner share border: a total of 5 gives
    // 3 shares and knots where the sum passes 1.67 and 3.33. A total of 2 or less adds none.
    int cnt = (int)std::ceil(T / 2.0);
    if (cnt == 1)
        cnt = 2;
    // Keeps the starting knots within the spans left over by earlier runs.
    if (c.budget - c.spans < cnt)
        cnt = c.budget - c.spans - 1;
    if (cnt < 2)
        return;
    double acc = 0.0;
    int next = 1;
    const double a = v.front()->fp, b = v.back()->fp;
    for (size_t i = 1; i < v.size() && next < cnt; ++i) {
        acc += v[i]->turn;
        if (acc >= next * T / cnt) {
            const double x = v[i - 1]->fp;
            if (x > a + NUX_tol_knot && x < b - NUX_tol_knot)
                nux_bs_add_kn(x, 1, fit);
            // A sharp corner can pass several share borders at once; skipping them all gives one
            // knot there instead of a repeated one.
            while (next < cnt && acc >= next * T / cnt)
                ++next;
        }
    }
}

// Solves for the control points of fit in place, keeping its knots. The end samples are met
// exactly and the inner ones by weight.
bool pj_solve(NUX_SPLINE* fit, bool periodic, const std::vector<PjIt>& v)
{
    int st = 0;
    NUX_MVLS* s = nux_mvls_ob(fit, 1, &st);
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        return false;
    }
    if (periodic)
        nux_mvls_eq_per(s, 0, 0, &st);
    nux_mvls_fix(s, &st);
    const double t0[1] = {v.front()->fp};
    nux_mvls_at_pt_h(s, v.front()->Q, 0, t0, &st);
    // On a periodic fit the closing condition already ties the end to the start, so a second end
    // condition would be redundant.
    if (!periodic) {
        const double t1[1] = {v.back()->fp};
        nux_mvls_at_pt_h(s, v.back()->Q, 0, t1, &st);
    }
    for (size_t i = 1; i + 1 < v.size(); ++i) {
        const double ti[1] = {v[i]->fp};
        nux_mvls_at_pt_s(s, v[i]->Q, 0, ti, v[i]->w, &st);
    }
    nux_mvls_solve(s, &st);
    nux_mvls_db(&s, nullptr);
    // The control points have changed, so the box and derived data kept with the spline no longer
    // match.
    nux_bs_changed(fit, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return st == 0;
}

std::vector<PjIt> pj_run_items(const PjRun& r)
{
    std::vector<PjIt> v;
    for (PjIt p = r.first;; ++p) {
        v.push_back(p);
        if (p == r.last)
            break;
    }
    return v;
}

// The knot of the input curve nearest x (in steps through both knot
// sets) that the fit lacks; false when there is none.
bool pj_input_knot(const PjCtx& c, const std::vector<double>& fk, double x, double* out)
{
    const double a = fk.front(), b = fk.back();
    auto in_fit = [&](double k) {
        return std::any_of(fk.begin(), fk.end(), [&](double f) { return std::fabs(f - k) <= NUX_tol_knot; });
    };
    std::vector<double> all;
    for (double k : fk)
        if (k > a && k < b)
            all.push_back(k);
    for (double k : c.ck)
        if (k > a + NUX_tol_knot && k < b - NUX_tol_knot && !in_fit(k))
            all.push_back(k);
    std::sort(all.begin(), all.end());
    int fwd = -1, bwd = -1;
    double kf = 0, kb = 0;
    int steps = 0;
    // Steps count the knots of both sets on the way to the first missing one, so the side with
    // fewer knots in between wins. On a tie the position of x in its fit span decides: with fit
    // knots 0, 1, input knots 0.25, 0.5 and x = 0.4, both sides take one step, and 0.4 is in the
    // lower half, so 0.25 is chosen.
    for (double k : all)
        if (k > x) {
            ++steps;
            if (!in_fit(k)) {
                fwd = steps;
                kf = k;
                break;
            }
        }
    steps = 0;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (*it < x) {
            ++steps;
            if (!in_fit(*it)) {
                bwd = steps;
                kb = *it;
                break;
            }
        }
    if (fwd < 0 && bwd < 0)
        return false;
    if (fwd < 0 || (bwd >= 0 && bwd < fwd)) {
        *out = kb;
        return true;
    }
    if (bwd < 0 || fwd < bwd) {
        *out = kf;
        return true;
    }
    const double p = pj_span_pos(fk, x);
    *out = p - std::floor(p) > 0.5 ? kf : kb;
    return true;
}

// Fits one run; -2 on failure, else 0 with the segment appended.
int pj_fit_run(PjCtx& c, const PjRun& r, bool* mode1_out_of_knots)
{
    const double a = r.first->t, b = r.last->t;
    double dom[2];
    nux_domain(c.tmpl, dom);
    // The tolerance grows with the length of the domain, so long parameter ranges still recognise
    // a run that covers the whole curve. Only such a run can stay periodic.
    const double tk = NUX_tol_knot * std::max(1.0, dom[1] - dom[0]);
    const bool whole = std::fabs(a - dom[0]) <= tk && std::fabs(b - dom[1]) <= tk;
    const bool periodic = c.tmpl->form == 2 && whole;
    NUX_SPLINE* fit = whole ? static_cast<NUX_SPLINE*>(nux_copy(c.tmpl))
                            : static_cast<NUX_SPLINE*>(nux_trim1(c.tmpl, a, b));
    if (!fit)
        return -2;
    auto fail = [&]() {
        nux_delete(&fit);
        return -2;
    };
    const int form = periodic ? 2 : 0;
    fit->form = form;
    nux_domain(fit, dom);
    std::vector<PjIt> v = pj_run_items(r);
    // Mode 0 spreads the parameters by length along the projected polyline; the other modes keep
    // the input curve's own parameters.
    if (c.mode == 0) {
        double L = 0.0;
        for (size_t i = 0; i < v.size(); ++i) {
            if (i)
                L += pj_dist3(v[i - 1]->Q, v[i]->Q);
            v[i]->fp = L;
        }
        for (PjIt p : v)
            p->fp = dom[0] + (dom[1] - dom[0]) * (L > 0.0 ? p->fp / L : 0.0);
    } else {
        for (PjIt p : v)
            p->fp = p->t;
    }
    // Sets the ends exactly, since rounding could otherwise leave them just outside the fit's
    // domain.
    v.front()->fp = dom[0];
    v.back()->fp = dom[1];
    if (c.mode == 0)
        pj_turning_knots(c, r, fit);
    std::vector<double> fk = pj_bs_knots(fit);
    // In mode 1 new knots come from the input curve until none is missing. After that this run and
    // all later ones choose knots inside the fit's own spans.
    bool use_mode0 = c.mode == 0 || *mode1_out_of_knots;
    double maxdev = 0.0;
    for (;;) {
        // Densify: neighbours no farther apart than a fraction of a fit span.
        const int fns = (int)fk.size() - 1;
        // For a cubic with one span neighbours may be 1/13 of a span apart. Each added knot
        // narrows the spans, so this is checked again on every pass to keep enough samples per
        // span for the solve.
        const double lim = 1.0 / (fit->m + 10 / std::max(1, fns));
        for (PjIt A = r.first; A != r.last;) {
            const PjIt B = std::next(A);
            if (pj_pos_gap(pj_span_pos(fk, A->fp), pj_span_pos(fk, B->fp), fns, periodic) <= lim) {
                A = B;
                continue;
            }
            if (pj_pair_jump(c, A, B) != 0 || B->t - A->t <= 2.0 * NUX_tol_knot || pj_too_many(c))
                return fail();
            const PjIt M = pj_insert_mid(c, B, 0.5 * (A->t + B->t));
            // Only a foot is required here: a sample between two samples of the run may lie off
            // the face and still guide the fit.
            if (!(M->flags & kPjProjected))
                return fail();
            M->fp = 0.5 * (A->fp + B->fp);
        }
        v = pj_run_items(r);
        // Weights: each fit span shares 1 among its samples.
        for (PjIt p : v)
            p->w = 0.0;
        size_t s0 = 0;
        for (int k = 0; k < fns; ++k) {
            size_t e = s0;
            while (e + 1 < v.size() && v[e]->fp < fk[(size_t)k + 1])
                ++e;
            // A span with 5 samples gives each 0.2. A sample on the border of two spans collects a
            // share from both, so densely sampled spans do not outweigh sparse ones.
            const double w = 1.0 / (double)(e - s0 + 1);
            for (size_t i = s0; i <= e; ++i)
                v[i]->w += w;
            s0 = e;
        }
        if (!pj_solve(fit, periodic, v))
            return fail();
        fit->form = form;
        bool mono = true;
        double prev = v.front()->fp;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            double t = v[i]->fp;
            int err = 0;
            // The search starts from the sample's own parameter, which also serves as the fallback
            // when no closest point is found.
            if (nux_cls_pt_bs(fit, v[i]->Q, &t, &err) != 1 || err)
                t = v[i]->fp;
            v[i]->cfp = t;
            if (t < prev)
                mono = false;
            prev = t;
        }
        // Moving the samples to their closest parameters improves the next solve, but only if
        // their order is kept; otherwise the old parameters stay.
        if (c.mode == 0 && mono)
            for (size_t i = 1; i + 1 < v.size(); ++i)
                v[i]->fp = v[i]->cfp;
        maxdev = 0.0;
        size_t worst = 0;
        v.front()->dev = v.back()->dev = 0.0;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            double P[4];
            if (nux_eval1_0(v[i]->cfp, fit, P) < 0)
                return fail();
            v[i]->dev = pj_dist3(P, v[i]->Q);
            if (v[i]->dev > maxdev) {
                maxdev = v[i]->dev;
                worst = i;
            }
        }
        // Mode 2 is solved once on the input's knots. Running out of spans also ends the loop, and
        // the fit is then kept with the deviation it reached, which may exceed tol.
        if (c.mode == 2 || maxdev <= c.tol || nux_n_sp_in_bs(fit) + c.spans >= c.budget)
            break;
        const double x = v[worst]->fp;
        double knot = 0.0;
        bool have = false;
        if (!use_mode0) {
            have = pj_input_knot(c, fk, x, &knot);
            if (!have)
                use_mode0 = *mode1_out_of_knots = true;
        }
        if (!have) {
            const int i = std::clamp((int)std::floor(pj_span_pos(fk, x)), 0, fns - 1);
            double h = (x - fk[(size_t)i]) / (fk[(size_t)i + 1] - fk[(size_t)i]);
            // Keeps the new knot off the existing ones: a worst sample at 0.1 of its span puts it
            // at 0.26, one at 0.95 at 0.77.
            if (h < 0.2 || h > 0.8)
                h = 0.6 * h + 0.2;
            knot = fk[(size_t)i] + h * (fk[(size_t)i + 1] - fk[(size_t)i]);
        }
        if (nux_bs_add_kn(knot, 1, fit) < 1)
            return fail();
        fit->form = form;
        // fk mirrors the fit's distinct knots and must follow each insertion, since the densifying
        // and weighting steps above read it.
        fk.insert(std::upper_bound(fk.begin(), fk.end(), knot), knot);
    }
    pj_append(c, fit, maxdev, nullptr);
    c.spans += nux_n_sp_in_bs(fit);
    return 0;
}

// A single-span spline of the fit degree over the curve's domain.
NUX_SPLINE* pj_one_span(int m, int dim, double a, double b, bool periodic)
{
    std::vector<double> kv;
    const double L = b - a;
    // Gives 2m knots for m + 1 control points. For degree 3 on [0, 1] that is 0, 0, 0, 1, 1, 1, or
    // -2, -1, 0, 1, 2, 3 when periodic. The control points stay zero until the first solve.
    for (int i = m - 1; i >= 1; --i)
        kv.push_back(periodic ? a - i * L : a);
    kv.push_back(a);
    kv.push_back(b);
    for (int i = 1; i < m; ++i)
        kv.push_back(periodic ? b + i * L : b);
    std::vector<double> zeros((size_t)dim * (size_t)(1 + m), 0.0);
    int err = 0;
    NUX_SPLINE* f = nux_bs_array(m, 1, kv.data(), 0, zeros.data(), dim, 0, &err);
    if (f)
        f->form = periodic ? 2 : 0;
    return f;
}

} // namespace

extern "C" {

int nux_delete_proj_seg_list(NUX_PROJ_SEG** list)
{
    if (!list)
        return 0;
    for (NUX_PROJ_SEG* g = *list; g;) {
        // The link is read before its node is deleted.
        NUX_PROJ_SEG* n = g->next;
        if (g->crv)
            nux_delete(&g->crv);
        delete g;
        g = n;
    }
    *list = nullptr;
    return 0;
}

int nux_proj_bs_face(void* obj, NUX_SPLINE* crv, const double* D, int degree, int mode, double tol,
                     int max_spans, NUX_PROJ_SEG** out, double* max_dev)
{
    // The outputs are cleared before the arguments are checked, so every failure leaves a null
    // list and a zero deviation.
    if (out)
        *out = nullptr;
    if (max_dev)
        *max_dev = 0.0;
    if (mode < 0 || mode > 2 || !obj || !crv || !out)
        return -1;
    // Surfaces and faces both start with an integer id, which tells them apart before any cast.
    const int id = *static_cast<const int*>(obj);
    if (id != NUX_SURFACE_ID && id != NUX_FACE_ID)
        return -1;
    if (crv->id != NUX_SPLINE_ID || crv->dim != 3 || (mode != 2 && degree < 1))
        return -1;
    PjCtx c;
    c.crv = crv;
    c.mode = mode;
    c.degree = degree;
    c.tol = tol;
    c.ray_tol = std::min(tol, NUX_tol_dist);
    if (id == NUX_FACE_ID) {
        c.face = static_cast<NUX_FACE*>(obj);
        c.srf = static_cast<NUX_SURFACE*>(c.face->srf);
    } else {
        c.srf = static_cast<NUX_SURFACE*>(obj);
    }
    if (!c.srf)
        return -2;
    // Without D the projection follows the surface normal; a D from which no basis can be built is
    // a failure.
    if (D) {
        double V[3], W[3];
        c.kind = 0;
        if (!nux_V_basis_3d(D, c.D, V, W))
            return -2;
    }
    c.ck = pj_bs_knots(crv);
    const int nsp = (int)c.ck.size() - 1;
    if (nsp < 1)
        return -2;
    double dom[2];
    if (nux_domain(crv, dom) != 0)
        return -2;
    // Mode 2 ignores max_spans: its fits take their knots from the input, so the budget follows
    // the input's span count.
    c.budget = mode == 2 ? nsp + 20 : max_spans;
    c.tmpl = mode == 2 ? static_cast<NUX_SPLINE*>(nux_copy(crv))
                       : pj_one_span(degree, 3, dom[0], dom[1], crv->form == 2);
    if (!c.tmpl)
        return -2;
    for (int d = 0; d < 2; ++d) {
        // The first call only counts the distinct knots, the second fills the array. Fewer than
        // two means no span, which must be refused before the division by n - 1 below.
        const int n = nux_srf_dist_kn(c.srf, d == 0, nullptr, 0);
        c.sk[d].resize((size_t)std::max(n, 0));
        nux_srf_dist_kn(c.srf, d == 0, c.sk[d].data(), n);
        if (n < 2)
            return -2;
        const int m = d == 0 ? c.srf->mu : c.srf->mv;
        c.dens[d] = (double)(m + 10 / (n - 1));
        const int form = d == 0 ? c.srf->formu : c.srf->formv;
        const int pole = d == 0 ? c.srf->poleu : c.srf->polev;
        c.sflag[d] = (form == 2 ? 1 : 0) | ((pole & 3) << 1);
    }
    if (!pj_sample(c))
        return -2;
    int flags = 0;
    bool mode1_out = false;
    PjIt from = c.s.end();
    PjRun r;
    bool more = false;
    while (c.spans < c.budget) {
        if (!pj_next_run(c, from, &r))
            break;
        from = r.last;
        // A run that shrinks to less than tol, such as a line projected along itself, becomes a
        // point segment at the middle of its end feet, and the result gets bit 4.
        if (r.first == r.last || pj_run_length(r) < tol) {
            double P[3];
            for (int i = 0; i < 3; ++i)
                P[i] = 0.5 * (r.first->Q[i] + r.last->Q[i]);
            pj_append(c, nullptr, 0.0, P);
            flags |= 4;
        } else if (r.first->flags & kPjJump) {
            flags |= 1;
        } else if (pj_fit_run(c, r, &mode1_out) != 0) {
            return -2;
        }
    }
    // Looks for one more run when the budget is used up, so that bit 2 is set only if part of the
    // projection was really left out.
    if (c.spans >= c.budget)
        more = pj_next_run(c, from, &r);
    if (more)
        flags |= 2;
    double md = 0.0;
    for (NUX_PROJ_SEG* g = c.head; g; g = g->next)
        md = std::max(md, g->dev);
    if (max_dev)
        *max_dev = md;
    *out = c.head;
    // The list now belongs to the caller, who frees it with nux_delete_proj_seg_list; clearing the
    // head keeps the destructor away from it.
    c.head = c.tail = nullptr;
    return flags;
}

} // extern "C"
