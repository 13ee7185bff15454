// The curve model's axis-aligned 3D box value and its value type
// "BoundingBox".
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "curvewright_export.h"

namespace krLinear {
// A declaration is enough here, as the matrix is only taken by reference.
class AffineMatrix;
}

namespace epCommonModel {

class CURVEWRIGHT_API BoundingBox {
public:
    // Unbounded: the minimum above the maximum on every axis.
    BoundingBox();
    // Kept as given, without reordering.
    BoundingBox(const krLinear::Point& min, const krLinear::Point& max);
    // Explicit, so a range does not turn into a box unnoticed in a call or comparison.
    explicit BoundingBox(const krLinear::Range3d& range);
    BoundingBox(const BoundingBox&) = default;
    BoundingBox& operator=(const BoundingBox&) = default;
    // Being virtual, it gives the box a hidden table pointer, which the sizeof in
    // BoundingBoxType::size includes.
    virtual ~BoundingBox();

    const krLinear::Range3d& getRange() const { return m_range; }
    // Lets a caller, such as readData, fill the range in place; nothing checks the order of the
    // corners afterwards.
    krLinear::Range3d& getRange() { return m_range; }
    krLinear::Point triLinear(double u, double v, double w) const;
    double diagonal() const;

private:
    krLinear::Range3d m_range;
};

CURVEWRIGHT_API bool operator==(const BoundingBox& a, const BoundingBox& b);
CURVEWRIGHT_API bool operator!=(const BoundingBox& a, const BoundingBox& b);
CURVEWRIGHT_API BoundingBox operator*(const BoundingBox& box, const krLinear::AffineMatrix& m);

// Values arrive as void pointers and are cast without a check, so they must point to a constructed
// BoundingBox.
class CURVEWRIGHT_API BoundingBoxType : public epKernel::ValueType {
public:
    explicit BoundingBoxType(epKernel::AddIn* addIn);
    int size() const override;
    void writeData(epKernel::IPFWriteInterface* writer, const void* value) const override;
    void readData(epKernel::IPFReadInterface* reader, void* value) const override;
    static bool registerType(epKernel::AddIn* addIn);

protected:
    // Protected, so outside code cannot delete the type directly; registerType hands it to a
    // Reference.
    ~BoundingBoxType() override = default;
};

}  // namespace epCommonModel
