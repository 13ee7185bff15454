/*
 * Defines how the mark and the stroke are registered with the kernel and how their data is stored.
 * When the kernel starts the add-in, hostAddInStartup registers both types, and each leaves its
 * type pointer in a static slot that getType() reads. The mark's number is described by its
 * offset, while the stroke goes through a descriptor of its own that writes and reads nested
 * lists. Shutdown empties the slots, so that a later start registers again.
 */
#include "HostEntities.h"

#include <cstddef>

#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"

namespace krHost {

using namespace epKernel;

// ---- mark ------------------------------------------------------------------

kr::Reference<Entity> HostMark::createEntity(Group*, int)
{
    return kr::Reference<Entity>(new HostMark());
}

// Hands out a reference to one static pointer, so registration, type() and shutdown share it. It
// is null until registerType has run and again after shutdown; getType() dereferences it, so it
// may be called only in between.
EntityType*& HostMark::typeSlot()
{
    static EntityType* slot = nullptr;
    return slot;
}

void HostMark::registerType(AddIn* addIn)
{
    // A filled slot means the type is already registered, and a second call changes nothing.
    if (typeSlot())
        return;
    // Static, so registering again after a shutdown reuses the same creator.
    static Creator<HostMark>* creator = new Creator<HostMark>();
    kr::Reference<EntityType> t = EntityType::create("KernelRun.Mark", addIn, "Entity", creator);
    TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
    kr::Reference<MemberDescHelper> r1 =
        MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The kernel finds the field by its byte offset in the object. HostMark has virtual functions,
    // so offsetof draws a warning, which is silenced for this call alone.
    r1->addExplicitMemDesc("value", "Int", static_cast<int64_t>(offsetof(HostMark, value)), -1,
                           kMemberPersistent);
#pragma GCC diagnostic pop
    // The registry holds the type from here on.
    typeSlot() = t.get();
}

// ---- stroke ----------------------------------------------------------------

namespace {

// The whole stroke in one sub-packet: samples, pressures, times, then each
// segment's degree, stride, knots and control numbers, every list led by
// its count.
class StrokeDataDesc : public MemberDescBase {
public:
    // The element types are looked up once and kept for every later write and read.
    StrokeDataDesc()
        : MemberDescBase("stroke", TypeRegistry::get()->getType("Vector<Double>"), 0, kMemberPersistent),
          m_double(TypeRegistry::get()->getType("Double")), m_int(TypeRegistry::get()->getType("Int"))
    {
    }
    // The order of the calls is the stored format, and readData has to follow it step by step. A
    // stroke of two samples without segments becomes 4, x0 y0 x1 y1, then 2 and two pressures, 2
    // and two times, and a final 0.
    void writeData(IPFWriteInterface* writer, Entity* entity) override
    {
        auto* stroke = dynamic_cast<HostStroke*>(entity);
        if (!writer || !stroke)
            return;
        startSubPacket(writer);
        writeList(writer, stroke->samples);
        writeList(writer, stroke->pressures);
        writeList(writer, stroke->times);
        writeSize(writer, static_cast<int>(stroke->segments.size()));
        for (const StrokeSegment& s : stroke->segments) {
            writer->writeData(&s.degree, m_int, pfKindInt);
            writer->writeData(&s.stride, m_int, pfKindInt);
            writeList(writer, s.knots);
            writeList(writer, s.controls);
        }
        endSubPacket(writer);
    }
    void readData(IPFReadInterface* reader, Entity* entity) override
    {
        auto* stroke = dynamic_cast<HostStroke*>(entity);
        if (!reader || !stroke)
            return;
        startSubPacket(reader);
        readList(reader, stroke->samples);
        readList(reader, stroke->pressures);
        readList(reader, stroke->times);
        int n = 0;
        readSize(reader, n);
        // The count comes from the stored data, so a reader that has gone bad ends the loop early.
        for (int i = 0; i < n && reader->good(); ++i) {
            StrokeSegment s;
            reader->readData(&s.degree, m_int, pfKindInt);
            reader->readData(&s.stride, m_int, pfKindInt);
            readList(reader, s.knots);
            readList(reader, s.controls);
            // A segment is kept only when all of it was read; one cut off halfway is dropped.
            if (reader->good())
                stroke->segments.push_back(std::move(s));
        }
        endSubPacket(reader);
    }
    using MemberDescBase::readData;

private:
    // The count is that of numbers, not of points: three samples of x and y are led by 6.
    void writeList(IPFWriteInterface* writer, const std::vector<double>& list) const
    {
        writeSize(writer, static_cast<int>(list.size()));
        for (double v : list)
            writer->writeData(&v, m_double, pfKindDouble);
    }
    // The list grows as values arrive and reserves nothing from the count, so a wrong count claims
    // no memory up front. A count of zero or less gives an empty list.
    void readList(IPFReadInterface* reader, std::vector<double>& list) const
    {
        int n = 0;
        readSize(reader, n);
        list.clear();
        for (int i = 0; i < n && reader->good(); ++i) {
            double v = 0;
            reader->readData(&v, m_double, pfKindDouble);
            if (reader->good())
                list.push_back(v);
        }
    }
    const Type* m_double;
    const Type* m_int;
};

} // namespace

// Both constructors switch transactions on, so a stroke built from a persistence context is
// treated like a new one.
HostStroke::HostStroke()
{
    setTransactable(true);
}

HostStroke::HostStroke(IPFContext& c) : Entity(c)
{
    setTransactable(true);
}

kr::Reference<Entity> HostStroke::createEntity(Group*, int)
{
    return kr::Reference<Entity>(new HostStroke());
}

EntityType*& HostStroke::typeSlot()
{
    static EntityType* slot = nullptr;
    return slot;
}

void HostStroke::registerType(AddIn* addIn)
{
    if (typeSlot())
        return;
    static Creator<HostStroke>* creator = new Creator<HostStroke>();
    kr::Reference<EntityType> t = EntityType::create("KernelRun.Stroke", addIn, "Entity", creator);
    TypeRegistry::get()->registerType(kr::Reference<Type>(t.get()));
    kr::Reference<MemberDescHelper> r1 =
        MemberDescHelper::registerEntitySchema(1, eSchemaVersion1, eSchemaWritten, t.get(), true);
    // This one descriptor stands for all four vectors. A field added to HostStroke or
    // StrokeSegment is not stored until writeData and readData both handle it.
    r1->addMember(new StrokeDataDesc());
    typeSlot() = t.get();
}

// ---- add-in ----------------------------------------------------------------

namespace {

// HostKernel::start checks both slots after start-up and fails when either is still null.
void hostAddInStartup(AddIn* addIn)
{
    HostMark::registerType(addIn);
    HostStroke::registerType(addIn);
}

// Without this, registerType would return early on the next start and type() would keep a pointer
// from the previous run.
void hostAddInShutdown()
{
    HostMark::typeSlot() = nullptr;
    HostStroke::typeSlot() = nullptr;
}

} // namespace

AddIn& hostAddIn()
{
    // Made on first use, after the kernel's own add-in.
    static AddIn addIn("QuendrixQXD:KernelRun", hostAddInStartup, hostAddInShutdown);
    // HostKernel::start calls this before Startup::init just to have the add-in constructed, and
    // ignores the result.
    return addIn;
}

} // namespace krHost
