/* Cubic curves on measured point sets: a rough curve sampled densely, each
 * sample moved onto the cloud (its surface, the edge of two clouds, or
 * its section by a plane) and a cubic B-spline fitted to the moved
 * samples through the given constraint points; regions of a set, the
 * points of a region on a surface and surfaces fitted to them; blends
 * between two trimmed edges; faces fitted within boundary loops. */
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/faceops/nux_fsplitc.h"
#include "NurbsKernel/C/fitting/nux_ffb.h"
#include "NurbsKernel/C/fitting/nux_fit.h"
#include "NurbsKernel/C/fitting/nux_pset.h"
#include "NurbsKernel/C/fitting/nux_psetnear.h"
#include "NurbsKernel/C/intersect/nux_csxdist.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_clpt.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/queries/nux_stree.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfcoons.h"
#include "NurbsKernel/C/surfaces/nux_srfdev.h"
#include "NurbsKernel/C/surfaces/nux_srfext.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// A non-empty knot interval of one spline: nd is the node where it starts, a and b are the knot
// values at its two ends. nd points into the spline, so a span is valid only while that spline
// keeps its nodes.
struct PsetcrvSpan {
    NUX_CNODE *nd;
    double a, b;
};

// Walks neighbouring node pairs from node0 to noden and skips pairs with equal values, so repeated
// knots give no empty span. Knots 0, 1, 1, 2 give [0, 1] and [1, 2]. psetcrv_from_crv builds its
// fitted spline with one span per entry returned here, so the two must stay in step.
std::vector<PsetcrvSpan> psetcrv_spans(NUX_SPLINE *bs)
{
    std::vector<PsetcrvSpan> out;
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next)
        if (*nd->next->t > *nd->t)
            out.push_back({nd, *nd->t, *nd->next->t});
    return out;
}

/* Samples of a span: max(floor(length x density), 2m or 6). */
int psetcrv_count(NUX_SPLINE *bs, const PsetcrvSpan &s, double density)
{
    // The length call takes no span argument; it measures at the spline's current node, so that
    // node has to be set first. This changes bs->node of the caller's spline.
    bs->node = s.nd;
    int flag = 0;
    double L = nux_len_sp(bs, 0.1, &flag);
    // A failed, negative or NaN length counts as 1.0. The negated comparison is what catches NaN,
    // because any comparison with NaN is false.
    if (flag || !(L >= 0.0))
        L = 1.0;
    // With m = 3 the floor is 6, with m = 5 it is 10. At density 0.5 a span of length 40 wants 20
    // samples and gets them, while one of length 8 wants 4 and gets the floor.
    const int lo = bs->m > 2 ? 2 * bs->m : 6;
    const double want = std::floor(L * density);
    // The cap of one million is applied while the value is still a double, since converting an
    // out-of-range double to int is undefined.
    return want > lo ? (want > 1e6 ? 1000000 : (int)want) : lo;
}

/* How a sample is moved onto the cloud. */
struct PsetcrvTarget {
    // Which fields count depends on what is set: a pair takes precedence and uses radii, tols and
    // smooths; otherwise set, tol and smooth are used, with near when it is given and radius when
    // it is not. The pointers are borrowed and must outlive the target.
    NUX_CP_LIST *set = nullptr;
    const NUX_PSET_PAIR *pair = nullptr;
    double radius = 0.0, tol = 0.0, smooth = 0.0;
    const double *radii = nullptr, *tols = nullptr, *smooths = nullptr;
    /* the set's neighbourhoods for the many samples of one curve */
    const nuxfit::PsetNearIndex *near = nullptr;
    /* true when X was moved onto the cloud */
    bool move(NUX_SPLINE *rough, double t, double *X) const
    {
        double P[3], D[3], out[3], aux[3];
        if (nux_eval1_1(t, rough, P, D) < 0)
            return false;
        // X receives the rough curve's point before the cloud is tried, so when the projection
        // fails the caller still holds a usable sample and can choose to keep it despite the false
        // return.
        for (int c = 0; c < 3; ++c)
            X[c] = P[c];
        int r = 0;
        if (pair)
            r = pset_pt_dir_at_pt_dir(pair, P, D, radii, tols, smooths, out, aux);
        else if (near)
            r = nuxfit::pset_pt_normal_at_pt_idx(set, *near, P, nullptr, tol, smooth, out, aux);
        else
            r = pset_pt_normal_at_pt(set, P, nullptr, radius, tol, smooth, out, aux);
        if (r != 0)
            return false;
        for (int c = 0; c < 3; ++c)
            X[c] = out[c];
        return true;
    }
};

// Samples packed as x, y, z triples in xyz, with their running chord length in par. Both grow
// together through add, so par starts at 0, does not decrease, and par.back() is the length so
// far.
struct PsetcrvPoints {
    std::vector<double> xyz, par;
    void add(const double *P)
    {
        // The points (0,0,0), (3,4,0), (3,4,12) get the parameters 0, 5 and 17. A point equal to
        // the one before it gets the same parameter, and the first point gets 0.
        double s = 0.0;
        if (!par.empty()) {
            const double *Q = &xyz[xyz.size() - 3];
            s = par.back() + std::hypot(P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]);
        }
        xyz.insert(xyz.end(), P, P + 3);
        par.push_back(s);
    }
    int count() const { return (int)par.size(); }
    /* Knots outside a periodic domain set, then the least-squares fit. */
    int fit(NUX_SPLINE *bs, int form, int nf, double **cpts, double **dirs, double **nrms,
            const double *fpar, double t, double a, double shapew) const
    {
        if (form == 2)
            nux_bs_periodic_outer_knots(bs);
        // The callers write knot values straight into the nodes, so the spline is told that its
        // nodes changed before the fit reads them.
        nux_bs_changed(bs, NUX_CHG_NODES);
        // The rows point into xyz, so no point may be added while the fit runs, as growth could
        // move the block.
        std::vector<const double *> rows;
        for (int i = 0; i < count(); ++i)
            rows.push_back(&xyz[(size_t)i * 3]);
        // The samples are fitted at their chord-length parameters, and the nf constraints at fpar,
        // which must be measured on the same scale. A negative shapew stands for a weight of 1.0.
        return nux_bs_fit_lsq_pts_dirs_nmls(bs, count(), rows.data(), nullptr, nullptr, par.data(),
                                            nf, cpts, dirs, nrms, fpar, t, a, a,
                                            shapew < 0.0 ? 1.0 : shapew);
    }
};

// Takes bs over in either case: it is attached to the new curve, or deleted when no curve can be
// built. The caller must not delete it after this call.
NUX_CURVE *psetcrv_wrap(NUX_SPLINE *bs, int form)
{
    NUX_CURVE *c = nux_bld_crv(3);
    if (!c) {
        nux_delete(&bs);
        return nullptr;
    }
    nux_crv_app_bs(c, bs);
    c->form = form;
    return c;
}

// The samplers read bs0 and its end nodes directly, so a rough curve must consist of exactly one
// three-dimensional spline that has both of its end nodes.
bool psetcrv_rough_ok(NUX_CURVE *rough)
{
    return rough && rough->nbs == 1 && rough->bs0 && rough->bs0->dim == 3 && rough->bs0->node0 &&
           rough->bs0->noden;
}

// Samples the rough curve span by span, moves the samples with T and weaves the constraint points
// in at their place along the curve. The chord length reached at the end of a rough span becomes
// the matching knot of the new spline, which is then fitted to the whole sequence. cpar must rise,
// because the constraints are consumed in a single pass.
int psetcrv_from_crv(const PsetcrvTarget &T, bool edge, NUX_CURVE *rough, int n,
                     double **cpts, double **dirs, double **nrms, const double *cpar, double t,
                     double shapew, NUX_CURVE **out)
{
    NUX_SPLINE *R = rough->bs0;
    const int form = nux_get_form_bs(R);
    // Samples per unit length grow as the tolerance shrinks: t = 0.01 gives 5, t = 0.0001 gives
    // 50.
    const double density = 0.5 / std::sqrt(t);
    const std::vector<PsetcrvSpan> spans = psetcrv_spans(R);
    if (spans.empty())
        return 1;
    // Gets as many spans as the rough curve has non-empty ones; their knot values are filled in as
    // the samples come in.
    NUX_SPLINE *bs = nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, (int)spans.size(), 0,
                                   form == 2 ? 2 : 0, 1);
    if (!bs)
        return 3;
    PsetcrvPoints pts;
    std::vector<double> fpar((size_t)(n > 0 ? n : 0), 0.0);
    int next = 0;
    // Deletes the unfinished spline and passes the code on. It must not be used once psetcrv_wrap
    // has taken bs over.
    auto fail = [&](int code) {
        nux_delete(&bs);
        return code;
    };
    const double t0 = *R->node0->t;
    double X[3];
    // A constraint at the start of the rough curve, within the knot tolerance, replaces the first
    // sample, so the curve starts at the given point and not at a projected one near it.
    if (n >= 1 && cpar[0] < t0 + NUX_tol_knot) {
        if (!cpts[0])
            return fail(2);
        pts.add(cpts[0]);
        fpar[0] = 0.0;
        next = 1;
    } else {
        T.move(R, t0, X);
        pts.add(X);
    }
    // kn follows the spans: it stands on the first knot now and moves one node on after each span.
    NUX_CNODE *kn = bs->node0;
    *kn->t = 0.0;
    for (const PsetcrvSpan &s : spans) {
        const int N = psetcrv_count(R, s, density);
        for (int k = 1; k <= N; ++k) {
            // The last sample takes s.b itself, so that rounding cannot miss the span's end. For
            // the span [2, 3] with N = 4 the samples are at 2.25, 2.5, 2.75 and 3.
            const double x = k == N ? s.b : s.a + k * (s.b - s.a) / N;
            // Constraints that lie before this sample go in first, which keeps the points in order
            // along the curve. With samples at 0.4 and 0.6, a constraint at 0.5 is added between
            // them.
            while (next < n && cpar[next] < x - NUX_tol_knot) {
                if (!cpts[next])
                    return fail(2);
                pts.add(cpts[next]);
                // The constraint's parameter for the fit is its chord length in the sequence, not
                // its parameter cpar on the rough curve.
                fpar[(size_t)next] = pts.par.back();
                ++next;
            }
            // A constraint that falls on the sample, within the knot tolerance, takes its place.
            // Adding both would put two nearly equal parameters with different positions next to
            // each other.
            if (next < n && cpar[next] < x + NUX_tol_knot) {
                if (!cpts[next])
                    return fail(2);
                pts.add(cpts[next]);
                fpar[(size_t)next] = pts.par.back();
                ++next;
                continue;
            }
            /* an edge sample inside a span is dropped when it finds no edge */
            if (!T.move(R, x, X) && edge && k < N)
                continue;
            // Reached also after a failed move on a single cloud or at the end of a span; X then
            // holds the rough curve's own point. The end of a span cannot be dropped, since the
            // next knot is read from it.
            pts.add(X);
        }
        // The new knot is the chord length at the end of this span. If three spans end at lengths
        // 5, 9 and 14, the spline's knots become 0, 5, 9 and 14.
        kn = kn->next;
        *kn->t = pts.par.back();
    }
    // A sample takes the place of one constraint at most, so a second one that shares the end
    // parameter is still waiting here and is appended in order.
    while (next < n) {
        if (!cpts[next])
            return fail(2);
        pts.add(cpts[next]);
        fpar[(size_t)next] = pts.par.back();
        ++next;
    }
    // The constraint points are handed over twice: as ordinary samples within pts, and as cpts at
    // the parameters fpar together with their directions and normals.
    if (pts.fit(bs, form, n > 0 ? n : 0, cpts, dirs, nrms, fpar.data(), t, 0.1, shapew) != 0)
        return fail(3);
    *out = psetcrv_wrap(bs, form);
    return *out ? 0 : 3;
}

