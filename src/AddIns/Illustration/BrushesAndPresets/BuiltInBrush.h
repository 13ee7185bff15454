// The run-time brush of every built-in kind: the user's tip, size,
// intensity and rotation (its attribute), the tonal selection of the dodge
// and burn brushes, and the parameter block its definition makes from them,
// cached until a setting really changes.
#pragma once

#include <cstdint>
#include <utility>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "drawdeck_export.h"

namespace epIllustration {

class BuiltInBrushAttribute;
class BuiltInBrushDefinition;

class DRAWDECK_API BuiltInBrush : public Brush {
public:
    static kr::Reference<BuiltInBrush> create(BuiltInBrushDefinition* definition);
    // Shares the cached parameter block until either copy changes.
    kr::Reference<BuiltInBrush> clone() const;
    using Brush::clone;
    static BuiltInBrush* getAsBuiltInBrush(epKernel::Entity* entity);
    static const BuiltInBrush* getAsBuiltInBrush(const epKernel::Entity* entity);

    bool isBuiltIn() const override { return true; }
    kr::Reference<BrushParams> getParameters() override;
    void createBrushPreset(uint64_t galleryId, const krString::IString& name) override;
    void createCustomBrushPreset(uint64_t galleryId, const krString::IString& name);
    void applyBrushPreset(kr::Reference<BrushPreset> preset) override;

    BuiltInBrushDefinition* getBuiltInBrushDefn() const;
    BuiltInBrushAttribute* getBuiltInBrushAttribute() const;
    std::pair<double, double> getSizeRange() const;
    std::pair<double, double> getIntensityRange() const;
    krString::IString getTipLabel(int32_t index) const;

    // Setters change nothing unless the value really differs (doubles by at
    // least 1e-12); a change sets the brush dirty and drops the cache.
    int32_t getTip() const;
    void setTip(int32_t tip);
    double getSize() const;
    void setSize(double size);
    double getIntensity() const;
    void setIntensity(double intensity);
    double getRotation() const;
    void setRotation(double rotation);
    int32_t getSelectionType() const { return m_selectionType; }
    void setSelectionType(int32_t type);

protected:
    explicit BuiltInBrush(BuiltInBrushDefinition* definition);
    BuiltInBrush(const BuiltInBrush& other);
    ~BuiltInBrush() override;

private:
    void changed();

    int32_t m_selectionType = 0;
    kr::Reference<BrushParams> m_params;
};

}  // namespace epIllustration
