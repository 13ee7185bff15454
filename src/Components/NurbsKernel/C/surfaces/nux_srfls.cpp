/* The surface list (class 21) and the point array (class 10): check,
 * compare, copy, create, delete, print, the stored forms, size, display,
 * boxes and affine maps; and the list operations on surface lists. */
#include "NurbsKernel/C/surfaces/nux_srfclass.h"

#include <cstring>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

// The index of each text equals the code that list_checks hands to ck.fail, with entry 0 holding
// the count. A new check needs its text at the matching index and a raised count in entry 0.
const char *const srfs_list_check_msgs[] = {
    "0: 9 (number of valid NUX_SRFS_LIST nux_check() messages)",
    "1: The NUX_SRFS_LIST object class record is corrupt.",
    "2: ->n < 0",
    "3: ->n == 0 but ->srfs0 != NULL",
    "4: ->n == 0 but ->srfs != NULL",
    "5: fewer than ->n NUX_SRFS in list",
    "6: there is a bad NUX_SURFACE in the list",
    "7: srfs0->prev != NULL",
    "8: the last NUX_SRFS structure has ->next != NULL",
    "9: ->srfs is not in the list",
};
// Indexed by the result of list_compare, where 0 means equal and so has no difference text of its
// own.
const char *const srfs_list_compare_msgs[] = {
    "0: 4 (number of valid NUX_SRFS_LIST nux_compare() messages)",
    "1: Different values of ->n",
    "2: Different NUX_SURFACEs in lists/loops",
    "3: The first list has fewer than ->n NUX_SRFS",
    "4: The second list has fewer than ->n NUX_SRFS",
};
// Check texts come first and compare texts second, the same order as in sp_array_messages.
const char *const *const srfs_list_messages[] = {srfs_list_check_msgs, srfs_list_compare_msgs};
// Zeroed until nux__register_SRFS_LIST_ID fills it. The operations table keeps a pointer to this
// record, not a copy, so it has static storage.
NUX_CLASS_RECORD srfs_list_record = {};

// Codes 2 to 7 concern the header, 8 to 20 the links between points, 21 and 22 the real extent of
// the grid, and 23 the box. ary_checks uses these numbers directly.
const char *const sp_array_check_msgs[] = {
    "0: 23 (number of valid NUX_SP_ARRAY nux_check() messages)",
    "1: The NUX_SP_ARRAY object class record is corrupt.",
    "2: ->dim < 0",
    "3: ->nu < 0",
    "4: ->nv < 0",
    "5: ->nu > 0 but ->nv == 0",
    "6: ->nv > 0 but ->nu == 0",
    "7: ->nu = ->nv = 0 but ->sp1 or ->spn != NULL",
    "8: ->uprev != NULL on left side",
    "9: ->vprev != NULL on bottom",
    "10: ->vprev == NULL when it shouldn't",
    "11: ->vprev->vnext = itself",
    "12: ->vnext != NULL on top",
    "13: ->vnext == NULL when it shouldn't",
    "14: ->vnext->vprev != itselt",
    "15: ->uprev != NULL on left side",
    "16: ->uprev == NULL when it shouldn't",
    "17: ->uprev->unext != itself",
    "18: ->unext != NULL on right side",
    "19: ->unext == NULL when it shouldn't",
    "20: ->unext->uprev != itself",
    "21: ->nu > actual number of columns",
    "22: ->nv > actual number of rows",
    "23: ->box is bad",
};
const char *const sp_array_compare_msgs[] = {
    "0: 5 (number of valid NUX_SP_ARRAY nux_compare() messages)",
    "1: different dimensions",
    "2: different ->nu values",
    "3: different ->nv values",
    "4: different points",
    "5: different ->box values",
};
const char *const *const sp_array_messages[] = {sp_array_check_msgs, sp_array_compare_msgs};
NUX_CLASS_RECORD sp_array_record = {};


/* ------------------------------------------------------- surface lists */

NUX_SRFS_LIST *as_list(void *obj) { return static_cast<NUX_SRFS_LIST *>(obj); }

