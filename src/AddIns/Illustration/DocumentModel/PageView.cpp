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

// A premultiplied pixel, red in the low byte, over white, as the picture's
// opaque 0xAARRGGBB.
uint32_t pageViewOverWhite(uint32_t p)
{
    const uint32_t r = p & 0xffu, g = (p >> 8) & 0xffu, b = (p >> 16) & 0xffu, a = p >> 24;
    const uint32_t under = 255 - a;
    return 0xff000000u | (std::min(255u, r + under) << 16) | (std::min(255u, g + under) << 8) |
           std::min(255u, b + under);
}

// What the picture shows apart from the layers' pixels, whose changes
// come with damage: a change here is a change of the whole picture.
struct PageViewLook {
    int width = 0, height = 0;
    uint32_t paper = 0;
    int texture = 0;
    bool operator==(const PageViewLook&) const = default;
};

PageViewLook pageViewLookOf(RootLayerGroup* root)
{
    PageViewLook look;
    Canvas* canvas = root->getCanvas();
    look.width = canvas ? canvas->getSizeX() : 0;
    look.height = canvas ? canvas->getSizeY() : 0;
    look.paper = root->paperColour();
    BackgroundLayer* paper = root->getBackgroundLayer();
    look.texture = paper && paper->getVisibility() ? static_cast<int>(paper->getTextureType()) : 0;
    return look;
}

// The group and the items below it, the group first.
void pageViewItemsOf(LayerGroupItem* item, std::vector<LayerGroupItem*>& out)
{
    out.push_back(item);
    if (LayerGroup* folder = LayerGroup::getAsLayerGroup(item))
        for (epKernel::Instance* child : folder->getChildren(false, false))
            if (LayerGroupItem* inner = LayerGroupItem::getLayerGroupItem(child))
                pageViewItemsOf(inner, out);
}

// Every image of the items.
void pageViewImagesOf(const std::vector<LayerGroupItem*>& items, std::vector<Image*>& out)
{
    kr::vector<epKernel::Entity*> images;
    for (LayerGroupItem* item : items) {
        images.clear();
        item->getAllMembersOfType(Image::type(), images);
        for (epKernel::Entity* e : images)
            if (Image* image = Image::getAsImage(e))
                out.push_back(image);
    }
}

// Walking every member of a page of many curves for its few images costs
// more than a frame may: the list is kept until an item's membership
// changes or an item goes.
struct PageViewWatch : krRTB::SignalClient {
    bool stale = true;
    void onModified(epKernel::EntityModification& m)
    {
        if (m.getType() == epKernel::Entity::eMembership)
            stale = true;
    }
    void onDestroyed(const epSupport::ReferenceCount*) { stale = true; }
};

int64_t pageViewAreaOf(const ilTile& t)
{
    return static_cast<int64_t>(t.nx) * static_cast<int64_t>(t.ny);
}

ilTile pageViewUnion(const ilTile& a, const ilTile& b)
{
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.nx, b.x + b.nx), y1 = std::max(a.y + a.ny, b.y + b.ny);
    return ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1);
}

// Rectangles of one image's damage taken one by one: more than this and
// their bound is drawn instead, which costs less than merging them.
constexpr size_t kPageViewTilesApart = 64;

// The images' damage within the canvas, each image's rectangles apart, so
// that dabs far from each other are not drawn with the page between them.
// The chains' outputs are kept and evaluated before the picture is drawn:
// only the damage itself is read.
void pageViewDamageOf(const std::vector<Image*>& images, int width, int height, std::vector<ilTile>& out)
{
    const ilTile page(0, 0, 0, width, height, 1);
    // The chain's images share their damage: each rectangle once.
    const auto add = [&](const ilTile& tile) {
        const ilTile t(tile, page);
        if (t.nx <= 0 || t.ny <= 0)
            return;
        for (const ilTile& o : out)
            if (o.x == t.x && o.y == t.y && o.nx == t.nx && o.ny == t.ny)
                return;
        out.push_back(t);
    };
    for (Image* image : images) {
        if (!image->isDamaged())
            continue;
        for (const ilTileManager* tiles :
             {&image->getViewableDamageTile(), &image->getExpandedDamageTile()}) {
            if (tiles->isEmpty())
                continue;
            const kr::vector<ilTile>& apart = tiles->getTiles();
            if (apart.empty() || static_cast<size_t>(apart.size()) > kPageViewTilesApart) {
                add(tiles->getUnionTile());
                continue;
            }
            for (const ilTile& t : apart)
                add(t);
        }
    }
}

// As few rectangles as cost little: two are drawn as one where their bound
// is not much more than both, but a dab far from another is not drawn with
// all the page between them.
void pageViewMerge(std::vector<ilTile>& out)
{
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < out.size() && !merged; ++i)
            for (size_t j = i + 1; j < out.size() && !merged; ++j) {
                const ilTile both = pageViewUnion(out[i], out[j]);
                if (pageViewAreaOf(both) <= 2 * (pageViewAreaOf(out[i]) + pageViewAreaOf(out[j])) + 4096) {
                    out[i] = both;
                    out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
    }
}

// How the page's items are stacked and blended: a change here (a blend
// mode, an item moved, made or gone) may change the picture anywhere
// without damage to the layers' images. Opacity and visibility damage what
// they change.
struct PageViewStack {
    struct Item {
        const void* instance = nullptr;
        int32_t blend = 0;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    bool operator==(const PageViewStack&) const = default;
};

PageViewStack pageViewStackOf(const kr::vector<epKernel::Instance*>& children)
{
    PageViewStack stack;
    for (epKernel::Instance* child : children) {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child);
        if (item)
            stack.items.push_back({child, item->getBlendMode()});
    }
    return stack;
}

