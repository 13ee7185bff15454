/* Constrained least-squares systems: unknown maps of splines and surfaces,
 * declarations, numbering, row assembly, submission and the Lagrange
 * solve; free-standing multivariate spline maps. */
#include "NurbsKernel/C/fitting/nux_lsq.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_basis.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_snode.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_vec.h"

using namespace nuxfit;

namespace {

// Every status pointer in these functions is optional and is written through this helper, so a
// caller that passes null still gets the work done but learns of no failure.
inline void set(int *status, int v)
{
    if (status)
        *status = v;
}

/* Process-wide scratch of soft submission (sort order of the current row)
 * and the counter that paces abort polling; one thread at a time. */
thread_local int *g_order = nullptr;
// Number of ints g_order was allocated with. The sized release needs exactly this count, so it
// changes together with the pointer.
thread_local int g_order_cap = 0;
thread_local unsigned g_soft_count = 0;
/* The knots and span of the last span search of find_span. */
thread_local const double *g_span_knots = nullptr;
// Last span found in g_span_knots. It is trusted just while the knot pointer matches and the range
// test in find_span or lsq_curve_basis holds.
thread_local int g_span_hint = 0;

/* The _db pattern: status 0, clean the record, free it, null the handle. */
template <class T> void clean_and_release(T **p, int *status, void (*clean)(T *, int *))
{
    set(status, 0);
    if (!p || !*p)
        return;
    // The arrays inside go first, while the record still holds their sizes; the record itself is
    // freed after that. Reversing the two steps would read sizes from freed memory.
    clean(*p, status);
    release(*p, 1);
}

void release_order()
{
    release(g_order, (size_t)g_order_cap);
    g_order_cap = 0;
}

// Returns room for n ints that lasts until the next call on this thread that needs more, or until
// release_order. Growth frees the old block before allocating, so earlier contents are not carried
// over. The smallest block is 16 ints.
int *order_scratch(int n)
{
    if (n > g_order_cap) {
        release_order();
        g_order_cap = n < 16 ? 16 : n;
        g_order = alloc<int>((size_t)g_order_cap);
    }
    return g_order;
}

// Zeroed arrays make a half-built map cleanable: nux_mvs_clean skips null knot arrays, and the
// period flags stay 0 for maps that never set them.
void alloc_map_arrays(NUX_MVS *map, int p)
{
    map->npar = p;
    map->deg = alloc_zero<int>((size_t)p);
    map->nsp = alloc_zero<int>((size_t)p);
    map->ncp = alloc_zero<int>((size_t)p);
    map->per = alloc_zero<int>((size_t)p);
    map->kn = alloc_zero<double *>((size_t)p);
}

/* Knot array of n + 2m - 1 doubles addressed from the domain start. */
double *new_knots(int m, int n)
{
    // Indices run from -(m - 1) to n + m - 1, with the domain between kn[0] and kn[n]. For m = 3
    // and n = 4 that is 9 doubles, kn[-2] to kn[6], and the returned pointer is the block start
    // plus 2. nux_mvs_clean subtracts the same shift before releasing, so both must change
    // together.
    double *b = alloc_zero<double>((size_t)(n + 2 * m - 1 > 0 ? n + 2 * m - 1 : 1));
    return b + (m > 0 ? m - 1 : 0);
}

int map_dim(const NUX_MVLS *s, int k) { return s->mvs[k]->dim; }

/* Object and offset of a raw unknown. */
int raw_object(const NUX_MVLS *s, int r)
{
    // The unknowns of all objects lie end to end, so the owner is the last object whose start does
    // not exceed r. With starts 0 and 15, r = 17 belongs to object 1 at offset 2.
    for (int k = s->nob - 1; k >= 0; --k)
        if (r >= s->rx0_ob[k])
            return k;
    return 0;
}

/* Coordinates of a raw unknown: the point in model 1, the coordinate in
 * model 0. */
double *raw_value(const NUX_MVLS *s, int r)
{
    const int k = raw_object(s, r);
    const int off = r - s->rx0_ob[k];
    const NUX_MVS *map = s->mvs[k];
    if (s->model == 1)
        return map->Pw[off];
    // Coordinates of one point are adjacent in model 0. In dimension 3, offset 7 is point 2,
    // coordinate 1. The pointer leads into the control point itself, so writing through it moves
    // the curve or surface.
    return map->Pw[off / map->dim] + off % map->dim;
}

/* Span of t in one direction (Algorithm 5 step 1) and its local basis
 * derivatives of order |ord|. The returned t is the wrapped parameter. */
int find_span(const NUX_MVS *map, int d, double *tp, int ord, bool wrap)
{
    const int n = map->nsp[d];
    const double *kn = map->kn[d];
    double t = *tp;
    if (wrap && map->per[d]) {
        // A periodic parameter is shifted by whole periods into the domain, and the caller's value
        // is updated so that the basis is evaluated at the same place as the span found here.
        // Without wrapping, an outside parameter falls to the first or last span and extrapolates
        // it.
        const double L = kn[n] - kn[0];
        if (L > 0.0) {
            while (t < kn[0])
                t += L;
            while (t > kn[n])
                t -= L;
        }
    }
    *tp = t;
    // A negative order asks for the derivative from the left. Just the value used for the search
    // steps back by a small tolerance; *tp keeps the true parameter. At an interior knot this
    // selects the span that ends there, whose basis is then evaluated at its right end.
    double ts = t;
    if (ord < 0)
        ts = t - (std::fabs(t) * 1e-10 + 10.0 * NUX_tol_knot);
    // The two outer spans are settled here, which also covers parameters before the domain and at
    // or past its end. The binary search below can then rely on kn[1] <= ts < kn[n - 1].
    if (n <= 1 || ts < kn[1])
        return 0;
    if (ts >= kn[n - 1])
        return n - 1;
    /* Rows mostly come in parameter order: try the last span found first.
     * The test alone decides, so a stale hint only costs the search. */
    const int h = g_span_hint;
    if (kn == g_span_knots && h >= 1 && h <= n - 2 && kn[h] <= ts && ts < kn[h + 1])
        return h;
    // With knots 0, 1, 1, 2, 3 and n = 4, ts = 1 starts at lo = 1, hi = 3; the middle knot 1 is
    // not above ts, so lo becomes 2. The result is span 2, from 1 to 2, and not the empty span 1
    // between the equal knots, which would give zero denominators in the basis.
    int lo = 1, hi = n - 1; /* kn[lo] <= ts < kn[hi] */
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (kn[mid] <= ts)
            lo = mid;
        else
            hi = mid;
    }
    /* past a run of equal knots to its last member */
    while (lo + 1 < n && kn[lo + 1] <= ts)
        ++lo;
    g_span_knots = kn;
    g_span_hint = lo;
    return lo;
}

/* Offsets of the per-direction basis blocks of a tensor product; returns
 * their total length. */
size_t basis_offsets(const NUX_MVS *map, int *off)
{
    // Direction d needs deg[d] + 1 values. Degrees 3 and 2 give offsets 0 and 4 and a total of 7,
    // the size the caller must allocate before tensor_basis fills the block.
    size_t tot = 0;
    for (int d = 0; d < map->npar; ++d) {
        off[d] = (int)tot;
        tot += (size_t)map->deg[d] + 1;
    }
    return tot;
}

/* For each direction d: the span sp[d] of t[d] and its basis derivatives of
 * order |ord[d]| at B + off[d]; it[d] = 0 starts the product walk. */
void tensor_basis(const NUX_MVS *map, const double *t, const int *ord, const int *off, int *sp,
                  int *it, double *B)
{
    for (int d = 0; d < map->npar; ++d) {
        double td = t[d];
        sp[d] = find_span(map, d, &td, ord[d], true);
        nux_basis_eval_nth(&map->kn[d][sp[d]], map->deg[d], td, B + off[d],
                           ord[d] < 0 ? -ord[d] : ord[d]);
        it[d] = 0;
    }
}

// Adds c times raw unknown r to the current row, by the state in rmap: -1 is fixed, so its value
// moves to the right side with the sign turned; -3 and below are symbols, collected in srow at
// column -st - 3; 0 and above are free columns. An unknown still at -2 has no column yet and is
// passed over.
void add_coef(NUX_MVLS *s, double c, int r)
{
    if (c == 0.0)
        return;
    NUX_LSEQ *q = s->lseq;
    const int st = s->rmap[r];
    if (st == -1) {
        const double *v = raw_value(s, r);
        for (int i = 0; i < q->vdim; ++i)
            q->crhs[i] -= c * v[i];
    } else if (st <= -3) {
        if (q->srow) {
            double *e = nux_smat_dp(q->srow, 0, -st - 3);
            if (e)
                *e -= c;
        }
    } else if (st >= 0) {
        // slot[st] holds the position of column st in the packed row, or -1 when the row does not
        // have it yet. Tied unknowns share a column, so their coefficients add up here: 0.25 and
        // 0.75 on column 5 become one entry of 1.0.
        if (q->slot[st] < 0) {
            q->slot[st] = q->nent;
            q->col[q->nent] = st;
            q->nent++;
        }
        q->coef[q->slot[st]] += c;
    }
}

// A cached count of -1 matches no row, since the lookups compare it with positive counts. This
// must run whenever the matrix is cleared or changes form, because the caches hold pointers
// straight to its entries.
void drop_entry_cache(NUX_LSEQ *q)
{
    for (int &n : q->rc_n)
        n = -1;
    for (int &n : q->rs_n)
        n = -1;
}

// Resets just the columns the row used, so the cost follows the row length and not the number of
// unknowns. It relies on the rule that slot is -1 and coef is 0 everywhere outside the first nent
// entries.
void clear_row(NUX_LSEQ *q)
{
    for (int p = 0; p < q->nent; ++p) {
        q->slot[q->col[p]] = -1;
        q->coef[p] = 0.0;
    }
    q->nent = 0;
    for (int i = 0; i < q->vdim; ++i)
        q->crhs[i] = 0.0;
    // The symbol row goes back to form 2 for the next row, because keep_entries turned it to form
    // 1 on submission.
    if (q->srow) {
        nux_smat_zero_row(q->srow, 0);
        q->srow->form = 2;
    }
}

bool row_empty(NUX_SMAT *A, int i)
{
    bool empty = true;
    // In form 7 the first half of the rows is the normal block, of which soft rows fill the lower
    // triangle, so testing columns 0 to i is enough.
    if (A->form == 7 && i < A->dim / 2) {
        for (int j = 0; j <= i; ++j)
            if (A->rows[i].d[j] != 0.0)
                empty = false;
        return empty;
    }
    /* sparse rows: nothing but zero entries */
    if (A->form == 1) {
        for (NUX_SMAT_ENT *e = A->rows[i].e; e; e = e->right)
            if (e->value != 0.0)
                return false;
        return true;
    }
    // What remains is a row kept as a tree linked by left and right. It is walked with an explicit
    // stack and the walk stops at the first nonzero value.
    NUX_SMAT_ENT *stack[64];
    int top = 0;
    if (A->rows[i].e)
        stack[top++] = A->rows[i].e;
    while (top > 0) {
        NUX_SMAT_ENT *e = stack[--top];
        if (e->value != 0.0)
            return false;
        if (e->left && top < 64)
            stack[top++] = e->left;
        if (e->right && top < 64)
            stack[top++] = e->right;
    }
    return true;
}

