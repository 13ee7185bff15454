/*
 * Turns a shell into one mesh per face and hands the meshes out by face index. TesselateShell
 * forwards its calls to an implementation object, which copies the settings at construction and
 * keeps the meshes between calls. Its compute fills in missing tolerances, samples all boundaries,
 * wraps each face in a tessellator, and then works through the faces by way of their edge twins. A
 * face is tessellated first and triangulated later, after its neighbours have been tessellated, so
 * a list of faces waiting for triangulation steers the order. Face data is converted from a mesh
 * on request.
 */
#include "Tessellation/TessShell.h"

#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCheck.h"
#include "Tessellation/ShellBoundaryTesselation.h"
#include "Tessellation/ShellEdgeTesselation.h"
#include "Tessellation/ShellFaceTesselation.h"
#include "Tessellation/ShellTesselation.h"
#include "Tessellation/TessMetrics.h"
#include "Tessellation/TessQuadMesh.h"
#include "Tessellation/TessResults.h"

namespace krTess {

// ---- shell implementation ----

tessShellImpl::tessShellImpl(TesselateShell& owner, const nux_shell* shell)
    : m_owner(owner), m_settings(owner), m_shell(shell)
{
}

tessShellImpl::~tessShellImpl()
{
    // Slots that were never asked for hold null, which delete ignores. The meshes are reference
    // counted and need no loop here.
    for (FaceData* d : m_faceData)
        delete d;
}

kr::Reference<krGeom::CompactMesh> tessShellImpl::getMesh(int index, bool create)
{
    if (index < 0)
        return kr::Reference<krGeom::CompactMesh>();
    if (create) {
        // The size ends at index + 1 because getNumFaces reports it; only the capacity gets slack.
        // On an empty object, index 3 with create gives size 4 and capacity for 13, and slots 0 to
        // 2 stay empty references.
        if (index >= m_meshes.size()) {
            if (index >= m_meshes.capacity())
                m_meshes.reserve(index + 10);
            m_meshes.resize(index + 1);
        }
        // An existing mesh is kept, so a reference handed out earlier still names the same object.
        if (!m_meshes[index])
            m_meshes[index] = new krGeom::CompactMesh();
    }
    if (index >= m_meshes.size())
        return kr::Reference<krGeom::CompactMesh>();
    return m_meshes[index];
}

const FaceData* tessShellImpl::getFaceData(int index)
{
    // Asking without create keeps this call from adding faces. A negative index also ends here,
    // before it could be used on m_faceData.
    kr::Reference<krGeom::CompactMesh> mesh = getMesh(index, false);
    if (!mesh)
        return nullptr;
    if (index >= m_faceData.size()) {
        if (index >= m_faceData.capacity())
            m_faceData.reserve(index + 10);
        // New slots must be null, since null is what marks a face as not converted yet.
        m_faceData.resize(index + 1, nullptr);
    }
    // Converted on the first request and then kept. The object belongs to this class and lives
    // until the destructor, so callers must not delete it.
    if (!m_faceData[index])
        m_faceData[index] = createFaceData(mesh.get());
    return m_faceData[index];
}

// ---- shell tessellator ----

tessShellVelisk::tessShellVelisk(TesselateShell& owner, nux_shell* shell)
    : tessShellImpl(owner, shell), m_extra(25), m_tessellatedCount(0), m_activeCount(0), m_processedCount(0),
      m_costStamp(0), m_isSurface(false)
{
    if (shell)
        krNUX::nuxCleanupShell(shell);
}

tessShellVelisk::~tessShellVelisk() = default;

// Replaces only tolerances that are zero or negative, and only in the implementation's own copy of
// the settings. The chordal deviation becomes a hundredth of the box diagonal: a box of 3 by 4 by
// 0 has diagonal 5 and gives 0.05. Without a shell or a box the diagonal stays 0, and so does the
// deviation.
void tessShellVelisk::initializeTolerances()
{
    if (m_settings.getChordalDeviation() <= 0.0) {
        double diagonal = 0.0;
        // The constructor received the shell as non-const and the base stores it as const, so the
        // cast only restores the original access.
        nux_shell* shell = const_cast<nux_shell*>(m_shell);
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        if (shell && nux_box(shell) && nux_box_get(shell, lo, hi) >= 0)
            diagonal = nux_v_dist(lo, hi, 3);
        m_settings.setChordalDeviation(0.01 * diagonal);
    }
    if (m_settings.getNormalTolerance() <= 0.0)
        m_settings.setNormalTolerance(45.0);
}

bool tessShellVelisk::compute()
{
    initializeTolerances();
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    TesselationMetrics& metrics = TesselationMetrics::getInstance();
    out(2, "\n--------------------\n");
    metrics.reset();
    metrics.start(tessTimerTotal);
    nux_shell* shell = const_cast<nux_shell*>(m_shell);
    const int faceCount = shell ? nux_count(shell) : 0;
    // The output stream's %p writes the digits alone.
    out(2, "Tessellating shell 0x%p with %d face%s\n", static_cast<const void*>(m_shell), faceCount,
        krOS::AppOutputStream::plural(faceCount));
    krOS::AppOutputStatusTab tab;

    metrics.start(tessTimerBoundary);
    // Must live until the end of compute: the face tessellators made below hold plain pointers to
    // its face records.
    ShellTesselation boundaries(shell, m_settings);
    if (m_isSurface)
        boundaries.setIsSurface(true);
    boundaries.compute();
    metrics.stop(tessTimerBoundary, 2);

    m_faces.clear();
    m_tessellatedCount = m_activeCount = m_processedCount = 0;
    const int n = boundaries.numFaces();
    for (int i = 0; i < n; ++i) {
        ShellFaceTesselation* face = boundaries.getFaceTesselation(i);
        // The index has to be set for all faces before the first is processed, because
        // shellTwinFace uses it to find a neighbour's place in m_faces.
        face->setIndex(i);
        m_faces.push_back(kr::Reference<tessFaceTesselator>(new tessFaceTesselator(face, m_settings, m_extra)));
    }
    // One call can finish a whole connected group. Later calls for its members return early, while
    // a separate group is still reached by its own index.
    for (int i = 0; i < n; ++i)
        processFace(i, n);

    metrics.start(tessTimerTriStrip);
    // Has to run before m_faces is cleared, since it takes the number of faces from there.
    meshToDisplayFormat(m_settings.getGenerateStrips());
    metrics.stop(tessTimerTriStrip, 2);
    metrics.stop(tessTimerTotal, 2);
    metrics.report();
    // The face records die with the boundary tessellation; only meshes stay.
    m_faces.clear();
    return true;
}

void tessShellVelisk::processFace(int i, int n)
{
    kr::list<int> pending;
    processSingleFace(i, n, pending);
    processConnectedFaces(n, pending);
}

// Completes one face: tessellate it if that is still to be done, tessellate its neighbours, then
// triangulate. Neighbours tessellated on the way are appended to pending, because they still need
// their own triangulation. The caller removes the entry for b itself.
void tessShellVelisk::processSingleFace(int b, int n, kr::list<int>& pending)
{
    tessFaceTesselator* f = m_faces[b];
    // The slot is made before the boundary is checked, so a face that fails still has a mesh and
    // counts in getNumFaces.
    kr::Reference<krGeom::CompactMesh> mesh = getMesh(b, true);
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    ShellFaceTesselation* face = f->getFaceTesselation();
    // The order of the tests matters: the loop count needs a face, and loop 0 needs a count above
    // zero.
    if (!face || face->getNumLoops() == 0 || !face->getLoop(0)->isValid()) {
        f->setProcessed();
        --m_activeCount;
        ++m_processedCount;
        out(2, "Tessellation of face %d failed, as it has a bad outer boundary\n", b + 1);
    }
    // Catches both a face marked just above for its bad boundary and one finished earlier through
    // a neighbour.
    if (f->isProcessed())
        return;
    // A face taken from pending was already tessellated as a neighbour, so the counters move only
    // when this call reports new work.
    if (f->tesselateFaceAndImprint(b, n)) {
        ++m_activeCount;
        ++m_tessellatedCount;
    }
    tesselateNeighborsAndImprint(b, n, pending);
    f->computeFaceTriangulation(b, n, *mesh, m_triangulator);
    f->freeQuadTree();
    f->setProcessed();
    --m_activeCount;
    ++m_processedCount;
    out(2, "Processed face %d.  %d of %d processed. %d faces active\n", b + 1, m_processedCount, n, m_activeCount);
}

namespace {
// The face index of an edge's twin on another face of this shell, or -1.
int shellTwinFace(const ShellEdgeTesselation* e, int faces)
{
    const ShellEdgeTesselation* twin = e->getTwin();
    if (!twin || !twin->getLoop() || !twin->getLoop()->getFace())
        return -1;
    const int k = twin->getLoop()->getFace()->getIndex();
    // A twin whose index lies outside this shell's faces is treated like no twin, so callers can
    // index m_faces with any result that is not negative.
    return k >= 0 && k < faces ? k : -1;
}
}  // namespace

void tessShellVelisk::tesselateNeighborsAndImprint(int b, int n, kr::list<int>& pending)
{
    ShellFaceTesselation* face = m_faces[b]->getFaceTesselation();
    for (int l = 0; l < face->getNumLoops(); ++l) {
        ShellBoundaryTesselation* loop = face->getLoop(l);
        for (int e = 0; e < loop->getNumEdges(); ++e) {
            const int k = shellTwinFace(loop->getEdge(e), m_faces.size());
            // A seam joins a face to itself and gives k == b; there is no neighbour to prepare
            // then.
            if (k < 0 || k == b)
                continue;
            if (m_faces[k]->tesselateFaceAndImprint(k, n)) {
                ++m_activeCount;
                ++m_tessellatedCount;
                pending.push_back(k);
            }
        }
    }
}

// The cost is the number of different neighbours not yet tessellated, that is, how many new faces
// would have to be started to finish face i.
void tessShellVelisk::calculateFaceCost(int i)
{
    // A fresh stamp for each count makes old marks invalid without resetting them. A neighbour
    // sharing three edges with face i is marked at the first and skipped at the other two, adding
    // 1.
    ++m_costStamp;
    int c = 0;
    ShellFaceTesselation* face = m_faces[i]->getFaceTesselation();
    for (int l = 0; l < face->getNumLoops(); ++l) {
        ShellBoundaryTesselation* loop = face->getLoop(l);
        for (int e = 0; e < loop->getNumEdges(); ++e) {
            const int k = shellTwinFace(loop->getEdge(e), m_faces.size());
            if (k < 0)
                continue;
            tessFaceTesselator* other = m_faces[k];
            if (!other->isTessellated() && other->getCostStamp() != m_costStamp) {
                other->setCostStamp(m_costStamp);
                ++c;
            }
        }
    }
    m_faces[i]->setCost(c);
}

void tessShellVelisk::calculateFaceCosts(kr::list<int>& pending)
{
    for (int i : pending)
        calculateFaceCost(i);
}

// Empties pending in rounds. Each round recomputes the costs, finishes the faces that need no new
// neighbour, then finishes the cheapest of the rest. Every round that starts removes at least one
// entry.
void tessShellVelisk::processConnectedFaces(int n, kr::list<int>& pending)
{
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    while (!pending.empty()) {
        calculateFaceCosts(pending);
        // Entries appended while walking are walked too.
        for (auto it = pending.begin(); it != pending.end();) {
            const int i = *it;
            if (m_faces[i]->getCost() == 0) {
                out(2, "Processing face %d with cost %d\n", i + 1, 0);
                // May append to pending during the walk, so the entry is erased only afterwards,
                // and the list must keep its iterators valid when it grows.
                processSingleFace(i, n, pending);
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        if (pending.empty())
            break;
        auto best = pending.end();
        int cost = 999999999;
        // The strict comparison keeps the earliest entry on a tie: costs 3, 1, 1 select the
        // second. A low cost starts few new faces.
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (m_faces[*it]->getCost() < cost) {
                cost = m_faces[*it]->getCost();
                best = it;
            }
        if (best == pending.end())
            best = pending.begin();
        // Copied out before processing, while best is kept so that the entry can be erased
        // afterwards.
        const int i = *best;
        out(2, "Processing face %d with cost %d\n", i + 1, m_faces[i]->getCost());
        processSingleFace(i, n, pending);
        pending.erase(best);
    }
}

void tessShellVelisk::meshToDisplayFormat(bool strips)
{
    krOS::AppOutputStatusTab tab;
    krOS::AppOutputStream& out = krOS::AppOutput::getInstance().out;
    const int n = m_faces.size();
    for (int i = 0; i < n; ++i) {
        kr::Reference<krGeom::CompactMesh> mesh = getMesh(i, false);
        krOS::StopWatch watch;
        watch.start();
        if (strips)
            stripMesh(mesh.get());
        const double seconds = watch.stop();
        out(2, "Tri-strip face %d of %d has %d vertices and %d strips: %s\n", i + 1, n,
            mesh ? mesh->getNumVertices() : 0, mesh ? mesh->getNumTriStrips() : 0, out.elapsed(seconds));
    }
}

// ---- front end ----

TesselateShell::TesselateShell(nux_shell* shell, const TessellationProperties& properties)
    : Tesselator(properties), m_impl(nullptr), m_ownsImpl(true), m_isSurface(false)
{
    // Created in the body, when the base part holding the settings is complete, because the
    // implementation copies them from the owner.
    m_impl = new tessShellVelisk(*this, shell);
}

// Both objects work on the same implementation, so a compute on either changes the meshes seen
// through both. The original must outlive the copy, as only the original deletes it.
TesselateShell::TesselateShell(const TesselateShell& other)
    : Tesselator(other), m_impl(other.m_impl), m_ownsImpl(false), m_isSurface(other.m_isSurface)
{
}

TesselateShell::~TesselateShell()
{
    if (m_ownsImpl)
        delete m_impl;
}

bool TesselateShell::compute() { return m_impl->compute(); }

const nux_shell* TesselateShell::getShell() const { return m_impl->getShell(); }

int TesselateShell::getNumFaces() const { return m_impl->getNumFaces(); }

const FaceData* TesselateShell::getFaceData(int face) { return m_impl->getFaceData(face); }

kr::Reference<krGeom::CompactMesh> TesselateShell::getMesh(int face, bool create)
{
    return m_impl->getMesh(face, create);
}

// Takes effect only if called before compute, which passes the flag on to the boundary
// tessellation.
void TesselateShell::setIsSurface()
{
    m_isSurface = true;
    if (tessShellVelisk* v = dynamic_cast<tessShellVelisk*>(m_impl))
        v->setIsSurface();
}

}  // namespace krTess
