// Procedural interface: curve wrappers, curve lists and the curve-curve
// intersection entries.
#include "NurbsKernel/C/interface/nux_nuxicrv.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

#include <cmath>

namespace {

// Wraps splines as curves, builds and reverses curve lists, and intersects curves. The
// intersection entries differ in their epsilon and in whether they want only overlap limits, and
// they meet in one routine that runs the kernel, counts its ring of records, copies the wanted
// ones into arrays and frees the kernel's header. The spline entry first wraps both splines and
// afterwards removes just the wrappers, so the splines outlive the call. Epsilons not given by the
// caller are multiples of the object tolerance, which starts from 0.001 before it is queried.
double nuxicrv_object_tol()
{
    double t = 0.001;
    NUXI_getObjectTolerance(&t);
    return t;
}

// True for marks (0, 1) or (1, 0). A record with both marks set or neither is not a limit of an
// overlap.
bool nuxicrv_overlap_edge(const NUX_CCXD_EPS *r)
{
    return (r->from != 0) != (r->to != 0);
}

// Runs the kernel intersection at eps and hands the records out. With
// overlapOnly, only the records bounding an overlap and no points.
int nuxicrv_intersect(NUX_CURVE *c1, NUX_CURVE *c2, double eps, bool overlapOnly, int *count,
                      double **points, double **t1, double **t2)
{
    // Cleared before the argument check, so every failure leaves a zero count and null arrays.
    if (count)
        *count = 0;
    if (points)
        *points = nullptr;
    if (t1)
        *t1 = nullptr;
    if (t2)
        *t2 = nullptr;
    // Only points may be null. A curve is not intersected with itself.
    if (!count || !t1 || !t2 || !c1 || !c2 || c1 == c2)
        return -3;
    NUX_XCC_HEADER *h = nux_bld_ccxh_eps(c1, c2, eps, nullptr);
    if (!h)
        return -3;
    int status = 0;
    nux_x_crv_crv_eps(h, &status);
    // No records at all is also -3. A return of 0 can still come with a zero count when the
    // overlap filter rejects every record.
    if (status != 0 || !h->ccxd0) {
        nux_db_ccxh_eps(&h);
        return -3;
    }
    // The first pass counts and the second fills. Both must use the same filter, or the arrays
    // would not fit.
    int n = 0;
    NUX_CCXD_EPS *r = h->ccxd0;
    do {
        if (!overlapOnly || nuxicrv_overlap_edge(r))
            ++n;
        r = r->next;
    } while (r && r != h->ccxd0);
    *count = n;
    if (n > 0) {
        double *P = (points && !overlapOnly) ? nux_al_dbl(3 * n) : nullptr;
        double *a = nux_al_dbl(n);
        double *b = nux_al_dbl(n);
        int i = 0;
        r = h->ccxd0;
        do {
            if (!overlapOnly || nuxicrv_overlap_edge(r)) {
                if (P) {
                    // Record i fills three doubles from 3 * i, so record 2 occupies P[6] to P[8].
                    P[3 * i] = r->A[0];
                    P[3 * i + 1] = r->A[1];
                    P[3 * i + 2] = r->A[2];
                }
                a[i] = r->s;
                b[i] = r->t;
                ++i;
            }
            r = r->next;
        } while (r && r != h->ccxd0);
        if (P)
            *points = P;
        *t1 = a;
        *t2 = b;
    }
    // The arrays hold copied values and do not depend on the header freed here.
    nux_db_ccxh_eps(&h);
    return 0;
}

} // namespace

extern "C" {

int NUXI_convertToCurve(NUX_SPLINE *spline, NUX_CURVE **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!spline)
        return -2;
    NUX_CURVE *c = nux_bld_crv(spline->dim);
    if (!c)
        return -2;
    // A loose spline becomes a ring of one; a spline already in a ring
    // keeps its links so that its owner's curve stays intact.
    if (!spline->next || !spline->prev)
        spline->next = spline->prev = spline;
    // The count is 1 even when the spline belongs to a longer ring, so a walk over this curve must
    // go by nbs and not by the links.
    c->nbs = 1;
    c->form = nux_get_form_bs(spline);
    c->bs0 = c->bs = spline;
    if (spline->box) {
        c->box = nux_bld_mmbox(spline->dim);
        nux_box_copy(spline->box, c->box, spline->dim);
    }
    *out = c;
    return 0;
}

