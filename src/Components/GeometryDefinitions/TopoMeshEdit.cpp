// Editing operations of the half-edge mesh. Each trusts its input to be
// what it is made for (see the header); they keep the invariants that
// TopoMesh::validate checks.
#include "GeometryDefinitions/TopoMesh.h"

namespace krGeom {

// Splits h at v inside its own loop: h now ends at v, and the new half-edge n runs from v to h's
// old end. The caller must pair both parts again, and on the other side of the edge it must do the
// same split.
TopoMeshEdgeData* TopoMesh::insertAfter(TopoMeshEdgeData* h, TopoMeshVertexData* v)
{
    TopoMeshEdgeData* n = newEdge();
    n->firstVertex = v;
    n->face = h->face;
    n->prev = h;
    n->next = h->next;
    h->next->prev = n;
    h->next = n;
    // A vertex already in use keeps its entry into the fan; a fresh one gets n.
    if (!v->firstEdge)
        v->firstEdge = n;
    // The old twin spanned the whole edge, so it no longer matches the shortened h. A caller that
    // needs the twin has to read it before this call.
    h->twin = nullptr;
    return n;
}

// Moves the start vertex's firstEdge off h, which is about to go, to the next half-edge of the
// fan, or to null if h was the last. It must run while h's links and twins are still intact,
// because the walk steps through them.
void TopoMesh::fixFirstEdge(TopoMeshEdgeData* h)
{
    TopoMeshVertexData* v = h->firstVertex;
    if (v->firstEdge != h)
        return;
    TopoMeshEdgeVertexIterator it(v);
    it.next();
    v->firstEdge = it.valid() ? it.edge().data() : nullptr;
}

// Makes v the start of each half-edge in the fan reached from v->firstEdge. Set firstEdge, and cut
// or join the twins that bound the fan, before calling: the walk follows links and twins, not the
// old corners.
void TopoMesh::repointFan(TopoMeshVertexData* v)
{
    for (TopoMeshEdgeVertexIterator it(v); it.valid(); it.next())
        it.edge().data()->firstVertex = v;
}

// The corner order sets the direction of the loop: a to b, b to c, c to a.
TopoMeshFace TopoMesh::allocTriangle(TopoMeshVertex a, TopoMeshVertex b, TopoMeshVertex c)
{
    kr::vector<TopoMeshVertex> vs{a, b, c};
    return allocFace(vs);
}

TopoMeshFace TopoMesh::allocQuad(TopoMeshVertex a, TopoMeshVertex b, TopoMeshVertex c, TopoMeshVertex d)
{
    kr::vector<TopoMeshVertex> vs{a, b, c, d};
    return allocFace(vs);
}

// Builds a closed loop over the corners in the given order and pairs each side with an open
// half-edge running the other way. An empty list gives a face without half-edges.
TopoMeshFace TopoMesh::allocFace(const kr::vector<TopoMeshVertex>& vs)
{
    const int n = vs.size();
    TopoMeshFaceData* f = newFace();
    if (n == 0)
        return f;
    kr::vector<TopoMeshEdgeData*> es(n);
    for (int i = 0; i < n; ++i)
        es[i] = newEdge();
    f->firstEdge = es[0];
    for (int i = 0; i < n; ++i) {
        TopoMeshEdgeData* e = es[i];
        e->firstVertex = vs[i].data();
        e->next = es[(i + 1) % n];
        // Adding n keeps the index from going negative: for n = 3 and i = 0 this is es[2].
        e->prev = es[(i + n - 1) % n];
        e->face = f;
        if (!vs[i].data()->firstEdge)
            vs[i].data()->firstEdge = e;
    }
    // A half-edge already paired keeps its twin: taking it would leave
    // the old partner pointing at a half-edge that no longer points back,
    // and walks round the vertices would never end.
    for (int i = 0; i < n; ++i) {
        // The neighbour runs from the next corner back to this one. With a single corner the
        // search can find es[i] itself, which the test below keeps from becoming its own twin.
        TopoMeshEdge other = findEdge(vs[(i + 1) % n], vs[i]);
        if (other && other.data() != es[i] && !other.twin() && !es[i]->twin)
            setTwins(es[i], other);
    }
    return f;
}

// Removes the face and its half-edges but leaves the corner vertices in the mesh, even those with
// no half-edge left; releasing them is up to the caller.
void TopoMesh::deleteFace(TopoMeshFace face)
{
    TopoMeshFaceData* f = face.data();
    // The loop is copied first, since the links cannot be followed once records are released.
    kr::vector<TopoMeshEdgeData*> loop;
    TopoMeshEdgeData* e = f->firstEdge;
    if (e) {
        do {
            loop.push_back(e);
            e = e->next;
        } while (e != f->firstEdge);
    }
    // This pass comes before any twin is cut, so that a corner's firstEdge can still move across a
    // shared edge into a neighbouring face.
    for (TopoMeshEdgeData* h : loop)
        fixFirstEdge(h);
    for (TopoMeshEdgeData* h : loop) {
        if (h->twin)
            h->twin->twin = nullptr;
        // A vertex whose only remaining half-edge was in this face has none.
        if (h->firstVertex->firstEdge && h->firstVertex->firstEdge->face == f)
            h->firstVertex->firstEdge = nullptr;
    }
    for (TopoMeshEdgeData* h : loop)
        releaseEdge(h);
    releaseFace(f);
}

// Joins the two faces beside the edge: e's face survives and takes over the twin's loop, so two
// triangles leave one quad (3 + 3 - 2 sides). A boundary edge is refused with false and nothing
// changes.
bool TopoMesh::deleteEdge(TopoMeshEdge edge)
{
    TopoMeshEdgeData* e = edge.data();
    TopoMeshEdgeData* t = e->twin;
    if (!t)
        return false;
    TopoMeshFaceData* fe = e->face;
    TopoMeshFaceData* ft = t->face;
    TopoMeshEdgeData* h = t;
    do {
        h->face = fe;
        h = h->next;
    } while (h != t);
    // The face must not keep pointing at a half-edge that is released below.
    if (fe->firstEdge == e)
        fe->firstEdge = e->next;
    // Both ends give up e and t before the loops are relinked, while the fan walk can still pass
    // through them.
    fixFirstEdge(e);
    fixFirstEdge(t);
    e->prev->next = t->next;
    t->next->prev = e->prev;
    t->prev->next = e->next;
    e->next->prev = t->prev;
    e->twin = t->twin = nullptr;
    releaseEdge(e);
    releaseEdge(t);
    releaseFace(ft);
    return true;
}

// Removes the vertex with the faces around it. The result is the face that closes the hole, or
// null when none is made: for a boundary vertex, an unused one, or fewer than three far corners.
TopoMeshFace TopoMesh::deleteVertex(TopoMeshVertex vertex)
{
    TopoMeshVertexData* v = vertex.data();
    const int valence = vertex.valence();
    const bool boundary = vertex.onBoundary();
    TopoMeshFace result;
    if (valence == 1) {
        deleteFace(vertex.firstEdge().face());
    } else if (valence > 1) {
        // The far corners of the fan, face by face in iterator order; an
        // interior fan is closed again by one face over them.
        kr::vector<TopoMeshFaceData*> faces;
        kr::vector<TopoMeshVertex> far;
        kr::vector<TopoMeshEdgeData*> outer;
        for (TopoMeshEdgeVertexIterator it(vertex); it.valid(); it.next()) {
            TopoMeshEdgeData* h = it.edge().data();
            faces.push_back(h->face);
            // Runs over the sides of the face that do not touch the vertex and records the end of
            // each. A triangle adds one corner and a quad two, so six triangles round a vertex
            // give a hexagon. The outer twins are noted now because deleteFace cuts them.
            for (TopoMeshEdgeData* o = h->next; o != h->prev; o = o->next) {
                far.push_back(o->next->firstVertex);
                outer.push_back(o->twin);
            }
        }
        // Deleting waits until the walk is over, as the iterator would otherwise step through
        // released records.
        for (TopoMeshFaceData* f : faces)
            deleteFace(f);
        if (!boundary && far.size() >= 3) {
            result = allocFace(far);
            // Sides that allocFace could not pair (their neighbour was not
            // reachable from the corner's fan) take the recorded outer twins.
            TopoMeshEdgeData* s = result.firstEdge().data();
            const int n = far.size();
            for (int i = 0; i < n; ++i, s = s->next) {
                if (s->twin)
                    continue;
                // A match runs exactly against s: if s goes from A to B, o must go from B to A and
                // still be open.
                for (TopoMeshEdgeData* o : outer)
                    if (o && !o->twin && o->firstVertex == s->next->firstVertex &&
                        o->next->firstVertex == s->firstVertex) {
                        setTwins(s, o);
                        break;
                    }
            }
        }
    }
    // If half-edges outside the deleted faces still leave the vertex, it stays in the mesh.
    if (!v->firstEdge)
        releaseVertex(v);
    return result;
}

// Takes a vertex out of the middle of a chain and lets its two edges become one. A quad u, v, w, x
// without v becomes the triangle u, w, x. In cases it does not handle it returns with the mesh
// unchanged.
void TopoMesh::deleteValenceTwoVertex(TopoMeshVertex vertex)
{
    TopoMeshVertexData* v = vertex.data();
    if (!v->firstEdge)
        return;
    const int valence = vertex.valence();
    const bool boundary = vertex.onBoundary();
    // Only vertices with exactly two edges: an interior vertex between two
    // faces, or a boundary vertex of one face.
    if (!((!boundary && valence == 2) || (boundary && valence == 1)))
        return;
    // p leaves v and r arrives at v in the same face; s, if there is one, is r's other side and
    // leaves v in the neighbouring face.
    TopoMeshEdgeData* p = v->firstEdge;
    TopoMeshEdgeData* r = p->prev;
    TopoMeshEdgeData* s = r->twin;
    // Each face loses one corner, so it needs at least four to remain a polygon. Both faces are
    // tested before the first link changes.
    if (TopoMeshFace(p->face).numVertices() <= 3)
        return;
    if (s && TopoMeshFace(s->face).numVertices() <= 3)
        return;
    // r absorbs p: it keeps its start and now ends where p ended.
    r->next = p->next;
    p->next->prev = r;
    if (p->face->firstEdge == p)
        p->face->firstEdge = r;
    r->twin = nullptr;
    if (p->twin)
        p->twin->twin = nullptr;
    releaseEdge(p);
    if (s) {
        // On the other side sp, which ended at v, absorbs s in the same way. It then runs exactly
        // against the lengthened r, so the two become twins.
        TopoMeshEdgeData* sp = s->prev;
        sp->next = s->next;
        s->next->prev = sp;
        if (s->face->firstEdge == s)
            s->face->firstEdge = sp;
        if (s->firstVertex->firstEdge == s)
            s->firstVertex->firstEdge = nullptr;
        setTwins(sp, r);
        releaseEdge(s);
    }
    TopoMeshVertexData* u = r->firstVertex;
    if (u->firstEdge == nullptr)
        u->firstEdge = r;
    releaseVertex(v);
}

// Deletes the face of e and merges e's start a into its end b, whose position is kept. In a
// triangle a, b, c the outer neighbours are q from a to c and s from c to b; once a's fan starts
// at b, they face each other and are paired.
TopoMeshVertex TopoMesh::contractEdge(TopoMeshEdge edge)
{
    TopoMeshEdgeData* e = edge.data();
    TopoMeshVertexData* a = e->firstVertex;
    TopoMeshVertexData* b = e->next->firstVertex;
    // q and s are read now because deleteFace releases the half-edges that lead to them.
    TopoMeshEdgeData* q = e->prev->twin;
    TopoMeshEdgeData* s = e->next->twin;
    deleteFace(e->face);
    if (q) {
        for (TopoMeshEdgeVertexIterator it(a); it.valid(); it.next())
            it.edge().data()->firstVertex = b;
        b->firstEdge = q;
        if (s)
            setTwins(q, s);
    }
    if (a != b)
        releaseVertex(a);
    return b;
}

// Puts a new vertex on the edge, on both sides if it has a twin. e keeps its start and becomes the
// first part, with e->next the second; the subdivideFace overload that takes a list of points
// relies on this to move along.
TopoMeshVertex TopoMesh::subdivideEdge(TopoMeshEdge edge, const krLinear::Point& p)
{
    TopoMeshEdgeData* e = edge.data();
    TopoMeshEdgeData* t = e->twin;
    TopoMeshVertexData* v = allocVertex(p).data();
    TopoMeshEdgeData* n1 = insertAfter(e, v);
    if (t) {
        TopoMeshEdgeData* n2 = insertAfter(t, v);
        // With e from A to B, the parts are now e: A to v, n1: v to B, t: B to v and n2: v to A.
        // So each old half-edge pairs with the other side's new one.
        setTwins(n1, t);
        setTwins(e, n2);
    }
    return v;
}

// Replaces the face by a fan of triangles round a new vertex, one per side. The first triangle
// reuses f, so a quad becomes four triangles with three new faces. The outer sides keep their
// twins and start corners.
TopoMeshVertex TopoMesh::subdivideFace(TopoMeshFace face, const krLinear::Point& p)
{
    TopoMeshFaceData* f = face.data();
    // The sides are copied first because the loop below overwrites their next links.
    kr::vector<TopoMeshEdgeData*> loop;
    TopoMeshEdgeData* e = f->firstEdge;
    do {
        loop.push_back(e);
        e = e->next;
    } while (e != f->firstEdge);
    TopoMeshVertexData* v = allocVertex(p).data();
    TopoMeshEdgeData* firstOut = nullptr;
    TopoMeshEdgeData* prevIn = nullptr;
    for (int i = 0; i < loop.size(); ++i) {
        TopoMeshEdgeData* h = loop[i];
        TopoMeshFaceData* g = i == 0 ? f : newFace();
        TopoMeshEdgeData* in = newEdge();  // y to v
        TopoMeshEdgeData* out = newEdge(); // v to x
        // The side's end y has to be read before h->next is turned to the new spoke.
        in->firstVertex = h->next->firstVertex;
        out->firstVertex = v;
        h->next = in;
        in->prev = h;
        in->next = out;
        out->prev = in;
        out->next = h;
        h->prev = out;
        h->face = in->face = out->face = g;
        g->firstEdge = h;
        if (i == 0) {
            firstOut = out;
            v->firstEdge = out;
        } else {
            // This spoke leaves v for the corner from which the previous triangle's spoke came in.
            // The first one has no partner until the last triangle is built, so it is paired after
            // the loop.
            setTwins(out, prevIn);
        }
        prevIn = in;
    }
    setTwins(firstOut, prevIn);
    return v;
}

// Cuts the face between two of its corners. The returned half-edge runs from u to w and lies in
// the old face, which keeps the part from w on to u; its twin lies in the new face with the part
// from u to w. Null means that nothing was changed.
TopoMeshEdge TopoMesh::subdivideFace(TopoMeshFace face, TopoMeshVertex u, TopoMeshVertex w)
{
    TopoMeshFaceData* f = face.data();
    TopoMeshEdgeData* s = face.adjacent(u).data();
    TopoMeshEdgeData* t = face.adjacent(w).data();
    // Two corners of the face: with one corner twice the new edges close
    // no loop, and the walks below that give the faces their edges never end.
    if (!s || !t || s == t)
        return TopoMeshEdge();
    TopoMeshEdgeData* a = newEdge();
    TopoMeshEdgeData* b = newEdge();
    TopoMeshFaceData* g = newFace();
    TopoMeshEdgeData* sp = s->prev;
    TopoMeshEdgeData* tp = t->prev;
    a->firstVertex = u.data();
    b->firstVertex = w.data();
    sp->next = a;
    a->prev = sp;
    a->next = t;
    t->prev = a;
    tp->next = b;
    b->prev = tp;
    b->next = s;
    s->prev = b;
    // Either face's old firstEdge may now lie in the other loop, so both faces start at their new
    // half-edge and the loops are walked to set the owners.
    f->firstEdge = a;
    TopoMeshEdgeData* h = a;
    do {
        h->face = f;
        h = h->next;
    } while (h != a);
    g->firstEdge = b;
    h = b;
    do {
        h->face = g;
        h = h->next;
    } while (h != b);
    setTwins(a, b);
    return a;
}

// Cuts a triangle off along one side: e moves to a new face with p as its third corner, and f runs
// from a over p to b instead. e keeps its twin outside.
TopoMeshVertex TopoMesh::subdivideFace(TopoMeshFace face, TopoMeshEdge edge, const krLinear::Point& p)
{
    TopoMeshFaceData* f = face.data();
    TopoMeshEdgeData* e = edge.data();
    TopoMeshVertexData* a = e->firstVertex;
    TopoMeshVertexData* b = e->next->firstVertex;
    TopoMeshEdgeData* en = e->next;
    TopoMeshEdgeData* ep = e->prev;
    TopoMeshVertexData* v = allocVertex(p).data();
    TopoMeshFaceData* g = newFace();
    TopoMeshEdgeData* bv = newEdge();
    TopoMeshEdgeData* va = newEdge();
    TopoMeshEdgeData* av = newEdge();
    TopoMeshEdgeData* vb = newEdge();
    bv->firstVertex = b;
    va->firstVertex = v;
    av->firstVertex = a;
    vb->firstVertex = v;
    // g: e, b to v, v to a
    e->next = bv;
    bv->prev = e;
    bv->next = va;
    va->prev = bv;
    va->next = e;
    e->prev = va;
    e->face = bv->face = va->face = g;
    g->firstEdge = e;
    // f: a to v, v to b in e's place
    ep->next = av;
    av->prev = ep;
    av->next = vb;
    vb->prev = av;
    vb->next = en;
    en->prev = vb;
    av->face = vb->face = f;
    // The overload that takes a list of points counts on this start: f->firstEdge->prev is then
    // the half-edge from the new vertex to b.
    f->firstEdge = en;
    a->firstEdge = e;
    b->firstEdge = en;
    v->firstEdge = vb;
    setTwins(av, va);
    setTwins(vb, bv);
    return v;
}

namespace {
// Looks for the side in this face's loop alone and in this direction alone; null if the face has
// no such side.
TopoMeshEdgeData* edgeInFace(TopoMeshFaceData* f, TopoMeshVertexData* from, TopoMeshVertexData* to)
{
    TopoMeshEdgeData* e = f->firstEdge;
    do {
        if (e->firstVertex == from && e->next->firstVertex == to)
            return e;
        e = e->next;
    } while (e != f->firstEdge);
    return nullptr;
}
} // namespace

// Cuts the face along a chain from u over the points, in their order, to w. f keeps one part and
// the new face with the other part is returned; null if there are no points or the corners cannot
// be joined. Where u and w are neighbours, the returned face is the one between their side and the
// chain.
TopoMeshFace TopoMesh::subdivideFace(TopoMeshFace face, TopoMeshVertex u, TopoMeshVertex w,
                                     const kr::vector<krLinear::Point>& points)
{
    const int k = points.size();
    TopoMeshFaceData* f = face.data();
    if (k == 0)
        return TopoMeshFace();
    if (TopoMeshEdgeData* e = edgeInFace(f, u.data(), w.data())) {
        subdivideFace(face, e, points[0]);
        TopoMeshEdgeData* cur = f->firstEdge->prev; // from P0 to w
        // Each split leaves the rest of the chain, up to w, in cur->next. With three points the
        // returned face has the corners u, w, P2, P1, P0.
        for (int i = 1; i < k; ++i) {
            subdivideEdge(cur, points[i]);
            cur = cur->next;
        }
        return e->face;
    }
    if (TopoMeshEdgeData* e = edgeInFace(f, w.data(), u.data())) {
        subdivideFace(face, e, points[k - 1]);
        TopoMeshEdgeData* cur = f->firstEdge->prev; // from P(k-1) to u
        // This side runs from w to u, so the chain is built from its far end and the points go in
        // backwards.
        for (int i = k - 2; i >= 0; --i) {
            subdivideEdge(cur, points[i]);
            cur = cur->next;
        }
        return e->face;
    }
    TopoMeshEdgeData* a = subdivideFace(face, u, w).data();
    if (!a)
        return TopoMeshFace();
    TopoMeshFaceData* g = a->twin->face;
    TopoMeshEdgeData* cur = a;
    for (int i = 0; i < k; ++i) {
        subdivideEdge(cur, points[i]);
        cur = cur->next;
    }
    return g;
}

// Cuts a face between the starts of two of its half-edges. With e1 from A to B and e2 from C to D
// in a quad, the new face is C, A, B and the old one keeps A, C, D.
void TopoMesh::splitFace(TopoMeshEdge edge1, TopoMeshEdge edge2)
{
    TopoMeshEdgeData* e1 = edge1.data();
    TopoMeshEdgeData* e2 = edge2.data();
    TopoMeshFaceData* old = e1->face;
    TopoMeshEdgeData* p1 = e1->prev;
    TopoMeshEdgeData* p2 = e2->prev;
    TopoMeshEdgeData* r = newEdge();
    TopoMeshEdgeData* s = newEdge();
    TopoMeshFaceData* g = newFace();
    r->firstVertex = e2->firstVertex;
    s->firstVertex = e1->firstVertex;
    p2->next = r;
    r->prev = p2;
    r->next = e1;
    e1->prev = r;
    p1->next = s;
    s->prev = p1;
    s->next = e2;
    e2->prev = s;
    setTwins(r, s);
    g->firstEdge = r;
    TopoMeshEdgeData* h = r;
    do {
        h->face = g;
        h = h->next;
    } while (h != r);
    // The rest of this loop already belongs to the old face; s is the one newcomer. The old
    // firstEdge may have gone to the new face, so it is replaced.
    old->firstEdge = s;
    s->face = old;
}

// Opens the mesh along e1, which arrives at the vertex, and e2, which leaves it. The fan on the
// far side of the cut gets a copy of the vertex at the same position, while e2's side keeps the
// original.
void TopoMesh::splitVertex(TopoMeshEdge edge1, TopoMeshEdge edge2)
{
    TopoMeshEdgeData* e1 = edge1.data();
    TopoMeshEdgeData* e2 = edge2.data();
    TopoMeshVertexData* v = e2->firstVertex;
    TopoMeshEdgeData* t1 = e1->twin;
    TopoMeshEdgeData* t2 = e2->twin;
    e1->twin = e2->twin = nullptr;
    if (t1)
        t1->twin = nullptr;
    if (t2)
        t2->twin = nullptr;
    if (!t1)
        return; // nothing on the far side of e1 to move
    TopoMeshVertexData* nv = allocVertex(krLinear::Point(v->point)).data();
    nv->firstEdge = t1;
    v->firstEdge = e2;
    // Turns round the vertex from t1 until a half-edge without a twin ends the fan. The twins of
    // e1 and e2 were cut above so that the walk stops at the cut.
    for (TopoMeshEdgeData* h = t1; h; h = h->prev->twin) {
        h->firstVertex = nv;
        if (h->prev->twin == t1)
            break;
    }
}

// Cuts one edge that leaves the vertex and gives the twin's side a copy of it. The vertex must
// already lie on the boundary: in a closed fan a single cut separates nothing, and the walk from
// t->next would come round to e. Null if the edge has no twin.
TopoMeshVertex TopoMesh::splitVertex(TopoMeshVertex vertex, TopoMeshEdge edge)
{
    TopoMeshEdgeData* e = edge.data();
    TopoMeshEdgeData* t = e->twin;
    if (!t)
        return TopoMeshVertex();
    e->twin = t->twin = nullptr;
    TopoMeshVertexData* v = vertex.data();
    TopoMeshVertexData* nv = allocVertex(krLinear::Point(v->point)).data();
    v->firstEdge = e;
    nv->firstEdge = t->next;
    repointFan(nv);
    return nv;
}

// Separates the two faces along the edge: e's side keeps both end vertices and the twin's side
// gets copies at the same positions. As in splitVertex, each end's fan must already be open
// elsewhere for the sides to come apart.
void TopoMesh::splitEdge(TopoMeshEdge edge)
{
    TopoMeshEdgeData* e = edge.data();
    TopoMeshEdgeData* t = e->twin;
    if (!t)
        return;
    TopoMeshVertexData* a = e->firstVertex;
    TopoMeshVertexData* b = e->next->firstVertex;
    TopoMeshVertexData* a2 = allocVertex(krLinear::Point(a->point)).data();
    TopoMeshVertexData* b2 = allocVertex(krLinear::Point(b->point)).data();
    e->twin = t->twin = nullptr;
    a->firstEdge = e;
    b->firstEdge = e->next;
    a2->firstEdge = t->next;
    b2->firstEdge = t;
    repointFan(a2);
    repointFan(b2);
}

// Glues e2 against e1: the start of e2 becomes the end of e1 and the other way round. The vertices
// of e1 survive with their positions, and those of e2 are released unless already shared.
void TopoMesh::mergeVertices(TopoMeshEdge edge1, TopoMeshEdge edge2)
{
    TopoMeshEdgeData* e1 = edge1.data();
    TopoMeshEdgeData* e2 = edge2.data();
    TopoMeshVertexData* a = e1->firstVertex;
    TopoMeshVertexData* b = e1->next->firstVertex;
    TopoMeshVertexData* x = e2->firstVertex;
    TopoMeshVertexData* y = e2->next->firstVertex;
    if (x != b) {
        // Every half-edge of x's fan moves to b before x goes.
        for (TopoMeshEdgeVertexIterator it(x); it.valid(); it.next())
            it.edge().data()->firstVertex = b;
        releaseVertex(x);
    }
    if (y != a) {
        for (TopoMeshEdgeVertexIterator it(y); it.valid(); it.next())
            it.edge().data()->firstVertex = a;
        releaseVertex(y);
    }
    setTwins(e1, e2);
    // With e1 and e2 paired, the walk from b now also covers the fan that came from x.
    if (x != b)
        repointFan(b);
    if (y != a)
        repointFan(a);
}

// Turns the edge between two triangles to join their far corners c and d. False, with nothing
// changed, on a boundary edge or if c and d are already joined.
bool TopoMesh::swapEdge(TopoMeshEdge edge)
{
    TopoMeshEdgeData* e = edge.data();
    TopoMeshEdgeData* t = e->twin;
    if (!t)
        return false;
    TopoMeshVertexData* c = e->prev->firstVertex;
    TopoMeshVertexData* d = t->prev->firstVertex;
    // Both directions are tried because a boundary edge has a half-edge in one direction only.
    if (findEdge(c, d) || findEdge(d, c))
        return false;
    return swapEdgeKnownFree(edge);
}

// Both faces must be triangles, as just three links per loop are rewritten. Triangles a, b, c and
// b, a, d become c, d, b and d, c, a. e and t stay twins, and the four outer sides keep theirs.
bool TopoMesh::swapEdgeKnownFree(TopoMeshEdge edge)
{
    TopoMeshEdgeData* e = edge.data();
    TopoMeshEdgeData* t = e->twin;
    if (!t)
        return false;
    TopoMeshEdgeData* en = e->next;
    TopoMeshEdgeData* ep = e->prev;
    TopoMeshEdgeData* tn = t->next;
    TopoMeshEdgeData* tp = t->prev;
    TopoMeshVertexData* a = e->firstVertex;
    TopoMeshVertexData* b = t->firstVertex;
    TopoMeshVertexData* c = ep->firstVertex;
    TopoMeshVertexData* d = tp->firstVertex;
    TopoMeshFaceData* fe = e->face;
    TopoMeshFaceData* ft = t->face;
    e->firstVertex = c;
    t->firstVertex = d;
    e->next = tp;
    tp->next = en;
    en->next = e;
    e->prev = en;
    tp->prev = e;
    en->prev = tp;
    t->next = ep;
    ep->next = tn;
    tn->next = t;
    t->prev = tn;
    ep->prev = t;
    tn->prev = ep;
    e->face = tp->face = en->face = fe;
    t->face = ep->face = tn->face = ft;
    fe->firstEdge = e;
    ft->firstEdge = t;
    // e and t no longer leave a and b, so these corners get an outer side that still starts there.
    b->firstEdge = en;
    a->firstEdge = tn;
    c->firstEdge = e;
    d->firstEdge = t;
    return true;
}

} // namespace krGeom
