// Iterators for face integrals over a face's tessellation polygons and
// their edges' parameter-space curves.
#include "NurbsKernel/C/tessellation/nux_tssiter.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/tessellation/nux_tssface.h"
#include "NurbsKernel/C/tessellation/nux_tsspoly.h"
#include "NurbsKernel/C/tessellation/nux_tsssetup.h"
#include "NurbsKernel/C/topology/nux_topo.h"

extern "C" {

NUX_TSS_MESH *nux_tss_face_isomesh(void *face)
{
    NUX_TSS_SETUP *s = nux_tss_fetch_setup();
    nux_tss_setup_output_type(s, 1);
    nux_tss_setup_ini_mesh_isoparam(s, 3, 1, 0.0, 3, 1, 0.0);
    // The integrals walk the polygons in parameter space, where a pole's
    // side is a side like any other.
    s->keep_pole_sides = 1;
    NUX_TSS_MESH *mesh = nullptr;
    nux_tss_face(face, s, &mesh);
    nux_tss_return_setup(&s);
    return mesh;
}

void nux_tss_face_iter_reset(nux_tss_face_iter *it)
{
    it->first = 1;
    it->polygon = nullptr;
    it->is_rect = 0;
}

void nux_tss_face_iter_init(nux_tss_face_iter *it, void *face)
{
    it->mesh = nux_tss_face_isomesh(face);
    nux_tss_face_iter_reset(it);
}

int nux_tss_face_iter_next(nux_tss_face_iter *it)
{
    if (!it->mesh || !it->mesh->poly0) {
        it->polygon = nullptr;
        return 0;
    }
    if (it->first) {
        it->first = 0;
        it->polygon = nux_tss_mesh_first_poly(it->mesh);
    } else if (it->polygon) {
        it->polygon = nux_tss_mesh_next_poly(it->polygon);
        if (it->polygon == it->mesh->poly0)
            it->polygon = nullptr;
    }
    if (!it->polygon)
        return 0;
    it->is_rect = nux_tss_q_poly_uv_rect(it->polygon);
    return 1;
}

void nux_tss_face_iter_done(nux_tss_face_iter *it)
{
    it->polygon = nullptr;
    if (it->mesh)
        nux_tss_return_mesh(&it->mesh);
}

void nux_tss_poly_uv_rect(const NUX_TSS_POLY *poly, double *rect)
{
    double umin, umax, vmin, vmax;
    nux_tss_poly_get_uv_maxmin(poly, &umin, &umax, &vmin, &vmax);
    rect[0] = umin;
    rect[1] = vmin;
    rect[2] = umax;
    rect[3] = vmax;
}

namespace {

// Whether the polygon edge runs along the line where coordinate k of
// (u, v) is value: a mesh line always does between its ends; an edge on a
// trimming edge only where every control point of the pedge's splines
// over its stretch lies on that line (a curve from corner to corner may
// bulge between them).
bool tssiter_edge_on_line(const NUX_TSS_EDGE *e, int k, double value)
{
    void *te = nullptr;
    double s0, t0, s1, t1, uv0[2], uv1[2];
    if (!nux_tss_edge_get_te_data(e, &te, &s0, &t0, &s1, &t1, uv0, uv1) || !te)
        return true;
    void *pe = static_cast<NUX_TEDGE *>(te)->pedge;
    const int id = nux_id_object(pe);
    if (id != NUX_SPLINE_ID && id != NUX_CURVE_ID)
        return false;
    const double lo = std::fmin(s0, s1), hi = std::fmax(s0, s1);
    NUX_SPLINE *b0 = id == NUX_SPLINE_ID ? static_cast<NUX_SPLINE *>(pe) : static_cast<NUX_CURVE *>(pe)->bs0;
    const int nbs = id == NUX_SPLINE_ID ? 1 : static_cast<NUX_CURVE *>(pe)->nbs;
    NUX_SPLINE *bs = b0;
    for (int i = 0; i < nbs && bs; ++i, bs = bs->next) {
        double d[2];
        if (nux_domain(bs, d) != 0 || !bs->node0 || !bs->noden || bs->dim <= k)
            return false;
        if (d[1] <= lo || d[0] >= hi)
            continue;
        for (NUX_CNODE *n = bs->node0;; n = n->next) {
            if (!n || !n->Pw)
                return false;
            const double c = bs->rat == -1 ? n->Pw[k] / n->Pw[bs->dim] : n->Pw[k];
            if (!(std::fabs(c - value) <= NUX_tol_knot))
                return false;
            if (n == bs->noden)
                break;
        }
    }
    return true;
}

} // namespace

int nux_tss_q_poly_uv_rect(const NUX_TSS_POLY *poly)
{
    if (!poly || poly->num_edge != 4)
        return 0;
    double r[4];
    nux_tss_poly_uv_rect(poly, r);
    const double want[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}, {r[0], r[3]}};
    auto at = [](const NUX_TSS_EDGE *e, const double *p) {
        void *te;
        double s0, t0, s1, t1, uv0[2], uv1[2];
        nux_tss_edge_get_te_data(e, &te, &s0, &t0, &s1, &t1, uv0, uv1);
        return std::fabs(uv0[0] - p[0]) <= NUX_tol_knot && std::fabs(uv0[1] - p[1]) <= NUX_tol_knot;
    };
    const NUX_TSS_EDGE *e = poly->edge0;
    for (int i = 0; i < 4; ++i, e = e->pnext) {
        if (!at(e, want[0]))
            continue;
        const NUX_TSS_EDGE *f = e->pnext;
        for (int k = 1; k < 4; ++k, f = f->pnext)
            if (!at(f, want[k]))
                return 0;
        // Each side straight: v = vmin, u = umax, v = vmax, u = umin.
        const int coord[4] = {1, 0, 1, 0};
        const double value[4] = {r[1], r[2], r[3], r[0]};
        f = e;
        for (int k = 0; k < 4; ++k, f = f->pnext)
            if (!tssiter_edge_on_line(f, coord[k], value[k]))
                return 0;
        return 1;
    }
    return 0;
}

