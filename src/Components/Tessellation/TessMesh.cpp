/*
 * Keeps a half-edge mesh connected: vertices, edges and faces come from per-class pools, are
 * linked into cycles, walked, reversed and taken apart again. A face holds its first edge and
 * reaches the others through next. An edge holds counted handles to its neighbours and corners,
 * while a vertex keeps plain pointers to edges registered with it. Because next, prev and twin
 * form counted cycles, the links have to be cut before the edges can go, as the face destructor
 * and unlink do. Registration goes through addEdge, not the edge constructor, and the angular
 * order round a vertex is worked out when asked for.
 */
#include "Tessellation/TessMesh.h"

#include <cmath>
#include <new>

#include "Base/OS/Mutex.h"
#include "Base/Utility/BlockAllocator.h"

namespace krTess {

// ---- allocation pools ----

namespace {

// One pool per element class. Made on first use and never destroyed, so an
// element released during static destruction still finds its pool.
struct TessElementPool {
    explicit TessElementPool(std::size_t size) : blocks(size, 100), mutex(true), live(0) {}
    kr::BlockAllocator blocks;
    krThread::Mutex mutex;
    // Objects handed out and not yet returned; read and changed with mutex held, like blocks.
    int live;
};

// The function-local static gives one pool per T, and the language runs its construction once even
// when threads race for it. The template has internal linkage, so another source file would get
// pools of its own; the operators of all five classes have to stay in this one.
template <class T>
TessElementPool& tessPoolOf()
{
    static TessElementPool* pool = new TessElementPool(sizeof(T));
    return *pool;
}

// A slot fits exactly one T, so another size, as for a derived class with extra fields, bypasses
// the pool and is not counted in live. A derived class of the same size still lands in the pool of
// T.
template <class T>
void* tessPoolAlloc(std::size_t size)
{
    if (size != sizeof(T))
        return ::operator new(size);
    TessElementPool& pool = tessPoolOf<T>();
    krThread::MutexOp lock(pool.mutex, true);
    lock.lock();
    void* p = pool.blocks.alloc();
    if (!p)
        throw std::bad_alloc();
    ++pool.live;
    return p;
}

// Must take the same branch as tessPoolAlloc did for this object, and size decides it. The element
// destructors are virtual, so a delete through a base pointer still passes the size of the real
// object.
template <class T>
void tessPoolFree(void* p, std::size_t size)
{
    if (!p)
        return;
    if (size != sizeof(T)) {
        ::operator delete(p);
        return;
    }
    TessElementPool& pool = tessPoolOf<T>();
    krThread::MutexOp lock(pool.mutex, true);
    lock.lock();
    pool.blocks.free(p);
    --pool.live;
}

// Locks even for a plain read because other threads may be changing the count. With 3 plain faces
// and 1 larger derived face alive, the face count is 3.
template <class T>
int tessPoolLive()
{
    TessElementPool& pool = tessPoolOf<T>();
    krThread::MutexOp lock(pool.mutex, true);
    lock.lock();
    return pool.live;
}

}  // namespace

#define KR_TESS_POOLED_IMPL(Type)                                                         \
    void* Type::operator new(std::size_t size) { return tessPoolAlloc<Type>(size); }      \
    void Type::operator delete(void* p, std::size_t size) { tessPoolFree<Type>(p, size); } \
    int Type::numAllocated() { return tessPoolLive<Type>(); }

// Each class declared with KR_TESS_POOLED_CLASS needs its line here, or its three static members
// stay undefined at link time.
KR_TESS_POOLED_IMPL(tessMeshVertex)
KR_TESS_POOLED_IMPL(tessMeshVertexUV)
KR_TESS_POOLED_IMPL(tessMeshVertexNormal)
KR_TESS_POOLED_IMPL(tessMeshEdge)
KR_TESS_POOLED_IMPL(tessMeshFace)
#undef KR_TESS_POOLED_IMPL

// ---- tessMeshVertex ----

tessMeshVertex::tessMeshVertex(int id, const krLinear::Point& point, int vertexType)
    : m_id(id), m_point(point), m_vertexType(vertexType), m_edgesSorted(true)
{
}

// Member by member; a copy starts uncounted and assignment keeps the count.
tessMeshVertex::tessMeshVertex(const tessMeshVertex& other) = default;

tessMeshVertex& tessMeshVertex::operator=(const tessMeshVertex& other) = default;

tessMeshVertex::~tessMeshVertex() = default;

// The edge should start at this vertex: sortEdges reads its direction as leaving here, and the
// edge destructor looks for it in the list of its start vertex. Adding the same edge twice is not
// checked.
void tessMeshVertex::addEdge(tessMeshEdge* edge)
{
    m_edges.append(edge);
    m_edgesSorted = false;
}

// The sorted flag can stay as it is, since taking an entry out of an ordered list leaves the
// others in order.
void tessMeshVertex::removeEdge(tessMeshEdge* edge) { m_edges.remove(edge); }

tessMeshEdge* tessMeshVertex::anyEdge() const { return m_edges.empty() ? nullptr : m_edges.front(); }

void tessMeshVertex::getEdges(kr::list<tessMeshEdge*>& list) const { list = m_edges; }

void tessMeshVertex::getEdges(kr::list<tessMeshEdge*>& list, const tessMeshVertexUV* uv) const
{
    for (tessMeshEdge* e : m_edges)
        if (e->startVertUV() == uv)
            list.append(e);
}

tessMeshEdge* tessMeshVertex::edgeTo(const tessMeshVertex* vertex) const
{
    for (tessMeshEdge* e : m_edges)
        if (e->endVert() == vertex)
            return e;
    return nullptr;
}

// A null uv is answered at once; otherwise it would match edges whose end uv was never set.
tessMeshEdge* tessMeshVertex::edgeTo(const tessMeshVertex* vertex, const tessMeshVertexUV* uv) const
{
    if (!uv)
        return nullptr;
    for (tessMeshEdge* e : m_edges)
        if (e->endVertUV() == uv && e->endVert() == vertex)
            return e;
    return nullptr;
}

// Orders the edges by signed angle from the first listed edge, in the range -pi to pi. With
// directions 0, 90 and 270 degrees and 0 listed first, the angles are 0, 90 and -90, so the result
// is 270, 0, 90: counter-clockwise, but not starting at the reference edge. Every listed edge
// needs both uv vertices, because asVectorUV dereferences them.
void tessMeshVertex::sortEdges() const
{
    if (m_edges.empty()) {
        m_edgesSorted = true;
        return;
    }
    struct Entry {
        tessMeshEdge* edge;
        double angle;
    };
    kr::vector<Entry> entries;
    entries.reserve(m_edges.size());
    krLinear::Vector d0 = m_edges.front()->asVectorUV();
    d0.normalize();
    bool first = true;
    for (tessMeshEdge* e : m_edges) {
        double angle = 0.0;
        if (!first) {
            krLinear::Vector d = e->asVectorUV();
            d.normalize();
            const krLinear::Vector c = krLinear::cross(d0, d);
            double s = c.length();
            // The length of the cross product has no sign; its z component tells which side of d0
            // the edge lies on, negative being clockwise.
            if (c[2] < 0.0)
                s = -s;
            angle = std::atan2(s, krLinear::dot(d0, d));
        }
        first = false;
        entries.append(Entry{e, angle});
    }
    // Selection of the smallest remaining angle; equal angles go by edge id
    // so that the order does not depend on where the pool put the edges.
    m_edges.clear();
    while (!entries.empty()) {
        int best = 0;
        for (int i = 1; i < entries.size(); ++i) {
            const Entry& a = entries[i];
            const Entry& b = entries[best];
            if (a.angle < b.angle || (a.angle == b.angle && a.edge->id() < b.edge->id()))
                best = i;
        }
        m_edges.append(entries[best].edge);
        entries.erase(entries.begin() + best);
    }
    m_edgesSorted = true;
}

// Although const, this may reorder m_edges itself, so the order seen through getEdges and anyEdge
// can change after the call.
void tessMeshVertex::getEdgesCCW(kr::list<tessMeshEdge*>& list) const
{
    if (!m_edgesSorted)
        sortEdges();
    list = m_edges;
}

// Appends to list, whereas the vector overload it calls clears its own output first.
void tessMeshVertex::getEdgesBetween(const tessMeshEdge* from, const tessMeshEdge* to,
                                     kr::list<tessMeshEdge*>& list) const
{
    kr::vector<tessMeshEdge*> between;
    getEdgesBetween(from, to, between);
    for (tessMeshEdge* e : between)
        list.append(e);
}

// Both ends are left out. With the order a, b, c, d, from c to b gives d, a. If from is not listed
// the result is empty; if from and to are the same edge, it is all the others.
void tessMeshVertex::getEdgesBetween(const tessMeshEdge* from, const tessMeshEdge* to,
                                     kr::vector<tessMeshEdge*>& list) const
{
    list.clear();
    if (!m_edgesSorted)
        sortEdges();
    auto it = m_edges.begin();
    while (it != m_edges.end() && *it != from)
        ++it;
    if (it == m_edges.end())
        return;
    // At most one lap: an absent `to` ends the walk back at `from`.
    for (int steps = 0; steps < m_edges.size(); ++steps) {
        // The order is circular, so the step past the last edge goes on at the first.
        ++it;
        if (it == m_edges.end())
            it = m_edges.begin();
        if (*it == to || *it == from)
            return;
        list.append(*it);
    }
}

// ---- tessMeshVertexUV, tessMeshVertexNormal ----

tessMeshVertexUV::tessMeshVertexUV(double u, double v) : m_point(u, v), m_compactConvertIndex(-2) {}
tessMeshVertexUV::tessMeshVertexUV(const krLinear::Point2& p) : m_point(p), m_compactConvertIndex(-2) {}
// A copy is a separate vertex, so it goes back to -2 and has to be numbered on its own.
tessMeshVertexUV::tessMeshVertexUV(const tessMeshVertexUV& other)
    : kr::ReferenceCount(other), m_point(other.m_point), m_compactConvertIndex(-2)
{
}
tessMeshVertexUV& tessMeshVertexUV::operator=(const tessMeshVertexUV& other)
{
    m_point = other.m_point;
    m_compactConvertIndex = other.m_compactConvertIndex;
    return *this;
}
tessMeshVertexUV::~tessMeshVertexUV() = default;

tessMeshVertexNormal::tessMeshVertexNormal(const krLinear::Vector& n) : m_normal(n) {}
// Member by member; a copy starts uncounted and assignment keeps the count.
tessMeshVertexNormal::tessMeshVertexNormal(const tessMeshVertexNormal& other) = default;
tessMeshVertexNormal& tessMeshVertexNormal::operator=(const tessMeshVertexNormal& other) = default;
tessMeshVertexNormal::~tessMeshVertexNormal() = default;

// ---- tessMeshEdge ----

tessMeshEdge::tessMeshEdge(int id) : m_face(nullptr), m_id(id), m_onBoundary(false) {}

// Does not register the edge with start; the caller follows up with addEdge so that vertex queries
// can find it.
tessMeshEdge::tessMeshEdge(int id, const kr::Reference<tessMeshVertex>& start,
                           const kr::Reference<tessMeshVertex>& end, tessMeshFace* face)
    : m_startVert(start), m_endVert(end), m_face(face), m_id(id), m_onBoundary(false)
{
}

// Member by member; a copy starts uncounted and assignment keeps the count.
tessMeshEdge::tessMeshEdge(const tessMeshEdge& other) = default;

tessMeshEdge& tessMeshEdge::operator=(const tessMeshEdge& other) = default;

// The vertex list holds plain pointers, so the edge has to leave it here or a dangling entry would
// remain. After unlinkFromVerts the start is null and this step is skipped, so in that case call
// removeEdge on the vertex beforehand.
tessMeshEdge::~tessMeshEdge()
{
    if (m_startVert)
        m_startVert->removeEdge(this);
}

void tessMeshEdge::setVertexUV(const kr::Reference<tessMeshVertexUV>& start,
                               const kr::Reference<tessMeshVertexUV>& end)
{
    m_startVertUV = start;
    m_endVertUV = end;
}

void tessMeshEdge::setVertexNormal(const kr::Reference<tessMeshVertexNormal>& start,
                                   const kr::Reference<tessMeshVertexNormal>& end)
{
    m_startVertNormal = start;
    m_endVertNormal = end;
}

void tessMeshEdge::unlinkFromEdges()
{
    // This edge may be held only through these links: keep it alive here.
    kr::Reference<tessMeshEdge> self(this);
    m_twin = nullptr;
    m_next = nullptr;
    m_prev = nullptr;
}

void tessMeshEdge::unlinkFromVerts()
{
    m_startVert = nullptr;
    m_startVertUV = nullptr;
    m_startVertNormal = nullptr;
    m_endVert = nullptr;
    m_endVertUV = nullptr;
    m_endVertNormal = nullptr;
}

// Turns a->b with next n and prev p into b->a with next p and prev n. The edge is listed under its
// start vertex, so it leaves the old list before the swap and joins the new one after it. The twin
// link is kept.
void tessMeshEdge::reverse()
{
    if (m_startVert)
        m_startVert->removeEdge(this);
    m_next.swap(m_prev);
    m_startVert.swap(m_endVert);
    m_startVertUV.swap(m_endVertUV);
    m_startVertNormal.swap(m_endVertNormal);
    if (m_startVert)
        m_startVert->addEdge(this);
}

// Needs both uv vertices. The zero z keeps cross products of these vectors on the z axis, which
// sortEdges relies on for its sign.
krLinear::Vector tessMeshEdge::asVectorUV() const
{
    const krLinear::Point2& a = m_startVertUV->point();
    const krLinear::Point2& b = m_endVertUV->point();
    return krLinear::Vector(b[0] - a[0], b[1] - a[1], 0.0);
}

// Compares uv vertices by identity, not by coordinates, and crosswise because a twin runs the
// other way. Both ends must differ: an edge that shares one uv vertex with its twin is not on a
// seam, nor is one without a twin.
bool tessMeshEdge::isOnSeam() const
{
    if (!m_twin)
        return false;
    return m_endVertUV.get() != m_twin->m_startVertUV.get() && m_startVertUV.get() != m_twin->m_endVertUV.get();
}

// ---- tessMeshFace ----

tessMeshFace::tessMeshFace(int id) : m_id(id), m_isIn(true), m_isValid(true) {}

// Member by member; a copy starts uncounted and assignment keeps the count.
tessMeshFace::tessMeshFace(const tessMeshFace& other) = default;

tessMeshFace& tessMeshFace::operator=(const tessMeshFace& other) = default;

// Edges that nobody else holds die during this walk and leave their vertex lists through their own
// destructor. Twin links that neighbouring edges hold to this face's edges are not cleared here;
// unlink does that.
tessMeshFace::~tessMeshFace()
{
    tessMeshEdge* first = m_firstEdge;
    kr::Reference<tessMeshEdge> cur = m_firstEdge;
    while (cur) {
        // Taken before the links are cut, since unlinkFromEdges clears next and may drop the last
        // other handle to that edge.
        kr::Reference<tessMeshEdge> following(cur->next());
        cur->unlinkFromFace();
        cur->unlinkFromEdges();
        cur = nullptr;
        if (!following || following.get() == first)
            break;
        cur = following;
    }
    m_firstEdge = nullptr;
}

// Counts edges, degenerate ones included; an open chain is counted up to its null link.
int tessMeshFace::getNumEdges() const
{
    if (!m_firstEdge)
        return -1;
    int n = 0;
    const tessMeshEdge* e = m_firstEdge;
    do {
        ++n;
        e = e->next();
    } while (e && e != m_firstEdge.get());
    return n;
}

// Walks the cycle from the first edge; stops at a null link or back at the
// start, so a broken cycle never loops.
#define KR_TESS_FOR_EACH_EDGE(e)                                                 \
    for (tessMeshEdge* e = m_firstEdge.get(), *e##_start = m_firstEdge.get(); e; \
         e = (e->next() == e##_start ? nullptr : e->next()))

tessMeshEdge* tessMeshFace::edgeFrom(const tessMeshVertex* vertex) const
{
    KR_TESS_FOR_EACH_EDGE(e)
    {
        if (e->startVert() == vertex)
            return e;
    }
    return nullptr;
}

tessMeshEdge* tessMeshFace::edgeFrom(const tessMeshVertexUV* uv) const
{
    KR_TESS_FOR_EACH_EDGE(e)
    {
        if (e->startVertUV() == uv)
            return e;
    }
    return nullptr;
}

// The edge that ends at a vertex is found as the prev of the edge that leaves it, so this depends
// on prev links, while the walks use next.
tessMeshEdge* tessMeshFace::edgeTo(const tessMeshVertex* vertex) const
{
    tessMeshEdge* e = edgeFrom(vertex);
    return e ? e->prev() : nullptr;
}

tessMeshEdge* tessMeshFace::edgeTo(const tessMeshVertexUV* uv) const
{
    tessMeshEdge* e = edgeFrom(uv);
    return e ? e->prev() : nullptr;
}

// Returns the first start corner within tol in walk order, not the nearest one. Edges without a
// start uv vertex are passed over.
tessMeshEdge* tessMeshFace::edgeFrom(const krLinear::Point2& p, double tol) const
{
    KR_TESS_FOR_EACH_EDGE(e)
    {
        if (e->startVertUV() && krLinear::equivalent(e->startVertUV()->point(), p, tol))
            return e;
    }
    return nullptr;
}

tessMeshEdge* tessMeshFace::edgeFrom(double u, double v, double tol) const
{
    return edgeFrom(krLinear::Point2(u, v), tol);
}

// Looks the edge up through its start vertex, so it expects a vertex to start at most one edge of
// the cycle.
bool tessMeshFace::hasEdge(const kr::Reference<tessMeshEdge>& edge) const
{
    if (!edge)
        return false;
    return edgeFrom(edge->startVert()) == edge.get();
}

// Testing the end vertex as well finds the last vertex of an open chain, which starts no edge.
bool tessMeshFace::hasVertex(const tessMeshVertex* vertex) const
{
    KR_TESS_FOR_EACH_EDGE(e)
    {
        if (e->startVert() == vertex || e->endVert() == vertex)
            return true;
    }
    return false;
}

bool tessMeshFace::hasVertexUV(const tessMeshVertexUV* uv) const
{
    KR_TESS_FOR_EACH_EDGE(e)
    {
        if (e->startVertUV() == uv || e->endVertUV() == uv)
            return true;
    }
    return false;
}

tessMeshVertex* tessMeshFace::nextVertex(const kr::Reference<tessMeshVertex>& vertex) const
{
    tessMeshEdge* e = edgeFrom(vertex.get());
    return e ? e->endVert() : nullptr;
}

void tessMeshFace::getEdges(kr::vector<kr::Reference<tessMeshEdge>>& edges) const
{
    edges.clear();
    KR_TESS_FOR_EACH_EDGE(e) { edges.append(kr::Reference<tessMeshEdge>(e)); }
}

// Nothing is sorted: the order is that of the next links, and is counter-clockwise when the face
// was linked that way.
void tessMeshFace::getEdgesCounterClw(kr::vector<kr::Reference<tessMeshEdge>>& edges) const { getEdges(edges); }

void tessMeshFace::getVerticesCounterClw(kr::vector<kr::Reference<tessMeshVertex>>& vertices) const
{
    vertices.clear();
    KR_TESS_FOR_EACH_EDGE(e) { vertices.append(kr::Reference<tessMeshVertex>(e->startVert())); }
}

void tessMeshFace::getVerticesCounterClw(kr::vector<kr::Reference<tessMeshVertexUV>>& uvs) const
{
    uvs.clear();
    KR_TESS_FOR_EACH_EDGE(e) { uvs.append(kr::Reference<tessMeshVertexUV>(e->startVertUV())); }
}

void tessMeshFace::getVertexNormalsCounterClw(kr::vector<kr::Reference<tessMeshVertexNormal>>& normals) const
{
    normals.clear();
    KR_TESS_FOR_EACH_EDGE(e) { normals.append(kr::Reference<tessMeshVertexNormal>(e->startVertNormal())); }
}

// Corners without a uv vertex are skipped, so indices need not match those of
// getVerticesCounterClw, which puts in a null handle instead.
void tessMeshFace::getUVPoints(kr::vector<krLinear::Point2>& points) const
{
    points.clear();
    KR_TESS_FOR_EACH_EDGE(e)
    {
        if (e->startVertUV())
            points.append(e->startVertUV()->point());
    }
}

#undef KR_TESS_FOR_EACH_EDGE

// Visits the cycle backwards, because each edge has swapped its links by the time next is read.
// For ab, bc, ca starting at ab, the visits are ab, ca, bc, and the result reads ba, ac, cb.
void tessMeshFace::reverse()
{
    if (!m_firstEdge)
        return;
    tessMeshEdge* first = m_firstEdge;
    tessMeshEdge* e = first;
    do {
        e->reverse();
        // After the reversal the former prev is the new next.
        e = e->next();
    } while (e && e != first);
}

// A stop part way is not rolled back: edges already visited stay detached and the first edge stays
// set.
void tessMeshFace::unlink()
{
    if (!m_firstEdge)
        return;
    tessMeshEdge* first = m_firstEdge;
    kr::Reference<tessMeshEdge> cur = m_firstEdge;
    while (cur) {
        tessMeshEdge* twin = cur->twin();
        if (twin && twin->twin() != cur.get()) {
            m_isValid = false;
            return;
        }
        if (twin)
            twin->setTwin(nullptr);
        if (cur->face() != this) {
            m_isValid = false;
            return;
        }
        kr::Reference<tessMeshEdge> following(cur->next());
        // Other handles may keep the edge alive after the face lets go, so it leaves the vertex
        // list now and does not wait for its destructor.
        if (cur->startVert())
            cur->startVert()->removeEdge(cur);
        cur->unlinkFromFace();
        cur->unlinkFromEdges();
        if (!following || following.get() == first)
            break;
        cur = following;
    }
    m_firstEdge = nullptr;
}

// Counts corners, not edges, so degenerate edges do not matter: ab, bb, bc, ca counts a, b, c and
// is a triangle. A broken chain clears m_isValid as a side effect.
bool tessMeshFace::isFaceTriangle()
{
    if (!m_firstEdge)
        return false;
    const tessMeshVertex* start = m_firstEdge->startVert();
    int corners = start ? 1 : 0;
    const tessMeshVertex* previous = start;
    tessMeshEdge* e = m_firstEdge;
    while (true) {
        const tessMeshVertex* end = e->endVert();
        if (end != previous && end != start)
            ++corners;
        previous = end;
        tessMeshEdge* following = e->next();
        if (!following || following->startVert() != end) {
            m_isValid = false;
            return false;
        }
        // A fourth corner settles the answer, so the rest of the cycle is not checked.
        if (corners > 3)
            break;
        e = following;
        if (e == m_firstEdge.get())
            break;
    }
    return corners == 3;
}

// Checks the uv chain and the owner of each edge afresh; the m_isValid flag is neither read nor
// set.
bool tessMeshFace::isFaceValid() const
{
    kr::vector<kr::Reference<tessMeshEdge>> edges;
    getEdgesCounterClw(edges);
    const int n = edges.size();
    if (n < 3)
        return false;
    for (int i = 0; i <= n; ++i) {
        const tessMeshEdge* e = edges[i % n];
        // The modulo pairs the last edge with the first: for n = 3, i = 2 compares edges 2 and 0,
        // which checks that the loop closes.
        const tessMeshEdge* f = edges[(i + 1) % n];
        if (e->endVertUV() != f->startVertUV() || e->face() != this)
            return false;
    }
    return true;
}

}  // namespace krTess
