// Point and general list classes.
#include "NurbsKernel/C/objects/nux_point.h"

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_mat.h"
#include "NurbsKernel/C/objects/nux_object.h"

#include <cstring>

namespace {

// Implements the callbacks of two object classes, a point that owns an array of doubles and a list
// kept as a ring of doubly linked links, and enters their records in a table of operations. The
// list callbacks work on members through generic calls such as nux_copy, nux_check and nux_box, so
// a member may be a point or another list. Registration must come before objects are built,
// because nux_bld_pt and the copy callbacks obtain theirs from nux_create by class id. List calls
// share a current link: adding inserts after it, deleting removes it, and nux_ob_list advances it.
const char *const point_check_msgs[] = {
    "0: 5 (number of valid NUX_POINT nux_check() messages)",
    "1: The NUX_POINT object class record is corrupt.",
    "2: ->dim < 0",
    "3: ->dim > 0 but ->array is NULL",
    "4: ->dim equals 0, but ->array is not NULL",
    "5: ->box is incorrectly set",
};
const char *const point_compare_msgs[] = {
    "0: 5 (number of valid NUX_POINT nux_compare() messages)",
    "1: Different dimensions.",
    "2: First point has a NULL ->array pointer.",
    "3: Second point has a NULL ->array pointer.",
    "4: Points have different values.",
    "5: Bounding boxes have different values",
};
// The check table comes first and the compare table second. Within a table the position of a text
// equals the code that the check or compare callback returns, so texts and codes must be
// renumbered together.
const char *const *const point_messages[] = {point_check_msgs, point_compare_msgs};

// Positions match the codes given to fail() in list_check_impl; entry 0 holds the count as text,
// which leaves 0 free to mean that nothing is wrong.
const char *const list_check_msgs[] = {
    "0: 12 (number of valid NUX_LIST nux_check() messages)",
    "1: The NUX_LIST object class record is corrupt.",
    "2: List has length < 0",
    "3: List has length == 0 and ->link0 is not NULL",
    "4: List has length == 0 and ->link is not NULL",
    "5: List has length > 0 and ->link0 is NULL",
    "6: List contains a bad object",
    "7: A link has NULL ->next",
    "8: A link has NULL ->prev",
    "9: link->next->prev != link",
    "10: link->prev->next != link",
    "11: list->length != number of links",
    "12: list->link not in loop beginning with list->link0",
};
const char *const list_compare_msgs[] = {
    "0: 2 (number of valid NUX_LIST nux_compare() messages)",
    "1: Lists have different lengths",
    "2: Lists have different objects",
};
const char *const *const list_messages[] = {list_check_msgs, list_compare_msgs};


// ------------------------------------------------------------------ point

NUX_POINT *as_pt(void *obj) { return static_cast<NUX_POINT *>(obj); }

// Guards the callbacks that read or move coordinates: a point of dimension 0 is legal but has no
// array.
bool has_coords(const NUX_POINT *p) { return p->dim > 0 && p->array; }

// Sets the fields explicitly to the empty state, which passes the check: dimension 0 goes with a
// null array.
void *pt_create(int id) {
    NUX_POINT *p = static_cast<NUX_POINT *>(nux_al_mem(static_cast<int>(sizeof(NUX_POINT))));
    p->id = id;
    p->dim = 0;
    p->box = nullptr;
    p->array = nullptr;
    return p;
}

// The point's box shares the point's own coordinates as min and max.
nux_mmbox *pt_box(void *obj) {
    NUX_POINT *p = as_pt(obj);
    // The box is built on first request and then kept. A point without coordinates gets none, so
    // the result can be null.
    if (!p->box && has_coords(p)) {
        p->box = static_cast<nux_mmbox *>(nux_al_mem(static_cast<int>(sizeof(nux_mmbox))));
        p->box->min = p->array;
        p->box->max = p->array;
    }
    return p->box;
}

// Refuses a malformed point (negative dimension, or a dimension without an array) instead of
// copying it.
void *pt_copy(void *obj) {
    NUX_POINT *p = as_pt(obj);
    if (p->dim < 0 || (p->dim > 0 && !p->array))
        return nullptr;
    NUX_POINT *q = static_cast<NUX_POINT *>(nux_create(NUX_POINT_ID));
    if (!q)
        return nullptr;
    q->dim = p->dim;
    if (p->dim > 0) {
        q->array = nux_al_dbl(p->dim);
        std::memcpy(q->array, p->array, sizeof(double) * static_cast<size_t>(p->dim));
    }
    // The copy gets a box of its own through pt_box. Copying the box pointers would leave them
    // aimed at the coordinates of the source, which may be deleted first.
    if (p->box)
        pt_box(q);
    return q;
}

int pt_delete(void **obj) {
    NUX_POINT *p = as_pt(*obj);
    // Frees just the box record, because its min and max are the point's own array; releasing them
    // here as well would free that array twice.
    if (p->box) {
        void *b = p->box;
        nux_dal_mem(&b, static_cast<int>(sizeof(nux_mmbox)));
    }
    if (p->array)
        nux_dal_dbl(&p->array, p->dim);
    nux_dal_mem(obj, static_cast<int>(sizeof(NUX_POINT)));
    return 0;
}

// Tests in order; with indent >= 0 every failing message is printed.
int pt_check_impl(NUX_POINT *p, int indent) {
    // Keeps the first code that fails while later tests still run, so a silent check and a
    // printing check agree on the result.
    int first = 0;
    auto fail = [&](int k) {
        if (!first)
            first = k;
        if (indent >= 0)
            nux_print_message(p, k, indent);
    };
    if (nux_check_class_rec(p->id, NUX_GOB_ID, "NUX_POINT", static_cast<int>(sizeof(NUX_POINT))))
        fail(1);
    if (p->dim < 0)
        fail(2);
    if (p->dim > 0 && !p->array)
        fail(3);
    if (p->dim == 0 && p->array)
        fail(4);
    if (p->box && nux_box_check(p->box, p->dim))
        fail(5);
    return first;
}

int pt_check(void *obj) { return pt_check_impl(as_pt(obj), -1); }
// A negative indent is raised to 0, since below 0 pt_check_impl prints nothing. The result is 100
// for a bad point, not the code of the failed test.
int pt_check_print(void *obj, int indent) { return pt_check_impl(as_pt(obj), indent < 0 ? 0 : indent) ? 100 : 0; }

// Returns 0 for equal points, otherwise the position of the matching text in point_compare_msgs.
// Two points of dimension 0 are equal without a look at their arrays.
int pt_compare(void *a_, void *b_) {
    NUX_POINT *a = as_pt(a_), *b = as_pt(b_);
    if (a->dim != b->dim)
        return 1;
    if (a->dim <= 0)
        return 0;
    if (!a->array)
        return 2;
    if (!b->array)
        return 3;
    return nux_q_V_equal(a->array, b->array, a->dim) ? 0 : 4;
}

// Level 0 prints nothing, level 1 the fields, and higher levels add the box and the coordinates. A
// box that fails to print turns the result into -1, but the coordinates still follow.
int pt_print(void *obj, int level) {
    NUX_POINT *p = as_pt(obj);
    if (level == 0)
        return 0;
    nux_prstrf("point pointer: %p\n", obj);
    nux_prstrf("->dim          %d\n", p->dim);
    nux_prstrf("->array        %p\n", static_cast<void *>(p->array));
    nux_prstrf("->box          %p\n", static_cast<void *>(p->box));
    if (level == 1)
        return 0;
    int r = 0;
    if (p->box && nux_box_print(p->box, p->dim) != 0)
        r = -1;
    if (has_coords(p)) {
        nux_prstr("(");
        for (int i = 0; i < p->dim; ++i)
            nux_prstrf(" %g", p->array[i]);
        nux_prstr(" )\n");
    }
    return r;
}

// Stored form: dim; then dim doubles and a box flag (0 or 1).
int pt_read(void *stream, void *obj) {
    NUX_POINT *p = as_pt(obj);
    int dim = 0;
    // The dimension is held to 0 through NUX_READ_MAX_DIM before it sizes an allocation, so a
    // damaged stream cannot ask for an arbitrary amount of memory.
    if (!nux_fread_int_range(&dim, 0, NUX_READ_MAX_DIM, stream))
        return -1;
    // Set before the array is allocated, so that after a failed read the point still has the
    // dimension pt_delete needs to release the array.
    p->dim = dim;
    if (dim == 0)
        return 0;
    p->array = nux_al_dbl(dim);
    if (nux_fread_doubles(p->array, dim, stream) != dim)
        return -1;
    int flag = 0;
    if (!nux_fread_int_range(&flag, 0, 1, stream))
        return -1;
    // The stream holds just the flag, not box values; pt_box rebuilds the box from the coordinates
    // already read.
    if (flag)
        pt_box(p);
    return 0;
}

int pt_write(void *obj, void *stream) {
    NUX_POINT *p = as_pt(obj);
    if (p->dim < 0 || (p->dim > 0 && !p->array))
        return -1;
    if (nux_fwrite_ints(&p->dim, 1, stream) != 1)
        return -1;
    // A point of dimension 0 ends after its dimension, with no box flag. pt_read stops at the same
    // place, and the two must change together or the following data is read out of step.
    if (p->dim == 0)
        return 0;
    const int flag = p->box ? 1 : 0;
    if (nux_fwrite_doubles(p->array, p->dim, stream) != p->dim || nux_fwrite_ints(&flag, 1, stream) != 1)
        return -1;
    return 0;
}

// Serves as next, prev and owner in the point record; a point reports no neighbours and no owner.
void *pt_null(void *) { return nullptr; }
void *pt_index(void *, int) { return nullptr; }
int pt_count(void *obj) { return as_pt(obj)->dim; }

// Counts the box record alone, since its min and max add no storage beyond the coordinates.
int pt_size(void *obj) {
    NUX_POINT *p = as_pt(obj);
    int size = static_cast<int>(sizeof(NUX_POINT));
    if (has_coords(p))
        size += p->dim * static_cast<int>(sizeof(double));
    if (p->box)
        size += static_cast<int>(sizeof(nux_mmbox));
    return size;
}

int pt_display(void *obj) {
    NUX_POINT *p = as_pt(obj);
    return nux_display_point(p->dim, p->array);
}

// Nothing to invalidate: the box made by pt_box points at the live coordinates, so it follows when
// they are changed in place.
int pt_boxdel(void *) { return 0; }

// Reads the coordinates directly and so needs no box. Either output may be null; one that is given
// must hold dim doubles.
int pt_box_get(void *obj, double *min, double *max) {
    NUX_POINT *p = as_pt(obj);
    if (!has_coords(p))
        return -1;
    const size_t bytes = sizeof(double) * static_cast<size_t>(p->dim);
    if (min)
        std::memcpy(min, p->array, bytes);
    if (max)
        std::memcpy(max, p->array, bytes);
    return 0;
}

// Refused, because writing min or max would overwrite the point's own coordinates.
int pt_box_set(void *, const double *, const double *) { return -1; }
int pt_dim(void *obj) { return as_pt(obj)->dim; }

int pt_mirror(void *obj, const double *Q, const double *N) {
    NUX_POINT *p = as_pt(obj);
    if (!has_coords(p))
        return -1;
    // s is the distance from the point to the plane through Q along N, which holds for a unit N.
    // With Q at the origin, N = (0, 0, 1) and the point (1, 2, 3), s is -3 and the last coordinate
    // becomes 3 + 2 * -3 = -3.
    double s = 0.0;
    for (int i = 0; i < p->dim; ++i)
        s += (Q[i] - p->array[i]) * N[i];
    for (int i = 0; i < p->dim; ++i)
        p->array[i] = p->array[i] + 2.0 * s * N[i];
    return 0;
}

int pt_scale(void *obj, const double *Q, double f) {
    NUX_POINT *p = as_pt(obj);
    if (!has_coords(p))
        return -1;
    // Scales the offset from Q, so Q itself stays fixed: with Q = 1 and f = 3, a coordinate 5
    // becomes 3 * 4 + 1 = 13.
    for (int i = 0; i < p->dim; ++i)
        p->array[i] = f * (p->array[i] - Q[i]) + Q[i];
    return 0;
}

int pt_transform(void *obj, double **M) {
    NUX_POINT *p = as_pt(obj);
    if (!has_coords(p))
        return -1;
    double local[10];
    // The result goes straight into p->array, so the input is moved to a buffer first; otherwise
    // later components would be computed from values already replaced. Up to 10 coordinates fit on
    // the stack.
    double *tmp = p->dim <= 10 ? local : nux_al_dbl(p->dim);
    std::memcpy(tmp, p->array, sizeof(double) * static_cast<size_t>(p->dim));
    const int r = nux_H_apply(M, tmp, p->array, p->dim, p->dim);
    if (tmp != local)
        nux_dal_dbl(&tmp, p->dim);
    return r;
}

int pt_translate(void *obj, const double *V) {
    NUX_POINT *p = as_pt(obj);
    if (!has_coords(p))
        return -1;
    for (int i = 0; i < p->dim; ++i)
        p->array[i] += V[i];
    return 0;
}

NUX_CLASS_RECORD point_record = {};

// ------------------------------------------------------------------- list

NUX_LIST *as_list(void *obj) { return static_cast<NUX_LIST *>(obj); }

void *list_create(int id) {
    NUX_LIST *l = static_cast<NUX_LIST *>(nux_al_mem(static_cast<int>(sizeof(NUX_LIST))));
    l->id = id;
    l->dim = 0;
    l->box = nullptr;
    l->link0 = nullptr;
    l->link = nullptr;
    l->length = 0;
    return l;
}

// The dimension of a list is that of its first member, which can be smaller than l->dim, the size
// its box is built for.
int list_dim(void *obj) { return nux_dim(nux_index(obj, 0)); }

int list_check_impl(NUX_LIST *l, int indent) {
    int first = 0;
    auto fail = [&](int k) {
        if (!first)
            first = k;
        if (indent >= 0)
            nux_print_message(l, k, indent);
        // True when checking silently, so the caller returns at once. When printing it is false
        // and the walk goes on to report further faults, which is why the pointer tests below
        // guard against null again.
        return indent < 0; // stop at the first failure unless printing
    };
    if (nux_check_class_rec(l->id, NUX_GOB_ID, "NUX_LIST", static_cast<int>(sizeof(NUX_LIST))) && fail(1))
        return first;
    if (l->length < 0) {
        fail(2);
        return first;
    }
    if (l->length == 0) {
        if (l->link0 && fail(3))
            return first;
        if (l->link)
            fail(4);
        return first;
    }
    if (!l->link0) {
        fail(5);
        return first;
    }
    int count = 0;
    bool met_link = false;
    NUX_LINK *k = l->link0;
    // A corrupt ring that never comes back to link0 is cut off one link
    // beyond the stated length.
    while (k) {
        ++count;
        if (k == l->link)
            met_link = true;
        // Goes through the generic check, so nested lists are checked in depth. A link without an
        // object is accepted.
        if (k->ob && nux_check(k->ob) != 0 && fail(6))
            return first;
        if (!k->next && fail(7))
            return first;
        if (!k->prev && fail(8))
            return first;
        if (k->next && k->next->prev != k && fail(9))
            return first;
        if (k->prev && k->prev->next != k && fail(10))
            return first;
        k = k->next;
        // With a stated length of 3, a ring of 5 links is left once count reaches 4, and the
        // mismatch is then reported as 11.
        if (k == l->link0 || count > l->length)
            break;
    }
    if (count != l->length) {
        fail(11);
        return first;
    }
    if (l->link && !met_link)
        fail(12);
    return first;
}

int list_check(void *obj) { return list_check_impl(as_list(obj), -1); }
int list_check_print(void *obj, int indent) { return list_check_impl(as_list(obj), indent < 0 ? 0 : indent) ? 100 : 0; }

// Compares members in order from link0; the current links and the ownership flags play no part.
int list_compare(void *a_, void *b_) {
    NUX_LIST *a = as_list(a_), *b = as_list(b_);
    if (a->length != b->length)
        return 1;
    NUX_LINK *ka = a->link0, *kb = b->link0;
    for (int i = 0; i < a->length && ka && kb; ++i, ka = ka->next, kb = kb->next)
        if (nux_compare(ka->ob, kb->ob) != 0)
            return 2;
    return 0;
}

void *list_copy(void *obj) {
    NUX_LIST *l = as_list(obj);
    NUX_LIST *c = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    if (!c)
        return nullptr;
    NUX_LINK *k = l->link0;
    // Each new link goes in after the previous one, so order is kept. The copy owns its members
    // even where the source merely borrowed them, and its current link ends on the last one.
    for (int i = 0; i < l->length && k; ++i, k = k->next)
        nux_add_link(c, nux_copy(k->ob), 1);
    return c;
}

int list_delete(void **obj) {
    NUX_LIST *l = as_list(*obj);
    // Starts at the first link; nux_del_link then steps to the next one by itself. The count is
    // saved beforehand because each deletion lowers length.
    l->link = l->link0;
    const int n = l->length;
    for (int i = 0; i < n; ++i)
        nux_del_link(l);
    if (l->box)
        nux_db_mmbox(&l->box, l->dim);
    // Must be worked out before the list's memory is released. Anything still linked after n
    // deletions means the length did not match the ring, reported as -1.
    const bool left = (l->length && l->link) || l->link0;
    nux_dal_mem(obj, static_cast<int>(sizeof(NUX_LIST)));
    return left ? -1 : 0;
}

int list_print(void *obj, int level) {
    NUX_LIST *l = as_list(obj);
    if (level == 0)
        return 0;
    nux_prstrf("The list has %d links and dimension %d.\n", l->length, l->dim);
    if (level == 1)
        return 0;
    int r = 0;
    NUX_LINK *k = l->link0;
    for (int i = 0; i < l->length && k; ++i, k = k->next) {
        nux_prstrf("List %d ", i);
        // Members are printed one level lower, so level 2 on a list shows its points at level 1,
        // without coordinates.
        if (nux_print(k->ob, level - 1) != 0)
            r = -1;
    }
    return r;
}

int list_read(void *stream, void *obj) {
    NUX_LIST *l = as_list(obj);
    int n = 0;
    if (nux_fread_ints(&n, 1, stream) != 1 || n < 0)
        return -1;
    for (int i = 0; i < n; ++i) {
        void *member = nux_read(stream);
        if (!member)
            return -1;
        // The list owns what it reads. When a later member fails, those already added stay in the
        // list and are released with it.
        nux_add_link(l, member, 1);
    }
    return 0;
}

int list_write(void *obj, void *stream) {
    NUX_LIST *l = as_list(obj);
    if (l->length < 0 || nux_fwrite_ints(&l->length, 1, stream) != 1)
        return -1;
    NUX_LINK *k = l->link0;
    // A missing object makes the write fail, since list_read has no way to restore an empty link.
    // The length is already in the stream by then, so a failed write leaves a partial record.
    for (int i = 0; i < l->length; ++i, k = k->next)
        if (!k || !k->ob || nux_write(k->ob, stream) != 0)
            return -1;
    return 0;
}

void *list_null(void *) { return nullptr; }

void *list_index(void *obj, int i) {
    NUX_LIST *l = as_list(obj);
    if (!l->link0 || l->length <= 0)
        return nullptr;
    // Indexes wrap around the ring: with 3 links, 4 becomes 1, -3 becomes 0 and -4 becomes 2.
    // Smaller negative values are left alone and walked backwards from link0, so -1 is the last
    // member.
    if (i >= l->length || i <= -l->length)
        i = ((i % l->length) + l->length) % l->length;
    NUX_LINK *k = l->link0;
    if (i >= 0) {
        for (int j = 0; j < i && k; ++j)
            k = k->next;
    } else {
        for (int j = 0; j < -i && k; ++j)
            k = k->prev;
    }
    return k ? k->ob : nullptr;
}

int list_count(void *obj) { return as_list(obj)->length; }

int list_size(void *obj) {
    NUX_LIST *l = as_list(obj);
    int size = static_cast<int>(sizeof(NUX_LIST));
    NUX_LINK *k = l->link0;
    for (int i = 0; i < l->length && k; ++i, k = k->next) {
        size += static_cast<int>(sizeof(NUX_LINK));
        if (k->ob)
            size += nux_size(k->ob);
    }
    return size;
}

int list_display(void *obj) {
    NUX_LIST *l = as_list(obj);
    int r = 0;
    NUX_LINK *k = l->link0;
    for (int i = 0; i < l->length && k; ++i, k = k->next)
        if (nux_display(k->ob) != 0)
            r = -1;
    return r;
}

// The box is made with the list's largest dimension, so that a later first
// member of higher dimension cannot make the box operations overrun it.
nux_mmbox *ensure_list_box(NUX_LIST *l, int d) {
    if (d > l->dim) {
        if (l->box)
            nux_db_mmbox(&l->box, l->dim);
        l->dim = d;
    }
    if (!l->box)
        l->box = nux_bld_mmbox(l->dim);
    return l->box;
}

nux_mmbox *list_box(void *obj) {
    NUX_LIST *l = as_list(obj);
    const int d = list_dim(obj);
    if (d < 1)
        return nullptr;
    nux_mmbox *box = ensure_list_box(l, d);
    // A valid box is returned as it stands without visiting the members; list_boxdel is what
    // forces a new computation.
    if (nux_q_box_valid(box))
        return box;
    bool any = false;
    NUX_LINK *k = l->link0;
    for (int i = 0; i < l->length && k; ++i, k = k->next) {
        if (!k->ob)
            continue;
        int e = nux_dim(k->ob);
        // Members of higher dimension contribute just their first d coordinates, and those of
        // lower dimension the coordinates they have.
        if (e > d)
            e = d;
        if (e <= 0)
            continue;
        nux_mmbox *mb = nux_box(k->ob);
        if (!mb)
            continue;
        // The first contributing member overwrites the box, because the old contents are invalid
        // and must not be joined in. Members without an object, dimension or box are passed over.
        if (!any)
            nux_box_copy(mb, box, e);
        else
            nux_box_box_join(box, mb, box, e);
        any = true;
    }
    return any ? box : nullptr;
}

int list_boxdel(void *obj) {
    NUX_LIST *l = as_list(obj);
    if (l->box && l->box->min && l->box->max) {
        // Marks the box as invalid by making min exceed max in the first coordinate; the memory is
        // kept for the next list_box.
        l->box->min[0] = 1.0;
        l->box->max[0] = -1.0;
    }
    return 0;
}

int list_box_get(void *obj, double *min, double *max) {
    nux_mmbox *box = list_box(obj);
    if (!box)
        return -1;
    // Sized by the first member's dimension, not by l->dim, so the caller's arrays need that many
    // doubles.
    const size_t bytes = sizeof(double) * static_cast<size_t>(list_dim(obj));
    if (min)
        std::memcpy(min, box->min, bytes);
    if (max)
        std::memcpy(max, box->max, bytes);
    return 0;
}

// Stores the caller's values in place of a computed box. A null min or max leaves that side as it
// was.
int list_box_set(void *obj, const double *min, const double *max) {
    NUX_LIST *l = as_list(obj);
    const int d = list_dim(obj);
    if (d < 1)
        return -1;
    nux_mmbox *box = ensure_list_box(l, d);
    const size_t bytes = sizeof(double) * static_cast<size_t>(d);
    if (min)
        std::memcpy(box->min, min, bytes);
    if (max)
        std::memcpy(box->max, max, bytes);
    return 0;
}

// Applies op to every member; borrowed members are first replaced by owned
// copies so that the caller's objects are never changed.
template <typename Op>
int list_each_owned(NUX_LIST *l, Op op) {
    int r = 0;
    NUX_LINK *k = l->link0;
    for (int i = 0; i < l->length && k; ++i, k = k->next) {
        // The flag is set along with the copy, so the list later deletes the copy, while the
        // borrowed object stays with its owner.
        if (!k->owned) {
            k->ob = nux_copy(k->ob);
            k->owned = 1;
        }
        // A failure does not stop the walk, so -1 can mean that some members were changed and
        // others were not.
        if (!k->ob || op(k->ob) != 0)
            r = -1;
    }
    return r;
}

int list_mirror(void *obj, const double *Q, const double *N) {
    // Taken once from the list and passed for every member, so members of other dimensions are
    // still handled with the list's value.
    const int d = nux_dim(obj);
    return list_each_owned(as_list(obj), [&](void *o) { return nux_mirror_member(o, Q, N, d); });
}

int list_scale(void *obj, const double *Q, double f) {
    const int d = nux_dim(obj);
    return list_each_owned(as_list(obj), [&](void *o) { return nux_scale_member(o, Q, f, d); });
}

int list_transform(void *obj, double **M) {
    const int d = nux_dim(obj);
    return list_each_owned(as_list(obj), [&](void *o) { return nux_transform_member(o, M, d); });
}

int list_translate(void *obj, const double *V) {
    const int d = nux_dim(obj);
    return list_each_owned(as_list(obj), [&](void *o) { return nux_translate_member(o, V, d); });
}

NUX_CLASS_RECORD list_record = {};

} // namespace

