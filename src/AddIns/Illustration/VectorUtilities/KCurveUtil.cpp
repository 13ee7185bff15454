/*
 * Cuts, copies, mirrors, warps, splits and aligns the tessellated polylines of KCurve operators,
 * and makes strokes for the new curves. A cut first sorts the points into inside and outside
 * pieces, then writes pieces back to operators, and last gives new operators strokes like the
 * source's. Its result is 1 for inside, -1 for outside and 0 for both. The operator passed in is
 * reused for one of the pieces, so it changes in place. Cutting by a region uses one static
 * scratch buffer, so two such cuts must not run at the same time.
 */
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorStrokeAccess.h"
#include "Base/Linear/Matrix.h"
#include "GeometryAlgorithms/Scan/LineScanConverter.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Group.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/StrokeGeometry.h"

using epCommonModel::KCurveOperator;
using epCommonModel::NurbsCurve;
using krLinear::Point2;

namespace epIllustration {

namespace {

// Distance at which two points count as one when lists are trimmed or joined.
constexpr double kSameTol = 1e-8;

bool same(const Point2& a, const Point2& b, double tol) { return std::hypot(a[0] - b[0], a[1] - b[1]) <= tol; }

double dist(const Point2& a, const Point2& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

PointList tessPoints(const KCurveOperator* op)
{
    // A null operator or one without a tessellation gives an empty list, which the cutting and
    // copying methods take as nothing to do.
    PointList v;
    if (op)
        if (const epCommonModel::Polyline2d* line = op->getTess())
            line->getVertices(v);
    return v;
}

// The bounding box of a list that is not empty.
void boxOf(const PointList& points, double& x0, double& y0, double& x1, double& y1)
{
    // Reads points[0] unconditionally, so callers test for an empty list first.
    x0 = x1 = points[0][0];
    y0 = y1 = points[0][1];
    for (const Point2& p : points) {
        x0 = std::min(x0, p[0]);
        y0 = std::min(y0, p[1]);
        x1 = std::max(x1, p[0]);
        y1 = std::max(y1, p[1]);
    }
}

// The segment rasteriser's scratch: process-wide, one caller at a time.
struct ScanScratch {
    // Filled by collectPixel during a scan and read by raterizeLine straight after it.
    kr::vector<int> cols, rows;
    bool reversed = false;
};

ScanScratch& scratch()
{
    static ScanScratch s;
    return s;
}

void collectPixel(void* data, int col, int row, double, bool reversed)
{
    // The converter passes back the pointer it was constructed with. The direction flag is
    // overwritten at each pixel, so the last value holds for the whole line.
    auto* s = static_cast<ScanScratch*>(data);
    s->cols.push_back(col);
    s->rows.push_back(row);
    s->reversed = reversed;
}

// Consecutive pieces of one class joined where they meet: a dropped piece
// between them leaves its ends, which the join bridges.
PointList joinPieces(const PieceList& pieces)
{
    PointList out;
    for (const PointList& piece : pieces)
        for (int i = 0; i < int(piece.size()); ++i) {
            // Only a piece's first point is compared with the end of the list so far; repeats
            // within a piece stay.
            if (i == 0 && !out.empty() && same(out.back(), piece[0], kSameTol))
                continue;
            out.push_back(piece[i]);
        }
    return out;
}

}  // namespace

// ---- regularisation --------------------------------------------------------------------

int KCurveUtil::regularizePnts(PointList& points, int minCount, int maxCount)
{
    // Returns the change in the number of points. A list of fewer than two points is left alone,
    // whatever minCount asks.
    const int before = points.size();
    if (before < 2)
        return 0;
    // Finds the first point that differs from points[0]; the copies before it are trimmed below.
    int first = -1;
    for (int i = 1; i < before; ++i)
        if (!same(points[i], points[0], kSameTol)) {
            first = i;
            break;
        }
    // All points coincide, so there is no length to resample along: the list becomes minCount
    // copies. Five equal points with minCount 32 return 27.
    if (first < 0) {
        const Point2 p = points[0];
        points.clear();
        for (int i = 0; i < minCount; ++i)
            points.push_back(p);
        return int(points.size()) - before;
    }
    // The same search from the back, for the last point that differs from the final one.
    int last = -1;
    for (int i = before - 2; i >= 0; --i)
        if (!same(points[i], points[before - 1], kSameTol)) {
            last = i;
            break;
        }
    // From the last copy of the first point to the first copy of the last.
    const int from = first - 1, to = std::max(last + 1, from + 1);
    // For A A A B C C, first and last are both 3, so from is 2 and to is 4, and A B C remains.
    PointList trimmed;
    for (int i = from; i <= to && i < before; ++i)
        trimmed.push_back(points[i]);
    const int n = trimmed.size();
    // The limits apply to the trimmed count, so a long list made mostly of repeated ends is not
    // resampled just for its length.
    if (n >= minCount && n <= maxCount) {
        points.swap(trimmed);
        return int(points.size()) - before;
    }
    PointList resampled;
    // Resamples towards the nearer limit: with 32 and 1024, a list of 5 asks for 32 points and one
    // of 2000 asks for 1024.
    TolvaneCM::ParamPolyline2D(trimmed, false).quasi(resampled, n < minCount ? minCount : maxCount);
    points.swap(resampled);
    return int(points.size()) - before;
}

void KCurveUtil::regularizeSegments(PieceList& pieces)
{
    // Pieces of fewer than two points are dropped, so a list can come back shorter or empty and
    // indices into it no longer hold.
    PieceList kept;
    for (PointList& piece : pieces) {
        if (piece.size() > 1)
            regularizePnts(piece, 32, 1024);
        if (piece.size() > 1)
            kept.push_back(piece);
    }
    pieces.swap(kept);
}

// ---- point-list level ------------------------------------------------------------------

bool KCurveUtil::isValidSegment(const PointList& piece, double length, double total)
{
    // One reason is enough to keep a piece: more than 3 points, a length of 3, or a twentieth of
    // the whole. With a total of 40, a 3-point piece of length 1.5 goes and one of length 2.5
    // stays.
    return piece.size() > 3 || length >= 3.0 || length >= 0.05 * total;
}

void KCurveUtil::filterShortSegments(const PointList& points, PieceList& inside, PieceList& outside)
{
    // The empty case is handled here, so that strokeLength is only asked about lists with points.
    auto lengthOf = [](const PointList& p) { return p.empty() ? 0.0 : TolvaneCM::strokeLength(p, 0, p.size()); };
    double totalIn = 0.0, totalOut = 0.0;
    kr::vector<double> inLen, outLen;
    for (const PointList& p : inside) {
        inLen.push_back(lengthOf(p));
        totalIn += inLen.back();
    }
    for (const PointList& p : outside) {
        outLen.push_back(lengthOf(p));
        totalOut += outLen.back();
    }
    // The total covers both classes and is taken before anything is removed, so filtering one list
    // does not shift the threshold for the other.
    const double total = totalIn + totalOut;
    auto filter = [&](PieceList& list, const kr::vector<double>& lengths) {
        PieceList kept;
        for (int i = 0; i < int(list.size()); ++i)
            if (isValidSegment(list[i], lengths[i], total))
                kept.push_back(list[i]);
        list.swap(kept);
    };
    filter(inside, inLen);
    filter(outside, outLen);
    // When every piece was too short, the whole point list goes to the class with the greater
    // length, inside on a tie, so the curve does not vanish.
    if (inside.empty() && outside.empty()) {
        if (totalOut <= totalIn)
            inside.push_back(points);
        else
            outside.push_back(points);
    }
}

int KCurveUtil::classifyPoints(const PointList& points, const kr::vector<int>& sides, PieceList& inside,
                               PieceList& outside)
{
    // sides runs parallel to points and must be at least as long: 1 inside, -1 outside, 0 on the
    // boundary.
    inside.clear();
    outside.clear();
    if (points.empty())
        return -1;
    // Leading boundary points take the side of the first point that has one, so a curve starting
    // on the boundary does not open with a piece of its own.
    int current = 0;
    for (int s : sides)
        if (s != 0) {
            current = s;
            break;
        }
    // Every point lies on the boundary; the curve counts as outside and stays whole.
    if (current == 0) {
        outside.push_back(points);
        return -1;
    }
    PointList piece{points[0]};
    auto close = [&](int cls) {
        (cls > 0 ? inside : outside).push_back(piece);
    };
    // A boundary point continues the current piece. Sides 1, 1, 0, -1, -1 for points P0 to P4 give
    // inside P0 P1 P2 and outside P2 P3 P4.
    for (int i = 1; i < int(points.size()); ++i) {
        const int side = sides[i];
        if (side == 0 || side == current) {
            piece.push_back(points[i]);
            continue;
        }
        close(current);
        piece.clear();
        // The new piece starts again at the previous point, so neighbouring pieces share it and no
        // gap opens at the cut.
        piece.push_back(points[i - 1]);
        piece.push_back(points[i]);
        current = side;
    }
    close(current);
    // The result is read after filtering: a curve whose only inside piece was too short reports
    // -1, not 0.
    filterShortSegments(points, inside, outside);
    if (inside.empty())
        return -1;
    if (outside.empty())
        return 1;
    return 0;
}

// ---- polyline level --------------------------------------------------------------------

int KCurveUtil::sideType(const Point2& p, double minX, double minY, double maxX, double maxY)
{
    // The comparisons are exact, so 0 is returned only for a point precisely on an edge or corner.
    if (p[0] > maxX || p[1] > maxY || p[0] < minX || p[1] < minY)
        return -1;
    if (p[0] > minX && p[0] < maxX && p[1] > minY && p[1] < maxY)
        return 1;
    return 0;
}

krGeom::ELineSegmentPolygonIntersection KCurveUtil::lineConvexIntc(const Point2& a, const Point2& b,
                                                                   const krGeom::Polyline2d& polygon,
                                                                   PointList& points)
{
    krGeom::ELineSegmentPolygonIntersection kind = krGeom::kSegmentPolygonUndetermined;
    kr::vector<double> params;
    // Cleared first, so that a caller can reuse one list for segment after segment.
    points.clear();
    krGeom::intersectLineSegmentWithPolygon(a, b, polygon, kind, points, params, 1e-9);
    return kind;
}

void KCurveUtil::raterizeLine(const Point2& a, const Point2& b, int width, int height, kr::vector<int>& cols,
                              kr::vector<int>& rows)
{
    // Expects coordinates relative to the raster's corner. Pixels are appended to cols and rows,
    // so a caller wanting one segment alone clears them first.
    ScanScratch& s = scratch();
    s.cols.clear();
    s.rows.clear();
    s.reversed = false;
    // The converter's pixel k samples k / (size - 1); a raster of one pixel
    // has only pixel 0.
    const double sx = width > 1 ? 1.0 / (width - 1) : 0.0;
    const double sy = height > 1 ? 1.0 / (height - 1) : 0.0;
    krGeom::LineScanConverter scan(width, height, 0.0f, &collectPixel, &s);
    // The converter takes coordinates as fractions of the raster: with width 11, sx is 0.1 and x =
    // 7 is passed as 0.7.
    scan.scanLine(float(a[0] * sx), float(a[1] * sy), float(b[0] * sx), float(b[1] * sy));
    const int n = s.cols.size();
    // The scan may have run from b to a. Reading it backwards then gives pixels in order from a to
    // b, on which cutPLine relies to find crossings along the curve.
    for (int k = 0; k < n; ++k) {
        const int i = s.reversed ? n - 1 - k : k;
        cols.push_back(s.cols[i]);
        rows.push_back(s.rows[i]);
    }
}

int KCurveUtil::bisecFind(int row, const kr::vector<LineSeg>& region, int first, int last)
{
    // Needs region sorted by y within first to last. Empty ranges are refused before any record is
    // read.
    if (region.empty() || first > last || row < region[first].y || row > region[last].y)
        return -1;
    int lo = first, hi = last;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (region[mid].y < row)
            lo = mid + 1;
        else if (region[mid].y > row)
            hi = mid - 1;
        else {
            // The bisection may land anywhere among the row's records, so it steps back to the
            // first. For rows 2, 4, 4, 4, 7 and row 4 it hits index 2 and returns 1.
            int k = mid;
            while (k > first && region[k - 1].y == row)
                --k;
            return k;
        }
    }
    return -1;
}

int KCurveUtil::pixelSide(int col, int row, const kr::vector<LineSeg>& region)
{
    // Returns 1 inside, -1 outside, 0 on a boundary pixel. Records must be sorted by y and then x,
    // since the walk below stops at the first x beyond col.
    const int start = bisecFind(row, region, 0, int(region.size()) - 1);
    if (start < 0 || col < region[start].x)
        return -1;
    int crossings = 0;
    for (int k = start; k < int(region.size()) && region[k].y == row && region[k].x <= col; ++k) {
        // A pixel that is itself a boundary record is neither side, however many crossings lie to
        // its left.
        if (region[k].x == col)
            return 0;
        // The two low bits of edgeFlags count separately, so a record with both set adds 2 and
        // leaves the parity alone. With records at x = 3 and x = 9 that have one bit each, column
        // 5 has one crossing and is inside, while column 12 has two and is outside.
        crossings += (region[k].edgeFlags & 1) + ((region[k].edgeFlags >> 1) & 1);
    }
    return crossings % 2 == 1 ? 1 : -1;
}

int KCurveUtil::cutPLine(const PointList& points, const kr::vector<LineSeg>& region, PieceList& inside,
                         PieceList& outside)
{
    // Walks the curve pixel by pixel, asks pixelSide for each, and adds a point wherever the side
    // changes; classifyPoints then makes the pieces.
    inside.clear();
    outside.clear();
    // No boundary at all: nothing is inside, and no record is read.
    if (region.empty() || points.empty()) {
        if (!points.empty())
            outside.push_back(points);
        regularizeSegments(outside);
        return -1;
    }
    double minX, minY, maxX, maxY;
    boxOf(points, minX, minY, maxX, maxY);
    // The raster spans the box, wherever it lies on the page.
    const int ox = int(std::floor(minX)), oy = int(std::floor(minY));
    // A box from x = 10.4 to 20.7 has ox = 10 and a width of 20 - 10 + 1 = 11 pixels.
    const int width = int(std::floor(maxX)) - ox + 1, height = int(std::floor(maxY)) - oy + 1;
    kr::vector<int> cols, rows;
    cols.reserve(1028);
    rows.reserve(1028);
    // out and sides grow together: sides[j] belongs to out[j], as classifyPoints needs.
    PointList out{points[0]};
    kr::vector<int> sides{0};
    int current = 0;
    bool crossed = false;
    const int n = points.size();
    for (int i = 1; i < n; ++i) {
        const Point2 a = points[i - 1], b = points[i];
        cols.clear();
        rows.clear();
        // Shifted by the box's corner for rasterising; ox and oy are added back before region,
        // which is in page pixels, is consulted.
        raterizeLine(Point2(a[0] - ox, a[1] - oy), Point2(b[0] - ox, b[1] - oy), width, height, cols, rows);
        // Only the first segment sets the starting side. Later segments carry current on, which is
        // why the loop below starts at pixel 1.
        if (!cols.empty() && i == 1) {
            current = pixelSide(cols[0] + ox, rows[0] + oy, region);
            sides[0] = current;
        }
        const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
        for (int k = 1; k < int(cols.size()); ++k) {
            const int side = pixelSide(cols[k] + ox, rows[k] + oy, region);
            // A step onto a boundary pixel also counts as a change. The point then gets side 0,
            // which classifyPoints keeps with the current piece.
            if (side != current) {
                crossed = true;
                // Starts halfway between the two pixels and is then projected onto the segment, so
                // the cut lies on the curve and not on the grid. For a segment from (0, 0.4) to
                // (10, 0.4) and pixels (4,0) and (5,0), (4.5, 0) gives t = 0.45 and becomes (4.5,
                // 0.4).
                Point2 m(0.5 * (cols[k] + cols[k - 1]) + ox, 0.5 * (rows[k] + rows[k - 1]) + oy);
                if (len2 > 0.0) {
                    const double t = ((m[0] - a[0]) * dx + (m[1] - a[1]) * dy) / len2;
                    m = Point2(a[0] + t * dx, a[1] + t * dy);
                }
                // A crossing that falls on the last point changes that point's side instead of
                // adding a second point there.
                if (dist(m, out.back()) < 0.001) {
                    sides.back() = side;
                } else {
                    out.push_back(m);
                    sides.push_back(side);
                }
            }
            current = side;
        }
        // Vertices less than about a pixel from the last kept point replace it instead of being
        // added. The final vertex is added anyway if out would otherwise hold a single point.
        if ((i == n - 1 && out.size() < 2) || dist(b, out.back()) >= 0.99999) {
            out.push_back(b);
            sides.push_back(current);
        } else {
            out.back() = b;
        }
    }
    // Wholly on one side: the polyline as it was, not thinned along the
    // raster's pixels (a curve the cut leaves alone must keep its shape).
    if (!crossed && current != 0) {
        (current > 0 ? inside : outside).push_back(points);
        regularizeSegments(inside);
        regularizeSegments(outside);
        return current > 0 ? 1 : -1;
    }
    // Also reached without a crossing when each pixel was on the boundary; classifyPoints then
    // puts the curve outside.
    const int result = classifyPoints(out, sides, inside, outside);
    regularizeSegments(inside);
    regularizeSegments(outside);
    return result;
}

int KCurveUtil::rectClipPLine(const PointList& points, double minX, double minY, double maxX, double maxY,
                              PieceList& inside, PieceList& outside)
{
    // Adds the points where each segment meets the rectangle, gives every point a side and leaves
    // the grouping to classifyPoints. The pieces are not regularised here; cutPLine does that.
    inside.clear();
    outside.clear();
    if (points.empty())
        return -1;
    // The first corner is repeated to close the outline.
    const Point2 corners[5] = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}, {minX, minY}};
    krGeom::Polyline2d rect;
    rect.initializeArcLength(5, corners);
    PointList out{points[0]};
    PointList hits;
    for (int i = 1; i < int(points.size()); ++i) {
        lineConvexIntc(points[i - 1], points[i], rect, hits);
        // Puts the hits in walking order, nearest to the last point first; reversed, the curve
        // would run back on itself.
        if (hits.size() >= 2 && dist(hits.front(), out.back()) > dist(hits.back(), out.back()))
            std::swap(hits.front(), hits.back());
        // Points within 1e-6 of the last are skipped, so a vertex lying on an edge is not added
        // both as a hit and as itself.
        auto add = [&](const Point2& p) {
            if (dist(p, out.back()) > 1e-6)
                out.push_back(p);
        };
        if (!hits.empty())
            add(hits.front());
        if (hits.size() >= 2)
            add(hits.back());
        add(points[i]);
    }
    kr::vector<int> sides;
    for (const Point2& p : out)
        sides.push_back(sideType(p, minX, minY, maxX, maxY));
    // Two boundary points in a row do not tell where the stretch between them runs, so its
    // midpoint decides. Crossing 0 to 10 from (-5,5) to (15,5) gives sides -1, 0, 0, -1. The
    // midpoint (5,5) turns the third into 1, and the stretch from (0,5) to (10,5) becomes an
    // inside piece.
    for (int i = 0; i + 1 < int(out.size()); ++i)
        if (sides[i] == 0 && sides[i + 1] == 0) {
            const Point2 m(0.5 * (out[i][0] + out[i + 1][0]), 0.5 * (out[i][1] + out[i + 1][1]));
            sides[i + 1] = sideType(m, minX, minY, maxX, maxY);
        }
    return classifyPoints(out, sides, inside, outside);
}

