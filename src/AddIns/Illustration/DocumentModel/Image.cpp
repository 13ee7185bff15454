/*
 * Keeps an image entity's pixels together with their undo records, their stored form in the
 * document file and the areas waiting to be repainted. Pixels live in m_image, m_proxy is a second
 * image used in proxy mode, and m_ilImageProxy stands for the pixels in the file, which load on
 * first access. Replacing the pixel object goes through _setImageOnly, which opens the undo
 * record, marks the stored form dirty and sends the notice. Code that paints in place has to call
 * transact before the change and addDamageTile after it, as that call also marks the pixels for
 * saving. Damage is two tile lists that count as one until they differ, and linked images pass
 * theirs on through signals.
 */
#include "AddIns/Illustration/DocumentModel/Image.h"

#include <utility>

#include <cstdio>

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/BrushesAndPresets/StoredImageTypes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/ImageProxy.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFObjectProxy.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

namespace {

// Null until registerType fills it. Before that, type() answers with the plain entity type and
// create() refuses any owner.
kr::Reference<epKernel::EntityType>& imageTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// Chosen by channel count alone: 1 gives NullMaskPixel, while 3 or 4 gives NullPixel.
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
    // Other kinds give null. The callers test for that and leave their images as they were.
    return nullptr;
}

// Copies at equal coordinates: bounds starting at x 64 land at x 64 in the target, not at its
// origin. Empty bounds copy nothing.
void copyBounds(ilWQMImage* source, ilWQMImage* target)
{
    const ilTile b = source->getBounds();
    if (b.nx > 0 && b.ny > 0)
        target->copyTile3D(b.x, b.y, 0, b.nx, b.ny, 1, source, b.x, b.y, 0, nullptr, 1);
}

// While one of these is alive Image::transact returns at once, so changes leave no undo record.
// The destructor lifts the suppression on early returns too.
struct SuppressEntityTxn {
    SuppressEntityTxn() { epKernel::TxnHelper::instance().suppressEntityTxn(0); }
    ~SuppressEntityTxn() { epKernel::TxnHelper::instance().unsuppressEntityTxn(0); }
};

}  // namespace

// ---- undo of pixels ---------------------------------------------------------------------

void setImageData(kr::TempReference<ilWQMImage>& source, kr::TempReference<ilWQMImage>& target)
{
    // A null source does not clear the target; it leaves it as it was.
    if (source.isNull())
        return;
    const bool memory = ilMemoryImg::As_ilMemoryImg(source.get()) != nullptr;
    if (target.isNull()) {
        target = imageLike(source.get());
        if (target.isNull())
            return;
    } else if (memory) {
        // Only a memory source resizes an existing target, and it must do so before the bounds
        // below are read.
        target->setSize(source->getSize());
    }
    // With equal channel counts the target object is kept and written in place, so others holding
    // it see the new pixels.
    if (source->getCsize() == target->getCsize()) {
        const ilTile tb = target->getBounds();
        // Edges are summed in 64 bits, so a large origin plus a width cannot overflow. A source of
        // (0, 0, 100, 100) covers a target of (0, 0, 80, 80) and no fill is needed; a target 120
        // wide is filled first, or its last 20 columns would keep old pixels.
        const ilTile sb = source->getBounds();
        // The copy covers the source's bounds; only target pixels outside
        // them need clearing, and paged copies share whole pages, so a
        // clear under the copy would only cost.
        const bool covered = sb.x <= tb.x && sb.y <= tb.y && int64_t(sb.x) + sb.nx >= int64_t(tb.x) + tb.nx &&
                             int64_t(sb.y) + sb.ny >= int64_t(tb.y) + tb.ny;
        const ilPixel& fill = emptyPixelFor(target->getCsize());
        if (tb.nx > 0 && tb.ny > 0 && !covered)
            target->fillTile(tb.x, tb.y, tb.nx, tb.ny, fill.elems());
        copyBounds(source.get(), target.get());
        return;
    }
    // Different channel counts cannot share an object, so the target is replaced by a new one. It
    // is assigned last, which leaves the old target in place if no copy can be made.
    kr::TempReference<ilWQMImage> fresh(imageLike(source.get()));
    if (fresh.isNull())
        return;
    copyBounds(source.get(), fresh.get());
    target = std::move(fresh);
}

// Exchanges the two sides instead of copying one way, so the record afterwards holds the state
// just left and the next restore goes in the opposite direction.
void swapImageData(kr::TempReference<ilWQMImage>& snapshot, kr::TempReference<ilWQMImage>& live)
{
    // Modelled on the live image where there is one, because the scratch ends up as the record of
    // the live pixels.
    kr::TempReference<ilWQMImage> scratch;
    if (!live.isNull())
        scratch = imageLike(live.get());
    else if (!snapshot.isNull())
        scratch = imageLike(snapshot.get());
    // Also the way out when both sides are null and there is nothing to exchange.
    if (scratch.isNull())
        return;
    if (!live.isNull() && !snapshot.isNull()) {
        // The live object keeps its identity; the record may take the
        // scratch copy as it is.
        setImageData(live, scratch);
        // The live pixels are already in the scratch copy by now; writing the snapshot over them
        // any earlier would lose them.
        setImageData(snapshot, live);
        snapshot = std::move(scratch);
    } else if (!live.isNull()) {
        // The record had no pixels, so the live ones move into it and the live side is let go.
        setImageData(live, scratch);
        snapshot = scratch;
        live.release();
    } else {
        // The opposite case: the image has no pixels now and gets the recorded ones back.
        setImageData(snapshot, scratch);
        live = scratch;
        snapshot.release();
    }
}

