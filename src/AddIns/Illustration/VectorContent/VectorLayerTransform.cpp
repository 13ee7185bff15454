// Moving, cropping and bounding a vector layer's content, baking its
// symmetry into curves and cutting its curves by a mask.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "AddIns/Illustration/RasterPaint/ImageToLineSegs.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "Base/Linear/Matrix2.h"
#include "GeometryAlgorithms/Planar/HullAndPacking.h"
#include "Kernel/DataModel/Occurrence.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

using namespace vectorNames;

namespace {

// An empty tile must not take part in the union: the bounds start as a tile of zeros, and joining
// it as a place would stretch the result to the origin. Otherwise the far ends are compared and
// turned back into sizes, so x 10 with width 5 and x 20 with width 10 give x 10 with width 20.
void unite(ilTile& into, const ilTile& t)
{
    if (t.empty())
        return;
    if (into.empty()) {
        into = t;
        return;
    }
    const int32_t x0 = std::min(into.x, t.x), y0 = std::min(into.y, t.y), z0 = std::min(into.z, t.z);
    const int32_t x1 = std::max(into.x + into.nx, t.x + t.nx), y1 = std::max(into.y + into.ny, t.y + t.ny);
    const int32_t z1 = std::max(into.z + into.nz, t.z + t.nz);
    into = ilTile(x0, y0, z0, x1 - x0, y1 - y0, z1 - z0);
}

// The whole pixels under the box's corners.
ilTile boxTile(const Rect8f& r)
{
    // The corners may come in any order, and a turned box gives the upright tile around it.
    // Rounding goes outwards: x from 2.3 to 7.1 gives a start of 2 and a width of 8 - 2 = 6.
    float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float hi[2] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (int k = 0; k < 4; ++k)
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], r.v[2 * k + a]);
            hi[a] = std::max(hi[a], r.v[2 * k + a]);
        }
    const int32_t x = static_cast<int32_t>(std::floor(lo[0])), y = static_cast<int32_t>(std::floor(lo[1]));
    return ilTile(x, y, 0, static_cast<int32_t>(std::ceil(hi[0])) - x, static_cast<int32_t>(std::ceil(hi[1])) - y, 1);
}

// The crop rectangle's bounds tile: its corners rounded.
ilTile roundedTile(const Rect8f& r)
{
    // Rounding to the nearest pixel can make the tile smaller than the rectangle, unlike boxTile.
    // For x from 2.6 to 7.4 this gives 3 with width 4, where boxTile would give 2 with width 6.
    int32_t lo[2] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
    int32_t hi[2] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    for (int k = 0; k < 4; ++k)
        for (int a = 0; a < 2; ++a) {
            const int32_t v = static_cast<int32_t>(std::lround(r.v[2 * k + a]));
            lo[a] = std::min(lo[a], v);
            hi[a] = std::max(hi[a], v);
        }
    return ilTile(lo[0], lo[1], 0, hi[0] - lo[0], hi[1] - lo[1], 1);
}

// The corners in turn, as the transform tool's rest rectangle holds them:
// p0, p1 up the first side from it, p2 across, p3 along. Taken the other
// way round the frame is mirrored: the warp reads the content with its
// axes swapped and the handles show x as y.
void setRect(Rect8f& r, const krLinear::Point2 (&p)[4])
{
    const krLinear::Vector2 along = p[3] - p[0], up = p[1] - p[0];
    // The sign of the cross product tells the sense of the corners. For the corners (0,0), (10,0),
    // (10,5), (0,5) the vector along is (0,5) and up is (10,0), so the value is 0 - 50, which is
    // negative, and the corners are stored in the order 0, 3, 2, 1. The first corner keeps its
    // place either way.
    const bool mirrored = along[0] * up[1] - along[1] * up[0] < 0.0;
    for (int k = 0; k < 4; ++k) {
        const krLinear::Point2& q = p[mirrored ? (4 - k) % 4 : k];
        r.v[2 * k] = static_cast<float>(q[0]);
        r.v[2 * k + 1] = static_cast<float>(q[1]);
    }
}

