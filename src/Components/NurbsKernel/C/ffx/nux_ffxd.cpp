/*
 * Stores the points where intersection curves meet face boundaries and carries fitted curve pieces
 * on into trimming edges. A handle points to a ring of face pairs and a pair to its ring of data,
 * so walks end on coming back to the first element. Point lists filled from these rings let
 * coinciding ends share a vertex id, and nux_xff_Vid_calc extends them from the caller's counter.
 * Pieces travel on a null-terminated list: nux_ffxdl_add_bs pushes them, nux_ffxdl_reorder may
 * join them, and nux_ffxdl_to_tedl consumes them, handing their splines to twin edges.
 */
#include "NurbsKernel/C/ffx/nux_ffxd.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

double ffxd_d2(const double *a, const double *b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// Room for one more slot.
void ffxd_grow(NUX_FFXPTS *pts)
{
    // Capacity goes 0, 8, 16, 32 and so on, so appending many points copies each of them only a
    // few times on average.
    if (pts->n < pts->cap)
        return;
    const int cap = pts->cap < 8 ? 8 : 2 * pts->cap;
    auto *P = static_cast<double *>(nux_al_mem(3 * cap * (int)sizeof(double)));
    auto *D = static_cast<double *>(nux_al_mem(3 * cap * (int)sizeof(double)));
    auto *id = static_cast<int *>(nux_al_mem(cap * (int)sizeof(int)));
    if (pts->cap > 0) {
        std::memcpy(P, pts->P, 3 * (size_t)pts->cap * sizeof(double));
        std::memcpy(D, pts->D, 3 * (size_t)pts->cap * sizeof(double));
        std::memcpy(id, pts->id, (size_t)pts->cap * sizeof(int));
    }
    // Frees the old arrays and zeroes cap but leaves n alone, so the count survives the move. The
    // copies above must therefore come first.
    nux_ffxpts_free(pts);
    pts->P = P;
    pts->D = D;
    pts->id = id;
    pts->cap = cap;
}

// Writes the next free slot (not yet counted).
void ffxd_slot(NUX_FFXPTS *pts, const double *P, const double *D, int id)
{
    // Growing may replace all three arrays, so it has to precede the writes. The caller raises n
    // afterwards; until then nux_ffxpts_find does not see the slot.
    ffxd_grow(pts);
    for (int k = 0; k < 3; ++k) {
        pts->P[3 * pts->n + k] = P[k];
        pts->D[3 * pts->n + k] = D ? D[k] : 0.0;
    }
    pts->id[pts->n] = id;
}

// Gives 0 for null or for an object that is not a face, whereas nux_ffx_face_flip reads its
// argument unchecked.
int ffxd_flip(void *face)
{
    return face && nux_id_object(face) == NUX_FACE_ID ? static_cast<NUX_FACE *>(face)->flipnorm : 0;
}

// Deletes whatever splines the piece still holds. A caller that has handed them on must null the
// three pointers first.
void ffxd_free_piece(NUX_FFXDL **p)
{
    NUX_FFXDL *x = *p;
    for (NUX_SPLINE **bs : {&x->bs, &x->bsA, &x->bsB})
        if (*bs)
            nux_delete(bs);
    nux_dal_mem(reinterpret_cast<void **>(p), (int)sizeof(NUX_FFXDL));
    *p = nullptr;
}

// End (end 1) or start point of a spline.
bool ffxd_end(NUX_SPLINE *bs, int end, double *P)
{
    if (!bs || !bs->node0 || !bs->noden)
        return false;
    nux_set_pt_soe_bs(bs, end, P);
    return true;
}

// The order of arguments matters: the end of a is held against the start of b. The point buffers
// have four places, hence the limit on dim, and a missing pcurve counts as not meeting.
bool ffxd_pcrv_meet(NUX_SPLINE *a, NUX_SPLINE *b)
{
    if (!a || !b || a->m != b->m || a->rat != b->rat || a->dim != b->dim || a->dim > 4)
        return false;
    double Pa[4], Pb[4];
    if (!ffxd_end(a, 1, Pa) || !ffxd_end(b, 0, Pb))
        return false;
    double d2 = 0.0;
    for (int k = 0; k < 2; ++k)
        d2 += (Pa[k] - Pb[k]) * (Pa[k] - Pb[k]);
    // Squared distance, so the pcurves may be at most 1e-10 apart in their first two coordinates.
    return d2 <= 1e-20;
}

// X's end runs on into Y's start.
bool ffxd_continues(const NUX_FFXDL *x, const NUX_FFXDL *y)
{
    // The 3D ends are not measured here; equal vertex ids stand for equal points. A nonzero
    // tangency flag on either side of the joint keeps the pieces apart.
    return x->V_id1 == y->V_id0 && x->bs && y->bs && x->bs->m == y->bs->m && x->bs->rat == y->bs->rat &&
           x->ff_tan1 == 0 && y->ff_tan0 == 0 && ffxd_pcrv_meet(x->bsA, y->bsA) && ffxd_pcrv_meet(x->bsB, y->bsB);
}

// Appends y to x (y is consumed).
void ffxd_append(NUX_FFXDL *x, NUX_FFXDL **y)
{
    // Only the end data of x change, since its start stays where it was. The next links are left
    // stale and have to be rebuilt by the caller.
    nux_bs_merge(x->bs, &(*y)->bs);
    nux_bs_merge(x->bsA, &(*y)->bsA);
    nux_bs_merge(x->bsB, &(*y)->bsB);
    x->V_id1 = (*y)->V_id1;
    x->ff_tan1 = (*y)->ff_tan1;
    ffxd_free_piece(y);
}

} // namespace

