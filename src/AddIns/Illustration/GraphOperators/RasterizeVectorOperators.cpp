#include "AddIns/Illustration/GraphOperators/RasterizeVectorOperators.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/BrushesAndPresets/BrushParams.h"
#include "AddIns/Illustration/DocumentModel/Illustration.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/StrokeSnapshots.h"
#include "AddIns/Illustration/RasterPaint/StrokeEngine.h"
#include "AddIns/Illustration/VectorContent/StampPoints.h"
#include "AddIns/Illustration/VectorContent/StrokeAttributes.h"
#include "AddIns/Illustration/VectorUtilities/VectorLayerUtility.h"
#include "AddIns/Illustration/VectorUtilities/VectorStrokeAccess.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

using epVectorLayerUtility::VectorStrokeCache;

namespace epIllustration {

namespace {

std::atomic<uint64_t> g_strokesLookedAt{0};
std::atomic<int> g_paintThreads{0};

kr::Reference<epKernel::EntityType>& strokesTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

kr::Reference<epKernel::EntityType>& olderTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

bool rasterTileEmpty(const ilTile& t) { return t.nx <= 0 || t.ny <= 0; }

bool rasterSameTile(const ilTile& a, const ilTile& b)
{
    return a.x == b.x && a.y == b.y && a.nx == b.nx && a.ny == b.ny;
}

ilTile rasterUnion(const ilTile& a, const ilTile& b)
{
    if (rasterTileEmpty(a))
        return b;
    if (rasterTileEmpty(b))
        return a;
    return ilTileUnion(a, b);
}

ilTile rasterBoxOf(const ilTileManager& tiles)
{
    ilTile box(0, 0, 0, 0, 0, 1);
    for (const ilTile& t : tiles.getTiles())
        box = rasterUnion(box, t);
    return box;
}

// A stroke whose brush works on the pixels under it: what a blur or a
// sharpen paints at a pixel follows from the pixels round it, what a dodge
// or a burn paints from the whole layer's, what a smudge paints from where
// it has been.
bool strokeWorksOnPixelsBelow(epKernel::Entity* stroke)
{
    g_strokesLookedAt.fetch_add(1, std::memory_order_relaxed);
    VectorStrokeAttributeBase* attribute = strokes::attribute(stroke);
    const kr::Reference<BrushParams> params = attribute ? attribute->getBrushParams() : kr::Reference<BrushParams>();
    if (params.isNull() || strokes::isGuide(stroke) || !strokes::isVisible(stroke))
        return false;
    switch (params->getBrushMode()) {
    case BrushParams::eSharpen:
    case BrushParams::eBlur:
    case BrushParams::eDodge:
    case BrushParams::eBurn:
    case BrushParams::eSmudge:
        return true;
    default:
        return false;
    }
}

}  // namespace

// ---- undo state ------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> RasterizeVectorStrokesOperator::RasterizeVectorStrokesOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new RasterizeVectorStrokesOperatorTxnState());
}

RasterizeVectorStrokesOperator::RasterizeVectorStrokesOperatorTxnState::~RasterizeVectorStrokesOperatorTxnState() =
    default;

namespace {

// Whether the undo or redo now giving the operator back its record also
// gives back the image: the bulletin replayed is the operator's last while
// it replays, and its transaction lists the image's when the step recorded
// the image.
bool rasterStepHoldsImage(const epKernel::TransactedObject* op, const Image* image)
{
    epKernel::TransactionManager* manager = epKernel::TransactedObject::getActiveTxnMgr();
    if (!image || !manager || !(manager->isUndoing() || manager->isRedoing()))
        return false;
    const epKernel::Bulletin* own = op->getLastBulletin();
    const epKernel::Transaction* step = own ? own->getTransaction() : nullptr;
    if (!step)
        return false;
    for (const kr::Reference<epKernel::GroupBulletin>& list : step->getGroupBulletins())
        if (!list.isNull() && list->getBulletin(image))
            return true;
    return false;
}

}  // namespace

bool RasterizeVectorStrokesOperator::RasterizeVectorStrokesOperatorTxnState::cache(void* object, ETxnStateType type)
{
    if (!IllustrationOperatorTxnState::cache(object, type))
        return false;
    m_painted = static_cast<RasterizeVectorStrokesOperator*>(static_cast<epKernel::TransactedObject*>(object))->m_painted;
    return true;
}

bool RasterizeVectorStrokesOperator::RasterizeVectorStrokesOperatorTxnState::restore(void* object,
                                                                                     ETxnStateStatus status,
                                                                                     ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!IllustrationOperatorTxnState::restore(object, status, type))
        return false;
    auto* op = static_cast<RasterizeVectorStrokesOperator*>(static_cast<epKernel::TransactedObject*>(object));
    op->m_incremental = false;
    op->m_lastStrokes.clear();
    op->m_relisted = true;
    op->m_noticesLost = true;
    op->m_inputsGroup = nullptr;
    // The image's pixels are now those of the painted strokes before the
    // replay, or of the ones the record gives back when the image's own
    // record was taken in the step: the next paint mends both.
    op->m_replaySets.push_back(op->m_painted);
    std::swap(m_painted, op->m_painted);
    if (!op->m_replayed)
        op->m_replayImageKept = true;
    op->m_replayImageKept = op->m_replayImageKept && rasterStepHoldsImage(op, op->getOutputImage());
    op->m_replayed = true;
    return true;
}

// ---- type and creation -----------------------------------------------------------------

RasterizeVectorStrokesOperator::RasterizeVectorStrokesOperator()
{
    defineTxnStateCreator(&RasterizeVectorStrokesOperatorTxnState::create);
}

RasterizeVectorStrokesOperator::RasterizeVectorStrokesOperator(epKernel::IPFContext& context)
    : IllustrationOperator(context)
{
    defineTxnStateCreator(&RasterizeVectorStrokesOperatorTxnState::create);
}

RasterizeVectorStrokesOperator::~RasterizeVectorStrokesOperator()
{
    for (auto& entry : m_caches)
        delete entry.second;
}

bool RasterizeVectorStrokesOperator::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<RasterizeVectorStrokesOperator> creator;
    if (!epDC::dcRegisterEntityType(strokesTypeRef(), "epIllustration::RasterizeVectorStrokesOperator", addIn,
                                    "epIllustration::IllustrationOperator", &creator))
        return false;
    epKernel::MemberDescHelper::registerEntitySchema(1, static_cast<epKernel::ESchemaVersion>(2),
                                                     epKernel::eSchemaWritten, strokesTypeRef().get(), true);
    return true;
}

