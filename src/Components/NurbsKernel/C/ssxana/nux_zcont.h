/* Zero contours of derived surfaces: the span grid of a surface, the
 * points where a derived scalar function vanishes on span boundaries, and
 * their pairing inside each span (subdividing where the pairing is not
 * evident) into chains of point records held by point segments. The grid
 * is per thread: one run at a time in each thread. C-compatible header. */
#ifndef NUX_ZCONT_H
#define NUX_ZCONT_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/ssx/nux_ssxrec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Turns one rational bi-Bezier span patch into a scalar patch whose zero
 * set is wanted, or null when it has none. The engine owns the result. */
typedef NUX_SURFACE *(*nux_zero_derive_fn)(NUX_SURFACE *patch, void *data);

/* The (callback, data) pair a run keeps in its header's srfA. */
typedef struct nux_zero_cb {
    nux_zero_derive_fn fn;
    void *data;
} NUX_ZERO_CB;

typedef struct nux_zero_cell_pt {
    struct nux_zero_cell_pt *next;
    int state;
    double s;
    NUX_XSSD *x;
} NUX_ZERO_CELL_PT;

typedef struct nux_zero_cell {
    double u0, v0, u1, v1;
    NUX_SURFACE *patch; /* scalar patch, owned */
    NUX_ZERO_CELL_PT *pts;
} NUX_ZERO_CELL;

/* Deepest subdivision level of a cell. */
#define NUX_ZERO_MAX_DEPTH 10

/* Grid: cells and span patches of Hsegs->srfB, the callback in srfA. */
NUXKERNEL_API void nux_zero_gather(NUX_XSS_HEADER *Hsegs);
NUXKERNEL_API void nux_zero_gather_bisp(NUX_SNODE *span, int iu, int iv, NUX_XSS_HEADER *Hsegs);
NUXKERNEL_API void nux_zero_corner_root(int iu, int iv, int last_u, int last_v, NUX_SURFACE *f, NUX_SURFACE *S,
                                        NUX_XSS_HEADER *Hsegs, int *status);
/* Record pairs at (u, v): the number built (at most 4); out receives the
 * positive record of each. */
NUXKERNEL_API int nux_zero_ssxd_pair(double u, double v, NUX_SURFACE *f, NUX_SURFACE *S, NUX_XSSD **out,
                                     NUX_XSS_HEADER *Hsegs, int *status);
/* Pairs every cell's records into chains. */
NUXKERNEL_API void nux_zero_resolve(NUX_XSS_HEADER *Hsegs);
/* Critical point of f inside its domain: 0 none, 7 strictly inside on all
 * sides, 5 on three with u strictly inside, else 6. */
NUXKERNEL_API int nux_zero_common_normal(NUX_SURFACE *f, double *u, double *v);
NUXKERNEL_API int nux_zero_cn_iterate(NUX_SURFACE *f, double *u, double *v);
NUXKERNEL_API int nux_zero_ordered(double a, double b, double d, int code);
NUXKERNEL_API NUX_XSSD *nux_zero_bld_ssxd(NUX_SNODE *span, const double *V, const double *dV, const double *uv,
                                          const double *duv, int code);
/* Cell (iu, iv) of the current grid, null outside it. */
NUXKERNEL_API NUX_ZERO_CELL *nux_zero_cell_at(int iu, int iv);
/* Frees the grid. */
NUXKERNEL_API void nux_zero_ungather(void);
/* Records left unpaired by the last resolve in cells that reached the
 * depth cap or the size limit. */
NUXKERNEL_API int nux_zero_unpaired(void);
/* The span patch of a record's V_id during a run (null when unknown). */
NUXKERNEL_API NUX_SURFACE *nux_zero_lookup_id(int id);
/* The point segment of a record during a run (null when unknown). */
NUXKERNEL_API NUX_XSS_PSEG *nux_zero_seg_of(const NUX_XSSD *x);

/* Differences of control points across the first (last 0) or last (last
 * 1) u boundary column (v: row) of a bi-Bezier patch, as a polynomial
 * Bezier along that boundary over the patch's range there, with one
 * coordinate per stored one (homogeneous ones included). Written into bez
 * when it matches, else one from the Bezier store; null for a null patch,
 * degree 0 across, or a mismatched bez. */
NUXKERNEL_API NUX_SPLINE *nux_bs_Bez_uxdir(int last, NUX_SURFACE *patch, NUX_SPLINE *bez);
NUXKERNEL_API NUX_SPLINE *nux_bs_Bez_vxdir(int last, NUX_SURFACE *patch, NUX_SPLINE *bez);

/* Internal stages, exported for the fit and for tests. */
NUXKERNEL_API void nux_zero_cell_add(NUX_XSSD *x, NUX_ZERO_CELL *cell);
NUXKERNEL_API int nux_zero_edge_roots(int along_u, NUX_ZERO_CELL *lo, NUX_ZERO_CELL *hi, NUX_SURFACE *S,
                                      NUX_XSS_HEADER *Hsegs, int *status);
NUXKERNEL_API void nux_zero_link(NUX_XSSD *a, NUX_XSSD *b, NUX_SURFACE *f, NUX_XSS_HEADER *Hsegs);
NUXKERNEL_API double nux_zero_perim_t(const double *uv, double u0, double u1, double v0, double v1);
NUXKERNEL_API void nux_zero_perim_pt(double *uv, double s, double u0, double u1, double v0, double v1);
NUXKERNEL_API void nux_zero_ws_free(void);

#ifdef __cplusplus
}
#endif

#endif /* NUX_ZCONT_H */