extern "C" {

// The table stores the address of the static record, which therefore lives as long as the program.
// Callbacks not assigned here stay null from the record's empty initialiser.
NUX_OPS_TABLE *nux__register_POINT_ID(NUX_OPS_TABLE *table) {
    NUX_CLASS_RECORD &rec = point_record;
    rec.parent = NUX_GOB_ID;
    rec.name = "NUX_POINT";
    rec.obj_size = static_cast<int>(sizeof(NUX_POINT));
    rec.messages = point_messages;
    rec.check = pt_check;
    rec.check_print = pt_check_print;
    rec.compare = pt_compare;
    rec.copy = pt_copy;
    rec.create = pt_create;
    rec.del = pt_delete;
    rec.print = pt_print;
    rec.read = pt_read;
    rec.write = pt_write;
    rec.next = pt_null;
    rec.prev = pt_null;
    rec.owner = pt_null;
    rec.index = pt_index;
    rec.count = pt_count;
    rec.size = pt_size;
    rec.display = pt_display;
    rec.box = pt_box;
    rec.boxdel = pt_boxdel;
    rec.box_get = pt_box_get;
    rec.box_set = pt_box_set;
    rec.dim = pt_dim;
    rec.mirror = pt_mirror;
    rec.scale = pt_scale;
    rec.transform = pt_transform;
    rec.translate = pt_translate;
    table[NUX_POINT_ID] = &point_record;
    return table;
}

NUX_OPS_TABLE *nux__register_LIST_ID(NUX_OPS_TABLE *table) {
    NUX_CLASS_RECORD &rec = list_record;
    rec.parent = NUX_GOB_ID;
    rec.name = "NUX_LIST";
    rec.obj_size = static_cast<int>(sizeof(NUX_LIST));
    rec.messages = list_messages;
    rec.check = list_check;
    rec.check_print = list_check_print;
    rec.compare = list_compare;
    rec.copy = list_copy;
    rec.create = list_create;
    rec.del = list_delete;
    rec.print = list_print;
    rec.read = list_read;
    rec.write = list_write;
    rec.next = list_null;
    rec.prev = list_null;
    rec.owner = list_null;
    rec.index = list_index;
    rec.count = list_count;
    rec.size = list_size;
    rec.display = list_display;
    rec.box = list_box;
    rec.boxdel = list_boxdel;
    rec.box_get = list_box_get;
    rec.box_set = list_box_set;
    rec.dim = list_dim;
    rec.mirror = list_mirror;
    rec.scale = list_scale;
    rec.transform = list_transform;
    rec.translate = list_translate;
    table[NUX_LIST_ID] = &list_record;
    return table;
}

// Null coords give a point at the origin. Dimension 0 leaves the array null, as the point check
// demands, and a negative dimension gives null.
NUX_POINT *nux_bld_pt(int dim, const double *coords) {
    if (dim < 0)
        return nullptr;
    NUX_POINT *p = static_cast<NUX_POINT *>(nux_create(NUX_POINT_ID));
    if (!p)
        return nullptr;
    p->dim = dim;
    if (dim > 0) {
        p->array = nux_al_dbl(dim);
        for (int i = 0; i < dim; ++i)
            p->array[i] = coords ? coords[i] : 0.0;
    }
    return p;
}

// The new link becomes the current one, so repeated calls append in order. With links A, B, C and
// A current, adding D gives A, D, B, C. With own set, nux_del_link later deletes the object;
// otherwise the caller keeps it.
NUX_LINK *nux_add_link(NUX_LIST *list, void *obj, int own) {
    if (!list)
        return nullptr;
    const int d = nux_dim(obj);
    if (d > list->dim) {
        // Keep the box as large as the list's dimension.
        if (list->box)
            nux_db_mmbox(&list->box, list->dim);
        list->dim = d;
    }
    NUX_LINK *k = static_cast<NUX_LINK *>(nux_al_mem(static_cast<int>(sizeof(NUX_LINK))));
    k->ob = obj;
    // Just the lowest bit counts, so 1 means owned and 2 means borrowed.
    k->owned = own & 1;
    if (list->length <= 0 || !list->link0) {
        k->next = k;
        k->prev = k;
        list->link0 = k;
        list->length = 1;
    } else {
        // Without a current link the new one goes after the last, found as link0->prev.
        NUX_LINK *after = list->link ? list->link : list->link0->prev;
        k->prev = after;
        k->next = after->next;
        // Must run before after->next is changed, as it still needs the old neighbour.
        after->next->prev = k;
        after->next = k;
        ++list->length;
    }
    list->link = k;
    return k;
}

// Removes the current link and makes the following one current. An empty or null list gives 0, but
// links without a current one give -1, as it is unclear which to remove.
int nux_del_link(NUX_LIST *list) {
    if (!list)
        return 0;
    if (!list->link)
        return (list->length > 0 && list->link0) ? -1 : 0;
    NUX_LINK *k = list->link;
    if (k->owned && k->ob)
        nux_delete(&k->ob);
    // A link that is its own neighbour is the last in the ring, so no successor remains. Otherwise
    // link0 moves on too when it is the one removed.
    NUX_LINK *next = k->next == k ? nullptr : k->next;
    if (list->link0 == k)
        list->link0 = next;
    list->link = next;
    if (k->prev)
        k->prev->next = k->next;
    if (k->next)
        k->next->prev = k->prev;
    void *p = k;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_LINK)));
    --list->length;
    if (list->length <= 0) {
        list->link = nullptr;
        list->link0 = nullptr;
    }
    return 0;
}

// Returns the current object and steps on. The ring has no end, so a caller visiting the members
// once must count up to length; null can also come from a link without an object.
void *nux_ob_list(NUX_LIST *list) {
    if (!list || list->length <= 0 || !list->link)
        return nullptr;
    void *ob = list->link->ob;
    list->link = list->link->next;
    return ob;
}

} // extern "C"
