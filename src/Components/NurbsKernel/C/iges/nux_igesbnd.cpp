/*
 * Turns IGES boundary and B-rep records into kernel boundaries, faces and shells. The converters
 * read the current record's tokens in order, look up the entries these point to and hand curve
 * loops to make_bnd, which makes whichever of the 2D and 3D loops is missing and pairs their
 * pieces into trimming edges. nux_iges_make_face then assembles boundaries on a copied surface.
 * Vertex lists feed edge lists, edges feed loops, loops feed faces and faces feed shells, all
 * through the directory records. A converter whose references are not ready returns 0 with a null
 * result, so 0 alone does not mean an object was made.
 */
#include "NurbsKernel/C/iges/nux_igesstate.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmapole.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/nearest/nux_rmaparam.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/shells/nux_shtopo.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tespre.h"
#include "NurbsKernel/C/shells/nux_shbool.h"

namespace {

// The last control point's node (noden carries the domain's end knot).
NUX_CNODE *igesbnd_last_cp(NUX_SPLINE *bs)
{
    // Starts at the node of the end knot and walks on while the next node still has a point,
    // because the nodes after the last control point carry knots only.
    NUX_CNODE *nd = bs->noden;
    while (nd && nd->next && nd->next->Pw)
        nd = nd->next;
    return nd;
}

double igesbnd_object_tol()
{
    // The preset value is what the caller gets if the query leaves tol untouched.
    double tol = 0.001;
    Nux_get_object_tolerance(&tol);
    return tol;
}

double igesbnd_fit_tol()
{
    double tol = 0.01;
    Nux_get_fitting_tolerance(&tol);
    return tol;
}

void igesbnd_drop(NUX_CURVE **c)
{
    if (*c)
        nux_delete(c);
    *c = nullptr;
}

// Compares the int at the start of the object with id, so obj must be null or a kernel object that
// begins with its type id.
bool igesbnd_is(void *obj, int id)
{
    return obj && *static_cast<int *>(obj) == id;
}

// A copy of a boundary object as a ring of its own with no owner.
NUX_BOUNDARY *igesbnd_copy_bnd(void *obj)
{
    if (!igesbnd_is(obj, NUX_BOUNDARY_ID))
        return nullptr;
    NUX_BOUNDARY *b = static_cast<NUX_BOUNDARY *>(nux_copy(obj));
    if (b) {
        b->next = b->prev = b;
        b->owner = nullptr;
    }
    return b;
}

// Appends b to the ring that starts at *ring.
void igesbnd_ring_add(NUX_BOUNDARY **ring, NUX_BOUNDARY *b)
{
    if (!*ring) {
        b->next = b->prev = b;
        *ring = b;
        return;
    }
    // The head's prev is the tail, so appending needs no walk round the ring.
    NUX_BOUNDARY *last = (*ring)->prev;
    b->prev = last;
    b->next = *ring;
    last->next = b;
    (*ring)->prev = b;
}

void igesbnd_ring_free(NUX_BOUNDARY **ring)
{
    NUX_BOUNDARY *b = *ring;
    if (!b)
        return;
    // Cutting the ring behind its tail gives the loop a null to stop at. Each boundary is then
    // linked to itself before it is deleted, so the deletion cannot follow links to its
    // neighbours.
    b->prev->next = nullptr;
    while (b) {
        NUX_BOUNDARY *nx = b->next;
        b->next = b->prev = b;
        nux_delete(&b);
        b = nx;
    }
    *ring = nullptr;
}

// Chains c onto *chain; a curve that does not meet the chain drops both.
void igesbnd_chain(NUX_CURVE **chain, NUX_CURVE *c)
{
    if (!c)
        return;
    if (!*chain) {
        *chain = c;
        return;
    }
    // The join works on copies of the two pointers, so after a failure *chain and c still name the
    // curves to delete. The function owns c from here on, whatever the outcome.
    NUX_CURVE *a = *chain, *b = c;
    NUX_CURVE *r = nux_crv_chain_up(&a, &b);
    if (r) {
        *chain = r;
        return;
    }
    igesbnd_drop(chain);
    nux_delete(&c);
}

// A new curve of any curve-like object, null when it does not convert.
// Writers put B-rep entities before the entities they refer to: while
// passes may still defer, an entry that has not been converted yet makes
// its user wait for a later pass instead of being built without it.
bool igesbnd_waits(const NUX_IGES_DE *de)
{
    // A null or untyped entry can never become ready, and once the state's deferring flag is set
    // nothing waits any more; in both cases the caller goes on with what it has.
    if (!de || de->typ == 0 || nux_iges_state().deferring)
        return false;
    // Vertex and edge lists keep their result in arrays of their own and not in object, so
    // readiness is judged by a different field for each type.
    if (de->typ == 502)
        return !de->verts;
    if (de->typ == 504)
        return !de->edges;
    return !de->object;
}

// Gives a curve the caller owns. Null input gives null, so the result of a directory lookup can be
// passed in directly, and igesbnd_chain in turn ignores a null curve.
NUX_CURVE *igesbnd_curve_of(void *obj)
{
    void *c = nullptr;
    if (!obj || Nux_convert_to_crv(obj, &c) != 0 || !c) {
        if (c)
            nux_delete(&c);
        return nullptr;
    }
    return static_cast<NUX_CURVE *>(c);
}

// Puts the 2D spline's point at t through the surface: the spline gives (u, v) and the surface
// gives the 3D point S. A negative code from either evaluation makes it false.
bool igesbnd_uv_point(NUX_SURFACE *srf, NUX_SPLINE *b2, double t, double *S)
{
    double uv[3];
    return nux_eval1_0(t, b2, uv) >= 0 && nux_eval2_0(uv[0], uv[1], srf, S) >= 0;
}

// Accepts points up to twice tol apart, comparing squares to avoid the root: with tol 0.001 the
// limit is a distance of 0.002.
bool igesbnd_close(const double *a, const double *b, double tol)
{
    const double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2 <= 4.0 * tol * tol;
}

// The kernel's v on a surface of revolution at the angle phi past its
// start: the angle of S(u, v) from S(u, vmin) about the centre of that
// circle grows with v, and is inverted by bisection. False when the
// circle cannot be told from the surface.
struct IgesbndTurn {
    NUX_SURFACE *srf;
    double u, v0, v1, C[3], X[3], Y[3]; // centre, the start's direction, the turn's
    bool init(NUX_SURFACE *s)
    {
        srf = s;
        double d[4];
        if (nux_domain(s, d) != 0)
            return false;
        v0 = d[1];
        v1 = d[3];
        // The middle of the u range is tried first. Where the profile touches the axis the circle
        // shrinks to a point, so other u values are tried until one gives a usable circle.
        for (double f : {0.5, 0.25, 0.75, 0.1, 0.9}) {
            u = d[0] + f * (d[2] - d[0]);
            double P[3][4];
            bool ok = true;
            // Samples at 0, 1/3 and 2/3 of the v range. The end of the range is left out because
            // on a full turn it falls on the start and would not give a third point.
            for (int k = 0; k < 3 && ok; ++k)
                ok = nux_eval2_0(u, v0 + (v1 - v0) * k / 3.0, s, P[k]) >= 0;
            if (!ok)
                continue;
            // circumcentre of the three points
            double a[3], b[3], n[3];
            for (int k = 0; k < 3; ++k) {
                a[k] = P[1][k] - P[0][k];
                b[k] = P[2][k] - P[0][k];
            }
            n[0] = a[1] * b[2] - a[2] * b[1];
            n[1] = a[2] * b[0] - a[0] * b[2];
            n[2] = a[0] * b[1] - a[1] * b[0];
            const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2], bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
            // nn / (aa bb) is the squared sine of the angle between the two chords, so this
            // rejects points that are nearly in line, and also a first chord shorter than the
            // distance tolerance. The negated comparison rejects NaN too.
            if (!(nn > 1e-20 * aa * bb) || aa < NUX_tol_dist * NUX_tol_dist)
                continue;
            // C = P0 + (aa (b x n) + bb (n x a)) / (2 |n|^2)
            const double bxn[3] = {b[1] * n[2] - b[2] * n[1], b[2] * n[0] - b[0] * n[2], b[0] * n[1] - b[1] * n[0]};
            const double nxa[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
            double r = 0.0;
            for (int k = 0; k < 3; ++k) {
                C[k] = P[0][k] + (aa * bxn[k] + bb * nxa[k]) / (2.0 * nn);
                X[k] = P[0][k] - C[k];
                r += X[k] * X[k];
            }
            r = std::sqrt(r);
            const double ln = std::sqrt(nn);
            for (int k = 0; k < 3; ++k)
                X[k] /= r;
            // N comes from the order of the three samples, so Y = N x X points the way the surface
            // turns and the angle grows with v on either sense of rotation.
            const double N[3] = {n[0] / ln, n[1] / ln, n[2] / ln};
            Y[0] = N[1] * X[2] - N[2] * X[1];
            Y[1] = N[2] * X[0] - N[0] * X[2];
            Y[2] = N[0] * X[1] - N[1] * X[0];
            return true;
        }
        return false;
    }
    double angle(double v) const
    {
        double P[4];
        if (nux_eval2_0(u, v, srf, P) < 0)
            return 0.0;
        double x = 0.0, y = 0.0;
        for (int k = 0; k < 3; ++k) {
            x += (P[k] - C[k]) * X[k];
            y += (P[k] - C[k]) * Y[k];
        }
        const double a = std::atan2(y, x);
        // atan2 gives -pi to pi, so angles past half a turn come out negative and are moved up: at
        // three quarters of a turn -pi/2 becomes 3pi/2. Right at v0 a tiny negative rounding error
        // is left alone, as it would otherwise jump to almost 2pi.
        return a < 0.0 && v > v0 + 1e-9 * (v1 - v0) ? a + 2.0 * M_PI : a;
    }
    // Inverts angle() by halving [v0, v1]. An angle at or before the start gives v0, and one
    // beyond a partial sweep drives the interval towards v1.
    double v_at(double phi) const
    {
        double lo = v0, hi = v1;
        if (phi <= 0.0)
            return v0;
        // On a full turn the end point lies on the start point, so angle(v1) cannot be relied on
        // to read 2pi; a whole turn is therefore answered with v1 directly.
        if (phi >= angle(v1) - 1e-12 && (v1 - v0) > 0.0 && phi >= 2.0 * M_PI - 1e-12)
            return v1;
        // 64 halvings bring the interval down to the rounding of a double, with the wanted angle
        // kept between lo and hi.
        for (int i = 0; i < 64; ++i) {
            const double m = 0.5 * (lo + hi);
            (angle(m) < phi ? lo : hi) = m;
        }
        return 0.5 * (lo + hi);
    }
};

// Takes both rings apart and pairs their splines into trimming edges.
NUX_BOUNDARY *igesbnd_edges(NUX_SURFACE *srf, NUX_CURVE *l2, NUX_CURVE *l3, double tol_m, double tol_p)
{
    const double tol = igesbnd_object_tol();
    const int n = l3->nbs < l2->nbs ? l3->nbs : l2->nbs;
    NUX_SPLINE *s3 = l3->bs0, *s2 = l2->bs0;
    // The splines are detached before the two curves are deleted, so that they survive the
    // deletion. From here on the splines are owned by this function and pass one by one into new
    // curves.
    l3->bs0 = l3->bs = nullptr;
    l2->bs0 = l2->bs = nullptr;
    l3->nbs = l2->nbs = 0;
    nux_delete(&l3);
    nux_delete(&l2);
    NUX_TEDGE *first = nullptr, *prev = nullptr;
    bool mono_ok = true;
    for (int i = 0; i < n; ++i) {
        // The successors are read before the splines are unlinked below; a spline whose next is
        // itself is the last of its ring and gives null.
        NUX_SPLINE *n3 = s3->next != s3 ? s3->next : nullptr;
        NUX_SPLINE *n2 = s2->next != s2 ? s2->next : nullptr;
        NUX_SPLINE *pair[2] = {s3, s2};
        NUX_CURVE *crv[2];
        for (int k = 0; k < 2; ++k) {
            NUX_SPLINE *b = pair[k];
            // Takes the spline out of its ring and makes it a ring of one, as each trimming edge
            // gets curves of a single piece.
            b->prev->next = b->next;
            b->next->prev = b->prev;
            b->next = b->prev = b;
            nux_box(b);
            b->form = -2;
            rma_improve_bs(b, 1, 1, 1, tol);
            crv[k] = nux_crv_bs(b);
        }
        double d[2];
        // The 2D curve is moved onto the 3D curve's domain, so that both curves of an edge share
        // one parameter range.
        if (nux_domain(crv[0], d) == 0)
            nux_crv_chv_ln(crv[1], d[0], d[1]);
        NUX_TEDGE *te = nux_bld_te(nullptr, prev, nullptr, crv[0], tol_m, 0, -1, 0, crv[1], tol_p, nullptr);
        int status = 0;
        nux_tes_pre_bnd(te, te, srf, &status);
        // A piece that cannot be prepared does not stop the loop; the boundary is still built and
        // one warning is logged at the end.
        if (status)
            mono_ok = false;
        if (!first)
            first = te;
        prev = te;
        if (i + 1 < n && (!n3 || !n2))
            break;
        s3 = n3;
        s2 = n2;
    }
    if (!first)
        return nullptr;
    NUX_BOUNDARY *bnd = nux_bld_bnd(nullptr, nullptr, nullptr, 0, first);
    // Direction -1 is marked here with btype 1, the value nux_iges_make_face gives to inner
    // boundaries. That function sets btype afresh once it knows the boundary's role.
    if (nux_get_bnd_dir(bnd) == -1)
        bnd->btype = 1;
    nux_box(bnd);
    if (!mono_ok)
        nux_iges_log("WARNING: make_bnd() cannot make pedge bsplines monotone.\n");
    return bnd;
}

// The missing loop of a boundary fitted piece by piece from the other:
// pushed onto the surface (3D from 2D) or pulled back into its parameter
// space (2D from 3D). Each piece starts where the pieces before it end and
// the last closes on the first; a single piece starts and ends at the
// surface point of its start. Null when a piece cannot be made.
NUX_CURVE *igesbnd_fit_loop(NUX_SURFACE *srf, NUX_CURVE *from, bool push, double tol)
{
    if (!srf)
        return nullptr;
    const int n = from->nbs, dim = push ? 3 : 2;
    NUX_CURVE *to = nux_bld_crv(dim);
    NUX_SPLINE *s = from->bs0;
    double first[3], end[3];
    for (int i = 0; i < n; ++i, s = s->next) {
        double d[2], one[3];
        if (nux_domain(s, d) != 0)
            break;
        // From the second piece on, the start is pinned to the previous piece's end, and the last
        // end is pinned to the first start. With three pieces, piece 0 is free at both ends, piece
        // 1 starts at end, and piece 2 runs from end to first.
        const double *A = i > 0 ? end : nullptr, *B = i == n - 1 && n > 1 ? first : nullptr;
        if (n == 1) {
            double P[4];
            const bool at = push ? igesbnd_uv_point(srf, s, d[0], one)
                                 : (nux_eval1_0(d[0], s, P) >= 0 && rma_clspt_srf(srf, P, 0, one) >= 0);
            // A push cannot go on without the surface point. A pull can: the ends are then left
            // free for the fit to find.
            if (push && !at)
                break;
            A = B = at ? one : nullptr;
        }
        NUX_SPLINE *out = nullptr;
        const int r = push ? rma_pushforward(s, srf, d[0], A, nullptr, d[1], B, nullptr, tol, 5, &out)
                           : rma_pullback_poles(srf, s, d[0], A, nullptr, d[1], B, nullptr, tol, 5, &out);
        double od[2], q[4];
        // The first piece also records its start point here, which the last piece needs as its
        // target. A result of the wrong dimension counts as a failure.
        if (r < 0 || !out || out->dim != dim || nux_domain(out, od) != 0 ||
            (i == 0 && nux_eval1_0(od[0], out, first) < 0) || nux_eval1_0(od[1], out, q) < 0) {
            if (out)
                nux_delete(&out);
            break;
        }
        std::memcpy(end, q, sizeof(double) * (size_t)dim);
        // The pieces keep the parameters of the pieces they were made from.
        nux_bs_chv_ln(out, d[0], d[1]);
        out->next = out->prev = out;
        nux_crv_app_bs(to, out);
    }
    // A break at any piece leaves fewer than n of them, so the count alone tells a complete loop
    // from a partial one, which is deleted.
    if (to->nbs != n || n == 0)
        nux_delete(&to);
    return to;
}

// Point of a trimming edge's 3D curve at the fraction s of its domain.
bool igesbnd_te_point(NUX_TEDGE *te, double s, double *P)
{
    double d[2], Q[4];
    if (!te->edge || nux_domain(te->edge, d) != 0 || nux_eval1_0(d[0] + (d[1] - d[0]) * s, te->edge, Q) < 0)
        return false;
    std::memcpy(P, Q, sizeof(double) * 3);
    return true;
}

// An edge a face uses twice, once each way (the seam of a closed surface),
// becomes a pair of twins inside the face: the later use gives up its 3D
// curve and runs over the negated parameters of the first, as the
// surface's own closed boundary has it.
void igesbnd_twin_seams(NUX_FACE *face, double tol)
{
    std::vector<NUX_TEDGE *> free;
    NUX_BOUNDARY *b = face->ob;
    int guard = 0;
    do {
        // Collects, over all boundaries of the face, the edges that have a 3D curve and no twin
        // yet. Both uses of a seam may lie in one boundary or in two. The shared guard ends the
        // walk if a ring does not close.
        NUX_TEDGE *te = b->te0;
        do {
            if (!te->twin && te->edge && !te->revedge)
                free.push_back(te);
            te = te->next;
        } while (te && te != b->te0 && ++guard < 100000);
        b = b->next;
    } while (b && b != face->ob && ++guard < 100000);
    for (size_t i = 0; i < free.size(); ++i)
        for (size_t j = i + 1; j < free.size() && !free[i]->twin; ++j) {
            NUX_TEDGE *a = free[i], *o = free[j];
            if (o->twin)
                continue;
            bool same = true;
            // Compares five points, with the second edge read backwards: the point at 0.25 of one
            // against the point at 0.75 of the other. Two uses that run the same way are therefore
            // not paired, unless their shape matches in reverse too.
            for (int k = 0; k <= 4 && same; ++k) {
                double P[3], Q[3];
                same = igesbnd_te_point(a, k / 4.0, P) && igesbnd_te_point(o, 1.0 - k / 4.0, Q) &&
                       igesbnd_close(P, Q, tol);
            }
            double d[2];
            if (!same || nux_domain(a->edge, d) != 0)
                continue;
            // Only the first use keeps its 3D curve. Its twin then links to it, which also keeps
            // both out of later pairings.
            nux_delete(&o->edge);
            a->twin = o;
            o->twin = a;
            o->revedge = 1;
            // An edge over [0, 2] gives its twin's parameter curve the domain [-2, 0], so the
            // parameter t on one is -t on the other.
            nux_crv_chv_ln(static_cast<NUX_CURVE *>(o->pedge), -d[1], -d[0]);
            int st = 0;
            a->gcon = o->gcon = -1;
            nux_gcon_of_te(o, &st);
        }
}

} // namespace

