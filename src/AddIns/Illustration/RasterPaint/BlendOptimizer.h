// Composites a folder's children tile by tile through a small tree: a run
// of normal layers are children of one node, and each layer with another
// blend mode gets an effect node over an effected node that holds
// everything beneath it. Nodes keep their images between evaluations, so
// only damaged tiles are redrawn; a visible normal leaf uses the layer's
// own pixels. A node also keeps the composite of its children below the
// one a run of changes falls on, page by page, made again where a child
// beneath changes.
#pragma once

#include <cstdint>
#include <memory>

#include "AddIns/Illustration/RasterPaint/CompositeItem.h"
#include "AddIns/Illustration/RasterPaint/CompositorPaintOps.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilSmartImage;
class ilWQMImage;

namespace epKernel {
class Group;
}

namespace epIllustration {

class DRAWDECK_API CompositeNode {
public:
    enum EMode : int32_t { ePlain = 0, eEffect = 1, eEffected = 2 };
    enum ECacheKind : int32_t { eInvalid = 0, eAllocated = 1, eParent = 2, eLayer = 3 };

    CompositeNode(CompositeItem* item, EMode mode);
    virtual ~CompositeNode();
    CompositeNode(const CompositeNode&) = delete;
    CompositeNode& operator=(const CompositeNode&) = delete;

    CompositeItem* getItem() const { return m_item; }
    EMode getMode() const { return m_mode; }
    ilSmartImage* getCacheImage() const { return m_cache.get(); }
    ECacheKind getCacheKind() const { return m_kind; }
    const kr::vector<CompositeNode*>& getChildren() const { return m_children; }
    bool isVisible() const;

    void evaluateImage(ilSmartImage* target, CompositorPaintOps& ops, const ilTileManager& tiles,
                       const ilPageTileManager& pages);
    void evaluateTileSize(ilTileManager& tiles, bool viewable) const;
    void evaluateBound(ilTileManager& tiles) const;
    void releaseCacheImages();
    // Drops the kept composites of the children below the one being
    // changed, in this node and those beneath it.
    void releaseKeptBelow();
    void dump(int depth) const;

    // The factors a blend mode is drawn with; false for modes that draw as
    // normal.
    static bool blendModeFactors(int32_t mode, CompositorPaintOps::BlendFactor& src,
                                 CompositorPaintOps::BlendFactor& dst);

protected:
    void buildChildren(const kr::vector<CompositeItem*>& items, int from);
    void clearChildren();

private:
    struct Drawn;
    struct KeptBelow;
    ilSmartImage* layerPixels() const;
    void compositeChildren(CompositorPaintOps& ops, const ilTileManager& tiles, const ilPageTileManager& pages);
    bool compositeOverKept(CompositorPaintOps& ops, const ilTileManager& tiles, const kr::vector<Drawn>& drawn);
    static void layChildren(CompositorPaintOps& ops, const ilTile& tile, const kr::vector<Drawn>& drawn, int from,
                            int to);
    void blendOwnLayer(CompositorPaintOps& ops, const ilTileManager& tiles, const ilPageTileManager& pages);

    CompositeItem* m_item;
    EMode m_mode;
    kr::TempReference<ilSmartImage> m_cache;
    ECacheKind m_kind = eInvalid;
    kr::vector<CompositeNode*> m_children;
    std::unique_ptr<KeptBelow> m_kept;
};

class DRAWDECK_API CompositeRootNode : public CompositeNode {
public:
    CompositeRootNode();
    // Children top first.
    void createRootTree(const kr::vector<CompositeItem*>& children);
};

class DRAWDECK_API BlendOptimizer {
public:
    BlendOptimizer();
    virtual ~BlendOptimizer();
    BlendOptimizer(const BlendOptimizer&) = delete;
    BlendOptimizer& operator=(const BlendOptimizer&) = delete;

    void clear();
    // The folder's children through the layer tree; no tree while the
    // folder cannot answer.
    void rebuild(epKernel::Group* folder);
    // The children given, top first.
    void rebuild(const kr::vector<CompositeItem*>& children);
    void updateBlendCompositeTree() {}
    void updateBlendCompositeNode(CompositeItem*) {}

    kr::TempReference<ilWQMImage> getCacheImage() const;
    void evaluateTileSize(ilTileManager& tiles, bool viewable) const;
    void evaluateBound(ilTileManager& tiles) const;
    void evaluateImage(ilSmartImage* target, CompositorPaintOps& ops, const ilTileManager& tiles,
                       const ilPageTileManager& pages);
    void releaseKeptBelow();
    // Whether the trees keep composites between evaluations (on unless
    // turned off); off, every child is drawn again and what was kept is
    // left as it is. Returns the setting it replaces.
    static bool setKeepsComposites(bool on);
    const CompositeRootNode* getRoot() const { return m_root; }
    epKernel::Group* getLayerGroup() const { return m_group; }

private:
    CompositeRootNode* m_root = nullptr;
    epKernel::Group* m_group = nullptr;
};

}  // namespace epIllustration
