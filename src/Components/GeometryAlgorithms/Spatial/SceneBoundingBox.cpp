/*
 * Keeps a scene's bounds twice: additions grow both boxes, removals change the tracking box alone,
 * and the scene box counts as tight while the two agree within tolerance. Reset clears both
 * together, so they start a scene equal.
 */
#include "GeometryAlgorithms/Spatial/SceneBoundingBox.h"

#include <cfloat>

#include "Base/Linear/Tolerance.h"

namespace krGeom {

namespace {

void grow(BoundingBox& box, const BoundingBox& item)
{
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = item.min()[a] < box.min()[a] ? item.min()[a] : box.min()[a];
        hi[a] = item.max()[a] > box.max()[a] ? item.max()[a] : box.max()[a];
    }
    box = BoundingBox(lo, hi);
}

}  // namespace

void SceneBoundingBox::addItemBox(const BoundingBox& item)
{
    grow(m_tracking, item);
    grow(m_scene, item);
}

void SceneBoundingBox::removeItemBox(const BoundingBox& item)
{
    // The axes are handled separately. With tracking 0 to 10, removing an item 0 to 3 leaves 10 to
    // 10, which no longer matches the scene box.
    float lo[3], hi[3];
    for (int axis = 0; axis < 3; ++axis) {
        float& l = lo[axis];
        float& h = hi[axis];
        l = m_tracking.min()[axis];
        h = m_tracking.max()[axis];
        const float a = item.min()[axis], b = item.max()[axis];
        if (h < l || l > b || a > h)
            continue;
        // A removed item on a bound: that bound is no longer known.
        if (l == a) {
            if (h == b) {
                // The item spanned the whole axis, so the axis becomes empty and the next grow
                // takes its bounds from the new item.
                l = FLT_MAX;
                h = -FLT_MAX;
            } else {
                l = h;
            }
        } else if (h == b) {
            h = l;
        }
    }
    m_tracking = BoundingBox(lo, hi);
}

bool SceneBoundingBox::known() const { return equivalent(m_tracking, m_scene, krLinear::epsilonTolFlt); }

void SceneBoundingBox::reset()
{
    m_tracking.setInvalid();
    m_scene.setInvalid();
}

}  // namespace krGeom
