/*
 * Holds the commands that create, show, copy, paste, duplicate and delete a document's roots,
 * where a root is either a plain page or one flagged as a component. Each command finds the
 * document through the root it is given and then works on roots, layer instances and the
 * document's default group. New roots take over the default group, so the commands that make them
 * hand it back to the current page before returning. Showing a root goes through activateRoot,
 * which first leaves in-place editing and then swaps the group that the view's instance refers to.
 * Deletion runs the other way: whatever shows the root is detached or deleted first, then the root
 * leaves the document.
 */
#include "AddIns/Illustration/DocumentModel/PagesAndComponents.h"

#include <cstdio>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/ComponentLayer.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "AddIns/Illustration/VectorUtilities/LayerUtilities.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/GroupCopiedData.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace epIllustration {

namespace pages {

// A null root gives a null document, so a caller that tests the result has also tested the root
// and may use it without a further check.
Illustration* documentOf(RootLayerGroup* root)
{
    return root ? Illustration::getAsIllustration(root->getDocument()) : nullptr;
}

// Goes from the instance to its component layer, on to the component and its background; a gap on
// the way makes the call do nothing. inPlaceActivateRoot calls it with true and
// exitInPlaceActivation with false, and the two must stay paired or the paper remains suppressed.
void suppressBackgroundOf(epKernel::Instance* instance, bool on)
{
    ComponentLayer* layer = ComponentLayer::getComponentLayer(instance);
    RootLayerGroup* component = layer ? layer->getComponent() : nullptr;
    if (BackgroundLayer* paper = component ? component->getBackgroundLayer() : nullptr)
        paper->setSuppressed(on);
}

epKernel::Instance* firstChild(RootLayerGroup* root)
{
    if (!root)
        return nullptr;
    const kr::vector<epKernel::Instance*> children = root->getChildren(false, false);
    return children.empty() ? nullptr : children.front();
}

void updateView(Illustration* document)
{
    if (document && document->getScreenspaceDimensions().isInitialized())
        document->forceUpdateScreenspaceDimensions();
}

// A new root in the document, which the kernel makes its default group;
// the current page stays the default.
kr::Reference<RootLayerGroup> newRoot(Illustration* document, RootLayerGroup* current)
{
    kr::Reference<RootLayerGroup> made = RootLayerGroup::create(document, 6);
    if (!made.isNull() && current)
        document->setDefaultGroup(current->getId());
    return made;
}

// Out of the roots and the members, so the page leaves the file too; undo
// brings it back.
bool removeRoot(epKernel::Document* document, RootLayerGroup* root)
{
    if (!document || !root)
        return false;
    // The extra reference keeps the root alive between the two removals: the first may drop the
    // last other one, and the second still needs the pointer.
    kr::Reference<RootLayerGroup> held(root);
    document->removeEntity(root);
    return document->removeMember(root);
}

// The list is filled just to get the count. A null document counts 0 pages, which deletePage
// refuses in the same way as a single page.
int pageCount(epKernel::Document* document)
{
    kr::vector<epKernel::Group*> roots;
    return document ? document->getRoots(epKernel::Document::ePlainRoot, roots) : 0;
}

// Fits the document to the items, which the root holds; the root is the
// default group meanwhile.
bool fitTo(Illustration* document, RootLayerGroup* root, kr::vector<epKernel::Instance*>& items)
{
    if (items.empty())
        return false;
    // These are the bounds before the move. Items covering x 40 to 140 and y 30 to 80 give an
    // origin of (40, 30) and a size of 100 by 50: the items are shifted by (-40, -30), the
    // document becomes 100 by 50 and the root's location records (40, 30).
    const ilTile bounds = translateToMinBound(items);
    krLinear::Point2 location(0.0, 0.0);
    // Empty bounds leave the document's size alone, and the root's location is then set to (0, 0).
    if (bounds.nx > 0 && bounds.ny > 0 && bounds.nz > 0) {
        document->setSize(bounds.nx, bounds.ny);
        location = krLinear::Point2(bounds.x, bounds.y);
    }
    root->setLocation(location);
    // The order matters: the view's dimensions take in the new size first, then the optimizer is
    // rebuilt, and the group is evaluated last with both in place.
    if (document->getScreenspaceDimensions().isInitialized()) {
        document->forceUpdateScreenspaceDimensions();
        root->rebuildOptimizer(true);
        epKernel::Application::instance().updateGroup(root);
    }
    return true;
}

}  // namespace pages