/* Interpolates the list and hands its constraints their knots. */
int psetcrv_from_pts(NUX_CP_LIST *list, int closed, int n, double **cpts,
                     const std::function<int(NUX_CURVE *, const double *)> &fit)
{
    if (!list || !list->cp1 || (n > 0 && !cpts))
        return 1;
    int err = 0;
    // True when the list has two different end points at the same position, within NUX_tol_dist.
    // The closed interpolant is used only if this holds and closed is set; a list with its ends
    // apart is interpolated as open whatever the flag says.
    const bool same = list->cp1 != list->cpn &&
                      std::hypot(list->cp1->P[0] - list->cpn->P[0], list->cp1->P[1] - list->cpn->P[1],
                                 list->cp1->P[2] - list->cpn->P[2]) <= NUX_tol_dist;
    NUX_CURVE *ip = closed && same ? nux_crvp_cub_intp_cpl(list, 0, &err)
                                   : nux_crv_cub_intp_cpl(list, nullptr, 1, nullptr, 1, 0, &err);
    if (!ip)
        return closed && same ? 2 : 3;
    // Filled with the knot at which the interpolant passes through each constraint, in the form
    // that the curve routines expect for cpar.
    std::vector<double> cpar((size_t)(n > 0 ? n : 0), 0.0);
    int j = 0;
    NUX_CNODE *kn = ip->bs0->node0;
    // Walks the list points and the distinct knots side by side. Constraints are matched in order,
    // one per list point at most: for a list A B C D the constraints B, D find the second and
    // fourth knots, while D, B leaves B unmatched and ends in 1.
    for (NUX_CPOINT *p = list->cp1; p && kn; p = p->next) {
        if (j < n) {
            if (!cpts[j]) {
                nux_delete(&ip);
                return 1;
            }
            if (std::hypot(p->P[0] - cpts[j][0], p->P[1] - cpts[j][1], p->P[2] - cpts[j][2]) <=
                NUX_tol_dist)
                cpar[(size_t)j++] = *kn->t;
        }
        if (p == list->cpn)
            break;
        /* the next distinct knot */
        NUX_CNODE *nx = kn->next;
        // Compares the t pointers and not the numbers: nodes that share one stored knot value
        // count as one knot and are stepped over together, stopping at noden at the latest.
        while (nx && nx->t == kn->t && nx != ip->bs0->noden)
            nx = nx->next;
        kn = nx;
    }
    // Some constraint has no list point within NUX_tol_dist after its predecessor's, so it has no
    // parameter to hand on.
    if (j < n) {
        nux_delete(&ip);
        return 1;
    }
    // The callback borrows the interpolant, which is deleted right after, so it must not keep the
    // pointer. Whatever code the callback fails with is reported as 4.
    const int r = fit(ip, cpar.data());
    nux_delete(&ip);
    return r ? 4 : 0;
}

} // namespace

extern "C" {

// Projects onto one cloud through a neighbourhood index and fits with the same tolerance as it
// projects. A sample that finds no cloud surface stays where the rough curve has it, so gaps in
// the cloud do not make the call fail.
int pset_crv_from_crv(NUX_CP_LIST *set, NUX_CURVE *rough, int n, double **cpts, double **dirs,
                      double **nrms, const double *cpar, double radius, double tol, double smooth,
                      double shapew, NUX_CURVE **out)
{
    if (out)
        *out = nullptr;
    if (!set || !out || !psetcrv_rough_ok(rough) || (n >= 1 && (!cpts || !cpar)))
        return 1;
    PsetcrvTarget T;
    T.set = set;
    T.radius = radius;
    // Tolerances below 1000 x NUX_tol_dist are raised to that value, which also bounds the
    // sampling density derived from it.
    T.tol = tol > 1000.0 * NUX_tol_dist ? tol : 1000.0 * NUX_tol_dist;
    T.smooth = smooth;
    // Built once for the many samples of the curve. The target holds only a pointer to it, so it
    // has to live until the fit below has returned.
    const nuxfit::PsetNearIndex near(set, radius);
    T.near = &near;
    return psetcrv_from_crv(T, false, rough, n > 0 ? n : 0, cpts, dirs, nrms, cpar, T.tol, shapew,
                            out);
}

int pset_edge_from_crv(const NUX_PSET_PAIR *pair, NUX_CURVE *rough, int n, double **cpts,
                       double **dirs, double **nrms, const double *cpar, const double *radii,
                       const double *tols, const double *smooths, double shapew, NUX_CURVE **out)
{
    if (out)
        *out = nullptr;
    if (!pair || !pair->first || !pair->second || !out || !psetcrv_rough_ok(rough) ||
        (n >= 1 && (!cpts || !cpar)))
        return 1;
    // The stricter of the two tolerances sets both the sampling density and the fit: 0.02 and
    // 0.005 give 0.005. Without tols, or with a value below NUX_tol_dist, the default of 1000 x
    // NUX_tol_dist is used, while the target still gets the caller's own tols.
    double t = tols ? (tols[0] < tols[1] ? tols[0] : tols[1]) : 0.0;
    if (t < NUX_tol_dist)
        t = 1000.0 * NUX_tol_dist;
    PsetcrvTarget T;
    T.pair = pair;
    T.radii = radii;
    T.tols = tols;
    T.smooths = smooths;
    // The edge flag makes the sampler drop inner samples that find no intersection of the clouds,
    // where the single-cloud version keeps the rough point.
    return psetcrv_from_crv(T, true, rough, n > 0 ? n : 0, cpts, dirs, nrms, cpar, t, shapew, out);
}

int pset_crv_from_pts(NUX_CP_LIST *set, NUX_CP_LIST *list, int closed, int n, double **cpts,
                      double **dirs, double **nrms, double radius, double tol, double smooth,
                      double shapew, NUX_CURVE **out)
{
    if (out)
        *out = nullptr;
    if (!set || !out)
        return 1;
    // The same constraints serve twice: first to find their knots on the interpolant, then as
    // constraints of the curve that uses this interpolant as its rough curve.
    return psetcrv_from_pts(list, closed, n, cpts, [&](NUX_CURVE *ip, const double *cpar) {
        return pset_crv_from_crv(set, ip, n, cpts, dirs, nrms, cpar, radius, tol, smooth, shapew,
                                 out);
    });
}

int pset_edge_from_pts(const NUX_PSET_PAIR *pair, NUX_CP_LIST *list, int closed, int n,
                       double **cpts, double **dirs, double **nrms, const double *radii,
                       const double *tols, const double *smooths, double shapew, NUX_CURVE **out)
{
    if (out)
        *out = nullptr;
    // Stricter than the single-cloud version: the list must be three-dimensional and have at least
    // two points.
    if (!pair || !out || !list || list->dim != 3 || !list->cp1 || list->cp1 == list->cpn)
        return 1;
    return psetcrv_from_pts(list, closed, n, cpts, [&](NUX_CURVE *ip, const double *cpar) {
        return pset_edge_from_crv(pair, ip, n, cpts, dirs, nrms, cpar, radii, tols, smooths,
                                  shapew, out);
    });
}

// Samples the rough curve like psetcrv_from_crv, but keeps only the samples that reach the plane
// section of the cloud and takes no constraints. The result therefore covers just the part of the
// rough curve for which a section was found.
int pset_crv_in_plane_from_crv(NUX_CP_LIST *set, const double *Q, const double *N,
                               NUX_CURVE *rough, double radius, double tol, double smooth,
                               double shapew, NUX_CURVE **out)
{
    if (out)
        *out = nullptr;
    if (!set || !Q || !N || !out || !psetcrv_rough_ok(rough))
        return 1;
    const double t = tol > 1000.0 * NUX_tol_dist ? tol : 1000.0 * NUX_tol_dist;
    const double density = 0.5 / std::sqrt(t);
    NUX_SPLINE *R = rough->bs0;
    PsetcrvPoints pts;
    double X[3], dir[3], P[3];
    // Leaves the section point in X and returns true, or returns false when the rough curve cannot
    // be evaluated or no section is found near it. X may be read only after true.
    auto on_section = [&](double x) {
        return nux_eval1_0(x, R, P) >= 0 &&
               pset_pt_dir_in_plane_at_pt_dir(set, Q, N, P, nullptr, radius, t, smooth, X, dir) ==
                   0;
    };
    // The form is taken over only if the start of the rough curve lies on the section. If the
    // start is lost, the result is built as an open curve even where the rough curve is closed.
    int form = 0;
    if (on_section(*R->node0->t)) {
        pts.add(X);
        form = nux_get_form_bs(R);
    }
    for (const PsetcrvSpan &s : psetcrv_spans(R)) {
        const int cnt = psetcrv_count(R, s, density);
        for (int k = 1; k <= cnt; ++k)
            if (on_section(k == cnt ? s.b : s.a + k * (s.b - s.a) / cnt))
                pts.add(X);
    }
    if (pts.count() < 2)
        return 2;
    // For a periodic curve the last point is overwritten with the first, so the loop closes
    // exactly in spite of small differences between the two projections. The parameters stay as
    // they are.
    if (form == 2)
        for (int c = 0; c < 3; ++c)
            pts.xyz[pts.xyz.size() - 3 + (size_t)c] = pts.xyz[(size_t)c];
    // One span from 0 to the total chord length. The sample at an inner rough knot may be missing
    // here, so there would be no length to give that knot.
    NUX_SPLINE *bs = nux_bld_bs_kn(3, nullptr, nullptr, 0, 3, 1, 0, form == 2 ? 2 : 0, 1);
    if (!bs)
        return 3;
    *bs->node0->t = 0.0;
    *bs->noden->t = pts.par.back();
    if (pts.fit(bs, form, 0, nullptr, nullptr, nullptr, nullptr, t, 1.0, shapew) != 0) {
        nux_delete(&bs);
        return 3;
    }
    *out = psetcrv_wrap(bs, form);
    return *out ? 0 : 3;
}

} // extern "C"

