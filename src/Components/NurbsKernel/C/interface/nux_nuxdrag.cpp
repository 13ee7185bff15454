/*
 * Builds the surface that profile curves sweep along one or two rails. For each pair of
 * neighbouring profiles the rails are cut to the range between the crossings, a missing far
 * profile or second rail is derived, and the four curves become the boundary of a Coons surface.
 * Its interior is then pulled by least squares onto profiles carried along by moving frames. Rails
 * run in u and profiles in v, and the curves are oriented, given the domain [0, 1] and made
 * compatible before a surface is built. Pieces are merged one after another in u, and a result
 * that is not tangent-continuous is returned as a shell.
 */
#include "NurbsKernel/C/interface/nux_nuxdrag.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/fitting/nux_lsq.h"
#include "NurbsKernel/C/fitting/nux_srfmatch.h"
#include "NurbsKernel/C/interface/nux_nux.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/shells/nux_fcond.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfcoons.h"
#include "NurbsKernel/C/surfaces/nux_srfdev.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// The curve to intersect: obj itself, or a copy (*made) for a spline or a
// reversed trimming edge.
void *nuxdrag_curve_of(void *obj, void **made)
{
    *made = nullptr;
    // When *made is set it is the returned curve and the caller must delete it. With *made null
    // the result is borrowed from obj, or is null when obj gives no curve.
    if (!obj)
        return nullptr;
    const int id = nux_id_object(obj);
    if (id == NUX_CURVE_ID)
        return obj;
    if (id == NUX_SPLINE_ID) {
        NUX_SPLINE *cp = nux_bs_copy(static_cast<NUX_SPLINE *>(obj), nullptr, nullptr);
        *made = cp ? nux_crv_bs(cp) : nullptr;
        return *made;
    }
    if (id == NUX_TEDGE_ID) {
        NUX_TEDGE *te = static_cast<NUX_TEDGE *>(obj);
        if (!te->edge || nux_id_object(te->edge) != NUX_CURVE_ID)
            return nullptr;
        if (!te->revedge)
            return te->edge;
        // The reversal is done on a copy, so the curve stored in the edge keeps its own direction.
        NUX_CURVE *rev = nux_crv_copy(static_cast<NUX_CURVE *>(te->edge), nullptr);
        if (rev)
            nux_crv_rev_par(rev);
        *made = rev;
        return rev;
    }
    return nullptr;
}

// True when exactly one of from and to is set. A record with both set, or with neither, does not
// count as the end of an overlap.
bool nuxdrag_overlap_end(const NUX_CCXD_EPS *r)
{
    return (r->from != 0) != (r->to != 0);
}


// ---- small vector algebra in 3D ----

double nuxdrag_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void nuxdrag_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

double nuxdrag_len(const double *a) { return std::sqrt(nuxdrag_dot(a, a)); }

double nuxdrag_d2(const double *a, const double *b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return nuxdrag_dot(d, d);
}

// Normalises a; false when it is shorter than a billionth of ref (or 0).
bool nuxdrag_unit(double *a, double ref)
{
    // The negated comparison also turns away a NaN length. With ref 0 any positive length passes,
    // and on false a is left unscaled.
    const double l = nuxdrag_len(a);
    if (!(l > 1e-9 * ref) || l == 0.0)
        return false;
    for (int k = 0; k < 3; ++k)
        a[k] /= l;
    return true;
}

// Tests for null before deleting and leaves the pointer null, so it may be called twice on the
// same variable.
void nuxdrag_free(NUX_SPLINE **bs)
{
    if (*bs)
        nux_delete(bs);
    *bs = nullptr;
}

void nuxdrag_free_srf(NUX_SURFACE **s)
{
    if (*s)
        nux_delete(s);
    *s = nullptr;
}

// Point (and derivative) of a spline mapped onto [0, 1]; the end is taken
// from the left.
bool nuxdrag_eval(NUX_SPLINE *bs, double t, double *P, double *D = nullptr)
{
    // Dl takes the derivative when the caller does not want one, because the evaluators are given
    // a place for it in both cases.
    double Dl[3];
    double *d = D ? D : Dl;
    // At t = 1 no span lies to the right, so the last span has to supply the value and the
    // tangent.
    const int r = t >= 1.0 ? nux_evalb1_1(t, bs, P, d) : nux_eval1_1(t, bs, P, d);
    return r >= 0;
}

// A soft row that meets only fixed control points (on the fixed boundary)
// says nothing new: not a failure.
void nuxdrag_row_ok(int *st)
{
    // Status 1 and 2 are cleared so that the next call on the same system starts from 0. Other
    // values stay and stop the sampling loops.
    if (*st == 1 || *st == 2)
        *st = 0;
}

// ---- moving frames ----

struct NuxdragFrame {
    // O is the origin and X, Y, Z are right-handed unit axes. w is the size that nuxdrag_map
    // scales by: the distance between the rails, or 1 on a single rail.
    double O[3], X[3], Y[3], Z[3];
    double w;
};

// The curves of one piece, owned; all on [0, 1] once prepared.
struct NuxdragCurves {
    // r2 stays null through the surface steps only when rail 1 and profile 1 are both closed. The
    // curves are the structure's own B-splines, so they can be reversed and refined without
    // touching the caller's objects.
    NUX_SPLINE *r1 = nullptr, *r2 = nullptr, *p1 = nullptr, *p2 = nullptr;
    // Stays zero unless rail 1 is closed and no second rail was given. nuxdrag_frame reads a zero
    // axis as "no frame possible".
    double A[3] = {0.0, 0.0, 0.0};
    bool r1_closed = false, p1_closed = false;
    NuxdragCurves() = default;
    // The destructor deletes raw pointers, so a copied structure would delete the same splines a
    // second time.
    NuxdragCurves(const NuxdragCurves &) = delete;
    NuxdragCurves &operator=(const NuxdragCurves &) = delete;
    ~NuxdragCurves()
    {
        nuxdrag_free(&r1);
        nuxdrag_free(&r2);
        nuxdrag_free(&p1);
        nuxdrag_free(&p2);
    }
};

