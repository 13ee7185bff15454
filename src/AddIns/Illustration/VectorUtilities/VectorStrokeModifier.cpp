/*
 * Changes one property of the stamp points that lie under a painted mask. A list of strokes is
 * walked stroke by stroke; each stroke is first refused by mask size and bounds, then its stamp
 * points are looked up in the mask one at a time. A pixel that passes the tolerance becomes an
 * amount from 0 to 1 for the virtual modify, whose overrides step, clamp and store the value. The
 * context and mask image must be set beforehand, or nothing is changed and the answer is false.
 */
#include "AddIns/Illustration/VectorUtilities/VectorStrokeModifier.h"

#include <cmath>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/VectorContent/StampPoints.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "AddIns/Illustration/VectorUtilities/VectorStrokeAccess.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

OverwritePressureContext::~OverwritePressureContext() = default;

VectorStrokeModifer::VectorStrokeModifer() = default;

VectorStrokeModifer::~VectorStrokeModifer() = default;

void VectorStrokeModifer::modify(VectorStrokeAttributeBase*, StampPoint&, double) {}

// With current 0.5, step 0.2 and amount 0.5, mode 0 gives 0.6, mode 1 gives 0.1 and mode 2 gives
// 0.4. Another mode, or no context, keeps the current value, though it is still clamped.
double VectorStrokeModifer::stepped(double current, double step, double amount, double lo, double hi) const
{
    double v = current;
    switch (m_context ? m_context->getEffectMode() : -1) {
    case 0:
        v = current + step * amount;
        break;
    case 1:
        v = step * amount;
        break;
    case 2:
        v = current - step * amount;
        break;
    default:
        break;
    }
    return v < lo ? lo : (v > hi ? hi : v);
}

// True means the mask let the point through and modify was called, even if the override then left
// the value alone. Dirty marks are left to modifyVectorStroke.
bool VectorStrokeModifer::modifyStampPoint(epKernel::Entity* stroke, int index)
{
    if (!stroke || strokes::isGuide(stroke) || !m_context || m_maskImage.isNull())
        return false;
    epCommonModel::NurbsCurve* curve = strokes::curve(stroke);
    VectorStrokeAttributeBase* attribute = strokes::attribute(stroke);
    if (!curve || !attribute || index < 0 || index >= attribute->getNumOfSPs())
        return false;
    StampPoint& point = attribute->getStampPoint(index);
    krLinear::Point p;
    if (!curve->evalPoint(point.getParam(), p))
        return false;
    const int x = int(p[0] + 0.5), y = int(p[1] + 0.5);
    const ilTile b = m_maskImage->getBounds();
    if (x < b.x || y < b.y || x > b.x + b.nx || y > b.y + b.ny)
        return false;
    // The low byte of the pixel must exceed 255 minus the tolerance: at tolerance 55 a value of
    // 201 passes and 200 does not. Tolerance 0 lets nothing through, 255 every value but 0.
    const int v = int(m_maskImage->GetPixel(x, y) & 0xFFu);
    if (v <= 255 - m_context->getTolerance())
        return false;
    modify(attribute, point, v / 255.0);
    return true;
}

bool VectorStrokeModifer::modifyVectorStroke(epKernel::Entity* stroke, const ilTileManager&)
{
    if (!stroke || strokes::isGuide(stroke) || !m_context || m_maskImage.isNull())
        return false;
    const ilTile mask = m_maskImage->getBounds();
    if (m_context->getMaxRadius() > mask.nx || m_context->getMaxRadius() > mask.ny)
        return false;
    epCommonModel::NurbsCurve* curve = strokes::curve(stroke);
    if (!curve)
        return false;
    nux_spline* k = curve->getSpline().toNUX();
    // Stamp points are evaluated on the curve itself, so the curve's bound is enough here and the
    // brush radius need not be added. The kernel spline is needed just for this and is deleted
    // once the bound is held by value.
    const ilTile bound = epVectorLayerUtility::getStrokeBound(k);
    if (k)
        nux_delete(&k);
    const ilTile overlap(mask, bound);
    if (overlap.nx <= 0 || overlap.ny <= 0)
        return false;
    VectorStrokeAttributeBase* attribute = strokes::attribute(stroke);
    if (!attribute)
        return false;
    bool changed = false;
    // The loop goes on after a hit, since every stamp point under the mask has to change in the
    // same pass.
    for (int i = 0; i < attribute->getNumOfSPs(); ++i)
        if (modifyStampPoint(stroke, i)) {
            attribute->getStampPoint(i).setDirty(true);
            strokes::setDirty(stroke, 1, true);
            changed = true;
        }
    return changed;
}

bool VectorStrokeModifer::modifyVectorStrokes(kr::vector<epKernel::Entity*>& list, const ilTileManager& damage)
{
    bool changed = false;
    // A refused stroke does not end the walk; the answer is true when at least one stroke changed.
    for (epKernel::Entity* stroke : list)
        if (modifyVectorStroke(stroke, damage))
            changed = true;
    list.clear();
    return changed;
}

void PressureModifer::modify(VectorStrokeAttributeBase* attribute, StampPoint& point, double amount)
{
    // A full amount moves the pressure by 0.2. In set mode an amount of 0.3 gives 0.06, which the
    // lower limit raises to 0.1.
    const double v = stepped(point.getPressure(), 0.2, amount, 0.1, 1.0);
    attribute->transact(1);
    point.setPressure(v);
}

void SizeModifer::modify(VectorStrokeAttributeBase* attribute, StampPoint& point, double amount)
{
    kr::Reference<BrushParams> params = attribute->getBrushParams();
    const double r = params.isNull() ? 0.0 : params->getRadius(1.0);
    // A brush without a radius gives no range to scale within.
    if (!(r > 0.0) || !std::isfinite(r))
        return;
    // The limits keep radius times factor between 1 and 1024: a radius of 20 allows factors from
    // 0.05 to 51.2. The division is why a radius of zero has to be turned away above.
    const double v = stepped(point.getSizeFactor(), 0.4, amount, 1.0 / r, 1024.0 / r);
    attribute->transact(1);
    point.setSizeFactor(v);
}

void IntensityModifer::modify(VectorStrokeAttributeBase* attribute, StampPoint& point, double amount)
{
    kr::Reference<BrushParams> params = attribute->getBrushParams();
    const double o100 = params.isNull() ? 0.0 : params->getOpacity(1.0) * 100.0;
    // The limits keep opacity times factor between 0.01 and 1: an opacity of 0.5 allows factors
    // from 0.02 to 2. With no brush parameters or zero opacity the factor itself is held to 0 ..
    // 1.
    const double lo = o100 > 0.0 ? 1.0 / o100 : 0.0, hi = o100 > 0.0 ? 100.0 / o100 : 1.0;
    const double v = stepped(point.getIntensityFactor(), 0.2, amount, lo, hi);
    attribute->transact(1);
    point.setIntensityFactor(v);
}

// Each call makes a new modifier without context or mask; the caller sets both before using it.
kr::Reference<VectorStrokeModifer> createVectorStrokeModifier(int32_t effectType)
{
    switch (effectType) {
    case 0:
        return kr::Reference<VectorStrokeModifer>(new PressureModifer());
    case 1:
        return kr::Reference<VectorStrokeModifer>(new SizeModifer());
    case 2:
        return kr::Reference<VectorStrokeModifer>(new IntensityModifer());
    default:
        return kr::Reference<VectorStrokeModifer>();
    }
}

}  // namespace epIllustration
