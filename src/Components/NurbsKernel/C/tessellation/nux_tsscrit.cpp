// Subdivision criteria: flatness against the face tolerance, chord height
// against the cell's diagonal, normal deviation, edge tests with length and
// smoothing limits, and the split point of a polygon round a hole.
#include "NurbsKernel/C/tessellation/nux_tsscrit.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Surface points evaluated by the edge checks of one face tessellation,
// keyed by the bits of (u, v): an edge is checked again in every polygon
// that holds it, at every level of the cell subdivision.
struct TssPtKey {
    // Keys compare by bit pattern, so 0.0 and -0.0 are two keys. A missed match of this kind costs
    // one more evaluation and gives no wrong point.
    uint64_t u, v;
    bool operator==(const TssPtKey &o) const { return u == o.u && v == o.v; }
};

// Open addressing in one array: a face asks for a few thousand points, and
// a node per entry cost a heap block each, taken and given back again.
class TssPtMemoTable {
public:
    // Linear probing from the key's home slot, ending at the first slot not full. The pointer
    // returned leads into slot_ and dies when a later emplace grows the table, so callers copy the
    // three doubles at once.
    const double *find(const TssPtKey &k) const
    {
        // Before the first emplace there are no slots, and home() would give index 0 of an empty
        // vector.
        if (slot_.empty())
            return nullptr;
        // Ends for a missing key too, because emplace leaves at least half of the slots free.
        for (size_t i = home(k);; i = (i + 1) & mask_) {
            const Slot &s = slot_[i];
            if (!s.full)
                return nullptr;
            if (s.key == k)
                return s.P;
        }
    }
    // Empties the table and keeps its room: each face of a shell asks for
    // about as many points as the one before.
    void reset()
    {
        if (count_ == 0)
            return;
        // Clearing the flags is enough, since keys and points are read from full slots alone. All
        // slots are cleared together: freeing a single one would break the probe run of a key
        // stored behind it.
        for (Slot &s : slot_)
            s.full = false;
        count_ = 0;
    }
    // Keeps the first point given for a key, as a map's emplace does.
    void emplace(const TssPtKey &k, const double *P)
    {
        // Grows before the search, so the table is at most half full afterwards. With 256 slots
        // the 128th entry still fits (2 * 128 = 256), while the 129th doubles the table to 512.
        if (2 * (count_ + 1) > slot_.size())
            grow();
        size_t i = home(k);
        for (; slot_[i].full; i = (i + 1) & mask_)
            if (slot_[i].key == k)
                return;
        Slot &s = slot_[i];
        s.key = k;
        std::memcpy(s.P, P, sizeof s.P);
        s.full = true;
        ++count_;
    }

private:
    struct Slot {
        TssPtKey key;
        double P[3];
        bool full;
    };
    // Every bit of both keys reaches the slot: parameters of a subdivided
    // cell differ in their leading bits only, and a plain product would
    // put them all in one run of slots.
    static uint64_t mix(uint64_t x)
    {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ULL;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBULL;
        return x ^ (x >> 31);
    }
    // v is mixed before it meets u, so (a, b) and (b, a) do not start from the same value. The
    // mask replaces a modulo, which works because the slot count is a power of two.
    size_t home(const TssPtKey &k) const { return static_cast<size_t>(mix(k.u ^ mix(k.v))) & mask_; }
    // Rebuilds the table at twice the size. Each entry has to be placed anew because its home
    // depends on mask_.
    void grow()
    {
        std::vector<Slot> old;
        old.swap(slot_);
        slot_.assign(old.empty() ? 256 : 2 * old.size(), Slot{});
        mask_ = slot_.size() - 1;
        // emplace counts the entries again. It cannot call grow from here: the old entries fill at
        // most a quarter of the new slots.
        count_ = 0;
        for (const Slot &s : old)
            if (s.full)
                emplace(s.key, s.P);
    }
    // Either empty or a power of two of at least 256 slots.
    std::vector<Slot> slot_;
    size_t mask_ = 0, count_ = 0;
};

// Points of one object, told apart by its address. A lookup for another object must not use them,
// since the key holds u and v but not the surface.
struct TssPtMemo {
    const void *obj;
    TssPtMemoTable pts;
};
// The memo in use on this thread, owned through this raw pointer from nux_tss_pt_memo_begin to
// nux_tss_pt_memo_end. The spare holds one finished memo so that its slots serve the next face.
thread_local TssPtMemo *tsscrit_memo = nullptr;
thread_local std::unique_ptr<TssPtMemo> tsscrit_memo_spare;

TssPtKey tsscrit_key(const double *uv)
{
    TssPtKey k;
    std::memcpy(&k.u, &uv[0], sizeof k.u);
    std::memcpy(&k.v, &uv[1], sizeof k.v);
    return k;
}

