/*
 * Holds one projector for the view's whole life, lends it to the shared sketch context, and
 * withdraws it at destruction at the latest.
 */
#include "SketchView/HostSketchView.h"

namespace SketchHost {

HostSketchView::HostSketchView() : m_projector(new TolvaneCM::ViewProjector()) {}

HostSketchView::~HostSketchView() { deactivate(); }

void HostSketchView::setCamera(const krGeom::Camera& camera) { m_projector->setCamera(camera); }

void HostSketchView::activate()
{
    TolvaneCM::ContextManager::instance().setViewProjector(m_projector);
}

void HostSketchView::deactivate()
{
    TolvaneCM::ContextManager& ctx = TolvaneCM::ContextManager::instance();
    // When another view has been activated since, its projector stays installed.
    if (ctx.getViewProjector() == m_projector.get())
        ctx.setViewProjector(nullptr);
}

} // namespace SketchHost
