// The transform warp tool's calls into the warp engine and the transform
// warp operator. The engine reads the tools through its own narrow views;
// these calls hand it views of the real tools for the length of each call.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Vector.h"

namespace epIllustration {

struct Rect8f;
class TransformContext;
class TransformWarpContext;
class TransformWarpOperator;
class WarpEngine;

// A new engine on the sample rectangle, its splines on that rectangle, in
// perspective mapping; one reference for the caller.
WarpEngine* warpEngineCreate(const Rect8f& sample, const krLinear::Range2d& limit, bool limitEnabled);
void warpEngineRelease(WarpEngine* engine);
// The operator's engine with one new reference for the caller.
WarpEngine* warpOperatorEngine(TransformWarpOperator* op);
bool warpEngineSampleRect(WarpEngine* engine, Rect8f& out);
bool warpEngineSampleCenter(WarpEngine* engine, krLinear::Point2& out);
bool warpEngineStartInteraction(WarpEngine* engine, TransformWarpContext* tool);
bool warpEngineEndInteraction(WarpEngine* engine, TransformWarpContext* tool);
bool warpEngineBias(WarpEngine* engine, krLinear::Point2& uv);
bool warpEngineSetBias(WarpEngine* engine, const krLinear::Point2& uv);
// The points of spline 0 to 3, first to last.
bool warpEngineSplinePoints(WarpEngine* engine, int spline, kr::vector<krLinear::Point2>& out);
bool warpEngineSyncXformValues(WarpEngine* engine, TransformContext* transform);
bool warpEngineUpdateSplines(WarpEngine* engine, TransformWarpContext* tool, int spline);
bool warpEngineMappingMode(WarpEngine* engine, int32_t& mode);
bool warpEngineSetMappingMode(WarpEngine* engine, int32_t mode);
bool warpEngineSetGridLooseness(WarpEngine* engine, int looseness);
bool warpEngineSetBoundLimit(WarpEngine* engine, const krLinear::Range2d& limit);
bool warpEngineSetEnableBoundLimit(WarpEngine* engine, bool minimum, bool maximum);
bool warpEngineBoundRectSizeValid(WarpEngine* engine, bool& valid);
bool warpEnginePointFromUV(WarpEngine* engine, const krLinear::Point2& uv, krLinear::Point2& xy);

bool warpOperatorInit(TransformWarpOperator* op);
bool warpOperatorSetResampleQuality(TransformWarpOperator* op, int32_t quality);
bool warpOperatorResampleQuality(TransformWarpOperator* op, int32_t& quality);
bool warpOperatorBiasUVFromXY(TransformWarpOperator* op, const krLinear::Point2& xy, krLinear::Point2& uv);
bool warpOperatorMarkEngineDirty(TransformWarpOperator* op);

}  // namespace epIllustration
