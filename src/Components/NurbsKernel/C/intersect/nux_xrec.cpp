// Intersection result records and the header classes that hold them.
#include "NurbsKernel/C/intersect/nux_xrec.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

namespace {

// Entry k is the text for return code k of xcc_run_checks, so the order here and the numbers there
// must change together. Entry 0 states how many codes follow.
const char *const xcc_header_check_msgs[] = {
    "0: 4 (number of valid NUX_XCC_HEADER nux_check() messages)",
    "1: The NUX_XCC_HEADER object class record is corrupt.",
    "2: ->crvA is NULL",
    "3: ->crvB is NULL",
    "4: ->ccxd0 is NULL",
};
// Numbered like the returns of xcc_compare. Codes 10 to 16 are computed there as 10 + k from an
// array of flags, so these seven entries must keep the order of that array.
const char *const xcc_header_compare_msgs[] = {
    "0: 16 (number of valid NUX_XCC_HEADER nux_compare() messages)",
    "1: different ->crvA curves",
    "2: different ->crvB curves",
    "3: The first header has more data points",
    "4: The second header has more data points",
    "5: different data point ->s values",
    "6: different data point ->t values",
    "7: different data point ->A values",
    "8: different data point ->B values",
    "9: different data point ->dist values",
    "10: different data point ->at_s_knot values",
    "11: different data point ->at_t_knot values",
    "12: different data point ->md_A_to_B values",
    "13: different data point ->md_B_to_A values",
    "14: different data point ->parallel values",
    "15: different data point ->from values",
    "16: different data point ->to values",
};
// The check table comes first and the compare table second; the other header classes use the same
// order.
const char *const *const xcc_header_messages[] = {xcc_header_check_msgs, xcc_header_compare_msgs};
NUX_CLASS_RECORD xcc_header_record = {};

const char *const xcs_header_check_msgs[] = {
    "0: 5 (number of valid NUX_XCS_HEADER nux_check() messages)",
    "1: The NUX_XCS_HEADER object class record is corrupt.",
    "2: ->crv is bad",
    "3: ->srf is bad",
    "4: ->eps < 0.0",
    "5: |->C - ->S| != ->dist",
};
const char *const xcs_header_compare_msgs[] = {
    "0: 18 (number of valid NUX_XCS_HEADER nux_compare() messages)",
    "1: different ->crv values",
    "2: different ->srf values",
    "3: different numbers of data points",
    "4: data points have different ->t values",
    "5: data points have different ->uv[0] values",
    "6: data points have different ->uv[1] values",
    "7: data points have different ->C values",
    "8: data points have different ->S values",
    "9: data points have different ->at_t_knot values",
    "10: data points have different ->at_u_knot values",
    "11: data points have different ->at_v_knot values",
    "12: data points have different ->md_C_to_su values",
    "13: data points have different ->md_C_to_su values",
    "14: data points have different ->md_S_to_C values",
    "15: data points have different ->parallel values",
    "16: data points have different ->from values",
    "17: data points have different ->to values",
    "18: different ->eps values",
};
const char *const *const xcs_header_messages[] = {xcs_header_check_msgs, xcs_header_compare_msgs};
NUX_CLASS_RECORD xcs_header_record = {};

// Codes 2 to 6 are computed in x3_run_checks as 2 + k from the position in its member array, so
// the two orders must stay the same.
const char *const xss_3d_header_check_msgs[] = {
    "0: 7 (number of valid NUX_XSS_3D_HEADER nux_check() messages)",
    "1: The NUX_XSS_3D_HEADER object class record is corrupt.",
    "2: ->srfA is bad",
    "3: ->srfB is bad",
    "4: ->x_crvs is bad",
    "5: ->x_pts is bad",
    "6: ->x_crvs_ov is bad",
    "7: ->ftol < 0.0",
};
const char *const xss_3d_header_compare_msgs[] = {
    "0: 6 (number of valid NUX_XSS_3D_HEADER nux_compare() messages)",
    "1: different ->srfA values",
    "2: different ->srfB values",
    "3: different ->x_crvs values",
    "4: different ->x_xpts values",
    "5: different ->x_crvs_ov values",
    "6: different ->ftol values",
};
const char *const *const xss_3d_header_messages[] = {xss_3d_header_check_msgs, xss_3d_header_compare_msgs};
NUX_CLASS_RECORD xss_3d_header_record = {};

const char *const xss_header_check_msgs[] = {
    "0: 11 (number of valid NUX_XSS_HEADER nux_check() messages)",
    "1: The NUX_XSS_HEADER object class record is corrupt.",
    "2: ->srfA is bad",
    "3: ->srfB is bad",
    "4: ->eps < 0.0",
    "5: ->ftol < 0",
    "6: ->cseg0 loop is corrupt",
    "7: cseg loop has a bad 3D curve",
    "8: cseg loop has a bad ->pcrvA",
    "9: cseg loop has a bac ->pcrvB",
    "10: pseg loop is corrupt",
    "11: refpt loop is corrupt",
};
const char *const xss_header_compare_msgs[] = {
    "0: 25 (number of valid NUX_XSS_HEADER nux_compare() messages)",
    "1: different ->srfA",
    "2: different ->srfB",
    "3: different ->eps",
    "4: different ->ftol",
    "5: different number of cseg's",
    "6: different number of pseg's",
    "7: different number of refpts's",
    "8: found csegs with different ->V_id0",
    "9: found csegs with different ->V_id1",
    "10: found csegs with different 3D curves",
    "11: found csegs with different ->pcrvA",
    "12: found csegs with different ->pcrvB",
    "13: found csegs with different ->tan0",
    "14: found csegs with different ->tan1",
    "15: found csegs with different ->lhsA",
    "16: found csegs with different ->rhsA",
    "17: found csegs with different ->lhsB",
    "18: found csegs with different ->rhsB",
    "19: found refpts with different ->V_id",
    "20: found refpts with different ->Va",
    "21: found refpts with different ->Vb",
    "22: found refpts with different ->pVa",
    "23: found refpts with different ->pVb",
    "24: found refpts with different ->dist",
    "25: found refpts with different ->ptype",
};
const char *const *const xss_header_messages[] = {xss_header_check_msgs, xss_header_compare_msgs};
NUX_CLASS_RECORD xss_header_record = {};

const char *const xff_header_check_msgs[] = {
    "0: 4 (number of valid NUX_XFF_HEADER nux_check() messages)",
    "1: The NUX_XFF_HEADER object class record is corrupt.",
    "2: ->fA is bad",
    "3: ->fB is bad",
    "4: ->ftol < 0.0",
};
// xff_compare reports no differences, so this table holds nothing but its count entry.
const char *const xff_header_compare_msgs[] = {
    "0: 0 (number of valid NUX_XFF_HEADER nux_compare() messages)",
};
const char *const *const xff_header_messages[] = {xff_header_check_msgs, xff_header_compare_msgs};
NUX_CLASS_RECORD xff_header_record = {};


// ---- Rings ----

const int kXrecRingMax = 1 << 24;

// Allocates one record of the size of T and hands the two neighbours to nux_al_loop unchanged. The
// result is not tested for null, and the callers write to it directly.
template <class T> T *xrec_new(T *next, T *prev)
{
    return static_cast<T *>(nux_al_loop(next, prev, static_cast<int>(sizeof(T))));
}

// Takes rec out of its ring and frees it.
template <class T> void xrec_free_one(T **rec)
{
    T *r = *rec;
    // A neighbour is relinked only if it points back at r, so a one-sided link is left alone. In a
    // ring of two, the other record ends up linked to itself both ways; a lone record has no
    // neighbour to update.
    if (r->prev && r->prev != r && r->prev->next == r)
        r->prev->next = r->next != r ? r->next : nullptr;
    if (r->next && r->next != r && r->next->prev == r)
        r->next->prev = r->prev != r ? r->prev : nullptr;
    // The caller's pointer becomes null instead of moving to the next record, so code that still
    // needs the rest of the ring must save r->next before the call.
    void *p = r;
    nux_dal_mem(&p, static_cast<int>(sizeof(T)));
    *rec = nullptr;
}

// Frees every record of a ring walking next until it is back at the
// first (or at null); each record is freed once.
template <class T, class F> void xrec_free_ring(T **ring, F before_free)
{
    if (!ring || !*ring)
        return;
    T *first = *ring;
    T *x = first;
    for (int n = 0; x && n < kXrecRingMax; ++n) {
        // The next pointer has to be read before x is freed. before_free runs while the record is
        // still whole, so it can release what the record owns. Of first, just the address is
        // compared later, not its contents.
        T *nx = x->next;
        before_free(x);
        void *p = x;
        nux_dal_mem(&p, static_cast<int>(sizeof(T)));
        if (!nx || nx == first || nx == x)
            break;
        x = nx;
    }
    *ring = nullptr;
}

template <class T> void xrec_free_ring(T **ring)
{
    xrec_free_ring(ring, [](T *) {});
}

template <class T> int xrec_count(T *first)
{
    int n = 0;
    // Ends back at first, at a null link, or after kXrecRingMax (1 << 24 = 16777216) records. The
    // cap stops a chain that loops back to some record other than first and would otherwise never
    // end.
    for (T *x = first; x && n < kXrecRingMax; x = x->next) {
        ++n;
        if (x->next == first)
            break;
    }
    return n;
}

// The step to x->next is taken after f has returned, so f must not free or relink the record it is
// given. f cannot end the walk either; callers that need the first hit keep a flag outside the
// lambda.
template <class T, class F> void xrec_each(T *first, F f)
{
    int n = 0;
    for (T *x = first; x && n < kXrecRingMax; x = x->next, ++n) {
        f(x);
        if (x->next == first)
            break;
    }
}

// Copies a ring record by record, keeping the order.
template <class T> T *xrec_copy_ring(T *first)
{
    T *out = nullptr;
    xrec_each(first, [&](T *x) {
        // out stays at the first copy. Passing it as the next neighbour places each new record
        // just before it, which is the tail of the ring.
        T *c = xrec_new<T>(out, nullptr);
        T *keep_next = c->next, *keep_prev = c->prev;
        // The byte copy also overwrites the links with those of the source ring, which is why the
        // new ones are saved first and put back afterwards. Other pointers in the record are
        // copied as they are, so both rings then refer to the same objects.
        std::memcpy(c, x, sizeof(T));
        c->next = keep_next;
        c->prev = keep_prev;
        if (!out)
            out = c;
    });
    return out;
}

// A ring whose every link is present and mutual.
template <class T> bool xrec_ring_sound(T *first)
{
    // An empty ring counts as sound. A chain that ends in null does not, although the walkers
    // above accept one.
    bool ok = true;
    int n = 0;
    for (T *x = first; x && n < kXrecRingMax; x = x->next, ++n) {
        if (!x->next || !x->prev || x->next->prev != x || x->prev->next != x) {
            ok = false;
            break;
        }
        if (x->next == first)
            break;
    }
    return ok;
}

// Widens a point to three coordinates: (4, 7) with dim 2 becomes (4, 7, 0), and a null P gives the
// origin.
void xrec_point3(const double *P, int dim, double *out)
{
    out[0] = P ? P[0] : 0.0;
    out[1] = P ? P[1] : 0.0;
    out[2] = (P && dim >= 3) ? P[2] : 0.0;
}

bool xrec_same(const double *a, const double *b, int k) { return nux_q_V_equal(a, b, k) != 0; }

// Default operations that xrec_register puts into the class records: reading and writing report
// -1, while neighbours, owner, index and count answer with null or 0.
int xrec_no_store(void *, void *) { return -1; }
void *xrec_zero(void *) { return nullptr; }
void *xrec_zero_index(void *, int) { return nullptr; }
int xrec_zero_count(void *) { return 0; }

// Displays a point of dim coordinates through a temporary point object.
int xrec_show_point(int dim, const double *P)
{
    NUX_POINT *pt = nux_bld_pt(dim, P);
    if (!pt)
        return -1;
    // The temporary point is deleted whatever the display returned, and that result is passed on.
    const int r = nux_display(pt);
    nux_delete(&pt);
    return r;
}

// ---- XCC header ----

NUX_XCC_HEADER *as_xcc(void *o) { return static_cast<NUX_XCC_HEADER *>(o); }

int xcc_run_checks(NUX_XCC_HEADER *h, bool verbose, int indent)
{
    nuxsp::Checker ck{h, verbose, indent};
    if (ck.bad_class_rec(NUX_XCC_HEADER_ID, NUX_OB_ID, "NUX_XCC_HEADER"))
        return ck.first;
    if (!h->crvA && ck.fail(2))
        return ck.first;
    if (!h->crvB && ck.fail(3))
        return ck.first;
    if (!h->ccxd0 && ck.fail(4))
        return ck.first;
    return ck.done();
}
int xcc_check(void *o) { return xcc_run_checks(as_xcc(o), false, 0); }
int xcc_check_print(void *o, int indent) { return xcc_run_checks(as_xcc(o), true, indent); }

// Two null pointers are equal, and one null differs from an object. Only two real objects reach
// nux_compare, whose own code is reduced to 0 or 1.
int xrec_compare_objects(void *a, void *b)
{
    if (!a || !b)
        return a != b;
    return nux_compare(a, b) != 0;
}

// Returns 0 or the number of the first difference found, as listed in xcc_header_compare_msgs.
// Records are paired by position, so the same points in another order, or with the ring starting
// at another record, count as different.
int xcc_compare(void *pa, void *pb)
{
    NUX_XCC_HEADER *a = as_xcc(pa), *b = as_xcc(pb);
    if (xrec_compare_objects(a->crvA, b->crvA))
        return 1;
    if (xrec_compare_objects(a->crvB, b->crvB))
        return 2;
    // The counts must agree before the loop below, because it follows next na times in both rings
    // without testing for null.
    const int na = xrec_count(a->ccxd0), nb = xrec_count(b->ccxd0);
    if (na > nb)
        return 3;
    if (na < nb)
        return 4;
    NUX_CCXD_EPS *x = a->ccxd0, *y = b->ccxd0;
    for (int i = 0; i < na; ++i, x = x->next, y = y->next) {
        if (!xrec_same(&x->s, &y->s, 1))
            return 5;
        if (!xrec_same(&x->t, &y->t, 1))
            return 6;
        if (!xrec_same(x->A, y->A, 3))
            return 7;
        if (!xrec_same(x->B, y->B, 3))
            return 8;
        if (!xrec_same(&x->dist, &y->dist, 1))
            return 9;
        const int ix[7] = {x->at_s_knot, x->at_t_knot, x->md_A_to_B, x->md_B_to_A, x->parallel, x->from, x->to};
        const int iy[7] = {y->at_s_knot, y->at_t_knot, y->md_A_to_B, y->md_B_to_A, y->parallel, y->from, y->to};
        // The offset maps a flag to its message: a differing md_B_to_A is k = 3 and gives code 13.
        for (int k = 0; k < 7; ++k)
            if (ix[k] != iy[k])
                return 10 + k;
    }
    return 0;
}

// The class argument is not used. Clearing the memory makes the curves and the ring start as null,
// and eps holds -1 until nux_bld_ccxh_eps sets it.
void *xcc_create(int)
{
    NUX_XCC_HEADER *h = static_cast<NUX_XCC_HEADER *>(nux_al_mem(static_cast<int>(sizeof(NUX_XCC_HEADER))));
    std::memset(h, 0, sizeof(NUX_XCC_HEADER));
    h->id = NUX_XCC_HEADER_ID;
    h->eps = -1.0;
    return h;
}

// The curves are shared with the source, while the records are duplicated, so deleting one header
// leaves the other's ring intact.
void *xcc_copy(void *o)
{
    NUX_XCC_HEADER *src = as_xcc(o);
    NUX_XCC_HEADER *h = static_cast<NUX_XCC_HEADER *>(xcc_create(NUX_XCC_HEADER_ID));
    h->crvA = src->crvA;
    h->crvB = src->crvB;
    h->ccxd0 = xrec_copy_ring(src->ccxd0);
    return h;
}

// The header owns its records but not its curves, which are merely forgotten here and live on with
// the caller.
int xcc_delete(void **o)
{
    NUX_XCC_HEADER *h = as_xcc(*o);
    h->crvA = h->crvB = nullptr;
    xrec_free_ring(&h->ccxd0);
    nux_dal_mem(o, static_cast<int>(sizeof(NUX_XCC_HEADER)));
    return 0;
}

// Level 0 or below prints nothing, level 1 the summary line, and level 2 and up the records as
// well. dim is held to 3 because the records are filled with three coordinates.
int xcc_print(void *o, int level)
{
    if (level <= 0)
        return 0;
    NUX_XCC_HEADER *h = as_xcc(o);
    nux_prstrf("eps = %g  crvA = %p  crvB = %p  %d points.\n", h->eps, h->crvA, h->crvB, xrec_count(h->ccxd0));
    if (!h->crvA || !h->crvB || level < 2)
        return 0;
    int dim = nux_dim(h->crvA);
    if (dim > 3)
        dim = 3;
    xrec_each(h->ccxd0, [&](NUX_CCXD_EPS *r) {
        nux_prstrf("crvA(%10g) = %12g    crvB(%10g) = %12g    |A-B| = %10g\n", r->s, r->A[0], r->t, r->B[0], r->dist);
        for (int k = 1; k < dim; ++k)
            nux_prstrf("                   %12g                       %12g\n", r->A[k], r->B[k]);
    });
    return 0;
}

// Adds up the header and its records. The curves are not owned and so are not counted.
int xcc_size(void *o)
{
    return static_cast<int>(sizeof(NUX_XCC_HEADER)) +
           xrec_count(as_xcc(o)->ccxd0) * static_cast<int>(sizeof(NUX_CCXD_EPS));
}

int xcc_display(void *o)
{
    NUX_XCC_HEADER *h = as_xcc(o);
    if (!h->crvA || !h->crvB)
        return -1;
    int dim = nux_dim(h->crvA);
    if (dim < 1 || dim > 3)
        return -1;
    // B is shown only when dist is positive; at a dist of 0 it would fall on A.
    xrec_each(h->ccxd0, [&](NUX_CCXD_EPS *r) {
        xrec_show_point(dim, r->A);
        if (r->dist > 0.0)
            xrec_show_point(dim, r->B);
    });
    return 0;
}

// ---- XCS header ----

NUX_XCS_HEADER *as_xcs(void *o) { return static_cast<NUX_XCS_HEADER *>(o); }

// More lenient than xcc_run_checks: a null curve or surface passes, and so does an empty ring.
// Objects that are present must pass their own nux_check.
int xcs_run_checks(NUX_XCS_HEADER *h, bool verbose, int indent)
{
    nuxsp::Checker ck{h, verbose, indent};
    if (ck.bad_class_rec(NUX_XCS_HEADER_ID, NUX_OB_ID, "NUX_XCS_HEADER"))
        return ck.first;
    if (h->crv && nux_check(h->crv) != 0 && ck.fail(2))
        return ck.first;
    if (h->srf && nux_check(h->srf) != 0 && ck.fail(3))
        return ck.first;
    if (h->eps < 0.0 && ck.fail(4))
        return ck.first;
    // The distances are compared squared, which avoids a root: C = (0, 0, 0), S = (3, 4, 0) and
    // dist = 5 give 25 against 25. One bad record is enough for code 5, and the flag lives outside
    // the lambda because the walk cannot be cut short.
    bool bad = false;
    xrec_each(h->csxd0, [&](NUX_CSXD_EPS *r) {
        double d2 = 0.0;
        for (int i = 0; i < 3; ++i)
            d2 += (r->C[i] - r->S[i]) * (r->C[i] - r->S[i]);
        if (std::fabs(r->dist * r->dist - d2) > NUX_tol_mach)
            bad = true;
    });
    if (bad && ck.fail(5))
        return ck.first;
    return ck.done();
}
int xcs_check(void *o) { return xcs_run_checks(as_xcs(o), false, 0); }
int xcs_check_print(void *o, int indent) { return xcs_run_checks(as_xcs(o), true, indent); }

// Parameters may differ by up to NUX_tol_knot, and points are judged by nux_q_dist2 with its
// tolerance, so small numeric differences are accepted. The integer flags must match exactly. Like
// xcc_compare, this pairs records by position.
int xcs_compare(void *pa, void *pb)
{
    NUX_XCS_HEADER *a = as_xcs(pa), *b = as_xcs(pb);
    if (xrec_compare_objects(a->crv, b->crv))
        return 1;
    if (xrec_compare_objects(a->srf, b->srf))
        return 2;
    const int n = xrec_count(a->csxd0);
    if (n != xrec_count(b->csxd0))
        return 3;
    NUX_CSXD_EPS *x = a->csxd0, *y = b->csxd0;
    for (int i = 0; i < n; ++i, x = x->next, y = y->next) {
        if (std::fabs(x->t - y->t) > NUX_tol_knot)
            return 4;
        if (std::fabs(x->uv[0] - y->uv[0]) > NUX_tol_knot)
            return 5;
        if (std::fabs(x->uv[1] - y->uv[1]) > NUX_tol_knot)
            return 6;
        if (!nux_q_dist2(x->C, y->C, NUX_tol_dist2, 3))
            return 7;
        if (!nux_q_dist2(x->S, y->S, NUX_tol_dist2, 3))
            return 8;
        const int ix[9] = {x->at_t_knot, x->at_u_knot, x->at_v_knot, x->md_C_to_su, x->md_C_to_sv, x->md_S_to_C, x->parallel, x->from, x->to};
        const int iy[9] = {y->at_t_knot, y->at_u_knot, y->at_v_knot, y->md_C_to_su, y->md_C_to_sv, y->md_S_to_C, y->parallel, y->from, y->to};
        // Nine flags map to codes 9 to 17: a differing parallel is k = 6 and gives 15.
        for (int k = 0; k < 9; ++k)
            if (ix[k] != iy[k])
                return 9 + k;
    }
    // eps is compared last and exactly, so code 18 means that the curve, the surface and the
    // records all agreed.
    return a->eps == b->eps ? 0 : 18;
}

// Writes the class id through an int pointer at offset 0, so it fits only structs that begin with
// an int id. The other members start as zero or null, and an eps or ftol of 0 passes the checks,
// which reject negative values.
void *xrec_zeroed(int id, int size)
{
    void *h = nux_al_mem(size);
    std::memset(h, 0, static_cast<size_t>(size));
    *static_cast<int *>(h) = id;
    return h;
}

void *xcs_create(int) { return xrec_zeroed(NUX_XCS_HEADER_ID, static_cast<int>(sizeof(NUX_XCS_HEADER))); }

// Shares crv and srf with the source but gives the copy its own records. xcs_delete matches this
// by freeing the ring and leaving the curve and surface alone.
void *xcs_copy(void *o)
{
    NUX_XCS_HEADER *src = as_xcs(o);
    NUX_XCS_HEADER *h = static_cast<NUX_XCS_HEADER *>(xcs_create(NUX_XCS_HEADER_ID));
    h->eps = src->eps;
    h->crv = src->crv;
    h->srf = src->srf;
    h->csxd0 = xrec_copy_ring(src->csxd0);
    return h;
}

int xcs_delete(void **o)
{
    NUX_XCS_HEADER *h = as_xcs(*o);
    h->crv = h->srf = nullptr;
    xrec_free_ring(&h->csxd0);
    nux_dal_mem(o, static_cast<int>(sizeof(NUX_XCS_HEADER)));
    return 0;
}

// A value other than 0, 1 and -1 stands for an end of the curve, where to picks the right end
// instead of the left. The to texts carry a newline because they close the sentence that xcs_print
// builds.
const char *xcs_side(int v, bool to)
{
    switch (v) {
    case 0: return to ? "within surface.\n" : "within surface";
    case 1: return to ? "above surface.\n" : "above surface";
    case -1: return to ? "below surface.\n" : "below surface";
    default: return to ? "right end of curve.\n" : "left end of curve";
    }
}

int xcs_print(void *o, int level)
{
    if (level <= 0)
        return 0;
    NUX_XCS_HEADER *h = as_xcs(o);
    nux_prstrf("eps = %g  crv = %p  srf = %p  %d intersection points.\n", h->eps, h->crv, h->srf, xrec_count(h->csxd0));
    if (level < 2)
        return 0;
    // The lines come out in ring order, and a parameter that lies on a knot is marked with
    // "(knot)" right after its value.
    xrec_each(h->csxd0, [&](NUX_CSXD_EPS *r) {
        nux_prstrf("\nC = crv(%g%s) = (%g  %g  %g)\n", r->t, r->at_t_knot ? "(knot)" : "", r->C[0], r->C[1], r->C[2]);
        nux_prstrf("S = srf(%g%s  %g%s) = (%g  %g  %g)\n", r->uv[0], r->at_u_knot ? "(knot)" : "", r->uv[1],
                   r->at_v_knot ? "(knot)" : "", r->S[0], r->S[1], r->S[2]);
        nux_prstrf("|C - S| = %g\n", r->dist);
        if (r->parallel) {
            nux_prstr("The curve's tangent is perpidicular to ");
            nux_prstr("the surface's normal.\n");
        }
        nux_prstr("Curve is from ");
        nux_prstr(xcs_side(r->from, false));
        nux_prstr(", to ");
        nux_prstr(xcs_side(r->to, true));
    });
    // Level 2 stops at the records. From level 3 on, the curve and the surface are printed too, at
    // level - 2, so level 3 prints them at level 1. A failure of the curve does not keep the
    // surface from being printed.
    int res = 0;
    if (level != 2) {
        if (h->crv && nux_print(h->crv, level - 2) != 0)
            res = -1;
        if (h->srf && nux_print(h->srf, level - 2) != 0)
            res = -1;
    }
    return res;
}

int xcs_count(void *o) { return xrec_count(as_xcs(o)->csxd0); }
int xcs_size(void *o)
{
    return static_cast<int>(sizeof(NUX_XCS_HEADER)) + xcs_count(o) * static_cast<int>(sizeof(NUX_CSXD_EPS));
}

int xcs_display(void *o)
{
    NUX_XCS_HEADER *h = as_xcs(o);
    NUX_CSXD_EPS *first = h->csxd0;
    xrec_each(first, [&](NUX_CSXD_EPS *r) {
        xrec_show_point(3, r->C);
        if (r->dist > 0.0)
            xrec_show_point(3, r->S);
        // The stretch of curve lying in the surface between two records.
        if (h->crv && r->to == 0 && r->next && r->next != first && r->next->from == 0 && r->next->t > r->t) {
            // Reached only if this record leaves within the surface, the next one arrives within
            // it (to and from both 0) and t rises. The test against first keeps the last record
            // from being paired with the first across the closed ring. The trimmed piece is
            // temporary and is deleted after display.
            void *piece = nux_trim1(h->crv, r->t, r->next->t);
            if (piece) {
                nux_display(piece);
                nux_delete(&piece);
            }
        }
    });
    return 0;
}

// ---- XFF header ----

NUX_XFF_HEADER *as_xff(void *o) { return static_cast<NUX_XFF_HEADER *>(o); }

// Both faces are required: a null face gives the same code as one that fails its own check. The
// two edge rings are not examined.
int xff_run_checks(NUX_XFF_HEADER *h, bool verbose, int indent)
{
    nuxsp::Checker ck{h, verbose, indent};
    if (ck.bad_class_rec(NUX_XFF_HEADER_ID, NUX_OB_ID, "NUX_XFF_HEADER"))
        return ck.first;
    if ((!h->fA || nux_check(h->fA) != 0) && ck.fail(2))
        return ck.first;
    if ((!h->fB || nux_check(h->fB) != 0) && ck.fail(3))
        return ck.first;
    if (h->ftol < 0.0 && ck.fail(4))
        return ck.first;
    return ck.done();
}
int xff_check(void *o) { return xff_run_checks(as_xff(o), false, 0); }
int xff_check_print(void *o, int indent) { return xff_run_checks(as_xff(o), true, indent); }
// Treats two headers as equal without reading them, which fits the empty compare table.
int xff_compare(void *, void *) { return 0; }
void *xff_create(int) { return xrec_zeroed(NUX_XFF_HEADER_ID, static_cast<int>(sizeof(NUX_XFF_HEADER))); }

// Frees a ring together with the new edges its records hold, so a caller that wants to keep an
// edge must take it out of r->te first. The old edges ote0 and ote1 are not deleted.
void xff_free_tedls(NUX_TEDL **ring)
{
    xrec_free_ring(ring, [](NUX_TEDL *r) {
        if (r->te) {
            // The new edge may still sit in a loop: cut it loose first.
            r->te->next = r->te->prev = r->te;
            r->te->owner = nullptr;
            void *p = r->te;
            nux_delete(&p);
        }
    });
}

// The faces are merely forgotten, while both rings go together with their new edges.
int xff_delete(void **o)
{
    NUX_XFF_HEADER *h = as_xff(*o);
    h->fA = h->fB = nullptr;
    xff_free_tedls(&h->nteAdp);
    xff_free_tedls(&h->nteBdp);
    nux_dal_mem(o, static_cast<int>(sizeof(NUX_XFF_HEADER)));
    return 0;
}

void xff_print_ring(NUX_TEDL *first, int level)
{
    int i = 0;
    xrec_each(first, [&](NUX_TEDL *r) {
        nux_prstrf("->nteAdp %3d:     V_id0 = %4d     V_id1 = %4d\n", i++, r->V_id0, r->V_id1);
        nux_prstrf("                  eonf0 = %4d     eonf1 = %4d\n", r->eonf0, r->eonf1);
        nux_prstrf("                ff_tan0 = %4d   ff_tan1 = %4d\n", r->ff_tan0, r->ff_tan1);
        nux_prstrf("                    lhs = %4d       rhs = %4d\n", r->lhs, r->rhs);
        // Level 2 shows just the address of the new edge, and higher levels print the edge at
        // level - 2. The old edges are printed in full from level 4 on, at level - 3.
        if (level == 2)
            nux_prstrf("                ->te = %p\n", static_cast<void *>(r->te));
        else if (r->te)
            nux_print(r->te, level - 2);
        const struct {
            NUX_TEDGE *e;
            double t;
            const char *label;
        } olds[2] = {{r->ote0, r->t0, "ote0: %p\n"}, {r->ote1, r->t1, "ote1: %p\n"}};
        for (const auto &old : olds) {
            nux_prstrf(old.label, static_cast<void *>(old.e));
            if (level > 3 && old.e) {
                nux_prstrf("  (t0 = %g)\n", old.t);
                nux_print(old.e, level - 3);
            } else {
                nux_prstr("\n");
            }
        }
    });
}

int xff_print(void *o, int level)
{
    if (level <= 0)
        return 0;
    NUX_XFF_HEADER *h = as_xff(o);
    nux_prstrf("NUX_FFXHP:  %p\n", o);
    nux_prstrf("->fA       %p\n", h->fA);
    nux_prstrf("->fB       %p\n", h->fB);
    nux_prstrf("->ftol     %g\n", h->ftol);
    nux_prstrf("->nteAdp   %p\n", static_cast<void *>(h->nteAdp));
    nux_prstrf("->nteBdp   %p\n", static_cast<void *>(h->nteBdp));
    nux_prstrf("Number new face A tedges:  %d\n", xrec_count(h->nteAdp));
    nux_prstrf("Number new face B tedges:  %d\n", xrec_count(h->nteBdp));
    if (level < 2)
        return 0;
    nux_prstr("\nList of NUX_TEDLs in ->nteAdp\n");
    xff_print_ring(h->nteAdp, level);
    nux_prstr("\nList of NUX_TEDLs in ->nteBdp\n");
    xff_print_ring(h->nteBdp, level);
    return 0;
}

int xff_size(void *o)
{
    NUX_XFF_HEADER *h = as_xff(o);
    int n = static_cast<int>(sizeof(NUX_XFF_HEADER));
    // A new edge is added at its full size because its record owns it. Faces and old edges are
    // only referred to, so they are left out.
    for (NUX_TEDL *ring : {h->nteAdp, h->nteBdp})
        xrec_each(ring, [&](NUX_TEDL *r) { n += static_cast<int>(sizeof(NUX_TEDL)) + (r->te ? nux_size(r->te) : 0); });
    return n;
}

int xff_display(void *o)
{
    NUX_XFF_HEADER *h = as_xff(o);
    int res = 0;
    for (NUX_TEDL *ring : {h->nteAdp, h->nteBdp})
        xrec_each(ring, [&](NUX_TEDL *r) {
            if (r->te && nux_display(r->te) != 0)
                res = -1;
        });
    return res;
}

// ---- XSS header ----

NUX_XSS_HEADER *as_xss(void *o) { return static_cast<NUX_XSS_HEADER *>(o); }

// Both surfaces are required, in contrast to x3_run_checks, which lets a null surface pass. The
// three rings may be empty.
int xss_run_checks(NUX_XSS_HEADER *h, bool verbose, int indent)
{
    nuxsp::Checker ck{h, verbose, indent};
    if (ck.bad_class_rec(NUX_XSS_HEADER_ID, NUX_OB_ID, "NUX_XSS_HEADER"))
        return ck.first;
    if ((!h->srfA || nux_check(h->srfA) != 0) && ck.fail(2))
        return ck.first;
    if ((!h->srfB || nux_check(h->srfB) != 0) && ck.fail(3))
        return ck.first;
    if (h->eps < 0.0 && ck.fail(4))
        return ck.first;
    if (h->ftol < 0.0 && ck.fail(5))
        return ck.first;
    // The curves are visited only when the ring is sound, since a walk over broken links could
    // miss segments or wander into others. The point and reference rings are tested for their
    // links alone.
    if (!xrec_ring_sound(h->cseg0)) {
        if (ck.fail(6))
            return ck.first;
    } else {
        // Keeps the code of the first bad curve in ring order, and within a segment in the order
        // crv, pcrvA, pcrvB. Null curves are accepted. Once code is set, the early return makes
        // the rest of the walk do nothing.
        int code = 0;
        xrec_each(h->cseg0, [&](NUX_CSEG *c) {
            if (code)
                return;
            if (c->crv && nux_check(c->crv) != 0)
                code = 7;
            else if (c->pcrvA && nux_check(c->pcrvA) != 0)
                code = 8;
            else if (c->pcrvB && nux_check(c->pcrvB) != 0)
                code = 9;
        });
        if (code && ck.fail(code))
            return ck.first;
    }
    if (!xrec_ring_sound(h->pseg0) && ck.fail(10))
        return ck.first;
    if (!xrec_ring_sound(h->refpt0) && ck.fail(11))
        return ck.first;
    return ck.done();
}
int xss_check(void *o) { return xss_run_checks(as_xss(o), false, 0); }
int xss_check_print(void *o, int indent) { return xss_run_checks(as_xss(o), true, indent); }

// The codes are not returned in rising order. Segments are compared one by one before the point
// segments and reference points are counted, so a differing segment (8 to 18) hides a differing
// number of point segments (6).
int xss_compare(void *pa, void *pb)
{
    NUX_XSS_HEADER *a = as_xss(pa), *b = as_xss(pb);
    if (xrec_compare_objects(a->srfA, b->srfA))
        return 1;
    if (xrec_compare_objects(a->srfB, b->srfB))
        return 2;
    if (!xrec_same(&a->eps, &b->eps, 1))
        return 3;
    if (!xrec_same(&a->ftol, &b->ftol, 1))
        return 4;
    // An equal count is needed before the loop, which steps through both rings without testing for
    // null. The same holds for the reference points further down.
    const int nc = xrec_count(a->cseg0);
    if (nc != xrec_count(b->cseg0))
        return 5;
    NUX_CSEG *x = a->cseg0, *y = b->cseg0;
    for (int i = 0; i < nc; ++i, x = x->next, y = y->next) {
        if (x->V_id0 != y->V_id0)
            return 8;
        if (x->V_id1 != y->V_id1)
            return 9;
        if (xrec_compare_objects(x->crv, y->crv))
            return 10;
        if (xrec_compare_objects(x->pcrvA, y->pcrvA))
            return 11;
        if (xrec_compare_objects(x->pcrvB, y->pcrvB))
            return 12;
        // The array order is tied to the message table: tan0 at k = 0 gives 13 and rhsB at k = 5
        // gives 18.
        const int ix[6] = {x->tan0, x->tan1, x->lhsA, x->rhsA, x->lhsB, x->rhsB};
        const int iy[6] = {y->tan0, y->tan1, y->lhsA, y->rhsA, y->lhsB, y->rhsB};
        for (int k = 0; k < 6; ++k)
            if (ix[k] != iy[k])
                return 13 + k;
    }
    // Point segments are compared by number alone; their contents are not read.
    if (xrec_count(a->pseg0) != xrec_count(b->pseg0))
        return 6;
    const int nr = xrec_count(a->refpt0);
    if (nr != xrec_count(b->refpt0))
        return 7;
    NUX_REFPT *p = a->refpt0, *q = b->refpt0;
    for (int i = 0; i < nr; ++i, p = p->next, q = q->next) {
        if (p->V_id != q->V_id)
            return 19;
        if (!xrec_same(p->Va, q->Va, 3))
            return 20;
        if (!xrec_same(p->Vb, q->Vb, 3))
            return 21;
        if (!xrec_same(p->pVa, q->pVa, 2))
            return 22;
        if (!xrec_same(p->pVb, q->pVb, 2))
            return 23;
        if (!xrec_same(&p->dist, &q->dist, 1))
            return 24;
        if (p->ptype != q->ptype)
            return 25;
    }
    return 0;
}

void *xss_create(int) { return xrec_zeroed(NUX_XSS_HEADER_ID, static_cast<int>(sizeof(NUX_XSS_HEADER))); }

// The surfaces are not owned. Clearing them first keeps them out of reach of
// nux_db_Hsegs_contents, which is given the whole header to empty before its memory is released.
int xss_delete(void **o)
{
    NUX_XSS_HEADER *h = as_xss(*o);
    h->srfA = h->srfB = nullptr;
    nux_db_Hsegs_contents(h);
    nux_dal_mem(o, static_cast<int>(sizeof(NUX_XSS_HEADER)));
    return 0;
}

int xss_print(void *o, int level)
{
    if (level <= 0)
        return 0;
    NUX_XSS_HEADER *h = as_xss(o);
    nux_prstrf("NUX_XSS_SEGSHP:    %p\n", o);
    nux_prstrf("->srfA            %p\n", h->srfA);
    nux_prstrf("->srfB            %p\n", h->srfB);
    nux_prstrf("->eps             %g\n", h->eps);
    nux_prstrf("->ftol            %g\n", h->ftol);
    nux_prstrf("->pseg0           %p\n", static_cast<void *>(h->pseg0));
    nux_prstrf("->cseg0           %p\n", static_cast<void *>(h->cseg0));
    nux_prstrf("->refpt0          %p\n", static_cast<void *>(h->refpt0));
    nux_prstrf("Number of psegs:  %d\n", xrec_count(h->pseg0));
    nux_prstrf("Number of csegs:  %d\n", xrec_count(h->cseg0));
    nux_prstrf("Number of refpts: %d\n", xrec_count(h->refpt0));
    // From level 2 on, surfaces and segment curves are printed at level - 1, one level more than
    // xcs_print and x3_print pass to their objects.
    if (level < 2)
        return 0;
    if (h->srfA)
        nux_print(h->srfA, level - 1);
    nux_prstr("\nSurface B\n");
    if (h->srfB)
        nux_print(h->srfB, level - 1);
    int i = 0;
    xrec_each(h->cseg0, [&](NUX_CSEG *c) {
        nux_prstrf("\nCurve segment %d:\n", i++);
        nux_prstr("3D curve:\n");
        if (c->crv)
            nux_print(c->crv, level - 1);
        nux_prstr("srfA parameter space curve:\n");
        if (c->pcrvA)
            nux_print(c->pcrvA, level - 1);
        nux_prstr("srfB parameter space curve:\n");
        if (c->pcrvB)
            nux_print(c->pcrvB, level - 1);
    });
    i = 0;
    xrec_each(h->refpt0, [&](NUX_REFPT *r) {
        nux_prstrf("\nReferenct Point %d:\n", i++);
        nux_prstrf("  Va = ( %g  %g  %g )\n", r->Va[0], r->Va[1], r->Va[2]);
        nux_prstrf("  Vb = ( %g  %g  %g )\n", r->Vb[0], r->Vb[1], r->Vb[2]);
        nux_prstrf("  |Va - Vb| = %g   ptype = %d\n", r->dist, r->ptype);
    });
    return 0;
}

// Returns the 3D curve of a segment, not the segment itself, and null if that segment has no such
// curve or the chain ends. In a closed ring the index wraps: with 3 segments, 4 gives the second
// and -1 gives the third.
void *xss_index(void *o, int i)
{
    NUX_CSEG *c = as_xss(o)->cseg0;
    for (; c && i > 0; --i)
        c = c->next;
    for (; c && i < 0; ++i)
        c = c->prev;
    return c ? c->crv : nullptr;
}
int xss_count(void *o) { return xrec_count(as_xss(o)->cseg0); }

int xss_size(void *o)
{
    NUX_XSS_HEADER *h = as_xss(o);
    int n = static_cast<int>(sizeof(NUX_XSS_HEADER));
    // A missing curve adds nothing, and the two surfaces are left out of the total.
    xrec_each(h->cseg0, [&](NUX_CSEG *c) {
        n += static_cast<int>(sizeof(NUX_CSEG));
        for (void *x : {c->crv, c->pcrvA, c->pcrvB})
            if (x)
                n += nux_size(x);
    });
    // Surface/surface point segments are the longer record of that road.
    n += xrec_count(h->pseg0) * static_cast<int>(sizeof(NUX_XSS_PSEG));
    n += xrec_count(h->refpt0) * static_cast<int>(sizeof(NUX_REFPT));
    return n;
}

int xss_display(void *o)
{
    NUX_XSS_HEADER *h = as_xss(o);
    // Each reference point is shown once, halfway between its two surface points: Va = (0, 0, 0)
    // and Vb = (2, 4, 0) give (1, 2, 0). The result of showing it is dropped, so only a failing
    // curve turns the return value into -1.
    xrec_each(h->refpt0, [&](NUX_REFPT *r) {
        double M[3];
        for (int i = 0; i < 3; ++i)
            M[i] = 0.5 * (r->Va[i] + r->Vb[i]);
        xrec_show_point(3, M);
    });
    int res = 0;
    xrec_each(h->cseg0, [&](NUX_CSEG *c) {
        if (c->crv && nux_display(c->crv) != 0)
            res = -1;
    });
    return res;
}

// ---- XSS 3D header ----

NUX_XSS_3D_HEADER *as_x3(void *o) { return static_cast<NUX_XSS_3D_HEADER *>(o); }

int x3_run_checks(NUX_XSS_3D_HEADER *h, bool verbose, int indent)
{
    nuxsp::Checker ck{h, verbose, indent};
    if (ck.bad_class_rec(NUX_XSS_3D_HEADER_ID, NUX_OB_ID, "NUX_XSS_3D_HEADER"))
        return ck.first;
    // The position fixes the code: x_pts at k = 3 gives 5. Null members pass, so a header without
    // curves or points is valid.
    void *members[5] = {h->srfA, h->srfB, h->x_crvs, h->x_pts, h->x_crvs_ov};
    for (int k = 0; k < 5; ++k)
        if (members[k] && nux_check(members[k]) != 0 && ck.fail(2 + k))
            return ck.first;
    if (h->ftol < 0.0 && ck.fail(7))
        return ck.first;
    return ck.done();
}
int x3_check(void *o) { return x3_run_checks(as_x3(o), false, 0); }
int x3_check_print(void *o, int indent) { return x3_run_checks(as_x3(o), true, indent); }

int x3_compare(void *pa, void *pb)
{
    NUX_XSS_3D_HEADER *a = as_x3(pa), *b = as_x3(pb);
    // Both arrays must list the members in the same order, as the position gives the code: x_crvs
    // at k = 2 reports 3. ftol is compared last and exactly.
    void *ma[5] = {a->srfA, a->srfB, a->x_crvs, a->x_pts, a->x_crvs_ov};
    void *mb[5] = {b->srfA, b->srfB, b->x_crvs, b->x_pts, b->x_crvs_ov};
    for (int k = 0; k < 5; ++k)
        if (ma[k] && (!mb[k] || nux_compare(ma[k], mb[k]) != 0))
            return 1 + k;
    return a->ftol == b->ftol ? 0 : 6;
}

void *x3_create(int) { return xrec_zeroed(NUX_XSS_3D_HEADER_ID, static_cast<int>(sizeof(NUX_XSS_3D_HEADER))); }

// Deletes the three result lists but not the surfaces. A list that fails makes the result -1, yet
// the other lists and the header are still released, so the header is gone either way.
int x3_delete(void **o)
{
    NUX_XSS_3D_HEADER *h = as_x3(*o);
    h->srfA = h->srfB = nullptr;
    int r = 0;
    for (void **m : {&h->x_crvs, &h->x_pts, &h->x_crvs_ov})
        if (*m && nux_delete(m) != 0)
            r = -1;
    nux_dal_mem(o, static_cast<int>(sizeof(NUX_XSS_3D_HEADER)));
    return r;
}

// The surfaces are shared with the source, while the result lists are copied with nux_copy,
// because x3_delete will delete the lists of both headers separately.
void *x3_copy(void *o)
{
    NUX_XSS_3D_HEADER *src = as_x3(o);
    NUX_XSS_3D_HEADER *h = static_cast<NUX_XSS_3D_HEADER *>(x3_create(NUX_XSS_3D_HEADER_ID));
    h->srfA = src->srfA;
    h->srfB = src->srfB;
    h->ftol = src->ftol;
    void *from[3] = {src->x_crvs, src->x_pts, src->x_crvs_ov};
    void **to[3] = {&h->x_crvs, &h->x_pts, &h->x_crvs_ov};
    for (int k = 0; k < 3; ++k)
        if (from[k] && !(*to[k] = nux_copy(from[k]))) {
            // One failed list cancels the whole copy. The lists copied so far are deleted with the
            // new header, those not reached are still null from x3_create and are skipped, and the
            // source is not changed.
            void *p = h;
            x3_delete(&p);
            return nullptr;
        }
    return h;
}

int x3_print(void *o, int level)
{
    if (level <= 0)
        return 0;
    NUX_XSS_3D_HEADER *h = as_x3(o);
    // nux_count is called only on a list that exists; a null one is printed as 0.
    auto count = [](void *l) { return l ? nux_count(l) : 0; };
    nux_prstrf("ssx header ponter:  %p\n", o);
    nux_prstrf("->ftol              %g\n", h->ftol);
    nux_prstrf("->srfA              %p\n", h->srfA);
    nux_prstrf("->srfB              %p\n", h->srfB);
    nux_prstrf("->x_crvs            %p  ( %d curves )\n", h->x_crvs, count(h->x_crvs));
    nux_prstrf("->x_pts             %p  ( %d points )\n", h->x_pts, count(h->x_pts));
    nux_prstrf("->x_crvs_ov         %p  ( %d curves )\n", h->x_crvs_ov, count(h->x_crvs_ov));
    if (level < 2)
        return 0;
    int r = 0;
    // Printed at level - 2, so level 2 passes 0 on. A failing member makes the result -1 but does
    // not stop the others.
    for (void *m : {h->srfA, h->srfB, h->x_crvs, h->x_pts, h->x_crvs_ov})
        if (m && nux_print(m, level - 2) != 0)
            r = -1;
    return r;
}

// Index and count answer for x_crvs alone. Overlap curves and points have to be reached through
// their own lists.
void *x3_index(void *o, int i) { return as_x3(o)->x_crvs ? nux_index(as_x3(o)->x_crvs, i) : nullptr; }
int x3_count(void *o) { return as_x3(o)->x_crvs ? nux_count(as_x3(o)->x_crvs) : 0; }
int x3_size(void *o)
{
    NUX_XSS_3D_HEADER *h = as_x3(o);
    int n = static_cast<int>(sizeof(NUX_XSS_3D_HEADER));
    for (void *l : {h->x_crvs, h->x_crvs_ov})
        if (l)
            n += nux_size(l);
    return n;
}
int x3_display(void *o)
{
    NUX_XSS_3D_HEADER *h = as_x3(o);
    int r = 0;
    // All three lists are tried even if one fails, and a single failure is enough for -1.
    for (void *m : {h->x_crvs, h->x_pts, h->x_crvs_ov})
        if (m && nux_display(m) != 0)
            r = -1;
    return r;
}

// The values in which the header classes differ, passed to xrec_register. id is also the slot in
// the operations table, and messages points to the pair of check and compare tables.
struct XrecClass {
    int id;
    const char *name;
    int size;
    const char *const *const *messages;
};

// Fills the entries that the header classes have in common and puts the record into its slot.
// index and count are overwritten with empty defaults, so a class with its own versions must
// assign them after this call. The table keeps the address of r, so r must live as long as the
// table, which the file-scope records do.
NUX_OPS_TABLE *xrec_register(NUX_OPS_TABLE *table, NUX_CLASS_RECORD &r, const XrecClass &c)
{
    r.parent = NUX_OB_ID;
    r.name = c.name;
    r.obj_size = c.size;
    r.messages = c.messages;
    r.read = xrec_no_store;
    r.write = xrec_no_store;
    r.next = xrec_zero;
    r.prev = xrec_zero;
    r.owner = xrec_zero;
    r.index = xrec_zero_index;
    r.count = xrec_zero_count;
    table[c.id] = &r;
    return table;
}

} // namespace

