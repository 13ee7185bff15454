// Rasterises a segment given in normalised raster coordinates (the unit
// square covering the raster) into the pixels it crosses, by midpoint
// stepping, reporting each pixel with the parameter of its sample point
// along the segment.
#pragma once

#include "Base/Linear/Line.h"
#include "meshsmith_export.h"

namespace krGeom {

class MESHSMITH_API LineScanConverter {
public:
    // reversed: the pixels come from the segment's end towards its start.
    using PixelCallback = void (*)(void* data, int col, int row, double param, bool reversed);

    // Pixel (col, row) samples ((col + margin) / (2 margin + width - 1),
    // (row + margin) / (2 margin + height - 1)).
    LineScanConverter(int width, int height, float margin, PixelCallback callback, void* data);

    // The number of pixels reported; ends outside the square are clamped to
    // the border pixels.
    int scanLine(float x0, float y0, float x1, float y1);

private:
    int bresenhams(int col0, int row0, int col1, int row1);

    int m_lastCol;
    int m_lastRow;
    float m_xScale;
    float m_yScale;
    float m_xOffset;
    float m_yOffset;
    krLinear::ParamLine m_line;
    PixelCallback m_callback;
    void* m_data;
};

}  // namespace krGeom
