// The page's mask folder: a single-channel folder whose visible mask layers
// composite into one mask image, rebuilt from the layers rather than stored.
#pragma once

#include "AddIns/Illustration/DocumentModel/LayerGroup.h"

namespace epIllustration {

class MaskImage;

class DRAWDECK_API FrisketLayerGroup : public LayerGroup {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static FrisketLayerGroup* getAsFrisketLayerGroup(epKernel::Entity* entity);
    static FrisketLayerGroup* getFrisketLayerGroup(epKernel::Instance* instance);
    static kr::Reference<FrisketLayerGroup> create(epKernel::Document* document, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void crop(const Rect8f& rect) override;
    // Mask layers are single-channel whatever mode is asked.
    epKernel::Instance* createPaintLayer(int index, int32_t channelMode) override;
    epKernel::Instance* createVectorLayer(int index, int32_t channelMode) override;
    krString::IString getDisplayBaseName() const override;
    bool isFrisket() const override { return true; }

    MaskImage* getCompositedFrisket() const;
    // Some visible item below the folder has content.
    bool hasValidMaskOutput();
    // Clears the composite, then renders the visible mask layers into it,
    // even while the folder itself is hidden.
    void updateCompositedFrisket();

    FrisketLayerGroup();
    explicit FrisketLayerGroup(epKernel::IPFContext& context);

protected:
    ~FrisketLayerGroup() override;
    void createFrisketMaskEntities();
};

}  // namespace epIllustration
