#include "AddIns/Illustration/Exchange/DocumentLayerTree.h"

#include <algorithm>
#include <cstring>

#include "AddIns/Illustration/DocumentModel/BackgroundLayer.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroup.h"
#include "AddIns/Illustration/DocumentModel/Layer.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/ScreenspaceDimensions.h"
#include "AddIns/Illustration/GraphOperators/LayerProcessingOperator.h"
#include "Kernel/DataModel/Group.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

epKernel::Instance* instanceOf(LayerNodeRef node) { return static_cast<epKernel::Instance*>(node); }

// The page's paper, read whole: an opened page's items have only their
// summary until first used, and a change made to a summary is lost when
// the item loads.
LayerGroupItem* loadedPaper(epKernel::Document* document)
{
    epKernel::Instance* bg = illustrationBackgroundInstance(document);
    LayerGroupItem* item = bg ? LayerGroupItem::getLayerGroupItem(bg) : nullptr;
    if (item && item->getLoadStatus() == epKernel::Group::eSummaryOnly && item->getDocument())
        item->getDocument()->load(item);
    return item;
}

// The paper of a page made without one: it is shown on white, and its
// files keep that white as their paper.
char documentTreeWhitePaper = 0;
LayerNodeRef whitePaperNode() { return &documentTreeWhitePaper; }

}  // namespace

bool rasterFromImage(ilImage* image, LayerRaster& out)
{
    if (!image || image->getCsize() != 4 || image->getDataType() != ilTypeUChar)
        return false;
    ilTile box = image->getSize().x > 0 ? ilTile(0, 0, image->getXsize(), image->getYsize()) : ilTile();
    if (ilWQMImage* paged = dynamic_cast<ilWQMImage*>(image))
        box = paged->getBounds();
    out.resize(box.x, box.y, box.nx, box.ny);
    const ilPixel& fill = image->getFill();
    for (int k = 0; k < 4; ++k)
        out.fill[k] = uint8_t(fill.getElem(k));
    if (out.width > 0 && out.height > 0)
        image->getTile3D(box.x, box.y, 0, box.nx, box.ny, 1, out.pixels.data());
    return true;
}

void paintRaster(Image& paint, const LayerRaster& image)
{
    paint.transactWQMImage();
    const ilPixel fill(ilTypeUChar, 4, image.fill);
    kr::TempReference<ilSmartImage> src(new ilSmartImage(fill));
    if (image.width > 0 && image.height > 0)
        src->setTile3D(image.x, image.y, 0, image.width, image.height, 1, const_cast<uint8_t*>(image.pixels.data()));
    // The source is read where the raster sits, not from its origin.
    const ilTile tile(image.x, image.y, 0, image.width, image.height, 1);
    paint.copyImageFrom(kr::TempReference<ilWQMImage>(src.get()), tile, image.x, image.y);
    ilTileManager damage;
    damage.setTile(tile);
    paint.addDamageTile(damage);
}

DocumentLayerTree::DocumentLayerTree(epKernel::Document* document, LayerGroup* root)
    : m_document(document), m_root(root ? root : illustrationRootLayerGroup(document))
{
    int w = 0, h = 0;
    if (m_root && illustrationCanvasSize(*m_root, w, h)) {
        m_width = w;
        m_height = h;
    }
}

LayerGroup* DocumentLayerTree::groupOf(LayerNodeRef folder) const
{
    return folder ? LayerGroup::getLayerGroup(instanceOf(folder)) : m_root;
}

std::vector<LayerTreeSource::Child> DocumentLayerTree::children(LayerNodeRef folder) const
{
    std::vector<Child> out;
    LayerGroup* g = groupOf(folder);
    if (!g)
        return out;
    for (epKernel::Instance* i : g->getChildren(false, false)) {
        Child c;
        c.node = i;
        c.folder = LayerGroup::getLayerGroup(i) != nullptr;
        readLayerItemInfo(i, c.info);
        out.push_back(c);
    }
    return out;
}

bool DocumentLayerTree::background(Child& out) const
{
    // A hidden paper is no part of the picture: a page opened from a file
    // without one keeps its paper hidden, and its files stay without one.
    epKernel::Instance* bg = illustrationBackgroundInstance(m_document);
    if (!bg && illustrationRootLayerGroup(m_document)) {
        out.node = whitePaperNode();
        out.folder = false;
        out.info = LayerItemInfo();
        // Under the name a paper of the page's own has, which an opened
        // file's paper keeps: the same name however often it goes round.
        initBackgroundLayerDisplayName();
        out.info.name = backgroundLayerDisplayName();
        return true;
    }
    LayerGroupItem* item = loadedPaper(m_document);
    if (!item || !item->getVisibility())
        return false;
    out.node = bg;
    out.folder = false;
    readLayerItemInfo(bg, out.info);
    return true;
}

