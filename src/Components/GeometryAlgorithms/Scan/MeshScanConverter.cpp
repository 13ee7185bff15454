/*
 * Finds the raster samples that a triangle covers and reports each with its barycentric weights.
 * scanTriangle sorts the corners into m_corners, clips the bounding rectangle to the raster and
 * calls scanRow for each remaining row. scanRow tests samples against the sorted edges but
 * computes weights from the corners in the caller's order, so the weights still belong to the
 * caller's B and C. Both callbacks are optional; the covered samples are counted either way.
 */
#include "GeometryAlgorithms/Scan/MeshScanConverter.h"

#include <cmath>
#include <utility>

#include "Base/Linear/Tolerance.h"

using krLinear::Point2Flt;

namespace krGeom {

MeshScanConverter::MeshScanConverter(int width, int height, float margin)
    : m_lastCol(width - 1),
      m_lastRow(height - 1),
      m_xScale(1.0f / (2.0f * margin + float(width - 1))),
      m_yScale(1.0f / (2.0f * margin + float(height - 1)))
{
    // Set in the body because the class declares the offsets before the scales; in the initialiser
    // list they would be computed from scales not yet set.
    m_xOffset = margin * m_xScale;
    m_yOffset = margin * m_yScale;
}

void MeshScanConverter::setPointSampleCB(SampleCallback callback, void* data)
{
    m_sampleCallback = callback;
    m_sampleData = data;
}

void MeshScanConverter::setTriangleCB(TriangleCallback callback, void* data)
{
    m_triangleCallback = callback;
    m_triangleData = data;
}

namespace {
// Orders by y and, at equal y, by x, so a horizontal edge also has a definite lower corner.
bool lower(const Point2Flt& a, const Point2Flt& b) { return a[1] < b[1] || (a[1] == b[1] && a[0] < b[0]); }
}  // namespace

int MeshScanConverter::scanTriangle(float x0, float y0, float x1, float y1, float x2, float y2)
{
    const Point2Flt a(x0, y0), b(x1, y1), c(x2, y2);
    Point2Flt s[3] = {a, b, c};
    if (lower(s[1], s[0]))
        std::swap(s[0], s[1]);
    // The third corner may belong below both others, so after it moves to the middle it is
    // compared with the first once more.
    if (lower(s[2], s[1])) {
        std::swap(s[1], s[2]);
        if (lower(s[1], s[0]))
            std::swap(s[0], s[1]);
    }
    for (int k = 0; k < 3; ++k)
        m_corners[k] = s[k];
    const float minX = std::fmin(x0, std::fmin(x1, x2)), maxX = std::fmax(x0, std::fmax(x1, x2));
    // After the sort s[0] holds the lowest y and s[2] the highest. A triangle that only touches
    // the border at exactly 0 or 1 goes on.
    if (s[0][1] > 1.0f || s[2][1] < 0.0f || minX > 1.0f || maxX < 0.0f)
        return 0;
    const float h = float(m_lastRow), w = float(m_lastCol);
    // The margin is left out here. It shifts a sample by at most margin steps inside the unit
    // square, and for a margin of 0.5 rounding outwards absorbs that.
    int firstRow = int(std::floor(s[0][1] * h)), lastRow = int(std::ceil(s[2][1] * h));
    int firstCol = int(std::floor(minX * w)), lastCol = int(std::ceil(maxX * w));
    if (firstRow < 0)
        firstRow = 0;
    if (firstCol < 0)
        firstCol = 0;
    if (lastRow > m_lastRow)
        lastRow = m_lastRow;
    if (lastCol > m_lastCol)
        lastCol = m_lastCol;
    // The size is that of the clipped rectangle, reported even if no sample in it turns out to be
    // covered; triangles rejected above are not announced.
    if (m_triangleCallback)
        m_triangleCallback(m_triangleData, lastCol - firstCol + 1, lastRow - firstRow + 1);
    int count = 0;
    for (int row = firstRow; row <= lastRow; ++row)
        count += scanRow(row, firstCol, lastCol, a, b, c);
    return count;
}

namespace {

// The weights isPointInTriangleDefinitive gives, with what depends only on
// the triangle worked out once: the same operations in the same order.
struct Weights {
    float ax, ay, ex, ey, fx, fy, d;
    int mode;  // 0 general, 1 e.x near zero, 2 degenerate

