// Closed test shells for the shell tessellations: a unit box of six planar
// faces whose shared edges are twinned, and checks of a stitched mesh
// (twins, Euler characteristic, enclosed volume).
#ifndef NUX_TSS_SHTESTUTIL_H
#define NUX_TSS_SHTESTUTIL_H

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shtopo.h"
#include "NurbsKernel/C/tessellation/nux_tssmesh.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_srfTestUtil.h"

namespace nuxtssshtest {

struct HeldShell {
    NUX_SHELL *s = nullptr;
    explicit HeldShell(NUX_SHELL *p = nullptr) : s(p) {}
    ~HeldShell()
    {
        if (s) {
            void *p = s;
            nux_delete(&p);
        }
    }
    HeldShell(const HeldShell &) = delete;
    HeldShell &operator=(const HeldShell &) = delete;
};

inline std::vector<NUX_FACE *> faces_of(NUX_SHELL *sh)
{
    std::vector<NUX_FACE *> out;
    for (NUX_FACE *f = sh->face0; f;) {
        out.push_back(f);
        f = f->next;
        if (f == sh->face0)
            break;
    }
    return out;
}

inline std::vector<NUX_TEDGE *> edges_of(NUX_FACE *f)
{
    std::vector<NUX_TEDGE *> out;
    for (NUX_TEDGE *te = f->ob->te0; te;) {
        out.push_back(te);
        te = te->next;
        if (te == f->ob->te0)
            break;
    }
    return out;
}

inline void rescale(void *crv, double a, double b)
{
    if (nux_id_object(crv) == NUX_CURVE_ID)
        nux_bs_chv_ln(static_cast<NUX_CURVE *>(crv)->bs0, a, b);
    else
        nux_bs_chv_ln(static_cast<NUX_SPLINE *>(crv), a, b);
}

inline bool same_point(const double *a, const double *b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 1e-12;
}

// Twins every pair of free edges of different faces whose 3D curves run
// between the same two points in opposite senses: the first keeps its
// curve, the second's pedge is reparameterised onto the negated domain.
inline void twin_matching_edges(NUX_SHELL *sh)
{
    std::vector<NUX_TEDGE *> all;
    for (NUX_FACE *f : faces_of(sh))
        for (NUX_TEDGE *te : edges_of(f))
            all.push_back(te);
    for (NUX_TEDGE *a : all)
        for (NUX_TEDGE *b : all) {
            if (a == b || a->twin || b->twin || !a->edge || !b->edge || nux_face_of_te(a) == nux_face_of_te(b))
                continue;
            double da[2], db[2], a0[3], a1[3], b0[3], b1[3];
            nux_domain(a->edge, da);
            nux_domain(b->edge, db);
            nux_eval1_0(da[0], a->edge, a0);
            nux_eval1_0(da[1], a->edge, a1);
            nux_eval1_0(db[0], b->edge, b0);
            nux_eval1_0(db[1], b->edge, b1);
            if (!same_point(a0, b1) || !same_point(a1, b0))
                continue;
            nux_delete(&b->edge);
            b->revedge = 1;
            rescale(b->pedge, -da[1], -da[0]);
            a->twin = b;
            b->twin = a;
        }
}

// Unit box [0, 1]^3 scaled by size, six planar faces with outward normals.
inline NUX_SHELL *box(double size = 1.0)
{
    const double O[6][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    const double U[6][3] = {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}};
    const double V[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::vector<NUX_FACE *> fs;
    for (int k = 0; k < 6; ++k) {
        NUX_SURFACE *s = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [&](int i, int j, double *P) {
            for (int c = 0; c < 3; ++c)
                P[c] = size * (O[k][c] + i * U[k][c] + j * V[k][c]);
        });
        fs.push_back(nux_face_srf(s));
    }
    for (int k = 0; k < 6; ++k) {
        fs[k]->next = fs[(k + 1) % 6];
        fs[k]->prev = fs[(k + 5) % 6];
    }
    NUX_SHELL *sh = nux_bld_sh(nullptr, nullptr, nullptr, 1, fs[0]);
    twin_matching_edges(sh);
    return sh;
}

// Face (i, j) of a wavy sheet: a bicubic Bezier patch over [i, i + 1] x
// [j, j + 1] whose control points lie on one height field, so that
// neighbours share their boundary rows exactly.
inline NUX_SURFACE *sheet_patch(int i, int j)
{
    return nuxtest::grid_surface(3, 3, 1, 1, 3, {}, {}, 0, [&](int a, int b, double *P) {
        P[0] = i + a / 3.0;
        P[1] = j + b / 3.0;
        P[2] = 0.3 * std::sin(0.7 * P[0]) * std::cos(0.5 * P[1]);
    });
}

// The n x n patches sewn into one open shell by the shell assembly.
inline NUX_SHELL *sheet(int n)
{
    std::vector<void *> objs;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            objs.push_back(sheet_patch(i, j));
    const int k = static_cast<int>(objs.size());
    std::vector<NUX_SHELL *> slots(objs.size(), nullptr);
    std::vector<int> created(objs.size()), index(objs.size()), flip(objs.size());
    int aborted = 0;
    nux_sh_topology_create(k, objs.data(), 0, 1e-6, 1e-6, 0, 3, 1, slots.data(), created.data(), index.data(),
                           flip.data(), &aborted, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < k; ++i)
        if (index[static_cast<size_t>(i)] != 0)
            nux_delete(&objs[static_cast<size_t>(i)]);
    for (int i = 1; i < k; ++i)
        if (slots[static_cast<size_t>(i)])
            nux_delete(&slots[static_cast<size_t>(i)]);
    return slots[0];
}

// Every edge has a twin running the other way between the same vertices.
inline int untwinned(const NUX_TSS_MESH *m)
{
    int bad = 0;
    const NUX_TSS_EDGE *e = m->edge0;
    for (int i = 0; i < m->num_edge; ++i, e = e->next) {
        const NUX_TSS_EDGE *t = e->twin;
        if (!t || t->twin != e || t->vert[0] != e->vert[1] || t->vert[1] != e->vert[0])
            ++bad;
    }
    return bad;
}

inline int euler(const NUX_TSS_MESH *m)
{
    return m->num_vert - m->num_edge / 2 + m->num_poly;
}

// Polygons without edges (a caller walking their edges finds none).
inline int edgeless(const NUX_TSS_MESH *m)
{
    int bad = 0;
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next)
        bad += !p->edge0 || p->num_edge < 1;
    return bad;
}

