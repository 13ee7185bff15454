/*
 * Builds and edits a half-edge mesh whose faces live both in (u, v) and in model space. A face is
 * a next/prev cycle of directed edges, and the edge running the other way in the neighbouring face
 * is its twin. New edges go through createEdge(), which enters them in their start vertex's list;
 * lookups of neighbours and common faces read those lists, so every edit must keep them, the
 * cycles, the face pointers and the twins in step. Triangulation cuts ears with splitFace().
 * Merging only marks the absorbed face invalid, so positions in m_faces stay put.
 */
#include "Tessellation/TessMeshRegion.h"

#include <cmath>

#include "GeometryAlgorithms/Planar/PolygonTests.h"
#include "Tessellation/Tess2dConstrainedTriangulate.h"
#include "Tessellation/Tess2dTriangulate.h"
#include "Tessellation/TessDumps.h"
#include "Tessellation/TessGreedyTriangulate.h"
#include "Tessellation/TessPredicates.h"
#include "Tessellation/TessResults.h"

namespace krTess {

using krLinear::Point;
using krLinear::Point2;

namespace {

bool regionSamePoint(const Point& a, const Point& b)
{
    return std::fabs(a[0] - b[0]) <= krLinear::epsilonTol && std::fabs(a[1] - b[1]) <= krLinear::epsilonTol &&
           std::fabs(a[2] - b[2]) <= krLinear::epsilonTol;
}

// Inside or on the triangle: never strictly right of one of its sides.
bool regionPointInTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c)
{
    // The corners must run counter-clockwise; in a clockwise triangle the inner points lie to the
    // right and are refused. Points on a side count as inside, so a vertex that merely touches an
    // ear blocks it.
    if (pointInRelationToDirectedEdge(p, a, b) == pointRightOfLine)
        return false;
    if (pointInRelationToDirectedEdge(p, b, c) == pointRightOfLine)
        return false;
    return pointInRelationToDirectedEdge(p, c, a) != pointRightOfLine;
}

// Sets both directions together. The former neighbours are not told and still point here until
// they are relinked too.
void regionLink(tessMeshEdge* a, tessMeshEdge* b)
{
    a->setNext(b);
    b->setPrev(a);
}

// Pairs two edges as twins, first releasing former partners that still
// point back, so no edge is left naming one that has moved on.
void regionPairTwins(tessMeshEdge* a, tessMeshEdge* b)
{
    // Either edge may be null: buildFace() passes null when no opposite edge exists yet, and the
    // new edge then stays without a twin.
    for (tessMeshEdge* e : {a, b}) {
        tessMeshEdge* old = e ? e->twin() : nullptr;
        if (old && old != a && old != b && old->twin() == e)
            old->setTwin(nullptr);
    }
    if (a)
        a->setTwin(b);
    if (b)
        b->setTwin(a);
}

}  // namespace

tessMeshRegion::tessMeshRegion()
    : m_edgeCount(0), m_greedy(new TessGreedyTriangulate), m_polygon(new Tess2dTriangulate)
{
}

tessMeshRegion::~tessMeshRegion()
{
    delete m_polygon;
    delete m_greedy;
    m_vertexNormals.clear();
    m_verticesUV.clear();
    // Faces break their cycles as they go; vertices last hold edge lists.
    m_faces.clear();
    m_vertices.clear();
}

// Each region has a single workspace, so clearing it also empties what an earlier caller still
// refers to.
meshRegionWorkspace& tessMeshRegion::regionWorkSpace(bool clear)
{
    if (clear) {
        m_regionWorkspace.vertices.clear();
        m_regionWorkspace.normals.clear();
        m_regionWorkspace.uvs.clear();
    }
    return m_regionWorkspace;
}

meshRegionTriangulationWorkspace& tessMeshRegion::triangulationWorkSpace(bool clear)
{
    if (clear) {
        m_triangulationWorkspace.indices.clear();
        m_triangulationWorkspace.faces.clear();
        m_triangulationWorkspace.points.clear();
        m_triangulationWorkspace.uvs.clear();
        // Clearing this workspace empties the region workspace as well, so its contents do not
        // outlast this call.
        regionWorkSpace(true);
    }
    return m_triangulationWorkspace;
}

tessMeshVertex* tessMeshRegion::createVertex(const Point& p, tessMeshVertexType type)
{
    tessMeshVertex* v = new tessMeshVertex(m_vertices.size(), p, type);
    m_vertices.push_back(v);
    return v;
}

tessMeshVertexUV* tessMeshRegion::createUVVertex(const Point2& p)
{
    tessMeshVertexUV* v = new tessMeshVertexUV(p);
    m_verticesUV.push_back(v);
    return v;
}

tessMeshVertexNormal* tessMeshRegion::createVertexNormal(const krLinear::Vector& n)
{
    tessMeshVertexNormal* v = new tessMeshVertexNormal(n);
    m_vertexNormals.push_back(v);
    return v;
}

// Entering the edge in its start vertex's list is what lets edgeTo() and getVertexFaces() find it.
// Code that changes an edge's start must move the entry by hand, as swapEdge() does.
kr::Reference<tessMeshEdge> tessMeshRegion::createEdge(tessMeshVertex* start, tessMeshVertex* end, tessMeshFace* face)
{
    kr::Reference<tessMeshEdge> e(new tessMeshEdge(m_edgeCount++, start, end, face));
    start->addEdge(e);
    return e;
}