// Validates the header, then the length, then the links and members, because each stage relies on
// the one before. When ck.fail returns true the function stops with ck.first; otherwise it goes on
// and may report further codes.
int list_checks(NUX_SRFS_LIST *l, bool verbose, int indent)
{
    nuxsp::Checker ck{l, verbose, indent};
    if (ck.bad_class_rec(NUX_SRFS_LIST_ID, NUX_GOB_ID, "NUX_SRFS_LIST"))
        return ck.first;
    // A negative count leaves nothing that could be walked, so no later test is tried.
    if (l->n < 0) {
        ck.fail(2);
        return ck.done();
    }
    if (l->n == 0) {
        if (l->srfs0 && ck.fail(3))
            return ck.first;
        if (l->srfs && ck.fail(4))
            return ck.first;
        return ck.done();
    }
    // The count stops at n, so a list whose last element links back to the first still ends this
    // loop. Extra elements are caught later by code 8.
    int have = 0;
    for (NUX_SRFS *e = l->srfs0; e && have < l->n; e = e->next)
        ++have;
    // Returning here guarantees that srfs0 and the n elements after it exist, so the code below
    // follows them without null tests.
    if (have < l->n) {
        ck.fail(5);
        return ck.done();
    }
    if (l->srfs0->prev && ck.fail(7))
        return ck.first;
    // A null cursor is accepted. Otherwise the loop below has to meet the cursor among the first n
    // elements, or code 9 is raised.
    bool cursor_found = !l->srfs;
    NUX_SRFS *e = l->srfs0;
    for (int i = 0; i < l->n; ++i) {
        if (nux_check(e->srf) != 0 && ck.fail(6))
            return ck.first;
        if (e == l->srfs)
            cursor_found = true;
        if (i == l->n - 1 && e->next && ck.fail(8))
            return ck.first;
        e = e->next;
    }
    if (!cursor_found && ck.fail(9))
        return ck.first;
    return ck.done();
}

int list_check(void *obj) { return list_checks(as_list(obj), false, 0); }
int list_check_print(void *obj, int indent) { return list_checks(as_list(obj), true, indent); }

// Compares members pairwise in list order, so the same surfaces in a different order count as
// different. The cursor srfs plays no part in the result.
int list_compare(void *pa, void *pb)
{
    NUX_SRFS_LIST *a = as_list(pa), *b = as_list(pb);
    if (a->n != b->n)
        return 1;
    NUX_SRFS *x = a->srfs0, *y = b->srfs0;
    for (int i = 0; i < a->n; ++i, x = x->next, y = y->next) {
        if (!x)
            return 3;
        if (!y)
            return 4;
        if (nux_compare(x->srf, y->srf) != 0)
            return 2;
    }
    return 0;
}

// Zeroed bytes are a valid empty list: n is 0 and both pointers are null, as list_checks demands.
void *list_create(int id)
{
    NUX_SRFS_LIST *l = static_cast<NUX_SRFS_LIST *>(nux_al_mem(static_cast<int>(sizeof(NUX_SRFS_LIST))));
    std::memset(l, 0, sizeof(NUX_SRFS_LIST));
    l->id = id;
    return l;
}

// Deep copy: each surface is duplicated through nux_copy and appended. The copy's cursor ends up
// on its first element, wherever the source's cursor stood. A null result from nux_copy is dropped
// by nux_srfl_app_srf, which makes the copy shorter.
void *list_copy(void *obj)
{
    NUX_SRFS_LIST *l = as_list(obj);
    NUX_SRFS_LIST *c = static_cast<NUX_SRFS_LIST *>(nux_create(NUX_SRFS_LIST_ID));
    NUX_SRFS *e = l->srfs0;
    for (int i = 0; e && i < l->n; ++i, e = e->next)
        nux_srfl_app_srf(c, static_cast<NUX_SURFACE *>(nux_copy(e->srf)));
    return c;
}

// Deletes the surfaces along with the elements, since the list owns them through nux_db_srfs.
int list_delete(void **obj)
{
    NUX_SRFS_LIST *l = as_list(*obj);
    // If the list is closed into a ring, the last element is cut from the first. Otherwise the
    // loop below would come back to an element it has already released.
    if (l->srfs0 && l->srfs0->prev)
        l->srfs0->prev->next = nullptr;
    for (NUX_SRFS *e = l->srfs0; e;) {
        // The successor is read first because nux_db_srfs frees the element and nulls e.
        NUX_SRFS *next = e->next;
        nux_db_srfs(&e);
        e = next;
    }
    nux_dal_mem(obj, static_cast<int>(sizeof(NUX_SRFS_LIST)));
    return 0;
}

// Level 0 prints nothing, level 1 the header, and higher levels also the surfaces, each given
// level - 2. Level 3 therefore prints every surface at level 1. A member that fails to print sets
// the result to -1 but does not stop the others.
int list_print(void *obj, int level)
{
    NUX_SRFS_LIST *l = as_list(obj);
    if (level == 0)
        return 0;
    nux_prstrf("surface list pointer: %p\n", obj);
    nux_prstrf("->n                   %d\n", l->n);
    nux_prstrf("->srfs0               %p\n", static_cast<void *>(l->srfs0));
    nux_prstrf("->srfs                %p\n", static_cast<void *>(l->srfs));
    if (level == 1)
        return 0;
    int r = 0;
    for (NUX_SRFS *e = l->srfs0; e; e = e->next) {
        if (nux_print(e->srf, level - 2) != 0)
            r = -1;
        // Ends the walk on a ring, where next never becomes null.
        if (e->next == l->srfs0)
            break;
    }
    return r;
}