extern "C" {

// Prepares a loop for pairing: reduces it to 2D if asked, closes the joints, and splits and merges
// its pieces. The number of pieces can change here, so make_bnd compares counts only afterwards.
// -1 for an empty loop or a spline that cannot be reduced, which may leave the loop partly
// changed.
int nux_iges_tune_loop(NUX_CURVE *loop, int make2D)
{
    if (!loop || !loop->bs0 || loop->nbs < 1)
        return -1;
    NUX_SPLINE *s = loop->bs0;
    do {
        // Drops one dimension at a time until two are left, so a 3D spline takes one step and a 2D
        // spline none.
        if (make2D)
            while (s->dim > 2)
                if (!nux_bs_dim_down(s, s->dim - 1))
                    return -1;
        nux_boxdel(s);
        s->form = 0;
        s->ctype = 0;
        nux_bs_to_real(s);
        double d[2];
        if (nux_domain(s, d) == 0)
            nux_bs_end_trim(d[0], d[1], s);
        s = s->next;
    } while (s && s != loop->bs0);
    if (make2D)
        loop->dim = 2;
    nux_boxdel(loop);
    // Close the gaps between consecutive pieces, the last with the first.
    s = loop->bs0;
    do {
        // In a loop of one piece prev is the piece itself, so its own two ends are averaged and
        // the curve closes on itself.
        NUX_SPLINE *p = s->prev;
        NUX_CNODE *pl = p ? igesbnd_last_cp(p) : nullptr;
        if (pl && pl->Pw && s->node0 && p->dim == s->dim) {
            for (int k = 0; k < s->dim; ++k) {
                // Both ends move to the middle, so neither piece takes the whole shift: 1.000 and
                // 1.002 both become 1.001.
                const double m = 0.5 * (pl->Pw[k] + s->node0->Pw[k]);
                pl->Pw[k] = m;
                s->node0->Pw[k] = m;
            }
        }
        s = s->next;
    } while (s && s != loop->bs0);
    // The flags are set in a pass of their own, after every joint has moved, because each move
    // changes the ends of two pieces.
    s = loop->bs0;
    do {
        nux_set_flags_bs(s);
        s = s->next;
    } while (s && s != loop->bs0);
    loop->form = 1;
    nux_crv_split_bs_G1(loop);
    nux_crv_merge_bs_G1(loop);
    // The split and merge may replace pieces, so the current piece is set back to the ring's
    // first.
    loop->bs = loop->bs0;
    return 0;
}

void nux_iges_reverse_bnd(NUX_BOUNDARY *bnd)
{
    if (!bnd || !bnd->te0)
        return;
    // Both curves run the other way over their own domains, so the edge's
    // parameter rule holds as before and the loop turns the other way.
    NUX_TEDGE *te = bnd->te0;
    do {
        // The successor is saved first, because the swap below turns next into the predecessor.
        // te0 stays the first edge of the reversed loop.
        NUX_TEDGE *nx = te->next;
        if (te->edge && igesbnd_is(te->edge, NUX_CURVE_ID))
            nux_crv_dir_rev(static_cast<NUX_CURVE *>(te->edge));
        if (te->pedge && igesbnd_is(te->pedge, NUX_CURVE_ID))
            nux_crv_dir_rev(static_cast<NUX_CURVE *>(te->pedge));
        NUX_TEDGE *t = te->next;
        te->next = te->prev;
        te->prev = t;
        te = nx;
    } while (te && te != bnd->te0);
    nux_boxdel(bnd);
}

// Drops one of two loops that disagree, fits the missing one from the other and passes equal
// numbers of pieces to igesbnd_edges. srf may be null, but then a fit is impossible and a pair
// never counts as agreeing, so the result is null.
NUX_BOUNDARY *make_bnd(NUX_SURFACE *srf, NUX_CURVE **p2, NUX_CURVE **p3, int prefer_model)
{
    NUX_CURVE *l2 = p2 ? *p2 : nullptr, *l3 = p3 ? *p3 : nullptr;
    // The caller's pointers are cleared before anything can fail, so ownership has passed on every
    // way out, including the null results.
    if (p2)
        *p2 = nullptr;
    if (p3)
        *p3 = nullptr;
    const double tol = igesbnd_object_tol();
    double tol_m = tol, tol_p = tol;
    bool bad2 = false, bad3 = false;
    if (l2) {
        int code = 0;
        if (nux_iges_tune_loop(l2, 1) != 0) {
            nux_iges_log("WARNING: make_bnd() Can't tune up 2D loop.\n");
            bad2 = true;
        } else if ((code = nux_check(l2)) != 0) {
            const char *msg = nux_message(l2, code);
            nux_iges_log("WARNING: in make_bnd() nux_check(loop2D) = %s\n         Will attempt to use 3D loop to "
                         "create legal 2D loop\n.",
                         msg ? msg : "");
            bad2 = true;
        }
    }
    if (l3) {
        int code = 0;
        if (nux_iges_tune_loop(l3, 0) != 0) {
            nux_iges_log("WARNING: make_bnd() can't tune up 3D loop.\n");
            bad3 = true;
        } else if ((code = nux_check(l3)) != 0) {
            const char *msg = nux_message(l3, code);
            nux_iges_log("WARNING: in make_bnd() nux_check(loop3D) = %s\n         Will attempt to use 2D loop to "
                         "create legal 3D loop\n.",
                         msg ? msg : "");
            bad3 = true;
        }
        // A bad loop is dropped only when the other can replace it; a bad loop on its own is still
        // tried. If both are bad the 3D loop goes first, which leaves the 2D loop in place.
        if (bad3 && l2)
            igesbnd_drop(&l3);
    }
    if (bad2 && l3)
        igesbnd_drop(&l2);
    if (l2 && l3) {
        if (l2->nbs == l3->nbs) {
            NUX_SPLINE *s2 = l2->bs0, *s3 = l3->bs0;
            for (int i = 0; i < l2->nbs; ++i, s2 = s2->next, s3 = s3->next) {
                double d3[2], d2[2];
                bool agree = srf && nux_domain(s3, d3) == 0;
                if (agree) {
                    // The 2D piece takes the 3D piece's domain first, so that the same parameter
                    // names the matching end on both. Without this the comparison below would
                    // evaluate the 2D piece at foreign parameters.
                    nux_bs_chv_ln(s2, d3[0], d3[1]);
                    agree = nux_domain(s2, d2) == 0;
                }
                // Only the two ends of each piece are compared: the 2D end put on the surface
                // against the 3D end. One mismatch is enough to give up a whole loop.
                for (int e = 0; agree && e < 2; ++e) {
                    double S[3], C[3];
                    agree = igesbnd_uv_point(srf, s2, d3[e], S) && nux_eval1_0(d3[e], s3, C) >= 0 &&
                            igesbnd_close(S, C, tol);
                }
                if (!agree) {
                    // prefer_model keeps the 3D loop; otherwise the 2D loop stays and the 3D one
                    // is fitted again from it.
                    if (prefer_model)
                        igesbnd_drop(&l2);
                    else
                        igesbnd_drop(&l3);
                    break;
                }
            }
        } else if (l2->nbs > 2 * l3->nbs || prefer_model) {
            igesbnd_drop(&l2);
        } else {
            igesbnd_drop(&l3);
        }
    }
    if (l2 && !l3) {
        // A fitted 3D curve is only as close as the fit, so the edge records the larger of the
        // fitting and object tolerances for it. The loop read from the file keeps the object
        // tolerance.
        tol_m = std::fmax(igesbnd_fit_tol(), tol);
        l3 = igesbnd_fit_loop(srf, l2, true, tol_m);
        if (!l3) {
            igesbnd_drop(&l2);
            nux_iges_log("ERROR: in make_bnd() Unable to fit 3D loop to IGES 2D loop.\n");
            return nullptr;
        }
    } else if (l3 && !l2) {
        tol_p = std::fmax(igesbnd_fit_tol(), tol);
        l2 = igesbnd_fit_loop(srf, l3, false, tol);
        if (!l2) {
            igesbnd_drop(&l3);
            nux_iges_log("ERROR: in make_bnd() Unable to fit 2D loop to IGES 3D loop.\n");
            return nullptr;
        }
    } else if (!l2 && !l3) {
        nux_iges_log("ERROR: in make_bnd() 3D loop and 2D loop are NULL.\n");
        return nullptr;
    }
    // igesbnd_edges pairs pieces by position, so it is given equal counts only.
    if (l2->nbs != l3->nbs) {
        igesbnd_drop(&l2);
        igesbnd_drop(&l3);
        return nullptr;
    }
    return igesbnd_edges(srf, l2, l3, tol_m, tol_p);
}

// Owns all three arguments: on failure the surface and every boundary are freed, so callers have
// nothing left to clean up. Without an outer boundary the face covers the whole surface.
NUX_FACE *nux_iges_make_face(NUX_BOUNDARY *inner, NUX_BOUNDARY *outer, NUX_SURFACE *srf)
{
    NUX_FACE *face = nullptr;
    if (srf && outer) {
        // An outer boundary must not run in direction -1 and an inner one not in direction 1; the
        // file's own sense is not relied on, and loops that run the wrong way are reversed.
        if (nux_get_bnd_dir(outer) == -1)
            nux_iges_reverse_bnd(outer);
        outer->next = outer->prev = outer;
        outer->btype = 0;
        face = nux_bld_face(nullptr, nullptr, nullptr, srf, 0, 0, outer);
        if (!face)
            nux_delete(&outer);
    } else if (srf) {
        face = nux_face_srf(srf);
    } else if (outer) {
        nux_delete(&outer);
    }
    if (!face) {
        if (srf)
            nux_delete(&srf);
        igesbnd_ring_free(&inner);
        return nullptr;
    }
    if (inner) {
        NUX_BOUNDARY *b = inner;
        // Opens the inner ring so the loop below ends at null; each boundary is then relinked at
        // the tail of the face's ring, which keeps ob as the outer one.
        b->prev->next = nullptr;
        while (b) {
            NUX_BOUNDARY *nx = b->next;
            if (nux_get_bnd_dir(b) == 1)
                nux_iges_reverse_bnd(b);
            b->btype = 1;
            b->owner = face;
            NUX_BOUNDARY *last = face->ob->prev;
            b->prev = last;
            b->next = face->ob;
            last->next = b;
            face->ob->prev = b;
            b = nx;
        }
        nux_boxdel(face);
    }
    return face;
}

// Converts a loop given in the profile parameter and angle of an IGES surface of revolution into
// the kernel surface's (u, v). It does nothing unless a revolution record exists for this very
// surface pointer, so it has to be called with the directory entry's surface and not with a copy.
void nux_iges_map_loop(const void *srf, NUX_CURVE *loop)
{
    const NuxIgesRevolution *rev = nullptr;
    for (const NuxIgesRevolution &r : nux_iges_state().revolutions)
        if (r.srf == srf)
            rev = &r;
    IgesbndTurn turn;
    double d[4];
    if (!rev || !loop || !loop->bs0 || !turn.init(static_cast<NUX_SURFACE *>(const_cast<void *>(srf))) ||
        nux_domain(const_cast<void *>(srf), d) != 0)
        return;
    // Each control point maps on its own: exact along the surface's
    // parameter lines, which is where such loops run.
    NUX_SPLINE *bs = loop->bs0;
    for (int i = 0; i < loop->nbs && bs; ++i, bs = bs->next) {
        for (NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next) {
            // Points of a rational spline are stored multiplied by their weight. They are divided
            // by it before mapping and multiplied again after, since the mapping is not linear in
            // the angle.
            const double w = bs->rat == -1 && n->Pw[bs->dim] != 0.0 ? n->Pw[bs->dim] : 1.0;
            const double s = n->Pw[0] / w, a = n->Pw[1] / w;
            double phi = a - rev->start;
            // On a full turn the angle is wrapped into one turn: with start 0, -pi/2 becomes 3pi/2
            // and 5pi/2 becomes pi/2. The small addend sends a value a rounding error short of 2pi
            // to the start.
            if (rev->sweep >= 2.0 * M_PI - 1e-9)
                phi = phi - 2.0 * M_PI * std::floor(phi / (2.0 * M_PI) + 1e-12);
            // Linear from [t0, t1] to the surface's u range: with t0 = 0, t1 = 10 and u from 0 to
            // 1, s = 2.5 gives 0.25.
            const double u = d[0] + (s - rev->t0) / (rev->t1 - rev->t0) * (d[2] - d[0]);
            // An angle exactly at the end of the sweep takes the end of the v range. Without this
            // case the wrap above would send the far seam of a full turn back to the start and
            // collapse the loop.
            const double v = std::fabs(a - rev->start - rev->sweep) <= 1e-12 * (1.0 + std::fabs(a)) ? d[3]
                                                                                                  : turn.v_at(phi);
            n->Pw[0] = u * w;
            n->Pw[1] = v * w;
        }
        nux_boxdel(bs);
    }
    nux_boxdel(loop);
}

int nux_iges_boundary(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (nux_iges_param_int(f) != 141)
        return -1;
    nux_iges_param_int(f); // TYPE
    const int pref = nux_iges_param_int(f);
    void *sobj = nux_iges_object_at(nux_iges_param_int(f));
    NUX_SURFACE *srf = igesbnd_is(sobj, NUX_SURFACE_ID) ? static_cast<NUX_SURFACE *>(sobj) : nullptr;
    const int n = nux_iges_param_int(f);
    // Each curve takes at least three tokens, so a count the record cannot hold is refused before
    // the loop runs.
    if (!nux_iges_count_ok(n, 3))
        return -2;
    NUX_CURVE *l3 = nullptr, *l2 = nullptr;
    for (int i = 0; i < n; ++i) {
        NUX_CURVE *c = igesbnd_curve_of(nux_iges_object_at(nux_iges_param_int(f)));
        const int sense = nux_iges_param_int(f);
        const int k = nux_iges_param_int(f);
        // Sense 2 means the model curve is used against its direction; it must be turned before
        // chaining, as the chain joins by end points.
        if (c && sense == 2)
            nux_crv_dir_rev(c);
        igesbnd_chain(&l3, c);
        // With an impossible count the position of the next tokens is unknown, so reading stops
        // here and the boundary is tried from the curves gathered so far.
        if (!nux_iges_count_ok(k, 1))
            break;
        for (int j = 0; j < k; ++j)
            igesbnd_chain(&l2, igesbnd_curve_of(nux_iges_object_at(nux_iges_param_int(f))));
    }
    nux_iges_map_loop(srf, l2);
    NUX_BOUNDARY *b = make_bnd(srf, &l2, &l3, pref == 1);
    if (!b)
        return -2;
    *out = b;
    return 0;
}

int nux_iges_curve_on_surface(FILE *f, void **out, int deferring)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (nux_iges_param_int(f) != 142)
        return -1;
    nux_iges_param_int(f); // CRTN
    NUX_IGES_DE *sde = nux_iges_de_at(nux_iges_param_int(f));
    // The initialisers run from left to right, so the two pointers are read in record order.
    const int bptr = nux_iges_param_int(f), cptr = nux_iges_param_int(f);
    const int pref = nux_iges_param_int(f);
    if (!sde)
        return -2;
    // With deferring 0 a surface that is not there yet gives 0 and a null result instead of an
    // error.
    if (!igesbnd_is(sde->object, NUX_SURFACE_ID))
        return deferring ? -3 : 0;
    NUX_CURVE *l2 = igesbnd_curve_of(nux_iges_object_at(bptr));
    NUX_CURVE *l3 = igesbnd_curve_of(nux_iges_object_at(cptr));
    // Either curve is enough, because make_bnd fits the other one from it.
    if (!l2 && !l3) {
        if (!deferring)
            return 0;
        nux_iges_log("ERROR: Unable to convert IGES 142 to NUX_BOUNDARY.\n");
        return -4;
    }
    nux_iges_map_loop(sde->object, l2);
    NUX_BOUNDARY *b = make_bnd(static_cast<NUX_SURFACE *>(sde->object), &l2, &l3, pref == 2);
    if (!b) {
        nux_iges_log("ERROR: Unable to convert IGES 142 to NUX_BOUNDARY.\n");
        return -5;
    }
    *out = b;
    return 0;
}

