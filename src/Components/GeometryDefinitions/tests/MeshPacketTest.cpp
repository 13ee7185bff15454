#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "GeometryDefinitions/CompactMesh.h"
#include "PacketFiles.h"

using namespace krGeom;
using namespace geomtest;

namespace {

// The mesh the reader built last, taken over from the reader.
kr::Reference<CompactMesh> take(packetFile::ReadInterface& reader)
{
    CompactMesh* m = reader.getLastMesh(true);
    kr::Reference<CompactMesh> held(m);
    if (m)
        m->unref();  // the reader's count, handed to us
    return held;
}

kr::Reference<CompactMesh> gridMesh(int nv, int nt)
{
    kr::Reference<CompactMesh> m(new CompactMesh);
    m->resizeVertexArray(nv);
    float* v = m->getVerticesRaw();
    for (int i = 0; i < nv * 3; ++i)
        v[i] = 0.25f * float(i % 97) - 3.0f;
    if (nt > 0) {
        m->resizeTriangleArray(nt);
        int32_t* t = m->getTrianglesRaw();
        for (int i = 0; i < nt * 3; ++i)
            t[i] = (i * 7) % nv;
    }
    return m;
}

// Records first and count (and kind and part) of the data packets.
class SliceRecorder : public ioPacketType {
public:
    SliceRecorder(const char* name, bool seq, std::vector<std::vector<int>>& out)
        : ioPacketType(name), m_seq(seq), m_out(out)
    {
    }
    void read(ioClientReadContext& client) override
    {
        ioReadContext& r = client.readContext;
        r.readReference();
        std::vector<int> v;
        for (int i = 0; i < (m_seq ? 4 : 2); ++i)
            v.push_back(r.readInt());
        m_out.push_back(v);
    }

private:
    bool m_seq;
    std::vector<std::vector<int>>& m_out;
};

class RecordingRegistry : public ioPacketRegistry {
public:
    RecordingRegistry() : ioPacketRegistry(true) {}
    void registerAllTypes() override
    {
        supportedType(new SliceRecorder("kr.zv.mesh.vertices", false, vertices));
        supportedType(new SliceRecorder("kr.zv.mesh.triangles", false, triangles));
        supportedType(new SliceRecorder("kr.zv.mesh.seqarray", true, sequences));
    }
    std::vector<std::vector<int>> vertices, triangles, sequences;
};

// stringNumber: a string packet's number, whose heap copy the read owns.
void readSlices(const std::string& path, RecordingRegistry& reg, int stringNumber = 0)
{
    ioBufferedStreamInput in;
    in.openFile(wide(path));
    ioReadContext* c = ioReadContextAlloc(in, &reg);
    ASSERT_NE(c, nullptr);
    ioClientReadContext client(*c);
    EXPECT_EQ(c->readFile(client), ioStatusGood);
    if (stringNumber > 0 && c->isReferenceDefined(stringNumber))
        std::free(c->getReferenceDefinition(stringNumber));
    delete c;
    in.close();
}

using Slices = std::vector<std::vector<int>>;

}  // namespace

TEST(MeshPacket, SlicesOfAThousand)
{
    TempDir dir;
    const std::string path = dir.file("mesh.pf");
    kr::Reference<CompactMesh> mesh = gridMesh(2500, 10);
    for (ioWriteMethod mode : kModes) {
        GeomRegistry reg(false);
        ASSERT_EQ(writeFile(path, mode, reg, [&](ioWriteContext& w) { packetFile::writeMesh(w, mesh, 1.0, false); }),
                  ioStatusGood);
        EXPECT_EQ(reg.usages("kr.zv.mesh"), 1);
        EXPECT_EQ(reg.usages("kr.zv.mesh.vertices"), 3);
        EXPECT_EQ(reg.usages("kr.zv.mesh.triangles"), 1);
        EXPECT_EQ(reg.usages("kr.zv.mesh.normals"), 0);
        EXPECT_EQ(reg.usages("kr.zv.mesh.seqarray"), 0);
        RecordingRegistry rec;
        readSlices(path, rec);
        EXPECT_EQ(rec.vertices, (Slices{{0, 1000}, {1000, 1000}, {2000, 500}}));
        EXPECT_EQ(rec.triangles, (Slices{{0, 10}}));

        readFile(path, [&](packetFile::ReadInterface& reader, ioReadContext&) {
            kr::Reference<CompactMesh> back = take(reader);
            ASSERT_FALSE(back.isNull());
            EXPECT_EQ(reader.getLastMesh(false), nullptr);
            ASSERT_EQ(back->getNumVertices(), 2500);
            ASSERT_EQ(back->getNumTriangles(), 10);
            EXPECT_EQ(std::memcmp(back->getVerticesRaw(), mesh->getVerticesRaw(), 2500 * 12), 0) << mode;
            EXPECT_EQ(std::memcmp(back->getTrianglesRaw(), mesh->getTrianglesRaw(), 10 * 12), 0);
            EXPECT_EQ(back->getNormalsRaw(), nullptr);
            EXPECT_EQ(back->getUVsRaw(), nullptr);
            EXPECT_FALSE(back->getFlatShaded());
        });
    }
}