int KCurveUtil::cutPLine(const PointList& points, double minX, double minY, double maxX, double maxY,
                         PieceList& inside, PieceList& outside)
{
    inside.clear();
    outside.clear();
    if (points.empty())
        return -1;
    // The box tests settle the plain cases without any clipping.
    double bx0, by0, bx1, by1;
    boxOf(points, bx0, by0, bx1, by1);
    // Boxes that merely touch count as apart.
    if (maxX <= bx0 || maxY <= by0 || minX >= bx1 || minY >= by1) {
        outside.push_back(points);
        return -1;
    }
    // Edges may touch here. In both shortcuts the points are passed on unchanged and not
    // regularised, so that cutPieces can recognise an uncut curve.
    if (minX <= bx0 && minY <= by0 && maxX >= bx1 && maxY >= by1) {
        inside.push_back(points);
        return 1;
    }
    const int result = rectClipPLine(points, minX, minY, maxX, maxY, inside, outside);
    regularizeSegments(inside);
    regularizeSegments(outside);
    return result;
}

// ---- geometry level --------------------------------------------------------------------

int KCurveUtil::clipGeom(KCurveOperator* op, const kr::vector<LineSeg>& region, PieceList& inside, PieceList& outside)
{
    // Reads only the tessellation; op is not changed at this level.
    return cutPLine(tessPoints(op), region, inside, outside);
}

