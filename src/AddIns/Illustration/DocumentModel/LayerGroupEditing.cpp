// Changing which children a folder shows and in what order: moves between
// folders, deletion, channel-mode changes, rasterizing, and the wiring of
// copied and pasted children.
#include <algorithm>

#include "AddIns/DesignCapture/Graph/DCInstanceOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "AddIns/Illustration/GraphOperators/BlendOperator.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "AddIns/Illustration/VectorUtilities/LayerUtilities.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Blend edits in this file name a child by its position through this role, so a position read
// before a removal or an insertion may no longer fit afterwards and is looked up again.
epDC::Role inputAt(int index) { return epDC::Role(names::roleInputImage(), index, true); }

RootLayerGroup* pageRootOf(epKernel::Document* document)
{
    return RootLayerGroup::getAsRootLayerGroup(illustrationRootLayerGroup(document));
}

// Ignores null and repeats, so a folder that gives up several children is later rebuilt once
// rather than once per child.
void addOnce(kr::vector<LayerGroup*>& folders, LayerGroup* folder)
{
    if (folder && std::find(folders.begin(), folders.end(), folder) == folders.end())
        folders.push_back(folder);
}

// The pixels of a paint image in the other channel mode.
kr::TempReference<ilWQMImage> convertedPixels(kr::TempReference<ilWQMImage> pixels, const ilTile& bounds,
                                              int32_t mode, EConvertColorMode rule)
{
    // mode is the mode to reach, not the present one. The rule matters only on the way to a single
    // channel; the way to colour doesn't look at it.
    if (mode == eChannelModeColor)
        return alphaToMaskImage(pixels, bounds);
    return convertImageChannels(pixels, bounds, rule);
}

// Instances that left their folder may still be bound, held by the undo
// records: only those that are members somewhere show the item.
bool shownAnywhere(LayerGroupItem* item)
{
    kr::vector<epKernel::Instance*> showing;
    item->getAllInstancedBy(showing);
    for (epKernel::Instance* instance : showing)
        if (instance->getMembership())
            return true;
    return false;
}

}  // namespace

// ---- moving ----

