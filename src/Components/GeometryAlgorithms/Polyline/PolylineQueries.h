// Queries and edits on 3D polylines: segment boxes, decimation, overlap of
// two polylines, nearest points to rays and points, plane crossings and
// transforms. Result parameters are in the polyline's own parameterisation:
// the vertex parameters interpolated along the segment concerned.
#pragma once

#include "Base/Linear/Line.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/Polyline.h"
#include "meshsmith_export.h"

namespace krGeom {

// One box per segment, made on first use and not refreshed when the
// polyline changes (make or initialise the cache again).
class MESHSMITH_API PolylineBBoxCache {
public:
    PolylineBBoxCache();
    explicit PolylineBBoxCache(const Polyline& polyline);

    void initialize(const Polyline& polyline);
    const krLinear::Range3d& getSegmentBBox(int segment);

private:
    const Polyline* m_polyline;
    kr::vector<krLinear::Range3d> m_boxes;
};

// Removes vertices, cheapest first, while every input vertex stays within
// tolerance of the kept shape. The ends stay; fewer than three vertices
// are left alone.
MESHSMITH_API void decimate(Polyline& polyline, double tolerance);

// The longest stretch along which the two polylines run side by side within
// tolerance. Range ends closer than endTolerance to a domain end snap to it;
// length is measured along the second polyline; opposite tells that the
// second runs against the first. False when nothing overlaps.
MESHSMITH_API bool overlap(const Polyline& first, const Polyline& second, PolylineBBoxCache& secondBoxes,
                           double tolerance, double endTolerance, bool consistentDirection,
                           krLinear::Range1d& firstRange, krLinear::Range1d& secondRange, double& area,
                           double& maxDistance, double& length, bool& opposite);
MESHSMITH_API bool overlap(const Polyline& first, const Polyline& second, double tolerance, double endTolerance,
                           bool consistentDirection, krLinear::Range1d& firstRange, krLinear::Range1d& secondRange,
                           double& area, double& maxDistance, double& length, bool& opposite);

class MESHSMITH_API PolylineIntersectPt {
public:
    PolylineIntersectPt();
    explicit PolylineIntersectPt(const Polyline& polyline);

    void initialize(const Polyline& polyline);

    // The polyline point nearest to the ray's line; of equally near ones the
    // one nearest the ray's origin.
    bool intersect(const krLinear::ParamLine& ray, double& rayParam, double& polylineParam);
    // Only points in front of the ray's origin.
    bool intersect(const krLinear::ParamLine& ray, bool inFrontOnly, double& rayParam, double& polylineParam);
    // Only points whose foot on the ray lies inside the view volume of the
    // matrix.
    bool intersect(const krLinear::ParamLine& ray, const krLinear::ProjMatrix& viewMatrix, double& rayParam,
                   double& polylineParam);
    // The crossing with the plane nearest to the line (to the plane's own
    // point without a line).
    bool intersect(const krLinear::Plane& plane, double& polylineParam, krLinear::Point& point,
                   const krLinear::Line* line);

private:
    enum Filter { kNone, kInFront, kInView };
    bool nearestToRay(const krLinear::ParamLine& ray, Filter filter, double& rayParam, double& polylineParam);

    const Polyline* m_polyline;
    krLinear::ProjMatrix m_viewMatrix;
};

class MESHSMITH_API PolylineProjectPt {
public:
    PolylineProjectPt();
    explicit PolylineProjectPt(const Polyline& polyline);

    void initialize(const Polyline& polyline);

    // The parameter of the nearest polyline point; -1 (closest untouched,
    // distance 1e150) for fewer than two vertices.
    double project(const krLinear::Point& p, krLinear::Point& closest, double& distance);
    double project(const krLinear::Point& p, krLinear::Point& closest);
    double project(const krLinear::Point& p);

    // On a closed polyline, moves the one parameter of the pair that sits on
    // the seam to the seam end nearer the other one.
    bool adjust(double& paramA, double& paramB);

private:
    const Polyline* m_polyline;
};

// Every vertex point times m (row vectors); parameters stay.
MESHSMITH_API void polylineTransform(Polyline& polyline, const krLinear::AffineMatrix& m);

}  // namespace krGeom