// The frame at rail parameter s: between both rails when there is a rail 2,
// else on rail 1 turned about the axis A.
bool nuxdrag_frame(const NuxdragCurves &c, NUX_SPLINE *r2, double s, NuxdragFrame *F)
{
    double P1[3], T1[3];
    if (!nuxdrag_eval(c.r1, s, P1, T1))
        return false;
    if (r2) {
        double P2[3], T2[3];
        if (!nuxdrag_eval(r2, s, P2, T2))
            return false;
        for (int k = 0; k < 3; ++k) {
            F->O[k] = 0.5 * (P1[k] + P2[k]);
            F->X[k] = P2[k] - P1[k];
            F->Y[k] = 0.5 * (T1[k] + T2[k]);
        }
        // X is still the unscaled chord from rail 1 to rail 2 here, so its length is the width.
        // Rails that touch at s give no direction for X and the frame fails.
        F->w = nuxdrag_len(F->X);
        if (!(F->w > NUX_tol_dist))
            return false;
        for (int k = 0; k < 3; ++k)
            F->X[k] /= F->w;
        // Y is the mean rail tangent with its part along X removed. Comparing the rest with the
        // length before removal rejects tangents that run almost along the chord, where Y would be
        // mostly rounding error.
        const double ref = nuxdrag_len(F->Y), along = nuxdrag_dot(F->Y, F->X);
        for (int k = 0; k < 3; ++k)
            F->Y[k] -= along * F->X[k];
        if (!nuxdrag_unit(F->Y, ref))
            return false;
        nuxdrag_cross(F->X, F->Y, F->Z);
        return true;
    }
    if (nuxdrag_len(c.A) == 0.0)
        return false;
    for (int k = 0; k < 3; ++k) {
        F->O[k] = P1[k];
        F->Y[k] = T1[k];
    }
    if (!nuxdrag_unit(F->Y, 1.0))
        return false;
    // Only the part of the axis at right angles to the tangent is kept, so Z is perpendicular to Y
    // even where the rail leaves its plane. A tangent parallel to the axis leaves nothing and
    // fails.
    const double along = nuxdrag_dot(c.A, F->Y);
    for (int k = 0; k < 3; ++k)
        F->Z[k] = c.A[k] - along * F->Y[k];
    if (!nuxdrag_unit(F->Z, nuxdrag_len(c.A)))
        return false;
    nuxdrag_cross(F->Y, F->Z, F->X);
    // One rail gives no width, so w is the same in each such frame and the carried profile keeps
    // its size.
    F->w = 1.0;
    return true;
}

// Moves bs by the affine map that carries frame F0 onto F, scaled by the
// ratio of their widths.
bool nuxdrag_map(NUX_SPLINE *bs, const NuxdragFrame &F0, const NuxdragFrame &F)
{
    // With widths 2 in F0 and 3 in F, s is 1.5. A rail point 1 away from F0.O along X then lands
    // 1.5 away from F.O, again on the rail of the new frame.
    const double s = F.w / F0.w;
    double cells[4][4];
    for (int i = 0; i < 3; ++i) {
        // The 3 by 3 part is s times the sum of the products of new and old axes. It reads a
        // point's coordinates in F0 and rebuilds them on the axes of F, which is a rotation with
        // uniform scale as both frames are right-handed.
        for (int j = 0; j < 3; ++j)
            cells[i][j] = s * (F.X[i] * F0.X[j] + F.Y[i] * F0.Y[j] + F.Z[i] * F0.Z[j]);
        // The translation is chosen so that F0.O maps exactly onto F.O after the rotation and
        // scaling.
        cells[i][3] = F.O[i];
        for (int j = 0; j < 3; ++j)
            cells[i][3] -= cells[i][j] * F0.O[j];
        cells[3][i] = 0.0;
    }
    cells[3][3] = 1.0;
    double *rows[4] = {cells[0], cells[1], cells[2], cells[3]};
    return nux_transform(bs, rows) >= 0;
}

// Turns bs about C by the angle from direction from to direction to (about
// their common normal); nothing when they are parallel or opposite.
void nuxdrag_turn(NUX_SPLINE *bs, const double *C, const double *from, const double *to)
{
    double ax[3];
    nuxdrag_cross(from, to, ax);
    // Both values carry the factor |from| |to|, which cancels in atan2, so the directions need not
    // be unit vectors. The closing factor turns radians into degrees.
    const double sn = nuxdrag_len(ax), cs = nuxdrag_dot(from, to);
    if (!(sn > 1e-12 * nuxdrag_len(from) * nuxdrag_len(to)))
        return;
    for (int k = 0; k < 3; ++k)
        ax[k] /= sn;
    nux_rotate(bs, C, ax, std::atan2(sn, cs) * 57.29577951308232);
}

// ---- preparing the curves ----

