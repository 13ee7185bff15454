// Procedural interface: tolerances, node-chain utilities and shared knot
// values of splines and surfaces.
//
// Knot work runs on a line of knot pointers (the nodes of a spline, or the
// columns / rows of a surface's first row / column): the algorithm edits
// the pointers and values, then the line is stored back and every double
// that no element points to any more is freed once.
#include "NurbsKernel/C/interface/nux_nuxi.h"

#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// These are plain globals, so a new value affects every later comparison in the process. The
// fitting and object setters check against each other unless forced.
double g_fit_tol = 0.01;
double g_obj_tol = 0.001;
const double g_dist_tol = 1e-6;
double g_knot_tol = 1e-10;
const double g_angle_tol = 0.5;

// ---- Knot lines ----

struct KnotLine {
    // One entry per node. Equal pointers mean a shared knot, and the algorithms below detect
    // multiplicity by pointer, not by value.
    std::vector<double *> p;
    // Pointers as loaded; store() compares them with p to find the doubles to free.
    std::vector<double *> orig;
    std::vector<double *> created; // doubles made while the line was edited
    int start = 0; // element of the domain start
    int end = 0;   // element of the domain end
    int degree = 1;
    // Spline nodes, or the first-row (first-column) nodes of a surface.
    std::vector<NUX_CNODE *> cn;
    // Only one of cn and sn is filled, and store() picks the spline or surface path by whether cn
    // is empty.
    std::vector<NUX_SNODE *> sn;
    bool u = true;

    int size() const { return static_cast<int>(p.size()); }
    double *&at(int i) { return p[static_cast<size_t>(i)]; }
};

// The double is recorded in created, so store() can free it if a later edit drops it again. Every
// edit that calls this must therefore end in store().
double *new_knot(KnotLine &L, double v)
{
    double *d = nux_al_dbl(1);
    *d = v;
    L.created.push_back(d);
    return d;
}

// Nodes can precede node0, which marks only the domain start, so the chain is followed back to its
// real head.
NUX_CNODE *very_first(const NUX_SPLINE *bs)
{
    if (!bs || !bs->node0)
        return nullptr;
    NUX_CNODE *n = bs->node0;
    while (n->prev)
        n = n->prev;
    return n;
}

NUX_CNODE *very_last(const NUX_SPLINE *bs)
{
    if (!bs || !bs->noden)
        return nullptr;
    NUX_CNODE *n = bs->noden;
    while (n->next)
        n = n->next;
    return n;
}

// These three helpers let one algorithm serve both directions: u true follows the u links and
// knots, false the v ones.
NUX_SNODE *sfwd(const NUX_SNODE *n, bool u) { return u ? n->unext : n->vnext; }
NUX_SNODE *sback(const NUX_SNODE *n, bool u) { return u ? n->uprev : n->vprev; }
// Returns a reference, so callers can replace the pointer itself and not just the value.
double *&sknot(NUX_SNODE *n, bool u) { return u ? n->u : n->v; }

NUX_SNODE *sfirst(NUX_SNODE *n, bool u)
{
    while (n && sback(n, u))
        n = sback(n, u);
    return n;
}

NUX_SNODE *slast(NUX_SNODE *n, bool u)
{
    while (n && sfwd(n, u))
        n = sfwd(n, u);
    return n;
}

// Loads the whole chain, including nodes outside the domain, and notes where node0 and noden fall
// in it. On false, L is left empty.
bool load_spline(NUX_SPLINE *bs, KnotLine &L)
{
    NUX_CNODE *f = very_first(bs);
    if (!f || !bs->noden)
        return false;
    L.degree = bs->m;
    for (NUX_CNODE *n = f; n; n = n->next) {
        if (n == bs->node0)
            L.start = static_cast<int>(L.cn.size());
        if (n == bs->noden)
            L.end = static_cast<int>(L.cn.size());
        L.cn.push_back(n);
        L.p.push_back(n->t);
    }
    L.orig = L.p;
    return true;
}

// Counts the steps back to the edge, which matches the position in load_surface's line because
// that line also begins at the edge. Two nodes before node0 give index 2.
int index_in_line(NUX_SNODE *n, bool u)
{
    int i = 0;
    for (; n && sback(n, u); n = sback(n, u))
        ++i;
    return i;
}

// Reads only the row or column through node0. The other rows are taken to hold the same knots, and
// store() writes each pointer across all of them.
bool load_surface(NUX_SURFACE *s, bool u, KnotLine &L)
{
    if (!s || !s->node0 || !s->noden)
        return false;
    L.u = u;
    L.degree = u ? s->mu : s->mv;
    L.start = index_in_line(s->node0, u);
    L.end = index_in_line(s->noden, u);
    for (NUX_SNODE *n = sfirst(s->node0, u); n; n = sfwd(n, u)) {
        L.sn.push_back(n);
        L.p.push_back(sknot(n, u));
    }
    L.orig = L.p;
    return true;
}

// Knot pointers the stores below compared, on this thread.
thread_local uint64_t t_store_steps = 0;

