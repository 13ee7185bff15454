// Shading zones: shell preparation, the height index of its faces, the
// cutting plane, and the zones of the section at a height.
#include "NurbsKernel/C/rounds/nux_rndshz.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/faceops/nux_ffxbnd.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/faceops/nux_fsplitc.h"
#include "NurbsKernel/C/faceops/nux_fsptedl.h"
#include "NurbsKernel/C/ffx/nux_xffdrv.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/rounds/nux_rndutil.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfsub.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace {

// The rings are circular, so a plain walk would not end; this gives null once the step comes back
// to the head. It reads p->next after the loop body has run, so a body must not unlink or free p.
template <class T> T *shz_next(T *p, T *head) { return p->next == head ? nullptr : p->next; }

// Zero-filled, so pointers start null and counts at 0. A count of zero or less gives null.
template <class T> T *shz_alloc(int n)
{
    if (n <= 0)
        return nullptr;
    T *p = static_cast<T *>(nux_al_mem(static_cast<int>(sizeof(T)) * n));
    std::memset(p, 0, sizeof(T) * (size_t)n);
    return p;
}

// The allocator is told the byte count again, so n has to be the count passed to shz_alloc. The
// pointer is cleared, and a null one is ignored.
template <class T> void shz_release(T *&p, int n)
{
    if (!p)
        return;
    void *b = p;
    nux_dal_mem(&b, static_cast<int>(sizeof(T)) * n);
    p = nullptr;
}

// Form flag of a spline or curve.
void shz_set_form(void *c, int form)
{
    if (!c)
        return;
    if (nux_id_object(c) == NUX_SPLINE_ID)
        static_cast<NUX_SPLINE *>(c)->form = form;
    else if (nux_id_object(c) == NUX_CURVE_ID)
        static_cast<NUX_CURVE *>(c)->form = form;
}

// Twins that both hold a 3D curve: tw takes a copy of te's, run the same
// way (its reversal flag and interval set to fit its pedge), so that the
// two are one section piece at a height, not two opposite ones. Left as it
// was when the ends cannot be evaluated.
void shz_share_curve(NUX_TEDGE *te, NUX_TEDGE *tw)
{
    // S is the start of tw's pedge lifted onto tw's own face. The end of the copied curve that
    // lies nearer to S decides which way tw has to read it.
    NUX_FACE *f = nux_face_of_te(tw);
    double d[2], uv[3], S[3], A[4], B[4];
    if (!f || !f->srf || !tw->pedge || nux_domain(tw->pedge, d) != 0 || nux_eval1_0(d[0], tw->pedge, uv) < 0 ||
        nux_eval2_0(uv[0], uv[1], f->srf, S) < 0)
        return;
    void *c = nux_copy(te->edge);
    double e[2];
    if (!c || nux_domain(c, e) != 0 || nux_eval1_0(e[0], c, A) < 0 || nux_eval1_0(e[1], c, B) < 0) {
        nux_delete(&c);
        return;
    }
    const int rev = nux_v_dist(S, B, 3) < nux_v_dist(S, A, 3) ? 1 : 0;
    // A reversed copy gets the negated interval, so that pedge parameter t matches edge parameter
    // -t. With a pedge over [0, 2] the copy runs over [-2, 0], and its start at -2 is the pedge's
    // end at 2.
    if (nux_id_object(c) == NUX_SPLINE_ID)
        nux_bs_chv_ln(static_cast<NUX_SPLINE *>(c), rev ? -d[1] : d[0], rev ? -d[0] : d[1]);
    else
        nux_crv_chv_ln(static_cast<NUX_CURVE *>(c), rev ? -d[1] : d[0], rev ? -d[0] : d[1]);
    // The old curve is deleted only now, after every evaluation has succeeded; the early returns
    // above leave tw untouched.
    nux_delete(&tw->edge);
    tw->edge = c;
    tw->revedge = rev;
    nux_boxdel(tw);
}

// Changes the face in place. The surface comes first, because the 3D curves rebuilt further down
// are computed from it. Then each trimming edge must hold a 3D curve that follows its pedge within
// half of tol: its own, the twin's, or one pushed forward through the surface.
void shz_prepare_face(NUX_FACE *f, double tol)
{
    NUX_SURFACE *s = f->srf && nux_id_object(f->srf) == NUX_SURFACE_ID ? static_cast<NUX_SURFACE *>(f->srf) : nullptr;
    if (s) {
        if (s->formu == 2 && nux_q_srf_mek_u(s))
            s->formu = 0;
        if (s->formv == 2 && nux_q_srf_mek_v(s))
            s->formv = 0;
        nux_set_formuv(s);
        double lo[3], hi[3];
        // The surface is cut down towards the boundary's box only when neither direction still has
        // form 2 after the flags were settled above.
        if (s->formu != 2 && s->formv != 2 && f->ob && nux_box_get(f->ob, lo, hi) == 0)
            nux_srf_sub_trim(lo, hi, s);
    }
    for (NUX_BOUNDARY *b = f->ob; b; b = shz_next(b, f->ob))
        for (NUX_TEDGE *te = b->te0; te; te = shz_next(te, b->te0)) {
            // An edge that is alone in its boundary is its own successor, so its pedge closes on
            // itself and gets form 1; all others get 0.
            shz_set_form(te->pedge, te->next == te ? 1 : 0);
            if (al_shz_te_consistent(te, 0.5 * tol))
                continue;
            // With one curve between the two, the side without one gets a copy. With two, one
            // side's curve replaces the other's, so that both describe the same stretch in the
            // same direction. shz_duplicate depends on this later to drop the second of them.
            if (te->twin) {
                NUX_TEDGE *tw = te->twin;
                if (!tw->edge && te->edge)
                    tw->edge = nux_copy(te->edge);
                else if (!te->edge && tw->edge)
                    te->edge = nux_copy(tw->edge);
                else if (te->edge && tw->edge) {
                    // The twin's side takes the copy unless only its own
                    // curve follows its pedge.
                    te->twin = tw->twin = nullptr;
                    if (al_shz_te_consistent(te, 0.5 * tol) || !al_shz_te_consistent(tw, 0.5 * tol))
                        shz_share_curve(te, tw);
                    else
                        shz_share_curve(tw, te);
                }
                // Each side now has its own curve, so the link is cut, and when the loop reaches
                // the other side it is handled as a single edge.
                te->twin = tw->twin = nullptr;
                if (al_shz_te_consistent(te, 0.5 * tol))
                    continue;
            }
            // Last resort: the pedge is mapped through the surface over its whole interval. The
            // result runs with the pedge, hence revedge 0. If the mapping fails, a partial result
            // is deleted and the edge keeps the curve it had.
            double d[2];
            if (!s || !te->pedge || nux_domain(te->pedge, d) != 0)
                continue;
            NUX_SPLINE *bs = nullptr;
            const int r = rma_pushforward(te->pedge, s, d[0], nullptr, nullptr, d[1], nullptr, nullptr, NUX_tol_dist,
                                          10, &bs);
            if (bs && r == 0) {
                nux_delete(&te->edge);
                te->edge = bs;
                te->revedge = 0;
            } else
                nux_delete(&bs);
        }
    nux_boxdel(f);
}

