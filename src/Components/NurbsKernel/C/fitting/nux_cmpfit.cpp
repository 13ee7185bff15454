/* Compatible least-squares fits: every output fitted with the adaptive
 * fitter, the knots of one passed on to the others so that all end with
 * one knot vector, one degree and one domain. */
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_xpln.h"

namespace {

/* Samples and fixed data of one output. */
struct Job {
    // Coordinates per sample. It must be set before the first add(), which copies this many
    // doubles from its argument.
    int dim = 0;
    // Coordinates of the samples end to end, dim doubles apiece. Growing this vector can move its
    // storage, and that would leave pts dangling.
    std::vector<double> blk;
    // One parameter per sample. The chord-length users store 0.0 here as a placeholder, and
    // chord() overwrites it.
    std::vector<double> par;
    // pts points into blk and is built by finish_points(). dirs and nmls hold pointers borrowed
    // from the caller's arrays and may stay empty, in which case the fitter receives null for
    // them.
    std::vector<const double *> pts, dirs, nmls;
    // Points to hold, with their directions and normals, owned here as copies. An empty inner
    // vector means that this entry has no direction or normal. When fd or fn is used at all, it
    // needs one entry per entry of fp, because the fitter reads them by the same index.
    std::vector<std::vector<double>> fp, fd, fn;
    // Parameters of the held points, parallel to fp; their number is the count handed to the
    // fitter.
    std::vector<double> fpar;
    // Total chord length, set by chord() alone. It stays 0 where the samples keep their own
    // parameters, so to_mean_domain() needs chord() to have run first.
    double L = 0.0;

    void add(const double *P, double t)
    {
        blk.insert(blk.end(), P, P + dim);
        par.push_back(t);
    }
    void finish_points()
    {
        // Call this after the last add(), since a later add() may reallocate blk and invalidate
        // these pointers.
        pts.clear();
        for (size_t i = 0; i < par.size(); ++i)
            pts.push_back(blk.data() + i * (size_t)dim);
    }
    /* chord-length parameters on [0, 1] */
    void chord()
    {
        // Needs at least one sample and replaces whatever parameters were stored. Chords of length
        // 3 and 1 give running sums 0, 3, 4, hence L = 4 and parameters 0, 0.75, 1.
        double L0 = 0.0;
        par[0] = 0.0;
        for (size_t i = 1; i < par.size(); ++i) {
            L0 += nux_v_dist(&blk[(i - 1) * dim], &blk[i * dim], dim);
            par[i] = L0;
        }
        // The floor keeps the division below defined when the samples coincide.
        L = L0 < NUX_tol_dist ? NUX_tol_dist : L0;
        for (double &t : par)
            t /= L;
        // Makes the last parameter exactly 1 in spite of rounding, and also when the floor above
        // replaced a vanishing length.
        par.back() = 1.0;
    }
};

std::vector<const double *> ptrs(const std::vector<std::vector<double>> &v)
{
    // An empty vector becomes a null pointer, which is how "no direction here" reaches the fitter.
    // The pointers stay valid only while v is left unchanged.
    std::vector<const double *> p;
    for (const auto &x : v)
        p.push_back(x.empty() ? nullptr : x.data());
    return p;
}

int fit(NUX_SPLINE *out, Job &J, double tol, double atol, double ntol, double s)
{
    // These pointer lists must outlive the call below, so they are named locals. A list without
    // entries is passed as a null array rather than as an array of null pointers.
    auto fp = ptrs(J.fp), fd = ptrs(J.fd), fn = ptrs(J.fn);
    return nux_bs_fit_lsq_pts_dirs_nmls(
        out, (int)J.pts.size(), J.pts.data(), J.dirs.empty() ? nullptr : J.dirs.data(),
        J.nmls.empty() ? nullptr : J.nmls.data(), J.par.data(), (int)J.fpar.size(),
        fp.empty() ? nullptr : fp.data(), fd.empty() ? nullptr : fd.data(),
        fn.empty() ? nullptr : fn.data(), J.fpar.data(), tol, atol, ntol, s);
}

void share_knots(int k, NUX_SPLINE **out, int from)
{
    // The source spline is skipped, so its control points stay as they were fitted; the others
    // take over its knots and need not match their own samples as well as before.
    for (int j = 0; j < k; ++j)
        if (j != from)
            nux_bs_kn_refine_eps(out[j], out[from], NUX_tol_knot);
}

/* Refit rules of the second pass. */
enum Rule { STOP_AFTER_TWO_CHANGES, NO_CHANGE };

int fit_all(int k, std::vector<Job> &jobs, NUX_SPLINE **out, double tol, double atol, double ntol,
            int first_fail, int refit_fail, Rule rule)
{
    // The outputs must enter with the same knots: a change is recognised by comparing the count n
    // with the common one. last remembers the last output whose fit changed that count. With k =
    // 3, if only output 1 changes it, output 2 is then fitted on the new knots and just output 0
    // has to be refitted.
    int common = out[0]->n, last = -1;
    for (int i = 0; i < k; ++i) {
        // Outputs are fitted in order, so one fitted after a change already starts from the
        // enlarged knot vector.
        if (fit(out[i], jobs[(size_t)i], tol, atol, ntol, 0.001) != 0)
            return first_fail;
        if (out[i]->n != common) {
            share_knots(k, out, i);
            common = out[i]->n;
            last = i;
        }
    }
    int changes = 0;
    // Only outputs before last were fitted on a smaller knot vector than the final one. When no
    // fit changed the count, last is -1 and this loop does not run.
    for (int i = 0; i < last; ++i) {
        const int before = out[i]->n;
        if (fit(out[i], jobs[(size_t)i], tol, atol, ntol, 0.001) != 0)
            return refit_fail;
        if (out[i]->n != before) {
            // Under NO_CHANGE a refit that adds knots counts as a failure, since the outputs
            // already done would have to be fitted once more.
            if (rule == NO_CHANGE)
                return refit_fail;
            // Sharing comes before the test for two changes, so the outputs have common knots even
            // when the loop stops early. Those not reached by then keep their first fit.
            share_knots(k, out, i);
            if (++changes >= 2)
                break;
        }
    }
    return 0;
}

// Zero and negative tolerances are also below NUX_tol_dist and so get the default. The result is
// positive, which the sampling density relies on when it divides by sqrt(tol).
double adjust_tol(double tol) { return tol < NUX_tol_dist ? 1000 * NUX_tol_dist : tol; }

/* Samples of a spline: its start and, per non-empty span, c equal steps
 * after the span start, the last exactly at the span end. */
void sample_spline(NUX_SPLINE *bs, double tol, Job &J)
{
    // Samples per unit of arc length. A tolerance of 0.01 gives 0.5 / 0.1 = 5, and a finer
    // tolerance gives more.
    const double density = tol > 1 ? 5.0 : 0.5 / std::sqrt(tol);
    // Least number of samples per span: 6 up to degree 3, then twice the degree, so 10 for degree
    // 5. Ten times this value is the upper limit.
    const int a = bs->m > 2 ? 2 * bs->m : 6;
    J.dim = bs->dim;
    // Room for 16 coordinates; the public functions reject splines of a larger dimension before
    // they get here.
    double P[16];
    nux_eval1_0(*bs->node0->t, bs, P);
    J.add(P, *bs->node0->t);
    for (NUX_CNODE *nd = bs->node0; nd != bs->noden; nd = nd->next) {
        // Compares the pointers, not the values: nodes of a repeated knot share one double, and
        // the span between them is empty.
        if (nd->t == nd->next->t)
            continue;
        // nux_len_sp takes no span argument, so the span to measure is selected through the
        // spline's current node.
        bs->node = nd;
        int flag = 0;
        double len = nux_len_sp(bs, 0.1, &flag);
        // Written as a negation so that a NaN length falls into this branch along with a negative
        // one.
        if (!(len >= 0.0))
            len = 1.0;
        // The cap is applied before the conversion, because converting a double outside the range
        // of int is undefined.
        int c = (int)std::trunc(std::fmin(len * density, 1e6));
        if (c < a)
            c = a;
        if (c > 10 * a)
            c = 10 * a;
        const double t0 = *nd->t, t1 = *nd->next->t;
        for (int i = 1; i <= c; ++i) {
            // The last sample takes the knot value itself, as the sum could miss it by rounding.
            const double t = i == c ? t1 : t0 + i * (t1 - t0) / c;
            bs->node = nd;
            double *out[1] = {P};
            // The span end is evaluated from the left, so that a break at the knot yields the
            // value belonging to this span and not to the next one.
            nux_eval1_n(t, bs, i == c ? -1 : 1, 0, out);
            J.add(P, t);
        }
    }
    bs->node = bs->node0;
    J.finish_points();
}

/* Unit tangent from the right at t0 (side 1) or from the left at t1. */
std::vector<double> unit_tangent(NUX_SPLINE *bs, double t, int side)
{
    // The result starts as a zero vector and is returned that way when the evaluation fails, so
    // callers receive dim values in either case.
    double P[16], D[16];
    double *out[2] = {P, D};
    std::vector<double> T((size_t)bs->dim, 0.0);
    if (nux_eval1_n(t, bs, side, 1, out) >= 0)
        nux_V_unit_eps(D, T.data(), bs->dim, NUX_tol_mach);
    return T;
}

NUX_SPLINE *one_span(int dim, int m)
{
    // Each end knot is repeated m times, not m + 1. A cubic gets 0, 0, 0, 1, 1, 1 and four control
    // points.
    std::vector<double> kn;
    for (int i = 0; i < m; ++i)
        kn.push_back(0.0);
    for (int i = 0; i < m; ++i)
        kn.push_back(1.0);
    // The control points are all zero because the spline is merely a carrier of degree and knots
    // for the fitter. The result may be null and has to be tested.
    std::vector<double> z((size_t)(m + 1) * dim, 0.0);
    int err = 0;
    return nux_bs_array(m, 1, kn.data(), 0, z.data(), dim, 0, &err);
}

void to_mean_domain(int k, NUX_SPLINE **out, const std::vector<Job> &jobs)
{
    // Runs after the fits, whose parameters lie on [0, 1]. Lengths 3 and 5 give both outputs the
    // domain [0, 4]. One common length is used because separate lengths would break the shared
    // knot vector.
    double sum = 0.0;
    for (const Job &J : jobs)
        sum += J.L;
    const double mean = sum / k;
    for (int i = 0; i < k; ++i)
        nux_bs_chv_ln(out[i], 0.0, mean > NUX_tol_knot ? mean : 1.0);
}

bool compatible_outputs(int k, NUX_SPLINE **out)
{
    // out[0] is dereferenced without a test, so callers make sure of it first. The other entries
    // may be null, which makes the answer false.
    for (int i = 1; i < k; ++i)
        if (!out[i] || !nux_q_bs2_compat(out[0], out[i]))
            return false;
    return true;
}

} // namespace

