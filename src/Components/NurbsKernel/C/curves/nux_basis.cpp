/* B-spline basis functions (Cox-de Boor triangle and its derivative steps),
 * their rational form and the tensor-product basis of surface spans. */
#include "NurbsKernel/C/curves/nux_basis.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_splint.h"

namespace {

/* Raises the values of degree q - 1 held in B[0..q-1] to degree q. */
inline void cox_step(const double *k, double t, double *B, int q)
{
    // Counts down so that B[j - 1] still holds a value of degree q - 1 when B[j] is overwritten.
    // Counting up would feed raised values back into the sum. Both denominators span the current
    // knot interval, so a span of positive length keeps them above zero.
    for (int j = q; j >= 0; --j) {
        double v = 0.0;
        // With q = 1, knots 0 and 1 and t = 0.25, j = 1 gives 0.25 and j = 0 gives 0.75. The two
        // guards drop the neighbour that does not exist at either end, so B[q] need not be set
        // beforehand.
        if (j > 0)
            v = (t - k[j - q]) * B[j - 1] / (k[j] - k[j - q]);
        if (j < q)
            v += (k[j + 1] - t) * B[j] / (k[j + 1] - k[j + 1 - q]);
        B[j] = v;
    }
}

/* Values of the degree-p local functions into B[0..p]. */
inline void cox_triangle(const double *k, double t, double *B, int p)
{
    B[0] = 1.0;
    for (int q = 1; q <= p; ++q)
        cox_step(k, t, B, q);
}

/* One more derivative while raising the degree from q - 1 to q. */
inline void deriv_step(const double *k, double *D, int q)
{
    // Goes downward for the same reason as cox_step: D[j - 1] must still be the lower-degree
    // entry. From D[0] = 1 on a span of length 1, q = 1 yields D[1] = 1 and D[0] = -1, which sum
    // to zero as derivatives of a partition of unity must.
    for (int j = q; j >= 0; --j) {
        double v = 0.0;
        if (j > 0)
            v = D[j - 1] / (k[j] - k[j - q]);
        if (j < q)
            v -= D[j] / (k[j + 1] - k[j + 1 - q]);
        D[j] = (double)q * v;
    }
}

/* Process-wide workspaces of the bivariate operations. */
struct Eval2Space {
    // Set for the length of a call. The buffers are shared by the whole process, so a call that
    // finds it set returns -1 instead of overwriting rows in use.
    int busy = 0;
    // Keeps the cleanup from being registered twice; the cleanup clears it, so the next allocation
    // registers again.
    int logged = 0;
    // Sizes the buffers were allocated for, with -1 for nothing held. Freeing computes its byte
    // counts from them, so they must change together with the pointers.
    int ku = -1, mu = -1, kv = -1, mv = -1;
    double *ublock = nullptr; /* (ku + 1) x (mu + 1) */
    double *vblock = nullptr;
    double **urows = nullptr;
    double **vrows = nullptr;
};

// Kept apart from Eval2Space, with its own busy flag, because nux_rbasis_eval2_mnth holds this
// table while it calls nux_basis_eval2, which claims the other workspace.
struct RatSpace {
    int busy = 0;
    int logged = 0;
    int m = -1, n = -1, mu = -1, mv = -1;
    double *values = nullptr;  /* all blocks' doubles */
    double **rows = nullptr;   /* all blocks' row pointers */
    double ***blocks = nullptr; /* (m + 1) x (n + 1) block pointers */
    double ****table = nullptr; /* m + 1 pointers */
};

Eval2Space g_e2;
RatSpace g_rat;

// Asks for at least one element. free_n applies the same rule, because the byte count is handed
// back on release and has to match.
template <class T> T *alloc_n(int count)
{
    return static_cast<T *>(nux_al_mem((int)sizeof(T) * (count > 0 ? count : 1)));
}

template <class T> void free_n(T *&p, int count)
{
    void *v = p;
    if (v)
        nux_dal_mem(&v, (int)sizeof(T) * (count > 0 ? count : 1));
    p = nullptr;
}

// The counts come from the stored sizes, so the buffers go first and the sizes are reset last.
void e2_release_space()
{
    free_n(g_e2.ublock, (g_e2.ku + 1) * (g_e2.mu + 1));
    free_n(g_e2.vblock, (g_e2.kv + 1) * (g_e2.mv + 1));
    free_n(g_e2.urows, g_e2.ku + 1);
    free_n(g_e2.vrows, g_e2.kv + 1);
    g_e2.ku = g_e2.mu = g_e2.kv = g_e2.mv = -1;
}

void e2_cleanup()
{
    e2_release_space();
    g_e2.logged = 0;
}

void rat_release_space()
{
    if (g_rat.m >= 0) {
        int nb = (g_rat.m + 1) * (g_rat.n + 1);
        free_n(g_rat.values, nb * (g_rat.mu + 1) * (g_rat.mv + 1));
        free_n(g_rat.rows, nb * (g_rat.mu + 1));
        free_n(g_rat.blocks, nb);
        free_n(g_rat.table, g_rat.m + 1);
    }
    g_rat.m = g_rat.n = g_rat.mu = g_rat.mv = -1;
}

void rat_cleanup()
{
    rat_release_space();
    g_rat.logged = 0;
}

} // namespace

