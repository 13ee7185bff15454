/*
 * Steps a parameter along a spline and projects outside points onto it. Construction takes the
 * domain from an operator's result curve or a bare spline, then init scales the step tolerance and
 * gets an evaluation context. A march begins with resetToStart or startAtPoint and moves on
 * through advance; isInsideDomain tells when an open curve is used up, hasCompletedLoop when a
 * periodic one has gone round. marchToPoint iterates locally and falls back on the NURBS kernel
 * through closestPointWithin when that stalls.
 */
#include "AddIns/CommonModel/Constraints/CurveMarcher.h"

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "Base/Linear/Tolerance.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace epCommonModel {

namespace {

double dot3(const krLinear::Vector& a, const krLinear::Vector& b) { return krLinear::dot(a, b); }

}  // namespace

CurveMarcherBase::CurveMarcherBase(double tolerance, int direction)
    : m_tolerance(tolerance), m_direction(direction < 0 ? -1 : 1)
{
}

CurveMarcherBase::~CurveMarcherBase() = default;

// Starts slightly inside the end so that isInsideDomain holds at once. For a domain of 0 to 2 the
// scaled step tolerance is 0.002, so a forward march starts at 0.02 and a backward one at 1.98.
double CurveMarcherBase::resetToStart()
{
    const double inset = 10.0 * m_stepTolerance;
    m_current = m_direction > 0 ? m_domain.min() + inset : m_domain.max() - inset;
    m_accumulated = m_current;
    return m_current;
}

// The limits lie one step tolerance inside the domain, so a march that advance has clamped to an
// end counts as outside.
bool CurveMarcherBase::isInsideDomain() const
{
    return m_domain.min() + m_stepTolerance <= m_current && m_current <= m_domain.max() - m_stepTolerance;
}

// t is the parameter where the lap began. The unwrapped m_accumulated is compared, since m_current
// returns to the same values on each lap. With domain 0 to 1 and a start at 0.01, a forward lap is
// complete beyond 1.009.
bool CurveMarcherBase::hasCompletedLoop(double t) const
{
    return std::fabs(t - m_accumulated) > length() - m_stepTolerance;
}

// Gives the parameter step that covers about m_size at speed b, cut so that a chord under second
// derivative a strays by at most h. With m_size 1, b 2, a 4 and h 0.02, the speed allows 0.5 and
// the bend 0.2, so 0.2 is returned. -1 means no usable step: b is nearly zero or the step would
// span the whole domain.
double CurveMarcherBase::computeStep(double a, double b, double h) const
{
    if (std::fabs(b) < m_stepTolerance)
        return -1.0;
    double step = m_size / std::fabs(b);
    if (std::fabs(a) >= m_stepTolerance)
        step = std::min(step, 2.0 * std::sqrt(2.0 * h / std::fabs(a)));
    return step < length() ? step : -1.0;
}

double CurveMarcherBase::advance()
{
    krLinear::Point p;
    krLinear::Vector d1, d2;
    evalDerivatives(m_current, p, d1, d2);

    const double speed = d1.length();
    const double bend = krLinear::cross(d1, d2).length();
    // A straight stretch has no curvature radius to limit the chord.
    const double r = (bend > 0.0 && speed > 0.0) ? (speed * speed * speed / bend) / 50.0 : HUGE_VAL;
    // Chord deviation allowed: a fiftieth of the curvature radius, held between bounds that grow
    // with the curve's size. For m_size 0.56 and radius 1, s is 1, the cap 0.05 and the floor
    // 0.000625, so h is 0.02.
    const double s = m_size / 0.56;
    const double m = std::min(s / 20.0, 0.05);
    const double g = std::min(m, r);
    const double h = std::max(s / 1600.0, g);

    // The step is judged on the coordinate that bends most, with the first derivative taken from
    // that same coordinate.
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (std::fabs(d2[c]) > std::fabs(d2[axis]))
            axis = c;
    double step = computeStep(std::fabs(d2[axis]), d1[axis], h);
    // One hundredth of the domain keeps the march moving when computeStep gives no answer.
    if (step < 0.0)
        step = 10.0 * m_stepTolerance;
    step = std::min(step, length() - 20.0 * m_stepTolerance);

    // Counts from the unwrapped parameter, so on a periodic curve the returned value may leave the
    // domain while m_current is wrapped back for evaluation.
    double t = m_accumulated + m_direction * step;
    if (isPeriodic()) {
        m_accumulated = t;
        krNUX::periodicWrap(t, m_domain.min(), m_domain.max());
        m_current = t;
    } else {
        if (m_direction < 0 && t < m_domain.min())
            t = m_domain.min();
        else if (m_direction > 0 && t > m_domain.max())
            t = m_domain.max();
        m_current = m_accumulated = t;
    }
    return m_accumulated;
}

