/* Sensitivity solves and modification records of constrained least-squares
 * systems. */
#include "NurbsKernel/C/surfaces/nux_lssens.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_smat.h"
#include "NurbsKernel/C/objects/nux_types.h"

using nuxfit::alloc;
using nuxfit::alloc_zero;
using nuxfit::release;

namespace {

inline void lssens_set(int *status, int v)
{
    if (status)
        *status = v;
}

/* Live shape of a system object, compared with the one taken at the solve. */
NUX_MVLS_MOD_OB lssens_shape(const NUX_MVS *map)
{
    NUX_MVLS_MOD_OB f{};
    f.ob = map->ob;
    f.npar = map->npar;
    // A record without an object keeps only ob and npar, with zeros elsewhere; lssens_same_shape
    // accepts such a record at once.
    if (!map->ob)
        return f;
    if (map->npar == 1) {
        const NUX_SPLINE *bs = static_cast<const NUX_SPLINE *>(map->ob);
        f.deg[0] = bs->m;
        f.nsp[0] = bs->n;
        f.node0 = bs->node0;
        f.noden = bs->noden;
        f.pw0 = bs->node0 ? bs->node0->Pw : nullptr;
        f.pwn = bs->noden ? bs->noden->Pw : nullptr;
    } else if (map->npar == 2) {
        const NUX_SURFACE *S = static_cast<const NUX_SURFACE *>(map->ob);
        f.deg[0] = S->mu;
        f.deg[1] = S->mv;
        f.nsp[0] = S->nu;
        f.nsp[1] = S->nv;
        f.node0 = S->node0;
        f.noden = S->noden;
        f.pw0 = S->node0 ? S->node0->Pw : nullptr;
        f.pwn = S->noden ? S->noden->Pw : nullptr;
    }
    return f;
}

// Rebuilds the shape from the live object and compares it field by field. The recorded pointer is
// dereferenced here, so the object must still exist when a record is moved.
bool lssens_same_shape(const NUX_MVLS_MOD_OB &a)
{
    if (!a.ob)
        return true;
    NUX_MVS probe{};
    probe.ob = const_cast<void *>(a.ob);
    probe.npar = a.npar;
    const NUX_MVLS_MOD_OB b = lssens_shape(&probe);
    return a.deg[0] == b.deg[0] && a.deg[1] == b.deg[1] && a.nsp[0] == b.nsp[0] &&
           a.nsp[1] == b.nsp[1] && a.node0 == b.node0 && a.noden == b.noden &&
           a.pw0 == b.pw0 && a.pwn == b.pwn;
}

bool lssens_objects_intact(const NUX_MVLS_MOD *mod)
{
    for (int i = 0; i < mod->nob; ++i)
        if (!lssens_same_shape(mod->obs[i]))
            return false;
    return true;
}

/* First parameter (= first value) and width of group k; false when k names
 * no group. */
bool lssens_group(const NUX_MVLS_MOD *mod, int k, int *off, int *width)
{
    if (!mod || k < 0)
        return false;
    if (mod->ngrp > 0 && mod->gw && mod->goff) {
        if (k >= mod->ngrp)
            return false;
        *off = mod->goff[k];
        *width = mod->gw[k];
    } else if (mod->model == 1) {
        // One group per parameter, each holding w values: with w 3, group 2 starts at value 6.
        if (k >= mod->npar)
            return false;
        *off = k * mod->w;
        *width = mod->w;
    } else if (mod->model == 0) {
        // Here w consecutive parameters form a group, and it must fit whole. With w 3 and npar 7,
        // group 1 covers parameters 3 to 5, while group 2 would end at 8 and is refused. The
        // product is taken in long long so that a large k cannot overflow.
        if (mod->w <= 0 || (long long)k * mod->w + mod->w - 1 >= mod->npar)
            return false;
        *off = k * mod->w;
        *width = mod->w;
    } else {
        return false;
    }
    // A record fresh from the solve has nval 0, so a group of positive width is found only after
    // one of the init calls has allocated the values.
    return *off >= 0 && *width >= 0 && (long long)*off + *width <= mod->nval;
}

/* Entry of a move: a filled record, a vector and a valid group (status 1
 * otherwise); a record of no model moves nothing and reports nothing. */
bool lssens_move_entry(const NUX_MVLS_MOD *mod, int k, const double *vec, int *off, int *width,
                       int *status)
{
    lssens_set(status, 0);
    if (!mod || (mod->model != 0 && mod->model != 1))
        return false;
    if (!vec || !lssens_group(mod, k, off, width)) {
        lssens_set(status, 1);
        return false;
    }
    return true;
}

// The counts passed to release are those of the allocation, so ngrp is cleared last. With ngrp 0,
// lssens_group goes back to uniform groups of width w.
void lssens_free_groups(NUX_MVLS_MOD *mod)
{
    release(mod->gw, (size_t)mod->ngrp);
    release(mod->goff, (size_t)mod->ngrp);
    mod->ngrp = 0;
}

/* Declares raw unknowns r .. r + n - 1 as the next parameters. */
void lssens_declare(NUX_MVLS *s, int r, int n, int *status)
{
    // A negative index is taken as a failed lookup; nothing is declared and nsym stays as it was.
    if (r < 0) {
        lssens_set(status, 1);
        return;
    }
    // Parameter p is stored as -3 - p, which keeps it apart from free-unknown numbers (0 and up)
    // and from -1 and -2. With nsym 2 and n 3 the states become -5, -6, -7 and nsym ends at 5.
    for (int c = 0; c < n; ++c)
        s->rmap[r + c] = -3 - s->nsym++;
}

bool lssens_declarable(const NUX_MVLS *s, int k)
{
    /* after numbering the raw states are free-unknown numbers */
    return s && s->rmap && !s->lseq && k >= 0 && k < s->nob;
}

} // namespace

