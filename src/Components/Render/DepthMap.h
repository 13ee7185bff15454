// A software depth buffer: rasterises a mesh through a projection into a
// grid of float depths, to write depths, count visible samples or test
// whether any sample is visible, without a graphics device.
#pragma once

#include <cstdint>

#include "Base/Linear/ProjMatrix.h"
#include "Base/Linear/Range.h"
#include "GeometryAlgorithms/Clip/Clip.h"
#include "drawplane_export.h"

namespace krGeom {
class CompactMesh;
class MeshScanConverter;
class LineScanConverter;
}  // namespace krGeom

namespace krRen {

// MeshSelectVisible reads the buffer row by row, with the sample at (col, row) at index col + row
// * xSize(). For a map 1024 wide, column 3 of row 2 is at 2051.
class DRAWPLANE_API DepthMap {
public:
    // The counters start at zero. A caller that doesn't need them passes null to rasterize, as
    // MeshSelectVisible does.
    struct FragmentCount {
        int32_t frontVisible = 0;
        int32_t otherVisible = 0;
        int32_t all = 0;
    };
    // Tells a depth callback which triangle a sample came from. MeshSelectVisible uses triangle as
    // an index into its own table of per-triangle components, and treats a null info as belonging
    // to no component.
    struct SampleTriInfo {
        const krGeom::CompactMesh* mesh = nullptr;
        const int32_t* indices = nullptr;
        int32_t reserved = 0;
        int32_t triangle = 0;
    };
    struct SampleLineSegmentInfo {
        const krGeom::CompactMesh* mesh = nullptr;
        int32_t segment = 0;
    };
    using DepthCB = void (*)(void* data, int col, int row, float depth, const SampleTriInfo* info);
    using LineDepthCB = void (*)(void* data, int col, int row, float depth, const SampleLineSegmentInfo* info);
    using AlphaCB = bool (*)(void* data, float u, float v);

    // Throws std::invalid_argument unless both sizes are positive.
    DepthMap(int xSize, int ySize);
    // The class holds its buffer through a raw pointer, so a memberwise copy would leave two maps
    // sharing the same depths.
    DepthMap(const DepthMap&) = delete;
    DepthMap& operator=(const DepthMap&) = delete;
    virtual ~DepthMap();

    int xSize() const { return m_xSize; }
    int ySize() const { return m_ySize; }
    float* buffer() { return m_buffer; }
    const float* buffer() const { return m_buffer; }

    // A user that compares a second pass with the depths of a first must clear before the first
    // pass only. A clear in between would wipe the depths being compared against.
    void clear(float depth);
    // MeshSelectVisible needs writing on, because its callbacks compare each sample with the depth
    // stored in the buffer.
    void setWriting(bool on) { m_writing = on; }
    bool isWriting() const { return m_writing; }
    void setUnique(bool on) { m_unique = on; }
    void setUseFrontBias(bool on) { m_frontBias = on; }
    void setViewport(const krLinear::Range2d& range);
    void enablePolygonOffset(float units, float firstFactor, float secondFactor);
    void disablePolygonOffset();
    // The callback is a plain function pointer and can't carry an object, so data is where the
    // caller passes its own, such as a this pointer to be cast back. There is one callback field,
    // so one depth callback is held at a time.
    void setDepthCB(DepthCB callback, void* data, bool wantTriangleInfo);
    void setLineDepthCB(LineDepthCB callback, void* data, bool wantLineInfo);
    void setAlphaCB(AlphaCB callback, void* data);
    // Restricts triangle rasterising to the mesh's selected triangles.
    void setSelectedTrianglesOnly(bool on) { m_triangles.setSelectedTrianglesOnly(on); }

    // Returns the found flag.
    bool rasterize(const krLinear::ProjMatrix& projection, const krGeom::CompactMesh& mesh, FragmentCount* counts);

    // These callbacks are static with a void* data parameter so that they convert to plain
    // function pointers, which non-static member functions can't do.
    static void triangleCB(void* data, int cols, int rows);
    static bool clippedTriangleCB(void* data, const krLinear::HPoint& a, const krLinear::HPoint& b,
                                  const krLinear::HPoint& c);
    static void pointSamplerCB(void* data, int col, int row, float a, float b);
    static bool clippedLineCB(void* data, const krLinear::HPoint& a, const krLinear::HPoint& b);
    static void linePointSamplerCB(void* data, int col, int row, double t, bool reversed);

private:
    void updateTriangleCB();
    void toScreen(const krLinear::HPoint& p, float* out) const;
    void computeSlope();
    void sample(int col, int row, float z, bool triangle);
    bool keepGoing() const;

    // The selected-triangles setting is forwarded straight to this object and has no copy among
    // the map's own fields.
    krGeom::Clip::TriangleAlgorithm m_triangles;
    krGeom::Clip::LineAlgorithm m_lines;
    float* m_buffer;
    int32_t m_xSize;
    int32_t m_ySize;
    float m_xOrigin, m_yOrigin, m_xScale, m_yScale;
    float m_screen[3][3];
    float m_slope;
    SampleTriInfo* m_triInfo;
    bool m_writing, m_unique, m_found, m_frontBias, m_polygonOffset;
    float m_units, m_firstFactor, m_secondFactor;
    DepthCB m_depthCB;
    void* m_cbData;
    LineDepthCB m_lineDepthCB;
    SampleLineSegmentInfo* m_lineInfo;
    AlphaCB m_alphaCB;
    void* m_alphaData;
    krGeom::MeshScanConverter* m_meshScan;
    krGeom::LineScanConverter* m_lineScan;
    FragmentCount* m_counts;
    bool m_lineMode;
    const krGeom::CompactMesh* m_mesh;
};

}  // namespace krRen
