/*
 * Turns a segment into a chain of pixels and hands each to a callback with its parameter along the
 * segment. scanLine stores the segment, rounds its ends to pixels and clamps them to the raster;
 * bresenhams then walks between those pixels in integers. The parameters are measured on the
 * stored, unclamped segment, which must therefore be set before the walk begins.
 */
#include "GeometryAlgorithms/Scan/LineScanConverter.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "Base/Linear/Intersect.h"

namespace krGeom {

// The offsets are computed from the scales, which works because the class declares the scales
// first. With width 5 and margin 0.5 the scale is 1/5 and column 2 samples (2 + 0.5) / 5 = 0.5.
LineScanConverter::LineScanConverter(int width, int height, float margin, PixelCallback callback, void* data)
    : m_lastCol(width - 1),
      m_lastRow(height - 1),
      m_xScale(1.0f / (2.0f * margin + float(width - 1))),
      m_yScale(1.0f / (2.0f * margin + float(height - 1))),
      m_xOffset(margin * m_xScale),
      m_yOffset(margin * m_yScale),
      m_line(krLinear::Point(0, 0, 0), krLinear::Vector(0, 0, 0)),
      m_callback(callback),
      m_data(data)
{
}

int LineScanConverter::scanLine(float x0, float y0, float x1, float y1)
{
    m_line = krLinear::ParamLine(krLinear::Point(x0, y0, 0.0), krLinear::Point(x1, y1, 0.0));
    const float w = float(m_lastCol), h = float(m_lastRow);
    int c0, c1, r0, r1;
    // Ends are rounded outwards along the direction of travel: with width 5, x from 0.3 to 0.6
    // gives 1.2 and 2.4, so columns 1 to 3, and the reverse gives 3 to 1.
    if (x0 < x1) {
        c0 = int(std::floor(x0 * w));
        c1 = int(std::ceil(x1 * w));
    } else {
        c0 = int(std::ceil(x0 * w));
        c1 = int(std::floor(x1 * w));
    }
    if (y0 < y1) {
        r0 = int(std::floor(y0 * h));
        r1 = int(std::ceil(y1 * h));
    } else {
        r0 = int(std::ceil(y0 * h));
        r1 = int(std::floor(y1 * h));
    }
    auto clampTo = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    return bresenhams(clampTo(c0, m_lastCol), clampTo(r0, m_lastRow), clampTo(c1, m_lastCol), clampTo(r1, m_lastRow));
}

int LineScanConverter::bresenhams(int col0, int row0, int col1, int row1)
{
    const bool steep = std::abs(row1 - row0) > std::abs(col1 - col0);
    int major0 = steep ? row0 : col0, minor0 = steep ? col0 : row0;
    int major1 = steep ? row1 : col1, minor1 = steep ? col1 : row1;
    bool reversed = false;
    if (major1 < major0) {
        std::swap(major0, major1);
        std::swap(minor0, minor1);
        reversed = true;
    }
    const int delta = major1 - major0;
    const int step = minor0 < minor1 ? 1 : -1;
    const int increment = 2 * std::abs(minor1 - minor0);
    const bool degenerate = m_line.direction.length2() == 0.0;
    int error = 0, minor = minor0, count = 0;
    for (int major = major0; major <= major1; ++major) {
        const int col = steep ? minor : major;
        const int row = steep ? major : minor;
        const krLinear::Point sample(col * m_xScale + m_xOffset, row * m_yScale + m_yOffset, 0.0);
        // A segment of no length has no direction to measure along: 0.
        const double t = degenerate ? 0.0 : krLinear::clamp(krLinear::projectParam(sample, m_line), 0.0, 1.0);
        // The stored segment is not swapped with the ends, so t counts from the segment's own
        // start even when reversed is true.
        m_callback(m_data, col, row, double(float(t)), reversed);
        ++count;
        error += increment;
        // From (0, 0) to (4, 2), delta and increment are both 4, giving rows 0, 1, 1, 2, 2. Equal
        // ends make delta 0 and report one pixel.
        if (error >= delta) {
            minor += step;
            error -= 2 * delta;
        }
    }
    return count;
}

}  // namespace krGeom
