/* Triangle strips of a tessellation mesh. */
#include "NurbsKernel/C/tessellation/nux_tssstrip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"

namespace {

// Reorders a triangle mesh into strips with a greedy walk and records them in the polygon ring and
// in each polygon's flag. nux_tss_tri_strip_sort queues the triangles by least u, extends the
// current strip with tssstrip_next and opens a new one with tssstrip_start when that fails. The
// result is split at gaps in the numbers, lone triangles are attached to neighbours, and the
// strips are sorted by v and renumbered. During the walk a negative flag means still waiting, and
// edge0 is the edge from which places are counted. nux_tss_get_next_strip relies on the final
// flags and ring order alone, so neither may change between sorting and reading.
NUX_TSS_EDGE *tssstrip_place(const NUX_TSS_POLY *p, int place)
{
    NUX_TSS_EDGE *e = p->edge0;
    for (int i = 0; i < place; ++i)
        e = e->pnext;
    return e;
}

bool tssstrip_along_te(const NUX_TSS_EDGE *e)
{
    void *te;
    double s0, t0, s1, t1, a[2], b[2];
    nux_tss_edge_get_te_data(e, &te, &s0, &t0, &s1, &t1, a, b);
    return te != nullptr;
}

/* The edge and its twin meet end to end the other way round in (u, v). */
bool tssstrip_meets(const NUX_TSS_EDGE *e)
{
    // Twins can share their 3D points and still differ in (u, v), as across a seam. Directions
    // measured in one triangle would mean nothing in the other there, so such an edge is not
    // crossed.
    const NUX_TSS_EDGE *t = e->twin;
    const double k = NUX_tol_knot;
    return t && std::fabs(t->end[0].uv[0] - e->end[1].uv[0]) <= k && std::fabs(t->end[0].uv[1] - e->end[1].uv[1]) <= k &&
           std::fabs(t->end[1].uv[0] - e->end[0].uv[0]) <= k && std::fabs(t->end[1].uv[1] - e->end[0].uv[1]) <= k;
}

/* The triangle across an edge of c that continues a strip of length L;
 * *exit the edge. Null when none scores. */
NUX_TSS_POLY *tssstrip_next(NUX_TSS_POLY *c, int L, NUX_TSS_EDGE **exit)
{
    double cu, cv;
    nux_tss_poly_get_uv_centroid(c, &cu, &cv);
    double best = 0.0;
    NUX_TSS_POLY *pick = nullptr;
    NUX_TSS_EDGE *e = c->edge0;
    for (int place = 0; place < 3; ++place, e = e->pnext) {
        // A flag of zero or more marks a triangle already placed in a strip.
        if (!e->twin || !e->twin->owner || tssstrip_along_te(e) || e->twin->owner->flag >= 0 || !tssstrip_meets(e))
            continue;
        // The direction from the centroid to the edge's midpoint is brought to unit length, so the
        // score depends on where the edge faces and not on the triangle's size.
        const double mid[2] = {0.5 * (e->end[0].uv[0] + e->end[1].uv[0]) - cu,
                               0.5 * (e->end[0].uv[1] + e->end[1].uv[1]) - cv};
        double d[2];
        if (!nux_V_unit_eps(mid, d, 2, NUX_tol_mach10))
            continue;
        // The first step may leave by any edge facing increasing u, because the caller turns edge0
        // afterwards to suit the choice.
        if (L == 1 && !(d[0] > 0.0))
            continue;
        // From the second triangle on only one edge is allowed, counted from the entry edge: place
        // 2 for even L, place 1 for odd L. This alternation makes the zigzag.
        if (L >= 2 && place != (L % 2 == 0 ? 2 : 1))
            continue;
        // The default lies below the starting best of 0, so an edge facing neither wanted way is
        // never picked. At L = 1 a direction (0.6, -0.8) scores 1.4, while (0.8, 0.6) stays at
        // -0.5.
        double score = -0.5;
        if (L % 2 == 1 && d[0] > 0.0 && d[1] < 0.0)
            score = d[0] - d[1];
        else if (L % 2 == 0 && d[0] > 0.0 && d[1] > 0.0)
            score = d[0] + d[1];
        if (score > best) {
            best = score;
            pick = e->twin->owner;
            *exit = e;
        }
    }
    return pick;
}

/* Whether p can start a strip; its first edge set to the edge before its
 * most diagonal edge (restored when no neighbour continues it). */
bool tssstrip_try_start(NUX_TSS_POLY *p)
{
    NUX_TSS_EDGE *e = p->edge0, *best = nullptr;
    double bestv = -1.0;
    for (int i = 0; i < 3; ++i, e = e->pnext) {
        const double dir[2] = {e->end[1].uv[0] - e->end[0].uv[0], e->end[1].uv[1] - e->end[0].uv[1]};
        double d[2];
        if (!nux_V_unit_eps(dir, d, 2, NUX_tol_mach10))
            continue;
        // Largest for an edge rising at 45 degrees in (u, v). Other directions give 0, which still
        // beats the initial -1, so best stays null only if all three edges have no length in (u,
        // v).
        const double prod = d[0] > NUX_tol_mach10 && d[1] > NUX_tol_mach10 ? d[0] * d[1] : 0.0;
        if (prod > bestv) {
            bestv = prod;
            best = e;
        }
    }
    if (!best)
        return false;
    NUX_TSS_EDGE *keep = p->edge0;
    // This puts the most diagonal edge at place 1.
    p->edge0 = best->pprev;
    NUX_TSS_EDGE *exit = nullptr;
    if (tssstrip_next(p, 1, &exit))
        return true;
    p->edge0 = keep;
    return false;
}

struct TssStripRun {
    std::vector<NUX_TSS_POLY *> left; /* in u order; null once taken */
    // Everything before head is already taken, so later searches need not look there again.
    size_t head = 0;
    size_t count = 0;
};

NUX_TSS_POLY *tssstrip_start(TssStripRun &run)
{
    // At least one triangle must be left, which the caller's loop guarantees; otherwise the index
    // would run past the end.
    while (run.head < run.left.size() && !run.left[run.head])
        ++run.head;
    // The last triangle has no waiting neighbour, so trying it as a start would be pointless.
    if (run.count < 2)
        return run.left[run.head];
    for (size_t i = run.head; i < run.left.size(); ++i)
        if (run.left[i] && tssstrip_try_start(run.left[i]))
            return run.left[i];
    // No triangle can be continued, so the waiting one with the smallest u is taken.
    return run.left[run.head];
}

// Has to run before p gets its strip number, because the flag still holds its place: -1 clears
// slot 0, -3 clears slot 2.
void tssstrip_take(TssStripRun &run, NUX_TSS_POLY *p, std::vector<NUX_TSS_POLY *> &out)
{
    /* -flag is the place in u order, counted from 1. */
    run.left[static_cast<size_t>(-p->flag - 1)] = nullptr;
    --run.count;
    out.push_back(p);
}

typedef std::vector<std::vector<NUX_TSS_POLY *>> TssStripList;

/* Strips of the ring from consecutive numbers. */
TssStripList tssstrip_split(const std::vector<NUX_TSS_POLY *> &ring)
{
    TssStripList strips;
    for (size_t i = 0; i < ring.size(); ++i) {
        // A jump in the numbers starts a new strip: 1, 2, 3, 5, 6 gives one strip of three and one
        // of two.
        if (i == 0 || ring[i]->flag != ring[i - 1]->flag + 1)
            strips.emplace_back();
        strips.back().push_back(ring[i]);
    }
    return strips;
}

void tssstrip_relink(NUX_TSS_MESH *mesh, const std::vector<NUX_TSS_POLY *> &order)
{
    const size_t n = order.size();
    // The remainders close the ring, so a single triangle is linked to itself.
    for (size_t i = 0; i < n; ++i) {
        order[i]->next = order[(i + 1) % n];
        order[i]->prev = order[(i + n - 1) % n];
    }
    mesh->poly0 = n ? order[0] : nullptr;
    mesh->num_poly = static_cast<int>(n);
}

/* Single triangles attached behind a neighbouring strip's last triangle
 * where the alternation allows. */
void tssstrip_merge_singles(TssStripList &strips)
{
    std::unordered_map<uintptr_t, size_t> strip_of;
    for (size_t k = 0; k < strips.size(); ++k)
        for (NUX_TSS_POLY *p : strips[k])
            strip_of[reinterpret_cast<uintptr_t>(p)] = k;
    for (size_t k = 0; k < strips.size(); ++k) {
        if (strips[k].size() != 1)
            continue;
        NUX_TSS_POLY *T = strips[k][0];
        NUX_TSS_EDGE *e = T->edge0;
        for (int i = 0; i < 3; ++i, e = e->pnext) {
            if (!e->twin || !e->twin->owner || tssstrip_along_te(e) || !tssstrip_meets(e))
                continue;
            NUX_TSS_POLY *S = e->twin->owner;
            const auto at = strip_of.find(reinterpret_cast<uintptr_t>(S));
            if (at == strip_of.end() || at->second == k)
                continue;
            std::vector<NUX_TSS_POLY *> &sk = strips[at->second];
            const size_t M = sk.size();
            // S is alone too, so its first edge can still be turned to put the shared edge at
            // place 1, where a strip of one is left.
            if (M == 1) {
                S->edge0 = e->twin->pprev;
            } else if (sk.back() != S || tssstrip_place(S, M % 2 == 0 ? 2 : 1) != e->twin) {
                // A longer strip grows only behind its last triangle and through the edge whose
                // turn it is: place 1 for three triangles, place 2 for four.
                continue;
            }
            T->edge0 = e;
            sk.push_back(T);
            strip_of[reinterpret_cast<uintptr_t>(T)] = at->second;
            // Emptied but not erased, because strip_of holds indices into the list; the empty
            // strips are removed after the loop.
            strips[k].clear();
            break;
        }
    }
    strips.erase(std::remove_if(strips.begin(), strips.end(), [](const std::vector<NUX_TSS_POLY *> &s) { return s.empty(); }),
                 strips.end());
}

double tssstrip_vmin(const NUX_TSS_POLY *p)
{
    double v;
    nux_tss_poly_get_v_min(p, &v);
    return v;
}

} // namespace

