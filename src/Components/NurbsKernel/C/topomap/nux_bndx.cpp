// Crossing records of curves with a face's boundaries: rings ordered along
// the curve, merged with tolerances on the curve's parameter.
#include "NurbsKernel/C/topomap/nux_bndx.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_ptface.h"

namespace {

// The record comes back zeroed, or null when no memory is left. Zero in from and to means overlap
// to the merges, so a builder has to set both.
NUX_2CVXBND *bndx_alloc()
{
    NUX_2CVXBND *r = static_cast<NUX_2CVXBND *>(nux_al_mem(static_cast<int>(sizeof(NUX_2CVXBND))));
    if (r)
        std::memset(r, 0, sizeof(NUX_2CVXBND));
    return r;
}

// Frees the one record without unlinking it. Neighbours still point at it, so a caller rebuilds
// the links with bndx_ring or drops the whole ring. The local copy is needed because nux_dal_mem
// takes the address of a void pointer.
void bndx_free(NUX_2CVXBND *r)
{
    void *b = r;
    nux_dal_mem(&b, static_cast<int>(sizeof(NUX_2CVXBND)));
}

// The records of a ring from its head, in order.
std::vector<NUX_2CVXBND *> bndx_vec(NUX_2CVXBND *ring)
{
    // The vector is a snapshot, so callers may free or relink records while they go through it.
    // The walk ends at the head or at a null next, and a null ring gives an empty vector.
    std::vector<NUX_2CVXBND *> v;
    for (NUX_2CVXBND *r = ring; r;) {
        v.push_back(r);
        r = r->next;
        if (r == ring)
            break;
    }
    return v;
}

// Links the records into a ring in this order; the head or null.
NUX_2CVXBND *bndx_ring(const std::vector<NUX_2CVXBND *> &v)
{
    // Adding n before subtracting 1 keeps the unsigned index from wrapping at i = 0. With three
    // records, the first gets the third as prev and the third gets the first as next; a single
    // record points at itself.
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        v[i]->next = v[(i + 1) % n];
        v[i]->prev = v[(i + n - 1) % n];
    }
    return n ? v[0] : nullptr;
}

// The head's prev is the tail, so appending needs no walk. Order along the curve is not checked
// here; the caller appends in the order it wants.
void bndx_append(NUX_2CVXBND **ring, NUX_2CVXBND *r)
{
    if (!*ring) {
        r->next = r->prev = r;
        *ring = r;
        return;
    }
    NUX_2CVXBND *last = (*ring)->prev;
    r->prev = last;
    r->next = *ring;
    last->next = r;
    (*ring)->prev = r;
}

// bndx_clean sets 5 on a record at the start or end of the curve. The merges below use this test
// to carry that mark over to whichever record survives.
bool bndx_five(int k) { return k == 5 || k == -5; }

// A null src fills the target with zeros, so optional points may be left out by the caller.
void bndx_set(double *dst, const double *src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = src ? src[i] : 0.0;
}

} // namespace

extern "C" {

// from and to hold the kind of the stretch before and after the record along the curve. Kind 0 is
// an overlap with the boundary, so an overlap is a pair of neighbours: the first has to = 0, the
// second from = 0. Points are copied in, while face and te are only referenced. Without a ring the
// record is linked to itself; with one it goes to the tail, unsorted.
NUX_2CVXBND *nux_bld_2cvxbnd(NUX_2CVXBND **ring, NUX_FACE *face, NUX_TEDGE *te, double t, const double *P, double pt,
                             const double *uv, double e_t, const double *eP, double pe_t, const double *pe_uv,
                             double tw_pe_t, const double *tw_uv, double dist, double pdist, int from, int to,
                             int via2d)
{
    NUX_2CVXBND *r = bndx_alloc();
    if (!r)
        return nullptr;
    r->face = face;
    r->te = te;
    r->t = t;
    bndx_set(r->P, P, 3);
    r->pt = pt;
    bndx_set(r->uv, uv, 2);
    r->e_t = e_t;
    bndx_set(r->eP, eP, 3);
    r->pe_t = pe_t;
    bndx_set(r->pe_uv, pe_uv, 2);
    r->tw_pe_t = tw_pe_t;
    bndx_set(r->tw_uv, tw_uv, 2);
    r->dist = dist;
    r->pdist = pdist;
    r->from = from;
    r->to = to;
    r->via2d = via2d;
    if (ring)
        bndx_append(ring, r);
    else
        r->next = r->prev = r;
    return r;
}

// Frees the records but not the faces and edges they refer to. The snapshot is taken first because
// a record's next cannot be read once it is freed.
void nux_db_2cvxbnd(NUX_2CVXBND **ring)
{
    if (!ring)
        return;
    for (NUX_2CVXBND *r : bndx_vec(*ring))
        bndx_free(r);
    *ring = nullptr;
}

NUX_2CVXBND *nux_2cvxbnd_copy(const NUX_2CVXBND *rec, NUX_2CVXBND **ring)
{
    if (!rec)
        return nullptr;
    NUX_2CVXBND *r = bndx_alloc();
    if (!r)
        return nullptr;
    std::memcpy(r, rec, sizeof(NUX_2CVXBND));
    // The memcpy also brought the source's links. Without this reset the copy would point into the
    // source's ring.
    r->next = r->prev = r;
    if (ring)
        bndx_append(ring, r);
    return r;
}

NUX_2CVXBND *nux_2cvxbnd_list_copy(const NUX_2CVXBND *ring)
{
    NUX_2CVXBND *out = nullptr;
    // Appending at the tail keeps the source order. A copy that fails for lack of memory is
    // skipped, which makes the result shorter than the source.
    for (NUX_2CVXBND *r : bndx_vec(const_cast<NUX_2CVXBND *>(ring)))
        nux_2cvxbnd_copy(r, &out);
    return out;
}

// Inserts the new record between prev and next, which must be neighbours. Passing the same record
// for both turns a ring of one into a ring of two.
NUX_CVXBND *nux_bld_cvxbnd(NUX_CVXBND *next, NUX_CVXBND *prev, double t, double te_t, NUX_TEDGE *te, double dist,
                           int seg)
{
    NUX_CVXBND *r = static_cast<NUX_CVXBND *>(nux_al_mem(static_cast<int>(sizeof(NUX_CVXBND))));
    if (!r)
        return nullptr;
    std::memset(r, 0, sizeof(NUX_CVXBND));
    r->t = t;
    r->te_t = te_t;
    r->te = te;
    r->dist = dist;
    r->seg = seg;
    r->bnd = nullptr;
    // One neighbour alone is not enough to insert, so the one given is left untouched and the new
    // record stands on its own.
    if (!next || !prev) {
        // A missing neighbour closes the ring on the record itself.
        r->next = r->prev = r;
        return r;
    }
    r->next = next;
    r->prev = prev;
    prev->next = r;
    next->prev = r;
    return r;
}

void nux_dbl_cvxbnd(NUX_CVXBND **ring)
{
    if (!ring || !*ring)
        return;
    NUX_CVXBND *first = *ring, *r = first;
    do {
        // next has to be read before the record is freed. first is used afterwards only as an
        // address to compare with.
        NUX_CVXBND *nx = r->next;
        // Each record owns its bnd, which therefore goes before the record itself.
        if (r->bnd)
            nux_db_bnd(&r->bnd);
        void *b = r;
        nux_dal_mem(&b, static_cast<int>(sizeof(NUX_CVXBND)));
        r = nx;
    } while (r && r != first);
    *ring = nullptr;
}

// Turns a length in space into a step of the curve's parameter, using the speed V of the curve on
// the surface at t. With tol = 0.001 and V = 2 the result is 0.0005. When an evaluation fails or
// an input is missing, tol comes back unchanged.
double nux_3d_tol_to_pcrv_tol(double t, double tol, void *pcrv, NUX_SURFACE *srf)
{
    double uv[3], d[3], S[3], Su[3], Sv[3];
    if (!pcrv || !srf || nux_eval1_1(t, pcrv, uv, d) < 0 || nux_eval2_1(uv[0], uv[1], srf, S, Su, Sv) < 0)
        return tol;
    double V2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        // Chain rule: the space velocity is u' times Su plus v' times Sv.
        const double x = d[0] * Su[i] + d[1] * Sv[i];
        V2 += x * x;
    }
    const double V = std::sqrt(V2);
    // The cap of 100 keeps the quotient bounded where the curve nearly stands still, as at a pole.
    // With tol = 0.001 and V = 0.000001 the limit 100 V is 0.0001, below tol, so 100 is returned.
    return tol <= 100.0 * V ? tol / V : 100.0;
}

