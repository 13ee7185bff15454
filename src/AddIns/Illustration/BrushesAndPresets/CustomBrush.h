// The run-time stamp brush (type 19): every stamp setting adjustable, the
// stamp image and GUID kept in its definition, stamps captured from the
// picture. Its parameter block is cached until a setting or the stamp
// changes.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/BrushesAndPresets/Brush.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "Base/Linear/Point.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilWQMImage;

namespace epIllustration {

class CustomBrushDefinition;
class Image;

class DRAWDECK_API CustomBrush : public Brush {
public:
    // Largest capture radius: a capture is a square of twice the radius.
    static constexpr double kMaxCaptureRadius = 1024.0;

    static kr::Reference<CustomBrush> create(CustomBrushDefinition* definition);
    kr::Reference<CustomBrush> clone() const;
    using Brush::clone;
    static CustomBrush* getAsCustomBrush(epKernel::Entity* entity);
    static const CustomBrush* getAsCustomBrush(const epKernel::Entity* entity);

    bool isCustom() const override { return true; }
    kr::Reference<BrushParams> getParameters() override;
    void createBrushPreset(uint64_t galleryId, const krString::IString& name) override;
    void applyBrushPreset(kr::Reference<BrushPreset> preset) override;

    CustomBrushDefinition* getCustomBrushDefn() const;
    CustomBrushAttribute* getCustomBrushAttribute() const;

    // Setters change nothing unless the value really differs (doubles by at
    // least 1e-12; points by count or by any pair not comparing equal).
    double getMinRadius() const;
    void setMinRadius(double v);
    double getMaxRadius() const;
    void setMaxRadius(double v);
    double getMinOpacity() const;
    void setMinOpacity(double v);
    double getMaxOpacity() const;
    void setMaxOpacity(double v);
    double getAspect() const;
    void setAspect(double v);
    double getRotation() const;
    void setRotation(double v);
    double getRotationJitter() const;
    void setRotationJitter(double v);
    double getSpacingBias() const;
    void setSpacingBias(double v);
    double getSpacingNoise() const;
    void setSpacingNoise(double v);
    bool getRotateToStrokeFlag() const;
    void setRotateToStrokeFlag(bool v);
    BrushProfile::BrushProfileType getProfileType() const;
    void setProfileType(BrushProfile::BrushProfileType v);
    const kr::vector<double>& getProfilePoints() const;
    void setProfilePoints(const kr::vector<double>& points);
    BrushAttribute::EStampMode getStampMode() const;
    void setStampMode(BrushAttribute::EStampMode v);
    BrushParams::EBrushMode getBrushMode() const;
    // Always drops the cache, even for the current mode.
    void setBrushMode(BrushParams::EBrushMode v);

    void setStampImage(kr::TempReference<ilWQMImage> raster);
    void setStampImage(kr::Reference<Image> image);
    kr::Reference<Image> getStampImage() const;
    // A square of the current maximum radius around the point becomes the
    // stamp (and the definition gets a new GUID); false when the square is
    // empty or there is no source.
    bool captureStamp(ilWQMImage* source, const krLinear::Point2& point);

protected:
    explicit CustomBrush(CustomBrushDefinition* definition);
    CustomBrush(const CustomBrush& other);
    ~CustomBrush() override;

private:
    void changed();
    void stampChanged();

    kr::Reference<BrushParams> m_params;
};

}  // namespace epIllustration
