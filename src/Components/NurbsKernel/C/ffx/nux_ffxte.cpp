/*
 * Turns the intersection points of a face pair into trimming edges: lines, circles and conics. The
 * nux_te_* entry points classify the two surfaces and derive a line, a conic centre or a cone
 * apex. For planes and cylinder pairs, the points in the pair's ring are then matched from starts
 * (i0 below 0) to the nearest end (i0 above 0). Shared cone rulings and circles are instead cut at
 * every ring point, keeping the pieces whose midpoint lies in both faces. Each piece gets a 3D
 * spline and one uv curve per face before it goes onto the two lists. The ring itself is only
 * read.
 */
#include "NurbsKernel/C/ffx/nux_ffxte.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_circle.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_uvcrv.h"
#include "NurbsKernel/C/ffx/nux_ffxana.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/nearest/nux_rmapole.h"
#include "NurbsKernel/C/nearest/nux_rmapull.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_ptonana.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/surfaces/nux_srfcrv.h"
#include "NurbsKernel/C/surfaces/nux_srfnorm.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Codes compared with nux_get_srf_type. Types 1 and 21 both count as planar, but their uv curves
// differ: 1 has constant derivatives and takes an affine map, while 21 is handled as a bilinear
// patch on which a straight 3D line may be curved in uv.
constexpr int kFfxtePlane = 1, kFfxteCylinder = 2, kFfxteCone = 3, kFfxtePlnquad = 21;

double ffxte_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void ffxte_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// Normalises in place. The negated test also catches NaN, and on false the vector is left as it
// was, so callers must test the result wherever a zero direction is possible.
bool ffxte_unit(double *a)
{
    const double l = std::sqrt(ffxte_dot(a, a));
    if (!(l > NUX_tol_mach10))
        return false;
    for (int k = 0; k < 3; ++k)
        a[k] /= l;
    return true;
}


// A null surface gets type 0 and so counts as not planar.
bool ffxte_planar(NUX_SURFACE *s)
{
    const int t = s ? nux_get_srf_type(s) : 0;
    return t == kFfxtePlane || t == kFfxtePlnquad;
}

// Copies the points into a vector so that they can be sorted and walked in nested loops without
// touching the links. The walk stops at a null link or back at the head, so it takes an open chain
// as well as a closed ring. The pointers are borrowed from the pair; a null pair or one without
// points gives an empty vector.
std::vector<NUX_FFXD *> ffxte_ring(const NUX_FAFBXD *pair)
{
    std::vector<NUX_FFXD *> out;
    if (NUX_FFXD *d = pair ? pair->ffxd0 : nullptr)
        do {
            out.push_back(d);
            d = d->next;
        } while (d && d != pair->ffxd0);
    return out;
}

// Largest distance of the points from the surface at their uvs, snapped:
// 0 below NUX_tol_mach10, at least NUX_tol_dist otherwise.
double ffxte_face_tol(NUX_SURFACE *s, const NUX_FFXD *S, const NUX_FFXD *E, int which)
{
    double t = 0.0;
    for (const NUX_FFXD *X : {S, E}) {
        double Q[3];
        if (nux_eval2_0(X->uv[which][0], X->uv[which][1], s, Q) < 0)
            return NUX_tol_dist;
        t = std::fmax(t, std::sqrt((Q[0] - X->P1[0]) * (Q[0] - X->P1[0]) + (Q[1] - X->P1[1]) * (Q[1] - X->P1[1]) +
                                   (Q[2] - X->P1[2]) * (Q[2] - X->P1[2])));
    }
    // Distances at rounding level count as exact. Anything larger is raised to at least
    // NUX_tol_dist, so an edge never carries a tolerance between zero and that value.
    if (t < NUX_tol_mach10)
        return 0.0;
    return t < NUX_tol_dist ? NUX_tol_dist : t;
}

// Exact pcurve of a spline lying on a plane surface (affine parameters).
NUX_SPLINE *ffxte_plane_pcurve(NUX_SURFACE *s, NUX_SPLINE *bs)
{
    double dom[4], P[3];
    NUX_PL_REC rec{};
    rec.srf = s;
    // A plane's first derivatives are the same everywhere, so the ones at the domain corner serve
    // as the two affine axes for the whole surface.
    if (nux_domain(s, dom) != 0 || nux_eval2_1(dom[0], dom[1], s, P, rec.X, rec.Y) < 0)
        return nullptr;
    int st = 0;
    NUX_SPLINE *pc = nux_pebs_ebs_pl(bs, &rec, &st);
    return st == 0 ? pc : nullptr;
}

// Accepts null, so cleanup loops can pass every curve of a half-built piece. The pointer comes in
// by value, so the caller's own copy still holds the old address and must not be used again.
void ffxte_free(NUX_SPLINE *bs)
{
    if (bs)
        nux_delete(&bs);
}

// Position of X along the line and whether it lies on it.
bool ffxte_on_line(const NUX_FFXD *X, const double *L, const double *d, double tol, double atol, double *s)
{
    // The direction d must be of unit length: a is then the position along the line, and ww - a *
    // a the squared distance from it. The position is written even when the answer is false.
    const double w[3] = {X->P1[0] - L[0], X->P1[1] - L[1], X->P1[2] - L[2]};
    const double ww = ffxte_dot(w, w), a = ffxte_dot(w, d);
    *s = a;
    // The distance allowed grows with the distance from L once that exceeds 1: with tol 0.001 and
    // a point 100 away, ww is 10000 and the point may lie 0.1 off the line. The second test drops
    // points whose own direction P2 runs against d, so the sign of d decides which points take
    // part.
    return ww - a * a <= std::fmax(1.0, ww) * tol * tol && ffxte_dot(X->P2, d) >= atol;
}

// Side values of a tangent ruling: fA's d, fB's e.
void ffxte_tangent_sides(int normal_sense, int flipA, int flipB, bool first_code, int *d, int *e)
{
    *d = ((normal_sense == 1) == (flipA != 0)) ? 2 : -2;
    *e = (first_code != (flipA == flipB)) ? *d : -*d;
}

