/* Face joining along overlapping free trimming edges and vertex true-up. */
#include "NurbsKernel/C/shells/nux_fjoin.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shwalk.h"
#include "NurbsKernel/C/topology/nux_facesh.h"

namespace {

// Cap on the edge ends gathered at one vertex: finding a 65th makes rma_true_up_vertex return -1.
// An edge that both starts and ends at the vertex takes two places.
const int kFjoinMaxAtVertex = 64;

// Tells a curve set from a single spline. The helpers below cast every other non-null object to
// NUX_SPLINE, so they must be given one of these two kinds.
bool fjoin_is_crv(void *obj)
{
    return obj && nux_id_object(obj) == NUX_CURVE_ID;
}

void fjoin_reparam(void *obj, double a, double b)
{
    if (fjoin_is_crv(obj))
        nux_crv_chv_ln(static_cast<NUX_CURVE *>(obj), a, b);
    else if (obj)
        nux_bs_chv_ln(static_cast<NUX_SPLINE *>(obj), a, b);
}

void fjoin_reverse(void *obj)
{
    if (fjoin_is_crv(obj))
        nux_crv_rev_dir(static_cast<NUX_CURVE *>(obj));
    else if (obj)
        nux_bs_rev_dir(static_cast<NUX_SPLINE *>(obj));
}

double fjoin_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/* Control point at an end of a spline or curve set to V exactly. */
void fjoin_set_end(void *obj, int end, const double *V)
{
    NUX_SPLINE *bs = nullptr;
    NUX_CURVE *crv = nullptr;
    if (fjoin_is_crv(obj)) {
        crv = static_cast<NUX_CURVE *>(obj);
        // The splines of a curve form a ring, so the last one is the predecessor of the first.
        bs = end == 0 ? crv->bs0 : (crv->bs0 ? crv->bs0->prev : nullptr);
    } else {
        bs = static_cast<NUX_SPLINE *>(obj);
    }
    if (!bs || !bs->node0)
        return;
    NUX_CNODE *nd = bs->node0;
    if (end == 1) {
        // The last control point sits m - 1 nodes past noden: for m = 3 the loop takes two steps,
        // for m = 1 none.
        nd = bs->noden;
        for (int i = 0; i < bs->m - 1 && nd; ++i)
            nd = nd->next;
    }
    if (!nd)
        return;
    // Coordinates of a rational spline are stored multiplied by the weight at Pw[dim]. With w = 2
    // and V[0] = 3 the node gets 6, so the point still comes out at 3; the weight itself stays as
    // it was.
    const double w = bs->rat == -1 ? nd->Pw[bs->dim] : 1.0;
    for (int i = 0; i < bs->dim && i < 3; ++i)
        nd->Pw[i] = w * V[i];
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
    // A curve set keeps a box and form of its own besides those of its splines, and they would go
    // on describing the old end.
    if (crv) {
        if (crv->box)
            nux_db_mmbox(&crv->box, crv->dim);
        nux_set_form_crv_invalid(crv);
    }
}

// Only edges without a twin can be joined. An edge that gains one thereby drops out of the later
// tries in rma_join_face_face.
bool fjoin_free(const NUX_TEDGE *te)
{
    return !te->twin;
}

// Calls fn on the boundaries with btype >= 0, whether the list is a ring or ends in null. The next
// link is read after the call, so fn must leave b itself alive.
template <class F> void fjoin_each_bnd(NUX_FACE *f, F &&fn)
{
    for (NUX_BOUNDARY *b = f->ob; b;) {
        if (b->btype >= 0)
            fn(b);
        b = b->next;
        if (b == f->ob)
            break;
    }
}

/* Cuts te into the pieces t[0..n] (own parameters, the 3D curve's once
 * revedge is cleared) and tp[0..n] (pedge): te keeps the first piece, the
 * others follow it in the loop. False, with te unchanged, on a failure. */
bool fjoin_cut(NUX_TEDGE *te, int n, const double *t, const double *tp, std::vector<NUX_TEDGE *> &out)
{
    out.clear();
    // With a single piece t and tp are not read: te keeps its whole curves.
    if (n <= 1) {
        out.push_back(te);
        return true;
    }
    // All pieces are built before te is touched, which is what lets a failure leave it as it was.
    std::vector<NUX_CURVE *> e3, p2;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        NUX_CURVE *a = nux_piece_as_crv(te->edge, t[i], t[i + 1]);
        NUX_CURVE *b = nux_piece_as_crv(te->pedge, tp[i], tp[i + 1]);
        e3.push_back(a);
        p2.push_back(b);
        double d[2];
        // The pedge's piece is moved to the domain of the 3D piece, since an edge's two curves are
        // read at matching parameters.
        ok = a && b && nux_domain(a, d) == 0;
        if (ok)
            nux_crv_chv_ln(b, d[0], d[1]);
    }
    if (!ok) {
        for (NUX_CURVE *c : e3)
            if (c)
                nux_db_crv(&c);
        for (NUX_CURVE *c : p2)
            if (c)
                nux_db_crv(&c);
        return false;
    }
    nux_delete(&te->edge);
    nux_delete(&te->pedge);
    te->edge = e3[0];
    te->pedge = p2[0];
    te->revedge = 0;
    te->gcon = -1;
    out.push_back(te);
    NUX_TEDGE *prev = te;
    for (int i = 1; i < n; ++i) {
        // Each piece is built behind the one before it, so both the loop and out run in rising
        // parameter order. The new edges inherit the tolerances of te.
        prev = nux_bld_te(nullptr, prev, te->owner, e3[static_cast<size_t>(i)], te->e_tol, 0, -1, te->mono,
                          p2[static_cast<size_t>(i)], te->pe_tol, nullptr);
        out.push_back(prev);
    }
    return true;
}

