// Procedural interface: simple-knot and uniform templates, and refits of a
// surface from samples through the kernel's point-set fit.
#include "NurbsKernel/C/interface/nux_nuxirefit.h"

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/fitting/nux_sample.h"
#include "NurbsKernel/C/fitting/nux_srfrefit.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"

#include <cmath>
#include <vector>

namespace {

double nuxirefit_density(double tol) { return 0.5 / std::sqrt(tol > 0.0 ? tol : 1e-12); }

// Steps du nodes in u, then dv nodes in v. Returns null when the grid ends first, which is why the
// loops over boundary nodes test the node as well as the count.
NUX_SNODE *nuxirefit_walk(NUX_SNODE *n, int du, int dv)
{
    for (; n && du > 0; --du)
        n = n->unext;
    for (; n && dv > 0; --dv)
        n = n->vnext;
    return n;
}

// First control point of a boundary row (0, 2) or column (3, 1), the step
// along it and its length.
NUX_SNODE *nuxirefit_side(NUX_SURFACE *s, int b, int *along_u, int *count)
{
    // Control points per direction are spans plus degree: degree 3 with 2 spans gives 5.
    const int cu = s->nu + s->mu, cv = s->nv + s->mv;
    *along_u = (b == 0 || b == 2) ? 1 : 0;
    *count = *along_u ? cu : cv;
    // Side 0 lies at the v start, 2 at the v end, 3 at the u start and 1 at the u end. Sides 0 and
    // 3 therefore both begin at node0.
    switch (b) {
    case 0:
    case 3:
        return s->node0;
    case 2:
        return nuxirefit_walk(s->node0, 0, cv - 1);
    default:
        return nuxirefit_walk(s->node0, cu - 1, 0);
    }
}

// Takes the along_u value set by nuxirefit_side, so one loop serves rows and columns alike.
NUX_SNODE *nuxirefit_next(NUX_SNODE *n, int along_u) { return along_u ? n->unext : n->vnext; }

// Sets every control point of a boundary of t (non-rational) to P.
void nuxirefit_set_side(NUX_SURFACE *t, int b, const double *P)
{
    // Used for poles, where the whole side collapses into one point. Only the three coordinates
    // are written, never a weight.
    int along = 0, count = 0;
    NUX_SNODE *n = nuxirefit_side(t, b, &along, &count);
    for (int i = 0; n && i < count; ++i, n = nuxirefit_next(n, along))
        for (int c = 0; c < 3; ++c)
            n->Pw[c] = P[c];
    // The helpers here make this call after every direct write to control points or knots; keep it
    // when adding another such write.
    nux_boxdel(t);
}

// Real coordinates of a surface control point.
void nuxirefit_real(const NUX_SURFACE *s, const NUX_SNODE *n, double *P)
{
    const bool rat = s->ratu || s->ratv;
    // The weight is stored right behind the coordinates, at index dim.
    const double w = rat ? n->Pw[s->dim] : 1.0;
    // A negative rational flag marks coordinates stored multiplied by the weight, so they are
    // divided here: (2, 4, 6) with weight 2 becomes (1, 2, 3). With a positive flag they are taken
    // as they stand. A zero weight skips the division, and coordinates beyond dim become 0.
    const bool homog = s->ratu < 0 || s->ratv < 0;
    for (int c = 0; c < 3; ++c)
        P[c] = c < s->dim ? (homog && w != 0.0 ? n->Pw[c] / w : n->Pw[c]) : 0.0;
}

// The input's iso spline along boundary b.
NUX_SPLINE *nuxirefit_iso(NUX_SURFACE *s, int b)
{
    // Sides 0 and 2 hold v constant and sides 3 and 1 hold u constant, each at an end of the
    // domain. The caller deletes the returned spline.
    double u[2], v[2];
    nux_dom_def_srf(s, u, v);
    switch (b) {
    case 0:
        return nux_bs_srf_v(v[0], s, nullptr);
    case 2:
        return nux_bs_srf_v(v[1], s, nullptr);
    case 3:
        return nux_bs_srf_u(u[0], s, nullptr);
    default:
        return nux_bs_srf_u(u[1], s, nullptr);
    }
}

// Fits the template's boundary b to samples of the input's boundary spline
// and copies its control points in. 0; 1 no iso spline; 2 the fit failed.
int nuxirefit_fit_side(NUX_SURFACE *s, NUX_SURFACE *t, int b, double tol)
{
    NUX_SPLINE *iso = nuxirefit_iso(s, b);
    if (!iso)
        return 1;
    // The same boundary of the template supplies the knots and degree for the fit. The fit changes
    // this extracted spline, so its control points have to be copied back into t afterwards.
    NUX_SPLINE *tb = nuxirefit_iso(t, b);
    if (!tb) {
        nux_delete(&iso);
        return 1;
    }
    const double dens = nuxirefit_density(tol);
    // Least number of samples per span: twice the degree, but 6 for degrees below 3. Degree 5
    // gives 10. Ten times this number is the upper limit.
    const int mm = iso->m >= 3 ? 2 * iso->m : 6;
    std::vector<double> pts, par;
    double P[3] = {0, 0, 0};
    // The start point is stored once here. Each span then adds only its samples after its own
    // start, so no parameter appears twice where spans meet.
    const double t0 = *iso->node0->t;
    nux_eval1_0(t0, iso, P);
    pts.insert(pts.end(), P, P + 3);
    par.push_back(t0);
    for (NUX_CNODE *nd = iso->node0; nd && nd != iso->noden; nd = nd->next) {
        const double a = *nd->t, e = *nd->next->t;
        // Multiple knots leave empty spans, which would only repeat a sample.
        if (!(e > a))
            continue;
        // nux_len_sp gets no span argument; the span to measure is selected through iso->node.
        iso->node = nd;
        int flag = 0;
        double len = nux_len_sp(iso, 0.1, &flag);
        // A span whose length cannot be measured, or is zero, is sampled as if it had length 1.
        if (flag || !(len > 0.0))
            len = 1.0;
        int n = (int)(len * dens);
        // For a cubic the count stays within 6 and 60. At tolerance 0.01 a span of length 2 gets
        // 10 samples, and one of length 0.5 is raised from 2 to 6.
        n = n < mm ? mm : (n > 10 * mm ? 10 * mm : n);
        for (int j = 1; j <= n; ++j) {
            // The last sample takes the knot value itself, so rounding cannot push it off the span
            // end.
            const double x = j == n ? e : a + j * (e - a) / n;
            nux_eval1_0(x, iso, P);
            pts.insert(pts.end(), P, P + 3);
            par.push_back(x);
        }
    }
    const double t1 = *iso->noden->t;
    double P0[3], T0[3], K[3], P1[3], T1[3];
    // Points and tangents at both ends go to the fit as end conditions, next to the samples.
    nux_eval1_0tk(t0, iso, 1, P0, T0, K);
    nux_eval1_0tk(t1, iso, -1, P1, T1, K);
    const int H = tb->form == 2 ? 1 : 2;
    const double *hp[2] = {P0, P1}, *ht[2] = {T0, T1};
    // the template's boundary spline runs over the template's domain: map
    // the parameters onto it
    const double a = *tb->node0->t, e = *tb->noden->t;
    // Linear map of the parameters. From 0..2 onto 0..1, k is 0.5 and a sample at 1.5 moves to
    // 0.75. NUXI_refitSurfaceUniform has already given the template the input's domain, so there
    // the map changes nothing.
    const double k = (t1 > t0) ? (e - a) / (t1 - t0) : 1.0;
    std::vector<const double *> pp(par.size());
    for (size_t i = 0; i < par.size(); ++i) {
        par[i] = a + (par[i] - t0) * k;
        // These pointers are taken only now that pts has stopped growing; an insert after this
        // point could move its storage and leave them dangling.
        pp[i] = &pts[3 * i];
    }
    const double hpar[2] = {a, e};
    const int rc = nux_bs_lsq_fit_3(tb, (int)par.size(), pp.data(), nullptr, nullptr, par.data(), H, hp, ht,
                                    nullptr, hpar, 1e-4, 0.0);
    // The template's side is written only after a successful fit, so a failure leaves its control
    // points as they were.
    if (rc == 0) {
        int along = 0, count = 0;
        NUX_SNODE *n = nuxirefit_side(t, b, &along, &count);
        NUX_CNODE *c = tb->node0;
        for (int i = 0; n && c && i < count; ++i, n = nuxirefit_next(n, along), c = c->next)
            for (int j = 0; j < 3; ++j)
                n->Pw[j] = c->Pw[j];
        nux_boxdel(t);
    }
    nux_delete(&iso);
    nux_delete(&tb);
    return rc == 0 ? 0 : 2;
}

// Copies boundary `from` of t onto boundary `to` (the closing side of a
// closed direction).
void nuxirefit_copy_side(NUX_SURFACE *t, int from, int to)
{
    // Each side is walked with its own direction and the copy stops at the shorter of the two.
    // Coordinates alone are copied.
    int af = 0, cf = 0, at = 0, ct = 0;
    NUX_SNODE *f = nuxirefit_side(t, from, &af, &cf), *d = nuxirefit_side(t, to, &at, &ct);
    for (int i = 0; f && d && i < cf && i < ct; ++i, f = nuxirefit_next(f, af), d = nuxirefit_next(d, at))
        for (int j = 0; j < 3; ++j)
            d->Pw[j] = f->Pw[j];
    nux_boxdel(t);
}

// Boundary fits in the order 0, 2, 3, 1; held[b] set for boundaries given
// to the fit. 0, 1 or 2 as nuxirefit_fit_side.
int nuxirefit_boundaries(NUX_SURFACE *s, NUX_SURFACE *t, double tol, int *held)
{
    // Opposite sides follow one another, so the start side is ready when a closing side wants to
    // copy it. Sides 3 and 1 come after 0 and 2 and overwrite the corner control points they share
    // with them.
    static const int order[4] = {0, 2, 3, 1};
    for (int b : order) {
        held[b] = 0;
        // A side of constant v is looked up in polev, one of constant u in poleu. Bit 1 stands for
        // the start side and bit 2 for the end side, so a value of 3 collapses both.
        const int poles = (b == 0 || b == 2) ? s->polev : s->poleu;
        const int bit = (b == 0 || b == 3) ? 1 : 2;
        if (poles & bit) {
            double P[3];
            const int cu = s->nu + s->mu, cv = s->nv + s->mv;
            // One corner is enough because every point of a pole side coincides. Sides 0 and 3
            // touch the first corner, and sides 2 and 1 both touch the last.
            NUX_SNODE *corner = (b == 0 || b == 3) ? s->node0 : nuxirefit_walk(s->node0, cu - 1, cv - 1);
            nuxirefit_real(s, corner, P);
            nuxirefit_set_side(t, b, P);
            held[b] = 1;
            continue;
        }
        // With form 2 the side stays unheld and its control points are left to the surface fit.
        const int form = (b == 0 || b == 2) ? s->formv : s->formu;
        if (form == 2)
            continue;
        // With form 1 the end side repeats the start side. Copying makes the two identical, which
        // two separate fits would not guarantee.
        if (form == 1 && (b == 2 || b == 1)) {
            const int opp = b == 2 ? 0 : 3;
            if (held[opp]) {
                nuxirefit_copy_side(t, opp, b);
                held[b] = 1;
                continue;
            }
        }
        // The first failure ends the loop with the earlier sides already written into t, so the
        // caller has to discard the template.
        const int rc = nuxirefit_fit_side(s, t, b, tol);
        if (rc)
            return rc;
        held[b] = 1;
    }
    return 0;
}

// Distinct sample values over the non-empty spans of a knot row, per
// spans per span, the last span boundary included.
std::vector<double> nuxirefit_row_samples(const std::vector<double> &breaks, int per)
{
    // Breaks 0, 1, 1, 3 with per = 2 give 0, 0.5, 1, 2, 3. Each span adds its start but not its
    // end, so shared breaks occur once; only the final break needs adding separately.
    std::vector<double> out;
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        const double a = breaks[i], b = breaks[i + 1];
        if (!(b > a))
            continue;
        for (int k = 0; k < per; ++k)
            out.push_back(a + k * (b - a) / per);
    }
    if (!breaks.empty())
        out.push_back(breaks.back());
    return out;
}

