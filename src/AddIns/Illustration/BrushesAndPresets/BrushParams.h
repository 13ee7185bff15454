// The runtime parameter block of one brush: radius and opacity ranges that
// pressure maps onto, stamp shape and spacing, the brush mode and the
// images a stamp paints with. A plain counted value, never transacted.
#pragma once

#include <cstdint>

#include "Base/Linear/Matrix.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "Kernel/Support/ReferenceCount.h"
#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

class ilWQMImage;
class ImagePaintObj;

namespace epIllustration {

class DRAWDECK_API BrushParams : public epSupport::ReferenceCount {
public:
    // How the stroke engine sets up a stamp; 0 and values above 8 keep only
    // the common settings.
    enum EBrushMode : int32_t {
        eCommon = 0,
        eShapeAndTexture = 1,
        eShape = 2,
        eMarker = 3,
        eSharpen = 4,
        eBlur = 5,
        eDodge = 6,
        eBurn = 7,
        eSmudge = 8,
    };

    static kr::Reference<BrushParams> create();
    // Images and profiles are shared with the copy, not duplicated.
    kr::Reference<BrushParams> clone() const;

    double getStrength() const { return m_strength; }
    void setStrength(double v) { m_strength = v; }
    double getSharpness() const { return m_sharpness; }
    void setSharpness(double v) { m_sharpness = v; }
    double getAspect() const { return m_aspect; }
    void setAspect(double v) { m_aspect = v; }
    double getRotation() const { return m_rotation; }
    // Kept within 0 to 360; 360 itself stays.
    void setRotation(double degrees);
    double getSpacingNoise() const { return m_spacingNoise; }
    void setSpacingNoise(double v) { m_spacingNoise = v; }
    double getRotationJitter() const { return m_rotationJitter; }
    void setRotationJitter(double v) { m_rotationJitter = v; }
    double getWetness() const { return m_wetness; }
    void setWetness(double v) { m_wetness = v; }
    EBrushMode getBrushMode() const { return m_brushMode; }
    void setBrushMode(EBrushMode m) { m_brushMode = m; }
    BrushProfile::BrushProfileType getProfileType() const { return m_profileType; }
    void setProfileType(BrushProfile::BrushProfileType t) { m_profileType = t; }
    int getSelectionType() const { return m_selectionType; }
    void setSelectionType(int t) { m_selectionType = t; }
    bool getRotateToStrokeFlag() const { return m_rotateToStroke; }
    void setRotateToStrokeFlag(bool f) { m_rotateToStroke = f; }
    const krString::IString& getMask() const { return m_mask; }
    void setMask(const krString::IString& m) { m_mask = m; }
    const krString::IString& getStampTexture() const { return m_stampTexture; }
    void setStampTexture(const krString::IString& t) { m_stampTexture = t; }

    // The stored bias, or single-precision 0.1 when it is smaller: a tiny
    // spacing would stamp without end.
    double getSpacingBias() const;
    // The stored value, unclamped, as the document keeps it.
    double getStoredSpacingBias() const { return m_spacingBias; }
    void setSpacingBias(double v) { m_spacingBias = v; }

    void setRadius(const double range[2]);
    void setOpacity(const double range[2]);
    double* radiusRange() { return m_radius; }
    const double* radiusRange() const { return m_radius; }
    double* opacityRange() { return m_opacity; }
    const double* opacityRange() const { return m_opacity; }
    // Linear over the range; neither pressure nor result is clamped.
    double getRadius(double pressure) const;
    double getOpacity(double pressure) const;

    const kr::vector<double>& getProfilePoints() const { return m_profilePoints; }
    // Drops the override profile built from the old points.
    void setProfilePoints(const kr::vector<double>& points);
    // Appends one value; for readers that fill the list in place.
    void appendProfileValue(double v);

    kr::TempReference<ilWQMImage> getStampImage() const;
    void setStampImage(kr::TempReference<ilWQMImage> image);
    kr::Reference<ImagePaintObj> getBrushShapeObj() const;
    void setBrushShapeObj(kr::Reference<ImagePaintObj> obj);
    kr::Reference<ImagePaintObj> getBrushTextureObj() const;
    void setBrushTextureObj(kr::Reference<ImagePaintObj> obj);

    void overrideProfile(kr::Reference<LinearProfile> profile) { m_overrideProfile = profile; }
    // Null unless the profile type is OwnFunction; built from the points on
    // first use. A list that gives no clean radial half (an odd number of
    // points, fewer than 2, or more than the profile holds) gives null.
    kr::Reference<LinearProfile> getOverrideProfile() const;
    kr::Reference<GenericFunction> getBrushProfile(double pressure) const;
    krLinear::AffineMatrix getStampXform(double pressure) const;

protected:
    BrushParams();
    BrushParams(const BrushParams& other);
    ~BrushParams() override;

private:
    BrushParams& operator=(const BrushParams&) = delete;

    double m_strength = 0;
    double m_sharpness = 0;
    double m_radius[2] = {-1, -1};
    double m_opacity[2] = {-1, -1};
    double m_aspect = 0;
    double m_rotation = 0;
    double m_spacingBias = 0;
    double m_spacingNoise = 0;
    double m_rotationJitter = 0;
    double m_wetness = -1;
    BrushProfile::BrushProfileType m_profileType = static_cast<BrushProfile::BrushProfileType>(2);
    kr::vector<double> m_profilePoints;
    EBrushMode m_brushMode = eCommon;
    krString::IString m_mask;
    krString::IString m_stampTexture;
    int32_t m_selectionType = 0;
    bool m_rotateToStroke = false;
    kr::TempReference<ilWQMImage> m_stampImage;
    kr::Reference<ImagePaintObj> m_shapeObj;
    kr::Reference<ImagePaintObj> m_textureObj;
    // Cache of the radial profile; mutable because it is built on reading.
    mutable kr::Reference<LinearProfile> m_overrideProfile;
};

}  // namespace epIllustration
