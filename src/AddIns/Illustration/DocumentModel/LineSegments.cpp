/*
 * Keeps the outline of a selection as lists of boundary pixels in a document entity, with undo,
 * cloning and two stored forms. Both forms share one body, written by writeLists and parsed by
 * readLists: the older form wraps it in a property value and is kept for reading, the current one
 * puts it in a sub-packet. Changes to the lists call transact first and modified afterwards, so
 * that undo and listeners follow them. registerType has to run before an entity can be created
 * inside an owner, because create refuses while the type reference is null.
 */
#include "AddIns/Illustration/DocumentModel/LineSegments.h"

#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/Illustration/BrushesAndPresets/IllustrationValueTypes.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "AddIns/Illustration/DocumentModel/StoredCounts.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"

namespace epIllustration {

size_t numVertices(const LineSegLists& lists)
{
    // Empty inner lists add nothing: lists of 3, 0 and 2 records give 5, and an empty outer list
    // gives 0.
    size_t n = 0;
    for (const LineSegList& l : lists)
        n += l.size();
    return n;
}

namespace {

kr::Reference<epKernel::EntityType>& lineSegmentsTypeRef()
{
    // Null until registerType fills it, which type() and create() test for. As a function-local
    // static it is set up on the first call, whatever the order of other static objects.
    static kr::Reference<epKernel::EntityType> t;
    return t;
}

// The registered "LineSeg" type, or one of our own before the add-in has
// registered it.
const epKernel::ValueType& lineSegCodec()
{
    // Looked up anew on each call, so the registered type takes over as soon as it exists; the
    // fallback is built once, on the first call that finds none. isValueType has to be asked
    // before the static_cast, which checks nothing itself.
    if (const epKernel::Type* t = epKernel::Type::getType(names::lineSegType()))
        if (t->isValueType())
            return *static_cast<const epKernel::ValueType*>(t);
    static kr::Reference<epKernel::ValueType> own(new LineSegType(nullptr));
    return *own;
}

// A record is a sub-packet of three int32: at least its length and 12 bytes.
constexpr int64_t kLeastRecordBytes = 12;

void writeLists(epKernel::IPFWriteInterface* out, const LineSegLists& lists)
{
    auto* w = dynamic_cast<epKernel::PFBinWriteInterface*>(out);
    if (!w)
        return;
    ioWriteContext* c = w->getPacketContext();
    const epKernel::ValueType& codec = lineSegCodec();
    // Two inner lists of 2 and 1 records go out as 2, 2, record, record, 1, record. readLists
    // parses exactly this order, so the two must change together.
    c->writeInt(static_cast<int32_t>(lists.size()));
    for (const LineSegList& l : lists) {
        c->writeInt(static_cast<int32_t>(l.size()));
        for (const LineSeg& s : l)
            codec.writeData(out, &s);
    }
}

// Hands every inner list read, in order, to take.
template <class Take>
void readLists(epKernel::IPFReadInterface* in, Take take)
{
    auto* r = dynamic_cast<epKernel::PFBinReadInterface*>(in);
    ioReadContext* c = r ? r->getPacketContext() : nullptr;
    if (!c)
        return;
    const epKernel::ValueType& codec = lineSegCodec();
    const int32_t lists = c->readInt();
    // Even an empty inner list takes up the 4 bytes of its own count, so that is the least size to
    // test the outer count against.
    if (!c->good() || !storedCountFits(c, lists, 4, "Outline list"))
        return;
    for (int32_t i = 0; i < lists; ++i) {
        const int32_t n = c->readInt();
        if (!c->good() || !storedCountFits(c, n, kLeastRecordBytes, "Outline record"))
            return;
        LineSegList runs;
        // reserve takes an unsigned size, so n has to pass the count check first: a negative n
        // cast to size_t would ask for an enormous block.
        runs.reserve(static_cast<size_t>(n));
        for (int32_t k = 0; k < n && c->good(); ++k) {
            // Zeroed because the default constructor leaves the fields unset, and a read that
            // fails part-way could then leave undefined values in the record.
            LineSeg s(0, 0, 0);
            codec.readData(in, &s);
            runs.push_back(s);
        }
        // An inner list cut short is dropped whole, while those already handed to take stay.
        if (!c->good())
            return;
        take(runs);
    }
}

// The older form's value type: the lists as one value of a property.
class LineSegListsType : public epKernel::ValueType {
public:
    explicit LineSegListsType(epKernel::AddIn* addIn) : ValueType(krString::intern("Vector<Vector<LineSeg>>"), addIn)
    {
    }
    int size() const override { return static_cast<int>(sizeof(LineSegLists)); }
    void writeData(epKernel::IPFWriteInterface* out, const void* value) const override
    {
        if (out && value)
            writeLists(out, *static_cast<const LineSegLists*>(value));
    }
    void readData(epKernel::IPFReadInterface* in, void* value) const override
    {
        if (!in || !value)
            return;
        auto* lists = static_cast<LineSegLists*>(value);
        // Adds to the lists that value already holds, so a caller who wants just the stored ones
        // passes an empty container.
        readLists(in, [lists](const LineSegList& l) { lists->push_back(l); });
    }

protected:
    ~LineSegListsType() override = default;
};

}  // namespace

// The current form: one sub-packet holding the lists.
class LineSegListsMemberDesc : public epKernel::MemberDescBase {
public:
    LineSegListsMemberDesc()
        : MemberDescBase(krString::CString("m_lineSegsList"), nullptr, 0,
                         epKernel::kMemberPersistent | epKernel::kMemberTransacted)
    {
    }
    void writeData(epKernel::IPFWriteInterface* out, epKernel::Entity* entity) override
    {
        auto* e = dynamic_cast<LineSegments*>(entity);
        if (!out || !e)
            return;
        out->startSubPacket();
        writeLists(out, e->m_lineSegsList);
        out->endSubPacket();
    }
    void readData(epKernel::IPFReadInterface* in, epKernel::Entity* entity) override
    {
        auto* e = dynamic_cast<LineSegments*>(entity);
        if (!in || !e || !in->openSubPacket())
            return;
        readLists(in, [e](const LineSegList& l) { e->_io_setLineSegsList(l); });
        // Runs also when readLists gave up early, so that an opened sub-packet is matched by a
        // close.
        in->closeSubPacket();
    }
    using MemberDescBase::readData;
};

// ---- undo -------------------------------------------------------------------------------

kr::Reference<epKernel::ITxnState> LineSegments::LineSegmentsTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new LineSegmentsTxnState());
}

