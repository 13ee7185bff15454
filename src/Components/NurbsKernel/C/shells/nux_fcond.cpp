/* Faces split along the knot lines where their surface's tangent plane
 * jumps, and shells of one surface. */
#include "NurbsKernel/C/shells/nux_fcond.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shwalk.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/surfaces/nux_srfops.h"
#include "NurbsKernel/C/topology/nux_facesh.h"

namespace {


/* Straight pedge from P to Q over [t0, t1]. */
NUX_SPLINE *fcond_line(const double *P, const double *Q, double t0, double t1)
{
    const double knots[2] = {t0, t1};
    const double pts[4] = {P[0], P[1], Q[0], Q[1]};
    int err = 0;
    return nux_bs_array(1, 1, knots, 0, pts, 2, 0, &err);
}

bool fcond_ends(void *pedge, double *a, double *b, double *dom)
{
    return nux_domain(pedge, dom) == 0 && nux_eval1_0(dom[0], pedge, a) >= 0 && nux_eval1_0(dom[1], pedge, b) >= 0;
}

/* Side of a straight edge: 1 bottom, 2 right, 3 top, 4 left, 0 none. */
int fcond_side(NUX_TEDGE *te, const double *D, double tu, double tv)
{
    double a[2], b[2], d[2];
    if (!te->pedge || !fcond_ends(te->pedge, a, b, d))
        return 0;
    if (std::fabs(a[0] - b[0]) < tu && std::fabs(a[1] - b[1]) >= tv) {
        if (std::fabs(a[0] - D[0]) < tu)
            return 4;
        if (std::fabs(a[0] - D[2]) < tu)
            return 2;
    } else if (std::fabs(a[1] - b[1]) < tv && std::fabs(a[0] - b[0]) >= tu) {
        if (std::fabs(a[1] - D[1]) < tv)
            return 1;
        if (std::fabs(a[1] - D[3]) < tv)
            return 3;
    }
    return 0;
}

/* Divides te at pedge parameter a: te keeps [s, a], a new edge after it
 * takes the rest; a twin is divided to match, a new edge before it taking
 * its first piece and twinned with the new edge. The new edge, or null
 * when a is an end (nothing to divide) or the division fails (*failed). */
NUX_TEDGE *fcond_divide(NUX_TEDGE *te, double a, bool *failed)
{
    double d[2];
    if (nux_domain(te->pedge, d) != 0) {
        *failed = true;
        return nullptr;
    }
    const double tol = NUX_tol_knot * (d[1] - d[0] >= 1.0 ? d[1] - d[0] : 1.0);
    if (std::fabs(a - d[0]) <= tol || std::fabs(a - d[1]) <= tol)
        return nullptr;
    const double b = te->revedge ? -a : a; /* the 3D curve's parameter */
    NUX_TEDGE *tw = te->twin;
    NUX_CURVE *p0 = nux_piece_as_crv(te->pedge, d[0], a), *p1 = nux_piece_as_crv(te->pedge, a, d[1]);
    NUX_CURVE *q0 = nullptr, *q1 = nullptr; /* twin's first piece, rest */
    double c = 0.0;
    if (tw && tw->pedge) {
        double e[2];
        c = tw->revedge ? -b : b;
        if (nux_domain(tw->pedge, e) != 0 || !(c > e[0] + tol && c < e[1] - tol)) {
            *failed = true;
        } else {
            q0 = nux_piece_as_crv(tw->pedge, e[0], c);
            q1 = nux_piece_as_crv(tw->pedge, c, e[1]);
        }
    }
    /* 3D pieces: the one matching te's first part, the other. */
    NUX_TEDGE *holder = te->edge ? te : (tw && tw->edge ? tw : nullptr);
    NUX_CURVE *e_first = nullptr, *e_rest = nullptr;
    if (holder) {
        double ed[2];
        if (nux_domain(holder->edge, ed) != 0 || !(b > ed[0] && b < ed[1])) {
            *failed = true;
        } else {
            NUX_CURVE *lo = nux_piece_as_crv(holder->edge, ed[0], b), *hi = nux_piece_as_crv(holder->edge, b, ed[1]);
            /* te's first part runs to b on the curve, or from b with revedge. */
            e_first = te->revedge ? hi : lo;
            e_rest = te->revedge ? lo : hi;
        }
    }
    if (*failed || !p0 || !p1 || (tw && tw->pedge && (!q0 || !q1)) || (holder && (!e_first || !e_rest))) {
        for (NUX_CURVE *x : {p0, p1, q0, q1, e_first, e_rest})
            if (x)
                nux_db_crv(&x);
        *failed = true;
        return nullptr;
    }
    nux_delete(&te->pedge);
    te->pedge = p0;
    NUX_TEDGE *nt = nux_bld_te(nullptr, te, te->owner, nullptr, te->e_tol, te->revedge, te->gcon, te->mono, p1,
                               te->pe_tol, nullptr);
    NUX_TEDGE *ntw = nullptr;
    if (tw) {
        const bool was_first = tw->owner && tw->owner->te0 == tw;
        nux_delete(&tw->pedge);
        tw->pedge = q1;
        ntw = nux_bld_te(tw, nullptr, tw->owner, nullptr, tw->e_tol, tw->revedge, tw->gcon, tw->mono, q0, tw->pe_tol,
                         nt);
        if (was_first)
            tw->owner->te0 = ntw;
    }
    if (holder) {
        nux_delete(&holder->edge);
        if (holder == te) {
            te->edge = e_first;
            nt->edge = e_rest;
        } else {
            tw->edge = e_first;
            ntw->edge = e_rest;
        }
    }
    return nt;
}

void fcond_drop_boxes(NUX_FACE *f)
{
    if (f->box)
        nux_db_mmbox(&f->box, 3);
    for (NUX_BOUNDARY *b = f->ob; b;) {
        if (b->box)
            nux_db_mmbox(&b->box, 2);
        b = b->next;
        if (b == f->ob)
            break;
    }
}

/* The first knot line across which the surface is not tangent-plane
 * continuous: 1 with *x in u, 2 in v, 0 none, -1 failure. */
int fcond_crease(NUX_SURFACE *s, double *x)
{
    int nu = 0, nv = 0;
    if (nux_span2_count(s, &nu, &nv) < 0)
        return -1;
    if (nu < 2 && nv < 2)
        return 0;
    std::vector<double> U(static_cast<size_t>(nu + 2)), V(static_cast<size_t>(nv + 2));
    if (nux_span2_vector(s, U.data(), V.data()) < 0)
        return -1;
    auto g1 = [&](double u, double v, int qa, int qb) {
        double A[3], B[3];
        if (nux_eval2_normal(u, v, s, qa, A) < 0 || nux_eval2_normal(u, v, s, qb, B) < 0)
            return true; /* no normal to compare */
        return A[0] * B[0] + A[1] * B[1] + A[2] * B[2] >= NUX_tol_parall;
    };
    for (int i = 1; i < nu; ++i) {
        const double q = U[static_cast<size_t>(i)];
        bool ok = true;
        for (int j = 0; j < nv && ok; ++j)
            ok = g1(q, 0.5 * (V[static_cast<size_t>(j)] + V[static_cast<size_t>(j + 1)]), 2, 1);
        for (int j = 1; j < nv && ok; ++j)
            ok = g1(q, V[static_cast<size_t>(j)], 2, 1) && g1(q, V[static_cast<size_t>(j)], 3, 4);
        if (!ok) {
            *x = q;
            return 1;
        }
    }
    for (int j = 1; j < nv; ++j) {
        const double w = V[static_cast<size_t>(j)];
        bool ok = true;
        for (int i = 0; i < nu && ok; ++i)
            ok = g1(0.5 * (U[static_cast<size_t>(i)] + U[static_cast<size_t>(i + 1)]), w, 4, 1);
        for (int i = 1; i < nu && ok; ++i)
            ok = g1(U[static_cast<size_t>(i)], w, 4, 1) && g1(U[static_cast<size_t>(i)], w, 3, 2);
        if (!ok) {
            *x = w;
            return 2;
        }
    }
    return 0;
}

/* The side edge of the given side that crosses the line x (u for sides 1
 * and 3, v for 2 and 4) and its pedge parameter there; null when none. */
NUX_TEDGE *fcond_crossing(NUX_BOUNDARY *b, int side, const double *D, double tu, double tv, double x, double *a)
{
    const int k = side == 1 || side == 3 ? 0 : 1;
    for (NUX_TEDGE *te = b->te0; te;) {
        double p[2], q[2], d[2];
        if (fcond_side(te, D, tu, tv) == side && fcond_ends(te->pedge, p, q, d)) {
            const double lo = std::fmin(p[k], q[k]), hi = std::fmax(p[k], q[k]);
            if (x >= lo && x <= hi && hi > lo) {
                *a = d[0] + (d[1] - d[0]) * (x - p[k]) / (q[k] - p[k]); /* straight: linear */
                return te;
            }
        }
        te = te->next;
        if (te == b->te0)
            break;
    }
    return nullptr;
}

/* The edge of the loop that starts at (u, v) in the parameter plane. */
NUX_TEDGE *fcond_starting_at(NUX_BOUNDARY *b, const double *uv, double tu, double tv)
{
    for (NUX_TEDGE *te = b->te0; te;) {
        double p[2], q[2], d[2];
        if (fcond_ends(te->pedge, p, q, d) && std::fabs(p[0] - uv[0]) < tu && std::fabs(p[1] - uv[1]) < tv)
            return te;
        te = te->next;
        if (te == b->te0)
            break;
    }
    return nullptr;
}

/* Splits the face along the knot line x in direction dir (1 u, 2 v). */
int fcond_split(NUX_FACE *face, int dir, double x)
{
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(face->srf);
    double D[4];
    if (nux_domain(s, D) != 0)
        return -1;
    const double tu = NUX_tol_knot * std::fmax(1.0, D[2] - D[0]), tv = NUX_tol_knot * std::fmax(1.0, D[3] - D[1]);
    NUX_BOUNDARY *b = face->ob;
    /* The two sides the line crosses: bottom and top for u, right and left
     * for v; each divided there (a side and its twin divide together). */
    const int s0 = dir == 1 ? 1 : 2, s1 = dir == 1 ? 3 : 4;
    double a = 0.0;
    bool failed = false;
    if (NUX_TEDGE *e = fcond_crossing(b, s0, D, tu, tv, x, &a))
        fcond_divide(e, a, &failed);
    if (NUX_TEDGE *e = fcond_crossing(b, s1, D, tu, tv, x, &a))
        fcond_divide(e, a, &failed);
    if (failed)
        return -1;
    /* The new pair along the line: lower/left face's edge holds the curve. */
    const double P[2] = {dir == 1 ? x : D[0], dir == 1 ? D[1] : x};
    const double Q[2] = {dir == 1 ? x : D[2], dir == 1 ? D[3] : x};
    void *iso = nux_onetwo(s, x, dir);
    double K[2];
    if (!iso || nux_domain(iso, K) != 0) {
        if (iso)
            nux_delete(&iso);
        return -1;
    }
    /* The edge along the line from P to Q holds the iso curve; its twin
     * runs back from Q to P. */
    NUX_TEDGE *on_line =
        nux_bld_te(nullptr, nullptr, nullptr, iso, 0.0, 0, 0, 1, fcond_line(P, Q, K[0], K[1]), 0.0, nullptr);
    NUX_TEDGE *twin =
        nux_bld_te(nullptr, nullptr, nullptr, nullptr, 0.0, 1, 0, 1, fcond_line(Q, P, -K[1], -K[0]), 0.0, on_line);
    /* Corners where the line meets the sides; the loop is cut there. */
    NUX_TEDGE *from_p = fcond_starting_at(b, P, tu, tv); /* leaves P along the first side */
    NUX_TEDGE *from_q = fcond_starting_at(b, Q, tu, tv); /* leaves Q along the second side */
    if (!from_p || !from_q || from_p == from_q) {
        void *p1 = on_line, *p2 = twin;
        nux_delete(&p1);
        nux_delete(&p2);
        return -1;
    }
    NUX_TEDGE *into_p = from_p->prev, *into_q = from_q->prev;
    /* u split: the face keeps [umin, x], P up to Q on its right;
     * v split: the face keeps [vmin, x], Q back to P on its top. */
    NUX_TEDGE *keep_in, *keep_out, *new_in, *new_out, *keep_line, *new_line;
    if (dir == 1) {
        keep_in = into_p, keep_out = from_q, keep_line = on_line;
        new_in = into_q, new_out = from_p, new_line = twin;
    } else {
        keep_in = into_q, keep_out = from_p, keep_line = twin;
        new_in = into_p, new_out = from_q, new_line = on_line;
    }
    keep_in->next = keep_line;
    keep_line->prev = keep_in;
    keep_line->next = keep_out;
    keep_out->prev = keep_line;
    new_in->next = new_line;
    new_line->prev = new_in;
    new_line->next = new_out;
    new_out->prev = new_line;
    keep_line->owner = b;
    b->te0 = keep_line;
    NUX_SURFACE *rest = nullptr;
    if (nux_srf_div(x, dir, &s, &rest) != 0 || !s || !rest)
        return -1;
    face->srf = s;
    NUX_BOUNDARY *nb = nux_bld_bnd(nullptr, nullptr, nullptr, 0, new_line);
    NUX_FACE *nf = nux_bld_face(nullptr, face, face->owner, rest, face->flipnorm, face->ftype, nb);
    (void)nf;
    fcond_drop_boxes(face);
    fcond_drop_boxes(nf);
    return 0;
}

/* ---- Non-rational trimming curves ---- */

struct FcondNr {
    NUX_SURFACE *srf; /* for a pedge, else null */
    double du, dv, tol3, tol2;
};

/* The cubic of a span [a, b] of bs from its end points and derivatives. */
bool fcond_hermite(NUX_SPLINE *bs, double a, double b, int dim, double *C)
{
    double P0[4], D0[4], P1[4], D1[4];
    double *at_a[2] = {P0, D0}, *at_b[2] = {P1, D1};
    /* One-sided: the span's own end derivatives. */
    if (nux_eval1_n(a, bs, 1, 1, at_a) < 0 || nux_eval1_n(b, bs, -1, 1, at_b) < 0)
        return false;
    const double h = b - a;
    for (int i = 0; i < dim; ++i) {
        C[i] = P0[i];
        C[dim + i] = P0[i] + D0[i] * h / 3.0;
        C[2 * dim + i] = P1[i] - D1[i] * h / 3.0;
        C[3 * dim + i] = P1[i];
    }
    return true;
}

void fcond_bezier3(const double *C, int dim, double t, double *X)
{
    const double s = 1.0 - t;
    const double w[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
    for (int i = 0; i < dim; ++i)
        X[i] = w[0] * C[i] + w[1] * C[dim + i] + w[2] * C[2 * dim + i] + w[3] * C[3 * dim + i];
}

/* Whether the cubic of the span follows the exact span within the
 * tolerances at its quarter points. */
bool fcond_span_ok(NUX_SPLINE *bs, double a, double b, const FcondNr &nr)
{
    const int dim = bs->dim;
    double C[16];
    if (dim > 4 || !fcond_hermite(bs, a, b, dim, C))
        return false;
    for (double f : {0.25, 0.5, 0.75}) {
        double X[4], E[4];
        fcond_bezier3(C, dim, f, X);
        double t = a + f * (b - a);
        if (rma_clspt_crv(bs, X, 10, &t) != 0) {
            t = 0.0;
            if (rma_clspt_crv(bs, X, 0, &t) != 0)
                return false;
        }
        if (nux_eval1_0(t, bs, E) < 0)
            return false;
        if (!nr.srf) {
            double d = 0.0;
            for (int i = 0; i < dim; ++i)
                d += (X[i] - E[i]) * (X[i] - E[i]);
            if (std::sqrt(d) > nr.tol3)
                return false;
        } else {
            double SX[3], SE[3];
            if (std::fabs(X[0] - E[0]) > nr.du || std::fabs(X[1] - E[1]) > nr.dv ||
                nux_eval2_0(X[0], X[1], nr.srf, SX) < 0 || nux_eval2_0(E[0], E[1], nr.srf, SE) < 0)
                return false;
            if (std::sqrt((SX[0] - SE[0]) * (SX[0] - SE[0]) + (SX[1] - SE[1]) * (SX[1] - SE[1]) +
                          (SX[2] - SE[2]) * (SX[2] - SE[2])) > nr.tol2)
                return false;
        }
    }
    return true;
}

std::vector<double> fcond_span_ends(NUX_SPLINE *bs)
{
    std::vector<double> t(static_cast<size_t>(std::max(nux_span_count(bs), 0) + 2));
    const int n = nux_span_vector(bs, t.data());
    t.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return t;
}

/* The curve of *slot made non-rational: 0 nothing to do, 1 replaced, -1
 * not converged (unchanged). */
int fcond_nr_curve(void **slot, const FcondNr &nr)
{
    void *obj = *slot;
    if (!obj)
        return 0;
    NUX_CURVE *crv = nux_id_object(obj) == NUX_CURVE_ID
                         ? nux_crv_copy(static_cast<NUX_CURVE *>(obj), nullptr)
                         : (nux_id_object(obj) == NUX_SPLINE_ID
                                ? nux_crv_bs(nux_bs_copy(static_cast<NUX_SPLINE *>(obj), nullptr, nullptr))
                                : nullptr);
    if (!crv)
        return 0;
    std::vector<NUX_SPLINE *> splines;
    NUX_SPLINE *s = crv->bs0;
    for (int i = 0; i < crv->nbs && s; ++i, s = s->next)
        splines.push_back(s);
    if (std::none_of(splines.begin(), splines.end(), [](NUX_SPLINE *x) { return x->rat != 0; })) {
        nux_db_crv(&crv);
        return 0;
    }
    bool settled = false;
    for (int pass = 0; pass < 10 && !settled; ++pass) {
        settled = true;
        for (NUX_SPLINE *x : splines) {
            if (!x->rat)
                continue;
            const std::vector<double> t = fcond_span_ends(x);
            for (size_t k = 0; k + 1 < t.size(); ++k)
                if (t[k + 1] > t[k] && !fcond_span_ok(x, t[k], t[k + 1], nr)) {
                    nux_bs_add_knot(0.5 * (t[k] + t[k + 1]), 1, x, NUX_tol_knot);
                    settled = false;
                }
        }
    }
    if (!settled) {
        nux_db_crv(&crv);
        return -1;
    }
    NUX_CURVE *out = nux_bld_crv(crv->dim);
    for (NUX_SPLINE *x : splines) {
        if (!x->rat) {
            nux_crv_app_bs(out, nux_bs_copy(x, nullptr, nullptr));
            continue;
        }
        const std::vector<double> t = fcond_span_ends(x);
        std::vector<double> spans;
        for (size_t k = 0; k + 1 < t.size(); ++k)
            if (t[k + 1] > t[k])
                spans.push_back(t[k]);
        spans.push_back(t.back());
        const int ns = static_cast<int>(spans.size()) - 1, dim = x->dim;
        std::vector<double> knots, pts(static_cast<size_t>((3 * ns + 1) * dim));
        for (int k = 0; k <= ns; ++k)
            for (int r = 0; r < 3; ++r)
                knots.push_back(spans[static_cast<size_t>(k)]);
        for (int k = 0; k < ns; ++k) {
            double C[16];
            fcond_hermite(x, spans[static_cast<size_t>(k)], spans[static_cast<size_t>(k + 1)], dim, C);
            for (int i = 0; i < 4 * dim; ++i)
                pts[static_cast<size_t>(3 * k * dim + i)] = C[i];
        }
        int err = 0;
        nux_crv_app_bs(out, nux_bs_array(3, 3 * ns - 2, knots.data(), 0, pts.data(), dim, 0, &err));
    }
    nux_set_form_crv_invalid(out);
    nux_db_crv(&crv);
    nux_delete(slot);
    *slot = out;
    return 1;
}

} // namespace

extern "C" {

int nux_f_te_nr(NUX_FACE *face, int do_edges, int do_pedges, double tol3, double tol2, int *nedges, int *npedges)
{
    if (nedges)
        *nedges = 0;
    if (npedges)
        *npedges = 0;
    if (!face || !face->ob)
        return -1;
    FcondNr nr{nullptr, 0.0, 0.0, tol3, tol2};
    double D[4];
    if (face->srf && nux_id_object(face->srf) == NUX_SURFACE_ID && nux_domain(face->srf, D) == 0) {
        nr.du = 0.01 * (D[2] - D[0]);
        nr.dv = 0.01 * (D[3] - D[1]);
    }
    int failed = 0;
    std::vector<NUX_TEDGE *> edges(static_cast<size_t>(nux_face_edges_of(face, nullptr, 0)));
    nux_face_edges_of(face, edges.data(), static_cast<int>(edges.size()));
    for (NUX_TEDGE *te : edges) {
        if (do_pedges && face->srf) {
            FcondNr p = nr;
            p.srf = static_cast<NUX_SURFACE *>(face->srf);
            const int r = fcond_nr_curve(&te->pedge, p);
            failed += r < 0;
            if (r == 1 && npedges)
                ++*npedges;
        }
        if (do_edges) {
            const int r = fcond_nr_curve(&te->edge, nr);
            failed += r < 0;
            if (r == 1 && nedges)
                ++*nedges;
        }
    }
    return failed;
}

int nux_make_face_G1(NUX_FACE *face)
{
    if (!face || !face->srf || nux_id_object(face->srf) != NUX_SURFACE_ID || !face->ob)
        return -1;
    double x = 0.0;
    const int dir = fcond_crease(static_cast<NUX_SURFACE *>(face->srf), &x);
    if (dir <= 0)
        return dir;
    if (fcond_split(face, dir, x) != 0)
        return -1;
    NUX_FACE *nf = face->next;
    const int r = nux_make_face_G1(face);
    return r != 0 ? r : nux_make_face_G1(nf);
}

NUX_SHELL *nux_shell_srf(void **srf)
{
    if (!srf || !*srf || nux_id_object(*srf) != NUX_SURFACE_ID)
        return nullptr;
    NUX_SURFACE *s = static_cast<NUX_SURFACE *>(*srf);
    const int outer = (s->formu != 0 || s->poleu == 3) && (s->formv != 0 || s->polev == 3) ? 1 : 0;
    NUX_FACE *f = nux_face_srf(s);
    if (!f)
        return nullptr;
    *srf = nullptr;
    nux_make_face_G1(f);
    return nux_bld_sh(nullptr, nullptr, nullptr, outer, f);
}

} // extern "C"
