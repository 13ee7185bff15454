/*
 * Answers questions about the layers of a page, such as which are locked, editable or on one
 * level, and reorders, filters or flattens lists of them. List entries are plain instances. Small
 * helpers turn them into an item, a folder or a layer and give null where that does not fit, so
 * the loops can skip such entries. Questions about the page start from the document's root group,
 * and a null document gives the negative answer. The last function is the only one that paints: it
 * composes the selected layers on a scratch image, cuts the result with the selection mask and
 * hands it to the root group as clipboard image.
 */
#include "AddIns/Illustration/VectorUtilities/LayerUtilities.h"

#include <algorithm>
#include <unordered_map>

#include "AddIns/Illustration/DocumentModel/FrisketLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "Kernel/DataModel/Group.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// One flag for all documents; it keeps its value until the setter is called again.
bool g_preserveLayerAttributes = false;

RootLayerGroup* rootOf(Illustration* document)
{
    return document ? document->getRootLayerGroup() : nullptr;
}

LayerGroupItem* itemOf(epKernel::Instance* instance)
{
    return instance ? LayerGroupItem::getLayerGroupItem(instance) : nullptr;
}

LayerGroup* folderOf(epKernel::Instance* instance)
{
    LayerGroupItem* item = itemOf(instance);
    return item ? LayerGroup::getAsLayerGroup(item) : nullptr;
}

Layer* layerOf(epKernel::Instance* instance)
{
    LayerGroupItem* item = itemOf(instance);
    return item ? Layer::getAsLayer(item) : nullptr;
}

ilTile unionTile(const ilTile& a, const ilTile& b)
{
    // An empty tile adds nothing, whatever its position. Without this test the zero tile that
    // getMinBound starts from would pull each bound to the origin.
    if (a.nx <= 0 || a.ny <= 0)
        return b;
    if (b.nx <= 0 || b.ny <= 0)
        return a;
    // Works on edges, then turns back to sizes: x 10 with width 20 and x 25 with width 10 give x0
    // = 10, x1 = max(30, 35) = 35 and a width of 25.
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.nx, b.x + b.nx), y1 = std::max(a.y + a.ny, b.y + b.ny);
    return ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1);
}

ilTile intersection(const ilTile& a, const ilTile& b)
{
    const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int32_t x1 = std::min(a.x + a.nx, b.x + b.nx), y1 = std::min(a.y + a.ny, b.y + b.ny);
    // The far edges are exclusive, so tiles that only touch do not overlap: x 0 with width 10
    // against x 10 with width 5 gives x0 = x1 = 10 and the empty tile.
    return x1 > x0 && y1 > y0 ? ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1) : ilTile(0, 0, 0, 0, 0, 1);
}

}  // namespace

// True also guarantees that the root and its mask exist; copySelectedLayersMaskedArea relies on
// this when it dereferences getMask().
bool hasSelection(Illustration* document)
{
    RootLayerGroup* root = rootOf(document);
    MaskImage* mask = root ? root->getMask() : nullptr;
    return mask && mask->isValid();
}

bool hasValidFrisketMask(Illustration* document)
{
    RootLayerGroup* root = rootOf(document);
    MaskImage* frisket = root ? root->getCompositeFrisket() : nullptr;
    return frisket && frisket->isValid();
}

bool getPreserveLayerAttributesState()
{
    return g_preserveLayerAttributes;
}

void setPreserveLayerAttributesState(bool on)
{
    g_preserveLayerAttributes = on;
}

bool hasLockedLayerItem(const LayerInstanceList& list)
{
    for (epKernel::Instance* instance : list) {
        LayerGroupItem* item = itemOf(instance);
        if (!item)
            continue;
        if (item->getLockState())
            return true;
        // The walk goes down through nested folders by recursion and stops at the first lock
        // found.
        if (LayerGroup* folder = LayerGroup::getAsLayerGroup(item))
            if (hasLockedLayerItem(folder->getChildren(false, false)))
                return true;
    }
    return false;
}

bool isSelectedLayersEditable(Illustration* document)
{
    RootLayerGroup* root = rootOf(document);
    const LayerInstanceList* selected = root ? root->getSelectedLayers() : nullptr;
    if (!selected)
        return false;
    const bool selection = hasSelection(document);
    for (epKernel::Instance* instance : *selected) {
        LayerGroupItem* item = itemOf(instance);
        if (!item || !item->isVisibleInHierarchy(false) || item->isLockedInHierarchy(false) || item->isAnyChildLocked())
            continue;
        // A folder gives a null layer here, so it passes this test and is judged by isEmpty() or
        // the selection alone.
        Layer* layer = Layer::getAsLayer(item);
        if (layer && (layer->isBackgroundLayer() || layer->isUnderlayLayer()))
            continue;
        if (!item->isEmpty() || selection)
            return true;
    }
    return false;
}