// One guide curve is enough to make the whole operator count as a guide.
bool opHasGuideCurve(VectorLayer* layer, epCommonModel::KCurveOperator* op)
{
    kr::vector<epCommonModel::NurbsCurve*> curves;
    op->getNurbsCurves(curves);
    for (epCommonModel::NurbsCurve* c : curves)
        if (VectorStroke* s = layer->getVectorStroke(c); s && s->isGuideCurve())
            return true;
    return false;
}

// The curves are listed before the first deletion, because the operator can go together with its
// curves. Callers must not use the operator after this call.
void deleteCurvesOf(epCommonModel::KCurveOperator* op)
{
    kr::vector<epCommonModel::NurbsCurve*> curves;
    op->getNurbsCurves(curves);
    for (epCommonModel::NurbsCurve* c : curves)
        epDC::DCGroup::deepEntityDelete(c);
}

// Marks the strokes of the operator's curves as dirty in all respects, so that they are painted
// anew. A curve without a stroke is passed over.
void repaintCurvesOf(VectorLayer* layer, epCommonModel::KCurveOperator* op)
{
    kr::vector<epCommonModel::NurbsCurve*> curves;
    op->getNurbsCurves(curves);
    for (epCommonModel::NurbsCurve* c : curves)
        if (VectorStroke* s = layer->getVectorStroke(c))
            s->setDirty(VectorStroke::eDirtyAll, true);
}

// Returns the first symmetry filter of the item's effect operator, or null. It does not look at
// whether the filter is enabled; that is left to the caller.
SymmetryEffectFilter* symmetryFilterOf(LayerGroupItem* item)
{
    EffectOperator* op = item ? item->getEffectOperator() : nullptr;
    if (!op)
        return nullptr;
    for (EffectFilter* f : op->getFilters())
        if (SymmetryEffectFilter* s = SymmetryEffectFilter::getAsSymmetryEffectFilter(f))
            return s;
    return nullptr;
}

}  // namespace

// ---- selection and bounds ------------------------------------------------------------------

