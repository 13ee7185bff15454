// The three kinds of trimming edge of a shell face (collapsed onto a pole,
// used by one face, shared by two faces) and the matching of a shared
// edge's parameter between its two faces, so that both faces get their
// boundary samples at the same 3D points.
#pragma once

#include <cstddef>
#include <map>
#include <unordered_map>

#include "Base/Linear/Minimize.h"
#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Tessellation/TessSplineWrapper.h"
#include "facetor_export.h"

namespace krTess {

class ShellEdgePoleEdge;
class ShellEdgeExternalEdge;
class ShellEdgeInternalEdge;

class FACETOR_API ShellEdgeVisitor {
public:
    virtual ~ShellEdgeVisitor();
    virtual void visitPoleEdge(const ShellEdgePoleEdge& edge) = 0;
    virtual void visitExternalEdge(const ShellEdgeExternalEdge& edge) = 0;
    virtual void visitInternalEdge(const ShellEdgeInternalEdge& edge) = 0;
};

// One face's view of an edge: its (u, v) curve on the face's surface.
struct FACETOR_API ShellEdgeFaceSide {
    ShellEdgeFaceSide() = default;
    ShellEdgeFaceSide(const ShellEdgeFaceSide&) = delete;
    ShellEdgeFaceSide& operator=(const ShellEdgeFaceSide&) = delete;
    ~ShellEdgeFaceSide() { release(); }

    // Takes the curve.
    void set(krNUX::nuxCompactSpline* uvCurve, const krNUX::nuxCompactSurface* surface,
             krNUX::nuxCompactSurfaceEval* surfaceCtx, bool reversed, bool flipNormal);
    void release();

    void clampUV(krLinear::Point2& uv) const;
    void evaluateUV(double t, krLinear::Point2& uv, krLinear::Vector2* duv = nullptr) const;
    void evaluatePoint(double t, krLinear::Point& point) const;
    void evaluate(double t, krLinear::Point& point, krLinear::Point2& uv, krLinear::Normal& normal) const;
    void evaluateDerivative(double t, krLinear::Point& point, krLinear::Vector& derivative) const;
    void evaluateAll(double t, krLinear::Point& point, krLinear::Vector& derivative, krLinear::Point2& uv,
                     krLinear::Normal& normal) const;
    void getUVBox(double min[2], double max[2]) const;
    // The largest distance of the chord's middle and quarter points from the
    // surface at the same fractions of the (u, v) segment.
    double deviation(const krLinear::Point2& uv0, const krLinear::Point2& uv1, const krLinear::Point& p0,
                     const krLinear::Point& p1) const;

    krNUX::nuxCompactSpline* curve = nullptr;
    krNUX::nuxCompactSplineEval* curveCtx = nullptr;
    const krNUX::nuxCompactSurface* surface = nullptr;
    krNUX::nuxCompactSurfaceEval* surfaceCtx = nullptr;
    bool reversed = false;
    bool flipNormal = false;
};

// Parameters are compared exactly; -0.0 and 0.0 are one key.
struct FACETOR_API ShellEdgeParamHash {
    std::size_t operator()(double t) const;
};

class FACETOR_API ShellEdgePoleEdge : public ShellEdge {
public:
    // uvCurve is a kernel curve object; it is read, not kept.
    ShellEdgePoleEdge(void* uvCurve, const krNUX::nuxCompactSurface& surface, krNUX::nuxCompactSurfaceEval* ctx,
                      bool flipNormal);
    ~ShellEdgePoleEdge() override;

    void getDomain(double& t0, double& t1) const override;
    void getUVBox(double min[2], double max[2]) const override;
    void evaluate(double t, double point[3]) const override;
    void accept(ShellEdgeVisitor& visitor) const override;

    const krLinear::Point& getPolePoint() const { return m_pole; }
    const krLinear::Point2& getStartUV() const { return m_uv0; }
    const krLinear::Point2& getEndUV() const { return m_uv1; }
    const krLinear::Normal& getNormal() const { return m_normal; }

private:
    krLinear::Point m_pole;
    krLinear::Point2 m_uv0;
    krLinear::Point2 m_uv1;
    krLinear::Normal m_normal;
    krLinear::Range1d m_domain;
    krLinear::Range2d m_box;
};

struct ShellEdgeExternalSample {
    krLinear::Point point;
    krLinear::Point2 uv;
    krLinear::Normal normal;
};

class FACETOR_API ShellEdgeExternalEdge : public ShellEdgeNonPoleEdge {
public:
    // Takes both curves.
    ShellEdgeExternalEdge(krNUX::nuxCompactSpline* curve3d, krNUX::nuxCompactSpline* uvCurve,
                          const krNUX::nuxCompactSurface& surface, krNUX::nuxCompactSurfaceEval* ctx, bool reversed,
                          bool flipNormal);
    ~ShellEdgeExternalEdge() override;

    void getDomain(double& t0, double& t1) const override;
    void getUVBox(double min[2], double max[2]) const override;
    void evaluate(double t, double point[3]) const override;
    void accept(ShellEdgeVisitor& visitor) const override;
    void fillSamples(ShellEdgeSampleRecord& samples) const override;
    int getDegree() const override;
    int getForm() const override;
    void evaluateDerivative(double t, void* spare, double point[3], double derivative[3]) const override;
    void getKnotMults(kr::vector<double>& knots, kr::vector<int>& mults) const override;
    bool exceedsDeviation(double deviation, double t0, double tMid, double t1) const override;
    bool isDegenerateUV(double t0, double t1) const override;
    // Not cached.
    void evaluateOnFace(double t, krLinear::Point& point, krLinear::Point2& uv, krLinear::Normal& normal) const;

private:
    const ShellEdgeExternalSample& cached(double t) const;

