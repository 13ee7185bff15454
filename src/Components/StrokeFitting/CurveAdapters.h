// The library's own curve and view adapters: a compact spline seen as an
// ICurve, and a camera seen as an IViewProjector, each with a saved state.
#pragma once

#include "GeometryDefinitions/Camera.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/SketchInterfaces.h"

namespace krLinear {
class Tuple2;
}

namespace TolvaneCM {

class TOLVANECM_API NUXSplineCurve : public ICurve {
public:
    class TOLVANECM_API NUXSplineCurveState : public ICurveState {
    public:
        NUXSplineCurveState() = default;
        NUXSplineCurveState(const NUXSplineCurveState&) = default;
        NUXSplineCurveState& operator=(const NUXSplineCurveState&) = default;
        ~NUXSplineCurveState() override;
        krNUX::nuxCompactSpline m_spline;
        bool m_periodic = false;
    };

    // Periodic when the spline's form is (2).
    explicit NUXSplineCurve(const krNUX::nuxCompactSpline& spline);
    NUXSplineCurve(const NUXSplineCurve& o);
    NUXSplineCurve& operator=(const NUXSplineCurve& o);
    ~NUXSplineCurve() override;

    void paramRange(double& t0, double& t1) const override;
    krLinear::Point evalPosition(double t) override;
    krLinear::Vector evalDirection(double t) override;
    void eval(double t, krLinear::Point& p, krLinear::Vector& d1, krLinear::Vector& d2) const override;
    double project(const krLinear::Point& q) const override;
    bool isPeriodic() const override { return m_periodic; }
    // The flag only; the spline is not changed.
    void setPeriodic(bool periodic) override { m_periodic = periodic; }

    const krNUX::nuxCompactSpline& getSpline() const { return m_spline; }
    void getState(NUXSplineCurveState& s) const;
    bool restoreState(const NUXSplineCurveState& s);

private:
    krNUX::nuxCompactSpline m_spline;
    bool m_periodic = false;
};

class TOLVANECM_API ViewProjector : public IViewProjector {
public:
    class TOLVANECM_API ViewProjectorState : public IViewProjectorState {
    public:
        ViewProjectorState() = default;
        ViewProjectorState(const ViewProjectorState&) = default;
        ViewProjectorState& operator=(const ViewProjectorState&) = default;
        ~ViewProjectorState() override;
        krGeom::Camera m_camera;
    };

    // A 2 x 2 viewport at (-1, -1), orthographic, eye at the origin looking
    // along +z with y up: screen and model x, y agree.
    ViewProjector();
    ViewProjector(const ViewProjector& o);
    ViewProjector& operator=(const ViewProjector& o);
    ~ViewProjector() override;

    void screenToModel(const krLinear::Point2& s, krLinear::Line& ray) const override;
    bool modelToScreen(const krLinear::Point& p, krLinear::Point2& s) const override;
    bool modelToScreenPnts(const kr::vector<krLinear::Point>& ps, kr::vector<krLinear::Point2>& ss) const override;
    krLinear::Normal lookAtDirection() override;
    double screenDepthAtPoint(const krLinear::Point& p) const override;

    void setCamera(const krGeom::Camera& c) { m_camera = c; }
    const krGeom::Camera& getCamera() const { return m_camera; }
    krGeom::Camera& getCamera() { return m_camera; }
    void getState(ViewProjectorState& s) const { s.m_camera = m_camera; }
    bool restoreState(const ViewProjectorState& s)
    {
        m_camera = s.m_camera;
        return true;
    }

private:
    krLinear::Tuple2 getViewportSize() const;

    krGeom::Camera m_camera;
};

} // namespace TolvaneCM
