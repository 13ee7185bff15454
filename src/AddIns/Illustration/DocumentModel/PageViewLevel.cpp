#include "AddIns/Illustration/DocumentModel/PageViewLevel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageViewLevelChain.h"
#include "AddIns/Illustration/DocumentModel/PageViewShared.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "AddIns/Illustration/RasterPaint/CompositeItem.h"
#include "AddIns/Illustration/RasterPaint/CompositorPaintOps.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Level k of the image's pixels: the owner's, brought up; for a view that
// only reads (own given), the owner's as it last brought them up, or where
// it keeps none, one made for the view alone.
ilSmartImage* pageViewLevelOf(PageLevels& owner, PageViewOwnLevels* own, const Image* image, ilSmartImage& pixels,
                              int k)
{
    if (!own)
        return owner.level(image, pixels, k);
    if (const ReducedLevels* kept = owner.keptOf(image); kept && kept->keeps(k))
        return kept->level(k);
    std::unique_ptr<ReducedLevels>& mine = (*own)[image];
    if (!mine)
        mine = std::make_unique<ReducedLevels>(PageLevels::kMost);
    return mine->update(pixels, k) ? mine->level(k) : nullptr;
}

} // namespace

bool pageViewComposedAtLevel(LayerGroupItem* item)
{
    LayerGroup* folder = LayerGroup::getAsLayerGroup(item);
    if (!folder || folder->isFrisket())
        return false;
    EffectOperator* effects = item->getEffectOperator();
    return !effects || effects->getEnabledFilters().empty();
}

void pageViewLevelKeyOf(LayerGroup* group, int depth, const LayerGroupItem* live, PageViewLevelKey& key)
{
    for (epKernel::Instance* child : group->getChildren(false, false)) {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child);
        if (!item)
            continue;
        const bool composed = item != live && pageViewComposedAtLevel(item);
        // The live item's chain is its node's to follow: an effect tried
        // runs its chain again, not the page's composition afresh.
        key.items.push_back({item, item->getOutputImage(), item->getBlendMode(), item->getOpacity(),
                             item->getVisibility(), composed, depth,
                             composed || item == live ? 0 : pageViewChainOf(item)});
        if (composed)
            pageViewLevelKeyOf(LayerGroup::getAsLayerGroup(item), depth + 1, live, key);
    }
}

void pageViewLevelNodesOf(LayerGroup* group, const LayerGroupItem* live, PageViewLevelNode& node)
{
    kr::vector<CompositeItem*> items;
    for (epKernel::Instance* child : group->getChildren(false, false)) {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child);
        if (!item)
            continue;
        auto made = std::make_unique<PageViewLevelNode>();
        made->item = item;
        made->composed = item != live && pageViewComposedAtLevel(item);
        made->opacity = item->getOpacity();
        made->shown.id = item->getItemId();
        made->shown.visible = item->getVisibility();
        made->shown.opacity = item->getOpacity();
        made->shown.mode = item->getBlendMode();
        if (made->composed)
            pageViewLevelNodesOf(LayerGroup::getAsLayerGroup(item), live, *made);
        else if (item != live)
            made->chained = !pageViewChainIdentity(item) && pageViewChainRuns(item, false) && pageViewChainInput(item);
        items.push_back(&made->shown);
        node.children.push_back(std::move(made));
    }
    node.composed = true;
    node.tree.rebuild(items);
}

// The tree tells what to compose again from its items' damage: the
// level's changed tiles, taken off again once composed.
void PageViewLevelItem::damage(const std::vector<ilTile>& tiles, size_t from)
{
    if (!holder)
        holder = Image::create(nullptr, 0);
    if (!holder || from >= tiles.size())
        return;
    ilTileManager changed;
    for (size_t k = from; k < tiles.size(); ++k)
        if (tiles[k].nx > 0 && tiles[k].ny > 0)
            changed.appendTile(tiles[k]);
    if (!changed.isEmpty())
        holder->addDamageTile(changed);
}

void PageViewLevelItem::show(ilSmartImage* pixels)
{
    if (!holder)
        holder = Image::create(nullptr, 0);
    if (!holder)
        return;
    kr::TempReference<ilWQMImage> now = holder->getWQMImage(false);
    if (now.get() != pixels)
        holder->setWQMImage(kr::TempReference<ilWQMImage>(pixels), false);
}

