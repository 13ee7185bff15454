/*
 * Makes and recognises the pixel storage of an image entity that is always one tiled image of the
 * canvas's size. The createWQMImage overloads all end in the one taking a fill, which asks
 * getDocSize for the size, so that method alone decides how large a new image is.
 */
#include "AddIns/Illustration/DocumentModel/TiledImage.h"

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"

namespace epIllustration {

namespace {

kr::Reference<epKernel::EntityType>& tiledTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

}  // namespace

// Only the entity's own data is stored: the type has no member schema.
bool TiledImage::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<TiledImage> creator;
    return epDC::dcRegisterEntityType(tiledTypeRef(), "TiledImage", addIn, "Entity", &creator);
}

const epKernel::EntityType& TiledImage::type()
{
    // Before registration there is no type of its own to return, so the plain entity type is
    // answered instead of dereferencing null.
    return tiledTypeRef().isNull() ? *Entity::type() : *tiledTypeRef();
}

const epKernel::EntityType& TiledImage::getType() const { return type(); }

TiledImage* TiledImage::getAsTiledImage(Entity* entity) { return dynamic_cast<TiledImage*>(entity); }

kr::Reference<TiledImage> TiledImage::create(epKernel::Group* owner, int flags)
{
    // The null test must come first, as isAllowed needs the registered type; without an owner
    // neither check applies.
    if (owner && (tiledTypeRef().isNull() || !owner->isAllowed(*tiledTypeRef())))
        return kr::Reference<TiledImage>();
    return epDC::dcCreateMember<TiledImage>(owner, flags);
}

kr::Reference<epKernel::Entity> TiledImage::createEntity(epKernel::Group* owner, int flags)
{
    return kr::Reference<epKernel::Entity>(create(owner, flags).get());
}

TiledImage::~TiledImage() = default;

ilSize TiledImage::getDocSize()
{
    int sizeX = 0, sizeY = 0;
    if (!illustrationCanvasSize(*this, sizeX, sizeY)) {
        // Outside an illustration the page has a new canvas's size.
        sizeX = Canvas::kDefaultSizeX;
        sizeY = Canvas::kDefaultSizeY;
    }
    return ilSize(sizeX, sizeY, 1, 4);
}

kr::TempReference<ilWQMImage> TiledImage::createWQMImage(kr::TempReference<ilWQMImage> source)
{
    kr::TempReference<ilWQMImage> made = createWQMImage();
    if (!source.isNull()) {
        const ilSize size = getDocSize();
        // Both origins are (0, 0, 0): on an 800 by 600 canvas, source pixels from column 800 or
        // row 600 on are left behind. The size must be the one the new image was made with.
        made->copyTile3D(0, 0, 0, size.x, size.y, 1, source.get(), 0, 0, 0, nullptr, 1);
    }
    return made;
}

kr::TempReference<ilWQMImage> TiledImage::createWQMImage(ilPixel fill)
{
    // The canvas size is read at this moment; an image already made does not follow a later
    // change.
    return kr::TempReference<ilWQMImage>(new ilKRTiledImage(getDocSize(), fill));
}

kr::TempReference<ilWQMImage> TiledImage::createWQMImage() { return createWQMImage(ilPixel(NullPixel)); }

bool TiledImage::isValidImageType(kr::TempReference<ilWQMImage> image)
{
    return ilKRTiledImage::as_ilKRTiledImage(image.get()) != nullptr;
}

}  // namespace epIllustration