extern "C" {

// The count argument is ignored; the ring itself tells how many records there are. The header
// takes over first, which nux_db_ccxh frees, but crv stays with the caller.
NUX_CCXH *nux_bld_ccxh(void *crv, int /*n*/, NUX_CCXD *first)
{
    NUX_CCXH *h = static_cast<NUX_CCXH *>(nux_al_mem(static_cast<int>(sizeof(NUX_CCXH))));
    h->crvA = crv;
    h->crvB = nullptr;
    h->ccxd0 = first;
    return h;
}

// The coordinates are copied, so the caller's P need not outlive the call. ovl starts at 0, and a
// caller that records an overlap has to set it afterwards.
NUX_CCXD *nux_bld_ccxd(NUX_CCXD *next, NUX_CCXD *prev, double s, double t, const double *P, int dim)
{
    NUX_CCXD *r = xrec_new<NUX_CCXD>(next, prev);
    r->s = s;
    r->t = t;
    xrec_point3(P, dim, r->P);
    r->ovl = 0;
    return r;
}

// A missing record is not an error, so the result is 0 either way.
int nux_db_ccxd(NUX_CCXD **rec)
{
    if (rec && *rec)
        xrec_free_one(rec);
    return 0;
}

void nux_db_ccxdl(NUX_CCXD **ring) { xrec_free_ring(ring); }

void nux_db_ccxh(NUX_CCXH **header)
{
    if (!header || !*header)
        return;
    // The ring has to go before the header that leads to it. The curves are left alone.
    nux_db_ccxdl(&(*header)->ccxd0);
    void *p = *header;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_CCXH)));
    *header = nullptr;
}

