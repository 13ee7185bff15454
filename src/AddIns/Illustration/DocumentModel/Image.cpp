#include "AddIns/Illustration/DocumentModel/Image.h"

#include <utility>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& imageTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

const ilPixel& emptyPixelFor(int channels) { return channels == 1 ? NullMaskPixel : NullPixel; }

// A new image of the source's kind holding the source's pixels: memory
// and tiled images are read from the source, paged images share its pages.
ilWQMImage* imageLike(ilWQMImage* source)
{
    // A tiled image's own copy would share its tiles, so that an undo
    // record would change along with the live pixels.
    if (ilKRTiledImage::as_ilKRTiledImage(source))
        return new ilKRTiledImage(source, source->getBounds());
    if (ilMemoryImg::As_ilMemoryImg(source))
        return new ilMemoryImg(source, 0);
    if (ilSmartImage::As_ilSmartImage(source))
        return new ilSmartImage(source);
    return nullptr;
}

void copyBounds(ilWQMImage* source, ilWQMImage* target)
{
    const ilTile b = source->getBounds();
    if (b.nx > 0 && b.ny > 0)
        target->copyTile3D(b.x, b.y, 0, b.nx, b.ny, 1, source, b.x, b.y, 0, nullptr, 1);
}

struct SuppressEntityTxn {
    SuppressEntityTxn() { epKernel::TxnHelper::instance().suppressEntityTxn(0); }
    ~SuppressEntityTxn() { epKernel::TxnHelper::instance().unsuppressEntityTxn(0); }
};

}  // namespace

// ---- undo of pixels ---------------------------------------------------------------------

void setImageData(kr::TempReference<ilWQMImage>& source, kr::TempReference<ilWQMImage>& target)
{
    if (source.isNull())
        return;
    const bool memory = ilMemoryImg::As_ilMemoryImg(source.get()) != nullptr;
    if (target.isNull()) {
        target = imageLike(source.get());
        if (target.isNull())
            return;
    } else if (memory) {
        target->setSize(source->getSize());
    }
    if (source->getCsize() == target->getCsize()) {
        const ilTile tb = target->getBounds();
        const ilPixel& fill = emptyPixelFor(target->getCsize());
        if (tb.nx > 0 && tb.ny > 0)
            target->fillTile(tb.x, tb.y, tb.nx, tb.ny, fill.elems());
        copyBounds(source.get(), target.get());
        return;
    }
    kr::TempReference<ilWQMImage> fresh(imageLike(source.get()));
    if (fresh.isNull())
        return;
    copyBounds(source.get(), fresh.get());
    target = std::move(fresh);
}

void swapImageData(kr::TempReference<ilWQMImage>& snapshot, kr::TempReference<ilWQMImage>& live)
{
    kr::TempReference<ilWQMImage> scratch;
    if (!live.isNull())
        scratch = imageLike(live.get());
    else if (!snapshot.isNull())
        scratch = imageLike(snapshot.get());
    if (scratch.isNull())
        return;
    if (!live.isNull() && !snapshot.isNull()) {
        setImageData(live, scratch);
        setImageData(snapshot, live);
        setImageData(scratch, snapshot);
    } else if (!live.isNull()) {
        setImageData(live, scratch);
        snapshot = scratch;
        live.release();
    } else {
        setImageData(snapshot, scratch);
        live = scratch;
        snapshot.release();
    }
}

kr::Reference<epKernel::ITxnState> Image::ImageTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new ImageTxnState());
}

Image::ImageTxnState::ImageTxnState() : m_pixel(ilTypeUndefined, 0) {}

Image::ImageTxnState::~ImageTxnState() = default;

bool Image::ImageTxnState::cache(void* object, ETxnStateType type)
{
    if (!EntityTxnState::cache(object, type))
        return false;
    auto* image = static_cast<Image*>(static_cast<epKernel::TransactedObject*>(object));
    m_pixel = image->m_pixel;
    setImageData(image->m_image, m_snapshot);
    return true;
}

bool Image::ImageTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!EntityTxnState::restore(object, status, type))
        return false;
    auto* image = static_cast<Image*>(static_cast<epKernel::TransactedObject*>(object));
    std::swap(m_pixel, image->m_pixel);
    swapImageData(m_snapshot, image->m_image);
    image->txnModify();
    return true;
}

