#include "AddIns/CommonModel/Core/ParametricDomain.h"

#include "AddIns/CommonModel/Core/ValueWire.h"
#include "Base/Utility/Intern.h"

namespace epCommonModel {

ParametricDomain::ParametricDomain(const krLinear::Range1d& range, bool closed)
{
    set(range, closed);
}

ParametricDomain::ParametricDomain(double min, double max, bool closed)
{
    set(min, max, closed);
}

ParametricDomain::~ParametricDomain() = default;

void ParametricDomain::set(double min, double max, bool closed)
{
    m_range.set(min, max);
    m_closed = closed;
    m_hasLower = m_hasUpper = true;
}

void ParametricDomain::set(const krLinear::Range1d& range, bool closed)
{
    m_range = range;
    m_closed = closed;
    m_hasLower = m_hasUpper = range.max() >= range.min();
}

void ParametricDomain::setLowerBound(double x)
{
    const double max = !m_hasUpper && x > m_range.max() ? x : m_range.max();
    m_range.set(x, max);
    m_hasLower = true;
}

void ParametricDomain::setUpperBound(double x)
{
    const double min = !m_hasLower && x < m_range.min() ? x : m_range.min();
    m_range.set(min, x);
    m_hasUpper = true;
}

void ParametricDomain::removeLowerBound()
{
    m_hasLower = false;
    m_closed = false;
}

void ParametricDomain::removeUpperBound()
{
    m_hasUpper = false;
    m_closed = false;
}

void ParametricDomain::setUnbounded()
{
    m_closed = m_hasLower = m_hasUpper = false;
    m_range.setUnbounded();
}

double ParametricDomain::size() const
{
    return isBounded() ? m_range.size() : -1.0;
}

double ParametricDomain::clamp(double t) const
{
    if (m_hasLower && t < m_range.min())
        return m_range.min();
    if (m_hasUpper && t > m_range.max())
        return m_range.max();
    return t;
}

bool ParametricDomain::contains(double t, double tolerance) const
{
    if (m_closed)
        return true;
    if (m_hasLower && m_hasUpper)
        return m_range.contains(t, tolerance);
    if (m_hasLower)
        return t >= m_range.min() - tolerance;
    if (m_hasUpper)
        return t <= m_range.max() + tolerance;
    return true;
}

bool operator==(const ParametricDomain& a, const ParametricDomain& b)
{
    return a.getRange() == b.getRange() && a.isClosed() == b.isClosed() && a.hasLowerBound() == b.hasLowerBound() &&
           a.hasUpperBound() == b.hasUpperBound();
}

bool operator!=(const ParametricDomain& a, const ParametricDomain& b)
{
    return !(a == b);
}

ParametricDomainType::ParametricDomainType(epKernel::AddIn* addIn)
    : ValueType(krString::intern("ParametricDomain"), addIn)
{
}

// The in-memory size of a value; the file holds the fields one by one.
int ParametricDomainType::size() const
{
    return static_cast<int>(sizeof(ParametricDomain));
}

void ParametricDomainType::writeData(epKernel::IPFWriteInterface* writer, const void* value) const
{
    if (!writer || !value)
        return;
    const auto& d = *static_cast<const ParametricDomain*>(value);
    writer->startSubPacket();
    cmWriteValue(writer, "LRange1d", d.m_range);
    cmWriteValue(writer, "Bool", d.m_closed);
    cmWriteValue(writer, "Bool", d.m_hasLower);
    cmWriteValue(writer, "Bool", d.m_hasUpper);
    writer->endSubPacket();
}

void ParametricDomainType::readData(epKernel::IPFReadInterface* reader, void* value) const
{
    if (!reader || !value)
        return;
    auto& d = *static_cast<ParametricDomain*>(value);
    if (!reader->openSubPacket())
        return;
    cmReadValue(reader, "LRange1d", d.m_range);
    cmReadValue(reader, "Bool", d.m_closed);
    cmReadValue(reader, "Bool", d.m_hasLower);
    cmReadValue(reader, "Bool", d.m_hasUpper);
    reader->closeSubPacket();
}

bool ParametricDomainType::registerType(epKernel::AddIn* addIn)
{
    return epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(new ParametricDomainType(addIn)));
}

}  // namespace epCommonModel
