#include "AddIns/Illustration/DocumentModel/PageView.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "Base/Utility/Signal.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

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

// The composites beneath and above the item a live operation changes, at
// one level over one area: kept while none of their layers changes, so
// that each change lays three pictures, not the page's every layer.
struct PageViewReducedKept {
    const LayerGroupItem* item = nullptr;
    int level = 0;
    ilTile area{0, 0, 0, 0, 0, 1};
    std::vector<const ilSmartImage*> under, over;
    // Rows from the bottom: the paper and the layers beneath, and the
    // layers above laid on nothing.
    std::vector<uint32_t> below, above;
};

} // namespace

struct PageView::Impl {
    Illustration* document = nullptr;
    PageViewLook look;
    PageViewStack stack;
    bool drawn = false;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Rows of the area being drawn, kept between draws.
    std::vector<uint32_t> shownRows, layerRows;
    // The page's items and their images as last listed, and what says when
    // the list is out of date; a new watch drops the old connections.
    std::vector<LayerGroupItem*> items;
    std::vector<Image*> images;
    std::unique_ptr<PageViewWatch> watch;
    // Each layer output's reduced levels, and what the last reduced
    // drawing made and kept.
    std::unordered_map<const Image*, std::unique_ptr<ReducedLevels>> levels;
    PageViewReducedKept kept;
    Reduced reduced;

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

    // The rows of the area (from the bottom) of each picture laid over dst.
    static void layReduced(std::vector<uint32_t>& dst, const std::vector<const ilSmartImage*>& layers,
                           const ilTile& area, std::vector<uint32_t>& rows)
    {
        const size_t count = static_cast<size_t>(area.nx) * static_cast<size_t>(area.ny);
        rows.resize(count);
        for (const ilSmartImage* layer : layers) {
            const_cast<ilSmartImage*>(layer)->getTile(area.x, area.y, area.nx, area.ny, rows.data());
            blendSimdOverRow(dst.data(), rows.data(), static_cast<int>(count), 0xffffffffu, true);
        }
    }

