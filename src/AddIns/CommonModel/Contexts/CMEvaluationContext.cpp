/*
 * Keeps the scratch state that curve solving passes around: wanted positions per operator and
 * tessellation vertex, and maps keyed by curve or point address. A pin is checked against the
 * operator's tessellation as it stands when the pin is added, then filed under that operator. The
 * lookups go through find, so asking about an absent key adds no entry.
 */
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"

namespace epCommonModel {

// ---- KCurveCmCtxtInfo -------------------------------------------------------------------

KCurveCmCtxtInfo::~KCurveCmCtxtInfo() = default;

// A null operator or one without a tessellation drops the pin silently. With 10 vertices, indices
// 1 to 8 are taken, while 0 and 9 are refused.
void KCurveCmCtxtInfo::addVirtualPin(KCurveOperator* op, int index, const krLinear::Point& p)
{
    const Polyline2d* line = op ? op->getTess() : nullptr;
    // The end vertices carry the operator's own pins.
    if (!line || index <= 0 || index >= line->getNumVertices() - 1)
        return;
    m_virtualPins[op][index] = p;
}

void KCurveCmCtxtInfo::addVirtualPin(KCurveOperator* op, double, const krLinear::Point& p)
{
    const Polyline2d* line = op ? op->getTess() : nullptr;
    if (!line)
        return;
    // A point nearest to an end vertex yields an end index, which the indexed overload drops; it
    // is not shifted to an inner vertex.
    addVirtualPin(op, line->closestVertex(krLinear::Point2(p[0], p[1])), p);
}

// Null means no pin was accepted for the operator. The pointer leads into the map, so clear()
// invalidates it.
const KCurveCmCtxtInfo::PinMap* KCurveCmCtxtInfo::getInfo(KCurveOperator* op) const
{
    auto it = m_virtualPins.find(op);
    return it == m_virtualPins.end() ? nullptr : &it->second;
}

void KCurveCmCtxtInfo::clear()
{
    m_virtualPins.clear();
    m_useMiddlePins = true;
}

// ---- CMEvaluationContext ----------------------------------------------------------------

CMEvaluationContext::CMEvaluationContext() : CMEvaluationContext(nullptr, nullptr) {}

CMEvaluationContext::CMEvaluationContext(epKernel::Occurrence* occurrence, epKernel::OutOfGroupResolver* resolver)
    : DCEvaluationContext(occurrence, resolver), m_kcurveInfo(std::make_shared<KCurveCmCtxtInfo>())
{
}

CMEvaluationContext::CMEvaluationContext(const CMEvaluationContext& other) = default;

CMEvaluationContext& CMEvaluationContext::operator=(const CMEvaluationContext& other) = default;

CMEvaluationContext::~CMEvaluationContext() = default;

kr::Reference<CMEvaluationContext> CMEvaluationContext::create(epKernel::Occurrence* occurrence,
                                                               epKernel::OutOfGroupResolver* resolver)
{
    return kr::Reference<CMEvaluationContext>(new CMEvaluationContext(occurrence, resolver));
}

void CMEvaluationContext::setLowerCurves(NurbsCurve* curve, const kr::set<NurbsCurve*>& curves)
{
    m_lowerCurves[curve] = curves;
}

kr::set<NurbsCurve*> CMEvaluationContext::getLowerCurves(NurbsCurve* curve) const
{
    auto it = m_lowerCurves.find(curve);
    return it == m_lowerCurves.end() ? kr::set<NurbsCurve*>() : it->second;
}

// The return value only says whether the point is classified: eNotControl and eJunctionNoFloat
// also return true, with controls set to false.
bool CMEvaluationContext::getFloatControl(Point3d* point, bool& controls) const
{
    auto it = m_pointClass.find(point);
    if (it == m_pointClass.end())
        return false;
    controls = it->second == eFloatingControl;
    return true;
}

}  // namespace epCommonModel