// One tangent line through P along the direction of the ring's first
// point, unless the classifier's two points coincide.
void ffxte_tangent_line(NUX_FAFBXD *pair, const double *p1, const double *p2, int sA, int sB, NUX_TEDL **la,
                        NUX_TEDL **lb)
{
    const double dd[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    // Coincident classifier points mean there is no usable line of contact, and then nothing is
    // filed.
    if (ffxte_dot(dd, dd) <= NUX_tol_dist2 || !pair->ffxd0)
        return;
    // The direction comes from a ring point and not from p2 - p1, whose sign is arbitrary here.
    // Taken the wrong way round, it would make ffxte_on_line refuse the points.
    double D[3] = {pair->ffxd0->P2[0], pair->ffxd0->P2[1], pair->ffxd0->P2[2]};
    if (!ffxte_unit(D))
        return;
    // Along a tangent line both sides of the edge carry the same value, 2 or -2, and the gcon
    // argument is 1. Lines where the faces cross pass 0 and the opposed values 1 and -1.
    nux_tedls_linear(pair, p1, D, NUX_tol_dist, NUX_tol_parall, 1, sA, sA, sB, sB, la, lb);
}

// Two parallel lines p1 -> p2 (direction d1) and p3 -> p4 (d2), reversed
// when reverse is set.
void ffxte_two_lines(NUX_FAFBXD *pair, const double *p1, const double *d1, const double *p3, const double *d2,
                     bool reverse, double tol, NUX_TEDL **la, NUX_TEDL **lb)
{
    for (int i = 0; i < 2; ++i) {
        double D[3] = {(i ? d2 : d1)[0], (i ? d2 : d1)[1], (i ? d2 : d1)[2]};
        if (reverse)
            for (double &x : D)
                x = -x;
        // Each line is filed by itself, so a direction that cannot be normalised loses just its
        // own line. Sides are 1 and -1 on A and the reverse on B, which holds only if D runs the
        // right way; that is what reverse is for.
        if (ffxte_unit(D))
            nux_tedls_linear(pair, i ? p3 : p1, D, tol, NUX_tol_parall, 0, 1, -1, -1, 1, la, lb);
    }
}

// The circle template of a cylinder or cone: an iso-curve across the
// rulings, and which parameter (0 u, 1 v) runs around it.
NUX_SPLINE *ffxte_template(NUX_SURFACE *s, int cone_big_end, int *run)
{
    // The domain comes back as u start, v start, u end, v end, so dom[k] and dom[k + 2] bound
    // parameter k. The expressions with rule and run below rely on this order.
    double dom[4];
    if (nux_domain(s, dom) != 0)
        return nullptr;
    *run = s->mu == 2 ? 0 : 1;
    // Constant value of the ruling parameter: its first knot, or for a
    // cone the end where the larger circle lies.
    const int rule = 1 - *run;
    // On a cone the larger circle is needed because the other end may collapse to the apex.
    // ffxte_project shifts poles along the lines from the apex, and a pole lying on it has no such
    // line.
    const double x = cone_big_end ? dom[rule + 2] : dom[rule];
    return *run == 0 ? nux_bs_srf_v(x, s, nullptr) : nux_bs_srf_u(x, s, nullptr);
}

// A cone's larger circle lies at the far end of the ruling parameter?
bool ffxte_cone_big_far(NUX_SURFACE *s, const NUX_PRO_CNE *cn)
{
    double dom[4], P[3];
    if (nux_domain(s, dom) != 0)
        return true;
    // Degree 2 in u marks u as the direction around the surface, the same choice as in
    // ffxte_template. The two must agree, or the wrong end of the rulings is judged.
    const int run = s->mu == 2 ? 0 : 1, rule = 1 - run;
    double uv[2] = {dom[0], dom[1]};
    uv[rule] = dom[rule + 2];
    if (nux_eval2_0(uv[0], uv[1], s, P) < 0)
        return true;
    const double w[3] = {P[0] - cn->cen1[0], P[1] - cn->cen1[1], P[2] - cn->cen1[2]};
    const double h = ffxte_dot(w, cn->axis);
    // The point at the far end lies at cen1, where the radius is rad1, or one height away from it.
    // With height 10 a value of 0 gives true and one of -10 gives false; half the height separates
    // the two with room for rounding.
    return std::fabs(h) < 0.5 * cn->height;
}

// The template trimmed between S's and E's running coordinates (u or v on
// the ruled surface), running from S to E over [0, |duv|max].
NUX_SPLINE *ffxte_arc_of_template(NUX_SPLINE *tmpl, int run, const double *uvS, const double *uvE)
{
    const double a = uvS[run], b = uvE[run];
    // Equal running coordinates leave nothing to trim. A closed circle passes only because
    // ffxte_end_uvs has already moved its two ends a full period apart.
    if (std::fabs(b - a) <= NUX_tol_knot)
        return nullptr;
    // The trim takes its bounds in rising order, so the sense from S to E is lost here and
    // restored by the reversal below when a is above b.
    void *cut = nux_trim1(tmpl, std::fmin(a, b), std::fmax(a, b));
    if (!cut)
        return nullptr;
    NUX_SPLINE *arc = static_cast<NUX_SPLINE *>(cut);
    if (a > b)
        nux_bs_dir_rev(arc);
    // The new domain length is the larger of the two uv differences: from (0.2, 0) to (1.7, 0.5)
    // the arc runs over [0, 1.5]. For a circle, whose ruling coordinate stays constant, the
    // running coordinate thus moves at unit speed.
    const double len = std::fmax(std::fabs(uvE[0] - uvS[0]), std::fabs(uvE[1] - uvS[1]));
    nux_bs_chv_ln(arc, 0.0, len);
    return arc;
}

// The ruled surface's end uvs of a piece, fixed across the seam by the
// points' uv tangents.
void ffxte_end_uvs(NUX_SURFACE *s, const NUX_FFXD *S, const NUX_FFXD *E, int which, double *uvS, double *uvE)
{
    // The fix below changes its uv arguments, so it works on copies and the ring points keep their
    // values. In a point's uv array, entry which is the position on that face and entry 2 + which
    // the tangent there.
    for (int k = 0; k < 2; ++k) {
        uvS[k] = S->uv[which][k];
        uvE[k] = E->uv[which][k];
    }
    nux_srf_uv_fix(s, uvS, S->uv[2 + which], uvE, E->uv[2 + which]);
}

// The pcurve of a conic arc on its cylinder or cone, kept on the arc's own
// parameter: the arc is its template circle moved along the rulings, so
// the running coordinate is linear in t and the ruling coordinate affine in
// the point's height on the axis. A C1 cubic through exact values and
// t-derivatives at uniform knots, halved until within tol of the arc in
// space; null when it does not get there (a ruling that is not linear).
NUX_SPLINE *ffxte_ruled_pcurve(NUX_SURFACE *s, NUX_SPLINE *arc, int run, const double *axis, const double *uvS,
                               const double *uvE, double tol)
{
    double sd[4], ad[2];
    if (!axis || nux_domain(s, sd) != 0 || nux_domain(arc, ad) != 0 || !(ad[1] > ad[0]))
        return nullptr;
    const int rule = 1 - run;
    // Height on the axis of the ruling through uvS, at both of its ends.
    double uv0[2] = {uvS[0], uvS[1]}, uv1[2] = {uvS[0], uvS[1]}, X0[4], X1[4];
    uv0[rule] = sd[rule];
    uv1[rule] = sd[rule + 2];
    if (nux_eval2_0(uv0[0], uv0[1], s, X0) < 0 || nux_eval2_0(uv1[0], uv1[1], s, X1) < 0)
        return nullptr;
    const double D[3] = {X1[0] - X0[0], X1[1] - X0[1], X1[2] - X0[2]}, da = ffxte_dot(D, axis);
    // Without any height gain along the ruling the ruling coordinate cannot be found from the
    // height, and the division below would blow up.
    if (std::fabs(da) < NUX_tol_mach10)
        return nullptr;
    // Change of the ruling parameter per unit of height on the axis. With a ruling domain of [0,
    // 1] and da = 10, k is 0.1, so a point 2.5 above X0 gets the ruling coordinate 0.25.
    const double k = (sd[rule + 2] - sd[rule]) / da, len = ad[1] - ad[0];
    // Value and t-derivative of the pcurve at t.
    auto at = [&](double t, double *q, double *dq) {
        double P[4], T[4];
        if (nux_eval1_1(t, arc, P, T) < 0)
            return false;
        const double X[3] = {P[0] - X0[0], P[1] - X0[1], P[2] - X0[2]};
        q[run] = uvS[run] + (uvE[run] - uvS[run]) * (t - ad[0]) / len;
        dq[run] = (uvE[run] - uvS[run]) / len;
        q[rule] = sd[rule] + k * ffxte_dot(X, axis);
        dq[rule] = k * ffxte_dot(T, axis);
        return true;
    };
    // Only an error above tol leads to another round with twice the segments. A failed evaluation
    // ends the search at once, since a finer split would not cure it.
    for (int segs = 4; segs <= 1024; segs *= 2) {
        const double h = len / segs;
        std::vector<double> pts(2 * (2 * segs + 2)), kv;
        std::vector<double> q((size_t)(2 * (segs + 1))), dq(q.size());
        bool ok = true;
        // The last sample uses ad[1] itself, because ad[0] + segs * h can round to a value just
        // past the end of the arc.
        for (int i = 0; i <= segs && ok; ++i)
            ok = at(i == segs ? ad[1] : ad[0] + i * h, &q[2 * i], &dq[2 * i]);
        if (!ok)
            return nullptr;
        // The ends exactly at the pieces' end points.
        for (int c = 0; c < 2; ++c) {
            // Only the positions are replaced by the given end values; the derivatives stay.
            // Neighbouring pieces that share a ring point then also share its uv value exactly.
            q[c] = uvS[c];
            q[2 * segs + c] = uvE[c];
        }
        // Bezier segments P_i, P_i + h/3 P'_i, P_i+1 - h/3 P'_i+1, P_i+1;
        // the interior joints are implied by the double knots.
        for (int c = 0; c < 2; ++c) {
            pts[c] = q[c];
            for (int i = 0; i < segs; ++i) {
                pts[2 * (2 * i + 1) + c] = q[2 * i + c] + h / 3.0 * dq[2 * i + c];
                pts[2 * (2 * i + 2) + c] = q[2 * (i + 1) + c] - h / 3.0 * dq[2 * (i + 1) + c];
            }
            pts[2 * (2 * segs + 1) + c] = q[2 * segs + c];
        }
        kv.insert(kv.end(), 3, ad[0]);
        for (int i = 1; i < segs; ++i)
            kv.insert(kv.end(), 2, ad[0] + i * h);
        kv.insert(kv.end(), 3, ad[1]);
        int err = 0;
        // The count passed plus the degree gives the number of poles. With 4 segments there are 3
        // + 2 * 3 + 3 = 12 knots and 2 * 4 + 2 = 10 poles, and the count is 12 - 5 = 7, with 7 + 3
        // = 10.
        NUX_SPLINE *pc = nux_bs_array(3, (int)kv.size() - 5, kv.data(), 2, pts.data(), 2, 0, &err);
        if (!pc)
            return nullptr;
        double worst = 0.0;
        // The two curves are compared at the same t, not at nearest points, so the test also holds
        // the pcurve to the arc's parameter. The joints are skipped because values and derivatives
        // were set there from the arc.
        for (int i = 0; i < segs && ok; ++i)
            for (double f : {0.25, 0.5, 0.75}) {
                const double t = ad[0] + (i + f) * h;
                double uv[3], S[4], C[4];
                if (nux_eval1_0(t, pc, uv) < 0 || nux_eval2_0(uv[0], uv[1], s, S) < 0 || nux_eval1_0(t, arc, C) < 0) {
                    ok = false;
                    break;
                }
                worst = std::fmax(worst, std::hypot(S[0] - C[0], S[1] - C[1], S[2] - C[2]));
            }
        if (ok && worst <= tol) {
            nux_bs_changed(pc, NUX_CHG_DIM | NUX_CHG_FORM);
            return pc;
        }
        ffxte_free(pc);
        if (!ok)
            return nullptr;
    }
    return nullptr;
}

// Files one conic piece: the 3D arc arc (taken over), the pcurve on the
// ruled face A (straight for a circle) and on the plane B.
void ffxte_conic_piece(NUX_FAFBXD *pair, NUX_SPLINE *arc, bool circle, int run, const double *axis,
                       const double *uvS, const double *uvE, const NUX_FFXD *S, const NUX_FFXD *E, double tol,
                       NUX_TEDL **la, NUX_TEDL **lb, int *status)
{
    NUX_SURFACE *sa = nux_ffx_face_srf(pair->fA), *sb = nux_ffx_face_srf(pair->fB);
    double dom[2];
    nux_domain(arc, dom);
    nux_boxdel(arc);
    // A fitted pcurve follows its own parameter, not the arc's.
    NUX_SPLINE *pa = circle ? nux_bs_line_t2pt(dom[0], dom[1], uvS, uvE, 2)
                            : ffxte_ruled_pcurve(sa, arc, run, axis, uvS, uvE, tol);
    // The general pullback takes over when the ruled construction gives up, for instance on a
    // ruling that is not linear in height. A circle needs neither, since its uv curve is a
    // straight line.
    if (!pa && !circle)
        pa = nux_xff_ez_pe_fit(tol, sa, arc, status);
    double peB = 0.0;
    NUX_SPLINE *pb = nux_xff_pln_pcurve(sb, arc, tol, &peB, status);
    // The arc belongs to this function from the call on. If either uv curve is missing, all three
    // are released and the piece is dropped, so callers must not touch the arc afterwards in
    // either case.
    if (!pa || !pb) {
        for (NUX_SPLINE *x : {arc, pa, pb})
            ffxte_free(x);
        return;
    }
    // The 3D arc is built in closed form, hence the leading 0. On the plane, peB is 0 for the
    // affine map and tol for a fitted curve.
    const double tolA[2] = {0.0, tol}, tolB[2] = {0.0, peB};
    const int sA[2] = {1, -1}, sB[2] = {-1, 1};
    nux_ffx_tedl_pair(arc, pa, pb, tolA, tolB, 0, nux_ffxd_vid(S, 0), nux_ffxd_vid(E, 0), S->i1, E->i1, sA, sB, 0, la,
                      lb);
}

// Projects the control points of arc onto the plane (Q, m): along a
// (parallel: weights kept) or from the apex (central: a projective map, so
// each weight is scaled by the point's distance ratio); the ends are then
// put exactly on S and E.
bool ffxte_project(NUX_SPLINE *arc, const double *Q, const double *m, const double *a, const double *apex,
                   const double *PS, const double *PE)
{
    // The central projection gives each pole its own weight, so a polynomial arc has to become
    // rational before the loop starts. A parallel projection keeps weights and needs no such step.
    if (apex && !arc->rat)
        nux_bs_make_rat(arc);
    const int d = arc->dim, count = arc->n + arc->m;
    double k = 1.0;
    if (apex) {
        // k is the signed distance from the apex to the plane, measured along m. It is zero when
        // the plane passes through the apex; such a cut consists of rulings or a point and cannot
        // be projected to.
        const double qa[3] = {Q[0] - apex[0], Q[1] - apex[1], Q[2] - apex[2]};
        k = ffxte_dot(qa, m);
        if (std::fabs(k) < NUX_tol_mach10)
            return false;
    }
    NUX_CNODE *p = arc->node0;
    for (int i = 0; i < count && p; ++i, p = p->next) {
        if (!p->Pw)
            continue;
        double w = arc->rat ? p->Pw[d] : 1.0;
        // With rat equal to -1 the poles are stored multiplied by their weight. They are divided
        // here and multiplied by the new weight on writing, so the projection itself works on true
        // positions.
        const double h = arc->rat == -1 ? w : 1.0;
        double X[3] = {p->Pw[0] / h, p->Pw[1] / h, p->Pw[2] / h};
        double dir[3] = {a[0], a[1], a[2]};
        if (apex)
            for (int c = 0; c < 3; ++c)
                dir[c] = X[c] - apex[c];
        const double dm = ffxte_dot(dir, m);
        // The projection line runs parallel to the plane. Earlier poles may already have been
        // moved, so after a false return the arc is unusable and the caller has to free it.
        if (std::fabs(dm) < NUX_tol_mach10)
            return false;
        const double q[3] = {Q[0] - X[0], Q[1] - X[1], Q[2] - X[2]};
        // Share of dir that carries X onto the plane. With an apex, k = 2 and dm = 4 it is (2 - 4)
        // / 4 = -0.5: the pole goes to half its distance from the apex, and its weight is
        // multiplied by 4 / 2 = 2.
        const double f = ffxte_dot(q, m) / dm;
        for (int c = 0; c < 3; ++c)
            X[c] += f * dir[c];
        // The first and last poles are the curve's end points, so overwriting them removes the
        // rounding of the projection and joins the piece to its ring points.
        if (i == 0 || i == count - 1)
            for (int c = 0; c < 3; ++c)
                X[c] = (i == 0 ? PS : PE)[c];
        if (apex) {
            w *= dm / k;
            // The weight turns negative when the pole and the plane lie on opposite sides of the
            // apex as seen along m. Such an arc is refused rather than built with poles of mixed
            // sign.
            if (!(w > 0.0))
                return false;
        }
        const double h2 = arc->rat == -1 ? w : 1.0;
        for (int c = 0; c < 3; ++c)
            p->Pw[c] = X[c] * h2;
        if (arc->rat)
            p->Pw[d] = w;
    }
    // Poles and weights were written directly into the nodes, so the spline has to be told that
    // everything about it changed.
    nux_bs_changed(arc, NUX_CHG_ALL);
    return true;
}

// Conic pieces of a ruled face A against the plane B, walked about c.
void ffxte_conic_pieces(NUX_FAFBXD *pair, const double *c, double atol, double tol, const double *axis,
                        const double *apex, int cone_big_far, bool circle, NUX_TEDL **la, NUX_TEDL **lb,
                        int *status)
{
    NUX_SURFACE *sa = nux_ffx_face_srf(pair->fA), *sb = nux_ffx_face_srf(pair->fB);
    NUX_PRO_PLN *pl = static_cast<NUX_PRO_PLN *>(nux_get_srf_pro(sb, status));
    const std::vector<NUX_FFXD *> ring = ffxte_ring(pair);
    if (!pl || ring.empty())
        return;
    // The conic's normal: the plane's, turned so that the first point runs
    // positively about it.
    double n[3] = {pl->normal[0], pl->normal[1], pl->normal[2]};
    if (!ffxte_unit(n))
        return;
    {
        const NUX_FFXD *F = ring.front();
        const double r[3] = {F->P1[0] - c[0], F->P1[1] - c[1], F->P1[2] - c[2]};
        double x[3];
        ffxte_cross(r, F->P2, x);
        // Angles in the walk grow about n. With the normal the other way round, each start would
        // be matched to the end lying behind it, and the pieces would cover the parts of the conic
        // outside the faces.
        if (ffxte_dot(x, n) < 0.0)
            for (double &k : n)
                k = -k;
    }
    int run = 0;
    // One template serves all pieces. Every piece trims its own arc from it, so it has to live
    // until the loop is over and is then freed once.
    NUX_SPLINE *tmpl = ffxte_template(sa, cone_big_far, &run);
    if (!tmpl)
        return;
    for (NUX_FFXD *S : ring) {
        if (S->i0 >= 0)
            continue;
        NUX_FFXD *E = nullptr;
        double a1 = 0.0;
        // The walk gives -1 when the start lies at the centre, 0 when the start is off this conic
        // or has no end, and 1 with the end in E. The first stops the whole loop; the second skips
        // just this start.
        const int walk = nux_xff_cpl_walk(S, c, n, atol, pair, &E, &a1);
        if (walk < 0)
            break; // a start at the centre: no conic to walk
        if (walk == 0)
            continue;
        double uvS[2], uvE[2];
        ffxte_end_uvs(sa, S, E, 0, uvS, uvE);
        NUX_SPLINE *arc = ffxte_arc_of_template(tmpl, run, uvS, uvE);
        if (!arc)
            continue;
        // A null apex selects the parallel projection along the axis, as used for cylinders. With
        // an apex the poles move along the cone's rulings and the axis argument has no effect.
        if (!ffxte_project(arc, pl->origin, pl->normal, axis, apex, S->P1, E->P1)) {
            ffxte_free(arc);
            continue;
        }
        ffxte_conic_piece(pair, arc, circle, run, axis, uvS, uvE, S, E, tol, la, lb, status);
        // A nonzero status ends the walk, but pieces filed before it stay on the lists.
        if (status && *status)
            break;
    }
    ffxte_free(tmpl);
}

// Status and both lists cleared; the pair's surfaces when it has data.
bool ffxte_begin(NUX_FAFBXD *pair, NUX_TEDL **la, NUX_TEDL **lb, int *st, NUX_SURFACE **sa, NUX_SURFACE **sb)
{
    *st = 0;
    if (!la || !lb)
        return false;
    *la = *lb = nullptr;
    // The lists are already null at this point, so a pair without points gives empty lists and
    // status 0 rather than an error.
    if (!pair || !pair->ffxd0)
        return false;
    *sa = nux_ffx_face_srf(pair->fA);
    *sb = nux_ffx_face_srf(pair->fB);
    return *sa && *sb;
}

// ---- cones: rulings and coaxial circles ----

struct FfxteCone {
    // The axis points from the apex towards the larger circle, so heights measured along it from
    // the apex are positive on the cone's own side. The sine and tangent belong to the angle
    // between the axis and a ruling.
    double apex[3], axis[3];
    double sin_a, tan_a;
};

bool ffxte_cone(const NUX_PRO_CNE *cn, FfxteCone *k)
{
    // Requires rad1 above rad0 and a positive height. Equal radii would divide by zero in the apex
    // distance, and the negated tests turn NaN away as well.
    if (!cn || !(cn->rad1 - cn->rad0 > 0.0) || !(cn->height > 0.0))
        return false;
    // Distance from cen1 back to the apex, by similar triangles. With rad1 = 3, rad0 = 1 and
    // height 4 it is 3 * 4 / 2 = 6, the tangent is 0.5 and the sine 3 / sqrt(45), about 0.447.
    const double far = cn->rad1 * cn->height / (cn->rad1 - cn->rad0);
    for (int i = 0; i < 3; ++i) {
        k->apex[i] = cn->cen1[i] - far * cn->axis[i];
        k->axis[i] = cn->axis[i];
    }
    k->tan_a = (cn->rad1 - cn->rad0) / cn->height;
    k->sin_a = cn->rad1 / std::sqrt(far * far + cn->rad1 * cn->rad1);
    return true;
}

// Two unit vectors completing axis to a frame.
void ffxte_frame(const double *axis, double *e1, double *e2)
{
    // The helper is the x axis unless the given axis lies close to it, then the y axis. The cross
    // product therefore stays well away from zero and its normalisation cannot fail for a unit
    // axis.
    const double t[3] = {std::fabs(axis[0]) < 0.9 ? 1.0 : 0.0, std::fabs(axis[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    ffxte_cross(axis, t, e1);
    ffxte_unit(e1);
    ffxte_cross(axis, e1, e2);
}

double ffxte_angle_about(const double *P, const double *origin, const double *e1, const double *e2)
{
    const double w[3] = {P[0] - origin[0], P[1] - origin[1], P[2] - origin[2]};
    // Measured from e1 towards e2 and brought into [0, 2 pi), so that the values can be sorted. A
    // point just before e1 gets a value near 2 pi, not a small negative one.
    double a = std::atan2(ffxte_dot(w, e2), ffxte_dot(w, e1));
    if (a < 0.0)
        a += 6.283185307179586;
    return a;
}

// uv of P on a face's surface strictly or on its boundary inside the face.
bool ffxte_in_face(void *face, const double *P, double tol)
{
    NUX_SURFACE *s = nux_ffx_face_srf(face);
    double u = 0.0, v = 0.0;
    int err = 0;
    // A point that is not on the surface within tol is outside the face. The callers rely on this
    // to discard midpoints that have left the surface altogether.
    if (!s || !nux_pt_on_srf(s, P, &u, &v, tol, &err) || err)
        return false;
    int doubt = 0;
    return nux_bnd_active(u, v, static_cast<NUX_FACE *>(face)->ob, &doubt) != 0;
}

// Pushes the piece from a to b (lines in 3D and in both uv spaces) with its
// end data.
void ffxte_push_piece(NUX_FAFBXD *pair, const NUX_FFXD *a, const NUX_FFXD *b, NUX_SPLINE *bs, NUX_SPLINE *pa,
                      NUX_SPLINE *pb, NUX_FFXDL **pieces)
{
    int t0 = 0, t1 = 0, lhs = 1, rhs = -1, tan = 0, st = 0;
    // The starting values 1 and -1 for the sides hold wherever the call leaves them alone. A zero
    // return with a nonzero status clears only the two end values; the piece is still added.
    if (!nux_xff_spx_data(bs, static_cast<NUX_FACE *>(pair->fA), static_cast<NUX_FACE *>(pair->fB), &t0, &t1, &lhs,
                          &rhs, &tan, &st) &&
        st) {
        t0 = t1 = 0;
    }
    nux_ffxdl_add_bs(bs, pa, pb, nux_ffxd_vid(a, 0), nux_ffxd_vid(b, 0), t0, t1, lhs, rhs, 0, 0.0, 0.0, 0.0, pieces);
}

// Straight pieces along the cone's rulings between consecutive points.
void ffxte_ruling_pieces(NUX_FAFBXD *pair, const FfxteCone &k, double tol, bool reorder, NUX_TEDL **la,
                         NUX_TEDL **lb)
{
    std::vector<NUX_FFXD *> pts = ffxte_ring(pair);
    double e1[3], e2[3];
    ffxte_frame(k.axis, e1, e2);
    std::vector<std::pair<double, NUX_FFXD *>> keyed;
    // All ring points are taken here, whatever their i0. Which stretches belong to the result is
    // decided later by the midpoint test, not by start and end marks.
    for (NUX_FFXD *d : pts)
        keyed.push_back({ffxte_angle_about(d->P1, k.apex, e1, e2), d});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<double, NUX_FFXD *> &x, const std::pair<double, NUX_FFXD *> &y) {
                         return x.first < y.first;
                     });
    // Runs on one ruling go by their place along the axis.
    for (size_t i = 0; i < keyed.size();) {
        size_t j = i + 1;
        // Points of one ruling differ in angle by rounding, so the first sort can leave them out
        // of order along the line. Neighbours closer than tol are gathered as one run and sorted
        // again by height above the apex.
        while (j < keyed.size() && keyed[j].first - keyed[j - 1].first < tol)
            ++j;
        std::stable_sort(keyed.begin() + (std::ptrdiff_t)i, keyed.begin() + (std::ptrdiff_t)j,
                         [&](const std::pair<double, NUX_FFXD *> &x, const std::pair<double, NUX_FFXD *> &y) {
                             const double wx[3] = {x.second->P1[0] - k.apex[0], x.second->P1[1] - k.apex[1],
                                                   x.second->P1[2] - k.apex[2]};
                             const double wy[3] = {y.second->P1[0] - k.apex[0], y.second->P1[1] - k.apex[1],
                                                   y.second->P1[2] - k.apex[2]};
                             return ffxte_dot(wx, k.axis) < ffxte_dot(wy, k.axis);
                         });
        i = j;
    }
    const bool same = nux_ffx_face_flip(pair->fA) == nux_ffx_face_flip(pair->fB);
    NUX_FFXDL *pieces = nullptr;
    // Consecutive entries may also belong to two different rulings. The midpoint of such a pair
    // normally lies inside the cone, off its surface, and the face test below rejects it together
    // with stretches outside the trimmed faces.
    for (size_t i = 0; i + 1 < keyed.size(); ++i) {
        NUX_FFXD *a = keyed[i].second, *b = keyed[i + 1].second;
        const double M[3] = {0.5 * (a->P1[0] + b->P1[0]), 0.5 * (a->P1[1] + b->P1[1]), 0.5 * (a->P1[2] + b->P1[2])};
        if (!ffxte_in_face(pair->fA, M, tol) || !ffxte_in_face(pair->fB, M, tol))
            continue;
        NUX_XFFPT xa{nullptr, {a->P1[0], a->P1[1], a->P1[2]}, {a->P2[0], a->P2[1], a->P2[2]}};
        NUX_XFFPT xb{nullptr, {b->P1[0], b->P1[1], b->P1[2]}, {b->P2[0], b->P2[1], b->P2[2]}};
        NUX_XFFPT *f = nullptr, *g = nullptr;
        // The check decides which of the two points starts the piece, given their directions and
        // whether the faces are flipped alike. It returns pointers to the local copies, which are
        // mapped back to the ring points below.
        nux_xff_dir_chk(same ? 1 : 0, &xa, &xb, &f, &g);
        const NUX_FFXD *S = f == &xa ? a : b, *E = f == &xa ? b : a;
        NUX_SPLINE *bs = nux_bs_line_2pt(S->P1, E->P1, 3);
        NUX_SPLINE *pa = nux_bs_line_2pt(S->uv[0], E->uv[0], 2);
        NUX_SPLINE *pb = nux_bs_line_2pt(S->uv[1], E->uv[1], 2);
        if (!bs || !pa || !pb) {
            for (NUX_SPLINE *x : {bs, pa, pb})
                ffxte_free(x);
            continue;
        }
        ffxte_push_piece(pair, S, E, bs, pa, pb, &pieces);
    }
    if (reorder)
        pieces = nux_ffxdl_reorder(pieces);
    nux_ffxdl_to_tedl(&pieces, la, lb);
}

// uv of P on a cone and its uv tangent along T, seam-fixed as a start
// (end 0) or an end (end 1) of a piece.
bool ffxte_cone_uv(NUX_SURFACE *s, const double *P, const double *T, double *uv)
{
    int err = 0;
    uv[0] = uv[1] = 0.0;
    return nux_pnt_on_cne(s, P, &uv[0], &uv[1], NUX_tol_dist, &err) && !err && T;
}

// Circle pieces of coaxial cones between consecutive points about the axis.
void ffxte_circle_pieces(NUX_FAFBXD *pair, const FfxteCone &k, double tol, NUX_TEDL **la, NUX_TEDL **lb)
{
    std::vector<NUX_FFXD *> pts = ffxte_ring(pair);
    if (pts.empty())
        return;
    double e1[3], e2[3];
    ffxte_frame(k.axis, e1, e2);
    std::stable_sort(pts.begin(), pts.end(), [&](const NUX_FFXD *x, const NUX_FFXD *y) {
        return ffxte_angle_about(x->P1, k.apex, e1, e2) < ffxte_angle_about(y->P1, k.apex, e1, e2);
    });
    const NUX_FFXD *F = pts.front();
    const double w[3] = {F->P1[0] - k.apex[0], F->P1[1] - k.apex[1], F->P1[2] - k.apex[2]};
    const double h = ffxte_dot(w, k.axis);
    // Height, centre and radius come from the first point alone, so the points are taken to lie on
    // one circle. A point 5 from the apex at height 4 gives a radius of sqrt(25 - 16) = 3.
    const double C[3] = {k.apex[0] + h * k.axis[0], k.apex[1] + h * k.axis[1], k.apex[2] + h * k.axis[2]};
    const double r = std::sqrt(std::fmax(ffxte_dot(w, w) - h * h, 0.0));
    // A circle this small is the apex itself, with no arc to build.
    if (!(r > NUX_tol_dist))
        return;
    double x0[3] = {F->P1[0] - C[0], F->P1[1] - C[1], F->P1[2] - C[2]}, y0[3];
    ffxte_unit(x0);
    ffxte_cross(k.axis, x0, y0);
    std::vector<double> ang;
    for (const NUX_FFXD *d : pts)
        ang.push_back(ffxte_angle_about(d->P1, C, x0, y0));
    // Rounding could place the first point just below 2 pi instead of at 0, which would make the
    // first sweep negative.
    ang.front() = 0.0;
    // The first point is repeated at 2 pi to close the circle. Three points thus give three arcs,
    // and a single point gives the full circle from and to itself.
    pts.push_back(pts.front());
    ang.push_back(6.283185307179586);
    NUX_SURFACE *sa = nux_ffx_face_srf(pair->fA), *sb = nux_ffx_face_srf(pair->fB);
    NUX_FFXDL *pieces = nullptr;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const NUX_FFXD *S = pts[i], *E = pts[i + 1];
        // The arc length is tested rather than the angle, so coinciding points leave no piece
        // whatever the radius.
        if (!(r * (ang[i + 1] - ang[i]) > NUX_tol_dist))
            continue;
        NUX_SPLINE *arc = nux_bs_carc_ang_3d(C, k.axis, r, S->P1, 0.0, ang[i + 1] - ang[i]);
        if (!arc)
            continue;
        double dom[2], M[3], T0[3], T1[3], P0[3], P1[3];
        nux_domain(arc, dom);
        nux_eval1_0(0.5 * (dom[0] + dom[1]), arc, M);
        nux_eval1_1(dom[0], arc, P0, T0);
        nux_evalb1_1(dom[1], arc, P1, T1);
        // The arc is kept or dropped as a whole by its midpoint. This suffices as long as every
        // crossing with a face boundary is among the ring points, since an arc between neighbours
        // is then inside or outside throughout.
        if (!ffxte_in_face(pair->fA, M, tol) || !ffxte_in_face(pair->fB, M, tol)) {
            ffxte_free(arc);
            continue;
        }
        NUX_SPLINE *pc[2] = {nullptr, nullptr};
        for (int f = 0; f < 2; ++f) {
            NUX_SURFACE *s = f ? sb : sa;
            double uvS[2], uvE[2], dS[2], dE[2];
            if (!ffxte_cone_uv(s, P0, T0, uvS) || !ffxte_cone_uv(s, P1, T1, uvE))
                break;
            // The uv direction of the arc at each end, from a small step.
            for (int e = 0; e < 2; ++e) {
                const double *P = e ? P1 : P0, *T = e ? T1 : T0;
                // Dividing by the tangent's length makes this a fixed step in space, independent
                // of the arc's parameter speed. On a circle of radius 1 a step of 1e-6 leaves the
                // curve by only about 5e-13, so the point still projects onto the cone.
                const double l = std::sqrt(ffxte_dot(T, T)), hstep = 1e-6;
                const double Q[3] = {P[0] + hstep * T[0] / l, P[1] + hstep * T[1] / l, P[2] + hstep * T[2] / l};
                double uq[2];
                double *uv = e ? uvE : uvS, *d = e ? dE : dS;
                if (!ffxte_cone_uv(s, Q, T, uq)) {
                    // No direction could be found at this end, so the seam fix gets a zero vector
                    // instead of an unset one.
                    d[0] = d[1] = 0.0;
                    continue;
                }
                d[0] = uq[0] - uv[0];
                d[1] = uq[1] - uv[1];
            }
            // A point on the seam has two possible running coordinates. The direction at each end
            // tells which one belongs to this arc; without it the straight uv line could run the
            // wrong way around the cone.
            nux_srf_uv_fix(s, uvS, dS, uvE, dE);
            pc[f] = nux_bs_line_t2pt(dom[0], dom[1], uvS, uvE, 2);
        }
        // A break in the loop above leaves the remaining entries null, so one test covers a
        // failure on either face.
        if (!pc[0] || !pc[1]) {
            for (NUX_SPLINE *x : {arc, pc[0], pc[1]})
                ffxte_free(x);
            continue;
        }
        ffxte_push_piece(pair, S, E, arc, pc[0], pc[1], &pieces);
    }
    pieces = nux_ffxdl_reorder(pieces);
    nux_ffxdl_to_tedl(&pieces, la, lb);
}

} // namespace

