/*
 * Subdivides a NURBS curve by walking the polyline that the tessellation manager returns for it
 * and evaluating the spline at parameters interpolated inside its long spans. The shared instance
 * and other instances alike start with tessellation settings from resetDefaultProperties, and
 * split passes those settings on with each request. The evaluation context is borrowed for the
 * walk and handed back before the results are printed.
 */
#include "AddIns/Illustration/VectorUtilities/NurbsPointSplitter.h"

#include <cmath>
#include <cstdio>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "GeometryDefinitions/Polyline.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "Tessellation/TessProperties.h"

namespace epIllustration {

NurbsPointSplitter& NurbsPointSplitter::getInstance()
{
    static NurbsPointSplitter instance;
    return instance;
}

NurbsPointSplitter::NurbsPointSplitter() { resetDefaultProperties(); }

NurbsPointSplitter::NurbsPointSplitter(const NurbsPointSplitter& other) : m_properties(other.m_properties) {}

NurbsPointSplitter& NurbsPointSplitter::operator=(const NurbsPointSplitter& other)
{
    m_properties = other.m_properties;
    return *this;
}

NurbsPointSplitter::~NurbsPointSplitter() = default;

krTess::TessellationProperties* NurbsPointSplitter::getDefaultProperties()
{
    // Created on demand, so the constructor can go through resetDefaultProperties before any
    // object exists. The caller gets a plain pointer, while m_properties keeps the reference.
    if (m_properties.isNull())
        m_properties = kr::Reference<krTess::TessellationProperties>(
            new krTess::TessellationProperties(krTess::TessellationProperties::tessellateToMesh));
    return m_properties.get();
}

void NurbsPointSplitter::resetDefaultProperties()
{
    krTess::TessellationProperties* p = getDefaultProperties();
    p->setIsAdaptive(true);
    p->setChordalDeviation(0.01);
    p->setNormalTolerance(2.0);
}

bool NurbsPointSplitter::split(epCommonModel::BoundedCurve* curve, double length,
                               kr::vector<krTess::CurveVertex>& vertices)
{
    // Emptied before any check, so a failed call leaves no points from an earlier one.
    vertices.clear();
    std::printf("=====NurbsPointSplitter::split begin=====\n");
    // A step that is not positive would never advance.
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    // A null curve gives a null result here too, and so returns false.
    auto* nurbs = dynamic_cast<epCommonModel::NurbsCurve*>(curve);
    if (!nurbs || !nurbs->isValid())
        return false;
    const krGeom::Polyline* line =
        epCommonModel::TessellationManager::getInstance().getCurveTessPolyline(nurbs, getDefaultProperties());
    if (!line)
        return false;
    const krNUX::nuxCompactSpline& spline = nurbs->getSpline();
    // Must reach returnSplineEvalCtx below; an early return added in between would have to hand it
    // back as well.
    krNUX::nuxCompactSplineEval* ctx = krNUX::getSplineEvalCtx(&spline);
    const int n = line->getNumVertices();
    for (int i = 1; i < n; ++i) {
        const krGeom::Polyline::vertex& a = line->getVertex(i - 1);
        const krGeom::Polyline::vertex& b = line->getVertex(i);
        const double d = krLinear::distance(a.point, b.point);
        if (!(d > length))
            continue;
        const double q = length / d;
        // The step restarts at each span. With d = 10 and length = 3, q is 0.3 and k runs 1, 2, 3,
        // giving fractions 0.3, 0.6 and 0.9; k = 4 would pass the end.
        for (int k = 1; k * q < 1.0; ++k) {
            // Only the parameter is interpolated linearly. The position comes from the spline, so
            // the point lies on the curve and not on the chord.
            const double t = a.t + k * q * (b.t - a.t);
            double P[4] = {0.0, 0.0, 0.0, 0.0};
            spline.eval(ctx, t, P);
            vertices.push_back(krTess::CurveVertex(krLinear::PointFlt(float(P[0]), float(P[1]), float(P[2])), t));
        }
    }
    if (n > 1) {
        const krGeom::Polyline::vertex& last = line->getVertex(n - 1);
        vertices.push_back(krTess::CurveVertex(
            krLinear::PointFlt(float(last.point[0]), float(last.point[1]), float(last.point[2])), last.t));
    }
    krNUX::returnSplineEvalCtx(ctx);
    std::printf("NurbsPointSplitter::split(...) split test: size(%d) at len %f \n", int(vertices.size()), length);
    for (const krTess::CurveVertex& v : vertices)
        std::printf("point (%f,%f,%f), param:%f \n", double(v.point[0]), double(v.point[1]), double(v.point[2]),
                    v.param);
    std::printf("=====END=====\n");
    return !vertices.empty();
}

}  // namespace epIllustration