// Keeps every chain of the page computing the whole canvas at zoom 1, so
// that an evaluation redraws only what was damaged and the root's output
// holds the layers' composite between updates. With afresh, or where a
// chain computes another area, its output is cleared and computed again.
// True when a chain was set.
bool pageViewKeepChains(RootLayerGroup* root, const kr::vector<epKernel::Instance*>& children, int width,
                        int height, bool afresh)
{
    LayerProcessingOperator* last = root->getLastOperatorInChain();
    if (!last)
        return false;
    const IntRect canvas(0, 0, width, height);
    bool set = false;
    const auto keep = [&](LayerProcessingOperator* op) {
        const IntRect& r = op->getOutputImageRect();
        if (!afresh && r.x == 0 && r.y == 0 && r.width == width && r.height == height &&
            op->getOutputImageZoomFactor() == 1.0)
            return;
        if (afresh)
            op->setOutputImageRectAndZoomFactor(IntRect(0, 0, 0, 0), 1.0);
        op->setOutputImageRectAndZoomFactor(canvas, 1.0);
        set = true;
    };
    // Deepest first, the root's own chain last.
    for (epKernel::Instance* child : children)
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child))
            if (LayerProcessingOperator* op = item->getLastOperatorInChain())
                keep(op);
    keep(last);
    return set;
}

// The page's picture reduced over the area drawn small, at one level: kept
// while the page's drawing leaves it, its blocks made again where the page
// is drawn again.
constexpr int kPageViewSmallBlock = 32;
// What lies beneath a changing item is made by blocks of 2^5 pixels of the
// full resolution a side, within one page of the layers' (2^7): a drag
// uncovers thin bands, and a block reads a part of one page of each item
// beneath.
constexpr int kPageViewBeneathShift = 5;

struct PageViewSmall {
    int level = 0;
    ilTile area{0, 0, 0, 0, 0, 1};
    // Rows from the bottom, as the layers', 0xAARRGGBB over white.
    std::vector<uint32_t> pixels;
    // Blocks of kPageViewSmallBlock level pixels a side, row by row; set
    // for one the page drew since it was made, and for one the last
    // making made again.
    int blocksX = 0, blocksY = 0;
    std::vector<uint8_t> stale, remade;
};

// What lets the changing item's change through to the picture, pixel by
// pixel: the share of it the layers above leave (the folders' opacities
// with it), kept while none of them changes; and the last frame made, so
// that a motion makes again only what its output changed.
struct PageViewReducedKept {
    const LayerGroupItem* item = nullptr;
    int level = 0;
    ilTile area{0, 0, 0, 0, 0, 1};
    std::vector<const ilSmartImage*> over;
    std::vector<double> opacities;
    // Rows from the bottom; 1 where nothing lies above. None where no
    // layer lies above: the folders' opacities alone, `all`, everywhere.
    std::vector<float> through;
    float all = 1.0f;
    // False where an item beneath is blended by another rule than normal.
    bool underDrawable = true;
    // Set while the picture handed out is the last frame made: the output
    // it showed and the item's own level then (rows from the bottom).
    bool framed = false;
    std::vector<uint32_t> shownOutput, own;
};

// What the changing item's coverage lies over at the level, over the area
// drawn small: the items beneath it on its way up laid at full resolution
// over the paper, shown over white and reduced as the page's picture is
// (0xAARRGGBB, rows from the bottom). Made by blocks as a drag first needs
// them, where the page's picture does not tell it; kept across drags while
// the items beneath stay as they are, a block made again where one of
// their images is damaged.
struct PageViewBeneath {
    // What the blocks depend on besides the items' pixels: every item
    // beneath (hidden ones too) and the items within it, as they stand.
    struct Item {
        const void* item = nullptr;
        const void* pixels = nullptr;
        int32_t blend = 0;
        double opacity = 0.0;
        bool visible = false;
        bool operator==(const Item&) const = default;
    };
    int level = 0;
    ilTile area{0, 0, 0, 0, 0, 1};
    uint32_t paper = 0;
    std::vector<Item> items;
    // The shown items' outputs, bottom first, as of the last drawing; the
    // images whose damage makes blocks again.
    std::vector<ilSmartImage*> outputs;
    std::vector<Image*> images;
    // Blocks of `side` level pixels on the level's grid, row by row.
    int side = 0, shift = 0, blocksX = 0, blocksY = 0;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> made;
};

// 1 / n for n from 1 to 255 (0 for 0), in doubles: a product by one rounds
// down to the integer quotient wherever the division would.
const std::array<double, 256> pageViewInverse = [] {
    std::array<double, 256> out{};
    for (int n = 1; n < 256; ++n)
        out[static_cast<size_t>(n)] = 1.0 / n;
    return out;
}();

// The rounded mean, channel by channel, of nx x ny pixels from `first`,
// each row `stride` pixels on from the last (below the last where negative).
uint32_t pageViewMean(const uint32_t* first, std::ptrdiff_t stride, int nx, int ny)
{
    uint64_t sum[4] = {0, 0, 0, 0};
    for (int j = 0; j < ny; ++j) {
        const uint32_t* p = first + j * stride;
        for (int i = 0; i < nx; ++i) {
            sum[0] += p[i] & 0xffu;
            sum[1] += (p[i] >> 8) & 0xffu;
            sum[2] += (p[i] >> 16) & 0xffu;
            sum[3] += p[i] >> 24;
        }
    }
    const uint64_t n = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny);
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= static_cast<uint32_t>((sum[c] + n / 2) / n) << (8 * c);
    return out;
}


// ---- The page composed at a level ----

// An item as a composite tree at a level reads it: the item's own state,
// its pixels those of the level.
struct PageViewLevelItem : CompositeItem {
    uint64_t id = 0;
    bool visible = false;
    double opacity = 0.0;
    int32_t mode = 0;
    kr::Reference<Image> holder;
    uint64_t getItemId() const override { return id; }
    bool getVisibility() const override { return visible; }
    double getOpacity() const override { return opacity; }
    int32_t getBlendMode() const override { return mode; }
    Image* getOutputImage() const override { return holder.get(); }
    // The tree tells what to compose again from its items' damage: the
    // level's changed tiles, taken off again once composed.
    void damage(const std::vector<ilTile>& tiles, size_t from)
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
    void show(ilSmartImage* pixels)
    {
        if (!holder)
            holder = Image::create(nullptr, 0);
        if (!holder)
            return;
        kr::TempReference<ilWQMImage> now = holder->getWQMImage(false);
        if (now.get() != pixels)
            holder->setWQMImage(kr::TempReference<ilWQMImage>(pixels), false);
    }
};

