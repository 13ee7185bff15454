// Warping a vector layer's geometry: while a transform is under way the
// layer shows a warped copy of its pixels and keeps warped copies of its
// polylines beside the sources, so that baking bends curves, not pixels.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"
#include "AddIns/Illustration/GraphOperators/TextToImageOperator.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "Base/Linear/Matrix2.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilTypes.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

using epCommonModel::KCurveOperator;
using epCommonModel::NurbsCurve;
using epCommonModel::Point3d;
using epCommonModel::Polyline2d;
using namespace vectorNames;

namespace vectorNames {
// The three roles are parallel lists on the warp operator. A geometry's untouched copy, its warped
// copy and the source it came from are appended together, so that later code can pair them by
// position within their kind. Fill regions go under the original role alone.
const krString::ConstantCString& roleWarpInputUVs()
{
    // Interned on the first call and kept for the life of the program, so the returned reference
    // stays valid and later calls do no new lookup.
    static const krString::ConstantCString s = krString::intern("RoleWarp_InputUVs");
    return s;
}
const krString::ConstantCString& roleWarpOutputCurve()
{
    static const krString::ConstantCString s = krString::intern("RoleWarp_OutputCurve");
    return s;
}
const krString::ConstantCString& roleWarpOriginalCurve()
{
    static const krString::ConstantCString s = krString::intern("RoleWarp_OriginalCurve");
    return s;
}
}  // namespace vectorNames

