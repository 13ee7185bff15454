/*
 * Carries out the one-shot commands on the layer tree: deleting, reordering, selecting, switching,
 * locking, showing and changing opacity. Setters store the instances and the wanted values, and
 * doApply then finds the tree through the view and changes it; opacity is the exception and
 * changes the layers in its setter. Shared helpers turn a clicked layer into the list to work on
 * and carry an unlock or a show up to the folders above. Where a command leaves the frisket layers
 * for the page, the composited frisket is brought up to date.
 */
#include "AddIns/Illustration/Tools/LayerContexts.h"

#include <cmath>
#include <map>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/FrisketLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "AddIns/Illustration/VectorUtilities/LayerUtilities.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"

namespace epIllustration {

// Null comes back for a null view and for a document that is not an illustration, so the commands
// test the result before they touch the tree.
RootLayerGroup* layerTreeOf(epKernel::OccurrenceRoot* root)
{
    if (!root)
        return nullptr;
    Illustration* document = Illustration::getAsIllustration(root->getDocument().getEntityPointer());
    return document ? document->getRootLayerGroup() : nullptr;
}


KR_LAYER_COMMAND_COMMON(DeleteLayerContext, u"Delete Layer Operation")
KR_LAYER_COMMAND_COMMON(ReorderLayerContext, u"Reorder Layer Operation")
KR_LAYER_COMMAND_COMMON(SelectLayerContext, u"Select Layer Operation")
KR_LAYER_COMMAND_COMMON(SwitchLayerContext, u"Switch Layer Operation")
KR_LAYER_COMMAND_COMMON(SetLayerLockContext, u"Set Layer Lock Operation")
KR_LAYER_COMMAND_COMMON(SetLayerVisibilityContext, u"Set Layer Visibility Operation")
KR_LAYER_COMMAND_COMMON(SetLayerChannelLockContext, u"Set Layer Channel Lock Operation")
KR_LAYER_COMMAND_COMMON(ChangeOpacityContext, u"Change Opacity Operation")

namespace {

const auto kBuildNow = LayerGroup::eBuildNow;

bool isFrisketInstance(epKernel::Instance* instance)
{
    return instance && epFrisketLayerUtil::isFrisketLayerGroupItem(LayerGroupItem::getLayerGroupItem(instance));
}

bool isBackgroundInstance(epKernel::Instance* instance)
{
    return instance && BackgroundLayer::getBackgroundLayer(instance) != nullptr;
}

// The folders directly above the item: those that hold an instance of it.
kr::vector<LayerGroupItem*> foldersAbove(LayerGroupItem* item)
{
    kr::vector<LayerGroupItem*> out;
    kr::vector<epKernel::Instance*> shown;
    item->getAllInstancedBy(shown);
    for (epKernel::Instance* instance : shown) {
        LayerGroupItem* folder = dynamic_cast<LayerGroupItem*>(instance->getMembership());
        // An item can be shown in more than one folder, so the list may hold several. Leaving out
        // the item itself keeps the recursive callers from calling themselves on the same item
        // again.
        if (folder && folder != item)
            out.push_back(folder);
    }
    return out;
}

// The clicked layer alone, or every selected layer when it is one of them.
kr::vector<LayerGroupItem*> chosenItems(epKernel::OccurrenceRoot* view, epKernel::Instance* clicked,
                                        bool affectSelected)
{
    kr::vector<LayerGroupItem*> out;
    RootLayerGroup* root = layerTreeOf(view);
    if (!clicked)
        return out;
    if (affectSelected && root) {
        const kr::vector<epKernel::Instance*>& selected = *root->getSelectedLayers();
        // A clicked layer outside the selection falls through to the end and is changed alone,
        // even with affectSelected set: with A and B selected, a click on C yields just C.
        if (findLayerInList(selected, clicked) >= 0) {
            for (epKernel::Instance* instance : selected)
                if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance))
                    out.push_back(item);
            return out;
        }
    }
    if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(clicked))
        out.push_back(item);
    return out;
}

