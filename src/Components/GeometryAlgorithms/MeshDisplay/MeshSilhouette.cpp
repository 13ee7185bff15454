/*
 * Evaluates each vertex's tangent plane against a homogeneous viewer, (eye, 1) or (direction, 0),
 * and draws segments where the value passes through zero inside a triangle or along an edge. The
 * planes are computed once; each compute call sorts a triangle's corners into positive, negative
 * and zero and appends segments to a shared point buffer, which is turned into a line-strip mesh
 * afterwards. Options and buffers live in one implementation object that copies of the public
 * class share, so a setting or a compute call made through one copy shows in the others.
 */
#include "GeometryAlgorithms/MeshDisplay/MeshSilhouette.h"

#include <array>
#include <vector>

#include "Base/Linear/Point.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/MeshAdjacency.h"

namespace krGeom {

// The tangent plane (n, -p.n) of every vertex, taken once. Not in an
// unnamed namespace: the implementation record below holds one.
class MeshSilhouetteDual {
public:
    // Without vertices, positions or normals m_planes stays empty, which compute takes as a reason
    // to emit nothing.
    explicit MeshSilhouetteDual(const CompactMesh& mesh) : m_mesh(mesh)
    {
        const int32_t n = mesh.getNumVertices();
        const float* p = mesh.getVerticesRaw();
        const float* nrm = mesh.getNormalsRaw();
        if (n <= 0 || !p || !nrm)
            return;
        m_planes.resize(4 * static_cast<size_t>(n));
        for (size_t v = 0; v < static_cast<size_t>(n); ++v) {
            const float* pv = p + 3 * v;
            const float* nv = nrm + 3 * v;
            float* plane = &m_planes[4 * v];
            plane[0] = nv[0];
            plane[1] = nv[1];
            plane[2] = nv[2];
            // A vertex at (0, 0, 2) with normal (0, 0, 1) gets the plane (0, 0, 1, -2). An eye at
            // (0, 0, 5) then evaluates to 5 - 2 = 3, a positive value on the normal's side.
            plane[3] = -(pv[0] * nv[0] + pv[1] * nv[1] + pv[2] * nv[2]);
        }
    }
    virtual ~MeshSilhouetteDual() = default;

    bool hasPlanes() const { return !m_planes.empty(); }
    float value(int32_t v, const float* e) const
    {
        const float* plane = &m_planes[4 * static_cast<size_t>(v)];
        return plane[0] * e[0] + plane[1] * e[1] + plane[2] * e[2] + plane[3] * e[3];
    }

private:
    [[maybe_unused]] const CompactMesh& m_mesh;
    std::vector<float> m_planes;
};

// Refers to the mesh without copying it, so the mesh must outlive this object. The pointer members
// are borrowed, and null switches off what they serve.
class MeshSilhouetteImpl : public kr::ImplBase {
public:
    MeshSilhouetteImpl(const CompactMesh& mesh, float tolerance) : m_mesh(mesh), m_dual(mesh), m_tolerance(tolerance)
    {
    }
    ~MeshSilhouetteImpl() override = default;

    void compute(const float* e);
    kr::Reference<CompactMesh> result() const;