// Knot values of the domain in u (dir 0) or v, one more than there are spans; knots beyond the
// domain are left out. Repeated values stay in and are skipped later by nuxirefit_row_samples.
std::vector<double> nuxirefit_breaks(NUX_SURFACE *t, int dir)
{
    std::vector<double> out;
    NUX_SNODE *n = t->node0;
    for (int i = 0; n && i <= (dir ? t->nv : t->nu); ++i, n = dir ? n->vnext : n->unext)
        out.push_back(dir ? *n->v : *n->u);
    return out;
}

// A point set of samples of a surface at the density of tol (weight 1,
// both tolerances tol); *pts stays the caller's to free. Null (nothing
// held) when the surface could not be sampled.
NUX_PNT_SET *nuxirefit_sample_set(NUX_SURFACE *s, double tol, int *count, double ***pts)
{
    *count = 0;
    *pts = nullptr;
    double **uvs = nullptr;
    // Anything but 0 counts as failure here, even if some points were produced.
    const int miss = nux_generatePointsOnSurface(s, nuxirefit_density(tol), 0, count, pts, &uvs);
    if (miss != 0 || *count <= 0 || !*pts || !uvs) {
        // A positive miss is added back so that the release covers the rows that were missed as
        // well as those counted.
        const int rows = *count + (miss > 0 ? miss : 0);
        if (*pts)
            nux_dal_pdps(pts, rows, 3);
        if (uvs)
            nux_dal_pdps(&uvs, rows, 2);
        *count = 0;
        return nullptr;
    }
    // The set is built on *pts, so callers release that array only after the fit has run.
    return nux_bld_pnt_set(*count, *pts, nullptr, uvs, 1.0, tol, tol, 1.0);
}

