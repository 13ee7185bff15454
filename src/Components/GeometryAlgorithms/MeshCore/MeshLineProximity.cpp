/*
 * Finds the segments that pass nearer than r to a vertex without ending at it. Both forms walk the
 * octree leaves that meet a cube of half-width r around the vertex, stamp each listed segment so
 * that it is tested once per query, reject cheaply, and leave the rest to one shared distance
 * test. The first form stores the answers for all segment ends, which the strip comparison then
 * reads, so its compute comes first. The second prepares one sphere per segment in compute and
 * then answers single vertices, writing only to the caller's context.
 */
#include "GeometryAlgorithms/MeshCore/MeshLineProximity.h"

#include <algorithm>

#include "Base/Linear/Line.h"
#include "GeometryAlgorithms/Spatial/TreeIterators.h"
#include "GeometryDefinitions/BitVector.h"

namespace krGeom {

namespace {

// The nearer-than-r test shared by both forms after their quick rejection:
// ends in single precision, the segment itself in double; all strict.
bool lineProximityClose(const float* p, const float* a, const float* b, double r2)
{
    const krLinear::PointFlt pf(p), af(a), bf(b);
    const float rf2 = float(r2);
    // An end within r settles the answer without a projection. Otherwise the middle may still be
    // close: with p = (0, 1, 0), a = (-2, 0, 0), b = (2, 0, 0) and r = 1.5 both ends give 5, not
    // below 2.25, but the projection (0, 0, 0) gives 1.
    if (krLinear::distance2(pf, af) < rf2 || krLinear::distance2(pf, bf) < rf2)
        return true;
    const krLinear::Point pd{double(p[0]), double(p[1]), double(p[2])};
    const krLinear::ParamLine seg{krLinear::Point{double(a[0]), double(a[1]), double(a[2])},
                                  krLinear::Point{double(b[0]), double(b[1]), double(b[2])}};
    return krLinear::distance2(pd, seg.projectBounded(pd, 0.0, 1.0)) < r2;
}

// Starts a new query: raising the stamp makes every earlier mark stale without touching the array.
// Just before the counter would run out the marks are zeroed and it restarts at 1, so 0 never
// counts as seen.
void lineProximityAdvance(uint32_t& stamp, std::vector<uint32_t>& stamps)
{
    if (++stamp == 0xffffffffu) {
        std::fill(stamps.begin(), stamps.end(), 0u);
        stamp = 1;
    }
}

}  // namespace

MeshLineProximity::MeshLineProximity(const CompactMesh& mesh, const Octree& octree, const OctreeLines& lines)
    : m_mesh(mesh), m_octree(octree), m_lines(lines)
{
}

void MeshLineProximity::compute(double r)
{
    const int32_t numVerts = m_mesh.getNumVertices();
    const int32_t numSegs = m_mesh.getNumLines();
    const MeshLine* segs = m_mesh.getLines();
    const float* pos = m_mesh.getVerticesRaw();
    BitVector processed(numVerts);
    std::vector<uint32_t> stamps(size_t(numSegs > 0 ? numSegs : 0), 0u);
    uint32_t stamp = 1;
    std::vector<int32_t> pairs;  // (vertex, segment)
    const double r2 = r * r;
    const float half = float(r);
    OctreeBBoxIntersectIt leaves(m_octree);
    for (int32_t s = 0; s < numSegs; ++s) {
        for (int end = 0; end < 2; ++end) {
            const int32_t v = segs[s][end];
            // A vertex shared by consecutive segments is queried once; a second query would repeat
            // its pairs.
            if (v < 0 || v >= numVerts || processed.isBitSet(v))
                continue;
            processed.setBit(v);
            const float* p = pos + 3 * size_t(v);
            const BoundingBox cube(p, half);
            lineProximityAdvance(stamp, stamps);
            for (leaves.reset(cube); leaves.valid(); leaves.next()) {
                const int32_t leaf = leaves.get().getLeafNum();
                if (leaf < 0 || leaf >= m_lines.numVoxels())
                    continue;
                const int32_t n = m_lines.numLines(leaf);
                const int32_t* list = m_lines.firstLine(leaf);
                for (int32_t k = 0; k < n; ++k) {
                    const int32_t t = list[k];
                    if (stamps[size_t(t)] == stamp)
                        continue;
                    // Marked before any test, so a segment listed in several leaves is neither
                    // retested nor reported twice.
                    stamps[size_t(t)] = stamp;
                    const int32_t a = segs[t][0], b = segs[t][1];
                    if (a == v || b == v)
                        continue;
                    const float* pa = pos + 3 * size_t(a);
                    const float* pb = pos + 3 * size_t(b);
                    // With both ends beyond the same face of the cube, the whole segment is too.
                    // For a vertex at x = 0 and r = 1, ends at x = 1.5 and x = 2 are apart; ends
                    // at -2 and 2 are not and go on to the distance test.
                    bool apart = false;
                    for (int ax = 0; ax < 3 && !apart; ++ax)
                        apart = (pa[ax] < cube.min()[ax] && pb[ax] < cube.min()[ax]) ||
                                (pa[ax] > cube.max()[ax] && pb[ax] > cube.max()[ax]);
                    if (!apart && lineProximityClose(p, pa, pb, r2)) {
                        pairs.push_back(v);
                        pairs.push_back(t);
                    }
                }
            }
        }
    }
    // Each vertex's pairs are contiguous, so the stable fill keeps them in
    // the order found.
    m_result.assignFromPairs(numVerts, int32_t(pairs.size() / 2), pairs.data());
}

// One direction only: every vertex of strip b needs a stored close segment whose first vertex lies
// on strip a. It reads the lists made by compute, and an empty b passes.
bool MeshLineProximity::checkClose(int a, int b) const
{
    const int32_t numVerts = m_mesh.getNumVertices();
    const int32_t* lengths = m_mesh.getLineStripLengths();
    const int32_t* const* starts = m_mesh.getLineStripStarts();
    BitVector onA(numVerts);
    for (int32_t i = 0; i < lengths[a]; ++i)
        onA.setBit(starts[a][i]);
    const MeshLine* segs = m_mesh.getLines();
    for (int32_t i = 0; i < lengths[b]; ++i) {
        const int32_t v = starts[b][i];
        const int32_t n = numLines(v);
        const int* list = lineIndices(v);
        bool found = false;
        for (int32_t k = 0; k < n && !found; ++k)
            found = onA.isBitSet(segs[list[k]][0]) != 0;
        if (!found)
            return false;
    }
    return true;
}

// Both directions are needed, since a short strip can run beside a small part of a long one.
bool MeshLineProximity::checkLineStripsClose(int a, int b) const { return checkClose(a, b) && checkClose(b, a); }

// The result buffer holds one entry per segment, which is enough because the stamps let a query
// report each segment at most once.
MeshLineProximity2::Context::Context(int numSegments, const Octree& octree)
    : m_numSegments(numSegments), m_stamp(1), m_stamps(size_t(numSegments > 0 ? numSegments : 0), 0u),
      m_result(size_t(numSegments > 0 ? numSegments : 0)), m_boxes(new OctreeBBoxIntersectIt(octree))
{
}

// Defined here because the header only declares the iterator's type, and deleting it needs the
// full definition.
MeshLineProximity2::Context::~Context() { delete m_boxes; }

MeshLineProximity2::Alg::Alg(const CompactMesh& mesh, const Octree& octree, const OctreeLines& lines)
    : m_mesh(mesh), m_octree(octree), m_lines(lines), m_positions(mesh.getVerticesRaw()), m_segments(mesh.getLines()),
      m_numSegments(mesh.getNumLines()), m_r(0.0f), m_r2(0.0)
{
}

// Must run before any query, which reads both the spheres and the radius set here.
void MeshLineProximity2::Alg::compute(float r)
{
    m_spheres.resize(size_t(m_numSegments > 0 ? m_numSegments : 0));
    for (int32_t s = 0; s < m_numSegments; ++s) {
        const krLinear::PointFlt a(m_positions + 3 * size_t(m_segments[s][0]));
        const krLinear::PointFlt b(m_positions + 3 * size_t(m_segments[s][1]));
        Sphere& sphere = m_spheres[size_t(s)];
        for (int k = 0; k < 3; ++k)
            sphere.centre[k] = 0.5f * a[k] + 0.5f * b[k];
        // The whole length: room to spare around the segment.
        sphere.radius = krLinear::distance(a, b);
    }
    m_r = r;
    m_r2 = double(r) * double(r);
}

kr::Reference<MeshLineProximity2::Context> MeshLineProximity2::Alg::allocContext() const
{
    return kr::Reference<Context>(new Context(m_numSegments, m_octree));
}

int MeshLineProximity2::Alg::getCloseLines(Context& context, int vertex, const int** lines) const
{
    const float* p = m_positions + 3 * size_t(vertex);
    const BoundingBox cube(p, m_r);
    lineProximityAdvance(context.m_stamp, context.m_stamps);
    const uint32_t stamp = context.m_stamp;
    int count = 0;
    const krLinear::PointFlt pf(p);
    for (context.m_boxes->reset(cube); context.m_boxes->valid(); context.m_boxes->next()) {
        const int32_t leaf = context.m_boxes->get().getLeafNum();
        if (leaf < 0 || leaf >= m_lines.numVoxels())
            continue;
        const int32_t n = m_lines.numLines(leaf);
        const int32_t* list = m_lines.firstLine(leaf);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t s = list[k];
            if (context.m_stamps[size_t(s)] == stamp)
                continue;
            context.m_stamps[size_t(s)] = stamp;
            const int32_t a = m_segments[s][0], b = m_segments[s][1];
            if (a == vertex || b == vertex)
                continue;
            const Sphere& sphere = m_spheres[size_t(s)];
            const float reach = sphere.radius + m_r;
            // The sphere test only rejects. For a segment from x = 0 to 4 and r = 1, the centre is
            // 2 and the reach 5: a vertex at x = 8 gives 36 > 25 and is dropped, while one at x =
            // 6.5 passes and fails the exact test.
            if (krLinear::distance2(pf, krLinear::PointFlt(sphere.centre)) > reach * reach)
                continue;
            if (lineProximityClose(p, m_positions + 3 * size_t(a), m_positions + 3 * size_t(b), m_r2))
                context.m_result[size_t(count++)] = s;
        }
    }
    *lines = context.m_result.data();
    return count;
}

}  // namespace krGeom