extern "C" {

int nux_tss_tri_strip_sort(NUX_TSS_MESH *mesh, int max_len)
{
    if (!mesh || mesh->num_poly < 1 || !mesh->poly0)
        return 0;
    std::vector<NUX_TSS_POLY *> polys;
    NUX_TSS_POLY *p = mesh->poly0;
    for (int i = 0; i < mesh->num_poly; ++i, p = p->next) {
        // All polygons are checked before the first flag or link is written, so a refusal leaves
        // the mesh untouched.
        if (p->num_edge != 3)
            return -1;
        polys.push_back(p);
    }
    /* u order, the smallest first; ties keep ring order. */
    std::vector<double> umin(polys.size());
    for (size_t i = 0; i < polys.size(); ++i)
        nux_tss_poly_get_u_min(polys[i], &umin[i]);
    std::vector<size_t> idx(polys.size());
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return umin[a] < umin[b]; });
    TssStripRun run;
    for (size_t i = 0; i < idx.size(); ++i) {
        NUX_TSS_POLY *q = polys[idx[i]];
        // Counting from 1 keeps the first triangle's flag negative, which tssstrip_next needs to
        // see it as waiting.
        q->flag = -static_cast<int>(i + 1);
        run.left.push_back(q);
    }
    run.count = run.left.size();

    std::vector<NUX_TSS_POLY *> out;
    int r = 0, L = 0;
    NUX_TSS_POLY *c = nullptr;
    // Either branch takes exactly one triangle, so the loop ends when all are placed.
    while (run.count > 0) {
        NUX_TSS_POLY *N = nullptr;
        NUX_TSS_EDGE *exit = nullptr;
        if (c && L < max_len)
            N = tssstrip_next(c, L, &exit);
        if (N && N->flag <= 0) {
            tssstrip_take(run, N, out);
            N->edge0 = exit->twin;
            // Only the first triangle of a strip can still be turned; this puts its exit edge at
            // place 1. Later ones are fixed by the edge they were entered through.
            if (L == 1)
                c->edge0 = exit->pprev;
            ++r;
            ++L;
            N->flag = r;
            c = N;
        } else {
            NUX_TSS_POLY *S = tssstrip_start(run);
            tssstrip_take(run, S, out);
            // A new strip skips one number, so after a strip ending at 3 the next starts at 5, and
            // tssstrip_split can see the gap.
            r += c ? 2 : 1;
            S->flag = r;
            L = 1;
            c = S;
        }
    }

    TssStripList strips = tssstrip_split(out);
    tssstrip_merge_singles(strips);
    /* Strips in v order of their first triangles; ties keep their order. */
    std::stable_sort(strips.begin(), strips.end(),
                     [](const std::vector<NUX_TSS_POLY *> &a, const std::vector<NUX_TSS_POLY *> &b) {
                         return tssstrip_vmin(a[0]) < tssstrip_vmin(b[0]);
                     });
    std::vector<NUX_TSS_POLY *> order;
    int num = 0;
    for (const auto &s : strips) {
        ++num; /* one number left out between strips */
        for (NUX_TSS_POLY *q : s) {
            // Merging and sorting have upset the earlier numbers. Three triangles get 1, 2 and 3,
            // and the next strip begins at 5.
            q->flag = num++;
            order.push_back(q);
        }
    }
    tssstrip_relink(mesh, order);
    return static_cast<int>(strips.size());
}

int nux_tss_get_next_strip(NUX_TSS_MESH *mesh, NUX_TSS_POLY **first, NUX_TSS_POLY **last)
{
    if (!mesh || !first || !last || !mesh->poly0 || mesh->num_poly < 1)
        return 0;
    if (!*first) {
        *first = mesh->poly0;
    } else {
        if (!*last)
            return 0;
        NUX_TSS_POLY *f = (*last)->next;
        // The next strip must start exactly two above the last flag, and reaching poly0 again
        // means the ring is used up. Returning 0 leaves *first and *last as they were.
        if (f == mesh->poly0 || f->flag != (*last)->flag + 2)
            return 0;
        *first = f;
    }
    *last = *first;
    int count = 1;
    // The test against poly0 stops the count at the end of the ring, where the last triangle links
    // back to the first.
    while ((*last)->next != mesh->poly0 && (*last)->next->flag == (*last)->flag + 1) {
        *last = (*last)->next;
        ++count;
    }
    return count;
}

} // extern "C"