void nux_tss_poly_iter_reset(nux_tss_poly_iter *it)
{
    it->first = 1;
    it->edge = nullptr;
}

void nux_tss_poly_iter_init(nux_tss_poly_iter *it, NUX_TSS_POLY *poly)
{
    it->polygon = poly;
    it->curve = nullptr;
    it->t0 = it->t1 = 0;
    it->line = nullptr;
    nux_tss_poly_iter_reset(it);
}

void nux_tss_poly_iter_set_crv(nux_tss_poly_iter *it)
{
    void *te = nullptr;
    double s0, t0, s1, t1, uv0[2], uv1[2];
    // A seam's ends hold seam marks, not pedge parameters; it is an iso-line,
    // so its straight line stands for it.
    const int bnd = nux_tss_edge_get_te_data(it->edge, &te, &s0, &t0, &s1, &t1, uv0, uv1);
    if (te && bnd) {
        it->curve = static_cast<NUX_TEDGE *>(te)->pedge;
        it->t0 = s0;
        it->t1 = s1;
        return;
    }
    if (!it->line) {
        it->line = nux_crv_line_t2pt(0.0, 1.0, uv0, uv1, 2);
    } else {
        // Reused: its two control points move to the new segment.
        NUX_SPLINE *bs = it->line->bs0;
        bs->node0->Pw[0] = uv0[0];
        bs->node0->Pw[1] = uv0[1];
        bs->node0->next->Pw[0] = uv1[0];
        bs->node0->next->Pw[1] = uv1[1];
        nux_bs_changed(bs, NUX_CHG_BOX);
        nux_boxdel(it->line);
    }
    it->curve = it->line;
    it->t0 = 0.0;
    it->t1 = 1.0;
}

int nux_tss_poly_iter_next_edge(nux_tss_poly_iter *it)
{
    if (!it->polygon || !it->polygon->edge0) {
        it->edge = nullptr;
        return 0;
    }
    if (it->first) {
        it->first = 0;
        it->edge = nux_tss_poly_first_edge(it->polygon);
    } else if (it->edge) {
        it->edge = nux_tss_poly_next_edge(it->edge);
        if (it->edge == it->polygon->edge0)
            it->edge = nullptr;
    }
    if (!it->edge)
        return 0;
    nux_tss_poly_iter_set_crv(it);
    return 1;
}

void nux_tss_poly_iter_done(nux_tss_poly_iter *it)
{
    if (it->line) {
        void *p = it->line;
        nux_delete(&p);
        it->line = nullptr;
    }
}

} // extern "C"
