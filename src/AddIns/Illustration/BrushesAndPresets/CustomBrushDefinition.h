// The definition of a user's stamp brush: the stamp image stored with the
// document and the stored parameter block (with the stamp texture name)
// that the run-time custom brush's settings are laid over.
#pragma once

#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "drawdeck_export.h"

namespace epIllustration {

class DRAWDECK_API CustomBrushDefinition : public BrushDefinition {
public:
    // Undo keeps the stamp image, counted.
    class DRAWDECK_API CustomBrushDefinitionTxnState : public BrushDefinitionTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        CustomBrushDefinitionTxnState() = default;
        ~CustomBrushDefinitionTxnState() override;

    private:
        Image* m_stampImage = nullptr;  // not counted: see swapRecorded
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static CustomBrushDefinition* getAsCustomBrushDefinition(epKernel::Entity* entity);
    static kr::Reference<CustomBrushDefinition> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    void deepCopy(epKernel::CloneContext& context) override;
    void txnDestroy() override;

    bool isCustom() const override { return true; }
    BrushParams* getBrushParams() { return m_params.get(); }
    const BrushParams* getBrushParams() const { return m_params.get(); }
    const krString::IString& getStampTexture() const override;
    void setStampTexture(const krString::IString& name, bool dropImage) override;
    kr::Reference<Image> getStampImage() const override { return m_stampImage; }
    void setStampImage(kr::Reference<Image> image) override;
    using BrushDefinition::setStampImage;
    // The reading hook: also loads the image's pixels now.
    void _io_setStampImage(kr::Reference<Image> image);
    kr::Reference<BrushParams> generateBrushParameters(const Brush* brush) override;

protected:
    friend class epKernel::Creator<CustomBrushDefinition>;
    friend struct CustomBrushDefinitionSchema;
    CustomBrushDefinition();
    explicit CustomBrushDefinition(epKernel::IPFContext& context);
    ~CustomBrushDefinition() override;
    kr::Reference<BrushDefinition> makeCopy() const override;

private:
    void init();

    kr::Reference<Image> m_stampImage;
    kr::Reference<BrushParams> m_params;
    epKernel::Entity* m_ioStampImage = nullptr;
};

}  // namespace epIllustration
