/*
 * Measures how far each vertex of one mesh lies from the surface of a reference mesh, spread over
 * the thread pool. The constructor fixes the reference, its placement and one closest-point
 * search; each calculate call then stores its arguments and derived matrices in the implementation
 * object, where the worker threads read them. Each thread fills its own range of the output array.
 * Because these settings are shared members, calls on one object must not overlap.
 */
#include "GeometryAlgorithms/MeshCore/MeshDeviation.h"

#include <cfloat>
#include <cmath>

#include "Base/OS/StopWatch.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/ThreadPool.h"
#include "GeometryAlgorithms/MeshCore/MeshClosestPoint.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshCoord.h"

namespace krGeom {

class MeshDeviationImpl : public krUtil::ThreadedAlg, public kr::ImplBase {
public:
    MeshDeviationImpl(const CompactMesh& reference, const krLinear::AffineMatrix& placement, const Octree& octree,
                      const OctreeTris& tris)
        : m_r(placement), m_rInverse(placement.inverse()), m_normalMatrix(krLinear::AffineMatrix(1.0)),
          m_reference(reference), m_closest(reference, octree, tris)
    {
    }

    void calculate(const CompactMesh* measured, const krLinear::AffineMatrix& measuredPlacement, float* out,
                   bool selectedOnly, bool flip);
    void execute(int threadIndex, int numThreads) override;

private:
    const CompactMesh* m_measured = nullptr;
    krLinear::AffineMatrix m_m;
    krLinear::AffineMatrix m_r;
    krLinear::AffineMatrix m_rInverse;
    krLinear::AffineMatrix m_normalMatrix;
    const CompactMesh& m_reference;
    // Built once for the fixed reference; the threads search through
    // copies, which only read its tree.
    MeshClosestPoint m_closest;
    float* m_out = nullptr;
    bool m_selectedOnly = false;
    bool m_flip = false;
};

void MeshDeviationImpl::calculate(const CompactMesh* measured, const krLinear::AffineMatrix& measuredPlacement,
                                  float* out, bool selectedOnly, bool flip)
{
    krOS::StopWatch watch;
    watch.start();
    m_measured = measured;
    m_out = out;
    m_selectedOnly = selectedOnly;
    m_flip = flip;
    // Points are row vectors, so this takes a measured vertex to world coordinates first and from
    // there into the reference mesh's own, where the search runs.
    m_m = measuredPlacement * m_rInverse;
    bool ok = true;
    m_normalMatrix = measuredPlacement.normalMatrix(ok);
    // A null mesh, a null output or an empty mesh starts no threads and leaves out untouched.
    if (measured && out && measured->getNumVertices() > 0)
        krUtil::ThreadPool::get().execute(*this);
    debugChannel().print("   meshDeviation: %f s\n", watch.stop());
}

void MeshDeviationImpl::execute(int threadIndex, int numThreads)
{
    krOS::StopWatch watch;
    watch.start();
    const int32_t numVertices = m_measured->getNumVertices();
    const float* positions = m_measured->getVerticesRaw();
    const float* normals = m_measured->getNormalsRaw();
    const float* refVertices = m_reference.getVerticesRaw();
    const int32_t* refTriangles = m_reference.getTrianglesRaw();
    const BitVector* selection = nullptr;
    // An empty selection leaves the pointer null, so selectedOnly then measures every vertex.
    if (m_selectedOnly && m_measured->getSelectedVertices().size() > 0)
        selection = &m_measured->getSelectedVertices();
    const int32_t begin = getBeginIndex(threadIndex, numThreads, numVertices);
    const int32_t end = getEndIndex(threadIndex, numThreads, numVertices);
    MeshClosestPoint closest(m_closest);
    for (int32_t v = begin; v < end; ++v) {
        // Counting from the start of the share makes each thread check for cancellation at its
        // first vertex and every 200 after it. With a share of 1000, progress is reported as 0,
        // 0.2, 0.4, 0.6 and 0.8.
        const int32_t k = v - begin;
        if (k % 200 == 0) {
            if (cancelled(threadIndex))
                break;
            updateProgress(threadIndex, double(k) / double(end - begin));
        }
        if (selection && (v >= selection->size() || !selection->isBitSet(v))) {
            m_out[v] = FLT_MAX;
            continue;
        }
        const float* q = positions + 3 * size_t(v);
        const krLinear::Point p = krLinear::Point(double(q[0]), double(q[1]), double(q[2])) * m_m;
        MeshCoord coord;
        const double d = closest.compute(p, &coord);
        // Stands only when no triangle was found; otherwise the world distance replaces it, since
        // d is measured in reference coordinates.
        m_out[v] = float(d);
        if (coord.triangle < 0)
            continue;
        // Being a vector, the offset takes the rotation and scale of m_r but not its translation,
        // which gives a length in world units.
        const krLinear::Vector offset = (p - coord.evaluate(refVertices, refTriangles)) * m_r;
        float value = float(offset.length());
        if (normals) {
            const float* nf = normals + 3 * size_t(v);
            const krLinear::Vector n = krLinear::Vector(double(nf[0]), double(nf[1]), double(nf[2])) * m_normalMatrix;
            // A vertex 2 units out on its normal's side has a positive dot product and gets 2, one
            // on the other side -2; flip swaps them. Only the sign matters, so n need not have
            // unit length.
            if (krLinear::dot(n, offset) < 0.0)
                value = -value;
        }
        m_out[v] = m_flip ? -value : value;
    }
    debugChannel().print("   meshDeviation thread time: %d %f \n", threadIndex, watch.stop());
}

MeshDeviation::MeshDeviation(const CompactMesh& reference, const krLinear::AffineMatrix& placement,
                             const Octree& octree, const OctreeTris& tris, krUtil::Progress* progress)
    : m_impl(new MeshDeviationImpl(reference, placement, octree, tris)), m_owner(true)
{
    m_impl->setProgress(progress);
}

MeshDeviation::~MeshDeviation()
{
    if (m_owner)
        delete m_impl;
}

void MeshDeviation::calculate(const CompactMesh* measured, krLinear::AffineMatrix& measuredPlacement, float* out,
                              bool selectedOnly, bool flip)
{
    m_impl->calculate(measured, measuredPlacement, out, selectedOnly, flip);
}

}  // namespace krGeom
