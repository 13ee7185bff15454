// Whether a point controls the shape of its curve (a solver may move it
// freely) or is produced or held by something else. One manager serves one
// evaluation and caches every answer for its lifetime.
#pragma once

#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/UnorderedSet.h"
#include "curvewright_export.h"

namespace epDC {
class DCGroup;
}
namespace epKernel {
class Entity;
class EvaluationContext;
}  // namespace epKernel

namespace epCommonModel {

class ConstrainedCurveOperator;
class Point3d;
class SymmetricSiblingCache;

// Whether the curve holds the point in place: an end of an open curve, a
// point whose constraint information fixes something, or any point while
// the curve's drag cache is frozen.
CURVEWRIGHT_API bool heldByCurve(ConstrainedCurveOperator& curve, Point3d* point);

class CURVEWRIGHT_API ShapeControlManager {
public:
    // Mode 1: a bundle of welded points computed by two curve operators
    // controls no shape.
    enum EMode : int32_t { eNoCurveCheck = 0, eCurveCheck = 1 };

    ShapeControlManager(epDC::DCGroup* group, epKernel::EvaluationContext* context, SymmetricSiblingCache* siblings,
                        EMode mode);
    virtual ~ShapeControlManager();
    ShapeControlManager(const ShapeControlManager&) = delete;
    ShapeControlManager& operator=(const ShapeControlManager&) = delete;

    void reset() { m_answers.clear(); }
    bool isShapeControl(epKernel::Entity* entity);

protected:
    // Adds the entity and the points welded to it; false in mode 1 when
    // two curve operators compute the bundle.
    bool getPointBundle(epKernel::Entity* entity, kr::unordered_set<epKernel::Entity*>& bundle);

private:
    EMode m_mode;
    epDC::DCGroup* m_group;
    epKernel::EvaluationContext* m_context;
    SymmetricSiblingCache* m_siblings;
    kr::unordered_map<epKernel::Entity*, bool> m_answers;
};

}  // namespace epCommonModel
