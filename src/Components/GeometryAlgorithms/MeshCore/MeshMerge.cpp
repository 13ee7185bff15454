/*
 * Merges placed meshes into a destination and welds vertices that lie close together. Each mesh
 * becomes a pass, the destination first; one round over the passes chooses the vertices to keep,
 * and a second maps every old vertex number to a kept one. Only then are attributes gathered and
 * the destination's vertices replaced, since the destination is itself one of the meshes being
 * read. Triangles and the other index sequences are rewritten last through the maps. The passes
 * and the maps share one order, so index 0 means the destination in both.
 */
#include "MeshMerge.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "Base/OS/StopWatch.h"
#include "Base/Utility/Vector.h"
#include "GeometryAlgorithms/MeshTransform/MeshTransform.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/KDTree.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

// Good for one merge: the totals are taken at construction and describe the destination before it
// grows.
class MeshMergeImpl : public kr::ImplBase {
public:
    MeshMergeImpl(CompactMesh& destination, const kr::list<MeshPlacement>& sources, float tolerance);

    void merge(krUtil::Progress& progress);

private:
    // A mesh to read and how to place it; a null transform means its positions are used as they
    // are.
    struct Pass {
        const CompactMesh* mesh;
        const krLinear::AffineMatrixFlt* transform;
    };
    void mergeVertices(krUtil::Progress& progress);
    void mergeTriangles(int32_t firstTriangles);
    void moveAttributes();
    void reindexSequences(MeshModification& notice);
    void place(const Pass& pass, int32_t i, float out[3]) const;
    void box(const float p[3], float out[6]) const;
    void insertPass(const Pass& pass, int32_t meshIndex, krUtil::Progress& sub);
    void remapPass(const Pass& pass, krUtil::Progress& sub);

    CompactMesh& m_destination;
    const kr::list<MeshPlacement>* m_sources;
    float m_tolerance;
    // Vertices of the destination and all sources together, an upper bound on how many can be
    // kept.
    int32_t m_numVertices;
    int32_t m_numTriangles;
    // One owned array per pass, in pass order, from old vertex number to kept vertex number.
    // Filled by remapPass and freed at the end of merge.
    kr::vector<int32_t*> m_remaps;

    // The welded positions and, for each, the mesh and vertex it came from.
    kr::vector<Pass> m_passes;
    // Points to a local of mergeVertices, so it is usable only inside insertPass and remapPass.
    KDTree* m_tree = nullptr;
    // Three floats per kept vertex. The tree refers to vertices by their index in here, so entries
    // must not move once inserted.
    kr::vector<float> m_kept;
    kr::vector<int32_t> m_keptMesh;
    kr::vector<int32_t> m_keptVertex;
    int32_t m_numKept = 0;
};

// Every placement must have a mesh; it is dereferenced here without a test.
MeshMergeImpl::MeshMergeImpl(CompactMesh& destination, const kr::list<MeshPlacement>& sources, float tolerance)
    : m_destination(destination),
      m_sources(&sources),
      m_tolerance(tolerance),
      m_numVertices(destination.getNumVertices()),
      m_numTriangles(destination.getNumTriangles())
{
    for (const MeshPlacement& p : sources) {
        m_numVertices += p.mesh->getNumVertices();
        m_numTriangles += p.mesh->getNumTriangles();
    }
}

// Row vector times matrix, with the translation in m[9] to m[11]. A scale of 2 with an x
// translation of 10 takes (1, 0, 0) to (12, 0, 0).
void MeshMergeImpl::place(const Pass& pass, int32_t i, float out[3]) const
{
    const float* p = pass.mesh->getVerticesRaw() + 3 * i;
    if (!pass.transform) {
        std::copy(p, p + 3, out);
        return;
    }
    const float* m = *pass.transform;
    for (int j = 0; j < 3; ++j)
        out[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j] + m[9 + j];
}