namespace {

// The same as swapImageData for two paged images that differ only on the
// given pages: the live image takes the record's pages there whole, shared,
// and its bounds, so that no page elsewhere is read, filled or expanded
// (pages an open left in their stored form stay so).
bool swapPagedImageData(kr::TempReference<ilWQMImage>& snapshot, kr::TempReference<ilWQMImage>& live,
                        const ilTileManager& differing)
{
    ilSmartImage* from = ilSmartImage::As_ilSmartImage(snapshot.get());
    ilSmartImage* to = ilSmartImage::As_ilSmartImage(live.get());
    // A false from here or from the scratch test below comes before any change, so restore can
    // still fall back to swapImageData.
    if (!from || !to || from->getCsize() != to->getCsize())
        return false;
    kr::TempReference<ilWQMImage> scratch(imageLike(live.get()));
    if (scratch.isNull())
        return false;
    // Saves the live state before the loop overwrites its pages.
    setImageData(live, scratch);
    const ilTile bounds = from->getBounds();
    const ilPixel& fill = emptyPixelFor(to->getCsize());
    // Has to agree with the shifts by 7 below, as 128 is 2 to the power of 7.
    constexpr int kPage = 128;
    for (const ilTile& t : differing.getTiles()) {
        if (t.nx <= 0 || t.ny <= 0)
            continue;
        // Rounds down to the start of the page, for negative positions too: 300 gives 256 and -5
        // gives -128, where a division would give 0. A tile at x 300 that is 100 wide then visits
        // the pages at 256 and 384.
        const int64_t x0 = int64_t(t.x) >> 7 << 7, y0 = int64_t(t.y) >> 7 << 7;
        for (int64_t y = y0; y < int64_t(t.y) + t.ny; y += kPage)
            for (int64_t x = x0; x < int64_t(t.x) + t.nx; x += kPage) {
                const int px = int(x), py = int(y);
                const ilTile shown(ilTile(px, py, 0, kPage, kPage, 1), bounds);
                // Outside the record's bounds its pages read as the empty
                // pixel; inside, its page is shared whole.
                if (shown.nx <= 0 || shown.ny <= 0)
                    to->fillTile3D(px, py, 0, kPage, kPage, 1, fill.elems());
                else
                    to->copyTile3D(px, py, 0, kPage, kPage, 1, from, px, py, 0, nullptr, 1);
            }
    }
    // Set after the pages, so the record's bounds stand whatever the page writes did to them.
    to->SetBounds_(bounds, 1);
    // The old snapshot owns the image that the loop reads from, so it may be replaced only once
    // the loop is done.
    snapshot = std::move(scratch);
    return true;
}

}  // namespace

kr::Reference<epKernel::ITxnState> Image::ImageTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new ImageTxnState());
}

// The pixel is undefined until cache() takes the image's own.
Image::ImageTxnState::ImageTxnState() : m_pixel(ilTypeUndefined, 0) {}

Image::ImageTxnState::~ImageTxnState() = default;

bool Image::ImageTxnState::cache(void* object, ETxnStateType type)
{
    if (!EntityTxnState::cache(object, type))
        return false;
    // The untyped pointer is read as a TransactedObject first, so that the second cast can apply
    // the right offset to the derived class.
    auto* image = static_cast<Image*>(static_cast<epKernel::TransactedObject*>(object));
    // The record must hold the stored pixels, not their absence.
    image->_io_getILImage();
    m_pixel = image->m_pixel;
    // Paged pixels are shared page by page, which keeps a record cheap. An image without pixels
    // leaves a new snapshot null, and restoring that takes the pixels away again.
    setImageData(image->m_image, m_snapshot);
    return true;
}

bool Image::ImageTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    // Nothing to restore for this status counts as success, not as failure.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!EntityTxnState::restore(object, status, type))
        return false;
    auto* image = static_cast<Image*>(static_cast<epKernel::TransactedObject*>(object));
    // Pages the record shares with the live pixels are the same pixels:
    // only the others need drawing again.
    ilTileManager changed;
    ilSmartImage* before = m_snapshot.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(m_snapshot.get());
    ilSmartImage* live =
        image->m_image.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(image->m_image.get());
    // The area is trusted only if both sides are paged, their empty pixels agree and the
    // comparison gives an answer. It has to be worked out before the swaps below change both
    // sides.
    const bool known = before && live && m_pixel == image->m_pixel && live->DifferingArea(before, changed);
    // Swapped like the pixels, so that the record can serve the next restore in the other
    // direction.
    std::swap(m_pixel, image->m_pixel);
    if (!known || !swapPagedImageData(m_snapshot, image->m_image, changed))
        swapImageData(m_snapshot, image->m_image);
    // The damage waits for the image's notice after the restore.
    if (!known)
        image->m_restoredState = RestoredWhole;
    else if (image->m_restoredState != RestoredWhole) {
        image->m_restoredState = RestoredArea;
        image->m_restored.appendTile(changed);
    }
    // Comes after the state is set, because txnModify reads it to decide what to damage.
    image->txnModify();
    return true;
}

