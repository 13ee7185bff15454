// The curve view the samplers work on, its wrappers over kernel splines,
// over curves mapped onto surfaces, over iso-parameter and diagonal curves
// of surfaces and over shell trimming edges; and the abstract shell edges.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "facetor_export.h"

namespace krNUX {
class nuxCompactSpline;
class nuxCompactSplineEval;
class nuxCompactSurface;
class nuxCompactSurfaceEval;
}  // namespace krNUX

namespace krTess {

class TessellationProperties;

// Wrappers live on the stack of one sampling call.
class FACETOR_API splineWrapper {
public:
    splineWrapper() : dropCoincidentSamples(false) {}
    splineWrapper(const splineWrapper&) = delete;
    splineWrapper& operator=(const splineWrapper&) = delete;
    virtual ~splineWrapper();

    virtual int degree() const = 0;
    // 0 open, otherwise closed or periodic.
    virtual int form() const = 0;
    virtual void domain(double& t0, double& t1) const = 0;
    virtual void evaluate(double t, double point[3]) const = 0;
    // The first derivative from the upper side of t when fromAbove.
    virtual void evaluateWithTangent(double t, bool fromAbove, double point[3], double tangent[3]) const = 0;
    // Distinct knot values of the domain with their multiplicities.
    virtual void knots(kr::vector<double>& values, kr::vector<int>& multiplicities) const = 0;
    // A reason of the wrapper's own to split [t0, t1] at tMid.
    virtual bool needsSplit(const TessellationProperties& properties, double t0, double tMid, double t1) const = 0;
    virtual bool isSamePoint(double ta, double tb) const;

    // The adaptive sampler drops a sample that coincides with the previous
    // one by isSamePoint.
    bool dropCoincidentSamples;
};

class FACETOR_API nuxSplineWrapper : public splineWrapper {
public:
    explicit nuxSplineWrapper(const krNUX::nuxCompactSpline& spline);
    ~nuxSplineWrapper() override;

    int degree() const override;
    int form() const override;
    void domain(double& t0, double& t1) const override;
    void evaluate(double t, double point[3]) const override;
    void evaluateWithTangent(double t, bool fromAbove, double point[3], double tangent[3]) const override;
    void knots(kr::vector<double>& values, kr::vector<int>& multiplicities) const override;
    bool needsSplit(const TessellationProperties&, double, double, double) const override { return false; }

private:
    const krNUX::nuxCompactSpline* m_spline;
    krNUX::nuxCompactSplineEval* m_ctx;
};

// A curve in a surface's (u, v) plane, seen on the surface.
class FACETOR_API uvSplineWrapper : public splineWrapper {
public:
    uvSplineWrapper(const krNUX::nuxCompactSpline& uvCurve, const krNUX::nuxCompactSurface& surface);
    ~uvSplineWrapper() override;

    int degree() const override;
    int form() const override;
    void domain(double& t0, double& t1) const override;
    void evaluate(double t, double point[3]) const override;
    void evaluateWithTangent(double t, bool fromAbove, double point[3], double tangent[3]) const override;
    void knots(kr::vector<double>& values, kr::vector<int>& multiplicities) const override;
    bool needsSplit(const TessellationProperties&, double, double, double) const override { return false; }

private:
    const krNUX::nuxCompactSpline* m_curve;
    const krNUX::nuxCompactSurface* m_surface;
    krNUX::nuxCompactSplineEval* m_curveCtx;
    krNUX::nuxCompactSurfaceEval* m_surfaceCtx;
};

// S(fixed, t) when running along v, S(t, fixed) otherwise.
class FACETOR_API srfIsoSplineWrapper : public splineWrapper {
public:
    srfIsoSplineWrapper(bool alongV, double fixedValue, const krNUX::nuxCompactSurface& surface);
    ~srfIsoSplineWrapper() override;

    int degree() const override;
    int form() const override;
    void domain(double& t0, double& t1) const override;
    void evaluate(double t, double point[3]) const override;
    void evaluateWithTangent(double t, bool fromAbove, double point[3], double tangent[3]) const override;
    void knots(kr::vector<double>& values, kr::vector<int>& multiplicities) const override;
    bool needsSplit(const TessellationProperties&, double, double, double) const override { return false; }

private:
    bool m_alongV;
    double m_fixed;
    const krNUX::nuxCompactSurface* m_surface;
    krNUX::nuxCompactSurfaceEval* m_ctx;
};

// The parameter-space diagonal of a surface over [0, 1], sampled as a cubic.
class FACETOR_API srfDiagonalSplineWrapper : public splineWrapper {
public:
    explicit srfDiagonalSplineWrapper(const krNUX::nuxCompactSurface& surface);
    ~srfDiagonalSplineWrapper() override;

