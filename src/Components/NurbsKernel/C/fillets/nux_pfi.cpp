// Profile fillet records, the cross-section solve on the two offsets and
// the densification of a strip.
#include "NurbsKernel/C/fillets/nux_pfi.h"

#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fillets/nux_filmem.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

void pfi_cp(double *dst, const double *src, int n)
{
    if (src)
        std::memcpy(dst, src, sizeof(double) * static_cast<size_t>(n));
    else
        std::memset(dst, 0, sizeof(double) * static_cast<size_t>(n));
}

// Cuts the ring open at its tail first, so the walk ends at null and does not come back to the
// freed head.
void pfi_db_xses(as_pfi_srf *s)
{
    as_pfi_xse *x = s->xses;
    if (x) {
        x->prev->next = nullptr;
        while (x) {
            as_pfi_xse *n = x->next;
            nux_fil_free(&x);
            x = n;
        }
    }
    s->xses = nullptr;
    s->n_xse = 0;
}

// The centre curve's cubic between two sections, one per call that solves
// many sections: filled anew for each guess instead of made and freed.
struct PfiGuessCubic {
    NUX_SPLINE *bez = nullptr;
    PfiGuessCubic() = default;
    PfiGuessCubic(const PfiGuessCubic &) = delete;
    PfiGuessCubic &operator=(const PfiGuessCubic &) = delete;
    ~PfiGuessCubic() { nux_delete(&bez); }
};

// Centre, unit direction and parameters of the guess at station t
// between a and b (a.t < t < b.t).
bool pfi_guess(PfiGuessCubic &g, const as_pfi_xse *a, const as_pfi_xse *b, double t, double *c, double *n,
               double *uv1, double *uv2)
{
    if (!g.bez)
        g.bez = nux_bld_bs_kn(3, nullptr, nullptr, NUX_BEZIER, 3, 1, 0, 0, 1);
    // Refills the cubic so that it runs from one ball centre to the other along their tangents. c
    // is then a point of this curve and n its unit direction, which becomes the normal of the
    // section plane.
    if (!g.bez || !nux_Bez_end_dir_fill(g.bez, a->ctr, a->tan, b->ctr, b->tan))
        return false;
    const double w = b->t - a->t;
    // Turns the station into a fraction of the interval: with a.t = 2, b.t = 6 and t = 3, s is
    // 0.25. An interval without width uses its middle instead of dividing by zero.
    const double s = w > 0.0 ? (t - a->t) / w : 0.5;
    double D[3];
    const int rc = nux_eval1_1(s, g.bez, c, D);
    if (rc < 0 || !nux_V_unit_eps(D, n, 3, NUX_tol_mach10))
        return false;
    for (int k = 0; k < 2; ++k) {
        uv1[k] = a->uv1[k] + s * (b->uv1[k] - a->uv1[k]);
        uv2[k] = a->uv2[k] + s * (b->uv2[k] - a->uv2[k]);
    }
    return true;
}

// The cross section at station t between a and b, solved but not linked.
bool pfi_solve_between(as_pfi_h *h, PfiGuessCubic &g, const as_pfi_xse *a, const as_pfi_xse *b, double t,
                       as_pfi_xse *out)
{
    double c[3], n[3], uv1[2], uv2[2];
    if (!pfi_guess(g, a, b, t, c, n, uv1, uv2))
        return false;
    // The flatness floor in mode 4 of as_pfi_srf_densify is ten times this tolerance, so the two
    // factors have to change together.
    if (!as_pfi_solve_xse(h, uv1, uv2, c, n, 0.01 * NUX_tol_dist, out))
        return false;
    out->t = t;
    return true;
}

as_pfi_xse *pfi_insert(as_pfi_srf *strip, as_pfi_xse *after, const as_pfi_xse &x)
{
    return as_pfi_bld_xse(strip, after, x.t, x.uv1, x.uv2, x.p1, x.p2, x.ctr, x.tan, x.duv1, x.duv2, x.d1, x.d2,
                          x.mark);
}