// Solves what the submitted rows built up. Rows 0 to nfr - 1 hold the normal equations of the soft
// rows, rows from nfr on the hard equations, and the unknowns after column nfr are their Lagrange
// multipliers. The solution replaces rhs and is then written into the control points. Any failure
// leaves the control points as they were.
void solve(NUX_MVLS *s, int *status, bool pivot)
{
    set(status, 0);
    if (!s || !s->lseq || !s->lseq->A) {
        set(status, 1);
        return;
    }
    NUX_LSEQ *q = s->lseq;
    // A hard row that contradicted itself or found no room was counted in refused. Solving without
    // it would return a result that breaks a condition the caller asked for, so the system fails
    // until nux_lseq_zero resets the count.
    if (q->refused > 0) {
        set(status, 1);
        return;
    }
    NUX_SMAT *A = q->A;
    drop_entry_cache(q);
    const int nf = q->nfr;
    // With as many hard rows as unknowns and no soft contribution at all, the hard rows alone
    // determine the answer. For 5 unknowns this means rows == 10 with rows 0 to 4 empty and their
    // right sides zero. The multipliers can then be left out, which halves the system.
    bool square = q->rows == 2 * nf;
    for (int i = 0; square && i < nf; ++i) {
        if (!row_empty(A, i) || (q->S && !row_empty(q->S, i)) ||
            nux_v_len1(q->rhs[i], q->vdim) >= NUX_tol_mach)
            square = false;
    }
    nux_smat_form(A, 1);
    // Each hard row moves to the top by passing on its entry list; the old place is set to null so
    // that no list has two owners. The right side is copied by value instead of swapping pointers,
    // because nux_lseq_clean releases the whole block through rhs[0].
    if (square) {
        for (int i = 0; i < nf; ++i) {
            nux_smat_zero_row(A, i);
            A->rows[i].e = A->rows[nf + i].e;
            A->rows[nf + i].e = nullptr;
            nux_V_copy(q->rhs[nf + i], q->rhs[i], q->vdim);
            if (q->S) {
                nux_smat_copy_row(q->S, nf + i, q->S, i);
                nux_smat_zero_row(q->S, nf + i);
            }
        }
        q->rows = nf;
        A->size = nf;
    } else {
        // Soft rows filled the lower triangle and hard rows lie below it, so the missing upper
        // part is mirrored in before a general solver can use the matrix.
        nux_smat_tri_sym1(A);
    }
    A->size = q->rows;
    int flag = 0;
    if (!pivot)
        nux_smat_slv_nopivot(A, q->rhs, q->vdim, &flag);
    else if (!nuxfit::lsq_rows_solve(A, q->rhs, q->vdim, &flag))
        nux_smat_slv(A, q->rhs, q->vdim, &flag);
    if (flag) {
        set(status, 1);
        return;
    }
    // Goes over raw unknowns and not columns, so that tied control points all receive the value of
    // their shared column. Fixed ones have a negative state and keep their coordinates. The
    // multipliers, in the rows after the unknowns, are not used.
    for (int r = 0; r < s->nrx; ++r) {
        const int u = s->rmap[r];
        if (u < 0)
            continue;
        double *v = raw_value(s, r);
        for (int i = 0; i < q->vdim; ++i)
            v[i] = q->rhs[u][i];
    }
    for (int k = 0; k < s->nob; ++k) {
        NUX_MVS *map = s->mvs[k];
        if (!map->ob || (map->npar != 1 && map->npar != 2))
            continue;
        /* cached span and patch forms of the old net must not outlive it */
        const int id = nux_id_object(map->ob);
        if (id == NUX_SURFACE_ID)
            nux_srf_drop_derived(static_cast<NUX_SURFACE *>(map->ob));
        else if (id == NUX_SPLINE_ID)
            nux_bs_changed(static_cast<NUX_SPLINE *>(map->ob), NUX_CHG_BOX | NUX_CHG_DERIVED);
        else
            nux_boxdel(map->ob);
    }
}

/* Odometer over all control points with the first index fastest and
 * direction d held at its value. */
bool step_first_fastest(const NUX_MVS *map, int *idx, int d)
{
    // Starting with all other indices at 0, this visits each combination once and returns false
    // when every index has wrapped back to 0. Index d is untouched, so a caller can walk one layer
    // of the control net after another.
    for (int i = 0; i < map->npar; ++i) {
        if (i == d)
            continue;
        if (++idx[i] < map->ncp[i])
            return true;
        idx[i] = 0;
    }
    return false;
}

// Ties two control points as a whole. Model 0 has one unknown per coordinate and needs a tie for
// each, with the coordinate stored after the last point index; model 1 has one unknown per point
// and needs a single tie.
void eq_points(NUX_MVLS *s, int k, const int *a, const int *b, int *status)
{
    const NUX_MVS *map = s->mvs[k];
    Buf<int, 16> ia((size_t)map->npar + 1), ib((size_t)map->npar + 1);
    for (int i = 0; i < map->npar; ++i) {
        ia[(size_t)i] = a[i];
        ib[(size_t)i] = b[i];
    }
    const int nc = s->model == 1 ? 1 : map->dim;
    for (int c = 0; c < nc; ++c) {
        ia[(size_t)map->npar] = ib[(size_t)map->npar] = c;
        nux_mvls_eq_mxi(s, k, ia.p, k, ib.p, status);
    }
}

// Gives all unknowns of one point the same state: -1 fixes it, -2 frees it. An index outside the
// net is ignored without telling the caller, which is why the public functions check the index
// first when they want to report it.
void fix_point(NUX_MVLS *s, int k, const int *idx, int state)
{
    int st = 0;
    const int r = nux_mvls_rx_of_mx(s, k, idx, &st);
    if (st || r < 0)
        return;
    const int nc = s->model == 1 ? 1 : map_dim(s, k);
    for (int c = 0; c < nc; ++c)
        s->rmap[r + c] = state;
}

/* Calls f(idx) for every control point of object k. */
template <class F> void each_point(const NUX_MVS *map, F f)
{
    // The last index runs fastest, which matches the order of Pw. A net without points returns
    // before the first call.
    Buf<int, 16> idx((size_t)map->npar);
    for (int i = 0; i < map->npar; ++i)
        idx[(size_t)i] = 0;
    if (nux_mvs_num_Pw(map) <= 0)
        return;
    for (;;) {
        f(idx.p);
        int i = map->npar - 1;
        for (; i >= 0; --i) {
            if (++idx[(size_t)i] < map->ncp[i])
                break;
            idx[(size_t)i] = 0;
        }
        if (i < 0)
            return;
    }
}

} // namespace

void nuxfit::lsq_add_raw(NUX_MVLS *s, double c, int r)
{
    // Out-of-range unknowns and a system that has not been numbered are ignored, so callers need
    // not test for them. The row buffers that add_coef writes exist from nux_mvls_fix on.
    if (s && s->lseq && r >= 0 && r < s->nrx)
        add_coef(s, c, r);
}

double *nuxfit::lsq_raw_value(const NUX_MVLS *s, int r)
{
    return (s && r >= 0 && r < s->nrx) ? raw_value(s, r) : nullptr;
}

namespace {

/* One Cox-de Boor step of the cubic values, as nux_basis_eval_nth takes it
 * (the same expressions in the same order) with the bounds fixed. */
template <int Q> inline void cubic_step(const double *k, double t, double *B)
{
    // Counting j down lets the step work in place: B[j] needs the old B[j - 1] and B[j], and
    // neither has been overwritten yet. Counting up would mix values of two degrees.
    for (int j = Q; j >= 0; --j) {
        double v = 0.0;
        if (j > 0)
            v = (t - k[j - Q]) * B[j - 1] / (k[j] - k[j - Q]);
        if (j < Q)
            v += (k[j + 1] - t) * B[j] / (k[j + 1] - k[j + 1 - Q]);
        B[j] = v;
    }
}

/* The four cubic values at t from the knots around the span's own knot kw
 * (kw[-2] ... kw[3]), to the bit those of nux_basis_eval_nth. */
void cubic_values(const double *kw, double t, double *N)
{
    // On evenly spaced knots with t at the span's start the steps give 1, 0, then 1/2, 1/2, 0, and
    // last 1/6, 2/3, 1/6, 0. The span must not be empty, or the first division is by zero.
    N[0] = 1.0;
    cubic_step<1>(kw, t, N);
    cubic_step<2>(kw, t, N);
    cubic_step<3>(kw, t, N);
}

/* The four cubic first derivatives at t, likewise: the quadratic values
 * and one derivative step, whose quotients each term shares with its
 * neighbour (formed once; the same numbers). */
void cubic_slopes(const double *kw, double t, double *N)
{
    N[0] = 1.0;
    cubic_step<1>(kw, t, N);
    cubic_step<2>(kw, t, N);
    // The quotients are taken before N is overwritten with slopes. For evenly spaced knots one
    // apart and t at the span's start the quadratic values are 1/2, 1/2, 0, so a = 0 and b = c =
    // 1/6, and the slopes become -1/2, 0, 1/2, 0. They sum to zero, as the slopes of a basis that
    // sums to one must.
    const double a = N[2] / (kw[3] - kw[0]), b = N[1] / (kw[2] - kw[-1]), c = N[0] / (kw[1] - kw[-2]);
    N[3] = 3.0 * a;
    N[2] = 3.0 * (b - a);
    N[1] = 3.0 * (c - b);
    N[0] = 3.0 * (0.0 - c);
}

} // namespace

// Returns the span and fills N with deg + 1 basis values or derivatives; control point sp + i goes
// with N[i]. A result of -1 means this shortcut does not serve the map (more parameters than one,
// rational, or too high a degree) and the caller has to use nux_mvls_peq_dPi.
int nuxfit::lsq_curve_basis(const NUX_MVLS *s, int k, double t, int ord, double *N)
{
    if (!s || !s->lseq || k < 0 || k >= s->nob)
        return -1;
    const NUX_MVS *map = s->mvs[k];
    if (map->npar != 1 || map->rat || map->deg[0] + 1 > lsq_basis_max)
        return -1;
    /* Rows in parameter order stay in the last span found or step to the
     * next one: both are tried before the search, which would find the
     * same (and keep the next one as its hint). */
    const double *kn = map->kn[0];
    int sp = -1;
    // The hint is tried just for right-sided orders on curves that are not periodic, since those
    // need neither the step to the left nor wrapping. Spans 0 and n - 1 are left to find_span,
    // which also handles parameters outside the domain.
    if (ord >= 0 && !map->per[0] && kn == g_span_knots) {
        const int h = g_span_hint, last = map->nsp[0] - 2;
        if (h >= 1 && h <= last && kn[h] <= t && t < kn[h + 1])
            sp = h;
        else if (h + 1 >= 1 && h + 1 <= last && kn[h + 1] <= t && t < kn[h + 2])
            g_span_hint = sp = h + 1;
    }
    if (sp < 0)
        sp = find_span(map, 0, &t, ord, true);
    /* Point and slope rows of cubics, the bulk of every curve fit. */
    if (ord == 0 && map->deg[0] == 3)
        cubic_values(&map->kn[0][sp], t, N);
    else if ((ord == 1 || ord == -1) && map->deg[0] == 3)
        cubic_slopes(&map->kn[0][sp], t, N);
    else
        nux_basis_eval_nth(&map->kn[0][sp], map->deg[0], t, N, ord < 0 ? -ord : ord);
    return sp;
}

// Puts x times the basis row found by lsq_curve_basis into the current row. In model 0 it concerns
// coordinate c, and in model 1 c is ignored because one unknown stands for the whole point.
// Indices are not checked here.
void nuxfit::lsq_add_curve_basis(NUX_MVLS *s, double x, int k, int sp, const double *N, int c)
{
    const NUX_MVS *map = s->mvs[k];
    const int dim = map->dim;
    const int rx0 = s->rx0_ob[k];
    for (int i = 0; i <= map->deg[0]; ++i)
        add_coef(s, x * N[i], s->model == 1 ? rx0 + sp + i : rx0 + (sp + i) * dim + c);
}

