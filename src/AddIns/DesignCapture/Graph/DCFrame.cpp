/*
 * Implements a frame as a set of entity identifiers plus a default flag, together with its
 * persistence, undo, cloning and renumbering. Adding and removing follow one order: transact, note
 * the identifier's old state in the open undo record, change the set, then emit the signal. A
 * modification record holds differences only and is widened to a whole set when a change touches
 * all identifiers at once. Folding merges a newer record into an older one, so that the older one
 * still describes the start of the combined step. A scope guard at the end puts a group's active
 * frame back.
 */
#include "AddIns/DesignCapture/Graph/DCFrame.h"

#include "AddIns/DesignCapture/Graph/DCGraphDot.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCFoldingBulletin.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/Persistence/PFInterfaces.h"

namespace epDC {

using epKernel::Entity;

namespace {

// Shared slot for the registered type. Being a function-local static, it is built on first use
// whatever the initialization order of other statics, and it stays null until registerType fills
// it.
kr::Reference<epKernel::EntityType>& dcFrameTypeRef()
{
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

const epKernel::Type* dcFrameBuiltIn(const char* name)
{
    return epKernel::TypeRegistry::get()->getType(name);
}

}  // namespace

// "m_ents" is a sub-packet with the count and the identifiers in ascending
// order; "m_default" a plain flag.
class DCFrameMemberDesc : public epKernel::MemberDescBase {
public:
    enum EKind { eEnts, eDefault };
    DCFrameMemberDesc(const char* name, EKind kind)
        : MemberDescBase(krString::CString(name), nullptr, 0, epKernel::kMemberPersistent | epKernel::kMemberTransacted),
          m_kind(kind)
    {
    }
    // Nothing at all is written when the writer, the frame or one of the two built-in types is
    // missing. The count goes before the identifiers because readData relies on it to know how
    // many to fetch.
    void writeData(epKernel::IPFWriteInterface* writer, Entity* entity) override
    {
        auto* f = dynamic_cast<DCFrame*>(entity);
        const epKernel::Type* idType = dcFrameBuiltIn("UInt64");
        const epKernel::Type* boolType = dcFrameBuiltIn("Bool");
        if (!writer || !f || !idType || !boolType)
            return;
        if (m_kind == eDefault) {
            bool v = f->m_default;
            writer->writeData(&v, boolType, epKernel::getRealTypeId(boolType, -1));
            return;
        }
        writer->startSubPacket();
        writer->writeInt(f->m_ents.size());
        for (uint64_t id : f->m_ents) {
            uint64_t v = id;
            writer->writeData(&v, idType, epKernel::getRealTypeId(idType, -1));
        }
        writer->endSubPacket();
    }
    // Mirror of writeData. The old identifiers are dropped before reading, so a packet that breaks
    // off leaves just those read so far; a default flag that cannot be read leaves the frame's
    // flag as it was.
    void readData(epKernel::IPFReadInterface* reader, Entity* entity) override
    {
        auto* f = dynamic_cast<DCFrame*>(entity);
        const epKernel::Type* idType = dcFrameBuiltIn("UInt64");
        const epKernel::Type* boolType = dcFrameBuiltIn("Bool");
        if (!reader || !f || !idType || !boolType)
            return;
        if (m_kind == eDefault) {
            bool v = false;
            reader->readData(&v, boolType, epKernel::getRealTypeId(boolType, -1));
            if (reader->good())
                f->m_default = v;
            return;
        }
        reader->openSubPacket();
        int32_t n = 0;
        f->m_ents.clear();
        if (reader->readInt(n) && n >= 0)
            for (int32_t i = 0; i < n && reader->good(); ++i) {
                uint64_t v = 0;
                reader->readData(&v, idType, epKernel::getRealTypeId(idType, -1));
                // Zero is not taken as an identifier: it is skipped, though it still counts
                // towards n.
                if (reader->good() && v != 0)
                    f->m_ents.insert(v);
            }
        reader->closeSubPacket();
    }
    using MemberDescBase::readData;

private:
    EKind m_kind;
};

// ---- undo -------------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> DCFrame::DCFrameTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new DCFrameTxnState());
}

DCFrame::DCFrameTxnState::~DCFrameTxnState() = default;

// Takes the snapshot when a record is made. For a modification the identifier sets start empty and
// are filled by keepForUndo as changes come; the default flag is cheap and is stored at once.
bool DCFrame::DCFrameTxnState::cache(void* object, ETxnStateType type)
{
    const bool result = EntityTxnState::cache(object, type);
    // The void pointer is read as a TransactedObject first and then narrowed, so that any offset
    // between the base and the frame is applied.
    auto* f = static_cast<DCFrame*>(static_cast<epKernel::TransactedObject*>(object));
    m_absent.clear();
    // Creation and deletion give back or take away everything.
    m_whole = type != eModification;
    if (m_whole)
        m_ents = f->m_ents;
    else
        m_ents.clear();
    m_default = f->m_default;
    f->m_lastRecord = this;
    return result;
}

// Exchanges state instead of copying it, so the same record serves undo and redo. Example: a step
// on {1,2} removes 2 and adds 5, leaving the frame {1,5} and the record with m_ents {2}, m_absent
// {5}. Restoring gives the frame {1,2} and turns the record into m_ents {5}, m_absent {2}, which
// the next restore uses to get {1,5} again.
bool DCFrame::DCFrameTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool result = EntityTxnState::restore(object, status, type);
    auto* f = static_cast<DCFrame*>(static_cast<epKernel::TransactedObject*>(object));
    std::swap(m_default, f->m_default);
    if (m_whole) {
        m_ents.swap(f->m_ents);
        return result;
    }
    // Each kept identifier goes back to what it was; the record then holds
    // what the frame had, for the way back.
    IdSet in, out;
    for (uint64_t id : m_ents) {
        if (f->m_ents.contains(id))
            in.insert(id);
        else {
            out.insert(id);
            f->m_ents.insert(id);
        }
    }
    for (uint64_t id : m_absent) {
        if (f->m_ents.contains(id)) {
            in.insert(id);
            f->m_ents.erase(id);
        } else {
            out.insert(id);
        }
    }
    m_ents.swap(in);
    m_absent.swap(out);
    return result;
}

