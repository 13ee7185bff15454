/*
 * Projects mesh vertices to two floats each, with the work shared among the threads of a pool.
 * meshOrthoProj allocates the result and runs one job. Each thread then fills its own stretch of
 * the array, so no locking is needed.
 */
#include "GeometryAlgorithms/MeshDisplay/MeshOrthoProj.h"

#include <algorithm>

#include "Base/Linear/Matrix.h"
#include "Base/OS/StopWatch.h"
#include "Base/Utility/ThreadPool.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

class MeshOrthoProj : public krUtil::ThreadedAlg {
public:
    MeshOrthoProj(const krLinear::AffineMatrixFlt& matrix, float* out, const float* in, int32_t count)
        : m_matrix(matrix), m_out(out), m_in(in), m_count(count)
    {
    }

    void execute(int threadIndex, int numThreads) override
    {
        // The first extra threads take one vertex more. Ten vertices on four threads give the
        // ranges 0-3, 3-6, 6-8 and 8-10, end excluded, with no gap or overlap.
        const int32_t share = m_count / numThreads;
        const int32_t extra = m_count % numThreads;
        const int32_t begin = threadIndex * share + std::min<int32_t>(threadIndex, extra);
        const int32_t end = begin + share + (threadIndex < extra ? 1 : 0);
        const float* m = m_matrix;  // rows of three: m[3 * row + column]
        for (int32_t i = begin; i < end; ++i) {
            const float* p = m_in + 3 * static_cast<size_t>(i);
            m_out[2 * static_cast<size_t>(i)] = m[0] * p[0] + m[3] * p[1] + m[6] * p[2] + m[9];
            m_out[2 * static_cast<size_t>(i) + 1] = m[1] * p[0] + m[4] * p[1] + m[7] * p[2] + m[10];
        }
    }

private:
    // Held by reference, so the matrix must live until the job has finished.
    const krLinear::AffineMatrixFlt& m_matrix;
    float* m_out;
    const float* m_in;
    int32_t m_count;
};

}  // namespace

float* meshOrthoProj(const CompactMesh& mesh, const krLinear::AffineMatrixFlt& matrix)
{
    krOS::StopWatch watch;
    watch.start();
    const int32_t n = mesh.getNumVertices();
    float* out = new float[2 * static_cast<size_t>(n)];
    if (n > 0) {
        // The job lives on the stack, so this relies on execute returning only when all shares are
        // done.
        MeshOrthoProj job(matrix, out, mesh.getVerticesRaw(), n);
        krUtil::ThreadPool::get().execute(job);
    }
    debugChannel().print("meshOrthoProj: vertices %d: %f s\n", n, watch.stop());
    return out;
}

}  // namespace krGeom