extern "C" {

// The id lives in the pointer word itself, so ob1 and ob2 of a datum must not be followed as
// addresses. A null datum reads as 0.
int nux_ffxd_vid(const NUX_FFXD *d, int which)
{
    if (!d)
        return 0;
    return (int)reinterpret_cast<intptr_t>(which ? d->ob2 : d->ob1);
}

void nux_ffxd_set_vid(NUX_FFXD *d, int which, int id)
{
    if (d)
        (which ? d->ob2 : d->ob1) = reinterpret_cast<void *>((intptr_t)id);
}

int nux_ffxd_add(void *fA, void *fB, NUX_FFXD *datum, NUX_FFXDH *handle)
{
    // A datum already linked to others is refused, because relinking it below would break its old
    // ring.
    if (!handle || !datum || datum->next != datum)
        return -1;
    NUX_FAFBXD *pair = nullptr, *first = handle->fafbxd0;
    if (first) {
        NUX_FAFBXD *p = first;
        do {
            // The match is ordered: data filed under (fA, fB) are not found under (fB, fA).
            if (p->fA == fA && p->fB == fB) {
                pair = p;
                break;
            }
            p = p->next;
        } while (p && p != first);
    }
    if (!pair) {
        // New pairs go last: the order of filing, never of addresses.
        pair = nux_bld_fAfBxd(first, fA, fB, nullptr);
        if (!first)
            handle->fafbxd0 = pair;
    }
    NUX_FFXD *ring = pair->ffxd0;
    if (!ring) {
        pair->ffxd0 = datum;
        return 0;
    }
    // The head's prev is the last element, so appending needs no walk and the head stays the first
    // datum filed.
    NUX_FFXD *last = ring->prev;
    last->next = datum;
    datum->prev = last;
    datum->next = ring;
    ring->prev = datum;
    return 0;
}

// For unit vectors the test bounds the cosine: tol 0.01 asks for more than 0.99, which is about 8
// degrees. A dir that is not of unit length shifts that limit.
NUX_FFXD *nux_ffxd_find_dV(int V_id, int sign, const double *dir, NUX_FFXD *ring, double tol)
{
    if (!ring || !dir || sign == 0)
        return nullptr;
    NUX_FFXD *d = ring;
    do {
        const bool same_sign = (sign < 0 && d->i0 < 0) || (sign > 0 && d->i0 > 0);
        const double dot = d->P2[0] * dir[0] + d->P2[1] * dir[1] + d->P2[2] * dir[2];
        if (nux_ffxd_vid(d, 0) == V_id && same_sign && dot > 1.0 - tol)
            return d;
        d = d->next;
    } while (d && d != ring);
    return nullptr;
}

NUX_SURFACE *nux_ffx_face_srf(void *face)
{
    if (!face || nux_id_object(face) != NUX_FACE_ID)
        return nullptr;
    void *s = static_cast<NUX_FACE *>(face)->srf;
    return s && nux_id_object(s) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(s) : nullptr;
}

int nux_ffx_face_flip(void *face) { return static_cast<NUX_FACE *>(face)->flipnorm ? 1 : 0; }

double nux_ffxd_dtol(const NUX_FFXD *d)
{
    double t = NUX_tol_dist;
    if (!d)
        return t;
    for (const NUX_TEDGE *te : {d->te1, d->te2})
        if (te)
            t = std::fmax(t, std::fmax(te->e_tol, te->pe_tol));
    return t;
}

// Applying it twice with the same rev restores the datum. P1 and i1 belong to both faces alike and
// stay as they are. A sense of 3 becomes -3, which nux_ffxh_rem_eof still treats as a collapsed
// edge.
void nux_xff_rev_ffxd(NUX_FFXD *d, int rev)
{
    if (!d)
        return;
    std::swap(d->ob1, d->ob2);
    for (int k = 0; k < 2; ++k) {
        std::swap(d->uv[0][k], d->uv[1][k]);
        std::swap(d->uv[2][k], d->uv[3][k]);
    }
    std::swap(d->i2, d->i3);
    std::swap(d->te1, d->te2);
    std::swap(d->d0, d->d1);
    std::swap(d->i4, d->i5);
    d->i0 = -d->i0;
    if (rev) {
        for (int k = 0; k < 3; ++k)
            d->P2[k] = -d->P2[k];
        for (int k = 0; k < 2; ++k) {
            d->uv[2][k] = -d->uv[2][k];
            d->uv[3][k] = -d->uv[3][k];
        }
    }
}

// The pair keeps its place in the handle's ring, but from now on nux_ffxd_add finds it only under
// the exchanged order of faces.
void nux_fafbxd_swap(NUX_FAFBXD *pair)
{
    if (!pair)
        return;
    std::swap(pair->fA, pair->fB);
    NUX_FFXD *d = pair->ffxd0;
    if (!d)
        return;
    do {
        nux_xff_rev_ffxd(d, 1);
        d = d->next;
    } while (d && d != pair->ffxd0);
}

void nux_ffxh_rem_eof(NUX_FFXDH *handle)
{
    if (!handle || !handle->fafbxd0)
        return;
    // Pairs, and below the data of each pair, are copied to a vector first, because unlinking
    // resets next and would derail a walk along the ring.
    std::vector<NUX_FAFBXD *> pairs;
    NUX_FAFBXD *p = handle->fafbxd0;
    do {
        pairs.push_back(p);
        p = p->next;
    } while (p && p != handle->fafbxd0);
    for (NUX_FAFBXD *pair : pairs) {
        std::vector<NUX_FFXD *> data;
        if (NUX_FFXD *d = pair->ffxd0) {
            do {
                data.push_back(d);
                d = d->next;
            } while (d && d != pair->ffxd0);
        }
        for (NUX_FFXD *d : data) {
            // With i4 set, a datum of sense -1 goes while one of sense 3 stays. A datum with both
            // i4 and i5 zero stays whatever its sense.
            if (!(d->i4 || d->i5) || d->i0 == 3 || d->i0 == -3)
                continue;
            if (d->next == d) {
                pair->ffxd0 = nullptr;
            } else {
                d->prev->next = d->next;
                d->next->prev = d->prev;
                // The head must move on before its datum is freed, or the pair would point at
                // released memory.
                if (pair->ffxd0 == d)
                    pair->ffxd0 = d->next;
            }
            // Made a ring of one again, so that its links no longer reach the neighbours that
            // stay.
            d->next = d->prev = d;
            nux_db_ffxdl(&d);
        }
        // A pair that had no data to begin with is dropped here too.
        if (pair->ffxd0)
            continue;
        if (pair->next == pair) {
            handle->fafbxd0 = nullptr;
        } else {
            pair->prev->next = pair->next;
            pair->next->prev = pair->prev;
            if (handle->fafbxd0 == pair)
                handle->fafbxd0 = pair->next;
        }
        pair->next = pair->prev = pair;
        nux_db_fAfBxd(&pair);
    }
}

// Needed before the first use, since growing and freeing both decide by cap whether arrays exist.
void nux_ffxpts_init(NUX_FFXPTS *pts)
{
    if (pts)
        *pts = NUX_FFXPTS{0, 0, nullptr, nullptr, nullptr};
}

void nux_ffxpts_free(NUX_FFXPTS *pts)
{
    // Freeing twice does nothing the second time, because cap is zero by then. The count n is kept
    // for ffxd_grow, so a list used again after a free needs nux_ffxpts_init or n set to 0.
    if (!pts || pts->cap <= 0)
        return;
    nux_dal_mem(reinterpret_cast<void **>(&pts->P), 3 * pts->cap * (int)sizeof(double));
    nux_dal_mem(reinterpret_cast<void **>(&pts->D), 3 * pts->cap * (int)sizeof(double));
    nux_dal_mem(reinterpret_cast<void **>(&pts->id), pts->cap * (int)sizeof(int));
    pts->P = pts->D = nullptr;
    pts->id = nullptr;
    pts->cap = 0;
}

// The first match in list order wins. The bound 1e-12 is the square of the distance 1e-6.
int nux_ffxpts_find(const NUX_FFXPTS *pts, const double *P)
{
    if (!pts || !P)
        return -1;
    for (int i = 0; i < pts->n; ++i)
        if (ffxd_d2(pts->P + 3 * i, P) < 1e-12)
            return i;
    return -1;
}

// Does not reset the list, so calls for several pairs gather their distinct points together.
// Directions and ids are stored as zero.
void nux_pts_fAfBxd(const NUX_FAFBXD *pair, NUX_FFXPTS *pts)
{
    if (!pair || !pts || !pair->ffxd0)
        return;
    const NUX_FFXD *d = pair->ffxd0;
    do {
        if (nux_ffxpts_find(pts, d->P1) < 0) {
            ffxd_slot(pts, d->P1, nullptr, 0);
            ++pts->n;
        }
        d = d->next;
    } while (d && d != pair->ffxd0);
}

void nux_list_PTVid(const NUX_FAFBXD *pair, NUX_FFXPTS *pts)
{
    if (!pts)
        return;
    // Only the count is reset; the arrays are kept and filled again.
    pts->n = 0;
    if (!pair || !pair->ffxd0)
        return;
    const bool flip = ffxd_flip(pair->fA) != ffxd_flip(pair->fB);
    const NUX_FFXD *d = pair->ffxd0;
    do {
        const double D[3] = {flip ? -d->P2[0] : d->P2[0], flip ? -d->P2[1] : d->P2[1], flip ? -d->P2[2] : d->P2[2]};
        // Where several data share a point, the first in the ring settles both the direction and
        // the id.
        if (nux_ffxpts_find(pts, d->P1) < 0) {
            ffxd_slot(pts, d->P1, D, nux_ffxd_vid(d, 0));
            ++pts->n;
        }
        d = d->next;
    } while (d && d != pair->ffxd0);
}

// Calls for neighbouring pieces must share pts and counter, or their common end would get two ids.
// With the counter at 7, two new ends get 8 and 9; a closed piece gets 8 twice, as its start is
// listed before its end is looked up.
int nux_xff_Vid_calc(double a, double b, nux_ffx_eval_fn eval, void *data, NUX_FFXPTS *pts, int *counter,
                     int *id0, int *id1)
{
    if (!eval || !pts || !counter)
        return 0;
    int ids[2] = {0, 0};
    const double ts[2] = {a, b};
    for (int e = 0; e < 2; ++e) {
        double P[3] = {0, 0, 0}, T[3] = {0, 0, 0};
        eval(ts[e], data, P, T);
        // A piece run from larger to smaller parameter goes against the evaluator's tangent, so
        // the stored direction is negated.
        if (a > b)
            for (double &x : T)
                x = -x;
        const int at = nux_ffxpts_find(pts, P);
        if (at >= 0) {
            ids[e] = pts->id[at];
            continue;
        }
        ids[e] = ++*counter;
        ffxd_slot(pts, P, T, ids[e]);
        ++pts->n;
    }
    if (id0)
        *id0 = ids[0];
    if (id1)
        *id1 = ids[1];
    return ids[1];
}

NUX_FFXDL *nux_ffxdl_add_bs(NUX_SPLINE *bs, NUX_SPLINE *bsA, NUX_SPLINE *bsB, int V_id0, int V_id1, int ff_tan0,
                            int ff_tan1, int lhs, int rhs, int gcon, double e_tol, double peA_tol, double peB_tol,
                            NUX_FFXDL **list)
{
    if (!list)
        return nullptr;
    // The initialiser below is positional and must follow the field order of NUX_FFXDL.
    auto *p = static_cast<NUX_FFXDL *>(nux_al_mem((int)sizeof(NUX_FFXDL)));
    *p = NUX_FFXDL{*list, bs,  bsA,  bsB, V_id0, V_id1, ff_tan0, ff_tan1, lhs, rhs, gcon, e_tol, peA_tol,
                   peB_tol};
    *list = p;
    return p;
}

void nux_db_ffxdl_list(NUX_FFXDL **list)
{
    if (!list)
        return;
    while (*list) {
        NUX_FFXDL *p = *list;
        *list = p->next;
        ffxd_free_piece(&p);
    }
}

// Works from the tail, the piece pushed first, and tries each piece against those already done, in
// both directions. With pieces 1-2, 2-3 and 3-4 pushed in that order, 2-3 is appended to 1-2, then
// 3-4 to 1-3, leaving one piece 1-4.
NUX_FFXDL *nux_ffxdl_reorder(NUX_FFXDL *list)
{
    std::vector<NUX_FFXDL *> all;
    for (NUX_FFXDL *p = list; p; p = p->next)
        all.push_back(p);
    std::vector<NUX_FFXDL *> rest; // processed pieces, head first
    for (size_t i = all.size(); i-- > 0;) {
        NUX_FFXDL *x = all[i];
        bool joined = true;
        while (joined) {
            // A piece that has grown has a new end and may now meet one it failed to meet before,
            // so the scan starts over after each join.
            joined = false;
            for (size_t k = 0; k < rest.size(); ++k) {
                NUX_FFXDL *y = rest[k];
                if (ffxd_continues(x, y)) {
                    rest.erase(rest.begin() + (std::ptrdiff_t)k);
                    ffxd_append(x, &y);
                    joined = true;
                    break;
                }
                if (ffxd_continues(y, x)) {
                    rest.erase(rest.begin() + (std::ptrdiff_t)k);
                    ffxd_append(y, &x);
                    // Here x was appended to y and freed, so the search goes on with y.
                    x = y;
                    joined = true;
                    break;
                }
            }
        }
        rest.insert(rest.begin(), x);
    }
    // The old links may lead to freed pieces, so the whole chain is written anew.
    for (size_t k = 0; k < rest.size(); ++k)
        rest[k]->next = k + 1 < rest.size() ? rest[k + 1] : nullptr;
    return rest.empty() ? nullptr : rest.front();
}

void nux_ffx_tedl_pair(NUX_SPLINE *bs, NUX_SPLINE *bsA, NUX_SPLINE *bsB, const double *tolA, const double *tolB,
                       int gcon, int V_id0, int V_id1, int ff_tan0, int ff_tan1, const int *sidesA,
                       const int *sidesB, int at_head, NUX_TEDL **listA, NUX_TEDL **listB)
{
    if (!listA || !listB)
        return;
    NUX_CURVE *e3 = bs ? nux_crv_bs(bs) : nullptr;
    NUX_CURVE *eA = bsA ? nux_crv_bs(bsA) : nullptr;
    NUX_CURVE *eB = bsB ? nux_crv_bs(bsB) : nullptr;
    NUX_TEDGE *ta = nux_bld_te(nullptr, nullptr, nullptr, e3, tolA[0], 0, gcon, 0, eA, tolA[1], nullptr);
    NUX_TEDGE *tb = nux_bld_te(nullptr, nullptr, nullptr, nullptr, tolB[0], 0, gcon, 0, eB, tolB[1], ta);
    // The first edge existed before its twin, so its link can only be set now.
    ta->twin = tb;
    // Built before the first record: last in the ring, or made the first.
    NUX_TEDL *ra = nux_bld_tedl_data(*listA, nullptr, V_id0, V_id1, ta, ff_tan0, ff_tan1, sidesA[0], sidesA[1]);
    NUX_TEDL *rb = nux_bld_tedl_data(*listB, nullptr, V_id0, V_id1, tb, ff_tan0, ff_tan1, sidesB[0], sidesB[1]);
    // Both lists get their record at the same place, which keeps the records of twin edges in
    // step. Without at_head the list pointer moves only if the list was empty.
    if (at_head || !*listA)
        *listA = ra;
    if (at_head || !*listB)
        *listB = rb;
}

void nux_ffxdl_to_tedl(NUX_FFXDL **list, NUX_TEDL **listA, NUX_TEDL **listB)
{
    if (!list || !listA || !listB)
        return;
    // Pieces pushed as 1, 2, 3 lie on the list as 3, 2, 1; filing each at the head brings them
    // back to 1, 2, 3 unless joining changed them.
    while (*list) {
        NUX_FFXDL *p = *list;
        *list = p->next;
        const double tolA[2] = {p->e_tol, p->peA_tol}, tolB[2] = {p->e_tol, p->peB_tol};
        const int sidesA[2] = {p->lhs, p->rhs}, sidesB[2] = {-p->lhs, -p->rhs};
        nux_ffx_tedl_pair(p->bs, p->bsA, p->bsB, tolA, tolB, p->gcon, p->V_id0, p->V_id1, p->ff_tan0, p->ff_tan1,
                          sidesA, sidesB, 1, listA, listB);
        // The trimming edges own the splines now, and nulling the pointers keeps ffxd_free_piece
        // from deleting them.
        p->bs = p->bsA = p->bsB = nullptr;
        ffxd_free_piece(&p);
    }
}

} // extern "C"
