// Recycling stores of boxes, one-span Bezier splines and bi-Bezier patches.
#include "NurbsKernel/C/objects/nux_store.h"

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/curves/nux_spline.h"

#include <cstring>
#include <mutex>

namespace {

// Array sizes derived from these are one more than the largest key, so every index needs the
// matching range check before use. Raising a limit enlarges the head and count tables: the surface
// table already has 33 * 33 * 5 = 5445 lists.
constexpr int kBoxDims = 5;       // dimensions 0..4
constexpr int kBoxLimit = 660;
constexpr int kDegrees = 33;      // degrees 0..32
constexpr int kPointSizes = 5;    // point sizes 0..4
constexpr int kShapeLimit = 10;

// One singly linked free list per dimension, with its length alongside. The flag records that the
// release function has been registered with the clean-up list.
struct BoxStore {
    bool initialised = false;
    nux_mmbox *head[kBoxDims] = {};
    int count[kBoxDims] = {};
};

// Lists are keyed by degree and point size, not by dimension, so a rational spline of dimension 3
// and a plain one of dimension 4 share the list for point size 4.
struct BezStore {
    bool initialised = false;
    NUX_SPLINE *head[kDegrees][kPointSizes] = {};
    int count[kDegrees][kPointSizes] = {};
};

// The two degrees are separate keys: a patch of degrees 2 by 3 never serves a request for 3 by 2.
struct BiBezStore {
    bool initialised = false;
    NUX_SURFACE *head[kDegrees][kDegrees][kPointSizes] = {};
    int count[kDegrees][kDegrees][kPointSizes] = {};
};

BoxStore box_store;
BezStore bez_store;
BiBezStore bibez_store;

// Only the presence of the lock hook is tested, and it is tested afresh on each call, so clearing
// the hook stops both reuse and storing while already stored objects stay in their lists.
bool store_pooling() { return nux_lock != nullptr; }

// The default lock hooks do nothing, yet they leave pooling on: the lists
// are process-wide, so they keep a lock of their own inside the hooks.
std::mutex store_lists_mutex;

// The mutex is not recursive. No function here may call another store function while holding it,
// which is why boxes are fetched and returned outside the locked sections.
void store_lock() {
    if (nux_lock)
        nux_lock(nullptr);
    store_lists_mutex.lock();
}

// Releases in the reverse order of store_lock, so the list mutex is held only inside the hook's
// section.
void store_unlock() {
    store_lists_mutex.unlock();
    if (nux_unlock)
        nux_unlock(nullptr);
}

// A stored box is linked through the first word of its min array.
nux_mmbox *box_link(const nux_mmbox *box) {
    nux_mmbox *next;
    std::memcpy(&next, box->min, sizeof next);
    return next;
}

// The pointer's bytes are copied over the first coordinate, since the array is typed as doubles.
// This destroys min[0] and needs room for at least one double.
void set_box_link(nux_mmbox *box, nux_mmbox *next) { std::memcpy(box->min, &next, sizeof next); }

// A stored surface is linked through its box field.
NUX_SURFACE *srf_link(const NUX_SURFACE *s) { return reinterpret_cast<NUX_SURFACE *>(s->box); }
void set_srf_link(NUX_SURFACE *s, NUX_SURFACE *next) { s->box = reinterpret_cast<nux_mmbox *>(next); }

// Number of doubles per control point: dimension 3 gives 4 when rational, 3 otherwise. Dimension 4
// rational gives 5, which bez_key_ok rejects, so such objects are built and freed each time.
int point_size(int dim, bool rational) { return dim + (rational ? 1 : 0); }

bool bez_key_ok(int degree, int ps) { return degree >= 0 && degree < kDegrees && ps >= 0 && ps < kPointSizes; }

// Writes through the pointer, so every node sharing this knot double sees the new value.
void set_knot(NUX_CNODE *node, double value) {
    if (node && node->t)
        *node->t = value;
}

} // namespace