// A B-spline of obj cut to range (an end cuts only when it lies more than
// NUX_tol_knot inside the domain) and mapped onto [0, 1].
NUX_SPLINE *nuxdrag_spline(void *obj, const double *range)
{
    // The converted spline belongs to this function until it is returned, hence the deletion on
    // each failing path. Only three-dimensional curves are accepted.
    void *sp = nullptr;
    if (Nux_convert_to_bs(obj, &sp) < 0 || !sp)
        return nullptr;
    NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(sp);
    if (bs->dim != 3) {
        nuxdrag_free(&bs);
        return nullptr;
    }
    if (range) {
        double dom[2];
        if (nux_domain(bs, dom) != 0) {
            nuxdrag_free(&bs);
            return nullptr;
        }
        // The range may come in either order. On a domain [0, 10] the range {7, 2} gives a = 2 and
        // b = 7; the cut piece is then stretched to [0, 1], so 2 becomes 0 and 7 becomes 1.
        const double lo = std::fmin(range[0], range[1]), hi = std::fmax(range[0], range[1]);
        const double a = lo > dom[0] + NUX_tol_knot ? lo : dom[0];
        const double b = hi < dom[1] - NUX_tol_knot ? hi : dom[1];
        // a and b are copied from dom when no cut is wanted, so the exact comparison is reliable
        // and an uncut curve skips the trim.
        if (a != dom[0] || b != dom[1]) {
            void *cut = nux_trim1(bs, a, b);
            nuxdrag_free(&bs);
            if (!cut)
                return nullptr;
            bs = static_cast<NUX_SPLINE *>(cut);
        }
    }
    nux_bs_chv_ln01(bs);
    return bs;
}

// Axis of a closed rail: the normal of the plane through its unit tangents
// at ten equally spaced parameters.
bool nuxdrag_axis(NUX_SPLINE *rail, double *A)
{
    double T[10][3], P[3];
    const double *pts[10];
    // The parameters run from 0 to 0.9. On a closed rail 1.0 is the same point as 0 and would add
    // nothing new. For a rail lying in a plane the tangents are parallel to that plane, so the
    // normal found is the normal of the rail's plane.
    for (int k = 0; k < 10; ++k) {
        if (!nuxdrag_eval(rail, k / 10.0, P, T[k]) || !nuxdrag_unit(T[k], 1.0))
            return false;
        pts[k] = T[k];
    }
    double centroid[3];
    int st = 0;
    nux_plane_pts(10, pts, centroid, A, &st);
    // A is cleared on failure so that a half-written direction cannot pass for an axis later.
    if (st < 0 || !nuxdrag_unit(A, 0.5)) {
        A[0] = A[1] = A[2] = 0.0;
        return false;
    }
    return true;
}

void nuxdrag_ends(NUX_SPLINE *bs, double *S, double *E)
{
    nuxdrag_eval(bs, 0.0, S);
    nuxdrag_eval(bs, 1.0, E);
}

// A closed curve's far end is its middle.
void nuxdrag_far(NUX_SPLINE *bs, bool closed, double *F) { nuxdrag_eval(bs, closed ? 0.5 : 1.0, F); }

// Rail 1 starts at profile 1's start, profile 2 at rail 1's end, rail 2 at
// profile 1's end; curves are reversed where that makes it so.
int nuxdrag_orient(NuxdragCurves &c, double tol2)
{
    double rs[3], re[3], ps[3], pe[3];
    nuxdrag_ends(c.r1, rs, re);
    nuxdrag_ends(c.p1, ps, pe);
    // The first matching pair of ends decides, and a pair that already meets start to start is
    // left alone. With rail 1 from (0,0,0) to (5,0,0) and profile 1 starting at (5,0,0), the
    // second test matches and only the rail is reversed.
    if (nuxdrag_d2(rs, ps) <= tol2) {
    } else if (nuxdrag_d2(re, ps) <= tol2) {
        nux_bs_dir_rev(c.r1);
    } else if (nuxdrag_d2(rs, pe) <= tol2) {
        nux_bs_dir_rev(c.p1);
    } else if (nuxdrag_d2(re, pe) <= tol2) {
        nux_bs_dir_rev(c.r1);
        nux_bs_dir_rev(c.p1);
    } else {
        return -4;
    }
    // The reversals above may have exchanged the ends, so they are read again before profile 2 and
    // rail 2 are compared with them.
    nuxdrag_ends(c.r1, rs, re);
    nuxdrag_ends(c.p1, ps, pe);
    if (c.p2) {
        double qs[3], qe[3];
        nuxdrag_ends(c.p2, qs, qe);
        if (nuxdrag_d2(qs, re) > tol2) {
            if (nuxdrag_d2(qe, re) > tol2)
                return -4;
            nux_bs_dir_rev(c.p2);
        }
    }
    if (c.r2) {
        double ss[3], se[3];
        nuxdrag_ends(c.r2, ss, se);
        if (nuxdrag_d2(ss, pe) <= tol2)
            return 0;
        if (nuxdrag_d2(se, pe) <= tol2) {
            nux_bs_dir_rev(c.r2);
            return 0;
        }
        // Reached when neither end of rail 2 meets profile 1's end. With an open rail 1 that is an
        // error; with a closed one it is an error only if rail 2 starts at profile 1's start.
        if (nuxdrag_d2(ss, ps) <= tol2 || !c.r1_closed)
            return -4;
    }
    return 0;
}