extern "C" {

void nux_basis_eval_nth(const double *kw, int m, double t, double *out, int k)
{
    if (!out || m < 0)
        return;
    // A polynomial of degree m has zero derivatives beyond order m.
    if (k > m || k < 0) {
        for (int j = 0; j <= m; ++j)
            out[j] = 0.0;
        return;
    }
    // Values are built up to degree m - k, then each deriv_step adds one degree and one
    // derivative. For m = 3 and k = 1 that is the degree 2 triangle followed by a single step with
    // q = 3.
    cox_triangle(kw, t, out, m - k);
    for (int q = m - k + 1; q <= m; ++q)
        deriv_step(kw, out, q);
}

void nux_basis_eval_1(const double *kw, int m, double t, double **rows, int K)
{
    if (!rows || m < 0 || K < 0)
        return;
    // Rows beyond the degree are cleared at the end, so the triangle work stops at the smaller of
    // K and m.
    int c = K < m ? K : m;
    cox_triangle(kw, t, rows[c], m - c);
    /* Row i - 1 gets the values one degree above row i. */
    for (int i = c; i >= 1; --i) {
        int q = m - i + 1;
        // Degree q - 1 has q functions, hence q entries to copy before the step fills the last
        // one. Row i must still hold plain values here, so this loop has to finish before the
        // derivative loop overwrites the rows.
        for (int j = 0; j < q; ++j)
            rows[i - 1][j] = rows[i][j];
        cox_step(kw, t, rows[i - 1], q);
    }
    // Row i starts at degree m - i and takes i derivative steps, which brings it to degree m and
    // order i together.
    for (int i = c; i >= 1; --i)
        for (int q = m - i + 1; q <= m; ++q)
            deriv_step(kw, rows[i], q);
    for (int i = c + 1; i <= K; ++i)
        for (int j = 0; j <= m; ++j)
            rows[i][j] = 0.0;
}

void nux_basis_to_rat_1(int m, double **N, int K, const double *w, double **R)
{
    if (!N || !R || !w || m < 0 || K < 0)
        return;
    double W = 0.0;
    for (int j = 0; j <= m; ++j) {
        R[0][j] = w[j] * N[0][j];
        W += R[0][j];
    }
    double s = 1.0 / W;
    for (int j = 0; j <= m; ++j)
        R[0][j] *= s;
    // Holds w_j N_j^(i) / W for now. The row sums taken below need this state, before the
    // lower-order terms are subtracted.
    for (int i = 1; i <= K; ++i)
        for (int j = 0; j <= m; ++j)
            R[i][j] = s * (w[j] * N[i][j]);
    /* W_i / W, the derivatives of the weight function over W. */
    double Wi[128];
    double *Wd = Wi;
    void *scratch = nullptr;
    if (K + 1 > 128)
        Wd = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (K + 1)));
    for (int i = 1; i <= K; ++i) {
        double sum = 0.0;
        for (int j = 0; j <= m; ++j)
            sum += R[i][j];
        Wd[i] = sum;
    }
    // Leibniz's rule for R W = w N, solved for the highest derivative of R. Orders must go upward
    // because row i uses the finished rows a < i. For i = 2 it subtracts Wd[2] times row 0 and
    // twice Wd[1] times row 1.
    for (int i = 1; i <= K; ++i)
        for (int a = 0; a < i; ++a) {
            double f = nux_binom_tab(i, a) * Wd[i - a];
            for (int j = 0; j <= m; ++j)
                R[i][j] -= f * R[a][j];
        }
    if (scratch)
        nux_alloca_end(&scratch);
}

