/* Shell tessellations by polygon count or by tolerances, with face meshes
 * made conforming along their shared trimming edges. */
#include "NurbsKernel/C/tessellation/nux_tssshfit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shwalk.h"
#include "NurbsKernel/C/tessellation/nux_tsscrit.h"
#include "NurbsKernel/C/tessellation/nux_tsseval.h"
#include "NurbsKernel/C/tessellation/nux_tssface.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"
#include "NurbsKernel/C/tessellation/nux_tssshell.h"
#include "NurbsKernel/C/tessellation/nux_tsstri.h"

namespace {

// Meshes a shell face by face, makes neighbouring face meshes agree along their shared trimming
// edges, and joins the results. Both public fitters go through tssshfit_run, which calls the
// tessellator for each face, then nux_tss_stitch_sh_meshes, then nux_tss_mesh_union. The stitching
// wraps the two sides of a shared edge in TssShFitSide, and tssshfit_pair matches their vertices
// in both directions before it links twins. The sides are compared by the parameter t of the 3D
// edge, which both store at their edge ends. Mesh k belongs to face k in the order given here, so
// faces, meshes and contexts must stay in step.
std::vector<NUX_FACE *> tssshfit_faces(NUX_SHELL *sh)
{
    std::vector<NUX_FACE *> out(static_cast<size_t>(nux_sh_faces_of(sh, nullptr, 0)));
    nux_sh_faces_of(sh, out.data(), static_cast<int>(out.size()));
    return out;
}

std::vector<NUX_TEDGE *> tssshfit_edges(NUX_FACE *face)
{
    std::vector<NUX_TEDGE *> out(static_cast<size_t>(nux_face_edges_of(face, nullptr, 0)));
    nux_face_edges_of(face, out.data(), static_cast<int>(out.size()));
    return out;
}

double tssshfit_len(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double tssshfit_edge_len(const NUX_TSS_EDGE *e)
{
    return tssshfit_len(e->vert[0]->xyz, e->vert[1]->xyz);
}

bool tssshfit_all_triangles(const NUX_TSS_MESH *m)
{
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next)
        if (p->num_edge != 3)
            return false;
    return true;
}

// Both ends have to name te, so an edge that only touches the trimming edge at one end stays out
// of the run.
bool tssshfit_on_te(const NUX_TSS_EDGE *e, const NUX_TEDGE *te)
{
    return e->end[0].obj == te && e->end[1].obj == te;
}

/* One side of a shared trimming edge: its mesh, context and run. */
struct TssShFitSide {
    NUX_TSS_MESH *mesh;
    NUX_TSS_OBP *obp;
    NUX_TEDGE *te;
    // Not fixed after the gathering: tssshfit_match appends the new half whenever it splits an
    // edge of this side.
    std::vector<NUX_TSS_EDGE *> run;
    double P0[3], P1[3]; /* ends of the 3D curve */
};

/* The run of te, moved to the tail of the mesh's edge ring in ring order. */
void tssshfit_gather(TssShFitSide &x)
{
    x.run.clear();
    NUX_TSS_EDGE *e = x.mesh->edge0;
    for (int i = 0; i < x.mesh->num_edge && e; ++i, e = e->next)
        if (tssshfit_on_te(e, x.te))
            x.run.push_back(e);
    // The run is collected first and moved afterwards, because moving an edge during the walk
    // would change the links the walk follows.
    for (NUX_TSS_EDGE *r : x.run) {
        nux_tss_edge_extract_from_mesh(r, x.mesh);
        nux_tss_mesh_add_edge(x.mesh, r);
    }
}

bool tssshfit_corner(const TssShFitSide &x, const double *P)
{
    return tssshfit_len(P, x.P0) < nux_tss_dist_tol() || tssshfit_len(P, x.P1) < nux_tss_dist_tol();
}

/* The first two run edges with an end at v. */
int tssshfit_at(const TssShFitSide &x, const NUX_TSS_VERT *v, NUX_TSS_EDGE **two)
{
    // A result of 2 means the vertex lies between run edges, 1 that the run ends there. The array
    // must hold two entries.
    int n = 0;
    for (NUX_TSS_EDGE *e : x.run)
        if (e->vert[0] == v || e->vert[1] == v) {
            two[n++] = e;
            if (n == 2)
                break;
        }
    return n;
}

/* The pedge parameter and point of te at 3D parameter t. */
bool tssshfit_pedge_at(NUX_TEDGE *te, double t, double *s, double *uv)
{
    // The trimming curve is evaluated at its own parameter s, not at t, so the conversion has to
    // come first.
    return rma_pedge_t_at_edge_t(te, t, s) == 0 && nux_eval1_0(*s, te->pedge, uv) >= 0;
}

/* Vertex at end 1 of run edge E of side X into side Y: 0 nothing to do,
 * 1 Y's vertex moved onto it, 2 Y's edge split there, -1 failure. */
int tssshfit_match(TssShFitSide &X, NUX_TSS_EDGE *E, TssShFitSide &Y, NUX_TSS_SETUP *setup, double f)
{
    // Looking at end 1 alone is enough for a run in one direction, where each inner vertex is end
    // 1 of the edge before it.
    NUX_TSS_VERT *V = E->vert[1];
    NUX_TSS_EDGE *xe[2];
    if (!nux_edge_of_te(X.te) || tssshfit_corner(X, V->xyz) || tssshfit_at(X, V, xe) < 2)
        return 0;
    const double t = E->end[1].t;
    NUX_TSS_EDGE *G = nullptr;
    for (NUX_TSS_EDGE *g : Y.run) {
        // t may fall as well as rise from end 0 to end 1, so the bounds are sorted before the
        // test.
        const double lo = std::min(g->end[0].t, g->end[1].t), hi = std::max(g->end[0].t, g->end[1].t);
        if (t >= lo - NUX_tol_knot && t <= hi + NUX_tol_knot) {
            G = g;
            break;
        }
    }
    if (!G)
        return -1;
    // The nearer end of G is the candidate to be moved; a tie takes end 1.
    const int w = tssshfit_len(V->xyz, G->vert[1]->xyz) > tssshfit_len(V->xyz, G->vert[0]->xyz) ? 0 : 1;
    NUX_TSS_VERT *W = G->vert[w];
    NUX_TSS_EDGE *ye[2];
    // W may move only if it lies inside Y's run. An end of the curve stays put, and G is split
    // instead.
    if (tssshfit_at(Y, W, ye) == 2 && !tssshfit_corner(Y, W->xyz)) {
        const double d = tssshfit_len(V->xyz, W->xyz);
        // The limit is a tenth of the shortest run edge at either vertex, so a move cannot fold or
        // swallow an edge. With lengths 2 and 3 in Y and 1 and 4 in X it is 0.1: a W 0.05 away is
        // moved, one 0.3 away leads to a split.
        const double lim = f * std::min(std::min(tssshfit_edge_len(ye[0]), tssshfit_edge_len(ye[1])),
                                        std::min(tssshfit_edge_len(xe[0]), tssshfit_edge_len(xe[1])));
        if (d < lim) {
            if (d < nux_tss_dist_tol())
                return 0;
            // Evaluated before anything is written, so a failure here leaves W as it was.
            double s, uv[2];
            if (!tssshfit_pedge_at(Y.te, t, &s, uv))
                return -1;
            W->xyz[0] = V->xyz[0];
            W->xyz[1] = V->xyz[1];
            W->xyz[2] = V->xyz[2];
            // The position is held once in the vertex, but t, s and uv are held by each edge end,
            // so both run edges at W need the new values.
            for (NUX_TSS_EDGE *e : ye)
                for (int k = 0; k < 2; ++k)
                    if (e->vert[k] == W) {
                        e->end[k].t = t;
                        e->end[k].s = s;
                        e->end[k].uv[0] = uv[0];
                        e->end[k].uv[1] = uv[1];
                    }
            return 1;
        }
    }
    double s, uv[2];
    if (!tssshfit_pedge_at(Y.te, t, &s, uv))
        return -1;
    NUX_TSS_VERT *g0 = G->vert[0], *g1 = G->vert[1];
    // The last ring edge and the edge count are noted before the split, so that the edges it
    // appends can be found afterwards.
    NUX_TSS_EDGE *tail = Y.mesh->edge0 ? Y.mesh->edge0->prev : nullptr;
    const int before = Y.mesh->num_edge;
    if (nux_tss_edge_split(Y.obp, setup, Y.mesh, G->owner, G, Y.te, uv, s, t) != 0)
        return -1;
    // G stays in use as one half of the split, so the new vertex is whichever of its ends has
    // changed.
    NUX_TSS_VERT *N = G->vert[0] != g0 ? G->vert[0] : (G->vert[1] != g1 ? G->vert[1] : nullptr);
    if (!N)
        return -1;
    // Taking V's own coordinates gives both faces exactly the same point, even where their
    // trimming curves differ slightly.
    N->xyz[0] = V->xyz[0];
    N->xyz[1] = V->xyz[1];
    N->xyz[2] = V->xyz[2];
    /* The new half of G joined the tail of the ring: it joins the run. */
    NUX_TSS_EDGE *e = tail ? tail->next : Y.mesh->edge0;
    for (int i = before; i < Y.mesh->num_edge && e; ++i, e = e->next)
        if (tssshfit_on_te(e, Y.te))
            Y.run.push_back(e);
    return 2;
}

bool tssshfit_same_t(const NUX_TSS_EDGE *a, const NUX_TSS_EDGE *b)
{
    // Both pairings are tried because the two edges may run opposite ways in t: ends (0.25, 0.5)
    // match (0.5, 0.25) by the second line.
    const double k = NUX_tol_knot;
    return (std::fabs(a->end[0].t - b->end[0].t) <= k && std::fabs(a->end[1].t - b->end[1].t) <= k) ||
           (std::fabs(a->end[0].t - b->end[1].t) <= k && std::fabs(a->end[1].t - b->end[0].t) <= k);
}

/* Stitches te (in A) with its twin (in B); false when the pair fails.
 * *twinned: the number of A's run edges at the twin step. */
bool tssshfit_pair(TssShFitSide &A, TssShFitSide &B, NUX_TSS_SETUP *setup, int *twinned)
{
    *twinned = 0;
    // Noted before the matching, since a split adds an edge to a polygon. Only a mesh that came in
    // as pure triangles is cut back to triangles at the end.
    const bool triA = tssshfit_all_triangles(A.mesh), triB = tssshfit_all_triangles(B.mesh);
    void *E3 = nux_edge_of_te(A.te);
    double d[2];
    if (!E3 || nux_domain(E3, d) != 0 || nux_eval1_0(d[0], E3, A.P0) < 0 || nux_eval1_0(d[1], E3, A.P1) < 0)
        return false;
    std::copy(A.P0, A.P0 + 3, B.P0);
    std::copy(A.P1, A.P1 + 3, B.P1);
    tssshfit_gather(A);
    tssshfit_gather(B);
    const double f = 0.1;
    // A's inner vertices go into B first, then B's into A, so where two are close A's position
    // wins. If A has an inner vertex at t = 0.5 and B a distant one at 0.3, B is split at 0.5 and
    // then A at 0.3, leaving three edges on each side.
    for (size_t i = 0; i < A.run.size(); ++i)
        if (tssshfit_match(A, A.run[i], B, setup, f) < 0)
            return false;
    for (size_t i = 0; i < B.run.size(); ++i)
        if (tssshfit_match(B, B.run[i], A, setup, f) < 0)
            return false;
    // An edge of B that already has a twin is passed over, so no edge of B is given to two edges
    // of A.
    for (NUX_TSS_EDGE *a : A.run)
        for (NUX_TSS_EDGE *b : B.run)
            if (!b->twin && tssshfit_same_t(a, b)) {
                nux_tss_edge_set_twin(a, b);
                break;
            }
    *twinned = static_cast<int>(A.run.size());
    // The count is already set here, so a pair rejected for unequal runs still adds to the
    // caller's counter.
    if (A.run.size() != B.run.size())
        return false;
    if (triA)
        nux_tss_mesh_ref_to_tri(A.obp, setup, A.mesh);
    if (triB)
        nux_tss_mesh_ref_to_tri(B.obp, setup, B.mesh);
    return true;
}

/* Tessellates every face with tess, stitches and joins; see the header. */
template <class Tess> int tssshfit_run(NUX_SHELL *shell, NUX_TSS_SETUP *setup, NUX_TSS_MESH **mesh, Tess &&tess)
{
    const std::vector<NUX_FACE *> faces = tssshfit_faces(shell);
    std::vector<NUX_TSS_MESH *> meshes(faces.size(), nullptr);
    auto drop = [&]() {
        // Empty slots are skipped, so this can run after any number of faces has been meshed.
        for (NUX_TSS_MESH *&m : meshes)
            if (m)
                nux_tss_return_mesh(&m);
    };
    for (size_t k = 0; k < faces.size(); ++k) {
        const int st = tess(faces[k], &meshes[k]);
        if (st != 0 || !meshes[k] || meshes[k]->num_poly < 1) {
            drop();
            // A face that reports success but yields no polygons fails the whole shell with status
            // 2.
            return st != 0 ? st : 2;
        }
    }
    // A single failed shared edge rejects the whole result.
    if (nux_tss_stitch_sh_meshes(shell, setup, meshes.data(), nullptr) != 0) {
        drop();
        return -2;
    }
    *mesh = nux_tss_mesh_union(static_cast<int>(meshes.size()), meshes.data());
    // A union that returns null has consumed nothing, so the face meshes still have to be returned
    // here.
    if (!*mesh) {
        drop();
        return -2;
    }
    return 0;
}

} // namespace

