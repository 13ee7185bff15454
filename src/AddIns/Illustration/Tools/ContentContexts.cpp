/*
 * Runs the commands that merge, clear, convert and invert layers. For merging, clearing and
 * converting to paint, a static allow function turns the active layer and the selection into a
 * state number, and doApply asks it again before it changes anything. Those functions share list
 * helpers that look for missing items first, then for locks and hiding. The folders or the root
 * then do the work, and the merges and the paint conversion end by selecting what was made.
 * Converting to vector takes its layers from the caller instead of the selection, and inverting
 * has no allow function but skips layers that don't qualify.
 */
#include "AddIns/Illustration/Tools/ContentContexts.h"

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/ObjectLayer.h"
#include "AddIns/Illustration/DocumentModel/PaintLayer.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "AddIns/Illustration/Tools/LayerCommandHelpers.h"
#include "AddIns/Illustration/Tools/LayerContexts.h"
#include "AddIns/Illustration/VectorUtilities/LayerUtilities.h"
#include "Kernel/DataModel/Occurrence.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

// The convert-to-vector command isn't in this list: it writes out its own create, cast, name and
// start further down.
KR_LAYER_COMMAND_COMMON(MergeLayerContext, u"Merge Layer Operation")
KR_LAYER_COMMAND_COMMON(ClearLayerContext, u"Clear Layer Operation")
KR_LAYER_COMMAND_COMMON(ConvertToPaintLayerContext, u"Convert to Paint Layer Operation")
KR_LAYER_COMMAND_COMMON(InvertFrisketLayerContext, u"Invert Frisket Layer Operation")

namespace {

using List = kr::vector<epKernel::Instance*>;
using layercmd::itemOf;
using layercmd::folderOf;
using layercmd::isFolder;
using layercmd::isBackground;

// Both ask through the hierarchy, unlike insideFolderState, which reads an item's own lock and
// visibility. Neither tests its argument, so the item must not be null.
bool locked(LayerGroupItem* item) { return item->isLockedInHierarchy(false); }
bool hidden(LayerGroupItem* item) { return !item->isVisibleInHierarchy(false); }

// False also when the active layer has no folder. The answer picks the pool for the visible and
// all merges: frisket layers if true, else the root's children.
bool inFrisketFolder(epKernel::Instance* active)
{
    LayerGroup* folder = folderOf(active);
    return folder && folder->isFrisket();
}

List layersOnly(const List& list)
{
    List out;
    for (epKernel::Instance* i : list)
        if (!isFolder(i))
            out.push_back(i);
    return out;
}

// The count in before still includes folders, while the returned list has them taken out: one
// folder and two layers give before = 3 and a list of 2.
List visibleCandidates(RootLayerGroup* root, epKernel::Instance* active, size_t& before)
{
    const List all = inFrisketFolder(active) ? gatherAllFrisketLayers(root, true) : root->getChildren(true, true);
    before = all.size();
    return layersOnly(all);
}

// topLevel matters only outside a frisket folder, where it switches off the second argument of
// getChildren; the frisket gathering ignores it.
List allCandidates(RootLayerGroup* root, epKernel::Instance* active, bool topLevel)
{
    if (inFrisketFolder(active))
        return gatherAllFrisketLayers(root, false);
    return root->getChildren(false, !topLevel);
}

void selectAlone(RootLayerGroup* root, epKernel::Instance* made, LayerGroup::EBuildCache cache)
{
    // A merge or conversion that yields null leaves the selection as it was.
    if (made)
        root->setSelectedLayer(made, true, eSetReplace, cache);
}

// 1 when an item of the list is missing, then refused when one is locked
// (or hidden too, with alsoHidden), else 0.
int listState(const List& list, bool alsoHidden, int refused)
{
    // A pass of its own, so that locked and hidden below never get a null item, and so that 1 wins
    // wherever the missing item stands: a locked layer followed by a missing one gives 1, not the
    // refused code.
    for (epKernel::Instance* i : list)
        if (!itemOf(i))
            return 1;
    for (epKernel::Instance* i : list)
        if (locked(itemOf(i)) || (alsoHidden && hidden(itemOf(i))))
            return refused;
    return 0;
}

// 1 missing, then 5 own lock, then 6 own visibility, over a folder's items.
int insideFolderState(epKernel::Instance* folder)
{
    // The argument must be a folder, since the result of getLayerGroup is used unchecked. An empty
    // folder gives 0, so a caller that refuses one has to test for it. With one pass per question,
    // a hidden item ahead of a locked one gives 5, not 6.
    const List inside = LayerGroup::getLayerGroup(folder)->getChildren(false, true);
    for (epKernel::Instance* i : inside)
        if (!itemOf(i))
            return 1;
    for (epKernel::Instance* i : inside)
        if (itemOf(i)->getLockState())
            return 5;
    for (epKernel::Instance* i : inside)
        if (!itemOf(i)->getVisibility())
            return 6;
    return 0;
}

}  // namespace