namespace {

// Keeps entity lists apart by type while preserving their order. That order is what matters:
// lines[i] of the inputs, the outputs and the originals describe the same geometry, even when one
// list also carries entries the others lack.
struct ByKind {
    kr::vector<Polyline2d*> lines;
    kr::vector<NurbsCurve*> curves;
    kr::vector<Point3d*> points;
    kr::vector<VectorFillRegion*> regions;
};

ByKind sortByKind(const kr::vector<epKernel::Entity*>& entities)
{
    ByKind out;
    for (epKernel::Entity* e : entities) {
        if (auto* l = dynamic_cast<Polyline2d*>(e))
            out.lines.push_back(l);
        else if (auto* c = dynamic_cast<NurbsCurve*>(e))
            out.curves.push_back(c);
        else if (Point3d* p = Point3d::getAsPoint3d(e))
            out.points.push_back(p);
        else if (VectorFillRegion* r = VectorFillRegion::getAsVectorFillRegion(e))
            out.regions.push_back(r);
    }
    return out;
}

// Reads a role's inputs in index order, which the pairing between roles depends on. A null
// operator gives an empty list, so callers need not test for a running transform first.
kr::vector<epKernel::Entity*> inputsOf(epDC::DCOperator* op, const krString::ConstantCString& role)
{
    kr::vector<epKernel::Entity*> out;
    const int n = op ? op->getNumInputs(role) : 0;
    for (int i = 0; i < n; ++i)
        out.push_back(op->getInputEntity(epDC::Role(role, i, true)));
    return out;
}

// The output counterpart of inputsOf, with the same index order and the same empty result for a
// null operator.
kr::vector<epKernel::Entity*> outputsOf(epDC::DCOperator* op, const krString::ConstantCString& role)
{
    kr::vector<epKernel::Entity*> out;
    const int n = op ? op->getNumOutputs(role) : 0;
    for (int i = 0; i < n; ++i)
        out.push_back(op->getOutputEntity(epDC::Role(role, i, true)));
    return out;
}

// Compares coordinates exactly, with no tolerance, so the slightest shift counts as a change.
// updateSegmentsInOneKCurve uses it to leave out segments the warp did not move.
bool sameVertices(const Polyline2d* a, const Polyline2d* b)
{
    kr::vector<krLinear::Point2> pa, pb;
    a->getVertices(pa);
    b->getVertices(pb);
    if (pa.size() != pb.size())
        return false;
    for (int i = 0; i < pa.size(); ++i)
        if (pa[i][0] != pb[i][0] || pa[i][1] != pb[i][1])
            return false;
    return true;
}

// The affine map taking from[k] to to[k] for k = 0, 1, 2; false when the
// first three lie on a line.
bool vectorLayerAffineThrough(const krLinear::Point2 (&from)[3], const krLinear::Point2 (&to)[3],
                              krLinear::AffineMatrix2& m)
{
    // Solves the linear part from the two edge vectors leaving from[0], and adds the translation
    // last. Points are row vectors: x' = x*values[0] + y*values[2] + values[4], and y' =
    // x*values[1] + y*values[3] + values[5].
    const krLinear::Vector2 u = from[1] - from[0], v = from[2] - from[0];
    const krLinear::Vector2 a = to[1] - to[0], b = to[2] - to[0];
    const double det = u[0] * v[1] - u[1] * v[0];
    // Written as a negated comparison so that a NaN determinant is refused too, not just one close
    // to zero.
    if (!(std::fabs(det) > 1e-12))
        return false;
    // For example, (0,0), (2,0), (0,1) going to (5,5), (5,9), (3,5) has det 2 and gives 0, 2, -2,
    // 0 as the linear part. With 5, 5 as the translation, (2,0) lands on (0+5, 4+5) = (5,9).
    double values[6] = {(v[1] * a[0] - u[1] * b[0]) / det, (v[1] * a[1] - u[1] * b[1]) / det,
                        (u[0] * b[0] - v[0] * a[0]) / det, (u[0] * b[1] - v[0] * a[1]) / det, 0.0, 0.0};
    // The translation is whatever remains once the linear part has been applied to from[0], so
    // that corner is hit exactly up to rounding.
    values[4] = to[0][0] - (from[0][0] * values[0] + from[0][1] * values[2]);
    values[5] = to[0][1] - (from[0][0] * values[1] + from[0][1] * values[3]);
    m.set(values);
    return true;
}

// Where a text goes under the warp. A text is drawn upright from its box's
// first corner along its first side, so it cannot bend: it is handed on by
// the warp's own map when the warp is affine (values), otherwise by the
// affine map that takes three corners of its box where the warp takes
// them. Nor can it be mirrored: under a map that turns the box over, it
// reads forward across the box the map gives, from whichever of the two
// turned-back sides turns it least.
bool vectorLayerTextMap(const VectorText& text, const WarpEngine& engine, const double* values,
                        krLinear::AffineMatrix2& m)
{
    // Corners 0, 1 and 3 are the first corner and its two neighbours, so they span the box. Corner
    // 2 is needed just for the mirrored case below.
    const krLinear::Point2 from[3] = {text.getCorner(VectorText::eCorner0), text.getCorner(VectorText::eCorner1),
                                      text.getCorner(VectorText::eCorner3)};
    if (values) {
        m.set(values);
    } else {
        krLinear::Point2 to[3];
        for (int k = 0; k < 3; ++k) {
            krLinear::Point2Flt cell;
            // A corner the engine cannot place keeps its old position, and the map is still built
            // from the other two.
            if (!engine.getWarpedPoint(from[k], to[k], nullptr, cell, false))
                to[k] = from[k];
        }
        if (!vectorLayerAffineThrough(from, to, m))
            return false;
    }
    const double* a = m;
    // A negative determinant means the map turns the box over. The negated test lets a zero or NaN
    // determinant take the early return.
    if (!(a[0] * a[3] - a[1] * a[2] < 0.0))
        return true;
    // The four corners as the mirroring map leaves them, in box order. Choosing a different
    // starting corner and direction among them undoes the mirroring without leaving the mapped
    // box.
    const krLinear::Point2 c[4] = {from[0] * m, from[1] * m, text.getCorner(VectorText::eCorner2) * m, from[2] * m};
    // Read back along the first side, or stood on the last.
    const krLinear::Point2 along[3] = {c[1], c[0], c[2]}, stood[3] = {c[3], c[2], c[0]};
    // The original direction of the first side, against which both candidate readings are
    // measured.
    const krLinear::Vector2 was = from[1] - from[0];
    // The absolute angle in radians between the old first side and the candidate's, from the cross
    // and dot products, so the lengths do not matter.
    auto turn = [&](const krLinear::Point2 (&to)[3]) {
        const krLinear::Vector2 now = to[1] - to[0];
        return std::fabs(std::atan2(was[0] * now[1] - was[1] * now[0], was[0] * now[0] + was[1] * now[1]));
    };
    // Take a box 4 wide and 2 high at the origin. Mirrored left to right, the first side read back
    // runs (-4,0) to (0,0), a turn of 0, so "along" wins. Flipped top to bottom, that side would
    // turn by pi, while the last side runs (0,-2) to (4,-2) with no turn, so "stood" wins. The
    // small tolerance settles a near tie in favour of "along".
    krLinear::AffineMatrix2 forward(1.0);
    if (!vectorLayerAffineThrough(from, turn(along) <= turn(stood) + 1e-9 ? along : stood, forward))
        return false;
    m = forward;
    return true;
}

// Where the warp takes a text, as Finish puts it: its box through the
// text's map, its font grown or shrunk by the map's mean scale (a font
// several texts share, once, by the first one's), and the pivot and turn
// its handles show following it. A text the map leaves where it is does
// not move, but a font it shares may grow.
struct VectorLayerTextPlace {
    // Borrowed from the layer. A place is a plan to be used at once, not something to keep while
    // texts may be removed.
    VectorText* text = nullptr;
    krLinear::AffineMatrix2 map{1.0};
    // False also when no map could be found; the map is then reset to the identity, so it can be
    // applied without checking.
    bool moves = false;
    // Null when the text has no font info; otherwise used as the key by which texts sharing a font
    // are recognised.
    FontInfo* font = nullptr;
    bool sizesFont = false;  // this text's place sizes its font
    bool grows = false;      // its font is sized
    // One of the two sizes is in force and the other is -1. A negative point size with a positive
    // pixel size means the font is measured in pixels.
    double pointSize = -1.0;
    int pixelSize = -1;
};

// Works out the places without changing any text or font. The live picture and the final bake both
// take their placement from here, which is what keeps them in agreement.
std::vector<VectorLayerTextPlace> vectorLayerTextPlaces(VectorLayer& layer, const WarpEngine& engine)
{
    std::vector<VectorLayerTextPlace> out;
    kr::vector<epKernel::Entity*> texts;
    layer.getAllVectorTexts(texts);
    double values[6];
    // Asked once for the whole layer: an affine warp gives its own map to every text, while any
    // other warp needs a map fitted to each box.
    const bool affine = engine.getAffineMap(values);
    // Fonts already sized, with their new point and pixel sizes. The first moved text that changes
    // scale decides for its font.
    std::map<FontInfo*, std::pair<double, int>> sized;
    for (epKernel::Entity* e : texts) {
        VectorText* text = VectorText::getAsVectorText(e);
        if (!text)
            continue;
        VectorLayerTextPlace place;
        place.text = text;
        place.font = text->getFontInfo().get();
        if (place.font) {
            place.pointSize = place.font->getPointSize();
            place.pixelSize = place.font->getPixelSize();
        }
        place.moves = vectorLayerTextMap(*text, engine, affine ? values : nullptr, place.map);
        const double* a = place.map;
        // The grid's map of a move carries noise of a millionth; the box
        // it gives a text is drawn from its whole pixels, so a move that
        // should leave the box its size leaves it exactly so (a mirror
        // about the text's own middle hands it back where it was).
        const double identity[6] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
        // Checks just the linear part, so a plain move of any distance qualifies.
        bool upright = true;
        for (int k = 0; k < 4; ++k)
            upright = upright && std::fabs(a[k] - identity[k]) <= 1e-6;
        if (upright) {
            // The linear part becomes exactly the identity, and a translation within 1e-4 of a
            // whole number is rounded to it: 12.00003 becomes 12, while 12.3 stays as it is.
            double snapped[6] = {1.0, 0.0, 0.0, 1.0, a[4], a[5]};
            for (int k = 4; k < 6; ++k)
                if (std::fabs(snapped[k] - std::round(snapped[k])) <= 1e-4)
                    snapped[k] = std::round(snapped[k]);
            place.map.set(snapped);
        }
        // Exact equality is enough here, because the snapping above has already removed the noise
        // from a map that should be the identity.
        bool still = true;
        for (int k = 0; k < 6; ++k)
            still = still && a[k] == identity[k];
        // A text with no usable map is treated as one that stays put.
        if (!place.moves || still) {
            place.moves = false;
            place.map = krLinear::AffineMatrix2(1.0);
        }
        // The square root of the area factor. Doubling both directions gives sqrt(4) = 2, so 12
        // points becomes 24 before clamping; stretching by 2 one way and 0.5 the other gives 1 and
        // leaves the font as it was.
        const double scale = std::sqrt(std::fabs(a[0] * a[3] - a[1] * a[2]));
        // The count test keeps a later text with another scale from overriding the size already
        // chosen for a shared font.
        if (place.moves && place.font && std::fabs(scale - 1.0) > 1e-6 && !sized.count(place.font)) {
            // As the font's setters keep the sizes, within their range.
            if (place.pointSize < 0.0 && place.pixelSize > 0) {
                // A font measured in pixels stays so: the scaled size is rounded to a whole pixel
                // and then held within the permitted range.
                int lo = 0, hi = 0;
                FontInfo::getFontPixelSizeRange(lo, hi);
                place.pixelSize = std::max(lo, std::min(static_cast<int>(std::lround(place.pixelSize * scale)), hi));
                place.pointSize = -1.0;
            } else {
                // Point sizes keep their fraction and are clamped without rounding.
                double lo = 0.0, hi = 0.0;
                FontInfo::getFontPointSizeRange(lo, hi);
                place.pointSize = std::max(lo, std::min(place.pointSize * scale, hi));
                place.pixelSize = -1;
            }
            // Marks the one place that writes the font, so that baking sets a shared font once.
            place.sizesFont = true;
            sized[place.font] = {place.pointSize, place.pixelSize};
        }
        out.push_back(place);
    }
    // Every text of a grown font is drawn at its new size.
    for (VectorLayerTextPlace& place : out)
        if (auto it = sized.find(place.font); it != sized.end()) {
            // Needs a second pass, because a text earlier in the list may share a font that a
            // later one sized. Such a text can grow without moving.
            place.grows = true;
            place.pointSize = it->second.first;
            place.pixelSize = it->second.second;
        }
    return out;
}

// A text as its place draws it: its fields with the box and font sizes of
// the place, through the text's own fill; null where that cannot be said.
kr::TempReference<ilSmartImage> vectorLayerDrawTextAt(VectorLayer& layer, const VectorLayerTextPlace& place,
                                                       ilTile& tile)
{
    // Works on a copy of the text's fields, so drawing the preview leaves the text itself
    // unchanged.
    TextItemFields fields;
    auto* fill = dynamic_cast<FillWarpOperator*>(layer.getFillWarpOperator(place.text));
    ilPixel pixel;
    // The fill has to be a solid four-channel colour; any other fill gives null and leaves the
    // caller without a redrawn text.
    if (!vectorTextFields(place.text, fields) || !fill || !fill->solidFillPixel(pixel) || pixel.nc() != 4)
        return kr::TempReference<ilSmartImage>();
    krLinear::Point2 c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = place.text->getCorner(static_cast<VectorText::ETextCorner>(k)) * place.map;
    // The mapped corners need not form a rectangle under a shear, so a box is built through them
    // and the corners are read back from that box, not from the map.
    const Rect8f box = VectorText::boxThrough(c[0], c[1], c[2], c[3]);
    for (int k = 0; k < 4; ++k)
        fields.corners[k] = VectorText::boxCorner(box, static_cast<VectorText::ETextCorner>(k));
    // Width is taken along the first side and height along the last, so both hold for a turned box
    // as well.
    fields.width = VectorText::boxBound(box, VectorText::eBound0).length();
    fields.height = VectorText::boxBound(box, VectorText::eBound3).length();
    fields.translate = fields.corners[0];
    fields.rotation = VectorText::boxRotate(box);
    if (place.font) {
        // The sizes come from the place because the font still holds its old ones until the warp
        // is baked.
        fields.font.pointSize = place.pointSize;
        fields.font.pixelSize = place.pixelSize;
    }
    // Marks the content as dirty, since the box and sizes no longer agree with what was drawn for
    // the text before.
    fields.dirty = VectorText::eDirtyContent;
    return TextToImageOperator::drawFilled(fields, pixel, tile);
}

// Each text of the layer where the warp takes it (vectorLayerTextPlaces).
void vectorLayerWarpTexts(VectorLayer& layer, const WarpEngine& engine)
{
    // Without the transform service no box can be moved, so the fonts are left alone too;
    // otherwise texts would grow inside unchanged boxes.
    const VectorTextUtilServices& util = vectorTextUtilServices();
    if (!util.transform)
        return;
    // The places are all computed before the loop starts, so setting a font's size here cannot
    // alter the scale worked out for a later text.
    for (const VectorLayerTextPlace& place : vectorLayerTextPlaces(layer, engine)) {
        VectorText* text = place.text;
        if (place.sizesFont) {
            // The sizes in the place are final values, not factors. The same test as in the
            // planning picks the setter, so a font keeps its unit.
            if (place.pixelSize > 0 && place.pointSize < 0.0)
                place.font->setPixelSize(place.pixelSize);
            else
                place.font->setPointSize(place.pointSize);
        }
        if (!place.moves)
            continue;
        const krLinear::AffineMatrix2& m = place.map;
        // Read before the transform, since afterwards the old direction of the first side is gone.
        const krLinear::Vector2 before = text->getBound(VectorText::eBound0);
        util.transform(&layer, text, m);
        // The pivot goes through the same map as the box, so it keeps its place relative to the
        // text.
        text->setXformPivot(text->getXformPivot() * m);
        const krLinear::Vector2 after = text->getBound(VectorText::eBound0);
        // The raw difference of two angles can be off by a full turn: from 170 to -170 degrees it
        // gives -340, which the loops below bring to 20 when the stored rotation is 0.
        double turn = (std::atan2(after[1], after[0]) - std::atan2(before[1], before[0])) * 180.0 / M_PI;
        if (std::fabs(turn) > 1e-9) {
            turn += text->getXformRotate();
            // Keeps the stored rotation from -180 up to but not including 180, so 180 itself is
            // stored as -180.
            while (turn < -180.0)
                turn += 360.0;
            while (turn >= 180.0)
                turn -= 360.0;
            text->setXformRotate(turn);
        }
    }
}

// The ink of the selected curves as a one-channel mask of its coverage;
// null when a selected piece of ink is not one of a painted stroke's.
kr::TempReference<ilWQMImage> vectorLayerSelectedInk(VectorLayer& layer, const kr::vector<epKernel::Entity*>& selected)
{
    // The strokes are painted again by the layer's own stroke operator, so the mask follows the
    // ink as that operator lays it down.
    auto* raster = dynamic_cast<RasterizeVectorStrokesOperator*>(layer.getRasterizeVectorStrokesOperator());
    if (!raster)
        return kr::TempReference<ilWQMImage>();
    // Gathers the ink of the selected strokes in one image, apart from the layer's raster, so
    // unselected ink lying over or under it does not enter the mask.
    kr::TempReference<ilSmartImage> ink(new ilSmartImage(NullPixel));
    bool any = false;
    for (epKernel::Entity* e : selected) {
        if (dynamic_cast<Polyline2d*>(e))
            return kr::TempReference<ilWQMImage>();  // a piece of a curve: its stroke's ink is whole
        auto* curve = dynamic_cast<NurbsCurve*>(e);
        VectorStroke* stroke = curve ? layer.getVectorStroke(curve) : nullptr;
        // A curve without a stroke, or a guide curve, adds no ink but does not spoil the mask for
        // the others.
        if (!stroke || stroke->isGuideCurve())
            continue;
        // One stroke that cannot be painted voids the whole mask, as a partial one would move some
        // of the selected ink and leave the rest behind.
        if (!raster->paintStrokeInto(ink, stroke))
            return kr::TempReference<ilWQMImage>();
        any = true;
    }
    // With nothing painted the caller gets null, not an empty mask, and so freezes the shown
    // image.
    if (!any)
        return kr::TempReference<ilWQMImage>();
    ink->ForceShrinkAttempt(true);
    const ilTile b = ink->getBounds();
    kr::TempReference<ilSmartImage> mask(new ilSmartImage(NullMaskPixel));
    // Copies the top byte, the alpha, as the coverage: 0x80FFFFFF gives 128. Pixels with zero
    // alpha are skipped and stay at the mask's null value.
    for (int y = b.y; y < b.y + b.ny; ++y)
        for (int x = b.x; x < b.x + b.nx; ++x)
            if (const unsigned alpha = ink->GetPixel(x, y) >> 24)
                mask->SetPixelExp(x, y, alpha);
    return kr::TempReference<ilWQMImage>(mask.get());
}

// The whole pixels a warp rectangle's corners reach.
ilTile vectorLayerWarpRectTile(const ::Rect8f& r)
{
    // The rectangle holds its four corners as x, y pairs in one array and may be turned or skewed,
    // so the extremes are searched over all four corners.
    double lo[2] = {r.p[0], r.p[1]}, hi[2] = {r.p[0], r.p[1]};
    for (int k = 1; k < 4; ++k)
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], double(r.p[2 * k + a]));
            hi[a] = std::max(hi[a], double(r.p[2 * k + a]));
        }
    // Floor at the low end and ceil at the high end, so partly covered pixels count: x from 1.2 to
    // 3.5 gives a start of 1 and a width of 3. Floor also rounds -0.5 to -1, where a plain cast
    // would give 0.
    const int32_t x = static_cast<int32_t>(std::floor(lo[0])), y = static_cast<int32_t>(std::floor(lo[1]));
    return ilTile(x, y, 0, static_cast<int32_t>(std::ceil(hi[0])) - x, static_cast<int32_t>(std::ceil(hi[1])) - y, 1);
}

}  // namespace