bool filterBackgroundLayer(epKernel::Instance* instance)
{
    Layer* layer = layerOf(instance);
    return layer && layer->isBackgroundLayer();
}

bool filterUneditableLayer(epKernel::Instance* instance)
{
    Layer* layer = layerOf(instance);
    // Folders are never rejected here, even when hidden or locked.
    if (!layer)
        return false;
    return layer->isBackgroundLayer() || !layer->isVisibleInHierarchy(false) || layer->isLockedInHierarchy(false) ||
           layer->isUnderlayLayer();
}

int getLayerOrder(epKernel::Instance* instance, LayerGroup*& folder)
{
    // folder is written on each path, so after -1 the caller holds null and not a stale pointer.
    folder = instance ? LayerGroup::getAsLayerGroup(instance->getMembership()) : nullptr;
    return folder ? folder->getOrderValue(instance) : -1;
}

bool isSameLevel(const LayerInstanceList& list)
{
    if (list.empty())
        return false;
    // A null first entry leaves parent null, but the loop then returns false on that same entry.
    // Instances that all lack an owning group do count as one level.
    epKernel::Group* parent = list[0] ? list[0]->getMembership() : nullptr;
    for (epKernel::Instance* instance : list)
        if (!instance || instance->getMembership() != parent)
            return false;
    return true;
}

int findLayerInList(const LayerInstanceList& list, const epKernel::Instance* instance)
{
    for (int i = 0; i < int(list.size()); ++i)
        if (list[size_t(i)] == instance)
            return i;
    return -1;
}

ilTile getMinBound(const LayerInstanceList& list, bool withEffects)
{
    ilTile bound(0, 0, 0, 0, 0, 1);
    for (epKernel::Instance* instance : list)
        if (LayerGroupItem* item = itemOf(instance))
            bound = unionTile(bound, item->getBoundaryTile(withEffects));
    return bound;
}

bool hasLeafLayer(const LayerInstanceList& list)
{
    for (epKernel::Instance* instance : list) {
        if (Layer* layer = layerOf(instance)) {
            if (!layer->isUnderlayLayer())
                return true;
        } else if (LayerGroup* folder = folderOf(instance)) {
            // Only visible children are searched, so a hidden layer counts when it is listed
            // itself but not when it is reached through its folder.
            if (hasLeafLayer(folder->getChildren(true, false)))
                return true;
        }
    }
    return false;
}

LayerInstanceList gatherAllFrisketLayers(RootLayerGroup* root, bool visibleOnly)
{
    FrisketLayerGroup* folder = epFrisketLayerUtil::getRootFrisketLayerGroup(root);
    return folder ? folder->getChildren(visibleOnly, true) : LayerInstanceList();
}

LayerInstanceList gatherAllChildren(RootLayerGroup* root)
{
    LayerInstanceList all;
    if (!root)
        return all;
    // The order of these three steps is what sortLayerInstancesWithOrder sorts by, so changing it
    // changes that sort too.
    for (epKernel::Instance* i : gatherAllFrisketLayers(root, false))
        all.push_back(i);
    for (epKernel::Instance* i : root->getChildren(false, true))
        all.push_back(i);
    if (epKernel::Instance* background = root->getBackgroundInstance())
        all.push_back(background);
    return all;
}

void filterInstances(const LayerInstanceList& input, LayerInstanceList& output, bool (*reject)(epKernel::Instance*))
{
    // Entries with the same parent cannot contain one another, so the path search below is needed
    // only for mixed levels. Results are appended; output is not cleared first.
    const bool sameLevel = isSameLevel(input);
    for (epKernel::Instance* instance : input) {
        if (reject && reject(instance))
            continue;
        if (!sameLevel) {
            // Rejected or not, another listed item above this one takes it.
            kr::vector<epKernel::Instance*> others, path;
            // Leaves the instance out by pointer, so an entry listed twice does not count as its
            // own ancestor.
            for (epKernel::Instance* other : input)
                if (other != instance)
                    others.push_back(other);
            if (!others.empty() && epKernel::findInstancePath(instance, others, path) >= 0)
                continue;
        }
        output.push_back(instance);
    }
}

void expandFolders(LayerInstanceList& list)
{
    LayerInstanceList kept, folders;
    for (epKernel::Instance* instance : list)
        (folderOf(instance) ? folders : kept).push_back(instance);
    for (epKernel::Instance* f : folders) {
        // Children are expanded before they are appended, so no folder reaches kept. With B inside
        // F and C inside G, the list F, A, G becomes A, B, C: plain entries first, then the
        // contents of the folders in list order.
        LayerInstanceList children = folderOf(f)->getChildren(true, false);
        expandFolders(children);
        for (epKernel::Instance* c : children)
            kept.push_back(c);
    }
    list = kept;
}

