/*
 * Builds the trimming edges where a sphere face A meets a plane, cylinder, cone or sphere face B,
 * all of them circles or arcs. The plane, cylinder and sphere cases set up an FfxsphCircle,
 * collect its knot-line crossings, cut arcs at the pair's boundary data and file each arc with a
 * pcurve on either face. Without data, the plane and sphere cases try the whole circle. The cone
 * case handles tangency only: it splits the circle by angle, fits every piece lying in both faces
 * and sends them through a NUX_FFXDL list, which joins them before filing.
 */
#include "NurbsKernel/C/ffx/nux_ffxsph.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/ffx/nux_ffxana.h"
#include "NurbsKernel/C/ffx/nux_ffxte.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_ptonana.h"
#include "NurbsKernel/C/ssxana/nux_ssxcirc.h"
#include "NurbsKernel/C/ssxana/nux_ssxtyp.h"
#include "NurbsKernel/C/surfaces/nux_srfpro.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace {

// Compared with the results of nux_get_srf_type; the cone's 3 is written out in nux_te_sph_cne.
constexpr int kFfxsphPlane = 1, kFfxsphCylinder = 2, kFfxsphSphere = 4, kFfxsphPlnquad = 21;
constexpr double kFfxsphTwoPi = 6.283185307179586;

double ffxsph_dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void ffxsph_cross(const double *a, const double *b, double *c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}


// A snapshot in ring order, starting at the pair's first datum; a null pair or an empty ring gives
// an empty vector.
std::vector<NUX_FFXD *> ffxsph_ring(const NUX_FAFBXD *pair)
{
    std::vector<NUX_FFXD *> out;
    if (NUX_FFXD *d = pair ? pair->ffxd0 : nullptr)
        do {
            out.push_back(d);
            d = d->next;
        } while (d && d != pair->ffxd0);
    return out;
}

// The circle of one case and how face B's pcurve is made.
struct FfxsphCircle {
    // The normal sets the direction of travel: a positive sweep turns about n, so reversing n
    // reverses the arcs.
    double c[3], n[3], r;
    int isoA, isoB; // exact (iso-parameter) on the sphere A / sphere B
    int kindB;      // surface type of face B
    // Side classes {lhs, rhs} of the records filed for faces A and B when a piece has both end
    // data.
    int sideA[2], sideB[2];
    // Built by the entry function and released by it with nux_db_cpl, after the last arc has been
    // made.
    NUX_CP_LIST *knots; // knot-line crossings, owned
};

// The arc from S (a point) about the circle's normal over sweep, with knots
// where it crosses the surfaces' knot lines.
NUX_SPLINE *ffxsph_arc(const FfxsphCircle &ci, const double *S, double sweep)
{
    NUX_CURVE *c = nux_cir_kn_at_pts(ci.c, ci.n, ci.r, S, sweep, ci.knots);
    if (!c)
        return nullptr;
    // The spline is copied out so that the curve around it can be deleted; the copy's list links
    // are cleared because it stands alone.
    NUX_SPLINE *bs = nux_bs_copy(c->bs0, nullptr, nullptr);
    nux_delete(&c);
    if (bs)
        bs->next = bs->prev = nullptr;
    return bs;
}

// B's pcurve of the arc from S to E.
NUX_SPLINE *ffxsph_pcurve_B(const FfxsphCircle &ci, NUX_SURFACE *sb, const NUX_FFXD *S, const NUX_FFXD *E,
                            NUX_SPLINE *arc, double tol, double *pe, int *status)
{
    *pe = 0.0;
    if (ci.kindB == kFfxsphPlane || ci.kindB == kFfxsphPlnquad)
        return nux_xff_pln_pcurve(sb, arc, tol, pe, status);
    if (ci.kindB == kFfxsphSphere) {
        // An iso-parameter circle with known ends is taken as exact and gets deviation 0;
        // otherwise the deviation is measured against the arc.
        NUX_SPLINE *p = nux_xff_pe_cirsph(S, E, 1, tol, sb, arc, ci.isoB, status);
        *pe = ci.isoB && S && E ? 0.0 : nux_xff_pe_dev(sb, arc, p, tol);
        return p;
    }
    // A cylinder: the circle is one of its iso-parameter curves.
    double uvS[2] = {S->uv[1][0], S->uv[1][1]}, uvE[2] = {E->uv[1][0], E->uv[1][1]}, dom[2];
    nux_srf_uv_fix(sb, uvS, S->uv[3], uvE, E->uv[3]);
    nux_domain(arc, dom);
    // The line runs over the arc's own domain, so that arc and pcurve share start and end
    // parameters.
    return nux_bs_line_t2pt(dom[0], dom[1], uvS, uvE, 2);
}

