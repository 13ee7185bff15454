#include "AddIns/Illustration/DocumentModel/PageView.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <array>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageRefinement.h"
#include "AddIns/Illustration/DocumentModel/PageViewImpl.h"
#include "AddIns/Illustration/DocumentModel/PageViewShared.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "AddIns/Illustration/EffectFilters/EffectFilter.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "Base/Utility/Signal.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "AddIns/Illustration/GraphOperators/OpacityOperator.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "AddIns/Illustration/RasterPaint/CompositeItem.h"
#include "AddIns/Illustration/RasterPaint/CompositorPaintOps.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

static_assert(PageLevels::kMost == PageView::kReducedLevels, "the view draws every level the page keeps");

namespace {

// ---- The page composed at a level ----

// A folder is composed at the level where its own output is its
// children's composite times its opacity: no effect of its own.
bool pageViewComposedAtLevel(LayerGroupItem* item)
{
    LayerGroup* folder = LayerGroup::getAsLayerGroup(item);
    if (!folder || folder->isFrisket())
        return false;
    EffectOperator* effects = item->getEffectOperator();
    return !effects || effects->getEnabledFilters().empty();
}

// ---- An item's own chain at a level ----

kr::vector<EffectFilter*> pageViewFiltersOf(const LayerGroupItem* item)
{
    EffectOperator* effects = item->getEffectOperator();
    return effects ? effects->getEnabledFilters() : kr::vector<EffectFilter*>();
}

// Whether the item's chain gives its input as it is: no effect, and an
// opacity its opacity stage copies at.
bool pageViewChainIdentity(const LayerGroupItem* item)
{
    return item->getOpacity() >= 0.998 && pageViewFiltersOf(item).empty();
}

// Whether the chain runs at a level as at the full resolution: each of
// its effects does (with perPixel, none reads around its pixel).
bool pageViewChainRuns(const LayerGroupItem* item, bool perPixel)
{
    for (EffectFilter* f : pageViewFiltersOf(item)) {
        if (!f->runsAtLevel() || (perPixel && f->readsAround()))
            return false;
    }
    return true;
}

// Where the chain starts: its effects' input.
Image* pageViewChainInput(const LayerGroupItem* item)
{
    EffectOperator* effects = item->getEffectOperator();
    kr::vector<Image*> inputs;
    if (effects)
        effects->getInputImages(inputs);
    return inputs.size() == 1 ? inputs[0] : nullptr;
}

// The chain's effects and their settings as one number.
uint64_t pageViewChainOf(const LayerGroupItem* item)
{
    uint64_t h = 1469598103934665603ull;
    for (EffectFilter* f : pageViewFiltersOf(item)) {
        for (uint64_t v : {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(f)), f->revision()})
            h = (h ^ v) * 1099511628211ull;
    }
    return h;
}

// The tiles (level pixels) widened by what the chain's effects reach
// from them at the level, each way: what a change of its input there
// changes of its output, and what its output there reads.
void pageViewChainReach(const kr::vector<EffectFilter*>& filters, int level, std::vector<ilTile>& tiles)
{
    if (filters.empty() || tiles.empty())
        return;
    EffectFilter::AtLevel scope(filters, level);
    ilTileManager viewable, expanded;
    for (const ilTile& t : tiles)
        if (t.nx > 0 && t.ny > 0) {
            viewable.appendTile(t);
            expanded.appendTile(t);
        }
    for (EffectFilter* f : filters)
        f->evaluateTileSize(viewable, expanded);
    const kr::vector<ilTile>& out = expanded.getTiles();
    tiles.assign(out.begin(), out.end());
}

void pageViewFade(ilImage* from, ilSmartImage* to, double opacity, const ilTile& p);