bool LayerGroup::moveItemsIn(const kr::vector<epKernel::Instance*>& list, epKernel::Instance* reference,
                             EConvertColorMode rule)
{
    transact(1);
    // This folder heads the list, so it is rebuilt even when no child could be moved; source
    // folders join it as they turn up.
    kr::vector<LayerGroup*> refresh{this};
    bool all = true;
    for (epKernel::Instance* instance : list) {
        LayerGroup* source = instance ? getAsLayerGroup(instance->getMembership()) : nullptr;
        LayerGroupItem* item = getLayerGroupItem(instance);
        // A null entry, or one no layer folder holds, is passed over: the rest still move, and the
        // result turns false.
        if (!source || !item) {
            all = false;
            continue;
        }
        addOnce(refresh, source);
        if (source != this) {
            // A refused item keeps its place and wiring in its old folder, as nothing has been
            // taken apart yet.
            if (!connectionCheck(item)) {
                all = false;
                continue;
            }
            epKernel::UpdateLock lock;
            // The position is read before the instance is unbound, because the blend input to drop
            // is found by it. The instance is bound to the same item again once it belongs to this
            // folder.
            const int from = source->getOrderValue(instance);
            instance->setGroup(nullptr);
            Image* proxy = nullptr;
            epDC::DCInstanceOperator* oldOp = nullptr;
            source->getProxyLayerGroupItem(instance, proxy, oldOp);
            // These two references keep the proxy and the instance alive while they pass from one
            // folder to the other.
            kr::Reference<Image> heldProxy(proxy);
            kr::Reference<epKernel::Entity> heldInstance(instance);
            BlendOperator* sourceBlend = source->getBlendOp();
            if (sourceBlend && from >= 0)
                sourceBlend->removeInput(inputAt(from));
            // The instance operator does not travel. It is removed here and a new one is made in
            // this folder further down, while the proxy image moves along and becomes the output
            // of that new operator.
            if (oldOp) {
                // Removing the entity may drop the last reference to it.
                kr::Reference<epDC::DCInstanceOperator> heldOp(oldOp);
                source->removeEntity(oldOp);
                source->removeMember(oldOp);
            }
            if (proxy)
                source->transferEntity(proxy, this);
            // Asked before the transfer, while the source folder still holds the instance.
            const bool wasHot = source->getHotItem() == instance;
            source->transferEntity(instance, this);
            instance->setGroup(item);
            // Runs after the instance is bound again, as the conversion looks the layer up from
            // the instance. The proxy must match its new folder: 4 channels for colour, 1
            // otherwise.
            if (item->getChannelMode() != getChannelMode()) {
                convertLayerChannelMode(instance, getChannelMode(), rule);
                if (proxy)
                    proxy->setNumChannel(getChannelMode() == eChannelModeColor ? 4 : 1);
            }
            if (BlendOperator* blend = getBlendOp(); blend && proxy) {
                // Each child goes in right above the reference and pushes up those placed before
                // it. With the reference at 2 and the list A, B, A goes in at 3, then B at 3,
                // which lifts A to 4, so A ends on top. Without a reference the index is 0, and a
                // reference with no position here also ends at 0 through the max below.
                const int at = reference ? getOrderValue(reference) + 1 : 0;
                blend->insertInput(inputAt(std::max(at, 0)), proxy);
            }
            kr::Reference<epDC::DCInstanceOperator> op = epDC::DCInstanceOperator::create(this, 6);
            op->setInstance(instance);
            op->setUniqueName(krString::IString("LayerInstanceOp", krString::UTF8Encoding));
            if (proxy)
                op->setOutput(epDC::Role(names::roleOutputImage(), 0, true), proxy);
            if (Image* pre = source->getLayerGroupImg())
                pre->clearImage();
            if (wasHot)
                setHotItem(instance, eBuildNow);
            // Within one folder just the blend input moves; the instance, its operator and its
            // proxy stay. The reference is left where it is, being the mark the others are placed
            // by.
            source->txnForceToUpdateLayerGroup();
        } else if (instance != reference) {
            BlendOperator* blend = getBlendOp();
            const int from = getOrderValue(instance);
            if (blend && from >= 0) {
                epKernel::Entity* image = blend->getInputEntity(inputAt(from));
                // Keeps the image alive between leaving the blend and going back in.
                kr::Reference<epKernel::Entity> held(image);
                blend->removeInput(inputAt(from));
                // The reference is looked up after the removal, since taking out a child below it
                // shifts it. Moving the child at 0 above a reference at 2: the reference drops to
                // 1, and the child goes in at 2.
                const int at = reference ? getOrderValue(reference) + 1 : 0;
                blend->insertInput(inputAt(std::max(at, 0)), image);
            }
        }
        item->damageEntireTile();
    }
    ScreenspaceDimensions view;
    if (RootLayerGroup* root = pageRootOf(getDocument()); root && illustrationScreenspaceDimensions(getDocument(), view))
        root->setScreenspaceDimensions(view);
    modified(eMembership, nullptr);
    // Rebuilding waits until the whole list is done, so no folder is rebuilt from a half-moved
    // state.
    for (LayerGroup* folder : refresh) {
        folder->rebuildOptimizer(false);
        folder->txnForceToUpdateLayerGroup();
    }
    return all;
}

// Moves only the blend input; the instance and its operator stay with their holder. The value
// counts positions with the child already taken out: with A, B, C at 0, 1, 2, setting A to 2 first
// leaves B, C and then puts A on top. A value past the end is cut to the top, while a negative
// one, a null instance or a child without a blend input changes nothing.
void LayerGroup::setOrderValue(epKernel::Instance* instance, int value)
{
    if (value < 0 || !instance)
        return;
    transact(1);
    LayerGroup* holder = getAsLayerGroup(instance->getMembership());
    BlendOperator* from = holder ? holder->getBlendOp() : nullptr;
    BlendOperator* to = getBlendOp();
    const int at = holder ? holder->getOrderValue(instance) : -1;
    if (!from || !to || at < 0)
        return;
    // The reference holds the image while it is in neither blend operator.
    kr::Reference<epKernel::Entity> image(from->getInputEntity(inputAt(at)));
    from->removeInput(inputAt(at));
    to->insertInput(inputAt(std::min(value, to->getNumInputs(names::roleInputImage()))), image.get());
    if (holder != this)
        holder->rebuildOptimizer(false);
    rebuildOptimizer(false);
    if (LayerGroupItem* item = getLayerGroupItem(instance))
        item->damageCurrentTile(true);
}

// ---- deleting ----

