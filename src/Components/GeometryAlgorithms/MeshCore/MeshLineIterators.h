// Walks over the vertex indices of a mesh's line segments and line strips
// that tell, at each vertex, whether it continues the polyline from the one
// before; and blends of per-vertex values with barycentric weights.
#pragma once

#include <cstdint>

#include "GeometryDefinitions/CompactMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// The mesh must outlive the walk and keep its lines meanwhile.
// Segments (a0, b0), (a1, b1) ... visit a0, b0, a1, b1 ...; connected at
// every b, and at an a equal to the b before it (for a0: the last b).
class MESHSMITH_API LineVertexIterator {
public:
    explicit LineVertexIterator(const CompactMesh& mesh);
    ~LineVertexIterator() = default;

    bool valid() const { return m_current < m_count; }
    int32_t index() const { return m_lines[m_current][m_end]; }
    bool connected() const { return m_end == 1 || index() == m_previous; }
    void next();

private:
    const MeshLine* m_lines;
    int32_t m_count;
    int32_t m_current = 0;
    int32_t m_end = 0;
    int32_t m_previous;
};

// Every vertex of every strip in order; connected inside a strip, and at a
// strip's first vertex only when it equals the last vertex of the last
// strip. Empty strips are passed over.
class MESHSMITH_API LineStripVertexIterator {
public:
    explicit LineStripVertexIterator(const CompactMesh& mesh);
    ~LineStripVertexIterator() = default;

    bool valid() const { return m_strip < m_numStrips; }
    int32_t index() const { return m_start[m_position]; }
    bool connected() const { return m_position > 0 || index() == m_closing; }
    void next();

private:
    void start();
    void nextStrip();

    const int32_t* m_points;
    const int32_t* m_lengths;
    const int32_t* m_start = nullptr;
    int32_t m_numStrips;
    int32_t m_strip = 0;
    int32_t m_offset = 0;
    int32_t m_length = 0;
    int32_t m_position = 0;
    int32_t m_closing = -1;
};

// destination[d * n + k] = (1 - u - v) source[i0 * n + k] + u source[i1 * n
// + k] + v source[i2 * n + k] for every component k of the source's n; the
// destination must have the source's width.
MESHSMITH_API void meshInterpolate(const MeshAttributes& source, int i0, int i1, int i2, float u, float v,
                                   MeshAttributes& destination, int d);
// The texture coordinate at weights u (corner 1) and v (corner 2) of the
// triangle; (0, 0) without texture coordinates.
MESHSMITH_API void meshInterpolate(const CompactMesh& mesh, int triangle, float u, float v, MeshUV& out);

}  // namespace krGeom