// Stores the pointers back (a surface element sets its whole column or row)
// and frees the doubles nothing points to any more.
void store(KnotLine &L)
{
    // Nodes are rewritten before anything is freed, so no node of the line is left pointing at a
    // released double.
    for (int i = 0; i < L.size(); ++i) {
        double *k = L.at(i);
        if (!L.cn.empty()) {
            L.cn[static_cast<size_t>(i)]->t = k;
        } else {
            NUX_SNODE *top = L.sn[static_cast<size_t>(i)];
            // Walks the crossing direction from its edge, so every node of this column or row
            // shares the one pointer.
            for (NUX_SNODE *x = sfirst(top, !L.u); x; x = sfwd(x, !L.u))
                sknot(x, L.u) = k;
        }
    }
    // Sorted, so that a long line is not searched once per element.
    L.orig.insert(L.orig.end(), L.created.begin(), L.created.end());
    L.created.clear();
    uint64_t steps = 0;
    std::vector<double *> gone;
    // The limit is a product: 60 knots against 64 candidates make 3840 and are scanned, while 100
    // against 100 are sorted.
    if (L.p.size() * L.orig.size() <= 4096) {
        // A short line: a plain scan costs less than sorting copies.
        for (double *o : L.orig) {
            // Counts the full length of both scans, even when a search stops early.
            steps += L.p.size() + gone.size();
            if (o && std::find(L.p.begin(), L.p.end(), o) == L.p.end() &&
                std::find(gone.begin(), gone.end(), o) == gone.end())
                gone.push_back(o);
        }
    } else {
        // std::less gives a total order over pointers to unrelated objects, which the built-in
        // comparison does not promise.
        auto before = [&steps](double *a, double *b) {
            ++steps;
            return std::less<double *>()(a, b);
        };
        std::vector<double *> kept = L.p;
        std::sort(kept.begin(), kept.end(), before);
        gone.reserve(L.orig.size());
        for (double *o : L.orig)
            if (o && !std::binary_search(kept.begin(), kept.end(), o, before))
                gone.push_back(o);
        // A knot shared by several nodes appears several times in orig; duplicates are removed so
        // that it is freed once.
        std::sort(gone.begin(), gone.end(), before);
        gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    }
    t_store_steps += steps + gone.size();
    for (double *g : gone)
        nux_dal_dbl(&g, 1);
    // The stored state becomes the new baseline, so the line can be edited and stored again.
    L.orig = L.p;
}

// Gives each element that shares its predecessor's pointer a double of its own with the same
// value, for at most count elements from index from. Stops at the first null knot.
void separate_all(KnotLine &L, int from, int count)
{
    // Element 0 has no predecessor and keeps its pointer.
    const int start = std::max(from, 1);
    double *before = L.at(start - 1);
    for (int i = start, k = 0; i < L.size() && k < count; ++i, ++k) {
        if (!L.at(i))
            break;
        // Compared with the predecessor as it was: a run of three shares
        // one pointer that the third must not keep.
        double *own = L.at(i);
        if (own == before)
            L.at(i) = new_knot(L, *own);
        before = own;
    }
}

// Values closer than 1e-10 are spread until a pass changes nothing: runs
// longer than the degree lose their tail to old + 1e-10, and a later value
// within 1e-10 of the one before moves to it plus a gap that grows with
// their magnitude.
void spread(KnotLine &L)
{
    const int N = L.size();
    // The pass limit ends the loop even if the values never settle; the line is then left as the
    // last pass made it.
    for (int pass = 0; pass < 4 * N + 8; ++pass) {
        bool changed = false;
        for (int i = 0; i < N;) {
            if (!L.at(i)) {
                ++i;
                continue;
            }
            // Finds the end of the run that shares one pointer.
            int j = i + 1;
            while (j < N && L.at(j) == L.at(i))
                ++j;
            // With degree 3 and five nodes sharing 1.0, the first three keep it and the last two
            // share a new 1.0 + 1e-10. The scan then restarts, since the new value may crowd the
            // next knot.
            if (j - i > L.degree) {
                double *t = new_knot(L, *L.at(i) + 1e-10);
                for (int q = i + L.degree; q < j; ++q)
                    L.at(q) = t;
                changed = true;
                break;
            }
            i = j;
        }
        // Values are compared only once no run is too long, so each pass makes a single change.
        if (!changed) {
            for (int i = 1; i < N; ++i) {
                double *a = L.at(i - 1), *b = L.at(i);
                if (!a || !b || a == b)
                    continue;
                if (*b - *a < 1e-10) {
                    // Near 1 the scaled gap is about 1e-15, so 2e-10 is used, which is above the
                    // threshold and keeps the pair from triggering again. Near 1e6 it is 1e-9,
                    // large enough not to vanish in rounding. Writing through b moves every node
                    // that shares it.
                    const double g0 = 1e-15 * (std::fabs(*a) + std::fabs(*b)) / 2.0;
                    *b = *a + (g0 > 1e-10 ? g0 : 2e-10);
                    changed = true;
                    break;
                }
            }
        }
        if (!changed)
            return;
    }
}

