/*
 * Finds the pick hit in two passes that share one array of outcodes, a byte per vertex.
 * MeshProjectToScreen fills the array from the matrix and the window, then MeshClickIntersect
 * reads it to skip triangles before the costlier ray test and keeps one best record per thread.
 * intersectWithin runs the passes in that order and merges the records at the end, and both public
 * overloads only build a window for it. The window merely culls: the ray alone decides what is
 * hit.
 */
#include "GeometryAlgorithms/Spatial/MeshClick.h"

#include <cfloat>
#include <cstdint>
#include <vector>

#include "Base/Utility/ThreadPool.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"

namespace krGeom {

namespace {

constexpr int kThreadedMinimum = 10000;

// Each pass picks its pool by its own count, so a mesh of 6000 vertices and 12000 triangles is
// projected on the single-threaded pool and intersected on the shared one.
krUtil::ThreadPool& poolFor(int count)
{
    return count >= kThreadedMinimum ? krUtil::ThreadPool::get() : krUtil::ThreadPool::getSingleThreadedPool();
}

// Writes one outcode per vertex: bit 1 left of the window, 2 right, 4 below, 8 above, and 0 inside
// or on its border. A code depends on its own vertex alone, so the threads need no locking. The
// matrix is held by reference and must outlive the pass.
class MeshProjectToScreen : public krUtil::ThreadedAlg {
public:
    MeshProjectToScreen(const float* vertices, int count, const krLinear::ProjMatrixFlt& m, const float window[4],
                        uint8_t* codes)
        : m_vertices(vertices), m_count(count), m_matrix(m), m_codes(codes)
    {
        for (int i = 0; i < 4; ++i)
            m_window[i] = window[i];
    }

    void execute(int index, int threads) override
    {
        const float* m = m_matrix;
        const int end = getEndIndex(index, threads, m_count);
        for (int i = getBeginIndex(index, threads, m_count); i < end; ++i) {
            const float* p = m_vertices + 3 * size_t(i);
            const float x = p[0], y = p[1], z = p[2];
            // The vertex is a row vector times the matrix, so the translation sits in elements 12
            // to 15 and the divisor comes from elements 3, 7, 11 and 15. Depth is not computed, so
            // nothing is culled by it.
            const float iw = 1.0f / (x * m[3] + y * m[7] + z * m[11] + m[15]);
            const float sx = (x * m[0] + y * m[4] + z * m[8] + m[12]) * iw;
            const float sy = iw * (x * m[1] + y * m[5] + z * m[9] + m[13]);
            // In the window [-1, 1] x [-1, 1], a vertex at (-1.5, 2) gets 1 | 8 = 9. Left and
            // right exclude each other, as do below and above, so each axis holds at most one bit.
            uint8_t code = 0;
            if (sx < m_window[0])
                code |= 1;
            else if (sx > m_window[1])
                code |= 2;
            if (sy < m_window[2])
                code |= 4;
            else if (sy > m_window[3])
                code |= 8;
            m_codes[i] = code;
        }
    }

private:
    const float* m_vertices;
    int m_count;
    const krLinear::ProjMatrixFlt& m_matrix;
    float m_window[4];
    uint8_t* m_codes;
};

// Tests a range of triangles per thread and keeps the hit with the smallest ray parameter in that
// thread's own record, so no lock is needed. result() is meaningful only once the threads have
// finished.
class MeshClickIntersect : public krUtil::ThreadedAlg {
public:
    struct Record {
        double t = DBL_MAX;
        double w[3] = {0.0, 0.0, 0.0};
        int triangle = -1;
    };

    MeshClickIntersect(const CompactMesh& mesh, const uint8_t* codes, const krLinear::Line& ray)
        : m_mesh(mesh), m_codes(codes), m_ray(ray)
    {
    }

    // The records must be sized before execute indexes them, and fresh ones drop the hits of an
    // earlier run.
    void initialize(int threads) override { m_records.assign(static_cast<size_t>(threads), Record()); }