int KCurveUtil::clipGeom(KCurveOperator* op, const ilTile& tile, PieceList& inside, PieceList& outside)
{
    // Converted to double before adding, so the far edge cannot overflow int. A tile at 100 of
    // width 50 spans 100 to 150.
    return cutPLine(tessPoints(op), tile.x, tile.y, double(tile.x) + tile.nx, double(tile.y) + tile.ny, inside,
                    outside);
}

int KCurveUtil::cutGeomPieces(KCurveOperator* op, int result, PieceList& inside, PieceList& outside,
                              kr::vector<KCurveOperator*>& outsideOps)
{
    // Only the outside is written back to operators; inside stays a list of points for the caller.
    // For results 1 and -1 op is left as it was.
    outsideOps.clear();
    if (result == 1)
        return 1;
    if (result == -1) {
        outsideOps.push_back(op);
        return -1;
    }
    // op takes the first outside piece, and each further piece becomes a new operator in the same
    // group. A piece whose operator cannot be made is left out.
    if (!outside.empty()) {
        op->updateTessAndPins(outside[0]);
        outsideOps.push_back(op);
        for (int i = 1; i < int(outside.size()); ++i) {
            kr::Reference<KCurveOperator> made = KCurveOperator::create(outside[i], op->getMembership(), 6);
            if (!made.isNull())
                outsideOps.push_back(made.get());
        }
    }
    // The pieces decide the final result, not the earlier code: if nothing is left outside, the
    // curve counts as inside.
    if (outsideOps.empty())
        return 1;
    return inside.empty() ? -1 : 0;
}

