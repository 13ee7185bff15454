// An image entity whose pixels are one canvas-sized tiled image of four
// channels instead of a paged image. Undo, proxy mode and damage are the
// image's.
#pragma once

#include "AddIns/Illustration/DocumentModel/Image.h"

namespace epIllustration {

class DRAWDECK_API TiledImage : public Image {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    static TiledImage* getAsTiledImage(epKernel::Entity* entity);
    // Null when the owner refuses the type; bit 1 of the flags makes the
    // image transactable.
    static kr::Reference<TiledImage> create(epKernel::Group* owner, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    const epKernel::EntityType& getType() const override;
    // A tiled image keeps its four channels.
    void setNumChannel(int) override {}
    // The canvas block of the source, copied into a new tiled image.
    kr::TempReference<ilWQMImage> createWQMImage(kr::TempReference<ilWQMImage> source) override;
    kr::TempReference<ilWQMImage> createWQMImage(ilPixel fill) override;
    kr::TempReference<ilWQMImage> createWQMImage() override;
    bool isValidImageType(kr::TempReference<ilWQMImage> image) override;

    TiledImage() = default;
    explicit TiledImage(epKernel::IPFContext& context) : Image(context) {}

protected:
    ~TiledImage() override;
    // The canvas size with four channels.
    ilSize getDocSize();
};

}  // namespace epIllustration