// The search range around a position as three minima, then three maxima. With a tolerance of 0.5,
// x = 1 covers 0.5 to 1.5; two points 0.4 apart on every axis match although their distance is
// about 0.69.
void MeshMergeImpl::box(const float p[3], float out[6]) const
{
    for (int j = 0; j < 3; ++j) {
        out[j] = p[j] - m_tolerance;
        out[3 + j] = p[j] + m_tolerance;
    }
}

void MeshMergeImpl::insertPass(const Pass& pass, int32_t meshIndex, krUtil::Progress& sub)
{
    const int32_t n = pass.mesh->getNumVertices();
    // Interleaved rounds spread the representatives over the mesh.
    for (int32_t round = 0; round < 100; ++round) {
        // Each vertex is visited once over the hundred rounds: with 250 vertices round 0 takes 0,
        // 100 and 200, round 1 takes 1, 101 and 201.
        for (int32_t i = round; i < n; i += 100) {
            float p[3], b[6];
            place(pass, i, p);
            box(p, b);
            if (m_tree->search(m_kept.data(), b) >= 0)
                continue;
            // The position is stored before the insertion because the tree is given only the array
            // and the index.
            std::copy(p, p + 3, m_kept.data() + 3 * m_numKept);
            m_tree->insert(m_kept.data(), m_numKept);
            m_keptMesh[m_numKept] = meshIndex;
            m_keptVertex[m_numKept] = i;
            ++m_numKept;
        }
        sub.set(double(round + 1) / 100.0);
    }
}

// Runs after all insertions and repeats the same box search for every vertex, kept ones included.
// Where several kept vertices lie in the box, the tree's search decides which one is used.
void MeshMergeImpl::remapPass(const Pass& pass, krUtil::Progress& sub)
{
    const int32_t n = pass.mesh->getNumVertices();
    int32_t* remap = new int32_t[size_t(std::max(n, 1))];
    // Pushed even for a mesh without vertices, so that m_remaps[i] stays paired with m_passes[i].
    m_remaps.push_back(remap);
    const int32_t step = n / 100;
    for (int32_t k = 0; k < n; ++k) {
        float p[3], b[6];
        place(pass, k, p);
        box(p, b);
        const int found = m_tree->search(m_kept.data(), b);
        // The fallback keeps the entry from becoming a negative index.
        remap[k] = found >= 0 ? found : 0;
        // Below 100 vertices step is 0, so the size test has to come before the remainder.
        if (n >= 100 && (k + 1) % step == 0)
            sub.set(double(k + 1) / double(n));
    }
}

void MeshMergeImpl::mergeVertices(krUtil::Progress& progress)
{
    // Sized for the case where nothing is welded, so neither the tree nor the arrays need to grow;
    // the minimum of 1 covers empty input.
    KDTree tree(std::max(m_numVertices, 1));
    m_tree = &tree;
    m_kept.resize(size_t(3) * size_t(std::max(m_numVertices, 1)));
    m_keptMesh.resize(std::max(m_numVertices, 1));
    m_keptVertex.resize(std::max(m_numVertices, 1));
    m_numKept = 0;

    m_passes.clear();
    // The destination goes first, so its vertices are kept in preference to source vertices near
    // them.
    m_passes.push_back(Pass{&m_destination, nullptr});
    for (const MeshPlacement& p : *m_sources) {
        // A placement within tolerance of the identity is treated as none: positions are copied
        // exactly and normals are not turned. Otherwise the pass points at the matrix inside the
        // source list.
        const bool identity =
            krLinear::equivalent(p.transform, krLinear::AffineMatrixFlt::Identity, krLinear::epsilonTolFlt);
        m_passes.push_back(Pass{p.mesh, identity ? nullptr : &p.transform});
    }

    const double total = double(std::max(m_numVertices, 1));
    krUtil::Progress sub;
    krOS::StopWatch watch;
    watch.start();
    for (int32_t i = 0; i < m_passes.size(); ++i) {
        // Inserting takes three fifths of the progress and remapping two fifths, shared by vertex
        // count: a mesh with half the vertices gets 0.3 here and 0.2 in the second loop.
        progress.subPhase(double(m_passes[i].mesh->getNumVertices()) * 3.0 / (5.0 * total), sub);
        insertPass(m_passes[i], i, sub);
        debugChannel().print(i == 0 ? "    mergeVertices: inserted dest: %g s\n" : "    mergeVertices:  insert a src: %g s\n",
                             watch.clear());
        watch.start();
    }
    for (int32_t i = 0; i < m_passes.size(); ++i) {
        progress.subPhase(double(m_passes[i].mesh->getNumVertices()) * 2.0 / (5.0 * total), sub);
        remapPass(m_passes[i], sub);
        debugChannel().print(i == 0 ? "    mergeVertices:  remapped dest: %g s\n" : "    mergeVertices:  remapped a src: %g s\n",
                             watch.clear());
        watch.start();
    }
    m_tree = nullptr;

    // Must follow both loops, because it overwrites the destination positions that they read.
    moveAttributes();
}

