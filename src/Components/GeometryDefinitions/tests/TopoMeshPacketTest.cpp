#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GeometryDefinitions/TopoMesh.h"
#include "GeometryDefinitions/tests/TimeLimit.h"
#include "PacketFiles.h"

using namespace krGeom;
using krLinear::Point;
using namespace geomtest;

namespace {

// Writes m and returns the number its packet defines.
int writeMesh(const std::string& path, ioWriteMethod mode, const TopoMesh& m, GeomRegistry* out = nullptr)
{
    GeomRegistry local(false);
    GeomRegistry& reg = out ? *out : local;
    int number = 0;
    EXPECT_EQ(writeFile(path, mode, reg,
                        [&](ioWriteContext& w) {
                            m.writePF(w);
                            number = w.getReference(&m);
                        }),
              ioStatusGood);
    return number;
}

// Reads path and moves the mesh defined under `number` into `into`.
int readMesh(const std::string& path, int number, TopoMesh& into)
{
    return readFile(path, [&](packetFile::ReadInterface&, ioReadContext& r) {
        if (number > 0 && r.isReferenceDefined(number))
            if (auto* m = static_cast<TopoMesh*>(r.getReferenceDefinition(number)))
                into.swap(*m);
    });
}

}  // namespace

TEST(TopoMeshPacket, OneTriangle)
{
    TempDir dir;
    const std::string path = dir.file("tri.pf");
    for (ioWriteMethod mode : kModes) {
        TopoMesh m;
        TopoMeshVertex a = m.allocVertex(Point(0, 0, 0)), b = m.allocVertex(Point(1, 0, 0)),
                       c = m.allocVertex(Point(0, 1, 0.5));
        m.allocTriangle(a, b, c);
        GeomRegistry reg(false);
        const int number = writeMesh(path, mode, m, &reg);
        EXPECT_EQ(reg.usages("kr.geom.topomesh"), 1);
        EXPECT_EQ(reg.usages("kr.geom.topomesh.vertex"), 3);
        EXPECT_EQ(reg.usages("kr.geom.topomesh.edge"), 3);
        EXPECT_EQ(reg.usages("kr.geom.topomesh.face"), 1);

        TopoMesh back;
        ASSERT_EQ(readMesh(path, number, back), ioStatusGood) << mode;
        EXPECT_TRUE(back.validate() == nullptr) << back.validate();
        EXPECT_EQ(back.numVertices(), 3);
        EXPECT_EQ(back.numFaces(), 1);
        EXPECT_EQ(back.numEdges(), 3);
        TopoMeshEdge e = back.firstFace().firstEdge();
        EXPECT_EQ(e.firstVertex().point(), Point(0, 0, 0));
        EXPECT_EQ(e.next().firstVertex().point(), Point(1, 0, 0));
        EXPECT_EQ(e.next().next().firstVertex().point(), Point(0, 1, 0.5));
        EXPECT_EQ(e.next().next().next(), e);
        for (TopoMeshEdge h = back.firstEdge(); h; h = h.nextInMesh())
            EXPECT_FALSE(h.twin());
    }
}

TEST(TopoMeshPacket, FacesOnAnOverUsedEdgeRoundTrip)
{
    // Two closed tetrahedra sharing edge 0-1: four faces on it, two pairs
    // of twins there.
    TempDir dir;
    const std::string path = dir.file("edge4.pf");
    TopoMesh m;
    std::vector<TopoMeshVertex> v;
    for (const Point& p : {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Point(0, -1, 0),
                           Point(0, 0, -1)})
        v.push_back(m.allocVertex(p));
    const int faces[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, 0, 4, 1, 0, 1, 5, 0, 5, 4, 1, 4, 5};
    krGeomTest::finishWithin("building faces on an edge of four", [&] {
        for (size_t i = 0; i < 24; i += 3)
            m.allocTriangle(v[size_t(faces[i])], v[size_t(faces[i + 1])], v[size_t(faces[i + 2])]);
    });
    ASSERT_TRUE(m.validate() == nullptr) << m.validate();
    auto pairedIn = [](const TopoMesh& mesh) {
        int n = 0;
        for (TopoMeshEdge h = mesh.firstEdge(); h; h = h.nextInMesh())
            n += h.twin() ? 1 : 0;
        return n;
    };
    for (ioWriteMethod mode : kModes) {
        const int number = writeMesh(path, mode, m);
        TopoMesh back;
        ASSERT_EQ(readMesh(path, number, back), ioStatusGood) << mode;
        EXPECT_TRUE(back.validate() == nullptr) << back.validate();
        EXPECT_EQ(back.numFaces(), 8);
        EXPECT_EQ(pairedIn(back), pairedIn(m));
    }
}

