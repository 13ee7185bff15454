/*
 * Keeps the operator that a curve tool is editing and turns drag events into pin moves on it.
 * setOperator records its change for undo, and the nested transaction state caches that one
 * pointer and swaps it back. With an operator set, a drag suspends its rasterization at the start
 * and on each move, and endDrag resumes it, so a started drag has to be ended. The owner group is
 * held weakly and is not part of the undo state.
 */
#include "AddIns/CommonModel/Contexts/KCurveContext.h"

#include <utility>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"

namespace epCommonModel {

namespace {

// A pin move shorter than this is no move.
constexpr double kPinMoveTolerance = 1e-4;

}  // namespace

kr::Reference<epKernel::ITxnState> KCurveContext::KCurveContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new KCurveContextTxnState());
}

bool KCurveContext::KCurveContextTxnState::cache(void* object, ETxnStateType)
{
    m_operator = static_cast<KCurveContext*>(static_cast<epKernel::TransactedObject*>(object))->m_operator;
    return true;
}

bool KCurveContext::KCurveContextTxnState::restore(void* object, ETxnStateStatus, ETxnStateType)
{
    // Swapping leaves the replaced pointer in this state, so a second restore brings it back: undo
    // and redo can share this code.
    std::swap(m_operator, static_cast<KCurveContext*>(static_cast<epKernel::TransactedObject*>(object))->m_operator);
    return true;
}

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
    cmSetRecorded(*this, m_operator, op);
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
        // Measured from the point's evaluated position: a move of 0.00005 writes nothing, one of
        // 0.001 sets the point.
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
    // The group's total changes are cleared only while no operator is set; once one is being
    // edited they are kept.
    if (!canDoModification(true) || m_operator || !group)
        return;
    if (epDC::DCEvaluationContext* context = group->getDCEvaluationContext(nullptr, nullptr))
        context->clearTotalChanges();
}

}  // namespace epCommonModel