// The operator is found by its name within the layer, not through a stored pointer, so nothing
// here can go stale when it is removed.
TransformWarpOperator* VectorLayer::getWarpOperator() const
{
    return TransformWarpOperator::getAsTransformWarpOperator(
        const_cast<VectorLayer*>(this)->getEntity(epKernel::EntityKey(memberKeyName(names::transformWarpOp()))));
}

// Clears away any earlier operator first, because getWarpOperator finds it by a name that must
// stand for one operator. Returns null when creation fails, and by then the earlier transform is
// already gone.
TransformWarpOperator* VectorLayer::createWarpOperator(WarpEngine* engine)
{
    removeWarpOperator();
    kr::Reference<TransformWarpOperator> op = TransformWarpOperator::create(this, 6);
    if (op.isNull())
        return nullptr;
    op->setName(memberKeyName(names::transformWarpOp()), -1);
    op->setWarpEngine(engine);
    return op.get();
}

// Takes down the operator with its input and output copies. The originals are left out of the list
// on purpose, since they are the layer's real geometry.
void VectorLayer::removeWarpOperator()
{
    TransformWarpOperator* op = getWarpOperator();
    if (!op)
        return;
    if (m_gridSource) {
        // Disconnected before the reference is dropped, so the engine cannot call back into a
        // layer that has finished with it.
        m_gridSource->gridGenerated.disconnect(this);
        m_gridSource = kr::Reference<WarpEngine>();
    }
    // The copies are collected while the operator still has its roles; once it is removed they
    // could no longer be reached through it.
    kr::vector<epKernel::Entity*> copies = inputsOf(op, roleWarpInputUVs());
    for (epKernel::Entity* e : outputsOf(op, roleWarpOutputCurve()))
        copies.push_back(e);
    // Holds the operator alive through its own removal from the layer.
    kr::Reference<epKernel::Entity> keep(op);
    removeEntity(op);
    for (epKernel::Entity* e : copies)
        if (e && e->getMembership() == this)
            removeEntity(e);
}