// Distance of X from the chord A-B; false when the chord degenerates or X
// projects outside it.
bool pfi_chord_dist(const double *A, const double *B, const double *X, double *d)
{
    // Checked before the chord's length, so a contact that stays on one point, where A, B and X
    // coincide, counts as flat and not as a failure.
    if (nux_v_dist(X, A, 3) <= NUX_tol_mach10) {
        *d = 0.0;
        return true;
    }
    double c[3], x[3];
    for (int k = 0; k < 3; ++k) {
        c[k] = B[k] - A[k];
        x[k] = X[k] - A[k];
    }
    const double L2 = nux_v_dot(c, c, 3);
    if (std::sqrt(L2) < NUX_tol_mach10)
        return false;
    // s is the foot of X along the chord. For A = (0,0,0), B = (4,0,0) and X = (1,3,0), L2 is 16,
    // s = 4 / 16 = 0.25, the remainder is (0,3,0) and the distance 3.
    const double s = nux_v_dot(x, c, 3) / L2;
    if (s < 0.0 || s > 1.0)
        return false;
    double r2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double e = x[k] - s * c[k];
        r2 += e * e;
    }
    *d = std::sqrt(r2);
    return true;
}

// One object serves all intervals of a strip, so added runs over the whole call and
// AS_PFI_MAX_REFINE_ADDED bounds the strip, not one interval.
struct PfiRefine {
    as_pfi_h *h;
    PfiGuessCubic &g;
    as_pfi_srf *strip;
    int depth_max;
    double flat;
    int added = 0;

    // Solves the middle section, keeps it when a contact or the centre strays more than flat from
    // its chord, then repeats on both halves. With d starting at 1, a depth of 3 adds at most 1 +
    // 2 + 4 = 7 sections per interval. A failed solve or chord test ends the branch and leaves its
    // interval as it is.
    void run(as_pfi_xse *a, as_pfi_xse *b, int d)
    {
        if (d > depth_max || added >= AS_PFI_MAX_REFINE_ADDED)
            return;
        as_pfi_xse m{};
        if (!pfi_solve_between(h, g, a, b, 0.5 * (a->t + b->t), &m))
            return;
        double d1, d2, d3;
        if (!pfi_chord_dist(a->p1, b->p1, m.p1, &d1) || !pfi_chord_dist(a->p2, b->p2, m.p2, &d2) ||
            !pfi_chord_dist(a->ctr, b->ctr, m.ctr, &d3))
            return;
        if (d1 <= flat && d2 <= flat && d3 <= flat)
            return;
        // The halves need the linked node x, not the local m, because further sections are linked
        // behind the node they are given. Each half inserts strictly between its own ends, which
        // keeps the ring in station order.
        as_pfi_xse *x = pfi_insert(strip, a, m);
        ++added;
        run(a, x, d + 1);
        run(x, b, d + 1);
    }
};

int pfi_eval_xse(as_pfi_h *h, PfiGuessCubic &g, as_pfi_srf *strip, double t, as_pfi_xse **xse)
{
    if (xse)
        *xse = nullptr;
    if (!h || !strip || !strip->xses || strip->n_xse < 2 || t < strip->t0 - NUX_tol_knot ||
        t > strip->t1 + NUX_tol_knot)
        return -1;
    as_pfi_xse *a = strip->xses;
    do {
        if (std::fabs(a->t - t) <= NUX_tol_knot) {
            if (xse)
                *xse = a;
            return 0;
        }
        as_pfi_xse *b = a->next;
        // Leaves out the closing link from the last section back to the first, which is no
        // interval of the strip.
        if (b != strip->xses && a->t < t && t < b->t) {
            as_pfi_xse m{};
            if (!pfi_solve_between(h, g, a, b, t, &m))
                return -1;
            as_pfi_xse *x = pfi_insert(strip, a, m);
            if (xse)
                *xse = x;
            return 1;
        }
        a = b;
    } while (a != strip->xses);
    return -1;
}

// Moves uv, lying on a seam of srf (domain dm, closed there), onto the
// seam's other side; false when it lies on none.
bool pfi_seam_twin(const NUX_SURFACE *srf, const double *dm, double *uv)
{
    bool moved = false;
    // dm holds the two minima, then the two maxima. On a domain of [0, 1] by [0, 5] closed in u,
    // uv = (0, 2.5) becomes (1, 2.5). A point on both seams moves in both directions at once.
    for (int d = 0; d < 2; ++d) {
        if (!(d ? srf->formv : srf->formu))
            continue;
        if (std::fabs(uv[d] - dm[d]) <= NUX_tol_knot) {
            uv[d] = dm[d + 2];
            moved = true;
        } else if (std::fabs(uv[d] - dm[d + 2]) <= NUX_tol_knot) {
            uv[d] = dm[d];
            moved = true;
        }
    }
    return moved;
}

} // namespace

