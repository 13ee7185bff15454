// Trimmed test faces: a plane or any surface with loops of straight or
// given parameter-space curves, owned and deleted as one face.
#pragma once

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_eval.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

namespace nuxfacetest {

// Plane z = 0 with (x, y) = (u, v) over [u0, u1] x [v0, v1].
inline NUX_SURFACE *plane(double u0, double u1, double v0, double v1)
{
    return nuxtest::grid_surface(1, 1, 1, 1, 3, {u0, u1}, {v0, v1}, 0, [&](int i, int j, double *P) {
        P[0] = i ? u1 : u0;
        P[1] = j ? v1 : v0;
        P[2] = 0.0;
    });
}

// Straight pedge from a to b over [t0, t1].
inline NUX_SPLINE *segment(const double *a, const double *b, double t0 = 0.0, double t1 = 1.0)
{
    return nuxtest::make_spline(1, {t0, t1}, {a[0], a[1], b[0], b[1]}, 2, false);
}

// A loop of trimming edges after the given pedges (owned by the edges).
inline NUX_BOUNDARY *loop(const std::vector<void *> &pedges, int btype)
{
    NUX_TEDGE *first = nullptr, *prev = nullptr;
    for (void *pe : pedges) {
        NUX_TEDGE *te = nux_bld_te(nullptr, prev, nullptr, nullptr, 0.0, 0, -1, 1, pe, 0.0, nullptr);
        if (!first)
            first = te;
        prev = te;
    }
    return nux_bld_bnd(nullptr, nullptr, nullptr, btype, first);
}

// A polygon loop, one straight pedge per side.
inline NUX_BOUNDARY *polygon(const std::vector<double> &xy, int btype)
{
    std::vector<void *> pe;
    const size_t n = xy.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        pe.push_back(segment(&xy[2 * i], &xy[2 * j]));
    }
    return loop(pe, btype);
}

// Face on srf with the outer loop first and the holes after it.
inline NUX_FACE *face(NUX_SURFACE *srf, NUX_BOUNDARY *outer, const std::vector<NUX_BOUNDARY *> &holes)
{
    NUX_BOUNDARY *last = outer;
    for (NUX_BOUNDARY *h : holes) {
        // Link h after last in outer's ring.
        h->prev = last;
        h->next = outer;
        last->next = h;
        outer->prev = h;
        last = h;
    }
    return nux_bld_face(nullptr, nullptr, nullptr, srf, 0, 0, outer);
}

struct HeldFace {
    NUX_FACE *f = nullptr;
    explicit HeldFace(NUX_FACE *p) : f(p) {}
    ~HeldFace()
    {
        if (f) {
            void *p = f;
            nux_delete(&p);
        }
    }
    HeldFace(const HeldFace &) = delete;
    HeldFace &operator=(const HeldFace &) = delete;
    NUX_FACE *operator->() const { return f; }
};

// The trimming-edge parameter rule: the surface point of the pedge at
// parameter s lies on the 3D edge (own or twin's) at s, or at -s with
// revedge. The largest distance over samples of the pedge; -1 when the
// edge has no 3D curve, no pedge or no face surface to map through.
inline double te_rule_gap(NUX_TEDGE *te, int samples = 9)
{
    void *E = nux_edge_of_te(te);
    NUX_FACE *f = nux_face_of_te(te);
    double pd[2];
    if (!E || !te->pedge || !f || !f->srf || nux_domain(te->pedge, pd) != 0)
        return -1.0;
    double worst = 0.0;
    for (int k = 0; k <= samples; ++k) {
        const double s = pd[0] + (pd[1] - pd[0]) * k / samples;
        double uv[2], S[4], C[4];
        if (nux_eval1_0(s, te->pedge, uv) < 0 || nux_eval2_0(uv[0], uv[1], f->srf, S) < 0 ||
            nux_eval1_0(te->revedge ? -s : s, E, C) < 0)
            return -1.0;
        worst = std::fmax(worst, std::sqrt((S[0] - C[0]) * (S[0] - C[0]) + (S[1] - C[1]) * (S[1] - C[1]) +
                                           (S[2] - C[2]) * (S[2] - C[2])));
    }
    return worst;
}

// The rule over every edge of the face that has a 3D curve; -1 when no
// edge could be checked.
inline double face_rule_gap(NUX_FACE *face)
{
    double worst = -1.0;
    for (NUX_BOUNDARY *b = face->ob; b;) {
        for (NUX_TEDGE *te = b->te0; te;) {
            const double g = te_rule_gap(te);
            if (g > worst)
                worst = g;
            te = te->next;
            if (te == b->te0)
                break;
        }
        b = b->next;
        if (b == face->ob)
            break;
    }
    return worst;
}

} // namespace nuxfacetest