// Made with nux_create, because nux_db_ccxh_eps hands the header to nux_delete, unlike the plain
// NUX_CCXH above. The ring passes to the header and is freed with it in xcc_delete.
NUX_XCC_HEADER *nux_bld_ccxh_eps(void *crvA, void *crvB, double eps, NUX_CCXD_EPS *first)
{
    NUX_XCC_HEADER *h = static_cast<NUX_XCC_HEADER *>(nux_create(NUX_XCC_HEADER_ID));
    h->eps = eps;
    h->crvA = crvA;
    h->crvB = crvB;
    h->ccxd0 = first;
    return h;
}

NUX_CCXD_EPS *nux_bld_ccxd_eps(NUX_CCXD_EPS *next, NUX_CCXD_EPS *prev, double s, double t, const double *A,
                               const double *B, double dist, int swap, int dim)
{
    NUX_CCXD_EPS *r = xrec_new<NUX_CCXD_EPS>(next, prev);
    // With swap set, the caller worked with the two curves in reverse order, so parameters and
    // points are both exchanged: s = 0.2 and t = 0.7 are stored as s = 0.7 and t = 0.2, and the
    // point given as B lands in r->A. dist is the same in both directions.
    r->s = swap ? t : s;
    r->t = swap ? s : t;
    xrec_point3(swap ? B : A, dim, r->A);
    xrec_point3(swap ? A : B, dim, r->B);
    r->dist = dist;
    return r;
}

