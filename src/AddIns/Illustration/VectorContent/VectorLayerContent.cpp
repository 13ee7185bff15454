// A vector layer's content as a whole: its texts in the layer's graph,
// copying and pasting, moving everything into another vector layer, and
// clearing it all or inside the page's selection.
#include <algorithm>
#include <map>
#include <set>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushDefinitionManager.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushTipDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/BuiltInBrushDefinition.h"
#include "AddIns/Illustration/BrushesAndPresets/CustomBrushDefinition.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/RasterPaint/ImageToLineSegs.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace epIllustration {

using namespace vectorNames;

namespace {

// The text services are a table of entries, and an entry may be unset. The methods here test an
// entry before calling it, and without it they give null, zero or an empty list, or do nothing.
const VectorTextUtilServices& texts() { return vectorTextUtilServices(); }

// Null when the layer has no document, as a dynamic_cast of null is null, and when the document is
// not an Illustration. The mask helpers below then act as if the page had no mask.
RootLayerGroup* pageRootOf(const VectorLayer* layer)
{
    auto* document = dynamic_cast<Illustration*>(layer->getDocument());
    return document ? document->getRootLayerGroup() : nullptr;
}

// The page's canvas mask as one sorted list of line segments; none when the
// mask is missing or empty.
kr::vector<kr::vector<LineSeg>> canvasMaskSegments(const VectorLayer* layer, bool onlyValid)
{
    RootLayerGroup* root = pageRootOf(layer);
    MaskImage* mask = root ? root->getMask() : nullptr;
    // With onlyValid unset, a mask that reports itself invalid is still converted; clear() asks
    // for it that way.
    if (!mask || (onlyValid && !mask->isValid()))
        return {};
    kr::TempReference<ilWQMImage> pixels = mask->getWQMImage(false);
    ilSmartImage* smart = pixels.isNull() ? nullptr : ilSmartImage::As_ilSmartImage(pixels.get());
    if (!smart)
        return {};
    // Shrinking has to come before the bounds are read, since the bounds decide both the early
    // return and the area given to the convertor.
    smart->ForceShrinkAttempt(true);
    const ilTile bounds = smart->getBounds();
    if (bounds.empty())
        return {};
    int width = 0, height = 0;
    // The segments are made for the canvas size, so without one there is nothing to convert to.
    // The const_cast is there only because illustrationCanvasSize takes a non-const layer.
    if (!illustrationCanvasSize(*const_cast<VectorLayer*>(layer), width, height))
        return {};
    ImageToLineSegsConvertor convert(kr::TempReference<ilSmartImage>(smart), bounds);
    return convert.doConvert(width, height, true);
}

// A missing mask, or one without an image, counts as empty. An image that is not an ilSmartImage
// still has its bounds read here, just without the shrink, whereas canvasMaskSegments gives no
// segments for it.
bool maskBoundsEmpty(const VectorLayer* layer)
{
    RootLayerGroup* root = pageRootOf(layer);
    MaskImage* mask = root ? root->getMask() : nullptr;
    kr::TempReference<ilWQMImage> pixels = mask ? mask->getWQMImage(false) : kr::TempReference<ilWQMImage>();
    if (pixels.isNull())
        return true;
    if (ilSmartImage* smart = ilSmartImage::As_ilSmartImage(pixels.get()))
        smart->ForceShrinkAttempt(true);
    return pixels->getBounds().empty();
}

}  // namespace

kr::vector<kr::vector<LineSeg>> VectorLayer::canvasMaskLines(bool onlyValid) const
{
    return canvasMaskSegments(this, onlyValid);
}

// ---- texts -------------------------------------------------------------------------------

Image* VectorLayer::registerText(VectorText* text)
{
    // Null means that no image was made for the text, either because there was no text or because
    // the service is unset.
    if (!text || !texts().registerVectorText)
        return nullptr;
    return Image::getAsImage(texts().registerVectorText(this, text));
}

void VectorLayer::unregisterText(VectorText* text)
{
    if (text && texts().unregisterVectorText)
        texts().unregisterVectorText(this, text);
}

void VectorLayer::registerTextImage(Image* image, int index)
{
    if (image && texts().registerTextImage)
        texts().registerTextImage(this, image, index);
}

