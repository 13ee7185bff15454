// The vector selection tool's edits of what is selected: curves broken at
// their selected segments, the selection deleted (segments cut out of their
// curves, hanging ends put back) and duplicated.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/RegionRepairKit.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/CurveTools/VectorSelectContext.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorContent/VectorLayer.h"
#include "AddIns/Illustration/VectorContent/VectorStroke.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "AddIns/Illustration/VectorUtilities/KCurveUtil.h"
#include "Base/Linear/Matrix.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/StrokeGeometry.h"

namespace epIllustration {

using epCommonModel::CurveSegmentData;
using epCommonModel::KCurveOperator;
using epCommonModel::NurbsCurve;

namespace {

// A parameter of the curve taken over [0, 1], as the cut plans use them.
double unitParam(const NurbsCurve* curve, double t)
{
    // For a domain of [2, 6], t = 3 becomes (3 - 2) / 4 = 0.25. A domain of almost no width, or no
    // curve at all, returns t unchanged instead of dividing.
    if (!curve)
        return t;
    epCommonModel::ParametricDomain domain;
    curve->getDomain(domain);
    const double size = domain.max() - domain.min();
    return size > 1e-12 ? (t - domain.min()) / size : t;
}

const NurbsCurve* keyOf(const epKernel::EntityOccurrence<NurbsCurve>& c) { return c.getEntity(); }

bool isGuide(KCurveOperator* op)
{
    auto* stroke = VectorStroke::getAsVectorStroke(KCurveContextUtil::getVectorStroke(op));
    return stroke && stroke->isGuideCurve();
}

kr::vector<krLinear::Point2> tessOf(KCurveOperator* op)
{
    kr::vector<krLinear::Point2> v;
    // Without an operator or a tessellation the list stays empty.
    if (op && op->getTess())
        op->getTess()->getVertices(v);
    return v;
}

// Moves the operator's first curve by (20, -20) and its tessellation with it.
void offsetCopy(KCurveOperator* copy)
{
    // Evaluated first so that the copy has a curve to move; without a valid one it is left where
    // it is.
    auto* group = epDC::DCGroup::getAsDCGroup(copy->getMembership());
    if (group)
        copy->evaluate(group->getEvaluationContext(nullptr, nullptr));
    NurbsCurve* curve = copy->getFirstNurbs();
    if (!curve || !curve->isValid())
        return;
    krLinear::AffineMatrix move(1.0);
    move.translate(krLinear::Vector(20.0, -20.0, 0.0));
    curve->transform(move);
    const int n = copy->getTess() ? copy->getTess()->getNumVertices() : 0;
    kr::vector<krLinear::Point2> points;
    // Tessellation and pins are rebuilt from the moved spline, as they would otherwise stay at the
    // old place. The vertex count is kept, with two as the least.
    TolvaneCM::tesselateSpline(curve->getSpline(), std::max(n, 2), points);
    copy->updateTessAndPins(points);
}

}  // namespace

// What an edit works on, read from the selection before anything changes. Segments are grouped by
// operator, so a curve is cut once with all its segments known.
struct VectorSelectContext::Gathered {
    std::map<KCurveOperator*, kr::vector<CurveSegmentData*>> segments;
    // Followed, not held: deleting one entity may take another with it.
    std::vector<epSupport::WeakReference<epKernel::Entity>> entities;
};

void VectorSelectContext::gatherSelection(epKernel::OccurrenceRoot* root, Gathered& out)
{
    epKernel::SelectionSet* selection = root ? root->getSelectionSet() : nullptr;
    if (!selection)
        return;
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next()) {
        CurveSegmentData* data = getCurveSegmentData(*it);
        // One item can land in both lists, since the occurrence of a segment item may name its
        // curve. That is why deletion and duplication skip an entity for which getSegments finds
        // segments.
        if (KCurveOperator* op = getOper(*it); data && op)
            out.segments[op].push_back(data);
        if (!(*it)->getEntityOcc().isValid())
            continue;
        epKernel::Entity* entity = (*it)->getEntityOcc().getEntityPointer();
        if (entity && !isSubordinateEntity(entity))
            out.entities.push_back(epSupport::WeakReference<epKernel::Entity>(entity));
    }
}