// One node of the page at a level: the page itself, a folder composed
// there from its children through a tree of its own, or an item whose
// output is reduced (a layer, or a folder whose effects read around
// a pixel).
struct PageViewLevelNode {
    LayerGroupItem* item = nullptr;
    bool composed = false;
    double opacity = 1.0;
    std::vector<std::unique_ptr<PageViewLevelNode>> children;  // top first
    PageViewLevelItem shown;
    BlendOptimizer tree;
    kr::TempReference<ilSmartImage> composite, faded;
    // A leaf whose own chain runs at the level (an opacity, effects): its
    // output there, made from its input's level.
    bool chained = false;
    uint64_t chainOf = 0;
    kr::TempReference<ilSmartImage> chainOut;
    // The live item's footprint last drawn, in the level's pixels.
    ilTile footprint{0, 0, 0, 0, 0, 1};
};

// What the level's nodes are made from: a change here composes the level
// afresh.
struct PageViewLevelKey {
    struct Item {
        const void* item = nullptr;
        const void* output = nullptr;
        int32_t blend = 0;
        double opacity = 0.0;
        bool visible = false;
        bool composed = false;
        int depth = 0;
        // Its effects and their settings.
        uint64_t chain = 0;
        bool operator==(const Item&) const = default;
    };
    int level = 0;
    const void* live = nullptr;
    PageViewLook look;
    std::vector<Item> items;
    bool operator==(const PageViewLevelKey&) const = default;
};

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

// The page at one level, kept between pictures and between drags: each
// image's level (the page's owner keeps them, brought up from the image's
// changed pages), each folder's composite through the same trees and
// blends as the page's own, at the level's pixels, so that a change
// recomposes only where its pixels changed.
using PageViewSeen = std::unordered_map<const Image*, PageLevels::Seen>;
using PageViewOwnLevels = std::unordered_map<const Image*, std::unique_ptr<ReducedLevels>>;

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

struct PageViewLevel {
    PageViewLevelKey key;
    std::unique_ptr<PageViewLevelNode> page = std::make_unique<PageViewLevelNode>();
    // What each image's level was when last composed.
    PageViewSeen seen;
    // The live item's level as last given.
    const ilSmartImage* liveShown = nullptr;
    // The paper's grain in pages, where it is held otherwise.
    const void* grainOf = nullptr;
    kr::TempReference<ilSmartImage> grainCopy;
    // A view that only reads the owner's levels: those it makes itself.
    PageViewOwnLevels* own = nullptr;
    // A held item among the page's own items, blended normally under items
    // blended normally: what lies beneath it is composed once (again only
    // where it changes) and each picture lays the item and those above it
    // over that, row by row, as the page's tree lays them.
    bool between = false;
    size_t liveAt = 0;
    BlendOptimizer belowTree;
    kr::TempReference<ilSmartImage> below;
    bool belowMade = false;

    void clear()
    {
        key = PageViewLevelKey();
        page = std::make_unique<PageViewLevelNode>();
        seen.clear();
        liveShown = nullptr;
        grainOf = nullptr;
        grainCopy = nullptr;
        dropBetween();
    }

    void dropBetween()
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
    void holdBetween(const LayerGroupItem* live)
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
    void layBetween(const ilTile& t, std::vector<uint32_t>& rows, std::vector<uint32_t>& layer) const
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
    bool levelOf(PageLevels& owner, const Image* image, ilSmartImage& pixels, int level, PageViewSeen& now,
                 ilSmartImage*& out, std::vector<ilTile>& dirty)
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
    static void chainOver(PageViewLevelNode& node, ilSmartImage* input, std::vector<ilTile> changed, int level,
                          const ilTile& area, std::vector<ilTile>& dirty)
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
    bool bringUp(PageLevels& owner, PageViewLevelNode& node, int level, const LayerGroupItem* live,
                 ilSmartImage* liveInput, const ilTile& area, PageViewSeen& now, std::vector<ilTile>& dirty)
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

    static void settle(PageViewLevelNode& node)
    {
        for (std::unique_ptr<PageViewLevelNode>& child : node.children) {
            if (child->shown.holder)
                child->shown.holder->resetDamageTile();
            settle(*child);
        }
    }

    // Each folder's composite over the tiles, its folders first.
    void compose(PageViewLevelNode& node, const ilTileManager& tiles, const ilPageTileManager& pages, bool isPage)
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
};

} // namespace

struct PageView::Impl {
    Illustration* document = nullptr;
    // Reads the page as it stands (PageView::Reading::shares): evaluates
    // no chain, takes no damage, brings up none of the owner's levels.
    bool reads = false;
    PageViewOwnLevels ownLevels;
    PageViewLook look;
    PageViewStack stack;
    bool drawn = false;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Rows of the area being drawn, kept between draws.
    std::vector<uint32_t> shownRows, layerRows, beneathRows, underRows;
    std::vector<uint8_t> changedBlocks;
    // The page's items and their images as last listed, and what says when
    // the list is out of date; a new watch drops the old connections.
    std::vector<LayerGroupItem*> items;
    std::vector<Image*> images;
    std::unique_ptr<PageViewWatch> watch;
    // What the last reduced drawing saw of each layer output's level (the
    // page's owner keeps the levels), and what it made and kept.
    PageViewSeen heldSeen;
    PageViewSmall small;
    PageViewReducedKept kept;
    PageViewBeneath beneath;
    Reduced reduced;
    // Areas drawn for a small picture ahead of the next update, which
    // gives them with its own.
    std::vector<Area> drawnAhead;
    // The page at the level the held pictures are drawn at.
    PageViewLevel levelPage;
    ilTile levelArea{0, 0, 0, 0, 0, 1};
    // What the picture owes the page, canvas rows from the bottom: areas
    // whose composites are not made yet, refined by pieces; and the areas
    // the last take took, to be drawn.
    std::vector<ilTile> owed, taken;
    Refined refined;
    // What the last pieces cost: the next is sized by it to the time left
    // of the call.
    PieceCost pieceCost;
    int64_t lastPiece = 0;

    void listImages(RootLayerGroup* root)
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
    void show(const ilTile& area, int y0, int n, const uint32_t* from)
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
    void draw(RootLayerGroup* root, const ilTile& area)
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