// --- merge ----------------------------------------------------------------------

MergeLayerContext::EMergeBelowState MergeLayerContext::allowMergeBelow(epKernel::OccurrenceRoot* view)
{
    // Codes 1 to 6 say that the two layers can't be paired at all, 7 to 10 that only a lock or
    // hiding stands in the way. canMergeBelow relies on that split, so a new code has to go on the
    // right side of 7.
    RootLayerGroup* root = layerTreeOf(view);
    if (!root)
        return 1;
    if (root->getSelectedLayers()->size() > 1)
        return 2;
    epKernel::Instance* active = root->getActiveLayer();
    if (!active)
        return 1;
    if (isBackground(active))
        return 6;
    if (!folderOf(active))
        return 1;
    epKernel::Instance* next = LayerGroup::getNextInstance(active);
    if (!next)
        return 3;
    if (isFolder(active))
        return 4;
    if (isFolder(next))
        return 5;
    LayerGroupItem* item = itemOf(active);
    if (!item || item->isFrisketLayer())
        return 1;
    // Hiding is tested before the lock, so a layer that is both reports 8, and the lower one
    // likewise 10 instead of 9.
    if (hidden(item))
        return 8;
    if (locked(item))
        return 7;
    LayerGroupItem* lower = itemOf(next);
    if (!lower)
        return 1;
    if (hidden(lower))
        return 10;
    if (locked(lower))
        return 9;
    return 0;
}

bool MergeLayerContext::canMergeBelow(epKernel::OccurrenceRoot* root)
{
    const EMergeBelowState s = allowMergeBelow(root);
    return s == 0 || s >= 7;
}

MergeLayerContext::EMergeVisibleState MergeLayerContext::allowMergeVisible(epKernel::OccurrenceRoot* view)
{
    RootLayerGroup* root = layerTreeOf(view);
    epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
    if (!active)
        return 1;
    size_t before = 0;
    const List candidates = visibleCandidates(root, active, before);
    // Folders don't count towards the two layers needed: one folder and one layer give before = 2
    // but a single candidate, hence 3.
    if (before < 2 || candidates.size() < 2)
        return 3;
    return listState(candidates, false, 2);
}

bool MergeLayerContext::canMergeVisible(epKernel::OccurrenceRoot* root)
{
    const EMergeVisibleState s = allowMergeVisible(root);
    // Besides 0 this lets through only 2, a locked candidate.
    return s != 1 && s != 3;
}

MergeLayerContext::EMergeSelectedState MergeLayerContext::allowMergeSelected(epKernel::OccurrenceRoot* view)
{
    RootLayerGroup* root = layerTreeOf(view);
    // A missing tree and a selection of fewer than two both give 3. Folders in the selection are
    // not filtered out here, so each counts as one entry.
    if (!root || root->getSelectedLayers()->size() <= 1)
        return 3;
    return listState(*root->getSelectedLayers(), true, 2);
}

MergeLayerContext::EMergeGroupState MergeLayerContext::allowMergeGroup(epKernel::OccurrenceRoot* view)
{
    RootLayerGroup* root = layerTreeOf(view);
    epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
    if (!active)
        return 1;
    if (!isFolder(active) || root->getSelectedLayers()->size() > 1)
        return 2;
    const List inside = LayerGroup::getLayerGroup(active)->getChildren(false, true);
    if (inside.empty())
        return 3;
    LayerGroupItem* folder = itemOf(active);
    // The folder comes before its content, so that 5 or 4 speaks of the folder itself; a locked or
    // hidden item inside gives 6 for either reason.
    if (hidden(folder))
        return 5;
    if (locked(folder))
        return 4;
    return listState(inside, true, 6);
}