TEST(MeshPacket, ComputedNormalsAreNotWritten)
{
    TempDir dir;
    const std::string path = dir.file("normals.pf");
    for (bool computed : {true, false}) {
        kr::Reference<CompactMesh> mesh = gridMesh(4, 2);
        mesh->allocNormalArray();
        for (int i = 0; i < 12; ++i)
            mesh->getNormalsRaw()[i] = i % 3 == 2 ? 1.0f : 0.0f;
        mesh->setNormalsComputed(computed);
        GeomRegistry reg(false);
        writeFile(path, ioWriteBinary, reg, [&](ioWriteContext& w) { packetFile::writeMesh(w, mesh, 1.0, false); });
        EXPECT_EQ(reg.usages("kr.zv.mesh.normals"), computed ? 0 : 1);
        readFile(path, [&](packetFile::ReadInterface& reader, ioReadContext&) {
            kr::Reference<CompactMesh> back = take(reader);
            ASSERT_FALSE(back.isNull());
            if (computed) {
                EXPECT_EQ(back->getNormalsRaw(), nullptr);
            } else {
                ASSERT_NE(back->getNormalsRaw(), nullptr);
                EXPECT_EQ(std::memcmp(back->getNormalsRaw(), mesh->getNormalsRaw(), 48), 0);
                EXPECT_FALSE(back->getNormalsComputed());
            }
        });
    }
}

TEST(MeshPacket, ScaleAppliesToStoredPositionsOnly)
{
    TempDir dir;
    const std::string path = dir.file("scale.pf");
    kr::Reference<CompactMesh> mesh = gridMesh(1500, 0);
    mesh->allocNormalArray();
    for (int i = 0; i < 1500 * 3; ++i)
        mesh->getNormalsRaw()[i] = 0.5f;
    std::vector<float> before(mesh->getVerticesRaw(), mesh->getVerticesRaw() + 1500 * 3);
    for (double scale : {2.0, 1.0}) {
        GeomRegistry reg(false);
        writeFile(path, ioWriteBinary, reg, [&](ioWriteContext& w) { packetFile::writeMesh(w, mesh, scale, false); });
        EXPECT_EQ(std::memcmp(before.data(), mesh->getVerticesRaw(), before.size() * 4), 0);
        readFile(path, [&](packetFile::ReadInterface& reader, ioReadContext&) {
            kr::Reference<CompactMesh> back = take(reader);
            ASSERT_FALSE(back.isNull());
            for (int i = 0; i < 1500 * 3; ++i) {
                ASSERT_EQ(back->getVerticesRaw()[i], before[i] * float(scale)) << i;
                ASSERT_EQ(back->getNormalsRaw()[i], 0.5f);
            }
        });
    }
}

