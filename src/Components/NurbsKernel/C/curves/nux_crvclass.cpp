/* Class behaviour of curves (rings of splines), curve lists, point lists
 * and lists of point lists: every slot with its check and compare rules,
 * stored forms and print formats, and the registration of the classes. */
#include <cmath>
#include <cstring>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

// Size of the fixed arrays in crvl_box_get, which gives up on lists of higher dimension.
constexpr int kMaxDim = 64;

using nuxsp::Checker;

// Marks a box as unset by putting min above max in the first coordinate. The memory stays
// allocated, and the next box request computes new values into it. A null box is accepted.
void invalidate(nux_mmbox *box)
{
    if (box) {
        box->min[0] = 1.0;
        box->max[0] = -1.0;
    }
}

// Either output may be null when the caller wants just one corner. Without a box the result is -1
// and nothing is written.
int box_get_common(nux_mmbox *box, int dim, double *mn, double *mx)
{
    if (!box)
        return -1;
    if (mn)
        std::memcpy(mn, box->min, sizeof(double) * (size_t)dim);
    if (mx)
        std::memcpy(mx, box->max, sizeof(double) * (size_t)dim);
    return 0;
}

// Creates the box on first use. A null corner leaves that side of the box as it stands.
int box_set_common(nux_mmbox **box, int dim, const double *mn, const double *mx)
{
    if (dim < 1)
        return -1;
    if (!*box)
        *box = nux_bld_mmbox(dim);
    for (int i = 0; i < dim; ++i) {
        if (mn)
            (*box)->min[i] = mn[i];
        if (mx)
            (*box)->max[i] = mx[i];
    }
    return 0;
}

using nuxsp::read_box;

/* =============================================================== curves */

NUX_CURVE *as_crv(void *obj)
{
    return static_cast<NUX_CURVE *>(obj);
}

// The splines form a closed ring, so the last one is the predecessor of bs0. A single spline
// without links counts as its own last.
NUX_SPLINE *last_member(const NUX_CURVE *c)
{
    return c->bs0 ? (c->bs0->prev ? c->bs0->prev : c->bs0) : nullptr;
}

// The domain runs from the start of the first spline to the end of the last. It exists only when
// the form is not negative; otherwise both limits are set to 0 and the result is -1.
int crv_domain(void *obj, double *out)
{
    NUX_CURVE *c = as_crv(obj);
    if (!c->bs0 || nux_get_form_crv(c) < 0) {
        out[0] = out[1] = 0.0;
        return -1;
    }
    if (c->nbs == 1)
        return nux_domain(c->bs0, out);
    NUX_SPLINE *last = last_member(c);
    if (!c->bs0->node0 || !last->noden) {
        out[0] = out[1] = 0.0;
        return -1;
    }
    out[0] = *c->bs0->node0->t;
    out[1] = *last->noden->t;
    return 0;
}

// Tests the structure in the order of curve_check_msgs, and the codes passed to ck.fail are the
// numbers of those messages. When ck.fail returns true the check ends at once; otherwise it
// carries on. Missing pointers that later steps would follow end it in either case.
int crv_checks(NUX_CURVE *c, bool verbose, int indent)
{
    Checker ck{c, verbose, indent};
    if (ck.bad_class_rec(NUX_CURVE_ID, NUX_POB1_ID, "NUX_CURVE"))
        return ck.first;
    if (!c->bs0) {
        ck.fail(2);
        return ck.done();
    }
    if (c->nbs < 1 && ck.fail(3))
        return ck.first;
    if ((c->form < -2 || c->form > 2) && ck.fail(4))
        return ck.first;
    if (!c->bs0->prev) {
        ck.fail(5);
        return ck.done();
    }
    if (c->bs0->prev->next != c->bs0 && ck.fail(6))
        return ck.first;
    // Joints are compared only for two or more splines with a usable domain, since the tolerance
    // depends on the length of that domain.
    bool joints = false;
    double c_tol = NUX_tol_knot;
    if (c->nbs >= 2 && nux_get_form_crv(c) >= 0) {
        double dom[2];
        if (crv_domain(c, dom) != 0) {
            if (ck.fail(7))
                return ck.first;
        } else {
            joints = true;
            const double L = dom[1] - dom[0];
            // The tolerance grows with domains longer than 1: a length of 50 allows 50 times
            // NUX_tol_knot, a length of 0.1 still the plain value.
            c_tol = NUX_tol_knot * (L > 1.0 ? L : 1.0);
        }
    }
    NUX_SPLINE *s = c->bs0;
    bool ring_ok = true;
    for (int i = 0; i < c->nbs; ++i) {
        if (!s) {
            ring_ok = false;
            break;
        }
        if (nux_check(s) != 0) {
            // The first and the last spline have codes of their own. For one in between, the
            // cursor bs is moved to it, so that message 10, which speaks of ->bs, points at the
            // right spline. The dimension test below does the same.
            int k = s == c->bs0 ? 8 : (s == c->bs0->prev ? 9 : 10);
            if (k == 10)
                c->bs = s;
            if (ck.fail(k))
                return ck.first;
        }
        if (s->dim != c->dim) {
            c->bs = s;
            if (ck.fail(11))
                return ck.first;
        }
        if (joints && i > 0 && s->node0 && s->prev && s->prev->noden &&
            std::fabs(*s->node0->t - *s->prev->noden->t) > c_tol && ck.fail(12))
            return ck.first;
        s = s->next;
        // Coming back to bs0 too soon means fewer splines than nbs. The flag is needed because s
        // equals bs0 here, just as it does after a complete round.
        if (i + 1 < c->nbs && s == c->bs0) {
            ring_ok = false;
            break;
        }
    }
    if ((!ring_ok || s != c->bs0) && ck.fail(13))
        return ck.first;
    // A null cursor is allowed; one that is set must be a member of this ring.
    if (c->bs) {
        bool found = false;
        NUX_SPLINE *q = c->bs0;
        for (int i = 0; i < c->nbs && q; ++i, q = q->next)
            if (q == c->bs)
                found = true;
        if (!found && ck.fail(14))
            return ck.first;
    }
    return ck.done();
}

int crv_check(void *obj)
{
    return crv_checks(as_crv(obj), false, 0);
}

int crv_check_print(void *obj, int indent)
{
    return crv_checks(as_crv(obj), true, indent);
}

// Returns 0 for equal curves, else the number of a message in curve_compare_msgs. The cheap header
// values come first, then the splines pair by pair.
int crv_compare(void *pa, void *pb)
{
    NUX_CURVE *a = as_crv(pa), *b = as_crv(pb);
    if (a->dim != b->dim)
        return 1;
    if (nux_get_form_crv(a) != nux_get_form_crv(b))
        return 2;
    if (a->nbs != b->nbs)
        return 3;
    if (a->nbs < 0)
        return 4;
    NUX_SPLINE *x = a->bs0, *y = b->bs0;
    for (int i = 0; i < a->nbs; ++i) {
        if (!x || !y)
            return 8;
        if (nux_compare(x, y) != 0) {
            if (i == 0)
                return 5;
            if (i == a->nbs - 1)
                return 6;
            // For a pair in the middle, both cursors are left on the differing splines so that the
            // caller can find them. With a single spline the code is 5, as the first position is
            // tested before the last.
            a->bs = x;
            b->bs = y;
            return 7;
        }
        x = x->next;
        y = y->next;
    }
    return 0;
}

// Deep copy with splines and box of its own. The cursor of the copy starts at bs0.
void *crv_copy(void *obj)
{
    NUX_CURVE *c = as_crv(obj);
    if (c->nbs < 1 || c->dim < 1)
        return nullptr;
    NUX_CURVE *cp = nux_bld_crv(c->dim);
    cp->form = c->form;
    if (c->box) {
        cp->box = nux_bld_mmbox(c->dim);
        nux_box_copy(c->box, cp->box, c->dim);
    }
    NUX_SPLINE *s = c->bs0, *last = nullptr;
    for (int i = 0; i < c->nbs; ++i, s = s->next) {
        NUX_SPLINE *m = s ? static_cast<NUX_SPLINE *>(nux_copy(s)) : nullptr;
        // A spline that cannot be copied ends the whole copy. The ring built so far is closed
        // after each step, so it can be deleted as it stands.
        if (!m) {
            nux_delete(&cp);
            return nullptr;
        }
        if (!last) {
            cp->bs0 = m;
        } else {
            /* Link after the last copy, closing the ring at bs0. */
            m->prev = last;
            m->next = cp->bs0;
            last->next = m;
            cp->bs0->prev = m;
        }
        last = m;
    }
    cp->nbs = c->nbs;
    cp->bs = cp->bs0;
    return cp;
}