    bool drawReduced(const Area& view, int level, const LayerGroupItem* live, ilSmartImage* output)
    {
        reduced.pixels.clear();
        reduced.width = reduced.height = 0;
        RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
        if (!root || !root->getCanvas() || !drawn || level < 1 || level > kReducedLevels || width <= 0 ||
            height <= 0)
            return false;
        BackgroundLayer* paper = root->getBackgroundLayer();
        if (paper && paper->getVisibility() && paper->getTextureType() != 0)
            return false;
        const ilTile page(0, 0, 0, width, height, 1);
        const ilTile inView(ilTile(view.x, height - (view.y + view.height), 0, view.width, view.height, 1), page);
        if (inView.nx <= 0 || inView.ny <= 0)
            return false;
        const ilTile area = ReducedLevels::reducedArea(inView, level);
        // The page's items top first, laid bottom first; the changing one
        // splits them into those beneath and those above.
        std::vector<const ilSmartImage*> under, over;
        bool above = false, seen = false, changed = false;
        const ilSmartImage* liveLevel = output;
        std::unordered_map<const Image*, std::unique_ptr<ReducedLevels>> now;
        const kr::vector<epKernel::Instance*> children = root->getChildren(false, false);
        std::vector<LayerGroupItem*> shownItems;
        for (int i = static_cast<int>(children.size()); i-- > 0;) {
            LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(children[static_cast<size_t>(i)]);
            if (!item || !item->getVisibility() || item->getOpacity() < 0.002)
                continue;
            if (item->getBlendMode() != 0)
                return false;
            shownItems.push_back(item);
        }
        for (LayerGroupItem* item : shownItems) {
            if (item == live) {
                seen = above = true;
                continue;
            }
            Image* out = item->getOutputImage();
            kr::TempReference<ilWQMImage> pixels = out ? out->getWQMImage(false) : kr::TempReference<ilWQMImage>();
            ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
            if (!smart)
                continue;
            auto at = levels.find(out);
            std::unique_ptr<ReducedLevels> made =
                at != levels.end() ? std::move(at->second) : std::make_unique<ReducedLevels>(kReducedLevels);
            if (!made->update(*smart, level))
                return false;
            changed = changed || made->lastPagesMade() > 0;
            (above ? over : under).push_back(made->level(level));
            now[out] = std::move(made);
        }
        // Levels of items gone or hidden go with them.
        levels = std::move(now);
        // An item within a folder changes the folder's output, which is not
        // drawn small here.
        if (live && !seen)
            return false;
        const size_t count = static_cast<size_t>(area.nx) * static_cast<size_t>(area.ny);
        if (changed || kept.item != live || kept.level != level || !(kept.area == area) || kept.under != under ||
            kept.over != over || kept.below.size() != count) {
            kept.item = live;
            kept.level = level;
            kept.area = area;
            kept.under = under;
            kept.over = over;
            kept.below.assign(count, root->paperColour());
            layReduced(kept.below, under, area, layerRows);
            kept.above.assign(count, 0u);
            layReduced(kept.above, over, area, layerRows);
        }
        shownRows = kept.below;
        if (liveLevel) {
            layReduced(shownRows, {liveLevel}, area, layerRows);
        }
        blendSimdOverRow(shownRows.data(), kept.above.data(), static_cast<int>(count), 0xffffffffu, true);
        // Into the picture's order: rows from the top, red in the third byte.
        reduced.level = level;
        reduced.width = area.nx;
        reduced.height = area.ny;
        reduced.area.x = area.x * (1 << level);
        reduced.area.width = area.nx * (1 << level);
        reduced.area.height = area.ny * (1 << level);
        reduced.area.y = height - (area.y + area.ny) * (1 << level);
        reduced.pixels.resize(count);
        for (int j = 0; j < area.ny; ++j) {
            const uint32_t* from = shownRows.data() + static_cast<size_t>(j) * static_cast<size_t>(area.nx);
            uint32_t* line = reduced.pixels.data() + static_cast<size_t>(area.ny - 1 - j) * static_cast<size_t>(area.nx);
            for (int x = 0; x < area.nx; ++x)
                line[x] = pageViewOverWhite(from[x]);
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

    std::vector<Area> update(bool whole)
    {
        std::vector<Area> drawnAreas;
        RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
        if (!root || !root->getCanvas())
            return drawnAreas;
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
        if (pageViewKeepChains(root, children, width, height, whole || restacked) || restacked)
            whole = true;
        // What the page's sources say changed, then what their evaluation
        // carried to the outputs (an effect's reach among it).
        std::vector<ilTile> areas;
        if (!whole)
            pageViewDamageOf(images, width, height, areas);
        // Hidden items too: the damage of every image is taken below, and
        // a chain that took none would keep no pixels to show or export.
        if (whole || !areas.empty())
            root->forceImmediateRender(true, true);
        if (whole)
            areas.assign(1, ilTile(0, 0, 0, width, height, 1));
        else
            pageViewDamageOf(images, width, height, areas);
        pageViewMerge(areas);
        for (const ilTile& area : areas) {
            if (area.nx <= 0 || area.ny <= 0)
                continue;
            draw(root, area);
            drawnAreas.push_back(shown(area));
        }
        // Drawn: the next change's damage starts afresh, the damage the
        // drawing itself left on the layers' outputs with it.
        for (Image* image : images)
            image->resetDamageTile();
        drawn = true;
        return drawnAreas;
    }
};

PageView::PageView(Illustration* document) : m_impl(std::make_unique<Impl>())
{
    m_impl->document = document;
}

PageView::~PageView() = default;

std::vector<PageView::Area> PageView::update()
{
    return m_impl->update(false);
}

std::vector<PageView::Area> PageView::redrawAll()
{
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
    m_impl->levels.clear();
    m_impl->kept = PageViewReducedKept();
    m_impl->reduced = Reduced();
}

const PageView::Reduced& PageView::reduced() const
{
    return m_impl->reduced;
}

} // namespace epIllustration