namespace {

/* The tail both soft-row roads share: coefficients at rounding level
 * dropped (the 1-norms summed in nux_v_len1's order, here without the
 * calls), then the row summed into the normal block through the entry
 * cache of its kind — rows of one span or patch share their entries, looked
 * up once — and into the right side, which is cleared. The row's status. */
template <int C, int E>
int lsq_soft_sum(NUX_LSEQ *q, int *col, double *coef, int n, int slot, double w, int (&cn)[4],
                 int &cform, int (&ccol)[4][C], double *(&cent)[4][E])
{
    // The tolerance grows with the row's own size, so scaling the coefficients does not change
    // which of them count as rounding. With coefficients summing to 1 and a zero right side it is
    // about 100 times NUX_tol_mach.
    double l1c = 0.0, l1r = 0.0;
    for (int p = 0; p < n; ++p)
        l1c += std::fabs(coef[p]);
    for (int d = 0; d < q->vdim; ++d)
        l1r += std::fabs(q->crhs[d]);
    const double e = NUX_tol_mach;
    const double tol = (l1c + l1r / (100.0 * q->vdim) + e) * 100.0 * e;
    int kept = 0;
    for (int p = 0; p < n; ++p)
        if (std::fabs(coef[p]) > tol) {
            col[kept] = col[p];
            coef[kept] = coef[p];
            ++kept;
        }
    // An empty row is told apart by its right side: 2 means that nothing equals something nonzero,
    // 1 means that the row says nothing.
    int st = 0;
    if (kept == 0)
        st = l1r > e ? 2 : 1;
    // The cached pointers are valid for exactly the same columns in the same matrix form. One slot
    // per coordinate keeps the rows of x, y and z, which alternate and use different columns in
    // model 0, from pushing each other out.
    bool cached = slot < 4 && kept > 0 && kept == cn[slot] && q->A->form == cform;
    for (int a = 0; cached && a < kept; ++a)
        cached = col[a] == ccol[slot][a];
    if (!cached && slot < 4 && kept > 0 && kept <= C) {
        if (q->A->form != cform)
            drop_entry_cache(q);
        // Entries are packed by rows of the lower triangle, so the pair (a, b) with b <= a sits at
        // a(a + 1)/2 + b. The summing loop below walks in the same order and just counts along.
        int k2 = 0;
        for (int a = 0; a < kept; ++a) {
            ccol[slot][a] = col[a];
            for (int b = 0; b <= a; ++b)
                cent[slot][k2++] = nux_smat_dp(q->A, col[a], col[b]);
        }
        cn[slot] = kept;
        cform = q->A->form;
        cached = true;
    }
    int k2 = 0;
    for (int a = 0; a < kept; ++a) {
        const int ui = col[a];
        // Minimizing w times the squared residual of coef · x = r gives the gradient 2w·coef·(coef
        // · x - r). The product of coefficients therefore goes into the matrix and 2w·coef·r into
        // the right side. The rising columns keep every entry on or below the diagonal.
        const double g = 2.0 * w * coef[a];
        for (int b = 0; b <= a; ++b)
            *(cached ? cent[slot][k2++] : nux_smat_dp(q->A, ui, col[b])) += g * coef[b];
        for (int d = 0; d < q->vdim; ++d)
            q->rhs[ui][d] += g * q->crhs[d];
    }
    for (int d = 0; d < q->vdim; ++d)
        q->crhs[d] = 0.0;
    return st;
}

/* A cubic curve row whose four coefficients are all nonzero, free and of
 * rising columns, with no fixed point on the right side and none dropped
 * at rounding level: the common row of a fit. The arithmetic of the road
 * above in its order, with the loops laid out for four unknowns and VD
 * right-side values. False (nothing touched) when the row is not of that
 * kind. */
template <int VD> bool lsq_cubic_row_kind(const int *u, const double *v, const double *r)
{
    // A first column of at least 0 and strict rising show that all four are free and distinct,
    // without testing each. Fixed, symbolic and tied unknowns fail this test.
    if (!(u[0] >= 0 && u[0] < u[1] && u[1] < u[2] && u[2] < u[3]))
        return false;
    double l1c = 0.0, l1r = 0.0;
    for (int p = 0; p < 4; ++p)
        l1c += std::fabs(v[p]);
    for (int d = 0; d < VD; ++d)
        l1r += std::fabs(r[d]);
    const double e = NUX_tol_mach;
    const double tol = (l1c + l1r / (100.0 * VD) + e) * 100.0 * e;
    // Written as a negated comparison so that a coefficient that is not a number also fails and
    // the row is left to the general path.
    for (int p = 0; p < 4; ++p)
        if (!(std::fabs(v[p]) > tol))
            return false;
    return true;
}

/* The sums of a row of that kind, with right side r; the current row's
 * right side is cleared. Answers the abort check's status. */
template <int VD> int lsq_cubic_row_sum(NUX_LSEQ *q, const int *u, const double *v, const double *r, int slot, double w)
{
    NUX_SMAT *const A = q->A;
    int *const cc = q->rc_col[slot];
    double **const ent = q->rc_ent[slot];
    const bool same = q->rc_n[slot] == 4 && A->form == q->rc_form;
    // The ten entries are packed by rows of the lower triangle. Moving from columns 4 5 6 7 to 5 6
    // 7 8, the pairs among 5, 6 and 7 sat at positions 2, 4, 5, 7, 8 and 9 and belong at 0 to 5.
    // Positions 6 to 9, the row of column 8, are filled anew.
    if (same && cc[1] == u[0] && cc[2] == u[1] && cc[3] == u[2]) {
        /* The span after the cached one, as rows in parameter order come:
         * its first three columns are the cached last three, whose six
         * entries stay; only the new column's four are looked up (and
         * made, in the order the full lookup would). */
        double *keep[6] = {ent[2], ent[4], ent[5], ent[7], ent[8], ent[9]};
        for (int a = 0; a < 6; ++a)
            ent[a] = keep[a];
        for (int a = 0; a < 3; ++a)
            cc[a] = u[a];
        cc[3] = u[3];
        for (int b = 0; b < 4; ++b)
            ent[6 + b] = nux_smat_dp(A, u[3], u[b]);
    } else if (!(same && cc[0] == u[0] && cc[1] == u[1] && cc[2] == u[2] && cc[3] == u[3])) {
        if (A->form != q->rc_form)
            drop_entry_cache(q);
        int k2 = 0;
        for (int a = 0; a < 4; ++a) {
            cc[a] = u[a];
            for (int b = 0; b <= a; ++b)
                ent[k2++] = nux_smat_dp(A, u[a], u[b]);
        }
        q->rc_n[slot] = 4;
        q->rc_form = A->form;
    }
    double **const rhs = q->rhs;
    int k2 = 0;
    for (int a = 0; a < 4; ++a) {
        const double g = 2.0 * w * v[a];
        for (int b = 0; b <= a; ++b)
            *ent[k2++] += g * v[b];
        double *const ra = rhs[u[a]];
        for (int d = 0; d < VD; ++d)
            ra[d] += g * r[d];
    }
    for (int d = 0; d < VD; ++d)
        q->crhs[d] = 0.0;
    // The count comes first in the condition, so the abort check is polled on each hundredth soft
    // row and not on the others. The row has already been summed when 911 is returned, so it must
    // not be submitted again.
    return ++g_soft_count % 100 == 0 && nux_check_abort() ? 911 : 0;
}

template <int VD>
bool lsq_soft_cubic_row(NUX_LSEQ *q, const int *u, const double *v, int slot, double w, int *status)
{
    // The right side is copied because the sum clears crhs. When the kind test fails nothing has
    // been changed, and the caller can go on with the same row.
    double r[VD];
    for (int d = 0; d < VD; ++d)
        r[d] = q->crhs[d];
    if (!lsq_cubic_row_kind<VD>(u, v, r))
        return false;
    set(status, lsq_cubic_row_sum<VD>(q, u, v, r, slot, w));
    return true;
}

} // namespace

bool nuxfit::lsq_soft_curve_row(NUX_MVLS *s, double x, int k, int sp, const double *N, int c,
                                double w, int *status)
{
    /* The general road, with its slot table, takes rows that alias
     * unknowns, feed a sensitivity row or continue a row already begun;
     * this one does the same arithmetic in the same order without it. */
    NUX_LSEQ *q = s->lseq;
    // Takes one whole soft row, with its right side already in crhs, directly into the normal
    // block. On false nothing has been changed, so the caller can build the same row with
    // lsq_add_curve_basis and submit it with nux_mvls_submit_sc.
    const NUX_MVS *map = s->mvs[k];
    const int m = map->deg[0];
    if (q->nent != 0 || q->srow || q->S || m + 1 > lsq_basis_max)
        return false;
    const int dim = map->dim;
    const int rx0 = s->rx0_ob[k];
    if (m == 3 && (q->vdim == 1 || q->vdim == 3)) {
        int u[4];
        double v[4];
        bool plain = true;
        for (int i = 0; i < 4; ++i) {
            v[i] = x * N[i];
            u[i] = s->rmap[s->model == 1 ? rx0 + sp + i : rx0 + (sp + i) * dim + c];
            plain = plain && v[i] != 0.0;
        }
        // Model 1 has one row kind for all coordinates and uses slot 0; model 0 uses the
        // coordinate as slot. Coordinates from 4 on have no slot and take the longer way.
        const int slot = s->model == 1 ? 0 : c;
        if (plain && slot < 4 &&
            (q->vdim == 3 ? lsq_soft_cubic_row<3>(q, u, v, slot, w, status)
                          : lsq_soft_cubic_row<1>(q, u, v, slot, w, status)))
            return true;
    }
    int col[lsq_basis_max];
    double coef[lsq_basis_max];
    int n = 0;
    for (int i = 0; i <= m; ++i) {
        const double v = x * N[i];
        if (v == 0.0)
            continue;
        const int u = s->rmap[s->model == 1 ? rx0 + sp + i : rx0 + (sp + i) * dim + c];
        // Symbols and columns that do not rise strictly are turned away, because tied unknowns
        // would need their coefficients added first. Refusal has to happen in this loop: the next
        // one changes crhs, after which the row could no longer be handed back.
        if (u <= -3 || (u >= 0 && n > 0 && col[n - 1] >= u))
            return false;
        if (u >= 0) {
            col[n] = u;
            coef[n] = v;
            ++n;
        }
    }
    /* Fixed control points move to the right side. */
    for (int i = 0; i <= m; ++i) {
        const double v = x * N[i];
        const int r = s->model == 1 ? rx0 + sp + i : rx0 + (sp + i) * dim + c;
        if (v == 0.0 || s->rmap[r] != -1)
            continue;
        const double *pv = raw_value(s, r);
        for (int d = 0; d < q->vdim; ++d)
            q->crhs[d] -= v * pv[d];
    }
    int st = lsq_soft_sum(q, col, coef, n, s->model == 1 ? 0 : c, w, q->rc_n, q->rc_form, q->rc_col,
                          q->rc_ent);
    if (++g_soft_count % 100 == 0 && nux_check_abort())
        st = 911;
    set(status, st);
    return true;
}