// Returns 0 on success, 1 for unusable input, 2 for given outputs that do not match one another, 3
// when a first fit fails and 4 when a refit fails. With out[0] null the outputs are created here
// and belong to the caller on success.
int nux_bs_cmp_lsq_fit_bs(int k, NUX_SPLINE **in, double tol, int m, NUX_SPLINE **out)
{
    if (k < 1 || m < 1 || !in || !out)
        return 1;
    for (int i = 0; i < k; ++i)
        if (!in[i] || in[i]->dim != in[0]->dim || in[i]->dim > 16)
            return 1;
    // out[0] alone decides. When it is null the other entries have to be null too, since the
    // failure path of the creation below deletes every entry that is not null.
    const bool given = out[0] != nullptr;
    if (given && !compatible_outputs(k, out))
        return 2;
    tol = adjust_tol(tol);
    // Periodic outputs are created only if every input is periodic; a single open input makes them
    // all open.
    bool periodic = !given;
    for (int i = 0; i < k && periodic; ++i)
        periodic = nux_get_form_bs(in[i]) == 2;
    const int dim = in[0]->dim;
    if (!given) {
        for (int i = 0; i < k; ++i) {
            if (periodic) {
                // Starting number of spans of a periodic output: 4 up to degree 3, then m + 1, so
                // 6 for degree 5.
                const int S = std::max(m + 1, 4);
                out[i] = nux_bld_bs(dim, nullptr, nullptr, 0, m, S, 0, 2);
                if (out[i])
                    nux_set_bs_unif_kn(0.0, 1.0, out[i]);
            } else {
                out[i] = one_span(dim, m);
            }
            if (!out[i]) {
                for (int j = 0; j < k; ++j)
                    if (out[j])
                        nux_delete(&out[j]);
                return 1;
            }
        }
    } else {
        // The samples get parameters on [0, 1], so the caller's splines are moved there before
        // fitting. They keep this domain if a fit fails.
        for (int i = 0; i < k; ++i)
            nux_bs_chv_ln(out[i], 0.0, 1.0);
    }
    std::vector<Job> jobs((size_t)k);
    for (int i = 0; i < k; ++i) {
        Job &J = jobs[(size_t)i];
        sample_spline(in[i], tol, J);
        // Replaces the knot parameters collected while sampling by normalised chord length, so
        // that inputs with different domains can share one knot vector.
        J.chord();
        // A periodic input gets its start held and not its end, which is the same point seen from
        // the other side.
        const bool per = nux_get_form_bs(in[i]) == 2;
        J.fp.push_back(std::vector<double>(J.pts[0], J.pts[0] + dim));
        J.fd.push_back(unit_tangent(in[i], *in[i]->node0->t, 1));
        J.fpar.push_back(0.0);
        if (!per) {
            const double *Pn = J.pts.back();
            J.fp.push_back(std::vector<double>(Pn, Pn + dim));
            // The tangent is evaluated at the input's own end parameter, while the held point is
            // stored at 1.0, the matching place on the outputs.
            J.fd.push_back(unit_tangent(in[i], *in[i]->noden->t, -1));
            J.fpar.push_back(1.0);
        }
    }
    const int r = fit_all(k, jobs, out, tol, 0.1, 0.1, 3, 4, STOP_AFTER_TWO_CHANGES);
    // Only splines created here are deleted. Given outputs stay with the caller, possibly refined
    // or partly refitted.
    if (r != 0) {
        if (!given)
            for (int i = 0; i < k; ++i)
                nux_delete(&out[i]);
        return r;
    }
    to_mean_domain(k, out, jobs);
    return 0;
}

// Unlike the function above, this one leaves the parametrization alone: inputs and outputs must
// already share a domain, the samples keep their knot parameters, and no chord length or mean
// domain is applied. Returns 1 for bad arguments, 2 for incompatible splines, 3 for differing
// domains, 4 or 5 for a failed first fit or refit.
int nux_bs_cmp_lsq_fit_cmp_bs(int k, NUX_SPLINE **in, double tol, NUX_SPLINE **out)
{
    if (k < 1 || !in || !out)
        return 1;
    for (int i = 0; i < k; ++i)
        if (!in[i] || !out[i] || !nux_q_bs2_compat(in[0], in[i]) || !compatible_outputs(k, out) ||
            in[i]->dim > 16)
            return 2;
    // The samples carry input parameters and are fitted directly to the outputs, so the two
    // domains have to agree at both ends.
    if (std::fabs(*in[0]->node0->t - *out[0]->node0->t) > NUX_tol_knot ||
        std::fabs(*in[0]->noden->t - *out[0]->noden->t) > NUX_tol_knot)
        return 3;
    tol = adjust_tol(tol);
    std::vector<Job> jobs((size_t)k);
    for (int i = 0; i < k; ++i) {
        Job &J = jobs[(size_t)i];
        sample_spline(in[i], tol, J);
        const int dim = in[i]->dim;
        J.fp.push_back(std::vector<double>(J.pts[0], J.pts[0] + dim));
        J.fd.push_back(unit_tangent(in[i], *in[0]->node0->t, 1));
        J.fpar.push_back(*in[0]->node0->t);
        if (nux_get_form_bs(in[i]) != 2) {
            const double *Pn = J.pts.back();
            J.fp.push_back(std::vector<double>(Pn, Pn + dim));
            J.fd.push_back(unit_tangent(in[i], *in[i]->noden->t, -1));
            J.fpar.push_back(*in[i]->noden->t);
        }
    }
    // The jobs leave nmls, dirs and fn empty, so the fit is driven by points and by the held end
    // tangents.
    return fit_all(k, jobs, out, tol, 0.1, 0.1, 4, 5, NO_CHANGE);
}

