/*
 * Builds a closed shell from a triangle mesh by working on a topological copy of it, so the input
 * itself is never written. The copy is extracted, offset vertices and reversed triangles are
 * added, walls are put along the boundary loops, and offset vertices that came out badly are then
 * taken away by flipping edges until three remain and deleting the vertex. The merge that follows
 * writes the topology back into the compact copy and yields the index maps. The open variant
 * builds the same shell first and then deletes what touches an input vertex. Vertex handles in the
 * implementation object belong to one run and mean nothing once its topology is deleted.
 */
#include "GeometryAlgorithms/MeshCore/MeshOffset.h"

#include <deque>
#include <vector>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Set.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshClosestPoint.h"
#include "GeometryAlgorithms/MeshCore/MeshConvertRep.h"
#include "GeometryAlgorithms/MeshCore/MeshDeleteSelected.h"
#include "GeometryAlgorithms/MeshCore/MeshEdgeSwap.h"
#include "GeometryAlgorithms/MeshCore/MeshNormals.h"
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryAlgorithms/MeshCore/MeshTwin.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/TopoMesh.h"

namespace krGeom {

namespace {

krLinear::Normal offsetFaceNormal(TopoMeshEdge e)
{
    return triNormal(e.firstVertex().point(), e.next().firstVertex().point(), e.prev().firstVertex().point());
}

// Face normals weighted by the fold across each edge at the vertex, so a
// crease counts and a flat region falls back to the first face's normal.
krLinear::Normal offsetVertexNormal(TopoMeshVertex v)
{
    krLinear::Vector sum(0.0, 0.0, 0.0);
    krLinear::Normal fallback;
    bool haveFallback = false;
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
        const TopoMeshEdge e = it.edge();
        const krLinear::Normal na = offsetFaceNormal(e);
        if (!haveFallback) {
            fallback = na;
            haveFallback = true;
        }
        // A boundary edge has a face on one side only, so there is no fold to measure.
        if (!e.twin())
            continue;
        const krLinear::Normal nb = offsetFaceNormal(e.twin());
        const double a = krLinear::angle(na, nb);
        // The weight is the fold angle: a right-angled edge adds both normals times about 1.57, a
        // flat edge adds nothing. Splitting a flat face into more triangles therefore does not
        // pull the result towards it.
        sum = sum + a * na + a * nb;
    }
    // In a flat region every weight is near zero and the sum has no usable direction, so it must
    // not be normalised.
    if (sum.length() < krLinear::epsilonTol)
        return fallback;
    return krLinear::Normal(sum);
}

}  // namespace

// State of one shell run. The references are borrowed; topo points into modify and goes with it,
// and the arrays indexed by input vertex number tie each vertex to its offset copy.
class MeshOffsetImpl : public kr::ImplBase {
public:
    MeshOffsetImpl(const CompactMesh& mesh, const Octree& octree, const MeshBoundaries& boundaries,
                   const MeshAdjTris& adjacency, double distance)
        : input(mesh),
          octree(octree),
          boundaries(boundaries),
          adjacency(adjacency),
          topo(nullptr),
          modify(nullptr),
          distance(distance)
    {
        normals.resize(3 * mesh.getNumVertices());
    }

    CompactMesh* calculate(bool computeNormals, Array<int32_t>* vertexMap, Array<int32_t>* offsetMap);

    const CompactMesh& input;
    const Octree& octree;
    const MeshBoundaries& boundaries;
    const MeshAdjTris& adjacency;
    TopoMesh* topo;
    MeshModifyRep* modify;
    double distance;
    // Three floats for each input vertex, the direction its copy was moved against. The
    // turned-over test needs them after the shell has been changed.
    Array<float> normals;
    // Input vertices on a boundary loop. A triangle at an offset vertex that contains one of them
    // belongs to a wall.
    kr::set<TopoMeshVertex> boundaryVertices;
    Array<TopoMeshVertex> baseVertices;
    Array<TopoMeshVertex> offsetVertices;
    // 1 while the offset copy exists in topo. The handle of a removed copy must not be looked up,
    // so this is tested first.
    Array<uint8_t> offsetPresent;

private:
    void buildShell();
    int32_t removeBadOffsets();
    bool isTurnedOver(TopoMeshVertex v, const krLinear::Normal& n) const;
    bool removeOffsetVertex(TopoMeshVertex v);
};