const epKernel::EntityType& RasterizeVectorStrokesOperator::type()
{
    return strokesTypeRef().isNull() ? IllustrationOperator::type() : *strokesTypeRef();
}

const epKernel::EntityType& RasterizeVectorStrokesOperator::getType() const { return type(); }

RasterizeVectorStrokesOperator* RasterizeVectorStrokesOperator::getAsRasterizeVectorStrokesOperator(
    epKernel::Entity* entity)
{
    return dynamic_cast<RasterizeVectorStrokesOperator*>(entity);
}

kr::Reference<RasterizeVectorStrokesOperator> RasterizeVectorStrokesOperator::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<RasterizeVectorStrokesOperator>();
    return epDC::dcCreateMember<RasterizeVectorStrokesOperator>(group, flags);
}

kr::Reference<epKernel::Entity> RasterizeVectorStrokesOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

kr::Reference<epKernel::Entity> RasterizeVectorStrokesOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<RasterizeVectorStrokesOperator>(context, epDC::dcCloneOwner(context), &type());
}

void RasterizeVectorStrokesOperator::deepCopy(epKernel::CloneContext& context) { DCOperator::deepCopy(context); }

Image* RasterizeVectorStrokesOperator::getOutputImage() const
{
    return Image::getAsImage(getOutputEntity(epDC::Role(names::roleVectorOutputImage(), 0, true)));
}

RasterizeVectorStrokesOperator::RasterizeVectorStrokesOperatorTxnState*
RasterizeVectorStrokesOperator::currentState() const
{
    epKernel::ITxnState* s = getTxnState();
    return dynamic_cast<RasterizeVectorStrokesOperatorTxnState*>(s ? s : getTxnStateInCurrentTxn());
}

void RasterizeVectorStrokesOperator::txnRefreshOutputImage() { transact(1); }

void RasterizeVectorStrokesOperator::txnModify() { IllustrationOperator::txnModify(); }

// ---- evaluation ------------------------------------------------------------------------

void RasterizeVectorStrokesOperator::adjustRoleIndices(const epDC::Role& role, ERoleChange change)
{
    IllustrationOperator::adjustRoleIndices(role, change);
    if (role.getName() != names::roleVectorInputVectorStroke())
        return;
    const int last = m_addedRoles.empty() ? m_lastInputIndex : m_addedRoles.back().getIndex();
    if (change == eRoleAdded && m_inputsInSync && role.getIndex() > last) {
        m_addedRoles.push_back(role);
        return;
    }
    m_inputsInSync = false;
    m_addedRoles.clear();
}

void RasterizeVectorStrokesOperator::inputTurnedDirty(uint64_t id)
{
    if (m_noticesLost)
        return;
    // More notices than inputs: cheaper to look at every input.
    if (m_noticed.size() > size_t(m_inputs.size()) + 64) {
        m_noticesLost = true;
        m_noticed.clear();
        return;
    }
    m_noticed.push_back(id);
}

void RasterizeVectorStrokesOperator::indexInput(int k)
{
    epKernel::Entity* e = m_inputs[k];
    m_inputById[e->getId()] = int32_t(k);
    if (epCommonModel::NurbsCurve* curve = strokes::curve(e))
        m_inputById[curve->getId()] = int32_t(k);
}

const kr::vector<epKernel::Entity*>& RasterizeVectorStrokesOperator::inputStrokes()
{
    // Adding, removing or reordering inputs, undo, redo and reading all
    // change the group's graph version.
    const epDC::DCGroup* g = getDCGroup();
    if (g && g == m_inputsGroup && g->graphVersion() == m_inputsVersion)
        return m_inputs;
    const epDC::DCNodeInfo* node = g ? g->getInfo(this) : nullptr;
    // Strokes only appended past the listed ones, with no member gone and
    // no edge renumbered: what was resolved stands and only the new edge
    // ends are looked up.
    bool appended = node && g == m_inputsGroup && g->shrinkVersion() == m_inputsShrinkVersion &&
                    !m_inputsHaveGaps && m_inputsInSync;
    kr::vector<uint64_t> ids;
    if (appended) {
        const epDC::DCNodeInfo::RoleMap& map = node->getPredMap();
        for (const epDC::Role& role : m_addedRoles) {
            auto it = map.find(role);
            if (it == map.end()) {
                appended = false;
                break;
            }
            ids.push_back(it->second);
        }
    }
    if (appended) {
        if (!m_addedRoles.empty())
            m_lastInputIndex = m_addedRoles.back().getIndex();
    } else {
        ++m_listing;
        ids.clear();
        m_lastInputIndex = -1;
        if (!m_relisted) {
            m_lastStrokes.assign(m_inputs.begin(), m_inputs.begin() + std::min(m_paintedCount, size_t(m_inputs.size())));
            m_relisted = true;
        }
        m_noticesLost = true;
        m_inputById.clear();
        m_unknownReach.clear();
        if (node) {
            const krString::ConstantCString name = names::roleVectorInputVectorStroke();
            const auto end = node->getEndPredecessorIterByRoleName(name);
            for (auto it = node->getBeginPredecessorIterByRoleName(name); it != end; ++it) {
                ids.push_back(it->second);
                m_lastInputIndex = it->first.getIndex();
            }
        }
        m_inputs.clear();
        m_inputCaches.clear();
        m_inputReach.clear();
        m_inputIds.clear();
        m_reachCells.clear();
        m_inputPlaced.clear();
        m_inputMark.clear();
        m_inputsHaveGaps = false;
    }
    for (uint64_t id : ids) {
        m_inputIds.push_back(id);
        epKernel::Entity* e = getInputEntityById(id);
        if (!e) {
            m_inputsHaveGaps = true;
            continue;
        }
        m_inputs.push_back(e);
        indexInput(m_inputs.size() - 1);
        auto it = m_caches.find(e);
        m_inputCaches.push_back(it == m_caches.end() ? nullptr : it->second);
        m_inputReach.push_back(Reach());
        m_inputPlaced.push_back(CellRange());
        m_inputMark.push_back(0);
    }
    m_addedRoles.clear();
    m_inputsInSync = node != nullptr;
    m_inputsShrinkVersion = g ? g->shrinkVersion() : 0;
    m_inputsGroup = g;
    m_inputsVersion = g ? g->graphVersion() : 0;
    return m_inputs;
}