    // The page drew the area (canvas rows from the bottom) again: the small
    // picture's blocks over it are made again when next asked for.
    void smallDrawn(const ilTile& t)
    {
        if (small.level < 1 || small.stale.empty() || t.nx <= 0 || t.ny <= 0)
            return;
        const ilTile at = ReducedLevels::reducedArea(t, small.level);
        const ilTile in(at, small.area);
        if (in.nx <= 0 || in.ny <= 0)
            return;
        const int bx0 = (in.x - small.area.x) / kPageViewSmallBlock,
                  bx1 = (in.x + in.nx - 1 - small.area.x) / kPageViewSmallBlock;
        const int by0 = (in.y - small.area.y) / kPageViewSmallBlock,
                  by1 = (in.y + in.ny - 1 - small.area.y) / kPageViewSmallBlock;
        for (int by = by0; by <= by1; ++by)
            for (int bx = bx0; bx <= bx1; ++bx)
                small.stale[static_cast<size_t>(by) * static_cast<size_t>(small.blocksX) + static_cast<size_t>(bx)] = 1;
    }

    // The images beneath were damaged over the tile (canvas rows from the
    // bottom): their blocks are made again when next needed, and the next
    // frame is made whole.
    void beneathDamaged(const ilTile& t)
    {
        if (beneath.made.empty() || t.nx <= 0 || t.ny <= 0)
            return;
        const ilTile in(ReducedLevels::reducedArea(t, beneath.level), beneath.area);
        if (in.nx <= 0 || in.ny <= 0)
            return;
        const int side = beneath.side, ox = beneath.area.x / side, oy = beneath.area.y / side;
        for (int by = in.y / side - oy; by <= (in.y + in.ny - 1) / side - oy; ++by)
            for (int bx = in.x / side - ox; bx <= (in.x + in.nx - 1) / side - ox; ++bx)
                beneath.made[static_cast<size_t>(by) * static_cast<size_t>(beneath.blocksX) + static_cast<size_t>(bx)] = 0;
        kept.framed = false;
    }

    // The beneath's block holding the level pixel (area's own, rows from
    // the bottom).
    size_t beneathBlockOf(int i, int j) const
    {
        // The side is a power of two, the area's corner not below 0.
        const int shift = beneath.shift;
        return static_cast<size_t>(((beneath.area.y + j) >> shift) - (beneath.area.y >> shift)) *
                   static_cast<size_t>(beneath.blocksX) +
               static_cast<size_t>(((beneath.area.x + i) >> shift) - (beneath.area.x >> shift));
    }