// A new curve is empty, and its form -2 is the same value that crv_dim_down puts back when the old
// form no longer holds.
void *crv_create(int id)
{
    NUX_CURVE *c = static_cast<NUX_CURVE *>(nux_al_mem((int)sizeof(NUX_CURVE)));
    c->id = id;
    c->dim = 0;
    c->nbs = 0;
    c->form = -2;
    c->bs0 = c->bs = nullptr;
    c->box = nullptr;
    return c;
}

// The curve owns its splines: the whole ring is deleted with it. The box goes first, while c->dim
// still tells its size.
int crv_delete(void **obj)
{
    NUX_CURVE *c = as_crv(*obj);
    if (c->box)
        nux_db_mmbox(&c->box, c->dim);
    if (c->bs0)
        nux_db_bs_loop(&c->bs0);
    nux_dal_mem(obj, (int)sizeof(NUX_CURVE));
    return 0;
}

// Level 1 prints the header alone. Otherwise box and splines follow, the splines with one level
// less, so level 2 shows just their headers. A broken ring gives -1.
int crv_print(void *obj, int level)
{
    NUX_CURVE *c = as_crv(obj);
    nux_prstrf("curve pointer: %p\n", obj);
    nux_prstrf("->dim          %d\n", c->dim);
    nux_prstrf("->form         %d\n", c->form);
    nux_prstrf("->nbs          %d\n", c->nbs);
    nux_prstrf("->bs0          %p\n", (void *)c->bs0);
    nux_prstrf("->bs           %p\n", (void *)c->bs);
    if (level == 1)
        return 0;
    if (c->box)
        nux_box_print(c->box, c->dim);
    if (!c->bs0)
        return -1;
    int res = 0;
    NUX_SPLINE *s = c->bs0;
    do {
        if (nux_print(s, level - 1) != 0)
            res = -1;
        s = s->next;
        if (!s)
            return -1;
    } while (s != c->bs0);
    return res;
}

// Reads what crv_write stores: dim, form and count, then the splines, then the box. The three
// numbers are checked against limits before any member is read.
int crv_read(void *stream, void *obj)
{
    NUX_CURVE *c = as_crv(obj);
    int dim = 0, form = 0, nbs = 0;
    if (!nux_fread_int_range(&dim, 1, NUX_READ_MAX_DIM, stream) ||
        !nux_fread_int_range(&form, -2, 2, stream) ||
        !nux_fread_int_range(&nbs, 1, NUX_READ_MAX_SPANS, stream))
        return -1;
    c->dim = dim;
    c->form = form;
    for (int i = 0; i < nbs; ++i) {
        void *m = nux_read(stream);
        if (!m)
            return -1;
        // nux_read can deliver any class of object, so anything but a spline is deleted here and
        // ends the reading.
        if (nux_id_object(m) != NUX_SPLINE_ID) {
            nux_delete(&m);
            return -1;
        }
        NUX_SPLINE *s = static_cast<NUX_SPLINE *>(m);
        // The spline first becomes a ring of one. For the first spline that is already the closed
        // ring a curve needs; later ones are appended to it.
        s->next = s->prev = s;
        if (!c->bs0)
            c->bs0 = s;
        else
            nux_bs_app_bsl(c->bs0, s);
        // The count grows with the ring, so a failure further on leaves a curve whose nbs matches
        // what it holds.
        c->nbs = i + 1;
    }
    c->bs = c->bs0;
    return read_box(stream, dim, &c->box);
}

// The form is asked for instead of taken from the field, because the field may still be -2, which
// is not accepted for writing.
int crv_write(void *obj, void *stream)
{
    NUX_CURVE *c = as_crv(obj);
    if (c->dim < 1 || c->nbs < 0 || !c->bs0)
        return -1;
    const int form = nux_get_form_crv(c);
    if (form < -1 || form > 2)
        return -1;
    const int head[3] = {c->dim, form, c->nbs};
    if (nux_fwrite_ints(head, 3, stream) != 3)
        return -1;
    NUX_SPLINE *s = c->bs0;
    for (int i = 0; i < c->nbs; ++i, s = s->next) {
        if (!s || nux_write(s, stream) != 0)
            return -1;
    }
    return nux_box_write(c->box, c->dim, stream) == 0 ? 0 : -1;
}

// Serves the next, prev and owner slots of classes that have no such relation.
void *null_obj(void *)
{
    return nullptr;
}

// Steps around the ring, backwards for negative i. In a ring of three, -1 gives the last spline
// and 4 the one after bs0. The time taken grows with the size of i.
void *crv_index(void *obj, int i)
{
    NUX_CURVE *c = as_crv(obj);
    NUX_SPLINE *s = c->bs0;
    for (; s && i > 0; --i)
        s = s->next;
    for (; s && i < 0; ++i)
        s = s->prev;
    return s;
}

int crv_count(void *obj)
{
    return as_crv(obj)->nbs;
}

// Adds up the curve record, its splines and its box.
int crv_size(void *obj)
{
    NUX_CURVE *c = as_crv(obj);
    int size = (int)sizeof(NUX_CURVE);
    NUX_SPLINE *s = c->bs0;
    for (int i = 0; i < c->nbs && s; ++i, s = s->next)
        size += nux_size(s);
    return size + nux_box_size(c->box, c->dim);
}

/* Applies a generic operation to every member; -1 when any failed. */
template <class F> int each_member(NUX_CURVE *c, F f)
{
    // The loop goes on after a failure, so one bad spline does not keep the others from being
    // processed. f must leave the ring links alone, since the next spline is read after the call.
    // An empty curve gives -1.
    if (!c->bs0)
        return -1;
    int res = 0;
    NUX_SPLINE *s = c->bs0;
    do {
        if (f(s) != 0)
            res = -1;
        s = s->next;
    } while (s && s != c->bs0);
    return res;
}

int crv_display(void *obj)
{
    return each_member(as_crv(obj), [](NUX_SPLINE *s) { return nux_display(s); });
}

// Returns the stored box while it is valid and otherwise joins the boxes of the splines into it.
// The box belongs to the curve; callers get a pointer to it, not a copy.
nux_mmbox *crv_box(void *obj)
{
    NUX_CURVE *c = as_crv(obj);
    if (c->dim < 1)
        return nullptr;
    if (c->box && nux_q_box_valid(c->box))
        return c->box;
    if (!c->bs0)
        return nullptr;
    bool any = false;
    NUX_SPLINE *s = c->bs0;
    do {
        nux_mmbox *b = nux_box(s);
        if (b && s->dim == c->dim) {
            if (!c->box)
                c->box = nux_bld_mmbox(c->dim);
            // The first usable box replaces whatever the curve's box holds, as that may be the
            // marked, invalid state. Later ones are joined to it. Splines of another dimension are
            // left out.
            if (!any)
                nux_box_copy(b, c->box, c->dim);
            else
                nux_box_box_join(c->box, b, c->box, c->dim);
            any = true;
        }
        s = s->next;
    } while (s && s != c->bs0);
    // Nothing contributed, so an existing box is marked as unset.
    if (!any) {
        invalidate(c->box);
        return nullptr;
    }
    return c->box;
}

int crv_boxdel(void *obj)
{
    invalidate(as_crv(obj)->box);
    return 0;
}

int crv_box_get(void *obj, double *mn, double *mx)
{
    NUX_CURVE *c = as_crv(obj);
    return box_get_common(nux_box(c), c->dim, mn, mx);
}

int crv_box_set(void *obj, const double *mn, const double *mx)
{
    NUX_CURVE *c = as_crv(obj);
    return box_set_common(&c->box, c->dim, mn, mx);
}

int crv_dim(void *obj)
{
    return as_crv(obj)->dim;
}

// Each spline is mirrored with the dimension of the curve. The box is then marked as unset, and
// crv_box computes it again on the next request.
int crv_mirror(void *obj, const double *p, const double *n)
{
    NUX_CURVE *c = as_crv(obj);
    const int d = nux_dim(obj);
    int r = each_member(c, [&](NUX_SPLINE *s) { return nux_mirror_member(s, p, n, d); });
    invalidate(c->box);
    return r;
}

int crv_transform(void *obj, double **rows)
{
    NUX_CURVE *c = as_crv(obj);
    const int d = nux_dim(obj);
    int r = each_member(c, [&](NUX_SPLINE *s) { return nux_transform_member(s, rows, d); });
    invalidate(c->box);
    return r;
}

// A valid box is scaled along with the curve, which saves going through the splines again.
int crv_scale(void *obj, const double *p, double f)
{
    NUX_CURVE *c = as_crv(obj);
    const int d = nux_dim(obj);
    int r = each_member(c, [&](NUX_SPLINE *s) { return nux_scale_member(s, p, f, d); });
    if (c->box && nux_q_box_valid(c->box)) {
        nux_tr_box_scl(c->box, p, f, c->dim);
        // A negative factor swaps the corners: about 0 with factor -1, the interval [1, 3] becomes
        // [-1, -3]. The box is therefore given up and computed afresh later.
        if (f < 0.0)
            invalidate(c->box);
    }
    return r;
}

