// The calls other parts of the add-in make into vector layers and their
// strokes.
#include <algorithm>
#include <utility>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushAttribute.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace epIllustration {

namespace {

// Needs at least one control point. With four, the first end is point 0 and the last is point 3.
krLinear::Point2 splineEnd(const krNUX::nuxCompactSpline& s, bool last)
{
    // Clamped: the end control points are the curve's ends.
    const double* cv = s.CV(last ? s.getNumCVs() - 1 : 0);
    return krLinear::Point2(cv[0], cv[1]);
}

}  // namespace

kr::Reference<LayerGroupItem> vectorLayerCreate(epKernel::Document* document, int32_t channelMode, int flags)
{
    // A null document is allowed and is passed on to the layer's creation. Only a document that
    // exists but is not an Illustration gives a null result.
    Illustration* illustration = Illustration::getAsIllustration(document);
    if (document && !illustration)
        return kr::Reference<LayerGroupItem>();
    return kr::Reference<LayerGroupItem>(VectorLayer::create(illustration, channelMode, flags).get());
}

BrushDefinitionManager* vectorLayerBrushDefinitionManager(epKernel::Group* group)
{
    VectorLayer* layer = VectorLayer::getAsVectorLayer(group);
    return layer ? layer->getBrushDefinitionManager() : nullptr;
}

// False means that the entity is not a vector layer. A vector layer without strokes gives true.
bool vectorLayerAllStrokes(epKernel::Entity* layer, kr::vector<epKernel::Entity*>& strokes)
{
    VectorLayer* v = VectorLayer::getAsVectorLayer(layer);
    if (!v)
        return false;
    v->getAllVectorStrokes(strokes);
    return true;
}

bool vectorStrokeFacts(epKernel::Entity* layer, epKernel::Entity* stroke, VectorStrokeFacts& out)
{
    VectorLayer* v = VectorLayer::getAsVectorLayer(layer);
    VectorStroke* s = VectorStroke::getAsVectorStroke(stroke);
    // The stroke must belong to this very layer, because the curve's operator is looked up in the
    // layer. On failure the caller's facts are left unchanged.
    if (!v || !s || s->getMembership() != v)
        return false;
    // Starts from fresh facts, so nothing from an earlier stroke survives. The flags tell which
    // parts were filled in, and a stroke without a curve or an attribute still returns true.
    out = VectorStrokeFacts();
    out.curve = s->getNurbsCurve();
    if (epCommonModel::KCurveOperator* op = out.curve ? v->getKCurveOper(out.curve) : nullptr)
        if (epCommonModel::Polyline2d* tess = op->getTess()) {
            tess->getVertices(out.polyline);
            out.hasPolyline = true;
        }
    kr::Reference<VectorStrokeAttributeBase> a = s->getStrokeAttribute();
    if (!a.isNull()) {
        out.hasAttribute = true;
        const PaintColor& c = a->getColor();
        out.colour[0] = c.r, out.colour[1] = c.g, out.colour[2] = c.b, out.colour[3] = c.a;
        kr::Reference<BrushParams> params = a->getBrushParams();
        if (!params.isNull()) {
            out.hasBrushParams = true;
            // The radius reported is the second value of the brush's range, not the first.
            out.radius = params->radiusRange()[1];
        }
    }
    return true;
}

epKernel::Entity* vectorLayerStrokeOfCurve(epKernel::Entity* layer, epCommonModel::NurbsCurve* curve)
{
    VectorLayer* v = VectorLayer::getAsVectorLayer(layer);
    return v ? v->find(curve) : nullptr;
}

epKernel::Entity* vectorLayerCreatePenStroke(epKernel::Entity* layer, const krNUX::nuxCompactSpline& spline,
                                             const kr::vector<krLinear::Point2>& inputPolyline, const float colour[4])
{
    // The caller's spline is const and must stay whole, so a copy is given to the overload below.
    // A caller that no longer needs its spline can move it in and spare the copy.
    krNUX::nuxCompactSpline copy(spline);
    return vectorLayerCreatePenStroke(layer, std::move(copy), inputPolyline, colour);
}

