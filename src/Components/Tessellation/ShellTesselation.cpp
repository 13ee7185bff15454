/*
 * Turns a kernel shell into face, loop and edge records whose corners agree between neighbouring
 * faces. compute() is the entry: it has build() make the records and link twins, validates the
 * loops of each face, cuts the twin links of points on rejected loops, and calls stitchVertices()
 * to give meeting corners one averaged position. The order matters, because stitching reads both
 * the twin links and the validity flags. The faces share one edge-sample record and one workspace,
 * both held by the shell object. writeDebugFiles() stands apart and only dumps the result.
 */
#include "Tessellation/ShellTesselation.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "Base/OS/AppOutput.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/nearest/nux_rmamap.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "Tessellation/ShellBoundaryTesselation.h"
#include "Tessellation/ShellEdgeTesselation.h"
#include "Tessellation/ShellFaceTesselation.h"

namespace krTess {

ShellTesselation::ShellTesselation(nux_shell* shell, const TessellationProperties& properties)
    : m_properties(properties), m_shell(shell), m_isSurface(false)
{
}

// The face records are owned here as plain pointers. The kernel shell is borrowed and left alone,
// and build() hands loops and edges over through counted references.
ShellTesselation::~ShellTesselation()
{
    for (ShellFaceTesselation* f : m_faces)
        delete f;
}

// Callers get a reference to the shell's one record, so a call with clear also empties what an
// earlier caller still reads through its reference.
ShellEdgeSampleRecord& ShellTesselation::getEdgeSamples(bool clear)
{
    if (clear) {
        m_samples.points.clear();
        m_samples.params.clear();
        m_samples.uvs.clear();
        m_samples.normals.clear();
        m_samples.twinUVs.clear();
        m_samples.twinNormals.clear();
    }
    return m_samples;
}

// Walks the kernel's face, loop and edge lists once to make the records, then links twins in a
// second pass, since a twin may belong to a face that comes later in the walk. A null or empty
// shell leaves m_faces empty.
void ShellTesselation::build()
{
    if (!m_shell || !m_shell->face0)
        return;
    std::map<nux_tedge*, ShellEdgeTesselation*> byTrimEdge;
    // A shell read from a file may hold faces without loops or loops without
    // edges: they are skipped with a warning (the face keeps its record, so
    // face numbers stay those of the shell).
    krOS::AppOutput& app = krOS::AppOutput::getInstance();
    nux_face* face = m_shell->face0;
    do {
        auto* f = new ShellFaceTesselation(this, face);
        m_faces.push_back(f);
        // Counted from one for the messages; compute() later gives the same face a zero-based
        // index.
        const int faceNumber = m_faces.size();
        if (!face->ob)
            app.error(1, "Warning: Face %d of the shell has no trimming loop; it is skipped\n", faceNumber);
        if (nux_boundary* bnd = face->ob) {
            int loopNumber = 0;
            do {
                ++loopNumber;
                if (!bnd->te0) {
                    app.error(1, "Warning: Loop %d of face %d has no trimming edge; it is skipped\n", loopNumber,
                              faceNumber);
                    // continue in a do-while jumps to the condition, so the step to the next loop
                    // has to be made here, or the same empty loop would come round forever.
                    bnd = bnd->next;
                    continue;
                }
                kr::Reference<ShellBoundaryTesselation> loop(new ShellBoundaryTesselation(f, bnd));
                f->addLoop(loop);
                nux_tedge* te = bnd->te0;
                do {
                    kr::Reference<ShellEdgeTesselation> e(new ShellEdgeTesselation(loop, te));
                    // A pole edge runs forward; the kernel's own flag is left as stored.
                    if (!te->twin && !te->edge)
                        e->setReversed(false);
                    loop->addEdge(e);
                    // The map keeps a plain pointer that is used after e has gone out of scope, so
                    // it relies on the loop holding the edge record.
                    byTrimEdge[te] = e;
                    te = te->next;
                } while (te && te != bnd->te0);
                bnd = bnd->next;
            } while (bnd && bnd != face->ob);
        }
        face = face->next;
    } while (face && face != m_shell->face0);

    for (auto& kv : byTrimEdge) {
        if (!kv.first->twin)
            continue;
        auto twin = byTrimEdge.find(kv.first->twin);
        // The twin was not met in this shell's walk, so there is no record to link and the edge
        // stays without a twin.
        if (twin == byTrimEdge.end())
            continue;
        // Set in both directions, so the link is mutual even if the kernel stores it on one side.
        kv.second->setTwin(twin->second);
        twin->second->setTwin(kv.second);
    }
    for (ShellFaceTesselation* f : m_faces)
        f->initLoops();
    // Changes the shell's own properties member, before compute() goes on to validate the loops.
    if (!m_isSurface)
        m_properties.setIsAdaptive(true);
}

// Call it once per object, since build() appends to m_faces. The result is true even for a shell
// without faces; rejected loops show through their isValid().
bool ShellTesselation::compute()
{
    build();
    const int n = m_faces.size();
    // Validation finishes for the whole shell before twin links are cut or corners joined, because
    // a loop's twin can lie in a face with a higher index.
    for (int i = 0; i < n; ++i) {
        m_faces[i]->setIndex(i);
        m_faces[i]->validateLoops(i, n);
    }
    // Points of loops that were given up on are no one's twins any more.
    for (ShellFaceTesselation* f : m_faces)
        for (int l = 0; l < f->getNumLoops(); ++l) {
            ShellBoundaryTesselation* loop = f->getLoop(l);
            if (loop->isValid())
                continue;
            for (int k = 0; k < loop->getNumEdges(); ++k) {
                ShellEdgeTesselation* e = loop->getEdge(k);
                if (!e->isValid())
                    continue;
                for (auto& p : e->getPoints())
                    p->setTwin(nullptr);
            }
        }
    stitchVertices();
    // The returned points are not used here. Asking after stitchVertices() means the loops answer
    // with their corners already averaged.
    for (ShellFaceTesselation* f : m_faces)
        for (int l = 0; l < f->getNumLoops(); ++l)
            f->getLoop(l)->getPoints();
    return true;
}

// Works in three passes over the valid loops: give each corner a cluster, unite the clusters that
// twins share, then average. Each pass has to cover the whole shell before the next starts, as
// twins cross from face to face.
void ShellTesselation::stitchVertices()
{
    for (ShellFaceTesselation* f : m_faces)
        for (int l = 0; l < f->getNumLoops(); ++l) {
            ShellBoundaryTesselation* loop = f->getLoop(l);
            if (!loop->isValid())
                continue;
            const int ne = loop->getNumEdges();
            for (int k = 0; k < ne; ++k)
                loop->getEdge(k)->getStartCluster().addStartEdge(loop->getEdge(k));
            for (int k = 0; k < ne; ++k) {
                ShellEdgeTesselation* e = loop->getEdge(k);
                // An edge has no end cluster of its own. It borrows the start cluster of the
                // following edge, so the edge arriving at a corner and the one leaving it share
                // one cluster.
                ShellVertexCluster* c = &loop->getEdge(loop->nextEdgeIndex(k))->getStartCluster();
                e->setEndCluster(c);
                c->addEndEdge(e);
            }
        }
    for (ShellFaceTesselation* f : m_faces)
        for (int l = 0; l < f->getNumLoops(); ++l) {
            ShellBoundaryTesselation* loop = f->getLoop(l);
            if (!loop->isValid())
                continue;
            for (int k = 0; k < loop->getNumEdges(); ++k) {
                ShellEdgeTesselation* e = loop->getEdge(k);
                ShellEdgeTesselation* t = e->getTwin();
                if (!e->isValid() || !t || !t->isValid() || !t->getLoop()->isValid())
                    continue;
                // With an edge from A to B and a twin running from B to A, the edge's start A is
                // the twin's end, so the end cluster is taken. Corner B is joined when the twin
                // itself is visited.
                ShellVertexCluster* other = e->reversedAgainstTwin() ? t->getEndCluster() : &t->getStartCluster();
                if (other)
                    e->getStartCluster().unite(other);
            }
        }
    for (ShellFaceTesselation* f : m_faces)
        for (int l = 0; l < f->getNumLoops(); ++l) {
            ShellBoundaryTesselation* loop = f->getLoop(l);
            if (!loop->isValid())
                continue;
            for (int k = 0; k < loop->getNumEdges(); ++k) {
                ShellEdgeTesselation* e = loop->getEdge(k);
                if (!e->isValid())
                    continue;
                // United clusters share a root, so the same root is averaged again for each edge
                // that touches it. Averaging before all unions were done would give a position
                // from part of the corner's points.
                e->getStartCluster().root()->average();
                if (e->getEndCluster())
                    e->getEndCluster()->root()->average();
            }
        }
}

ShellFaceWorkspace& ShellTesselation::getFaceWorkspace()
{
    // Released by the workspace's destructor, so callers must not delete it.
    if (!m_faceWorkspace.allocator)
        m_faceWorkspace.allocator = new SurfaceQuadAllocator(1000);
    return m_faceWorkspace;
}

namespace {

// The uv curve of te mapped onto the surface of te's face as a 3D spline
// over the curve's domain; null when that fails.
nux_spline* debugMappedCurve(nux_tedge* te)
{
    nux_face* f = te ? nux_face_of_te(te) : nullptr;
    nux_surface* srf = f ? static_cast<nux_surface*>(nux_srf_of_face(f)) : nullptr;
    double dom[2];
    // A surface was found only if te is not null, so te->pedge can be read once srf has been
    // tested.
    if (!srf || !te->pedge || nux_domain(te->pedge, dom) != 0)
        return nullptr;
    nux_spline* out = nullptr;
    // A negative result is a failure that may still leave a curve behind. It is deleted, so the
    // caller gets either a curve it must delete or null.
    if (rma_pushforward(te->pedge, srf, dom[0], nullptr, nullptr, dom[1], nullptr, nullptr, 0.01, 5, &out) < 0 &&
        out) {
        nux_delete(&out);
        out = nullptr;
    }
    return out;
}

void debugWriteObject(void* obj, FILE* fp)
{
    nux_box(obj);
    nux_write(obj, fp);
}

// The kernel face, then the mapped uv curve of every trimming edge with a 3D
// edge of its own or its twin's; the twinned ones also go, with their twin's
// mapped curve, to the twins file when neither was written before.
void debugWriteMappedCurves(nux_face* face, FILE* faceFile, FILE* twinFile)
{
    debugWriteObject(face, faceFile);
    // Holds both halves of a pair once it is written, so an edge whose twin lies in the same face
    // does not send the pair out twice.
    std::set<nux_tedge*> written;
    nux_boundary* b0 = face->ob;
    // Coming back to b0 is turned into null, so the loop ends for a circular list and for one that
    // ends in null.
    for (nux_boundary* b = b0; b; b = b->next == b0 ? nullptr : b->next) {
        nux_tedge* te0 = b->te0;
        for (nux_tedge* te = te0; te; te = te->next == te0 ? nullptr : te->next) {
            if (!te->edge && !(te->twin && te->twin->edge))
                continue;
            nux_spline* own = debugMappedCurve(te);
            if (!own)
                continue;
            debugWriteObject(own, faceFile);
            if (twinFile && te->twin && !written.count(te) && !written.count(te->twin)) {
                written.insert(te);
                written.insert(te->twin);
                debugWriteObject(own, twinFile);
                if (nux_spline* other = debugMappedCurve(te->twin)) {
                    debugWriteObject(other, twinFile);
                    nux_delete(&other);
                }
            }
            nux_delete(&own);
        }
    }
}

}  // namespace

// The files are opened one by one, and one that cannot be opened is skipped without stopping the
// rest. The folder must exist already, as fopen does not create it.
void ShellTesselation::writeDebugFiles() const
{
    const char* dir = std::getenv("KR_TESS_DEBUG_DIR");
    if (!dir || !*dir)
        return;
    const std::string base(dir);
    // The face index fills the pattern's one number: index 3 gives tess_boundary_3_2d.tt inside
    // the folder.
    auto path = [&](const char* pattern, int d) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, d);
        return base + "/" + name;
    };
    for (int d = 0; d < m_faces.size(); ++d) {
        ShellFaceTesselation* f = m_faces[d];
        if (FILE* fp = std::fopen(path("tess_boundary_%d_2d.tt", d).c_str(), "w")) {
            f->write(fp, true);
            std::fclose(fp);
        }
        if (FILE* fp = std::fopen(path("tess_boundary_%d_3d.tt", d).c_str(), "w")) {
            f->write(fp, false);
            std::fclose(fp);
        }
        if (FILE* fp = std::fopen(path("tess_boundary_%d_2d.ag", d).c_str(), "wb")) {
            f->writeKernelCurves(fp, true);
            std::fclose(fp);
        }
        if (FILE* fp = std::fopen(path("tess_face_%d_3d.ag", d).c_str(), "wb")) {
            if (nux_face* kf = f->getKernelFace()) {
                nux_box(kf);
                nux_write(kf, fp);
            }
            f->writeKernelCurves(fp, false);
            std::fclose(fp);
        }
        nux_face* kf = f->getKernelFace();
        if (!kf)
            continue;
        if (FILE* fp = std::fopen(path("tess_face_%d_2d.ag", d).c_str(), "wb")) {
            FILE* twins = std::fopen((base + "/tess_face_twins.ag").c_str(), "wb");
            debugWriteMappedCurves(kf, fp, twins);
            if (twins)
                std::fclose(twins);
            std::fclose(fp);
        }
    }
}

}  // namespace krTess
