/*
 * Keeps entries in two maps: a key with a null name is hashed whole, while a named key goes to the
 * list of its name and group, sorted by unique number. An exact probe binary-searches that list,
 * and a name-only probe takes its front. Code that changes a list must keep it sorted and drop it
 * once empty, and m_size counts across both maps, so it is adjusted with them. Entities are held
 * as plain pointers and are not deleted here.
 */
#include "Kernel/DataModel/GroupNames.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace epKernel {

namespace {

// Two argument orders are needed: std::lower_bound calls the comparison with the element first,
// std::upper_bound with the value first.
struct ByUnique {
    template <class B>
    bool operator()(const B& b, int32_t u) const
    {
        return b.unique < u;
    }
    template <class B>
    bool operator()(int32_t u, const B& b) const
    {
        return u < b.unique;
    }
};

}  // namespace

// Types take no part in the sorting, so bearers of one number are scanned in turn. With (3,A),
// (5,A), (5,B) and a probe of (5,B), the search lands on (5,A) and the loop steps once to the
// match.
std::vector<GroupNameTable::Bearer>::const_iterator GroupNameTable::exact(const std::vector<Bearer>& bearers,
                                                                          const EntityKeyName& probe)
{
    auto it = std::lower_bound(bearers.begin(), bearers.end(), probe.getUnique(), ByUnique());
    for (; it != bearers.end() && it->unique == probe.getUnique(); ++it)
        if (it->type == probe.getType())
            return it;
    return bearers.end();
}

Entity* GroupNameTable::find(const EntityKeyName& probe) const
{
    if (probe.getName().isNull()) {
        // Nothing unnamed answers a name-only probe.
        if (isNameOnly(probe))
            return nullptr;
        auto it = m_unnamed.find(probe);
        return it == m_unnamed.end() ? nullptr : it->second;
    }
    auto list = m_named.find(scopeOf(probe));
    if (list == m_named.end())
        return nullptr;
    const std::vector<Bearer>& bearers = list->second.bearers;
    if (isNameOnly(probe))
        return bearers.empty() ? nullptr : bearers.front().entity;
    auto it = exact(bearers, probe);
    return it == bearers.end() ? nullptr : it->entity;
}

void GroupNameTable::findAll(const EntityKeyName& probe, kr::vector<Entity*>& out) const
{
    if (!isNameOnly(probe) || probe.getName().isNull()) {
        if (Entity* e = find(probe))
            out.push_back(e);
        return;
    }
    auto list = m_named.find(scopeOf(probe));
    if (list != m_named.end())
        for (const Bearer& b : list->second.bearers)
            out.push_back(b.entity);
}

int32_t GroupNameTable::highestUnique(const EntityKeyName& probe) const
{
    if (probe.getName().isNull())
        return -1;
    auto list = m_named.find(scopeOf(probe));
    // Each list is ordered by number: its last bearer has the highest.
    if (list == m_named.end() || list->second.bearers.empty())
        return -1;
    return list->second.bearers.back().unique;
}

bool GroupNameTable::insert(const EntityKeyName& key, Entity* entity)
{
    // A named key without a type or number is refused as soon as its name has a bearer in that
    // group, since find then matches by name alone.
    if (find(key))
        return false;
    if (key.getName().isNull()) {
        m_unnamed.insert(key, entity);
    } else {
        Namesakes& list = m_named[scopeOf(key)];
        if (list.name.isNull())
            list.name = key.getName();
        // After the bearers of the same number: a list keeps the order of
        // arrival within a number.
        auto at = std::upper_bound(list.bearers.begin(), list.bearers.end(), key.getUnique(), ByUnique());
        list.bearers.insert(at, Bearer{key.getUnique(), key.getType(), entity});
    }
    ++m_size;
    return true;
}

Entity* GroupNameTable::erase(const EntityKeyName& key)
{
    if (key.getName().isNull()) {
        if (isNameOnly(key))
            return nullptr;
        auto it = m_unnamed.find(key);
        if (it == m_unnamed.end())
            return nullptr;
        Entity* e = it->second;
        m_unnamed.erase(it);
        --m_size;
        return e;
    }
    auto list = m_named.find(scopeOf(key));
    if (list == m_named.end())
        return nullptr;
    std::vector<Bearer>& bearers = list->second.bearers;
    // A name-only key takes out the bearer of the lowest number, the same one find would return
    // for it.
    auto it = isNameOnly(key) ? bearers.cbegin() : exact(bearers, key);
    if (it == bearers.cend())
        return nullptr;
    Entity* e = it->entity;
    bearers.erase(it);
    // The list goes with its last bearer, which also releases the name it holds.
    if (bearers.empty())
        m_named.erase(list);
    --m_size;
    return e;
}

// The entity's keys are not known here, so both maps are walked in full; the cost grows with the
// whole table, not with the entity's entries.
void GroupNameTable::eraseEntity(const Entity* entity)
{
    for (auto it = m_unnamed.begin(); it != m_unnamed.end();)
        if (it->second == entity) {
            it = m_unnamed.erase(it);
            --m_size;
        } else {
            it = std::next(it);
        }
    for (auto list = m_named.begin(); list != m_named.end();) {
        std::vector<Bearer>& bearers = list->second.bearers;
        const size_t before = bearers.size();
        // std::remove_if keeps the order of what remains, so the list stays sorted without another
        // sort.
        bearers.erase(std::remove_if(bearers.begin(), bearers.end(), [&](const Bearer& b) { return b.entity == entity; }),
                      bearers.end());
        m_size -= static_cast<int32_t>(before - bearers.size());
        list = bearers.empty() ? m_named.erase(list) : std::next(list);
    }
}

void GroupNameTable::clear()
{
    m_unnamed.clear();
    m_named.clear();
    m_size = 0;
}

void GroupNameTable::swap(GroupNameTable& other)
{
    m_unnamed.swap(other.m_unnamed);
    m_named.swap(other.m_named);
    std::swap(m_size, other.m_size);
}

}  // namespace epKernel