// Shared last step of the refits. init supplies knots and starting control points; held marks the
// sides of init to keep, and null is passed when there are none.
int nuxirefit_fit(int nset, NUX_PNT_SET *set, double smoothing, NUX_SURFACE *init, int *held,
                  const NUX_FFB_OPTS &o, NUX_SURFACE **out)
{
    double worst[2] = {-1.0, -1.0};
    int ok = 0;
    const int rc = nux_srf_from_psets_uv(nset, set, smoothing, nullptr, init, held, &o, worst, &ok, out);
    // A surface left behind by a failed fit is deleted here, so callers can simply return the
    // code.
    if (rc && *out)
        nux_delete(out);
    return rc;
}

} // namespace

// Builds a spline of the same degree, dimension and form in which each distinct knot occurs once.
// Returns -1 for unusable input and -2 when there are no spans or the new spline cannot be built.
int NUXI_buildSplineWithSimpleKnots(NUX_SPLINE *spline, NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!spline || !out || !spline->node0 || !spline->noden)
        return -1;
    const int n = nux_n_sp_in_bs(spline);
    NUX_SPLINE *bs = n > 0 ? nux_bld_bs_kn(spline->dim, nullptr, nullptr, spline->ctype, spline->m, n, spline->rat,
                                           spline->form, 1)
                           : nullptr;
    if (!bs)
        return -2;
    // distinct values onto consecutive nodes, periodic spacing continued
    nux_reset_knots(spline, 0, bs);
    *out = bs;
    return 0;
}

