// Surfaces sampled on a rectangular grid of parameter values when the
// settings are not adaptive, and the quadtree over such a grid.
#pragma once

#include "Base/Utility/Vector.h"
#include "Tessellation/TessSurfaceSample.h"
#include "facetor_export.h"

namespace krNUX {
class nuxCompactSurface;
}

namespace krTess {

class SurfaceQuad;
class SurfaceQuadAllocator;
class TesselateSurface;
class TessellationProperties;

// Samples are in row order: (uParams[i], vParams[j]) at j * nu + i. Each
// sampler clears its outputs first.
FACETOR_API bool sample_surface_fixed_domain(const krNUX::nuxCompactSurface& surface, bool flipNormal, int nu,
                                             int nv, kr::vector<SurfaceSample>& samples, kr::vector<double>& uParams,
                                             kr::vector<double>& vParams, double minGap);
FACETOR_API bool sample_surface_fixed_span(const krNUX::nuxCompactSurface& surface, bool flipNormal, int nu, int nv,
                                           kr::vector<SurfaceSample>& samples, kr::vector<double>& uParams,
                                           kr::vector<double>& vParams, double minGap);
FACETOR_API bool sample_surface_G1_breaks(const krNUX::nuxCompactSurface& surface, bool flipNormal, int nu, int nv,
                                          kr::vector<SurfaceSample>& samples, kr::vector<double>& uParams,
                                          kr::vector<double>& vParams, double minGap);
FACETOR_API bool sample_surface_adaptive_midpoints(const krNUX::nuxCompactSurface& surface, bool flipNormal,
                                                   const TessellationProperties& properties,
                                                   kr::vector<SurfaceSample>& samples, kr::vector<double>& uParams,
                                                   kr::vector<double>& vParams);
FACETOR_API bool isTangentContinuousAcrossU(const krNUX::nuxCompactSurface& surface, double u);
FACETOR_API bool isTangentContinuousAcrossV(const krNUX::nuxCompactSurface& surface, double v);
FACETOR_API void evaluateGrid(const krNUX::nuxCompactSurface& surface, bool flipNormal,
                              const kr::vector<double>& uParams, const kr::vector<double>& vParams,
                              kr::vector<SurfaceSample>& samples);
FACETOR_API void flagGridBoundary(const krNUX::nuxCompactSurface& surface, const kr::vector<double>& uParams,
                                  const kr::vector<double>& vParams, kr::vector<SurfaceSample>& samples);
// The front end's dispatcher: sampler by sample type, then the grid mesh.
FACETOR_API bool tessellateFixedSurface(TesselateSurface& owner);
// The face tessellator's dispatcher: the sampler only.
FACETOR_API bool sampleFaceSurface(const krNUX::nuxCompactSurface& surface, bool flipNormal,
                                   const TessellationProperties& properties, kr::vector<SurfaceSample>& samples,
                                   kr::vector<double>& uParams, kr::vector<double>& vParams, double minGap);
// Quads from alloc over the grid's samples, which stay in their vector.
FACETOR_API SurfaceQuad* buildGridQuadtree(SurfaceSample* samples, int nu, int nv, SurfaceQuadAllocator* alloc);

}  // namespace krTess