// Gives the record that may still be written to. m_lastRecord is a plain pointer that does not own
// the record, so it has to match the frame's current state before it is used.
DCFrame::DCFrameTxnState* DCFrame::openTxnRecord() const
{
    if (!m_lastRecord)
        return nullptr;
    // The last record is only trusted while it is the current one.
    return getTxnState() == static_cast<epKernel::ITxnState*>(m_lastRecord) ? m_lastRecord : nullptr;
}

// Must run after transact, which opens the record, and before the set changes, since it reads the
// old membership from m_ents. The first note for an identifier wins: adding 5 and then removing it
// in one step leaves 5 in m_absent, as it was at the start.
void DCFrame::keepForUndo(uint64_t id)
{
    DCFrameTxnState* record = openTxnRecord();
    if (!record || record->m_whole || record->m_ents.contains(id) || record->m_absent.contains(id))
        return;
    if (m_ents.contains(id))
        record->m_ents.insert(id);
    else
        record->m_absent.insert(id);
}

// Widens a difference record to a whole one by undoing the noted changes on a copy of the current
// set. With the frame at {1,5}, m_ents {2} and m_absent {5}, the copy becomes {1,2}. Call it
// before replacing or clearing the set.
void DCFrame::keepAllForUndo()
{
    DCFrameTxnState* record = openTxnRecord();
    if (!record || record->m_whole)
        return;
    // The set as it was when the step began.
    IdSet before = m_ents;
    for (uint64_t id : record->m_ents)
        before.insert(id);
    for (uint64_t id : record->m_absent)
        before.erase(id);
    record->m_ents.swap(before);
    record->m_absent.clear();
    record->m_whole = true;
}

// This record is the older one, so its own notes outrank those of the newer. A whole set here
// already describes the start and needs nothing more. The default flag is left alone for the same
// reason: the older value is the one to return to.
void DCFrame::DCFrameTxnState::absorbNewer(const DCFrameTxnState& newer)
{
    if (m_whole)
        return;
    if (newer.m_whole) {
        // The newer whole set is the frame between the two steps.
        IdSet before = newer.m_ents;
        for (uint64_t id : m_ents)
            before.insert(id);
        for (uint64_t id : m_absent)
            before.erase(id);
        m_ents.swap(before);
        m_absent.clear();
        m_whole = true;
        return;
    }
    // An identifier noted on both sides keeps the older note. If the first step added 5 and the
    // second removed it, 5 stays in m_absent alone and the two sets remain disjoint.
    for (uint64_t id : newer.m_ents)
        if (!m_absent.contains(id))
            m_ents.insert(id);
    for (uint64_t id : newer.m_absent)
        if (!m_ents.contains(id))
            m_absent.insert(id);
}

void DCFrame::foldTxnRecords(epKernel::ITxnState* older, epKernel::ITxnState* newer)
{
    auto* mine = dynamic_cast<DCFrameTxnState*>(older);
    auto* theirs = dynamic_cast<DCFrameTxnState*>(newer);
    if (!mine || !theirs || mine == theirs)
        return;
    mine->absorbNewer(*theirs);
    // Later changes in the combined step must reach the surviving record, so the pointer moves on
    // from the one folded away.
    if (m_lastRecord == theirs)
        m_lastRecord = mine;
}

