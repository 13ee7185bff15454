// Rasterises triangles given in normalised raster coordinates onto a grid of
// sample points and reports each covered sample with the barycentric
// weights of the triangle's corners B and C (A's is 1 minus both).
#pragma once

#include "Base/Linear/Point.h"
#include "meshsmith_export.h"

namespace krGeom {

class MESHSMITH_API MeshScanConverter {
public:
    using SampleCallback = void (*)(void* data, int col, int row, float weightB, float weightC);
    using TriangleCallback = void (*)(void* data, int cols, int rows);

    // Sample (col, row) lies at ((col + margin) / (2 margin + width - 1),
    // (row + margin) / (2 margin + height - 1)); margin 0.5 gives pixel
    // centres.
    MeshScanConverter(int width, int height, float margin);

    void setPointSampleCB(SampleCallback callback, void* data);
    // Told the size of the sample rectangle of each triangle before its
    // samples.
    void setTriangleCB(TriangleCallback callback, void* data);

    // The number of covered samples.
    int scanTriangle(float x0, float y0, float x1, float y1, float x2, float y2);

private:
    int scanRow(int row, int firstCol, int lastCol, const krLinear::Point2Flt& a, const krLinear::Point2Flt& b,
                const krLinear::Point2Flt& c);

    int m_lastCol;
    int m_lastRow;
    float m_xOffset;
    float m_yOffset;
    float m_xScale;
    float m_yScale;
    krLinear::Point2Flt m_corners[3];
    SampleCallback m_sampleCallback = nullptr;
    void* m_sampleData = nullptr;
    TriangleCallback m_triangleCallback = nullptr;
    void* m_triangleData = nullptr;
};

}  // namespace krGeom
