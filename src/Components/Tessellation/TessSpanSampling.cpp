/*
 * Spreads a fixed number of parameters over the intervals between boundaries, and stores sampled
 * points in a mesh as a line strip. The step helper may lower the count for a very short interval.
 */
#include "Tessellation/TessSpanSampling.h"

#include <cmath>

#include "Base/Linear/Tolerance.h"
#include "GeometryDefinitions/CompactMesh.h"

namespace krTess {

double tessCosOneDegree()
{
    static const double value = std::cos(krLinear::toRadians(1.0));
    return value;
}

// Needs end above start and a count of at least 2. With length 1e-5 and count 11 the step would be
// 1e-6, so e becomes 3, the step about 3.33e-6 and the count 4.
bool tessIntervalStep(double start, double end, double& step, int& count)
{
    if (std::fabs(start - end) < kTessMinParameterStep)
        return false;
    step = (end - start) / (count - 1);
    if (step < kTessMinParameterStep) {
        // Rounding down keeps the widened step from falling below the minimum.
        const int e = static_cast<int>((end - start) / kTessMinParameterStep);
        step = (end - start) / e;
        count = e + 1;
    }
    return true;
}

void tessMinimumSampleCount(int degree, int form, const kr::vector<double>& boundaries, int& count)
{
    // Two samples on a closed curve would both be its meeting point.
    if (boundaries.size() - 1 < 2 && count < 4 && (form != 0 || degree > 1))
        count = 4;
    else if (count < 2)
        count = 2;
}

void tessIntervalParameters(const kr::vector<double>& boundaries, int count, kr::vector<double>& out)
{
    out.clear();
    const int m = boundaries.size() - 1;
    if (m < 0)
        return;
    if (count > 1)
        out.reserve((count - 1) * m + 1);
    for (int i = 0; i < m; ++i) {
        const double b = boundaries[i];
        // Only the start is written, so a shared boundary appears once. Boundaries 0, 1, 2 with
        // count 3 give 0, 0.5, 1, 1.5, 2.
        out.append(b);
        if (count > 2) {
            // A copy, so one short interval does not lower the count for the next.
            int k = count;
            double step = 0.0;
            if (tessIntervalStep(b, boundaries[i + 1], step, k) && k >= 3) {
                double t = b;
                for (int j = 0; j < k - 2; ++j) {
                    t += step;
                    out.append(t);
                }
            }
        }
    }
    out.append(boundaries[m]);
}

bool tessAppendLineStrip(krGeom::CompactMesh& mesh, const kr::vector<krLinear::Point>& points,
                         const kr::vector<double>& params)
{
    const int n = points.size();
    const int v = mesh.getNumVertices();
    if (v + n > 0) {
        mesh.resizeVertexArray(v + n);
        mesh.allocUVArray();
    }
    // Fetched after the resize, which may move the arrays.
    krGeom::MeshVertex* verts = mesh.getVertices();
    krGeom::MeshUV* uvs = mesh.getUVs();
    for (int i = 0; i < n; ++i) {
        verts[v + i].set(float(points[i][0]), float(points[i][1]), float(points[i][2]));
        uvs[v + i].set(static_cast<float>(params[i]), 0.0f);
    }
    const int oldPoints = mesh.getNumLineStripPoints();
    const int oldStrips = mesh.getNumLineStrips();
    mesh.resizeLineStripArrays(oldPoints + n, oldStrips + 1);
    int32_t* indices = mesh.getLineStripPoints();
    // Indices are offset by the vertices already present: with 4 there, three points get 4, 5, 6.
    for (int i = 0; i < n; ++i)
        indices[oldPoints + i] = v + i;
    mesh.getLineStripLengths()[oldStrips] = n;
    return true;
}

}  // namespace krTess
