// Merging: listed layers composited into one new paint layer with the
// compositor's blend pairs, each inside its own folders as they composite
// it, vector layers gathered into the last of them, and a folder flattened
// into a paint layer with its composite.
#include <algorithm>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Recording stays off while a hidden item is shown for the merge: a state
// cached then would make undo show it.
struct Unrecorded {
    bool on;
    explicit Unrecorded(bool suppress) : on(suppress)
    {
        if (on)
            epKernel::TxnHelper::instance().suppress();
    }
    ~Unrecorded()
    {
        if (on)
            epKernel::TxnHelper::instance().unsuppress();
    }
};

bool mergesAsPixels(LayerGroupItem* item)
{
    if (LayerGroup::getAsLayerGroup(item))
        return true;
    Layer* layer = Layer::getAsLayer(item);
    return layer && (layer->isPaintLayer() || layer->isVectorLayer() || layer->isComponentLayer() ||
                     layer->isUnderlayLayer());
}

bool nonEmpty(const ilTile& t) { return t.nx > 0 && t.ny > 0 && t.nz > 0; }

// Lays the pixels over the painter's image as the compositor lays a layer
// of that blend mode: its pair, then a second pass under (9, 1) for the
// modes that blend.
void layOver(PaintOps& painter, ilSmartImage& merged, kr::TempReference<ilWQMImage> pixels, int32_t mode,
             const ilTile* clip)
{
    ilTile area = pixels->getBounds();
    if (mode == eBlendInverseLuminanceMask)
        area = merged.getBounds();
    else if (clip)
        area = ilTileIntersection(area, *clip);
    if (!nonEmpty(area))
        return;
    CompositorPaintOps::BlendFactor src, dst;
    CompositeNode::blendModeFactors(mode, src, dst);
    painter.blend_func(src, dst);
    kr::TempReference<ilImage> source(pixels.get());
    painter.rect_copy(area.x, area.y, area.nx, area.ny, source, area.x, area.y, nullptr, 1.0f, 1.0f);
    if (mode == eBlendNormal || mode == eBlendLuminanceMask || mode == eBlendInverseLuminanceMask)
        return;
    painter.blend_func(BlendState::BlendOneMinusDstAlpha, BlendState::BlendOne);
    painter.rect_copy(area.x, area.y, area.nx, area.ny, source, area.x, area.y, nullptr, 1.0f, 1.0f);
}

using InstanceList = kr::vector<epKernel::Instance*>;

bool listed(const InstanceList& list, const epKernel::Instance* instance)
{
    return std::find(list.begin(), list.end(), instance) != list.end();
}

LayerGroup* holderOf(const epKernel::Instance* instance)
{
    return instance ? LayerGroup::getAsLayerGroup(instance->getMembership()) : nullptr;
}

// The instance's own folder and the folders above it up to the merging
// folder, the merging folder first.
kr::vector<LayerGroup*> foldersAbove(LayerGroup* top, epKernel::Instance* instance)
{
    kr::vector<LayerGroup*> chain;
    LayerGroup* holder = holderOf(instance);
    while (holder) {
        chain.insert(chain.begin(), holder);
        if (holder == top)
            break;
        epKernel::Instance* shown = nullptr;
        for (epKernel::Instance* child : top->getChildren(false, true))
            if (LayerGroup::getLayerGroup(child) == holder)
                shown = child;
        holder = holderOf(shown);
    }
    return chain;
}

// The child of the folder that is the instance or holds it.
epKernel::Instance* childHolding(LayerGroup* folder, epKernel::Instance* instance)
{
    if (!instance)
        return nullptr;
    if (holderOf(instance) == folder)
        return instance;
    for (epKernel::Instance* child : folder->getChildren(false, false))
        if (LayerGroup* sub = LayerGroup::getLayerGroup(child)) {
            const InstanceList inside = sub->getChildren(false, true);
            if (listed(inside, instance))
                return child;
        }
    return nullptr;
}

// A folder's pixels are laid in the place of its listed layers when they are
// all of what it shows: nothing visible in it is left out, nothing hidden is
// shown for the merge.
bool showsOnlyListed(LayerGroup* folder, const InstanceList& list)
{
    for (epKernel::Instance* child : folder->getChildren(true, true)) {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child);
        if (item && !LayerGroup::getAsLayerGroup(item) && mergesAsPixels(item) && !listed(list, child))
            return false;
    }
    for (epKernel::Instance* child : folder->getChildren(false, true))
        if (listed(list, child))
            if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child); item && !item->getVisibility())
                return false;
    return true;
}