extern "C" {

nux_mmbox *nux_get_box(int dim) {
    nux_mmbox *box = nullptr;
    if (store_pooling()) {
        store_lock();
        if (box_store.initialised && dim >= 0 && dim < kBoxDims && box_store.head[dim]) {
            box = box_store.head[dim];
            box_store.head[dim] = box_link(box);
            --box_store.count[dim];
        }
        store_unlock();
    }
    // Reached with pooling off, an empty list or a dimension outside the table; all three fall
    // back to building.
    if (!box)
        box = nux_bld_mmbox(dim);
    if (box && box->min && box->max) {
        // An inverted first interval, 1 to -1, contains no value and so marks the box as empty. In
        // a recycled box it also overwrites the link or leftover coordinates; the other
        // coordinates are not reset.
        box->min[0] = 1.0;
        box->max[0] = -1.0;
    }
    return box;
}

// Takes ownership and clears the caller's pointer whether the box is stored or freed. The box does
// not record its dimension, so the caller must pass the one it was obtained with.
void nux_ret_box(nux_mmbox **box, int dim) {
    if (!box || !*box)
        return;
    nux_mmbox *b = *box;
    *box = nullptr;
    if (store_pooling()) {
        store_lock();
        if (!box_store.initialised) {
            box_store.initialised = true;
            nux_ws_log(nux_free_box_store);
        }
        // Dimension 0 is excluded because its arrays have no double to hold the link. At 660
        // stored boxes the next one falls through and is freed.
        if (dim >= 1 && dim < kBoxDims && box_store.count[dim] < kBoxLimit && b->min && b->max) {
            set_box_link(b, box_store.head[dim]);
            box_store.head[dim] = b;
            ++box_store.count[dim];
            store_unlock();
            return;
        }
        store_unlock();
    }
    nux_db_mmbox(&b, dim);
}

NUX_SPLINE *nux_bld_bs_Bez(int dim, int ctype, int degree, int rat, int form) {
    if (degree < 0)
        return nullptr;
    if (degree == 0) {
        // A constant: one node holding one control point, knot 0.
        NUX_SPLINE *bs = nux_bld_bs_won(dim, nullptr, nullptr, ctype, 0, 1, rat, form);
        if (!bs)
            return nullptr;
        const int pd = point_size(dim, rat != 0);
        double *Pw = nux_al_dbl(pd);
        if (Pw)
            std::memset(Pw, 0, sizeof(double) * static_cast<size_t>(pd));
        double *t = nux_al_dbl(1);
        *t = 0.0;
        bs->node0 = bs->node = nux_bld_cnd(nullptr, nullptr, Pw, t);
        return bs;
    }
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, ctype, degree, 1, rat, form);
    if (!bs)
        return nullptr;
    double *t0 = nux_al_dbl(1);
    double *t1 = nux_al_dbl(1);
    *t0 = 0.0;
    *t1 = 1.0;
    // Both end knots become one shared double each: t0 for node0 and all nodes before it, t1 for
    // noden and all after it. Resetting an end later therefore takes a single write.
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->prev)
        nd->t = t0;
    for (NUX_CNODE *nd = bs->noden; nd; nd = nd->next)
        nd->t = t1;
    return bs;
}

NUX_SPLINE *nux_Bez_get(int degree, int rat, int ctype, int dim) {
    const int ps = point_size(dim, rat != 0);
    NUX_SPLINE *bs = nullptr;
    if (store_pooling()) {
        store_lock();
        if (bez_store.initialised && bez_key_ok(degree, ps) && bez_store.head[degree][ps]) {
            bs = bez_store.head[degree][ps];
            bez_store.head[degree][ps] = bs->next;
            --bez_store.count[degree][ps];
        }
        store_unlock();
    }
    if (bs) {
        // While stored, next was the list link; outside the store the spline is a ring of one. The
        // fields overwritten on return are set again here, but control points keep their previous
        // values, so the caller must fill them.
        bs->next = bs;
        bs->prev = bs;
        bs->rat = rat;
        bs->dim = dim;
        bs->ctype = ctype;
        bs->box = nux_get_box(dim);
        nux_sub_str_clr(&bs->sub_str);
    } else {
        bs = nux_bld_bs_Bez(dim, ctype, degree, rat, 0);
        if (!bs)
            return nullptr;
    }
    set_knot(bs->node0, 0.0);
    // A degree 0 spline has one node whose knot must stay 0, so the end knot is written only from
    // degree 1 up.
    if (degree > 0)
        set_knot(bs->noden, 1.0);
    bs->node = bs->node0;
    return bs;
}

