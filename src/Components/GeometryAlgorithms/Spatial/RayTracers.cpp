/*
 * Casts rays by walking the octree leaves they reach and testing each leaf's triangles. RayTracer
 * and QuadRayTracer share this scheme: reset the leaf iterator, let the visit stamps filter
 * triangles listed in several leaves, and advance the stamp once the walk ends. The packet
 * iterator keeps a stack of nodes, and the hits found so far are stored in the packet itself,
 * where they prune boxes still to be pushed.
 */
#include "GeometryAlgorithms/Spatial/RayTracers.h"

#include <algorithm>
#include <cfloat>

namespace krGeom {

void detail::VisitStamps::advance()
{
    // Unsigned: the stamp runs through every value before it wraps.
    if (++m_stamp == UINT32_MAX) {
        // Marks left by much older casts would otherwise equal the restarted stamp and hide
        // triangles that were never tested. Zero is free to mean unvisited because the stamp
        // restarts at 1.
        std::fill(m_marks.begin(), m_marks.end(), 0u);
        m_stamp = 1;
    }
}

// ---------------------------------------------------------------------------
// Single rays

RayTracer::RayTracer(const Octree& octree, const OctreeTris& leafTris, const CompactMesh* mesh)
    : m_leaves(octree),
      m_leafTris(&leafTris),
      m_vertices(mesh ? mesh->getVertices() : nullptr),
      m_triangles(mesh ? mesh->getTriangles() : nullptr),
      m_stamps(mesh ? mesh->getNumTriangles() : 0),
      m_nearest(FLT_MAX),
      m_findNearest(false)
{
}

bool RayTracer::intersect(const krLinear::PointFlt& origin, const krLinear::Vector& direction)
{
    // A tracer built without a mesh reports a miss.
    if (!m_vertices || !m_triangles)
        return false;
    Ray ray(origin, direction);
    m_nearest = FLT_MAX;
    m_leaves.reset(ray);
    bool result = false;
    for (; m_leaves.valid(); m_leaves.next()) {
        const int leaf = m_leaves.get().getLeafNum();
        const int32_t* tris = m_leafTris->firstTri(leaf);
        bool leafHit = false;
        for (int k = 0; k < m_leafTris->numTris(leaf); ++k) {
            if (!m_stamps.visit(tris[k]))
                continue;
            if (!ray.intersects(m_triangles[tris[k]], m_vertices))
                continue;
            if (!m_findNearest) {
                leafHit = true;
                break;
            }
            if (ray.triIntersectionRayParam() < m_nearest) {
                m_nearest = ray.triIntersectionRayParam();
                leafHit = true;
            }
        }
        // When finding the nearest, the walk goes on after a hit, because a later leaf may hold a
        // nearer one.
        if (leafHit) {
            result = true;
            if (!m_findNearest)
                break;
        }
    }
    // Runs after an early break too; without it the next cast would skip the triangles already
    // marked in this one.
    m_stamps.advance();
    return result;
}

// ---------------------------------------------------------------------------
// Packets

OctreeQuadRayIntersectIt::OctreeQuadRayIntersectIt(const Octree& octree) : m_octree(&octree)
{
    for (int i = 0; i < 8; ++i)
        m_order[i] = i;
    // Descending a level pops one node and pushes at most eight, a net gain of seven, so this
    // capacity covers a full descent without reallocation.
    m_stack.reserve(size_t(8 * (octree.maxDepth() + 1)));
}

OctreeQuadRayIntersectIt::OctreeQuadRayIntersectIt(const Octree& octree, QuadRay& packet)
    : OctreeQuadRayIntersectIt(octree)
{
    reset(packet, false);
}

void OctreeQuadRayIntersectIt::push(const OctreeIterator& node)
{
    uint32_t mask = 0;
    if (m_packet->intersect(node.getBox(), mask) && mask != 0)
        m_stack.push_back({node, mask});
}

// Keeps a pointer to the packet, which must outlive the walk. Each later push reads the packet's
// current state, so hits found in one leaf can prune the next.
void OctreeQuadRayIntersectIt::reset(QuadRay& packet, bool reorder)
{
    m_packet = &packet;
    if (reorder) {
        const krLinear::VectorFlt d = packet.meanDirection();
        Octree::getNodeOrdering(krLinear::Vector(d[0], d[1], d[2]), m_order);
    } else {
        for (int i = 0; i < 8; ++i)
            m_order[i] = i;
    }
    m_stack.clear();
    push(m_octree->getRoot());
    // A root that is itself a leaf is already the current one, and next() would pop it unseen.
    if (!m_stack.empty() && !m_stack.back().node.isLeaf())
        next();
}

// On return the top of the stack is a leaf, or the stack is empty and the walk is over. Inner
// nodes are replaced by those children that some ray reaches.
void OctreeQuadRayIntersectIt::next()
{
    if (!m_stack.empty() && m_stack.back().node.isLeaf())
        m_stack.pop_back();
    while (!m_stack.empty() && !m_stack.back().node.isLeaf()) {
        // Copied because the pop destroys the entry and the pushes reuse its place.
        const OctreeIterator node = m_stack.back().node;
        m_stack.pop_back();
        // Pushed last to first, so the child named by m_order[0] ends on top and is visited first.
        for (int i = 7; i >= 0; --i) {
            OctreeIterator child = node;
            if (child.descend(m_order[i]))
                push(child);
        }
    }
}

QuadRayTracer::QuadRayTracer(const Octree& octree, const OctreeTris& leafTris, const CompactMesh* mesh)
    : m_leaves(octree),
      m_leafTris(&leafTris),
      m_vertices(mesh ? mesh->getVertices() : nullptr),
      m_triangles(mesh ? mesh->getTriangles() : nullptr),
      m_stamps(mesh ? mesh->getNumTriangles() : 0)
{
}

bool QuadRayTracer::intersect(QuadRay& packet)
{
    if (!m_vertices || !m_triangles)
        return false;
    bool any = false;
    m_leaves.reset(packet, false);
    for (; m_leaves.valid() && !packet.allRaysTerminated(); m_leaves.next()) {
        const int leaf = m_leaves.get().getLeafNum();
        const int32_t* tris = m_leafTris->firstTri(leaf);
        for (int k = 0; k < m_leafTris->numTris(leaf) && !packet.allRaysTerminated(); ++k) {
            if (!m_stamps.visit(tris[k]))
                continue;
            // The packet call stands first so that it runs even when any is already true; the
            // other way round, the first hit would stop all further tests.
            any = packet.intersect(m_triangles[tris[k]], m_vertices) || any;
        }
    }
    m_stamps.advance();
    return any;
}

}  // namespace krGeom