TEST(TopoMeshPacket, RoundTripKeepsOrderAndTwins)
{
    TempDir dir;
    const std::string path = dir.file("fan.pf");
    TopoMesh m;
    TopoMeshVertex centre = m.allocVertex(Point(0, 0, 0));
    std::vector<TopoMeshVertex> ring;
    for (int i = 0; i < 6; ++i)
        ring.push_back(m.allocVertex(Point(std::cos(i * 1.0471975511965976), std::sin(i * 1.0471975511965976), 0)));
    for (int i = 0; i < 6; ++i)
        m.allocTriangle(centre, ring[i], ring[(i + 1) % 6]);
    m.deleteFace(m.firstFace());  // lists with a gap where a face was
    m.allocQuad(centre, ring[0], m.allocVertex(Point(1, 1, 1)), ring[1]);
    for (ioWriteMethod mode : {ioWriteAscii, ioWriteBinary}) {
        const int number = writeMesh(path, mode, m);
        TopoMesh back;
        ASSERT_EQ(readMesh(path, number, back), ioStatusGood);
        ASSERT_TRUE(back.validate() == nullptr) << back.validate();
        EXPECT_EQ(back.numVertices(), m.numVertices());
        EXPECT_EQ(back.numEdges(), m.numEdges());
        EXPECT_EQ(back.numFaces(), m.numFaces());
        TopoMeshVertex w = back.firstVertex();
        for (TopoMeshVertex v = m.firstVertex(); v; v = v.nextInMesh(), w = w.nextInMesh()) {
            ASSERT_TRUE(w);
            // ASCII files carry 16 significant digits.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(w.point()[k], v.point()[k], 1e-15);
            EXPECT_EQ(w.valence(), v.valence());
        }
        int twins = 0, twinsBack = 0;
        for (TopoMeshEdge e = m.firstEdge(); e; e = e.nextInMesh())
            twins += e.twin() ? 1 : 0;
        for (TopoMeshEdge e = back.firstEdge(); e; e = e.nextInMesh())
            twinsBack += e.twin() ? 1 : 0;
        EXPECT_EQ(twinsBack, twins);
        EXPECT_EQ(twins, 12);
        EXPECT_FALSE(back.firstVertex().onBoundary());
    }
}

TEST(TopoMeshPacket, EmptyMesh)
{
    TempDir dir;
    const std::string path = dir.file("empty.pf");
    TopoMesh m;
    GeomRegistry reg(false);
    const int number = writeMesh(path, ioWriteAscii, m, &reg);
    EXPECT_EQ(reg.usages("kr.geom.topomesh"), 1);
    EXPECT_EQ(reg.usages("kr.geom.topomesh.vertex"), 0);
    TopoMesh back;
    back.allocVertex(Point(1, 1, 1));
    ASSERT_EQ(readMesh(path, number, back), ioStatusGood);
    EXPECT_EQ(back.numVertices(), 0);
    EXPECT_FALSE(back.firstVertex());
    EXPECT_FALSE(back.firstEdge());
}

// ---- damaged files ----

