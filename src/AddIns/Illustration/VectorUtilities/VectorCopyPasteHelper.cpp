/*
 * Moves strokes, fills and texts between two vector layers by way of identifiers in a payload.
 * Copying turns a selection or a whole layer into such identifiers, with fills and texts sorted by
 * their place in the source blend. Pasting builds the strokes first, since a fill can follow only
 * if the curves of its outer contour were pasted whole, then clones the graph around the fills and
 * texts. Two records steer the cloning: m_idMap pairs source identifiers with their copies, and
 * m_frontier holds destination entities where the walks stop. References are re-pointed last, once
 * m_idMap is complete.
 */
#include "AddIns/Illustration/VectorUtilities/VectorCopyPasteHelper.h"

#include <algorithm>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/ItemCopiedData.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/RasterPaint/MaskUtil.h"
#include "AddIns/Illustration/VectorContent/FillEntities.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorUtilities/GraphEdges.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace epIllustration {

namespace {

using epCommonModel::NurbsCurve;
using CpCurves = kr::vector<epKernel::Entity*>;

// Re-points identifier fields of the pasted entities from the source
// entities to their copies; the entities keep their own identifiers.
class CopyPasteIdResetter : public epKernel::EntityIdResetter {
public:
    CopyPasteIdResetter(epKernel::CloneContext& context, const std::map<uint64_t, uint64_t>& map)
        : EntityIdResetter(context), m_map(map)
    {
        // The reverse map lets the visitor know a copy by the copy's own identifier. Should two
        // sources share one copy, emplace keeps the first met, which is the lower source
        // identifier.
        for (const auto& [from, to] : m_map)
            m_reverse.emplace(to, from);
    }
    // Handles one identifier field. A field holding a source identifier from the map is registered
    // with its address, so that the context can replace the value; other fields stay as they are.
    // The const_cast is there because the base hands over the field as const.
    void apply(const void* id) override
    {
        const uint64_t value = *static_cast<const uint64_t*>(id);
        if (epKernel::CloneContext::isValidId(value) && m_map.count(value))
            m_context->addEntryUsage(value, static_cast<uint64_t*>(const_cast<void*>(id)));
    }
    // Goes into an entity only if the map names it as a copy, so the rest of the destination's
    // content is passed over. An entity that already has its entry was handled before and is not
    // entered again.
    void apply(epKernel::Entity* entity) override
    {
        if (!entity)
            return;
        auto it = m_reverse.find(entity->getId());
        if (it == m_reverse.end() || m_context->hasEntry(it->second))
            return;
        // The entry has to be set before handleEntityId: if that call leads back to the same
        // entity, the test above finds the entry and stops.
        m_context->setEntryId(it->second, entity->getId());
        entity->handleEntityId(*this);
    }
    using EntityIdResetter::apply;
    bool skipMe(epKernel::Entity*) override { return true; }

private:
    std::map<uint64_t, uint64_t> m_map;
    std::map<uint64_t, uint64_t> m_reverse;
};

const krString::ConstantCString& cpRoleBlendInput() { return names::roleBlendInput(); }

// Looks for one exact edge, the same role and the same entity at the far end, so that the walks do
// not link two copies twice.
bool cpHasEdge(epDC::DCGroup* group, epKernel::Entity* entity, bool predecessors, const epDC::Role& role,
               uint64_t other)
{
    for (const epDC::DCEdge& e : graphEdges(group, entity, predecessors))
        if (e.first == role && e.second == other)
            return true;
    return false;
}

// Asks whether a place is taken at all, whoever feeds it. Only the name and index of the role are
// compared, where cpHasEdge compares whole roles.
bool cpHasPredecessorUnder(epDC::DCGroup* group, epKernel::Entity* entity, const epDC::Role& role)
{
    for (const epDC::DCEdge& e : graphEdges(group, entity, true))
        if (e.first.getName() == role.getName() && e.first.getIndex() == role.getIndex())
            return true;
    return false;
}

// The NURBS curves feeding a contour through its curve-to-contour
// operators; `fed` tells whether any operator produces it.
CpCurves cpContourCurves(epKernel::Entity* contour, bool& fed)
{
    CpCurves curves;
    kr::vector<epCommonModel::CurveToContourOperator*> ops;
    // Written on every call, and false for a null contour. A contour can be fed and still return
    // no curves, when none of the operator's inputs is a NURBS curve; pasteFills treats the two
    // cases differently.
    fed = contour && epCommonModel::CurveToContourOperator::getOperatorsForEntity(contour, ops) > 0;
    for (epCommonModel::CurveToContourOperator* op : ops) {
        const krString::ConstantCString name = epCommonModel::CurveToContourOperator::s_roleInputCurve;
        // One curve can supply several inputs, so repeats are dropped and the order of first
        // appearance is kept.
        for (int i = 0, n = op->getNumInputs(name); i < n; ++i)
            if (auto* c = NurbsCurve::getAsNurbsCurve(op->getInputEntity(epDC::Role(name, i, true))))
                if (std::find(curves.begin(), curves.end(), c) == curves.end())
                    curves.push_back(c);
    }
    return curves;
}

// True for an empty list, which is why pasteFills tests for an empty list first.
bool cpAllPasted(const CpCurves& curves, const std::map<uint64_t, uint64_t>& pasted)
{
    return std::all_of(curves.begin(), curves.end(), [&](epKernel::Entity* c) { return pasted.count(c->getId()); });
}

// Without a tessellation the list stays as it came, which is empty in pasteCurves, and the curve
// is then dropped for having fewer than two points.
void cpVertices(epCommonModel::KCurveOperator* op, PointList& out)
{
    // Paired with the unsuppress below; a return between the two would leave the helper
    // suppressed.
    epKernel::TxnHelper::instance().suppress();
    if (epCommonModel::Polyline2d* tess = op->getTess())
        tess->getVertices(out);
    epKernel::TxnHelper::instance().unsuppress();
}

}  // namespace