void nux_mvls_sym_mx(NUX_MVLS *s, int k, const int *idx, int *status)
{
    lssens_set(status, 0);
    if (!lssens_declarable(s, k)) {
        lssens_set(status, 1);
        return;
    }
    const int r = nux_mvls_rx_of_mx(s, k, idx, status);
    // In model 1 a raw unknown stands for a whole vector, so one parameter is enough; otherwise
    // each coordinate takes its own. lssens_declare never clears the status, so a code set by the
    // lookup survives.
    lssens_declare(s, r, s->model == 1 ? 1 : s->mvs[k]->dim, status);
}

void nux_mvls_sym_mxi(NUX_MVLS *s, int k, const int *idxc, int *status)
{
    lssens_set(status, 0);
    if (!lssens_declarable(s, k)) {
        lssens_set(status, 1);
        return;
    }
    const int r = nux_mvls_rx_of_mxi(s, k, idxc, status);
    lssens_declare(s, r, 1, status);
}

// Puts the term x times parameter k into the symbolic row. The term belongs to the left side of
// the equation and the row acts as a right side, hence the subtraction. Calls for the same k
// accumulate: 2 and then 0.5 change the entry by -2.5.
void nux_mvls_peq_sym(NUX_MVLS *s, double x, int k, int *status)
{
    lssens_set(status, 0);
    if (!s || !s->lseq || !s->lseq->srow || k < 0) {
        lssens_set(status, 1);
        return;
    }
    if (x == 0.0)
        return;
    double *e = nux_smat_dp(s->lseq->srow, 0, k);
    if (!e) {
        lssens_set(status, 1);
        return;
    }
    *e -= x;
}