// Answers the layer the caller should select: the target's active layer, else its first child,
// else the component layer left on the way out of in-place editing, which may be null.
epKernel::Instance* activateRoot(RootLayerGroup* current, RootLayerGroup* target, epKernel::OccurrenceRoot* root)
{
    Illustration* document = pages::documentOf(current);
    if (!document)
        return nullptr;
    RootLayerGroup* onView = document->getRootLayerGroup();
    // In-place editing belongs to the root on view, not necessarily to current, so it is left
    // there, before the view is switched away from it.
    epKernel::Instance* left = exitAllInPlaceActivation(onView, root);
    // The target is already shown, so leaving in-place editing was all there was to do.
    if (target == onView)
        return left;
    if (root && root->getInstance() && target) {
        // A component being edited in place has its paper suppressed; shown as a root of its own
        // it needs the paper back.
        if (BackgroundLayer* paper = target->getBackgroundLayer())
            paper->setSuppressed(false);
        // The selection is emptied while the old root is still shown, so it does not carry over
        // items of a root that is no longer on view.
        if (epKernel::SelectionSet* set = root->getSelectionSet(); set && !set->isEmpty())
            set->clear();
        // The view keeps its one instance, and just the group that instance stands for changes.
        root->getInstance()->setVariant(target);
    }
    if (document->getScreenspaceDimensions().isInitialized())
        document->forceUpdateScreenspaceDimensions();
    else
        std::printf("[INFO]- epIllustration::activateRoot: the screen-space-dimension is not initialized\n");
    if (!target)
        return left;
    // An active layer counts when it sits directly in the target. One inside a folder has the
    // folder as its membership, so the first child is answered instead.
    if (epKernel::Instance* active = target->getActiveLayer(); active && active->getMembership() == target)
        return active;
    epKernel::Instance* first = pages::firstChild(target);
    return first ? first : left;
}

epKernel::Instance* createPage(RootLayerGroup* current, epKernel::OccurrenceRoot* root, bool paintLayer,
                               bool vectorLayer)
{
    Illustration* document = pages::documentOf(current);
    if (!document)
        return nullptr;
    kr::Reference<RootLayerGroup> page = RootLayerGroup::create(document, 6);
    if (page.isNull())
        return nullptr;
    setRootDefaultDisplayName(document, page.get());
    epKernel::Instance* made = page->createDefaultLayers(paintLayer, vectorLayer);
    // Creating the root made it the default group. The current page gets that back before the new
    // page is activated; current cannot be null here, since documentOf found a document through
    // it.
    document->setDefaultGroup(current->getId());
    activateRoot(current, page.get(), root);
    // The layer is selected after the activation, because activateRoot clears the view's
    // selection.
    if (made)
        page->setSelectedLayer(made, true, eSetReplace, LayerGroup::eBuildNow);
    return made;
}

epKernel::Instance* createComponent(RootLayerGroup* current, epKernel::OccurrenceRoot* root)
{
    Illustration* document = pages::documentOf(current);
    if (!document)
        return nullptr;
    kr::Reference<RootLayerGroup> component = pages::newRoot(document, current);
    if (component.isNull())
        return nullptr;
    component->setIsComponent(true);
    // The current page supplies the default layers, and the paint layer is then made separately so
    // that its instance can be selected and answered.
    component->cloneDefaultLayers(current);
    setRootDefaultDisplayName(document, component.get());
    epKernel::Instance* made = component->createPaintLayer(-1, eChannelModeColor);
    activateRoot(current, component.get(), root);
    if (made)
        component->setSelectedLayer(made, true, eSetReplace, LayerGroup::eBuildNow);
    return made;
}

// Flags an existing root as a component where it stands: no layer is moved and no new root is
// made. Null passes through.
RootLayerGroup* makeComponent(RootLayerGroup* root)
{
    if (root)
        root->setIsComponent(true);
    return root;
}