// Stores no count: every surface is preceded by a 1 and the end is marked by a 0, so two surfaces
// give 1, surface, 1, surface, 0. An empty list is just the 0. list_read depends on this layout.
int list_write(void *obj, void *stream)
{
    NUX_SRFS_LIST *l = as_list(obj);
    const int one = 1, zero = 0;
    for (NUX_SRFS *e = l->srfs0; e; e = e->next) {
        if (nux_fwrite_ints(&one, 1, stream) != 1 || nux_write(e->srf, stream) != 0)
            return -1;
        if (e->next == l->srfs0)
            break;
    }
    return nux_fwrite_ints(&zero, 1, stream) == 1 ? 0 : -1;
}

// Appends to obj until the 0 marker. On a failed flag read or a flag other than 0 or 1 it returns
// -1, and the surfaces appended so far stay in the list for the caller to delete.
int list_read(void *stream, void *obj)
{
    NUX_SRFS_LIST *l = as_list(obj);
    for (;;) {
        int flag = 0;
        if (nux_fread_ints(&flag, 1, stream) != 1)
            return -1;
        if (flag == 0)
            return 0;
        if (flag != 1)
            return -1;
        // A null object is skipped rather than treated as the end. The next flag read then decides
        // whether the stream can still be followed.
        void *member = nux_read(stream);
        if (!member)
            continue;
        // Only surfaces belong in the list; another object is skipped as
        // an unreadable one would be.
        if (nux_id_object(member) != NUX_SURFACE_ID) {
            // The rejected object belongs to nobody else at this point, so it has to be deleted
            // here.
            nux_delete(&member);
            continue;
        }
        nux_srfl_app_srf(l, static_cast<NUX_SURFACE *>(member));
    }
}

void *list_null(void *) { return nullptr; }

// Indices wrap in both directions. With n = 3, index 4 gives 4 % 3 = 1, and index -1 gives -1 + 3
// = 2, the last member. The test for n <= 0 has to come first, since the remainder by zero is
// undefined.
void *list_index(void *obj, int i)
{
    NUX_SRFS_LIST *l = as_list(obj);
    if (l->n <= 0)
        return nullptr;
    i %= l->n;
    if (i < 0)
        i += l->n;
    NUX_SRFS *e = l->srfs0;
    for (int k = 0; e && k < i; ++k)
        e = e->next;
    return e ? e->srf : nullptr;
}

int list_count(void *obj) { return as_list(obj)->n; }

// Adds the size of each surface and of its list element to that of the header.
int list_size(void *obj)
{
    NUX_SRFS_LIST *l = as_list(obj);
    int size = static_cast<int>(sizeof(NUX_SRFS_LIST));
    for (NUX_SRFS *e = l->srfs0; e; e = e->next) {
        size += nux_size(e->srf) + static_cast<int>(sizeof(NUX_SRFS));
        if (e->next == l->srfs0)
            break;
    }
    return size;
}

/* Applies op to every member; -1 when any failed. */
template <class F> int each_member(NUX_SRFS_LIST *l, F op)
{
    // A failing member does not end the loop, so the rest are still processed and a result of -1
    // can mean that the list was changed in part.
    int r = 0;
    NUX_SRFS *e = l->srfs0;
    for (int i = 0; e && i < l->n; ++i, e = e->next)
        if (op(e->srf) != 0)
            r = -1;
    return r;
}

int list_display(void *obj)
{
    return each_member(as_list(obj), [](NUX_SURFACE *s) { return nux_display(s); });
}

// A list keeps no box of its own, so there is none to return, drop or set. list_box_get works the
// extent out from the members on every call.
nux_mmbox *list_box(void *) { return nullptr; }
int list_minus_one(void *) { return -1; }
int list_box_set(void *, const double *, const double *) { return -1; }

// Joins the boxes of the members, which may differ in dimension. The caller's arrays need room for
// the largest member dimension, the value list_dim gives. Either array may be null. The result is
// -1 when no member supplied a box.
int list_box_get(void *obj, double *mn, double *mx)
{
    const int n = nux_count(obj);
    bool any = false;
    int covered = 0;
    // Minimum above maximum marks an empty box, and this is what the caller is left with if no
    // member contributes.
    if (mn)
        mn[0] = 1.0;
    if (mx)
        mx[0] = -1.0;
    for (int i = 0; i < n; ++i) {
        void *m = nux_index(obj, i);
        const int d = nux_dim(m);
        if (d <= 0)
            continue;
        // One allocation holds both corners, lo in the first d slots and hi in the next d, so
        // releasing lo with size 2 * d frees both.
        double *lo = nux_al_dbl(2 * d);
        double *hi = lo + d;
        if (nux_box_get(m, lo, hi) != 0) {
            nux_dal_dbl(&lo, 2 * d);
            continue;
        }
        for (int c = 0; c < d; ++c) {
            // covered is the number of coordinates already filled. After a 2-D member it is 2, so
            // for a following 3-D member coordinates 0 and 1 are compared while coordinate 2 is
            // taken as it is. Comparing there would read a slot of the caller's array that was
            // never set.
            const bool fresh = c >= covered;
            if (mn)
                mn[c] = fresh || lo[c] < mn[c] ? lo[c] : mn[c];
            if (mx)
                mx[c] = fresh || hi[c] > mx[c] ? hi[c] : mx[c];
        }
        if (d > covered)
            covered = d;
        any = true;
        nux_dal_dbl(&lo, 2 * d);
    }
    return any ? 0 : -1;
}