// ---- type and creation ------------------------------------------------------------------

bool Image::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<Image> creator;
    return epDC::dcRegisterEntityType(imageTypeRef(), "Image", addIn, "Entity", &creator);
}

const epKernel::EntityType& Image::type()
{
    return imageTypeRef().isNull() ? *Entity::type() : *imageTypeRef();
}

const epKernel::EntityType& Image::getType() const { return type(); }

Image* Image::getAsImage(Entity* entity) { return dynamic_cast<Image*>(entity); }

kr::Reference<Image> Image::create(epKernel::Group* owner, int flags)
{
    if (owner && (imageTypeRef().isNull() || !owner->isAllowed(*imageTypeRef())))
        return kr::Reference<Image>();
    return epDC::dcCreateMember<Image>(owner, flags);
}

kr::Reference<epKernel::Entity> Image::createEntity(epKernel::Group* owner, int flags)
{
    return kr::Reference<epKernel::Entity>(create(owner, flags).get());
}

Image::Image() : m_pixel(NullPixel)
{
    m_receiver.owner = this;
    defineTxnStateCreator(&ImageTxnState::create);
}

// Read images learn their empty pixel from the file.
Image::Image(epKernel::IPFContext& context) : Entity(context), m_pixel(ilTypeUndefined, 0)
{
    m_receiver.owner = this;
    defineTxnStateCreator(&ImageTxnState::create);
}

Image::~Image() = default;

// ---- entity overrides -------------------------------------------------------------------

void Image::transact(int kind)
{
    if (epKernel::TxnHelper::instance().isEntityTxnSuppressed(0))
        return;
    Entity::transact(kind);
}

void Image::txnDestroy() { Entity::txnDestroy(); }

void Image::txnModify()
{
    int sizeX = 0, sizeY = 0;
    if (canDoModification(true) && !m_image.isNull() && illustrationCanvasSize(*this, sizeX, sizeY)) {
        const ilTileManager canvas(ilTile(0, 0, 0, sizeX, sizeY, 1));
        if (!m_proxy.isNull())
            refreshProxyImage(canvas);
        addDamageTile(canvas);
    }
    Entity::txnModify();
}

void Image::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    auto* source = dynamic_cast<Image*>(context.getSource());
    if (!source)
        return;
    setProxyMode(source->m_proxyMode);
    setPixel(source->m_pixel);
    if (!source->m_image.isNull()) {
        ilWQMImage* from = source->m_image.get();
        const ilTile b = from->getBounds();
        if (!m_image.isNull() || !ilMemoryImg::As_ilMemoryImg(from)) {
            copyImageFrom(source->m_image, b, b.x, b.y);
        } else {
            m_image = new ilMemoryImg(from->getSize(), from->getDataType(), from->getOrder());
            if (b.nx > 0 && b.ny > 0)
                m_image->copyTile3D(b.x, b.y, 0, b.nx, b.ny, 1, from, b.x, b.y, 0, nullptr, 1);
        }
        ilSmartImage* mine = ilSmartImage::As_ilSmartImage(m_image.get());
        ilSmartImage* theirs = ilSmartImage::As_ilSmartImage(from);
        if (mine && theirs) {
            mine->EnableForcedBounds(theirs->IsForcedBounds());
            if (theirs->IsForcedBounds())
                mine->SetForcedBounds(b);
        }
    }
    m_needPersist = source->m_needPersist;
    m_proxy = source->m_proxy;
}

kr::Reference<epKernel::Entity> Image::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<Image>(context, epDC::dcCloneOwner(context), imageTypeRef().get());
}

kr::Reference<Image> Image::clone(epKernel::Group* owner)
{
    if (!owner)
        owner = getMembership();
    kr::Reference<Image> copy = create(owner, 6);
    if (!copy.isNull())
        copy->shareImageWith(this);
    return copy;
}

// ---- pixels -----------------------------------------------------------------------------

void Image::setNumChannel(int n)
{
    if (n == m_pixel.nc())
        return;
    transact(1);
    setPixel(n == 1 ? NullMaskPixel : NullPixel);
    if (m_image.isNull())
        return;
    const ilTile bounds = m_image->getBounds();
    setWQMImage(createWQMImage(m_pixel), false);
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(getWQMImage(false).get());
    if (smart && bounds.nx > 0 && bounds.ny > 0) {
        const bool wasForced = smart->IsForcedBounds();
        smart->EnableForcedBounds(1);
        smart->SetForcedBounds(bounds);
        smart->EnableForcedBounds(wasForced);
    }
}

