// Bernstein algebra of bi-Bezier patches: the scalar functions whose zero
// sets are plane sections, silhouettes and draft curves of a patch.
#include "NurbsKernel/C/ssxana/nux_zcalg.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A nonzero flag in either direction makes the whole patch rational, so its points carry a weight
// after the dim coordinates and zcalg_count is dim + 1.
inline bool zcalg_rat(const NUX_SURFACE *s) { return s->ratu != 0 || s->ratv != 0; }
inline int zcalg_count(const NUX_SURFACE *s) { return s->dim + (zcalg_rat(s) ? 1 : 0); }

// Coordinate k of a control point in homogeneous form; 1 beyond the count.
inline double zcalg_coord(const NUX_SURFACE *s, const double *Pw, int k)
{
    const int cc = zcalg_count(s);
    // Reading 1 past the stored coordinates gives a polynomial patch an implied unit weight, so
    // the same formulas serve both kinds. A caller must not use this on a difference patch, whose
    // weight row would be 0, not 1.
    if (k >= cc)
        return 1.0;
    // Real storage (x, w) reads as (w x, w).
    if (k < s->dim && (s->ratu == 1 || s->ratv == 1))
        return Pw[k] * Pw[s->dim];
    return Pw[k];
}

inline double zcalg_binom(int n, int k)
{
    if (n < NUX_BINOM_ROWS && NUX_binom[n])
        return NUX_binom[n][k];
    // Each partial product is itself a binomial coefficient, so the division leaves no remainder:
    // for n = 4, k = 2 the values run 1, 3, 6.
    double r = 1.0;
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

// A new polynomial patch of dimension dim and degrees (mu, mv), all zero.
NUX_SURFACE *zcalg_new(int dim, int mu, int mv)
{
    // Degrees are raised to at least 1, so the patch can have a higher degree than was asked for.
    NUX_SURFACE *s = nux_bld_srf_Bez(dim, NUX_BEZIER, std::max(mu, 1), std::max(mv, 1), 0, 0, 0, 0);
    if (!s)
        return nullptr;
    // nux_bez_product adds into its target, so the products accumulated by the callers rely on
    // this zero start.
    const double zero[4] = {0, 0, 0, 0};
    nux_srf_const(s, zero);
    return s;
}

// Control point (i, j) of a patch (i along u).
inline double *zcalg_pt(const NUX_SURFACE *s, int i, int j) { return nux_snd_ij(s, i, j)->Pw; }

// Row-major copy of the control net: (mu + 1) x (mv + 1) points of the
// homogeneous coordinates, for products that visit every pair.
struct ZcalgNet {
    int mu = 0, mv = 0, cc = 0;
    double *v = nullptr;
    int n = 0;
    explicit ZcalgNet(const NUX_SURFACE *s) : mu(s->mu), mv(s->mv), cc(zcalg_count(s))
    {
        // The index is (i (mv + 1) + j) cc + k. With mv = 2 and cc = 3, coordinate 2 of point (1,
        // 0) lies at (1 * 3 + 0) * 3 + 2 = 11.
        n = (mu + 1) * (mv + 1) * cc;
        v = static_cast<double *>(nux_al_mem(static_cast<int>(sizeof(double)) * std::max(n, 1)));
        for (int j = 0; j <= mv; ++j) {
            const NUX_SNODE *nd = nux_snd_ij(s, 0, j);
            for (int i = 0; i <= mu; ++i, nd = nd->unext)
                for (int k = 0; k < cc; ++k)
                    v[(i * (mv + 1) + j) * cc + k] = zcalg_coord(s, nd->Pw, k);
        }
    }
    ~ZcalgNet()
    {
        void *p = v;
        nux_dal_mem(&p, static_cast<int>(sizeof(double)) * std::max(n, 1));
    }
    // The destructor releases v, so a copied net would release the same block twice.
    ZcalgNet(const ZcalgNet &) = delete;
    ZcalgNet &operator=(const ZcalgNet &) = delete;
    double at(int i, int j, int k) const { return k >= cc ? 1.0 : v[(i * (mv + 1) + j) * cc + k]; }
};

// Difference patch across u (dir 0) or v (dir 1).
NUX_SURFACE *zcalg_der(NUX_SURFACE *p, int dir)
{
    if (!p || !p->node0)
        return nullptr;
    const int m = dir == 0 ? p->mu : p->mv;
    // The degree drops by one but stays at least 1. A linear direction has a constant derivative,
    // which is stored as a degree 1 patch with two equal rows.
    const int mu = dir == 0 ? std::max(m - 1, 1) : p->mu;
    const int mv = dir == 1 ? std::max(m - 1, 1) : p->mv;
    // The flag -1 marks a rational result as already homogeneous. With 1, zcalg_coord would
    // multiply the differences by their weight a second time.
    NUX_SURFACE *d = nux_bld_srf_Bez(p->dim, NUX_BEZIER, mu, mv, p->ratu ? -1 : 0, p->ratv ? -1 : 0, 0, 0);
    if (!d)
        return nullptr;
    const int cc = zcalg_count(p);
    for (int j = 0; j <= mv; ++j)
        for (int i = 0; i <= mu; ++i) {
            // A linear direction keeps its single difference on both rows.
            const int a = dir == 0 ? (m == 1 ? 0 : i) : i, b = dir == 1 ? (m == 1 ? 0 : j) : j;
            const double *P0 = zcalg_pt(p, a, b);
            const double *P1 = dir == 0 ? zcalg_pt(p, a + 1, b) : zcalg_pt(p, a, b + 1);
            double *Q = zcalg_pt(d, i, j);
            // The factor m of the true derivative is left out. It is a positive constant, so it
            // changes neither directions nor zero sets, but the values are not derivatives to
            // scale.
            for (int k = 0; k < cc; ++k)
                Q[k] = zcalg_coord(p, P1, k) - zcalg_coord(p, P0, k);
        }
    return d;
}

void zcalg_delete(NUX_SURFACE **s)
{
    if (*s)
        nux_delete(reinterpret_cast<void **>(s));
}

// Cross product A x B of two patches with three coordinates each (over
// the index lists ia, ib) into a new patch of dimension 3.
NUX_SURFACE *zcalg_cross(NUX_SURFACE *A, const int *ia, NUX_SURFACE *B, const int *ib)
{
    NUX_SURFACE *N = zcalg_new(3, A->mu + B->mu, A->mv + B->mv);
    if (!N)
        return nullptr;
    for (int k = 0; k < 3; ++k) {
        // The cyclic indices give component k as A[p] B[q] - A[q] B[p]; for k = 0 that is p = 1, q
        // = 2. Both products add into the same coordinate of N.
        const int p = (k + 1) % 3, q = (k + 2) % 3;
        nux_bez_product(A, ia[p], B, ib[q], 1.0, N, k);
        nux_bez_product(A, ia[q], B, ib[p], -1.0, N, k);
    }
    return N;
}

// Sign of the permutation (a, b, c, d) of 0..3.
int zcalg_perm_sign(int a, int b, int c, int d)
{
    // An odd number of inversions gives -1: (0, 2, 1, 3) has one, (2, 1), and (3, 0, 1, 2) has
    // three.
    const int p[4] = {a, b, c, d};
    int inv = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            inv += p[i] > p[j];
    return inv % 2 ? -1 : 1;
}

} // namespace

