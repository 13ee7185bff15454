// Saved brush settings kept in the brush galleries of the presets
// document: which brush they belong to, the brush's attribute, an icon, the
// identifier of the brush or stamp they came from and, for the custom
// brush, the stamp image.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "Kernel/DataModel/Gallery.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilImage;

namespace epKernel {
class IPFContext;
class IPFReadInterface;
class IPFWriteInterface;
template <class T>
class Creator;
}  // namespace epKernel

namespace epIllustration {

class BrushAttribute;
class BuiltInBrush;
class BuiltInBrushAttribute;
class CustomBrush;
class CustomBrushAttribute;
class Image;

class DRAWDECK_API BrushPreset : public epKernel::Preset {
public:
    // 0 pen, 1 pencil, 2 marker, 3 airbrush, 4 solid brush, 5 paint brush,
    // 6 eraser, 7 the custom brush.
    using EBrushType = int32_t;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static BrushPreset* getAsBrushPreset(epKernel::Entity* entity);
    const krString::CString& getPresetType() const override;
    void removeFromGallery() override;
    virtual bool isBuiltIn() const { return false; }
    virtual bool isCustom() const { return false; }

    void setBrushType(EBrushType type) { m_brushType = type; }
    EBrushType getBrushType() const { return m_brushType; }
    void setGuid(const krString::CString& guid) { m_guid = guid; }
    const krString::CString& getGuid() const { return m_guid; }
    // The preset holds the object itself.
    void setBrushAttribute(kr::Reference<BrushAttribute> attribute);
    kr::Reference<BrushAttribute> getBrushAttribute() const { return m_attribute; }
    // A given image is written with the document.
    void setIconImage(kr::Reference<Image> image);
    kr::Reference<Image> getIconImage() const { return m_iconImage; }
    // The icon at the asked size: the icon's own raster when it has that
    // size, a bilinear copy otherwise; empty without a colour icon.
    kr::TempReference<ilImage> createIcon(int width, int height) const;

    void _io_writeBrushAttributeData(epKernel::IPFWriteInterface* writer) const;
    void _io_readBrushAttributeData(epKernel::IPFReadInterface* reader, int revision);

protected:
    friend struct BrushPresetSchema;
    BrushPreset();
    explicit BrushPreset(epKernel::IPFContext& context);
    ~BrushPreset() override;

    EBrushType m_brushType = 1;
    kr::Reference<BrushAttribute> m_attribute;
    kr::Reference<Image> m_iconImage;
    krString::CString m_guid;
    epKernel::Entity* m_ioIconImage = nullptr;
};

class DRAWDECK_API BuiltInBrushPreset : public BrushPreset {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<BuiltInBrushPreset> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool isBuiltIn() const override { return true; }

    // Null when the attribute is of another kind; the accessors below then
    // read 0 and change nothing.
    BuiltInBrushAttribute* getBuiltInBrushAttribute() const;
    void setTip(int32_t v);
    int32_t getTip() const;
    void setSize(double v);
    double getSize() const;
    void setIntensity(double v);
    double getIntensity() const;
    void setSlant(double v);
    double getSlant() const;

    // New presets in the preset group's gallery of the identifier; nothing
    // without that gallery.
    static void create(uint64_t galleryId, const krString::IString& name, EBrushType type,
                       kr::Reference<BuiltInBrushAttribute> attribute, kr::Reference<Image> icon,
                       const krString::CString& guid);
    static void create(uint64_t galleryId, const krString::IString& name, EBrushType type, int32_t tip,
                       double size, double intensity, double rotation);
    // Nothing for brushes without a preset type of their own.
    static void create(uint64_t galleryId, const krString::IString& name, const BuiltInBrush* brush);

protected:
    friend class epKernel::Creator<BuiltInBrushPreset>;
    friend struct BrushPresetSchema;
    BuiltInBrushPreset();
    explicit BuiltInBrushPreset(epKernel::IPFContext& context);
    ~BuiltInBrushPreset() override;
};

class DRAWDECK_API CustomBrushPreset : public BrushPreset {
public:
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<CustomBrushPreset> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    bool isCustom() const override { return true; }

    // Null when the attribute is of another kind; the accessors below then
    // read 0 and change nothing.
    CustomBrushAttribute* getCustomBrushAttribute() const;
    void setMinRadius(double v);
    double getMinRadius() const;
    void setMaxRadius(double v);
    double getMaxRadius() const;
    void setMinOpacity(double v);
    double getMinOpacity() const;
    void setMaxOpacity(double v);
    double getMaxOpacity() const;
    void setRoundness(double v);
    double getRoundness() const;
    void setSlantToStroke(bool v);
    bool getSlantToStroke() const;
    void setSlant(double v);
    double getSlant() const;
    void setSlantNoise(double v);
    double getSlantNoise() const;
    void setSpacing(double v);
    double getSpacing() const;
    void setSpacingNoise(double v);
    double getSpacingNoise() const;
    void setStampMode(int v);
    int getStampMode() const;
    void setBrushMode(int v);
    int getBrushMode() const;
    // Four edges over the profile types 0, 2, 4 and 5; others read as 0.
    void setEdgeType(int edge);
    int getEdgeType() const;
    void setStampImage(kr::Reference<Image> image);
    kr::Reference<Image> getStampImage() const { return m_stampImage; }

    static void create(uint64_t galleryId, const krString::IString& name,
                       kr::Reference<CustomBrushAttribute> attribute, kr::Reference<Image> stamp,
                       kr::Reference<Image> icon, const krString::CString& guid);
    // A media brush's look as a stamp brush; nothing for other brushes.
    static void create(uint64_t galleryId, const krString::IString& name, const BuiltInBrush* brush);
    static void create(uint64_t galleryId, const krString::IString& name, const CustomBrush* brush);

protected:
    friend class epKernel::Creator<CustomBrushPreset>;
    friend struct BrushPresetSchema;
    CustomBrushPreset();
    explicit CustomBrushPreset(epKernel::IPFContext& context);
    ~CustomBrushPreset() override;

private:
    kr::Reference<Image> m_stampImage;
    epKernel::Entity* m_ioStampImage = nullptr;
};

}  // namespace epIllustration