bool RasterizeVectorStrokesOperator::evaluate(epKernel::EvaluationContext* context)
{
    if (!getDCGroup())
        return false;
    if (Image* output = getOutputImage()) {
        computeTile(output, context);
        compute(output);
    }
    return true;
}

bool RasterizeVectorStrokesOperator::changedSince(const Image* image, uint64_t adds, ilTileManager& out) const
{
    if (!image || image != m_leftDamageImage || image->damageAdds() != m_leftDamageAdds)
        return false;
    ilTileManager changed;
    for (size_t k = m_ownPaints.size(); k-- > 0;) {
        changed.appendTile(m_ownPaints[k].tiles);
        if (m_ownPaints[k].from == adds) {
            out = changed;
            return true;
        }
    }
    return false;
}

uint64_t RasterizeVectorStrokesOperator::strokesLookedAt() { return g_strokesLookedAt.load(std::memory_order_relaxed); }

bool RasterizeVectorStrokesOperator::evaluateAppended()
{
    m_appendedOnly = true;
    const bool done = evaluate(nullptr);
    m_appendedOnly = false;
    return done;
}

const VectorStrokeCache* RasterizeVectorStrokesOperator::getVectorStrokeCache(const epKernel::Entity* stroke) const
{
    auto it = m_caches.find(stroke);
    return it == m_caches.end() ? nullptr : it->second;
}

VectorStrokeCache* RasterizeVectorStrokesOperator::updateVectorStrokeCache(epKernel::Entity* stroke, bool& changed)
{
    changed = false;
    epCommonModel::NurbsCurve* curve = strokes::curve(stroke);
    auto it = m_caches.find(stroke);
    VectorStrokeCache* cache = it == m_caches.end() ? nullptr : it->second;
    if (!curve)
        return cache;
    // The same knots and control points as the cache was measured from:
    // nothing to measure again.
    const krNUX::nuxCompactSpline& data = curve->getSpline();
    const uint64_t digest = epVectorLayerUtility::splineDigest(data);
    if (cache && cache->digest == digest)
        return cache;
    changed = true;
    if (!cache) {
        cache = new VectorStrokeCache();
        m_caches[stroke] = cache;
    }
    cache->digest = digest;
    int failed = 0;
    const double length = data.block ? epVectorLayerUtility::splineLength(data, 0.1, &failed) : 0.0;
    cache->length = length > 0.0 && !failed ? length : 0.0;
    cache->bound = epVectorLayerUtility::getStrokeBound(data);
    return cache;
}

ilTileManager RasterizeVectorStrokesOperator::getSafeBound(epKernel::Entity* stroke, VectorStrokeCache* cache, int i)
{
    VectorStrokeAttributeBase* attribute = strokes::attribute(stroke);
    if (!strokes::curve(stroke) || strokes::isGuide(stroke) || !attribute)
        return ilTileManager();
    const int n = attribute->getNumOfSPs();
    const int first = std::max(0, std::min(n - 1, i - 2)), last = std::min(n - 1, i + 2);
    return epVectorLayerUtility::getStrokeBound(stroke, first, last, cache);
}

bool RasterizeVectorStrokesOperator::calculateDirtySegments(epKernel::Entity* stroke, VectorStrokeCache* cache,
                                                            const int* state, ilTileManager& tiles)
{
    const int s = state ? *state : strokes::dirtyState(stroke);
    if (s == eSomeDirty) {
        VectorStrokeAttributeBase* attribute = strokes::attribute(stroke);
        const int n = attribute ? attribute->getNumOfSPs() : 0;
        for (int i = 0; i < n; ++i)
            if (attribute->getStampPoint(i).getDirty())
                tiles.appendTile(getSafeBound(stroke, cache, i));
        return true;
    }
    if (s == eAllDirty) {
        const ilTileManager b = epVectorLayerUtility::getStrokeBound(stroke, cache);
        tiles.appendTile(strokes::lastStrokeBound(stroke));
        tiles.appendTile(b);
        strokes::setLastStrokeBound(stroke, b);
        strokes::setDirty(stroke, eAllDirty, false);
        return true;
    }
    return false;
}

bool RasterizeVectorStrokesOperator::segmentsReachDamage(epKernel::Entity* stroke, const VectorStrokeCache* cache,
                                                        const ilTileManager& damage, int m, Reach& reach)
{
    if (m == 0 && !reach.known) {
        // No stamp point reaches anything; like a reach, kept while the
        // stroke stays clean.
        reach.box = ilTile(0, 0, 0, 0, 0, 1);
        reach.known = true;
    }
    if (m == 0 || !cache)
        return false;
    if (!reach.known) {
        // The safe radius walks every stamp point: once per change only.
        const int r = int(strokes::safeRadius(stroke, 0, m - 1));
        reach.box = ilTile(cache->bound.x - r, cache->bound.y - r, 0, cache->bound.nx + 2 * r,
                           cache->bound.ny + 2 * r, 1);
        reach.known = true;
    }
    const ilTile& box = reach.box;
    if (!damage.isIntersected(box))
        return false;
    bool hit = box.nx < 32 && box.ny < 32;
    for (int i = 0; !hit && i + 1 < m; ++i)
        hit = damage.isIntersected(epVectorLayerUtility::getStrokeBound(stroke, i, i + 1, cache));
    return hit;
}

bool RasterizeVectorStrokesOperator::replayDamage(const kr::vector<epKernel::Entity*>& inputs, ilTileManager& tiles)
{
    std::vector<PaintedStrokes> sets = std::move(m_replaySets);
    m_replaySets.clear();
    sets.push_back(m_painted);
    std::unordered_map<uint64_t, int> now;
    now.reserve(inputs.size());
    for (int k = 0; k < inputs.size(); ++k)
        if (!strokes::isGuide(inputs[k]))
            now.emplace(inputs[k]->getId(), k);
    for (const PaintedStrokes& set : sets) {
        // A layer reordered: strokes over one another swap places.
        int last = -1;
        for (epKernel::Entity* stroke : inputs) {
            auto it = set.find(stroke->getId());
            if (it == set.end())
                continue;
            if (it->second.order <= last) {
                // Repainted wherever any stroke was, in any of them.
                for (const PaintedStrokes& each : sets)
                    for (const auto& [id, painted] : each)
                        tiles.appendTile(painted.box);
                return false;
            }
            last = it->second.order;
        }
        for (const auto& [id, painted] : set)
            if (!now.count(id))
                tiles.appendTile(painted.box);
    }
    // A stroke missing from one of them, or painted elsewhere there, may
    // be missing or misplaced in the pixels.
    for (const auto& [id, k] : now) {
        const PaintedStrokes::const_iterator first = sets.front().find(id);
        bool differs = first == sets.front().end();
        for (size_t i = 1; !differs && i < sets.size(); ++i) {
            auto it = sets[i].find(id);
            differs = it == sets[i].end() || !rasterSameTile(it->second.box, first->second.box);
        }
        if (!differs)
            continue;
        for (const PaintedStrokes& set : sets)
            if (auto it = set.find(id); it != set.end())
                tiles.appendTile(it->second.box);
        m_replayChanged.push_back(k);
    }
    return true;
}

