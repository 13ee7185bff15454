#include "AddIns/CommonModel/Core/CurveGeometry.h"

#include <cmath>
#include <vector>

#include "Base/Linear/Line.h"
#include "GeometryAlgorithms/Planar/PlaneFit.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace epCommonModel {

namespace {

krLinear::Point controlPoint(const krNUX::nuxCompactSpline& spline, int j)
{
    const double* cv = spline.CV(j);
    double c[3] = {0.0, 0.0, 0.0};
    for (int q = 0; q < spline.dim && q < 3; ++q)
        c[q] = cv[q];
    return krLinear::Point(c[0], c[1], c[2]);
}

}  // namespace

bool isOnPlane(const krNUX::nuxCompactSpline& spline, const krLinear::Plane& plane, double tol)
{
    for (int j = 0; j < spline.getNumCVs(); ++j)
        if (std::fabs(plane.eval(controlPoint(spline, j))) > tol)
            return false;
    return true;
}

bool bestFitPlane(const krNUX::nuxCompactSpline& spline, krLinear::Plane& plane)
{
    std::vector<krLinear::Point> points;
    for (int j = 0; j < spline.getNumCVs(); ++j)
        points.push_back(controlPoint(spline, j));
    krGeom::fit(static_cast<int>(points.size()), points.data(), plane);
    return true;
}

}  // namespace epCommonModel