bool VectorSelectContext::breakSelectedSegments()
{
    epKernel::SelectionSet* selection = getSelectionSet();
    if (!selection)
        return true;
    struct Plan {
        // Sorted by parameter, with starts and ends alternating; the merge below keeps the ranges
        // apart, and the cut loop depends on it.
        std::map<double, bool> marks;  // true at a range's start
        epKernel::Occurrence* occurrence = nullptr;
        kr::vector<KCurveOperator*> pieces;
        kr::vector<bool> selected;
    };
    std::map<KCurveOperator*, Plan> plans;
    for (epKernel::SelectionSet::Iterator it = selection->getIterator(); it.valid(); it.next()) {
        CurveSegmentData* data = getCurveSegmentData(*it);
        KCurveOperator* op = getOper(*it);
        if (!data || !op)
            continue;
        // Brought to [0, 1] because breakCurveInternal trims a spline reparameterised to that
        // range. A reversed segment is swapped, and one without length gives no range.
        double p0 = unitParam(data->getBaseCurve(), data->getParam0());
        double p1 = unitParam(data->getBaseCurve(), data->getParam1());
        if (p0 == p1)
            continue;
        if (p1 < p0)
            std::swap(p0, p1);
        Plan& plan = plans[op];
        // Kept for the new selection items, since the old items are dropped when the selection is
        // cleared.
        plan.occurrence = (*it)->getEntityOcc().getOccurrence();
        std::map<double, bool>& m = plan.marks;
        if (m.empty()) {
            m[p0] = true;
            m[p1] = false;
            continue;
        }
        // Ranges that overlap or touch within 1e-6 become one.
        auto a = m.upper_bound(p0 - 1e-6);
        auto b = m.upper_bound(p1 + 1e-6);
        // As marks alternate, a next mark that is an end means the point lies in a stored range.
        // With [0.2, 0.5] stored and [0.4, 0.7] added, `a` finds the end at 0.5, so no start is
        // added; `b` finds nothing, so 0.5 is erased and 0.7 becomes the end. The result is [0.2,
        // 0.7].
        const bool startInside = a != m.end() && !a->second;
        const bool endInside = b != m.end() && !b->second;
        m.erase(a, b);
        if (!startInside)
            m[p0] = true;
        if (!endInside)
            m[p1] = false;
    }
    bool broken = false;
    for (auto& [op, plan] : plans) {
        const int n = op->getTess() ? op->getTess()->getNumVertices() : 0;
        if (n < 2)
            continue;
        kr::vector<int> indices;
        kr::vector<double> params;
        kr::vector<bool> flags;
        // Entries must climb: a cut at or before the previous one would make
        // an empty piece.
        auto plan1 = [&](int index, double param, bool flag) {
            if (!params.empty() && (param <= params.back() + 1e-9 || index < indices.back()))
                return;
            indices.push_back(index);
            params.push_back(param);
            flags.push_back(flag);
        };
        double lastEnd = 0.0;
        // Each pass takes a start and its end. An entry describes the piece that ends there: false
        // for the gap before a range, true for the range itself. With n = 100 and the range [0.25,
        // 0.5], the entries are (25, 0.25, false), (50, 0.5, true) and the closing (99, 1, false),
        // so the middle piece is the selected one.
        for (auto mark = plan.marks.begin(); mark != plan.marks.end(); ++mark) {
            const double s = mark->first;
            if (++mark == plan.marks.end())
                break;
            const double e = mark->first;
            const int si = static_cast<int>(n * s + 0.5);
            const int ei = static_cast<int>(n * e + 0.5);
            if (si > 0)
                plan1(si, s, false);
            if (ei < n - 1)
                plan1(ei, e, true);
            lastEnd = e;
        }
        // The closing entry that breakCurveInternal expects. A range over the whole curve yields
        // this entry alone, so the curve stays uncut and is flagged as selected.
        indices.push_back(n - 1);
        params.push_back(1.0);
        flags.push_back(lastEnd > 0.999999);
        kr::vector<int> made;
        breakCurveInternal(op, indices, params, 0, plan.pieces, &made);
        // `made` gives the piece number behind each entry of plan.pieces. Looking flags up by that
        // number keeps them right when a piece was left out.
        for (int piece : made)
            plan.selected.push_back(flags[piece]);
        if (plan.pieces.size() > 1)
            broken = true;
    }
    // With no curve cut, the selection keeps its segments as they were.
    if (!broken)
        return true;
    // Only flagged pieces go back in, without a sub-item, so they count as whole curves. Whatever
    // else was selected is no longer so.
    selection->clear();
    for (auto& [op, plan] : plans)
        for (int i = 0; i < static_cast<int>(plan.pieces.size()); ++i)
            if (plan.selected[i] && plan.pieces[i]->getFirstNurbs()) {
                kr::Reference<epKernel::SelectionItem> item(new epKernel::SelectionItem(
                    epKernel::EntityOccurrence<epKernel::Entity>(plan.occurrence, plan.pieces[i]->getFirstNurbs()),
                    kr::Reference<epKernel::SelectionSubItem>()));
                selection->insert(item.get());
            }
    return true;
}

