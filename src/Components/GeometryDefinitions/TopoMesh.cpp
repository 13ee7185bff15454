#include "GeometryDefinitions/TopoMesh.h"

#include <cstring>
#include <set>
#include <utility>

#include "Base/OS/FSAllocator.h"

namespace krGeom {

namespace {
constexpr size_t kPoolChunk = 0x100000;

krOS::FSAllocator* makePool(size_t size)
{
    auto* pool = new krOS::FSAllocator(size, kPoolChunk);
    pool->setLazy();
    return pool;
}
}  // namespace

TopoMeshImpl::TopoMeshImpl()
    : vertexPool(makePool(sizeof(TopoMeshVertexData))),
      edgePool(makePool(sizeof(TopoMeshEdgeData))),
      facePool(makePool(sizeof(TopoMeshFaceData))),
      firstVertex(nullptr),
      lastVertex(nullptr),
      firstFace(nullptr),
      lastFace(nullptr),
      firstEdge(nullptr),
      lastEdge(nullptr),
      numVertices(0),
      numFaces(0),
      numEdges(0)
{
}

TopoMeshImpl::~TopoMeshImpl()
{
    delete vertexPool;
    delete edgePool;
    delete facePool;
}

// ---- handles ----

int TopoMeshVertex::valence() const
{
    int n = 0;
    for (TopoMeshEdgeVertexIterator it(*this); it.valid(); it.next())
        ++n;
    return n;
}

bool TopoMeshVertex::onBoundary() const
{
    for (TopoMeshEdgeVertexIterator it(*this); it.valid(); it.next())
        if (!it.edge().twin())
            return true;
    return false;
}

TopoMeshFace TopoMeshVertex::adjacent(TopoMeshVertex other) const
{
    for (TopoMeshEdgeVertexIterator it(*this); it.valid(); it.next()) {
        TopoMeshFace f = it.edge().face();
        if (f && f.adjacent(other))
            return f;
    }
    return TopoMeshFace();
}

TopoMeshVertex TopoMeshEdge::adjacent(TopoMeshEdge other) const
{
    if (other.m_d == m_d || other.m_d == m_d->twin)
        return TopoMeshVertex();
    const TopoMeshVertex a = firstVertex(), b = secondVertex();
    const TopoMeshVertex c = other.firstVertex(), d = other.secondVertex();
    if (a == c || a == d)
        return a;
    if (b == c || b == d)
        return b;
    return TopoMeshVertex();
}

int TopoMeshFace::numVertices() const
{
    int n = 0;
    TopoMeshEdgeData* e = m_d->firstEdge;
    if (!e)
        return 0;
    do {
        ++n;
        e = e->next;
    } while (e != m_d->firstEdge);
    return n;
}

TopoMeshEdge TopoMeshFace::adjacent(TopoMeshVertex v) const
{
    TopoMeshEdgeData* e = m_d->firstEdge;
    if (!e)
        return TopoMeshEdge();
    do {
        if (e->firstVertex == v.data())
            return e;
        e = e->next;
    } while (e != m_d->firstEdge);
    return TopoMeshEdge();
}

TopoMeshEdge TopoMeshFace::adjacent(TopoMeshFace f) const
{
    TopoMeshEdgeData* e = m_d->firstEdge;
    if (!e)
        return TopoMeshEdge();
    do {
        if (e->twin && e->twin->face == f.data())
            return e;
        e = e->next;
    } while (e != m_d->firstEdge);
    return TopoMeshEdge();
}

krLinear::Point TopoMeshFace::centroid() const
{
    kr::vector<krLinear::Point> pts;
    TopoMeshEdgeData* e = m_d->firstEdge;
    if (!e)
        return krLinear::Point::origin;
    do {
        pts.push_back(krLinear::Point(e->firstVertex->point));
        e = e->next;
    } while (e != m_d->firstEdge);
    return krLinear::combine(pts.size(), pts.data());
}

// ---- iterators ----

void TopoMeshEdgeVertexIterator::next()
{
    if (!m_edge)
        return;
    TopoMeshEdgeData* step = nullptr;
    if (m_forward) {
        TopoMeshEdgeData* cand = m_edge.data()->prev->twin;
        if (cand) {
            if (cand == m_vertex.data()->firstEdge) {
                m_edge = TopoMeshEdge();
                m_forward = false;
                return;
            }
            step = cand;
        } else {
            // Round the other way from the first edge, up to the boundary.
            m_forward = false;
            TopoMeshEdgeData* first = m_vertex.data()->firstEdge;
            step = first->twin ? first->twin->next : nullptr;
            m_guard.reset(first);
        }
    } else {
        TopoMeshEdgeData* t = m_edge.data()->twin;
        step = t ? t->next : nullptr;
    }
    if (step && m_guard.repeats(step))
        step = nullptr;
    m_edge = step;
}

void TopoMeshBoundaryIterator::reset(TopoMeshVertex v, bool forward)
{
    m_forward = forward;
    m_start = m_edge = TopoMeshEdge();
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        if (!it.edge().twin()) {
            m_start = m_edge = it.edge();
            break;
        }
    m_guard.reset(m_start.data());
}

void TopoMeshBoundaryIterator::reset(TopoMeshEdge e, bool forward)
{
    m_forward = forward;
    m_start = m_edge = e;
    m_guard.reset(e.data());
}

void TopoMeshBoundaryIterator::getPrevNextEdges(TopoMeshVertex v, TopoMeshEdge& prev, TopoMeshEdge& next)
{
    prev = next = TopoMeshEdge();
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next()) {
        TopoMeshEdge h = it.edge();
        if (!h.twin())
            next = h;
        if (!h.prev().twin())
            prev = h.prev();
    }
}