bool nuxfit::lsq_soft_curve_rows(NUX_MVLS *s, double x, int k, int sp, const double *N, const double *V,
                                 double w, int *status)
{
    /* Each coordinate's row as lsq_soft_curve_row takes it, in coordinate
     * order, with the basis products formed once; only when every one of
     * them is a plain cubic row, so that nothing is left half done. */
    NUX_LSEQ *q = s->lseq;
    const NUX_MVS *map = s->mvs[k];
    const int dim = map->dim;
    // At most four coordinates are taken because each needs its own cache slot. This applies to
    // model 0, where a point condition splits into one row for each coordinate with the same four
    // coefficients.
    if (s->model != 0 || q->vdim != 1 || map->deg[0] != 3 || dim < 1 || dim > 4 || q->nent != 0 || q->srow ||
        q->S)
        return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = x * N[i];
        if (v[i] == 0.0)
            return false;
    }
    const int rx0 = s->rx0_ob[k];
    int u[4][4];
    double r[4];
    for (int c = 0; c < dim; ++c) {
        for (int i = 0; i < 4; ++i)
            u[c][i] = s->rmap[rx0 + (sp + i) * dim + c];
        // A null V stands for a zero right side, as in a row that asks a derivative to vanish. The
        // right side comes from V and not from crhs.
        r[c] = V ? V[c] : 0.0;
        if (!lsq_cubic_row_kind<1>(u[c], v, &r[c]))
            return false;
    }
    // All rows have passed the kind test by now, so each one is summed and the largest status is
    // reported. An abort found at one coordinate does not stop the others, which keeps the
    // condition complete.
    int worst = 0;
    for (int c = 0; c < dim; ++c) {
        q->crhs[0] = r[c];
        const int st = lsq_cubic_row_sum<1>(q, u[c], v, &r[c], c, w);
        if (st > worst)
            worst = st;
    }
    set(status, worst);
    return true;
}

bool nuxfit::lsq_srf_basis(const NUX_MVLS *s, int k, const double *t, const int *ord,
                           LsqSrfBasis *b)
{
    // Finds both spans and both one-directional bases once, so that the rows of all coordinates at
    // the same parameter pair can share them through lsq_soft_srf_row. False means the map needs
    // nux_mvls_peq_dPi: free-standing, rational, not two parameters or too high a degree.
    if (!s || !s->lseq || k < 0 || k >= s->nob || !t || !ord)
        return false;
    const NUX_MVS *map = s->mvs[k];
    if (map->npar != 2 || !map->ob || map->rat || map->deg[0] + 1 > lsq_basis_max ||
        map->deg[1] + 1 > lsq_basis_max)
        return false;
    double u = t[0], v = t[1];
    b->mu = map->deg[0];
    b->mv = map->deg[1];
    b->su = find_span(map, 0, &u, ord[0], true);
    b->sv = find_span(map, 1, &v, ord[1], true);
    nux_basis_eval_nth(&map->kn[0][b->su], b->mu, u, b->Nu, ord[0] < 0 ? -ord[0] : ord[0]);
    nux_basis_eval_nth(&map->kn[1][b->sv], b->mv, v, b->Nv, ord[1] < 0 ? -ord[1] : ord[1]);
    return true;
}

bool nuxfit::lsq_soft_srf_row(NUX_MVLS *s, double x, int k, const LsqSrfBasis &b, int c,
                              double w, int *status)
{
    /* As lsq_soft_curve_row: the general road's arithmetic in its order,
     * for rows whose unknowns come in increasing order, none shared. */
    NUX_LSEQ *q = s->lseq;
    const NUX_MVS *map = s->mvs[k];
    if (q->nent != 0 || q->srow || q->S)
        return false;
    // Upper bound of the row length, (mu + 1)(mv + 1). A bicubic patch touches 16 control points,
    // which fits in the 64 places these buffers reserve without an allocation.
    const int nmax = (b.mu + 1) * (b.mv + 1);
    Buf<int, 64> colb((size_t)nmax), rawb((size_t)nmax);
    Buf<double, 64> coefb((size_t)nmax), fixb((size_t)nmax);
    int *col = colb.p, *fraw = rawb.p;
    double *coef = coefb.p, *fval = fixb.p;
    const int dim = map->dim, ncv = map->ncp[1], rx0 = s->rx0_ob[k];
    int n = 0, nfix = 0;
    if (x != 0.0) {
        for (int i = 0; i <= b.mu; ++i) {
            if (b.Nu[i] == 0.0)
                continue;
            for (int j = 0; j <= b.mv; ++j) {
                if (b.Nv[j] == 0.0)
                    continue;
                const double v = x * b.Nu[i] * b.Nv[j];
                if (v == 0.0)
                    continue;
                // Control points are numbered with v fastest, so the point in column su + i and
                // row sv + j is number (su + i) * ncv + sv + j. With ncv = 7, su = 2, sv = 1 and i
                // = j = 0 that is 15. Walking j inside i therefore gives rising raw numbers.
                const int f = (b.su + i) * ncv + b.sv + j;
                const int r = s->model == 1 ? rx0 + f : rx0 + f * dim + c;
                const int u = s->rmap[r];
                if (u <= -3 || (u >= 0 && n > 0 && col[n - 1] >= u))
                    return false;
                if (u >= 0) {
                    col[n] = u;
                    coef[n] = v;
                    ++n;
                } else if (u == -1) {
                    // Fixed points are noted and applied after the loop. A later unknown may still
                    // refuse the row, and crhs must then be as the caller left it.
                    fraw[nfix] = r;
                    fval[nfix] = v;
                    ++nfix;
                }
            }
        }
    }
    /* Fixed control points move to the right side. */
    for (int p = 0; p < nfix; ++p) {
        const double *pv = raw_value(s, fraw[p]);
        for (int d = 0; d < q->vdim; ++d)
            q->crhs[d] -= fval[p] * pv[d];
    }
    int st = lsq_soft_sum(q, col, coef, n, s->model == 1 ? 0 : c, w, q->rs_n, q->rs_form, q->rs_col,
                          q->rs_ent);
    if (++g_soft_count % 100 == 0 && nux_check_abort())
        st = 911;
    set(status, st);
    return true;
}

/* ==================== creation, queries, clean-up ==================== */

void nux_mvs_of_bs(NUX_MVS *map, NUX_SPLINE *bs, int *status)
{
    set(status, 0);
    if (!map || !bs) {
        set(status, 1);
        return;
    }
    alloc_map_arrays(map, 1);
    const int m = bs->m, n = bs->n;
    map->dim = bs->dim;
    map->rat = bs->rat;
    map->deg[0] = m;
    map->nsp[0] = n;
    map->ncp[0] = n + m;
    map->per[0] = nux_get_form_bs(bs) == 2 ? 1 : 0;
    // Knots are copied into the map, but Pw below takes the addresses of the spline's own control
    // points. A solve thus writes straight into the spline, and the map must not outlive its
    // nodes. Later knot changes in the spline do not reach the map.
    map->kn[0] = new_knots(m, n);
    nux_kn_bs_to_ary(bs, map->kn[0]);
    map->Pw = alloc_zero<double *>((size_t)(n + m));
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < n + m && nd; ++i, nd = nd->next)
        map->Pw[i] = nd->Pw;
    map->ob = bs;
}

void nux_mvs_of_srf(NUX_MVS *map, NUX_SURFACE *srf, int *status)
{
    set(status, 0);
    if (!map || !srf) {
        set(status, 1);
        return;
    }
    alloc_map_arrays(map, 2);
    const int mu = srf->mu, mv = srf->mv, nu = srf->nu, nv = srf->nv;
    map->dim = srf->dim;
    map->rat = (srf->ratu || srf->ratv) ? 1 : 0;
    map->deg[0] = mu;
    map->deg[1] = mv;
    map->nsp[0] = nu;
    map->nsp[1] = nv;
    map->ncp[0] = nu + mu;
    map->ncp[1] = nv + mv;
    map->per[0] = srf->formu == 2;
    map->per[1] = srf->formv == 2;
    map->kn[0] = new_knots(mu, nu);
    map->kn[1] = new_knots(mv, nv);
    // The knots needed before the domain start belong to nodes with negative indices, so both
    // walks begin at node (1 - mu, 1 - mv). The shifted pointers ku and kv let them count from 0
    // while kn[0] remains the start of the domain.
    NUX_SNODE *corner = nux_snd_ij(srf, 1 - mu, 1 - mv);
    double *ku = map->kn[0] - (mu - 1), *kv = map->kn[1] - (mv - 1);
    int i = 0;
    for (NUX_SNODE *nd = corner; nd && i < nu + 2 * mu - 1; nd = nd->unext)
        ku[i++] = nd->u ? *nd->u : 0.0;
    i = 0;
    for (NUX_SNODE *nd = corner; nd && i < nv + 2 * mv - 1; nd = nd->vnext)
        kv[i++] = nd->v ? *nd->v : 0.0;
    const int ncu = nu + mu, ncv = nv + mv;
    map->Pw = alloc_zero<double *>((size_t)ncu * (size_t)ncv);
    int iu = 0;
    // Control points are gathered column by column, v fastest, and the addresses and not the
    // coordinates are stored. This order is what all index arithmetic on two-parameter maps relies
    // on.
    for (NUX_SNODE *col = srf->node0; col && iu < ncu; col = col->unext, ++iu) {
        int iv = 0;
        for (NUX_SNODE *nd = col; nd && iv < ncv; nd = nd->vnext, ++iv)
            map->Pw[(size_t)iu * ncv + iv] = nd->Pw;
    }
    map->ob = srf;
}

// Product of the point counts of all directions. A null or empty map gives 1 and not 0, the length
// of an empty product.
int nux_mvs_num_Pw(const NUX_MVS *map)
{
    if (!map || map->npar <= 0)
        return 1;
    int n = 1;
    for (int i = 0; i < map->npar; ++i)
        n *= map->ncp[i];
    return n;
}

double *nux_mvs_Pw(const NUX_MVS *map, const int *idx)
{
    if (!map || !idx || !map->Pw)
        return nullptr;
    // The multi-index is folded with the last direction fastest. For counts 4 and 5, index (2, 3)
    // gives 2 * 5 + 3 = 13. An index outside its range gives null instead of a neighbouring point.
    int f = 0;
    for (int i = 0; i < map->npar; ++i) {
        if (idx[i] < 0 || idx[i] >= map->ncp[i])
            return nullptr;
        f = f * map->ncp[i] + idx[i];
    }
    return map->Pw[f];
}

void nux_mvs_clean(NUX_MVS *map, int *status)
{
    set(status, 0);
    if (!map)
        return;
    const int np = map->npar;
    // The number of points is taken before ncp is released, since it is computed from that array
    // and is needed as the size of Pw below.
    const size_t num = (size_t)nux_mvs_num_Pw(map);
    for (int i = 0; i < np && map->kn; ++i) {
        if (!map->kn[i])
            continue;
        const int m = map->deg[i];
        double *b = map->kn[i] - (m > 0 ? m - 1 : 0);
        release(b, (size_t)(map->nsp[i] + 2 * m - 1 > 0 ? map->nsp[i] + 2 * m - 1 : 1));
    }
    if (map->Pw) {
        // Without an object the coordinates are one block that the map owns and that starts at
        // Pw[0]. With an object they belong to the curve or surface, and just the table of
        // pointers is freed.
        if (!map->ob && map->Pw[0]) {
            double *blk = map->Pw[0];
            release(blk, num * (size_t)map->dim);
        }
        release(map->Pw, num);
    }
    release(map->kn, (size_t)np);
    release(map->deg, (size_t)np);
    release(map->nsp, (size_t)np);
    release(map->ncp, (size_t)np);
    release(map->per, (size_t)np);
    map->npar = map->dim = map->rat = 0;
    map->ob = nullptr;
}

void nux_mvs_db(NUX_MVS **map, int *status)
{
    clean_and_release(map, status, nux_mvs_clean);
}