int fjoin_pair(NUX_FACE *fa, NUX_TEDGE *a, NUX_FACE *fb, NUX_TEDGE *b, double tol, double etol, int mode, int samples,
               int test_only, double *dev, rma_te_overlap_pre_fn pre, rma_te_overlap_post_fn post,
               rma_te_split_fn split, void *data)
{
    int counts[2], pairs[2][3];
    double t[2][4], tp[2][4];
    // counts[k] is the number of pieces edge k falls into, at most three, with their bounds in
    // t[k] and tp[k]. pairs[k] holds, per piece, the partner's number on the other edge, counted
    // from 1.
    const int n = rma_get_te_overlap(a, b, counts, pairs, t, tp, tol, etol, mode, samples,
                                     static_cast<NUX_SURFACE *>(fa->srf), static_cast<NUX_SURFACE *>(fb->srf), dev,
                                     pre, post, data);
    if (n <= 0 || counts[0] <= 0 || counts[1] <= 0)
        return 0;
    if (test_only)
        return n;
    // The cut parameters are the edge's own, while a reversed edge reads its 3D curve at the
    // negated parameter. Turning the curve first lets fjoin_cut use t on it directly.
    for (NUX_TEDGE *x : {a, b})
        if (x->revedge) {
            fjoin_reverse(x->edge); /* now over the negated domain: the own parameter */
            x->revedge = 0;
        }
    // Faces with equal flipnorm run along their common edge in opposite directions, so the twin
    // must then read the kept curve backwards.
    const int orient = fa->flipnorm == fb->flipnorm ? 1 : 0;
    NUX_TEDGE *te[2] = {a, b};
    std::vector<NUX_TEDGE *> pieces[2];
    for (int k = 0; k < 2; ++k) {
        // The hook sees the edge while it is still whole, and is not called when there is nothing
        // to cut.
        if (counts[k] > 1 && split)
            split(data, te[k]);
        if (!fjoin_cut(te[k], counts[k], t[k], tp[k], pieces[k]))
            return 0;
    }
    int made = 0;
    for (int i = 0; i < counts[0]; ++i) {
        const int j = pairs[0][i] - 1;
        // A pair counts only when both sides name each other. With counts 3 and 1, pairs[0] = {0,
        // 1, 0} and pairs[1] = {2}, only i = 1 with j = 0 passes.
        if (j < 0 || j >= counts[1] || pairs[1][j] != i + 1)
            continue;
        NUX_TEDGE *pa = pieces[0][static_cast<size_t>(i)], *pb = pieces[1][static_cast<size_t>(j)];
        NUX_TEDGE *keep = pb->e_tol < pa->e_tol ? pb : pa;
        NUX_TEDGE *other = keep == pa ? pb : pa;
        // Exactly one of two twins may hold the 3D curve; rma_true_up_vertex refuses a vertex
        // where both or neither do.
        nux_delete(&other->edge);
        keep->twin = other;
        other->twin = keep;
        other->revedge = orient;
        double d[2];
        if (nux_domain(keep->edge, d) == 0) {
            // The pedge without a curve of its own has to follow the kept curve's parameter. If
            // that runs over [0, 2], a reversed twin's pedge gets [-2, 0].
            if (orient)
                fjoin_reparam(other->pedge, -d[1], -d[0]);
            else
                fjoin_reparam(other->pedge, d[0], d[1]);
        }
        int st = 0;
        other->gcon = -1;
        keep->gcon = -1;
        nux_gcon_of_te(other, &st);
        ++made;
    }
    // The starts of the pieces plus the end of the last cover every vertex along a: three pieces
    // give four calls. The joined pieces of b are reached through the twins.
    for (NUX_TEDGE *p : pieces[0])
        rma_true_up_vertex(p, -1);
    rma_true_up_vertex(pieces[0].back(), 1);
    return made;
}