int nux_db_ccxd_eps(NUX_CCXD_EPS **rec)
{
    if (rec && *rec)
        xrec_free_one(rec);
    return 0;
}

void nux_db_ccxdl_eps(NUX_CCXD_EPS **ring) { xrec_free_ring(ring); }

int nux_db_ccxh_eps(NUX_XCC_HEADER **header)
{
    return header && *header ? nux_delete(header) : 0;
}

// The ring passes to the header and goes with it in xcs_delete, while crv and srf remain the
// caller's. As there is one ring per header, the same records must not be given to two headers.
NUX_XCS_HEADER *nux_bld_csxh_eps(void *crv, void *srf, double eps, NUX_CSXD_EPS *first)
{
    NUX_XCS_HEADER *h = static_cast<NUX_XCS_HEADER *>(nux_create(NUX_XCS_HEADER_ID));
    h->eps = eps;
    h->crv = crv;
    h->srf = srf;
    h->csxd0 = first;
    return h;
}

int nux_db_csxh_eps(NUX_XCS_HEADER **header) { return header && *header ? nux_delete(header) : 0; }

int nux_db_csxd_eps(NUX_CSXD_EPS **rec)
{
    if (rec && *rec)
        xrec_free_one(rec);
    return 0;
}

void nux_db_csxdl_eps(NUX_CSXD_EPS **ring) { xrec_free_ring(ring); }

