// Cubic B-spline fitting of stroke points by iterated constrained least
// squares, the piecewise fit of a whole 2D stroke around its straight runs,
// and the line, circle and ellipse tests and builders of 2D strokes. The
// splines have dimension 3 and lie in the plane z = 0.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

class TOLVANECM_API BSplineFitter {
public:
    BSplineFitter() = default;
    explicit BSplineFitter(double tolerance) : m_tolerance(tolerance) {}
    BSplineFitter(const BSplineFitter&) = default;
    BSplineFitter& operator=(const BSplineFitter&) = default;

    // Zero: no required direction.
    void setStartTangent(const krLinear::Vector& t) { m_startTangent = t; }
    void setEndTangent(const krLinear::Vector& t) { m_endTangent = t; }
    void setHardPointIndices(const kr::set<int>& ids) { m_hardPoints = ids; }

    // False for fewer than 2 points or a failed solve; the output then holds
    // the chord (failure in the first solve) or the last good spline.
    bool fit(const kr::vector<krLinear::Point>& pnts, krNUX::nuxCompactSpline& spline) const;

    // One least-squares solve of a cubic with the given span count over
    // uniform knots on [0, n - 1], point i at parameter i, ends held, zero
    // tangents asking for nothing; no refinement, no parameter correction.
    static bool fitIndexParameterised(const kr::vector<krLinear::Point>& pnts, int spans,
                                      const krLinear::Vector& startTangent, const krLinear::Vector& endTangent,
                                      krNUX::nuxCompactSpline& spline);

    // Straight runs: start index -> end index.
    static void lineExtraction(const kr::vector<krLinear::Point2>& pnts, kr::map<int, int>& lines);
    static bool segmentedFitting(const kr::vector<krLinear::Point2>& pnts, const kr::set<int>* hardPoints,
                                 bool lengthsWanted, double tolerance, const krLinear::Vector* startTangent,
                                 const krLinear::Vector* endTangent, kr::vector<krNUX::nuxCompactSpline>& splines,
                                 kr::vector<double>& lengths);

    // ---- shape tests and builders ----
    static bool isCircle2D(const kr::vector<krLinear::Point2>& pnts, double tol, krLinear::Point2& centre,
                           double& radius, bool allowOpen);
    static bool defCircleBy3Pnts2D(const krLinear::Point2& a, const krLinear::Point2& b, const krLinear::Point2& c,
                                   krLinear::Point2& centre, double& radius);
    static bool isEllipse2D(const kr::vector<krLinear::Point2>& pnts, double tol, krLinear::Point2& centre,
                            krLinear::Vector2& axis1, krLinear::Vector2& axis2, bool testMidpoints, bool allowOpen);
    static bool defEllipseBy5Pnts2D(const krLinear::Point2& p1, const krLinear::Point2& p2,
                                    const krLinear::Point2& p3, const krLinear::Point2& p4,
                                    const krLinear::Point2& p5, double coeffs[6], krLinear::Point2& centre,
                                    krLinear::Vector2& axis1, krLinear::Vector2& axis2);
    // Conic through five homogeneous points (x, y, w), scaled so that the
    // first non-zero of A .. E is 1.
    static bool toConic(const double* p1, const double* p2, const double* p3, const double* p4, const double* p5,
                        double& A, double& B, double& C, double& D, double& E, double& F);
    static bool createBsCircle(const krLinear::Point2& centre, double radius, bool reverse,
                               krNUX::nuxCompactSpline& out, const krLinear::Point2* start);
    static bool createBsEllipse(const krLinear::Point2& centre, const krLinear::Vector2& axis1,
                                const krLinear::Vector2& axis2, krNUX::nuxCompactSpline& out);
    static bool createBsLine(const krLinear::Point2& a, const krLinear::Point2& b, krNUX::nuxCompactSpline& out,
                             double paramLength);
    static bool pntsCurveDist2(const kr::vector<krLinear::Point2>& pnts, const krNUX::nuxCompactSpline& spline,
                               kr::vector<double>& params, kr::vector<double>& dist2, double& maxDist2, double tol);
    static void distSegment(const kr::vector<double>& dist2, kr::map<int, bool>& runs, double tol);
    static bool projPntsOnCurve(kr::vector<krLinear::Point2>& pnts, const krNUX::nuxCompactSpline& spline, double tol);

private:
    double m_tolerance = 0.01;
    krLinear::Vector m_startTangent{0, 0, 0};
    krLinear::Vector m_endTangent{0, 0, 0};
    kr::set<int> m_hardPoints;
};

} // namespace TolvaneCM