// Finds one parameter-plane tolerance for the whole curve, so the fastest place on the surface
// decides. fail is optional; when it is set to 1, the returned value is tol itself, raised to
// NUX_tol_machsqrt if smaller.
double nux_2cvxbnd_set_2d_tol(void *pcrv, NUX_SURFACE *srf, double tol, int *fail)
{
    const double fallback = std::fmax(tol, NUX_tol_machsqrt);
    double dom[2];
    if (fail)
        *fail = 0;
    if (!pcrv || !srf || nux_dim(pcrv) != 2 || nux_domain(pcrv, dom) != 0) {
        if (fail)
            *fail = 1;
        return fallback;
    }
    double worst = 0.0;
    // Eleven evenly spaced samples, both ends included. A sample that cannot be evaluated is
    // skipped; if none can, worst stays 0 and the fallback below applies.
    for (int i = 0; i <= 10; ++i) {
        double uv[3], S[3], Su[3], Sv[3];
        if (nux_eval1_0(dom[0] + (dom[1] - dom[0]) * i / 10.0, pcrv, uv) < 0 ||
            nux_eval2_1(uv[0], uv[1], srf, S, Su, Sv) < 0)
            continue;
        double s = 0.0;
        for (int k = 0; k < 3; ++k)
            s += Su[k] * Su[k] + Sv[k] * Sv[k];
        // The root of this sum bounds how far a unit step in the plane, in whatever direction,
        // moves the surface point to first order. With Su of length 3 and Sv of length 4 the bound
        // is 5, so tol = 0.01 becomes 0.002.
        worst = std::fmax(worst, s);
    }
    const double r = std::sqrt(worst);
    // A surface that hardly moves at the samples gives no usable scale, and dividing by r would
    // blow the tolerance up.
    if (r < NUX_tol_machsqrt) {
        if (fail)
            *fail = 1;
        return fallback;
    }
    return std::fmax(tol / r, NUX_tol_machsqrt);
}

// Moves the boundary side of a record exactly onto an end of its edge when it is close to one. The
// curve's own values t, P, pt and uv stay as they are. Nothing changes without an edge or a pedge,
// or when their domains cannot be read.
void nux_2cvxbnd_snap_to_vertex(NUX_2CVXBND *rec, double tol)
{
    NUX_TEDGE *te = rec ? rec->te : nullptr;
    void *E = te ? nux_edge_of_te(te) : nullptr;
    double ed[2], pd[2];
    if (!E || !te->pedge || nux_domain(E, ed) != 0 || nux_domain(te->pedge, pd) != 0)
        return;
    const double near = 10.0 * NUX_tol_knot;
    for (int end = 0; end < 2; ++end) {
        // With revedge 0, edge end 0 pairs with pd[0]; with revedge set it pairs with pd[1], and
        // edge end 1 then pairs with pd[0].
        const double e = ed[end];
        // The pedge end at that vertex: the same end, or the other with revedge.
        const double p = (end == 0) == (te->revedge == 0) ? pd[0] : pd[1];
        double X[4];
        if (nux_eval1_0(e, E, X) < 0)
            return;
        const double dx = rec->eP[0] - X[0], dy = rec->eP[1] - X[1], dz = rec->eP[2] - X[2];
        // One of three tests is enough: the edge parameter, the pedge parameter, or the distance
        // in space, compared squared to avoid a root.
        const bool hit = std::fabs(rec->e_t - e) <= near || std::fabs(rec->pe_t - p) <= near ||
                         dx * dx + dy * dy + dz * dz <= tol * tol;
        if (!hit)
            continue;
        double w[3];
        rec->e_t = e;
        bndx_set(rec->eP, X, 3);
        rec->pe_t = p;
        if (nux_eval1_0(p, te->pedge, w) >= 0)
            bndx_set(rec->pe_uv, w, 2);
        NUX_TEDGE *tw = te->twin;
        double td[2];
        if (tw && tw->pedge && nux_domain(tw->pedge, td) == 0) {
            // The twin has its own revedge, so its end at the same vertex is worked out separately
            // and may be the opposite one.
            const double q = (end == 0) == (tw->revedge == 0) ? td[0] : td[1];
            rec->tw_pe_t = q;
            if (nux_eval1_0(q, tw->pedge, w) >= 0)
                bndx_set(rec->tw_uv, w, 2);
        }
        // The start is tested first and a hit ends the search, so on an edge shorter than tol the
        // start wins.
        return;
    }
}

