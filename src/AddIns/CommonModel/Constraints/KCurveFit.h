// How a KCurve turns its stroke points into the spline of its curve: a
// degenerate line, a straight line, the current spline kept, a piecewise
// repair of the moved part, a circle or ellipse, or a segmented fit.
// Results lie in z = 0 with the domain [0, 1].
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "curvewright_export.h"

namespace epCommonModel {

class NurbsCurve;

class CURVEWRIGHT_API KCurveFit {
public:
    KCurveFit() = default;
    KCurveFit(const KCurveFit&) = default;
    KCurveFit& operator=(const KCurveFit&) = default;
    virtual ~KCurveFit();

    // A hundredth of the points' bounding-box diagonal, within [0.001, 2].
    static double getFitTolerance(const kr::vector<krLinear::Point2>& points);

    // False only for no points. The curve receives `out` unless its current
    // spline was kept. Hinges are point indices the result passes.
    bool fitSpline(const kr::vector<krLinear::Point2>& points, const kr::set<int>* hinges, double tolerance,
                   NurbsCurve* curve, krNUX::nuxCompactSpline& out, bool allowPartial, bool keepIfFits,
                   bool recognise) const;

    // Per point, the parameter of its foot on the spline and the squared
    // distance to it, with the largest: what the keep test and the partial
    // refit decide on. A foot within the tolerance near the predecessor's
    // is found from there; other points, and hinges, are searched for over
    // the whole spline.
    static void curveDistances(const kr::vector<krLinear::Point2>& points, const kr::set<int>* hinges,
                               const krNUX::nuxCompactSpline& spline, double tolerance, kr::vector<double>& params,
                               kr::vector<double>& dist2, double& maxDist2);

    // The zero-length degree-1 line at p on [0, 1].
    static krNUX::nuxCompactSpline degenerate(const krLinear::Point2& p);
    // The degree-1 spline through every point, on [0, 1].
    static krNUX::nuxCompactSpline throughAll(const kr::vector<krLinear::Point2>& points);

protected:
    // The library's segmented fit; overridable so that its failure can be
    // exercised.
    virtual bool segmentedFitting(const kr::vector<krLinear::Point2>& points, const kr::set<int>* hinges,
                                  bool lengthsWanted, double tolerance, const krLinear::Vector* startTangent,
                                  const krLinear::Vector* endTangent, kr::vector<krNUX::nuxCompactSpline>& pieces,
                                  kr::vector<double>& lengths) const;

private:
    // Joins the pieces onto `first` in order, then maps it onto [0, 1].
    static void mergeSplines(krNUX::nuxCompactSpline& first, const kr::vector<krNUX::nuxCompactSpline>& pieces);
    bool partialRefit(const kr::vector<krLinear::Point2>& points, const kr::set<int>* hinges, double tolerance,
                      const krNUX::nuxCompactSpline& current, const kr::vector<double>& params,
                      const kr::vector<double>& dist2, kr::vector<krNUX::nuxCompactSpline>& pieces,
                      kr::vector<double>& lengths, bool& tried) const;
    static bool recognisePrimitive(const kr::vector<krLinear::Point2>& points, const kr::set<int>* hinges,
                                   double tolerance, krNUX::nuxCompactSpline& out);
};

}  // namespace epCommonModel
