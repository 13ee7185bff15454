// The working mesh: an editable half-edge mesh whose corners carry a
// model-space vertex, a parameter-space vertex and an optional normal kept
// apart, so that one 3D vertex can sit on both sides of a seam with two
// (u, v) positions. Elements are counted and come from per-class pools.
#pragma once

#include <cstddef>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/List.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "facetor_export.h"

namespace krTess {

class tessMeshEdge;
class tessMeshFace;
class tessMeshVertexUV;
class tessMeshVertexNormal;
// Used only by reference in the declarations below, so its definition is not needed here.
class CurveData;

// Stored and reported, never interpreted by the mesh. The boundary
// tessellation makes its vertices with 2 and 3.
enum tessMeshVertexType : int {
    tessMeshVertexUndefined = 0,
    tessMeshVertexInterior = 1,
    tessMeshVertexBoundary = 2,
    tessMeshVertexBoundaryCorner = 3,
};

// Class-level allocation from a process-wide pool of 100 objects a block.
// Sizes other than the class's own (derived classes) go to the global heap.
#define KR_TESS_POOLED_CLASS(Type)                        \
public:                                                   \
    static void* operator new(std::size_t size);          \
    static void operator delete(void* p, std::size_t size); \
    static int numAllocated();

// One model-space point together with the edges registered as starting there. The edges own the
// vertex through counted handles, and the vertex points back without counting, so the pair forms
// no ownership cycle.
class FACETOR_API tessMeshVertex : public kr::ReferenceCount {
    KR_TESS_POOLED_CLASS(tessMeshVertex)
public:
    tessMeshVertex(int id, const krLinear::Point& point, int vertexType);
    tessMeshVertex(const tessMeshVertex& other);
    tessMeshVertex& operator=(const tessMeshVertex& other);
    ~tessMeshVertex() override;

    int id() const { return m_id; }
    // Const because m_id is mutable: vertices can be renumbered through const access.
    void setID(int id) const { m_id = id; }
    const krLinear::Point& point() const { return m_point; }
    // Does not mark the edge order stale, since that order depends on (u, v) directions and not on
    // the model point.
    void setPoint(const krLinear::Point& p) { m_point = p; }
    int vertexType() const { return m_vertexType; }
    void setVertexType(int t) { m_vertexType = t; }
    // False from an addEdge until the next ordered query; true for a new vertex, whose empty list
    // counts as sorted.
    bool edgesSorted() const { return m_edgesSorted; }

    void addEdge(tessMeshEdge* edge);
    void removeEdge(tessMeshEdge* edge);
    // The front of the list, or null when no edge is registered. Which edge that is can change
    // when the list gets sorted.
    tessMeshEdge* anyEdge() const;
    int getNumEdges() const { return m_edges.size(); }
    // Refers to the live list. Adding, removing or an ordered query changes it, so take a copy
    // through the overload below before altering edges in a loop.
    const kr::list<tessMeshEdge*>& getEdges() const { return m_edges; }
    void getEdges(kr::list<tessMeshEdge*>& list) const;
    // Appends the edges whose start parameter-space vertex is uv.
    void getEdges(kr::list<tessMeshEdge*>& list, const tessMeshVertexUV* uv) const;
    // Returns the first match in list order. Where several edges run to the same vertex, as can
    // happen at a seam, the overload with uv tells them apart.
    tessMeshEdge* edgeTo(const tessMeshVertex* vertex) const;
    tessMeshEdge* edgeTo(const tessMeshVertex* vertex, const tessMeshVertexUV* uv) const;
    // Counter-clockwise in (u, v); sorts first when needed.
    void getEdgesCCW(kr::list<tessMeshEdge*>& list) const;
    void getEdgesBetween(const tessMeshEdge* from, const tessMeshEdge* to, kr::list<tessMeshEdge*>& list) const;
    void getEdgesBetween(const tessMeshEdge* from, const tessMeshEdge* to, kr::vector<tessMeshEdge*>& list) const;

private:
    // Const so that const queries can sort on demand; this is why m_edges and m_edgesSorted are
    // mutable.
    void sortEdges() const;