// The item's chain over the tile (level pixels) from its input's level
// (null: none) into out: its effects, their figures scaled to the level,
// over what they read around the tile, then its opacity, as its own
// stages lay them.
void pageViewRunChain(const LayerGroupItem* item, int level, ilSmartImage* input, const ilTile& t, ilSmartImage* out)
{
    if (t.nx <= 0 || t.ny <= 0)
        return;
    const uint32_t none = 0;
    if (!input) {
        out->fillTile3D(t.x, t.y, 0, t.nx, t.ny, 1, &none);
        return;
    }
    const kr::vector<EffectFilter*> filters = pageViewFiltersOf(item);
    if (filters.empty()) {
        pageViewFade(input, out, item->getOpacity(), t);
        return;
    }
    EffectFilter::AtLevel scope(filters, level);
    ilTileManager viewable(t), expanded(t);
    for (EffectFilter* f : filters)
        f->evaluateTileSize(viewable, expanded);
    const ilTile reads = expanded.getUnionTile();
    kr::Reference<Image> work = Image::create(nullptr, 4);
    if (work.isNull()) {
        out->fillTile3D(t.x, t.y, 0, t.nx, t.ny, 1, &none);
        return;
    }
    work->copyImageFrom(kr::TempReference<ilWQMImage>(input), reads, reads.x, reads.y);
    work->addDamageTile(ilTileManager(t), ilTileManager(reads));
    for (EffectFilter* f : filters)
        f->evaluateFilter(work.get());
    kr::TempReference<ilWQMImage> done = work->getWQMImage(false);
    if (done.isNull()) {
        out->fillTile3D(t.x, t.y, 0, t.nx, t.ny, 1, &none);
        return;
    }
    pageViewFade(done.get(), out, item->getOpacity(), t);
}

// The changing item is read from the input given for it, a folder too.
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

// A folder's opacity over its composite, as the folder's own chain lays it.
void pageViewFade(ilImage* from, ilSmartImage* to, double opacity, const ilTile& p)
{
    if (opacity < 0.002) {
        const uint32_t none = 0;
        to->fillTile3D(p.x, p.y, 0, p.nx, p.ny, 1, &none);
        return;
    }
    if (opacity >= 0.998) {
        to->copyTile3D(p.x, p.y, 0, p.nx, p.ny, 1, from, p.x, p.y, 0);
        return;
    }
    const uint8_t v = OpacityOperator::fillValue(opacity);
    if (from->getDataType() == ilTypeUChar && from->getNumChans() == 4) {
        // The row the paint operations scale by a constant with, without
        // an image between: a band of rows at a time.
        std::vector<uint32_t> rows;
        const int band = std::max(1, (1 << 16) / std::max(1, p.nx));
        for (int y = p.y; y < p.y + p.ny; y += band) {
            const int n = std::min(band, p.y + p.ny - y);
            rows.assign(static_cast<size_t>(p.nx) * static_cast<size_t>(n), 0u);
            from->getTile(p.x, y, p.nx, n, rows.data());
            BlendState::scale_const_row_32(rows.data(), v * 0x01010101u, p.nx * n);
            to->setTile(p.x, y, p.nx, n, rows.data());
        }
        return;
    }
    uint8_t fill[4];
    for (int i = 0; i < 4; ++i)
        fill[i] = v;
    kr::TempReference<ilZTMemoryImg> tmp(new ilZTMemoryImg(ilSize(p.nx, p.ny, 1, 4), ilTypeUChar, ilOrderInterleaved));
    tmp->copyTile3D(0, 0, 0, p.nx, p.ny, 1, from, p.x, p.y, 0);
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(tmp.get()), 1));
        painter->blend_func(BlendState::BlendFactor(0), BlendState::BlendFactor(6));
        painter->rect_fill(0, 0, p.nx, p.ny, fill, nullptr);
    }
    to->copyTile3D(p.x, p.y, 0, p.nx, p.ny, 1, tmp.get(), 0, 0, 0);
}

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

void PageView::Impl::listImages(RootLayerGroup* root)
{
    std::vector<LayerGroupItem*> now;
    pageViewItemsOf(root, now);
    if (watch && !watch->stale && now == items)
        return;
    watch = std::make_unique<PageViewWatch>();
    for (LayerGroupItem* item : now) {
        item->getSignal().connect(watch.get(), &PageViewWatch::onModified);
        const epSupport::ReferenceCount* base = item;
        base->destructionSignal.connect(watch.get(), &PageViewWatch::onDestroyed);
    }
    watch->stale = false;
    items = std::move(now);
    images.clear();
    pageViewImagesOf(items, images);
}

// The area (canvas rows, from the bottom) drawn as the page shows it.
// The rows y0 to y0 + n of the area, premultiplied with red in the low
// byte, into the picture: over white where the page lets it through,
// its rows counted from the bottom, the picture's from the top.
void PageView::Impl::show(const ilTile& area, int y0, int n, const uint32_t* from)
{
    for (int j = 0; j < n; ++j, from += area.nx) {
        uint32_t* line = pixels.data() + static_cast<size_t>(height - 1 - (y0 + j)) * static_cast<size_t>(width) +
                         static_cast<size_t>(area.x);
        for (int x = 0; x < area.nx; ++x)
            line[x] = pageViewOverWhite(from[x]);
    }
}

