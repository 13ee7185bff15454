/*
 * Reads the page's look, items, images and damage out of the layer tree and sets the size the
 * operator chains put out. The flat item list feeds the image list, whose damage becomes page
 * rectangles that a refinement trims by what it already owes and then merges. Nothing is kept here
 * between calls, and the functions that fill a caller's vector append to it without clearing it.
 * Only the chain function changes the document.
 */
#include "AddIns/Illustration/DocumentModel/PageViewShared.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/EntityType.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

namespace epIllustration {

namespace {

int64_t pageViewAreaOf(const ilTile& t)
{
    // Widened before multiplying, since the product of two int sides can pass 32 bits.
    return static_cast<int64_t>(t.nx) * static_cast<int64_t>(t.ny);
}

// Smallest rectangle holding both, gaps included: x 0 to 10 and x 30 to 40 give x 0 to 40.
ilTile pageViewUnion(const ilTile& a, const ilTile& b)
{
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.nx, b.x + b.nx), y1 = std::max(a.y + a.ny, b.y + b.ny);
    return ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1);
}

// Rectangles of one image's damage taken one by one: more than this and
// their bound is drawn instead, which costs less than merging them.
constexpr size_t kPageViewTilesApart = 64;

} // namespace

PageViewLook pageViewLookOf(RootLayerGroup* root)
{
    PageViewLook look;
    Canvas* canvas = root->getCanvas();
    look.width = canvas ? canvas->getSizeX() : 0;
    look.height = canvas ? canvas->getSizeY() : 0;
    look.paper = root->paperColour();
    BackgroundLayer* paper = root->getBackgroundLayer();
    // An absent and a hidden paper layer both give 0, so a texture changed while hidden leaves the
    // look equal.
    look.texture = paper && paper->getVisibility() ? static_cast<int>(paper->getTextureType()) : 0;
    return look;
}

void pageViewItemsOf(LayerGroupItem* item, std::vector<LayerGroupItem*>& out)
{
    // A folder comes before its contents, at any depth; hidden items are listed too, as visibility
    // is not asked.
    out.push_back(item);
    if (LayerGroup* folder = LayerGroup::getAsLayerGroup(item))
        for (epKernel::Instance* child : folder->getChildren(false, false))
            if (LayerGroupItem* inner = LayerGroupItem::getLayerGroupItem(child))
                pageViewItemsOf(inner, out);
}

void pageViewImagesOf(const std::vector<LayerGroupItem*>& items, std::vector<Image*>& out)
{
    kr::vector<epKernel::Entity*> images;
    for (LayerGroupItem* item : items) {
        // Emptied for each item, so that the loop below sees this item's images alone.
        images.clear();
        item->getAllMembersOfType(Image::type(), images);
        for (epKernel::Entity* e : images)
            if (Image* image = Image::getAsImage(e))
                out.push_back(image);
    }
}

void pageViewDamageOf(const std::vector<Image*>& images, int width, int height, std::vector<ilTile>& out)
{
    const ilTile page(0, 0, 0, width, height, 1);
    // The chain's images share their damage: each rectangle once.
    const auto add = [&](const ilTile& tile) {
        // Clipped before comparing, so rectangles that differ only beyond the page count as one.
        const ilTile t(tile, page);
        if (t.nx <= 0 || t.ny <= 0)
            return;
        // Only exact repeats are dropped; overlapping rectangles stay, for the merge to judge.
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
            // An image may report damage yet list no rectangles; its bound then stands for it.
            if (apart.empty() || static_cast<size_t>(apart.size()) > kPageViewTilesApart) {
                add(tiles->getUnionTile());
                continue;
            }
            for (const ilTile& t : apart)
                add(t);
        }
    }
}

void pageViewMerge(std::vector<ilTile>& out)
{
    // Starts over after each merge, as the grown rectangle may now join one it was too far from.
    // Each merge removes an entry, so this ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < out.size() && !merged; ++i)
            for (size_t j = i + 1; j < out.size() && !merged; ++j) {
                const ilTile both = pageViewUnion(out[i], out[j]);
                // Two 32 by 32 tiles 100 apart in x have a bound of 132 * 32 = 4224, within 2 *
                // 2048 + 4096 = 8192, and join; 300 apart it is 10624 and they stay two. Thin
                // crossing strips can stay apart though they overlap.
                if (pageViewAreaOf(both) <= 2 * (pageViewAreaOf(out[i]) + pageViewAreaOf(out[j])) + 4096) {
                    out[i] = both;
                    out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
    }
}

PageViewStack pageViewStackOf(const kr::vector<epKernel::Instance*>& children)
{
    PageViewStack stack;
    for (epKernel::Instance* child : children) {
        LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(child);
        // Order and blend mode are both recorded, so a change of either makes a different stack.
        if (item)
            stack.items.push_back({child, item->getBlendMode()});
    }
    return stack;
}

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
        // A chain already at the canvas's size and scale is left untouched and does not count as
        // set.
        if (!afresh && r.x == 0 && r.y == 0 && r.width == width && r.height == height &&
            op->getOutputImageZoomFactor() == 1.0)
            return;
        // Emptied first, so that the canvas rectangle is a change even for a chain that already
        // holds it.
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

} // namespace epIllustration