// Joins nearly equal neighbours, gives the domain ends values of their own
// and spreads what is still too close.
void join_line(KnotLine &L, double t)
{
    // Everything is separated first, so that the joins depend on values alone and not on earlier
    // sharing.
    separate_all(L, 1, L.size());
    for (int i = 1; i < L.size(); ++i) {
        double *a = L.at(i - 1), *b = L.at(i);
        // Later elements are compared with the group's first knot, so a group cannot drift. With t
        // = 0.1, the values 0, 0.06 and 0.12 join the first two and leave 0.12 apart.
        if (a && b && a != b && *b - *a < t)
            L.at(i) = a;
    }
    // A run through the domain start is cut just after it: the start keeps the old double and the
    // followers share a new one of equal value. spread() then moves the new one up by its gap.
    const int s = L.start, e = L.end;
    if (s + 1 < L.size() && L.at(s) && L.at(s) == L.at(s + 1)) {
        double *old = L.at(s);
        double *nv = new_knot(L, *old);
        for (int i = s + 1; i < L.size() && L.at(i) == old; ++i)
            L.at(i) = nv;
    }
    // At the domain end the cut falls just before it, so the end and its followers take the new
    // double while the earlier nodes keep the old one.
    if (e > 0 && e < L.size() && L.at(e) && L.at(e) == L.at(e - 1)) {
        double *old = L.at(e);
        double *nv = new_knot(L, *old);
        for (int i = e; i < L.size() && L.at(i) == old; ++i)
            L.at(i) = nv;
    }
    spread(L);
}

// The floor of 1e-10 keeps the result above zero when both end knots are zero. Both pointers must
// be non-null.
double largest_of(const double *a, const double *b)
{
    return std::max(std::max(std::fabs(*a), std::fabs(*b)), 1e-10);
}

// Number of doubles stored per control point; a rational spline has one more for the weight.
int pd_of(const NUX_SPLINE *bs) { return bs->dim + (bs->rat != 0 ? 1 : 0); }

// Compares squared distances, which avoids the root. The callers pass the plain dimension, so a
// weight is not compared.
bool cv_close(const double *a, const double *b, int dim, double e)
{
    double s = 0.0;
    for (int i = 0; i < dim; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return s <= e * e;
}

// Counts consecutive equal points from the first node at or above value.
template <class Node, class Next, class Prev, class Knot>
int multiplicity_walk(Node *from, double value, int dim, Next nx, Prev pv, Knot kn)
{
    const double t = g_knot_tol, e = g_obj_tol;
    Node *n = from;
    // The tolerance lets a knot slightly below value still count as reached.
    while (n && kn(n) && *kn(n) < value - t)
        n = nx(n);
    if (!n || !n->Pw)
        return 0;
    Node *p = pv(n);
    // Only the first node of a run reports a count. For points A, B, B, C at knots 0, 1, 2, 3,
    // value 1 gives 2, value 2 gives 0 and value 3 gives 1.
    if (p && p->Pw && cv_close(p->Pw, n->Pw, dim, e))
        return 0;
    int k = 1;
    // Each point is compared with its direct predecessor, not with the first of the run.
    for (Node *q = nx(n); q && q->Pw && cv_close(pv(q)->Pw, q->Pw, dim, e); q = nx(q))
        ++k;
    return k;
}

void separate_surface_line(NUX_SURFACE *s, bool u, int withSeparate)
{
    KnotLine L;
    if (!load_surface(s, u, L))
        return;
    if (withSeparate)
        separate_all(L, L.start + 1, u ? s->nu : s->nv);
    store(L);
    const double *first = L.at(0), *last = L.at(L.size() - 1);
    if (!first || !last)
        return;
    // The smallest allowed step scales with the knot range but never drops below 1e-10.
    const double step = std::max(g_knot_tol * (*last - *first), 1e-10);
    // shift accumulates while prev keeps the unshifted value, so later knots move along and the
    // order holds. With a step of 0.1, the values 0, 0.05, 0.5 become 0, 0.15, 0.6.
    double shift = 0.0, prev = *first;
    for (int i = 1; i < L.size(); ++i) {
        // A shared double was already shifted through the element before, and must not move twice.
        if (!L.at(i) || L.at(i) == L.at(i - 1))
            continue;
        const double v = *L.at(i);
        if (v - prev < step)
            shift += step;
        prev = v;
        *L.at(i) = v + shift;
    }
}

void join_surface(NUX_SURFACE *s, bool u)
{
    KnotLine L;
    if (!load_surface(s, u, L))
        return;
    // The joining distance grows with the largest knot, but is at least NUX_tol_knot.
    const double big = u ? NUXI_getLargestKnotU(s) : NUXI_getLargestKnotV(s);
    join_line(L, std::max(NUX_tol_knot, 1e-10 * big));
    store(L);
}

// Splits sharing only in the runs at the two ends of the line, whereas separate_all would also
// split interior multiple knots.
void separate_end_surface(NUX_SURFACE *s, bool u)
{
    KnotLine L;
    if (!load_surface(s, u, L) || L.size() < 2)
        return;
    const int N = L.size();
    for (int i = 1; i < N && L.at(i) && L.at(i) == L.at(0); ++i)
        L.at(i) = new_knot(L, *L.at(0));
    // Runs backwards from the last element, which keeps its own double. If one pointer filled the
    // whole line, the first loop has already split it and this one stops at once.
    for (int i = N - 2; i >= 0 && L.at(i) && L.at(i) == L.at(N - 1); --i)
        L.at(i) = new_knot(L, *L.at(N - 1));
    store(L);
}

// Finds a run of shared knots longer than the degree, removes from it, and repeats until none is
// left or a removal fails. Earlier removals stay in place after a failure.
void remove_over_multiple(NUX_SURFACE *s, bool u)
{
    if (!s || !s->node0 || !s->noden)
        return;
    const int deg = u ? s->mu : s->mv;
    // Each removal rebuilds the grid, so the run is looked up afresh.
    for (int guard = 0; guard < 1 << 16; ++guard) {
        NUX_SNODE *hit = nullptr;
        for (NUX_SNODE *n = sfirst(s->node0, u); n;) {
            int k = 1;
            NUX_SNODE *q = sfwd(n, u);
            while (q && sknot(q, u) == sknot(n, u)) {
                ++k;
                q = sfwd(q, u);
            }
            // A run of null knots is skipped, since it holds nothing to remove.
            if (k > deg && sknot(n, u)) {
                hit = n;
                break;
            }
            n = q;
        }
        if (!hit)
            break;
        // The node cursor tells the removal which knot is meant.
        s->node = hit;
        int err = 0;
        nux_srf_rem_kn(s, u ? 0 : 1, -1, 0, &err);
        if (err)
            break;
    }
    // The cursor ends on node0, wherever it stood before the call.
    s->node = s->node0;
}

// Zero passes; NaN, infinities and negative values do not.
bool finite_nonneg(double t) { return std::isfinite(t) && t >= 0.0; }

} // namespace

