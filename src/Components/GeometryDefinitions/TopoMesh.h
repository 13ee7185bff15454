// The editable polygon mesh in half-edge form.
//
// Every face is a closed loop of half-edges; every half-edge knows the
// half-edge of the neighbouring face that runs the other way along the same
// edge (its twin, null on the boundary). Records come from fixed-size pools
// of the mesh and are linked into one list per kind; handles are single
// record pointers passed by value and stay valid until their record goes.
#pragma once

#include <cstdint>
#include <map>

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "formwright_export.h"

class ioWriteContext;
class ioPacketRegistry;

namespace krOS {
class FSAllocator;
}

namespace krGeom {

struct TopoMeshEdgeData;
struct TopoMeshFaceData;

struct TopoMeshVertexData {
    double point[3];
    TopoMeshEdgeData* firstEdge;
    TopoMeshVertexData* nextInMesh;
    TopoMeshVertexData* prevInMesh;
};

struct TopoMeshEdgeData {
    TopoMeshVertexData* firstVertex;
    TopoMeshEdgeData* next;
    TopoMeshEdgeData* prev;
    TopoMeshEdgeData* twin;
    TopoMeshFaceData* face;
    TopoMeshEdgeData* nextInMesh;
    TopoMeshEdgeData* prevInMesh;
};

struct TopoMeshFaceData {
    TopoMeshEdgeData* firstEdge;
    TopoMeshFaceData* nextInMesh;
    TopoMeshFaceData* prevInMesh;
};

struct FORMWRIGHT_API TopoMeshImpl {
    TopoMeshImpl();
    ~TopoMeshImpl();
    TopoMeshImpl(const TopoMeshImpl&) = delete;
    TopoMeshImpl& operator=(const TopoMeshImpl&) = delete;

    krOS::FSAllocator* vertexPool;
    krOS::FSAllocator* edgePool;
    krOS::FSAllocator* facePool;
    TopoMeshVertexData* firstVertex;
    TopoMeshVertexData* lastVertex;
    TopoMeshFaceData* firstFace;
    TopoMeshFaceData* lastFace;
    TopoMeshEdgeData* firstEdge;
    TopoMeshEdgeData* lastEdge;
    int32_t numVertices;
    int32_t numFaces;
    int32_t numEdges;
};

class TopoMeshEdge;
class TopoMeshFace;

class FORMWRIGHT_API TopoMeshVertex {
public:
    TopoMeshVertex() : m_d(nullptr) {}
    TopoMeshVertex(TopoMeshVertexData* d) : m_d(d) {}
    TopoMeshVertexData* data() const { return m_d; }
    operator TopoMeshVertexData*() const { return m_d; }
    bool operator<(const TopoMeshVertex& o) const { return m_d < o.m_d; }
    bool operator>(const TopoMeshVertex& o) const { return m_d > o.m_d; }

    krLinear::Point point() const { return krLinear::Point(m_d->point); }
    void point(krLinear::Point& p) const { p.set(m_d->point); }
    void point(krLinear::Point2& p) const { p.set(m_d->point[0], m_d->point[1]); }
    void setPoint(const krLinear::Point& p) { p.get(m_d->point); }
    TopoMeshEdge firstEdge() const;
    TopoMeshVertex nextInMesh() const { return m_d->nextInMesh; }
    int valence() const;
    bool onBoundary() const;
    TopoMeshFace adjacent(TopoMeshVertex other) const;

private:
    TopoMeshVertexData* m_d;
};

class FORMWRIGHT_API TopoMeshEdge {
public:
    TopoMeshEdge() : m_d(nullptr) {}
    TopoMeshEdge(TopoMeshEdgeData* d) : m_d(d) {}
    TopoMeshEdgeData* data() const { return m_d; }
    operator TopoMeshEdgeData*() const { return m_d; }
    bool operator<(const TopoMeshEdge& o) const { return m_d < o.m_d; }