extern "C" {

void nux_srf_const(NUX_SURFACE *patch, const double *v)
{
    if (!patch || !patch->node0 || !v)
        return;
    // v must hold as many values as the patch has homogeneous coordinates, thus dim + 1 for a
    // rational patch. They are written as stored, with no weight multiplied in.
    const int cc = zcalg_count(patch);
    const int nu = patch->nu + patch->mu, nv = patch->nv + patch->mv;
    for (int j = 0; j < nv; ++j) {
        NUX_SNODE *nd = nux_snd_ij(patch, 0, j);
        for (int i = 0; i < nu && nd; ++i, nd = nd->unext)
            for (int k = 0; k < cc; ++k)
                nd->Pw[k] = v[k];
    }
    patch->node = patch->node0;
}

NUX_SURFACE *nux_bez_dot(NUX_SURFACE *patch, const double *v)
{
    if (!patch || !patch->node0 || !v)
        return nullptr;
    NUX_SURFACE *f = zcalg_new(1, patch->mu, patch->mv);
    if (!f)
        return nullptr;
    // Only the stored coordinates enter the sum. For a polynomial patch of dimension 3, v[3] is
    // therefore ignored, whereas nux_bez_dot_fast adds it as a constant term.
    const int cc = zcalg_count(patch);
    for (int j = 0; j <= patch->mv; ++j)
        for (int i = 0; i <= patch->mu; ++i) {
            const double *P = zcalg_pt(patch, i, j);
            double s = 0.0;
            for (int k = 0; k < cc; ++k)
                s += v[k] * zcalg_coord(patch, P, k);
            zcalg_pt(f, i, j)[0] = s;
        }
    return f;
}

NUX_SURFACE *nux_bez_dot_fast(NUX_SURFACE *patch, const double *v)
{
    if (!patch || !patch->node0 || !v)
        return nullptr;
    // Values staged first so that a patch with no zero builds nothing.
    const int mu = patch->mu, mv = patch->mv;
    std::vector<double> tab(static_cast<size_t>((mu + 1) * (mv + 1)));
    bool above = true, below = true;
    for (int j = 0; j <= mv; ++j)
        for (int i = 0; i <= mu; ++i) {
            const double *P = zcalg_pt(patch, i, j);
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += v[k] * zcalg_coord(patch, P, k);
            tab[static_cast<size_t>(i * (mv + 1) + j)] = s;
            // A Bezier function lies between its smallest and largest coefficient, so coefficients
            // all beyond the tolerance on one side prove there is no zero. Mixed signs prove
            // nothing, and the patch is then built.
            above = above && s > NUX_tol_dist;
            below = below && s < -NUX_tol_dist;
        }
    // A null result therefore also means that the patch does not meet the plane, not only that the
    // input was unusable or the allocation failed.
    if (above || below)
        return nullptr;
    NUX_SURFACE *f = zcalg_new(1, mu, mv);
    for (int j = 0; f && j <= mv; ++j)
        for (int i = 0; i <= mu; ++i)
            zcalg_pt(f, i, j)[0] = tab[static_cast<size_t>(i * (mv + 1) + j)];
    return f;
}

NUX_SURFACE *nux_bez_u_der(NUX_SURFACE *patch) { return zcalg_der(patch, 0); }

NUX_SURFACE *nux_bez_v_der(NUX_SURFACE *patch) { return zcalg_der(patch, 1); }

int nux_bez_product(NUX_SURFACE *A, int a, NUX_SURFACE *B, int b, double x, NUX_SURFACE *C, int c)
{
    if (!A || !B || !C || !A->node0 || !B->node0 || !C->node0)
        return -1;
    const int mA = A->mu, nA = A->mv, mB = B->mu, nB = B->mv;
    // The degrees of C must be exactly the sums of those of A and B. The product is added to
    // coordinate c, so C has to be cleared before the first term.
    if (C->mu != mA + mB || C->mv != nA + nB || c < 0 || c >= zcalg_count(C))
        return -1;
    // Coordinate a or b beyond the count reads as 1, which turns the product into a plain degree
    // elevation of the other factor.
    ZcalgNet na(A), nb(B);
    for (int i = 0; i <= mA; ++i)
        for (int j = 0; j <= nA; ++j) {
            const double fa = x * na.at(i, j, a) * zcalg_binom(mA, i) * zcalg_binom(nA, j);
            if (fa == 0.0)
                continue;
            for (int k = 0; k <= mB; ++k)
                for (int l = 0; l <= nB; ++l) {
                    const double fb = nb.at(k, l, b);
                    if (fb == 0.0)
                        continue;
                    // Bernstein product weight, shown in one direction: two linear factors (a0,
                    // a1) and (b0, b1) give the middle coefficient (a0 b1 + a1 b0) / 2, each pair
                    // having weight 1 * 1 / 2.
                    const double w = zcalg_binom(mB, k) * zcalg_binom(nB, l) /
                                     (zcalg_binom(mA + mB, i + k) * zcalg_binom(nA + nB, j + l));
                    zcalg_pt(C, i + k, j + l)[c] += fa * fb * w;
                }
        }
    return 0;
}

NUX_SURFACE *nux_normal_surface(NUX_SURFACE *patch)
{
    if (!patch || !patch->node0 || patch->dim < 3)
        return nullptr;
    NUX_SURFACE *Su = nux_bez_u_der(patch), *Sv = nux_bez_v_der(patch);
    NUX_SURFACE *N = nullptr;
    const int idx[3] = {0, 1, 2};
    if (Su && Sv && !zcalg_rat(patch)) {
        N = zcalg_cross(Su, idx, Sv, idx);
    } else if (Su && Sv) {
        // Numerators of the Euclidean partials: Xu w - X wu, Xv w - X wv.
        const int w = patch->dim;
        // The quotient rule divides these numerators by w squared. Leaving that out keeps the
        // normal's direction where w is nonzero, but raises the degree: a rational bicubic patch
        // gives U (5, 6), V (6, 5) and a normal of (11, 11), against (5, 5) for a polynomial one.
        NUX_SURFACE *U = zcalg_new(3, Su->mu + patch->mu, Su->mv + patch->mv);
        NUX_SURFACE *V = zcalg_new(3, Sv->mu + patch->mu, Sv->mv + patch->mv);
        if (U && V) {
            for (int k = 0; k < 3; ++k) {
                nux_bez_product(Su, k, patch, w, 1.0, U, k);
                nux_bez_product(patch, k, Su, w, -1.0, U, k);
                nux_bez_product(Sv, k, patch, w, 1.0, V, k);
                nux_bez_product(patch, k, Sv, w, -1.0, V, k);
            }
            N = zcalg_cross(U, idx, V, idx);
        }
        zcalg_delete(&U);
        zcalg_delete(&V);
    }
    zcalg_delete(&Su);
    zcalg_delete(&Sv);
    return N;
}

NUX_SURFACE *nux_bez_normal(NUX_SURFACE *patch, double *eye)
{
    if (!patch || !patch->node0 || !eye || patch->dim < 3)
        return nullptr;
    NUX_SURFACE *Su = nux_bez_u_der(patch), *Sv = nux_bez_v_der(patch);
    if (!Su || !Sv) {
        zcalg_delete(&Su);
        zcalg_delete(&Sv);
        return nullptr;
    }
    const bool rat = zcalg_rat(patch);
    NUX_SURFACE *f = nullptr;
    // With eye[3] zero the eye is a direction, and the determinant of the other branch reduces to
    // N . eye. This form gives the same sign at a lower degree.
    if (!rat && eye[3] == 0.0) {
        // The normal perpendicular to the view direction.
        const int idx[3] = {0, 1, 2};
        NUX_SURFACE *N = zcalg_cross(Su, idx, Sv, idx);
        if (N) {
            f = zcalg_new(1, N->mu, N->mv);
            for (int j = 0; f && j <= N->mv; ++j)
                for (int i = 0; i <= N->mu; ++i) {
                    const double *P = zcalg_pt(N, i, j);
                    zcalg_pt(f, i, j)[0] = P[0] * eye[0] + P[1] * eye[1] + P[2] * eye[2];
                }
        }
        zcalg_delete(&N);
    } else {
        // f = -det[X, Su, Sv, E]: the homogeneous eye in the tangent plane.
        // The difference patches of a polynomial patch have no weight row.
        const int cs = rat ? 4 : 3;
        f = zcalg_new(1, Su->mu + Sv->mu + patch->mu, Su->mv + Sv->mv + patch->mv);
        for (int p = 0; f && p < cs; ++p)
            for (int q = p + 1; q < cs; ++q) {
                NUX_SURFACE *M = zcalg_new(1, Su->mu + Sv->mu, Su->mv + Sv->mv);
                if (!M)
                    continue;
                // M is the 2 x 2 minor of Su and Sv on rows p and q. The two rows left over go to
                // X and the eye, in both orders, which expands the 4 x 4 determinant.
                nux_bez_product(Su, p, Sv, q, 1.0, M, 0);
                nux_bez_product(Su, q, Sv, p, -1.0, M, 0);
                for (int r = 0; r < 4; ++r)
                    for (int k = 0; k < 4; ++k) {
                        if (r == k || r == p || r == q || k == p || k == q || eye[k] == 0.0)
                            continue;
                        // For p = 0, q = 1, r = 3, k = 2 the sign is -1, so the term is +eye[2]
                        // times the z component of Su x Sv, matching the direction branch.
                        const int s = zcalg_perm_sign(r, p, q, k);
                        nux_bez_product(patch, r, M, 0, -s * eye[k], f, 0);
                    }
                zcalg_delete(&M);
            }
    }
    zcalg_delete(&Su);
    zcalg_delete(&Sv);
    return f;
}

NUX_SURFACE *nux_bez_draft(NUX_SURFACE *patch, double *draft)
{
    if (!patch || !patch->node0 || !draft)
        return nullptr;
    const double l = std::sqrt(draft[0] * draft[0] + draft[1] * draft[1] + draft[2] * draft[2]);
    if (l == 0.0)
        return nullptr;
    // The caller's array is normalised in place; draft[3] is left as given.
    for (int k = 0; k < 3; ++k)
        draft[k] /= l;
    NUX_SURFACE *N = nux_normal_surface(patch);
    if (!N)
        return nullptr;
    // N has three coordinates and no weight, so nux_bez_dot leaves draft[3] out of the sum.
    NUX_SURFACE *Nd = nux_bez_dot(N, draft);
    NUX_SURFACE *f = Nd ? zcalg_new(1, 2 * N->mu, 2 * N->mv) : nullptr;
    if (f) {
        // f = (N . d)^2 - c^2 |N|^2 vanishes where the cosine between normal and d is c or -c.
        // Squaring avoids the root in |N| and keeps f polynomial, at twice the degree. For d = (0,
        // 0, 1) and c = 0.5 the zeros are normals at 60 or 120 degrees to z. It also vanishes
        // where N itself is zero.
        const double c2 = draft[3] * draft[3];
        nux_bez_product(Nd, 0, Nd, 0, 1.0, f, 0);
        for (int k = 0; k < 3; ++k)
            nux_bez_product(N, k, N, k, -c2, f, 0);
    }
    zcalg_delete(&Nd);
    zcalg_delete(&N);
    return f;
}

} // extern "C"