// Works in three stages: choose and sort the items, note where they came from, then move them into
// a new component and fit the document to it. folder and index stay untouched when no item is left
// after the backgrounds are filtered out.
RootLayerGroup* makeComponent(const kr::vector<epKernel::Instance*>* items, RootLayerGroup* current,
                              LayerGroup*& folder, int& index)
{
    if (!items)
        return nullptr;
    kr::vector<epKernel::Instance*> listed;
    for (epKernel::Instance* instance : *items)
        if (instance)
            listed.push_back(instance);
    // A listed folder takes its listed children; top first, as the page
    // lists them.
    kr::vector<epKernel::Instance*> kept;
    filterInstances(listed, kept, &filterBackgroundLayer);
    if (kept.empty())
        return nullptr;
    sortLayerInstancesWithOrder(kept);
    // With the top item first, the last one is the lowest, and its place is where the component
    // layer should go. It has to be read before moveItemsIn, which changes the membership. Without
    // a folder the index is -1.
    folder = LayerGroup::getAsLayerGroup(kept.back()->getMembership());
    index = folder ? folder->getOrderValue(kept.back()) : -1;
    Illustration* document = pages::documentOf(current);
    if (!document)
        return nullptr;
    // Variations are switched off while the component is built, and the earlier setting is put
    // back below. There must be no return between the two calls.
    const bool variations = epKernel::Group::enableVariations(false);
    kr::Reference<RootLayerGroup> component = pages::newRoot(document, current);
    RootLayerGroup* result = nullptr;
    if (!component.isNull()) {
        component->setIsComponent(true);
        setRootDefaultDisplayName(document, component.get());
        component->cloneDefaultLayers(current);
        const bool all = component->moveItemsIn(kept, component->getBackgroundInstance(), 0);
        document->setDefaultGroup(component->getId());
        component->setSelectedLayer(kept.front(), true, eSetReplace, LayerGroup::eBuildNow);
        pages::fitTo(document, component.get(), kept);
        // The component was the default group just for the fitting. Once the page has that role
        // again the view's dimensions are computed anew, since fitTo left them set for the
        // component.
        document->setDefaultGroup(current->getId());
        document->forceUpdateScreenspaceDimensions();
        // The component is answered only if moveItemsIn reported success for the whole list.
        result = all ? component.get() : nullptr;
    }
    epKernel::Group::enableVariations(variations);
    return result;
}

epKernel::Instance* inPlaceActivateRoot(RootLayerGroup* root, epKernel::Instance* componentLayer,
                                        epKernel::OccurrenceRoot* occurrenceRoot)
{
    ComponentLayer* layer = ComponentLayer::getComponentLayer(componentLayer);
    if (!pages::documentOf(root) || !layer)
        return nullptr;
    pages::suppressBackgroundOf(componentLayer, true);
    root->enterInPlaceActivation(componentLayer, occurrenceRoot);
    // Answers a layer inside the component, so that the caller can go on working there and not on
    // the component layer itself.
    return pages::firstChild(layer->getComponent());
}

// Leaves one level and gives that level's component its paper back. Null means the root was not
// being edited in place.
epKernel::Instance* exitInPlaceActivation(RootLayerGroup* root, epKernel::OccurrenceRoot* occurrenceRoot)
{
    if (!root || !root->isInPlaceActivated())
        return nullptr;
    epKernel::Instance* left = root->exitInPlaceActivation(occurrenceRoot);
    pages::suppressBackgroundOf(left, false);
    return left;
}

// Levels are left from the innermost outwards, so the last answer is the outermost layer. The loop
// ends because each exit takes one level off; an exit that left the state unchanged would keep it
// running.
epKernel::Instance* exitAllInPlaceActivation(RootLayerGroup* root, epKernel::OccurrenceRoot* occurrenceRoot)
{
    epKernel::Instance* last = nullptr;
    while (root && root->isInPlaceActivated())
        last = exitInPlaceActivation(root, occurrenceRoot);
    return last;
}

