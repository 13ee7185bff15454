// Procedural interface: intersections handed out in plain form, faces
// taken out of shells, trimming edges swept against faces.
#include "NurbsKernel/C/interface/nux_nuxiinter.h"

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxibez.h"
#include "NurbsKernel/C/interface/nux_nuxicrv.h"
#include "NurbsKernel/C/interface/nux_nuxiext.h"
#include "NurbsKernel/C/intersect/nux_csxdrv.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"
#include "NurbsKernel/C/ssx/nux_ssxexbi.h"
#include "NurbsKernel/C/ssx/nux_ssxfit.h"
#include "NurbsKernel/C/ssx/nux_ssxgath.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"
#include "NurbsKernel/C/ssx/nux_ssxres.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_tedl.h"
#include "NurbsKernel/C/topology/nux_tefx.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Appends ob at the end of the list, whatever the cursor.
void nuxiinter_append(NUX_LIST *l, void *ob, int own)
{
    // The list is circular, so link0->prev is its last link. With the cursor there the new link
    // goes in behind it; an empty list has no link and the cursor becomes null.
    l->link = l->link0 ? l->link0->prev : nullptr;
    nux_add_link(l, ob, own);
}

NUX_LIST *nuxiinter_new_list() { return static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)); }

// A curve (or a spline) as one new spline appended without ownership.
void nuxiinter_append_as_spline(NUX_LIST *l, void *crv)
{
    // A null curve adds nothing, so a segment lacking one of its curves makes that list shorter
    // than the others. Equal positions in the three lists match only while no curve was missing.
    if (!crv)
        return;
    NUX_SPLINE *bs = nullptr;
    // A spline is copied and not linked in directly, because the callers free the segments or
    // edges it came from before the lists reach the user.
    if (nux_id_object(crv) == NUX_SPLINE_ID)
        bs = static_cast<NUX_SPLINE *>(nux_copy(crv));
    else
        bs = nux_bs_crv(static_cast<NUX_CURVE *>(crv));
    if (bs)
        nuxiinter_append(l, bs, 0);
}

// Hands the three lists out, or with no model-space curve frees them with
// the splines made for them and answers failCode.
int nuxiinter_hand_out(NUX_LIST *la, NUX_LIST *lb, NUX_LIST *lx, NUX_LIST **uvA, NUX_LIST **uvB, NUX_LIST **xyz,
                       int failCode)
{
    // Only the model-space list decides between success and failure. The two parameter-space lists
    // can be handed out empty or shorter.
    if (lx->length > 0) {
        *uvA = la;
        *uvB = lb;
        *xyz = lx;
        return 0;
    }
    // The splines were appended with own 0, so deleting a list would leave them behind. Marking
    // each link owned first makes the list take its splines with it.
    for (NUX_LIST *l : {la, lb, lx}) {
        for (NUX_LINK *k = l->link0; k && l->length > 0; k = k->next == l->link0 ? nullptr : k->next)
            k->owned = 1;
        nux_delete(&l);
    }
    return failCode;
}

// The faces of a ring, each once.
std::vector<NUX_FACE *> nuxiinter_faces(NUX_FACE *ring)
{
    std::vector<NUX_FACE *> out;
    for (NUX_FACE *f = ring; f;) {
        // The search stops at the first face met twice, not just at the starting one, so a chain
        // that runs back into its middle also ends. A null next ends it as well.
        if (std::find(out.begin(), out.end(), f) != out.end())
            break;
        out.push_back(f);
        f = f->next;
        if (f == ring)
            break;
    }
    return out;
}

// Walks the edges of each boundary of the face in ring order and calls fn on each. When fn returns
// false the whole walk stops, not just the current boundary.
template <typename F> void nuxiinter_each_te(NUX_FACE *face, F fn)
{
    NUX_BOUNDARY *b0 = face->ob;
    NUX_BOUNDARY *b = b0;
    while (b) {
        NUX_TEDGE *t0 = b->te0, *t = t0;
        while (t) {
            // The next edge is read before fn runs, so the step does not depend on what fn does to
            // the links of t.
            NUX_TEDGE *nt = t->next;
            if (!fn(t))
                return;
            t = nt == t0 ? nullptr : nt;
        }
        b = b->next == b0 ? nullptr : b->next;
    }
}