// ---- type and creation ------------------------------------------------------------------

// The empty pixel, in the value type's own encoding.
class ImagePixelMemberDesc : public epKernel::MemberDescBase {
public:
    ImagePixelMemberDesc()
        : MemberDescBase(krString::CString("m_pixel"), epKernel::Type::getType(names::ilPixelType()), 0,
                         epKernel::kMemberPersistent | epKernel::kMemberTransacted)
    {
    }
    void writeData(epKernel::IPFWriteInterface* out, epKernel::Entity* entity) override
    {
        auto* image = dynamic_cast<Image*>(entity);
        if (const auto* t = dynamic_cast<const epKernel::ValueType*>(m_type); t && out && image)
            t->writeData(out, &image->getPixel());
    }
    void readData(epKernel::IPFReadInterface* in, epKernel::Entity* entity) override
    {
        auto* image = dynamic_cast<Image*>(entity);
        const auto* t = dynamic_cast<const epKernel::ValueType*>(m_type);
        if (!t || !in || !image)
            return;
        ilPixel pixel(ilTypeUndefined, 0);
        t->readData(in, &pixel);
        // The value is read into a local and taken over only if the stream is still good, so a
        // failed read leaves the image's pixel as it was.
        if (in->good())
            image->m_pixel = pixel;
    }
    using MemberDescBase::readData;
};

// The stored pixels, behind the image's object proxy.
class ImageProxyMemberDesc : public epKernel::MemberDescBase {
public:
    // The type differs by schema, and readProxyMember gives it to the proxy it creates, so older
    // files are read with the older pixel type.
    explicit ImageProxyMemberDesc(const epKernel::Type* type)
        : MemberDescBase(krString::CString("m_ilImageProxy"), type, 0,
                         epKernel::kMemberPersistent | epKernel::kMemberTransacted)
    {
    }
    void writeData(epKernel::IPFWriteInterface* out, epKernel::Entity* entity) override
    {
        if (auto* image = dynamic_cast<Image*>(entity); image && out)
            image->writeProxyMember(out);
    }
    void readData(epKernel::IPFReadInterface* in, epKernel::Entity* entity) override
    {
        if (auto* image = dynamic_cast<Image*>(entity); image && in)
            image->readProxyMember(in, m_type);
    }
    using MemberDescBase::readData;
};

namespace {

void registerStoredImageTypes(epKernel::AddIn* addIn)
{
    // Tested on its own, because the pixel type may be registered without the image types below.
    if (!epKernel::Type::getType(names::ilPixelType()))
        ILPixelType::registerType(addIn);
    // One name stands for the whole group: if it is known, the rest is taken as registered and not
    // added twice.
    if (epKernel::Type::getType(krString::intern("ILImageParcel")))
        return;
    ILImageType::registerType(addIn);
    ILImageParcelType::registerType(addIn);
    ILWQMImageType::registerType(addIn);
    ILWQMImageParcelType::registerType(addIn);
    ILMemImageType::registerType(addIn);
    ILMemImageParcelType::registerType(addIn);
    ILWQMImageRefType::registerType(addIn);
    ILSmartImageType::registerType(addIn);
    ILSmartImageParcelType::registerType(addIn);
}

}  // namespace

bool Image::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<Image> creator;
    if (!epDC::dcRegisterEntityType(imageTypeRef(), "Image", addIn, "Entity", &creator))
        return false;
    // Must run before the schemas are built, as their member descriptors look these types up by
    // name.
    registerStoredImageTypes(addIn);
    epKernel::EntityType* t = imageTypeRef().get();
    const int flags = epKernel::kMemberPersistent | epKernel::kMemberTransacted;
    // Schemas 1 and 2 are there for reading older files, and 3 is the one written. A change to
    // what is saved belongs in a new written schema, so that existing files stay readable.
    kr::Reference<epKernel::MemberDescHelper> r1 =
        epKernel::MemberDescHelper::registerEntitySchema(1, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly, t, true);
    r1->addMember(new epKernel::PropRefMemberDesc<ilPixel, Image>("m_pixel", "ILPixel", addIn, 0, &Image::setPixel,
                                                                  flags | epKernel::kMemberObsolete));
    r1->addMember(new ImageProxyMemberDesc(epKernel::Type::getType(krString::intern("ILImage"))));
    kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
        2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaReadOnly, t, false);
    r2->addMember(new ImagePixelMemberDesc());
    kr::Reference<epKernel::MemberDescHelper> r3 =
        epKernel::MemberDescHelper::registerEntitySchema(3, epKernel::eSchemaVersion8, epKernel::eSchemaWritten, t, true);
    r3->addMember(new ImageProxyMemberDesc(epKernel::Type::getType(krString::intern("ILImageParcel"))));
    r3->addMember(new ImagePixelMemberDesc());
    // Paged images compress their pages one by one.
    epKernel::PFProxyObjectWriteHandler::setSelfCompressed(
        epKernel::Type::getType(krString::intern("ILImageParcel")), [](const void* object) {
            return ilSmartImage::As_ilSmartImage(static_cast<ilWQMImage*>(const_cast<void*>(object))) != nullptr;
        });
    return true;
}

const epKernel::EntityType& Image::type()
{
    // The fallback keeps the reference valid when this is called before registration.
    return imageTypeRef().isNull() ? *Entity::type() : *imageTypeRef();
}

