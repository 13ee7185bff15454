#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Base/OS/AppOutput.h"
#include "Base/Utility/String.h"
#include "GeometryAlgorithms/MeshSeam/MeshReparameterize.h"
#include "GeometryAlgorithms/Sparse/ConjugateGradient.h"
#include "GeometryAlgorithms/MeshSeam/tests/MeshSeamTestSupport.h"

#if KR_HAVE_CGAL && KR_HAVE_EIGEN
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_parameterization/LSCM_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/Two_vertices_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/parameterize.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#endif

namespace {

// What the flattening reports on the application output while it lives.
class ReparamOutput {
public:
    ReparamOutput()
    {
        char name[] = "/tmp/reparam-out-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        m_path = name;
        krOS::AppOutput::getInstance().out.open(krString::IString(m_path.c_str(), krString::UTF8Encoding), false);
    }
    ~ReparamOutput()
    {
        krOS::AppOutput::getInstance().out.close();
        std::remove(m_path.c_str());
    }
    std::string text()
    {
        krOS::AppOutput::getInstance().out.close();
        std::ifstream in(m_path);
        std::stringstream s;
        s << in.rdbuf();
        krOS::AppOutput::getInstance().out.open(krString::IString(m_path.c_str(), krString::UTF8Encoding), true);
        return s.str();
    }

private:
    std::string m_path;
};

// A disk of rings x sectors quads (a fan in the middle) on a gentle bump,
// or rolled onto a cylinder of radius `roll` (developable) when bump is 0;
// `squeeze` moves the second-last ring that close to the last.
std::unique_ptr<krGeom::CompactMesh> bumpyDisk(int rings, int sectors, double bump, double roll = 0,
                                               double squeeze = 0)
{
    std::vector<float> pos{0.0f, 0.0f, float(bump)};
    std::vector<int32_t> tris;
    const double pi = 3.14159265358979323846;
    for (int r = 1; r <= rings; ++r)
        for (int s = 0; s < sectors; ++s) {
            const double rad = squeeze > 0 && r >= rings - 5 ? 1.0 - (rings - r) * squeeze : double(r) / rings;
            const double a = 2 * pi * s / sectors + (squeeze > 0 ? 0 : 0.1 * r);
            const double x = rad * std::cos(a), y = 0.8 * rad * std::sin(a);
            if (roll > 0)
                pos.insert(pos.end(), {float(roll * std::sin(x / roll)), float(y), float(roll * (1 - std::cos(x / roll)))});
            else
                pos.insert(pos.end(), {float(x), float(y), float(bump * std::cos(2.0 * rad) * (1 + 0.3 * std::sin(3 * a)))});
        }
    auto at = [&](int r, int s) { return r == 0 ? 0 : int32_t(1 + (r - 1) * sectors + (s + sectors) % sectors); };
    for (int s = 0; s < sectors; ++s)
        tris.insert(tris.end(), {0, at(1, s), at(1, s + 1)});
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < sectors; ++s)
            tris.insert(tris.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s), at(r + 1, s + 1), at(r, s + 1)});
    return krGeomTest::makeMesh(pos, tris);
}

std::vector<float> uvsOf(const krGeom::CompactMesh& m)
{
    const float* uv = m.getUVsRaw();
    return uv ? std::vector<float>(uv, uv + 2 * m.getNumVertices()) : std::vector<float>();
}

}  // namespace