int NUXI_refitSurfaceReduce(NUX_SURFACE *surface, int mode, double tolerance, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!surface || !out || mode < 0 || mode > 2)
        return -1;
    // The reduction changes its argument, so it runs on a copy and the input stays as it is.
    NUX_SURFACE *c = nux_srf_copy(surface, nullptr);
    if (!c)
        return -1;
    int err = 0;
    // Modes 0 to 2 of this interface are 1 to 3 in the kernel call.
    nux_srf_rem_kn_red(c, tolerance, mode + 1, &err);
    if (err) {
        nux_delete(&c);
        return -1;
    }
    *out = c;
    return 0;
}

int NUXI_refitSurfaceNoMults(NUX_SURFACE *surface, double tolerance, int flag, int mode, NUX_SURFACE **out)
{
    // The kernel function takes mode before flag, the reverse of this interface.
    return nux_srf_lsq_refit_to_surface_skn(surface, tolerance, mode, flag, out);
}

int NUXI_refitSurfaceToTolerance(NUX_SURFACE *surface, double tolerance, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!surface || !out)
        return -1;
    NUX_SURFACE *r = nullptr;
    if (nux_srf_lsq_fit_to_surface(surface, tolerance, &r, nullptr) != 0) {
        if (r)
            nux_delete(&r);
        return -1;
    }
    // A zero status without a surface is also reported as failure, so a 0 from here always comes
    // with a result.
    if (!r)
        return -1;
    *out = r;
    return 0;
}

int NUXI_buildUniformSurface(int uSpans, int vSpans, int uDegree, int vDegree, int uForm, int vForm,
                             NUX_SURFACE **out)
{
    if (!out)
        return -1;
    *out = nux_bld_srf(3, 0, uDegree, vDegree, uSpans, vSpans, 0, 0, uForm, vForm);
    if (!*out)
        return -1;
    // The new surface needs its knots set before use: NUXI_refitSurfaceUniform rescales its domain
    // and reads its knots for sampling.
    nux_set_srf_sim_knu(*out);
    nux_set_srf_sim_knv(*out);
    return 0;
}