// Detaches the splines before the delete, so that it finds none to free. The caller's pointer ends
// up null.
int NUXI_deleteCurveNotBs(NUX_CURVE **curve)
{
    if (curve && *curve) {
        (*curve)->bs0 = (*curve)->bs = nullptr;
        (*curve)->nbs = 0;
        nux_delete(curve);
    }
    if (curve)
        *curve = nullptr;
    return 0;
}

int NUXI_convertCurveToCurveList(NUX_CURVE *curve, void **out)
{
    if (!out)
        return 0;
    *out = nullptr;
    if (!curve || !curve->bs0)
        return 0;
    // The list refers to the caller's curve itself here. The branch below puts copies in the list
    // instead.
    if (curve->nbs <= 1) {
        *out = nux_bld_crvl(curve);
        return 0;
    }
    NUX_CRVS_LIST *list = nux_bld_crvl(nullptr);
    NUX_SPLINE *s = curve->bs0;
    int k = 0;
    // Stops at the ring's closure or after nbs splines, whichever comes first. A spline that
    // cannot be copied is left out.
    do {
        NUX_SPLINE *cp = nux_bs_copy(s, nullptr, nullptr);
        if (cp)
            nux_crvl_app_crv(list, nux_crv_bs(cp));
        s = s->next;
    } while (s && s != curve->bs0 && ++k < curve->nbs);
    list->crvs = list->crvs0;
    *out = list;
    return 0;
}

int NUXI_reverseListOfCurves(void *list)
{
    if (!list)
        return 0;
    // The class id decides how the links are walked. Other classes are ignored and still return 0.
    const int id = nux_id_object(list);
    if (id == NUX_CRVS_LIST_ID) {
        NUX_CRVS_LIST *l = static_cast<NUX_CRVS_LIST *>(list);
        l->crvs = l->crvs0;
        // The test handles a chain that ends in null as well as one that closes on its first link.
        for (NUX_CRVS *k = l->crvs0; k; k = k->next == l->crvs0 ? nullptr : k->next)
            if (k->crv && nux_id_object(k->crv) == NUX_CURVE_ID)
                nux_crv_dir_rev(static_cast<NUX_CURVE *>(k->crv));
    } else if (id == NUX_LIST_ID) {
        NUX_LIST *l = static_cast<NUX_LIST *>(list);
        l->link = l->link0;
        NUX_LINK *k = l->link0;
        for (int i = 0; k && i < l->length; ++i, k = k->next)
            if (k->ob && nux_id_object(k->ob) == NUX_CURVE_ID)
                nux_crv_dir_rev(static_cast<NUX_CURVE *>(k->ob));
    }
    return 0;
}

// With an object tolerance of 0.001 the kernel runs at eps 0.005.
int NUXI_intersectNuxCurves(NUX_CURVE *c1, NUX_CURVE *c2, int *count, double **points, double **t1,
                            double **t2)
{
    return nuxicrv_intersect(c1, c2, 5.0 * nuxicrv_object_tol(), false, count, points, t1, t2);
}

int NUXI_intersectNuxCurvesToTolerance(NUX_CURVE *c1, NUX_CURVE *c2, double tolerance, int *count,
                                       double **points, double **t1, double **t2)
{
    const double eps = tolerance > 1e-7 ? tolerance : 1e-4; // NaN takes 1e-4 too
    return nuxicrv_intersect(c1, c2, eps, false, count, points, t1, t2);
}

int NUXI_intersectCurves(NUX_SPLINE *s1, NUX_SPLINE *s2, int *count, double **points, double **t1,
                         double **t2)
{
    // Done here as well because a failed wrap returns before the shared routine is reached.
    if (count)
        *count = 0;
    NUX_CURVE *a = nullptr, *b = nullptr;
    if (NUXI_convertToCurve(s1, &a) != 0)
        return -1;
    if (NUXI_convertToCurve(s2, &b) != 0) {
        // The first wrapper already exists and must go before returning.
        NUXI_deleteCurveNotBs(&a);
        return -2;
    }
    // The same spline twice is one curve, as the curve entries see it.
    const int res = nuxicrv_intersect(a, s1 == s2 ? a : b, 2.0 * nuxicrv_object_tol(), false, count,
                                      points, t1, t2);
    NUXI_deleteCurveNotBs(&a);
    NUXI_deleteCurveNotBs(&b);
    return res;
}

// Passes no points array, so only the parameters of the overlap limits come back.
int NUXI_intersectNuxCurvesForOverlap(NUX_CURVE *c1, NUX_CURVE *c2, double tolerance, int *count,
                                      double **t1, double **t2)
{
    return nuxicrv_intersect(c1, c2, 2.0 * tolerance, true, count, nullptr, t1, t2);
}

} // extern "C"