// Looks through every entity of the layer on each call and stops at the first text, so the answer
// is not cached and cannot go stale.
bool VectorLayer::hasVectorText() const
{
    kr::vector<epKernel::Entity*> all;
    getAllEntities(all);
    return std::any_of(all.begin(), all.end(), [](epKernel::Entity* e) { return VectorText::getAsVectorText(e); });
}

Image* VectorLayer::getTextImage(const VectorText* text) const
{
    if (!text || !texts().getTextImage)
        return nullptr;
    return Image::getAsImage(texts().getTextImage(const_cast<VectorText*>(text)));
}

epDC::DCOperator* VectorLayer::getFillWarpOperator(const VectorText* text) const
{
    if (!text || !texts().getFillWarpOp)
        return nullptr;
    return epDC::DCOperator::getAsDCOperator(texts().getFillWarpOp(const_cast<VectorText*>(text)));
}

// Replaces what the caller had in the list. The sort by identifier makes the order independent of
// the order in which the layer hands out its entities.
int VectorLayer::getAllVectorTexts(kr::vector<epKernel::Entity*>& out) const
{
    out.clear();
    kr::vector<epKernel::Entity*> all;
    getAllEntities(all);
    for (epKernel::Entity* e : all)
        if (VectorText::getAsVectorText(e))
            out.push_back(e);
    std::sort(out.begin(), out.end(),
              [](const epKernel::Entity* a, const epKernel::Entity* b) { return a->getId() < b->getId(); });
    return static_cast<int>(out.size());
}

int VectorLayer::getAllTextImages(kr::vector<epKernel::Entity*>& out) const
{
    // Cleared before the service is tested, so an unset service gives an empty list and a count of
    // zero rather than the caller's old entries.
    out.clear();
    if (texts().getAllTextImages)
        texts().getAllTextImages(const_cast<VectorLayer*>(this), out);
    return static_cast<int>(out.size());
}

int VectorLayer::getVectorTextRelatedEntities(kr::vector<epKernel::Entity*>& out) const
{
    // The clearing matters to moveToVectorLayer, which passes the same list it has just used for
    // the fills.
    out.clear();
    if (texts().getVectorTextRelatedEntities)
        texts().getVectorTextRelatedEntities(const_cast<VectorLayer*>(this), out);
    return static_cast<int>(out.size());
}

void VectorLayer::postRestore()
{
    // The base class restores first, because the steps below walk the layer's entities and need
    // them in place.
    ObjectLayer::postRestore();
    // A file keeps no curve's tessellation: each is made again from its
    // curve once the layer is whole. A layer read by a paste or a
    // duplicate is read into a document that does not do it on load.
    epCommonModel::Polyline2d::rederiveAfterRead(this);
    // A file keeps only the layer's own image, none of the strokes', the
    // fills' or the texts' it is blended from: every operator draws again
    // at the next evaluation, or the first blend after opening would put
    // blank images of the others over what the file showed. Not the
    // curves' operators: the file keeps each curve's spline, and fitting
    // it again to the points made from it on reading gives another.
    kr::vector<epKernel::Entity*> all;
    getAllEntities(all);
    for (epKernel::Entity* e : all)
        if ((epDC::DCOperator::getAsDCOperator(e) && !dynamic_cast<epCommonModel::KCurveOperator*>(e)) ||
            VectorText::getAsVectorText(e))
            if (epDC::DCNodeInfo* node = getInfo(e)) {
                // An entity without node information in the graph is passed over, as there is
                // nothing to mark.
                node->setDirty();
                node->markNextDirty();
            }
}

// Ties each text to its fill information again, going from the text to its warp operator and from
// there to the information held for that operator. A text for which any link is missing is left as
// it is.
void VectorLayer::resolveText()
{
    if (!texts().getFillInfo)
        return;
    kr::vector<epKernel::Entity*> all;
    getAllVectorTexts(all);
    for (epKernel::Entity* e : all) {
        auto* text = VectorText::getAsVectorText(e);
        epDC::DCOperator* warp = getFillWarpOperator(text);
        if (TextFillInfo* info = warp ? TextFillInfo::getAsTextFillInfo(texts().getFillInfo(this, warp)) : nullptr)
            info->setVectorText(text);
    }
}

// ---- copy and paste ----------------------------------------------------------------------

void VectorLayer::onCopying(epKernel::GroupCopiedData& data, bool first)
{
    ObjectLayer::onCopying(data, first);
    if (auto* copied = dynamic_cast<ItemCopiedData*>(&data); copied && texts().copyToData)
        texts().copyToData(this, *copied);
}