/* ---- Regions and surfaces of point sets ---- */

namespace {

double psetreg_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double psetreg_len(const double *a) { return std::sqrt(psetreg_dot(a, a)); }

/* Pointer arrays grown 100 entries at a time through the memory hook. */
template <class T> void psetreg_grow(T *&a, int count, int &cap)
{
    if (count < cap)
        return;
    // One call adds a single step of 100 entries: with count = 100 and cap = 100 the new capacity
    // is 200. That is enough as long as count is below cap + 100, which holds for callers that
    // append one entry at a time.
    const int ncap = cap + 100;
    T *b = static_cast<T *>(nux_al_mem((int)sizeof(T) * ncap));
    for (int i = 0; i < count; ++i)
        b[i] = a[i];
    // The old block is released with its size in bytes, so cap must match what was allocated. This
    // is why the capacity travels with these arrays out to the callers.
    if (a) {
        void *old = a;
        nux_dal_mem(&old, (int)sizeof(T) * cap);
    }
    a = b;
    cap = ncap;
}

// cap must be the capacity the array was allocated with, not the number of entries in use. A null
// array is accepted, and the pointer is null afterwards.
template <class T> void psetreg_free(T *&a, int cap)
{
    if (a) {
        void *p = a;
        nux_dal_mem(&p, (int)sizeof(T) * cap);
    }
    a = nullptr;
}

} // namespace

extern "C" {

int pset_region_test(const NUX_PSET_REGION *reg, const double *P, int kind, int *inside)
{
    int dummy = 0;
    // inside may be null when just the return code matters.
    int &in = inside ? *inside : dummy;
    in = 1;
    if (kind == 0)
        return 0;
    const int k = kind < 0 ? -kind : kind;
    if (!reg || k > 6 || !P)
        return 1;
    // The small tolerance widens the region as well as its complement for the plane, slab, ball
    // and endless cylinder, so a point exactly on such a border belongs to both. For a plane, h =
    // 0 passes h < e and also h > -e.
    const double e = NUX_tol_mach;
    const bool neg = kind < 0;
    const double *O = reg->O, *V = reg->V;
    const double w[3] = {P[0] - O[0], P[1] - O[1], P[2] - O[2]};
    bool r = false;
    switch (k) {
    case 1: {
        // Signed distance from the plane, given that V has unit length. With O = (0,0,5), V =
        // (0,0,1) and a point at z = 3, h is -2 and the point is inside for kind 1.
        const double h = psetreg_dot(w, V);
        r = neg ? h > -e : h < e;
        break;
    }
    case 2: {
        const double h = std::fabs(psetreg_dot(w, V));
        r = neg ? h > reg->r - e : h < reg->r + e;
        break;
    }
    case 3:
        r = true;
        for (int c = 0; c < 3; ++c) {
            if (neg)
                r = r && (P[c] <= O[c] + e || P[c] >= V[c] - e);
            else
                r = r && P[c] > O[c] - e && P[c] < V[c] + e;
        }
        break;
    case 4: {
        const double d = psetreg_len(w);
        r = neg ? d > V[0] - e : d < V[0] + e;
        break;
    }
    case 5: {
        const double s = psetreg_dot(w, V);
        // What is left of w after removing its part along the axis, so its length is the distance
        // from the line. For V = (0,0,1) and w = (3,4,7), s is 7, f is (3,4,0) and d is 5. This
        // holds only for a unit V.
        const double f[3] = {w[0] - s * V[0], w[1] - s * V[1], w[2] - s * V[2]};
        const double d = psetreg_len(f);
        r = neg ? d > reg->r - e : d < reg->r + e;
        break;
    }
    default: {
        double u[3] = {V[0] - O[0], V[1] - O[1], V[2] - O[2]};
        const double L = psetreg_len(u);
        // O and V are too close together to give an axis direction, and the division below would
        // blow up.
        if (L < NUX_tol_dist)
            return 1;
        for (double &x : u)
            x /= L;
        // Position along the axis, measured from O. For kind 6 the ends are flat: with O =
        // (0,0,0), V = (0,0,10) and r = 2, the point (1,0,4) is inside (t = 4, d = 1), but
        // (0,0,11) is not, as t exceeds L.
        const double t = psetreg_dot(w, u);
        const double f[3] = {w[0] - t * u[0], w[1] - t * u[1], w[2] - t * u[2]};
        const double d = psetreg_len(f);
        r = neg ? ((t < e || t > L - e) && d > reg->r - e)
                : (t > -e && t < L + e && d < reg->r + e);
        break;
    }
    }
    in = r ? 1 : 0;
    return 0;
}

int pset_select(NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg, int *count, int *cap,
                double ***sel)
{
    *count = 0;
    *cap = 0;
    *sel = nullptr;
    // A missing set counts as an empty selection and not as an error; the outputs are already
    // cleared at this point.
    if (!set)
        return 0;
    double **a = nullptr;
    int n = 0, c = 0;
    // A missing region selects the whole set even when kind is not 0, unlike pset_region_test,
    // which reports that as an error. Two passes are made, so the array has exactly the size of
    // the set.
    if (kind == 0 || !reg) {
        int total = 0;
        for (NUX_CPOINT *p = set->cp1; p; p = p->next) {
            ++total;
            // cpn marks the end of the set, whatever its next pointer holds.
            if (p == set->cpn)
                break;
        }
        if (total > 0) {
            a = static_cast<double **>(nux_al_mem((int)sizeof(double *) * total));
            for (NUX_CPOINT *p = set->cp1; p; p = p->next) {
                // The entries point at the coordinates inside the set, so the selection is valid
                // only while the set's points exist, and writing through it moves them. The caller
                // frees the array alone.
                a[n++] = p->P;
                if (p == set->cpn)
                    break;
            }
        }
        *count = n;
        *cap = total;
        *sel = a;
        return 0;
    }
    for (NUX_CPOINT *p = set->cp1; p; p = p->next) {
        int in = 0;
        // Releases what was collected so far; the outputs are still empty, so the caller has
        // nothing to free.
        if (pset_region_test(reg, p->P, kind, &in) != 0) {
            psetreg_free(a, c);
            return 1;
        }
        if (in) {
            psetreg_grow(a, n, c);
            a[n++] = p->P;
        }
        if (p == set->cpn)
            break;
    }
    *count = n;
    *cap = c;
    *sel = a;
    return 0;
}

int pset_foot_on_srf(NUX_SURFACE *srf, double *uv, const double *P, double *F, double *N,
                     int use_start, void **tree)
{
    double lo[2] = {*srf->node0->u, *srf->node0->v}, hi[2] = {*srf->noden->u, *srf->noden->v};
    double out[2], dev = 0.0;
    // Refines from the given uv and never touches tree, which may therefore be null here. A result
    // counts only if its deviation is within NUX_tol_dist10; otherwise uv keeps its old value, as
    // it does on each failure of this function.
    if (use_start) {
        if (nux_pt_nrm_srf_it3(srf, P, uv, lo, hi, out, F, N, &dev) == 0 && dev <= NUX_tol_dist10) {
            uv[0] = out[0];
            uv[1] = out[1];
            return 1;
        }
        return 0;
    }
    double best = 0.0, q[2] = {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1])};
    // In this branch tree must point to a variable that is null before the first point. The search
    // is told whether a tree already exists, and the caller has to delete the tree after the last
    // point.
    as_st **t = reinterpret_cast<as_st **>(tree);
    as_clsp_srf_tree(srf, P, &best, t, 0, *t != nullptr, q);
    // The tree's answer is used directly if it is accurate enough. If not, it still serves as the
    // starting point for the refinement below.
    if (nux_pt_to_srf_error(P, srf, q[0], q[1], F, N) <= NUX_tol_dist10) {
        uv[0] = q[0];
        uv[1] = q[1];
        return 1;
    }
    if (nux_pt_nrm_srf_it3(srf, P, q, lo, hi, out, F, N, &dev) == 0 && dev <= NUX_tol_dist10) {
        uv[0] = out[0];
        uv[1] = out[1];
        return 1;
    }
    return 0;
}

int pset_shadowed(const double *F, double **pts, int count, int i, double c)
{
    const double *Pi = pts[i];
    const double d[3] = {Pi[0] - F[0], Pi[1] - F[1], Pi[2] - F[2]};
    const double dd = psetreg_dot(d, d), ld = std::sqrt(dd);
    for (int j = 0; j < count; ++j) {
        if (j == i)
            continue;
        const double *Q = pts[j];
        const double q[3] = {Q[0] - F[0], Q[1] - F[1], Q[2] - F[2]};
        const double g[3] = {Pi[0] - Q[0], Pi[1] - Q[1], Pi[2] - Q[2]};
        // The first test wants Q to lie, measured along d, nearer to F than P_i does; the second
        // wants the direction from Q to P_i inside the cone. For F = (0,0,0), P_i = (0,0,10) and c
        // = 0.96, Q = (0.5,0,5) hides P_i, as 50 > 48.2, while (3,0,5) does not, as 50 < 56. A
        // copy of P_i hides nothing, nor is a point on its own foot hidden.
        if (std::fabs(psetreg_dot(q, d)) < dd && psetreg_dot(d, g) > c * ld * psetreg_len(g))
            return 1;
    }
    return 0;
}