const epKernel::EntityType& Image::getType() const { return type(); }

Image* Image::getAsImage(Entity* entity) { return dynamic_cast<Image*>(entity); }

kr::Reference<Image> Image::create(epKernel::Group* owner, int flags)
{
    // An owner must accept the image type, and refuses while that type is unregistered. A null
    // owner skips the test and makes an image outside a group.
    if (owner && (imageTypeRef().isNull() || !owner->isAllowed(*imageTypeRef())))
        return kr::Reference<Image>();
    return epDC::dcCreateMember<Image>(owner, flags);
}

kr::Reference<epKernel::Entity> Image::createEntity(epKernel::Group* owner, int flags)
{
    // The temporary from create() lives to the end of the expression, so the entity stays held
    // while the second reference takes it.
    return kr::Reference<epKernel::Entity>(create(owner, flags).get());
}

Image::Image() : m_pixel(NullPixel)
{
    // Signals connect to these receiver members and not to the image, so each needs the way back
    // to its owner.
    m_receiver.owner = this;
    m_proxyReceiver.owner = this;
    defineTxnStateCreator(&ImageTxnState::create);
}

// Read images learn their empty pixel from the file.
Image::Image(epKernel::IPFContext& context) : Entity(context), m_pixel(ilTypeUndefined, 0)
{
    m_receiver.owner = this;
    m_proxyReceiver.owner = this;
    defineTxnStateCreator(&ImageTxnState::create);
}

Image::~Image()
{
    // The stored-object proxy is reference counted and can outlive the image; a connection left
    // behind would call into a destroyed receiver.
    if (m_ilImageProxy)
        m_ilImageProxy->disconnect(&m_proxyReceiver);
}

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
    // If a condition fails, the restored state is kept and a later notice uses it.
    if (canDoModification(true) && !m_image.isNull() && illustrationCanvasSize(*this, sizeX, sizeY)) {
        const ilTile whole(0, 0, 0, sizeX, sizeY, 1);
        ilTileManager canvas(whole);
        // After a restore of known extent only the changed tiles are damaged, cut to the canvas;
        // any other change damages the whole canvas. On a 1000 by 800 canvas, one changed page at
        // (128, 0) damages 128 by 128 pixels instead of everything.
        if (m_restoredState == RestoredArea) {
            canvas = m_restored;
            canvas.cropTo(whole);
        }
        // Cleared before the damage goes out, so that one restore is counted for one notice.
        m_restoredState = RestoredNone;
        m_restored.reset();
        if (!canvas.isEmpty()) {
            if (!m_proxy.isNull())
                refreshProxyImage(canvas);
            addDamageTile(canvas);
        }
    }
    Entity::txnModify();
}

void Image::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    auto* source = dynamic_cast<Image*>(context.getSource());
    if (!source)
        return;
    // A copy of stored pixels nobody loaded yet needs them now.
    source->_io_getILImage();
    // Mode and empty pixel come before the pixels, since copyImageFrom makes its blank image from
    // the channel count of m_pixel.
    setProxyMode(source->m_proxyMode);
    setPixel(source->m_pixel);
    if (!source->m_image.isNull()) {
        ilWQMImage* from = source->m_image.get();
        const ilTile b = from->getBounds();
        // Decides the kind of the copy: copyImageFrom would create a paged image, so a memory
        // source with no target yet takes the other branch and stays a memory image with the same
        // size, data type and order.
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
            // The flag is copied either way, but the rectangle only when the source really forces
            // its bounds.
            mine->EnableForcedBounds(theirs->IsForcedBounds());
            if (theirs->IsForcedBounds())
                mine->SetForcedBounds(b);
        }
    }
    m_needPersist = source->m_needPersist;
    // The second image is shared by reference, not duplicated as the pixels above are.
    m_proxy = source->m_proxy;
}

kr::Reference<epKernel::Entity> Image::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<Image>(context, epDC::dcCloneOwner(context), imageTypeRef().get());
}

kr::Reference<Image> Image::clone(epKernel::Group* owner)
{
    // Without an owner the copy joins the group of this image.
    if (!owner)
        owner = getMembership();
    kr::Reference<Image> copy = create(owner, 6);
    // Both images then hold the same pixel object, unlike after deepCopy, so painting in place in
    // one shows in the other.
    if (!copy.isNull())
        copy->shareImageWith(this);
    return copy;
}

// ---- pixels -----------------------------------------------------------------------------

void Image::setNumChannel(int n)
{
    if (n == m_pixel.nc())
        return;
    // Opened before both changes, so that one record holds the old empty pixel together with the
    // old pixels.
    transact(1);
    setPixel(n == 1 ? NullMaskPixel : NullPixel);
    if (m_image.isNull())
        return;
    // Read before the image is replaced. The pixels do not survive a change of channel count, only
    // their extent does.
    const ilTile bounds = m_image->getBounds();
    setWQMImage(createWQMImage(m_pixel), false);
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(getWQMImage(false).get());
    if (smart && bounds.nx > 0 && bounds.ny > 0) {
        // Forcing is switched on just to set the rectangle, then put back to what the new image
        // had.
        const bool wasForced = smart->IsForcedBounds();
        smart->EnableForcedBounds(1);
        smart->SetForcedBounds(bounds);
        smart->EnableForcedBounds(wasForced);
    }
}

