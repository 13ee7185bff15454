/*
 * Writes meshes to text files and reads them back, for compact and half-edge meshes. The text
 * starts with the vertex and face counts, followed by one line for each position and one for each
 * face, which gives its corner count and then indices counted from 0. The fixture gives each test
 * a directory of its own, and names handed out by path() are deleted at the end. A compact mesh is
 * replaced by what it reads, while a half-edge mesh is added to. Damaged input is checked by
 * reading into meshes whose content is known.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshTextFile.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;
using krGeomTest::makeMesh;

namespace {

class MeshTextFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the real name in place of the six X characters.
        char pattern[] = "/tmp/meshtextXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // The files go first, since rmdir removes only an empty directory.
        for (const std::string& f : m_files)
            std::remove(f.c_str());
        rmdir(m_dir.c_str());
    }
    // Records the name for TearDown, so a file made in the directory without this call would keep
    // the directory from being removed. Asking for the same name again only adds a second entry,
    // whose removal finds nothing.
    std::string path(const char* name)
    {
        m_files.push_back(m_dir + "/" + name);
        return m_files.back();
    }
    static std::string contents(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read at once.
    static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    std::string m_dir;
    std::vector<std::string> m_files;
};

std::vector<float> positionsFrom(const CompactMesh& m)
{
    return std::vector<float>(m.getVerticesRaw(), m.getVerticesRaw() + 3 * m.getNumVertices());
}

std::vector<int32_t> trianglesFrom(const CompactMesh& m)
{
    return std::vector<int32_t>(m.getTrianglesRaw(), m.getTrianglesRaw() + 3 * m.getNumTriangles());
}

}  // namespace

TEST_F(MeshTextFileTest, WritesTheExactText)
{
    const std::string one = path("one.txt");
    meshWrite(*makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}), krOS::Filename(one.c_str()));
    EXPECT_EQ(contents(one), "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");

    const std::string digits = path("digits.txt");
    meshWrite(*makeMesh({0.1f, 1.0f, -2.5e-7f}, {}), krOS::Filename(digits.c_str()));
    // Ten significant digits without trailing zeros: the float nearest to 0.1 is 0.10000000149...,
    // which gives 0.1000000015, and 1 stays 1. Nine digits are enough to get the same float back.
    EXPECT_EQ(contents(digits), "1 0\n0.1000000015 1 -2.499999994e-07\n");

    const std::string empty = path("empty.txt");
    meshWrite(*makeMesh({}, {}), krOS::Filename(empty.c_str()));
    EXPECT_EQ(contents(empty), "0 0\n");
    // Reading it empties a mesh.
    auto mesh = makeMesh({1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2});
    // A file with zero counts is valid, so it replaces the three vertices by none. A zero-length
    // file is treated as damaged and changes nothing.
    meshRead(*mesh, krOS::Filename(empty.c_str()));
    EXPECT_EQ(mesh->getNumVertices(), 0);
    EXPECT_EQ(mesh->getNumTriangles(), 0);
}

TEST_F(MeshTextFileTest, OnlyPositionsAndTrianglesTravelInAnyLocale)
{
    auto mesh = makeMesh({0.1f, 2.75f, -3, 1e20f, 0, 0, 0, 1, 0}, {0, 1, 2});
    // Normals, texture coordinates and a line are added only to show below that they do not reach
    // the file.
    mesh->allocNormalArray();
    mesh->allocUVArray();
    mesh->resizeLineArray(1);
    const std::string file = path("round.txt");
    // A comma-decimal locale changes nothing when it is installed.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // Gives null and leaves the locale as it was when this one is not installed; the test then
    // runs in the current locale.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    meshWrite(*mesh, krOS::Filename(file.c_str()));
    CompactMesh back;
    meshRead(back, krOS::Filename(file.c_str()));
    // The locale belongs to the whole process, so it is put back before the checks and the tests
    // that follow.
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(positionsFrom(back), positionsFrom(*mesh)) << (german ? "de_DE" : "C");
    EXPECT_EQ(trianglesFrom(back), trianglesFrom(*mesh));
    EXPECT_EQ(back.getNormalsRaw(), nullptr);
    EXPECT_EQ(back.getUVsRaw(), nullptr);
    EXPECT_EQ(back.getNumLines(), 0);
    EXPECT_EQ(contents(file).find(','), std::string::npos);
}

TEST_F(MeshTextFileTest, HalfEdgeMeshesWithQuadsAndRepeatedReads)
{
    const std::string quads = path("quads.txt");
    // Lines end in \r\n here, and the reader must accept them. The written file further down has
    // plain \n.
    put(quads, "6 2\r\n0 0 0\r\n1 0 0\r\n1 1 0\r\n0 1 0\r\n2 0 0\r\n2 1 0\r\n4 0 1 2 3\r\n4 1 4 5 2\r\n");
    TopoMesh topo;
    meshRead(topo, krOS::Filename(quads.c_str()));
    EXPECT_EQ(topo.numVertices(), 6);
    ASSERT_EQ(topo.numFaces(), 2);
    EXPECT_EQ(topo.firstFace().numVertices(), 4);
    EXPECT_EQ(topo.validate(), nullptr);
    // The shared edge 1-2 is linked.
    int twinned = 0;
    for (TopoMeshEdge e = topo.firstEdge(); e; e = e.nextInMesh())
        twinned += e.twin() ? 1 : 0;
    // Counts half-edges, not edges: the first face runs from 1 to 2 and the second closes from 2
    // to 1, so one shared edge counts twice.
    EXPECT_EQ(twinned, 2);

    const std::string written = path("written.txt");
    meshWrite(topo, krOS::Filename(written.c_str()));
    EXPECT_EQ(contents(written), "6 2\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0 0\n2 1 0\n4 0 1 2 3\n4 1 4 5 2\n");

    // A second read adds a second copy indexed from its own vertices.
    meshRead(topo, krOS::Filename(quads.c_str()));
    EXPECT_EQ(topo.numVertices(), 12);
    EXPECT_EQ(topo.numFaces(), 4);
    meshWrite(topo, krOS::Filename(written.c_str()));
    // The first copy has 6 vertices, so the new faces are shifted by 6: 0 1 2 3 becomes 6 7 8 9,
    // and 1 4 5 2 becomes 7 10 11 8.
    EXPECT_NE(contents(written).find("4 6 7 8 9\n4 7 10 11 8\n"), std::string::npos);

    // Quads do not go into a compact mesh.
    auto mesh = makeMesh({1, 2, 3}, {});
    meshRead(*mesh, krOS::Filename(quads.c_str()));
    // The refused file leaves the old vertex in place instead of an empty or half-read mesh.
    EXPECT_EQ(positionsFrom(*mesh), (std::vector<float>{1, 2, 3}));
}

TEST_F(MeshTextFileTest, DamagedFilesChangeNothing)
{
    // The flag marks files whose text is well formed but whose faces do not fit half-edges: a
    // corner used twice in one face, or two faces that both run from 0 to 1. The compact reader
    // takes these two.
    struct Case {
        const char* what;
        const char* text;
        bool halfEdgeOnly;  // a compact mesh takes it as it is
    } const cases[] = {
        {"negative vertex count", "-1 0\n", false},
        {"negative face count", "0 -1\n", false},
        {"counts beyond the file", "2000000000 2000000000\n0 0 0\n", false},
        {"index past the vertices", "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", false},
        {"negative index", "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n", false},
        {"not a number", "3 1\n0 0 0\n1 x 0\n0 1 0\n3 0 1 2\n", false},
        {"a decimal comma", "3 1\n0 0 0\n1,5 0 0\n0 1 0\n3 0 1 2\n", false},
        {"truncated", "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1\n", false},
        {"index beyond int", "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 99999999999\n", false},
        {"huge corner count", "3 1\n0 0 0\n1 0 0\n0 1 0\n1000000 0 1 2\n", false},
        {"repeated corner", "3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 0 2\n", true},
        {"one edge twice the same way", "4 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n3 0 1 2\n3 0 1 3\n", true},
        {"two-corner face", "3 1\n0 0 0\n1 0 0\n0 1 0\n2 0 1\n", false},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        const std::string file = path("damaged.txt");
        // Each case overwrites the same file, since opening it for output drops the old text.
        put(file, c.text);
        auto mesh = makeMesh({4, 5, 6}, {});
        meshRead(*mesh, krOS::Filename(file.c_str()));
        if (!c.halfEdgeOnly) {
            EXPECT_EQ(positionsFrom(*mesh), (std::vector<float>{4, 5, 6})) << c.what;
            EXPECT_EQ(mesh->getNumTriangles(), 0) << c.what;
        } else {
            // The file's vertex count is its first character here: 3 for the repeated corner, 3 +
            // 1 = 4 for the text that starts with 4.
            EXPECT_EQ(mesh->getNumVertices(), 3 + (c.text[0] == '4')) << c.what;
        }
        TopoMesh topo;
        meshRead(topo, krOS::Filename(file.c_str()));
        // The mesh started empty, so zero shows that no vertices are left behind when a later face
        // is refused.
        EXPECT_EQ(topo.numVertices(), 0) << c.what;
        EXPECT_EQ(topo.numFaces(), 0) << c.what;
    }
    // A file that cannot be opened changes nothing either.
    auto mesh = makeMesh({4, 5, 6}, {});
    // The name is put together by hand instead of through path(), as no file is created that would
    // need removing.
    meshRead(*mesh, krOS::Filename((m_dir + "/absent.txt").c_str()));
    EXPECT_EQ(mesh->getNumVertices(), 1);
}