// Shifting keeps the extent, so a valid box is moved by the same vector and stays valid.
int crv_translate(void *obj, const double *v)
{
    NUX_CURVE *c = as_crv(obj);
    const int d = nux_dim(obj);
    int r = each_member(c, [&](NUX_SPLINE *s) { return nux_translate_member(s, v, d); });
    if (c->box && nux_q_box_valid(c->box))
        nux_tr_box_trn(c->box, v, c->dim);
    return r;
}

// Several splines are first joined by nux_bs_crv into one temporary spline. The search then covers
// the whole curve at once, and the parameter found refers to that spline.
int crv_close_point(void *obj, const double *point, double *param)
{
    NUX_CURVE *c = as_crv(obj);
    if (c->nbs < 1 || !c->bs0)
        return -1;
    if (c->nbs == 1)
        return nux_close_point(c->bs0, point, param);
    NUX_SPLINE *one = nux_bs_crv(c);
    if (!one)
        return -1;
    int r = nux_close_point(one, point, param);
    nux_db_bs_loop(&one);
    return r;
}

// Returns 0 when the point is not on the curve. Otherwise it is the first nonzero answer from a
// spline, passed on with whatever param that spline has set.
int crv_point_on(void *obj, const double *point, double tol, double *param)
{
    NUX_CURVE *c = as_crv(obj);
    if (!c->bs0)
        return -1;
    nux_mmbox *box = nux_box(c);
    // A point outside the box by more than tol in any coordinate cannot lie on the curve, so the
    // splines need not be searched. Without a box this shortcut is left out.
    if (box)
        for (int i = 0; i < c->dim; ++i)
            if (point[i] < box->min[i] - tol || point[i] > box->max[i] + tol)
                return 0;
    NUX_SPLINE *s = c->bs0;
    do {
        int r = nux_point_on(s, point, tol, param);
        if (r != 0)
            return r;
        s = s->next;
    } while (s && s != c->bs0);
    return 0;
}

// Tells where t lies: 0 outside, 1 inside, 2 within the tolerance on the inner side of an end or
// on it, 3 within the tolerance on the outer side. A closed curve gives 1 for any t, since its
// parameters repeat.
int crv_active(void *obj, double t)
{
    NUX_CURVE *c = as_crv(obj);
    if (nux_get_form_crv(c) > 0)
        return 1;
    double dom[2];
    if (crv_domain(c, dom) != 0)
        return 0;
    const double t0 = dom[0], t1 = dom[1];
    // The tolerance is relative to the length of the domain. On [0, 10] it is d = 10 times
    // NUX_tol_knot, so d/2 gives 2 and -d/2 gives 3.
    const double d = std::fabs((t0 - t1) * NUX_tol_knot);
    if (t < t0 - d || t > t1 + d)
        return 0;
    if (t < t0)
        return 3;
    if (t <= t0 + d)
        return 2;
    if (t < t1 - d)
        return 1;
    if (t <= t1)
        return 2;
    return 3;
}

double s_start(const NUX_SPLINE *s)
{
    return *s->node0->t;
}

double s_end(const NUX_SPLINE *s)
{
    return *s->noden->t;
}

// Evaluates the curve by picking the spline that holds t and passing the work on. The result is
// nonzero on failure. For several splines, 1 means that t lies on a joint, on the far side from
// where the value was taken.
int crv_eval(double t, void *obj, int side, int nder, double **out)
{
    NUX_CURVE *c = as_crv(obj);
    double dom[2];
    if (crv_domain(c, dom) != 0)
        return -1;
    const double t0 = dom[0], t1 = dom[1];
    const int form = nux_get_form_crv(c);
    const bool closed = form > 0;
    // On a closed curve t is first moved by whole periods into the domain, so the search below
    // need not care about wrapping.
    if (closed)
        nux_period_shift(t0, t1, &t);
    if (c->nbs == 1) {
        c->bs = c->bs0;
        return nux_eval1_n(t, c->bs0, side, nder, out);
    }
    NUX_SPLINE *b0 = c->bs0, *last = last_member(c);
    NUX_SPLINE *q;
    // A t before the domain goes to the first spline and one behind it to the last. On a joint the
    // later spline is chosen, as each interval includes its start but not its end.
    if (t < s_end(b0)) {
        q = b0;
    } else if (t >= s_start(last)) {
        q = last;
    } else if (c->nbs == 2) {
        // With two splines this is reached only when t falls into a small gap between them, which
        // the joint tolerance permits.
        q = b0;
    } else {
        // The search starts from the spline used last, so evaluations at neighbouring parameters
        // take few steps. A cursor on either end is first moved inwards, because both ends have
        // been ruled out already.
        q = c->bs;
        if (!q || q == b0)
            q = b0->next;
        else if (q == last)
            q = last->prev;
        while (q != last && t >= s_end(q))
            q = q->next;
        while (q != b0 && t < s_start(q))
            q = q->prev;
    }
    const double h = std::fabs((t1 - t0) * NUX_tol_knot);
    // A value from the left at the start of a spline must come from the one before it. For splines
    // on [0, 1], [1, 2], [2, 3] and t = 1, the search picks the second, and this step goes back to
    // the first. The second comparison matters for splines shorter than the tolerance, where both
    // ends are near.
    if (side < 0 && std::fabs(t - s_start(q)) <= h &&
        std::fabs(t - s_start(q)) < std::fabs(t - s_end(q))) {
        // At the start of a closed curve, the value from the left is found at the end of the last
        // spline, so t jumps to t1 as well.
        if (closed && std::fabs(t - t0) <= h) {
            q = last;
            t = t1;
        } else if (q != b0) {
            q = q->prev;
        }
    } else if (side > 0 && std::fabs(t - s_end(q)) <= h &&
               std::fabs(t - s_end(q)) < std::fabs(t - s_start(q))) {
        if (closed && std::fabs(t - t1) <= h) {
            q = b0;
            // From the right the start of the next spline takes over, provided its start knot
            // really lies near t.
            t = t0;
        } else if (q != last && std::fabs(t - s_start(q->next)) <= h) {
            q = q->next;
        }
    }
    c->bs = q;
    int r = nux_eval1_n(t, q, side, nder, out);
    if (r != 0)
        return r;
    // The outer ends of an open curve are no joints, so they do not give 1; on a closed curve they
    // do.
    if (side < 0)
        return (std::fabs(t - s_end(q)) <= h && !(!closed && q == last)) ? 1 : 0;
    if (side > 0)
        return (std::fabs(t - s_start(q)) <= h && !(!closed && q == b0)) ? 1 : 0;
    return 0;
}

// Sums the spans of the splines; none is counted twice, as joints are limits between spans.
int crv_span_count(void *obj)
{
    NUX_CURVE *c = as_crv(obj);
    int sum = 0;
    NUX_SPLINE *s = c->bs0;
    for (int i = 0; i < c->nbs && s; ++i, s = s->next)
        sum += nux_span_count(s);
    return sum;
}

// Collects the span limits of the whole curve in t, which must have room for one more value than
// crv_span_count. Returns the number written, or -1 when a spline fails.
int crv_span_vector(void *obj, double *t)
{
    NUX_CURVE *c = as_crv(obj);
    int k = 0;
    NUX_SPLINE *s = c->bs0;
    for (int i = 0; i < c->nbs && s; ++i, s = s->next) {
        const int cnt = nux_span_count(s);
        if (cnt < 0)
            return -1;
        double local[128];
        // Up to 127 spans fit into the local array; longer splines use an allocated one, which has
        // to be released on each way out.
        double *buf = cnt + 1 <= 128 ? local : nux_al_dbl(cnt + 1);
        int r = nux_span_vector(s, buf);
        if (r < 0) {
            if (buf != local)
                nux_dal_dbl(&buf, cnt + 1);
            return -1;
        }
        // Each later spline begins where the previous one ended, so its first limit is skipped.
        // Limits 0, 1, 2 and 2, 3 give 0, 1, 2, 3.
        for (int j = (i == 0 ? 0 : 1); j < r; ++j)
            t[k++] = buf[j];
        if (buf != local)
            nux_dal_dbl(&buf, cnt + 1);
    }
    return k;
}

void *crv_divide(void *obj, double t)
{
    return nux_crv_div(as_crv(obj), t);
}

/* Helpers of the two lists of objects (curve lists and lists of point
 * lists): links in a chain of n, each carrying one member object. */

/* Link i of n, i taken modulo n; null for an empty list. */
template <class Link> Link *nth_link(Link *first, int n, int i)
{
    if (n <= 0)
        return nullptr;
    // The remainder has the sign of i, hence the correction: for n = 3, i = -1 leaves -1 and
    // becomes 2, the last link.
    i %= n;
    if (i < 0)
        i += n;
    Link *k = first;
    for (; k && i > 0; --i)
        k = k->next;
    return k;
}