// Files the piece arc (taken over) from S to E, or a whole circle with the
// vertex id vid when S and E are null.
void ffxsph_piece(const FfxsphCircle &ci, NUX_FAFBXD *pair, NUX_SPLINE *arc, const NUX_FFXD *S, const NUX_FFXD *E,
                  int vid, double tol, NUX_TEDL **la, NUX_TEDL **lb, int *status)
{
    NUX_SURFACE *sa = nux_ffx_face_srf(pair->fA), *sb = nux_ffx_face_srf(pair->fB);
    nux_boxdel(arc);
    int st = 0;
    NUX_SPLINE *pa = nux_xff_pe_cirsph(S, E, 0, tol, sa, arc, ci.isoA, &st);
    const double peA = ci.isoA && S && E ? 0.0 : nux_xff_pe_dev(sa, arc, pa, tol);
    double peB = 0.0;
    NUX_SPLINE *pb = nullptr;
    // Face B is not tried once face A's pcurve has failed, since the piece needs both.
    if (pa) {
        if (S && E) {
            pb = ffxsph_pcurve_B(ci, sb, S, E, arc, tol, &peB, &st);
        } else if (ci.kindB == kFfxsphSphere) {
            // Without end data there is no uv to draw a line between, so the pcurve is fitted and
            // its deviation measured.
            pb = nux_xff_pe_cirsph(nullptr, nullptr, 1, tol, sb, arc, 0, &st);
            peB = nux_xff_pe_dev(sb, arc, pb, tol);
        } else {
            pb = nux_xff_pln_pcurve(sb, arc, tol, &peB, &st);
        }
    }
    // Nothing is filed unless both pcurves exist. The arc was taken over on entry, so it is freed
    // here along with whichever pcurve was made.
    if (!pa || !pb) {
        for (NUX_SPLINE *x : {arc, pa, pb})
            if (x)
                nux_delete(&x);
        return;
    }
    // The 3D tolerance is zero because the arc is the circle itself; only the pcurves carry a
    // deviation.
    const double tolA[2] = {0.0, peA}, tolB[2] = {0.0, peB};
    if (S && E) {
        // Vertex ids are read as face A sees them, and both records get the same ones. Filing with
        // at_head 0 keeps the arcs in the order they were made.
        nux_ffx_tedl_pair(arc, pa, pb, tolA, tolB, 0, nux_ffxd_vid(S, 0), nux_ffxd_vid(E, 0), S->i1, E->i1,
                          ci.sideA, ci.sideB, 0, la, lb);
    } else {
        const int both[2] = {1, -1};
        // A closed edge starts and ends at the same vertex, so vid is given twice, with no
        // tangency at either end.
        nux_ffx_tedl_pair(arc, pa, pb, tolA, tolB, 0, vid, vid, 0, 0, both, both, 0, la, lb);
    }
    (void)status;
}

// Circle pieces from the ring's start points; n turned once by the ring's
// first point.
void ffxsph_pieces(FfxsphCircle &ci, NUX_FAFBXD *pair, double tol, NUX_TEDL **la, NUX_TEDL **lb, int *status)
{
    const std::vector<NUX_FFXD *> ring = ffxsph_ring(pair);
    if (ring.empty())
        return;
    {
        const NUX_FFXD *F = ring.front();
        const double w[3] = {F->P1[0] - ci.c[0], F->P1[1] - ci.c[1], F->P1[2] - ci.c[2]};
        double x[3];
        ffxsph_cross(w, F->P2, x);
        // Compares the travel direction at the first point with a positive turn about n. With the
        // centre at the origin, n (0,0,1), point (1,0,0) and tangent (0,-1,0), the cross product
        // is (0,0,-1), the dot product is -1 and n is reversed.
        if (ffxsph_dot(x, ci.n) < 0.0)
            for (double &k : ci.n)
                k = -k;
    }
    for (NUX_FFXD *S : ring) {
        // Only data with a negative sense open an arc; the closing datum comes from the walk. A
        // datum of sense zero or above is passed over.
        if (S->i0 >= 0)
            continue;
        NUX_FFXD *E = nullptr;
        double sweep = 0.0;
        const int walk = nux_xff_cpl_walk(S, ci.c, ci.n, NUX_tol_ortho, pair, &E, &sweep);
        // A negative result ends the work on this pair but keeps the arcs already filed, while
        // zero skips this start alone.
        if (walk < 0)
            break;
        if (walk == 0)
            continue;
        NUX_SPLINE *arc = ffxsph_arc(ci, S->P1, sweep);
        if (!arc)
            continue;
        ffxsph_piece(ci, pair, arc, S, E, 0, tol, la, lb, status);
        if (status && *status)
            break;
    }
}

