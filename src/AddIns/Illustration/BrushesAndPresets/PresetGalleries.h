// The galleries that list brush presets and fill presets in the presets
// document: kernel preset galleries of a fixed kind with a localised label.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/DataModel/Gallery.h"
#include "drawdeck_export.h"

namespace epKernel {
class IPFContext;
template <class T>
class Creator;
}  // namespace epKernel

namespace epIllustration {

// The constructors are protected, so outside code obtains a gallery through create or
// createEntity; the kernel's Creator is a friend because it has to reach them as well.
class DRAWDECK_API BrushGallery : public epKernel::PresetGallery {
public:
    // Passed to the base by the default constructor; differs from the 3 of FillGallery.
    static constexpr int kGalleryKind = 1;
    static bool registerType(epKernel::AddIn* addIn);
    // Gives the type of PresetGallery as long as registerType has not succeeded.
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    // Null when a gallery group does not allow or does not add the new gallery, so test the result
    // before use.
    static kr::Reference<BrushGallery> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    krString::IString getDisplayLabel() override;

protected:
    friend class epKernel::Creator<BrushGallery>;
    BrushGallery();
    explicit BrushGallery(epKernel::IPFContext& context);
    ~BrushGallery() override;
};

// Built like BrushGallery, with its own type slot and kind.
class DRAWDECK_API FillGallery : public epKernel::PresetGallery {
public:
    static constexpr int kGalleryKind = 3;
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<FillGallery> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    krString::IString getDisplayLabel() override;

protected:
    friend class epKernel::Creator<FillGallery>;
    FillGallery();
    explicit FillGallery(epKernel::IPFContext& context);
    ~FillGallery() override;
};

}  // namespace epIllustration
