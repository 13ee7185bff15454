/*
 * Keeps the links between matching boundary samples mutual, and maintains a chunked index with (u,
 * v) boxes over a loop's list of samples. The group points at the caller's list, which must
 * outlive it, and remembers the end points of its chunks. After samples are inserted, it finds a
 * chunk's place again by searching the list for those points.
 */
#include "Tessellation/BoundaryUVPoint.h"

#include <cmath>

namespace krTess {

BoundaryUVPoint::BoundaryUVPoint(ShellEdgeTesselation* edge)
    : m_edge(edge),
      m_twin(nullptr),
      m_mate(nullptr),
      m_parameter(-99999.0),
      m_index(-1),
      m_onMeshEdge(false),
      m_pole(false),
      m_seam(false),
      m_imprint(false),
      m_refine(false),
      m_snapped(false)
{
}

BoundaryUVPoint::~BoundaryUVPoint()
{
    // A partner must not keep a link to a point that is gone.
    setTwin(nullptr);
    setMate(nullptr);
    m_vertexNormal = nullptr;
    m_vertexUV = nullptr;
    m_vertex = nullptr;
}

void BoundaryUVPoint::setTwin(BoundaryUVPoint* p)
{
    if (p == m_twin)
        return;
    if (m_twin && m_twin->m_twin == this)
        m_twin->m_twin = nullptr;
    m_twin = p;
    if (p) {
        // p may already be linked elsewhere, and that partner has to let go too. With A-B and C-D
        // linked, making C the twin of A leaves B and D without one.
        if (p->m_twin && p->m_twin != this && p->m_twin->m_twin == p)
            p->m_twin->m_twin = nullptr;
        p->m_twin = this;
    }
}

void BoundaryUVPoint::setMate(BoundaryUVPoint* p)
{
    if (p == m_mate)
        return;
    if (m_mate && m_mate->m_mate == this)
        m_mate->m_mate = nullptr;
    m_mate = p;
    if (p) {
        if (p->m_mate && p->m_mate != this && p->m_mate->m_mate == p)
            p->m_mate->m_mate = nullptr;
        p->m_mate = this;
    }
}

void BoundaryUVPoint::inheritFlags(const BoundaryUVPoint* a, const BoundaryUVPoint* b)
{
    if (a->m_pole && b->m_pole)
        m_pole = true;
    if (a->m_seam && b->m_seam)
        m_seam = true;
}

void BoundaryUVPoint::copyFlags(const BoundaryUVPoint* a)
{
    m_pole = a->m_pole;
    m_seam = a->m_seam;
}

void BoundaryUVPoint::snapToBox(const krLinear::Range2d& box, double tol)
{
    krLinear::Point2 uv = m_vertexUV->point();
    double u = uv[0];
    double v = uv[1];
    bool snapped = false;
    // The lower side is tried first and wins when both are within tol. In a box of 0 to 1 with tol
    // 0.01, (0.995, 0.4) moves to (1, 0.4).
    if (std::abs(u - box.min()[0]) < tol) {
        u = box.min()[0];
        snapped = true;
    } else if (std::abs(u - box.max()[0]) < tol) {
        u = box.max()[0];
        snapped = true;
    }
    if (std::abs(v - box.min()[1]) < tol) {
        v = box.min()[1];
        snapped = true;
    } else if (std::abs(v - box.max()[1]) < tol) {
        v = box.max()[1];
        snapped = true;
    }
    if (!snapped)
        return;
    m_vertexUV->setUV(krLinear::Point2(u, v));
    m_snapped = true;
}

// ---- BoundaryUVPointGroup ----

BoundaryUVPointGroup::BoundaryUVPointGroup(int chunkSize) : m_chunkSize(chunkSize), m_points(nullptr) {}

void BoundaryUVPointGroup::build(PointList& points)
{
    m_points = &points;
    m_chunks.clear();
    const int n = points.size();
    // A chunk of k points covers k - 1 segments.
    if (n < 2 || m_chunkSize < 2)
        return;
    // The last chunk may be shorter: 20 points with a chunk size of 8 give a step of 7 and the
    // chunks 0 to 7, 7 to 14 and 14 to 19.
    const int step = m_chunkSize - 1;
    int numChunks = (n - 1) / step;
    if ((n - 1) % step != 0)
        ++numChunks;
    m_chunks.reserve(numChunks);
    int start = 0;
    for (int c = 0; c < numChunks; ++c) {
        int end = start + step;
        if (end > n - 1)
            end = n - 1;
        Chunk chunk;
        chunk.first = start;
        chunk.last = end;
        chunk.firstPoint = points[start];
        chunk.lastPoint = points[end];
        m_chunks.append(chunk);
        start = end;
    }
    updateChunkBoxes();
}

int BoundaryUVPointGroup::resync(int chunk, bool start)
{
    Chunk& c = m_chunks[chunk];
    const PointList& points = *m_points;
    int& stored = start ? c.first : c.last;
    BoundaryUVPoint* const target = start ? c.firstPoint : c.lastPoint;
    int i = stored;
    // Searching forward is enough because insertions push points to higher indices. It also lets
    // the last chunk of a closed list find the closing entry and not the same point at index 0. If
    // the point is not found, the stored index stays.
    while (i < points.size() && points[i].get() != target)
        ++i;
    if (i >= points.size())
        return stored;
    const int d = i - stored;
    if (d == 0)
        return stored;
    stored = i;
    if (start)
        c.last += d;
    // Later chunks shift by the same amount. A point inserted inside chunk 0 to 7 makes its end 8
    // on the next query, and chunk 7 to 14 becomes 8 to 15.
    for (int k = chunk + 1; k < m_chunks.size(); ++k) {
        m_chunks[k].first = m_chunks[k - 1].last;
        m_chunks[k].last += d;
    }
    return i;
}

int BoundaryUVPointGroup::getChunkStart(int chunk) { return resync(chunk, true); }

int BoundaryUVPointGroup::getChunkEnd(int chunk) { return resync(chunk, false); }

void BoundaryUVPointGroup::updateChunkBox(int chunk)
{
    const int first = getChunkStart(chunk);
    const int last = getChunkEnd(chunk);
    const PointList& points = *m_points;
    krLinear::Range2d box;
    box.set(points[first]->getUV()[0], points[first]->getUV()[1]);
    // The last point is included although the next chunk starts with it, so that the box also
    // bounds the segment leading to it.
    for (int i = first + 1; i <= last && i < points.size(); ++i)
        box.include(points[i]->getUV()[0], points[i]->getUV()[1]);
    m_chunks[chunk].box = box;
}

void BoundaryUVPointGroup::updateChunkBoxes()
{
    for (int c = 0; c < m_chunks.size(); ++c)
        updateChunkBox(c);
}

}  // namespace krTess
