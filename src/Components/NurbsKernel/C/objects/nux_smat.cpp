/* Sparse symmetric matrices: storage forms, the entry pool, conversions,
 * row operations and the Gaussian eliminations of the fitting code. */
#include "NurbsKernel/C/objects/nux_smat.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"

using namespace nuxfit;

namespace {

// Form 7 splits its rows at this index: the first dim / 2 are dense rows of a packed triangle, the
// rest are trees. With dim 5, rows 0 and 1 are dense and rows 2 to 4 are trees.
inline int half(const NUX_SMAT *M) { return M->dim / 2; }

// Tells which member of the row union is in use: e when true, d when false. Code that accepts
// every form has to ask before it touches a row, or it would read doubles as entries.
inline bool sparse_row(const NUX_SMAT *M, int i)
{
    return M->form == 1 || M->form == 2 || (M->form == 7 && i >= half(M));
}

inline bool tree_row(const NUX_SMAT *M, int i)
{
    return M->form == 2 || (M->form == 7 && i >= half(M));
}

inline bool triangular(int form) { return form == 4 || form == 6 || form == 7; }

// Number of doubles in a packed lower triangle of h rows, and equally the offset at which row h
// starts: row 3 begins at 6, after rows of 1, 2 and 3 values.
size_t packed(size_t h) { return h * (h + 1) / 2; }

/* ---- entry pool: blocks of k + 1 units, the first a header (col = k,
 * left = next block; the first block's right = head of the free chain) ---- */

NUX_SMAT_ENT *new_block(int k)
{
    NUX_SMAT_ENT *b = alloc_zero<NUX_SMAT_ENT>((size_t)k + 1);
    b[0].col = k;
    // Units 1 to k become the block's free chain; the last one keeps its zeroed link, which ends
    // the chain.
    for (int i = 1; i < k; ++i)
        b[i].right = &b[i + 1];
    return b;
}

// Takes an entry off the free chain and adds a block first when the chain is empty. The entry
// comes back as an unlinked leaf with column 0 and value 0, so the caller has to set its column
// and hook it into a row.
NUX_SMAT_ENT *ent_new(NUX_SMAT *M)
{
    const int k = M->grow > 0 ? M->grow : (M->dim > 0 ? M->dim : 1);
    if (!M->pool) {
        M->pool = new_block(k);
        M->pool[0].right = k > 0 ? &M->pool[1] : nullptr;
    }
    NUX_SMAT_ENT *head = M->pool;
    // The new block goes in behind the first one, so M->pool and the chain head in its header stay
    // put, and entries already handed out do not move.
    if (!head->right) {
        NUX_SMAT_ENT *b = new_block(k);
        b[0].left = head->left;
        head->left = b;
        head->right = &b[1];
    }
    NUX_SMAT_ENT *e = head->right;
    head->right = e->right;
    e->height = 1;
    e->left = e->right = nullptr;
    e->col = 0;
    e->value = 0.0;
    return e;
}

// Both links are overwritten here, so a caller walking a row must read the next entry before it
// frees the current one.
inline void ent_free(NUX_SMAT *M, NUX_SMAT_ENT *e)
{
    e->left = nullptr;
    e->right = M->pool->right;
    M->pool->right = e;
}

void free_tree(NUX_SMAT *M, NUX_SMAT_ENT *e)
{
    while (e) {
        free_tree(M, e->left);
        NUX_SMAT_ENT *r = e->right;
        ent_free(M, e);
        e = r;
    }
}

void free_chain(NUX_SMAT *M, NUX_SMAT_ENT *e)
{
    while (e) {
        NUX_SMAT_ENT *r = e->right;
        ent_free(M, e);
        e = r;
    }
}

/* ---- height-balanced trees ---- */

inline int ht(const NUX_SMAT_ENT *e) { return e ? e->height : 0; }
inline void fix_height(NUX_SMAT_ENT *e)
{
    const int l = ht(e->left), r = ht(e->right);
    e->height = 1 + (l > r ? l : r);
}

// Lifts the left child, which must exist, above e. The height of e is refreshed first because e is
// now below l and l's height depends on it.
NUX_SMAT_ENT *rot_right(NUX_SMAT_ENT *e)
{
    NUX_SMAT_ENT *l = e->left;
    e->left = l->right;
    l->right = e;
    fix_height(e);
    fix_height(l);
    return l;
}

NUX_SMAT_ENT *rot_left(NUX_SMAT_ENT *e)
{
    NUX_SMAT_ENT *r = e->right;
    e->right = r->left;
    r->left = e;
    fix_height(e);
    fix_height(r);
    return r;
}

// Restores the balance after one insertion below e and returns the new subtree root, which the
// caller must store. Columns inserted as 5, 1, 3 give a left height of 2 against 0; child 1 leans
// right, so it is rotated left first, and the final right rotation leaves 3 above 1 and 5.
NUX_SMAT_ENT *balance(NUX_SMAT_ENT *e)
{
    fix_height(e);
    const int d = ht(e->left) - ht(e->right);
    if (d > 1) {
        if (ht(e->left->left) < ht(e->left->right))
            e->left = rot_left(e->left);
        return rot_right(e);
    }
    if (d < -1) {
        if (ht(e->right->right) < ht(e->right->left))
            e->right = rot_right(e->right);
        return rot_left(e);
    }
    return e;
}

// An existing column is handed back through found with its value untouched. Rotations only relink
// entries, so the pointer in found stays good while the recursion rebalances on its way up.
NUX_SMAT_ENT *tree_insert(NUX_SMAT *M, NUX_SMAT_ENT *root, int col, NUX_SMAT_ENT **found)
{
    if (!root) {
        NUX_SMAT_ENT *e = ent_new(M);
        e->col = col;
        *found = e;
        return e;
    }
    if (col == root->col) {
        *found = root;
        return root;
    }
    if (col < root->col)
        root->left = tree_insert(M, root->left, col, found);
    else
        root->right = tree_insert(M, root->right, col, found);
    return balance(root);
}

NUX_SMAT_ENT *tree_find(NUX_SMAT_ENT *e, int col)
{
    while (e && e->col != col)
        e = col < e->col ? e->left : e->right;
    return e;
}

/* In-order flattening of a tree into a chain linked through right. */
NUX_SMAT_ENT *flatten(NUX_SMAT_ENT *e, NUX_SMAT_ENT *rest)
{
    // Works from the largest column down: the right subtree is put in front of rest, then e in
    // front of that, then the loop goes on with the left subtree. A root 2 with children 1 and 3
    // becomes 3, then 2 to 3, then 1 to 2 to 3.
    while (e) {
        NUX_SMAT_ENT *l = e->left;
        e->left = nullptr;
        e->height = 1;
        e->right = flatten(e->right, rest);
        rest = e;
        e = l;
    }
    return rest;
}

/* Perfectly balanced tree of the first n entries of the chain at *c. */
NUX_SMAT_ENT *build_tree(NUX_SMAT_ENT **c, int n)
{
    if (n <= 0)
        return nullptr;
    // The left part gets (n - 1) / 2 entries, so 4 entries split into 1, the root and 2. It must
    // be built first, since that moves *c on to the entry that becomes the root.
    const int nl = (n - 1) / 2;
    NUX_SMAT_ENT *l = build_tree(c, nl);
    NUX_SMAT_ENT *root = *c;
    *c = root->right;
    root->left = l;
    // The chain link of root was already saved in *c, so its right pointer can now be reused for
    // the subtree.
    root->right = build_tree(c, n - 1 - nl);
    fix_height(root);
    return root;
}

/* Calls f(col, value) for every stored entry of row i in column order. */
template <class F> void tree_each(const NUX_SMAT_ENT *e, F &f)
{
    while (e) {
        tree_each(e->left, f);
        f(e->col, e->value);
        e = e->right;
    }
}

// Works for all storage forms. Dense rows also report their zeros, and a dense row that has not
// been allocated reports nothing.
template <class F> void row_each(const NUX_SMAT *M, int i, F f)
{
    if (i < 0 || i >= M->dim)
        return;
    if (sparse_row(M, i)) {
        if (tree_row(M, i)) {
            tree_each(M->rows[i].e, f);
        } else {
            for (const NUX_SMAT_ENT *e = M->rows[i].e; e; e = e->right)
                f(e->col, e->value);
        }
        return;
    }
    const double *d = M->rows[i].d;
    if (!d)
        return;
    int n = M->dim;
    if (M->form == 4 || M->form == 6 || M->form == 7)
        n = i + 1;
    for (int j = 0; j < n; ++j)
        f(j, d[j]);
}

void release_storage(NUX_SMAT *M)
{
    if (!M->rows)
        return;
    const int dim = M->dim;
    // Forms 3, 4 and 7 keep their dense rows in one block that starts at row 0, so only that
    // pointer is released. Form 7 with dim 1 has no dense part, and its row 0 is a tree that
    // belongs to the pool.
    if (M->form == 3 || M->form == 4 || (M->form == 7 && half(M) > 0)) {
        double *b = M->rows[0].d;
        size_t n = M->form == 3 ? (size_t)dim * dim
                                : packed(M->form == 4 ? (size_t)dim : (size_t)half(M));
        release(b, n);
    } else if (M->form == 5 || M->form == 6) {
        for (int i = 0; i < dim; ++i)
            release(M->rows[i].d, M->form == 5 ? (size_t)dim : (size_t)i + 1);
    }
    NUX_SMAT_ENT *b = M->pool;
    // The header gives both the size to release and the next block, so both are read before the
    // block goes.
    while (b) {
        NUX_SMAT_ENT *next = b[0].left;
        release(b, (size_t)b[0].col + 1);
        b = next;
    }
    M->pool = nullptr;
    release(M->rows, dim ? (size_t)dim : 1);
}

/* Sorted-chain insertion (form 1): the entry of column col, made when
 * missing. */
NUX_SMAT_ENT *chain_entry(NUX_SMAT *M, NUX_SMAT_ENT **head, int col)
{
    // Walking a pointer to the link rather than to the entry makes insertion at the head the same
    // as insertion in the middle.
    NUX_SMAT_ENT **at = head;
    while (*at && (*at)->col < col)
        at = &(*at)->right;
    if (*at && (*at)->col == col)
        return *at;
    NUX_SMAT_ENT *e = ent_new(M);
    e->col = col;
    e->right = *at;
    *at = e;
    return e;
}

/* target row (chain) += x * source row (chain); with Max also the largest
 * |value| of the whole target row after it (what row_max would find). */
template <bool Max>
double merge_rows(NUX_SMAT *T, NUX_SMAT_ENT **target, const NUX_SMAT_ENT *src, double x)
{
    // One pass over two chains sorted by column; at only moves forward. With x = -2, a target of
    // column 1 = 2 and column 4 = 1 plus a source of column 1 = 1 and column 3 = 5 gives 0, -10
    // and 1 in columns 1, 3 and 4, and the maximum is 10. The cancelled entry stays stored as a
    // zero.
    double m = 0.0;
    auto keep = [&m](const NUX_SMAT_ENT *e) {
        if (Max && std::fabs(e->value) > m)
            m = std::fabs(e->value);
    };
    NUX_SMAT_ENT **at = target;
    for (; src; src = src->right) {
        while (*at && (*at)->col < src->col) {
            keep(*at);
            at = &(*at)->right;
        }
        if (*at && (*at)->col == src->col) {
            (*at)->value += x * src->value;
        } else {
            NUX_SMAT_ENT *e = ent_new(T);
            e->col = src->col;
            e->value = x * src->value;
            e->right = *at;
            *at = e;
        }
        keep(*at);
        at = &(*at)->right;
    }
    // The source has run out, but the rest of the target row still counts towards the maximum.
    for (const NUX_SMAT_ENT *e = *at; Max && e; e = e->right)
        keep(e);
    return m;
}

void merge(NUX_SMAT *T, NUX_SMAT_ENT **target, const NUX_SMAT_ENT *src, double x)
{
    merge_rows<false>(T, target, src, x);
}

double row_max(const NUX_SMAT_ENT *e)
{
    double m = 0.0;
    for (; e; e = e->right)
        if (std::fabs(e->value) > m)
            m = std::fabs(e->value);
    return m;
}

void swap_vec(double *a, double *b, int n)
{
    for (int k = 0; k < n; ++k) {
        const double t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

/* Shared elimination: mode 0 pivoting, 1 no ratio pivoting; Aux gets every
 * row operation as well (pivoting mode only). */
void eliminate(NUX_SMAT *M, double **X, int dim, NUX_SMAT *Aux, int mode, int *flag)
{
    int dummy = 0;
    int *fl = flag ? flag : &dummy;
    *fl = 0;
    if (!M)
        return;
    // Everything below follows rows as sorted chains. The conversion does not mirror a lower
    // triangle, so the upper half must be there already if the system needs it.
    nux_smat_form(M, 1);
    if (Aux)
        nux_smat_form(Aux, 1);
    const int n = M->size;
    const double tol = NUX_tol_mach;
    /* Largest |value| of each row, kept from the row operation that last
     * changed the row until the pivot search needs it; < 0 unknown. */
    Buf<double, 64> rmax(mode == 0 && n > 0 ? (size_t)n : 1);
    for (int k = 0; mode == 0 && k < n; ++k)
        rmax[(size_t)k] = -1.0;
    for (int j = 0; j < n; ++j) {
        // An abort is looked for at every column when Aux is carried along, otherwise at every
        // hundredth. Stopping here leaves M and X partly reduced.
        if ((Aux || (j + 1) % 100 == 0) && nux_check_abort()) {
            *fl = 1;
            return;
        }
        int piv = -1;
        if (mode == 0) {
            double best = 0.0;
            // At step j the rows from j on hold no column below j, so a row whose first entry is
            // not in column j has a zero there and cannot be the pivot.
            for (int k = j; k < n; ++k) {
                const NUX_SMAT_ENT *e = M->rows[k].e;
                if (!e || e->col != j)
                    continue;
                const double mx = rmax[(size_t)k] >= 0.0 ? rmax[(size_t)k] : row_max(e);
                // The candidate is weighed against the largest value in its own row. A row (2,
                // 100) scores 0.02 and a row (1, 1) scores 1, so the second wins although its
                // leading value is smaller.
                const double r = mx > 0.0 ? std::fabs(e->value) / mx : 0.0;
                if (r > best) {
                    best = r;
                    piv = k;
                }
            }
            if (piv < 0 || best <= tol) {
                *fl = 1;
                return;
            }
        } else {
            // Without ratio pivoting the first row with a nonzero value in column j is taken,
            // whatever its size; a value within the tolerance then counts as singular.
            for (int k = j; k < n; ++k) {
                const NUX_SMAT_ENT *e = M->rows[k].e;
                if (e && e->col == j && e->value != 0.0) {
                    piv = k;
                    break;
                }
            }
            if (piv < 0 || std::fabs(M->rows[piv].e->value) <= tol) {
                *fl = 1;
                return;
            }
        }
        if (piv != j) {
            // Matrix rows change places by reference, while the right-hand sides are swapped value
            // by value, so the caller's X pointers keep their order.
            NUX_SMAT_ROW t = M->rows[piv];
            M->rows[piv] = M->rows[j];
            M->rows[j] = t;
            swap_vec(X[piv], X[j], dim);
            if (mode == 0) {
                const double t2 = rmax[(size_t)piv];
                rmax[(size_t)piv] = rmax[(size_t)j];
                rmax[(size_t)j] = t2;
            }
            if (Aux && piv < Aux->dim && j < Aux->dim) {
                t = Aux->rows[piv];
                Aux->rows[piv] = Aux->rows[j];
                Aux->rows[j] = t;
            }
        }
        // The pivot entry is taken out and the row divided by it, which leaves an implied 1 on the
        // diagonal. The value is saved first because the entry goes back to the pool.
        NUX_SMAT_ENT *p = M->rows[j].e;
        const double pv = p->value;
        M->rows[j].e = p->right;
        ent_free(M, p);
        for (NUX_SMAT_ENT *e = M->rows[j].e; e; e = e->right)
            e->value /= pv;
        for (int c = 0; c < dim; ++c)
            X[j][c] /= pv;
        if (Aux && j < Aux->dim)
            for (NUX_SMAT_ENT *e = Aux->rows[j].e; e; e = e->right)
                e->value /= pv;
        for (int l = j + 1; l < n; ++l) {
            NUX_SMAT_ENT *e = M->rows[l].e;
            if (!e || e->col != j)
                continue;
            // The leading entry is dropped before the row operation. Row j has lost its own entry
            // in column j too, so the merge cannot bring that column back.
            const double v = e->value;
            M->rows[l].e = e->right;
            ent_free(M, e);
            if (mode == 1 && std::fabs(v) < tol)
                continue;
            for (int c = 0; c < dim; ++c)
                X[l][c] -= v * X[j][c];
            if (mode == 0) {
                /* nux_smat_peq_ij's row operation, keeping the row's largest value */
                if (std::fabs(-v) < NUX_tol_mach)
                    rmax[(size_t)l] = -1.0;
                else
                    rmax[(size_t)l] = merge_rows<true>(M, &M->rows[l].e, M->rows[j].e, -v);
            } else {
                nux_smat_peq_ij(M, -v, j, l);
            }
            if (Aux && l < Aux->dim)
                nux_smat_peq_ij(Aux, -v, j, l);
        }
    }
    // Back substitution from the last row up. The entries left in row i lie in columns above i,
    // whose solutions are final by now; columns from n on are not part of the system.
    for (int i = n - 1; i >= 0; --i) {
        for (const NUX_SMAT_ENT *e = M->rows[i].e; e; e = e->right) {
            if (e->col >= n)
                continue;
            for (int c = 0; c < dim; ++c)
                X[i][c] -= e->value * X[e->col][c];
            // Repeating the step on Aux completes the full reduction there, so an Aux that began
            // as the identity ends as the inverse of M, up to rounding.
            if (Aux && i < Aux->dim && e->col < Aux->dim)
                nux_smat_peq_ij(Aux, -e->value, e->col, i);
        }
    }
}

} // namespace

// Forms 3, 4 and 7 get their dense block at once; in the other forms a row stays null until
// something is stored in it. The size starts at 0 and is for the caller to set. Null comes back
// for an unknown form or a negative dim.
NUX_SMAT *nux_smat_bld(int dim, int form)
{
    if (form < 1 || form > 7 || dim < 0)
        return nullptr;
    NUX_SMAT *M = alloc_zero<NUX_SMAT>(1);
    M->form = form;
    M->dim = dim;
    M->rows = alloc_zero<NUX_SMAT_ROW>(dim ? (size_t)dim : 1);
    if (form == 3 && dim > 0) {
        double *b = alloc_zero<double>((size_t)dim * dim);
        for (int i = 0; i < dim; ++i)
            M->rows[i].d = b + (size_t)i * dim;
    } else if (form == 4 || form == 7) {
        const int h = form == 4 ? dim : dim / 2;
        if (h > 0) {
            double *b = alloc_zero<double>(packed((size_t)h));
            // Row i starts after the i shorter rows before it: with h = 3 the block holds 6
            // doubles and the rows start at 0, 1 and 3.
            for (int i = 0; i < h; ++i)
                M->rows[i].d = b + packed((size_t)i);
        }
    }
    return M;
}

void nux_smat_db(NUX_SMAT **M)
{
    if (!M || !*M)
        return;
    release_storage(*M);
    release(*M, 1);
}

// Clears the values but keeps all memory, pool blocks included, for reuse. The size is left as it
// was.
void nux_smat_zero(NUX_SMAT *M)
{
    if (!M)
        return;
    const int dim = M->dim;
    if (M->form == 3 && dim > 0)
        std::memset(M->rows[0].d, 0, (size_t)dim * dim * sizeof(double));
    else if ((M->form == 4 || M->form == 7) && M->rows[0].d && (M->form == 4 || half(M) > 0))
        std::memset(M->rows[0].d, 0,
                    packed((size_t)(M->form == 4 ? dim : half(M))) * sizeof(double));
    else if (M->form == 5 || M->form == 6)
        for (int i = 0; i < dim; ++i)
            if (M->rows[i].d)
                std::memset(M->rows[i].d, 0,
                            (M->form == 5 ? (size_t)dim : (size_t)i + 1) * sizeof(double));
    // Sparse rows are simply let go without freeing their entries one by one, because the loop
    // below puts every pool entry back on the free chain, used or not.
    for (int i = 0; i < dim; ++i)
        if (sparse_row(M, i))
            M->rows[i].e = nullptr;
    if (!M->pool)
        return;
    /* Every entry of every block back on the free chain. */
    NUX_SMAT_ENT *chain = nullptr;
    for (NUX_SMAT_ENT *b = M->pool; b; b = b[0].left)
        for (int k = b[0].col; k >= 1; --k) {
            b[k].left = nullptr;
            b[k].right = chain;
            chain = &b[k];
        }
    M->pool[0].right = chain;
}

// Pure lookup: null means that the element is not stored, and nothing is created, unlike in
// nux_smat_dp.
double *nux_smat_q_dp(NUX_SMAT *M, int i, int j)
{
    if (!M || i < 0 || i >= M->dim || j < 0 || j >= M->dim)
        return nullptr;
    if (sparse_row(M, i)) {
        NUX_SMAT_ENT *e;
        if (tree_row(M, i)) {
            e = tree_find(M->rows[i].e, j);
        } else {
            e = M->rows[i].e;
            while (e && e->col < j)
                e = e->right;
            if (e && e->col != j)
                e = nullptr;
        }
        return e ? &e->value : nullptr;
    }
    if (triangular(M->form) && j > i)
        return nullptr;
    return M->rows[i].d ? M->rows[i].d + j : nullptr;
}

// Returns a place to write to, making a zero entry or a whole zero row when there is none. Null is
// left for bad indices and for columns right of the diagonal in dense triangular rows. The address
// lasts until the entry is freed or the form changes.
double *nux_smat_dp(NUX_SMAT *M, int i, int j)
{
    if (!M || M->form < 1 || M->form > 7 || i < 0 || i >= M->dim || j < 0 || j >= M->dim)
        return nullptr;
    if (sparse_row(M, i)) {
        NUX_SMAT_ENT *found = nullptr;
        if (tree_row(M, i)) {
            found = tree_find(M->rows[i].e, j);
            if (!found)
                M->rows[i].e = tree_insert(M, M->rows[i].e, j, &found);
        } else
            found = chain_entry(M, &M->rows[i].e, j);
        return &found->value;
    }
    if (triangular(M->form) && j > i)
        return nullptr;
    if (!M->rows[i].d) {
        if (M->form == 5)
            M->rows[i].d = alloc_zero<double>((size_t)M->dim);
        else if (M->form == 6)
            M->rows[i].d = alloc_zero<double>((size_t)i + 1);
        else
            return nullptr;
    }
    return M->rows[i].d + j;
}

void nux_smat_zero_row(NUX_SMAT *M, int i)
{
    if (!M || i < 0 || i >= M->dim)
        return;
    if (sparse_row(M, i)) {
        if (tree_row(M, i))
            free_tree(M, M->rows[i].e);
        else
            free_chain(M, M->rows[i].e);
        M->rows[i].e = nullptr;
        return;
    }
    if (M->rows[i].d) {
        int n = M->dim;
        if (triangular(M->form))
            n = i + 1;
        std::memset(M->rows[i].d, 0, (size_t)n * sizeof(double));
    }
}

// Reads and writes the rows as chains, so both matrices must be in form 1. The target is emptied
// first and must therefore not be the source row.
void nux_smat_copy_row(NUX_SMAT *A, int i, NUX_SMAT *B, int j)
{
    if (!A || !B || i < 0 || i >= A->dim || j < 0 || j >= B->dim)
        return;
    nux_smat_zero_row(B, j);
    NUX_SMAT_ENT **at = &B->rows[j].e;
    for (const NUX_SMAT_ENT *e = A->rows[i].e; e; e = e->right) {
        NUX_SMAT_ENT *c = ent_new(B);
        c->col = e->col;
        c->value = e->value;
        *at = c;
        at = &c->right;
    }
}

// Adds x times row i to row j; the source index comes first.
void nux_smat_peq_ij(NUX_SMAT *M, double x, int i, int j)
{
    nux_smat_peq2_ij(x, M, i, M, j);
}

// Both matrices must be in form 1. An x below the machine tolerance changes nothing.
void nux_smat_peq2_ij(double x, NUX_SMAT *A, int i, NUX_SMAT *B, int j)
{
    if (!A || !B || std::fabs(x) < NUX_tol_mach || i < 0 || i >= A->dim || j < 0 || j >= B->dim)
        return;
    if (A == B && i == j) {
        for (NUX_SMAT_ENT *e = A->rows[i].e; e; e = e->right)
            e->value += x * e->value;
        return;
    }
    merge(B, &B->rows[j].e, A->rows[i].e, x);
}

// B keeps its own form, and its old contents are lost. When B is too small for A it ends up empty
// with size 0. Rows and columns from A->size on are not carried over.
void nux_smat_copy(NUX_SMAT *A, NUX_SMAT *B)
{
    if (!A || !B || A == B)
        return;
    nux_smat_zero(B);
    if (B->dim < A->size) {
        B->size = 0;
        return;
    }
    B->size = A->size;
    // With a triangular form on either side only the lower triangle is copied, even into a full
    // matrix.
    const bool tri = triangular(A->form) || triangular(B->form);
    int h7 = -1;
    if (A->form == 7)
        h7 = half(A);
    else if (B->form == 7)
        h7 = half(B);
    const int size = A->size;
    for (int i = 0; i < size; ++i) {
        row_each(A, i, [&](int c, double v) {
            if (c >= size || v == 0.0)
                return;
            if (tri && c > i)
                return;
            // Form 7 has no room for coupling among its tree rows: with dim 6 the split is at 3,
            // so element (4, 1) is copied and (4, 3) is left out.
            if (h7 >= 0 && i >= h7 && c >= h7)
                return;
            double *p = nux_smat_dp(B, i, c);
            if (p)
                *p = v;
        });
    }
}

void nux_smat_form(NUX_SMAT *M, int form)
{
    if (!M || form < 1 || form > 7 || M->form == form)
        return;
    const int dim = M->dim;
    // Chains and trees use the same entries, so the row is only relinked in place and the pool
    // does not change.
    if ((M->form == 1 && form == 2) || (M->form == 2 && form == 1)) {
        for (int i = dim - 1; i >= 0; --i) {
            if (form == 1) {
                M->rows[i].e = flatten(M->rows[i].e, nullptr);
            } else {
                int n = 0;
                for (NUX_SMAT_ENT *e = M->rows[i].e; e; e = e->right)
                    ++n;
                NUX_SMAT_ENT *c = M->rows[i].e;
                M->rows[i].e = build_tree(&c, n);
            }
        }
        M->form = form;
        return;
    }
    if (M->form == 7 && form == 1) {
        const int h = half(M);
        // The block's address has to be saved before the row references are cleared, since it is
        // held only in the row union.
        double *block = h > 0 ? M->rows[0].d : nullptr;
        for (int i = 0; i < h; ++i)
            M->rows[i].e = nullptr;
        // With its dense rows cleared the matrix is a plain form 2, which the call below flattens
        // into chains. The dense values are then inserted one by one, leaving out those within the
        // tolerance.
        M->form = 2;
        nux_smat_form(M, 1);
        for (int i = 0; i < h; ++i) {
            const double *r = block + packed((size_t)i);
            for (int j = 0; j <= i; ++j)
                if (std::fabs(r[j]) > NUX_tol_mach2)
                    *nux_smat_dp(M, i, j) = r[j];
        }
        release(block, packed((size_t)h));
        return;
    }
    NUX_SMAT *T = nux_smat_bld(dim, form);
    nux_smat_copy(M, T);
    // Swapping the records' contents keeps the caller's pointer M good; the old storage leaves
    // through T. Only the first size rows and columns survive this route, so size must be set
    // beforehand.
    NUX_SMAT tmp = *M;
    *M = *T;
    *T = tmp;
    nux_smat_db(&T);
}

// Throws away what lies above the diagonal and rebuilds it as a mirror of the lower triangle. Does
// nothing unless the matrix is in form 1.
void nux_smat_tri_sym1(NUX_SMAT *M)
{
    if (!M || M->form != 1)
        return;
    const int dim = M->dim;
    NUX_SMAT_ENT **tail = alloc_zero<NUX_SMAT_ENT *>(dim ? (size_t)dim : 1);
    for (int r = 0; r < dim; ++r) {
        NUX_SMAT_ENT **at = &M->rows[r].e;
        NUX_SMAT_ENT *last = nullptr;
        while (*at && (*at)->col <= r) {
            last = *at;
            at = &(*at)->right;
        }
        free_chain(M, *at);
        *at = nullptr;
        // Remembers the last kept entry of the row, so that mirrored entries can be appended
        // without walking the chain again.
        tail[r] = last;
    }
    for (int i = 0; i < dim; ++i) {
        // Element (i, k) is appended to row k as column i. Since i grows, the rows stay sorted: 5
        // at (2, 0) becomes column 2 of row 0, ahead of anything row 3 adds.
        for (NUX_SMAT_ENT *e = M->rows[i].e; e && e->col < i; e = e->right) {
            const int k = e->col;
            NUX_SMAT_ENT *c = ent_new(M);
            c->col = i;
            c->value = e->value;
            if (tail[k])
                tail[k]->right = c;
            else
                M->rows[k].e = c;
            tail[k] = c;
        }
    }
    release(tail, dim ? (size_t)dim : 1);
}

void nux_smat_slv(NUX_SMAT *M, double **X, int dim, int *flag)
{
    eliminate(M, X, dim, nullptr, 0, flag);
}

void nux_smat_slv_nopivot(NUX_SMAT *M, double **X, int dim, int *flag)
{
    eliminate(M, X, dim, nullptr, 1, flag);
}

// A receives the same row swaps, divisions and subtractions as the right-hand sides and is turned
// into form 1.
void nux_smat_slv_aux(NUX_SMAT *M, double **X, int dim, NUX_SMAT *A, int *flag)
{
    eliminate(M, X, dim, A, 0, flag);
}