// A face point strictly inside its face.
bool ffxsph_inside(void *face, const double *uv)
{
    int code = 0, flag = 0;
    double Q[3], e_t = 0, pe_t = 0, side = 0;
    NUX_TEDGE *te = nullptr;
    nux_act_pt_face(static_cast<NUX_FACE *>(face), uv, NUX_tol_dist, &code, Q, &te, &e_t, &pe_t, &side, &flag);
    // Only the code is used; the closest point, the edge and the distances are discarded.
    return code > 1;
}

// uv of P on a surface of the kinds met here, or false.
bool ffxsph_on(NUX_SURFACE *s, int kind, const double *P, double *uv)
{
    // A kind other than sphere, plane or planar quadric leaves on at 0 and so gives false;
    // cylinder and cone are not tested here.
    int err = 0;
    uv[0] = uv[1] = 0.0;
    int on = 0;
    if (kind == kFfxsphSphere)
        on = nux_pnt_on_sph(s, P, &uv[0], &uv[1], NUX_tol_dist, &err);
    else if (kind == kFfxsphPlane)
        on = nux_pnt_on_pln(s, P, &uv[0], &uv[1], NUX_tol_dist, &err);
    else if (kind == kFfxsphPlnquad) {
        // The test gets a copy of the point, so the caller's P cannot change.
        double Q[3] = {P[0], P[1], P[2]};
        on = nux_pnt_on_plq(s, Q, &uv[0], &uv[1], NUX_tol_dist);
    }
    return on && !err;
}

// The whole circle from X = c + r e1 when X lies strictly inside both
// faces; its vertex id is a new one from the counter.
void ffxsph_whole(FfxsphCircle &ci, NUX_FAFBXD *pair, int *counter, double tol, NUX_TEDL **la, NUX_TEDL **lb,
                  int *status)
{
    // Called only when the pair has no boundary data. The circle then has no recorded crossing, so
    // one point of it decides for the whole.
    double U[3], V[3], W[3];
    if (!nux_V_basis_3d(ci.n, U, V, W))
        return;
    const double X[3] = {ci.c[0] + ci.r * V[0], ci.c[1] + ci.r * V[1], ci.c[2] + ci.r * V[2]};
    NUX_SURFACE *sa = nux_ffx_face_srf(pair->fA), *sb = nux_ffx_face_srf(pair->fB);
    double uvA[2], uvB[2];
    // The order matters: each uv is valid only once the point has been found on its surface, and
    // only then may the face be asked about it.
    if (!ffxsph_on(sa, kFfxsphSphere, X, uvA) || !ffxsph_inside(pair->fA, uvA) || !ffxsph_on(sb, ci.kindB, X, uvB) ||
        !ffxsph_inside(pair->fB, uvB))
        return;
    NUX_SPLINE *arc = ffxsph_arc(ci, X, kFfxsphTwoPi);
    if (!arc)
        return;
    // The counter is raised only after the arc exists, so the returns above use up no vertex id.
    ffxsph_piece(ci, pair, arc, nullptr, nullptr, ++*counter, tol, la, lb, status);
}

// Codes 2 and 3 mark a circle that is an iso-parameter curve of the sphere, for which a straight
// pcurve will do; any other code leads to a fitted one.
int ffxsph_iso(int type) { return type == 2 || type == 3 ? 1 : 0; }

// The tangency circle of a sphere and a cone, by its angle about the axis.
// ref holds each surface's uv at the middle of the piece being fitted, so
// that uvs of a piece stay on one side of a closed surface's seam.
struct FfxsphTanCircle {
    // Centre, two axes spanning the circle's plane and the radius; angle 0 lies in the direction
    // of e1.
    double c[3], e1[3], e2[3], rho;
    NUX_SURFACE *sph, *cne;
    // Row 0 belongs to the sphere and row 1 to the cone. Both must be set again for each piece
    // before it is fitted.
    double ref[2][2];
};

// T is the derivative by the angle, so its length is rho, not 1. At angle 0 the point is c + rho
// e1 and T is rho e2.
int ffxsph_tan_pt(double th, void *data, double *P, double *T)
{
    const auto *k = static_cast<const FfxsphTanCircle *>(data);
    const double cs = std::cos(th), sn = std::sin(th);
    for (int i = 0; i < 3; ++i) {
        P[i] = k->c[i] + k->rho * (cs * k->e1[i] + sn * k->e2[i]);
        T[i] = k->rho * (-sn * k->e1[i] + cs * k->e2[i]);
    }
    return 0;
}