// Returns whether the curve at t lies within tol of P; failed tells separately that the local
// iteration gave up. Both can be true, when the kernel fallback finds the point. A start already
// within tol is returned unchanged.
bool CurveMarcherBase::marchToPoint(const krLinear::Point& P, double start, double tol, double& t, bool& failed) const
{
    t = start;
    failed = false;
    int clamps = 0;
    krLinear::Point C;
    krLinear::Vector D1, D2;
    evalDerivatives(start, C, D1, D2);
    const double tol2 = tol * tol;
    double dist2 = (C - P).length2();
    if (dist2 <= tol2)
        return true;
    const double lo = m_domain.min(), hi = m_domain.max();
    const double still = m_stepTolerance * m_stepTolerance;
    for (;;) {
        const krLinear::Vector V = C - P;
        // The distance is still above tol here, so a perpendicular offset means a local closest
        // point that further steps would not leave.
        if (krLinear::isPerpendicular(V.normalized(), D1.normalized(), tol)) {
            failed = true;
            break;
        }
        // |D2|^2 + V.D2 rather than Newton's |D1|^2 + V.D2: the mirror tests
        // were tuned on it; the guard and the kernel fallback catch stalls.
        const double den = dot3(D2, D2) + dot3(V, D2);
        if (std::fabs(den) < krLinear::epsilonTol) {
            failed = true;
            break;
        }
        double tn = t - dot3(V, D1) / den;
        if (tn < lo || tn > hi) {
            if (isPeriodic()) {
                krNUX::periodicWrap(tn, lo, hi);
            } else {
                tn = tn < lo ? lo : hi;
                // Two clamps to an end are tolerated, as a later step may lead back inside; the
                // third ends the iteration.
                if (++clamps == 3) {
                    failed = true;
                    break;
                }
            }
        }
        const double previous = dist2;
        evalDerivatives(tn, C, D1, D2);
        dist2 = (C - P).length2();
        if (std::fabs(tn - t) < still) {
            if (dist2 <= tol2)
                return true;
            failed = true;
            break;
        }
        t = tn;
        // Each step must cut the squared distance by at least one percent, which keeps the loop
        // from running on without progress.
        if (dist2 > 0.99 * previous) {
            if (dist2 < tol2)
                return true;
            failed = true;
            break;
        }
        if (dist2 <= tol2)
            return true;
    }
    return closestPointWithin(P, start, tol, t);
}

// ---- CurveMarcher ----

CurveMarcher::CurveMarcher(ConstrainedCurveOperator* op, double tolerance, int direction)
    : CurveMarcherBase(tolerance, direction), m_operator(op)
{
    // Without a curve or control points m_spline stays null, and isValid reports it.
    NurbsCurve* curve = op ? op->getResultCurve() : nullptr;
    if (curve && curve->getSpline().getNumCVs() > 0) {
        m_spline = &curve->getSpline();
        curve->getDomain(m_domain);
    }
    init();
}

CurveMarcher::CurveMarcher(const krNUX::nuxCompactSpline* spline, double tolerance, int direction)
    : CurveMarcherBase(tolerance, direction), m_spline(spline)
{
    if (m_spline && m_spline->getNumCVs() > 0) {
        double lo = 0.0, hi = 0.0;
        m_spline->getDomain(lo, hi);
        m_domain.set(lo, hi, m_spline->form == 1 || m_spline->form == 2);
    }
    init();
}

