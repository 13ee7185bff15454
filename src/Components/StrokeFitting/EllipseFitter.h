// Recognises a planar pen stroke as a line, a circle or circular arc, an
// ellipse or elliptic arc, or a single point, and samples the recognised
// shape. Lines snap to horizontal or vertical and ellipse axes to the axes
// within an angle, in the page frame or relative to the screen rotation.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

enum class CurveType : int32_t { None = 0, Ellipse = 1, Circle = 2, Line = 3, Point = 4 };

struct FitTypeHint {
    bool autoDetect = true;
    CurveType type = CurveType::Ellipse;
};

class TOLVANECM_API EllipseFitter {
public:
    EllipseFitter() = default;
    EllipseFitter(const EllipseFitter&) = default;
    EllipseFitter& operator=(const EllipseFitter&) = default;
    virtual ~EllipseFitter();

    // False when no shape could be computed; the caller keeps its points.
    bool fit(const kr::vector<krLinear::Point2>& points);
    // Points on the recognised shape; out may be the vector given to fit.
    void getFitResult(kr::vector<krLinear::Point2>& out) const;
    CurveType getCurveType(bool& closed) const
    {
        closed = m_closed;
        return m_curveType;
    }
    double getMaxFitError(const kr::vector<krLinear::Point2>& pts) const;
    bool getFitEllipse(krLinear::Point2& centre, double& a, double& b, double& theta, double& start,
                       double& sweep) const;
    bool getFitCircle(krLinear::Point2& centre, double& radius, double& start, double& sweep) const;
    bool getFitLine(krLinear::Point2& p0, krLinear::Point2& p1) const;
    bool getFitPoint(krLinear::Point2& p) const;

    void setFitHint(const FitTypeHint& h) { m_fitHint = h; }
    const FitTypeHint& getFitHint() const { return m_fitHint; }
    void setCircularCondition(double v) { m_circularCondition = v; }
    double getCircularCondition() const { return m_circularCondition; }
    void setLinearCondition(double v) { m_linearCondition = v; }
    double getLinearCondition() const { return m_linearCondition; }
    void setLineAlignAngle(double deg) { m_lineAlignAngle = deg; }
    double getLineAlignAngle() const { return m_lineAlignAngle; }
    void setAxisAlignAngle(double deg) { m_axisAlignAngle = deg; }
    double getAxisAlignAngle() const { return m_axisAlignAngle; }
    void setScreenAngle(double deg) { m_screenAngle = deg; }
    double getScreenAngle() const { return m_screenAngle; }
    void setAlignToScreen(bool on) { m_alignToScreen = on; }
    bool getAlignToScreen() const { return m_alignToScreen; }

    // The fitted conic A, B, C, D, E, F (a line: A = B = C = 0).
    const double* getConic() const { return m_conic; }

private:
    bool fitInternal(const kr::vector<krLinear::Point2>& points, FitTypeHint hint);
    bool lineFitter(const kr::vector<krLinear::Point2>& points);
    bool lineFitterX(const kr::vector<krLinear::Point2>& points);
    bool horizontalLineFitter(const kr::vector<krLinear::Point2>& points);
    bool verticalLineFitter(const kr::vector<krLinear::Point2>& points);
    bool circleFitter(const kr::vector<krLinear::Point2>& points, krLinear::Point2& centre, double& radius) const;
    bool calEllipseParams(krLinear::Point2& centre, double& a, double& b, double& theta) const;
    void getAngleRange(const krLinear::Point2& centre, double a, double b, double theta, double& start,
                       double& sweep) const;
    bool isAxisAligned(double& theta, double& start) const;
    bool isCoincidentPoint(const kr::vector<krLinear::Point2>& points) const;
    bool getLineRange(krLinear::Point2& p0, krLinear::Point2& p1) const;
    bool snapsTo(double phi, double target, double tolerance) const;
    // Horizontal, vertical or the regression line kept, by its direction angle.
    bool snapLine(double phiDeg, const kr::vector<krLinear::Point2>& points);
    double alignBase() const;

    kr::vector<krLinear::Point2> m_points;
    double m_conic[6] = {0, 0, 0, 0, 0, 0};
    CurveType m_curveType = CurveType::None;
    bool m_closed = false;
    FitTypeHint m_fitHint;
    double m_circularCondition = 1.25;
    double m_linearCondition = 10.0;
    double m_axisAlignAngle = 8.0;
    double m_lineAlignAngle = 8.0;
    double m_screenAngle = 0.0;
    bool m_alignToScreen = true;
};

} // namespace TolvaneCM
