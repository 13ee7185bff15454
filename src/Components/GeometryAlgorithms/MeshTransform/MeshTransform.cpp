/*
 * Changes vertex positions, normals and 2D attributes in place by splitting each array into index
 * ranges that pool threads work on independently. The public functions first drop empty or
 * no-effect requests, then run a small algorithm object over the array; the transforms pick the
 * pool by item count. Normals take a matrix of their own and are made unit length afterwards. The
 * mesh overloads change all their arrays before they send one change notice, so whoever receives
 * it finds the final values.
 */
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Base/Linear/Range.h"
#include "Base/Utility/ThreadPool.h"
#include "GeometryDefinitions/MeshModification.h"

using krLinear::AffineMatrix;
using krLinear::AffineMatrixFlt;

namespace krGeom {

namespace {

// Below this many items the pool's overhead outweighs the work.
constexpr int kTransformThreadedMinimum = 10000;

// Threads write to separate ranges of one array, so no locking is needed. The array is borrowed
// and must outlive the run.
class MeshNormalize : public krUtil::ThreadedAlg {
public:
    MeshNormalize(float* vectors, int count) : m_vectors(vectors), m_count(count) {}

    void execute(int index, int threads) override
    {
        const int end = getEndIndex(index, threads, m_count);
        for (int i = getBeginIndex(index, threads, m_count); i < end; ++i) {
            float* v = m_vectors + 3 * size_t(i);
            // The sum is taken in double because squaring a large float overflows: 1e30 squared
            // does not fit a float but does fit a double.
            const double s = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
            // A NaN component makes this comparison false as well, so such a vector also ends as
            // (0, 0, 1).
            if (s > krLinear::epsilon2Tol) {
                const float f = float(1.0 / std::sqrt(s));
                v[0] *= f;
                v[1] *= f;
                v[2] *= f;
            } else {
                v[0] = 0.0f;
                v[1] = 0.0f;
                v[2] = 1.0f;
            }
        }
    }

private:
    float* m_vectors;
    int m_count;
};

// Keeps a pointer to the matrix, not a copy, so the caller's matrix must stay alive and unchanged
// until the run ends.
class MeshTransformAlg : public krUtil::ThreadedAlg {
public:
    MeshTransformAlg(const AffineMatrixFlt& m, float* points, int count) : m_matrix(&m), m_points(points), m_count(count)
    {
    }

    void execute(int index, int threads) override
    {
        const float* m = *m_matrix;
        const int end = getEndIndex(index, threads, m_count);
        for (int i = getBeginIndex(index, threads, m_count); i < end; ++i) {
            float* p = m_points + 3 * size_t(i);
            // All three inputs are read before the first write, because p[0] is overwritten while
            // x is still needed for the other two rows.
            const float x = p[0], y = p[1], z = p[2];
            // Points are row vectors: m[0] to m[8] hold the 3x3 part row by row and m[9] to m[11]
            // the translation. With rows (2, 0, 0), (0, 1, 0), (0, 0, 0.5) and translation (0, 0,
            // 7), the point (1, 0, 0) goes to (2, 0, 7).
            p[0] = x * m[0] + y * m[3] + z * m[6] + m[9];
            p[1] = x * m[1] + y * m[4] + z * m[7] + m[10];
            p[2] = x * m[2] + y * m[5] + z * m[8] + m[11];
        }
    }

private:
    const AffineMatrixFlt* m_matrix;
    float* m_points;
    int m_count;
};

// The same scheme for pairs, so the stride is two floats; apply changes both coordinates in place.
class MeshTransform2dAlg : public krUtil::ThreadedAlg {
public:
    MeshTransform2dAlg(const krUtil::Transform2d& t, float* points, int count)
        : m_transform(&t), m_points(points), m_count(count)
    {
    }

