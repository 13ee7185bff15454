/*
 * Turns chosen triangles of an indexed mesh into a half-edge mesh for editing and writes the
 * edited result back. extract() builds the half-edge mesh and the tables that pair old indices
 * with its vertices and faces; the modifying variant adds the reverse table and finds the vertices
 * lying wholly inside the chosen region. merge() needs those tables, so it comes after extract():
 * it appends the edited faces and the vertices without an index, then has the chosen originals
 * deleted and works out where the old indices went. The function at the end converts a whole
 * half-edge mesh and keeps no tables.
 */
#include "GeometryAlgorithms/MeshCore/MeshConvertRep.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshDeleteSelected.h"
#include "GeometryAlgorithms/MeshCore/MeshTwin.h"
#include "GeometryAlgorithms/MeshCore/PointerFlatMap.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

double convertSeconds(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// An index past the end of the set counts as not chosen, so a set shorter than the mesh is
// allowed.
bool convertBit(const BitVector& set, int32_t i) { return i < set.size() && set.isBitSet(i); }

// The first three corners of a face, from its first half-edge round.
void faceCorners(TopoMeshFace face, TopoMeshVertex out[3])
{
    TopoMeshEdge e = face.firstEdge();
    for (int k = 0; k < 3; ++k) {
        out[k] = e.firstVertex();
        e = e.next();
    }
}

// One half-edge with the mesh indices it runs between; edge points at the record inside the
// half-edge mesh, so a change made through it takes effect there.
struct ConvertEdge {
    int32_t from, to;
    TopoMeshEdgeData* edge;
};

// An edge that more than two faces use, or two faces the same way, stays
// open on every face: one pairing among them would make the vertex fans
// inconsistent.
void splitOverUsedEdges(std::vector<ConvertEdge>& edges)
{
    std::sort(edges.begin(), edges.end(), [](const ConvertEdge& a, const ConvertEdge& b) {
        const int32_t alo = std::min(a.from, a.to), blo = std::min(b.from, b.to);
        const int32_t ahi = std::max(a.from, a.to), bhi = std::max(b.from, b.to);
        return alo != blo ? alo < blo : ahi < bhi;
    });
    for (size_t i = 0; i < edges.size();) {
        const int32_t lo = std::min(edges[i].from, edges[i].to), hi = std::max(edges[i].from, edges[i].to);
        size_t j = i;
        int32_t up = 0;
        while (j < edges.size() && std::min(edges[j].from, edges[j].to) == lo &&
               std::max(edges[j].from, edges[j].to) == hi)
            up += edges[j++].from == lo ? 1 : 0;
        // up counts the uses running from the lower index to the higher. 3-7 and 7-3 give two uses
        // with up 1 and are left alone; 3-7 twice gives up 2, and both lose their twin. A single
        // use is simply a border.
        const bool sound = j - i == 1 || (j - i == 2 && up == 1);
        if (!sound)
            for (size_t k = i; k < j; ++k)
                edges[k].edge->twin = nullptr;
        i = j;
    }
}

}  // namespace

// Holds the state of one conversion. The mesh and the adjacency are referenced and must outlive
// it; the half-edge mesh lives here, so the reference extract() returns dies with this object.
class MeshConvertRep::ConvertImpl {
public:
    ConvertImpl(const CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices,
                const MeshAdjTris& adjacency)
        : mesh(mesh), triangles(triangles), vertices(vertices), adjacency(adjacency), vertexTable(TopoMeshVertex()),
          faceTable(TopoMeshFace())
    {
    }
    // Virtual because MeshConvertRep deletes a ModifyImpl through a pointer to this class.
    virtual ~ConvertImpl() = default;

