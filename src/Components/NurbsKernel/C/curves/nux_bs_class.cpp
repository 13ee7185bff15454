// Class record of NUX_SPLINE and the slots that manage its record: create,
// delete, the stored form (read and write), links, counts, size, the box
// record and the domain. The geometric slots (check, compare, copy, print,
// box computation, affine maps, evaluation, spans, split, display) come from
// the spline class's geometry.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_bsclass.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_splint.h"

namespace {

// The position of a text is the number run_checks reports for it, so a new message belongs at the
// end and the count in entry 0 must follow.
const char *const spline_check_msgs[] = {
    "0: 31 (number of valid NUX_SPLINE nux_check() messages)",
    "1: The NUX_SPLINE object class record is corrupt.",
    "2: NULL ->node pointer",
    "3: NULL ->noden pointer",
    "4: dimension < 1",
    "5: degree < 1",
    "6: illegal number of spans",
    "7: illegal ->rat flag",
    "8: illegal ->form flag",
    "9: illegal ->ctype flag",
    "10: too few nodes to the left of ->node0",
    "11: too many nodes to the left of ->node0",
    "12: NULL ->node0->next pointer",
    "13: too few nodes to the right of ->node0",
    "14: ->noden incorrectly set",
    "15: too few nodes to the right of ->noden",
    "16: too many nodes to the right of ->noden",
    "17: illegal ->node pointer",
    "18: node has a NULL ->t pointer",
    "19: *bs->noden->t <= *bs->node0->t",
    "20: knot with multiplicity > degree",
    "21: knots descending or too close together",
    "22: node has NULL ->Pw pointer",
    "23: illegal non-positive weight",
    "24: non-positive denominator at ->node0->t",
    "25: non-positive denominator at ->noden->t",
    "26: non-positive denominator",
    "27: an incorrect ->form flag",
    "28: ->ctype = NUX_POWER.. or NUX_BEZIER.. but not a Bezier",
    "29: ->ctype = NUX_C2_CUBIC but spline is not a cubic",
    "30: ->ctype != an allowed curve or spline type",
    "31: bspline is not G1 and has degree >= 2",
};
// Indexed by the return value of bs_compare in the same way.
const char *const spline_compare_msgs[] = {
    "0: 12 (number of valid NUX_SPLINE nux_compare() messages)",
    "1: Different dimensions",
    "2: Different ->ctype flags",
    "3: Different ->form flags",
    "4: Different degrees",
    "5: Different number of spans",
    "6: Different ->rat flags",
    "7: Different domains",
    "8: Different knot values",
    "9: Different knot multiplicities",
    "10: Corrupt knot vector found",
    "11: Different control points",
    "12: Different bounding boxes",
};
const char *const *const spline_messages[] = {spline_check_msgs, spline_compare_msgs};


NUX_SPLINE *as_bs(void *obj) { return static_cast<NUX_SPLINE *>(obj); }

// A rational spline stores the weight as one extra double after the coordinates. The count is
// needed to free, read and write control points.
int point_doubles(const NUX_SPLINE *bs) { return bs->dim + (bs->rat != 0 ? 1 : 0); }

// A new spline is a ring of one, linked to itself in both directions. Form -2 marks the form as
// not worked out yet, and the null node pointers mean there is no chain.
void *bs_create(int id) {
    NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(nux_al_mem(static_cast<int>(sizeof(NUX_SPLINE))));
    bs->id = id;
    bs->next = bs;
    bs->prev = bs;
    bs->ctype = 0;
    bs->dim = 0;
    bs->m = 0;
    bs->n = 0;
    bs->rat = 0;
    bs->form = -2;
    bs->node0 = nullptr;
    bs->noden = nullptr;
    bs->node = nullptr;
    bs->box = nullptr;
    bs->sub_str = nullptr;
    return bs;
}

int bs_delete(void **obj) {
    NUX_SPLINE *bs = as_bs(*obj);
    if (bs->box)
        nux_db_mmbox(&bs->box, bs->dim);
    nux_sub_str_clr(&bs->sub_str);
    // Closes the ring around the spline. One linked to itself has no neighbours to mend.
    if (bs->next && bs->next != bs)
        bs->next->prev = bs->prev;
    if (bs->prev && bs->prev != bs)
        bs->prev->next = bs->next;
    // Without node0 the chain is reached through noden. This has to come before the record is
    // freed, because the size of the points is read from dim and rat.
    NUX_CNODE *chain = bs->node0;
    if (!chain)
        chain = bs->noden;
    if (chain)
        nux_db_cnd_l(&chain, point_doubles(bs));
    nux_dal_mem(obj, static_cast<int>(sizeof(NUX_SPLINE)));
    return 0;
}

// Growable array of knot groups read from a stream, through the memory hooks.
struct KnotGroups {
    // Parallel arrays: entry i of mult and entry i of value describe one knot group.
    int *mult = nullptr;
    double *value = nullptr;
    int count = 0;
    int capacity = 0;