// The largest dimension among the members, or 0 for an empty list. The lambda returns 0 each time
// because only the captured d matters.
int list_dim(void *obj)
{
    NUX_SRFS_LIST *l = as_list(obj);
    int d = 0;
    each_member(l, [&](NUX_SURFACE *s) {
        const int k = nux_dim(s);
        if (k > d)
            d = k;
        return 0;
    });
    return d;
}

// The list's dimension is taken once, before any member changes, and handed to each member
// operation together with P and N, since a member may have a smaller dimension than the list. The
// scale, transform and translate functions follow the same pattern.
int list_mirror(void *obj, const double *P, const double *N)
{
    const int d = nux_dim(obj);
    return each_member(as_list(obj), [&](NUX_SURFACE *s) { return nux_mirror_member(s, P, N, d); });
}
int list_scale(void *obj, const double *P, double f)
{
    const int d = nux_dim(obj);
    return each_member(as_list(obj), [&](NUX_SURFACE *s) { return nux_scale_member(s, P, f, d); });
}
int list_transform(void *obj, double **M)
{
    const int d = nux_dim(obj);
    return each_member(as_list(obj), [&](NUX_SURFACE *s) { return nux_transform_member(s, M, d); });
}
int list_translate(void *obj, const double *V)
{
    const int d = nux_dim(obj);
    return each_member(as_list(obj), [&](NUX_SURFACE *s) { return nux_translate_member(s, V, d); });
}

/* -------------------------------------------------------- point arrays */

NUX_SP_ARRAY *as_ary(void *obj) { return static_cast<NUX_SP_ARRAY *>(obj); }

/* The point object through which the point operations act on an array's
 * storage in place; its box stays null. */
thread_local NUX_POINT point_view = {};

// Returns the same per-thread object on every call, so a view is valid only until the next call on
// that thread and must not be stored or deleted. The coordinates stay owned by the array.
NUX_POINT *view(int dim, double *P)
{
    point_view.id = NUX_POINT_ID;
    point_view.dim = dim;
    point_view.array = P;
    point_view.box = nullptr;
    return &point_view;
}

// Checks sizes first, then walks the rows upwards through vnext and each row through unext,
// testing every link against its counterpart. The codes are those of sp_array_check_msgs.
int ary_checks(NUX_SP_ARRAY *a, bool verbose, int indent)
{
    nuxsp::Checker ck{a, verbose, indent};
    if (ck.bad_class_rec(NUX_SP_ARRAY_ID, NUX_GOB_ID, "NUX_SP_ARRAY"))
        return ck.first;
    bool sizes = true;
    const struct {
        bool bad;
        int k;
    } tests[] = {
        {a->dim < 0, 2},
        {a->nu < 0, 3},
        {a->nv < 0, 4},
        {a->nu > 0 && a->nv == 0, 5},
        {a->nv > 0 && a->nu == 0, 6},
        {a->nu == 0 && a->nv == 0 && (a->sp1 || a->spn), 7},
    };
    for (const auto &t : tests)
        if (t.bad) {
            // The tests go on after a bad size so that several can be reported, but the grid is
            // not walked with sizes that contradict each other.
            sizes = false;
            if (ck.fail(t.k))
                return ck.first;
        }
    if (!sizes)
        return ck.done();
    NUX_SRFPT *row = a->sp1;
    for (int j = 0; j < a->nv; ++j) {
        // Rows have run out before nv was reached. The walk cannot go on, but the box is still
        // checked below.
        if (!row) {
            if (ck.fail(22))
                return ck.first;
            break;
        }
        if (row->uprev && ck.fail(8))
            return ck.first;
        NUX_SRFPT *p = row;
        int i = 0;
        for (; p && i < a->nu; ++i, p = p->unext) {
            if (j == 0) {
                if (p->vprev && ck.fail(9))
                    return ck.first;
            } else {
                if (!p->vprev && ck.fail(10))
                    return ck.first;
                // Links must agree in both directions: the point below has to name this one as its
                // upper neighbour. The three similar tests below do the same for the other
                // directions.
                if (p->vprev && p->vprev->vnext != p && ck.fail(11))
                    return ck.first;
            }
            if (j == a->nv - 1) {
                if (p->vnext && ck.fail(12))
                    return ck.first;
            } else {
                if (!p->vnext && ck.fail(13))
                    return ck.first;
                if (p->vnext && p->vnext->vprev != p && ck.fail(14))
                    return ck.first;
            }
            if (i == 0) {
                if (p->uprev && ck.fail(15))
                    return ck.first;
            } else {
                if (!p->uprev && ck.fail(16))
                    return ck.first;
                if (p->uprev && p->uprev->unext != p && ck.fail(17))
                    return ck.first;
            }
            if (i == a->nu - 1) {
                if (p->unext && ck.fail(18))
                    return ck.first;
            } else {
                if (!p->unext && ck.fail(19))
                    return ck.first;
                if (p->unext && p->unext->uprev != p && ck.fail(20))
                    return ck.first;
            }
        }
        // The inner loop also ends when p becomes null, so i is then the real length of this row.
        // With nu = 4 and only 3 points, i is 3 and code 21 is raised.
        if (i < a->nu && ck.fail(21))
            return ck.first;
        row = row->vnext;
    }
    if (nux_box_check(a->box, a->dim) != 0 && ck.fail(23))
        return ck.first;
    return ck.done();
}

