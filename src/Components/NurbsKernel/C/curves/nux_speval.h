/* Span evaluation: the point and derivatives of a spline's current span
 * (its `node` cursor) at a parameter. The de Boor engine serves every
 * B-spline and evaluates from the nearer end of the span; the power engine
 * serves one-span splines in power form. Neither moves the cursor. */
#ifndef NUX_SPEVAL_H
#define NUX_SPEVAL_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CPOINT;

/* out[k] receives derivative k (dim doubles) for k = 0..K; null entries are
 * skipped. 0 ok; -1 empty span or a zero weight; -3 a procedural
 * evaluation failed; -4 null spline. */
NUXKERNEL_API int nux_eval_span_n(double t, int K, const NUX_SPLINE *bs, double **out);
/* nux_eval_span_n for a spline the caller has checked (node chain, degree
 * at least 1): the common cubics go straight to their engine. jump: t was
 * not found near the last parameter (the engine then avoids branches on
 * where t lies in the span). Not exported. */
int nux_eval_span_lean(double t, int K, const NUX_SPLINE *bs, double **out, int jump);

/* Whether t lies well inside the cursor's span (a non-empty span of the
 * domain [t0, t1], more than e from either knot): there the span is the
 * cursor's whatever the side, and no derivative is one-sided. */
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
static inline int nux_bs_in_cursor_span(const NUX_SPLINE *bs, double t, double t0, double t1,
                                        double e)
{
    const NUX_CNODE *c = bs->node;
    const NUX_CNODE *cn = c ? c->next : 0;
    return c && c->Pw && cn && c->t != cn->t && *c->t >= t0 && *cn->t <= t1 && t > *c->t + e &&
           t < *cn->t - e;
}

/* The spline slot's answer for an open B-spline whose cursor span holds t
 * well inside, or whose span table names a span holding t well inside (the
 * cursor then moves there): 0, or -1 when the engine fails; -3 for an open
 * B-spline otherwise (nux_bs_eval_open answers), -2 when the slot's full
 * road must answer (no chain, power or [0, 1] Bezier spans, a closed or not
 * yet classified form). Not exported. */
int nux_bs_eval_in_span(double t, int K, NUX_SPLINE *bs, double **out);
/* The one-parameter entry's roads for open cubics, by code (point size) *
 * 8 + 4 * rational + order, for the engine nux_eval_span_wide picks; null
 * entries (other codes, below NUX_OPEN_CUBIC_CODES) go the general way.
 * The entry sorts t by the slot's open-road checks itself: sweep is the
 * engine of a sweep (t well inside the cursor's span, checked by those
 * tests, no procedural definition; 0 or -1, K ignored), jump the rest of
 * the open road (the span table, then the span search), e the knot
 * tolerance. Not exported. */
#define NUX_OPEN_CUBIC_CODES 40
typedef int (*nux_cubic_sweep_fn)(double t, int K, const NUX_SPLINE *bs, double **out);
typedef int (*nux_cubic_jump_fn)(double t, NUX_SPLINE *bs, int side, double **out, double e);
typedef struct NUX_OPEN_CUBIC {
    nux_cubic_sweep_fn sweep;
    nux_cubic_jump_fn jump;
} NUX_OPEN_CUBIC;
NUXKERNEL_NO_EXPORT extern const NUX_OPEN_CUBIC *nux_open_cubics;
/* The tables of the packed engine and of the 256-bit one with the branch
 * on the span's nearer end (where the build has them): while
 * nux_open_cubics is one of them, the entries jump on a sweep to their own
 * leaf engines of that instruction set, which take the outputs as given.
 * Not exported. */
typedef struct NUX_OPEN_CUBIC_TABLE {
    NUX_OPEN_CUBIC f[NUX_OPEN_CUBIC_CODES];
} NUX_OPEN_CUBIC_TABLE;
NUXKERNEL_NO_EXPORT extern const NUX_OPEN_CUBIC_TABLE nux_open_cubics_packed;
NUXKERNEL_NO_EXPORT extern const NUX_OPEN_CUBIC_TABLE nux_open_cubics_wide;
/* Whether cubics take the 256-bit engine where the processor has AVX2
 * (1, the default there; 2: with its branch-free choice of the span's
 * nearer end for sweeps too); all give the same bits. Returns the previous
 * setting. A process-wide setting, for tests and measurements. */
NUXKERNEL_API int nux_eval_span_wide(int use);
NUXKERNEL_API int nux_eval_span_0(double t, const NUX_SPLINE *bs, double *P);
NUXKERNEL_API int nux_eval_span_1(double t, const NUX_SPLINE *bs, double *P, double *D1);
NUXKERNEL_API int nux_eval_span_2(double t, const NUX_SPLINE *bs, double *P, double *D1,
                                  double *D2);
/* The same into a chain of points (point k receives derivative k). */
NUXKERNEL_API int nux_eval_span(double t, int K, const NUX_SPLINE *bs, struct NUX_CPOINT *first);
/* Bezier span; 1 when t lies in the span, 0 when extrapolated, -1 failure,
 * -2 null spline. A BEZIER01 span is taken on [0, 1]. */
NUXKERNEL_API int nux_eval_Bez(double t, int K, NUX_SPLINE *bs, struct NUX_CPOINT *first);
/* The stored vectors, weight included, as plain coordinates (dim + 1 values
 * per output for a rational spline): no division by the weight. */
NUXKERNEL_API int nux_eval_hspan(double t, int K, const NUX_SPLINE *bs, struct NUX_CPOINT *first);
NUXKERNEL_API int nux_eval_pow(double t, int K, const NUX_SPLINE *bs, struct NUX_CPOINT *first);
NUXKERNEL_API int nux_eval_pow_dP(double t, const NUX_SPLINE *bs, double *D1);
NUXKERNEL_API double nux_eval_taylor_fn_0(double x, const double *v, int n);
/* Homogeneous derivatives work[0..K] (dim + 1 values, weight at index dim)
 * to real ones in place (first dim values); -1 when the weight is 0. */
NUXKERNEL_API int nux_hom_ders_to_real(double **work, int K, int dim);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SPEVAL_H */