/* 1 counts differ, 2 members differ, 3 or 4 the first or second chain is
 * short, 0 alike. */
template <class Link, class Member>
int compare_links(Link *x, int nx, Link *y, int ny, Member member)
{
    if (nx != ny)
        return 1;
    // Walks both chains by the count, not until null, and reports a chain that ends too early with
    // the code for its side.
    for (int i = 0; i < nx; ++i) {
        if (!x)
            return 3;
        if (!y)
            return 4;
        if (nux_compare(member(x), member(y)) != 0)
            return 2;
        x = x->next;
        y = y->next;
    }
    return 0;
}

/* Stored form: flag 1 and the member for each, then flag 0. */
template <class Link, class Member>
int write_members(Link *k, int n, void *stream, Member member)
{
    // No count is stored. The closing 0 tells the reader where the list ends, so it is written for
    // an empty list too.
    const int one = 1, zero = 0;
    for (int i = 0; i < n && k; ++i, k = k->next)
        if (nux_fwrite_ints(&one, 1, stream) != 1 || nux_write(member(k), stream) != 0)
            return -1;
    return nux_fwrite_ints(&zero, 1, stream) == 1 ? 0 : -1;
}

/* Reads members up to flag 0 (0) or a failure (-1); add(m) takes each and
 * returns false to refuse it. */
template <class Add> int read_members(void *stream, Add add)
{
    for (;;) {
        int flag = 0;
        // Any flag besides 0 and 1 counts as a failure. Members added before that stay in the
        // list.
        if (!nux_fread_int_range(&flag, 0, 1, stream))
            return -1;
        if (flag == 0)
            return 0;
        void *m = nux_read(stream);
        if (!m)
            return -1;
        // From the call on, add is responsible for m. If it refuses the object, it has to delete
        // it itself, since nothing here does.
        if (!add(m))
            return -1;
    }
}

/* =========================================================== curve lists */

NUX_CRVS_LIST *as_crvl(void *obj)
{
    return static_cast<NUX_CRVS_LIST *>(obj);
}

// Checks a curve list; the codes are the numbers in crvs_list_check_msgs. A negative count or a
// chain that is too short ends the check at once, as there is nothing reliable to walk.
int crvl_checks(NUX_CRVS_LIST *l, bool verbose, int indent)
{
    Checker ck{l, verbose, indent};
    if (ck.bad_class_rec(NUX_CRVS_LIST_ID, NUX_GOB_ID, "NUX_CRVS_LIST"))
        return ck.first;
    if (l->n < 0) {
        ck.fail(2);
        return ck.done();
    }
    // An empty list must have neither a first link nor a cursor.
    if (l->n == 0) {
        if (l->crvs0 && ck.fail(3))
            return ck.first;
        if (l->crvs && ck.fail(4))
            return ck.first;
        return ck.done();
    }
    if (!l->crvs0) {
        ck.fail(5);
        return ck.done();
    }
    if (l->crvs0->prev && ck.fail(7))
        return ck.first;
    NUX_CRVS *k = l->crvs0;
    // A null cursor counts as found. One that is set must turn up during the walk, or code 9
    // follows.
    bool cur = !l->crvs;
    for (int i = 0; i < l->n; ++i) {
        if (!k) {
            ck.fail(5);
            return ck.done();
        }
        if (k == l->crvs)
            cur = true;
        if (nux_check(k->crv) != 0 && ck.fail(6))
            return ck.first;
        // The link reached by the count must also be the end of the chain; a further link would
        // mean that n is too small.
        if (i == l->n - 1 && k->next && ck.fail(8))
            return ck.first;
        k = k->next;
    }
    if (!cur && ck.fail(9))
        return ck.first;
    return ck.done();
}

int crvl_check(void *obj)
{
    return crvl_checks(as_crvl(obj), false, 0);
}

int crvl_check_print(void *obj, int indent)
{
    return crvl_checks(as_crvl(obj), true, indent);
}

// The results 0 to 4 of compare_links are at the same time the message numbers of this class.
int crvl_compare(void *pa, void *pb)
{
    NUX_CRVS_LIST *a = as_crvl(pa), *b = as_crvl(pb);
    return compare_links(a->crvs0, a->n, b->crvs0, b->n, [](NUX_CRVS *k) { return k->crv; });
}

void *crvl_create(int id)
{
    NUX_CRVS_LIST *l = static_cast<NUX_CRVS_LIST *>(nux_al_mem((int)sizeof(NUX_CRVS_LIST)));
    l->id = id;
    l->n = 0;
    l->crvs0 = l->crvs = nullptr;
    return l;
}

// Copies each member object and appends the copies in the same order. A member that yields no copy
// is left out, so the count comes from the appending, not from the source.
void *crvl_copy(void *obj)
{
    NUX_CRVS_LIST *l = as_crvl(obj);
    NUX_CRVS_LIST *cp = static_cast<NUX_CRVS_LIST *>(crvl_create(NUX_CRVS_LIST_ID));
    NUX_CRVS *k = l->crvs0;
    for (int i = 0; i < l->n && k; ++i, k = k->next) {
        void *m = nux_copy(k->crv);
        if (m)
            nux_crvl_app_crv(cp, m);
    }
    return cp;
}

int crvl_delete(void **obj)
{
    NUX_CRVS_LIST *l = as_crvl(*obj);
    if (l->crvs0)
        nux_db_crvsl(&l->crvs0);
    nux_dal_mem(obj, (int)sizeof(NUX_CRVS_LIST));
    return 0;
}

// The index wraps around, so -1 is the last member. The caller gets the object itself, not the
// link that carries it.
void *crvl_index(void *obj, int i)
{
    NUX_CRVS_LIST *l = as_crvl(obj);
    NUX_CRVS *k = nth_link(l->crvs0, l->n, i);
    return k ? k->crv : nullptr;
}

int crvl_count(void *obj)
{
    return as_crvl(obj)->n;
}

int crvl_size(void *obj)
{
    NUX_CRVS_LIST *l = as_crvl(obj);
    int size = (int)sizeof(NUX_CRVS_LIST);
    for (NUX_CRVS *k = l->crvs0; k; k = k->next)
        size += 4 + nux_size(k->crv);
    return size;
}

// Calls f for each member and goes on after a failure. Unlike each_member, an empty list gives 0
// here.
template <class F> int each_link(NUX_CRVS_LIST *l, F f)
{
    int res = 0;
    NUX_CRVS *k = l->crvs0;
    for (int i = 0; i < l->n && k; ++i, k = k->next)
        if (f(k->crv) != 0)
            res = -1;
    return res;
}

int crvl_display(void *obj)
{
    return each_link(as_crvl(obj), [](void *m) { return nux_display(m); });
}

// A curve list stores no box: there is none to return here, and the slots for deleting and setting
// one give -1. The extent is worked out by crvl_box_get on each call.
nux_mmbox *crvl_box(void *)
{
    return nullptr;
}

int crvl_boxdel(void *)
{
    return -1;
}

int crvl_box_set(void *, const double *, const double *)
{
    return -1;
}

// Members may differ in dimension; the list takes the largest one. An empty list has dimension 0.
int crvl_dim(void *obj)
{
    NUX_CRVS_LIST *l = as_crvl(obj);
    int d = 0;
    for (NUX_CRVS *k = l->crvs0; k; k = k->next) {
        int md = nux_dim(k->crv);
        if (md > d)
            d = md;
    }
    return d;
}

// Joins the extents of the members on the stack, without storing anything. Members that have no
// box are passed over; if none remains, the result is -1 and the outputs are not written.
int crvl_box_get(void *obj, double *mn, double *mx)
{
    NUX_CRVS_LIST *l = as_crvl(obj);
    const int d = crvl_dim(l);
    if (d < 1 || d > kMaxDim)
        return -1;
    double lo[kMaxDim], hi[kMaxDim], a[kMaxDim], b[kMaxDim];
    bool any = false;
    for (NUX_CRVS *k = l->crvs0; k; k = k->next) {
        const int md = nux_dim(k->crv);
        if (md < 1 || nux_box_get(k->crv, a, b) != 0)
            continue;
        for (int i = 0; i < d; ++i) {
            // A member of lower dimension lies at 0 in the coordinates it lacks. A plane curve in
            // a list of dimension 3 thus adds z = 0 to the extent.
            const double va = i < md ? a[i] : 0.0, vb = i < md ? b[i] : 0.0;
            if (!any || va < lo[i])
                lo[i] = va;
            if (!any || vb > hi[i])
                hi[i] = vb;
        }
        any = true;
    }
    if (!any)
        return -1;
    if (mn)
        std::memcpy(mn, lo, sizeof(double) * (size_t)d);
    if (mx)
        std::memcpy(mx, hi, sizeof(double) * (size_t)d);
    return 0;
}