// Both layers are borrowed and either may be null: copying does nothing without a source, and
// pasting needs both.
VectorCopyPasteHelper::VectorCopyPasteHelper(VectorLayer* source, VectorLayer* destination)
    : m_source(source), m_destination(destination)
{
}

VectorCopyPasteHelper::~VectorCopyPasteHelper() = default;

// ---- copying ------------------------------------------------------------------------------

void VectorCopyPasteHelper::addInBlendOrder(const kr::vector<epKernel::Entity*>& candidates, bool texts,
                                            kr::vector<uint64_t>& out) const
{
    epDC::DCOperator* blend = m_source ? m_source->getCurveBlendOp() : nullptr;
    if (!blend)
        return;
    // Keyed by input index, so the map does the sorting. Candidates whose images are inputs 5, 2
    // and 9 come out as second, first, third. If two candidates share an image, emplace keeps the
    // earlier one.
    std::map<int, uint64_t> ordered;
    const int count = blend->getNumInputs(cpRoleBlendInput());
    for (epKernel::Entity* e : candidates) {
        Image* image = texts ? VectorTextUtil::getTextImage(VectorText::getAsVectorText(e))
                             : m_source->getFilledImage(VectorFillRegion::getAsVectorFillRegion(e));
        if (!image)
            continue;
        for (int i = 0; i < count; ++i)
            if (blend->getInputEntity(epDC::Role(cpRoleBlendInput(), i, true)) == image) {
                ordered.emplace(i, e->getId());
                break;
            }
    }
    for (const auto& [index, id] : ordered)
        out.push_back(id);
}

void VectorCopyPasteHelper::copySrcContentToData(ItemCopiedData& data)
{
    if (!m_source)
        return;
    kr::vector<epKernel::Entity*> strokes;
    m_source->getAllVectorStrokes(strokes);
    // Strokes go in whole, so the segment fields are left as CurveSelection sets them up.
    for (epKernel::Entity* s : strokes) {
        ItemCopiedData::CurveSelection c;
        c.strokeId = s->getId();
        data.addCurveSelection(c);
    }
    kr::vector<epKernel::Entity*> regions;
    m_source->getAllVectorFillRegion(regions);
    kr::vector<uint64_t> ids;
    // pasteFills works through this list from front to back, so blend order here decides the order
    // in which the fills reach the destination's blend.
    addInBlendOrder(regions, false, ids);
    for (uint64_t id : ids)
        data.addFillRegion(id);
}