// The area (canvas rows, from the bottom) drawn as the page shows it:
// the layers' kept composite over the paper's colour, times the paper's
// grain.
void PageView::Impl::draw(RootLayerGroup* root, const ilTile& area)
{
    const uint32_t colour = root->paperColour();
    Image* output = root->getOutputImage();
    kr::TempReference<ilWQMImage> layers = output ? output->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    BackgroundLayer* paper = root->getBackgroundLayer();
    Image* texture =
        paper && paper->getVisibility() && paper->getTextureType() != 0 ? paper->getBackgroundTexture() : nullptr;
    kr::TempReference<ilWQMImage> grain = texture ? texture->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    // A band of rows at a time keeps the buffers small on a large page.
    const int band = std::max(1, (1 << 18) / std::max(1, area.nx));
    if (grain.isNull()) {
        // The layers over the paper row by row, by the rule the paint
        // operations blend them with, without an image between.
        for (int y0 = area.y; y0 < area.y + area.ny; y0 += band) {
            const int n = std::min(band, area.y + area.ny - y0);
            const size_t count = static_cast<size_t>(area.nx) * static_cast<size_t>(n);
            shownRows.assign(count, colour);
            if (!layers.isNull()) {
                layerRows.assign(count, 0u);
                layers->getTile(area.x, y0, area.nx, n, layerRows.data());
                blendSimdOverRow(shownRows.data(), layerRows.data(), static_cast<int>(count), 0xffffffffu, true);
            }
            show(area, y0, n, shownRows.data());
        }
        return;
    }
    uint32_t solid = colour;
    kr::TempReference<ilSmartImage> composite(new ilSmartImage(ilPixel(ilTypeUChar, 4, &solid)));
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(composite.get()), 1));
        if (!layers.isNull()) {
            painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
            painter->rect_copy(area.x, area.y, area.nx, area.ny, kr::TempReference<ilImage>(layers.get()),
                               area.x, area.y, nullptr, 1.0f, 1.0f);
        }
        painter->blend_func(BlendState::BlendZero, BlendState::BlendMultiply);
        painter->rect_copy(area.x, area.y, area.nx, area.ny, kr::TempReference<ilImage>(grain.get()), area.x,
                           area.y, nullptr, 1.0f, 1.0f);
    }
    for (int y0 = area.y; y0 < area.y + area.ny; y0 += band) {
        const int n = std::min(band, area.y + area.ny - y0);
        shownRows.assign(static_cast<size_t>(area.nx) * static_cast<size_t>(n), 0u);
        composite->getTile(area.x, y0, area.nx, n, shownRows.data());
        show(area, y0, n, shownRows.data());
    }
}

// The page's picture as it is drawn, reduced, with the changing item's
// change laid in: a layer blended by the normal rule adds its change
// times what the layers above it leave through (one minus their
// coverage) and its folders' opacities, less its coverage's change
// times what lies beneath it, which is read only where the coverage
// changed (a colour change alone reads none of it). Where the item or
// one above it on its way up is blended otherwise, or a folder on its
// way has an effect of its own, the change depends on what lies
// beneath in another way: not drawn so. A motion makes again only the
// pixels its output changed and those the page drew again since: the
// rest of the last frame stands.
bool PageView::Impl::drawReduced(const Area& view, int level, const LayerGroupItem* live, ilSmartImage* input)
{
    if (PageView::levelRoad()) {
        if (drawLevelFrame(view, level, live, input))
            return true;
        reduced.pixels.clear();
        reduced.changed.clear();
        reduced.width = reduced.height = 0;
        levelArea = ilTile(0, 0, 0, 0, 0, 1);
        return false;
    }
    // The change is laid in against the item's output as the picture
    // shows it: an output the picture has not drawn yet (the whole of
    // it drawn at a tool's press) is drawn first.
    if (Image* own = live && drawn ? live->getOutputImage() : nullptr;
        own && own->isDamaged()) {
        const std::vector<Area> ahead = update(false);
        drawnAhead.insert(drawnAhead.end(), ahead.begin(), ahead.end());
    }
    // The change is laid in as the item's output: its chain run on the
    // input given, where it reads no pixel around its own.
    ilSmartImage* output = input;
    kr::TempReference<ilSmartImage> chained;
    if (live && input && !pageViewChainIdentity(live)) {
        if (!pageViewChainRuns(live, true) || !drawn || width <= 0 || height <= 0) {
            dropHeld();
            return false;
        }
        const ilTile page(0, 0, 0, width, height, 1);
        const ilTile inView(ilTile(view.x, height - (view.y + view.height), 0, view.width, view.height, 1), page);
        const ilTile over(ReducedLevels::reducedArea(inView, level), input->getBounds());
        chained = new ilSmartImage();
        pageViewRunChain(live, level, input, over, chained.get());
        output = chained.get();
    }
    if (drawReducedFrame(view, level, live, output))
        return true;
    dropHeld();
    return false;
}

