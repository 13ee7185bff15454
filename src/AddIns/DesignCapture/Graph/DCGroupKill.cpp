// Deletion in depth and the sets of entities a change reaches.
#include "AddIns/DesignCapture/Graph/DCGroup.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace epDC {

using epKernel::Entity;
using epKernel::EntityKey;

namespace {

Entity* dcGroupKillResolve(const DCGroup* group, uint64_t id)
{
    return group->getEntity(EntityKey(id));
}

// A step of an affected-set walk reaches e: -1 when e is `stop`, 0 when e
// is not taken or was taken before, 1 when the walk goes on from e.
int dcGroupAffectedTake(Entity* e, const Entity* stop, kr::unordered_set<Entity*>& set,
                        bool (*accept)(const Entity*))
{
    if (!e || (accept && !accept(e)))
        return 0;
    if (!set.insert(e).second)
        return 0;
    return stop && e == stop ? -1 : 1;
}

}  // namespace

kr::vector<Entity*> DCGroup::getKillList(Entity* start)
{
    kr::vector<Entity*> result;
    kr::set<uint64_t> killed;
    kr::vector<Entity*> frontier;
    kr::vector<Entity*> next;
    frontier.push_back(start);
    while (!frontier.empty()) {
        for (int i = 0; i < frontier.size(); ++i) {
            Entity* x = frontier[i];
            if (!x)
                continue;
            DCNodeInfo* node = getInfo(x);
            if (node && node->isSimultaneous()) {
                if (DCOperator* op = DCOperator::getAsDCOperator(x)) {
                    kr::set<uint64_t> ids;
                    op->getKillListForEntity(start, ids);
                    for (uint64_t id : ids) {
                        if (Entity* e = dcGroupKillResolve(this, id)) {
                            result.push_back(e);
                            killed.insert(id);
                        }
                        if (id == op->getId())
                            op->getSimultaneousKillList(killed, next);
                    }
                }
            }
            if (x != start) {
                bool allKilled = true;
                if (node)
                    for (const DCEdge& s : *node->getSuccessors())
                        if (!killed.contains(s.second)) {
                            allKilled = false;
                            break;
                        }
                if (!allKilled || !wantKillThisEntityOnAllSuccessorsKilled(x))
                    continue;
            }
            if (node)
                for (const DCEdge& p : *node->getPredecessors())
                    next.push_back(dcGroupKillResolve(this, p.second));
            result.push_back(x);
            killed.insert(x->getId());
        }
        frontier.swap(next);
        next.clear();
    }
    return result;
}

int DCGroup::deepEntityDelete(Entity* entity)
{
    Entity* one[1] = {entity};
    return deepEntityDelete(one, one + 1);
}

int DCGroup::deepEntityDelete(Entity** first, Entity** last)
{
    epKernel::UpdateLock lock;
    // Each entity once, in address order as an ordered set would give them;
    // sorted once instead of a tree node per entity.
    std::vector<Entity*> doomed;
    for (Entity** it = first; it != last; ++it) {
        Entity* e = *it;
        DCGroup* group = e ? getAsDCGroup(e->getMembership()) : nullptr;
        if (!group)
            continue;
        for (Entity* k : group->getKillList(e))
            doomed.push_back(k);
    }
    std::sort(doomed.begin(), doomed.end(), std::less<Entity*>());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    // Held while they go: a removal may release the last reference of a
    // later entity's neighbour.
    kr::vector<kr::Reference<Entity>> held;
    held.reserve(static_cast<int>(doomed.size()));
    for (Entity* e : doomed)
        held.push_back(kr::Reference<Entity>(e));
    int count = 0;
    for (Entity* e : doomed) {
        epKernel::Group* owner = e->getMembership();
        if (owner && owner->removeEntity(e))
            ++count;
    }
    return count;
}

