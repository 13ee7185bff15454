/*
 * Runs a pen-file import as one operation: importVandrelOperation makes the context, hands it the
 * file name, starts it on a view and ends it. The name has to be set before the start, because
 * doApply reads it both to name the folder and to find the file. The outcome travels back through
 * m_ok, which is joined with the result of the end.
 */
#include "AddIns/Illustration/Tools/ImportContext.h"

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/Exchange/VandrelParser.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "Kernel/DataModel/Occurrence.h"

namespace epIllustration {

ImportVandrelContext::~ImportVandrelContext() = default;

kr::Reference<ImportVandrelContext> ImportVandrelContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<ImportVandrelContext> made(new ImportVandrelContext());
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

ImportVandrelContext* ImportVandrelContext::getAsImportVandrelContext(epKernel::OperationContext* context)
{
    return dynamic_cast<ImportVandrelContext*>(context);
}

krString::DynamicIString ImportVandrelContext::getOperationName() const
{
    return krString::intern_dynamic(u"Import Vandrel Operation");
}

bool ImportVandrelContext::doStart() { return getOccurrenceRoot() != nullptr; }

epKernel::OperationContext::EApplyResult ImportVandrelContext::doApply(EApplyOption)
{
    // Cleared first, so that each early return below leaves a failure behind; only a finished
    // import sets it to true.
    m_ok = false;
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
    LayerGroup* holder = active ? dynamic_cast<LayerGroup*>(active->getMembership()) : nullptr;
    if (!holder)
        return 0;
    // One more than the order value of the active layer: with that layer at 4, the folder is asked
    // for at 5.
    epKernel::Instance* made = holder->createLayerFolder(holder->getOrderValue(active) + 1);
    LayerGroupItem* folder = made ? LayerGroupItem::getLayerGroupItem(made) : nullptr;
    if (!folder)
        return 0;
    folder->setDisplayName(m_file.basename(), -1, true);
    // A failed import aborts: the folder goes with the step.
    if (!VandrelParser().import(LayerGroup::getLayerGroup(made), m_file.name()))
        return 0;
    m_ok = true;
    return 1;
}

// The pen-file filter's road into the document.
bool importVandrelOperation(epKernel::OccurrenceRoot* root, const krString::IString& fileName)
{
    kr::Reference<ImportVandrelContext> context = ImportVandrelContext::create(nullptr);
    context->setFilename(krOS::Filename(fileName));
    if (!context->start(root))
        return false;
    // The local reference keeps the context alive past its end, so m_ok can still be read; it is
    // asked only if the end succeeded.
    return context->end(false, false, false) && context->ok();
}

}  // namespace epIllustration