bool DocumentLayerTree::render(LayerNodeRef node, LayerRaster& out)
{
    if (node == whitePaperNode()) {
        out.resize(0, 0, m_width, m_height);
        std::fill(out.pixels.begin(), out.pixels.end(), uint8_t(255));
        return true;
    }
    epKernel::Instance* i = instanceOf(node);
    if (LayerGroup::getLayerGroup(i)) {
        // A folder renders transparent: its layers are written on their own.
        out.resize(0, 0, m_width, m_height);
        return true;
    }
    // The paper of one colour is that colour over the canvas, before the
    // background's own opacity (the formats keep that apart).
    if (BackgroundLayer* bg = BackgroundLayer::getBackgroundLayer(i); bg && bg->getTextureType() == 0) {
        const uint32_t c = bg->getBackgroundColor();
        uint8_t px[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)};
        premultiplyPixels(px, 1);
        out.resize(0, 0, m_width, m_height);
        for (size_t k = 0; k < out.pixels.size(); k += 4)
            std::memcpy(out.pixels.data() + k, px, 4);
        return true;
    }
    LayerGroupItem* item = LayerGroupItem::getLayerGroupItem(i);
    // A layer of an opened file that no view has shown yet has only its
    // summary: its pixels and operators are read on first use.
    if (item && item->getLoadStatus() == epKernel::Group::eSummaryOnly && item->getDocument())
        item->getDocument()->load(item);
    Image* img = item ? item->getEffectOutputImg() : nullptr;
    LayerProcessingOperator* last = item ? item->getLastOperatorInChain() : nullptr;
    if (!img || !last)
        return false;
    // The chain computes only what the view asks of it: ask for the whole
    // canvas at full size, and give the view its own area back afterwards.
    const IntRect viewRect = last->getOutputImageRect();
    const double viewZoom = last->getOutputImageZoomFactor();
    last->setOutputImageRectAndZoomFactor(IntRect{0, 0, m_width, m_height}, 1.0);
    item->forceImmediateRender(true, true);
    kr::TempReference<ilWQMImage> pixels = img->getWQMImage(false);
    const bool read = rasterFromImage(pixels.get(), out);
    last->setOutputImageRectAndZoomFactor(viewRect, viewZoom);
    return read;
}

bool DocumentLayerTree::composite(LayerRaster& out)
{
    // What the view shows, the paper it draws included.
    kr::Reference<Image> img = illustrationFlatPicture(m_document);
    if (img.isNull())
        return false;
    kr::TempReference<ilWQMImage> pixels = img->getWQMImage(false);
    LayerRaster box;
    if (!rasterFromImage(pixels.get(), box))
        return false;
    out.resize(0, 0, m_width, m_height);
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            std::memcpy(out.row(y) + size_t(x) * 4, box.at(x, y), 4);
    return true;
}

LayerNodeRef DocumentLayerTree::createPaintLayer(LayerNodeRef folder, const LayerItemInfo& info,
                                                 const LayerRaster& image, bool centre)
{
    LayerGroup* g = groupOf(folder);
    epKernel::Instance* made = g ? g->createPaintLayer(info.order, 1) : nullptr;
    LayerGroupItem* item = made ? LayerGroupItem::getLayerGroupItem(made) : nullptr;
    if (!item)
        return nullptr;
    if (Image* paint = paintLayerImage(item)) {
        LayerRaster placed = image;
        if (centre) {
            placed.x = (m_width - image.width) / 2;
            placed.y = (m_height - image.height) / 2;
        }
        paintRaster(*paint, placed);
    }
    applyLayerItemInfo(*item, info);
    return made;
}

LayerNodeRef DocumentLayerTree::createFolder(LayerNodeRef folder, const LayerItemInfo& info)
{
    LayerGroup* g = groupOf(folder);
    return g ? createLayerFolderFromInfo(*g, info) : nullptr;
}

bool DocumentLayerTree::takeBackground(const LayerItemInfo& info, const LayerRaster& image)
{
    epKernel::Instance* bg = m_takesBackground && loadedPaper(m_document) ? illustrationBackgroundInstance(m_document)
                                                                           : nullptr;
    BackgroundLayer* layer = bg ? BackgroundLayer::getBackgroundLayer(bg) : nullptr;
    if (!layer || m_width < 1 || m_height < 1)
        return false;
    // One colour over the whole canvas, or no background to give back.
    const uint8_t* first = image.at(0, 0);
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            if (std::memcmp(image.at(x, y), first, 4) != 0)
                return false;
    if (first[3] == 0)
        return false;
    uint8_t straight[4] = {first[0], first[1], first[2], first[3]};
    unpremultiplyPixels(straight, 1);
    layer->setBackgroundColor(uint32_t(straight[0]) | (uint32_t(straight[1]) << 8) | (uint32_t(straight[2]) << 16) |
                              (uint32_t(straight[3]) << 24));
    layer->setVisibility(info.visible);
    layer->setOpacity(info.opacity);
    layer->setLockState(info.locked);
    m_tookBackground = true;
    return true;
}

bool DocumentLayerTree::hidePaperUnlessTaken()
{
    if (m_tookBackground)
        return false;
    LayerGroupItem* item = loadedPaper(m_document);
    if (!item)
        return false;
    item->setVisibility(false);
    return true;
}

int32_t DocumentLayerTree::orderOf(LayerNodeRef folder, LayerNodeRef item) const
{
    LayerGroup* g = groupOf(folder);
    return g ? g->getOrderValue(instanceOf(item)) : -1;
}

}  // namespace epIllustration