LineSegments::LineSegmentsTxnState::~LineSegmentsTxnState() = default;

bool LineSegments::LineSegmentsTxnState::cache(void* object, ETxnStateType type)
{
    const bool result = EntityTxnState::cache(object, type);
    // The void pointer goes back to TransactedObject first and then down to LineSegments; a direct
    // cast from void would skip any pointer adjustment between the two. restore takes the same
    // route.
    if (result)
        m_lists = static_cast<LineSegments*>(static_cast<epKernel::TransactedObject*>(object))->m_lineSegsList;
    return result;
}

bool LineSegments::LineSegmentsTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    const bool result = EntityTxnState::restore(object, status, type);
    if (!result)
        return false;
    auto* e = static_cast<LineSegments*>(static_cast<epKernel::TransactedObject*>(object));
    // The swap leaves the replaced lists in this state, ready for the opposite step: with A kept
    // here and B in the entity, undo gives the entity A and keeps B for redo. The comparison then
    // tells whether anything changed, and equal lists send no notice.
    m_lists.swap(e->m_lineSegsList);
    if (m_lists != e->m_lineSegsList)
        e->txnModify();
    return result;
}

// ---- type and creation ------------------------------------------------------------------

bool LineSegments::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<LineSegments> creator;
    const bool registered =
        epDC::dcRegisterEntityType(lineSegmentsTypeRef(), "LineSegments", addIn, "Entity", &creator);
    if (!registered)
        return false;
    if (!epKernel::Type::getType(names::lineSegType()))
        LineSegType::registerType(addIn);
    // The value types are registered ahead of the schemas because the version 1 member names this
    // one as its type. A name already taken is left as it is.
    if (!epKernel::Type::getType(krString::intern("Vector<Vector<LineSeg>>")))
        epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(new LineSegListsType(addIn)));
    kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
        1, epKernel::eSchemaVersion1, epKernel::eSchemaReadOnly, lineSegmentsTypeRef().get(), true);
    r1->addMember(new epKernel::PropRefMemberDesc<LineSegLists, LineSegments>(
        "m_lineSegsList", "Vector<Vector<LineSeg>>", addIn, 0, &LineSegments::setLineSegsList,
        epKernel::kMemberPersistent | epKernel::kMemberTransacted | epKernel::kMemberObsolete));
    // Version 1 is read-only with an obsolete member that goes through setLineSegsList; version 2
    // is the one written, through the sub-packet member.
    kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
        2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, lineSegmentsTypeRef().get(), true);
    r2->addMember(new LineSegListsMemberDesc());
    return true;
}