int KCurveUtil::cutGeom(KCurveOperator* op, const kr::vector<LineSeg>& region, PieceList& inside,
                        kr::vector<KCurveOperator*>& outside)
{
    PieceList outPieces;
    const int result = clipGeom(op, region, inside, outPieces);
    return cutGeomPieces(op, result, inside, outPieces, outside);
}

int KCurveUtil::cutGeom(KCurveOperator* op, int x, int y, int width, int height, PieceList& inside,
                        kr::vector<KCurveOperator*>& outside)
{
    PieceList outPieces;
    const int result = clipGeom(op, ilTile(x, y, width, height), inside, outPieces);
    return cutGeomPieces(op, result, inside, outPieces, outside);
}

// ---- stroke level ----------------------------------------------------------------------

void KCurveUtil::giveStrokes(KCurveOperator* source, KCurveOperator* made)
{
    // Each call makes its own copy of the source's attribute, so the new curve can be restyled
    // alone. For a guide the attribute is null and only the flag carries over.
    kr::Reference<VectorStrokeAttributeBase> attribute = createVectorStrokeAttribute(source, source->getMembership());
    epKernel::Entity* stroke = KCurveContextUtil::getVectorStroke(source);
    createKCurveStroke(made, attribute.get(), stroke ? strokes::isGuide(stroke) : false);
}

int KCurveUtil::clip(KCurveOperator* op, const kr::vector<LineSeg>& region, PieceList& inside,
                     kr::vector<KCurveOperator*>& outside)
{
    // The inside is cut away: afterwards it exists only as points in inside.
    const int result = cutGeom(op, region, inside, outside);
    // Nothing is left outside, so the operator's curves are deleted. They are gathered into a list
    // first, because deleting changes the graph being read.
    if (result == 1) {
        kr::vector<NurbsCurve*> curves;
        op->getNurbsCurves(curves);
        for (NurbsCurve* c : curves)
            epDC::DCGroup::deepEntityDelete(c);
        return result;
    }
    // op already has its strokes; only the operators made by the cut need them.
    for (KCurveOperator* o : outside)
        if (o != op)
            giveStrokes(op, o);
    return result;
}

int KCurveUtil::clip(KCurveOperator* op, const ilTile& tile, PieceList& inside, kr::vector<KCurveOperator*>& outside)
{
    // On a result of 1 this overload leaves op and its curves in place, and outside is empty.
    const int result = cutGeom(op, tile.x, tile.y, tile.nx, tile.ny, inside, outside);
    for (KCurveOperator* o : outside)
        if (o != op)
            giveStrokes(op, o);
    return result;
}

int KCurveUtil::cutPieces(KCurveOperator* op, int result, PieceList& inside, PieceList& outside,
                          kr::vector<KCurveOperator*>& insideOps, kr::vector<KCurveOperator*>& outsideOps)
{
    // Unlike cutGeomPieces, this makes operators of the inside pieces too, so both parts of the
    // curve live on as curves.
    insideOps.clear();
    outsideOps.clear();
    epKernel::Group* group = op->getMembership();
    // New operators join op's group and take strokes from op, so op has to keep its own strokes
    // until the last piece is made.
    auto made = [&](const PointList& points, kr::vector<KCurveOperator*>& into) {
        kr::Reference<KCurveOperator> o = KCurveOperator::create(points, group, 6);
        if (!o.isNull()) {
            into.push_back(o.get());
            giveStrokes(op, o.get());
        }
    };
    // Several pieces of one class keep all of the curve: they are joined.
    auto reshape = [&](PieceList& pieces) {
        // The curve whole on one side, its points unchanged: written back,
        // they would be fitted again, to another curve.
        if (pieces.size() == 1 && pieces[0] == tessPoints(op))
            return;
        // One class can hold several pieces when filterShortSegments dropped those between them.
        // Only a joined list is regularised again, as joining can exceed 1024 points.
        PointList joined = pieces.size() > 1 ? joinPieces(pieces) : pieces[0];
        if (pieces.size() > 1)
            regularizePnts(joined, 32, 1024);
        op->updateTessAndPins(joined);
    };
    // The curve lies on one side only, so op stays the only operator and just changes its shape if
    // need be.
    if (result == 1 && !inside.empty()) {
        reshape(inside);
        insideOps.push_back(op);
    } else if (result == -1 && !outside.empty()) {
        reshape(outside);
        outsideOps.push_back(op);
    } else if (result == 0) {
        // The curve really is divided: op becomes the first outside piece, and all other pieces
        // get new operators.
        op->updateTessAndPins(outside[0]);
        outsideOps.push_back(op);
        for (int i = 1; i < int(outside.size()); ++i)
            made(outside[i], outsideOps);
        for (const PointList& piece : inside)
            made(piece, insideOps);
    }
    return result;
}

