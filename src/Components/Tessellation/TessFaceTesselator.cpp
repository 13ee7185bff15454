/*
 * Turns one trimmed surface face into a triangle mesh in two stages. The first samples the surface
 * into a quadtree, classifies it against the face's loops and imprints them on it. The second
 * numbers the boundary points, then the collected samples, and triangulates them in parameter
 * space. That numbering ties the second stage together: workspace arrays, contours and triangles
 * all use it, so each run starts by emptying them. tesselateFaceAndImprint comes before
 * computeFaceTriangulation, which reads the quadtree and imprint it leaves. A kernel face held
 * outside a shell is meshed through a temporary shell instead.
 */
#include "Tessellation/TessFaceTesselator.h"

#include <memory>

#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"
#include "GeometryAlgorithms/MeshDisplay/MeshWinding.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/shells/nux_shbool.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "Tessellation/BoundaryUVPoint.h"
#include "Tessellation/ShellBoundaryTesselation.h"
#include "Tessellation/ShellFaceTesselation.h"
#include "Tessellation/ShellTesselation.h"
#include "Tessellation/Tess2dConstrainedTriangulate.h"
#include "Tessellation/TessMesh.h"
#include "Tessellation/TessMetrics.h"
#include "Tessellation/TessQuadTree.h"
#include "Tessellation/TessShell.h"
#include "Tessellation/TessSurface.h"
#include "Tessellation/TessSurfaceAdaptive.h"
#include "Tessellation/TessSurfaceFixed.h"

