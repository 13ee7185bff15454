/*
 * Flattens half-edge faces into the indexed arrays of a compact mesh. The strip builder walks from
 * face to face across twins, tries up to three candidate strips per seed face and hands the
 * longest to the converter. The converter numbers a (u, v) vertex when a half-edge ending there is
 * first entered, and keeps that half-edge to read point and normal from later. The numbers are
 * stored on the mesh vertices themselves, so init must reset them before anything is entered, and
 * generate comes last. Regions of quads skip the builder and feed the converter directly.
 */
#include "Tessellation/TessTriStrips.h"

#include <cstdio>

#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshElements.h"
#include "Tessellation/TessMesh.h"
#include "Tessellation/TessMeshRegion.h"

namespace krTess {

namespace {

const int kStripMaxEntries = 16;  // 14 triangles
// Limits the recursion of greedyBackup, where each level steps over two faces: levels 0 to 56 may
// step, so a start moves back by at most 57 * 2 = 114 faces.
const int kStripMaxBackup = 56;

}  // namespace

TessToCompactConverter::TessToCompactConverter()
    : m_initialized(false), m_useUVPositions(false), m_region(nullptr), m_mesh(nullptr)
{
}

TessToCompactConverter::~TessToCompactConverter() = default;

void TessToCompactConverter::init(const tessMeshRegion* region, krGeom::CompactMesh* mesh)
{
    m_region = region;
    m_mesh = mesh;
    m_vertexEdges.clear();
    m_separateTriangles.clear();
    m_strips.clear();
    m_fans.clear();
    int halfEdges = 0;
    for (auto& f : region->getFaces()) {
        const tessMeshEdge* first = f->firstEdge();
        if (!first)
            continue;
        const tessMeshEdge* e = first;
        do {
            // Negative means not numbered yet to enterVertex. The reset is needed because an
            // earlier conversion of the same region leaves its numbers on the vertices.
            e->startVertUV()->setCompactConvertIndex(-2);
            ++halfEdges;
            e = e->next();
        } while (e && e != first);
    }
    // A ceiling, not the final count: two triangles sharing a side have 6 half-edges but enter
    // only 4 vertices.
    m_vertexEdges.reserve(halfEdges);
    m_initialized = true;
}

// Numbers go by (u, v) vertex, so corners that meet in space but differ in parameters get separate
// entries. Later half-edges ending at a numbered vertex are not kept.
int TessToCompactConverter::enterVertex(tessMeshEdge* h)
{
    const tessMeshVertexUV* uv = h->endVertUV();
    if (uv->getCompactConvertIndex() < 0) {
        uv->setCompactConvertIndex(m_vertexEdges.size());
        m_vertexEdges.push_back(h);
    }
    return uv->getCompactConvertIndex();
}

// The corners are the end vertices of a, b and c, in that order.
void TessToCompactConverter::newTriangle(tessMeshEdge* a, tessMeshEdge* b, tessMeshEdge* c)
{
    m_separateTriangles.push_back(enterVertex(a));
    m_separateTriangles.push_back(enterVertex(b));
    m_separateTriangles.push_back(enterVertex(c));
}

void TessToCompactConverter::newTriStrip(const kr::vector<tessMeshEdge*>& edges)
{
    kr::Reference<seq> s(new seq);
    for (tessMeshEdge* e : edges)
        s->indices.push_back(enterVertex(e));
    m_strips.push_back(s);
}

void TessToCompactConverter::newTriFan(const kr::vector<tessMeshEdge*>& edges)
{
    kr::Reference<seq> s(new seq);
    for (tessMeshEdge* e : edges)
        s->indices.push_back(enterVertex(e));
    m_fans.push_back(s);
}

void TessToCompactConverter::generate()
{
    if (!m_initialized || !m_mesh)
        return;
    const int n = m_vertexEdges.size();
    m_mesh->resizeVertexArray(n);
    m_mesh->allocUVArray();
    m_mesh->allocNormalArray();
    krGeom::MeshVertex* verts = m_mesh->getVertices();
    krGeom::MeshNormal* normals = m_mesh->getNormals();
    krGeom::MeshUV* uvs = m_mesh->getUVs();
    for (int i = 0; i < n; ++i) {
        // Entry i was pushed when number i was given out, so the indices in strips, fans and
        // triangles fit these arrays without a mapping.
        const tessMeshEdge* h = m_vertexEdges[i];
        const krLinear::Point2& uv = h->endVertUV()->point();
        if (m_useUVPositions) {
            verts[i].x = float(uv[0]), verts[i].y = float(uv[1]), verts[i].z = 0.0f;
        } else {
            const krLinear::Point& p = h->endVert()->point();
            verts[i].x = float(p[0]), verts[i].y = float(p[1]), verts[i].z = float(p[2]);
        }
        if (const tessMeshVertexNormal* nv = h->endVertNormal()) {
            const krLinear::Vector& v = nv->normal();
            normals[i].x = float(v[0]), normals[i].y = float(v[1]), normals[i].z = float(v[2]);
        } else {
            normals[i].x = normals[i].y = normals[i].z = 0.0f;
        }
        uvs[i].u = float(uv[0]);
        uvs[i].v = float(uv[1]);
    }
    // Separate triangles are written as strips of length 3 behind the real strips. Strips of 16
    // and 5 entries plus 3 triangles give points = 9 + 21 = 30 and lengths 16, 5, 3, 3, 3.
    const int triangles = m_separateTriangles.size() / 3;
    int points = 3 * triangles;
    for (auto& s : m_strips)
        points += s->indices.size();
    m_mesh->resizeTriStripArrays(points, m_strips.size() + triangles);
    int32_t* lengths = m_mesh->getTriStripLengths();
    int32_t* idx = m_mesh->getTriStripPoints();
    int k = 0, p = 0;
    for (auto& s : m_strips) {
        lengths[k++] = s->indices.size();
        for (int i : s->indices)
            idx[p++] = i;
    }
    for (int t = 0; t < triangles; ++t) {
        lengths[k++] = 3;
        for (int j = 0; j < 3; ++j)
            idx[p++] = m_separateTriangles[3 * t + j];
    }
    int fanPoints = 0;
    for (auto& s : m_fans)
        fanPoints += s->indices.size();
    m_mesh->resizeTriFanArrays(fanPoints, m_fans.size());
    lengths = m_mesh->getTriFanLengths();
    idx = m_mesh->getTriFanPoints();
    k = p = 0;
    for (auto& s : m_fans) {
        lengths[k++] = s->indices.size();
        for (int i : s->indices)
            idx[p++] = i;
    }
    m_mesh->fullyPopulateTriangleArray();
}

// ---- strip builder ----

void tessTriStripBuilder::seq::printf() const
{
    std::printf("  length %d, Faces: ", numTriangles());
    // The first three edges lie on one face and each later edge adds a face, so starting at 2
    // prints each triangle once.
    for (int i = 2; i < edges.size(); ++i)
        std::printf("%d ", edges[i]->face()->id());
    std::printf("\n");
}

tessTriStripBuilder::tessTriStripBuilder() : m_region(nullptr) {}

tessTriStripBuilder::~tessTriStripBuilder() = default;

void tessTriStripBuilder::build(tessMeshRegion* region, krGeom::CompactMesh* mesh)
{
    m_region = region;
    // Must precede init(): verifyValid already enters triangles, and the converter's init would
    // clear them.
    m_converter.init(region, mesh);
    init();
    greedyStrips();
    m_converter.generate();
}

void tessTriStripBuilder::init()
{
    // The flags are looked up both by position in the region and by face id, so a face's id has to
    // equal its position.
    const int n = m_region->getFaceCount();
    for (kr::vector<bool>* v : {&m_used, &m_visitedA, &m_visitedB, &m_visitedC}) {
        v->clear();
        v->resize(n, false);
    }
    m_stripA.edges.clear();
    m_stripB.edges.clear();
    m_stripC.edges.clear();
    verifyValid();
}

void tessTriStripBuilder::verifyValid()
{
    for (int i = 0; i < m_region->getFaceCount(); ++i) {
        tessMeshFace* f = m_region->face(i);
        if (!f->isIn() || !f->isValid() || !f->firstEdge()) {
            m_used[i] = true;
            continue;
        }
        if (f->getNumEdges() == 3)
            continue;
        // Strips are grown over triangles only, so other faces are retired here. In a quad v0 v1
        // v2 v3 whose side v2-v3 is degenerate, the three edges passed end at v1, v3 and v0, which
        // leaves out v2.
        m_used[i] = true;
        tessMeshEdge* first = f->firstEdge();
        tessMeshEdge* h = first;
        do {
            if (h->isEdgeDegenerate())
                m_converter.newTriangle(h->prev()->prev(), h, h->next());
            h = h->next();
        } while (h && h != first);
    }
}

void tessTriStripBuilder::greedyStrips()
{
    // The committed strip may have backed away from face i without covering it, hence the inner
    // loop. It ends because each strip uses up at least its own start face, which was unused.
    for (int i = 0; i < m_region->getFaceCount(); ++i)
        while (!m_used[i])
            growStripFromFace(i);
}

void tessTriStripBuilder::growStripFromFace(int face)
{
    tessMeshEdge* e0 = m_region->face(face)->firstEdge();
    tessMeshEdge* e1 = e0->next();
    tessMeshEdge* e2 = e1->next();
    m_stripA.edges.clear();
    m_stripB.edges.clear();
    m_stripC.edges.clear();
    greedyStrip(e0, m_stripA, m_visitedA);
    if (m_stripA.numTriangles() < 14)
        greedyStrip(e1, m_stripB, m_visitedB);
    // An unbuilt candidate counts as empty.
    if (m_stripB.numTriangles() < 14)
        greedyStrip(e2, m_stripC, m_visitedC);
    // Clearing only the faces of each strip restores the all-false state at the cost of a strip,
    // not of the whole region.
    markFacesUnvisited(m_stripA, m_visitedA);
    markFacesUnvisited(m_stripB, m_visitedB);
    markFacesUnvisited(m_stripC, m_visitedC);
    seq* best = &m_stripA;
    // Strictly longer wins, so on a tie the earlier candidate stays.
    if (m_stripB.edges.size() > best->edges.size())
        best = &m_stripB;
    if (m_stripC.edges.size() > best->edges.size())
        best = &m_stripC;
    commitTriStrip(*best);
}

void tessTriStripBuilder::greedyStrip(tessMeshEdge* e, seq& s, kr::vector<bool>& visited)
{
    const int f = e->face()->id();
    // Marked so that the backward walk cannot run over the seed face, then released so that the
    // forward walk can take it.
    visited[f] = true;
    tessMeshEdge* start = greedyBackup(e, 0, visited);
    visited[f] = false;
    s.edges.push_back(start);
    s.edges.push_back(start->next());
    s.edges.push_back(start->prev());
    visited[start->face()->id()] = true;
    continueGreedyStrip(start->next()->twin(), false, s, visited);
}

// Moves the start of a strip backwards, two faces at a time, because the winding alternates along
// a strip: one step back would begin it with the opposite turn. If only the first of the two faces
// is free, h is returned unchanged. The marks stop the walk from circling a closed ring and are
// all undone on return.
tessMeshEdge* tessTriStripBuilder::greedyBackup(tessMeshEdge* h, int depth, kr::vector<bool>& visited)
{
    if (depth > kStripMaxBackup || !continueAcrossEdge(h))
        return h;
    tessMeshEdge* t = h->twin();
    const int g = t->face()->id();
    if (m_used[g] || visited[g])
        return h;
    visited[g] = true;
    tessMeshEdge* u = t->next();
    if (continueAcrossEdge(u)) {
        const int k = u->twin()->face()->id();
        if (!m_used[k] && !visited[k]) {
            visited[k] = true;
            tessMeshEdge* r = greedyBackup(u->twin()->prev(), depth + 1, visited);
            visited[g] = false;
            visited[k] = false;
            return r;
        }
    }
    visited[g] = false;
    return h;
}

void tessTriStripBuilder::continueGreedyStrip(tessMeshEdge* h, bool turn, seq& s, kr::vector<bool>& visited)
{
    while (h && s.edges.size() < kStripMaxEntries) {
        tessMeshFace* f = h->face();
        if (!f || m_used[f->id()] || visited[f->id()] || !continueAcrossEdge(h))
            return;
        s.edges.push_back(h->prev());
        visited[f->id()] = true;
        // A strip leaves its triangles alternately through the previous and the next edge, which
        // makes it zigzag; leaving by the same side each time would circle one vertex.
        h = (turn ? h->next() : h->prev())->twin();
        turn = !turn;
    }
}

bool tessTriStripBuilder::continueAcrossEdge(const tessMeshEdge* h) const
{
    const tessMeshEdge* t = h ? h->twin() : nullptr;
    if (!t || !t->face())
        return false;
    // Twins run in opposite directions, so start is compared with end. The test is on shared
    // vertex records, not on equal values, so an edge with separate normals or parameters on its
    // two sides ends the strip.
    return h->startVertNormal() == t->endVertNormal() && h->endVertNormal() == t->startVertNormal() &&
           h->startVertUV() == t->endVertUV() && h->endVertUV() == t->startVertUV();
}

void tessTriStripBuilder::markFacesUsed(const seq& s)
{
    for (int i = 2; i < s.edges.size(); ++i)
        m_used[s.edges[i]->face()->id()] = true;
}

void tessTriStripBuilder::markFacesUnvisited(const seq& s, kr::vector<bool>& visited)
{
    for (tessMeshEdge* e : s.edges)
        visited[e->face()->id()] = false;
}

// During growth an edge stands for its start vertex, while the converter reads end vertices. The
// previous edge ends where this one starts, and it lies on the same face.
void tessTriStripBuilder::adjustSequenceForConverter(seq& s)
{
    for (auto& e : s.edges)
        e = e->prev();
}

void tessTriStripBuilder::commitTriStrip(seq& s)
{
    markFacesUsed(s);
    adjustSequenceForConverter(s);
    m_converter.newTriStrip(s.edges);
}

void tessRegionUVRectanglesToData(const tessMeshRegion* region, krGeom::CompactMesh* mesh, bool useUV)
{
    TessToCompactConverter converter;
    converter.useUV(useUV);
    converter.init(region, mesh);
    for (auto& f : region->getFaces()) {
        if (!f->isIn() || !f->isValid() || !f->firstEdge())
            continue;
        kr::vector<kr::Reference<tessMeshEdge>> all;
        f->getEdgesCounterClw(all);
        kr::vector<tessMeshEdge*> e;
        // Dropping degenerate edges first lets a quad with one collapsed side count as a triangle.
        // Faces left with neither 3 nor 4 edges add nothing.
        for (auto& h : all)
            if (!h->isEdgeDegenerate())
                e.push_back(h);
        if (e.size() == 4) {
            kr::vector<tessMeshEdge*> strip;
            strip.push_back(e[0]);
            strip.push_back(e[3]);
            strip.push_back(e[1]);
            strip.push_back(e[2]);
            converter.newTriStrip(strip);
        } else if (e.size() == 3) {
            converter.newTriangle(e[0], e[1], e[2]);
        }
    }
    converter.generate();
}

}  // namespace krTess