// Takes one iso spline in each direction at the domain start, derives a knot row from each and
// combines the two. No shape is fitted here; NUXI_refitSurfaceNonRational uses the result as the
// starting surface of its fit.
int NUXI_buildNonRationalSurface(NUX_SURFACE *surface, int knotMode, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!surface || !out)
        return -1;
    double u[2], v[2];
    nux_dom_def_srf(surface, u, v);
    NUX_SPLINE *isoU = nux_bs_srf_v(v[0], surface, nullptr), *isoV = nux_bs_srf_u(u[0], surface, nullptr);
    NUX_SPLINE *ku = isoU ? nux_refit_knot_bs(isoU, knotMode ? 1 : 0, 1) : nullptr;
    NUX_SPLINE *kv = isoV ? nux_refit_knot_bs(isoV, knotMode ? 1 : 0, 1) : nullptr;
    if (ku && kv)
        *out = nux_bld_srf_uv_bs(3, ku, kv);
    nux_delete(&isoU);
    nux_delete(&isoV);
    nux_delete(&ku);
    nux_delete(&kv);
    return *out ? 0 : -1;
}

namespace {

// Clamped ends in u (dir 0) or v: the knots beyond both domain ends equal
// the ends.
bool nuxirefit_clamped(const NUX_SURFACE *s, int dir)
{
    // Walks outwards from both domain ends and compares exactly, without a tolerance. An end with
    // no knots beyond it counts as clamped.
    const NUX_SNODE *a = s->node0, *b = s->noden;
    if (!a || !b)
        return false;
    const double lo = dir ? *a->v : *a->u, hi = dir ? *b->v : *b->u;
    for (const NUX_SNODE *n = dir ? a->vprev : a->uprev; n; n = dir ? n->vprev : n->uprev)
        if ((dir ? *n->v : *n->u) != lo)
            return false;
    for (const NUX_SNODE *n = dir ? b->vnext : b->unext; n; n = dir ? n->vnext : n->unext)
        if ((dir ? *n->v : *n->u) != hi)
            return false;
    return true;
}

} // namespace

int NUXI_buildSurfaceToMatch(NUX_SURFACE *surface, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!surface || !out)
        return -1;
    NUX_SURFACE *t = nullptr;
    // A single clamped span in both directions is a Bezier patch. An unclamped single span must
    // take the general branch, which duplicates the knots beyond the domain too.
    if (surface->nu == 1 && surface->nv == 1 && nuxirefit_clamped(surface, 0) && nuxirefit_clamped(surface, 1)) {
        t = nux_get_bi_Bez(surface->mu, surface->mv, 0, 0, surface->dim);
        if (t) {
            double u[2], v[2];
            nux_dom_def_srf(surface, u, v);
            // Forms, surface type and domain are not among the arguments of nux_get_bi_Bez, so
            // they are carried over by hand.
            t->formu = surface->formu;
            t->formv = surface->formv;
            t->stype = surface->stype;
            nux_srf_chv_lnu(t, u[0], u[1]);
            nux_srf_chv_lnv(t, v[0], v[1]);
        }
    } else {
        t = nux_bld_srf(surface->dim, surface->stype, surface->mu, surface->mv, surface->nu, surface->nv, 0, 0,
                        surface->formu, surface->formv);
        if (t) {
            nux_set_srf_dup_knu(surface, t);
            nux_set_srf_dup_knv(surface, t);
        }
    }
    if (!t)
        return -1;
    // Neither builder is given the pole flags, so they are set for both branches.
    t->poleu = surface->poleu;
    t->polev = surface->polev;
    *out = t;
    return 0;
}