void RasterizeVectorStrokesOperator::notePainted(epKernel::Entity* stroke, int order, const ilTileManager& own,
                                                 bool whole)
{
    Painted& p = m_painted[stroke->getId()];
    p.order = order;
    const ilTile box = rasterBoxOf(whole ? strokes::lastStrokeBound(stroke) : own);
    p.box = whole ? box : rasterUnion(p.box, box);
}

namespace {

// The cells of kReachCell pixels a box meets; floor division, so boxes left
// of or above the origin get cells of their own.
int rasterCellOf(int v, int cell) { return v >= 0 ? v / cell : -((-v + cell - 1) / cell); }

uint64_t rasterCellKey(int cx, int cy)
{
    return (uint64_t(uint32_t(cy)) << 32) | uint64_t(uint32_t(cx));
}

}  // namespace

void RasterizeVectorStrokesOperator::placeInReachIndex(int k)
{
    CellRange want;
    const Reach& reach = m_inputReach[k];
    if (reach.known && !rasterTileEmpty(reach.box)) {
        want.x0 = rasterCellOf(reach.box.x, kReachCell);
        want.y0 = rasterCellOf(reach.box.y, kReachCell);
        want.x1 = rasterCellOf(reach.box.x + reach.box.nx - 1, kReachCell);
        want.y1 = rasterCellOf(reach.box.y + reach.box.ny - 1, kReachCell);
    }
    CellRange& placed = m_inputPlaced[k];
    if (placed.x0 == want.x0 && placed.y0 == want.y0 && placed.x1 == want.x1 && placed.y1 == want.y1)
        return;
    for (int cy = placed.y0; cy <= placed.y1; ++cy)
        for (int cx = placed.x0; cx <= placed.x1; ++cx) {
            auto it = m_reachCells.find(rasterCellKey(cx, cy));
            if (it == m_reachCells.end())
                continue;
            std::vector<int32_t>& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), int32_t(k)), list.end());
            if (list.empty())
                m_reachCells.erase(it);
        }
    placed = want;
    for (int cy = placed.y0; cy <= placed.y1; ++cy)
        for (int cx = placed.x0; cx <= placed.x1; ++cx)
            m_reachCells[rasterCellKey(cx, cy)].push_back(int32_t(k));
}

void RasterizeVectorStrokesOperator::inputsNearDamage(std::vector<int32_t>& out)
{
    if (++m_markRound == 0) {
        std::fill(m_inputMark.begin(), m_inputMark.end(), 0);
        m_markRound = 1;
    }
    for (int32_t k : out)
        m_inputMark[k] = m_markRound;
    const ilTile whole = m_damage.getUnionTile();
    if (!rasterTileEmpty(whole)) {
        const int x0 = rasterCellOf(whole.x, kReachCell), y0 = rasterCellOf(whole.y, kReachCell);
        const int x1 = rasterCellOf(whole.x + whole.nx - 1, kReachCell);
        const int y1 = rasterCellOf(whole.y + whole.ny - 1, kReachCell);
        // A damage wider than the index has cells is walked by the index.
        if (int64_t(x1 - x0 + 1) * int64_t(y1 - y0 + 1) > int64_t(m_reachCells.size())) {
            for (const auto& [key, list] : m_reachCells)
                for (int32_t k : list)
                    if (m_inputMark[k] != m_markRound) {
                        m_inputMark[k] = m_markRound;
                        out.push_back(k);
                    }
        } else {
            for (int cy = y0; cy <= y1; ++cy)
                for (int cx = x0; cx <= x1; ++cx) {
                    auto it = m_reachCells.find(rasterCellKey(cx, cy));
                    if (it == m_reachCells.end())
                        continue;
                    for (int32_t k : it->second)
                        if (m_inputMark[k] != m_markRound) {
                            m_inputMark[k] = m_markRound;
                            out.push_back(k);
                        }
                }
        }
    }
    std::sort(out.begin(), out.end());
}