void VectorCopyPasteHelper::copyToData(ItemCopiedData& data)
{
    epKernel::OccurrenceRoot* root = epKernel::Application::instance().getActiveOccurrenceRoot();
    epKernel::SelectionSet* selection = root ? root->getSelectionSet() : nullptr;
    if (!m_source || !selection || selection->getNumItems() == 0)
        return;
    // Fills and texts are gathered first and sorted after the loop, because the order of the
    // selection says nothing about their place in the blend.
    kr::vector<epKernel::Entity*> regions, texts;
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next()) {
        epKernel::Entity* e = (*it)->getEntityOcc().getEntity();
            if (!e || e->getMembership() != m_source)
            continue;
        // The selection holds the curve, but the payload names its stroke: pasteCurves starts from
        // the stroke to reach the curve, the attribute and the guide flag.
        if (NurbsCurve* curve = NurbsCurve::getAsNurbsCurve(e)) {
            data.m_type = epKernel::GroupCopiedData::eContent;
            VectorStroke* stroke = m_source->find(curve);
            if (!stroke || stroke->getId() == 0)
                continue;
            ItemCopiedData::CurveSelection c;
            c.strokeId = stroke->getId();
            // Segment data is there only when a part of the curve was picked; otherwise the whole
            // curve is meant. The two parameters tell pasteCurves which part to cut out.
            if (epCommonModel::CurveSegmentData* segment = epVectorLayerUtility::getCurveSegmentData(*it)) {
                c.isSegment = 1;
                // An end without an intersecting curve is stored as 0.
                c.intersectCurve0Id = segment->getIntersectCurve0() ? segment->getIntersectCurve0()->getId() : 0;
                c.intersectCurve1Id = segment->getIntersectCurve1() ? segment->getIntersectCurve1()->getId() : 0;
                c.param0 = segment->getParam0();
                c.param1 = segment->getParam1();
            }
            data.addCurveSelection(c);
        } else if (VectorFillRegion::getAsVectorFillRegion(e)) {
            regions.push_back(e);
        } else if (VectorText::getAsVectorText(e)) {
            texts.push_back(e);
        }
    }
    kr::vector<uint64_t> ids;
    addInBlendOrder(regions, false, ids);
    for (uint64_t id : ids)
        data.addFillRegion(id);
    // Called even when no text is selected, because it also sets the type: a selection of fills
    // alone is marked as content here.
    copyTextToData(data, texts);
}

void VectorCopyPasteHelper::copyTextToData(ItemCopiedData& data, const kr::vector<epKernel::Entity*>& texts)
{
    data.m_type = epKernel::GroupCopiedData::eContent;
    kr::vector<uint64_t> ids;
    addInBlendOrder(texts, true, ids);
    for (uint64_t id : ids)
        data.addVectorText(id);
}

// ---- pasting ------------------------------------------------------------------------------

void VectorCopyPasteHelper::pasteFromData(ItemCopiedData& data)
{
    if (!m_source || !m_destination)
        return;
    // The destination's own blend operator takes the part of the source's. With the map entry the
    // walks find it instead of cloning the source's, and on the frontier it ends cloneSuccessor.
    // Both must be in place before the first walk.
    if (epDC::DCOperator* from = m_source->getCurveBlendOp())
        if (epDC::DCOperator* to = m_destination->getCurveBlendOp()) {
            m_idMap[from->getId()] = to->getId();
            m_frontier.insert(to->getId());
        }
    // Source curves to their pasted curves, whole curves only. It is filled before the fills are
    // pasted, because they are chosen by it.
    std::map<uint64_t, uint64_t> pastedCurves;
    pasteCurves(data, pastedCurves);
    pasteFills(data, pastedCurves);
    pasteTextFromData(data);
    // Has to follow the three steps above, which fill m_idMap: a copy missing from the map would
    // keep its references to the source.
    resetIds();
    if (m_source->getChannelMode() != m_destination->getChannelMode())
        m_destination->updateLayerProcessingOperatorImage(m_destination->getLastOperatorInChain());
}

