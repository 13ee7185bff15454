/*
 * Measures vector curves and strokes, and does upkeep on the layers that hold them. Bounds are
 * integer tiles: quick ones from control points, closer ones from points along the curve, and for
 * a painted stroke a tile per stretch between stamps, widened by its radius. Lengths and digests
 * are read from the compact spline, and the kernel's form is made only where needed and then
 * freed. Other functions collect fill boundaries with their related geometry, replace older
 * rasterize operators and decide whether guide curves show, partly through service tables whose
 * entries may be null.
 */
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Core/KernelSpans.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorUtilities/VectorStrokeAccess.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "RasterEngine/BrushEngine/SplineSpanSearch.h"

namespace epVectorLayerUtility {

namespace {

// The cast cuts off the fraction, so 2.4 gives 2 and 2.5 gives 3.
int rounded(double v) { return int(v + 0.5); }

// The size is rounded from the difference, not from the rounded corners: 1.4 to 3.6 gives x 1 and
// a width of 2. A box narrower than half a pixel gets width 0, which atLeastTwoWide makes up for.
ilTile boxTile(double x0, double y0, double x1, double y1)
{
    return ilTile(rounded(x0), rounded(y0), 0, rounded(x1 - x0), rounded(y1 - y0), 1);
}

// A tile from a box: integer parts of the corners.
ilTile cornerTile(double x0, double y0, double x1, double y1)
{
    const int ix0 = int(x0), iy0 = int(y0), ix1 = int(x1), iy1 = int(y1);
    return ilTile(ix0, iy0, 0, ix1 - ix0, iy1 - iy0, 1);
}

// Grows around the points added. The empty flag lets the first point set both corners; without it
// the box would also take in the origin. Add a point before asking for the tile.
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;
    void add(double x, double y)
    {
        if (empty) {
            x0 = x1 = x;
            y0 = y1 = y;
            empty = false;
            return;
        }
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    // Floor and ceil run outward before the integer cut, so no part is lost: x from 2.3 to 4.1
    // with r 1 gives 1 to 6, a tile at 1 with width 5.
    ilTile widened(double r) const
    {
        return cornerTile(std::floor(x0 - r), std::floor(y0 - r), std::ceil(x1 + r), std::ceil(y1 + r));
    }
};

// A stroke's bound is at least two pixels each way: a straight stroke
// along an axis still covers the row or column it lies on.
ilTile atLeastTwoWide(ilTile bound)
{
    // Only a size of 0 is changed: x 10 with width 0 becomes x 9 with width 2, the old position in
    // the middle. An empty tile at the origin also comes out two by two.
    if (bound.nx == 0) {
        bound.x -= 1;
        bound.nx = 2;
    }
    if (bound.ny == 0) {
        bound.y -= 1;
        bound.ny = 2;
    }
    return bound;
}

}  // namespace

// The holder owns its spline and frees it here, so whoever hands one over must not delete it as
// well.
NUXShared::~NUXShared()
{
    if (m_spline)
        nux_delete(&m_spline);
}

// Bound of the whole spline as the kernel reports it. A null spline or a box without corners gives
// an empty tile at the origin.
ilTile getCurveBound(nux_spline* spline)
{
    if (!spline)
        return ilTile(0, 0, 0, 0, 0, 1);
    // Goes first so that nux_box works out the box from the spline as it is now.
    nux_boxdel(spline);
    nux_mmbox* box = nux_box(spline);
    if (!box || !box->min || !box->max)
        return ilTile(0, 0, 0, 0, 0, 1);
    return boxTile(box->min[0], box->min[1], box->max[0], box->max[1]);
}

double splineLength(const krNUX::nuxCompactSpline& s, double tol, int* unconverged)
{
    // Set before the early returns, so the caller's counter is defined on each path.
    if (unconverged)
        *unconverged = 0;
    const int m = s.degree, n = s.numSpans;
    if (!s.block || n < 1 || m < 1)
        return 0.0;
    // Written as a negation so that a NaN tolerance also falls back to the default.
    if (!(tol > 0.0))
        tol = NUX_tol_dist;
    // Where the knots would not be kept, the length is taken from the kernel's form instead. The
    // shared holder frees that form on return, after the length has been computed; if none can be
    // made the length is 0.
    if (!epCommonModel::knotsKeptAsTheyAre(s)) {
        nux_spline* k = s.toNUX();
        const kr::Reference<krNUX::NUXShared> kept(k ? new krNUX::NUXShared(k) : nullptr);
        return k ? ::splineLength(k, tol, unconverged) : 0.0;
    }
    // Span by span: the kernel's form of a long curve (a chain of nodes as
    // long as it, its knots sorted) is never made.
    epCommonModel::KernelSpanWalk walk(s);
    if (!walk.span())
        return 0.0;
    // The tolerance is split over the spans, so that their errors together stay within it: 0.1
    // over 10 spans leaves 0.01 for each.
    SpanMeasure measure(walk.span(), tol / n);
    double total = 0.0;
    // Each load puts the next span into the walk's own spline, which is then measured; a span that
    // does not load adds nothing.
    for (int i = 0; i < n; ++i)
        if (walk.load(i))
            total += measure(walk.span());
    if (unconverged)
        *unconverged = measure.unconverged;
    return total;
}

namespace {

// Whether the chords cannot reach length, told from the control points
// alone: no chord sum along a curve exceeds its length, nor the length of a
// curve with no weight at or below zero its control polygon's (it crosses
// each line no more often than the polygon does). The polygon is taken
// short only by more than the rounding of 64 chords between evaluated
// points can add.
bool polygonFallsShort(const krNUX::nuxCompactSpline& s, double length)
{
    // At most three coordinates count, as in the chord sums this is compared with. False means
    // only that the polygon cannot settle the question.
    const int n = s.getNumCVs(), dim = std::min(s.dim, 3);
    if (n < 1 || dim < 1 || !(length > 0.0))
        return false;
    double polygon = 0.0, far = 0.0;
    for (int j = 0; j < n; ++j) {
        const double* p = s.CV(j);
        // The weight follows the coordinates. One that is zero, negative or NaN breaks the rule
        // the test rests on, so no answer is given.
        if (s.rational && !(p[s.dim] > 0.0))
            return false;
        double d2 = 0.0;
        for (int k = 0; k < dim; ++k) {
            far = std::max(far, std::fabs(p[k]));
            // Control points lie dimh numbers apart, so going back by dimh reaches the same
            // coordinate of the point before.
            if (j > 0)
                d2 += (p[k] - p[k - s.dimh]) * (p[k] - p[k - s.dimh]);
        }
        polygon += std::sqrt(d2);
    }
    if (!std::isfinite(polygon) || !std::isfinite(far))
        return false;
    const double rounding = 1e-12 * polygon + 1e-11 * (1.0 + far);
    return polygon + rounding < length;
}

}  // namespace

// Tells whether 64 chords between evenly spaced parameters add up to the length. Two cheap tests
// come first, one that can say no and one that can say yes; the sampling runs only if neither
// does. For a spline with spans, a length of 0 is reached at once.
bool splineChordsReach(const krNUX::nuxCompactSpline& s, double length)
{
    if (!s.block || s.numSpans < 1)
        return false;
    // A short curve's 65 points are all evaluated before the sum is known
    // short: most curves of a drawing are short.
    if (polygonFallsShort(s, length))
        return false;
    double lo = 0.0, hi = 0.0;
    s.getDomain(lo, hi);
    // Nor are the chords shorter than the way from the first point to the
    // last: past the length by more than their rounding, that answers.
    {
        // Starts at zero, so coordinates that a flat curve does not have add nothing to the
        // distance.
        double a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
        s.eval(lo, a);
        s.eval(hi, b);
        double far = 0.0;
        for (int k = 0; k < 3; ++k)
            far = std::max({far, std::fabs(a[k]), std::fabs(b[k])});
        const double across = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                        (b[2] - a[2]) * (b[2] - a[2]));
        if (std::isfinite(across) && across - 1e-12 * across - 1e-11 * (1.0 + far) >= length)
            return true;
    }
    double last[4] = {0, 0, 0, 0}, sum = 0.0;
    // Stops as soon as the sum is long enough, so a long curve costs few evaluations.
    for (int i = 0; i <= 64 && sum < length; ++i) {
        double p[4] = {0, 0, 0, 0};
        // The last point uses hi itself, because lo + (hi - lo) could round to a value just beside
        // the end of the domain.
        s.eval(i == 64 ? hi : lo + (hi - lo) * i / 64.0, p);
        if (i > 0)
            sum += std::sqrt((p[0] - last[0]) * (p[0] - last[0]) + (p[1] - last[1]) * (p[1] - last[1]) +
                             (p[2] - last[2]) * (p[2] - last[2]));
        std::copy(p, p + 4, last);
    }
    return sum >= length;
}

