/*
 * Collects the entities tied to a start entity by symmetric operators, hopping from an entity to
 * its predecessor operators and from each operator to its sibling successors until nothing new
 * turns up. The first query triggers that walk and later ones read the stored sets, so graph
 * changes show only after update() runs again. The cache does the walk once per family, hands the
 * same object to every member and owns it until reset() or its own destruction.
 */
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"

#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/EntityKey.h"

namespace epCommonModel {

SymmetricSiblings::SymmetricSiblings(epDC::DCGroup* group, epKernel::Entity* start, bool includeStart)
    : m_group(group), m_start(start), m_includeStart(includeStart)
{
}

SymmetricSiblings::~SymmetricSiblings() = default;

void SymmetricSiblings::update()
{
    m_siblings.clear();
    m_operators.clear();
    // Set before the null check, so a missing group or start counts as computed and gives an empty
    // family instead of retrying on each query.
    m_upToDate = true;
    if (!m_group || !m_start)
        return;
    const epKernel::EntityType& symmetric = SymmetricOperator::type();
    Set pending;
    pending.insert(m_start);
    while (!pending.empty()) {
        epKernel::Entity* x = *pending.begin();
        pending.erase(x);
        if (m_includeStart || x != m_start)
            m_siblings.insert(x);
        const epDC::DCEdge* begin = nullptr;
        const epDC::DCEdge* end = nullptr;
        m_group->getPredecessorIterators(x, begin, end);
        // Copied: the edge range belongs to the group's node of x.
        kr::vector<uint64_t> preds;
        for (const epDC::DCEdge* edge = begin; edge != end; ++edge)
            preds.append(edge->second);
        for (uint64_t id : preds) {
            epKernel::Entity* op = m_group->getEntity(epKernel::EntityKey(id));
            if (!op || !op->getType().isA(symmetric))
                continue;
            m_operators.insert(op);
            const epDC::DCEdge* sBegin = nullptr;
            const epDC::DCEdge* sEnd = nullptr;
            m_group->getSuccessorIterators(op, sBegin, sEnd);
            for (const epDC::DCEdge* edge = sBegin; edge != sEnd; ++edge) {
                if (!(edge->first.getName() == SymmetricOperator::s_roleSymmetricSibling))
                    continue;
                epKernel::Entity* s = m_group->getEntity(epKernel::EntityKey(edge->second));
                // The start needs its own test: with includeStart false it never enters
                // m_siblings, so its siblings would queue it again without end.
                if (s && s != m_start && m_siblings.find(s) == m_siblings.end())
                    pending.insert(s);
            }
        }
    }
}

SymmetricSiblings::const_iterator SymmetricSiblings::begin()
{
    ensure();
    return m_siblings.begin();
}

unsigned SymmetricSiblings::size()
{
    ensure();
    return static_cast<unsigned>(m_siblings.size());
}

unsigned SymmetricSiblings::sizeOfOps()
{
    ensure();
    return static_cast<unsigned>(m_operators.size());
}

bool SymmetricSiblings::empty()
{
    ensure();
    return m_siblings.empty();
}

bool SymmetricSiblings::contains(epKernel::Entity* e)
{
    ensure();
    return m_siblings.find(e) != m_siblings.end();
}

epKernel::Entity* SymmetricSiblings::getOp(unsigned i)
{
    // sizeOfOps() also runs a pending computation, so it has to come before m_operators is
    // iterated.
    if (i >= sizeOfOps())
        return nullptr;
    auto it = m_operators.begin();
    for (unsigned k = 0; k < i; ++k)
        ++it;
    return *it;
}

SymmetricSiblingCache::~SymmetricSiblingCache()
{
    reset();
}

SymmetricSiblings* SymmetricSiblingCache::getSymmetricSiblings(epKernel::Entity* e)
{
    auto found = m_byEntity.find(e);
    if (found != m_byEntity.end())
        return found->second;
    auto* family = new SymmetricSiblings(m_group, e, true);
    m_owned.append(family);
    family->update();
    for (auto it = family->begin(); it != family->end(); ++it)
        m_byEntity[*it] = family;
    // Covers a null group or entity, whose family is empty and so registers nothing in the loop.
    m_byEntity[e] = family;
    return family;
}

void SymmetricSiblingCache::reset()
{
    // Deletes through m_owned because m_byEntity can hold one family under several keys. Pointers
    // handed out earlier dangle afterwards.
    for (SymmetricSiblings* family : m_owned)
        delete family;
    m_owned.clear();
    m_byEntity.clear();
}

}  // namespace epCommonModel
