/* Rings of curve/surface intersection records. */
#include "NurbsKernel/C/intersect/nux_csx.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

namespace {

/* ---------------------------------------------------- ring helpers */

void csx_unlink(NUX_CSXD_EPS **head, NUX_CSXD_EPS *r)
{
    // A record linked to itself is a ring of one, so only *head needs clearing, and only when it
    // points at r.
    if (r->next == r) {
        if (*head == r)
            *head = nullptr;
    } else {
        r->prev->next = r->next;
        r->next->prev = r->prev;
        // A removed head passes the role to its successor, so *head never points at a record
        // outside the ring.
        if (*head == r)
            *head = r->next;
    }
    r->next = r->prev = r;
}

// Overwrites r's own links, so r must not sit in another ring. The head pointer is not touched:
// linking before the head puts r last unless the caller then makes r the head.
void csx_link_before(NUX_CSXD_EPS *at, NUX_CSXD_EPS *r)
{
    r->next = at;
    r->prev = at->prev;
    at->prev->next = r;
    at->prev = r;
}

// Only the local copy of the pointer goes to the free routine, so the caller's pointer dangles
// afterwards and its next link has to be read before the call.
void csx_delete(NUX_CSXD_EPS **head, NUX_CSXD_EPS *r)
{
    csx_unlink(head, r);
    nux_db_csxd_eps(&r);
}

int csx_count(const NUX_CSXD_EPS *head)
{
    int n = 0;
    if (const NUX_CSXD_EPS *r = head)
        do {
            ++n;
            r = r->next;
        } while (r != head);
    return n;
}

/* ------------------------------------------------ curve and surface */

NUX_SURFACE *csx_srf(void *srf)
{
    // The object kind is read from the int at its start, so srf must be null or point at an object
    // that begins with its id.
    return srf && *static_cast<int *>(srf) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(srf) : nullptr;
}

/* The surface's domain (umin, vmin, umax, vmax); false for an object
 * without one. */
bool csx_domain(void *srf, double *D)
{
    NUX_SURFACE *s = csx_srf(srf);
    if (!s || !s->node0 || !s->noden)
        return false;
    D[0] = *s->node0->u;
    D[1] = *s->node0->v;
    D[2] = *s->noden->u;
    D[3] = *s->noden->v;
    return true;
}

/* 1% of the surface's u and v ranges; without a domain the surface
 * parameters do not tell records apart. */
void csx_uv_steps(void *srf, double *du, double *dv)
{
    double D[4];
    if (csx_domain(srf, D)) {
        *du = 0.01 * (D[2] - D[0]);
        *dv = 0.01 * (D[3] - D[1]);
    } else {
        *du = *dv = HUGE_VAL;
    }
}

/* First and last parameter of a curve or spline; false without splines. */
bool csx_crv_ends(void *crv, double *ts, double *te)
{
    if (!crv)
        return false;
    const int id = *static_cast<int *>(crv);
    NUX_SPLINE *first = nullptr, *last = nullptr;
    if (id == NUX_CURVE_ID) {
        NUX_CURVE *c = static_cast<NUX_CURVE *>(crv);
        first = c->bs0;
        // Splines form a ring, so the one before the first is the last. A single spline is its own
        // predecessor and serves as both ends.
        last = first ? first->prev : nullptr;
    } else if (id == NUX_SPLINE_ID) {
        first = last = static_cast<NUX_SPLINE *>(crv);
    }
    if (!first || !last || !first->node0 || !last->noden)
        return false;
    *ts = *first->node0->t;
    *te = *last->noden->t;
    return true;
}

// Only a form above 0 counts as closed; zero and negative results, like null or another kind of
// object, give false.
bool csx_crv_closed(void *crv)
{
    if (!crv)
        return false;
    const int id = *static_cast<int *>(crv);
    if (id == NUX_CURVE_ID)
        return nux_get_form_crv(static_cast<NUX_CURVE *>(crv)) > 0;
    if (id == NUX_SPLINE_ID)
        return nux_get_form_bs(static_cast<NUX_SPLINE *>(crv)) > 0;
    return false;
}

/* The curve's first derivative at t; false when it cannot be evaluated. */
bool csx_crv_d1(void *crv, double t, double *D)
{
    double P[3] = {0, 0, 0};
    D[0] = D[1] = D[2] = 0.0;
    if (!crv)
        return false;
    const int id = *static_cast<int *>(crv);
    // Every id other than a curve's is evaluated as a spline. D was zeroed first, so it is defined
    // on the early return too.
    const int r = id == NUX_CURVE_ID ? nux_eval_crv_1(t, crv, P, D) : nux_eval_bs_1(t, crv, P, D);
    return r >= 0;
}

/* ------------------------------------------------------ side marks */

/* Rule of agreement for one mark of two records at one place; x is the
 * ring's record's mark, y the new one's, both as they were. */
void csx_agree(int *xo, int *yn)
{
    // The tests below use these copies, not the marks as already changed. Ring 4 against new 3:
    // *xo becomes 3, then the second branch copies *yn, also 3. Ring 1 against new -1: the last
    // branch leaves both at 1. In every branch the two marks end equal, and a 2 on either side
    // wins.
    const int x = *xo, y = *yn;
    if (std::abs(x) > 2 && std::abs(y) > 2) {
        if (std::abs(y) == 4)
            *yn = x;
        else if (std::abs(x) == 4)
            *xo = y;
    }
    if (x == 2 || y == 2) {
        *xo = *yn = 2;
    } else if (std::abs(x) > 2 || x == -2) {
        *xo = *yn;
    } else {
        *yn = *xo;
    }
}

// Flags only accumulate: whatever either record found stays set on the ring's record. at_t_knot is
// left out because it belongs to the parameter value and is copied together with t.
void csx_or_flags(NUX_CSXD_EPS *o, const NUX_CSXD_EPS *n)
{
    o->at_u_knot |= n->at_u_knot;
    o->at_v_knot |= n->at_v_knot;
    o->md_S_to_C |= n->md_S_to_C;
    o->md_C_to_su |= n->md_C_to_su;
    o->md_C_to_sv |= n->md_C_to_sv;
    o->parallel |= n->parallel;
}

// Marks from -2 to 2 pass through unchanged, so applying this twice does no harm. Undecided and
// unset sides both end as 0.
int csx_final_mark(int m)
{
    switch (m) {
    case 3: return 1;
    case -3: return -1;
    case -4: return -2;
    case 4:
    case NUX_CSX_UNSET: return 0;
    default: return m;
    }
}

} // namespace