// Puts a single crossing into a ring sorted by pt. The function takes the record over: it is
// either linked in or freed, and *recp is null afterwards. Two records count as the same place
// when their pt differ by at most e.
void nux_2cvxbnd_mrg_cross(NUX_2CVXBND **recp, NUX_2CVXBND **ring, double e)
{
    if (!recp || !*recp || !ring)
        return;
    NUX_2CVXBND *rec = *recp;
    *recp = nullptr;
    // Cuts the record out of whatever it was linked to, so an empty ring can take it as it is.
    rec->next = rec->prev = rec;
    if (!*ring) {
        *ring = rec;
        return;
    }
    std::vector<NUX_2CVXBND *> v = bndx_vec(*ring);
    NUX_2CVXBND *first = v.front();
    if (rec->pt < first->pt - e) {
        v.insert(v.begin(), rec);
        *ring = bndx_ring(v);
        return;
    }
    if (std::fabs(rec->pt - first->pt) <= e) {
        // On a tie in pdist the ring's record stays. It still takes the end mark 5 from the record
        // about to be freed, so the merge does not lose the fact that the curve ends here.
        if (!(rec->pdist < first->pdist)) {
            if (bndx_five(rec->from))
                first->from = rec->from;
            if (bndx_five(rec->to))
                first->to = rec->to;
            bndx_free(rec);
        } else {
            // If the old head began an overlap, its replacement must begin it too; otherwise the
            // record closing that overlap would have no start.
            if (first->to == 0)
                rec->to = 0;
            if (bndx_five(first->from))
                rec->from = first->from;
            v[0] = rec;
            bndx_free(first);
            *ring = bndx_ring(v);
        }
        return;
    }
    size_t i = 0;
    // Stops at the first record that is not clearly before rec. With e = 0.01 and rec at 0.5, a
    // record at 0.48 is passed and one at 0.495 is taken as the candidate.
    while (i < v.size() && v[i]->pt < rec->pt - e)
        ++i;
    if (i == v.size()) {
        v.push_back(rec);
        *ring = bndx_ring(v);
        return;
    }
    NUX_2CVXBND *R = v[i];
    if (std::fabs(R->pt - rec->pt) <= e) {
        // The closer record replaces R in its slot and inherits R's kinds, so an overlap that
        // starts or ends at R stays closed. Only an end mark of its own is kept instead.
        if (R->pdist > rec->pdist) {
            if (!bndx_five(rec->from))
                rec->from = R->from;
            if (!bndx_five(rec->to))
                rec->to = R->to;
            v[i] = rec;
            bndx_free(R);
            *ring = bndx_ring(v);
        } else {
            if (bndx_five(rec->from))
                R->from = rec->from;
            if (bndx_five(rec->to))
                R->to = rec->to;
            bndx_free(rec);
        }
        return;
    }
    // R now lies beyond rec by more than e. A nonzero from says the stretch before R is no
    // overlap, so a crossing may stand there.
    if (R->from != 0) {
        v.insert(v.begin() + static_cast<long>(i), rec);
        *ring = bndx_ring(v);
    } else {
        bndx_free(rec); // inside an overlap of the ring
    }
}

// Merges an overlap, given as a ring of two records S and F in curve order, into a sorted ring.
// Both records are taken over. A single record is refused and stays with the caller, since *pair
// is not cleared in that case.
void nux_2cvxbnd_mrg_ovlp(NUX_2CVXBND **pair, NUX_2CVXBND **ring, double e0, double e1)
{
    if (!pair || !*pair || !ring)
        return;
    NUX_2CVXBND *S = *pair, *F = S->next;
    if (!F || F == S)
        return; // a single record is no overlap
    *pair = nullptr;
    F->next = S;
    S->prev = F;
    if (!*ring) {
        *ring = bndx_ring({S, F});
        return;
    }
    std::vector<NUX_2CVXBND *> v = bndx_vec(*ring);
    // L becomes the last record clearly before S, G the first clearly after F; -1 means there is
    // none. Each end is compared with its own tolerance.
    long L = -1, G = -1;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i]->pt < S->pt - e0)
            L = static_cast<long>(i);
        if (G < 0 && v[i]->pt > F->pt + e1)
            G = static_cast<long>(i);
    }
    // The whole ring lies within the new overlap, so the pair replaces it.
    if (L < 0 && G < 0) {
        for (NUX_2CVXBND *r : v)
            bndx_free(r);
        *ring = bndx_ring({S, F});
        return;
    }
    // Everything between L and G goes, whatever it is.
    const long lo = L + 1, hi = G < 0 ? static_cast<long>(v.size()) : G;
    // Take a ring with an overlap from 0.3 to 0.5 and a new one from 0.4 to 0.7. L is the record
    // at 0.3 and there is no G, so the record at 0.5 is freed here. S is then dropped because the
    // record at 0.3 has to = 0, and one overlap from 0.3 to 0.7 is left.
    for (long i = lo; i < hi; ++i)
        bndx_free(v[static_cast<size_t>(i)]);
    std::vector<NUX_2CVXBND *> out(v.begin(), v.begin() + lo);
    if (L >= 0 && v[static_cast<size_t>(L)]->to == 0)
        bndx_free(S); // an overlap of the ring continues into this one
    else
        out.push_back(S);
    // The mirror case: G closes an overlap that is already running at F, so the joined overlap
    // ends at G and F is not needed.
    if (G >= 0 && v[static_cast<size_t>(G)]->from == 0)
        bndx_free(F);
    else
        out.push_back(F);
    out.insert(out.end(), v.begin() + hi, v.end());
    *ring = bndx_ring(out);
}

// Merges a whole ring into another, one crossing or one overlap at a time, and leaves *new_ring
// null. An empty target takes the new ring over unchanged, without tolerance checks.
void nux_mrg_2cvxbnd(NUX_2CVXBND **new_ring, NUX_2CVXBND **ring, void *pcrv, NUX_SURFACE *srf, double tol)
{
    if (!new_ring || !*new_ring || !ring)
        return;
    if (!*ring) {
        *ring = *new_ring;
        *new_ring = nullptr;
        return;
    }
    std::vector<NUX_2CVXBND *> v = bndx_vec(*new_ring);
    *new_ring = nullptr;
    // The tolerance is worked out at each record's own pt, because the curve's speed on the
    // surface varies along it. Without a pcrv, tol is used directly.
    auto ptol = [&](const NUX_2CVXBND *r) { return pcrv ? nux_3d_tol_to_pcrv_tol(r->pt, tol, pcrv, srf) : tol; };
    for (size_t i = 0; i < v.size(); ++i) {
        NUX_2CVXBND *r = v[i];
        if (r->to != 0) {
            // Computed before the merge, which may free the record.
            const double e = ptol(r);
            nux_2cvxbnd_mrg_cross(&r, ring, e);
            continue;
        }
        // An overlap start at the very end has no closing record, so it cannot be merged as a
        // pair.
        if (i + 1 == v.size()) {
            bndx_free(r);
            continue;
        }
        // Stepping i here uses up the closing record, so the loop does not take it for a crossing
        // next.
        NUX_2CVXBND *f = v[++i];
        const double e0 = ptol(r), e1 = ptol(f);
        // nux_2cvxbnd_mrg_ovlp finds the second record through next, so the two are first cut out
        // of their old ring and linked to each other.
        r->next = f;
        f->prev = r;
        f->next = r;
        r->prev = f;
        nux_2cvxbnd_mrg_ovlp(&r, ring, e0, e1);
    }
}

