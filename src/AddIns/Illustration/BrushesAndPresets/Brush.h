// Run-time brushes: the numbered brush types and their names, and the base
// of the objects behind the painting tools' brushes. A run-time brush pairs
// a brush definition with the user's current settings (an attribute) and
// hands the brush engine its parameter block. Never stored, never undone.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Kernel/DataModel/Entity.h"
#include "drawdeck_export.h"

namespace epIllustration {

class BrushAttribute;
class BrushDefinition;
class BrushParams;
class BrushPreset;
class Image;

class DRAWDECK_API Brush : public epKernel::Entity {
public:
    enum EBrushType : int32_t {
        eNoBrush = 0,
        ePencil = 2,
        eMarker = 3,
        ePen = 4,
        eAirbrush = 5,
        ePaintBrush = 6,
        eSolidbrush = 7,
        eEraser = 8,
        eSharpenBrush = 12,
        eBlurBrush = 13,
        eDodgeBrush = 14,
        eBurnBrush = 15,
        eSmearBrush = 16,
        eCustomBrush = 19,
        eGuideBrush = 20,
    };

    virtual bool isCustom() const { return false; }
    virtual bool isBuiltIn() const { return false; }
    virtual kr::Reference<BrushParams> getParameters() = 0;
    // Saves the brush as a preset of the gallery; takes a preset's settings.
    virtual void createBrushPreset(uint64_t galleryId, const krString::IString& name) = 0;
    virtual void applyBrushPreset(kr::Reference<BrushPreset> preset) = 0;

    BrushDefinition* getBrushDefn() const { return m_definition; }
    int32_t getBrushType() const;
    krString::CString getName() const;
    krString::IString getIcon() const;
    void setDirty(bool on) { m_dirty = on; }
    bool isDirty() const { return m_dirty; }
    bool isMediaBrush() const;
    bool isEffectBrush() const;
    void setBrushAttribute(kr::Reference<BrushAttribute> attribute);
    // The held attribute itself; callers wanting a snapshot clone it.
    kr::Reference<BrushAttribute> getBrushAttribute() const { return m_attribute; }

    // A picture of the brush: the sample stroke in the current colour, cut
    // to what it painted. Without a preview the image holds no pixels.
    kr::Reference<Image> createIconImage();

    // Exact, case-sensitive names; 0 for any other name.
    static int32_t toBrushType(const krString::CString& name);
    // "NONE" for any type without a name.
    static krString::CString toBrushName(int32_t type);

protected:
    explicit Brush(BrushDefinition* definition);
    // Same definition, a deep copy of the attribute, the dirty flag.
    Brush(const Brush& other);
    ~Brush() override;

    BrushDefinition* m_definition = nullptr;
    kr::Reference<BrushAttribute> m_attribute;
    bool m_dirty = false;
};

// The preset type a brush of the type is saved as; 1 (the pencil's) for
// types without one.
DRAWDECK_API int32_t getBrushPresetTypeFromBrushType(int32_t type);
// The brush type of a preset type; 2 (the pencil) for unknown ones.
DRAWDECK_API int32_t getBrushTypeFromBrushPresetType(int32_t presetType);

}  // namespace epIllustration