namespace krTess {

// ---- triangulator ----

TessFaceToCompactMeshTriangulator::TessFaceToCompactMeshTriangulator()
    : m_quadtree(nullptr), m_imprint(nullptr), m_face(nullptr), m_numBoundaryPoints(0), m_numSamples(0),
      m_uScale(1.0), m_vScale(1.0)
{
}

TessFaceToCompactMeshTriangulator::~TessFaceToCompactMeshTriangulator() = default;

// Only stores the pointers; nothing is computed here, so face, quadtree and imprint must stay
// alive until computeCDT returns. One triangulator can serve face after face, because init clears
// the previous run's arrays.
void TessFaceToCompactMeshTriangulator::initFace(ShellFaceTesselation* face, SurfaceQuad* quadtree,
                                                 tessImprintQuads* imprint)
{
    m_face = face;
    m_quadtree = quadtree;
    m_imprint = imprint;
}

// The arrays must start empty: load takes a vertex index from the array size while getBoundaries
// counts from zero, and leftovers would put the two out of step.
void TessFaceToCompactMeshTriangulator::initWS()
{
    m_ws.init();
    m_cdtPoints.clear();
    m_contourLoop.clear();
    m_contourLengths.clear();
    m_contourIndices.clear();
}

// Without a surface the face's own domain and unit scales stay in force, so transformPoint then
// only shifts the points.
void TessFaceToCompactMeshTriangulator::getParamSpaceScaling()
{
    m_domain = m_face->getDomain();
    m_uScale = m_vScale = 1.0;
    if (const krNUX::nuxCompactSurface* s = m_face->getSurface()) {
        double lo, hi;
        s->getUDomain(lo, hi);
        double vlo, vhi;
        s->getVDomain(vlo, vhi);
        m_domain = krLinear::Range2d(krLinear::Point2(lo, vlo), krLinear::Point2(hi, vhi));
        krNUX::findGoodSurfaceUVParamScale(*s, m_uScale, m_vScale);
    }
}

// Moves the domain's lower corner to the origin, then scales each axis on its own. With a u domain
// starting at 2 and a u scale of 10, u = 2.5 becomes 5.
void TessFaceToCompactMeshTriangulator::transformPoint(krLinear::Point2& p) const
{
    p = krLinear::Point2((p[0] - m_domain.min()[0]) * m_uScale, (p[1] - m_domain.min()[1]) * m_vScale);
}

// Appends one entry each to points, uvs and normals, which must stay parallel because a single
// vertex index addresses all three.
int TessFaceToCompactMeshTriangulator::load(BoundaryUVPoint* p)
{
    const int index = m_ws.points.size();
    m_ws.points.append(p->getPoint());
    m_ws.uvs.append(p->getUV());
    if (tessMeshVertexNormal* n = p->getVertexNormal()) {
        m_ws.normals.append(n->normal());
    } else {
        // A point without a normal of its own takes the surface's there.
        krLinear::Point at;
        krLinear::Normal normal;
        m_face->evaluatePointNormal(p->getUV(), at, normal);
        m_ws.normals.append(krLinear::Vector(normal[0], normal[1], normal[2]));
    }
    return index;
}

int TessFaceToCompactMeshTriangulator::mapBoundaryPoint(int loop, int i) const
{
    for (int k = 0; k < loop && k < m_face->getNumLoops(); ++k)
        i += m_face->getLoop(k)->getNumPoints() - 1;
    return i;
}

// Numbers the loop points consecutively from zero and writes one closed contour per usable loop.
// Loops of 5 and 4 points give the contours 0 1 2 3 0 and 4 5 6 4, with lengths 5 and 4, and the
// result is 7. Zero means there is nothing to triangulate.
int TessFaceToCompactMeshTriangulator::getBoundaries()
{
    const int loops = m_face->getNumLoops();
    if (loops == 0)
        return 0;
    int next = 0;
    for (int k = 0; k < loops; ++k) {
        ShellBoundaryTesselation::PointList& pts = m_face->getLoop(k)->getPoints();
        const int c = pts.size();
        // A too short outer loop ends the whole collection, and the zero count makes init fail. A
        // too short inner loop is only left out, which is why m_contourLoop records the loop each
        // contour came from.
        if (c < 2) {
            if (k == 0)
                break;
            continue;
        }
        m_contourLengths.append(c);
        m_contourLoop.append(k);
        const int first = next;
        // The last point of a loop stands for its first one again, so it gets no vertex; the
        // contour is closed below by repeating the first index.
        for (int i = 0; i + 1 < c; ++i) {
            pts[i]->setIndex(next++);
            load(pts[i]);
            m_contourIndices.append(pts[i]->getIndex());
        }
        m_contourIndices.append(first);
    }
    return next;
}

// Sample numbers follow on from the boundary points, so an index below m_numBoundaryPoints is a
// boundary vertex. The visited marks are reset first, since marks from an earlier pass would
// otherwise still count.
int TessFaceToCompactMeshTriangulator::getSamples()
{
    if (!m_quadtree)
        return 0;
    m_quadtree->resetVisited();
    TessQuadTreeSampleCollector collector(false);
    int next = m_numBoundaryPoints;
    return collector.collectSamples(m_quadtree, m_ws, next);
}

// Fills the workspace in a fixed order: boundary points, then samples, then imprinted lines. The
// samples need the boundary count as their first number, and the lines refer to numbers given in
// both earlier steps.
bool TessFaceToCompactMeshTriangulator::init()
{
    initWS();
    m_numBoundaryPoints = m_numSamples = 0;
    if (!m_face)
        return false;
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    getParamSpaceScaling();

    krOS::StopWatch watch;
    watch.start();
    m_numBoundaryPoints = getBoundaries();
    int contourEntries = 0;
    for (int len : m_contourLengths)
        contourEntries += len;
    out(3, "    CDT prepare boundary constraints [%d]: %s\n", contourEntries, out.elapsed(watch.stop()));
    if (m_numBoundaryPoints == 0)
        return false;

    watch.clear();
    watch.start();
    // Classification comes before collection because the imprint filter below asks the samples
    // whether they are inside.
    if (m_quadtree)
        classifyQuadsAndSamples(*m_face, m_quadtree);
    out(3, "    CDT prepare classify samples : %s\n", out.elapsed(watch.stop()));

    watch.clear();
    watch.start();
    m_numSamples = getSamples();
    // The triangulation gets its own copy of the uvs, so computeCDT can scale it while the
    // workspace keeps the true surface parameters for evaluation and output.
    m_cdtPoints = m_ws.uvs;
    const int loopContours = m_contourLengths.size();
    if (m_imprint) {
        const int vertices = m_ws.points.size();
        // Only lines between points numbered in this run constrain the face:
        // a sample keeps the index of an earlier face's run until collected.
        auto numbered = [&](const LinePoint& p) {
            const int i = p.getIndex();
            if (i < 0 || i >= vertices)
                return -1;
            if (p.sample)
                return p.sample->visited && p.sample->isInside() ? i : -1;
            // An end that is not a sample has to be a boundary point, so a number in the sample
            // range is refused here.
            return i < m_numBoundaryPoints ? i : -1;
        };
        // An accepted line becomes a contour of two entries: a line from 3 to 12 adds length 2 and
        // the indices 3 and 12. It adds nothing to m_contourLoop, so that array counts the loop
        // contours alone. Lines whose ends share a number have no extent and are dropped.
        for (const ImprintedLine& line : m_imprint->getImprintedLines()) {
            const int a = numbered(line.from), b = numbered(line.to);
            if (a < 0 || b < 0 || a == b)
                continue;
            m_contourLengths.append(2);
            m_contourIndices.append(a);
            m_contourIndices.append(b);
        }
    }
    out(3, "    CDT add samples[%d] and constrained lines:[%d] : %s\n", m_numSamples,
        m_contourLengths.size() - loopContours, out.elapsed(watch.stop()));
    return true;
}

// Gives triangles as vertex indices into the workspace. Scaling moves the points but keeps their
// order, so the indices fit the unscaled arrays as well.
bool TessFaceToCompactMeshTriangulator::computeCDT(kr::vector<int>& triangles)
{
    triangles.clear();
    if (!init())
        return false;
    if (m_quadtree)
        for (krLinear::Point2& p : m_cdtPoints)
            transformPoint(p);
    Tess2dConstrainedTriangulate cdt;
    return cdt.triangulate(m_cdtPoints, m_numBoundaryPoints, m_contourIndices, m_contourLengths, true, triangles);
}

// Drops triangles that collapse at a pole, refines the rest if a deviation is set, and fills the
// mesh. It must follow the triangulation of the same run, as it reads the numbering and contours
// left by init. When no triangle remains it returns false and leaves the mesh untouched.
bool TessFaceToCompactMeshTriangulator::finalize(kr::vector<int>& triangles, krGeom::CompactMesh& mesh)
{
    bool filter = !m_face->getKernelFace();
    if (const krNUX::nuxCompactSurface* s = m_face->getSurface()) {
        // The pole flags are read on the next line, so the singularities have to be determined
        // first.
        s->determineSingularities();
        filter = filter || s->poleU != 0 || s->poleV != 0;
    }
    if (filter) {
        auto isPolePoint = [&](int index) {
            if (index >= m_numBoundaryPoints)
                return false;
            // Walks back from a vertex number to its loop point. Each contour holds one vertex
            // fewer than its length: with lengths 5 and 4, vertex 5 passes the first contour's 4
            // vertices and is point 1 of the second. The bound is m_contourLoop, not
            // m_contourLengths, to keep the imprinted lines out.
            for (int c = 0; c < m_contourLoop.size(); ++c) {
                const int held = m_contourLengths[c] - 1;
                if (index < held) {
                    ShellBoundaryTesselation* loop = m_face->getLoop(m_contourLoop[c]);
                    return index < loop->getNumPoints() && loop->getPoint(index)->isPole();
                }
                index -= held;
            }
            return false;
        };
        // Two corners on the same pole coincide in model space, so such a triangle has no area
        // there although it has some in parameter space. Going backwards keeps the positions still
        // to be visited valid after an erase.
        for (int t = triangles.size() / 3 - 1; t >= 0; --t) {
            const int poles = int(isPolePoint(triangles[3 * t])) + int(isPolePoint(triangles[3 * t + 1])) +
                              int(isPolePoint(triangles[3 * t + 2]));
            if (poles >= 2)
                triangles.erase(triangles.begin() + 3 * t, triangles.begin() + 3 * t + 3);
        }
    }
    if (triangles.empty())
        return false;
    m_ws.triangles = triangles;
    const krNUX::nuxCompactSurface* surface = m_face->getSurface();
    // Refinement evaluates new points on the surface, so it needs both a positive deviation and a
    // surface; otherwise the triangles go out as they are.
    if (m_deviation > 0.0 && surface) {
        auto at = [&](const krLinear::Point2& uv, krLinear::Point& p, krLinear::Vector& n) {
            krLinear::Normal normal;
            m_face->evaluatePointNormal(uv, p, normal);
            n = krLinear::Vector(normal[0], normal[1], normal[2]);
        };
        m_ws.refineToDeviation(m_deviation, *surface, at, [](int, int) { return true; });
    }
    m_ws.toCompactMesh(mesh);
    return true;
}

bool TessFaceToCompactMeshTriangulator::computeCDT(krGeom::CompactMesh& mesh)
{
    kr::vector<int> triangles;
    if (!computeCDT(triangles))
        return false;
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    krOS::StopWatch watch;
    watch.start();
    const bool ok = finalize(triangles, mesh);
    out(3, "    CDT convert to compactMesh : %s\n", out.elapsed(watch.stop()));
    return ok;
}

// ---- face tessellator ----

tessFaceTesselator::tessFaceTesselator(ShellFaceTesselation* face, const TessellationProperties& settings, int extra)
    : Tesselator(settings), m_extra(extra), m_face(nullptr), m_faceTesselation(face), m_allocator(nullptr),
      m_quadtree(nullptr), m_nu(-1), m_nv(-1), m_processed(false), m_tessellated(false), m_samplingFailed(false),
      m_costStamp(0), m_cost(0)
{
}

// The cast selects the other constructor, since a bare nullptr would match both overloads. m_face
// is set in the body because a delegating constructor cannot initialize members itself.
tessFaceTesselator::tessFaceTesselator(const nux_face* face, const TessellationProperties& settings, int extra)
    : tessFaceTesselator(static_cast<ShellFaceTesselation*>(nullptr), settings, extra)
{
    m_face = face;
}

tessFaceTesselator::~tessFaceTesselator() { freeQuadTree(); }

// Both sampling modes build the tree in m_allocator, so the tree pointer is only cleared and never
// deleted by itself. Pointers obtained from getQuadTree must not be used after this.
void tessFaceTesselator::freeQuadTree()
{
    delete m_allocator;
    m_allocator = nullptr;
    m_quadtree = nullptr;
}

// Creates an empty mesh on first use, so the result is never null, but it may hold no triangles. A
// successful compute can replace the mesh, and a reference taken earlier then still holds the old
// one.
kr::Reference<krGeom::CompactMesh> tessFaceTesselator::getFaceMesh()
{
    if (!m_faceMesh)
        m_faceMesh = new krGeom::CompactMesh();
    return m_faceMesh;
}

bool tessFaceTesselator::computeFaceTesselation(int index, int count)
{
    ShellFaceTesselation* face = m_faceTesselation;
    if (!face || !face->getSurface())
        return false;
    krOS::AppOutputStatusTab tab;
    TesselationMetrics& metrics = TesselationMetrics::getInstance();
    // Faces outside a shell tessellation bring no shared workspace.
    std::unique_ptr<ShellFaceWorkspace> own;
    ShellFaceWorkspace* ws = nullptr;
    // The shell's workspace is shared by its faces and a local one ends with this call, so
    // whatever must last longer is copied into members below.
    if (ShellTesselation* shell = face->getShellTesselation()) {
        ws = &shell->getFaceWorkspace();
    } else {
        own.reset(new ShellFaceWorkspace);
        own->allocator = new SurfaceQuadAllocator(1000);
        ws = own.get();
    }
    const krNUX::nuxCompactSurface& surface = *face->getSurface();
    const bool flip = face->isFlipped();
    // Dropping the old tree first means that a sampling failure below leaves m_quadtree null
    // instead of pointing at an earlier result.
    freeQuadTree();
    if (isAdaptive()) {
        metrics.start(tessTimerSurface);
        TesselateSurface owner(surface, *this, flip);
        TessSurfaceVelisk velisk(owner);
        velisk.provideAllocator(ws->allocator);
        velisk.createQuadTree(ws->uKnots, ws->vKnots, ws->uMults, ws->vMults);
        metrics.stop(tessTimerSurface, 2);
        SurfaceQuad* root = velisk.getQuadTree();
        if (!root)
            return false;
        metrics.start(tessTimerClassify);
        classifyQuadsAndSamples(*face, root);
        // The tree was built with the workspace allocator. The copy, with an allocator sized by
        // the distinct sample count, is the one this object keeps; it is made after classification
        // so that it carries the results.
        const int n = countDistinctSamples(root, ws->samples);
        m_allocator = new SurfaceQuadAllocator(n);
        m_quadtree = root->copy(*m_allocator, nullptr);
        metrics.stop(tessTimerClassify, 2);
        return true;
    }
    metrics.start(tessTimerSurface);
    const bool sampled = sampleFaceSurface(surface, flip, *this, ws->grid, ws->uParams, ws->vParams, 1e-10);
    metrics.stop(tessTimerSurface, 2);
    if (!sampled)
        return false;
    metrics.start(tessTimerClassify);
    // The tree is built over the member's storage, so m_gridSamples must not be changed while the
    // tree is in use. The grid sizes are set in this mode only and stay -1 after adaptive
    // sampling.
    m_gridSamples = ws->grid;
    m_nu = ws->uParams.size();
    m_nv = ws->vParams.size();
    m_allocator = new SurfaceQuadAllocator(1000);
    m_quadtree = buildGridQuadtree(m_gridSamples.data(), m_nu, m_nv, m_allocator);
    if (m_quadtree)
        classifyQuadsAndSamples(*face, m_quadtree);
    metrics.stop(tessTimerClassify, 2);
    return m_quadtree != nullptr;
}

void tessFaceTesselator::computeQuadBoundaryImprint(int index, int count)
{
    krOS::StopWatch watch;
    watch.start();
    m_imprint.initialize(m_quadtree, m_faceTesselation);
    m_imprint.imprint(index);
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    out(3, "    Quad/Boundary imprint on face %d of %d: %s\n", index + 1, count, out.elapsed(watch.stop()));
}

// False does not always mean failure, as a face already done also gives false; isTessellated tells
// the two apart. The index counts from zero and the messages from one, so index 0 of 6 is reported
// as face 1 of 6.
bool tessFaceTesselator::tesselateFaceAndImprint(int index, int count)
{
    // A face whose sampling failed has no quadtree to imprint and is not
    // tried again.
    if (m_tessellated || m_samplingFailed)
        return false;
    if (!computeFaceTesselation(index, count)) {
        m_samplingFailed = true;
        krOS::AppOutput::getInstance().error(1, "Warning: Surface sampling failed on face %d of %d\n", index + 1,
                                             count);
        return false;
    }
    TesselationMetrics& metrics = TesselationMetrics::getInstance();
    metrics.start(tessTimerImprint);
    computeQuadBoundaryImprint(index, count);
    metrics.stop(tessTimerImprint, 2);
    m_tessellated = true;
    return true;
}

bool tessFaceTesselator::computeFaceTriangulation(int index, int count, krGeom::CompactMesh& mesh,
                                                  TessFaceToCompactMeshTriangulator& triangulator)
{
    krOS::AppOutput& app = krOS::AppOutput::getInstance();
    const int k = index + 1;
    ShellFaceTesselation* face = m_faceTesselation;
    if (!face || face->getNumLoops() == 0) {
        app.error(1, "Warning: CDT failed on face %d of %d due to zero boundaries\n", k, count);
        return false;
    }
    // Its warning was given when the sampling failed; the mesh stays empty.
    if (m_samplingFailed)
        return false;
    ShellBoundaryTesselation* outer = face->getLoop(0);
    if (!outer->isValid()) {
        const int n = outer->getNumPoints();
        // Only the repeated closing point is discounted. A closed loop of 4 entries has 3 distinct
        // points and is still tried with a warning, while one of 3 entries has 2 and is refused.
        const int distinct = n > 1 && outer->getPoint(0) == outer->getPoint(n - 1) ? n - 1 : n;
        if (distinct < 3) {
            app.error(1, "Warning: CDT failed on face %d of %d due to bad outer boundary\n", k, count);
            return false;
        }
        app.error(1, "Warning: CDT on face %d of %d with a bad outer boundary\n", k, count);
    }
    TesselationMetrics& metrics = TesselationMetrics::getInstance();
    metrics.start(tessTimerTriangulate);
    triangulator.initFace(face, m_quadtree, &m_imprint);
    triangulator.setChordalDeviation(getChordalDeviation());
    const bool ok = triangulator.computeCDT(mesh);
    metrics.stop(tessTimerTriangulate, 2);
    // The triangles are wound in parameter space, which knows nothing of the face's orientation,
    // so a flipped face is turned round only once its mesh exists.
    if (!ok)
        app.error(1, "Warning: CDT failed on face %d of %d\n", k, count);
    else if (face->isFlipped())
        krGeom::meshReverseWinding(mesh, false);
    return ok;
}

bool tessFaceTesselator::compute()
{
    if (!m_face)
        return false;
    nux_face* face = const_cast<nux_face*>(m_face);
    // Everything the temporary shell touches is put back afterwards.
    nux_face* const next = face->next;
    nux_face* const prev = face->prev;
    nux_shell* const owner = face->owner;
    const int flip = face->flipnorm;
    // Linking the face to itself makes it a ring of one, so the temporary shell does not reach its
    // neighbours.
    face->next = face->prev = face;
    nux_shell* shell = nux_sh_face(face);
    bool result = false;
    {
        // The inner block ends the shell tessellator's life before the shell it works on is
        // deleted.
        TesselateShell front(shell, *this);
        result = front.compute();
        if (front.getNumFaces() == 1)
            if (kr::Reference<krGeom::CompactMesh> m = front.getMesh(0, false))
                m_faceMesh = m;
    }
    // The face belongs to the caller, so it is detached before the shell is deleted.
    shell->face0 = nullptr;
    nux_delete(&shell);
    face->next = next;
    face->prev = prev;
    face->owner = owner;
    face->flipnorm = flip;
    return result;
}

}  // namespace krTess