    // Frees the arrays on each return from bs_read, including those for bad input.
    ~KnotGroups() { release(); }

    // Leaves count and capacity as they are, because push calls it in the middle of growing and
    // sets the new capacity afterwards.
    void release() {
        if (mult) {
            void *p = mult;
            nux_dal_mem(&p, capacity * static_cast<int>(sizeof(int)));
            mult = nullptr;
        }
        if (value)
            nux_dal_dbl(&value, capacity);
    }

    bool push(int m, double v) {
        if (count == capacity) {
            // Capacity goes 16, 32, 64 and so on. The entries are copied across before the old
            // arrays are released.
            const int grown = capacity ? 2 * capacity : 16;
            int *nm = static_cast<int *>(nux_al_mem(grown * static_cast<int>(sizeof(int))));
            double *nv = nux_al_dbl(grown);
            for (int i = 0; i < count; ++i) {
                nm[i] = mult[i];
                nv[i] = value[i];
            }
            release();
            mult = nm;
            value = nv;
            capacity = grown;
        }
        mult[count] = m;
        value[count] = v;
        ++count;
        return true;
    }
};

using nuxsp::read_box;

// Stored form: dim, form, ctype, m, n, rat, knot groups (multiplicity and
// value) adding up to n + 2m - 1 knots, the n + m control points, the box.
// Every count is bounded and all knot groups are read before any node is
// built, so the memory taken stays in proportion to the bytes read.
int bs_read(void *stream, void *obj) {
    NUX_SPLINE *bs = as_bs(obj);
    // Order in the stream: dim, form, ctype, m, n, rat. bs_write fills its own head array in this
    // order, and the two must agree.
    int head[6];
    if (!nux_fread_int_range(&head[0], 1, NUX_READ_MAX_DIM, stream) ||
        !nux_fread_int_range(&head[1], -2, 2, stream) ||
        nux_fread_ints(&head[2], 1, stream) != 1 ||
        !nux_fread_int_range(&head[3], 1, NUX_READ_MAX_DEGREE, stream) ||
        !nux_fread_int_range(&head[4], 1, NUX_READ_MAX_SPANS, stream) ||
        !nux_fread_int_range(&head[5], -1, 1, stream))
        return -1;
    const int dim = head[0], m = head[3], n = head[4], rat = head[5];
    const int knots = n + 2 * m - 1; // bounded above: no overflow
    const int pd = dim + (rat != 0 ? 1 : 0);
    int cp_doubles = 0;
    // Tests that the total number of control point doubles fits an int; the product itself is not
    // used later.
    if (!nux_mul_ok(n + m, pd, &cp_doubles))
        return -1;

    KnotGroups groups;
    // Each accepted multiplicity is at least 1, so the total grows on each pass and the loop ends
    // after at most knots groups.
    for (int total = 0; total < knots;) {
        int mult = 0;
        double value = 0.0;
        if (!nux_fread_int_range(&mult, 1, m, stream) || nux_fread_doubles(&value, 1, stream) != 1)
            return -1;
        // Compares with what is left, so a group that would overshoot the knot count is refused.
        // With 9 knots wanted and 7 read, a multiplicity of 3 fails.
        if (mult > knots - total)
            return -1;
        groups.push(mult, value);
        total += mult;
    }

    // The object is left untouched until the header and all the knots have been read successfully.
    bs->dim = dim;
    bs->form = head[1];
    bs->ctype = head[2];
    bs->m = m;
    bs->n = n;
    bs->rat = rat;

    NUX_CNODE *first = nullptr;
    NUX_CNODE *last = nullptr;
    int index = 0;
    // All nodes of a group share one knot double. Sharing is how the class recognises a multiple
    // knot: elsewhere runs are found by comparing t pointers, not values.
    for (int g = 0; g < groups.count; ++g) {
        double *t = nux_al_dbl(1);
        *t = groups.value[g];
        for (int j = 0; j < groups.mult[g]; ++j, ++index) {
            last = nux_bld_cnd(nullptr, last, nullptr, t);
            if (!first)
                first = last;
            // With m = 3 and n = 4 there are 9 nodes, 0 to 8. node0 is node 2 and noden is node 6,
            // which leaves m - 1 = 2 nodes outside the domain on each side.
            if (index == m - 1)
                bs->node0 = last;
            if (index == m - 1 + n)
                bs->noden = last;
        }
    }
    bs->node = bs->node0;

    // Points sit on the nodes from node0 to the end of the chain: n + m of them, or 7 in the case
    // of m = 3 and n = 4. The nodes left of node0 carry knots alone.
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
        nd->Pw = nux_al_dbl(pd);
        if (nux_fread_doubles(nd->Pw, pd, stream) != pd)
            return -1;
    }
    return read_box(stream, dim, &bs->box);
}

