// From the curve model's objects (curves, KCurve operators, selections) to
// the vector strokes that draw them, and the offset of a handle beside a
// stretch of a curve.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epKernel {
class Entity;
class SelectionItem;
class SelectionSet;
}
namespace epCommonModel {
class KCurveOperator;
class NurbsCurve;
}

namespace epIllustration {

class DRAWDECK_API KCurveContextUtil {
public:
    // The stroke the curve's own vector layer keeps for it.
    static epKernel::Entity* getVectorStroke(const epCommonModel::NurbsCurve* curve);
    // The stroke of the operator's first curve.
    static epKernel::Entity* getVectorStroke(const epCommonModel::KCurveOperator* op);
    // Cleared first; one entry per curve, in order.
    static void getVectorStrokes(const kr::vector<epCommonModel::NurbsCurve*>& curves,
                                 kr::vector<epKernel::Entity*>& strokes);
    static void getVectorStrokes(const kr::vector<const epCommonModel::NurbsCurve*>& curves,
                                 kr::vector<epKernel::Entity*>& strokes);
    static epCommonModel::NurbsCurve* getNurbsCurve(epKernel::SelectionItem* item);
    static epKernel::Entity* getBaseVectorStroke(epKernel::SelectionSet* selection);
    // Appends, without clearing.
    static void getVectorStrokes(epKernel::SelectionSet* selection, kr::vector<epKernel::Entity*>& strokes);
    // 40 units along the chord's normal, towards the side the list's middle
    // point lies on.
    static krLinear::Vector calculateOffset(const kr::vector<krLinear::Point2>& points, int a, int b);
};

}  // namespace epIllustration