extern "C" {

int nux_tss_stitch_sh_meshes(NUX_SHELL *shell, NUX_TSS_SETUP *setup, NUX_TSS_MESH **meshes, int *counter)
{
    if (counter)
        *counter = 0;
    const std::vector<NUX_FACE *> faces = tssshfit_faces(shell);
    if (faces.empty() || !meshes)
        return 0;
    int failed = 0;
    // One context per face serves all its shared edges. The vector gets its full size at once, so
    // the pointers handed to the sides stay valid.
    std::vector<NUX_TSS_OBP> obp(faces.size());
    for (size_t k = 0; k < faces.size(); ++k)
        nux_tss_obp_init(faces[k], &obp[k]);
    for (size_t ia = 0; ia < faces.size(); ++ia)
        for (NUX_TEDGE *te : tssshfit_edges(faces[ia])) {
            // Only the side with the 3D edge is handled, which keeps a shared edge from being
            // stitched again from its twin.
            if (!te->edge || !te->twin)
                continue;
            NUX_FACE *fb = nux_face_of_te(te->twin);
            // A twin in the same face, as on a seam, has both runs in one mesh and is not stitched
            // here.
            if (fb == faces[ia])
                continue;
            const auto it = std::find(faces.begin(), faces.end(), fb);
            // The neighbour belongs to no face of this shell, so there is no mesh to match.
            if (it == faces.end())
                continue;
            const size_t ib = static_cast<size_t>(it - faces.begin());
            if (!meshes[ia] || !meshes[ib]) {
                ++failed;
                continue;
            }
            TssShFitSide A{meshes[ia], &obp[ia], te, {}, {0, 0, 0}, {0, 0, 0}};
            TssShFitSide B{meshes[ib], &obp[ib], te->twin, {}, {0, 0, 0}, {0, 0, 0}};
            int twinned = 0;
            // A failed pair is counted and the remaining edges are still stitched.
            if (!tssshfit_pair(A, B, setup, &twinned))
                ++failed;
            if (counter)
                *counter += twinned;
        }
    for (NUX_TSS_OBP &o : obp)
        nux_tss_obp_cleanup(&o);
    return failed;
}

int nux_tss_sh_num_ply(NUX_SHELL *shell, NUX_TSS_SETUP *setup, int n, int output_type, NUX_TSS_MESH **mesh)
{
    // Past this check *mesh is null until the join succeeds, so every later failure leaves it
    // null.
    if (!mesh)
        return -1;
    *mesh = nullptr;
    const size_t m = tssshfit_faces(shell).size();
    if (m == 0 || n < 1)
        return -1;
    /* Every face gets at least one polygon, however small the budget. */
    const int per = std::max(1, n / static_cast<int>(m));
    // The division rounds down: 100 polygons over 6 faces ask for 16 each, while a budget of 3
    // over 6 faces still asks for 1 each.
    return tssshfit_run(shell, setup, mesh, [&](NUX_FACE *f, NUX_TSS_MESH **out) {
        return nux_tss_num_tri(f, per, output_type, out);
    });
}

int nux_tss_sh_std_fit(NUX_SHELL *shell, NUX_TSS_SETUP *setup, double chord_height_ratio, double rel_tol,
                       double rel_spacing, int output_type, NUX_TSS_MESH **mesh)
{
    if (!mesh)
        return -1;
    *mesh = nullptr;
    if (tssshfit_faces(shell).empty())
        return -1;
    nux_mmbox *box = nux_box(shell);
    if (!box)
        return -1;
    const double D = tssshfit_len(box->min, box->max);
    // Written as a negation so that NaN is refused too. A box shrunk to a point would make both
    // scaled tolerances zero.
    if (!(D > 0.0) || !std::isfinite(D))
        return -1;
    // All faces get the same absolute tolerance, whatever their own size: a diagonal of 200 with
    // rel_tol 0.001 gives 0.2. The chord-height ratio is passed on unscaled.
    return tssshfit_run(shell, setup, mesh, [&](NUX_FACE *f, NUX_TSS_MESH **out) {
        return nux_tss_ftol_chr_del3d_mined(f, D * rel_tol, chord_height_ratio, D * rel_spacing, output_type, out);
    });
}

} // extern "C"
