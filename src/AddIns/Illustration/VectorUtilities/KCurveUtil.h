// Splitting, clipping, cutting, copying and regularising KCurve strokes of
// vector layers. The operations work on the tessellation polyline of a
// KCurve operator; the layer's evaluation refits the curves afterwards.
// Split results: 1 everything inside, -1 everything outside, 0 both.
#pragma once

#include <cstdint>

#include "AddIns/Illustration/DocumentModel/LineSeg.h"
#include "Base/Linear/Matrix2.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "GeometryAlgorithms/Planar/PolygonTests.h"
#include "GeometryDefinitions/Polyline.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "drawdeck_export.h"

namespace epKernel {
class Entity;
class Group;
}
namespace epCommonModel {
class KCurveOperator;
class NurbsCurve;
class Point3d;
class Polyline2d;
class CurveSegmentData;
}
namespace krNUX {
class nuxCompactSpline;
}
namespace krLinear {
class PointFlt;
}

namespace epIllustration {

class VectorStrokeAttributeBase;
class WarpEngine;

using PointList = kr::vector<krLinear::Point2>;
using PieceList = kr::vector<PointList>;

class DRAWDECK_API KCurveUtil {
public:
    // ---- regularisation ----
    // Drops repeated end points and resamples to min points when there are
    // fewer, to max when there are more; the count added (negative when
    // points went).
    static int regularizePnts(PointList& points, int minCount, int maxCount);

    // ---- clipping and cutting ----
    static int rectClipPLine(const PointList& points, double minX, double minY, double maxX, double maxY,
                             PieceList& inside, PieceList& outside);
    static int clipGeom(epCommonModel::KCurveOperator* op, const kr::vector<LineSeg>& region, PieceList& inside,
                        PieceList& outside);
    static int clipGeom(epCommonModel::KCurveOperator* op, const ilTile& tile, PieceList& inside, PieceList& outside);
    // Removes the inside: the outside stays as curves.
    static int clip(epCommonModel::KCurveOperator* op, const kr::vector<LineSeg>& region, PieceList& inside,
                    kr::vector<epCommonModel::KCurveOperator*>& outside);
    static int clip(epCommonModel::KCurveOperator* op, const ilTile& tile, PieceList& inside,
                    kr::vector<epCommonModel::KCurveOperator*>& outside);
    // Keeps both sides as curves.
    static int cut(epCommonModel::KCurveOperator* op, const kr::vector<LineSeg>& region,
                   kr::vector<epCommonModel::KCurveOperator*>& inside,
                   kr::vector<epCommonModel::KCurveOperator*>& outside);
    static int cut(epCommonModel::KCurveOperator* op, const ilTile& tile,
                   kr::vector<epCommonModel::KCurveOperator*>& inside,
                   kr::vector<epCommonModel::KCurveOperator*>& outside);

    // ---- strokes and copies ----
    static VectorStrokeAttributeBase* getVectorStrokeAttribute(epCommonModel::NurbsCurve* curve,
                                                               epKernel::Group* group);
    static VectorStrokeAttributeBase* getVectorStrokeAttribute(epCommonModel::KCurveOperator* op,
                                                               epKernel::Group* group);
    // The attribute for a copy of the curve in the target group; null for a
    // curve without a stroke or with a guide stroke.
    static kr::Reference<VectorStrokeAttributeBase> createVectorStrokeAttribute(epCommonModel::NurbsCurve* curve,
                                                                                epKernel::Group* target);
    static kr::Reference<VectorStrokeAttributeBase> createVectorStrokeAttribute(epCommonModel::KCurveOperator* op,
                                                                                epKernel::Group* target);
    static kr::vector<epKernel::Entity*> createKCurveStroke(epCommonModel::KCurveOperator* op,
                                                            VectorStrokeAttributeBase* attribute, bool guide);
    static epCommonModel::KCurveOperator* createKCurveStroke(epKernel::Group* layer, const PointList& points,
                                                             VectorStrokeAttributeBase* attribute, bool guide);
    static epCommonModel::KCurveOperator* copyCurve(epCommonModel::KCurveOperator* op, epKernel::Group* target);
    static kr::vector<epKernel::Entity*> createRadialCurve(epCommonModel::KCurveOperator* op,
                                                           const krLinear::Point2& centre, double degrees,
                                                           epKernel::Group* target);
    static kr::vector<epKernel::Entity*> createBilateralCurve(epCommonModel::KCurveOperator* op,
                                                              const krLinear::Point2& centre, double degrees,
                                                              epKernel::Group* target);
    // Bottom, right, top, left: four guide curves of 32 points.
    static kr::vector<epCommonModel::KCurveOperator*> createBoundaryGuideCurves(epKernel::Group* layer, int width,
                                                                                int height);
    // The control points, vertices or points moved through the engine's
    // mapping; false without a curve, line or engine.
    static bool warp(epCommonModel::NurbsCurve* curve, WarpEngine* engine, krNUX::nuxCompactSpline& out);
    static bool warp(epCommonModel::Polyline2d* line, WarpEngine* engine, PointList& out);
    static bool warp(const kr::vector<epCommonModel::Point3d*>& points, WarpEngine* engine,
                     kr::vector<krLinear::PointFlt>& out);