    // Prepares solving p = a + t * (b - a) + s * (c - a). d is twice the signed area, so a
    // triangle with very little area also counts as degenerate.
    Weights(const Point2Flt& a, const Point2Flt& b, const Point2Flt& c)
        : ax(a[0]), ay(a[1]), ex(b[0] - a[0]), ey(b[1] - a[1]), fx(c[0] - a[0]), fy(c[1] - a[1]), d(0.0f), mode(0)
    {
        const float eps = krLinear::epsilonTolFlt;
        if (std::fabs(ex) < eps) {
            mode = std::fabs(fx) < eps ? 2 : 1;
        } else {
            d = ex * fy - ey * fx;
            if (std::fabs(d) < eps)
                mode = 2;
        }
    }

    void at(const Point2Flt& p, float& weightB, float& weightC) const
    {
        const float wx = p[0] - ax, wy = p[1] - ay;
        float s, t;
        if (mode == 2) {
            // Without a usable solution all three corners share equally, A's weight also being
            // 1/3.
            s = t = 1.0f / 3.0f;
        } else if (mode == 1) {
            // With b straight above or below a, x depends on s alone, so s comes from x first and
            // t then from y.
            s = wx / fx;
            if (!(s >= 0.0f && s <= 1.0f)) {
                t = 0.0f;  // left as it was: the caller's zero
            } else if (std::fabs(ey) < krLinear::epsilonTolFlt) {
                s = t = 1.0f / 3.0f;
            } else {
                t = (wy - s * fy) / ey;
            }
        } else {
            // For a = (0, 0), b = (1, 0), c = (0, 1) and p = (0.25, 0.5), d is 1, s is 0.5 and t
            // is 0.25, which leaves 0.25 for A.
            s = (ex * wy - ey * wx) / d;
            t = (s >= 0.0f && s <= 1.0f) ? (wx - fx * s) / ex : 0.0f;
        }
        weightC = s;
        weightB = t;
    }
};

}  // namespace

// Relies on m_corners being filled by scanTriangle for the same triangle as a, b and c.
int MeshScanConverter::scanRow(int row, int firstCol, int lastCol, const Point2Flt& a, const Point2Flt& b,
                               const Point2Flt& c)
{
    const Point2Flt& p0 = m_corners[0];
    const Point2Flt& p1 = m_corners[1];
    const Point2Flt& p2 = m_corners[2];
    const float e0x = p1[0] - p0[0], e0y = p1[1] - p0[1];
    const float e1x = p2[0] - p1[0], e1y = p2[1] - p1[1];
    const float e2x = p0[0] - p2[0], e2y = p0[1] - p2[1];
    const Weights weights(a, b, c);
    const float y = float(row) * m_yScale + m_yOffset;
    int count = 0;
    for (int col = firstCol; col <= lastCol; ++col) {
        const Point2Flt p(float(col) * m_xScale + m_xOffset, y);
        const float e0 = e0x * (p[1] - p0[1]) - e0y * (p[0] - p0[0]);
        const float e1 = e1x * (p[1] - p1[1]) - e1y * (p[0] - p1[0]);
        const float e2 = e2x * (p[1] - p2[1]) - e2y * (p[0] - p2[0]);
        // Sorting can turn the triangle either way round, so equal signs are asked for and not
        // positive ones. Zero counts as positive: a sample exactly on an edge is covered only when
        // the inside of the sorted triangle gives positive values.
        const bool s0 = e0 >= 0.0f, s1 = e1 >= 0.0f, s2 = e2 >= 0.0f;
        if (s0 == s1 && s1 == s2) {
            float weightB = 0.0f, weightC = 0.0f;
            weights.at(p, weightB, weightC);
            if (m_sampleCallback)
                m_sampleCallback(m_sampleData, col, row, weightB, weightC);
            ++count;
        } else if (count > 0) {
            break;  // a triangle covers one run per row
        }
    }
    return count;
}

}  // namespace krGeom
