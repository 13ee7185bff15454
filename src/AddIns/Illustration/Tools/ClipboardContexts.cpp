/*
 * Cuts, copies and pastes layers by way of the kernel's copied data. Cut and copy hand each chosen
 * layer to onCopy and then store the masked area of the selected layers; cut clears the masked
 * pixels afterwards. Paste restores the stored entries one by one, picks a target group for each,
 * lets its onPaste do the work, and finally names and selects the layers that were added. Each
 * operation has a static allow test, which its doApply repeats before it changes anything.
 */
#include "AddIns/Illustration/Tools/ClipboardContexts.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/FrisketLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "AddIns/Illustration/Tools/LayerCommandHelpers.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "AddIns/Illustration/VectorUtilities/LayerUtilities.h"
#include "Kernel/DataModel/GroupCopiedData.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

KR_LAYER_COMMAND_COMMON(CutLayerContext, u"Cut Layer Operation")
KR_LAYER_COMMAND_COMMON(CopyLayerContext, u"Copy Layer Operation")
KR_LAYER_COMMAND_COMMON(PasteLayerContext, u"Paste Layer Operation")

namespace {

using List = kr::vector<epKernel::Instance*>;
using layercmd::itemOf;
using layercmd::isBackground;

Illustration* documentOf(epKernel::OccurrenceRoot* view)
{
    return view ? Illustration::getAsIllustration(view->getDocument().getEntityPointer()) : nullptr;
}


// True only when the background is the whole selection. Selected together with other layers it
// does not block the operation; the copying loops pass over it instead.
bool onlyBackgroundSelected(RootLayerGroup* root)
{
    return root->getSelectedLayers()->size() == 1 && isBackground(root->getActiveLayer());
}

// The effective mask's pixels shrunk to what they hold; null without them.
kr::TempReference<ilWQMImage> effectiveMask(RootLayerGroup* root, ilTile& bounds)
{
    MaskImage* mask = root->getTransientMask(7, krString::IString(u"NONE"));
    kr::TempReference<ilWQMImage> raster = mask ? mask->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    // Set before the null return, so the caller gets an empty tile rather than an old value when
    // there is no raster.
    bounds = ilTile(0, 0, 0, 0, 0, 1);
    if (raster.isNull())
        return raster;
    // Shrinking has to come before getBounds, or the bounds could still cover tiles without
    // content and an empty mask would pass for a filled one.
    if (ilSmartImage* smart = ilSmartImage::As_ilSmartImage(raster.get()))
        smart->ForceShrinkAttempt(true);
    bounds = raster->getBounds();
    return raster;
}

// One dimension of zero is enough to leave no pixels, whatever the other two are.
bool emptyTile(const ilTile& t) { return t.nx <= 0 || t.ny <= 0 || t.nz <= 0; }

// Instances that are not layer items are ignored. The callers pass first as true for the first
// layer of a copy and false for the rest.
void copyItem(epKernel::Instance* instance, bool first)
{
    if (LayerGroupItem* item = itemOf(instance)) {
        ItemCopiedData data;
        item->onCopy(data, first);
    }
}

// The occurrence of the instance below the view's root, depth first.
epKernel::Occurrence* findOccurrence(epKernel::Occurrence* from, const epKernel::Instance* instance)
{
    if (!from)
        return nullptr;
    // A direct child is tried at each level before the search goes deeper. The result is null when
    // the instance has no occurrence below the starting point.
    if (epKernel::Occurrence* direct = from->getChild(instance))
        return direct;
    kr::vector<epKernel::Occurrence*> children;
    from->getChildren(children);
    for (epKernel::Occurrence* child : children)
        if (epKernel::Occurrence* found = findOccurrence(child, instance))
            return found;
    return nullptr;
}

// The layers a paste added (those not among before) take names of their
// own, the name's stem with the first number no other layer has ("Layer 1"
// pasted beside itself comes in as "Layer 2", as Add names a new layer);
// they are selected, the first active, unless the paste made one of them
// active itself.
void nameAndActivatePasted(RootLayerGroup* root, const List& before)
{
    // Only names of layers that were there before go in at first; the pasted ones are checked
    // against them and join one at a time.
    std::set<std::string> taken;
    List added;
    for (epKernel::Instance* i : root->getChildren(false, true)) {
        if (std::find(before.begin(), before.end(), i) == before.end())
            added.push_back(i);
        else if (LayerGroupItem* item = itemOf(i))
            taken.insert(item->getDisplayName().asUTF8());
    }
    for (epKernel::Instance* i : added) {
        LayerGroupItem* item = itemOf(i);
        if (!item)
            continue;
        std::string name = item->getDisplayName().asUTF8();
        if (taken.count(name)) {
            krString::IString stem;
            int number = 0;
            splitNameAndNumber(item->getDisplayName(), stem, number);
            // Counting starts at 1 rather than at the layer's own number, so gaps are filled: with
            // "Layer 1", "Layer 2" and "Layer 4" present, another "Layer 1" becomes "Layer 3".
            for (int n = 1; taken.count(name); ++n)
                name = std::string(stem.asUTF8()) + " " + std::to_string(n);
            item->setDisplayName(krString::IString(name.c_str(), krString::UTF8Encoding), -1, false);
        }
        // Makes the name count for the next pasted layer: two copies of "Layer 1" pasted together
        // become "Layer 2" and "Layer 3", not "Layer 2" twice.
        taken.insert(name);
    }
    // The pasted layers are the selection, the first of them active.
    if (added.empty() || std::find(added.begin(), added.end(), root->getActiveLayer()) != added.end())
        return;
    // This call replaces the old selection, so it must precede the loop that adds the remaining
    // layers to it.
    root->setSelectedLayer(added.front(), true, eSetReplace, LayerGroup::eBuildNow);
    for (int k = 1; k < static_cast<int>(added.size()); ++k)
        root->setSelectedLayer(added[k], false, eSetAdd, LayerGroup::eBuildNow);
}

}  // namespace

