// The transform warp tool's calls into the warp engine and the transform
// warp operator. The engine reads the tools through its own narrow views;
// these calls hand it views of the real tools for the length of each call.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "drawdeck_export.h"

namespace epIllustration {

struct Rect8f;
class Image;
class TransformContext;
class TransformWarpContext;
class TransformWarpOperator;
class WarpEngine;

// A new engine on the sample rectangle, its splines on that rectangle, in
// perspective mapping; one reference for the caller.
DRAWDECK_API WarpEngine* warpEngineCreate(const Rect8f& sample, const krLinear::Range2d& limit, bool limitEnabled);
DRAWDECK_API void warpEngineRelease(WarpEngine* engine);
// The operator's engine with one new reference for the caller.
DRAWDECK_API WarpEngine* warpOperatorEngine(TransformWarpOperator* op);
DRAWDECK_API bool warpEngineSampleRect(WarpEngine* engine, Rect8f& out);
DRAWDECK_API bool warpEngineSampleCenter(WarpEngine* engine, krLinear::Point2& out);
DRAWDECK_API bool warpEngineStartInteraction(WarpEngine* engine, TransformWarpContext* tool);
DRAWDECK_API bool warpEngineEndInteraction(WarpEngine* engine, TransformWarpContext* tool);
DRAWDECK_API bool warpEngineBias(WarpEngine* engine, krLinear::Point2& uv);
DRAWDECK_API bool warpEngineSetBias(WarpEngine* engine, const krLinear::Point2& uv);
// The points of spline 0 to 3, first to last.
DRAWDECK_API bool warpEngineSplinePoints(WarpEngine* engine, int spline, kr::vector<krLinear::Point2>& out);
DRAWDECK_API bool warpEngineSyncXformValues(WarpEngine* engine, TransformContext* transform);
DRAWDECK_API bool warpEngineUpdateSplines(WarpEngine* engine, TransformWarpContext* tool, int spline);
DRAWDECK_API bool warpEngineMappingMode(WarpEngine* engine, int32_t& mode);
DRAWDECK_API bool warpEngineSetMappingMode(WarpEngine* engine, int32_t mode);
DRAWDECK_API bool warpEngineSetGridLooseness(WarpEngine* engine, int looseness);
DRAWDECK_API bool warpEngineSetBoundLimit(WarpEngine* engine, const krLinear::Range2d& limit);
DRAWDECK_API bool warpEngineSetEnableBoundLimit(WarpEngine* engine, bool minimum, bool maximum);
DRAWDECK_API bool warpEngineBoundRectSizeValid(WarpEngine* engine, bool& valid);
DRAWDECK_API bool warpEnginePointFromUV(WarpEngine* engine, const krLinear::Point2& uv, krLinear::Point2& xy);

DRAWDECK_API bool warpOperatorInit(TransformWarpOperator* op);
DRAWDECK_API bool warpOperatorSetResampleQuality(TransformWarpOperator* op, int32_t quality);
DRAWDECK_API bool warpOperatorResampleQuality(TransformWarpOperator* op, int32_t& quality);
DRAWDECK_API bool warpOperatorBiasUVFromXY(TransformWarpOperator* op, const krLinear::Point2& xy, krLinear::Point2& uv);
DRAWDECK_API bool warpOperatorMarkEngineDirty(TransformWarpOperator* op);
// "RoleWarp_MaskInput", "RoleWarp_MaskFrisketInput" and the output
// "RoleWarp_MaskOutput"; a null image unwires its role.
DRAWDECK_API bool warpOperatorSetMaskImages(TransformWarpOperator* op, Image* mask, Image* frisket, Image* maskOut);
// Fires when the operator has computed a new output; null without one.
DRAWDECK_API krRTB::SignalVoid* warpOperatorImageChangedSignal(TransformWarpOperator* op);

}  // namespace epIllustration