MergeLayerContext::EMergeAllState MergeLayerContext::allowMergeAll(epKernel::OccurrenceRoot* view)
{
    RootLayerGroup* root = layerTreeOf(view);
    epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
    if (!active)
        return 1;
    const List candidates = allCandidates(root, active, false);
    if (candidates.size() < 2)
        return 3;
    return listState(candidates, true, 2);
}

epKernel::OperationContext::EApplyResult MergeLayerContext::doApply(EApplyOption)
{
    epKernel::OccurrenceRoot* view = getOccurrenceRoot();
    RootLayerGroup* root = layerTreeOf(view);
    if (!root)
        return 0;
    // A merge its check refuses is not done.
    int state = 1;
    // state stays 1 unless a case sets it, so a context left at eMergeNone is refused by the test
    // below.
    switch (m_type) {
    case eMergeBelow: state = allowMergeBelow(view); break;
    case eMergeVisible: state = allowMergeVisible(view); break;
    case eMergeSelected: state = allowMergeSelected(view); break;
    case eMergeGroup: state = allowMergeGroup(view); break;
    case eMergeAll: state = allowMergeAll(view); break;
    default: break;
    }
    if (state != 0)
        return 0;
    // Reached only once the check has passed, so a refused merge leaves the tree untouched.
    root->transact(1);
    epKernel::Instance* active = root->getActiveLayer();
    LayerGroup* folder = folderOf(active);
    epKernel::Instance* made = nullptr;
    switch (m_type) {
    case eMergeBelow: {
        folder->forceImmediateRender(false, false);
        // The active layer goes first, its neighbour second. The check has already found both of
        // them and the folder used here.
        List list{active};
        if (epKernel::Instance* next = LayerGroup::getNextInstance(active))
            list.push_back(next);
        made = folder->mergeLayers(list, true, nullptr);
        selectAlone(root, made, LayerGroup::eBuildOnChange);
        break;
    }
    case eMergeVisible: {
        size_t before = 0;
        const List candidates = visibleCandidates(root, active, before);
        if (!candidates.empty())
            selectAlone(root, root->mergeLayers(candidates, false, active), LayerGroup::eBuildNow);
        break;
    }
    case eMergeSelected: {
        const List& selected = *root->getSelectedLayers();
        List list;
        // The merge gets the layers in the order of gatherAllChildren, not in the order they were
        // picked: if the walk yields a, b, c and the selection is c, a, the list is a, c. The walk
        // stops as soon as the list is as long as the selection.
        for (epKernel::Instance* i : gatherAllChildren(root)) {
            if (list.size() == selected.size())
                break;
            if (findLayerInList(selected, i) >= 0)
                list.push_back(i);
        }
        selectAlone(root, root->mergeLayers(list, false, active), LayerGroup::eBuildNow);
        break;
    }
    case eMergeGroup:
        selectAlone(root, folder->mergeGroup(active), LayerGroup::eBuildNow);
        break;
    case eMergeAll:
        // The check gathered with topLevel off, the merge gathers with it on, so outside a frisket
        // folder the two lists can differ: locks are looked for with the wider setting of
        // getChildren.
        selectAlone(root, root->mergeLayers(allCandidates(root, active, true), false, nullptr), LayerGroup::eBuildNow);
        break;
    default:
        break;
    }
    return 1;
}

// --- clear ----------------------------------------------------------------------