// --- cut --------------------------------------------------------------------------

bool CutLayerContext::allowCutLayer(epKernel::OccurrenceRoot* view)
{
    Illustration* document = documentOf(view);
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root)
        return false;
    ilTile bounds;
    if (effectiveMask(root, bounds).isNull() || emptyTile(bounds))
        return false;
    if (onlyBackgroundSelected(root))
        return false;
    for (epKernel::Instance* i : *root->getSelectedLayers()) {
        LayerGroupItem* item = itemOf(i);
        if (!item || item->isLockedInHierarchy(false) || !item->isVisibleInHierarchy(false))
            return false;
    }
    return true;
}

epKernel::OperationContext::EApplyResult CutLayerContext::doApply(EApplyOption)
{
    Illustration* document = documentOf(getOccurrenceRoot());
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    // Without selected pixels a cut would empty whole layers.
    if (!root || !allowCutLayer(getOccurrenceRoot()))
        return 0;
    ilTile bounds;
    kr::TempReference<ilWQMImage> mask = effectiveMask(root, bounds);
    // Copied by value, so the layers cleared below are the same ones copied here even if the
    // selection changes in between.
    const List selected = *root->getSelectedLayers();
    bool first = true;
    // The background is left out of the copy, though the clearing loop further down does include
    // it.
    for (epKernel::Instance* i : selected)
        if (!isBackground(i)) {
            copyItem(i, first);
            first = false;
        }
    // Both copying steps must be finished before the clearing loop, which removes the very pixels
    // they read.
    copySelectedLayersMaskedArea(document);
    for (epKernel::Instance* i : selected)
        if (LayerGroupItem* item = itemOf(i))
            item->clear(mask);
    return 1;
}

// --- copy -------------------------------------------------------------------------

bool CopyLayerContext::allowCopyLayer(epKernel::OccurrenceRoot* view)
{
    Illustration* document = documentOf(view);
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    MaskImage* selection = root ? root->getMask() : nullptr;
    if (!selection || !selection->isValid())
        return false;
    return !onlyBackgroundSelected(root);
}

epKernel::OperationContext::EApplyResult CopyLayerContext::doApply(EApplyOption)
{
    Illustration* document = documentOf(getOccurrenceRoot());
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root || !allowCopyLayer(getOccurrenceRoot()))
        return 0;
    // Nothing is masked: the active layer alone is copied, whatever else is selected.
    if (root->getMask()->isEmpty()) {
        copyItem(root->getActiveLayer(), true);
    } else {
        // A copy of the list is sorted, so the document's own selection keeps its order.
        List ordered = *root->getSelectedLayers();
        sortLayerInstancesWithOrder(ordered);
        bool first = true;
        // Runs through the sorted layers from last to first, so the last one that is not the
        // background is copied with first set to true.
        for (int k = ordered.size() - 1; k >= 0; --k)
            if (!isBackground(ordered[k])) {
                copyItem(ordered[k], first);
                first = false;
            }
    }
    copySelectedLayersMaskedArea(document);
    // A new copy starts the paste counting again in every open view.
    std::vector<epKernel::OccurrenceRoot*> views;
    // Covers the views of all open documents, because a paste may go to another document than the
    // one copied from.
    epKernel::Application::instance().getAllOccurrenceRoots(views);
    for (epKernel::OccurrenceRoot* v : views)
        if (RootLayerGroup* tree = layerTreeOf(v))
            for (epKernel::Instance* i : tree->getChildren(false, true))
                if (Layer* layer = Layer::getLayer(i); layer && layer->isVectorLayer())
                    vectorLayerResetPasteCount(layer);
    return 1;
}

// --- paste ------------------------------------------------------------------------

bool PasteLayerContext::allowPasteLayer(epKernel::OccurrenceRoot* view)
{
    return documentOf(view) && (epKernel::GroupCopiedData::hasInfoOf(epKernel::GroupCopiedData::eGroup) ||
                                epKernel::GroupCopiedData::hasInfoOf(epKernel::GroupCopiedData::eContent));
}