void PageViewLevel::clear()
{
    key = PageViewLevelKey();
    page = std::make_unique<PageViewLevelNode>();
    seen.clear();
    liveShown = nullptr;
    grainOf = nullptr;
    grainCopy = nullptr;
    dropBetween();
}

void PageViewLevel::dropBetween()
{
    between = false;
    liveAt = 0;
    belowTree.clear();
    below = nullptr;
    belowMade = false;
}

// Whether the page's composition at the level can hold the live item
// between what lies beneath it and what lies above it: it is one of
// the page's own items, it and every item above it blended normally.
void PageViewLevel::holdBetween(const LayerGroupItem* live)
{
    dropBetween();
    if (!live)
        return;
    const std::vector<std::unique_ptr<PageViewLevelNode>>& children = page->children;
    for (size_t k = 0; k < children.size(); ++k) {
        if (children[k]->shown.mode != 0)
            return;
        if (children[k]->item != live)
            continue;
        kr::vector<CompositeItem*> beneath;
        for (size_t j = k + 1; j < children.size(); ++j)
            beneath.push_back(&children[j]->shown);
        belowTree.rebuild(beneath);
        below = new ilSmartImage();
        liveAt = k;
        between = true;
        return;
    }
}

// The page's layers over the tile (level pixels, rows from the bottom)
// into rows: what lies beneath the live item as kept, the live item
// and each item above it laid over it in turn, the rule and the order
// the page's tree lays them by.
void PageViewLevel::layBetween(const ilTile& t, std::vector<uint32_t>& rows,
                               std::vector<uint32_t>& layer) const
{
    const size_t count = static_cast<size_t>(t.nx) * static_cast<size_t>(t.ny);
    rows.assign(count, 0u);
    below->getTile(t.x, t.y, t.nx, t.ny, rows.data());
    for (size_t k = liveAt + 1; k-- > 0;) {
        const PageViewLevelItem& item = page->children[k]->shown;
        if (!item.getVisibility() || item.getOpacity() < 0.002 || !item.holder)
            continue;
        kr::TempReference<ilWQMImage> pixels = item.holder->getWQMImage(false);
        ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
        if (!smart)
            continue;
        const ilTile in(t, smart->getBounds());
        if (in.nx <= 0 || in.ny <= 0)
            continue;
        layer.assign(static_cast<size_t>(in.nx) * static_cast<size_t>(in.ny), 0u);
        smart->getTile(in.x, in.y, in.nx, in.ny, layer.data());
        for (int j = 0; j < in.ny; ++j)
            blendSimdOverRow(rows.data() + static_cast<size_t>(in.y - t.y + j) * static_cast<size_t>(t.nx) +
                                 static_cast<size_t>(in.x - t.x),
                             layer.data() + static_cast<size_t>(j) * static_cast<size_t>(in.nx), in.nx,
                             0xffffffffu, true);
    }
}

// The level of the image's pixels, brought up by the page's owner;
// what changed of it since it was last composed goes into dirty. False
// where the image cannot be reduced.
bool PageViewLevel::levelOf(PageLevels& owner, const Image* image, ilSmartImage& pixels, int level,
                            PageViewSeen& now, ilSmartImage*& out, std::vector<ilTile>& dirty)
{
    out = pageViewLevelOf(owner, own, image, pixels, level);
    if (!out)
        return false;
    auto at = seen.find(image);
    PageLevels::Seen was = at != seen.end() ? std::move(at->second) : PageLevels::Seen();
    PageLevels::changedSince(out, was, &dirty);
    now[image] = std::move(was);
    return true;
}

// The leaf's own chain run at the level where its input changed (all
// of the area the first time), into its output there; what that
// changed goes into dirty.
void PageViewLevel::chainOver(PageViewLevelNode& node, ilSmartImage* input, std::vector<ilTile> changed,
                              int level, const ilTile& area, std::vector<ilTile>& dirty)
{
    std::vector<ilTile> over;
    if (node.chainOut.isNull()) {
        node.chainOut = new ilSmartImage();
        over.push_back(area);
    } else {
        pageViewChainReach(pageViewFiltersOf(node.item), level, changed);
        for (const ilTile& t : changed) {
            const ilTile in(t, area);
            if (in.nx > 0 && in.ny > 0)
                over.push_back(in);
        }
        pageViewMerge(over);
    }
    for (const ilTile& t : over)
        pageViewRunChain(node.item, level, input, t, node.chainOut.get());
    dirty.insert(dirty.end(), over.begin(), over.end());
    node.shown.show(node.chainOut.get());
}