extern "C" {

// Files one straight piece between two ring points. It applies no direction or order test of its
// own, which nux_tedls_linear does beforehand. Pieces shorter than NUX_tol_dist are dropped
// silently, as are those for which one of the three curves cannot be built.
void nux_tedl_ffxd_lin(const NUX_FFXD *S, const NUX_FFXD *E, int gcon, int lhsA, int rhsA, int lhsB, int rhsB,
                       NUX_FAFBXD *pair, NUX_TEDL **listA, NUX_TEDL **listB)
{
    if (!S || !E || !pair || !listA || !listB)
        return;
    NUX_SURFACE *sa = nux_ffx_face_srf(pair->fA), *sb = nux_ffx_face_srf(pair->fB);
    if (!sa || !sb)
        return;
    const double len = std::sqrt((E->P1[0] - S->P1[0]) * (E->P1[0] - S->P1[0]) +
                                 (E->P1[1] - S->P1[1]) * (E->P1[1] - S->P1[1]) +
                                 (E->P1[2] - S->P1[2]) * (E->P1[2] - S->P1[2]));
    if (len < NUX_tol_dist)
        return;
    const double tA = ffxte_face_tol(sa, S, E, 0), tB = ffxte_face_tol(sb, S, E, 1);
    // The line is parametrised by its length, and both uv curves get the same domain [0, len], so
    // equal parameters belong together on all three.
    NUX_SPLINE *bs = nux_bs_line_t2pt(0.0, len, S->P1, E->P1, 3);
    NUX_SPLINE *pc[2] = {nullptr, nullptr};
    for (int f = 0; f < 2 && bs; ++f) {
        NUX_SURFACE *s = f ? sb : sa;
        if (nux_get_srf_type(s) == kFfxtePlnquad) {
            pc[f] = nux_pcrv_lin_plnq(s, S->P1, E->P1, 0.0, len, S->uv[f], E->uv[f]);
        } else {
            pc[f] = nux_bs_line_t2pt(0.0, len, S->uv[f], E->uv[f], 2);
        }
    }
    if (!bs || !pc[0] || !pc[1]) {
        for (NUX_SPLINE *x : {bs, pc[0], pc[1]})
            ffxte_free(x);
        return;
    }
    // The tolerance is measured at the two ends, each against its own face, and given to both
    // entries of the pair.
    const double tolA[2] = {tA, tA}, tolB[2] = {tB, tB};
    const int sA[2] = {lhsA, rhsA}, sB[2] = {lhsB, rhsB};
    nux_ffx_tedl_pair(bs, pc[0], pc[1], tolA, tolB, gcon, nux_ffxd_vid(S, 0), nux_ffxd_vid(E, 0), S->i1, E->i1, sA,
                      sB, 0, listA, listB);
}

// Matches each start on the line with the nearest end further along it. Starts at 0 and 5 with
// ends at 3 and 8 give the pieces 0 to 3 and 5 to 8. The direction d must be a unit vector, since
// positions along it are compared with NUX_tol_dist. A start without an end ahead files nothing.
void nux_tedls_linear(NUX_FAFBXD *pair, const double *L, const double *d, double tol, double atol, int gcon,
                      int lhsA, int rhsA, int lhsB, int rhsB, NUX_TEDL **listA, NUX_TEDL **listB)
{
    if (!pair || !L || !d)
        return;
    const std::vector<NUX_FFXD *> ring = ffxte_ring(pair);
    for (NUX_FFXD *S : ring) {
        double s0 = 0.0;
        if (S->i0 >= 0 || !ffxte_on_line(S, L, d, tol, atol, &s0))
            continue;
        NUX_FFXD *E = nullptr;
        double best = 0.0;
        for (NUX_FFXD *X : ring) {
            double s = 0.0;
            if (X == S || X->i0 < 1 || !ffxte_on_line(X, L, d, tol, atol, &s) || !(s > s0 + NUX_tol_dist))
                continue;
            if (!E || s < best) {
                E = X;
                best = s;
            }
        }
        if (E)
            nux_tedl_ffxd_lin(S, E, gcon, lhsA, rhsA, lhsB, rhsB, pair, listA, listB);
    }
}

// Tells whether a point and its direction lie in the plane of a conic, and its angle there in [0,
// 2 pi). The vectors u, v and n must be orthonormal. The angle is written only when the answer is
// 1 and may be null if it is not wanted.
int nux_q_ffxd_on_cpl(const NUX_FFXD *X, const double *c, const double *u, const double *v, const double *n,
                      double dt, double atol, double *angle)
{
    if (!X)
        return 0;
    const double w[3] = {X->P1[0] - c[0], X->P1[1] - c[1], X->P1[2] - c[2]};
    if (std::fabs(ffxte_dot(w, n)) > dt || std::fabs(ffxte_dot(X->P2, n)) > atol)
        return 0;
    const double x = ffxte_dot(w, u), y = ffxte_dot(w, v);
    // At the centre the angle has no meaning, so a point there counts as not on the conic.
    if (x * x + y * y < dt * dt)
        return 0;
    double a = std::atan2(y, x);
    if (a < 0.0)
        a += 6.283185307179586;
    if (angle)
        *angle = a;
    return 1;
}

// Picks the end with the smallest positive angle. The frame has to be built with u pointing at S,
// as nux_xff_cpl_walk does, so that the angle is the sweep from S.
NUX_FFXD *nux_xff_f_end_cpl(const NUX_FFXD *S, const double *c, const double *u, const double *v, const double *n,
                            double dt, double atol, NUX_FAFBXD *pair, double *angle)
{
    NUX_FFXD *best = nullptr;
    double best_a = 0.0;
    for (NUX_FFXD *X : ffxte_ring(pair)) {
        double a = 0.0;
        if (X == S || X->i0 <= 0 || !nux_q_ffxd_on_cpl(X, c, u, v, n, dt, atol, &a))
            continue;
        // An end with the vertex id of the start is one full turn away, not zero. It therefore
        // wins only when no other end comes first: against an end at 1.2 it loses, and alone it
        // gives a closed conic.
        if (nux_ffxd_vid(X, 0) == nux_ffxd_vid(S, 0))
            a = 6.283185307179586; // the conic closes on itself
        else if (!(a > 0.0))
            continue;
        if (!best || a < best_a) {
            best = X;
            best_a = a;
        }
    }
    if (best && angle)
        *angle = best_a;
    return best;
}

// The uv curve of a straight 3D line on a bilinear patch, as a rational quadratic. With a and b
// the uv fractions, the patch is n00 + a U + b V + ab W, where W vanishes for a parallelogram.
// Holding it in the plane through the line with normal m gives a al + b be + ab ga = de. This is a
// hyperbola in uv, or a line when ga is 0.
NUX_SPLINE *nux_pcrv_lin_plnq(NUX_SURFACE *srf, const double *S, const double *E, double t0, double t1,
                              const double *uvS, const double *uvE)
{
    double dom[4];
    // Only patches of degree 1 in both directions are taken, as the four corner nodes are read as
    // the whole surface.
    if (!srf || !S || !E || !uvS || !uvE || srf->mu != 1 || srf->mv != 1 || nux_domain(srf, dom) != 0)
        return nullptr;
    const NUX_SNODE *n00 = srf->node0, *n10 = n00 ? n00->unext : nullptr, *n01 = n00 ? n00->vnext : nullptr;
    const NUX_SNODE *n11 = n10 ? n10->vnext : nullptr;
    if (!n10 || !n01 || !n11)
        return nullptr;
    const double du = dom[2] - dom[0], dv = dom[3] - dom[1];
    double U[3], V[3], W[3], N[3], P[3], m[3];
    for (int k = 0; k < 3; ++k) {
        U[k] = n10->Pw[k] - n00->Pw[k];
        V[k] = n01->Pw[k] - n00->Pw[k];
        W[k] = (n11->Pw[k] - n01->Pw[k]) - U[k];
    }
    const double a0 = (uvS[0] - dom[0]) / du, a1 = (uvE[0] - dom[0]) / du;
    const double b0 = (uvS[1] - dom[1]) / dv, b1 = (uvE[1] - dom[1]) / dv;
    if (nux_eval_srf_0_n(0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3]), srf, P, N) < 0)
        return nullptr;
    const double SE[3] = {S[0] - E[0], S[1] - E[1], S[2] - E[2]};
    ffxte_cross(N, SE, m);
    const double SP[3] = {S[0] - n00->Pw[0], S[1] - n00->Pw[1], S[2] - n00->Pw[2]};
    const double al = ffxte_dot(U, m), be = ffxte_dot(V, m), ga = ffxte_dot(W, m), de = ffxte_dot(SP, m);
    // Solved for b, the equation has the denominator be + ga * a. H, F and G are its values at the
    // start, the middle and the end. They must share one sign, since a zero between the ends would
    // send the curve to infinity.
    double H = be + ga * a0, F = be + ga * 0.5 * (a0 + a1), G = be + ga * a1;
    if (H < 0.0) {
        H = -H;
        F = -F;
        G = -G;
    }
    // The same three denominators with the roles of u and v exchanged, for the equation solved for
    // a.
    double L = al + ga * b0, K = al + ga * 0.5 * (b0 + b1), M = al + ga * b1;
    if (L < 0.0) {
        L = -L;
        K = -K;
        M = -M;
    }
    const bool u_ok = H > 0.0 && F > 0.0 && G > 0.0, v_ok = L > 0.0 && K > 0.0 && M > 0.0;
    // Where both forms work, the one whose smallest denominator is larger is used, because it
    // divides by the better conditioned numbers.
    const double u_meas = std::fmin(H, std::fmin(F, G)), v_meas = std::fmin(L, std::fmin(K, M));
    if (!u_ok && !v_ok) {
        // The equation can be written (ga a + be)(ga b + al) = ga de + be al. If the right side
        // vanishes, the hyperbola falls apart into two lines of constant u and v, so the segment
        // is straight in uv.
        if (std::fabs(ga * de + be * al) < NUX_tol_machsqrt && std::fabs(ga) > NUX_tol_dist)
            return nux_bs_line_t2pt(t0, t1, uvS, uvE, 2);
        return nullptr;
    }
    const bool use_v = !u_ok || (v_ok && v_meas > u_meas);
    double mid[2], w, wfirst, wlast;
    if (!use_v) {
        // Middle pole of the conic. The sign change above touched only the denominators, so fabs
        // brings the quotient back to a positive offset from the domain's start.
        mid[0] = dom[0] + du * std::fabs(be * 0.5 * (a0 + a1) + ga * a0 * a1) / F;
        mid[1] = dom[1] + dv * std::fabs(de - al * 0.5 * (a0 + a1)) / F;
        // The weights are the denominators divided by the first one. With be = 1, ga = 1 and a
        // from 0 to 1, H, F and G are 1, 1.5 and 2, giving the weights 1, 1.5 and 2. With ga = 0
        // all are 1 and the curve is a line.
        w = F / H;
        wfirst = 1.0;
        wlast = G / H;
    } else {
        mid[0] = dom[0] + du * std::fabs(de - be * 0.5 * (b0 + b1)) / K;
        mid[1] = dom[1] + dv * std::fabs(al * 0.5 * (b0 + b1) + ga * b0 * b1) / K;
        w = K / L;
        wfirst = 1.0;
        wlast = M / L;
    }
    NUX_SPLINE *arc = nux_bs_conic_w1(uvS, mid, uvE, w, &t0, &t1, 2, 0);
    if (!arc || !arc->rat) {
        ffxte_free(arc);
        return nullptr;
    }
    // End weights: the start keeps 1 and the end takes the ratio of the end
    // term to the start term in either running direction (both terms are
    // taken at their own ends, so the ratio already follows the direction).
    // A premultiplied point scales with its weight.
    NUX_CNODE *first = arc->node0, *last = first;
    // The spline has n + m poles, so the last one is n + m - 1 links from the first; the node list
    // is followed no further than that.
    for (int i = 1; i < arc->n + arc->m && last->next; ++i)
        last = last->next;
    for (NUX_CNODE *nd : {first, last}) {
        const double wn = nd == first ? wfirst : wlast;
        if (arc->rat == -1)
            for (int k = 0; k < 2; ++k)
                nd->Pw[k] *= wn / nd->Pw[2];
        nd->Pw[2] = wn;
    }
    nux_bs_changed(arc, NUX_CHG_ALL);
    // The segment's midpoint must lie on the patch; its parameter moves to
    // the middle of [t0, t1], where the 3D line has it.
    double Mid[3] = {0.5 * (S[0] + E[0]), 0.5 * (S[1] + E[1]), 0.5 * (S[2] + E[2])}, um = 0.0, vm = 0.0;
    if (!nux_pnt_on_plq(srf, Mid, &um, &vm, NUX_tol_dist)) {
        ffxte_free(arc);
        return nullptr;
    }
    // In the form chosen, one coordinate runs linearly with the arc's parameter, so its fraction
    // at the midpoint is also the parameter fraction. With 0.4 on [0, 10], the parameter 4 is
    // moved to 5.
    const double q = use_v ? (vm - uvS[1]) / (uvE[1] - uvS[1]) : (um - uvS[0]) / (uvE[0] - uvS[0]);
    // If that coordinate is the same at both ends, the quotient is not finite and the arc keeps
    // its parameter.
    if (std::isfinite(q) && q > 0.0 && q < 1.0)
        nux_bs_s_to_t(arc, t0 + q * (t1 - t0), 0.5 * (t0 + t1));
    return arc;
}

