// Iterators for face integrals over a face's tessellation polygons and
// their edges' parameter-space curves.
#include "NurbsKernel/C/tessellation/nux_tssiter.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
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