kr::Reference<epKernel::Bulletin> DCFrame::createBulletin(int kind)
{
    return DCFoldingBulletin<DCFrame>::create(this, kind);
}

// ---- type and creation ------------------------------------------------------------------

bool DCFrame::registerType(epKernel::AddIn* addIn)
{
    // Static because its address is handed to the registration and has to stay valid after this
    // call.
    static epKernel::Creator<DCFrame> creator;
    const bool registered = dcRegisterEntityType(dcFrameTypeRef(), "epDC::DCFrame", addIn, "Entity", &creator);
    if (!registered)
        return false;
    kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
        1, epKernel::eSchemaVersion1, epKernel::eSchemaWritten, dcFrameTypeRef().get(), true);
    r1->addMember(new DCFrameMemberDesc("m_ents", DCFrameMemberDesc::eEnts));
    r1->addMember(new DCFrameMemberDesc("m_default", DCFrameMemberDesc::eDefault));
    return registered;
}

// Before registration the plain Entity type stands in, so a reference can be returned at all
// times.
const epKernel::EntityType& DCFrame::type()
{
    return dcFrameTypeRef().isNull() ? *Entity::type() : *dcFrameTypeRef();
}

const epKernel::EntityType& DCFrame::getType() const
{
    return type();
}

// Both constructors set the back pointer, which onEnd follows without a check, and the creator
// through which undo records of the frame's own kind are made.
DCFrame::DCFrame()
{
    m_idsRewritten.frame = this;
    defineTxnStateCreator(&DCFrameTxnState::create);
}

DCFrame::DCFrame(epKernel::IPFContext& context) : Entity(context)
{
    m_idsRewritten.frame = this;
    defineTxnStateCreator(&DCFrameTxnState::create);
}

DCFrame::~DCFrame() = default;

kr::Reference<DCFrame> DCFrame::create(epKernel::Group* group, int flags)
{
    return dcCreateMember<DCFrame>(group, flags);
}

kr::Reference<Entity> DCFrame::createEntity(epKernel::Group* group, int flags)
{
    return kr::Reference<Entity>(create(group, flags).get());
}

DCFrame* DCFrame::getAsDCFrame(Entity* entity)
{
    return dynamic_cast<DCFrame*>(entity);
}

DCGroup* DCFrame::getDCGroup() const
{
    return DCGroup::getAsDCGroup(getMembership());
}

// ---- membership -------------------------------------------------------------------------

bool DCFrame::contains(Entity* entity)
{
    // Membership is compared as well as the identifier, because an entity of another group could
    // carry the same number.
    return entity && entity->getMembership() == getMembership() && m_ents.contains(entity->getId());
}

bool DCFrame::containsExclusively(Entity* entity)
{
    if (!contains(entity))
        return false;
    // A frame outside a design-capture group has no sibling frames to ask, so holding the entity
    // is enough.
    DCGroup* group = getDCGroup();
    if (!group)
        return true;
    for (auto it = group->startFramesForEnt(entity), end = group->endFramesForEnt(entity); it != end; ++it)
        if (*it != this)
            return false;
    return true;
}

// An entity already held leaves the set unchanged, but the signal is still emitted and the result
// is true.
bool DCFrame::addEntity(Entity* entity)
{
    if (!entity || entity->getMembership() != getMembership())
        return false;
    transact(1);
    keepForUndo(entity->getId());
    // Members join with identifiers above those before them: placed at the
    // end without a search from the root.
    m_ents.insert(m_ents.end(), entity->getId());
    m_added.emit(this, entity);
    return true;
}

bool DCFrame::removeEntity(Entity* entity)
{
    if (!contains(entity))
        return false;
    transact(1);
    keepForUndo(entity->getId());
    m_ents.erase(entity->getId());
    m_removed.emit(this, entity);
    return true;
}

void DCFrame::setDefault(bool value)
{
    if (value == m_default)
        return;
    // The record stores the flag when it is made, so transact has to come before the assignment;
    // no separate note is needed.
    transact(1);
    m_default = value;
}

void DCFrame::emptyFrame()
{
    epKernel::Group* group = getMembership();
    kr::vector<Entity*> doomed;
    for (auto it = m_ents.begin(); it != m_ents.end();) {
        const uint64_t id = *it;
        // Step on before anything is erased: removal invalidates the iterator of the erased
        // element.
        ++it;
        Entity* e = group ? group->getEntity(epKernel::EntityKey(id)) : nullptr;
        if (!e) {
            // The entity left the group without telling the frame: the stale
            // identifier goes.
            transact(1);
            keepForUndo(id);
            m_ents.erase(id);
            continue;
        }
        // Ask before removing, since an entity no longer held here would not count as exclusive.
        // Deletion waits until the loop is over, so that the set is not altered by it during the
        // walk.
        if (containsExclusively(e))
            doomed.push_back(e);
        removeEntity(e);
    }
    if (!doomed.empty())
        DCGroup::deepEntityDelete(doomed.begin(), doomed.end());
}