// A lock stays on the item and takes its entries out of the selection of the view. An unlock
// climbs, because an item under a locked folder would still count as locked: for an item in folder
// B inside a locked folder A, the item is unlocked first, then B, then A.
void changeLock(LayerGroupItem* item, bool target, epKernel::OccurrenceRoot* view)
{
    item->setLockState(target);
    if (target) {
        item->removeSelectionItems(view);
        return;
    }
    if (item->isLockedInHierarchy(true))
        for (LayerGroupItem* folder : foldersAbove(item))
            changeLock(folder, false, view);
}

// The mirror image of changeLock: hiding stays on the item and drops its selection entries, while
// showing climbs through the folders above for as long as one of them still hides the item.
void changeVisibility(LayerGroupItem* item, bool target, epKernel::OccurrenceRoot* view)
{
    item->setVisibility(target);
    if (!target) {
        item->removeSelectionItems(view);
        return;
    }
    if (!item->isVisibleInHierarchy(true))
        for (LayerGroupItem* folder : foldersAbove(item))
            changeVisibility(folder, true, view);
}

void changeChannelLock(LayerGroupItem* item, unsigned target)
{
    item->setChannelLock(target);
    // The lock is read back after it was set. If it is not 0 the work ends here, so a lock that
    // was put on never spreads to the folders above.
    if (item->getChannelLock() == 0 && !item->isChannelLockedInHierarchy(0, true))
        for (LayerGroupItem* folder : foldersAbove(item))
            changeChannelLock(folder, target);
}

}  // namespace

// --- delete -----------------------------------------------------------------

DeleteLayerContext::EDeleteLayerState DeleteLayerContext::allowDeleteLayer(epKernel::OccurrenceRoot* view)
{
    RootLayerGroup* root = layerTreeOf(view);
    if (!root || root->getSelectedLayers()->empty())
        return eNoLayerSelected;
    const kr::vector<epKernel::Instance*>& selected = *root->getSelectedLayers();
    // The order of the tests decides the answer: a selection that holds both a locked layer and
    // the background is reported as locked.
    if (hasLockedLayerItem(selected))
        return eLockedLayerSelected;
    for (epKernel::Instance* instance : selected)
        if (isBackgroundInstance(instance))
            return eBackgroundSelected;
    return eDeleteAllowed;
}

epKernel::OperationContext::EApplyResult DeleteLayerContext::doApply(EApplyOption)
{
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    // The permission is asked again at apply time, and before the root is transacted, so a
    // selection that is refused leaves the tree untouched.
    if (!root || allowDeleteLayer(getOccurrenceRoot()) != eDeleteAllowed)
        return 0;
    root->transact(1);
    // This has to be read before the loop, because the deletions change which layer is active; the
    // end of the method compares it with the new active layer.
    const bool wasFrisket = isFrisketInstance(root->getActiveLayer());
    // Deleting changes the selection: walk a copy.
    const kr::vector<epKernel::Instance*> selected = *root->getSelectedLayers();
    epKernel::Instance* next = nullptr;
    for (epKernel::Instance* instance : selected) {
        LayerGroup* folder = dynamic_cast<LayerGroup*>(instance->getMembership());
        if (!folder)
            continue;
        // Each round overwrites the candidate, so the last deletion decides what is selected
        // afterwards. Null means that the folder offered no layer to go on with.
        next = folder->deleteItem(instance, true, true);
        if (next)
            continue;
        // With the root frisket folder left without a candidate, the choice falls on the first
        // child gathered from the whole tree. For another folder it falls on the first instance of
        // the folder itself.
        if (folder == epFrisketLayerUtil::getRootFrisketLayerGroup(root)) {
            const LayerInstanceList all = gatherAllChildren(root);
            next = all.empty() ? nullptr : all[0];
        } else {
            kr::vector<epKernel::Instance*> shown;
            folder->getAllInstancedBy(shown);
            next = shown.empty() ? nullptr : shown[0];
        }
    }
    root->setSelectedLayer(next, true, eSetReplace, kBuildNow);
    // A frisket layer that takes over the selection is made visible if it was hidden.
    if (LayerGroupItem* item = next ? LayerGroupItem::getLayerGroupItem(next) : nullptr)
        if (epFrisketLayerUtil::isFrisketLayerGroupItem(item) && !item->getVisibility())
            item->setVisibility(true);
    if (epKernel::Instance* active = root->getActiveLayer()) {
        if (epKernel::OccurrenceRoot* view = getOccurrenceRoot()) {
            kr::vector<epKernel::Occurrence*> occurrences;
            active->getOccurrences(occurrences);
            // An instance can occur in several views, so only occurrences under the view of this
            // command may become its active one.
            for (epKernel::Occurrence* occurrence : occurrences)
                if (occurrence->getOccurrenceRoot() == view)
                    view->setActiveOccurrence(occurrence);
        }
        // Needed only when the deletion moved the active layer from a frisket layer to something
        // else.
        if (wasFrisket && !isFrisketInstance(active))
            epFrisketLayerUtil::updateCompositedFrisket(root);
    }
    return 1;
}

