// Face pairs with intersection data for the closed-form face-pair tests.
#ifndef NUX_FFXTESTUTIL_H
#define NUX_FFXTESTUTIL_H

#include <gtest/gtest.h>

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/ffx/nux_ffxana.h"
#include "NurbsKernel/C/ffx/nux_ffxd.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_ptonsrf.h"
#include "NurbsKernel/C/surfaces/nux_srfana.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"

namespace nux_ffxtestutil {

inline NUX_SURFACE *ffxtu_srf(NUX_FACE *f) { return static_cast<NUX_SURFACE *>(f->srf); }

// Plane face O + s U + t V, s, t in [0, 1].
inline NUX_FACE *ffxtu_plane(const double *O, const double *U, const double *V)
{
    const double P1[3] = {O[0] + U[0], O[1] + U[1], O[2] + U[2]}, P2[3] = {O[0] + V[0], O[1] + V[1], O[2] + V[2]};
    return nux_face_srf(nux_srf_pln(O, P1, P2));
}

// A pair record of fA and fB inside a handle that owns it.
struct FfxtuPair {
    NUX_FFXDH *h = nux_bld_ffxdh(nullptr);
    NUX_FACE *fA, *fB;
    FfxtuPair(NUX_FACE *a, NUX_FACE *b) : fA(a), fB(b) {}
    ~FfxtuPair() { nux_db_ffxdh(&h); }
    NUX_FAFBXD *pair() const { return h->fafbxd0; }

    // A point of both faces where a curve starts (sense -2) or ends (2),
    // running along nB x nA (negated by dir -1), the direction in which
    // the closed-form pairs run their pieces.
    void add(const double *P, int sense, int vid, int dir = 1)
    {
        NUX_SURFACE *sa = ffxtu_srf(fA), *sb = ffxtu_srf(fB);
        double uv[2][2] = {{0, 0}, {0, 0}}, nA[3], nB[3];
        int err = 0;
        ASSERT_TRUE(nux_pt_on_srf(sa, P, &uv[0][0], &uv[0][1], 1e-7, &err));
        ASSERT_TRUE(nux_pt_on_srf(sb, P, &uv[1][0], &uv[1][1], 1e-7, &err));
        ASSERT_GE(nux_eval_srf_flipn(uv[0][0], uv[0][1], sa, fA->flipnorm, nA), 0);
        ASSERT_GE(nux_eval_srf_flipn(uv[1][0], uv[1][1], sb, fB->flipnorm, nB), 0);
        double D[3] = {nB[1] * nA[2] - nB[2] * nA[1], nB[2] * nA[0] - nB[0] * nA[2], nB[0] * nA[1] - nB[1] * nA[0]};
        const double l = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
        for (double &x : D)
            x *= dir / l;
        // uv tangents by a small step along D.
        double duv[2][2];
        for (int f = 0; f < 2; ++f) {
            const double h = 1e-6, Q[3] = {P[0] + h * D[0], P[1] + h * D[1], P[2] + h * D[2]};
            double u = uv[f][0], v = uv[f][1];
            nux_pt_on_srf(f ? sb : sa, Q, &u, &v, 1e-5, &err);
            duv[f][0] = (u - uv[f][0]) / h;
            duv[f][1] = (v - uv[f][1]) / h;
        }
        NUX_FFXD *d = nux_bld_ffxd(nullptr, nullptr, nullptr, P, D, sense, 0, uv[0], uv[1], duv[0], duv[1], 0, 0,
                                   nullptr, nullptr, 0.0, 0.0, 0, 0);
        nux_ffxd_set_vid(d, 0, vid);
        nux_ffxd_set_vid(d, 1, vid);
        nux_ffxd_add(fA, fB, d, h);
    }

    // A straight segment between P and Q: its start is the end it runs
    // away from.
    void add_seg(const double *P, const double *Q, int *vid)
    {
        add(P, -2, 0);
        NUX_FFXD *d = h->fafbxd0->ffxd0->prev;
        const double PQ = (Q[0] - P[0]) * d->P2[0] + (Q[1] - P[1]) * d->P2[1] + (Q[2] - P[2]) * d->P2[2];
        d->i0 = PQ > 0 ? -2 : 2;
        nux_ffxd_set_vid(d, 0, ++*vid);
        add(Q, PQ > 0 ? 2 : -2, ++*vid);
    }
};

inline int ffxtu_len(NUX_TEDL *l)
{
    int n = 0;
    if (NUX_TEDL *r = l)
        do {
            ++n;
            r = r->next;
        } while (r != l);
    return n;
}

inline void ffxtu_ends(NUX_TEDL *r, double *S, double *E)
{
    NUX_CURVE *c = static_cast<NUX_CURVE *>(r->te->edge);
    double dom[2];
    ASSERT_EQ(nux_domain(c, dom), 0);
    ASSERT_GE(nux_eval1_0(dom[0], c, S), 0);
    ASSERT_GE(nux_evalb1_0(dom[1], c, E), 0);
}

// Every sampled point of the record's pcurve, mapped by the surface, lies
// within tol of the piece's 3D curve (held by the edge or its twin).
inline void ffxtu_pcurve_on(NUX_TEDL *r, NUX_SURFACE *s, double tol)
{
    void *pc = r->te->pedge;
    void *e = r->te->edge ? r->te->edge : r->te->twin->edge;
    double dom[2];
    ASSERT_EQ(nux_domain(pc, dom), 0);
    for (int i = 0; i <= 10; ++i) {
        double uv[2], S[3], C[3], t = 0.0;
        ASSERT_GE(nux_eval1_0(dom[0] + i * (dom[1] - dom[0]) / 10, pc, uv), 0);
        ASSERT_GE(nux_eval2_0(uv[0], uv[1], s, S), 0);
        ASSERT_GE(nux_close_point(e, S, &t), 0);
        ASSERT_GE(nux_eval1_0(t, e, C), 0);
        EXPECT_LE(std::sqrt((S[0] - C[0]) * (S[0] - C[0]) + (S[1] - C[1]) * (S[1] - C[1]) + (S[2] - C[2]) * (S[2] - C[2])),
                  tol)
            << i;
    }
}

// The point where the circle z = h of a surface of revolution about z
// meets the surface's seam, by the seam's straight line.
inline bool ffxtu_seam_at_height(NUX_SURFACE *s, double h, double *P)
{
    double dom[4];
    if (nux_domain(s, dom) != 0)
        return false;
    const int run = s->mu == 2 ? 0 : 1;
    double uv[2] = {dom[0], dom[1]}, a[3], b[3];
    if (nux_eval2_0(uv[0], uv[1], s, a) < 0)
        return false;
    uv[1 - run] = dom[3 - run];
    if (nux_eval2_0(uv[0], uv[1], s, b) < 0)
        return false;
    const double f = (h - a[2]) / (b[2] - a[2]);
    P[0] = a[0] + f * (b[0] - a[0]);
    P[1] = a[1] + f * (b[1] - a[1]);
    P[2] = h;
    return true;
}

} // namespace nux_ffxtestutil

#endif /* NUX_FFXTESTUTIL_H */