int nux_basis_eval2(const double *ukw, const double *vkw, int mu, int mv, double u, double v,
                    double ****tab, int Ku, int Kv)
{
    if (g_e2.busy)
        return -1;
    g_e2.busy = 1;
    // A zero u degree is a request to free the workspace, tested ahead of the other arguments, so
    // no table is needed for it.
    if (mu == 0) {
        e2_release_space();
        g_e2.busy = 0;
        return -2;
    }
    if (mu < 0 || mv < 0 || Ku < 0 || Kv < 0 || !tab) {
        g_e2.busy = 0;
        return 0;
    }
    // One size that is too small reallocates everything to this request, not to the larger of old
    // and new. Holding ku = 2, mu = 3 and asking for Ku = 1, mu = 5 leaves ku = 1.
    if (g_e2.ku < Ku || g_e2.mu < mu || g_e2.kv < Kv || g_e2.mv < mv) {
        e2_release_space();
        g_e2.ku = Ku;
        g_e2.mu = mu;
        g_e2.kv = Kv;
        g_e2.mv = mv;
        g_e2.ublock = alloc_n<double>((Ku + 1) * (mu + 1));
        g_e2.vblock = alloc_n<double>((Kv + 1) * (mv + 1));
        g_e2.urows = alloc_n<double *>(Ku + 1);
        g_e2.vrows = alloc_n<double *>(Kv + 1);
        if (!g_e2.logged) {
            nux_ws_log(e2_cleanup);
            g_e2.logged = 1;
        }
    }
    /* Rows laid out with the requested degree as stride. */
    for (int i = 0; i <= Ku; ++i)
        g_e2.urows[i] = g_e2.ublock + i * (mu + 1);
    for (int k = 0; k <= Kv; ++k)
        g_e2.vrows[k] = g_e2.vblock + k * (mv + 1);
    nux_basis_eval_1(ukw, mu, u, g_e2.urows, Ku);
    nux_basis_eval_1(vkw, mv, v, g_e2.vrows, Kv);
    for (int i = 0; i <= Ku; ++i) {
        if (!tab[i])
            continue;
        for (int k = 0; k <= Kv; ++k) {
            double **blk = tab[i][k];
            if (!blk)
                continue;
            // The basis is a product of a function of u and one of v, so a mixed partial is the
            // product of the two univariate derivatives.
            for (int j = 0; j <= mu; ++j)
                for (int l = 0; l <= mv; ++l)
                    blk[j][l] = g_e2.urows[i][j] * g_e2.vrows[k][l];
        }
    }
    g_e2.busy = 0;
    return 0;
}