int pset_select_on_srf(NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg, NUX_SURFACE *srf,
                       double c, int *count, int *cap, double ***pts, double **uv)
{
    *count = 0;
    *cap = 0;
    *pts = nullptr;
    *uv = nullptr;
    if (!set || !set->cp1 || !srf)
        return 1;
    double **a = nullptr;
    double *w = nullptr;
    // Feet of the kept points, three doubles for each, in the same order as a. The shadow test
    // needs them once the collection is complete.
    std::vector<double> feet;
    int n = 0, ca = 0, cw = 0;
    void *tree = nullptr;
    int status = 0;
    for (NUX_CPOINT *p = set->cp1; p; p = p->next) {
        int in = 1;
        if (kind != 0 && reg)
            status = pset_region_test(reg, p->P, kind, &in);
        double q[2] = {0, 0}, F[3], N[3];
        // The search tree is created by the first point that gets here and reused by the later
        // ones.
        if (in && pset_foot_on_srf(srf, q, p->P, F, N, 0, &tree)) {
            psetreg_grow(a, n, ca);
            // Two doubles are needed per point, so w outgrows its block sooner than a: point
            // number 51 needs 102 entries and takes w from 100 to 200.
            int n2 = n * 2;
            while (n2 + 2 > cw) {
                // Passing the present capacity as the count forces the growth and copies the whole
                // old block. A separate variable is needed because cw is changed through its
                // reference during the call.
                int cap2 = cw;
                psetreg_grow(w, cap2, cw);
            }
            a[n] = p->P;
            w[n2] = q[0];
            w[n2 + 1] = q[1];
            feet.insert(feet.end(), F, F + 3);
            ++n;
        }
        if (p == set->cpn)
            break;
    }
    as_st *t = static_cast<as_st *>(tree);
    as_db_st(&t);
    /* drop shadowed points, measured against all kept points */
    std::vector<char> drop((size_t)n, 0);
    // The flags are worked out before anything is removed, so a point that is itself dropped can
    // still hide others and the result does not depend on the order. Every point is tested against
    // the rest, so the cost grows with the square of n.
    for (int i = 0; i < n; ++i)
        drop[(size_t)i] = (char)pset_shadowed(&feet[(size_t)i * 3], a, n, i, c);
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (!drop[(size_t)i]) {
            // Packs in place: m never passes i, so no entry is overwritten before it has been
            // read.
            a[m] = a[i];
            w[2 * m] = w[2 * i];
            w[2 * m + 1] = w[2 * i + 1];
            ++m;
        }
    /* the (u, v) array keeps the points' capacity */
    if (cw != 2 * ca && ca > 0) {
        // Up to 50 points leave both arrays with 100 entries, so w is moved to one of 200. The
        // callers can then free it with twice the returned capacity and need no second number.
        double *w2 = static_cast<double *>(nux_al_mem((int)sizeof(double) * 2 * ca));
        for (int i = 0; i < 2 * m; ++i)
            w2[i] = w[i];
        psetreg_free(w, cw);
        w = w2;
    }
    *count = m;
    *cap = ca;
    *pts = a;
    *uv = w;
    return status;
}

int pset_srf_cub_from_sub_set(NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg, double tol,
                              double smooth, double shapew, NUX_SURFACE *base, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    int n = 0, cap = 0;
    double **sel = nullptr;
    if (pset_select(set, kind, reg, &n, &cap, &sel) != 0)
        return 1;
    // The fitter gets pointers into the set, and the pointer array is freed straight after,
    // whether or not the fit succeeded.
    const int r = nux_srf_cub_from_pt_set(n, sel, tol, smooth, shapew, base, out);
    psetreg_free(sel, cap);
    return r != 0 ? 2 : 0;
}

int pset_srf_from_4crvs(NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg,
                        const NUX_PSET_4CRVS *crvs, double tol, double smooth, double shapew,
                        NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!crvs || !out)
        return 1;
    const double t = tol > 1000.0 * NUX_tol_dist ? tol : 1000.0 * NUX_tol_dist;
    NUX_SPLINE *b[4] = {nullptr, nullptr, nullptr, nullptr};
    NUX_SPLINE *fit[4] = {nullptr, nullptr, nullptr, nullptr};
    NUX_SURFACE *coons = nullptr, *copy = nullptr;
    // Frees the splines and surfaces built so far and passes the code on. The point arrays are not
    // among them and are released separately after the fit.
    auto done = [&](int code) {
        for (int k = 0; k < 4; ++k) {
            if (b[k])
                nux_delete(&b[k]);
            if (fit[k])
                nux_delete(&fit[k]);
        }
        if (coons)
            nux_delete(&coons);
        if (copy)
            nux_delete(&copy);
        return code;
    };
    for (int k = 0; k < 4; ++k) {
        b[k] = nux_bs_crv(crvs->c[k]);
        if (!b[k])
            return done(1);
    }
    /* the third and fourth curves run against u and v */
    nux_bs_rev_dir(b[2]);
    nux_bs_rev_dir(b[3]);
    // For a loop of bottom, right, top and left, the two u curves are bottom and top and the two v
    // curves are left and right, which is why b[3] comes before b[1].
    NUX_SPLINE *inU[2] = {b[0], b[2]}, *inV[2] = {b[3], b[1]};
    // Each call makes one opposite pair compatible and writes two results: fit[0] and fit[1] for
    // u, fit[2] and fit[3] for v.
    if (nux_bs_cmp_lsq_fit_bs(2, inU, t, 3, &fit[0]) != 0 ||
        nux_bs_cmp_lsq_fit_bs(2, inV, t, 3, &fit[2]) != 0)
        return done(1);
    coons = nux_srf_2bsu_2bsv(fit[0], fit[1], fit[2], fit[3]);
    if (!coons)
        return done(2);
    copy = nux_srf_copy(coons, nullptr);
    int n = 0, cap = 0;
    double **pts = nullptr;
    double *uvs = nullptr;
    // The cosine 0.96 is a cone of about 16 degrees around the line from the foot to the point.
    // The (u, v) pairs found here refer to coons, which is why coons is passed to the fit along
    // with them.
    if (!copy || pset_select_on_srf(set, kind, reg, coons, 0.96, &n, &cap, &pts, &uvs) != 0)
        return done(3);
    // One pointer per (u, v) pair, as the fit expects rows. They point into uvs, so uvs must not
    // be freed before the fit has returned.
    std::vector<double *> uvr;
    for (int i = 0; i < n; ++i)
        uvr.push_back(&uvs[2 * i]);
    double **const P[1] = {pts};
    double **const UV[1] = {uvr.data()};
    const double tols[1] = {t}, fracs[1] = {smooth};
    int econ[4] = {1, 1, 1, 1};
    const NUX_FFB_OPTS o = {20, 25, 25, 0, 0};
    double worst[2];
    int ok = 0;
    const int r = nux_srf_from_psets_and_uv(1, &n, P, nullptr, UV, tols, nullptr, fracs, shapew,
                                            coons, copy, econ, &o, worst, &ok, out);
    psetreg_free(pts, cap);
    // The (u, v) block holds two doubles for each entry of the points' capacity.
    psetreg_free(uvs, 2 * cap);
    // A fit that reports success but delivers no surface is treated as failed too.
    return done(r != 0 || !*out ? 4 : 0);
}

int pset_srf_from_bpts(NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg, int n,
                       double **bpts, const int *corner, double radius, double tol, double smooth,
                       double shapew, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!out || n <= 3 || !bpts || !corner || corner[3] >= n || corner[0] < 0)
        return 1;
    // The corners must rise strictly, so that a side has different start and end indices. The last
    // one is checked against n and the first against 0 above, which keeps the ones between in
    // range.
    for (int k = 0; k < 3; ++k)
        if (corner[k + 1] <= corner[k])
            return 1;
    for (int i = 0; i < n; ++i)
        if (!bpts[i])
            return 1;
    const double t = tol >= NUX_tol_dist ? tol : 1000.0 * NUX_tol_dist;
    const double w = shapew < 0.0 ? 1.0 : shapew;
    double F0[3], N0[3];
    // The foot of the first boundary point and its normal are kept to the end, since the loop's
    // last side has to return to exactly this point.
    if (pset_pt_normal_at_pt(set, bpts[0], nullptr, radius, t, smooth, F0, N0) != 0)
        return 2;
    NUX_PSET_4CRVS sides = {{nullptr, nullptr, nullptr, nullptr}};
    auto done = [&](int code) {
        for (NUX_CURVE *&c : sides.c)
            if (c)
                nux_delete(&c);
        return code;
    };
    double Fs[3] = {F0[0], F0[1], F0[2]}, Ns[3] = {N0[0], N0[1], N0[2]};
    for (int i = 0; i < 4; ++i) {
        // With n = 12 and corners 0, 3, 6, 9, the first side uses the points 0 to 3, and the last
        // one uses 9, 10 and 11 and then returns to point 0.
        const int from = corner[i], to = i < 3 ? corner[i + 1] : n;
        const double *endGiven = i < 3 ? bpts[corner[i + 1]] : bpts[0];
        double Fe[3], Ne[3];
        if (i < 3) {
            if (pset_pt_normal_at_pt(set, endGiven, nullptr, radius, t, smooth, Fe, Ne) != 0)
                return done(2);
        } else {
            // The stored foot is reused instead of being computed again, so the fourth side ends
            // on the same coordinates with which the first one starts.
            for (int c = 0; c < 3; ++c) {
                Fe[c] = F0[c];
                Ne[c] = N0[c];
            }
        }
        NUX_CP_LIST *list = nux_bld_cpl(nullptr, nullptr, 0, 3);
        nux_cpl_app_pt(list, Fs, 3);
        // Just the inner points of the side; its two ends were projected separately and are added
        // before and after this loop.
        for (int j = from + 1; j < to; ++j) {
            double Fj[3], Nj[3];
            if (pset_pt_normal_at_pt(set, bpts[j], nullptr, radius, t, smooth, Fj, Nj) != 0) {
                nux_delete(&list);
                return done(2);
            }
            nux_cpl_app_pt(list, Fj, 3);
        }
        nux_cpl_app_pt(list, Fe, 3);
        const double *gs = bpts[from];
        const int closed = std::hypot(gs[0] - endGiven[0], gs[1] - endGiven[1],
                                      gs[2] - endGiven[2]) <= NUX_tol_dist;
        // The ends go in as constraints with their cloud normals. They have the same coordinates
        // as the first and last list points, so pset_crv_from_pts finds them there.
        double *cp[2] = {Fs, Fe}, *cn[2] = {Ns, Ne};
        const int r = pset_crv_from_pts(set, list, closed, 2, cp, nullptr, cn, radius, t, smooth, w,
                                        &sides.c[i]);
        nux_delete(&list);
        if (r != 0)
            return done(3);
        // The end of this side becomes the start of the next, so neighbouring sides meet in one
        // point and the four curves form a gapless loop.
        for (int c = 0; c < 3; ++c) {
            Fs[c] = Fe[c];
            Ns[c] = Ne[c];
        }
    }
    return done(pset_srf_from_4crvs(set, kind, reg, &sides, t, smooth, w, out) != 0 ? 4 : 0);
}

} // extern "C"

/* ---- Blend surfaces between two trimmed edges ---- */