// Decides for each stretch between neighbours whether it runs inside the face (1) or not (-1), and
// writes that to both of its ends. Overlaps are left alone, as are the first record's from and the
// last one's to. Returns -1 for fewer than two records, -2 when some stretch stayed undecided,
// otherwise 0.
int nux_2cvxbnd_set_to_from(NUX_2CVXBND *ring, void *pcrv, NUX_FACE *face)
{
    if (!ring || ring->next == ring || !ring->next)
        return -1;
    int result = 0;
    const std::vector<NUX_2CVXBND *> v = bndx_vec(ring);
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        NUX_2CVXBND *Q = v[i], *R = v[i + 1];
        if (Q->to == 0)
            continue;
        // A second or third point is tried only when the one before gave no clear answer. With Q
        // at 0.2 and R at 0.6, the weight 0.75 tests the point at 0.3.
        double f[3] = {0.5, 0.75, 0.25}; // weights of Q
        // For these kinds the tests lean towards one record: 0.9 samples close to Q, 0.1 close to
        // R.
        if (Q->from == -3) {
            f[0] = 0.9;
            f[1] = 0.7;
            f[2] = 0.3;
        } else if (R->to == 3) {
            f[0] = 0.1;
            f[1] = 0.3;
            f[2] = 0.7;
        }
        int kind = 0;
        for (double w : f) {
            double uv[3];
            if (!pcrv || !face || nux_eval1_0(w * Q->pt + (1.0 - w) * R->pt, pcrv, uv) < 0)
                continue;
            int doubt = 0;
            const int a = nux_bnd_active(uv[0], uv[1], face->ob, &doubt);
            // A failed or doubtful answer proves neither side, so the next weight is tried.
            if (a < 0 || doubt)
                continue;
            kind = a > 0 ? 1 : -1;
            break;
        }
        // An undecided stretch counts as outside, and the loop goes on so that the others still
        // get their kinds.
        if (kind == 0) {
            kind = -1;
            result = -2;
        }
        Q->to = kind;
        R->from = kind;
    }
    return result;
}

} // extern "C"

// ---- Crossings of a curve pair with one trimming edge ----

namespace {

// Filled in where a record has no value to give, such as the edge parameter of a singular edge or
// the twin's values when there is no twin.
const double kBndxMissing = 99999.0;

double bndx_d(const double *a, const double *b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(s);
}

// The object as a curve: itself, or a curve holding a copy of a spline
// (kept in *tmp for the caller to delete).
NUX_CURVE *bndx_curve(void *obj, NUX_CURVE **tmp)
{
    *tmp = nullptr;
    if (!obj)
        return nullptr;
    // *tmp stays null here, so the caller does not delete a curve that was only lent to it.
    if (nux_id_object(obj) == NUX_CURVE_ID)
        return static_cast<NUX_CURVE *>(obj);
    if (nux_id_object(obj) != NUX_SPLINE_ID)
        return nullptr;
    NUX_SPLINE *cp = static_cast<NUX_SPLINE *>(nux_copy(obj));
    *tmp = cp ? nux_crv_bs(cp) : nullptr;
    return *tmp;
}

// Quick refusal before the costly intersection: the boxes miss each other when one axis shows a
// gap wider than w. With w = 0.1, a starting at 2.0 and b ending at 1.8 are apart, as 2.0 exceeds
// 1.9.
bool bndx_boxes_meet(void *a, void *b, double w, int dim)
{
    double amin[3], amax[3], bmin[3], bmax[3];
    if (nux_box_get(a, amin, amax) != 0 || nux_box_get(b, bmin, bmax) != 0)
        return true; // no box to refuse on
    for (int i = 0; i < dim; ++i)
        if (amin[i] > bmax[i] + w || bmin[i] > amax[i] + w)
            return false;
    return true;
}

std::vector<NUX_CCXD_EPS *> bndx_xvec(NUX_XCC_HEADER *h)
{
    std::vector<NUX_CCXD_EPS *> v;
    for (NUX_CCXD_EPS *r = h->ccxd0; r;) {
        v.push_back(r);
        r = r->next;
        if (r == h->ccxd0)
            break;
    }
    return v;
}

void bndx_xset(NUX_XCC_HEADER *h, const std::vector<NUX_CCXD_EPS *> &v)
{
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        v[i]->next = v[(i + 1) % n];
        v[i]->prev = v[(i + n - 1) % n];
    }
    h->ccxd0 = n ? v[0] : nullptr;
}

// Linking the record to itself first limits the free to this one record. Its old neighbours are
// relinked later by bndx_xset.
void bndx_xfree(NUX_CCXD_EPS *r)
{
    r->next = r->prev = r;
    nux_db_ccxd_eps(&r);
}

// The kind of a record end at the trimming edge's ends: -4 / 4 (-6 / 6
// when it was 5) at the start / end of curve 2.
int bndx_vertex_kind(int k, double t2, const double *d)
{
    // An overlap kind must survive, since later steps find pairs by it.
    if (k == 0)
        return 0;
    // Kind 5 at a vertex becomes 6 in magnitude, so one number says that the curve's end and the
    // edge's end meet here.
    if (std::fabs(t2 - d[0]) <= NUX_tol_machsqrt)
        return k == 5 ? -6 : -4;
    if (std::fabs(t2 - d[1]) <= NUX_tol_machsqrt)
        return k == 5 ? 6 : 4;
    return k;
}