// Both rings pass to the header together with the new edges in their records, and xff_delete frees
// them all. fA and fB remain the caller's.
NUX_XFF_HEADER *nux_bld_ffxh(void *fA, void *fB, NUX_TEDL *nteAdp, NUX_TEDL *nteBdp, double ftol)
{
    NUX_XFF_HEADER *h = static_cast<NUX_XFF_HEADER *>(nux_create(NUX_XFF_HEADER_ID));
    h->fA = fA;
    h->fB = fB;
    h->nteAdp = nteAdp;
    h->nteBdp = nteBdp;
    h->ftol = ftol;
    return h;
}

int nux_db_ffxh(NUX_XFF_HEADER **header) { return header && *header ? nux_delete(header) : 0; }

NUX_TEDL *nux_bld_tedl(void) { return xrec_new<NUX_TEDL>(nullptr, nullptr); }

// Top of a structure with three levels: the handle leads to a ring of face pairs, and each pair
// leads to its own ring of NUX_FFXD records. nux_db_ffxdh frees all three.
NUX_FFXDH *nux_bld_ffxdh(NUX_FAFBXD *first)
{
    NUX_FFXDH *h = static_cast<NUX_FFXDH *>(nux_al_mem(static_cast<int>(sizeof(NUX_FFXDH))));
    h->fafbxd0 = first;
    return h;
}

