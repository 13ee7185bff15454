// Curves on faces turned into trimming-edge data.
#include "NurbsKernel/C/faceops/nux_crvtedl.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/faceops/nux_fsplit.h"
#include "NurbsKernel/C/faceops/nux_tedlcrv.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/topology/nux_ptface.h"
#include "NurbsKernel/C/topology/nux_tedl.h"

namespace {

// Passed to nux_bld_2cvxbnd in several places when an end record is built without a trimming edge,
// so those slots hold no measured value.
const double kCrvtedlMissing = 99999.0;

// nux_domain reports success as 0. For a curve, d receives the start and then the end of the
// parameter range; a null curve gives false and leaves d untouched.
bool crvtedl_dom(void *c, double *d) { return c && nux_domain(c, d) == 0; }

// P needs room for three values and is zeroed first, so a null curve leaves it at the origin and
// not undefined. A negative result of the evaluation is a failure.
bool crvtedl_at(void *c, double t, double *P)
{
    P[0] = P[1] = P[2] = 0.0;
    return c && nux_eval1_0(t, c, P) >= 0;
}

// Ring b joined behind ring a; the joined ring.
NUX_TEDL *crvtedl_splice(NUX_TEDL *a, NUX_TEDL *b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    // The rings are circular, so prev of a head is its tail. Both tails must be read before any
    // link changes, since b->prev is overwritten first. Rings 1,2 and 3,4 become 1,2,3,4, with 4
    // leading back to 1.
    NUX_TEDL *al = a->prev, *bl = b->prev;
    al->next = b;
    b->prev = al;
    bl->next = a;
    a->prev = bl;
    return a;
}

// Accepts a null pointer or an already emptied one and leaves *c null, so the error paths can call
// it without checking which curves were made.
void crvtedl_del(NUX_CURVE **c)
{
    if (c && *c)
        nux_db_crv(c);
    if (c)
        *c = nullptr;
}

// The image of the parameter-space curve on srf over its whole domain, as a
// curve with the curve's parameter; null on failure.
NUX_CURVE *crvtedl_push(NUX_CURVE *pc, NUX_SURFACE *srf, double tol, int depth)
{
    double d[2];
    if (!pc || !srf || !crvtedl_dom(pc, d))
        return nullptr;
    NUX_SPLINE *out = nullptr;
    const int rc = rma_pushforward(pc, srf, d[0], nullptr, nullptr, d[1], nullptr, nullptr, tol, depth, &out);
    if (rc != 0 || !out) {
        // A failed push-forward may still have produced a spline, which is released here because
        // nothing else holds it.
        if (out) {
            void *p = out;
            nux_delete(&p);
        }
        return nullptr;
    }
    NUX_CURVE *c = nux_crv_bs(out);
    // Puts the image on the domain of the plane curve, so that one parameter value can be used to
    // cut or evaluate either of them.
    if (c)
        nux_crv_chv_ln(c, d[0], d[1]);
    return c;
}

// Nearest boundary point of a face to a (u, v) point.
struct CrvtedlBpt {
    NUX_TEDGE *te = nullptr;
    NUX_BOUNDARY *bnd = nullptr;
    double t = 0.0;
    // Negative means not measured: crvtedl_uvdist returns -1 when the curve cannot be evaluated,
    // and callers must test for that before comparing distances.
    double dist = -1.0;
};

// Plane distance from X to the curve point at t, using the first two coordinates only.
double crvtedl_uvdist(void *pe, double t, const double *X)
{
    double Q[3];
    if (!crvtedl_at(pe, t, Q))
        return -1.0;
    return std::hypot(Q[0] - X[0], Q[1] - X[1]);
}

// d 0: the nearest point as found; d +1 / -1: a point near a vertex is
// put on the edge leaving / arriving at it.
bool crvtedl_near_bnd(NUX_FACE *F, const double *X, int d, CrvtedlBpt *out)
{
    *out = CrvtedlBpt();
    bool found = false;
    for (NUX_BOUNDARY *b = F ? F->ob : nullptr; b;) {
        for (NUX_TEDGE *te = b->te0; te;) {
            double pd[2];
            if (te->pedge && crvtedl_dom(te->pedge, pd)) {
                // The first edge with a usable domain seeds the result with its start point, but
                // found stays false. The first successful projection therefore replaces the seed
                // whatever its distance, and if no projection succeeds the function fails.
                if (!out->te) {
                    out->te = te;
                    out->bnd = b;
                    out->t = pd[0];
                    out->dist = crvtedl_uvdist(te->pedge, pd[0], X);
                }
                double t = 0.0;
                const double P3[3] = {X[0], X[1], 0.0};
                if (rma_clspt_crv(te->pedge, P3, 0, &t) == 0) {
                    const double dist = crvtedl_uvdist(te->pedge, t, X);
                    // The comparison is strict, so when two edges are equally near, as at a shared
                    // vertex, the one met first is kept. The vertex step below then picks the edge
                    // by d instead of by this accident of order.
                    if (dist >= 0.0 && (!found || dist < out->dist)) {
                        found = true;
                        out->te = te;
                        out->bnd = b;
                        out->t = t;
                        out->dist = dist;
                    }
                }
            }
            te = te->next == b->te0 ? nullptr : te->next;
        }
        b = b->next == F->ob ? nullptr : b->next;
    }
    if (!found)
        return false;
    if (d == 0)
        return true;
    double pd[2];
    if (!crvtedl_dom(out->te->pedge, pd))
        return false;
    // The width of the zone at each end of the edge that counts as its vertex: with a domain of 0
    // to 2 it is 0.0002, unless the knot tolerance is larger.
    const double e = std::fmax(1e-4 * (pd[1] - pd[0]), NUX_tol_knot);
    bool moved = false;
    if (out->t < pd[0] + e) {
        // Near the start of an edge, the edge arriving at that vertex is the previous one, so for
        // d -1 the point moves to the end of prev. On an edge over 0 to 1, t = 0.00005 becomes the
        // end parameter of prev; for d +1 it becomes 0 on the same edge.
        if (d < 0 && out->te->prev) {
            out->te = out->te->prev;
            double qd[2];
            if (!out->te->pedge || !crvtedl_dom(out->te->pedge, qd))
                return false;
            out->t = qd[1];
        } else {
            out->t = pd[0];
        }
        moved = true;
    } else if (out->t > pd[1] - e) {
        // The mirror case: near the end of an edge, d +1 moves the point to the start of the next
        // edge, while d -1 puts it exactly on the end of this one.
        if (d > 0 && out->te->next) {
            out->te = out->te->next;
            double qd[2];
            if (!out->te->pedge || !crvtedl_dom(out->te->pedge, qd))
                return false;
            out->t = qd[0];
        } else {
            out->t = pd[1];
        }
        moved = true;
    }
    // The point has changed, and possibly its edge, so the distance is measured again; callers
    // compare it with their own tolerance.
    if (moved)
        out->dist = crvtedl_uvdist(out->te->pedge, out->t, X);
    return out->dist >= 0.0;
}

} // namespace

