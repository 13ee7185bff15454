/*
 * Accumulates edge lengths along the rows and columns of a vertex grid, scales each run to 0..1
 * and uses the two tables to convert parameters to chord-length coordinates and back. Measuring
 * has to come first, since both conversions return at once while the tables are empty. The forward
 * conversion blends table entries at the corners of a cell. The inverse draws each cell as two
 * triangles in chord-length space, and the scan converter calls back for the raster points. That
 * callback finds its target and the current triangle in members, so an object can run only one
 * inversion at a time.
 */
#include "GeometryAlgorithms/MeshCore/ChordLength.h"

#include <algorithm>
#include <cmath>

#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/Scan/MeshScanConverter.h"
#include "GeometryDefinitions/GridMesh.h"

namespace krGeom {

const char* const ChordLengthParameterization::attrName = "ChordLengthUVs";

namespace {

float chordEdgeLength(const MeshVertex* v, int32_t a, int32_t b)
{
    const float dx = v[b].x - v[a].x;
    const float dy = v[b].y - v[a].y;
    const float dz = v[b].z - v[a].z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Cumulative lengths along count vertices, entry i at out[i]; normalised
// unless the run has (almost) no length.
void chordRun(const MeshVertex* v, int32_t count, int32_t firstVertex, int32_t vertexStep, float* out)
{
    if (count <= 0)
        return;
    out[0] = 0.0f;
    for (int32_t i = 1; i < count; ++i)
        out[i] = out[i - 1] + chordEdgeLength(v, firstVertex + (i - 1) * vertexStep, firstVertex + i * vertexStep);
    const float total = out[count - 1];
    // Vertices at distances 0, 1 and 4 become 0, 0.25 and 1. A run below the tolerance keeps its
    // raw sums, because dividing by such a total would blow up noise or divide by zero.
    if (std::fabs(total) >= krLinear::epsilonTolFlt && count >= 2) {
        const float scale = 1.0f / total;
        for (int32_t i = 1; i < count; ++i)
            out[i] *= scale;
    }
}

}  // namespace

void ChordLengthParameterization::measureChordLengths(const GridMesh& mesh, const krLinear::Range2d& range)
{
    m_nu = mesh.nu();
    m_nv = mesh.nv();
    m_uMin = float(range.min()[0]);
    m_vMin = float(range.min()[1]);
    m_uMax = float(range.max()[0]);
    m_vMax = float(range.max()[1]);
    // Negative sizes count as 0 before the conversion to size_t, where they would turn into huge
    // numbers.
    const size_t n = size_t(m_nu > 0 ? m_nu : 0) * size_t(m_nv > 0 ? m_nv : 0);
    m_rows.assign(n, 0.0f);
    m_columns.assign(n, 0.0f);
    const MeshVertex* v = mesh.getVertices();
    // With too few vertices the tables keep their size and stay all zero, so the conversions still
    // run and read zeros. They are empty only when the grid has no vertices by its dimensions.
    if (n == 0 || !v || mesh.getNumVertices() < int32_t(n))
        return;
    for (int32_t r = 0; r < m_nv; ++r)
        chordRun(v, m_nu, r * m_nu, 1, m_rows.data() + size_t(r) * size_t(m_nu));
    // Vertices of a column lie m_nu apart, but its lengths are stored side by side. In a grid with
    // m_nu = 3 and m_nv = 2, column 1 reads vertices 1 and 4 and fills entries 2 and 3.
    for (int32_t c = 0; c < m_nu; ++c)
        chordRun(v, m_nv, c, m_nu, m_columns.data() + size_t(c) * size_t(m_nv));
}

void ChordLengthParameterization::createChordLengthMapping(const MeshAttributes& in, MeshAttributes& out) const
{
    const MeshUV* src = in.asMeshUV();
    MeshUV* dst = out.asMeshUV();
    if (m_rows.empty() || !src || !dst || in.getNumElements() < 1)
        return;
    const int32_t count = std::min(in.getNumElements(), out.getNumElements());
    const float du = m_uMax - m_uMin;
    const float dv = m_vMax - m_vMin;
    // Fewer than two rows or columns have no cells to interpolate in.
    if (du == 0.0f || dv == 0.0f || m_nu < 2 || m_nv < 2) {
        for (int32_t i = 0; i < count; ++i)
            dst[i] = src[i];
        return;
    }
    const float stepU = du / float(m_nu - 1);
    const float stepV = dv / float(m_nv - 1);
    // One over the cell's area, which makes the four corner weights add up to 1.
    const float inv = 1.0f / (stepU * stepV);
    for (int32_t i = 0; i < count; ++i) {
        const float u = src[i].u;
        const float v = src[i].v;
        // One coordinate outside is enough to send both through the plain linear formula, without
        // the tables. For a range of 0..2, u = 3 gives 1.5.
        if (u < m_uMin || u > m_uMax || v < m_vMin || v > m_vMax) {
            dst[i].set((u - m_uMin) / du, (v - m_vMin) / dv);
            continue;
        }
        float su = u - m_uMin;
        float sv = v - m_vMin;
        int32_t w = int32_t(su / stepU);
        // The upper end of the range belongs to the last cell. With 3 columns over 0..2, u = 2
        // gives w = 2, and reading column w + 1 would leave the row. Moving to w = 1 with su = 2
        // puts the full weight on column 2.
        if (w >= m_nu - 1) {
            w = m_nu - 2;
            su = du;
        }
        int32_t k = int32_t(sv / stepV);
        if (k >= m_nv - 1) {
            k = m_nv - 2;
            sv = dv;
        }
        // Each weight is a full step on its own grid line and drops to 0 at the next one. With a
        // step of 1 and su = 1.25 in cell 1, wu1 is 0.25 and wu0 is 0.75.
        const float wu1 = stepU - std::fabs(su - stepU * float(w + 1));
        const float wu0 = stepU - std::fabs(su - stepU * float(w));
        const float wv1 = stepV - std::fabs(sv - stepV * float(k + 1));
        const float wv0 = stepV - std::fabs(sv - stepV * float(k));
        // The order of the weights must match the column and row lists below.
        const float weights[4] = {wu0 * wv0 * inv, wu0 * wv1 * inv, wu1 * wv0 * inv, wu1 * wv1 * inv};
        const int32_t cols[4] = {w, w, w + 1, w + 1};
        const int32_t rows[4] = {k, k + 1, k, k + 1};
        float outU = 0.0f;
        float outV = 0.0f;
        for (int j = 0; j < 4; ++j) {
            outU += weights[j] * m_rows[size_t(rows[j]) * size_t(m_nu) + size_t(cols[j])];
            outV += weights[j] * m_columns[size_t(cols[j]) * size_t(m_nv) + size_t(rows[j])];
        }
        dst[i].set(outU, outV);
    }
}

void ChordLengthParameterization::invertChordLengthMapping(int width, int height, float border, MeshAttributes& out)
{
    MeshFloat2* raster = out.asFloat2();
    // The raster size is multiplied in 64 bits, so a large width and height cannot overflow past
    // the check.
    if (m_rows.empty() || !raster || width < 1 || height < 1 ||
        int64_t(out.getNumElements()) < int64_t(width) * int64_t(height))
        return;
    m_out = raster->v;
    m_outWidth = width;
    MeshScanConverter scan(width, height, border);
    scan.setPointSampleCB(&ChordLengthParameterization::pointSamplerCB, this);
    const float stepU = m_nu > 1 ? (m_uMax - m_uMin) / float(m_nu - 1) : 0.0f;
    const float stepV = m_nv > 1 ? (m_vMax - m_vMin) / float(m_nv - 1) : 0.0f;
    // Gives a grid vertex twice: its chord-length position, which is drawn, and its surface
    // parameters, which are interpolated over the triangle.
    auto corner = [&](int32_t c, int32_t r, float* chord, float* param) {
        chord[0] = m_rows[size_t(r) * size_t(m_nu) + size_t(c)];
        chord[1] = m_columns[size_t(c) * size_t(m_nv) + size_t(r)];
        param[0] = m_uMin + stepU * float(c);
        param[1] = m_vMin + stepV * float(r);
    };
    for (int32_t r = 1; r < m_nv; ++r) {
        for (int32_t c = 1; c < m_nu; ++c) {
            // Both triangles share the diagonal from (c - 1, r) to (c, r - 1), so together they
            // cover the cell.
            const int32_t cells[2][3][2] = {{{c - 1, r - 1}, {c - 1, r}, {c, r - 1}}, {{c, r}, {c - 1, r}, {c, r - 1}}};
            for (const auto& tri : cells) {
                float chord[6];
                // m_corners has to be complete before the scan starts, because the callback reads
                // it while scanTriangle runs.
                for (int j = 0; j < 3; ++j)
                    corner(tri[j][0], tri[j][1], chord + 2 * j, m_corners + 2 * j);
                scan.scanTriangle(chord[0], chord[1], chord[2], chord[3], chord[4], chord[5]);
            }
        }
    }
    // The pointer belongs to the caller's attributes and must not outlive this call.
    m_out = nullptr;
    m_outWidth = 0;
}

void ChordLengthParameterization::pointSampler(int col, int row, float a, float b)
{
    const float a0 = 1.0f - a - b;
    // Each raster point takes two floats: column 2, row 1 at width 4 starts at float 12.
    float* p = m_out + 2 * (size_t(col) + size_t(row) * size_t(m_outWidth));
    p[0] = m_corners[0] * a0 + m_corners[2] * a + m_corners[4] * b;
    p[1] = m_corners[1] * a0 + m_corners[3] * a + m_corners[5] * b;
}

void ChordLengthParameterization::pointSamplerCB(void* self, int col, int row, float a, float b)
{
    static_cast<ChordLengthParameterization*>(self)->pointSampler(col, row, a, b);
}

void measureMaximumChordLengths(const GridMesh& mesh, float& maxRow, float& maxColumn)
{
    // Set before the checks, so a grid that cannot be measured reports 0. The sums below are real
    // lengths, not scaled to 0..1.
    maxRow = 0.0f;
    maxColumn = 0.0f;
    const int32_t nu = mesh.nu();
    const int32_t nv = mesh.nv();
    const MeshVertex* v = mesh.getVertices();
    if (!v || nu < 1 || nv < 1 || int64_t(mesh.getNumVertices()) < int64_t(nu) * int64_t(nv))
        return;
    for (int32_t r = 0; r < nv; ++r) {
        float sum = 0.0f;
        for (int32_t c = 1; c < nu; ++c)
            sum += chordEdgeLength(v, r * nu + c - 1, r * nu + c);
        maxRow = std::max(maxRow, sum);
    }
    for (int32_t c = 0; c < nu; ++c) {
        float sum = 0.0f;
        for (int32_t r = 1; r < nv; ++r)
            sum += chordEdgeLength(v, (r - 1) * nu + c, r * nu + c);
        maxColumn = std::max(maxColumn, sum);
    }
}

}  // namespace krGeom
