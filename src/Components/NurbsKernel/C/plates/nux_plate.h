/* Plate (class 32): a flat slab over a rectangular frame in space, with an
 * outer and any inner boundaries of line and arc segments in the plate's
 * own 2D coordinates and an optional NURBS representation. C-compatible
 * header. */
#ifndef NUX_PLATE_H
#define NUX_PLATE_H

#include "nuxkernel_export.h"
#include "NurbsKernel/C/objects/nux_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct NUX_CURVE;

/* n segments; types[k] 1 line, 2 arc (followed by its centre), a last 0
 * an open chain; 2 doubles per point. */
typedef struct nux_plate_bnd {
    int n;
    unsigned char *types;
    double *points;
} NUX_PLATE_BND;

typedef struct nux_plate {
    int id;
    double P00[3];
    double P10[3];
    double P01[3];
    double shift; /* accumulated offset along the normal */
    double thickness;
    int boundary_count;
    NUX_PLATE_BND **boundary; /* [0] outer, the rest inner */
    void *nurbs_representation; /* owned, or null */
} NUX_PLATE;

NUXKERNEL_API int nux_get_plate_normal(const NUX_PLATE *plate, double out[3]);
NUXKERNEL_API int nux_get_plate_points(const NUX_PLATE *plate, double *P00, double *P10, double *P01);
NUXKERNEL_API int nux_get_plate_boundary_count(const NUX_PLATE *plate);
NUXKERNEL_API NUX_PLATE_BND *nux_get_plate_boundary_component(const NUX_PLATE *plate, int index);
NUXKERNEL_API int nux_get_plate_boundary_point_count(const NUX_PLATE_BND *bnd);
/* A new 3D curve of one B-spline per segment on [k, k + 1], or null. */
NUXKERNEL_API struct NUX_CURVE *nux_get_plate_boundary_curve(const NUX_PLATE *plate, int index);
NUXKERNEL_API void nux_db_plate_boundary(NUX_PLATE_BND **bnd);
/* Moves the frame by -d times the normal and adds d to shift; -1 when the
 * normal cannot be formed. */
NUXKERNEL_API int nux_shift_plate(double d, NUX_PLATE *plate);

#ifdef __cplusplus
}
#endif

#endif /* NUX_PLATE_H */