extern "C" {

// Intersects the pair with one trimming edge at a time and merges each result into a single ring
// along pcrv. The end records come next and the classification last, because it needs the
// stretches up to both curve ends. A null face or pcrv gives null.
NUX_2CVXBND *nux_2crv_x_bnd(NUX_FACE *face, NUX_CURVE *pcrv, NUX_CURVE *crv, double tol)
{
    if (!face || !pcrv)
        return nullptr;
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(face->srf);
    NUX_2CVXBND *ring = nullptr;
    for (NUX_BOUNDARY *b = face->ob; b;) {
        for (NUX_TEDGE *te = b->te0; te;) {
            NUX_2CVXBND *x = nux_pcrv_x_te(pcrv, crv, te, tol);
            if (x)
                nux_mrg_2cvxbnd(&x, &ring, pcrv, srf, tol);
            if (x)
                nux_db_2cvxbnd(&x);
            te = te->next == b->te0 ? nullptr : te->next;
        }
        b = b->next == face->ob ? nullptr : b->next;
    }
    double pd[2], cd[2];
    if (!crvtedl_dom(pcrv, pd))
        return ring;
    // Without a usable space curve the domain of pcrv stands in, so t and pt of the end records
    // are equal.
    if (!crv || !crvtedl_dom(crv, cd)) {
        cd[0] = pd[0];
        cd[1] = pd[1];
    }
    const double e = NUX_tol_machsqrt;
    const double far = kCrvtedlMissing, zero[3] = {0, 0, 0};
    for (int end = 0; end < 2; ++end) {
        // The head is taken as the first record along pcrv and its prev as the last, so only these
        // two can coincide with a curve end. With no crossings at all, the start record made in
        // the first pass is also the last one in the second pass; its pt differs, so an end record
        // is still added.
        NUX_2CVXBND *x = ring ? (end ? ring->prev : ring) : nullptr;
        const double pt = pd[end], t = cd[end];
        // A crossing already sits on this end of the curve, so it is marked as the end itself. A
        // second record here would create a stretch of almost no length.
        if (x && std::fabs(x->pt - pt) <= e) {
            if (end)
                x->to = 2;
            else
                x->from = -2;
            continue;
        }
        if (x && (end ? x->to : x->from) == 5) {
            if (end)
                x->to = 3;
            else
                x->from = -3;
            continue;
        }
        double uv[3], P[3];
        crvtedl_at(pcrv, pt, uv);
        if (crv) {
            crvtedl_at(crv, t, P);
        } else {
            P[0] = uv[0];
            P[1] = uv[1];
            P[2] = 0.0;
        }
        NUX_2CVXBND *r = nux_bld_2cvxbnd(&ring, face, nullptr, t, P, pt, uv, far, zero, far, zero, far, zero, far,
                                         far, end ? 1 : -3, end ? 3 : 1, 1);
        // Conversion starts at the head and treats the record before it as the last, so the start
        // record must become the head; the end record stays at the tail.
        if (!end && r)
            ring = r; // the start record leads the ring
    }
    nux_2cvxbnd_set_to_from(ring, pcrv, face);
    return ring;
}

// Walks neighbouring records C and N and builds one trimming edge for each stretch whose to is 1.
// Ring and curves are released at the end even when face or pcrv is missing and no piece was
// built, so the caller must not use them afterwards.
NUX_TEDL *nux_2cvxbnd_to_tedls(NUX_2CVXBND **ring, NUX_FACE *face, NUX_CURVE **pcrv, NUX_CURVE **crv, double tol,
                               int *fail)
{
    if (fail)
        *fail = 0;
    NUX_2CVXBND *R = ring ? *ring : nullptr;
    NUX_CURVE *pc = pcrv ? *pcrv : nullptr, *c3 = crv ? *crv : nullptr;
    NUX_SURFACE *srf = face ? static_cast<NUX_SURFACE *>(face->srf) : nullptr;
    NUX_TEDL *out = nullptr;
    for (NUX_2CVXBND *C = R; C && pc && srf;) {
        NUX_2CVXBND *N = C->next;
        // The step from the last record back to the head is no stretch of the curve, and one whose
        // pt does not increase has no length to trim.
        if (N != R && C->to == 1 && N->pt > C->pt) {
            NUX_CURVE *P = nux_crv_trim(pc, C->pt, N->pt);
            bool moved = false;
            if (P && C->te) {
                nux_2cvxbnd_snap_to_vertex(C, tol);
                // The end of the piece is pulled onto the point of the boundary edge. A result of
                // 1 is noted in moved, since the stretch cut from the space curve would then no
                // longer lie over the plane piece.
                moved = nux_crv_mod_soe(P, 0, NUX_tol_mach10, C->pe_uv) == 1 || moved;
            }
            if (P && N->te) {
                nux_2cvxbnd_snap_to_vertex(N, tol);
                moved = nux_crv_mod_soe(P, 1, NUX_tol_mach10, N->pe_uv) == 1 || moved;
            }
            NUX_CURVE *E = nullptr;
            // The given space curve is reused only if neither end was moved and its parameters
            // increase. Otherwise the 3D piece is made from the plane piece through the surface.
            if (P && c3 && !moved && N->t > C->t)
                E = nux_crv_trim(c3, C->t, N->t);
            if (P && !E) {
                E = crvtedl_push(P, srf, tol, 7);
                if (!E) {
                    if (fail)
                        *fail = 1;
                    // Dropping P skips the rest of this stretch only; the following ones are still
                    // converted.
                    crvtedl_del(&P);
                }
            }
            if (P && E) {
                // Both curves are now given matching ends: the plane piece ends on the uv of the
                // boundary edge, and the 3D piece on the surface point at that same uv. An end
                // without an edge is a free end of the curve and stays as trimmed.
                for (int end = 0; end < 2; ++end) {
                    NUX_2CVXBND *X = end ? N : C;
                    double S[4];
                    if (!X->te)
                        continue;
                    nux_crv_mod_soe(P, end, 0.0, X->pe_uv);
                    if (nux_eval2_0(X->pe_uv[0], X->pe_uv[1], srf, S) >= 0)
                        nux_crv_mod_soe(E, end, 0.0, S);
                }
                // Gives the 3D piece the same parameter range as the plane piece, whether it was
                // cut from the given curve or pushed forward.
                nux_crv_chv_ln(E, C->pt, N->pt);
                NUX_TEDGE *te = nux_bld_te(nullptr, nullptr, nullptr, E, tol, 0, -1, 0, P, tol, nullptr);
                // Inserting between the tail and the head appends the piece, so the output follows
                // the direction of pcrv.
                NUX_TEDL *r = out ? nux_bld_tedl_data(out, out->prev, 0, 0, te, 1, 1, 0, 0)
                                  : nux_bld_tedl_data(nullptr, nullptr, 0, 0, te, 1, 1, 0, 0);
                if (!out)
                    out = r;
                r->eonf0 = r->eonf1 = 1;
                // Fields ending in 0 describe where the piece starts and those ending in 1 where
                // it ends: the boundary edge and the parameters on its two curves. At a free end
                // the edge is null.
                r->ote0 = C->te;
                r->d0 = C->pe_t;
                r->t0 = C->e_t;
                r->w0[0] = C->tw_pe_t;
                r->w0[1] = C->tw_uv[0];
                r->w0[2] = C->tw_uv[1];
                r->ote1 = N->te;
                r->d1 = N->pe_t;
                r->t1 = N->e_t;
                r->w1[0] = N->tw_pe_t;
                r->w1[1] = N->tw_uv[0];
                r->w1[2] = N->tw_uv[1];
            }
        }
        C = N == R ? nullptr : N;
    }
    crvtedl_del(&pc);
    crvtedl_del(&c3);
    if (pcrv)
        *pcrv = nullptr;
    if (crv)
        *crv = nullptr;
    if (ring)
        nux_db_2cvxbnd(ring);
    return out;
}

NUX_TEDL *nux_2crvl_to_tedls(NUX_FACE *face, NUX_2CRVL *list, double tol, int /*flag*/, int *status)
{
    if (status)
        *status = 0;
    NUX_TEDL *out = nullptr;
    for (NUX_2CRVL *n = list; n;) {
        NUX_2CVXBND *ring = nux_2crv_x_bnd(face, n->pcrv, n->crv, tol);
        int fail = 0;
        out = crvtedl_splice(out, nux_2cvxbnd_to_tedls(&ring, face, &n->pcrv, &n->crv, tol, &fail));
        // The status is written only on failure, so a later pair that succeeds does not erase an
        // earlier failure.
        if (fail && status)
            *status = fail;
        n = n->next == list ? nullptr : n->next;
    }
    return out;
}

NUX_TEDL *nux_pcrv_to_2Dtedls(NUX_FACE *face, NUX_CURVE *pcrv, double tol, int *fail)
{
    if (fail)
        *fail = 0;
    if (!face || !pcrv)
        return nullptr;
    NUX_CURVE *pc = nux_crv_copy(pcrv, nullptr);
    NUX_2CVXBND *ring = nux_2crv_x_bnd(face, pc, nullptr, tol);
    // The lifted curve shares the parameter of the plane curve.
    for (NUX_2CVXBND *x = ring; x; x = x->next == ring ? nullptr : x->next)
        x->t = x->pt;
    NUX_CURVE *c3 = nux_crv_copy(pcrv, nullptr);
    if (c3 && nux_crv_dim_up(c3, 0.0) != 1)
        crvtedl_del(&c3);
    if (!c3) {
        if (fail)
            *fail = 1;
        // The conversion, which would have consumed the ring and the copy, is not reached on this
        // path, so both are released here.
        nux_db_2cvxbnd(&ring);
        crvtedl_del(&pc);
        return nullptr;
    }
    return nux_2cvxbnd_to_tedls(&ring, face, &pc, &c3, tol, fail);
}

NUX_TEDL *nux_pcrv_or_crv_to_tedls(NUX_FACE *face, NUX_CURVE *pcrv, NUX_CURVE *crv, double tol, int keep3d,
                                   int *status)
{
    int st = 0;
    if (status)
        *status = 0;
    if (!face || !face->srf || (!pcrv && !crv)) {
        if (status)
            *status = 1;
        return nullptr;
    }
    NUX_SURFACE *srf = static_cast<NUX_SURFACE *>(face->srf);
    double wt = std::fmax(tol, NUX_tol_dist);
    // A quarter of the tolerance is used when the 3D curve has to be computed: 0.01 becomes
    // 0.0025, provided 0.01 is above NUX_tol_dist.
    if (!crv)
        wt *= 0.25;
    NUX_2CRVL *list = nullptr;
    if (pcrv) {
        if (!crv && nux_q_pcrv_on_srf_bnd(pcrv, srf) != 0)
            return nullptr; // adds nothing to the face
        // Copies are made because the conversion frees the curves it is given, while the caller
        // keeps its own.
        NUX_CURVE *pc = nux_crv_copy(pcrv, nullptr);
        NUX_CURVE *c3 = crv ? nux_crv_copy(crv, nullptr) : crvtedl_push(pc, srf, wt, 10);
        if (!pc || !c3) {
            crvtedl_del(&pc);
            crvtedl_del(&c3);
            if (status)
                *status = 1;
            return nullptr;
        }
        list = nux_bld_2crvl(pc, c3);
    } else {
        NUX_CURVE *c3 = nux_crv_copy(crv, nullptr);
        // A failure is remembered in st, but any pairs that were produced are still converted
        // below.
        if (nux_3d_crv_and_srf_to_2crvl(c3, srf, keep3d, wt, &list) != 0)
            st = 1;
    }
    if (!list) {
        if (status)
            *status = st;
        return nullptr;
    }
    NUX_TEDL *out = nux_2crvl_to_tedls(face, list, wt, keep3d, status);
    nux_db_2crvl(&list, 1);
    // The conversion resets the status to 0 at its start, so a projection failure has to be
    // written again afterwards.
    if (status && st)
        *status = st;
    return out;
}

NUX_TEDL *nux_tedls_from_splines_of_crv(NUX_FACE *face, NUX_CURVE *crv, double tol, int keep3d, int *status)
{
    if (status)
        *status = 0;
    if (!face || !face->srf || !crv || !crv->bs0) {
        if (status)
            *status = 1;
        return nullptr;
    }
    NUX_CRVS_LIST *cl = nullptr;
    NUX_SPLINE *s = crv->bs0;
    for (int i = 0; i < crv->nbs && s; ++i, s = s->next) {
        // Each spline is copied before it is wrapped, so releasing the list later leaves crv
        // intact.
        NUX_CURVE *one = nux_crv_bs(nux_bs_copy(s, nullptr, nullptr));
        if (!one)
            continue;
        if (!cl) {
            cl = nux_bld_crvl(one);
        } else {
            // This list ends in null and is not a ring, so the tail is found by walking. The count
            // is raised by hand to match the added node.
            NUX_CRVS *tail = cl->crvs0;
            while (tail->next)
                tail = tail->next;
            nux_bld_crvs(nullptr, tail, one);
            ++cl->n;
        }
    }
    NUX_2CRVL *pairs = nullptr;
    const int rc =
        cl ? nux_3d_crvlist_and_srf_to_2crvl(cl, static_cast<NUX_SURFACE *>(face->srf), keep3d, tol, &pairs) : 1;
    if (cl)
        nux_db_crvl(&cl);
    if (status)
        *status = rc;
    // No pairs are converted after a failed projection, or when no spline could be wrapped, which
    // counts as result 1.
    if (rc != 0) {
        nux_db_2crvl(&pairs, 1);
        return nullptr;
    }
    if (!pairs)
        return nullptr;
    NUX_TEDL *out = nux_2crvl_to_tedls(face, pairs, tol, keep3d, status);
    nux_db_2crvl(&pairs, 1);
    return out;
}

int nux_tedls_on_sh(NUX_CURVE *crv, NUX_SHELL *shell, double tol, NUX_TEDL **out)
{
    int res = 0;
    if (!shell || !out)
        return 1;
    for (NUX_FACE *f = shell->face0; f;) {
        int st = 0;
        *out = crvtedl_splice(*out, nux_pcrv_or_crv_to_tedls(f, nullptr, crv, tol, 0, &st));
        // One failing face does not stop the walk; its neighbours still add their pieces and the
        // failure is reported at the end.
        if (st)
            res = 1;
        f = f->next == shell->face0 ? nullptr : f->next;
    }
    return res;
}

int nux_crv_on_sh(NUX_CURVE *crv, NUX_SHELL *shell, double tol, NUX_CRVS_LIST **out)
{
    // A list already in *out would be lost when it is overwritten, so it is refused before any
    // work is done.
    if (!out || *out)
        return -1;
    NUX_TEDL *tl = nullptr;
    const int rc = nux_tedls_on_sh(crv, shell, tol, &tl);
    *out = nux_tedl_edges_to_crvl(tl, tol);
    nux_db_tedl(&tl);
    return rc;
}

int nux_map_uv_crv_to_sh_bnd(NUX_FACE *face, NUX_CURVE *pcrv, NUX_SHELL *shell, NUX_FACE **found, int *count,
                             NUX_TEDGE **first, NUX_TEDGE **last, double *t_first, double *t_last, int *dir)
{
    NUX_FACE *fdummy;
    NUX_TEDGE *tdummy0, *tdummy1;
    int idummy, ddummy;
    double xdummy0, xdummy1;
    // Null outputs are pointed at locals, so the code below can write all of them without testing.
    found = found ? found : &fdummy;
    count = count ? count : &idummy;
    first = first ? first : &tdummy0;
    last = last ? last : &tdummy1;
    t_first = t_first ? t_first : &xdummy0;
    t_last = t_last ? t_last : &xdummy1;
    dir = dir ? dir : &ddummy;
    *found = nullptr;
    *count = 0;
    *first = *last = nullptr;
    *t_first = *t_last = 0.0;
    *dir = 1;
    double sd[4], cd[2];
    if (!face || !face->srf || !pcrv || !shell || !shell->face0 || nux_domain(face->srf, sd) != 0 ||
        !crvtedl_dom(pcrv, cd))
        return 0;
    double u = 0.0, v = 0.0, P[4];
    int doubt = 0;
    if (nux_uv_f_act(face, &u, &v, NUX_tol_dist2, &doubt) != 1 || nux_eval2_0(u, v, face->srf, P) < 0)
        return 0;
    const double k = NUX_tol_knot;
    // The probe point has to lie strictly inside the surface domain, clear of its sides by the
    // knot tolerance.
    if (!(u > sd[0] + k && u < sd[2] - k && v > sd[1] + k && v < sd[3] - k))
        return 0;
    NUX_FACE *F = nullptr;
    for (NUX_FACE *g = shell->face0; g && !F;) {
        double Q[4];
        // A face matches if the same (u, v) gives the same space point within tolerance and is
        // active in its boundaries. This single point stands for the shared parameterisation; the
        // first match from face0 wins.
        if (g->srf && nux_eval2_0(u, v, g->srf, Q) >= 0 && nux_v_dist(P, Q, 3) <= NUX_tol_dist &&
            nux_bnd_active(u, v, g->ob, &doubt) == 1)
            F = g;
        g = g->next == shell->face0 ? nullptr : g->next;
    }
    if (!F)
        return 0;
    // The allowed plane distance from the boundary, scaled to the domain: a range of 1 in u and 2
    // in v gives 0.0003.
    const double T = 1e-4 * (sd[2] - sd[0]) + 1e-4 * (sd[3] - sd[1]);
    // The weights add up to 1, so this is an off-centre point inside the domain: for 0 to 1 it is
    // 0.399721.
    const double tm = 0.600279 * cd[0] + 0.399721 * cd[1];
    double A[3], B[3], M[3] = {0, 0, 0}, Tm[3] = {0, 0, 0};
    if (!crvtedl_at(pcrv, cd[0], A) || !crvtedl_at(pcrv, cd[1], B) || nux_eval1_1(tm, pcrv, M, Tm) < 0)
        return 0;
    CrvtedlBpt mid, s, e;
    if (!crvtedl_near_bnd(F, M, 0, &mid) || mid.dist > T)
        return 0;
    double bp[3], bt[3] = {0, 0, 0};
    if (nux_eval1_1(mid.t, mid.te->pedge, bp, bt) < 0)
        return 0;
    // The sign of the dot product of the two tangents tells whether pcrv runs with the boundary
    // edge or against it, and so whether the walk uses next or prev.
    const int d = bt[0] * Tm[0] + bt[1] * Tm[1] < 0.0 ? -1 : 1;
    // The ends use opposite signs so that an edge touched only at a vertex is not counted. With d
    // = 1, a start at the vertex between edges 1 and 2 goes to edge 2, and an end between 3 and 4
    // goes to edge 3.
    if (!crvtedl_near_bnd(F, A, d, &s) || s.dist > T || !crvtedl_near_bnd(F, B, -d, &e) || e.dist > T)
        return 0;
    if (s.bnd != mid.bnd || e.bnd != mid.bnd)
        return 0;
    // Counts both end edges: from edge 2 to edge 3 the loop runs once and gives 2, and when first
    // and last are the same edge the count is 1.
    int n = 1;
    for (NUX_TEDGE *te = s.te; te && te != e.te; te = d > 0 ? te->next : te->prev) {
        ++n;
        if ((d > 0 ? te->next : te->prev) == s.te)
            return 0; // e.te not on the loop's walk
    }
    *found = F;
    *count = n;
    *first = s.te;
    *last = e.te;
    *t_first = s.t;
    *t_last = e.t;
    *dir = d;
    return 1;
}

} // extern "C"
