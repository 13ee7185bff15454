#include "AddIns/CommonModel/Contexts/KCurveContext.h"

#include <utility>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"

namespace epCommonModel {

namespace {

// A pin move shorter than this is no move.
constexpr double kPinMoveTolerance = 1e-4;

}  // namespace

class KCurveContext::KCurveContextTxnState : public epKernel::TransactedObject::TransactedObjectTxnState {
public:
    static kr::Reference<epKernel::ITxnState> create()
    {
        return kr::Reference<epKernel::ITxnState>(new KCurveContextTxnState());
    }
    bool cache(void* object, ETxnStateType) override
    {
        m_operator = context(object)->m_operator;
        return true;
    }
    bool restore(void* object, ETxnStateStatus, ETxnStateType) override
    {
        std::swap(m_operator, context(object)->m_operator);
        return true;
    }

private:
    static KCurveContext* context(void* object)
    {
        return static_cast<KCurveContext*>(static_cast<epKernel::TransactedObject*>(object));
    }
    KCurveOperator* m_operator = nullptr;
};

KCurveContext::KCurveContext(epKernel::OperationContext* parent, epDC::DCGroup* group)
    : OperationContext(parent), m_group(group)
{
    defineTxnStateCreator(&KCurveContextTxnState::create);
    setStartSubTransaction(true);
}

KCurveContext::~KCurveContext()
{
    m_group = epSupport::WeakReference<epDC::DCGroup>();
    m_operator = nullptr;
}

KCurveContext* KCurveContext::getAsKCurveContext(epKernel::OperationContext* context)
{
    return dynamic_cast<KCurveContext*>(context);
}

void KCurveContext::setOperator(KCurveOperator* op)
{
    if (op == m_operator)
        return;
    transact(1);
    m_operator = op;
}

void KCurveContext::setOwnerGroup(epDC::DCGroup* group)
{
    m_group = epSupport::WeakReference<epDC::DCGroup>(group);
}

bool KCurveContext::startDragPoint()
{
    if (!m_operator)
        return false;
    m_operator->suspendRasterization();
    return true;
}

bool KCurveContext::setPosition(Point3d* point, const krLinear::Point& position)
{
    if (!m_operator)
        return false;
    m_operator->suspendRasterization();
    if (!point)
        return true;
    kr::map<int, Point3d*> pins;
    m_operator->getPins(pins);
    for (const auto& pin : pins) {
        if (pin.second != point)
            continue;
        if ((point->evalPoint() - position).length() > kPinMoveTolerance)
            point->setPoint(position);
        break;
    }
    return true;
}

void KCurveContext::endDrag()
{
    if (m_operator)
        m_operator->resumeRasterization();
}

void KCurveContext::txnModify()
{
    OperationContext::txnModify();
    epDC::DCGroup* group = m_group.get();
    if (!canDoModification(true) || m_operator || !group)
        return;
    if (epDC::DCEvaluationContext* context = group->getDCEvaluationContext(nullptr, nullptr))
        context->clearTotalChanges();
}

}  // namespace epCommonModel