    void execute(int index, int threads) override
    {
        const krUtil::Transform2d& t = *m_transform;
        const int end = getEndIndex(index, threads, m_count);
        for (int i = getBeginIndex(index, threads, m_count); i < end; ++i) {
            float* p = m_points + 2 * size_t(i);
            t.apply(p[0], p[1]);
        }
    }

private:
    const krUtil::Transform2d* m_transform;
    float* m_points;
    int m_count;
};

// The limit itself counts as large: 9999 items stay on the single-threaded pool, 10000 go to the
// installed one.
krUtil::ThreadPool& transformPoolFor(int count)
{
    return count >= kTransformThreadedMinimum ? krUtil::ThreadPool::get() : krUtil::ThreadPool::getSingleThreadedPool();
}

bool isIdentity(const AffineMatrixFlt& m)
{
    return krLinear::equivalent(m, AffineMatrixFlt::Identity, krLinear::epsilonTolFlt);
}

// The order flag must match exactly. Scale 1 and offset 0 with the other flag is therefore not the
// default and is still run, though it moves nothing.
bool isDefault(const krUtil::Transform2d& t)
{
    const krUtil::Transform2d d;
    const float tol = krLinear::epsilonTolFlt;
    return t.orderFlag == d.orderFlag && std::fabs(t.scaleX - d.scaleX) <= tol &&
           std::fabs(t.scaleY - d.scaleY) <= tol && std::fabs(t.offsetX - d.offsetX) <= tol &&
           std::fabs(t.offsetY - d.offsetY) <= tol;
}

void transformArray(float* points, int count, const AffineMatrixFlt& m)
{
    if (!points || count <= 0)
        return;
    // Lives on this stack frame and points at the caller's data, so execute must not return before
    // all shares are done.
    MeshTransformAlg alg(m, points, count);
    transformPoolFor(count).execute(alg);
}

}  // namespace

void meshNormalize(float* vectors, int count)
{
    if (!vectors || count <= 0)
        return;
    MeshNormalize alg(vectors, count);
    krUtil::ThreadPool::get().execute(alg);
}

void meshNormalize(PointMesh& mesh)
{
    float* normals = mesh.getNormalsRaw();
    if (!normals)
        return;
    meshNormalize(normals, mesh.getNumVertices());
    // Built and sent after the normals have their new values, as receivers may read them at once.
    MeshModification notice(&mesh, MeshModification::eAttributesModified);
    notice.normalsModified();
    mesh.modified(notice);
}

// Needs room for one box per vertex and an adjacency built from this same mesh. A vertex's own
// position enters its box through its triangles and is not added separately.
void meshComputeNeighbourBBoxes(const CompactMesh& mesh, const MeshAdjTris& adjacency, BoundingBox* boxes)
{
    const float* v = mesh.getVerticesRaw();
    const int32_t* tris = mesh.getTrianglesRaw();
    for (int32_t i = 0; i < mesh.getNumVertices(); ++i) {
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        const int32_t* around = adjacency.triIndices(i);
        for (int32_t k = 0; k < adjacency.numTris(i); ++k) {
            const int32_t* t = tris + 3 * size_t(around[k]);
            for (int c = 0; c < 3; ++c) {
                const float* p = v + 3 * size_t(t[c]);
                for (int a = 0; a < 3; ++a) {
                    // Two separate tests rather than an else: against the inverted start values,
                    // the first point has to set both the low and the high end.
                    if (p[a] < lo[a])
                        lo[a] = p[a];
                    if (p[a] > hi[a])
                        hi[a] = p[a];
                }
            }
        }
        boxes[i] = BoundingBox(lo, hi);
    }
}

void meshTransform(float* points, int count, const AffineMatrixFlt& m)
{
    if (isIdentity(m))
        return;
    transformArray(points, count, m);
}

// There is no shortcut for the identity, because the lengths are still to be made 1.
void meshTransformNormals(float* normals, int count, const AffineMatrixFlt& m)
{
    if (!normals || count <= 0)
        return;
    // The inverse is worked out in double and narrowed to float just before use.
    const AffineMatrix wide(m);
    bool invertible = false;
    AffineMatrix normalMatrix = wide.normalMatrix(invertible);
    if (!invertible) {
        // Normals are directions: where the mesh was moved plays no part.
        normalMatrix = wide;
        // Points into normalMatrix itself, so the writes below change the matrix.
        double* rows = normalMatrix;
        // With z squashed to 0 and a move by (100, -50, 30), the normal (0.6, 0, 0.8) would
        // otherwise become (100.6, -50, 30) instead of (0.6, 0, 0).
        rows[9] = rows[10] = rows[11] = 0.0;
    }
    transformArray(normals, count, AffineMatrixFlt(normalMatrix));
    // The matrix changes lengths: a scale of 0.5 along z turns (0, 0, 1) into (0, 0, 2) by the
    // inverse transpose.
    meshNormalize(normals, count);
}

namespace {

// The shared last step of both mesh overloads. It sends the notice, so a caller must have changed
// and marked its own arrays before calling.
void transformPointMesh(PointMesh& mesh, const AffineMatrixFlt& m, MeshModification& notice)
{
    transformArray(mesh.getVerticesRaw(), mesh.getNumVertices(), m);
    if (float* normals = mesh.getNormalsRaw()) {
        meshTransformNormals(normals, mesh.getNumVertices(), m);
        notice.normalsModified();
    }
    mesh.modified(notice);
}

}  // namespace

void meshTransform(PointMesh& mesh, const AffineMatrixFlt& m)
{
    MeshModification notice(&mesh, MeshModification::eTransformed);
    if (isIdentity(m))
        return;
    transformPointMesh(mesh, m, notice);
}

// Chosen by the static type: a CompactMesh passed as a PointMesh& takes the other overload and
// keeps its triangle normals as they were.
void meshTransform(CompactMesh& mesh, const AffineMatrixFlt& m)
{
    if (isIdentity(m))
        return;
    MeshModification notice(&mesh, MeshModification::eTransformed);
    // Done first, since transformPointMesh sends the notice and a mark set after that would be
    // missed. The count here is triangles, not vertices.
    if (float* normals = mesh.getTriangleNormalsRaw()) {
        meshTransformNormals(normals, mesh.getNumTriangles(), m);
        notice.triangleNormalsModified();
    }
    transformPointMesh(mesh, m, notice);
}

void meshTransform2d(float* points, int count, const krUtil::Transform2d& t)
{
    if (isDefault(t) || !points || count <= 0)
        return;
    MeshTransform2dAlg alg(t, points, count);
    transformPoolFor(count).execute(alg);
}

void meshTransform2d(PointMesh& mesh, const krString::CString& name, const krUtil::Transform2d& t)
{
    if (isDefault(t))
        return;
    MeshModification notice(&mesh, MeshModification::eAttributesModified);
    MeshAttributes* attr = mesh.getAttributes(name);
    // The array is walked in pairs, so a channel with another number of components would have
    // unrelated values mixed.
    if (!attr || attr->getDimension() != 2)
        return;
    // A channel resized by hand may hold fewer pairs than there are vertices.
    meshTransform2d(attr->asFloat(), std::min(mesh.getNumVertices(), attr->getNumElements()), t);
    if (krString::equal(name, "uvs")) {
        notice.uvsModified();
        mesh.modified(notice);
    } else if (krString::equal(name, "sts")) {
        notice.stsModified();
        mesh.modified(notice);
    } else {
        // No notice goes out for other channels, so drop their cached range
        // here.
        attr->invalidateRange();
    }
}

krUtil::Transform2d changeOfBasis2d(const krLinear::Range2d& from, const krLinear::Range2d& to)
{
    const krLinear::Point2 fromSize = from.size(), toSize = to.size();
    double scale[2], offset[2];
    for (int a = 0; a < 2; ++a) {
        // Taking x from 1..3 to 10..11 gives scale 1 / 2 = 0.5 and offset 10 - 0.5 * 1 = 9.5. The
        // extent of from is the divisor and must not be zero on either axis.
        scale[a] = toSize[a] / fromSize[a];
        offset[a] = to.min()[a] - scale[a] * from.min()[a];
    }
    krUtil::Transform2d t;
    t.scaleX = float(scale[0]);
    t.scaleY = float(scale[1]);
    t.offsetX = float(offset[0]);
    t.offsetY = float(offset[1]);
    t.orderFlag = 1;
    return t;
}

}  // namespace krGeom