void VectorSelectContext::deleteSelectionSet(epKernel::OccurrenceRoot* root)
{
    // Resets the flag on every way out, including the early return for an empty selection.
    struct Flag {
        bool& on;
        explicit Flag(bool& f) : on(f) { on = true; }
        ~Flag() { on = false; }
    } deleting(m_deleting);
    transact(1);
    Gathered picked;
    gatherSelection(root, picked);
    if (picked.entities.empty() && picked.segments.empty())
        return;
    VectorLayer* layer = getVectorLayer();
    for (const epSupport::WeakReference<epKernel::Entity>& weak : picked.entities) {
        // An earlier deletion may have taken this one with it.
        epKernel::Entity* entity = weak.get();
        if (!entity)
            continue;
        NurbsCurve* curve = NurbsCurve::getAsNurbsCurve(entity);
        KCurveOperator* op = curve ? KCurveOperator::getCurveOperator(curve) : nullptr;
        kr::vector<CurveSegmentData*> segments;
        // A curve selected in part must survive this loop; its segments are cut out further down.
        if (op && getSegments(op, segments) > 0)
            continue;
        // Unregistered while the text still exists, as the deletion below takes the entity away.
        if (VectorText* text = VectorText::getAsVectorText(entity); text && layer)
            layer->unregisterText(text);
        epDC::DCGroup::deepEntityDelete(entity);
    }
    if (!picked.segments.empty()) {
        // Curves of operators for which deleteSegment returns nothing. They are deleted only after
        // the segment manager has received the remaining groups, and the set keeps a curve from
        // being deleted twice.
        std::set<NurbsCurve*> gone;
        kr::vector<kr::vector<KCurveOperator*>> groups;
        for (auto& [op, segments] : picked.segments) {
            kr::vector<KCurveOperator*> left = deleteSegment(op, segments);
            if (left.empty()) {
                kr::vector<NurbsCurve*> curves;
                op->getNurbsCurves(curves);
                gone.insert(curves.begin(), curves.end());
            } else {
                groups.push_back(left);
            }
        }
        if (layer)
            if (epCommonModel::CurveSegmentManager* manager = layer->getCurveSegmentManager())
                epCommonModel::RegionRepairKit::replaceGroupCurves(*manager, groups);
        for (NurbsCurve* curve : gone)
            epDC::DCGroup::deepEntityDelete(curve);
    }
    if (layer) {
        // Evaluated once, after all the edits, so that the clean-up works on an up-to-date layer.
        layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
        cleanupDataModel();
    }
    // Cleared at the end because getSegments looks the selection up again in the entity loop.
    if (epKernel::SelectionSet* selection = root ? root->getSelectionSet() : nullptr)
        selection->clear();
}