void sortLayerInstancesWithOrder(LayerInstanceList& list)
{
    if (list.size() < 2)
        return;
    LayerGroupItem* first = itemOf(list[0]);
    // The page is found through the first entry alone. If that fails, the order is empty, all
    // entries compare equal and the stable sort leaves the list as it was.
    RootLayerGroup* root = first ? rootOf(Illustration::getAsIllustration(first->getDocument())) : nullptr;
    const LayerInstanceList order = gatherAllChildren(root);
    std::unordered_map<const epKernel::Instance*, int> position;
    for (int i = 0; i < int(order.size()); ++i)
        position.emplace(order[size_t(i)], i);
    auto at = [&](const epKernel::Instance* i) {
        const auto found = position.find(i);
        // Entries not found on the page share one position past the end, so they go last and keep
        // their relative order.
        return found == position.end() ? int(order.size()) : found->second;
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const epKernel::Instance* a, const epKernel::Instance* b) { return at(a) < at(b); });
}

void copySelectedLayersMaskedArea(Illustration* document)
{
    RootLayerGroup* root = rootOf(document);
    if (!root || !hasSelection(document))
        return;
    kr::TempReference<ilWQMImage> maskPixels = root->getMask()->getWQMImage(false);
    ilSmartImage* mask = ilSmartImage::As_ilSmartImage(maskPixels.get());
    if (!mask)
        return;
    mask->ForceShrinkAttempt(false);
    // Taken after the shrink attempt, since this tile limits each copy below and sets the size of
    // the clipboard image.
    const ilTile maskTile = mask->getBounds();
    kr::TempReference<ilSmartImage> board(new ilSmartImage(NullPixel));
    kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(board.get()), 1));
    // Must be set before the layers are rendered below and is reset after the clipboard image is
    // made; an early return in between would leave it on.
    document->setIsRenderedAtFullResolution(true);
    // A copy of the list, because it is walked again at the end, after rendering.
    LayerInstanceList selected = *root->getSelectedLayers();
    for (epKernel::Instance* instance : selected) {
        LayerGroupItem* item = itemOf(instance);
        if (!item || filterBackgroundLayer(instance))
            continue;
        item->forceImmediateRender(true, true);
        Image* output = item->getOutputImage();
        kr::TempReference<ilWQMImage> pixels = output ? output->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        if (pixels.isNull())
            continue;
        const ilTile t = intersection(pixels->getBounds(), maskTile);
        if (t.nx <= 0 || t.ny <= 0)
            continue;
        // A one-channel image adds no colour: it scales what is already on the board by its alpha.
        // Other images are laid over the board as premultiplied colour, so list order matters:
        // source 100 with alpha 128 over 80 gives 100 + 80 * 127 / 255, about 140.
        if (pixels->getCsize() == 1)
            painter->blend_func(BlendState::BlendZero, BlendState::BlendSrcAlpha);
        else
            painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
        painter->rect_copy(t.x, t.y, t.nx, t.ny, kr::TempReference<ilImage>(pixels.get()), t.x, t.y, nullptr, 1.0f,
                           1.0f);
    }
    // Only what is selected stays.
    painter->blend_func(BlendState::BlendZero, BlendState::BlendSrcAlpha);
    // Applied once, after all layers. Masking each layer separately would let more of the lower
    // layers show through at soft edges. A mask value of 128 keeps about half of the composed
    // pixel, 0 clears it.
    painter->rect_copy(maskTile.x, maskTile.y, maskTile.nx, maskTile.ny, kr::TempReference<ilImage>(mask), maskTile.x,
                       maskTile.y, nullptr, 1.0f, 1.0f);
    painter = nullptr;
    kr::TempReference<ilSmartImage> clip(new ilSmartImage(NullPixel));
    // Moves the mask's corner to the origin: with a mask tile at 300, 40 the board pixel 300, 40
    // lands at 0, 0, so the clipboard image does not carry the page position.
    clip->copyTile3D(0, 0, 0, maskTile.nx, maskTile.ny, 1, board.get(), maskTile.x, maskTile.y, 0);
    root->setClipBoardImage(kr::TempReference<ilWQMImage>(clip.get()));
    document->setIsRenderedAtFullResolution(false);
    // Renders the same items again now that full resolution is off, so that their output does not
    // stay in the state made for the copy.
    for (epKernel::Instance* instance : selected)
        if (LayerGroupItem* item = itemOf(instance))
            if (!filterBackgroundLayer(instance))
                item->forceImmediateRender(true, true);
}

}  // namespace epIllustration
