// The stroke attribute of the first vector-stroke revision: a plain value
// with colour, brush choice, size, intensity, rotation and stamp points.
// Older files store it; the value type writes it and reads it back as the
// current attribute entity.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/VectorContent/StampPoints.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "RasterEngine/BrushEngine/PaintColor.h"
#include "drawdeck_export.h"

namespace epIllustration {

class BrushDefinition;
class BuiltInBrush;
class BuiltInBrushDefinition;

// A copyable value in two layers: the fields below hold the basic settings, and m_params holds the
// detailed ones derived from them. Getters that read the second layer are not const, because the
// first call may have to build it.
class DRAWDECK_API VectorStrokeAttribute {
public:
    using StampPoint = epIllustration::StampPoint;
    using StampPoints = LegacyStampPoints;

    VectorStrokeAttribute();
    // Shares the cached brush parameters; connections stay with the source.
    VectorStrokeAttribute(const VectorStrokeAttribute& other);
    VectorStrokeAttribute& operator=(const VectorStrokeAttribute& other);
    ~VectorStrokeAttribute();

    // Emitted by update after a change that affects painting.
    krRTB::SignalVoid changed;

    const StampPoints& getStampPoints() const { return m_stampPoints; }
    // Editing points through this reference, or with the other stamp-point methods here, does not
    // emit changed. Call update once the points are complete.
    StampPoints& getStampPoints() { return m_stampPoints; }
    void setStampPoints(const StampPoints& points) { m_stampPoints = points; }
    // The index goes to the stamp points unchecked by this class.
    const StampPoint& getStampPoint(int i) const { return m_stampPoints.getStampPoint(i); }
    StampPoint& getStampPoint(int i) { return m_stampPoints.getStampPoint(i); }
    int getNumOfSPs() const { return m_stampPoints.getNumOfSPs(); }
    int getStampPointIndex(double t) const { return m_stampPoints.getStampPointIndex(t); }
    double getDeltaT() const { return m_stampPoints.getDeltaT(); }
    void addStampPoint(const StampPoint& point) { m_stampPoints.addStampPoint(point, false); }
    void quantizeStampPoints(int count) { m_stampPoints.quantize(count); }
    void useDefaultStampPoints() { m_stampPoints.useDefaultStampPoints(); }
    void resetDirty() { m_stampPoints.resetDirty(); }

    const PaintColor& getColor() const { return m_color; }
    void setColor(const PaintColor& color);
    int32_t getBrushType() const { return m_brushType; }
    void setBrushType(int32_t type);
    int32_t getTip() const { return m_tip; }
    void setTip(int32_t tip);
    // Pass true for the size to paint with and false for the stored one. With a range of 1 to 100
    // and a stored 500, true gives 100 and false gives 500, so copy or save with false.
    double getSize(bool clamped) const;
    void setSize(double size);
    double getIntensity(bool clamped) const;
    void setIntensity(double intensity);
    // (minimum, maximum) of the built-in definition; null without one.
    const double* getSizeRange() const;
    // Every built-in definition shares one intensity range, whereas the size range is asked of the
    // definition itself.
    const double* getIntensityRange() const;
    double getRotation();
    void setRotation(double rotation);

    BrushDefinition* getBrushDefn() const { return m_definition; }
    // Stores the pointer only: a block already built stays in use and nothing is emitted. Set the
    // definition before the parameters are first read, or follow it with a setter that drops the
    // block.
    void setBrushDefn(BrushDefinition* definition) { m_definition = definition; }
    // Answers the cached block, building it on first use. Writing to the returned block changes
    // this stroke without a signal, so call update afterwards.
    kr::Reference<BrushParams> getBrushParams();
    // Installs the given block in place of a derived one, without emitting. A null reference makes
    // the next getBrushParams build afresh from the fields.
    void setBrushParams(kr::Reference<BrushParams> params) { m_params = params; }

    // The two values come from the current block; ask again after changing a basic setting, since
    // that may replace the block.
    const double* getRadiusRange();
    double getMinRadius();
    double getMaxRadius();
    void setRadiusRange(const double range[2]);
    void setMinRadius(double r);
    void setMaxRadius(double r);
    const double* getOpacityRange();
    double getMinOpacity();
    double getMaxOpacity();
    void setOpacityRange(const double range[2]);
    void setMinOpacity(double o);
    void setMaxOpacity(double o);

    double getAspect() { return getBrushParams()->getAspect(); }
    void setAspect(double v);
    double getSpacingBias() { return getBrushParams()->getStoredSpacingBias(); }
    void setSpacingBias(double v);
    double getSpacingNoise() { return getBrushParams()->getSpacingNoise(); }
    void setSpacingNoise(double v);
    double getRotationJitter() { return getBrushParams()->getRotationJitter(); }
    void setRotationJitter(double v);
    bool getRotateToStrokeFlag() { return getBrushParams()->getRotateToStrokeFlag(); }
    void setRotateToStrokeFlag(bool v);
    krString::IString getMask() { return getBrushParams()->getMask(); }
    void setMask(const krString::IString& v);
    krString::IString getStampTexture() { return getBrushParams()->getStampTexture(); }
    void setStampTexture(const krString::IString& v);
    BrushProfile::BrushProfileType getProfileType() { return getBrushParams()->getProfileType(); }
    void setProfileType(BrushProfile::BrushProfileType v);
    kr::vector<double> getProfilePoints() { return getBrushParams()->getProfilePoints(); }
    void setProfilePoints(const kr::vector<double>& v);

    // Public so that code which edits the stamp points or the block directly can report the
    // change, once for a whole group of edits.
    void update() { changed.emit(); }

private:
    void init();
    void copyFrom(const VectorStrokeAttribute& other);
    BuiltInBrushDefinition* builtInDefinition() const;
    kr::Reference<BuiltInBrush> getStrokeBy() const;

    PaintColor m_color;
    // One of the Brush kinds, held as a plain integer and not checked when set.
    int32_t m_brushType = Brush::ePencil;
    int32_t m_tip = 1;
    double m_size = 2.0;
    double m_intensity = 50.0;
    double m_rotation = 0.0;
    StampPoints m_stampPoints;
    // Not owned or counted: the definition must outlive this value and its copies, which hold the
    // same pointer.
    BrushDefinition* m_definition = nullptr;
    // Null means not built yet, or dropped by a setter. Copies refer to the same block, so a
    // detailed setting written through one shows in the other until either of them drops or
    // replaces its reference.
    kr::Reference<BrushParams> m_params;
};

}  // namespace epIllustration
