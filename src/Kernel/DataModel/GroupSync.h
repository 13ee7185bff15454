// A group's synchronisation with the groups it shows, inline: the
// propagation of a change runs it at every level it passes, in a loop of
// its own (Application), and the update pass once per group.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Kernel/DataModel/Group.h"

namespace epKernel {

namespace groupsync {

// One type of an instance's record against the shown record: false when
// they are equal; else the seen field takes the shown one and, for a
// cumulative type, the group's sum swaps the old contribution for the new.
// The words are kept in registers from the comparison to the stores: a
// compiler spills them through memory when they go through the
// identifier's accessors.
inline bool takeOver(NotificationField& seen, const NotificationField& now, NotificationField* sum)
{
    static_assert(sizeof(krOS::Uuid) == 16 && std::is_trivially_copyable_v<krOS::Uuid>);
    auto* seenWords = static_cast<krOS::Uuid*>(&seen);
    const auto* nowWords = static_cast<const krOS::Uuid*>(&now);
#if defined(__SSE2__)
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seenWords));
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nowWords));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(s, n)) == 0xFFFF)
        return false;
    if (sum) {
        auto* sumWords = reinterpret_cast<__m128i*>(static_cast<krOS::Uuid*>(sum));
        const __m128i x = _mm_loadu_si128(sumWords);
        _mm_storeu_si128(sumWords, _mm_add_epi32(_mm_sub_epi32(x, s), n));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(seenWords), n);
#else
    uint64_t x[2], y[2];
    std::memcpy(x, seenWords, sizeof x);
    std::memcpy(y, nowWords, sizeof y);
    if (((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0)
        return false;
    if (sum)
        sum->groupUpdateWords(seen, now);
    *seenWords = *nowWords;
#endif
    return true;
}

}  // namespace groupsync

inline void Group::syncInstance(Instance* instance, SyncTally& tally)
{
    Group* shown = instance ? instance->getGroupIfBound() : nullptr;
    if (!shown)
        return;
    NotificationRecord& seen = instance->m_state;
    const NotificationRecord& now = shown->m_state;
    unsigned int differ = 0;
    // Unchanged since the last synchronisation made them equal: nothing
    // can differ. Changed once since, only the types of that change can.
    const bool sameRecords =
        now.m_serial == instance->m_syncedSerial && seen.m_changes == instance->m_syncedOwnChanges;
    const uint64_t since = now.m_changes - instance->m_syncedChanges;
    if (!sameRecords || since != 0) {
        unsigned int types = seen.m_setTypes | now.m_setTypes;
        if (sameRecords && since == 1)
            types &= now.m_lastTypes;
        // A field not set is all zero, so both records' fields are read in
        // place; only the types set on either side can differ.
        for (; types != 0; types &= types - 1) {
            const int type = std::countr_zero(types);
            NotificationField* sum = isCumulative(type) ? &m_state.m_fields[type] : nullptr;
            if (groupsync::takeOver(seen.m_fields[type], now.m_fields[type], sum))
                differ |= 1u << type;
        }
        if (differ != 0) {
            // The modification bits of types 0 to 7 lie in the first word.
            instance->m_modifications[0] |= differ;
            seen.m_setTypes = static_cast<uint8_t>(seen.m_setTypes | differ);
            ++seen.m_changes;
            seen.m_lastTypes = static_cast<uint8_t>(differ);
            tally.summed |= differ & 0x3Fu;
        }
        if (!sameRecords)
            instance->m_syncedSerial = now.m_serial;
        instance->m_syncedChanges = now.m_changes;
        instance->m_syncedOwnChanges = seen.m_changes;
    }
    // Counted aside and stored once: the group's counters would otherwise
    // be read back after every store through the instance.
    const int grew = (differ != 0 || shown->m_needsUpdate > 0) ? 1 : 0;
    if (instance->m_isDerived) {
        tally.derived += grew;
        if (m_flags & kUpdateDerived)
            tally.needs += grew;
    } else {
        tally.needs += grew;
        if (shown->m_derivedNeedsUpdate > 0)
            tally.derived += 1;
    }
}

// The sums the instances changed count as one change of the record: no
// one reads the record while its group synchronises, and the groups above
// then compare only the types that changed.
inline void Group::finishSync(const SyncTally& tally)
{
    m_needsUpdate = tally.needs;
    m_derivedNeedsUpdate = tally.derived;
    if (tally.summed == 0)
        return;
    m_state.m_setTypes = static_cast<uint8_t>(m_state.m_setTypes | tally.summed);
    ++m_state.m_changes;
    m_state.m_lastTypes = static_cast<uint8_t>(tally.summed);
}

// The groups queued after this one are asked for while it synchronises.
inline void Group::prefetchOwners(Group* const* owners, int count)
{
#if defined(__GNUC__)
    for (int i = 0; i < count; ++i)
        __builtin_prefetch(&owners[i]->m_instanceLevel);
#else
    (void)owners;
    (void)count;
#endif
}

inline bool Group::syncInstances()
{
    const int count = m_instances.size();
#if defined(__GNUC__)
    // Every instance is read on the line of its binding: asked for all at
    // once, the misses overlap.
    if (count > 1)
        for (int i = 0; i < count; ++i)
            if (const Instance* instance = m_instances[i])
                __builtin_prefetch(&instance->m_group);
#endif
    // Synchronising an instance changes no group's instance list, so the
    // list is walked in place.
    SyncTally tally{0, (m_flags & kChanged) ? 1 : 0, m_derivedNeedsUpdate};
    for (int i = 0; i < count; ++i)
        syncInstance(m_instances[i], tally);
    finishSync(tally);
    if (const Instance* first = count > 0 ? m_instances[0] : nullptr)
        m_syncHint = &first->m_group;
    m_pendingChangeIndex = -1;
    // From the tally, not the counters just stored: a load over both
    // stores would wait for them to retire instead of being forwarded.
    return tally.needs != 0 || tally.derived != 0;
}

inline bool Group::syncForPropagation()
{
    // The kept list, when it is current.
    if (m_showingOwnersEpoch == getOwnershipEpoch()) {
        if (m_soleShowingOwner)
            prefetchOwners(&m_soleShowingOwner, 1);
        else
            prefetchOwners(m_showingOwners.data(), m_showingOwners.size());
    }
    return syncInstances();
}

}  // namespace epKernel
