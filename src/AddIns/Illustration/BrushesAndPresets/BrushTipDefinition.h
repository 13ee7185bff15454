// One tip of a built-in brush kind: name and label, the factors that scale
// the definition's radius and opacity ranges, its own parameter block
// (the start of every block made while the tip is current) and its stamp,
// a stamp image or the texture its block names.
#pragma once

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "drawdeck_export.h"

namespace epKernel {
class AddIn;
template <class T>
class Creator;
class MemberDescBase;
class CloneContext;
class Group;
class IPFContext;
}  // namespace epKernel

namespace epIllustration {

class BrushParams;
class Image;

class DRAWDECK_API BrushTipDefinition : public epKernel::Entity {
public:
    // Undo keeps the stamp image counted.
    class DRAWDECK_API BrushTipDefinitionTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        BrushTipDefinitionTxnState() = default;
        ~BrushTipDefinitionTxnState() override;

    private:
        Image* m_stampImage = nullptr;  // not counted: see swapRecorded
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static BrushTipDefinition* getAsBrushTipDefinition(epKernel::Entity* entity);
    static kr::Reference<BrushTipDefinition> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void txnDestroy() override;

    // Tips keep no identity: every call answers a new one.
    void setGuid(const krString::CString&) {}
    krString::CString getGuid() const;

    void setTipName(const krString::CString& name) { m_tipName = name; }
    const krString::CString& getTipName() const { return m_tipName; }
    void setLabel(const krString::IString& label) { m_label = label; }
    krString::IString getLabel() const { return m_label; }
    double* getRadiusMinMaxFactors() { return m_radiusFactors; }
    const double* getRadiusMinMaxFactors() const { return m_radiusFactors; }
    double* getOpacityMinMaxFactors() { return m_opacityFactors; }
    const double* getOpacityMinMaxFactors() const { return m_opacityFactors; }
    BrushParams* getBrushParams() { return m_params.get(); }
    const BrushParams* getBrushParams() const { return m_params.get(); }

    const krString::IString& getStampTexture() const;
    // With dropImage the stamp image goes too, unrecorded.
    void setStampTexture(const krString::IString& name, bool dropImage);
    kr::Reference<Image> getStampImage() const { return m_stampImage; }
    // Recorded for undo; a new image joins the tip's group.
    void setStampImage(kr::Reference<Image> image);
    // The reading hook: also loads the image's pixels now.
    void _io_setStampImage(kr::Reference<Image> image);

protected:
    friend class epKernel::Creator<BrushTipDefinition>;
    friend struct BrushTipDefinitionSchema;
    friend class BrushTipDefinitionType;
    BrushTipDefinition();
    explicit BrushTipDefinition(epKernel::IPFContext& context);
    ~BrushTipDefinition() override;

private:
    void init();

    krString::CString m_tipName;
    krString::IString m_label;
    double m_radiusFactors[2] = {0, 0};
    double m_opacityFactors[2] = {0, 0};
    kr::Reference<Image> m_stampImage;
    kr::Reference<BrushParams> m_params;
    epKernel::Entity* m_ioStampImage = nullptr;
};

// "epIllustration::BrushTipDefinition" (formerly "...Defination"): a tip in
// a packet of its own, as older documents keep their built-in definitions'
// tips. Reading makes a new tip entity of the group being read.
class DRAWDECK_API BrushTipDefinitionType : public epKernel::ValueType {
public:
    explicit BrushTipDefinitionType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    bool isGenericValue() const override { return false; }
    bool isPacketValue() const override { return true; }
    int size() const override;
    // The value is a tip.
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;
    // The value is a slot for a tip pointer; only an empty slot reads.
    void readData(epKernel::IPFReadInterface* in, void* value) const override;

protected:
    // Under another name: older documents' form of the same packet.
    BrushTipDefinitionType(epKernel::AddIn* addIn, const krString::ConstantCString& name);
    ~BrushTipDefinitionType() override = default;
};

}  // namespace epIllustration