// The colour is read as four floats, so the pointer must not be null and must have all four behind
// it. Null is returned when the layer, curve, attribute or stroke cannot be had.
epKernel::Entity* vectorLayerCreatePenStroke(epKernel::Entity* layer, krNUX::nuxCompactSpline&& spline,
                                             const kr::vector<krLinear::Point2>& inputPolyline, const float colour[4])
{
    VectorLayer* v = VectorLayer::getAsVectorLayer(layer);
    // At least one control point is needed because the pins below read the spline's first and last
    // ones.
    if (!v || spline.getNumCVs() < 1)
        return nullptr;
    kr::Reference<epCommonModel::KCurveOperator> op = epCommonModel::KCurveOperator::create(v, 6);
    epCommonModel::NurbsCurve* curve = op.isNull() ? nullptr : op->getFirstNurbs();
    if (!curve)
        return nullptr;
    // Without a polyline given, the stroke's is derived from the curve when
    // first asked for, as a stroke read from a file gets it: an open of many
    // strokes samples none of them.
    kr::Reference<epCommonModel::Polyline2d> line = inputPolyline.empty()
                                                        ? epCommonModel::Polyline2d::create(v, 6)
                                                        : epCommonModel::Polyline2d::create(inputPolyline, v, 6);
    if (!line.isNull())
        op->setTess(*line);
    // The pins read the ends before the spline is handed to the curve, and the spline is not used
    // after that. A spline with a single control point gives two pins at the same place.
    op->addPin(splineEnd(spline, false), 0);
    op->addPin(splineEnd(spline, true), 255);
    curve->takeSpline(spline);

    kr::Reference<BuiltInVectorStrokeAttribute> a = BuiltInVectorStrokeAttribute::create(v, 3);
    if (a.isNull())
        return nullptr;
    a->setBrushDefn(v->getBrushDefinitionManager()->getBrushDefn(Brush::ePen));
    // The pen attribute is created without a group and is set up fully before the stroke is made.
    kr::Reference<BuiltInBrushAttribute> pen = BuiltInBrushAttribute::create(nullptr);
    pen->setTip(1);
    pen->setSize(2.0);
    pen->setIntensity(50.0);
    a->setBrushAttribute(kr::Reference<BrushAttribute>(pen.get()));
    a->useDefaultStampPoints();
    a->setColor(PaintColor(colour[0], colour[1], colour[2], colour[3]));
    VectorStroke* s = v->createVectorStroke(curve, kr::Reference<VectorStrokeAttributeBase>(a.get()), false);
    // Creating the stroke does not register it with the layer; that is a separate step, taken only
    // when there is a stroke.
    if (s)
        v->registerStroke(s, true);
    return s;
}

bool vectorLayerAddPencilStroke(epKernel::Instance* instance, const kr::vector<krLinear::Point2>& points,
                                const kr::vector<float>& params, const kr::vector<float>& pressures)
{
    VectorLayer* v = VectorLayer::getVectorLayer(instance);
    // At least one point is needed, since the curve's operator is built from the points
    // themselves.
    if (!v || points.empty())
        return false;
    kr::Reference<epCommonModel::KCurveOperator> op = epCommonModel::KCurveOperator::create(points, v, 6);
    epCommonModel::NurbsCurve* curve = op.isNull() ? nullptr : op->getFirstNurbs();
    if (!curve)
        return false;
    kr::Reference<VectorStrokeAttributeBase> a =
        v->createVectorStrokeAttribute(Brush::ePencil, VectorStrokeAttributeBase::eDefaultTaper);
    // When the layer gives no pencil attribute, a plain built-in one takes its place, and the
    // samples below are stored in it the same way.
    if (a.isNull())
        a = kr::Reference<VectorStrokeAttributeBase>(BuiltInVectorStrokeAttribute::create(v, 3).get());
    if (a.isNull())
        return false;
    // The file's own samples replace the taper.
    a->setUseDefaultStampPoints(false);
    // Emptied first, so that the stamp points added below are the only ones.
    a->setStampPoints(StampPoints());
    // A sample needs both a parameter and a pressure, so the shorter list decides. Five parameters
    // with three pressures give three stamp points, and the last two parameters are ignored.
    const size_t n = std::min(params.size(), pressures.size());
    for (size_t i = 0; i < n; ++i)
        a->addStampPoint(StampPoint(params[i], pressures[i]));
    VectorStroke* s = v->createVectorStroke(curve, a, false);
    if (!s)
        return false;
    v->registerStroke(s, true);
    return true;
}

}  // namespace epIllustration