    TopoMeshVertex firstVertex() const { return m_d->firstVertex; }
    TopoMeshVertex secondVertex() const { return m_d->next->firstVertex; }
    TopoMeshEdge next() const { return m_d->next; }
    TopoMeshEdge prev() const { return m_d->prev; }
    TopoMeshEdge twin() const { return m_d->twin; }
    TopoMeshFace face() const;
    TopoMeshEdge nextInMesh() const { return m_d->nextInMesh; }
    bool adjacent(TopoMeshVertex v) const { return v == firstVertex() || v == secondVertex(); }
    TopoMeshVertex adjacent(TopoMeshEdge other) const;

private:
    TopoMeshEdgeData* m_d;
};

class FORMWRIGHT_API TopoMeshFace {
public:
    TopoMeshFace() : m_d(nullptr) {}
    TopoMeshFace(TopoMeshFaceData* d) : m_d(d) {}
    TopoMeshFaceData* data() const { return m_d; }
    operator TopoMeshFaceData*() const { return m_d; }
    bool operator<(const TopoMeshFace& o) const { return m_d < o.m_d; }

    TopoMeshEdge firstEdge() const { return m_d->firstEdge; }
    TopoMeshFace nextInMesh() const { return m_d->nextInMesh; }
    int numVertices() const;
    TopoMeshEdge adjacent(TopoMeshVertex v) const;
    TopoMeshEdge adjacent(TopoMeshFace f) const;
    krLinear::Point centroid() const;

private:
    TopoMeshFaceData* m_d;
};

inline TopoMeshEdge TopoMeshVertex::firstEdge() const { return m_d->firstEdge; }
inline TopoMeshFace TopoMeshEdge::face() const { return m_d->face; }

// Notices a walk that comes round to a step it took before without
// passing its start (links left inconsistent by broken input): Brent's
// cycle test, a compare a step.
class FORMWRIGHT_API TopoMeshWalkGuard {
public:
    void reset(TopoMeshEdgeData* start)
    {
        m_mark = start;
        m_steps = 0;
        m_span = 1;
    }
    // True when e was met before.
    bool repeats(TopoMeshEdgeData* e)
    {
        if (e == m_mark)
            return true;
        if (++m_steps == m_span) {
            m_mark = e;
            m_steps = 0;
            m_span *= 2;
        }
        return false;
    }

private:
    TopoMeshEdgeData* m_mark = nullptr;
    uint32_t m_steps = 0;
    uint32_t m_span = 1;
};

// The half-edges leaving a vertex. A step that turns the walk in a circle
// without passing its start ends it, so that a broken fan cannot loop
// forever. (Edits that repoint a fan walk it before their corners are
// set: the walk does not check them.)
class FORMWRIGHT_API TopoMeshEdgeVertexIterator {
public:
    TopoMeshEdgeVertexIterator() : m_forward(true) {}
    explicit TopoMeshEdgeVertexIterator(TopoMeshVertex v) { reset(v); }
    void reset(TopoMeshVertex v)
    {
        m_vertex = v;
        m_edge = v ? v.firstEdge() : TopoMeshEdge();
        m_forward = true;
        m_guard.reset(m_edge.data());
    }
    bool valid() const { return m_edge.data() != nullptr; }
    TopoMeshEdge edge() const { return m_edge; }
    void next();

private:
    TopoMeshVertex m_vertex;
    TopoMeshEdge m_edge;
    bool m_forward;
    TopoMeshWalkGuard m_guard;
};

class FORMWRIGHT_API TopoMeshBoundaryIterator {
public:
    TopoMeshBoundaryIterator(TopoMeshVertex v, bool forward) { reset(v, forward); }
    TopoMeshBoundaryIterator(TopoMeshEdge e, bool forward) { reset(e, forward); }
    void reset(TopoMeshVertex v, bool forward);
    void reset(TopoMeshEdge e, bool forward);
    bool valid() const { return m_edge.data() != nullptr; }
    TopoMeshEdge edge() const { return m_edge; }
    TopoMeshEdge nextEdge() const;
    TopoMeshEdge prevEdge() const;
    void next();
    static void getPrevNextEdges(TopoMeshVertex v, TopoMeshEdge& prev, TopoMeshEdge& next);

private:
    TopoMeshEdge m_edge;
    TopoMeshEdge m_start;
    bool m_forward;
    TopoMeshWalkGuard m_guard;
};

class FORMWRIGHT_API TopoMesh {
public:
    struct CopyData {
        std::map<TopoMeshVertexData*, TopoMeshVertexData*> vertices;
        std::map<TopoMeshEdgeData*, TopoMeshEdgeData*> edges;
        std::map<TopoMeshFaceData*, TopoMeshFaceData*> faces;
    };