namespace {

// Common body of the two point set functions. flagged selects where held points come from:
// flagsets marks any samples, otherwise kinds and vectors describe the ends. Returns 1 for bad
// arguments, 2 for incompatible outputs, 3 or 4 for a failed first fit or refit. The outputs are
// the caller's and are not deleted on failure.
int psets(int k, const int *counts, const double *const *const *sets,
          const double *const *const *dirsets, const double *const *const *nmlsets,
          const int *const *flagsets, const int *const *kinds,
          const double *const *const *vectors, double tol, double atol, double ntol,
          NUX_SPLINE **out, bool flagged)
{
    if (k < 1 || !counts || !sets || !out)
        return 1;
    for (int i = 0; i < k; ++i)
        if (counts[i] < 2 || !sets[i] || !out[i] || out[i]->dim > 16)
            return 1;
    if (!compatible_outputs(k, out))
        return 2;
    const bool periodic = nux_get_form_bs(out[0]) == 2;
    std::vector<Job> jobs((size_t)k);
    for (int i = 0; i < k; ++i) {
        Job &J = jobs[(size_t)i];
        const int dim = out[i]->dim;
        J.dim = dim;
        for (int p = 0; p < counts[i]; ++p)
            J.add(sets[i][p], 0.0);
        // Has to come before fixed() is used below, which reads its points through pts; chord()
        // must likewise have run, because fixed() copies the sample's parameter.
        J.finish_points();
        J.chord();
        nux_bs_chv_ln(out[i], 0.0, 1.0);
        if (dirsets && dirsets[i])
            J.dirs.assign(dirsets[i], dirsets[i] + counts[i]);
        if (nmlsets && nmlsets[i])
            J.nmls.assign(nmlsets[i], nmlsets[i] + counts[i]);
        // Pushes to all four lists in every call, with an empty vector where there is no direction
        // or normal, so that their indices stay aligned.
        auto fixed = [&](int p, const double *D, const double *N) {
            J.fp.push_back(std::vector<double>(J.pts[(size_t)p], J.pts[(size_t)p] + dim));
            J.fd.push_back(D ? std::vector<double>(D, D + dim) : std::vector<double>());
            J.fn.push_back(N ? std::vector<double>(N, N + dim) : std::vector<double>());
            J.fpar.push_back(J.par[(size_t)p]);
        };
        if (flagged) {
            // Without flags for this set nothing is held, and the ends are fitted like the other
            // samples.
            for (int p = 0; flagsets && flagsets[i] && p < counts[i]; ++p)
                if (flagsets[i][p])
                    fixed(p, J.dirs.empty() ? nullptr : J.dirs[(size_t)p],
                          J.nmls.empty() ? nullptr : J.nmls[(size_t)p]);
        } else {
            // Periodic outputs hold only the first point. For an end, kind 1 uses the given vector
            // as direction and kind 2 as normal; with any other kind just the point is held.
            for (int e = 0; e < (periodic ? 1 : 2); ++e) {
                const int kind = kinds && kinds[i] ? kinds[i][e] : 0;
                const double *v = vectors && vectors[i] ? vectors[i][e] : nullptr;
                fixed(e == 0 ? 0 : counts[i] - 1, kind == 1 ? v : nullptr,
                      kind == 2 ? v : nullptr);
            }
        }
    }
    const int r = fit_all(k, jobs, out, tol, atol, ntol, 3, 4, NO_CHANGE);
    if (r != 0)
        return r;
    to_mean_domain(k, out, jobs);
    return 0;
}

} // namespace

int nux_bs_cmp_lsq_fit_psets(int k, const int *counts, const double *const *const *sets,
                             const int *const *kinds, const double *const *const *vectors,
                             double tol, NUX_SPLINE **out)
{
    return psets(k, counts, sets, nullptr, nullptr, nullptr, kinds, vectors, adjust_tol(tol),
                 0.1, 0.1, out, false);
}

int nux_bs_cmp_lsq_fit_psets_dirs_nmls(int k, const int *counts,
                                       const double *const *const *sets,
                                       const double *const *const *dirsets,
                                       const double *const *const *nmlsets,
                                       const int *const *flagsets, double tol, double atol,
                                       double ntol, NUX_SPLINE **out)
{
    // Values below NUX_tol_dist, zero and negative ones included, mean that no limit was given and
    // are replaced by the default.
    if (atol < NUX_tol_dist)
        atol = 0.01745;
    if (ntol < NUX_tol_dist)
        ntol = 0.01745;
    return psets(k, counts, sets, dirsets, nmlsets, flagsets, nullptr, nullptr, adjust_tol(tol),
                 atol, ntol, out, true);
}

/* ---- small cubic and conic constructions ---- */

NUX_SPLINE *nux_Bez_cub_2pt_2dir(const double *P0, const double *T0, const double *P1,
                                 const double *T1, int d)
{
    if ((d != 2 && d != 3) || !P0 || !T0 || !P1 || !T1)
        return nullptr;
    /* closest points of P0 + s T0 and P1 - u T1 (their meeting point in 2D) */
    const double a = nux_v_dot(T0, T0, d), b = nux_v_dot(T0, T1, d), c = nux_v_dot(T1, T1, d);
    // e0 and e1 are the right-hand sides of the 2 by 2 system s a + u b = e0, s b + u c = e1,
    // which minimises the distance between the two points on the tangent lines.
    double e0 = 0.0, e1 = 0.0;
    for (int i = 0; i < d; ++i) {
        e0 += T0[i] * (P1[i] - P0[i]);
        e1 += T1[i] * (P1[i] - P0[i]);
    }
    // Vanishes for parallel tangents, where the system has no unique solution; the fallback
    // further down then takes over.
    const double det = a * c - b * b;
    double C1[3], C2[3];
    bool met = false;
    if (det > NUX_tol_machsqrt) {
        const double s = (e0 * c - b * e1) / det, u = (a * e1 - b * e0) / det;
        // Both distances must be clearly positive: the meeting point has to lie ahead of P0 and
        // behind P1, or the curve would leave an end against its tangent.
        if (s > NUX_tol_dist10 && u > NUX_tol_dist10) {
            met = true;
            for (int i = 0; i < d; ++i) {
                const double q0 = P0[i] + s * T0[i];
                // In the plane the lines really meet, so one point serves both sides. In space the
                // two closest points may differ.
                const double q1 = d == 2 ? q0 : P1[i] - u * T1[i];
                // Degree elevation of the parabola P0, q, P1. From (0,0) along (1,0) to (1,1)
                // along (0,1), s = u = 1 and q = (1,0), so C1 = (2/3, 0) and C2 = (1, 1/3).
                C1[i] = P0[i] / 3 + 2 * q0 / 3;
                C2[i] = P1[i] / 3 + 2 * q1 / 3;
            }
        }
    }
    if (!met) {
        // Fallback handles: a third of the chord times the tangent vectors, so their lengths count
        // as well. Coincident end points would give zero handles, hence the replacement by 1.
        double h = nux_v_dist(P0, P1, d) / 3;
        if (h < NUX_tol_dist)
            h = 1.0;
        for (int i = 0; i < d; ++i) {
            C1[i] = P0[i] + h * T0[i];
            C2[i] = P1[i] - h * T1[i];
        }
    }
    // M is the cubic at half its parameter range. The two chords through it give the length of the
    // knot interval, which is closer to the arc length than the single chord.
    double M[3];
    for (int i = 0; i < d; ++i)
        M[i] = (P0[i] + 3 * C1[i] + 3 * C2[i] + P1[i]) / 8;
    double L = nux_v_dist(P0, M, d) + nux_v_dist(M, P1, d);
    // The negated test also sends a NaN length to 1.
    if (!(L > NUX_tol_knot))
        L = 1.0;
    // Three equal knots at each end, the same layout that one_span() uses for degree 3.
    const double kn[6] = {0, 0, 0, L, L, L};
    double pts[12];
    for (int i = 0; i < d; ++i) {
        pts[i] = P0[i];
        pts[d + i] = C1[i];
        pts[2 * d + i] = C2[i];
        pts[3 * d + i] = P1[i];
    }
    int err = 0;
    NUX_SPLINE *bs = nux_bs_array(3, 1, kn, 0, pts, d, 0, &err);
    if (bs) {
        bs->ctype = NUX_BEZIER;
        nux_set_form_bs_invalid(bs);
    }
    return bs;
}