// The members receive the dimension of the list with p and n, because their own may be smaller.
// The other three operations below work in the same way.
int crvl_mirror(void *obj, const double *p, const double *n)
{
    const int d = nux_dim(obj);
    return each_link(as_crvl(obj), [&](void *m) { return nux_mirror_member(m, p, n, d); });
}

int crvl_scale(void *obj, const double *p, double f)
{
    const int d = nux_dim(obj);
    return each_link(as_crvl(obj), [&](void *m) { return nux_scale_member(m, p, f, d); });
}

int crvl_transform(void *obj, double **rows)
{
    const int d = nux_dim(obj);
    return each_link(as_crvl(obj), [&](void *m) { return nux_transform_member(m, rows, d); });
}

int crvl_translate(void *obj, const double *v)
{
    const int d = nux_dim(obj);
    return each_link(as_crvl(obj), [&](void *m) { return nux_translate_member(m, v, d); });
}

// Members of any class are taken, so the function handed to read_members never refuses one.
int crvl_read(void *stream, void *obj)
{
    NUX_CRVS_LIST *l = as_crvl(obj);
    return read_members(stream, [&](void *m) {
        nux_crvl_app_crv(l, m);
        return true;
    });
}

int crvl_write(void *obj, void *stream)
{
    NUX_CRVS_LIST *l = as_crvl(obj);
    return write_members(l->crvs0, l->n, stream, [](NUX_CRVS *k) { return k->crv; });
}

// Members are printed two levels down: level 3 shows only their headers.
int crvl_print(void *obj, int level)
{
    NUX_CRVS_LIST *l = as_crvl(obj);
    nux_prstrf("curve list pointer: %p\n", obj);
    nux_prstrf("->n                 %d\n", l->n);
    nux_prstrf("->crvs0             %p\n", (void *)l->crvs0);
    nux_prstrf("->crvs              %p\n", (void *)l->crvs);
    if (level == 1)
        return 0;
    return each_link(l, [&](void *m) { return nux_print(m, level - 2); });
}

/* =========================================================== point lists */

NUX_CP_LIST *as_cpl(void *obj)
{
    return static_cast<NUX_CP_LIST *>(obj);
}

nux_mmbox *cpl_box(void *obj);

// Checks a point list; the counted chain and its two end pointers must describe the same points.
int cpl_checks(NUX_CP_LIST *l, bool verbose, int indent)
{
    Checker ck{l, verbose, indent};
    if (ck.bad_class_rec(NUX_CP_LIST_ID, NUX_GOB_ID, "NUX_CP_LIST"))
        return ck.first;
    if (l->dim < 0 && ck.fail(2))
        return ck.first;
    if (l->n < 0) {
        ck.fail(3);
        return ck.done();
    }
    if (l->n > 0) {
        if (!l->cp1) {
            ck.fail(10);
            return ck.done();
        }
        if (!l->cpn) {
            ck.fail(11);
            return ck.done();
        }
        NUX_CPOINT *p = l->cp1;
        bool ok = true;
        // After n - 1 steps from cp1 the walk has to stand on cpn. Meeting cpn sooner, or a null
        // link, means that n does not match the chain.
        for (int i = 1; i < l->n; ++i) {
            if (!p || p == l->cpn) {
                ok = false;
                break;
            }
            p = p->next;
        }
        if ((!ok || p != l->cpn) && ck.fail(4))
            return ck.first;
        if (l->cp1->prev && ck.fail(5))
            return ck.first;
        if (l->cpn->next && ck.fail(6))
            return ck.first;
    } else {
        if (l->cp1 && ck.fail(7))
            return ck.first;
        if (l->cpn && ck.fail(8))
            return ck.first;
    }
    // cpl_box builds a missing box first, so checking a list can also fill in its box.
    if (l->dim >= 1 && l->n > 0 && nux_box_check(cpl_box(l), l->dim) != 0 && ck.fail(9))
        return ck.first;
    return ck.done();
}

int cpl_check(void *obj)
{
    return cpl_checks(as_cpl(obj), false, 0);
}

int cpl_check_print(void *obj, int indent)
{
    return cpl_checks(as_cpl(obj), true, indent);
}

// Returns 0 or a number from cp_list_compare_msgs. The points are compared in order, so the same
// points in another sequence count as different.
int cpl_compare(void *pa, void *pb)
{
    NUX_CP_LIST *a = as_cpl(pa), *b = as_cpl(pb);
    if (a->dim != b->dim)
        return 1;
    if (a->n != b->n)
        return 2;
    NUX_CPOINT *x = a->cp1, *y = b->cp1;
    for (int i = 0; i < a->n; ++i) {
        if (!x || !y)
            return 4;
        if (!nux_q_V_equal(x->P, y->P, a->dim))
            return 3;
        x = x->next;
        y = y->next;
    }
    return 0;
}

// Copies the coordinates only. The copy is not linked into any list of point lists, and its box is
// built when cpl_box is first asked for it.
void *cpl_copy(void *obj)
{
    NUX_CP_LIST *l = as_cpl(obj);
    if (l->n < 0 || l->dim < 1)
        return nullptr;
    NUX_CP_LIST *cp = nux_bld_cpl(nullptr, nullptr, l->n, l->dim);
    NUX_CPOINT *s = l->cp1, *d = cp->cp1;
    for (; s && d; s = s->next, d = d->next)
        std::memcpy(d->P, s->P, sizeof(double) * (size_t)l->dim);
    return cp;
}

// Zeroing the record gives an empty, unlinked list without a box; only the class id has to be set.
void *cpl_create(int id)
{
    NUX_CP_LIST *l = static_cast<NUX_CP_LIST *>(nux_al_mem((int)sizeof(NUX_CP_LIST)));
    std::memset(l, 0, sizeof(NUX_CP_LIST));
    l->id = id;
    return l;
}

int cpl_delete(void **obj)
{
    NUX_CP_LIST *l = as_cpl(*obj);
    if (l->cp1)
        nux_db_cpts(&l->cp1, l->dim);
    // A point list can itself be a link in a chain, so its neighbours are joined to each other
    // before it goes. The comparisons with l keep a ring of one from being linked to the record
    // about to be released.
    if (l->next && l->next != l)
        l->next->prev = l->prev != l ? l->prev : nullptr;
    if (l->prev && l->prev != l)
        l->prev->next = l->next != l ? l->next : nullptr;
    if (l->box)
        nux_db_mmbox(&l->box, l->dim);
    nux_dal_mem(obj, (int)sizeof(NUX_CP_LIST));
    return 0;
}

void *cpl_next(void *obj)
{
    return as_cpl(obj)->next;
}

void *cpl_prev(void *obj)
{
    return as_cpl(obj)->prev;
}

// The points are bare chain links with coordinates, not objects with a class, so there is nothing
// that could be handed out.
void *cpl_index(void *, int)
{
    return nullptr;
}

int cpl_count(void *obj)
{
    return as_cpl(obj)->n;
}

int cpl_size(void *obj)
{
    NUX_CP_LIST *l = as_cpl(obj);
    return (int)sizeof(NUX_CP_LIST) + l->n * ((int)sizeof(NUX_CPOINT) + (int)sizeof(double) * l->dim) +
           nux_box_size(l->box, l->dim);
}

// Returns the stored box while it is valid, else computes it from the points. An empty list has no
// box.
nux_mmbox *cpl_box(void *obj)
{
    NUX_CP_LIST *l = as_cpl(obj);
    if (l->n < 1 || l->dim < 1)
        return nullptr;
    if (l->box && nux_q_box_valid(l->box))
        return l->box;
    if (!l->box)
        l->box = nux_bld_mmbox(l->dim);
    bool first = true;
    NUX_CPOINT *p = l->cp1;
    for (int k = 0; k < l->n && p; ++k, p = p->next) {
        // The first point is joined to nothing, so the old contents of an invalid box cannot
        // influence the result.
        nux_box_V_join(first ? nullptr : l->box, p->P, l->box, l->dim);
        first = false;
    }
    return l->box;
}

int cpl_boxdel(void *obj)
{
    invalidate(as_cpl(obj)->box);
    return 0;
}

int cpl_box_get(void *obj, double *mn, double *mx)
{
    NUX_CP_LIST *l = as_cpl(obj);
    return box_get_common(nux_box(l), l->dim, mn, mx);
}

int cpl_box_set(void *obj, const double *mn, const double *mx)
{
    NUX_CP_LIST *l = as_cpl(obj);
    return box_set_common(&l->box, l->dim, mn, mx);
}

int cpl_dim(void *obj)
{
    return as_cpl(obj)->dim;
}

/* The per-point operations hand each point to the generic operation of
 * the point class through one point record. */