void VectorCopyPasteHelper::pasteCurves(ItemCopiedData& data, std::map<uint64_t, uint64_t>& pastedCurves)
{
    for (const ItemCopiedData::CurveSelection& selection : data.getCurveSelection()) {
        // The kind is 0 for a whole curve and 1 for a segment; an entry with another value is
        // skipped.
        if (selection.isSegment != 0 && selection.isSegment != 1)
            continue;
        VectorStroke* stroke =
            VectorStroke::getAsVectorStroke(m_source->getEntity(epKernel::EntityKey(selection.strokeId)));
        NurbsCurve* curve = stroke ? stroke->getNurbsCurve() : nullptr;
        // The points of the new stroke come from this operator's tessellation, so a curve without
        // one cannot be pasted.
        epCommonModel::KCurveOperator* op = curve ? m_source->getKCurveOper(curve) : nullptr;
        if (!op)
            continue;
        PointList points;
        cpVertices(op, points);
        if (selection.isSegment == 1) {
            // The indices start at -1, so a search that sets nothing fails the range test below.
            int start = -1, middle = -1, end = -1;
            epKernel::TxnHelper::instance().suppress();
            KCurveUtil::getSegPointIndices(op->getTess(), curve, selection.param0, selection.param1, 2.0, start,
                                           middle, end);
            epKernel::TxnHelper::instance().unsuppress();
            PointList piece;
            // The ends may come in either order, so the run goes from the smaller index to the
            // larger, both included: start 7 and end 3 give the five points 3 to 7. An index
            // outside the points leaves the piece empty, and the segment is dropped.
            if (start >= 0 && end >= 0 && start < int(points.size()) && end < int(points.size()))
                for (int i = std::min(start, end); i <= std::max(start, end); ++i)
                    piece.push_back(points[i]);
            if (piece.size() < 2)
                continue;
            // Only a cut piece is regularized; a whole curve passes on its tessellation points
            // unchanged.
            KCurveUtil::regularizePnts(piece, 32, 1024);
            points = piece;
        } else if (points.size() < 2) {
            continue;
        }
        kr::Reference<epCommonModel::KCurveOperator> made =
            epCommonModel::KCurveOperator::create(points, m_destination, 6);
        if (made.isNull())
            continue;
        kr::Reference<VectorStrokeAttributeBase> attribute;
        // The pasted stroke gets an attribute of its own, with the destination as owner, instead
        // of sharing the source stroke's. If the source stroke has none, a null attribute is
        // passed on.
        if (kr::Reference<VectorStrokeAttributeBase> from = stroke->getStrokeAttribute(); !from.isNull()) {
            epKernel::CloneContext context(from.get());
            context.setOwner(m_destination);
            context.setTargetOwner(m_destination);
            attribute = kr::Reference<VectorStrokeAttributeBase>(
                dynamic_cast<VectorStrokeAttributeBase*>(from->clone(context).get()));
        }
        const kr::vector<epKernel::Entity*> strokes =
            KCurveUtil::createKCurveStroke(made.get(), attribute.get(), stroke->isGuideCurve());
        // Only a whole curve can stand for its source curve. A segment stays out of both maps, so
        // a fill is not pasted on the strength of a piece of its boundary. On the frontier, the
        // new curve is a point where the walks link up and stop.
        if (selection.isSegment == 0 && !strokes.empty())
            if (NurbsCurve* first = VectorStroke::getAsVectorStroke(strokes.front())->getNurbsCurve()) {
                m_idMap[curve->getId()] = first->getId();
                m_frontier.insert(first->getId());
                pastedCurves[curve->getId()] = first->getId();
            }
        kr::vector<NurbsCurve*> curves;
        made->getNurbsCurves(curves);
        // These entries go by curve: strokeId holds the identifier of a NURBS curve here, and an
        // operator that made several curves adds one entry for each.
        for (NurbsCurve* c : curves) {
            ItemCopiedData::CurveSelection pasted;
            pasted.strokeId = c->getId();
            data.addPastedCurveSelection(pasted);
        }
    }
}

