// The value type "VectorStrokeAttribute" through which the first stroke
// revision stored its attribute: written from the plain older value, read
// into a new built-in stroke attribute entity.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "drawdeck_export.h"

namespace epKernel {
class Entity;
}

namespace epIllustration {

class VectorStrokeAttributeBase;

class DRAWDECK_API VectorStrokeAttributeType : public epKernel::ValueType {
public:
    // Where a read lands: the new attribute, and the brush definition's
    // entity once the reader resolves it (at once, or after the whole file
    // when its packet comes later).
    struct Slot {
        kr::Reference<VectorStrokeAttributeBase> attribute;
        epKernel::Entity* definition = nullptr;
    };

    explicit VectorStrokeAttributeType(epKernel::AddIn* addIn);
    static bool registerType(epKernel::AddIn* addIn);
    // Writes a `VectorStrokeAttribute`.
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override;
    // Reads into a `Slot`.
    void readData(epKernel::IPFReadInterface* in, void* value) const override;
    // Gives the attribute the resolved definition when it is a built-in one.
    static void takeDefinition(Slot& slot);

protected:
    ~VectorStrokeAttributeType() override = default;
};

}  // namespace epIllustration