int nux_iges_bounded_surface(FILE *f, void **out, int deferring)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (nux_iges_param_int(f) != 143)
        return -1;
    nux_iges_param_int(f); // TYPE
    void *sobj = nux_iges_object_at(nux_iges_param_int(f));
    NUX_SURFACE *srf = nullptr;
    // The face takes its surface over while the directory entry keeps its own, hence the copy. An
    // entry that became a face supplies the surface under it.
    if (igesbnd_is(sobj, NUX_SURFACE_ID))
        srf = static_cast<NUX_SURFACE *>(nux_copy(sobj));
    else if (igesbnd_is(sobj, NUX_FACE_ID) && static_cast<NUX_FACE *>(sobj)->srf)
        srf = static_cast<NUX_SURFACE *>(nux_copy(static_cast<NUX_FACE *>(sobj)->srf));
    if (!srf) {
        if (!deferring)
            return 0;
        nux_iges_log("ERROR: Unable to get NUX_FACE's surface.\n");
        return -2;
    }
    const int n = nux_iges_param_int(f);
    if (!nux_iges_count_ok(n, 1)) {
        nux_delete(&srf);
        return -3;
    }
    NUX_BOUNDARY *outer = nullptr, *inner = nullptr;
    for (int i = 0; i < n; ++i) {
        NUX_BOUNDARY *b = igesbnd_copy_bnd(nux_iges_object_at(nux_iges_param_int(f)));
        if (!b) {
            // With deferring 0 one boundary that is not ready abandons the whole face, and
            // everything copied so far is freed. Otherwise the face is built without it: a missing
            // outer boundary means the surface's own, and a missing inner one is skipped.
            if (!deferring) {
                nux_delete(&srf);
                if (outer)
                    nux_delete(&outer);
                igesbnd_ring_free(&inner);
                return 0;
            }
            nux_iges_log(i == 0 ? "WARNING: Unable to get outer boundary from IGES file.\n         Will use "
                                  "surface's boundary.\n"
                                : "WARNING: Unable to get inner boundary from IGES file.\n");
            continue;
        }
        if (i == 0)
            outer = b;
        else
            igesbnd_ring_add(&inner, b);
    }
    NUX_FACE *face = nux_iges_make_face(inner, outer, srf);
    if (!face)
        return -3;
    *out = face;
    return nux_iges_check_result(out, 143);
}