void VectorCopyPasteHelper::pasteFills(const ItemCopiedData& data, const std::map<uint64_t, uint64_t>& pastedCurves)
{
    // The clones are kept until all fills are done, because a name can resolve to one that is
    // cloned only with a later fill.
    std::map<uint64_t, epCommonModel::SegmentName*> clonedNames;  // source name id -> clone
    // Clones the segment names of one contour's curves. A name qualifies only if its base curve
    // and both intersecting curves are in that same set, since all three must be replaced by
    // pasted curves.
    auto cloneNames = [&](const CpCurves& curves) {
        for (epKernel::Entity* curve : curves) {
            kr::vector<epCommonModel::SegmentName*> names;
            epCommonModel::SegmentName::getAllNamesForCurve(curve, names);
            for (epCommonModel::SegmentName* name : names) {
                // Fills can share a curve, and its names then turn up again.
                if (m_idMap.count(name->getId()))
                    continue;
                auto in = [&](epKernel::Entity* c) {
                    return c && std::find(curves.begin(), curves.end(), c) != curves.end();
                };
                if (!in(name->getBaseCurve()) || !in(name->getISect0()) || !in(name->getISect1()))
                    continue;
                auto* copy = epCommonModel::SegmentName::getAsSegmentName(cloneIntoDestination(name));
                if (!copy)
                    continue;
                clonedNames[name->getId()] = copy;
                // These lookups have an entry to find, because cloneNames is called only after
                // cpAllPasted has accepted the curves.
                copy->setBaseCurve(destinationOf(name->getBaseCurve()->getId()));
                copy->setISect0(destinationOf(name->getISect0()->getId()));
                copy->setISect1(destinationOf(name->getISect1()->getId()));
            }
        }
    };

    for (uint64_t id : data.getFillRegions()) {
        auto* region = VectorFillRegion::getAsVectorFillRegion(m_source->getEntity(epKernel::EntityKey(id)));
        epCommonModel::RegionOperator* regionOp = region ? epCommonModel::RegionOperator::getOperatorForRegion(region)
                                                         : nullptr;
        if (!regionOp)
            continue;
        bool fed = false;
        const CpCurves outer = cpContourCurves(regionOp->getOuterContour(), fed);
        // The outer boundary is all or nothing: one curve that was not pasted, or was pasted only
        // as a segment, drops the fill. An inner contour in the same state costs the fill only
        // that contour.
        if (outer.empty() || !cpAllPasted(outer, pastedCurves))
            continue;
        cloneNames(outer);
        std::set<uint64_t> excluded;
        epKernel::Entity* unfed = nullptr;
        const int inner = regionOp->getNumInnerContours();
        for (int i = 0; i < inner; ++i) {
            epCommonModel::Contour* contour = regionOp->getInnerContour(i);
            if (!contour)
                continue;
            const CpCurves curves = cpContourCurves(contour, fed);
            // No operator produces this contour, so it has no curves to judge it by; the decision
            // waits until the others are known.
            if (!fed) {
                unfed = contour;
            } else if (curves.empty() || !cpAllPasted(curves, pastedCurves)) {
                excluded.insert(contour->getId());
            } else {
                cloneNames(curves);
            }
        }
        // The unfed contour is left out too when all the others were. With three inner contours,
        // two of them excluded, 2 equals 3 - 1 and the third joins them; with just one excluded it
        // stays.
        if (unfed && int(excluded.size()) == inner - 1)
            excluded.insert(unfed->getId());

        epDC::DCOperator* warp = m_source->getFillWarpOperator(region);
        if (!warp)
            continue;
        // The clone must exist before the walks, because both return at once for a source without
        // a copy.
        epKernel::Entity* warpCopy = cloneIntoDestination(warp);
        if (!warpCopy)
            continue;
        if (epDC::DCNodeInfo* node = m_destination->getInfo(warpCopy))
            node->setDirty();
        clonePredecessor(warp, excluded);
        cloneSuccessor(warp);
        // Comes after the predecessor walk, which links the copy to its inputs; the fill
        // information is read as one of them.
        if (auto* pasted = FillWarpOperator::getAsFillWarpOperator(warpCopy))
            convertFilledRegionColor(pasted->getInputFillInfo());
        if (auto* fill = FillWarpOperator::getAsFillWarpOperator(warp)) {
            // The predecessor walk brings over only what the warp uses, so the other outputs of
            // the operators behind its curves are fetched here. One operator can drive several
            // curves, and the set lets it be walked once. A driver that was not copied is ignored
            // by cloneSuccessor.
            std::set<epKernel::Entity*> drivers;
            for (int k = 0; k < 8; ++k)
                if (NurbsCurve* c = fill->curve(k))
                    if (auto* driver = m_source->getConstrainedCurveOper(c); driver && drivers.insert(driver).second)
                        cloneSuccessor(driver);
        }
    }
    // All clones exist by now, so the link can be made whichever of the two names was cloned
    // first.
    for (const auto& [sourceId, copy] : clonedNames) {
        auto* name = epCommonModel::SegmentName::getAsSegmentName(m_source->getEntity(epKernel::EntityKey(sourceId)));
        epCommonModel::SegmentName* resolved = name ? name->getResolvedName() : nullptr;
        if (resolved)
            copy->setResolvedName(epCommonModel::SegmentName::getAsSegmentName(destinationOf(resolved->getId())));
    }
}