// Takes every face out of the shell in order (the last one stays in it
// until the shell is emptied).
bool nuxiinter_take_faces(NUX_SHELL *shell, std::vector<NUX_FACE *> &faces)
{
    // A refusal comes before anything is changed, so after false the shell is still whole and
    // still the caller's to delete.
    if (!shell || !shell->face0)
        return false;
    // The loop always takes the current first face and ends only when face0 is null, so it depends
    // on nux_face_ext moving face0 on whenever it returns nonzero.
    while (shell->face0) {
        NUX_FACE *f = shell->face0;
        if (!nux_face_ext(shell, f)) {
            // The last face: it leaves no partner behind.
            nux_reset_face_gcon(f, 2);
            // The last face is unhooked by hand: the shell forgets it, and the face becomes a ring
            // of one without owner. Deleting the shell below then no longer reaches it through
            // face0.
            shell->face0 = nullptr;
            f->owner = nullptr;
            f->next = f->prev = f;
        }
        faces.push_back(f);
    }
    // The shell is passed by value, so a caller's own pointer still holds the old address after
    // true is returned and must not be used again.
    nux_delete(&shell);
    return true;
}

// Parameter of largest v among the points where the (u, v) cubic's u is
// stationary, span by span on its Bezier form; false when there is none
// or the spline is not a non-rational cubic.
bool nuxiinter_u_stationary_top(NUX_SPLINE *bs, double *best)
{
    double dom[2];
    // Rational splines are refused because the polynomial below is built straight from the first
    // coordinate of the control points, which holds u itself only without weights.
    if (!bs || bs->m != 3 || bs->rat || nux_domain(bs, dom) != 0)
        return false;
    const double e = 10.0 * NUX_tol_mach, r = std::sqrt(NUX_tol_mach);
    // The spline's node cursor selects the span to convert and is moved by the loop. It is kept
    // here and put back at the end, so the caller's spline comes out as it went in.
    NUX_CNODE *keep = bs->node;
    bool found = false;
    double top = 0.0;
    for (NUX_CNODE *n = bs->node0; n && n->next && n->t && n->next->t; n = n->next) {
        const double t0 = *n->t, t1 = *n->next->t;
        // Spans of zero length, as between repeated knots, and spans reaching outside the domain
        // are passed over.
        if (!(t1 > t0) || t0 < dom[0] || t1 > dom[1])
            continue;
        bs->node = n;
        NUX_SPLINE *bez = nux_bs_sp_to_Bez(bs, nullptr);
        if (!bez)
            continue;
        double P[4];
        NUX_CNODE *c = bez->node0;
        for (int j = 0; j < 4 && c; ++j, c = c->next)
            P[j] = c->Pw[0];
        nux_Bez_ret(&bez);
        // These are the coefficients of u'(s) / 3 = a s^2 + b s + cc on the span, with s from 0 to
        // 1. For u values 0, 3, -2, 1 they are a = 16, b = -16, cc = 3; the discriminant is 64 and
        // the roots are 0.75 and 0.25.
        const double a = P[3] - 3.0 * P[2] + 3.0 * P[1] - P[0], b = 2.0 * (P[2] - 2.0 * P[1] + P[0]),
                     cc = P[1] - P[0];
        const double disc = b * b - 4.0 * a * cc;
        std::vector<double> roots;
        if (disc < -e)
            continue;
        // A discriminant within rounding of zero counts as a double root and is entered once, at
        // the vertex of the parabola.
        if (std::fabs(disc) <= e && std::fabs(a) > e * std::fabs(b)) {
            roots.push_back(-b / (2.0 * a));
        } else if (disc > -e) {
            const double q = std::sqrt(std::fmax(disc, 0.0));
            for (double num : {-b + q, -b - q})
                if (std::fabs(a) > e * std::fabs(num))
                    roots.push_back(num / (2.0 * a));
        }
        for (double sp : roots) {
            // The small margin r keeps a root that rounding has pushed just past a span end, so a
            // stationary point on a knot is not lost between two spans.
            if (!(sp > -r && sp < 1.0 + r))
                continue;
            // The span parameter is mapped back to the spline's own: s = 0.25 on a span from 2 to
            // 4 gives t = 2.5.
            const double t = t0 + sp * (t1 - t0);
            double Q[3];
            if (nux_eval1_0(t, bs, Q) < 0)
                continue;
            // The comparison is strict, so of several points with the same v the first one found
            // stays. *best is not written unless a point was found.
            if (!found || Q[1] > top) {
                top = Q[1];
                *best = t;
                found = true;
            }
        }
    }
    bs->node = keep;
    return found;
}

} // namespace

