#include "AddIns/CommonModel/Core/PlaneOnCurveOperator.h"

#include <utility>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Base/Linear/Line.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityKey.h"

namespace epCommonModel {

const krString::ConstantCString& PlaneOnCurveOperator::s_roleCurve = names::roleCurve;
const krString::ConstantCString& PlaneOnCurveOperator::s_rolePlane = names::rolePlane;

class PlaneOnCurveOperator::PlaneOnCurveOperatorTxnState
    : public CMTxnState<PlaneOnCurveOperator::PlaneOnCurveOperatorTxnState, PlaneOnCurveOperator,
                        GeometricOperator::GeometricOperatorTxnState> {
public:
    void take(const PlaneOnCurveOperator& op) { m_param = op.m_param; }
    void swapWith(PlaneOnCurveOperator& op) { std::swap(m_param, op.m_param); }

private:
    double m_param = 0.0;
};

PlaneOnCurveOperator::PlaneOnCurveOperator() : GeometricOperator(true)
{
    defineTxnStateCreator(&PlaneOnCurveOperatorTxnState::create);
}

PlaneOnCurveOperator::PlaneOnCurveOperator(epKernel::IPFContext& context) : GeometricOperator(true, context)
{
    defineTxnStateCreator(&PlaneOnCurveOperatorTxnState::create);
}

PlaneOnCurveOperator::~PlaneOnCurveOperator() = default;

bool PlaneOnCurveOperator::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<PlaneOnCurveOperator, true>(addIn, CMType::PlaneOnCurveOperator))
        return false;
    cmSchema<PlaneOnCurveOperator>(1, 2, true);
    return true;
}

CM_DEFINE_TYPE(PlaneOnCurveOperator, GeometricOperator::type())
CM_DEFINE_CREATE_ENTITY(PlaneOnCurveOperator)
CM_DEFINE_CLONE(PlaneOnCurveOperator)

kr::Reference<PlaneOnCurveOperator> PlaneOnCurveOperator::create(epKernel::Group* group, int flags)
{
    return cmCreate<PlaneOnCurveOperator>(group, flags);
}

kr::Reference<PlaneOnCurveOperator> PlaneOnCurveOperator::create(NurbsCurve* curve, WorkPlane* plane, int flags)
{
    kr::Reference<PlaneOnCurveOperator> made = create(curve ? curve->getMembership() : nullptr, flags);
    if (!made.isNull())
        made->setPlaneOnCurve(curve, plane);
    return made;
}

void PlaneOnCurveOperator::setPlaneOnCurve(NurbsCurve* curve, WorkPlane* plane)
{
    setOutput(epDC::Role(s_roleCurve, 0, true), curve);
    setOutput(epDC::Role(s_rolePlane, 0, true), plane);
    setupParam();
}

NurbsCurve* PlaneOnCurveOperator::getCurve() const
{
    return dynamic_cast<NurbsCurve*>(getOutputEntity(epDC::Role(s_roleCurve, 0, true)));
}

WorkPlane* PlaneOnCurveOperator::getPlane() const
{
    return dynamic_cast<WorkPlane*>(getOutputEntity(epDC::Role(s_rolePlane, 0, true)));
}

void PlaneOnCurveOperator::setupParam()
{
    NurbsCurve* curve = getCurve();
    WorkPlane* plane = getPlane();
    if (curve && plane)
        m_param = curve->project(plane->getOffsetPoint());
}

void PlaneOnCurveOperator::setParam(double t)
{
    cmSetRecorded(*this, m_param, t);
}

PlaneOnCurveOperator* PlaneOnCurveOperator::findPlanesOp(WorkPlane* plane)
{
    auto* group = plane ? dynamic_cast<epDC::DCGroup*>(plane->getMembership()) : nullptr;
    if (!group)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(plane, begin, end);
    PlaneOnCurveOperator* found = nullptr;
    for (const epDC::DCEdge* edge = begin; edge != end; ++edge) {
        if (edge->first.getName() != s_rolePlane || edge->first.getIndex() != 0)
            continue;
        if (auto* op = dynamic_cast<PlaneOnCurveOperator*>(group->getEntity(epKernel::EntityKey(edge->second))))
            found = op;
    }
    return found;
}

void PlaneOnCurveOperator::deepCopy(epKernel::CloneContext& context)
{
    GeometricOperator::deepCopy(context);
    if (auto* source = dynamic_cast<PlaneOnCurveOperator*>(context.getSource()))
        m_param = source->m_param;
}

}  // namespace epCommonModel
