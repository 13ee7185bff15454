// Stand-in host view for the stroke library: a camera the host moves, and
// the view projector over it that the host installs in the sketch context
// while the view is active.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/Camera.h"
#include "StrokeFitting/CurveAdapters.h"

namespace SketchHost {

class HostSketchView {
public:
    HostSketchView();
    ~HostSketchView();
    HostSketchView(const HostSketchView&) = delete;
    HostSketchView& operator=(const HostSketchView&) = delete;

    // The host moved its view: the projector follows.
    void setCamera(const krGeom::Camera& camera);
    const krGeom::Camera& getCamera() const { return m_projector->getCamera(); }
    // Installs this view's projector in the sketch context.
    void activate();
    // Removes it again when it is the installed one.
    void deactivate();
    TolvaneCM::ViewProjector* projector() const { return m_projector.get(); }

private:
    kr::Reference<TolvaneCM::ViewProjector> m_projector;
};

} // namespace SketchHost