    krNUX::nuxCompactSpline* m_curve;
    ShellEdgeFaceSide m_side;
    mutable std::unordered_map<double, ShellEdgeExternalSample, ShellEdgeParamHash> m_cache;
};

struct ShellEdgeInternalSample {
    krLinear::Point pointA, pointB;
    krLinear::Point2 uvA, uvB;
    krLinear::Normal normalA, normalB;
};

// Both faces' views of a shared edge; side A is the face whose edge
// tessellation made it.
class FACETOR_API ShellEdgeInternalEdgeImpl : public kr::ReferenceCount {
public:
    // Takes the three curves and builds the twin parameter map.
    ShellEdgeInternalEdgeImpl(krNUX::nuxCompactSpline* curve3d, krNUX::nuxCompactSpline* uvCurveA,
                              krNUX::nuxCompactSpline* uvCurveB, const krNUX::nuxCompactSurface& surfaceA,
                              const krNUX::nuxCompactSurface& surfaceB, krNUX::nuxCompactSurfaceEval* ctxA,
                              krNUX::nuxCompactSurfaceEval* ctxB, bool reversedA, bool reversedB, bool flipA,
                              bool flipB);
    ~ShellEdgeInternalEdgeImpl() override;
    ShellEdgeInternalEdgeImpl(const ShellEdgeInternalEdgeImpl&) = delete;
    ShellEdgeInternalEdgeImpl& operator=(const ShellEdgeInternalEdgeImpl&) = delete;

    double mapTwinParameter(double t) const;
    const std::map<double, double>& getTwinMap() const { return m_twinMap; }
    // Whether the map came from closest points rather than arc length.
    bool isPreciseMatch() const { return m_precise; }

    const krNUX::nuxCompactSpline& getCurve() const { return *m_curve; }
    const ShellEdgeFaceSide& sideA() const { return m_sideA; }
    const ShellEdgeFaceSide& sideB() const { return m_sideB; }

    const ShellEdgeInternalSample& evaluate(double t) const;
    const ShellEdgeInternalSample& evaluateDerivative(double t, krLinear::Vector& derivative) const;
    const ShellEdgeInternalSample& cached(double t) const;
    void evaluateOnFaces(double t, ShellEdgeInternalSample& out) const;

private:
    bool buildPreciseMap(const kr::vector<double>& samples);
    void buildLooseMap(const kr::vector<double>& samples);

    ShellEdgeFaceSide m_sideA;
    ShellEdgeFaceSide m_sideB;
    krNUX::nuxCompactSpline* m_curve;
    std::map<double, double> m_twinMap;
    bool m_precise;
    mutable std::unordered_map<double, ShellEdgeInternalSample, ShellEdgeParamHash> m_cache;
};

class FACETOR_API ShellEdgeInternalEdge : public ShellEdgeNonPoleEdge {
public:
    ShellEdgeInternalEdge(ShellEdgeInternalEdgeImpl* impl, int side);
    ~ShellEdgeInternalEdge() override;

    void getDomain(double& t0, double& t1) const override;
    void getUVBox(double min[2], double max[2]) const override;
    void evaluate(double t, double point[3]) const override;
    void accept(ShellEdgeVisitor& visitor) const override;
    void fillSamples(ShellEdgeSampleRecord& samples) const override;
    int getDegree() const override;
    int getForm() const override;
    void evaluateDerivative(double t, void* spare, double point[3], double derivative[3]) const override;
    void getKnotMults(kr::vector<double>& knots, kr::vector<int>& mults) const override;
    bool exceedsDeviation(double deviation, double t0, double tMid, double t1) const override;
    bool isDegenerateUV(double t0, double t1) const override;
    // Own face first; not cached.
    void evaluateOnFaces(double t, krLinear::Point& point, krLinear::Point2& uvOwn, krLinear::Point2& uvTwin,
                         krLinear::Normal& normalOwn, krLinear::Normal& normalTwin) const;

    ShellEdgeInternalEdgeImpl* getImpl() const { return m_impl; }
    int getSide() const { return m_side; }

private:
    kr::Reference<ShellEdgeInternalEdgeImpl> m_impl;
    int m_side;
};

// d/dt of the squared distance from target to the side's surface curve.
class FACETOR_API DerivativeFunction : public krLinear::evalFunction {
public:
    DerivativeFunction(const ShellEdgeFaceSide* side, const krLinear::Point* target) : m_side(side), m_target(target)
    {
    }
    void set(const ShellEdgeFaceSide* side, const krLinear::Point* target)
    {
        m_side = side;
        m_target = target;
    }
    double evaluate(double t) override;
    double evaluate(const krLinear::Point& surfacePoint, const krLinear::Vector& derivative) const;

private:
    const ShellEdgeFaceSide* m_side;
    const krLinear::Point* m_target;
};

// Each coordinate outside the surface's domain moves to the nearer end.
FACETOR_API void clampUVToSurface(const krNUX::nuxCompactSurface& surface, krLinear::Point2& uv);

// A kernel curve (a ring of B-splines) as one compact spline over the
// curve's domain. False for a null curve or one with gaps or an unknown form.
FACETOR_API bool convertCurve(void* kernelCurve, krNUX::nuxCompactSpline& out);

}  // namespace krTess