TEST(MeshPacket, SequencesAndEveryChannel)
{
    TempDir dir;
    const std::string path = dir.file("all.pf");
    kr::Reference<CompactMesh> mesh = gridMesh(6, 2);
    mesh->resizeTriStripArrays(5, 1);
    const int32_t strip[5] = {0, 1, 2, 3, 4};
    std::memcpy(mesh->getTriStripPoints(), strip, sizeof strip);
    mesh->getTriStripLengths()[0] = 5;
    mesh->resizePolyArrays(7, 2);
    const int32_t poly[7] = {0, 1, 2, 3, 4, 5, 1};
    std::memcpy(mesh->getPolyPoints(), poly, sizeof poly);
    mesh->getPolyLengths()[0] = 3;
    mesh->getPolyLengths()[1] = 4;
    mesh->allocUVArray();
    mesh->allocSTArray();
    mesh->allocColourArray();
    mesh->allocTriangleNormalArray();
    mesh->setTriNormalsComputed(false);
    for (int i = 0; i < 12; ++i) {
        mesh->getUVsRaw()[i] = 0.125f * float(i);
        mesh->getSTsRaw()[i] = 1.0f - 0.0625f * float(i);
    }
    for (int i = 0; i < 24; ++i)
        mesh->getColoursRaw()[i] = 0.25f * float(i % 4);
    for (int i = 0; i < 6; ++i)
        mesh->getTriangleNormalsRaw()[i] = float(i);
    // The stored range is the cached one, not one found by scanning.
    mesh->setUVRange(krLinear::Range2d(krLinear::Point2(-1, -2), krLinear::Point2(3, 4)));
    mesh->setDrawFlags(7);
    mesh->setFlatShaded(true);
    char* info = static_cast<char*>(std::malloc(5));
    std::memcpy(info, "info", 5);
    mesh->setRenderInfo(info);

    for (ioWriteMethod mode : kModes) {
        GeomRegistry reg(false);
        int number = 0;
        writeFile(path, mode, reg, [&](ioWriteContext& w) {
            w.writeCStringPacket(info);
            packetFile::writeMesh(w, mesh, 1.0, true);
            number = w.getReference(mesh.get());
        });
        RecordingRegistry rec;
        readSlices(path, rec, 1);
        EXPECT_EQ(rec.sequences, (Slices{{0, 0, 0, 5}, {0, 1, 0, 1}, {3, 0, 0, 7}, {3, 1, 0, 2}}));
        readFile(path, [&](packetFile::ReadInterface& reader, ioReadContext& r) {
            CompactMesh* last = reader.getLastMesh(false);
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(r.getReferenceDefinition(number), last);
            kr::Reference<CompactMesh> back = take(reader);
            ASSERT_EQ(back->getNumTriStrips(), 1);
            EXPECT_EQ(std::memcmp(back->getTriStripPoints(), strip, sizeof strip), 0);
            EXPECT_EQ(back->getTriStripLengths()[0], 5);
            ASSERT_EQ(back->getNumPolys(), 2);
            EXPECT_EQ(std::memcmp(back->getPolyPoints(), poly, sizeof poly), 0);
            EXPECT_EQ(back->getPolyLengths()[1], 4);
            EXPECT_EQ(back->getNumTriFans(), 0);
            EXPECT_EQ(std::memcmp(back->getUVsRaw(), mesh->getUVsRaw(), 48), 0) << mode;
            EXPECT_EQ(std::memcmp(back->getSTsRaw(), mesh->getSTsRaw(), 48), 0);
            EXPECT_EQ(std::memcmp(back->getColoursRaw(), mesh->getColoursRaw(), 96), 0);
            EXPECT_EQ(std::memcmp(back->getTriangleNormalsRaw(), mesh->getTriangleNormalsRaw(), 24), 0);
            EXPECT_TRUE(back->getTriNormalsComputed());  // as a new mesh has it
            const krLinear::Range2d uv = back->getUVRange();
            EXPECT_EQ(uv.min(), krLinear::Point2(-1, -2));
            EXPECT_EQ(uv.max(), krLinear::Point2(3, 4));
            EXPECT_EQ(back->getDrawFlags(), 7);
            EXPECT_TRUE(back->getFlatShaded());
            ASSERT_NE(back->getRenderInfo(), nullptr);
            EXPECT_STREQ(static_cast<const char*>(back->getRenderInfo()), "info");
            std::free(back->getRenderInfo());  // the string packet's copy
        });
    }
    std::free(info);
}