void RasterizeVectorStrokesOperator::computeTile(Image* output, epKernel::EvaluationContext* context)
{
    auto* dc = dynamic_cast<epDC::DCEvaluationContext*>(context);
    const kr::vector<epKernel::Entity*>& inputs = inputStrokes();
    kr::vector<VectorStrokeCache*>& caches = m_inputCaches;
    // Collected unsorted and consolidated once on the 10-pixel grid: a
    // layer's first paint appends every stamp's tile.
    ilTileManager tiles;
    tiles.startQuickComputeMode();
    // After undo or redo the image's damage is its whole canvas, though
    // its pixels are what some painted strokes left: only where strokes
    // came, went or moved since is painted again.
    const bool replayed = m_replayed;
    m_replayed = false;
    // Strokes appended whose curves are not fitted yet count as appended
    // still: painted on top once they are.
    m_readyCount = size_t(inputs.size());
    while (m_readyCount > 0 && strokes::curve(inputs[int(m_readyCount) - 1]) &&
           !strokes::curve(inputs[int(m_readyCount) - 1])->isValid())
        --m_readyCount;
    m_replayChanged.clear();
    const bool replayInPlace = replayed && replayDamage(inputs, tiles);
    // The image given back with the strokes holds their pixels already:
    // only strokes that differ from their caches below are painted again.
    if (replayInPlace && m_replayImageKept) {
        tiles.reset();
        tiles.startQuickComputeMode();
        m_replayChanged.clear();
    }
    // Made only after a replay: a layer's every paint would fill it.
    std::vector<uint8_t> forced;
    if (!m_replayChanged.empty()) {
        forced.assign(size_t(inputs.size()), 0);
        for (int k : m_replayChanged)
            forced[size_t(k)] = 1;
    }
    kr::vector<epKernel::Entity*> changedStrokes;
    // The strokes whose reach is not known: tested against the damage
    // whatever the index says.
    std::vector<int32_t> unplaced;
    ++m_paintRound;
    // In a run of the group, with the inputs listed as at the last paint
    // and the node's notices kept since, only the inputs they name and
    // those appended are looked at.
    const epDC::DCGroup* group = getDCGroup();
    const epDC::DCNodeInfo* node = group ? group->getInfo(this) : nullptr;
    const bool walkAll = replayed || m_relisted || m_noticesLost || !node || !(group->isEvaluating() || m_appendedOnly) ||
                         node != m_noticeNode || !node->hasInputNotices() || m_paintedCount > size_t(inputs.size());
    m_walkedAll = walkAll;
    m_visited.clear();
    size_t seen = 0;
    auto visit = [&](int k) {
        g_strokesLookedAt.fetch_add(1, std::memory_order_relaxed);
        epKernel::Entity* stroke = inputs[k];
        if (!walkAll)
            m_visited.push_back(stroke);
        if (strokes::isGuide(stroke)) {
            // Become a guide: where it was is painted again.
            if (!walkAll)
                if (auto it = m_painted.find(stroke->getId()); it != m_painted.end()) {
                    tiles.appendTile(it->second.box);
                    m_painted.erase(it);
                }
            return;
        }
        epCommonModel::NurbsCurve* curve = strokes::curve(stroke);
        // A curve not fitted yet (a pen-up's, before the layer's run) has
        // nowhere to be painted: its stroke waits for it, quantized now all
        // the same (its stamp points go by the curve's parameter alone).
        if (curve && !curve->isValid()) {
            m_inputById[curve->getId()] = int32_t(k);
            if (!strokes::hasQuantized(stroke)) {
                strokes::quantize(stroke);
                strokes::setDirty(stroke, eAllDirty, true);
            }
            return;
        }
        // Without a change set every curve is compared with its copy; so
        // is a curve whose node said it turned dirty.
        bool changed = !dc || !walkAll || (curve && dc->isInEvalChangeSet(curve));
        VectorStrokeCache* cache = caches[k];
        if (changed || !cache)
            cache = caches[k] = updateVectorStrokeCache(stroke, changed);
        // A curve given to the stroke since is listed under its own id too.
        if (curve && (changed || !walkAll || !strokes::hasQuantized(stroke)))
            m_inputById[curve->getId()] = int32_t(k);
        if (!strokes::hasQuantized(stroke)) {
            strokes::quantize(stroke);
            strokes::setDirty(stroke, eAllDirty, true);
        }
        const bool force = !forced.empty() && forced[size_t(k)];
        const int state = changed || force ? int(eAllDirty) : strokes::dirtyState(stroke);
        if (state != eClean) {
            m_inputReach[k].known = false;
            ilTileManager own;
            if (calculateDirtySegments(stroke, cache, &state, own)) {
                notePainted(stroke, k, own, state == eAllDirty);
                // Tile by tile: the paint's collection, in its quick mode,
                // keeps them as they come, where a whole set appended
                // would have its bounds worked out again from every tile
                // so far, for every stroke of a layer's first paint.
                for (const ilTile& t : own.getTiles())
                    tiles.appendTile(t, true);
                changedStrokes.push_back(stroke);
            }
        }
        if (!m_inputReach[k].known)
            unplaced.push_back(int32_t(k));
        if (auto it = m_painted.find(stroke->getId()); it != m_painted.end()) {
            it->second.order = k;
            it->second.seen = m_paintRound;
            ++seen;
        }
    };
    if (walkAll) {
        for (int k = 0; k < inputs.size(); ++k)
            visit(k);
        // Strokes taken out, or become guides: where they were is painted again.
        if (seen != m_painted.size())
            for (auto it = m_painted.begin(); it != m_painted.end();) {
                if (it->second.seen == m_paintRound) {
                    ++it;
                    continue;
                }
                tiles.appendTile(it->second.box);
                it = m_painted.erase(it);
            }
    } else {
        std::vector<int32_t> touched;
        touched.reserve(m_noticed.size() + (size_t(inputs.size()) - m_paintedCount));
        for (uint64_t id : m_noticed)
            if (auto it = m_inputById.find(id); it != m_inputById.end())
                touched.push_back(it->second);
        for (size_t k = m_paintedCount; k < size_t(inputs.size()); ++k)
            touched.push_back(int32_t(k));
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (int32_t k : touched)
            visit(k);
        // Those left of unknown reach by the last paint are tested too.
        unplaced.insert(unplaced.end(), m_unknownReach.begin(), m_unknownReach.end());
        g_strokesLookedAt.fetch_add(m_unknownReach.size(), std::memory_order_relaxed);
        std::sort(unplaced.begin(), unplaced.end());
        unplaced.erase(std::unique(unplaced.begin(), unplaced.end()), unplaced.end());
        unplaced.erase(std::remove_if(unplaced.begin(), unplaced.end(),
                                      [&](int32_t k) { return m_inputReach[k].known || strokes::isGuide(inputs[k]); }),
                       unplaced.end());
    }
    m_noticed.clear();
    m_noticesLost = false;
    m_noticeNode = node;
    if (node)
        const_cast<epDC::DCNodeInfo*>(node)->setInputNotices(true);
    tiles.endQuickComputeMode(10);
    // The image's damage is kept until whoever shows it takes it: what the
    // last paint left there is painted already. Only damage added by
    // others since (a canvas change, a restore) is painted again whole.
    const bool othersDamaged = m_leftDamageImage != output || output->damageAdds() != m_leftDamageAdds;
    m_paintFromOthers = othersDamaged;
    if (!tiles.isEmpty())
        output->addDamageTile(tiles, tiles);
    m_ownDamage = replayInPlace || !othersDamaged;
    m_damage = m_ownDamage ? tiles : output->getExpandedDamageTile();
    // Every stroke is tested against it: its union once, not per test.
    m_damage.updateCachedUnionTile();
    // Painting over the image holds only for a stroke added on top of the
    // strokes painted last time; one put in front goes under them.
    const bool onTop = m_relisted ? int(inputs.size()) - 1 == int(m_lastStrokes.size()) &&
                                        std::equal(m_lastStrokes.begin(), m_lastStrokes.end(), inputs.begin())
                                  : size_t(inputs.size()) == m_paintedCount + 1;
    // Never after undo or redo: the image the record gave back may hold the
    // stroke already, and painted over it again it would show heavier.
    m_incremental = !replayed && onTop && changedStrokes.size() == 1 && inputs.back() == changedStrokes[0];
    if (!changedStrokes.empty() || replayed || !tiles.isEmpty()) {
        // The same single stroke changed as last time, nothing else: a drag.
        // A paint that changes nothing leaves this as it was.
        epKernel::Entity* solo = !replayed && !m_incremental && changedStrokes.size() == 1 && forced.empty()
                                     ? changedStrokes[0]
                                     : nullptr;
        int index = -1;
        if (solo)
            if (auto it = m_inputById.find(solo->getId()); it != m_inputById.end() && inputs[it->second] == solo)
                index = it->second;
        m_soloAgain = solo && index >= 0 && solo == m_solo && index == m_soloIndex && m_belowVersion == m_listing;
        if (!m_soloAgain)
            dropBelow();
        m_solo = index < 0 ? nullptr : solo;
        m_soloIndex = index;
        m_belowVersion = m_listing;
        // A stroke added on top: the image under it, kept where it paints,
        // holds the strokes below it for a change of it alone next (a
        // pen-up paints the new stroke again once the layer settles it).
        m_keepBelow = m_incremental && !replayed;
        if (m_keepBelow) {
            m_solo = changedStrokes[0];
            m_soloIndex = int(inputs.size()) - 1;
            m_addedTiles = tiles;
        }
    } else {
        m_soloAgain = false;
    }
    m_dirtySegments.clear();
    auto keepUnknown = [&] {
        m_unknownReach.clear();
        for (int32_t k : unplaced)
            if (!m_inputReach[k].known && !strokes::isGuide(inputs[k]))
                m_unknownReach.push_back(k);
    };
    if (m_incremental) {
        epKernel::Entity* stroke = changedStrokes[0];
        const int k = int(inputs.size()) - 1;
        markDirtySegments(stroke, caches[k], m_inputReach[k]);
        placeInReachIndex(k);
        keepUnknown();
        return;
    }
    // Under a stroke that works on the pixels under it, a change anywhere
    // changes what it paints beyond the damage: the layer is painted again
    // whole, as its first paint paints it.
    if (!m_damage.isEmpty() && std::any_of(inputs.begin(), inputs.end(), strokeWorksOnPixelsBelow)) {
        unplaced.clear();
        // A curve not fitted yet waits to be painted on top, as above.
        for (int k = 0; k < inputs.size(); ++k)
            if (epCommonModel::NurbsCurve* curve = strokes::curve(inputs[k]);
                curve && curve->isValid() && !strokes::isGuide(inputs[k])) {
                m_damage.appendTile(epVectorLayerUtility::getStrokeBound(inputs[k], caches[k]));
                unplaced.push_back(int32_t(k));
            }
        m_damage.updateCachedUnionTile();
        output->addDamageTile(m_damage, m_damage);
        m_soloAgain = false;
        dropBelow();
    }
    // Only strokes that paint something are listed: one away from the
    // damage and not dirty itself is left out before its flags are made.
    // A clean stroke of known reach that the damage does not meet paints
    // nothing, so only those the index finds near it are tested.
    for (int32_t k : unplaced)
        placeInReachIndex(k);
    inputsNearDamage(unplaced);
    for (int32_t k : unplaced) {
        epKernel::Entity* stroke = inputs[k];
        if (strokes::isGuide(stroke))
            continue;
        markDirtySegments(stroke, caches[k], m_inputReach[k]);
        placeInReachIndex(k);
    }
    keepUnknown();
}