// uv of the circle point at th on one surface (sphere 0, cone 1), moved by
// whole periods of a closed direction to the side of ref.
bool ffxsph_tan_uv_at(const FfxsphTanCircle *k, int which, double th, const double *ref, double *uv, int *err)
{
    double P[3], T[3];
    // The evaluator only reads its data, so casting const away changes nothing.
    ffxsph_tan_pt(th, const_cast<FfxsphTanCircle *>(k), P, T);
    NUX_SURFACE *s = which ? k->cne : k->sph;
    uv[0] = uv[1] = 0.0;
    const int on = which ? nux_pnt_on_cne(s, P, &uv[0], &uv[1], NUX_tol_dist, err)
                         : nux_pnt_on_sph(s, P, &uv[0], &uv[1], NUX_tol_dist, err);
    if (!on || *err)
        return false;
    double dom[4];
    // A null ref skips the shift and leaves the raw uv, which is how ref itself gets its values.
    if (ref && nux_domain(s, dom) == 0)
        for (int d = 0; d < 2; ++d) {
            // One period at most is added or taken off. With period 6.283, ref 0.1 and uv 6.2, the
            // gap of 6.1 exceeds half a period and uv becomes -0.083, which may lie outside the
            // domain.
            const double period = dom[d + 2] - dom[d];
            if ((d ? s->formv : s->formu) != 0 && std::fabs(uv[d] - ref[d]) > 0.5 * period)
                uv[d] += uv[d] < ref[d] ? period : -period;
        }
    return true;
}

// The tangent is a central difference over th - h and th + h. All three points are moved to the
// side of ref first; otherwise a seam between them would put a full period into the difference,
// giving a slope of about 3 million.
void ffxsph_tan_uv(double th, const FfxsphTanCircle *k, int which, double *uv, double *duv, int *status)
{
    const double h = 1e-6;
    double a[2], b[2];
    int err = 0;
    if (!ffxsph_tan_uv_at(k, which, th, k->ref[which], uv, &err) ||
        !ffxsph_tan_uv_at(k, which, th - h, k->ref[which], a, &err) ||
        !ffxsph_tan_uv_at(k, which, th + h, k->ref[which], b, &err)) {
        *status = err ? err : 1;
        return;
    }
    duv[0] = (b[0] - a[0]) / (2 * h);
    duv[1] = (b[1] - a[1]) / (2 * h);
}

// Fits the callback form that carries no surface selector: this one is for the sphere, the next
// for the cone.
void ffxsph_tan_uvA(double th, void *d, double *uv, double *duv, int *status)
{
    ffxsph_tan_uv(th, static_cast<FfxsphTanCircle *>(d), 0, uv, duv, status);
}

void ffxsph_tan_uvB(double th, void *d, double *uv, double *duv, int *status)
{
    ffxsph_tan_uv(th, static_cast<FfxsphTanCircle *>(d), 1, uv, duv, status);
}

} // namespace