// Profile 1 carried to rail 1's end: turned by the rail's tangent turn,
// moved, and with a rail 2 stretched and turned onto rail 2's end.
NUX_SPLINE *nuxdrag_second_profile(const NuxdragCurves &c)
{
    NUX_SPLINE *p = nux_bs_copy(c.p1, nullptr, nullptr);
    if (!p)
        return nullptr;
    p->next = p->prev = nullptr;
    // A closed rail ends where it began, so the unchanged copy already lies in place.
    if (c.r1_closed)
        return p;
    double R0[3], T0[3], R1[3], T1[3];
    if (!nuxdrag_eval(c.r1, 0.0, R0, T0) || !nuxdrag_eval(c.r1, 1.0, R1, T1)) {
        nuxdrag_free(&p);
        return nullptr;
    }
    // The turn about R0 must come before the shift by R1 - R0. Profile 1 starts at R0, so that
    // point stays put in the turn and the shift then brings it onto rail 1's end.
    nuxdrag_turn(p, R0, T0, T1);
    const double D[3] = {R1[0] - R0[0], R1[1] - R0[1], R1[2] - R0[2]};
    nux_translate(p, D);
    if (c.r2) {
        double S1[3], E[3];
        if (!nuxdrag_eval(c.r2, 1.0, S1)) {
            nuxdrag_free(&p);
            return nullptr;
        }
        nuxdrag_far(p, c.p1_closed, E);
        // The distances are measured from R1, the fixed centre of both the scaling and the turn,
        // so the joint with rail 1 is kept. If the far end is 2 from R1 and rail 2 ends 3 away,
        // the factor is 1.5.
        const double want = std::sqrt(nuxdrag_d2(S1, R1)), have = std::sqrt(nuxdrag_d2(E, R1));
        if (!(have > NUX_tol_dist)) {
            nuxdrag_free(&p);
            return nullptr;
        }
        nux_scale(p, R1, want / have);
        // Scaling has moved the far end, so it is read again before the turn direction is taken.
        nuxdrag_far(p, c.p1_closed, E);
        const double from[3] = {E[0] - R1[0], E[1] - R1[1], E[2] - R1[2]};
        const double to[3] = {S1[0] - R1[0], S1[1] - R1[1], S1[2] - R1[2]};
        nuxdrag_turn(p, R1, from, to);
    }
    return p;
}

// Open rail 1 carried to the far end of profile 1, stretched and turned to
// reach the far end of profile 2.
NUX_SPLINE *nuxdrag_second_rail_open(const NuxdragCurves &c)
{
    // Same steps as in nuxdrag_second_profile with the roles exchanged: F1 is the fixed centre,
    // and the copy is shifted, scaled and turned until its end reaches F2. Profile 2 must
    // therefore exist before this is called.
    double F1[3], F2[3], R0[3];
    nuxdrag_far(c.p1, c.p1_closed, F1);
    nuxdrag_far(c.p2, c.p1_closed, F2);
    if (!nuxdrag_eval(c.r1, 0.0, R0))
        return nullptr;
    NUX_SPLINE *r = nux_bs_copy(c.r1, nullptr, nullptr);
    if (!r)
        return nullptr;
    r->next = r->prev = nullptr;
    const double D[3] = {F1[0] - R0[0], F1[1] - R0[1], F1[2] - R0[2]};
    nux_translate(r, D);
    double E[3];
    nuxdrag_eval(r, 1.0, E);
    const double want = std::sqrt(nuxdrag_d2(F2, F1)), have = std::sqrt(nuxdrag_d2(E, F1));
    if (!(have > NUX_tol_dist)) {
        nuxdrag_free(&r);
        return nullptr;
    }
    nux_scale(r, F1, want / have);
    nuxdrag_eval(r, 1.0, E);
    if (nuxdrag_d2(E, F2) > NUX_tol_dist2) {
        const double from[3] = {E[0] - F1[0], E[1] - F1[1], E[2] - F1[2]};
        const double to[3] = {F2[0] - F1[0], F2[1] - F1[1], F2[2] - F1[2]};
        nuxdrag_turn(r, F1, from, to);
    }
    return r;
}

// Closed rail 1 with an open profile: a copy of the rail (its weights
// kept, so a circular rail stays round) shifted by the profile's span D,
// its ends fixed and its other points fitted to the rail point plus D
// carried along rail 1's frames.
NUX_SPLINE *nuxdrag_second_rail_closed(const NuxdragCurves &c)
{
    double S[3], E[3];
    nuxdrag_ends(c.p1, S, E);
    const double D[3] = {E[0] - S[0], E[1] - S[1], E[2] - S[2]};
    const int rat = c.r1->rat ? 1 : 0;
    NUX_SPLINE *r = nux_bld_bskn(c.r1, 3, nullptr, nullptr, c.r1->ctype, rat, 0, NUX_tol_knot);
    if (!r)
        return nullptr;
    NUX_CNODE *q = r->node0, *p = c.r1->node0;
    for (int i = 0; i < c.r1->n + c.r1->m && p && q; ++i, p = p->next, q = q->next) {
        if (!p->Pw || !q->Pw)
            break;
        const double w = rat ? p->Pw[3] : 1.0;
        // With rat equal to -1 the stored coordinates are already multiplied by the weight, so
        // they are divided by it before D is added. In the other forms they are plain coordinates
        // and h is 1.
        const double h = c.r1->rat == -1 ? w : 1.0;
        for (int k = 0; k < 3; ++k)
            q->Pw[k] = p->Pw[k] / h + D[k];
        if (rat)
            q->Pw[3] = w;
    }
    nux_bs_changed(r, NUX_CHG_ALL);
    NuxdragFrame F0;
    if (!nuxdrag_frame(c, nullptr, 0.0, &F0)) {
        nuxdrag_free(&r);
        return nullptr;
    }
    // D is written once in the axes of the frame at 0 and rebuilt in each later frame, so it turns
    // with the rail. For a circular rail of radius 5 and a D of 1 outwards and 2 along the axis,
    // the targets lie on a circle of radius 6, raised by 2.
    const double d[3] = {nuxdrag_dot(D, F0.X), nuxdrag_dot(D, F0.Y), nuxdrag_dot(D, F0.Z)};
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(r, 0, &st);
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        nuxdrag_free(&r);
        return nullptr;
    }
    nux_mvls_con_bs_bnd(s, 0, 1, 1, &st);
    nux_mvls_fix(s, &st);
    const int nsp = nux_span_count(c.r1);
    // The vector keeps at least one entry, and a span count below 1 sets st, which skips both the
    // sampling and the solve.
    std::vector<double> brk(nsp > 0 ? (size_t)nsp + 1 : 1);
    if (st == 0 && (nsp < 1 || nux_span_vector(c.r1, brk.data()) < 0))
        st = 1;
    const int m = c.r1->m;
    for (int i = 0; st == 0 && i < nsp; ++i) {
        for (int j = 1; st == 0 && j <= m + 1; ++j) {
            // Each span gets m + 1 samples, the last one on its end breakpoint. For m = 3 they lie
            // at 1/4, 1/2, 3/4 and 1 of the span. The final sample falls on the fixed end of the
            // curve, the case nuxdrag_row_ok allows for.
            const double t = brk[i] + (brk[i + 1] - brk[i]) * j / (m + 1);
            NuxdragFrame F;
            if (!nuxdrag_frame(c, nullptr, t, &F)) {
                st = 1;
                break;
            }
            double P[3];
            for (int k = 0; k < 3; ++k)
                P[k] = F.O[k] + d[0] * F.X[k] + d[1] * F.Y[k] + d[2] * F.Z[k];
            nux_mvls_at_pt_s(s, P, 0, &t, 1.0, &st);
            nuxdrag_row_ok(&st);
        }
    }
    if (st == 0)
        nux_mvls_solve(s, &st);
    nux_mvls_db(&s, nullptr);
    if (st != 0) {
        nuxdrag_free(&r);
        return nullptr;
    }
    nux_bs_changed(r, NUX_CHG_ALL);
    return r;
}