// Chooses what the transform moves and fills the three roles. There are three cases: a canvas
// mask, a selection of geometries, or the whole layer. Under a mask just the pieces of strokes
// inside it are listed, without points or regions.
void VectorLayer::setWarpOperIOs(TransformWarpOperator* op)
{
    if (!op)
        return;
    // Curve -> its polylines to warp; segment polylines come under null.
    std::map<NurbsCurve*, kr::vector<Polyline2d*>> lines;
    kr::vector<VectorFillRegion*> regions;
    kr::vector<Point3d*> points;
    std::set<Point3d*> listedPoints;
    // A point can shape several selected geometries, so the set lets it in once; the vector keeps
    // the order in which points were met.
    auto listPoint = [&](Point3d* p) {
        if (p && listedPoints.insert(p).second)
            points.push_back(p);
    };
    const kr::vector<kr::vector<LineSeg>> masks = canvasMaskLines(true);
    // Uses the first mask outline. The pointer is null when there is none, and serves as the flag
    // for the masked case from here on.
    const kr::vector<LineSeg>* mask = !masks.empty() && !masks[0].empty() ? &masks[0] : nullptr;
    // Texts go along just when the whole layer is transformed. applyTransformation reads this flag
    // later, so the choice made at the start holds until the end.
    m_transformTakesTexts = !mask && !isSelectiveTransform();
    // Only what lies inside the mask moves: the curves are cut at its
    // boundary first and the inside pieces warped.
    auto cutAndList = [&](NurbsCurve* curve) {
        KCurveOperator* k = curve ? getKCurveOper(curve) : nullptr;
        if (!k)
            return;
        kr::vector<KCurveOperator*> inside, outside;
        // Dereferences the mask, so this lambda may run only in the masked branch below.
        KCurveUtil::cut(k, *mask, inside, outside);
        // Listed under each piece's own curve: the cut may remove the source.
        for (KCurveOperator* piece : inside)
            if (Polyline2d* tess = piece ? piece->getTess() : nullptr)
                lines[piece->getFirstNurbs()].push_back(tess);
    };
    if (mask) {
        // The curves are gathered in full before the first cut, because cutting changes the
        // strokes that would otherwise be walked at the same time.
        kr::vector<NurbsCurve*> curves;
        if (isSelectiveTransform()) {
            for (epKernel::Entity* e : m_selectedGeometries)
                if (auto* curve = dynamic_cast<NurbsCurve*>(e))
                    curves.push_back(curve);
        } else {
            kr::vector<epKernel::Entity*> strokes;
            getAllVectorStrokes(strokes);
            for (epKernel::Entity* e : strokes)
                if (VectorStroke* s = VectorStroke::getAsVectorStroke(e))
                    if (NurbsCurve* c = s->getNurbsCurve())
                        curves.push_back(c);
        }
        for (NurbsCurve* c : curves)
            cutAndList(c);
    } else if (isSelectiveTransform()) {
        for (epKernel::Entity* e : m_selectedGeometries) {
            if (auto* curve = dynamic_cast<NurbsCurve*>(e)) {
                if (KCurveOperator* k = getKCurveOper(curve))
                    if (Polyline2d* tess = k->getTess())
                        lines[curve].push_back(tess);
            } else if (auto* line = dynamic_cast<Polyline2d*>(e)) {
                // A polyline chosen on its own is a segment of a curve. With no curve as its key,
                // it is not looked up as a guide below.
                lines[nullptr].push_back(line);
            } else {
                // The points that shape it move with it.
                if (epCommonModel::ConstrainedCurveOperator* cc =
                        epCommonModel::ConstrainedCurveOperator::getOperatorForEntity(e))
                    for (int i = 0; i < cc->numPoints(); ++i)
                        listPoint(cc->getPoint(i));
                listPoint(Point3d::getAsPoint3d(e));
                if (VectorFillRegion* r = VectorFillRegion::getAsVectorFillRegion(e))
                    regions.push_back(r);
            }
        }
    } else {
        _getAllPolylines(lines);
        kr::vector<epKernel::Entity*> all;
        getAllVectorFillRegion(all);
        for (epKernel::Entity* e : all)
            if (VectorFillRegion* r = VectorFillRegion::getAsVectorFillRegion(e))
                regions.push_back(r);
    }
    // Drops pointers to the copies of an earlier transform before new ones are noted.
    m_transformGuideCurves.clear();
    for (const auto& [curve, list] : lines) {
        VectorStroke* stroke = curve ? getVectorStroke(curve) : nullptr;
        const bool guide = stroke && stroke->isGuideCurve();
        for (Polyline2d* line : list) {
            kr::vector<krLinear::Point2> points;
            line->getVertices(points);
            // Both copies start out equal to the source. The input stays fixed for the whole drag,
            // so each warp starts from the original shape and errors do not build up; the output
            // is rewritten every time.
            kr::Reference<Polyline2d> in = Polyline2d::create(points, this, 6);
            kr::Reference<Polyline2d> out = Polyline2d::create(points, this, 6);
            // Skipped before anything is pushed, so a failed copy leaves no gap in one list that
            // would shift the pairing of later lines.
            if (in.isNull() || out.isNull())
                continue;
            op->pushBackInput(roleWarpInputUVs(), in.get());
            op->pushBackOutput(roleWarpOutputCurve(), out.get());
            if (guide)
                m_transformGuideCurves.push_back(out.get());
            op->pushBackInput(roleWarpOriginalCurve(), line);
        }
    }
    for (Point3d* p : points) {
        kr::Reference<Point3d> in = Point3d::create(p->evalPoint(), this, 6);
        kr::Reference<Point3d> out = Point3d::create(p->evalPoint(), this, 6);
        if (in.isNull() || out.isNull())
            continue;
        // Both copies take on the source's visibility, so a hidden point does not turn up during
        // the drag.
        in->setVisible(p->isVisible());
        out->setVisible(p->isVisible());
        op->pushBackInput(roleWarpInputUVs(), in.get());
        op->pushBackOutput(roleWarpOutputCurve(), out.get());
        op->pushBackInput(roleWarpOriginalCurve(), p);
    }
    // Regions have no copies. Their defining points are warped straight through the engine when
    // the result is applied.
    for (VectorFillRegion* r : regions)
        op->pushBackInput(roleWarpOriginalCurve(), r);
}

