// The kernel classes that wrap a compact surface (class 34) and a compact
// spline (class 35), and the cache through which the kernel's surface
// evaluation runs on compact copies of one or two kernel surfaces.
#pragma once

#include "nuxkernel_export.h"

struct nux_mmbox;
struct nux_surface;

namespace krNUX {
class nuxCompactSpline;
class nuxCompactSurface;
class nuxCompactSurfaceEval;
} // namespace krNUX

// Wrapper records: the wrapper owns its compact object and its box.
struct nux_compact_surface_ob {
    int type;
    krNUX::nuxCompactSurface* compact;
    nux_mmbox* box;
};

struct nux_compact_spline_ob {
    int type;
    krNUX::nuxCompactSpline* compact;
    nux_mmbox* box;
};

namespace krNUX {

// Kernel surfaces whose evaluation goes to compact copies. The record does
// not own the surfaces; it owns its contexts while they are set. One record
// per thread.
struct nux_eval2_compact_surfaces {
    const nux_surface* srf1;
    const nux_surface* srf2;
    const nuxCompactSurface* compact1;
    const nuxCompactSurface* compact2;
    nuxCompactSurfaceEval* ctx1;
    nuxCompactSurfaceEval* ctx2;
};

NUXKERNEL_API void nux_eval2_compact_srf_set(const nux_surface* s, const nuxCompactSurface* c);
NUXKERNEL_API void nux_eval2_compact_srf_set(const nux_surface* s1, const nuxCompactSurface* c1,
                                             const nux_surface* s2, const nuxCompactSurface* c2);
// Takes over the record's contexts.
NUXKERNEL_API void nux_eval2_compact_srf_set(nux_eval2_compact_surfaces& record);
// A copy of the record; with clear the cache is emptied and its contexts
// belong to the caller.
NUXKERNEL_API nux_eval2_compact_surfaces nux_eval2_compact_srf_get(bool clear);
NUXKERNEL_API void nux_eval2_compact_srf_reset();

} // namespace krNUX