void nux_mvls_init(NUX_MVLS *s, int *status)
{
    set(status, 0);
    if (!s || s->nob < 1) {
        set(status, 1);
        return;
    }
    s->nsym = 0;
    s->dim = s->mvs[0]->dim;
    // In model 1 an unknown is a whole point and each right side has dim values; in model 0 an
    // unknown is a single coordinate and the right side is one number. All objects share one vdim.
    s->vdim = s->model == 1 ? s->dim : 1;
    s->rx0_ob = alloc_zero<int>((size_t)s->nob);
    s->nrx_ob = alloc_zero<int>((size_t)s->nob);
    int total = 0;
    for (int k = 0; k < s->nob; ++k) {
        // Each object's unknowns follow those of the one before. Curves of 5 and 4 points in
        // dimension 3 start at 0 and 15 with 27 unknowns in model 0, and at 0 and 5 with 9
        // unknowns in model 1. All of them begin at state -2, free and not numbered.
        s->rx0_ob[k] = total;
        int n = nux_mvs_num_Pw(s->mvs[k]);
        if (s->model == 0)
            n *= s->mvs[k]->dim;
        s->nrx_ob[k] = n;
        total += n;
    }
    s->nrx = total;
    s->rmap = alloc<int>((size_t)total);
    for (int r = 0; r < total; ++r)
        s->rmap[r] = -2;
}

NUX_MVLS *nux_mvls_labeled_obs(void **items, const int *labels, int count, int model, int *status)
{
    set(status, 0);
    if (count < 1 || (model != 0 && model != 1) || !items) {
        set(status, 3);
        return nullptr;
    }
    // All items are checked before anything is allocated, so the error returns have nothing to
    // give back. Label 2 marks an item that is already a map, label 1 a curve or surface; without
    // labels every item counts as label 1.
    int dim0 = -1;
    for (int k = 0; k < count; ++k) {
        const int label = labels ? labels[k] : 1;
        int dim = -1;
        if (label == 2) {
            if (!items[k]) {
                set(status, 1);
                return nullptr;
            }
            dim = static_cast<NUX_MVS *>(items[k])->dim;
        } else if (label == 1) {
            const int id = items[k] ? nux_id_object(items[k]) : -1;
            if (id == NUX_SURFACE_ID)
                dim = static_cast<NUX_SURFACE *>(items[k])->dim;
            else if (id == NUX_SPLINE_ID)
                dim = static_cast<NUX_SPLINE *>(items[k])->dim;
            else {
                set(status, 1);
                return nullptr;
            }
        } else {
            set(status, 1);
            return nullptr;
        }
        if (k == 0)
            dim0 = dim;
        else if (model == 1 && dim != dim0) {
            set(status, 2);
            return nullptr;
        }
    }
    NUX_MVLS *s = alloc_zero<NUX_MVLS>(1);
    s->mvs = alloc_zero<NUX_MVS *>((size_t)count);
    for (int k = 0; k < count; ++k) {
        const int label = labels ? labels[k] : 1;
        if (label == 2) {
            // A given map is stored as it is, not copied, so the system works on the caller's
            // control points.
            s->mvs[k] = static_cast<NUX_MVS *>(items[k]);
            continue;
        }
        NUX_MVS *map = alloc_zero<NUX_MVS>(1);
        int st = 0;
        if (nux_id_object(items[k]) == NUX_SURFACE_ID)
            nux_mvs_of_srf(map, static_cast<NUX_SURFACE *>(items[k]), &st);
        else
            nux_mvs_of_bs(map, static_cast<NUX_SPLINE *>(items[k]), &st);
        s->mvs[k] = map;
    }
    s->nob = count;
    s->model = model;
    nux_mvls_init(s, status);
    return s;
}

NUX_MVLS *nux_mvls_obs(void **obs, int count, int model, int *status)
{
    return nux_mvls_labeled_obs(obs, nullptr, count, model, status);
}

// The single-object form folds every status above 1 into 2, so a wrong model, reported as 3 by the
// general function, arrives here as 2.
NUX_MVLS *nux_mvls_ob(void *ob, int model, int *status)
{
    void *one[1] = {ob};
    NUX_MVLS *s = nux_mvls_obs(one, 1, model, status);
    if (status && *status > 1)
        *status = 2;
    return s;
}

int nux_mvls_model(const NUX_MVLS *s) { return s ? s->model : -1; }

int nux_mvls_dim(const NUX_MVLS *s, int k)
{
    return (s && k >= 0 && k < s->nob) ? s->mvs[k]->dim : -1;
}

void *nux_mvls_aob(const NUX_MVLS *s, int k)
{
    return (s && k >= 0 && k < s->nob) ? s->mvs[k]->ob : nullptr;
}

int nux_mvls_aob_index(const NUX_MVLS *s, const void *ob)
{
    if (!s || !ob)
        return -1;
    // Matches the object behind a map as well as the map itself, so free-standing maps can be
    // looked up too. When the same object was given twice, the later index wins.
    for (int k = s->nob - 1; k >= 0; --k)
        if (s->mvs[k]->ob == ob || s->mvs[k] == ob)
            return k;
    return -1;
}

int nux_mvls_unused_hard_freedom(const NUX_MVLS *s)
{
    if (!s || !s->lseq)
        return -1;
    // Number of hard rows that still fit. Right after nux_mvls_fix it equals the number of free
    // unknowns, since the row table has twice that size and its first half is the normal block.
    return s->lseq->maxrows - s->lseq->rows;
}

int nux_mvls_used_hard_freedom(const NUX_MVLS *s)
{
    if (!s || !s->lseq)
        return -1;
    return s->lseq->rows - s->lseq->nfr;
}

void nux_lseq_clean(NUX_LSEQ *q, int *status)
{
    set(status, 0);
    if (!q)
        return;
    drop_entry_cache(q);
    nux_smat_db(&q->A);
    nux_smat_db(&q->S);
    nux_smat_db(&q->srow);
    // The right sides were allocated as one block with rhs[0] at its start. Block and pointer
    // table are released with maxrows and vdim, so these sizes are cleared last.
    if (q->rhs) {
        double *blk = q->rhs[0];
        release(blk, (size_t)q->maxrows * (size_t)q->vdim);
        release(q->rhs, (size_t)q->maxrows);
    }
    release(q->slot, (size_t)q->nfr);
    release(q->col, (size_t)q->nfr);
    release(q->coef, (size_t)q->nfr);
    release(q->crhs, (size_t)q->vdim);
    q->maxrows = q->nfr = q->rows = q->nent = 0;
}

void nux_lseq_db(NUX_LSEQ **q, int *status)
{
    clean_and_release(q, status, nux_lseq_clean);
}

// Releases the tables of the system but just forgets the maps. nux_mvls_db depends on this: it
// destroys maps before the call and saves the pointer to their table.
void nux_mvls_clean(NUX_MVLS *s, int *status)
{
    set(status, 0);
    if (!s)
        return;
    release(s->rmap, (size_t)s->nrx);
    release(s->rx0_ob, (size_t)s->nob);
    release(s->nrx_ob, (size_t)s->nob);
    s->nrx = 0;
    s->nob = 0;
    s->mvs = nullptr;
    nux_lseq_db(&s->lseq, status);
}

void nux_mvls_db(NUX_MVLS **sp, int *status)
{
    set(status, 0);
    release_order();
    if (!sp || !*sp)
        return;
    NUX_MVLS *s = *sp;
    int bad = 0;
    for (int k = 0; k < s->nob; ++k) {
        // Maps tied to an object are destroyed together with the system; the curve or surface
        // itself stays. Free-standing maps have no object and remain with the caller, as they hold
        // their own coordinates, including the solved ones.
        if (s->mvs[k] && s->mvs[k]->ob) {
            int st = 0;
            nux_mvs_db(&s->mvs[k], &st);
            bad |= st;
        }
    }
    // nux_mvls_clean sets mvs to null and nob to 0, so both are saved here for releasing the table
    // afterwards.
    NUX_MVS **maps = s->mvs;
    const int nob = s->nob;
    int st = 0;
    nux_mvls_clean(s, &st);
    bad |= st;
    release(maps, (size_t)nob);
    release(s, 1);
    *sp = nullptr;
    set(status, bad ? 1 : 0);
}

/* ==================== addressing ==================== */

int nux_mvls_Pwx_of_mx(const NUX_MVLS *s, int k, const int *idx, int *status)
{
    set(status, 0);
    if (!s || k < 0 || k >= s->nob || !idx) {
        set(status, 1);
        return -1;
    }
    const NUX_MVS *map = s->mvs[k];
    // Number of the point within its object, last direction fastest and the same order as in
    // nux_mvs_Pw. A bad index gives -1 and status 1.
    int f = 0;
    for (int i = 0; i < map->npar; ++i) {
        if (idx[i] < 0 || idx[i] >= map->ncp[i]) {
            set(status, 1);
            return -1;
        }
        f = f * map->ncp[i] + idx[i];
    }
    return f;
}

int nux_mvls_rx_of_mx(const NUX_MVLS *s, int k, const int *idx, int *status)
{
    const int f = nux_mvls_Pwx_of_mx(s, k, idx, status);
    if (f < 0)
        return -1;
    // Point 13 of an object starting at 15 is unknown 28 in model 1. In model 0 and dimension 3 it
    // is 15 + 39 = 54, the first of its three coordinates.
    return s->rx0_ob[k] + (s->model == 1 ? f : f * s->mvs[k]->dim);
}

// Expects the coordinate right after the point indices, so idxc has npar + 1 entries. Model 1 does
// not read that last entry.
int nux_mvls_rx_of_mxi(const NUX_MVLS *s, int k, const int *idxc, int *status)
{
    const int r = nux_mvls_rx_of_mx(s, k, idxc, status);
    if (r < 0 || s->model == 1)
        return r;
    const int c = idxc[s->mvs[k]->npar];
    if (c < 0 || c >= s->mvs[k]->dim) {
        set(status, 1);
        return -1;
    }
    return r + c;
}

/* ==================== declarations ==================== */

void nux_mvls_con_mxi(NUX_MVLS *s, int k, const int *idxc, int *status)
{
    set(status, 0);
    // Fixes one coordinate in model 0 but the whole point in model 1, where coordinates have no
    // unknown of their own. The value fixed is the one the control point has when rows are built.
    const int r = nux_mvls_rx_of_mxi(s, k, idxc, status);
    if (r >= 0)
        s->rmap[r] = -1;
}

void nux_mvls_con_mx(NUX_MVLS *s, int k, const int *idx, int *status)
{
    set(status, 0);
    if (nux_mvls_Pwx_of_mx(s, k, idx, status) < 0)
        return;
    fix_point(s, k, idx, -1);
}

// Undoes a fixing by returning the point to the free state. It replaces whatever state was there,
// including a tie, so ties are declared after it. Like all declarations it belongs before
// nux_mvls_fix.
void nux_mvls_var_mx(NUX_MVLS *s, int k, const int *idx, int *status)
{
    set(status, 0);
    if (nux_mvls_Pwx_of_mx(s, k, idx, status) < 0)
        return;
    fix_point(s, k, idx, -2);
}

void nux_mvls_con_mvs(NUX_MVLS *s, int k, int *status)
{
    set(status, 0);
    if (!s || k < 0 || k >= s->nob) {
        set(status, 1);
        return;
    }
    for (int r = 0; r < s->nrx_ob[k]; ++r)
        s->rmap[s->rx0_ob[k] + r] = -1;
}

void nux_mvls_con_bs_bnd(NUX_MVLS *s, int k, int a, int b, int *status)
{
    set(status, 0);
    if (!s || k < 0 || k >= s->nob)
        return;
    // Fixes the first a and the last b control points. When the two groups meet or overlap, the
    // whole object is fixed, which also keeps ncp - b from going below zero.
    const int ncp = s->mvs[k]->ncp[0];
    if (a + b >= ncp) {
        nux_mvls_con_mvs(s, k, status);
        return;
    }
    for (int i = 0; i < a; ++i)
        fix_point(s, k, &i, -1);
    for (int i = ncp - b; i < ncp; ++i)
        fix_point(s, k, &i, -1);
}

