// The stored description of one brush: identity (GUID text), name, type,
// icon and stamp mode, and the stamp machinery every kind shares: how a
// stamp image or a texture file becomes the stamp source of the brush
// engine's parameter block. Vector layers keep copies of the definitions
// their strokes use; run-time brushes ask them for parameter blocks.
#pragma once

#include <cstdint>
#include <memory>

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Entity.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ImagePaintObj;
class ilWQMImage;
class ilZTMemoryImg;

namespace epKernel {
class AddIn;
template <class T>
class Creator;
class MemberDescBase;
class CloneContext;
class Group;
class IPFContext;
class IPFReadInterface;
class IPFWriteInterface;
}  // namespace epKernel

namespace epIllustration {

class Brush;
class BrushDefinitionManager;
class BrushParams;
class Image;

class DRAWDECK_API BrushDefinition : public epKernel::Entity {
public:
    // What the stamp picture is used for.
    enum EStampMode : int32_t { eNoStamp = 0, eShape = 1, eTexture = 2 };
    // Widest stamp source; wider pictures are scaled down to it.
    static constexpr int kMaxStampWidth = 512;

    // Undo keeps the icon image, counted, so that a snapshot never outlives
    // the image it names.
    class DRAWDECK_API BrushDefinitionTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        BrushDefinitionTxnState() = default;
        ~BrushDefinitionTxnState() override;

    private:
        Image* m_iconImage = nullptr;  // not counted: see swapRecorded
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static BrushDefinition* getAsBrushDefinition(epKernel::Entity* entity);
    static kr::Reference<BrushDefinition> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void txnDestroy() override;

    virtual bool isBuiltIn() const { return false; }
    virtual bool isCustom() const { return false; }
    virtual void setStampTexture(const krString::IString& name, bool dropImage);
    virtual const krString::IString& getStampTexture() const;
    virtual void setStampImage(kr::Reference<Image> image);
    virtual kr::Reference<Image> getStampImage() const;
    virtual kr::Reference<BrushParams> generateBrushParameters(const Brush* brush);
    // Puts the stamp into the block; built once and cached.
    virtual void updateStamp(BrushParams* params, const Brush* brush);

    // The layer's index follows the new GUID.
    void setGuid(const krString::CString& guid);
    const krString::CString& getGuid() const { return m_guid; }
    void setBrushName(const krString::CString& name) { m_brushName = name; }
    const krString::CString& getBrushName() const { return m_brushName; }
    void setBrushType(int32_t type) { m_brushType = type; }
    int32_t getBrushType() const { return m_brushType; }
    void setIcon(const krString::IString& icon) { m_icon = icon; }
    const krString::IString& getIcon() const { return m_icon; }
    // Recorded for undo; a new image joins this definition's group.
    void setIconImage(kr::Reference<Image> image);
    kr::Reference<Image> getIconImage() const { return m_iconImage; }
    void setDirty(bool on) { m_dirty = on; }
    bool isDirty() const { return m_dirty; }
    void setBrushDefnMgr(BrushDefinitionManager* manager);
    // The manager followed, null once it is gone.
    BrushDefinitionManager* getBrushDefnMgr() const;

    // Stamps.
    EStampMode getStampMode() const { return m_stampMode; }
    // A different mode drops the cached source.
    void setStampMode(EStampMode mode);
    kr::Reference<ImagePaintObj> getStampObj() const;
    void setStampObj(kr::Reference<ImagePaintObj> source);
    void updateImagePaintObj(BrushParams* params, kr::Reference<ImagePaintObj> source);
    kr::Reference<ImagePaintObj> getImagePaintObj(const krString::IString& textureName);
    kr::Reference<ImagePaintObj> getImagePaintObj(kr::Reference<Image> image);
    static kr::TempReference<ilZTMemoryImg> convertTextureToShape(kr::TempReference<ilZTMemoryImg> picture);
    static kr::TempReference<ilZTMemoryImg> convertShapeToTexture(kr::TempReference<ilZTMemoryImg> picture);
    // A stamp image entity made from the raster (at least 2 by 2 pixels),
    // else none, handed to the kind's setStampImage.
    void setStampImage(kr::TempReference<ilWQMImage> raster);

    // Response curves of the built-in kinds.
    static double bezierInterpolate(double x, const double range[2], const double c[3]);
    // Where x lies along the range, 0 at its start; a range of one value
    // (or none) answers 0 rather than dividing by its zero width.
    static double rangeParameter(double x, const double range[2]);
    static double lagrangeInterpolate(double x, double x0, double x1, double x2, double y0, double y1, double y2);

    // A fresh identity text "%08x-%08x-%08x-%08x".
    static krString::CString createGuid();

    // Readers of the stored members.
    void _io_writeBrushTypeData(epKernel::IPFWriteInterface* writer) const;
    void _io_readBrushTypeData(epKernel::IPFReadInterface* reader, int revision);

protected:
    friend class epKernel::Creator<BrushDefinition>;
    friend struct BrushDefinitionSchema;
    friend struct BuiltInBrushDefinitionSchema;
    BrushDefinition();
    explicit BrushDefinition(epKernel::IPFContext& context);
    ~BrushDefinition() override;
    void setMembership(epKernel::Group* group) override;
    // The copy of this kind for a clone; the base makes a plain definition.
    virtual kr::Reference<BrushDefinition> makeCopy() const;
    // Entity references of the stored members that arrive after their
    // owner was read; taken over in postRestore.
    epKernel::Entity* m_ioIconImage = nullptr;

private:
    krString::CString m_guid;
    krString::CString m_brushName;
    int32_t m_brushType = 0;
    krString::IString m_icon;
    kr::Reference<Image> m_iconImage;
    EStampMode m_stampMode = eNoStamp;
    kr::Reference<ImagePaintObj> m_stampObj;
    bool m_dirty = false;
    std::weak_ptr<BrushDefinitionManager* const> m_manager;
};

// A member that stores a counted reference to an image entity: written as
// an entity reference, read into a raw slot of the owner and handed to a
// setter once the image is known.
class DRAWDECK_API ImageReferenceMember {
public:
    using Get = Image* (*)(epKernel::Entity* owner);
    using Slot = epKernel::Entity** (*)(epKernel::Entity* owner);
    using Take = void (*)(epKernel::Entity* owner, Image* image);
    static epKernel::MemberDescBase* create(const char* name, Get get, Slot slot, Take take, int flags);
    // Hands over an image the reader resolved after the record was read.
    static void takePending(epKernel::Entity* owner, Slot slot, Take take);
};

// A member holding a parameter block: a sub-packet with whether there is
// one, then a sub-packet with the form number 1 and the block. Records of
// other revisions than 1 and other form numbers leave the block alone.
class DRAWDECK_API BrushParamsMember {
public:
    using Get = BrushParams* (*)(epKernel::Entity* owner);
    static epKernel::MemberDescBase* create(Get get, int flags);
};

// A member of two doubles written one after the other in one sub-packet.
class DRAWDECK_API DoublePairMember {
public:
    using Get = double* (*)(epKernel::Entity* owner);
    static epKernel::MemberDescBase* create(const char* name, Get get, int flags);
};

}  // namespace epIllustration