NUX_FAFBXD *nux_bld_fAfBxd(NUX_FAFBXD *next, void *fA, void *fB, NUX_FFXD *first)
{
    NUX_FAFBXD *r = xrec_new<NUX_FAFBXD>(next, nullptr);
    r->fA = fA;
    r->fB = fB;
    r->ffxd0 = first;
    return r;
}

NUX_FFXD *nux_bld_ffxd(NUX_FFXD *next, void *ob1, void *ob2, const double *P1, const double *P2, int i0, int i1,
                       const double *uv1, const double *uv2, const double *uv3, const double *uv4, int i2, int i3,
                       NUX_TEDGE *te1, NUX_TEDGE *te2, double d0, double d1, int i4, int i5)
{
    NUX_FFXD *r = xrec_new<NUX_FFXD>(next, nullptr);
    r->ob1 = ob1;
    r->ob2 = ob2;
    // A null input leaves its field as it was allocated. P1 and P2, when given, must hold as many
    // doubles as the fields, because the whole array is copied.
    if (P1)
        std::memcpy(r->P1, P1, sizeof r->P1);
    if (P2)
        std::memcpy(r->P2, P2, sizeof r->P2);
    r->i0 = i0;
    r->i1 = i1;
    const double *uv[4] = {uv1, uv2, uv3, uv4};
    for (int k = 0; k < 4; ++k)
        if (uv[k]) {
            r->uv[k][0] = uv[k][0];
            r->uv[k][1] = uv[k][1];
        }
    r->i2 = i2;
    r->i3 = i3;
    r->te1 = te1;
    r->te2 = te2;
    r->d0 = d0;
    r->d1 = d1;
    r->i4 = i4;
    r->i5 = i5;
    return r;
}