extern "C" {

int NUXI_intersectCurveSurface(NUX_SPLINE *spline, NUX_SURFACE *surface, double tolerance, NUXI_CSX_RESULT *r)
{
    if (!r)
        return -1;
    // Clearing the record before the first test means that every later failure leaves one that
    // NUXI_intersectCurveSurfaceCleanup can be called on.
    std::memset(r, 0, sizeof *r);
    NUX_CURVE *c = nullptr;
    if (!surface || NUXI_convertToCurve(spline, &c) != 0 || !c)
        return -1;
    NUX_XCS_HEADER *h = nux_bld_csxh_eps(c, surface, tolerance, nullptr);
    int status = 0;
    if (h)
        nux_x_crv_srf_eps(h, &status);
    // An intersection without any record is answered like a failed one. The header and the wrapper
    // curve are freed on this path too.
    if (!h || status != 0 || !h->csxd0) {
        nux_db_csxh_eps(&h);
        NUXI_deleteCurveNotBs(&c);
        return -1;
    }
    // The records are counted first because both arrays are allocated once at their exact size,
    // three doubles per point and one per parameter.
    int n = 0;
    for (NUX_CSXD_EPS *d = h->csxd0; d; d = d->next == h->csxd0 ? nullptr : d->next)
        ++n;
    r->points = nux_al_dbl(3 * n);
    r->params = nux_al_dbl(n);
    NUX_LIST *pieces = nuxiinter_new_list();
    bool open = false;
    double t0 = 0.0;
    for (NUX_CSXD_EPS *d = h->csxd0; d; d = d->next == h->csxd0 ? nullptr : d->next) {
        // A record with to equal to 0 opens a stretch along the surface and the next one with
        // another value closes it. Records at t = 0.2, 0.5 and 0.8 with to = 0, 0, 1 give one
        // piece from 0.2 to 0.8; the middle one does not restart it.
        if (d->to == 0 && !open) {
            open = true;
            t0 = d->t;
        } else if (d->to != 0 && open) {
            NUX_SPLINE *piece = nullptr;
            if (NUXI_extractPartOfCurve(spline, nullptr, nullptr, t0, d->t, &piece) == 0 && piece)
                nuxiinter_append(pieces, piece, 1);
            open = false;
        }
        // Each record is also entered as a point, including those that open or close a piece.
        // Since count started at 0 it ends equal to n.
        r->params[r->count] = d->t;
        std::memcpy(r->points + 3 * r->count, d->C, 3 * sizeof(double));
        ++r->count;
    }
    if (pieces->length == 0)
        nux_delete(&pieces);
    r->pieces = pieces;
    nux_db_csxh_eps(&h);
    NUXI_deleteCurveNotBs(&c);
    return 0;
}

int NUXI_intersectCurveSurfaceCleanup(NUXI_CSX_RESULT *r)
{
    if (!r)
        return 0;
    // The count is saved before it is cleared, because the arrays are released with the lengths
    // they were allocated with. A second call finds null pointers and does nothing.
    const int n = r->count;
    r->count = 0;
    if (r->points)
        nux_dal_dbl(&r->points, 3 * n);
    if (r->params)
        nux_dal_dbl(&r->params, n);
    r->points = r->params = nullptr;
    if (r->pieces)
        nux_delete(&r->pieces);
    r->pieces = nullptr;
    return 0;
}

int NUXI_intersectSurfaces(NUX_SURFACE *a, NUX_SURFACE *b, NUX_LIST **uvA, NUX_LIST **uvB, NUX_LIST **xyz)
{
    if (!uvA || !uvB || !xyz)
        return -1;
    *uvA = *uvB = *xyz = nullptr;
    if (!a || !b)
        return -1;
    double eps = 0.0, ftol = 0.0;
    NUXI_getObjectTolerance(&eps);
    NUXI_getFittingTolerance(&ftol);
    NUX_XSS_HEADER *h = nux_bld_xss_Hsegs(a, b, eps, ftol, nullptr, nullptr, nullptr);
    int status = 0;
    if (h)
        nux_xss_3cvs(h, 1, &status);
    if (!h || status != 0 || !h->cseg0) {
        if (h)
            nux_db_Hsegs(&h);
        return -1;
    }
    NUX_LIST *la = nuxiinter_new_list(), *lb = nuxiinter_new_list(), *lx = nuxiinter_new_list();
    for (NUX_CSEG *s = h->cseg0; s; s = s->next == h->cseg0 ? nullptr : s->next) {
        nuxiinter_append_as_spline(lx, s->crv);
        nuxiinter_append_as_spline(la, s->pcrvA);
        nuxiinter_append_as_spline(lb, s->pcrvB);
    }
    // The segments can go before the lists are handed out, since the lists hold splines of their
    // own.
    nux_db_Hsegs(&h);
    return nuxiinter_hand_out(la, lb, lx, uvA, uvB, xyz, -2);
}

int NUXI_intersectTrimmedSurfaces(NUX_FACE *a, NUX_FACE *b, NUX_LIST **uvA, NUX_LIST **uvB, NUX_LIST **xyz)
{
    if (!uvA || !uvB || !xyz)
        return -1;
    *uvA = *uvB = *xyz = nullptr;
    if (!a || !b)
        return -1;
    double ftol = 0.0;
    NUXI_getFittingTolerance(&ftol);
    NUX_LIST *la = nuxiinter_new_list(), *lb = nuxiinter_new_list(), *lx = nuxiinter_new_list();
    std::vector<NUX_FACE *> fa = nuxiinter_faces(a), fb = nuxiinter_faces(b);
    // The outer loop runs over the smaller of the reported face count and the number of distinct
    // faces collected, so the index cannot run past the vector.
    const int na = std::min<int>(NUXI_getNumberFacesinList(a), static_cast<int>(fa.size()));
    for (int i = 0; i < na; ++i)
        for (NUX_FACE *g : fb) {
            NUX_TEDL *ea = nullptr, *eb = nullptr;
            nux_ff_intersect(fa[static_cast<size_t>(i)], g, ftol, 1, &ea, &eb);
            // The model-space curve is taken from the edges on a only. The edges on b add just
            // their parameter-space curve, otherwise each intersection would appear twice in xyz.
            for (NUX_TEDL *e = ea; e; e = e->next == ea ? nullptr : e->next)
                if (e->te) {
                    nuxiinter_append_as_spline(lx, e->te->edge);
                    nuxiinter_append_as_spline(la, e->te->pedge);
                }
            for (NUX_TEDL *e = eb; e; e = e->next == eb ? nullptr : e->next)
                if (e->te)
                    nuxiinter_append_as_spline(lb, e->te->pedge);
            nux_db_tedl(&ea);
            nux_db_tedl(&eb);
        }
    return nuxiinter_hand_out(la, lb, lx, uvA, uvB, xyz, -1);
}

int NUXI_intersectSurfaceWithSurface(void *a, void *b, NUX_LIST **uvA, NUX_LIST **uvB, NUX_LIST **xyz)
{
    // The out-pointers are cleared one by one, as any of them may be null here. The entry for the
    // pair then refuses a null one with -1.
    if (uvA)
        *uvA = nullptr;
    if (uvB)
        *uvB = nullptr;
    if (xyz)
        *xyz = nullptr;
    // A null object gets class 0 and so falls into the same error codes as an object of a wrong
    // class.
    const int ia = a ? nux_id_object(a) : 0, ib = b ? nux_id_object(b) : 0;
    const bool aSrf = ia == NUX_SURFACE_ID, aFace = ia == NUX_FACE_ID;
    const bool bSrf = ib == NUX_SURFACE_ID, bFace = ib == NUX_FACE_ID;
    if (!aSrf && !aFace)
        return -1;
    if (aSrf && !bSrf && !bFace)
        return -4;
    if (aFace && !bSrf && !bFace)
        return -2;
    if (aSrf && bSrf)
        return NUXI_intersectSurfaces(static_cast<NUX_SURFACE *>(a), static_cast<NUX_SURFACE *>(b), uvA, uvB, xyz);
    if (aFace && bFace)
        return NUXI_intersectTrimmedSurfaces(static_cast<NUX_FACE *>(a), static_cast<NUX_FACE *>(b), uvA, uvB,
                                             xyz);
    // One surface meets a face ring: the surface goes in as a temporary
    // face over a copy, so the caller's surface stays untouched.
    NUX_FACE *tmp = nux_face_srf(nux_copy(aSrf ? a : b));
    // Failing to build the temporary face gives the code that a wrong class of b would give for
    // the same a.
    if (!tmp)
        return aSrf ? -4 : -2;
    const int rc = aSrf ? NUXI_intersectTrimmedSurfaces(tmp, static_cast<NUX_FACE *>(b), uvA, uvB, xyz)
                        : NUXI_intersectTrimmedSurfaces(static_cast<NUX_FACE *>(a), tmp, uvA, uvB, xyz);
    // The temporary face can be deleted before returning because the result lists hold copies and
    // not the curves of its edges.
    nux_delete(&tmp);
    return rc;
}

int NUXI_doSurfacesIntersect(NUX_SURFACE *a, NUX_SURFACE *b)
{
    if (!a || !b)
        return -1;
    double eps = 0.0;
    NUXI_getObjectTolerance(&eps);
    int found = 0, status = 0;
    double uvA[2], uvB[2], pA[2], pB[2];
    // The meeting points, the found flag and the status are dropped; the caller gets only the
    // return value of the check.
    return nux_xss_intf_chk(a, b, eps, 0, &found, uvA, uvB, pA, pB, &status);
}

int NUXI_findEdgeOfSurface(NUX_SURFACE *a, NUX_SURFACE *b, double tolerance, double fitTolerance, double *uv)
{
    // This exit comes before anything is built, so there is nothing to free. From here on every
    // path runs down to the common clean-up at the end.
    if (!a || !b || !uv || !nux_xss_q_srf2_ov(a, b, tolerance))
        return -1;
    NUX_XSS_3D_HEADER x3{};
    x3.srfA = a;
    x3.srfB = b;
    x3.ftol = fitTolerance;
    NUX_XSS_HSPSP hs;
    NUX_XSS_HEADER hseg{};
    nux_init_Hspsp_Hsegs(&x3, tolerance, &hs, &hseg);
    int st = 0, counter = 0, r = 0;
    nux_xss_tree_prep(a, b, 0, tolerance, &hs.treeA, &hs.treeB, &st);
    if (st || !hs.treeA || !hs.treeB)
        r = -2;
    // The stages build on each other through hs and hseg. Each runs only while r is 0, so r keeps
    // the code of the first stage that failed.
    if (!r) {
        nux_xss_g_exbi_all(&hs, tolerance, &st);
        r = st ? -3 : 0;
    }
    if (!r) {
        nux_xss_dstrb_cnorm(&hs, &hseg, tolerance, &counter, &st);
        r = st ? -4 : 0;
    }
    if (!r) {
        nux_xss_dstrb_exbi(&hs, &counter, &st);
        r = st ? -5 : 0;
    }
    if (!r) {
        nux_xss_db_ve(&hs.ve);
        nux_xss_resolve(&hs, &hseg, tolerance, &counter, &st);
        r = st || !hseg.pseg0 ? -6 : 0;
    }
    // The status of the fit does not go into r. If no curve on b results, onB stays null and the
    // point is taken from an end of the first segment instead.
    if (!r)
        nux_xss_fit_crv_segs(&hs, &hseg, 1, &st);
    NUX_SPLINE *onB = nullptr;
    if (!r && hseg.cseg0 && hseg.cseg0->pcrvB) {
        void *pc = hseg.cseg0->pcrvB;
        if (nux_id_object(pc) == NUX_CURVE_ID)
            onB = nux_bs_crv(static_cast<NUX_CURVE *>(pc));
        else if (nux_id_object(pc) == NUX_SPLINE_ID)
            onB = nux_bs_copy(static_cast<NUX_SPLINE *>(pc), nullptr, nullptr);
    }
    double t = 0.0;
    if (!r && nuxiinter_u_stationary_top(onB, &t)) {
        double w[3], P[4];
        nux_eval1_0(t, onB, w);
        // The point goes from the curve to (u, v) on b, from there to model space on b, and by a
        // closest-point search to (u, v) on a, which is what uv returns.
        nux_eval2_0(w[0], w[1], b, P);
        double q[2] = {0.0, 0.0};
        if (rma_clspt_srf(a, P, 0, q) >= 0) {
            uv[0] = q[0];
            uv[1] = q[1];
        }
    } else if (!r) {
        // An end of the first segment, the one on a's domain boundary.
        NUX_XSS_PSEG *ps = reinterpret_cast<NUX_XSS_PSEG *>(hseg.pseg0);
        // The records form a ring, so the one before the first is the last, the other end of the
        // segment. With a single record both are the same.
        NUX_XSSD *s0 = ps->ssxd0, *s1 = s0 ? s0->prev : nullptr;
        double d[4];
        if (s0 && nux_domain(a, d) == 0) {
            const double *p = s0->A.pV;
            // The comparison is exact, so it accepts only an end whose parameters equal a domain
            // limit. On a domain of 0 to 1 both ways, (0.3, 1) passes through v. If the first end
            // fails, the last one is used without a test of its own.
            const bool onBnd = p[0] == d[0] || p[0] == d[1] || p[1] == d[2] || p[1] == d[3];
            if (!onBnd && s1)
                p = s1->A.pV;
            uv[0] = p[0];
            uv[1] = p[1];
        }
    }
    if (onB)
        nux_delete(&onB);
    // Both headers are local variables, so only their contents are freed. This also runs after a
    // failed stage.
    nux_db_Hsegs_contents(&hseg);
    nux_db_Hspsp_contents(&hs);
    return r;
}

int NUXI_extractFacesFromShell(NUX_SHELL *shell, NUX_LIST **list)
{
    if (!list)
        return -1;
    std::vector<NUX_FACE *> faces;
    if (!nuxiinter_take_faces(shell, faces))
        return -1;
    // An existing list is extended, not replaced. A new one is made only after the faces were
    // taken out, so a failure leaves *list as it was.
    if (!*list)
        *list = nuxiinter_new_list();
    for (NUX_FACE *f : faces)
        nuxiinter_append(*list, f, 0);
    return 0;
}

int NUXI_extractFacesFromShell2(NUX_SHELL *shell, NUX_FACE **ring)
{
    if (!ring)
        return -1;
    std::vector<NUX_FACE *> faces;
    if (!nuxiinter_take_faces(shell, faces))
        return -1;
    NUX_FACE *r = nullptr;
    for (NUX_FACE *f : faces)
        nux_f_add_to_loop(f, &r);
    for (NUX_FACE *f : faces)
        nuxiinter_each_te(f, [](NUX_TEDGE *te) {
            // An edge whose partner went away with the shell has no twin any more, so a continuity
            // mark other than 0 no longer describes a join. A mark of 0 stays 0.
            if (!te->twin && te->gcon != 0)
                te->gcon = -1;
            return true;
        });
    *ring = r;
    return 0;
}

int NUXI_sweepShapesAlongRails(NUX_SPLINE *rail, NUX_SPLINE *rail2, int count, NUX_SPLINE **shapes,
                                NUX_LIST **list)
{
    if (list)
        *list = nullptr;
    if (!list)
        return -5;
    NUX_CURVE *r1 = nullptr, *r2 = nullptr;
    NUXI_convertToCurve(rail, &r1);
    if (rail2)
        NUXI_convertToCurve(rail2, &r2);
    std::vector<NUX_CURVE *> wraps;
    // Shapes that cannot be wrapped are left out, and the sweep is given the number of wraps, not
    // count: three shapes with one failure are swept as two. Without any wrap there is no sweep
    // and the answer is -5.
    for (int i = 0; shapes && i < count; ++i) {
        NUX_CURVE *c = nullptr;
        if (NUXI_convertToCurve(shapes[i], &c) == 0 && c)
            wraps.push_back(c);
    }
    NUX_SHELL *shell = nullptr;
    int status = 0;
    if (r1 && !wraps.empty())
        shell = nux_sh_ribs_2rail(r1, r2, static_cast<int>(wraps.size()), wraps.data(), &status);
    // The wrapper curves are needed only during the sweep. Freeing them before the result is
    // looked at covers the failure and the success exits alike.
    for (NUX_CURVE *c : wraps)
        NUXI_deleteCurveNotBs(&c);
    if (r1)
        NUXI_deleteCurveNotBs(&r1);
    if (r2)
        NUXI_deleteCurveNotBs(&r2);
    if (status != 0 || !shell) {
        if (shell)
            nux_delete(&shell);
        return -5;
    }
    if (NUXI_extractFacesFromShell(shell, list) != 0) {
        // With a valid list pointer the extraction fails only before it touches the shell, so the
        // shell still exists here and is deleted once.
        nux_delete(&shell);
        return -6;
    }
    return 0;
}

void nux_x_tes_faces_eps(void *a, void *b, double tol, int useTwin, void *record, int *status)
{
    if (!status || *status != 0)
        return;
    const double e = 2.0 * NUX_tol_dist;
    const int ia = a ? nux_id_object(a) : 0, ib = b ? nux_id_object(b) : 0;
    if ((ia != NUX_FACE_ID && ia != NUX_SHELL_ID) || (ib != NUX_FACE_ID && ib != NUX_SHELL_ID)) {
        *status = -1;
        return;
    }
    auto facesOf = [](void *ob, int id) {
        // A face stands for itself alone, even when it is linked into a ring, while a shell stands
        // for all faces in its ring. A shell without faces gives an empty vector and nothing is
        // swept.
        return id == NUX_FACE_ID ? std::vector<NUX_FACE *>{static_cast<NUX_FACE *>(ob)}
                                 : nuxiinter_faces(static_cast<NUX_SHELL *>(ob)->face0);
    };
    const std::vector<NUX_FACE *> facesA = facesOf(a, ia), facesB = facesOf(b, ib);
    nux_mmbox *boxA = nux_box(a);
    for (NUX_FACE *fb : facesB) {
        nux_mmbox *boxB = nux_box(fb);
        // Boxes are compared from coarse to fine: all of a against the face of b, then each face
        // of a, then each edge. The costly edge/face intersection runs only for what passes all
        // three.
        if (!boxA || !boxB || !nux_box_Xover(boxA, boxB, e, 3))
            continue;
        for (NUX_FACE *fa : facesA) {
            nux_mmbox *boxFa = nux_box(fa);
            if (!boxFa || !nux_box_Xover(boxFa, boxB, e, 3))
                continue;
            nuxiinter_each_te(fa, [&](NUX_TEDGE *te) {
                void *crv = te->edge;
                NUX_TEDGE *tw = te->twin;
                // The twin's curve is borrowed only when the twin lies on another face. A twin on
                // the same face is reached by this walk itself and brings its curve then.
                if (!crv && useTwin && tw && tw->edge && tw->owner && te->owner &&
                    tw->owner->owner != te->owner->owner)
                    crv = tw->edge;
                bool pass = false;
                if (crv) {
                    // The box margin is the largest of both edge tolerances and e. With 0.001 on
                    // the edge, 0.01 on its twin and e = 0.002 it is 0.01, so a loose edge is not
                    // rejected too early.
                    const double w = std::max({te->e_tol, tw ? tw->e_tol : 0.0, e});
                    nux_mmbox *cb = nux_box(crv);
                    pass = cb && nux_box_Xover(cb, boxB, w, 3);
                } else {
                    double P[3];
                    // An edge without a curve takes part only if it is singular, that is, shrunk
                    // to a point P, which is then tested against the box. This test takes the
                    // squared distance, hence e * e.
                    pass = nux_q_te_sing(te, 0, P) != 0 && nux_box_pt_eps2(boxB, P, e * e, 3);
                }
                if (!pass)
                    return true;
                NUX_TEFXDP *found = nullptr;
                int flag = 0;
                nux_x_te_face_eps(te, fb, tol, &found, &flag, status);
                // Returning false ends the walk over this face, and the status test behind the
                // walk then ends the whole sweep. Intersections already added to the record stay
                // there.
                if (*status != 0) {
                    nux_db_tefxdpl(&found);
                    return false;
                }
                if (found) {
                    // The record is given the address of found; whatever it leaves there is freed
                    // here, also when adding failed.
                    nux_tefxd_add(te, &found, static_cast<NUX_TEFXDH *>(record), status);
                    if (found)
                        nux_db_tefxdpl(&found);
                }
                return *status == 0;
            });
            if (*status != 0)
                return;
        }
    }
}

} // extern "C"