uint64_t splineDigest(const krNUX::nuxCompactSpline& s)
{
    // Four lanes, each a multiply-rotate mix of every fourth number: a long
    // stroke's spline is digested at each evaluation, about as fast as
    // the memory is read.
    auto rotl = [](uint64_t v, int r) { return (v << r) | (v >> (64 - r)); };
    auto mix = [&rotl](uint64_t& h, uint64_t v) {
        v *= 0x87c37b91114253d5ull;
        v = rotl(v, 31);
        v *= 0x4cf5ad432745937full;
        h ^= v;
        h = rotl(h, 27) * 5 + 0x52dce729;
    };
    uint64_t h[4] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull, 0x27d4eb2f165667c5ull};
    // The counts go in first, so that equal numbers under another degree or dimension give another
    // digest. The step through uint32_t keeps a negative value from spreading into the upper half.
    mix(h[0], uint64_t(uint32_t(s.numSpans)));
    mix(h[1], uint64_t(uint32_t(s.degree)) | uint64_t(uint32_t(s.form)) << 32);
    mix(h[2], uint64_t(uint32_t(s.dim)) | uint64_t(uint32_t(s.dimh)) << 32 | uint64_t(s.rational) << 63);
    if (s.block && s.numSpans > 0) {
        // Knots plus control point numbers. Degree 3 with 4 spans and dimh 2 gives 11 + 14 = 25:
        // six rounds of four, and one number left over for the last lane.
        const size_t n = size_t(s.numSpans + 2 * s.degree + 1) + size_t(s.numSpans + s.degree) * size_t(s.dimh);
        size_t i = 0;
        for (; i + 4 <= n; i += 4)
            for (int l = 0; l < 4; ++l) {
                uint64_t v;
                // memcpy takes over the bits of the double without breaking the aliasing rules.
                std::memcpy(&v, s.block + i + size_t(l), sizeof v);
                mix(h[l], v);
            }
        for (; i < n; ++i) {
            uint64_t v;
            std::memcpy(&v, s.block + i, sizeof v);
            mix(h[3], v);
        }
    }
    // The lanes are rotated by different amounts before they are joined, so equal lanes do not
    // cancel out and their order matters.
    uint64_t d = h[0] ^ rotl(h[1], 17) ^ rotl(h[2], 31) ^ rotl(h[3], 47);
    d ^= d >> 33;
    d *= 0xff51afd7ed558ccdull;
    d ^= d >> 33;
    return d;
}