int nux_iges_trimmed_surface(FILE *f, void **out, int deferring)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (nux_iges_param_int(f) != 144)
        return -2;
    NUX_IGES_DE *sde = nux_iges_de_at(nux_iges_param_int(f));
    const int n1 = nux_iges_param_int(f), n2 = nux_iges_param_int(f);
    // Read even when n1 is not 1, as the tokens of the inner boundaries follow it.
    const int pto = nux_iges_param_int(f);
    if (!sde)
        return -2;
    if (!igesbnd_is(sde->object, NUX_SURFACE_ID))
        return deferring ? -2 : 0;
    if (!nux_iges_count_ok(n2, 1))
        return -2;
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(nux_copy(sde->object));
    if (!srf)
        return -2;
    double dom[4];
    if (nux_domain(srf, dom) == 0) {
        // These knot changes are made on the copy and over the domain read above; the directory
        // entry's surface, which other entries may use, stays as it was.
        if (!nux_q_srf_mek_u(srf)) {
            nux_srf_knmeu(dom[0], dom[2], srf);
            if (srf->formu == 2)
                srf->formu = 1;
        }
        if (!nux_q_srf_mek_v(srf)) {
            nux_srf_knmev(dom[1], dom[3], srf);
            if (srf->formv == 2)
                srf->formv = 1;
        }
    }
    NUX_BOUNDARY *outer = nullptr, *inner = nullptr;
    // Any other n1 leaves outer null, and nux_iges_make_face then uses the surface's own boundary.
    if (n1 == 1) {
        outer = igesbnd_copy_bnd(nux_iges_object_at(pto));
        if (!outer) {
            if (!deferring) {
                nux_delete(&srf);
                return 0;
            }
            nux_iges_log("WARNING: Unable to get outer boundary information from\n         IGES file.  Will use "
                         "surface boundary.\n");
        }
    }
    for (int i = 0; i < n2; ++i) {
        NUX_BOUNDARY *b = igesbnd_copy_bnd(nux_iges_object_at(nux_iges_param_int(f)));
        if (!b) {
            if (!deferring) {
                nux_delete(&srf);
                if (outer)
                    nux_delete(&outer);
                igesbnd_ring_free(&inner);
                return 0;
            }
            nux_iges_log("WARNING: Unable to add an inner boundary - continuing.\n");
            continue;
        }
        igesbnd_ring_add(&inner, b);
    }
    NUX_FACE *face = nux_iges_make_face(inner, outer, srf);
    if (!face)
        return -1;
    *out = face;
    return nux_iges_check_result(out, 144);
}