int bs_write(void *obj, void *stream) {
    NUX_SPLINE *bs = as_bs(obj);
    if (bs->dim < 1 || bs->m < 1 || bs->n < 1 || bs->rat < -1 || bs->rat > 1 || !bs->node0 || !bs->noden)
        return -1;
    if (bs->form < -2 || bs->form > 2)
        return -1;
    // Working the form out may leave a box behind: it goes, so that the
    // bytes stored (by every pass of a buffer's writing) are those of the
    // spline as it was, whether or not its form was known.
    const bool had_box = bs->box != nullptr;
    const int form = nux_get_form_bs(bs);
    // Drops a box that exists only because the form was asked for; one the caller already had is
    // kept.
    if (!had_box && bs->box)
        nux_db_mmbox(&bs->box, bs->dim);
    if (form < -1 || form > 2)
        return -1;
    const int pd = point_doubles(bs);
    const int knots = bs->n + 2 * bs->m - 1;

    NUX_CNODE *first = bs->node0;
    while (first->prev)
        first = first->prev;
    // Validate the whole chain before writing anything.
    int counted = 0;
    // Counts the runs of nodes sharing a knot. A run longer than m is refused here, as bs_read
    // accepts multiplicities from 1 to m.
    for (NUX_CNODE *nd = first; nd;) {
        if (!nd->t)
            return -1;
        int run = 0;
        const double *t = nd->t;
        while (nd && nd->t == t) {
            ++run;
            nd = nd->next;
        }
        if (run > bs->m)
            return -1;
        counted += run;
    }
    // The reader derives the number of knots from m and n, so a chain of another length could not
    // be read back.
    if (counted != knots)
        return -1;
    int points = 0;
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next, ++points)
        if (!nd->Pw)
            return -1;
    if (points != bs->n + bs->m)
        return -1;

    const int head[6] = {bs->dim, bs->form, bs->ctype, bs->m, bs->n, bs->rat};
    if (nux_fwrite_ints(head, 6, stream) != 6)
        return -1;
    // Same walk as the validation, now writing each run as its length and its value.
    for (NUX_CNODE *nd = first; nd;) {
        const double *t = nd->t;
        int run = 0;
        while (nd && nd->t == t) {
            ++run;
            nd = nd->next;
        }
        if (nux_fwrite_ints(&run, 1, stream) != 1 || nux_fwrite_doubles(t, 1, stream) != 1)
            return -1;
    }
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next)
        if (nux_fwrite_doubles(nd->Pw, pd, stream) != pd)
            return -1;
    return nux_box_write(bs->box, bs->dim, stream) == 0 ? 0 : -1;
}