// Works by keeping the gaps between the cuts instead of removing the cuts themselves. The result
// lists the operators that carry what is left, in order along the curve; the first one is `op`
// itself.
kr::vector<KCurveOperator*> VectorSelectContext::deleteSegment(KCurveOperator* op,
                                                               const kr::vector<CurveSegmentData*>& segments)
{
    kr::vector<KCurveOperator*> result;
    NurbsCurve* curve = op ? op->getFirstNurbs() : nullptr;
    if (!curve || !curve->isValid() || !op->getTess())
        return result;
    // A copy, so the gaps can still be trimmed from the full curve after `op` has been given its
    // shorter spline.
    krNUX::nuxCompactSpline spline = curve->getSpline();
    krNUX::reparameterise(spline, 0.0, 1.0);
    const int n = op->getTess()->getNumVertices();
    VectorLayer* layer = VectorLayer::getAsVectorLayer(op->getMembership());
    VectorStrokeAttributeBase* attribute = KCurveUtil::getVectorStrokeAttribute(op, layer);
    if (attribute)
        attribute->transact(1);
    // Pieces cut from a copy: the operator's own attribute changes last.
    kr::Reference<VectorStrokeAttributeBase> held = pieceAttribute(layer, attribute, 0.0, 1.0);
    const bool guide = isGuide(op);

    // Along the curve; segments sharing a start index are all cut out.
    struct Cut {
        int start, end;
        double p0, p1;
    };
    kr::vector<Cut> cuts;
    for (CurveSegmentData* s : segments) {
        if (!s)
            continue;
        int start = -1, middle = -1, end = -1;
        KCurveUtil::getSegPointIndices(*s, op, start, middle, end);
        // The indices start at -1, so a segment whose start or end was not found gives no cut.
        if (start < 0 || end < 0)
            continue;
        double p0 = unitParam(s->getBaseCurve(), s->getParam0());
        double p1 = unitParam(s->getBaseCurve(), s->getParam1());
        if (p1 < p0)
            std::swap(p0, p1);
        // Indices and parameters are put in rising order separately, since a segment may run
        // against its curve.
        cuts.push_back({std::min(start, end), std::max(start, end), p0, p1});
    }
    if (cuts.empty())
        return result;
    // Rising starts let the loop below sweep along the curve while remembering only the furthest
    // end so far.
    std::sort(cuts.begin(), cuts.end(),
              [](const Cut& a, const Cut& b) { return a.start != b.start ? a.start < b.start : a.p0 < b.p0; });

    double ownLo = 0.0, ownHi = 0.0;
    auto keep = [&](double a, double b, int count) {
        krNUX::nuxCompactSpline piece = spline;
        bool changed = false;
        // A gap of almost no length, or one the kernel cannot trim, leaves no piece.
        if (b - a <= 1e-9 || !krNUX::trim(piece, a, b, changed))
            return;
        krNUX::reparameterise(piece, 0.0, 1.0);
        kr::vector<krLinear::Point2> points;
        TolvaneCM::tesselateSpline(piece, std::max(count, 2), points);
        KCurveUtil::regularizePnts(points, 32, 1024);
        KCurveOperator* owner = nullptr;
        // The first piece stays on `op` and its range is noted, so that its attribute can be set
        // after the loop; later pieces become new strokes with their own share of the copied
        // attribute.
        if (result.empty()) {
            owner = op;
            op->updateTessAndPins(points);
            ownLo = a;
            ownHi = b;
        } else {
            kr::Reference<VectorStrokeAttributeBase> part = pieceAttribute(layer, held.get(), a, b);
            owner = KCurveUtil::createKCurveStroke(layer, points, part.get(), guide);
        }
        if (!owner)
            return;
        if (NurbsCurve* c = owner->getFirstNurbs())
            c->replaceSpline(piece);
        result.push_back(owner);
    };
    int previousEnd = 0;
    double lower = 0.0;
    for (const Cut& c : cuts) {
        // There must be a gap in both index and parameter. With n = 101 and cuts [0.2, 0.4] at 20
        // to 40 and [0.3, 0.6] at 30 to 60, the first keeps [0, 0.2] with 21 points, the second
        // overlaps and keeps nothing, and the rest, [0.6, 1], is kept with 41 points.
        if (previousEnd < c.start && lower < c.p0)
            keep(lower, c.p0, c.start - previousEnd + 1);
        // The maximum matters when a cut lies inside an earlier one: after [0.2, 0.6], a cut [0.3,
        // 0.4] must not move the end back to 0.4.
        previousEnd = std::max(previousEnd, c.end);
        lower = std::max(lower, c.p1);
    }
    if (previousEnd + 1 < n && lower < 1.0)
        keep(lower, 1.0, n - previousEnd);
    // Equal bounds mean that no piece went to `op`, so there is no share to give it.
    if (attribute && layer && !result.empty() && result[0] == op && ownLo < ownHi)
        layer->setVectorStrokeAttribute(op->getFirstNurbs(), pieceAttribute(layer, held.get(), ownLo, ownHi));

    CurveOccs curves;
    CurveOccKeys visited;
    // Several segments of one curve name the same entity, and the insert lets it through once.
    // Having the curve in `visited` also stops it from being listed as hanging on another curve.
    for (CurveSegmentData* s : segments)
        if (s && s->getBaseCurveNCO().isValid() && visited.insert(keyOf(s->getBaseCurveNCO())).second)
            curves.push_back(s->getBaseCurveNCO());
    kr::vector<PonC> links;
    if (layer) {
        findPonCCurves(layer, curves, visited, links);
        epKernel::EvaluationContext* context = layer->getEvaluationContext(nullptr, nullptr);
        for (KCurveOperator* made : result)
            made->evaluate(context);
        updatePonCCurves(layer, result, links);
    }
    return result;
}