int nux_iges_brep_solid(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (nux_iges_param_int(f) != 186)
        return -1;
    NUX_IGES_DE *shde = nux_iges_de_at(nux_iges_param_int(f));
    if (igesbnd_waits(shde))
        return 0;
    void *obj = shde ? shde->object : nullptr;
    const int sof = nux_iges_param_int(f);
    const int n = nux_iges_param_int(f);
    // The pairs that follow are read over and not used; the result is made from the first shell
    // alone.
    if (nux_iges_count_ok(n, 2))
        for (int i = 0; i < 2 * n; ++i)
            nux_iges_param_int(f);
    // A sense flag of 0 means the shell is used against its own orientation, so its normals are
    // flipped after the conversion.
    void *sh = nullptr;
    if (obj && Nux_convert_to_sh(obj, &sh) == 0 && sh && sof == 0)
        nux_sh_flipnrm(static_cast<NUX_SHELL *>(sh));
    *out = sh;
    return nux_iges_check_result(out, 186);
}

int nux_iges_vertex_list(FILE *f, NUX_IGES_DE *de)
{
    if (!de || nux_iges_param_int(f) != 502)
        return -1;
    const int n = nux_iges_param_int(f);
    if (n < 1 || !nux_iges_count_ok(n, 3))
        return -2;
    double *v = nux_al_dbl(3 * n);
    for (int i = 0; i < 3 * n; ++i)
        v[i] = nux_iges_param_real(f);
    // The entry's earlier list is released only after the new one has been read in full, so a
    // refused record leaves the entry unchanged.
    nux_iges_free_lists(de, true, false);
    de->verts = v;
    de->nvert = n;
    return 0;
}