// Reduces the run of records at one end whose kind at that end has
// magnitude above 4 (lead: their from) to one record.
void bndx_reduce_run(std::vector<NUX_CCXD_EPS *> &v, bool lead, double eps)
{
    // One piece of code serves both ends of the list: kind picks from or to, and at counts
    // positions from the chosen end inwards.
    auto kind = [&](NUX_CCXD_EPS *r) -> int & { return lead ? r->from : r->to; };
    const size_t n = v.size();
    size_t len = 0;
    while (len < n && std::abs(kind(v[lead ? len : n - 1 - len])) > 4)
        ++len;
    if (len == 0)
        return;
    auto at = [&](size_t i) { return v[lead ? i : n - 1 - i]; };
    // len stands for nothing picked yet. A record of magnitude 6 with the smallest dist is
    // preferred; then the smallest dist below 10 eps; failing both, the outermost record.
    size_t pick = len;
    for (size_t i = 0; i < len; ++i)
        if (std::abs(kind(at(i))) == 6 && (pick == len || at(i)->dist < at(pick)->dist))
            pick = i;
    if (pick == len) {
        for (size_t i = 0; i < len; ++i)
            if (at(i)->dist < 10.0 * eps && (pick == len || at(i)->dist < at(pick)->dist))
                pick = i;
        if (pick == len)
            pick = 0;
    }
    NUX_CCXD_EPS *keep = at(pick);
    // A surviving 6 or -6 falls back to 5, so past this point the end kind of the curve has one
    // form.
    kind(keep) = 5;
    // With a run of three in a list of four and the second picked, the third is freed and the kept
    // record becomes the neighbour of the fourth. Its inner side must then agree with what the
    // fourth says about the stretch between them.
    if (pick + 1 < len && len < n) {
        // Records of the run followed it: it takes over what comes after.
        NUX_CCXD_EPS *after = at(len);
        if (lead)
            keep->to = after->from;
        else
            keep->from = after->to;
    }
    std::vector<NUX_CCXD_EPS *> out;
    for (size_t i = 0; i < n; ++i) {
        NUX_CCXD_EPS *r = v[i];
        const size_t from_end = lead ? i : n - 1 - i; // position counted from that end
        if (from_end < len && r != keep)
            bndx_xfree(r);
        else
            out.push_back(r);
    }
    v = out;
}

// Cleans an intersection of curve 1 (domain c) with curve 2 (domain d) at
// tolerance eps; sd the seam rule of a closed curve 2.
void bndx_clean(NUX_XCC_HEADER *h, const double *c, const double *d, double eps, int sd)
{
    // The steps build on each other: seam duplicates go first, then neighbours are made to agree
    // about overlaps, then end kinds are set, and runs and tiny overlaps are reduced last. The
    // list is worked on as a vector and written back at the end.
    std::vector<NUX_CCXD_EPS *> v = bndx_xvec(h);
    void *c1 = h->crvA, *c2 = h->crvB;
    if (sd != 0) {
        double Q[4];
        if (nux_eval1_0(d[0], c2, Q) >= 0) {
            const double ref = sd == 1 ? d[0] : d[1];
            std::vector<NUX_CCXD_EPS *> out;
            for (NUX_CCXD_EPS *r : v) {
                const int dim = nux_dim(c2) < 3 ? nux_dim(c2) : 3;
                // On a closed curve 2 the same place can turn up at both ends of its domain. For d
                // from 0 to 10 and sd = 1, a record at the seam with t = 0 is dropped and one with
                // t = 10 stays.
                if (bndx_d(r->B, Q, dim) <= NUX_tol_machsqrt && std::fabs(r->t - ref) <= 0.1 * (d[1] - d[0]))
                    bndx_xfree(r);
                else
                    out.push_back(r);
            }
            v = out;
        }
    }
    if (v.empty()) {
        h->ccxd0 = nullptr;
        return;
    }
    // Nothing lies before the first record or after the last, so an overlap kind there would have
    // no partner.
    if (v.front()->from == 0)
        v.front()->from = -1;
    if (v.back()->to == 0)
        v.back()->to = -1;
    // Overlap or not between neighbours that disagree.
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        NUX_CCXD_EPS *A = v[i], *B = v[i + 1];
        // One side claims an overlap and the other does not, so the geometry is asked below.
        if ((A->to == 0) == (B->from == 0))
            continue;
        bool both = true;
        // Two inner points of the stretch must both lie within eps of curve 2. The interpolated t
        // is only the start value of the closest-point search.
        for (double w : {0.67, 0.33}) {
            const double s = w * A->s + (1 - w) * B->s;
            double t = w * A->t + (1 - w) * B->t;
            double P[4], Q[4];
            const bool ok = s >= c[0] - NUX_tol_machsqrt && s <= c[1] + NUX_tol_machsqrt &&
                            t >= d[0] - NUX_tol_machsqrt && t <= d[1] + NUX_tol_machsqrt &&
                            nux_eval1_0(s, c1, P) >= 0 && rma_clspt_crv(c2, P, 10, &t) == 0 &&
                            nux_eval1_0(t, c2, Q) >= 0 && bndx_d(P, Q, nux_dim(c1) < 3 ? nux_dim(c1) : 3) <= eps;
            both = both && ok;
        }
        // Both sides get the same answer, which the pairing of overlaps relies on.
        A->to = B->from = both ? 0 : 1;
    }
    {
        std::vector<NUX_CCXD_EPS *> out;
        // Records with an overlap on both sides mark no boundary of it. Without them, the start of
        // an overlap is followed directly by its end.
        for (NUX_CCXD_EPS *r : v)
            if (r->from == 0 && r->to == 0)
                bndx_xfree(r);
            else
                out.push_back(r);
        v = out;
    }
    for (NUX_CCXD_EPS *r : v) {
        // End marks are set before bndx_vertex_kind runs, because it can only make a 6 out of a 5
        // that is already there.
        if (std::fabs(r->s - c[0]) <= NUX_tol_machsqrt)
            r->from = 5;
        if (std::fabs(r->s - c[1]) <= NUX_tol_machsqrt)
            r->to = 5;
        r->to = bndx_vertex_kind(r->to, r->t, d);
        r->from = bndx_vertex_kind(r->from, r->t, d);
    }
    if (v.size() > 1) {
        bndx_reduce_run(v, true, eps);
        // The survivor carries an end kind on both sides, so it stands for both ends of curve 1
        // and the other records add nothing.
        if (!v.empty() && v.front()->from == 5 && std::abs(v.front()->to) > 4) {
            for (size_t i = 1; i < v.size(); ++i)
                bndx_xfree(v[i]);
            v.erase(v.begin() + 1, v.end());  // not resize: gcc 12 sees bogus bounds in its growing branch
            v.front()->to = 5;
        }
        if (v.size() > 1)
            bndx_reduce_run(v, false, eps);
    }
    // Degenerate overlaps: both ends at one place.
    for (size_t i = 0; i + 1 < v.size();) {
        NUX_CCXD_EPS *A = v[i], *B = v[i + 1];
        double PA[4], PB[4], M[4];
        const int dim = nux_dim(c1) < 3 ? nux_dim(c1) : 3;
        // The middle of the stretch is tested too, so a curve that leaves and returns to the same
        // place is not taken for a point.
        const bool degenerate = A->to == 0 && B->from == 0 && nux_eval1_0(A->s, c1, PA) >= 0 &&
                                nux_eval1_0(B->s, c1, PB) >= 0 && bndx_d(PA, PB, dim) <= eps &&
                                nux_eval1_0(0.5 * (A->s + B->s), c1, M) >= 0 && bndx_d(M, PA, dim) <= 0.5 * eps &&
                                bndx_d(M, PB, dim) <= 0.5 * eps;
        if (!degenerate) {
            ++i;
            continue;
        }
        // The outer kinds decide which record stays. A vertex or curve-end kind wins over a plain
        // one, and when two different such kinds meet, the pair is kept as a short but real
        // overlap.
        const int af = A->from, bt = B->to;
        NUX_CCXD_EPS *drop = nullptr;
        if (af == -4 && bt == -4) {
            // Both records sit at the same vertex, so the closer one stands for it; equal
            // distances keep B.
            drop = B->dist <= A->dist ? A : B;
            NUX_CCXD_EPS *keep = drop == A ? B : A;
            keep->from = keep->to = -4;
        } else if (af == -4 && (bt == 4 || bt == 5)) {
        } else if (af == -4) {
            A->to = -4;
            drop = B;
        } else if (af == 4 && bt == 4) {
            drop = B->dist <= A->dist ? A : B;
            NUX_CCXD_EPS *keep = drop == A ? B : A;
            keep->from = keep->to = 4;
        } else if (af == 4 && (bt == 5 || bt == -4)) {
        } else if (af == 4) {
            A->to = 4;
            drop = B;
        } else if (af == 5 && (bt == 4 || bt == 5 || bt == -4)) {
        } else if (af == 5) {
            // A marks the curve's start and stays, taking over what follows B.
            A->to = bt;
            drop = B;
        } else if (bt == 4 || bt == 5 || bt == -4) {
            // A vertex kind is written to both sides of B; when bt is 5, B takes A's outer kind
            // instead.
            B->from = (bt == 4 || bt == -4) ? bt : af;
            // Only B carries a special kind, so A goes.
            drop = A;
        } else if (B->dist > A->dist) {
            // Neither end is special: the closer record stays and takes the outer kind of the
            // dropped one, so the stretches on both sides keep their meaning.
            A->to = bt;
            drop = B;
        } else {
            B->from = af;
            drop = A;
        }
        if (!drop) {
            ++i;
            continue;
        }
        // The record leaves the vector before it is freed, so no later pass reads it.
        v.erase(v.begin() + static_cast<long>(drop == A ? i : i + 1));
        bndx_xfree(drop);
    }
    // A lone record has no neighbour that could confirm a plain kind, so only vertex and end kinds
    // survive.
    if (v.size() == 1) {
        if (std::abs(v[0]->from) < 4)
            v[0]->from = -1;
        if (std::abs(v[0]->to) < 4)
            v[0]->to = -1;
    }
    bndx_xset(h, v);
}

