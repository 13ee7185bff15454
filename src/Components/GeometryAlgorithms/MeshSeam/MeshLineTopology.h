// The graph of shared stretches between closed line strips of a mesh: where
// two strips run within a tolerance of each other each gets an edge for
// that stretch, the two edges are twins, and edge ends meet in vertices.
// It also tells which strips to reverse so that every shared pair runs in
// opposite directions.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/CircularRange.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "meshsmith_export.h"

namespace krGeom {
namespace MeshLineTopology {

struct ProximityRegion;
class TopologyImpl;

// One end of an edge as a place on a strip (boundary, position).
class MESHSMITH_API Point : public kr::ReferenceCount {
public:
    Point() : boundary(-1), index(-1), position{0, 0, 0} {}
    Point(const Point& o) : kr::ReferenceCount(), boundary(o.boundary), index(o.index), position{o.position[0], o.position[1], o.position[2]} {}
    Point& operator=(const Point& o)
    {
        boundary = o.boundary, index = o.index;
        position[0] = o.position[0], position[1] = o.position[1], position[2] = o.position[2];
        return *this;
    }
    ~Point() override = default;
    int32_t boundary;
    int32_t index;
    double position[3];
};

class Edge;

// A junction where edge ends meet.
class MESHSMITH_API Vertex : public kr::ReferenceCount {
public:
    explicit Vertex(ProximityRegion* region) : m_region(region), m_endCount(0), m_pointCount(0), m_position(0, 0, 0) {}
    ~Vertex() override = default;
    krLinear::Point getPosition() const { return m_position; }
    int getDegree() const { return m_endCount / 2; }
    // A running mean of the points added.
    void addVertexPoint(const krLinear::Point& p);
    void addEdgePoint(const krLinear::Point& p);
    kr::Reference<Edge> getFirstEdge() const;

private:
    ProximityRegion* m_region;
    int32_t m_endCount;
    int32_t m_pointCount;
    krLinear::Point m_position;
};

// The stretch of one strip that runs alongside another strip.
class MESHSMITH_API Edge : public kr::ReferenceCount {
public:
    explicit Edge(ProximityRegion* region) : m_region(region) {}
    Edge(const Edge& o) : kr::ReferenceCount(), m_region(o.m_region), m_first(o.m_first), m_second(o.m_second) {}
    Edge& operator=(const Edge& o)
    {
        m_region = o.m_region, m_first = o.m_first, m_second = o.m_second;
        return *this;
    }
    ~Edge() override = default;

    int getBoundary() const;
    bool isCircular() const;
    bool isLinear() const { return !isCircular(); }
    bool isTwinReversed() const;
    kr::Reference<Vertex> getFirstVertex() const;
    kr::Reference<Vertex> getSecondVertex() const;
    kr::Reference<Edge> getTwin() const;
    kr::Reference<Edge> getNextOnBoundary() const;
    kr::Reference<Edge> getPrevOnBoundary() const;
    kr::Reference<Point> getFirstPoint() const { return m_first; }
    kr::Reference<Point> getSecondPoint() const { return m_second; }
    kr::Reference<Point>* getFirstPointPtr() { return &m_first; }
    kr::Reference<Point>* getSecondPointPtr() { return &m_second; }

private:
    ProximityRegion* m_region;
    kr::Reference<Point> m_first;
    kr::Reference<Point> m_second;
};

// One stretch of strip bnd1 near strip bnd2, with its links into the graph.
struct MESHSMITH_API ProximityRegion {
    int32_t bnd1 = -1, bnd2 = -1;
    krUtil::CircularRange domain;
    kr::vector<krUtil::CircularRange> ranges;
    bool circular = false;
    bool qualityKnown = false;
    double quality = 0;
    ProximityRegion* next = nullptr;
    ProximityRegion* previous = nullptr;
    kr::Reference<Edge> edge;
    kr::Reference<Vertex> firstVertex, secondVertex;
    bool twinReversed = false;
    bool paired = false;
    ProximityRegion* twin = nullptr;
    bool removed = false;  // dropped during the computation

    void print() const;
};

class MESHSMITH_API TopologyAlg {
public:
    // The mesh's line strips (each taken as a closed loop) and lines; the
    // mesh must stay alive and unchanged while the graph is used.
    explicit TopologyAlg(const CompactMesh& mesh);
    // Shares the other's state without owning it.
    TopologyAlg(const TopologyAlg& other);
    TopologyAlg& operator=(const TopologyAlg&) = delete;
    ~TopologyAlg();

    // False when the shared stretches cannot be oriented consistently.
    bool compute(double tolerance);
    int getNumBoundaries() const;
    kr::Reference<Edge> getFirstEdgeOnBoundary(int boundary);
    // A set bit: reverse that strip.
    const BitVector& getOrientation() const;
    int getNumEdges();
    int getNumVertices();

private:
    TopologyImpl* m_impl;
    bool m_owned;
};

class MESHSMITH_API EdgeIterator {
public:
    explicit EdgeIterator(TopologyAlg& topology);
    bool valid() const { return m_boundary < m_numBoundaries; }
    int getBoundary() const { return m_boundary; }
    kr::Reference<Edge> getEdge() const { return m_edge; }
    void next();

private:
    void findFrom(int boundary);

    TopologyAlg* m_topology;
    int m_numBoundaries;
    int m_boundary;
    kr::Reference<Edge> m_first;
    kr::Reference<Edge> m_edge;
};

}  // namespace MeshLineTopology
}  // namespace krGeom