int VectorLayer::setTransformSelectedGeometries(epKernel::OccurrenceRoot* root, Rect8f& rect, bool& rectSet,
                                                bool minArea)
{
    // Both containers describe one selection and are rebuilt together: a polyline standing for a
    // curve segment is in the first, and the second maps its identifier to the segment. A null
    // root or an empty selection leaves both empty.
    m_selectedGeometries.clear();
    m_segmentPolylines.clear();
    std::set<epKernel::Entity*> chosen;
    epKernel::SelectionSet* selection = root ? root->getSelectionSet() : nullptr;
    if (selection)
        for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next()) {
            // A curve segment: a polyline of its base curve's tessellation.
            if (epCommonModel::CurveSegmentData* segment = epVectorLayerUtility::getCurveSegmentData(*it)) {
                epCommonModel::KCurveOperator* op = getKCurveOper(segment->getBaseCurve());
                epCommonModel::Polyline2d* tess = op ? op->getTess() : nullptr;
                if (!tess)
                    continue;
                // The indices start at -1 so that a segment whose ends were not found can be told
                // apart. It is then skipped, as is one whose indices lie beyond the tessellation.
                int start = -1, middle = -1, end = -1;
                KCurveUtil::getSegPointIndices(*segment, op, start, middle, end);
                kr::vector<krLinear::Point2> vertices, piece;
                tess->getVertices(vertices);
                if (start < 0 || end < 0 || start >= vertices.size() || end >= vertices.size())
                    continue;
                // The ends can come in either order, and both are included: a start of 8 and an
                // end of 5 give the four vertices 5 to 8.
                for (int i = std::min(start, end); i <= std::max(start, end); ++i)
                    piece.push_back(vertices[i]);
                kr::Reference<epCommonModel::Polyline2d> line = epCommonModel::Polyline2d::create(piece, this, 6);
                if (line.isNull())
                    continue;
                // The reference keeps the segment alive as long as its polyline is listed, and
                // leads back from the polyline to the segment it was made from.
                m_segmentPolylines[line->getId()] = kr::Reference<epCommonModel::CurveSegmentData>(segment);
                chosen.insert(line.get());
                continue;
            }
            // From here on the item is a whole entity. Curves and regions count when they belong
            // to this layer, and a region also needs an outer bound.
            epKernel::Entity* e = (*it)->getEntityOcc().getEntity();
            if (!e)
                continue;
            if (auto* curve = epCommonModel::NurbsCurve::getAsNurbsCurve(e); curve && curve->getMembership() == this)
                chosen.insert(curve);
            else if (auto* region = VectorFillRegion::getAsVectorFillRegion(e);
                     region && region->getMembership() == this && region->hasOuterBound())
                chosen.insert(region);
        }
    for (epKernel::Entity* e : chosen)
        m_selectedGeometries.push_back(e);
    // The set removes duplicates but orders by address, which differs from run to run, so the list
    // is sorted by identifier.
    std::sort(m_selectedGeometries.begin(), m_selectedGeometries.end(),
              [](const epKernel::Entity* a, const epKernel::Entity* b) { return a->getId() < b->getId(); });

    kr::vector<epCommonModel::Geometry*> geometry;
    for (epKernel::Entity* e : m_selectedGeometries)
        if (auto* g = dynamic_cast<epCommonModel::Geometry*>(e))
            geometry.push_back(g);
    kr::vector<kr::Reference<krGeom::Polyline>> polys;
    // On this return neither the rectangle nor its flag is written, so the caller must have given
    // the flag its starting value.
    if (geometry.empty() || epVectorLayerUtility::getGeomPolys(geometry, polys) == 0)
        return static_cast<int>(m_selectedGeometries.size());
    if (minArea) {
        kr::vector<const krGeom::Polyline*> lines;
        for (const kr::Reference<krGeom::Polyline>& p : polys)
            lines.push_back(p.get());
        krGeom::Rect2 r;
        float ratio = 0;
        krGeom::minAreaBound(lines, 0.0, r, ratio);
        // A ratio of 1.001 or less falls through to the upright bounds below, so a turned
        // rectangle is used only when it differs noticeably by that measure.
        if (ratio > 1.001f) {
            // Grown by 1% about its centre.
            const krLinear::Point2 c((r.p0[0] + r.p3[0]) / 2, (r.p0[1] + r.p3[1]) / 2);
            // Moves a corner away from the centre by a hundredth of its distance, so one that is
            // 100 pixels off ends at 101. The handles then stand a little clear of the content.
            auto grown = [&](const krLinear::Point2& p) { return c + 1.01 * (p - c); };
            // In the bound, p0 and p3 are opposite corners, as the centre above shows. They are
            // therefore passed as p0, p1, p3, p2, which goes round the rectangle; the plain order
            // would cross over.
            const krLinear::Point2 corners[4] = {grown(r.p0), grown(r.p1), grown(r.p3), grown(r.p2)};
            setRect(rect, corners);
            rectSet = true;
            return static_cast<int>(m_selectedGeometries.size());
        }
    }
    // Works on the selection stored above, so it must come after the list is filled. Without an
    // area there is no rectangle, and the flag is set to false.
    const ilTile t = getBoundaryTile(true);
    rectSet = t.nx > 0 && t.ny > 0;
    if (rectSet) {
        const krLinear::Point2 corners[4] = {krLinear::Point2(t.x, t.y), krLinear::Point2(t.x + t.nx, t.y),
                                             krLinear::Point2(t.x + t.nx, t.y + t.ny),
                                             krLinear::Point2(t.x, t.y + t.ny)};
        setRect(rect, corners);
    }
    return static_cast<int>(m_selectedGeometries.size());
}