// Collects every channel into temporary arrays in kept order before writing any of them, since the
// destination is also a source of values.
void MeshMergeImpl::moveAttributes()
{
    // Every channel any mesh has, by its first width; a mesh whose channel of
    // that name has another width counts as lacking it.
    struct Channel {
        krString::CString name;
        int32_t width;
        std::vector<float> values;
    };
    std::vector<Channel> channels;
    // The destination is the first pass, so where it has a channel its width is the one that
    // counts.
    for (const Pass& pass : m_passes) {
        for (int32_t a = 0; a < pass.mesh->getNumAttributes(); ++a) {
            const MeshAttributes* attr = pass.mesh->getAttributes(a);
            // Positions are already in m_kept, welded and placed.
            if (attr->getName() == "vertices")
                continue;
            bool known = false;
            for (const Channel& c : channels)
                known = known || c.name == attr->getName();
            if (!known)
                channels.push_back(Channel{attr->getName(), attr->getDimension(), {}});
        }
    }
    // Source normals are turned by their placement first.
    std::vector<std::vector<float>> turned(size_t(m_passes.size()));
    for (int32_t i = 0; i < m_passes.size(); ++i) {
        const Pass& pass = m_passes[i];
        if (pass.transform && pass.mesh->getNormalsRaw() && pass.mesh->getNumVertices() > 0) {
            turned[i].resize(size_t(3) * size_t(pass.mesh->getNumVertices()));
            std::memcpy(turned[i].data(), pass.mesh->getNormalsRaw(), sizeof(float) * turned[i].size());
            meshTransformNormals(turned[i].data(), pass.mesh->getNumVertices(), *pass.transform);
        }
    }
    for (Channel& ch : channels) {
        Channel* c = &ch;
        // The zero fill is what a kept vertex retains when its mesh lacks the channel.
        c->values.assign(size_t(c->width) * size_t(m_numKept), 0.0f);
        for (int32_t k = 0; k < m_numKept; ++k) {
            const int32_t m = m_keptMesh[k];
            const MeshAttributes* attr = m_passes[m].mesh->getAttributes(c->name);
            if (!attr || attr->getDimension() != c->width)
                continue;
            // turned[m] is empty for an unmoved mesh, whose normals are then read directly.
            const float* src = (c->name == "normals" && !turned[m].empty()) ? turned[m].data() : attr->asFloat();
            // With width 2, kept vertex 5 taken from vertex 7 copies floats 14 and 15 to places 10
            // and 11.
            std::copy_n(src + size_t(c->width) * size_t(m_keptVertex[k]), c->width,
                        c->values.data() + size_t(c->width) * size_t(k));
        }
    }
    // From here on the destination no longer holds its old vertices, so nothing may read through
    // the first pass's vertex numbers.
    m_destination.copyVertices(m_numKept, reinterpret_cast<const MeshVertex*>(m_kept.data()));
    for (Channel& ch : channels) {
        const Channel* c = &ch;
        MeshAttributes* dst = m_destination.getAttributes(c->name);
        if (!dst && m_numKept > 0)
            dst = m_destination.allocAttributes(c->name, c->width);
        if (dst && dst->getDimension() == c->width && m_numKept > 0)
            dst->copyArray(c->values.data());
    }
}

