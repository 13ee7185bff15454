// Face tessellation: the initial polygon from the face's trimming edges (or
// the domain rectangle), isolines moved off boundary vertices, the grid
// evaluated, cells cut under the criteria, then contraction, triangles and
// swapping.
#include "NurbsKernel/C/tessellation/nux_tssface.h"

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tsscell.h"
#include "NurbsKernel/C/tessellation/nux_tsscrit.h"
#include "NurbsKernel/C/tessellation/nux_tssedges.h"
#include "NurbsKernel/C/tessellation/nux_tssiso.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"
#include "NurbsKernel/C/tessellation/nux_tsstri.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// What one tessellation carries from step to step. nux_tss_face_srf_cb fills it, tssface_iso_build
// finds the isolines, and tssface_build makes the mesh and leaves it here for the caller.
struct TssFaceRun {
    NUX_TSS_OBP obp;
    NUX_TSS_SETUP *setup;
    // Null until tssface_build fetches it, and null again after a failed boundary evaluation.
    NUX_TSS_MESH *mesh;
    nux_tss_point_cb point_cb;
    nux_tss_normal_cb normal_cb;
    void *data;
};

// First and last B-spline of a curve or lone spline, and its end points.
struct TssFacePedge {
    // The fields hold real values only when ok is true; otherwise the ends and the domain stay 0.
    NUX_SPLINE *first = nullptr, *last = nullptr;
    double start[2] = {0, 0}, end[2] = {0, 0};
    double t0 = 0, t1 = 0;
    bool ok = false;
};

TssFacePedge tssface_pedge(void *pedge)
{
    TssFacePedge r;
    const int n = nux_tss_pedge_splines(pedge, &r.first);
    if (n < 1 || !r.first)
        return r;
    r.last = r.first;
    // Stops at the count or at the end of the list, whichever comes first.
    for (int i = 1; i < n && r.last->next; ++i)
        r.last = r.last->next;
    if (!r.first->node0 || !r.last->noden)
        return r;
    double P[4] = {0, 0, 0, 0};
    nux_set_pt_soe_bs(r.first, 0, P);
    r.start[0] = P[0], r.start[1] = P[1];
    nux_set_pt_soe_bs(r.last, 1, P);
    r.end[0] = P[0], r.end[1] = P[1];
    r.t0 = *r.first->node0->t;
    r.t1 = *r.last->noden->t;
    r.ok = true;
    return r;
}

// A failed evaluation sets the flag but still yields a vertex, so the polygon can be finished
// without null checks; tssface_build then discards the whole mesh. The flag is never reset to
// false here.
NUX_TSS_VERT *tssface_vert(TssFaceRun &run, const double *uv, bool *failed)
{
    double X[3] = {0, 0, 0};
    if (nux_tss_eval2_0_srf_cb(uv[0], uv[1], &run.obp, X, run.point_cb, run.data) < 0)
        *failed = true;
    NUX_TSS_VERT *v = nux_tss_fetch_vert(run.mesh);
    v->flag = run.mesh->num_vert;
    nux_tss_mesh_add_vert(run.mesh, v);
    nux_tss_vert_set_xyz(v, X);
    return v;
}

// Whether T lies on a seam of the closed surface, and which side.
int tssface_seam(const NUX_FACE *face, const NUX_SURFACE *srf, const NUX_TEDGE *T)
{
    // A seam needs a twin in the same face, a place on the outer boundary, and a surface closed in
    // some direction. The answers are 1 for the lowest v, 2 for the highest u, 3 for the highest
    // v, 4 for the lowest u, and 0 for no seam.
    if (!T->twin || T->owner != face->ob || !T->twin->owner || T->twin->owner->owner != face ||
        (!srf->formu && !srf->formv))
        return 0;
    nux_mmbox *box = nux_box(T->pedge);
    const TssFacePedge pe = tssface_pedge(T->pedge);
    if (!box || !pe.ok)
        return 0;
    const double u0 = *srf->node0->u, u1 = *srf->noden->u, v0 = *srf->node0->v, v1 = *srf->noden->v;
    const double tol = NUX_tol_knot;
    // A parameter curve whose box has no width in u runs along constant u, and its start then
    // tells which end of the domain it is on. With u from 0 to 1, a curve at u = 1 gives 2.
    if (srf->formu && box->max[0] - box->min[0] < tol) {
        if (std::fabs(pe.start[0] - u0) <= tol)
            return 4;
        if (std::fabs(pe.start[0] - u1) <= tol)
            return 2;
    } else if (srf->formv && box->max[1] - box->min[1] < tol) {
        if (std::fabs(pe.start[1] - v0) <= tol)
            return 1;
        if (std::fabs(pe.start[1] - v1) <= tol)
            return 3;
    }
    return 0;
}

// The polygon edge already made along trimming edge te, walking back.
NUX_TSS_EDGE *tssface_made_for(const NUX_TSS_POLY *P, const NUX_TEDGE *te)
{
    // Begins at the polygon's last edge, so of several edges made along te the one added latest is
    // found. Null when te is null or has no edge yet.
    if (!te || !P->edge0)
        return nullptr;
    NUX_TSS_EDGE *e = P->edge0->pprev;
    for (int i = 0; i < P->num_edge; ++i, e = e->pprev) {
        void *x;
        double s0, t0, s1, t1, a[2], b[2];
        nux_tss_edge_get_te_data(e, &x, &s0, &t0, &s1, &t1, a, b);
        if (x == te)
            return e;
    }
    return nullptr;
}