    int degree() const override { return 3; }
    int form() const override;
    void domain(double& t0, double& t1) const override;
    void evaluate(double t, double point[3]) const override;
    void evaluateWithTangent(double t, bool fromAbove, double point[3], double tangent[3]) const override;
    void knots(kr::vector<double>& values, kr::vector<int>& multiplicities) const override;
    bool needsSplit(const TessellationProperties&, double, double, double) const override { return false; }

private:
    const krNUX::nuxCompactSurface* m_surface;
    krNUX::nuxCompactSurfaceEval* m_ctx;
    double m_uLow, m_uHigh, m_vLow, m_vHigh;
    double m_uLength, m_vLength;
};

class ShellEdgeVisitor;

// What an edge sampler collects for one trimming edge: the sampled points
// and parameters, the knots, and per parameter the (u, v) and normal on the
// edge's face and, for an edge shared by two faces, on the twin's face.
struct FACETOR_API ShellEdgeSampleRecord {
    void clear();

    kr::vector<krLinear::Point> points;
    kr::vector<double> params;
    kr::vector<double> knots;
    kr::vector<int> multiplicities;
    kr::vector<krLinear::Point2> uvs;
    kr::vector<krLinear::Normal> normals;
    kr::vector<krLinear::Point2> twinUVs;
    kr::vector<krLinear::Normal> twinNormals;
};

// An edge of a face's trimming boundary in a shell; the concrete kinds
// belong to the boundary tessellation.
class FACETOR_API ShellEdge : public kr::ReferenceCount {
public:
    ShellEdge() = default;
    ShellEdge(const ShellEdge& other) = default;
    ShellEdge& operator=(const ShellEdge& other) = default;
    ~ShellEdge() override;

    virtual void getDomain(double& t0, double& t1) const = 0;
    // The edge's extent in its face's (u, v).
    virtual void getUVBox(double min[2], double max[2]) const = 0;
    virtual void evaluate(double t, double point[3]) const = 0;
    virtual void accept(ShellEdgeVisitor& visitor) const = 0;
};

// An edge that is a real curve rather than a collapsed pole.
class FACETOR_API ShellEdgeNonPoleEdge : public ShellEdge {
public:
    ShellEdgeNonPoleEdge() = default;
    ShellEdgeNonPoleEdge(const ShellEdgeNonPoleEdge& other) = default;
    ShellEdgeNonPoleEdge& operator=(const ShellEdgeNonPoleEdge& other) = default;
    ~ShellEdgeNonPoleEdge() override;

    // Appends the (u, v) and normals of the record's parameters, which must
    // have been evaluated before.
    virtual void fillSamples(ShellEdgeSampleRecord& samples) const = 0;
    virtual int getDegree() const = 0;
    virtual int getForm() const = 0;
    // The second argument is the caller's and not used.
    virtual void evaluateDerivative(double t, void* spare, double point[3], double derivative[3]) const = 0;
    virtual void getKnotMults(kr::vector<double>& knots, kr::vector<int>& mults) const = 0;
    virtual bool exceedsDeviation(double deviation, double t0, double tMid, double t1) const = 0;
    // The two parameters map to the same (u, v).
    virtual bool isDegenerateUV(double t0, double t1) const = 0;
};

class FACETOR_API ShellEdgeSplineWrapper : public splineWrapper {
public:
    explicit ShellEdgeSplineWrapper(const ShellEdgeNonPoleEdge& edge);
    ~ShellEdgeSplineWrapper() override;

    int degree() const override;
    int form() const override;
    void domain(double& t0, double& t1) const override;
    void evaluate(double t, double point[3]) const override;
    void evaluateWithTangent(double t, bool fromAbove, double point[3], double tangent[3]) const override;
    void knots(kr::vector<double>& values, kr::vector<int>& multiplicities) const override;
    // The edge's own deviation test; never without a chordal deviation.
    bool needsSplit(const TessellationProperties& properties, double t0, double tMid, double t1) const override;
    bool isSamePoint(double ta, double tb) const override;

private:
    const ShellEdgeNonPoleEdge* m_edge;
};

}  // namespace krTess
