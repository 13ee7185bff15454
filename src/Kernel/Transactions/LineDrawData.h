// Line work collected by scene leaves (grid lines, plane edges, guides),
// plain or faded at each end, turned into one mesh of lines.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "docframe_export.h"

namespace epKernel {

struct DOCFRAME_API LineDrawData {
    LineDrawData() {}
    LineDrawData(const krLinear::PointFlt& s, const krLinear::PointFlt& e) : start(s), end(e) {}
    LineDrawData(const LineDrawData&) = default;
    LineDrawData& operator=(const LineDrawData&) = default;
    ~LineDrawData() {}

    krLinear::PointFlt start;
    krLinear::PointFlt end;
};

struct DOCFRAME_API FadedLineDrawData {
    FadedLineDrawData() {}
    FadedLineDrawData(const krLinear::PointFlt& s, double sFade, const krLinear::PointFlt& e, double eFade)
        : start(s), startFade(sFade), end(e), endFade(eFade)
    {
    }
    FadedLineDrawData(const FadedLineDrawData&) = default;
    FadedLineDrawData& operator=(const FadedLineDrawData&) = default;
    ~FadedLineDrawData() {}

    krLinear::PointFlt start;
    double startFade;
    krLinear::PointFlt end;
    double endFade;
};

}  // namespace epKernel

KR_DECLARE_RELOCATABLE(epKernel::LineDrawData);
KR_DECLARE_RELOCATABLE(epKernel::FadedLineDrawData);

namespace epKernel {

// New meshes owned by the caller; null for an empty list.
DOCFRAME_API krGeom::CompactMesh* createMesh(const kr::vector<LineDrawData>& lines);
DOCFRAME_API krGeom::CompactMesh* createMesh(const kr::vector<FadedLineDrawData>& lines,
                                             const krGeom::MeshColour& colour);
// Appends n + 1 dashes and n gaps stretched to fill the segment exactly.
DOCFRAME_API void constructDashedLine(kr::vector<FadedLineDrawData>& out, const krLinear::PointFlt& start,
                                      double startFade, const krLinear::PointFlt& end, double endFade,
                                      float dashLength, float gapLength);

}  // namespace epKernel
