// Second procedural interface: projection onto a plane, curve trims at
// points, parameters and face boundaries, end points and arc lengths.
#include "NurbsKernel/C/interface/nux_nux.h"

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_pton.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>

namespace {

// The same rule as in the settings file, but the switch is read through its getter. Here obj
// itself must not be null; only the object it points to may be.
int nuxtrim_check(void **obj)
{
    if (Nux_get_check_status() && *obj && nux_check(*obj) != 0) {
        nux_delete(obj);
        *obj = nullptr;
        return -99;
    }
    return 0;
}

void nuxtrim_free_xings(NUX_CRV_XING *ring)
{
    if (!ring)
        return;
    // The head is freed last because the loop compares against it to find the end, and next is
    // read before each record goes. A null ring is accepted, which the error path of
    // Nux_trim_crv_face_bnd relies on.
    NUX_CRV_XING *x = ring->next;
    while (x && x != ring) {
        NUX_CRV_XING *n = x->next;
        void *p = x;
        nux_dal_mem(&p, (int)sizeof(NUX_CRV_XING));
        x = n;
    }
    void *p = ring;
    nux_dal_mem(&p, (int)sizeof(NUX_CRV_XING));
}

NUX_LIST *nuxtrim_new_list()
{
    return static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
}

// Start (which 0) or end point of a curve-like object in 3 coordinates;
// -2 for other kinds or when there is nothing to take it from.
int nuxtrim_end_point(void *obj, int which, double *P)
{
    // Set before the kind is looked at, so the point is the origin when -2 comes back.
    P[0] = P[1] = P[2] = 0.0;
    switch (nux_id_object(obj)) {
    case NUX_SPLINE_ID:
        nux_set_pt_soe_bs(static_cast<NUX_SPLINE *>(obj), which, P);
        return 0;
    case NUX_CURVE_ID:
        nux_q_crv_soe(static_cast<NUX_CURVE *>(obj), which, P);
        return 0;
    case NUX_TEDGE_ID: {
        NUX_TEDGE *te = static_cast<NUX_TEDGE *>(obj);
        void *e = nux_edge_of_te(te);
        if (!e)
            return -2;
        // An edge used in reverse swaps its ends: asked for the start, 0, with revedge set, the
        // edge is asked for its end, 1.
        return nuxtrim_end_point(e, te->revedge ? 1 - which : which, P);
    }
    case NUX_BOUNDARY_ID: {
        // A boundary has no end points to read directly, so a curve is built for the query and
        // deleted after it.
        void *c = nullptr;
        if (Nux_convert_to_crv(obj, &c) != 0 || !c) {
            if (c)
                nux_delete(&c);
            return -2;
        }
        nux_q_crv_soe(static_cast<NUX_CURVE *>(c), which, P);
        nux_delete(&c);
        return 0;
    }
    default:
        return -2;
    }
}

} // namespace