namespace {

// Knots of one direction made uniform from the domain start on: values
// within tol of the last distinct one share its new value.
void nuxirefit_uniform_dir(NUX_SURFACE *s, int dir, double tol)
{
    std::vector<NUX_SNODE *> nodes;
    for (NUX_SNODE *n = s->node0; n; n = dir ? n->vnext : n->unext)
        nodes.push_back(n);
    // All old values are read before any is written, so the comparisons below never see a knot
    // that has already moved.
    std::vector<double> old;
    for (NUX_SNODE *n : nodes)
        old.push_back(dir ? *n->v : *n->u);
    const double lo = dir ? *s->node0->v : *s->node0->u, hi = dir ? *s->noden->v : *s->noden->u;
    const int spans = dir ? s->nv : s->nu;
    // Knots 0, 1, 4 over 2 spans give a step of 2 and become 0, 2, 4.
    const double step = spans > 0 ? (hi - lo) / spans : 0.0;
    std::vector<double> now(old.size());
    double last = old[0], cur = old[0];
    now[0] = cur;
    for (size_t i = 1; i < old.size(); ++i) {
        // The comparison is with the last distinct old value, not the previous knot, so small gaps
        // add up. At tolerance 0.1, of 0, 0.06, 0.12 the second shares the first's value and the
        // third starts a new step.
        if (old[i] - last > tol) {
            last = old[i];
            cur += step;
        }
        now[i] = cur;
    }
    for (size_t i = 0; i < nodes.size(); ++i)
        *(dir ? nodes[i]->v : nodes[i]->u) = now[i];
    nux_boxdel(s);
}

} // namespace

int NUXI_forceUniformSurface(NUX_SURFACE *surface, int uFlag, int vFlag, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!surface || !out)
        return -1;
    NUX_SURFACE *c = nux_srf_copy(surface, nullptr);
    if (!c)
        return -1;
    double tol = 0.0;
    NUXI_getKnotTolerance(&tol);
    // Each direction is handled on its own, and with both flags 0 the result is a plain copy. Only
    // knots move while the control points stay, so the shape may change.
    if (uFlag)
        nuxirefit_uniform_dir(c, 0, tol);
    if (vFlag)
        nuxirefit_uniform_dir(c, 1, tol);
    *out = c;
    return 0;
}

int NUXI_refitSurfaceMatch(NUX_SURFACE *surface, NUX_SURFACE *templateSurface, double tolerance,
                           NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!surface || !templateSurface || !out)
        return -1;
    NUX_SURFACE *t = nullptr;
    if (NUXI_buildSurfaceToMatch(templateSurface, &t) != 0)
        return -1;
    int count = 0;
    double **pts = nullptr;
    NUX_PNT_SET *set = nuxirefit_sample_set(surface, tolerance, &count, &pts);
    if (!set) {
        nux_delete(&t);
        return -1;
    }
    // The samples carry parameters of the input surface, so the template must cover that domain
    // during the fit. A template over 0..1 is stretched to 0..2 for an input over 0..2, and the
    // result is moved back to 0..1 afterwards.
    double su[2], sv[2], tu[2], tv[2];
    nux_dom_def_srf(surface, su, sv);
    nux_dom_def_srf(templateSurface, tu, tv);
    nux_srf_chv_lnu(t, su[0], su[1]);
    nux_srf_chv_lnv(t, sv[0], sv[1]);
    const NUX_FFB_OPTS o = {1, 100, 100, 0, 0};
    const int rc = nuxirefit_fit(1, set, 1.0, t, nullptr, o, out);
    if (rc == 0 && *out) {
        nux_srf_chv_lnu(*out, tu[0], tu[1]);
        nux_srf_chv_lnv(*out, tv[0], tv[1]);
    }
    nux_dal_pdps(&pts, count, 3);
    nux_delete(&t);
    return rc;
}

int NUXI_refitSurfaceNonRational(NUX_SURFACE *surface, double tolerance, int knotMode, int corners,
                                 NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!surface || !out)
        return -1;
    NUX_SURFACE *t = nullptr;
    if (NUXI_buildNonRationalSurface(surface, knotMode, &t) != 0)
        return -1;
    int count = 0;
    double **pts = nullptr;
    NUX_PNT_SET *set = nuxirefit_sample_set(surface, tolerance, &count, &pts);
    if (!set) {
        nux_delete(&t);
        return -1;
    }
    int nset = 1;
    double **cp = nullptr, **cn = nullptr, **cuv = nullptr;
    // The four corners form a second set with zero tolerances, chained to the first. If they
    // cannot be generated, the refit goes on with the surface samples alone; normals may be
    // absent.
    if (corners && nux_generate_pnts_on_corners(surface, &cp, &cn, &cuv) == 0 && cp && cuv) {
        nux_add_pnt_set(nux_bld_pnt_set(4, cp, cn, cuv, 1.0, 0.0, 0.0, 1.0), set);
        nset = 2;
    }
    const int m = knotMode ? 1 : 0;
    const NUX_FFB_OPTS o = {20, 100, 100, m, m};
    const int rc = nuxirefit_fit(nset, set, 1.0, t, nullptr, o, out);
    nux_dal_pdps(&pts, count, 3);
    if (cp)
        nux_dal_pdps(&cp, 4, 3);
    if (cn)
        nux_dal_pdps(&cn, 4, 3);
    nux_delete(&t);
    return rc;
}