TopoMeshEdge TopoMeshBoundaryIterator::nextEdge() const
{
    if (!m_edge)
        return TopoMeshEdge();
    TopoMeshEdge p, n;
    if (m_forward) {
        getPrevNextEdges(m_edge.secondVertex(), p, n);
        return n;
    }
    getPrevNextEdges(m_edge.firstVertex(), p, n);
    return p;
}

TopoMeshEdge TopoMeshBoundaryIterator::prevEdge() const
{
    if (!m_edge)
        return TopoMeshEdge();
    TopoMeshEdge p, n;
    if (m_forward) {
        getPrevNextEdges(m_edge.firstVertex(), p, n);
        return p;
    }
    getPrevNextEdges(m_edge.secondVertex(), p, n);
    return n;
}

void TopoMeshBoundaryIterator::next()
{
    if (!m_edge)
        return;
    TopoMeshEdge n = nextEdge();
    // Where several boundary loops meet at a vertex the walk may circle a
    // loop that does not hold its start.
    m_edge = (n == m_start || (n && m_guard.repeats(n.data()))) ? TopoMeshEdge() : n;
}

// ---- mesh ----

TopoMesh::TopoMesh() : m_impl(new TopoMeshImpl) {}

TopoMesh::TopoMesh(const TopoMesh& other) : m_impl(new TopoMeshImpl)
{
    CopyData data;
    copy(other, data);
}

TopoMesh& TopoMesh::operator=(const TopoMesh& other)
{
    if (&other != this) {
        TopoMesh tmp(other);
        swap(tmp);
    }
    return *this;
}

TopoMesh::~TopoMesh() { delete m_impl; }

void TopoMesh::swap(TopoMesh& other) { std::swap(m_impl, other.m_impl); }