// Outside proxy mode, or with forceReal, the result is m_image; otherwise it is m_proxy, made on
// first use. Missing pixels are replaced by a blank image, so callers get an object even after a
// failed load.
kr::TempReference<ilWQMImage> Image::getWQMImage(bool forceReal)
{
    if (m_image.isNull() && m_ilImageProxy)
        _io_onLoadImage();
    if (!m_proxyMode || forceReal) {
        if (m_image.isNull()) {
            // A blank stand-in for pixels that failed to load changes
            // nothing stored: they stay as they are in the file.
            const bool dirty = m_ilImageProxy && m_ilImageProxy->getDirtyPersistence();
            setWQMImage(createWQMImage(m_pixel), false);
            // setWQMImage has just marked the stored pixels dirty; without putting the flag back,
            // the next save would write the blank over them.
            setDirtyPersistence(dirty);
        }
        return m_image;
    }
    if (m_proxy.isNull())
        setWQMImage(createWQMImage(m_image), true);
    return m_proxy;
}

bool Image::loadStoredPixels(bool* shortOfMemory)
{
    (void)getWQMImage(true);
    // The call above gives a blank image even when loading failed, so the outcome is asked of the
    // proxy. An image with no proxy has nothing stored and counts as loaded.
    const bool failed = m_ilImageProxy && m_ilImageProxy->isLoadFailed();
    if (shortOfMemory)
        *shortOfMemory = failed && m_ilImageProxy->isLoadShortOfMemory();
    return !failed;
}

// As proxy, only the second image is exchanged: no undo record is opened and nothing is marked for
// saving.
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
    // Setting the same object again is no change and must not open a record or mark the pixels
    // dirty.
    if (image.get() == m_image.get())
        return;
    // The undo record copies m_image, so it has to be made before the pointer changes.
    transact(1);
    m_image = std::move(image);
    // Other pixels than the stored ones: the next save writes them.
    setDirtyPersistence(true);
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
    // Follows the channel count of m_pixel and not its value, so a coloured m_pixel still gives a
    // blank of NullPixel.
    return createWQMImage(ilPixel(m_pixel.nc() == 1 ? NullMaskPixel : NullPixel));
}

bool Image::isValidImageType(kr::TempReference<ilWQMImage>) { return true; }

// Needs no null test, since getWQMImage makes an image where there is none. In proxy mode the size
// is that of the second image.
int Image::getWidth() { return getWQMImage(false)->getWidth(); }

int Image::getHeight() { return getWQMImage(false)->getHeight(); }

int Image::getNumChannel() { return getWQMImage(false)->getCsize(); }

// Changes the empty pixel used for images made later; pixels already present are not repainted.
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
    // The remembered area is dropped, so the notice below damages the whole canvas and both modes
    // start from a full repaint.
    m_restoredState = RestoredNone;
    m_restored.reset();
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

// The tile gives the place in the target, and x and y the matching corner in the source: a tile of
// (10, 20, 64, 64) with x and y 0 puts source columns 0 to 63 at 10 to 73. It opens no record for
// the copy and adds no damage for it, which is left to the caller, as importFile shows.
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
    // A null tile means the whole image, whereas the overload taking a tile list does nothing on
    // null.
    const ilTile t = tile ? *tile : image->getBounds();
    // Clears to the image's own fill, which may differ from m_pixel. Only the appearance notice
    // follows; damage is left to the caller.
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
    // This overload adds the damage itself, unlike the two it is built on.
    addDamageTile(ilTileManager(bounds));
}

void Image::newImage()
{
    if (getWQMImage(false).isNull())
        return;
    setWQMImage(createWQMImage(m_pixel), false);
    // Drops earlier damage along with any that the replacement above raised through txnModify.
    resetDamageTile();
}

void Image::save(const krString::IString& path)
{
    kr::TempReference<ilWQMImage> image = getWQMImage(false);
    (void)imageIOWrite(path, image.get());
}

bool Image::importFile(const krString::IString& path)
{
    // Read before the transaction, so an unreadable file changes nothing and leaves no record.
    kr::TempReference<ilWQMImage> file(imageIORead(path));
    if (file.isNull())
        return false;
    transactWQMImage();
    // The file lands at the origin in its own size; existing pixels outside that area stay.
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
    // Shares the object the other image currently shows, which is its second image while it is in
    // proxy mode.
    setWQMImage(other->getWQMImage(false), asProxy);
    epKernel::TxnHelper::instance().unsuppress();
}

void Image::shareImageWith(Image* other)
{
    if (!other)
        return;
    // Loads the other image's stored pixels first, as otherwise a null would be shared.
    other->_io_getILImage();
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
    // Without a second image there is nothing to update in part, so it is made whole, and this
    // path adds no damage.
    if (m_proxy.isNull()) {
        refreshProxyImage();
        return;
    }
    if (m_image.isNull())
        return;
    {
        kr::Reference<PaintOps> painter(new PaintOps(kr::TempReference<ilImage>(m_proxy.get()), 1));
        // One and zero make each copied tile replace what was there. Blending would let old pixels
        // show through transparent ones.
        painter->blend_func(BlendState::BlendOne, BlendState::BlendZero);
        for (const ilTile& t : tiles.getTiles())
            painter->tile_copy(t, kr::TempReference<ilImage>(m_image.get()), nullptr);
    }
    addDamageTile(tiles);
}