extern "C" {

int Nux_project_obj_onto_plane(void *obj, double *point, double *normal, void **result)
{
    if (!result)
        return -1;
    if (!obj || !point || !normal)
        return -2;
    // *result is read here, so it must be set before the call. When it equals obj the object is
    // projected in place, otherwise a copy is projected and obj stays as it is.
    const bool copied = *result != obj;
    void *target = copied ? nux_copy(obj) : obj;
    if (!target)
        return -3;
    // The caller's normal is scaled to unit length in place: (0, 0, 2) comes back as (0, 0, 1). A
    // zero vector is left alone to avoid dividing by zero.
    const double l = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (l > 0.0)
        for (int i = 0; i < 3; ++i)
            normal[i] /= l;
    if (nux_project(target, point, normal) != 0) {
        if (copied)
            nux_delete(&target);
        return -3;
    }
    // A rejected copy is deleted. An object projected in place is not, as the caller still holds
    // it through obj; just *result is cleared.
    if (Nux_get_check_status() && nux_check(target) != 0) {
        if (copied)
            nux_delete(&target);
        else
            *result = nullptr;
        return -99;
    }
    *result = target;
    return 0;
}

int Nux_trim_crv_pt(void *obj, double *point, double *t, void **result)
{
    if (!result)
        return -1;
    *result = nullptr;
    if (!obj)
        return -2;
    const int id = nux_id_object(obj);
    if (id != NUX_SPLINE_ID && id != NUX_CURVE_ID)
        return -3;
    void *cv = nullptr;
    if (Nux_convert_to_crv(obj, &cv) != 0 || !cv)
        return -4;
    NUX_CURVE *c = static_cast<NUX_CURVE *>(cv);
    double x = 0.0;
    // A given parameter wins and the point is then not looked at. Without it the point is replaced
    // by the closest parameter on the curve.
    if (t) {
        x = *t;
    } else {
        int err = 0;
        if (!point || !nux_cls_pt_crv(c, point, &x, &err) || err) {
            nux_delete(&c);
            return -5;
        }
    }
    double d[4];
    nux_domain(c, d);
    // A parameter just outside the range by no more than the knot tolerance is accepted and moved
    // onto the end. The moved value is written back through t.
    if (x < d[0] - NUX_tol_knot || x > d[1] + NUX_tol_knot) {
        nux_delete(&c);
        return -6;
    }
    x = x < d[0] ? d[0] : (x > d[1] ? d[1] : x);
    if (t)
        *t = x;
    // The division returns the front piece and c keeps the rest. Getting c itself back means there
    // was nothing to cut off, which is reported as -8.
    NUX_CURVE *front = nux_crv_div(c, x);
    if (!front) {
        nux_delete(&c);
        return -7;
    }
    if (front == c) {
        nux_delete(&c);
        return -8;
    }
    void *a = front, *b = c;
    // Both pieces are checked before a list exists. The check clears the pointer of a piece it
    // deletes, so only the pieces still there are freed below.
    if (nuxtrim_check(&a) != 0 || nuxtrim_check(&b) != 0) {
        if (a)
            nux_delete(&a);
        if (b)
            nux_delete(&b);
        return -99;
    }
    NUX_LIST *l = nuxtrim_new_list();
    nux_add_link(l, a, 1);
    nux_add_link(l, b, 1);
    l->link = l->link0;
    *result = l;
    return 0;
}

// The object is converted to a curve, but face is cast as it stands, so it must already be a face.
// The result is a single curve or a list of curves, and the caller has to look at its kind.
int Nux_trim_crv_face_bnd(void *obj, void *face, void **result)
{
    if (!result)
        return -1;
    *result = nullptr;
    if (!obj || !face)
        return -2;
    void *cv = nullptr;
    if (Nux_convert_to_crv(obj, &cv) != 0 || !cv)
        return -3;
    NUX_CURVE *c = static_cast<NUX_CURVE *>(cv);
    double otol = 0.001;
    Nux_get_object_tolerance(&otol);
    int status = 0;
    NUX_CRV_XING *ring = nux_crv_x_bnds(static_cast<NUX_FACE *>(face), c, otol, &status);
    if (!ring || status) {
        nuxtrim_free_xings(ring); // whatever came back with the error
        nux_delete(&c);
        return -4;
    }
    double d[4];
    nux_domain(c, d);
    NUX_LIST *l = nuxtrim_new_list();
    // Each record stands for the stretch up to the next one, and the loop stops before the pair
    // from last back to first. With records at 0.2, 0.5 and 0.8 where the one at 0.5 has kind 2,
    // only the piece from 0.2 to 0.5 is kept.
    for (NUX_CRV_XING *x = ring; x->next && x->next != ring; x = x->next) {
        if (x->kind == 2)
            continue;
        const double a = x->t, b = x->next->t;
        NUX_CURVE *piece = nullptr;
        if (a < d[0] || b > d[1]) {
            // Past the curve's ends the whole curve stands for the piece:
            // the list keeps a copy of its own, never the curve freed below.
            piece = nux_crv_copy(c, nullptr);
        } else {
            piece = nux_crv_trim(c, a, b);
            // The trim can hand back the curve itself. The list owns its members and c is freed
            // below, so a copy goes in instead.
            if (piece == c)
                piece = nux_crv_copy(c, nullptr);
        }
        if (piece)
            nux_add_link(l, piece, 1);
    }
    nuxtrim_free_xings(ring);
    nux_delete(&c);
    if (l->length <= 0) {
        nux_delete(&l);
        return -5;
    }
    if (l->length == 1) {
        void *ob = l->link0->ob;
        // The single piece is released from the list before the list is deleted, so it survives as
        // the result.
        l->link0->owned = 0;
        nux_delete(&l);
        *result = ob;
    } else {
        l->link = l->link0;
        *result = l;
    }
    return nuxtrim_check(result);
}

int Nux_trim_crv_2pt(void *obj, double *point1, double *point2, double t1, double t2, void **result)
{
    if (!result)
        return -1;
    *result = nullptr;
    if (!obj)
        return -2;
    void *cv = nullptr;
    if (Nux_convert_to_crv(obj, &cv) != 0 || !cv)
        return -3;
    NUX_CURVE *c = static_cast<NUX_CURVE *>(cv);
    auto fail = [&](int code) {
        nux_delete(&c);
        return code;
    };
    // Equal parameters mean that the two points are to be used, and they are turned into
    // parameters by closest point.
    if (t1 == t2) {
        if (!point1 || !point2)
            return fail(-4);
        int err = 0;
        if (!nux_cls_pt_crv(c, point1, &t1, &err) || !nux_cls_pt_crv(c, point2, &t2, &err) || err)
            return fail(-4);
        if (t1 == t2)
            return fail(-5);
    }
    // On an open curve the order of the parameters carries no meaning and is put right. On a
    // closed one t1 > t2 is kept and asks for the part across the seam.
    const bool closed = nux_q_crv_clsd(c) != 0;
    if (!closed && t1 > t2) {
        const double s = t1;
        t1 = t2;
        t2 = s;
    }
    double d[4];
    nux_domain(c, d);
    // Tested without the knot tolerance that Nux_trim_crv_pt allows.
    if (t1 < d[0] || t1 > d[1] || t2 < d[0] || t2 > d[1])
        return fail(-6);
    NUX_CURVE *res = nullptr;
    if (t1 < t2) {
        // On a domain of 0 to 1 with t1 = 0.25 and t2 = 0.75, this cuts off 0 to 0.25, which is
        // deleted, and the next division returns 0.25 to 0.75. What remains in c is freed at the
        // end.
        NUX_CURVE *front = nux_crv_div(c, t1);
        if (front && front != c)
            nux_delete(&front);
        NUX_CURVE *mid = nux_crv_div(c, t2);
        if (mid == c) {
            res = c;
            // c has become the result, so it is cleared to keep the cleanup below from freeing it.
            c = nullptr;
        } else {
            res = mid;
        }
    } else {
        // Closed, t2 < t1: from point(t1) across the seam to point(t2).
        NUX_CURVE *head = nux_crv_div(c, t1); // [a, t1]; c keeps [t1, b]
        NUX_CURVE *tail = c;
        c = nullptr;
        if (head == tail)
            head = nullptr;
        NUX_CURVE *start = nullptr;
        if (head) {
            start = nux_crv_div(head, t2); // [a, t2]; head keeps [t2, t1]
            if (start == head) {
                start = head;
                head = nullptr;
            }
        }
        if (head)
            nux_delete(&head);
        // With t1 = 0.75 and t2 = 0.25 on a domain of 0 to 1, tail is 0.75 to 1 and start is 0 to
        // 0.25. The middle is gone by now, and start is appended to tail, so the result runs on
        // through the seam.
        if (tail && tail->bs0 && start) {
            nux_crv_combine(tail, start);
            nux_delete(&start);
            res = tail;
        } else {
            res = tail && tail->bs0 ? tail : start;
            if (res == tail && start)
                nux_delete(&start);
            else if (res == start && tail)
                nux_delete(&tail);
        }
    }
    if (c)
        nux_delete(&c);
    if (!res)
        return -7;
    *result = res;
    return nuxtrim_check(result);
}

int Nux_get_start_pt(void *obj, double *point)
{
    if (!point)
        return -1;
    if (!obj)
        return -2;
    return nuxtrim_end_point(obj, 0, point);
}

// Here -1 covers a missing object as well as a missing point, while Nux_get_start_pt answers -2
// for a missing object.
int Nux_get_end_pt(void *obj, double *point)
{
    // A missing point is refused like a missing object, not taken for
    // success.
    if (!obj || !point)
        return -1;
    return nuxtrim_end_point(obj, 1, point);
}

int Nux_get_crv_length_to_pt(void *obj, double *point, double *t, double *length)
{
    if (!length)
        return -1;
    *length = 0.0;
    if (!obj)
        return -2;
    void *cv = obj;
    // A curve is measured directly; any other kind is converted first, and only that temporary
    // curve is deleted at the end.
    const bool converted = nux_id_object(obj) != NUX_CURVE_ID;
    if (converted && (Nux_convert_to_crv(obj, &cv) != 0 || !cv))
        return -3;
    NUX_CURVE *c = static_cast<NUX_CURVE *>(cv);
    int res = 0;
    int err = 0;
    if (t) {
        const double l = nux_crvd_fs_crv(c, *t, NUX_tol_dist, &err);
        if (err)
            res = -6;
        else
            *length = l;
    } else if (!point) {
        res = -4;
    } else {
        double at = 0.0;
        // The ends are tested first: -1 is the start, where the length is 0, and 1 is the end,
        // where the whole curve is measured. Only points elsewhere need the closest point search.
        const int soe = nux_q_pt_on_crv_soe(point, c, NUX_tol_dist, &at);
        if (soe == -1) {
            *length = 0.0;
        } else if (soe == 1) {
            int cnt = 0;
            const double l = nux_len_crv(c, NUX_tol_dist, &cnt);
            // Written as a negation so that NaN is refused along with negative lengths.
            if (!(l >= 0.0))
                res = -5;
            else
                *length = l;
        } else {
            double x = 0.0;
            // The point need not lie on the curve: the length is measured up to the closest point
            // found.
            if (!nux_cls_pt_crv(c, point, &x, &err) || err) {
                res = -4;
            } else {
                const double l = nux_crvd_fs_crv(c, x, NUX_tol_dist, &err);
                if (err)
                    res = -6;
                else
                    *length = l;
            }
        }
    }
    if (converted)
        nux_delete(&cv);
    return res;
}

} // extern "C"