// ---- the surface ----

// Coons sum Ru + Rv - B of compatible surfaces, in homogeneous form when
// rational; a new surface.
NUX_SURFACE *nuxdrag_coons_sum(NUX_SURFACE *Ru, NUX_SURFACE *Rv, NUX_SURFACE *B)
{
    // Testing Ru alone is enough because the three surfaces were made compatible. The switch to
    // homogeneous form changes the arguments in place, which suits nuxdrag_initial since it
    // deletes them afterwards.
    const bool rat = Ru->ratu || Ru->ratv;
    if (rat) {
        nux_srf_to_hom(Ru);
        nux_srf_to_hom(Rv);
        nux_srf_to_hom(B);
    }
    NUX_SURFACE *C = nux_srf_copy(Ru, nullptr);
    if (!C)
        return nullptr;
    const int len = C->dim + (rat ? 1 : 0);
    const NUX_SNODE *cv = Rv->node0, *cb = B->node0;
    for (NUX_SNODE *col = C->node0; col && cv && cb; col = col->unext, cv = cv->unext, cb = cb->unext) {
        const NUX_SNODE *nv = cv, *nb = cb;
        // The three control nets are walked in step, which relies on equal degrees and knots. Ru
        // and Rv each contribute the bilinear corner surface, so B is subtracted once.
        for (NUX_SNODE *n = col; n && nv && nb; n = n->vnext, nv = nv->vnext, nb = nb->vnext)
            for (int k = 0; k < len; ++k)
                n->Pw[k] += nv->Pw[k] - nb->Pw[k];
    }
    if (rat) {
        for (NUX_SNODE *col = C->node0; col; col = col->unext)
            for (NUX_SNODE *n = col; n; n = n->vnext)
                if (!(n->Pw[C->dim] > 0.0)) {
                    nuxdrag_free_srf(&C);
                    return nullptr;
                }
        nux_srf_to_real(C);
    }
    nux_srf_drop_derived(C);
    return C;
}

// The bilinearly blended Coons surface of the four boundary curves (u along
// the rails, v along the profiles).
NUX_SURFACE *nuxdrag_initial(const NuxdragCurves &c)
{
    // With rail and profile both closed there is no rail 2 and rail 1 bounds both sides. On a
    // closed rail profile 1 stands at both ends in u, so the surface closes on the same curve.
    NUX_SPLINE *r2 = c.r2 ? c.r2 : c.r1;
    NUX_SPLINE *p2 = c.r1_closed ? c.p1 : c.p2;
    double P00[3], P01[3], P10[3], P11[3];
    nuxdrag_ends(c.p1, P00, P01);
    nuxdrag_ends(p2, P10, P11);
    NUX_SURFACE *Ru = nux_srf_rule(c.r1, r2, 0.0, 1.0, 1);
    NUX_SURFACE *Rv = nux_srf_rule(c.p1, p2, 0.0, 1.0, 0);
    NUX_SURFACE *B = nux_srf_bilin(P00, P01, P10, P11);
    NUX_SURFACE *C = nullptr;
    int which = 0;
    // Three pairwise calls are made so that the rules and the corner surface end up with matching
    // nets. The calls take the addresses of the pointers, so the surfaces are used and deleted
    // only through these variables afterwards.
    if (Ru && Rv && B && nux_srf_compat(&Ru, &Rv, &which) == 0 && nux_srf_compat(&Ru, &B, &which) == 0 &&
        nux_srf_compat(&Rv, &B, &which) == 0)
        C = nuxdrag_coons_sum(Ru, Rv, B);
    nuxdrag_free_srf(&Ru);
    nuxdrag_free_srf(&Rv);
    nuxdrag_free_srf(&B);
    return C;
}

// Distinct breakpoints of a surface in u (dir 0) or v.
std::vector<double> nuxdrag_breaks(NUX_SURFACE *S, int dir)
{
    int nu = 0, nv = 0;
    // An empty result stands for failure. Values closer than NUX_tol_knot to the last one kept are
    // dropped, so no sampling interval has almost zero length.
    std::vector<double> out;
    if (nux_span2_count(S, &nu, &nv) < 0 || nu < 1 || nv < 1)
        return out;
    std::vector<double> u((size_t)nu + 1), v((size_t)nv + 1);
    if (nux_span2_vector(S, u.data(), v.data()) < 0)
        return out;
    for (double x : dir ? v : u)
        if (out.empty() || x > out.back() + NUX_tol_knot)
            out.push_back(x);
    return out;
}