// Flattens a spline or curve to height z in place. Objects with fewer than three dimensions have
// no z and keep their control points.
void shz_set_z(void *obj, double z)
{
    if (!obj)
        return;
    if (nux_id_object(obj) == NUX_SPLINE_ID) {
        NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(obj);
        if (bs->dim < 3)
            return;
        // Rational splines (rat of -1) store coordinates multiplied by the weight, so z has to be
        // multiplied too: z = 5 with weight 0.5 is stored as 2.5. Nodes end at null, unlike the
        // rings of splines and edges.
        for (NUX_CNODE *n = bs->node0; n; n = n->next)
            if (n->Pw)
                n->Pw[2] = bs->rat == -1 ? z * n->Pw[bs->dim] : z;
        // Boxes and derived data still describe the old height and must be dropped whenever
        // control points are written directly.
        nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    } else if (nux_id_object(obj) == NUX_CURVE_ID) {
        NUX_CURVE *c = static_cast<NUX_CURVE *>(obj);
        for (NUX_SPLINE *b = c->bs0; b; b = shz_next(b, c->bs0))
            shz_set_z(b, z);
    }
    nux_boxdel(obj);
}

// Last position of the order qualifying for z, scanned from a guess.
int shz_scan(const AL_SHZ_H *h, bool low, double z, double zlo, double zhi)
{
    const int n = h->n_face;
    const double t = NUX_tol_dist;
    if (n < 1)
        return -1;
    const int *ord = low ? h->by_zmin : h->by_zmax;
    // One order rises by zmin, the other falls by zmax, so the qualifying faces form a run from
    // position 0. That is why a single forward scan finds the last one.
    auto ok = [&](int i) { return low ? h->zmin[ord[i]] <= z + t : h->zmax[ord[i]] >= z - t; };
    const double step = (zhi - zlo) / n;
    int g = 0;
    // When the height per face is below the tolerance, the shell is almost flat and the division
    // would give a meaningless guess, so the scan starts at 0.
    if (!(step < t)) {
        // The guess is three quarters of the position expected for evenly spread faces. With 100
        // faces from 0 to 10 and z = 4, the step is 0.1 and the scan starts at 30 instead of 0. A
        // guess that does not qualify lies past the run and falls back to 0.
        const double x = 0.75 * (low ? z - zlo : zhi - z) / step;
        g = x < 0.0 || x > n ? 0 : static_cast<int>(x);
        if (g >= n || !ok(g))
            g = 0;
    }
    if (!ok(g))
        return -1;
    while (g + 1 < n && ok(g + 1))
        ++g;
    return g;
}

// A 2D copy of a 3D curve (a spline or a curve), running forwards.
NUX_CURVE *shz_2d(void *crv, bool reverse)
{
    // Works on a copy throughout, so the caller's curve keeps its z and direction. The caller owns
    // the result, which is null for a null input or a failed copy.
    void *c = crv ? nux_copy(crv) : nullptr;
    if (!c)
        return nullptr;
    NUX_CURVE *k = nux_id_object(c) == NUX_SPLINE_ID ? nux_crv_bs(static_cast<NUX_SPLINE *>(c)) : static_cast<NUX_CURVE *>(c);
    if (reverse)
        nux_crv_rev_dir(k);
    nux_crv_dim_down(k, 2);
    return k;
}

bool shz_ends(NUX_CURVE *c, double *A, double *B)
{
    // A and B must have room for as many coordinates as the curve has. A null curve gives false.
    double d[2];
    return c && nux_domain(c, d) == 0 && nux_eval1_0(d[0], c, A) >= 0 && nux_eval1_0(d[1], c, B) >= 0;
}

// A copy of a spline or curve as a curve object.
NUX_CURVE *shz_curve_copy(void *c)
{
    void *k = c ? nux_copy(c) : nullptr;
    if (!k)
        return nullptr;
    return nux_id_object(k) == NUX_SPLINE_ID ? nux_crv_bs(static_cast<NUX_SPLINE *>(k)) : static_cast<NUX_CURVE *>(k);
}

double shz_cp_z(const NUX_SPLINE *bs, const double *Pw)
{
    // Undoes the weighting used in shz_set_z: 2.5 stored with weight 0.5 gives 5. A zero weight
    // cannot be divided by, so the stored value is returned as it is.
    return bs->rat == -1 && Pw[bs->dim] != 0.0 ? Pw[2] / Pw[bs->dim] : Pw[2];
}

// Every control point's z within tol of z.
bool shz_at_height(void *crv, double z, double tol)
{
    if (!crv)
        return false;
    // Testing control points instead of samples also catches a curve that starts and ends at z but
    // bulges away between. A spline below three dimensions has no height and fails.
    auto spline_at = [&](NUX_SPLINE *bs) {
        if (bs->dim < 3)
            return false;
        for (NUX_CNODE *n = bs->node0; n; n = n->next)
            if (n->Pw && std::fabs(shz_cp_z(bs, n->Pw) - z) > tol)
                return false;
        return true;
    };
    if (nux_id_object(crv) == NUX_SPLINE_ID)
        return spline_at(static_cast<NUX_SPLINE *>(crv));
    if (nux_id_object(crv) != NUX_CURVE_ID)
        return false;
    NUX_CURVE *c = static_cast<NUX_CURVE *>(crv);
    for (NUX_SPLINE *b = c->bs0; b; b = shz_next(b, c->bs0))
        if (!spline_at(b))
            return false;
    // A curve object without splines does not count as lying at the height.
    return c->bs0 != nullptr;
}

// A collected section piece: its curve reduced to (x, y), and its 3D
// curve as one B-spline parameterised by its length for the duplicate
// test.
struct ShzPiece {
    // Owned by the piece until shz_section moves its splines into the common curve for chaining.
    NUX_CURVE *c2 = nullptr;
    // Owned as well, and freed in shz_section once all faces are collected. It can be null, in
    // which case shz_duplicate passes over the piece.
    NUX_SPLINE *bs = nullptr;
    double len = 0.0;
};

// One B-spline copy of a 3D curve, parameterised over [0, its length]
// measured as a ten-segment polyline; null when it cannot be made.
NUX_SPLINE *shz_by_length(NUX_CURVE *c, double *len)
{
    *len = 0.0;
    // The input curve stays the caller's. Chords are no longer than the arcs they span, so the
    // length errs low: a unit half circle cut at equal angles measures 3.129 instead of 3.142.
    NUX_SPLINE *bs = c ? nux_bs_crv(c) : nullptr;
    double d[2];
    if (!bs || nux_domain(bs, d) != 0) {
        nux_delete(&bs);
        return nullptr;
    }
    double P[4], Q[4];
    nux_eval1_0(d[0], bs, P);
    for (int i = 1; i <= 10; ++i) {
        // The last sample takes d[1] itself, so rounding cannot push the parameter past the end of
        // the interval.
        nux_eval1_0(i == 10 ? d[1] : d[0] + (d[1] - d[0]) * i / 10.0, bs, Q);
        *len += nux_v_dist(P, Q, 3);
        std::copy(Q, Q + 3, P);
    }
    // A curve without length keeps its old interval, since [0, 0] would not be a usable one.
    if (*len > 0.0)
        nux_bs_chv_ln(bs, 0.0, *len);
    return bs;
}

