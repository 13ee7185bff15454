#include "GeometryDefinitions/MeshPacket.h"

#include <cstring>
#include <vector>

#include "Base/Packet/PacketType.h"
#include "Base/Packet/WriteContext.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/TopoMesh.h"

namespace krGeom {
namespace packetFile {

namespace {

constexpr int32_t kSlice = 1000;
// Counts above this are refused as damaged data: the header alone sizes the
// arrays, so one crafted count must not claim gigabytes.
constexpr int32_t kMaxElements = 1 << 24;

const char* const kHeader = "kr.zv.mesh";
const char* const kVertices = "kr.zv.mesh.vertices";
const char* const kTriangles = "kr.zv.mesh.triangles";
const char* const kNormals = "kr.zv.mesh.normals";
const char* const kUVs = "kr.zv.mesh.uvs";
const char* const kSTs = "kr.zv.mesh.sts";
const char* const kColours = "kr.zv.mesh.colours";
const char* const kTriNormals = "kr.zv.mesh.trinormals";
const char* const kSeqArray = "kr.zv.mesh.seqarray";

using geomPacket = ioPacketReadByOperation<ReadInterface>;

MeshSequence* sequenceOf(CompactMesh& mesh, int kind)
{
    switch (kind) {
    case 0:
        return &mesh.getTriStrips();
    case 1:
        return &mesh.getTriFans();
    case 2:
        return &mesh.getLineStrips();
    case 3:
        return &mesh.getPolys();
    }
    return nullptr;
}

const MeshSequence& sequenceOf(const CompactMesh& mesh, int kind)
{
    return *sequenceOf(const_cast<CompactMesh&>(mesh), kind);
}

void startDataPacket(ioWriteContext& ctx, const char* name, const CompactMesh* mesh, bool useReferences)
{
    ctx.startPacket(name, nullptr);
    if (useReferences)
        ctx.writeReference(mesh, false);
    else
        ctx.writeReference(0, false);
}

// Slices of n elements of width values each.
template <class T, class Write>
void writeSlices(ioWriteContext& ctx, const char* name, const CompactMesh* mesh, bool useReferences, const T* data,
                 int32_t n, int width, Write write)
{
    for (int32_t first = 0; first < n; first += kSlice) {
        const int32_t count = n - first < kSlice ? n - first : kSlice;
        startDataPacket(ctx, name, mesh, useReferences);
        ctx.writeInt(first);
        ctx.writeInt(count);
        write(data + static_cast<size_t>(first) * width, count * width);
        ctx.endPacket();
    }
}

void writeFloats(ioWriteContext& ctx, const char* name, const CompactMesh* mesh, bool useReferences,
                 const float* data, int32_t n, int width)
{
    if (!data || n <= 0)
        return;
    writeSlices(ctx, name, mesh, useReferences, data, n, width,
                [&](const float* v, int count) { ctx.writeFloatArray(v, count); });
}

}  // namespace

// ---------------------------------------------------------------- writing

void writeMesh(ioWriteContext& ctx, const CompactMesh* mesh, double scale, bool useReferences)
{
    if (!mesh)
        return;
    const int32_t nv = mesh->getNumVertices();
    const int32_t nt = mesh->getNumTriangles();
    const bool explicitNormals = mesh->getNormalsRaw() && !mesh->getNormalsComputed();
    const bool hasUVs = mesh->getUVsRaw() != nullptr;
    const bool hasSTs = mesh->getSTsRaw() != nullptr;
    const bool hasColours = mesh->getColoursRaw() != nullptr;
    const bool explicitTriNormals = mesh->getTriangleNormalsRaw() && !mesh->getTriNormalsComputed();

    ctx.startPacket(kHeader, useReferences ? mesh : nullptr);
    ctx.writeInt(nv);
    ctx.writeInt(nt);
    ctx.startChunk();
    ctx.writeReference(mesh->getRenderInfo(), false);
    ctx.startChunk();
    ctx.writeInt(mesh->getDrawFlags());
    ctx.writeBool(explicitNormals);
    ctx.startChunk();
    ctx.writeBool(hasUVs);
    if (hasUVs) {
        const krLinear::Range2d r = mesh->getUVRange();
        const float range[4] = {float(r.min()[0]), float(r.min()[1]), float(r.max()[0]), float(r.max()[1])};
        ctx.writeFloatArray(range, 4);
    }
    ctx.startChunk();
    ctx.writeBool(mesh->getFlatShaded());
    ctx.startChunk();
    ctx.startSubPacket();
    ctx.writeBool(hasColours);
    ctx.writeBool(explicitTriNormals);
    const int sequences[8] = {mesh->getNumTriStrips(),  mesh->getNumTriStripPoints(),  mesh->getNumTriFans(),
                              mesh->getNumTriFanPoints(), mesh->getNumLineStrips(), mesh->getNumLineStripPoints(),
                              mesh->getNumPolys(),        mesh->getNumPolyPoints()};
    ctx.writeIntArray(sequences, 8);
    ctx.startChunk();
    ctx.writeBool(hasSTs);
    ctx.endSubPacket();
    ctx.endPacket();

    if (scale != 1.0) {
        const float s = static_cast<float>(scale);
        std::vector<float> scratch;
        writeSlices(ctx, kVertices, mesh, useReferences, mesh->getVerticesRaw(), nv, 3,
                    [&](const float* v, int count) {
                        scratch.resize(static_cast<size_t>(count));
                        for (int i = 0; i < count; ++i)
                            scratch[static_cast<size_t>(i)] = v[i] * s;
                        ctx.writeFloatArray(scratch.data(), count);
                    });
    } else {
        writeFloats(ctx, kVertices, mesh, useReferences, mesh->getVerticesRaw(), nv, 3);
    }
    if (nt > 0)
        writeSlices(ctx, kTriangles, mesh, useReferences, mesh->getTrianglesRaw(), nt, 3,
                    [&](const int32_t* v, int count) { ctx.writeIntArray(v, count); });
    if (explicitNormals)
        writeFloats(ctx, kNormals, mesh, useReferences, mesh->getNormalsRaw(), nv, 3);
    writeFloats(ctx, kUVs, mesh, useReferences, mesh->getUVsRaw(), nv, 2);
    writeFloats(ctx, kSTs, mesh, useReferences, mesh->getSTsRaw(), nv, 2);
    writeFloats(ctx, kColours, mesh, useReferences, mesh->getColoursRaw(), nv, 4);
    if (explicitTriNormals)
        writeFloats(ctx, kTriNormals, mesh, useReferences, mesh->getTriangleNormalsRaw(), nt, 3);
    for (int kind = 0; kind < 4; ++kind) {
        const MeshSequence& seq = sequenceOf(*mesh, kind);
        if (seq.getLengths().size() == 0)
            continue;
        for (int part = 0; part < 2; ++part) {
            const Array<int32_t>& a = part == 0 ? seq.getPoints() : seq.getLengths();
            for (int32_t first = 0; first < a.size(); first += kSlice) {
                const int32_t count = a.size() - first < kSlice ? a.size() - first : kSlice;
                startDataPacket(ctx, kSeqArray, mesh, useReferences);
                ctx.writeInt(kind);
                ctx.writeInt(part);
                ctx.writeInt(first);
                ctx.writeInt(count);
                ctx.writeIntArray(a.get() + first, count);
                ctx.endPacket();
            }
        }
    }
}

void registerTypes(ioPacketRegistry* registry, ReadInterface* reader)
{
    registry->supportedType(new geomPacket(kHeader, reader, &ReadInterface::readMesh));
    registry->supportedType(new geomPacket(kVertices, reader, &ReadInterface::readMeshVertices));
    registry->supportedType(new geomPacket(kNormals, reader, &ReadInterface::readMeshNormals));
    registry->supportedType(new geomPacket(kUVs, reader, &ReadInterface::readMeshUVs));
    registry->supportedType(new geomPacket(kSTs, reader, &ReadInterface::readMeshSTs));
    registry->supportedType(new geomPacket(kColours, reader, &ReadInterface::readMeshColours));
    registry->supportedType(new geomPacket(kTriangles, reader, &ReadInterface::readMeshTriangles));
    registry->supportedType(new geomPacket(kTriNormals, reader, &ReadInterface::readMeshTriNormals));
    registry->supportedType(new geomPacket(kSeqArray, reader, &ReadInterface::readMeshSeqArray));
    TopoMesh::registerTypes(*registry);
}

// ---------------------------------------------------------------- reading

struct ReadInterface::Impl {
    // Every mesh built and not taken, each with one count held here.
    std::vector<CompactMesh*> built;
    // Sum of the per-primitive counts of each sequence of the last mesh,
    // kept no larger than its index count.
    int64_t lengthSums[4] = {0, 0, 0, 0};
    // Bytes the mesh headers of this read have asked for so far.
    int64_t claimed = 0;
};

ReadInterface::ReadInterface(ioReadContext& context)
    : ioClientReadContext(context), lastMesh(nullptr), ignoreMesh(false), m_impl(new Impl)
{
}

ReadInterface::ReadInterface(const ReadInterface& other)
    : ioClientReadContext(other.readContext),
      lastMesh(other.lastMesh),
      ignoreMesh(other.ignoreMesh),
      m_impl(new Impl(*other.m_impl))
{
    for (CompactMesh* m : m_impl->built)
        m->ref();
}

ReadInterface::~ReadInterface()
{
    for (CompactMesh* m : m_impl->built)
        m->unref();
    delete m_impl;
}

CompactMesh* ReadInterface::getLastMesh(bool take)
{
    CompactMesh* m = lastMesh;
    if (take && m) {
        lastMesh = nullptr;
        for (size_t i = 0; i < m_impl->built.size(); ++i)
            if (m_impl->built[i] == m) {
                m_impl->built.erase(m_impl->built.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    return m;
}

namespace {
bool countOk(int32_t n) { return n >= 0 && n <= kMaxElements; }

// A header sizes its mesh's arrays before any slice of data arrives, so the
// memory all headers of one read may claim grows with the bytes read: a few
// bytes of crafted header must not claim gigabytes. Real files carry at least
// a slice of data for every mesh before the next header.
constexpr int64_t kClaimFixed = int64_t(128) << 20;
constexpr int64_t kClaimPerByte = 64;

template <class T>
void zero(T* data, int64_t n)
{
    if (data && n > 0)
        std::memset(static_cast<void*>(data), 0, static_cast<size_t>(n) * sizeof(T));
}
}  // namespace

void ReadInterface::readMesh()
{
    ioReadContext& r = readContext;
    if (ignoreMesh) {
        r.invalidPacket();
        return;
    }
    const int32_t nv = r.readInt();
    const int32_t nt = r.readInt();
    void* renderInfo = nullptr;
    int32_t drawFlags = 0;
    bool normals = false, uvs = false, flat = false, colours = false, triNormals = false, sts = false;
    float uvRange[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int sequences[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    r.nextChunk();
    if (r.chunkHasData())
        renderInfo = r.readReferenceUsage();
    r.nextChunk();
    if (r.chunkHasData()) {
        drawFlags = r.readInt();
        normals = r.readBool();
    }
    r.nextChunk();
    if (r.chunkHasData()) {
        uvs = r.readBool();
        if (uvs)
            r.readFloatArray(uvRange, 4);
    }
    r.nextChunk();
    if (r.chunkHasData())
        flat = r.readBool();
    r.nextChunk();
    if (r.chunkHasData()) {
        r.startSubPacket();
        colours = r.readBool();
        triNormals = r.readBool();
        r.readIntArray(sequences, 8);
        r.nextChunk();
        if (r.chunkHasData())
            sts = r.readBool();
        r.endSubPacket();
    }
    if (!r.good())
        return;
    bool ok = countOk(nv) && countOk(nt) && (nt == 0 || nv > 0);
    for (int k = 0; k < 4 && ok; ++k) {
        const int32_t prims = sequences[2 * k], points = sequences[2 * k + 1];
        ok = countOk(prims) && countOk(points) && (prims == 0 || points == 0 || nv > 0);
    }
    if (!ok) {
        r.badData("ioPacketFile: a mesh header has counts out of range (%d vertices, %d triangles).\n", nv, nt);
        return;
    }
    int64_t claim = int64_t(nv) * int64_t(sizeof(float)) *
                        (3 + (normals ? 3 : 0) + (uvs ? 2 : 0) + (sts ? 2 : 0) + (colours ? 4 : 0)) +
                    int64_t(nt) * (3 * int64_t(sizeof(int32_t)) + (triNormals ? 3 * int64_t(sizeof(float)) : 0));
    for (int k = 0; k < 4; ++k)
        if (sequences[2 * k] > 0 && sequences[2 * k + 1] > 0)
            claim += (int64_t(sequences[2 * k]) + sequences[2 * k + 1]) * int64_t(sizeof(int32_t));
    const int64_t allowed = kClaimFixed + kClaimPerByte * r.getBytesRead();
    if (m_impl->claimed + claim > allowed) {
        r.badData("ioPacketFile: mesh headers claim %lld bytes after %lld bytes of packets (at most %lld).\n",
                  static_cast<long long>(m_impl->claimed + claim), static_cast<long long>(r.getBytesRead()),
                  static_cast<long long>(allowed));
        return;
    }
    m_impl->claimed += claim;

    auto* mesh = new CompactMesh;
    mesh->ref();
    m_impl->built.push_back(mesh);
    lastMesh = mesh;
    for (int64_t& s : m_impl->lengthSums)
        s = 0;

    mesh->resizeVertexArray(nv);
    if (nt != 0)
        mesh->resizeTriangleArray(nt);
    if (normals)
        mesh->allocNormalArray();
    if (uvs) {
        mesh->allocUVArray();
        mesh->setUVRange(krLinear::Range2d(krLinear::Point2(uvRange[0], uvRange[1]),
                                           krLinear::Point2(uvRange[2], uvRange[3])));
    }
    if (sts)
        mesh->allocSTArray();
    if (colours)
        mesh->allocColourArray();
    if (triNormals)
        mesh->allocTriangleNormalArray();
    for (int k = 0; k < 4; ++k) {
        const int32_t prims = sequences[2 * k], points = sequences[2 * k + 1];
        if (prims <= 0 || points <= 0)
            continue;
        switch (k) {
        case 0:
            mesh->resizeTriStripArrays(points, prims);
            break;
        case 1:
            mesh->resizeTriFanArrays(points, prims);
            break;
        case 2:
            mesh->resizeLineStripArrays(points, prims);
            break;
        default:
            mesh->resizePolyArrays(points, prims);
            break;
        }
        MeshSequence& seq = *sequenceOf(*mesh, k);
        zero(seq.getPoints().get(), seq.getPoints().size());
        zero(seq.getLengths().get(), seq.getLengths().size());
    }
    // Parts of the arrays that no slice fills stay zero: every index then
    // still names a vertex.
    zero(mesh->getVerticesRaw(), int64_t(nv) * 3);
    zero(mesh->getNormalsRaw(), int64_t(nv) * 3);
    zero(mesh->getUVsRaw(), int64_t(nv) * 2);
    zero(mesh->getSTsRaw(), int64_t(nv) * 2);
    zero(mesh->getColoursRaw(), int64_t(nv) * 4);
    zero(mesh->getTrianglesRaw(), int64_t(nt) * 3);
    zero(mesh->getTriangleNormalsRaw(), int64_t(nt) * 3);
    if (renderInfo)
        mesh->setRenderInfo(renderInfo);
    mesh->setDrawFlags(drawFlags);
    mesh->setFlatShaded(flat);
    if (r.getPacketReference() != 0)
        r.definePacketReference(mesh);
}

namespace {
// Reads first and count and checks them against an array of size elements
// (data null when the mesh has no such array).
bool readSliceHead(ioReadContext& r, const void* data, int32_t size, const char* what, int32_t& first,
                   int32_t& count)
{
    first = r.readInt();
    count = r.readInt();
    if (!r.good())
        return false;
    if (first < 0 || count < 0 || int64_t(first) + count > size || (count > 0 && !data)) {
        r.badData("ioPacketFile: a mesh %s slice (%d + %d) lies outside the mesh's %d.\n", what, first, count,
                  data ? size : 0);
        return false;
    }
    return count > 0;
}

// Zeroes the slice and fails the read when an index names no vertex.
bool checkIndices(ioReadContext& r, int32_t* v, int64_t n, int32_t numVertices, const char* what)
{
    for (int64_t i = 0; i < n; ++i)
        if (v[i] < 0 || v[i] >= numVertices) {
            const int32_t bad = v[i];
            zero(v, n);
            r.badData("ioPacketFile: a mesh %s index %d names no vertex (of %d).\n", what, bad, numVertices);
            return false;
        }
    return true;
}
}  // namespace

void ReadInterface::readFloatSlice(float* data, int32_t size, int width, const char* what)
{
    ioReadContext& r = readContext;
    r.readReference();
    int32_t first = 0, count = 0;
    if (readSliceHead(r, data, size, what, first, count))
        r.readFloatArray(data + static_cast<size_t>(first) * width, count * width);
}

void ReadInterface::readMeshVertices()
{
    if (ignoreMesh || !lastMesh)
        return;
    readFloatSlice(lastMesh->getVerticesRaw(), lastMesh->getNumVertices(), 3, "vertices");
}

void ReadInterface::readMeshNormals()
{
    if (ignoreMesh || !lastMesh)
        return;
    readFloatSlice(lastMesh->getNormalsRaw(), lastMesh->getNumVertices(), 3, "normals");
}

void ReadInterface::readMeshUVs()
{
    if (ignoreMesh || !lastMesh)
        return;
    readFloatSlice(lastMesh->getUVsRaw(), lastMesh->getNumVertices(), 2, "uvs");
}

void ReadInterface::readMeshSTs()
{
    if (ignoreMesh || !lastMesh)
        return;
    readFloatSlice(lastMesh->getSTsRaw(), lastMesh->getNumVertices(), 2, "sts");
}

void ReadInterface::readMeshColours()
{
    if (ignoreMesh || !lastMesh)
        return;
    readFloatSlice(lastMesh->getColoursRaw(), lastMesh->getNumVertices(), 4, "colours");
}

void ReadInterface::readMeshTriNormals()
{
    if (ignoreMesh || !lastMesh)
        return;
    readFloatSlice(lastMesh->getTriangleNormalsRaw(), lastMesh->getNumTriangles(), 3, "triangle normals");
}

void ReadInterface::readMeshTriangles()
{
    if (ignoreMesh || !lastMesh)
        return;
    ioReadContext& r = readContext;
    r.readReference();
    int32_t first = 0, count = 0;
    int32_t* data = lastMesh->getTrianglesRaw();
    if (!readSliceHead(r, data, lastMesh->getNumTriangles(), "triangles", first, count))
        return;
    int32_t* slice = data + static_cast<size_t>(first) * 3;
    r.readIntArray(slice, count * 3);
    checkIndices(r, slice, int64_t(count) * 3, lastMesh->getNumVertices(), "triangle");
}

void ReadInterface::readMeshSeqArray()
{
    if (ignoreMesh || !lastMesh)
        return;
    ioReadContext& r = readContext;
    r.readReference();
    const int32_t kind = r.readInt();
    const int32_t part = r.readInt();
    if (!r.good())
        return;
    MeshSequence* seq = sequenceOf(*lastMesh, kind);
    if (!seq || (part != 0 && part != 1))
        return;
    Array<int32_t>& a = part == 0 ? seq->getPoints() : seq->getLengths();
    if (!a.get())
        return;
    int32_t first = 0, count = 0;
    if (!readSliceHead(r, a.get(), a.size(), "sequence", first, count))
        return;
    int32_t* slice = a.get() + first;
    if (part == 0) {
        r.readIntArray(slice, count);
        checkIndices(r, slice, count, lastMesh->getNumVertices(), "sequence");
    } else {
        // The counts must never add up to more indices than there are, or
        // walking the primitives would run past them.
        std::vector<int32_t> counts(static_cast<size_t>(count));
        r.readIntArray(counts.data(), count);
        if (!r.good())
            return;
        int64_t sum = m_impl->lengthSums[kind];
        bool ok = true;
        for (int32_t i = 0; i < count; ++i) {
            ok = ok && counts[static_cast<size_t>(i)] >= 0;
            sum += int64_t(counts[static_cast<size_t>(i)]) - slice[i];
        }
        if (!ok || sum > seq->getPoints().size()) {
            r.badData("ioPacketFile: a mesh sequence's counts exceed its %d indices.\n", seq->getPoints().size());
            return;
        }
        std::memcpy(slice, counts.data(), counts.size() * sizeof(int32_t));
        m_impl->lengthSums[kind] = sum;
    }
    seq->clearStartsAndOffsets();
}

}  // namespace packetFile
}  // namespace krGeom
