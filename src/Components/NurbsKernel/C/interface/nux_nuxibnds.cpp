// Procedural interface: bilinearly blended patches of three or four
// boundary splines, and four splines oriented into a loop.
#include "NurbsKernel/C/interface/nux_nuxibnds.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_srfmatch.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxiface.h"
#include "NurbsKernel/C/interface/nux_nuxisplit.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/queries/nux_qplanar.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfcoons.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace {

// Builds surfaces from boundary curves in two ways. The blend works on copies of three or four
// splines: it orders them by the distances between their end points, makes opposite sides
// compatible and combines two ruled surfaces with a bilinear one. The planar fill lays a plane
// under a closed curve, trims it with that curve and sorts the resulting faces by nesting depth,
// which it reads from the twin links of their trim edges. The reversal of four splines shares the
// end-point helpers but changes the caller's splines in place.
struct NuxibndsEnds {
    double s[3] = {0, 0, 0};
    double e[3] = {0, 0, 0};
};

// Evaluates the spline at both ends of its domain. The result is a snapshot, so it has to be taken
// again after a reversal or a swap.
NuxibndsEnds nuxibnds_ends(NUX_SPLINE *bs)
{
    NuxibndsEnds r;
    double d[2] = {0, 0};
    nux_domain(bs, d);
    nux_eval1_0(d[0], bs, r.s);
    nux_eval1_0(d[1], bs, r.e);
    return r;
}

