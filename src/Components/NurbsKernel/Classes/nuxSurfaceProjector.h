// Projection of points onto a compact surface: spans visited nearest box
// first, each converted once to a Bezier patch and searched from a grid or
// power-basis start, the best start refined by Newton on the whole
// surface. The free iterations serve callers that project on their own.
#pragma once

#include <vector>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "nuxkernel_export.h"

struct nux_surface;
struct nux_spline;

namespace krNUX {

class NUXKERNEL_API nuxCompactSurfacePointProjectorSpan {
public:
    nuxCompactSurfacePointProjectorSpan() = default;
    nuxCompactSurfacePointProjectorSpan(const nuxCompactSurfacePointProjectorSpan&) = delete;
    nuxCompactSurfacePointProjectorSpan& operator=(const nuxCompactSurfacePointProjectorSpan&) = delete;
    nuxCompactSurfacePointProjectorSpan(nuxCompactSurfacePointProjectorSpan&& o) noexcept;
    ~nuxCompactSurfacePointProjectorSpan();

    void setSpanIndex(int u, int v);
    void setBBox(const nuxCompactSurface& s);
    double getDistance(const krLinear::Point& p) const;
    bool nullSpan() const { return m_null; }
    // True only when this call converted the span.
    bool setBez(const nuxCompactSurface& s, nuxCompactSurface& scratch);
    nux_surface* getPowerBasis();
    void initSpanPower();
    void projectSpanPower(const krLinear::Point& p, double& u, double& v);
    void initSpanGrid();
    void projectSpanGrid(const krLinear::Point& p, double& u, double& v);
    void project(const krLinear::Point& p, double& u, double& v, double& distance, bool power);

    int uIndex = -1, vIndex = -1;
    krLinear::Range3d box;
    bool boxSet = false;
    bool nearPoleU = false, nearPoleV = false;
    nuxCompactSurface patch;
    nuxCompactSurfaceEval* patchCtx = nullptr;
    bool conversionTried = false;

private:
    void release();

    bool m_null = false;
    nux_surface* m_power = nullptr;
    std::vector<nux_spline*> m_iso;
    std::vector<krLinear::Point> m_grid;
};

class NUXKERNEL_API nuxCompactSurfacePointProjector {
public:
    explicit nuxCompactSurfacePointProjector(const nuxCompactSurface& s);
    nuxCompactSurfacePointProjector(const nuxCompactSurfacePointProjector&) = delete;
    nuxCompactSurfacePointProjector& operator=(const nuxCompactSurfacePointProjector&) = delete;
    ~nuxCompactSurfacePointProjector();

    // The closest (u, v); false when no span could be searched.
    bool project(const krLinear::Point& p, double& u, double& v);
    void setMaxDistance(double d) { m_maxDistance = d; }
    void doNUXProjection(bool on) { m_doNUXProjection = on; }

    void initProjection();
    bool srfProjection(const krLinear::Point& p, double& u, double& v);
    int bestDistance(int first, int count);
    void snap(double& u, double& v) const;

private:
    const nuxCompactSurface* m_surface;
    nuxCompactSurfaceEval* m_ctx;
    bool m_doNUXProjection = false;
    double m_maxDistance = -1.0;
    double m_u0, m_u1, m_v0, m_v1;
    double m_snapU0, m_snapU1, m_snapV0, m_snapV1;
    bool m_initialised = false;
    std::vector<nuxCompactSurfacePointProjectorSpan> m_spans;
    std::vector<double> m_distances;
    std::vector<int> m_candidates;
    nuxCompactSurface m_scratch;
};

// Newton on the surface from (u, v): 0 converged, 1 failed or not
// converged, 2 left the domain widened by 10 % three times, 3 stalled.
NUXKERNEL_API int newtonIterationSrfProjection(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx,
                                               const krLinear::Point& p, double& u, double& v);
// Nelder-Mead over (u, v) for the squared distance, n steps.
NUXKERNEL_API void simplexIterationSrfProjection(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx,
                                                 const krLinear::Point& p, double& u, double& v, int n);
// Newton, and when it does not converge the simplex then Newton again;
// the status of the last Newton run.
NUXKERNEL_API int srfProjectionIteration(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx,
                                         const krLinear::Point& p, double& u, double& v);
// Squared distance from p to the surface point at (u, v).
NUXKERNEL_API double evalSurfaceProjection(const nuxCompactSurface& s, nuxCompactSurfaceEval* ctx,
                                           const krLinear::Point& p, double u, double v);

} // namespace krNUX