void LayerGroup::removeChildWiring(epKernel::Instance* instance)
{
    // The proxy and the operator are looked up first, while the child is still wired; the blend
    // input goes next, and the members last.
    kr::Reference<epKernel::Entity> heldInstance(instance);
    Image* proxy = nullptr;
    epDC::DCInstanceOperator* op = nullptr;
    getProxyLayerGroupItem(instance, proxy, op);
    BlendOperator* blend = getBlendOp();
    if (const int at = getOrderValue(instance); blend && at >= 0)
        blend->removeInput(inputAt(at));
    // Fetched while the instance can still lead to it, and held so that the check after the
    // removals has a live item to ask.
    kr::Reference<LayerGroupItem> item(getLayerGroupItem(instance));
    for (epKernel::Entity* member : {static_cast<epKernel::Entity*>(proxy), static_cast<epKernel::Entity*>(op),
                                     static_cast<epKernel::Entity*>(instance)}) {
        if (!member)
            continue;
        // Outside a transaction nothing else holds it between the two steps.
        kr::Reference<epKernel::Entity> heldMember(member);
        removeEntity(member);
        removeMember(member);
    }
    // An item nothing shows any more leaves the document with its pixels;
    // undo brings both back.
    if (item.isNull() || shownAnywhere(item.get()))
        return;
    // The item is taken out of the group that owns it, which need not be this folder.
    if (epKernel::Group* owner = item->getMembership()) {
        owner->removeEntity(item.get());
        owner->removeMember(item.get());
    }
}

// Sorts the instance by what it shows: a leaf layer other than the background, or a folder. The
// reference keeps the shown item alive until the chosen deletion has returned. deleteContent has
// no effect on a leaf layer.
epKernel::Instance* LayerGroup::deleteItem(epKernel::Instance* instance, bool rebuildNow, bool deleteContent)
{
    kr::Reference<epKernel::Group> held(instance ? instance->getGroupIfBound() : nullptr);
    Layer* layer = Layer::getLayer(instance);
    if (layer && !layer->isBackgroundLayer())
        return deleteLayer(instance, rebuildNow);
    if (getLayerGroup(instance))
        return deleteLayerFolder(instance, rebuildNow, deleteContent);
    return nullptr;
}

epKernel::Instance* LayerGroup::deleteLayer(epKernel::Instance* instance, bool rebuildNow)
{
    // An instance that is no child of this folder is handed back untouched, so the caller's active
    // layer stays the same.
    if (!instance || instance->getMembership() != this)
        return instance;
    transact(1);
    // The successor is picked while the child is still in its place; once its wiring is gone it
    // has no neighbours to choose from.
    epKernel::Instance* next = getNextActiveInstance(instance);
    BlendOperator* blend = getBlendOp();
    removeChildWiring(instance);
    // Without rebuildNow the hot item changes with eBuildNever and the blend's own rebuild is
    // skipped too.
    setHotItem(next, rebuildNow ? eBuildNow : eBuildNever);
    if (rebuildNow && blend)
        blend->rebuildOptimizer();
    txnForceToUpdateLayerGroup();
    return next;
}

epKernel::Instance* LayerGroup::deleteLayerFolder(epKernel::Instance* instance, bool rebuildNow, bool deleteContent)
{
    kr::Reference<LayerGroup> folder(getLayerGroup(instance));
    if (folder.isNull() || instance->getMembership() != this)
        return instance;
    transact(1);
    // Keeping the content takes two passes: the children move out above the next active instance,
    // then the emptied folder is deleted by a second call with deleteContent set, so the recursion
    // is one call deep. That call picks the next active instance anew, now that the moved children
    // are neighbours.
    if (!deleteContent) {
        // Hidden children are listed too, but just the direct ones: a nested folder moves as one
        // child, with its content inside.
        const kr::vector<epKernel::Instance*> children = folder->getChildren(false, false);
        // The children keep their pixels: a change of channel mode on the
        // way out takes the alpha.
        if (!children.empty())
            moveItemsIn(children, getNextActiveInstance(instance), 0);
        return deleteLayerFolder(instance, rebuildNow, true);
    }
    epKernel::Instance* next = getNextActiveInstance(instance);
    // Counted before the removal; the reference taken at the top keeps the folder usable for the
    // last step below.
    const bool hadChildren = folder->hasNumOfLayerGroupItem() > 0;
    BlendOperator* blend = getBlendOp();
    removeChildWiring(instance);
    // Unlike for a leaf layer, the hot item is set with eBuildNow whatever rebuildNow says; that
    // flag decides only about the blend's rebuild further down.
    setHotItem(next, eBuildNow);
    if (blend)
        blend->forceModification();
    if (Image* pre = getLayerGroupImg())
        pre->clearImage();
    if (rebuildNow && blend)
        blend->rebuildOptimizer();
    if (hadChildren)
        folder->txnForceToUpdateLayerGroup();
    return next;
}