// Solves for the values with all parameters at zero, writes them to the raw unknowns, then turns
// the solved S into lists of sensitivities and target addresses. *mod stays null on failure, and
// also on success when there are no parameters.
void nux_mvls_solve_sym(NUX_MVLS *s, NUX_MVLS_MOD **mod, int *status)
{
    lssens_set(status, 0);
    if (mod)
        *mod = nullptr;
    if (!s || !s->lseq || !s->lseq->A || !s->lseq->S || !mod || s->lseq->refused > 0) {
        lssens_set(status, 1);
        return;
    }
    NUX_LSEQ *q = s->lseq;
    NUX_SMAT *A = q->A;
    nux_smat_form(A, 1);
    nux_smat_tri_sym1(A);
    A->size = q->rows;
    int flag = 0;
    // Both right sides are solved in place: afterwards rhs holds the values and S the change of
    // each free unknown per unit of each parameter. A failure returns before any raw value is
    // written.
    nux_smat_slv_aux(A, q->rhs, q->vdim, q->S, &flag);
    if (flag) {
        lssens_set(status, 1);
        return;
    }
    for (int r = 0; r < s->nrx; ++r) {
        const int u = s->rmap[r];
        // Declared parameters start at 0, matching the zeroed values of a newly initialised
        // record. States -1 and -2 are left untouched.
        if (u >= 0 || u <= -3) {
            double *v = nuxfit::lsq_raw_value(s, r);
            for (int i = 0; i < q->vdim; ++i)
                v[i] = u >= 0 ? q->rhs[u][i] : 0.0;
        }
    }
    for (int k = 0; k < s->nob; ++k) {
        NUX_MVS *map = s->mvs[k];
        if (map->ob && (map->npar == 1 || map->npar == 2))
            nux_boxdel(map->ob);
    }

    NUX_SMAT *S = q->S;
    nux_smat_form(S, 1);
    const int nfree = s->nfree < S->dim ? s->nfree : S->dim;
    // nux_mvls_peq_sym may name a parameter beyond the declared ones, so the count grows to the
    // highest column in use: nsym 2 with an entry in column 4 gives 5.
    int npar = s->nsym;
    for (int u = 0; u < nfree; ++u)
        for (const NUX_SMAT_ENT *e = S->rows[u].e; e; e = e->right)
            if (e->col + 1 > npar)
                npar = e->col + 1;
    if (npar == 0)
        return;

    NUX_MVLS_MOD *m = nux_mvls_mod_al();
    m->model = s->model;
    m->w = nux_mvls_dim(s, 0);
    m->npar = npar;
    m->naff = alloc_zero<int>((size_t)npar);
    m->sens = alloc_zero<double *>((size_t)npar);
    m->addr = alloc_zero<double **>((size_t)npar);
    // Counts per raw unknown rather than per row of S, so raw unknowns sharing a free unknown each
    // get their own entry.
    for (int r = 0; r < s->nrx; ++r) {
        const int u = s->rmap[r];
        if (u < 0 || u >= nfree)
            continue;
        for (NUX_SMAT_ENT *e = S->rows[u].e; e; e = e->right) {
            // Zeroing the small entries keeps this count in step with the filling pass, whose
            // limit is 1e-11. An entry of 5e-11 left in place would go uncounted here yet be
            // stored there, past the end of the arrays.
            if (std::fabs(e->value) < 1e-10)
                e->value = 0.0;
            else
                m->naff[e->col]++;
        }
    }
    for (int p = 0; p < npar; ++p) {
        if (m->naff[p] > 0) {
            m->sens[p] = alloc<double>((size_t)m->naff[p]);
            m->addr[p] = alloc<double *>((size_t)m->naff[p]);
        }
    }
    std::vector<int> fill((size_t)npar, 0);
    for (int r = 0; r < s->nrx; ++r) {
        const int u = s->rmap[r];
        if (u < 0 || u >= nfree)
            continue;
        for (const NUX_SMAT_ENT *e = S->rows[u].e; e; e = e->right) {
            if (!(std::fabs(e->value) > 1e-11))
                continue;
            const int p = e->col;
            const int f = fill[(size_t)p]++;
            m->sens[p][f] = e->value;
            // The address is kept, not the value: later moves write straight into this storage, so
            // it must outlive the record.
            m->addr[p][f] = nuxfit::lsq_raw_value(s, r);
        }
    }
    m->nob = s->nob;
    m->obs = alloc_zero<NUX_MVLS_MOD_OB>((size_t)s->nob);
    for (int k = 0; k < s->nob; ++k)
        m->obs[k] = lssens_shape(s->mvs[k]);
    *mod = m;
}

// Model -1 marks a record without a model, on which moves do nothing and report 0. The record is
// released with nux_mvls_mod_delete.
NUX_MVLS_MOD *nux_mvls_mod_al(void)
{
    NUX_MVLS_MOD *m = alloc_zero<NUX_MVLS_MOD>(1);
    m->model = -1;
    return m;
}

int nux_mvls_mod_init(NUX_MVLS_MOD *mod, int a, int *status)
{
    lssens_set(status, 0);
    // In model 1 each address leads to w components, so the width cannot change; a 0 keeps the
    // current width.
    if (!mod || a < 0 || (a != 0 && mod->model == 1 && a != mod->w)) {
        lssens_set(status, 1);
        return 0;
    }
    if (a != 0)
        mod->w = a;
    lssens_free_groups(mod);
    release(mod->val, (size_t)mod->nval);
    // Earlier moves are forgotten but not undone: the raw values stay where they are and the
    // parameters count from zero again.
    mod->nval = mod->w * mod->npar;
    mod->val = alloc_zero<double>((size_t)mod->nval);
    return mod->w;
}