int nux_iges_edge_list(FILE *f, NUX_IGES_DE *de)
{
    if (!de || nux_iges_param_int(f) != 504)
        return -1;
    const int n = nux_iges_param_int(f);
    if (n < 1 || !nux_iges_count_ok(n, 5))
        return -2;
    // Five numbers per edge: the curve, then the list and index of the start vertex, then those of
    // the end vertex. Edge 2 occupies p[10] to p[14].
    std::vector<int> p((size_t)n * 5);
    for (int &v : p)
        v = nux_iges_param_int(f);
    // All references are checked before anything is built, so a waiting edge list has nothing to
    // undo and the entry stays unconverted for a later pass.
    for (int i = 0; i < n; ++i)
        if (igesbnd_waits(nux_iges_de_at(p[5 * i])) || igesbnd_waits(nux_iges_de_at(p[5 * i + 1])) ||
            igesbnd_waits(nux_iges_de_at(p[5 * i + 3])))
            return 0;
    NUX_CURVE **edges = static_cast<NUX_CURVE **>(nux_al_mem((int)sizeof(NUX_CURVE *) * n));
    for (int i = 0; i < n; ++i) {
        // An edge that cannot be built stays as a null in its slot, because loops address edges by
        // position and leaving it out would shift the ones after it.
        edges[i] = nullptr;
        void *obj = nux_iges_object_at(p[5 * i]);
        NUX_IGES_DE *svp = nux_iges_de_at(p[5 * i + 1]);
        const int sv = p[5 * i + 2];
        NUX_IGES_DE *tvp = nux_iges_de_at(p[5 * i + 3]);
        const int tv = p[5 * i + 4];
        // Indices from the file must name vertices of their lists.
        if (!obj || !svp || !tvp || !svp->verts || !tvp->verts || sv < 1 || sv > svp->nvert || tv < 1 ||
            tv > tvp->nvert)
            continue;
        // Indices count from 1 and a vertex is three doubles, so vertex 2 starts at verts + 3.
        double *P = svp->verts + 3 * (sv - 1), *Q = tvp->verts + 3 * (tv - 1);
        if (P == Q || (P[0] == Q[0] && P[1] == Q[1] && P[2] == Q[2])) {
            // One vertex at both ends: the whole (closed) curve.
            edges[i] = igesbnd_curve_of(obj);
            continue;
        }
        void *res = nullptr;
        // Trimming the curve between the two vertices may yield something other than a curve,
        // which is then deleted and leaves the slot null.
        if (Nux_trim_crv_2pt(obj, P, Q, 0.0, 0.0, &res) == 0 && igesbnd_is(res, NUX_CURVE_ID))
            edges[i] = static_cast<NUX_CURVE *>(res);
        else if (res)
            nux_delete(&res);
    }
    nux_iges_free_lists(de, false, true);
    de->edges = edges;
    de->nedge = n;
    return 0;
}

