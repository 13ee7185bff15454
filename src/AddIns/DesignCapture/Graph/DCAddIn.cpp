// The design-capture add-in: its start-up registers the graph's stored
// types and starts the solver manager before the add-ins that use the graph
// start; its shut-down stops the manager after they have stopped.
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCData.h"
#include "AddIns/DesignCapture/Graph/DCFrame.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCInstanceOperator.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "AddIns/DesignCapture/Graph/DCSequentialOperator.h"
#include "AddIns/DesignCapture/Graph/SolverManager.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/ExtensionSystem/AddIn.h"

namespace epDC {

void registerGraphTypes(epKernel::AddIn* addIn)
{
    RoleType::registerType(addIn);
    DCNodeInfoType::registerType(addIn);
    DCGroup::registerType(addIn);
    DCOperator::registerType(addIn);
    DCSequentialOperator::registerType(addIn);
    DCInstanceOperator::registerType(addIn);
    DCFrame::registerType(addIn);
    DCBaseData::registerType(addIn);
    DCIntData::registerType(addIn);
    DCBoolData::registerType(addIn);
    DCDoubleData::registerType(addIn);
    // Without its type a document holding a holder would lose it on reopening.
    DCXGroupHolder::registerType(addIn);
}

namespace {

void dcAddInOnStartup(epKernel::AddIn* addIn)
{
    epKernel::debugAddIns().print("epDC::onStartup()\n");
    registerGraphTypes(addIn);
    SolverManager::startup();
    if (epKernel::shouldDebugModule("eval"))
        debugDCEval().enable(true);
    if (epKernel::shouldDebugModule("dirty"))
        debugDCDirty().enable(true);
}

void dcAddInOnShutdown()
{
    epKernel::debugAddIns().print("epDC::onShutdown()\n");
    SolverManager::shutdown();
}

epKernel::AddIn dcAddInObject("QuendrixQXD:DesignCapture", dcAddInOnStartup, dcAddInOnShutdown);

}  // namespace

}  // namespace epDC