void fade(ilSmartImage& pixels, double opacity)
{
    const ilTile area = pixels.getBounds();
    if (opacity >= 0.998 || !nonEmpty(area))
        return;
    uint8_t fill[4];
    std::fill(fill, fill + 4, OpacityOperator::fillValue(opacity < 0.002 ? 0.0 : opacity));
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(&pixels), 1));
    painter->blend_func(BlendState::BlendZero, BlendState::BlendSrcAlpha);
    painter->rect_fill(area.x, area.y, area.nx, area.ny, fill, nullptr);
}

// Lays the listed items of a folder, bottom first, as its compositor lays
// them: a mask acts on what lies below it in its own folder only. A folder
// whose shown content is all listed gives its own pixels (its effects and
// opacity in them); one listed in part is composited on its own, then faded
// by its opacity and laid with its mode.
struct FolderMerge {
    const InstanceList& list;
    const ilTile& canvas;
    bool mask;
    InstanceList composited;
    kr::vector<LayerGroup*> emptied;  // inner folders first

    void lay(PaintOps& painter, ilSmartImage& merged, LayerGroupItem* item)
    {
        kr::TempReference<ilWQMImage> pixels = item->renderedCopy(canvas);
        if (!pixels.isNull())
            layOver(painter, merged, pixels, item->getBlendMode(), &canvas);
    }

    void composite(LayerGroup* folder, PaintOps& painter, ilSmartImage& merged)
    {
        const InstanceList children = folder->getChildren(false, false);
        for (int i = static_cast<int>(children.size()) - 1; i >= 0; --i) {
            epKernel::Instance* child = children[i];
            LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child);
            if (!item)
                continue;
            if (listed(list, child)) {
                if (!mergesAsPixels(item))
                    continue;
                const bool hidden = !item->getVisibility();
                Unrecorded quiet(hidden);
                if (hidden)
                    item->setVisibility(true);
                // A hidden folder above still hides the layer: it stays as it is.
                if (item->isVisibleInHierarchy(false)) {
                    lay(painter, merged, item);
                    composited.push_back(child);
                }
                if (hidden)
                    item->setVisibility(false);
                continue;
            }
            LayerGroup* sub = LayerGroup::getLayerGroup(child);
            if (!sub || !item->isVisibleInHierarchy(false))
                continue;
            const InstanceList inside = sub->getChildren(false, true);
            if (std::none_of(inside.begin(), inside.end(), [&](epKernel::Instance* i) { return listed(list, i); }))
                continue;
            if (showsOnlyListed(sub, list)) {
                lay(painter, merged, item);
                for (epKernel::Instance* i : inside) {
                    LayerGroupItem* inner = LayerGroupItem::getLayerGroupItem(i);
                    if (!inner)
                        continue;
                    if (LayerGroup* folderInside = LayerGroup::getAsLayerGroup(inner))
                        emptied.push_back(folderInside);
                    else if (listed(list, i) && inner->isVisibleInHierarchy(false))
                        composited.push_back(i);
                }
            } else {
                kr::TempReference<ilSmartImage> own(mask ? new ilSmartImage(NullMaskPixel) : new ilSmartImage());
                {
                    kr::Reference<PaintOps> ownPainter(new PaintOps(kr::TempReference<ilImage>(own.get()), 1));
                    composite(sub, *ownPainter, *own);
                }
                fade(*own, item->getOpacity());
                layOver(painter, merged, kr::TempReference<ilWQMImage>(own.get()), item->getBlendMode(), &canvas);
            }
            emptied.push_back(sub);
        }
    }
};

void refreshFolders(const kr::vector<LayerGroup*>& folders)
{
    for (LayerGroup* folder : folders) {
        folder->rebuildOptimizer(true);
        folder->txnForceToUpdateLayerGroup();
    }
}

}  // namespace

bool LayerGroup::allowMerge(const kr::vector<epKernel::Instance*>& list)
{
    if (list.size() < 2)
        return false;
    for (epKernel::Instance* instance : list) {
        Layer* layer = Layer::getLayer(instance);
        if (!layer || layer->isLockedInHierarchy(false) || !layer->isVisibleInHierarchy(false))
            return false;
    }
    return true;
}