// Adds offset vertices, offset triangles and walls to topo. The normals are taken in the first
// loop, before any new triangle exists, so each fan walk sees the input surface alone.
void MeshOffsetImpl::buildShell()
{
    const int32_t n = input.getNumVertices();
    const float* pos = input.getVerticesRaw();
    offsetVertices.resize(n);
    offsetPresent.resize(n);
    for (int32_t i = 0; i < n; ++i) {
        const krLinear::Normal nrm = offsetVertexNormal(baseVertices[i]);
        for (int k = 0; k < 3; ++k)
            normals[3 * i + k] = float(nrm[k]);
        const krLinear::Point p(pos[3 * size_t(i)], pos[3 * size_t(i) + 1], pos[3 * size_t(i) + 2]);
        // A positive distance moves the copy to the back of the surface, a negative one to the
        // front.
        offsetVertices[i] = topo->allocVertex(p - distance * nrm);
        offsetPresent[i] = 1;
    }
    const int32_t* tris = input.getTrianglesRaw();
    for (int32_t t = 0; t < input.getNumTriangles(); ++t) {
        const int32_t* c = tris + 3 * size_t(t);
        // Corners in reverse order make the copied surface face away from the input surface.
        topo->allocTriangle(offsetVertices[c[2]], offsetVertices[c[1]], offsetVertices[c[0]]);
    }
    for (int32_t loop = 0; loop < boundaries.size(); ++loop) {
        const int32_t* u = boundaries.getStart(loop);
        const int32_t len = boundaries.getLength(loop);
        for (int32_t k = 0; k < len; ++k) {
            const int32_t a = u[k];
            const int32_t b = u[(k + 1) % len];
            boundaryVertices.insert(baseVertices[a]);
            // For a loop step from a to b the wall runs b to a along the input and a to b along
            // the offset side. That is opposite to an input triangle running a to b and to its
            // reversed copy, which is what lets the edges pair up.
            topo->allocTriangle(baseVertices[b], baseVertices[a], offsetVertices[a]);
            topo->allocTriangle(offsetVertices[a], offsetVertices[b], baseVertices[b]);
        }
    }
    // Pairs the half-edges once all triangles are in place; the fan walks and flips that follow
    // depend on these twins.
    meshTwin(*topo);
}

// True when a triangle at v faces along n. Offset triangles are wound in reverse, so a good one
// has a normal against n and a negative dot product. Wall triangles stand across the surface and
// would give a meaningless sign, so they are passed over.
bool MeshOffsetImpl::isTurnedOver(TopoMeshVertex v, const krLinear::Normal& n) const
{
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
        const TopoMeshEdge e = it.edge();
        const TopoMeshVertex c[3] = {e.firstVertex(), e.next().firstVertex(), e.prev().firstVertex()};
        bool touchesBoundary = false;
        for (const TopoMeshVertex& x : c)
            touchesBoundary = touchesBoundary || boundaryVertices.find(x) != boundaryVertices.end();
        if (touchesBoundary)
            continue;
        if (krLinear::dot(triNormal(c[0].point(), c[1].point(), c[2].point()), n) > 0.0)
            return true;
    }
    return false;
}

// Flips edges out of the fan of v until three are left, then deletes v so that one triangle fills
// the gap. With six edges that takes three successful flips. Returns false when the fan cannot be
// brought down to three; v then stays, and so do the flips already made.
bool MeshOffsetImpl::removeOffsetVertex(TopoMeshVertex v)
{
    int n = v.valence();
    // Flipping an edge at v takes it out of v's fan but leaves the others,
    // so the fan is read once up front.
    std::vector<TopoMeshEdge> fan;
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        fan.push_back(it.edge());
    std::deque<TopoMeshEdge> queue;
    kr::set<TopoMeshEdge> swapped;
    for (TopoMeshEdge e : fan) {
        if (n <= 3)
            break;
        if (e.twin() && topo->swapEdge(e)) {
            queue.push_back(e);
            swapped.insert(e);
            --n;
        }
    }
    if (n > 3)
        return false;
    // The record in modify is updated while v still exists in the topology.
    modify->removeVertex(v);
    topo->deleteVertex(v);
    while (!queue.empty()) {
        const TopoMeshEdge e = queue.front();
        queue.pop_front();
        const TopoMeshEdge t = e.twin();
        if (!t)
            continue;
        bool veto = false;
        // With v gone, the flipped edges are tried again for better angles. The swapper raises the
        // veto when a flip would not help.
        MeshEdgeSwapper::minimizeOppositeAngleSum(e, veto);
        if (veto || !topo->swapEdge(e))
            continue;
        // A flip changes the angles opposite the four surrounding edges. Those found among the
        // edges flipped above are queued again; other edges of the shell are left alone.
        for (TopoMeshEdge b : {e.next(), e.prev(), t.next(), t.prev()})
            if (swapped.find(b) != swapped.end())
                queue.push_back(b);
    }
    return true;
}

