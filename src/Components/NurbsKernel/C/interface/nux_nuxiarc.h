/* Procedural interface: circular arcs as non-rational splines through
 * points sampled on the circle (type 1 polyline, 2 quadratic least-squares
 * fit, 3 and up cubic interpolation raised to the type), with as many
 * spans as a precision asks for. C-compatible header. */
#ifndef NUX_NUXIARC_H
#define NUX_NUXIARC_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Frame of an arc: the point at angle a for radius r is
 * C + r cos a X + r sin a Y. Refers to the caller's vectors. */
typedef struct NUXI_arcPlacement {
    int dimension; /* 2 or 3 */
    double *centre;
    double *xAxis;
    double *yAxis;
} NUXI_arcPlacement;

/* mode 0: value.spans spans; mode 1: value.tolerance. */
typedef struct NUXI_arcPrecision {
    int mode;
    union {
        int spans;
        double tolerance;
    } value;
} NUXI_arcPrecision;

NUXKERNEL_API NUXI_arcPlacement *NUXI_setArcPlacement(NUXI_arcPlacement *placement, double *centre,
                                                      double *xAxis, double *yAxis, int dimension);
NUXKERNEL_API NUXI_arcPrecision *NUXI_setArcPrecisionByNumSpans(NUXI_arcPrecision *precision,
                                                                int spans);
NUXKERNEL_API NUXI_arcPrecision *NUXI_setArcPrecisionByTolerance(NUXI_arcPrecision *precision,
                                                                 double tolerance);
/* ceil(sweep / largest span angle of the type); -1 when the tolerance or
 * radius leaves no positive span angle. */
NUXKERNEL_API int NUXI_numSpansNeededForArc(double tolerance, int type, double radius, double sweep);
/* closure: 0 open, 1 closed, 2 periodic (when the end points coincide).
 * Null when the precision gives no span or the builder fails. */
NUXKERNEL_API NUX_SPLINE *NUXI_createArc(NUXI_arcPlacement *placement, NUXI_arcPrecision *precision,
                                         double radius, double angles[2], int type, int closure);
/* Unit circle about the origin, angle 0 on +y; types 1 and 3. spans 0:
 * from a tolerance in (0, 1]. -1 bad tolerance, -2 no spline. */
NUXKERNEL_API int NUXI_createArc2d(double startAngle, double endAngle, int type, int spans,
                                   double tolerance, NUX_SPLINE **out);
/* -3 start not on the circle (1e-6); -1 bad tolerance; -2 no spline. */
NUXKERNEL_API int NUXI_createArc3d(double *centre, double radius, double *normal, double *start,
                                   double sweep, int type, int spans, double tolerance,
                                   NUX_SPLINE **out);

#ifdef __cplusplus
}
#endif

#endif /* NUX_NUXIARC_H */
