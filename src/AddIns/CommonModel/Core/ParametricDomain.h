// A parameter interval with optional ends and a periodic flag, and its
// value type "ParametricDomain" for stored members.
#pragma once

#include "Base/Linear/Range.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "curvewright_export.h"

namespace epCommonModel {

class CURVEWRIGHT_API ParametricDomain {
public:
    // Not closed, no bounds; the range means nothing until one is set.
    ParametricDomain() = default;
    ParametricDomain(const krLinear::Range1d& range, bool closed);
    ParametricDomain(double min, double max, bool closed);
    ParametricDomain(const ParametricDomain&) = default;
    ParametricDomain& operator=(const ParametricDomain&) = default;
    virtual ~ParametricDomain();

    void set(double min, double max, bool closed);
    // Both bounds only when the range is not reversed.
    void set(const krLinear::Range1d& range, bool closed);
    void setLowerBound(double x);
    void setUpperBound(double x);
    void removeLowerBound();
    void removeUpperBound();
    void setUnbounded();
    void setClosed(bool on) { m_closed = on; }

    bool isClosed() const { return m_closed; }
    bool hasLowerBound() const { return m_hasLower; }
    bool hasUpperBound() const { return m_hasUpper; }
    bool isBounded() const { return m_hasLower && m_hasUpper; }
    bool isUnbounded() const { return !isBounded(); }

    double min() const { return m_range.min(); }
    double max() const { return m_range.max(); }
    double mid() const { return m_range.mid(); }
    void get(double& min, double& max) const { m_range.get(min, max); }
    const krLinear::Range1d& getRange() const { return m_range; }
    krLinear::Range1d& getRange() { return m_range; }
    // -1 without both bounds.
    double size() const;
    double clamp(double t) const;
    bool contains(double t, double tolerance) const;

private:
    friend class ParametricDomainType;
    krLinear::Range1d m_range{1.0, 0.0};
    bool m_closed = false;
    bool m_hasLower = false;
    bool m_hasUpper = false;
};

CURVEWRIGHT_API bool operator==(const ParametricDomain& a, const ParametricDomain& b);
CURVEWRIGHT_API bool operator!=(const ParametricDomain& a, const ParametricDomain& b);

// Written field by field in one sub-packet: the range, closed, lower, upper.
class CURVEWRIGHT_API ParametricDomainType : public epKernel::ValueType {
public:
    explicit ParametricDomainType(epKernel::AddIn* addIn);
    int size() const override;
    void writeData(epKernel::IPFWriteInterface* writer, const void* value) const override;
    void readData(epKernel::IPFReadInterface* reader, void* value) const override;
    static bool registerType(epKernel::AddIn* addIn);

protected:
    ~ParametricDomainType() override = default;
};

}  // namespace epCommonModel
