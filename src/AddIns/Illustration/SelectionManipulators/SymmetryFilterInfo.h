// A snapshot of a symmetry filter's layout, to tell whether the filter was
// changed since, and a holder of the guide items drawn for it.
#pragma once

#include <cstdint>

#include "AddIns/CommonModel/Display/DrawItem.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epIllustration {

class SymmetryEffectFilter;

class DRAWDECK_API FilterInfo {
public:
    FilterInfo() = default;
    explicit FilterInfo(const SymmetryEffectFilter* filter);

    int sections() const { return m_sections; }
    int sourceSections() const { return m_sourceSection; }
    double angle() const { return m_angle; }
    bool isMirror() const { return m_isMirror; }

    // Whether the filter's layout differs from the snapshot; a snapshot taken
    // at an unordered angle never matches.
    bool isChanged(const SymmetryEffectFilter* filter) const;

private:
    int m_sections = 0;
    int m_sourceSection = 0;
    double m_angle = 0.0;
    bool m_isMirror = false;
};

class DRAWDECK_API SymmetryManip {
public:
    using ItemRef = kr::Reference<epCommonModel::DrawItem>;

    SymmetryManip() = default;
    SymmetryManip(const SymmetryManip& other) = default;
    SymmetryManip& operator=(const SymmetryManip& other);
    ~SymmetryManip();

    void clearAll();

    ItemRef m_item0, m_item1, m_item2, m_item3, m_item4;
    kr::vector<ItemRef> m_items;
};

} // namespace epIllustration