void PageView::Impl::dropHeld()
{
    reduced.pixels.clear();
    reduced.changed.clear();
    reduced.width = reduced.height = 0;
    kept.framed = false;
}

// The level's composite over the tile (level pixels, rows from the
// bottom) into the held picture, as draw lays the page's: over the
// paper's colour, times the paper's grain at the level, over white.
// Without grain the layers' composite may come as rows over the tile.
void PageView::Impl::showLevel(const ilTile& area, const ilTile& t, ilSmartImage* layers, ilSmartImage* grain,
                               uint32_t colour, const uint32_t* rows)
{
    const size_t count = static_cast<size_t>(t.nx) * static_cast<size_t>(t.ny);
    shownRows.assign(count, colour);
    if (!grain) {
        if (rows) {
            blendSimdOverRow(shownRows.data(), rows, static_cast<int>(count), 0xffffffffu, true);
        } else if (layers) {
            layerRows.assign(count, 0u);
            layers->getTile(t.x, t.y, t.nx, t.ny, layerRows.data());
            blendSimdOverRow(shownRows.data(), layerRows.data(), static_cast<int>(count), 0xffffffffu, true);
        }
    } else {
        uint32_t solid = colour;
        kr::TempReference<ilSmartImage> composite(new ilSmartImage(ilPixel(ilTypeUChar, 4, &solid)));
        {
            kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(composite.get()), 1));
            if (layers) {
                painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
                painter->rect_copy(t.x, t.y, t.nx, t.ny, kr::TempReference<ilImage>(layers), t.x, t.y, nullptr,
                                   1.0f, 1.0f);
            }
            painter->blend_func(BlendState::BlendZero, BlendState::BlendMultiply);
            painter->rect_copy(t.x, t.y, t.nx, t.ny, kr::TempReference<ilImage>(grain), t.x, t.y, nullptr, 1.0f,
                               1.0f);
        }
        composite->getTile(t.x, t.y, t.nx, t.ny, shownRows.data());
    }
    for (int j = 0; j < t.ny; ++j) {
        uint32_t* line = reduced.pixels.data() +
                         static_cast<size_t>(area.ny - 1 - (t.y + j - area.y)) * static_cast<size_t>(area.nx) +
                         static_cast<size_t>(t.x - area.x);
        const uint32_t* from = shownRows.data() + static_cast<size_t>(j) * static_cast<size_t>(t.nx);
        for (int i = 0; i < t.nx; ++i)
            line[i] = pageViewOverWhite(from[i]);
    }
}