// The parameter range of a cell and the point (su, sv) at its middle, where the criteria evaluate
// the surface.
struct TssCritCell {
    double umin, umax, vmin, vmax, su, sv;
};

double tsscrit_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double tsscrit_d2(const double *a, const double *b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// Distance of X from the plane through S with unit normal N. The sign is dropped, so points on
// both sides of the plane count alike.
double tsscrit_dev(const double *X, const double *S, const double *N)
{
    const double d[3] = {X[0] - S[0], X[1] - S[1], X[2] - S[2]};
    return std::fabs(tsscrit_dot(d, N));
}

// Picks the split direction from the vertices on the cell's four sides.
int tsscrit_direction(const NUX_TSS_POLY *poly, const TssCritCell &c, const double *S, const double *N)
{
    // For each side of the cell, the vertex on it nearest the side's middle. The result is 1 to
    // cut in u, 2 to cut in v and 3 for both.
    const NUX_TSS_VERT *side[4] = {nullptr, nullptr, nullptr, nullptr}; // umin, umax, vmin, vmax
    double score[4] = {0, 0, 0, 0};
    const NUX_TSS_EDGE *e = poly->edge0;
    for (int i = 0; i < poly->num_edge && e; ++i, e = e->pnext) {
        const double u0 = e->end[0].uv[0], v0 = e->end[0].uv[1];
        // A vertex at a corner lies on two sides and is a candidate for both. Looking at the start
        // of each edge meets each vertex of the ring once.
        const bool on[4] = {std::fabs(u0 - c.umin) < NUX_tol_knot, std::fabs(u0 - c.umax) < NUX_tol_knot,
                            std::fabs(v0 - c.vmin) < NUX_tol_knot, std::fabs(v0 - c.vmax) < NUX_tol_knot};
        for (int k = 0; k < 4; ++k) {
            if (!on[k])
                continue;
            // On a u side the distance from the middle runs along v, and on a v side along u.
            const double sc = k < 2 ? std::fabs(v0 - c.sv) : std::fabs(u0 - c.su);
            if (!side[k] || sc < score[k]) {
                side[k] = e->vert[0];
                score[k] = sc;
            }
        }
    }
    // With a side that has no vertex the two directions cannot be compared, so both are cut.
    for (const NUX_TSS_VERT *s : side)
        if (!s)
            return 3;
    // Squared lengths, so the factor 4 below means twice as long: spans of 10 in u and 4 in v give
    // 4 * 16 = 64 < 100 and a cut in u. The deviations du and dv are plain distances, and there
    // the factor really is 4.
    const double Eu = tsscrit_d2(side[0]->xyz, side[1]->xyz), Ev = tsscrit_d2(side[2]->xyz, side[3]->xyz);
    const double du = std::fmax(tsscrit_dev(side[0]->xyz, S, N), tsscrit_dev(side[1]->xyz, S, N));
    const double dv = std::fmax(tsscrit_dev(side[2]->xyz, S, N), tsscrit_dev(side[3]->xyz, S, N));
    if (4.0 * Ev < Eu)
        return 1;
    if (Ev > 4.0 * Eu)
        return 2;
    if (4.0 * dv < du)
        return 1;
    if (4.0 * du < dv)
        return 2;
    return 3;
}

// Measures how far the surface leaves its tangent plane at the cell's middle. Returns 0 when flat
// within tau, or when the middle cannot be evaluated, so a failing surface point does not drive
// the subdivision on.
int tsscrit_flatness(NUX_TSS_OBP *obp, const NUX_TSS_POLY *poly, const TssCritCell &c, double tau,
                     nux_tss_normal_cb normal_cb, void *data)
{
    double S[3], N[3];
    if (poly->subd_level <= 2) {
        double Su[3], Sv[3], Suu[3], Suv[3], Svv[3];
        if (nux_eval2_2(c.su, c.sv, obp->obj, S, Su, Sv, Suu, Suv, Svv) < 0)
            return 0;
        // Sizes of the second-order Taylor terms over half the cell, compared squared to avoid
        // roots: |Suu| hu^2 / 2, |Svv| hv^2 / 2 and |Suv| hu hv. With |Suu| = 8 and hu = 0.5 the
        // first is 1, squared 64 * 0.0625 / 4 = 1, so a tau of 0.5 cuts both ways. This catches a
        // bulge in a large cell whose vertices happen to lie in the plane.
        const double hu = (c.umax - c.umin) / 2, hv = (c.vmax - c.vmin) / 2, t2 = tau * tau;
        if (tsscrit_dot(Suu, Suu) * hu * hu * hu * hu / 4 > t2 || tsscrit_dot(Svv, Svv) * hv * hv * hv * hv / 4 > t2 ||
            tsscrit_dot(Suv, Suv) * hu * hu * hv * hv > t2)
            return 3;
        const double X[3] = {Su[1] * Sv[2] - Su[2] * Sv[1], Su[2] * Sv[0] - Su[0] * Sv[2],
                             Su[0] * Sv[1] - Su[1] * Sv[0]};
        // Where Su and Sv are parallel or one vanishes, as at a pole, the cross product gives no
        // direction and the normal evaluator is asked instead.
        if (nux_V_unit_eps(X, N, 3, NUX_tol_mach10) != 0 && nux_tss_eval2_0normal(c.su, c.sv, obp, 0, S, N) < 0)
            return 0;
    } else if (nux_tss_eval2_0normal_srf_cb(c.su, c.sv, obp, 0, S, N, normal_cb, data) < 0) {
        return 0;
    }
    const NUX_TSS_EDGE *e = poly->edge0;
    bool off = false;
    // One vertex beyond tau settles it, so the walk stops there.
    for (int i = 0; i < poly->num_edge && e && !off; ++i, e = e->pnext)
        off = e->vert[0] && tsscrit_dev(e->vert[0]->xyz, S, N) > tau;
    if (!off)
        return 0;
    // From level 0 up the cell is cut both ways; the choice of a single direction is left to
    // negative levels.
    if (poly->subd_level >= 0)
        return 3;
    return tsscrit_direction(poly, c, S, N);
}

// Turns the ratio into a distance and runs the flatness test with it, so both criteria share one
// way of measuring.
int tsscrit_chord(NUX_TSS_OBP *obp, const NUX_TSS_POLY *poly, const TssCritCell &c, double rho)
{
    double S[3], Su[3], Sv[3];
    if (nux_tss_eval2_1(c.su, c.sv, obp, S, Su, Sv) < 0)
        return 0;
    const double du = c.umax - c.umin, dv = c.vmax - c.vmin;
    // The cell's diagonal estimated from the first derivatives at its middle. With du = dv = 0.5,
    // Su = (6, 0, 0) and Sv = (0, 8, 0) it is (3, 4, 0), 5 long, and rho = 0.1 gives tau = 0.5.
    const double D[3] = {du * Su[0] + dv * Sv[0], du * Su[1] + dv * Sv[1], du * Su[2] + dv * Sv[2]};
    double tau = rho * std::sqrt(tsscrit_dot(D, D));
    // The lower bound keeps tau from shrinking to zero with the cell or where the derivatives
    // vanish, which would ask for cuts without end.
    if (tau < nux_tss_dist_tol())
        tau = nux_tss_dist_tol();
    return tsscrit_flatness(obp, poly, c, tau, nullptr, nullptr);
}

// Compares the normal at the middle with the one at each vertex by their cosine. The absolute
// value lets opposite normals count as parallel: with cosmax 0.9, a product of -0.95 passes and
// 0.85 splits.
int tsscrit_normals(NUX_TSS_OBP *obp, const NUX_TSS_POLY *poly, const TssCritCell &c, double cosmax)
{
    double S[3], N[3];
    if (nux_tss_eval2_0normal(c.su, c.sv, obp, 0, S, N) < 0)
        return 0;
    const NUX_TSS_EDGE *e = poly->edge0;
    bool off = false;
    for (int i = 0; i < poly->num_edge && e && !off; ++i, e = e->pnext) {
        double P[3], Ni[3];
        // A normal that cannot be evaluated (or is not a number) says
        // nothing good: split.
        if (nux_tss_eval2_0normal(e->end[0].uv[0], e->end[0].uv[1], obp, 0, P, Ni) < 0)
            off = true;
        else
            off = !(std::fabs(tsscrit_dot(Ni, N)) >= cosmax);
    }
    if (!off)
        return 0;
    return tsscrit_direction(poly, c, S, N);
}

// On a side of the surface's parameter rectangle, for an edge without twin.
bool tsscrit_natural(const NUX_TSS_OBP *obp, const NUX_TSS_EDGE *e)
{
    auto *srf = static_cast<const NUX_SURFACE *>(obp->srf);
    if (e->twin || !srf || !srf->node0 || !srf->noden)
        return false;
    // Testing the edge's middle keeps out an edge that merely touches a side with one end: (0, 0)
    // to (0.5, 0.5) has its middle at (0.25, 0.25), off the sides of a unit square.
    const double um = 0.5 * (e->end[0].uv[0] + e->end[1].uv[0]), vm = 0.5 * (e->end[0].uv[1] + e->end[1].uv[1]);
    const double t = NUX_tol_mach10;
    return std::fabs(vm - *srf->node0->v) <= t || std::fabs(um - *srf->noden->u) <= t ||
           std::fabs(vm - *srf->noden->v) <= t || std::fabs(um - *srf->node0->u) <= t;
}

// Chord, its middle on the curve and the chord length squared of an edge,
// without callbacks; false when a point cannot be evaluated.
bool tsscrit_chord_points(NUX_TSS_OBP *obp, const NUX_TSS_EDGE *E, double *A, double *B, double *M)
{
    void *tev = nullptr;
    double s0, t0, s1, t1, uv0[2], uv1[2];
    const int b = nux_tss_edge_get_te_data(E, &tev, &s0, &t0, &s1, &t1, uv0, uv1);
    auto *te = static_cast<NUX_TEDGE *>(tev);
    void *crv = b && te ? nux_edge_of_te(te) : nullptr;
    // The curve of the topological edge comes first and gives all three points by t. Without it
    // the points come from the surface.
    if (crv)
        return nux_eval1_0(t0, crv, A) >= 0 && nux_eval1_0(t1, crv, B) >= 0 && nux_eval1_0(0.5 * (t0 + t1), crv, M) >= 0;
    double mid[2] = {0.5 * (uv0[0] + uv1[0]), 0.5 * (uv0[1] + uv1[1])};
    // The middle is taken on the trimming curve at the mean of s, because that curve may bow away
    // from the straight line between uv0 and uv1.
    if (b && te && te->pedge && nux_eval1_0(0.5 * (s0 + s1), te->pedge, mid) < 0)
        return false;
    return nux_tss_eval2_0(uv0[0], uv0[1], obp, A) >= 0 && nux_tss_eval2_0(uv1[0], uv1[1], obp, B) >= 0 &&
           nux_tss_eval2_0(mid[0], mid[1], obp, M) >= 0;
}

// True when the edge must be split: tolerance tau (when tau > 0), ratio rho
// (when rho > 0).
bool tsscrit_edge_too_far(NUX_TSS_OBP *obp, const NUX_TSS_EDGE *E, double tau, double rho)
{
    double A[3], B[3], M[3];
    if (!tsscrit_chord_points(obp, E, A, B, M))
        return false;
    const double w = tsscrit_d2(A, B);
    // The ends nearly coincide, as on a closed edge, so there is no line to measure a height from.
    // The middle must then lie within tau of one end, and the ratio rho plays no part.
    if (w < (nux_tss_dist_tol() * nux_tss_dist_tol()))
        return tau > 0 && !(tsscrit_d2(M, A) < tau * tau || tsscrit_d2(M, B) < tau * tau);
    double F[3], t;
    int flag = 0;
    const double h = nux_d_pt_to_ln(A, B, M, F, &t, 3, &flag);
    if (flag != 0)
        return false;
    // A height equal to tau splits, and so does one that is not a number. For the ratio, a chord
    // of 10 with rho = 0.05 allows 0.5 plus the distance tolerance.
    return (tau > 0 && !(h < tau)) || (rho > 0 && !(rho * std::sqrt(w) + nux_tss_dist_tol() > h));
}

// Halves the edge and then both halves until the enabled tests pass, and returns the number of
// splits made.
int tsscrit_subd_edge(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly,
                      NUX_TSS_EDGE *E, int depth)
{
    // Bounds the recursion where the tests would not come to pass: depths 0 to 9 may split, so one
    // edge yields at most 1024 pieces.
    if (depth >= 10)
        return 0;
    const bool split = (setup->use_ftol && tsscrit_edge_too_far(obp, E, setup->ftol, 0)) ||
                       (setup->use_chord_height_ratio && tsscrit_edge_too_far(obp, E, 0, setup->chord_height_ratio));
    if (!split)
        return 0;
    void *tev = nullptr;
    double s0, t0, s1, t1, uv0[2], uv1[2];
    const int b = nux_tss_edge_get_te_data(E, &tev, &s0, &t0, &s1, &t1, uv0, uv1);
    auto *te = b ? static_cast<NUX_TEDGE *>(tev) : nullptr;
    double uv[2] = {0.5 * (uv0[0] + uv1[0]), 0.5 * (uv0[1] + uv1[1])}, s = 0, t = 0;
    if (te) {
        // On a trimming edge the new vertex has to lie on the pedge, so uv is evaluated there and
        // replaces the mean of the ends. If that fails, the edge stays whole.
        s = 0.5 * (s0 + s1);
        if (!te->pedge || nux_eval1_0(s, te->pedge, uv) < 0)
            return 0;
        // First guess for the edge curve's parameter, negated when the trimming edge runs against
        // its edge. The parameter found at the surface point P replaces it when that search
        // succeeds.
        t = te->revedge == 1 ? -s : s;
        double P[3], tp;
        if (nux_tss_eval2_0(uv[0], uv[1], obp, P) >= 0 && rma_tedge_t_at_P3D(te, P, &tp, nullptr, nullptr) == 0)
            t = tp;
    }
    if (nux_tss_edge_split(obp, setup, mesh, poly, E, te, uv, s, t) < 0)
        return 0;
    // After the split E is the first half and its successor the second. The successor must be
    // fetched now, because splitting E further puts new edges between the two.
    NUX_TSS_EDGE *second = E->pnext;
    const int a = tsscrit_subd_edge(obp, setup, mesh, poly, E, depth + 1);
    return 1 + a + tsscrit_subd_edge(obp, setup, mesh, poly, second, depth + 1);
}

// Whether no vertex of the polygon's edges along the loop bnd lies on a side
// of the cell: the loop then only touches the cell's sides between vertices.
bool tsscrit_loop_off_sides(const NUX_TSS_POLY *poly, const NUX_BOUNDARY *bnd, double umin, double umax,
                            double vmin, double vmax)
{
    // Edges without trimming data or of other loops are passed over. Both ends of the remaining
    // ones are tested against the four sides.
    const NUX_TSS_EDGE *e = poly->edge0;
    for (int i = 0; i < poly->num_edge && e; ++i, e = e->pnext) {
        void *tev;
        double s0, t0, s1, t1, uv[2][2];
        if (!nux_tss_edge_get_te_data(e, &tev, &s0, &t0, &s1, &t1, uv[0], uv[1]) ||
            static_cast<NUX_TEDGE *>(tev)->owner != bnd)
            continue;
        for (const double *p : uv)
            if (std::fabs(p[0] - umin) <= NUX_tol_knot || std::fabs(p[0] - umax) <= NUX_tol_knot ||
                std::fabs(p[1] - vmin) <= NUX_tol_knot || std::fabs(p[1] - vmax) <= NUX_tol_knot)
                return false;
    }
    return true;
}

} // namespace