// Produces a list of two curves, parameter chain first and model chain second, since the surface
// is not known here. nux_iges_face turns the list into a boundary on its own surface.
int nux_iges_loop(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (nux_iges_param_int(f) != 508)
        return -1;
    const int n = nux_iges_param_int(f);
    if (!nux_iges_count_ok(n, 5))
        return -2;
    struct Use {
        int type, edge, ndx, of;
        std::vector<std::pair<int, int>> pcurves; // ISOP, CURV
    };
    // The record is read in full before any entry is looked at, so the waiting test and the
    // building below can each go over all uses.
    std::vector<Use> uses;
    for (int i = 0; i < n; ++i) {
        Use u{};
        u.type = nux_iges_param_int(f);
        u.edge = nux_iges_param_int(f);
        u.ndx = nux_iges_param_int(f);
        u.of = nux_iges_param_int(f);
        const int k = nux_iges_param_int(f);
        const bool k_ok = nux_iges_count_ok(k, 2) != 0;
        for (int j = 0; k_ok && j < k; ++j) {
            const int isop = nux_iges_param_int(f);
            u.pcurves.push_back({isop, nux_iges_param_int(f)});
        }
        // A use whose count is impossible is still kept, with no parameter curves, and reading
        // ends after it.
        uses.push_back(std::move(u));
        if (!k_ok)
            break;
    }
    for (const Use &u : uses) {
        if (u.type == 0 && igesbnd_waits(nux_iges_de_at(u.edge)))
            return 0;
        for (const auto &pc : u.pcurves)
            if (pc.first != 0 && igesbnd_waits(nux_iges_de_at(pc.second)))
                return 0;
    }
    NUX_CURVE *c3 = nullptr, *c2 = nullptr;
    for (const Use &u : uses) {
        NUX_IGES_DE *ede = nux_iges_de_at(u.edge);
        // The edge index comes from the file, so it is tested against the list's length before
        // use, and a null slot is passed over.
        if (u.type == 0 && ede && ede->edges && u.ndx >= 1 && u.ndx <= ede->nedge && ede->edges[u.ndx - 1]) {
            // A copy per use: two faces share an edge.
            NUX_CURVE *c = nux_crv_copy(ede->edges[u.ndx - 1], nullptr);
            if (c && u.of == 0)
                nux_crv_dir_rev(c);
            igesbnd_chain(&c3, c);
        }
        for (const auto &pc : u.pcurves)
            if (pc.first != 0)
                igesbnd_chain(&c2, igesbnd_curve_of(nux_iges_object_at(pc.second)));
    }
    NUX_LIST *list = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
    // An empty curve stands in for a missing chain. The list thus has two links in a fixed order,
    // and nux_iges_face tells a missing chain by its count of 0 pieces.
    nux_add_link(list, c2 ? c2 : nux_bld_crv(2), 1);
    nux_add_link(list, c3 ? c3 : nux_bld_crv(3), 1);
    *out = list;
    return 0;
}