void nux_db_ffxdl(NUX_FFXD **ring) { xrec_free_ring(ring); }

// Returns 1 when there is nothing to free, where nux_db_ccxd returns 0. The pair's own records go
// first, as the pair holds the pointer to them.
int nux_db_fAfBxd(NUX_FAFBXD **rec)
{
    if (!rec || !*rec)
        return 1;
    nux_db_ffxdl(&(*rec)->ffxd0);
    xrec_free_one(rec);
    return 0;
}

// An empty ring is fine here and gives 0; only a null ring pointer gives 1. The lambda frees the
// records below each pair just before the pair itself goes.
int nux_db_fAfBxdl(NUX_FAFBXD **ring)
{
    if (!ring)
        return 1;
    xrec_free_ring(ring, [](NUX_FAFBXD *r) { nux_db_ffxdl(&r->ffxd0); });
    return 0;
}

int nux_db_ffxdh(NUX_FFXDH **handle)
{
    if (!handle || !*handle)
        return 1;
    // The result can be ignored: the address of a member of an existing handle is not null, so the
    // call returns 0.
    nux_db_fAfBxdl(&(*handle)->fafbxd0);
    void *p = *handle;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_FFXDH)));
    *handle = nullptr;
    return 0;
}

NUX_TEFXDH *nux_bld_tefxdh(NUX_TEFXDE *first)
{
    NUX_TEFXDH *h = static_cast<NUX_TEFXDH *>(nux_al_mem(static_cast<int>(sizeof(NUX_TEFXDH))));
    h->tefxde0 = first;
    return h;
}