namespace {

NUX_FACE *psetbl_face(NUX_TEDGE *te) { return te ? nux_face_of_te(te) : nullptr; }

bool psetbl_dom(void *c, double *d) { return c && nux_domain(c, d) == 0; }

double psetbl_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void psetbl_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

/* Unit of cos(angle) (N x T) + sin(angle) T; false when it vanishes. */
bool psetbl_dir(const double *N, const double *T, double angle, double *out)
{
    double X[3];
    psetbl_cross(N, T, X);
    // With N = (0,0,1) and T = (1,0,0), angle 0 gives (0,1,0), which is across the edge, and a
    // right angle gives (1,0,0), which is along it.
    const double c = std::cos(angle), s = std::sin(angle);
    for (int k = 0; k < 3; ++k)
        out[k] = c * X[k] + s * T[k];
    const double n = std::sqrt(psetbl_dot(out, out));
    if (!(n > NUX_tol_mach))
        return false;
    for (int k = 0; k < 3; ++k)
        out[k] /= n;
    return true;
}

/* Spans of a curve object in order (one spline or a curve's ring). */
std::vector<PsetcrvSpan> psetbl_spans(void *c, std::vector<NUX_SPLINE *> &owners)
{
    // owners gets one entry per span, the spline the span belongs to, so that owners[i] goes with
    // out[i]. The caller should pass it empty.
    std::vector<PsetcrvSpan> out;
    // Whatever is not a curve is taken to be a spline without a further check, so the caller must
    // pass one of the two.
    NUX_SPLINE *first = nux_id_object(c) == NUX_CURVE_ID ? static_cast<NUX_CURVE *>(c)->bs0
                                                         : static_cast<NUX_SPLINE *>(c);
    NUX_SPLINE *b = first;
    do {
        // For a curve the loop visits its ring of splines and stops on returning to the first or
        // at a null next. For a lone spline it stops after one round, even if that spline is
        // linked to others.
        for (const PsetcrvSpan &s : psetcrv_spans(b)) {
            out.push_back(s);
            owners.push_back(b);
        }
        b = b->next;
    } while (b && b != first && nux_id_object(c) == NUX_CURVE_ID);
    return out;
}

} // namespace

extern "C" {

int pset_blend_end_frame(int end, NUX_TEDGE *te, NUX_SPLINE *bs, int first, double angle,
                         double *P, double *dir, double *N)
{
    NUX_FACE *f = psetbl_face(te);
    if (!f || !f->srf || !bs || !te->pedge)
        return 1;
    double T[3], K[3], d[2];
    const double t = end ? *bs->noden->t : *bs->node0->t;
    if (nux_eval1_0tk(t, bs, end ? -1 : 1, P, T, K) < 0 || !psetbl_dom(te->pedge, d))
        return 1;
    // Decides which end of the trimming curve belongs to this end of the fitted spline: an odd
    // count takes the upper end of its domain. For the first edge at end 0 the count is 1 (upper
    // end), and with a flipped face it is 2 (lower end); for the second edge at end 1 of an
    // unflipped face it is 1 again.
    const int odd = (end ? 1 : 0) + (f->flipnorm ? 1 : 0) + (first ? 1 : 0);
    double uv[2];
    if (nux_eval1_0(odd % 2 ? d[1] : d[0], te->pedge, uv) < 0)
        return 1;
    if (nux_eval2_normal(uv[0], uv[1], f->srf, 1, N) < 0)
        return 1;
    // The normal wanted is that of the face, which is opposite to the surface's when flipnorm is
    // set.
    if (f->flipnorm)
        for (int k = 0; k < 3; ++k)
            N[k] = -N[k];
    return psetbl_dir(N, T, angle, dir) ? 0 : 1;
}

int pset_blend_edge_samples(const double *angles, NUX_TEDGE *te, double density,
                            const double *offsets, int *count, double ***pts, double ***nrm,
                            int *nband, double ***band)
{
    *count = *nband = 0;
    *pts = *nrm = *band = nullptr;
    NUX_FACE *f = psetbl_face(te);
    void *edge = te ? nux_edge_of_te(te) : nullptr;
    double d[2];
    if (!f || !f->srf || !edge || !te->pedge || !psetbl_dom(edge, d))
        return 1;
    NUX_SURFACE *S = static_cast<NUX_SURFACE *>(f->srf);
    // Missing angles count as 0, and missing offsets as 0 as well, which means that no band is
    // made.
    double A[2] = {angles ? angles[0] : 0.0, angles ? angles[1] : 0.0};
    double D[2] = {offsets ? offsets[0] : 0.0, offsets ? offsets[1] : 0.0};
    // The values are given for the start and end in the face's sense. When edge and face run
    // opposite ways they are swapped, so that index 0 belongs to the start of the edge's own
    // domain, which the interpolation below relies on.
    if ((te->revedge != 0) != (f->flipnorm != 0)) {
        std::swap(A[0], A[1]);
        std::swap(D[0], D[1]);
    }
    std::vector<NUX_SPLINE *> owners;
    const std::vector<PsetcrvSpan> spans = psetbl_spans(edge, owners);
    std::vector<double> par;
    // Samples start at k = 1, so the start of the curve is not among them. Two spans of 6 samples
    // each give 12, and 11 once the last has been removed below.
    for (size_t i = 0; i < spans.size(); ++i) {
        const int n = psetcrv_count(owners[i], spans[i], density);
        for (int k = 1; k <= n; ++k)
            par.push_back(k == n ? spans[i].b : spans[i].a + k * (spans[i].b - spans[i].a) / n);
    }
    if (!par.empty())
        par.pop_back(); /* the curve's very last end point is left out */
    const int ns = (int)par.size();
    int w = 0;
    // A band is made as soon as one offset reaches NUX_tol_dist. More samples get fewer rows,
    // which limits the band's size: 640 samples have 3 rows, so 1920 points.
    if (D[0] >= NUX_tol_dist || D[1] >= NUX_tol_dist)
        w = ns < 500 ? 4 : (ns < 1000 ? 3 : (ns < 2000 ? 2 : 1));
    double **P = ns > 0 ? nux_al_pdps(ns, 3) : nullptr, **N = ns > 0 ? nux_al_pdps(ns, 3) : nullptr;
    double **B = ns > 0 && w > 0 ? nux_al_pdps(ns * w, 3) : nullptr;
    auto fail = [&](int code) {
        nux_dal_pdps(&P, ns, 3);
        nux_dal_pdps(&N, ns, 3);
        nux_dal_pdps(&B, ns * w, 3);
        return code;
    };
    const double box[4] = {*S->node0->u, *S->node0->v, *S->noden->u, *S->noden->v};
    for (int i = 0; i < ns; ++i) {
        const double s = par[(size_t)i];
        double uv[2], duv[2];
        // For a reversed edge the trimming curve is read at the negated parameter, while s itself
        // stays a parameter of the edge and is used for the interpolation below.
        if (nux_eval1_1(te->revedge ? -s : s, te->pedge, uv, duv) < 0)
            return fail(1);
        double Su[3], Sv[3];
        if (nux_eval2_1normal(uv[0], uv[1], S, 1, P[i], Su, Sv, N[i]) < 0)
            return fail(1);
        if (f->flipnorm)
            for (int k = 0; k < 3; ++k)
                N[i][k] = -N[i][k];
        // The tangent turns together with the normal. N x T then keeps its sense, as both factors
        // change sign, and the part with sin(angle) turns round.
        if (f->flipnorm) {
            duv[0] = -duv[0];
            duv[1] = -duv[1];
        }
        if (w == 0)
            continue;
        // Position between the two ends of the edge, used to blend angle and offset linearly. On
        // the domain [0, 10] with angles 0 and 0.4 and offsets 2 and 4, s = 2.5 gives 0.1 for the
        // angle and 2.5 for the offset, so 4 rows are 0.625 apart.
        const double fr = d[1] > d[0] ? (s - d[0]) / (d[1] - d[0]) : 0.0;
        const double ang = (1.0 - fr) * A[0] + fr * A[1];
        const double len = ((1.0 - fr) * D[0] + fr * D[1]) / w;
        double Z[3], dir[3];
        // The tangent of the edge in space, by the chain rule from the trimming curve's derivative
        // and the surface's partial derivatives.
        for (int k = 0; k < 3; ++k)
            Z[k] = duv[0] * Su[k] + duv[1] * Sv[k];
        if (!psetbl_dir(N[i], Z, ang, dir))
            return fail(1);
        double step0[2];
        const double Q0[3] = {P[i][0] + dir[0], P[i][1] + dir[1], P[i][2] + dir[2]};
        // The (u, v) step that matches the unit direction at the edge. It is kept for the whole
        // march of this sample, while the derivatives Su and Sv change from row to row.
        if (nux_tanpl_duv(Q0, P[i], Su, Sv, step0) == 0)
            return fail(2);
        double cur[2] = {uv[0], uv[1]}, X[3] = {P[i][0], P[i][1], P[i][2]};
        for (int r = 0; r < w; ++r) {
            // The next target lies len ahead in the tangent plane. Its (u, v) step moves cur, and
            // X is then evaluated again on the surface, so the rows lie on the surface and not on
            // the tangent.
            const double T[3] = {X[0] + len * dir[0], X[1] + len * dir[1], X[2] + len * dir[2]};
            double st[2];
            if (nux_tanpl_duv(T, X, Su, Sv, st) == 0)
                return fail(2);
            nux_set_duv(cur, st, box, S);
            double Nn[3];
            if (nux_eval2_1normal(cur[0], cur[1], S, 1, X, Su, Sv, Nn) < 0)
                return fail(2);
            // Odd samples store their rows in reverse order, so that the band runs to and fro:
            // with 4 rows, sample 0 fills 0 to 3 and sample 1 puts its first marched point in row
            // 3.
            const int row = i % 2 == 0 ? r : w - 1 - r;
            for (int k = 0; k < 3; ++k)
                B[i * w + row][k] = X[k];
            // The next direction comes from the fixed step0 and the derivatives at the new point,
            // so the march keeps to one direction in (u, v) while it follows the shape of the
            // surface.
            for (int k = 0; k < 3; ++k)
                dir[k] = step0[0] * Su[k] + step0[1] * Sv[k];
            const double n = std::sqrt(psetbl_dot(dir, dir));
            if (!(n > NUX_tol_mach))
                return fail(1);
            for (int k = 0; k < 3; ++k)
                dir[k] /= n;
        }
    }
    *count = ns;
    *pts = P;
    *nrm = N;
    *nband = ns * w;
    *band = B;
    return 0;
}

int pset_srf_blend_betw_te_pair(NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg,
                                NUX_TEDGE **pair, const double *angles, double tol, double smooth,
                                double shapew, NUX_SURFACE **out)
{
    if (!pair || !pair[0] || !pair[1] || !out)
        return 1;
    *out = nullptr;
    const double t = tol >= NUX_tol_dist ? tol : 1000.0 * NUX_tol_dist;
    const double density = 0.5 / std::sqrt(t);
    // A fraction outside 0 to 1 is replaced by 1, as is NaN, which fails both comparisons.
    const double sw = smooth >= 0.0 && smooth <= 1.0 ? smooth : 1.0;
    // Entries 0 and 1 belong to the first edge at ends 0 and 1, entries 2 and 3 to the second
    // edge.
    const double ang[4] = {angles ? angles[0] : 0.0, angles ? angles[1] : 0.0,
                           angles ? angles[2] : 0.0, angles ? angles[3] : 0.0};
    NUX_SPLINE *e[2] = {nullptr, nullptr}, *cross[2] = {nullptr, nullptr};
    NUX_SURFACE *coons = nullptr, *copy = nullptr;
    double **sel = nullptr;
    int nsel = 0, capsel = 0;
    struct Samples {
        int n = 0, nb = 0;
        double **P = nullptr, **N = nullptr, **B = nullptr;
    } smp[2];
    // Common exit for failure and success. It owns the splines, both surfaces, the selection and
    // the edge samples, so the results of the steps below must be stored in these variables to be
    // freed.
    auto done = [&](int code) {
        for (NUX_SPLINE *&b : e)
            if (b)
                nux_delete(&b);
        for (NUX_SPLINE *&b : cross)
            if (b)
                nux_delete(&b);
        if (coons)
            nux_delete(&coons);
        if (copy)
            nux_delete(&copy);
        psetreg_free(sel, capsel);
        for (Samples &s : smp) {
            nux_dal_pdps(&s.P, s.n, 3);
            nux_dal_pdps(&s.N, s.n, 3);
            nux_dal_pdps(&s.B, s.nb, 3);
        }
        return code;
    };
    if (nux_bs_pair_cmp_lsq_fit_te(pair, t, 3, e) != 0 || !e[0] || !e[1])
        return done(2);
    double tenth[2];
    for (int c = 0; c < 2; ++c) {
        double P0[3], D0[3], N0[3], P1[3], D1[3], N1[3];
        if (pset_blend_end_frame(c, pair[0], e[0], 1, ang[c], P0, D0, N0) != 0 ||
            pset_blend_end_frame(c, pair[1], e[1], 0, ang[2 + c], P1, D1, N1) != 0)
            return done(3);
        // Joins the same end of both edges by a cubic that leaves them in the directions given by
        // the angles. These two cubics and the two fitted edges bound the Coons surface.
        cross[c] = nux_Bez_cub_2pt_2dir(P0, D0, P1, D1, 3);
        if (!cross[c])
            return done(4);
        // A tenth of the cubic's parameter length, used later as the band offset at this end.
        tenth[c] = 0.1 * (*cross[c]->noden->t - *cross[c]->node0->t);
    }
    coons = nux_srf_4bs(e[0], cross[1], e[1], cross[0]);
    if (!coons)
        return done(5);
    const double v0 = *coons->node0->v, v1 = *coons->noden->v, h = 0.1 * (v1 - v0);
    // The copy is taken before the extensions below, so it keeps the original v range while coons
    // grows beyond it.
    copy = nux_srf_copy(coons, nullptr);
    if (!copy || pset_select(set, kind, reg, &nsel, &capsel, &sel) != 0)
        return done(1);
    int cont[2];
    // An edge with a negative gcon is treated as 1. With 0 the edge is skipped in the loop below,
    // with 1 it gets samples and normals, and from 2 on it also gets a band.
    for (int k = 0; k < 2; ++k)
        cont[k] = pair[k]->gcon < 0 ? 1 : pair[k]->gcon;
    bool sampled = false;
    for (int k = 0; k < 2; ++k) {
        if (cont[k] < 1)
            continue;
        double a2[2] = {0, 0}, o2[2] = {0, 0};
        if (cont[k] >= 2) {
            // The first edge takes its angles and offsets in reverse order, the second in order,
            // since the two edges are walked in opposite senses around the blend.
            if (k == 0) {
                a2[0] = ang[1];
                a2[1] = ang[0];
                o2[0] = tenth[1];
                o2[1] = tenth[0];
            } else {
                a2[0] = ang[2];
                a2[1] = ang[3];
                o2[0] = tenth[0];
                o2[1] = tenth[1];
            }
        }
        // With v from 0 to 1, an edge with 1 extends the surface by NUX_tol_dist and an edge with
        // 2 or more by 0.1, for example down to -0.1 for the first edge.
        const double ext = cont[k] == 1 ? NUX_tol_dist : h;
        if (k == 0)
            nux_srf_xtd_v_down(coons, v0 - ext);
        else
            nux_srf_xtd_v_up(coons, v1 + ext);
        if (pset_blend_edge_samples(a2, pair[k], density, o2, &smp[k].n, &smp[k].P, &smp[k].N,
                                    &smp[k].nb, &smp[k].B) != 0)
            return done(7);
        sampled = true;
    }
    if (sampled) {
        // More freedom for the fit where edge conditions must be met: for v from 0 to 1 a knot at
        // 0.5, and one at 0.25 or 0.75 near an edge that has a band.
        nux_srf_add_knv(v0 + 0.5 * (v1 - v0), 1, copy, NUX_tol_knot);
        if (cont[0] >= 2)
            nux_srf_add_knv(v0 + 0.25 * (v1 - v0), 1, copy, NUX_tol_knot);
        if (cont[1] >= 2)
            nux_srf_add_knv(v1 - 0.25 * (v1 - v0), 1, copy, NUX_tol_knot);
    }
    /* shape sets: weight, tolerance, normal tolerance, fraction */
    std::vector<int> cnt;
    std::vector<double **> sp, sn;
    std::vector<double> wt, tl, nt, fr;
    // Appends one shape set to the parallel lists, which must stay equally long. Empty sets are
    // left out, so the number of sets passed on is cnt.size().
    auto add = [&](int n, double **p, double **nm, double a, double b, double c, double d) {
        if (n <= 0)
            return;
        cnt.push_back(n);
        sp.push_back(p);
        sn.push_back(nm);
        wt.push_back(a);
        tl.push_back(b);
        nt.push_back(c);
        fr.push_back(d);
    };
    add(nsel, sel, nullptr, 1.0, t, 1.0, sw);
    for (Samples &s : smp) {
        // The edge samples carry normals, with a normal tolerance of 0.01. The band has positions
        // alone and a fraction of 0.5, where the edge samples have 1.0.
        add(s.n, s.P, s.N, 1.0, t, 0.01, 1.0);
        add(s.nb, s.B, nullptr, 1.0, t, 1.0, 0.5);
    }
    int econ[4] = {1, 0, 1, 0};
    int nface = 0;
    NUX_FACE *ring = nullptr;
    const int r = nux_face_from_bndry_shape(
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, (int)cnt.size(),
        cnt.data(), sp.data(), sn.data(), wt.data(), tl.data(), nt.data(), fr.data(), shapew,
        coons, copy, econ, &nface, &ring);
    if (r != 0 || !ring)
        return done(8);
    if (nface != 1) {
        nux_db_face_l(&ring);
        return done(9);
    }
    *out = static_cast<NUX_SURFACE *>(ring->srf);
    // The surface is taken out of the face before the face is deleted, since the caller owns it
    // from here on.
    ring->srf = nullptr;
    nux_db_face_l(&ring);
    return done(0);
}

} // extern "C"

