/*
 * Holds the out-of-line destructors of the host interfaces, the acceptance test shared by both
 * inference tables, and the lazily created context. Both addInference() methods ask the helper
 * installed in that context, so installing or removing one affects later additions but not entries
 * already held.
 */
#include "StrokeFitting/SketchInterfaces.h"

namespace TolvaneCM {

IPointInference::~IPointInference() = default;
ICurve::~ICurve() = default;
IViewProjector::~IViewProjector() = default;
IPointInferenceState::~IPointInferenceState() = default;
ICurveState::~ICurveState() = default;
IViewProjectorState::~IViewProjectorState() = default;
IStateHelper::~IStateHelper() = default;
IInferenceHelper::~IInferenceHelper() = default;
StrokeInferenceInfo::~StrokeInferenceInfo() = default;
RawStrokeInferenceInfo::~RawStrokeInferenceInfo() = default;

namespace {

// With no helper installed every inference is valid.
template <class Map>
bool sketchInferenceAccepted(const Map& held, const kr::Reference<IPointInference>& inf)
{
    // The list passed on holds every current entry, including one at the key about to be replaced.
    const IInferenceHelper* helper = ContextManager::instance().getInferenceHelper();
    if (!helper)
        return true;
    kr::vector<kr::Reference<IPointInference>> others;
    others.reserve(held.size());
    for (const auto& e : held)
        others.append(e.second);
    return helper->isInferenceValid(inf, others);
}

} // namespace

void StrokeInferenceInfo::addInference(double t, const kr::Reference<IPointInference>& inf)
{
    if (sketchInferenceAccepted(m_inferences, inf))
        m_inferences[t] = inf;
}

void RawStrokeInferenceInfo::addInference(int index, const kr::Reference<IPointInference>& inf)
{
    if (sketchInferenceAccepted(m_inferences, inf))
        m_inferences[index] = inf;
}

ContextManager* ContextManager::m_pInstance = nullptr;

// The active plane starts as a copy of the ground plane, but getActivePlane() answers false until
// setActivePlane() gets a plane.
ContextManager::ContextManager()
    : m_groundPlane(krLinear::Point(0, 0, 0), krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 0), false)
{
    m_activePlane = m_groundPlane;
}

ContextManager::~ContextManager() = default;

ContextManager& ContextManager::instance()
{
    if (!m_pInstance)
        m_pInstance = new ContextManager();
    return *m_pInstance;
}

// References from instance() dangle after this. The pointer must be nulled so that instance()
// builds a new object; a second call is harmless.
void ContextManager::FreeInstance()
{
    delete m_pInstance;
    m_pInstance = nullptr;
}

void ContextManager::setActivePlane(const krLinear::ParamPlane* p)
{
    m_hasActivePlane = p != nullptr;
    if (p)
        m_activePlane = *p;
}

// On false the output keeps the caller's value.
bool ContextManager::getActivePlane(krLinear::ParamPlane& out) const
{
    if (!m_hasActivePlane)
        return false;
    out = m_activePlane;
    return true;
}

} // namespace TolvaneCM