    virtual TopoMesh& extract()
    {
        const auto started = std::chrono::steady_clock::now();
        const int32_t numVerts = mesh.getNumVertices();
        const float* pos = mesh.getVerticesRaw();
        vertexTable.clear();
        vertexTable.reserve(vertices.numSet());
        // By number as well, so that corners are found without bisection.
        std::vector<TopoMeshVertexData*> byNumber(size_t(std::max(numVerts, 0)), nullptr);
        for (int32_t i = 0; i < numVerts; ++i) {
            if (!convertBit(vertices, i))
                continue;
            const float* p = pos + 3 * size_t(i);
            const TopoMeshVertex v = topo.allocVertex(krLinear::Point(double(p[0]), double(p[1]), double(p[2])));
            vertexTable.append(i, v);
            byNumber[size_t(i)] = v.data();
        }
        vertexTable.sort();
        const int32_t numTris = mesh.getNumTriangles();
        const int32_t* tris = mesh.getTrianglesRaw();
        faceTable.clear();
        faceTable.reserve(triangles.numSet());
        // One corner list for all faces: a list per triangle would be
        // allocated and freed a hundred thousand times.
        kr::vector<TopoMeshVertex> c(3);
        std::vector<ConvertEdge> edges;
        edges.reserve(3 * size_t(std::max(triangles.numSet(), 0)));
        for (int32_t t = 0; t < numTris; ++t) {
            if (!convertBit(triangles, t))
                continue;
            const int32_t* corner = tris + 3 * size_t(t);
            bool complete = true;
            for (int k = 0; k < 3 && complete; ++k) {
                const int32_t i = corner[k];
                c[k] = i >= 0 && i < numVerts ? byNumber[size_t(i)] : nullptr;
                complete = bool(c[k]);
            }
            // A corner that was not converted would hand a null vertex to
            // the face, and a corner named twice has no half-edge loop:
            // such a triangle stays out.
            if (!complete || corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
                continue;
            const TopoMeshFace f = topo.allocFace(c);
            faceTable.append(t, f);
            // Pairs the half-edges with the corners by position, which relies on the face's loop
            // starting at c[0] and running in corner order.
            TopoMeshEdge e = f.firstEdge();
            for (int k = 0; k < 3; ++k, e = e.next())
                edges.push_back({corner[k], corner[(k + 1) % 3], e.data()});
        }
        faceTable.sort();
        splitOverUsedEdges(edges);
        meshTwin(topo);
        debugChannel().print("MeshConvertRep::extract: %f s\n", convertSeconds(started));
        return topo;
    }

    const CompactMesh& mesh;
    // Copies, because a caller may pass the mesh's own selections, and merge() resizes those
    // before it reads these.
    BitVector triangles;
    BitVector vertices;
    const MeshAdjTris& adjacency;
    MeshVertexTable vertexTable;
    MeshFaceTable faceTable;
    TopoMesh topo;
};

// Adds what writing back needs: indexTable is vertexTable turned round, from vertex to index, and
// writable is the same mesh that the base sees as const.
class MeshModifyRep::ModifyImpl : public MeshConvertRep::ConvertImpl {
public:
    ModifyImpl(CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices, const MeshAdjTris& adjacency)
        : ConvertImpl(mesh, triangles, vertices, adjacency), writable(mesh), indexTable(-1)
    {
    }

    TopoMesh& extract() override
    {
        const auto started = std::chrono::steady_clock::now();
        ConvertImpl::extract();
        indexTable.clear();
        indexTable.reserve(vertexTable.size());
        for (const auto& e : vertexTable)
            indexTable.append(e.value, e.key);
        indexTable.sort();
        const int32_t numVerts = mesh.getNumVertices();
        interior.resize(numVerts);
        for (int32_t i = 0; i < numVerts; ++i) {
            if (!convertBit(vertices, i))
                continue;
            const int32_t n = adjacency.numTris(i);
            const int32_t* around = adjacency.triIndices(i);
            // Interior means that every triangle around the vertex was chosen, so no remaining
            // triangle refers to it. With five of six chosen it is a border vertex and must keep
            // its index for the sixth. A vertex without triangles passes as interior.
            bool all = true;
            for (int32_t k = 0; k < n && all; ++k)
                all = convertBit(triangles, around[k]);
            if (all)
                interior.setBit(i);
        }
        debugChannel().print("MeshModifyRep::extract: %f s\n", convertSeconds(started));
        return topo;
    }

    // To be called for a vertex that leaves the half-edge mesh: merge() reads the point of every
    // border vertex still in indexTable. A vertex not in the table is ignored, so a second call
    // does nothing.
    void removeVertex(TopoMeshVertex vertex)
    {
        const TopoVertexIndexTable::Entry* e = indexTable.find(vertex);
        if (e == indexTable.end())
            return;
        // Taken out before the erase, as e points into the table.
        const int32_t i = e->value;
        if (i < interior.size())
            interior.clearBit(i);
        indexTable.erase(vertex);
        vertexTable.erase(i);
    }