void nux_mvls_mod_init_vdim(NUX_MVLS_MOD *mod, int n, const int *widths, int *status)
{
    lssens_set(status, 0);
    if (!mod || mod->model != 0 || n < 0 || (n > 0 && !widths)) {
        lssens_set(status, 1);
        return;
    }
    // All widths are checked before anything is released, so a refused call leaves the record as
    // it was.
    long long total = 0;
    for (int i = 0; i < n; ++i) {
        if (widths[i] < 0) {
            lssens_set(status, 1);
            return;
        }
        total += widths[i];
    }
    /* groups reach no further than the parameters */
    if (total > mod->npar) {
        lssens_set(status, 1);
        return;
    }
    lssens_free_groups(mod);
    release(mod->val, (size_t)mod->nval);
    mod->ngrp = n;
    if (n > 0) {
        mod->gw = alloc<int>((size_t)n);
        mod->goff = alloc<int>((size_t)n);
        // Offsets are running sums: widths 2, 0, 3 give offsets 0, 2, 2 and five values in total.
        for (int i = 0; i < n; ++i) {
            mod->gw[i] = widths[i];
            mod->goff[i] = i == 0 ? 0 : mod->goff[i - 1] + mod->gw[i - 1];
        }
    }
    mod->nval = (int)total;
    mod->val = alloc_zero<double>((size_t)mod->nval);
}

void nux_mvls_mod_get(const NUX_MVLS_MOD *mod, int k, double *out, int *status)
{
    lssens_set(status, 0);
    int off = 0, width = 0;
    if (!out || !lssens_group(mod, k, &off, &width)) {
        lssens_set(status, 1);
        return;
    }
    for (int j = 0; j < width; ++j)
        out[j] = mod->val[off + j];
}

void nux_mvls_mod_inc(NUX_MVLS_MOD *mod, int k, const double *D, int *status)
{
    int off = 0, width = 0;
    if (!lssens_move_entry(mod, k, D, &off, &width, status))
        return;
    // Checked before the first write, because the stored addresses may no longer be valid once an
    // object has changed shape. Status 2 means nothing was moved.
    if (!lssens_objects_intact(mod)) {
        lssens_set(status, 2);
        return;
    }
    for (int j = 0; j < width; ++j)
        mod->val[off + j] += D[j];
    // Group and parameter coincide here, and one scalar scales the whole vector: sensitivity 0.5
    // with D = (2, 0, 4) adds (1, 0, 2).
    if (mod->model == 1) {
        for (int a = 0; a < mod->naff[k]; ++a) {
            double *P = mod->addr[k][a];
            const double sc = mod->sens[k][a];
            for (int c = 0; c < mod->w; ++c)
                P[c] += sc * D[c];
        }
        return;
    }
    // Each component is a parameter with its own list of targets: at offset 3, D[1] drives
    // parameter 4.
    for (int j = 0; j < width; ++j) {
        const int p = off + j;
        for (int a = 0; a < mod->naff[p]; ++a)
            *mod->addr[p][a] += mod->sens[p][a] * D[j];
    }
}

// Moves by the difference from the recorded value, so going from 3 to 5 is an increment of 2.
void nux_mvls_mod_set(NUX_MVLS_MOD *mod, int k, const double *V, int *status)
{
    int off = 0, width = 0;
    if (!lssens_move_entry(mod, k, V, &off, &width, status))
        return;
    std::vector<double> D((size_t)width);
    for (int j = 0; j < width; ++j)
        D[(size_t)j] = V[j] - mod->val[off + j];
    int st = 0;
    nux_mvls_mod_inc(mod, k, D.data(), &st);
    lssens_set(status, st);
    if (st)
        return;
    // Stores V itself, since adding the difference back can miss it by rounding.
    for (int j = 0; j < width; ++j)
        mod->val[off + j] = V[j];
}

void nux_mvls_db_sym(int q, int **naff, double ****addr, double ***sens, int *status)
{
    lssens_set(status, 0);
    for (int p = 0; p < q; ++p) {
        // The inner arrays are sized by naff, which is why naff is released only after the loop.
        const size_t n = naff && *naff ? (size_t)(*naff)[p] : 0;
        if (addr && *addr && (*addr)[p])
            release((*addr)[p], n);
        if (sens && *sens && (*sens)[p])
            release((*sens)[p], n);
    }
    if (naff)
        release(*naff, (size_t)q);
    if (addr)
        release(*addr, (size_t)q);
    if (sens)
        release(*sens, (size_t)q);
}

// Frees the record's own arrays; the raw values behind the addresses and the objects are not
// touched. The pointer is nulled, so a repeated call does nothing.
void nux_mvls_mod_delete(NUX_MVLS_MOD **mod, int *status)
{
    lssens_set(status, 0);
    if (!mod || !*mod)
        return;
    NUX_MVLS_MOD *m = *mod;
    nux_mvls_db_sym(m->npar, &m->naff, &m->addr, &m->sens, nullptr);
    release(m->val, (size_t)m->nval);
    lssens_free_groups(m);
    release(m->obs, (size_t)m->nob);
    release(m, 1);
    *mod = nullptr;
}