ilTile getStrokeBound(const krNUX::nuxCompactSpline& s)
{
    // The kernel's box of a spline made from a compact one is the box of
    // its control points' coordinates, which the compact spline holds as
    // they are (the weight after them).
    ilTile bound(0, 0, 0, 0, 0, 1);
    if (s.block && s.dim >= 2 && s.getNumCVs() > 0) {
        double x0 = s.CV(0)[0], x1 = x0, y0 = s.CV(0)[1], y1 = y0;
        // The comparisons are false for NaN, so such a coordinate after the first point leaves the
        // box unchanged.
        for (int j = 1; j < s.getNumCVs(); ++j) {
            const double* p = s.CV(j);
            x0 = p[0] < x0 ? p[0] : x0;
            x1 = p[0] > x1 ? p[0] : x1;
            y0 = p[1] < y0 ? p[1] : y0;
            y1 = p[1] > y1 ? p[1] : y1;
        }
        bound = boxTile(x0, y0, x1, y1);
    }
    return atLeastTwoWide(bound);
}

ilTile getStrokeBound(nux_spline* spline)
{
    ilTile bound = getCurveBound(spline);
    return atLeastTwoWide(bound);
}

// Bound of the part from t0 to t1, taken from points on the curve. An empty or reversed range, a
// NaN end or a failed length gives an empty tile.
ilTile getCurveBound(nux_spline* spline, double t0, double t1)
{
    if (!spline || !(t0 < t1))
        return ilTile(0, 0, 0, 0, 0, 1);
    int failed = 0;
    const double length = nux_len_bs(spline, 0.1, &failed);
    if (!(length > 0.0) || failed)
        return ilTile(0, 0, 0, 0, 0, 1);
    // Points per unit of parameter, more for longer curves. A length of 500 gives 200, so the
    // range 0 to 1 is sampled at 200 points and at its end.
    const double g = length < 400.0 ? 100.0 : (length < 2000.0 ? 200.0 : 400.0);
    const krNUX::nuxCompactSpline s(spline);
    Box box;
    double P[4] = {0, 0, 0, 0};
    // Each parameter is computed from k, so rounding does not build up; the end is added
    // separately because the steps may not land on it.
    for (int k = 0; t0 + k / g < t1; ++k) {
        s.eval(t0 + k / g, P);
        box.add(P[0], P[1]);
    }
    s.eval(t1, P);
    box.add(P[0], P[1]);
    return boxTile(box.x0, box.y0, box.x1, box.y1);
}