// Gives a tolerance that covers the distance between a uv curve and its 3D curve. It is never
// below tol, and a measured gap is padded by a fifth: 0.01 becomes 0.012. Missing input or a
// failed measurement also returns tol, so that value alone does not prove a good fit.
double nux_xff_pe_dev(NUX_SURFACE *srf, NUX_SPLINE *bs, NUX_SPLINE *pc, double tol)
{
    double sd[4], d[2];
    if (!srf || !bs || !pc || nux_domain(srf, sd) != 0 || nux_domain(pc, d) != 0)
        return tol;
    const double g = rma_pcurve_gap(srf, bs, pc, d[0], d[1], tol, 128);
    return g < 0.0 ? tol : std::fmax(tol, 1.2 * g);
}

// Fits a uv curve by pulling the 3D curve back onto the surface over its whole knot range. Failure
// gives null and status 1. Success leaves status as it was, so the caller has to clear it
// beforehand.
NUX_SPLINE *nux_xff_ez_pe_fit(double tol, NUX_SURFACE *srf, NUX_SPLINE *bs, int *status)
{
    if (!srf || !bs) {
        if (status)
            *status = 1;
        return nullptr;
    }
    // Up to twelve halvings: a long arc passing by a sphere's pole stays out
    // of tolerance after eight (the fitter keeps such a spline), its pcurve
    // 1e-4 off the edge. The fitter halves only the segments out of
    // tolerance, so the others cost nothing more.
    NUX_SPLINE *pc = nullptr;
    if (bs->node0 && bs->noden)
        rma_pullback_poles(srf, bs, *bs->node0->t, nullptr, nullptr, *bs->noden->t, nullptr, nullptr, tol, 12,
                           &pc);
    if (!pc) {
        if (status)
            *status = 1;
        return nullptr;
    }
    return pc;
}