// Stays squared, so tolerances compared with it must be squared too.
double nuxibnds_d2(const double *a, const double *b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// Index of the nearest of the points to P (ties keep the earlier) and its
// squared distance.
int nuxibnds_nearest(const double *P, const double *const *pts, int n, double *d2)
{
    // Entry 0 seeds the search, so n has to be at least 1.
    int best = 0;
    *d2 = nuxibnds_d2(P, pts[0]);
    for (int i = 1; i < n; ++i) {
        const double d = nuxibnds_d2(P, pts[i]);
        if (d < *d2) {
            *d2 = d;
            best = i;
        }
    }
    return best;
}

// Orders and orients bottom, side2, top, side4; false on a gap (check).
bool nuxibnds_four(NUX_SPLINE **c, bool orient, bool check, double tol2)
{
    double d2 = 0.0;
    {
        NuxibndsEnds a = nuxibnds_ends(c[0]), b = nuxibnds_ends(c[1]), t = nuxibnds_ends(c[2]),
                     s = nuxibnds_ends(c[3]);
        // The index k encodes spline and end: k / 2 picks side2, top or side4, and an odd k means
        // that spline's end point. With k = 3 the top's end is nearest, so c[2] moves into slot 1
        // and is then reversed to start at the bottom's end.
        const double *pts[6] = {b.s, b.e, t.s, t.e, s.s, s.e};
        const int k = nuxibnds_nearest(a.e, pts, 6, &d2);
        if (check && d2 > tol2)
            return false;
        if (orient) {
            if (k / 2 == 1)
                std::swap(c[1], c[2]);
            else if (k / 2 == 2)
                std::swap(c[1], c[3]);
            if (k % 2 == 1)
                nux_bs_rev_dir(c[1]);
        }
    }
    {
        // Evaluated again because slot 1 and its direction may just have changed.
        NuxibndsEnds b = nuxibnds_ends(c[1]), t = nuxibnds_ends(c[2]), s = nuxibnds_ends(c[3]);
        const double *pts[4] = {t.s, t.e, s.s, s.e};
        const int k = nuxibnds_nearest(b.e, pts, 4, &d2);
        if (check && d2 > tol2)
            return false;
        if (orient) {
            if (k / 2 == 1)
                std::swap(c[2], c[3]);
            // The top has to end where side2 ends, so that it runs in u like the bottom. That is
            // why an even k, a start point, calls for the reversal here, unlike for side2.
            if (k % 2 == 0)
                nux_bs_rev_dir(c[2]);
        }
    }
    // Only side4 is left, so just its direction is open: it must start at the bottom's start.
    // Equal distances reverse it.
    NuxibndsEnds a = nuxibnds_ends(c[0]), s = nuxibnds_ends(c[3]);
    const double ds = nuxibnds_d2(a.s, s.s), de = nuxibnds_d2(a.s, s.e);
    if (check && (ds < de ? ds : de) > tol2)
        return false;
    if (orient && de <= ds)
        nux_bs_rev_dir(c[3]);
    return true;
}

// Orients A, B, C of a triangle; false on a gap (check).
bool nuxibnds_three(NUX_SPLINE **c, bool orient, bool check, double tol2)
{
    NuxibndsEnds a = nuxibnds_ends(c[0]), b = nuxibnds_ends(c[1]), t = nuxibnds_ends(c[2]);
    const double *pts[4] = {b.s, b.e, t.s, t.e};
    double d2 = 0.0;
    const int k = nuxibnds_nearest(a.e, pts, 4, &d2);
    if (check && d2 > tol2)
        return false;
    // Without orient the call is a pure gap test and the splines keep their order and direction.
    if (!orient)
        return true;
    // The bottom's end touches C instead of B. Reversing A brings its end to B, and its end points
    // are read again for the two tests below.
    if (k >= 2) {
        nux_bs_rev_dir(c[0]);
        a = nuxibnds_ends(c[0]);
    }
    // B serves as the top and must end at the bottom's end, the point where the fourth side
    // collapses. C must start at the bottom's start.
    if (nuxibnds_d2(a.e, b.e) > nuxibnds_d2(a.e, b.s))
        nux_bs_rev_dir(c[1]);
    if (nuxibnds_d2(a.s, t.e) < nuxibnds_d2(a.s, t.s))
        nux_bs_rev_dir(c[2]);
    return true;
}

// Degree-one spline with both control points at P over [0, 1].
NUX_SPLINE *nuxibnds_point_spline(const double *P)
{
    const double knots[2] = {0.0, 1.0};
    const double pts[6] = {P[0], P[1], P[2], P[0], P[1], P[2]};
    int err = 0;
    return nux_bs_array(1, 1, knots, 0, pts, 3, 0, &err);
}

// Takes the pointer by value, so the caller's variable keeps its old address after the object is
// gone.
void nuxibnds_free(void *p)
{
    if (p)
        nux_delete(&p);
}

// R1 + R2 - B over the compatible pairs (bottom, top) and (side4, side2).
NUX_SURFACE *nuxibnds_patch(NUX_SPLINE *bottom, NUX_SPLINE *side2, NUX_SPLINE *top, NUX_SPLINE *side4)
{
    // The bottom gives the u range and side2 the v range of all three parts.
    double du[2] = {0, 0}, dv[2] = {0, 0};
    nux_domain(bottom, du);
    nux_domain(side2, dv);
    NuxibndsEnds b = nuxibnds_ends(bottom), t = nuxibnds_ends(top);
    // R1 follows bottom and top, R2 follows side4 and side2. Each also contains the straight blend
    // of the corners, so their sum holds it twice and B takes one away. At the corner (umin, vmin)
    // all three equal the bottom's start S, and S + S - S = S.
    NUX_SURFACE *R1 = nux_srf_rule(bottom, top, dv[0], dv[1], 1);
    NUX_SURFACE *R2 = nux_srf_rule(side4, side2, du[0], du[1], 0);
    NUX_SURFACE *B = nux_srf_bilin(b.s, t.s, b.e, t.e);
    NUX_SURFACE *sum = nullptr, *patch = nullptr;
    // B has to cover the same parameter ranges as the ruled surfaces before degrees and knots are
    // matched.
    if (R1 && R2 && B && nux_srf_chv_lnu(B, du[0], du[1]) && nux_srf_chv_lnv(B, dv[0], dv[1])) {
        // R1 and B are linear in v, so m - 1 raises bring them to side2's degree: a cubic with m =
        // 3 takes two. The next loop does the same in u for R2 and B.
        for (int i = 1; i < side2->m; ++i) {
            nux_srf_deg_up(R1, 1);
            nux_srf_deg_up(B, 1);
        }
        for (int i = 1; i < bottom->m; ++i) {
            nux_srf_deg_up(R2, 0);
            nux_srf_deg_up(B, 0);
        }
        // After the degrees, the knots are matched. The merges combine surfaces control point by
        // control point and need equal grids. Flag 1 adds and flag 0 subtracts.
        nux_srf_crv_knots(R1, side2, 1);
        nux_srf_crv_knots(B, side2, 1);
        nux_srf_crv_knots(R2, bottom, 0);
        nux_srf_crv_knots(B, bottom, 0);
        sum = nux_srf_merge(R1, R2, 1);
        if (sum)
            patch = nux_srf_merge(sum, B, 0);
    }
    // The parts are only intermediates and are released whether or not the patch was built.
    for (void *p : {static_cast<void *>(R1), static_cast<void *>(R2), static_cast<void *>(B),
                    static_cast<void *>(sum)})
        nuxibnds_free(p);
    if (patch) {
        nux_srf_drop_derived(patch);
        nux_set_poleuv(patch);
        nux_set_formuv(patch);
    }
    return patch;
}

} // namespace