// Same way round and of comparable length as a piece already held.
bool shz_duplicate(const std::vector<ShzPiece> &held, NUX_SPLINE *bs, double d, double tol2)
{
    for (const ShzPiece &p : held) {
        const double e = p.len;
        int st = 0;
        // Both length tests together keep the ratio between 3/4 and 4/3: a piece of length 10 is
        // compared with held ones between 7.5 and 13.33 long. The comparison allows 1% of the
        // length, here 0.1, or tol2 if that is larger.
        if (p.bs && d > 0.75 * e && e > 0.75 * d && nux_bs_eq_dir_eps(bs, p.bs, std::max(tol2, 0.01 * d), &st) == 1)
            return true;
    }
    return false;
}

// Takes the 3D curve c (and bs, its copy by length, when made already)
// into the pieces.
void shz_hold(std::vector<ShzPiece> &out, NUX_CURVE *c, NUX_SPLINE *bs, double len)
{
    // This has to happen before c is reduced to (x, y) below, because the copy by length needs the
    // 3D curve. Both c and bs pass to the piece, so callers must not delete them afterwards.
    if (!bs)
        bs = shz_by_length(c, &len);
    ShzPiece p;
    p.c2 = c;
    nux_crv_dim_down(p.c2, 2);
    p.bs = bs;
    p.len = len;
    out.push_back(p);
}

// The crossing of the boundary edge with the height, searched from edge
// parameter t (from the end point P when t is off the edge): true with
// the point in X.
bool shz_edge_crossing(NUX_TEDGE *ote, double t, const double *P, double z, double *X)
{
    void *E = nux_edge_of_te(ote);
    double d[2];
    if (!E || nux_domain(E, d) != 0)
        return false;
    // The parameter handed over by the trimming step can lie outside the edge's interval. The
    // point nearest to P then gives the start of the search.
    if (!(t >= d[0] && t <= d[1]) && rma_clspt_crv(E, P, 0, &t) != 0)
        return false;
    double D[4];
    if (nux_eval1_1(t, E, X, D) < 0)
        return false;
    if (std::fabs(X[2] - z) < 0.1 * NUX_tol_dist)
        return true;
    // Newton's iteration on the height, at most five steps. X and D belong to the current t at the
    // top of each pass. With the point at 5.2, z = 5 and a slope of 2, t moves back by 0.1.
    for (int i = 0; i < 5; ++i) {
        const double dz = X[2] - z;
        if (std::fabs(dz) < NUX_tol_mach10)
            return true;
        // The edge runs level here, so no step can be computed. The point is accepted if it is
        // already within the distance tolerance.
        if (std::fabs(D[2]) < NUX_tol_mach10)
            return std::fabs(dz) < NUX_tol_dist;
        // Clamping keeps a large step from leaving the edge.
        t = std::clamp(t - dz / D[2], d[0], d[1]);
        if (nux_eval1_1(t, E, X, D) < 0)
            return false;
    }
    return std::fabs(X[2] - z) < NUX_tol_dist;
}

// The piece's 3D curve, replaced by the intersection curve X over the
// piece's range when both its ends lie on X.
NUX_CURVE *shz_piece_curve(NUX_TEDL *r, NUX_CURVE *X, double tol1)
{
    // Starts from a copy of the piece's own curve, which is also the result when the replacement
    // by X does not apply. The caller owns what is returned.
    NUX_CURVE *E = r->te ? shz_curve_copy(r->te->edge) : nullptr;
    if (!E)
        return nullptr;
    if (r->te->revedge)
        nux_crv_rev_dir(E);
    double d[2], A[4], B[4], P[4], Q[4];
    // The piece's interval is tried on X directly. If the two do not share a parameterisation, the
    // ends come out apart, the test against half of tol1 fails, and the piece's own curve is kept.
    if (nux_domain(E, d) == 0 && shz_ends(E, A, B) && nux_eval1_0(d[0], X, P) >= 0 && nux_eval1_0(d[1], X, Q) >= 0 &&
        nux_v_dist(A, P, 3) <= 0.5 * tol1 && nux_v_dist(B, Q, 3) <= 0.5 * tol1) {
        NUX_CURVE *T = nux_crv_trim(X, d[0], d[1]);
        // X itself is refused as a result: the caller deletes X after its pieces, and a piece
        // holding it would then point at freed memory.
        if (T && T != X) {
            nux_delete(&E);
            E = T;
        }
    }
    return E;
}

// The intersection curve (crv3d along the face's new edge, its curves on
// the face and the plane) as a triple running one way.
bool shz_triple(NUX_TEDL *ra, NUX_TEDL *rb, NUX_CURVE **c3, NUX_CURVE **pa, NUX_CURVE **pb)
{
    *c3 = shz_curve_copy(nux_edge_of_te(ra->te));
    *pa = shz_curve_copy(ra->te->pedge);
    *pb = shz_curve_copy(rb->te->pedge);
    // All three curves or none: a partial set is deleted, so the caller has nothing to free when
    // this gives false.
    if (!*c3 || !*pa || !*pb) {
        nux_delete(c3);
        nux_delete(pa);
        nux_delete(pb);
        return false;
    }
    // The 3D curve keeps its direction and each pedge is turned to match it, judged by the flag of
    // its own trimming edge.
    if (ra->te->revedge)
        nux_crv_rev_dir(*pa);
    if (rb->te->revedge)
        nux_crv_rev_dir(*pb);
    return true;
}

