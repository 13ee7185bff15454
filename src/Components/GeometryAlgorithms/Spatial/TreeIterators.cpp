/*
 * Walks trees lazily, holding pending nodes in an explicit stack or heap and opening inner nodes
 * until a leaf is on top, which get() then returns. The octree shape iterators share one walk:
 * they hand it an untyped shape pointer, a matching box test and a direction that orders siblings.
 * The closest-leaf iterator replaces the stack with a heap keyed by squared distance. Exhaustion
 * shows as an empty container or, for quadtrees, a null implementation, and get() may be called
 * while valid() is true.
 */
#include "GeometryAlgorithms/Spatial/TreeIterators.h"

#include <algorithm>
#include <cfloat>
#include <queue>
#include <utility>
#include <vector>

#include "GeometryAlgorithms/Spatial/BoxTests.h"

using krLinear::Point;
using krLinear::Vector;

namespace krGeom {

// ---------------------------------------------------------------------------
// All leaves

class OctreeLeafIterator::Impl {
public:
    std::vector<OctreeIterator> stack;

    // Drops the current leaf, then opens inner nodes until a leaf is on top or nothing is left.
    // Calling it on an empty stack does nothing.
    void advance()
    {
        if (!stack.empty() && stack.back().isLeaf())
            stack.pop_back();
        while (!stack.empty() && !stack.back().isLeaf()) {
            // Copied before the pop, because descend moves the iterator it is called on and all
            // eight children start from the same parent.
            const OctreeIterator node = stack.back();
            stack.pop_back();
            for (int k = 0; k < 8; ++k) {
                OctreeIterator child = node;
                if (child.descend(k))
                    stack.push_back(child);
            }
        }
    }
};

OctreeLeafIterator::OctreeLeafIterator(const Octree& octree) : m_impl(std::make_unique<Impl>()) { reset(octree); }
OctreeLeafIterator::~OctreeLeafIterator() = default;

void OctreeLeafIterator::reset(const Octree& octree)
{
    m_impl->stack.clear();
    m_impl->stack.reserve(size_t(8 * (octree.maxDepth() + 1)));
    m_impl->stack.push_back(octree.getRoot());
    // A root that is itself a leaf is already the first result; advance would pop it and end the
    // walk.
    if (!m_impl->stack.back().isLeaf())
        m_impl->advance();
}

bool OctreeLeafIterator::valid() const { return !m_impl->stack.empty(); }
OctreeIterator OctreeLeafIterator::get() const { return m_impl->stack.back(); }
void OctreeLeafIterator::next() { m_impl->advance(); }

// ---------------------------------------------------------------------------
// Leaves by distance

class OctreeClosestIt::Impl {
public:
    struct Entry {
        double distance2;
        OctreeIterator node;
        // The standard heap functions keep the largest element in front, so the comparison is
        // reversed to bring the nearest node there.
        bool operator<(const Entry& o) const { return distance2 > o.distance2; }  // min-heap
    };

    krLinear::PointFlt point;
    std::vector<Entry> heap;
    double limit = DBL_MAX;

    void push(const OctreeIterator& node)
    {
        // The distance to a node's box is a lower bound for whatever lies inside that box, so a
        // node at or past the limit can be dropped unopened.
        const double d2 = double(node.getBox().distance2(point));
        if (!(d2 < limit))
            return;
        heap.push_back({d2, node});
        std::push_heap(heap.begin(), heap.end());
    }

