/*
 * Each proxy binds to one curve operator, keeps that operator's first spline and tessellation
 * vertices as they were at binding, and fits a new curve through samples of the spline. Updating
 * writes the fit into the operator, optionally joined to another proxy's curve, and restoring puts
 * the kept spline and vertices back. Binding has to come first: without an operator both calls
 * return true and change nothing.
 */
#include "AddIns/Illustration/VectorUtilities/WobbleFreeProxy.h"

#include <cmath>

#include "AddIns/CommonModel/Constraints/KCurveFit.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/interface/nux_nuxijoin.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "StrokeFitting/BSplineFitter.h"
#include "StrokeFitting/StrokeGeometry.h"

using krLinear::Point2;

namespace epIllustration {

namespace {

bool holdsCurve(const krNUX::nuxCompactSpline& s) { return s.block != nullptr && s.getNumCVs() > 0; }

// Approximates the length by a polyline of 256 samples. A result of 0 tells the caller to leave
// the parameter range alone.
double measuredLength(const krNUX::nuxCompactSpline& s)
{
    kr::vector<Point2> samples;
    TolvaneCM::tesselateSpline(s, 256, samples);
    return samples.size() < 2 ? 0.0 : TolvaneCM::strokeLength(samples, 0, samples.size());
}

Point2 endOf(const krNUX::nuxCompactSpline& s, bool start)
{
    double lo = 0.0, hi = 0.0;
    s.getDomain(lo, hi);
    double P[4] = {0.0, 0.0, 0.0, 0.0};
    s.eval(start ? lo : hi, P);
    return Point2(P[0], P[1]);
}

// Joins b onto the end of a; false, leaving a as it is, when the kernel
// refuses.
bool join(krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b)
{
    nux_spline* ka = a.toNUX();
    nux_spline* kb = b.toNUX();
    bool joined = false;
    if (ka && kb) {
        NUXI_makeDegreeCompatible(ka, kb);
        // The merge counts as done when it returns nonzero or has left kb null, so kb is tested
        // again before it is deleted below.
        joined = nux_bs_merge(ka, &kb) != 0 || kb == nullptr;
        if (joined)
            a.fromNUX(ka);
    }
    if (ka)
        nux_delete(&ka);
    if (kb)
        nux_delete(&kb);
    return joined;
}

}  // namespace

WobbleFreeProxy::WobbleFreeProxy() : m_fittedCurve(epCommonModel::NurbsCurve::create(nullptr, 6)) {}

WobbleFreeProxy::WobbleFreeProxy(epCommonModel::KCurveOperator* op)
    : m_fittedCurve(epCommonModel::NurbsCurve::create(nullptr, 6))
{
    setOperator(op);
}

WobbleFreeProxy::~WobbleFreeProxy() = default;

void WobbleFreeProxy::setOperator(epCommonModel::KCurveOperator* op)
{
    m_operator = op;
    m_polyline.clear();
    if (!op)
        return;
    m_savedPolyline.clear();
    if (const epCommonModel::Polyline2d* tess = op->getTess())
        tess->getVertices(m_savedPolyline);
    const int n = m_savedPolyline.size();
    epCommonModel::NurbsCurve* first = op->getFirstNurbs();
    m_spline = first ? first->getSpline() : krNUX::nuxCompactSpline();
    // Sampled with as many points as the operator's own tessellation had, so the fit works at the
    // same density.
    if (holdsCurve(m_spline) && n > 0)
        TolvaneCM::tesselateSpline(m_spline, n, m_polyline);
    refit();
}

void WobbleFreeProxy::refit()
{
    // A new fit for every binding: the last operator's fit must not reach
    // this one.
    m_fittedCurve = epCommonModel::NurbsCurve::create(nullptr, 6);
    if (!holdsCurve(m_spline) || m_polyline.empty())
        return;
    const double tolerance = epCommonModel::KCurveFit::getFitTolerance(m_polyline);
    krNUX::nuxCompactSpline scratch;
    epCommonModel::KCurveFit().fitSpline(m_polyline, nullptr, tolerance, m_fittedCurve.get(), scratch, false, false,
                                         false);
    // On a valid fit the samples are replaced by the same number taken from the fit. Otherwise
    // they stay on the bound spline, which currentSpline() then returns too.
    if (m_fittedCurve->isValid()) {
        const int n = m_polyline.size();
        m_polyline.clear();
        TolvaneCM::tesselateSpline(m_fittedCurve->getSpline(), n, m_polyline);
    }
}

krNUX::nuxCompactSpline WobbleFreeProxy::currentSpline() const
{
    return m_fittedCurve->isValid() ? m_fittedCurve->getSpline() : m_spline;
}

krNUX::nuxCompactSpline WobbleFreeProxy::buildCombinedSpline(const WobbleFreeProxy* other, bool keepDirection,
                                                             bool reverseOther) const
{
    krNUX::nuxCompactSpline s = currentSpline();
    if (!keepDirection && holdsCurve(s))
        krNUX::reverse(s);
    // With no second curve to add, or one on the same operator, the spline leaves with its own
    // parameter range; only the joined result is rescaled to 0..1.
    if (!other || other->m_operator == m_operator || !holdsCurve(s))
        return s;
    krNUX::nuxCompactSpline t = other->currentSpline();
    if (!holdsCurve(t))
        return s;
    if (reverseOther)
        krNUX::reverse(t);
    // Ranges follow length so that the parameter runs at a similar pace on both sides of the
    // joint: lengths 30 and 10 give 0..30 and 0..10.
    const double ls = measuredLength(s), lt = measuredLength(t);
    if (ls > 0.0)
        krNUX::reparameterise(s, 0.0, ls);
    if (lt > 0.0)
        krNUX::reparameterise(t, 0.0, lt);
    const Point2 a = endOf(s, false), b = endOf(t, true);
    const double gap = std::hypot(b[0] - a[0], b[1] - a[1]);
    // Ends closer than 1e-6 count as touching. A wider gap is closed by a straight piece, raised
    // to degree 3 before it is joined.
    if (gap > 1e-6) {
        krNUX::nuxCompactSpline bridge;
        if (TolvaneCM::BSplineFitter::createBsLine(a, b, bridge, gap)) {
            krNUX::raiseDegree(bridge, 3);
            join(s, bridge);
        }
    }
    join(s, t);
    krNUX::reparameterise(s, 0.0, 1.0);
    return s;
}

// Writes this proxy's curve alone, in its own direction; the last flag has no effect without a
// second proxy.
bool WobbleFreeProxy::updateCurve(const kr::vector<Point2>& points) { return updateCurve(points, nullptr, true, true); }

bool WobbleFreeProxy::updateCurve(const kr::vector<Point2>& points, const WobbleFreeProxy* other, bool keepDirection,
                                  bool reverseOther)
{
    if (m_polyline.empty() || !m_operator)
        return true;
    m_operator->removeMidPins();
    if (epCommonModel::NurbsCurve* first = m_operator->getFirstNurbs())
        first->replaceSpline(buildCombinedSpline(other, keepDirection, reverseOther));
    m_operator->updateTessAndPins(points);
    // Arms restoreCurve(), which does nothing until an update has reached this point.
    m_modified = true;
    return true;
}

bool WobbleFreeProxy::restoreCurve()
{
    if (!m_operator || !m_modified)
        return true;
    // Neither refit() nor updateCurve() overwrites m_spline or m_savedPolyline, so one restore
    // undoes several updates in a row.
    if (epCommonModel::NurbsCurve* first = m_operator->getFirstNurbs())
        first->replaceSpline(m_spline);
    m_operator->updateTessAndPins(m_savedPolyline);
    m_modified = false;
    return true;
}

}  // namespace epIllustration