// Bounds the stored selection, or the whole layer when nothing is selected. The strokes fall back
// to all of the layer's when the selection has neither curve nor segment polyline, while the
// regions do so only when the selection is empty.
ilTile VectorLayer::getBoundaryTile(bool withoutTexts)
{
    ilTile tile(0, 0, 0, 0, 0, 0);
    kr::vector<epKernel::Entity*> strokes;
    kr::vector<VectorFillRegion*> regions;
    bool polylines = false;
    for (epKernel::Entity* e : m_selectedGeometries) {
        if (auto* curve = epCommonModel::NurbsCurve::getAsNurbsCurve(e)) {
            if (VectorStroke* s = getVectorStroke(curve))
                strokes.push_back(s);
        } else if (auto* region = VectorFillRegion::getAsVectorFillRegion(e)) {
            regions.push_back(region);
        } else if (auto* line = dynamic_cast<epCommonModel::Polyline2d*>(e)) {
            // A segment's polyline, widened by 2 pixels on each side.
            kr::vector<krLinear::Point2> v;
            line->getVertices(v);
            if (v.empty())
                continue;
            double lo[2] = {v[0][0], v[0][1]}, hi[2] = {v[0][0], v[0][1]};
            for (const krLinear::Point2& q : v)
                for (int a = 0; a < 2; ++a) {
                    lo[a] = std::min(lo[a], q[a]);
                    hi[a] = std::max(hi[a], q[a]);
                }
            // For x from 10.2 to 20.5 the tile starts at 10 - 2 = 8 and ends at 21 + 2 = 23, a
            // width of 15. The margin also gives a straight level or upright segment some area.
            const int32_t x = static_cast<int32_t>(std::floor(lo[0])) - 2, y = static_cast<int32_t>(std::floor(lo[1])) - 2;
            unite(tile, ilTile(x, y, 0, static_cast<int32_t>(std::ceil(hi[0])) + 2 - x,
                               static_cast<int32_t>(std::ceil(hi[1])) + 2 - y, 1));
            polylines = true;
        }
    }
    if (strokes.empty() && !polylines)
        getAllVectorStrokes(strokes);
    for (epKernel::Entity* s : strokes) {
        // The painted tiles are preferred, as they tell what the stroke really covers on the
        // canvas.
        const ilTileManager painted = epVectorLayerUtility::getStrokeBound(s, nullptr);
        if (!painted.isEmpty()) {
            unite(tile, painted.getUnionTile());
            continue;
        }
        // Not painted yet: the curve's own bound.
        epCommonModel::NurbsCurve* curve = VectorStroke::getAsVectorStroke(s)->getNurbsCurve();
        // toNUX hands out a spline that belongs to this code, so it has to be freed with
        // nux_delete once its bound has been read.
        nux_spline* k = curve ? curve->getSpline().toNUX() : nullptr;
        if (k) {
            unite(tile, epVectorLayerUtility::getCurveBound(k));
            nux_delete(&k);
        }
    }
    if (m_selectedGeometries.empty()) {
        kr::vector<epKernel::Entity*> all;
        getAllVectorFillRegion(all);
        for (epKernel::Entity* r : all)
            regions.push_back(VectorFillRegion::getAsVectorFillRegion(r));
    }
    // A region without a warp operator or points has no bound and adds nothing.
    for (VectorFillRegion* r : regions) {
        ilTile t;
        if (getRegionBoundTile(r, t))
            unite(tile, t);
    }
    // The texts of the whole layer are added here, whatever is selected, which is why the bounds
    // of a selection are asked for without them.
    if (!withoutTexts) {
        kr::vector<epKernel::Entity*> texts;
        getAllVectorTexts(texts);
        for (epKernel::Entity* e : texts)
            unite(tile, boxTile(VectorText::getAsVectorText(e)->getBoundingBox()));
    }
    return tile;
}

// ---- moving --------------------------------------------------------------------------------

void VectorLayer::transform(const krLinear::AffineMatrix2& m)
{
    // Moves the layer's whole content, not just the selection: curves, painted strokes, the points
    // of the fills and texts, in that order, and evaluates the graph once at the end. Curves
    // without a tessellation are left as they are.
    kr::vector<epCommonModel::KCurveOperator*> ops;
    getAllKOpers(ops);
    for (epCommonModel::KCurveOperator* op : ops) {
        epCommonModel::Polyline2d* tess = op->getTess();
        if (!tess)
            continue;
        kr::vector<krLinear::Point2> points;
        tess->getVertices(points);
        for (krLinear::Point2& p : points)
            p = p * m;
        op->updateTessAndPins(points);
    }
    // The painted strokes are moved as pixels together with the curves, so the picture agrees with
    // the geometry. The damage comes from the image transform itself.
    if (getRasterizeVectorStrokesOperator())
        if (Image* image = strokeImage()) {
            image->transactWQMImage();
            ilTileManager damage;
            if (imageUtilityImageTransform(image->getWQMImage(false), m, damage))
                image->addDamageTile(damage);
        }
    kr::vector<epKernel::Entity*> regions;
    getAllVectorFillRegion(regions);
    // Neighbouring fills can share points, so the set spans all regions and each point is moved
    // once. Without it a shift by 10 would move a shared point by 20. The z value is kept.
    std::set<epCommonModel::Point3d*> moved;
    for (epKernel::Entity* r : regions) {
        std::set<epCommonModel::Point3d*> points;
        getRegionDefPnts(VectorFillRegion::getAsVectorFillRegion(r), points);
        for (epCommonModel::Point3d* p : points)
            if (moved.insert(p).second) {
                const krLinear::Point2 q = krLinear::Point2(p->evalPoint()[0], p->evalPoint()[1]) * m;
                p->setPoint(krLinear::Point(q[0], q[1], p->evalPoint()[2]));
            }
    }
    // Texts are moved through a table of services. If its transform entry is not set, they stay
    // where they are.
    if (const auto& util = vectorTextUtilServices(); util.transform) {
        kr::vector<epKernel::Entity*> texts;
        getAllVectorTexts(texts);
        for (epKernel::Entity* e : texts)
            util.transform(this, e, m);
    }
    evaluate(getEvaluationContext(nullptr, nullptr));
}