    // Expects a non-empty heap with an inner node in front. It replaces that node by its children
    // until a leaf reaches the front. With child boxes lying inside their parent's, no pending
    // node can then hold a nearer leaf.
    void advance()
    {
        for (;;) {
            // The front is the smallest distance, so once it fails the limit all remaining entries
            // fail too.
            if (!(heap.front().distance2 < limit)) {
                heap.clear();
                return;
            }
            std::pop_heap(heap.begin(), heap.end());
            const OctreeIterator node = heap.back().node;
            heap.pop_back();
            for (int k = 0; k < 8; ++k) {
                OctreeIterator child = node;
                if (child.descend(k))
                    push(child);
            }
            if (heap.empty() || heap.front().node.isLeaf())
                return;
        }
    }
};

OctreeClosestIt::OctreeClosestIt() = default;
OctreeClosestIt::OctreeClosestIt(const Octree& octree, const Point& p) { reset(octree, p); }
OctreeClosestIt::~OctreeClosestIt() = default;

void OctreeClosestIt::reset(const Octree& octree, const Point& p)
{
    // The implementation is created on the first reset and reused, so a default-constructed
    // iterator is simply not valid until then.
    if (!m_impl)
        m_impl = std::make_unique<Impl>();
    m_impl->point = krLinear::PointFlt(float(p[0]), float(p[1]), float(p[2]));
    m_impl->heap.clear();
    // A limit does not survive a reset, so setLimit has to follow it.
    m_impl->limit = DBL_MAX;
    m_impl->push(octree.getRoot());
    if (!m_impl->heap.empty() && !m_impl->heap.front().node.isLeaf())
        m_impl->advance();
}

void OctreeClosestIt::setLimit(double d2)
{
    if (!m_impl)
        return;
    // The current leaf stays current; the limit takes effect from next().
    m_impl->limit = d2;
}

bool OctreeClosestIt::valid() const { return m_impl && !m_impl->heap.empty(); }
OctreeIterator OctreeClosestIt::get() const { return m_impl->heap.front().node; }
double OctreeClosestIt::getDistance2() const { return m_impl->heap.front().distance2; }

void OctreeClosestIt::next()
{
    if (!valid())
        return;
    // A leaf has no children: advancing past it only removes it, unless the
    // next entry is an inner node to open.
    std::pop_heap(m_impl->heap.begin(), m_impl->heap.end());
    m_impl->heap.pop_back();
    if (m_impl->heap.empty())
        return;
    if (!(m_impl->heap.front().distance2 < m_impl->limit))
        m_impl->heap.clear();
    else if (!m_impl->heap.front().node.isLeaf())
        m_impl->advance();
}

// ---------------------------------------------------------------------------
// Leaves meeting a shape

namespace detail {

// Holds the tree and the shape as bare pointers and tests each box before its node is pushed, so
// whatever is on the stack has already passed.
class OctreeShapeWalk::Impl {
public:
    const Octree* octree;
    const void* shape = nullptr;
    BoxTest test = nullptr;
    std::vector<OctreeIterator> stack;
    int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};

    void advance()
    {
        if (!stack.empty() && stack.back().isLeaf())
            stack.pop_back();
        while (!stack.empty() && !stack.back().isLeaf()) {
            const OctreeIterator node = stack.back();
            stack.pop_back();
            // Pushed in reverse, so that order[0] ends on top and is visited first. A subtree
            // whose box fails the test is never opened.
            for (int i = 7; i >= 0; --i) {
                OctreeIterator child = node;
                if (child.descend(order[i]) && test(shape, child.getBox()))
                    stack.push_back(child);
            }
        }
    }
};

OctreeShapeWalk::OctreeShapeWalk(const Octree& octree) : m_impl(std::make_unique<Impl>())
{
    m_impl->octree = &octree;
    // Seven pending siblings per level and the current node.
    m_impl->stack.reserve(size_t(8 * (octree.maxDepth() + 1)));
}

OctreeShapeWalk::~OctreeShapeWalk() = default;

void OctreeShapeWalk::start(const void* shape, BoxTest test, const Vector& direction)
{
    m_impl->shape = shape;
    m_impl->test = test;
    Octree::getNodeOrdering(direction, m_impl->order);
    m_impl->stack.clear();
    // The root has no parent to test it, so it is tested here. A miss leaves the stack empty and
    // the walk not valid. The same walk can be started again with another shape.
    const OctreeIterator root = m_impl->octree->getRoot();
    if (!test(shape, root.getBox()))
        return;
    m_impl->stack.push_back(root);
    if (!root.isLeaf())
        m_impl->advance();
}

bool OctreeShapeWalk::valid() const { return !m_impl->stack.empty(); }
OctreeIterator OctreeShapeWalk::get() const { return m_impl->stack.back(); }
void OctreeShapeWalk::next() { m_impl->advance(); }

}  // namespace detail