const epKernel::EntityType& LineSegments::type()
{
    return lineSegmentsTypeRef().isNull() ? *Entity::type() : *lineSegmentsTypeRef();
}

const epKernel::EntityType& LineSegments::getType() const { return type(); }

LineSegments* LineSegments::getAsLineSegments(Entity* entity) { return dynamic_cast<LineSegments*>(entity); }

kr::Reference<LineSegments> LineSegments::create(epKernel::Group* owner, int flags)
{
    // With an owner, an unregistered type counts as refused; without one, neither test applies.
    if (owner && (lineSegmentsTypeRef().isNull() || !owner->isAllowed(*lineSegmentsTypeRef())))
        return kr::Reference<LineSegments>();
    return epDC::dcCreateMember<LineSegments>(owner, flags);
}

kr::Reference<epKernel::Entity> LineSegments::createEntity(epKernel::Group* owner, int flags)
{
    return kr::Reference<epKernel::Entity>(create(owner, flags).get());
}

LineSegments::LineSegments() { defineTxnStateCreator(&LineSegmentsTxnState::create); }

LineSegments::LineSegments(epKernel::IPFContext& context) : Entity(context)
{
    defineTxnStateCreator(&LineSegmentsTxnState::create);
}

LineSegments::~LineSegments() = default;

// ---- the lists --------------------------------------------------------------------------

void LineSegments::setLineSegsList(const LineSegLists& lists)
{
    if (lists == m_lineSegsList)
        return;
    // Has to come before the write, since cache copies the lists as they stand at that moment;
    // called later, undo could record the new lists as the old ones.
    transact(1);
    m_lineSegsList = lists;
    modified(eAppearance);
}

void LineSegments::clearLineSegs()
{
    if (m_lineSegsList.empty())
        return;
    transact(1);
    m_lineSegsList.clear();
    modified(eAppearance);
}

void LineSegments::_io_setLineSegsList(const LineSegList& runs)
{
    // Reached once per stored inner list, hence the append: setLineSegsList would replace the
    // lists read so far.
    transact(1);
    m_lineSegsList.push_back(runs);
    modified(eAppearance);
}

// ---- entity overrides -------------------------------------------------------------------

void LineSegments::txnDestroy() { Entity::txnDestroy(); }

void LineSegments::txnModify()
{
    // restore calls this after a swap that changed the lists, so undo and redo send the same
    // appearance notice as an edit, provided canDoModification agrees.
    Entity::txnModify();
    if (canDoModification(true))
        modified(eAppearance);
}

void LineSegments::deepCopy(epKernel::CloneContext& context)
{
    Entity::deepCopy(context);
    // Going through the setter gives the copy its own transaction and notice; a source of another
    // type leaves the lists as they are.
    if (const auto* source = dynamic_cast<const LineSegments*>(context.getSource()))
        setLineSegsList(source->m_lineSegsList);
}

kr::Reference<epKernel::Entity> LineSegments::clone(epKernel::CloneContext& context)
{
    return epDC::dcCloneEntity<LineSegments>(context, epDC::dcCloneOwner(context), lineSegmentsTypeRef().get());
}

}  // namespace epIllustration