int ary_check(void *obj) { return ary_checks(as_ary(obj), false, 0); }
int ary_check_print(void *obj, int indent) { return ary_checks(as_ary(obj), true, indent); }

// Sizes are compared before points so that one pair of loops fits both grids. If both grids end at
// the same place, the result is 0; if only one does, it is 4.
int ary_compare(void *pa, void *pb)
{
    NUX_SP_ARRAY *a = as_ary(pa), *b = as_ary(pb);
    if (a->dim != b->dim)
        return 1;
    if (a->nu != b->nu)
        return 2;
    if (a->nv != b->nv)
        return 3;
    NUX_SRFPT *ra = a->sp1, *rb = b->sp1;
    for (int j = 0; j < a->nv; ++j, ra = ra->vnext, rb = rb->vnext) {
        if (!ra || !rb)
            return (ra || rb) ? 4 : 0;
        NUX_SRFPT *x = ra, *y = rb;
        for (int i = 0; i < a->nu; ++i, x = x->unext, y = y->unext) {
            if (!x || !y)
                return (x || y) ? 4 : 0;
            // A point without coordinates equals only another one without them. The negations turn
            // both pointers into truth values, so that presence is compared and not the addresses.
            if ((!x->P) != (!y->P) || (x->P && !nux_q_V_equal(x->P, y->P, a->dim)))
                return 4;
        }
    }
    return 0;
}

// An all-zero array is the empty state: no rows, no columns, no points and no box.
void *ary_create(int id)
{
    NUX_SP_ARRAY *a = static_cast<NUX_SP_ARRAY *>(nux_al_mem(static_cast<int>(sizeof(NUX_SP_ARRAY))));
    std::memset(a, 0, sizeof(NUX_SP_ARRAY));
    a->id = id;
    return a;
}

/* Calls f on every point (nv rows from sp1, nu points each); false when a
 * row or point is missing. */
template <class F> bool each_spt(NUX_SP_ARRAY *a, F f)
{
    NUX_SRFPT *row = a->sp1;
    for (int j = 0; j < a->nv; ++j, row = row->vnext) {
        if (!row)
            return false;
        NUX_SRFPT *p = row;
        for (int i = 0; i < a->nu; ++i, p = p->unext) {
            if (!p)
                return false;
            f(p);
        }
    }
    return true;
}

// Builds a second grid of the same size and fills it in step with the walk over the source. The
// box is not carried over; ary_box makes one when it is asked for.
void *ary_copy(void *obj)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    NUX_SP_ARRAY *c = nux_bld_sp_ary(a->nu, a->nv, a->dim);
    if (!c)
        return nullptr;
    NUX_SRFPT *rc = c->sp1;
    NUX_SRFPT *pc = rc;
    int i = 0;
    each_spt(a, [&](NUX_SRFPT *p) {
        if (pc && pc->P && p->P)
            std::memcpy(pc->P, p->P, sizeof(double) * static_cast<size_t>(a->dim));
        // each_spt gives no row information, so the end of a row is found by counting. With nu =
        // 3, the third point resets i to 0 and moves pc to the start of the next row.
        if (++i == a->nu) {
            i = 0;
            rc = rc ? rc->vnext : nullptr;
            pc = rc;
        } else {
            pc = pc ? pc->unext : nullptr;
        }
    });
    return c;
}

// The box is released while dim can still be read, since the array itself goes last.
int ary_delete(void **obj)
{
    NUX_SP_ARRAY *a = as_ary(*obj);
    if (a->sp1)
        nux_db_spt_blk(&a->sp1, a->dim);
    // spn points into the grid just released and owns nothing, so it is cleared and not freed.
    a->spn = nullptr;
    if (a->box)
        nux_db_mmbox(&a->box, a->dim);
    nux_dal_mem(obj, static_cast<int>(sizeof(NUX_SP_ARRAY)));
    return 0;
}