// Lifts a flat polyline to z 0 and keeps each vertex's parameter. A line without vertices gives a
// null reference, which callers must test for.
kr::Reference<krGeom::Polyline> createPolyline(const krGeom::Polyline2d& line)
{
    const int n = line.getNumVertices();
    if (n == 0)
        return kr::Reference<krGeom::Polyline>();
    kr::vector<krLinear::Point> points;
    kr::vector<double> params;
    for (int i = 0; i < n; ++i) {
        const krGeom::Polyline2d::vertex2d& v = line.getVertex(i);
        points.push_back(krLinear::Point(v.point[0], v.point[1], 0.0));
        params.push_back(v.t);
    }
    return kr::Reference<krGeom::Polyline>(new krGeom::Polyline(points, params));
}

// Null for a null item and for a selection whose sub-item is not a curve segment. The pointer is
// borrowed from the item.
epCommonModel::CurveSegmentSelectionSubItem* getCurveSegment(epKernel::SelectionItem* item)
{
    if (!item)
        return nullptr;
    return dynamic_cast<epCommonModel::CurveSegmentSelectionSubItem*>(item->getSubItem().get());
}

// Null means the curve was selected whole; VectorCopyPasteHelper::copyToData relies on this to
// tell a segment from a full curve.
epCommonModel::CurveSegmentData* getCurveSegmentData(epKernel::SelectionItem* item)
{
    epCommonModel::CurveSegmentSelectionSubItem* sub = getCurveSegment(item);
    return sub ? sub->getData() : nullptr;
}

