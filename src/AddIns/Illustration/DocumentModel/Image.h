// One raster image of the document: the pixels of a layer, a mask or a
// preset's icon. Besides the pixels it keeps the empty pixel that fixes the
// channel count, an undo record of the pixels, a preview copy for strokes
// under way (proxy mode) and the damage lists through which changes reach
// the operators downstream.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Utility/Signal.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Entity.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "drawdeck_export.h"

class PaintOps;

namespace epKernel {
class AddIn;
class IPFContext;
class IPFObjectProxy;
class IPFReadInterface;
class IPFWriteInterface;
class TransactedObjectVisitor;
class Type;
}  // namespace epKernel

namespace epIllustration {

class DRAWDECK_API Image : public epKernel::Entity {
public:
    // The undo record: the empty pixel and a copy of the pixels, which for
    // paged images shares the pages until one side is written.
    class DRAWDECK_API ImageTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        ilWQMImage* getSnapshot() const { return m_snapshot.get(); }

    protected:
        ImageTxnState();
        ~ImageTxnState() override;

    private:
        kr::TempReference<ilWQMImage> m_snapshot;
        ilPixel m_pixel;
    };

    using DamageSignal = krRTB::Signal2Args<Image*, ilTileManager&>;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    static Image* getAsImage(epKernel::Entity* entity);
    // Null when the owner refuses the type; bit 1 of the flags makes the
    // image transactable.
    static kr::Reference<Image> create(epKernel::Group* owner, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    void transact(int kind) override;
    void txnDestroy() override;
    // During undo, redo and abort the whole canvas is damaged.
    void txnModify() override;
    void deepCopy(epKernel::CloneContext& context) override;
    const epKernel::EntityType& getType() const override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    // Any count but 1 gives four channels; the old pixels are dropped.
    virtual void setNumChannel(int n);
    // The preview copy in proxy mode unless forceReal; made on first use.
    virtual kr::TempReference<ilWQMImage> getWQMImage(bool forceReal);
    virtual void setWQMImage(kr::TempReference<ilWQMImage> image, bool asProxy);
    // A new image in the owner (the image's own group for null) sharing
    // this image's raster image.
    virtual kr::Reference<Image> clone(epKernel::Group* owner);
    virtual bool shouldPersistProxy() const { return m_needPersist; }
    void handleEntityId(epKernel::TransactedObjectVisitor& visitor) override;
    virtual kr::TempReference<ilWQMImage> createWQMImage(kr::TempReference<ilWQMImage> source);
    virtual kr::TempReference<ilWQMImage> createWQMImage(ilPixel fill);
    virtual kr::TempReference<ilWQMImage> createWQMImage();
    virtual bool isValidImageType(kr::TempReference<ilWQMImage> image);

    int getWidth();
    int getHeight();
    int getNumChannel();
    const ilPixel& getPixel() const { return m_pixel; }
    void setPixel(const ilPixel& pixel);
    bool getProxyMode() const { return m_proxyMode; }
    void setProxyMode(bool on);
    void setNeedPersistWQMImage(bool on) { m_needPersist = on; }
    // Marks the stored pixels changed, when they are stored.
    void setDirtyPersistence(bool on);
    // The proxy of the stored pixels; null when the image has none.
    epKernel::IPFObjectProxy* getObjectProxy() const { return m_ilImageProxy.get(); }
    // The reader's setter: the proxy of the stored pixels (null lets go).
    void _io_setObjectProxy(epKernel::IPFObjectProxy* proxy);
    // Callers take the record before they change pixels.
    void transactWQMImage();
    void copyImageTo(PaintOps* painter, const ilTile& tile);
    // No undo record and no damage: callers take both.
    void copyImageFrom(kr::TempReference<ilWQMImage> source, const ilTile& tile, int x, int y);
    // A null tile is the image's bounds.
    void clearImage(const ilTile* tile);
    void clearImage(const ilTileManager* tiles);
    void clearImage();
    void newImage();
    // The writer's result is dropped.
    void save(const krString::IString& path);
    // False, changing nothing, when the file cannot be read.
    bool importFile(const krString::IString& path);
    void shareWQMImageWith(Image* other, bool asProxy);
    void shareImageWith(Image* other);
    void refreshProxyImage();
    void refreshProxyImage(const ilTileManager& tiles);
    void _io_setImage(kr::TempReference<ilWQMImage> image) { setWQMImage(image, false); }
    void _setImageOnly(kr::TempReference<ilWQMImage> image);
    void deleteImageListener(const kr::TempReferenceCount*) { m_image.release(); }
    ilWQMImage* rasterImage() const { return m_image.get(); }
    // Reads the stored pixels now; false when the file holds them damaged
    // (the image then stands in blank for them), or when there was not
    // memory enough to read them (`shortOfMemory` is set then).
    bool loadStoredPixels(bool* shortOfMemory = nullptr);
    ilWQMImage* proxyImage() const { return m_proxy.get(); }

    // Damage.
    void addDamageTile(const ilTileManager& tiles);
    void addDamageTile(const ilTileManager& viewable, const ilTileManager& expanded);
    void addDamageTile();
    // Damage that asks the image's readers to compute from it again, its
    // pixels as they were: not counted in damageAdds, so the painter that
    // keeps the image does not take it for pixels changed by others.
    void addReadAgainDamageTile(const ilTileManager& tiles);
    bool isDamaged() const;
    void resetDamageTile();
    const ilTileManager& getViewableDamageTile() const { return m_damageSame ? m_expanded : m_viewable; }
    const ilTileManager& getExpandedDamageTile() const { return m_expanded; }
    // Counts the damage added (its own or a sharing image's), so that a
    // painter can tell damage added since it looked, even where it falls
    // inside damage already held.
    uint64_t damageAdds() const { return m_damageAdds; }
    // The damage added since damageAdds() was `adds`, into `out`; false
    // when the image no longer knows (too many adds since, or damage that
    // came from a sharing image).
    bool damageAddedSince(uint64_t adds, ilTileManager& out) const;
    // From now on a change of either image's damage reaches the other.
    void shareDamageTileWith(Image* other);

    Image();
    explicit Image(epKernel::IPFContext& context);

protected:
    ~Image() override;
    void modifiedSharedDamageTile();
    void splitDamage();
    void onViewableSharedDamageTileModified(Image* sender, ilTileManager& tiles);
    void onExpandedSharedDamageTileModified(Image* sender, ilTileManager& tiles);

private:
    friend class ImageTxnState;
    friend class ImageProxyMemberDesc;
    friend class ImagePixelMemberDesc;
    // Hears the stored pixels arrive, and an identifier reset end.
    struct ProxyReceiver : krRTB::SignalClient {
        Image* owner = nullptr;
        void loaded(epKernel::IPFObjectProxy* proxy) { owner->_io_onLoadedImage(proxy); }
        void reidentified() { owner->doCloneProxy(); }
    };
    ilWQMImage* _io_getILImage();
    void _io_onLoadImage();
    void _io_onLoadedImage(epKernel::IPFObjectProxy* proxy);
    void cloneProxyIfNecessary();
    void doCloneProxy();
    void writeProxyMember(epKernel::IPFWriteInterface* out);
    void readProxyMember(epKernel::IPFReadInterface* in, const epKernel::Type* type);
    // The receiving side of the sharing signals: its connections end with
    // the image.
    struct DamageReceiver : krRTB::SignalClient {
        Image* owner = nullptr;
        void viewable(Image* sender, ilTileManager& tiles) { owner->onViewableSharedDamageTileModified(sender, tiles); }
        void expanded(Image* sender, ilTileManager& tiles) { owner->onExpandedSharedDamageTileModified(sender, tiles); }
    };
    void install(kr::TempReference<ilWQMImage> image);

    // Declared so that destruction releases the preview copy first and
    // the raster image and empty pixel last.
    bool m_proxyMode = false;
    bool m_needPersist = false;
    ilPixel m_pixel;
    kr::TempReference<ilWQMImage> m_image;
    ilTileManager m_viewable;
    DamageSignal m_viewableShared;
    ilTileManager m_expanded;
    // While true the viewable damage is m_expanded itself: most damage goes to both lists alike.
    bool m_damageSame = true;
    uint64_t m_damageAdds = 0;
    // The last adds, each by the count it brought damageAdds to; what came
    // before m_addsKnownFrom is no longer told apart.
    struct DamageAdd {
        uint64_t at = 0;
        ilTileManager tiles;
    };
    std::vector<DamageAdd> m_lastAdds;
    uint64_t m_addsKnownFrom = 0;
    void noteDamageAdd(const ilTileManager& tiles);
    void forgetDamageAdds();
    // What an undo or redo of the pixels changed, damaged at the image's
    // next notice instead of the canvas: the pages that differed from the
    // step's record, or the whole canvas where that could not be told.
    enum RestoredState : uint8_t { RestoredNone, RestoredArea, RestoredWhole };
    RestoredState m_restoredState = RestoredNone;
    ilTileManager m_restored;
    DamageSignal m_expandedShared;
    kr::TempReference<ilWQMImage> m_proxy;
    DamageReceiver m_receiver;
    kr::Reference<epKernel::IPFObjectProxy> m_ilImageProxy;
    ProxyReceiver m_proxyReceiver;
};

// Undo of pixels: the target becomes a copy of the source's pixels.
DRAWDECK_API void setImageData(kr::TempReference<ilWQMImage>& source, kr::TempReference<ilWQMImage>& target);
// Exchanges the pixels; an existing live image keeps its identity.
DRAWDECK_API void swapImageData(kr::TempReference<ilWQMImage>& snapshot, kr::TempReference<ilWQMImage>& live);

}  // namespace epIllustration
