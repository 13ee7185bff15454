#include "AddIns/Illustration/RasterPaint/BlendOptimizer.h"

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Base/OS/DebugChannel.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

#include <unordered_set>
#include <vector>

namespace epIllustration {

namespace {

bool nonEmpty(const ilTile& t) { return t.nx > 0 && t.ny > 0 && t.nz > 0; }

bool inside(const ilTile& inner, const ilTile& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.nx <= outer.x + outer.nx &&
           inner.y + inner.ny <= outer.y + outer.ny;
}

// The side of the pages the kept composite is made and held by.
constexpr int kKeptPage = 128;

uint64_t keptPageKey(int32_t x, int32_t y)
{
    const ilPageOrigin o = ilPageTileManager::findPageOrigin(x, y);
    return uint64_t(uint32_t(o.x)) << 32 | uint64_t(uint32_t(o.y));
}

// Every page the tiles reach.
void keptPagesOf(const ilTileManager& tiles, std::unordered_set<uint64_t>& out)
{
    for (const ilTile& t : tiles.getTiles()) {
        if (!nonEmpty(t))
            continue;
        const ilPageOrigin from = ilPageTileManager::findPageOrigin(t.x, t.y);
        for (int64_t y = from.y; y < int64_t(t.y) + t.ny; y += kKeptPage)
            for (int64_t x = from.x; x < int64_t(t.x) + t.nx; x += kKeptPage)
                out.insert(keptPageKey(int32_t(x), int32_t(y)));
    }
}

// Fewer children below the changed one than this are blended again
// rather than kept.
constexpr int kKeptFrom = 2;

bool& keepsCompositesRef()
{
    static bool on = true;
    return on;
}

const char* const kNodeModeNames[] = {"plain", "effect", "effected"};
const char* const kCacheKindNames[] = {"invalid", "allocated", "parent", "layer"};

}  // namespace

CompositeItem::~CompositeItem() = default;

// A child to draw: its image, the image's bounds and its node.
struct CompositeNode::Drawn {
    ilSmartImage* image;
    ilTile bounds;
    CompositeNode* node;
};

// The composite of the children below the one a run of changes falls on,
// kept between evaluations, so that each change blends the kept picture,
// the changed child and those above it rather than every child again.
// The kernel's rounding keeps src-over from being associative: the
// children above are blended one by one, as without it, so the pixels
// are the same either way.
struct CompositeNode::KeptBelow {
    // The child the composite lies under; null for all of them (a change
    // of the node's own layer alone).
    const CompositeNode* over = nullptr;
    // The images composited, bottom first, and the bounds each was laid
    // within: a page is made only where the images reached then.
    kr::vector<const ilSmartImage*> under;
    std::vector<ilTile> bounds;
    kr::TempReference<ilSmartImage> image;
    // The pages that hold the composite as the children are now.
    std::unordered_set<uint64_t> pages;
};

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
    m_kept.reset();
}

void CompositeNode::releaseKeptBelow()
{
    for (CompositeNode* c : m_children)
        c->releaseKeptBelow();
    m_kept.reset();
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
        drawn.push_back(Drawn{image, bounds, child});
    }
    if (drawn.empty()) {
        m_kept.reset();
        ops.blend_func(CompositorPaintOps::BlendFactor(1), CompositorPaintOps::BlendFactor(0));
        for (const ilPageTileManager::Page* page : pages.getPages())
            ops.pageTilesFill(page, 0, nullptr);
        ops.addTilesFilled();
        return;
    }
    if (compositeOverKept(ops, tiles, drawn))
        return;
    ops.addTilesCopied();
    for (int k = 1; k < drawn.size(); ++k)
        ops.addTilesBlended();
    // Tile by tile, every child in turn: the tile stays in cache while the
    // children are laid over it, in the same order per pixel as child by
    // child.
    for (const ilTile& t : tiles.getTiles())
        layChildren(ops, t, drawn, 0, drawn.size());
}

