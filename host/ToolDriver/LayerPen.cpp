/*
 * Sends each pen stroke to one of two tools, chosen when the pen goes down. press makes the tool
 * and keeps it in m_stroke, move, render and settle pass their calls on to it, and release takes
 * it out again.
 */
#include "LayerPen.h"

#include <utility>

#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"

namespace krHost {

LayerPen::LayerPen(epIllustration::Illustration* document, Make paint, Make curve)
    : m_document(document), m_paint(std::move(paint)), m_curve(std::move(curve))
{
}

LayerPen::~LayerPen() = default;

bool LayerPen::onVectorLayer(epIllustration::Illustration* document)
{
    // A missing document or root counts as no vector layer, so press then falls to the paint
    // maker.
    epIllustration::RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    return root && epIllustration::VectorLayer::getVectorLayer(root->getActiveLayer()) != nullptr;
}

bool LayerPen::press(const PenSample& sample, StepLog& log, std::string& why)
{
    m_stroke = onVectorLayer(m_document) ? m_curve() : m_paint();
    if (!m_stroke) {
        why = "no pen for the active layer";
        return false;
    }
    if (m_stroke->press(sample, log, why))
        return true;
    // A refused press leaves no stroke behind, so later moves return false.
    m_stroke.reset();
    return false;
}

bool LayerPen::move(const PenSample& sample, StepLog& log) { return m_stroke && m_stroke->move(sample, log); }

void LayerPen::render(StepLog& log)
{
    if (m_stroke)
        m_stroke->render(log);
}

void LayerPen::settle(StepLog& log)
{
    if (m_stroke)
        m_stroke->settle(log);
}

bool LayerPen::release(const PenSample& sample, StepLog& log, std::string& why)
{
    if (!m_stroke) {
        why = "no stroke runs";
        return false;
    }
    // The stroke leaves m_stroke before its release runs, so the pen is idle afterwards even if
    // that fails.
    std::unique_ptr<PenTool> stroke = std::move(m_stroke);
    return stroke->release(sample, log, why);
}

} // namespace krHost