// Collects the curves with an end on the given curves, then those that hang on these, level by
// level. `visited` ends the recursion even if curves hang on each other in a ring. Links of a
// level are listed before those of the next, so a host is put right before the curves that depend
// on it.
bool VectorSelectContext::findPonCCurves(VectorLayer* layer, const CurveOccs& curves, CurveOccKeys& visited,
                                         kr::vector<PonC>& links) const
{
    epCommonModel::CurveSegmentManager* manager = layer ? layer->getCurveSegmentManager() : nullptr;
    if (!manager)
        return true;
    CurveOccs found;
    for (const epKernel::EntityOccurrence<NurbsCurve>& c : curves) {
        KCurveOperator* host = KCurveOperator::getCurveOperator(c.getEntity());
        epCommonModel::CurveIntersections* crossings = manager->getIntersections(c);
        if (!crossings)
            continue;
        for (int i = 0; i < crossings->getNumPoints(); ++i) {
            const epKernel::EntityOccurrence<NurbsCurve>& other = crossings->getIntersectingCurve(i);
            if (!other.isValid() || visited.count(keyOf(other)))
                continue;
            const double bp = crossings->getBaseParam(i);
            // The unit parameter tells whether the crossing is at an end; the raw one is kept
            // because the curve is evaluated in its own domain.
            const double op = unitParam(other.getEntity(), crossings->getOtherParam(i));
            const double raw = crossings->getOtherParam(i);
            // A crossing at 0.00005 counts as the start, while one at 0.5 merely passes over the
            // curve and makes no link.
            if (!(std::abs(op) < 1e-4 || std::abs(op - 1.0) < 1e-4))
                continue;
            krLinear::Point p, q;
            if (!c.getEntity()->evalPoint(bp, p) || !other.getEntity()->evalPoint(raw, q))
                continue;
            // The distance is squared, so the two points may lie at most 0.001 apart.
            if (krLinear::distance2(p, q) > 1e-6)
                continue;
            if (KCurveOperator* end = KCurveOperator::getCurveOperator(other.getEntity())) {
                links.push_back({host, end, std::abs(op) < 1e-4});
                visited.insert(keyOf(other));
                found.push_back(other);
            }
        }
    }
    if (!found.empty())
        findPonCCurves(layer, found, visited, links);
    return true;
}