// Builds the frame for the search with u towards S, which puts S at angle 0 and makes the other
// angles sweeps from it. The distance tolerance comes from S itself. E is written only once S has
// passed its own test, so callers should set it to null first.
int nux_xff_cpl_walk(const NUX_FFXD *S, const double *c, const double *n, double atol, NUX_FAFBXD *pair,
                     NUX_FFXD **E, double *sweep)
{
    double u[3] = {S->P1[0] - c[0], S->P1[1] - c[1], S->P1[2] - c[2]};
    if (std::sqrt(ffxte_dot(u, u)) < NUX_tol_dist)
        return -1;
    ffxte_unit(u);
    double v[3], a0 = 0.0;
    ffxte_cross(n, u, v);
    const double dt = nux_ffxd_dtol(S);
    if (!nux_q_ffxd_on_cpl(S, c, u, v, n, dt, atol, &a0))
        return 0;
    *E = nux_xff_f_end_cpl(S, c, u, v, n, dt, atol, pair, sweep);
    return *E ? 1 : 0;
}

// A plain plane gets the exact affine image and reports tolerance 0. Other surfaces, the bilinear
// quad among them, get a fitted curve and report tol. Status is not touched for a null input or on
// the affine path.
NUX_SPLINE *nux_xff_pln_pcurve(NUX_SURFACE *srf, NUX_SPLINE *bs, double tol, double *pe_tol, int *status)
{
    if (pe_tol)
        *pe_tol = 0.0;
    if (!srf || !bs)
        return nullptr;
    if (nux_get_srf_type(srf) == kFfxtePlane)
        return ffxte_plane_pcurve(srf, bs);
    if (pe_tol)
        *pe_tol = tol;
    return nux_xff_ez_pe_fit(tol, srf, bs, status);
}