void RasterizeVectorStrokesOperator::markDirtySegments(epKernel::Entity* stroke, VectorStrokeCache* cache,
                                                       Reach& reach)
{
    VectorStrokeAttributeBase* attribute = strokes::attribute(stroke);
    const int m = attribute ? attribute->getNumOfSPs() : 0;
    const bool all = strokes::dirtyState(stroke) == eAllDirty;
    if (all || segmentsReachDamage(stroke, cache, m_damage, m, reach))
        m_dirtySegments.emplace_back(stroke, kr::vector<bool>(m, true));
}

void RasterizeVectorStrokesOperator::compute(Image* output)
{
    const kr::vector<epKernel::Entity*>& inputs = inputStrokes();
    // Taken before the damage is cleared: it may come from the image itself.
    kr::TempReference<ilSmartImage> below;
    if (!m_incremental && !m_damage.isEmpty())
        below = imageBelow(output, inputs);
    if (!m_incremental)
        output->clearImage(&m_damage);
    // Only a stroke that was looked at or is repainted can be dirty when
    // not every input was looked at.
    auto resetAll = [&] {
        if (m_walkedAll) {
            for (epKernel::Entity* stroke : inputs)
                strokes::resetDirty(stroke);
            return;
        }
        for (epKernel::Entity* stroke : m_visited)
            strokes::resetDirty(stroke);
        for (const auto& entry : m_dirtySegments)
            strokes::resetDirty(entry.first);
    };
    if (!m_damage.isEmpty()) {
        auto paintAll = [&](kr::TempReference<ilSmartImage> target) {
            for (const auto& [stroke, flags] : m_dirtySegments)
                if (strokes::isVisible(stroke))
                    renderVector(target, stroke, flags);
            resetAll();
        };
        ilSmartImage* own = ilSmartImage::As_ilSmartImage(output->getWQMImage(false).get());
        if (below.get()) {
            paintOverBelow(output, below);
            resetAll();
        } else if (m_incremental) {
            // Painted straight into the image; other pixel kinds are left.
            if (own && m_keepBelow) {
                kr::TempReference<ilSmartImage> below(new ilSmartImage(output->getPixel()));
                // Only where the stroke paints, whatever else is damaged.
                for (const ilTile& t : m_addedTiles.getTiles())
                    below->copyTile3D(t.x, t.y, 0, t.nx, t.ny, 1, own, t.x, t.y, 0);
                m_below = below;
                m_belowTiles = m_addedTiles;
                m_belowBox = m_addedTiles.getUnionTile();
            }
            if (own)
                paintAll(kr::TempReference<ilSmartImage>(own));
            else
                resetAll();
        } else {
            kr::TempReference<ilSmartImage> fresh(new ilSmartImage(output->getPixel()));
            if (paintOnHelpers(fresh, output->getPixel()))
                resetAll();
            else
                paintAll(fresh);
            if (kr::TempReference<ilWQMImage> pixels = output->getWQMImage(false); pixels.get())
                for (const ilTile& t : m_damage.getTiles())
                    pixels->copyTile3D(t.x, t.y, 0, t.nx, t.ny, 1, fresh.get(), t.x, t.y, 0);
        }
    }
    if (m_paintFromOthers) {
        m_ownPaints.clear();
    } else {
        if (m_ownPaints.size() == kOwnPaints)
            m_ownPaints.erase(m_ownPaints.begin());
        m_ownPaints.push_back({m_leftDamageAdds, m_damage});
    }
    m_leftDamageAdds = output->damageAdds();
    m_leftDamageImage = output;
    m_keepBelow = false;
    m_addedTiles.reset();
    m_lastStrokes.clear();
    m_relisted = false;
    m_paintedCount = m_readyCount;
    m_visited.clear();
    m_dirtySegments.clear();
    m_damage.reset();
}

