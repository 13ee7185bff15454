// The frames of a design-capture group and interactive dragging.
#include <algorithm>

#include "AddIns/DesignCapture/Graph/DCFrame.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/Persistence/PFInterfaces.h"

namespace epDC {

using epKernel::Entity;
using epKernel::EntityKey;

namespace {

// Identifier 0 stands for "no frame" and gives null without asking the group.
DCFrame* dcGroupFramesLookUp(const DCGroup* group, uint64_t id)
{
    return id ? DCFrame::getAsDCFrame(group->getEntity(EntityKey(id))) : nullptr;
}

bool dcGroupFramesIsOperator(Entity* e)
{
    const epKernel::EntityType* opType = DCOperator::type();
    return e && opType && e->getType().isA(*opType) && DCOperator::getAsDCOperator(e);
}

}  // namespace

// ---- frames -----------------------------------------------------------------------------

kr::Reference<DCFrame> DCGroup::getDefaultFrame()
{
    // The default frame is kept by identifier and made on first request; later calls only look it
    // up.
    if (m_defaultFrame == 0)
        createDefaultFrame();
    return kr::Reference<DCFrame>(dcGroupFramesLookUp(this, m_defaultFrame));
}

kr::Reference<DCFrame> DCGroup::getActiveFrame()
{
    if (m_activeFrame == 0) {
        transact(1);
        // The condition runs first and may create the default frame, so m_defaultFrame is read
        // only once it is set.
        m_activeFrame = getDefaultFrame().isNull() ? 0 : m_defaultFrame;
    }
    return kr::Reference<DCFrame>(dcGroupFramesLookUp(this, m_activeFrame));
}

void DCGroup::setActiveFrame(kr::Reference<DCFrame> frame)
{
    const uint64_t id = frame.isNull() ? 0 : frame->getId();
    // Setting the active frame again must leave before the clean-up below, which would otherwise
    // remove that frame when it is empty.
    if (id == m_activeFrame)
        return;
    transact(1);
    DCFrame* current = dcGroupFramesLookUp(this, m_activeFrame);
    // An empty frame that stops being active is removed, unless it is the default: a frame from
    // newFrame() that got no members goes as soon as another is activated. m_activeFrame is
    // assigned after this, so a fallback to the default frame made in removingEntityFromFrames
    // cannot override the requested one.
    if (current && current->size() == 0 && !current->isDefault() && m_activeFrame != m_defaultFrame)
        DCFrame::emptyAndRemove(current);
    m_activeFrame = id;
}

kr::Reference<DCFrame> DCGroup::newFrame()
{
    kr::Reference<DCFrame> active = getActiveFrame();
    // An empty active frame is reused, so two calls in a row with nothing added between them give
    // the same frame.
    if (!active.isNull() && active->size() == 0)
        return active;
    transact(1);
    kr::Reference<DCFrame> frame = DCFrame::create(this, 6);
    setActiveFrame(frame);
    return frame;
}

void DCGroup::createDefaultFrame()
{
    // Holds the flag up for the scope and lowers it on every way out, exceptions included. While
    // it is up, addingEntityToFrames makes no default frame; without it, adding the new frame
    // while m_defaultFrame is still 0 would start another creation.
    struct Flag {
        bool& f;
        explicit Flag(bool& flag) : f(flag) { f = true; }
        ~Flag() { f = false; }
    };
    kr::Reference<DCFrame> frame;
    {
        Flag creating(m_creatingDefaultFrame);
        frame = DCFrame::create(this, 6);
        frame->setDefault(true);
    }
    transact(1);
    m_defaultFrame = frame->getId();
}

DCGroup::FrameSet::iterator DCGroup::startFramesForEnt(Entity* entity)
{
    // An empty cache counts as not loaded. Indexing gives an entity without frames an empty set,
    // so its start and end iterators meet.
    if (m_ent2FramesPtr.empty())
        loadEnt2FramesPtr();
    return m_ent2FramesPtr[entity].begin();
}

DCGroup::FrameSet::iterator DCGroup::endFramesForEnt(Entity* entity)
{
    if (m_ent2FramesPtr.empty())
        loadEnt2FramesPtr();
    return m_ent2FramesPtr[entity].end();
}

// The table by pointer is a cache of the one by identifier: kept up to date
// once a query loaded it, else left empty, so that adding members adds
// nothing to it.
void DCGroup::associateEntToFrame(DCFrame* frame, Entity* entity)
{
    // Both must be members of this group; otherwise the call does nothing.
    if (!frame || !entity || frame->getMembership() != this || entity->getMembership() != this)
        return;
    auto known = m_ent2Frames.find(entity->getId());
    // A known pair returns before transact, so a repeated call records no change.
    if (known != m_ent2Frames.end() && known->second.contains(frame->getId()))
        return;
    transact(1);
    // The entity's frame set has to be kept before the insert, while it still has its old content.
    keepFramesForUndo(entity->getId());
    entFrameSet(m_ent2Frames[entity->getId()]).insert(frame->getId());
    if (!m_ent2FramesPtr.empty())
        entFrameSet(m_ent2FramesPtr[entity]).insert(frame);
}

void DCGroup::unassociateEntToFrame(DCFrame* frame, Entity* entity)
{
    if (!frame || !entity || frame->getMembership() != this || entity->getMembership() != this)
        return;
    auto it = m_ent2Frames.find(entity->getId());
    if (it == m_ent2Frames.end() || !it->second.contains(frame->getId()))
        return;
    transact(1);
    keepFramesForUndo(entity->getId());
    it->second.erase(frame->getId());
    // Searched rather than indexed, so an unloaded cache stays empty and is still loaded in full
    // by the next query.
    auto p = m_ent2FramesPtr.find(entity);
    if (p != m_ent2FramesPtr.end())
        p->second.erase(frame);
}

void DCGroup::loadEnt2FramesPtr()
{
    m_ent2FramesPtr.clear();
    for (const auto& e : m_ent2Frames) {
        Entity* entity = getEntity(EntityKey(e.first));
        // Identifiers that resolve to no member or no frame are left out of the cache but stay in
        // the table by identifier.
        if (!entity)
            continue;
        FrameSet& frames = entFrameSet(m_ent2FramesPtr[entity]);
        for (uint64_t id : e.second)
            if (DCFrame* f = dcGroupFramesLookUp(this, id))
                frames.insert(f);
    }
}

void DCGroup::addingEntityToFrames(Entity* entity)
{
    // While persisting, no default frame is created and no member is put into the active frame;
    // frames still get their signals connected.
    const bool reading = epKernel::ioState::isPersisting();
    if (!reading && m_defaultFrame == 0 && !m_creatingDefaultFrame) {
        createDefaultFrame();
        if (m_activeFrame == 0)
            m_activeFrame = m_defaultFrame;
    }
    if (DCFrame* frame = DCFrame::getAsDCFrame(entity)) {
        // Once per frame, also when undo brings a frame back.
        frame->addedSignal().disconnect(&m_frameWatcher);
        frame->removedSignal().disconnect(&m_frameWatcher);
        frame->addedSignal().connect(&m_frameWatcher, &FrameWatcher::added);
        frame->removedSignal().connect(&m_frameWatcher, &FrameWatcher::removed);
        // The first frame read that is flagged as default supplies the identifier; later ones
        // don't replace it.
        if (reading && frame->isDefault() && m_defaultFrame == 0) {
            transact(1);
            m_defaultFrame = frame->getId();
        }
        return;
    }
    if (reading)
        return;
    kr::Reference<DCFrame> active = getActiveFrame();
    if (!active.isNull())
        active->addEntity(entity);
}

void DCGroup::removingEntityFromFrames(Entity* entity)
{
    // The cache must be loaded here, because the frames of a leaving member are taken from it
    // below.
    if (m_ent2FramesPtr.empty())
        loadEnt2FramesPtr();
    if (DCFrame* frame = DCFrame::getAsDCFrame(entity)) {
        if (m_activeFrame == frame->getId()) {
            transact(1);
            m_activeFrame = m_defaultFrame;
        }
        // A leaving frame is taken out of both tables, for each identifier it lists.
        for (uint64_t id : frame->getIds()) {
            auto it = m_ent2Frames.find(id);
            if (it != m_ent2Frames.end() && it->second.contains(frame->getId())) {
                transact(1);
                keepFramesForUndo(id);
                it->second.erase(frame->getId());
            }
            if (Entity* e = getEntity(EntityKey(id))) {
                auto p = m_ent2FramesPtr.find(e);
                if (p != m_ent2FramesPtr.end())
                    p->second.erase(frame);
            }
        }
        return;
    }
    // Copied first: leaving a frame edits the table. An entity is mostly
    // in one frame or two, which need no allocation.
    constexpr int kFew = 4;
    DCFrame* few[kFew];
    kr::vector<DCFrame*> many;
    int count = 0;
    auto p = m_ent2FramesPtr.find(entity);
    if (p != m_ent2FramesPtr.end()) {
        count = p->second.size();
        // With 3 frames, few[0] to few[2] are filled; with 5, all go to the vector and few is
        // unused.
        if (count > kFew)
            many.reserve(count);
        int i = 0;
        for (DCFrame* f : p->second) {
            if (count > kFew)
                many.push_back(f);
            else
                few[i++] = f;
        }
    }
    DCFrame* const* frames = count > kFew ? many.data() : few;
    for (int i = 0; i < count; ++i) {
        DCFrame* f = frames[i];
        // Keeps the frame alive through the checks and the removal that follow removeEntity.
        kr::Reference<DCFrame> keep(f);
        f->removeEntity(entity);
        // A frame emptied by this removal goes too, unless it is the default. Membership is
        // checked because the frame may already have left the group.
        if (f->size() == 0 && !f->isDefault() && f->getId() != m_defaultFrame &&
            f->getMembership() == this)
            removeEntity(f);
    }
    // Looked up again, since the removals above may have changed the map since the first search.
    p = m_ent2FramesPtr.find(entity);
    if (p != m_ent2FramesPtr.end())
        p->second.clear();
    // No entry stays behind: a member made and taken out where no step
    // records it (no transaction) would leave one that no undo takes back.
    if (m_ent2Frames.contains(entity->getId())) {
        transact(1);
        keepFramesForUndo(entity->getId());
        m_ent2Frames.erase(entity->getId());
    }
}

// ---- dragging ---------------------------------------------------------------------------

DCEvaluationContext* DCGroup::getDCEvaluationContext(epKernel::Occurrence* occurrence,
                                                     epKernel::OutOfGroupResolver* resolver)
{
    return dynamic_cast<DCEvaluationContext*>(getEvaluationContext(occurrence, resolver));
}

DCEvaluationContext* DCGroup::dragContext(epKernel::Occurrence* occurrence, epKernel::OutOfGroupResolver* resolver)
{
    // An existing context is reused as it is; occurrence and resolver count only when one has to
    // be created.
    auto* ctx = dynamic_cast<DCEvaluationContext*>(m_evalContext.get());
    if (!ctx) {
        kr::Reference<DCEvaluationContext> made = DCEvaluationContext::create(occurrence, resolver);
        // The group's reference keeps the context alive after `made` goes out of scope, so the raw
        // pointer returned stays valid.
        m_evalContext = kr::Reference<epKernel::EvaluationContext>(made.get());
        ctx = made.get();
    }
    return ctx;
}

void DCGroup::buildDragCaches(Entity* entity, bool onlyMissing)
{
    kr::vector<Entity*> pool;
    getSimPool(entity, pool);
    for (Entity* e : pool)
        if (dcGroupFramesIsOperator(e)) {
            DCOperator* op = DCOperator::getAsDCOperator(e);
            // With onlyMissing set, an operator that already has a drag cache keeps it; otherwise
            // each one is set up anew.
            if (!onlyMissing || !op->hasDragCache())
                op->setupDragCache();
        }
}

DCEvaluationContext* DCGroup::setupDrag(Entity* dragged, epKernel::Occurrence* occurrence,
                                        epKernel::OutOfGroupResolver* resolver)
{
    DCEvaluationContext* ctx = dragContext(occurrence, resolver);
    // Must come before the new entity is set: dropDrag finds the old operators through the
    // context's dragged entities and then clears them.
    dropDrag(ctx);
    ctx->setDraggedEnt(dragged);
    buildDragCaches(dragged, false);
    return ctx;
}

DCEvaluationContext* DCGroup::setupDrag(const kr::vector<Entity*>& dragged, epKernel::Occurrence* occurrence,
                                        epKernel::OutOfGroupResolver* resolver)
{
    DCEvaluationContext* ctx = dragContext(occurrence, resolver);
    dropDrag(ctx);
    ctx->setDraggedEntities(dragged);
    // If two dragged entities share an operator, the first sets up its cache and the second skips
    // it. Caches of the previous drag were dropped above, so they are not mistaken for new ones.
    for (Entity* e : dragged)
        buildDragCaches(e, true);
    return ctx;
}

DCEvaluationContext* DCGroup::addToDrag(Entity* dragged, epKernel::Occurrence* occurrence,
                                        epKernel::OutOfGroupResolver* resolver)
{
    DCEvaluationContext* ctx = dragContext(occurrence, resolver);
    // No dropDrag here: the running drag keeps its entities and caches, and only missing caches
    // are added.
    ctx->addDraggedEnt(dragged);
    buildDragCaches(dragged, true);
    return ctx;
}

void DCGroup::dropDrag(DCEvaluationContext* context)
{
    // Without a context given, the group's own is used.
    DCEvaluationContext* ctx = context ? context : getDCEvaluationContext(nullptr, nullptr);
    if (!ctx)
        return;
    kr::vector<Entity*> dragged;
    if (ctx->getDraggedEnt())
        dragged.push_back(ctx->getDraggedEnt());
    kr::vector<Entity*> more;
    ctx->getDraggedEntities(more);
    for (Entity* e : more)
        dragged.push_back(e);
    // The dragged entity is among the dragged entities too: each operator
    // drops its cache once.
    kr::vector<Entity*> pool;
    kr::vector<DCOperator*> dropped;
    for (Entity* e : dragged) {
        getSimPool(e, pool);
        for (Entity* p : pool)
            if (dcGroupFramesIsOperator(p)) {
                DCOperator* op = DCOperator::getAsDCOperator(p);
                // The pool is not cleared here between entities and pools may overlap, so an
                // operator can turn up again; the search keeps it listed once.
                if (std::find(dropped.begin(), dropped.end(), op) == dropped.end())
                    dropped.push_back(op);
            }
    }
    for (DCOperator* op : dropped)
        op->dropDragCache();
    // Reset only after the caches are dropped, as the operators were found through these entities.
    ctx->setDraggedEnt(nullptr);
    ctx->setSolverState(nullptr);
    ctx->clearDraggedEntities();
}

}  // namespace epDC
