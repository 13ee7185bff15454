// Interval regularisation of analysis indices on a stroke of points 0 … L,
// and the fit position hints the stroke analysis keeps.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Relocatable.h"
#include "Base/Utility/Set.h"
#include "tolvanecm_export.h"

namespace TolvaneCM {

// One 3D position given for fitting, read through a virtual getter.
class TOLVANECM_API FitPositionHint {
public:
    FitPositionHint() = default;
    explicit FitPositionHint(const krLinear::Point& position) : m_position(position) {}
    FitPositionHint(const FitPositionHint&) = default;
    FitPositionHint& operator=(const FitPositionHint&) = default;
    virtual ~FitPositionHint();

    virtual krLinear::Point getPosition() const { return m_position; }

private:
    krLinear::Point m_position;
};

// Inserts indices until no two neighbouring intervals differ too much: the
// larger may be at most 3 times the smaller when that is 6 points or
// shorter, at most 2 times when it is longer. New intervals grow roughly
// geometrically away from a short one.
class TOLVANECM_API IntervalRegularizer {
public:
    explicit IntervalRegularizer(int lastIndex);

    // Lengths of virtual intervals before the first index and after the last.
    void setLeftMargin(int margin) { m_leftMargin = margin; }
    void setRightMargin(int margin) { m_rightMargin = margin; }
    void setIndices(const kr::set<int>& indices) { m_indices = indices; }
    void setIndices2(const kr::set<int>& indices) { m_indices2 = indices; }
    void setIndices3(const kr::set<int>& indices) { m_indices3 = indices; }
    kr::set<int> getIndices() const { return m_indices; }
    kr::set<int> getIndices2() const { return m_indices2; }
    kr::set<int> getIndices3() const { return m_indices3; }
    kr::set<int> getInserted() const { return m_inserted; }

    // True when no interval needs splitting any more; false when a needed
    // split cannot be found.
    bool regularize();
    // The given indices and the inserted ones (0 and L only if given).
    kr::set<int> getResult() const;

private:
    int m_last;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    kr::set<int> m_indices;
    kr::set<int> m_indices2;
    kr::set<int> m_indices3;
    kr::set<int> m_inserted;
};

} // namespace TolvaneCM

KR_DECLARE_RELOCATABLE(TolvaneCM::FitPositionHint);