// v, w and, if given, nrm must have equal length. For three corners the edges are 0-1, 1-2 and
// 2-0; the loop links each to the one before, and the last link closes the cycle. With no corners
// a face without edges is still registered.
kr::Reference<tessMeshFace> tessMeshRegion::buildFace(const VertexList& v, const UVList& w, const NormalList* nrm)
{
    kr::Reference<tessMeshFace> face(new tessMeshFace(m_faces.size()));
    const int n = v.size();
    kr::vector<kr::Reference<tessMeshEdge>> edges;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        kr::Reference<tessMeshEdge> e = createEdge(v[i], v[j], face);
        // The opposite edge is searched in the lists of the existing edges, which joins the new
        // face to its neighbours without a separate pass. For an edge with the same vertex at both
        // ends the search could return the edge itself, so it is skipped.
        if (v[i] != v[j])
            regionPairTwins(e, v[j]->edgeTo(v[i]));
        e->setVertexUV(w[i], w[j]);
        if (nrm)
            e->setVertexNormal((*nrm)[i], (*nrm)[j]);
        if (i > 0)
            regionLink(edges[i - 1], e);
        edges.push_back(e);
    }
    if (n > 0) {
        regionLink(edges[n - 1], edges[0]);
        face->setEdge(edges[0]);
    }
    m_faces.push_back(face);
    return face;
}

kr::Reference<tessMeshFace> tessMeshRegion::createFace(const VertexList& vertices, const UVList& uvs)
{
    return buildFace(vertices, uvs, nullptr);
}

kr::Reference<tessMeshFace> tessMeshRegion::createFace(const VertexList& vertices, const UVList& uvs,
                                                       const NormalList& normals)
{
    return buildFace(vertices, uvs, &normals);
}

// The order a, b, c fixes the direction of the cycle, which the left-of-line tests in the
// triangulation depend on.
kr::Reference<tessMeshFace> tessMeshRegion::createTriangle(
    const kr::Reference<tessMeshVertex>& a, const kr::Reference<tessMeshVertexUV>& ua,
    const kr::Reference<tessMeshVertex>& b, const kr::Reference<tessMeshVertexUV>& ub,
    const kr::Reference<tessMeshVertex>& c, const kr::Reference<tessMeshVertexUV>& uc)
{
    VertexList v;
    UVList w;
    v.push_back(a), v.push_back(b), v.push_back(c);
    w.push_back(ua), w.push_back(ub), w.push_back(uc);
    return createFace(v, w);
}

kr::Reference<tessMeshFace> tessMeshRegion::createQuad(
    const kr::Reference<tessMeshVertex>& a, const kr::Reference<tessMeshVertexUV>& ua,
    const kr::Reference<tessMeshVertex>& b, const kr::Reference<tessMeshVertexUV>& ub,
    const kr::Reference<tessMeshVertex>& c, const kr::Reference<tessMeshVertexUV>& uc,
    const kr::Reference<tessMeshVertex>& d, const kr::Reference<tessMeshVertexUV>& ud)
{
    VertexList v;
    UVList w;
    v.push_back(a), v.push_back(b), v.push_back(c), v.push_back(d);
    w.push_back(ua), w.push_back(ub), w.push_back(uc), w.push_back(ud);
    return createFace(v, w);
}

kr::Reference<tessMeshFace> tessMeshRegion::createTriangle(
    const kr::Reference<tessMeshVertex>& a, const kr::Reference<tessMeshVertexUV>& ua,
    const kr::Reference<tessMeshVertexNormal>& na, const kr::Reference<tessMeshVertex>& b,
    const kr::Reference<tessMeshVertexUV>& ub, const kr::Reference<tessMeshVertexNormal>& nb,
    const kr::Reference<tessMeshVertex>& c, const kr::Reference<tessMeshVertexUV>& uc,
    const kr::Reference<tessMeshVertexNormal>& nc)
{
    VertexList v;
    UVList w;
    NormalList n;
    v.push_back(a), v.push_back(b), v.push_back(c);
    w.push_back(ua), w.push_back(ub), w.push_back(uc);
    n.push_back(na), n.push_back(nb), n.push_back(nc);
    return createFace(v, w, n);
}

kr::Reference<tessMeshFace> tessMeshRegion::createQuad(
    const kr::Reference<tessMeshVertex>& a, const kr::Reference<tessMeshVertexUV>& ua,
    const kr::Reference<tessMeshVertexNormal>& na, const kr::Reference<tessMeshVertex>& b,
    const kr::Reference<tessMeshVertexUV>& ub, const kr::Reference<tessMeshVertexNormal>& nb,
    const kr::Reference<tessMeshVertex>& c, const kr::Reference<tessMeshVertexUV>& uc,
    const kr::Reference<tessMeshVertexNormal>& nc, const kr::Reference<tessMeshVertex>& d,
    const kr::Reference<tessMeshVertexUV>& ud, const kr::Reference<tessMeshVertexNormal>& nd)
{
    VertexList v;
    UVList w;
    NormalList n;
    v.push_back(a), v.push_back(b), v.push_back(c), v.push_back(d);
    w.push_back(ua), w.push_back(ub), w.push_back(uc), w.push_back(ud);
    n.push_back(na), n.push_back(nb), n.push_back(nc), n.push_back(nd);
    return createFace(v, w, n);
}

// All faces are turned together because twins must run in opposite directions; turning one of two
// neighbours would break that.
void tessMeshRegion::reverse()
{
    for (auto& f : m_faces)
        f->reverse();
}

// The first match in m_faces wins, so a point on a shared side goes to the earlier face. Faces
// emptied by mergeFaces() have no first edge and are passed over.
tessMeshFace* tessMeshRegion::getUVQuad(const Point2& p) const
{
    for (auto& f : m_faces) {
        krLinear::Range2d box;
        if (f->firstEdge() && f->isUVRectangle(box, 1e-6) && box.contains(p, krLinear::epsilonTol))
            return f;
    }
    return nullptr;
}