// Covers the stamps first to last, both included, with small tiles along the path instead of one
// large box. A missing curve or attribute, or a range outside the stamps, gives an empty result.
ilTileManager getStrokeBound(epKernel::Entity* stroke, int first, int last, const VectorStrokeCache* cache)
{
    namespace strokes = epIllustration::strokes;
    ilTileManager out;
    const krNUX::nuxCompactSpline* spline = nullptr;
    double length = 0.0;
    if (epCommonModel::NurbsCurve* curve = strokes::curve(stroke)) {
        spline = &curve->getSpline();
        // The cache saves measuring the curve again, so it must belong to this stroke and be up to
        // date.
        length = cache ? cache->length : strokes::curveLength(stroke);
    }
    epIllustration::VectorStrokeAttributeBase* attribute = strokes::attribute(stroke);
    if (!spline || !attribute)
        return out;
    const int count = attribute->getNumOfSPs();
    if (count == 0 || first < 0 || last >= count || first > last)
        return out;
    const double r = strokes::safeRadius(stroke, first, last);
    double P[4] = {0, 0, 0, 0};
    spline->eval(attribute->getStampPoint(first).getParam(), P);
    // A stroke this short fits in one tile around its first stamp.
    if (length < 1.0) {
        Box b;
        b.add(P[0], P[1]);
        out.appendTile(b.widened(r));
        return out;
    }
    // Aims at a sample about every 5 units: length 600 with 13 stamps is 50 per stretch, so 10
    // steps. Closely set stamps still get one step.
    int steps = count > 1 ? int(length / (count - 1) / 5.0) : 1;
    if (steps < 1)
        steps = 1;
    double px = P[0], py = P[1];
    {
        Box b;
        b.add(px, py);
        out.appendTile(b.widened(r));
    }
    // Each box starts from the last point of the stretch before, so neighbouring tiles meet
    // without a gap.
    for (int i = first + 1; i <= last; ++i) {
        const double ta = attribute->getStampPoint(i - 1).getParam(), tb = attribute->getStampPoint(i).getParam();
        Box b;
        b.add(px, py);
        for (int k = 1; k <= steps; ++k) {
            spline->eval(ta + (tb - ta) * k / steps, P);
            b.add(P[0], P[1]);
        }
        out.appendTile(b.widened(r), true);
        px = P[0];
        py = P[1];
    }
    // Has to follow the last append, so that the union takes in all tiles.
    out.updateCachedUnionTile();
    return out;
}

// A guide is bounded by its bare curve, as it is not measured by stamps. For other strokes without
// stamps last becomes -1, which the range test turns into an empty result.
ilTileManager getStrokeBound(epKernel::Entity* stroke, const VectorStrokeCache* cache)
{
    namespace strokes = epIllustration::strokes;
    if (strokes::isGuide(stroke)) {
        ilTile t(0, 0, 0, 0, 0, 1);
        // A guide's kernel chain only while it is measured.
        if (epCommonModel::NurbsCurve* curve = strokes::curve(stroke)) {
            // This form belongs to the function and is deleted below once the bound has been read.
            nux_spline* k = curve->getSpline().toNUX();
            t = getCurveBound(k, 0.0, 1.0);
            if (k)
                nux_delete(&k);
        }
        // A thin guide is padded by 3 on both sides: x 10 with width 1 becomes x 7 with width 7.
        if (t.nx < 3) {
            t.x -= 3;
            t.nx += 6;
        }
        if (t.ny < 3) {
            t.y -= 3;
            t.ny += 6;
        }
        return ilTileManager(t);
    }
    epIllustration::VectorStrokeAttributeBase* attribute = strokes::attribute(stroke);
    const int count = attribute ? attribute->getNumOfSPs() : 0;
    return getStrokeBound(stroke, 0, count - 1, cache);
}

