// The fitting strategy of the constrained-curve sketch solver: a settled
// stroke becomes the through points of a constrained curve. The stroke
// analyser picks the points (keeping an old curve's points where the stroke
// redraws it, honouring snaps, a mirror plane and closedness); the curve
// through them is then checked against the stroke and stroke points are
// added where it strays by more than the fit tolerance.
#pragma once

#include "Base/Linear/Line.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/FittingStrategy.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/SketchInterfaces.h"

namespace TolvaneCM {

class TOLVANECM_API ConstrainedCurveFitter : public IFittingStrategy {
public:
    ConstrainedCurveFitter();
    ConstrainedCurveFitter(const ConstrainedCurveFitter&) = default;
    ConstrainedCurveFitter& operator=(const ConstrainedCurveFitter&) = default;
    ~ConstrainedCurveFitter() override;

    bool fit(const kr::Reference<Stroke>& stroke, const FittingContext* context) override;
    // Drops the old geometry and the fit hints; the results stay.
    bool clear() override;

    // absolute false: the tolerance is a percentage of the stroke's size.
    void setFitTolerance(double tolerance, bool absolute);
    void setOsilationFilterRatio(double ratio) { m_oscillationRatio = ratio; }
    void setOldGeometryInfo(const kr::Reference<ConstrainedCurveInfo>& info) { m_oldInfo = info; }
    const kr::Reference<ConstrainedCurveInfo>& getOldGeometryInfo() const { return m_oldInfo; }
    void setFitHints(const kr::vector<krLinear::Point>& hints) { m_fitHints = hints; }
    void getFitResults(kr::vector<int>& ids, kr::vector<krLinear::Point>& pts) const;

    // Ends coincide and the end segments turn by at most 30 degrees.
    static bool isPolylinePeriodic(const kr::vector<krLinear::Point>& pts);
    // n samples at equal parameter steps, ends included; quasi: then
    // redistributed evenly along the samples.
    static void tesselateSpline(const krNUX::nuxCompactSpline& spline, int n, kr::vector<krLinear::Point>& out,
                                bool quasi);

    // Crossings of a closed polyline with a plane: the two that split it
    // into mirror halves (t1 = t0 + 0.5 for a single crossing).
    static bool findPeriodicSymmetryParam(const ParamPolyline& closed, const krLinear::Plane& plane, double& t0,
                                          double& t1);
    // One parameter of the curve per polygon vertex, vertex 0 at 0, the
    // others in the order of the polygon around the closed curve.
    static void mapPolygonOnPeriodicCurve(const kr::vector<krLinear::Point>& pts, const ParamPolyline& curve,
                                          kr::vector<double>& params);
    static void computePeriodicStrokeDeviationPnts(const kr::vector<krLinear::Point>& tess,
                                                   const kr::vector<krLinear::Point>& cpts,
                                                   const ParamPolyline& stroke, double crit, kr::vector<int>& out);

protected:
    // The part [start, end) of the new stroke over the old curve on the
    // screen; kind: bit 0 a new head before it, bit 1 a new tail after it.
    virtual bool matchStrokes(const kr::vector<krLinear::Point>& oldPts, const kr::vector<krLinear::Point>& newPts,
                              const IViewProjector* vp, double tol, int& start, int& end, int& kind);
    // False when the analyser chose fewer than two points.
    virtual bool constraintsByAnalyzer(const kr::vector<krLinear::Point>& pts,
                                       const kr::Reference<ConstrainedCurveInfo>& oldInfo,
                                       const kr::vector<krLinear::Point>& hints, double ratio, kr::vector<int>& ids,
                                       kr::vector<krLinear::Point>& out, PeriodicType periodic);
    // Adds stroke points where the curve strays; false when it still does
    // after three passes or the curve cannot be built.
    virtual bool adjustFitByTolerance(const kr::vector<krLinear::Point>& pts);

    void setPeriodic(PeriodicType p) { m_periodic = p; }
    bool isPeriodic(const kr::vector<krLinear::Point>& pts) const;
    bool fitNonSymmetric(const kr::Reference<Stroke>& stroke);
    bool fitSymmetric(const kr::Reference<Stroke>& stroke);
    kr::Reference<Stroke> regularizePeriodicSymmetryStroke(const kr::Reference<Stroke>& stroke,
                                                           const krLinear::Plane& plane, double& t0, double& t1) const;
    bool tessFitResults(kr::vector<krLinear::Point>& tess, bool closed) const;

    double m_fitTolerance = 6.0;
    bool m_absolute = false;
    double m_oscillationRatio = 0.1;
    kr::Reference<ConstrainedCurveInfo> m_oldInfo;
    kr::vector<krLinear::Point> m_fitHints;
    kr::vector<int> m_resultIds;
    kr::vector<krLinear::Point> m_resultPnts;
    PeriodicType m_periodic = AutoPeriodic;
    const FittingContext* m_context = nullptr;
};

} // namespace TolvaneCM