// A copy of a with its control points blended (1 - h) a + h b, in
// homogeneous form when rational; a and b are compatible.
NUX_SPLINE *nuxdrag_blend(NUX_SPLINE *a, NUX_SPLINE *b, double h)
{
    NUX_SPLINE *r = nux_bs_copy(a, nullptr, nullptr);
    if (!r)
        return nullptr;
    r->next = r->prev = nullptr;
    const int d = r->dim;
    NUX_CNODE *q = b->node0, *p = r->node0;
    for (int i = 0; i < r->n + r->m && p && q; ++i, p = p->next, q = q->next) {
        if (!p->Pw || !q->Pw)
            break;
        if (r->rat == 1) {
            // Example: with wa = 1, wb = 3 and h = 0.5, W is 2 and the point becomes 0.25 a + 0.75
            // b, so the heavier point pulls harder. A plain average of coordinates would give
            // another curve.
            const double wa = p->Pw[d], wb = b->rat ? q->Pw[d] : 1.0, W = (1.0 - h) * wa + h * wb;
            for (int k = 0; k < d; ++k)
                p->Pw[k] = ((1.0 - h) * wa * p->Pw[k] + h * wb * q->Pw[k]) / W;
            p->Pw[d] = W;
        } else {
            for (int k = 0; k < d + (r->rat ? 1 : 0); ++k)
                p->Pw[k] = (1.0 - h) * p->Pw[k] + h * q->Pw[k];
        }
    }
    nux_bs_changed(r, NUX_CHG_ALL);
    return r;
}

// Pulls S (boundary fixed) onto the profiles carried along the rails.
int nuxdrag_fit(const NuxdragCurves &c, NUX_SURFACE *S)
{
    NUX_SPLINE *p2 = c.r1_closed ? c.p1 : c.p2;
    NuxdragFrame F0, F1;
    // Profile 1 is described by the frame at u = 0 and profile 2 by the frame at u = 1. Both are
    // carried from there into the frame at the sampled u, where they can be blended.
    if (!nuxdrag_frame(c, c.r2, 0.0, &F0) || !nuxdrag_frame(c, c.r2, 1.0, &F1))
        return -4;
    const std::vector<double> bu = nuxdrag_breaks(S, 0), bv = nuxdrag_breaks(S, 1);
    if (bu.size() < 2 || bv.size() < 2)
        return -5;
    int st = 0;
    NUX_MVLS *s = nux_mvls_ob(S, 0, &st);
    if (!s || st) {
        nux_mvls_db(&s, nullptr);
        return -5;
    }
    nux_mvls_con_srf_bnd_1(s, 0, 1, 1, 1, 1, &st);
    if (st == 0)
        nux_mvls_fix(s, &st);
    if (st != 0) {
        nux_mvls_db(&s, nullptr);
        return -5;
    }
    int code = 0;
    for (size_t i = 0; code == 0 && i + 1 < bu.size(); ++i) {
        for (int j = 1; code == 0 && j <= S->mu + 1; ++j) {
            // Each u span gets mu + 1 stations and each v span mv + 1 points, both including the
            // end breakpoint. Stations at u = 1 fall on the fixed boundary.
            const double u = bu[i] + (bu[i + 1] - bu[i]) * j / (S->mu + 1);
            NuxdragFrame F;
            if (!nuxdrag_frame(c, c.r2, u, &F)) {
                code = -1;
                break;
            }
            NUX_SPLINE *a = nux_bs_copy(c.p1, nullptr, nullptr), *b = nux_bs_copy(p2, nullptr, nullptr);
            NUX_SPLINE *mix = nullptr;
            // The blend factor 3u² - 2u³ is 0 at profile 1 and 1 at profile 2 with zero slope at
            // both, so the shape change starts and ends gently. At u = 0.25 it is 0.15625. The
            // maps work on fresh copies because they change the spline they are given.
            if (a && b && nuxdrag_map(a, F0, F) && nuxdrag_map(b, F1, F))
                mix = nuxdrag_blend(a, b, (3.0 - 2.0 * u) * u * u);
            nuxdrag_free(&a);
            nuxdrag_free(&b);
            if (!mix) {
                code = -5;
                break;
            }
            // A break in the inner loop leaves only that loop. The test of code ends the outer
            // loops, after mix has been deleted.
            for (size_t k = 0; code == 0 && k + 1 < bv.size(); ++k) {
                for (int l = 1; l <= S->mv + 1; ++l) {
                    const double uv[2] = {u, bv[k] + (bv[k + 1] - bv[k]) * l / (S->mv + 1)};
                    double P[3];
                    if (!nuxdrag_eval(mix, uv[1], P)) {
                        code = -5;
                        break;
                    }
                    nux_mvls_at_pt_s(s, P, 0, uv, 1.0, &st);
                    nuxdrag_row_ok(&st);
                    if (st != 0) {
                        code = -5;
                        break;
                    }
                }
            }
            nuxdrag_free(&mix);
        }
    }
    if (code == 0) {
        // The solution is written into S itself, so on a nonzero return S may be partly changed
        // and nuxdrag_piece deletes it.
        nux_mvls_solve(s, &st);
        if (st != 0)
            code = -5;
    }
    nux_mvls_db(&s, nullptr);
    return code;
}