int ary_print(void *obj, int level)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    if (level == 0)
        return 0;
    nux_prstrf("spary pointer: %p\n", obj);
    nux_prstrf("->dim          %d\n", a->dim);
    nux_prstrf("->nu           %d\n", a->nu);
    nux_prstrf("->nv           %d\n", a->nv);
    if (a->box)
        nux_box_print(a->box, a->dim);
    if (level == 1)
        return 0;
    // Rows are printed from the top down, so sp1 stands at the lower left as the closing label
    // shows. The rows are reached from sp1 by counting vnext steps afresh each time. Each row
    // takes dim lines, one per coordinate.
    for (int j = a->nv - 1; j >= 0; --j) {
        NUX_SRFPT *row = a->sp1;
        for (int k = 0; row && k < j; ++k)
            row = row->vnext;
        if (!row)
            return -1;
        for (int c = 0; c < a->dim; ++c) {
            NUX_SRFPT *p = row;
            for (int i = 0; p && i < a->nu; ++i, p = p->unext)
                if (p->P)
                    nux_prstrf("%10g ", p->P[c]);
            nux_prstr("\n");
        }
        if (j > 0)
            nux_prstr("\n");
    }
    nux_prstr("     (->sp1)\n");
    return 0;
}

// Layout: dim, nu, nv, then the points row by row with u running fastest, then the box. ary_read
// expects the same order. An empty array is refused, matching the lower limit of 1 that ary_read
// puts on each size.
int ary_write(void *obj, void *stream)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    if (a->dim <= 0 || a->nu <= 0 || a->nv <= 0)
        return -1;
    const int head[3] = {a->dim, a->nu, a->nv};
    if (nux_fwrite_ints(head, 3, stream) != 3)
        return -1;
    bool ok = true;
    const bool whole = each_spt(a, [&](NUX_SRFPT *p) {
        // The walk cannot be broken off from inside, so after the first failure ok suppresses the
        // remaining writes.
        if (ok && (!p->P || nux_fwrite_doubles(p->P, a->dim, stream) != a->dim))
            ok = false;
    });
    if (!whole || !ok)
        return -1;
    return nux_box_write(a->box, a->dim, stream);
}

// Expects a freshly created array, because sp1 and spn are overwritten without releasing an
// earlier grid. If the coordinates run short, obj is left untouched; if only the box fails, the
// grid already stays in obj.
int ary_read(void *stream, void *obj)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    int dim = 0, nu = 0, nv = 0;
    if (!nux_fread_int_range(&dim, 1, NUX_READ_MAX_DIM, stream) ||
        !nux_fread_int_range(&nu, 1, NUX_READ_MAX_SPANS, stream) ||
        !nux_fread_int_range(&nv, 1, NUX_READ_MAX_SPANS, stream))
        return -1;
    // Both products are checked for overflow before they size anything: first the number of
    // points, then the number of coordinates.
    int count = 0, doubles = 0;
    if (!nux_mul_ok(nu, nv, &count) || !nux_mul_ok(count, dim, &doubles))
        return -1;
    // The coordinates are read before the grid is built, into storage that
    // grows with what the stream delivers.
    double *buf = nullptr;
    int cap = 0, have = 0;
    bool ok = true;
    while (have < doubles) {
        if (have + dim > cap) {
            // Capacity starts at 64 and doubles. For 10 x 10 points of dimension 3, 300 values are
            // needed and the capacities are 64, 128, 256 and then 512 cut to 300. The cut still
            // leaves room for the next point, since the total is a multiple of dim.
            int grown = cap ? 2 * cap : 64;
            while (grown < have + dim)
                grown *= 2;
            if (grown > doubles)
                grown = doubles;
            double *nb = nux_al_dbl(grown);
            if (have)
                std::memcpy(nb, buf, sizeof(double) * static_cast<size_t>(have));
            if (buf)
                nux_dal_dbl(&buf, cap);
            buf = nb;
            cap = grown;
        }
        if (nux_fread_doubles(buf + have, dim, stream) != dim) {
            ok = false;
            break;
        }
        have += dim;
    }
    if (ok) {
        // The sizes must be set before each_spt runs below, as it takes its loop limits from them.
        a->dim = dim;
        a->nu = nu;
        a->nv = nv;
        a->sp1 = nux_bld_spt_n(nu, nv, dim);
        const double *src = buf;
        NUX_SRFPT *last = nullptr;
        each_spt(a, [&](NUX_SRFPT *p) {
            std::memcpy(p->P, src, sizeof(double) * static_cast<size_t>(dim));
            src += dim;
            last = p;
        });
        // The last point visited is the end of the top row, which is what spn refers to.
        a->spn = last;
    }
    if (buf)
        nux_dal_dbl(&buf, cap);
    if (!ok)
        return -1;
    // The box comes last in the stream, and its result becomes the result of the whole read.
    return nuxsp::read_box(stream, dim, &a->box);
}

void *ary_null(void *) { return nullptr; }
void *ary_index(void *, int) { return nullptr; }
int ary_count(void *) { return 0; }