TEST(MeshReparameterize, FlatSquareFillsTheUnitSquare)
{
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0}, {0, 1, 2, 0, 2, 3});
    ReparamOutput out;
    krGeom::reparameterizeMesh r(*mesh);
    ASSERT_TRUE(r.flatten());
    EXPECT_NE(out.text().find("- - - MeshReparameterize: genus = 0\n"), std::string::npos);
    const std::vector<float> uv = uvsOf(*mesh);
    ASSERT_EQ(uv.size(), 8u);
    // A flat mesh keeps its shape: the corners of the unit square.
    for (float c : uv)
        EXPECT_TRUE(std::fabs(c) < 1e-5 || std::fabs(c - 1) < 1e-5) << c;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        EXPECT_NEAR(std::hypot(uv[2 * i] - uv[2 * j], uv[2 * i + 1] - uv[2 * j + 1]), 1.0, 1e-5);
    }
    EXPECT_LT(r.getSolveInfo().relativeResidual, 1e-6);

    // A vertex no triangle uses has no equation of its own: it stays where
    // the plane puts it instead of spoiling the solve.
    auto orphan = krGeomTest::makeMesh({0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 1, 1, 5}, {0, 1, 2, 0, 2, 3});
    krGeom::reparameterizeMesh ro(*orphan);
    ASSERT_TRUE(ro.flatten());
    const std::vector<float> uvo = uvsOf(*orphan);
    for (float c : uvo)
        EXPECT_TRUE(std::isfinite(c) && c >= 0.0f && c <= 1.0f) << c;
    // The square keeps its shape beside it.
    const double side = std::hypot(uvo[0] - uvo[2], uvo[1] - uvo[3]);
    EXPECT_GT(side, 0.1);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(std::hypot(uvo[2 * i] - uvo[2 * ((i + 1) % 4)], uvo[2 * i + 1] - uvo[2 * ((i + 1) % 4) + 1]), side, 1e-5);
}

TEST(MeshReparameterize, ModelSizeDoesNotChangeTheMap)
{
    // UVs are normalised to the unit square, so a bumpy disk modelled a
    // million times smaller or larger flattens to the same map: none of its
    // triangles may count as degenerate for being small.
    auto unit = bumpyDisk(10, 16, 0.3);
    krGeom::reparameterizeMesh ru(*unit);
    ASSERT_TRUE(ru.flatten());
    const std::vector<float> reference = uvsOf(*unit);
    for (double scale : {1e-6, 1e6}) {
        auto mesh = bumpyDisk(10, 16, 0.3);
        float* p = mesh->getVerticesRaw();
        for (int i = 0; i < 3 * mesh->getNumVertices(); ++i)
            p[i] = float(p[i] * scale);
        krGeom::reparameterizeMesh r(*mesh);
        ASSERT_TRUE(r.flatten()) << scale;
        const std::vector<float> uv = uvsOf(*mesh);
        ASSERT_EQ(uv.size(), reference.size());
        for (size_t i = 0; i < uv.size(); ++i)
            EXPECT_NEAR(uv[i], reference[i], 1e-4) << scale << " " << i;
    }
}

TEST(MeshReparameterize, SurfacesThatAreNoDisk)
{
    {
        // A torus: genus 1; without cutting nothing is written.
        auto torus = krSeamTest::makeTorus(12, 8);
        ReparamOutput out;
        krGeom::reparameterizeMesh r(*torus);
        r.enableMeshCutSurface(false);
        EXPECT_FALSE(r.flatten());
        EXPECT_NE(out.text().find("- - - MeshReparameterize: genus = 1\n"), std::string::npos);
        EXPECT_EQ(torus->getUVs(), nullptr);
    }
    {
        // A closed surface has no boundary: cut open first, or refused.
        auto closed = krGeomTest::makeGrid(6, 6, true);
        krGeom::reparameterizeMesh off(*closed);
        off.enableMeshCutSurface(false);
        EXPECT_FALSE(off.flatten());
        krGeom::reparameterizeMesh on(*closed);
        ASSERT_TRUE(on.flatten());
        for (float c : uvsOf(*closed))
            EXPECT_TRUE(c >= -1e-6f && c <= 1.0f + 1e-6f);
    }
    {
        auto torus = krSeamTest::makeTorus(12, 8);
        krGeom::reparameterizeMesh r(*torus);
        EXPECT_TRUE(r.flatten());
    }
}