namespace pages {

epKernel::GroupCopiedData copyRoot(RootLayerGroup* root)
{
    epKernel::GroupCopiedData data;
    if (root)
        root->onCopy(data, true);
    return data;
}

kr::Reference<RootLayerGroup> pasteOne(const epKernel::GroupCopiedData& data, Illustration* document)
{
    if (!document)
        return kr::Reference<RootLayerGroup>();
    kr::Reference<epKernel::Group> pasted = document->onPaste(data, nullptr);
    return kr::Reference<RootLayerGroup>(RootLayerGroup::getAsRootLayerGroup(pasted.get()));
}

kr::Reference<RootLayerGroup> pasteAll(Illustration* document, epKernel::GroupCopiedData::EType kind)
{
    if (!document)
        return kr::Reference<RootLayerGroup>();
    std::vector<epKernel::GroupCopiedData> entries;
    const int n = epKernel::GroupCopiedData::getCopiedDataNumber();
    for (int i = 0; i < n; ++i) {
        epKernel::GroupCopiedData entry;
        // An entry that cannot be restored is skipped, so the kind is tested on the first entry
        // that could be: if entry 0 fails, entry 1 decides. Later entries are pasted without a
        // test of their kind.
        if (entry.restore(i))
            entries.push_back(entry);
    }
    if (entries.empty() || entries.front().m_type != kind)
        return kr::Reference<RootLayerGroup>();
    kr::Reference<RootLayerGroup> first;
    for (const epKernel::GroupCopiedData& entry : entries) {
        kr::Reference<RootLayerGroup> pasted = pasteOne(entry, document);
        // Answers the first paste that gave a root, while the remaining entries are still pasted.
        if (first.isNull())
            first = pasted;
    }
    return first;
}

// The answered pointer owns nothing, as the local reference to the copy ends with this call.
RootLayerGroup* duplicateRoot(RootLayerGroup* root, Illustration* document)
{
    if (!root || !document)
        return nullptr;
    epKernel::CloneContext context = epKernel::CloneContext::cloneGroup(root, document, nullptr);
    kr::Reference<epKernel::Entity> copy = root->clone(context);
    return RootLayerGroup::getAsRootLayerGroup(copy.get());
}

}  // namespace pages

epKernel::GroupCopiedData copyPage(RootLayerGroup* root) { return pages::copyRoot(root); }

epKernel::GroupCopiedData copyComponent(RootLayerGroup* component) { return pages::copyRoot(component); }

kr::Reference<RootLayerGroup> pastePage(const epKernel::GroupCopiedData& data, Illustration* document)
{
    return pages::pasteOne(data, document);
}

kr::Reference<RootLayerGroup> pasteComponent(const epKernel::GroupCopiedData& data, Illustration* document)
{
    return pages::pasteOne(data, document);
}

kr::Reference<RootLayerGroup> pastePage(Illustration* document)
{
    return pages::pasteAll(document, epKernel::GroupCopiedData::eRootGroup);
}

kr::Reference<RootLayerGroup> pasteComponent(Illustration* document)
{
    return pages::pasteAll(document, epKernel::GroupCopiedData::eComponent);
}

RootLayerGroup* duplicatePage(RootLayerGroup* root, Illustration* document)
{
    RootLayerGroup* copy = pages::duplicateRoot(root, document);
    // Asking once files the copy under a name unique in the document.
    if (copy)
        copy->getDisplayName();
    return copy;
}

RootLayerGroup* duplicateComponent(RootLayerGroup* component, Illustration* document)
{
    return pages::duplicateRoot(component, document);
}

bool deletePage(RootLayerGroup* root)
{
    epKernel::Document* document = root ? root->getDocument() : nullptr;
    if (pages::pageCount(document) <= 1)
        return false;
    Illustration* illustration = Illustration::getAsIllustration(document);
    // When the page on view is deleted, the instances showing it are unbound first, so they no
    // longer refer to a group that is leaving the document.
    if (illustration && illustration->getRootLayerGroup() == root) {
        kr::vector<epKernel::Instance*> showing;
        root->getAllInstancedBy(showing);
        for (epKernel::Instance* instance : showing)
            instance->unbindGroupOnly();
    }
    return pages::removeRoot(document, root);
}

// Appends to out without clearing it. True means the root is a component, even if no layer shows
// it; deleteComponent relies on this to delete an unused one.
bool findAllRelatedComponentLayers(RootLayerGroup* component, kr::vector<ComponentLayer*>& out)
{
    if (!component || !component->isComponent())
        return false;
    kr::vector<epKernel::Instance*> showing;
    component->getAllInstancedBy(showing);
    // An instance of the component is a member of the layer that shows it, so its membership leads
    // to the layer. Instances held by something else are passed over.
    for (epKernel::Instance* instance : showing)
        if (ComponentLayer* layer = ComponentLayer::getAsComponentLayer(instance->getMembership()))
            out.push_back(layer);
    return true;
}

