#include "AddIns/Illustration/DocumentModel/PageView.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "Kernel/DataModel/EntityType.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// What the picture shows apart from pixels: a change here is a change of
// the whole picture (a layer gone, moved, hidden, faded; the paper).
struct PageViewLook {
    int width = 0, height = 0;
    uint32_t paper = 0;
    int texture = 0;
    struct Item {
        const void* instance;
        bool visible;
        double opacity;
        int32_t blend;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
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
    for (epKernel::Instance* instance : root->getChildren(false, true))
        if (LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(instance))
            look.items.push_back({instance, item->getVisibility(), item->getOpacity(), item->getBlendMode()});
    return look;
}

// Every image of the group and of the items below it.
void pageViewImagesOf(LayerGroupItem* item, std::vector<Image*>& out)
{
    kr::vector<epKernel::Entity*> images;
    item->getAllMembersOfType(Image::type(), images);
    for (epKernel::Entity* e : images)
        if (Image* image = Image::getAsImage(e))
            out.push_back(image);
    if (LayerGroup* folder = LayerGroup::getAsLayerGroup(item))
        for (epKernel::Instance* child : folder->getChildren(false, false))
            if (LayerGroupItem* inner = LayerGroupItem::getLayerGroupItem(child))
                pageViewImagesOf(inner, out);
}

// The union of the images' damage within the canvas; empty for none.
ilTile pageViewDamageOf(const std::vector<Image*>& images, int width, int height)
{
    ilTileManager all;
    for (Image* image : images) {
        if (!image->isDamaged())
            continue;
        all.appendTile(image->getViewableDamageTile());
        all.appendTile(image->getExpandedDamageTile());
    }
    if (all.isEmpty())
        return ilTile(0, 0, 0, 0, 0, 1);
    return ilTile(all.getUnionTile(), ilTile(0, 0, 0, width, height, 1));
}

bool pageViewCovers(const ilTile& outer, const ilTile& inner)
{
    return inner.nx <= 0 || inner.ny <= 0 ||
           (inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.nx <= outer.x + outer.nx &&
            inner.y + inner.ny <= outer.y + outer.ny);
}

ilTile pageViewUnion(const ilTile& a, const ilTile& b)
{
    if (a.nx <= 0 || a.ny <= 0)
        return b;
    if (b.nx <= 0 || b.ny <= 0)
        return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.nx, b.x + b.nx), y1 = std::max(a.y + a.ny, b.y + b.ny);
    return ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1);
}

}  // namespace