/* ---- Faces fitted to point sets within boundary loops ---- */

namespace {

/* Curve of a loop member: a curve or spline, or a trimmed edge's curve. */
void *psetfc_curve(void *m)
{
    // Returns the member itself or the curve of its trimmed edge. Nothing is created, so the
    // result must not be deleted. Null, for a missing member or another type of object, is what
    // the callers turn into their error code.
    if (!m)
        return nullptr;
    const int id = nux_id_object(m);
    if (id == NUX_CURVE_ID || id == NUX_SPLINE_ID)
        return m;
    if (id == NUX_TEDGE_ID)
        return nux_edge_of_te(m);
    return nullptr;
}

/* Start and span samples at 5 points per unit length (at least 6 or 2m a
 * span), as one point block behind a pointer array. */
bool psetfc_samples(void *c, std::vector<double> &out)
{
    double d[2], P[3];
    if (!c || nux_domain(c, d) != 0 || nux_eval1_0(d[0], c, P) < 0)
        return false;
    // Replaces whatever out held and starts with the curve's first point, as the spans below add
    // their samples from k = 1 on. A single span of length 4 with m = 3 gives 1 + 20 points.
    out.assign(P, P + 3);
    std::vector<NUX_SPLINE *> owners;
    const std::vector<PsetcrvSpan> spans = psetbl_spans(c, owners);
    for (size_t i = 0; i < spans.size(); ++i) {
        const int n = psetcrv_count(owners[i], spans[i], 5.0);
        for (int k = 1; k <= n; ++k) {
            const double x = k == n ? spans[i].b : spans[i].a + k * (spans[i].b - spans[i].a) / n;
            if (nux_eval1_0(x, owners[i], P) < 0)
                return false;
            out.insert(out.end(), P, P + 3);
        }
    }
    return true;
}

// Owns the samples of several curves and offers them in the nested pointer form that the plane and
// fit routines take. rows point into blocks and arr into rows, so nothing may be added to blocks
// after finish, and the set must outlive the calls that use arr.
struct PsetfcSampleSet {
    std::vector<std::vector<double>> blocks;
    std::vector<std::vector<double *>> rows;
    std::vector<int> len;
    std::vector<double **> arr;
    void finish()
    {
        // Sized once before any row is filled, so the addresses stored in arr stay valid. A second
        // call of finish would append everything again.
        rows.resize(blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            for (size_t p = 0; p < blocks[i].size() / 3; ++p)
                rows[i].push_back(&blocks[i][p * 3]);
            len.push_back((int)rows[i].size());
            arr.push_back(rows[i].data());
        }
    }
};

/* Foot by the closest-point search, or from the previous foot. */
int psetfc_foot(NUX_SURFACE *srf, double *uv, const double *P, double *F, double *N, bool start)
{
    // Tries from the previous foot first, which suits sets whose neighbouring points lie close
    // together. If that fails the closest-point search takes over, still starting at uv.
    if (start && pset_foot_on_srf(srf, uv, P, F, N, 1, nullptr))
        return 1;
    double q[2] = {uv[0], uv[1]};
    int err = 0;
    if (!start) {
        // Without a previous foot the search starts in the middle of the surface's domain.
        q[0] = 0.5 * (*srf->node0->u + *srf->noden->u);
        q[1] = 0.5 * (*srf->node0->v + *srf->noden->v);
    }
    if (nux_cls_pt_srf(srf, P, q, &err) != 1)
        return 0;
    if (nux_pt_to_srf_error(P, srf, q[0], q[1], F, N) <= NUX_tol_dist10) {
        uv[0] = q[0];
        uv[1] = q[1];
        return 1;
    }
    // The search result was not accurate enough, so it is refined once more. uv changes only on
    // success.
    return pset_foot_on_srf(srf, q, P, F, N, 1, nullptr) ? (uv[0] = q[0], uv[1] = q[1], 1) : 0;
}

int psetfc_count_bnd(NUX_FACE *f)
{
    int n = 0;
    for (NUX_BOUNDARY *b = f->ob; b;) {
        ++n;
        b = b->next;
        if (b == f->ob)
            break;
    }
    return n;
}

// A face qualifies when it has n boundaries, one per loop, and does not contain the point (u0,
// v0). The callers pass a corner of the base surface, so the part that still reaches out to that
// corner is ruled out.
bool psetfc_keeps(NUX_FACE *f, int n, double u0, double v0)
{
    int doubt = 0;
    return f && psetfc_count_bnd(f) == n && !nux_q_f_uv_act(f, u0, v0, &doubt);
}

double psetfc_l1(const double *a, const double *b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]);
}

} // namespace

