/*
 * Computes one curvature value per vertex in four thread-pool jobs: cotangents per triangle
 * corner, interior vertices, boundary vertices, then boundary corners. Each job cuts its triangles
 * or vertices into contiguous shares and a thread writes only the entries of its own share, so no
 * locks are used. Later jobs read what earlier ones left in the cotangent table and in out, which
 * fixes their order. A vertex counts as interior when it has as many neighbours as triangles; an
 * open fan has one neighbour more.
 */
#include "GeometryAlgorithms/MeshCore/MeshCurvature.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Base/Linear/Tolerance.h"
#include "Base/OS/StopWatch.h"
#include "Base/Utility/ThreadPool.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

// Shares differ by at most one item, the first ones taking the remainder. For 10 items and 4
// threads they are [0, 3), [3, 6), [6, 8) and [8, 10). With fewer items than threads the last
// shares are empty.
void curvatureShare(int32_t count, int threadIndex, int numThreads, int32_t& begin, int32_t& end)
{
    const int32_t share = count / numThreads;
    const int32_t extra = count % numThreads;
    begin = threadIndex * share + std::min<int32_t>(threadIndex, extra);
    end = begin + share + (threadIndex < extra ? 1 : 0);
}

struct CurvatureVec {
    double x, y, z;
};

CurvatureVec curvatureAt(const float* v, int32_t i)
{
    const float* p = v + 3 * size_t(i);
    return {double(p[0]), double(p[1]), double(p[2])};
}
CurvatureVec operator-(const CurvatureVec& a, const CurvatureVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double curvatureDot(const CurvatureVec& a, const CurvatureVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CurvatureVec curvatureCross(const CurvatureVec& a, const CurvatureVec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Cotangents per corner; a triangle of no area gets zeros and flag 0. The
// table is left unfilled here: each thread writes every entry of its share,
// so the pages are first touched in parallel rather than zeroed up front by
// the calling thread.
class ComputeCotangents : public krUtil::ThreadedAlg {
public:
    ComputeCotangents(const CompactMesh& mesh, const float* vertices)
        : m_mesh(mesh), m_vertices(vertices), cot(new double[3 * size_t(mesh.getNumTriangles())]),
          usable(new uint8_t[size_t(mesh.getNumTriangles())])
    {
    }

    void execute(int threadIndex, int numThreads) override
    {
        int32_t begin, end;
        curvatureShare(m_mesh.getNumTriangles(), threadIndex, numThreads, begin, end);
        const int32_t* tris = m_mesh.getTrianglesRaw();
        for (int32_t t = begin; t < end; ++t) {
            const CurvatureVec c[3] = {curvatureAt(m_vertices, tris[3 * t]), curvatureAt(m_vertices, tris[3 * t + 1]),
                                       curvatureAt(m_vertices, tris[3 * t + 2])};
            double value[3];
            bool ok = true;
            for (int k = 0; k < 3; ++k) {
                const CurvatureVec a = c[(k + 1) % 3] - c[k];
                const CurvatureVec b = c[(k + 2) % 3] - c[k];
                const double ab = curvatureDot(a, b);
                // The squared length of the cross product of a and b, by Lagrange's identity, so
                // ab / sqrt(d) is cosine over sine. With a = (1, 0, 0) and b = (1, 1, 0), ab is 1
                // and d is 1 * 2 - 1 = 1, giving cotangent 1 for 45 degrees.
                const double d = curvatureDot(a, a) * curvatureDot(b, b) - ab * ab;
                // The negated comparison also catches NaN, and isfinite catches overflow. One
                // failing corner voids the whole triangle.
                if (!(d > 0.0) || !std::isfinite(d)) {
                    ok = false;
                    break;
                }
                value[k] = ab / std::sqrt(d);
            }
            for (int k = 0; k < 3; ++k)
                cot[3 * size_t(t) + size_t(k)] = ok ? value[k] : 0.0;
            usable[size_t(t)] = ok ? 1 : 0;
        }
    }

    const CompactMesh& m_mesh;
    const float* m_vertices;
    // Entry 3 * t + k belongs to corner k of triangle t. InteriorCurvature keeps a reference to
    // this object, so it must outlive that job.
    std::unique_ptr<double[]> cot;
    // Tells a left-out triangle from a right angle, whose cotangent is 0 as well.
    std::unique_ptr<uint8_t[]> usable;
};

// Returns 2 without checking it, so v must be a corner of tri; callers pass triangles taken from
// v's own adjacency.
int curvatureCornerOf(const int32_t* tri, int32_t v)
{
    return tri[0] == v ? 0 : tri[1] == v ? 1 : 2;
}

// Writes a value for each vertex, 0 where the fan is not closed; BoundaryCurvature later replaces
// those zeros. The fan buffer is local to a thread's share and reused from vertex to vertex.
class InteriorCurvature : public krUtil::ThreadedAlg {
public:
    InteriorCurvature(const CompactMesh& mesh, const float* vertices, const float* normals, const MeshAdjTris& adjTris,
                      const MeshAdjVertices& adjVertices, const ComputeCotangents& cot, MeshCurvature kind, float* out)
        : m_mesh(mesh), m_vertices(vertices), m_normals(normals), m_adjTris(adjTris), m_adjVertices(adjVertices),
          m_cot(cot), m_kind(kind), m_out(out)
    {
    }

    void execute(int threadIndex, int numThreads) override
    {
        int32_t begin, end;
        curvatureShare(m_mesh.getNumVertices(), threadIndex, numThreads, begin, end);
        std::vector<int32_t> fan;
        for (int32_t v = begin; v < end; ++v)
            m_out[v] = float(curvature(v, fan));
    }

private:
    double curvature(int32_t v, std::vector<int32_t>& fan) const
    {
        const int32_t n = m_adjVertices.numVertices(v);
        const int32_t f = m_adjTris.numTris(v);
        // A closed fan of f triangles has exactly f neighbours. The test on n also stops isolated
        // vertices, where both counts are 0.
        if (n <= 1 || n != f)
            return 0.0;
        const int32_t* tris = m_mesh.getTrianglesRaw();
        fan.assign(m_adjTris.triIndices(v), m_adjTris.triIndices(v) + f);
        // Puts the triangles in order around v: the one after prev has prev's last corner right
        // after v. With v = 0, (0, 1, 2) is followed by (0, 2, 3). This relies on consistent
        // winding; when no candidate fits, slot i keeps what it had.
        for (int32_t i = 1; i < f; ++i) {
            const int32_t* prev = tris + 3 * size_t(fan[size_t(i - 1)]);
            const int32_t b = prev[(curvatureCornerOf(prev, v) + 2) % 3];
            for (int32_t j = i; j < f; ++j) {
                const int32_t* cand = tris + 3 * size_t(fan[size_t(j)]);
                if (cand[(curvatureCornerOf(cand, v) + 1) % 3] == b) {
                    std::swap(fan[size_t(i)], fan[size_t(j)]);
                    break;
                }
            }
        }
        const CurvatureVec xv = curvatureAt(m_vertices, v);
        double angleSum = 0.0;
        CurvatureVec k = {0.0, 0.0, 0.0};
        double area = 0.0;
        // Each step handles triangle t and the edge from v to q that it shares with the next
        // triangle. The index wraps at f, so each edge of the fan is weighted once.
        for (int32_t i = 0; i < f; ++i) {
            const int32_t t = fan[size_t(i)];
            const int32_t* tri = tris + 3 * size_t(t);
            const int cv = curvatureCornerOf(tri, v);
            const int cp = (cv + 1) % 3;
            const int cq = (cv + 2) % 3;
            const CurvatureVec xp = curvatureAt(m_vertices, tri[cp]);
            const CurvatureVec xq = curvatureAt(m_vertices, tri[cq]);
            const CurvatureVec ep = xv - xp;
            const CurvatureVec eq = xv - xq;
            const int32_t next = fan[size_t((i + 1) % f)];
            const int32_t* nextTri = tris + 3 * size_t(next);
            const int nv = curvatureCornerOf(nextTri, v);
            const int32_t q = tri[cq];
            // The corner of the next triangle that is neither v nor q.
            int nOpp = (nv + 1) % 3;
            if (nextTri[nOpp] == q)
                nOpp = (nv + 2) % 3;
            const double cotNext = m_cot.usable[size_t(next)] ? m_cot.cot[3 * size_t(next) + size_t(nOpp)] : 0.0;
            if (m_cot.usable[size_t(t)]) {
                // Rounding can push the cosine slightly outside [-1, 1], where acos would return
                // NaN. The usable flag rules out sides of zero length in the division.
                const double c = curvatureDot(ep, eq) / std::sqrt(curvatureDot(ep, ep) * curvatureDot(eq, eq));
                angleSum += std::acos(std::max(-1.0, std::min(1.0, c)));
            }
            // The cotangents of the two angles facing edge v-q: at p in this triangle and at the
            // far corner in the next. If one triangle is unusable, the other still contributes its
            // part, so this comes before the continue below.
            const double w = (m_cot.usable[size_t(t)] ? m_cot.cot[3 * size_t(t) + size_t(cp)] : 0.0) + cotNext;
            k.x += w * eq.x;
            k.y += w * eq.y;
            k.z += w * eq.z;
            if (!m_cot.usable[size_t(t)])
                continue;
            const double cotV = m_cot.cot[3 * size_t(t) + size_t(cv)];
            const double cotP = m_cot.cot[3 * size_t(t) + size_t(cp)];
            const double cotQ = m_cot.cot[3 * size_t(t) + size_t(cq)];
            const CurvatureVec cr = curvatureCross(xq - xv, xp - xv);
            const double twiceArea = std::sqrt(curvatureDot(cr, cr));
            // Mixed area: the Voronoi part when no angle is obtuse, otherwise half the triangle if
            // the obtuse angle is at v and a quarter if it is elsewhere. A negative cotangent
            // marks an obtuse angle. For a right angle at v with legs of 1, cotP and cotQ are 1
            // and the sum is (1 + 1) / 8 = 0.25, half of the area 0.5.
            if (cotV >= 0.0 && cotP >= 0.0 && cotQ >= 0.0)
                area += (cotQ * curvatureDot(ep, ep) + cotP * curvatureDot(eq, eq)) / 8.0;
            else if (cotV < 0.0)
                area += twiceArea / 4.0;
            else
                area += twiceArea / 8.0;
        }
        // No usable triangle, or a NaN, would otherwise spoil the divisions below.
        if (!(area > 0.0))
            return 0.0;
        double h = 0.0;
        if (m_kind != eGaussianCurvature) {
            h = std::sqrt(curvatureDot(k, k));
            // A shorter k has no dependable direction to compare with the normal, so h stays
            // positive. Otherwise k points away from the neighbours, along an outward normal on a
            // bump (positive) and against it in a hollow (negative).
            if (h >= krLinear::epsilonTol) {
                const float* nrm = m_normals + 3 * size_t(v);
                if (k.x * double(nrm[0]) + k.y * double(nrm[1]) + k.z * double(nrm[2]) < 0.0)
                    h = -h;
            }
            // The mean curvature normal is k / (2 * area) and the mean curvature is half its
            // length, hence the 4.
            h /= 4.0 * area;
        }
        double g = 0.0;
        // The angle deficit over the area. Angles around a flat vertex add up to a full turn and
        // give 0; three right angles, as at a cube's corner, leave a deficit of about 1.571.
        if (m_kind != eMeanCurvature)
            g = (6.283185307179586 - angleSum) / area;
        switch (m_kind) {
        case eMeanCurvature:
            return h;
        case eGaussianCurvature:
            return g;
        case eMinPrincipalCurvature:
        case eMaxPrincipalCurvature: {
            // On a smooth surface h * h - g is not negative, but the discrete values can make it
            // so, hence fabs. The swap orders by magnitude: h = -2 and g = 3 give s = 1, k1 = -1
            // and k2 = -3, so the maximum is -3.
            const double s = std::sqrt(std::fabs(h * h - g));
            double k1 = h + s;
            double k2 = 2.0 * h - k1;
            if (std::fabs(k2) > std::fabs(k1))
                std::swap(k1, k2);
            return m_kind == eMaxPrincipalCurvature ? k1 : k2;
        }
        default:
            return 0.0;
        }
    }

    const CompactMesh& m_mesh;
    const float* m_vertices;
    const float* m_normals;
    const MeshAdjTris& m_adjTris;
    const MeshAdjVertices& m_adjVertices;
    const ComputeCotangents& m_cot;
    MeshCurvature m_kind;
    float* m_out;
};

// One pass of the boundary: every thread's pass must end before the next
// pass reads its values, so each pass is a job of its own.
class BoundaryCurvature : public krUtil::ThreadedAlg {
public:
    BoundaryCurvature(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices,
                      float* out, bool corners)
        : m_mesh(mesh), m_adjTris(adjTris), m_adjVertices(adjVertices), m_out(out), m_corners(corners)
    {
    }

    void execute(int threadIndex, int numThreads) override
    {
        int32_t begin, end;
        curvatureShare(m_mesh.getNumVertices(), threadIndex, numThreads, begin, end);
        for (int32_t v = begin; v < end; ++v) {
            const int32_t n = m_adjVertices.numVertices(v);
            // The first pass leaves two-neighbour corners to the second, which in turn skips
            // vertices with more than two. Interior values stay as they are in both.
            if (n == m_adjTris.numTris(v) || (m_corners ? n > 2 : n == 2))
                continue;
            const int32_t* around = m_adjVertices.vertexIndices(v);
            double sum = 0.0;
            int32_t count = 0;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t u = around[i];
                const int32_t nu = m_adjVertices.numVertices(u);
                // The neighbours read here are ones the same pass skips above, so no thread reads
                // an entry that another is writing. The corner pass may use boundary values from
                // the first pass.
                const bool take = m_corners ? nu > 2 : nu == m_adjTris.numTris(u);
                if (take) {
                    sum += double(m_out[u]);
                    ++count;
                }
            }
            // Where no neighbour qualifies the value is 0, as for a mesh of a single triangle,
            // whose corners all have just two neighbours.
            m_out[v] = count > 0 ? float(sum / count) : 0.0f;
        }
    }

private:
    const CompactMesh& m_mesh;
    const MeshAdjTris& m_adjTris;
    const MeshAdjVertices& m_adjVertices;
    float* m_out;
    bool m_corners;
};

}  // namespace

void meshCurvature(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVertices,
                   const krLinear::AffineMatrixFlt& matrix, MeshCurvature curvatureKind, float* out)
{
    const int32_t nv = mesh.getNumVertices();
    debugChannel().print("meshCurvature:  vertices %d  triangles %d\n", nv, mesh.getNumTriangles());
    if (nv <= 0)
        return;
    // Applies to all kinds, even Gaussian curvature, which does not use the normals itself.
    if (!mesh.getNormalsRaw()) {
        std::fill(out, out + nv, 0.0f);
        return;
    }
    krOS::StopWatch watch;
    watch.start();
    const float* vertices = mesh.getVerticesRaw();
    const float* normals = mesh.getNormalsRaw();
    // The mesh is left untouched: a placement other than the identity is applied to these copies.
    // The jobs hold raw pointers into them, so they must live until the last job that reads them
    // has ended.
    std::vector<float> placed, placedNormals;
    if (!krLinear::equivalent(matrix, krLinear::AffineMatrixFlt::Identity, krLinear::epsilonTolFlt)) {
        placed.assign(vertices, vertices + 3 * size_t(nv));
        placedNormals.assign(normals, normals + 3 * size_t(nv));
        meshTransform(placed.data(), nv, matrix);
        meshTransformNormals(placedNormals.data(), nv, matrix);
        vertices = placed.data();
        normals = placedNormals.data();
    }
    krUtil::ThreadPool& pool = krUtil::ThreadPool::get();
    ComputeCotangents cot(mesh, vertices);
    pool.execute(cot);
    debugChannel().print(" cotangents computed in: %f s\n", watch.clear());
    watch.start();
    InteriorCurvature interior(mesh, vertices, normals, adjTris, adjVertices, cot, curvatureKind, out);
    pool.execute(interior);
    debugChannel().print("  interior curvature computed: %f s\n", watch.clear());
    watch.start();
    BoundaryCurvature edges(mesh, adjTris, adjVertices, out, false);
    pool.execute(edges);
    BoundaryCurvature corners(mesh, adjTris, adjVertices, out, true);
    pool.execute(corners);
    debugChannel().print("  boundary curvature computed: %f s\n", watch.clear());
}

}  // namespace krGeom