epKernel::Instance* LayerGroup::mergeLayers(kr::vector<epKernel::Instance*> list, bool keepBlendMode,
                                            epKernel::Instance* reference)
{
    if (list.empty())
        return nullptr;
    const bool allVector = std::all_of(list.begin(), list.end(), [](epKernel::Instance* instance) {
        Layer* layer = Layer::getLayer(instance);
        return layer && layer->isVectorLayer();
    });
    epKernel::Instance* result = allVector ? mergeToVectorLayer(list, keepBlendMode, reference)
                                           : mergeToPaintLayer(list, keepBlendMode, reference);
    if (!result)
        return nullptr;
    setHotItem(result, eBuildNow);
    if (LayerGroupItem* item = getLayerGroupItem(result))
        item->setLockState(false);
    txnForceToUpdateLayerGroup();
    return result;
}

epKernel::Instance* LayerGroup::mergeToPaintLayer(kr::vector<epKernel::Instance*> list, bool keepBlendMode,
                                                  epKernel::Instance* reference)
{
    if (list.empty())
        return nullptr;
    epKernel::Instance* const ref = reference ? reference : list.back();
    LayerGroupItem* refItem = getLayerGroupItem(ref);
    // The merge lands in the deepest folder that holds every listed layer,
    // composited as that folder composites them.
    kr::vector<LayerGroup*> common;
    for (epKernel::Instance* instance : list) {
        LayerGroupItem* item = getLayerGroupItem(instance);
        if (!item || !mergesAsPixels(item))
            continue;
        const kr::vector<LayerGroup*> chain = foldersAbove(this, instance);
        if (common.empty()) {
            common = chain;
            continue;
        }
        int shared = 0;
        while (shared < common.size() && shared < chain.size() && common[shared] == chain[shared])
            ++shared;
        common.resize(shared);
    }
    LayerGroup* target = common.empty() ? getAsLayerGroup(ref->getMembership()) : common.back();
    // The new layer goes below the reference, or below what holds it in the
    // target folder, else below the top listed item.
    epKernel::Instance* place = target ? childHolding(target, ref) : nullptr;
    for (int i = 0; target && !place && i < list.size(); ++i)
        place = childHolding(target, list[i]);
    int width = 0, height = 0;
    if (!target || !refItem || !place || !illustrationCanvasSize(*this, width, height))
        return nullptr;
    const ilTile canvas(0, 0, 0, width, height, 1);
    transact(1);
    epKernel::Document* const document = getDocument();
    illustrationSetRenderedAtFullResolution(document, true);

    kr::TempReference<ilSmartImage> merged(target->isFrisket() ? new ilSmartImage(NullMaskPixel)
                                                               : new ilSmartImage());
    FolderMerge merge{list, canvas, target->isFrisket(), {}, {}};
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(merged.get()), 1));
        merge.composite(target, *painter, *merged);
    }
    // Only what went into the merged pixels goes, in the order of the list.
    kr::vector<epKernel::Instance*> composited;
    for (epKernel::Instance* instance : list)
        if (listed(merge.composited, instance) && !listed(composited, instance))
            composited.push_back(instance);
    int32_t mode = eBlendNormal;
    if (keepBlendMode) {
        mode = refItem->getBlendMode();
        if (mode == eBlendLuminanceMask || mode == eBlendInverseLuminanceMask)
            mode = eBlendNormal;
    }
    const int unique = refItem->getUnique();
    epKernel::Instance* made = target->createPaintLayer(target->getOrderValue(place), eChannelModeColor);
    PaintLayer* layer = PaintLayer::getPaintLayer(made);
    if (!layer) {
        illustrationSetRenderedAtFullResolution(document, false);
        return nullptr;
    }
    kr::vector<LayerGroup*> holders;
    for (epKernel::Instance* instance : composited) {
        LayerGroup* holder = getAsLayerGroup(instance->getMembership());
        if (!holder)
            continue;
        if (std::find(holders.begin(), holders.end(), holder) == holders.end())
            holders.push_back(holder);
        holder->deleteItem(instance, false, true);
    }
    // A folder whose content all went into the merge goes too, the inner
    // ones first; one that keeps a hidden layer stays.
    for (LayerGroup* folder : merge.emptied) {
        if (!folder->getChildren(false, false).empty())
            continue;
        epKernel::Instance* shown = nullptr;
        for (epKernel::Instance* child : target->getChildren(false, true))
            if (LayerGroup::getLayerGroup(child) == folder)
                shown = child;
        if (LayerGroup* holder = holderOf(shown)) {
            if (std::find(holders.begin(), holders.end(), holder) == holders.end())
                holders.push_back(holder);
            holder->deleteItem(shown, false, true);
        }
    }
    refreshFolders(holders);

    epKernel::Group* scope = document;
    if (scope && unique >= 0) {
        const epKernel::EntityKeyName key(layer->getName(), illustrationRootLayerGroup(document), &layer->getType(),
                                          unique);
        if (!scope->getEntity(key))
            layer->setUnique(unique, true);
    }
    rootLayerGroupSetSelectedLayer(document, made);
    if (Image* image = layer->getPaintImg()) {
        image->transactWQMImage();
        image->setWQMImage(kr::TempReference<ilWQMImage>(merged.get()), false);
        image->addDamageTile(ilTileManager(merged->getBounds()));
    }
    if (EffectOperator* effects = layer->getEffectOperator())
        effects->resetAllFilters();
    layer->setVisibility(true);
    layer->setBlendMode(mode);
    layer->setOpacity(1.0);
    illustrationSetRenderedAtFullResolution(document, false);
    if (LayerGroup* root = illustrationRootLayerGroup(document))
        root->forceImmediateRender(false, false);
    return made;
}