extern "C" {

// ---- Tolerances ----

int NUXI_setFittingTolerance(double tolerance, int force)
{
    // force lifts only the ordering against the object tolerance, never the check for a finite
    // non-negative value.
    if (!finite_nonneg(tolerance) || (!force && tolerance < g_obj_tol))
        return -1;
    g_fit_tol = tolerance;
    return 0;
}

// Sets the kernel's distance tolerance to a thousandth of the given value, so 0.001 yields 1e-6.
// Returns -1 when it is too large (100 or more), -2 when too small or NaN, and -3 when it exceeds
// the fitting tolerance without force.
int NUXI_setObjectTolerance(double tolerance, int force)
{
    const double d = tolerance * 0.001;
    if (d >= 0.1)
        return -1;
    if (!(d > std::sqrt(NUX_tol_mach)) || !std::isfinite(d))
        return -2;
    if (!force && tolerance > g_fit_tol)
        return -3;
    // The four values change together and only after all checks, so a refused call leaves them
    // consistent.
    g_obj_tol = tolerance;
    NUX_tol_dist = d;
    NUX_tol_dist2 = d * d;
    NUX_tol_dist10 = 10.0 * d;
    return 0;
}

int NUXI_setKnotTolerance(double tolerance)
{
    // The knot tolerance must stay strictly below the object tolerance, and there is no force
    // option here.
    if (!finite_nonneg(tolerance) || !(tolerance < g_obj_tol))
        return -1;
    g_knot_tol = tolerance;
    return 0;
}

// Like the other getters, accepts a null pointer and still returns 0.
int NUXI_getFittingTolerance(double *out)
{
    if (out)
        *out = g_fit_tol;
    return 0;
}

int NUXI_getObjectTolerance(double *out)
{
    if (out)
        *out = g_obj_tol;
    return 0;
}

int NUXI_getDistanceTolerance(double *out)
{
    if (out)
        *out = g_dist_tol;
    return 0;
}

int NUXI_getKnotTolerance(double *out)
{
    if (out)
        *out = g_knot_tol;
    return 0;
}

int NUXI_getAngleTolerance(double *out)
{
    if (out)
        *out = g_angle_tol;
    return 0;
}

// ---- Node chain ----

NUX_CNODE *NUXI_getFirstNode(const NUX_SPLINE *bs) { return very_first(bs); }

NUX_CNODE *NUXI_getLastNode(const NUX_SPLINE *bs) { return very_last(bs); }

// Matches the value exactly, without a tolerance, and returns the first such node from node0 on.
// Nodes before the domain start are not searched; those after its end are.
NUX_CNODE *NUXI_findNode(const NUX_SPLINE *bs, double t)
{
    if (!bs)
        return nullptr;
    for (NUX_CNODE *n = bs->node0; n; n = n->next)
        if (n->t && *n->t == t)
            return n;
    return nullptr;
}

// Looks only at the two ends of the chain, which relies on the knots being in order. A missing
// spline or end knot gives 1e-10, so tolerances scaled by the result stay positive.
double NUXI_getLargestKnot(const NUX_SPLINE *bs)
{
    NUX_CNODE *f = very_first(bs), *l = very_last(bs);
    if (!f || !l || !f->t || !l->t)
        return 1e-10;
    return largest_of(f->t, l->t);
}

// Returns the number of coinciding points when a run starts at value, 0 when none starts there,
// and -1 for an unsupported object or a value outside the domain. For surfaces, dir 0 means u and
// anything else v; splines ignore it.
int NUXI_cvMultiplicity(void *obj, double value, int dir)
{
    const int id = nux_id_object(obj);
    const double t = g_knot_tol;
    if (id == NUX_SPLINE_ID) {
        NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(obj);
        if (!bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t)
            return -1;
        if (value < *bs->node0->t - t || value > *bs->noden->t + t)
            return -1;
        return multiplicity_walk(
            bs->node0, value, bs->dim, [](NUX_CNODE *n) { return n->next; },
            [](NUX_CNODE *n) { return n->prev; }, [](NUX_CNODE *n) { return n->t; });
    }
    // A face is replaced by its surface. The walk then follows only the row or column through
    // node0.
    NUX_SURFACE *s = nullptr;
    if (id == NUX_SURFACE_ID)
        s = static_cast<NUX_SURFACE *>(obj);
    else if (id == NUX_FACE_ID && nux_id_object(static_cast<NUX_FACE *>(obj)->srf) == NUX_SURFACE_ID)
        s = static_cast<NUX_SURFACE *>(static_cast<NUX_FACE *>(obj)->srf);
    if (!s || !s->node0 || !s->noden)
        return -1;
    const bool u = dir == 0;
    if (!sknot(s->node0, u) || !sknot(s->noden, u))
        return -1;
    if (value < *sknot(s->node0, u) - t || value > *sknot(s->noden, u) + t)
        return -1;
    if (u)
        return multiplicity_walk(
            s->node0, value, s->dim, [](NUX_SNODE *n) { return n->unext; },
            [](NUX_SNODE *n) { return n->uprev; }, [](NUX_SNODE *n) { return n->u; });
    return multiplicity_walk(
        s->node0, value, s->dim, [](NUX_SNODE *n) { return n->vnext; },
        [](NUX_SNODE *n) { return n->vprev; }, [](NUX_SNODE *n) { return n->v; });
}

// Steps to the next node that begins a run of points, so repeated points are passed over as one.
// Past the end it gives node0 when wrap is set and null otherwise.
NUX_CNODE *NUXI_getNextCV(NUX_CNODE *node, int, int wrap, NUX_SPLINE *bs)
{
    if (!node || !bs)
        return nullptr;
    for (NUX_CNODE *n = node->next; n; n = n->next)
        if (n->t && NUXI_cvMultiplicity(bs, *n->t, 0) > 0)
            return n;
    return wrap ? bs->node0 : nullptr;
}

NUX_CNODE *NUXI_getPrevCV(NUX_CNODE *node, int, int wrap, NUX_SPLINE *bs)
{
    if (!node || !bs)
        return nullptr;
    for (NUX_CNODE *n = node->prev; n; n = n->prev)
        if (n->t && NUXI_cvMultiplicity(bs, *n->t, 0) > 0) {
            // A run start without a point ends the backward search, which then continues at the
            // wrap step.
            if (n->Pw)
                return n;
            break;
        }
    if (!wrap)
        return nullptr;
    // Wrapping restarts at the tail of the chain; nodes whose knot lies beyond the domain report
    // -1 and are skipped.
    for (NUX_CNODE *n = very_last(bs); n; n = n->prev)
        if (n->t && NUXI_cvMultiplicity(bs, *n->t, 0) > 0)
            return n;
    return nullptr;
}

void NUXI_knotPointersSeparate(NUX_SPLINE *bs)
{
    KnotLine L;
    if (!load_spline(bs, L))
        return;
    separate_all(L, 1, L.size());
    store(L);
}

void NUXI_knotPointersJoinTol(NUX_SPLINE *bs, double tolerance)
{
    KnotLine L;
    if (!load_spline(bs, L))
        return;
    // Old sharing is undone first, so afterwards two nodes share a knot only if their values are
    // within the tolerance.
    separate_all(L, 1, L.size());
    for (int i = 1; i < L.size(); ++i) {
        double *a = L.at(i - 1), *b = L.at(i);
        // The domain end is never joined to the node before it, though nodes after it may join it.
        if (a && b && i != L.end && *b - *a <= tolerance)
            L.at(i) = a;
    }
    store(L);
}

// The tolerance is relative to the largest end knot: a largest knot of 1000 gives 1e-7.
void NUXI_knotPointersJoin(NUX_SPLINE *bs) { NUXI_knotPointersJoinTol(bs, NUXI_getLargestKnot(bs) * 1e-10); }

void NUXI_knotValuesSeparate(NUX_SPLINE *bs, double fraction, int separate)
{
    KnotLine L;
    if (!load_spline(bs, L) || !L.at(0) || !L.at(L.size() - 1))
        return;
    // The gap is a fraction of the whole knot range: 0 to 10 with a fraction of 0.01 gives 0.1.
    const double gap = std::max((*L.at(L.size() - 1) - *L.at(0)) * fraction, 1e-10);
    // Without this step, nodes that share a double stay together and are moved as one.
    if (separate) {
        separate_all(L, L.start + 1, bs->n);
        store(L);
    }
    // Each gap that is too small adds to the shift of everything after it. With a gap of 0.1, the
    // separated knots 0, 1, 1, 10 become 0, 1, 1.1, 10.1, so the last knot moves too.
    double shift = 0.0, prev = *L.at(0);
    for (int i = 1; i < L.size(); ++i) {
        if (!L.at(i) || L.at(i) == L.at(i - 1))
            continue;
        const double v = *L.at(i);
        if (v - prev < gap)
            shift += gap;
        prev = v;
        *L.at(i) = v + shift;
    }
}

// Scales about the first knot, which stays fixed: knots 2 and 4 with factor 3 become 2 and 8.
// Returns 0 only for a null spline; one without knots counts as done.
int NUXI_knotsScale(NUX_SPLINE *bs, double factor)
{
    NUX_CNODE *f = very_first(bs);
    if (!f || !f->t)
        return bs ? 1 : 0;
    const double first = *f->t;
    for (NUX_CNODE *n = f->next; n && n != f && n->t; n = n->next)
        if (n->t != n->prev->t && n->t != f->t)
            *n->t = first + (*n->t - first) * factor;
    return 1;
}

// Scales about zero, unlike NUXI_knotsScale, so the first knot moves unless it is zero.
void NUXI_scaleSplineKnots(NUX_SPLINE *bs, double factor)
{
    KnotLine L;
    if (!load_spline(bs, L))
        return;
    // Remembers the doubles already scaled, so a knot shared by several nodes is multiplied once.
    std::vector<double *> seen;
    for (double *k : L.p)
        if (k && std::find(seen.begin(), seen.end(), k) == seen.end()) {
            seen.push_back(k);
            *k *= factor;
        }
}

// Copies up to count points from source onto the tail and adds shift to their knots. Source nodes
// without a point are passed over and do not count.
void NUXI_appendNodes(NUX_SPLINE *bs, NUX_CNODE *source, int count, double shift)
{
    NUX_CNODE *last = very_last(bs);
    if (!last || !source)
        return;
    const int pd = pd_of(bs);
    const double *prevsrc = nullptr;
    int made = 0;
    for (NUX_CNODE *s = source; s && made < count; s = s->next) {
        if (s->Pw) {
            NUX_CNODE *c = nux_bld_cnd_Pw(nullptr, last, pd, s->Pw);
            // Sharing in the source is reproduced in the copy. The first copied node gets its own
            // double, so it never shares with the old tail.
            if (prevsrc && s->t == prevsrc) {
                c->t = last->t;
            } else {
                c->t = nux_al_dbl(1);
                *c->t = (s->t ? *s->t : 0.0) + shift;
            }
            prevsrc = s->t;
            last = c;
            ++bs->n;
            ++made;
        }
        // The domain end moves one node per source node, so when each source node has a point it
        // keeps its distance from the tail.
        if (bs->noden && bs->noden->next)
            bs->noden = bs->noden->next;
    }
    nux_bs_changed(bs, NUX_CHG_ALL);
}

// Removes up to count nodes from the tail, never node0, and then sets the domain end again from
// the new tail.
void NUXI_appendNodes_undo(NUX_SPLINE *bs, int count)
{
    if (!very_last(bs))
        return;
    const int pd = pd_of(bs);
    for (int i = 0; i < count; ++i) {
        NUX_CNODE *l = very_last(bs);
        if (!l || l == bs->node0 || !l->prev)
            break;
        // Neither the cursor nor noden may point at the node about to be deleted.
        if (bs->node == l)
            bs->node = nullptr;
        if (bs->noden == l)
            bs->noden = l->prev;
        nux_db_cnd(&l, pd);
        --bs->n;
    }
    // noden goes bs->m - 1 nodes before the tail, or to the head if the chain is shorter; m = 3
    // gives the third node from the end.
    NUX_CNODE *n = very_last(bs);
    for (int i = 0; i < bs->m - 1 && n && n->prev; ++i)
        n = n->prev;
    bs->noden = n;
    nux_bs_changed(bs, NUX_CHG_ALL);
}

// Copies the points from node0 on over those from noden on, bs->m of them at most. Knots are not
// touched. Any form other than 2 is refused with -1.
int NUXI_ensurePeriodicOverlap(NUX_SPLINE *bs)
{
    if (!bs || bs->form != 2 || !bs->node0 || !bs->noden)
        return -1;
    const int pd = pd_of(bs);
    NUX_CNODE *a = bs->node0, *b = bs->noden;
    for (int i = 0; i < bs->m && a && b; ++i, a = a->next, b = b->next)
        if (a->Pw && b->Pw)
            std::memcpy(b->Pw, a->Pw, sizeof(double) * static_cast<size_t>(pd));
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return 0;
}

// Compares points and knots pairwise from node0 on, including nodes past the domain end. Splines
// of different dimension are never equal, and with weights requested the rational flags must match
// too.
int NUXI_areCVsEqual(const NUX_SPLINE *a, const NUX_SPLINE *b, int withWeights)
{
    if (!a || !b || a->dim != b->dim)
        return 0;
    if (withWeights && a->rat != b->rat)
        return 0;
    const int k = a->dim + ((withWeights && a->rat) ? 1 : 0);
    NUX_CNODE *x = a->node0, *y = b->node0;
    for (; x && y && x->Pw && y->Pw; x = x->next, y = y->next) {
        if (!nux_q_dist1(x->Pw, y->Pw, g_obj_tol, k))
            return 0;
        // Knots are compared by value; how the nodes share them does not matter. The negated test
        // makes a NaN knot unequal.
        if (x->t && y->t && !(std::fabs(*x->t - *y->t) <= g_knot_tol))
            return 0;
    }
    // The loop also stops when just one chain runs out of points, and that makes the splines
    // unequal.
    const bool xa = x && x->Pw, ya = y && y->Pw;
    return xa == ya ? 1 : 0;
}

// Reduces a run of coinciding points at either end to a single one. Returns -1 without a usable
// spline and 1 when the nodes or knot sharing do not allow a removal; nodes dropped before that
// stay dropped.
int NUXI_cleanMultipleCVs(NUX_SPLINE *bs, int atStart, int atEnd)
{
    if (!bs || !bs->node0 || !bs->noden)
        return -1;
    const int pd = pd_of(bs);
    // Clears the cursor if it stands on the node, so that it does not dangle.
    auto drop = [&](NUX_CNODE *z) {
        if (bs->node == z)
            bs->node = nullptr;
        nux_db_cnd(&z, pd);
        --bs->n;
    };
    if (atStart && bs->node0->t) {
        const int k = NUXI_cvMultiplicity(bs, *bs->node0->t, 0);
        // A run of k points loses k - 1, so the count starts at 1.
        for (int d = 1; d < k; ++d) {
            if (bs->n < 2)
                return 1;
            NUX_CNODE *x = bs->node0->next;
            // The neighbour must own its knot alone, because that double is about to be handed to
            // node0.
            if (!x || x == bs->noden || x->t == bs->node0->t || (x->next && x->next->t == x->t))
                return 1;
            // node0 takes the deleted node's knot; its own goes unless the
            // nodes before it share it.
            NUX_CNODE *s = bs->node0;
            if (s->t && !(s->prev && s->prev->t == s->t))
                nux_dal_dbl(&s->t, 1);
            s->t = x->t;
            // The double now belongs to node0, so x gives it up before being deleted.
            x->t = nullptr;
            drop(x);
        }
    }
    if (atEnd) {
        // Looks from noden onwards for the first knot at which a run of more than one point
        // starts; k keeps its length for the loop below.
        NUX_CNODE *y = bs->noden;
        int k = 0;
        for (; y; y = y->next)
            if (y->t && (k = NUXI_cvMultiplicity(bs, *y->t, 0)) > 1)
                break;
        for (int d = 1; y && d < k; ++d) {
            if (bs->n < 2)
                return 1;
            NUX_CNODE *z = y->next, *p = y->prev;
            // The step below overwrites one knot and frees another, which is allowed only if no
            // other node shares them.
            if (!z || !p || !p->t || !y->t || p->t == y->t || (p->prev && p->prev->t == p->t) ||
                (z->next && z->next->t == z->t) || z->t == y->t)
                return 1;
            *y->t = *p->t;
            // With p, y and z at 2, 3 and 4, y's double takes the value 2, p's own is freed, and
            // both nodes share the remaining one. Then z is deleted and p becomes the domain end.
            nux_dal_dbl(&p->t, 1);
            p->t = y->t;
            drop(z);
            bs->noden = p;
            y = p;
        }
    }
    nux_bs_changed(bs, NUX_CHG_ALL);
    return 0;
}

// ---- Shared knot values ----

NUX_CNODE *NUXI_getFirstSplineNode(const NUX_SPLINE *bs) { return bs && bs->noden ? very_first(bs) : nullptr; }

NUX_CNODE *NUXI_getLastSplineNode(const NUX_SPLINE *bs) { return bs && bs->node0 ? very_last(bs) : nullptr; }

// Goes back along u and then along v, which reaches the grid corner even when node0 lies inside.
NUX_SNODE *NUXI_getFirstSurfaceNode(const NUX_SURFACE *srf)
{
    return srf ? sfirst(sfirst(srf->node0, true), false) : nullptr;
}

NUX_SNODE *NUXI_getLastSurfaceNode(const NUX_SURFACE *srf)
{
    return srf ? slast(slast(srf->noden, true), false) : nullptr;
}

NUX_SNODE *NUXI_getFirstSurfaceNodeU(NUX_SNODE *node) { return sfirst(node, true); }
NUX_SNODE *NUXI_getLastSurfaceNodeU(NUX_SNODE *node) { return slast(node, true); }
NUX_SNODE *NUXI_getFirstSurfaceNodeV(NUX_SNODE *node) { return sfirst(node, false); }
NUX_SNODE *NUXI_getLastSurfaceNodeV(NUX_SNODE *node) { return slast(node, false); }

// Returns 0 where NUXI_getLargestKnot returns 1e-10, that is, when nodes or end knots are missing.
double NUXI_getLargestSplineKnot(const NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0.0;
    NUX_CNODE *f = very_first(bs), *l = very_last(bs);
    if (!f->t || !l->t)
        return 0.0;
    return largest_of(f->t, l->t);
}

static double largest_surface_knot(const NUX_SURFACE *s, bool u)
{
    if (!s || !s->node0 || !s->noden)
        return 0.0;
    // The two ends may lie in different rows, which is harmless as long as a column shares its
    // knot.
    NUX_SNODE *f = sfirst(s->node0, u), *l = slast(s->noden, u);
    if (!f || !l || !sknot(f, u) || !sknot(l, u))
        return 0.0;
    return largest_of(sknot(f, u), sknot(l, u));
}

double NUXI_getLargestKnotU(const NUX_SURFACE *srf) { return largest_surface_knot(srf, true); }
double NUXI_getLargestKnotV(const NUX_SURFACE *srf) { return largest_surface_knot(srf, false); }

void NUXI_separateSplineKnotPointers(NUX_SPLINE *bs) { NUXI_knotPointersSeparate(bs); }

// Separates neighbours along the line only; store() still gives all nodes of one column or row the
// same double.
static void separate_surface(NUX_SURFACE *s, bool u)
{
    KnotLine L;
    if (!load_surface(s, u, L))
        return;
    separate_all(L, 1, L.size());
    store(L);
}

void NUXI_separateKnotPointersInU(NUX_SURFACE *srf) { separate_surface(srf, true); }
void NUXI_separateKnotPointersInV(NUX_SURFACE *srf) { separate_surface(srf, false); }
void NUXI_separateEndKnotPointersInU(NUX_SURFACE *srf) { separate_end_surface(srf, true); }
void NUXI_separateEndKnotPointersInV(NUX_SURFACE *srf) { separate_end_surface(srf, false); }

// A running total for the calling thread, so the cost of one operation is the difference of two
// readings.
uint64_t NUXI_knotStoreSteps(void) { return t_store_steps; }

void NUXI_joinSplineKnotPointers(NUX_SPLINE *bs)
{
    KnotLine L;
    if (!load_spline(bs, L))
        return;
    // Same tolerance rule as for surfaces: the fixed knot tolerance or 1e-10 of the largest knot,
    // whichever is greater.
    join_line(L, std::max(NUX_tol_knot, 1e-10 * NUXI_getLargestSplineKnot(bs)));
    store(L);
}

void NUXI_joinKnotPointersInU(NUX_SURFACE *srf) { join_surface(srf, true); }
void NUXI_joinKnotPointersInV(NUX_SURFACE *srf) { join_surface(srf, false); }

// Each direction loads its own line, so the u and v passes do not affect one another.
void NUXI_separateSurfaceKnots(NUX_SURFACE *srf, int separate)
{
    separate_surface_line(srf, true, separate);
    separate_surface_line(srf, false, separate);
}

void NUXI_scaleSurfaceKnots(NUX_SURFACE *srf, int force)
{
    if (!srf || !srf->node0 || !srf->noden || !srf->node0->u || !srf->noden->u || !srf->node0->v ||
        !srf->noden->v)
        return;
    // Both ranges are measured before either direction is changed.
    const double lu = *srf->noden->u - *srf->node0->u, lv = *srf->noden->v - *srf->node0->v;
    // A direction is remapped only when its range is below srf->nu, or srf->nv for v, unless
    // forced: a range of 1 with nu = 5 qualifies, a range of 8 does not.
    if (force || lu < srf->nu)
        nux_srf_chv_lnu(srf, 0.0, srf->nu);
    if (force || lv < srf->nv)
        nux_srf_chv_lnv(srf, 0.0, srf->nv);
    // Pushes apart knots that ended up too close; the zero leaves shared pointers shared, so
    // multiple knots survive.
    NUXI_separateSurfaceKnots(srf, 0);
}

void NUXI_removeOverMultipleKnotsInU(NUX_SURFACE *srf) { remove_over_multiple(srf, true); }
void NUXI_removeOverMultipleKnotsInV(NUX_SURFACE *srf) { remove_over_multiple(srf, false); }

} // extern "C"