kr::TempReference<ilWQMImage> Image::getWQMImage(bool forceReal)
{
    if (!m_proxyMode || forceReal) {
        if (m_image.isNull())
            setWQMImage(createWQMImage(m_pixel), false);
        return m_image;
    }
    if (m_proxy.isNull())
        setWQMImage(createWQMImage(m_image), true);
    return m_proxy;
}

void Image::setWQMImage(kr::TempReference<ilWQMImage> image, bool asProxy)
{
    if (asProxy)
        m_proxy = std::move(image);
    else
        _setImageOnly(std::move(image));
    modified(eAppearance);
}

void Image::_setImageOnly(kr::TempReference<ilWQMImage> image)
{
    if (image.get() == m_image.get())
        return;
    transact(1);
    m_image = std::move(image);
    txnModify();
}

kr::TempReference<ilWQMImage> Image::createWQMImage(kr::TempReference<ilWQMImage> source)
{
    return kr::TempReference<ilWQMImage>(new ilSmartImage(source.get()));
}

kr::TempReference<ilWQMImage> Image::createWQMImage(ilPixel fill)
{
    return kr::TempReference<ilWQMImage>(new ilSmartImage(fill));
}

kr::TempReference<ilWQMImage> Image::createWQMImage()
{
    return createWQMImage(ilPixel(m_pixel.nc() == 1 ? NullMaskPixel : NullPixel));
}

bool Image::isValidImageType(kr::TempReference<ilWQMImage>) { return true; }

int Image::getWidth() { return getWQMImage(false)->getWidth(); }

int Image::getHeight() { return getWQMImage(false)->getHeight(); }

int Image::getNumChannel() { return getWQMImage(false)->getCsize(); }

void Image::setPixel(const ilPixel& pixel)
{
    if (pixel == m_pixel)
        return;
    transact(1);
    m_pixel = pixel;
    txnModify();
}

void Image::setProxyMode(bool on)
{
    if (on == m_proxyMode)
        return;
    m_proxyMode = on;
    txnModify();
}

void Image::transactWQMImage()
{
    if (!m_image.isNull())
        transact(1);
}

void Image::copyImageTo(PaintOps* painter, const ilTile& tile)
{
    kr::TempReference<ilWQMImage> image = getWQMImage(false);
    if (painter && !image.isNull())
        painter->tile_copy(tile, kr::TempReference<ilImage>(image.get()), nullptr);
}

void Image::copyImageFrom(kr::TempReference<ilWQMImage> source, const ilTile& tile, int x, int y)
{
    if (m_image.isNull())
        setWQMImage(createWQMImage(), false);
    kr::TempReference<ilWQMImage> target = getWQMImage(false);
    if (source.isNull() || target.get() == source.get())
        return;
    target->copyTile3D(tile.x, tile.y, 0, tile.nx, tile.ny, 1, source.get(), x, y, 0, nullptr, 1);
}

void Image::clearImage(const ilTile* tile)
{
    kr::TempReference<ilWQMImage> image = getWQMImage(false);
    if (image.isNull())
        return;
    const ilTile t = tile ? *tile : image->getBounds();
    const ilPixel fill = image->getFill();
    image->fillTile(t.x, t.y, t.nx, t.ny, fill.elems());
    modified(eAppearance);
}

void Image::clearImage(const ilTileManager* tiles)
{
    kr::TempReference<ilWQMImage> image = getWQMImage(false);
    if (image.isNull() || !tiles)
        return;
    const ilPixel fill = image->getFill();
    for (const ilTile& t : tiles->getTiles())
        image->fillTile(t.x, t.y, t.nx, t.ny, fill.elems());
    modified(eAppearance);
}

void Image::clearImage()
{
    kr::TempReference<ilWQMImage> image = getWQMImage(false);
    if (image.isNull())
        return;
    const ilTile bounds = image->getBounds();
    clearImage(&bounds);
    addDamageTile(ilTileManager(bounds));
}

void Image::newImage()
{
    if (getWQMImage(false).isNull())
        return;
    setWQMImage(createWQMImage(m_pixel), false);
    resetDamageTile();
}