void nux_mvls_con_srf_bnd_1(NUX_MVLS *s, int k, int a, int b, int c, int d, int *status)
{
    set(status, 0);
    if (!s || k < 0 || k >= s->nob || s->mvs[k]->npar != 2) {
        set(status, 1);
        return;
    }
    // Margins are a points at v start, b at u end, c at v end and d at u start. The four strips do
    // not overlap: on a 5 by 6 net with margins of 1 they fix 5 + 5 + 4 + 4 = 18 points and leave
    // the inner 3 by 4. Margins that meet fix everything.
    const int ncpu = s->mvs[k]->ncp[0], ncpv = s->mvs[k]->ncp[1];
    if (a + c >= ncpv || b + d >= ncpu) {
        nux_mvls_con_mvs(s, k, status);
        return;
    }
    int idx[2];
    for (idx[0] = 0; idx[0] < ncpu; ++idx[0])
        for (idx[1] = 0; idx[1] < a; ++idx[1])
            fix_point(s, k, idx, -1);
    for (idx[0] = ncpu - b; idx[0] < ncpu; ++idx[0])
        for (idx[1] = a; idx[1] < ncpv; ++idx[1])
            fix_point(s, k, idx, -1);
    for (idx[0] = 0; idx[0] < ncpu - b; ++idx[0])
        for (idx[1] = ncpv - c; idx[1] < ncpv; ++idx[1])
            fix_point(s, k, idx, -1);
    for (idx[0] = 0; idx[0] < d; ++idx[0])
        for (idx[1] = a; idx[1] < ncpv - c; ++idx[1])
            fix_point(s, k, idx, -1);
}

void nux_mvls_con_srf_bnd(NUX_MVLS *s, int k, int *status)
{
    nux_mvls_con_srf_bnd_1(s, k, 1, 1, 1, 1, status);
}

// Advances the active indices like an odometer, the last one fastest, and returns 0 once all have
// wrapped to 0. The inactive index keeps its value, so the walk stays on one layer of the net.
int nux_mx_face_it(int p, const int *limits, int *idx, const int *active)
{
    for (int i = p - 1; i >= 0; --i) {
        if (!active[i])
            continue;
        if (++idx[i] < limits[i])
            return 1;
        idx[i] = 0;
    }
    return 0;
}

void nux_mvls_con_bnd(NUX_MVLS *s, int k, const int *counts, int /*ignored*/, int *status)
{
    set(status, 0);
    if (!s || k < 0 || k >= s->nob || !counts) {
        set(status, 1);
        return;
    }
    const NUX_MVS *map = s->mvs[k];
    const int p = map->npar;
    Buf<int, 16> idx((size_t)p), active((size_t)p);
    // Fixes counts[i] layers at both ends of direction i, for any number of parameters. Layers of
    // different directions cross at corners and edges, where points are fixed twice with the same
    // result. A count above the layer number is cut off.
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < p; ++i)
            for (int j = 0; j < counts[i] && j < map->ncp[i]; ++j) {
                for (int q = 0; q < p; ++q) {
                    idx[(size_t)q] = 0;
                    active[(size_t)q] = q != i;
                }
                idx[(size_t)i] = side == 0 ? j : map->ncp[i] - j - 1;
                do
                    fix_point(s, k, idx.p, -1);
                while (nux_mx_face_it(p, map->ncp, idx.p, active.p));
            }
}

void nux_mvs_cv_rank(const NUX_MVS *map, double t, int ord, int b, NUX_CV_RANK *out, int d,
                     int *status)
{
    set(status, 0);
    if (!map || d < 0 || d >= map->npar || b <= 0) {
        set(status, -2);
        return;
    }
    const int m = map->deg[d];
    double tt = t;
    // Wrapping is off here, so t has to lie in the domain even for periodic maps. The indices
    // reported below are those of the span found.
    const int s = find_span(map, d, &tt, ord, false);
    Buf<double, 32> N((size_t)m + 1);
    nux_basis_eval_nth(&map->kn[d][s], m, tt, N.p, ord < 0 ? -ord : ord);
    int j = 0, i = m;
    while (j <= m && N[(size_t)j] < 1e-10)
        ++j;
    while (i >= 0 && N[(size_t)i] < 1e-10)
        --i;
    // Keeps the b neighbouring control points with the most influence by dropping the weaker end
    // until b remain. Values 0.02, 0.45, 0.5, 0.03 with b = 2 lose the first, then the last, and
    // leave the middle two. Equal ends drop the right one.
    while (i - j >= b) {
        if (N[(size_t)j] < N[(size_t)i])
            ++j;
        else
            --i;
    }
    if (i < j) {
        set(status, -1);
        return;
    }
    int p = j;
    for (int q = j; q <= i; ++q)
        if (N[(size_t)q] > N[(size_t)p])
            p = q;
    // Results are control point indices, not positions in N. Status 1 then says that fewer than b
    // points have a value above the threshold; the result is still filled in.
    if (out) {
        out->first = s + j;
        out->largest = s + p;
        out->last = s + i;
    }
    set(status, i - j + 1 < b ? 1 : 0);
}

// Frees the control points that act most on the curve at t, usually after the rest has been fixed,
// and returns how many there are. Fewer than b is accepted; 0 means that none was found or the
// index k was wrong.
int nux_mvls_var_bs_t(NUX_MVLS *s, int k, int ord, double t, int b)
{
    if (!s || k < 0 || k >= s->nob)
        return 0;
    NUX_CV_RANK r = {0, 0, 0};
    int st = 0;
    nux_mvs_cv_rank(s->mvs[k], t, ord, b, &r, 0, &st);
    if (st < 0)
        return 0;
    for (int i = r.first; i <= r.last; ++i)
        nux_mvls_var_mx(s, k, &i, &st);
    return r.last - r.first + 1;
}

void nux_mvls_eq_mxi(NUX_MVLS *s, int ka, const int *idxa, int kb, const int *idxb, int *status)
{
    set(status, 0);
    int st = 0;
    const int p = nux_mvls_rx_of_mxi(s, ka, idxa, &st);
    const int q2 = st ? -1 : nux_mvls_rx_of_mxi(s, kb, idxb, &st);
    if (st || p < 0 || q2 < 0) {
        set(status, 1);
        return;
    }
    if (p == q2)
        return;
    // A tie is stored at the higher index and points to the lower one. nux_mvls_fix numbers
    // upwards and relies on this: the target has its column by the time the tie is reached.
    const int i = p < q2 ? p : q2, j = p < q2 ? q2 : p;
    int *rm = s->rmap;
    const int si = rm[i], sj = rm[j];
    auto copy = [&](int from, int to) {
        const double *a = raw_value(s, from);
        double *b = raw_value(s, to);
        for (int c = 0; c < s->vdim; ++c)
            b[c] = a[c];
    };
    // If one side is fixed, its value is copied to the free side, which becomes fixed too. If both
    // are free, the higher points to the lower; a lower one that is itself tied passes on its own
    // target, so after tying 3 with 8, tying 8 with 10 stores 3 for unknown 10. Pairs that cannot
    // be joined this way change nothing and give a negative status.
    if (si == -2) {
        if (sj == -2)
            rm[j] = i;
        else if (sj == -1) {
            copy(j, i);
            rm[i] = -1;
        } else if (sj >= 0)
            set(status, -1);
        else
            rm[i] = sj;
    } else if (si == -1) {
        if (sj == -2) {
            copy(i, j);
            rm[j] = -1;
        } else if (sj == -1)
            set(status, -2);
        else
            set(status, -3);
    } else {
        if (sj == -2)
            rm[j] = si;
        else if (sj == -1)
            set(status, -5);
        else
            set(status, -6);
    }
}

void nux_mvls_eq_wrap_bnd(NUX_MVLS *s, int k, int d, int a, int *status)
{
    set(status, 0);
    if (!s || k < 0 || k >= s->nob || d < 0 || d >= s->mvs[k]->npar) {
        set(status, 1);
        return;
    }
    const NUX_MVS *map = s->mvs[k];
    // At most deg[d] layers can be shared, since ncp - nsp is the degree. More would tie control
    // points that a periodic spline needs to keep apart.
    if (map->ncp[d] - a < map->nsp[d] || a < 0) {
        set(status, 1);
        return;
    }
    const int p = map->npar;
    Buf<int, 16> ia((size_t)p), ib((size_t)p);
    // Ties layer kk to layer kk + ncp - a. A periodic cubic with 5 spans has 8 points, and with a
    // = 3 layers 0, 1, 2 are tied to 5, 6, 7. With a = 1 just the first and last layers meet,
    // which closes the shape without asking for smoothness.
    for (int kk = 0; kk < a; ++kk) {
        for (int i = 0; i < p; ++i)
            ia[(size_t)i] = 0;
        ia[(size_t)d] = kk;
        do {
            for (int i = 0; i < p; ++i)
                ib[(size_t)i] = ia[(size_t)i];
            ib[(size_t)d] = kk + map->ncp[d] - a;
            eq_points(s, k, ia.p, ib.p, status);
        } while (step_first_fastest(map, ia.p, d));
    }
}

void nux_mvls_eq_per(NUX_MVLS *s, int k, int d, int *status)
{
    if (!s || k < 0 || k >= s->nob || d < 0 || d >= s->mvs[k]->npar) {
        set(status, 1);
        return;
    }
    nux_mvls_eq_wrap_bnd(s, k, d, s->mvs[k]->deg[d], status);
}

void nux_mvls_eq_face(NUX_MVLS *s, int k, int d, int side, int *status)
{
    set(status, 0);
    if (!s || k < 0 || k >= s->nob || d < 0 || d >= s->mvs[k]->npar) {
        set(status, 1);
        return;
    }
    const NUX_MVS *map = s->mvs[k];
    const int p = map->npar;
    // Collapses one face to a point, as at a pole. ia stays on the first point of the face while
    // ib has to run over it; a side above 0 selects the last layer of direction d, other values
    // the first.
    const int e = side > 0 ? map->ncp[d] - 1 : 0;
    Buf<int, 16> ia((size_t)p), ib((size_t)p);
    for (int i = 0; i < p; ++i)
        ia[(size_t)i] = ib[(size_t)i] = 0;
    ia[(size_t)d] = ib[(size_t)d] = e;
    do
        eq_points(s, k, ia.p, ib.p, status);
    while (step_first_fastest(map, ia.p, d));
}

void nux_mvls_eq_srf_form_pole(NUX_MVLS *s, int k, int *status)
{
    set(status, 0);
    if (!s || k < 0 || k >= s->nob || !s->mvs[k]->ob ||
        nux_id_object(s->mvs[k]->ob) != NUX_SURFACE_ID) {
        set(status, 1);
        return;
    }
    const NUX_SURFACE *S = static_cast<const NUX_SURFACE *>(s->mvs[k]->ob);
    // Form 1 shares one layer and form 2 as many as the degree. The pole values work as a pair of
    // flags: 1 for the start, 2 for the end, 3 for both. These ties have to be declared before
    // nux_mvls_fix to have an effect.
    if (S->formu == 1)
        nux_mvls_eq_wrap_bnd(s, k, 0, 1, status);
    else if (S->formu == 2)
        nux_mvls_eq_per(s, k, 0, status);
    if (S->formv == 1)
        nux_mvls_eq_wrap_bnd(s, k, 1, 1, status);
    else if (S->formv == 2)
        nux_mvls_eq_per(s, k, 1, status);
    if (S->poleu == 1 || S->poleu == 3)
        nux_mvls_eq_face(s, k, 0, 0, status);
    if (S->poleu == 2 || S->poleu == 3)
        nux_mvls_eq_face(s, k, 0, 1, status);
    if (S->polev == 1 || S->polev == 3)
        nux_mvls_eq_face(s, k, 1, 0, status);
    if (S->polev == 2 || S->polev == 3)
        nux_mvls_eq_face(s, k, 1, 1, status);
}