    // One block of what lies beneath the changing item: the page of the
    // full resolution under it, the items' outputs laid over the paper,
    // over white, then each level pixel the rounded mean of its pixels
    // within the page, as the page's picture is reduced. The items' stored
    // pages there are expanded together first.
    void makeBeneathBlock(size_t block)
    {
        const ilTile& area = beneath.area;
        const int side = beneath.side, level = beneath.level, step = 1 << level;
        const int bx = static_cast<int>(block % static_cast<size_t>(beneath.blocksX)) + area.x / side;
        const int by = static_cast<int>(block / static_cast<size_t>(beneath.blocksX)) + area.y / side;
        const int i0 = std::max(0, bx * side - area.x), i1 = std::min(area.nx, (bx + 1) * side - area.x);
        const int j0 = std::max(0, by * side - area.y), j1 = std::min(area.ny, (by + 1) * side - area.y);
        beneath.made[block] = 1;
        if (i1 <= i0 || j1 <= j0)
            return;
        const int x0 = std::max(0, (area.x + i0) * step), x1 = std::min(width, (area.x + i1) * step);
        const int y0 = std::max(0, (area.y + j0) * step), y1 = std::min(height, (area.y + j1) * step);
        const int nx = x1 - x0, ny = y1 - y0;
        std::vector<uint32_t>& laid = beneathRows;
        if (nx > 0 && ny > 0) {
            const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny);
            laid.assign(count, beneath.paper);
            std::vector<uint32_t>& rows = underRows;
            rows.resize(count);
            ilSmartImage::ExpandStoredAhead(beneath.outputs.data(), static_cast<int>(beneath.outputs.size()),
                                            ilTile(x0, y0, 0, nx, ny, 1));
            for (ilSmartImage* layer : beneath.outputs) {
                layer->getTile(x0, y0, nx, ny, rows.data());
                blendSimdOverRow(laid.data(), rows.data(), static_cast<int>(count), 0xffffffffu, true);
            }
            for (uint32_t& p : laid)
                p = pageViewOverWhite(p);
        }
        for (int j = j0; j < j1; ++j) {
            const int v0 = std::max(0, (area.y + j) * step), v1 = std::min(height, (area.y + j + 1) * step);
            uint32_t* out = beneath.pixels.data() + static_cast<size_t>(j) * static_cast<size_t>(area.nx);
            for (int i = i0; i < i1; ++i) {
                const int u0 = std::max(0, (area.x + i) * step), u1 = std::min(width, (area.x + i + 1) * step);
                if (u1 <= u0 || v1 <= v0) {
                    out[i] = 0xffffffffu;
                    continue;
                }
                out[i] = pageViewMean(laid.data() + static_cast<size_t>(v0 - y0) * static_cast<size_t>(nx) +
                                          static_cast<size_t>(u0 - x0),
                                      nx, u1 - u0, v1 - v0);
            }
        }
    }

    // The page's picture reduced over the area at the level: each pixel
    // the rounded mean of the picture's pixels it covers within the page,
    // made where the page drew since.
    void makeSmall(int level, const ilTile& area)
    {
        const bool same = small.level == level && small.area == area;
        if (!same) {
            small.level = level;
            small.area = area;
            small.pixels.assign(static_cast<size_t>(area.nx) * static_cast<size_t>(area.ny), 0xffffffffu);
            small.blocksX = (area.nx + kPageViewSmallBlock - 1) / kPageViewSmallBlock;
            small.blocksY = (area.ny + kPageViewSmallBlock - 1) / kPageViewSmallBlock;
            small.stale.assign(static_cast<size_t>(small.blocksX) * static_cast<size_t>(small.blocksY), 1);
        }
        small.remade.assign(small.stale.size(), 0);
        const int side = 1 << level;
        for (int by = 0; by < small.blocksY; ++by)
            for (int bx = 0; bx < small.blocksX; ++bx) {
                uint8_t& stale = small.stale[static_cast<size_t>(by) * static_cast<size_t>(small.blocksX) +
                                             static_cast<size_t>(bx)];
                if (!stale)
                    continue;
                stale = 0;
                small.remade[static_cast<size_t>(by) * static_cast<size_t>(small.blocksX) + static_cast<size_t>(bx)] = 1;
                const int j1 = std::min(area.ny, (by + 1) * kPageViewSmallBlock);
                const int i1 = std::min(area.nx, (bx + 1) * kPageViewSmallBlock);
                for (int j = by * kPageViewSmallBlock; j < j1; ++j) {
                    // Canvas rows from the bottom, the picture's from the top.
                    const int y0 = std::max(0, (area.y + j) * side), y1 = std::min(height, (area.y + j + 1) * side);
                    uint32_t* out = small.pixels.data() + static_cast<size_t>(j) * static_cast<size_t>(area.nx);
                    for (int i = bx * kPageViewSmallBlock; i < i1; ++i) {
                        const int x0 = std::max(0, (area.x + i) * side), x1 = std::min(width, (area.x + i + 1) * side);
                        if (x1 <= x0 || y1 <= y0) {
                            out[i] = 0xffffffffu;
                            continue;
                        }
                        out[i] = smallMean(x0, x1, y0, y1);
                    }
                }
            }
    }

    // The rounded mean of the picture's pixels over x0..x1, y0..y1 (canvas
    // rows from the bottom), channel by channel.
    uint32_t smallMean(int x0, int x1, int y0, int y1) const
    {
        return pageViewMean(
            pixels.data() + static_cast<size_t>(height - 1 - y0) * static_cast<size_t>(width) + static_cast<size_t>(x0),
            -static_cast<std::ptrdiff_t>(width), x1 - x0, y1 - y0);
    }

    // The item's output at the level, its levels kept in now; null where
    // it has none, false where it cannot be reduced.
    bool levelOf(PageLevels& owner, LayerGroupItem* item, int level, PageViewSeen& now, const ilSmartImage*& out,
                 bool& changed)
    {
        out = nullptr;
        Image* image = item->getOutputImage();
        kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
        if (!smart)
            return true;
        ilSmartImage* at = owner.level(image, *smart, level);
        if (!at)
            return false;
        auto seen = heldSeen.find(image);
        PageLevels::Seen was = seen != heldSeen.end() ? std::move(seen->second) : PageLevels::Seen();
        if (PageLevels::changedSince(at, was, nullptr))
            changed = true;
        now[image] = std::move(was);
        out = at;
        return true;
    }

    static bool shownItem(const LayerGroupItem* item)
    {
        return item && item->getVisibility() && item->getOpacity() >= 0.002;
    }

    // The items from the changing one up to the page's, the item first;
    // false where it is not within the page shown.
    bool pathTo(LayerGroup* group, const LayerGroupItem* live, std::vector<LayerGroupItem*>& path)
    {
        for (epKernel::Instance* child : group->getChildren(false, false)) {
            LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child);
            if (!item)
                continue;
            if (item == live) {
                path.push_back(item);
                return true;
            }
            if (LayerGroup* folder = LayerGroup::getAsLayerGroup(item))
                if (pathTo(folder, live, path)) {
                    path.push_back(item);
                    return true;
                }
        }
        return false;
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
    bool drawReduced(const Area& view, int level, const LayerGroupItem* live, ilSmartImage* input)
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

    void dropHeld()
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
    void showLevel(const ilTile& area, const ilTile& t, ilSmartImage* layers, ilSmartImage* grain, uint32_t colour,
                   const uint32_t* rows = nullptr)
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
    bool drawLevelFrame(const Area& view, int level, const LayerGroupItem* live, ilSmartImage* input)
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

    // What an item beneath adds to the beneath's key: it and the items
    // within it.
    static void beneathKeyOf(LayerGroupItem* item, std::vector<PageViewBeneath::Item>& key,
                             std::vector<LayerGroupItem*>& items)
    {
        const size_t from = items.size();
        pageViewItemsOf(item, items);
        for (size_t k = from; k < items.size(); ++k) {
            const LayerGroupItem* each = items[k];
            key.push_back({each, each->getOutputImage(), each->getBlendMode(), each->getOpacity(), each->getVisibility()});
        }
    }

    // The item's output at full resolution: null where it has none, false
    // where it is not of four 8-bit channels.
    static bool outputOf(LayerGroupItem* item, ilSmartImage*& out)
    {
        out = nullptr;
        Image* image = item->getOutputImage();
        kr::TempReference<ilWQMImage> pixels = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
        ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
        if (!smart)
            return true;
        if (smart->getDataType() != ilTypeUChar || smart->getNumChans() != 4)
            return false;
        out = smart;
        return true;
    }

    bool drawReducedFrame(const Area& view, int level, const LayerGroupItem* live, ilSmartImage* output)
    {
        RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
        if (!root || !root->getCanvas() || !drawn || level < 1 || level > kReducedLevels || width <= 0 ||
            height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
            return false;
        // The paper's grain multiplies what lies over it: a change would
        // show through it.
        BackgroundLayer* paper = root->getBackgroundLayer();
        if (paper && paper->getVisibility() && paper->getTextureType() != 0)
            return false;
        const ilTile page(0, 0, 0, width, height, 1);
        const ilTile inView(ilTile(view.x, height - (view.y + view.height), 0, view.width, view.height, 1), page);
        if (inView.nx <= 0 || inView.ny <= 0)
            return false;
        const ilTile area = ReducedLevels::reducedArea(inView, level);
        const size_t count = static_cast<size_t>(area.nx) * static_cast<size_t>(area.ny);
        PageLevels* owner = PageLevels::of(document);
        if (!owner)
            return false;
        PageViewSeen now;
        const ilSmartImage* liveLevel = nullptr;
        bool changed = false, ownChanged = false;
        std::vector<const ilSmartImage*> over;
        std::vector<double> opacities;
        std::vector<PageViewBeneath::Item> underKey;
        std::vector<LayerGroupItem*> underItems;
        std::vector<ilSmartImage*> outputs;
        bool underDrawable = true;
        if (live) {
            std::vector<LayerGroupItem*> path;
            if (!pathTo(root, live, path))
                return false;
            // The items beneath the changing one on its way up, each
            // folder's top first, the innermost folder's first.
            std::vector<std::vector<ilSmartImage*>> beneathOf(path.size());
            for (size_t k = 0; k < path.size(); ++k) {
                LayerGroupItem* item = path[k];
                if (!shownItem(item) || item->getBlendMode() != eBlendNormal)
                    return false;
                if (k > 0) {
                    // A folder on the way: its opacity, no effect of its own.
                    EffectOperator* effects = item->getEffectOperator();
                    if (effects && !effects->getEnabledFilters().empty())
                        return false;
                    opacities.push_back(item->getOpacity());
                }
                LayerGroup* group = k + 1 < path.size() ? LayerGroup::getAsLayerGroup(path[k + 1]) : root;
                if (!group)
                    return false;
                bool past = false;
                for (epKernel::Instance* child : group->getChildren(false, false)) {
                    LayerGroupItem* above = LayerGroupItem::getLayerGroupItem(child);
                    if (above == item) {
                        past = true;
                        continue;
                    }
                    if (past && above)
                        beneathKeyOf(above, underKey, underItems);
                    if (!shownItem(above))
                        continue;
                    if (past) {
                        // Beneath: its output, read by blocks where the
                        // change moves the coverage.
                        ilSmartImage* at = nullptr;
                        if (above->getBlendMode() != eBlendNormal || !outputOf(above, at))
                            underDrawable = false;
                        else if (at)
                            beneathOf[k].push_back(at);
                        continue;
                    }
                    if (above->getBlendMode() != eBlendNormal)
                        return false;
                    const ilSmartImage* at = nullptr;
                    if (!levelOf(*owner, above, level, now, at, changed))
                        return false;
                    if (at)
                        over.push_back(at);
                }
            }
            // Bottom first: the page's own items beneath, then each
            // folder's inwards.
            for (size_t k = path.size(); k-- > 0;)
                outputs.insert(outputs.end(), beneathOf[k].rbegin(), beneathOf[k].rend());
            // Its own output changes as the full resolution catches up: what
            // lies above it is left as it was.
            if (!levelOf(*owner, const_cast<LayerGroupItem*>(live), level, now, liveLevel, ownChanged))
                return false;
        }
        // What was seen of items gone, hidden or not needed goes.
        heldSeen = std::move(now);
        makeSmall(level, area);
        reduced.level = level;
        reduced.width = area.nx;
        reduced.height = area.ny;
        reduced.area.x = area.x * (1 << level);
        reduced.area.width = area.nx * (1 << level);
        reduced.area.height = area.ny * (1 << level);
        reduced.area.y = height - (area.y + area.ny) * (1 << level);
        reduced.changed.assign(1, reduced.area);
        if (!live) {
            // The page's picture alone.
            kept.framed = false;
            reduced.pixels.resize(count);
            for (int j = 0; j < area.ny; ++j)
                std::copy_n(small.pixels.data() + static_cast<size_t>(j) * static_cast<size_t>(area.nx), area.nx,
                            reduced.pixels.data() +
                                static_cast<size_t>(area.ny - 1 - j) * static_cast<size_t>(area.nx));
            return true;
        }
        const uint32_t paperColour = root->paperColour();
        if (beneath.level != level || !(beneath.area == area) || beneath.paper != paperColour ||
            beneath.items != underKey || beneath.outputs != outputs) {
            beneath.level = level;
            beneath.area = area;
            beneath.paper = paperColour;
            beneath.items = std::move(underKey);
            beneath.outputs = outputs;
            beneath.images.clear();
            pageViewImagesOf(underItems, beneath.images);
            beneath.shift = kPageViewBeneathShift - level;
            beneath.side = 1 << beneath.shift;
            beneath.blocksX = (area.x + area.nx - 1) / beneath.side - area.x / beneath.side + 1;
            beneath.blocksY = (area.y + area.ny - 1) / beneath.side - area.y / beneath.side + 1;
            beneath.pixels.assign(count, 0xffffffffu);
            beneath.made.assign(static_cast<size_t>(beneath.blocksX) * static_cast<size_t>(beneath.blocksY), 0);
            kept.framed = false;
        }
        if (changed || kept.item != live || kept.level != level || !(kept.area == area) || kept.over != over ||
            kept.underDrawable != underDrawable || kept.opacities != opacities ||
            kept.through.size() != (over.empty() ? 0 : count)) {
            kept.item = live;
            kept.level = level;
            kept.area = area;
            kept.over = over;
            kept.underDrawable = underDrawable;
            kept.opacities = opacities;
            kept.framed = false;
            float all = 1.0f;
            for (double o : opacities)
                all *= static_cast<float>(o);
            kept.all = all;
            kept.through.assign(over.empty() ? 0 : count, all);
            std::vector<uint32_t>& rows = layerRows;
            rows.resize(count);
            for (const ilSmartImage* layer : over) {
                const_cast<ilSmartImage*>(layer)->getTile(area.x, area.y, area.nx, area.ny, rows.data());
                for (size_t i = 0; i < count; ++i)
                    kept.through[i] *= static_cast<float>(255u - (rows[i] >> 24)) * (1.0f / 255.0f);
            }
        }
        if (!kept.framed || ownChanged || kept.own.size() != count) {
            kept.own.assign(count, 0u);
            if (liveLevel)
                const_cast<ilSmartImage*>(liveLevel)->getTile(area.x, area.y, area.nx, area.ny, kept.own.data());
            kept.framed = false;
        }
        const bool whole = !kept.framed || reduced.pixels.size() != count;
        // The change: the output given less the item's own, through what
        // lies above; in the picture over white each colour moves by its
        // own change less the coverage's.
        std::vector<uint32_t>& out = layerRows;
        out.assign(count, 0u);
        if (output)
            output->getTile(area.x, area.y, area.nx, area.ny, out.data());
        if (whole) {
            reduced.pixels.resize(count);
            kept.shownOutput.assign(count, 0u);
        }
        // One share through for all where nothing lies above.
        const float* through = kept.over.empty() ? nullptr : kept.through.data();
        const auto frameOf = [&](size_t at, int i, int j, uint32_t& q) {
            const uint32_t a = out[at], b = kept.own[at], p = small.pixels[at];
            if (a == b) {
                q = p;
                return true;
            }
            const float t = through ? through[at] : kept.all;
            const int da = int(a >> 24) - int(b >> 24);
            // Coverage moved: what it uncovers or covers shows less or
            // more of what lies beneath.
            uint32_t under = 0xffffffffu;
            const int wasCover = int(b >> 24);
            if (da != 0 && t == 1.0f && 2 * (255 - wasCover) >= std::abs(da) && wasCover < 255) {
                // Nothing above it: the picture is its old output over
                // what lies beneath, which shows through enough of it to
                // be told within a level of this change.
                // The rounded quotient, by a reciprocal exact enough to
                // round as the division does.
                under = 0xff000000u;
                const double inverse = pageViewInverse[255 - wasCover];
                for (int c = 0; c < 3; ++c) {
                    const int shift = 16 - 8 * c;
                    const int seen = int((p >> shift) & 0xffu) - int((b >> (8 * c)) & 0xffu);
                    const int v = seen <= 0 ? 0 : static_cast<int>((seen * 255 + (255 - wasCover) / 2 + 0.5) * inverse);
                    under |= static_cast<uint32_t>(std::min(v, 255)) << shift;
                }
            } else if (da != 0 && std::abs(da) <= 1) {
                // A coverage a level off (the level's resampling): what
                // lies beneath moves it by a level at most, the picture
                // stands for it.
                under = p;
            } else if (da != 0) {
                if (!kept.underDrawable)
                    return false;
                const size_t block = beneathBlockOf(i, j);
                if (!beneath.made[block])
                    makeBeneathBlock(block);
                under = beneath.pixels[at];
            }
            q = p & 0xff000000u;
            // Layers keep red in the low byte, the picture in the third.
            if (t == 1.0f) {
                // In integers: da times a level over 255 never lies half
                // way between two, so its rounding is the float one's.
                for (int c = 0; c < 3; ++c) {
                    const int shift = 16 - 8 * c;
                    const int d = int((a >> (8 * c)) & 0xffu) - int((b >> (8 * c)) & 0xffu);
                    const int m = da * int((under >> shift) & 0xffu);
                    const int r = m >= 0 ? (m + 127) / 255 : -((127 - m) / 255);
                    q |= static_cast<uint32_t>(std::clamp(int((p >> shift) & 0xffu) + d - r, 0, 255)) << shift;
                }
                return true;
            }
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                int d = int((a >> (8 * c)) & 0xffu) - int((b >> (8 * c)) & 0xffu);
                if (da != 0 || t != 1.0f) {
                    const float moved =
                        t * (static_cast<float>(d) -
                             static_cast<float>(da) * static_cast<float>((under >> shift) & 0xffu) * (1.0f / 255.0f));
                    d = static_cast<int>(moved + (moved < 0 ? -0.5f : 0.5f));
                }
                q |= static_cast<uint32_t>(std::clamp(int((p >> shift) & 0xffu) + d, 0, 255)) << shift;
            }
            return true;
        };
        // By runs of a small block's row: one the output left as the last
        // frame showed it, and the page did not draw again, stands.
        const int nx = area.nx, ny = area.ny, across = kPageViewSmallBlock;
        changedBlocks.assign(small.stale.size(), 0);
        for (int j = 0; j < ny; ++j) {
            const size_t row = static_cast<size_t>(j) * static_cast<size_t>(nx);
            uint32_t* line = reduced.pixels.data() + static_cast<size_t>(ny - 1 - j) * static_cast<size_t>(nx);
            for (int bx = 0; bx < small.blocksX; ++bx) {
                const int i0 = bx * across, i1 = std::min(nx, i0 + across);
                const size_t block =
                    static_cast<size_t>(j / across) * static_cast<size_t>(small.blocksX) + static_cast<size_t>(bx);
                const bool redo = whole || small.remade[block];
                if (!redo && std::equal(out.data() + row + i0, out.data() + row + i1, kept.shownOutput.data() + row + i0))
                    continue;
                for (int i = i0; i < i1; ++i) {
                    const size_t at = row + static_cast<size_t>(i);
                    if (!redo && out[at] == kept.shownOutput[at])
                        continue;
                    uint32_t q = 0;
                    if (!frameOf(at, i, j, q))
                        return false;
                    kept.shownOutput[at] = out[at];
                    if (whole || line[i] != q) {
                        line[i] = q;
                        changedBlocks[block] = 1;
                    }
                }
            }
        }
        kept.framed = true;
        if (whole)
            return true;
        // What changed, by runs of blocks along each row of them.
        reduced.changed.clear();
        for (int by = 0; by < small.blocksY; ++by)
            for (int bx = 0; bx < small.blocksX;) {
                if (!changedBlocks[static_cast<size_t>(by) * static_cast<size_t>(small.blocksX) + static_cast<size_t>(bx)]) {
                    ++bx;
                    continue;
                }
                const int from = bx;
                while (bx < small.blocksX &&
                       changedBlocks[static_cast<size_t>(by) * static_cast<size_t>(small.blocksX) + static_cast<size_t>(bx)])
                    ++bx;
                const int i0 = from * across, i1 = std::min(nx, bx * across);
                const int j0 = by * across, j1 = std::min(ny, (by + 1) * across);
                Area a;
                a.x = (area.x + i0) * (1 << level);
                a.width = (i1 - i0) * (1 << level);
                a.y = height - (area.y + j1) * (1 << level);
                a.height = (j1 - j0) * (1 << level);
                reduced.changed.push_back(a);
            }
        return true;
    }

    Area shown(const ilTile& area) const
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
    std::vector<Area> update(bool whole)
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
    bool prepare(RootLayerGroup* root, bool whole)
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
    bool take(bool whole, bool evaluate, bool leavesOnly = false, bool prepared = false)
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
    void evaluateLeaves(LayerGroup* group)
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
    std::vector<Area> drawTaken(const ilTile* piece)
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
    std::vector<Area> refine(const ilTile* view, double budgetMs)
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
};

