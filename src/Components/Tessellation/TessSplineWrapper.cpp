/*
 * Gives curves from different sources one interface of degree, form, domain, evaluation and knots.
 * The sources are a spline, a uv curve laid on a surface, a surface line with one parameter fixed,
 * a surface diagonal and a shell edge. The spline and surface wrappers borrow an evaluation
 * context when constructed and return it when destroyed. They keep only pointers to the geometry,
 * which must therefore outlive them. The shell edge wrapper passes its questions on to the edge.
 */
#include "Tessellation/TessSplineWrapper.h"

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/TessProperties.h"

namespace krTess {

namespace {

// A spline of dimension 2 or 3 into three coordinates.
void wrapSplinePoint(const krNUX::nuxCompactSpline& s, krNUX::nuxCompactSplineEval* ctx, double t, bool fromAbove,
                     double point[3], double* tangent)
{
    // Both buffers start at zero and have room for four values, so the evaluator never writes
    // straight into the caller's three. For a spline of dimension 2 the third coordinate is set to
    // 0.
    double p[4] = {0.0, 0.0, 0.0, 0.0};
    double d[4] = {0.0, 0.0, 0.0, 0.0};
    double* out[2] = {p, d};
    // Without a tangent only order 0 is requested, and d is neither filled nor read.
    s.eval_n(ctx, t, fromAbove, out, tangent ? 1 : 0);
    for (int k = 0; k < 3; ++k) {
        point[k] = k < s.dim ? p[k] : 0.0;
        if (tangent)
            tangent[k] = k < s.dim ? d[k] : 0.0;
    }
}

void wrapSurfacePoint(const krNUX::nuxCompactSurface& s, krNUX::nuxCompactSurfaceEval* ctx, double u, double v,
                      bool fromAbove, double point[3], double* su, double* sv)
{
    double p[4] = {0.0, 0.0, 0.0, 0.0};
    double du[4] = {0.0, 0.0, 0.0, 0.0};
    double dv[4] = {0.0, 0.0, 0.0, 0.0};
    double* out[3] = {p, du, dv};
    // Only su is tested, so su and sv must be given together or both be null. The side flag
    // applies to u and v alike.
    s.eval_n(ctx, u, v, fromAbove, fromAbove, out, su ? 1 : 0);
    for (int k = 0; k < 3; ++k) {
        point[k] = k < s.dim ? p[k] : 0.0;
        if (su) {
            su[k] = k < s.dim ? du[k] : 0.0;
            sv[k] = k < s.dim ? dv[k] : 0.0;
        }
    }
}

}  // namespace

splineWrapper::~splineWrapper() = default;

// By default no two parameters count as the same point; a wrapper that can tell overrides this.
bool splineWrapper::isSamePoint(double, double) const { return false; }

// ---- nuxSplineWrapper ----

nuxSplineWrapper::nuxSplineWrapper(const krNUX::nuxCompactSpline& spline)
    : m_spline(&spline), m_ctx(krNUX::getSplineEvalCtx(&spline))
{
    spline.setReallyRational(1e-8);
}

nuxSplineWrapper::~nuxSplineWrapper() { krNUX::returnSplineEvalCtx(m_ctx); }

int nuxSplineWrapper::degree() const { return m_spline->degree; }
int nuxSplineWrapper::form() const { return m_spline->form; }
void nuxSplineWrapper::domain(double& t0, double& t1) const { m_spline->getDomain(t0, t1); }

void nuxSplineWrapper::evaluate(double t, double point[3]) const
{
    wrapSplinePoint(*m_spline, m_ctx, t, true, point, nullptr);
}

// At a knot where the direction breaks, fromAbove selects which side the tangent is taken from.
// The plain evaluate always takes the upper side.
void nuxSplineWrapper::evaluateWithTangent(double t, bool fromAbove, double point[3], double tangent[3]) const
{
    wrapSplinePoint(*m_spline, m_ctx, t, fromAbove, point, tangent);
}

void nuxSplineWrapper::knots(kr::vector<double>& values, kr::vector<int>& multiplicities) const
{
    krNUX::getKnotMults(*m_spline, values, multiplicities);
}

// ---- uvSplineWrapper ----

uvSplineWrapper::uvSplineWrapper(const krNUX::nuxCompactSpline& uvCurve, const krNUX::nuxCompactSurface& surface)
    : m_curve(&uvCurve),
      m_surface(&surface),
      m_curveCtx(krNUX::getSplineEvalCtx(&uvCurve)),
      m_surfaceCtx(krNUX::getSurfaceEvalCtx(&surface))
{
}

// Two contexts were borrowed, one for the curve and one for the surface, and each goes back
// through its own function.
uvSplineWrapper::~uvSplineWrapper()
{
    krNUX::returnSurfaceEvalCtx(m_surfaceCtx);
    krNUX::returnSplineEvalCtx(m_curveCtx);
}

// Degree, form, domain and knots describe the uv curve alone; the surface enters only when a point
// is evaluated.
int uvSplineWrapper::degree() const { return m_curve->degree; }
int uvSplineWrapper::form() const { return m_curve->form; }
void uvSplineWrapper::domain(double& t0, double& t1) const { m_curve->getDomain(t0, t1); }

void uvSplineWrapper::evaluate(double t, double point[3]) const
{
    // Three values although only two are used, because wrapSplinePoint always writes a third.
    double uv[3];
    wrapSplinePoint(*m_curve, m_curveCtx, t, true, uv, nullptr);
    wrapSurfacePoint(*m_surface, m_surfaceCtx, uv[0], uv[1], true, point, nullptr, nullptr);
}

void uvSplineWrapper::evaluateWithTangent(double t, bool fromAbove, double point[3], double tangent[3]) const
{
    double uv[3], duv[3], su[3], sv[3];
    wrapSplinePoint(*m_curve, m_curveCtx, t, fromAbove, uv, duv);
    wrapSurfacePoint(*m_surface, m_surfaceCtx, uv[0], uv[1], fromAbove, point, su, sv);
    // The chain rule: the curve's uv derivative weights the surface's partial derivatives. With
    // duv = (2, 0.5), su = (1, 0, 0) and sv = (0, 3, 0) the tangent is (2, 1.5, 0).
    for (int k = 0; k < 3; ++k)
        tangent[k] = duv[0] * su[k] + duv[1] * sv[k];
}

void uvSplineWrapper::knots(kr::vector<double>& values, kr::vector<int>& multiplicities) const
{
    krNUX::getKnotMults(*m_curve, values, multiplicities);
}

// ---- srfIsoSplineWrapper ----

srfIsoSplineWrapper::srfIsoSplineWrapper(bool alongV, double fixedValue, const krNUX::nuxCompactSurface& surface)
    : m_alongV(alongV), m_fixed(fixedValue), m_surface(&surface), m_ctx(krNUX::getSurfaceEvalCtx(&surface))
{
}

srfIsoSplineWrapper::~srfIsoSplineWrapper() { krNUX::returnSurfaceEvalCtx(m_ctx); }

// With m_alongV set, v is the running parameter and u stays at m_fixed, so every property is read
// from the v direction; otherwise the roles are swapped.
int srfIsoSplineWrapper::degree() const { return m_alongV ? m_surface->vDegree : m_surface->uDegree; }
int srfIsoSplineWrapper::form() const { return m_alongV ? m_surface->formV : m_surface->formU; }

void srfIsoSplineWrapper::domain(double& t0, double& t1) const
{
    if (m_alongV)
        m_surface->getVDomain(t0, t1);
    else
        m_surface->getUDomain(t0, t1);
}

void srfIsoSplineWrapper::evaluate(double t, double point[3]) const
{
    // With m_alongV set, a fixed value of 0.25 and t = 0.7 evaluate the surface at u = 0.25, v =
    // 0.7.
    const double u = m_alongV ? m_fixed : t;
    const double v = m_alongV ? t : m_fixed;
    wrapSurfacePoint(*m_surface, m_ctx, u, v, true, point, nullptr, nullptr);
}

void srfIsoSplineWrapper::evaluateWithTangent(double t, bool fromAbove, double point[3], double tangent[3]) const
{
    const double u = m_alongV ? m_fixed : t;
    const double v = m_alongV ? t : m_fixed;
    double su[3], sv[3];
    wrapSurfacePoint(*m_surface, m_ctx, u, v, fromAbove, point, su, sv);
    // Both partial derivatives are computed, but the fixed parameter does not change along the
    // curve, so only the one in the running direction counts.
    for (int k = 0; k < 3; ++k)
        tangent[k] = m_alongV ? sv[k] : su[k];
}

void srfIsoSplineWrapper::knots(kr::vector<double>& values, kr::vector<int>& multiplicities) const
{
    // Without a data block there are no knots to read. The outputs are still cleared, so the
    // caller does not see values from an earlier call.
    if (!m_surface->block) {
        values.clear();
        multiplicities.clear();
        return;
    }
    // A direction with 4 spans has 5 span ends, hence the added one. This function takes the
    // multiplicities before the values, the reverse of getKnotMults.
    if (m_alongV)
        krNUX::get_knot_mult_array(m_surface->knotsV(0), m_surface->numVSpans + 1, multiplicities, values);
    else
        krNUX::get_knot_mult_array(m_surface->knotsU(0), m_surface->numUSpans + 1, multiplicities, values);
}

// ---- srfDiagonalSplineWrapper ----

srfDiagonalSplineWrapper::srfDiagonalSplineWrapper(const krNUX::nuxCompactSurface& surface)
    : m_surface(&surface), m_ctx(krNUX::getSurfaceEvalCtx(&surface))
{
    // The domain is read once and kept, and the lengths depend on it. Evaluation maps t from 0 to
    // 1 onto it: for u from 2 to 6 and v from 0 to 1, t = 0.25 gives u = 3, v = 0.25.
    surface.getUDomain(m_uLow, m_uHigh);
    surface.getVDomain(m_vLow, m_vHigh);
    m_uLength = m_uHigh - m_uLow;
    m_vLength = m_vHigh - m_vLow;
}

srfDiagonalSplineWrapper::~srfDiagonalSplineWrapper() { krNUX::returnSurfaceEvalCtx(m_ctx); }

// The diagonal ends in the corner opposite its start. The two coincide when the surface closes in
// both directions; closing in one is not enough.
int srfDiagonalSplineWrapper::form() const { return m_surface->formU != 0 && m_surface->formV != 0 ? 1 : 0; }

void srfDiagonalSplineWrapper::domain(double& t0, double& t1) const
{
    t0 = 0.0;
    t1 = 1.0;
}

void srfDiagonalSplineWrapper::evaluate(double t, double point[3]) const
{
    wrapSurfacePoint(*m_surface, m_ctx, m_uLow + t * m_uLength, m_vLow + t * m_vLength, true, point, nullptr,
                     nullptr);
}

void srfDiagonalSplineWrapper::evaluateWithTangent(double t, bool, double point[3], double tangent[3]) const
{
    double su[3], sv[3];
    wrapSurfacePoint(*m_surface, m_ctx, m_uLow + t * m_uLength, m_vLow + t * m_vLength, true, point, su, sv);
    for (int k = 0; k < 3; ++k)
        tangent[k] = 0.5 * su[k] + 0.5 * sv[k];
}

// Reports just the two ends, so the diagonal forms a single interval whatever knots the surface
// has inside.
void srfDiagonalSplineWrapper::knots(kr::vector<double>& values, kr::vector<int>& multiplicities) const
{
    values.clear();
    multiplicities.clear();
    values.append(0.0);
    values.append(1.0);
    multiplicities.append(1);
    multiplicities.append(1);
}

// ---- shell edges ----

void ShellEdgeSampleRecord::clear()
{
    // All arrays are emptied together, so a reused record cannot pair new points with the
    // parameters or normals of an earlier edge.
    points.clear();
    params.clear();
    knots.clear();
    multiplicities.clear();
    uvs.clear();
    normals.clear();
    twinUVs.clear();
    twinNormals.clear();
}

ShellEdge::~ShellEdge() = default;
ShellEdgeNonPoleEdge::~ShellEdgeNonPoleEdge() = default;

ShellEdgeSplineWrapper::ShellEdgeSplineWrapper(const ShellEdgeNonPoleEdge& edge) : m_edge(&edge)
{
    // Goes with isSamePoint, which this class answers from the edge instead of with the default
    // false.
    dropCoincidentSamples = true;
}

ShellEdgeSplineWrapper::~ShellEdgeSplineWrapper() = default;

int ShellEdgeSplineWrapper::degree() const { return m_edge->getDegree(); }
int ShellEdgeSplineWrapper::form() const { return m_edge->getForm(); }
void ShellEdgeSplineWrapper::domain(double& t0, double& t1) const { m_edge->getDomain(t0, t1); }
void ShellEdgeSplineWrapper::evaluate(double t, double point[3]) const { m_edge->evaluate(t, point); }

// The side flag is ignored: the edge is asked for one derivative at t, whichever side the caller
// names.
void ShellEdgeSplineWrapper::evaluateWithTangent(double t, bool, double point[3], double tangent[3]) const
{
    m_edge->evaluateDerivative(t, nullptr, point, tangent);
}

void ShellEdgeSplineWrapper::knots(kr::vector<double>& values, kr::vector<int>& multiplicities) const
{
    m_edge->getKnotMults(values, multiplicities);
}

bool ShellEdgeSplineWrapper::needsSplit(const TessellationProperties& properties, double t0, double tMid,
                                        double t1) const
{
    // A deviation of zero or less means no limit is set, so the interval is left whole and the
    // edge is not asked.
    if (properties.getChordalDeviation() <= 0.0)
        return false;
    return m_edge->exceedsDeviation(properties.getChordalDeviation(), t0, tMid, t1);
}

// The decision rests on the edge's own uv test for the two parameters; no points are evaluated or
// compared here.
bool ShellEdgeSplineWrapper::isSamePoint(double ta, double tb) const { return m_edge->isDegenerateUV(ta, tb); }

}  // namespace krTess