extern "C" {

// Copies, orients, makes compatible, blends and cleans up in that order. A nonzero rc skips the
// remaining building steps but still reaches the cleanup.
int NUXI_createBoundarySurface(NUX_SPLINE *c1, NUX_SPLINE *c2, NUX_SPLINE *c3, NUX_SPLINE *c4, int orient,
                               int check, NUX_SURFACE **out)
{
    if (out)
        *out = nullptr;
    if (!c1 || !c2 || !c3 || !out)
        return -1;
    double tol = 0.0;
    NUXI_getObjectTolerance(&tol);
    const int n = c4 ? 4 : 3;
    NUX_SPLINE *c[4] = {c1, c2, c3, c4};
    for (int i = 0; i < n; ++i) {
        // Everything below reverses, trims or refines these copies, which is what keeps the
        // caller's splines unchanged. A copy that failed is caught by the scan below as -3.
        c[i] = static_cast<NUX_SPLINE *>(nux_copy(c[i]));
        double d[2] = {0, 0};
        if (c[i] && nux_domain(c[i], d) >= 0)
            nux_bs_end_trim(d[0], d[1], c[i]);
    }
    NUX_SPLINE *side2 = nullptr;
    int rc = 0;
    for (int i = 0; i < n; ++i)
        if (!c[i])
            rc = -3;
    // The helpers compare squared distances, hence tol * tol. With orient and check both zero the
    // given order and directions are taken as they are.
    if (rc == 0 && n == 4 && (orient || check) && !nuxibnds_four(c, orient != 0, check != 0, tol * tol))
        rc = -2;
    if (rc == 0 && n == 3 && (orient || check) && !nuxibnds_three(c, orient != 0, check != 0, tol * tol))
        rc = -2;
    NUX_SPLINE *bottom = c[0], *top = nullptr, *side4 = nullptr;
    if (rc == 0) {
        if (n == 4) {
            side2 = c[1];
            top = c[2];
            side4 = c[3];
        } else {
            // With three curves the second is the top and the third the side at umin. A
            // zero-length spline at the bottom's end stands in for side2, so the same blend serves
            // both cases.
            top = c[1];
            side4 = c[2];
            side2 = nuxibnds_point_spline(nuxibnds_ends(bottom).e);
        }
        // Opposite curves are made compatible in pairs, because the patch reads degree and knots
        // from bottom and side2 alone and applies them to top and side4 as well.
        if (!side2 || nux_bs_compat_eps(bottom, tol, top, tol) != 0 ||
            nux_bs_compat_eps(side2, tol, side4, tol) != 0)
            rc = -3;
    }
    if (rc == 0) {
        *out = nuxibnds_patch(bottom, side2, top, side4);
        if (!*out)
            rc = -3;
    }
    for (int i = 0; i < n; ++i)
        nuxibnds_free(c[i]);
    // With four curves side2 is c[1] and already freed above. With three it is a separate
    // allocation.
    if (n == 3)
        nuxibnds_free(side2);
    return rc;
}

// Changes directions only and never the order of the splines. Null entries after the first are
// skipped.
void NUXI_reverse4Splines(NUX_SPLINE **c1, NUX_SPLINE **c2, NUX_SPLINE **c3, NUX_SPLINE **c4)
{
    if (!c1 || !*c1)
        return;
    NuxibndsEnds a = nuxibnds_ends(*c1);
    // P is the point c3 has to end at: c1's end, replaced by c2's end when c2 is given.
    double P[3] = {a.e[0], a.e[1], a.e[2]};
    if (c2 && *c2) {
        NuxibndsEnds b = nuxibnds_ends(*c2);
        const double d[4] = {nuxibnds_d2(a.s, b.s), nuxibnds_d2(a.s, b.e), nuxibnds_d2(a.e, b.s),
                             nuxibnds_d2(a.e, b.e)};
        // k numbers the end pairs start-start, start-end, end-start and end-end. Pair 2 is the
        // wanted state and reverses nothing, so it is also the fallback when no distance passes
        // the comparisons, as with NaN.
        int k = 2;
        double best = 1e300;
        if (d[0] < 99999.0) {
            k = 0;
            best = d[0];
        }
        for (int i = 1; i < 4; ++i)
            if (d[i] < best) {
                best = d[i];
                k = i;
            }
        // For k = 1 c1 starts where c2 ends, so both are reversed. For k = 0 only c1 is, and for k
        // = 3 only c2.
        if (k == 0 || k == 1)
            nux_bs_rev_dir(*c1);
        if (k == 1 || k == 3)
            nux_bs_rev_dir(*c2);
        // Read again after the reversals, since c4 is tested against c1's new start.
        a = nuxibnds_ends(*c1);
        b = nuxibnds_ends(*c2);
        for (int i = 0; i < 3; ++i)
            P[i] = b.e[i];
    }
    if (c3 && *c3) {
        NuxibndsEnds t = nuxibnds_ends(*c3);
        if (nuxibnds_d2(t.e, P) > nuxibnds_d2(t.s, P))
            nux_bs_rev_dir(*c3);
    }
    if (c4 && *c4) {
        NuxibndsEnds s = nuxibnds_ends(*c4);
        if (nuxibnds_d2(s.e, a.s) < nuxibnds_d2(s.s, a.s))
            nux_bs_rev_dir(*c4);
    }
}

} // extern "C"