template <class F> int each_point(NUX_CP_LIST *l, F f)
{
    if (l->n < 1 || !l->cp1)
        return -1;
    NUX_POINT rec;
    rec.id = NUX_POINT_ID;
    rec.dim = l->dim;
    rec.box = nullptr;
    int res = 0;
    NUX_CPOINT *p = l->cp1;
    for (int k = 0; k < l->n && p; ++k, p = p->next) {
        // The record borrows the coordinates of the point, so an operation on it changes the list
        // in place.
        rec.array = p->P;
        if (f(&rec) != 0)
            res = -1;
        /* The record is a view: whatever box it built goes with it. */
        if (rec.box) {
            void *b = rec.box;
            nux_dal_mem(&b, (int)sizeof(nux_mmbox));
            rec.box = nullptr;
        }
    }
    return res;
}

int cpl_display(void *obj)
{
    NUX_CP_LIST *l = as_cpl(obj);
    // Showing an empty list is no failure, whereas each_point would give -1.
    if (l->n < 1)
        return 0;
    return each_point(l, [](NUX_POINT *r) { return nux_display(r); });
}

int cpl_mirror(void *obj, const double *p, const double *n)
{
    NUX_CP_LIST *l = as_cpl(obj);
    int r = each_point(l, [&](NUX_POINT *q) { return nux_mirror(q, p, n); });
    invalidate(l->box);
    return r;
}

int cpl_transform(void *obj, double **rows)
{
    NUX_CP_LIST *l = as_cpl(obj);
    const int d = nux_dim(obj);
    int r = each_point(l, [&](NUX_POINT *q) { return nux_transform_member(q, rows, d); });
    invalidate(l->box);
    return r;
}

// Scales the points and, if valid, the box; a negative factor swaps the corners of the box, which
// is then marked as unset.
int cpl_scale(void *obj, const double *p, double f)
{
    NUX_CP_LIST *l = as_cpl(obj);
    int r = each_point(l, [&](NUX_POINT *q) { return nux_scale(q, p, f); });
    if (l->box && nux_q_box_valid(l->box)) {
        if (nux_tr_box_scl(l->box, p, f, l->dim) != 0)
            r = -1;
        if (f < 0.0)
            invalidate(l->box);
    }
    return r;
}

int cpl_translate(void *obj, const double *v)
{
    NUX_CP_LIST *l = as_cpl(obj);
    int r = each_point(l, [&](NUX_POINT *q) { return nux_translate(q, v); });
    if (l->box && nux_q_box_valid(l->box) && nux_tr_box_trn(l->box, v, l->dim) != 0)
        r = -1;
    return r;
}

// Reads the count, the dimension, the points and then the box. dim is stored before the first
// point is built, because deleting the list needs it to release the points.
int cpl_read(void *stream, void *obj)
{
    NUX_CP_LIST *l = as_cpl(obj);
    int n = 0, dim = 0;
    if (!nux_fread_int_range(&n, 0, NUX_READ_MAX_SPANS, stream) ||
        !nux_fread_int_range(&dim, 1, NUX_READ_MAX_DIM, stream))
        return -1;
    l->dim = dim;
    for (int i = 0; i < n; ++i) {
        NUX_CPOINT *p = nux_bld_cpt(nullptr, l->cpn, dim);
        if (!l->cp1)
            l->cp1 = p;
        l->cpn = p;
        // Chain, end pointer and count are brought up to date before the coordinates are read, so
        // a stream that ends early still leaves a consistent list.
        l->n = i + 1;
        if (nux_fread_doubles(p->P, dim, stream) != dim)
            return -1;
    }
    return read_box(stream, dim, &l->box);
}

// The order matches cpl_read: the count comes before the dimension. A chain shorter than n gives
// -1.
int cpl_write(void *obj, void *stream)
{
    NUX_CP_LIST *l = as_cpl(obj);
    if (l->n < 0 || l->dim < 1)
        return -1;
    const int head[2] = {l->n, l->dim};
    if (nux_fwrite_ints(head, 2, stream) != 2)
        return -1;
    NUX_CPOINT *p = l->cp1;
    for (int i = 0; i < l->n; ++i, p = p->next) {
        if (!p || !p->P || nux_fwrite_doubles(p->P, l->dim, stream) != l->dim)
            return -1;
    }
    nux_box_write(l->box, l->dim, stream);
    return 0;
}

// Level 1 prints the header alone; otherwise the box and the points follow, the points numbered
// from 1.
int cpl_print(void *obj, int level)
{
    NUX_CP_LIST *l = as_cpl(obj);
    nux_prstrf("cpl pointer: %p\n", obj);
    nux_prstrf("->next       %p\n", (void *)l->next);
    nux_prstrf("->prev       %p\n", (void *)l->prev);
    nux_prstrf("->dim        %d\n", l->dim);
    nux_prstrf("->n          %d\n", l->n);
    if (level == 1)
        return 0;
    if (l->box)
        nux_box_print(l->box, l->dim);
    NUX_CPOINT *p = l->cp1;
    for (int i = 1; i <= l->n && p; ++i, p = p->next) {
        nux_prstrf("%3d: (", i);
        for (int j = 0; j < l->dim; ++j)
            nux_prstrf(" %g", p->P[j]);
        nux_prstr(" )\n");
    }
    return 0;
}

/* ================================================== lists of point lists */

NUX_CPL_LIST *as_cpll(void *obj)
{
    return static_cast<NUX_CPL_LIST *>(obj);
}

// Checks a list of point lists. The lists are chained through their own next and prev, so one
// point list can belong to only one such chain at a time.
int cpll_checks(NUX_CPL_LIST *l, bool verbose, int indent)
{
    Checker ck{l, verbose, indent};
    if (ck.bad_class_rec(NUX_CPL_LIST_ID, NUX_GOB_ID, "NUX_CPL_LIST"))
        return ck.first;
    if (l->n < 0) {
        ck.fail(2);
        return ck.done();
    }
    if (l->n == 0) {
        if (l->cpl1 && ck.fail(3))
            return ck.first;
        if (l->cpln && ck.fail(4))
            return ck.first;
        return ck.done();
    }
    NUX_CP_LIST *c = l->cpl1;
    if (c && c->prev && ck.fail(7))
        return ck.first;
    for (int i = 0; i < l->n; ++i) {
        if (!c) {
            ck.fail(5);
            return ck.done();
        }
        if (nux_check(c) != 0 && ck.fail(6))
            return ck.first;
        // The member reached by the count must end the chain and also be the one that cpln names.
        if (i == l->n - 1) {
            if (c->next && ck.fail(8))
                return ck.first;
            if (c != l->cpln && ck.fail(9))
                return ck.first;
        }
        c = c->next;
    }
    return ck.done();
}

int cpll_check(void *obj)
{
    return cpll_checks(as_cpll(obj), false, 0);
}

int cpll_check_print(void *obj, int indent)
{
    return cpll_checks(as_cpll(obj), true, indent);
}

int cpll_compare(void *pa, void *pb)
{
    NUX_CPL_LIST *a = as_cpll(pa), *b = as_cpll(pb);
    return compare_links(a->cpl1, a->n, b->cpl1, b->n, [](NUX_CP_LIST *c) { return c; });
}

void *cpll_create(int id)
{
    NUX_CPL_LIST *l = static_cast<NUX_CPL_LIST *>(nux_al_mem((int)sizeof(NUX_CPL_LIST)));
    std::memset(l, 0, sizeof(NUX_CPL_LIST));
    l->id = id;
    return l;
}

// The members are copied one by one and appended in order; the count comes from the appending.
void *cpll_copy(void *obj)
{
    NUX_CPL_LIST *l = as_cpll(obj);
    NUX_CPL_LIST *cp = static_cast<NUX_CPL_LIST *>(cpll_create(NUX_CPL_LIST_ID));
    NUX_CP_LIST *c = l->cpl1;
    for (int i = 0; i < l->n && c; ++i, c = c->next) {
        NUX_CP_LIST *m = static_cast<NUX_CP_LIST *>(nux_copy(c));
        if (m)
            nux_cpll_app_cpl(cp, m);
    }
    if (l->box) {
        // The box of this class has three coordinates, whatever the dimension of the members.
        cp->box = nux_bld_mmbox(3);
        nux_box_copy(l->box, cp->box, 3);
    }
    return cp;
}

int cpll_delete(void **obj)
{
    NUX_CPL_LIST *l = as_cpll(*obj);
    if (l->box)
        nux_db_mmbox(&l->box, 3);
    NUX_CP_LIST *c = l->cpl1;
    for (int i = 0; i < l->n && c; ++i) {
        // The successor is noted first, since c is gone after the delete. Both links are cleared
        // so that cpl_delete has no neighbours to join; after the first round, c->prev would point
        // to a list that no longer exists.
        NUX_CP_LIST *nx = c->next;
        c->next = c->prev = nullptr;
        nux_delete(&c);
        c = nx;
    }
    nux_dal_mem(obj, (int)sizeof(NUX_CPL_LIST));
    return 0;
}

void *cpll_index(void *obj, int i)
{
    NUX_CPL_LIST *l = as_cpll(obj);
    return nth_link(l->cpl1, l->n, i);
}

