// The shell being tessellated: its tessellation properties and the one
// sample record its edge samplers share.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/TessProperties.h"
#include "Tessellation/TessSplineWrapper.h"
#include "facetor_export.h"

namespace krTess {

class FACETOR_API ShellTesselation {
public:
    explicit ShellTesselation(const TessellationProperties& properties);
    ShellTesselation(const ShellTesselation&) = delete;
    ShellTesselation& operator=(const ShellTesselation&) = delete;
    virtual ~ShellTesselation();

    const TessellationProperties& getTessProperties() const { return m_properties; }
    TessellationProperties& getTessProperties() { return m_properties; }
    ShellEdgeSampleRecord& getEdgeSampleRecord() { return m_samples; }

private:
    TessellationProperties m_properties;
    ShellEdgeSampleRecord m_samples;
};

}  // namespace krTess