// The section pieces of one face with the plane, collected into out.
void shz_face_pieces(NUX_FACE *f, AL_SHZ_H *h, double z, double tol1, double tol2, std::vector<ShzPiece> &out)
{
    // The plane is intersected with the untrimmed surface, and the result is cut to the real face
    // afterwards by nux_3cvs_to_fa_tedls. The temporary face borrows f's surface and does not own
    // it.
    NUX_FACE *whole = f->srf ? nux_face_srf(f->srf) : nullptr;
    if (whole) {
        whole->flipnorm = f->flipnorm;
        NUX_XFF_HEADER *xh = nux_bld_ffxh(whole, h->plane, nullptr, nullptr, tol1);
        int st = 0;
        if (xh)
            nux_x_fac_fac_eps(xh, &st);
        NUX_TEDL *ra = xh ? xh->nteAdp : nullptr, *rb = xh ? xh->nteBdp : nullptr;
        // The two lists are walked in step: ra holds an intersection edge on the face, rb its
        // partner on the plane. The tolerance tests are written as negated "less than", so a value
        // that is not a number is skipped too.
        for (; ra && rb; ra = shz_next(ra, xh->nteAdp), rb = shz_next(rb, xh->nteBdp)) {
            if (!ra->te || !rb->te || !(ra->te->e_tol < tol2) || !(ra->te->pe_tol < tol2) || !(rb->te->pe_tol < tol2))
                continue;
            NUX_CURVE *X = nullptr, *pa = nullptr, *pb = nullptr;
            if (!shz_triple(ra, rb, &X, &pa, &pb))
                continue;
            NUX_TEDL *inside = nullptr;
            int err = 0;

            NUX_TEDL *along = nux_3cvs_to_fa_tedls(f, h->plane, X, pa, pb, NUX_tol_dist, &inside, &err);
            // Pieces inside the face, their ends snapped onto the height
            // crossings of the boundary edges they end on.
            for (NUX_TEDL *r = inside; r; r = shz_next(r, inside)) {
                NUX_CURVE *E = shz_piece_curve(r, X, tol1);
                if (!E)
                    continue;
                // k = 0 is the start of the piece and k = 1 its end. The ends are evaluated again
                // on each pass because the first snap may have changed the curve.
                for (int k = 0; k < 2; ++k) {
                    NUX_TEDGE *ote = k ? r->ote1 : r->ote0;
                    double A[4], B[4], C[4];
                    if (ote && shz_ends(E, A, B) && shz_edge_crossing(ote, k ? r->t1 : r->t0, k ? B : A, z, C) &&
                        nux_v_dist(k ? B : A, C, 3) <= 0.1 * NUX_tol_dist)
                        nux_crv_mod_soe(E, k, 0.0, C);
                }
                r->ote0 = r->ote1 = nullptr;
                shz_hold(out, E, nullptr, 0.0);
            }
            // Stretches along the boundary: kept between two edges off the
            // height when long enough and new.
            for (NUX_TEDL *r = along; r; r = shz_next(r, along)) {
                // A stretch next to an edge lying at the height is left out here; such edges are
                // collected on their own in the loop at the end.
                if (!r->ote0 || !r->ote1 || shz_at_height(nux_edge_of_te(r->ote0), z, tol1) ||
                    shz_at_height(nux_edge_of_te(r->ote1), z, tol1))
                    continue;
                NUX_CURVE *E = shz_piece_curve(r, X, tol1);
                double len = 0.0;
                // A null E needs no test of its own: it gives a null bs and length 0, and the
                // other branch then has nothing to free.
                NUX_SPLINE *bs = shz_by_length(E, &len);
                if (bs && len > tol2 && !shz_duplicate(out, bs, len, tol2)) {
                    // The held 2D curve is made afresh from bs, so the curve that gets chained and
                    // the one used for the duplicate test have the same shape.
                    nux_delete(&E);
                    shz_hold(out, shz_curve_copy(bs), bs, len);
                } else {
                    nux_delete(&bs);
                    nux_delete(&E);
                }
            }
            if (inside)
                nux_db_tedl(&inside);
            if (along)
                nux_db_tedl(&along);
            nux_delete(&X);
            nux_delete(&pa);
            nux_delete(&pb);
        }
        nux_db_ffxh(&xh);
        // The surface still belongs to f. Without clearing the pointer, deleting the temporary
        // face would free it under the shell.
        whole->srf = nullptr;
        nux_delete(&whole);
    }
    // Edges of the face lying at the height are pieces of their own.
    for (NUX_BOUNDARY *b = f->ob; b; b = shz_next(b, f->ob))
        for (NUX_TEDGE *te = b->te0; te; te = shz_next(te, b->te0)) {
            if (!te->edge || !shz_at_height(te->edge, z, tol1))
                continue;
            NUX_CURVE *c = shz_curve_copy(te->edge);
            double len = 0.0;
            NUX_SPLINE *bs = shz_by_length(c, &len);
            nux_delete(&c);
            if (!bs)
                continue;
            // The edge may be up to tol1 away from z, so it is flattened before it is compared and
            // held. A shared edge is offered by both of its faces; the duplicate test then drops
            // the second.
            shz_set_z(bs, z);
            if (shz_duplicate(out, bs, len, tol2)) {
                nux_delete(&bs);
                continue;
            }
            shz_hold(out, shz_curve_copy(bs), bs, len);
        }
}

// Moves end k of a B-spline exactly onto P. A knot at 0.9 of the end span
// keeps the move to the last tenth of it.
void shz_snap_end(NUX_SPLINE *bs, int k, const double *P)
{
    double E[3];
    nux_set_pt_soe_bs(bs, k, E);
    if (nux_v_dist(E, P, bs->dim) <= NUX_tol_mach10)
        return;
    nux_bs_mek(bs, k ? 1 : -1);
    // Looks from the end inwards for the first knot that differs from it, stepping over repeated
    // end knots. With 10 at the end and 8 before it, the new knot goes to 9.8; at a start of 0
    // followed by 2 it goes to 0.2.
    const double te = k ? *bs->noden->t : *bs->node0->t;
    double tn = te;
    for (NUX_CNODE *n = k ? bs->noden->prev : bs->node0->next; n && tn == te; n = k ? n->prev : n->next)
        if (n->t && *n->t != te)
            tn = *n->t;
    if (tn != te)
        nux_bs_add_kn(tn + 0.9 * (te - tn), 1, bs);
    nux_crv_mod_soe(bs, k, 0.0, P);
}

// A curve of the B-splines in order, merged where they meet.
NUX_CURVE *shz_loop_of(int dim, const std::deque<NUX_SPLINE *> &run)
{
    NUX_CURVE *c = nux_bld_crv(dim);
    for (NUX_SPLINE *b : run)
        nux_crv_app_bs(c, b);
    nux_crv_bs_merge(0.0, c);
    c->form = -2;
    return c;
}

// Chains the B-splines of one curve (at most 3D) into loops; the curve
// ends empty. Each loop grows by B-splines starting where it ends and
// ending where it starts, never turned round, each snapped onto the end
// it meets.
void shz_chain(NUX_CURVE *all, double t, std::vector<NUX_CURVE *> &loops)
{
    const int dim = all->dim;
    std::vector<NUX_SPLINE *> rest;
    // The form has to be read before the splines are taken out of the curve. Only form -1 leads to
    // a search; with any other form the splines are taken to be in order already and become one
    // loop.
    const bool apart = nux_get_form_crv(all) == -1;
    for (NUX_SPLINE *b = all->bs0; b; b = shz_next(b, all->bs0))
        rest.push_back(b);
    // Unlinking waits until all pointers are collected, since it destroys the ring that the walk
    // above follows.
    for (NUX_SPLINE *b : rest)
        b->next = b->prev = nullptr;
    // The splines now belong to the loops. The curve is emptied so that its owner can delete it
    // without freeing them.
    all->bs0 = all->bs = nullptr;
    all->nbs = 0;
    nux_boxdel(all);
    if (!apart || rest.size() < 2) {
        if (!rest.empty())
            loops.push_back(shz_loop_of(dim, std::deque<NUX_SPLINE *>(rest.begin(), rest.end())));
        return;
    }
    while (!rest.empty()) {
        std::deque<NUX_SPLINE *> run = {rest.front()};
        rest.erase(rest.begin());
        // Counts misses in a row and gives up after one full round over the remaining splines
        // without a match. With three left, three misses end the run and the next loop starts from
        // the first of them.
        for (size_t i = 0, misses = 0; !rest.empty() && misses < rest.size();) {
            i %= rest.size();
            NUX_SPLINE *b = rest[i];
            double S[3], E[3], bS[3], bE[3];
            nux_set_pt_soe_bs(run.front(), 0, S);
            nux_set_pt_soe_bs(run.back(), 1, E);
            nux_set_pt_soe_bs(b, 0, bS);
            nux_set_pt_soe_bs(b, 1, bE);
            if (nux_v_dist(bS, E, dim) <= t) {
                // The new spline is moved and the run is left alone, so joints made earlier stay
                // closed.
                shz_snap_end(b, 0, E);
                run.push_back(b);
            } else if (nux_v_dist(bE, S, dim) <= t) {
                shz_snap_end(b, 1, S);
                run.push_front(b);
            } else {
                ++i;
                ++misses;
                continue;
            }
            // The index is not advanced, because the next spline has slid into this place. The
            // misses start over, as the run has a new end that earlier rejects may fit.
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
            misses = 0;
        }
        loops.push_back(shz_loop_of(dim, run));
    }
}

