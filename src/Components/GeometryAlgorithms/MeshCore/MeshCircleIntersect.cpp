/*
 * Finds the points where a circle meets the triangles of a mesh, using an octree to avoid testing
 * them all. The circle is covered by boxes around 12 chords, and the leaves that meet a box supply
 * candidate triangles. Each candidate's plane is cut with the whole circle, and the cuts that lie
 * on the triangle are appended. A stamp per triangle prevents repeated work within a call. The
 * public class forwards to an implementation object that its copies share.
 */
#include "GeometryAlgorithms/MeshCore/MeshCircleIntersect.h"

#include <algorithm>
#include <vector>

#include "Base/Linear/Intersect.h"
#include "Base/Utility/ReferenceCount.h"
#include "GeometryAlgorithms/Spatial/FrustumCircleQueries.h"
#include "GeometryAlgorithms/Spatial/TreeIterators.h"
#include "GeometryAlgorithms/Spatial/TriangleTests.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/MeshCoord.h"

namespace krGeom {

class MeshCircleIntersectImpl : public kr::ImplBase {
public:
    MeshCircleIntersectImpl(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris, double tolerance)
        : mesh(mesh), octree(octree), tris(tris), tolerance(tolerance),
          stamps(size_t(std::max<int32_t>(mesh.getNumTriangles(), 0)), 0u)
    {
    }

    void intersect(const krLinear::Plane& plane, double radius, kr::vector<krLinear::Point>& points);

    const CompactMesh& mesh;
    const Octree& octree;
    const OctreeTris& tris;
    double tolerance;
    uint32_t stamp = 1;
    // Per triangle the stamp of the call that last examined it; raising stamp thus invalidates all
    // marks without clearing the array.
    std::vector<uint32_t> stamps;
};

void MeshCircleIntersectImpl::intersect(const krLinear::Plane& plane, double radius,
                                        kr::vector<krLinear::Point>& points)
{
    const int kChords = 12;
    krLinear::Vector v = krLinear::Vector(plane.normal).orthogonalVector();
    v.normalize();
    v *= radius;
    BoundingBox boxes[kChords];
    krLinear::Point previous = plane.point + v;
    for (int i = 1; i <= kChords; ++i) {
        // Each point is turned from v itself, in steps of 30 degrees, so rounding does not build
        // up from one chord to the next.
        const krLinear::Point p = plane.point + krLinear::rotate(v, plane.normal, i * (6.283185307179586 / kChords));
        boxes[i - 1].setInvalid();
        boxes[i - 1].extend(krLinear::PointFlt(previous));
        boxes[i - 1].extend(krLinear::PointFlt(p));
        // The arc bulges beyond its chord by up to radius * (1 - cos 15°), about 0.034 of the
        // radius, which a box around the two ends alone can miss.
        boxes[i - 1].extendToCube();
        previous = p;
    }
    // 0 marks "never examined"; the largest value is never a stamp either.
    if (++stamp == 0xffffffffu) {
        std::fill(stamps.begin(), stamps.end(), 0u);
        stamp = 1;
    }
    const float* vertices = mesh.getVerticesRaw();
    const int32_t* corners = mesh.getTrianglesRaw();
    const int32_t numTriangles = mesh.getNumTriangles();
    for (const BoundingBox& box : boxes) {
        for (OctreeBBoxIntersectIt it(octree, box); it.valid(); it.next()) {
            const OctreeIterator leaf = it.get();
            if (!leaf.isLeaf())
                continue;
            const int32_t leafNum = leaf.getLeafNum();
            if (leafNum < 0 || leafNum >= tris.numVoxels())
                continue;
            const int32_t n = tris.numTris(leafNum);
            const int32_t* list = tris.firstTri(leafNum);
            for (int32_t k = 0; k < n; ++k) {
                const int32_t t = list[k];
                // A triangle may sit in several leaves and a leaf may meet several boxes. One
                // visit is enough, as the test below uses the full circle and not just the current
                // chord. The range check must come before the stamp is read.
                if (t < 0 || t >= numTriangles || stamps[size_t(t)] == stamp)
                    continue;
                stamps[size_t(t)] = stamp;
                const int32_t* c = corners + 3 * size_t(t);
                krLinear::Point q[3];
                for (int j = 0; j < 3; ++j) {
                    const float* f = vertices + 3 * size_t(c[j]);
                    q[j] = krLinear::Point(double(f[0]), double(f[1]), double(f[2]));
                }
                const krLinear::Plane face(q[0], triNormal(q[0], q[1], q[2]));
                krLinear::Point crossing[2];
                // These points lie on the unbounded plane of the triangle and may be far outside
                // its edges.
                const int found = circlePlaneIntersect(plane, radius, face, crossing);
                for (int j = 0; j < found; ++j) {
                    MeshCoord on;
                    if (!on.project(t, vertices, corners, crossing[j]))
                        continue;
                    // A crossing counts only if the triangle point found by project lies within
                    // tolerance of it; the crossing itself is stored, not the projected point.
                    if (krLinear::equivalent(on.evaluate(vertices, corners), crossing[j], tolerance))
                        points.push_back(crossing[j]);
                }
            }
        }
    }
}

MeshCircleIntersect::MeshCircleIntersect(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris,
                                         double tolerance)
    : m_impl(new MeshCircleIntersectImpl(mesh, octree, tris, tolerance)), m_owner(true)
{
}

// Copying is cheap because the stamp array is shared; m_owner is false so that only the original
// deletes it.
MeshCircleIntersect::MeshCircleIntersect(const MeshCircleIntersect& other) : m_impl(other.m_impl), m_owner(false) {}

MeshCircleIntersect::~MeshCircleIntersect()
{
    if (m_owner)
        delete m_impl;
}

void MeshCircleIntersect::operator()(const krLinear::Plane& plane, double radius, kr::vector<krLinear::Point>& points)
{
    m_impl->intersect(plane, radius, points);
}

}  // namespace krGeom