// Volume enclosed by the polygons (fans from each polygon's first corner;
// none from a polygon without edges).
inline double volume(const NUX_TSS_MESH *m)
{
    double vol = 0.0;
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next) {
        const NUX_TSS_EDGE *e = p->edge0;
        if (!e)
            continue;
        const double *A = e->vert[0]->xyz;
        for (const NUX_TSS_EDGE *f = e->pnext; f->pnext != e; f = f->pnext) {
            const double *B = f->vert[0]->xyz, *C = f->vert[1]->xyz;
            vol += (A[0] * (B[1] * C[2] - B[2] * C[1]) - A[1] * (B[0] * C[2] - B[2] * C[0]) +
                    A[2] * (B[0] * C[1] - B[1] * C[0])) /
                   6.0;
        }
    }
    return vol;
}

// Area of the polygons (fans from each polygon's first corner).
inline double area(const NUX_TSS_MESH *m)
{
    double sum = 0.0;
    const NUX_TSS_POLY *p = m->poly0;
    for (int i = 0; i < m->num_poly; ++i, p = p->next) {
        const NUX_TSS_EDGE *e = p->edge0;
        if (!e)
            continue;
        const double *A = e->vert[0]->xyz;
        for (const NUX_TSS_EDGE *f = e->pnext; f->pnext != e; f = f->pnext) {
            const double *B = f->vert[0]->xyz, *C = f->vert[1]->xyz;
            const double u[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]}, v[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
            const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            sum += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        }
    }
    return sum;
}

} // namespace nuxtssshtest

#endif // NUX_TSS_SHTESTUTIL_H