bool VectorSelectContext::updatePonCCurves(VectorLayer* layer, const kr::vector<KCurveOperator*>& made,
                                           kr::vector<PonC>& links) const
{
    epKernel::EvaluationContext* context = layer ? layer->getEvaluationContext(nullptr, nullptr) : nullptr;
    // Operators whose pin was moved but which have not been evaluated since.
    std::set<KCurveOperator*> moved;
    for (const PonC& link : links) {
        if (!link.endOper || !link.hostOper)
            continue;
        kr::map<int, epCommonModel::Point3d*> pins;
        link.endOper->getPins(pins);
        if (pins.empty())
            continue;
        // The pins are sorted by key, so the first and last are taken as the curve's ends.
        // Stepping back from end() needs a non-empty map, which the check above ensures.
        epCommonModel::Point3d* pin = link.atStart ? pins.begin()->second : (--pins.end())->second;
        if (!pin)
            continue;
        const krLinear::Point p = pin->evalPoint();
        kr::vector<NurbsCurve*> candidates;
        auto take = [&](KCurveOperator* o) {
            // Evaluated before the projection, because the host may itself have had a pin moved by
            // an earlier link. It is then up to date and leaves `moved`.
            o->evaluate(context);
            kr::vector<NurbsCurve*> curves;
            o->getNurbsCurves(curves);
            candidates.insert(candidates.end(), curves.begin(), curves.end());
            moved.erase(o);
        };
        // A host that was cut may have left the nearest point on any of its pieces, so all of them
        // are candidates; any other host is tried alone.
        if (std::find(made.begin(), made.end(), link.hostOper) == made.end())
            take(link.hostOper);
        else
            for (KCurveOperator* o : made)
                take(o);
        double best = std::numeric_limits<double>::max();
        krLinear::Point nearest;
        for (NurbsCurve* c : candidates) {
            if (!c || !c->isValid())
                continue;
            krLinear::Point q;
            if (!c->evalPoint(c->project(p), q))
                continue;
            if (const double d = krLinear::distance2(p, q); d < best) {
                best = d;
                nearest = q;
            }
        }
        // Squared distances are compared: with a tolerance of 2 the limit is 4, so an end 1.5 away
        // (2.25) is moved and one 2.5 away (6.25) stays. Without a usable candidate `best` keeps
        // its huge start value and the pin is not touched.
        if (best <= m_snapTolerance * m_snapTolerance) {
            pin->setPoint(nearest);
            moved.insert(link.endOper);
        }
    }
    // Covers the curves that no later link evaluated as a host.
    for (KCurveOperator* o : moved)
        o->evaluate(context);
    return true;
}

void VectorSelectContext::duplicateSelectionSet(epKernel::OccurrenceRoot* root, VectorLayer* layer,
                                                kr::vector<KCurveOperator*>* out)
{
    Gathered picked;
    gatherSelection(root, picked);
    if ((picked.entities.empty() && picked.segments.empty()) || !layer)
        return;
    for (const epSupport::WeakReference<epKernel::Entity>& weak : picked.entities) {
        NurbsCurve* curve = NurbsCurve::getAsNurbsCurve(weak.get());
        KCurveOperator* op = curve ? KCurveOperator::getCurveOperator(curve) : nullptr;
        kr::vector<CurveSegmentData*> segments;
        // Entities that are not curves with an operator are passed over, and a curve selected in
        // part is copied only by its segments below.
        if (!op || getSegments(op, segments) > 0)
            continue;
        KCurveOperator* copy = KCurveUtil::copyCurve(op, layer);
        if (!copy)
            continue;
        if (out)
            out->push_back(copy);
        offsetCopy(copy);
    }
    for (auto& [op, segments] : picked.segments) {
        const kr::vector<krLinear::Point2> vertices = tessOf(op);
        const bool guide = isGuide(op);
        for (CurveSegmentData* s : segments) {
            int start = -1, middle = -1, end = -1;
            KCurveUtil::getSegPointIndices(*s, op, start, middle, end);
            if (start < 0 || end < 0)
                continue;
            if (end < start)
                std::swap(start, end);
            kr::vector<krLinear::Point2> points;
            // Both end vertices belong to the segment, so indices 10 to 14 give five points; the
            // size check stops at the last vertex if the index runs past it.
            for (int i = start; i <= end && i < static_cast<int>(vertices.size()); ++i)
                points.push_back(vertices[i]);
            KCurveUtil::regularizePnts(points, 32, 1024);
            // The copy is a new curve made from the segment's vertices, not a trimmed piece of the
            // original spline as in breakCurveInternal.
            kr::Reference<KCurveOperator> made = KCurveOperator::create(points, layer, 6);
            if (made.isNull())
                continue;
            kr::Reference<VectorStrokeAttributeBase> attribute = KCurveUtil::createVectorStrokeAttribute(op, layer);
            KCurveUtil::createKCurveStroke(made.get(), attribute.get(), guide);
            offsetCopy(made.get());
        }
    }
}

}  // namespace epIllustration