// Depth first with an explicit stack, in the order of the recursive walk:
// each successor, then each simultaneous producer, is entered before the
// next is looked at. Edges carry identifiers, so nodes are found by them
// and a producer is resolved only when its node says it is simultaneous.
const DCEvalPlan* DCGroup::reachPlan() const
{
    auto* self = const_cast<DCGroup*>(this);
    if (!m_evalPlan || !self->keepEvalPlan()) {
        // Renumbering the nodes under a running evaluation would upset it.
        if (m_evaluating)
            return nullptr;
        self->m_evalPlan = self->buildEvalPlan();
    }
    DCEvalPlan& plan = *self->m_evalPlan;
    if (plan.reachMade)
        return &plan;
    const size_t n = plan.nodes.size();
    plan.reach.addRows(n);
    for (size_t i = 0; i < n; ++i) {
        plan.reach.startAtEnd(i);
        if (plan.nodes[i])
            layReach(plan, i);
    }
    plan.reachMade = true;
    return &plan;
}

void DCGroup::layReach(DCEvalPlan& plan, size_t i) const
{
    const DCNodeInfo* node = plan.nodes[i];
    for (const DCEdge& s : *node->getSuccessors()) {
        const DCNodeInfo* next = getInfoById(s.second);
        if (Entity* e = dcGroupKillResolve(this, s.second))
            plan.reach.push(i, {e, next ? next->m_runIndex : -1});
    }
    for (const DCEdge& p : *node->getPredecessors()) {
        const DCNodeInfo* next = getInfoById(p.second);
        if (!next || !next->isSimultaneous())
            continue;
        if (Entity* e = dcGroupKillResolve(this, p.second))
            plan.reach.push(i, {e, next->m_runIndex});
    }
}

bool DCGroup::buildAffectedSetFromPlan(const DCEvalPlan& plan, const Entity* entity, const Entity* stop,
                                       kr::unordered_set<Entity*>& set, bool (*accept)(const Entity*)) const
{
    // What the walk takes is gathered first and added after, so that the
    // set is sized once instead of growing entry by entry; nodes taken are
    // marked, entities the set held before stop the walk as they would.
    using Step = DCEvalPlan::WalkStep;
    const size_t n = plan.nodes.size();
    std::vector<uint32_t> ownMarks;
    std::vector<Step> ownStack;
    std::vector<Entity*> ownTaken;
    std::vector<uint32_t>* marks = &plan.walkMark;
    std::vector<Step>& stack = plan.walking ? ownStack : plan.walkStack;
    std::vector<Entity*>& taken = plan.walking ? ownTaken : plan.walkTaken;
    stack.clear();
    taken.clear();
    uint32_t epoch = 1;
    const bool nested = plan.walking;
    if (nested) {
        ownMarks.assign(n, 0);
        marks = &ownMarks;
    } else {
        if (marks->size() != n) {
            marks->assign(n, 0);
            plan.walkEpoch = 0;
        }
        if (++plan.walkEpoch == 0) {
            std::fill(marks->begin(), marks->end(), 0);
            plan.walkEpoch = 1;
        }
        epoch = plan.walkEpoch;
        plan.walking = true;
    }
    struct Walking {
        const DCEvalPlan* plan;
        bool on;
        ~Walking()
        {
            if (on)
                plan->walking = false;
        }
    } walking{&plan, !nested};

    bool stopped = false;
    const DCPlanSpan* reachSpan = plan.reach.span.data();
    const DCEvalPlan::Reach* reach = plan.reach.items.data();
    uint32_t* mark = marks->data();
    // Entities the set held before stop the walk; an empty set holds none.
    const bool setHeldSome = !set.empty();
    // The node being walked from is held here, the ones it interrupted on
    // the stack; a node with nothing left is not kept, so along a chain
    // the stack stays empty.
    int32_t next = 0;
    int32_t end = 0;
    // -1 when e is `stop`, 0 when e is not taken or was taken before, 1
    // when the walk goes on from e.
    auto enter = [&](Entity* e, int32_t node) -> int {
        if (!e || (accept && !accept(e)))
            return 0;
        // A member without node may be gathered twice: it is walked from
        // neither time, and the set keeps it once.
        if (node >= 0) {
            if (mark[node] == epoch)
                return 0;
            mark[node] = epoch;
        }
        if (setHeldSome && set.contains(e))
            return 0;
        taken.push_back(e);
        if (stop && e == stop)
            return -1;
        if (node >= 0 && reachSpan[node].begin < reachSpan[node].end) {
            if (next < end)
                stack.push_back(Step{next, end});
            next = reachSpan[node].begin;
            end = reachSpan[node].end;
        }
        return 1;
    };
    if (entity) {
        const DCNodeInfo* start = getInfo(entity);
        stopped = enter(const_cast<Entity*>(entity), start ? start->m_runIndex : -1) < 0;
    }
    while (!stopped) {
        if (next == end) {
            if (stack.empty())
                break;
            next = stack.back().next;
            end = stack.back().end;
            stack.pop_back();
        }
        const DCEvalPlan::Reach& r = reach[next++];
        stopped = enter(r.entity, r.node) < 0;
    }
    // Sized once for everything taken, so each entry goes straight into its
    // bucket: the table ends as entry-by-entry insertion would leave it.
    set.rehash(set.size() + static_cast<int>(taken.size()));
    for (Entity* e : taken)
        set.insert(e);
    return !stopped;
}