void VectorLayer::translate(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    // The texts are counted in, so that a layer holding nothing but text still has bounds and is
    // moved. Without any area there is nothing to do.
    const ilTile bound = getBoundaryTile(false);
    if (bound.nx == 0 || bound.ny == 0)
        return;
    krLinear::AffineMatrix2 m(1.0);
    m.translate(dx, dy);
    transform(m);
    damageCurrentTile(false);
}

// Brings the content into the frame of the crop rectangle: first turned until the rectangle is
// upright, then shifted until its corner is at the origin. Nothing is cut away here, and content
// outside the rectangle stays in the layer.
void VectorLayer::crop(const Rect8f& rect)
{
    Rect8f r = rect;
    // The edge from the first corner to the fourth.
    const float dx = r.v[6] - r.v[0], dy = r.v[7] - r.v[1];
    float angle = 0;
    // The test keeps the division from a zero dx, and an upright edge gets a quarter turn by the
    // sign of dy. The arc tangent stays within a quarter turn, so an edge that runs backwards,
    // such as dx = -10 and dy = 0, gives 0 and the content is not turned upside down.
    if (std::fabs(dx) > 1e-8f)
        angle = std::atan(dy / dx);
    else if (dy > 0)
        angle = static_cast<float>(M_PI / 2);
    else if (dy < 0)
        angle = static_cast<float>(-M_PI / 2);
    if (std::fabs(angle) > 1e-8f) {
        krLinear::AffineMatrix2 rotation(1.0);
        rotation.rotate(-angle);
        transform(rotation);
        // The rectangle is turned by the same matrix as the content. Otherwise the shift below
        // would be worked out from the old position.
        for (int k = 0; k < 4; ++k) {
            const krLinear::Point2 q = krLinear::Point2(r.v[2 * k], r.v[2 * k + 1]) * rotation;
            r.v[2 * k] = static_cast<float>(q[0]);
            r.v[2 * k + 1] = static_cast<float>(q[1]);
        }
    }
    // Rounding takes up the small errors of the rotation and keeps the shift to whole pixels: a
    // corner at 99.9998 counts as 100, and the content moves by -100.
    const ilTile t = roundedTile(r);
    if (t.x != 0 || t.y != 0) {
        krLinear::AffineMatrix2 shift(1.0);
        shift.translate(-t.x, -t.y);
        transform(shift);
    }
}

// ---- baking and masks ----------------------------------------------------------------------

void VectorLayer::bakeEffect() { bakeEffectFrom(this); }

// The source may be this layer or another one. A null source changes nothing: the symmetry step
// returns early and the opacity is kept.
void VectorLayer::bakeEffectFrom(LayerGroupItem* source)
{
    bakeSymmetryEffect(source);
    if (source)
        setOpacity(source->getOpacity());
}

