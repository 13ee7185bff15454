/*
 * Holds the working values of one brush and derives from them what a stamp needs at a given
 * pressure: radius, opacity, falloff profile and transform. Radius and opacity are blended
 * linearly between two stored ends, and the profile and the transform both start from the blended
 * radius unless the brush has its own profile. That own profile is built from the point list when
 * first asked for and then kept, so code that changes the points has to drop it.
 */
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"

#include <cmath>

#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/BrushEngine/StampImg.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"

namespace epIllustration {

BrushParams::BrushParams() = default;

// A field added to the class must be added here too, or clone() would give it its default value.
// The cached profile is shared, but each copy drops only its own reference when its points change.
BrushParams::BrushParams(const BrushParams& other)
    : epSupport::ReferenceCount(other),
      m_strength(other.m_strength),
      m_sharpness(other.m_sharpness),
      m_radius{other.m_radius[0], other.m_radius[1]},
      m_opacity{other.m_opacity[0], other.m_opacity[1]},
      m_aspect(other.m_aspect),
      m_rotation(other.m_rotation),
      m_spacingBias(other.m_spacingBias),
      m_spacingNoise(other.m_spacingNoise),
      m_rotationJitter(other.m_rotationJitter),
      m_wetness(other.m_wetness),
      m_profileType(other.m_profileType),
      m_profilePoints(other.m_profilePoints),
      m_brushMode(other.m_brushMode),
      m_mask(other.m_mask),
      m_stampTexture(other.m_stampTexture),
      m_selectionType(other.m_selectionType),
      m_rotateToStroke(other.m_rotateToStroke),
      m_stampImage(other.m_stampImage),
      m_shapeObj(other.m_shapeObj),
      m_textureObj(other.m_textureObj),
      m_overrideProfile(other.m_overrideProfile)
{
}

BrushParams::~BrushParams() = default;

kr::Reference<BrushParams> BrushParams::create() { return kr::Reference<BrushParams>(new BrushParams()); }

kr::Reference<BrushParams> BrushParams::clone() const { return kr::Reference<BrushParams>(new BrushParams(*this)); }

// Whole turns are added or removed: -90 becomes 270, and 725 becomes 365 and then 5.
void BrushParams::setRotation(double degrees)
{
    while (degrees < 0)
        degrees += 360;
    while (degrees > 360)
        degrees -= 360;
    m_rotation = degrees;
}

double BrushParams::getSpacingBias() const
{
    // The single-precision limit is slightly above the double 0.1, so a stored 0.1 also counts as
    // smaller and comes back as about 0.1000000015.
    const double least = static_cast<double>(0.1f);
    return m_spacingBias < least ? least : m_spacingBias;
}

// range[0] is the value at pressure 0 and range[1] the value at pressure 1; a reversed range is
// stored as it is.
void BrushParams::setRadius(const double range[2])
{
    m_radius[0] = range[0];
    m_radius[1] = range[1];
}

void BrushParams::setOpacity(const double range[2])
{
    m_opacity[0] = range[0];
    m_opacity[1] = range[1];
}

// With a range of 2 to 10, pressure 0.25 gives 0.75 * 2 + 0.25 * 10 = 4, and pressure 1.5 runs
// past the end to 14.
double BrushParams::getRadius(double pressure) const { return (1 - pressure) * m_radius[0] + pressure * m_radius[1]; }

double BrushParams::getOpacity(double pressure) const
{
    return (1 - pressure) * m_opacity[0] + pressure * m_opacity[1];
}

void BrushParams::setProfilePoints(const kr::vector<double>& points)
{
    m_profilePoints = points;
    m_overrideProfile = nullptr;
}

// A list being filled may hold half a point for a while, so a profile must not be asked for until
// the last value is in.
void BrushParams::appendProfileValue(double v)
{
    m_profilePoints.push_back(v);
    m_overrideProfile = nullptr;
}

kr::TempReference<ilWQMImage> BrushParams::getStampImage() const { return m_stampImage; }

void BrushParams::setStampImage(kr::TempReference<ilWQMImage> image) { m_stampImage = image; }

kr::Reference<ImagePaintObj> BrushParams::getBrushShapeObj() const { return m_shapeObj; }

void BrushParams::setBrushShapeObj(kr::Reference<ImagePaintObj> obj) { m_shapeObj = obj; }

kr::Reference<ImagePaintObj> BrushParams::getBrushTextureObj() const { return m_textureObj; }

void BrushParams::setBrushTextureObj(kr::Reference<ImagePaintObj> obj) { m_textureObj = obj; }

kr::Reference<LinearProfile> BrushParams::getOverrideProfile() const
{
    // The type is tested before the cache, so a profile kept from earlier is not used after the
    // type changes.
    if (m_profileType != BrushProfile::OwnFunction)
        return nullptr;
    if (m_overrideProfile)
        return m_overrideProfile;
    // The list holds x, y pairs: n values make h points. The checks come before the fixed-size
    // array below is filled, and a rejected list is not remembered, so it is tested again on the
    // next call.
    const size_t n = m_profilePoints.size();
    const size_t h = n / 2;
    // The radial half is the centre plus the right h/2 points; a list
    // without a clean middle, or one whose half the profile cannot hold
    // whole, would draw a wrong falloff, so it gives none.
    if (n % 2 != 0 || h % 2 != 0 || h < 2 || h / 2 + 1 > size_t(LinearProfile::kMaxPoints))
        return nullptr;
    const double* v = m_profilePoints.data();
    auto x = [v](size_t k) { return v[2 * k]; };
    auto y = [v](size_t k) { return v[2 * k + 1]; };
    float xy[2 * LinearProfile::kMaxPoints];
    const size_t mid = h / 2;
    // Positions run from 0 to 1 across the stamp, and 2x - 1 turns them into distances from the
    // centre; the centre point is the average of the middle pair. Points (0, 0), (0.4, 1), (0.6,
    // 1), (1, 0) give (0, 1), (0.2, 1), (1, 0), so count ends at 3.
    xy[0] = static_cast<float>(x(mid - 1) + x(mid) - 1);
    xy[1] = static_cast<float>((y(mid - 1) + y(mid)) / 2);
    size_t count = 1;
    for (size_t k = mid; k < h; ++k, ++count) {
        xy[2 * count] = static_cast<float>(2 * x(k) - 1);
        xy[2 * count + 1] = static_cast<float>(y(k));
    }
    m_overrideProfile = kr::Reference<LinearProfile>(new LinearProfile(static_cast<int>(count), xy));
    return m_overrideProfile;
}

kr::Reference<GenericFunction> BrushParams::getBrushProfile(double pressure) const
{
    // An own profile is the same at each pressure. When there is none, including when the point
    // list was rejected, the profile is made from the type and the radius at this pressure.
    kr::Reference<LinearProfile> own = getOverrideProfile();
    if (own)
        return kr::Reference<GenericFunction>(own.get());
    return kr::Reference<GenericFunction>(
        MakeProfile(static_cast<int>(m_profileType), static_cast<float>(getRadius(pressure))));
}

krLinear::AffineMatrix BrushParams::getStampXform(double pressure) const
{
    // The radius at this pressure must not be zero, because the scales below are divided by it.
    const double r = getRadius(pressure);
    kr::Reference<Stamp> stamp(new Stamp());
    stamp->set_radius(static_cast<float>(r));
    stamp->set_squish(static_cast<float>(m_aspect));
    stamp->set_angle(static_cast<float>(m_rotation));
    Matrix2D m;
    ILStampImgKey::MakeStampXform(m, stamp);
    // Splits the stamp matrix into a turn and two scales: e is the length of the pair (m01, m11)
    // and theta its angle.
    const float e = std::hypot(m.m01, m.m11);
    const float theta = std::atan2(m.m01, m.m11);
    krLinear::AffineMatrix result(1.0);
    result.rotateZ(-static_cast<double>(theta));
    // The determinant over e is the extent across that pair, and dividing by r takes the brush
    // size out. With m00 = 20, m11 = 10, the other two 0 and r = 10, e is 10 and the scales are
    // 200 / 10 / 10 = 2 and 1.
    result.scale((double(m.m11) * m.m00 - double(m.m01) * m.m10) / e / r, e / r, 1);
    return result;
}

}  // namespace epIllustration