namespace {

// A hand-written one-triangle mesh; `damage` may change one value.
struct Records {
    char mesh, v[3], e[3], f;
};

enum Damage {
    kIntact,
    kVertexWithoutMesh,
    kTwinIsAFace,
    kNextIsAVertex,
    kExtraVertex,
    kNegativeCount,
    kLoopOpen,
    kListLinkMissing,
    kFaceOfOtherKind,
};

void writeDamaged(ioWriteContext& w, Damage damage)
{
    static Records r;
    w.startPacket("kr.geom.topomesh", &r.mesh);
    w.writeReference(&r.v[0], false);
    w.writeReference(damage == kListLinkMissing ? nullptr : &r.v[2], false);
    w.writeReference(&r.f, false);
    w.writeReference(&r.f, false);
    w.writeReference(&r.e[0], false);
    w.writeReference(&r.e[2], false);
    w.writeInt(3);
    w.writeInt(damage == kNegativeCount ? -1 : 1);
    w.writeInt(3);
    w.endPacket();
    const int vertexCount = damage == kExtraVertex ? 4 : 3;
    static char extra;
    for (int i = 0; i < vertexCount; ++i) {
        const void* self = i < 3 ? static_cast<const void*>(&r.v[i]) : &extra;
        w.startPacket("kr.geom.topomesh.vertex", self);
        static char stranger;
        w.writeReference(damage == kVertexWithoutMesh ? static_cast<void*>(&stranger) : &r.mesh, false);
        const double p[3] = {double(i == 1), double(i == 2), 0.0};
        w.writeDoubleArray(p, 3);
        w.writeReference(i < 3 ? &r.e[i] : nullptr, false);
        w.writeReference(i < 2 ? &r.v[i + 1] : nullptr, false);
        w.writeReference(i > 0 && i < 3 ? &r.v[i - 1] : nullptr, false);
        w.endPacket();
    }
    for (int i = 0; i < 3; ++i) {
        w.startPacket("kr.geom.topomesh.edge", &r.e[i]);
        w.writeReference(&r.mesh, false);
        w.writeReference(&r.v[i], false);
        if (damage == kNextIsAVertex && i == 1)
            w.writeReference(&r.v[2], false);
        else if (damage == kLoopOpen && i == 2)
            w.writeReference(&r.e[1], false);
        else
            w.writeReference(&r.e[(i + 1) % 3], false);
        w.writeReference(&r.e[(i + 2) % 3], false);
        w.writeReference(damage == kTwinIsAFace && i == 0 ? static_cast<void*>(&r.f) : nullptr, false);
        w.writeReference(damage == kFaceOfOtherKind && i == 2 ? static_cast<void*>(&r.mesh) : &r.f, false);
        w.writeReference(i < 2 ? &r.e[i + 1] : nullptr, false);
        w.writeReference(i > 0 ? &r.e[i - 1] : nullptr, false);
        w.endPacket();
    }
    w.startPacket("kr.geom.topomesh.face", &r.f);
    w.writeReference(&r.mesh, false);
    w.writeReference(&r.e[0], false);
    w.writeReference(nullptr, false);
    w.writeReference(nullptr, false);
    w.endPacket();
}

}  // namespace

TEST(TopoMeshPacket, DamagedRecordsFailTheRead)
{
    TempDir dir;
    const std::string path = dir.file("bad.pf");
    struct Case {
        Damage damage;
        int status;
        const char* message;
    } cases[] = {
        {kIntact, ioStatusGood, ""},
        {kVertexWithoutMesh, ioStatusBadData, "refers to no mesh"},
        {kTwinIsAFace, ioStatusBadData, "names no record of its kind"},
        {kNextIsAVertex, ioStatusBadData, "names no record of its kind"},
        {kExtraVertex, ioStatusBadData, "more records than it declares"},
        {kNegativeCount, ioStatusBadData, "negative record count"},
        {kLoopOpen, ioStatusBadData, "next and prev are not inverse"},
        {kListLinkMissing, ioStatusBadData, "list tail is wrong"},
        {kFaceOfOtherKind, ioStatusBadData, "names no record of its kind"},
    };
    DiagnosticCapture diagnostics;
    for (const Case& c : cases) {
        for (ioWriteMethod mode : {ioWriteAscii, ioWriteBinary}) {
            GeomRegistry reg(false);
            writeFile(path, mode, reg, [&](ioWriteContext& w) { writeDamaged(w, c.damage); });
            TopoMesh back;
            back.allocVertex(Point(9, 9, 9));
            const int status = readFile(path, [&](packetFile::ReadInterface&, ioReadContext& r) {
                // The mesh packet comes first, so it holds number 1.
                if (r.isReferenceDefined(1) && c.damage != kVertexWithoutMesh && c.damage != kNegativeCount)
                    back.swap(*static_cast<TopoMesh*>(r.getReferenceDefinition(1)));
            });
            EXPECT_EQ(status, c.status) << c.damage << " mode " << mode;
            const std::string said = diagnostics.take();
            if (*c.message)
                EXPECT_NE(said.find(c.message), std::string::npos) << said;
            else
                EXPECT_EQ(said, "");
            if (c.damage == kIntact) {
                EXPECT_EQ(back.numFaces(), 1);
                EXPECT_TRUE(back.validate() == nullptr);
            } else if (c.damage != kVertexWithoutMesh && c.damage != kNegativeCount) {
                EXPECT_EQ(back.numVertices(), 0) << c.damage;  // a damaged mesh stays empty
                EXPECT_TRUE(back.validate() == nullptr);
            }
        }
    }
}
