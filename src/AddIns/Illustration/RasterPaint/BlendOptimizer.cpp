#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Base/OS/DebugChannel.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

bool nonEmpty(const ilTile& t) { return t.nx > 0 && t.ny > 0 && t.nz > 0; }

const char* const kNodeModeNames[] = {"plain", "effect", "effected"};
const char* const kCacheKindNames[] = {"invalid", "allocated", "parent", "layer"};

}  // namespace

CompositeItem::~CompositeItem() = default;

CompositeNode::CompositeNode(CompositeItem* item, EMode mode) : m_item(item), m_mode(mode) {}

CompositeNode::~CompositeNode() { clearChildren(); }

CompositeRootNode::CompositeRootNode() : CompositeNode(nullptr, ePlain) {}

BlendOptimizer::BlendOptimizer() = default;

void CompositeNode::clearChildren()
{
    for (CompositeNode* c : m_children)
        delete c;
    m_children.clear();
}

bool CompositeNode::isVisible() const
{
    return m_item && m_item->getVisibility() && m_item->getOpacity() >= 0.002;
}

ilSmartImage* CompositeNode::layerPixels() const
{
    Image* image = m_item ? m_item->getOutputImage() : nullptr;
    return image ? ilSmartImage::As_ilSmartImage(image->getWQMImage(false).get()) : nullptr;
}

bool CompositeNode::blendModeFactors(int32_t mode, CompositorPaintOps::BlendFactor& src,
                                     CompositorPaintOps::BlendFactor& dst)
{
    static const int kDst[16] = {7, -1, 10, 12, 21, 11, 14, 23, 15, 26, 25, 17, 18, 16, 31, 32};
    if (mode < 0 || mode > 15 || mode == 1) {
        // Drawn as normal rather than with whatever factors were left.
        src = CompositorPaintOps::BlendFactor(1);
        dst = CompositorPaintOps::BlendFactor(7);
        return false;
    }
    src = CompositorPaintOps::BlendFactor(mode == 0 ? 1 : 0);
    dst = CompositorPaintOps::BlendFactor(kDst[mode]);
    return true;
}

void CompositeNode::buildChildren(const kr::vector<CompositeItem*>& items, int from)
{
    clearChildren();
    for (int i = from; i < items.size(); ++i) {
        CompositeItem* item = items[i];
        if (item->getBlendMode() == 0) {
            m_children.push_back(new CompositeNode(item, ePlain));
            continue;
        }
        CompositeNode* effect = new CompositeNode(item, eEffect);
        m_children.push_back(effect);
        CompositeNode* effected = new CompositeNode(item, eEffected);
        effect->m_children.push_back(effected);
        effected->buildChildren(items, i + 1);
        return;
    }
}

void CompositeRootNode::createRootTree(const kr::vector<CompositeItem*>& children)
{
    krOS::DebugTrace trace("CompositeRootNode::createRootTree", 1, "paint");
    trace.start();
    buildChildren(children, 0);
    trace.stop();
}

void CompositeNode::evaluateTileSize(ilTileManager& tiles, bool viewable) const
{
    for (const CompositeNode* c : m_children)
        c->evaluateTileSize(tiles, viewable);
    Image* image = m_item ? m_item->getOutputImage() : nullptr;
    if (image)
        tiles.appendTile(viewable ? image->getViewableDamageTile() : image->getExpandedDamageTile());
}

void CompositeNode::evaluateBound(ilTileManager& tiles) const
{
    for (const CompositeNode* c : m_children)
        c->evaluateBound(tiles);
    Image* image = m_item ? m_item->getOutputImage() : nullptr;
    if (!image)
        return;
    kr::TempReference<ilWQMImage> pixels = image->getWQMImage(false);
    if (pixels.isNull())
        return;
    if (ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get()))
        smart->ForceShrinkAttempt(false);
    tiles.appendTile(pixels->getBounds(), true);
}

void CompositeNode::releaseCacheImages()
{
    for (CompositeNode* c : m_children)
        c->releaseCacheImages();
    m_cache = nullptr;
    m_kind = eInvalid;
}

void CompositeNode::evaluateImage(ilSmartImage* target, CompositorPaintOps& ops, const ilTileManager& tiles,
                                  const ilPageTileManager& pages)
{
    ilSmartImage* layer = layerPixels();
    const ilTile layerBounds = layer ? layer->getBounds() : ilTile(0, 0, 0, 0, 0, 1);
    const bool layerDrawn = layer && layerBounds.nx != 0 && layerBounds.ny != 0;
    if (m_children.empty() && m_mode == ePlain && isVisible() && m_item->getBlendMode() == 0 && layerDrawn) {
        m_kind = eLayer;
        m_cache = layer;
        return;
    }
    if (target) {
        m_cache = target;
        m_kind = eParent;
    } else if (m_cache.isNull() || m_kind == eLayer) {
        // A node that lost direct use draws into an image of its own, never
        // into the layer's pixels.
        m_cache = new ilSmartImage();
        m_kind = eAllocated;
    }
    CompositorPaintOps::PushImage push(ops, m_cache.get());
    compositeChildren(ops, tiles, pages);
    if (isVisible() && layerDrawn && m_mode != eEffect)
        blendOwnLayer(ops, tiles, pages);
}