void VectorCopyPasteHelper::convertFilledRegionColor(FillInfo* fill)
{
    if (!fill || !m_source || !m_destination || m_source->isFrisketLayer() == m_destination->isFrisketLayer())
        return;
    // The changes go into this local sequence and reach the fill only through setColorSequence at
    // the end.
    ColorSequence colours = fill->getColorSequence();
    for (int i = 0; i < colours.getColorSequenceSize(); ++i) {
        const PaintColor c = colours.getKeyColor(i);
        PaintColor grey;
        if (m_source->isFrisketLayer()) {
            // The grey is the alpha turned round: alpha 1 gives 0, black, and alpha 0 gives 1,
            // white. Alpha 0.5 gives int(127.5) = 127, then 128 / 255, about 0.5. The clamp holds
            // alphas outside 0 to 1 to that range.
            const float g = std::clamp(float(255 - int(c.a * 255.0f)) / 255.0f, 0.0f, 1.0f);
            grey = PaintColor(g, g, g, 1.0f);
        } else {
            // The option is -1 unless setConvertColorOption was called before the paste.
            colorToGrey(grey, c, m_colorOption);
        }
        colours.changeColor(i, grey);
    }
    fill->setColorSequence(colours);
}

void VectorCopyPasteHelper::pasteTextFromData(const ItemCopiedData& data)
{
    // Catches a destination blend that pasteFromData did not register, for instance because the
    // source has none. It then goes on the frontier without a map entry.
    if (epDC::DCOperator* to = m_destination->getCurveBlendOp(); to && !m_frontier.count(to->getId())) {
        m_frontier.insert(to->getId());
        if (epDC::DCOperator* from = m_source->getCurveBlendOp())
            m_idMap[from->getId()] = to->getId();
    }
    for (uint64_t id : data.getVectorTexts()) {
        VectorText* text = VectorText::getAsVectorText(m_source->getEntity(epKernel::EntityKey(id)));
        if (!text)
            continue;
        epKernel::Entity* copy = cloneIntoDestination(text);
        if (!copy)
            continue;
        // The text's copy goes on the frontier before the walks start, so they treat it as an end
        // point.
        m_frontier.insert(copy->getId());
        if (epDC::DCNodeInfo* node = m_destination->getInfo(copy))
            node->setDirty();
        epDC::DCOperator* warp = VectorTextUtil::getFillWarpOp(text);
        if (!warp || !cloneIntoDestination(warp))
            continue;
        // The set is empty because a text has no contours to leave out.
        clonePredecessor(warp, {});
        cloneSuccessor(warp);
    }
}

void VectorCopyPasteHelper::resetIds()
{
    epKernel::CloneContext context = epKernel::CloneContext::cloneGroup(m_source, m_destination);
    CopyPasteIdResetter resetter(context, m_idMap);
    // The layer is visited between preVisit and postVisit, and the identifier fields are collected
    // during that visit.
    resetter.preVisit();
    resetter.apply(static_cast<epKernel::Group*>(m_destination));
    resetter.postVisit();
}

// ---- graph cloning ------------------------------------------------------------------------

epKernel::Entity* VectorCopyPasteHelper::destinationOf(uint64_t sourceId) const
{
    // Null has two causes: the source was not copied, or its copy is not in the destination.
    // cloneIntoDestination makes a new copy in either case.
    auto it = m_idMap.find(sourceId);
    return it == m_idMap.end() ? nullptr : m_destination->getEntity(epKernel::EntityKey(it->second));
}

epKernel::Entity* VectorCopyPasteHelper::cloneIntoDestination(epKernel::Entity* source)
{
    // Asking again for the same source gives the first copy, so an input shared in the source
    // stays shared.
    if (epKernel::Entity* done = destinationOf(source->getId()))
        return done;
    epKernel::CloneContext context = epKernel::CloneContext::cloneEntity(source, m_destination);
    kr::Reference<epKernel::Entity> copy = source->clone(context);
    if (copy.isNull())
        return nullptr;
    // The clone may already have become a member of the layer, and is added only if it has not.
    if (copy->getMembership() != m_destination)
        m_destination->addEntity(copy, false);
    // The entry must be there before a walk goes on from this entity: it ends the recursion where
    // paths meet again.
    m_idMap[source->getId()] = copy->getId();
    return copy.get();
}