extern "C" {

as_pfi_h *as_pfi_bld_h(NUX_SURFACE *srf1, NUX_SURFACE *srf2, double tol, double fit_tol, double angle, double r1,
                       double r2)
{
    auto *h = nux_fil_alloc<as_pfi_h>();
    h->tol = tol;
    h->fit_tol = fit_tol;
    h->angle = angle;
    h->srf1 = srf1;
    h->srf2 = srf2;
    h->r1 = r1;
    h->r2 = r2;
    return h;
}

void as_pfi_db_h(as_pfi_h **h)
{
    if (!h || !*h)
        return;
    as_pfi_h *H = *h;
    nux_delete(&H->off1);
    nux_delete(&H->off2);
    while (H->strips) {
        as_pfi_srf *s = H->strips;
        as_pfi_db_srf(H, &s);
    }
    nux_fil_free(h);
}

// Takes over the ring xses, which as_pfi_db_srf later frees. The ring must already be in station
// order, since t0 and t1 are read from its first and last node.
as_pfi_srf *as_pfi_bld_srf(as_pfi_h *h, int n_xse, int closed, as_pfi_xse *xses, int key)
{
    if (!h)
        return nullptr;
    auto *s = nux_fil_alloc<as_pfi_srf>();
    s->n_xse = n_xse;
    s->closed = closed;
    s->xses = xses;
    s->key = key;
    if (n_xse > 0 && xses) {
        s->t0 = xses->t;
        s->t1 = xses->prev->t;
    }
    if (!h->strips) {
        s->next = s->prev = s;
        h->strips = s;
    } else {
        as_pfi_srf *tail = h->strips->prev;
        tail->next = s;
        s->prev = tail;
        s->next = h->strips;
        h->strips->prev = s;
    }
    ++h->n_strip;
    return s;
}

void as_pfi_db_srf(as_pfi_h *h, as_pfi_srf **strip)
{
    if (!h || !strip || !*strip)
        return;
    as_pfi_srf *s = *strip;
    if (s->next == s)
        h->strips = nullptr;
    else {
        s->prev->next = s->next;
        s->next->prev = s->prev;
        if (h->strips == s)
            h->strips = s->next;
    }
    --h->n_strip;
    pfi_db_xses(s);
    nux_fil_free(strip);
}

// With after null the section goes to the ring's end and t becomes t1 unless it lies below t0, so
// a caller without a neighbour must add stations in rising order, as as_pfi_initial does.
as_pfi_xse *as_pfi_bld_xse(as_pfi_srf *strip, as_pfi_xse *after, double t, const double *uv1, const double *uv2,
                           const double *p1, const double *p2, const double *ctr, const double *tan,
                           const double *duv1, const double *duv2, const double *d1, const double *d2, int mark)
{
    if (!strip)
        return nullptr;
    auto *x = nux_fil_alloc<as_pfi_xse>();
    x->t = t;
    pfi_cp(x->uv1, uv1, 2);
    pfi_cp(x->uv2, uv2, 2);
    pfi_cp(x->p1, p1, 3);
    pfi_cp(x->p2, p2, 3);
    pfi_cp(x->ctr, ctr, 3);
    pfi_cp(x->tan, tan, 3);
    pfi_cp(x->duv1, duv1, 2);
    pfi_cp(x->duv2, duv2, 2);
    pfi_cp(x->d1, d1, 3);
    pfi_cp(x->d2, d2, 3);
    x->mark = mark;
    if (!strip->xses) {
        x->next = x->prev = x;
        strip->xses = x;
        strip->t0 = strip->t1 = t;
        strip->n_xse = 1;
        return x;
    }
    as_pfi_xse *at;
    if (t >= strip->t0 && t <= strip->t1 && after)
        at = after;
    else {
        // The place before the first node is also the place after the last one, so both cases link
        // behind the tail and differ in the head pointer. For stations 0, 2, 5 and t = -1, the
        // node goes between 5 and 0 and becomes the head.
        at = strip->xses->prev;
        if (t < strip->t0) {
            strip->t0 = t;
            strip->xses = x;
        } else
            strip->t1 = t;
    }
    x->prev = at;
    x->next = at->next;
    at->next->prev = x;
    at->next = x;
    ++strip->n_xse;
    return x;
}

void as_pfi_db_xse(as_pfi_srf *strip, as_pfi_xse **xse)
{
    if (!strip || !xse || !*xse)
        return;
    as_pfi_xse *x = *xse;
    if (x->next == x)
        strip->xses = nullptr;
    else {
        x->prev->next = x->next;
        x->next->prev = x->prev;
        if (strip->xses == x)
            strip->xses = x->next;
    }
    --strip->n_xse;
    nux_fil_free(xse);
}

// Finds where the two offsets meet the plane, then reads the contacts from the base surfaces at
// the same parameters. uv1 and uv2 are written as soon as the iteration succeeds, so a failure in
// a later step returns 0 with them already changed and *out untouched.
int as_pfi_solve_xse(as_pfi_h *h, double *uv1, double *uv2, const double *c, const double *n, double tol,
                     as_pfi_xse *out)
{
    if (!h || !h->off1 || !h->off2 || !uv1 || !uv2 || !c || !n || !out)
        return 0;
    double dm1[4], dm2[4];
    if (nux_domain(h->off1, dm1) != 0 || nux_domain(h->off2, dm2) != 0)
        return 0;
    double lo1[2] = {dm1[0], dm1[1]}, hi1[2] = {dm1[2], dm1[3]}, lo2[2] = {dm2[0], dm2[1]}, hi2[2] = {dm2[2], dm2[3]};
    nux_mmbox b1{lo1, hi1}, b2{lo2, hi2};
    double P1[3], Su1[3], Sv1[3], N1[3], P2[3], Su2[3], Sv2[3], N2[3], X[3];
    // A guess on a closed offset's seam may have its answer just across it,
    // where the iteration, held to the domain, cannot step (a ball rolling
    // along a sphere's seam meridian): the seam's other side is tried too.
    const double g1[2] = {uv1[0], uv1[1]}, g2[2] = {uv2[0], uv2[1]};
    bool solved = false;
    // Bit 0 of k swaps the seam side on the first offset, bit 1 on the second, so k = 3 swaps
    // both. A guess off the seams is skipped for k > 0 and costs one attempt. Each attempt starts
    // from g1 and g2, not from where a failed one ended.
    for (int k = 0; k < 4 && !solved; ++k) {
        double w1[2] = {g1[0], g1[1]}, w2[2] = {g2[0], g2[1]};
        if ((k & 1) && !pfi_seam_twin(h->off1, dm1, w1))
            continue;
        if ((k & 2) && !pfi_seam_twin(h->off2, dm2, w2))
            continue;
        NUX_SRFDAT A, B;
        nux_set_srfdat(h->off1, w1, P1, Su1, Sv1, N1, nullptr, &b1, &A);
        nux_set_srfdat(h->off2, w2, P2, Su2, Sv2, N2, nullptr, &b2, &B);
        solved = nux_x_sspl_it(&A, &B, c, n, X, tol) >= 1;
        if (solved) {
            pfi_cp(uv1, w1, 2);
            pfi_cp(uv2, w2, 2);
        }
    }
    if (!solved)
        return 0;
    double Q1[3], Bu1[3], Bv1[3], M1[3], Q2[3], Bu2[3], Bv2[3], M2[3];
    if (nux_eval2_1normal(uv1[0], uv1[1], h->srf1, 1, Q1, Bu1, Bv1, M1) < 0 ||
        nux_eval2_1normal(uv2[0], uv2[1], h->srf2, 1, Q2, Bu2, Bv2, M2) < 0)
        return 0;
    double T[3], tan[3];
    // The centre moves at right angles to both contact normals, hence their cross product, whose
    // order fixes the direction of travel. Parallel normals give no direction, and the section
    // fails.
    nux_V_AxB(M2, M1, T);
    if (!nux_V_unit_eps(T, tan, 3, NUX_tol_mach10))
        return 0;
    // The offsets' derivatives of the iteration's last evaluation, a step
    // below the solve tolerance away: evaluating the offsets again would
    // cost more than the whole step.
    double duv[2][2];
    const double *Ous[2] = {Su1, Su2}, *Ovs[2] = {Sv1, Sv2};
    for (int s = 0; s < 2; ++s) {
        const double *Ou = Ous[s], *Ov = Ovs[s];
        int err = 0;
        nux_set_ssx_pdir(tan, Ou, Ov, duv[s], &err);
        if (err)
            return 0;
        double img[3];
        for (int k = 0; k < 3; ++k)
            img[k] = duv[s][0] * Ou[k] + duv[s][1] * Ov[k];
        const double L = nux_v_len(img, 3);
        if (L < NUX_tol_mach10)
            return 0;
        // Scaled so that the step has unit length on the offset: duv = (2, 0) with Ou of length 3
        // has an image of length 6 and becomes (1/3, 0).
        duv[s][0] /= L;
        duv[s][1] /= L;
    }
    pfi_cp(out->uv1, uv1, 2);
    pfi_cp(out->uv2, uv2, 2);
    pfi_cp(out->p1, Q1, 3);
    pfi_cp(out->p2, Q2, 3);
    pfi_cp(out->ctr, X, 3);
    pfi_cp(out->tan, tan, 3);
    pfi_cp(out->duv1, duv[0], 2);
    pfi_cp(out->duv2, duv[1], 2);
    for (int k = 0; k < 3; ++k) {
        // The same parameter step taken on the base surface, whose derivatives differ from the
        // offset's, so d1 and d2 are in general not unit vectors.
        out->d1[k] = duv[0][0] * Bu1[k] + duv[0][1] * Bv1[k];
        out->d2[k] = duv[1][0] * Bu2[k] + duv[1][1] * Bv2[k];
    }
    out->mark = 0;
    return 1;
}

int as_pfi_eval_xse(as_pfi_h *h, as_pfi_srf *strip, double t, as_pfi_xse **xse)
{
    PfiGuessCubic g;
    return pfi_eval_xse(h, g, strip, t, xse);
}

int as_pfi_srf_densify(as_pfi_h *h, as_pfi_srf *strip, int mode, const int *params)
{
    if (!h || !strip || !strip->xses || !params)
        return 0;
    const double t0 = strip->t0, t1 = strip->t1, span = t1 - t0;
    // The intervals present now; later insertions do not add visits.
    std::vector<std::pair<as_pfi_xse *, as_pfi_xse *>> iv;
    // Stops before the closing link, so a strip with one section has no intervals. The stored
    // pointers stay valid because the modes below insert sections and free none.
    for (as_pfi_xse *a = strip->xses; a->next != strip->xses; a = a->next)
        iv.emplace_back(a, a->next);
    int added = 0;
    PfiGuessCubic g;
    auto at = [&](double t) {
        as_pfi_xse *x = nullptr;
        if (pfi_eval_xse(h, g, strip, t, &x) == 1)
            ++added;
    };
    auto even = [&](double a, double b, int k) {
        for (int i = 1; i < k; ++i)
            at(a + i * (b - a) / k);
    };
    switch (mode) {
    case 1:
        for (int k = 1; k < params[0]; ++k)
            at(t0 + k * span / params[0]);
        break;
    case 2:
        if (params[0] > 1)
            for (auto &p : iv)
                even(p.first->t, p.second->t, params[0]);
        break;
    case 3:
        if (span < NUX_tol_knot)
            break;
        for (auto &p : iv) {
            const double w = p.second->t - p.first->t;
            // Shares params[0] parts out by interval width, but gives each interval at least
            // params[1]. Width 2 of span 10 with params[0] = 20 gives 4 parts, so three new
            // sections.
            int k = static_cast<int>(std::floor(w * params[0] / span));
            if (k < params[1])
                k = params[1];
            even(p.first->t, p.second->t, k);
        }
        break;
    case 4: {
        // Flatness is never asked finer than ten times what the sections are
        // solved to, or refinement could not settle near the tolerance floor.
        PfiRefine r{h, g, strip, params[0], std::fmax(0.01 * h->fit_tol, 10.0 * 0.01 * NUX_tol_dist)};
        for (auto &p : iv)
            r.run(p.first, p.second, 1);
        added = r.added;
        break;
    }
    case 5: {
        if (span < NUX_tol_knot || params[0] <= 0)
            break;
        const double s = span / params[0];
        for (auto &p : iv) {
            const double w = p.second->t - p.first->t;
            // Adding 1 before rounding down keeps each part shorter than s. Span 10 and params[0]
            // = 4 give s = 2.5; width 6 then gives floor(3.4) = 3 parts of 2, and width 5 gives 3
            // parts, not 2.
            even(p.first->t, p.second->t, static_cast<int>(std::floor(w / s + 1.0)));
        }
        break;
    }
    default:
        break;
    }
    return added;
}

} // extern "C"