void DCFrame::emptyAndRemove(DCFrame* frame)
{
    if (!frame)
        return;
    // Holds the frame alive through the removal from its group, which may drop another reference
    // to it.
    kr::Reference<DCFrame> keep(frame);
    frame->emptyFrame();
    epKernel::Group* group = frame->getMembership();
    DCGroup* dc = DCGroup::getAsDCGroup(group);
    // The frame may have gone from the group while it was being emptied. A default frame is
    // emptied too, but stays in its group.
    if (!group || group->getRootEntity(frame->getId()) != frame)
        return;
    if (dc && dc->getDefaultFrame().get() == frame)
        return;
    group->removeEntity(frame);
}

// ---- entity behaviour -------------------------------------------------------------------

void DCFrame::txnDestroy()
{
    // The record needs the full set before it is cleared, or undoing the destruction could not
    // bring the members back.
    keepAllForUndo();
    m_ents.clear();
    m_default = false;
    Entity::txnDestroy();
}

void DCFrame::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    if (auto* source = dynamic_cast<DCFrame*>(context.getSource())) {
        if (source != this) {
            // The whole set is about to be replaced, so single notes would not do. The source's
            // identifiers are taken over unchanged.
            keepAllForUndo();
            m_ents = source->m_ents;
        }
        m_default = source->m_default;
    }
}

kr::Reference<Entity> DCFrame::clone(epKernel::CloneContext& context)
{
    return dcCloneEntity<DCFrame>(context, context.getTargetOwner(), &type());
}

// Collects all copies first and hands out their addresses afterwards: growing the vector during
// the visit could move its elements and leave the visitor with dead pointers. The vector must stay
// untouched until onEnd reads it.
void DCFrame::handleEntityId(epKernel::TransactedObjectVisitor& visitor)
{
    // Disconnecting first keeps a repeated visit from leaving two connections.
    visitor.getSignal().disconnect(&m_idsRewritten);
    visitor.getSignal().connect(&m_idsRewritten, &IdsRewritten::onEnd);
    m_visitIds.clear();
    for (uint64_t id : m_ents)
        m_visitIds.push_back(id);
    for (int i = 0; i < m_visitIds.size(); ++i)
        visitor.apply(static_cast<const void*>(&m_visitIds[i]));
    Entity::handleEntityId(visitor);
}

void DCFrame::IdsRewritten::onEnd()
{
    // A different count means the copies no longer match the set, for example when they were
    // already used up and cleared by an earlier call; the set then stays as it is.
    if (frame->m_visitIds.size() != frame->m_ents.size())
        return;
    frame->keepAllForUndo();
    frame->m_ents.clear();
    for (uint64_t id : frame->m_visitIds)
        frame->m_ents.insert(id);
    frame->m_visitIds.clear();
}

// ---- restorer ---------------------------------------------------------------------------

DCFrameRestorer::DCFrameRestorer(DCGroup* group) : m_group(group)
{
    if (!group)
        return;
    // Kept as a plain pointer, so the restorer does not prolong the frame's life; the destruction
    // signal tells it when to let go.
    m_frame = group->getActiveFrame().get();
    if (m_frame)
        m_frame->destructionSignal.connect(this, &DCFrameRestorer::onFrameDestroyed);
}

void DCFrameRestorer::onFrameDestroyed(const epSupport::ReferenceCount*)
{
    // Connected only while a frame is remembered; the default frame is not
    // watched, the group keeps it.
    m_frame = m_group ? m_group->getDefaultFrame().get() : nullptr;
}

DCFrameRestorer::~DCFrameRestorer()
{
    if (!m_frame || !m_group)
        return;
    kr::Reference<DCFrame> active = m_group->getActiveFrame();
    // Setting the frame is skipped when it is already active.
    if (active.get() != m_frame)
        m_group->setActiveFrame(kr::Reference<DCFrame>(m_frame));
}

// A frame is drawn as a leaf by the DOT visitor; other visitors get the general entity treatment.
void DCFrame::accept(epKernel::GraphVisitor& visitor, Entity* parent)
{
    if (auto* dot = dynamic_cast<GraphDotVisitor*>(&visitor))
        dot->apply(*this, epKernel::GraphVisitor::eLeaf, parent);
    else
        Entity::accept(visitor, parent);
}

}  // namespace epDC