// Shift for paste number d. Into the group the curves came from, the first paste moves by 20, so
// it does not cover the original; into another group it stays at 0 and the second moves by 20. For
// d of 0 both cases give 0, where the second formula alone would give -20.
double PasteLayerContext::pasteOffset(int d, bool intoSourceGroup)
{
    return intoSourceGroup || d == 0 ? 20.0 * d : 20.0 * (d - 1);
}

epKernel::OperationContext::EApplyResult PasteLayerContext::doApply(EApplyOption)
{
    epKernel::OccurrenceRoot* view = getOccurrenceRoot();
    Illustration* document = documentOf(view);
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root)
        return 0;
    if (!allowPasteLayer(view))
        return 0;
    epKernel::Instance* active = root->getActiveLayer();
    if (!active)
        return 0;
    // Placed after the refusals above, so a paste that cannot start does not reach it.
    root->transact(1);
    // Must be taken before the loop: nameAndActivatePasted recognises pasted layers by their
    // absence from this list.
    const List before = root->getChildren(false, true);
    const int count = epKernel::GroupCopiedData::getCopiedDataNumber();
    bool pastedAny = false;
    bool contentSeen = false;
    for (int index = 0; index < count; ++index) {
        ItemCopiedData entry;
        // An entry that cannot be restored is skipped, and the remaining ones are still pasted.
        if (!entry.restore(index))
            continue;
        epKernel::Group* target = nullptr;
        bool vectorContent = false;
        epKernel::Instance* targetInstance = nullptr;
        if (entry.m_type == epKernel::GroupCopiedData::eGroup) {
            // A copied group goes in beside the active layer, into the group that contains it, not
            // into the layer itself.
            target = dynamic_cast<epKernel::Group*>(active->getMembership());
        } else if (entry.m_type == epKernel::GroupCopiedData::eContent) {
            vectorContent = true;
            // Done for the first content entry only; clearing again for later entries would lose
            // anything selected since.
            if (!contentSeen && view->getSelectionSet())
                view->getSelectionSet()->clear();
            contentSeen = true;
            // Read again because an earlier pass may have changed the active layer. Once a vector
            // layer has been made and activated, the next content entry finds it here and goes
            // into it instead of making another.
            active = root->getActiveLayer();
            Layer* layer = Layer::getLayer(active);
            if (layer && layer->isVectorLayer()) {
                target = layer;
                targetInstance = active;
            } else {
                LayerGroup* folder = dynamic_cast<LayerGroup*>(active->getMembership());
                // The new layer gets the order value after the active one, within the same folder.
                epKernel::Instance* made = folder ? folder->createVectorLayer(folder->getOrderValue(active) + 1, 1)
                                                  : nullptr;
                // Vector content needs a vector layer to land in.
                if (!made)
                    return 0;
                // Replaces the selection for the first paste and extends it later on, so that all
                // layers of one paste can end up selected together.
                root->setSelectedLayer(made, true, pastedAny ? eSetAdd : eSetReplace, LayerGroup::eBuildNow);
                target = itemOf(made);
                targetInstance = made;
            }
        } else {
            // An entry of any other type is handed to the active layer itself.
            target = itemOf(active);
        }
        if (!target)
            continue;
        kr::Reference<epKernel::Group> made = target->onPaste(entry, view);
        if (!made.isNull()) {
            kr::vector<epKernel::Instance*> shown;
            // onPaste returns a group, while selection works on instances, so the first instance
            // of that group is the one selected.
            made->getAllInstancedBy(shown);
            if (!shown.empty()) {
                root->setSelectedLayer(shown[0], true, pastedAny ? eSetAdd : eSetReplace, LayerGroup::eBuildNow);
                pastedAny = true;
            }
        }
        if (vectorContent) {
            // The curves are moved through an occurrence in this view, so the layer that received
            // them has to be found in the view's tree first.
            epKernel::Occurrence* occurrence = findOccurrence(view, targetInstance);
            if (!occurrence)
                return 0;
            Layer* activeLayer = Layer::getLayer(root->getActiveLayer());
            // Stays 1, a first paste, when the active layer is not a vector layer or has no count
            // to give.
            int d = 1;
            if (activeLayer && activeLayer->isVectorLayer() && !vectorLayerPasteCount(activeLayer, d))
                d = 1;
            // The ids tell whether the curves return to the group they were copied from. With d of
            // 1 that gives a shift of 20, and 0 for any other group.
            const double x = pasteOffset(d, target->getId() == entry.m_groupId);
            vectorLayerMovePastedCurves(target, occurrence, entry, x);
            // Vector content is complete at this point; the group refresh below is for the other
            // entry types.
            continue;
        }
        // A target that is a layer group has gained content, so its optimizer is rebuilt and an
        // update forced; a frisket group is also rendered straight away.
        if (LayerGroup* folder = LayerGroup::getAsLayerGroup(target)) {
            folder->rebuildOptimizer(true);
            folder->txnForceToUpdateLayerGroup();
            if (folder->isFrisket())
                folder->forceImmediateRender(false, false);
        }
    }
    // Runs once after all entries, so the new names are checked against each other as well as
    // against the older layers.
    nameAndActivatePasted(root, before);
    return 1;
}

}  // namespace epIllustration