void CompositeNode::layChildren(CompositorPaintOps& ops, const ilTile& tile, const kr::vector<Drawn>& drawn,
                                int from, int to)
{
    if (!nonEmpty(tile) || from >= to)
        return;
    std::vector<ilSmartImage*> images;
    images.reserve(size_t(to - from));
    for (int k = from; k < to; ++k)
        images.push_back(drawn[k].image);
    // A row of pages at a time: the children's pages of the row still in
    // their stored form (an opened page's) are expanded together on every
    // core first, else each would expand on this thread as it is laid; a
    // row's pages of every child stay within the pages' budget until laid.
    // Each pixel still takes the children in the same order.
    constexpr int kRow = 128;
    const int64_t end = int64_t(tile.y) + tile.ny;
    int64_t y = tile.y;
    while (y < end) {
        int64_t rowEnd = (y >= 0 ? y / kRow + 1 : -((-y - 1) / kRow)) * int64_t(kRow);
        if (rowEnd > end)
            rowEnd = end;
        const ilTile band(tile.x, int(y), tile.z, tile.nx, int(rowEnd - y), tile.nz);
        y = rowEnd;
        ilSmartImage::ExpandStoredAhead(images.data(), int(images.size()), band);
        // The lowest child is copied, those above laid over it.
        for (int k = from; k < to; ++k) {
            const ilTile piece(band, drawn[k].bounds);
            // Where the lowest child has no pixels (its bounds shrank since
            // the band was last drawn) the band holds nothing beneath.
            if (k == 0 && !(piece == band)) {
                ops.blend_func(CompositorPaintOps::BlendFactor(1), CompositorPaintOps::BlendFactor(0));
                ops.tile_fill(band, 0, nullptr);
            }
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

bool CompositeNode::compositeOverKept(CompositorPaintOps& ops, const ilTileManager& tiles,
                                      const kr::vector<Drawn>& drawn)
{
    if (!keepsCompositesRef())
        return false;
    const int n = drawn.size();
    // Which children the change reaches, each with the pages it damaged.
    int damaged = 0, single = -1;
    std::unordered_set<uint64_t> reached;
    std::vector<ilTileManager> damage(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        drawn[i].node->evaluateTileSize(damage[size_t(i)], false);
        if (damage[size_t(i)].isEmpty())
            continue;
        ++damaged;
        single = i;
        keptPagesOf(damage[size_t(i)], reached);
    }
    bool ownDamaged = false;
    if (Image* own = m_mode == eEffected && m_item ? m_item->getOutputImage() : nullptr) {
        ownDamaged = !own->getExpandedDamageTile().isEmpty();
        keptPagesOf(own->getExpandedDamageTile(), reached);
    }
    // The child the composite lies under: the one changed alone, all of
    // them when the node's own layer changed alone, else the one kept
    // before while it is still drawn.
    int over = -1;
    if (damaged == 1)
        over = single;
    else if (damaged == 0 && ownDamaged)
        over = n;
    else if (m_kept)
        for (int i = 0; i < n && over < 0; ++i)
            if (drawn[i].node == m_kept->over)
                over = i;
    if (damaged > 1 && m_kept && !m_kept->over)
        over = n;
    if (over < kKeptFrom) {
        // A change that reached no child here leaves what was kept.
        if (damaged > 0 || ownDamaged)
            m_kept.reset();
        return false;
    }
    kr::vector<const ilSmartImage*> under;
    std::vector<ilTile> bounds;
    for (int i = 0; i < over; ++i) {
        under.push_back(drawn[i].image);
        bounds.push_back(drawn[i].bounds);
    }
    // Bounds grown or shrunk without damage (an image whose bounds lagged
    // its pixels) leave the kept pages short of what the images hold now.
    const auto sameBounds = [&] {
        for (size_t i = 0; i < bounds.size(); ++i) {
            const ilTile& a = bounds[i];
            const ilTile& b = m_kept->bounds[i];
            if (a.x != b.x || a.y != b.y || a.nx != b.nx || a.ny != b.ny)
                return false;
        }
        return true;
    };
    const CompositeNode* overNode = over < n ? drawn[over].node : nullptr;
    if (!m_kept || m_kept->over != overNode || !(m_kept->under == under) || !sameBounds()) {
        m_kept = std::make_unique<KeptBelow>();
        m_kept->over = overNode;
        m_kept->under = under;
        m_kept->bounds = bounds;
        m_kept->image = new ilSmartImage();
    }
    // Pages a child beneath changed, and pages drawn for no child's change
    // (the area itself moved): made again.
    std::unordered_set<uint64_t> stale;
    for (int i = 0; i < over; ++i)
        keptPagesOf(damage[size_t(i)], stale);
    std::unordered_set<uint64_t> area;
    keptPagesOf(tiles, area);
    for (uint64_t page : area)
        if (!reached.count(page))
            stale.insert(page);
    for (uint64_t page : stale)
        m_kept->pages.erase(page);
    // The pages the area needs and the kept picture lacks, made as the
    // children below are drawn: the first copied, the rest laid over it.
    const ilTile& first = drawn[0].bounds;
    kr::vector<ilTile> made;
    for (const ilTile& t : tiles.getTiles()) {
        if (!nonEmpty(t) || !inside(t, first))
            continue;
        const uint64_t key = keptPageKey(t.x, t.y);
        if (m_kept->pages.count(key))
            continue;
        const ilPageOrigin o = ilPageTileManager::findPageOrigin(t.x, t.y);
        made.push_back(ilTile(ilTile(o.x, o.y, 0, kKeptPage, kKeptPage, 1), first));
        m_kept->pages.insert(key);
    }
    // A child below that is a composite of its own (a folder, a masked or
    // blended layer) holds its picture only where it was drawn, and it was
    // drawn for this area alone: it is drawn over the whole of the pages
    // first, so that no page keeps what it has not drawn yet.
    if (!made.empty()) {
        const ilTileManager whole(made);
        ilPageTileManager wholePages;
        wholePages.init(whole);
        for (int i = 0; i < over; ++i)
            if (drawn[i].node->getCacheKind() != eLayer)
                drawn[i].node->evaluateImage(nullptr, ops, whole, wholePages);
        CompositorPaintOps::PushImage push(ops, m_kept->image.get());
        for (const ilTile& piece : made)
            layChildren(ops, piece, drawn, 0, over);
    }
    // Each tile: the kept picture, then the changed child and those above
    // it; a tile the lowest child does not cover is drawn child by child.
    ops.addTilesCopied();
    for (int k = over; k < n; ++k)
        ops.addTilesBlended();
    for (const ilTile& t : tiles.getTiles()) {
        if (!nonEmpty(t))
            continue;
        const bool kept = inside(t, first);
        if (kept) {
            ops.blend_func(CompositorPaintOps::BlendFactor(1), CompositorPaintOps::BlendFactor(0));
            ops.tile_copy(t, m_kept->image.get(), nullptr);
        }
        layChildren(ops, t, drawn, kept ? over : 0, n);
    }
    return true;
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

bool BlendOptimizer::setKeepsComposites(bool on)
{
    const bool was = keepsCompositesRef();
    keepsCompositesRef() = on;
    return was;
}

void BlendOptimizer::releaseKeptBelow()
{
    if (m_root)
        m_root->releaseKeptBelow();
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
