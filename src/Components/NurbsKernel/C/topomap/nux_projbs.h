/* A 3D B-spline projected onto a surface or a trimmed face, along the
 * surface normal or along a fixed direction: the stretches whose image
 * lies on the face without a jump come back as fitted model-space
 * B-splines, stretches shorter than the tolerance as single points.
 * C-compatible header. */
#ifndef NUX_PROJBS_H
#define NUX_PROJBS_H

#include "NurbsKernel/C/objects/nux_types.h"
#include "nuxkernel_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One segment of a projection: a fitted curve with its largest sample
 * deviation, or (crv null, dev 0) a point. A linear list. */
typedef struct nux_proj_seg {
    struct nux_proj_seg* next;
    NUX_SPLINE* crv;
    double dev;
    double P[3];
} NUX_PROJ_SEG;

/* Projects crv onto obj (a SURFACE or a FACE), along D (null: along the
 * normal). mode 0 fits degree `degree` with chord-length parameters and
 * free knots, 1 with crv's parameters refining with crv's knots first, 2
 * once on crv's own knots. max_spans bounds the spans of all output
 * curves (modes 0 and 1). Result: -1 for a bad mode or object (nothing
 * made); -2 on failure (*out null); else flags: 1 a run starting at a
 * jump was skipped, 2 the span budget ran out with runs left, 4 some run
 * became a point. *max_dev: the largest segment deviation. */
NUXKERNEL_API int nux_proj_bs_face(void* obj, NUX_SPLINE* crv, const double* D, int degree, int mode,
                                   double tol, int max_spans, NUX_PROJ_SEG** out, double* max_dev);
/* Frees the list and its curves; *list null. Always 0. */
NUXKERNEL_API int nux_delete_proj_seg_list(NUX_PROJ_SEG** list);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PROJBS_H */