extern "C" {

NUX_SPLINE *nux_xff_pe_cirsph(const NUX_FFXD *S, const NUX_FFXD *E, int sel, double tol, NUX_SURFACE *sph,
                              NUX_SPLINE *arc, int iso, int *status)
{
    if (!sph || !arc)
        return nullptr;
    // The straight pcurve needs both an iso-parameter circle and the uv of its two ends; lacking
    // any of these, the pcurve is fitted.
    if (!iso || !S || !E)
        return nux_xff_ez_pe_fit(tol, sph, arc, status);
    // uv[0] and uv[2] belong to face A, uv[1] and uv[3] to face B, so k picks both the point and
    // its tangent.
    const int k = sel ? 1 : 0;
    double uvS[2] = {S->uv[k][0], S->uv[k][1]}, uvE[2] = {E->uv[k][0], E->uv[k][1]}, dom[2];
    nux_srf_uv_fix(sph, uvS, S->uv[2 + k], uvE, E->uv[2 + k]);
    // The coordinate with the larger tangent component at S runs along the circle, and the other
    // stays constant. A uv tangent of (0, 1) gives vary 1.
    const int vary = std::fabs(S->uv[2 + k][0]) < std::fabs(S->uv[2 + k][1]) ? 1 : 0;
    if (nux_domain(arc, dom) != 0)
        return nullptr;
    NUX_SPLINE *line = nux_bs_line_t2pt(dom[0], dom[1], uvS, uvE, 2);
    if (!line || arc->n <= 1)
        return line;
    // Pin the varying coordinate at each interior knot of the arc.
    std::vector<double> knots;
    // Collects distinct interior knots only. Repeats and the end knots are skipped within
    // NUX_tol_knot, relying on the knots being in ascending order.
    for (NUX_CNODE *p = arc->node0->next; p && p != arc->noden; p = p->next)
        if (p->t && (knots.empty() || *p->t > knots.back() + NUX_tol_knot) && *p->t > dom[0] + NUX_tol_knot &&
            *p->t < dom[1] - NUX_tol_knot)
            knots.push_back(*p->t);
    for (double t : knots) {
        double P[3], u = 0.0, v = 0.0;
        int err = 0;
        if (nux_eval1_0(t, arc, P) < 0)
            continue;
        const int on = nux_pnt_on_sph(sph, P, &u, &v, NUX_tol_dist, &err);
        // An error discards the line altogether, whereas a point that is merely not on the sphere
        // just leaves that knot out.
        if (err) {
            nux_delete(&line);
            if (status)
                *status = err;
            return nullptr;
        }
        if (!on)
            continue;
        nux_bs_add_kn(t, 1, line);
        NUX_CNODE *q = line->node0;
        for (int i = 0; i < line->n + line->m && q; ++i, q = q->next)
            if (q->t && q->Pw && std::fabs(*q->t - t) <= NUX_tol_knot) {
                // Only the varying coordinate is replaced; the constant one keeps the value of the
                // straight line.
                q->Pw[vary] = vary ? v : u;
                break;
            }
    }
    // Control points were written directly into the nodes, so the spline has to be told that it
    // changed.
    nux_bs_changed(line, NUX_CHG_ALL);
    return line;
}

void nux_te_sph_pln(int *counter, NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    *st = 0;
    // Both lists are set to null before the other checks, so every later return leaves them empty
    // or holding only the records filed here.
    if (!listA || !listB)
        return;
    *listA = *listB = nullptr;
    NUX_SURFACE *sa = pair ? nux_ffx_face_srf(pair->fA) : nullptr, *sb = pair ? nux_ffx_face_srf(pair->fB) : nullptr;
    if (!sa || !sb || !counter)
        return;
    // The roles are fixed: A must be the sphere and B the plane. Any other arrangement returns
    // with empty lists.
    const int kb = nux_get_srf_type(sb);
    if (nux_get_srf_type(sa) != kFfxsphSphere || (kb != kFfxsphPlane && kb != kFfxsphPlnquad))
        return;
    const auto *sp = static_cast<const NUX_PRO_SPH *>(nux_get_srf_pro(sa, st));
    const auto *pl = static_cast<const NUX_PRO_PLN *>(nux_get_srf_pro(sb, st));
    if (!sp || !pl)
        return;
    FfxsphCircle ci{};
    const int code = nux_xss_plsp_typ(sb, sa, NUX_tol_dist, ci.c, &ci.r);
    // Codes 1 to 3 go on with the circle just filled in; code 1 takes the fitted pcurve on the
    // sphere, 2 and 3 the straight one.
    if (code < 1 || code > 3)
        return;
    for (int k = 0; k < 3; ++k)
        ci.n[k] = pl->normal[k];
    ci.isoA = ffxsph_iso(code);
    ci.kindB = kb;
    ci.sideA[0] = 1;
    ci.sideA[1] = -1;
    ci.sideB[0] = -1;
    ci.sideB[1] = 1;
    // Built after the last early return, so the single release at the end is enough.
    ci.knots = nux_bld_cpl(nullptr, nullptr, 0, 4);
    nux_x_cirsrf_knpl(sa, ci.c, ci.n, ci.r, NUX_tol_machsqrt, ci.knots, st);
    if (*st == 0) {
        if (pair->ffxd0) {
            ffxsph_pieces(ci, pair, tol, listA, listB, st);
        } else {
            // No datum gives a direction here, so the face senses do. With equal flips and orient
            // 1 the plane's normal is kept; if just one of the two conditions fails it is
            // reversed, and if both fail it is kept again.
            if ((nux_ffx_face_flip(pair->fA) == nux_ffx_face_flip(pair->fB)) != (sp->orient == 1))
                for (double &k : ci.n)
                    k = -k;
            ffxsph_whole(ci, pair, counter, tol, listA, listB, st);
        }
    }
    nux_db_cpl(&ci.knots);
}

// Returns 0 when this function does not deal with the pair and 1 when it does, even if no edge was
// filed.
int nux_te_sph_cyl(NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    *st = 0;
    if (!listA || !listB)
        return 0;
    *listA = *listB = nullptr;
    NUX_SURFACE *sa = pair ? nux_ffx_face_srf(pair->fA) : nullptr, *sb = pair ? nux_ffx_face_srf(pair->fB) : nullptr;
    if (!sa || !sb || nux_get_srf_type(sa) != kFfxsphSphere || nux_get_srf_type(sb) != kFfxsphCylinder)
        return 0;
    const auto *sp = static_cast<const NUX_PRO_SPH *>(nux_get_srf_pro(sa, st));
    const auto *cy = static_cast<const NUX_PRO_CYL *>(nux_get_srf_pro(sb, st));
    if (!sp || !cy)
        return 0;
    double c1[3], c2[3], pt[3];
    const int code = nux_xss_cysp_typ(sb, sa, NUX_tol_dist, c1, c2, pt);
    if (code == 1)
        return 0;
    if (code < 3 || code > 7)
        return 1;
    // Codes 3, 4 and 5 use the first circle, 6 only the second and 7 both.
    const bool has1 = code != 6, has2 = code == 6 || code == 7;
    FfxsphCircle circ[2]{};
    for (int i = 0; i < 2; ++i) {
        FfxsphCircle &ci = circ[i];
        for (int k = 0; k < 3; ++k) {
            ci.c[k] = i ? c2[k] : c1[k];
            ci.n[k] = cy->axis[k];
        }
        ci.r = cy->radius;
        ci.isoA = ffxsph_iso(nux_circ_sph_typ(sa, ci.c, ci.n, NUX_tol_dist, NUX_tol_ortho));
        ci.kindB = kFfxsphCylinder;
        const bool tangent = code == 3 || code == 4;
        // At a tangency both sides of A's record get the same class. Orient 1 with an unflipped
        // face gives -2, orient 1 with a flipped face gives 2.
        const int t = ((sp->orient == -1) == (nux_ffx_face_flip(pair->fA) != 0)) ? -2 : 2;
        ci.sideA[0] = tangent ? t : 1;
        ci.sideA[1] = tangent ? t : -1;
        ci.sideB[0] = -1;
        ci.sideB[1] = 1;
        // Only a circle that is in use gets a crossing list. It gathers knot lines of both
        // surfaces, so the arc has knots where either of them changes segment.
        if ((i == 0 && has1) || (i == 1 && has2)) {
            ci.knots = nux_bld_cpl(nullptr, nullptr, 0, 4);
            nux_x_cirsrf_knpl(sa, ci.c, ci.n, ci.r, NUX_tol_machsqrt, ci.knots, st);
            if (*st == 0)
                nux_x_cirsrf_knpl(sb, ci.c, ci.n, ci.r, NUX_tol_machsqrt, ci.knots, st);
        }
    }
    for (NUX_FFXD *S : ffxsph_ring(pair)) {
        if (*st)
            break;
        if (S->i0 >= 0)
            continue;
        // Distance of S from the circle's plane, measured along the cylinder axis.
        auto dist = [&](const FfxsphCircle &ci) {
            const double w[3] = {S->P1[0] - ci.c[0], S->P1[1] - ci.c[1], S->P1[2] - ci.c[2]};
            return std::fabs(ffxsph_dot(w, cy->axis));
        };
        // A circle not in use gets a huge distance and can never be chosen.
        const double d1 = has1 ? dist(circ[0]) : 1e300, d2 = has2 ? dist(circ[1]) : 1e300;
        int which = -1;
        // With both circles within tolerance the nearer one wins, and equal distances go to the
        // second.
        if (d1 < NUX_tol_dist && !(d2 < NUX_tol_dist && d1 >= d2))
            which = 0;
        else if (d2 < NUX_tol_dist)
            which = 1;
        if (which < 0)
            break;
        FfxsphCircle &ci = circ[which];
        // n: the axis, turned so that S runs positively about it.
        const double w[3] = {S->P1[0] - ci.c[0], S->P1[1] - ci.c[1], S->P1[2] - ci.c[2]};
        double x[3];
        ffxsph_cross(w, S->P2, x);
        // The direction is settled anew for each start from the axis itself, so a reversal for one
        // arc does not carry over to the next.
        const double sgn = ffxsph_dot(x, cy->axis) < 0.0 ? -1.0 : 1.0;
        for (int k = 0; k < 3; ++k)
            ci.n[k] = sgn * cy->axis[k];
        NUX_FFXD *E = nullptr;
        double sweep = 0.0;
        const int walk = nux_xff_cpl_walk(S, ci.c, ci.n, NUX_tol_ortho, pair, &E, &sweep);
        if (walk < 0)
            break;
        if (walk == 0)
            continue;
        if (NUX_SPLINE *arc = ffxsph_arc(ci, S->P1, sweep))
            ffxsph_piece(ci, pair, arc, S, E, 0, tol, listA, listB, st);
    }
    // An unused circle has a null list. The loop above leaves only by break, so the lists are
    // released on each path that built them.
    for (FfxsphCircle &ci : circ)
        if (ci.knots)
            nux_db_cpl(&ci.knots);
    return 1;
}

// Returns 0 for a pair it does not solve. Unlike the other functions here it does not clear the
// two lists but files at their heads, so they must be null or valid on entry.
int nux_te_sph_cne(int *counter, NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    *st = 0;
    NUX_SURFACE *sa = pair ? nux_ffx_face_srf(pair->fA) : nullptr, *sb = pair ? nux_ffx_face_srf(pair->fB) : nullptr;
    if (!listA || !listB || !counter || !sa || !sb || nux_get_srf_type(sa) != kFfxsphSphere ||
        nux_get_srf_type(sb) != 3)
        return 0;
    const auto *sp = static_cast<const NUX_PRO_SPH *>(nux_get_srf_pro(sa, st));
    const auto *cn = static_cast<const NUX_PRO_CNE *>(nux_get_srf_pro(sb, st));
    if (!sp || !cn || !(cn->rad1 - cn->rad0 > 0.0) || !(cn->height > 0.0))
        return 0;
    // Distance from cen1 back to the apex by similar triangles. Radii 1 and 3 over height 4 give 3
    // * 4 / 2 = 6, as the radius shrinks by 0.5 per unit of length.
    const double far = cn->rad1 * cn->height / (cn->rad1 - cn->rad0);
    double apex[3], w[3];
    for (int k = 0; k < 3; ++k) {
        apex[k] = cn->cen1[k] - far * cn->axis[k];
        w[k] = sp->centre[k] - apex[k];
    }
    // Sine of the half angle, radius over slant length. A sphere centred on the axis at distance D
    // from the apex touches the cone when its radius is D times this sine.
    const double sin_a = cn->rad1 / std::sqrt(far * far + cn->rad1 * cn->rad1);
    const double cos_a = std::sqrt(1.0 - sin_a * sin_a);
    const double D = std::sqrt(ffxsph_dot(w, w)), along = ffxsph_dot(w, cn->axis);
    // Solved only for a sphere centred on the axis (inside the cone's
    // opening) and tangent to it.
    if (std::sqrt(std::fmax(D * D - along * along, 0.0)) >= NUX_tol_dist || !(along > 0.0) ||
        std::fabs(D * sin_a - sp->radius) >= 1e-8)
        return 0;
    FfxsphTanCircle k{};
    k.sph = sa;
    k.cne = sb;
    // With a half angle of 30 degrees and D = 2 the sphere's radius is 1, and the contact circle
    // has radius 0.866 with its centre 1.5 from the apex.
    k.rho = D * sin_a * cos_a;
    for (int i = 0; i < 3; ++i)
        k.c[i] = apex[i] + D * cos_a * cos_a * cn->axis[i];
    // From here on w is only an output slot; its earlier value has been used up.
    nux_V_basis_3d(cn->axis, w, k.e1, k.e2);
    NUX_FFXPTS pts;
    nux_ffxpts_init(&pts);
    // The same list later serves nux_xff_Vid_calc, so a piece that ends at a boundary point takes
    // over the vertex id filed there.
    nux_list_PTVid(pair, &pts);
    // Angles of the listed points about the axis; a circle without any is
    // walked once round from angle 0.
    std::vector<double> ang;
    for (int i = 0; i < pts.n; ++i) {
        const double *P = pts.P + 3 * i;
        const double r[3] = {P[0] - k.c[0], P[1] - k.c[1], P[2] - k.c[2]};
        double a = std::atan2(ffxsph_dot(r, k.e2), ffxsph_dot(r, k.e1));
        // Brings the angles into one turn starting at 0, so that sorting gives the order round the
        // circle.
        if (a < 0.0)
            a += kFfxsphTwoPi;
        ang.push_back(a);
    }
    if (ang.empty())
        ang.push_back(0.0);
    std::sort(ang.begin(), ang.end());
    int n = (int)ang.size();
    // The count comes back through n, so the vector has to be cut to it afterwards.
    nux_rem_dup_reals(ang.data(), &n);
    ang.resize((size_t)n);
    // Closes the round. Angles 1 and 4 become 1, 4 and 7.283, giving the pieces 1 to 4 and 4 to
    // 7.283; a lone 0 gives one full turn.
    if (ang.size() == 1 || std::fabs(ang.back() - ang.front() - kFfxsphTwoPi) > 1e-7)
        ang.push_back(ang.front() + kFfxsphTwoPi);
    NUX_FFXDL *pieces = nullptr;
    for (size_t i = 0; i + 1 < ang.size() && *st == 0; ++i) {
        // The faces' boundary points are the split angles, so the middle of a piece tells whether
        // the piece lies in both faces.
        const double mid = 0.5 * (ang[i] + ang[i + 1]);
        double M[3], T[3], uvA[2], uvB[2];
        ffxsph_tan_pt(mid, &k, M, T);
        if (!ffxsph_on(sa, kFfxsphSphere, M, uvA) || !ffxsph_inside(pair->fA, uvA))
            continue;
        int err = 0;
        if (!nux_pnt_on_cne(sb, M, &uvB[0], &uvB[1], NUX_tol_dist, &err) || err || !ffxsph_inside(pair->fB, uvB))
            continue;
        // Must precede the fit, whose uv callbacks read ref to stay on one side of a seam.
        for (int f = 0; f < 2; ++f) {
            int e2 = 0;
            ffxsph_tan_uv_at(&k, f, mid, nullptr, k.ref[f], &e2);
        }
        NUX_SPLINE *bs = nullptr, *pa = nullptr, *pb = nullptr;
        nux_ff_fit_peab(ang[i], ang[i + 1], ffxsph_tan_pt, &k, ffxsph_tan_uvA, &k, ffxsph_tan_uvB, &k, &bs, &pa, &pb,
                        static_cast<NUX_FACE *>(pair->fA), static_cast<NUX_FACE *>(pair->fB), tol, st);
        // Stops the loop only; pieces fitted before the failure are still joined and filed below.
        if (*st || !bs)
            break;
        int t0 = 0, t1 = 0, lhs = 1, rhs = -1, tan = 0, es = 0;
        // The flags matter for joining, because nux_ffxdl_reorder leaves pieces apart where an end
        // flag is nonzero. A zero return with es set clears both.
        if (!nux_xff_edge_data(ang[i], ang[i + 1], ffxsph_tan_pt, &k, static_cast<NUX_FACE *>(pair->fA),
                               static_cast<NUX_FACE *>(pair->fB), &t0, &t1, &lhs, &rhs, &tan, &es) &&
            es)
            t0 = t1 = 0;
        int id0 = 0, id1 = 0;
        // For a full turn both ends are the same point, so the piece gets one vertex id twice.
        nux_xff_Vid_calc(ang[i], ang[i + 1], ffxsph_tan_pt, &k, &pts, counter, &id0, &id1);
        nux_ffxdl_add_bs(bs, pa, pb, id0, id1, t0, t1, lhs, rhs, 0, tol, tol, tol, &pieces);
    }
    nux_ffxpts_free(&pts);
    // Joining has to come before filing, since the conversion consumes the pieces.
    pieces = nux_ffxdl_reorder(pieces);
    nux_ffxdl_to_tedl(&pieces, listA, listB);
    return 1;
}

void nux_te_sph_sph(int *counter, NUX_FAFBXD *pair, double tol, NUX_TEDL **listA, NUX_TEDL **listB, int *status)
{
    int local = 0;
    int *st = status ? status : &local;
    *st = 0;
    if (!listA || !listB)
        return;
    *listA = *listB = nullptr;
    NUX_SURFACE *sa = pair ? nux_ffx_face_srf(pair->fA) : nullptr, *sb = pair ? nux_ffx_face_srf(pair->fB) : nullptr;
    if (!sa || !sb || !counter || nux_get_srf_type(sa) != kFfxsphSphere || nux_get_srf_type(sb) != kFfxsphSphere)
        return;
    FfxsphCircle ci{};
    double measure = 0.0;
    int ta = 0, tb = 0;
    // Only result 5 is carried further; for any other the lists stay empty.
    if (nux_xss_spsp_typ(sa, sb, NUX_tol_dist, &measure, ci.c, ci.n, &ci.r, &ta, &tb) != 5)
        return;
    ci.isoA = ffxsph_iso(ta);
    ci.isoB = ffxsph_iso(tb);
    ci.kindB = kFfxsphSphere;
    ci.sideA[0] = 1;
    ci.sideA[1] = -1;
    ci.sideB[0] = -1;
    ci.sideB[1] = 1;
    ci.knots = nux_bld_cpl(nullptr, nullptr, 0, 4);
    // Crossings with both spheres go into one list, so each arc carries the knots needed on either
    // side.
    nux_x_cirsrf_knpl(sa, ci.c, ci.n, ci.r, NUX_tol_machsqrt, ci.knots, st);
    if (*st == 0)
        nux_x_cirsrf_knpl(sb, ci.c, ci.n, ci.r, NUX_tol_machsqrt, ci.knots, st);
    if (*st == 0) {
        if (pair->ffxd0) {
            ffxsph_pieces(ci, pair, tol, listA, listB, st);
        } else {
            // Without data the faces' flips set the direction: equal flips keep the normal as
            // computed, different ones reverse it.
            if (nux_ffx_face_flip(pair->fA) != nux_ffx_face_flip(pair->fB))
                for (double &k : ci.n)
                    k = -k;
            ffxsph_whole(ci, pair, counter, tol, listA, listB, st);
        }
    }
    nux_db_cpl(&ci.knots);
}

} // extern "C"
