// Whole-face and whole-shell operations of trimmed topology.
#include "NurbsKernel/C/topology/nux_facesh.h"

#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/topology/nux_shpred.h"

namespace {

// Edits trimmed faces and shells as wholes, walking rings of loops, edges and splines through
// small templates that take a callback. One rule ties the parts together: a pedge runs in its 3D
// edge's parameter t, or in -t when revedge is set, so turning or shifting one side means
// adjusting the other. A 3D edge may be stored on one twin and borrowed by the other, so copying
// and parting look at both. gcon caches the continuity between twins, with -1 for unknown.
// Splitting a shell uses flipnorm as a temporary visited mark, and the ordering by containment
// works on the shells that splitting leaves.
template <class F> void facesh_each_bnd(NUX_FACE *face, F f)
{
    for (NUX_BOUNDARY *b = face ? face->ob : nullptr; b;) {
        NUX_BOUNDARY *nx = b->next;
        f(b);
        b = nx;
        if (b == face->ob)
            break;
    }
}

// Every edge of the loop's ring; stops at a null link.
template <class F> void facesh_each_te(NUX_BOUNDARY *bnd, F f)
{
    NUX_TEDGE *first = bnd ? bnd->te0 : nullptr;
    for (NUX_TEDGE *te = first; te;) {
        // The link is read before f runs because facesh_reverse_loop swaps next and prev inside
        // the callback; reading it afterwards would send the walk backwards.
        NUX_TEDGE *nx = te->next;
        f(te);
        te = nx;
        if (te == first)
            break;
    }
}

// Accepts a single spline or a curve and calls f on each spline; null and other object types are
// passed over, so callers need no check for a missing pedge. Unlike the two walks above, the link
// is read after f, so f must not relink or free the spline.
template <class F> void facesh_each_bs(void *c, F f)
{
    if (!c)
        return;
    const int id = nux_id_object(c);
    if (id == NUX_SPLINE_ID) {
        f(static_cast<NUX_SPLINE *>(c));
        return;
    }
    if (id != NUX_CURVE_ID)
        return;
    NUX_SPLINE *b0 = static_cast<NUX_CURVE *>(c)->bs0;
    for (NUX_SPLINE *b = b0; b;) {
        f(b);
        b = b->next;
        if (b == b0)
            break;
    }
}

// Direction reversed, parameter t becoming -t.
void facesh_rev_dir(void *c)
{
    if (!c)
        return;
    if (nux_id_object(c) == NUX_CURVE_ID)
        nux_crv_rev_dir(static_cast<NUX_CURVE *>(c));
    else if (nux_id_object(c) == NUX_SPLINE_ID)
        nux_bs_rev_dir(static_cast<NUX_SPLINE *>(c));
}

// Direction reversed over the same parameter interval.
void facesh_dir_rev(void *c)
{
    if (!c)
        return;
    if (nux_id_object(c) == NUX_CURVE_ID)
        nux_crv_dir_rev(static_cast<NUX_CURVE *>(c));
    else if (nux_id_object(c) == NUX_SPLINE_ID)
        nux_bs_dir_rev(static_cast<NUX_SPLINE *>(c));
}

// Shifts the parameter interval to start at t0.
void facesh_shift(void *c, double t0)
{
    if (!c)
        return;
    if (nux_id_object(c) == NUX_CURVE_ID)
        nux_crv_re_par(t0, static_cast<NUX_CURVE *>(c));
    else if (nux_id_object(c) == NUX_SPLINE_ID)
        nux_bs_re_par(t0, static_cast<NUX_SPLINE *>(c));
}

// Every knot of c moved by delta. One sum for every spline keeps their
// joints, and an end at -delta lands on 0 exactly, which a shift of the
// start (t0 - start, then added) misses by a rounding.
void facesh_add_par(void *c, double delta)
{
    // The nodes of a multiple knot point to one shared double, so neighbours are compared by
    // address and delta is added once per stored value. Added per node, a triple knot at -2 with
    // delta 2 would end at 4 instead of 0.
    facesh_each_bs(c, [delta](NUX_SPLINE *bs) {
        if (!bs->node0 || !bs->node0->t)
            return;
        for (NUX_CNODE *nd = nux_cnd_bs_left(bs); nd; nd = nd->next)
            if (nd->t && !(nd->prev && nd->prev->t == nd->t))
                *nd->t += delta;
        nux_bs_changed(bs, NUX_CHG_DERIVED);
    });
}

// The loop's ring and pedges reversed; btype is the caller's.
void facesh_reverse_loop(NUX_BOUNDARY *bnd)
{
    NUX_TEDGE *te0 = bnd->te0;
    if (!te0)
        return;
    // The old last edge becomes the new start and has to be found before the links are swapped. A
    // ring A B C started at A is afterwards walked C B A.
    NUX_TEDGE *first = te0->prev ? te0->prev : te0;
    facesh_each_te(bnd, [](NUX_TEDGE *te) {
        std::swap(te->next, te->prev);
        // With a 3D edge the pedge changes to -t and revedge toggles, which keeps the two in step
        // without touching the edge: against an edge on [0, 2], a pedge on [0, 2] becomes one on
        // [-2, 0]. Without an edge there is nothing to match, so the interval stays.
        if (nux_edge_of_te(te)) {
            facesh_rev_dir(te->pedge);
            te->revedge = te->revedge ? 0 : 1;
        } else {
            facesh_dir_rev(te->pedge);
        }
    });
    bnd->te0 = first;
}

// Applies f to coordinate pairs (x at Pw[k], weight w) of every pedge
// control point of the face; cached boxes go.
template <class F> void facesh_each_pedge_point(NUX_FACE *face, F f)
{
    // Boxes are dropped on all three levels, spline, pedge and loop, because each would otherwise
    // still bound the old control points.
    facesh_each_bnd(face, [&](NUX_BOUNDARY *b) {
        facesh_each_te(b, [&](NUX_TEDGE *te) {
            facesh_each_bs(te->pedge, [&](NUX_SPLINE *bs) {
                for (NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next)
                    f(bs, n->Pw);
                nux_boxdel(bs);
            });
            if (te->pedge)
                nux_boxdel(te->pedge);
        });
        nux_boxdel(b);
    });
}

// Swapping coordinates mirrors the plane, so a counter-clockwise loop (0,0) (1,0) (1,1) would
// become the clockwise (0,0) (0,1) (1,1). Reversing the loops as well gives them back their sense.
// Both coordinates carry the same weight, so weighted points can be swapped as they are.
void facesh_swap_uv(NUX_FACE *face)
{
    facesh_each_bnd(face, [](NUX_BOUNDARY *b) { facesh_reverse_loop(b); });
    facesh_each_pedge_point(face, [](NUX_SPLINE *, double *Pw) { std::swap(Pw[0], Pw[1]); });
}

// Normalises Su x Sv without looking at flipnorm, so callers get the surface's normal and not the
// face's. Fails where the partials are parallel or vanish, as at a degenerate pole.
bool facesh_unit_normal(NUX_SURFACE *srf, const double *uv, double *N)
{
    double P[3], Su[3], Sv[3];
    if (srf->dim != 3 || nux_eval2_1(uv[0], uv[1], srf, P, Su, Sv) < 0)
        return false;
    nux_V_AxB(Su, Sv, N);
    const double l = nux_v_len(N, 3);
    // Written as a negated comparison so that a NaN length fails too.
    if (!(l > 0.0))
        return false;
    for (int i = 0; i < 3; ++i)
        N[i] /= l;
    return true;
}

// Newton projection of P onto the surface from uv, at most 17 steps.
bool facesh_project(NUX_SURFACE *srf, const double *P, double *uv)
{
    double d[4];
    if (srf->dim != 3 || nux_domain(srf, d) != 0)
        return false;
    for (int it = 0; it < 17; ++it) {
        double S[3], Su[3], Sv[3], N[3];
        if (nux_eval2_1(uv[0], uv[1], srf, S, Su, Sv) < 0)
            return false;
        nux_V_AxB(Su, Sv, N);
        const double n2 = nux_v_dot(N, N, 3);
        if (n2 < NUX_tol_machsqrt)
            return false;
        double w[3];
        nux_V_AmB(P, S, w, 3);
        // Q is the foot of P on the tangent plane at S. Once Q and S coincide, P - S is along the
        // normal and uv is the projection; until then Q - S is turned into a parameter step.
        const double s = nux_v_dot(w, N, 3) / n2;
        double Q[3], duv[2];
        for (int i = 0; i < 3; ++i)
            Q[i] = P[i] - s * N[i];
        double dq = 0.0;
        for (int i = 0; i < 3; ++i)
            dq += (Q[i] - S[i]) * (Q[i] - S[i]);
        // Tested before the step is taken, so on success uv is the very point that was evaluated.
        if (dq <= 1e-4 * NUX_tol_dist2)
            return true;
        if (!nux_tanpl_duv(Q, S, Su, Sv, duv))
            return false;
        // The domain array is ordered u start, v start, u end, v end. Clamping keeps the next
        // evaluation inside it; if the foot lies beyond a side, uv stays pinned there and the
        // steps normally run out with false.
        uv[0] = std::fmin(std::fmax(uv[0] + duv[0], d[0]), d[2]);
        uv[1] = std::fmin(std::fmax(uv[1] + duv[1], d[1]), d[3]);
    }
    return false;
}

// The (u, v) of the edge's pedge at the start (end 0) or end (1) of the 3D
// edge's direction.
bool facesh_pedge_end(NUX_TEDGE *te, int end, double *uv)
{
    double dom[2];
    if (!te->pedge || nux_domain(te->pedge, dom) != 0)
        return false;
    // A reversed pedge starts where the 3D edge ends: for end 0 with revedge 1 the point is taken
    // at dom[1]. Asking both twins for the same end therefore gives the same place in space.
    const bool at_start = (end == 0) != (te->revedge != 0);
    return at_start ? nux_eval1_0(dom[0], te->pedge, uv) >= 0 : nux_evalb1_0(dom[1], te->pedge, uv) >= 0;
}

// Stores on both sides so that a later query from the twin finds the value too; returning g lets
// the caller store and leave in one statement.
int facesh_set_gcon(NUX_TEDGE *a, NUX_TEDGE *b, int g)
{
    a->gcon = g;
    if (b)
        b->gcon = g;
    return g;
}

// src and dst run in parallel, dst[i] being the copy of src[i]. A twin outside src is not linked,
// so a copy is never tied to an edge of the source model.
void facesh_link_twins(const std::vector<NUX_TEDGE *> &src, const std::vector<NUX_TEDGE *> &dst)
{
    std::unordered_map<NUX_TEDGE *, size_t> at;
    for (size_t i = 0; i < src.size(); ++i)
        at[src[i]] = i;
    for (size_t i = 0; i < src.size(); ++i) {
        NUX_TEDGE *tw = src[i]->twin;
        auto it = tw ? at.find(tw) : at.end();
        if (it != at.end())
            dst[i]->twin = dst[it->second];
    }
}

// A copy of the face; its source and copied edges in walk order.
NUX_FACE *facesh_copy_face(NUX_FACE *face, bool twin_edges, std::vector<NUX_TEDGE *> &src,
                           std::vector<NUX_TEDGE *> &dst)
{
    // The face is built without loops first because each loop needs it as owner; ob is filled in
    // once the ring exists.
    NUX_FACE *nf = nux_bld_face(nullptr, nullptr, nullptr, face->srf ? nux_copy(face->srf) : nullptr,
                                face->flipnorm, face->ftype, nullptr);
    NUX_BOUNDARY *first = nullptr, *last = nullptr;
    facesh_each_bnd(face, [&](NUX_BOUNDARY *b) {
        NUX_BOUNDARY *nb = nux_bld_bnd(nullptr, last, nf, b->btype, nullptr);
        if (!first)
            first = nb;
        last = nb;
        NUX_TEDGE *tfirst = nullptr, *tlast = nullptr;
        facesh_each_te(b, [&](NUX_TEDGE *te) {
            void *edge = te->edge ? nux_copy(te->edge) : nullptr;
            // An edge that borrows from a twin inside this same face stays without one here, since
            // the twin's copy carries it and facesh_link_twins joins the two later.
            if (!edge && twin_edges && te->twin && te->twin->edge && nux_face_of_te(te->twin) != face)
                edge = nux_copy(te->twin->edge);
            NUX_TEDGE *nt = nux_bld_te(nullptr, tlast, nb, edge, te->e_tol, te->revedge, te->gcon, te->mono,
                                       te->pedge ? nux_copy(te->pedge) : nullptr, te->pe_tol, nullptr);
            if (!tfirst)
                tfirst = nt;
            tlast = nt;
            // The vectors are appended to and not cleared, so one pair can collect the edges of
            // several faces, as nux_sh_copy needs.
            src.push_back(te);
            dst.push_back(nt);
        });
        nb->te0 = tfirst;
    });
    nf->ob = first;
    return nf;
}

// Multiplicity of the end knot at L in direction d (0 u, 1 v), counted
// outward (dirn -1 from node0, +1 from noden).
int facesh_end_mult(const NUX_SNODE *L, int d, int dirn)
{
    // Compares addresses, not values: the nodes of one multiple knot share a single stored double,
    // so no tolerance is involved.
    const double *k = d ? L->v : L->u;
    int c = 0;
    for (const NUX_SNODE *n = L; n && (d ? n->v : n->u) == k;
         n = d ? (dirn < 0 ? n->vprev : n->vnext) : (dirn < 0 ? n->uprev : n->unext))
        ++c;
    return c;
}

} // namespace

