// One face's boundary tessellation as the surface quadtree sees it: the
// classification of parameter boxes and points against the face's loops.
#pragma once

#include <cstdio>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/TessQuadTree.h"
#include "facetor_export.h"

struct nux_face;
struct nux_surface;

namespace krNUX {
class nuxCompactSurface;
class nuxCompactSurfaceEval;
class NUXShared;
}  // namespace krNUX

namespace krTess {

class ShellTesselation;
class ShellBoundaryTesselation;
class tessMeshRegion;
class BoundaryUVPoint;
class BoundaryUVPointGroup;

class FACETOR_API ShellFaceTesselation {
public:
    ShellFaceTesselation();
    // The face's surface is copied into a compact surface with its own
    // evaluation context; the kernel face is not owned.
    ShellFaceTesselation(ShellTesselation* shell, nux_face* kernelFace);
    ShellFaceTesselation(const ShellFaceTesselation&) = delete;
    ShellFaceTesselation& operator=(const ShellFaceTesselation&) = delete;
    virtual ~ShellFaceTesselation();

    ShellTesselation* getShellTesselation() const { return m_shell; }
    nux_face* getKernelFace() const { return m_kernelFace; }
    // Null for a face made without a kernel face.
    const krNUX::nuxCompactSurface* getSurface() const { return m_surface; }
    krNUX::nuxCompactSurfaceEval* getSurfaceEvalCtx() const { return m_surfaceCtx; }
    bool isFlipped() const { return m_flipped; }
    int getIndex() const { return m_index; }
    void setIndex(int i) { m_index = i; }

    // The outer loop first, then the holes.
    void addLoop(ShellBoundaryTesselation* loop);
    int getNumLoops() const;
    ShellBoundaryTesselation* getLoop(int i) const;
    // Builds every loop's edge geometry; the face is as valid as its outer loop.
    void initLoops();
    bool isValid() const { return m_valid; }

    tessMeshRegion* getRegion() const { return m_region; }
    void setRegion(tessMeshRegion* region) { m_region = region; }

    void clampUV(krLinear::Point2& uv) const;
    void evaluatePoint(const krLinear::Point2& uv, krLinear::Point& point) const;
    // The parameters of the surface point nearest to point; false when the
    // face has no surface or the search finds nothing.
    bool projectPoint(const krLinear::Point& point, krLinear::Point2& uv);
    bool isOnUSeam(double u) const;
    bool isOnVSeam(double v) const;
    bool isAtUPole(double u) const;
    bool isAtVPole(double v) const;
    // False when the file cannot be written.
    bool writeKernelFace(const char* path) const;
    void evaluatePointNormal(const krLinear::Point2& uv, krLinear::Point& point, krLinear::Normal& normal) const;

    // The trimmed face: inside the outer loop and outside every hole.
    boxBoundaryClassifyType classifyRange(const krLinear::Range2d& box) const;

    void checkLoopAreas(int faceIndex, int faceCount);
    // Refines both segments of every crossing pair found between two chunks.
    bool markCrossings(BoundaryUVPointGroup* groupA, int chunkA, BoundaryUVPointGroup* groupB, int chunkB);
    void refineSegment(BoundaryUVPoint* a, BoundaryUVPoint* b);

    // Samples the loops, repairs crossings and drops loops without area.
    void validateLoops(int faceIndex, int faceCount);
    bool resolveSelfIntersections(ShellBoundaryTesselation* loop, int pass = 0);
    bool resolveLoopIntersections(ShellBoundaryTesselation* a, ShellBoundaryTesselation* b, int pass = 0);
    bool checkHolesInside(int depth = 0);
    bool refineOuterSegmentNearest(const krLinear::Point2& uv);

    // A copy of the face's surface cut down to the outer loop's box, widened
    // to the surrounding knots when they lie close. The caller deletes it.
    static nux_surface* makeTrimmedSurface(nux_face* face);
    const krLinear::Range2d& getDomain() const { return m_domain; }

    void write(FILE* file, bool detailed) const;
    void writeKernelCurves(FILE* file, bool uvCurves) const;

    // Until the face's loops are built the face has nothing to classify
    // against: boxes stay unclassified and points unclassified (3).
    virtual boxBoundaryClassifyType classifyBox(const krLinear::Range2d& box) const;
    virtual int classifyPoint(const krLinear::Point2& uv) const;

private:
    void resetMarks(kr::vector<char>& marks, ShellBoundaryTesselation* loop);

    ShellTesselation* m_shell;
    tessMeshRegion* m_region = nullptr;
    kr::vector<kr::Reference<ShellBoundaryTesselation>> m_loops;
    bool m_valid;
    kr::vector<char> m_marksA;
    kr::vector<char> m_marksB;
    nux_face* m_kernelFace;
    krNUX::nuxCompactSurface* m_surface;
    krNUX::nuxCompactSurfaceEval* m_surfaceCtx;
    // The kernel surface the nearest-point search runs on, made on first use.
    kr::Reference<krNUX::NUXShared> m_projector;
    bool m_flipped;
    int m_index;
    krLinear::Range2d m_domain;
};

// The quads' boxes, then the samples, against the face's loops.
FACETOR_API void classifyQuadsAndSamples(const ShellFaceTesselation& face, SurfaceQuad* root);

}  // namespace krTess