ClearLayerContext::EClearLayerState ClearLayerContext::allowClearLayer(epKernel::OccurrenceRoot* view)
{
    RootLayerGroup* root = layerTreeOf(view);
    epKernel::Instance* active = root ? root->getActiveLayer() : nullptr;
    if (!active)
        return 1;
    const List& selected = *root->getSelectedLayers();
    // None or several selected layers are judged as a whole: none gives 0, several give 2 if
    // nothing stands in the way. Missing beats locked and locked beats hidden across the list, so
    // a hidden layer ahead of a locked one gives 5.
    if (selected.size() != 1) {
        for (epKernel::Instance* i : selected)
            if (!itemOf(i))
                return 1;
        for (epKernel::Instance* i : selected)
            if (locked(itemOf(i)))
                return 5;
        for (epKernel::Instance* i : selected)
            if (hidden(itemOf(i)))
                return 6;
        // A selected folder answers for its items too: one locked layer inside refuses the whole
        // clear with 5.
        for (epKernel::Instance* i : selected)
            if (isFolder(i))
                if (const int inside = insideFolderState(i))
                    return inside;
        return selected.empty() ? 0 : 2;
    }
    if (isBackground(active))
        return 3;
    LayerGroupItem* item = itemOf(active);
    // A lone layer reports its lock and hiding as 7 and 8, which leaves 5 and 6 to mean an item
    // inside a lone folder.
    if (!isFolder(active))
        return !item ? 1 : locked(item) ? 7 : hidden(item) ? 8 : 0;
    if (LayerGroup::getLayerGroup(active)->getChildren(false, true).empty())
        return 1;
    if (locked(item))
        return 7;
    if (hidden(item))
        return 8;
    if (const int inside = insideFolderState(active))
        return inside;
    return 4;
}

epKernel::OperationContext::EApplyResult ClearLayerContext::doApply(EApplyOption)
{
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    if (!root)
        return 0;
    // Several layers (2) and a folder's content (4) may be cleared too.
    const EClearLayerState state = allowClearLayer(getOccurrenceRoot());
    if (state != 0 && state != 2 && state != 4)
        return 0;
    // A copy, so the loop keeps its list whatever clearing does to the selection.
    const List selected = *root->getSelectedLayers();
    for (epKernel::Instance* i : selected)
        if (LayerGroupItem* item = itemOf(i))
            item->clear(kr::TempReference<ilWQMImage>());
    return 1;
}

// --- convert to paint layer ------------------------------------------------------

ConvertToPaintLayerContext::EConvertToPaintLayerState ConvertToPaintLayerContext::allowConvertToPaintLayer(
    epKernel::OccurrenceRoot* view)
{
    RootLayerGroup* root = layerTreeOf(view);
    if (!root)
        return 1;
    const List& selected = *root->getSelectedLayers();
    // The kind is tested before anything else, so one layer that isn't an object layer gives 4
    // even if another is locked. An empty selection falls through each loop and gives 0.
    for (epKernel::Instance* i : selected)
        if (!ObjectLayer::getObjectLayer(i))
            return 4;
    for (epKernel::Instance* i : selected)
        if (!itemOf(i))
            return 1;
    for (epKernel::Instance* i : selected)
        if (locked(itemOf(i)))
            return 5;
    for (epKernel::Instance* i : selected)
        if (hidden(itemOf(i)))
            return 6;
    return selected.size() <= 1 ? 0 : 2;
}

epKernel::OperationContext::EApplyResult ConvertToPaintLayerContext::doApply(EApplyOption)
{
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    if (!root)
        return 0;
    const EConvertToPaintLayerState state = allowConvertToPaintLayer(getOccurrenceRoot());
    if (state != 0 && state != 2)
        return 0;
    root->transact(1);
    epKernel::Instance* active = root->getActiveLayer();
    const List selected = *root->getSelectedLayers();
    // The active layer is left for last because its result is the one to select; what the others
    // turn into is not kept here.
    for (epKernel::Instance* i : selected)
        if (i != active)
            if (LayerGroup* folder = folderOf(i))
                folder->rasterizeLayer(i, false);
    if (LayerGroup* folder = folderOf(active))
        selectAlone(root, folder->rasterizeLayer(active, false), LayerGroup::eBuildNow);
    return 1;
}

// --- convert to vector layer -----------------------------------------------------

ConvertToVectorLayerContext::ConvertToVectorLayerContext() { setStartSubTransaction(true); }

ConvertToVectorLayerContext::~ConvertToVectorLayerContext() = default;