extern "C" {

// A value of -1 is what makes nux_gcon_of_te compute again. Since that function stores its result
// on both twins, clearing one side alone leaves the other still answering from its cache.
void nux_reset_face_gcon(NUX_FACE *face, int mode)
{
    facesh_each_bnd(face, [&](NUX_BOUNDARY *b) {
        facesh_each_te(b, [&](NUX_TEDGE *te) {
            if (mode == 1) {
                if (!te->twin)
                    te->gcon = -1;
            } else if (mode == 2) {
                if (te->gcon != -2)
                    te->gcon = -1;
            } else {
                te->gcon = -1;
                if (te->twin)
                    te->twin->gcon = -1;
            }
        });
    });
}

// Compares the two surface normals at both ends of the shared edge and then at its middle; one
// clear difference makes a crease, and agreement at all three places gives 1. Normals are compared
// without sign, so neither flipnorm nor opposed parameter directions matter.
int nux_gcon_of_te(NUX_TEDGE *te, int *status)
{
    if (status)
        *status = 0;
    if (!te)
        return -1;
    // Any value but -1 counts as cached, including -2. A result of -1 is therefore tried again at
    // the next call.
    if (te->gcon != -1)
        return te->gcon;
    NUX_TEDGE *tw = te->twin;
    if (!tw || tw == te) {
        te->gcon = -1;
        return -1;
    }
    void *E = nux_edge_of_te(te);
    NUX_FACE *fa = nux_face_of_te(te), *fb = nux_face_of_te(tw);
    if (!E || !fa || !fb || !fa->srf || !fb->srf || nux_id_object(fa->srf) != NUX_SURFACE_ID ||
        nux_id_object(fb->srf) != NUX_SURFACE_ID)
        return facesh_set_gcon(te, tw, -1);
    NUX_SURFACE *sa = static_cast<NUX_SURFACE *>(fa->srf), *sb = static_cast<NUX_SURFACE *>(fb->srf);
    const double lim = 1.0 - NUX_tol_dist;
    // The ends come first because the pedges give their (u, v) directly, with no projection onto a
    // surface; many creases are settled here.
    for (int end = 0; end < 2; ++end) {
        double ua[2], ub[2], Na[3], Nb[3];
        if (!facesh_pedge_end(te, end, ua) || !facesh_pedge_end(tw, end, ub) || !facesh_unit_normal(sa, ua, Na) ||
            !facesh_unit_normal(sb, ub, Nb))
            return facesh_set_gcon(te, tw, -1);
        if (std::fabs(nux_v_dot(Na, Nb, 3)) < lim)
            return facesh_set_gcon(te, tw, 0);
    }
    double dom[2], P[3];
    if (nux_domain(E, dom) != 0 || nux_dim(E) != 3 || nux_eval1_0(0.5 * (dom[0] + dom[1]), E, P) < 0)
        return facesh_set_gcon(te, tw, -1);
    const double tm = 0.5 * (dom[0] + dom[1]);
    // Finds the (u, v) of the edge's midpoint on one surface. An edge of negligible e_tol is first
    // tried with a direct point search; otherwise, or if that fails, the pedge at the matching
    // parameter gives the start for facesh_project. For an edge on [0, 2] and a reversed pedge on
    // [-2, 0], that start is taken at -1.
    auto foot = [&](NUX_TEDGE *x, NUX_SURFACE *s, double *uv) {
        if (x->e_tol < NUX_tol_mach10) {
            int flag = 0;
            double u = 0.0, v = 0.0;
            if (nux_pt_on_srf(s, P, &u, &v, NUX_tol_dist, &flag)) {
                uv[0] = u, uv[1] = v;
                return true;
            }
        }
        return x->pedge && nux_eval1_0(x->revedge ? -tm : tm, x->pedge, uv) >= 0 && facesh_project(s, P, uv);
    };
    double ua[2], ub[2], Na[3], Nb[3];
    if (!foot(te, sa, ua) || !foot(tw, sb, ub) || !facesh_unit_normal(sa, ua, Na) || !facesh_unit_normal(sb, ub, Nb))
        return facesh_set_gcon(te, tw, -1);
    return facesh_set_gcon(te, tw, std::fabs(nux_v_dot(Na, Nb, 3)) < lim ? 0 : 1);
}

int nux_sh_flipnrm(NUX_SHELL *shell)
{
    if (!shell || !shell->face0)
        return 0;
    for (NUX_FACE *f = shell->face0; f;) {
        f->flipnorm = f->flipnorm ? 0 : 1;
        f = f->next;
        if (f == shell->face0)
            break;
    }
    // Outer 1 and -1 change places, while 0 stays 0; a return of 0 can thus also come from a shell
    // that has faces.
    shell->outer = -shell->outer;
    return shell->outer;
}

// Transposing exchanges Su and Sv and so negates Su x Sv. The turn that flipnorm 1 stood for is
// then part of the surface, and the flag can go.
void nux_sh_no_flipnrm(NUX_SHELL *shell)
{
    if (!shell)
        return;
    for (NUX_FACE *f = shell->face0; f;) {
        // a transposed face has its normal turned, whether or not its
        // parameters could be normalised
        if (f->flipnorm == 1 && nux_face_trns(f) >= 0)
            f->flipnorm = 0;
        f = f->next;
        if (f == shell->face0)
            break;
    }
}

// The face's own links are overwritten without being undone, so it must already be out of any
// other ring. The head stays put: adding C to the ring A B gives A B C, with *ring still A.
NUX_FACE *nux_f_add_to_loop(NUX_FACE *face, NUX_FACE **ring)
{
    if (!face || !ring)
        return face;
    if (!*ring) {
        // With no first face to take an owner from, the face keeps the one it has.
        face->next = face->prev = face;
        *ring = face;
        return face;
    }
    NUX_FACE *first = *ring, *last = first->prev ? first->prev : first;
    face->next = first;
    face->prev = last;
    last->next = face;
    first->prev = face;
    face->owner = first->owner;
    return face;
}

int nux_bnd_dir_rev(NUX_BOUNDARY *bnd)
{
    if (!bnd)
        return 1;
    facesh_reverse_loop(bnd);
    // Other btype values are left as they are, though the loop itself is still reversed.
    if (bnd->btype == 0)
        bnd->btype = 1;
    else if (bnd->btype == 1)
        bnd->btype = 0;
    nux_boxdel(bnd);
    return 0;
}

// With reverse_surface 0 the trimming curves, loops and flipnorm change just the same, which fits
// a surface that the caller turns separately.
int nux_face_dir_rev_u_or_v(NUX_FACE *face, int index, int reverse_surface)
{
    if (!face || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID)
        return 1;
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(face->srf);
    double d[4];
    if (nux_domain(srf, d) != 0)
        return 1;
    const int k = index ? 1 : 0;
    // Read before the surface is touched: the pedges are mirrored about the middle of this old
    // interval, and the reversed surface is put back on it.
    const double a = d[k], b = d[k + 2];
    if (reverse_surface) {
        if (k == 0) {
            nux_srf_rev_dir_u(srf);
            nux_srf_chv_lnu(srf, a, b);
        } else {
            nux_srf_rev_dir_v(srf);
            nux_srf_chv_lnv(srf, a, b);
        }
    }
    // Mirroring one parameter negates Su x Sv, so the toggle leaves the face's normal where it
    // was. The loops are reversed for the same reason: the mirror turns their sense round.
    face->flipnorm = face->flipnorm ? 0 : 1;
    facesh_each_bnd(face, [](NUX_BOUNDARY *bd) { facesh_reverse_loop(bd); });
    facesh_each_pedge_point(face, [&](NUX_SPLINE *bs, double *Pw) {
        // In the weighted form the mirror of w x is w (a + b) - w x.
        const double w = bs->rat == -1 ? Pw[2] : 1.0;
        // On the domain [0, 4] the value 1 goes to 3. With weight 2 the stored 2 becomes 4 * 2 - 2
        // = 6, which is again 3 after division.
        Pw[k] = (a + b) * w - Pw[k];
    });
    return 0;
}

int nux_face_transpose_u_and_v(NUX_FACE *face, int transpose_surface)
{
    if (!face || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID)
        return 1;
    if (transpose_surface)
        nux_srf_trns(static_cast<NUX_SURFACE *>(face->srf));
    // This keeps the face's normal when the surface is transposed, in contrast to nux_face_trns,
    // which leaves flipnorm alone and so turns the normal.
    face->flipnorm = face->flipnorm ? 0 : 1;
    facesh_swap_uv(face);
    return 0;
}

int nux_face_trns(NUX_FACE *face)
{
    if (!face || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID)
        return -1;
    nux_srf_trns(static_cast<NUX_SURFACE *>(face->srf));
    facesh_swap_uv(face);
    // Mode 0 clears the twins as well, so neither side answers from a value cached before the
    // transposition.
    nux_reset_face_gcon(face, 0);
    int st = 0;
    nux_face_re_par(face, &st);
    // Negative errors are turned into 1 so that -1 stays reserved for a face that was not
    // transposed at all; nux_sh_no_flipnrm relies on that difference.
    return st > 0 ? st : (st < 0 ? 1 : 0);
}

// The result holds copies, but the source model can change too: an edge that runs against the loop
// is reversed in place and the revedge flags follow.
NUX_CURVE *nux_crv_bnd(NUX_BOUNDARY *bnd)
{
    if (!bnd)
        return nullptr;
    NUX_CURVE *crv = nullptr;
    facesh_each_te(bnd, [&](NUX_TEDGE *te) {
        void *E = te->edge;
        // An edge with gcon -2 does not borrow from its twin and adds nothing to the curve.
        if (!E && te->twin && te->gcon != -2)
            E = te->twin->edge;
        if (!E)
            return;
        if (te->revedge) {
            // Once the edge itself runs in -t it agrees with this pedge, so revedge becomes 0; for
            // the twin the relation flips. On a seam both twins lie in this loop, and turning the
            // shared edge for the second does no harm to the first, whose copy has already been
            // taken.
            facesh_rev_dir(E);
            te->revedge = 0;
            if (te->twin)
                te->twin->revedge = te->twin->revedge ? 0 : 1;
        }
        facesh_each_bs(E, [&](NUX_SPLINE *s) {
            if (!crv)
                crv = nux_bld_crv(3);
            nux_crv_app_bs(crv, nux_bs_copy(s, nullptr, nullptr));
        });
    });
    if (crv)
        nux_set_form_crv_invalid(crv);
    return crv;
}

// Pedges already run with the loop, so unlike nux_crv_bnd nothing is turned and the face stays
// unchanged.
NUX_CURVE *nux_crv_bnd_uv(NUX_BOUNDARY *bnd)
{
    if (!bnd)
        return nullptr;
    NUX_CURVE *crv = nullptr;
    facesh_each_te(bnd, [&](NUX_TEDGE *te) {
        facesh_each_bs(te->pedge, [&](NUX_SPLINE *s) {
            if (!crv)
                crv = nux_bld_crv(2);
            nux_crv_app_bs(crv, nux_bs_copy(s, nullptr, nullptr));
        });
    });
    if (crv)
        nux_set_form_crv_invalid(crv);
    return crv;
}

void nux_face_re_par(NUX_FACE *face, int *status)
{
    if (status)
        *status = 0;
    if (!face)
        return;
    int err = 0;
    // Runs before any interval is shifted; on an error the function leaves without its own changes
    // to the parameters.
    nux_set_face_mono(face, &err);
    if (err) {
        if (status)
            *status = err;
        return;
    }
    // A pedge against its edge must end at 0 exactly: its parameter is the
    // negated edge parameter, and the loop check holds edges of tolerance 0
    // to their neighbours' points there.
    auto shift_pedge = [](NUX_TEDGE *x) {
        double pd[2];
        if (!x || !x->pedge || nux_domain(x->pedge, pd) != 0)
            return;
        if (x->revedge) {
            if (pd[1] != 0.0)
                facesh_add_par(x->pedge, -pd[1]);
        } else if (pd[0] != 0.0) {
            facesh_shift(x->pedge, 0.0);
        }
    };
    facesh_each_bnd(face, [&](NUX_BOUNDARY *b) {
        facesh_each_te(b, [&](NUX_TEDGE *te) {
            void *E = nux_edge_of_te(te);
            if (!E)
                return;
            // Without a twin no other pedge depends on the edge's direction, so it can be turned
            // to match this one. An edge on [2, 5] with a reversed pedge on [-5, -2] becomes [-5,
            // -2], and both are then shifted to [0, 3].
            if (te->revedge == 1 && !te->twin) {
                facesh_rev_dir(E);
                te->revedge = 0;
            }
            double ed[2];
            if (nux_domain(E, ed) == 0 && ed[0] != 0.0)
                facesh_shift(E, 0.0);
            // The shared edge has moved, so both pedges must follow. For an edge shifted from [2,
            // 5] to [0, 3], a reversed twin pedge on [-5, -2] gets 2 added and ends at [-3, 0]. A
            // second visit from the twin finds everything in place and changes nothing.
            shift_pedge(te);
            shift_pedge(te->twin);
        });
    });
}

NUX_FACE *nux_face_copy(NUX_FACE *face, int copy_twin_edges)
{
    if (!face)
        return nullptr;
    std::vector<NUX_TEDGE *> src, dst;
    NUX_FACE *nf = facesh_copy_face(face, copy_twin_edges != 0, src, dst);
    // Linking waits until the walk is over, because an edge's twin may be copied later than the
    // edge.
    facesh_link_twins(src, dst);
    return nf;
}

NUX_SHELL *nux_sh_copy(NUX_SHELL *shell)
{
    if (!shell)
        return nullptr;
    // One pair of vectors serves all faces, so twins lying in different faces are found when the
    // links are made.
    std::vector<NUX_TEDGE *> src, dst;
    NUX_FACE *first = nullptr;
    for (NUX_FACE *f = shell->face0; f;) {
        // Borrowed edges need no copy of their own here: within the shell the lending twin is
        // copied as well.
        NUX_FACE *nf = facesh_copy_face(f, false, src, dst);
        nux_f_add_to_loop(nf, &first);
        f = f->next;
        if (f == shell->face0)
            break;
    }
    facesh_link_twins(src, dst);
    return nux_bld_sh(nullptr, nullptr, shell->owner, shell->outer, first);
}

NUX_FACE *nux_face_srf(void *srf)
{
    if (!srf || nux_id_object(srf) != NUX_SURFACE_ID)
        return nullptr;
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(srf);
    if (!s->node0 || !s->noden)
        return nullptr;
    double dom[4];
    if (nux_domain(s, dom) != 0)
        return nullptr;
    // The natural boundary runs along the domain's sides, which the knot
    // vectors must end on.
    if (facesh_end_mult(s->node0, 0, -1) < s->mu || facesh_end_mult(s->noden, 0, 1) < s->mu) {
        // Changes the caller's surface in place. Both ends are treated even if just one falls
        // short: with mu 4, end counts of 4 and 2 are enough to come here.
        nux_srf_knmeu(dom[0], dom[2], s);
        if (s->formu == 2)
            s->formu = 1;
    }
    if (facesh_end_mult(s->node0, 1, -1) < s->mv || facesh_end_mult(s->noden, 1, 1) < s->mv) {
        nux_srf_knmev(dom[1], dom[3], s);
        if (s->formv == 2)
            s->formv = 1;
    }
    // The face takes s itself, not a copy. If no boundary can be built, the surface stays with the
    // caller, with any knots already inserted.
    NUX_BOUNDARY *ob = nux_bld_srf_bnd(s, 1);
    if (!ob)
        return nullptr;
    return nux_bld_face(nullptr, nullptr, nullptr, s, 0, 0, ob);
}

// A return of 0 covers two outcomes; a shell whose face0 has become null had this face as its only
// one.
int nux_face_ext(NUX_SHELL *shell, NUX_FACE *face)
{
    if (!shell || !face || !shell->face0)
        return 0;
    NUX_FACE *f = shell->face0;
    bool found = false;
    do {
        if (f == face) {
            found = true;
            break;
        }
        f = f->next;
    } while (f && f != shell->face0);
    if (!found)
        return 0;
    if (shell->face0 == face) {
        if (face->next == face || !face->next) {
            shell->face0 = nullptr;
            face->owner = nullptr;
            return 0;
        }
        // The head moves on before the face is unlinked, otherwise the shell would go on pointing
        // at a face outside its ring.
        shell->face0 = face->next;
    }
    nux_reset_face_gcon(face, 2);
    // Edges shared with other faces part: each side keeps a 3D edge.
    facesh_each_bnd(face, [&](NUX_BOUNDARY *b) {
        facesh_each_te(b, [&](NUX_TEDGE *te) {
            NUX_TEDGE *tw = te->twin;
            // Twins inside the face itself, such as the two sides of a seam, stay linked and go on
            // sharing their edge.
            if (!tw || tw == te || nux_face_of_te(tw) == face)
                return;
            // The 3D edge may be stored on one side alone, and the other loses access to it as
            // soon as the twin links are cut; hence the copy first.
            if (te->edge && !tw->edge)
                tw->edge = nux_copy(te->edge);
            else if (!te->edge && tw->edge)
                te->edge = nux_copy(tw->edge);
            te->twin = nullptr;
            tw->twin = nullptr;
        });
    });
    face->prev->next = face->next;
    face->next->prev = face->prev;
    face->next = face->prev = face;
    face->owner = nullptr;
    nux_boxdel(shell);
    if (shell->outer != 0) {
        // The old classification was made with the removed face, so it is cleared before
        // nux_sh_set_outer decides again.
        shell->outer = 0;
        nux_sh_set_outer(shell);
    }
    return 1;
}

int nux_sh_conn_f0(NUX_SHELL *shell)
{
    if (!shell || !shell->face0)
        return 1;
    // Depth first from the first face; flipnorm + 2 marks a visited face.
    int n = 0;
    NUX_FACE *f = shell->face0;
    do {
        ++n;
        f = f->next;
    } while (f && f != shell->face0);
    std::vector<NUX_FACE *> stack;
    stack.reserve(static_cast<size_t>(n));
    // Needs flipnorm 0 or 1 on entry: the marks make them 2 and 3, and subtracting 2 later gives
    // the old value back. Both ways out must remove the marks.
    shell->face0->flipnorm += 2;
    stack.push_back(shell->face0);
    int marked = 1;
    while (!stack.empty()) {
        NUX_FACE *g = stack.back();
        stack.pop_back();
        facesh_each_bnd(g, [&](NUX_BOUNDARY *b) {
            facesh_each_te(b, [&](NUX_TEDGE *te) {
                NUX_FACE *h = te->twin ? nux_face_of_te(te->twin) : nullptr;
                // The owner test keeps the search inside this shell. Marking a face when it is
                // pushed, not when it is popped, puts it on the stack once at most, so marked can
                // be compared with n.
                if (h && h->owner == shell && h->flipnorm < 2) {
                    h->flipnorm += 2;
                    ++marked;
                    stack.push_back(h);
                }
            });
        });
    }
    if (marked == n) {
        f = shell->face0;
        do {
            f->flipnorm -= 2;
            f = f->next;
        } while (f && f != shell->face0);
        return 1;
    }
    // Two rings in the old order: the marked faces stay.
    NUX_FACE *keep = nullptr, *rest = nullptr;
    // The order is saved first because append rewrites next and prev, which would break a walk
    // along the ring. If A of the ring A B C D reaches only C, the result is A C and B D.
    std::vector<NUX_FACE *> order;
    order.reserve(static_cast<size_t>(n));
    f = shell->face0;
    do {
        order.push_back(f);
        f = f->next;
    } while (f && f != shell->face0);
    auto append = [](NUX_FACE **ring, NUX_FACE *x) {
        if (!*ring) {
            *ring = x;
            x->next = x->prev = x;
            return;
        }
        x->next = *ring;
        x->prev = (*ring)->prev;
        (*ring)->prev->next = x;
        (*ring)->prev = x;
    };
    for (NUX_FACE *x : order) {
        if (x->flipnorm >= 2) {
            x->flipnorm -= 2;
            append(&keep, x);
        } else {
            append(&rest, x);
        }
    }
    shell->face0 = keep;
    nux_boxdel(shell);
    shell->outer = 0;
    nux_sh_set_outer(shell);
    NUX_SHELL *other = nux_bld_sh(shell->next, shell, shell->owner, 0, rest);
    nux_sh_set_outer(other);
    return 0;
}

int nux_sh_conn_comp(NUX_SHELL *shell)
{
    if (!shell || !shell->face0)
        return 0;
    int count = 1;
    // Each split leaves the unreached faces in the shell right after s, so the loop moves on to
    // that one until a shell is connected. Three components give two splits and a count of 3.
    for (NUX_SHELL *s = shell; !nux_sh_conn_f0(s); s = s->next)
        ++count;
    int nsh = 0;
    NUX_SHELL *s = shell;
    do {
        ++nsh;
        s = s->next;
    } while (s && s != shell);
    // nsh covers the whole ring, including shells that were there before, while count stands for
    // the components of the given shell. With fewer than three shells the order and flags are left
    // as they are.
    if (nsh < 3)
        return count;
    // Unlinks x and puts it directly behind at; it does nothing when x is already there or is at
    // itself, where relinking would corrupt the ring.
    auto move_after = [](NUX_SHELL *x, NUX_SHELL *at) {
        if (x == at || at->next == x)
            return;
        x->prev->next = x->next;
        x->next->prev = x->prev;
        x->next = at->next;
        x->prev = at;
        at->next->prev = x;
        at->next = x;
    };
    NUX_SHELL *anchor = nullptr;
    s = shell;
    do {
        if (s->outer > 0) {
            anchor = s;
            break;
        }
        s = s->next;
    } while (s != shell);
    if (!anchor)
        return count;
    // Outer shells gather behind the anchor.
    std::vector<NUX_SHELL *> all;
    // Collected first, since moving shells during the walk would skip or repeat some. Each goes
    // directly behind the anchor, so the later ones end up in front: anchor X Y becomes anchor Y
    // X.
    s = anchor->next;
    while (s != anchor) {
        all.push_back(s);
        s = s->next;
    }
    for (NUX_SHELL *x : all)
        if (x->outer > 0)
            move_after(x, anchor);
    const double tol = 10.0 * NUX_tol_dist;
    std::vector<NUX_SHELL *> outers;
    s = anchor;
    do {
        if (s->outer > 0)
            outers.push_back(s);
        s = s->next;
    } while (s != anchor);
    for (size_t i = 0; i < outers.size(); ++i)
        for (size_t j = 0; j < outers.size(); ++j) {
            NUX_SHELL *a = outers[i], *b = outers[j];
            // A shell already marked 2 is not tested again as the inner one, so it is moved once,
            // behind the first shell found to contain it. It can still serve as the container of
            // others.
            if (a == b || a->outer == 2 || nux_q_sh_in_sh(a, b, tol) != 2)
                continue;
            a->outer = 2;
            // The anchor marks the start of the order, so when it is itself an inner shell the
            // role passes to its neighbour before it is moved.
            if (a == anchor)
                anchor = anchor->next != a ? anchor->next : anchor;
            move_after(a, b);
        }
    // Voids follow the nearest preceding outer shell that holds them.
    std::vector<NUX_SHELL *> walk;
    s = anchor;
    do {
        walk.push_back(s);
        s = s->next;
    } while (s != anchor);
    for (NUX_SHELL *v : walk) {
        if (v->outer >= 0)
            continue;
        NUX_SHELL *holder = nullptr;
        // Searches backwards from the void as far as the anchor, which is tested too. Shells with
        // outer 2 count as holders, so a void inside a nested body goes to that body if it is met
        // first.
        for (NUX_SHELL *p = v->prev;; p = p->prev) {
            if (p->outer > 0 && nux_q_sh_in_sh(v, p, tol) == 2) {
                holder = p;
                break;
            }
            if (p == anchor)
                break;
        }
        if (holder) {
            move_after(v, holder);
        } else {
            v->outer = -2;
            // anchor->prev is the end of the ring, so voids without a holder collect there in the
            // order of the walk.
            move_after(v, anchor->prev);
        }
    }
    return count;
}

} // extern "C"