NUX_SPLINE *nux_bs_cnc_rr_bl(const double *P0, const double *T0, const double *P1,
                             const double *T1, int d, int *err)
{
    int dummy = 0;
    // Lets the code below write the result without testing whether the caller passed err.
    int *e = err ? err : &dummy;
    *e = 0;
    auto fail = [&](int code) -> NUX_SPLINE * {
        int st = 0;
        nux_error(1227, code, NUX_ERR_DEGENERATE, 2, &st);
        *e = code;
        return nullptr;
    };
    if (!P0 || !T0 || !P1 || !T1 || d < 2 || d > 3)
        return fail(1);
    const double tol = NUX_tol_mach;
    const double t00 = nux_v_dot(T0, T0, d), t11 = nux_v_dot(T1, T1, d);
    // Codes 1 and 2 tell which tangent vanishes; code 1 also stands for missing arguments or a
    // dimension other than 2 or 3. The checks come before the divisions by these lengths.
    if (t00 < tol)
        return fail(1);
    if (t11 < tol)
        return fail(2);
    double q[3], r[3], apex[3];
    const double t01 = nux_v_dot(T0, T1, d);
    for (int i = 0; i < d; ++i) {
        // q is the part of T0 perpendicular to T1, scaled by t11. Its dot product with T1 is zero,
        // which removes the unknown distance along T1 from the equation for the apex.
        q[i] = t11 * T0[i] - t01 * T1[i];
        r[i] = P1[i] - P0[i];
    }
    const double t0q = nux_v_dot(T0, q, d);
    // This product equals t00 t11 - t01 squared and vanishes for parallel tangents, which have no
    // apex.
    if (std::fabs(t0q) < tol)
        return fail(3);
    // Distance along T0 to the apex. From (0,0) along (1,0) to (1,1) along (0,1), q = (1,0) and
    // lam = 1, so the apex is (1,0).
    const double lam = nux_v_dot(r, q, d) / t0q;
    for (int i = 0; i < d; ++i)
        apex[i] = P0[i] + lam * T0[i];
    const double rl = nux_v_len(r, d);
    if (rl < tol)
        return fail(4);
    // The weight is the mean absolute cosine between the tangents and the chord. For that same
    // example it is (1 + 1) / (2 sqrt 2) = 0.707, the weight of a quarter circle.
    const double w = (std::fabs(nux_v_dot(T0, r, d)) / std::sqrt(t00) +
                      std::fabs(nux_v_dot(T1, r, d)) / std::sqrt(t11)) /
                     (2 * rl);
    // Reached when both tangents stand nearly at right angles to the chord, where the weight comes
    // close to zero.
    if (w < 0.0001)
        return fail(5);
    return nux_bs_conic_w1(P0, apex, P1, w, nullptr, nullptr, d, -1);
}

/* ---- similar splines: averaged knots, shape kept ---- */

namespace {

/* Domain knot doubles from node0 to noden, one per distinct value run. */
std::vector<NUX_CNODE *> span_nodes(NUX_SPLINE *bs)
{
    // Takes the last node of each run that shares one knot double, which is the node starting the
    // non-empty span. Thus entry i begins span i and the final entry is noden. Knots 0, 0.5, 0.5,
    // 1 give three nodes, with the second of the two at 0.5.
    std::vector<NUX_CNODE *> v;
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
        if (nd == bs->noden) {
            v.push_back(nd);
            break;
        }
        if (nd->next && nd->next->t != nd->t)
            v.push_back(nd);
    }
    return v;
}

std::vector<double> domain_values(NUX_SPLINE *bs)
{
    std::vector<double> v;
    for (NUX_CNODE *nd : span_nodes(bs))
        v.push_back(*nd->t);
    return v;
}

/* Spans of positive length only, n of them. */
bool only_nonempty_spans(NUX_SPLINE *bs)
{
    // Rejects shared doubles as well as separate doubles whose values do not increase. Callers
    // rely on this to match knot j of one spline with knot j of another.
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden; nd = nd->next)
        if (!nd->next || nd->next->t == nd->t || !(*nd->next->t > *nd->t))
            return false;
    return true;
}

inline bool periodic_bs(NUX_SPLINE *bs) { return nux_get_form_bs(bs) == 2; }

NUX_CNODE *nth(NUX_CNODE *nd, int i)
{
    // A positive i walks forward and a negative one backward; the result is null if the chain ends
    // first.
    for (; nd && i > 0; --i)
        nd = nd->next;
    for (; nd && i < 0; ++i)
        nd = nd->prev;
    return nd;
}

/* A knot of its own for nd with value v (shared doubles are left to
 * their other nodes). */
void own_knot(NUX_CNODE *nd, const NUX_CNODE *inner, double v)
{
    // Writing through a double shared with the inner neighbour would move that knot too, so such a
    // node is given a new one.
    if (!nd->t || nd->t == inner->t)
        nux_cnode_bld_t(nd, v);
    else
        *nd->t = v;
}

/* Unit tangent and point of bs at t from the side given (1 right, -1 left). */
/* Point and unit tangent of any one-parameter object of dimension dim (at
 * most 16): -1 the evaluation failed, 0 the tangent vanished, 1 done. */
int eval_point_tangent(void *obj, int dim, double t, int side, double *P, double *T)
{
    double D[16];
    double *out[2] = {P, D};
    if (nux_eval1_n(t, obj, side, 1, out) < 0)
        return -1;
    return nux_V_unit_eps(D, T, dim, NUX_tol_mach) != 0 ? 1 : 0;
}

bool point_tangent(NUX_SPLINE *bs, double t, int side, double *P, double *T)
{
    return eval_point_tangent(bs, bs->dim, t, side, P, T) == 1;
}

double density_of(double tol) { return tol > 1 ? 5.0 : 0.5 / std::sqrt(tol); }

/* Inserts a simple knot at x (periodic-aware); the number inserted. */
int add_simple(NUX_SPLINE *bs, double x)
{
    return periodic_bs(bs) ? nux_bsp_add_kn_eps(x, 1, bs, NUX_tol_knot)
                           : nux_bs_add_kn_eps(x, 1, bs, NUX_tol_knot);
}

/* True when bs has a knot within NUX_tol_knot of x. */
bool has_knot_near(NUX_SPLINE *bs, double x)
{
    // The band reaches 4 * NUX_tol_knot to either side, wider than the tolerance used for the
    // insertion itself.
    for (NUX_CNODE *nd : span_nodes(bs))
        if (std::fabs(*nd->t - x) <= 4 * NUX_tol_knot)
            return true;
    return false;
}

/* Midpoint pair: x into Q and y into R, both or neither. */
bool add_pair(NUX_SPLINE *Q, double x, NUX_SPLINE *R, double y)
{
    // Both splines are tested before either is touched. Q and R have to keep the same number of
    // spans, because later steps address their spans by a common index.
    if (has_knot_near(Q, x) || has_knot_near(R, y))
        return false;
    if (add_simple(Q, x) != 1)
        return false;
    if (add_simple(R, y) != 1)
        return false;
    return true;
}

} // namespace

/* Samples per non-empty span: arc length times the density, truncated and
 * clamped to [a, wide ? 100a : 10a], a = 2m for degrees above 2, else 6. */
static void span_counts(NUX_SPLINE *bs, double tol, bool wide, std::vector<int> &c)
{
    // tol must already have gone through adjust_tol(). At tolerance 0.01 and degree 3, a span of
    // length 10 gets 50 samples; one of length 100 asks for 500, which is cut to 60, or kept when
    // wide is set.
    const double density = density_of(tol);
    const int a = bs->m > 2 ? 2 * bs->m : 6;
    const int hi = wide ? 100 * a : 10 * a;
    c.clear();
    // The current node is moved to select the span being measured and put back at the end, so the
    // query leaves the spline as it was.
    NUX_CNODE *saved = bs->node;
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden; nd = nd->next) {
        if (nd->t == nd->next->t)
            continue;
        bs->node = nd;
        int flag = 0;
        double len = nux_len_sp(bs, 0.1, &flag);
        if (!(len >= 0.0))
            len = 1.0;
        const double x = std::fmin(len * density, 1e6);
        int k = (int)std::trunc(x);
        k = k < a ? a : (k > hi ? hi : k);
        // Empty spans leave no entry. Users therefore advance their index only on non-empty spans.
        c.push_back(k);
    }
    bs->node = saved;
}

/* The two exported span count queries: counts[] filled, their number. */
static int span_counts_out(NUX_SPLINE *bs, double tol, bool wide, int *counts)
{
    // counts needs room for one value per non-empty span. The result is 0 when the spline or the
    // array is missing.
    if (!bs || !bs->node0 || !counts)
        return 0;
    std::vector<int> c;
    span_counts(bs, adjust_tol(tol), wide, c);
    for (size_t i = 0; i < c.size(); ++i)
        counts[i] = c[i];
    return (int)c.size();
}