// ---- stored pixels -----------------------------------------------------------------------

namespace {

// Null at any step, for an image outside a group or a group without a document. Callers then skip
// loading.
epKernel::PFObjectProxyManager* proxyManagerOf(epKernel::Group* group)
{
    epKernel::Document* document = group ? group->getGroupDocument() : nullptr;
    return document ? document->getPFObjectProxyManager() : nullptr;
}

const epKernel::Type* currentPixelType() { return epKernel::Type::getType(krString::intern("ILImageParcel")); }

}  // namespace

void Image::setDirtyPersistence(bool on)
{
    // An image with no proxy has nothing stored yet, and writeProxyMember will make one for its
    // pixels.
    if (m_ilImageProxy)
        m_ilImageProxy->setDirtyPersistence(on);
}

void Image::_io_setObjectProxy(epKernel::IPFObjectProxy* proxy)
{
    if (proxy == m_ilImageProxy.get())
        return;
    // Disconnected before the assignment, which may drop the last reference to the old proxy. The
    // new one is not connected here; readProxyMember does that itself.
    if (m_ilImageProxy)
        m_ilImageProxy->disconnect(&m_proxyReceiver);
    m_ilImageProxy = proxy;
}

// Loads like getWQMImage but makes no blank image, so the result may be null. That suits saving
// and undo, which must tell missing pixels from empty ones.
ilWQMImage* Image::_io_getILImage()
{
    if (m_image.isNull() && m_ilImageProxy)
        _io_onLoadImage();
    return m_image.get();
}

void Image::_io_onLoadImage()
{
    epKernel::IPFObjectProxy* proxy = m_ilImageProxy.get();
    epKernel::PFObjectProxyManager* manager = proxy ? proxyManagerOf(getMembership()) : nullptr;
    if (!manager)
        return;
    // Handling the arrival can change m_ilImageProxy, so this reference keeps the proxy alive
    // until the end.
    kr::Reference<epKernel::IPFObjectProxy> keep(proxy);
    if (!manager->isLoaded(proxy)) {
        // The pixels arrive through the proxy's loaded signal, not as a result of this call.
        manager->load(proxy, false);
        return;
    }
    // Already loaded, perhaps for another image: the signal will not come again, so the pixels are
    // taken directly.
    if (proxy->getPFObject() && m_image.isNull())
        _io_onLoadedImage(proxy);
}

void Image::_io_onLoadedImage(epKernel::IPFObjectProxy* proxy)
{
    if (!proxy)
        return;
    kr::Reference<epKernel::IPFObjectProxy> keep(proxy);
    auto* object = static_cast<ilWQMImage*>(proxy->getPFObject());
    m_needPersist = true;
    {
        // Arriving pixels are no edit: nothing to undo.
        SuppressEntityTxn suppress;
        _setImageOnly(kr::TempReference<ilWQMImage>(object));
    }
    // The pixels arrive once, so the connection is no longer needed.
    proxy->disconnect(&m_proxyReceiver);
    epKernel::Group* group = getMembership();
    if (group) {
        const epKernel::Group::ELoadStatus previous = group->getLoadStatus();
        // The damage below is raised under the loading status, so that it can be told from an
        // edit. The previous status is put back afterwards.
        group->setLoadStatus(epKernel::Group::eLoadingProxy);
        if (!m_image.isNull())
            addDamageTile(ilTileManager(m_image->getBounds()));
        group->setLoadStatus(previous);
    }
    // Comes last, because both _setImageOnly and addDamageTile have marked the pixels dirty on the
    // way. Left set, the flag would make a merely opened image count as changed.
    proxy->setDirtyPersistence(false);
}

void Image::cloneProxyIfNecessary()
{
    if (!m_ilImageProxy || m_proxyMode)
        return;
    epKernel::Group* group = getMembership();
    const uint64_t membership = m_ilImageProxy->getMembership();
    // A proxy that belongs to another group must not be changed by an edit here. With membership 7
    // in group 9 it is cloned first; with 7 in group 7, or with membership 0, it is just marked
    // dirty.
    if (membership != 0 && group && membership != group->getId())
        doCloneProxy();
    setDirtyPersistence(true);
}

void Image::doCloneProxy()
{
    if (!m_ilImageProxy || !shouldPersistProxy())
        return;
    (void)getWQMImage(false);
    // Held until the end, as the member lets go of it before the manager is asked to remove it.
    kr::Reference<epKernel::IPFObjectProxy> old(m_ilImageProxy);
    if (!old)
        return;
    // Keeps the type the pixels were stored with, and uses the current one if the proxy names
    // none.
    const epKernel::Type* type = old->getPFObjectType() ? old->getPFObjectType() : currentPixelType();
    kr::Reference<epKernel::IPFObjectProxy> made(
        new ImageObjectProxy(static_cast<ilWQMImage*>(old->getPFObject()), type));
    epKernel::Group* group = getMembership();
    made->setMembership(group ? group->getId() : 0);
    _io_setObjectProxy(made.get());
    if (epKernel::PFObjectProxyManager* manager = proxyManagerOf(group))
        manager->removeProxy(old.get());
}

