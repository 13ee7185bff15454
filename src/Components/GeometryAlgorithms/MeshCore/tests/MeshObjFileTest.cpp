// OBJ files: fanned faces, corner forms, area-weighted normals and texture
// coordinates, validation of numbers, ignored records, and round trips
// that give back the same floats in any process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshObjFile.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

#if KR_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

using namespace krGeom;

namespace {

// Form bit 1: normals (0, 0, 1); bit 2: UVs, float i of them uv(i).
template <class F>
void objTestAddChannels(CompactMesh& mesh, int form, F uv)
{
    // Only z is written, so the result relies on allocNormalArray leaving x and y at zero.
    if (form & 1) {
        mesh.allocNormalArray();
        for (int32_t i = 0; i < mesh.getNumVertices(); ++i)
            mesh.getNormalsRaw()[3 * i + 2] = 1.0f;
    }
    if (form & 2) {
        mesh.allocUVArray();
        for (int32_t i = 0; i < 2 * mesh.getNumVertices(); ++i)
            mesh.getUVsRaw()[i] = uv(i);
    }
}

// Gives each test its own temporary directory with a single file name in it. Every write replaces
// the previous content, so a test can run many texts through the same path one after another.
class MeshObjFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/meshobjXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        // rmdir removes only empty directories, so the file goes first. A test that wrote no file
        // makes this remove fail harmlessly, and its result is ignored.
        std::remove((m_dir + "/m.obj").c_str());
        rmdir(m_dir.c_str());
    }
    std::string path() const { return m_dir + "/m.obj"; }
    void write(const std::string& text) const
    {
        // Binary mode keeps carriage returns and a missing final newline exactly as given. The
        // stream closes when the function returns, so the text is complete before read() opens the
        // file.
        std::ofstream out(path(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string contents() const
    {
        std::ifstream in(path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads text into a fresh mesh; false when the read failed.
    bool read(const std::string& text, CompactMesh& mesh) const
    {
        write(text);
        return meshReadObj(mesh, krOS::Filename(path().c_str()));
    }
    static std::vector<int32_t> triangles(const CompactMesh& m)
    {
        return std::vector<int32_t>(m.getTrianglesRaw(), m.getTrianglesRaw() + 3 * m.getNumTriangles());
    }

    std::string m_dir;
};

}  // namespace

TEST_F(MeshObjFileTest, FacesRecordsAndValidation)
{
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    struct Case {
        const char* name;
        std::string text;
        int32_t vertices;
        std::vector<int32_t> tris;
    };
    // File numbers start at 1 and mesh indices at 0, so "f 1 2 3 4" becomes (0, 1, 2) and (0, 2,
    // 3): n corners give n - 2 triangles around the first. Corner numbers can be range-checked
    // only once all vertices are known, because a face may precede them. Negative numbers are
    // rejected, not counted from the end. An unreadable corner ends its face but keeps the
    // triangles already formed: "1 2 x" has none yet, "1 2 3 4/a" has one.
    const Case cases[] = {
        {"fan", quad + "f 1 2 3 4\n", 4, {0, 1, 2, 0, 2, 3}},
        {"five corners", quad + "v 0 2 0\nf 1 2 3 4 5\n", 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"later records", "f 1 2 3\n" + quad, 4, {0, 1, 2}},
        {"vertex 0", quad + "f 0 1 2\nf 1 2 3\n", 4, {0, 1, 2}},
        {"negative", quad + "f -1 -2 -3\nf 1 3 4\n", 4, {0, 2, 3}},
        {"past the count", quad + "f 1 2 5\nf 2 3 4\n", 4, {1, 2, 3}},
        {"overflow", quad + "f 1 2 99999999999999999999999\nf 2 3 4\n", 4, {1, 2, 3}},
        {"bad corner ends the face", quad + "f 1 2 x 3 4\n", 4, {}},
        {"bad corner keeps earlier fan", quad + "f 1 2 3 4/a 3\n", 4, {0, 1, 2}},
        {"two corners", quad + "f 1 2\n", 4, {}},
        {"comments and others", "# v 9 9 9\n  $ f 1 2 3\ng grp\no obj\nusemtl m\ns 1\nl 1 2\n" + quad + "f 1 2 3\n", 4,
         {0, 1, 2}},
        {"tab after keyword", quad + "v\t5 5 5\nf\t1 2 3\nf 1 2 3\n", 4, {0, 1, 2}},
        {"case matters", quad + "V 5 5 5\nF 1 2 3\n", 4, {}},
        {"carriage returns", "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 3\r\n", 3, {0, 1, 2}},
        {"no final newline", quad + "f 2 3 4", 4, {1, 2, 3}},
        {"leading blanks and plus", "  v +1 0 0\n\tv 0 1 0\nv 0 0 1\n   f +1 2 3\n", 3, {0, 1, 2}},
        {"empty", "", 0, {}},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message, since the assertions below are shared by the
        // whole table.
        SCOPED_TRACE(c.name);
        CompactMesh mesh;
        ASSERT_TRUE(read(c.text, mesh));
        EXPECT_EQ(mesh.getNumVertices(), c.vertices);
        EXPECT_EQ(triangles(mesh), c.tris);
    }
}

TEST_F(MeshObjFileTest, VertexRecordsFillMissingValuesWithZero)
{
    CompactMesh mesh;
    ASSERT_TRUE(read("v 1 2\nv 3 x 4\nv 5 6 7 8\nv 1e60 1 1\nvt 0.5\nf 1 2 3/1\n", mesh));
    ASSERT_EQ(mesh.getNumVertices(), 4);
    const std::vector<float> got(mesh.getVerticesRaw(), mesh.getVerticesRaw() + 12);
    // A record stops at its first unusable number and the rest stays zero: "3 x 4" gives (3, 0,
    // 0), not (3, 0, 4), and 1e60, too large for a float, also discards the two ones after it. A
    // fourth number is ignored.
    EXPECT_EQ(got, (std::vector<float>{1, 2, 0, 3, 0, 0, 5, 6, 7, 0, 0, 0}));
    ASSERT_NE(mesh.getUVsRaw(), nullptr);
    // Corner "3/1" is vertex index 2, whose texture pair sits at floats 4 and 5. The second is
    // zero because "vt 0.5" gives only one number.
    EXPECT_EQ(mesh.getUVsRaw()[4], 0.5f);
    EXPECT_EQ(mesh.getUVsRaw()[5], 0.0f);
    EXPECT_EQ(mesh.getUVsRaw()[0], 0.0f);  // no texture number there
}

TEST_F(MeshObjFileTest, CornerNormalsAndTexturesBecomeAreaWeightedVertexValues)
{
    // Triangle A (area 2) and triangle B (area 1) share vertices 1 and 3.
    const std::string text = "v 0 0 0\nv 2 0 0\nv 0 2 0\nv -1 0 0\n"
                              "vn 0 0 2\nvn 3 0 0\nvn 0 4 0\n"
                              "vt 1 1\nvt 5 7\n"
                              "f 1/1/1 2//1 3/1/1\n"
                              "f 4/2/2 1/2/3 3/9/3\n";
    CompactMesh mesh;
    ASSERT_TRUE(read(text, mesh));
    ASSERT_EQ(triangles(mesh), (std::vector<int32_t>{0, 1, 2, 3, 0, 2}));
    const float* n = mesh.getNormalsRaw();
    ASSERT_NE(n, nullptr);
    // Vertex 2 (index 1): only (0,0,2), normalised.
    EXPECT_FLOAT_EQ(n[3 * 1 + 2], 1.0f);
    // Vertex 1: 2 (0,0,2) + 1 (0,4,0), over 3, normalised.
    EXPECT_NEAR(n[0], 0.0, 1e-7);
    // Normals from the file enter the sum with their own length: 2 (0, 0, 2) + 1 (0, 4, 0) = (0,
    // 4, 4), so y and z come out equal. Normalising them first would give (0, 1, 2) and a y of
    // about 0.447.
    EXPECT_NEAR(n[1], std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(n[2], std::sqrt(0.5), 1e-6);
    // Vertex 4 (index 3) occurs only in triangle B with (3, 0, 0), which shortens to (1, 0, 0).
    EXPECT_NEAR(n[3 * 3 + 0], 1.0, 1e-7);
    const float* uv = mesh.getUVsRaw();
    ASSERT_NE(uv, nullptr);
    // Vertex 1: 2 (1,1) + 1 (5,7), over 3; vertex 3: its texture number
    // in B is out of range, so only A's (1,1) counts.
    EXPECT_NEAR(uv[0], 7.0 / 3.0, 1e-6);
    EXPECT_NEAR(uv[1], 3.0, 1e-6);
    EXPECT_NEAR(uv[2 * 2], 1.0, 1e-6);
    EXPECT_NEAR(uv[2 * 2 + 1], 1.0, 1e-6);
    // The array exists because other corners have texture numbers. A vertex that never gets a
    // valid one keeps zero.
    EXPECT_EQ(uv[2 * 1], 0.0f);  // "2//1" has no texture number
}

TEST_F(MeshObjFileTest, WrittenFilesReadBackTheSameFloatsInAnyLocale)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-1e4f, 1e4f);
    auto grid = krGeomTest::makeGrid(5, 4);
    // Every seventh float is scaled down to at most a thousandth while the others reach ten
    // thousand, so a fixed number of decimals would lose digits of the small ones.
    for (int32_t i = 0; i < 3 * grid->getNumVertices(); ++i)
        grid->getVerticesRaw()[i] = d(rng) * (i % 7 == 0 ? 1e-7f : 1.0f);
    // The returned pointer may refer to storage that the next setlocale call overwrites, so the
    // name is copied before the locale changes.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // setlocale returns null and changes nothing when the locale is not installed. The result
    // guards the next line, where constructing std::locale from an unknown name would throw. Both
    // the C and the C++ locale are switched, so number formatting through either would show a
    // decimal comma.
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::locale::global(comma ? std::locale("de_DE.UTF-8") : std::locale::classic());

    for (int form = 0; form < 4; ++form) {
        SCOPED_TRACE(form);
        auto mesh = krGeomTest::makeGrid(5, 4);
        // All four forms start from the same positions, so a failure in just one form points to
        // its channels.
        std::copy_n(grid->getVerticesRaw(), 3 * grid->getNumVertices(), mesh->getVerticesRaw());
        objTestAddChannels(*mesh, form, [&](int32_t) { return d(rng) / 3.0f; });
        ASSERT_TRUE(meshWriteObj(*mesh, krOS::Filename(path().c_str())));
        const std::string text = contents();
        // Indexed by form, so entry 1 has normals only and entry 2 UVs only. Without channels each
        // number is followed by two blanks, or by one at the line end. Mesh indices 0, 1, 7 appear
        // as 1, 2, 8.
        const char* expectFace[] = {"f 1  2  8 \n", "f 1//1 2//2 8//8\n", "f 1/1 2/2 8/8\n", "f 1/1/1 2/2/2 8/8/8\n"};
        EXPECT_NE(text.find(expectFace[form]), std::string::npos) << text.substr(text.find("f "), 40);
        EXPECT_EQ(text.find(','), std::string::npos);

        CompactMesh back;
        ASSERT_TRUE(meshReadObj(back, krOS::Filename(path().c_str())));
        ASSERT_EQ(back.getNumVertices(), mesh->getNumVertices());
        EXPECT_EQ(triangles(back), triangles(*mesh));
        // Positions must match exactly, with no tolerance, so the writer has to print enough
        // digits to identify each float.
        for (int32_t i = 0; i < 3 * mesh->getNumVertices(); ++i)
            ASSERT_EQ(back.getVerticesRaw()[i], mesh->getVerticesRaw()[i]) << i;
        EXPECT_EQ(back.getNormalsRaw() != nullptr, (form & 1) != 0);
        // Texture values get a small relative tolerance because the reader averages them by area.
        // Even the mean of equal values can differ in the last digits after multiplying, adding
        // and dividing.
        if (form & 2) {
            // Every corner of a vertex names the vertex's own value.
            for (int32_t i = 0; i < 2 * mesh->getNumVertices(); ++i)
                ASSERT_NEAR(back.getUVsRaw()[i], mesh->getUVsRaw()[i], 1e-6f * std::fabs(mesh->getUVsRaw()[i]) + 1e-30f);
        }
    }
    std::locale::global(std::locale::classic());
    // This has to come second: setting the global C++ locale to the classic one also sets the C
    // locale to "C", which would overwrite the restored name.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(MeshObjFileTest, UnopenableFilesFailAndChangeNothing)
{
    // A 1 by 1 grid has four vertices, and a failed read must leave them in place. The write fails
    // because its directory does not exist and is not created on demand.
    auto mesh = krGeomTest::makeGrid(1, 1);
    EXPECT_FALSE(meshReadObj(*mesh, krOS::Filename((m_dir + "/missing.obj").c_str())));
    EXPECT_EQ(mesh->getNumVertices(), 4);
    EXPECT_FALSE(meshWriteObj(*mesh, krOS::Filename((m_dir + "/no/such/dir.obj").c_str())));
}

#if KR_HAVE_ASSIMP
TEST_F(MeshObjFileTest, CountsAgreeWithAssimp)
{
    // Written files in every corner form, and polygons with records the
    // reader passes over.
    std::vector<std::string> files;
    for (int form = 0; form < 4; ++form) {
        auto mesh = krGeomTest::makeGrid(6, 5);
        for (int32_t i = 0; i < mesh->getNumVertices(); ++i)
            mesh->getVerticesRaw()[3 * i + 2] = 0.01f * float((i * 37) % 11);
        objTestAddChannels(*mesh, form, [](int32_t i) { return 0.1f * float(i % 13); });
        ASSERT_TRUE(meshWriteObj(*mesh, krOS::Filename(path().c_str())));
        files.push_back(contents());
    }
    // The faces have five, three and four corners, giving 3 + 1 + 2 = 6 triangles. All six
    // vertices are used by some face. An unused one would still count in the mesh read here, but
    // not in a scene built from face corners.
    files.push_back("# polygons\no shape\ng top\nv 0 0 0\nv 1 0 0\nv 2 1 0\nv 1 2 0\nv 0 1 0\nv 3 3 1\n"
                    "usemtl none\ns off\nf 1 2 3 4 5\nf 2 6 3\nf 1 2 6 5\n");
    for (const std::string& text : files) {
        CompactMesh ours;
        ASSERT_TRUE(read(text, ours));
        Assimp::Importer importer;
        // Triangulating makes Assimp's face count comparable with the fans. Joining is needed
        // because Assimp otherwise keeps separate vertices for each face. It merges corners only
        // where position and channels agree, which holds here because each vertex writes one value
        // per channel.
        const aiScene* scene = importer.ReadFile(path(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        // One file can be split into several meshes, so the counts are summed over the scene.
        unsigned faces = 0, vertices = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            faces += scene->mMeshes[m]->mNumFaces;
            vertices += scene->mMeshes[m]->mNumVertices;
        }
        EXPECT_EQ(int32_t(faces), ours.getNumTriangles());
        EXPECT_EQ(int32_t(vertices), ours.getNumVertices());
    }
}
#endif