void *bs_next(void *obj) { return as_bs(obj)->next; }
void *bs_prev(void *obj) { return as_bs(obj)->prev; }
// Serves as the owner slot: a spline reports no owner.
void *bs_null(void *) { return nullptr; }
void *bs_index(void *, int) { return nullptr; }
// Counts control points, not spans.
int bs_count(void *obj) { return as_bs(obj)->n + as_bs(obj)->m; }

int bs_size(void *obj) {
    NUX_SPLINE *bs = as_bs(obj);
    int size = static_cast<int>(sizeof(NUX_SPLINE));
    // Starts from whichever end pointer is set and goes back to the first node, since nodes lie to
    // the left of node0 when the degree exceeds 1.
    NUX_CNODE *first = bs->node0 ? bs->node0 : bs->noden;
    if (first)
        while (first->prev)
            first = first->prev;
    const int pd = point_doubles(bs);
    for (NUX_CNODE *nd = first; nd; nd = nd->next) {
        size += static_cast<int>(sizeof(NUX_CNODE));
        if (nd->prev && nd->t && nd->prev->t != nd->t)
            size += static_cast<int>(sizeof(double));
        if (nd->Pw)
            size += static_cast<int>(sizeof(double)) * pd;
    }
    return size + nux_box_size(bs->box, bs->dim);
}

// Marks the box as invalid by making min exceed max in the first coordinate. The memory stays, and
// bs_box fills it again on the next request.
int bs_boxdel(void *obj) {
    NUX_SPLINE *bs = as_bs(obj);
    if (bs->box && bs->box->min && bs->box->max) {
        bs->box->min[0] = 1.0;
        bs->box->max[0] = -1.0;
    }
    return 0;
}

// A null min or max leaves that side of the box as it is.
int bs_box_set(void *obj, const double *min, const double *max) {
    NUX_SPLINE *bs = as_bs(obj);
    if (bs->dim < 1)
        return -1;
    if (!bs->box)
        bs->box = nux_bld_mmbox(bs->dim);
    for (int i = 0; i < bs->dim; ++i) {
        if (min)
            bs->box->min[i] = min[i];
        if (max)
            bs->box->max[i] = max[i];
    }
    return 0;
}

int bs_dim(void *obj) { return as_bs(obj)->dim; }

int bs_domain(void *obj, double *out) {
    NUX_SPLINE *bs = as_bs(obj);
    // These two types are parameterised on [0, 1] whatever their knots hold, in agreement with how
    // bs_eval treats NUX_BEZIER01.
    if (bs->ctype == NUX_POWER01 || bs->ctype == NUX_BEZIER01) {
        out[0] = 0.0;
        out[1] = 1.0;
        return 0;
    }
    if (!bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t) {
        // Gives the caller defined values even though the call fails.
        out[0] = out[1] = 0.0;
        return -1;
    }
    out[0] = *bs->node0->t;
    out[1] = *bs->noden->t;
    return 0;
}

// Static storage, because the table keeps a pointer to it after registration returns.
NUX_CLASS_RECORD spline_record = {};

} // namespace

extern "C" NUX_OPS_TABLE *nux__register_SPLINE_ID(NUX_OPS_TABLE *table) {
    NUX_CLASS_RECORD &rec = spline_record;
    rec.parent = NUX_POB1_ID;
    rec.name = "NUX_SPLINE";
    rec.obj_size = static_cast<int>(sizeof(NUX_SPLINE));
    rec.messages = spline_messages;
    rec.create = bs_create;
    rec.del = bs_delete;
    rec.read = bs_read;
    rec.write = bs_write;
    rec.next = bs_next;
    rec.prev = bs_prev;
    rec.owner = bs_null;
    rec.index = bs_index;
    rec.count = bs_count;
    rec.size = bs_size;
    rec.boxdel = bs_boxdel;
    rec.box_set = bs_box_set;
    rec.dim = bs_dim;
    rec.domain = bs_domain;
    rec.domain_dim = 1;
    // Adds the slots for geometry. They do not overlap those set above, so the order of the two
    // groups does not matter, but both must be in place for a complete class.
    nux__spline_geom_slots(&rec);
    table[NUX_SPLINE_ID] = &spline_record;
    return table;
}