int cpll_count(void *obj)
{
    return as_cpll(obj)->n;
}

int cpll_size(void *obj)
{
    NUX_CPL_LIST *l = as_cpll(obj);
    int size = (int)sizeof(NUX_CPL_LIST);
    NUX_CP_LIST *c = l->cpl1;
    for (int i = 0; i < l->n && c; ++i, c = c->next)
        size += nux_size(c);
    return size + nux_box_size(l->box, 3);
}

// Calls f for each point list and goes on after a failure; an empty list gives 0. f must keep the
// chain intact, as the successor is read afterwards.
template <class F> int each_list(NUX_CPL_LIST *l, F f)
{
    int res = 0;
    NUX_CP_LIST *c = l->cpl1;
    for (int i = 0; i < l->n && c; ++i, c = c->next)
        if (f(c) != 0)
            res = -1;
    return res;
}

int cpll_display(void *obj)
{
    return each_list(as_cpll(obj), [](NUX_CP_LIST *c) { return nux_display(c); });
}

// Returns the stored box while valid, else joins the boxes of the members into it. Coordinates
// beyond the third are ignored. With no contributing member the result is null.
nux_mmbox *cpll_box(void *obj)
{
    NUX_CPL_LIST *l = as_cpll(obj);
    if (l->box && nux_q_box_valid(l->box))
        return l->box;
    bool any = false;
    NUX_CP_LIST *c = l->cpl1;
    for (int i = 0; i < l->n && c; ++i, c = c->next) {
        nux_mmbox *b = nux_box(c);
        if (!b)
            continue;
        const int d = c->dim < 3 ? c->dim : 3;
        if (!l->box)
            l->box = nux_bld_mmbox(3);
        for (int k = 0; k < 3; ++k) {
            // A point list of dimension 2 counts as lying at z = 0, so the joined box then
            // includes 0 in its third coordinate.
            const double lo = k < d ? b->min[k] : 0.0, hi = k < d ? b->max[k] : 0.0;
            if (!any || lo < l->box->min[k])
                l->box->min[k] = lo;
            if (!any || hi > l->box->max[k])
                l->box->max[k] = hi;
        }
        any = true;
    }
    if (!any) {
        invalidate(l->box);
        return nullptr;
    }
    return l->box;
}

int cpll_boxdel(void *obj)
{
    invalidate(as_cpll(obj)->box);
    return 0;
}

int cpll_box_get(void *obj, double *mn, double *mx)
{
    return box_get_common(nux_box(obj), 3, mn, mx);
}

int cpll_box_set(void *obj, const double *mn, const double *mx)
{
    return box_set_common(&as_cpll(obj)->box, 3, mn, mx);
}

// The largest dimension among the members, and 0 for an empty list. It is found through each_list,
// whose own result is not needed.
int cpll_dim(void *obj)
{
    int d = 0;
    each_list(as_cpll(obj), [&](NUX_CP_LIST *c) {
        if (c->dim > d)
            d = c->dim;
        return 0;
    });
    return d;
}

int cpll_mirror(void *obj, const double *p, const double *n)
{
    NUX_CPL_LIST *l = as_cpll(obj);
    const int d = nux_dim(obj);
    int r = each_list(l, [&](NUX_CP_LIST *c) { return nux_mirror_member(c, p, n, d); });
    invalidate(l->box);
    return r;
}

int cpll_transform(void *obj, double **rows)
{
    NUX_CPL_LIST *l = as_cpll(obj);
    const int d = nux_dim(obj);
    int r = each_list(l, [&](NUX_CP_LIST *c) { return nux_transform_member(c, rows, d); });
    invalidate(l->box);
    return r;
}

// Scales the members with the dimension of the list, then the stored box.
int cpll_scale(void *obj, const double *p, double f)
{
    NUX_CPL_LIST *l = as_cpll(obj);
    const int d = nux_dim(obj);
    int r = each_list(l, [&](NUX_CP_LIST *c) { return nux_scale_member(c, p, f, d); });
    if (l->box && nux_q_box_valid(l->box)) {
        // The box needs a centre with three coordinates, but p has only d. Missing ones are set to
        // 0, as cpll_box does for the points; from a longer p the first three are used.
        double q[3] = {0, 0, 0};
        for (int i = 0; i < 3 && i < d; ++i)
            q[i] = p[i];
        nux_tr_box_scl(l->box, q, f, 3);
        if (f < 0.0)
            invalidate(l->box);
    }
    return r;
}

int cpll_translate(void *obj, const double *v)
{
    NUX_CPL_LIST *l = as_cpll(obj);
    const int d = nux_dim(obj);
    int r = each_list(l, [&](NUX_CP_LIST *c) { return nux_translate_member(c, v, d); });
    if (l->box && nux_q_box_valid(l->box)) {
        // As with scaling, the vector is cut or filled up with zeros to the three coordinates of
        // the box.
        double q[3] = {0, 0, 0};
        for (int i = 0; i < 3 && i < d; ++i)
            q[i] = v[i];
        nux_tr_box_trn(l->box, q, 3);
    }
    return r;
}

// The members come first, up to the closing flag, then the box. Appending requires a point list,
// so an object of another class is deleted here and ends the reading.
int cpll_read(void *stream, void *obj)
{
    NUX_CPL_LIST *l = as_cpll(obj);
    const int r = read_members(stream, [&](void *m) {
        if (nux_id_object(m) != NUX_CP_LIST_ID) {
            nux_delete(&m);
            return false;
        }
        nux_cpll_app_cpl(l, static_cast<NUX_CP_LIST *>(m));
        return true;
    });
    return r != 0 ? r : read_box(stream, 3, &l->box);
}

int cpll_write(void *obj, void *stream)
{
    NUX_CPL_LIST *l = as_cpll(obj);
    if (write_members(l->cpl1, l->n, stream, [](NUX_CP_LIST *c) { return c; }) != 0)
        return -1;
    return nux_box_write(l->box, 3, stream) == 0 ? 0 : -1;
}

// The box is printed at level 1 too. The members follow from the other levels on, two levels
// lower.
int cpll_print(void *obj, int level)
{
    NUX_CPL_LIST *l = as_cpll(obj);
    nux_prstrf("cpoint list list pointer: %p\n", obj);
    nux_prstrf("->n                %d\n", l->n);
    nux_prstrf("->cpl1             %p\n", (void *)l->cpl1);
    nux_prstrf("->cpln             %p\n", (void *)l->cpln);
    if (l->box)
        nux_box_print(l->box, 3);
    if (level == 1)
        return 0;
    return each_list(l, [&](NUX_CP_LIST *c) { return nux_print(c, level - 2); });
}

/* ======================================================== class records */

const char *const curve_check_msgs[] = {
    "0: 14 (number of valid NUX_CURVE nux_check() messages)",
    "1: NUX_CURVE object class record is corrupt.",
    "2: ->bs0 is NULL.",
    "3: ->nbs < 1.",
    "4: ->form < -2 or ->form > 2.",
    "5: ->bs0->prev is NULL.",
    "6: ->bs0->prev->next != ->bs0.",
    "7: Unable to determine curve's domain.",
    "8: ->bs0 is a corrupt bspline.",
    "9: ->bs0->prev is a corrupt bspline.",
    "10: ->bs is a corrupt bspline.",
    "11: ->dim != ->bs->dim.",
    "12: Neighboring bsplines not continuously parametrized.",
    "13: Curve does not contain a loop of ->nbs bsplines.",
    "14: ->bs does not point to a bspline in curve's loop.",
};
// Entry k explains result k of crv_compare, so new codes and new entries must be added together
// and in the same place.
const char *const curve_compare_msgs[] = {
    "0: 9 (number of valid NUX_CURVE nux_compare() messages)",
    "1: Different ->dim values.",
    "2: Different ->form values.",
    "3: Different ->nbs values.",
    "4: Curves have negative ->nbs values.",
    "5: Different ->bs0 bsplines.",
    "6: Different ->bs0->prev bsplines.",
    "7: Different -bs bsplines.",
    "8: Curves do not have loops of ->nbs bsplines.",
    "9: Curves have different bounding boxes",
};
// The check messages come first and the compare messages second; the tables of the other classes
// keep the same order.
const char *const *const curve_messages[] = {curve_check_msgs, curve_compare_msgs};

const char *const crvs_list_check_msgs[] = {
    "0: 9 (number of valid NUX_CRVS_LIST nux_check() messages)",
    "1: The NUX_CRVS_LIST object class record is corrupt.",
    "2: ->n < 0",
    "3: ->n == 0 but ->crvs0 != NULL",
    "4: ->n == 0 but ->crvs != NULL",
    "5: fewer than ->n NUX_CRVS in list",
    "6: there is a bad NUX_CURVE in the list",
    "7: crvs0->prev != NULL",
    "8: the ->n - th NUX_CRVS has ->next != NULL",
    "9: ->crvs is not in the list",
};
const char *const crvs_list_compare_msgs[] = {
    "0: 4 (number of valid NUX_CRVS_LIST nux_compare() messages)",
    "1: Different values of ->n",
    "2: Different NUX_CURVEs in lists/loops",
    "3: The first list has fewer than ->n NUX_CRVS",
    "4: The second list has fewer than ->n NUX_CRVS",
};
const char *const *const crvs_list_messages[] = {crvs_list_check_msgs, crvs_list_compare_msgs};