kr::Reference<ConvertToVectorLayerContext> ConvertToVectorLayerContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<ConvertToVectorLayerContext> made(new ConvertToVectorLayerContext());
    // The parent is set before the notification, so whoever hears of the new context finds it
    // already linked.
    made->setParent(parent);
    made->notifyContextCreated();
    return made;
}

ConvertToVectorLayerContext* ConvertToVectorLayerContext::getAsConvertToVectorLayerContext(
    epKernel::OperationContext* context)
{
    return dynamic_cast<ConvertToVectorLayerContext*>(context);
}

krString::DynamicIString ConvertToVectorLayerContext::getOperationName() const
{
    return krString::intern_dynamic(u"Convert to Vector Layer Operation");
}

bool ConvertToVectorLayerContext::doStart() { return getOccurrenceRoot() != nullptr; }

epKernel::OperationContext::EApplyResult ConvertToVectorLayerContext::doApply(EApplyOption)
{
    RootLayerGroup* root = layerTreeOf(getOccurrenceRoot());
    if (!root)
        return 0;
    root->transact(1);
    // Emptied first, so that a repeated apply reports only its own layers.
    m_converted.clear();
    // Runs from last to first, so m_converted comes out reversed: layers a, b, c give the results
    // of c, b, a. A layer without a folder or with a null result is left out. An empty input
    // starts k at -1 and runs no pass.
    for (int k = m_conversion.size() - 1; k >= 0; --k) {
        epKernel::Instance* i = m_conversion[k];
        LayerGroup* folder = folderOf(i);
        if (epKernel::Instance* made = folder ? folder->convertToVectorLayer(i, true) : nullptr)
            m_converted.push_back(made);
    }
    return m_converted.empty() ? 0 : 1;
}

// --- invert frisket --------------------------------------------------------------

epKernel::OperationContext::EApplyResult InvertFrisketLayerContext::doApply(EApplyOption)
{
    epKernel::OccurrenceRoot* view = getOccurrenceRoot();
    RootLayerGroup* root = layerTreeOf(view);
    Canvas* canvas = root ? root->getCanvas() : nullptr;
    Illustration* document = view ? Illustration::getAsIllustration(view->getDocument().getEntityPointer()) : nullptr;
    if (!canvas || !document)
        return 0;
    const ilTile page(0, 0, 0, canvas->getSizeX(), canvas->getSizeY(), 1);
    const List selected = *root->getSelectedLayers();
    // An empty selection counts as done and leaves before the resolution setting is touched.
    if (selected.empty())
        return 1;
    // Rendering is switched off while the masks change; the user's setting
    // comes back afterwards.
    const bool fullResolution = document->getIsRenderedAtFullResolution();
    document->setIsRenderedAtFullResolution(false);
    for (epKernel::Instance* i : selected) {
        PaintLayer* layer = PaintLayer::getPaintLayer(i);
        // Anything but a frisket layer with a paint image ends with a null raster and is skipped.
        // Leave this loop body with continue, not return, or full resolution would stay off.
        Image* paint = layer && layer->isFrisketLayer() ? layer->getPaintImg() : nullptr;
        kr::TempReference<ilWQMImage> raster = paint ? paint->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        if (raster.isNull())
            continue;
        ilTile work = page;
        const ilTile bounds = raster->getBounds();
        if (!(bounds == page)) {
            // Inverting just the raster's bounds would miss the rest of the page, so the area
            // grows to cover both. On a page of 800 by 600, a raster of 200 by 200 at 100, 100
            // gives the whole page, and one spanning x from 0 to 850 gives a width of 850.
            ilTile_union(work, bounds, page);
            if (ilSmartImage* smart = ilSmartImage::As_ilSmartImage(raster.get()))
                smart->SetForcedBounds(work);
        }
        kr::TempReference<ilWQMImage> inverted = epMaskUtil::InvertMaskImage(raster, ilTileManager(work));
        paint->setWQMImage(inverted, false);
        // The damaged area is the one that was inverted, including any part beyond the page.
        paint->addDamageTile(ilTileManager(work));
    }
    // Put back before the forced render, so that the render runs under the user's setting.
    document->setIsRenderedAtFullResolution(fullResolution);
    root->forceImmediateRender(false, false);
    return 1;
}

}  // namespace epIllustration