// The inputs shared by the record builders for one trimming edge; the pointers are borrowed. E is
// null for a singular edge, and one of pcrv and crv may be null. eps is the tolerance in space.
struct BndxCtx {
    NUX_FACE *face;
    NUX_SURFACE *srf;
    NUX_TEDGE *te;
    void *E;
    void *pcrv;
    void *crv;
    double eps;
};

// A crossing record of one cleaned intersection record; null when one of
// its searches failed or its ends disagree.
NUX_2CVXBND *bndx_record(const BndxCtx &x, NUX_CCXD_EPS *r, bool via2d)
{
    double t, pt, uv[3], P[4], e_t, eP[4], pe_t, pe_uv[3], pdist;
    // In the parameter plane A and B are uv points, so the surface gives the space point and the
    // 3D parameters are then found by closest-point searches.
    if (via2d) {
        pt = r->s;
        uv[0] = r->A[0];
        uv[1] = r->A[1];
        pe_t = r->t;
        pe_uv[0] = r->B[0];
        pe_uv[1] = r->B[1];
        pdist = r->dist;
        if (nux_eval2_0(uv[0], uv[1], x.srf, P) < 0)
            return nullptr;
        // The search on the 3D curve starts at pt, as both curves are expected to run with
        // matching parameters; the end test below relies on this too.
        t = pt;
        if (x.crv && rma_clspt_crv(x.crv, P, 12, &t) != 0)
            return nullptr;
        if (x.E) {
            // With revedge the search starts at the negated parameter: a pe_t of 0.3 starts at
            // -0.3.
            e_t = x.te->revedge ? -pe_t : pe_t;
            if (rma_clspt_crv(x.E, P, 12, &e_t) != 0 || nux_eval1_0(e_t, x.E, eP) < 0)
                return nullptr;
        } else {
            e_t = kBndxMissing;
            if (nux_eval2_0(pe_uv[0], pe_uv[1], x.srf, eP) < 0)
                return nullptr;
        }
    } else {
        t = r->s;
        e_t = r->t;
        for (int i = 0; i < 3; ++i) {
            P[i] = r->A[i];
            eP[i] = r->B[i];
        }
        if (rma_pedge_t_at_edge_t(x.te, e_t, &pe_t) != 0 || nux_eval1_0(pe_t, x.te->pedge, pe_uv) < 0)
            return nullptr;
        // The crossing lies near the edge, so the pedge point is a good start for projecting P
        // onto the surface.
        double w[2] = {pe_uv[0], pe_uv[1]};
        if (rma_clspt_srf(x.srf, P, 1, w) < 0)
            return nullptr;
        uv[0] = w[0];
        uv[1] = w[1];
        pt = t;
        if (x.pcrv) {
            if (rma_clspt_crv(x.pcrv, w, 12, &pt) != 0 || nux_eval1_0(pt, x.pcrv, uv) < 0)
                return nullptr;
            double S[4];
            // The point found on pcrv is lifted back to the surface. More than 2 eps away from P,
            // it may be the wrong foot point, so a second search runs; if that fails, the first
            // result stays.
            if (nux_eval2_0(uv[0], uv[1], x.srf, S) >= 0 && bndx_d(S, P, 3) > 2.0 * x.eps) {
                double p2 = pt, uv2[3];
                if (rma_clspt_crv(x.pcrv, w, 0, &p2) == 0 && nux_eval1_0(p2, x.pcrv, uv2) >= 0) {
                    pt = p2;
                    uv[0] = uv2[0];
                    uv[1] = uv2[1];
                }
            }
        }
        pdist = bndx_d(uv, pe_uv, 2);
    }
    // The ends of pcrv and of the 3D curve must agree.
    double a[2];
    if (x.pcrv && x.crv && nux_domain(x.pcrv, a) == 0) {
        // At an end of the domain t and pt must lie within one percent of each other. For a domain
        // from 0 to 10, pt = 0 with t = 10 is refused; a search on a closed curve can land on the
        // wrong end like this.
        const double slack = 0.01 * (a[1] - a[0]);
        for (double end : {a[0], a[1]}) {
            const bool p_at = std::fabs(pt - end) <= NUX_tol_machsqrt, t_at = std::fabs(t - end) <= NUX_tol_machsqrt;
            if ((p_at && std::fabs(t - end) >= slack) || (t_at && std::fabs(pt - end) >= slack))
                return nullptr;
        }
    }
    double tw_t = kBndxMissing, tw_uv[3] = {kBndxMissing, kBndxMissing, 0.0};
    NUX_TEDGE *tw = x.te->twin;
    // The twin's values are set only if both its parameter and its point are found. Otherwise all
    // of them read as missing, so no half-filled set is stored.
    if (x.E && tw && tw->pedge) {
        double q;
        if (rma_pedge_t_at_edge_t(tw, e_t, &q) == 0 && nux_eval1_0(q, tw->pedge, tw_uv) >= 0)
            tw_t = q;
        else
            tw_uv[0] = tw_uv[1] = kBndxMissing;
    }
    return nux_bld_2cvxbnd(nullptr, x.face, x.te, t, P, pt, uv, e_t, eP, pe_t, pe_uv, tw_t, tw_uv, bndx_d(P, eP, 3),
                           pdist, r->from, r->to, via2d ? 1 : 0);
}

