// Pixel bounds of curves and vector strokes, display polylines of curve
// geometry, and the curve segment of a selection item, for the vector
// layer and its stroke rasteriser.
#pragma once

#include <cstdint>

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Set.h"
#include "GeometryDefinitions/Polyline.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

struct nux_spline;

namespace epKernel {
class Entity;
class Group;
class SelectionItem;
}
namespace epDC {
class DCOperator;
}
namespace epCommonModel {
class CurveSegmentData;
class CurveSegmentSelectionSubItem;
class Geometry;
class NurbsCurve;
class Region;
}

namespace epVectorLayerUtility {

// A counted holder of a kernel spline, which it frees.
class DRAWDECK_API NUXShared : public kr::ReferenceCount {
public:
    explicit NUXShared(nux_spline* spline) : m_spline(spline) {}
    ~NUXShared() override;
    nux_spline* get() const { return m_spline; }

private:
    NUXShared(const NUXShared&) = delete;
    NUXShared& operator=(const NUXShared&) = delete;
    nux_spline* m_spline;
};

// What the rasteriser keeps of a stroke's curve between evaluations: what
// the curve's spline measured when it had this digest. The spline itself is
// the curve's, read where it is drawn: a copy and a kernel chain of a long
// stroke's spline would each take as much again as the curve.
struct DRAWDECK_API VectorStrokeCache {
    uint64_t digest = 0;
    double length = 0.0;
    ilTile bound;
};

// A digest of the spline's form, knots and control points, bit for bit.
DRAWDECK_API uint64_t splineDigest(const krNUX::nuxCompactSpline& spline);

// The spline's length at tol as the curve's own measure (its kernel form's
// spans) takes it, a span on a circle from its closed form.
DRAWDECK_API double splineLength(const krNUX::nuxCompactSpline& spline, double tol, int* unconverged = nullptr);
// Whether the chords between 65 points along the spline at even steps of
// its parameter, shorter than the curve, already reach length: a long
// curve is then known long enough without being measured whole.
DRAWDECK_API bool splineChordsReach(const krNUX::nuxCompactSpline& spline, double length);

DRAWDECK_API ilTile getCurveBound(nux_spline* spline);
// The bound a stroke along the curve covers: a level or upright curve,
// whose bound has no height or width and so overlaps nothing, gets the two
// pixels its line lies between.
DRAWDECK_API ilTile getStrokeBound(nux_spline* spline);
// The same of a spline as the kernel's form of it boxes it: its control
// points' box, without making that form.
DRAWDECK_API ilTile getStrokeBound(const krNUX::nuxCompactSpline& spline);
// Sampled between the parameters; an empty tile when t0 is not below t1.
DRAWDECK_API ilTile getCurveBound(nux_spline* spline, double t0, double t1);
DRAWDECK_API kr::Reference<krGeom::Polyline> createPolyline(const krGeom::Polyline2d& line);
DRAWDECK_API epCommonModel::CurveSegmentSelectionSubItem* getCurveSegment(epKernel::SelectionItem* item);
DRAWDECK_API epCommonModel::CurveSegmentData* getCurveSegmentData(epKernel::SelectionItem* item);
// The tiles the stamps first .. last of the stroke cover.
DRAWDECK_API ilTileManager getStrokeBound(epKernel::Entity* stroke, int first, int last,
                                          const VectorStrokeCache* cache);
DRAWDECK_API ilTileManager getStrokeBound(epKernel::Entity* stroke, const VectorStrokeCache* cache);
// The operator's outputs under "RoleVector_Output" go with it.
DRAWDECK_API void removeOperatorAndOutputs(epKernel::Group* layer, epDC::DCOperator* op);
// Display polylines of bounded curves (their tessellation) and 2D
// polylines; the size of the list afterwards.
DRAWDECK_API int getGeomPolys(const kr::vector<epCommonModel::Geometry*>& geometry,
                              kr::vector<kr::Reference<krGeom::Polyline>>& out);
// The base curves of the region's outer contour (its repair segments when
// it has any); false at the first segment without a NURBS base curve, the
// set keeping what was found before it.
DRAWDECK_API bool getRegionBoundaryCurves(epCommonModel::Region* region, kr::set<epCommonModel::NurbsCurve*>& curves);
// Adds to out the fill regions of the layer bounded only by curves of the
// set, each with its anchor point and, for gradients and textures when
// asked, its four warp curves and their curves' points.
DRAWDECK_API void getFillEntities(epKernel::Group* layer, const kr::set<epCommonModel::NurbsCurve*>& curves,
                                  kr::set<epCommonModel::Geometry*>& out, bool includeWarpCurves);
// Replaces the older rasterising operators of the layer by registering
// their strokes again; false for no layer or one holding both kinds.
DRAWDECK_API bool migrateFrom_RasterizeVectorOp_to_RasterizeVectorStrokesOp(epKernel::Group* layer);

}  // namespace epVectorLayerUtility

namespace epIllustration {

class LayerGroupItem;

class DRAWDECK_API GuideCurveUtil {
public:
    // Whether the item's guide curves are shown by the document's setting.
    static bool isGuideCurveVisible(LayerGroupItem* item);
};

}  // namespace epIllustration