    // Start and end always differ; all three are -1 when the line holds no
    // segment (fewer than two vertices, or a curve that cannot be evaluated).
    static void getSegPointIndices(const epCommonModel::Polyline2d* line, const epCommonModel::NurbsCurve* curve,
                                   double t0, double t1, double tolerance, int& start, int& middle, int& end);
    static void getSegPointIndices(const epCommonModel::CurveSegmentData& segment, epCommonModel::KCurveOperator* op,
                                   int& start, int& middle, int& end);
    static void splitAndReplace(kr::vector<const epCommonModel::CurveSegmentData*> segments,
                                kr::vector<epCommonModel::Polyline2d*> lines,
                                kr::vector<epCommonModel::KCurveOperator*>& out);
    static bool getBestTranform(const PointList& source, const PointList& target, krLinear::AffineMatrix2& out);

    // The point transforms of the radial and bilateral copies.
    static krLinear::Point2 radialPoint(const krLinear::Point2& p, const krLinear::Point2& centre, double degrees);
    static krLinear::Point2 bilateralPoint(const krLinear::Point2& p, const krLinear::Point2& centre,
                                           double degrees);

private:
    friend struct KCurveUtilTestAccess;

    static void regularizeSegments(PieceList& pieces);
    static bool isValidSegment(const PointList& piece, double length, double total);
    static void filterShortSegments(const PointList& points, PieceList& inside, PieceList& outside);
    static int classifyPoints(const PointList& points, const kr::vector<int>& sides, PieceList& inside,
                              PieceList& outside);
    static int sideType(const krLinear::Point2& p, double minX, double minY, double maxX, double maxY);
    static krGeom::ELineSegmentPolygonIntersection lineConvexIntc(const krLinear::Point2& a, const krLinear::Point2& b,
                                                                  const krGeom::Polyline2d& polygon,
                                                                  PointList& points);
    static void raterizeLine(const krLinear::Point2& a, const krLinear::Point2& b, int width, int height,
                             kr::vector<int>& cols, kr::vector<int>& rows);
    static int bisecFind(int row, const kr::vector<LineSeg>& region, int first, int last);
    static int pixelSide(int col, int row, const kr::vector<LineSeg>& region);
    static int cutPLine(const PointList& points, const kr::vector<LineSeg>& region, PieceList& inside,
                        PieceList& outside);
    static int cutPLine(const PointList& points, double minX, double minY, double maxX, double maxY,
                        PieceList& inside, PieceList& outside);
    static int cutGeom(epCommonModel::KCurveOperator* op, const kr::vector<LineSeg>& region, PieceList& inside,
                       kr::vector<epCommonModel::KCurveOperator*>& outside);
    static int cutGeom(epCommonModel::KCurveOperator* op, int x, int y, int width, int height, PieceList& inside,
                       kr::vector<epCommonModel::KCurveOperator*>& outside);
    static int cutGeomPieces(epCommonModel::KCurveOperator* op, int result, PieceList& inside, PieceList& outside,
                             kr::vector<epCommonModel::KCurveOperator*>& outsideOps);
    static int cutPieces(epCommonModel::KCurveOperator* op, int result, PieceList& inside, PieceList& outside,
                         kr::vector<epCommonModel::KCurveOperator*>& insideOps,
                         kr::vector<epCommonModel::KCurveOperator*>& outsideOps);
    static void giveStrokes(epCommonModel::KCurveOperator* source, epCommonModel::KCurveOperator* made);
    // A new operator through the points with the source's attribute and
    // guide flag; its strokes, and the operator when made is given.
    static kr::vector<epKernel::Entity*> copyWith(epCommonModel::KCurveOperator* op, const PointList& points,
                                                  epKernel::Group* target, epCommonModel::KCurveOperator** made);
    static epCommonModel::KCurveOperator* operatorOfSegment(const epCommonModel::CurveSegmentData* segment);
    static void splitGeom(const kr::vector<const epCommonModel::CurveSegmentData*>& segments, PieceList& pieces,
                          kr::vector<int>& indices);
    static bool getMaxCurveFrameIDs(const PointList& points, int& first, int& second);
};

}  // namespace epIllustration
