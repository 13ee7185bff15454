// What the warp engine reads of the transform and transform-warp tools.
// The tools live with the interactive tools; only these members are used.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"

namespace epCommonModel {
class ConstrainedCurveContext;
}
namespace krNUX {
class nuxCompactSpline;
}

namespace epIllustration {

enum EWarpSplines : int32_t { eWarpSpline0 = 0, eWarpSpline1 = 1, eWarpSpline2 = 2, eWarpSpline3 = 3 };

class TransformToolView {
public:
    virtual ~TransformToolView() = default;
    virtual krLinear::Point2 getPivot() const = 0;
    virtual krLinear::Vector2 getTranslation() const = 0;
    // Degrees in [-180, 180).
    virtual double getRotation() const = 0;
    virtual krLinear::Vector2 getScale() const = 0;
    virtual bool isGlobalMode() const = 0;
    virtual void setTranslation(const krLinear::Vector2& t) = 0;
    virtual void setPivot(const krLinear::Point2& p) = 0;
    virtual void setScale(const krLinear::Vector2& s) = 0;
    virtual void setGlobalMode(bool on) = 0;
    virtual void setRotation(double degrees) = 0;
};

class TransformWarpToolView {
public:
    virtual ~TransformWarpToolView() = default;
    // Null outside 0..3.
    virtual epCommonModel::ConstrainedCurveContext* getBoundaryContext(EWarpSplines which) = 0;
    virtual const krNUX::nuxCompactSpline* getBoundarySpline(EWarpSplines which) = 0;
    virtual bool isValidSpline(EWarpSplines which) = 0;
    virtual krLinear::Point2 getBias() const = 0;
    virtual TransformToolView* getTransformContext() = 0;
};

}  // namespace epIllustration