// One trimming-edge record per loop: the loop in (x, y) and raised to z.
NUX_TEDL *shz_loop_tedl(const std::vector<NUX_CURVE *> &loops, double z)
{
    NUX_TEDL *ring = nullptr;
    for (NUX_CURVE *l : loops) {
        // The plane's (u, v) are (x, y), so one loop serves twice: unchanged as the pedge, and
        // raised to z as the 3D edge. Both are copies, so the loops stay the caller's.
        NUX_CURVE *e = nux_crv_copy(l, nullptr), *pe = nux_crv_copy(l, nullptr);
        nux_crv_dim_up(e, z);
        NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, e, 0.0, 0, -1, 0, pe, 0.0, nullptr);
        NUX_TEDL *r = nux_bld_tedl_data(ring, nullptr, 0, 0, te, 0, 0, 0, 0);
        if (!ring)
            ring = r;
    }
    return ring;
}

// A shell of a copy of the plane split along the loops: the number of
// faces added (-1 when the split failed); *slots the cuts that divided
// nothing.
int shz_split(AL_SHZ_H *h, NUX_TEDL *ring, double tol, NUX_SHELL **out, int *slots)
{
    // The plane is copied because the index reuses it for other heights and it has to stay uncut.
    // The shell is built before the split, so *out must be freed even when the result is -1.
    NUX_FACE *f = nux_face_copy(h->plane, 0);
    *out = nux_bld_sh(nullptr, nullptr, nullptr, 0, f);
    int nnew = 0, st = 0;
    *slots = 0;
    const int r = ring ? nux_f_split_tedl_t(f, tol, ring, 0, &nnew, slots, &st) : -1;
    // Faces created by the split need the shell as their owner as well, so all are set again.
    for (NUX_FACE *g = (*out)->face0; g; g = shz_next(g, (*out)->face0))
        g->owner = *out;
    nux_boxdel(*out);
    return r < 0 || st != 0 ? -1 : nnew;
}

// A face's loop as one 2D curve from copies of its edges' pedges (cut
// marks left out).
NUX_CURVE *shz_loop_curve(NUX_BOUNDARY *b)
{
    NUX_CURVE *acc = nullptr;
    for (NUX_TEDGE *te = b->te0; te; te = shz_next(te, b->te0)) {
        // A gcon of -2 marks a cut that divided nothing. It runs inside the face and would spoil
        // the outline.
        if (te->gcon == -2 || !te->pedge)
            continue;
        NUX_CURVE *c = shz_2d(te->pedge, false);
        if (!c)
            continue;
        if (!acc)
            acc = c;
        else {
            acc = nux_crv_combine(acc, c);
            nux_delete(&c);
        }
    }
    return acc;
}

bool shz_on_outside(NUX_FACE *f)
{
    // Only the first boundary is looked at. An edge without a twin has no face on its other side,
    // so one such edge is enough to make the face an outer one.
    if (!f->ob)
        return false;
    for (NUX_TEDGE *te = f->ob->te0; te; te = shz_next(te, f->ob->te0))
        if (!te->twin && te->pedge && nux_edge_of_te(te))
            return true;
    return false;
}

// Results of one section. The lists are owned here until al_shz hands them out or deletes them;
// copying the struct copies just the pointers.
struct ShzOut {
    NUX_LIST *regions = nullptr;
    NUX_CRVS_LIST *left = nullptr;
    // Zones found, loops over all zones together, and curves in left.
    int n_regions = 0, n_curves = 0, n_left = 0;
};

void shz_add_left(ShzOut &o, NUX_CURVE *c)
{
    if (!o.left)
        o.left = nux_bld_crvl(c);
    else
        nux_crvl_app_crv(o.left, c);
    ++o.n_left;
}

// Peels a component from the outside in: every face reached from the
// outside at odd depth is a zone.
void shz_peel(NUX_SHELL *comp, ShzOut &o)
{
    // For three nested loops, the ring between the first and second is a zone at depth 1, the next
    // ring is a gap at depth 2, and the innermost disc is a zone at depth 3: two regions with
    // three curves.
    for (int depth = 1; comp->face0; ++depth) {
        // The layer is collected completely before a face is removed. Removing faces exposes their
        // neighbours, which would otherwise join the same layer and get the wrong depth.
        std::vector<NUX_FACE *> layer;
        for (NUX_FACE *f = comp->face0; f; f = shz_next(f, comp->face0))
            if (shz_on_outside(f))
                layer.push_back(f);
        if (layer.empty())
            break;
        for (NUX_FACE *f : layer) {
            if (depth % 2 == 1) {
                NUX_CRVS_LIST *zone = nullptr;
                for (NUX_BOUNDARY *b = f->ob; b; b = shz_next(b, f->ob)) {
                    NUX_CURVE *c = shz_loop_curve(b);
                    if (!c)
                        continue;
                    if (!zone)
                        zone = nux_bld_crvl(c);
                    else
                        nux_crvl_app_crv(zone, c);
                    ++o.n_curves;
                }
                if (zone) {
                    if (!o.regions)
                        o.regions = static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID));
                    // The list is circular, so link0->prev is its last link. The current link is
                    // put there before adding, or to null for an empty list.
                    o.regions->link = o.regions->link0 ? o.regions->link0->prev : nullptr;
                    nux_add_link(o.regions, zone, 1);
                    ++o.n_regions;
                }
            }
        }
        for (NUX_FACE *f : layer) {
            // Without a success from nux_face_ext the head is cleared by hand, so that the
            // component does not keep a pointer to the face deleted next and the outer loop ends.
            if (!nux_face_ext(comp, f))
                comp->face0 = nullptr;
            nux_delete(&f);
        }
    }
}