// ---- The page's levels, one owner for every reader ----

namespace {

// Each page's owner; one whose page went waits, empty, among the gone
// until the next look-up (it is told while its page's signal runs).
std::unordered_map<const void*, std::unique_ptr<PageLevels>>& pageLevelsOwners()
{
    static std::unordered_map<const void*, std::unique_ptr<PageLevels>> owners;
    return owners;
}

std::vector<std::unique_ptr<PageLevels>>& pageLevelsGone()
{
    static std::vector<std::unique_ptr<PageLevels>> gone;
    return gone;
}

ilSmartImage* pageLevelsPixelsOf(Image* image, kr::TempReference<ilWQMImage>& hold)
{
    hold = image ? image->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    return hold.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(hold.get());
}

} // namespace

PageLevels::PageLevels() = default;

PageLevels::~PageLevels() = default;

PageLevels* PageLevels::of(Illustration* page)
{
    if (!page)
        return nullptr;
    auto& owners = pageLevelsOwners();
    // Owners of pages gone go now, outside their pages' signals.
    pageLevelsGone().clear();
    std::unique_ptr<PageLevels>& owner = owners[page];
    if (!owner) {
        owner.reset(new PageLevels());
        owner->m_page = page;
        const epSupport::ReferenceCount* base = page;
        base->destructionSignal.connect(owner.get(), &PageLevels::onPageGone);
    }
    return owner.get();
}