// Crossing records of a cleaned intersection, in its order; the header's
// records are freed.
std::vector<NUX_2CVXBND *> bndx_records(const BndxCtx &x, NUX_XCC_HEADER *h, bool via2d)
{
    std::vector<NUX_2CVXBND *> out;
    if (!h)
        return out;
    // A record that cannot be built is left out without regard to its overlap partner, which is
    // why bndx_merge_lists checks its pairs again.
    for (NUX_CCXD_EPS *r : bndx_xvec(h))
        if (NUX_2CVXBND *c = bndx_record(x, r, via2d))
            out.push_back(c);
    return out;
}

double bndx_ptol(const BndxCtx &x, const NUX_2CVXBND *r)
{
    return x.pcrv ? nux_3d_tol_to_pcrv_tol(r->pt, x.eps, x.pcrv, x.srf) : x.eps;
}

// The model-space records merged into the parameter-space ones.
NUX_2CVXBND *bndx_merge_lists(const BndxCtx &x, std::vector<NUX_2CVXBND *> m, std::vector<NUX_2CVXBND *> p)
{
    // Takes over both lists. If one is empty, the other becomes the ring as it stands, with its
    // plain crossings kept.
    if (m.empty())
        return p.empty() ? nullptr : bndx_ring(p);
    if (p.empty())
        return bndx_ring(m);
    std::vector<NUX_2CVXBND *> keep;
    for (NUX_2CVXBND *r : m)
        if (r->from != 0 && r->to != 0 && r->from != 5 && r->to != 5)
            bndx_free(r); // plain crossings come from parameter space
        else
            keep.push_back(r);
    m = keep;
    NUX_2CVXBND *ring = bndx_ring(p);
    if (m.empty())
        return ring;
    NUX_2CVXBND *head = nullptr, *tail = nullptr;
    // Single records at the curve's ends are set aside first, so that the rest of m can be read
    // two by two as overlaps.
    if (m.front()->from == 5 && m.front()->to != 0) {
        head = m.front();
        m.erase(m.begin());
    }
    if (!m.empty() && m.back()->to == 5 && m.back()->from != 0) {
        tail = m.back();
        m.pop_back();
    }
    size_t i = 0;
    for (; i + 1 < m.size(); i += 2) {
        NUX_2CVXBND *a = m[i], *b = m[i + 1];
        // Both records go when they do not form a start and an end, or when the overlap has no
        // length on the curve.
        if (std::fabs(a->pt - b->pt) < NUX_tol_machsqrt || a->to != 0 || b->from != 0) {
            bndx_free(a);
            bndx_free(b);
            continue;
        }
        const double e0 = bndx_ptol(x, a), e1 = bndx_ptol(x, b);
        a->next = b;
        b->prev = a;
        b->next = a;
        a->prev = b;
        nux_2cvxbnd_mrg_ovlp(&a, &ring, e0, e1);
    }
    // An odd record at the end has no partner to form an overlap with.
    if (i < m.size())
        bndx_free(m[i]);
    // The curve ends are merged after the overlaps, so they meet the final ring and can pass their
    // end mark to a record at the same place.
    for (NUX_2CVXBND *r : {head, tail})
        if (r) {
            const double e = bndx_ptol(x, r);
            nux_2cvxbnd_mrg_cross(&r, &ring, e);
        }
    return ring;
}

} // namespace

