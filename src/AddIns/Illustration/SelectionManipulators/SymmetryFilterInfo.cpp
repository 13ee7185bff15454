/*
 * Copies four layout values out of a symmetry filter and later compares them with the filter's
 * current ones, stopping at the first difference. The snapshot keeps no pointer to the filter, so
 * the caller passes it in again for each comparison. Separately, a holder of draw item references
 * copies, releases and resets its five single items and its list.
 */
#include "AddIns/Illustration/SelectionManipulators/SymmetryFilterInfo.h"

#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"

namespace epIllustration {

// The filter is read at once and must not be null.
FilterInfo::FilterInfo(const SymmetryEffectFilter* filter)
    : m_sections(filter->getNumRadialSections()),
      m_sourceSection(filter->getSourceSectionIndex()),
      m_angle(filter->getAngleInDegrees()),
      m_isMirror(filter->getSymmetryType() == kBilateral)
{
}

bool FilterInfo::isChanged(const SymmetryEffectFilter* filter) const
{
    if (filter->getNumRadialSections() != m_sections)
        return true;
    // Written so that a NaN on either side counts as a change.
    if (!(filter->getAngleInDegrees() == m_angle))
        return true;
    if (filter->getSourceSectionIndex() != m_sourceSection)
        return true;
    // Only bilateral or not is remembered, so a switch between two other symmetry types does not
    // count as a change.
    return m_isMirror != (filter->getSymmetryType() == kBilateral);
}

// Copies references, so both holders then share the same draw items.
SymmetryManip& SymmetryManip::operator=(const SymmetryManip& other)
{
    if (this != &other) {
        m_item0 = other.m_item0;
        m_item1 = other.m_item1;
        m_item2 = other.m_item2;
        m_item3 = other.m_item3;
        m_item4 = other.m_item4;
        m_items = other.m_items;
    }
    return *this;
}

SymmetryManip::~SymmetryManip()
{
    // The list first, then the single items from the last one down.
    m_items = kr::vector<ItemRef>();
    m_item4 = nullptr;
    m_item3 = nullptr;
    m_item2 = nullptr;
    m_item1 = nullptr;
    m_item0 = nullptr;
}

// Leaves the holder empty but usable again.
void SymmetryManip::clearAll()
{
    m_item0 = nullptr;
    m_item1 = nullptr;
    m_item2 = nullptr;
    m_item3 = nullptr;
    m_item4 = nullptr;
    m_items = kr::vector<ItemRef>();
}

} // namespace epIllustration