extern "C" {

int pset_loops_plane(const int *sizes, int n, void **const *loops, NUX_SURFACE **plane)
{
    if (plane)
        *plane = nullptr;
    if (!sizes || !loops || !plane || n <= 0)
        return 1;
    PsetfcSampleSet S;
    for (int l = 0; l < n; ++l)
        for (int i = 0; i < sizes[l]; ++i) {
            void *c = psetfc_curve(loops[l][i]);
            if (!c)
                return 1;
            // The block is added first and filled in place. If sampling fails the call ends, so an
            // incomplete block is never used.
            S.blocks.emplace_back();
            if (!psetfc_samples(c, S.blocks.back()))
                return 2;
        }
    S.finish();
    return plane_from_points((int)S.arr.size(), S.len.data(), S.arr.data(), nullptr, nullptr, 0.01,
                             plane) != 0
               ? 2
               : 0;
}

int pset_loop_te(void *crv, NUX_FACE *face, NUX_TEDGE **te)
{
    *te = nullptr;
    if (!face || !face->ob || !face->srf)
        return 2;
    // A boundary with a negative btype is answered at once with its first edge, without any
    // distance being measured.
    for (NUX_BOUNDARY *b = face->ob; b;) {
        if (b->btype < 0) {
            *te = b->te0;
            return *te ? 0 : 2;
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
    double d[2], P[3];
    void *c = psetfc_curve(crv);
    // The middle of the curve is used because its ends also lie on the neighbouring edges of the
    // loop and would not tell them apart.
    if (!c || nux_domain(c, d) != 0 || nux_eval1_0(0.5 * (d[0] + d[1]), c, P) < 0)
        return 1;
    NUX_SURFACE *S = static_cast<NUX_SURFACE *>(face->srf);
    double uv[2] = {0.5 * (*S->node0->u + *S->noden->u), 0.5 * (*S->node0->v + *S->noden->v)};
    int err = 0;
    if (nux_cls_pt_srf(S, P, uv, &err) != 1)
        return 1;
    double best = 10000.0;
    for (NUX_BOUNDARY *b = face->ob; b;) {
        for (NUX_TEDGE *e = b->te0; e;) {
            double pd[2], q[3];
            if (e->pedge && nux_domain(e->pedge, pd) == 0) {
                double t = 0.5 * (pd[0] + pd[1]);
                int er = 0;
                // The closest-point routines take a point with three coordinates, so the (u, v)
                // foot is padded with a zero.
                const double uv3[3] = {uv[0], uv[1], 0.0};
                const bool ok = nux_id_object(e->pedge) == NUX_CURVE_ID
                                    ? nux_cls_pt_crv(static_cast<NUX_CURVE *>(e->pedge), uv3, &t, &er) == 1
                                    : nux_cls_pt_bs(static_cast<NUX_SPLINE *>(e->pedge), uv3, &t, &er) == 1;
                // Distances are measured in the surface's (u, v) plane as the sum of the two
                // differences. An edge must come closer than the initial 10000 to be chosen, and
                // the first of equally near ones wins.
                if (ok && nux_eval1_0(t, e->pedge, q) >= 0 && psetfc_l1(q, uv) < best) {
                    best = psetfc_l1(q, uv);
                    *te = e;
                }
            }
            e = e->next;
            if (e == b->te0)
                break;
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
    return *te ? 0 : 2;
}

int pset_loop_reversed(void *second, void *first, int *err, NUX_TEDGE *te)
{
    *err = 0;
    void *a = psetfc_curve(first), *b = psetfc_curve(second);
    NUX_FACE *f = te ? nux_face_of_te(te) : nullptr;
    double da[2], db[2], A0[3], A1[3], B0[3], B1[3];
    if (!a || !b || !f || !f->srf || nux_domain(a, da) != 0 || nux_domain(b, db) != 0 ||
        nux_eval1_0(da[0], a, A0) < 0 || nux_eval1_0(da[1], a, A1) < 0 ||
        nux_eval1_0(db[0], b, B0) < 0 || nux_eval1_0(db[1], b, B1) < 0) {
        *err = 1;
        return 0;
    }
    auto d1 = [](const double *p, const double *q) {
        return std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]);
    };
    // V is the point where the first curve meets the second: the end of the first if it touches
    // either end of the second, and its start otherwise. The second curve may therefore run either
    // way.
    const double *V = (d1(A1, B0) <= NUX_tol_dist || d1(A1, B1) <= NUX_tol_dist) ? A1 : A0;
    NUX_SURFACE *S = static_cast<NUX_SURFACE *>(f->srf);
    double uv[2] = {0.5 * (*S->node0->u + *S->noden->u), 0.5 * (*S->node0->v + *S->noden->v)};
    double pd[2], p0[2], p1[2];
    if (nux_cls_pt_srf(S, V, uv, err) != 1 || !te->pedge || nux_domain(te->pedge, pd) != 0 ||
        nux_eval1_0(pd[0], te->pedge, p0) < 0 || nux_eval1_0(pd[1], te->pedge, p1) < 0) {
        *err = 1;
        return 0;
    }
    *err = 0;
    // If first runs from A to B and second goes on from B, V is B. A trimming curve that starts
    // near B runs against the loop, and the answer is 1. A tie gives 0.
    return psetfc_l1(uv, p0) < psetfc_l1(uv, p1) ? 1 : 0;
}

int pset_pick_face(int n, double u, double v, NUX_FACE **ring)
{
    if (!ring || !*ring)
        return 2;
    NUX_FACE *keep = nullptr, *f = *ring;
    do {
        // Only the first match is kept, even if further faces qualify.
        if (!keep && psetfc_keeps(f, n, u, v))
            keep = f;
        f = f->next;
    } while (f && f != *ring);
    if (!keep) {
        nux_db_face_l(ring);
        return 2;
    }
    /* cut the kept face out of the ring and free the rest */
    if (keep->next && keep->next != keep) {
        NUX_FACE *rest = keep->next;
        // Closes the ring around the kept face and makes that face a ring of its own, so that
        // deleting the rest cannot reach it.
        keep->prev->next = keep->next;
        keep->next->prev = keep->prev;
        keep->next = keep->prev = keep;
        nux_db_face_l(&rest);
    }
    *ring = keep;
    return 0;
}

int pset_near_te(const double *F, int sign, NUX_FACE *face, const double *const *margins,
                 const int *map, int nloop, int *flag)
{
    *flag = 0;
    if (!face || !margins || !map)
        return 0;
    int pos = 0;
    for (NUX_BOUNDARY *b = face->ob; b && !*flag;) {
        ++pos;
        for (int l = 0; l < nloop && !*flag; ++l) {
            // map holds boundary numbers that count from 1, with the sign for the direction, so
            // pos counts along while the boundaries are walked.
            if (std::abs(map[l]) != pos || !margins[l] || !b->te0)
                continue;
            const bool back = map[l] < 0;
            // The margins are stored in the order of the loop's curves. When the loop runs against
            // the boundary, the edges are walked backwards from the last: of e0 to e3, e3 gets
            // margin 0 and e0 gets margin 3.
            NUX_TEDGE *e = back ? b->te0->prev : b->te0;
            int j = 0;
            do {
                const double m = margins[l][j];
                // The sign picks the kind of margin that counts, and margins smaller than the
                // distance tolerance are ignored either way.
                if ((sign > 0 && m > NUX_tol_dist) || (sign < 0 && m < -NUX_tol_dist)) {
                    void *c = nux_edge_of_te(e);
                    double d[2], t = 0.0, Q[3];
                    int err = 0;
                    if (c && nux_domain(c, d) == 0) {
                        t = 0.5 * (d[0] + d[1]);
                        const bool ok =
                            nux_id_object(c) == NUX_CURVE_ID
                                ? nux_cls_pt_crv(static_cast<NUX_CURVE *>(c), F, &t, &err) == 1
                                : nux_cls_pt_bs(static_cast<NUX_SPLINE *>(c), F, &t, &err) == 1;
                        // The distance is taken in space between the foot on the surface and the
                        // edge's curve, not in (u, v).
                        if (ok && nux_eval1_0(t, c, Q) >= 0 &&
                            std::hypot(Q[0] - F[0], Q[1] - F[1], Q[2] - F[2]) <= std::fabs(m))
                            *flag = 1;
                    }
                }
                ++j;
                e = back ? e->prev : e->next;
            } while (e && e != (back ? b->te0->prev : b->te0) && !*flag);
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
    return 0;
}

int pset_face_points(NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg, NUX_SURFACE *base,
                     NUX_FACE *face, const double *const *margins, const int *map, int nloop,
                     int *count, int *cap, double ***pts)
{
    *count = *cap = 0;
    *pts = nullptr;
    if (!set || !base || !face)
        return 3;
    // Note whether any loop has a widening or a narrowing margin, so that the costly edge test
    // below can be skipped when there is none. A margin array needs an entry for every edge of its
    // boundary.
    bool outer = false, inner = false;
    /* margins are per curve of a loop: read them through the face's edges */
    for (int l = 0; margins && l < nloop; ++l) {
        if (!margins[l])
            continue;
        int pos = 0;
        for (NUX_BOUNDARY *b = face->ob; b;) {
            ++pos;
            if (std::abs(map[l]) == pos) {
                int j = 0;
                for (NUX_TEDGE *e = b->te0; e;) {
                    outer = outer || margins[l][j] >= NUX_tol_dist;
                    inner = inner || margins[l][j] <= -NUX_tol_dist;
                    ++j;
                    e = e->next;
                    if (e == b->te0)
                        break;
                }
            }
            b = b->next;
            if (b == face->ob)
                break;
        }
    }
    double **a = nullptr;
    int n = 0, c = 0;
    double uv[2] = {0, 0};
    bool prev = false;
    for (NUX_CPOINT *p = set->cp1; p; p = p->next) {
        int in = 1;
        if (kind != 0 && reg && pset_region_test(reg, p->P, kind, &in) != 0) {
            psetreg_free(a, c);
            return 1;
        }
        if (in) {
            double F[3], N[3];
            // uv carries the last foot to the next point and prev tells whether it can be trusted
            // as a start. After a miss the next search begins in the middle again.
            prev = psetfc_foot(base, uv, p->P, F, N, prev) == 1;
            if (prev) {
                int doubt = 0, flag = 0;
                const bool act = nux_q_f_uv_act(face, uv[0], uv[1], &doubt) == 1;
                bool keep;
                if (!act) {
                    // A foot outside the face is kept only near an edge with a positive margin,
                    // and one inside is dropped near an edge with a negative margin. With a margin
                    // of 0.5 a foot 0.3 outside is kept; with -0.5 a foot 0.3 inside is dropped.
                    keep = outer && (pset_near_te(F, 1, face, margins, map, nloop, &flag), flag);
                } else {
                    keep = !inner || (pset_near_te(F, -1, face, margins, map, nloop, &flag), !flag);
                }
                if (keep) {
                    psetreg_grow(a, n, c);
                    a[n++] = p->P;
                }
            }
        }
        if (p == set->cpn)
            break;
    }
    *count = n;
    *cap = c;
    *pts = a;
    return 0;
}

int pset_trim_by_loops(NUX_SURFACE *base, int n, const int *sizes, void **const *loops, int *map,
                       NUX_FACE **face)
{
    *face = nullptr;
    if (n <= 0 || !base || !sizes || !loops || !map)
        return 1;
    // The face is built on a copy, so deleting the face leaves the caller's base alone.
    NUX_SURFACE *own = nux_srf_copy(base, nullptr);
    NUX_FACE *ring = own ? nux_face_srf(own) : nullptr;
    if (!ring) {
        if (own)
            nux_delete(&own);
        return 1;
    }
    // The lower corner of the base, later used to tell the trimmed part from the rest.
    const double u0 = *base->node0->u, v0 = *base->node0->v;
    std::vector<NUX_TEDGE *> first((size_t)n, nullptr);
    auto fail = [&](int code) {
        nux_db_face_l(&ring);
        return code;
    };
    for (int l = 0; l < n; ++l) {
        bool split = false;
        for (int i = 0; i < sizes[l]; ++i) {
            void *c = psetfc_curve(loops[l][i]);
            if (!c)
                return fail(3);
            // The first curve of a loop is tried on the faces in turn until one takes it, and the
            // edge it leaves there is remembered as the mark of this loop. The other curves are
            // applied to all faces of the ring.
            if (i == 0) {
                NUX_FACE *f = ring;
                do {
                    int added = 0, slits = 0, err = 0;
                    const int r = nux_f_split(f, c, nullptr, 0.001, 0, &added, &slits, &err);
                    if (r == -2)
                        return fail(3);
                    if (added > 0 || r > 0) {
                        split = true;
                        if (pset_loop_te(c, f, &first[(size_t)l]) != 0)
                            return fail(5);
                        break;
                    }
                    f = f->next;
                } while (f && f != ring);
                if (!split)
                    return fail(4);
            } else {
                int added = 0, slits = 0, err = 0, last = 0;
                NUX_FACE *f = ring;
                do {
                    last = nux_f_split(f, c, nullptr, 0.001, 0, &added, &slits, &err);
                    if (last == -2)
                        return fail(3);
                    f = f->next;
                } while (f && f != ring);
                if (i == sizes[l] - 1 && last == 0 && added == 0)
                    return fail(5);
            }
        }
    }
    if (pset_pick_face(n, u0, v0, &ring) != 0)
        return 6;
    for (int l = 0; l < n; ++l) {
        NUX_TEDGE *te = first[(size_t)l];
        // A split leaves the new edge on both neighbouring faces, joined as twins. If the
        // remembered edge belongs to the face that was thrown away, its twin is the one on the
        // kept face.
        if (te && nux_face_of_te(te) != ring && te->twin && nux_face_of_te(te->twin) == ring)
            te = te->twin;
        if (!te || nux_face_of_te(te) != ring)
            return fail(7);
        int pos = 0;
        // Counts the boundaries up to the one that owns the edge; the count from 1 leaves the sign
        // free to carry the direction.
        for (NUX_BOUNDARY *b = ring->ob; b;) {
            ++pos;
            if (b == te->owner)
                break;
            b = b->next;
            if (b == ring->ob)
                return fail(7);
        }
        map[l] = pos;
        // Needs at least three curves: with two, both ends of the first touch the second, so the
        // shared point does not settle a direction and the positive number is kept.
        if (sizes[l] > 2) {
            int err = 0;
            const int rev = pset_loop_reversed(loops[l][1], loops[l][0], &err, te);
            if (err)
                return fail(8);
            if (rev)
                map[l] = -pos;
        }
    }
    *face = ring;
    return 0;
}

// Trims a copy of the base (or the plane of the loops) for the sole purpose of choosing the cloud
// points that belong to the face. The final face is then fitted anew to the loops, those points
// and the optional extra points, and picked from the result by the same corner test.
int pset_face_from_bndry(NUX_CP_LIST *set, int kind, const NUX_PSET_REGION *reg, int n,
                         const int *sizes, void **const *loops, const double *const *margins,
                         const double *firsts, const double *lasts, double ptval, int k,
                         double **xpts, double **xnrm, double psmooth, double shapew,
                         NUX_SURFACE *base, NUX_SURFACE *base2, int *flags, NUX_FACE **out)
{
    if (out)
        *out = nullptr;
    if (!set || n <= 0 || !sizes || !loops || !out)
        return 1;
    NUX_SURFACE *b = nullptr;
    if (base) {
        b = nux_srf_copy(base, nullptr);
    } else {
        if (pset_loops_plane(sizes, n, loops, &b) != 0)
            return 2;
        // A base2 is meant for a given base, so it is not used together with a plane derived from
        // the loops.
        base2 = nullptr;
    }
    if (!b)
        return 2;
    const double u0 = *b->node0->u, v0 = *b->node0->v;
    std::vector<int> map((size_t)n, 0);
    NUX_FACE *face = nullptr;
    if (pset_trim_by_loops(b, n, sizes, loops, map.data(), &face) != 0) {
        nux_delete(&b);
        return 3;
    }
    int np = 0, cap = 0;
    double **pts = nullptr;
    const int rp = pset_face_points(set, kind, reg, b, face, margins, map.data(), n, &np, &cap, &pts);
    // The trimmed face has done its work once the points are chosen. b is still needed as the base
    // of the fit.
    nux_db_face_l(&face);
    if (rp != 0) {
        nux_delete(&b);
        return 4;
    }
    std::vector<int> cnt;
    std::vector<double **> sp, sn;
    std::vector<double> wt, tl, nt, fr;
    if (np > 0) {
        cnt.push_back(np);
        sp.push_back(pts);
        sn.push_back(nullptr);
        wt.push_back(1.0);
        tl.push_back(ptval);
        nt.push_back(ptval);
        fr.push_back(psmooth);
    }
    // The k extra points come with a tolerance of 0 and a fraction of 1.0, where the cloud points
    // use the caller's ptval and psmooth.
    if (k >= 1 && xpts) {
        cnt.push_back(k);
        sp.push_back(xpts);
        sn.push_back(xnrm);
        wt.push_back(1.0);
        tl.push_back(0.0);
        nt.push_back(0.0);
        fr.push_back(1.0);
    }
    std::vector<int> hard((size_t)n, 1);
    int nface = 0;
    NUX_FACE *ring = nullptr;
    const int r = nux_face_from_bndry_shape(
        n, sizes, loops, hard.data(), firsts, nullptr, lasts, nullptr, (int)cnt.size(),
        cnt.data(), sp.data(), sn.data(), wt.data(), tl.data(), nt.data(), fr.data(), shapew, b,
        base2, flags, &nface, &ring);
    // The fit has borrowed the point array through sp, so it can be released only now.
    psetreg_free(pts, cap);
    nux_delete(&b);
    if (r != 0 || !ring)
        return 5;
    // The fit may return several faces. The wanted one has as many boundaries as there are loops
    // and leaves out the base's corner, and the others are deleted.
    if (pset_pick_face(n, u0, v0, &ring) != 0)
        return 6;
    *out = ring;
    return 0;
}

int pset_psrf_from_crvs_pt(int n, void **crvs, const double *pt, const double *hint, double ctol,
                           double shapew, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (n < 0 || (n > 0 && !crvs) || !out || !pt)
        return 1;
    PsetfcSampleSet S;
    for (int i = 0; i < n; ++i) {
        void *c = psetfc_curve(crvs[i]);
        if (!c)
            return 2;
        S.blocks.emplace_back();
        if (!psetfc_samples(c, S.blocks.back()))
            return 2;
    }
    S.finish();
    NUX_SURFACE *plane = nullptr;
    // The plane reaches a margin of 0.1 beyond the curves, compared with 0.01 in pset_loops_plane.
    if (plane_from_points((int)S.arr.size(), S.len.data(), S.arr.data(), nullptr, hint, 0.1,
                          &plane) != 0)
        return 3;
    // The plane is bilinear and cannot bend towards the shape point, so a copy raised to 3 in both
    // directions goes into the fit along with it.
    NUX_SURFACE *raised = nux_srf_copy(plane, nullptr);
    if (raised)
        nux_srf_up_mu_mv(raised, 3, 3);
    std::vector<int> cnt(S.len);
    std::vector<double **> sp(S.arr);
    // One weight and one tolerance for each curve, matching the n sample blocks already in cnt and
    // sp. The shape point follows as a set of its own with tolerance 0.
    std::vector<double> wt((size_t)n, 1.0), tl((size_t)n, ctol);
    // A local copy, since the fit takes pointers to writable coordinates and pt is const.
    double P[3] = {pt[0], pt[1], pt[2]};
    double *one[1] = {P};
    cnt.push_back(1);
    sp.push_back(one);
    wt.push_back(1.0);
    tl.push_back(0.0);
    int nface = 0;
    NUX_FACE *ring = nullptr;
    const int r = nux_face_from_bndry_shape(0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, (int)cnt.size(), cnt.data(),
                                            sp.data(), nullptr, wt.data(), tl.data(), nullptr,
                                            nullptr, shapew, plane, raised, nullptr, &nface, &ring);
    nux_delete(&plane);
    if (raised)
        nux_delete(&raised);
    if (r != 0 || !ring)
        return 4;
    if (nface != 1) {
        nux_db_face_l(&ring);
        return 5;
    }
    *out = static_cast<NUX_SURFACE *>(ring->srf);
    // Detaches the surface, so that deleting the face does not take the caller's result with it.
    ring->srf = nullptr;
    nux_db_face_l(&ring);
    return 0;
}

} // extern "C"
