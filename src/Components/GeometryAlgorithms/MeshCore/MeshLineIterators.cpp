/*
 * Walks the vertices of a mesh's line segments and line strips, and blends vertex attributes at a
 * place inside a triangle. The iterators move through raw arrays of the mesh, which must stay in
 * place meanwhile.
 */
#include "GeometryAlgorithms/MeshCore/MeshLineIterators.h"

namespace krGeom {

// The walk starts with the end of the last segment as previous vertex, so a closed loop has a
// predecessor at its first vertex.
LineVertexIterator::LineVertexIterator(const CompactMesh& mesh)
    : m_lines(mesh.getLines()), m_count(mesh.getNumLines()),
      m_previous(m_count > 0 ? m_lines[m_count - 1][1] : 0)
{
}

// The current index is saved before moving. Each segment is visited at end 0, then end 1.
void LineVertexIterator::next()
{
    m_previous = index();
    if (m_end == 0) {
        m_end = 1;
    } else {
        m_end = 0;
        ++m_current;
    }
}

LineStripVertexIterator::LineStripVertexIterator(const CompactMesh& mesh)
    : m_points(mesh.getLineStripPoints()), m_lengths(mesh.getLineStripLengths()),
      m_numStrips(mesh.getNumLineStrips())
{
    // Ends up with the last point of the last strip that is not empty.
    int32_t offset = 0;
    for (int32_t s = 0; s < m_numStrips; ++s) {
        if (m_lengths[s] > 0)
            m_closing = m_points[offset + m_lengths[s] - 1];
        offset += m_lengths[s];
    }
    start();
}

void LineStripVertexIterator::start()
{
    m_strip = 0;
    m_position = 0;
    m_offset = 0;
    if (m_numStrips > 0) {
        m_start = m_points;
        m_length = m_lengths[0];
        if (m_length <= 0)
            nextStrip();
    }
}

// The offset grows by the length of the strip being left, so it must change before m_length does.
// With lengths 3, 0, 2, leaving strip 0 passes over strip 1 and stops at strip 2 with offset 3.
void LineStripVertexIterator::nextStrip()
{
    do {
        m_position = 0;
        if (++m_strip >= m_numStrips)
            return;
        m_offset += m_length;
        m_start = m_points + m_offset;
        m_length = m_lengths[m_strip];
    } while (m_length <= 0);
}

void LineStripVertexIterator::next()
{
    if (++m_position >= m_length)
        nextStrip();
}

// Corner i0 gets what u and v leave over: 0.25 and 0.25 give it 0.5. The source's dimension is
// used to address both arrays, so the destination must share it.
void meshInterpolate(const MeshAttributes& source, int i0, int i1, int i2, float u, float v,
                     MeshAttributes& destination, int d)
{
    const int n = source.getDimension();
    const float* s = source.asFloat();
    float* out = destination.asFloat();
    const float w0 = 1.0f - u - v;
    for (int k = 0; k < n; ++k)
        out[size_t(d) * size_t(n) + size_t(k)] =
            float(double(w0) * double(s[size_t(i0) * size_t(n) + size_t(k)]) +
                  double(u) * double(s[size_t(i1) * size_t(n) + size_t(k)]) +
                  double(v) * double(s[size_t(i2) * size_t(n) + size_t(k)]));
}

void meshInterpolate(const CompactMesh& mesh, int triangle, float u, float v, MeshUV& out)
{
    const MeshUV* uvs = mesh.getUVs();
    if (!uvs || triangle < 0 || triangle >= mesh.getNumTriangles()) {
        out.set(0.0f, 0.0f);
        return;
    }
    const MeshTriangle& t = mesh.getTriangles()[triangle];
    const double w0 = double(1.0f - u - v);
    out.set(w0 * uvs[t[0]].u + double(u) * uvs[t[1]].u + double(v) * uvs[t[2]].u,
            w0 * uvs[t[0]].v + double(u) * uvs[t[1]].v + double(v) * uvs[t[2]].v);
}

}  // namespace krGeom
