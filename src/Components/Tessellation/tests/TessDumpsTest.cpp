/*
 * Builds small curves, faces and compact meshes by hand, has the tessellation text writers print
 * them, and compares the text with literal expectations. Output to a FILE* is caught by dumpText,
 * while writers that take a path write into a fresh directory and are read back with dumpFile. The
 * helpers dumpVertex and dumpVertexLine form a pair, one making a vertex and the other the line
 * expected for it, so they must change together.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "GeometryDefinitions/CompactMesh.h"
#include "Tessellation/TessDumps.h"
#include "Tessellation/TessResults.h"
#include "TessTestFiles.h"

using namespace krTess;
using krLinear::Point2;
using krLinear::PointFlt;
using krLinear::VectorFlt;

namespace {

// Captures what a FILE* writer prints.
template <class Fn>
std::string dumpText(Fn fn)
{
    // An unnamed temporary file that vanishes on fclose. The same stream is written and then read,
    // and C requires a flush or a reposition between the two; rewind also puts the reader at the
    // first byte.
    FILE* f = std::tmpfile();
    fn(f);
    std::fflush(f);
    std::rewind(f);
    const std::string out = tessReadFile(f);
    std::fclose(f);
    return out;
}

std::string dumpFile(const std::string& path) { return tessReadFile(path); }

SurfaceVertex dumpVertex(float x)
{
    return SurfaceVertex(PointFlt(x, 1.0f, 2.0f), VectorFlt(0.0f, 0.0f, 1.0f), Point2(0.5, 0.25));
}

const char* const kDumpVertexLine = "      %s 1.000000 2.000000 0.000000 0.000000 1.000000 0.500000 0.250000\n";

// Takes x as text, so the expected line does not pass through float formatting. With "0.000000"
// the result is 78 characters, well inside the buffer.
std::string dumpVertexLine(const char* x)
{
    char buf[200];
    std::snprintf(buf, sizeof buf, kDumpVertexLine, x);
    return buf;
}

FaceData* dumpFaceWithOneTriangle()
{
    FaceData* face = new FaceData();
    SurfaceTriangle t;
    t.vertices[0] = dumpVertex(0.0f);
    t.vertices[1] = dumpVertex(1.0f);
    t.vertices[2] = dumpVertex(2.0f);
    face->triangles.append(t);
    return face;
}

}  // namespace

TEST(TessDumpsCurves, emptyRunAndTwoPointRun)
{
    CurveData data;
    pointsToData(kr::vector<Point2>{}, data);
    EXPECT_EQ(dumpText([&](FILE* f) { write_pallix_tt_curve_tess(f, data); }),
              "tesselation {\n  type { \"curve\" }\n  crv_line_strip {\n    size { 0 }\n    vertices {\n    }\n  }\n}\n");

    CurveData two;
    pointsToData(kr::vector<krLinear::Point>{{1, 2, 3}, {4, 5, 6}}, two);
    krLinear::AffineMatrix scale(2.0);
    // With false as last argument the matrix is applied, so (4, 5, 6) scaled by 2 prints as 8 10
    // 12; true leaves the points as stored. The fourth column is 1 for this second point either
    // way.
    const std::string scaled = dumpText([&](FILE* f) { write_pallix_tt_curve_tess(f, two, scale, false); });
    EXPECT_NE(scaled.find("      8.000000 10.000000 12.000000 1.000000\n"), std::string::npos);
    const std::string plain = dumpText([&](FILE* f) { write_pallix_tt_curve_tess(f, two, scale, true); });
    EXPECT_NE(plain.find("      4.000000 5.000000 6.000000 1.000000\n"), std::string::npos);
    write_pallix_tt_curve_tess(static_cast<FILE*>(nullptr), two);  // writes nothing, no crash
}

TEST(TessDumpsFaces, surfaceForOneFaceShellWithFaceNumbers)
{
    FaceData* a = dumpFaceWithOneTriangle();
    FaceData* b = dumpFaceWithOneTriangle();
    b->quadStrips.append(new SurfaceQuadStrip());
    b->quadStrips[0]->vertices.append(dumpVertex(3.0f));

    const std::string one = dumpText([&](FILE* f) { write_pallix_tt_face_tess(f, a); });
    const std::string triangleBody = "   normals { 1 }\n    size { 3 }\n    vertices {\n" + dumpVertexLine("0.000000") +
                                     dumpVertexLine("1.000000") + dumpVertexLine("2.000000") + "    }\n  }\n";
    EXPECT_EQ(one, "tesselation {\n  type { \"surface\" }\n  srf_triangles {\n" + triangleBody + "}\n");

    // Two faces make a shell, and their blocks then carry the index in the list as face_num. Face
    // b prints two blocks, triangles and quad strip, both numbered 1. The single-face call above
    // prints no number.
    kr::vector<FaceData*> both{a, b};
    const std::string shell = dumpText([&](FILE* f) { write_pallix_tt_face_tess(f, both); });
    EXPECT_EQ(shell, "tesselation {\n  type { \"shell\" }\n"
                     "  srf_triangles {\n    face_num { 0 }\n" +
                         triangleBody + "  srf_triangles {\n    face_num { 1 }\n" + triangleBody +
                         "  srf_quad_strip {\n    face_num { 1 }\n   normals { 0 }\n    size { 1 }\n    vertices {\n"
                         "      3.000000 1.000000 2.000000 0.500000 0.250000\n    }\n  }\n}\n");
    delete a;
    delete b;
}

TEST(TessDumpsFaces, compactFacesPutTrianglesLast)
{
    FaceData face;
    SurfaceTriStrip* strip = new SurfaceTriStrip();
    for (int i = 0; i < 4; ++i)
        strip->vertices.append(dumpVertex(float(i)));
    face.triStrips.append(strip);
    SurfaceTriFan* fan = new SurfaceTriFan();
    for (int i = 0; i < 3; ++i)
        fan->vertices.append(dumpVertex(float(10 + i)));
    face.triFans.append(fan);
    SurfaceTriangle t;
    for (int c = 0; c < 3; ++c)
        t.vertices[c] = dumpVertex(float(20 + c));
    face.triangles.append(t);
    CompactFaceData* compact = createCompactFaceData(&face);
    // Entries in the order strip, triangle, fan.
    kr::vector<SurfaceStripInfo> reordered{compact->primitives[1], compact->primitives[0], compact->primitives[2]};
    // Puts the triangle between strip and fan, so the output order tested below cannot come from
    // the order of the entries.
    compact->primitives = reordered;
    kr::vector<CompactFaceData*> faces{compact};
    const std::string text = dumpText([&](FILE* f) { write_pallix_tt_face_tess(f, faces); });
    const size_t s = text.find("  srf_tri_strip {\n");
    const size_t fn = text.find("  srf_tri_fan {\n");
    const size_t tr = text.find("  srf_triangles {\n");
    // npos is the largest size_t, so a missing triangle block would pass the order comparison
    // below; these checks stop the test first.
    ASSERT_NE(s, std::string::npos);
    ASSERT_NE(fn, std::string::npos);
    ASSERT_NE(tr, std::string::npos);
    EXPECT_LT(s, fn);
    EXPECT_LT(fn, tr);
    EXPECT_NE(text.find("  srf_triangles {\n   normals { 1 }\n    size { 3 }\n"), std::string::npos);
    EXPECT_EQ(text.find("face_num"), std::string::npos);

    // Transformed: positions by the matrix, normals by its normal matrix.
    const std::string moved =
        dumpText([&](FILE* f) { write_pallix_tt_face_tess(f, faces, krLinear::AffineMatrix(3.0), false); });
    // The first triangle corner (20, 1, 2) times 3 gives 60 3 6, while its normal stays (0, 0, 1)
    // and its UV is untouched.
    EXPECT_NE(moved.find("      60.000000 3.000000 6.000000 0.000000 0.000000 1.000000 0.500000 0.250000\n"),
              std::string::npos);
    delete compact;
}

TEST(TessDumpsFiles, boundariesAndCompactMeshes)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tessdumpXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string loops = std::string(dir) + "/loops.tt";
    const kr::vector<Point2> pts{{0, 0}, {1, 0}, {1, 1}, {0.25, 0.25}, {0.5, 0.25}, {0.5, 0.5}};
    write_pallix_tt_cdt_boundaries(loops.c_str(), pts, kr::vector<int>{0, 1, 2, 0, 3, 5, 4, 3},
                                   kr::vector<int>{4, 4});
    const std::string text = dumpFile(loops);
    EXPECT_EQ(text.find("tesselation {"), 0u);
    EXPECT_NE(text.find("tesselation {", 1), std::string::npos);
    EXPECT_NE(text.find("      0.500000 0.500000 0.000000 1.000000\n"), std::string::npos);

    krGeom::CompactMesh mesh;
    mesh.resizeVertexArray(3);
    mesh.allocNormalArray();
    mesh.allocUVArray();
    for (int i = 0; i < 3; ++i) {
        mesh.getVertices()[i].set(float(i), 0.0f, 0.0f);
        // Length 2 tells two uses apart: the surface block prints the stored 0 0 2, while the
        // needle at vertex 2 ends at z = 0.1, which needs the normal brought to unit length first.
        mesh.getNormals()[i].set(0.0f, 0.0f, 2.0f);
        mesh.getUVs()[i].set(float(i) * 0.5f, 0.0f);
    }
    mesh.resizeTriangleArray(1);
    for (int c = 0; c < 3; ++c)
        mesh.getTriangles()[0].v[c] = c;
    const std::string meshFile = std::string(dir) + "/mesh.tt";
    write_pallix_tt_compact_mesh(meshFile.c_str(), mesh);
    const std::string m = dumpFile(meshFile);
    EXPECT_NE(m.find("      2.000000 0.000000 0.000000 0.000000 0.000000 2.000000 1.000000 0.000000\n  }\n  }\n  }\n"),
              std::string::npos);
    // The normal needles have length 0.1.
    EXPECT_NE(m.find("      2.000000 0.000000 0.100000 1.000000\n"), std::string::npos);
    // The mesh is also written flattened into parameter space, with (u, v, 0) as position: u = i *
    // 0.5 gives 0 and 0.5 for the first two vertices.
    EXPECT_NE(m.find("   normals { 0 }\n    size { 3 }\n    vertices {\n      0.000000 0.000000 0.000000 0.000000 0.000000\n      0.500000 0.000000 0.000000 0.000000 0.000000\n"),
              std::string::npos);
    std::remove(loops.c_str());
    std::remove(meshFile.c_str());
    rmdir(dir);

    // An unwritable path writes nothing and does not fail.
    write_pallix_tt_compact_mesh("/nonexistent-dir/x.tt", mesh);
}

TEST(TessDumpsLocale, numbersUseDecimalPointsUnderAnyLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string it returned.
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale";
    CurveData data;
    pointsToData(kr::vector<Point2>{{0.5, 1.5}}, data);
    const std::string text = dumpText([&](FILE* f) { write_pallix_tt_curve_tess(f, data); });
    // The locale is process-wide, so it is put back before other tests run. A German decimal comma
    // would print 0,500000 and miss the expected line.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(text.find("      0.500000 1.500000 0.000000 0.000000\n"), std::string::npos);
}