/* ---- Vertex true-up ---- */

bool fjoin_valid(const NUX_TEDGE *x)
{
    // An edge with neither twin nor 3D curve has no extent in space, such as a side collapsed to a
    // pole, and the vertex walk steps over it.
    return x->twin || x->edge;
}

// The nearest edge of the loop in the given direction that is valid. When x is the only valid one
// the walk comes round and returns x itself, so a loop of one closed edge meets itself at its
// vertex.
NUX_TEDGE *fjoin_step_loop(NUX_TEDGE *x, bool forward)
{
    NUX_TEDGE *y = forward ? x->next : x->prev;
    for (int guard = 0; y && y != x && guard < 100000; ++guard) {
        if (fjoin_valid(y))
            return y;
        y = forward ? y->next : y->prev;
    }
    return y && fjoin_valid(y) ? y : nullptr;
}

// One end of a trimming edge, counted in the edge's own direction and not in that of its 3D curve.
struct FjoinEnd {
    NUX_TEDGE *te;
    int end; /* 0 starts at the vertex, 1 ends there */
};

} // namespace

extern "C" {

int rma_join_face_face(NUX_FACE *a, NUX_FACE *b, double tol, double end_tol, int mode, int samples, int test_only,
                       double *dev, rma_te_overlap_pre_fn pre, rma_te_overlap_post_fn post, rma_te_split_fn split,
                       void *hook_data)
{
    if (!a || !b || a == b || !a->ob || !b->ob || a->ob->btype < 0 || b->ob->btype < 0 || !a->srf || !b->srf)
        return 0;
    // The boxes are compared with a much wider margin than the overlap search uses, so this test
    // only weeds out edges that are clearly apart.
    const double box_tol = std::max(1000.0 * NUX_tol_dist, tol);
    tol = std::max(tol, NUX_tol_dist);
    end_tol = std::max(end_tol, NUX_tol_dist);
    nux_mmbox *bbox = nux_box(b);
    int total = 0;
    fjoin_each_bnd(a, [&](NUX_BOUNDARY *ba) {
        NUX_TEDGE *te = ba->te0;
        for (int guard = 0; te && guard < 100000; ++guard) {
            if (fjoin_free(te) && te->edge && nux_boxes_meet3(nux_box(te->edge), bbox, box_tol))
                fjoin_each_bnd(b, [&](NUX_BOUNDARY *bb) {
                    NUX_TEDGE *tb = bb->te0;
                    // The inner loop stops as soon as te has a twin.
                    for (int g2 = 0; tb && g2 < 100000 && fjoin_free(te); ++g2) {
                        if (fjoin_free(tb) && tb->edge)
                            total += fjoin_pair(a, te, b, tb, tol, end_tol, mode, samples, test_only, dev, pre, post,
                                                split, hook_data);
                        tb = tb->next;
                        if (tb == bb->te0)
                            break;
                    }
                });
            // Pieces cut from te were placed right behind it, so the ones left free get their own
            // turn against b.
            te = te->next;
            if (te == ba->te0)
                break;
        }
    });
    return total;
}

// Gathers the edge ends at the vertex, chooses the point V, moves the curves onto it and then
// widens tolerances. Every return of -1 comes before the first change, so a refused vertex stays
// as it was.
int rma_true_up_vertex(NUX_TEDGE *te, int flag)
{
    if (!te)
        return -1;
    FjoinEnd start{te, 0};
    if (flag > 0) {
        // The end of te is the start of the next valid edge, so te itself may be a collapsed side
        // here.
        NUX_TEDGE *n = fjoin_step_loop(te, true);
        if (!n)
            return -1;
        start = {n, 0};
    } else if (!fjoin_valid(te)) {
        return -1;
    }
    /* Every edge end at the vertex, through twins and loop neighbours. */
    std::vector<FjoinEnd> ends{start};
    for (size_t q = 0; q < ends.size(); ++q) {
        // Taken by value, because ends grows inside this loop and a reference into it could
        // dangle.
        const FjoinEnd x = ends[q];
        FjoinEnd next[2];
        int nn = 0;
        if (NUX_TEDGE *tw = x.te->twin) {
            if (tw->twin != x.te || (x.te->edge != nullptr) + (tw->edge != nullptr) != 1)
                return -1;
            // Twins whose revedge differ run against each other, so the start of one is the end of
            // the other.
            next[nn++] = {tw, x.te->revedge != tw->revedge ? 1 - x.end : x.end};
        }
        // An edge ending here is followed by one that starts here, and an edge starting here is
        // preceded by one that ends here.
        if (NUX_TEDGE *y = fjoin_step_loop(x.te, x.end == 1))
            next[nn++] = {y, 1 - x.end};
        for (int i = 0; i < nn; ++i) {
            const bool seen = std::any_of(ends.begin(), ends.end(),
                                          [&](const FjoinEnd &e) { return e.te == next[i].te && e.end == next[i].end; });
            if (!seen) {
                ends.push_back(next[i]);
                if (static_cast<int>(ends.size()) > kFjoinMaxAtVertex)
                    return -1;
            }
        }
    }
    if (ends.size() < 2)
        return -1;

    /* The curve ends at the vertex, each curve end once. */
    struct CurveEnd {
        NUX_TEDGE *holder;
        int cend;
        double P[3];
        double tol;
    };
    std::vector<CurveEnd> ce;
    for (const FjoinEnd &x : ends) {
        if (!x.te->edge)
            continue;
        // From the edge's direction to the curve's: a reversed edge starts where its curve ends,
        // at d[1].
        const int cend = x.te->revedge ? 1 - x.end : x.end;
        if (std::any_of(ce.begin(), ce.end(), [&](const CurveEnd &c) { return c.holder == x.te && c.cend == cend; }))
            continue;
        double d[2];
        CurveEnd c{x.te, cend, {0, 0, 0}, x.te->e_tol};
        // The stricter tolerance of the two twins speaks for the curve they share.
        if (x.te->twin)
            c.tol = std::min(c.tol, x.te->twin->e_tol);
        if (nux_domain(x.te->edge, d) != 0 || nux_eval1_0(d[cend], x.te->edge, c.P) < 0)
            return -1;
        ce.push_back(c);
    }
    if (ce.empty())
        return -1;
    double V[3] = {0, 0, 0};
    bool exact = false;
    // Ends of zero tolerance fix V outright. If two of them disagree, none can be taken as exact
    // and the weighted mean decides.
    for (const CurveEnd &c : ce)
        if (c.tol == 0.0) {
            if (!exact) {
                std::copy(c.P, c.P + 3, V);
                exact = true;
            } else if (!nux_q_V_equal(V, c.P, 3)) {
                exact = false;
                break;
            }
        }
    if (!exact) {
        double lo = ce[0].tol, hi = ce[0].tol;
        for (const CurveEnd &c : ce) {
            lo = std::min(lo, c.tol);
            hi = std::max(hi, c.tol);
        }
        // Ends within d weigh 1, looser ones d / tol. With tolerances 0.01 and 0.04, and
        // NUX_tol_dist below both, d is 0.01 and the weights are 1 and 0.25: ends at x = 0 and x =
        // 1 give V at 0.2. The floor of 0.001 * hi keeps the loosest end from losing all
        // influence, and a zero tolerance never reaches the division.
        const double d = std::max(std::max(lo, 0.001 * hi), NUX_tol_dist);
        double wsum = 0.0;
        V[0] = V[1] = V[2] = 0.0;
        for (const CurveEnd &c : ce) {
            const double w = c.tol <= d ? 1.0 : d / c.tol;
            for (int i = 0; i < 3; ++i)
                V[i] += w * c.P[i];
            wsum += w;
        }
        for (double &x : V)
            x /= wsum;
    }

    /* Curves cut back to their points nearest the vertex, ends moved on it. */
    for (const CurveEnd &c : ce) {
        void *E = c.holder->edge;
        double d[2];
        if (nux_domain(E, d) != 0)
            continue;
        if (!nux_q_V_equal(c.P, V, 3)) {
            double tt = d[c.cend];
            // Only a nearest point strictly inside the domain calls for a cut; otherwise moving
            // the end control point is enough.
            if (rma_clspt_crv(E, V, 8, &tt) == 0 && tt > d[0] && tt < d[1]) {
                NUX_CURVE *kept = c.cend == 0 ? nux_piece_as_crv(E, tt, d[1]) : nux_piece_as_crv(E, d[0], tt);
                if (kept) {
                    // The shortened curve goes back to the old domain, so its parameters still
                    // span the same range as the pedges of the edge and its twin.
                    nux_crv_chv_ln(kept, d[0], d[1]);
                    nux_delete(&c.holder->edge);
                    c.holder->edge = kept;
                    E = kept;
                }
            }
        }
        // Tested before any control point moves, since setting one end alone would open a closed
        // curve.
        double P0[3], P1[3];
        const bool closed = nux_eval1_0(d[0], E, P0) >= 0 && nux_eval1_0(d[1], E, P1) >= 0 && nux_q_V_equal(P0, P1, 3);
        fjoin_set_end(E, c.cend, V);
        if (closed)
            fjoin_set_end(E, 1 - c.cend, V);
    }

    /* Tolerances wide enough for the pedges' gaps at the vertex. */
    for (const FjoinEnd &x : ends) {
        NUX_FACE *f = nux_face_of_te(x.te);
        double pd[2], uv[2], S[3];
        // The pedge runs in the edge's own direction, so x.end picks its end without regard to
        // revedge.
        if (!f || !f->srf || !x.te->pedge || nux_domain(x.te->pedge, pd) != 0 ||
            nux_eval1_0(pd[x.end], x.te->pedge, uv) < 0 || nux_eval2_0(uv[0], uv[1], f->srf, S) < 0)
            continue;
        NUX_TEDGE *t = x.te;
        const double g = fjoin_dist(S, V);
        const double sum = t->e_tol + t->pe_tol;
        // When both tolerances are practically zero there is no band to compare with, and the
        // points must simply be equal.
        const bool gap = sum > NUX_tol_mach ? g > sum * (1.0 - NUX_tol_mach) : !nux_q_V_equal(S, V, 3);
        if (!gap)
            continue;
        // The smaller tolerance is raised. For a gap of 0.02, e_tol becomes 0.0105 and pe_tol at
        // least as much, together 0.021 or more; in the other branch e_tol alone becomes 0.02125.
        // Either way the sum exceeds the gap by a small margin.
        if (t->e_tol <= t->pe_tol) {
            t->e_tol = std::max(0.525 * g, NUX_tol_dist);
            t->pe_tol = std::max(t->pe_tol, t->e_tol);
        } else {
            t->e_tol = std::max(1.0625 * g, NUX_tol_dist);
        }
    }
    return static_cast<int>(ends.size());
}

} // extern "C"
