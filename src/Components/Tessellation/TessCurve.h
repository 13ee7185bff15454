// Curves into polylines: the adaptive sampler driven by the tessellation
// settings, the fixed samplers, and the curve tessellator that appends each
// result to its line-strip mesh.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "Tessellation/TessProperties.h"
#include "facetor_export.h"

namespace krGeom {
class CompactMesh;
}

namespace krTess {

class CurveData;
class splineWrapper;

class FACETOR_API TesselateCurve : public Tesselator {
public:
    TesselateCurve(const krNUX::nuxCompactSpline& curve, const TessellationProperties& properties);
    // Shares the mesh and the curve data; a copy never owns the curve data.
    TesselateCurve(const TesselateCurve& other);
    TesselateCurve& operator=(const TesselateCurve&) = delete;
    ~TesselateCurve() override;

    // Appends one line strip to the mesh; false for a tessellation type
    // other than tessellateToMesh.
    bool compute() override;
    kr::Reference<krGeom::CompactMesh> getMesh() const { return m_mesh; }
    // Built from the mesh on first use and kept; the parameters are the
    // samplers' own doubles.
    const CurveData& getCurveData();
    // The caller takes over the curve data.
    void releaseCurveData() { m_ownsCurveData = false; }
    const krNUX::nuxCompactSpline& getCurve() const { return m_curve; }

private:
    krNUX::nuxCompactSpline m_curve;
    CurveData* m_curveData;
    bool m_ownsCurveData;
    kr::Reference<krGeom::CompactMesh> m_mesh;
    // The parameter of every mesh vertex the tessellator appended.
    kr::vector<double> m_params;
};

// Adaptive samples in increasing parameter order with the wrapper's
// distinct knots and multiplicities. Always true.
FACETOR_API bool tesselate_spline_adaptive(const splineWrapper& curve, const TessellationProperties& properties,
                                           kr::vector<krLinear::Point>& points, kr::vector<double>& params,
                                           kr::vector<double>& knots, kr::vector<int>& multiplicities);
FACETOR_API bool tesselate_spline_adaptive(const krNUX::nuxCompactSpline& curve,
                                           const TessellationProperties& properties,
                                           kr::vector<krLinear::Point>& points, kr::vector<double>& params,
                                           kr::vector<double>& knots, kr::vector<int>& multiplicities);
// numSamples counts the samples of one interval with both ends; the
// outputs are overwritten. Always true.
FACETOR_API bool sample_spline_fixed_domain(const splineWrapper& curve, int numSamples,
                                            kr::vector<krLinear::Point>& points, kr::vector<double>& params);
FACETOR_API bool sample_spline_fixed_domain(const krNUX::nuxCompactSpline& curve, int numSamples,
                                            kr::vector<krLinear::Point>& points, kr::vector<double>& params);
FACETOR_API bool sample_spline_fixed_span(const splineWrapper& curve, int numSamples,
                                          kr::vector<krLinear::Point>& points, kr::vector<double>& params);
FACETOR_API bool sample_spline_fixed_span(const krNUX::nuxCompactSpline& curve, int numSamples,
                                          kr::vector<krLinear::Point>& points, kr::vector<double>& params);
FACETOR_API bool sample_spline_G1_breaks(const krNUX::nuxCompactSpline& curve, int numSamples,
                                         kr::vector<krLinear::Point>& points, kr::vector<double>& params);

}  // namespace krTess