// One piece from prepared input: the steps after the reversals.
int nuxdrag_piece(void *rail1, const double *range1, void *rail2, const double *range2, void *profile1,
                  void *profile2, NUX_SURFACE **out)
{
    // Each return below releases the curves made so far through the destructor of c.
    NuxdragCurves c;
    c.r1 = nuxdrag_spline(rail1, range1);
    if (!c.r1)
        return -3;
    // Closedness is tested after the cut to range, so a part of a closed rail counts as open and
    // may take a second profile.
    c.r1_closed = nux_q_bs_clsd(c.r1) != 0;
    if (c.r1_closed && !rail2 && !nuxdrag_axis(c.r1, c.A))
        return -3;
    c.p1 = nuxdrag_spline(profile1, nullptr);
    if (!c.p1)
        return -2;
    c.p1_closed = nux_q_bs_clsd(c.p1) != 0;
    if (profile2) {
        if (c.r1_closed)
            return -2;
        c.p2 = nuxdrag_spline(profile2, nullptr);
        if (!c.p2)
            return -2;
    }
    if (rail2) {
        c.r2 = nuxdrag_spline(rail2, range2);
        if (!c.r2)
            return -3;
    }
    double tol = 0.001;
    Nux_get_object_tolerance(&tol);
    int code = nuxdrag_orient(c, tol * tol);
    if (code != 0)
        return code;
    // Profile 2 has to come before rail 2, because an open second rail is fitted to the far ends
    // of both profiles. A rail 2 given by the caller is already oriented and is used to size the
    // derived profile.
    if (!c.p2) {
        c.p2 = nuxdrag_second_profile(c);
        if (!c.p2)
            return -2;
    }
    if (!c.r2 && !(c.r1_closed && c.p1_closed)) {
        c.r2 = c.r1_closed ? nuxdrag_second_rail_closed(c) : nuxdrag_second_rail_open(c);
        if (!c.r2)
            return -3;
    }
    for (NUX_SPLINE *bs : {c.r1, c.r2, c.p1, c.p2})
        if (bs)
            nux_bs_chv_ln01(bs);
    // Opposite curves need the same degree and knots, so that ruling between them and blending
    // them can pair control points one to one.
    if ((c.r2 && nux_bs_compat(c.r1, c.r2) != 0) || nux_bs_compat(c.p1, c.p2) != 0)
        return -5;
    // The end frames are tried before the surface is built, so that curves without a usable frame
    // give -4. F itself is not used further.
    NuxdragFrame F;
    if (!nuxdrag_frame(c, c.r2, 0.0, &F) || !nuxdrag_frame(c, c.r2, 1.0, &F))
        return -4;
    NUX_SURFACE *S = nuxdrag_initial(c);
    if (!S)
        return -5;
    // Degree 1 with a single span in one direction means just two rows of control points there,
    // both on the boundary. No free point is left for the fit, so the Coons surface is final.
    const bool bilinear = (S->mu == 1 && S->nu == 1) || (S->mv == 1 && S->nv == 1);
    if (!bilinear) {
        code = nuxdrag_fit(c, S);
        if (code != 0) {
            nuxdrag_free_srf(&S);
            return code;
        }
    }
    S->stype = 0;
    nux_srf_drop_derived(S);
    nux_set_poleuv(S);
    nux_set_formuv(S);
    *out = S;
    return 0;
}

// Appends piece b after a along u: degrees, rational form and v knots made
// to agree first. b is consumed.
bool nuxdrag_append(NUX_SURFACE *a, NUX_SURFACE **pb)
{
    NUX_SURFACE *b = *pb;
    const int mv = a->mv > b->mv ? a->mv : b->mv, mu = a->mu > b->mu ? a->mu : b->mu;
    // The v degree is raised first and then the u degree. Pieces of degree 3 by 2 and 2 by 3 both
    // become 3 by 3. The comparison afterwards catches a raise that did not take effect.
    nux_srf_up_mu_mv(a, a->mu, mv);
    nux_srf_up_mu_mv(b, b->mu, mv);
    nux_srf_up_mu_mv(a, mu, a->mv);
    nux_srf_up_mu_mv(b, mu, b->mv);
    if (a->mu != b->mu || a->mv != b->mv)
        return false;
    if (a->ratu || a->ratv || b->ratu || b->ratv) {
        nux_srf_to_rat(a);
        nux_srf_to_rat(b);
    }
    // Each surface receives the knots of the other, so both calls are needed. Unequal span counts
    // in v would leave control points along the joint without a partner.
    nux_refine_srf_v(a, b, NUX_tol_knot);
    nux_refine_srf_v(b, a, NUX_tol_knot);
    if (a->nv != b->nv)
        return false;
    nux_srf_mrg_u(a, pb);
    // A null *pb is the sign that the merge took b over. On false *pb still belongs to the caller,
    // and a may already carry a higher degree or extra knots.
    return *pb == nullptr;
}

} // namespace

extern "C" {

int nux_drag_profile_param(void *rail, void *profile, double *t)
{
    if (!t)
        return -1;
    void *mr = nullptr, *mp = nullptr;
    // The rail is passed as the first curve of the intersection, so s in a record is its
    // parameter. *t is written only when 0 is returned.
    void *cr = nuxdrag_curve_of(rail, &mr), *cp = nuxdrag_curve_of(profile, &mp);
    int res = -1;
    if (cr && cp) {
        double tol = 0.001;
        Nux_get_object_tolerance(&tol);
        NUX_XCC_HEADER *h = nux_bld_ccxh_eps(cr, cp, 2.0 * tol, nullptr);
        if (h) {
            int status = 0;
            nux_x_crv_crv_eps(h, &status);
            if (status == 0 && h->ccxd0) {
                if (nuxdrag_overlap_end(h->ccxd0)) {
                    res = -2;
                } else {
                    *t = h->ccxd0->s;
                    res = 0;
                }
            }
            // The intersection header goes before the temporary curves it was built from.
            nux_db_ccxh_eps(&h);
        }
    }
    if (mr)
        nux_delete(&mr);
    if (mp)
        nux_delete(&mp);
    return res;
}

} // extern "C"