// The held picture as the page composed at the level over the view:
// every item from its level (a leaf's own chain run there on its
// input's), the changing one from the input given (at the level, rows
// from the bottom; null leaves it out), through the folders' trees,
// kept between pictures so that a motion
// recomposes only where the levels changed and the changing item's
// footprint was or is. False before the first update, at a level out
// of range or for an image that cannot be reduced.
bool PageView::Impl::drawLevelFrame(const Area& view, int level, const LayerGroupItem* live,
                                    ilSmartImage* input)
{
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root || !root->getCanvas() || !drawn || level < 1 || level > kReducedLevels || width <= 0 ||
        height <= 0)
        return false;
    const ilTile page(0, 0, 0, width, height, 1);
    const ilTile inView(ilTile(view.x, height - (view.y + view.height), 0, view.width, view.height, 1), page);
    if (inView.nx <= 0 || inView.ny <= 0)
        return false;
    const ilTile area = ReducedLevels::reducedArea(inView, level);
    PageLevels* owner = PageLevels::of(document);
    if (!owner)
        return false;
    PageViewLevelKey key;
    key.level = level;
    key.live = live;
    key.look = pageViewLookOf(root);
    pageViewLevelKeyOf(root, 0, live, key);
    // The composition is kept across drags while the page's items and
    // the view stay: a press recomposes only what changed since.
    const bool afresh = !(key == levelPage.key) || !(area == levelArea);
    const bool reshow = afresh || reduced.level != level ||
                        reduced.pixels.size() != static_cast<size_t>(area.nx) * static_cast<size_t>(area.ny);
    BackgroundLayer* paper = root->getBackgroundLayer();
    Image* texture =
        paper && paper->getVisibility() && paper->getTextureType() != 0 ? paper->getBackgroundTexture() : nullptr;
    if (afresh) {
        levelPage.page = std::make_unique<PageViewLevelNode>();
        pageViewLevelNodesOf(root, live, *levelPage.page);
        levelPage.key = key;
        levelPage.liveShown = nullptr;
        // The grain multiplies the layers' composite as an image.
        levelPage.holdBetween(texture ? nullptr : live);
    }
    PageViewSeen now;
    std::vector<ilTile> dirty;
    if (!levelPage.bringUp(*owner, *levelPage.page, level, live, input, area, now, dirty))
        return false;
    ilSmartImage* grain = nullptr;
    if (texture) {
        kr::TempReference<ilWQMImage> pixels = texture->getWQMImage(false);
        ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
        if (!smart && !pixels.isNull()) {
            // A grain held otherwise is copied into pages once, over
            // the page, for its level to be made from.
            if (levelPage.grainOf != pixels.get()) {
                levelPage.grainOf = pixels.get();
                levelPage.grainCopy = new ilSmartImage(ilPixel(ilTypeUChar, 4, nullptr));
                levelPage.grainCopy->copyTile3D(0, 0, 0, width, height, 1, pixels.get(), 0, 0, 0);
            }
            smart = levelPage.grainCopy.get();
        }
        if (!smart || !levelPage.levelOf(*owner, texture, *smart, level, now, grain, dirty))
            return false;
    }
    levelPage.seen = std::move(now);
    const bool between = levelPage.between;
    const bool all = afresh || (between ? !levelPage.belowMade : levelPage.page->composite.isNull());
    const auto inArea = [&area](const std::vector<ilTile>& from, std::vector<ilTile>& out) {
        for (const ilTile& t : from) {
            const ilTile in(t, area);
            if (in.nx > 0 && in.ny > 0)
                out.push_back(in);
        }
        pageViewMerge(out);
    };
    // What the page's items from..to changed at the level (all of the
    // area the first time).
    const auto changedOf = [&](size_t from, size_t to) {
        std::vector<ilTile> changed, out;
        if (all)
            return std::vector<ilTile>(1, area);
        for (size_t k = from; k < to; ++k)
            if (const Image* holder = levelPage.page->children[k]->shown.holder.get())
                for (const ilTile& t : holder->getExpandedDamageTile().getTiles())
                    changed.push_back(t);
        inArea(changed, out);
        return out;
    };
    std::vector<ilTile> tiles;
    if (all)
        tiles.push_back(area);
    else
        inArea(dirty, tiles);
    levelArea = area;
    reduced.level = level;
    reduced.width = area.nx;
    reduced.height = area.ny;
    reduced.area.x = area.x * (1 << level);
    reduced.area.width = area.nx * (1 << level);
    reduced.area.height = area.ny * (1 << level);
    reduced.area.y = height - (area.y + area.ny) * (1 << level);
    reduced.pixels.resize(static_cast<size_t>(area.nx) * static_cast<size_t>(area.ny));
    reduced.changed.clear();
    const auto composeOver = [](const std::vector<ilTile>& over, auto&& run) {
        if (over.empty())
            return;
        ilTileManager manager;
        for (const ilTile& t : over)
            manager.appendTile(t);
        ilPageTileManager pages;
        pages.init(manager);
        manager.setTiles(pages);
        run(manager, pages);
    };
    if (!between) {
        composeOver(tiles, [&](const ilTileManager& manager, const ilPageTileManager& pages) {
            levelPage.compose(*levelPage.page, manager, pages, true);
        });
    } else {
        // The folders among the page's items as the page's own
        // composition makes them, each where it changed, then what
        // lies beneath the live item.
        for (size_t k = 0; k < levelPage.page->children.size(); ++k)
            if (PageViewLevelNode& child = *levelPage.page->children[k]; child.composed)
                composeOver(changedOf(k, k + 1), [&](const ilTileManager& manager, const ilPageTileManager& pages) {
                    levelPage.compose(child, manager, pages, false);
                });
        composeOver(changedOf(levelPage.liveAt + 1, levelPage.page->children.size()),
                    [&](const ilTileManager& manager, const ilPageTileManager& pages) {
            CompositorPaintOps ops;
            levelPage.belowTree.evaluateImage(levelPage.below.get(), ops, manager, pages);
            ops.run();
        });
        levelPage.belowMade = true;
    }
    PageViewLevel::settle(*levelPage.page);
    // A picture shown afresh from the kept composition: all of it.
    if (reshow)
        tiles.assign(1, area);
    ilSmartImage* layers = levelPage.page->composite.get();
    for (const ilTile& t : tiles) {
        if (between)
            levelPage.layBetween(t, underRows, beneathRows);
        showLevel(area, t, layers, grain, root->paperColour(), between ? underRows.data() : nullptr);
        Area a;
        a.x = t.x * (1 << level);
        a.width = t.nx * (1 << level);
        a.y = height - (t.y + t.ny) * (1 << level);
        a.height = t.ny * (1 << level);
        reduced.changed.push_back(a);
    }
    return true;
}