// The triangle array must already have its final size, with the old triangles in front. A source
// triangle (0, 1, 2) whose map begins 4, 9, 7 is appended as (4, 9, 7). Triangles whose corners
// were welded together are kept, so the count stays the sum taken at construction.
void MeshMergeImpl::mergeTriangles(int32_t firstTriangles)
{
    int32_t* tris = m_destination.getTrianglesRaw();
    const int32_t* remap = m_remaps[0];
    for (int32_t i = 0; i < 3 * firstTriangles; ++i)
        tris[i] = remap[tris[i]];
    int32_t at = 3 * firstTriangles;
    for (int32_t s = 1; s < m_passes.size(); ++s) {
        const CompactMesh& mesh = *m_passes[s].mesh;
        const int32_t* src = mesh.getTrianglesRaw();
        remap = m_remaps[s];
        for (int32_t i = 0; i < 3 * mesh.getNumTriangles(); ++i)
            tris[at++] = remap[src[i]];
    }
}

// Covers only sequences the destination already had; those of the sources are not appended.
void MeshMergeImpl::reindexSequences(MeshModification& notice)
{
    const int32_t* remap = m_remaps[0];
    // Rewrites in place, so each array may pass through once only: a second run would treat new
    // numbers as old ones.
    auto through = [remap](int32_t* p, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            p[i] = remap[p[i]];
    };
    through(m_destination.getTriStripPoints(), m_destination.getNumTriStripPoints());
    through(m_destination.getTriFanPoints(), m_destination.getNumTriFanPoints());
    through(m_destination.getLineStripPoints(), m_destination.getNumLineStripPoints());
    through(m_destination.getPolyPoints(), m_destination.getNumPolyPoints());
    // Lines are handled as a flat run of vertex numbers, two to a line.
    through(reinterpret_cast<int32_t*>(m_destination.getLines()), 2 * m_destination.getNumLines());
    notice.stripsAndFansModified();
    notice.lineStripsModified();
    notice.linesModified();
    notice.polysModified();
}

void MeshMergeImpl::merge(krUtil::Progress& progress)
{
    debugChannel().print("MeshMerge:  %d source meshes\n", m_sources->size());
    // Read before the resize below, as it marks where the source triangles begin.
    const int32_t firstTriangles = m_destination.getNumTriangles();
    krOS::StopWatch watch;
    watch.start();
    // Comes first because it builds the maps that the triangles and sequences are rewritten with.
    mergeVertices(progress);
    debugChannel().print("  mergeVertices: %f s\n", watch.clear());
    watch.start();
    m_destination.resizeTriangleArray(m_numTriangles);
    mergeTriangles(firstTriangles);
    MeshModification notice(&m_destination, MeshModification::eTopologyModified);
    reindexSequences(notice);
    debugChannel().print("  mergeTriangles: %f s\n", watch.clear());
    for (int32_t* r : m_remaps)
        delete[] r;
    m_remaps.clear();
    for (int32_t a = 0; a < m_destination.getNumAttributes(); ++a)
        notice.vertexAttribsModified(m_destination.getAttributes(a)->getName());
    // Sent once, at the end, when vertices, attributes and indices agree with each other again.
    m_destination.modified(notice);
}

MeshMerge::MeshMerge(CompactMesh& destination, const kr::list<MeshPlacement>& sources, float tolerance)
    : m_impl(new MeshMergeImpl(destination, sources, tolerance)), m_owned(true)
{
}

// Deletes the implementation only when this object owns it, which the constructor sets.
MeshMerge::~MeshMerge()
{
    if (m_owned)
        delete m_impl;
}

void MeshMerge::merge(krUtil::Progress& progress) { m_impl->merge(progress); }

}  // namespace krGeom