void nux_Bez_ret(NUX_SPLINE **pbs) {
    if (!pbs || !*pbs)
        return;
    NUX_SPLINE *bs = *pbs;
    *pbs = nullptr;
    const int ps = point_size(bs->dim, bs->rat != 0);
    if (store_pooling()) {
        // Sub-structures may hold stored objects themselves: released
        // before the lists are locked.
        nux_sub_str_clr(&bs->sub_str);
        store_lock();
        if (!bez_store.initialised) {
            bez_store.initialised = true;
            nux_ws_log(nux_Bez_free);
        }
        // Only intact one-span splines are kept: a later get hands them out
        // as one-span Bezier splines without looking at them again.
        if (bez_key_ok(bs->m, ps) && bez_store.count[bs->m][ps] < kShapeLimit && bs->n == 1 &&
            bs->node0) {
            // The box belongs under the spline's real dimension, taken
            // before dim becomes the point size.
            nux_mmbox *box = bs->box;
            const int box_dim = bs->dim;
            bs->box = nullptr;
            bs->prev = nullptr;
            // With rat 0 and dim equal to the point size, the control points still measure the
            // same: dimension 3 rational becomes dimension 4 plain, both 4 doubles. The list key
            // thus stays valid for nux_Bez_free.
            bs->rat = 0;
            bs->dim = ps;
            bs->ctype = 0;
            bs->form = 0;
            bs->next = bez_store.head[bs->m][ps];
            bez_store.head[bs->m][ps] = bs;
            ++bez_store.count[bs->m][ps];
            store_unlock();
            // Done after unlocking, because nux_ret_box takes the same lock.
            nux_ret_box(&box, box_dim);
            return;
        }
        store_unlock();
    }
    bs->next = nullptr;
    bs->prev = nullptr;
    nux_db_bs(&bs);
}

NUX_SURFACE *nux_get_bi_Bez(int mu, int mv, int ratu, int ratv, int dim) {
    const int ps = point_size(dim, ratu != 0 || ratv != 0);
    NUX_SURFACE *srf = nullptr;
    if (store_pooling()) {
        store_lock();
        if (bibez_store.initialised && bez_key_ok(mu, ps) && mv >= 0 && mv < kDegrees &&
            bibez_store.head[mu][mv][ps]) {
            srf = bibez_store.head[mu][mv][ps];
            bibez_store.head[mu][mv][ps] = srf_link(srf);
            --bibez_store.count[mu][mv][ps];
        }
        store_unlock();
    }
    if (srf) {
        // The box field held the list link until now, so it must be replaced before the surface is
        // handed out.
        srf->box = nux_get_box(dim);
        srf->ratu = ratu;
        srf->ratv = ratv;
        srf->dim = dim;
        nux_sub_str_clr(&srf->sub_str);
    } else {
        srf = nux_bld_srf_Bez(dim, 0, mu, mv, ratu, ratv, 0, 0);
        if (!srf)
            return nullptr;
    }
    // Knots may have been changed by the last user, so the corner nodes are put back to the unit
    // square. Control points are left as they were.
    if (srf->node0) {
        if (srf->node0->u)
            *srf->node0->u = 0.0;
        if (srf->node0->v)
            *srf->node0->v = 0.0;
    }
    if (srf->noden) {
        if (srf->noden->u)
            *srf->noden->u = 1.0;
        if (srf->noden->v)
            *srf->noden->v = 1.0;
    }
    return srf;
}