/* ==================== numbering ==================== */

void nux_mvls_fix(NUX_MVLS *s, int *status)
{
    set(status, 0);
    if (!s) {
        set(status, 1);
        return;
    }
    // Turns declarations into column numbers in the same array. Going upwards, each -2 takes the
    // next column and each tie copies the result of its target. States -2, -1, 0, -2 become 0, -1,
    // 0, 1. Since a column looks like a tie, this pass expects a map that has not been numbered
    // yet.
    int nfree = 0;
    for (int r = 0; r < s->nrx; ++r) {
        const int v = s->rmap[r];
        if (v == -2) {
            s->rmap[r] = nfree++;
        } else if (v >= 0) {
            if (v >= r) {
                set(status, 1);
                return;
            }
            s->rmap[r] = s->rmap[v];
        }
    }
    s->nfree = nfree;
    nux_lseq_db(&s->lseq, nullptr);
    if (nfree == 0) {
        set(status, 1);
        return;
    }
    NUX_LSEQ *q = alloc_zero<NUX_LSEQ>(1);
    drop_entry_cache(q);
    q->vdim = s->vdim;
    // There is room for nfree normal rows and as many hard rows, the most that can be independent.
    // Up to 25 unknowns, 50 rows, the matrix uses form 7; larger ones start in the sparse form.
    q->maxrows = 2 * nfree;
    q->nfr = q->rows = nfree;
    q->A = nux_smat_bld(q->maxrows, q->maxrows <= 50 ? 7 : 1);
    q->A->size = nfree;
    q->rhs = alloc<double *>((size_t)q->maxrows);
    double *blk = alloc_zero<double>((size_t)q->maxrows * (size_t)q->vdim);
    for (int i = 0; i < q->maxrows; ++i)
        q->rhs[i] = blk + (size_t)i * q->vdim;
    q->slot = alloc<int>((size_t)nfree);
    for (int i = 0; i < nfree; ++i)
        q->slot[i] = -1;
    q->col = alloc_zero<int>((size_t)nfree);
    q->coef = alloc_zero<double>((size_t)nfree);
    q->crhs = alloc_zero<double>((size_t)q->vdim);
    s->lseq = q;
    // The symbol tables come after s->lseq is set, because nux_mvls_sym works on it. nux_lseq_zero
    // comes last and puts all matrices into the form that rows are added in.
    if (s->nsym > 0)
        nux_mvls_sym(s, nullptr);
    nux_lseq_zero(q, nullptr);
}

void nux_mvls_sym(NUX_MVLS *s, int *status)
{
    set(status, 0);
    if (!s || !s->lseq) {
        set(status, 1);
        return;
    }
    NUX_LSEQ *q = s->lseq;
    // An existing symbol row means the tables are already there, and a second call is refused with
    // status 1. They are made when nsym was set before nux_mvls_fix, or by calling this
    // afterwards.
    if (q->srow) {
        set(status, 1);
        return;
    }
    const int cols = s->nsym > q->maxrows ? s->nsym : q->maxrows;
    q->S = nux_smat_bld(cols, 1);
    q->S->size = q->maxrows;
    q->srow = nux_smat_bld(s->nsym > 1 ? s->nsym : 1, 2);
    q->srow->grow = 25;
    q->srow->size = 1;
}

/* ==================== rows ==================== */

void nux_mvls_peq_mxi(NUX_MVLS *s, double c, int k, const int *idxc, int *status)
{
    set(status, 0);
    const int r = nux_mvls_rx_of_mxi(s, k, idxc, status);
    if (r >= 0 && s->lseq)
        add_coef(s, c, r);
}

void nux_mvls_peq_V_dot_mx(NUX_MVLS *s, double x, const double *V, int k, const int *idx,
                           int *status)
{
    set(status, 0);
    const int r = nux_mvls_rx_of_mx(s, k, idx, status);
    if (r < 0 || !s->lseq)
        return;
    // In model 1 an unknown covers the whole point and takes one coefficient, so V[0] alone is
    // read. In model 0 the row is the dot product of V with the point, spread over its dim
    // unknowns.
    if (s->model == 1) {
        add_coef(s, x * V[0], r);
        return;
    }
    for (int c = 0; c < map_dim(s, k); ++c)
        add_coef(s, x * V[c], r + c);
}

void nux_mvls_peq_c0(NUX_MVLS *s, double value)
{
    // The right side stands across the equals sign from the unknowns. A known value is thus added
    // as it is, while add_coef subtracts fixed control points.
    if (s && s->lseq)
        s->lseq->crhs[0] += value;
}

void nux_mvls_peq_c1(NUX_MVLS *s, const double *V)
{
    if (!s || !s->lseq || !V)
        return;
    for (int c = 0; c < s->lseq->vdim; ++c)
        s->lseq->crhs[c] += V[c];
}

void nux_mvls_peq_dPi(NUX_MVLS *s, double x, int k, const double *t, const int *ord, int c,
                      int *status)
{
    set(status, 0);
    if (!s || !s->lseq || k < 0 || k >= s->nob || !t || !ord) {
        set(status, 1);
        return;
    }
    const NUX_MVS *map = s->mvs[k];
    const int p = map->npar;
    const int dim = map->dim;
    const int rx0 = s->rx0_ob[k];
    // Turns a point number into an unknown. c matters in model 0 alone, where a row concerns one
    // coordinate; a condition on a whole point takes one row per coordinate there and a single row
    // in model 1.
    auto raw = [&](int f) { return s->model == 1 ? rx0 + f : rx0 + f * dim + c; };
    if (p == 1) {
        const int m = map->deg[0];
        const int K = ord[0] < 0 ? -ord[0] : ord[0];
        double tt = t[0];
        const int sp = find_span(map, 0, &tt, ord[0], true);
        Buf<double, 32> N((size_t)m + 1);
        if (map->rat) {
            const size_t w = (size_t)m + 1;
            // The table holds K + 1 rows of plain basis derivatives followed by K + 1 rational
            // ones, each m + 1 long. For K = 1 and m = 3 that is 16 doubles with the rational part
            // starting at 8. Weights are read from the control points as they stand and act as
            // constants in the row.
            Buf<double, 256> tab(2 * w * ((size_t)K + 1));
            Buf<double *, 32> rows((size_t)K + 1), rrows((size_t)K + 1);
            Buf<double, 32> wt(w);
            for (int i = 0; i <= K; ++i) {
                rows[(size_t)i] = tab.p + (size_t)i * w;
                rrows[(size_t)i] = tab.p + ((size_t)K + 1 + i) * w;
            }
            for (int i = 0; i <= m; ++i)
                wt[(size_t)i] = map->Pw[sp + i][dim];
            nux_basis_eval_1(&map->kn[0][sp], m, tt, rows.p, K);
            nux_basis_to_rat_1(m, rows.p, K, wt.p, rrows.p);
            for (int i = 0; i <= m; ++i)
                N[(size_t)i] = rrows[(size_t)K][i];
        } else {
            nux_basis_eval_nth(&map->kn[0][sp], m, tt, N.p, K);
        }
        for (int i = 0; i <= m; ++i)
            add_coef(s, x * N[(size_t)i], raw(sp + i));
        return;
    }
    // This branch serves surfaces. Two-parameter maps without an object go to the general product
    // below, which handles any number of directions but no weights.
    if (p == 2 && map->ob) {
        if (x == 0.0)
            return;
        const int mu = map->deg[0], mv = map->deg[1];
        double u = t[0], v = t[1];
        const int su = find_span(map, 0, &u, ord[0], true);
        const int sv = find_span(map, 1, &v, ord[1], true);
        const int ku = ord[0] < 0 ? -ord[0] : ord[0], kv = ord[1] < 0 ? -ord[1] : ord[1];
        const int ncv = map->ncp[1];
        if (map->rat) {
            const size_t nw = ((size_t)mu + 1) * ((size_t)mv + 1);
            Buf<double, 256> wb(nw), ob(nw);
            Buf<double *, 32> wr((size_t)mu + 1), orow((size_t)mu + 1);
            for (int i = 0; i <= mu; ++i) {
                wr[(size_t)i] = wb.p + (size_t)i * (mv + 1);
                orow[(size_t)i] = ob.p + (size_t)i * (mv + 1);
                for (int j = 0; j <= mv; ++j)
                    wr[(size_t)i][j] = map->Pw[(size_t)(su + i) * ncv + sv + j][dim];
            }
            nux_rbasis_eval2_mnth(&map->kn[0][su], &map->kn[1][sv], wr.p, mu, mv, u, v, orow.p,
                                  ku, kv);
            for (int i = 0; i <= mu; ++i)
                for (int j = 0; j <= mv; ++j)
                    add_coef(s, x * orow[(size_t)i][j], raw((su + i) * ncv + sv + j));
            return;
        }
        Buf<double, 32> Nu((size_t)mu + 1), Nv((size_t)mv + 1);
        nux_basis_eval_nth(&map->kn[0][su], mu, u, Nu.p, ku);
        nux_basis_eval_nth(&map->kn[1][sv], mv, v, Nv.p, kv);
        for (int i = 0; i <= mu; ++i) {
            if (Nu[(size_t)i] == 0.0)
                continue;
            for (int j = 0; j <= mv; ++j)
                if (Nv[(size_t)j] != 0.0)
                    add_coef(s, x * Nu[(size_t)i] * Nv[(size_t)j], raw((su + i) * ncv + sv + j));
        }
        return;
    }
    /* generic tensor product (free-standing maps, non-rational) */
    Buf<int, 16> sp((size_t)p), it((size_t)p), off((size_t)p + 1);
    Buf<double, 64> B(basis_offsets(map, off.p));
    tensor_basis(map, t, ord, off.p, sp.p, it.p, B.p);
    // Each pass takes one combination of basis functions: v is x times their product and f the
    // number of the control point. The index walk below runs the last direction fastest and ends
    // when all have wrapped.
    for (;;) {
        double v = x;
        int f = 0;
        for (int d = 0; d < p; ++d) {
            v *= B[(size_t)off[(size_t)d] + it[(size_t)d]];
            f = f * map->ncp[d] + sp[(size_t)d] + it[(size_t)d];
        }
        add_coef(s, v, raw(f));
        int d = p - 1;
        for (; d >= 0; --d) {
            if (++it[(size_t)d] <= map->deg[d])
                break;
            it[(size_t)d] = 0;
        }
        if (d < 0)
            break;
    }
}

void nux_lseq_clear_cond(NUX_LSEQ *q, int *status)
{
    set(status, 0);
    if (q)
        clear_row(q);
}