namespace epIllustration {

// Both items have to be vector layers. False also comes back when they are the same layer, which
// moveToVectorLayer refuses.
bool vectorLayerMoveToVectorLayer(LayerGroupItem* layer, LayerGroupItem* target)
{
    VectorLayer* from = VectorLayer::getAsVectorLayer(layer);
    VectorLayer* to = VectorLayer::getAsVectorLayer(target);
    return from && to && from->moveToVectorLayer(to);
}

bool vectorLayerPasteCount(Layer* layer, int& count)
{
    VectorLayer* v = VectorLayer::getAsVectorLayer(layer);
    if (!v)
        return false;
    // The count is written only for a vector layer; otherwise the caller's value stays as it was.
    count = static_cast<int>(v->getPasteCount());
    return true;
}

bool vectorLayerResetPasteCount(Layer* layer)
{
    VectorLayer* v = VectorLayer::getAsVectorLayer(layer);
    if (!v)
        return false;
    v->resetPasteCount();
    return true;
}

bool vectorLayerMovePastedCurves(epKernel::Group* layer, epKernel::Occurrence* occurrence, const ItemCopiedData& entry,
                                 double x)
{
    VectorLayer* v = VectorLayer::getAsVectorLayer(layer);
    if (!v)
        return false;
    // Without an occurrence the curves are still shifted, but none is added to a selection.
    epKernel::OccurrenceRoot* root = occurrence ? occurrence->getOccurrenceRoot() : nullptr;
    for (const ItemCopiedData::CurveSelection& pasted : entry.getPastedCurveSelection()) {
        // The paste names each new curve by the curve's own identifier.
        epCommonModel::NurbsCurve* curve =
            epCommonModel::NurbsCurve::getAsNurbsCurve(v->getEntity(epKernel::EntityKey(pasted.strokeId)));
        epCommonModel::KCurveOperator* op = curve ? v->getKCurveOper(curve) : nullptr;
        epCommonModel::Polyline2d* tess = op ? op->getTess() : nullptr;
        // A pasted curve that is not found, or has no operator or tessellation, is passed over and
        // the others still move.
        if (!tess)
            continue;
        kr::vector<krLinear::Point2> points;
        tess->getVertices(points);
        // Shifts the points by the same amount along both axes, added to the first and taken from
        // the second. With x at 10, the point (100, 50) becomes (110, 40).
        for (krLinear::Point2& p : points)
            p = krLinear::Point2(p[0] + x, p[1] - x);
        // The points are a copy, so the curve moves only when the operator is updated with them.
        v->updateKCurve(op, points);
        if (root && root->getSelectionSet())
            root->getSelectionSet()->insert(new epKernel::SelectionItem(
                epKernel::EntityOccurrence<epKernel::Entity>(occurrence, curve),
                kr::Reference<epKernel::SelectionSubItem>()));
    }
    return true;
}

TransformWarpOperator* transformWarpOperatorOf(LayerGroupItem* item)
{
    if (!item)
        return nullptr;
    // A vector layer answers for its own warp operator. For other items it is looked up by its
    // member name.
    if (VectorLayer* v = VectorLayer::getAsVectorLayer(item))
        return v->getWarpOperator();
    return TransformWarpOperator::getAsTransformWarpOperator(
        item->getEntity(epKernel::EntityKey(memberKeyName(names::transformWarpOp()))));
}

int vectorLayerTransformSelectedGeometries(LayerGroupItem* layer, epKernel::OccurrenceRoot* root, Rect8f& rect,
                                           bool& valid, bool axisAligned)
{
    VectorLayer* v = VectorLayer::getAsVectorLayer(layer);
    // The layer's flag asks for the minimum-area bound, the tool's for an
    // axis-aligned one.
    return v ? v->setTransformSelectedGeometries(root, rect, valid, !axisAligned) : -1;
}

bool vectorLayerTransformGuideCurves(LayerGroupItem* layer, kr::vector<const epCommonModel::Polyline2d*>& out)
{
    VectorLayer* v = VectorLayer::getAsVectorLayer(layer);
    if (!v)
        return false;
    // The list is handed to the layer only after the cast has succeeded, so a false result leaves
    // it alone.
    v->getTransformGuideCurves(out);
    return true;
}

bool vectorLayerCleanupDataModel(LayerGroupItem* layer)
{
    VectorLayer* v = VectorLayer::getAsVectorLayer(layer);
    if (!v)
        return false;
    v->cleanupDataModel();
    return true;
}

bool vectorLayerCleanupDataModel(epKernel::Group* layer)
{
    // The cast gives a VectorLayer pointer, which picks the LayerGroupItem overload above. Passing
    // the group on without the cast would call this function again without end.
    return vectorLayerCleanupDataModel(VectorLayer::getAsVectorLayer(layer));
}

bool isVectorFillRegion(epKernel::Entity* entity) { return VectorFillRegion::getAsVectorFillRegion(entity) != nullptr; }

bool vectorLayerAdminVFLastRights(epKernel::Group* layer)
{
    VectorLayer* vector = VectorLayer::getAsVectorLayer(layer);
    if (!vector)
        return false;
    vector->adminVFLastRights();
    return true;
}

bool vectorStrokeApplyBrushPreset(epKernel::Entity* stroke, BrushPreset* preset)
{
    VectorStroke* s = VectorStroke::getAsVectorStroke(stroke);
    // Both the stroke and the preset are required, and without either one nothing is changed.
    if (!s || !preset)
        return false;
    s->applyBrushPreset(preset);
    return true;
}

}  // namespace epIllustration