// Intersects two planes and files the pieces along the common line. Unlike the cylinder and cone
// cases against a plane, it does not clear the lists, so they must hold valid values on entry.
void nux_te_pln_pln(NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB)
{
    if (!pair || !pair->ffxd0)
        return;
    NUX_SURFACE *sa = nux_ffx_face_srf(pair->fA), *sb = nux_ffx_face_srf(pair->fB);
    if (!ffxte_planar(sa) || !ffxte_planar(sb))
        return;
    int st = 0;
    const auto *pa = static_cast<const NUX_PRO_PLN *>(nux_get_srf_pro(sa, &st));
    const auto *pb = static_cast<const NUX_PRO_PLN *>(nux_get_srf_pro(sb, &st));
    if (!pa || !pb)
        return;
    double nA[3], nB[3];
    // The normals are turned by the face flips first, because the direction of the line, and with
    // it the side values 1 and -1 below, follows from the sense of both.
    for (int k = 0; k < 3; ++k) {
        nA[k] = nux_ffx_face_flip(pair->fA) ? -pa->normal[k] : pa->normal[k];
        nB[k] = nux_ffx_face_flip(pair->fB) ? -pb->normal[k] : pb->normal[k];
    }
    double D[3], W[3], L[3] = {pa->origin[0], pa->origin[1], pa->origin[2]};
    ffxte_cross(nB, nA, D);
    const bool ok = ffxte_unit(D);
    ffxte_cross(D, nA, W);
    const double wn = ffxte_dot(W, nB);
    // W lies in plane A at right angles to the line, so going f along it from A's origin reaches
    // plane B. For A as z = 0 and B as x = 5, D is (0, -1, 0), W is (-1, 0, 0) and wn is -1, so f
    // = -5 and L = (5, 0, 0).
    if (ok && std::fabs(wn) >= NUX_tol_mach10) {
        const double d[3] = {pb->origin[0] - pa->origin[0], pb->origin[1] - pa->origin[1],
                             pb->origin[2] - pa->origin[2]};
        const double f = ffxte_dot(d, nB) / wn;
        for (int k = 0; k < 3; ++k)
            L[k] += f * W[k];
    }
    nux_tedls_linear(pair, L, D, tol, NUX_tol_parall, 0, 1, -1, -1, 1, listA, listB);
}