void NUXI_uniformRefitSamplesPerSpan(int uSpans, int vSpans, int uDegree, int vDegree, int *perU, int *perV)
{
    int nu = uDegree, nv = vDegree;
    // Keeps the grid near 10000 samples. 50 by 50 spans at degree 3 would need 22500, so both
    // counts drop to 2, giving exactly 10000. They fall together and stop once either reaches 1,
    // so very large span counts still exceed the limit. The products are formed as doubles, which
    // avoids integer overflow.
    while ((double)nu * uSpans * ((double)nv * vSpans) > 10000.0 && nu > 1 && nv > 1) {
        --nu;
        --nv;
    }
    if (perU)
        *perU = nu;
    if (perV)
        *perV = nv;
}

int NUXI_refitSurfaceUniform(NUX_SURFACE *surface, int uSpans, int vSpans, int uDegree, int vDegree,
                             double tolerance, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!surface || !out || !surface->node0 || !surface->noden)
        return -1;
    NUX_SURFACE *t = nullptr;
    if (NUXI_buildUniformSurface(uSpans, vSpans, uDegree, vDegree, surface->formu, surface->formv, &t) != 0)
        return -1;
    double su[2], sv[2];
    nux_dom_def_srf(surface, su, sv);
    // Gives the template the input's domain first, since the sample parameters below are read from
    // its knots and used to evaluate the input.
    nux_srf_chv_lnu(t, su[0], su[1]);
    nux_srf_chv_lnv(t, sv[0], sv[1]);
    int held[4] = {0, 0, 0, 0};
    if (nuxirefit_boundaries(surface, t, tolerance, held) != 0) {
        nux_delete(&t);
        // A failed boundary fit returns 1, distinct from the -1 for bad input or a failed
        // template.
        return 1;
    }
    int perU = 1, perV = 1;
    NUXI_uniformRefitSamplesPerSpan(uSpans, vSpans, uDegree, vDegree, &perU, &perV);
    const std::vector<double> us = nuxirefit_row_samples(nuxirefit_breaks(t, 0), perU);
    const std::vector<double> vs = nuxirefit_row_samples(nuxirefit_breaks(t, 1), perV);
    const int count = (int)(us.size() * vs.size());
    double **pts = nux_al_pdps(count, 3), **uvs = nux_al_pdps(count, 2);
    int k = 0;
    for (size_t j = 0; j < vs.size(); ++j) {
        // One iso spline serves a whole row of constant v; the surface itself is evaluated only
        // when that spline cannot be built.
        NUX_SPLINE *iso = nux_bs_srf_v(vs[j], surface, nullptr);
        for (size_t i = 0; i < us.size(); ++i) {
            // Odd rows run backwards, so consecutive samples stay neighbours: with u values 0, 1,
            // 2 the first row goes 0, 1, 2 and the next 2, 1, 0. The u stored in uvs is the one
            // evaluated, so points and parameters match.
            const double u = (j % 2) ? us[us.size() - 1 - i] : us[i];
            if (iso)
                nux_eval1_0(u, iso, pts[k]);
            else
                nux_eval2_0(u, vs[j], surface, pts[k]);
            uvs[k][0] = u;
            uvs[k][1] = vs[j];
            ++k;
        }
        nux_delete(&iso);
    }
    NUX_PNT_SET *set = nux_bld_pnt_set(count, pts, nullptr, uvs, 1.0, tolerance, tolerance, 1.0);
    const NUX_FFB_OPTS o = {1, 100, 100, uSpans == surface->nu ? -1 : 0, vSpans == surface->nv ? -1 : 0};
    // held tells the fit which sides of t were already settled by nuxirefit_boundaries. Smoothing
    // is 0 here, while the other refits pass 1.
    const int rc = nuxirefit_fit(1, set, 0.0, t, held, o, out);
    nux_dal_pdps(&pts, count, 3);
    nux_delete(&t);
    if (rc)
        return rc;
    if (*out) {
        (*out)->formu = surface->formu;
        (*out)->formv = surface->formv;
    }
    return 0;
}
