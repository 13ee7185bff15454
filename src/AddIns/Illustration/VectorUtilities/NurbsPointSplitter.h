// Samples a curve-model curve at a fixed chord step along its
// tessellation, tracing every split on standard output.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/TessResults.h"
#include "drawdeck_export.h"

namespace krTess {
class TessellationProperties;
}
namespace epCommonModel {
class BoundedCurve;
}

namespace epIllustration {

class DRAWDECK_API NurbsPointSplitter {
public:
    static NurbsPointSplitter& getInstance();

    NurbsPointSplitter();
    NurbsPointSplitter(const NurbsPointSplitter& other);
    NurbsPointSplitter& operator=(const NurbsPointSplitter& other);
    virtual ~NurbsPointSplitter();

    krTess::TessellationProperties* getDefaultProperties();
    // Adaptive, chordal deviation 0.01, normal tolerance 2.
    void resetDefaultProperties();
    // False for a step that is not a positive finite number, a curve that
    // is no valid NURBS curve, or no tessellation.
    bool split(epCommonModel::BoundedCurve* curve, double length, kr::vector<krTess::CurveVertex>& vertices);

private:
    kr::Reference<krTess::TessellationProperties> m_properties;
};

}  // namespace epIllustration