namespace {

/* Steps 1, 2 and 4 of a submission: the kept entries compacted to the
 * front; 0 when there are some, else the empty-row status. */
int keep_entries(NUX_LSEQ *q, int *kept)
{
    // The slots are given back here, before compacting, because afterwards the list no longer
    // names the dropped columns and clear_row could not reset them.
    for (int p = 0; p < q->nent; ++p)
        q->slot[q->col[p]] = -1;
    const double e = NUX_tol_mach;
    const double tol =
        (nux_v_len1(q->coef, q->nent) + nux_v_len1(q->crhs, q->vdim) / (100.0 * q->vdim) + e) *
        100.0 * e;
    int n = 0;
    for (int p = 0; p < q->nent; ++p) {
        if (std::fabs(q->coef[p]) > tol) {
            const double c = q->coef[p];
            const int u = q->col[p];
            // Zeroing before storing matters: while nothing has been dropped yet, n equals p, and
            // the other order would erase the entry just kept.
            q->coef[p] = 0.0;
            q->coef[n] = c;
            q->col[n] = u;
            ++n;
        } else {
            q->coef[p] = 0.0;
        }
    }
    if (q->srow)
        nux_smat_form(q->srow, 1);
    *kept = n;
    if (n == 0)
        return nux_v_len1(q->crhs, q->vdim) > e ? 2 : 1;
    return 0;
}

void finish_row(NUX_LSEQ *q, int kept)
{
    // After compacting, positions from kept on are already zero, so clearing the first kept
    // entries leaves the whole buffer empty for the next row.
    q->nent = kept;
    clear_row(q);
}

} // namespace

void nux_lseq_submit_hc(NUX_LSEQ *q, int *status)
{
    set(status, 0);
    if (!q)
        return;
    // Adds the current row as an equation to be met exactly. An empty row with zero right side
    // gives status 1 and is harmless; one that contradicts itself, or one without room, counts as
    // refused and makes the later solve fail. The row buffer is cleared in each case.
    int kept = 0;
    int st = keep_entries(q, &kept);
    if (st == 0) {
        if (q->rows < q->maxrows) {
            const int r = q->rows;
            for (int p = 0; p < kept; ++p)
                *nux_smat_dp(q->A, r, q->col[p]) = q->coef[p];
            q->rows++;
            q->A->size = q->rows;
            nux_V_copy(q->crhs, q->rhs[r], q->vdim);
            if (q->S && q->srow)
                nux_smat_copy_row(q->srow, 0, q->S, r);
        } else {
            st = 3;
        }
    }
    finish_row(q, kept);
    if (st == 2 || st == 3)
        q->refused++;
    if (nux_check_abort())
        st = 911;
    set(status, st);
}

void nux_lseq_submit_sc(NUX_LSEQ *q, double w, int *status)
{
    set(status, 0);
    if (!q)
        return;
    int kept = 0;
    int st = keep_entries(q, &kept);
    if (st == 0) {
        /* Rows of a curve touch a handful of unknowns, all distinct, so
         * an insertion sort gives the heap sort's order without its cost. */
        int small[16];
        int *ord = small;
        if (kept <= 16) {
            // ord lists positions, not columns. Columns 7, 2, 5 give ord = 1, 2, 0. The sorted
            // order makes ui at least as large as the other column in every pair, so just the
            // lower triangle is written, which is what the mirroring in solve expects.
            for (int a = 0; a < kept; ++a) {
                int b = a;
                for (; b > 0 && q->col[ord[b - 1]] > q->col[a]; --b)
                    ord[b] = ord[b - 1];
                ord[b] = a;
            }
        } else {
            ord = order_scratch(kept);
            nux_heap_sort_ik(q->col, ord, kept);
        }
        for (int a = 0; a < kept; ++a) {
            const int pi = ord[a];
            const int ui = q->col[pi];
            const double g = 2.0 * w * q->coef[pi];
            for (int b = 0; b <= a; ++b) {
                const int pj = ord[b];
                *nux_smat_dp(q->A, ui, q->col[pj]) += g * q->coef[pj];
            }
            for (int c = 0; c < q->vdim; ++c)
                q->rhs[ui][c] += g * q->crhs[c];
            // The sensitivity part gets the same factor as the right side, so S keeps describing
            // how the right sides depend on the symbols.
            if (q->S && q->srow)
                nux_smat_peq2_ij(g, q->srow, 0, q->S, ui);
        }
    }
    finish_row(q, kept);
    if (++g_soft_count % 100 == 0 && nux_check_abort())
        st = 911;
    set(status, st);
}

void nux_mvls_submit_hc(NUX_MVLS *s, int *status)
{
    if (!s || !s->lseq) {
        set(status, 1);
        return;
    }
    nux_lseq_submit_hc(s->lseq, status);
}

void nux_mvls_submit_sc(NUX_MVLS *s, double w, int *status)
{
    if (!s || !s->lseq) {
        set(status, 1);
        return;
    }
    nux_lseq_submit_sc(s->lseq, w, status);
}

void nux_lseq_zero(NUX_LSEQ *q, int *status)
{
    set(status, 0);
    if (!q)
        return;
    // Forgets all rows but keeps numbering and memory, so a system with the same unknowns can be
    // filled and solved again. Hard rows start anew after the normal block.
    q->rows = q->nfr;
    q->refused = 0;
    drop_entry_cache(q);
    if (q->A) {
        nux_smat_zero(q->A);
        // A solve leaves a sparse matrix in form 1; form 2 is the one used for adding entries. The
        // small matrix in form 7 keeps its form.
        if (q->A->form == 1)
            q->A->form = 2;
        q->A->size = q->nfr;
    }
    if (q->rhs)
        for (int i = 0; i < q->maxrows; ++i)
            for (int c = 0; c < q->vdim; ++c)
                q->rhs[i][c] = 0.0;
    if (q->S) {
        nux_smat_zero(q->S);
        q->S->form = 1;
    }
    clear_row(q);
}

void nux_mvls_zero(NUX_MVLS *s, int *status)
{
    set(status, 0);
    if (s)
        nux_lseq_zero(s->lseq, status);
}

void nux_mvls_solve(NUX_MVLS *s, int *status) { solve(s, status, true); }

void nux_mvls_solve_nopivot(NUX_MVLS *s, int *status) { solve(s, status, false); }

/* ==================== free-standing maps ==================== */

NUX_MVS *nux_mvs_of_npar_spline(int p, const int *m, const int *n, int dim, int *status)
{
    set(status, 0);
    // Builds a map without an object that owns its coordinates, all zero at first. Every direction
    // needs degree and span count of at least 1.
    if (p < 1 || !m || !n || dim < 1) {
        set(status, 1);
        return nullptr;
    }
    for (int i = 0; i < p; ++i)
        if (m[i] < 1 || n[i] < 1) {
            set(status, 1);
            return nullptr;
        }
    NUX_MVS *map = alloc_zero<NUX_MVS>(1);
    alloc_map_arrays(map, p);
    map->dim = dim;
    for (int i = 0; i < p; ++i) {
        map->deg[i] = m[i];
        map->nsp[i] = n[i];
        map->ncp[i] = n[i] + m[i];
        double *kn = new_knots(m[i], n[i]);
        // Spans have length 1, and both end knots are repeated m times, so the map reaches its
        // corner control points. For m = 3 and n = 2 the knots are 0, 0, 0, 1, 2, 2, 2.
        for (int j = 1 - m[i]; j <= n[i] + m[i] - 1; ++j)
            kn[j] = j <= 0 ? 0.0 : (j >= n[i] ? (double)n[i] : (double)j);
        map->kn[i] = kn;
    }
    const size_t num = (size_t)nux_mvs_num_Pw(map);
    map->Pw = alloc<double *>(num);
    double *blk = alloc_zero<double>(num * (size_t)dim);
    for (size_t f = 0; f < num; ++f)
        map->Pw[f] = blk + f * (size_t)dim;
    return map;
}

NUX_MVS *nux_mvs_copy(const NUX_MVS *src, NUX_MVS *dst)
{
    if (!src)
        return nullptr;
    // A given target must agree in directions, dimension, degrees and spans, or null is returned
    // and it stays unchanged. Without one a free-standing map is made, which the caller owns.
    // Knots and the first dim coordinates are copied; the link to an object and the period flags
    // are not.
    if (dst) {
        if (dst->npar != src->npar || dst->dim != src->dim)
            return nullptr;
        for (int i = 0; i < src->npar; ++i)
            if (dst->deg[i] != src->deg[i] || dst->nsp[i] != src->nsp[i])
                return nullptr;
    } else {
        int st = 0;
        dst = nux_mvs_of_npar_spline(src->npar, src->deg, src->nsp, src->dim, &st);
        if (!dst)
            return nullptr;
    }
    for (int i = 0; i < src->npar; ++i) {
        const int m = src->deg[i];
        for (int j = 1 - m; j <= src->nsp[i] + m - 1; ++j)
            dst->kn[i][j] = src->kn[i][j];
    }
    const int num = nux_mvs_num_Pw(src);
    for (int f = 0; f < num; ++f)
        for (int c = 0; c < src->dim; ++c)
            dst->Pw[f][c] = src->Pw[f][c];
    return dst;
}

void nux_set_mvs_ident(NUX_MVS *map)
{
    if (!map)
        return;
    const int lim = map->npar < map->dim ? map->npar : map->dim;
    each_point(map, [&](const int *idx) {
        int f = 0;
        for (int d = 0; d < map->npar; ++d)
            f = f * map->ncp[d] + idx[d];
        for (int k = 0; k < lim; ++k) {
            // The mean of the m knots that follow the start of basis function i is the coefficient
            // that makes a spline reproduce its parameter. With knots 0, 0, 0, 1, 2, 2, 2 and m =
            // 3 the points are 0, 1/3, 1, 5/3, 2. Coordinates past the number of parameters are
            // left alone.
            const int m = map->deg[k], i = idx[k];
            double g = 0.0;
            for (int j = i - m + 1; j <= i; ++j)
                g += map->kn[k][j];
            map->Pw[f][k] = g / m;
        }
    });
}

void nux_mvls_eval_mvs(const NUX_MVS *map, const double *t, const int *ord, double *out,
                       int *status)
{
    set(status, 0);
    if (!map || !t || !ord || !out) {
        set(status, 1);
        return;
    }
    const int p = map->npar, dim = map->dim;
    // Evaluates the plain tensor product without weights. ord holds one order per direction, and a
    // negative one takes the derivative from the left; out receives dim values.
    Buf<int, 16> sp((size_t)p), it((size_t)p), off((size_t)p);
    Buf<double, 64> B(basis_offsets(map, off.p));
    tensor_basis(map, t, ord, off.p, sp.p, it.p, B.p);
    for (int c = 0; c < dim; ++c)
        out[c] = 0.0;
    /* Sum of basis products times control points; the nesting of the
     * description gives the same sums. */
    for (;;) {
        double v = 1.0;
        int f = 0;
        for (int d = 0; d < p; ++d) {
            v *= B[(size_t)off[(size_t)d] + it[(size_t)d]];
            f = f * map->ncp[d] + sp[(size_t)d] + it[(size_t)d];
        }
        if (v != 0.0)
            for (int c = 0; c < dim; ++c)
                out[c] += v * map->Pw[f][c];
        int d = p - 1;
        for (; d >= 0; --d) {
            if (++it[(size_t)d] <= map->deg[d])
                break;
            it[(size_t)d] = 0;
        }
        if (d < 0)
            break;
    }
}

void nux_mvs_eval_D1_dir(const NUX_MVS *map, const double *t, const double *e, double *out)
{
    if (!map || !t || !e || !out)
        return;
    const int p = map->npar, dim = map->dim;
    Buf<int, 16> ord((size_t)p);
    Buf<double, 16> part((size_t)dim);
    for (int c = 0; c < dim; ++c)
        out[c] = 0.0;
    // The directional derivative is the sum of the first partial derivatives, each times the
    // matching component of e. e is not normalized, so its length scales the result. out is
    // written while t and e are still read, so it must not overlap them.
    for (int i = 0; i < p; ++i) {
        for (int d = 0; d < p; ++d)
            ord[(size_t)d] = d == i ? 1 : 0;
        int st = 0;
        nux_mvls_eval_mvs(map, t, ord.p, part.p, &st);
        for (int c = 0; c < dim; ++c)
            out[c] += e[i] * part[(size_t)c];
    }
}