int32_t MeshOffsetImpl::removeBadOffsets()
{
    const int32_t n = input.getNumVertices();
    // Compared as squares. With distance 2 the limit is just below 4: a copy 2 away from its own
    // source stays, one that is 1.5 away from some other input vertex gives 2.25 and is tried for
    // removal. The small allowance keeps rounding from condemning every copy.
    const double limit = distance * distance - krLinear::epsilonTol;
    std::vector<uint8_t> pending(size_t(n), 1);
    int32_t removed = 0;
    for (int32_t j = 0; j < n; ++j) {
        if (meshClosestVertex2(input, octree, offsetVertices[j].point()) >= limit)
            continue;
        if (removeOffsetVertex(offsetVertices[j])) {
            offsetPresent[j] = 0;
            pending[size_t(j)] = 0;
            ++removed;
        }
    }
    // The sweeps for turned-over triangles run only after a removal for closeness.
    if (removed == 0)
        return 0;
    // Each removal changes the triangles of its neighbours and may turn one over, so sweeps repeat
    // until one removes nothing. Pending is cleared before the attempt, which gives a vertex one
    // try here and guarantees an end.
    for (int32_t sweep = 1; sweep > 0;) {
        sweep = 0;
        for (int32_t j = 0; j < n; ++j) {
            if (!pending[size_t(j)])
                continue;
            const krLinear::Normal nrm(normals[3 * j], normals[3 * j + 1], normals[3 * j + 2]);
            if (!isTurnedOver(offsetVertices[j], nrm))
                continue;
            pending[size_t(j)] = 0;
            if (removeOffsetVertex(offsetVertices[j])) {
                offsetPresent[j] = 0;
                ++removed;
                ++sweep;
            }
        }
    }
    return removed;
}

// One complete run from extraction to merge. The maps are optional, and the caller owns the
// returned mesh.
CompactMesh* MeshOffsetImpl::calculate(bool computeNormals, Array<int32_t>* vertexMap, Array<int32_t>* offsetMap)
{
    auto* copy = new CompactMesh;
    *copy = input;
    copy->clearSelection();
    BitVector allTriangles(input.getNumTriangles());
    BitVector allVertices(input.getNumVertices());
    allTriangles.setAllBits();
    allVertices.setAllBits();
    // Every triangle and vertex is selected, so the whole copy is extracted and each input vertex
    // has a handle in topo.
    modify = new MeshModifyRep(*copy, allTriangles, allVertices, adjacency);
    topo = &modify->extract();
    const int32_t n = input.getNumVertices();
    baseVertices.resize(n);
    for (int32_t i = 0; i < n; ++i)
        baseVertices[i] = modify->getTopoMeshVertex(i);
    boundaryVertices.clear();

    buildShell();
    removeBadOffsets();

    Array<int32_t> map;
    TopoVertexIndexTable indices(-1);
    // The merge renumbers vertices, so the place of an offset vertex can be found only through the
    // table it fills.
    modify->merge(map, offsetMap ? &indices : nullptr);
    if (offsetMap) {
        offsetMap->resize(n);
        for (int32_t i = 0; i < n; ++i) {
            const TopoVertexIndexTable::Entry* e =
                offsetPresent[i] ? MeshModifyRep::lookup(indices, offsetVertices[i]) : nullptr;
            (*offsetMap)[i] = e && e != indices.end() ? e->value : -1;
        }
    }
    if (vertexMap)
        vertexMap->swap(map);
    if (computeNormals)
        meshComputeNormals(*copy);
    delete modify;
    modify = nullptr;
    topo = nullptr;
    boundaryVertices.clear();
    return copy;
}

MeshOffset::MeshOffset(const CompactMesh& mesh, const Octree& octree, const MeshBoundaries& boundaries,
                       const MeshAdjTris& adjacency, double distance)
    : m_impl(new MeshOffsetImpl(mesh, octree, boundaries, adjacency, distance)), m_owned(true)
{
}

MeshOffset::~MeshOffset()
{
    if (m_owned)
        delete m_impl;
}

CompactMesh* MeshOffset::calculate(bool closed)
{
    if (closed)
        return m_impl->calculate(true, nullptr, nullptr);
    // Normals are skipped in this run because the deletion below changes the mesh; they are
    // computed at the end instead.
    Array<int32_t> map;
    CompactMesh* result = m_impl->calculate(false, &map, nullptr);
    // The input surface and the walls go with every triangle that touches
    // an input vertex; offset vertices stay, offset triangles still use them.
    MeshAdjTris adj;
    // The adjacency must describe the merged shell, not the input mesh given to the constructor.
    meshAdjTris(*result, adj);
    result->clearSelection();
    BitVector& vertices = result->getSelectedVertices();
    vertices.resize(result->getNumVertices());
    // The map starts with the input vertices, so its first entries tell where they went. A
    // negative entry has no vertex in the result.
    for (int32_t i = 0; i < m_impl->input.getNumVertices() && i < map.size(); ++i)
        if (map[i] >= 0 && map[i] < result->getNumVertices())
            vertices.setBit(map[i]);
    MeshSelect select(*result, adj);
    select.selectAllTrianglesFromVertices();
    select.selectVerticesFromTriangles();
    MeshDeleteSelected deletion(*result);
    deletion();
    meshComputeNormals(*result);
    return result;
}

CompactMesh* MeshOffset::calculate(Array<int32_t>& vertexMap, Array<int32_t>& offsetMap)
{
    return m_impl->calculate(true, &vertexMap, &offsetMap);
}

}  // namespace krGeom
