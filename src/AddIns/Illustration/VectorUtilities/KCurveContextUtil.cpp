/*
 * Finds the strokes that belong to curves, operators and selected items, and places a handle
 * beside a curve. The stroke lookups all end in getVectorStroke for a curve, which searches the
 * group the curve is a member of. A curve without a stroke therefore shows up as a null entry or
 * result, which callers have to expect. calculateOffset stands apart and works on points alone.
 */
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"

#include <cmath>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/VectorUtilities/VectorStrokeAccess.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/SelectionSet.h"

namespace epIllustration {

namespace {

const krLinear::Vector& handleScale()
{
    static const krLinear::Vector s(40.0, 40.0, 0.0);
    return s;
}

}  // namespace

epKernel::Entity* KCurveContextUtil::getVectorStroke(const epCommonModel::NurbsCurve* curve)
{
    return curve ? strokes::find(curve->getMembership(), curve) : nullptr;
}

epKernel::Entity* KCurveContextUtil::getVectorStroke(const epCommonModel::KCurveOperator* op)
{
    return op ? getVectorStroke(op->getFirstNurbs()) : nullptr;
}

void KCurveContextUtil::getVectorStrokes(const kr::vector<epCommonModel::NurbsCurve*>& curves,
                                         kr::vector<epKernel::Entity*>& out)
{
    // A null entry is kept for a curve without a stroke, so that out[i] stays the stroke of
    // curves[i].
    out.clear();
    for (const epCommonModel::NurbsCurve* c : curves)
        out.push_back(getVectorStroke(c));
}

void KCurveContextUtil::getVectorStrokes(const kr::vector<const epCommonModel::NurbsCurve*>& curves,
                                         kr::vector<epKernel::Entity*>& out)
{
    out.clear();
    for (const epCommonModel::NurbsCurve* c : curves)
        out.push_back(getVectorStroke(c));
}

epCommonModel::NurbsCurve* KCurveContextUtil::getNurbsCurve(epKernel::SelectionItem* item)
{
    if (!item)
        return nullptr;
    return epCommonModel::NurbsCurve::getAsNurbsCurve(item->getEntityOcc().getEntityPointer());
}

epKernel::Entity* KCurveContextUtil::getBaseVectorStroke(epKernel::SelectionSet* selection)
{
    if (!selection)
        return nullptr;
    // The first curve in the selection decides, even when its stroke is null; later curves are not
    // tried.
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next())
        if (epCommonModel::NurbsCurve* c = getNurbsCurve(*it))
            return getVectorStroke(c);
    return nullptr;
}

void KCurveContextUtil::getVectorStrokes(epKernel::SelectionSet* selection, kr::vector<epKernel::Entity*>& out)
{
    if (!selection)
        return;
    // Items that are not curves are passed over, so entries do not line up with the selection.
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next())
        if (epCommonModel::NurbsCurve* c = getNurbsCurve(*it))
            out.push_back(getVectorStroke(c));
}

krLinear::Vector KCurveContextUtil::calculateOffset(const kr::vector<krLinear::Point2>& points, int a, int b)
{
    const int n = points.size();
    // Nothing to be beside: no offset.
    if (n == 0)
        return krLinear::Vector(0.0, 0.0, 0.0);
    // The two ends clamp differently: a negative a means the first point, but a negative b means
    // the last.
    if (a < 0)
        a = 0;
    else if (a >= n)
        a = n - 1;
    if (b < 0 || b >= n)
        b = n - 1;
    // Taking the lower index first makes the normal independent of the order in which a and b were
    // given.
    const krLinear::Point2& p1 = points[a < b ? a : b];
    const krLinear::Point2& p2 = points[a < b ? b : a];
    const krLinear::Point2& m = points[n / 2];
    const double dx = p2[0] - p1[0], dy = p2[1] - p1[1];
    const double cx = p1[0] + 0.5 * dx, cy = p1[1] + 0.5 * dy;
    const double wx = m[0] - cx, wy = m[1] - cy;
    const double len = std::hypot(dx, dy);
    // Coincident ends have no chord to be normal to.
    if (len == 0.0)
        return krLinear::Vector(0.0, 0.0, 0.0);
    // The chord turned a quarter and scaled to 40. For (0,0), (5,3), (10,0) with ends 0 and 2 this
    // is (0,40), and the middle point lies on that side, so it stays. With (5,-3) in the middle it
    // is turned to (0,-40).
    double rx = -dy / len * handleScale()[0], ry = dx / len * handleScale()[1];
    const double wl = std::hypot(wx, wy);
    // A middle point exactly on the chord's midpoint gives no side, and the normal is kept as it
    // is.
    if (wl > 0.0) {
        const float c = float((rx * wx + ry * wy) / (std::hypot(rx, ry) * wl));
        // Rounding can push the cosine just past 1, where acos would return NaN.
        const float angle = std::acos(c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c));
        if (angle >= float(3.14159265358979323846 / 2.0)) {
            rx = -rx;
            ry = -ry;
        }
    }
    return krLinear::Vector(rx, ry, 0.0);
}

}  // namespace epIllustration