void shz_zones(NUX_SHELL *sh, ShzOut &o)
{
    int n = 0;
    for (NUX_FACE *f = sh->face0; f; f = shz_next(f, sh->face0))
        ++n;
    // The plane reaches well past the shell on every side, so the face with the smallest x is the
    // one surrounding the section. It is removed so that the peeling starts at the outermost
    // loops. A single face means that nothing was divided off.
    if (n > 1) {
        NUX_FACE *outer = nullptr;
        double best = 0.0;
        for (NUX_FACE *f = sh->face0; f; f = shz_next(f, sh->face0)) {
            double lo[3], hi[3];
            if (f->ob && nux_box_get(f->ob, lo, hi) == 0 && (!outer || lo[0] < best)) {
                outer = f;
                best = lo[0];
            }
        }
        if (outer && nux_face_ext(sh, outer))
            nux_delete(&outer);
    }
    nux_sh_conn_comp(sh);
    NUX_SHELL *c = sh;
    // The components form a ring that starts at sh, so the body has to run once before the
    // comparison with sh can end the loop. A null next ends it too.
    do {
        shz_peel(c, o);
        c = c->next;
    } while (c && c != sh);
}

void shz_free_shells(NUX_SHELL *sh)
{
    while (sh) {
        NUX_SHELL *n = sh->next && sh->next != sh ? sh->next : nullptr;
        if (n) {
            // Each shell is taken out of the ring before it is deleted, so the remaining ones keep
            // valid neighbours.
            sh->prev->next = sh->next;
            sh->next->prev = sh->prev;
            sh->next = sh->prev = sh;
        }
        nux_delete(&sh);
        sh = n;
    }
}

// Leftovers that cut no face of the plane split along the zones' loops
// alone are dropped.
void shz_drop_idle_leftovers(AL_SHZ_H *h, double z, double tol2, ShzOut &o)
{
    std::vector<NUX_CURVE *> loops;
    for (NUX_LINK *k = o.regions ? o.regions->link0 : nullptr; k; k = k->next == o.regions->link0 ? nullptr : k->next)
        for (NUX_CRVS *c = static_cast<NUX_CRVS_LIST *>(k->ob)->crvs0; c; c = c->next)
            if (c->crv && nux_id_object(c->crv) == NUX_CURVE_ID)
                loops.push_back(static_cast<NUX_CURVE *>(c->crv));
    NUX_TEDL *ring = shz_loop_tedl(loops, z);
    NUX_SHELL *sh = nullptr;
    int slots = 0;
    shz_split(h, ring, tol2, &sh, &slots);
    if (ring)
        nux_db_tedl(&ring);
    bool splits = slots > 0;
    for (NUX_CRVS *c = o.left ? o.left->crvs0 : nullptr; c && !splits; c = c->next)
        for (NUX_FACE *f = sh->face0; f && !splits; f = shz_next(f, sh->face0)) {
            // Each trial cuts a fresh copy, so one leftover's cut cannot change the outcome for
            // the next.
            NUX_FACE *g = nux_face_copy(f, 0);
            int nnew = 0, nslit = 0, st = 0;
            nux_f_split_t(g, nullptr, c->crv, 0, tol2, 0, &nnew, &nslit, &st);
            splits = nnew > 0;
            rnd_drop_ring_mates(g);
            nux_delete(&g);
        }
    shz_free_shells(sh);
    // All or nothing: a single leftover that divides a face, or a zone loop that itself came back
    // as a slot, keeps the whole list.
    if (!splits) {
        nux_delete(&o.left);
        o.n_left = 0;
    }
}

// The section at z; -1 when no face reaches it.
int shz_section(double z, NUX_SHELL *shell, AL_SHZ_H *h, int mode, double tol1, double tol2, ShzOut &o)
{
    int last = -1;
    // The candidates are positions 0 to last inclusive, in the order returned. They were tested on
    // one side only, by zmin or by zmax, so the loop below checks both.
    const int *ord = al_shz_candidates(h, shell, z, &last);
    if (!ord)
        return -1;
    // The plane has to be at z before any face is intersected with it.
    al_shz_plane_at(h, z);
    std::vector<ShzPiece> held;
    for (int i = 0; i <= last; ++i) {
        const int k = ord[i];
        if (z < h->zmin[k] - NUX_tol_dist || z > h->zmax[k] + NUX_tol_dist)
            continue;
        shz_face_pieces(h->face[k], h, z, tol1, tol2, held);
    }
    // Every piece goes into the split, closed or not: open chains that
    // divide nothing come back as its slots.
    NUX_CURVE *all = nux_bld_crv(2);
    for (ShzPiece &p : held) {
        nux_delete(&p.bs);
        if (!p.c2)
            continue;
        // The splines are moved and not copied, so the piece's curve is emptied before it is
        // deleted. The 3D copies have served the duplicate test and go as well.
        NUX_SPLINE *b = p.c2->bs0;
        p.c2->bs0 = p.c2->bs = nullptr;
        p.c2->nbs = 0;
        nux_delete(&p.c2);
        if (b)
            nux_crv_app_bs(all, b);
    }
    std::vector<NUX_CURVE *> loops;
    shz_chain(all, NUX_tol_dist, loops);
    nux_delete(&all);
    NUX_TEDL *ring = shz_loop_tedl(loops, z);
    for (NUX_CURVE *c : loops)
        nux_delete(&c);
    NUX_SHELL *sh = nullptr;
    int slots = 0;
    int added = shz_split(h, ring, tol1, &sh, &slots);
    // In mode 1, cuts that divided nothing get a second attempt with tol2. The first shell is
    // freed beforehand because sh is overwritten; the ring is used for both splits.
    if (mode == 1 && slots > 0) {
        shz_free_shells(sh);
        added = shz_split(h, ring, tol2, &sh, &slots);
    }
    if (ring)
        nux_db_tedl(&ring);
    // Leftovers have to be read before shz_zones, which deletes faces as it peels them.
    if (slots > 0)
        for (NUX_FACE *f = sh->face0; f; f = shz_next(f, sh->face0))
            for (NUX_BOUNDARY *b = f->ob; b; b = shz_next(b, f->ob))
                for (NUX_TEDGE *te = b->te0; te; te = shz_next(te, b->te0))
                    if (te->gcon == -2 && te->edge && te->pedge)
                        shz_add_left(o, shz_2d(te->pedge, false));
    if (added > 0)
        shz_zones(sh, o);
    shz_free_shells(sh);
    if (mode == 1 && o.n_left > 0 && o.n_curves > 0)
        shz_drop_idle_leftovers(h, z, tol2, o);
    // A section without zones still counts as done; -1 is kept for a height without candidate
    // faces.
    return 0;
}

