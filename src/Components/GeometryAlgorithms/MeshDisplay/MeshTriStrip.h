// Triangle strips for drawing, grown across shared edges of a compact mesh.
#pragma once

#include <cstdint>

#include "meshsmith_export.h"

namespace krGeom {

class CompactMesh;
class MeshAdjTris;
class MeshTriStripImpl;

// Builds the mesh's triangle-strip sequence from its triangles; the triangle
// list stays as it is and the mesh's fans are dropped. The adjacency must be
// built from this mesh and outlive the builder; the mesh's triangles must not
// change while the builder lives. One computeStrips call per builder.
class MESHSMITH_API MeshTriStrip {
public:
    MeshTriStrip(CompactMesh& mesh, const MeshAdjTris& adjacency);
    // A second handle on the same builder; it does not own it.
    MeshTriStrip(const MeshTriStrip& other);
    MeshTriStrip& operator=(const MeshTriStrip&) = delete;
    ~MeshTriStrip();

    // maxLength is the most vertices one strip holds; values below 3 act as
    // 3, since every strip holds at least one triangle. Strip triangle i is
    // (q[i], q[i+1], q[i+2]) when i is even and (q[i+1], q[i], q[i+2]) when
    // odd, the winding of the mesh triangle. A second call finds every
    // triangle placed and stores an empty sequence.
    void computeStrips(int32_t maxLength);
    // The same strips, grown by the same rule, but started in an order that
    // suits a first-in-first-out vertex cache of cacheSize entries (the one
    // the strip remap simulates), and at most min(maxLength, cacheSize)
    // vertices long, so that each strip runs alongside one still cached.
    // A cacheSize of 0 or less is the plain call.
    void computeStrips(int32_t maxLength, int32_t cacheSize);

private:
    MeshTriStripImpl* m_impl;
    bool m_owner;
};

}  // namespace krGeom