int KCurveUtil::cut(KCurveOperator* op, const kr::vector<LineSeg>& region, kr::vector<KCurveOperator*>& inside,
                    kr::vector<KCurveOperator*>& outside)
{
    PieceList in, out;
    const int result = clipGeom(op, region, in, out);
    return cutPieces(op, result, in, out, inside, outside);
}

int KCurveUtil::cut(KCurveOperator* op, const ilTile& tile, kr::vector<KCurveOperator*>& inside,
                    kr::vector<KCurveOperator*>& outside)
{
    PieceList in, out;
    const int result = clipGeom(op, tile, in, out);
    return cutPieces(op, result, in, out, inside, outside);
}

// ---- strokes and copies ----------------------------------------------------------------

VectorStrokeAttributeBase* KCurveUtil::getVectorStrokeAttribute(NurbsCurve* curve, epKernel::Group*)
{
    // The stroke is looked up in the curve's own group, not in the one passed.
    return curve ? strokes::attribute(strokes::find(curve->getMembership(), curve)) : nullptr;
}

VectorStrokeAttributeBase* KCurveUtil::getVectorStrokeAttribute(KCurveOperator* op, epKernel::Group* group)
{
    return op ? getVectorStrokeAttribute(op->getFirstNurbs(), group) : nullptr;
}

kr::Reference<VectorStrokeAttributeBase> KCurveUtil::createVectorStrokeAttribute(NurbsCurve* curve,
                                                                                 epKernel::Group* target)
{
    if (!curve)
        return kr::Reference<VectorStrokeAttributeBase>();
    epKernel::Entity* stroke = strokes::find(curve->getMembership(), curve);
    // Guides and curves without a stroke have no attribute to copy. createKCurveStroke is then
    // handed null.
    if (!stroke || strokes::isGuide(stroke))
        return kr::Reference<VectorStrokeAttributeBase>();
    // Cloned with target as both owner and target owner, so the copy belongs to the group that
    // will hold the new stroke.
    if (VectorStrokeAttributeBase* attribute = strokes::attribute(stroke)) {
        epKernel::CloneContext context(attribute);
        context.setOwner(target);
        context.setTargetOwner(target);
        kr::Reference<epKernel::Entity> copy = attribute->clone(context);
        return kr::Reference<VectorStrokeAttributeBase>(dynamic_cast<VectorStrokeAttributeBase*>(copy.get()));
    }
    // The stroke exists but carries no attribute, so a new one is made in target.
    return strokes::createAttribute(target, 1);
}

kr::Reference<VectorStrokeAttributeBase> KCurveUtil::createVectorStrokeAttribute(KCurveOperator* op,
                                                                                 epKernel::Group* target)
{
    return op ? createVectorStrokeAttribute(op->getFirstNurbs(), target) : kr::Reference<VectorStrokeAttributeBase>();
}

kr::vector<epKernel::Entity*> KCurveUtil::createKCurveStroke(KCurveOperator* op, VectorStrokeAttributeBase* attribute,
                                                             bool guide)
{
    kr::vector<epKernel::Entity*> made;
    if (!op)
        return made;
    // Strokes go into the operator's own group, one for each of its curves, and all of them are
    // given the same attribute.
    epKernel::Group* layer = op->getMembership();
    kr::vector<NurbsCurve*> curves;
    op->getNurbsCurves(curves);
    for (NurbsCurve* c : curves) {
        // A stroke that cannot be made is skipped, so the result may be shorter than the list of
        // curves.
        epKernel::Entity* stroke = strokes::create(layer, c, attribute, guide);
        if (!stroke)
            continue;
        // Guide strokes are returned but not registered with the layer.
        if (!guide)
            strokes::registerStroke(layer, stroke, true);
        made.push_back(stroke);
    }
    return made;
}

KCurveOperator* KCurveUtil::createKCurveStroke(epKernel::Group* layer, const PointList& points,
                                               VectorStrokeAttributeBase* attribute, bool guide)
{
    if (!layer || points.empty())
        return nullptr;
    // The points go in as given, without regularising; createBoundaryGuideCurves therefore does
    // that itself.
    kr::Reference<epCommonModel::Polyline2d> line = epCommonModel::Polyline2d::create(points, layer, 6);
    kr::Reference<KCurveOperator> op = KCurveOperator::create(layer, 6);
    if (op.isNull() || line.isNull())
        return nullptr;
    // The tessellation is set before the pins, which refer to its first and last vertex by index.
    op->setTess(*line);
    op->addPin(points[0], 0);
    op->addPin(points[points.size() - 1], int(points.size()) - 1);
    // Strokes come last, since they are made from the curves the operator has at this point.
    createKCurveStroke(op.get(), attribute, guide);
    return op.get();
}

kr::vector<epKernel::Entity*> KCurveUtil::copyWith(KCurveOperator* op, const PointList& points,
                                                   epKernel::Group* target, KCurveOperator** made)
{
    kr::vector<epKernel::Entity*> strokes;
    // Set to null at the start, so that every early return reports no copy.
    if (made)
        *made = nullptr;
    if (!op || points.empty())
        return strokes;
    kr::Reference<KCurveOperator> copy = KCurveOperator::create(points, target, 6);
    if (copy.isNull())
        return strokes;
    // Reported as soon as the operator exists, even if no stroke follows.
    if (made)
        *made = copy.get();
    // The style comes from op while the shape comes from points, which is what lets rotated and
    // mirrored copies share this method.
    kr::Reference<VectorStrokeAttributeBase> attribute = createVectorStrokeAttribute(op, target);
    epKernel::Entity* stroke = KCurveContextUtil::getVectorStroke(op);
    return createKCurveStroke(copy.get(), attribute.get(), stroke ? strokes::isGuide(stroke) : false);
}