void OctreeIntersectIt::reset(const Frustum& frustum)
{
    // The lambda captures nothing, so it converts to the plain function pointer; its cast must
    // name the very type whose address is passed beside it.
    start(
        &frustum,
        [](const void* s, const BoundingBox& b) { return intersects(b, *static_cast<const Frustum*>(s)); },
        frustum.getVector());
}

void OctreeBBoxIntersectIt::reset(const BoundingBox& box)
{
    // A box has no direction of its own; the x axis merely fixes a sibling order.
    start(
        &box, [](const void* s, const BoundingBox& b) { return b.intersects(*static_cast<const BoundingBox*>(s)); },
        Vector::x);
}

void OctreeRayIntersectIt::reset(const Ray& ray)
{
    // The range from 0 to the largest float leaves out boxes wholly behind the ray's origin.
    start(
        &ray,
        [](const void* s, const BoundingBox& b) { return static_cast<const Ray*>(s)->intersects(b, 0.0f, FLT_MAX); },
        ray.direction());
}

void OctreeSphereIntersectIt::reset(const Sphere& sphere)
{
    start(
        &sphere, [](const void* s, const BoundingBox& b) { return intersects(b, *static_cast<const Sphere*>(s)); },
        Vector::x);
}

// ---------------------------------------------------------------------------
// Quadtree leaves meeting a box

class QuadtreeIntersectIt::Impl {
public:
    const BoundingBox* box;
    // Pairs a node with the last child tried, -1 before the first. The entries form the path from
    // the root to the current leaf, hence one per level.
    std::vector<std::pair<QuadtreeIterator, int>> stack;

    // False when the walk is exhausted.
    bool advance()
    {
        for (;;) {
            // This reference is taken afresh on every turn, since push_back and pop_back below can
            // invalidate it.
            auto& top = stack.back();
            if (++top.second >= 4) {
                stack.pop_back();
                if (stack.empty())
                    return false;
                continue;
            }
            QuadtreeIterator child = top.first;
            // When the walk resumes, the top is the leaf returned last; it has no children to
            // descend to, so its four tries fail and it is popped.
            if (child.descend(top.second) && child.getBox().intersects2D(*box)) {
                stack.push_back({child, -1});
                if (child.isLeaf())
                    return true;
            }
        }
    }
};

QuadtreeIntersectIt::QuadtreeIntersectIt() = default;
QuadtreeIntersectIt::QuadtreeIntersectIt(const Quadtree& quadtree, const BoundingBox& box) { reset(quadtree, box); }
QuadtreeIntersectIt::~QuadtreeIntersectIt() = default;

void QuadtreeIntersectIt::reset(const Quadtree& quadtree, const BoundingBox& box)
{
    // Cleared first, so that each early return leaves the iterator not valid. The new state is
    // installed once a first leaf is known.
    m_impl.reset();
    const QuadtreeIterator root = quadtree.getRoot();
    if (!root.getBox().intersects2D(box))
        return;
    auto impl = std::make_unique<Impl>();
    impl->box = &box;
    impl->stack.reserve(size_t(quadtree.maxDepth() + 1));
    impl->stack.push_back({root, -1});
    if (!root.isLeaf() && !impl->advance())
        return;
    m_impl = std::move(impl);
}

QuadtreeIterator QuadtreeIntersectIt::get() const { return m_impl->stack.back().first; }

void QuadtreeIntersectIt::next()
{
    // Needs a valid iterator, unlike next() of the octree iterators, which tolerates an ended
    // walk.
    if (!m_impl->advance())
        m_impl.reset();
}

}  // namespace krGeom