void TopoMesh::copy(const TopoMesh& other, CopyData& data)
{
    if (&other == this)
        return;
    delete m_impl;
    m_impl = new TopoMeshImpl;
    data.vertices.clear();
    data.edges.clear();
    data.faces.clear();
    for (TopoMeshEdgeData* e = other.m_impl->firstEdge; e; e = e->nextInMesh)
        data.edges[e] = newEdge();
    auto mapEdge = [&](TopoMeshEdgeData* e) -> TopoMeshEdgeData* { return e ? data.edges[e] : nullptr; };
    for (TopoMeshVertexData* v = other.m_impl->firstVertex; v; v = v->nextInMesh) {
        TopoMeshVertex nv = allocVertex(krLinear::Point(v->point));
        nv.data()->firstEdge = mapEdge(v->firstEdge);
        data.vertices[v] = nv.data();
    }
    for (TopoMeshFaceData* f = other.m_impl->firstFace; f; f = f->nextInMesh) {
        TopoMeshFaceData* nf = newFace();
        nf->firstEdge = mapEdge(f->firstEdge);
        data.faces[f] = nf;
    }
    for (auto& [from, to] : data.edges) {
        to->firstVertex = from->firstVertex ? data.vertices[from->firstVertex] : nullptr;
        to->next = mapEdge(from->next);
        to->prev = mapEdge(from->prev);
        to->twin = mapEdge(from->twin);
        to->face = from->face ? data.faces[from->face] : nullptr;
    }
}

int TopoMesh::numVertices() const { return m_impl->numVertices; }
int TopoMesh::numFaces() const { return m_impl->numFaces; }
int TopoMesh::numEdges() const { return m_impl->numEdges; }
TopoMeshVertex TopoMesh::firstVertex() const { return m_impl->firstVertex; }
TopoMeshFace TopoMesh::firstFace() const { return m_impl->firstFace; }
TopoMeshEdge TopoMesh::firstEdge() const { return m_impl->firstEdge; }

TopoMeshEdge TopoMesh::findEdge(TopoMeshVertex from, TopoMeshVertex to)
{
    for (TopoMeshEdgeVertexIterator it(from); it.valid(); it.next())
        if (it.edge().secondVertex() == to)
            return it.edge();
    return TopoMeshEdge();
}

void TopoMesh::setTwins(TopoMeshEdge a, TopoMeshEdge b)
{
    a.data()->twin = b.data();
    b.data()->twin = a.data();
}

namespace {
template <class R>
const char* checkList(R* first, R* last, int32_t count, std::set<const void*>& members)
{
    if (count < 0)
        return "negative record count";
    R* prev = nullptr;
    int32_t n = 0;
    for (R* r = first; r; r = r->nextInMesh) {
        if (n++ >= count)
            return "list longer than its count";
        if (r->prevInMesh != prev)
            return "list links disagree";
        if (!members.insert(r).second)
            return "record listed twice";
        prev = r;
    }
    if (prev != last)
        return "list tail is wrong";
    if (n != count)
        return "list shorter than its count";
    return nullptr;
}
}  // namespace

const char* TopoMesh::validate() const
{
    const TopoMeshImpl& m = *m_impl;
    std::set<const void*> vs, es, fs;
    if (const char* why = checkList(m.firstVertex, m.lastVertex, m.numVertices, vs))
        return why;
    if (const char* why = checkList(m.firstEdge, m.lastEdge, m.numEdges, es))
        return why;
    if (const char* why = checkList(m.firstFace, m.lastFace, m.numFaces, fs))
        return why;
    // Every link is checked to name a record of the mesh before any
    // relation between records is followed through it.
    for (TopoMeshEdgeData* e = m.firstEdge; e; e = e->nextInMesh) {
        if (!e->firstVertex || !vs.count(e->firstVertex))
            return "half-edge without a vertex of the mesh";
        if (!e->next || !e->prev || !es.count(e->next) || !es.count(e->prev))
            return "half-edge loop link outside the mesh";
        if (!e->face || !fs.count(e->face))
            return "half-edge without a face of the mesh";
        if (e->twin && !es.count(e->twin))
            return "twin outside the mesh";
    }
    for (TopoMeshEdgeData* e = m.firstEdge; e; e = e->nextInMesh) {
        if (e->next->prev != e || e->prev->next != e)
            return "next and prev are not inverse";
        if (e->next->face != e->face)
            return "face loop passes another face";
        if (e->twin) {
            if (e->twin->twin != e)
                return "twins are not mutual";
            if (e->twin->firstVertex != e->next->firstVertex || e->twin->next->firstVertex != e->firstVertex)
                return "twins do not run opposite";
        }
    }
    for (TopoMeshVertexData* v = m.firstVertex; v; v = v->nextInMesh)
        if (v->firstEdge && (!es.count(v->firstEdge) || v->firstEdge->firstVertex != v))
            return "vertex first edge does not leave it";
    int32_t looped = 0;
    for (TopoMeshFaceData* f = m.firstFace; f; f = f->nextInMesh) {
        if (!f->firstEdge || !es.count(f->firstEdge) || f->firstEdge->face != f)
            return "face first edge is not in the face";
        // Every half-edge lies on exactly one loop: the loop sizes add up.
        TopoMeshEdgeData* e = f->firstEdge;
        int32_t n = 0;
        do {
            if (++n > m.numEdges)
                return "face loop does not close";
            e = e->next;
        } while (e != f->firstEdge);
        if (n < 2)
            return "face with fewer than two sides";
        looped += n;
    }
    if (looped != m.numEdges)
        return "half-edges outside every face loop";
    return nullptr;
}