int tessMeshRegion::removeInvalidFaces()
{
    int n = 0;
    for (auto& f : m_faces)
        if (!f->isValid()) {
            f->unlink();
            ++n;
        }
    return n;
}

// Appends without clearing, one entry per edge leaving v, so a face that passes v twice appears
// twice and an entry can be null.
void tessMeshRegion::getVertexFaces(const kr::Reference<tessMeshVertex>& v, FaceList& faces) const
{
    for (tessMeshEdge* e : v->getEdges())
        faces.push_back(e->face());
}

// Compares every pair of leaving edges, so repeats and null entries are possible here too;
// findSplitFace() filters out the nulls.
void tessMeshRegion::getCommonFaces(const kr::Reference<tessMeshVertex>& a, const kr::Reference<tessMeshVertex>& b,
                                    FaceList& faces) const
{
    for (tessMeshEdge* ea : a->getEdges())
        for (tessMeshEdge* eb : b->getEdges())
            if (ea->face() == eb->face())
                faces.push_back(ea->face());
}

// An empty region is not a triangular mesh. The corners are collected first, then each pair of
// faces is compared by position, so the cost grows with the square of the face count.
bool tessMeshRegion::isTriangularMesh()
{
    if (m_faces.empty())
        return false;
    for (auto& f : m_faces)
        if (!f->isFaceTriangle())
            return false;
    kr::vector<kr::vector<Point>> corners(m_faces.size());
    for (int i = 0; i < m_faces.size(); ++i) {
        m_faces[i]->getPoints(corners[i]);
        const kr::vector<Point>& p = corners[i];
        if (p.size() < 3 || regionSamePoint(p[0], p[1]) || regionSamePoint(p[1], p[2]) ||
            regionSamePoint(p[2], p[0]))
            return false;
    }
    // Each row says which corners of face j are held against corners 0, 1 and 2 of face i; {0, 2,
    // 1} matches a triangle with the same first corner run the other way.
    static const int orders[4][3] = {{0, 1, 2}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    for (int i = 0; i < m_faces.size(); ++i)
        for (int j = i + 1; j < m_faces.size(); ++j)
            for (const auto& o : orders)
                if (regionSamePoint(corners[i][0], corners[j][o[0]]) &&
                    regionSamePoint(corners[i][1], corners[j][o[1]]) &&
                    regionSamePoint(corners[i][2], corners[j][o[2]]))
                    return false;
    return true;
}

tessMeshFace* tessMeshRegion::splitFace(tessMeshFace* face, const VertexList& chain, const UVList& uvs)
{
    return splitFaceImpl(face, chain, uvs, nullptr);
}

tessMeshFace* tessMeshRegion::splitFace(tessMeshFace* face, const VertexList& chain, const UVList& uvs,
                                        const NormalList& normals)
{
    return splitFaceImpl(face, chain, uvs, &normals);
}

// Cuts face along the chain, whose ends must be corners of it, found by their (u, v) vertices.
// Each step makes a forward edge f for face and a backward edge g for the new face. In a quad A,
// B, C, D with chain A, C, face keeps D-A, A-C, C-D and the new face gets C-A, A-B, B-C. All
// checks come before the first change, so null means an untouched face.
tessMeshFace* tessMeshRegion::splitFaceImpl(tessMeshFace* face, const VertexList& c, const UVList& w,
                                            const NormalList* nrm)
{
    const int n = c.size();
    if (!face || n < 2)
        return nullptr;
    tessMeshEdge* inA = face->edgeTo(w[0].get());
    tessMeshEdge* outA = face->edgeFrom(w[0].get());
    tessMeshEdge* inB = face->edgeTo(w[n - 1].get());
    tessMeshEdge* outB = face->edgeFrom(w[n - 1].get());
    // The edge found coming in must lead straight to the one found going out; otherwise they
    // belong to different passes of the outline and relinking would tangle the cycle.
    if (!inA || !outA || !inB || !outB || inA->next() != outA || inB->next() != outB)
        return nullptr;
    kr::Reference<tessMeshEdge> pf(inA), pg(outA);
    for (int k = 0; k + 1 < n; ++k) {
        kr::Reference<tessMeshEdge> f = createEdge(c[k], c[k + 1], face);
        kr::Reference<tessMeshEdge> g = createEdge(c[k + 1], c[k], face);
        f->setVertexUV(w[k], w[k + 1]);
        g->setVertexUV(w[k + 1], w[k]);
        if (nrm) {
            f->setVertexNormal((*nrm)[k], (*nrm)[k + 1]);
            g->setVertexNormal((*nrm)[k + 1], (*nrm)[k]);
        }
        regionPairTwins(f, g);
        regionLink(pf, f);
        regionLink(g, pg);
        pf = f;
        pg = g;
    }
    kr::Reference<tessMeshEdge> keepOutB(outB), keepInB(inB);
    regionLink(pf, outB);
    regionLink(inB, pg);
    kr::Reference<tessMeshFace> created(new tessMeshFace(m_faces.size()));
    created->setEdge(pg);
    // The old edges on this side still name the former face, so the whole new cycle is restamped.
    tessMeshEdge* e = pg;
    do {
        e->setFace(created);
        e = e->next();
    } while (e && e != pg.get());
    m_faces.push_back(created);
    // The former first edge may now lie in the new face, so face is anchored on a chain edge it
    // surely keeps.
    face->setEdge(pf);
    return created;
}

// Removes e and its twin and gives the twin's face G to F. Triangles A, B, C and B, A, D sharing
// A-B: D-B is linked to B-C and C-A to A-D, leaving the quad A, D, B, C. It refuses when both
// sides are the same face. G stays in m_faces, without edges and invalid.
bool tessMeshRegion::mergeFaces(tessMeshEdge* e)
{
    if (!e || !e->twin())
        return false;
    kr::Reference<tessMeshEdge> keepE(e), t(e->twin());
    tessMeshFace* F = e->face();
    tessMeshFace* G = t->face();
    if (!F || !G || F == G || !F->isValid() || !G->isValid())
        return false;
    e->startVert()->removeEdge(e);
    t->startVert()->removeEdge(t);
    tessMeshEdge* w = t;
    do {
        w->setFace(F);
        w = w->next();
    } while (w && w != t.get());
    // The four neighbours are read before the links are cut, since they cannot be reached from e
    // or t afterwards.
    kr::Reference<tessMeshEdge> en(e->next()), ep(e->prev()), tn(t->next()), tp(t->prev());
    regionLink(tp, en);
    regionLink(ep, tn);
    e->unlinkFromFace();
    t->unlinkFromFace();
    e->unlinkFromEdges();
    t->unlinkFromEdges();
    F->setEdge(en);
    G->setEdge(nullptr);
    G->setIsValid(false);
    return true;
}

// Turns the diagonal A-B of two triangles into D-C, reusing both edges, so ids and the twin
// pairing survive. e must belong to this face. Afterwards F is D, C, A and G is C, D, B, for which
// bc and ad change faces. Whether the new diagonal lies inside the quad is not tested here and is
// up to the caller.
bool tessMeshFace::swapEdge(tessMeshEdge* e)
{
    if (!e || !isFaceTriangle())
        return false;
    kr::Reference<tessMeshEdge> E(e), T(e->twin());
    if (!T || !T->face() || !T->face()->isFaceTriangle())
        return false;
    tessMeshFace* F = this;
    tessMeshFace* G = T->face();
    // Everything needed is read into references first, because the steps below overwrite the ends
    // and links it is read from.
    kr::Reference<tessMeshEdge> bc(E->next()), ca(E->prev()), ad(T->next()), db(T->prev());
    kr::Reference<tessMeshVertex> A(E->startVert()), B(E->endVert()), C(ca->startVert()), D(db->startVert());
    kr::Reference<tessMeshVertexUV> uvC(ca->startVertUV()), uvD(db->startVertUV());
    kr::Reference<tessMeshVertexNormal> nC(ca->startVertNormal()), nD(db->startVertNormal());
    // E and T get new start vertices, so they leave the lists of A and B here and enter those of D
    // and C further down.
    B->removeEdge(T);
    A->removeEdge(E);
    bc->setFace(G);
    ad->setFace(F);
    E->setStartVert(D);
    E->setEndVert(C);
    E->setVertexUV(uvD, uvC);
    E->setVertexNormal(nD, nC);
    T->setStartVert(C);
    T->setEndVert(D);
    T->setVertexUV(uvC, uvD);
    T->setVertexNormal(nC, nD);
    regionLink(E, ca);
    regionLink(ca, ad);
    regionLink(ad, E);
    regionLink(T, db);
    regionLink(db, bc);
    regionLink(bc, T);
    C->addEdge(T);
    D->addEdge(E);
    F->setEdge(E);
    G->setEdge(T);
    return true;
}

// Tests the end vertex of each edge from 'from' up to, but not including, 'to'. For an ear A, B, C
// of the pentagon A to E the chain starts at C-D and stops at E-A, so just D and E are tested. The
// break ends the loop if 'to' is never met.
bool tessMeshRegion::isEdgeChainVertexInTriangle(tessMeshEdge* from, tessMeshEdge* to, const tessMeshVertexUV* a,
                                                 const tessMeshVertexUV* b, const tessMeshVertexUV* c) const
{
    for (tessMeshEdge* e = from; e && e != to; e = e->next()) {
        if (regionPointInTriangle(e->endVertUV()->point(), a->point(), b->point(), c->point()))
            return true;
        if (e->next() == from)
            break;
    }
    return false;
}

// Ear clipping by recursion: each cut takes one triangle off and leaves face with one edge less,
// so a pentagon ends as three triangles. Face itself keeps the remaining polygon and, at the end,
// the last triangle. An outline of three or fewer edges that is no triangle is marked invalid.
void tessMeshRegion::triangulateCCWFace(tessMeshFace* face)
{
    if (!face)
        return;
    if (face->getNumEdges() <= 3) {
        if (!face->isFaceTriangle())
            face->setIsValid(false);
        return;
    }
    tessMeshEdge* first = face->firstEdge();
    tessMeshEdge* ear = nullptr;
    tessMeshEdge* cur = first;
    do {
        tessMeshEdge* nx = cur->next();
        const Point2& a = cur->startVertUV()->point();
        const Point2& b = cur->endVertUV()->point();
        const Point2& c = nx->endVertUV()->point();
        // Only a strict left turn can be an ear; straight and inward corners are passed over.
        if (pointInRelationToDirectedEdge(c, a, b) == pointLeftOfLine &&
            !isEdgeChainVertexInTriangle(nx->next(), cur->prev(), cur->startVertUV(), cur->endVertUV(),
                                         nx->endVertUV())) {
            ear = cur;
            break;
        }
        cur = nx;
    } while (cur != first);
    // If no corner qualifies, the first is cut anyway, so that the recursion still moves towards
    // its end.
    if (!ear)
        ear = first;
    tessMeshEdge* nx = ear->next();
    VertexList chain;
    UVList uvs;
    NormalList normals;
    chain.push_back(ear->startVert());
    chain.push_back(nx->endVert());
    uvs.push_back(ear->startVertUV());
    uvs.push_back(nx->endVertUV());
    normals.push_back(ear->startVertNormal());
    normals.push_back(nx->endVertNormal());
    kr::Reference<tessMeshFace> cut(splitFace(face, chain, uvs, normals));
    if (!cut)
        return;  // the corners could not be found again: leave the polygon
    triangulateCCWFace(face);
    triangulateCCWFace(cut);
}

void tessMeshRegion::triangulateSimplePolygon(tessMeshFace* face, bool clockwise)
{
    if (!clockwise)
        triangulateCCWFace(face);
}

void tessMeshRegion::triangulate(bool clockwise)
{
    // The count is taken before the loop because triangulation appends faces, which the recursion
    // has already dealt with.
    const int n = m_faces.size();
    for (int i = 0; i < n; ++i)
        if (m_faces[i]->isIn() && m_faces[i]->isValid())
            triangulateSimplePolygon(m_faces[i], clockwise);
}

void tessMeshRegion::dumpTesselation(FILE* file, bool uv) const
{
    for (auto& f : m_faces) {
        if (!f->firstEdge())
            continue;
        CurveData data;
        if (uv) {
            kr::vector<Point2> pts;
            f->getUVPoints(pts);
            pts.push_back(pts[0]);
            pointsToData(pts, data);
        } else {
            kr::vector<Point> pts;
            f->getPoints(pts);
            pts.push_back(pts[0]);
            pointsToData(pts, data);
        }
        write_pallix_tt_curve_tess(file, data);
    }
}

}  // namespace krTess

