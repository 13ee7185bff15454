// Second procedural interface: settings, the check switch, directions,
// joins of curves, faces and shells, and curve-surface parameters.
#include "NurbsKernel/C/interface/nux_nux.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/shells/nux_shtopo.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>

namespace {

// The setters keep the object tolerance at or below this one: fitting refuses a value under the
// object tolerance, and object refuses a value above this. To raise both, set fitting first; to
// lower both, set object first.
double g_nuxset_fit_tol = 0.01;
// Used directly as a distance by the joins here, while Nux_set_object_tolerance hands the kernel a
// thousandth of it as NUX_tol_dist.
double g_nuxset_obj_tol = 0.001;
// In degrees. Only the setter turns it into the kernel's cosine and sine limits; this starting
// value by itself does not touch them.
double g_nuxset_angle_tol = 0.5;
// One switch for both interface files: nuxset_check reads it here, and the trim functions read it
// through Nux_get_check_status.
int g_nuxset_check = 1;

// Nux_join takes the curve join only when both objects pass this test. A list of curves does not
// pass; Nux_join_list handles that kind.
bool nuxset_curve_like(int id)
{
    return id == NUX_SPLINE_ID || id == NUX_CURVE_ID || id == NUX_TEDGE_ID || id == NUX_BOUNDARY_ID;
}

// The check of a made object: -99 (deleted) when the switch is on and the
// kernel rejects it.
int nuxset_check(void **obj)
{
    // The switch is tested first, so nux_check is not run at all when it is off. A null object
    // passes as success, so callers must test for a missing result themselves.
    if (g_nuxset_check && obj && *obj && nux_check(*obj) != 0) {
        nux_delete(obj);
        *obj = nullptr;
        // The pointer is null by now, so a caller that ignores the code finds no object rather
        // than a freed one.
        return -99;
    }
    return 0;
}

// Declared ahead because lists and their elements call each other: a list inside a list is flipped
// by recursion.
int nuxset_flip(void *obj);

int nuxset_flip_list(NUX_LIST *l)
{
    // The walk may start at the cursor because the links form a ring: length steps from any link
    // reach each one once. The count ends the loop, since a ring has no null end.
    NUX_LINK *start = l->link ? l->link : l->link0;
    NUX_LINK *k = start;
    for (int i = 0; k && i < l->length; ++i, k = k->next)
        if (k->ob)
            nuxset_flip(k->ob);
    // The list reports 0 whatever its elements answered, so an element of a kind that cannot be
    // flipped does not show in the result.
    return 0;
}

// Works in place on the object given and answers 0, or -2 for a refused operation or a kind not
// handled here. Containers pass the call down to their members.
int nuxset_flip(void *obj)
{
    switch (nux_id_object(obj)) {
    case NUX_SPLINE_ID:
        return nux_bs_dir_rev(static_cast<NUX_SPLINE *>(obj)) == 0 ? 0 : -2;
    case NUX_CURVE_ID:
        nux_crv_dir_rev(static_cast<NUX_CURVE *>(obj));
        return 0;
    case NUX_CRVS_LIST_ID: {
        NUX_CRVS_LIST *l = static_cast<NUX_CRVS_LIST *>(obj);
        // The ring walk turns null on coming back to crvs0, so the head is visited once and an
        // empty list is skipped. Each curve is reversed; the order of the list stays.
        for (NUX_CRVS *k = l->crvs0; k; k = k->next == l->crvs0 ? nullptr : k->next)
            if (k->crv && nux_id_object(k->crv) == NUX_CURVE_ID)
                nux_crv_dir_rev(static_cast<NUX_CURVE *>(k->crv));
        return 0;
    }
    case NUX_SURFACE_ID:
        return nux_srf_trns(static_cast<NUX_SURFACE *>(obj)) == 0 ? 0 : -2;
    case NUX_FACE_ID:
        return nux_face_trns(static_cast<NUX_FACE *>(obj)) == 0 ? 0 : -2;
    case NUX_SHELL_ID:
        return nux_sh_flipnrm(static_cast<NUX_SHELL *>(obj)) == 0 ? 0 : -2;
    case NUX_PART_ID: {
        NUX_PART *p = static_cast<NUX_PART *>(obj);
        int r = 0;
        NUX_SHELL *s = p->oshell;
        if (s)
            do {
                // A shell that fails sets -2 but does not stop the loop, so after -2 the other
                // shells of the part have been flipped all the same.
                if (nux_sh_flipnrm(s) != 0)
                    r = -2;
                s = s->next;
            } while (s && s != p->oshell);
        return r;
    }
    case NUX_ASSEMBLY_ID: {
        NUX_ASSEMBLY *a = static_cast<NUX_ASSEMBLY *>(obj);
        int r = 0;
        NUX_PART *p = a->part0;
        if (p)
            do {
                // Goes through the part case above, so one failing shell anywhere in the assembly
                // gives -2 while the rest are still turned.
                if (nuxset_flip(p) != 0)
                    r = -2;
                p = p->next;
            } while (p && p != a->part0);
        return r;
    }
    case NUX_LIST_ID:
        return nuxset_flip_list(static_cast<NUX_LIST *>(obj));
    default:
        return -2;
    }
}

// Ends of two curves meeting within the object tolerance: start-start,
// start-end, end-start, end-end.
void nuxset_meet(NUX_CURVE *a, NUX_CURVE *b, bool m[4])
{
    // Zeroed first, so a coordinate that the end query does not write compares as 0 on both
    // curves.
    double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 0}, b0[3] = {0, 0, 0}, b1[3] = {0, 0, 0};
    nux_q_crv_soe(a, 0, a0);
    nux_q_crv_soe(a, 1, a1);
    nux_q_crv_soe(b, 0, b0);
    nux_q_crv_soe(b, 1, b1);
    // More than one entry can be true. Two half circles that run on into each other set both m[1]
    // and m[2], which Nux_join_crv_crv reads as a closed result.
    m[0] = nux_q_dist(a0, b0, g_nuxset_obj_tol, 3) != 0;
    m[1] = nux_q_dist(a0, b1, g_nuxset_obj_tol, 3) != 0;
    m[2] = nux_q_dist(a1, b0, g_nuxset_obj_tol, 3) != 0;
    m[3] = nux_q_dist(a1, b1, g_nuxset_obj_tol, 3) != 0;
}

} // namespace