TEST(MeshPacket, OlderHeaderTakesDefaults)
{
    TempDir dir;
    const std::string path = dir.file("old.pf");
    GeomRegistry reg(false);
    writeFile(path, ioWriteBinary, reg, [&](ioWriteContext& w) {
        w.startPacket("kr.zv.mesh", nullptr);
        w.writeInt(3);
        w.writeInt(1);
        w.startChunk();
        w.writeReference(0, false);
        w.endPacket();
        w.startPacket("kr.zv.mesh.vertices", nullptr);
        w.writeReference(0, false);
        w.writeInt(0);
        w.writeInt(3);
        const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        w.writeFloatArray(v, 9);
        w.endPacket();
    });
    EXPECT_EQ(readFile(path,
                       [&](packetFile::ReadInterface& reader, ioReadContext&) {
                           kr::Reference<CompactMesh> back = take(reader);
                           ASSERT_FALSE(back.isNull());
                           EXPECT_EQ(back->getNumVertices(), 3);
                           EXPECT_EQ(back->getVerticesRaw()[3], 1.0f);
                           EXPECT_EQ(back->getDrawFlags(), 0);
                           EXPECT_EQ(back->getNormalsRaw(), nullptr);
                           EXPECT_EQ(back->getUVsRaw(), nullptr);
                           EXPECT_FALSE(back->getFlatShaded());
                           // The triangle no slice filled names vertex 0.
                           ASSERT_EQ(back->getNumTriangles(), 1);
                           EXPECT_EQ(back->getTriangles()[0][2], 0);
                       }),
              ioStatusGood);
}

TEST(MeshPacket, IgnoredMeshesAndSeveralMeshes)
{
    TempDir dir;
    const std::string path = dir.file("two.pf");
    kr::Reference<CompactMesh> a = gridMesh(10, 2), b = gridMesh(20, 3);
    GeomRegistry reg(false);
    writeFile(path, ioWriteAscii, reg, [&](ioWriteContext& w) {
        // A data packet before any header has no mesh to fill.
        w.startPacket("kr.zv.mesh.vertices", nullptr);
        w.writeReference(0, false);
        w.writeInt(0);
        w.writeInt(1);
        const float v[3] = {1, 2, 3};
        w.writeFloatArray(v, 3);
        w.endPacket();
        packetFile::writeMesh(w, a, 1.0, false);
        packetFile::writeMesh(w, b, 1.0, false);
        packetFile::writeMesh(w, nullptr, 1.0, false);
    });
    EXPECT_EQ(readFile(
                  path,
                  [&](packetFile::ReadInterface& reader, ioReadContext&) {
                      EXPECT_EQ(reader.getLastMesh(false), nullptr);
                      EXPECT_TRUE(reader.getIgnoreMesh());
                  },
                  [](packetFile::ReadInterface& reader) { reader.setIgnoreMesh(true); }),
              ioStatusGood);
    // The first mesh, never taken, goes with the reader.
    EXPECT_EQ(readFile(path,
                       [&](packetFile::ReadInterface& reader, ioReadContext&) {
                           packetFile::ReadInterface copy(reader);
                           EXPECT_EQ(copy.getLastMesh(false), reader.getLastMesh(false));
                           kr::Reference<CompactMesh> last = take(reader);
                           ASSERT_FALSE(last.isNull());
                           EXPECT_EQ(last->getNumVertices(), 20);
                           EXPECT_EQ(last->getNumTriangles(), 3);
                           EXPECT_EQ(last->refs(), 2);  // ours and the copy's
                       }),
              ioStatusGood);
}

// ---- damaged files ----