// ---- records ----

TopoMeshVertexData* TopoMesh::allocVertexRecord()
{
    auto* v = static_cast<TopoMeshVertexData*>(m_impl->vertexPool->alloc());
    std::memset(static_cast<void*>(v), 0, sizeof(*v));
    return v;
}
TopoMeshEdgeData* TopoMesh::allocEdgeRecord()
{
    auto* e = static_cast<TopoMeshEdgeData*>(m_impl->edgePool->alloc());
    std::memset(static_cast<void*>(e), 0, sizeof(*e));
    return e;
}
TopoMeshFaceData* TopoMesh::allocFaceRecord()
{
    auto* f = static_cast<TopoMeshFaceData*>(m_impl->facePool->alloc());
    std::memset(static_cast<void*>(f), 0, sizeof(*f));
    return f;
}

namespace {
template <class R>
void appendTo(R* r, R*& first, R*& last, int32_t& count)
{
    r->prevInMesh = last;
    r->nextInMesh = nullptr;
    if (last)
        last->nextInMesh = r;
    else
        first = r;
    last = r;
    ++count;
}
template <class R>
void unlinkFrom(R* r, R*& first, R*& last, int32_t& count)
{
    if (r->prevInMesh)
        r->prevInMesh->nextInMesh = r->nextInMesh;
    else
        first = r->nextInMesh;
    if (r->nextInMesh)
        r->nextInMesh->prevInMesh = r->prevInMesh;
    else
        last = r->prevInMesh;
    --count;
}
}  // namespace

TopoMeshVertex TopoMesh::allocVertex(const krLinear::Point& p)
{
    TopoMeshVertexData* v = allocVertexRecord();
    p.get(v->point);
    appendTo(v, m_impl->firstVertex, m_impl->lastVertex, m_impl->numVertices);
    return v;
}

TopoMeshEdgeData* TopoMesh::newEdge()
{
    TopoMeshEdgeData* e = allocEdgeRecord();
    appendTo(e, m_impl->firstEdge, m_impl->lastEdge, m_impl->numEdges);
    return e;
}

TopoMeshFaceData* TopoMesh::newFace()
{
    TopoMeshFaceData* f = allocFaceRecord();
    appendTo(f, m_impl->firstFace, m_impl->lastFace, m_impl->numFaces);
    return f;
}

void TopoMesh::releaseVertex(TopoMeshVertexData* v)
{
    unlinkFrom(v, m_impl->firstVertex, m_impl->lastVertex, m_impl->numVertices);
    m_impl->vertexPool->free(v);
}
void TopoMesh::releaseEdge(TopoMeshEdgeData* e)
{
    unlinkFrom(e, m_impl->firstEdge, m_impl->lastEdge, m_impl->numEdges);
    m_impl->edgePool->free(e);
}
void TopoMesh::releaseFace(TopoMeshFaceData* f)
{
    unlinkFrom(f, m_impl->firstFace, m_impl->lastFace, m_impl->numFaces);
    m_impl->facePool->free(f);
}

}  // namespace krGeom