// Copies the source's curves into this layer, cuts the copies by the filter's mask, deletes the
// parts outside and repeats the parts inside by the symmetry. It returns without a change if the
// source is not a vector layer or has no enabled symmetry filter.
void VectorLayer::bakeSymmetryEffect(LayerGroupItem* source)
{
    VectorLayer* from = getAsVectorLayer(source);
    SymmetryEffectFilter* filter = symmetryFilterOf(from);
    if (!from || !filter || !filter->enabled())
        return;
    // The mask is refreshed before it is fetched, so that the cut follows the filter's present
    // settings.
    filter->refreshCanvasMask();
    kr::TempReference<ilSmartImage> mask = filter->getCanvasMask();
    if (mask.isNull())
        return;
    // Comes before the bounds are read for the conversion, so the convertor gets the bounds left
    // after shrinking.
    mask->ForceShrinkAttempt(true);
    int width = 0, height = 0;
    if (!illustrationCanvasSize(*this, width, height))
        return;
    ImageToLineSegsConvertor convert(mask, mask->getBounds());
    const kr::vector<kr::vector<LineSeg>> lists = convert.doConvert(width, height, true);
    if (lists.empty())
        return;
    const krLinear::Point2 origin = filter->getOriginInCanvasSpace();
    const double angle = filter->getAngleInDegrees();
    const int type = static_cast<int>(filter->getSymmetryType());
    const int sections = filter->getNumRadialSections();
    // The operators are listed before the first copy is made. When the source is this layer, the
    // new curves are thus not taken for further sources.
    kr::vector<epCommonModel::KCurveOperator*> ops;
    from->getAllKOpers(ops);
    for (epCommonModel::KCurveOperator* op : ops) {
        if (opHasGuideCurve(from, op))
            continue;
        // The cut is made on a copy, because the operator belongs to the source and must keep its
        // full curve.
        epCommonModel::KCurveOperator* copy = KCurveUtil::copyCurve(op, this);
        if (!copy)
            continue;
        for (const kr::vector<LineSeg>& list : lists) {
            kr::vector<epCommonModel::KCurveOperator*> inside, outside;
            KCurveUtil::cut(copy, list, inside, outside);
            evaluate(getEvaluationContext(nullptr, nullptr));
            for (epCommonModel::KCurveOperator* piece : outside)
                deleteCurvesOf(piece);
            for (epCommonModel::KCurveOperator* piece : inside) {
                // Type 0 adds one mirrored piece. Type 1 starts at 1 because the piece itself is
                // the first section: with 6 sections the copies are turned by 60, 120, 180, 240
                // and 300 degrees. The constant 360.0 keeps fractions, so 7 sections give steps of
                // about 51.43. For other types the pieces are just cut.
                if (type == 0)
                    KCurveUtil::createBilateralCurve(piece, origin, angle, this);
                else if (type == 1)
                    for (int m = 1; m < sections; ++m)
                        KCurveUtil::createRadialCurve(piece, origin, 360.0 / sections * m, this);
            }
        }
    }
}

// Cuts the layer's own curves, unlike the baking, which works on copies. Empty lists leave the
// layer as it is; they do not mean that everything lies outside.
void VectorLayer::applyMaskImage(const kr::vector<kr::vector<LineSeg>>& lists)
{
    if (lists.empty())
        return;
    kr::vector<epCommonModel::KCurveOperator*> ops;
    if (getAllKOpers(ops) == 0)
        return;
    // Identifiers are kept instead of pointers, because the cutting and deleting below can remove
    // an operator before its turn. Operators that the cuts create are not in this list.
    kr::vector<uint64_t> ids;
    for (epCommonModel::KCurveOperator* op : ops)
        ids.push_back(op->getId());
    for (uint64_t id : ids)
        for (const kr::vector<LineSeg>& list : lists) {
            // An operator all outside went with its curves.
            auto* op = dynamic_cast<epCommonModel::KCurveOperator*>(getEntity(epKernel::EntityKey(id)));
            if (!op)
                break;
            kr::vector<epCommonModel::KCurveOperator*> inside, outside;
            // The graph is evaluated after the cut and before the pieces are used. The outer
            // pieces are then deleted, and the inner ones are repainted because the old paint
            // still shows the uncut stroke.
            KCurveUtil::cut(op, list, inside, outside);
            evaluate(getEvaluationContext(nullptr, nullptr));
            for (epCommonModel::KCurveOperator* piece : outside)
                deleteCurvesOf(piece);
            for (epCommonModel::KCurveOperator* piece : inside)
                repaintCurvesOf(this, piece);
        }
}

}  // namespace epIllustration