// Sets up the live transform: operator, copies, grid signal, shown image, then rewiring of the
// images. With no engine it starts nothing and returns the operator already there, if any. The
// work ends with applyTransformation to keep the result and endTransformation to take the setup
// down, in that order.
TransformWarpOperator* VectorLayer::startTransformation(WarpEngine* engine, bool)
{
    if (!engine)
        return getWarpOperator();
    transact(1);
    TransformWarpOperator* op = createWarpOperator(engine);
    if (!op)
        return nullptr;
    setWarpOperIOs(op);
    // A counted reference keeps the engine alive at least until removeWarpOperator has
    // disconnected the signal.
    m_gridSource = kr::Reference<WarpEngine>(engine);
    engine->gridGenerated.connect(this, &VectorLayer::onGenerateGrid);
    Image* rasterized = getRasterizedImg();
    // A separate image for display, so the warp can be drawn into it while the rasterized one
    // stays intact as its input.
    kr::Reference<Image> shown = Image::create(this, 6);
    if (rasterized && !shown.isNull()) {
        shown->setNumChannel(rasterized->getNumChannel());
        const ilTile bound = rasterBoundsOf(rasterized);
        // Copied to the same position it came from, so the picture looks unchanged until the first
        // warp.
        if (!bound.empty())
            shown->copyImageFrom(rasterized->getWQMImage(false), bound, bound.x, bound.y);
    }
    if (isSelectiveTransform()) {
        // The selected curves' ink moves in the shown copy as the drag goes;
        // without a mask of it (under a selection, or ink no stroke painted)
        // the copy stays as it was and only the outlines move.
        kr::TempReference<ilWQMImage> ink;
        const kr::vector<kr::vector<LineSeg>> masks = canvasMaskLines(true);
        // Ink is masked just when there is no canvas outline; under one, the reference stays null
        // and the shown image is frozen.
        if (masks.empty() || masks[0].empty())
            ink = vectorLayerSelectedInk(*this, m_selectedGeometries);
        if (ink.isNull())
            op->setFreezeOutputImage(true);
        else
            op->setOwnMaskImage(ink);
    }
    if (m_transformTakesTexts) {
        // A text is shown where Finish will put it, not bent or mirrored
        // with the pixels around it: drawn anew as Finish draws it, at its
        // new box and size, not its glyphs resampled.
        std::vector<TransformWarpOperator::RigidPiece> pieces;
        kr::vector<epKernel::Entity*> texts;
        getAllVectorTexts(texts);
        for (epKernel::Entity* e : texts)
            if (VectorText* text = VectorText::getAsVectorText(e))
                if (Image* own = getTextImage(text))
                    pieces.push_back({own, [this, text](const WarpEngine& warp, ilTile& tile) {
                                          for (const VectorLayerTextPlace& place : vectorLayerTextPlaces(*this, warp))
                                              if (place.text == text && (place.moves || place.grows))
                                                  return vectorLayerDrawTextAt(*this, place, tile);
                                          return kr::TempReference<ilSmartImage>();
                                      }});
        op->setRigidPieces(std::move(pieces));
    }
    op->setInput(epDC::Role(roleInputImage(), 0, true), rasterized);
    op->setOutput(epDC::Role(roleOutputImage(), 0, true), shown.get());
    // The layer's display now takes the warped copy; endTransformation points it back at the
    // rasterized image.
    if (ProxyOperator* proxy = getProxyOperator())
        proxy->setInput(epDC::Role(roleInputImage(), 0, true), shown.get());
    return op;
}