namespace krTess {

// With e from A to B and twin t from B to A, e becomes A-V, the new e2 is V-B, t becomes B-V and
// the new t2 is V-A. Starts of e and t do not move, so the lists of A and B stay right, and
// createEdge() enters the two new edges at v. Each face on the edge gains a side, so a triangle is
// no longer one afterwards.
tessMeshEdge* tessMeshRegion::splitEdgeImpl(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w,
                                            tessMeshVertexNormal* n, bool withNormals)
{
    kr::Reference<tessMeshEdge> keep(e);
    kr::Reference<tessMeshEdge> t(e->twin());
    kr::Reference<tessMeshVertex> B(e->endVert());
    kr::Reference<tessMeshVertexUV> uvB(e->endVertUV());
    kr::Reference<tessMeshVertexNormal> nB(e->endVertNormal());
    e->setEndVert(v);
    e->setEndVertUV(w);
    if (withNormals)
        e->setEndVertNormal(n);
    kr::Reference<tessMeshEdge> e2 = createEdge(v, B, e->face());
    e2->setVertexUV(w, uvB);
    if (withNormals)
        e2->setVertexNormal(n, nB);
    kr::Reference<tessMeshEdge> after(e->next());
    regionLink(e, e2);
    regionLink(e2, after);
    if (t) {
        kr::Reference<tessMeshVertex> A(t->endVert());
        kr::Reference<tessMeshVertexUV> uvA(t->endVertUV());
        kr::Reference<tessMeshVertexNormal> nA(t->endVertNormal());
        t->setEndVert(v);
        t->setEndVertUV(w);
        if (withNormals)
            t->setEndVertNormal(n);
        kr::Reference<tessMeshEdge> t2 = createEdge(v, A, t->face());
        t2->setVertexUV(w, uvA);
        if (withNormals)
            t2->setVertexNormal(n, nA);
        kr::Reference<tessMeshEdge> tAfter(t->next());
        regionLink(t, t2);
        regionLink(t2, tAfter);
        // The partners cross over: A-V now pairs with V-A from the new edge, and V-B with the
        // shortened B-V.
        e->setTwin(t2);
        t2->setTwin(e);
        e2->setTwin(t);
        t->setTwin(e2);
    }
    return e2;
}

tessMeshEdge* tessMeshRegion::splitNonSeamEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w,
                                               tessMeshVertexNormal* n)
{
    return splitEdgeImpl(e, v, w, n, true);
}