    mutable int m_id;
    krLinear::Point m_point;
    // Plain pointers, not counted. An entry stays valid because the edge destructor takes the edge
    // out of the list of its start vertex.
    mutable kr::list<tessMeshEdge*> m_edges;
    int m_vertexType;
    mutable bool m_edgesSorted;
};

// A position in parameter space, shared by the edges that meet at that corner. Sharing is by
// identity: isOnSeam and isFaceValid compare the objects, so two of them with equal coordinates
// still count as different.
class FACETOR_API tessMeshVertexUV : public kr::ReferenceCount {
    KR_TESS_POOLED_CLASS(tessMeshVertexUV)
public:
    tessMeshVertexUV(double u, double v);
    explicit tessMeshVertexUV(const krLinear::Point2& p);
    tessMeshVertexUV(const tessMeshVertexUV& other);
    tessMeshVertexUV& operator=(const tessMeshVertexUV& other);
    ~tessMeshVertexUV() override;

    const krLinear::Point2& point() const { return m_point; }
    // Moves the corner for every edge that shares this object. It has no link to a tessMeshVertex,
    // so the sorted flags there do not change.
    void setUV(const krLinear::Point2& p) { m_point = p; }
    // -2 until the compact converter numbers the vertex.
    int getCompactConvertIndex() const { return m_compactConvertIndex; }
    // Const and mutable so that numbering can go through const access to the mesh.
    void setCompactConvertIndex(int i) const { m_compactConvertIndex = i; }

private:
    krLinear::Point2 m_point;
    mutable int m_compactConvertIndex;
};

// A shared normal for edge corners, kept apart from the vertex so that edges meeting at one point
// can carry different normals.
class FACETOR_API tessMeshVertexNormal : public kr::ReferenceCount {
    KR_TESS_POOLED_CLASS(tessMeshVertexNormal)
public:
    explicit tessMeshVertexNormal(const krLinear::Vector& n);
    tessMeshVertexNormal(const tessMeshVertexNormal& other);
    tessMeshVertexNormal& operator=(const tessMeshVertexNormal& other);
    ~tessMeshVertexNormal() override;

    const krLinear::Vector& normal() const { return m_normal; }
    // Stores the components as given, without scaling them to unit length.
    void setNormal(double x, double y, double z) { m_normal = krLinear::Vector(x, y, z); }

private:
    krLinear::Vector m_normal;
};

// A directed half-edge of one face. next, prev and twin are counted and
// form cycles: whoever drops edges unlinks them first (unlinkFromEdges).
class FACETOR_API tessMeshEdge : public kr::ReferenceCount {
    KR_TESS_POOLED_CLASS(tessMeshEdge)
public:
    // Leaves all links, corners and the face empty; the setters fill them in.
    explicit tessMeshEdge(int id);
    tessMeshEdge(int id, const kr::Reference<tessMeshVertex>& start, const kr::Reference<tessMeshVertex>& end,
                 tessMeshFace* face);
    tessMeshEdge(const tessMeshEdge& other);
    tessMeshEdge& operator=(const tessMeshEdge& other);
    ~tessMeshEdge() override;

