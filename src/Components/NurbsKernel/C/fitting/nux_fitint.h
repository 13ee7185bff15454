// Internal helpers of the fitting files (sparse matrices, least-squares
// systems, smoothing samples, fits, zeros): allocation through the kernel's
// hooks with the byte count checked before it is narrowed to int.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>

#include "NurbsKernel/C/objects/nux_env.h"

namespace nuxfit {

// Bytes of count * each as the int the hooks take; -1 (which the default
// hook refuses by ending the process) when it does not fit.
inline int bytes_of(size_t count, size_t each)
{
    if (each != 0 && count > (size_t)INT_MAX / each)
        return -1;
    return (int)(count * each);
}

template <class T> T *alloc(size_t count)
{
    return static_cast<T *>(nux_al_mem(bytes_of(count ? count : 1, sizeof(T))));
}

template <class T> T *alloc_zero(size_t count)
{
    T *p = alloc<T>(count);
    std::memset(static_cast<void *>(p), 0, (count ? count : 1) * sizeof(T));
    return p;
}

template <class T> void release(T *&p, size_t count)
{
    if (!p)
        return;
    void *v = static_cast<void *>(p);
    nux_dal_mem(&v, bytes_of(count ? count : 1, sizeof(T)));
    p = nullptr;
}

/* Stack buffer for small sizes, the hooks beyond. */
template <class T, int N> struct Buf {
    T local[N];
    T *p;
    size_t n;
    explicit Buf(size_t count) : p(local), n(count)
    {
        if (count > (size_t)N)
            p = alloc<T>(count);
    }
    ~Buf()
    {
        if (p != local)
            release(p, n);
    }
    T &operator[](size_t i) { return p[i]; }
};

} // namespace nuxfit

struct nux_mvls;
struct nux_smat;

namespace nuxfit {

// Row assembly of a least-squares system by raw unknown (used by the row
// builders that address unknowns directly).
void lsq_add_raw(struct nux_mvls *s, double c, int r);
double *lsq_raw_value(const struct nux_mvls *s, int r);
// Span and basis values (of order |ord|) of a one-parameter non-rational
// map at t, as the row assembly computes them, so that the rows of several
// coordinates at one parameter share them; -1 for other maps.
constexpr int lsq_basis_max = 32;
int lsq_curve_basis(const struct nux_mvls *s, int k, double t, int ord, double *N);
// Adds x times those values to the current row, coordinate c in model 0.
void lsq_add_curve_basis(struct nux_mvls *s, double x, int k, int sp, const double *N, int c);
// Submits x times those values as a whole soft row of weight w (the right
// side already in place), exactly as adding them and submitting would;
// false, with nothing done, for rows that need the general road.
bool lsq_soft_curve_row(struct nux_mvls *s, double x, int k, int sp, const double *N, int c,
                        double w, int *status);
// The soft rows of every coordinate of a model-0 map at once, right sides
// V (zero when null), exactly as lsq_soft_curve_row one by one; false,
// with nothing done, unless every row takes its plain cubic road.
bool lsq_soft_curve_rows(struct nux_mvls *s, double x, int k, int sp, const double *N, const double *V,
                         double w, int *status);
// Spans and basis values of a two-parameter non-rational surface map at
// t, likewise shared by the coordinate rows of one parameter pair; false
// for other maps.
struct LsqSrfBasis {
    int su, sv, mu, mv;
    double Nu[lsq_basis_max], Nv[lsq_basis_max];
};
bool lsq_srf_basis(const struct nux_mvls *s, int k, const double *t, const int *ord,
                   LsqSrfBasis *b);
// Submits x times their products as a whole soft row of weight w, exactly
// as the row assembly and submission would; false, with nothing done, for
// rows that need the general road.
bool lsq_soft_srf_row(struct nux_mvls *s, double x, int k, const LsqSrfBasis &b, int c, double w,
                      int *status);

// Solves the sparse rows of M (form 1, order M->size) for the right sides
// X as nux_smat_slv does, with the same pivots and operations on dense row
// segments; flag as nux_smat_slv's. False, M untouched, when the band is
// too wide for the segments: the caller then eliminates the linked rows.
bool lsq_rows_solve(struct nux_smat *M, double **X, int dim, int *flag);

} // namespace nuxfit