// --- reorder ----------------------------------------------------------------

void ReorderLayerContext::setMovedInstances(const kr::vector<epKernel::Instance*>* list)
{
    // The list is copied, so the caller may change its own afterwards. A null list leaves nothing
    // to move, and doApply then returns 0.
    m_moved.clear();
    if (list)
        m_moved = *list;
}

epKernel::OperationContext::EApplyResult ReorderLayerContext::doApply(EApplyOption)
{
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    // The test for an empty list also protects the use of the first moved instance further down.
    if (!root || !m_targetGroup || m_moved.empty())
        return 0;
    // The view's selected entities, each with the instance it is seen
    // through: the move gives those instances new occurrences.
    epKernel::OccurrenceRoot* view = getOccurrenceRoot();
    epKernel::SelectionSet* selection = view->getSelectionSet();
    // The map has one entry for each entity, so an entity selected through two instances keeps
    // only the one met last.
    std::map<epKernel::Entity*, epKernel::Instance*> kept;
    if (selection)
        for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next()) {
            const epKernel::EntityOccurrence<epKernel::Entity>& handle = (*it)->getEntityOcc();
            epKernel::Occurrence* occurrence = handle.getOccurrence();
            if (occurrence && occurrence->getOccurrenceRoot() == view && handle.getEntityPointer())
                kept[handle.getEntityPointer()] = occurrence->getInstance();
        }
    FrisketLayerGroup* frisket = dynamic_cast<FrisketLayerGroup*>(m_targetGroup);
    bool frisketSelected = false;
    // One frisket layer in the selection is enough. This is settled before the block below takes
    // layers out of the selection.
    for (epKernel::Instance* instance : *root->getSelectedLayers())
        frisketSelected = frisketSelected || isFrisketInstance(instance);
    if (frisket) {
        // Removing a layer changes the selection of the root, so the loop walks a copy. Selected
        // layers that are not being moved drop out.
        const kr::vector<epKernel::Instance*> selected = *root->getSelectedLayers();
        for (epKernel::Instance* instance : selected)
            if (findLayerInList(m_moved, instance) < 0)
                root->removeSelectedLayer(instance);
        // The layers already in the frisket folder are hidden before the new ones arrive; with a
        // conversion value of -1 they are left as they are.
        if (m_convert != -1)
            for (epKernel::Instance* child : frisket->getChildren(true, false))
                if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child))
                    item->setVisibility(false);
    }
    // Both sides must agree for a plain move. A page folder with page layers selected gives false
    // and false, so the instances themselves move; the frisket folder with page layers selected
    // gives true and false, so copies are made.
    if (m_targetGroup->isFrisket() == frisketSelected) {
        m_targetGroup->moveItemsIn(m_moved, m_targetPoint, m_convert);
    } else {
        // Layers crossing between the frisket folder and the page stay where
        // they are; copies of them move.
        epKernel::Group* holder = m_moved[0]->getMembership();
        kr::vector<epKernel::Instance*> clones;
        for (epKernel::Instance* instance : m_moved) {
            epKernel::CloneContext context = epKernel::CloneContext::cloneInstance(instance, holder, nullptr);
            // The folder owns the copy.
            if (epKernel::Instance* made = dynamic_cast<epKernel::Instance*>(instance->clone(context).get()))
                clones.push_back(made);
        }
        m_targetGroup->moveItemsIn(clones, m_targetPoint, m_convert);
    }
    if (!frisket && frisketSelected)
        epFrisketLayerUtil::updateCompositedFrisket(root);
    if (selection) {
        selection->clear();
        const epKernel::EntityOccurrence<epKernel::Document> document = view->getDocument();
        for (const auto& [entity, instance] : kept) {
            // The old handles may lead through places that the move changed, so each entity is
            // looked up afresh from the document through its instance. One that cannot be reached
            // that way is left out.
            const epKernel::EntityOccurrence<epKernel::Group> shown = document.followInstance(instance);
            epKernel::EntityOccurrence<epKernel::Entity> handle = shown.getEntityOccurrence(entity);
            if (handle.isValid())
                selection->insert(new epKernel::SelectionItem(handle, kr::Reference<epKernel::SelectionSubItem>()));
        }
    }
    return 1;
}

