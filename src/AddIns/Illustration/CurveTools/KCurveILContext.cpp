/*
 * Ties a curve-editing tool to its vector layer and gives the curve-edit tools some shared
 * helpers. The layer is found through the owner group each time it is needed, and start and end
 * both run the same admin step on it. A selection item is resolved through its entity to the
 * operator behind the curve, or through its sub-item to a curve segment. After an undo or redo the
 * snapshot puts the base state back and then calls txnModify, so a tool can rebuild what it
 * derives. The free functions splice a stretch into a polyline, evaluate an operator's group,
 * clear a selection and tell whether a restore may be announced.
 */
#include "AddIns/Illustration/CurveTools/KCurveILContext.h"

#include <algorithm>

#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/CurveTools/CurveEditToolSupport.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TransactionManager.h"

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "Kernel/DataModel/SelectionSet.h"

namespace epIllustration {

kr::Reference<epKernel::ITxnState> KCurveILContext::KCurveILContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new KCurveILContextTxnState());
}

bool KCurveILContext::KCurveILContextTxnState::cache(void* object, ETxnStateType type)
{
    return KCurveContextTxnState::cache(object, type);
}

bool KCurveILContext::KCurveILContextTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // Nothing to put back for this status and type counts as success, and txnModify is not called.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    // The base goes first, because txnModify has to see the restored values and not the ones being
    // replaced.
    const bool restored = KCurveContextTxnState::restore(object, status, type);
    // The void pointer is taken as a TransactedObject first and then cast down. Casting it
    // straight to the context would give a wrong address if that base does not sit at the start of
    // the object.
    static_cast<KCurveILContext*>(static_cast<epKernel::TransactedObject*>(object))->txnModify();
    return restored;
}

KCurveILContext::KCurveILContext(VectorLayer* layer) : KCurveILContext(nullptr, layer) {}

KCurveILContext::KCurveILContext(epKernel::OperationContext* parent, epDC::DCGroup* group)
    : KCurveContext(parent, group)
{
    // Makes this tool's snapshots the kind whose restore calls txnModify.
    defineTxnStateCreator(&KCurveILContextTxnState::create);
}

KCurveILContext::~KCurveILContext() = default;

VectorLayer* KCurveILContext::getVectorLayer() const
{
    return VectorLayer::getAsVectorLayer(getOwnerGroup());
}

bool KCurveILContext::doStart()
{
    if (!OperationContext::doStart())
        return false;
    if (VectorLayer* layer = getVectorLayer())
        vectorLayerAdminVFLastRights(layer);
    return true;
}

KCurveILContext::EApplyResult KCurveILContext::doApply(EApplyOption option)
{
    return OperationContext::doApply(option);
}

void KCurveILContext::doEnd(bool aborted)
{
    // The layer's step comes before the base ends the operation, and it runs for an aborted
    // operation too.
    if (VectorLayer* layer = getVectorLayer())
        vectorLayerAdminVFLastRights(layer);
    OperationContext::doEnd(aborted);
}

epCommonModel::KCurveOperator* KCurveILContext::getOper(epKernel::SelectionItem* item)
{
    if (!item)
        return nullptr;
    epCommonModel::NurbsCurve* curve = epCommonModel::NurbsCurve::getAsNurbsCurve(item->getEntityOcc().getEntity());
    return curve ? epCommonModel::KCurveOperator::getCurveOperator(curve) : nullptr;
}

epCommonModel::CurveSegmentSelectionSubItem* KCurveILContext::getCurveSegment(epKernel::SelectionItem* item) const
{
    if (!item)
        return nullptr;
    kr::Reference<epKernel::SelectionSubItem> sub = item->getSubItem();
    return dynamic_cast<epCommonModel::CurveSegmentSelectionSubItem*>(sub.get());
}

epCommonModel::CurveSegmentData* KCurveILContext::getCurveSegmentData(epKernel::SelectionItem* item) const
{
    epCommonModel::CurveSegmentSelectionSubItem* segment = getCurveSegment(item);
    return segment ? segment->getData() : nullptr;
}

// ---- what the curve-edit tools share


void mergeStretch(const kr::vector<krLinear::Point2>& points, int start, int end,
                  const kr::vector<krLinear::Point2>& stretch, kr::vector<krLinear::Point2>& out)
{
    // The result is emptied before the inputs are read, so out must not be the same vector as
    // points or stretch. With six points, start 2 and end 4, the result is points 0 and 1, the
    // stretch, then points 4 and 5.
    out.clear();
    const int n = points.size();
    // Drops a point that lies within 0.001 of the one before it, so the seams get no double
    // points. The earlier of the two stays: at the second seam that is the stretch's last point,
    // not the curve's.
    auto add = [&out](const krLinear::Point2& q) {
        if (out.empty() || !krLinear::equivalent(q, out.back(), 0.001))
            out.push_back(q);
    };
    // The head is copied unfiltered, so close points already in it survive. A start past the end
    // is cut to n, and a negative one gives no head.
    for (int i = 0; i < std::min(start, n); ++i)
        out.push_back(points[i]);
    for (const krLinear::Point2& q : stretch)
        add(q);
    for (int i = std::max(end, 0); i < n; ++i)
        add(points[i]);
}

void evaluateOwnerGroup(epCommonModel::KCurveOperator* op)
{
    if (epDC::DCGroup* group = op ? epDC::DCGroup::getAsDCGroup(op->getMembership()) : nullptr)
        group->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
}

void clearSelection(epKernel::OccurrenceRoot* root)
{
    if (epKernel::SelectionSet* selection = root ? root->getSelectionSet() : nullptr)
        selection->clear();
}

// True when the object may be modified and no abort is rolling changes back. Having no transaction
// manager counts as not aborting.
bool mayAnnounceRestore(epKernel::TransactedObject& object, epKernel::OccurrenceRoot* root)
{
    epKernel::TransactionManager* manager = epKernel::getActiveTransactionManager(root);
    return object.canDoModification(true) && !(manager && manager->isDuringAborting());
}

}  // namespace epIllustration