void CompositeNode::compositeChildren(CompositorPaintOps& ops, const ilTileManager& tiles,
                                      const ilPageTileManager& pages)
{
    // The children to draw, bottom first, each evaluated before any is
    // drawn: a child's evaluation draws only into its own image.
    struct Drawn {
        ilSmartImage* image;
        ilTile bounds;
    };
    kr::vector<Drawn> drawn;
    for (int i = m_children.size(); i-- > 0;) {
        CompositeNode* child = m_children[i];
        if (!child->isVisible() && child->getMode() == ePlain)
            continue;
        child->evaluateImage(nullptr, ops, tiles, pages);
        ilSmartImage* image = child->getCacheImage();
        if (!image)
            continue;
        const ilTile bounds = image->getBounds();
        if (!nonEmpty(bounds))
            continue;
        drawn.push_back(Drawn{image, bounds});
        if (drawn.size() == 1)
            ops.addTilesCopied();
        else
            ops.addTilesBlended();
    }
    if (drawn.empty()) {
        ops.blend_func(CompositorPaintOps::BlendFactor(1), CompositorPaintOps::BlendFactor(0));
        for (const ilPageTileManager::Page* page : pages.getPages())
            ops.pageTilesFill(page, 0, nullptr);
        ops.addTilesFilled();
        return;
    }
    // Tile by tile, every child in turn: the tile stays in cache while the
    // children are laid over it, in the same order per pixel as child by
    // child.
    for (const ilTile& t : tiles.getTiles()) {
        for (int k = 0; k < drawn.size(); ++k) {
            const ilTile piece(t, drawn[k].bounds);
            if (!nonEmpty(piece))
                continue;
            if (k == 0)
                ops.blend_func(CompositorPaintOps::BlendFactor(1), CompositorPaintOps::BlendFactor(0));
            else
                ops.blend_func(CompositorPaintOps::BlendFactor(1), CompositorPaintOps::BlendFactor(7));
            ops.tile_copy(piece, drawn[k].image, nullptr);
        }
    }
}

void CompositeNode::blendOwnLayer(CompositorPaintOps& ops, const ilTileManager& tiles,
                                  const ilPageTileManager& pages)
{
    ilSmartImage* layer = layerPixels();
    const ilTile bounds = layer->getBounds();
    CompositorPaintOps::BlendFactor src, dst;
    const int32_t mode = m_item->getBlendMode();
    blendModeFactors(mode, src, dst);
    ops.blend_func(src, dst);
    for (const ilTile& t : tiles.getTiles()) {
        const ilTile piece(t, bounds);
        if (nonEmpty(piece))
            ops.tile_copy(piece, layer, nullptr);
    }
    ops.addTilesBlended();
    if (m_mode == eEffected && mode != 14 && mode != 15) {
        // Where nothing lies beneath, the layer shows as if it were normal.
        ops.blend_func(CompositorPaintOps::BlendFactor(9), CompositorPaintOps::BlendFactor(1));
        for (const ilPageTileManager::Page* page : pages.getPages())
            ops.pageTilesCopy(page, layer, nullptr);
        ops.addTilesBlended();
    }
}

void CompositeNode::dump(int depth) const
{
    krOS::DebugChannel& channel = blendDebugChannel();
    for (int i = 0; i < depth; ++i)
        channel.increaseIndentLevel();
    channel.print("Node mode: %s instance: %lu image: %p(%s)\n", kNodeModeNames[m_mode],
                  static_cast<unsigned long>(m_item ? m_item->getItemId() : 0), static_cast<void*>(m_cache.get()),
                  kCacheKindNames[m_kind]);
    for (int i = 0; i < depth; ++i)
        channel.decreaseIndentLevel();
    for (const CompositeNode* c : m_children)
        c->dump(depth + 1);
}

BlendOptimizer::~BlendOptimizer()
{
    clear();
    m_group = nullptr;
}

void BlendOptimizer::clear()
{
    delete m_root;
    m_root = nullptr;
}

void BlendOptimizer::rebuild(epKernel::Group* folder)
{
    clear();
    m_group = folder;
    kr::vector<CompositeItem*> children;
    if (!layerGroupCompositeItems(folder, children))
        return;
    rebuild(children);
    m_group = folder;
}

void BlendOptimizer::rebuild(const kr::vector<CompositeItem*>& children)
{
    clear();
    krOS::DebugTrace trace("BlendOptimizer::createTree", 1, "paint");
    trace.start();
    m_root = new CompositeRootNode();
    m_root->createRootTree(children);
    trace.stop();
}

kr::TempReference<ilWQMImage> BlendOptimizer::getCacheImage() const
{
    return m_root ? kr::TempReference<ilWQMImage>(m_root->getCacheImage()) : kr::TempReference<ilWQMImage>();
}

void BlendOptimizer::evaluateTileSize(ilTileManager& tiles, bool viewable) const
{
    if (m_root)
        m_root->evaluateTileSize(tiles, viewable);
}

void BlendOptimizer::evaluateBound(ilTileManager& tiles) const
{
    if (m_root)
        m_root->evaluateBound(tiles);
}

void BlendOptimizer::evaluateImage(ilSmartImage* target, CompositorPaintOps& ops, const ilTileManager& tiles,
                                   const ilPageTileManager& pages)
{
    if (!m_root)
        return;
    krOS::DebugTrace trace("BlendOptimizer::evaluateImage", 2, "blend");
    trace.start();
    m_root->evaluateImage(target, ops, tiles, pages);
    trace.stop();
    krOS::DebugChannel& channel = blendDebugChannel();
    if (!channel.enabled())
        return;
    channel.print("BlendOptimizer::evaluateImage - tile area: %d num tiles: %d\n", int(pages.getArea()),
                  int(tiles.getTiles().size()));
    if (ilSmartImage* root = m_root->getCacheImage())
        channel.print("   image size: %d %d\n", int(root->getWidth()), int(root->getHeight()));
    m_root->dump(0);
}

}  // namespace epIllustration
