/* Procedural interface: object files (.nux) and small queries on splines,
 * surfaces and faces: knot multiplicity, non-empty spans, weights,
 * closure and uniform knots. C-compatible header. */
#ifndef NUX_NUXIFILE_H
#define NUX_NUXIFILE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A face ring goes to baseName<i>.nux, one file per face (copies with
 * their boxes); anything else to baseName.nux. -1 null object or name,
 * -2 a file cannot be opened or written, -3 a face cannot be copied. */
NUXKERNEL_API int NUXI_writeToNuxFile(void *obj, const char *baseName);
/* Every member of a list (class 6) into one file. -1 null list or path,
 * -2 empty list, -3 the file cannot be opened or written. */
NUXKERNEL_API int NUXI_writeObjectsToNuxFile(NUX_LIST *list, const char *path);
/* 0 with a new list whose members it does not own; 1 when the file cannot
 * be opened (*out stays null). */
NUXKERNEL_API int NUXI_readNuxFile(const char *path, NUX_LIST **out);
/* Multiplicity of the knot at value in u (dir 0) or v; 0 when none. */
NUXKERNEL_API int NUXI_knotMultiplicity(void *obj, double value, int dir);
NUXKERNEL_API int NUXI_numNonZeroSpans(void *obj, int dir);
/* 1 when a weight differs from 1 by more than 0.0001. */
NUXKERNEL_API int NUXI_isReallyRational(void *obj);
NUXKERNEL_API int NUXI_areRationalTheSame(const NUX_SPLINE *a, const NUX_SPLINE *b);
NUXKERNEL_API int NUXI_isCurveReallyClosed(NUX_SPLINE *bs);
NUXKERNEL_API int NUXI_areKnotsUniform(void *obj, int dir);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIFILE_H */