void VectorLayer::onPasting(const epKernel::GroupCopiedData& data, epKernel::Group* group,
                            const kr::vector<kr::Reference<epKernel::Group>>&, epKernel::OccurrenceRoot*)
{
    // Counted even when nothing comes: tools offset by the count.
    incrementPasteCount();
    // Data of another kind brings no texts, but the count above and the two steps below still
    // happen.
    if (auto* copied = dynamic_cast<const ItemCopiedData*>(&data); copied && texts().pasteFromData)
        texts().pasteFromData(getAsVectorLayer(group), this, *copied);
    // Must follow the paste of the texts and precede the evaluation, so that the fills are
    // evaluated with their texts already set.
    resolveText();
    evaluate(getEvaluationContext(nullptr, nullptr));
}

// ---- moving ------------------------------------------------------------------------------

bool VectorLayer::_isCurveRelatedEntity(epKernel::Entity* entity)
{
    return dynamic_cast<epCommonModel::GeometricOperator*>(entity) || dynamic_cast<epCommonModel::Geometry*>(entity);
}

int VectorLayer::_deepEntityDelete(epKernel::Entity* entity)
{
    return entity ? epDC::DCGroup::deepEntityDelete(entity) : 0;
}

// Lists the strokes with their attributes, brushes, tips and images, and also changes the strokes:
// when the target knows a brush by its identifier, the attribute is switched to the target's
// brush. The list is appended to, not cleared, so the count returned includes anything already in
// it.
int VectorLayer::getVectorStrokeRelatedEntites(kr::vector<epKernel::Entity*>& out, VectorLayer* target) const
{
    BrushDefinitionManager* theirs = target ? target->getBrushDefinitionManager() : nullptr;
    kr::vector<epKernel::Entity*> strokes;
    getAllVectorStrokes(strokes);
    auto addImage = [&](const kr::Reference<Image>& image) {
        if (!image.isNull())
            out.push_back(image.get());
    };
    // The cast below is used without a test, which relies on getAllVectorStrokes giving strokes
    // only.
    for (epKernel::Entity* e : strokes) {
        out.push_back(e);
        kr::Reference<VectorStrokeAttributeBase> a = VectorStroke::getAsVectorStroke(e)->getStrokeAttribute();
        if (a.isNull())
            continue;
        out.push_back(a.get());
        BrushDefinition* d = a->getBrushDefn();
        if (!d)
            continue;
        // A brush the target already has need not move, so neither it nor its tips and images are
        // listed.
        if (BrushDefinition* known = theirs ? theirs->findBrushDefn(d->getGuid()) : nullptr) {
            a->setBrushDefn(kr::Reference<BrushDefinition>(known));
            continue;
        }
        // Strokes often share a brush, which is listed once. Three strokes with their own
        // attributes and one shared brush give three strokes, three attributes and one brush.
        if (std::find(out.begin(), out.end(), d) != out.end())
            continue;
        out.push_back(d);
        addImage(d->getIconImage());
        // A built-in brush keeps its stamp images on its tips, so each tip is listed with its
        // image. A custom brush has the stamp image on the definition itself.
        if (auto* builtIn = BuiltInBrushDefinition::getAsBuiltInBrushDefinition(d)) {
            for (int32_t i = 0; i < builtIn->getNumOfTipDefn(); ++i)
                if (BrushTipDefinition* tip = builtIn->getTipDefn(i)) {
                    out.push_back(tip);
                    addImage(tip->getStampImage());
                }
        } else if (d->isCustom()) {
            addImage(d->getStampImage());
        }
    }
    return static_cast<int>(out.size());
}