// ---- channel modes and conversions ----

void LayerGroup::convertLayerChannelMode(epKernel::Instance* instance, int32_t mode, EConvertColorMode rule)
{
    Layer* layer = Layer::getLayer(instance);
    // Folders and other kinds of layer are left as they are, and no signal goes out for them.
    if (!layer || !(layer->isPaintLayer() || layer->isVectorLayer()))
        return;
    if (layer->isPaintLayer()) {
        Image* image = PaintLayer::getAsPaintLayer(layer)->getPaintImg();
        kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        kr::TempReference<ilWQMImage> converted;
        ilTile bounds(0, 0, 0, 0, 0, 1);
        if (!pixels.isNull()) {
            bounds = pixels->getBounds();
            // An empty image has nothing to convert. converted then stays null without counting as
            // a failure, and the image is just cleared further down.
            if (bounds.nx > 0 && bounds.ny > 0) {
                converted = convertedPixels(pixels, bounds, mode, rule);
                // Without a conversion the pixels stay as they are, and so
                // does the layer.
                if (converted.isNull())
                    return;
            }
        }
        // The layer is first changed here, after the conversion has succeeded. The blend mode and
        // the name are reset along with the mode, so a former blend mode does not survive a
        // conversion.
        layer->setChannelMode(mode);
        layer->setBlendMode(eBlendNormal);
        layer->setDisplayName(layer->getDisplayBaseName(), 1, true);
        if (image) {
            // The image joins the transaction before its channel count and pixels change.
            image->transactWQMImage();
            image->setNumChannel(mode == eChannelModeColor ? 4 : 1);
            if (!converted.isNull())
                image->setWQMImage(converted, false);
            else
                image->clearImage();
            // The chain's images take their channel count from the layer's mode, so this must
            // follow setChannelMode.
            layer->updateLayerProcessingOperatorImage(layer->getLastOperatorInChain());
        }
    } else {
        // No pixels are converted on this path, so the rule plays no part: the mode changes and
        // the layer is refreshed.
        layer->setChannelMode(mode);
        layer->setBlendMode(eBlendNormal);
        layer->setDisplayName(layer->getDisplayBaseName(), 1, true);
        layer->updateLayerProcessingOperatorImage(layer->getLastOperatorInChain());
        layer->refreshLayerWithTexture();
    }
    if (RootLayerGroup* root = pageRootOf(getDocument()))
        root->getSelectSignal().emit(root);
}

epKernel::Instance* LayerGroup::rasterizeLayer(epKernel::Instance* instance, bool keepName)
{
    Layer* layer = Layer::getLayer(instance);
    // Only leaf layers of this folder: the last step is a leaf deletion.
    if (!layer || instance->getMembership() != this || layer->isBackgroundLayer())
        return instance;
    kr::vector<epKernel::Instance*> showing;
    // A paint layer shown once already has pixels of its own. One shown by several instances goes
    // on, so this instance gets a separate layer and the others keep the shared one.
    if (layer->isPaintLayer() && layer->getAllInstancedBy(showing) == 1)
        return instance;
    kr::Reference<Layer> held(layer);
    // Made at the old layer's index: with the old one at 2, the new one goes in at 2 and lifts it
    // to 3, and the deletion at the end leaves the new one in its place.
    epKernel::Instance* made = createPaintLayer(getOrderValue(instance), eChannelModeColor);
    PaintLayer* paint = PaintLayer::getPaintLayer(made);
    if (!paint)
        return instance;
    if (keepName)
        paint->setDisplayName(layer->getDisplayName(), 1, true);
    if (Image* image = paint->getPaintImg()) {
        image->transactWQMImage();
        kr::TempReference<ilWQMImage> pixels = image->getWQMImage(false);
        layer->forceImmediateFullResolutionRender(pixels);
        image->addDamageTile();
    }
    // The blend mode belongs to how the folder combines the layer and is not part of the rendered
    // pixels, so it is copied.
    paint->setBlendMode(layer->getBlendMode());
    deleteLayer(instance, true);
    return made;
}