const char *const cp_list_check_msgs[] = {
    "0: 9 (number of valid NUX_CP_LIST nux_check() messages)",
    "1: The NUX_CP_LIST object class record is corrupt.",
    "2: ->dim < 0",
    "3: ->n < 0",
    "4: ->n != number of cpoints in list",
    "5: ->cp1->prev is not NULL",
    "6: ->cpn->next is not NULL",
    "7: ->n is zero and ->cp1 is not NULL",
    "8: ->n is zero and ->cpn is not NULL",
    "9: ->box is incorrectly set",
};
const char *const cp_list_compare_msgs[] = {
    "0: 5 (number of valid NUX_CP_LIST nux_compare() messages)",
    "1: Different dimensions.",
    "2: Different number of points",
    "3: Points have different values",
    "4: NULL cpoint found",
    "5: Different bounding boxes",
};
const char *const *const cp_list_messages[] = {cp_list_check_msgs, cp_list_compare_msgs};

const char *const cpl_list_check_msgs[] = {
    "0: 9 (number of valid NUX_CPL_LIST nux_check() messages)",
    "1: The NUX_CPL_LIST object class record is corrupt.",
    "2: ->n < 0",
    "3: ->n == 0 but ->cpl1 != NULL",
    "4: ->n == 0 but ->cpln != NULL",
    "5: fewer than ->n NUX_CP_LISTs in list",
    "6: there is a bad NUX_CPOINT in the list",
    "7: ->cpl1->prev != NULL",
    "8: ->cpln->next != NULL",
    "9: the n-th NUX_CP_LIST != ->cpln",
};
const char *const cpl_list_compare_msgs[] = {
    "0: 4 (number of valid NUX_CPL_LIST nux_compare() messages)",
    "1: Different values of ->n",
    "2: Different NUX_CP_LISTS the NUX_CPL_LISTs",
    "3: The first list has fewer than ->n NUX_CP_LISTs",
    "4: The second list has fewer than ->n NUX_CP_LISTs",
};
const char *const *const cpl_list_messages[] = {cpl_list_check_msgs, cpl_list_compare_msgs};

// The four records live as long as the program, because the table of operations stores their
// addresses. They start out empty, so a slot that is not assigned during registration stays null.
NUX_CLASS_RECORD curve_record = {};
NUX_CLASS_RECORD crvs_list_record = {};
NUX_CLASS_RECORD cp_list_record = {};
NUX_CLASS_RECORD cpl_list_record = {};

/* Slots common to the classes below NUX_GOB. */
template <class Rec> void fill(NUX_CLASS_RECORD &r, int parent, const char *name, int size,
                               const char *const *const *messages)
{
    // Sets the descriptive part of a record; the slots for the operations are assigned by each
    // registration function itself.
    r.parent = parent;
    r.name = name;
    r.obj_size = size;
    r.messages = messages;
}

} // namespace

extern "C" {

// Fills the record for curves and enters its address in the table under the class id. Calling it
// again writes the same values. Of the four classes here, this is the only one with a domain,
// evaluation, spans and division.
NUX_OPS_TABLE *nux__register_CURVE_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = curve_record;
    fill<NUX_CURVE>(r, NUX_POB1_ID, "NUX_CURVE", (int)sizeof(NUX_CURVE), curve_messages);
    r.check = crv_check;
    r.check_print = crv_check_print;
    r.compare = crv_compare;
    r.copy = crv_copy;
    r.create = crv_create;
    r.del = crv_delete;
    r.print = crv_print;
    r.read = crv_read;
    r.write = crv_write;
    r.next = null_obj;
    r.prev = null_obj;
    r.owner = null_obj;
    r.index = crv_index;
    r.count = crv_count;
    r.size = crv_size;
    r.display = crv_display;
    r.box = crv_box;
    r.boxdel = crv_boxdel;
    r.box_get = crv_box_get;
    r.box_set = crv_box_set;
    r.dim = crv_dim;
    r.mirror = crv_mirror;
    r.scale = crv_scale;
    r.transform = crv_transform;
    r.translate = crv_translate;
    r.close_point = crv_close_point;
    r.domain = crv_domain;
    // A curve has one parameter, so crv_domain writes a single pair of limits.
    r.domain_dim = 1;
    r.point_on = crv_point_on;
    r.active = crv_active;
    r.eval.eval1 = crv_eval;
    r.span_count.count1 = crv_span_count;
    r.span_vector.vector1 = crv_span_vector;
    r.divide = crv_divide;
    table[NUX_CURVE_ID] = &r;
    return table;
}

// Registers curve lists. The slots for domain and evaluation remain empty, since the list has no
// parameter of its own.
NUX_OPS_TABLE *nux__register_CRVS_LIST_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = crvs_list_record;
    fill<NUX_CRVS_LIST>(r, NUX_GOB_ID, "NUX_CRVS_LIST", (int)sizeof(NUX_CRVS_LIST), crvs_list_messages);
    r.check = crvl_check;
    r.check_print = crvl_check_print;
    r.compare = crvl_compare;
    r.copy = crvl_copy;
    r.create = crvl_create;
    r.del = crvl_delete;
    r.print = crvl_print;
    r.read = crvl_read;
    r.write = crvl_write;
    r.next = null_obj;
    r.prev = null_obj;
    r.owner = null_obj;
    r.index = crvl_index;
    r.count = crvl_count;
    r.size = crvl_size;
    r.display = crvl_display;
    r.box = crvl_box;
    r.boxdel = crvl_boxdel;
    r.box_get = crvl_box_get;
    r.box_set = crvl_box_set;
    r.dim = crvl_dim;
    r.mirror = crvl_mirror;
    r.scale = crvl_scale;
    r.transform = crvl_transform;
    r.translate = crvl_translate;
    table[NUX_CRVS_LIST_ID] = &r;
    return table;
}

// Registers point lists, the one class here with real next and prev slots, because point lists are
// chained directly to one another.
NUX_OPS_TABLE *nux__register_CP_LIST_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = cp_list_record;
    fill<NUX_CP_LIST>(r, NUX_GOB_ID, "NUX_CP_LIST", (int)sizeof(NUX_CP_LIST), cp_list_messages);
    r.check = cpl_check;
    r.check_print = cpl_check_print;
    r.compare = cpl_compare;
    r.copy = cpl_copy;
    r.create = cpl_create;
    r.del = cpl_delete;
    r.print = cpl_print;
    r.read = cpl_read;
    r.write = cpl_write;
    r.next = cpl_next;
    r.prev = cpl_prev;
    r.owner = null_obj;
    r.index = cpl_index;
    r.count = cpl_count;
    r.size = cpl_size;
    r.display = cpl_display;
    r.box = cpl_box;
    r.boxdel = cpl_boxdel;
    r.box_get = cpl_box_get;
    r.box_set = cpl_box_set;
    r.dim = cpl_dim;
    r.mirror = cpl_mirror;
    r.scale = cpl_scale;
    r.transform = cpl_transform;
    r.translate = cpl_translate;
    table[NUX_CP_LIST_ID] = &r;
    return table;
}

// Registers lists of point lists. Such a list is not chained itself, so next, prev and owner give
// null.
NUX_OPS_TABLE *nux__register_CPL_LIST_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = cpl_list_record;
    fill<NUX_CPL_LIST>(r, NUX_GOB_ID, "NUX_CPL_LIST", (int)sizeof(NUX_CPL_LIST), cpl_list_messages);
    r.check = cpll_check;
    r.check_print = cpll_check_print;
    r.compare = cpll_compare;
    r.copy = cpll_copy;
    r.create = cpll_create;
    r.del = cpll_delete;
    r.print = cpll_print;
    r.read = cpll_read;
    r.write = cpll_write;
    r.next = null_obj;
    r.prev = null_obj;
    r.owner = null_obj;
    r.index = cpll_index;
    r.count = cpll_count;
    r.size = cpll_size;
    r.display = cpll_display;
    r.box = cpll_box;
    r.boxdel = cpll_boxdel;
    r.box_get = cpll_box_get;
    r.box_set = cpll_box_set;
    r.dim = cpll_dim;
    r.mirror = cpll_mirror;
    r.scale = cpll_scale;
    r.transform = cpll_transform;
    r.translate = cpll_translate;
    table[NUX_CPL_LIST_ID] = &r;
    return table;
}

} // extern "C"
