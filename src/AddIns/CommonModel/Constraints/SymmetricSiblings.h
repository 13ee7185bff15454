// The symmetric family of an entity: every entity reachable from it through
// symmetric operators' "sibling" links, and the operators crossed. A cache
// shares one computed family among all its members for one evaluation.
#pragma once

#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/UnorderedSet.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace epDC {
class DCGroup;
}
namespace epKernel {
class Entity;
}

namespace epCommonModel {

class CURVEWRIGHT_API SymmetricSiblings {
public:
    using Set = kr::unordered_set<epKernel::Entity*>;
    using const_iterator = Set::const_iterator;

    // Nothing is computed until the first query.
    SymmetricSiblings(epDC::DCGroup* group, epKernel::Entity* start, bool includeStart);
    virtual ~SymmetricSiblings();
    SymmetricSiblings(const SymmetricSiblings&) = delete;
    SymmetricSiblings& operator=(const SymmetricSiblings&) = delete;

    void update();
    const_iterator begin();
    // Does not compute: call after `begin` or a size query.
    const_iterator end() const { return m_siblings.end(); }
    unsigned size();
    unsigned sizeOfOps();
    bool empty();
    // The i-th operator crossed; null past the last.
    epKernel::Entity* getOp(unsigned i);
    bool contains(epKernel::Entity* e);

private:
    void ensure()
    {
        if (!m_upToDate)
            update();
    }

    Set m_siblings;
    Set m_operators;
    epDC::DCGroup* m_group;
    epKernel::Entity* m_start;
    bool m_includeStart;
    bool m_upToDate = false;
};

class CURVEWRIGHT_API SymmetricSiblingCache {
public:
    explicit SymmetricSiblingCache(epDC::DCGroup* group) : m_group(group) {}
    virtual ~SymmetricSiblingCache();
    SymmetricSiblingCache(const SymmetricSiblingCache&) = delete;
    SymmetricSiblingCache& operator=(const SymmetricSiblingCache&) = delete;

    // The family of e, start included; computed once for all its members.
    SymmetricSiblings* getSymmetricSiblings(epKernel::Entity* e);
    void reset();

private:
    epDC::DCGroup* m_group;
    kr::vector<SymmetricSiblings*> m_owned;
    kr::unordered_map<epKernel::Entity*, SymmetricSiblings*> m_byEntity;
};

}  // namespace epCommonModel