// Counts the header, the points, their coordinates and the box. A 2 x 3 array of dimension 3 adds
// 6 points and 18 doubles.
int ary_size(void *obj)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    int size = static_cast<int>(sizeof(NUX_SP_ARRAY));
    int n = 0;
    if (a->nu > 0 && a->nv > 0 && nux_mul_ok(a->nu, a->nv, &n))
        size += n * static_cast<int>(sizeof(NUX_SRFPT)) + n * a->dim * static_cast<int>(sizeof(double));
    return size + nux_box_size(a->box, a->dim);
}

int ary_display(void *obj)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    int r = 0;
    if (!each_spt(a, [&](NUX_SRFPT *p) {
            if (nux_display(view(a->dim, p->P)) != 0)
                r = -1;
        }))
        r = -1;
    return r;
}

// Computes the box on demand and keeps it in the array, which remains its owner. A box that is
// already valid is returned without looking at the points, so code that moves points directly has
// to call ary_boxdel.
nux_mmbox *ary_box(void *obj)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    if (a->dim <= 0)
        return nullptr;
    if (!a->box)
        a->box = nux_bld_mmbox(a->dim);
    if (!nux_q_box_valid(a->box) && a->sp1 && a->sp1->P) {
        // Both corners start at the first point. Joining into the inverted box would let its
        // marker values 1 and -1 into the result. Points (1,5) and (3,2) start from (1,5) for both
        // corners and end as min (1,2), max (3,5).
        std::memcpy(a->box->min, a->sp1->P, sizeof(double) * static_cast<size_t>(a->dim));
        std::memcpy(a->box->max, a->sp1->P, sizeof(double) * static_cast<size_t>(a->dim));
        each_spt(a, [&](NUX_SRFPT *p) {
            if (p->P)
                nux_box_V_join(a->box, p->P, a->box, a->dim);
        });
    }
    return a->box;
}

// Keeps the allocation and only inverts the first interval, so that ary_box sees an invalid box
// and computes it again.
int ary_boxdel(void *obj)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    if (a->box) {
        a->box->min[0] = 1.0;
        a->box->max[0] = -1.0;
    }
    return 0;
}

// Goes through ary_box, so a missing or dropped box is computed first. Either output may be null.
int ary_box_get(void *obj, double *mn, double *mx)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    nux_mmbox *b = ary_box(a);
    if (!b)
        return -1;
    const size_t n = sizeof(double) * static_cast<size_t>(a->dim);
    if (mn)
        std::memcpy(mn, b->min, n);
    if (mx)
        std::memcpy(mx, b->max, n);
    return 0;
}

// A null corner leaves the stored one as it is. The values are not compared with the points, and
// ary_box returns them for as long as the box counts as valid.
int ary_box_set(void *obj, const double *mn, const double *mx)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    if (a->dim <= 0)
        return -1;
    if (!a->box)
        a->box = nux_bld_mmbox(a->dim);
    const size_t n = sizeof(double) * static_cast<size_t>(a->dim);
    if (mn)
        std::memcpy(a->box->min, mn, n);
    if (mx)
        std::memcpy(a->box->max, mx, n);
    return 0;
}

int ary_dim(void *obj) { return as_ary(obj)->dim; }

/* Applies a point operation to every point through the point view. */
template <class F> int each_view(NUX_SP_ARRAY *a, F op)
{
    int r = 0;
    if (!each_spt(a, [&](NUX_SRFPT *p) {
            if (op(view(a->dim, p->P)) != 0)
                r = -1;
        }))
        r = -1;
    return r;
}

// The box is dropped even when a point failed, because others may already have moved. It is
// computed again on the next request.
int ary_mirror(void *obj, const double *P, const double *N)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    const int r = each_view(a, [&](NUX_POINT *p) { return nux_mirror(p, P, N); });
    ary_boxdel(a);
    return r;
}

// A general matrix can turn the points, and the box of turned points is not the turned box, so it
// is dropped rather than mapped.
int ary_transform(void *obj, double **M)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    const int r = each_view(a, [&](NUX_POINT *p) { return nux_transform(p, M); });
    ary_boxdel(a);
    return r;
}

int ary_scale(void *obj, const double *P, double f)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    const int r = each_view(a, [&](NUX_POINT *p) { return nux_scale(p, P, f); });
    if (a->box && a->dim > 0)
        nux_tr_box_scl(a->box, P, f, a->dim);
    return r;
}

// A shift moves the box exactly as it moves the points, so the box is shifted along and no new
// pass over the grid is needed.
int ary_translate(void *obj, const double *V)
{
    NUX_SP_ARRAY *a = as_ary(obj);
    const int r = each_view(a, [&](NUX_POINT *p) { return nux_translate(p, V); });
    if (a->box && a->dim > 0)
        nux_tr_box_trn(a->box, V, a->dim);
    return r;
}

} // namespace