void RasterizeVectorStrokesOperator::dropBelow()
{
    m_below = nullptr;
    m_belowBox = ilTile(0, 0, 0, 0, 0, 1);
    m_belowTiles.reset();
}

kr::TempReference<ilSmartImage> RasterizeVectorStrokesOperator::imageBelow(Image* output,
                                                                          const kr::vector<epKernel::Entity*>& inputs)
{
    const kr::TempReference<ilSmartImage> none;
    // From the second paint of the same stroke on, or the first change of
    // a stroke just added on top: one edit alone does not pay for painting
    // the image below.
    if (!m_soloAgain || m_soloIndex >= int(inputs.size()) || inputs[m_soloIndex] != m_solo)
        return none;
    const ilTile want = m_damage.getUnionTile();
    if (rasterTileEmpty(want))
        return none;
    // Kept at an add: the image of the strokes below holds them where the
    // stroke painted since; everywhere else the layer's own pixels are
    // those of the strokes below. Damage others added may have left those
    // pixels stale: then the strokes below are painted afresh.
    if (!m_belowTiles.isEmpty() && !m_ownDamage)
        dropBelow();
    const bool kept = !m_below.isNull() && !m_belowTiles.isEmpty();
    kr::TempReference<ilWQMImage> pixels = output->getWQMImage(false);
    if (kept && !pixels.get())
        return none;
    const bool reuse = kept || (!m_below.isNull() && rasterSameTile(ilTileIntersection(want, m_belowBox), want));
    if (!reuse) {
        // The strokes below, whole, where they reach the damage and a margin
        // round it the next moves are likely to stay within.
        const int mx = std::max(64, want.nx / 2), my = std::max(64, want.ny / 2);
        const ilTile box(want.x - mx, want.y - my, 0, want.nx + 2 * mx, want.ny + 2 * my, 1);
        const ilTileManager saved = m_damage;
        m_damage = ilTileManager(box);
        m_damage.updateCachedUnionTile();
        std::vector<int32_t> near(m_unknownReach.begin(), m_unknownReach.end());
        inputsNearDamage(near);
        near.erase(std::unique(near.begin(), near.end()), near.end());
        kr::TempReference<ilSmartImage> below(new ilSmartImage(output->getPixel()));
        for (int32_t k : near) {
            if (k >= m_soloIndex)
                break;
            epKernel::Entity* stroke = inputs[k];
            if (strokes::isGuide(stroke) || !strokes::isVisible(stroke))
                continue;
            VectorStrokeAttributeBase* attribute = strokes::attribute(stroke);
            const int m = attribute ? attribute->getNumOfSPs() : 0;
            const bool reaches = segmentsReachDamage(stroke, m_inputCaches[k], m_damage, m, m_inputReach[k]);
            placeInReachIndex(k);
            if (reaches)
                renderVector(kr::TempReference<ilSmartImage>(below.get()), stroke, kr::vector<bool>(m, true));
        }
        m_damage = saved;
        m_damage.updateCachedUnionTile();
        m_below = below;
        m_belowBox = box;
    }
    // The strokes below where the damage is.
    kr::TempReference<ilSmartImage> fresh(new ilSmartImage(output->getPixel()));
    if (kept) {
        for (const ilTile& t : m_damage.getTiles())
                fresh->copyTile3D(t.x, t.y, 0, t.nx, t.ny, 1, pixels.get(), t.x, t.y, 0);
        for (const ilTile& t : m_belowTiles.getTiles()) {
            const ilTile i = ilTileIntersection(t, want);
            if (!rasterTileEmpty(i))
                fresh->copyTile3D(i.x, i.y, 0, i.nx, i.ny, 1, m_below.get(), i.x, i.y, 0);
        }
        // The stroke paints here now: the image below keeps these too.
        for (const ilTile& t : m_damage.getTiles())
            m_below->copyTile3D(t.x, t.y, 0, t.nx, t.ny, 1, fresh.get(), t.x, t.y, 0);
        m_belowTiles.appendTile(m_damage);
    } else {
        for (const ilTile& t : m_damage.getTiles())
            fresh->copyTile3D(t.x, t.y, 0, t.nx, t.ny, 1, m_below.get(), t.x, t.y, 0);
    }
    return fresh;
}

void RasterizeVectorStrokesOperator::paintOverBelow(Image* output, kr::TempReference<ilSmartImage> fresh)
{
    // The strokes below from the image of them, then the dragged one and
    // those above it that reach the damage, in order.
    bool over = false;
    for (const auto& [stroke, flags] : m_dirtySegments) {
        over = over || stroke == m_solo;
        if (over && strokes::isVisible(stroke))
            renderVector(kr::TempReference<ilSmartImage>(fresh.get()), stroke, flags);
    }
    if (kr::TempReference<ilWQMImage> pixels = output->getWQMImage(false); pixels.get())
        for (const ilTile& t : m_damage.getTiles())
            pixels->copyTile3D(t.x, t.y, 0, t.nx, t.ny, 1, fresh.get(), t.x, t.y, 0);
}

void RasterizeVectorStrokesOperator::renderVector(kr::TempReference<ilSmartImage> target, epKernel::Entity* stroke,
                                                  const kr::vector<bool>& flags)
{
    if (!strokes::curve(stroke))
        return;
    // The whole stroke, though only the damage is copied out: the painter's
    // result at a pixel depends on the stamps it skipped beside it, so a
    // stroke clipped to the damage would not paint there what a whole
    // repaint paints.
    if (strokes::dirtyState(stroke) == eAllDirty || std::find(flags.begin(), flags.end(), true) != flags.end())
        paintStroke(target, stroke);
}