// --- select -----------------------------------------------------------------

void SelectLayerContext::addSelect(epKernel::Instance* instance, bool primary)
{
    // A new primary goes to the end of the list, and the former one stays listed as an ordinary
    // entry: from A, B, C with A as primary, making B primary gives A, C, B. Without the primary
    // flag, null and layers already listed are ignored.
    const int at = findLayerInList(m_listed, instance);
    if (primary) {
        if (m_primary == instance)
            return;
        if (at >= 0)
            m_listed.erase(m_listed.begin() + at);
        m_primary = instance;
        m_listed.push_back(instance);
        return;
    }
    if (at < 0 && instance)
        m_listed.push_back(instance);
}

bool SelectLayerContext::removeSelect(epKernel::Instance* instance)
{
    // Taking out the primary promotes the first layer left: from A, B, C with B as primary, A
    // takes over and C stays. False means that the layer was not listed and nothing changed.
    const int at = findLayerInList(m_listed, instance);
    if (instance && instance == m_primary) {
        if (at >= 0)
            m_listed.erase(m_listed.begin() + at);
        m_primary = m_listed.empty() ? nullptr : m_listed[0];
        return true;
    }
    if (at < 0)
        return false;
    m_listed.erase(m_listed.begin() + at);
    return true;
}

void SelectLayerContext::removeAllSelect(bool clearPrimary)
{
    // Without clearPrimary the primary survives although the list is empty, and doApply still
    // selects it, since it passes the primary on separately.
    m_listed.clear();
    if (clearPrimary)
        m_primary = nullptr;
}

epKernel::OperationContext::EApplyResult SelectLayerContext::doApply(EApplyOption)
{
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    if (!root)
        return 0;
    // The primary replaces the old selection first and the listed layers are added after it; in
    // the other order the replacement would throw the added ones out.
    root->setSelectedLayer(m_primary, true, eSetReplace, kBuildNow);
    for (epKernel::Instance* instance : m_listed)
        root->setSelectedLayer(instance, false, eSetAdd, kBuildNow);
    if (m_updateBlend)
        root->buildCache();
    return 1;
}

// --- switch -----------------------------------------------------------------

void SwitchLayerContext::setSwitchedLayerInstance(epKernel::Instance* previous, epKernel::Instance* switched,
                                                  bool select, bool replace, bool extend)
{
    m_previous = previous;
    m_switched = switched;
    m_select = select;
    m_replace = replace;
    m_extend = extend;
}

void SwitchLayerContext::doSwitch(epKernel::OccurrenceRoot* view)
{
    RootLayerGroup* root = layerTreeOf(view);
    if (!root)
        return;
    Layer* previous = m_previous ? Layer::getLayer(m_previous) : nullptr;
    Layer* switched = m_switched ? Layer::getLayer(m_switched) : nullptr;
    // Both sides must be layers for this to run, so a switch to or from a folder skips it. It
    // happens before the selection changes.
    if (previous && previous->isFrisketLayer() && switched && !switched->isFrisketLayer())
        epFrisketLayerUtil::updateCompositedFrisket(root);
    // Extending wins over the other two flags, and the replace flag counts only when selecting.
    // With neither extend nor select set, the layer is taken out of the selection.
    if (m_extend)
        root->extendSelection(m_switched, kBuildNow);
    else if (m_select)
        root->setSelectedLayer(m_switched, true, m_replace ? eSetReplace : eSetAdd, kBuildNow);
    else
        root->removeSelectedLayer(m_switched);
}

epKernel::OperationContext::EApplyResult SwitchLayerContext::doApply(EApplyOption)
{
    doSwitch(getOccurrenceRoot());
    return 1;
}