epKernel::Instance* LayerGroup::mergeToVectorLayer(kr::vector<epKernel::Instance*> list, bool, epKernel::Instance*)
{
    if (list.empty())
        return nullptr;
    Layer* target = Layer::getLayer(list.back());
    if (!target || !target->isVectorLayer())
        return nullptr;
    target->setVisibility(true);
    for (int i = 0; i + 1 < list.size(); ++i)
        if (Layer* layer = Layer::getLayer(list[i]); layer && layer->isVectorLayer())
            vectorLayerMoveToVectorLayer(layer, target);
    kr::vector<LayerGroup*> holders;
    for (int i = 0; i + 1 < list.size(); ++i) {
        LayerGroup* holder = getAsLayerGroup(list[i]->getMembership());
        if (!holder)
            continue;
        if (std::find(holders.begin(), holders.end(), holder) == holders.end())
            holders.push_back(holder);
        holder->deleteItem(list[i], false, true);
    }
    refreshFolders(holders);
    return list.back();
}

epKernel::Instance* LayerGroup::mergeGroup(epKernel::Instance* instance)
{
    kr::Reference<LayerGroup> folder(getLayerGroup(instance));
    LayerGroup* parent = instance ? getAsLayerGroup(instance->getMembership()) : nullptr;
    if (folder.isNull() || !parent)
        return nullptr;
    transact(1);
    epKernel::Document* const document = getDocument();
    const int32_t mode = folder->getBlendMode();
    const krString::IString name = folder->getDisplayName();
    const int order = parent->getOrderValue(instance);
    bool wasFullResolution = false;
    illustrationRenderedAtFullResolution(document, wasFullResolution);
    illustrationSetRenderedAtFullResolution(document, true);
    // Content outside the canvas is kept: the whole of it is rendered.
    ilTile area = folder->getBoundaryTile(true);
    int width = 0, height = 0;
    if (illustrationCanvasSize(*this, width, height))
        area = nonEmpty(area) ? ilTileUnion(area, ilTile(0, 0, 0, width, height, 1)) : ilTile(0, 0, 0, width, height, 1);

    kr::TempReference<ilSmartImage> merged(new ilSmartImage());
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(merged.get()), 1));
        painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
        kr::TempReference<ilWQMImage> pixels = folder->renderedCopy(area);
        if (!pixels.isNull()) {
            // Kept whole: content outside the canvas stays.
            const ilTile area = pixels->getBounds();
            if (nonEmpty(area))
                painter->rect_copy(area.x, area.y, area.nx, area.ny, kr::TempReference<ilImage>(pixels.get()),
                                   area.x, area.y, nullptr, 1.0f, 1.0f);
        }
    }
    epKernel::Instance* made = parent->createPaintLayer(order, eChannelModeColor);
    PaintLayer* layer = PaintLayer::getPaintLayer(made);
    if (!layer) {
        illustrationSetRenderedAtFullResolution(document, wasFullResolution);
        return nullptr;
    }
    parent->deleteItem(instance, false, true);
    if (Image* image = layer->getPaintImg()) {
        image->transactWQMImage();
        image->setWQMImage(kr::TempReference<ilWQMImage>(merged.get()), false);
        image->addDamageTile(ilTileManager(merged->getBounds()));
    }
    layer->setBlendMode(mode);
    // Split into name and number, so the layer reads as the folder did.
    layer->setDisplayName(name, -1, true);
    setHotItem(made, eBuildNow);
    txnForceToUpdateLayerGroup();
    // The deleted folder is not drawn again.
    illustrationSetRenderedAtFullResolution(document, wasFullResolution);
    return made;
}

}  // namespace epIllustration