// A degree-1 curve through the ends of flat Bezier pieces of the curve.
NUX_CURVE *shz_polyline(NUX_CURVE *c, double a, double r)
{
    if (!c || !c->bs0)
        return nullptr;
    // A single non-rational spline of degree 1 is a polyline already and is just copied.
    if (c->nbs == 1 && c->bs0->m == 1 && !c->bs0->rat)
        return nux_crv_copy(c, nullptr);
    NUX_SPLINE *bs = nux_bs_crv(c);
    if (!bs)
        return nullptr;
    double d[2];
    nux_domain(bs, d);
    // The first breakpoints are the distinct knots inside the interval. Knots 0, 0, 0, 1, 1, 2, 2,
    // 2 give 0, 1, 2.
    std::vector<double> t = {d[0]};
    for (NUX_CNODE *n = bs->node0; n; n = n->next)
        if (*n->t > t.back() && *n->t < d[1])
            t.push_back(*n->t);
    t.push_back(d[1]);
    const int m = bs->m;
    // A piece is flat when its sampled points stay near its chord.
    auto flat = [&](double t0, double t1) {
        double P0[3], P1[3];
        // A piece that cannot be evaluated counts as flat, so it is not halved in vain.
        if (nux_eval1_0(t0, bs, P0) < 0 || nux_eval1_0(t1, bs, P1) < 0)
            return true;
        const double ch = nux_v_dist(P0, P1, 2);
        // Takes 2m inner points: for degree 3, six points at the sevenths of the interval.
        for (int k = 1; k < 2 * m + 1; ++k) {
            double Q[3];
            if (nux_eval1_0(t0 + (t1 - t0) * k / (2 * m + 1), bs, Q) < 0)
                continue;
            double D[2] = {P1[0] - P0[0], P1[1] - P0[1]}, E[2] = {Q[0] - P0[0], Q[1] - P0[1]};
            double dist;
            // With a usable chord, the distance to the chord must stay within both a and r times
            // its length: a = 0.1, r = 0.02 and a chord of 2 allow 0.04. If the ends nearly meet,
            // the chord has no useful direction, so every sample must lie within a of both ends
            // instead.
            if (ch >= std::max(a, NUX_tol_dist)) {
                const double s = std::clamp((D[0] * E[0] + D[1] * E[1]) / (ch * ch), 0.0, 1.0);
                const double X[2] = {P0[0] + s * D[0] - Q[0], P0[1] + s * D[1] - Q[1]};
                dist = std::sqrt(X[0] * X[0] + X[1] * X[1]);
                if (dist > a || dist > r * ch)
                    return false;
            } else if (nux_v_dist(Q, P0, 2) > a || nux_v_dist(Q, P1, 2) > a)
                return false;
        }
        return true;
    };
    // Each pass halves every piece that is not flat, so five passes make at most 32 parts of one
    // piece. The limit ends the work even if some parts are still not flat.
    for (int pass = 0; pass < 5; ++pass) {
        std::vector<double> next = {t.front()};
        bool halved = false;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (!flat(t[i], t[i + 1])) {
                next.push_back(0.5 * (t[i] + t[i + 1]));
                halved = true;
            }
            next.push_back(t[i + 1]);
        }
        t.swap(next);
        if (!halved)
            break;
    }
    NUX_CURVE *out = nullptr;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        double A[3], B[3];
        nux_eval1_0(t[i], bs, A);
        nux_eval1_0(t[i + 1], bs, B);
        // Each line keeps its part of the interval, so the polyline has the same parameter range
        // as the curve.
        NUX_CURVE *seg = nux_crv_line_t2pt(t[i], t[i + 1], A, B, 2);
        if (!out)
            out = seg;
        else {
            out = nux_crv_combine(out, seg);
            nux_delete(&seg);
        }
    }
    nux_delete(&bs);
    return out;
}

void shz_simplify(NUX_CRVS_LIST *l, double a, double r)
{
    for (NUX_CRVS *k = l ? l->crvs0 : nullptr; k; k = k->next) {
        if (!k->crv || nux_id_object(k->crv) != NUX_CURVE_ID)
            continue;
        NUX_CURVE *p = shz_polyline(static_cast<NUX_CURVE *>(k->crv), a, r);
        // Where no polyline could be made, the original curve stays in the list.
        if (p) {
            nux_delete(&k->crv);
            k->crv = p;
        }
    }
}

void shz_clear(ShzOut &o)
{
    nux_delete(&o.regions);
    nux_delete(&o.left);
    // The counts have to go back to 0 together with the lists, since shz_section adds to them.
    o = ShzOut{};
}

} // namespace