// Files the pieces of a cylinder cut by a plane, with fA the cylinder and fB the plane; the other
// order returns empty lists. Both lists are cleared first, even when the surface types do not fit.
void nux_te_cyl_pln(NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    NUX_SURFACE *sa = nullptr, *sb = nullptr;
    if (!ffxte_begin(pair, listA, listB, st, &sa, &sb))
        return;
    if (!sa || !sb || nux_get_srf_type(sa) != kFfxteCylinder || !ffxte_planar(sb))
        return;
    const auto *cy = static_cast<const NUX_PRO_CYL *>(nux_get_srf_pro(sa, st));
    if (!cy || *st)
        return;
    double p1[3], p2[3], d1[3], p3[3], p4[3], d2[3], centre[3];
    // The classifier takes the plane first, although it is the pair's second face. Codes 1 and 2
    // lead to a walked conic, with 2 the circle, 3 and 4 to one tangent line, and 5 to two
    // parallel lines; any other code files nothing.
    const int code = nux_xss_plcy_typ(sb, sa, NUX_tol_dist, p1, p2, d1, p3, p4, d2, centre);
    switch (code) {
    case 1:
    case 2:
        ffxte_conic_pieces(pair, centre, NUX_tol_ortho, tol, cy->axis, nullptr, 0, code == 2, listA, listB, st);
        break;
    case 3:
    case 4: {
        int d = 0, e = 0;
        ffxte_tangent_sides(cy->orient, nux_ffx_face_flip(pair->fA), nux_ffx_face_flip(pair->fB), code == 3, &d, &e);
        ffxte_tangent_line(pair, p1, p2, d, e, listA, listB);
        break;
    }
    case 5:
        ffxte_two_lines(pair, p1, d1, p3, d2, nux_ffx_face_flip(pair->fA) == nux_ffx_face_flip(pair->fB), tol, listA, listB);
        break;
    default:
        break;
    }
}