bool DCGroup::buildAffectedSet(const Entity* entity, const Entity* stop, kr::unordered_set<Entity*>& set,
                               bool (*accept)(const Entity*)) const
{
    if (const DCEvalPlan* plan = reachPlan())
        return buildAffectedSetFromPlan(*plan, entity, stop, set, accept);
    struct Step {
        const DCNodeInfo* node;
        int phase;  // 0 successors, 1 predecessors
        int index;
    };
    kr::vector<Step> stack;
    auto enter = [&](Entity* e, const DCNodeInfo* node) -> int {
        const int taken = dcGroupAffectedTake(e, stop, set, accept);
        if (taken > 0)
            stack.push_back(Step{node, 0, 0});
        return taken;
    };
    if (entity && enter(const_cast<Entity*>(entity), getInfo(entity)) < 0)
        return false;
    while (!stack.empty()) {
        Step& top = stack.back();
        const DCNodeInfo* node = top.node;
        if (!node) {
            stack.pop_back();
            continue;
        }
        const DCNodeInfo::EdgeList& edges = top.phase == 0 ? *node->getSuccessors() : *node->getPredecessors();
        if (top.index >= edges.size()) {
            if (top.phase == 0) {
                top.phase = 1;
                top.index = 0;
            } else {
                stack.pop_back();
            }
            continue;
        }
        const uint64_t id = edges[top.index].second;
        const bool producers = top.phase == 1;
        ++top.index;
        const DCNodeInfo* next = getInfoById(id);
        if (producers && (!next || !next->isSimultaneous()))
            continue;
        // `top` may move when the stack grows.
        if (enter(dcGroupKillResolve(this, id), next) < 0)
            return false;
    }
    return true;
}

void DCGroup::getAffectedSet(const Entity* entity, kr::unordered_set<Entity*>& set,
                             bool (*accept)(const Entity*)) const
{
    buildAffectedSet(entity, nullptr, set, accept);
}

bool DCGroup::isAffectedBy(const Entity* entity, const Entity* source, bool (*accept)(const Entity*)) const
{
    kr::unordered_set<Entity*> set;
    buildAffectedSet(source, entity, set, accept);
    return set.contains(const_cast<Entity*>(entity));
}

void DCGroup::getDirectlyAffectedEntitySet(const Entity* entity, kr::unordered_set<Entity*>& set,
                                           bool (*accept)(const DCOperator*)) const
{
    if (!entity)
        return;
    if (const DCNodeInfo* node = getInfo(entity)) {
        for (const DCEdge& s : *node->getSuccessors())
            if (Entity* e = dcGroupKillResolve(this, s.second))
                set.insert(e);
        for (const DCEdge& p : *node->getPredecessors()) {
            Entity* e = dcGroupKillResolve(this, p.second);
            const DCNodeInfo* pn = e ? getInfo(e) : nullptr;
            if (pn && pn->isSimultaneous())
                set.insert(e);
        }
    }
    kr::vector<Entity*> collected;
    for (Entity* e : set) {
        const DCNodeInfo* n = getInfo(e);
        if (!n || !n->isOperator())
            continue;
        DCOperator* op = DCOperator::getAsDCOperator(e);
        if (!op || (accept && !accept(op)))
            continue;
        for (const DCEdge& s : *n->getSuccessors())
            if (Entity* out = dcGroupKillResolve(this, s.second))
                collected.push_back(out);
    }
    for (Entity* e : collected)
        set.insert(e);
}

}  // namespace epDC