void PageLevels::onPageGone(const epSupport::ReferenceCount*)
{
    // A page made later may be given the same address: this one is no
    // longer found, and what it kept goes with it.
    m_levels.clear();
    auto& owners = pageLevelsOwners();
    const auto it = owners.find(m_page);
    if (it != owners.end() && it->second.get() == this) {
        pageLevelsGone().push_back(std::move(it->second));
        owners.erase(it);
    }
}

void PageLevels::onImageGone(const epSupport::ReferenceCount* gone)
{
    for (auto it = m_levels.begin(); it != m_levels.end(); ++it)
        if (static_cast<const epSupport::ReferenceCount*>(it->first) == gone) {
            m_levels.erase(it);
            return;
        }
}

ReducedLevels& PageLevels::levelsOf(const Image* image)
{
    std::unique_ptr<ReducedLevels>& levels = m_levels[image];
    if (!levels) {
        levels = std::make_unique<ReducedLevels>(kMost);
        const epSupport::ReferenceCount* base = image;
        base->destructionSignal.connect(this, &PageLevels::onImageGone);
    }
    return *levels;
}

ilSmartImage* PageLevels::level(const Image* image, ilSmartImage& pixels, int k)
{
    if (!image || k < 1 || k > kMost)
        return nullptr;
    ReducedLevels& levels = levelsOf(image);
    return levels.update(pixels, k) ? levels.level(k) : nullptr;
}