// Takes the transform down without applying it: unless applyTransformation ran before, the warped
// copies are simply lost. Returns false when no transform was running.
bool VectorLayer::endTransformation()
{
    m_transformGuideCurves.clear();
    TransformWarpOperator* op = getWarpOperator();
    if (!op)
        return false;
    transact(1);
    // Fetched before the output role is cleared, as afterwards the operator no longer leads to it.
    auto* shown = dynamic_cast<Image*>(op->getOutputEntity(epDC::Role(roleOutputImage(), 0, true)));
    op->removeInput(epDC::Role(roleInputImage(), 0, true));
    op->removeOutput(epDC::Role(roleOutputImage(), 0, true));
    // The display is given back its own image before the shown copy is removed, so it is not left
    // with an input that has gone.
    if (ProxyOperator* proxy = getProxyOperator())
        proxy->setInput(epDC::Role(roleInputImage(), 0, true), getRasterizedImg());
    if (shown && shown->getMembership() == this)
        removeEntity(shown);
    removeWarpOperator();
    // The selection and the text flag belong to one transform and must not carry over into the
    // next.
    m_selectedGeometries.clear();
    m_transformTakesTexts = false;
    return true;
}

// Called by the engine for each grid it generates, from startTransformation until
// removeWarpOperator disconnects it. A count of 1 does nothing; from 2 on the copies are warped
// again.
void VectorLayer::onGenerateGrid(int count)
{
    // The first generation only lays the grid over the untouched content.
    if (count > 1)
        doWarp();
}