tessMeshEdge* tessMeshRegion::splitNonSeamEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w)
{
    return splitEdgeImpl(e, v, w, nullptr, false);
}

tessMeshEdge* tessMeshRegion::splitNonSeamEdge(tessMeshEdge* e, tessMeshVertex* v, double u, double vv)
{
    // Not registered: the edges that use it keep it alive.
    kr::Reference<tessMeshVertexUV> w(new tessMeshVertexUV(u, vv));
    return splitEdgeImpl(e, v, w, nullptr, false);
}

// A seam has different (u, v) values on its two sides. The ordinary split puts w1 on both, then
// the two twin-side ends at v are changed to w2. Without a twin it returns null and changes
// nothing.
tessMeshEdge* tessMeshRegion::splitSeamImpl(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w1,
                                            tessMeshVertexUV* w2, tessMeshVertexNormal* n1, tessMeshVertexNormal* n2,
                                            bool withNormals)
{
    if (!e->twin())
        return nullptr;  // a seam edge has two sides
    tessMeshEdge* e2 = splitEdgeImpl(e, v, w1, n1, withNormals);
    tessMeshEdge* firstHalf = e2->twin();  // B->V
    tessMeshEdge* secondHalf = e->twin();  // V->A
    firstHalf->setEndVertUV(w2);
    secondHalf->setStartVertUV(w2);
    if (withNormals) {
        firstHalf->setEndVertNormal(n2);
        secondHalf->setStartVertNormal(n2);
    }
    return e2;
}

tessMeshEdge* tessMeshRegion::splitSeamEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w1,
                                            tessMeshVertexUV* w2, tessMeshVertexNormal* n1, tessMeshVertexNormal* n2)
{
    return splitSeamImpl(e, v, w1, w2, n1, n2, true);
}