// te is only referred to and is not freed with the record, whereas the points under first are, in
// nux_db_tefxde.
NUX_TEFXDE *nux_bld_tefxde(NUX_TEFXDE *next, NUX_TEDGE *te, NUX_TEFXDP *first)
{
    NUX_TEFXDE *r = xrec_new<NUX_TEFXDE>(next, nullptr);
    r->te = te;
    r->tefxdp0 = first;
    return r;
}

NUX_TEFXDP *nux_bld_tefxdp(NUX_TEFXDP *next, int i0, const double *P, const double *R, double a, double b,
                           double c, int i1, NUX_TEFXD *first)
{
    NUX_TEFXDP *r = xrec_new<NUX_TEFXDP>(next, nullptr);
    r->i0 = i0;
    // A null P or R fills its field with 1e20 in each component. Zeros could not be told apart
    // from a point at the origin.
    for (int k = 0; k < 3; ++k)
        r->P[k] = P ? P[k] : 1e20;
    for (int k = 0; k < 4; ++k)
        r->R[k] = R ? R[k] : 1e20;
    r->a = a;
    r->b = b;
    r->c = c;
    r->i1 = i1;
    r->tefxd0 = first;
    return r;
}

NUX_TEFXD *nux_bld_tefxd(NUX_TEFXD *next, void *ob, const double *uv, const int *ip0, const int *ip1,
                         NUX_TEDGE *te, double d)
{
    NUX_TEFXD *r = xrec_new<NUX_TEFXD>(next, nullptr);
    r->ob = ob;
    // uv, ip0 and ip1 are optional; a null one leaves its field as it was allocated.
    if (uv) {
        r->uv[0] = uv[0];
        r->uv[1] = uv[1];
    }
    if (ip0) {
        r->ip0[0] = ip0[0];
        r->ip0[1] = ip0[1];
    }
    if (ip1) {
        r->ip1[0] = ip1[0];
        r->ip1[1] = ip1[1];
    }
    r->te = te;
    r->d = d;
    return r;
}

int nux_db_tefxd(NUX_TEFXD **rec)
{
    if (rec && *rec)
        xrec_free_one(rec);
    return 0;
}

int nux_db_tefxdp(NUX_TEFXDP **rec)
{
    if (!rec || !*rec)
        return 0;
    NUX_TEFXDP *r = *rec;
    // sing goes first because it is the step that can fail. On a negative result the function
    // returns 1 with the record still linked in its ring and its NUX_TEFXD records still in place.
    if (r->sing && nux_db_xss_sing_pt(&r->sing) < 0)
        return 1;
    xrec_free_ring(&r->tefxd0);
    xrec_free_one(rec);
    return 0;
}

int nux_db_tefxdpl(NUX_TEFXDP **ring)
{
    if (!ring)
        return 0;
    while (*ring) {
        NUX_TEFXDP *r = *ring;
        // The next record is fetched before r is freed. xrec_free_one closes the gap in the ring,
        // so the last record left points at itself and ends the loop: with records a and b,
        // freeing a leaves b alone, and b then yields null.
        NUX_TEFXDP *nx = r->next != r ? r->next : nullptr;
        // r is a local copy, so the callee clears that and not *ring. If it fails, *ring still
        // leads to the records that have not been freed.
        if (nux_db_tefxdp(&r) != 0)
            return 1;
        *ring = nx;
    }
    return 0;
}

int nux_db_tefxde(NUX_TEFXDE **rec)
{
    if (!rec || !*rec)
        return 0;
    // The points must go before the record that leads to them. If one cannot be freed, the record
    // stays, with the remaining points still attached.
    if (nux_db_tefxdpl(&(*rec)->tefxdp0) != 0)
        return 1;
    xrec_free_one(rec);
    return 0;
}

int nux_db_tefxdh(NUX_TEFXDH **handle)
{
    if (!handle || !*handle)
        return 0;
    NUX_TEFXDH *h = *handle;
    while (h->tefxde0) {
        NUX_TEFXDE *r = h->tefxde0;
        NUX_TEFXDE *nx = r->next != r ? r->next : nullptr;
        // tefxde0 moves on only after a success, so a failure leaves a usable handle whose first
        // record is the one that could not be freed.
        if (nux_db_tefxde(&r) != 0)
            return 1;
        h->tefxde0 = nx;
    }
    void *p = h;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_TEFXDH)));
    *handle = nullptr;
    return 0;
}

// Fills a file-scope class record and returns the same table it was given. count and index keep
// the defaults from xrec_register, so they answer 0 and null for this class.
NUX_OPS_TABLE *nux__register_XCC_HEADER_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = xcc_header_record;
    r.check = xcc_check;
    r.check_print = xcc_check_print;
    r.compare = xcc_compare;
    r.copy = xcc_copy;
    r.create = xcc_create;
    r.del = xcc_delete;
    r.print = xcc_print;
    xrec_register(table, r, {NUX_XCC_HEADER_ID, "NUX_XCC_HEADER", static_cast<int>(sizeof(NUX_XCC_HEADER)), xcc_header_messages});
    r.size = xcc_size;
    r.display = xcc_display;
    return table;
}

NUX_OPS_TABLE *nux__register_XCS_HEADER_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = xcs_header_record;
    r.check = xcs_check;
    r.check_print = xcs_check_print;
    r.compare = xcs_compare;
    r.copy = xcs_copy;
    r.create = xcs_create;
    r.del = xcs_delete;
    r.print = xcs_print;
    xrec_register(table, r, {NUX_XCS_HEADER_ID, "NUX_XCS_HEADER", static_cast<int>(sizeof(NUX_XCS_HEADER)), xcs_header_messages});
    // This has to follow xrec_register, which sets count to xrec_zero_count and would replace
    // xcs_count if it were called later.
    r.count = xcs_count;
    r.size = xcs_size;
    r.display = xcs_display;
    return table;
}

// No copy operation is assigned for this class. Its records own the new edges, so a plain copy of
// the ring with xrec_copy_ring would leave two headers deleting the same edges.
NUX_OPS_TABLE *nux__register_XFF_HEADER_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = xff_header_record;
    r.check = xff_check;
    r.check_print = xff_check_print;
    r.compare = xff_compare;
    r.create = xff_create;
    r.del = xff_delete;
    r.print = xff_print;
    xrec_register(table, r, {NUX_XFF_HEADER_ID, "NUX_XFF_HEADER", static_cast<int>(sizeof(NUX_XFF_HEADER)), xff_header_messages});
    r.size = xff_size;
    r.display = xff_display;
    return table;
}

NUX_OPS_TABLE *nux__register_XSS_HEADER_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = xss_header_record;
    r.check = xss_check;
    r.check_print = xss_check_print;
    r.compare = xss_compare;
    r.create = xss_create;
    r.del = xss_delete;
    r.print = xss_print;
    xrec_register(table, r, {NUX_XSS_HEADER_ID, "NUX_XSS_HEADER", static_cast<int>(sizeof(NUX_XSS_HEADER)), xss_header_messages});
    // index and count must be assigned after xrec_register, which resets both to the empty
    // defaults.
    r.index = xss_index;
    r.count = xss_count;
    r.size = xss_size;
    r.display = xss_display;
    return table;
}

NUX_OPS_TABLE *nux__register_XSS_3D_HEADER_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = xss_3d_header_record;
    r.check = x3_check;
    r.check_print = x3_check_print;
    r.compare = x3_compare;
    r.copy = x3_copy;
    r.create = x3_create;
    r.del = x3_delete;
    r.print = x3_print;
    xrec_register(table, r, {NUX_XSS_3D_HEADER_ID, "NUX_XSS_3D_HEADER", static_cast<int>(sizeof(NUX_XSS_3D_HEADER)), xss_3d_header_messages});
    // As with the other classes, index and count come after xrec_register so that its defaults do
    // not replace them.
    r.index = x3_index;
    r.count = x3_count;
    r.size = x3_size;
    r.display = x3_display;
    return table;
}

} // extern "C"
