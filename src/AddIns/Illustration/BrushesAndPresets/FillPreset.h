// A saved fill setting of the fill gallery: kind of fill, flood-fill
// tolerance and sampling, the gradient's key colours and, for texture
// fills, the texture with its repeat, mirroring and opacity, plus a
// 128 by 128 icon of the texture.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/ColorSequence.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Gallery.h"
#include "drawdeck_export.h"

namespace epKernel {
class IPFContext;
template <class T>
class Creator;
}  // namespace epKernel

namespace epIllustration {

class DRAWDECK_API FillPreset : public epKernel::Preset {
public:
    using EGradientMode = FillInfo::EGradientMode;
    static constexpr int kIconSize = 128;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static FillPreset* getAsFillPreset(epKernel::Entity* entity);
    static kr::Reference<FillPreset> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    const krString::CString& getPresetType() const override;
    void removeFromGallery() override;

    void setTolerance(double v) { m_tolerance = v; }
    double getTolerance() const { return m_tolerance; }
    void setSampleAll(bool v) { m_sampleAll = v; }
    bool getSampleAll() const { return m_sampleAll; }
    void setUseExpand(bool v) { m_useExpand = v; }
    bool getUseExpand() const { return m_useExpand; }
    void setFillType(EGradientMode v) { m_gradientMode = v; }
    EGradientMode getFillType() const { return m_gradientMode; }
    void setURange(double v) { m_uRange = v; }
    double getURange() const { return m_uRange; }
    void setVRange(double v) { m_vRange = v; }
    double getVRange() const { return m_vRange; }
    void setUFlip(bool v) { m_uFlip = v; }
    bool getUFlip() const { return m_uFlip; }
    void setVFlip(bool v) { m_vFlip = v; }
    bool getVFlip() const { return m_vFlip; }
    void setOpacity(double v) { m_opacity = v; }
    double getOpacity() const { return m_opacity; }
    // Copies the keys into the preset's own sequence.
    void setColorSequence(const ColorSequence& sequence) { m_colorSequence.restore(sequence.keys()); }
    const ColorSequence& getColorSequence() const { return m_colorSequence; }
    ColorSequence& getColorSequence() { return m_colorSequence; }

    // Given images are written with the document.
    void setTextureImage(kr::Reference<Image> image);
    kr::Reference<Image> getTextureImage() const { return m_texture; }
    void setTextureIconImage(kr::Reference<Image> image);
    kr::Reference<Image> getTextureIconImage() const { return m_textureIcon; }
    // The texture with its pixels loaded.
    kr::Reference<Image> _io_getTextureImage();
    // The 128 by 128 icon of the texture; nothing for a texture without
    // pixels.
    void createIconImage();

    // A new preset in the preset group's gallery of the identifier; the
    // texture is copied into the group. Nothing without that gallery.
    static void create(const uint64_t& galleryId, const krString::IString& name, const krString::CString& presetType,
                       EGradientMode mode, double tolerance, bool sampleAll, bool useExpand, const ColorSequence& colours,
                       kr::Reference<Image> texture, double uRange, double vRange, bool uFlip, bool vFlip,
                       double opacity);

protected:
    friend class epKernel::Creator<FillPreset>;
    friend struct FillPresetSchema;
    FillPreset();
    explicit FillPreset(epKernel::IPFContext& context);
    ~FillPreset() override;

private:
    double m_tolerance = 0;
    bool m_sampleAll = false;
    bool m_useExpand = false;
    EGradientMode m_gradientMode = FillInfo::eFillStoredTexture;
    ColorSequence m_colorSequence;
    kr::Reference<Image> m_texture;
    double m_uRange = 0;
    double m_vRange = 0;
    bool m_uFlip = false;
    bool m_vFlip = false;
    double m_opacity = 100;
    kr::Reference<Image> m_textureIcon;
    epKernel::Entity* m_ioTexture = nullptr;
    epKernel::Entity* m_ioTextureIcon = nullptr;
};

}  // namespace epIllustration