namespace {

enum Damage {
    kNegativeVertices,
    kHugeTriangles,
    kTrianglesWithoutVertices,
    kIndexBeyondVertices,
    kNegativeIndex,
    kSliceBeyondCount,
    kNegativeFirst,
    kNormalsNotDeclared,
    kSequenceIndexBeyond,
    kSequenceCountsTooLarge,
    kNegativeSequenceCount,
    kSequenceSliceBeyond,
    kHeadersClaimTooMuch,
};

void writeDamaged(ioWriteContext& w, Damage d)
{
    auto header = [&](int nv, int nt) {
        w.startPacket("kr.zv.mesh", nullptr);
        w.writeInt(nv);
        w.writeInt(nt);
        w.endPacket();
    };
    auto data = [&](const char* name, std::vector<int> head, int floats, std::vector<int> ints) {
        w.startPacket(name, nullptr);
        w.writeReference(0, false);
        for (int h : head)
            w.writeInt(h);
        if (floats > 0) {
            std::vector<float> f(static_cast<size_t>(floats), 1.0f);
            w.writeFloatArray(f.data(), floats);
        }
        if (!ints.empty())
            w.writeIntArray(ints.data(), static_cast<int>(ints.size()));
        w.endPacket();
    };
    switch (d) {
    case kNegativeVertices:
        header(-5, 0);
        break;
    case kHeadersClaimTooMuch:
        // Counts each within range, but far more memory than a few header
        // bytes may ask for.
        for (int i = 0; i < 4; ++i)
            header(1 << 24, 1 << 24);
        break;
    case kHugeTriangles:
        header(3, 0x7fffffff);
        break;
    case kTrianglesWithoutVertices:
        header(0, 2);
        break;
    case kIndexBeyondVertices:
        header(3, 1);
        data("kr.zv.mesh.triangles", {0, 1}, 0, {0, 1, 3});
        break;
    case kNegativeIndex:
        header(3, 1);
        data("kr.zv.mesh.triangles", {0, 1}, 0, {0, -1, 2});
        break;
    case kSliceBeyondCount:
        header(3, 0);
        data("kr.zv.mesh.vertices", {2, 2}, 6, {});
        break;
    case kNegativeFirst:
        header(3, 0);
        data("kr.zv.mesh.vertices", {-1, 1}, 3, {});
        break;
    case kNormalsNotDeclared:
        header(3, 0);
        data("kr.zv.mesh.normals", {0, 3}, 9, {});
        break;
    default: {
        kr::Reference<CompactMesh> m = gridMesh(4, 0);
        m->resizeLineStripArrays(4, 2);
        for (int i = 0; i < 4; ++i)
            m->getLineStripPoints()[i] = i;
        m->getLineStripLengths()[0] = 2;
        m->getLineStripLengths()[1] = 2;
        packetFile::writeMesh(w, m, 1.0, false);
        if (d == kSequenceIndexBeyond)
            data("kr.zv.mesh.seqarray", {2, 0, 1, 1}, 0, {4});
        else if (d == kSequenceCountsTooLarge)
            data("kr.zv.mesh.seqarray", {2, 1, 1, 1}, 0, {3});
        else if (d == kNegativeSequenceCount)
            data("kr.zv.mesh.seqarray", {2, 1, 0, 1}, 0, {-1});
        else
            data("kr.zv.mesh.seqarray", {2, 0, 3, 2}, 0, {0, 1});
        break;
    }
    }
}

}  // namespace

TEST(MeshPacket, DamagedPacketsFailTheRead)
{
    TempDir dir;
    const std::string path = dir.file("bad.pf");
    const char* const messages[] = {
        "counts out of range",  "counts out of range",  "counts out of range",   "names no vertex",
        "names no vertex",      "lies outside",         "lies outside",          "lies outside",
        "names no vertex",      "counts exceed",        "counts exceed",         "lies outside",
        "mesh headers claim",
    };
    DiagnosticCapture diagnostics;
    for (int d = kNegativeVertices; d <= kHeadersClaimTooMuch; ++d) {
        for (ioWriteMethod mode : {ioWriteAscii, ioWriteBinary}) {
            GeomRegistry reg(false);
            writeFile(path, mode, reg, [&](ioWriteContext& w) { writeDamaged(w, static_cast<Damage>(d)); });
            const int status = readFile(path, [&](packetFile::ReadInterface& reader, ioReadContext&) {
                // Whatever was read stays sound: every index names a vertex.
                kr::Reference<CompactMesh> m = take(reader);
                if (m.isNull())
                    return;
                for (int i = 0; i < m->getNumTriangles() * 3; ++i) {
                    EXPECT_GE(m->getTrianglesRaw()[i], 0);
                    EXPECT_LT(m->getTrianglesRaw()[i], m->getNumVertices());
                }
                const MeshSequence& s = m->getLineStrips();
                int64_t sum = 0;
                for (int i = 0; i < s.getLengths().size(); ++i)
                    sum += s.getLengths()[i];
                EXPECT_LE(sum, s.getPoints().size());
                for (int i = 0; i < s.getPoints().size(); ++i)
                    EXPECT_LT(s.getPoints()[i], m->getNumVertices());
            });
            EXPECT_EQ(status, ioStatusBadData) << "damage " << d << " mode " << mode;
            const std::string said = diagnostics.take();
            EXPECT_NE(said.find(messages[d]), std::string::npos) << d << ": " << said;
        }
    }
}
