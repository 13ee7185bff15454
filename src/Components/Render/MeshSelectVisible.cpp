/*
 * Narrows a triangle selection to the connected components that are mostly visible from a given
 * view. process splits the selected vertices into components, then rasterises the mesh twice into
 * one depth map. The first pass records the front depth and its component for each sample; the
 * second counts, per component, the samples that are visible and those hidden by something else.
 * Components with more visible than hidden samples stay in the caller's triangle set. The second
 * pass depends on the depths and components left by the first, so the buffers must not be cleared
 * in between.
 */
#include "Render/MeshSelectVisible.h"

#include <cmath>
#include <stdexcept>

#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/EyeSpaceFrustum.h"
#include "GeometryDefinitions/MeshAdjacency.h"

namespace krRen {

// The bit vectors are held by reference and must outlive this object; process reads both and
// rewrites the triangles.
MeshSelectVisible::MeshSelectVisible(const krLinear::ProjMatrix& viewProjection, krGeom::BitVector& triangles,
                                     krGeom::BitVector& vertices, double aspectRatio)
    : m_projection(viewProjection), m_depthMap(nullptr), m_width(0), m_height(0), m_vertexComponents(nullptr),
      m_triangleComponents(nullptr), m_numTriangleComponents(0), m_sampleComponents(nullptr), m_numComponents(0),
      m_triangles(triangles), m_vertices(vertices)
{
    if (aspectRatio <= 0.0)
        aspectRatio = krGeom::getAspectRatio(viewProjection);
    // The negated test also catches NaN, for which every ordered comparison is false.
    if (!(aspectRatio > 0.0) || !std::isfinite(aspectRatio))
        throw std::invalid_argument("MeshSelectVisible: no usable aspect ratio");
    // The longer side gets 1024 samples: a ratio of 2.0 gives 1024 by 512, and 0.5 gives 512 by
    // 1024. A ratio so extreme that the shorter side truncates to 0 makes the DepthMap constructor
    // throw.
    if (aspectRatio >= 1.0) {
        m_width = 1024;
        m_height = int32_t(1.0 / aspectRatio * 1024.0);
    } else {
        m_width = int32_t(aspectRatio * 1024.0);
        m_height = 1024;
    }
    m_depthMap = new DepthMap(m_width, m_height);
    m_depthMap->setWriting(true);
    m_depthMap->setSelectedTrianglesOnly(true);
    m_sampleComponents = new int32_t[size_t(m_width) * size_t(m_height)];
}

MeshSelectVisible::~MeshSelectVisible()
{
    cleanup();
    delete[] m_sampleComponents;
    delete m_depthMap;
}

// Allocates the component arrays without freeing earlier ones, so cleanup must have run before.
void MeshSelectVisible::buildComponentMap(const krGeom::CompactMesh& mesh, const krGeom::MeshAdjVertices& adjacency)
{
    const int32_t nv = mesh.getNumVertices();
    const int32_t nt = mesh.getNumTriangles();
    m_vertexComponents = new int32_t[size_t(nv > 0 ? nv : 1)];
    m_triangleComponents = new int32_t[size_t(nt > 0 ? nt : 1)];
    m_numTriangleComponents = nt;
    for (int32_t i = 0; i < nv; ++i)
        m_vertexComponents[i] = -1;
    for (int32_t i = 0; i < nt; ++i)
        m_triangleComponents[i] = -1;

    // The vertex set may be shorter than the mesh's vertex list; vertices beyond it count as not
    // selected.
    auto inVertexSet = [&](int32_t v) {
        return v >= 0 && v < nv && v < m_vertices.size() && m_vertices.isBitSet(v) != 0;
    };
    const int32_t adjacent = adjacency.numEntries();
    m_numComponents = 0;
    kr::vector<int32_t> stack;
    // Flood fill over selected vertices, using a stack instead of recursion so that large
    // components can't exhaust the call stack. If 0, 1, 2 are linked and 5, 6 are linked, they
    // become components 0 and 1.
    for (int32_t v = 0; v < nv; ++v) {
        if (!inVertexSet(v) || m_vertexComponents[v] >= 0)
            continue;
        const int32_t component = m_numComponents++;
        m_vertexComponents[v] = component;
        stack.push_back(v);
        while (!stack.empty()) {
            const int32_t at = stack.back();
            stack.pop_back();
            // The adjacency may cover fewer vertices than the mesh; one beyond it has no known
            // neighbours.
            if (at >= adjacent)
                continue;
            const int32_t count = adjacency.numVertices(at);
            const int32_t* next = adjacency.vertexIndices(at);
            for (int32_t k = 0; k < count; ++k) {
                const int32_t w = next[k];
                if (inVertexSet(w) && m_vertexComponents[w] < 0) {
                    // Marked before it is pushed, so no vertex enters the stack twice.
                    m_vertexComponents[w] = component;
                    stack.push_back(w);
                }
            }
        }
    }
    const int32_t* tris = mesh.getTrianglesRaw();
    for (int32_t t = 0; t < nt && t < m_triangles.size(); ++t) {
        if (!m_triangles.isBitSet(t))
            continue;
        // The first corner decides for the whole triangle. If that vertex isn't selected, the
        // triangle gets -1 and is left out of the counts and the result.
        const int32_t first = tris[3 * size_t(t)];
        m_triangleComponents[t] = first >= 0 && first < nv ? m_vertexComponents[first] : -1;
    }
    m_visible.clear();
    m_hidden.clear();
    for (int32_t c = 0; c < m_numComponents; ++c) {
        m_visible.push_back(0);
        m_hidden.push_back(0);
    }
}

void MeshSelectVisible::initializeBuffers()
{
    m_depthMap->clear(1.0f);
    const size_t n = size_t(m_width) * size_t(m_height);
    // -1 marks a sample that no component owns yet.
    for (size_t i = 0; i < n; ++i)
        m_sampleComponents[i] = -1;
}

int32_t MeshSelectVisible::componentOf(const DepthMap::SampleTriInfo* info) const
{
    if (!info || info->triangle < 0 || info->triangle >= m_numTriangleComponents)
        return -1;
    return m_triangleComponents[info->triangle];
}

void MeshSelectVisible::buildMap(void* data, int col, int row, float depth, const DepthMap::SampleTriInfo* info)
{
    auto* self = static_cast<MeshSelectVisible*>(data);
    const size_t at = size_t(col) + size_t(row) * size_t(self->m_width);
    // The map has already taken the sample's depth when it was at or in front.
    if (depth <= self->m_depthMap->buffer()[at])
        self->m_sampleComponents[at] = self->componentOf(info);
}

void MeshSelectVisible::calcVisibility(void* data, int col, int row, float depth,
                                       const DepthMap::SampleTriInfo* info)
{
    auto* self = static_cast<MeshSelectVisible*>(data);
    const int32_t c = self->componentOf(info);
    if (c < 0)
        return;
    // A sample behind its own component counts as neither visible nor hidden, so a shape's far
    // side doesn't weigh against it. With 0.4 stored for component 1, a sample of component 0 at
    // 0.6 adds to m_hidden[0], but one of component 1 at 0.6 adds nothing.
    const size_t at = size_t(col) + size_t(row) * size_t(self->m_width);
    if (depth <= self->m_depthMap->buffer()[at])
        ++self->m_visible[c];
    else if (self->m_sampleComponents[at] != c)
        ++self->m_hidden[c];
}

void MeshSelectVisible::selectByComponent(int32_t numTriangles)
{
    for (int32_t t = 0; t < numTriangles && t < m_numTriangleComponents; ++t) {
        const int32_t c = m_triangleComponents[t];
        // The comparison is strict: 120 visible against 80 hidden keeps the component, while 80
        // against 80, or no samples at all, drops it.
        if (c >= 0 && m_hidden[c] < m_visible[c])
            m_result.setBit(t);
    }
    // Hands the result to the caller's vector and leaves the old selection in m_result, which
    // process clears before its next use.
    m_triangles.swap(m_result);
}

void MeshSelectVisible::cleanup()
{
    delete[] m_vertexComponents;
    delete[] m_triangleComponents;
    m_vertexComponents = nullptr;
    m_triangleComponents = nullptr;
    // With the count at 0, componentOf answers -1 without touching the freed array.
    m_numTriangleComponents = 0;
}

void MeshSelectVisible::process(const krGeom::CompactMesh& mesh, const krGeom::MeshAdjVertices& adjacency,
                                const krLinear::AffineMatrix& transform)
{
    // Frees arrays left over if an earlier run ended in an exception.
    cleanup();
    buildComponentMap(mesh, adjacency);
    // With one component or none there is nothing to choose between, and the caller's selection
    // stays as it was.
    if (m_numComponents > 1) {
        // Both passes use this same matrix, so a front sample gets the same depth again and passes
        // the <= test in calcVisibility.
        const krLinear::ProjMatrix toClip = krLinear::ProjMatrix(transform) * m_projection;
        // The callbacks need the triangle info asked for by the last argument; without it
        // componentOf would give -1 for each sample.
        m_depthMap->setDepthCB(&MeshSelectVisible::buildMap, this, true);
        initializeBuffers();
        m_depthMap->rasterize(toClip, mesh, nullptr);

        m_result.resize(mesh.getNumTriangles());
        // Cleared after resizing, so the bits of the previous run and the newly added ones all
        // start at zero.
        m_result.clearBits();
        m_depthMap->setDepthCB(&MeshSelectVisible::calcVisibility, this, true);
        m_depthMap->rasterize(toClip, mesh, nullptr);
        selectByComponent(mesh.getNumTriangles());
    }
    cleanup();
}

}  // namespace krRen
