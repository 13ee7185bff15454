// The page composed at one level, kept between pictures and between drags:
// its items read at the level, its folders composed there through trees of
// their own, what each image's level was when last composed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/PageLevels.h"
#include "AddIns/Illustration/DocumentModel/PageViewShared.h"
#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"
#include "AddIns/Illustration/RasterPaint/CompositeItem.h"
#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

class LayerGroup;
class LayerGroupItem;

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
    void damage(const std::vector<ilTile>& tiles, size_t from);
    void show(ilSmartImage* pixels);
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

// The page at one level, kept between pictures and between drags: each
// image's level (the page's owner keeps them, brought up from the image's
// changed pages), each folder's composite through the same trees and
// blends as the page's own, at the level's pixels, so that a change
// recomposes only where its pixels changed.
using PageViewSeen = std::unordered_map<const Image*, PageLevels::Seen>;
using PageViewOwnLevels = std::unordered_map<const Image*, std::unique_ptr<ReducedLevels>>;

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

    void clear();
    void dropBetween();
    void holdBetween(const LayerGroupItem* live);
    void layBetween(const ilTile& t, std::vector<uint32_t>& rows, std::vector<uint32_t>& layer) const;
    bool levelOf(PageLevels& owner, const Image* image, ilSmartImage& pixels, int level, PageViewSeen& now,
                 ilSmartImage*& out, std::vector<ilTile>& dirty);
    static void chainOver(PageViewLevelNode& node, ilSmartImage* input, std::vector<ilTile> changed, int level,
                          const ilTile& area, std::vector<ilTile>& dirty);
    bool bringUp(PageLevels& owner, PageViewLevelNode& node, int level, const LayerGroupItem* live,
                 ilSmartImage* liveInput, const ilTile& area, PageViewSeen& now, std::vector<ilTile>& dirty);
    static void settle(PageViewLevelNode& node);
    void compose(PageViewLevelNode& node, const ilTileManager& tiles, const ilPageTileManager& pages, bool isPage);
};

// A folder is composed at the level where its own output is its
// children's composite times its opacity: no effect of its own.
bool pageViewComposedAtLevel(LayerGroupItem* item);

// The changing item is read from the input given for it, a folder too.
void pageViewLevelKeyOf(LayerGroup* group, int depth, const LayerGroupItem* live, PageViewLevelKey& key);

void pageViewLevelNodesOf(LayerGroup* group, const LayerGroupItem* live, PageViewLevelNode& node);

} // namespace epIllustration