    void merge(Array<int32_t>* vertexMap, TopoVertexIndexTable* indices);

    CompactMesh& writable;
    TopoVertexIndexTable indexTable;
    BitVector interior;
};

// Appends first and deletes last, so old data stays readable and old indices stay valid until the
// deletion. With 200 triangles, 30 of them chosen, and 34 edited faces, the array grows to 234 and
// the deletion takes it to 204. vertexMap receives, for each index before the deletion, appended
// ones included, the final index or -1; indices receives the final index of each vertex in the
// table.
void MeshModifyRep::ModifyImpl::merge(Array<int32_t>* vertexMap, TopoVertexIndexTable* indices)
{
    const auto started = std::chrono::steady_clock::now();
    // Where each half-edge vertex came from, before the merge renumbers.
    TopoVertexIndexTable oldIndex(indexTable);
    oldIndex.compact();

    // Interior vertices are appended anew: they leave both tables, in one
    // pass over each (the tables hold the same pairs both ways).
    const int32_t numVerts = writable.getNumVertices();
    const int32_t interiorEnd = std::min(interior.size(), numVerts);
    PointerFlatMap<TopoMeshVertexData, bool> leaving(size_t(std::max(interiorEnd, 0)));
    for (auto& e : vertexTable) {
        if (e.key < 0 || e.key >= interiorEnd || !interior.isBitSet(e.key) || !e.value)
            continue;
        leaving.at(e.value.data()) = true;
        vertexTable.eraseEntry(e);
    }
    for (auto& e : indexTable)
        if (e.key && e.value != -1 && leaving.find(e.key.data()))
            indexTable.eraseEntry(e);

    const int32_t numTris = writable.getNumTriangles();
    // Drops the entries erased above; the position loop below reads each remaining entry as a live
    // vertex.
    indexTable.compact();
    indexTable.reserve(topo.numVertices() + numVerts);
    // The vertices that keep an index, by record: the new ones are found
    // without bisecting the table for every vertex of the list.
    PointerFlatMap<TopoMeshVertexData, bool> kept(size_t(indexTable.size()));
    for (const auto& e : indexTable)
        if (e.key)
            kept.at(e.key.data()) = true;
    std::vector<TopoVertexIndexTable::Entry> added;
    // New indices follow the old ones in list order: with 100 vertices the first gets 100, the
    // next 101.
    int32_t nextVertex = numVerts;
    for (TopoMeshVertex v = topo.firstVertex(); v; v = v.nextInMesh())
        if (!kept.find(v.data()))
            added.push_back({v, nextVertex++});
    indexTable.append(added.data(), int32_t(added.size()));
    // Faces are appended in list order.
    int32_t nextTri = numTris;
    for (TopoMeshFace f = topo.firstFace(); f; f = f.nextInMesh())
        ++nextTri;
    indexTable.sort();

    writable.resizeVertexArray(nextVertex);
    float* pos = writable.getVerticesRaw();
    // Covers kept vertices as well as added ones, since an edit may have moved a border vertex.
    // The pointer is fetched after the resize, which can move the array.
    for (const auto& e : indexTable) {
        const krLinear::Point p = e.key.point();
        for (int k = 0; k < 3; ++k)
            pos[3 * size_t(e.value) + k] = float(p[k]);
    }
    // The merge writes positions only; appended vertices would otherwise
    // carry unset texture coordinates into the kept mesh.
    if (float* uvs = writable.getUVsRaw()) {
        for (const auto& e : added) {
            // An interior vertex that was appended anew finds its old slot here and takes the
            // coordinates along; the slot still holds them because nothing has been deleted yet. A
            // vertex the edit created has none and gets zeros.
            const TopoVertexIndexTable::Entry* from = oldIndex.find(e.key);
            float* uv = uvs + 2 * size_t(e.value);
            if (from != oldIndex.end() && from->value >= 0 && from->value < numVerts) {
                uv[0] = uvs[2 * size_t(from->value)];
                uv[1] = uvs[2 * size_t(from->value) + 1];
            } else {
                uv[0] = uv[1] = 0.0f;
            }
        }
    }

    writable.resizeTriangleArray(nextTri);
    int32_t* tris = writable.getTrianglesRaw();
    // Three corners a triangle: hashing beats bisecting the sorted table.
    // The table holds no erased entries since compact(); a repeated key
    // answers as bisection would, with its first entry.
    PointerFlatMap<TopoMeshVertexData, int32_t> cornerIndex(size_t(indexTable.size()));
    for (const auto& e : indexTable) {
        if (!e.key)
            continue;
        // Slots hold the index plus one, so that 0 can mean a fresh slot: index 0 is stored as 1,
        // and the corner loop subtracts the one again.
        int32_t& slot = cornerIndex.at(e.key.data());
        if (slot == 0)
            slot = e.value + 1;
    }
    int32_t t = numTris;
    // t moves on only for a face that was written whole, so the slot of a rejected face is filled
    // by the next one and the surplus at the end is cut off below.
    for (TopoMeshFace f = topo.firstFace(); f && t < nextTri; f = f.nextInMesh()) {
        TopoMeshVertex c[3];
        faceCorners(f, c);
        int32_t* out = tris + 3 * size_t(t);
        bool known = true;
        for (int k = 0; k < 3 && known; ++k) {
            const int32_t* idx = cornerIndex.find(c[k].data());
            known = idx != nullptr;
            out[k] = known ? *idx - 1 : -1;
        }
        // An edit that left a face on a vertex it deleted: the face has no
        // place in the mesh, and an index outside it would break every
        // table built from it.
        if (known)
            ++t;
    }
    if (t < nextTri) {
        nextTri = t;
        writable.resizeTriangleArray(nextTri);
        tris = writable.getTrianglesRaw();
    }

    BitVector& selVerts = writable.getSelectedVertices();
    BitVector& selTris = writable.getSelectedTriangles();
    selVerts.resize(nextVertex);
    selTris.resize(nextTri);
    for (int32_t i = 0; i < vertices.size() && i < nextVertex; ++i)
        if (vertices.isBitSet(i))
            selVerts.setBit(i);
    for (int32_t t = 0; t < triangles.size() && t < nextTri; ++t)
        if (triangles.isBitSet(t))
            selTris.setBit(t);

    MeshDeleteSelected deletion(writable);
    deletion();
    kr::Reference<Remap> deleted = deletion.getVertexMap();
    Array<int32_t> map;
    map.resize(nextVertex);
    if (deleted && deleted->getDomainSize() == nextVertex) {
        for (int32_t i = 0; i < nextVertex; ++i)
            map[i] = (*deleted)(i);
    } else {
        // Nothing was selected to delete: every index stays, and the
        // selections are cleared as a deletion would have.
        for (int32_t i = 0; i < nextVertex; ++i)
            map[i] = i;
        selVerts.resize(0);
        selTris.resize(0);
    }
    // A vertex that was appended anew has lost its old index, so that index is led to the new
    // place. If old 5 was appended as 104 and the deletion moved 104 to 90, map[5] becomes 90. An
    // index whose vertex is no longer in the table stays -1.
    for (const auto& e : oldIndex) {
        const int32_t k = e.value;
        if (k < 0 || k >= nextVertex || map[k] != -1)
            continue;
        const int32_t* now = e.key ? cornerIndex.find(e.key.data()) : nullptr;
        if (now)
            map[k] = map[*now - 1];
    }
    if (indices) {
        *indices = indexTable;
        for (auto& e : *indices)
            e.value = e.value >= 0 && e.value < nextVertex ? map[e.value] : -1;
    }
    // Last, because the swap gives map away and the lines above still read it.
    if (vertexMap)
        vertexMap->swap(map);
    debugChannel().print("MeshModifyRep::merge(): %f s\n", convertSeconds(started));
}

MeshConvertRep::MeshConvertRep(const CompactMesh& mesh, const MeshAdjTris& adjacency)
    : m_impl(new ConvertImpl(mesh, mesh.getSelectedTriangles(), mesh.getSelectedVertices(), adjacency))
{
}

MeshConvertRep::MeshConvertRep(const CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices,
                               const MeshAdjTris& adjacency)
    : m_impl(new ConvertImpl(mesh, triangles, vertices, adjacency))
{
}

// Takes ownership of impl; the derived class hands in its own kind this way.
MeshConvertRep::MeshConvertRep(ConvertImpl* impl) : m_impl(impl) {}

MeshConvertRep::~MeshConvertRep() { delete m_impl; }

TopoMesh& MeshConvertRep::extract() { return m_impl->extract(); }

void MeshConvertRep::copy(const MeshCoord& coord, TopoMeshCoord& out) const
{
    // Only converted triangles are in the table; one that was not chosen, or that extract()
    // skipped, gives a default coordinate. The weights pass unchanged, which relies on the face
    // keeping the corner order of its triangle.
    const MeshFaceTable::Entry* e = m_impl->faceTable.find(coord.triangle);
    if (e == m_impl->faceTable.end()) {
        out = TopoMeshCoord();
        return;
    }
    out = TopoMeshCoord(e->value, coord.w0, coord.w1, coord.w2);
}

TopoMeshCoord MeshConvertRep::copy(const MeshCoord& coord) const
{
    TopoMeshCoord out;
    copy(coord, out);
    return out;
}

TopoMeshVertex MeshConvertRep::getTopoMeshVertex(int32_t index) const
{
    // A null handle comes back for a vertex that was not converted or was removed since.
    const MeshVertexTable::Entry* e = m_impl->vertexTable.find(index);
    return e != m_impl->vertexTable.end() ? e->value : TopoMeshVertex();
}

MeshModifyRep::MeshModifyRep(CompactMesh& mesh, const MeshAdjTris& adjacency)
    : MeshConvertRep(new ModifyImpl(mesh, mesh.getSelectedTriangles(), mesh.getSelectedVertices(), adjacency))
{
}

MeshModifyRep::MeshModifyRep(CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices,
                             const MeshAdjTris& adjacency)
    : MeshConvertRep(new ModifyImpl(mesh, triangles, vertices, adjacency))
{
}

MeshModifyRep::~MeshModifyRep() = default;

// The cast holds because both constructors of this class pass a ModifyImpl to the base.
MeshModifyRep::ModifyImpl& MeshModifyRep::impl() const { return static_cast<ModifyImpl&>(*m_impl); }

TopoMesh& MeshModifyRep::extract() { return impl().extract(); }

void MeshModifyRep::removeVertex(TopoMeshVertex vertex) { impl().removeVertex(vertex); }

void MeshModifyRep::merge() { impl().merge(nullptr, nullptr); }

void MeshModifyRep::merge(Array<int32_t>& vertexMap, TopoVertexIndexTable* indices)
{
    impl().merge(&vertexMap, indices);
}

const TopoVertexIndexTable::Entry* MeshModifyRep::lookup(const TopoVertexIndexTable& table, TopoMeshVertex vertex)
{
    return table.find(vertex);
}

// The caller owns the returned mesh. Vertices and faces are numbered in list order, and a face
// with more than three corners contributes only its first three.
CompactMesh* meshConvertRep(const TopoMesh& topo)
{
    auto* mesh = new CompactMesh(topo.numVertices(), nullptr);
    mesh->resizeTriangleArray(topo.numFaces());
    TopoVertexIndexTable indices(-1);
    indices.reserve(topo.numVertices());
    float* pos = mesh->getVerticesRaw();
    int32_t k = 0;
    for (TopoMeshVertex v = topo.firstVertex(); v; v = v.nextInMesh(), ++k) {
        const krLinear::Point p = v.point();
        for (int a = 0; a < 3; ++a)
            pos[3 * size_t(k) + a] = float(p[a]);
        indices.append(v, k);
    }
    // Sorted before the corner loop, whose find() bisects.
    indices.sort();
    int32_t* tris = mesh->getTrianglesRaw();
    int32_t f = 0;
    for (TopoMeshFace face = topo.firstFace(); face; face = face.nextInMesh(), ++f) {
        TopoMeshVertex c[3];
        faceCorners(face, c);
        for (int a = 0; a < 3; ++a) {
            const TopoVertexIndexTable::Entry* e = indices.find(c[a]);
            tris[3 * size_t(f) + a] = e != indices.end() ? e->value : -1;
        }
    }
    return mesh;
}

}  // namespace krGeom
