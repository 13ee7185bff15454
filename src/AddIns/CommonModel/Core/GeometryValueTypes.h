// Value types of geometry members: objects of the NURBS kernel, stored as
// packets of the kernel's packet writer that the member refers to, and 2D
// polylines, stored in place.
#pragma once

#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "curvewright_export.h"

namespace epCommonModel {

// Registers the kernel's packet readers the first time one of these types
// enters a file's packet registry.
class CURVEWRIGHT_API NUXObjectType : public epKernel::ValueType {
public:
    NUXObjectType(const krString::ConstantCString& name, epKernel::AddIn* addIn);
    bool isGenericValue() const override { return false; }
    bool isPacketValue() const override { return true; }
    // 9 when it registered the readers, 0 when they were there.
    int onRegistered(epKernel::IPFReadInterface* reader, void* packetRegistry) const override;

protected:
    ~NUXObjectType() override = default;
};

#define CM_NUX_VALUE_TYPE(Class)                                                                 \
    class CURVEWRIGHT_API Class : public NUXObjectType {                                         \
    public:                                                                                      \
        explicit Class(epKernel::AddIn* addIn);                                                  \
        int size() const override;                                                               \
        void writeData(epKernel::IPFWriteInterface* writer, const void* value) const override;   \
        void readData(epKernel::IPFReadInterface* reader, void* value) const override;           \
                                                                                                 \
    protected:                                                                                   \
        ~Class() override = default;                                                             \
    };

// A compact spline or surface, read back as a copy.
CM_NUX_VALUE_TYPE(NUXCompactSplineType)
CM_NUX_VALUE_TYPE(NUXCompactSurfaceType)
// Written only: read back through shared handles.
CM_NUX_VALUE_TYPE(NUXSplineType)
CM_NUX_VALUE_TYPE(NUXCurveType)
CM_NUX_VALUE_TYPE(NUXTEdgeType)
CM_NUX_VALUE_TYPE(NUXBoundaryType)
CM_NUX_VALUE_TYPE(NUXSurfaceType)
CM_NUX_VALUE_TYPE(NUXFaceType)
CM_NUX_VALUE_TYPE(NUXShellType)
// A counted handle (kr::Reference<krNUX::NUXShared>) on any of these.
CM_NUX_VALUE_TYPE(NUXSharedType)
#undef CM_NUX_VALUE_TYPE

// "krGeom::Polyline2d": the vertex count, then per vertex its point and
// parameter.
class CURVEWRIGHT_API Polyline2dType : public epKernel::ValueType {
public:
    explicit Polyline2dType(epKernel::AddIn* addIn);
    int size() const override;
    void writeData(epKernel::IPFWriteInterface* writer, const void* value) const override;
    void readData(epKernel::IPFReadInterface* reader, void* value) const override;
    static bool registerType(epKernel::AddIn* addIn);

protected:
    ~Polyline2dType() override = default;
};

// The ten kernel-object types; false when any name was taken.
CURVEWRIGHT_API bool registerNUXValueTypes(epKernel::AddIn* addIn);

}  // namespace epCommonModel