    void execute(int index, int threads) override
    {
        const int n = m_mesh.getNumTriangles();
        const int32_t* tris = m_mesh.getTrianglesRaw();
        const float* v = m_mesh.getVerticesRaw();
        const double dir[3] = {m_ray.direction[0], m_ray.direction[1], m_ray.direction[2]};
        const float origin[3] = {float(m_ray.origin[0]), float(m_ray.origin[1]), float(m_ray.origin[2])};
        Record& best = m_records[static_cast<size_t>(index)];
        const int end = getEndIndex(index, threads, n);
        for (int t = getBeginIndex(index, threads, n); t < end; ++t) {
            const int32_t* c = tris + 3 * size_t(t);
            const uint8_t a = m_codes[c[0]], b = m_codes[c[1]], cc = m_codes[c[2]];
            // All corners on the same outer side of the window.
            if ((a & 3) && (a & 3) == (b & 3) && (a & 3) == (cc & 3))
                continue;
            // Each axis is checked alone. Codes 1, 5 and 9 share the left bit and are skipped
            // above; codes 1, 2 and 4 share none, so the triangle is kept, since it may cover the
            // window with no corner inside.
            if ((a & 12) && (a & 12) == (b & 12) && (a & 12) == (cc & 12))
                continue;
            double tt, u, w;
            if (!intersectRayTriangle(dir, origin, v + 3 * size_t(c[0]), v + 3 * size_t(c[1]), v + 3 * size_t(c[2]), tt,
                                      u, w))
                continue;
            // The strict comparison keeps the triangle tested first when two hits have equal
            // parameters, as on a shared edge.
            if (tt < best.t) {
                best.t = tt;
                // The weights follow the corner order and sum to 1: u = 0.25 and w = 0.5 leave
                // 0.25 for the first corner.
                best.w[0] = 1.0 - u - w;
                best.w[1] = u;
                best.w[2] = w;
                best.triangle = t;
            }
        }
    }

    MeshCoord result() const
    {
        const Record* best = nullptr;
        for (const Record& r : m_records)
            if (r.triangle != -1 && (!best || r.t < best->t))
                best = &r;
        if (!best)
            return MeshCoord(-1, 0.0, 0.0, 0.0);
        return MeshCoord(best->triangle, best->w[0], best->w[1], best->w[2]);
    }

private:
    const CompactMesh& m_mesh;
    const uint8_t* m_codes;
    const krLinear::Line& m_ray;
    std::vector<Record> m_records;
};

MeshCoord intersectWithin(const CompactMesh& mesh, const krLinear::ProjMatrixFlt& m, const float window[4],
                          const krLinear::Line& ray)
{
    const int n = mesh.getNumVertices();
    if (n <= 0 || mesh.getNumTriangles() <= 0)
        return MeshCoord(-1, 0.0, 0.0, 0.0);
    std::vector<uint8_t> codes(static_cast<size_t>(n));
    MeshProjectToScreen project(mesh.getVerticesRaw(), n, m, window, codes.data());
    poolFor(n).execute(project);
    // The codes must be complete before this pass reads them, and the array must live until it
    // ends, as only a pointer is passed on.
    MeshClickIntersect click(mesh, codes.data(), ray);
    poolFor(mesh.getNumTriangles()).execute(click);
    return click.result();
}

}  // namespace

MeshCoord meshRayIntersectScreen(const CompactMesh& mesh, const krLinear::ProjMatrixFlt& m, int cx, int cy,
                                 int halfSize, const krLinear::Line& ray)
{
    const float window[4] = {float(cx - halfSize), float(cx + halfSize), float(cy - halfSize), float(cy + halfSize)};
    return intersectWithin(mesh, m, window, ray);
}

MeshCoord meshRayIntersectScreen(const CompactMesh& mesh, const krLinear::ProjMatrixFlt& m, const krLinear::Line& ray)
{
    const float window[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    return intersectWithin(mesh, m, window, ray);
}

}  // namespace krGeom