bool RasterizeVectorStrokesOperator::paintStroke(kr::TempReference<ilSmartImage> target, epKernel::Entity* stroke)
{
    StrokeSnapshot snapshot;
    if (target.isNull() || !stroke || m_caches.find(stroke) == m_caches.end() ||
        !takeStrokeSnapshot(stroke, strokeOnFrisketLayer(), snapshot))
        return false;
    // An engine of its own for each stroke, as on the helper threads.
    kr::Reference<StrokeEngine> engine = strokeSnapshotEngine(snapshot, target);
    paintStrokeSnapshot(engine.get(), snapshot);
    return true;
}

bool RasterizeVectorStrokesOperator::paintStrokeInto(kr::TempReference<ilSmartImage> target, epKernel::Entity* stroke)
{
    return paintStroke(target, stroke);
}

void RasterizeVectorStrokesOperator::setPaintThreads(int threads)
{
    g_paintThreads.store(std::max(0, threads), std::memory_order_relaxed);
}

int RasterizeVectorStrokesOperator::paintThreads()
{
    const int n = g_paintThreads.load(std::memory_order_relaxed);
    return n > 0 ? n : SmartImgPage::ExpansionThreads();
}

bool RasterizeVectorStrokesOperator::paintOnHelpers(kr::TempReference<ilSmartImage> fresh, const ilPixel& fill)
{
    const int threads = paintThreads();
    if (threads <= 1 || m_dirtySegments.size() < 2)
        return false;
    std::vector<StrokeSnapshot> snapshots;
    snapshots.reserve(m_dirtySegments.size());
    const bool frisket = strokeOnFrisketLayer();
    bool shareable = true;
    for (const auto& [stroke, flags] : m_dirtySegments) {
        if (!strokes::isVisible(stroke) || !strokes::curve(stroke) || m_caches.find(stroke) == m_caches.end())
            continue;
        if (strokes::dirtyState(stroke) != eAllDirty && std::find(flags.begin(), flags.end(), true) == flags.end())
            continue;
        snapshots.emplace_back();
        if (!takeStrokeSnapshot(stroke, frisket, snapshots.back()))
            snapshots.pop_back();
        else
            shareable = shareable && snapshots.back().shareable;
    }
    if (shareable && paintStrokesInBands(snapshots, m_damage.getUnionTile(), threads, fresh.get(), fill))
        return true;
    // Not worth sharing: painted here from the snapshots taken, in order.
    for (const StrokeSnapshot& s : snapshots) {
        kr::Reference<StrokeEngine> engine = strokeSnapshotEngine(s, fresh);
        paintStrokeSnapshot(engine.get(), s);
    }
    return true;
}

bool RasterizeVectorStrokesOperator::strokeOnFrisketLayer() const { return strokes::isFrisketLayer(getMembership()); }

// ---- the older operator ----------------------------------------------------------------

kr::Reference<epKernel::ITxnState> RasterizeVectorOperator::RasterizeVectorOperatorTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new RasterizeVectorOperatorTxnState());
}

RasterizeVectorOperator::RasterizeVectorOperatorTxnState::~RasterizeVectorOperatorTxnState() = default;

bool RasterizeVectorOperator::RasterizeVectorOperatorTxnState::cache(void* object, ETxnStateType type)
{
    return IllustrationOperatorTxnState::cache(object, type);
}

bool RasterizeVectorOperator::RasterizeVectorOperatorTxnState::restore(void* object, ETxnStateStatus status,
                                                                       ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!IllustrationOperatorTxnState::restore(object, status, type))
        return false;
    if (m_refreshOutputImage)
        static_cast<RasterizeVectorOperator*>(static_cast<epKernel::TransactedObject*>(object))->txnModify();
    return true;
}

RasterizeVectorOperator::RasterizeVectorOperator() { defineTxnStateCreator(&RasterizeVectorOperatorTxnState::create); }

RasterizeVectorOperator::RasterizeVectorOperator(epKernel::IPFContext& context) : IllustrationOperator(context)
{
    defineTxnStateCreator(&RasterizeVectorOperatorTxnState::create);
}

RasterizeVectorOperator::~RasterizeVectorOperator() = default;

bool RasterizeVectorOperator::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<RasterizeVectorOperator> creator;
    if (!epDC::dcRegisterEntityType(olderTypeRef(), "epIllustration::RasterizeVectorOperator", addIn,
                                    "epIllustration::IllustrationOperator", &creator))
        return false;
    epKernel::MemberDescHelper::registerEntitySchema(1, static_cast<epKernel::ESchemaVersion>(2),
                                                     epKernel::eSchemaWritten, olderTypeRef().get(), true);
    return true;
}

const epKernel::EntityType& RasterizeVectorOperator::type()
{
    return olderTypeRef().isNull() ? IllustrationOperator::type() : *olderTypeRef();
}

const epKernel::EntityType& RasterizeVectorOperator::getType() const { return type(); }

RasterizeVectorOperator* RasterizeVectorOperator::getAsRasterizeVectorOperator(epKernel::Entity* entity)
{
    return dynamic_cast<RasterizeVectorOperator*>(entity);
}

kr::Reference<RasterizeVectorOperator> RasterizeVectorOperator::create(epKernel::Group* group, int flags)
{
    if (group && !group->isAllowed(type()))
        return kr::Reference<RasterizeVectorOperator>();
    return epDC::dcCreateMember<RasterizeVectorOperator>(group, flags);
}

kr::Reference<epKernel::Entity> RasterizeVectorOperator::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<epKernel::Entity>(create(group, flags).get());
}

kr::Reference<epKernel::Entity> RasterizeVectorOperator::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<RasterizeVectorOperator>(context, epDC::dcCloneOwner(context), &type());
}

void RasterizeVectorOperator::deepCopy(epKernel::CloneContext& context) { DCOperator::deepCopy(context); }

void RasterizeVectorOperator::txnRefreshOutputImage()
{
    transact(1);
    if (auto* s = dynamic_cast<RasterizeVectorOperatorTxnState*>(getTxnStateInCurrentTxn()))
        s->m_refreshOutputImage = true;
}

void RasterizeVectorOperator::txnModify()
{
    if (canDoModification(true))
        IllustrationOperator::txnModify();
}

bool RasterizeVectorOperator::evaluate(epKernel::EvaluationContext*) { return true; }

}  // namespace epIllustration