void Image::save(const krString::IString& path)
{
    kr::TempReference<ilWQMImage> image = getWQMImage(false);
    (void)imageIOWrite(path, image.get());
}

bool Image::importFile(const krString::IString& path)
{
    kr::TempReference<ilWQMImage> file(imageIORead(path));
    if (file.isNull())
        return false;
    transactWQMImage();
    const ilTile tile(0, 0, 0, file->getWidth(), file->getHeight(), 1);
    copyImageFrom(file, tile, 0, 0);
    addDamageTile(ilTileManager(tile));
    return true;
}

void Image::shareWQMImageWith(Image* other, bool asProxy)
{
    if (!other)
        return;
    epKernel::TxnHelper::instance().suppress();
    setWQMImage(other->getWQMImage(false), asProxy);
    epKernel::TxnHelper::instance().unsuppress();
}

void Image::shareImageWith(Image* other)
{
    if (!other)
        return;
    setProxyMode(other->m_proxyMode);
    setPixel(other->m_pixel);
    _setImageOnly(other->m_image);
}

void Image::refreshProxyImage()
{
    if (!m_image.isNull())
        m_proxy = createWQMImage(m_image);
}

void Image::refreshProxyImage(const ilTileManager& tiles)
{
    if (m_proxy.isNull()) {
        refreshProxyImage();
        return;
    }
    if (m_image.isNull())
        return;
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(m_proxy.get()), 1));
        painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
        for (const ilTile& t : tiles.getTiles())
            painter->tile_copy(t, kr::TempReference<ilImage>(m_image.get()), nullptr);
    }
    addDamageTile(tiles);
}

// ---- damage -----------------------------------------------------------------------------

void Image::addDamageTile(const ilTileManager& tiles)
{
    if (tiles.isEmpty())
        return;
    m_expanded.appendTile(tiles);
    m_viewable.appendTile(tiles);
    modified(eAppearance);
    modifiedSharedDamageTile();
}

void Image::addDamageTile(const ilTileManager& viewable, const ilTileManager& expanded)
{
    if (viewable.isEmpty() && expanded.isEmpty())
        return;
    m_viewable.appendTile(viewable);
    m_expanded.appendTile(expanded);
    modified(eAppearance);
    modifiedSharedDamageTile();
}

void Image::addDamageTile()
{
    addDamageTile(ilTileManager(getWQMImage(false)->getBounds()));
}

bool Image::isDamaged() const { return !m_viewable.isEmpty() || !m_expanded.isEmpty(); }

void Image::resetDamageTile()
{
    if (!isDamaged())
        return;
    m_viewable.reset();
    m_expanded.reset();
}

void Image::modifiedSharedDamageTile()
{
    m_expandedShared.emit(this, m_expanded);
    m_viewableShared.emit(this, m_viewable);
}

void Image::shareDamageTileWith(Image* other)
{
    if (!other || other == this)
        return;
    SuppressEntityTxn suppress;
    m_viewable = other->m_viewable;
    m_viewableShared.connect(&other->m_receiver, &DamageReceiver::viewable);
    other->m_viewableShared.connect(&m_receiver, &DamageReceiver::viewable);
    m_expanded = other->m_expanded;
    m_expandedShared.connect(&other->m_receiver, &DamageReceiver::expanded);
    other->m_expandedShared.connect(&m_receiver, &DamageReceiver::expanded);
}

void Image::onViewableSharedDamageTileModified(Image* sender, ilTileManager& tiles)
{
    SuppressEntityTxn suppress;
    // Cut the way back so that the list does not return to its sender.
    if (sender)
        m_viewableShared.disconnect(&sender->m_receiver);
    m_viewable = tiles;
    m_viewableShared.emit(this, m_viewable);
    modified(eAppearance);
    if (sender)
        m_viewableShared.connect(&sender->m_receiver, &DamageReceiver::viewable);
}

void Image::onExpandedSharedDamageTileModified(Image* sender, ilTileManager& tiles)
{
    SuppressEntityTxn suppress;
    if (sender)
        m_expandedShared.disconnect(&sender->m_receiver);
    m_expanded = tiles;
    m_expandedShared.emit(this, m_expanded);
    if (sender)
        m_expandedShared.connect(&sender->m_receiver, &DamageReceiver::expanded);
}

}  // namespace epIllustration