// Works in a fixed order: note the drawing order, gather the entities, note their edges, transfer
// them, join the edges again, then register strokes, fills and texts with the target. A null
// target, or this layer itself, is refused before anything changes.
bool VectorLayer::moveToVectorLayer(VectorLayer* target)
{
    if (!target || target == this)
        return false;
    // The order in which this layer draws its fills and texts.
    kr::vector<epKernel::Entity*> filled, textImages;
    getAllFilledImage(filled);
    getAllTextImages(textImages);
    // Read before the transfer, while the images are still inputs of this layer's blend. Inputs
    // that are neither fills nor texts are ignored.
    kr::vector<Image*> fillOrder, textOrder;
    if (epDC::DCOperator* blend = getCurveBlendOp())
        for (int i = 0; i < blend->getNumInputs(roleBlendInput()); ++i) {
            epKernel::Entity* e = blend->getInputEntity(epDC::Role(roleBlendInput(), i, true));
            if (e && std::find(filled.begin(), filled.end(), e) != filled.end())
                fillOrder.push_back(Image::getAsImage(e));
            else if (e && std::find(textImages.begin(), textImages.end(), e) != textImages.end())
                textOrder.push_back(Image::getAsImage(e));
        }

    kr::vector<epKernel::Entity*> moving;
    std::set<uint64_t> seen;
    // Takes an entity once, by its identifier, and only if it is a member of this layer. The lists
    // gathered below may therefore overlap freely, and an entity keeps the place where it was
    // first met.
    auto take = [&](epKernel::Entity* e) {
        if (e && e->getMembership() == this && seen.insert(e->getId()).second)
            moving.push_back(e);
    };
    kr::vector<epKernel::Entity*> all;
    getAllEntities(all);
    // Sorted by identifier so that curves and their operators are transferred in the same order
    // whatever order the layer lists them in.
    std::sort(all.begin(), all.end(),
              [](const epKernel::Entity* a, const epKernel::Entity* b) { return a->getId() < b->getId(); });
    for (epKernel::Entity* e : all)
        if (_isCurveRelatedEntity(e))
            take(e);
    kr::vector<epKernel::Entity*> related;
    getVectorFillRelatedEntities(related);
    for (epKernel::Entity* e : related)
        take(e);
    for (epKernel::Entity* e : filled)
        take(e);
    getVectorTextRelatedEntities(related);
    for (epKernel::Entity* e : related)
        take(e);
    // From here on this list hides the texts() function of the same name, so the services cannot
    // be reached by that name further down.
    kr::vector<epKernel::Entity*> texts;
    getAllVectorTexts(texts);
    for (epKernel::Entity* e : texts) {
        take(e);
        // The font information is an entity of its own and has to be taken along with the text
        // that uses it.
        if (FontInfo* f = VectorText::getAsVectorText(e)->getFontInfo().get())
            take(f);
    }
    kr::vector<epKernel::Entity*> strokeRelated;
    // Passing the target makes this call switch shared brushes over, so it is not a plain query.
    getVectorStrokeRelatedEntites(strokeRelated, target);
    for (epKernel::Entity* e : strokeRelated)
        take(e);

    // The edges among the moving entities, made again in the target.
    struct Edge {
        epDC::Role role;
        uint64_t successor, predecessor;
    };
    // Only edges with both ends moving are kept, and they are kept as identifiers. If 5 and 9 move
    // and 9 depends on 5 and on 2, only the edge from 5 to 9 is noted. This must precede the
    // transfer, since the edges are read from this layer's graph.
    kr::vector<Edge> edges;
    for (epKernel::Entity* e : moving) {
        const epDC::DCEdge *begin = nullptr, *end = nullptr;
        getPredecessorIterators(e, begin, end);
        for (const epDC::DCEdge* edge = begin; edge && edge != end; ++edge)
            if (seen.count(edge->second))
                edges.push_back({edge->first, e->getId(), edge->second});
    }
    for (epKernel::Entity* e : moving) {
        // This layer watches its curves for destruction. The watch is taken off before the curve
        // leaves, or its later end in the target would still be reported here.
        if (auto* curve = epCommonModel::NurbsCurve::getAsNurbsCurve(e))
            curve->destructionSignal.disconnect(&m_curveWatch);
        if (!transferEntity(e, target))
            return false;
    }
    for (const Edge& edge : edges) {
        // Both ends are looked up in the target by the identifiers noted earlier, and an edge is
        // made only when both are found there.
        epKernel::Entity* s = target->getEntity(epKernel::EntityKey(edge.successor));
        epKernel::Entity* p = target->getEntity(epKernel::EntityKey(edge.predecessor));
        if (s && p)
            epDC::DCGroup::createDependency(edge.role, s, edge.role, p);
    }
    // The list also holds attributes, brushes and images, which the cast filters out.
    for (epKernel::Entity* e : strokeRelated) {
        VectorStroke* stroke = VectorStroke::getAsVectorStroke(e);
        if (!stroke)
            continue;
        stroke->setUniqueName(krString::IString("VectorStroke", krString::UTF8Encoding));
        // Guide curves move with the rest but are not registered as drawn strokes.
        if (!stroke->isGuideCurve())
            target->registerStroke(stroke, true);
        stroke->setCurveVisibility(true);
        stroke->setDirty(VectorStroke::eDirtyAll, true);
    }
    // The moved fills go after the target's own and keep their order among themselves. If the
    // target's last fill is at 4, two moved fills are registered at 5 and 6.
    int at = target->lastFillRegionIndex();
    for (Image* image : fillOrder)
        target->registerFilledImage(image, ++at);
    for (Image* image : textOrder)
        target->registerTextImage(image, -1);
    target->txnClearTotalChanges();
    return true;
}