    // Returns a borrowed pointer. Hold the neighbour in a kr::Reference before cutting links,
    // since the link may be the last thing keeping it alive.
    tessMeshEdge* next() { return m_next; }
    const tessMeshEdge* next() const { return m_next; }
    tessMeshEdge* prev() { return m_prev; }
    const tessMeshEdge* prev() const { return m_prev; }
    tessMeshEdge* twin() { return m_twin; }
    const tessMeshEdge* twin() const { return m_twin; }
    tessMeshVertex* startVert() { return m_startVert; }
    const tessMeshVertex* startVert() const { return m_startVert; }
    tessMeshVertex* endVert() { return m_endVert; }
    const tessMeshVertex* endVert() const { return m_endVert; }
    tessMeshVertexUV* startVertUV() { return m_startVertUV; }
    const tessMeshVertexUV* startVertUV() const { return m_startVertUV; }
    tessMeshVertexUV* endVertUV() { return m_endVertUV; }
    const tessMeshVertexUV* endVertUV() const { return m_endVertUV; }
    tessMeshVertexNormal* startVertNormal() { return m_startVertNormal; }
    const tessMeshVertexNormal* startVertNormal() const { return m_startVertNormal; }
    tessMeshVertexNormal* endVertNormal() { return m_endVertNormal; }
    const tessMeshVertexNormal* endVertNormal() const { return m_endVertNormal; }
    tessMeshFace* face() { return m_face; }
    const tessMeshFace* face() const { return m_face; }
    int id() const { return m_id; }
    bool isOnBoundary() const { return m_onBoundary; }

    // Sets this side only: linking a to b takes a.setNext(b) and b.setPrev(a), because edgeTo
    // reads prev and the walks read next.
    void setNext(const kr::Reference<tessMeshEdge>& e) { m_next = e; }
    void setPrev(const kr::Reference<tessMeshEdge>& e) { m_prev = e; }
    // Has to be set on both edges of a pair; tessMeshFace::unlink treats a one-sided twin as an
    // error.
    void setTwin(const kr::Reference<tessMeshEdge>& e) { m_twin = e; }
    // Changes the handle but no edge list. For a registered edge, call removeEdge on the old start
    // first and addEdge on the new one afterwards, or the destructor will look in the wrong list.
    void setStartVert(const kr::Reference<tessMeshVertex>& v) { m_startVert = v; }
    void setEndVert(const kr::Reference<tessMeshVertex>& v) { m_endVert = v; }
    void setStartVertUV(const kr::Reference<tessMeshVertexUV>& v) { m_startVertUV = v; }
    void setEndVertUV(const kr::Reference<tessMeshVertexUV>& v) { m_endVertUV = v; }
    void setStartVertNormal(const kr::Reference<tessMeshVertexNormal>& n) { m_startVertNormal = n; }
    void setEndVertNormal(const kr::Reference<tessMeshVertexNormal>& n) { m_endVertNormal = n; }
    void setFace(tessMeshFace* f) { m_face = f; }
    // A stored flag; it is not derived from the absence of a twin.
    void setIsOnBoundary(bool b) { m_onBoundary = b; }
    void setVertexUV(const kr::Reference<tessMeshVertexUV>& start, const kr::Reference<tessMeshVertexUV>& end);
    void setVertexNormal(const kr::Reference<tessMeshVertexNormal>& start,
                         const kr::Reference<tessMeshVertexNormal>& end);

    // Clears the back pointer only; the face may still hold this edge as its first edge.
    void unlinkFromFace() { m_face = nullptr; }
    // Releases twin, next and prev, in that order.
    void unlinkFromEdges();
    // Releases the six vertex handles; no edge list is touched.
    void unlinkFromVerts();
    // Reverses one edge by itself. To keep a cycle consistent, turn all of its edges, as
    // tessMeshFace::reverse does.
    void reverse();
    // Compares model vertices by identity. An edge whose two uv vertices differ is still
    // degenerate when both lie on one model vertex, and two vertices at the same point are not
    // enough. An edge with both handles empty also counts.
    bool isEdgeDegenerate() const { return m_startVert.get() == m_endVert.get(); }
    krLinear::Vector asVectorUV() const;
    bool isOnSeam() const;

private:
    kr::Reference<tessMeshEdge> m_next;
    kr::Reference<tessMeshEdge> m_prev;
    kr::Reference<tessMeshEdge> m_twin;
    // Counted, so a vertex lives at least as long as the edges that use it.
    kr::Reference<tessMeshVertex> m_startVert;
    kr::Reference<tessMeshVertex> m_endVert;
    kr::Reference<tessMeshVertexUV> m_startVertUV;
    kr::Reference<tessMeshVertexUV> m_endVertUV;
    kr::Reference<tessMeshVertexNormal> m_startVertNormal;
    kr::Reference<tessMeshVertexNormal> m_endVertNormal;
    // Not counted, since the face owns its edges and not the other way round. The face destructor
    // clears it in the edges it walks, so that surviving edges do not point to a dead face.
    tessMeshFace* m_face;
    int m_id;
    bool m_onBoundary;
};

// A cycle of edges known by its first edge. The face keeps no list: each query walks the next
// links, so results begin at the first edge and their order follows the links.
class FACETOR_API tessMeshFace : public kr::ReferenceCount {
    KR_TESS_POOLED_CLASS(tessMeshFace)
public:
    explicit tessMeshFace(int id);
    tessMeshFace(const tessMeshFace& other);
    tessMeshFace& operator=(const tessMeshFace& other);
    // Breaks the edge cycle so that its edges can go.
    ~tessMeshFace() override;

