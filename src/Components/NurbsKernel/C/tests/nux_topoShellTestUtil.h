// Closed box shells of six planar faces over whole surfaces, with every
// pair of coincident 3D edges linked as twins.
#pragma once

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_srfTestUtil.h"

namespace nuxshelltest {

// The ends of a trimming edge's 3D curve.
inline bool edge_ends(NUX_TEDGE *te, double *a, double *b)
{
    void *E = nux_edge_of_te(te);
    double d[2], A[4], B[4];
    if (!E || nux_domain(E, d) != 0 || nux_eval1_0(d[0], E, A) < 0 || nux_eval1_0(d[1], E, B) < 0)
        return false;
    for (int i = 0; i < 3; ++i)
        a[i] = A[i], b[i] = B[i];
    return true;
}

inline bool same_point(const double *a, const double *b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 1e-9;
}

// Links twins among the edges of the faces by their 3D ends.
inline void link_twins(const std::vector<NUX_FACE *> &faces)
{
    std::vector<NUX_TEDGE *> all;
    for (NUX_FACE *f : faces) {
        NUX_TEDGE *te = f->ob->te0;
        do {
            all.push_back(te);
            te = te->next;
        } while (te != f->ob->te0);
    }
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
            double a0[3], a1[3], b0[3], b1[3];
            if (all[i]->twin || all[j]->twin || nux_face_of_te(all[i]) == nux_face_of_te(all[j]) ||
                !edge_ends(all[i], a0, a1) || !edge_ends(all[j], b0, b1))
                continue;
            if ((same_point(a0, b1) && same_point(a1, b0)) || (same_point(a0, b0) && same_point(a1, b1))) {
                all[i]->twin = all[j];
                all[j]->twin = all[i];
            }
        }
}

// A planar face over corner + s U + t V, (s, t) in [0, 1]^2, normal U x V.
inline NUX_FACE *quad_face(const double *C, const double *U, const double *V)
{
    NUX_SURFACE *s = nuxtest::grid_surface(1, 1, 1, 1, 3, {0, 1}, {0, 1}, 0, [&](int i, int j, double *P) {
        for (int k = 0; k < 3; ++k)
            P[k] = C[k] + i * U[k] + j * V[k];
    });
    s->stype = 1;
    return nux_face_srf(s);
}

// The six faces of the box [lo, hi] with outward normals (flip 1: every
// face flipped, the normals pointing in).
inline std::vector<NUX_FACE *> box_faces(const double *lo, const double *hi, int flip = 0)
{
    const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    const double X[3] = {dx, 0, 0}, Y[3] = {0, dy, 0}, Z[3] = {0, 0, dz};
    const double c0[3] = {lo[0], lo[1], lo[2]};
    const double cx[3] = {hi[0], lo[1], lo[2]}, cy[3] = {lo[0], hi[1], lo[2]}, cz[3] = {lo[0], lo[1], hi[2]};
    std::vector<NUX_FACE *> f = {
        quad_face(c0, Y, X), // z = lo, -z
        quad_face(cz, X, Y), // z = hi, +z
        quad_face(c0, Z, Y), // x = lo, -x
        quad_face(cx, Y, Z), // x = hi, +x
        quad_face(c0, X, Z), // y = lo, -y
        quad_face(cy, Z, X), // y = hi, +y
    };
    link_twins(f);
    for (NUX_FACE *x : f)
        x->flipnorm = flip;
    return f;
}

// One ring of the faces of every box given, as one shell.
inline NUX_SHELL *shell_of(const std::vector<std::vector<NUX_FACE *>> &boxes, int outer = 0)
{
    NUX_FACE *ring = nullptr;
    for (const auto &b : boxes)
        for (NUX_FACE *f : b)
            nux_f_add_to_loop(f, &ring);
    return nux_bld_sh(nullptr, nullptr, nullptr, outer, ring);
}

inline NUX_SHELL *box_shell(const double *lo, const double *hi, int flip = 0, int outer = 0)
{
    return shell_of({box_faces(lo, hi, flip)}, outer);
}

// Deletes a ring of shells.
struct HeldShells {
    NUX_SHELL *s = nullptr;
    explicit HeldShells(NUX_SHELL *p) : s(p) {}
    ~HeldShells()
    {
        while (s) {
            NUX_SHELL *n = s->next != s ? s->next : nullptr;
            if (n) {
                s->prev->next = s->next;
                s->next->prev = s->prev;
                s->next = s->prev = s;
            }
            void *p = s;
            nux_delete(&p);
            s = n;
        }
    }
    HeldShells(const HeldShells &) = delete;
    HeldShells &operator=(const HeldShells &) = delete;
};

} // namespace nuxshelltest
