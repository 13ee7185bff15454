/*
 * Decides whether a solver may move an entity by following the group's predecessor edges to the
 * operators that compute it. isShapeControl asks the context first, then its own cache, and then
 * examines the entity together with its symmetric siblings. A coincidence does not settle the
 * matter: getPointBundle collects the welded points and isShapeControl calls itself on them. Those
 * nested calls share the answer map, so provisional entries have to be in place before they start.
 */
#include "AddIns/CommonModel/Constraints/ShapeControlManager.h"

#include <algorithm>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/EntityKey.h"

namespace epCommonModel {

// The group, context and sibling cache are borrowed: nothing here deletes them, so they must
// outlive the manager. The sibling cache may be null, and an entity is then judged alone.
ShapeControlManager::ShapeControlManager(epDC::DCGroup* group, epKernel::EvaluationContext* context,
                                         SymmetricSiblingCache* siblings, EMode mode)
    : m_mode(mode), m_group(group), m_context(context), m_siblings(siblings)
{
}

ShapeControlManager::~ShapeControlManager() = default;

namespace {

// The predecessors of e with their roles, copied out of the group's list.
std::vector<std::pair<epDC::Role, epKernel::Entity*>> predecessors(epDC::DCGroup* g, epKernel::Entity* e)
{
    std::vector<std::pair<epDC::Role, epKernel::Entity*>> out;
    if (!g || !e)
        return out;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    g->getPredecessorIterators(e, begin, end);
    for (const epDC::DCEdge* edge = begin; edge != end; ++edge)
        out.emplace_back(edge->first, g->getEntity(epKernel::EntityKey(edge->second)));
    return out;
}

}  // namespace

bool heldByCurve(ConstrainedCurveOperator& curve, Point3d* point)
{
    // With points 0 to 3 on an open curve, index 3 counts as an end because getPoint(4) gives
    // null, while 1 and 2 go on to the constraint test. A periodic curve has no ends and skips
    // this.
    const int index = curve.getPointIndex(point);
    // The last point is the one with no successor among the points.
    if (!curve.getPeriodic() && (index == 0 || (index > 0 && !curve.getPoint(index + 1))))
        return true;
    if (ConstrainedCurvePointInfo* info = curve.getGeoInfoForPoint(index))
        if (info->getPositionConstraint() == 2 || info->getTangentConstraint() == 2 ||
            info->getCurvatureConstraint() == 2)
            return true;
    ConstrainedCurveCache* cache = curve.getDragCache();
    return cache && !cache->flag;
}

bool ShapeControlManager::isShapeControl(epKernel::Entity* entity)
{
    if (!entity)
        return false;
    auto* point = dynamic_cast<Point3d*>(entity);
    // The context's verdict comes ahead of the cache and is not stored, so a changed
    // classification there is seen on the next call.
    if (auto* cm = dynamic_cast<CMEvaluationContext*>(m_context); cm && point) {
        bool answer = true;
        if (cm->getFloatControl(point, answer))
            return answer;
    }
    auto cached = m_answers.find(entity);
    if (cached != m_answers.end())
        return cached->second;

    // Without a symmetric operator of its own an entity is its whole family;
    // most points of a drawing are, and the family walk is then saved.
    const auto links = predecessors(m_group, entity);
    const bool mirrored = std::any_of(links.begin(), links.end(), [](const auto& l) {
        return dynamic_cast<SymmetricOperator*>(l.second) != nullptr;
    });
    std::vector<epKernel::Entity*> family;
    if (SymmetricSiblings* s = mirrored && m_siblings ? m_siblings->getSymmetricSiblings(entity) : nullptr)
        for (auto it = s->begin(); it != s->end(); ++it)
            family.push_back(*it);
    else
        family.push_back(entity);

    auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(m_context);
    bool answer = true;
    // Gathers the welded points of the whole family, to be questioned together after the loop.
    kr::unordered_set<epKernel::Entity*> bundle;
    for (epKernel::Entity* sibling : family) {
        if (dc && dc->isDragged(sibling)) {
            answer = false;
            break;
        }
        for (const auto& [role, pred] : predecessors(m_group, sibling)) {
            if (!role.getCompute() || !pred)
                continue;
            // A curve operator blocks a point it holds; an inner point left free, or the result
            // curve itself, passes.
            if (auto* curve = dynamic_cast<ConstrainedCurveOperator*>(pred)) {
                auto* shapePoint = dynamic_cast<Point3d*>(sibling);
                if (!shapePoint || !heldByCurve(*curve, shapePoint))
                    continue;
                answer = false;
                break;
            }
            if (dynamic_cast<SymmetricOperator*>(pred) || dynamic_cast<PointOnPlaneOperator*>(pred))
                continue;
            if (dynamic_cast<CoincidentPointPointOperator*>(pred)) {
                // A weld alone does not decide, so the verdict is left to the bundle's members. A
                // false return means a second curve operator was met, which settles the answer at
                // once.
                if (getPointBundle(sibling, bundle))
                    continue;
                answer = false;
            } else if (dynamic_cast<epDC::DCOperator*>(pred)) {
                answer = false;
            }
            if (!answer)
                break;
        }
        if (!answer)
            break;
    }
    // Example: P is welded to Q, the first point of an open curve. P's bundle is {P, Q}; P meets
    // its own provisional true, Q is refused by heldByCurve, and P ends up false.
    if (answer && !bundle.empty()) {
        // Marked first, so that the members' own questions end here.
        for (epKernel::Entity* sibling : family)
            m_answers[sibling] = true;
        std::vector<epKernel::Entity*> members(bundle.begin(), bundle.end());
        for (epKernel::Entity* member : members)
            if (!isShapeControl(member)) {
                answer = false;
                break;
            }
    }
    // Replaces the provisional entries and gives mirrored siblings one common answer, so a later
    // question about one of them needs no new walk.
    for (epKernel::Entity* sibling : family)
        m_answers[sibling] = answer;
    return answer;
}

// Spreads from point to coincidence operator to that operator's other successors. A point joins
// the bundle when it leaves the work set, and members already there are not queued again, so
// closed rings of welds still end.
bool ShapeControlManager::getPointBundle(epKernel::Entity* entity, kr::unordered_set<epKernel::Entity*>& bundle)
{
    kr::unordered_set<epKernel::Entity*> work;
    work.insert(entity);
    bool curveOperatorSeen = false;
    while (!work.empty()) {
        epKernel::Entity* x = *work.begin();
        work.erase(x);
        bundle.insert(x);
        for (const auto& edge : predecessors(m_group, x)) {
            epKernel::Entity* pred = edge.second;
            // Must precede the coincidence filter below, which would skip curve operators. The
            // first one is allowed; the second stops the walk with the bundle partly filled, and
            // isShapeControl then leaves it unused.
            if (m_mode == eCurveCheck &&
                (dynamic_cast<KCurveOperator*>(pred) || dynamic_cast<ConstrainedCurveOperator*>(pred))) {
                if (curveOperatorSeen)
                    return false;
                curveOperatorSeen = true;
            }
            if (!dynamic_cast<CoincidentPointPointOperator*>(pred))
                continue;
            const epDC::DCEdge* begin = nullptr;
            const epDC::DCEdge* end = nullptr;
            m_group->getSuccessorIterators(pred, begin, end);
            for (const epDC::DCEdge* s = begin; s != end; ++s) {
                epKernel::Entity* member = m_group->getEntity(epKernel::EntityKey(s->second));
                if (member && bundle.find(member) == bundle.end())
                    work.insert(member);
            }
        }
    }
    return true;
}

}  // namespace epCommonModel