    int id() const { return m_id; }
    bool isIn() const { return m_isIn; }
    // Only stored here; a new face starts as in.
    void setIsIn(bool b) { m_isIn = b; }
    // The stored flag, true at first and cleared by unlink or isFaceTriangle on a broken
    // structure. It is not a fresh check; isFaceValid does one.
    bool isValid() const { return m_isValid; }
    void setIsValid(bool b) { m_isValid = b; }
    tessMeshEdge* firstEdge() { return m_firstEdge; }
    const tessMeshEdge* firstEdge() const { return m_firstEdge; }
    // Replaces the handle only. The edges must already be linked to each other, and each needs
    // setFace, which unlink and isFaceValid test.
    void setEdge(const kr::Reference<tessMeshEdge>& e) { m_firstEdge = e; }

    // -1 for a face without edges.
    int getNumEdges() const;
    // This lookup and the next one compare by identity and return a borrowed pointer, or null when
    // no edge of the face starts there.
    tessMeshEdge* edgeFrom(const tessMeshVertex* vertex) const;
    tessMeshEdge* edgeFrom(const tessMeshVertexUV* uv) const;
    tessMeshEdge* edgeTo(const tessMeshVertex* vertex) const;
    tessMeshEdge* edgeTo(const tessMeshVertexUV* uv) const;
    tessMeshEdge* edgeFrom(const krLinear::Point2& p, double tol) const;
    tessMeshEdge* edgeFrom(double u, double v, double tol) const;
    bool hasEdge(const kr::Reference<tessMeshEdge>& edge) const;
    bool hasVertex(const tessMeshVertex* vertex) const;
    bool hasVertexUV(const tessMeshVertexUV* uv) const;
    // The end of the edge that leaves vertex, or null when no edge of the face does.
    tessMeshVertex* nextVertex(const kr::Reference<tessMeshVertex>& vertex) const;
    // Replaces the contents of edges. The counted handles keep the edges alive even if the caller
    // then unlinks the face.
    void getEdges(kr::vector<kr::Reference<tessMeshEdge>>& edges) const;
    void getEdgesCounterClw(kr::vector<kr::Reference<tessMeshEdge>>& edges) const;
    void getVerticesCounterClw(kr::vector<kr::Reference<tessMeshVertex>>& vertices) const;
    void getVerticesCounterClw(kr::vector<kr::Reference<tessMeshVertexUV>>& uvs) const;
    // One entry per edge, with a null handle where a corner has no normal, so the entries line up
    // with getVerticesCounterClw.
    void getVertexNormalsCounterClw(kr::vector<kr::Reference<tessMeshVertexNormal>>& normals) const;
    void getUVPoints(kr::vector<krLinear::Point2>& points) const;
    // Changes the direction of the cycle but keeps the same first edge, which now starts at its
    // former end.
    void reverse();
    // Detaches the face from its neighbours; marks it invalid and stops when
    // a twin link is one-sided or an edge belongs to another face.
    void unlink();
    // Not const, because a gap found in the cycle is recorded in m_isValid.
    bool isFaceTriangle();
    bool isFaceValid() const;
    void verifyFaceEdges() const {}