// The cone counterpart of the cylinder case, with the same order of faces and the same clearing of
// the lists. The apex replaces the axis direction as the source of the projection.
void nux_te_cne_pln(NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    NUX_SURFACE *sa = nullptr, *sb = nullptr;
    if (!ffxte_begin(pair, listA, listB, st, &sa, &sb))
        return;
    if (!sa || !sb || nux_get_srf_type(sa) != kFfxteCone || !ffxte_planar(sb))
        return;
    const auto *cn = static_cast<const NUX_PRO_CNE *>(nux_get_srf_pro(sa, st));
    // The apex distance divides by rad1 - rad0, so a cone with equal or reversed radii is turned
    // away here.
    if (!cn || *st || !(cn->rad1 - cn->rad0 > 0.0))
        return;
    double p1[3], p2[3], d1[3], p3[3], p4[3], d2[3], pt[3];
    const int code = nux_xss_plcn_typ(sb, sa, NUX_tol_dist, p1, p2, d1, p3, p4, d2, pt);
    const double far = cn->rad1 * cn->height / (cn->rad1 - cn->rad0);
    double apex[3];
    for (int k = 0; k < 3; ++k)
        apex[k] = cn->cen1[k] - far * cn->axis[k];
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4: {
        // Centre: where the axis meets the plane. A plane along the axis
        // never meets it; its hyperbola is walked about its own centre,
        // the apex's foot on the plane, from which each branch turns one
        // way.
        int s2 = 0;
        const auto *pl = static_cast<const NUX_PRO_PLN *>(nux_get_srf_pro(sb, &s2));
        const double an = pl ? ffxte_dot(cn->axis, pl->normal) : 0.0;
        double c[3] = {apex[0], apex[1], apex[2]};
        if (pl) {
            const double d[3] = {pl->origin[0] - apex[0], pl->origin[1] - apex[1], pl->origin[2] - apex[2]};
            const double nn = ffxte_dot(pl->normal, pl->normal);
            const bool along = std::fabs(an) <= NUX_tol_mach10;
            // Distance to go from the apex, along the axis or, for a plane parallel to it, along
            // the plane's normal. With the apex at the origin, a z axis, the normal (0.6, 0, 0.8)
            // and the plane origin (0, 0, 3), it is 2.4 / 0.8 = 3.
            const double f = along ? (nn > 0.0 ? ffxte_dot(d, pl->normal) / nn : 0.0) : ffxte_dot(d, pl->normal) / an;
            for (int k = 0; k < 3; ++k)
                c[k] += f * (along ? pl->normal[k] : cn->axis[k]);
        }
        ffxte_conic_pieces(pair, c, NUX_tol_machsqrt, tol, cn->axis, apex, ffxte_cone_big_far(sa, cn), code == 2,
                           listA, listB, st);
        break;
    }
    case 5:
    case 6: {
        int d = 0, e = 0;
        ffxte_tangent_sides(cn->orient, nux_ffx_face_flip(pair->fA), nux_ffx_face_flip(pair->fB), code == 5, &d, &e);
        ffxte_tangent_line(pair, p1, p2, d, e, listA, listB);
        break;
    }
    case 7:
        ffxte_two_lines(pair, p1, d1, p3, d2, nux_ffx_face_flip(pair->fA) == nux_ffx_face_flip(pair->fB), tol, listA, listB);
        break;
    default:
        break;
    }
}

// Returns 0 when the pair needs a general intersection or is not two cylinders. A return of 1
// means the case is settled, which includes configurations that file no piece at all, so empty
// lists are then a valid answer.
int nux_te_cyl_cyl(NUX_FAFBXD *pair, NUX_TEDL **listA, NUX_TEDL **listB, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    *st = 0;
    if (!listA || !listB)
        return 0;
    *listA = *listB = nullptr;
    NUX_SURFACE *sa = pair ? nux_ffx_face_srf(pair->fA) : nullptr, *sb = pair ? nux_ffx_face_srf(pair->fB) : nullptr;
    if (!sa || !sb || nux_get_srf_type(sa) != kFfxteCylinder || nux_get_srf_type(sb) != kFfxteCylinder)
        return 0;
    const auto *ca = static_cast<const NUX_PRO_CYL *>(nux_get_srf_pro(sa, st));
    const auto *cb = static_cast<const NUX_PRO_CYL *>(nux_get_srf_pro(sb, st));
    if (!ca || !cb)
        return 0;
    double l1s[3], l1e[3], l1d[3], l2s[3], l2e[3], l2d[3], pt[3], measure = 0.0;
    const int code = nux_xss_cycy_typ(sa, sb, NUX_tol_dist, l1s, l1e, l1d, l2s, l2e, l2d, pt, &measure);
    if (code == 1)
        return 0;
    const int fA = nux_ffx_face_flip(pair->fA), fB = nux_ffx_face_flip(pair->fB);
    if (code == 3 || code == 4) {
        // The side values start from which cylinder is thinner and are then exchanged by
        // orientation and flip; g goes to A and h to B. With cb thinner, both orient 1 and no
        // flips, g and h become 2 and -2. Code 3 then files 2 for A and -2 for B, and code 4 files
        // -2 for both.
        int k = cb->radius < ca->radius ? 2 : -2;
        int g = -k, h = 2, l = -2;
        if ((ca->orient == 1) != (fA != 0)) {
            h = k;
            k = 2;
            l = g;
            g = -2;
        }
        if ((cb->orient == 1) != (fB != 0)) {
            k = l;
            std::swap(g, h);
        }
        if (code == 3)
            h = k;
        else
            g = h;
        ffxte_tangent_line(pair, l1s, l1e, g, h, listA, listB);
    } else if (code == 5) {
        // The reversal test is the opposite of the plane cases: here the lines are turned round
        // when the flips differ.
        ffxte_two_lines(pair, l1s, l1d, l2s, l2d, fA != fB, NUX_tol_dist, listA, listB);
    }
    return 1;
}

// Handles just the case where a cylinder and a cone share a ruling, and returns 0 for all others.
// The lists are not cleared, so the caller must have set them up.
int nux_te_cyl_cne(NUX_FAFBXD *pair, NUX_TEDL **listA, NUX_TEDL **listB, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    *st = 0;
    if (!listA || !listB)
        return 0;
    NUX_SURFACE *sa = pair ? nux_ffx_face_srf(pair->fA) : nullptr, *sb = pair ? nux_ffx_face_srf(pair->fB) : nullptr;
    if (!sa || !sb || nux_get_srf_type(sa) != kFfxteCylinder || nux_get_srf_type(sb) != kFfxteCone)
        return 0;
    const auto *cy = static_cast<const NUX_PRO_CYL *>(nux_get_srf_pro(sa, st));
    const auto *cn = static_cast<const NUX_PRO_CNE *>(nux_get_srf_pro(sb, st));
    FfxteCone k;
    if (!cy || !cn || !ffxte_cone(cn, &k))
        return 0;
    // A point at the apex sits on the cone's collapsed edge.
    for (NUX_FFXD *d : ffxte_ring(pair)) {
        const double w[3] = {d->P1[0] - k.apex[0], d->P1[1] - k.apex[1], d->P1[2] - k.apex[2]};
        // All rulings meet at the apex, so a point there has no angle about the axis and could not
        // be sorted onto a ruling.
        if (ffxte_dot(w, w) <= NUX_tol_dist2)
            return 0;
    }
    // The cylinder's ruling through the apex must be one of the cone's: the
    // apex on the cylinder, the axes at the cone's half-angle.
    const double w[3] = {k.apex[0] - cy->cen0[0], k.apex[1] - cy->cen0[1], k.apex[2] - cy->cen0[2]};
    const double h = ffxte_dot(w, cy->axis), c = ffxte_dot(k.axis, cy->axis);
    // The first test puts the apex on the cylinder, at one radius from its axis. In the second, 1
    // - c * c is the squared sine of the angle between the axes: for a half-angle of 30 degrees
    // both sides are 0.25. As c is squared, axes pointing opposite ways pass too.
    if (std::fabs(std::sqrt(std::fmax(ffxte_dot(w, w) - h * h, 0.0)) - cy->radius) > 1e-7 ||
        std::fabs(1.0 - c * c - k.sin_a * k.sin_a) > 1e-7)
        return 0;
    ffxte_ruling_pieces(pair, k, 1e-7, false, listA, listB);
    return 1;
}

// Handles two cones that share rulings or have a common axis; other pairs return 0. As with a
// cylinder and a cone, the lists are not cleared here.
int nux_te_cne_cne(NUX_FAFBXD *pair, NUX_TEDL **listA, NUX_TEDL **listB, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    *st = 0;
    if (!listA || !listB)
        return 0;
    NUX_SURFACE *sa = pair ? nux_ffx_face_srf(pair->fA) : nullptr, *sb = pair ? nux_ffx_face_srf(pair->fB) : nullptr;
    if (!sa || !sb || nux_get_srf_type(sa) != kFfxteCone || nux_get_srf_type(sb) != kFfxteCone)
        return 0;
    FfxteCone A, B;
    if (!ffxte_cone(static_cast<const NUX_PRO_CNE *>(nux_get_srf_pro(sa, st)), &A) ||
        !ffxte_cone(static_cast<const NUX_PRO_CNE *>(nux_get_srf_pro(sb, st)), &B))
        return 0;
    double e[3] = {A.apex[0] - B.apex[0], A.apex[1] - B.apex[1], A.apex[2] - B.apex[2]};
    const double gap = std::sqrt(ffxte_dot(e, e));
    const bool same_apex = gap < 1e-7;
    // The direction between the apexes is normalised only if they are apart. With a common apex,
    // rulings is true whatever ea and eb are, so the vector left unscaled has no effect.
    if (!same_apex)
        for (double &x : e)
            x /= gap;
    const double ea = ffxte_dot(e, A.axis), eb = ffxte_dot(e, B.axis);
    // With separate apexes, the line joining them must be a ruling of both cones. ea is the cosine
    // of its angle to A's axis, and its square must be 1 minus the squared sine of A's half-angle;
    // the same holds for B.
    const bool rulings = same_apex || (std::fabs(1.0 - A.sin_a * A.sin_a - ea * ea) < 1e-7 &&
                                       std::fabs(1.0 - B.sin_a * B.sin_a - eb * eb) < 1e-7);
    if (rulings) {
        ffxte_ruling_pieces(pair, A, 1e-7, true, listA, listB);
        return 1;
    }
    // The line between the apexes runs along both axes, so the cones are coaxial and meet in a
    // circle. Absolute values admit axes of either sense.
    if (std::fabs(1.0 - std::fabs(ea)) < 1e-7 && std::fabs(1.0 - std::fabs(eb)) < 1e-7) {
        ffxte_circle_pieces(pair, A, 1e-7, listA, listB);
        return 1;
    }
    return 0;
}

} // extern "C"