extern "C" {

int nux_drag_piece(void *rail1, const double *range1, void *rail2, const double *range2, void *profile1,
                   void *profile2, void **surface)
{
    if (!surface)
        return -1;
    *surface = nullptr;
    if ((!rail1 && !rail2) || (!profile1 && !profile2))
        return -1;
    const bool swap_rails = !rail1, swap_profiles = !profile1;
    // A range belongs to its rail and moves with it. After this the lower-level code can count on
    // a first rail and a first profile.
    if (swap_rails) {
        rail1 = rail2;
        rail2 = nullptr;
        range1 = range2;
        range2 = nullptr;
    }
    if (swap_profiles) {
        profile1 = profile2;
        profile2 = nullptr;
    }
    NUX_SURFACE *S = nullptr;
    const int code = nuxdrag_piece(rail1, range1, rail2, range2, profile1, profile2, &S);
    if (code != 0)
        return code;
    // The lone rail was built as the side v = 0. Reversing v puts it at v = 1, the place of a rail
    // 2; profiles are treated alike in u.
    if (swap_rails)
        nux_srf_rev_dir_v(S);
    if (swap_profiles)
        nux_srf_rev_dir_u(S);
    *surface = S;
    return 0;
}

int Nux_constr_srf_drag(void *rail1, void *rail2, int count, void **profiles, void **result)
{
    if (!result)
        return -1;
    *result = nullptr;
    if (!profiles || count < 1 || count > NUX_DRAG_MAX_PROFILES)
        return -2;
    for (int i = 0; i < count; ++i)
        if (!profiles[i])
            return -2;
    if (!rail1 && !rail2)
        return -3;
    NUX_SURFACE *S = nullptr;
    int code = 0;
    if (count == 1) {
        void *piece = nullptr;
        code = nux_drag_piece(rail1, nullptr, rail2, nullptr, profiles[0], nullptr, &piece);
        S = static_cast<NUX_SURFACE *>(piece);
    } else {
        // Where each profile crosses each rail given.
        std::vector<double> t1((size_t)count), t2((size_t)count);
        for (int i = 0; i < count; ++i) {
            if (rail1 && (code = nux_drag_profile_param(rail1, profiles[i], &t1[(size_t)i])) != 0)
                return code;
            if (rail2 && (code = nux_drag_profile_param(rail2, profiles[i], &t2[(size_t)i])) != 0)
                return code;
        }
        // On a closed rail the first or last profile may sit on the seam
        // at the wrong end of the domain.
        void *lead = rail1 ? rail1 : rail2;
        std::vector<double> &t = rail1 ? t1 : t2;
        void *sp = nullptr;
        // Two profiles do not tell which way round the closed rail they run, so the seam is
        // corrected only from three upwards. t refers to the parameters on the leading rail.
        if (count > 2 && Nux_convert_to_bs(lead, &sp) >= 0 && sp) {
            NUX_SPLINE *bs = static_cast<NUX_SPLINE *>(sp);
            double dom[2];
            if (nux_q_bs_clsd(bs) && nux_domain(bs, dom) == 0) {
                const double e = std::fmax(dom[1] - dom[0], 1.0) * NUX_tol_knot;
                double &first = t.front(), &last = t.back();
                // With four or more profiles t[1] and t[2] are both inner ones, and their order
                // shows the direction. On [0, 1] the values 0, 0.7, 0.4, 0.1 run downwards, so the
                // first becomes 1. With three, t[2] is the last profile and may itself sit on the
                // seam, so rising order is assumed: 1, 0.3, 0.6 becomes 0, 0.3, 0.6.
                if (count >= 4 && t[2] < t[1]) {
                    if (std::fabs(first - dom[0]) <= e)
                        first = dom[1];
                    if (std::fabs(last - dom[1]) <= e)
                        last = dom[0];
                } else {
                    if (std::fabs(first - dom[1]) <= e)
                        first = dom[0];
                    if (std::fabs(last - dom[0]) <= e)
                        last = dom[1];
                }
            }
            nux_delete(&sp);
        } else if (sp) {
            nux_delete(&sp);
        }
        for (int i = 0; i + 1 < count; ++i) {
            // The two parameters may fall as well as rise, since nuxdrag_spline sorts them.
            // nuxdrag_orient then makes the cut rail run from profile i to profile i + 1, so that
            // successive pieces join in u.
            const double g1[2] = {t1[(size_t)i], t1[(size_t)i + 1]}, g2[2] = {t2[(size_t)i], t2[(size_t)i + 1]};
            void *piece = nullptr;
            const int pc = nux_drag_piece(rail1, rail1 ? g1 : nullptr, rail2, rail2 ? g2 : nullptr, profiles[i],
                                          profiles[i + 1], &piece);
            NUX_SURFACE *P = static_cast<NUX_SURFACE *>(piece);
            if (pc == 0 && !S) {
                S = P;
                continue;
            }
            if (pc == 0 && nuxdrag_append(S, &P))
                continue;
            // P is null when the piece failed, and still holds it when only the merge failed.
            nuxdrag_free_srf(&P);
            // Once a first piece exists a failure becomes 1 and the merged part is kept. Before
            // that the piece's own code is returned.
            code = S ? 1 : (pc != 0 ? pc : -5);
            break;
        }
    }
    if (code < 0 || !S) {
        nuxdrag_free_srf(&S);
        return code < 0 ? code : -5;
    }
    if (nux_q_G1(S)) {
        *result = S;
        return code;
    }
    void *obj = S;
    // The shell call gets the address of the pointer. Whatever it leaves there is still owned here
    // and is deleted, whether or not a shell was made.
    NUX_SHELL *sh = nux_shell_srf(&obj);
    if (obj)
        nux_delete(&obj);
    if (!sh)
        return -5;
    *result = sh;
    return code;
}

} // extern "C"