void removeOperatorAndOutputs(epKernel::Group* layer, epDC::DCOperator* op)
{
    auto* group = dynamic_cast<epDC::DCGroup*>(layer);
    if (!group || !op)
        return;
    // The outputs are collected before the operator is removed, while its edges can still be
    // followed, and the references keep them alive until their own turn.
    kr::vector<kr::Reference<epKernel::Entity>> outputs;
    const krString::ConstantCString role = epIllustration::names::roleVectorOutput();
    const int n = op->getNumOutputs(role);
    for (int i = 0; i < n; ++i)
        if (epKernel::Entity* e = op->getOutputEntity(epDC::Role(role, i, true)))
            outputs.push_back(kr::Reference<epKernel::Entity>(e));
    // Removed one by one: a deep delete would take the operator's input
    // strokes with it.
    kr::Reference<epKernel::Entity> keep(op);
    group->removeEntity(op);
    for (const kr::Reference<epKernel::Entity>& e : outputs)
        group->removeEntity(e.get());
}

// Lines are appended, so the returned count includes what the list held before. Geometry of other
// kinds, null pointers and curves without a tessellation are skipped.
int getGeomPolys(const kr::vector<epCommonModel::Geometry*>& geometry, kr::vector<kr::Reference<krGeom::Polyline>>& out)
{
    for (epCommonModel::Geometry* g : geometry) {
        if (auto* curve = dynamic_cast<epCommonModel::BoundedCurve*>(g)) {
            // The tessellation manager keeps its own line; the list gets a copy that later
            // tessellation cannot change.
            if (const krGeom::Polyline* line = epCommonModel::TessellationManager::getInstance().getCurveTessPolyline(curve))
                out.push_back(kr::Reference<krGeom::Polyline>(new krGeom::Polyline(*line)));
        } else if (auto* line = dynamic_cast<epCommonModel::Polyline2d*>(g)) {
            kr::Reference<krGeom::Polyline> made = createPolyline(line->getGeom());
            if (!made.isNull())
                out.push_back(made);
        }
    }
    return out.size();
}

// Only the outer contour is looked at. After a false return the set may hold part of the curves,
// so it must not be used then.
bool getRegionBoundaryCurves(epCommonModel::Region* region, kr::set<epCommonModel::NurbsCurve*>& curves)
{
    curves.clear();
    epCommonModel::RegionOperator* op = region ? region->getRegionOperator() : nullptr;
    epCommonModel::Contour* outer = op ? op->getOuterContour() : nullptr;
    if (!outer)
        return false;
    // Repair names replace the ordinary ones as soon as there is one; the two lists are not mixed.
    const bool repaired = outer->getNumRepairNames() >= 1;
    const int n = repaired ? outer->getNumRepairNames() : outer->getNumNames();
    if (n < 1)
        return false;
    for (int i = 0; i < n; ++i) {
        epCommonModel::SegmentName* name = repaired ? outer->getRepairSegment(i) : outer->getSegment(i);
        epCommonModel::NurbsCurve* curve =
            name ? epCommonModel::NurbsCurve::getAsNurbsCurve(name->getBaseCurve()) : nullptr;
        if (!curve)
            return false;
        // A curve that supplies several segments is entered once.
        curves.insert(curve);
    }
    return true;
}

