/* Interval records of the face-face intersection fitting: for one
 * interval of an intersection curve, pointers at the values at its start,
 * middle and end (3D point, 3D tangent, curve parameter, and on each face
 * the parameter-space point and tangent); halving an interval and setting
 * a half's middle. The records own no values. C-compatible header. */
#ifndef NUX_QDATA_H
#define NUX_QDATA_H

#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Index 0 the start, 1 the middle, 2 the end; uv and duv per face (0: face
 * A, 1: face B). */
typedef struct nux_qdata {
    double* P[3];
    double* T[3];
    double* t[3];
    double* uv[2][3];
    double* duv[2][3];
} NUX_QDATA;

/* first: rec's start to rec's middle; second: rec's middle to rec's end;
 * the halves' middles are cleared for nux_set_Qm. Nothing for a null
 * argument. */
NUXKERNEL_API void nux_split_qdata(const NUX_QDATA* rec, NUX_QDATA* first, NUX_QDATA* second);
/* The seven middle pointers of rec. */
NUXKERNEL_API void nux_set_Qm(double* P, double* T, double* uvA, double* duvA, double* uvB, double* duvB,
                              double* t, NUX_QDATA* rec);

#ifdef __cplusplus
}
#endif

#endif /* NUX_QDATA_H */
