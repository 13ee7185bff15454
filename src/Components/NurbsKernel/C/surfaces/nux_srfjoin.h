/* Joining two surfaces along an edge into one, the test that they meet
 * there, the de Casteljau split of bi-Bezier patches (procedural ones keep
 * their definition), and control-point sums, differences and linear
 * combinations of surfaces of one grid. C-compatible header. */
#ifndef NUX_SRFJOIN_H
#define NUX_SRFJOIN_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when a's last u column coincides with b's first (knots and points),
 * else 0; the v twin compares a's last row with b's first. */
NUXKERNEL_API int nux_srf_srf_chku(NUX_SURFACE *a, NUX_SURFACE *b);
NUXKERNEL_API int nux_srf_srf_chkv(NUX_SURFACE *a, NUX_SURFACE *b);
/* Appends *pb after a in u (v), in place; *pb is consumed and cleared. The
 * junction knot gets full multiplicity (its zero-length spans counted). */
NUXKERNEL_API void nux_srf_mrg_u(NUX_SURFACE *a, NUX_SURFACE **pb);
NUXKERNEL_API void nux_srf_mrg_v(NUX_SURFACE *a, NUX_SURFACE **pb);
/* Splits the bi-Bezier patch s at x (a 0..1 fraction for BEZIER01): s
 * keeps the part after x, left (below) of the same grid receives the part
 * before. 0. */
NUXKERNEL_API int nux_Bezs_spl_u(NUX_SURFACE *s, double x, NUX_SURFACE *left);
NUXKERNEL_API int nux_Bezs_spl_v(NUX_SURFACE *s, double x, NUX_SURFACE *below);
/* Split of a procedural patch (dir 0 in u, else v): both parts carry the
 * definition; 1 when the surface has none, else 0. */
NUXKERNEL_API int nux_Bezs_prc_spl(NUX_SURFACE *s, int dir, double x, NUX_SURFACE *second);
/* New surface with control points a + b (add) or a - b; null for a null
 * input. */
NUXKERNEL_API NUX_SURFACE *nux_srf_merge(NUX_SURFACE *a, NUX_SURFACE *b, int add);
/* New surface alpha a + beta b (a's weights kept). */
NUXKERNEL_API NUX_SURFACE *nux_srf_linear_comb(double alpha, NUX_SURFACE *a, double beta, NUX_SURFACE *b);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SRFJOIN_H */