struct PageView::Impl {
    Illustration* document = nullptr;
    PageViewLook look;
    bool drawn = false;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    // The area (canvas rows, from the bottom) drawn as the page shows it.
    void draw(RootLayerGroup* root, const ilTile& area)
    {
        // The visible layers over the paper's colour, times the paper's grain.
        uint32_t colour = root->paperColour();
        kr::TempReference<ilSmartImage> composite(new ilSmartImage(ilPixel(ilTypeUChar, 4, &colour)));
        kr::TempReference<ilWQMImage> layers = root->renderedCopy(area);
        {
            kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(composite.get()), 1));
            if (!layers.isNull()) {
                painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
                painter->rect_copy(area.x, area.y, area.nx, area.ny, kr::TempReference<ilImage>(layers.get()),
                                   area.x, area.y, nullptr, 1.0f, 1.0f);
            }
            BackgroundLayer* paper = root->getBackgroundLayer();
            Image* texture = paper && paper->getVisibility() && paper->getTextureType() != 0
                                 ? paper->getBackgroundTexture()
                                 : nullptr;
            kr::TempReference<ilWQMImage> grain =
                texture ? texture->getWQMImage(false) : kr::TempReference<ilWQMImage>();
            if (!grain.isNull()) {
                painter->blend_func(BlendState::BlendZero, BlendState::BlendMultiply);
                painter->rect_copy(area.x, area.y, area.nx, area.ny, kr::TempReference<ilImage>(grain.get()),
                                   area.x, area.y, nullptr, 1.0f, 1.0f);
            }
        }
        // A band of rows at a time keeps the buffer small on a large page.
        const int band = std::max(1, (1 << 20) / std::max(1, area.nx));
        std::vector<uint32_t> rows;
        for (int y0 = area.y; y0 < area.y + area.ny; y0 += band) {
            const int n = std::min(band, area.y + area.ny - y0);
            rows.assign(static_cast<size_t>(area.nx) * static_cast<size_t>(n), 0u);
            composite->getTile(area.x, y0, area.nx, n, rows.data());
            for (int j = 0; j < n; ++j) {
                // The page's rows count from the bottom, the picture's from the top.
                uint32_t* line = pixels.data() + static_cast<size_t>(height - 1 - (y0 + j)) * static_cast<size_t>(width) +
                                 static_cast<size_t>(area.x);
                const uint32_t* from = rows.data() + static_cast<size_t>(j) * static_cast<size_t>(area.nx);
                for (int x = 0; x < area.nx; ++x) {
                    // Premultiplied, red in the low byte; over white where
                    // the page lets it through.
                    const uint32_t p = from[x];
                    const uint32_t r = p & 0xffu, g = (p >> 8) & 0xffu, b = (p >> 16) & 0xffu, a = p >> 24;
                    const uint32_t under = 255 - a;
                    line[x] = 0xff000000u | (std::min(255u, r + under) << 16) | (std::min(255u, g + under) << 8) |
                              std::min(255u, b + under);
                }
            }
        }
    }

    Area shown(const ilTile& area) const
    {
        Area out;
        if (area.nx <= 0 || area.ny <= 0)
            return out;
        out.x = area.x;
        out.y = height - (area.y + area.ny);
        out.width = area.nx;
        out.height = area.ny;
        return out;
    }

    Area update(bool whole)
    {
        RootLayerGroup* root = document ? document->getRootLayerGroup() : nullptr;
        if (!root || !root->getCanvas())
            return Area();
        PageViewLook now = pageViewLookOf(root);
        std::vector<Image*> images;
        pageViewImagesOf(root, images);
        const ilTile page(0, 0, 0, now.width, now.height, 1);
        if (!drawn || !(now == look))
            whole = true;
        look = std::move(now);
        if (whole && (width != look.width || height != look.height)) {
            width = look.width;
            height = look.height;
            pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xffffffffu);
        }
        ilTile area = whole ? page : pageViewDamageOf(images, width, height);
        if (area.nx <= 0 || area.ny <= 0)
            return Area();
        ilTile done(0, 0, 0, 0, 0, 1);
        // Drawing evaluates the layers, whose outputs may reach further than
        // the damage that made them (an effect's reach, a curve drawn only
        // now): what they damaged beyond the drawn area is drawn too.
        for (int round = 0; round < 4 && !pageViewCovers(done, area); ++round) {
            draw(root, area);
            done = pageViewUnion(done, area);
            area = pageViewUnion(done, pageViewDamageOf(images, width, height));
        }
        if (!pageViewCovers(done, area)) {
            draw(root, page);
            done = page;
        }
        // Drawn: the next change's damage starts afresh.
        for (Image* image : images)
            image->resetDamageTile();
        drawn = true;
        return shown(done);
    }
};

PageView::PageView(Illustration* document) : m_impl(std::make_unique<Impl>()) { m_impl->document = document; }

PageView::~PageView() = default;

PageView::Area PageView::update() { return m_impl->update(false); }

PageView::Area PageView::redrawAll() { return m_impl->update(true); }

const uint32_t* PageView::pixels() const { return m_impl->pixels.empty() ? nullptr : m_impl->pixels.data(); }

int PageView::width() const { return m_impl->width; }

int PageView::height() const { return m_impl->height; }

}  // namespace epIllustration