tessMeshEdge* tessMeshRegion::splitSeamEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w1,
                                            tessMeshVertexUV* w2)
{
    return splitSeamImpl(e, v, w1, w2, nullptr, nullptr, false);
}

namespace {

// Needs a twin. The coordinate that is constant along e is taken from the twin, the running one
// from w: for e along u = 0 with its twin along u = 6, w = (0, 0.4) gives (6, 0.4).
tessMeshVertexUV* regionTwinSideUV(tessMeshRegion& r, tessMeshEdge* e, tessMeshVertexUV* w)
{
    const Point2& s = e->startVertUV()->point();
    const Point2& t = e->endVertUV()->point();
    const Point2& twinEnd = e->twin()->endVertUV()->point();
    if (std::fabs(s[0] - t[0]) < 1e-6)
        return r.createUVVertex(Point2(twinEnd[0], w->point()[1]));
    return r.createUVVertex(Point2(w->point()[0], twinEnd[1]));
}

}  // namespace

tessMeshEdge* tessMeshRegion::splitEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w,
                                        tessMeshVertexNormal* n)
{
    if (!e->isOnSeam() || !e->twin())
        return splitNonSeamEdge(e, v, w, n);
    // The twin-side point is worked out before the split starts, while the ends of e are still the
    // old ones. One normal serves both sides.
    return splitSeamEdge(e, v, w, regionTwinSideUV(*this, e, w), n, n);
}

tessMeshEdge* tessMeshRegion::splitEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w)
{
    if (!e->isOnSeam() || !e->twin())
        return splitNonSeamEdge(e, v, w);
    return splitSeamEdge(e, v, w, regionTwinSideUV(*this, e, w));
}

// Joins v to the three corners. face keeps the part on C-A, while f1 takes A-B and f2 takes B-C.
// The outer edges keep their twins, so the neighbours need no change. Whether v lies inside is not
// tested.
bool tessMeshRegion::splitTriangularFace(tessMeshFace* face, tessMeshVertex* v, tessMeshVertexUV* w,
                                         tessMeshVertexNormal* n)
{
    if (!face || !face->isFaceTriangle())
        return false;
    kr::Reference<tessMeshEdge> ab(face->firstEdge()), bc(ab->next()), ca(ab->prev());
    tessMeshVertex* A = ab->startVert();
    tessMeshVertex* B = bc->startVert();
    tessMeshVertex* C = ca->startVert();
    // Each corner's (u, v) and normal from the edge that ends there.
    tessMeshVertexUV* uA = ca->endVertUV();
    tessMeshVertexUV* uB = ab->endVertUV();
    tessMeshVertexUV* uC = bc->endVertUV();
    tessMeshVertexNormal* nA = ca->endVertNormal();
    tessMeshVertexNormal* nB = ab->endVertNormal();
    tessMeshVertexNormal* nC = bc->endVertNormal();
    auto make = [&](tessMeshVertex* s, tessMeshVertex* t, tessMeshVertexUV* us, tessMeshVertexUV* ut,
                    tessMeshVertexNormal* ns, tessMeshVertexNormal* nt) {
        kr::Reference<tessMeshEdge> x = createEdge(s, t, face);
        x->setVertexUV(us, ut);
        x->setVertexNormal(ns, nt);
        return x;
    };
    kr::Reference<tessMeshEdge> bv = make(B, v, uB, w, nB, n), cv = make(C, v, uC, w, nC, n),
                                av = make(A, v, uA, w, nA, n), vb = make(v, B, w, uB, n, nB),
                                vc = make(v, C, w, uC, n, nC), va = make(v, A, w, uA, n, nA);
    regionPairTwins(bv, vb);
    regionPairTwins(cv, vc);
    regionPairTwins(av, va);
    regionLink(ab, bv), regionLink(bv, va), regionLink(va, ab);
    regionLink(bc, cv), regionLink(cv, vb), regionLink(vb, bc);
    regionLink(ca, av), regionLink(av, vc), regionLink(vc, ca);
    kr::Reference<tessMeshFace> f1(new tessMeshFace(m_faces.size()));
    f1->setEdge(bv);
    m_faces.push_back(f1);
    kr::Reference<tessMeshFace> f2(new tessMeshFace(m_faces.size()));
    f2->setEdge(cv);
    m_faces.push_back(f2);
    // createEdge() gave the new edges the old face, and the outer edges still name it, so both new
    // cycles are restamped.
    for (tessMeshEdge* x : {ab.get(), bv.get(), va.get()})
        x->setFace(f1);
    for (tessMeshEdge* x : {bc.get(), cv.get(), vb.get()})
        x->setFace(f2);
    face->setEdge(av);
    return true;
}

// Works only if some edge leaving v has no twin. Merging across the other edges turns the faces
// round v into one polygon, from which v is then cut. A fan of three triangles v, P0, P1 to v, P2,
// P3 becomes v, P0, P1, P2, P3 and ends as P0, P1, P2, P3. A false after the merging leaves the
// merged faces merged.
bool tessMeshRegion::removeBoundaryVertex(const kr::Reference<tessMeshVertex>& v)
{
    kr::vector<tessMeshEdge*> edges;
    bool allTwinned = true;
    for (tessMeshEdge* e : v->getEdges()) {
        edges.push_back(e);
        allTwinned = allTwinned && e->twin();
    }
    if (allTwinned)
        return false;
    // mergeFaces() takes edges out of v's list, so the loops run over a copy, and the references
    // keep the edges alive meanwhile.
    kr::vector<kr::Reference<tessMeshEdge>> keep;
    for (tessMeshEdge* e : edges)
        keep.push_back(e);
    for (tessMeshEdge* e : edges)
        if (e->face())
            mergeFaces(e);
    FaceList faces;
    // One entry means that a single edge still leaves v, which the steps below rely on.
    getVertexFaces(v, faces);
    if (faces.size() != 1 || !faces[0])
        return false;
    tessMeshFace* f = faces[0];
    kr::vector<kr::Reference<tessMeshVertex>> corners;
    f->getVerticesCounterClw(corners);
    // A triangle would be left with two sides.
    if (corners.size() <= 3)
        return false;
    kr::Reference<tessMeshEdge> s(f->edgeFrom(v.get())), p(f->edgeTo(v.get()));
    if (!s || !p)
        return false;
    // p takes over the end of s and so skips v; s is then unlinked.
    p->setEndVert(s->endVert());
    p->setEndVertUV(s->endVertUV());
    p->setEndVertNormal(s->endVertNormal());
    kr::Reference<tessMeshEdge> after(s->next());
    regionLink(p, after);
    s->unlinkFromEdges();
    s->unlinkFromFace();
    v->removeEdge(s);
    f->setEdge(p);
    return true;
}