KCurveOperator* KCurveUtil::copyCurve(KCurveOperator* op, epKernel::Group* target)
{
    KCurveOperator* made = nullptr;
    // An operator without a tessellation gives an empty list, which copyWith refuses, so the
    // result is null.
    copyWith(op, tessPoints(op), target, &made);
    return made;
}

Point2 KCurveUtil::radialPoint(const Point2& p, const Point2& centre, double degrees)
{
    // Moves the centre to the origin, rotates and moves back. Turning (2,1) about (1,1) by 90
    // degrees takes (1,0) to (0,1) and gives (1,2).
    const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    const double x = p[0] - centre[0], y = p[1] - centre[1];
    return Point2(x * c - y * s + centre[0], x * s + y * c + centre[1]);
}

Point2 KCurveUtil::bilateralPoint(const Point2& p, const Point2& centre, double degrees)
{
    // Negating x mirrors in the vertical line through the centre, and the turn by twice the angle
    // then tilts that axis. With centre (1,1), 0 degrees takes (3,1) to (-1,1), and 90 degrees
    // leaves (3,1) in place and takes (1,3) to (1,-1).
    const double a = -2.0 * degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    const double x = -(p[0] - centre[0]), y = p[1] - centre[1];
    return Point2(x * c - y * s + centre[0], x * s + y * c + centre[1]);
}

kr::vector<epKernel::Entity*> KCurveUtil::createRadialCurve(KCurveOperator* op, const Point2& centre, double degrees,
                                                            epKernel::Group* target)
{
    // Works on a copy of the vertices; op itself keeps its shape.
    PointList points = tessPoints(op);
    for (Point2& p : points)
        p = radialPoint(p, centre, degrees);
    return copyWith(op, points, target, nullptr);
}

kr::vector<epKernel::Entity*> KCurveUtil::createBilateralCurve(KCurveOperator* op, const Point2& centre,
                                                               double degrees, epKernel::Group* target)
{
    // As for the radial copy, only with each vertex mirrored.
    PointList points = tessPoints(op);
    for (Point2& p : points)
        p = bilateralPoint(p, centre, degrees);
    return copyWith(op, points, target, nullptr);
}

kr::vector<KCurveOperator*> KCurveUtil::createBoundaryGuideCurves(epKernel::Group* layer, int width, int height)
{
    kr::vector<KCurveOperator*> made;
    const double w = width, h = height;
    const Point2 corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int k = 0; k < 4; ++k) {
        // The index wraps, so the fourth side runs from (0, h) back to (0, 0).
        PointList side{corners[k], corners[(k + 1) % 4]};
        // A side has only its two corners; resampling brings it up to the 32 points other curves
        // have at least.
        regularizePnts(side, 32, 1024);
        if (KCurveOperator* op = createKCurveStroke(layer, side, nullptr, true))
            made.push_back(op);
    }
    return made;
}

bool kcurveCreateBoundaryGuideCurves(LayerGroupItem* vectorLayer, int width, int height)
{
    // Succeeds only when all four sides were made.
    return vectorLayer && KCurveUtil::createBoundaryGuideCurves(vectorLayer, width, height).size() == 4;
}

namespace {

// Warps point after point, each search starting at the cell of the last;
// a point the grid cannot place stays where it is.
class WarpWalk {
public:
    // Holds a reference, so the engine must outlive the walk. Each sequence of points needs a walk
    // of its own, because the hint carries over.
    explicit WarpWalk(const WarpEngine& engine) : m_engine(engine) {}
    Point2 operator()(const Point2& p)
    {
        Point2 out = p;
        krLinear::Point2Flt cell;
        // No hint is passed until a point has been placed. A failed point leaves the hint at the
        // last good cell, so the next search still starts nearby.
        if (m_engine.getWarpedPoint(p, out, m_started ? &m_hint : nullptr, cell, false)) {
            m_hint = cell;
            m_started = true;
        }
        return out;
    }

private:
    const WarpEngine& m_engine;
    krLinear::Point2Flt m_hint;
    bool m_started = false;
};

}  // namespace

bool KCurveUtil::warp(NurbsCurve* curve, WarpEngine* engine, krNUX::nuxCompactSpline& out)
{
    if (!curve || !engine)
        return false;
    // The control points are moved in out; the curve is only read.
    out = curve->getSpline();
    WarpWalk walk(*engine);
    for (int j = 0; j < out.getNumCVs(); ++j) {
        // Points into the spline's own storage. Only the first two values are written, and the
        // rest of the control point stays as it was.
        double* cv = out.CV(j);
        const Point2 moved = walk(Point2(cv[0], cv[1]));
        cv[0] = moved[0];
        cv[1] = moved[1];
        // The values were changed through a raw pointer, so the spline has to be told.
        out.modified();
    }
    return true;
}

bool KCurveUtil::warp(epCommonModel::Polyline2d* line, WarpEngine* engine, PointList& out)
{
    if (!line || !engine)
        return false;
    PointList vertices;
    // Read into a local list before out is cleared. A line without vertices still succeeds, with
    // an empty out.
    line->getVertices(vertices);
    out.clear();
    out.reserve(vertices.size());
    WarpWalk walk(*engine);
    for (const Point2& p : vertices)
        out.push_back(walk(p));
    return true;
}

bool KCurveUtil::warp(const kr::vector<epCommonModel::Point3d*>& points, WarpEngine* engine,
                      kr::vector<krLinear::PointFlt>& out)
{
    if (!engine)
        return false;
    out.clear();
    out.reserve(points.size());
    WarpWalk walk(*engine);
    for (epCommonModel::Point3d* point : points) {
        // Null points are skipped, so out can be shorter than points and its indices need not
        // match.
        if (!point)
            continue;
        const krLinear::Point& p = point->evalPoint();
        const Point2 moved = walk(Point2(p[0], p[1]));
        // Only x and y are warped; z passes through.
        out.push_back(krLinear::PointFlt(float(moved[0]), float(moved[1]), float(p[2])));
    }
    return true;
}

// ---- segments --------------------------------------------------------------------------