// Collects the fills whose outer boundary lies wholly within the given curves, with the geometry
// that belongs to them. The result set is added to, not cleared.
void getFillEntities(epKernel::Group* layer, const kr::set<epCommonModel::NurbsCurve*>& curves,
                     kr::set<epCommonModel::Geometry*>& out, bool includeWarpCurves)
{
    const epIllustration::FillWarpServices& s = epIllustration::fillWarpServices();
    kr::vector<epCommonModel::Region*> regions;
    if (!layer || !s.fillRegions || !s.fillRegions(layer, regions))
        return;
    for (epCommonModel::Region* region : regions) {
        kr::set<epCommonModel::NurbsCurve*> boundary;
        if (!getRegionBoundaryCurves(region, boundary) || boundary.empty())
            continue;
        bool inside = true;
        for (epCommonModel::NurbsCurve* c : boundary)
            inside = inside && curves.contains(c);
        if (!inside)
            continue;
        auto* warp = epIllustration::FillWarpOperator::getAsFillWarpOperator(
            s.fillWarpOperator ? s.fillWarpOperator(layer, region) : nullptr);
        epIllustration::FillInfo* fill = warp ? warp->getInputFillInfo() : nullptr;
        // Without fill information the region itself is left out too.
        if (!fill)
            continue;
        const int type = int(fill->getFloodFillType());
        out.insert(region);
        // The region is already in the set here, so an unknown type still yields the region, just
        // without anchor or curves.
        if (type < 0 || type > 3)
            continue;
        if (epCommonModel::Geometry* anchor = warp->getAnchorPoint())
            out.insert(anchor);
        // Type 0 stops at the anchor; types 1 to 3 go on to the warp curves if the caller asked
        // for them.
        if (type == 0 || !includeWarpCurves)
            continue;
        epCommonModel::NurbsCurve* sides[4];
        for (int i = 0; i < 4; ++i) {
            sides[i] = warp->curve(i);
            if (sides[i])
                out.insert(sides[i]);
        }
        for (epCommonModel::NurbsCurve* side : sides) {
            // The points that drive a side curve through its constraint operator are collected
            // along with it.
            auto* op = side ? epCommonModel::ConstrainedCurveOperator::getOperatorForEntity(side) : nullptr;
            if (!op)
                continue;
            kr::vector<kr::Reference<epCommonModel::Point3d>> points;
            op->getInputPointList(points);
            for (const kr::Reference<epCommonModel::Point3d>& p : points)
                out.insert(p.get());
        }
    }
}

// Swaps the older per-stroke operators for registered strokes. True also covers a layer with
// nothing to replace.
bool migrateFrom_RasterizeVectorOp_to_RasterizeVectorStrokesOp(epKernel::Group* layer)
{
    if (!layer)
        return false;
    kr::vector<epKernel::Entity*> all;
    layer->getAllEntities(all);
    kr::vector<epIllustration::RasterizeVectorOperator*> older;
    bool hasNewer = false;
    for (epKernel::Entity* e : all) {
        if (auto* o = epIllustration::RasterizeVectorOperator::getAsRasterizeVectorOperator(e))
            older.push_back(o);
        else if (epIllustration::RasterizeVectorStrokesOperator::getAsRasterizeVectorStrokesOperator(e))
            hasNewer = true;
    }
    // A layer holding both kinds is left untouched and reported as false.
    if (hasNewer && !older.empty())
        return false;
    // The strokes are held by reference and read before their operator goes, since the input edge
    // goes with it. They are registered only after the last older operator has been removed.
    kr::vector<kr::Reference<epKernel::Entity>> strokes;
    for (epIllustration::RasterizeVectorOperator* o : older) {
        if (epKernel::Entity* stroke = o->getInputEntity(epDC::Role(epIllustration::names::roleVectorInputVector(), 0, true)))
            strokes.push_back(kr::Reference<epKernel::Entity>(stroke));
        removeOperatorAndOutputs(layer, o);
    }
    for (const kr::Reference<epKernel::Entity>& stroke : strokes)
        epIllustration::strokes::registerStroke(layer, stroke.get(), false);
    return true;
}

}  // namespace epVectorLayerUtility

namespace epIllustration {

bool GuideCurveUtil::isGuideCurveVisible(LayerGroupItem* item)
{
    const VectorStrokeServices& s = vectorStrokeServices();
    if (!item || !s.hasGuideCurves || !s.hasGuideCurves(item))
        return false;
    epKernel::Document* document = item->getDocument();
    // Starts at a value that matches neither mode, so a service that leaves it unset means hidden.
    int mode = -1;
    if (!document || !s.guideCurveDisplayMode || !s.guideCurveDisplayMode(document, mode))
        return false;
    // Mode 1 shows the guides whatever layer is active; mode 0 shows them only while this item is
    // the active layer's.
    if (mode == 1)
        return true;
    if (mode != 0)
        return false;
    epKernel::Instance* active = illustrationActiveLayer(document);
    return active && LayerGroupItem::getLayerGroupItem(active) == item;
}

}  // namespace epIllustration