// Copies what the source depends on, depth first, and repeats the edges under the same roles.
// Where A feeds B and C, and both feed D, the walk from D copies A by way of B; coming from C it
// finds that copy and adds just the edge.
void VectorCopyPasteHelper::clonePredecessor(epKernel::Entity* source, const std::set<uint64_t>& skip)
{
    epKernel::Entity* d = destinationOf(source->getId());
    if (!d || m_frontier.count(d->getId()))
        return;
    for (const epDC::DCEdge& edge : graphEdges(m_source, source, true)) {
        // Leaving out the edge also leaves out whatever is reached only through it, so the copy
        // simply lacks that input.
        if (skip.count(edge.second))
            continue;
        epKernel::Entity* p = m_source->getEntity(epKernel::EntityKey(edge.second));
        if (!p)
            continue;
        const epDC::Role& role = edge.first;
        if (epKernel::Entity* copy = destinationOf(p->getId())) {
            if (!cpHasEdge(m_destination, d, true, role, copy->getId()))
                epDC::DCGroup::createDependency(role, d, role, copy);
            continue;
        }
        epKernel::Entity* copy = cloneIntoDestination(p);
        if (!copy)
            continue;
        clonePredecessor(p, skip);
        epDC::DCGroup::createDependency(role, d, role, copy);
    }
}

// The counterpart toward the outputs: the copy of the source becomes an input of each successor's
// copy. Only outputs are followed, so the other inputs of a cloned successor are not brought
// along.
void VectorCopyPasteHelper::cloneSuccessor(epKernel::Entity* source)
{
    epKernel::Entity* d = destinationOf(source->getId());
    if (!d || m_frontier.count(d->getId()))
        return;
    for (const epDC::DCEdge& edge : graphEdges(m_source, source, false)) {
        epKernel::Entity* t = m_source->getEntity(epKernel::EntityKey(edge.second));
        if (!t)
            continue;
        const epDC::Role& role = edge.first;
        if (epKernel::Entity* copy = destinationOf(t->getId())) {
            // A copy made by the walks takes the edge under its old role. A frontier entity can
            // have inputs of its own at that index, so its place has to be worked out.
            if (!m_frontier.count(copy->getId())) {
                if (!cpHasEdge(m_destination, copy, true, role, d->getId()))
                    epDC::DCGroup::createDependency(role, copy, role, d);
            } else {
                resolveFrontierPredecessor(copy, d, role);
            }
            continue;
        }
        epKernel::Entity* copy = cloneIntoDestination(t);
        if (!copy)
            continue;
        cloneSuccessor(t);
        epDC::DCGroup::createDependency(role, copy, role, d);
    }
}

// Finds a place for a new input on a destination entity. A free place is used directly. If it is
// taken, a blend input is inserted elsewhere, while under other roles the existing input stays and
// the new one is not linked.
void VectorCopyPasteHelper::resolveFrontierPredecessor(epKernel::Entity* frontier, epKernel::Entity* predecessor,
                                                       const epDC::Role& role)
{
    const bool blendInput = role.getName() == cpRoleBlendInput();
    if (!cpHasPredecessorUnder(m_destination, frontier, role)) {
        // With index 7 in the source and three inputs here, 0 to 2, the index becomes 3, the next
        // in line.
        epDC::Role at = role;
        // The source's place may lie past the destination's inputs: a gap
        // would hide the image from every lookup by index.
        if (auto* op = epDC::DCOperator::getAsDCOperator(frontier); op && blendInput)
            at.setIndex(std::min(role.getIndex(), op->getNumInputs(cpRoleBlendInput())));
        epDC::DCGroup::createDependency(at, frontier, at, predecessor);
        return;
    }
    if (!blendInput)
        return;
    if (epDC::DCOperator* blend = m_destination->getCurveBlendOp()) {
        const int count = blend->getNumInputs(cpRoleBlendInput());
        // The image goes right behind the last fill: with that fill at 4 among 9 inputs it gets 5.
        // An index of -1 gives 0, the front, and the upper limit of count allows appending.
        const int at = std::clamp(m_destination->lastFillRegionIndex() + 1, 0, count);
        blend->insertInput(epDC::Role(cpRoleBlendInput(), at, true), predecessor);
    }
}

}  // namespace epIllustration
