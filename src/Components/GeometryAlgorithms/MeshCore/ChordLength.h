// Chord-length coordinates of a grid mesh: per row and column the
// normalised length of the polyline through its vertices, and the mapping
// of surface parameters to those coordinates and back.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/Linear/Range.h"
#include "meshsmith_export.h"

namespace krGeom {

class GridMesh;
class MeshAttributes;

class MESHSMITH_API ChordLengthParameterization {
public:
    // The name of the vertex attribute that holds chord-length coordinates.
    static const char* const attrName;

    ChordLengthParameterization() = default;

    // Both tables for the grid, whose vertices were sampled evenly over the
    // parameter range. A row or column of no length stays unnormalised
    // (all 0).
    void measureChordLengths(const GridMesh& mesh, const krLinear::Range2d& range);
    // The (u, v) pairs of `in` as chord-length pairs in `out` (as many as
    // both hold): bilinear within the grid's cells, linear outside the
    // range. A range of no width, or a grid of fewer than two rows or
    // columns, copies the pairs. Nothing happens before a measurement,
    // without UV views or with `in` empty.
    void createChordLengthMapping(const MeshAttributes& in, MeshAttributes& out) const;
    // A width x height raster of (u, v) pairs for evenly spaced chord-length
    // coordinates, written into `out`'s two-float view (col + row * width);
    // raster points no cell covers keep their values. Nothing happens
    // before a measurement or when `out` is too small for the raster.
    void invertChordLengthMapping(int width, int height, float border, MeshAttributes& out);

private:
    void pointSampler(int col, int row, float a, float b);
    static void pointSamplerCB(void* self, int col, int row, float a, float b);

    int32_t m_nu = 0;
    int32_t m_nv = 0;
    float m_uMin = 0.0f;
    float m_uMax = 0.0f;
    float m_vMin = 0.0f;
    float m_vMax = 0.0f;
    // Entry r * nu + c: along row r from column 0 to column c.
    std::vector<float> m_rows;
    // Entry c * nv + r: along column c from row 0 to row r.
    std::vector<float> m_columns;
    // While inverting only.
    float* m_out = nullptr;
    int m_outWidth = 0;
    float m_corners[6] = {};
};

// The longest row and the longest column of the grid (0 for none).
MESHSMITH_API void measureMaximumChordLengths(const GridMesh& mesh, float& maxRow, float& maxColumn);

}  // namespace krGeom
