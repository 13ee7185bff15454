// The warp engine of warped fills: the grid inside the fill's boundaries
// continued outward by strips beyond each edge and patches beyond each
// corner until a cutoff rectangle is covered, so that a fill region wider
// than its boundary curves is textured everywhere.
#pragma once

#include <vector>

#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"

namespace epIllustration {

class DRAWDECK_API FillWarpEngine : public WarpEngine {
public:
    struct ExternalGridPoint {
        krLinear::Point2 xy{0, 0};
        krLinear::Point2 uv{0, 0};
    };
    struct ExternalGridStep {
        krLinear::Vector2 xy{0, 0};
        krLinear::Vector2 uv{0, 0};
    };
    using ExternalList = std::vector<ExternalGridPoint>;
    using ExternalGrid = std::vector<ExternalList>;

    // Outward walks stop at this index; a corner patch stops growing at
    // this many points, so that a far cutoff cannot exhaust memory.
    static constexpr int kMaxOutwardIndex = 1000;
    static constexpr size_t kMaxCornerPoints = size_t(1) << 18;

    FillWarpEngine();

    void setAllowInfiniteExternalGrid(bool allow) { m_allowInfiniteExternalGrid = allow; }
    bool getAllowInfiniteExternalGrid() const { return m_allowInfiniteExternalGrid; }
    void setCutoffBound(const ilTile& bound) { m_cutoffBound = bound; }
    const ilTile& getCutoffBound() const { return m_cutoffBound; }

    void generateGrid(const krNUX::nuxCompactSpline& s0, const krNUX::nuxCompactSpline& s1,
                      const krNUX::nuxCompactSpline& s2, const krNUX::nuxCompactSpline& s3, int nu, int nv) override;
    void doWarp(PolygonShader* shader) override;

    enum ESide { eLeft = 0, eRight = 1, eTop = 2, eBottom = 3 };
    enum ECorner { eTopLeft = 0, eTopRight = 1, eBottomLeft = 2, eBottomRight = 3 };
    const ExternalGrid& getEdgeGrid(ESide side) const { return m_edges[side]; }
    const ExternalGrid& getCornerGrid(ECorner corner) const { return m_corners[corner]; }

    // The shading triangles of a strip of adjacent lists: two per quad,
    // then a fan from the last common pair to the longer list's points.
    void appendEdgeTriangles(const ExternalGrid& lists, kr::vector<PolygonShader::CoordTriangle>& out) const;

protected:
    ~FillWarpEngine() override;

private:
    enum EExpansion { eDefault, eParallel, eConvergent, eDivergent };
    using Steps = std::vector<ExternalGridStep>;

    void generateExternalEdgeGrid();
    void generateExternalCornerGrid();
    void expandEdgeGrid(ExternalGrid& lists, Steps& steps);
    void expandPositions(ExternalGrid& lists, Steps& steps, EExpansion mode, const krLinear::Point2& X);
    void expandUVs(ExternalGrid& lists, Steps& steps, EExpansion mode, const krLinear::Point2& X) const;
    void expandCornerGrid(ExternalGrid& patch, const ExternalList& A0, const ExternalList& A1,
                          const ExternalList& B0, const ExternalList& B1) const;
    bool rayLeaves(const krLinear::Point2& p, const krLinear::Vector2& d) const;
    bool lineLeaves(const krLinear::Point2& a, const krLinear::Point2& b) const;

    bool m_allowInfiniteExternalGrid = true;
    ilTile m_cutoffBound{0, 0, 0, 0, 0, 1};
    ExternalGrid m_edges[4];
    ExternalGrid m_corners[4];
};

}  // namespace epIllustration