// Remakes the warped copies from the fixed inputs and leaves the sources untouched. Returns false
// when there is no operator or engine.
bool VectorLayer::doWarp()
{
    TransformWarpOperator* op = getWarpOperator();
    WarpEngine* engine = op ? op->getWarpEngine() : nullptr;
    if (!engine)
        return false;
    const ByKind in = sortByKind(inputsOf(op, roleWarpInputUVs()));
    const ByKind out = sortByKind(outputsOf(op, roleWarpOutputCurve()));
    // Live feedback while dragging: the copies are remade from the inputs
    // on every generation, so none of it belongs in the undo history.
    for (int i = 0; i < in.lines.size() && i < out.lines.size(); ++i) {
        PointList warped;
        // A line that cannot be warped keeps the shape of its last good warp.
        if (!KCurveUtil::warp(in.lines[i], engine, warped))
            continue;
        // Switched off around the single change and back on at once, so other changes to the copy
        // are still recorded.
        out.lines[i]->setTransactable(false);
        out.lines[i]->replaceGeom(warped);
        out.lines[i]->setTransactable(true);
    }
    for (int i = 0; i < in.curves.size() && i < out.curves.size(); ++i) {
        krNUX::nuxCompactSpline warped;
        if (!KCurveUtil::warp(in.curves[i], engine, warped))
            continue;
        out.curves[i]->setTransactable(false);
        out.curves[i]->replaceSpline(warped);
        out.curves[i]->setTransactable(true);
    }
    kr::vector<krLinear::PointFlt> warped;
    // Points are warped together in one call, and the results come back in the order of the list.
    if (!in.points.empty() && KCurveUtil::warp(in.points, engine, warped))
        for (int i = 0; i < warped.size() && i < out.points.size(); ++i) {
            out.points[i]->setTransactable(false);
            // The warp works in the plane, so the point keeps its own z.
            out.points[i]->setPoint(krLinear::Point(warped[i][0], warped[i][1], out.points[i]->evalPoint()[2]));
            out.points[i]->setTransactable(true);
        }
    return true;
}

// Writes the warped copies back into the sources, pairing them by kind and position. The operator
// and its copies must still exist, so this comes before endTransformation.
void VectorLayer::applyTransformation()
{
    TransformWarpOperator* op = getWarpOperator();
    if (!op)
        return;
    transact(1);
    const ByKind sources = sortByKind(inputsOf(op, roleWarpOriginalCurve()));
    const ByKind outputs = sortByKind(outputsOf(op, roleWarpOutputCurve()));
    kr::vector<Polyline2d*> segmentSources, segmentOutputs;
    for (int i = 0; i < sources.lines.size() && i < outputs.lines.size(); ++i) {
        // A line that is the polyline of a whole curve updates that curve directly. Any other is
        // taken as a segment and set aside, since segments of one curve have to be replaced
        // together.
        if (KCurveOperator* k = getKCurveOper(sources.lines[i])) {
            kr::vector<krLinear::Point2> points;
            outputs.lines[i]->getVertices(points);
            updateKCurve(k, points);
        } else {
            segmentSources.push_back(sources.lines[i]);
            segmentOutputs.push_back(outputs.lines[i]);
        }
    }
    if (!segmentSources.empty())
        updateSegmentsInKCurve(segmentSources, segmentOutputs);
    // Takes the warped spline over as it stands, with no refitting through points.
    for (int i = 0; i < sources.curves.size() && i < outputs.curves.size(); ++i)
        sources.curves[i]->replaceSpline(outputs.curves[i]->getSpline());
    for (int i = 0; i < sources.points.size() && i < outputs.points.size(); ++i)
        sources.points[i]->setPoint(outputs.points[i]->evalPoint());
    WarpEngine* engine = op->getWarpEngine();
    // Regions are warped here for the first time, as they had no copies during the drag.
    for (VectorFillRegion* r : sources.regions)
        warpRegion(engine, r);
    if (engine && m_transformTakesTexts)
        vectorLayerWarpTexts(*this, *engine);
    // The shown copy left its source as well as where it went: both are
    // drawn again from the layer as it is now (what did not move, such as
    // a text under a selection, comes back where it was).
    if (Image* rasterized = getRasterizedImg())
        if (engine) {
            // Covers the engine's source bounds as well as the area its sample rectangle now
            // reaches, so the old place is cleared and the new one drawn.
            ilTileManager damage(engine->getBoundTile());
            damage.appendTile(vectorLayerWarpRectTile(engine->getSampleRect()));
            rasterized->addDamageTile(damage);
        }
}