// Looks for a face that the straight segment from a to b can divide, and leaves out null if there
// is none. Vertices already joined by an edge in either direction need no split.
void tessMeshRegion::findSplitFace(const kr::Reference<tessMeshVertex>& a, const kr::Reference<tessMeshVertexUV>& wa,
                                   const kr::Reference<tessMeshVertex>& b, const kr::Reference<tessMeshVertexUV>& wb,
                                   kr::Reference<tessMeshFace>& out) const
{
    out = nullptr;
    if (a == b || a->edgeTo(b.get()) || b->edgeTo(a.get()))
        return;
    FaceList common;
    getCommonFaces(a, b, common);
    const Point2& pa = wa->point();
    const Point2& pb = wb->point();
    for (auto& f : common) {
        if (!f || !f->isIn() || !f->isValid() || !f->firstEdge())
            continue;
        bool rejected = false;
        const tessMeshEdge* first = f->firstEdge();
        const tessMeshEdge* e = first;
        do {
            Point2 p, q;
            double s[2] = {0, 0}, u[2] = {0, 0};
            segmentIntersectionType type = segmentsDisjoint;
            lineSegmentIntersection(pa, pb, e->startVertUV()->point(), e->endVertUV()->point(), p, q, s, u, type,
                                    1e-6);
            // A crossing at parameter 0 or 1 is just the segment leaving its own end corner; one
            // in between, say at 0.5, means that it leaves the face. Running along an edge also
            // rules the face out.
            if (type == segmentsOverlap ||
                (type == segmentsCross && std::fabs(s[0]) > krLinear::epsilonTol &&
                 std::fabs(s[0] - 1.0) > krLinear::epsilonTol))
                rejected = true;
            e = e->next();
        } while (!rejected && e && e != first);
        // A corner must lie between a and b on both ways round, or one part would have only two
        // sides. Opposite corners of a quad give 3 and 3, neighbouring ones 2 and 4.
        if (rejected || f->countUniqueVerticesBetween(a, b) < 3 || f->countUniqueVerticesBetween(b, a) < 3)
            continue;
        kr::vector<Point2> poly;
        f->getUVPoints(poly);
        poly.push_back(poly[0]);
        krGeom::pointPolygonRelation r = krGeom::kPointOutsidePolygon;
        // In a concave face the segment can run outside without crossing an edge, which its
        // midpoint reveals.
        krGeom::isPointInPolygon(Point2((pa[0] + pb[0]) * 0.5, (pa[1] + pb[1]) * 0.5), poly, r, 1e-6);
        if (r != krGeom::kPointOutsidePolygon) {
            out = f;
            return;
        }
    }
}

}  // namespace krTess

namespace krTess {

// A vertex on a seam has different (u, v) values in different faces, so only edges that start at
// the given one count.
void tessMeshRegion::getVertexFaces(const kr::Reference<tessMeshVertex>& v, const Point2& uv, FaceList& faces,
                                    double tol) const
{
    for (tessMeshEdge* e : v->getEdges()) {
        const Point2& p = e->startVertUV()->point();
        if (std::fabs(p[0] - uv[0]) <= tol && std::fabs(p[1] - uv[1]) <= tol)
            faces.push_back(e->face());
    }
}

// Picks the face at v that the way from p to q enters. With p = (1, 0) and q = (2, 3), a face over
// u 0 to 1 fails because p is on its high side and q lies beyond; one over u 1 to 2 passes. A face
// at p that is no rectangle ends the search with null.
tessMeshFace* tessMeshRegion::findFaceInDir(const kr::Reference<tessMeshVertex>& v, const Point2& p,
                                            const Point2& q, double tol) const
{
    const double eps = krLinear::epsilonTol;
    auto passes = [&](double pc, double qc, double lo, double hi) {
        if (std::fabs(pc - lo) < eps)
            return lo <= qc || std::fabs(qc - lo) < tol;
        if (std::fabs(pc - hi) < eps)
            return qc <= hi || std::fabs(qc - hi) < tol;
        return true;
    };
    for (tessMeshEdge* e : v->getEdges()) {
        const Point2& s = e->startVertUV()->point();
        if (std::fabs(s[0] - p[0]) > tol || std::fabs(s[1] - p[1]) > tol)
            continue;
        tessMeshFace* f = e->face();
        double u[2], w[2];
        if (!f || !f->isUVRectangle(u, w, tol))
            return nullptr;
        if (passes(p[0], q[0], u[0], u[1]) && passes(p[1], q[1], w[0], w[1]))
            return f;
    }
    return nullptr;
}

// Writes each face as a closed strip. The first vertex carries the edge count and the others their
// edge index, so a triangle gives four vertices with the values 3, 0, 1, 2. In (u, v) mode z is 0.
void tessFacesToData(const kr::Reference<tessMeshRegion>& region, const kr::vector<int>& faces, CurveData& data,
                     bool useUV)
{
    for (int index : faces) {
        kr::vector<kr::Reference<tessMeshEdge>> edges;
        region->face(index)->getEdgesCounterClw(edges);
        if (edges.empty())
            continue;
        auto at = [&](const tessMeshEdge* e, bool start) {
            if (useUV) {
                const Point2& p = (start ? e->startVertUV() : e->endVertUV())->point();
                return krLinear::PointFlt(p[0], p[1], 0.0);
            }
            return krLinear::PointFlt((start ? e->startVert() : e->endVert())->point());
        };
        CurveLineStrip* strip = new CurveLineStrip();
        strip->vertices.append(CurveVertex(at(edges[0], true), double(edges.size())));
        for (int i = 0; i < edges.size(); ++i)
            strip->vertices.append(CurveVertex(at(edges[i], false), double(i)));
        data.lineStrips.append(strip);
    }
}

void tessRegionToData(const kr::Reference<tessMeshRegion>& region, CurveData& data, bool useUV)
{
    kr::vector<int> faces;
    for (int i = 0; i < region->getFaceCount(); ++i)
        if (region->face(i)->isIn() && region->face(i)->isValid())
            faces.push_back(i);
    tessFacesToData(region, faces, data, useUV);
}

}  // namespace krTess