PageView::Area PageView::Impl::shown(const ilTile& area) const
{
    Area out;
    out.x = area.x;
    out.y = height - (area.y + area.ny);
    out.width = area.nx;
    out.height = area.ny;
    return out;
}

// The page's damage taken and drawn; what the picture owes the
// refinement (an open's composites not made yet) is held back for its
// pieces, so that no update composes it whole.
std::vector<PageView::Area> PageView::Impl::update(bool whole)
{
    std::vector<Area> out;
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root || !root->getCanvas())
        return out;
    // A change of the whole picture is drawn whole at once.
    whole = prepare(root, whole);
    const auto now = [&] {
        if (take(whole, true, false, true))
            out = drawTaken(nullptr);
    };
    PageRefinement* refinement = PageRefinement::of(document);
    if (!whole && !reads && refinement && !owed.empty())
        refinement->holdingBack(owed, now);
    else
        now();
    return out;
}

// The picture brought up to the page's look, its stack and its
// chains' area; true where all of it is to be drawn again (the chains'
// outputs then damaged whole).
bool PageView::Impl::prepare(RootLayerGroup* root, bool whole)
{
    PageViewLook now = pageViewLookOf(root);
    listImages(root);
    if (!drawn || !(now == look))
        whole = true;
    look = std::move(now);
    if (whole && (width != look.width || height != look.height)) {
        width = look.width;
        height = look.height;
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xffffffffu);
    }
    // Every item below the root, deepest first.
    const kr::vector<epKernel::Instance*> children = root->getChildren(false, true);
    PageViewStack stack = pageViewStackOf(children);
    const bool restacked = !(stack == this->stack);
    this->stack = std::move(stack);
    return (!reads && pageViewKeepChains(root, children, width, height, whole || restacked)) || restacked || whole;
}

// The page's damage taken into what is to be drawn (taken), its
// chains evaluated over it (the leaves' alone with leavesOnly, the
// folders' and the page's composites left to the next take). False
// without a page.
bool PageView::Impl::take(bool whole, bool evaluate, bool leavesOnly, bool prepared)
{
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root || !root->getCanvas())
        return false;
    if (!prepared)
        whole = prepare(root, whole);
    // What the page's sources say changed, then what their evaluation
    // carried to the outputs (an effect's reach among it).
    std::vector<ilTile> areas;
    if (!whole)
        pageViewDamageOf(images, width, height, areas);
    // Hidden items too: the damage of every image is taken below, and
    // a chain that took none would keep no pixels to show or export.
    if (evaluate && !reads && (whole || !areas.empty())) {
        if (leavesOnly)
            evaluateLeaves(root);
        else
            root->forceImmediateRender(true, true);
    }
    if (whole) {
        areas.assign(1, ilTile(0, 0, 0, width, height, 1));
        // What lies beneath a changing item is laid afresh.
        beneath = PageViewBeneath();
        kept.framed = false;
    } else {
        pageViewDamageOf(images, width, height, areas);
        if (!beneath.made.empty()) {
            std::vector<ilTile> under;
            pageViewDamageOf(beneath.images, width, height, under);
            for (const ilTile& t : under)
                beneathDamaged(t);
        }
    }
    pageViewMerge(areas);
    if (whole)
        owed.clear();
    taken.clear();
    for (const ilTile& area : areas)
        if (area.nx > 0 && area.ny > 0)
            taken.push_back(area);
    // The images' levels kept up from what this change damaged, so that
    // the next held frame finds them made.
    if (PageLevels* owner = reads ? nullptr : PageLevels::of(document); owner && owner->images() > 0) {
        std::vector<Image*> damaged;
        for (Image* image : images)
            if (image->isDamaged())
                damaged.push_back(image);
        owner->keepUp(damaged);
    }
    // Taken: the next change's damage starts afresh, the damage the
    // evaluation left on the layers' outputs with it. Where only the
    // leaves were evaluated, the damage stays for the composites.
    if (!leavesOnly && !reads)
        for (Image* image : images)
            image->resetDamageTile();
    drawn = true;
    return true;
}