int nux_bs_span_sample_counts(NUX_SPLINE *bs, double tol, int *counts)
{
    return span_counts_out(bs, tol, false, counts);
}

int nux_bs_span_sample_counts_wide(NUX_SPLINE *bs, double tol, int *counts)
{
    return span_counts_out(bs, tol, true, counts);
}

void nux_bs_periodic_outer_knots(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return;
    const int m = bs->m;
    /* left: t(-i) = t(-i + 1) - (t(n - i + 1) - t(n - i)) */
    for (int i = 1; i <= m - 1; ++i) {
        // Works outward, because each new knot is measured from the one just set. With m = 3 and
        // domain knots 0, 1, 3, 4 the left side becomes -1, -3.
        NUX_CNODE *nd = nth(bs->node0, -i), *in = nth(bs->node0, -i + 1);
        NUX_CNODE *e1 = nth(bs->noden, -i + 1), *e0 = nth(bs->noden, -i);
        if (!nd || !in || !e1 || !e0)
            break;
        own_knot(nd, in, *in->t - (*e1->t - *e0->t));
    }
    for (int i = 1; i <= m - 1; ++i) {
        // Mirror image of the loop above: for the same knots the right side becomes 5, 7,
        // repeating the first spans after the end.
        NUX_CNODE *nd = nth(bs->noden, i), *in = nth(bs->noden, i - 1);
        NUX_CNODE *s1 = nth(bs->node0, i), *s0 = nth(bs->node0, i - 1);
        if (!nd || !in || !s1 || !s0)
            break;
        own_knot(nd, in, *in->t + (*s1->t - *s0->t));
    }
    nux_bs_changed(bs, NUX_CHG_DERIVED);
}

int nux_bs_set_knots_from_array(NUX_SPLINE *bs, const double *K)
{
    if (!bs || !K || !bs->node0)
        return 0;
    int moved = 0, j = 0;
    // K must hold one value per distinct domain knot, in rising order; neither is tested. Writing
    // through the shared double moves a repeated knot as a whole.
    for (NUX_CNODE *nd : span_nodes(bs)) {
        // Affects only the return value. The new value is stored even for a smaller move, so the
        // knots end up exactly equal to K.
        if (std::fabs(*nd->t - K[j]) > NUX_tol_knot)
            moved = 1;
        *nd->t = K[j++];
    }
    // The outer knots of a periodic spline are derived from its inner spans and have to follow
    // them.
    if (periodic_bs(bs))
        nux_bs_periodic_outer_knots(bs);
    nux_bs_changed(bs, NUX_CHG_DERIVED | NUX_CHG_BOX | NUX_CHG_FORM);
    return moved;
}

int nux_bs_copy_pw(const NUX_SPLINE *src, NUX_SPLINE *dst)
{
    if (!src || !dst || src->n != dst->n || src->m != dst->m || src->dim != dst->dim ||
        (src->rat != 0) != (dst->rat != 0))
        return 1;
    // A rational control point carries one more coordinate, its weight.
    const int pd = src->dim + (src->rat ? 1 : 0);
    NUX_CNODE *s = src->node0, *d = dst->node0;
    // Copies n + m control points. The knots are not compared, so one shape's control points can
    // be placed on different knots, which the refitting below makes use of.
    for (int i = 0; i < src->n + src->m && s && d; ++i, s = s->next, d = d->next)
        nux_V_copy(s->Pw, d->Pw, pd);
    nux_bs_changed(dst, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
    return 0;
}

double nux_bs_knot_map_dev(NUX_SPLINE *S, const double *sk, NUX_SPLINE *Q, const double *K,
                           int count)
{
    double worst = 0.0, A[16], B[16];
    for (int i = 0; i < count; ++i) {
        // The last knot is evaluated from the left, since the domain ends there. A failed
        // evaluation returns -1, so callers must test the sign before comparing.
        const int side = i + 1 == count ? -1 : 1;
        double *oa[1] = {A}, *ob[1] = {B};
        if (nux_eval1_n(sk[i], S, side, 0, oa) < 0 || nux_eval1_n(K[i], Q, side, 0, ob) < 0)
            return -1.0;
        worst = std::fmax(worst, nux_v_dist(A, B, S->dim));
    }
    return worst;
}

int nux_bs_refine_at_dev(NUX_SPLINE *S, const double *sk, NUX_SPLINE *Q, NUX_SPLINE *R,
                         const double *rk, const double *K, int n, double threshold)
{
    const bool per = periodic_bs(Q);
    // In a periodic spline the closing knot n is checked too, and may split the span before it.
    const int last = per ? n : n - 1;
    int inserted = 0;
    bool left_done = false;
    double A[16], B[16];
    for (int i = 1; i <= last; ++i) {
        const int side = i == n ? -1 : 1;
        double *oa[1] = {A}, *ob[1] = {B};
        // A failed evaluation is treated like a deviation within the threshold: no knot is
        // inserted.
        if (nux_eval1_n(sk[i], S, side, 0, oa) < 0 || nux_eval1_n(K[i], Q, side, 0, ob) < 0 ||
            nux_v_dist(A, B, S->dim) <= threshold) {
            left_done = false;
            continue;
        }
        // left_done says that the previous knot has already split this span. With knots 0, 1, 2, 3
        // and deviations at 1 and 2, knot 1 inserts 0.5 and 1.5, and knot 2 adds just 2.5.
        if (!left_done && add_pair(Q, 0.5 * (K[i - 1] + K[i]), R, 0.5 * (rk[i - 1] + rk[i])))
            ++inserted;
        left_done = false;
        if (i < n && add_pair(Q, 0.5 * (K[i] + K[i + 1]), R, 0.5 * (rk[i] + rk[i + 1]))) {
            ++inserted;
            left_done = true;
        }
    }
    // Q starts again from the control points of R, which now has equally many; both splines gained
    // their knots in pairs.
    if (inserted)
        nux_bs_copy_pw(R, Q);
    return inserted;
}

// Returns 1 when Q is within tol, 0 when it is not yet, -1 for unusable input or a failed
// evaluation or intersection, and -2 when the fit fails. On 0, failing spans were split where
// possible, so a further call has more freedom.
int nux_bs_refit_along_normals(NUX_SPLINE *Q, NUX_SPLINE *R, double tol)
{
    if (!Q || !R || !Q->node0 || !R->node0 || Q->dim != R->dim || Q->dim > 16)
        return -1;
    tol = adjust_tol(tol);
    const int d = R->dim;
    std::vector<int> counts;
    span_counts(R, tol, true, counts);
    struct Sample {
        // Holds copies, as the buffers P and T are overwritten at the next sample.
        std::vector<double> P, T;
        double t;
    };
    std::vector<Sample> kept;
    double P[16], T[16], X[16], Xk[16];
    const double r0 = *R->node0->t, r1 = *R->noden->t;
    const double q0 = *Q->node0->t, q1 = *Q->noden->t;
    if (!point_tangent(R, r0, 1, P, T))
        return -1;
    nux_eval1_0(q0, Q, X);
    std::vector<double> P0(P, P + d), T0(T, T + d);
    // tk is the last accepted parameter on Q, tg the base of the next guess, and step the last
    // accepted increment.
    double tk = q0, tg = q0, step = 0.0;
    std::vector<double> Pk(P, P + d);
    nux_V_copy(X, Xk, d);
    std::vector<int> failing;
    int span = 0;
    for (NUX_CNODE *nd = R->node0; nd && nd != R->noden; nd = nd->next) {
        if (nd->t == nd->next->t)
            continue;
        const int c = counts[(size_t)span];
        const double a = *nd->t, b = *nd->next->t;
        bool fail = false;
        for (int i = 1; i <= c; ++i) {
            const double s = i == c ? b : a + i * (b - a) / c;
            if (!point_tangent(R, s, i == c ? -1 : 1, P, T))
                return -1;
            double t = tg + step;
            if (t > q1)
                t = q1;
            // Meets Q with the plane through P perpendicular to the tangent of R. t goes in as the
            // guess and comes back as the parameter found, with its point in X.
            if (nux_x_ebs_pln_it(Q, &t, P, T, X, 0.1 * NUX_tol_dist) <= 0)
                return -1;
            // A sample is refused if Q advanced more than 1.5 times as far as R since the last
            // accepted one, or if the parameter ran backward. The guess still moves on, while the
            // reference points stay at the accepted sample.
            if (nux_v_dist(X, Xk, d) > 1.5 * nux_v_dist(P, Pk.data(), d) || t < tk) {
                tg = tg + step;
                fail = true;
                continue;
            }
            // Too far away but in the right order: the span is marked for splitting, and the
            // sample is kept because the fit needs it to pull Q closer.
            if (nux_v_dist(X, P, d) > tol)
                fail = true;
            step = t - tk;
            tk = tg = t;
            Pk.assign(P, P + d);
            nux_V_copy(X, Xk, d);
            kept.push_back({std::vector<double>(P, P + d), std::vector<double>(T, T + d), t});
        }
        if (fail)
            failing.push_back(span);
        ++span;
    }
    /* a simple knot in the middle of each failing span, in R and in Q */
    for (size_t f = failing.size(); f-- > 0;) {
        // Runs from the last failing span to the first, so that an insertion does not shift the
        // indices still to come. With spans 1 and 3 failing, splitting 1 first would turn 3 into
        // 4.
        const int i = failing[f];
        NUX_CNODE *rs = span_nodes(R)[(size_t)i], *qs = span_nodes(Q)[(size_t)i];
        const double rm = 0.5 * (*rs->t + *rs->next->t), qm = 0.5 * (*qs->t + *qs->next->t);
        add_pair(Q, qm, R, rm);
    }
    /* the fit: kept samples soft, R's ends exact */
    std::vector<const double *> pts;
    std::vector<double> par;
    for (const Sample &s : kept) {
        pts.push_back(s.P.data());
        par.push_back(s.t);
    }
    const bool per = periodic_bs(Q);
    double Pe[16], Te[16];
    if (!point_tangent(R, r1, -1, Pe, Te))
        return -1;
    // The ends come from R, the shape to be kept, while their parameters come from Q. A periodic
    // spline passes the count 1 and so holds just the start.
    const double *hp[2] = {P0.data(), Pe}, *ht[2] = {T0.data(), Te};
    const double hpar[2] = {*Q->node0->t, *Q->noden->t};
    const int r = nux_bs_lsq_fit_3(Q, (int)pts.size(), pts.data(), nullptr, nullptr, par.data(),
                                   per ? 1 : 2, hp, ht, nullptr, hpar, 0.0001, 0.0);
    if (r != 0)
        return -2;
    /* within tolerance when every kept inner sample lies within tol of Q
     * across its tangent */
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
        const Sample &s = kept[i];
        // Removes the part of the deviation along the tangent, since sliding along the curve does
        // not alter its shape. A deviation (3, 4) with tangent (1, 0) counts as 4.
        nux_eval1_0(s.t, Q, X);
        double v[16];
        nux_V_AmB(X, s.P.data(), v, d);
        const double along = nux_v_dot(v, s.T.data(), d);
        for (int q = 0; q < d; ++q)
            v[q] -= along * s.T[(size_t)q];
        if (nux_v_len(v, d) > tol)
            return 0;
    }
    return 1;
}

