/*
 * Implements a box as a thin layer over a 3D range and stores it in a file as one sub-packet
 * holding that range. Corners are taken as they come, so a minimum above the maximum passes
 * through the constructors unchanged.
 */
#include "AddIns/CommonModel/Core/BoundingBox.h"

#include <cmath>

#include "AddIns/CommonModel/Core/ValueWire.h"
#include "Base/Linear/Matrix.h"
#include "Base/Utility/Intern.h"

namespace epCommonModel {

BoundingBox::BoundingBox()
{
    m_range.setUnbounded();
}

BoundingBox::BoundingBox(const krLinear::Point& min, const krLinear::Point& max) : m_range(min, max) {}

BoundingBox::BoundingBox(const krLinear::Range3d& range) : m_range(range) {}

BoundingBox::~BoundingBox() = default;

krLinear::Point BoundingBox::triLinear(double u, double v, double w) const
{
    const krLinear::Point& a = m_range.min();
    const krLinear::Point& b = m_range.max();
    // Each axis is blended by itself: from (0, 0, 0) to (10, 20, 30), the fractions 0.5, 0.25 and
    // 1 give (5, 5, 30). Fractions outside 0 to 1 land outside the box.
    return krLinear::Point((1.0 - u) * a[0] + u * b[0], (1.0 - v) * a[1] + v * b[1], (1.0 - w) * a[2] + w * b[2]);
}

double BoundingBox::diagonal() const
{
    const krLinear::Vector d = m_range.max() - m_range.min();
    // Squaring drops the sign, so a box with swapped corners has the same diagonal as the ordered
    // one.
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

bool operator==(const BoundingBox& a, const BoundingBox& b)
{
    return a.getRange().min() == b.getRange().min() && a.getRange().max() == b.getRange().max();
}

bool operator!=(const BoundingBox& a, const BoundingBox& b)
{
    return !(a == b);
}

BoundingBox operator*(const BoundingBox& box, const krLinear::AffineMatrix& m)
{
    return BoundingBox(box.getRange() * m);
}

BoundingBoxType::BoundingBoxType(epKernel::AddIn* addIn) : ValueType(krString::intern("BoundingBox"), addIn) {}

int BoundingBoxType::size() const
{
    return static_cast<int>(sizeof(BoundingBox));
}

void BoundingBoxType::writeData(epKernel::IPFWriteInterface* writer, const void* value) const
{
    if (!writer || !value)
        return;
    writer->startSubPacket();
    // readData must use the same label and value type.
    cmWriteValue(writer, "LRange3d", static_cast<const BoundingBox*>(value)->getRange());
    writer->endSubPacket();
}

void BoundingBoxType::readData(epKernel::IPFReadInterface* reader, void* value) const
{
    // openSubPacket is tried last, after the null checks, and a packet that did not open is not
    // closed.
    if (!reader || !value || !reader->openSubPacket())
        return;
    cmReadValue(reader, "LRange3d", static_cast<BoundingBox*>(value)->getRange());
    reader->closeSubPacket();
}

bool BoundingBoxType::registerType(epKernel::AddIn* addIn)
{
    return epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(new BoundingBoxType(addIn)));
}

}  // namespace epCommonModel
