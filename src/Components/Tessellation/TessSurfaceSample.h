// One evaluated point of a surface in the surface tessellator: parameter
// position, point and normal, the one-sided normals at tangent breaks,
// where on the domain it lies, its classification against a trimmed face,
// its nearest neighbours along quad edges and its index in the mesh.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Relocatable.h"
#include "facetor_export.h"

namespace krNUX {
class nuxCompactSurface;
class nuxCompactSurfaceEval;
}  // namespace krNUX

namespace krTess {

class FACETOR_API SurfaceSample {
public:
    enum : uint32_t {
        kInitialized = 0x001,
        kUPole = 0x002,
        kVPole = 0x004,
        kUSeam = 0x008,
        kVSeam = 0x010,
        kUBoundary = 0x020,
        kVBoundary = 0x040,
        kBothUNormals = 0x080,
        kBothVNormals = 0x100,
        kImprintedRight = 0x200,
        kImprintedTop = 0x400,
    };

    SurfaceSample();
    SurfaceSample(const SurfaceSample& other) = default;
    SurfaceSample& operator=(const SurfaceSample& other) = default;
    ~SurfaceSample();

    // Back to the constructed state; uv, position and normals keep their
    // values until the next use.
    void reset();
    // Position, normal, classification and index of other; used when a tree
    // is copied into another allocator.
    void copyFrom(const SurfaceSample& other);
    // Evaluates the sample at its uv; with normalTest and a knot line of
    // multiplicity at least the degree (bothU, bothV) also the one-sided
    // normals.
    void set(const krNUX::nuxCompactSurface& surface, krNUX::nuxCompactSurfaceEval* ctx, bool flipNormal,
             bool normalTest, bool bothU, bool bothV);
    void setPoles(const krNUX::nuxCompactSurface& surface);
    // Merge this sample's chain with s's along v (u for setSampleRight).
    void setSampleAbove(SurfaceSample* s);
    void setSampleRight(SurfaceSample* s);
    void setVisited(bool b)
    {
        visited = b;
        rightEdgeDone = b;
        topEdgeDone = b;
    }

    bool isInitialized() const { return (flags & kInitialized) != 0; }
    bool isUPole() const { return (flags & kUPole) != 0; }
    bool isVPole() const { return (flags & kVPole) != 0; }
    bool isUSeam() const { return (flags & kUSeam) != 0; }
    bool isVSeam() const { return (flags & kVSeam) != 0; }
    bool isSeam() const { return (flags & (kUSeam | kVSeam)) != 0; }
    bool isUBoundary() const { return (flags & kUBoundary) != 0; }
    bool isVBoundary() const { return (flags & kVBoundary) != 0; }
    bool isBothUNormals() const { return (flags & kBothUNormals) != 0; }
    bool isBothVNormals() const { return (flags & kBothVNormals) != 0; }
    bool isImprintedRight() const { return (flags & kImprintedRight) != 0; }
    bool isImprintedTop() const { return (flags & kImprintedTop) != 0; }
    void setInitialized() { flags |= kInitialized; }
    void setUPole() { flags |= kUPole; }
    void setVPole() { flags |= kVPole; }
    void setUSeam() { flags |= kUSeam; }
    void setVSeam() { flags |= kVSeam; }
    void setUBoundary() { flags |= kUBoundary; }
    void setVBoundary() { flags |= kVBoundary; }
    void setBothUNormals() { flags |= kBothUNormals; }
    void setBothVNormals() { flags |= kBothVNormals; }
    void setImprintedRight() { flags |= kImprintedRight; }
    void setImprintedTop() { flags |= kImprintedTop; }

    bool isInside() const { return classification == 0; }
    bool isOutside() const { return classification == 2; }
    bool isOnBoundary() const { return classification == 1 || (flags & (kUBoundary | kVBoundary)) != 0; }

    uint32_t flags;
    krLinear::Point2 uv;
    krLinear::Point position;
    krLinear::Normal normal;
    bool visited;
    // 0 inside, 1 on the boundary, 2 outside, 3 not classified.
    int classification;
    krLinear::Normal normalLowerV;
    krLinear::Normal normalLowerU;
    krLinear::Normal normalLowerUV;
    kr::Reference<kr::ReferenceCount> attachments[3];
    SurfaceSample* right;
    SurfaceSample* left;
    SurfaceSample* above;
    SurfaceSample* below;
    bool rightEdgeDone;
    bool topEdgeDone;
    int index;
};

}  // namespace krTess

// No pointer into itself: the links point at other samples.
KR_DECLARE_RELOCATABLE(krTess::SurfaceSample);