namespace {

// Lists the ring in order so that its links can be rewritten later. A null ring gives an empty
// list.
std::vector<NUX_FACE *> nuxibnds_faces(NUX_FACE *ring)
{
    std::vector<NUX_FACE *> v;
    for (NUX_FACE *f = ring; f;) {
        v.push_back(f);
        f = f->next == ring ? nullptr : f->next;
    }
    return v;
}

// Visits each trim edge of one loop once. The next link is read after fn returns, so fn must not
// free or unlink the edge.
template <class F> void nuxibnds_each_te(NUX_BOUNDARY *b, F &&fn)
{
    for (NUX_TEDGE *te = b ? b->te0 : nullptr; te;) {
        fn(te);
        te = te->next == b->te0 ? nullptr : te->next;
    }
}

// The face among `in` whose hole the outer loop of f fills, or null.
NUX_FACE *nuxibnds_filled(NUX_FACE *f, const std::vector<NUX_FACE *> &in)
{
    NUX_FACE *found = nullptr;
    nuxibnds_each_te(f->ob, [&](NUX_TEDGE *te) {
        NUX_BOUNDARY *tb = te->twin ? te->twin->owner : nullptr;
        NUX_FACE *g = tb ? tb->owner : nullptr;
        // A twin on a loop other than its face's first loop lies on the rim of a hole. Faces not
        // listed in `in` do not count, which keeps the outer region out of the depth.
        if (!found && g && g != f && tb != g->ob)
            for (NUX_FACE *h : in)
                if (h == g)
                    found = g;
    });
    return found;
}

// Steps from f to a face whose outer loop fills no hole, within `in`.
int nuxibnds_depth(NUX_FACE *f, const std::vector<NUX_FACE *> &in)
{
    int d = 0;
    // The bound on d ends the walk even if the faces refer to each other in a cycle.
    for (NUX_FACE *g = nuxibnds_filled(f, in); g && d <= static_cast<int>(in.size());
         g = nuxibnds_filled(g, in))
        ++d;
    return d;
}

NUX_FACE *nuxibnds_ring(const std::vector<NUX_FACE *> &faces)
{
    NUX_FACE *r = nullptr;
    for (NUX_FACE *f : faces) {
        // Old ring links and owner are cleared before the face joins the new ring. An empty list
        // gives null.
        f->next = f->prev = f;
        f->owner = nullptr;
        nux_f_add_to_loop(f, &r);
    }
    return r;
}

// Freed faces leave no twin pointing at them; edges left without a partner
// have their continuity undecided again.
void nuxibnds_drop(const std::vector<NUX_FACE *> &gone, const std::vector<NUX_FACE *> &kept)
{
    // Goes through the outer loop and the holes of each freed face. A partner's link is cut only
    // if it points back to this edge.
    for (NUX_FACE *f : gone)
        for (NUX_BOUNDARY *b = f->ob; b;) {
            nuxibnds_each_te(b, [](NUX_TEDGE *te) {
                if (te->twin && te->twin->twin == te)
                    te->twin->twin = nullptr;
                te->twin = nullptr;
            });
            b = b->next == f->ob ? nullptr : b->next;
        }
    for (NUX_FACE *f : kept)
        for (NUX_BOUNDARY *b = f->ob; b;) {
            nuxibnds_each_te(b, [](NUX_TEDGE *te) {
                if (!te->twin && te->gcon != 0)
                    te->gcon = -1;
            });
            b = b->next == f->ob ? nullptr : b->next;
        }
    // The links must be cut before this point, because the faces are gathered into one ring and
    // freed together.
    NUX_FACE *r = nuxibnds_ring(gone);
    if (r)
        nux_db_face_l(&r);
}

} // namespace