// --- lock, visibility, channel lock -----------------------------------------

epKernel::OperationContext::EApplyResult SetLayerLockContext::doApply(EApplyOption)
{
    for (LayerGroupItem* item : chosenItems(getOccurrenceRoot(), m_instance, m_affectSelected))
        changeLock(item, m_target, getOccurrenceRoot());
    return 1;
}

void SetLayerVisibilityContext::doSwitch(epKernel::OccurrenceRoot* view)
{
    RootLayerGroup* root = layerTreeOf(view);
    LayerGroupItem* clicked = m_instance ? LayerGroupItem::getLayerGroupItem(m_instance) : nullptr;
    if (!root || !clicked)
        return;
    FrisketLayerGroup* frisket = epFrisketLayerUtil::getRootFrisketLayerGroup(root);
    const bool clickedFrisket = epFrisketLayerUtil::isFrisketLayerGroupItem(clicked);
    // Read before the loop, because showing a layer also shows the folders above it; the saved
    // value is put back afterwards.
    const bool folderShown = frisket && frisket->getVisibility();
    for (LayerGroupItem* item : chosenItems(view, m_instance, m_affectSelected))
        changeVisibility(item, m_target, view);
    // Showing a frisket layer never shows its folder.
    if (clickedFrisket && frisket)
        frisket->setVisibility(folderShown);
    // While a frisket layer is active, neither the recomputation nor the signal below takes place.
    if (isFrisketInstance(root->getActiveLayer()))
        return;
    if (frisket && (clicked == frisket || frisket->hasItem(clicked))) {
        // The composite comes before the signal, so that listeners find the new mask when they are
        // called.
        epFrisketLayerUtil::updateCompositedFrisket(root);
        root->getMaskChangedSignal().emit(root);
    }
}

epKernel::OperationContext::EApplyResult SetLayerVisibilityContext::doApply(EApplyOption)
{
    doSwitch(getOccurrenceRoot());
    return 1;
}

epKernel::OperationContext::EApplyResult SetLayerChannelLockContext::doApply(EApplyOption)
{
    for (LayerGroupItem* item : chosenItems(getOccurrenceRoot(), m_instance, m_affectSelected))
        changeChannelLock(item, m_target);
    return 1;
}

// --- opacity ----------------------------------------------------------------

ChangeOpacityContext::EChangeOpacityState ChangeOpacityContext::allowChangeOpacity(epKernel::OccurrenceRoot* view)
{
    RootLayerGroup* root = layerTreeOf(view);
    epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
    if (!active)
        return eNoActiveLayer;
    const kr::vector<epKernel::Instance*>& selected = *root->getSelectedLayers();
    // With one layer selected the questions go to the active layer, and only here is the
    // background refused. With several, the first layer in the list that fails a test decides the
    // answer.
    if (selected.size() == 1) {
        if (isBackgroundInstance(active))
            return eActiveIsBackground;
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(active);
        if (!item)
            return eNoActiveLayer;
        if (item->getLockState())
            return eActiveLocked;
        if (!item->getVisibility())
            return eActiveHidden;
        return eOpacityAllowed;
    }
    for (epKernel::Instance* instance : selected) {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance);
        if (!item)
            return eNoActiveLayer;
        if (item->getLockState())
            return eSelectedLocked;
        if (!item->getVisibility())
            return eSelectedHidden;
    }
    return selected.empty() ? eOpacityAllowed : eSeveralLayers;
}

void ChangeOpacityContext::setOpacity(double value)
{
    // A value within 1e-12 of the stored one returns at once, so setting 0.5 twice touches the
    // layers once. Otherwise the selected layers change right here; without a view or a tree the
    // value is only stored.
    if (std::fabs(value - m_opacity) < 1e-12)
        return;
    m_opacity = value;
    if (RootLayerGroup* root = layerTreeOf(getOccurrenceRoot()))
        for (epKernel::Instance* instance : *root->getSelectedLayers())
            if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance))
                item->setOpacity(value);
}

// The layers already got their opacity in setOpacity, so the apply only has to report success.
epKernel::OperationContext::EApplyResult ChangeOpacityContext::doApply(EApplyOption) { return 1; }

}  // namespace epIllustration
