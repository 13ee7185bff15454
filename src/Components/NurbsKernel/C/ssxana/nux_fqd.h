/* Span data of an intersection curve held as a chain of data points: for
 * one span, pointers to the point, unit tangent, parameter and (u, v) data
 * on both surfaces at its start, middle and end, and the span's shape in
 * 3D and in each surface's parameters (0 none of these, 1 straight, 2 a
 * convex arc whose middle lies inside the triangle of the chord and the end
 * tangents). The record owns none of the data it points at.
 * C-compatible header. */
#ifndef NUX_FQD_H
#define NUX_FQD_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct nux_xssd;

typedef struct nux_fqd {
    int qtype;
    int pqtypeA, pqtypeB;
    double *P0, *Pm, *P1;
    double *T0, *Tm, *T1;
    double *t0, *tm, *t1;
    double *uv0A, *uv0B, *uvmA, *uvmB, *uv1A, *uv1B;
    double *duv0A, *duv0B, *duvmA, *duvmB, *duv1A, *duv1B;
} NUX_FQD;

/* The middle pointers and the three parameter pointers. */
NUXKERNEL_API void nux_fqd_init(double *Pm, double *Tm, double *uvmA, double *duvmA, double *uvmB, double *duvmB,
                                double *t0, double *tm, double *t1, NUX_FQD *rec);
/* The middle pointers and tm. */
NUXKERNEL_API void nux_fqd_Qm_add(double *Pm, double *Tm, double *uvmA, double *duvmA, double *uvmB, double *duvmB,
                                  double *tm, NUX_FQD *rec);
/* Start pointers at the data of the start point, end pointers at the end
 * point's. */
NUXKERNEL_API void nux_fqd_upd(struct nux_xssd *start, struct nux_xssd *end, NUX_FQD *rec);
/* The two halves: first from the start to the middle, last from the
 * middle to the end; their middle pointers are left to the caller. */
NUXKERNEL_API void nux_fqd_split(const NUX_FQD *rec, NUX_FQD *first, NUX_FQD *last);
/* Chord-length parameters: t0 = 0, t1 = |P0 Pm| + |Pm P1|, tm = t1 / 2. */
NUXKERNEL_API void nux_fqd_intv_pl(NUX_FQD *rec);
/* qtype = a + 1 when a > 0 and flag is set, else 1 when the span is
 * straight within tol, else 0; the type set is returned. */
NUXKERNEL_API int nux_fqd_qtype(int a, int flag, NUX_FQD *rec, double tol);
/* Shape in the parameters of surface A (index 0) or B (1), stored and
 * returned; a zero-length chord sets *status and leaves 0. */
NUXKERNEL_API int nux_fqd_pqtype(int index, NUX_FQD *rec, int *status);

/* The middle point on the intersection of two surfaces: from the span's
 * end (u, v) data at the fractions 1/2, 1/4, 1/8, 1/16 in turn, both
 * surfaces (their data records, with storage) brought onto the plane
 * through Q with normal N; the middle data are written where the record's
 * middle pointers point. 1 found, 0 not. */
NUXKERNEL_API int nux_fqd_Qm_set(const double *Q, const double *N, struct NUX_SRFDAT *sdA, struct NUX_SRFDAT *sdB,
                                 NUX_FQD *rec, int *status);
/* The same when surface A (index 1) or B (2) is a plane: rays across the
 * chord in the plane shot at the other surface; the 3D shape type is set
 * with the caller's tol. 1 found, 0 not. */
NUXKERNEL_API int nux_fqd_Qm_set_pl(int index, struct NUX_SRFDAT *sdA, struct NUX_SRFDAT *sdB, NUX_SURFACE *srfA,
                                    NUX_SURFACE *srfB, double tol, NUX_FQD *rec, int *status);

#ifdef __cplusplus
}
#endif

#endif /* NUX_FQD_H */