void KCurveUtil::getSegPointIndices(const epCommonModel::Polyline2d* line, const NurbsCurve* curve, double t0,
                                    double t1, double tolerance, int& start, int& middle, int& end)
{
    // All three stay -1 when the inputs are missing or the curve cannot be evaluated; splitGeom
    // tests for that.
    start = middle = end = -1;
    // A single vertex holds no segment: start and end would coincide.
    if (!line || !curve || line->getNumVertices() < 2)
        return;
    krLinear::Point p0, pm, p1;
    if (!curve->evalPoint(t0, p0) || !curve->evalPoint(0.5 * (t0 + t1), pm) || !curve->evalPoint(t1, p1))
        return;
    // The middle is located first, because the searches for start and end both take its index.
    middle = line->closestVertex(Point2(pm[0], pm[1]));
    start = line->closestVertex(Point2(p0[0], p0[1]), middle, false, tolerance);
    end = line->closestVertex(Point2(p1[0], p1[1]), middle, true, tolerance);
    const int last = line->getNumVertices() - 1;
    // A segment shorter than the vertex spacing falls on one vertex and is widened by one. In a
    // line of 10 vertices, 4 and 4 become 4 and 5, while 9 and 9 become 8 and 9.
    if (start == end) {
        if (end < last)
            ++end;
        else if (start > 0)
            --start;
    }
}

void KCurveUtil::getSegPointIndices(const epCommonModel::CurveSegmentData& segment, KCurveOperator* op, int& start,
                                    int& middle, int& end)
{
    // A null operator passes a null line on and so leaves the indices at -1.
    getSegPointIndices(op ? op->getTess() : nullptr, segment.getBaseCurve(), segment.getParam0(),
                       segment.getParam1(), 2.0, start, middle, end);
}

KCurveOperator* KCurveUtil::operatorOfSegment(const epCommonModel::CurveSegmentData* segment)
{
    NurbsCurve* base = segment ? segment->getBaseCurve() : nullptr;
    // The operator that drives a curve is found among its predecessors in the graph. The group has
    // to be a DCGroup, since only that offers the edges.
    auto* group = base ? dynamic_cast<epDC::DCGroup*>(base->getMembership()) : nullptr;
    if (!group)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* stop = nullptr;
    group->getPredecessorIterators(base, begin, stop);
    // The first predecessor that is a KCurveOperator wins; other kinds are passed over.
    for (const epDC::DCEdge* e = begin; e != stop; ++e)
        if (auto* op = dynamic_cast<KCurveOperator*>(group->getEntity(epKernel::EntityKey(e->second))))
            return op;
    return nullptr;
}

void KCurveUtil::splitGeom(const kr::vector<const epCommonModel::CurveSegmentData*>& segments, PieceList& pieces,
                           kr::vector<int>& indices)
{
    // Divides the tessellation into consecutive pieces and records in indices which of them are
    // segments. All segments must belong to the first one's operator and come in order along the
    // curve.
    pieces.clear();
    indices.clear();
    if (segments.empty())
        return;
    KCurveOperator* op = operatorOfSegment(segments[0]);
    const PointList v = tessPoints(op);
    const int n = v.size();
    if (n == 0)
        return;
    kr::vector<kr::pair<int, int>> ranges;
    for (const epCommonModel::CurveSegmentData* s : segments) {
        int a, m, b;
        getSegPointIndices(*s, op, a, m, b);
        ranges.push_back(kr::pair<int, int>(a, b));
    }
    // A closing range at the last vertex, so that the loop also emits the stretch after the last
    // segment.
    ranges.push_back(kr::pair<int, int>(n - 1, n - 1));
    auto span = [&](int from, int to) {
        PointList piece;
        for (int i = from; i <= to && i < n; ++i)
            piece.push_back(v[i]);
        return piece;
    };
    // cursor is the vertex where the last piece ended. With 10 vertices and one segment from 3 to
    // 6 the pieces are 0 to 3, 3 to 6 and 6 to 9, and indices holds 1.
    int cursor = 0;
    for (int k = 0; k < int(ranges.size()) && cursor < n - 1; ++k) {
        const int a = ranges[k].first, b = std::min(ranges[k].second, n - 1);
        if (a < 0)
            continue;
        // The stretch between two segments becomes a piece without an entry in indices. Both
        // neighbours repeat the shared vertex, so the pieces meet.
        if (cursor < a) {
            pieces.push_back(span(cursor, a));
            cursor = a;
        }
        // The last test keeps the closing range from being recorded as a segment.
        if (cursor == a && cursor < n - 1 && k < int(segments.size())) {
            pieces.push_back(span(a, b));
            indices.push_back(pieces.size() - 1);
            cursor = b;
        }
    }
}

void KCurveUtil::splitAndReplace(kr::vector<const epCommonModel::CurveSegmentData*> segments,
                                 kr::vector<epCommonModel::Polyline2d*> lines, kr::vector<KCurveOperator*>& out)
{
    out.clear();
    // Each segment needs its own line; a mismatch changes nothing and returns an empty out.
    if (segments.empty() || segments.size() != lines.size())
        return;
    KCurveOperator* op = operatorOfSegment(segments[0]);
    if (!op)
        return;
    kr::vector<int> order;
    for (int i = 0; i < int(segments.size()); ++i)
        order.push_back(i);
    // splitGeom walks forward only, so segments are put in parameter order. Sorting indices lets
    // the lines follow their segments.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return segments[a]->getParam0() < segments[b]->getParam0(); });
    kr::vector<const epCommonModel::CurveSegmentData*> sortedSegs;
    kr::vector<epCommonModel::Polyline2d*> sortedLines;
    for (int i : order) {
        sortedSegs.push_back(segments[i]);
        sortedLines.push_back(lines[i]);
    }
    PieceList pieces;
    kr::vector<int> indices;
    splitGeom(sortedSegs, pieces, indices);
    for (int k = 0; k < int(indices.size()) && k < int(sortedLines.size()); ++k) {
        // A null line leaves the replacement empty. regularizeSegments then drops that piece,
        // which removes the segment from the curve.
        PointList replacement;
        if (sortedLines[k])
            sortedLines[k]->getVertices(replacement);
        pieces[indices[k]] = replacement;
    }
    // op comes first in out and is listed even when no piece remains, in which case its shape is
    // left alone.
    out.push_back(op);
    regularizeSegments(pieces);
    if (pieces.empty())
        return;
    NurbsCurve* base = sortedSegs[0]->getBaseCurve();
    // The guide flag is read before op is reshaped, and it then holds for all the new pieces.
    epKernel::Entity* sourceStroke = KCurveContextUtil::getVectorStroke(op);
    const bool guide = sourceStroke ? strokes::isGuide(sourceStroke) : false;
    op->updateTessAndPins(pieces[0]);
    for (int i = 1; i < int(pieces.size()); ++i) {
        kr::Reference<KCurveOperator> made = KCurveOperator::create(pieces[i], op->getMembership(), 6);
        if (made.isNull())
            continue;
        out.push_back(made.get());
        // Copied anew for each piece, so the resulting strokes do not share one attribute.
        kr::Reference<VectorStrokeAttributeBase> attribute = createVectorStrokeAttribute(base, base->getMembership());
        createKCurveStroke(made.get(), attribute.get(), guide);
    }
}