// ---- clearing ----------------------------------------------------------------------------

bool VectorLayer::clear(kr::TempReference<ilWQMImage> mask)
{
    // The guide curves go in every case, even when the selection turns out empty and nothing else
    // is cleared.
    m_transformGuideCurves.clear();
    // The mask passed in only says that a selection applies. It is released at once, and the shape
    // is taken from the mask of the page's root group.
    if (!mask.isNull()) {
        mask.release();
        // An empty selection means nothing to clear, which counts as success. It does not fall
        // through to clearing the whole layer.
        if (maskBoundsEmpty(this))
            return true;
        kr::vector<epCommonModel::KCurveOperator*> ops;
        // Tested before the mask is turned into segments, which would be wasted work on a layer
        // without curves.
        if (getAllKOpers(ops) == 0)
            return true;
        const kr::vector<kr::vector<LineSeg>> lists = canvasMaskSegments(this, false);
        if (lists.empty() || lists[0].empty())
            return true;
        // Each curve is cut against the first list, which holds all the mask's segments. The two
        // result lists are local to each turn and are not read afterwards.
        for (epCommonModel::KCurveOperator* op : ops) {
            epIllustration::PieceList inside;
            kr::vector<epCommonModel::KCurveOperator*> outside;
            KCurveUtil::clip(op, lists[0], inside, outside);
        }
        // The pieces are fitted in the clear's own step: fitted by a later
        // run, a curve's new spline would be no step's, and undoing the
        // clear would give back its points under the piece's spline.
        evaluate(getEvaluationContext(nullptr, nullptr));
        return true;
    }
    kr::vector<epKernel::Entity*> strokes, textList;
    getAllVectorStrokes(strokes);
    getAllVectorTexts(textList);
    // Kept so that a layer that held only fills still has its image cleared further down.
    const bool removedFills = removeAllFilledImage();
    if (!strokes.empty()) {
        // Identifiers are collected instead of pointers because removing one curve can remove
        // other strokes too. If removing the curve of stroke 11 also takes stroke 12, looking up
        // 12 gives null and it is skipped, where a kept pointer would dangle.
        kr::vector<uint64_t> ids;
        for (epKernel::Entity* e : strokes)
            ids.push_back(e->getId());
        for (uint64_t id : ids) {
            VectorStroke* s = VectorStroke::getAsVectorStroke(getEntity(epKernel::EntityKey(id)));
            if (!s)
                continue;  // went with an earlier curve
            // A stroke with a curve is removed through the curve; only a stroke without one is
            // removed directly.
            if (epCommonModel::NurbsCurve* curve = s->getNurbsCurve()) {
                if (!removeCurve(curve))
                    return false;
            } else {
                removeVectorStroke(s);
            }
        }
        removeRasterizeStrokesOperator(getRasterizeVectorStrokesOperator());
    } else if (textList.empty() && !removedFills) {
        // There were no strokes, texts or fills, so the image and the blend are left untouched.
        return true;
    }
    for (epKernel::Entity* e : textList)
        unregisterText(VectorText::getAsVectorText(e));
    if (Image* rasterized = getRasterizedImg()) {
        // The bounds are read before the image is cleared, because the damage has to cover the
        // area the old picture filled.
        const ilTile bound = [&] {
            kr::TempReference<ilWQMImage> p = rasterized->getWQMImage(false);
            return p.isNull() ? ilTile(0, 0, 0, 0, 0, 1) : p->getBounds();
        }();
        rasterized->transactWQMImage();
        rasterized->clearImage();
        rasterized->addDamageTile(ilTileManager(bound));
    }
    // The removed images must not stay as inputs of the blend, or the next evaluation would reach
    // for them.
    if (epDC::DCOperator* blend = getCurveBlendOp())
        blend->clearAllInputs(roleBlendInput());
    return true;
}

}  // namespace epIllustration
