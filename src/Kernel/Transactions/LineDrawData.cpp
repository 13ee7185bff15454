/*
 * Turns lists of line segments into line meshes and cuts a segment into dashes for such a list.
 * Both createMesh overloads share one template for vertices and lines; the faded one then adds a
 * colour for each vertex.
 */
#include "Kernel/Transactions/LineDrawData.h"

#include <cmath>

namespace epKernel {

namespace {

template <class Line>
krGeom::CompactMesh* lineDrawMeshOf(const kr::vector<Line>& lines)
{
    const int32_t n = lines.size();
    if (n == 0)
        return nullptr;
    krGeom::CompactMesh* mesh = new krGeom::CompactMesh();
    mesh->resizeVertexArray(2 * n);
    mesh->resizeLineArray(n);
    krGeom::MeshVertex* v = mesh->getVertices();
    krGeom::MeshLine* l = mesh->getLines();
    for (int32_t i = 0; i < n; ++i) {
        v[2 * i] = lines[i].start;
        v[2 * i + 1] = lines[i].end;
        l[i][0] = 2 * i;
        l[i][1] = 2 * i + 1;
    }
    return mesh;
}

krLinear::PointFlt lineDrawPointAt(const krLinear::PointFlt& start, const float* v, float t)
{
    return krLinear::PointFlt(start[0] + t * v[0], start[1] + t * v[1], start[2] + t * v[2]);
}

}  // namespace

krGeom::CompactMesh* createMesh(const kr::vector<LineDrawData>& lines)
{
    return lineDrawMeshOf(lines);
}

krGeom::CompactMesh* createMesh(const kr::vector<FadedLineDrawData>& lines, const krGeom::MeshColour& colour)
{
    krGeom::CompactMesh* mesh = lineDrawMeshOf(lines);
    if (!mesh)
        return nullptr;
    mesh->allocColourArray();
    krGeom::MeshColour* c = mesh->getColours();
    for (int32_t i = 0; i < lines.size(); ++i) {
        c[2 * i] = colour;
        // The fade scales only the alpha, so a startFade of 0.5 halves it at that end.
        c[2 * i].a = colour.a * static_cast<float>(lines[i].startFade);
        c[2 * i + 1] = colour;
        c[2 * i + 1].a = colour.a * static_cast<float>(lines[i].endFade);
    }
    return mesh;
}

void constructDashedLine(kr::vector<FadedLineDrawData>& out, const krLinear::PointFlt& start, double startFade,
                         const krLinear::PointFlt& end, double endFade, float dashLength, float gapLength)
{
    const float v[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float period = dashLength + gapLength;
    int n = 0;
    float d = 1.0f, step = 1.0f;
    // Without a positive pattern to stretch, the whole segment is one dash
    // (a division by zero or an endless pattern otherwise).
    if (period > 0.0f) {
        // Length 10 with dash 2 and gap 1 gives n = 3 and a pattern of 11, which is shrunk to fit.
        // The four dashes start at 0, 3/11, 6/11 and 9/11 and are 2/11 long, so the last ends at
        // 1.
        n = static_cast<int>(length / period);
        const float filled = static_cast<float>(n) * period + dashLength;
        if (filled > 0.0f) {
            const float s = 1.0f / filled;
            d = dashLength * s;
            step = d + gapLength * s;
        } else {
            // Reached, for instance, with dash 0, gap 1 and length 0.5. d and step are still 1, so
            // one dash covers everything.
            n = 0;
        }
    }
    for (int i = 0; i <= n; ++i) {
        const float t0 = static_cast<float>(i) * step;
        const float t1 = t0 + d;
        // The fades use the same t as the points, so the dashes follow the fade of the undivided
        // segment.
        out.push_back(FadedLineDrawData(lineDrawPointAt(start, v, t0), (1.0 - t0) * startFade + t0 * endFade,
                                        lineDrawPointAt(start, v, t1), (1.0 - t1) * startFade + t1 * endFade));
    }
}

}  // namespace epKernel