extern "C" {

NUX_FACE *nux_f_sort_planar_regions(NUX_FACE *ring, int keepRemoved)
{
    std::vector<NUX_FACE *> faces = nuxibnds_faces(ring);
    // A single face, or none, is returned as it is, whatever keepRemoved says.
    if (faces.size() < 2)
        return ring;
    int outer = -1;
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (faces[i]->ob && faces[i]->ob->te0 && !faces[i]->ob->te0->twin)
            outer = static_cast<int>(i);
    std::vector<NUX_FACE *> rest, removed, kept;
    // The outer region goes first into the removed list and is left out of the depth count, so
    // regions directly inside it have depth 0.
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (static_cast<int>(i) == outer)
            removed.push_back(faces[i]);
        else
            rest.push_back(faces[i]);
    // An outline with a hole and an island in that hole gives depths 0, 1 and 2: the outline and
    // the island are kept, the hole is removed. Depths are read from twin links, so this must
    // finish before any face is dropped.
    for (NUX_FACE *f : rest)
        (nuxibnds_depth(f, rest) % 2 ? removed : kept).push_back(f);
    if (keepRemoved) {
        nuxibnds_drop(kept, removed);
        return nuxibnds_ring(removed);
    }
    nuxibnds_drop(removed, kept);
    NUX_FACE *r = nuxibnds_ring(kept);
    // A lone face has nothing to merge with. Removed regions are returned unmerged in the branch
    // above.
    if (r && kept.size() > 1) {
        NUXI_shareSameSurface(r);
        NUXI_mergeFacesOnSurface(r);
    }
    return r;
}

int NUXI_createPlanarTrimSurface(NUX_CURVE **curve, NUX_FACE **out, int keepRemoved)
{
    if (out)
        *out = nullptr;
    if (!curve || !*curve || !(*curve)->bs0 || !out)
        return -1;
    NUX_CURVE *c = *curve;
    // A spline given twice (either way round) bounds nothing.
    for (NUX_SPLINE *a = c->bs0; a;) {
        // a stays and later matches go, so bs0 never needs to change. The successor is saved
        // before b is freed.
        for (NUX_SPLINE *b = a->next; b && b != c->bs0;) {
            NUX_SPLINE *nb = b->next;
            int same = 0;
            if (nux_q_bs_same(a, b, 0.01, &same) != 0) {
                b->prev->next = b->next;
                b->next->prev = b->prev;
                if (c->bs == b)
                    c->bs = c->bs0;
                b->next = b->prev = nullptr;
                nux_delete(&b);
                --c->nbs;
            }
            b = nb;
        }
        a = a->next == c->bs0 ? nullptr : a->next;
    }
    double N[3];
    if (nux_q_crv_planar(c, N) != 1)
        return -3;
    nux_mmbox *box = nux_bld_mmbox(3);
    bool first = true;
    for (NUX_SPLINE *s = c->bs0; s && box;) {
        nux_mmbox *sb = nux_box(s);
        if (sb) {
            // The first box is copied and later ones are joined to it, so the fresh box's own
            // contents never enter the union.
            if (first)
                nux_box_copy(sb, box, 3);
            else
                nux_box_box_join(box, sb, box, 3);
            first = false;
        }
        s = s->next == c->bs0 ? nullptr : s->next;
    }
    double O[3] = {0, 0, 0};
    NUX_SPLINE *s0 = c->bs0;
    // A rational control point stores weighted coordinates: (2, 4, 0) with weight 2 gives the
    // origin (1, 2, 0). A zero weight is replaced by 1 to avoid the division by zero.
    const double w = s0->rat && s0->node0->Pw[s0->dim] != 0.0 ? s0->node0->Pw[s0->dim] : 1.0;
    for (int k = 0; k < s0->dim && k < 3; ++k)
        O[k] = s0->node0->Pw[k] / w;
    NUX_SURFACE *pl = box && !first ? nux_srf_ipl(O, N, box) : nullptr;
    if (box)
        nux_db_mmbox(&box, 3);
    if (!pl || nux_srf_chv_lnu(pl, 0.0, 1.0) != 1 || nux_srf_chv_lnv(pl, 0.0, 1.0) != 1) {
        if (pl)
            nux_delete(&pl);
        return -4;
    }
    // Takes the address of the curve pointer, so the trim below reads *curve again instead of
    // using c.
    NUXI_splitSelfIntersectingCurve(curve);
    NUX_FACE *ring = nux_face_srf(pl);
    if (!ring) {
        nux_delete(&pl);
        return -4;
    }
    const int r = NUXI_trimSurface(&ring, nullptr, *curve);
    if (r != 0) {
        nux_db_face_l(&ring);
        // A positive trim code is turned into -1, so callers see every failure as negative.
        return r < 0 ? r : -1;
    }
    ring = nux_f_sort_planar_regions(ring, keepRemoved);
    if (ring)
        NUXI_shrinkFaces(ring);
    *out = ring;
    // A null ring here means that sorting left no face to return.
    return ring ? 0 : -1;
}

} // extern "C"