int nux_iges_face(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (nux_iges_param_int(f) != 510)
        return -1;
    NUX_IGES_DE *sde = nux_iges_de_at(nux_iges_param_int(f));
    const int n = nux_iges_param_int(f);
    const int of = nux_iges_param_int(f);
    if (!nux_iges_count_ok(n, 1))
        return -3;
    std::vector<NUX_IGES_DE *> loops((size_t)n);
    bool wait = igesbnd_waits(sde);
    for (NUX_IGES_DE *&l : loops) {
        // The token is read on each round even when waiting is already certain; only the test on
        // the next line is cut short.
        l = nux_iges_de_at(nux_iges_param_int(f));
        wait = wait || igesbnd_waits(l);
    }
    if (wait)
        return 0;
    void *sobj = sde ? sde->object : nullptr;
    if (!igesbnd_is(sobj, NUX_SURFACE_ID))
        return -3;
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(nux_copy(sobj));
    NUX_BOUNDARY *outer = nullptr, *inner = nullptr;
    for (int i = 0; i < n; ++i) {
        void *lobj = loops[(size_t)i] ? loops[(size_t)i]->object : nullptr;
        NUX_BOUNDARY *b = igesbnd_copy_bnd(lobj);
        // A loop entry normally holds the list made by nux_iges_loop, but an entry that is already
        // a boundary was copied above.
        if (!b && igesbnd_is(lobj, NUX_LIST_ID)) {
            // A loop's two chains: its boundary on this face's surface.
            NUX_LIST *l = static_cast<NUX_LIST *>(lobj);
            if (l->length == 2 && l->link0 && igesbnd_is(l->link0->ob, NUX_CURVE_ID) &&
                igesbnd_is(l->link0->next->ob, NUX_CURVE_ID)) {
                NUX_CURVE *a2 = static_cast<NUX_CURVE *>(l->link0->ob);
                NUX_CURVE *a3 = static_cast<NUX_CURVE *>(l->link0->next->ob);
                // make_bnd consumes its loops, so it gets copies and the entry's list stays
                // usable. A chain without pieces is passed as null, which makes make_bnd fit it
                // from the other.
                NUX_CURVE *c2 = a2->nbs > 0 ? nux_crv_copy(a2, nullptr) : nullptr;
                NUX_CURVE *c3 = a3->nbs > 0 ? nux_crv_copy(a3, nullptr) : nullptr;
                b = make_bnd(srf, &c2, &c3, 1);
                if (b)
                    b->next = b->prev = b;
            }
        }
        if (!b && i == 0 && of != 0) {
            // Without its outer loop the face would cover its whole surface.
            nux_iges_log("ERROR: IGES 510 outer loop cannot be built - face dropped.\n");
            igesbnd_ring_free(&inner);
            nux_delete(&srf);
            return -3;
        }
        // A missing inner loop only loses its hole, so the face is still built.
        if (!b)
            continue;
        // The first loop is the outer one only when the flag is set. Otherwise all loops are
        // inner, and the surface's own boundary is the outer one.
        if (i == 0 && of != 0)
            outer = b;
        else
            igesbnd_ring_add(&inner, b);
    }
    NUX_FACE *face = nux_iges_make_face(inner, outer, srf);
    if (!face)
        return -3;
    // Runs after the face is complete, as the two uses of a seam can sit in different boundaries.
    igesbnd_twin_seams(face, igesbnd_object_tol());
    *out = face;
    return 0;
}

int nux_iges_shell(FILE *f, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (nux_iges_param_int(f) != 514)
        return -1;
    const int n = nux_iges_param_int(f);
    if (!nux_iges_count_ok(n, 2))
        return -2;
    const double tol = igesbnd_object_tol();
    NUX_SHELL *sh = nullptr;
    // Faces that meet none of the shell's faces yet (the side opposite the
    // first face) wait for their neighbours.
    std::vector<std::pair<NUX_IGES_DE *, int>> uses((size_t)n);
    // If one face is not ready the whole shell waits; nothing has been converted at this point, so
    // there is nothing to free.
    for (auto &u : uses) {
        u.first = nux_iges_de_at(nux_iges_param_int(f));
        u.second = nux_iges_param_int(f);
        if (igesbnd_waits(u.first))
            return 0;
    }
    std::vector<std::pair<NUX_FACE *, int>> waiting;
    for (const auto &u : uses) {
        void *obj = u.first ? u.first->object : nullptr;
        const int of = u.second;
        void *fc = nullptr;
        if (!obj || Nux_convert_to_face(obj, &fc) != 0 || !fc) {
            if (fc)
                nux_delete(&fc);
            continue;
        }
        NUX_FACE *face = static_cast<NUX_FACE *>(fc);
        face->flipnorm = of == 0 ? 1 : 0;
        // The first face that converts starts the shell, so waiting only ever holds faces for
        // which sh exists.
        if (!sh) {
            sh = nux_sh_face(face);
            if (!sh)
                nux_delete(&face);
            continue;
        }
        waiting.push_back({face, face->flipnorm});
    }
    // Sweeps over the waiting faces until a sweep joins none. For a strip A, B, C listed as A, C,
    // B, the first sweep fails on C and joins B, and the second then joins C.
    for (bool joined = true; joined && !waiting.empty();) {
        joined = false;
        for (size_t k = 0; k < waiting.size();) {
            NUX_FACE *face = waiting[k].first;
            // Each attempt starts from the orientation given in the file, whatever an earlier
            // failed attempt left in the face.
            face->flipnorm = waiting[k].second;
            // A face the join took belongs to the shell now.
            if (nux_sh_join_face_e(sh, face, tol, tol, 0, 10, nullptr) != 0) {
                waiting.erase(waiting.begin() + (long)k);
                joined = true;
            } else {
                ++k;
            }
        }
    }
    // Faces still waiting were never taken by the shell, so they are freed here.
    for (auto &w : waiting) {
        nux_iges_log("WARNING: IGES 514 face shares no edge with the shell - dropped.\n");
        nux_delete(&w.first);
    }
    *out = sh;
    return 0;
}

} // extern "C"