int nux_basis_to_rat2(double ****in, double **w, double ****out, int mu, int mv, int Ku, int Kv)
{
    if (!in || !out || !w || !in[0] || !out[0] || !in[0][0] || !out[0][0])
        return 1;
    double **o00 = out[0][0];
    double **i00 = in[0][0];
    double W = 0.0;
    for (int j = 0; j <= mu; ++j)
        for (int l = 0; l <= mv; ++l) {
            o00[j][l] = w[j][l] * i00[j][l];
            W += o00[j][l];
        }
    if (W == 0.0)
        return 1;
    double s = 1.0 / W;
    for (int j = 0; j <= mu; ++j)
        for (int l = 0; l <= mv; ++l)
            o00[j][l] *= s;

    /* Blocks taken part: a row stops at the first missing block. */
    auto present = [&](int i, int k) -> bool {
        if (!in[i] || !out[i])
            return false;
        // Block k counts as present when every block before it in the row is there too, in both
        // tables.
        for (int b = 0; b <= k; ++b)
            if (!in[i][b] || !out[i][b])
                return false;
        return true;
    };
    const int cols = Kv + 1;
    double Wloc[64];
    double *Wik = Wloc;
    void *scratch = nullptr;
    if ((Ku + 1) * cols > 64)
        Wik = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (Ku + 1) * cols));
    Wik[0] = 1.0;
    for (int i = 0; i <= Ku; ++i)
        for (int k = 0; k <= Kv; ++k) {
            if (i == 0 && k == 0)
                continue;
            // A gap also rules out the later blocks of the row, so the row ends here.
            if (!present(i, k))
                break;
            double **src = in[i][k];
            double **dst = out[i][k];
            double sum = 0.0;
            for (int j = 0; j <= mu; ++j)
                for (int l = 0; l <= mv; ++l) {
                    dst[j][l] = s * (w[j][l] * src[j][l]);
                    sum += dst[j][l];
                }
            // The sum is the weight function's mixed partial over W. It is taken before the
            // correction loops change the block.
            Wik[i * cols + k] = sum;
        }
    // Row order guarantees that each block (a, b) with a <= i and b <= k, other than (i, k)
    // itself, is already final when it is subtracted.
    for (int i = 0; i <= Ku; ++i)
        for (int k = 0; k <= Kv; ++k) {
            if ((i == 0 && k == 0) || !present(i, k))
                continue;
            double **dst = out[i][k];
            for (int a = 0; a <= i; ++a)
                for (int b = 0; b <= k; ++b) {
                    if (a == i && b == k)
                        continue;
                    if (!present(a, b) || !present(i - a, k - b))
                        continue;
                    // For i = k = 1 the terms are R00 times W11/W, R01 times W10/W and R10 times
                    // W01/W.
                    double f = nux_binom_tab(k, b) * nux_binom_tab(i, a) * Wik[(i - a) * cols + (k - b)];
                    double **ab = out[a][b];
                    for (int j = 0; j <= mu; ++j)
                        for (int l = 0; l <= mv; ++l)
                            dst[j][l] -= f * ab[j][l];
                }
        }
    if (scratch)
        nux_alloca_end(&scratch);
    return 0;
}

int nux_rbasis_eval2_mnth(const double *ukw, const double *vkw, double **w, int mu, int mv,
                          double u, double v, double **out, int m, int n)
{
    if (g_rat.busy)
        return -1;
    g_rat.busy = 1;
    if (mu == 0) {
        rat_release_space();
        g_rat.busy = 0;
        return 1;
    }
    if (mu < 0 || mv < 0 || m < 0 || n < 0 || !out || !w) {
        g_rat.busy = 0;
        return 0;
    }
    if (g_rat.m < m || g_rat.n < n || g_rat.mu < mu || g_rat.mv < mv) {
        rat_release_space();
        g_rat.m = m;
        g_rat.n = n;
        g_rat.mu = mu;
        g_rat.mv = mv;
        int nb = (m + 1) * (n + 1);
        g_rat.values = alloc_n<double>(nb * (mu + 1) * (mv + 1));
        g_rat.rows = alloc_n<double *>(nb * (mu + 1));
        g_rat.blocks = alloc_n<double **>(nb);
        g_rat.table = alloc_n<double ***>(m + 1);
        if (!g_rat.logged) {
            nux_ws_log(rat_cleanup);
            g_rat.logged = 1;
        }
    }
    /* Lay the table out for the requested shape inside the held space. */
    for (int i = 0; i <= m; ++i) {
        // Pointers are laid again on each call, since a smaller request reuses larger buffers with
        // its own strides.
        g_rat.table[i] = g_rat.blocks + i * (n + 1);
        for (int k = 0; k <= n; ++k) {
            int b = i * (n + 1) + k;
            double **rows = g_rat.rows + b * (mu + 1);
            for (int j = 0; j <= mu; ++j)
                rows[j] = g_rat.values + (b * (mu + 1) + j) * (mv + 1);
            g_rat.table[i][k] = rows;
        }
    }
    int r = nux_basis_eval2(ukw, vkw, mu, mv, u, v, g_rat.table, m, n);
    if (r != 0) {
        g_rat.busy = 0;
        return r == -1 ? -1 : 0;
    }
    // Input and output are the same table, which works because each entry is read before it is
    // replaced.
    nux_basis_to_rat2(g_rat.table, w, g_rat.table, mu, mv, m, n);
    // The lower orders were computed because the quotient rule needs them; the caller receives the
    // block of order (m, n).
    double **blk = g_rat.table[m][n];
    for (int j = 0; j <= mu; ++j)
        for (int l = 0; l <= mv; ++l)
            out[j][l] = blk[j][l];
    g_rat.busy = 0;
    return 0;
}

} // extern "C"