epKernel::Instance* LayerGroup::convertToVectorLayer(epKernel::Instance* instance, bool keepName)
{
    Layer* layer = Layer::getLayer(instance);
    if (!layer || instance->getMembership() != this || !layer->isVectorUnderlayLayer())
        return nullptr;
    const int order = getOrderValue(instance);
    kr::Reference<LayerGroupItem> vector = vectorLayerFromUnderlay(layer, this);
    if (vector.isNull())
        return nullptr;
    // Placed right above the underlay, it drops to the underlay's position once that is deleted.
    epKernel::Instance* made = createStandardChainForLayerGroupItem(vector.get(), order + 1);
    // The name and the number are copied out before the deletion, which may take the layer with
    // it.
    const krString::DynamicIString name = layer->getName();
    const int unique = layer->getUnique();
    deleteLayer(instance, true);
    if (keepName) {
        vector->setDisplayName(name.str(), unique, true);
        // The clone already carries the name under the next free number, and
        // renaming to the same name keeps that number.
        if (unique > 0 && vector->getUnique() != unique)
            vector->setUnique(unique, true);
    }
    return made;
}

// ---- copies and pastes ----

void LayerGroup::copyInstanceOpAndProxyImage(epKernel::Instance* source, epKernel::Instance* copy)
{
    LayerGroup* holder = source ? getAsLayerGroup(source->getMembership()) : nullptr;
    if (!holder || !copy)
        return;
    Image* proxy = nullptr;
    epDC::DCInstanceOperator* op = nullptr;
    holder->getProxyLayerGroupItem(source, proxy, op);
    // Works with both parts or neither: a lone proxy or a lone operator would leave the copy half
    // wired.
    if (!proxy || !op)
        return;
    epKernel::CloneContext opContext = epKernel::CloneContext::cloneEntity(op, this, nullptr);
    kr::Reference<epKernel::Entity> opCopy = op->clone(opContext);
    epKernel::CloneContext imageContext = epKernel::CloneContext::cloneEntity(proxy, this, nullptr);
    kr::Reference<epKernel::Entity> imageCopy = proxy->clone(imageContext);
    auto* newOp = dynamic_cast<epDC::DCInstanceOperator*>(opCopy.get());
    if (!newOp || imageCopy.isNull())
        return;
    newOp->setInstance(copy);
    // The number of inputs is the first free index, so the copy lands on top of the stack.
    if (BlendOperator* blend = getBlendOp())
        blend->insertInput(inputAt(blend->getNumInputs(names::roleInputImage())), imageCopy.get());
    // The cloned operator must write into the cloned proxy; sharing the source's image would tie
    // the two children together.
    newOp->setOutput(epDC::Role(names::roleOutputImage(), 0, true), imageCopy.get());
    rebuildOptimizer(true);
    txnForceToUpdateLayerGroup();
}

bool layerGroupCopyInstanceOpAndProxyImage(epKernel::Group* folder, epKernel::Instance* source,
                                           epKernel::Instance* target)
{
    // True says only that the target group is a layer folder. A child without a proxy or an
    // operator still gives true, with nothing wired.
    LayerGroup* holder = LayerGroup::getAsLayerGroup(folder);
    if (!holder)
        return false;
    holder->copyInstanceOpAndProxyImage(source, target);
    return true;
}

void LayerGroup::onPasting(const epKernel::GroupCopiedData& data, epKernel::Group* group,
                           const kr::vector<kr::Reference<epKernel::Group>>&, epKernel::OccurrenceRoot*)
{
    LayerGroupItem* item = getAsLayerGroupItem(group);
    if (!item)
        return;
    if (!getPreserveLayerAttributesState())
        item->resetAttributes();
    // The outline lists were put into the copied data by LayerGroupItem::onCopying, and an empty
    // set means there is no mask to apply.
    if (const auto* copied = dynamic_cast<const ItemCopiedData*>(&data); copied && !copied->getLineSegsList().empty())
        item->applyMaskImage(copied->getLineSegsList());
    kr::vector<epKernel::Instance*> showing;
    // The first instance is enough, as the conversion changes the layer itself and not the
    // instance. Rule 1 uses the inverse of the lightness, so black becomes full coverage and white
    // none.
    if (item->getChannelMode() != getChannelMode() && item->getAllInstancedBy(showing) > 0)
        convertLayerChannelMode(showing.front(), getChannelMode(), 1);
    if (LayerGroup* folder = getAsLayerGroup(item))
        folder->rebuildOptimizer(true);
}

}  // namespace epIllustration