// The chains of the items composed at a level from their outputs:
// every item but the folders that are composed there themselves.
void PageView::Impl::evaluateLeaves(LayerGroup* group)
{
    for (epKernel::Instance* child : group->getChildren(false, false))
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child)) {
            if (pageViewComposedAtLevel(item))
                evaluateLeaves(LayerGroup::getAsLayerGroup(item));
            else
                item->forceImmediateRender(true, true);
        }
}

// Draws what the last take took, and what the picture owed within the
// piece it was evaluated over.
std::vector<PageView::Area> PageView::Impl::drawTaken(const ilTile* piece)
{
    std::vector<Area> drawnAreas;
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    if (!root)
        return drawnAreas;
    std::vector<ilTile> areas = std::move(taken);
    taken.clear();
    if (piece)
        for (const ilTile& t : owed)
            if (const ilTile in(t, *piece); in.nx > 0 && in.ny > 0)
                areas.push_back(in);
    pageViewMerge(areas);
    for (const ilTile& area : areas) {
        draw(root, area);
        smallDrawn(area);
        drawnAreas.push_back(shown(area));
    }
    return drawnAreas;
}

// What the picture owes, and what the page owes its pictures beyond its
// damage (a held warp's pages, a change left for later), piece by
// piece, what lies in the view first, until about budgetMs have gone
// (all of it for none); at least one piece a call.
std::vector<PageView::Area> PageView::Impl::refine(const ilTile* view, double budgetMs)
{
    refined = Refined();
    std::vector<Area> out;
    RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
    PageRefinement* refinement = PageRefinement::of(document);
    if (!root || !root->getCanvas() || !refinement || reads)
        return out;
    // The page's change is owed too, evaluated by the same pieces: the
    // whole picture where its look, stack or chains changed. Its
    // damage is taken when a refinement starts, not while one runs:
    // a chain that damages its output anew at every evaluation would
    // keep it running for ever; an update draws what comes meanwhile.
    const bool starting = owed.empty();
    if (prepare(root, false)) {
        owed.assign(1, ilTile(0, 0, 0, width, height, 1));
        beneath = PageViewBeneath();
        kept.framed = false;
        drawn = true;
    } else if (starting) {
        // Damage held back for owed pieces is owed already: only what
        // lies beyond them is new.
        std::vector<ilTile> more;
        pageViewDamageOf(images, width, height, more);
        for (const ilTile& t : owed)
            PageRefinement::takeOut(more, t);
        pageViewMerge(more);
        owed.insert(owed.end(), more.begin(), more.end());
    }
    const auto start = std::chrono::steady_clock::now();
    const auto spent = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // Gathered once for the call: what is owed, the page's images,
    // groups and held warps; no event comes between its pieces.
    std::vector<ilTile> all = owed;
    const std::vector<ilTile> more = refinement->owed();
    all.insert(all.end(), more.begin(), more.end());
    const PageRefinement::Gathered page = refinement->gather();
    for (;;) {
        // As large as the time left holds, by what the last pieces
        // cost; the first of a page's at the piece's first size.
        // A piece grows at most fourfold on the last: what a cheap
        // change cost says little of the next.
        int64_t size = PageRefinement::kPiecePixels;
        if (pieceCost.known())
            size = budgetMs > 0.0 ? pieceCost.pixelsFor(budgetMs - spent()) : PageRefinement::kMostPiecePixels;
        if (lastPiece > 0)
            size = std::min(size, 4 * lastPiece);
        const ilTile piece = PageRefinement::nextPiece(all, view, size);
        if (piece.nx <= 0 || piece.ny <= 0)
            break;
        const double before = spent();
        int64_t pixels = 0;
        refinement->evaluate(
            piece,
            [&] {
                if (!take(false, true, false, true))
                    return;
                for (const Area& a : drawTaken(&piece)) {
                    pixels += static_cast<int64_t>(a.width) * a.height;
                    out.push_back(a);
                }
            },
            page);
        PageRefinement::takeOut(owed, piece);
        PageRefinement::takeOut(all, piece);

        lastPiece = int64_t(piece.nx) * piece.ny;
        pieceCost.add(lastPiece, spent() - before);
        ++refined.pieces;
        refined.pixels += pixels;
        refined.most = std::max(refined.most, pixels);
        // No piece begun that the time left cannot hold a page of.
        constexpr int64_t kPagePixels = int64_t(PageRefinement::kPage) * PageRefinement::kPage;
        if (budgetMs > 0.0 && budgetMs - spent() < pieceCost.msFor(kPagePixels))
            break;
    }
    return out;
}