TEST(MeshReparameterize, CylinderFillsItsSecondLoop)
{
    std::vector<float> pos;
    std::vector<int32_t> tris;
    const int n = 16, h = 3;
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i < n; ++i) {
            const double a = 2 * 3.14159265358979 * i / n;
            const double r = 1.0 + 0.5 * j;  // widening: the top loop is the larger
            pos.insert(pos.end(), {float(r * std::cos(a)), float(r * std::sin(a)), float(j)});
        }
    auto at = [&](int i, int j) { return int32_t(j * n + (i + n) % n); };
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < n; ++i)
            tris.insert(tris.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    auto mesh = krGeomTest::makeMesh(pos, tris);
    ReparamOutput out;
    krGeom::reparameterizeMesh r(*mesh);
    ASSERT_TRUE(r.flatten());
    EXPECT_NE(out.text().find("getMeshGenus: numBoundaries 2 \n"), std::string::npos);
    // Conformal: the rings stay apart and in order of radius round the
    // filled inner loop; no two vertices share a place.
    const std::vector<float> uv = uvsOf(*mesh);
    double minGap = 1e9;
    for (size_t a = 0; a < pos.size() / 3; ++a)
        for (size_t b = a + 1; b < pos.size() / 3; ++b)
            minGap = std::min(minGap, double(std::hypot(uv[2 * a] - uv[2 * b], uv[2 * a + 1] - uv[2 * b + 1])));
    EXPECT_GT(minGap, 1e-3);
}

TEST(MeshReparameterize, RefusalsKeepTheTargetsUVs)
{
    {
        // A repeated index stops the flattening with its message.
        auto mesh = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 2});
        mesh->allocUVArray();
        for (int i = 0; i < 8; ++i)
            mesh->getUVsRaw()[i] = 0.25f * i;
        const std::vector<float> before = uvsOf(*mesh);
        ReparamOutput out;
        krGeom::reparameterizeMesh r(*mesh);
        EXPECT_FALSE(r.flatten());
        EXPECT_NE(out.text().find("Found degenerate triangle 1 (0,2,2), mesh not changed. \n"), std::string::npos);
        EXPECT_EQ(uvsOf(*mesh), before);
    }
    {
        // Needle triangles and a disk ten micrometres across strain the
        // solver: UVs are written exactly when it converged or its relative
        // residual fell below 1e-6, and a refusal leaves them as they were.
        std::vector<std::unique_ptr<krGeom::CompactMesh>> hard;
        hard.push_back(bumpyDisk(6, 24, 0.3, 0.0, 1e-7));
        hard.push_back(bumpyDisk(6, 24, 0.3));
        for (int i = 0; i < 3 * hard.back()->getNumVertices(); ++i)
            hard.back()->getVerticesRaw()[i] *= 1e-5f;
        for (auto& band : hard) {
            band->allocUVArray();
            for (int i = 0; i < 2 * band->getNumVertices(); ++i)
                band->getUVsRaw()[i] = 0.5f;
            krGeom::reparameterizeMesh r(*band);
            const bool ok = r.flatten();
            const auto& info = r.getSolveInfo();
            EXPECT_EQ(ok, info.code == int(krGeom::ConjugateGradient::Converged) || info.relativeResidual < 1e-6);
            int untouched = 0;
            for (float c : uvsOf(*band))
                untouched += c == 0.5f;
            if (!ok)
                EXPECT_EQ(untouched, 2 * band->getNumVertices());
            else
                EXPECT_LT(untouched, band->getNumVertices());
        }
    }
}

TEST(MeshReparameterize, CompactionThatJoinsLoops)
{
    // Two triangles with their own copies of a shared edge: compaction makes
    // them one piece with one loop.
    auto make = [] {
        return krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3, 4, 5});
    };
    {
        auto mesh = make();
        ReparamOutput out;
        krGeom::reparameterizeMesh r(*mesh);
        r.enableMeshCompact(false);
        EXPECT_FALSE(r.flatten());  // two separate triangles are no disk
        const std::string t = out.text();
        EXPECT_NE(t.find("prepareMesh: numBoundaries o = 2, c = 1\n"), std::string::npos);
        EXPECT_NE(t.find("prepareMesh: compacting changed topology, reverting\n"), std::string::npos);
    }
    {
        auto mesh = make();
        krGeom::reparameterizeMesh r(*mesh);
        ASSERT_TRUE(r.flatten());
        const std::vector<float> uv = uvsOf(*mesh);
        // Merged copies share their UVs.
        EXPECT_FLOAT_EQ(uv[0], uv[6]);
        EXPECT_FLOAT_EQ(uv[1], uv[7]);
        EXPECT_FLOAT_EQ(uv[4], uv[8]);
        EXPECT_FLOAT_EQ(uv[5], uv[9]);
    }
}