namespace krTess {

// Splits the shared edge A-B at v and turns the two triangles into four in one go. F keeps B, C, V
// and G keeps A, D, V, while the new f1 is C, A, V and f2 is D, B, V. The twin must join the same
// two vertices the other way. All checks precede the first change.
bool tessMeshRegion::splitTriangularEdge(tessMeshEdge* e, tessMeshVertex* v, tessMeshVertexUV* w,
                                         tessMeshVertexNormal* n)
{
    if (!e || !e->twin())
        return false;
    kr::Reference<tessMeshEdge> E(e), T(e->twin());
    tessMeshFace* F = E->face();
    tessMeshFace* G = T->face();
    if (!F || !G || T->startVert() != E->endVert() || T->endVert() != E->startVert() || !F->isFaceTriangle() ||
        !G->isFaceTriangle())
        return false;
    // Neighbours and corners are read now, because E and T soon end at v and no longer lead to B
    // and A.
    kr::Reference<tessMeshEdge> bc(E->next()), ca(E->prev()), ad(T->next()), db(T->prev());
    tessMeshVertex* A = E->startVert();
    tessMeshVertex* B = E->endVert();
    tessMeshVertex* C = bc->endVert();
    tessMeshVertex* D = ad->endVert();
    auto make = [&](tessMeshVertex* s, tessMeshVertex* t, tessMeshFace* f, tessMeshVertexUV* us,
                    tessMeshVertexUV* ut, tessMeshVertexNormal* ns, tessMeshVertexNormal* nt) {
        kr::Reference<tessMeshEdge> x = createEdge(s, t, f);
        x->setVertexUV(us, ut);
        x->setVertexNormal(ns, nt);
        return x;
    };
    kr::Reference<tessMeshEdge> cv = make(C, v, F, bc->endVertUV(), w, bc->endVertNormal(), n);
    // e: A->V, t: B->V.
    E->setEndVert(v);
    E->setEndVertUV(w);
    E->setEndVertNormal(n);
    kr::Reference<tessMeshEdge> dv = make(D, v, G, ad->endVertUV(), w, ad->endVertNormal(), n);
    T->setEndVert(v);
    T->setEndVertUV(w);
    T->setEndVertNormal(n);
    kr::Reference<tessMeshEdge> vb = make(v, B, F, w, db->endVertUV(), n, db->endVertNormal());
    kr::Reference<tessMeshEdge> vc = make(v, C, F, w, bc->endVertUV(), n, bc->endVertNormal());
    kr::Reference<tessMeshEdge> va = make(v, A, G, w, ca->endVertUV(), n, ca->endVertNormal());
    kr::Reference<tessMeshEdge> vd = make(v, D, G, w, ad->endVertUV(), n, ad->endVertNormal());
    regionPairTwins(cv, vc);
    // Pairing E with va also releases T, its old partner, which is paired with vb two lines on.
    regionPairTwins(E, va);
    regionPairTwins(dv, vd);
    regionPairTwins(T, vb);
    regionLink(bc, cv), regionLink(cv, vb), regionLink(vb, bc);
    regionLink(ca, E), regionLink(E, vc), regionLink(vc, ca);
    regionLink(ad, dv), regionLink(dv, va), regionLink(va, ad);
    regionLink(db, T), regionLink(T, vd), regionLink(vd, db);
    // F and G are anchored again because their old first edge may have moved to f1 or f2.
    F->setEdge(cv);
    for (tessMeshEdge* x : {bc.get(), cv.get(), vb.get()})
        x->setFace(F);
    kr::Reference<tessMeshFace> f1(new tessMeshFace(m_faces.size()));
    f1->setEdge(E);
    m_faces.push_back(f1);
    for (tessMeshEdge* x : {ca.get(), E.get(), vc.get()})
        x->setFace(f1);
    G->setEdge(dv);
    for (tessMeshEdge* x : {ad.get(), dv.get(), va.get()})
        x->setFace(G);
    kr::Reference<tessMeshFace> f2(new tessMeshFace(m_faces.size()));
    f2->setEdge(T);
    m_faces.push_back(f2);
    for (tessMeshEdge* x : {db.get(), T.get(), vd.get()})
        x->setFace(f2);
    return true;
}

}  // namespace krTess