PageView::PageView(Illustration* document, Reading reading) : m_impl(std::make_unique<Impl>())
{
    m_impl->document = document;
    m_impl->reads = reading == Reading::shares;
    if (m_impl->reads)
        m_impl->levelPage.own = &m_impl->ownLevels;
}

PageView::~PageView() = default;

std::vector<PageView::Area> PageView::update()
{
    std::vector<Area> areas = std::move(m_impl->drawnAhead);
    m_impl->drawnAhead.clear();
    const std::vector<Area> now = m_impl->update(false);
    areas.insert(areas.end(), now.begin(), now.end());
    return areas;
}

std::vector<PageView::Area> PageView::redrawAll()
{
    m_impl->drawnAhead.clear();
    return m_impl->update(true);
}

const uint32_t* PageView::pixels() const
{
    return m_impl->pixels.empty() ? nullptr : m_impl->pixels.data();
}

int PageView::width() const
{
    return m_impl->width;
}

int PageView::height() const
{
    return m_impl->height;
}

bool PageView::drawReduced(const Area& view, int level, const LayerGroupItem* item, ilSmartImage* output)
{
    return m_impl->drawReduced(view, level, item, output);
}

void PageView::dropReduced()
{
    // The small picture of the page stays: the page's drawing keeps it
    // up to date, and the next operation starts from it.
    // What lies beneath stays too, while the items beneath stay as they
    // are: the next drag over them reads none of them again. The images'
    // levels are the page's owner's, kept up from each change; the page
    // composed at the level stays, to be brought up from them.
    m_impl->heldSeen.clear();
    m_impl->kept = PageViewReducedKept();
    m_impl->reduced = Reduced();
}

std::vector<PageView::Area> PageView::refine(const Area& view, double budgetMs)
{
    const int h = m_impl->height;
    const ilTile inView(view.x, h - (view.y + view.height), 0, view.width, view.height, 1);
    return m_impl->refine(view.empty() ? nullptr : &inView, budgetMs);
}

bool PageView::owes() const
{
    if (!m_impl->owed.empty())
        return true;
    PageRefinement* refinement = PageRefinement::of(m_impl->document);
    return refinement && refinement->owes();
}

std::vector<PageView::Area> PageView::owed() const
{
    std::vector<ilTile> all = m_impl->owed;
    if (PageRefinement* refinement = PageRefinement::of(m_impl->document)) {
        const std::vector<ilTile> more = refinement->owed();
        all.insert(all.end(), more.begin(), more.end());
    }
    const ilTile page(0, 0, 0, m_impl->width, m_impl->height, 1);
    std::vector<Area> out;
    for (const ilTile& t : all)
        if (const ilTile in(t, page); in.nx > 0 && in.ny > 0)
            out.push_back(m_impl->shown(in));
    return out;
}

const PageView::Refined& PageView::refined() const
{
    return m_impl->refined;
}

bool PageView::refineDue(bool buttonDown, double restedMs)
{
    return !buttonDown || restedMs >= kRestMs;
}

bool PageView::openAtLevel(const Area& view, int level)
{
    m_impl->drawnAhead.clear();
    if (!m_impl->take(true, true, true))
        return false;
    // All of the exact picture is owed to the refinement's pieces.
    m_impl->owed = std::move(m_impl->taken);
    m_impl->taken.clear();
    return m_impl->drawLevelFrame(view, level, nullptr, nullptr);
}

const PageView::Reduced& PageView::reduced() const
{
    return m_impl->reduced;
}

} // namespace epIllustration
