/* Span search of a spline for evaluation: a walk from a starting node for
 * near parameters, a bisection over a table of the span starts for far
 * ones, so that a jump costs at most the logarithm of the span count.
 *
 * The table is derived data on the spline's sub-structure list (kind
 * NUX_SUB_STR_SPANS): built on the first far jump, dropped with the rest of
 * the derived data by every change of the chain (nux_bs_changed,
 * nux_sub_str_clr), and checked against the spline's ends, span count and
 * live knots before its answer is used. */
#ifndef NUX_SPANIDX_H
#define NUX_SPANIDX_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { NUX_SUB_STR_SPANS = 22 };

/* From start (a node between node0 and noden->prev, normally the cursor),
 * the node whose span holds t: the walk from the nearest of start, node0
 * and noden->prev, left while t is below the node's knot or right while t
 * is at or above the next node's knot, never past either end. Targets more
 * than a span away are looked up in the table; the answer is the walk's. */
NUXKERNEL_API NUX_CNODE *nux_bs_span_seek(NUX_SPLINE *bs, NUX_CNODE *start, double t);

/* The span start whose span holds t more than e from both of its knots,
 * from the span table as it stands: there the span is the slot's whatever
 * the side. Null when the spline has no valid table, carries a procedural
 * definition, or t is not well inside a span. Not exported. */
NUX_CNODE *nux_bs_span_inner(NUX_SPLINE *bs, double t, double e);

/* Drops the span table of a spline (no-op without one). */
NUXKERNEL_API void nux_bs_drop_spans(NUX_SPLINE *bs);

/* Whether the spline holds a span table (for tests). */
NUXKERNEL_API int nux_bs_has_spans(const NUX_SPLINE *bs);

#ifdef __cplusplus
}
#endif

#endif /* NUX_SPANIDX_H */
