// The user's adjustable settings of one brush, as small counted values:
// run-time brushes hold their current one, the brush list keeps snapshots
// and defaults, presets and stroke attributes keep copies. Nothing here is
// clamped: limits apply where parameter blocks are made.
#pragma once

#include <cstdint>
#include <utility>

#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "drawdeck_export.h"

namespace epIllustration {

// Pointers are all this header needs of the definitions, so they are declared here and not
// included.
class BuiltInBrushDefinition;
class CustomBrushDefinition;

// Handled through counted references: constructors and destructor are protected, so outside code
// gets objects from create or clone and gives them up by dropping the reference.
class DRAWDECK_API BrushAttribute : public epSupport::ReferenceCount {
public:
    // What the stamp image is used for.
    enum EStampMode : int32_t { eNoStamp = 0, eShape = 1, eTexture = 2 };

    static kr::Reference<BrushAttribute> create();
    // Virtual so that the holder of a base reference gets a copy of the full derived object,
    // settings included.
    virtual kr::Reference<BrushAttribute> clone() const;
    // These two tell the kind before a cast down; a plain base object answers false to both.
    virtual bool isBuiltIn() const { return false; }
    virtual bool isCustom() const { return false; }

protected:
    BrushAttribute() = default;
    BrushAttribute(const BrushAttribute&) = default;
    ~BrushAttribute() override;
};

// Settings of a built-in brush: one size and one intensity, where the custom kind keeps a minimum
// and a maximum.
class DRAWDECK_API BuiltInBrushAttribute : public BrushAttribute {
public:
    // The definition's defaults, or tip 1, size 2, intensity 50 without one.
    static kr::Reference<BuiltInBrushAttribute> create(const BuiltInBrushDefinition* definition);
    kr::Reference<BrushAttribute> clone() const override;
    bool isBuiltIn() const override { return true; }

    void setTip(int32_t tip) { m_tip = tip; }
    int32_t getTip() const { return m_tip; }
    void setSize(double v) { m_size = v; }
    double getSize() const { return m_size; }
    void setIntensity(double v) { m_intensity = v; }
    double getIntensity() const { return m_intensity; }
    void setRotation(double v) { m_rotation = v; }
    double getRotation() const { return m_rotation; }

protected:
    // Leaves the settings at zero, which is why create runs init before handing the object out.
    BuiltInBrushAttribute() = default;
    // Memberwise, so a field added below is carried along by clone without further work.
    BuiltInBrushAttribute(const BuiltInBrushAttribute&) = default;
    ~BuiltInBrushAttribute() override;

private:
    void init(const BuiltInBrushDefinition* definition);

    // Both paths through init write these four, so the zeros do not outlast create.
    int32_t m_tip = 0;
    double m_size = 0;
    double m_intensity = 0;
    double m_rotation = 0;
};

// Settings of a custom brush, mirroring the fields of a BrushParams block plus the stamp mode,
// which init takes from the definition itself.
class DRAWDECK_API CustomBrushAttribute : public BrushAttribute {
public:
    // From the definition's parameter block, or the fixed defaults.
    static kr::Reference<CustomBrushAttribute> create(const CustomBrushDefinition* definition);
    kr::Reference<BrushAttribute> clone() const override;
    bool isCustom() const override { return true; }

    // The two ends are set separately and nothing puts them in order: from 1 to 32,
    // setMinRadius(40) leaves 40 to 32. setRadiusRange moves both at once.
    void setMinRadius(double v) { m_radius[0] = v; }
    double getMinRadius() const { return m_radius[0]; }
    void setMaxRadius(double v) { m_radius[1] = v; }
    double getMaxRadius() const { return m_radius[1]; }
    void setRadiusRange(double min, double max) { m_radius[0] = min, m_radius[1] = max; }
    // Returned by value, first the minimum, then the maximum; later setter calls do not show in
    // it.
    std::pair<double, double> getRadiusRange() const { return {m_radius[0], m_radius[1]}; }
    void setMinOpacity(double v) { m_opacity[0] = v; }
    double getMinOpacity() const { return m_opacity[0]; }
    void setMaxOpacity(double v) { m_opacity[1] = v; }
    double getMaxOpacity() const { return m_opacity[1]; }
    void setOpacityRange(double min, double max) { m_opacity[0] = min, m_opacity[1] = max; }
    std::pair<double, double> getOpacityRange() const { return {m_opacity[0], m_opacity[1]}; }
    void setAspect(double v) { m_aspect = v; }
    double getAspect() const { return m_aspect; }
    void setRotation(double v) { m_rotation = v; }
    double getRotation() const { return m_rotation; }
    void setSpacingBias(double v) { m_spacingBias = v; }
    double getSpacingBias() const { return m_spacingBias; }
    void setSpacingNoise(double v) { m_spacingNoise = v; }
    double getSpacingNoise() const { return m_spacingNoise; }
    void setRotationJitter(double v) { m_rotationJitter = v; }
    double getRotationJitter() const { return m_rotationJitter; }
    void setRotateToStrokeFlag(bool v) { m_rotateToStroke = v; }
    bool getRotateToStrokeFlag() const { return m_rotateToStroke; }
    void setProfileType(BrushProfile::BrushProfileType t) { m_profileType = t; }
    BrushProfile::BrushProfileType getProfileType() const { return m_profileType; }
    // A flat list of position and value pairs, as in the catalogue: 0, 1, 0.25, 0.5 means value 1
    // at position 0 and 0.5 at 0.25.
    void setProfilePoints(const kr::vector<double>& points) { m_profilePoints = points; }
    // Refers to the member itself, so it is good only while the attribute lives and shows later
    // changes; copy it to keep a state.
    const kr::vector<double>& getProfilePoints() const { return m_profilePoints; }
    void setStampMode(EStampMode m) { m_stampMode = m; }
    EStampMode getStampMode() const { return m_stampMode; }
    void setBrushMode(BrushParams::EBrushMode m) { m_brushMode = m; }
    BrushParams::EBrushMode getBrushMode() const { return m_brushMode; }

protected:
    CustomBrushAttribute() = default;
    CustomBrushAttribute(const CustomBrushAttribute&) = default;
    ~CustomBrushAttribute() override;

private:
    void init(const CustomBrushDefinition* definition);

    // These initialisers are the fixed defaults: they stay when create gets no definition, or one
    // without a parameter block. Changing one changes what such a brush starts with.
    double m_radius[2] = {1.0, 32.0};
    double m_opacity[2] = {0.1, 1.0};
    double m_aspect = 0;
    double m_rotation = 0;
    double m_spacingBias = 0;
    double m_spacingNoise = 0;
    double m_rotationJitter = 0;
    bool m_rotateToStroke = false;
    // Profile 2 does not draw points, so it goes with the empty list below.
    BrushProfile::BrushProfileType m_profileType = static_cast<BrushProfile::BrushProfileType>(2);
    kr::vector<double> m_profilePoints;
    EStampMode m_stampMode = eShape;
    BrushParams::EBrushMode m_brushMode = BrushParams::eShapeAndTexture;
};

}  // namespace epIllustration
