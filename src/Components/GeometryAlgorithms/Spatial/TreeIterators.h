// Iterators over the leaves of octrees and quadtrees for a query: every
// leaf, leaves by distance from a point, and leaves whose box meets a
// frustum, a box, a ray or a sphere (a box in the plane for quadtrees).
//
// One protocol: construct or reset with the tree and the query; while
// valid(), use get() and call next(). The tree and the query shape must
// outlive the iteration (only the closest-leaf iterator copies its point).
#pragma once

#include <memory>

#include "Base/Linear/Point.h"
#include "GeometryAlgorithms/Spatial/Rays.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/Frustum.h"
#include "GeometryDefinitions/Octree.h"
#include "GeometryDefinitions/OrientedBox.h"
#include "GeometryDefinitions/Quadtree.h"
#include "meshsmith_export.h"

namespace krGeom {

// Depth first; siblings from child 7 down to child 0.
class MESHSMITH_API OctreeLeafIterator {
public:
    explicit OctreeLeafIterator(const Octree& octree);
    ~OctreeLeafIterator();
    OctreeLeafIterator(const OctreeLeafIterator&) = delete;
    OctreeLeafIterator& operator=(const OctreeLeafIterator&) = delete;

    void reset(const Octree& octree);
    bool valid() const;
    OctreeIterator get() const;
    void next();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// Best first: leaves in non-decreasing distance of their boxes from a point.
class MESHSMITH_API OctreeClosestIt {
public:
    OctreeClosestIt();
    OctreeClosestIt(const Octree& octree, const krLinear::Point& p);
    ~OctreeClosestIt();
    OctreeClosestIt(const OctreeClosestIt&) = delete;
    OctreeClosestIt& operator=(const OctreeClosestIt&) = delete;

    void reset(const Octree& octree, const krLinear::Point& p);
    bool valid() const;
    OctreeIterator get() const;
    // Squared distance from the point to the current leaf's box (0 inside).
    double getDistance2() const;
    void next();
    // Ends the iteration before the first node whose squared distance is
    // not below d2 (the largest double after reset); a user that stops
    // there anyway is spared opening nodes it would never reach. Only ever
    // lowered during one iteration.
    void setLimit(double d2);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

namespace detail {
// Depth first along a direction, over the nodes whose boxes pass a test.
class MESHSMITH_API OctreeShapeWalk {
public:
    explicit OctreeShapeWalk(const Octree& octree);
    ~OctreeShapeWalk();
    OctreeShapeWalk(const OctreeShapeWalk&) = delete;
    OctreeShapeWalk& operator=(const OctreeShapeWalk&) = delete;

    bool valid() const;
    OctreeIterator get() const;
    void next();

protected:
    using BoxTest = bool (*)(const void* shape, const BoundingBox& box);
    void start(const void* shape, BoxTest test, const krLinear::Vector& direction);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
}  // namespace detail

class MESHSMITH_API OctreeIntersectIt : public detail::OctreeShapeWalk {
public:
    explicit OctreeIntersectIt(const Octree& octree) : OctreeShapeWalk(octree) {}
    OctreeIntersectIt(const Octree& octree, const Frustum& frustum) : OctreeShapeWalk(octree) { reset(frustum); }
    void reset(const Frustum& frustum);
};

class MESHSMITH_API OctreeBBoxIntersectIt : public detail::OctreeShapeWalk {
public:
    explicit OctreeBBoxIntersectIt(const Octree& octree) : OctreeShapeWalk(octree) {}
    OctreeBBoxIntersectIt(const Octree& octree, const BoundingBox& box) : OctreeShapeWalk(octree) { reset(box); }
    void reset(const BoundingBox& box);
};

class MESHSMITH_API OctreeRayIntersectIt : public detail::OctreeShapeWalk {
public:
    explicit OctreeRayIntersectIt(const Octree& octree) : OctreeShapeWalk(octree) {}
    OctreeRayIntersectIt(const Octree& octree, const Ray& ray) : OctreeShapeWalk(octree) { reset(ray); }
    void reset(const Ray& ray);
};

class MESHSMITH_API OctreeSphereIntersectIt : public detail::OctreeShapeWalk {
public:
    explicit OctreeSphereIntersectIt(const Octree& octree) : OctreeShapeWalk(octree) {}
    OctreeSphereIntersectIt(const Octree& octree, const Sphere& sphere) : OctreeShapeWalk(octree) { reset(sphere); }
    void reset(const Sphere& sphere);
};

// Quadtree leaves whose box meets a box in the plane, children 0 to 3,
// depth first.
class MESHSMITH_API QuadtreeIntersectIt {
public:
    QuadtreeIntersectIt();
    QuadtreeIntersectIt(const Quadtree& quadtree, const BoundingBox& box);
    ~QuadtreeIntersectIt();
    QuadtreeIntersectIt(const QuadtreeIntersectIt&) = delete;
    QuadtreeIntersectIt& operator=(const QuadtreeIntersectIt&) = delete;

    void reset(const Quadtree& quadtree, const BoundingBox& box);
    bool valid() const { return m_impl != nullptr; }
    QuadtreeIterator get() const;
    void next();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace krGeom