extern "C" {

// Intersects a curve, given in the parameter plane, in space or both, with one trimming edge. Each
// available form is intersected, cleaned and turned into records, and the two lists are merged.
// The caller owns the returned ring; null means no crossing or unusable input.
NUX_2CVXBND *nux_pcrv_x_te(void *pcrv, void *crv, NUX_TEDGE *te, double tol)
{
    if ((!pcrv && !crv) || !te || !te->pedge || !te->owner || !te->owner->owner)
        return nullptr;
    BndxCtx x{};
    x.face = te->owner->owner;
    if (!x.face->srf || nux_id_object(x.face->srf) != NUX_SURFACE_ID)
        return nullptr;
    x.srf = static_cast<NUX_SURFACE *>(x.face->srf);
    x.te = te;
    x.E = nux_edge_of_te(te);
    x.pcrv = pcrv;
    x.crv = crv;
    double sd[4];
    if (nux_domain(x.srf, sd) != 0)
        return nullptr;
    const double side = std::fmin(sd[2] - sd[0], sd[3] - sd[1]);
    // The margin is a tenth of the shorter side of the surface's domain, wide enough that only
    // clearly separate curves are refused here.
    if (pcrv && !bndx_boxes_meet(pcrv, te->pedge, 0.1 * side, 2))
        return nullptr;
    if (crv && x.E && !bndx_boxes_meet(crv, x.E, 2.0 * tol, 3))
        return nullptr;
    // The edge's own tolerance is added, since the edge may lie that far from the surface's true
    // boundary.
    x.eps = std::fmax(tol + te->e_tol, NUX_tol_dist);
    NUX_CURVE *t1 = nullptr, *t2 = nullptr, *t3 = nullptr, *t4 = nullptr;
    NUX_CURVE *C1 = bndx_curve(crv, &t1), *C2 = bndx_curve(x.E, &t2);
    NUX_CURVE *P1 = bndx_curve(pcrv, &t3), *P2 = bndx_curve(te->pedge, &t4);
    NUX_XCC_HEADER *h3 = nullptr, *h2 = nullptr;
    bool ok3 = false;
    if (C1 && C2) {
        h3 = nux_bld_ccxh_eps(C1, C2, x.eps, nullptr);
        int st = 0;
        if (h3)
            nux_x_crv_crv_eps(h3, &st);
        ok3 = h3 && st == 0;
        if (h3 && st != 0)
            nux_db_ccxdl_eps(&h3->ccxd0); // a failed intersection counts as none
    }
    NUX_2CVXBND *result = nullptr;
    if (P1 && P2 && x.E) {
        int fail = 0;
        // After a good 3D intersection, overlaps and curve ends come from space, so the plane only
        // has to supply sharp crossings and a tight tolerance will do. Otherwise tol is converted
        // to the plane.
        const double e2 = ok3 ? NUX_tol_machsqrt : nux_2cvxbnd_set_2d_tol(pcrv, x.srf, tol, &fail);
        h2 = nux_bld_ccxh_eps(P1, P2, e2, nullptr);
        int st = 0;
        if (h2)
            nux_x_crv_crv_eps(h2, &st);
        if (h2 && st != 0)
            nux_db_ccxdl_eps(&h2->ccxd0);
    }
    double pd[2] = {0.0, 0.0};
    const bool have_pd = nux_domain(te->pedge, pd) == 0;
    bool singular_done = false;
    if (!x.E && have_pd) {
        // A singular edge: the collapsed side of the surface.
        const double pm = 0.5 * (pd[0] + pd[1]);
        double um[3], S[3], Su[3], Sv[3];
        // A collapsed side is a single point in space, so the middle of the pedge can stand for
        // all of it.
        const bool have = nux_eval1_0(pm, te->pedge, um) >= 0 && nux_eval2_1(um[0], um[1], x.srf, S, Su, Sv) >= 0;
        if (have && P1 && P2 && (x.srf->poleu || x.srf->polev)) {
            const double *D = x.srf->poleu ? Su : Sv;
            const double len = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
            const bool usable = len >= NUX_tol_machsqrt;
            // tol is divided by the surface's speed at the pole. When that speed is close to zero
            // the division is avoided, and the records found are dropped below.
            h2 = nux_bld_ccxh_eps(P1, P2, usable ? std::fmax(tol / len, NUX_tol_machsqrt) : tol, nullptr);
            int st = 0;
            if (h2)
                nux_x_crv_crv_eps(h2, &st);
            if (h2 && (st != 0 || !usable))
                nux_db_ccxdl_eps(&h2->ccxd0);
        }
        // With nothing found in the plane, the pole point S itself is projected onto the 3D curve,
        // and a hit within tol makes the one record of the result.
        if (have && (!h2 || !h2->ccxd0) && crv) {
            double t = 0.0, P[4];
            if (rma_clspt_crv(crv, S, 0, &t) == 0 && nux_eval1_0(t, crv, P) >= 0 && bndx_d(P, S, 3) <= tol) {
                // uv starts as the middle of the pedge and keeps that value when there is no pcrv
                // to give a better one.
                double w[2] = {0.5 * (sd[0] + sd[2]), 0.5 * (sd[1] + sd[3])}, uv[3] = {um[0], um[1], 0.0};
                double pt = kBndxMissing;
                bool ok = rma_clspt_srf(x.srf, P, 1, w) >= 0;
                if (ok && pcrv) {
                    pt = t;
                    ok = rma_clspt_crv(pcrv, w, 12, &pt) == 0 && nux_eval1_0(pt, pcrv, uv) >= 0;
                }
                if (ok) {
                    const double tw_uv[2] = {kBndxMissing, kBndxMissing};
                    result = nux_bld_2cvxbnd(nullptr, x.face, te, t, P, pt, uv, kBndxMissing, S, pm, um,
                                             kBndxMissing, tw_uv, bndx_d(P, S, 3), bndx_d(uv, um, 2), 1, 1, 0);
                }
            }
            singular_done = true;
        }
    }
    if (!singular_done) {
        std::vector<NUX_2CVXBND *> m, p;
        if (h3 && h3->ccxd0) {
            int seam = 0;
            double ed[2];
            // A closed edge starts and ends at one point in space, but its pedge may have its ends
            // at opposite sides of the domain. The seam rule picks which end's records to drop.
            if (x.E && nux_domain(x.E, ed) == 0 && nux_id_object(C2) == NUX_CURVE_ID &&
                nux_get_form_crv(C2) >= 1) {
                double a[3], b[3], bmin[3], bmax[3];
                seam = 1;
                if (pcrv && have_pd && nux_eval1_0(pd[0], te->pedge, a) >= 0 && nux_eval1_0(pd[1], te->pedge, b) >= 0 &&
                    nux_box_get(pcrv, bmin, bmax) == 0) {
                    auto far = [&](const double *q) {
                        double s = 0.0;
                        for (int i = 0; i < 2; ++i) {
                            // The gap is zero inside the box, so far is the squared distance to
                            // the box of pcrv. For a box from 0 to 1 in u, with ends at u = 0 and
                            // u = 6 and no gap in v, far gives 0 and 25, and seam becomes -1.
                            const double g = std::fmax(0.0, std::fmax(bmin[i] - q[i], q[i] - bmax[i]));
                            s += g * g;
                        }
                        return s;
                    };
                    if (far(b) > far(a))
                        seam = -1;
                }
            }
            double c[2], d[2];
            if (nux_domain(C1, c) == 0 && nux_domain(C2, d) == 0)
                bndx_clean(h3, c, d, h3->eps, seam);
            m = bndx_records(x, h3, false);
        }
        if (h2 && h2->ccxd0) {
            double c[2], d[2];
            // No seam rule is used in the plane, where the two sides of a seam are different
            // places.
            if (nux_domain(P1, c) == 0 && nux_domain(P2, d) == 0)
                bndx_clean(h2, c, d, h2->eps, 0);
            p = bndx_records(x, h2, true);
        }
        result = bndx_merge_lists(x, m, p);
    }
    for (NUX_XCC_HEADER *h : {h3, h2})
        if (h) {
            // The headers still hold their intersection records, so these are freed before the
            // header itself.
            nux_db_ccxdl_eps(&h->ccxd0);
            nux_db_ccxh_eps(&h);
        }
    // Only curves made by bndx_curve are deleted, and only after the headers that refer to them
    // are gone.
    for (NUX_CURVE *c : {t1, t2, t3, t4})
        if (c)
            nux_delete(&c);
    return result;
}

} // extern "C"