    // Queries in (u, v) and model space; the walks start at the first edge.
    void getUVBBox(krLinear::Range2d& box) const;
    bool isUVRectangle(double u[2], double v[2], double tol) const;
    bool isUVRectangle(krLinear::Range2d& box, double tol) const;
    bool isPointInRectangularFace(const krLinear::Point2& p, double tol) const;
    void getUVCorners(double u[2], double v[2], kr::Reference<tessMeshVertex>& ll, kr::Reference<tessMeshVertex>& lr,
                      kr::Reference<tessMeshVertex>& ur, kr::Reference<tessMeshVertex>& ul, double tol) const;
    void getUVCorners(double u[2], double v[2], kr::Reference<tessMeshVertex>& ll, kr::Reference<tessMeshVertex>& lr,
                      kr::Reference<tessMeshVertex>& ur, kr::Reference<tessMeshVertex>& ul,
                      kr::Reference<tessMeshVertexNormal>& nll, kr::Reference<tessMeshVertexNormal>& nlr,
                      kr::Reference<tessMeshVertexNormal>& nur, kr::Reference<tessMeshVertexNormal>& nul,
                      double tol) const;
    tessMeshVertexUV* findVertexUV(const krLinear::Point2& p, double tol) const;
    kr::Reference<tessMeshVertex> findVertex(double u, double v, double tol) const;
    void findVertices(double u, double v, kr::Reference<tessMeshVertex>& vertex, kr::Reference<tessMeshVertexUV>& uv,
                      double tol) const;
    void findVertices(double u, double v, kr::Reference<tessMeshVertex>& vertex, kr::Reference<tessMeshVertexUV>& uv,
                      kr::Reference<tessMeshVertexNormal>& normal, double tol) const;
    kr::Reference<tessMeshEdge> findEdge(double u, double v, double tol) const;
    bool setEdgeVertexNormal(double u, double v, tessMeshVertexNormal* normal);
    // A krGeom::pointPolygonRelation value (0 inside, 1 on, 2 outside).
    void pointClassifyWrtFace(const krLinear::Point2& p, int& relation, double tol) const;
    int findIntersections(const krLinear::Point2& a, const krLinear::Point2& b, kr::vector<krLinear::Point2>& points,
                          kr::vector<double>& params, kr::vector<kr::Reference<tessMeshEdge>>& edges,
                          kr::vector<bool>& atVertex) const;
    // Twice the area vector, against the right-hand normal of the cycle.
    bool faceNormal(krLinear::Vector& n) const;
    int countUniqueVerticesBetween(const kr::Reference<tessMeshVertex>& a,
                                   const kr::Reference<tessMeshVertex>& b) const;
    void getPoints(kr::vector<krLinear::Point>& points) const;
    void getDistinctPoints(kr::vector<kr::Reference<tessMeshVertex>>& vertices,
                           kr::vector<kr::Reference<tessMeshVertexUV>>& uvs,
                           kr::vector<kr::Reference<tessMeshVertexNormal>>& normals) const;
    void getPointsAsLine(CurveData& data) const;
    void getUVPointsAsLine(CurveData& data) const;
    void printUVPoints() const;
    void printPoints() const;
    // Flips the diagonal shared with the twin's triangle; false (nothing
    // changed) unless both faces are triangles.
    bool swapEdge(tessMeshEdge* e);

private:
    int m_id;
    bool m_isIn;
    // The counted way into the cycle. The other edges are held by the links between them, which is
    // why dropping this handle alone would not free them.
    kr::Reference<tessMeshEdge> m_firstEdge;
    // Can be set from outside through setIsValid, so it reports the last recorded verdict, not the
    // present state of the cycle.
    bool m_isValid;
};

#undef KR_TESS_POOLED_CLASS

}  // namespace krTess