extern "C" {

int al_shz_chain(struct NUX_CURVE *crv, double tol, struct NUX_CRVS_LIST **loops)
{
    if (loops)
        *loops = nullptr;
    // Dimensions above 3 are refused because shz_chain holds end points in arrays of three. The
    // input curve is emptied but remains the caller's to delete.
    if (!crv || !loops || crv->dim < 1 || crv->dim > 3)
        return -1;
    std::vector<NUX_CURVE *> v;
    shz_chain(crv, tol, v);
    for (NUX_CURVE *c : v) {
        if (!*loops)
            *loops = nux_bld_crvl(c);
        else
            nux_crvl_app_crv(*loops, c);
    }
    return static_cast<int>(v.size());
}

// Gives 0 only when a check shows a mismatch. Whatever cannot be tested, such as a missing curve,
// face or surface or a failed evaluation, gives 1, so callers do not replace a curve without
// evidence.
int al_shz_te_consistent(struct nux_tedge *te, double tol)
{
    if (!te)
        return 1;
    const int chk = nux_check(te);
    if (chk > 0)
        return 0;
    if (chk < 0 || !te->pedge)
        return 1;
    void *E = nux_edge_of_te(te);
    NUX_FACE *f = nux_face_of_te(te);
    if (!E || !te->owner || !f || !f->srf)
        return 1;
    double d[2];
    if (nux_domain(te->pedge, d) != 0)
        return 1;
    for (int i = 0; i <= 5; ++i) {
        // Six points at fifths of the interval; the ends are taken directly to avoid rounding
        // outside it.
        const double t = i == 0 ? d[0] : i == 5 ? d[1] : d[0] * (1.0 - i / 5.0) + d[1] * (i / 5.0);
        double uv[3], duv[3], P[3], Su[3], Sv[3], Q[3], D[3];
        if (nux_eval1_1(t, te->pedge, uv, duv) < 0 || nux_eval2_1(uv[0], uv[1], f->srf, P, Su, Sv) < 0)
            return 1;
        double s = 0.0;
        if (rma_clspt_crv(E, P, 0, &s) != 0 || nux_eval1_1(s, E, Q, D) < 0)
            return 1;
        if (nux_v_dist(P, Q, 3) > tol)
            return 0;
        // Direction is tested once, at two fifths of the way. T is the pedge's derivative carried
        // onto the surface by the chain rule. Its dot product with the edge's tangent must not be
        // negative, or not positive when revedge is set.
        if (i == 2) {
            double T[3];
            for (int k = 0; k < 3; ++k)
                T[k] = duv[0] * Su[k] + duv[1] * Sv[k];
            const double c = nux_v_dot(T, D, 3);
            if ((te->revedge ? c > 0.0 : c < 0.0))
                return 0;
        }
    }
    return 1;
}

// Builds the height index. The shell itself is changed by the preparation, and the index keeps
// pointers to its faces, so the shell must outlive the index and its face ring must not change in
// between.
int al_shz_init(struct nux_shell *shell, double tol, AL_SHZ_H **zones)
{
    if (zones)
        *zones = nullptr;
    if (!shell || !shell->face0 || !zones)
        return -1;
    int n = 0;
    for (NUX_FACE *f = shell->face0; f; f = shz_next(f, shell->face0)) {
        shz_prepare_face(f, tol);
        ++n;
    }
    // Preparation may have replaced curves and trimmed surfaces, so the shell's box is dropped and
    // measured again.
    nux_boxdel(shell);
    double lo[3], hi[3];
    if (nux_box_get(shell, lo, hi) != 0)
        return -1;
    AL_SHZ_H *h = shz_alloc<AL_SHZ_H>(1);
    h->n_face = n;
    h->face = shz_alloc<NUX_FACE *>(n);
    h->zmin = shz_alloc<double>(n);
    h->zmax = shz_alloc<double>(n);
    h->by_zmin = shz_alloc<int>(n);
    h->by_zmax = shz_alloc<int>(n);
    // The square plane: (u, v) are (x, y), 2L a side round the shell.
    const double L = nux_v_dist(lo, hi, 3), mx = 0.5 * (lo[0] + hi[0]), my = 0.5 * (lo[1] + hi[1]);
    const double P0[3] = {mx - L, my - L, 0}, P1[3] = {mx + L, my - L, 0}, P2[3] = {mx - L, my + L, 0};
    NUX_SURFACE *pl = nux_srf_pln(P0, P1, P2);
    if (pl) {
        // Setting the parameter ranges to the real coordinates makes (u, v) equal (x, y), which
        // lets shz_loop_tedl use section loops directly as pedges.
        nux_srf_chv_lnu(pl, mx - L, mx + L);
        nux_srf_chv_lnv(pl, my - L, my + L);
        pl->stype = 0;
        h->plane = nux_face_srf(pl);
    }
    // Sorting the negated maxima gives an order falling by zmax and leaves zmax itself indexed by
    // face.
    std::vector<double> negmax(n);
    int i = 0;
    for (NUX_FACE *f = shell->face0; f; f = shz_next(f, shell->face0), ++i) {
        h->face[i] = f;
        double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        nux_box_get(f, a, b);
        h->zmin[i] = a[2];
        h->zmax[i] = b[2];
        negmax[i] = -b[2];
        h->by_zmin[i] = h->by_zmax[i] = i;
    }
    nux_heap_sort_dk(h->zmin, h->by_zmin, n);
    nux_heap_sort_dk(negmax.data(), h->by_zmax, n);
    *zones = h;
    return 0;
}

void al_shz_cleanup(AL_SHZ_H **zones)
{
    if (!zones || !*zones)
        return;
    // The faces belong to the shell, so only the array of pointers to them is released. The plane
    // was made by al_shz_init and is deleted here; h goes last because the arrays are reached
    // through it.
    AL_SHZ_H *h = *zones;
    const int n = h->n_face;
    shz_release(h->face, n);
    shz_release(h->zmin, n);
    shz_release(h->zmax, n);
    shz_release(h->by_zmin, n);
    shz_release(h->by_zmax, n);
    nux_delete(&h->plane);
    shz_release(h, 1);
    *zones = nullptr;
}

void al_shz_plane_at(AL_SHZ_H *zones, double z)
{
    if (!zones || !zones->plane)
        return;
    NUX_FACE *f = zones->plane;
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(f->srf);
    // node0 need not be the corner of the net, so the walk first goes back to the start in both
    // directions; otherwise rows or columns before it would keep the old height.
    NUX_SNODE *first = s->node0;
    while (first->vprev)
        first = first->vprev;
    while (first->uprev)
        first = first->uprev;
    for (NUX_SNODE *r = first; r; r = r->vnext)
        for (NUX_SNODE *n = r; n; n = n->unext)
            if (n->Pw)
                n->Pw[2] = z;
    nux_boxdel(s);
    // The plane's 3D edges move with it, while the pedges stay valid because (u, v) does not
    // depend on z. Every level from surface to face drops its box.
    for (NUX_BOUNDARY *b = f->ob; b; b = shz_next(b, f->ob)) {
        for (NUX_TEDGE *te = b->te0; te; te = shz_next(te, b->te0)) {
            shz_set_z(te->edge, z);
            nux_boxdel(te);
        }
        nux_boxdel(b);
    }
    nux_boxdel(f);
}

const int *al_shz_candidates(AL_SHZ_H *zones, struct nux_shell *shell, double z, int *last)
{
    if (!zones || !shell || !last)
        return nullptr;
    double lo[3], hi[3];
    if (nux_box_get(shell, lo, hi) != 0)
        return nullptr;
    const int half = zones->n_face / 2;
    // In the lower half few faces start below z, in the upper half few end above it, so this
    // choice tends to give the shorter list.
    const bool low = z < 0.5 * (lo[2] + hi[2]);
    const int a = shz_scan(zones, low, z, lo[2], hi[2]);
    if (a < 0)
        return nullptr;
    const int *first = low ? zones->by_zmin : zones->by_zmax, *second = low ? zones->by_zmax : zones->by_zmin;
    *last = a;
    // The second scan is done only when the first order takes in more than about half of the
    // faces. With 10 faces, a = 7 and b = 3, the second order is returned with four candidates.
    // The array belongs to the index and must not be freed.
    if (a > half) {
        const int b = shz_scan(zones, !low, z, lo[2], hi[2]);
        if (b < 0)
            return nullptr;
        // The other order when it holds fewer faces (a tie goes to by_zmax).
        if (low ? a >= b : b < a) {
            *last = b;
            return second;
        }
    }
    return first;
}

int al_shz(double z, struct nux_shell *shell, AL_SHZ_H *zones, int mode, int simplify, double ratio, double tol1,
           double tol2, double jitter, int *n_curves, int *n_regions, NUX_LIST **regions, int *n_left,
           struct NUX_CRVS_LIST **leftovers)
{
    ShzOut o;
    int r = zones && shell ? shz_section(z, shell, zones, mode, tol1, tol2, o) : -1;
    // Only mode 1 with a jitter retries, and only if the section failed or left curves over. For z
    // = 5 and a jitter of 0.4 it tries 5.1 and then 4.9, each time from empty results.
    if (mode == 1 && jitter != 0.0 && (r != 0 || o.n_left != 0)) {
        // Retry a little above, then a little below.
        shz_clear(o);
        r = shz_section(z + 0.25 * jitter, shell, zones, mode, tol1, tol2, o);
        if (r != 0 || o.n_left != 0) {
            shz_clear(o);
            r = shz_section(z - 0.25 * jitter, shell, zones, mode, tol1, tol2, o);
            // When the last try does not come out clean either, the result is -1, yet its lists
            // and counts are still handed out below, so the caller has to free them in that case
            // too.
            if (r != 0 || o.n_left != 0)
                r = -1;
        }
        if (r == 0)
            r = 1;
    }
    if (r >= 0 && simplify) {
        for (NUX_LINK *k = o.regions ? o.regions->link0 : nullptr; k; k = k->next == o.regions->link0 ? nullptr : k->next)
            shz_simplify(static_cast<NUX_CRVS_LIST *>(k->ob), tol1, ratio);
        shz_simplify(o.left, tol1, ratio);
    }
    if (n_curves)
        *n_curves = o.n_curves;
    if (n_regions)
        *n_regions = o.n_regions;
    if (n_left)
        *n_left = o.n_left;
    // Each output is optional. A list passed out belongs to the caller, and one that is not asked
    // for is deleted here.
    if (regions)
        *regions = o.regions;
    else
        nux_delete(&o.regions);
    if (leftovers)
        *leftovers = o.left;
    else
        nux_delete(&o.left);
    return r;
}

} // extern "C"
