#include <set>
#include <vector>

#include "Kernel/DataModel/Group.h"

namespace epKernel {

namespace {

void collectRootOwners(const Group* group, kr::vector<Group*>& result, std::vector<const Group*>& onPath)
{
    // A cycle of instances would never end; groups on the current path are
    // not entered again.
    for (const Group* g : onPath)
        if (g == group)
            return;
    onPath.push_back(group);
    kr::vector<Instance*> showing;
    group->getAllInstancedBy(showing);
    for (Instance* instance : showing) {
        Group* owner = instance ? instance->getMembership() : nullptr;
        if (!owner)
            continue;
        if (owner->isRootGroup() || owner->isComponent())
            result.append(owner);
        else
            collectRootOwners(owner, result, onPath);
    }
    onPath.pop_back();
}

// Whether the group leads to the target; the instances on the way are
// appended from the inside out.
bool leadsTo(const Group* group, const Instance* target, kr::vector<Instance*>& path, std::set<const Group*>& failed)
{
    if (!group || failed.count(group))
        return false;
    failed.insert(group);  // also stops a cycle while the group is searched
    kr::vector<Instance*> instances;
    group->getAllInstances(instances);
    for (Instance* instance : instances) {
        if (!instance)
            continue;
        if (instance == target) {
            path.append(instance);
            return true;
        }
        if (leadsTo(instance->getGroupIfBound(), target, path, failed)) {
            path.append(instance);
            return true;
        }
    }
    return false;
}

}  // namespace

int findRootOwners(const Group* group, kr::vector<Group*>& result)
{
    result.clear();
    if (!group)
        return -1;
    std::vector<const Group*> onPath;
    collectRootOwners(group, result, onPath);
    return result.size();
}

int findInstancePath(const Instance* target, kr::vector<Instance*>& candidates, kr::vector<Instance*>& path)
{
    path.clear();
    if (!target)
        return -1;
    std::set<const Group*> failed;
    for (int i = 0; i < candidates.size(); ++i) {
        Instance* candidate = candidates[i];
        if (!candidate)
            continue;
        if (candidate == target) {
            path.append(candidate);
            return i;
        }
        if (leadsTo(candidate->getGroupIfBound(), target, path, failed)) {
            path.append(candidate);
            return i;
        }
        path.clear();
    }
    path.clear();
    return -1;
}

}  // namespace epKernel
