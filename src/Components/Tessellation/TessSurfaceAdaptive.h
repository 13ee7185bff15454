// The adaptive surface tessellator: a quadtree grown over the surface until
// every leaf is flat enough by the settings, then regularised, its seams and
// poles welded, and meshed.
#pragma once

#include "Base/Utility/Vector.h"
#include "facetor_export.h"

namespace krGeom {
class CompactMesh;
}
namespace krNUX {
class nuxCompactSurface;
}

namespace krTess {

class SurfaceQuad;
class SurfaceQuadAllocator;
class TesselateSurface;
class TessellationProperties;
struct QuadSplitContext;

class FACETOR_API TessSurfaceImpl {
public:
    explicit TessSurfaceImpl(TesselateSurface& owner) : m_owner(&owner) {}
    TessSurfaceImpl(const TessSurfaceImpl&) = delete;
    TessSurfaceImpl& operator=(const TessSurfaceImpl&) = delete;
    virtual ~TessSurfaceImpl();
    virtual bool compute() = 0;

    const krNUX::nuxCompactSurface& getSurface() const;
    const TessellationProperties& getTessProperties() const;
    bool getFlipNorm() const;
    krGeom::CompactMesh* getMesh() const;

private:
    TesselateSurface* m_owner;
};

class FACETOR_API TessSurfaceVelisk : public TessSurfaceImpl {
public:
    explicit TessSurfaceVelisk(TesselateSurface& owner);
    ~TessSurfaceVelisk() override;

    void provideAllocator(SurfaceQuadAllocator* a) { m_allocator = a; }
    // Builds the tree in the provided allocator; the vectors are filled here
    // and must outlive the tree's use.
    bool createQuadTree(kr::vector<double>& uKnots, kr::vector<double>& vKnots, kr::vector<int>& uMults,
                        kr::vector<int>& vMults);
    SurfaceQuad* getQuadTree() const;
    // The whole tessellation into the owner's mesh; false when no triangle
    // results.
    bool compute() override;

private:
    SurfaceQuadAllocator* m_allocator;
    QuadSplitContext* m_root;
};

// The same as compute for a surface given directly, with a caller's
// allocator and without timing output.
FACETOR_API bool tessellateSurfaceWithAllocator(const krNUX::nuxCompactSurface& surface, bool flipNormal,
                                                const TessellationProperties& properties,
                                                SurfaceQuadAllocator* allocator, krGeom::CompactMesh* mesh);

// Passes over a finished tree.
FACETOR_API bool uCompatible(SurfaceQuad* a, SurfaceQuad* b);
FACETOR_API bool vCompatible(SurfaceQuad* a, SurfaceQuad* b);
FACETOR_API void regularise(SurfaceQuad* q);
FACETOR_API void resampleCorners(SurfaceQuadAllocator& alloc, SurfaceQuad* q, double umin, double umax, double vmin,
                                 double vmax);
FACETOR_API void weldSeamsAndPoles(SurfaceQuad* root);

}  // namespace krTess