bool PageLevels::prepare(const Image* image, ilSmartImage& pixels, int k, int rows)
{
    if (!image || k < 1 || k > kMost)
        return true;
    ReducedLevels& levels = levelsOf(image);
    return levels.keeps(k) || levels.prepare(pixels, k, rows) || !levels.level(k);
}

const ReducedLevels* PageLevels::keptOf(const Image* image) const
{
    const auto it = m_levels.find(image);
    return it == m_levels.end() ? nullptr : it->second.get();
}

void PageLevels::keepUp(const std::vector<Image*>& damaged)
{
    for (Image* image : damaged) {
        const auto it = m_levels.find(image);
        if (it == m_levels.end() || it->second->kept() == 0)
            continue;
        kr::TempReference<ilWQMImage> hold;
        ilSmartImage* pixels = pageLevelsPixelsOf(image, hold);
        // A level made in part is brought up where it is made, and made
        // no further.
        if (pixels)
            it->second->prepare(*pixels, it->second->kept(), 0);
    }
}

bool PageLevels::changedSince(ilSmartImage* level, Seen& seen, std::vector<ilTile>* out)
{
    const ilTile none(0, 0, 0, 0, 0, 1);
    ilTile bounds = level ? level->getBounds() : none;
    // A level asked for nothing that may change it since it was seen is
    // as it was seen.
    const SmartImage* table = level ? level->GetSmartImage() : nullptr;
    if (table && seen.of == level && !seen.pages.isNull() && !level->HaveSeed() &&
        seen.table == table->GetIdentity() && seen.changes == table->GetChangeCount() && seen.bounds == bounds)
        return false;
    ilTileManager differing;
    bool changed = false;
    if (level && seen.of == level && !seen.pages.isNull() && level->DifferingArea(seen.pages.get(), differing)) {
        for (const ilTile& t : differing.getTiles())
            if (t.nx > 0 && t.ny > 0) {
                changed = true;
                if (out)
                    out->push_back(t);
            }
    } else if (level || seen.of) {
        // Another level, or the first look: what it covers, and what the
        // one seen before covered.
        changed = true;
        if (out) {
            for (const ilTile& t : {seen.bounds, bounds})
                if (t.nx > 0 && t.ny > 0)
                    out->push_back(t);
        }
    }
    seen.of = level;
    seen.bounds = bounds;
    seen.pages = nullptr;
    seen.table = table ? table->GetIdentity() : 0;
    seen.changes = table ? table->GetChangeCount() : 0;
    if (level) {
        // Whole pages shared with the level: copying them copies no pixels.
        seen.pages = new ilSmartImage(level->getFill());
        if (bounds.nx > 0 && bounds.ny > 0) {
            SnapOutTile(bounds);
            seen.pages->copyTile3D(bounds.x, bounds.y, 0, bounds.nx, bounds.ny, 1, level, bounds.x, bounds.y, 0);
        }
    }
    return changed;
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

namespace {
int pageViewRoad = -1;
}

bool PageView::levelRoad()
{
    if (pageViewRoad < 0) {
        const char* on = std::getenv("KR_PAGE_LEVELS");
        pageViewRoad = on && on[0] == '1' ? 1 : 0;
    }
    return pageViewRoad == 1;
}

bool PageView::setLevelRoad(bool on)
{
    const bool was = levelRoad();
    pageViewRoad = on ? 1 : 0;
    return was;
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
