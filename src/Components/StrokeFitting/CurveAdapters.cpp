/*
 * Forwards curve queries to a stored compact spline and view queries to a stored camera,
 * converting between raw coordinate arrays and the Point and Vector types. A spline with fewer
 * than three coordinates gets z = 0. Projection onto the curve runs the kernel's C closest-point
 * routine on a spline converted for that call. Model-to-screen mapping first copies the camera's
 * clip matrix and viewport into a small helper, so each call uses the camera as it is at that
 * moment.
 */
#include "StrokeFitting/CurveAdapters.h"

#include "Base/Linear/ProjMatrix.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/Classes/NUXShared.h"

using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector;

namespace TolvaneCM {

NUXSplineCurve::NUXSplineCurveState::~NUXSplineCurveState() = default;

NUXSplineCurve::NUXSplineCurve(const krNUX::nuxCompactSpline& spline)
    : m_spline(spline), m_periodic(spline.form == 2)
{
}

NUXSplineCurve::NUXSplineCurve(const NUXSplineCurve& o)
    : ICurve(o), m_spline(o.m_spline), m_periodic(o.m_periodic)
{
}

NUXSplineCurve& NUXSplineCurve::operator=(const NUXSplineCurve& o)
{
    m_spline = o.m_spline;
    m_periodic = o.m_periodic;
    return *this;
}

NUXSplineCurve::~NUXSplineCurve() = default;

void NUXSplineCurve::paramRange(double& t0, double& t1) const { m_spline.getDomain(t0, t1); }

Point NUXSplineCurve::evalPosition(double t)
{
    double P[4] = {0, 0, 0, 0};
    m_spline.eval(t, P);
    return Point(P[0], P[1], m_spline.dim > 2 ? P[2] : 0.0);
}

Vector NUXSplineCurve::evalDirection(double t)
{
    double P[4] = {0, 0, 0, 0}, D[4] = {0, 0, 0, 0};
    m_spline.eval(t, P, D);
    return Vector(D[0], D[1], m_spline.dim > 2 ? D[2] : 0.0);
}

void NUXSplineCurve::eval(double t, Point& p, Vector& d1, Vector& d2) const
{
    double P[4] = {0, 0, 0, 0}, D1[4] = {0, 0, 0, 0}, D2[4] = {0, 0, 0, 0};
    m_spline.eval(t, P, D1, D2);
    const bool z = m_spline.dim > 2;
    p = Point(P[0], P[1], z ? P[2] : 0.0);
    d1 = Vector(D1[0], D1[1], z ? D1[2] : 0.0);
    d2 = Vector(D2[0], D2[1], z ? D2[2] : 0.0);
}

double NUXSplineCurve::project(const Point& q) const
{
    double t = 0.0;
    // Without spans there is nothing to project on, and the result is 0 whatever the domain.
    if (m_spline.numSpans < 1)
        return t;
    // The C routine takes a NUX_SPLINE, so the compact spline is converted on every call; holder
    // must stay in scope until the routine has returned. Projecting many points pays for the
    // conversion each time.
    kr::Reference<krNUX::NUXShared> holder(new krNUX::NUXShared(m_spline.toNUX()));
    double P[3] = {q[0], q[1], q[2]};
    int err = 0;
    nux_cls_pt_bs(static_cast<NUX_SPLINE*>(holder->get()), P, &t, &err);
    return t;
}

void NUXSplineCurve::getState(NUXSplineCurveState& s) const
{
    s.m_spline = m_spline;
    // Saved apart from the spline, because setPeriodic can make the flag differ from the spline's
    // form.
    s.m_periodic = m_periodic;
}

bool NUXSplineCurve::restoreState(const NUXSplineCurveState& s)
{
    m_spline = s.m_spline;
    m_periodic = s.m_periodic;
    return true;
}

ViewProjector::ViewProjectorState::~ViewProjectorState() = default;

ViewProjector::ViewProjector()
{
    krGeom::Viewport vp;
    vp.setOrigin(-1.0, -1.0);
    vp.setSize(2.0, 2.0);
    m_camera.setViewport(vp);
    krGeom::EyeSpaceFrustum f;
    // Read first and then written back, so that only the projection kind changes and the other
    // frustum values stay as the camera had them.
    m_camera.getFrustum(f);
    f.setOrthographic(true);
    m_camera.setFrustum(f);
    m_camera.setWorldToEye(Point(0, 0, 1), Point(0, 0, 0), krLinear::Normal(0, 1, 0));
}

ViewProjector::ViewProjector(const ViewProjector& o) : IViewProjector(o), m_camera(o.m_camera) {}

ViewProjector& ViewProjector::operator=(const ViewProjector& o)
{
    m_camera = o.m_camera;
    return *this;
}

ViewProjector::~ViewProjector() = default;

void ViewProjector::screenToModel(const Point2& s, krLinear::Line& ray) const { m_camera.getWorldSpaceRay(s, ray); }

namespace {

// A snapshot of the camera's mapping, so that a batch of points fetches the matrix and viewport
// once. Later camera changes do not reach it.
struct ViewMapping {
    krLinear::ProjMatrix clip;
    double ox, oy, w, h;

    explicit ViewMapping(const krGeom::Camera& c)
    {
        c.getWorldToClip(clip);
        krGeom::Viewport vp;
        c.getViewport(vp);
        vp.getOrigin(ox, oy);
        vp.getSize(w, h);
    }

    bool map(const Point& p, Point2& s) const
    {
        const krLinear::HPoint c = p * clip;
        // The divisions below need a nonzero fourth coordinate. On false s is left as it was.
        if (c[3] == 0.0)
            return false;
        // Takes -1 ... 1 to 0 ... 1, then into the viewport. With the constructor's viewport
        // (origin -1, size 2) a ratio of 0.5 becomes 0.75, and 0.75 * 2 - 1 is 0.5 again.
        const double ux = (c[0] / c[3] + 1.0) / 2.0;
        const double uy = (c[1] / c[3] + 1.0) / 2.0;
        s = Point2(ux * w + ox, uy * h + oy);
        return true;
    }
};

} // namespace

bool ViewProjector::modelToScreen(const Point& p, Point2& s) const { return ViewMapping(m_camera).map(p, s); }

// Points that cannot be mapped are left out, so after a false result ss is shorter than ps and its
// indices no longer match.
bool ViewProjector::modelToScreenPnts(const kr::vector<Point>& ps, kr::vector<Point2>& ss) const
{
    ss.clear();
    ss.reserve(ps.size());
    const ViewMapping m(m_camera);
    bool all = true;
    for (const Point& p : ps) {
        Point2 s;
        if (m.map(p, s))
            ss.append(s);
        else
            all = false;
    }
    return all;
}

krLinear::Normal ViewProjector::lookAtDirection() { return m_camera.getViewVector(); }

double ViewProjector::screenDepthAtPoint(const Point& p) const { return m_camera.screenDepthAtPoint(p); }

krLinear::Tuple2 ViewProjector::getViewportSize() const
{
    krGeom::Viewport vp;
    m_camera.getViewport(vp);
    double w = 0.0, h = 0.0;
    vp.getSize(w, h);
    return krLinear::Tuple2(w, h);
}

} // namespace TolvaneCM