// ---- transforms ------------------------------------------------------------------------

bool KCurveUtil::getMaxCurveFrameIDs(const PointList& points, int& first, int& second)
{
    // Picks three points that span the plane best: point 0, the one farthest from it, and the one
    // farthest from the line through both.
    first = second = -1;
    if (points.size() < 3)
        return false;
    first = TolvaneCM::remotestVertex(points[0], points);
    // A remotest index of 0 means no point lies away from the first one.
    if (first <= 0)
        return false;
    const double ux0 = points[first][0] - points[0][0], uy0 = points[first][1] - points[0][1];
    const double L = ux0 * ux0 + uy0 * uy0, len = std::sqrt(L);
    // All points on the first: no direction, as when vertex 0 is farthest.
    if (L == 0.0) {
        first = 0;
        return false;
    }
    const double ux = ux0 / len, uy = uy0 / len;
    double best = -1.0;
    for (int i = 1; i < int(points.size()); ++i) {
        if (i == first)
            continue;
        const double ox = points[i][0] - points[0][0], oy = points[i][1] - points[0][1];
        // With a unit direction the cross product is the distance from the line, and its square is
        // compared to avoid the sign.
        const double cross = ox * uy - oy * ux, c2 = cross * cross;
        if (c2 > best) {
            best = c2;
            second = i;
        }
    }
    // The third point must be farther off the line than a ten-thousandth of the base: for a base
    // of 100, L is 10000 and the distance has to exceed 0.01. Both indices stay set when a thin
    // list fails here.
    return best > L * 1e-8;
}

bool KCurveUtil::getBestTranform(const PointList& source, const PointList& target, krLinear::AffineMatrix2& out)
{
    // Identity first, so out is still usable after a false return.
    out.identity();
    // The indices chosen in source are also used in target, which therefore must not be shorter.
    if (source.empty() || target.size() < source.size())
        return false;
    int si = -1, sj = -1, ti = -1, tj = -1;
    const bool sourceFrame = getMaxCurveFrameIDs(source, si, sj);
    const bool targetFrame = getMaxCurveFrameIDs(target, ti, tj);
    // out maps p to p * out: rows (a, b), (c, d), (e, f).
    auto setRows = [&](double a, double b, double c, double d, double e, double f) {
        out.setFrame(Point2(e, f), krLinear::Vector2(a, b), krLinear::Vector2(c, d));
    };
    // Three point pairs fix an affine map completely. It is exact at those three and only as good
    // as the lists' likeness elsewhere.
    if (sourceFrame) {
        // Solve [p0 1; pi 1; pj 1] X = [q0; qi; qj] for the 3 x 2 matrix X.
        const int idx[3] = {0, si, sj};
        double A[3][3], B[3][2];
        for (int r = 0; r < 3; ++r) {
            A[r][0] = source[idx[r]][0];
            A[r][1] = source[idx[r]][1];
            A[r][2] = 1.0;
            B[r][0] = target[idx[r]][0];
            B[r][1] = target[idx[r]][1];
        }
        // The determinant is twice the signed area of the source triangle, so a value near zero
        // means the three points cannot be inverted.
        const double det = A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) -
                           A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
                           A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
        if (std::fabs(det) < 1e-12)
            return false;
        double inv[3][3];
        // Inverse by cofactors, each divided by the determinant.
        inv[0][0] = (A[1][1] * A[2][2] - A[1][2] * A[2][1]) / det;
        inv[0][1] = (A[0][2] * A[2][1] - A[0][1] * A[2][2]) / det;
        inv[0][2] = (A[0][1] * A[1][2] - A[0][2] * A[1][1]) / det;
        inv[1][0] = (A[1][2] * A[2][0] - A[1][0] * A[2][2]) / det;
        inv[1][1] = (A[0][0] * A[2][2] - A[0][2] * A[2][0]) / det;
        inv[1][2] = (A[0][2] * A[1][0] - A[0][0] * A[1][2]) / det;
        inv[2][0] = (A[1][0] * A[2][1] - A[1][1] * A[2][0]) / det;
        inv[2][1] = (A[0][1] * A[2][0] - A[0][0] * A[2][1]) / det;
        inv[2][2] = (A[0][0] * A[1][1] - A[0][1] * A[1][0]) / det;
        double X[3][2];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                X[r][c] = inv[r][0] * B[0][c] + inv[r][1] * B[1][c] + inv[r][2] * B[2][c];
        // Taking (0,0), (1,0), (0,1) to (5,5), (7,5), (5,8) gives the rows (2,0), (0,3) and (5,5):
        // a scale in x and y, then a shift.
        setRows(X[0][0], X[0][1], X[1][0], X[1][1], X[2][0], X[2][1]);
        return true;
    }
    // An affine map takes a line to a line or a point, so a straight source cannot be made to fit
    // a target that is not straight.
    if (targetFrame)
        return false;
    // The target has fewer than three points or all of them coincide, which gives no direction:
    // only the shift between the first points remains. From (2,3) to (5,7) that is (3,4).
    if (ti < 1) {
        setRows(1, 0, 0, 1, target[0][0] - source[0][0], target[0][1] - source[0][1]);
        return true;
    }
    // Two-point frames: origin at the first point, x to point ti, y turned.
    const double sx = source[ti][0] - source[0][0], sy = source[ti][1] - source[0][1];
    const double tx = target[ti][0] - target[0][0], ty = target[ti][1] - target[0][1];
    // The squared length of the source direction. When it is practically zero, no scale or angle
    // can be derived.
    const double sdet = sx * sx + sy * sy;
    if (sdet < 1e-24)
        return false;
    // Source frame F = [x; y; o] with x = (sx, sy), y = (-sy, sx); the map is
    // F^-1 * G, a similarity taking (sx, sy) to (tx, ty).
    const double a = (sx * tx + sy * ty) / sdet, b = (sx * ty - sy * tx) / sdet;
    // p * M: x' = a x - b y + e, y' = b x + a y + f.
    const double e = target[0][0] - (a * source[0][0] - b * source[0][1]);
    const double f = target[0][1] - (b * source[0][0] + a * source[0][1]);
    // The second row is the first turned a quarter, which makes this a rotation with uniform
    // scale. Taking (1,0) to (0,2) gives a = 0 and b = 2, so the rows are (0,2) and (-2,0).
    setRows(a, b, -b, a, e, f);
    return true;
}

}  // namespace epIllustration