// Returns 2 when the knots of S already match K or the deviation at them ends within dev, 1 when
// just the shape is within tol, 0 when the span limit was reached, -1 or -2 on failure. For
// results of 0 and above *out is a new spline owned by the caller; otherwise it is null.
int nux_bs_refit_to_knots(NUX_SPLINE *S, const double *K, double tol, double dev,
                          NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!S || !K || !out || !S->node0)
        return -1;
    tol = adjust_tol(tol);
    double threshold = dev;
    // A dev this small demands no deviation at the knots: refinement then starts at 2 tol, and the
    // final comparison uses 0.
    if (dev < NUX_tol_dist) {
        dev = 0.0;
        threshold = 2 * tol;
    }
    const std::vector<double> sk = domain_values(S);
    const int n = (int)sk.size() - 1;
    // Bounds the loop below: refinement stops once there are more than 128 spans for each original
    // one.
    const int limit = 128 * n + 1;
    NUX_SPLINE *Q = nux_bs_copy(S, nullptr, nullptr);
    if (!Q)
        return -1;
    Q->next = Q->prev = Q;
    // No knot moved by more than NUX_tol_knot, so the copy already is the answer.
    if (!nux_bs_set_knots_from_array(Q, K)) {
        *out = Q;
        return 2;
    }
    // R keeps the knots and shape of S and is refined in step with Q, so it can supply unaltered
    // control points for Q in every turn.
    NUX_SPLINE *R = nux_bs_copy(S, nullptr, nullptr);
    if (!R) {
        nux_delete(&Q);
        return -1;
    }
    R->next = R->prev = R;
    int result = 0;
    while (Q->n < limit) {
        // Discards the previous fit but keeps the knots gained, so the errors of one turn do not
        // build up in the next. sk and K go on describing the original knots.
        nux_bs_copy_pw(R, Q);
        nux_bs_refine_at_dev(S, sk.data(), Q, R, sk.data(), K, n, threshold);
        const int r = nux_bs_refit_along_normals(Q, R, tol);
        if (r < 0) {
            nux_delete(&Q);
            nux_delete(&R);
            return -2;
        }
        if (r > 0) {
            result = 1;
            break;
        }
    }
    if (result == 1) {
        const double md = nux_bs_knot_map_dev(S, sk.data(), Q, K, n + 1);
        if (md >= 0.0 && md <= dev)
            result = 2;
    }
    nux_delete(&R);
    *out = Q;
    return result;
}

int nux_bs_knots_union(int k, NUX_SPLINE **bs)
{
    if (k < 1 || !bs || !bs[0])
        return 0;
    // Gives the first distinct knot above x, or the domain end when there is none.
    auto next_after = [](NUX_SPLINE *s, double x) {
        for (NUX_CNODE *nd : span_nodes(s))
            if (*nd->t > x)
                return *nd->t;
        return *s->noden->t;
    };
    int inserted = 0;
    // Start and end are read from the first spline, so the splines must share their domain.
    double a = *bs[0]->node0->t;
    const double end = *bs[0]->noden->t;
    for (;;) {
        // Sweeps upward to the nearest knot in any spline and gives it to those lacking it. Knots
        // 0, 1, 2 and 0, 1.5, 2 first pass 1 to the second spline, then 1.5 to the first. Knots
        // within NUX_tol_knot of the current one count as already handled.
        double b = next_after(bs[0], a + NUX_tol_knot);
        for (int i = 1; i < k; ++i)
            b = std::fmin(b, next_after(bs[i], a + NUX_tol_knot));
        if (b >= end - NUX_tol_knot)
            break;
        for (int i = 0; i < k; ++i)
            if (next_after(bs[i], a + NUX_tol_knot) > b + NUX_tol_knot)
                inserted += add_simple(bs[i], b);
        a = b;
    }
    return inserted;
}

// Returns 0 on success, 5 when the outputs are usable but one missed the tolerance, 1 or 2 for
// unsuitable input and 3 for a failed refit, after which no output remains. The inputs are
// modified: their domains are changed to the averaged one.
int nux_bs_cmp_lsq_fit_sim_bs(int k, NUX_SPLINE **in, double tol, NUX_SPLINE **out)
{
    if (k < 2 || !in || !out)
        return 1;
    for (int i = 0; i < k; ++i)
        out[i] = nullptr;
    for (int i = 0; i < k; ++i)
        if (!in[i] || !in[i]->node0 || in[i]->dim != in[0]->dim || in[i]->m != in[0]->m ||
            in[i]->dim > 16)
            return 1;
    if (periodic_bs(in[0]))
        for (int i = 1; i < k; ++i)
            if (!periodic_bs(in[i]))
                return 1;
    for (int i = 0; i < k; ++i)
        if (!only_nonempty_spans(in[i]) || in[i]->n != in[0]->n)
            return 2;
    const int n = in[0]->n;
    std::vector<double> K((size_t)n + 1, 0.0);
    for (int i = 0; i < k; ++i) {
        const std::vector<double> v = domain_values(in[i]);
        // Averages the raw knot values, so it has to run before the domains change. Knots 0, 1, 4
        // and 0, 3, 4 give 0, 2, 4.
        for (int j = 0; j <= n; ++j)
            K[(size_t)j] += v[(size_t)j] / k;
    }
    // Gives the inputs the end values of K, so that the refit moves just the inner knots.
    for (int i = 0; i < k; ++i)
        nux_bs_chv_ln(in[i], K[0], K[(size_t)n]);
    bool shortOfTol = false;
    for (int i = 0; i < k; ++i) {
        const int r = nux_bs_refit_to_knots(in[i], K.data(), tol, 100 * tol, &out[i]);
        if (r < 0) {
            for (int j = 0; j < k; ++j)
                if (out[j])
                    nux_delete(&out[j]);
            return 3;
        }
        // A refit that ran into its span limit keeps its result, but the
        // caller must learn that the tolerance was not met.
        if (r == 0)
            shortOfTol = true;
    }
    // The refits may have split different spans, so the outputs need each other's knots before
    // they share one vector.
    nux_bs_knots_union(k, out);
    return shortOfTol ? 5 : 0;
}

