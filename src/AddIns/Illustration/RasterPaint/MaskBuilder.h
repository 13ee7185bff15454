// The process-wide builder of the transient painting mask: the page's
// selection, add-on and composite masks inverted over the canvas, the
// frisket and a paper texture, summed as the mask mode asks.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilWQMImage;

namespace epIllustration {

class RootLayerGroup;

class DRAWDECK_API MaskBuilder : public epSupport::ReferenceCount {
public:
    // Made on first use and released when the illustration add-in shuts
    // down.
    static MaskBuilder& getInstance();
    static void release(bool);

    // Mode 0 none; 1 inv(selection); 2 the texture; 3 inv(add-on); 4
    // inv(composite) + texture; 5 inv(selection) + frisket; 6 inv(selection)
    // + inv(add-on) + frisket; 7 inv(composite) + texture + frisket. Sums
    // saturate; a missing texture or frisket is left out; other modes give
    // null.
    kr::TempReference<ilWQMImage> getMask(RootLayerGroup* root, EMaskMode mode, const krString::IString& textureName);

    // The path a texture name resolves to for the root's paper: "NONE" for
    // no texture, or a name that would reach outside the resource and user
    // folders.
    krString::IString generateFilePath(RootLayerGroup* root, const krString::IString& name);
    const krString::IString& cachedTexturePath() const { return texturePath_; }

    MaskBuilder();

protected:
    ~MaskBuilder() override;

private:
    kr::TempReference<ilWQMImage> getTextureMask(RootLayerGroup* root, const krString::IString& name);
    kr::TempReference<ilWQMImage> readMaskImage(RootLayerGroup* root, const krString::IString& path);
    kr::TempReference<ilWQMImage> compositeMaskImags(const kr::vector<ilWQMImage*>& list);
    void releaseResource();

    krString::IString texturePath_;
    kr::TempReference<ilWQMImage> textureMask_;
    // The canvas the cached texture was repeated over.
    int32_t textureWidth_ = 0;
    int32_t textureHeight_ = 0;
};

}  // namespace epIllustration