    std::vector<float> m_points;  // three floats a point, two points a segment
    // Set only while an OnMesh call runs.
    std::deque<MeshCoord>* m_coords = nullptr;
    const CompactMesh& m_mesh;
    MeshSilhouetteDual m_dual;
    // Compared with the raw plane value, so the normals' length, and for a direction its length
    // too, scales what counts as zero.
    float m_tolerance;
    const MeshAdjTris* m_adjacency = nullptr;
    kr::list<int32_t>* m_zeroTriangles = nullptr;

private:
    // A place on triangle tri: weights per corner and its point.
    struct SilhouettePlace {
        std::array<double, 3> w;
        std::array<float, 3> p;
    };
    void emit(int32_t tri, const SilhouettePlace& a, const SilhouettePlace& b);
    // The limits themselves count as zero: with tolerance 0.5, the value 0.5 gives 0 and 0.75
    // gives 1.
    int32_t sign(float value) const { return value > m_tolerance ? 1 : (value < -m_tolerance ? -1 : 0); }
};

// Points and coordinates are appended in the same order, so entry i of m_coords describes point i
// of m_points.
void MeshSilhouetteImpl::emit(int32_t tri, const SilhouettePlace& a, const SilhouettePlace& b)
{
    m_points.insert(m_points.end(), a.p.begin(), a.p.end());
    m_points.insert(m_points.end(), b.p.begin(), b.p.end());
    if (m_coords) {
        m_coords->push_back(MeshCoord(tri, a.w[0], a.w[1], a.w[2]));
        m_coords->push_back(MeshCoord(tri, b.w[0], b.w[1], b.w[2]));
    }
}

void MeshSilhouetteImpl::compute(const float* e)
{
    // Cleared ahead of the early return, so a mesh without planes yields an empty result and not
    // the previous one.
    m_points.clear();
    if (m_coords)
        m_coords->clear();
    if (!m_dual.hasPlanes())
        return;
    const int32_t numTris = m_mesh.getNumTriangles();
    const int32_t* tris = m_mesh.getTrianglesRaw();
    const float* pos = m_mesh.getVerticesRaw();
    // Used only for triangles with exactly two zero corners and their neighbours; such a triangle
    // has a single zero edge, so one bit per triangle is enough.
    BitVector visited(numTris);

    for (int32_t t = 0; t < numTris; ++t) {
        const int32_t* v = tris + 3 * static_cast<size_t>(t);
        float f[3];
        int32_t s[3];
        SilhouettePlace corner[3];
        for (int32_t i = 0; i < 3; ++i) {
            f[i] = m_dual.value(v[i], e);
            s[i] = sign(f[i]);
            corner[i].w = {0.0, 0.0, 0.0};
            corner[i].w[static_cast<size_t>(i)] = 1.0;
            const float* p = pos + 3 * static_cast<size_t>(v[i]);
            corner[i].p = {p[0], p[1], p[2]};
        }
        // The zero point on the edge from corner a to corner b.
        auto zeroPoint = [&](int32_t a, int32_t b) {
            // Linear interpolation: with f[a] = 3 and f[b] = -1, u is -1 / -4 = 0.25, and 0.25 * 3
            // + 0.75 * -1 is 0. The callers pass corners of opposite sign, so the divisor is not
            // zero.
            const float u = f[b] / (f[b] - f[a]);
            SilhouettePlace x;
            x.w = {0.0, 0.0, 0.0};
            x.w[static_cast<size_t>(a)] = u;
            x.w[static_cast<size_t>(b)] = 1.0f - u;
            for (size_t k = 0; k < 3; ++k)
                x.p[k] = u * corner[a].p[k] + (1.0f - u) * corner[b].p[k];
            return x;
        };
        int32_t crossings = 0;
        int32_t crossing = -1;
        for (int32_t i = 0; i < 3; ++i) {
            // The product is -1 only for strictly opposite signs, so an edge ending in a zero
            // corner is no crossing. Three signs cannot alternate all the way round, which limits
            // crossings to 0, 1 or 2.
            if (s[i] * s[(i + 1) % 3] == -1) {
                ++crossings;
                crossing = i;
            }
        }

        if (crossings == 0) {
            // A single zero corner with the other two on one side only touches the silhouette, so
            // it emits nothing.
            const int32_t zeros = (s[0] == 0) + (s[1] == 0) + (s[2] == 0);
            if (zeros == 3) {
                if (m_zeroTriangles) {
                    // Appended without clearing, so the list gathers triangles over several
                    // compute calls unless the caller empties it.
                    m_zeroTriangles->push_back(t);
                } else {
                    emit(t, corner[0], corner[1]);
                    emit(t, corner[1], corner[2]);
                    emit(t, corner[2], corner[0]);
                }
            } else if (zeros == 2) {
                // k is the one corner off the silhouette, and i to i1 is the zero edge: signs 0 1
                // 0 give k = 1, i = 2, i1 = 0.
                const int32_t k = s[0] != 0 ? 0 : (s[1] != 0 ? 1 : 2);
                const int32_t i = (k + 1) % 3;
                const int32_t i1 = (k + 2) % 3;
                if (visited.isBitSet(t))
                    continue;
                visited.setBit(t);
                if (m_adjacency) {
                    int other = -1;
                    int j = -1;
                    // With no triangle across the edge there is no second side to compare, so the
                    // edge is left out.
                    if (!getSharedEdgeAdjacentTriangle(t, i, m_mesh.getTriangles(), *m_adjacency, other, j))
                        continue;
                    if (visited.isBitSet(other))
                        continue;
                    // Marks the partner too, or the same edge would be emitted again when the loop
                    // reaches it.
                    visited.setBit(other);
                    // The shared edge runs from corner j to j + 1 of the other triangle, which
                    // leaves j + 2 as the corner off the edge.
                    const int32_t opposite = tris[3 * static_cast<size_t>(other) + static_cast<size_t>((j + 2) % 3)];
                    const int32_t so = sign(m_dual.value(opposite, e));
                    // The edge counts only when the surface changes side across it. A zero here
                    // means the partner lies wholly on the silhouette, and the three-zero case
                    // handles it.
                    if (so == 0 || so == s[k])
                        continue;
                }
                // In a counter-clockwise triangle, walking from i to i1 has corner k on the left,
                // so the direction is chosen to put the positive side there.
                if (s[k] == 1)
                    emit(t, corner[i], corner[i1]);
                else
                    emit(t, corner[i1], corner[i]);
            }
        } else if (crossings == 1) {
            // A single crossing means the third corner is zero, so the segment joins the crossing
            // point to that corner.
            const int32_t i = crossing;
            const int32_t third = (i + 2) % 3;
            const SilhouettePlace x = zeroPoint(i, (i + 1) % 3);
            if (s[i] == 1)
                emit(t, x, corner[third]);
            else
                emit(t, corner[third], x);
        } else {
            // o is the corner whose sign differs from the other two: signs 1 1 -1 give o = 2, a =
            // 0, b = 1. Both crossings lie on the edges that meet at o.
            const int32_t o = s[0] == s[1] ? 2 : (s[0] == s[2] ? 1 : 0);
            const int32_t a = (o + 1) % 3;
            const int32_t b = (o + 2) % 3;
            const SilhouettePlace xa = zeroPoint(o, a);
            const SilhouettePlace xb = zeroPoint(b, o);
            if (s[o] == 1)
                emit(t, xa, xb);
            else
                emit(t, xb, xa);
        }
    }
}

// Consecutive points pair up into strips, so four points give the strips 0 1 and 2 3, and segments
// share no vertices. Without segments the mesh is empty, not null.
kr::Reference<CompactMesh> MeshSilhouetteImpl::result() const
{
    kr::Reference<CompactMesh> mesh(new CompactMesh());
    const int32_t numPoints = static_cast<int32_t>(m_points.size() / 3);
    if (numPoints == 0)
        return mesh;
    mesh->resizeVertexArray(numPoints);
    std::copy(m_points.begin(), m_points.end(), mesh->getVerticesRaw());
    mesh->resizeLineStripArrays(numPoints, numPoints / 2);
    for (int32_t i = 0; i < numPoints; ++i)
        mesh->getLineStripPoints()[i] = i;
    for (int32_t j = 0; j < numPoints / 2; ++j)
        mesh->getLineStripLengths()[j] = 2;
    mesh->getLineStrips().clearStartsAndOffsets();
    return mesh;
}

MeshSilhouette::MeshSilhouette(const CompactMesh& mesh, float tolerance)
    : m_impl(new MeshSilhouetteImpl(mesh, tolerance)), m_owned(true)
{
}

// Options set through the copy also act on the original, because both use one implementation.
MeshSilhouette::MeshSilhouette(const MeshSilhouette& other) : m_impl(other.m_impl), m_owned(false) {}

MeshSilhouette::~MeshSilhouette()
{
    if (m_owned)
        delete m_impl;
}

void MeshSilhouette::setZeroCrossingTriangleList(kr::list<int32_t>* triangles)
{
    m_impl->m_zeroTriangles = triangles;
}

void MeshSilhouette::setAdjacentTrianglesForDuplicateEdgeDetection(const MeshAdjTris& adjacency)
{
    m_impl->m_adjacency = &adjacency;
}

kr::Reference<CompactMesh> MeshSilhouette::computePersp(const krLinear::PointFlt& eye)
{
    const float e[4] = {eye[0], eye[1], eye[2], 1.0f};
    m_impl->compute(e);
    return m_impl->result();
}

kr::Reference<CompactMesh> MeshSilhouette::computeOrtho(const krLinear::VectorFlt& direction)
{
    // The fourth component 0 drops the plane offset, leaving the dot product of normal and
    // direction, whatever the vertex's position.
    const float e[4] = {direction[0], direction[1], direction[2], 0.0f};
    m_impl->compute(e);
    return m_impl->result();
}

void MeshSilhouette::computePerspOnMesh(const krLinear::PointFlt& eye, std::deque<MeshCoord>& coords)
{
    const float e[4] = {eye[0], eye[1], eye[2], 1.0f};
    m_impl->m_coords = &coords;
    m_impl->compute(e);
    // Reset so that a later compute call does not write into a container the caller may have
    // destroyed.
    m_impl->m_coords = nullptr;
}

void MeshSilhouette::computeOrthoOnMesh(const krLinear::VectorFlt& direction, std::deque<MeshCoord>& coords)
{
    const float e[4] = {direction[0], direction[1], direction[2], 0.0f};
    m_impl->m_coords = &coords;
    m_impl->compute(e);
    m_impl->m_coords = nullptr;
}

}  // namespace krGeom