// Gives the first boundary type 0 and the others type 1, reversing a loop whose type differs. Type
// -1 is left alone. The face itself is changed, and the polygon built later relies on this order.
void tssface_orient(NUX_FACE *face)
{
    NUX_BOUNDARY *b = face->ob;
    for (int k = 0; b; ++k) {
        const int want = k == 0 ? 0 : 1;
        if (b->btype != want && b->btype != -1) {
            NUX_TEDGE *t = b->te0;
            do {
                // Read before the swap, after which t->next points backwards.
                NUX_TEDGE *next = t->next;
                std::swap(t->next, t->prev);
                if (t->pedge) {
                    if (nux_id_object(t->pedge) == NUX_CURVE_ID)
                        nux_crv_rev_dir(static_cast<NUX_CURVE *>(t->pedge));
                    else
                        nux_bs_rev_dir(static_cast<NUX_SPLINE *>(t->pedge));
                }
                // The parameter curve was turned but the edge's curve in space was not, so their
                // relative direction flips.
                t->revedge = t->revedge ? 0 : 1;
                t = next;
            } while (t && t != b->te0);
            b->btype = want;
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
}

// The initial polygon of a face from its trimming edges; false when a
// boundary vertex cannot be evaluated.
bool tssface_face_polygon(TssFaceRun &run, NUX_FACE *face, NUX_SURFACE *srf, NUX_TSS_POLY *P, int nu, int nv)
{
    // Kept to the end and not acted on at once, so all loops are completed before the result is
    // given.
    bool failed = false;
    NUX_BOUNDARY *b = face->ob;
    do {
        NUX_TEDGE *first = b->te0;
        NUX_TSS_VERT *ring_first = nullptr;
        NUX_TSS_EDGE *prev_edge = nullptr;
        const TssFacePedge first_pe = tssface_pedge(first ? first->pedge : nullptr);
        NUX_TEDGE *T = first;
        double prev_end[2] = {first_pe.start[0], first_pe.start[1]};
        NUX_TSS_EDGE *loop_first = nullptr;
        int loop_count = 0;
        while (T) {
            const TssFacePedge pe = tssface_pedge(T->pedge);
            NUX_TSS_VERT *vs;
            // Only a loop's first edge makes its own start vertex. Later ones take the end of the
            // edge before, which ties the ring together.
            if (T == first)
                vs = ring_first = tssface_vert(run, first_pe.start, &failed);
            else
                vs = prev_edge->vert[1];
            NUX_TSS_EDGE *K = T->twin && T->twin->owner == b ? tssface_made_for(P, T->twin) : nullptr;
            NUX_TSS_VERT *ve = nullptr;
            // Decides whether the end is a vertex already made. On an unrolled cylinder of bottom
            // circle, seam up, top circle and seam down, the bottom ends at its own start, the
            // seam up makes a new vertex, the top ends where the seam up ended, and the seam down
            // closes on the first vertex.
            if (T->next == first) {
                ve = ring_first;
            } else if (K) {
                // The twin runs the other way, so its start is this edge's end.
                ve = K->vert[0];
            } else if (T == first && T->next && T->prev == T->next->twin) {
                ve = vs;
            } else if (NUX_TSS_EDGE *o = T->next ? tssface_made_for(P, T->next->twin) : nullptr) {
                ve = o->vert[1];
            } else {
                ve = tssface_vert(run, pe.end, &failed);
            }
            NUX_TSS_EDGE *E = nux_tss_fetch_edge(run.mesh);
            E->flag = run.mesh->num_edge;
            nux_tss_mesh_add_edge(run.mesh, E);
            nux_tss_poly_add_edge(P, E, nullptr);
            nux_tss_edge_set_vert(E, 0, vs);
            nux_tss_edge_set_vert(E, 1, ve);
            const int seam = tssface_seam(face, srf, T);
            // A seam has mesh on both sides and is not marked as a boundary.
            E->bnd = seam == 0 ? 1 : 0;
            if (K)
                nux_tss_edge_set_twin(E, K);
            E->end[0].obj = E->end[1].obj = T;
            E->end[0].s = pe.t0;
            E->end[1].s = pe.t1;
            NUX_SPLINE *e3 = nullptr;
            void *crv3 = nux_edge_of_te(T);
            const int n3 = crv3 ? nux_tss_pedge_splines(crv3, &e3) : 0;
            if (n3 > 0) {
                const TssFacePedge c3 = tssface_pedge(crv3);
                // s runs along the parameter curve and t along the curve in space. When the two
                // are opposed, t starts at the far end of its domain.
                E->end[0].t = T->revedge ? c3.t1 : c3.t0;
                E->end[1].t = T->revedge ? c3.t0 : c3.t1;
            }
            // Each edge starts at the end of the one before, and the last ends at the first start,
            // so small gaps between neighbouring parameter curves do not open the loop in (u, v).
            std::memcpy(E->end[0].uv, T == first ? first_pe.start : prev_end, sizeof prev_end);
            std::memcpy(E->end[1].uv, T->next == first ? first_pe.start : pe.end, sizeof prev_end);
            std::memcpy(prev_end, pe.end, sizeof prev_end);
            // Taken before the refinement, which may put further edges behind E. The edge before
            // this one is then the last piece of T, whose end vertex the next trimming edge
            // continues from.
            NUX_TSS_EDGE *after = E->pnext;
            if (pe.ok)
                loop_count += nux_tss_bnd_edge_refine(&run.obp, run.setup, run.mesh, P, T, E, pe.first, pe.last);
            prev_edge = after->pprev;
            if (!loop_first)
                loop_first = E;
            ++loop_count;
            if (seam != 0 && K) {
                // Once both halves of a seam exist, their ends are marked by direction and isoline
                // index instead of by curve parameters: s is 1 along constant v and 0 along
                // constant u. With nu = 5, seam 2 puts T on index 4 and its twin on index 0. This
                // has to follow the refinement of T.
                const double s = (seam == 1 || seam == 3) ? 1.0 : 0.0;
                double te_ = 0, tk = 0;
                switch (seam) {
                case 1: te_ = 0, tk = nv - 1; break;
                case 2: te_ = nu - 1, tk = 0; break;
                case 3: te_ = nv - 1, tk = 0; break;
                default: te_ = 0, tk = nu - 1; break;
                }
                for (NUX_TSS_END &end : E->end)
                    end.s = s, end.t = te_;
                for (NUX_TSS_END &end : K->end)
                    end.s = s, end.t = tk;
            }
            T = T->next;
            if (T == first)
                break;
        }
        // A loop far smaller than the tolerance may be one edge from its
        // vertex back to it, which encloses nothing: the contraction took
        // the hole away and the shell's stitching found no edge of it.
        if (loop_count < 3)
            nux_tss_bnd_loop_split(&run.obp, run.setup, run.mesh, P, loop_first, loop_count);
        b = b->next;
    } while (b && b != face->ob);
    return !failed;
}

bool tssface_surface_polygon(TssFaceRun &run, NUX_SURFACE *srf, NUX_TSS_POLY *P, int nu, int nv)
{
    bool failed = false;
    const double u0 = *srf->node0->u, u1 = *srf->noden->u, v0 = *srf->node0->v, v1 = *srf->noden->v;
    const double corner[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    NUX_TSS_VERT *cv[4];
    cv[0] = tssface_vert(run, corner[0], &failed);
    // On a surface closed in v, the sides at the lowest and highest v are one curve, so the
    // corners above each other share a vertex. The next branch does the same across u.
    if (srf->formv >= 1) {
        cv[1] = tssface_vert(run, corner[1], &failed);
        cv[2] = cv[1];
        cv[3] = cv[0];
    } else if (srf->formu > 0) {
        cv[1] = cv[0];
        cv[2] = tssface_vert(run, corner[2], &failed);
        cv[3] = cv[2];
    } else {
        for (int k = 1; k < 4; ++k)
            cv[k] = tssface_vert(run, corner[k], &failed);
    }
    // The same marking as for seams: s is 1 along constant v, 0 along constant u, and t is the
    // isoline's index. Sides run lowest v, highest u, highest v, lowest u.
    const double bs[4] = {1, 0, 1, 0}, bt[4] = {0, static_cast<double>(nu - 1), static_cast<double>(nv - 1), 0};
    NUX_TSS_EDGE *E[4];
    for (int k = 0; k < 4; ++k) {
        E[k] = nux_tss_fetch_edge(run.mesh);
        E[k]->flag = run.mesh->num_edge;
        nux_tss_mesh_add_edge(run.mesh, E[k]);
        nux_tss_poly_add_edge(P, E[k], nullptr);
        nux_tss_edge_set_vert(E[k], 0, cv[k]);
        nux_tss_edge_set_vert(E[k], 1, cv[(k + 1) % 4]);
        for (int j = 0; j < 2; ++j) {
            E[k]->end[j].obj = srf;
            // Each end keeps its own corner in (u, v) even where the vertex is shared, so the two
            // sides of a closed surface stay apart in the domain.
            E[k]->end[j].uv[0] = corner[(k + j) % 4][0];
            E[k]->end[j].uv[1] = corner[(k + j) % 4][1];
            E[k]->end[j].s = bs[k];
            E[k]->end[j].t = bt[k];
        }
    }
    // Opposite sides of a closed direction are the two halves of one seam.
    if (srf->formu > 0)
        nux_tss_edge_set_twin(E[1], E[3]);
    if (srf->formv > 0)
        nux_tss_edge_set_twin(E[0], E[2]);
    return !failed;
}

// The values of coordinate d (0: u, 1: v) where a trimming edge's
// parameter curve turns back in that direction: an isoline there touches
// the boundary at one point without crossing it, and the cells cannot
// tell inside from outside along it.
void tssface_turns(NUX_FACE *face, int d, std::vector<double> &out)
{
    out.clear();
    if (!face)
        return;
    // The derivative in direction d, taken from the right of t for side 1 and from the left for
    // side -1, so that a corner at a knot shows two different slopes.
    auto slope = [d](NUX_SPLINE *bs, double t, int side, double *x) {
        double Q[4], D[4];
        double *o[2] = {Q, D};
        if (nux_eval1_n(t, bs, side, 1, o) < 0)
            return false;
        *x = D[d];
        return true;
    };
    NUX_BOUNDARY *b = face->ob;
    do {
        NUX_TEDGE *t = b ? b->te0 : nullptr;
        while (t) {
            NUX_SPLINE *bs = nullptr;
            const int n = t->pedge ? nux_tss_pedge_splines(t->pedge, &bs) : 0;
            // The slope at the end of the last span, carried over the
            // knots and the joins of the curve's splines.
            bool have_end = false;
            double end_slope = 0;
            for (int k = 0; k < n && bs; ++k, bs = bs->next) {
                if (bs->dim < 2)
                    continue;
                for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && nd->next; nd = nd->next) {
                    const double t0 = *nd->t, t1 = *nd->next->t;
                    // Repeated knots span nothing and are passed over without touching the slope
                    // carried along.
                    if (!(t1 > t0))
                        continue;
                    // Sign changes of the slope on a few samples of the
                    // span, each narrowed down by halving, and at the knot
                    // before it.
                    const int m = 8;
                    double ta = t0, da = 0;
                    if (!slope(bs, ta, 1, &da))
                        break;
                    // Slope 1 before the knot and -1 after it is a turn exactly at the knot, which
                    // the samples inside the spans would not show. An edge lying along an isoline
                    // has zero slope throughout and adds its value many times; tssface_adjust only
                    // looks for the nearest value, so repeats do no harm.
                    if ((have_end && da * end_slope < 0) || da == 0) {
                        double P[4], D[4];
                        double *o[2] = {P, D};
                        if (nux_eval1_n(t0, bs, 1, 0, o) >= 0)
                            out.push_back(P[d]);
                    }
                    for (int j = 1; j <= m; ++j) {
                        const double tb = j == m ? t1 : t0 + (t1 - t0) * j / m;
                        double db = 0;
                        if (!slope(bs, tb, -1, &db))
                            break;
                        // A slope of zero at the span's end is left out here, as the start of the
                        // following span tests that knot.
                        if (da * db < 0 || (db == 0 && j < m)) {
                            // The bracket keeps a sign change between lo and hi. It shrinks until
                            // its width is down to rounding relative to hi, or for 50 halvings,
                            // and the curve is then evaluated at its middle.
                            double lo = ta, hi = tb, dl = da;
                            for (int h = 0; h < 50 && hi - lo > NUX_tol_mach * (1 + std::fabs(hi)); ++h) {
                                const double mid = 0.5 * (lo + hi);
                                double dm = 0;
                                if (!slope(bs, mid, 1, &dm))
                                    break;
                                if (dm == 0)
                                    lo = hi = mid;
                                else if ((dm < 0) == (dl < 0))
                                    lo = mid, dl = dm;
                                else
                                    hi = mid;
                            }
                            double P[4], D[4];
                            double *o[2] = {P, D};
                            if (nux_eval1_n(0.5 * (lo + hi), bs, 1, 0, o) >= 0)
                                out.push_back(P[d]);
                        }
                        ta = tb;
                        da = db;
                    }
                    have_end = true;
                    // Lets the next span, also of the next spline, compare its first slope with
                    // this one.
                    end_slope = da;
                }
            }
            t = t->next;
            if (t == b->te0)
                break;
        }
        b = b ? b->next : nullptr;
    } while (b && b != face->ob);
}

// Moves an isoline that passes within 1 % of its gap beside a boundary
// vertex, or beside a value where a boundary curve turns back along it, a
// quarter of the way towards its other neighbour.
void tssface_adjust(TssFaceRun &run, NUX_SURFACE *srf, int d, double *X, int n, const std::vector<double> &turns)
{
    const double *forced = d == 0 ? run.setup->u_isos : run.setup->v_isos;
    const int nf = d == 0 ? run.setup->num_forced_u_isos : run.setup->num_forced_v_isos;
    const double w = 1.0 - 0.99;
    // The first and last isoline are the domain's borders and never move. The walk goes upwards,
    // so X[i - 1] may already have been moved.
    for (int i = 1; i < n - 1; ++i) {
        const double x = X[i];
        bool is_forced = false;
        for (int j = 0; j < nf && forced && !is_forced; ++j)
            is_forced = std::fabs(forced[j] - x) <= NUX_tol_knot;
        // Isolines the setup asks for by value stay where they are, however close a vertex is.
        if (is_forced)
            continue;
        // The closest value counts, whether it comes from a boundary vertex or from a turn.
        double k = nux_tss_mesh_get_near_knot(d, x, run.mesh);
        for (double c : turns)
            if (std::fabs(c - x) < std::fabs(k - x))
                k = c;
        // With neighbours 0 and 2, an isoline at 1 and a vertex at 0.995, the window is 0.99 to 1,
        // so the isoline goes to 0.75 * 0.995 + 0.25 * 2 = 1.24625. It moves away from the vertex,
        // whereas a vertex at 1.005 would send it down to 0.75375.
        if (0.99 * x + w * X[i - 1] < k && k <= x && nux_tss_q_iso_movable(d, srf, x))
            X[i] = 0.75 * k + 0.25 * X[i + 1];
        else if (x < k && k < 0.99 * x + w * X[i + 1] && nux_tss_q_iso_movable(d, srf, x))
            X[i] = 0.75 * k + 0.25 * X[i - 1];
    }
}

// A cell's piece that closes within the knot tolerance of one point in
// (u, v), of one or two edges none of which is twinned outside it, bounds
// nothing: a trimming edge crossing a cell's side and back a few units in
// the last place apart (a ball a million across, cut 1e-10 beside the side)
// left one boundary edge whose two ends were one point, split off as a
// polygon of its own, and the shell's contraction of edges that short then
// left the polygon without edges. The piece leaves the mesh, with the
// vertices no other edge holds; the loop it left closes across the gap.
void tssface_drop_pointlike(NUX_TSS_MESH *mesh)
{
    // Ends of the removed edges, possibly repeated. They cannot be released at once, since edges
    // of other polygons may still use them.
    std::vector<NUX_TSS_VERT *> loose;
    NUX_TSS_POLY *p = mesh->poly0;
    // The count is fixed beforehand because num_poly falls as polygons leave, and the next polygon
    // is read before p is released.
    for (int i = 0, n = mesh->num_poly; i < n && p; ++i) {
        NUX_TSS_POLY *next = p->next;
        bool point = p->num_edge >= 1 && p->num_edge <= 2 && p->edge0;
        const NUX_TSS_EDGE *e = p->edge0;
        // All ends are measured against the first edge's start in (u, v). An edge twinned with
        // another polygon keeps the piece, as removing it would leave the neighbour's twin
        // pointing at a released edge.
        for (int k = 0; point && k < p->num_edge; ++k, e = e->pnext)
            for (const NUX_TSS_END &end : e->end)
                point = point && (!e->twin || e->twin->owner == p) &&
                        std::fabs(end.uv[0] - p->edge0->end[0].uv[0]) <= NUX_tol_knot &&
                        std::fabs(end.uv[1] - p->edge0->end[0].uv[1]) <= NUX_tol_knot;
        if (point) {
            while (p->num_edge > 0) {
                NUX_TSS_EDGE *x = p->edge0;
                // The vertices are noted before the edge that names them is released.
                loose.insert(loose.end(), x->vert, x->vert + 2);
                nux_tss_edge_extract_from_poly(p, x);
                nux_tss_edge_extract_from_mesh(x, mesh);
                nux_tss_return_edge(&x);
            }
            nux_tss_poly_extract_from_mesh(p, mesh);
            nux_tss_return_poly(&p);
        }
        p = next;
    }
    if (loose.empty())
        return;
    // Gathered after the removals, so it holds just the vertices that remaining edges still use.
    std::unordered_set<NUX_TSS_VERT *> held;
    NUX_TSS_EDGE *e = mesh->edge0;
    for (int i = 0; i < mesh->num_edge && e; ++i, e = e->next)
        held.insert(e->vert, e->vert + 2);
    std::unordered_set<NUX_TSS_VERT *> gone;
    // Inserting into gone keeps a vertex noted by two edges from being released twice.
    for (NUX_TSS_VERT *v : loose)
        if (v && !held.count(v) && gone.insert(v).second) {
            NUX_TSS_VERT *x = v;
            nux_tss_vert_extract_from_mesh(x, mesh);
            nux_tss_return_vert(&x);
        }
}

// Where a polygon's edge ends at one vertex and the next goes on from
// another at the same place (an isoline touching a hole's loop at its
// lowest point made that point twice), the second becomes the first
// throughout the mesh.
void tssface_join_split_vertices(NUX_TSS_MESH *mesh)
{
    NUX_TSS_POLY *p = mesh->poly0;
    for (int i = 0; i < mesh->num_poly && p; ++i, p = p->next) {
        NUX_TSS_EDGE *c = p->edge0;
        for (int k = 0; k < p->num_edge && c && c->pnext; ++k, c = c->pnext) {
            NUX_TSS_VERT *K = c->vert[1], *X = c->pnext->vert[0];
            // Sameness is judged in (u, v), not in space, so the two copies of a seam point at
            // opposite ends of the domain are not merged here.
            if (!K || !X || K == X || std::fabs(c->end[1].uv[0] - c->pnext->end[0].uv[0]) > NUX_tol_knot ||
                std::fabs(c->end[1].uv[1] - c->pnext->end[0].uv[1]) > NUX_tol_knot)
                continue;
            // Edges of other polygons may also end at X, so the whole mesh is searched; an edge
            // left out would hold a released vertex.
            NUX_TSS_EDGE *e = mesh->edge0;
            for (int n = 0; n < mesh->num_edge && e; ++n, e = e->next)
                for (int end = 0; end < 2; ++end)
                    if (e->vert[end] == X)
                        nux_tss_edge_set_vert(e, end, K);
            nux_tss_vert_extract_from_mesh(X, mesh);
            nux_tss_return_vert(&X);
        }
    }
}

// Builds the mesh in a fixed order: boundary polygon, isolines, optional grid, cells, clean-up,
// contraction, triangles. A nonzero code may still leave a partial mesh in run.mesh.
int tssface_build(TssFaceRun &run, double *U, int nu, double *V, int nv)
{
    void *facev = nullptr, *srfv = nullptr;
    nux_tss_get_srf_face(run.obp.obj, &facev, &srfv);
    auto *face = static_cast<NUX_FACE *>(facev);
    auto *srf = static_cast<NUX_SURFACE *>(srfv);
    int c = 0;
    if (face) {
        NUX_BOUNDARY *b = face->ob;
        do {
            NUX_TEDGE *t = b->te0;
            do {
                ++c;
                t = t ? t->next : nullptr;
            } while (t && t != b->te0);
            b = b->next;
        } while (b && b != face->ob);
    }
    // The mesh is sized by the larger of the trimming edge count and the grid's point count: 3
    // edges and a 5 by 4 grid give 20, with four times as many for the second size.
    if (c < nu * nv)
        c = nu * nv;
    run.mesh = nux_tss_fetch_mesh(c, 4 * c, c);
    NUX_TSS_POLY *P = nux_tss_fetch_poly(run.mesh);
    P->flag = run.mesh->num_poly;
    P->subd_level = -1;
    nux_tss_mesh_add_poly(run.mesh, P);
    const bool ok = face ? tssface_face_polygon(run, face, srf, P, nu, nv) : tssface_surface_polygon(run, srf, P, nu, nv);
    if (!ok) {
        // The one failure here that leaves no mesh behind.
        nux_tss_return_mesh(&run.mesh);
        return 8;
    }
    std::vector<double> uturns, vturns;
    tssface_turns(static_cast<NUX_FACE *>(run.obp.face), 0, uturns);
    tssface_turns(static_cast<NUX_FACE *>(run.obp.face), 1, vturns);
    // Must follow the polygon, since the isolines are moved off the boundary vertices it put into
    // the mesh, and precede the grid, which is evaluated at the final values.
    tssface_adjust(run, srf, 0, U, nu, uturns);
    tssface_adjust(run, srf, 1, V, nv, vturns);
    std::vector<double> pts;
    std::vector<double *> cells;
    std::vector<double **> rows;
    double ***grid = nullptr;
    // Three vectors form a table indexed [i][j][coordinate], with u first. For nv = 4, the point i
    // = 1, j = 2 is cell 6 and starts at pts[18]. They have to outlive the subdivision, which
    // reads through the raw pointers.
    if (run.setup->use_grid_evaluator && run.setup->grid_eval) {
        pts.assign(static_cast<size_t>(3 * nu * nv), 0.0);
        cells.resize(static_cast<size_t>(nu * nv));
        rows.resize(static_cast<size_t>(nu));
        for (int i = 0; i < nu * nv; ++i)
            cells[static_cast<size_t>(i)] = &pts[static_cast<size_t>(3 * i)];
        for (int i = 0; i < nu; ++i)
            rows[static_cast<size_t>(i)] = &cells[static_cast<size_t>(i * nv)];
        // A nonzero answer leaves grid null, and the cells then work without prepared points.
        if (run.setup->grid_eval(nu, U, nv, V, srf, rows.data()) == 0)
            grid = rows.data();
    }
    int code = 0;
    // The points the cell checks evaluate stay at hand for the last pass
    // over the triangles' edges, most of which are cell sides.
    struct MemoScope {
        // The memo active before is put back on every way out of the function, so nested use keeps
        // its order.
        void *prev;
        explicit MemoScope(const void *obj) : prev(nux_tss_pt_memo_begin(obj)) {}
        ~MemoScope() { nux_tss_pt_memo_end(prev); }
        MemoScope(const MemoScope &) = delete;
        MemoScope &operator=(const MemoScope &) = delete;
    } memo(run.obp.obj);
    // The cells' cuts keep off the turns as the isolines do.
    struct TurnsScope {
        // Raw pointers into uturns and vturns are registered. Those vectors are declared earlier
        // and so destroyed later, and must not change while this lives.
        const void *prev;
        TurnsScope(const std::vector<double> &u, const std::vector<double> &v)
            : prev(nux_tss_turns_begin(u.data(), static_cast<int>(u.size()), v.data(), static_cast<int>(v.size())))
        {
        }
        ~TurnsScope() { nux_tss_turns_end(prev); }
        TurnsScope(const TurnsScope &) = delete;
        TurnsScope &operator=(const TurnsScope &) = delete;
    } turns(uturns, vturns);
    if (nux_tss_cell_subdivide(&run.obp, run.setup, run.mesh, P, 1, U, 0, nu - 1, V, 0, nv - 1, grid, run.point_cb,
                               run.normal_cb, run.data) == 1)
        code = 4;
    // Trimming can leave a cell's polygon as several separate chains of edges; a bare surface has
    // no such cells.
    if (code == 0 && face) {
        NUX_TSS_POLY *p = run.mesh->poly0;
        // num_poly is read afresh at each step because a split adds polygons during the walk.
        for (int i = 0; i < run.mesh->num_poly && p; ++i, p = p->next) {
            NUX_TSS_EDGE *last = nullptr;
            const int chains = nux_tss_poly_connect_edges(p, &last);
            if (chains == -1) {
                code = 2;
                break;
            }
            if (chains > 1) {
                // A polygon already deeper than the allowed level is not split again and ends the
                // pass with code 3.
                if (run.setup->max_subd_level < p->subd_level) {
                    code = 3;
                    break;
                }
                nux_tss_poly_split_in_two(run.mesh, p, last->pnext, p->edge0->pprev);
            }
        }
    }
    // A mesh stopped at the polygon budget goes back as it is: the passes
    // over it would take as long as it is large, to no use.
    if (code != 0 && nux_tss_poly_budget_spent())
        return code;
    // Both repairs come before the contraction, which could otherwise strip a point-sized polygon
    // of its edges.
    if (code == 0 && face) {
        tssface_drop_pointlike(run.mesh);
        tssface_join_split_vertices(run.mesh);
    }
    nux_tss_mesh_contract_edges(run.obp.obj, run.setup, run.mesh);
    // Any other output type keeps the polygons as cut. After a failure the contracted mesh is
    // returned without triangles.
    if (run.setup->output_type != 0 || code != 0)
        return code;
    // Swapping and edge splitting work on triangles, so this has to be first. The split comes last
    // because it judges the diagonals that swapping has settled.
    nux_tss_mesh_ref_to_tri(&run.obp, run.setup, run.mesh);
    if (run.setup->use_triangle_edge_swapping)
        nux_tss_mesh_diag_swap_tri_edges(&run.obp, run.setup, run.mesh);
    // The cells met the tolerance, but a diagonal may still bow away from
    // the surface between its corners.
    nux_tss_mesh_split_far_edges(&run.obp, run.setup, run.mesh);
    return code;
}

int tssface_iso_build(TssFaceRun &run)
{
    // Loop directions are put right before anything reads the trimming edges.
    if (run.obp.face)
        tssface_orient(static_cast<NUX_FACE *>(run.obp.face));
    double *U = nullptr, *V = nullptr;
    int nu = 0, nv = 0, cu = 0, cv = 0;
    // cu and cv are the allocated sizes needed to free the arrays, apart from the counts nu and
    // nv. Each exit frees what has been allocated up to that point, and an empty result without an
    // error becomes code 1.
    int r = nux_tss_iso_params(&run.obp, run.setup, 0, &U, &nu, &cu);
    if (r != 0 || nu == 0) {
        if (U)
            nux_dal_dbl(&U, cu);
        return r != 0 ? r : 1;
    }
    r = nux_tss_iso_params(&run.obp, run.setup, 1, &V, &nv, &cv);
    if (r != 0 || nv == 0) {
        nux_dal_dbl(&U, cu);
        if (V)
            nux_dal_dbl(&V, cv);
        return r != 0 ? r : 1;
    }
    r = tssface_build(run, U, nu, V, nv);
    nux_dal_dbl(&U, cu);
    nux_dal_dbl(&V, cv);
    return r;
}

// has_box tells a missing box from one of zero size, both of which give 0. The caller rejects only
// the second.
double tssface_diag(void *obj, bool *has_box)
{
    nux_mmbox *box = obj ? nux_box(obj) : nullptr;
    *has_box = box != nullptr;
    if (!box)
        return 0;
    const int dim = nux_dim(obj) > 0 ? nux_dim(obj) : 3;
    double d2 = 0;
    for (int i = 0; i < dim && i < 3; ++i)
        d2 += (box->max[i] - box->min[i]) * (box->max[i] - box->min[i]);
    return std::sqrt(d2);
}

} // namespace

extern "C" {

int nux_tss_face_srf_cb(void *obj, NUX_TSS_SETUP *setup, NUX_TSS_MESH **mesh, nux_tss_point_cb point_cb,
                        nux_tss_normal_cb normal_cb, void *data)
{
    *mesh = nullptr;
    if (!obj || !setup)
        return 5;
    // Caps the subdivision depth at 20. This change stays in the caller's setup, unlike the ones
    // made further down for the edge mode.
    if (!setup->use_max_subd_level || setup->max_subd_level > 20)
        nux_tss_setup_subd_crit_max_subd_level(setup, 20);
    bool has_box = false;
    const double diag = tssface_diag(obj, &has_box);
    if (has_box && diag == 0.0)
        return 5;
    // Lengths below the distance tolerance are taken as none: for a face
    // of a small solid it is taken in proportion to the solid's size.
    struct DistScope {
        // Restored by the destructor on each return, so the scaled tolerance does not reach the
        // next face. An object without a box uses size 1.
        double prev;
        explicit DistScope(double d) : prev(nux_tss_dist_begin(d)) {}
        ~DistScope() { nux_tss_dist_end(prev); }
        DistScope(const DistScope &) = delete;
        DistScope &operator=(const DistScope &) = delete;
    } dist(has_box ? diag : 1.0);
    TssFaceRun run{};
    nux_tss_obp_init(obj, &run.obp);
    if (!run.obp.srf)
        return 5;
    run.setup = setup;
    run.point_cb = point_cb;
    run.normal_cb = normal_cb;
    run.data = data;
    // In the edge mode the build must stop at polygons, because the boundary is still to be moved
    // onto the edge curves; triangles made earlier would no longer fit it. The smoothness limits
    // are held back for that later step.
    const int fsrf = setup->use_fsrf_edge_as_crv;
    const int saved_out = setup->output_type, saved_use_ftol = setup->use_ftol;
    const double saved_ftol = setup->ftol;
    const int saved_trim = setup->use_trim_edge_smooth, saved_nurbs = setup->use_nurbs_edge_smooth;
    if (fsrf) {
        setup->output_type = 1;
        setup->use_trim_edge_smooth = setup->use_nurbs_edge_smooth = 0;
    }
    // An initial mesh type of 0 gives code 1 without building anything.
    const int r = setup->imesh_type != 0 ? tssface_iso_build(run) : 1;
    if (run.mesh) {
        // Gives each vertex an edge that ends at it; where several do, the last one walked stays.
        NUX_TSS_EDGE *e = run.mesh->edge0;
        for (int i = 0; i < run.mesh->num_edge && e; ++i, e = e->next)
            for (NUX_TSS_VERT *v : e->vert)
                if (v)
                    v->edge = e;
    }
    // Done before the return on failure, so the caller's settings come back either way, and before
    // the edge step, which needs the real smoothness and output type.
    if (fsrf) {
        setup->output_type = saved_out;
        setup->use_ftol = saved_use_ftol;
        setup->ftol = saved_ftol;
        setup->use_trim_edge_smooth = saved_trim;
        setup->use_nurbs_edge_smooth = saved_nurbs;
    }
    *mesh = run.mesh;
    // The mesh has been handed over already, so with a nonzero code the caller may still receive
    // one and has to release it.
    if (r != 0)
        return r;
    // Makes up for the triangles held back above, when the caller asked for them and the edges
    // were fitted.
    if (fsrf && nux_tss_face_edges_as_crvs(&run.obp, setup, run.mesh) == 0 && setup->output_type == 0)
        nux_tss_mesh_ref_to_tri(&run.obp, setup, run.mesh);
    if (run.mesh->num_poly == 0 || run.mesh->num_edge == 0 || run.mesh->num_vert == 0)
        return 6;
    return 0;
}

int nux_tss_face(void *obj, NUX_TSS_SETUP *setup, NUX_TSS_MESH **mesh)
{
    return nux_tss_face_srf_cb(obj, setup, mesh, nullptr, nullptr, nullptr);
}

int nux_tss_ftol_chr_del3d_mined(void *obj, double ftol, double chr, double del3d, int output_type,
                                 NUX_TSS_MESH **mesh)
{
    *mesh = nullptr;
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    nux_tss_setup_output_type(s, output_type);
    nux_tss_setup_subd_crit_ftol(s, ftol);
    nux_tss_setup_subd_crit_chord_height_ratio(s, chr);
    // The shortest edge is tied to the tolerance: ftol 0.1 gives 0.001, which keeps subdivision
    // from chasing details far below it.
    nux_tss_setup_subd_crit_min_edge_length(s, ftol / 100);
    nux_tss_setup_ini_mesh_isoparam(s, 0, 0, del3d, 0, 0, del3d);
    nux_tss_setup_triangle_edge_swapping(s);
    const int r = nux_tss_face(obj, s, mesh);
    nux_tss_return_setup(&s);
    return r;
}

// Turns size-relative factors into lengths using the diagonal of the underlying surface, not of
// the trimmed face: a diagonal of 200 and a factor of 0.001 give a tolerance of 0.2. A null object
// reaches nux_tss_face and comes back as 5.
int nux_tss_std_fit(void *obj, double chr, double ftol_factor, double del3d_factor, int output_type,
                    NUX_TSS_MESH **mesh)
{
    *mesh = nullptr;
    void *face = nullptr, *srf = nullptr;
    if (obj)
        nux_tss_get_srf_face(obj, &face, &srf);
    bool has_box = false;
    const double D = tssface_diag(srf, &has_box);
    return nux_tss_ftol_chr_del3d_mined(obj, D * ftol_factor, chr, D * del3d_factor, output_type, mesh);
}

int nux_tss_num_tri(void *obj, int n, int output_type, NUX_TSS_MESH **mesh)
{
    *mesh = nullptr;
    if (n <= 0)
        return 1;
    NUX_TSS_OBP obp;
    nux_tss_obp_init(obj, &obp);
    if (!obp.srf)
        return 5;
    const double Lu = nux_tss_iso_mean_length(&obp, 0), Lv = nux_tss_iso_mean_length(&obp, 1);
    // Both ratios below divide by these.
    if (!(Lu > 0) || !(Lv > 0))
        return 5;
    // Boundaries after the first are holes, each of which takes a share of the wanted count.
    int h = 0;
    if (auto *face = static_cast<NUX_FACE *>(obp.face)) {
        for (NUX_BOUNDARY *b = face->ob ? face->ob->next : nullptr; b && b != face->ob; b = b->next)
            ++h;
    }
    // One grid cell yields two triangles, or counts as one polygon.
    const double f = output_type == 0 ? 2.0 : 1.0;
    double r = Lu / Lv;
    // The side ratio is held between f / n and f * n, so a very long, thin surface does not ask
    // for more rows than the wanted count allows.
    if (r < f / n)
        r = f / n;
    if (r > f * n)
        r = f * n;
    // For n = 100 triangles, no holes and r = 2, there are 100 / 2 = 50 cells, so q = 10 and the
    // grid is 10 by 5. Each hole takes 6 cells off. The inner maximum keeps the remainder at f or
    // more, so the root is never taken of a negative number.
    const double q = std::sqrt(r * (std::fmax(6.0 * h * f + f * f, n) / f - 6.0 * h));
    int a = static_cast<int>(q + 0.5), b = static_cast<int>(q / r + 0.5);
    a = a < 1 ? 1 : a;
    b = b < 1 ? 1 : b;
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    nux_tss_setup_output_type(s, output_type);
    // a cells in a row need a + 1 isolines.
    nux_tss_setup_ini_mesh_isoparam(s, 1, a + 1, 0, 1, b + 1, 0);
    const int res = nux_tss_face(obj, s, mesh);
    nux_tss_return_setup(&s);
    return res;
}

} // extern "C"
