// Bispans as bi-Bezier patches and bi-Bezier patches in power form.
#include "NurbsKernel/C/surfaces/nux_srfbez.h"

#include <cstring>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"

namespace {

inline void set_int(int *p, int v)
{
    if (p)
        *p = v;
}

inline bool q_rat(const NUX_SURFACE *s) { return s->ratu != 0 || s->ratv != 0; }

// Scratch of n elements, on the stack up to L, from the scratch hook beyond.
template <typename T, int L>
class Scratch {
public:
    explicit Scratch(int n)
        : p_(n <= L ? local_ : static_cast<T *>(nux_alloca(&list_, (int)sizeof(T) * n)))
    {
    }
    ~Scratch()
    {
        if (list_)
            nux_alloca_end(&list_);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    T &operator[](int i) { return p_[i]; }
    T *data() { return p_; }

private:
    void *list_ = nullptr;
    T local_[L];
    T *p_;
};

// The control points of a patch's (mu + 1)(mv + 1) grid from node0, as
// pointers indexed (i, j); false when a node or a point is missing.
bool gather(NUX_SURFACE *s, double **P)
{
    NUX_SNODE *col = s->node0;
    for (int i = 0; i <= s->mu; ++i, col = col ? col->unext : nullptr) {
        NUX_SNODE *nd = col;
        for (int j = 0; j <= s->mv; ++j, nd = nd ? nd->vnext : nullptr) {
            if (!nd || !nd->Pw)
                return false;
            P[i * (s->mv + 1) + j] = nd->Pw;
        }
    }
    return true;
}

// Knots t(k - p + 1) .. t(k + p) around the span that starts at node k,
// along u (dir 0) or v; false when the grid ends too early.
bool local_knots(const NUX_SNODE *nd, int p, int dir, double *U)
{
    for (int i = 0; i < p - 1; ++i) {
        nd = dir == 0 ? nd->uprev : nd->vprev;
        if (!nd)
            return false;
    }
    for (int i = 0; i < 2 * p; ++i) {
        if (!nd)
            return false;
        const double *t = dir == 0 ? nd->u : nd->v;
        if (!t)
            return false;
        U[i] = *t;
        nd = dir == 0 ? nd->unext : nd->vnext;
    }
    return true;
}

// One span of degree p to its Bezier points in place. d[0 .. p] are its de
// Boor points (n doubles each, N when fixed), U[0 .. 2p - 1] the knots around
// it with the span [U[p - 1], U[p]]; U is used up. Each end knot is inserted
// until it has full multiplicity (Boehm), dropping the points outside.
template <int N>
void span_to_Bez(int p, int n, double **d, double *U)
{
    const int nn = N > 0 ? N : n;
    const double a = U[p - 1], b = U[p];
    int s = 0;
    while (s < p && U[p - 1 - s] == a)
        ++s;
    for (; s < p; ++s) {
        for (int j = 0; j < p - s; ++j) {
            const double al = (a - U[j]) / (U[j + p] - U[j]);
            double *P = d[j];
            const double *Q = d[j + 1];
            for (int c = 0; c < nn; ++c)
                P[c] = al * Q[c] + (1.0 - al) * P[c];
        }
        for (int i = 0; i < p - 1; ++i)
            U[i] = U[i + 1];
        U[p - 1] = a;
    }
    s = 0;
    while (s < p && U[p + s] == b)
        ++s;
    for (; s < p; ++s) {
        for (int j = p; j > s; --j) {
            const double al = (U[j + p - 1] - b) / (U[j + p - 1] - U[j - 1]);
            double *P = d[j];
            const double *Q = d[j - 1];
            for (int c = 0; c < nn; ++c)
                P[c] = al * Q[c] + (1.0 - al) * P[c];
        }
        for (int i = 2 * p - 1; i > p; --i)
            U[i] = U[i - 1];
        U[p] = b;
    }
}

void span_to_Bez_n(int p, int n, bool unrolled, double **d, double *U)
{
    if (unrolled)
        span_to_Bez<3>(p, n, d, U);
    else
        span_to_Bez<0>(p, n, d, U);
}

// The patch's pole flag in one direction: the surface's singular ends that
// the bispan touches; both only when the direction has one span.
int patch_pole(int pole, bool first, bool last, bool single)
{
    const bool lo = (pole & 1) != 0, hi = (pole & 2) != 0;
    if (lo && hi && single)
        return 3;
    if (lo && first)
        return 1;
    if (hi && last)
        return 2;
    return 0;
}

} // namespace

extern "C" {

NUX_SURFACE *nux_srf_sp_to_Bez(NUX_SURFACE *srf, NUX_SURFACE *patch, int *err)
{
    if (!srf)
        return nullptr;
    if (srf->dim < 1) {
        set_int(err, 1);
        return nullptr;
    }
    set_int(err, 0);
    NUX_SNODE *k = srf->node;
    if (!k || !k->unext || !k->vnext || !k->u || !k->v || !k->unext->u || !k->vnext->v)
        return nullptr;
    // Empty bispan: the node shares its knot with its successor.
    if (k->u == k->unext->u || k->v == k->vnext->v || *k->u == *k->unext->u ||
        *k->v == *k->vnext->v)
        return nullptr;
    const int mu = srf->mu, mv = srf->mv, dim = srf->dim;
    if (mu < 1 || mv < 1 || !srf->node0 || !srf->noden)
        return nullptr;
    const bool rat = q_rat(srf);
    const int pd = dim + (rat ? 1 : 0);
    if (patch && (patch->mu != mu || patch->mv != mv || patch->nu != 1 || patch->nv != 1 ||
                  !patch->node0 || !patch->noden || patch->dim + (q_rat(patch) ? 1 : 0) != pd))
        return nullptr;

    const int np = (mu + 1) * (mv + 1), pmax = mu > mv ? mu : mv;
    Scratch<double *, 64> src(np);
    {
        NUX_SNODE *col = k;
        for (int i = 0; i <= mu; ++i, col = col ? col->unext : nullptr) {
            NUX_SNODE *nd = col;
            for (int j = 0; j <= mv; ++j, nd = nd ? nd->vnext : nullptr) {
                if (!nd || !nd->Pw)
                    return nullptr;
                src[i * (mv + 1) + j] = nd->Pw;
            }
        }
    }
    Scratch<double, 64> kn(2 * mu + 2 * mv + 2 * pmax);
    double *Uk = kn.data(), *Vk = Uk + 2 * mu, *W = Vk + 2 * mv;
    if (!local_knots(k, mu, 0, Uk) || !local_knots(k, mv, 1, Vk))
        return nullptr;

    const bool first_u = *k->u == *srf->node0->u, last_u = *k->unext->u == *srf->noden->u;
    const bool first_v = *k->v == *srf->node0->v, last_v = *k->vnext->v == *srf->noden->v;
    const int formu = srf->nu == 1 ? srf->formu : 0;
    const int formv = srf->nv == 1 ? srf->formv : 0;
    const bool made = !patch;
    if (made) {
        patch = nux_bld_srf_Bez(dim, srf->stype, mu, mv, srf->ratu, srf->ratv, formu, formv);
        if (!patch)
            return nullptr;
    } else {
        patch->dim = dim;
        patch->stype = srf->stype;
        patch->ratu = srf->ratu;
        patch->ratv = srf->ratv;
        patch->formu = formu;
        patch->formv = formv;
    }
    *patch->node0->u = *k->u;
    *patch->noden->u = *k->unext->u;
    *patch->node0->v = *k->v;
    *patch->noden->v = *k->vnext->v;
    patch->poleu = patch_pole(srf->poleu, first_u, last_u, srf->nu == 1);
    patch->polev = patch_pole(srf->polev, first_v, last_v, srf->nv == 1);

    Scratch<double *, 64> P(np);
    if (!gather(patch, P.data())) {
        if (made)
            nux_db_srf(&patch);
        return nullptr;
    }
    // Knot insertion is affine, so rational points are blended homogeneous.
    const bool hom = patch->ratu == 1 || patch->ratv == 1;
    for (int q = 0; q < np; ++q) {
        std::memcpy(P[q], src[q], sizeof(double) * (size_t)pd);
        if (hom)
            for (int c = 0; c < dim; ++c)
                P[q][c] *= P[q][dim];
    }
    if (hom) {
        patch->ratu = -patch->ratu;
        patch->ratv = -patch->ratv;
    }
    const bool unrolled = pd == 3 && !rat;
    Scratch<double *, 16> d(pmax + 1);
    for (int j = 0; j <= mv; ++j) {
        for (int i = 0; i <= mu; ++i)
            d[i] = P[i * (mv + 1) + j];
        std::memcpy(W, Uk, sizeof(double) * (size_t)(2 * mu));
        span_to_Bez_n(mu, pd, unrolled, d.data(), W);
    }
    for (int i = 0; i <= mu; ++i) {
        std::memcpy(W, Vk, sizeof(double) * (size_t)(2 * mv));
        span_to_Bez_n(mv, pd, unrolled, P.data() + i * (mv + 1), W);
    }
    if (hom)
        nux_srf_to_real(patch);
    if (nux_q_srf_prc(srf) && nux_srf_copy_prc(srf, patch, 0) != 0) {
        set_int(err, 2);
        if (made)
            nux_db_srf(&patch);
        return nullptr;
    }
    patch->node = patch->node0;
    nux_boxdel(patch);
    return patch;
}

NUX_SURFACE *nux_srf_sp_to_pow(NUX_SURFACE *srf, NUX_SURFACE *patch, int *err)
{
    NUX_SURFACE *p = nux_srf_sp_to_Bez(srf, patch, err);
    return p ? nux_srf_Bez_to_pow(p) : nullptr;
}

NUX_SURFACE *nux_srf_Bez_to_pow(NUX_SURFACE *patch)
{
    if (!patch)
        return nullptr;
    patch->stype = patch->stype == NUX_BEZIER01 ? NUX_POWER01 : NUX_POWER;
    // Power coefficients of rational data are always homogeneous, in both
    // directions.
    if (patch->ratu == 1 || patch->ratv == 1) {
        nux_srf_to_hom(patch);
        patch->ratu = patch->ratv = -1;
    }
    const int mu = patch->mu, mv = patch->mv;
    if (mu < 0 || mv < 0 || !patch->node0)
        return patch;
    const int pd = patch->dim + (q_rat(patch) ? 1 : 0), m = mv + 1;
    Scratch<double *, 64> P((mu + 1) * m);
    if (!gather(patch, P.data()))
        return patch;
    // Forward differences in u, then in v, then the binomial scaling.
    for (int d = 0; d < mu; ++d)
        for (int i = mu; i > d; --i)
            for (int j = 0; j <= mv; ++j) {
                double *A = P[i * m + j];
                const double *B = P[(i - 1) * m + j];
                for (int c = 0; c < pd; ++c)
                    A[c] -= B[c];
            }
    for (int d = 0; d < mv; ++d)
        for (int j = mv; j > d; --j)
            for (int i = 0; i <= mu; ++i) {
                double *A = P[i * m + j];
                const double *B = P[i * m + j - 1];
                for (int c = 0; c < pd; ++c)
                    A[c] -= B[c];
            }
    for (int i = 0; i <= mu; ++i)
        for (int j = 0; j <= mv; ++j) {
            const double f = nux_binom_tab(mu, i) * nux_binom_tab(mv, j);
            double *A = P[i * m + j];
            for (int c = 0; c < pd; ++c)
                A[c] *= f;
        }
    return patch;
}

void nux_srf_pow_to_Bez(NUX_SURFACE *patch)
{
    if (!patch)
        return;
    const int mu = patch->mu, mv = patch->mv;
    if (mu < 0 || mv < 0 || !patch->node0)
        return;
    const int pd = patch->dim + (q_rat(patch) ? 1 : 0), m = mv + 1;
    Scratch<double *, 64> P((mu + 1) * m);
    if (!gather(patch, P.data()))
        return;
    // Rows from the top down, so every row j < i still holds its power
    // coefficient when row i reads it.
    for (int i = 0; i <= mu; ++i)
        for (int r = mv; r >= 0; --r) {
            double *A = P[i * m + r];
            const double f = nux_binom_tab(mv, r);
            for (int c = 0; c < pd; ++c)
                A[c] /= f;
            for (int j = 0; j < r; ++j) {
                const double g = nux_binom_tab(r, j) / nux_binom_tab(mv, j);
                const double *B = P[i * m + j];
                for (int c = 0; c < pd; ++c)
                    A[c] += g * B[c];
            }
        }
    for (int j = 0; j <= mv; ++j)
        for (int r = mu; r >= 0; --r) {
            double *A = P[r * m + j];
            const double f = nux_binom_tab(mu, r);
            for (int c = 0; c < pd; ++c)
                A[c] /= f;
            for (int i = 0; i < r; ++i) {
                const double g = nux_binom_tab(r, i) / nux_binom_tab(mu, i);
                const double *B = P[i * m + j];
                for (int c = 0; c < pd; ++c)
                    A[c] += g * B[c];
            }
        }
    patch->stype = NUX_BEZIER;
}

} // extern "C"