void Image::handleEntityId(epKernel::TransactedObjectVisitor& visitor)
{
    // Connected before the base class handles the visitor, so that a signal sent during that call
    // arrives.
    visitor.getSignal().connect(&m_proxyReceiver, &ProxyReceiver::reidentified);
    Entity::handleEntityId(visitor);
}

void Image::writeProxyMember(epKernel::IPFWriteInterface* out)
{
    epKernel::Group* group = getMembership();
    epKernel::PFObjectProxyManager* manager = proxyManagerOf(group);
    epKernel::IPFObjectProxy* proxy = m_ilImageProxy.get();
    // Stored pixels that are not in memory, or that failed to load and were
    // not painted over since, come over from the source file as they are.
    const bool keepStored = proxy && proxy->isValidId() && !proxy->getDirtyPersistence() &&
                            (proxy->isLoadFailed() || (m_image.isNull() && !proxy->getPFObject()));
    ilWQMImage* image = nullptr;
    // Asked for only when the stored form is not kept, since asking would load the pixels.
    if (!keepStored && shouldPersistProxy())
        image = _io_getILImage();
    const bool follows = manager && (keepStored || image);
    // Written in both cases: readProxyMember reads this flag first and expects an id only after
    // true.
    out->writeData(&follows, nullptr, epKernel::pfKindBool);
    if (follows) {
        if (keepStored) {
            if (proxy->isLoadFailed())
                std::fprintf(stderr, "Image %llu: its stored pixels could not be read and are kept as stored.\n",
                             static_cast<unsigned long long>(getId()));
            manager->pushProxy(proxy);
            // Puts the kept proxy back among those still to be written.
            proxy->setStatus(epKernel::IPFObjectProxy::eUnwritten);
        } else {
            kr::Reference<epKernel::IPFObjectProxy> own(proxy);
            // A proxy that holds other pixels stays theirs: these pixels get
            // a name of their own rather than taking that one over.
            if (!own || (own->getPFObject() && own->getPFObject() != static_cast<void*>(image)))
                own = new ImageObjectProxy(image, currentPixelType());
            // Pixels other than the proxy's are written afresh.
            if (own->getPFObject() != static_cast<void*>(image))
                own->setDirtyPersistence(true);
            // The manager may answer with another proxy than the one offered, so the member and
            // the id written below use the returned one.
            epKernel::IPFObjectProxy* bound = manager->bindObject<ilWQMImage>(own.get(), image, own->getPFObjectType());
            _io_setObjectProxy(bound);
            proxy = bound;
        }
        proxy->writeId(out);
        if (group) {
            group->addPFObjProxy(proxy->getId());
            proxy->setMembership(group->getId());
        }
        return;
    }
    if (proxy) {
        // The id is still needed after the manager has dropped the proxy, so it is held until the
        // group has removed it as well.
        kr::Reference<epKernel::IPFObjectProxy> keep(proxy);
        if (manager)
            manager->removeProxy(proxy);
        if (group)
            group->removePFObjProxy(proxy->getId());
        _io_setObjectProxy(nullptr);
    }
}

// Reads just the id and ties the image to a proxy; the pixels stay in the file until something
// asks for them.
void Image::readProxyMember(epKernel::IPFReadInterface* in, const epKernel::Type* type)
{
    bool follows = false;
    in->readData(&follows, nullptr, epKernel::pfKindBool);
    if (!follows || !in->good())
        return;
    krString::IString id;
    if (!epKernel::IPFObjectProxy::readId(in, id))
        return;
    // The reader's group goes first and the image's own membership is the fallback.
    epKernel::IPFReaderContext* context = in->getReaderContext();
    epKernel::Group* group = context ? context->getGroup() : nullptr;
    if (!group)
        group = getMembership();
    epKernel::PFObjectProxyManager* manager = proxyManagerOf(group);
    if (!manager)
        return;
    // An id already known gives the same proxy, so images that name the same stored pixels share
    // it.
    epKernel::IPFObjectProxy* proxy = manager->getPFObjectProxy(id);
    if (!proxy) {
        kr::Reference<epKernel::IPFObjectProxy> made(new ImageObjectProxy(nullptr, type ? type : currentPixelType()));
        made->setId(id);
        manager->pushProxy(made.get());
        proxy = made.get();
    }
    proxy->setStatus(epKernel::IPFObjectProxy::eUnloaded);
    _io_setObjectProxy(proxy);
    // Follows _io_setObjectProxy, which disconnects from the previous proxy but does not connect
    // to the new one.
    proxy->loadedSignal.connect(&m_proxyReceiver, &ProxyReceiver::loaded);
    // Records the group that cloneProxyIfNecessary later compares with before an edit.
    proxy->setMembership(group ? group->getId() : 0);
}

// ---- damage -----------------------------------------------------------------------------

namespace {
// Enough for the adds between two paints of one image: a step's own, a
// restore, a canvas change.
constexpr size_t kKeptDamageAdds = 16;
}  // namespace

void Image::noteDamageAdd(const ilTileManager& tiles)
{
    if (m_lastAdds.size() == kKeptDamageAdds) {
        // The dropped add's own number is still a valid starting point, as a query wants later
        // adds only. With 1 to 16 kept, the 17th drops 1: a query from 1 gets 2 to 17, and one
        // from 0 is refused.
        m_addsKnownFrom = m_lastAdds.front().at;
        m_lastAdds.erase(m_lastAdds.begin());
    }
    m_lastAdds.push_back({m_damageAdds, tiles});
}