extern "C" {

int Nux_set_fitting_tolerance(double tolerance)
{
    // With the object tolerance at 0.001, a value of 0.0005 is refused and 0.001 itself is
    // accepted.
    if (tolerance < g_nuxset_obj_tol)
        return -1;
    g_nuxset_fit_tol = tolerance;
    return 0;
}

int Nux_get_fitting_tolerance(double *out)
{
    if (out)
        *out = g_nuxset_fit_tol;
    return 0;
}

int Nux_set_object_tolerance(double tolerance)
{
    // All tests come before the first assignment, so a refused value leaves every setting as it
    // was. The negated comparison also refuses NaN; the limit 0.1 on d means a tolerance below
    // 100.
    const double d = 0.001 * tolerance;
    if (!(d < 0.1))
        return -1;
    if (d <= std::sqrt(NUX_tol_mach))
        return -2;
    if (tolerance > g_nuxset_fit_tol)
        return -3;
    g_nuxset_obj_tol = tolerance;
    // These belong together and must change together, as kernel code compares plain and squared
    // distances. For 0.005 they become 5e-6, 2.5e-11 and 5e-5.
    NUX_tol_dist = d;
    NUX_tol_dist2 = d * d;
    NUX_tol_dist10 = 10.0 * d;
    return 0;
}

int Nux_get_object_tolerance(double *out)
{
    if (out)
        *out = g_nuxset_obj_tol;
    return 0;
}

int Nux_set_angle_tolerance(double degrees)
{
    // The range is 0.001 to 5 degrees, with a machine tolerance of slack at both ends; the negated
    // form refuses NaN here too.
    if (!(degrees <= 5.0 + NUX_tol_mach))
        return -1;
    if (degrees < 0.001 - NUX_tol_mach)
        return -2;
    g_nuxset_angle_tol = degrees;
    // Degrees to radians. For 0.5 this gives about 0.0087266, so the parallel limit is about
    // 0.999962 and the orthogonal limit about 0.0087265.
    const double r = degrees * 0.017453292519943295;
    NUX_tol_parall = std::cos(r);
    NUX_tol_ortho = std::sin(r);
    NUX_tol_ortho2 = NUX_tol_ortho * NUX_tol_ortho;
    return 0;
}

int Nux_get_angle_tolerance(double *out)
{
    if (out)
        *out = g_nuxset_angle_tol;
    return 0;
}

void Nux_disable_check(void)
{
    // A plain flag and not a counter: one enable undoes any number of disables.
    g_nuxset_check = 0;
}

void Nux_enable_check(void)
{
    g_nuxset_check = 1;
}

int Nux_get_check_status(void)
{
    return g_nuxset_check;
}

int Nux_flip_direction(void *obj)
{
    // The object itself is changed, no copy is made. The codes are -1 for no object and -2 from
    // the flip.
    if (!obj)
        return -1;
    return nuxset_flip(obj);
}

int Nux_isect_crv_srf_t(void *crv, void *srf, int *count, double **params)
{
    // Both outputs are cleared right after this test, so each later error leaves a count of 0 and
    // a null array.
    if (!count || !params)
        return -1;
    *count = 0;
    *params = nullptr;
    if (!crv || !srf)
        return -2;
    // The converted curve and surface belong to this function and are deleted on each way out,
    // including a conversion that failed but left an object behind.
    void *c = nullptr, *s = nullptr;
    if (Nux_convert_to_crv(crv, &c) != 0 || !c) {
        if (c)
            nux_delete(&c);
        return -3;
    }
    if (Nux_convert_to_srf(srf, &s) != 0 || !s) {
        nux_delete(&c);
        if (s)
            nux_delete(&s);
        return -4;
    }
    NUX_XCS_HEADER *h = nux_bld_csxh_eps(c, s, 2.0 * g_nuxset_obj_tol, nullptr);
    int status = 0;
    if (h)
        nux_x_crv_srf_eps(h, &status);
    // Also the answer when the intersection ran well but found nothing: no hit is reported as -5,
    // not as 0 with a count of 0.
    int res = -5;
    if (h && status == 0 && h->csxd0) {
        int n = 0;
        NUX_CSXD_EPS *r = h->csxd0;
        // The ring is walked twice, first to count and then to copy, so the array has exactly n
        // entries in ring order. The values are copied because the records go with the header
        // below; the array passes to the caller.
        do {
            ++n;
            r = r->next;
        } while (r && r != h->csxd0);
        double *t = nux_al_dbl(n);
        r = h->csxd0;
        for (int i = 0; i < n; ++i, r = r->next)
            t[i] = r->t;
        *count = n;
        *params = t;
        res = 0;
    }
    if (h)
        nux_db_csxh_eps(&h);
    nux_delete(&c);
    nux_delete(&s);
    return res;
}

int Nux_join_crv_crv(void *a, void *b, void **result)
{
    if (!result)
        return -1;
    *result = nullptr;
    if (!a || !b)
        return -2;
    if (a == b)
        return -3;
    void *ca = nullptr, *cb = nullptr;
    if (Nux_convert_to_crv(a, &ca) != 0 || !ca)
        return -4;
    if (Nux_convert_to_crv(b, &cb) != 0 || !cb) {
        nux_delete(&ca);
        return -5;
    }
    NUX_CURVE *A = static_cast<NUX_CURVE *>(ca), *B = static_cast<NUX_CURVE *>(cb);
    bool m[4] = {false, false, false, false};
    // Only curves of form 0 are compared at their ends. Any other form leaves all four flags
    // false, and the answer is -6.
    if (A->form == 0 && B->form == 0)
        nuxset_meet(A, B, m);
    int res = -6;
    if (A->form == 0 && B->form == 0 && (m[0] || m[1] || m[2] || m[3])) {
        // The reversals bring A's end onto B's start, as the combine appends B to A. If A runs 0
        // to 1 and B runs 2 to 1, only m[3] holds, B is reversed, and the result runs 0 to 2. When
        // the starts meet alone, A is the one turned, so the result runs against the direction of
        // the A given.
        if (m[0]) {
            if (m[3])
                nux_crv_dir_rev(B);
            else
                nux_crv_dir_rev(A);
        } else if (m[1] && !m[2]) {
            nux_crv_dir_rev(A);
            nux_crv_dir_rev(B);
        } else if (m[2]) {
            if (m[3])
                nux_crv_dir_rev(B);
        } else {
            nux_crv_dir_rev(B);
        }
        NUX_CURVE *j = nux_crv_combine(A, B);
        if (j) {
            // The result is a copy, so the cleanup below can delete both working curves without
            // touching it.
            NUX_CURVE *cp = nux_crv_copy(j, nullptr);
            // Both gaps are shut, A's start at B's end and A's end at B's start, so the joined
            // curve is marked with form 1.
            if (cp && m[1] && m[2])
                cp->form = 1;
            *result = cp;
            res = cp ? nuxset_check(result) : -6;
        }
    }
    // The combine may have taken B's splines over into A.
    if (ca)
        nux_delete(&ca);
    if (cb && nux_id_object(cb) == NUX_CURVE_ID && static_cast<NUX_CURVE *>(cb)->bs0)
        nux_delete(&cb);
    else if (cb) {
        // B holds no splines any more; its count is set to match before it is deleted.
        static_cast<NUX_CURVE *>(cb)->nbs = 0;
        nux_delete(&cb);
    }
    return res;
}

int Nux_join_srf_srf(void *a, void *b, void **result)
{
    if (!result)
        return -1;
    *result = nullptr;
    if (!a || !b)
        return -2;
    if (nux_id_object(a) != NUX_SURFACE_ID)
        return -3;
    if (nux_id_object(b) != NUX_SURFACE_ID)
        return -4;
    return -5;
}

int Nux_join_face_sh(void *face, void *shell, void **result)
{
    // *result is not cleared here, as it may hold the very shell given. It keeps its value on
    // errors -2 to -5; when it equals shell, success deletes that shell, and the caller must go on
    // with *result alone.
    if (!result)
        return -1;
    if (!face || !shell)
        return -2;
    void *f = nullptr, *s = nullptr;
    if (Nux_convert_to_face(face, &f) != 0 || !f)
        return -3;
    if (Nux_convert_to_sh(shell, &s) != 0 || !s) {
        nux_delete(&f);
        return -4;
    }
    const double tol = 2.0 * g_nuxset_obj_tol;
    // Nothing joined (0) leaves the face outside the shell; any other
    // answer has it in the shell's ring.
    if (nux_sh_join_face_e(static_cast<NUX_SHELL *>(s), static_cast<NUX_FACE *>(f), tol, g_nuxset_obj_tol,
                           0, 10, nullptr) == 0) {
        // The first try can fail merely because the face is turned the other way from the shell,
        // so it is turned and tried once more. Only a second miss counts as not joinable.
        nux_face_trns(static_cast<NUX_FACE *>(f));
        if (nux_sh_join_face_e(static_cast<NUX_SHELL *>(s), static_cast<NUX_FACE *>(f), tol,
                               g_nuxset_obj_tol, 0, 10, nullptr) == 0) {
            nux_delete(&f);
            nux_delete(&s);
            return -5;
        }
    }
    // The shell given may be the object the result already holds.
    if (*result == shell)
        nux_delete(result);
    *result = s;
    // A rejected shell takes the joined face with it; *result is then null and the code is -99.
    return nuxset_check(result);
}

int Nux_join_sh_sh(void *a, void *b, void **result)
{
    if (!result)
        return -1;
    *result = nullptr;
    if (!a || !b)
        return -2;
    void *sa = nullptr, *sb = nullptr;
    if (Nux_convert_to_sh(a, &sa) != 0 || !sa)
        return -3;
    if (Nux_convert_to_sh(b, &sb) != 0 || !sb) {
        nux_delete(&sa);
        return -4;
    }
    const double tol = 2.0 * g_nuxset_obj_tol;
    // Zero means nothing was joined. The second shell is then flipped and tried again, so the
    // result follows the orientation of the first.
    if (nux_sh_join_sh(static_cast<NUX_SHELL *>(sa), static_cast<NUX_SHELL *>(sb), tol, nullptr) == 0) {
        nux_sh_flipnrm(static_cast<NUX_SHELL *>(sb));
        if (nux_sh_join_sh(static_cast<NUX_SHELL *>(sa), static_cast<NUX_SHELL *>(sb), tol, nullptr) == 0) {
            nux_delete(&sa);
            nux_delete(&sb);
            return -5;
        }
    }
    // Unlike the face in Nux_join_face_sh, which lives on in the shell's ring, the second shell is
    // deleted after a successful join.
    nux_delete(&sb);
    *result = sa;
    return nuxset_check(result);
}

int Nux_join(void *a, void *b, void **result)
{
    if (!result)
        return -1;
    *result = nullptr;
    if (!a || !b)
        return -2;
    const int ia = nux_id_object(a), ib = nux_id_object(b);
    // Kinds that can stand as the second partner of a face or shell join. Surfaces are tested
    // apart, because two surfaces go to their own function.
    const bool bsf = ib == NUX_FACE_ID || ib == NUX_SHELL_ID;
    if (nuxset_curve_like(ia) && nuxset_curve_like(ib))
        return Nux_join_crv_crv(a, b, result);
    if (ia == NUX_SURFACE_ID && ib == NUX_SURFACE_ID)
        return Nux_join_srf_srf(a, b, result);
    if (ia == NUX_SURFACE_ID && bsf)
        return Nux_join_face_sh(a, b, result);
    // The arguments are exchanged, since the surface must be the one converted to a face and the
    // face the one converted to a shell.
    if (ia == NUX_FACE_ID && ib == NUX_SURFACE_ID)
        return Nux_join_face_sh(b, a, result);
    if (ia == NUX_FACE_ID && bsf)
        return Nux_join_face_sh(a, b, result);
    if (ia == NUX_SHELL_ID && (ib == NUX_SURFACE_ID || bsf))
        return Nux_join_sh_sh(a, b, result);
    return -3;
}

int Nux_join_list(void **list)
{
    // Answers 0 when one object is left, which then replaces the list in *list, and 1 when several
    // remain and *list is still a list.
    if (!list || !*list)
        return -1;
    NUX_LIST *L = nullptr;
    const int id = nux_id_object(*list);
    if (id == NUX_LIST_ID) {
        L = static_cast<NUX_LIST *>(*list);
    } else if (id == NUX_CRVS_LIST_ID) {
        // The list of curves is taken over: its curves move into a new list
        // that owns them, which stands in its place from here on.
        NUX_CRVS_LIST *cl = static_cast<NUX_CRVS_LIST *>(*list);
        L = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
        for (NUX_CRVS *k = cl->crvs0; k; k = k->next == cl->crvs0 ? nullptr : k->next)
            if (k->crv) {
                // The new list owns the curve, so the pointer in the old record is cleared before
                // the old list is deleted; otherwise the curve would have two owners.
                nux_add_link(L, k->crv, 1);
                k->crv = nullptr;
            }
        nux_delete(list);
        *list = L;
    } else {
        return -2;
    }
    // For a list of curves the exchange has already happened here, so even with -3 *list is the
    // new list and the old pointer is dead.
    if (L->length < 2)
        return -3;
    bool joined = true;
    // Each join takes two objects out and puts one in, so the length falls by one and the loop
    // ends. With a, b, c where a fits only c, a-b fails, a-c joins and leaves b, ac; the next
    // round then tries b with ac.
    while (joined && L->length >= 2) {
        joined = false;
        NUX_LINK *o = L->link0;
        for (int i = 0; i < L->length && !joined; ++i, o = o->next) {
            NUX_LINK *k = o->next;
            for (int j = i + 1; j < L->length; ++j, k = k->next) {
                void *res = nullptr;
                if (Nux_join(o->ob, k->ob, &res) != 0 || !res)
                    continue;
                // L->link is the place where the list functions work: the last link for the new
                // object, then o and k in turn for removal. The result is added before its two
                // sources go.
                L->link = L->link0->prev;
                nux_add_link(L, res, 1);
                L->link = o;
                nux_del_link(L);
                L->link = k;
                nux_del_link(L);
                joined = true;
                break; // o and k are gone: start over
            }
            if (joined)
                break;
        }
    }
    if (L->length <= 0) {
        nux_delete(&L);
        *list = nullptr;
        return -4;
    }
    if (L->length == 1) {
        void *ob = L->link0->ob;
        // Ownership is given up first, so deleting the list leaves the single object alive for the
        // caller.
        L->link0->owned = 0;
        nux_delete(&L);
        *list = ob;
        return nuxset_check(list);
    }
    L->link = L->link0;
    *list = L;
    return 1;
}

int Nux_crvs_have_same_dir(void *a, void *b)
{
    if (!a || !b)
        return -1;
    double da[4], db[4];
    if (nux_domain(a, da) != 0)
        return -2;
    if (nux_domain(b, db) != 0)
        return -3;
    // Adds to s rather than setting it, so the calls below accumulate. The codes tell which curve
    // could not be evaluated, -4 for a and -5 for b.
    auto dot = [&](double ta, double tb, double *s) {
        double Ta[4] = {0, 0, 0, 0}, Tb[4] = {0, 0, 0, 0};
        if (nux_eval1_t(ta, a, Ta) < 0)
            return -4;
        if (nux_eval1_t(tb, b, Tb) < 0)
            return -5;
        *s += Ta[0] * Tb[0] + Ta[1] * Tb[1] + Ta[2] * Tb[2];
        return 0;
    };
    double s = 0.0;
    int r = dot(da[0], db[0], &s);
    if (r == 0)
        r = dot(da[1], db[1], &s);
    // The ends can cancel each other: with products 1 and -1 the sum is 0, and the middle
    // parameters decide. If they give 0.8, s is 0.8 and the answer is 1.
    if (r == 0 && std::fabs(s) <= NUX_tol_ortho)
        r = dot(0.5 * (da[0] + da[1]), 0.5 * (db[0] + db[1]), &s);
    if (r != 0)
        return r;
    // Still undecided. Callers must compare the answer with 1 and not use it as a truth value,
    // because the error codes are non-zero too.
    if (std::fabs(s) <= NUX_tol_ortho)
        return -6;
    return s > 0.0 ? 1 : 0;
}

} // extern "C"