/* ---- compatible fit with averaged knot positions ---- */

namespace {

/* The piecewise-quadratic parameter map taking U(j) to A(j) with a
 * continuous slope: a 1D degree-2 spline on U and the midpoints. */
NUX_SPLINE *knot_map(const std::vector<double> &U, const std::vector<double> &A)
{
    // U must be strictly increasing and the steps of A nonzero, as both are divided by below.
    const int n = (int)U.size() - 1;
    std::vector<double> kn, cv;
    kn.push_back(U[0]);
    kn.push_back(U[0]);
    for (int j = 0; j < n; ++j) {
        kn.push_back(0.5 * (U[(size_t)j] + U[(size_t)j + 1]));
        kn.push_back(U[(size_t)j + 1]);
    }
    kn.push_back(U[(size_t)n]);
    if (n == 1) {
        // With a single span the control values lie on a straight line, so the map is linear.
        cv = {A[0], 0.75 * A[0] + 0.25 * A[1], 0.25 * A[0] + 0.75 * A[1], A[1]};
    } else {
        std::vector<double> before((size_t)n), after((size_t)n);
        for (int j = 1; j < n; ++j) {
            // before and after are the control values on either side of knot j. Their distances
            // from A(j) are in the ratio rho, which makes the slope continuous and the value there
            // A(j).
            const double rho = (U[(size_t)j + 1] - U[(size_t)j]) / (U[(size_t)j] - U[(size_t)j - 1]);
            const double hl = A[(size_t)j] - A[(size_t)j - 1], hr = A[(size_t)j + 1] - A[(size_t)j];
            // Takes the flatter neighbouring slope so that the map keeps rising. For U = 0, 0.5, 1
            // and A = 0, 0.2, 1, rho is 1 and hr / hl is 4, so before = 0.15 and after = 0.25.
            if (hr / hl <= rho) {
                after[(size_t)j] = A[(size_t)j] + hr / 4;
                before[(size_t)j] = A[(size_t)j] - (hr / 4) / rho;
            } else {
                before[(size_t)j] = A[(size_t)j] - hl / 4;
                after[(size_t)j] = A[(size_t)j] + (hl / 4) * rho;
            }
        }
        cv.push_back(A[0]);
        // A third of the way to the next control value makes the first piece straight; the last
        // piece is treated alike.
        cv.push_back(A[0] + (before[1] - A[0]) / 3);
        for (int j = 1; j < n; ++j) {
            cv.push_back(before[(size_t)j]);
            cv.push_back(after[(size_t)j]);
        }
        const double Rv = after[(size_t)n - 1];
        cv.push_back(A[(size_t)n] - (A[(size_t)n] - Rv) / 3);
        cv.push_back(A[(size_t)n]);
    }
    int err = 0;
    return nux_bs_array(2, 2 * n, kn.data(), 0, cv.data(), 1, 0, &err);
}

} // namespace

// Returns 0 on success, 1 or 2 for unsuitable input, 3 or 4 for a failed first fit or refit. A
// failure after the outputs were reset deletes those created and leaves null entries.
int nux_bs_cmp_lsq_fit_avg_kn(int k, NUX_SPLINE **in, double tol, NUX_SPLINE **out)
{
    if (k < 1 || !in || !out)
        return 1;
    for (int i = 0; i < k; ++i)
        if (!in[i] || !in[i]->node0 || in[i]->dim != in[0]->dim || in[i]->m != in[0]->m ||
            in[i]->dim > 16 || periodic_bs(in[i]) != periodic_bs(in[0]))
            return 1;
    for (int i = 0; i < k; ++i)
        if (!only_nonempty_spans(in[i]) || in[i]->n != in[0]->n)
            return 2;
    for (int i = 0; i < k; ++i)
        out[i] = nullptr;
    tol = adjust_tol(tol);
    const int n = in[0]->n, m = in[0]->m, dim = in[0]->dim;
    const bool per = periodic_bs(in[0]);
    /* the largest sample count of each span over the inputs */
    std::vector<int> counts((size_t)n, 0), c;
    for (int i = 0; i < k; ++i) {
        span_counts(in[i], tol, false, c);
        // Using the same number of samples for span j of every input gives the inputs equal weight
        // there.
        for (int j = 0; j < n && j < (int)c.size(); ++j)
            counts[(size_t)j] = std::max(counts[(size_t)j], c[(size_t)j]);
    }
    std::vector<Job> jobs((size_t)k);
    std::vector<std::vector<double>> U((size_t)k);
    std::vector<std::vector<size_t>> knot_sample((size_t)k);
    std::vector<double> A((size_t)n + 1, 0.0);
    for (int i = 0; i < k; ++i) {
        Job &J = jobs[(size_t)i];
        J.dim = dim;
        NUX_SPLINE *bs = in[i];
        double P[16];
        const std::vector<NUX_CNODE *> sn = span_nodes(bs);
        nux_eval1_0(*sn[0]->t, bs, P);
        J.add(P, 0.0);
        knot_sample[(size_t)i].push_back(0);
        for (int j = 0; j < n; ++j) {
            const double t0 = *sn[(size_t)j]->t, t1 = *sn[(size_t)j + 1]->t;
            const int cj = counts[(size_t)j];
            for (int s = 1; s <= cj; ++s) {
                const double t = s == cj ? t1 : t0 + s * (t1 - t0) / cj;
                double *o[1] = {P};
                nux_eval1_n(t, bs, s == cj ? -1 : 1, 0, o);
                J.add(P, 0.0);
            }
            // Remembers which sample sits on knot j + 1, so that its chord-length parameter can be
            // read later.
            knot_sample[(size_t)i].push_back(J.par.size() - 1);
        }
        J.finish_points();
        J.chord();
        // U holds the chord-length positions of this input's own knots and A their mean over the
        // inputs. Positions 0.2 and 0.4 average to 0.3.
        for (size_t s : knot_sample[(size_t)i])
            U[(size_t)i].push_back(J.par[s]);
        for (int j = 0; j <= n; ++j)
            A[(size_t)j] += U[(size_t)i][(size_t)j] / k;
    }
    // Sets the ends exactly, as the sum of k rounded shares may miss 1.
    A[0] = 0.0;
    A[(size_t)n] = 1.0;
    auto fail = [&](int code) {
        for (int i = 0; i < k; ++i)
            if (out[i])
                nux_delete(&out[i]);
        return code;
    };
    for (int i = 0; i < k; ++i) {
        Job &J = jobs[(size_t)i];
        /* sample parameters onto the averaged knots */
        NUX_SPLINE *map = knot_map(U[(size_t)i], A);
        if (!map)
            return fail(1);
        for (size_t s = 0; s < J.par.size(); ++s) {
            double v = 0.0;
            nux_eval_bs_0(J.par[s], map, &v);
            // Clamped because rounding could carry a value just outside the output's domain.
            J.par[s] = std::fmin(1.0, std::fmax(0.0, v));
        }
        nux_delete(&map);
        for (int j = 0; j <= n; ++j) {
            const size_t s = knot_sample[(size_t)i][(size_t)j];
            // Overwrites the mapped value, so that the knot samples lie exactly on the averaged
            // knots.
            J.par[s] = A[(size_t)j];
            if (per && j == n)
                continue;
            // Every input knot is held as a point, but only the two ends get a tangent; for inner
            // knots T stays empty and is passed as null.
            J.fp.push_back(std::vector<double>(J.pts[s], J.pts[s] + dim));
            std::vector<double> T;
            if (j == 0)
                T = unit_tangent(in[i], *in[i]->node0->t, 1);
            else if (j == n)
                T = unit_tangent(in[i], *in[i]->noden->t, -1);
            J.fd.push_back(T);
            J.fpar.push_back(A[(size_t)j]);
        }
        /* the output: degree m, n spans, the averaged knots */
        out[i] = nux_bld_bs(dim, nullptr, nullptr, 0, m, n, 0, per ? 2 : 0);
        if (!out[i])
            return fail(1);
        nux_set_bs_unif_kn(0.0, 1.0, out[i]);
        // Replaces the uniform knots by the averaged ones. The spline was built with n spans,
        // matching the n + 1 values of A.
        nux_bs_set_knots_from_array(out[i], A.data());
        out[i]->node = out[i]->node0;
    }
    const int r = fit_all(k, jobs, out, tol, 0.1, 0.1, 3, 4, NO_CHANGE);
    if (r != 0)
        return fail(r);
    to_mean_domain(k, out, jobs);
    return 0;
}