extern "C" {

int nux_tss_poly_subd_edges(NUX_TSS_OBP *obp, NUX_TSS_SETUP *setup, NUX_TSS_MESH *mesh, NUX_TSS_POLY *poly)
{
    if (!obp || !setup || !mesh || !poly)
        return 0;
    // The ring grows while it is walked. The count and each successor are taken before splitting,
    // so each original edge is handled once and its new pieces are left to the recursion.
    const int n = poly->num_edge;
    NUX_TSS_EDGE *e = poly->edge0;
    int splits = 0;
    for (int i = 0; i < n && e; ++i) {
        NUX_TSS_EDGE *next = e->pnext;
        splits += tsscrit_subd_edge(obp, setup, mesh, poly, e, 0);
        e = next;
    }
    return splits;
}

int nux_tss_poly_check_subd_crit_srf_cb(NUX_TSS_OBP *obp, const NUX_TSS_POLY *poly, const NUX_TSS_SETUP *setup,
                                        double umin, double umax, double vmin, double vmax, double *su, double *sv,
                                        nux_tss_normal_cb normal_cb, void *data)
{
    *su = (umin + umax) / 2;
    *sv = (vmin + vmax) / 2;
    // The split values are set before this test, so the caller has the cell's middle whatever the
    // result.
    if (!obp || !poly || !setup)
        return 0;
    const TssCritCell c{umin, umax, vmin, vmax, *su, *sv};
    // The first criterion that asks for a cut decides its direction, and the later ones are not
    // evaluated.
    int r = 0;
    if (setup->use_ftol)
        r = tsscrit_flatness(obp, poly, c, setup->ftol, normal_cb, data);
    if (setup->use_chord_height_ratio && r == 0)
        r = tsscrit_chord(obp, poly, c, setup->chord_height_ratio);
    if (setup->use_norm_dev && r == 0)
        r = tsscrit_normals(obp, poly, c, setup->norm_dev_cos);
    return r;
}

int nux_tss_poly_check_subd_crit(NUX_TSS_OBP *obp, const NUX_TSS_POLY *poly, const NUX_TSS_SETUP *setup,
                                 double umin, double umax, double vmin, double vmax, double *su, double *sv)
{
    return nux_tss_poly_check_subd_crit_srf_cb(obp, poly, setup, umin, umax, vmin, vmax, su, sv, nullptr, nullptr);
}

int nux_tss_edge_check_subd_crit_srf_cb(NUX_TSS_OBP *obp, const NUX_TSS_EDGE *E, const NUX_TSS_SETUP *s,
                                        double *split, nux_tss_point_cb point_cb, nux_tss_normal_cb normal_cb,
                                        void *data)
{
    return nux_tss_edge_check_subd_crit_cached(obp, E, s, split, point_cb, normal_cb, data, nullptr);
}

// Tests one edge by its two ends and its middle. Returns 0 to keep it, 1 to split at u = *split or
// 2 at v = *split; points that cannot be evaluated keep the edge.
int nux_tss_edge_check_subd_crit_cached(NUX_TSS_OBP *obp, const NUX_TSS_EDGE *E, const NUX_TSS_SETUP *s,
                                        double *split, nux_tss_point_cb point_cb, nux_tss_normal_cb normal_cb,
                                        void *data, NUX_TSS_PT_CACHE *cache)
{
    *split = 0;
    if (!obp || !E || !s)
        return 0;
    if (!s->use_ftol && !s->use_chord_height_ratio && !s->use_trim_edge_smooth && !s->use_nurbs_edge_smooth &&
        !s->use_norm_dev && !s->use_max_edge_length)
        return 0;
    void *tev = nullptr;
    double s0, t0, s1, t1, uv0[2], uv1[2];
    const int b = nux_tss_edge_get_te_data(E, &tev, &s0, &t0, &s1, &t1, uv0, uv1);
    auto *te = static_cast<NUX_TEDGE *>(tev);
    bool chord = false;
    double rho = 0;
    const bool face = obp->face != nullptr;
    const int use_smooth = face ? s->use_trim_edge_smooth : s->use_nurbs_edge_smooth;
    const double smooth = face ? s->trim_edge_smooth : s->nurbs_edge_smooth;
    // Whether the edge lies on a boundary, where the smoothing limit applies: on a trimming edge
    // for a face, on a side of the parameter rectangle for a bare surface.
    const bool along = face ? b != 0 : tsscrit_natural(obp, E);
    if (s->use_chord_height_ratio) {
        chord = true;
        rho = s->chord_height_ratio;
        // The stricter limit wins. With a ratio of 0.1 and a smoothing limit of 0.02, boundary
        // edges use 0.02 and inner ones keep 0.1.
        if (use_smooth && along && smooth < rho)
            rho = smooth;
    } else if (use_smooth && along) {
        chord = true;
        rho = smooth;
    }
    // Reached with smoothing as the sole criterion and an edge that is not on a boundary: nothing
    // is left to test.
    if (!s->use_ftol && !chord && !s->use_norm_dev && !s->use_max_edge_length)
        return 0;
    double A[3], B[3], M[3], NA[3] = {0, 0, 0}, NB[3] = {0, 0, 0}, NM[3] = {0, 0, 0};
    void *crv = b && te ? nux_edge_of_te(te) : nullptr;
    // Normals need the surface, so with the normal criterion on the edge curve is not used.
    if (b && crv && !s->use_norm_dev) {
        if (nux_eval1_0(t0, crv, A) < 0 || nux_eval1_0(t1, crv, B) < 0 || nux_eval1_0(0.5 * (t0 + t1), crv, M) < 0)
            return 0;
    } else {
        double mid[2] = {0.5 * (uv0[0] + uv1[0]), 0.5 * (uv0[1] + uv1[1])};
        if (b && te && te->pedge && nux_eval1_0(0.5 * (s0 + s1), te->pedge, mid) < 0)
            return 0;
        const double *at[3] = {uv0, uv1, mid};
        double *P[3] = {A, B, M}, *Nn[3] = {NA, NB, NM};
        // The evaluator answers the same bits for the same (u, v).
        const bool keep = cache && !s->use_norm_dev && !point_cb;
        // A memo of another object is ignored, and the small cache serves in its place.
        TssPtMemo *memo = keep && tsscrit_memo && tsscrit_memo->obj == obp->obj ? tsscrit_memo : nullptr;
        for (int k = 0; k < 3; ++k) {
            bool known = false;
            if (memo) {
                if (const double *hit = memo->pts.find(tsscrit_key(at[k]))) {
                    std::memcpy(P[k], hit, sizeof(double) * 3);
                    known = true;
                }
            }
            // The cache holds the two ends of the edge checked last. Successive edges of a ring
            // share a vertex, so one end is often known; the middle is not kept there.
            for (int c = 0; keep && !memo && k < 2 && c < cache->n && !known; ++c)
                if (std::memcmp(cache->uv[c], at[k], sizeof cache->uv[c]) == 0) {
                    std::memcpy(P[k], cache->P[c], sizeof cache->P[c]);
                    known = true;
                }
            if (known)
                continue;
            const int r = s->use_norm_dev
                              ? nux_tss_eval2_0normal_srf_cb(at[k][0], at[k][1], obp, 0, P[k], Nn[k], normal_cb, data)
                              : nux_tss_eval2_0_srf_cb(at[k][0], at[k][1], obp, P[k], point_cb, data);
            if (r < 0) {
                if (keep)
                    cache->n = 0;
                return 0;
            }
            if (memo)
                memo->pts.emplace(tsscrit_key(at[k]), P[k]);
        }
        // The ends are stored once all three points are there, so the cache holds a complete pair
        // or, after a failure, nothing.
        if (keep) {
            for (int k = 0; k < 2; ++k) {
                std::memcpy(cache->uv[k], at[k], sizeof cache->uv[k]);
                std::memcpy(cache->P[k], P[k], sizeof cache->P[k]);
            }
            cache->n = 2;
        }
    }
    const double w = tsscrit_d2(A, B);
    bool fail = s->use_max_edge_length && w > s->max_edge_length;
    if (!fail) {
        // Ends closer than the distance tolerance give no usable line. The flatness tolerance
        // alone is then applied, to the middle's distance from the nearer end.
        if (w < (nux_tss_dist_tol() * nux_tss_dist_tol())) {
            const double f2 = s->ftol * s->ftol;
            fail = s->use_ftol && !(tsscrit_d2(M, A) < f2 || tsscrit_d2(M, B) < f2);
        } else {
            double F[3], t;
            int flag = 0;
            const double h = nux_d_pt_to_ln(A, B, M, F, &t, 3, &flag);
            // Degenerate chords (flag 1) and feet beyond the chord pass.
            if (flag == 0) {
                fail = (s->use_ftol && h > s->ftol) || (chord && rho * std::sqrt(w) + nux_tss_dist_tol() < h) ||
                       (s->use_norm_dev && std::fabs(tsscrit_dot(NA, NM) + tsscrit_dot(NM, NB)) < s->norm_dev_cos);
            }
        }
    }
    if (!fail)
        return 0;
    // Splits in the parameter that changes more, with ties going to v. From (0, 0) to (0.4, 0.1)
    // the result is 1 with *split = 0.2.
    if (std::fabs(uv0[1] - uv1[1]) < std::fabs(uv0[0] - uv1[0])) {
        *split = 0.5 * (uv0[0] + uv1[0]);
        return 1;
    }
    *split = 0.5 * (uv0[1] + uv1[1]);
    return 2;
}

int nux_tss_edge_check_subd_crit(NUX_TSS_OBP *obp, const NUX_TSS_EDGE *edge, const NUX_TSS_SETUP *setup,
                                 double *split)
{
    return nux_tss_edge_check_subd_crit_srf_cb(obp, edge, setup, split, nullptr, nullptr, nullptr);
}

// Looks for holes of the face lying whole in the cell and gives a split point within one of them,
// so that the cut lines run through it. Returns 3 for a cut both ways, or 0 when there is none.
int nux_tss_poly_check_int_bnd(void *obj, NUX_TSS_POLY *poly, double umin, double umax, double vmin, double vmax,
                               double *su, double *sv)
{
    *su = *sv = 0;
    void *facev = nullptr, *srf = nullptr;
    if (!poly || !obj)
        return 0;
    nux_tss_get_srf_face(obj, &facev, &srf);
    auto *face = static_cast<NUX_FACE *>(facev);
    // The loops form a ring, so an outer loop that follows itself means a face without holes.
    if (!face || !face->ob || face->ob->next == face->ob)
        return 0;
    NUX_TSS_EDGE *last = nullptr;
    if (nux_tss_poly_connect_edges(poly, &last) < 2)
        return 0;
    // One hole found, with the centre of its box in u and v.
    struct Entry {
        NUX_BOUNDARY *bnd;
        double cu, cv;
    };
    std::vector<Entry> found;
    const NUX_TSS_EDGE *e = poly->edge0;
    // An entry is added per edge, not per hole, so a hole with several edges is listed several
    // times. Twenty entries end the search.
    for (int i = 0; i < poly->num_edge && e && found.size() < 20; ++i, e = e->pnext) {
        void *tev;
        double s0, t0, s1, t1, uv0[2], uv1[2];
        if (!nux_tss_edge_get_te_data(e, &tev, &s0, &t0, &s1, &t1, uv0, uv1))
            continue;
        NUX_BOUNDARY *bnd = static_cast<NUX_TEDGE *>(tev)->owner;
        if (!bnd || bnd == face->ob)
            continue;
        nux_mmbox *box = nux_box(bnd);
        if (!box)
            continue;
        // The strict comparison leaves out a hole that reaches a side of the cell; the test below
        // decides about those.
        const bool inside = umin < box->min[0] && vmin < box->min[1] && umax > box->max[0] && vmax > box->max[1];
        // A round hole merely touching the cell's side still lies in it: left
        // whole, it would come out as a polygon of its own.
        const bool touching = !inside && umin < box->min[0] + NUX_tol_knot && vmin < box->min[1] + NUX_tol_knot &&
                              umax > box->max[0] - NUX_tol_knot && vmax > box->max[1] - NUX_tol_knot &&
                              tsscrit_loop_off_sides(poly, bnd, umin, umax, vmin, vmax);
        if (inside || touching)
            found.push_back({bnd, 0.5 * (box->min[0] + box->max[0]), 0.5 * (box->min[1] + box->max[1])});
    }
    if (found.empty())
        return 0;
    NUX_BOUNDARY *chosen = found[0].bnd;
    const size_t n = found.size();
    if (n >= 2) {
        // Descending selection sorts, swapping on strictly smaller.
        auto sorted = [&](bool by_u) {
            std::vector<Entry> v = found;
            for (size_t i = 0; i < n; ++i)
                for (size_t j = i + 1; j < n; ++j)
                    if ((by_u ? v[i].cu < v[j].cu : v[i].cv < v[j].cv))
                        std::swap(v[i], v[j]);
            return v;
        };
        const std::vector<Entry> bu = sorted(true), bv = sorted(false);
        // The middle entry of a sorted list: index 2 for four entries as well as for five.
        const size_t m = n / 2;
        const double ru = (bu[n - 1].cu - bu[0].cu) / (umax - umin);
        const double rv = (bv[n - 1].cv - bv[0].cv) / (vmax - vmin);
        chosen = rv < ru ? bu[m].bnd : bv[m].bnd;
    }
    // A point about a third into the box, off its centre. For a box from 1 to 4 in u and 2 to 4 in
    // v it is su = 0.67 + 1.32 = 1.99 and sv = 1.32 + 1.36 = 2.68.
    nux_mmbox *box = nux_box(chosen);
    *su = (1.0 - 0.33) * box->min[0] + 0.33 * box->max[0];
    *sv = (1.0 - 0.34) * box->min[1] + 0.34 * box->max[1];
    return 3;
}

namespace {
// 0 while no tessellation has set it.
thread_local double tsscrit_dist = 0.0;
} // namespace

// Distance tolerance of the tessellation running on this thread, or NUX_tol_dist outside of one.
double nux_tss_dist_tol(void)
{
    return tsscrit_dist > 0.0 ? tsscrit_dist : NUX_tol_dist;
}

// The outermost call sets the tolerance, and nested ones leave it alone. It shrinks with objects
// smaller than 1: a diagonal of 0.01 gives a hundredth of NUX_tol_dist, while 1 and more, zero or
// not a number give NUX_tol_dist itself.
double nux_tss_dist_begin(double diagonal)
{
    const double prev = tsscrit_dist;
    if (!(prev > 0.0))
        tsscrit_dist = diagonal > 0.0 && diagonal < 1.0 ? NUX_tol_dist * diagonal : NUX_tol_dist;
    return prev;
}

// Takes the value returned by the matching begin. That is 0 for the outermost call, which switches
// the tolerance off again.
void nux_tss_dist_end(double prev)
{
    tsscrit_dist = prev;
}

namespace {
// A limit of 0 means that none is set. Both values belong to the thread.
thread_local int tsscrit_budget = 0;
thread_local bool tsscrit_budget_spent = false;
} // namespace

int nux_tss_poly_budget(void)
{
    return tsscrit_budget;
}

// The outermost limit holds: begin(1000) returns 0, and a nested begin(50) returns 1000 and
// changes nothing. The return value must go to the matching end.
int nux_tss_poly_budget_begin(int limit)
{
    const int prev = tsscrit_budget;
    if (prev <= 0 && limit > 0) {
        tsscrit_budget = limit;
        tsscrit_budget_spent = false;
    }
    return prev;
}

void nux_tss_poly_budget_end(int prev)
{
    // A nested end keeps the flag, so the outer caller still learns that the budget ran out. The
    // outermost end clears it, so it has to be read before that.
    if (prev <= 0)
        tsscrit_budget_spent = false;
    tsscrit_budget = prev;
}

// Sets the flag and leaves the limit as it is; counting against the limit is up to the callers.
void nux_tss_poly_budget_spend(void)
{
    tsscrit_budget_spent = true;
}

int nux_tss_poly_budget_spent(void)
{
    return tsscrit_budget_spent ? 1 : 0;
}

// Starts an empty memo for obj, unlike the tolerance and the budget also when nested. The previous
// memo is handed back for the matching end and is not consulted meanwhile.
void *nux_tss_pt_memo_begin(const void *obj)
{
    void *prev = tsscrit_memo;
    TssPtMemo *m = tsscrit_memo_spare.release();
    if (m) {
        // The spare still holds the points of its last object and must be emptied before it gets a
        // new one.
        m->pts.reset();
        m->obj = obj;
    } else {
        m = new TssPtMemo{obj, {}};
    }
    tsscrit_memo = m;
    return prev;
}

// Copies the point into P and returns 1, or returns 0 with P untouched. Both parameters must match
// bit for bit.
int nux_tss_pt_memo_find(const void *obj, const double *uv, double *P)
{
    if (!tsscrit_memo || tsscrit_memo->obj != obj)
        return 0;
    const double *hit = tsscrit_memo->pts.find(tsscrit_key(uv));
    if (!hit)
        return 0;
    std::memcpy(P, hit, sizeof(double) * 3);
    return 1;
}

// Takes prev from the matching begin, with nested pairs closed in reverse order. The finished memo
// becomes the spare if there is none, and is freed otherwise: after a nested pair the inner memo
// is kept and the outer one released.
void nux_tss_pt_memo_end(void *prev)
{
    std::unique_ptr<TssPtMemo> done(tsscrit_memo);
    if (!tsscrit_memo_spare)
        tsscrit_memo_spare = std::move(done);
    tsscrit_memo = static_cast<TssPtMemo *>(prev);
}

} // extern "C"
