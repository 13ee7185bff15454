/*
 * Holds tessellated curves and faces as lists of strips and converts them to and from the indexed
 * compact mesh. The strip lists own their elements through raw pointers, so copying duplicates
 * each strip and clearing deletes it. Conversions from a mesh expand its indices into full
 * vertices, one copy per use, while createCompactFaceData flattens a face into parallel arrays
 * with one record per primitive. Each conversion returns a new object that the caller owns, or
 * null for null input.
 */
#include "Tessellation/TessResults.h"

#include "GeometryDefinitions/CompactMesh.h"

namespace krTess {

// ---- CurveData ----

CurveData::CurveData(const CurveData& other)
{
    // Null entries are copied as null, so a strip keeps its index in the copy.
    lineStrips.reserve(other.lineStrips.size());
    for (const CurveLineStrip* s : other.lineStrips)
        lineStrips.append(s ? new CurveLineStrip(*s) : nullptr);
}

CurveData& CurveData::operator=(const CurveData& other)
{
    if (this != &other) {
        // The copy is made before the old strips are deleted, so an exception while copying leaves
        // this object unchanged. After the swap the local copy holds an empty list and its
        // destructor deletes nothing.
        CurveData copy(other);
        clear();
        lineStrips.swap(copy.lineStrips);
    }
    return *this;
}

CurveData::~CurveData() { clear(); }

void CurveData::clear()
{
    for (CurveLineStrip* s : lineStrips)
        delete s;
    lineStrips.clear();
}

CurveData* CurveData::clone() const { return new CurveData(*this); }

// ---- FaceData ----

namespace {
template <class T>
void resultsDeepCopyStrips(kr::vector<T*>& to, const kr::vector<T*>& from)
{
    to.reserve(from.size());
    for (const T* s : from)
        to.append(s ? new T(*s) : nullptr);
}
template <class T>
void resultsDeleteStrips(kr::vector<T*>& list)
{
    for (T* s : list)
        delete s;
    list.clear();
}
}  // namespace

FaceData::FaceData(const FaceData& other) { copyFrom(other); }

FaceData& FaceData::operator=(const FaceData& other)
{
    if (this != &other) {
        // copyFrom appends to the strip lists, so the old strips must be deleted and the lists
        // emptied first.
        clear();
        copyFrom(other);
    }
    return *this;
}

FaceData::~FaceData() { clear(); }

// Expects empty strip lists, as in the copy constructor or after clear(); the triangles are held
// by value and simply assigned.
void FaceData::copyFrom(const FaceData& other)
{
    triangles = other.triangles;
    resultsDeepCopyStrips(triStrips, other.triStrips);
    resultsDeepCopyStrips(triFans, other.triFans);
    resultsDeepCopyStrips(quadStrips, other.quadStrips);
}

void FaceData::clear()
{
    resultsDeleteStrips(triStrips);
    resultsDeleteStrips(triFans);
    resultsDeleteStrips(quadStrips);
    triangles.clear();
}

// ---- CompactFaceData ----

void CompactFaceData::set(int i, const SurfaceVertex& v)
{
    // The three arrays run in parallel and must already be sized to hold index i; nothing is
    // appended here.
    points[i] = v.point;
    normals[i] = v.normal;
    uvs[i] = v.uv;
}

void CompactFaceData::get(int i, SurfaceVertex& v) const
{
    v.point = points[i];
    v.normal = normals[i];
    v.uv = uvs[i];
}

// ---- conversions ----

krGeom::CompactMesh* createMesh(const CurveData* data)
{
    if (!data)
        return nullptr;
    int total = 0;
    for (const CurveLineStrip* s : data->lineStrips)
        if (s)
            total += s->vertices.size();
    // The limit is on the sum over all strips: one strip with a single vertex gives null, but two
    // such strips give a mesh.
    if (total < 2)
        return nullptr;

    krGeom::CompactMesh* mesh = new krGeom::CompactMesh();
    const int numStrips = data->lineStrips.size();
    mesh->resizeLineStripArrays(total, numStrips);
    mesh->resizeVertexArray(total);
    mesh->allocUVArray();
    // The pointers are fetched only after the arrays have been sized.
    krGeom::MeshVertex* verts = mesh->getVertices();
    krGeom::MeshUV* uvs = mesh->getUVs();
    int32_t* points = mesh->getLineStripPoints();
    int32_t* lengths = mesh->getLineStripLengths();
    int j = 0;
    for (int s = 0; s < numStrips; ++s) {
        const CurveLineStrip* strip = data->lineStrips[s];
        const int n = strip ? strip->vertices.size() : 0;
        // A null strip is written with length 0, which keeps the strip numbering of the input.
        lengths[s] = n;
        for (int k = 0; k < n; ++k, ++j) {
            const CurveVertex& cv = strip->vertices[k];
            verts[j] = cv.point;
            // The curve parameter travels in u and is narrowed to float, so a round trip through
            // createCurveData can lose digits.
            uvs[j].set(float(cv.param), 0.0f);
            // Vertices are not shared between strips, so the index list is just 0, 1, 2 and so on.
            // Strips of 3 and 2 vertices give lengths 3, 2 and points 0 to 4.
            points[j] = j;
        }
    }
    return mesh;
}

CurveData* createCurveData(const krGeom::CompactMesh* mesh)
{
    if (!mesh)
        return nullptr;
    CurveData* data = new CurveData();
    const krGeom::MeshVertex* verts = mesh->getVertices();
    const krGeom::MeshUV* uvs = mesh->getUVs();
    const int32_t* points = mesh->getLineStripPoints();
    const int32_t* lengths = mesh->getLineStripLengths();
    const int numStrips = mesh->getNumLineStrips();
    // Start of the current strip in the shared index list, moved on by each strip's length.
    int at = 0;
    for (int s = 0; s < numStrips; ++s) {
        CurveLineStrip* strip = new CurveLineStrip();
        const int n = lengths[s];
        strip->vertices.reserve(n);
        for (int k = 0; k < n; ++k) {
            const int32_t v = points[at + k];
            // Without UVs the parameter is the vertex's place in its strip, starting again from 0
            // for each strip.
            const double t = uvs ? double(uvs[v].u) : double(k);
            strip->vertices.append(CurveVertex(verts[v].asPointFlt(), t));
        }
        at += n;
        data->lineStrips.append(strip);
    }
    return data;
}

namespace {
// Missing normals or UVs become zeros, so a zero normal in the result can mean that the mesh had
// none.
SurfaceVertex resultsSurfaceVertex(const krGeom::CompactMesh* mesh, int k)
{
    const krGeom::MeshNormal* normals = mesh->getNormals();
    const krGeom::MeshUV* uvs = mesh->getUVs();
    SurfaceVertex v;
    v.point = mesh->getVertices()[k].asPointFlt();
    v.normal = normals ? normals[k].asVectorFlt() : krLinear::VectorFlt(0.0f, 0.0f, 0.0f);
    v.uv = uvs ? krLinear::Point2(double(uvs[k].u), double(uvs[k].v)) : krLinear::Point2(0.0, 0.0);
    return v;
}

template <class Strip>
void resultsAppendSequences(const krGeom::CompactMesh* mesh, int count, const int32_t* points, const int32_t* lengths,
                     kr::vector<Strip*>& out)
{
    int at = 0;
    for (int s = 0; s < count; ++s) {
        Strip* strip = new Strip();
        strip->vertices.reserve(lengths[s]);
        for (int k = 0; k < lengths[s]; ++k)
            strip->vertices.append(resultsSurfaceVertex(mesh, points[at + k]));
        at += lengths[s];
        out.append(strip);
    }
}
}  // namespace

FaceData* createFaceData(const krGeom::CompactMesh* mesh)
{
    if (!mesh)
        return nullptr;
    FaceData* data = new FaceData();
    // Plain triangles are read only when the mesh has no strips or fans. stripMesh leaves the
    // triangles in place beside the strips it adds, so reading both would give the same surface
    // twice.
    if (mesh->getNumTriangles() > 0 && mesh->getNumTriStrips() == 0 && mesh->getNumTriFans() == 0) {
        const krGeom::MeshTriangle* tris = mesh->getTriangles();
        // Shared vertices are repeated: two triangles with a common edge use 4 mesh vertices but
        // become 6 here.
        data->triangles.resize(mesh->getNumTriangles());
        for (int t = 0; t < mesh->getNumTriangles(); ++t)
            for (int c = 0; c < 3; ++c)
                data->triangles[t].vertices[c] = resultsSurfaceVertex(mesh, tris[t].v[c]);
        return data;
    }
    // A mesh without triangles, strips or fans ends up here too and gives an empty FaceData, not
    // null.
    resultsAppendSequences(mesh, mesh->getNumTriStrips(), mesh->getTriStripPoints(), mesh->getTriStripLengths(),
                    data->triStrips);
    resultsAppendSequences(mesh, mesh->getNumTriFans(), mesh->getTriFanPoints(), mesh->getTriFanLengths(), data->triFans);
    return data;
}

namespace {
template <class Strip>
void resultsAppendCompact(CompactFaceData& out, const kr::vector<Strip*>& list, int32_t type, int& b, int& p)
{
    for (const Strip* s : list) {
        const int n = s ? s->vertices.size() : 0;
        // A null strip still takes a record, with count 0, because the caller sized primitives by
        // the list lengths. b and p are references, so the next list continues where this one
        // stopped.
        out.primitives[p++] = SurfaceStripInfo(type, b, n);
        for (int k = 0; k < n; ++k)
            out.set(b++, s->vertices[k]);
    }
}
template <class Strip>
int resultsCountVertices(const kr::vector<Strip*>& list)
{
    int n = 0;
    for (const Strip* s : list)
        if (s)
            n += s->vertices.size();
    return n;
}
}  // namespace

CompactFaceData* createCompactFaceData(const FaceData* data)
{
    if (!data)
        return nullptr;
    CompactFaceData* out = new CompactFaceData();
    const int numPrims =
        data->triangles.size() + data->triStrips.size() + data->triFans.size() + data->quadStrips.size();
    const int numVerts = 3 * data->triangles.size() + resultsCountVertices(data->triStrips) +
                         resultsCountVertices(data->triFans) + resultsCountVertices(data->quadStrips);
    // Everything is written by index below, so these sizes must match exactly what the loops
    // produce.
    out->primitives.resize(numPrims);
    out->points.resize(numVerts);
    out->normals.resize(numVerts);
    out->uvs.resize(numVerts);
    int b = 0;
    int p = 0;
    for (const SurfaceTriangle& t : data->triangles) {
        // Each record holds the kind, the first vertex and the vertex count; kinds are 0 triangle,
        // 1 triangle strip, 2 fan and 3 quad strip. Two triangles and a triangle strip of 4
        // vertices give (0, 0, 3), (0, 3, 3) and (1, 6, 4) over 10 vertices.
        out->primitives[p++] = SurfaceStripInfo(0, b, 3);
        for (int c = 0; c < 3; ++c)
            out->set(b++, t.vertices[c]);
    }
    resultsAppendCompact(*out, data->triStrips, 1, b, p);
    resultsAppendCompact(*out, data->triFans, 2, b, p);
    resultsAppendCompact(*out, data->quadStrips, 3, b, p);
    return out;
}

}  // namespace krTess