/* ---- a pair of trimming edges seen from their faces ---- */

namespace {

/* The parts of a trimming edge the fit reads; false when one is missing or
 * of the wrong dimension. */
struct EdgeView {
    // These pointers are borrowed from the topology. view_edge() fills them, and they are not to
    // be deleted.
    NUX_TEDGE *te = nullptr;
    NUX_FACE *face = nullptr;
    void *srf = nullptr;
    void *edge = nullptr;
};

int dim_of(void *obj)
{
    if (!obj)
        return -1;
    switch (nux_id_object(obj)) {
    case NUX_SPLINE_ID: return static_cast<NUX_SPLINE *>(obj)->dim;
    case NUX_CURVE_ID: return static_cast<NUX_CURVE *>(obj)->dim;
    case NUX_SURFACE_ID: return static_cast<NUX_SURFACE *>(obj)->dim;
    default: return nux_dim(obj);
    }
}

bool view_edge(NUX_TEDGE *te, EdgeView &v)
{
    v.te = te;
    v.face = te->owner ? te->owner->owner : nullptr;
    v.srf = v.face ? v.face->srf : nullptr;
    v.edge = nux_edge_of_te(te); /* a twin without a curve of its own shares its twin's */
    if (!v.srf || !v.edge || !te->pedge)
        return false;
    const int id = nux_id_object(v.edge);
    if (id != NUX_CURVE_ID && id != NUX_SPLINE_ID)
        return false;
    // Requires a curve in space, its counterpart in the plane and a surface in space, since
    // sample_edge() evaluates the second through the third.
    return dim_of(v.edge) == 3 && dim_of(te->pedge) == 2 && dim_of(v.srf) == 3 &&
           nux_child((unsigned)nux_id_object(v.srf), NUX_POB2_ID);
}

/* The edge's 3D curve as a curve of its own. */
NUX_CURVE *edge_copy(void *edge)
{
    // A spline is wrapped so that the caller can handle either kind as a curve. The copy belongs
    // to the caller, who may reverse it without touching the edge.
    void *c = nux_copy(edge);
    if (!c)
        return nullptr;
    if (nux_id_object(c) == NUX_SPLINE_ID)
        return nux_crv_bs(static_cast<NUX_SPLINE *>(c));
    return static_cast<NUX_CURVE *>(c);
}

/* A vanishing end tangent stays a zero vector, as for spline inputs. */
bool point_tangent_obj(void *obj, double t, int side, double *P, std::vector<double> &T)
{
    T.assign(3, 0.0);
    // Accepts a vanished tangent, result 0, and refuses just a failed evaluation.
    return eval_point_tangent(obj, 3, t, side, P, T.data()) >= 0;
}

/* Samples of the surface image of the pedge along the copied 3D curve:
 * the copy's start, then per non-empty span the span's sample parameters
 * mapped back to the pedge (negated when the copy runs against it). */
bool sample_edge(const EdgeView &v, NUX_CURVE *crv, bool reversed, double tol, Job &J)
{
    J.dim = 3;
    double dom[2];
    if (nux_domain(crv, dom) < 0)
        return false;
    std::vector<double> T0, T1;
    double P0[3], P1[3];
    if (!point_tangent_obj(crv, dom[0], 1, P0, T0) || !point_tangent_obj(crv, dom[1], -1, P1, T1))
        return false;
    J.add(P0, 0.0);
    // revedge and the reversal of the copy each flip the direction, and two flips cancel. With
    // just one of them set, parameter 2 on the copy is read at -2 on the pedge.
    const double sign = (v.te->revedge != 0) == reversed ? 1.0 : -1.0;
    bool ok = true;
    // The splines of the curve form a ring, so the loop ends on returning to the first one.
    NUX_SPLINE *bs = crv->bs0;
    do {
        std::vector<int> counts;
        span_counts(bs, tol, false, counts);
        size_t k = 0;
        for (NUX_CNODE *nd = bs->node0; ok && nd && nd != bs->noden; nd = nd->next) {
            if (nd->t == nd->next->t)
                continue;
            const int c = counts[k++];
            const double a = *nd->t, b = *nd->next->t;
            for (int i = 1; i <= c && ok; ++i) {
                const double s = i == c ? b : a + i * (b - a) / c;
                double uv[3], S[3];
                // The sample is the pedge's point carried through the surface, so the fit follows
                // the face rather than the 3D curve.
                ok = nux_eval1_0(sign * s, v.te->pedge, uv) >= 0 &&
                     nux_eval2_0(uv[0], uv[1], v.srf, S) >= 0;
                if (ok)
                    J.add(S, 0.0);
            }
        }
        bs = bs->next;
    } while (ok && bs && bs != crv->bs0);
    if (!ok)
        return false;
    J.finish_points();
    J.chord();
    // The held ends and tangents come from the 3D curve, unlike the samples between them.
    J.fp.push_back(std::vector<double>(P0, P0 + 3));
    J.fd.push_back(T0);
    J.fpar.push_back(0.0);
    J.fp.push_back(std::vector<double>(P1, P1 + 3));
    J.fd.push_back(T1);
    J.fpar.push_back(1.0);
    return true;
}

} // namespace

// te[1] may be null, and then a single edge is fitted. Returns 1 for unusable input, 2 for
// incompatible given outputs, 3 when sampling or a first fit fails and 4 when a refit fails.
int nux_bs_pair_cmp_lsq_fit_te(struct nux_tedge **te, double tol, int m, NUX_SPLINE **out)
{
    if (m < 1 || !te || !te[0] || !out)
        return 1;
    const int k = te[1] ? 2 : 1;
    EdgeView views[2];
    for (int i = 0; i < k; ++i)
        if (!view_edge(te[i], views[i]))
            return 1;
    const bool given = out[0] != nullptr;
    if (given && out[0]->dim != 3)
        return 1;
    if (given && !compatible_outputs(k, out))
        return 2;
    tol = adjust_tol(tol);
    /* Seen from the first face the copy runs against the loop, from the
     * second along it, so that both run the same way in space. */
    NUX_CURVE *copies[2] = {nullptr, nullptr};
    bool reversed[2] = {false, false};
    // Common exit once copies may exist: the curve copies are deleted on success too, the outputs
    // only on failure and only if they were created here.
    auto finish = [&](int code) {
        for (int i = 0; i < k; ++i)
            if (copies[i])
                nux_delete(&copies[i]);
        if (code != 0 && !given)
            for (int i = 0; i < k; ++i)
                if (out[i])
                    nux_delete(&out[i]);
        return code;
    };
    for (int i = 0; i < k; ++i) {
        copies[i] = edge_copy(views[i].edge);
        if (!copies[i] || !copies[i]->bs0)
            return finish(1);
        const bool same = views[i].face->flipnorm == views[i].te->revedge;
        // With equal flipnorm and opposite revedge, the first edge gives same = true and the
        // second false, so both copies are reversed and still run alike.
        reversed[i] = i == 0 ? same : !same;
        if (reversed[i])
            nux_crv_rev_dir(copies[i]);
    }
    if (!given) {
        for (int i = 0; i < k; ++i)
            if (!(out[i] = one_span(3, m)))
                return finish(1);
    } else {
        for (int i = 0; i < k; ++i)
            nux_bs_chv_ln(out[i], 0.0, 1.0);
    }
    std::vector<Job> jobs((size_t)k);
    for (int i = 0; i < k; ++i)
        if (!sample_edge(views[i], copies[i], reversed[i], tol, jobs[(size_t)i]))
            return finish(3);
    const int r = fit_all(k, jobs, out, tol, 0.1, 0.1, 3, 4, NO_CHANGE);
    if (r != 0)
        return finish(r);
    // Comes last, since the fits and held ends use parameters on [0, 1].
    to_mean_domain(k, out, jobs);
    return finish(0);
}