bool deleteComponent(RootLayerGroup* component)
{
    kr::vector<ComponentLayer*> layers;
    if (!findAllRelatedComponentLayers(component, layers))
        return false;
    // The places are collected before anything is deleted, because deleting an item changes the
    // very lists that getAllInstancedBy reads. The component itself goes last.
    kr::vector<epKernel::Instance*> places;
    for (ComponentLayer* layer : layers) {
        kr::vector<epKernel::Instance*> showing;
        layer->getAllInstancedBy(showing);
        for (epKernel::Instance* instance : showing)
            if (instance->getMembership())
                places.push_back(instance);
    }
    for (epKernel::Instance* instance : places)
        if (LayerGroup* folder = LayerGroup::getAsLayerGroup(instance->getMembership()))
            folder->deleteItem(instance, true, true);
    return pages::removeRoot(component->getDocument(), component);
}

epKernel::Instance* createComponentLayer(LayerGroup* folder, RootLayerGroup* component, int index)
{
    epKernel::Instance* made = folder ? folder->createComponentLayer(component, index) : nullptr;
    if (ComponentLayer* layer = ComponentLayer::getComponentLayer(made))
        layer->resetLocation();
    return made;
}

epKernel::Instance* createComponentLayerWithLocation(LayerGroup* folder, RootLayerGroup* component,
                                                     const krLinear::Point2& p, int index)
{
    epKernel::Instance* made = folder ? folder->createComponentLayer(component, index) : nullptr;
    if (ComponentLayer* layer = ComponentLayer::getComponentLayer(made))
        layer->setLocation(p);
    return made;
}

// The layer instance stays the same and just the component behind it changes. An instance that is
// no component layer comes back unchanged.
epKernel::Instance* replaceComponent(epKernel::Instance* layer, RootLayerGroup* component, epKernel::OccurrenceRoot*)
{
    if (ComponentLayer* shown = ComponentLayer::getComponentLayer(layer))
        shown->setComponent(component);
    return layer;
}

bool testLayerInstancedComponent(epKernel::Instance* layer, RootLayerGroup* component)
{
    ComponentLayer* shown = ComponentLayer::getComponentLayer(layer);
    return shown && component && component->isComponent() && shown->getComponent() == component;
}

// Appends to out and answers how many were added, not the size of the list. Backgrounds and
// children that are no layer items are left out.
int gatherValidLayerInstances(RootLayerGroup* root, kr::vector<epKernel::Instance*>& out)
{
    if (!root)
        return 0;
    int added = 0;
    for (epKernel::Instance* child : root->getChildren(false, false))
        if (!filterBackgroundLayer(child) && LayerGroupItem::getLayerGroupItem(child)) {
            out.push_back(child);
            ++added;
        }
    return added;
}

// True for an empty selection, or for a lone background when the document has another page.
// onlyBackground is written just when one item is selected, so the caller must set it beforehand.
bool isEntirePageAsComponent(RootLayerGroup* root, const kr::vector<epKernel::Instance*>* selection,
                             bool& onlyBackground)
{
    const int n = selection ? static_cast<int>(selection->size()) : 0;
    if (n > 1)
        return false;
    if (n == 0)
        return true;
    onlyBackground = filterBackgroundLayer((*selection)[0]);
    if (!onlyBackground)
        return false;
    return pages::pageCount(root ? root->getDocument() : nullptr) > 1;
}

ilTile translateToMinBound(kr::vector<epKernel::Instance*>& items)
{
    const ilTile bounds = getMinBound(items, false);
    // Empty bounds have no usable origin, and bounds already at (0, 0) need no move, so neither
    // touches the items.
    if (bounds.nx > 0 && bounds.ny > 0 && bounds.nz > 0 && (bounds.x != 0 || bounds.y != 0))
        for (epKernel::Instance* instance : items)
            if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance))
                item->translate(-bounds.x, -bounds.y);
    return bounds;
}

bool fitRootLayerGroup(Illustration* document, RootLayerGroup* root)
{
    if (!document || !root)
        return false;
    kr::vector<epKernel::Instance*> children = root->getChildren(false, false);
    return pages::fitTo(document, root, children);
}

// True says that root is a page or component; the layer activateRoot answers is dropped.
bool illustrationActivateRoot(epKernel::Group* previous, epKernel::Group* root, epKernel::OccurrenceRoot* occurrenceRoot)
{
    RootLayerGroup* target = RootLayerGroup::getAsRootLayerGroup(root);
    if (!target)
        return false;
    activateRoot(RootLayerGroup::getAsRootLayerGroup(previous), target, occurrenceRoot);
    return true;
}

}  // namespace epIllustration
