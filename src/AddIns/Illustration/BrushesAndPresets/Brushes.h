// The process-wide list of run-time brushes the painting tools use: one
// brush per type, filed by name, with the current brush, the paint colour,
// per-type snapshots and defaults of the brushes' settings, and the stamp
// preview of the brush panels. Never stored; released at shut-down.
#pragma once

#include <cstdint>
#include <map>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Entity.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "drawdeck_export.h"

class ilImage;
class ilWQMImage;

namespace epIllustration {

class Brush;
class BrushAttribute;
class BrushParams;
class BrushPreset;
class BrushPreviewRender;
class BuiltInBrush;

class DRAWDECK_API Brushes : public epKernel::Entity {
public:
    // Makes itself the process-wide list (dropping an earlier one).
    static kr::Reference<Brushes> create();
    // Null before construction and after shut-down.
    static Brushes* get();
    void shutdown(bool);

    // False, and nothing changes, when a brush of the name is filed.
    bool addBrush(kr::Reference<Brush> brush);
    Brush* getBrush(const krString::CString& name) const;
    Brush* getBrush(int32_t type) const;
    kr::vector<kr::Reference<BuiltInBrush>> getAllMediaBuiltInBrushes() const;
    kr::vector<kr::Reference<BuiltInBrush>> getAllEffectBuiltInBrushes() const;
    // An empty or unknown name keeps the current brush.
    void setCurrentBrush(const krString::CString& name);
    // The current brush, else the first by name (not made current).
    Brush* getCurrentBrush() const;
    void setColor(const PaintColor& colour) { m_colour = colour; }
    const PaintColor& getColor() const { return m_colour; }

    // One snapshot per type shared by every caller until the brush changes.
    kr::Reference<BrushAttribute> getBrushAttribute(int32_t type);
    kr::Reference<BrushAttribute> getDefaultBrushAttribute(int32_t type) const;

    // The current brush's preset; the preset's brush made current and
    // handed the preset.
    void createBrushPreset(uint64_t galleryId, const krString::IString& name);
    void applyBrushPreset(kr::Reference<BrushPreset> preset);

    // The sample stroke painted with a copy of the block in the colour; the
    // raster is the preview renderer's own, repainted by the next preview.
    kr::TempReference<ilWQMImage> getBrushPreview(const BrushParams& parameters, const PaintColor& colour) const;

    // The stamp of the block over opaque white, width by height, four
    // channels; a one-channel stamp shows as grey.
    kr::TempReference<ilWQMImage> getStampTexturePreview(const BrushParams& parameters, int width, int height) const;

protected:
    Brushes();
    ~Brushes() override;

private:
    struct ShutdownClient : krRTB::SignalClient {
        Brushes* owner = nullptr;
        void onShutdown(bool forced)
        {
            if (owner)
                owner->shutdown(forced);
        }
    };

    std::map<krString::CString, kr::Reference<Brush>> m_brushes;
    std::map<int32_t, kr::Reference<BrushAttribute>> m_snapshots;
    std::map<int32_t, kr::Reference<BrushAttribute>> m_defaults;
    Brush* m_current = nullptr;
    PaintColor m_colour{0.0f, 0.0f, 0.0f, 1.0f};
    ShutdownClient m_client;
    // Made on the first thumbnail, its sample stroke preview kept open.
    mutable kr::Reference<BrushPreviewRender> m_preview;
};

}  // namespace epIllustration