    TopoMesh();
    TopoMesh(const TopoMesh& other);
    TopoMesh& operator=(const TopoMesh& other);
    ~TopoMesh();

    void copy(const TopoMesh& other, CopyData& data);
    void swap(TopoMesh& other);

    int numVertices() const;
    int numFaces() const;
    int numEdges() const;
    TopoMeshVertex firstVertex() const;
    TopoMeshFace firstFace() const;
    TopoMeshEdge firstEdge() const;
    static TopoMeshEdge findEdge(TopoMeshVertex from, TopoMeshVertex to);
    static void setTwins(TopoMeshEdge a, TopoMeshEdge b);
    TopoMeshImpl* getImpl() const { return m_impl; }

    // Null when the lists, counts and every half-edge invariant hold;
    // otherwise a short description of the first fault found.
    const char* validate() const;

    // Editing.
    TopoMeshVertex allocVertex(const krLinear::Point& p);
    TopoMeshFace allocTriangle(TopoMeshVertex a, TopoMeshVertex b, TopoMeshVertex c);
    TopoMeshFace allocQuad(TopoMeshVertex a, TopoMeshVertex b, TopoMeshVertex c, TopoMeshVertex d);
    TopoMeshFace allocFace(const kr::vector<TopoMeshVertex>& vs);
    void deleteFace(TopoMeshFace f);
    bool deleteEdge(TopoMeshEdge e);
    TopoMeshFace deleteVertex(TopoMeshVertex v);
    void deleteValenceTwoVertex(TopoMeshVertex v);
    TopoMeshVertex contractEdge(TopoMeshEdge e);
    TopoMeshVertex subdivideEdge(TopoMeshEdge e, const krLinear::Point& p);
    TopoMeshVertex subdivideFace(TopoMeshFace f, const krLinear::Point& p);
    TopoMeshEdge subdivideFace(TopoMeshFace f, TopoMeshVertex u, TopoMeshVertex w);
    TopoMeshVertex subdivideFace(TopoMeshFace f, TopoMeshEdge e, const krLinear::Point& p);
    TopoMeshFace subdivideFace(TopoMeshFace f, TopoMeshVertex u, TopoMeshVertex w,
                               const kr::vector<krLinear::Point>& points);
    void splitVertex(TopoMeshEdge e1, TopoMeshEdge e2);
    TopoMeshVertex splitVertex(TopoMeshVertex v, TopoMeshEdge e);
    void splitFace(TopoMeshEdge e1, TopoMeshEdge e2);
    void splitEdge(TopoMeshEdge e);
    void mergeVertices(TopoMeshEdge e1, TopoMeshEdge e2);
    bool swapEdge(TopoMeshEdge e);
    // swapEdge for a caller that knows the far corners are not joined yet
    // (a strictly convex pair of triangles): no search for that edge.
    bool swapEdgeKnownFree(TopoMeshEdge e);

    // Packets: the mesh, then every vertex, half-edge and face.
    void writePF(ioWriteContext& context) const;
    // Registers the four packet types. Meshes read through them belong to
    // the registry's types; whoever resolves a mesh's reference takes the
    // contents by swapping them into a mesh of its own. A damaged mesh fails
    // the read and stays empty.
    static void registerTypes(ioPacketRegistry& registry);

    // Record allocation for builders that fill the lists themselves (the
    // packet reader): the record is zeroed and neither listed nor counted.
    TopoMeshVertexData* allocVertexRecord();
    TopoMeshEdgeData* allocEdgeRecord();
    TopoMeshFaceData* allocFaceRecord();

private:
    TopoMeshEdgeData* newEdge();
    TopoMeshFaceData* newFace();
    void releaseVertex(TopoMeshVertexData* v);
    void releaseEdge(TopoMeshEdgeData* e);
    void releaseFace(TopoMeshFaceData* f);
    TopoMeshEdgeData* insertAfter(TopoMeshEdgeData* h, TopoMeshVertexData* v);
    static void fixFirstEdge(TopoMeshEdgeData* h);
    static void repointFan(TopoMeshVertexData* v);

    TopoMeshImpl* m_impl;
};

}  // namespace krGeom