// Call it after raising m_damageAdds: going from 5 to 6 and then forgetting makes a query from 5
// fail, so that reader knows it has missed something it cannot list.
void Image::forgetDamageAdds()
{
    m_lastAdds.clear();
    m_addsKnownFrom = m_damageAdds;
}

bool Image::damageAddedSince(uint64_t adds, ilTileManager& out) const
{
    // False means the list cannot be given, because it reaches back too far or the number is ahead
    // of this image. Asking from the current count is true and adds nothing.
    if (adds < m_addsKnownFrom || adds > m_damageAdds)
        return false;
    for (const DamageAdd& a : m_lastAdds)
        if (a.at > adds)
            out.appendTile(a.tiles);
    return true;
}

void Image::addDamageTile(const ilTileManager& tiles)
{
    if (tiles.isEmpty())
        return;
    // Comes before the lists change, so the stored pixels are separated from another group's and
    // marked for saving even if a listener acts on the notice.
    cloneProxyIfNecessary();
    ++m_damageAdds;
    // Needs the count already raised, since the entry is stored under the new number.
    noteDamageAdd(tiles);
    m_expanded.appendTile(tiles);
    // While the lists count as one, m_viewable is unused and m_expanded stands for both.
    if (!m_damageSame)
        m_viewable.appendTile(tiles);
    modified(eAppearance);
    modifiedSharedDamageTile();
}

void Image::addDamageTile(const ilTileManager& viewable, const ilTileManager& expanded)
{
    if (viewable.isEmpty() && expanded.isEmpty())
        return;
    cloneProxyIfNecessary();
    ++m_damageAdds;
    noteDamageAdd(expanded.isEmpty() ? viewable : expanded);
    // Compared by address, not by content: two equal lists held in different objects still split
    // the damage.
    if (m_damageSame && &viewable == &expanded) {
        m_expanded.appendTile(expanded);
    } else {
        splitDamage();
        m_viewable.appendTile(viewable);
        m_expanded.appendTile(expanded);
    }
    modified(eAppearance);
    modifiedSharedDamageTile();
}

// Leaves m_damageAdds alone, so damageAddedSince does not report these tiles; otherwise it works
// like a normal add.
void Image::addReadAgainDamageTile(const ilTileManager& tiles)
{
    if (tiles.isEmpty())
        return;
    cloneProxyIfNecessary();
    m_expanded.appendTile(tiles);
    if (!m_damageSame)
        m_viewable.appendTile(tiles);
    modified(eAppearance);
    modifiedSharedDamageTile();
}

void Image::addDamageTile()
{
    addDamageTile(ilTileManager(getWQMImage(false)->getBounds()));
}

bool Image::isDamaged() const { return !getViewableDamageTile().isEmpty() || !m_expanded.isEmpty(); }

void Image::resetDamageTile()
{
    if (!isDamaged())
        return;
    m_viewable.reset();
    m_expanded.reset();
    // The lists count as one again. The add counter and its history stay, so damageAddedSince
    // keeps answering across a reset.
    m_damageSame = true;
}

void Image::splitDamage()
{
    if (!m_damageSame)
        return;
    // The viewable list has to start from what both stood for so far, or damage added before the
    // split would be lost from it.
    m_viewable = m_expanded;
    m_damageSame = false;
}

// The expanded list goes first. Receivers raise their appearance notice on the viewable one, by
// which time both lists are in place.
void Image::modifiedSharedDamageTile()
{
    m_expandedShared.emit(this, m_expanded);
    m_viewableShared.emit(this, m_damageSame ? m_expanded : m_viewable);
}

void Image::shareDamageTileWith(Image* other)
{
    if (!other || other == this)
        return;
    SuppressEntityTxn suppress;
    m_damageSame = other->m_damageSame;
    if (!m_damageSame)
        m_viewable = other->m_viewable;
    // Linked in both directions, so damage added to either image reaches the other.
    m_viewableShared.connect(&other->m_receiver, &DamageReceiver::viewable);
    other->m_viewableShared.connect(&m_receiver, &DamageReceiver::viewable);
    // Damage taken over whole is not one add with known tiles, so the count is raised and the
    // history dropped.
    ++m_damageAdds;
    forgetDamageAdds();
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
    // The sender's list is complete and replaces this one instead of being appended. It is then
    // passed on to the other linked images.
    m_viewable = tiles;
    m_damageSame = false;
    m_viewableShared.emit(this, m_viewable);
    modified(eAppearance);
    // Put back after passing it on, so that later damage from this image reaches the sender again.
    if (sender)
        m_viewableShared.connect(&sender->m_receiver, &DamageReceiver::viewable);
}

void Image::onExpandedSharedDamageTileModified(Image* sender, ilTileManager& tiles)
{
    SuppressEntityTxn suppress;
    if (sender)
        m_expandedShared.disconnect(&sender->m_receiver);
    // Must come before m_expanded is replaced, while it can still be copied; otherwise the
    // viewable list would lose its tiles.
    splitDamage();
    ++m_damageAdds;
    forgetDamageAdds();
    m_expanded = tiles;
    m_expandedShared.emit(this, m_expanded);
    if (sender)
        m_expandedShared.connect(&sender->m_receiver, &DamageReceiver::expanded);
}

}  // namespace epIllustration