extern "C" {

// Links the new element to both neighbours given, either of which may be null. It does not touch a
// list header, so the count and the first element are the caller's business. The surface pointer
// is stored, not copied.
NUX_SRFS *nux_bld_srfs(NUX_SRFS *next, NUX_SRFS *prev, NUX_SURFACE *srf)
{
    NUX_SRFS *e = static_cast<NUX_SRFS *>(nux_al_mem(static_cast<int>(sizeof(NUX_SRFS))));
    e->next = next;
    e->prev = prev;
    e->srf = srf;
    if (next)
        next->prev = e;
    if (prev)
        prev->next = e;
    return e;
}

// Deletes the surface as well as the element and nulls the caller's pointer. The neighbours are
// not relinked, so whoever removes an element from a live list has to join them beforehand.
void nux_db_srfs(NUX_SRFS **element)
{
    if (!element || !*element)
        return;
    if ((*element)->srf)
        nux_delete(&(*element)->srf);
    // nux_dal_mem takes the address of a void pointer, hence the local copy. The caller's pointer
    // is cleared separately.
    void *p = *element;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_SRFS)));
    *element = nullptr;
}

int nux_db_srfl(NUX_SRFS_LIST **list) { return nux_delete(list); }

// The list takes over the surface and will delete it, so the same surface must not be appended
// twice or deleted elsewhere. A null list or surface is ignored.
void nux_srfl_app_srf(NUX_SRFS_LIST *list, NUX_SURFACE *srf)
{
    if (!list || !srf)
        return;
    NUX_SRFS *last = nullptr;
    // Walks to the element without a successor, so the list must not be closed into a ring, and
    // each append takes time in proportion to the length.
    if (list->n > 0)
        for (last = list->srfs0; last && last->next; last = last->next) {
        }
    NUX_SRFS *e = nux_bld_srfs(nullptr, last, srf);
    list->n += 1;
    // Only the first append sets the start and the cursor; later ones leave the cursor where it
    // is.
    if (!list->srfs0) {
        list->srfs0 = e;
        list->srfs = e;
    }
}

// With a null surface the result is an empty list.
NUX_SRFS_LIST *nux_bld_srfl(NUX_SURFACE *srf)
{
    NUX_SRFS_LIST *l = static_cast<NUX_SRFS_LIST *>(nux_create(NUX_SRFS_LIST_ID));
    if (l && srf)
        nux_srfl_app_srf(l, srf);
    return l;
}

// Fills the record and enters its address in the slot of the class id; the table needs room for
// that index. Calling it again writes the same values.
NUX_OPS_TABLE *nux__register_SRFS_LIST_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = srfs_list_record;
    r.parent = NUX_GOB_ID;
    r.name = "NUX_SRFS_LIST";
    r.obj_size = static_cast<int>(sizeof(NUX_SRFS_LIST));
    r.messages = srfs_list_messages;
    r.check = list_check;
    r.check_print = list_check_print;
    r.compare = list_compare;
    r.copy = list_copy;
    r.create = list_create;
    r.del = list_delete;
    r.print = list_print;
    r.read = list_read;
    r.write = list_write;
    r.next = list_null;
    r.prev = list_null;
    r.owner = list_null;
    r.index = list_index;
    r.count = list_count;
    r.size = list_size;
    r.display = list_display;
    r.box = list_box;
    r.boxdel = list_minus_one;
    r.box_get = list_box_get;
    r.box_set = list_box_set;
    r.dim = list_dim;
    r.mirror = list_mirror;
    r.scale = list_scale;
    r.transform = list_transform;
    r.translate = list_translate;
    table[NUX_SRFS_LIST_ID] = &srfs_list_record;
    return table;
}

// Works as the surface list registration does, but here box and boxdel are real operations, since
// a point array keeps its own box. Its index and count report nothing, so the points cannot be
// reached as members.
NUX_OPS_TABLE *nux__register_SP_ARRAY_ID(NUX_OPS_TABLE *table)
{
    NUX_CLASS_RECORD &r = sp_array_record;
    r.parent = NUX_GOB_ID;
    r.name = "NUX_SP_ARRAY";
    r.obj_size = static_cast<int>(sizeof(NUX_SP_ARRAY));
    r.messages = sp_array_messages;
    r.check = ary_check;
    r.check_print = ary_check_print;
    r.compare = ary_compare;
    r.copy = ary_copy;
    r.create = ary_create;
    r.del = ary_delete;
    r.print = ary_print;
    r.read = ary_read;
    r.write = ary_write;
    r.next = ary_null;
    r.prev = ary_null;
    r.owner = ary_null;
    r.index = ary_index;
    r.count = ary_count;
    r.size = ary_size;
    r.display = ary_display;
    r.box = ary_box;
    r.boxdel = ary_boxdel;
    r.box_get = ary_box_get;
    r.box_set = ary_box_set;
    r.dim = ary_dim;
    r.mirror = ary_mirror;
    r.scale = ary_scale;
    r.transform = ary_transform;
    r.translate = ary_translate;
    table[NUX_SP_ARRAY_ID] = &sp_array_record;
    return table;
}

} // extern "C"