extern "C" {

int nux_srf_sing_uv(void *srf, double *uv)
{
    NUX_SURFACE *s = csx_srf(srf);
    double D[4];
    if (!s || !uv || !csx_domain(srf, D))
        return 0;
    const int k = nux_q_srf_sing_uv(s, uv[0], uv[1]);
    if (k < 0)
        return 0;
    // Results 0 and 2 leave u free, the other non-negative ones v. With u running from 0 to 4, a
    // point on edge 0 gets u = 2 whatever u it came with.
    if (k == 0 || k == 2)
        uv[0] = 0.5 * (D[0] + D[2]);
    else
        uv[1] = 0.5 * (D[1] + D[3]);
    return 1;
}

int nux_csxd_add_data(NUX_CSXD_EPS *n, NUX_XCS_HEADER *h)
{
    if (!n || !h)
        return 0;
    double ts = 0, te = 0;
    const bool ends = csx_crv_ends(h->crv, &ts, &te);
    const bool closed = ends && csx_crv_closed(h->crv);
    // Done before any comparison: on a collapsed edge one point has many parameters, and without a
    // common value the uv test would keep equal records apart. It changes n even when n is later
    // merged.
    nux_srf_sing_uv(h->srf, n->uv);
    if (!h->csxd0) {
        n->next = n->prev = n;
        h->csxd0 = n;
        return 1;
    }
    double du, dv;
    csx_uv_steps(h->srf, &du, &dv);
    const double k = NUX_tol_knot;
    auto near_uv = [&](const NUX_CSXD_EPS *o) {
        return std::fabs(o->uv[0] - n->uv[0]) < du && std::fabs(o->uv[1] - n->uv[1]) < dv;
    };
    auto same_place = [&](const NUX_CSXD_EPS *o) {
        if (!near_uv(o))
            return false;
        if (std::fabs(o->t - n->t) < k)
            return true;
        /* A closed curve's start and end are one place. */
        return closed && ((std::fabs(o->t - ts) < k && std::fabs(n->t - te) < k) ||
                          (std::fabs(o->t - te) < k && std::fabs(n->t - ts) < k));
    };
    // The whole ring is visited before the duplicate search, since several records may share the
    // place. n carries the marks agreed with one record into the comparison with the next.
    NUX_CSXD_EPS *o = h->csxd0;
    do {
        if (same_place(o)) {
            csx_agree(&o->from, &n->from);
            csx_agree(&o->to, &n->to);
        }
        o = o->next;
    } while (o != h->csxd0);

    /* Duplicates: the same parameter, or a point within the point
     * tolerance along the curve where one record is far more accurate.
     * A vanishing derivative gives no such stretch. */
    // The curve's speed at n, measured once a record near n asks for it.
    double L = 0.0;
    bool have_L = false;
    // Evaluated at most once per insertion, and only if the distance test in close_t has passed. A
    // failed evaluation gives 0, which rules out the length test.
    auto speed = [&] {
        if (!have_L) {
            double D1[3];
            L = csx_crv_d1(h->crv, n->t, D1) ? std::sqrt(nux_v_dot(D1, D1, 3)) : 0.0;
            have_L = true;
        }
        return L;
    };
    o = h->csxd0;
    do {
        const double dt = std::fabs(o->t - n->t);
        auto close_t = [&] {
            // dt times speed estimates the length along the curve: dt 0.0001 at speed 5 is 0.0005.
            // This wider match needs one distance to be under a hundredth of the other, so two
            // records of similar accuracy merge only when their parameters agree.
            return dt < k || ((o->dist < 0.01 * n->dist || n->dist < 0.01 * o->dist) && speed() > NUX_tol_mach10 &&
                              dt * speed() < NUX_tol_dist);
        };
        if (near_uv(o) && close_t()) {
            // The better point is copied into the ring's record, which keeps its place and links;
            // n itself is never linked on this path.
            if (n->dist < o->dist) {
                o->t = n->t;
                o->uv[0] = n->uv[0];
                o->uv[1] = n->uv[1];
                for (int i = 0; i < 3; ++i) {
                    o->C[i] = n->C[i];
                    o->S[i] = n->S[i];
                }
                o->dist = n->dist;
                o->at_t_knot = n->at_t_knot;
            }
            csx_or_flags(o, n);
            // Agreed marks may still differ here, as the length test accepts records whose
            // parameters are further apart than k. Only a 0 is filled in; a mark already set
            // stays.
            if (o->from == 0 && n->from != 0)
                o->from = n->from;
            if (o->to == 0 && n->to != 0)
                o->to = n->to;
            return 0;
        }
        o = o->next;
    } while (o != h->csxd0);

    NUX_CSXD_EPS *head = h->csxd0, *last = head->prev;
    // The ring ascends in t, so comparing with the last record settles the common case of records
    // arriving in order without a walk.
    if (last->t < n->t) {
        csx_link_before(head, n); /* after last */
        return 1;
    }
    if (n->t < head->t - k) {
        csx_link_before(head, n);
        h->csxd0 = n;
        return 1;
    }
    NUX_CSXD_EPS *v = head;
    // Stops at the first record not before n, or at the last one. Ties within k are then settled
    // by the marks.
    while (v != last && v->t < n->t)
        v = v->next;
    if (n->from == 2) {
        /* A record entering the domain here goes after those that leave. */
        while (v->from != 2 && std::fabs(v->t - n->t) < k && v != last)
            v = v->next;
        // If n does not leave again at this parameter, it also passes the records there whose to
        // is 2.
        if (n->to != 2)
            while (v != last && v->to == 2 && std::fabs(v->t - n->t) < k)
                v = v->next;
        // The walk cannot step beyond last, so a place after it is expressed as before the head.
        if (v == last && std::fabs(v->t - n->t) < k && (v->from != 2 || n->to != 2))
            v = head;
    }
    const bool alone = head->next == head;
    csx_link_before(v, n);
    // In a ring of two, before and after are the same links, and only the choice of head tells the
    // order. Next to a lone record at the same parameter n therefore comes first just when its to
    // is 2.
    if (v == head && std::fabs(n->t - v->t) < k && (!alone || n->to == 2))
        h->csxd0 = n;
    return 1;
}

void nux_csxd_mrg_eps(NUX_XCS_HEADER *h, NUX_CSXD_EPS **ring)
{
    if (!ring)
        return;
    while (*ring) {
        // Taken out first because insertion rewrites the links. A result of 0 leaves r with this
        // loop, which frees it; without a header every record is freed.
        NUX_CSXD_EPS *r = *ring;
        csx_unlink(ring, r);
        if (!h || !nux_csxd_add_data(r, h))
            nux_db_csxd_eps(&r);
    }
}

void nux_csxd_set_lr(NUX_XCS_HEADER *h)
{
    double ts, te;
    if (!h || !h->csxd0 || !csx_crv_ends(h->crv, &ts, &te))
        return;
    NUX_CSXD_EPS *r = h->csxd0;
    do {
        // Two separate tests, so a record within the knot tolerance of both ends gets both marks.
        // Earlier marks are overwritten.
        if (std::fabs(r->t - ts) < NUX_tol_knot)
            r->from = -2;
        if (std::fabs(r->t - te) < NUX_tol_knot)
            r->to = -2;
        r = r->next;
    } while (r != h->csxd0);
}

void nux_csxd_fix_sides(NUX_XCS_HEADER *h)
{
    if (!h || !h->csxd0)
        return;
    NUX_SURFACE *s = csx_srf(h->srf);
    double D[4];
    const bool dom = csx_domain(h->srf, D);
    const double k = NUX_tol_knot, e = NUX_tol_machsqrt;
    NUX_CSXD_EPS *r = h->csxd0;
    do {
        r->from = csx_final_mark(r->from);
        r->to = csx_final_mark(r->to);
        const double u = r->uv[0], v = r->uv[1];
        const bool e_umin = dom && std::fabs(u - D[0]) < k, e_vmin = dom && std::fabs(v - D[1]) < k;
        const bool e_umax = dom && std::fabs(u - D[2]) < k, e_vmax = dom && std::fabs(v - D[3]) < k;
        double T[3], S[3], Su[3], Sv[3];
        // Only tangent records on an edge are examined. Without a domain the edge flags are all
        // false, and only the mark conversion above takes place.
        if (r->parallel && s && (e_umin || e_vmin || e_umax || e_vmax) && csx_crv_d1(h->crv, r->t, T) &&
            nux_eval_srf_1(u, v, s, S, Su, Sv) >= 0) {
            const double lt = std::sqrt(nux_v_dot(T, T, 3));
            if (lt > NUX_tol_mach10) {
                // Only the curve's tangent is brought to unit length; a and b still scale with Su
                // and Sv. T = (2,0,0) and Su = (3,0,0) give a = 3. On the u-minimum edge that
                // positive value means the curve comes in from outside, so from is asked for.
                const double a = nux_v_dot(T, Su, 3) / lt, b = nux_v_dot(T, Sv, 3) / lt;
                bool ask_from = false, ask_to = false;
                /* Moving to smaller u on the u-minimum edge leaves the
                 * domain after the record, and so on round the edges. */
                if (e_umin) {
                    ask_to |= a < -e;
                    ask_from |= a > e;
                }
                if (e_vmin) {
                    ask_to |= b < -e;
                    ask_from |= b > e;
                }
                if (e_umax) {
                    ask_from |= a < -e;
                    ask_to |= a > e;
                }
                if (e_vmax) {
                    ask_from |= b < -e;
                    ask_to |= b > e;
                }
                // A side already known as 1 or -1 is kept; other marks give way to 2. At a corner
                // both edges may ask.
                if (ask_from && std::abs(r->from) != 1)
                    r->from = 2;
                if (ask_to && std::abs(r->to) != 1)
                    r->to = 2;
            }
        }
        r = r->next;
    } while (r != h->csxd0);
}

void nux_thin_Hcs(NUX_XCS_HEADER *h)
{
    if (!h || !h->csxd0 || h->csxd0->next == h->csxd0)
        return;
    double ts = 0, te = 0, du, dv;
    csx_crv_ends(h->crv, &ts, &te);
    // For t from 0 to 10 this is 0.1. When the ends cannot be read it is 0, and the parameter test
    // below then rejects every pair, so the first pass removes nothing.
    const double dt = 0.01 * (te - ts);
    csx_uv_steps(h->srf, &du, &dv);
    const double tl = NUX_tol_dist;
    auto end_mark = [](int m) { return m == 2 || m == -2; };

    /* 1: near duplicates. */
    NUX_CSXD_EPS *a = h->csxd0;
    while (h->csxd0 && h->csxd0->next != h->csxd0) {
        bool changed = false, wrapped = false;
        for (NUX_CSXD_EPS *b = a->next; b != h->csxd0 && b != a && nux_v_dist2(a->C, b->C, 3) <= NUX_tol_dist2;
             b = b->next) {
            // Points that coincide in space but lie apart in t or uv, as where a curve crosses
            // itself, are separate intersections and both stay.
            if (std::fabs(b->t - a->t) >= dt || std::fabs(b->uv[0] - a->uv[0]) >= du ||
                std::fabs(b->uv[1] - a->uv[1]) >= dv)
                continue;
            bool a_goes = (b->from == 2 && !end_mark(a->from)) || (b->to == 2 && !end_mark(a->to)) ||
                          (b->from == -2 && a->from != -2) || (b->to == -2 && a->to != -2);
            bool b_goes = !a_goes && ((a->from == 2 && b->from != 2) || (a->to == 2 && b->to != 2) ||
                                      (a->from == -2 && b->from != -2) || (a->to == -2 && b->to != -2));
            /* A far more accurate record stays whatever its marks. */
            if (b->dist > 0.001 * tl && a->dist < 0.00001 * tl) {
                a_goes = false;
                b_goes = true;
            } else if (a->dist > 0.001 * tl && b->dist < 0.00001 * tl) {
                a_goes = true;
                b_goes = false;
            }
            // With no preference from marks or accuracy the smaller distance wins, and a tie keeps
            // a.
            if (a_goes || (!b_goes && b->dist < a->dist)) {
                // a precedes b, so the survivor takes its from side from a, and in the other
                // branch its to side from b. An end mark on the record that goes is not handed
                // over.
                if (!end_mark(a->from))
                    b->from = a->from;
                NUX_CSXD_EPS *nx = a->next;
                // Worked out before the deletion, which frees a and may move the head. Reaching
                // the head from the last record means the pass is complete; deleting the head
                // itself just continues from the new one.
                wrapped = nx == h->csxd0 && a != h->csxd0;
                csx_delete(&h->csxd0, a);
                a = nx;
            } else {
                if (!end_mark(b->to))
                    a->to = b->to;
                csx_delete(&h->csxd0, b);
            }
            // One deletion ends the scan, as the links and the survivor's marks have changed; the
            // outer loop scans again from the current a.
            changed = true;
            break;
        }
        if (wrapped)
            break;
        if (!changed) {
            a = a->next;
            if (a == h->csxd0)
                break;
        }
    }
    if (!h->csxd0)
        return;

    /* 2: interior records of overlap runs. */
    int n = csx_count(h->csxd0);
    NUX_CSXD_EPS *b = h->csxd0->next;
    // steps keeps the starting count, so each record is visited once, the head last, while n
    // falls. Of five records in one overlap the three middle ones go: each in turn sees the first
    // as its predecessor, with to 0. At least two records remain.
    for (int i = 0, steps = n; i < steps && n >= 3; ++i) {
        NUX_CSXD_EPS *nx = b->next;
        if (b->prev->to == 0 && b->from == 0 && b->to == 0) {
            csx_delete(&h->csxd0, b);
            --n;
        }
        b = nx;
    }

    /* 3: on a closed surface, a tangent run's boundary marks take the
     * run's real sides. */
    NUX_SURFACE *s = csx_srf(h->srf);
    if (!s || (s->formu == 0 && s->formv == 0))
        return;
    n = csx_count(h->csxd0);
    NUX_CSXD_EPS *r = h->csxd0;
    for (int done = 0; done < n;) {
        NUX_CSXD_EPS *e = r;
        int len = 1;
        bool par = r->parallel != 0;
        // Parameters are compared with the run's first record, not the neighbour, so a run cannot
        // creep along the curve. The count stops it from wrapping past the ring's end.
        while (done + len < n && std::fabs(e->next->t - r->t) < NUX_tol_machsqrt) {
            e = e->next;
            par = par || e->parallel;
            ++len;
        }
        if (len >= 2 && par) {
            // Sides are gathered in a first sweep because the record that knows them may follow
            // the one marked 2. If several do, the last wins; if none does, 0 leaves the marks
            // alone.
            int from = 0, to = 0;
            for (NUX_CSXD_EPS *w = r;; w = w->next) {
                if (std::abs(w->from) == 1)
                    from = w->from;
                if (std::abs(w->to) == 1)
                    to = w->to;
                if (w == e)
                    break;
            }
            for (NUX_CSXD_EPS *w = r;; w = w->next) {
                if (w->from == 2 && from)
                    w->from = from;
                if (w->to == 2 && to)
                    w->to = to;
                if (w == e)
                    break;
            }
        }
        done += len;
        r = e->next;
    }
}

} // extern "C"