void nux_ret_bi_Bez(NUX_SURFACE **psrf) {
    if (!psrf || !*psrf)
        return;
    NUX_SURFACE *srf = *psrf;
    *psrf = nullptr;
    const int ps = point_size(srf->dim, srf->ratu != 0 || srf->ratv != 0);
    if (store_pooling()) {
        // Cleared before locking, as in nux_Bez_ret, since the sub-structures may return objects
        // to these stores.
        nux_sub_str_clr(&srf->sub_str);
        store_lock();
        if (!bibez_store.initialised) {
            bibez_store.initialised = true;
            nux_ws_log(nux_bi_Bez_free);
        }
        const int mu = srf->mu, mv = srf->mv;
        if (bez_key_ok(mu, ps) && mv >= 0 && mv < kDegrees && bibez_store.count[mu][mv][ps] < kShapeLimit &&
            srf->nu == 1 && srf->nv == 1 && srf->node0) {
            // Must be read before set_srf_link, which overwrites this same field with the list
            // link.
            nux_mmbox *box = srf->box;
            const int box_dim = srf->dim;
            srf->ratu = srf->ratv = 0;
            srf->stype = 0;
            srf->dim = ps;
            srf->formu = srf->formv = 0;
            srf->poleu = srf->polev = 0;
            set_srf_link(srf, bibez_store.head[mu][mv][ps]);
            bibez_store.head[mu][mv][ps] = srf;
            ++bibez_store.count[mu][mv][ps];
            store_unlock();
            nux_ret_box(&box, box_dim);
            return;
        }
        store_unlock();
    }
    nux_db_srf(&srf);
}

// The lists are taken whole under the lock and freed outside it.
void nux_free_box_store(void) {
    nux_mmbox *heads[kBoxDims];
    store_lock();
    for (int d = 0; d < kBoxDims; ++d) {
        heads[d] = box_store.head[d];
        box_store.head[d] = nullptr;
        box_store.count[d] = 0;
    }
    // Lets the next returned box register this function again, so the store can be refilled after
    // a clean-up.
    box_store.initialised = false;
    store_unlock();
    for (int d = 0; d < kBoxDims; ++d)
        for (nux_mmbox *b = heads[d]; b;) {
            // The link lives inside the box's own array, so it is read before the box is freed.
            nux_mmbox *next = box_link(b);
            nux_db_mmbox(&b, d);
            b = next;
        }
}

void nux_Bez_free(void) {
    NUX_SPLINE *chain = nullptr;
    store_lock();
    for (int m = 0; m < kDegrees; ++m) {
        for (int ps = 0; ps < kPointSizes; ++ps) {
            // Moves each spline from its list onto one common chain through the same next field,
            // so no extra memory is needed while the lock is held.
            for (NUX_SPLINE *bs = bez_store.head[m][ps]; bs;) {
                NUX_SPLINE *next = bs->next;
                bs->next = chain;
                chain = bs;
                bs = next;
            }
            bez_store.head[m][ps] = nullptr;
            bez_store.count[m][ps] = 0;
        }
    }
    bez_store.initialised = false;
    store_unlock();
    while (chain) {
        NUX_SPLINE *bs = chain;
        chain = bs->next;
        if (bs->box)
            nux_ret_box(&bs->box, bs->dim);
        bs->next = nullptr;
        bs->prev = nullptr;
        nux_db_bs(&bs);
    }
}

void nux_bi_Bez_free(void) {
    NUX_SURFACE *chain = nullptr;
    store_lock();
    for (int mu = 0; mu < kDegrees; ++mu) {
        for (int mv = 0; mv < kDegrees; ++mv) {
            for (int ps = 0; ps < kPointSizes; ++ps) {
                for (NUX_SURFACE *s = bibez_store.head[mu][mv][ps]; s;) {
                    NUX_SURFACE *next = srf_link(s);
                    set_srf_link(s, chain);
                    chain = s;
                    s = next;
                }
                bibez_store.head[mu][mv][ps] = nullptr;
                bibez_store.count[mu][mv][ps] = 0;
            }
        }
    }
    bibez_store.initialised = false;
    store_unlock();
    while (chain) {
        NUX_SURFACE *s = chain;
        chain = srf_link(s);
        // The field still holds a chain link, not a box, and must be null before the surface is
        // destroyed.
        s->box = nullptr;
        nux_db_srf(&s);
    }
}

} // extern "C"