void CurveMarcher::init()
{
    if (m_spline && m_spline->getNumCVs() <= 0)
        m_spline = nullptr;
    if (!m_spline)
        return;
    // Turns the fraction 0.001 into a parameter distance. Runs once per marcher, since a second
    // pass would scale it again.
    m_stepTolerance *= length();
    std::vector<double> lo(static_cast<size_t>(m_spline->dim), 0.0), hi(lo);
    m_spline->getBoundingBox(lo.data(), hi.data());
    double d2 = 0.0;
    for (size_t c = 0; c < lo.size(); ++c)
        d2 += (hi[c] - lo[c]) * (hi[c] - lo[c]);
    // A fifth of the bounding box diagonal: a box of 3 by 4 by 0 gives 1.
    m_size = 0.2 * std::sqrt(d2);
    m_context = krNUX::getSplineEvalCtx(m_spline);
}

CurveMarcher::~CurveMarcher()
{
    if (m_context)
        krNUX::returnSplineEvalCtx(m_context);
}

void CurveMarcher::evalDerivatives(double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const
{
    p = krLinear::Point(0, 0, 0);
    d1 = d2 = krLinear::Vector(0, 0, 0);
    if (!m_spline)
        return;
    // At least three slots per vector, so reading the third coordinate of a planar spline stays in
    // bounds. The fixed buffer serves up to eight coordinates; wider splines use the heap.
    const size_t n = static_cast<size_t>(m_spline->dim < 3 ? 3 : m_spline->dim);
    double buffer[3 * 8] = {};
    std::vector<double> wide;
    double* P = buffer;
    if (n > 8) {
        wide.assign(3 * n, 0.0);
        P = wide.data();
    }
    double* D1 = P + n;
    double* D2 = D1 + n;
    m_spline->eval(m_context, t, P, D1, D2);
    p = krLinear::Point(P[0], P[1], P[2]);
    d1 = krLinear::Vector(D1[0], D1[1], D1[2]);
    d2 = krLinear::Vector(D2[0], D2[1], D2[2]);
}

void CurveMarcher::evalPoint(double t, krLinear::Point& p) const
{
    krLinear::Vector d1, d2;
    evalDerivatives(t, p, d1, d2);
}

bool CurveMarcher::closestParam(const krLinear::Point& p, double& t) const
{
    if (!m_spline)
        return false;
    NUX_SPLINE* bs = m_spline->toNUX();
    if (!bs)
        return false;
    std::vector<double> P(static_cast<size_t>(m_spline->dim < 3 ? 3 : m_spline->dim), 0.0);
    P[0] = p[0];
    P[1] = p[1];
    P[2] = p[2];
    int err = 0;
    double found = t;
    const int ok = nux_cls_pt_bs(bs, P.data(), &found, &err);
    // The converted spline belongs to this call, so it is deleted before the result is tested and
    // neither exit leaks it.
    nux_delete(&bs);
    if (!ok)
        return false;
    t = found;
    return true;
}

bool CurveMarcher::startAtPoint(const krLinear::Point& p, double tolerance, double& t)
{
    if (!closestParam(p, t))
        return false;
    // The march position moves to the closest parameter even when the point then proves farther
    // away than tolerance and the result is false.
    m_current = m_accumulated = t;
    krLinear::Point q;
    evalPoint(t, q);
    return krLinear::equivalent(q, p, tolerance);
}

void CurveMarcher::getStartPoint(krLinear::Point& p) const { evalPoint(m_domain.min(), p); }

void CurveMarcher::getEndPoint(krLinear::Point& p) const { evalPoint(m_domain.max(), p); }

bool CurveMarcher::isPeriodic() const
{
    // The operator's flag takes precedence over the spline's own form.
    if (m_operator)
        return m_operator->getPeriodic();
    return m_spline && (m_spline->form == 1 || m_spline->form == 2);
}

bool CurveMarcher::closestPointWithin(const krLinear::Point& p, double fallback, double tolerance, double& t) const
{
    // t is set either way, so the distance test below judges the fallback parameter when the
    // kernel finds nothing.
    if (!closestParam(p, t))
        t = fallback;
    krLinear::Point q;
    evalPoint(t, q);
    return krLinear::equivalent(q, p, tolerance);
}

}  // namespace epCommonModel