#if KR_HAVE_CGAL && KR_HAVE_EIGEN
namespace {

// Largest distance, in the unit square, between our UVs and the peer's
// least-squares conformal map pinned at the same two vertices.
double reparamPeerGap(std::unique_ptr<krGeom::CompactMesh> mesh, int rings, int sectors)
{
    const int n = mesh->getNumVertices();
    const std::vector<float> pos(mesh->getVerticesRaw(), mesh->getVerticesRaw() + 3 * n);
    krGeom::reparameterizeMesh r(*mesh);
    if (!r.flatten())
        return 1e9;
    const std::vector<float> ours = uvsOf(*mesh);

    // Our pins: the border's extreme vertices along its widest axis (x).
    int lo = -1, hi = -1;
    for (int v = 1 + (rings - 1) * sectors; v < n; ++v) {
        if (lo < 0 || pos[3 * size_t(v)] < pos[3 * size_t(lo)])
            lo = v;
        if (hi < 0 || pos[3 * size_t(v)] > pos[3 * size_t(hi)])
            hi = v;
    }
    using K = CGAL::Simple_cartesian<double>;
    using SM = CGAL::Surface_mesh<K::Point_3>;
    namespace SMP = CGAL::Surface_mesh_parameterization;
    SM sm;
    std::vector<SM::Vertex_index> vi;
    for (int v = 0; v < n; ++v)
        vi.push_back(sm.add_vertex(K::Point_3(pos[3 * size_t(v)], pos[3 * size_t(v) + 1], pos[3 * size_t(v) + 2])));
    for (int t = 0; t < mesh->getNumTriangles(); ++t) {
        const int32_t* c = mesh->getTrianglesRaw() + 3 * t;
        sm.add_face(vi[size_t(c[0])], vi[size_t(c[1])], vi[size_t(c[2])]);
    }
    auto border = CGAL::Polygon_mesh_processing::longest_border(sm).first;
    auto uvmap = sm.add_property_map<SM::Vertex_index, K::Point_2>("v:uv").first;
    using Border = SMP::Two_vertices_parameterizer_3<SM>;
    Border pins(vi[size_t(lo)], vi[size_t(hi)]);
    if (SMP::parameterize(sm, SMP::LSCM_parameterizer_3<SM, Border>(pins), border, uvmap) != SMP::OK)
        return 1e9;

    // Conformal maps pinned at two points agree up to a similarity: carry
    // the peer's map onto ours through the pins, then compare.
    using C = std::complex<double>;
    auto peer = [&](int v) { return C(uvmap[vi[size_t(v)]].x(), uvmap[vi[size_t(v)]].y()); };
    auto mine = [&](int v) { return C(ours[2 * size_t(v)], ours[2 * size_t(v) + 1]); };
    double worst = 0;
    for (bool mirrored : {false, true}) {
        auto p = [&](int v) { return mirrored ? std::conj(peer(v)) : peer(v); };
        const C a = (mine(hi) - mine(lo)) / (p(hi) - p(lo));
        const C b = mine(lo) - a * p(lo);
        double w = 0;
        for (int v = 0; v < n; ++v)
            w = std::max(w, std::abs(a * p(v) + b - mine(v)));
        worst = mirrored ? std::min(worst, w) : w;
    }
    return worst;
}

}  // namespace

TEST(MeshReparameterize, MatchesCgalLeastSquaresConformalMap)
{
    // Flat and rolled (developable) disks flatten without distortion: both
    // find that map.
    EXPECT_LT(reparamPeerGap(bumpyDisk(8, 24, 0.0), 8, 24), 1e-4);
    EXPECT_LT(reparamPeerGap(bumpyDisk(8, 24, 0.0, 0.7), 8, 24), 2e-3);
    // On a bump the peer weighs each triangle's conformality by its area
    // once more, so the maps only come close.
    EXPECT_LT(reparamPeerGap(bumpyDisk(8, 24, 0.3), 8, 24), 0.02);
}
#endif