// Groups the segments by the curve they were cut from, so that each curve is split and replaced in
// one go. The separate order list keeps the curves in the sequence they were met, where the map
// alone would follow pointer values.
void VectorLayer::updateSegmentsInKCurve(kr::vector<Polyline2d*> sources, kr::vector<Polyline2d*> outputs)
{
    kr::vector<NurbsCurve*> order;
    std::map<NurbsCurve*, kr::pair<kr::vector<Polyline2d*>, kr::vector<Polyline2d*>>> groups;
    for (int i = 0; i < sources.size() && i < outputs.size(); ++i) {
        auto it = m_segmentPolylines.find(sources[i]->getId());
        // A polyline with no segment data cannot be traced to a curve and is left out.
        if (it == m_segmentPolylines.end() || it->second.isNull())
            continue;
        NurbsCurve* base = it->second->getBaseCurve();
        if (!groups.count(base))
            order.push_back(base);
        groups[base].first.push_back(sources[i]);
        groups[base].second.push_back(outputs[i]);
    }
    for (NurbsCurve* base : order)
        updateSegmentsInOneKCurve(groups[base].first, groups[base].second);
}

// Expects the segments of a single curve. A segment without data, or one from a second curve,
// abandons the whole update before anything has been changed.
void VectorLayer::updateSegmentsInOneKCurve(kr::vector<Polyline2d*>& sources, kr::vector<Polyline2d*>& outputs)
{
    kr::vector<const epCommonModel::CurveSegmentData*> segments;
    kr::vector<Polyline2d*> changed;
    NurbsCurve* base = nullptr;
    for (int i = 0; i < sources.size() && i < outputs.size(); ++i) {
        auto it = m_segmentPolylines.find(sources[i]->getId());
        if (it == m_segmentPolylines.end() || it->second.isNull())
            return;
        NurbsCurve* b = it->second->getBaseCurve();
        if (base && b != base)
            return;
        base = b;
        // Unmoved segments are left out of the replacement; if none moved, the curve is not
        // touched.
        if (!sameVertices(sources[i], outputs[i])) {
            segments.push_back(it->second.get());
            changed.push_back(outputs[i]);
        }
    }
    if (segments.empty())
        return;
    kr::vector<KCurveOperator*> made;
    // Handles the changed segments in one call, with each segment matched to its new line by
    // position.
    KCurveUtil::splitAndReplace(segments, changed, made);
    for (KCurveOperator* k : made) {
        NurbsCurve* c = k ? k->getFirstNurbs() : nullptr;
        // The new curves have no ink in their new shape yet, so their strokes are marked to be
        // fully redrawn.
        if (VectorStroke* s = c ? getVectorStroke(c) : nullptr)
            s->setDirty(VectorStroke::eDirtyAll, true);
    }
    if (getRasterizeVectorStrokesOperator())
        if (Image* image = strokeImage()) {
            // The image is put under the transaction before its pixels are cleared, so that undo
            // can bring them back.
            image->transactWQMImage();
            const ilTile bound = rasterBoundsOf(image);
            if (!bound.empty()) {
                image->addDamageTile(ilTileManager(bound));
                clearStrokeImage(ilTileManager(bound), false);
            }
        }
}

// Moves a region by warping the points that define it. The set lists a point once even if several
// parts of the region use it. Returns true in every case, so the result does not tell whether
// anything moved.
bool VectorLayer::warpRegion(WarpEngine* engine, VectorFillRegion* region)
{
    std::set<epCommonModel::Point3d*> points;
    getRegionDefPnts(region, points);
    kr::vector<epCommonModel::Point3d*> list;
    for (epCommonModel::Point3d* p : points)
        list.push_back(p);
    kr::vector<krLinear::PointFlt> warped;
    if (!engine || !KCurveUtil::warp(list, engine, warped))
        return true;
    for (int i = 0; i < list.size() && i < warped.size(); ++i) {
        const krLinear::Point& p = list[i]->evalPoint();
        list[i]->setPoint(krLinear::Point(warped[i][0], warped[i][1], p[2]));
    }
    return true;
}

// Warps the whole layer's geometry in one step, straight from the sources, with no copies and no
// selection. A layer that is hidden or locked, by itself or through its parents, is left as it is.
void VectorLayer::applyTransform(TransformWarpOperator* op)
{
    WarpEngine* engine = op ? op->getWarpEngine() : nullptr;
    if (!engine || !isVisibleInHierarchy(false) || isLockedInHierarchy(false))
        return;
    transact(1);
    kr::vector<KCurveOperator*> ops;
    getAllKOpers(ops);
    for (KCurveOperator* k : ops) {
        PointList warped;
        // A curve without a polyline, or one the engine cannot warp, keeps its shape while the
        // rest go on.
        if (k->getTess() && KCurveUtil::warp(k->getTess(), engine, warped))
            updateKCurve(k, warped);
    }
    kr::vector<epKernel::Entity*> regions;
    getAllVectorFillRegion(regions);
    for (epKernel::Entity* e : regions)
        warpRegion(engine, VectorFillRegion::getAsVectorFillRegion(e));
    vectorLayerWarpTexts(*this, *engine);
}

// Appends to the list it is given and returns the list's full size, so 3 lines added to a list of
// 2 gives 5. With no transform running nothing is added.
int VectorLayer::getTransformKCurves(kr::vector<const Polyline2d*>& out, bool sources) const
{
    TransformWarpOperator* op = getWarpOperator();
    const kr::vector<epKernel::Entity*> list =
        sources ? inputsOf(op, roleWarpOriginalCurve()) : outputsOf(op, roleWarpOutputCurve());
    for (epKernel::Entity* e : list)
        if (auto* l = dynamic_cast<Polyline2d*>(e))
            out.push_back(l);
    return static_cast<int>(out.size());
}

// Appends the warped copies that stand for guide curves. The pointers are borrowed from the
// running transform and must not be kept past endTransformation.
void VectorLayer::getTransformGuideCurves(kr::vector<const Polyline2d*>& out) const
{
    out.insert(out.end(), m_transformGuideCurves.begin(), m_transformGuideCurves.end());
}

}  // namespace epIllustration