// Brings every leaf's level up, the live one from its input as given:
// each leaf's own chain runs on its input's level where it is not
// the input itself.
bool PageViewLevel::bringUp(PageLevels& owner, PageViewLevelNode& node, int level, const LayerGroupItem* live,
                            ilSmartImage* liveInput, const ilTile& area, PageViewSeen& now,
                            std::vector<ilTile>& dirty)
{
    for (std::unique_ptr<PageViewLevelNode>& child : node.children) {
        const size_t from = dirty.size();
        if (child->composed) {
            if (!bringUp(owner, *child, level, live, liveInput, area, now, dirty))
                return false;
            child->shown.damage(dirty, from);
            continue;
        }
        if (child->item == live) {
            // Its footprint before and now: all that the change moves.
            const ilTile none(0, 0, 0, 0, 0, 1);
            const ilTile bounds = liveInput ? liveInput->getBounds() : none;
            std::vector<ilTile> changed;
            if (liveInput != liveShown || !(bounds == child->footprint)) {
                changed.push_back(child->footprint);
                changed.push_back(bounds);
            } else if (liveInput) {
                changed.push_back(bounds);
            }
            child->footprint = bounds;
            liveShown = liveInput;
            // Its chain changed (an effect tried, turned on or off):
            // all of it in view again.
            const bool chained = !pageViewChainIdentity(child->item);
            const uint64_t chain = chained ? pageViewChainOf(child->item) : 0;
            if (chained != child->chained || chain != child->chainOf || (chained && child->chainOut.isNull())) {
                child->chained = chained;
                child->chainOf = chain;
                child->chainOut = nullptr;
                changed.push_back(area);
            }
            if (child->chained) {
                // A chain that cannot run at the level is not drawn so.
                if (!pageViewChainRuns(child->item, false))
                    return false;
                chainOver(*child, liveInput, std::move(changed), level, area, dirty);
            } else {
                dirty.insert(dirty.end(), changed.begin(), changed.end());
                child->shown.show(liveInput);
            }
            child->shown.damage(dirty, from);
            continue;
        }
        if (child->chained && !child->shown.visible) {
            // Hidden: nothing of it to run; shown again, it is a new node.
            child->shown.show(nullptr);
            continue;
        }
        if (child->chained) {
            Image* input = pageViewChainInput(child->item);
            kr::TempReference<ilWQMImage> pixels = input->getWQMImage(false);
            ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
            ilSmartImage* at = nullptr;
            std::vector<ilTile> changed;
            if (smart && !levelOf(owner, input, *smart, level, now, at, changed))
                return false;
            chainOver(*child, at, std::move(changed), level, area, dirty);
            child->shown.damage(dirty, from);
            continue;
        }
        Image* image = child->item->getOutputImage();
        kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
        ilSmartImage* at = nullptr;
        if (smart && !levelOf(owner, image, *smart, level, now, at, dirty))
            return false;
        child->shown.show(at);
        child->shown.damage(dirty, from);
    }
    return true;
}

void PageViewLevel::settle(PageViewLevelNode& node)
{
    for (std::unique_ptr<PageViewLevelNode>& child : node.children) {
        if (child->shown.holder)
            child->shown.holder->resetDamageTile();
        settle(*child);
    }
}

// Each folder's composite over the tiles, its folders first.
void PageViewLevel::compose(PageViewLevelNode& node, const ilTileManager& tiles,
                            const ilPageTileManager& pages, bool isPage)
{
    for (std::unique_ptr<PageViewLevelNode>& child : node.children)
        if (child->composed)
            compose(*child, tiles, pages, false);
    if (node.composite.isNull())
        node.composite = new ilSmartImage();
    {
        CompositorPaintOps ops;
        node.tree.evaluateImage(node.composite.get(), ops, tiles, pages);
        ops.run();
    }
    if (isPage)
        return;
    if (node.opacity >= 0.998) {
        node.shown.show(node.composite.get());
        return;
    }
    if (node.faded.isNull())
        node.faded = new ilSmartImage();
    for (const ilTile& t : tiles.getTiles())
        pageViewFade(node.composite.get(), node.faded.get(), node.opacity, t);
    node.shown.show(node.faded.get());
}

} // namespace epIllustration
