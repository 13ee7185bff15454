/*
 * Holds fill outlines in two forms: a contour, which is an ordered list of segment names kept by
 * id, and a region, which keeps boundary splines by value. Adding a name to a contour also
 * attaches the name's base curve to a CurveToContourOperator, made on demand, and removing the
 * last name that uses a curve detaches it again. Ids are turned into entities through the
 * contour's group, so without a group no name resolves. Edits to the stored data call transact
 * before changing it, and the transaction states swap contents with the object. The member
 * descriptors store the lists as counted sub-packets.
 */
#include "AddIns/CommonModel/Fills/Contour.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/StoredChecks.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/TransactedObject.h"
#include "Kernel/KernelVisitors.h"
#include "Kernel/DataModel/ValueTypes.h"
#include "Kernel/Persistence/PFInterfaces.h"
#include "Kernel/Persistence/PFMemberKinds.h"

namespace epCommonModel {

namespace {

// Registers the vector type the first time it is asked for and finds it by name afterwards, so
// "Int64" leads to one shared "Vector<Int64>" however many members use it. The second lookup
// returns the pointer held by the registry.
const epKernel::Type* vectorTypeOf(const char* element, epKernel::AddIn* addIn)
{
    epKernel::TypeRegistry* registry = epKernel::TypeRegistry::get();
    const std::string name = std::string("Vector<") + element + ">";
    if (const epKernel::Type* known = registry->getType(name.c_str()))
        return known;
    registry->registerType(kr::Reference<epKernel::Type>(new epKernel::VectorType(registry->getType(element), addIn)));
    return registry->getType(name.c_str());
}

// A list of identifiers as a sub-packet: the count, then each one. A count
// the packet does not hold fails the read and leaves the list empty.
class IdListDesc : public epKernel::MemberDescBase {
public:
    using List = kr::vector<uint64_t>& (*)(Contour&);
    IdListDesc(const char* name, List list, epKernel::AddIn* addIn, int flags)
        : MemberDescBase(krString::CString(name), vectorTypeOf("Int64", addIn), 0, flags), m_list(list),
          m_element(epKernel::TypeRegistry::get()->getType("Int64"))
    {
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override
    {
        auto* contour = dynamic_cast<Contour*>(entity);
        // A member that is not persistent writes nothing at all, not even an empty sub-packet.
        if (!writer || !contour || !isPersistent())
            return;
        const kr::vector<uint64_t>& ids = m_list(*contour);
        startSubPacket(writer);
        writeSize(writer, ids.size());
        for (uint64_t id : ids) {
            // Ids are unsigned in memory but signed in the file. The bits are unchanged, so the
            // largest id is written as -1 and the cast in readData turns it back.
            const int64_t stored = static_cast<int64_t>(id);
            writer->writeData(&stored, m_element, epKernel::pfKindInt64);
        }
        endSubPacket(writer);
    }
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override
    {
        auto* contour = dynamic_cast<Contour*>(entity);
        if (!reader || !contour)
            return;
        startSubPacket(reader);
        int n = 0;
        readSize(reader, n);
        // Ids are gathered here first, so a read that breaks off halfway leaves the contour as it
        // was.
        kr::vector<uint64_t> ids;
        bool ok = reader->good() && n >= 0;
        // The reader is checked after each id and no space is set aside for n, so a count far too
        // large ends at the first failed read instead of in a huge allocation.
        for (int i = 0; ok && i < n; ++i) {
            int64_t stored = 0;
            reader->readData(&stored, m_element, epKernel::pfKindInt64);
            ok = reader->good();
            if (ok)
                ids.push_back(static_cast<uint64_t>(stored));
        }
        // The sub-packet is closed even after a failed read, and only then is the failure
        // reported.
        endSubPacket(reader);
        if (!ok) {
            cmRefuseRead(reader, getName());
            return;
        }
        for (uint64_t id : ids)
            m_list(*contour).push_back(id);
    }
    using MemberDescBase::readData;

protected:
    // Being protected, it keeps outside code from deleting a descriptor directly or placing one on
    // the stack; they are made with new and handed to the schema.
    ~IdListDesc() override = default;

private:
    // Reaches the list through a function rather than an offset, which lets one descriptor class
    // serve both id lists of a contour.
    List m_list;
    const epKernel::Type* m_element;
};

}  // namespace

// The functions return the members themselves by reference, so a descriptor can fill a list as
// well as read it.
struct ContourAccess {
    static kr::vector<uint64_t>& names(Contour& c) { return c.m_names; }
    static kr::vector<uint64_t>& repaired(Contour& c) { return c.m_repairedNames; }
};

// Keeps a copy of both id lists for the transaction system, on top of what the Geometry state
// keeps.
class Contour::ContourTxnState
    : public CMTxnState<Contour::ContourTxnState, Contour, Geometry::GeometryTxnState> {
public:
    void take(const Contour& c)
    {
        m_names = c.m_names;
        m_repairedNames = c.m_repairedNames;
    }
    // Swapping leaves the contour's former lists in this state, so a second swap brings them back
    // and the same object serves in both directions.
    void swapWith(Contour& c)
    {
        std::swap(m_names, c.m_names);
        std::swap(m_repairedNames, c.m_repairedNames);
    }

private:
    kr::vector<uint64_t> m_names;
    kr::vector<uint64_t> m_repairedNames;
};

Contour::Contour()
{
    defineTxnStateCreator(&ContourTxnState::create);
    // The temporary reference keeps the new shader alive until setShader has returned.
    setShader(kr::Reference<Shader>(new Shader()).get());
}

// Used when loading. It does not run the default constructor, so the state creator and the shader
// have to be set up here as well.
Contour::Contour(epKernel::IPFContext& context) : Geometry(context)
{
    defineTxnStateCreator(&ContourTxnState::create);
    setShader(kr::Reference<Shader>(new Shader()).get());
}

Contour::~Contour() = default;

bool Contour::registerType(epKernel::AddIn* addIn)
{
    // The members are added only once the type itself is registered; a refusal ends here with the
    // schema untouched.
    if (!cmRegisterType<Contour, true>(addIn, CMType::Contour))
        return false;
    cmSchema<Contour>(1, 2, true)->addMember(new IdListDesc("m_names", &ContourAccess::names, addIn, kCMStoredFlags));
    // The repaired names belong to the second revision of the schema and the plain names to the
    // first, so the two lists are described separately.
    cmSchema<Contour>(2, 8, true, false)
        ->addMember(new IdListDesc("m_repairedNames", &ContourAccess::repaired, addIn, kCMStoredFlags));
    return true;
}

CM_DEFINE_TYPE(Contour, Geometry::type())
CM_DEFINE_CREATE_ENTITY(Contour)
CM_DEFINE_CLONE(Contour)

kr::Reference<Contour> Contour::create(epKernel::Group* group, int flags)
{
    return cmCreate<Contour>(group, flags);
}

Contour* Contour::getAsContour(epKernel::Entity* entity)
{
    return dynamic_cast<Contour*>(entity);
}

// Returns null for an index out of range, for a contour without a group and for an id the group no
// longer knows. The id is checked with getInfoById before getEntity is asked for it, so callers
// must expect null even for a valid index.
SegmentName* Contour::nameOf(const kr::vector<uint64_t>& list, int i) const
{
    epDC::DCGroup* group = fillGroupOf(this);
    if (i < 0 || i >= list.size() || !group || !group->getInfoById(list[i]))
        return nullptr;
    return SegmentName::getAsSegmentName(group->getEntity(epKernel::EntityKey(list[i])));
}

SegmentName* Contour::getSegment(int i) const
{
    return nameOf(m_names, i);
}

SegmentName* Contour::getRepairSegment(int i) const
{
    return nameOf(m_repairedNames, i);
}

// Appends the id, then makes sure the base curve is an input of the operator. Two names cut from
// one curve give two list entries but a single input, because the curve is attached only when it
// is not there yet.
void Contour::addTo(kr::vector<uint64_t>& list, SegmentName* name)
{
    if (!name)
        return;
    transact(1);
    list.push_back(name->getId());
    epKernel::Entity* base = name->getBaseCurve();
    if (base && !gotCurveAttached(base))
        if (CurveToContourOperator* op = findOrCreateC2COp())
            op->pushBackInput(names::roleInputCurve, base);
}

// Removes the first entry with the name's id, then detaches the base curve if nothing else needs
// it. The direction list is chosen by comparing addresses, so list must be m_names or
// m_repairedNames itself and never a copy.
void Contour::removeFrom(kr::vector<uint64_t>& list, SegmentName* name)
{
    if (!name)
        return;
    // The matching direction goes with its name, so the others stay in step.
    kr::vector<bool>& dirs = &list == &m_names ? m_dirs : m_repairedDirs;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i] == name->getId()) {
            transact(1);
            list.erase(list.begin() + i);
            // The direction list may be shorter than the name list, as setDir fills it only on
            // demand. With names a, b, c and directions true, false, true, removing b leaves a, c
            // with true, true.
            if (i < dirs.size())
                dirs.erase(dirs.begin() + i);
            break;
        }
    }
    epKernel::Entity* base = name->getBaseCurve();
    epDC::DCGroup* group = fillGroupOf(this);
    if (!base || !group)
        return;
    // Both lists are searched because they share one operator. Any remaining name on the same base
    // curve, including a second entry of the same id, keeps the input attached. This works only
    // after the erase above, or the removed name would find itself.
    for (const kr::vector<uint64_t>* l : {&m_names, &m_repairedNames})
        for (uint64_t id : *l)
            if (group->getInfoById(id))
                if (SegmentName* other = SegmentName::getAsSegmentName(group->getEntity(epKernel::EntityKey(id))))
                    if (other->getBaseCurve() == base)
                        return;
    // Only looked up, not created: a contour without an operator has no input to remove.
    CurveToContourOperator* op = getC2COp();
    if (!op)
        return;
    for (auto it = op->getBeginInputs(names::roleInputCurve); it != op->getEndInputs(names::roleInputCurve); ++it) {
        if (it->second == base->getId()) {
            // Returning straight away means the iterator is not used again after the inputs have
            // changed.
            op->removeInput(it->first);
            return;
        }
    }
}

void Contour::addSegName(SegmentName* name)
{
    addTo(m_names, name);
}

void Contour::addRepairSegName(SegmentName* name)
{
    addTo(m_repairedNames, name);
}

void Contour::removeSegName(SegmentName* name)
{
    removeFrom(m_names, name);
}

void Contour::removeRepairSegName(SegmentName* name)
{
    removeFrom(m_repairedNames, name);
}

// Leaves it to the operator to bring its inputs into line with the names. Callers clear their list
// first, so the operator sees the new state.
void Contour::refitInputs()
{
    if (CurveToContourOperator* op = getC2COp())
        op->fixupInputs();
}

void Contour::removeAllNames()
{
    transact(1);
    m_names.clear();
    refitInputs();
}

void Contour::removeAllRepairNames()
{
    transact(1);
    m_repairedNames.clear();
    refitInputs();
    m_repairedDirs.clear();
}

// A position without a stored direction counts as natural: with three names and no directions set,
// getDir(2) gives true.
bool Contour::getDir(int pos) const
{
    return pos < 0 || pos >= m_dirs.size() ? true : bool(m_dirs[pos]);
}

bool Contour::getRepairedDir(int pos) const
{
    return pos < 0 || pos >= m_repairedDirs.size() ? true : bool(m_repairedDirs[pos]);
}

// Fills the list up with the default before writing, so directions keep the same positions as
// names. With three names and no directions, setDir(1, false) gives true, false, true.
void Contour::setDir(int pos, bool natural)
{
    while (m_dirs.size() < m_names.size())
        m_dirs.push_back(true);
    if (pos >= 0 && pos < m_dirs.size())
        m_dirs[pos] = natural;
}

void Contour::setRepairedDir(int pos, bool natural)
{
    while (m_repairedDirs.size() < m_repairedNames.size())
        m_repairedDirs.push_back(true);
    // Surplus entries go before pos is checked, so the limit is the present number of names: with
    // five directions and three names, position 3 is ignored.
    while (m_repairedDirs.size() > m_repairedNames.size())
        m_repairedDirs.pop_back();
    if (pos >= 0 && pos < m_repairedDirs.size())
        m_repairedDirs[pos] = natural;
}

// Searches the edges leading into this contour for the one carrying the output contour role. The
// operator is looked up on each call and not remembered, so the answer follows changes in the
// graph.
CurveToContourOperator* Contour::getC2COp() const
{
    epDC::DCGroup* group = fillGroupOf(this);
    if (!group)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(this, begin, end);
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        if (e->first.getName() == names::roleOutputContour)
            if (auto* op = dynamic_cast<CurveToContourOperator*>(group->getEntity(epKernel::EntityKey(e->second))))
                return op;
    return nullptr;
}

CurveToContourOperator* Contour::findOrCreateC2COp()
{
    epDC::DCGroup* group = fillGroupOf(this);
    if (!group)
        return nullptr;
    if (CurveToContourOperator* known = getC2COp())
        return known;
    kr::Reference<CurveToContourOperator> made = CurveToContourOperator::create(group, 6);
    if (made.isNull())
        return nullptr;
    // This connection is what getC2COp searches for. Without it the operator would not be found
    // next time and each call would make another.
    made->setOutput(epDC::Role(names::roleOutputContour, 0, true), this);
    return made.get();
}

// More than a query: it creates the operator if the contour has none yet. Curves are compared by
// id.
bool Contour::gotCurveAttached(epKernel::Entity* curve)
{
    CurveToContourOperator* op = findOrCreateC2COp();
    if (!op || !curve)
        return false;
    for (auto it = op->getBeginInputs(names::roleInputCurve); it != op->getEndInputs(names::roleInputCurve); ++it)
        if (it->second == curve->getId())
            return true;
    return false;
}

void Contour::debugDump() const
{
    auto dumpList = [this](const kr::vector<uint64_t>& list, const kr::vector<bool>& dirs, const char* what) {
        std::printf("Contour %" PRId64 " %p has %d %s...\n", static_cast<int64_t>(getId()),
                    static_cast<const void*>(this), static_cast<int>(list.size()), what);
        for (int i = 0; i < list.size(); ++i) {
            // May be null when the id no longer resolves; the entry is then reported and the dump
            // goes on with the next.
            SegmentName* name = nameOf(list, i);
            if (!name) {
                std::printf("!!! name %d is null...\n", i);
                continue;
            }
            std::printf("regulare\n");
            name->debugDump();
            if (SegmentName* resolved = name->getResolvedName()) {
                std::printf("extra-crispy\n");
                resolved->debugDump();
            }
            if (i < dirs.size())
                std::printf("natural curve orientation %d\n", int(dirs[i]));
        }
    };
    dumpList(m_names, m_dirs, "names");
    dumpList(m_repairedNames, m_repairedDirs, "repair names");
}

// The loops go by reference so that the visitor receives the address of the id in the list and not
// of a temporary copy.
void Contour::handleEntityId(epKernel::TransactedObjectVisitor& visitor)
{
    for (uint64_t& id : m_names)
        visitor.apply(static_cast<const void*>(&id));
    for (uint64_t& id : m_repairedNames)
        visitor.apply(static_cast<const void*>(&id));
    Geometry::handleEntityId(visitor);
}

void Contour::txnDestroy()
{
    m_names.clear();
    m_repairedNames.clear();
    Geometry::txnDestroy();
}

// Copies the ids, not the segment names they stand for, so directly afterwards the copy refers to
// the same ids as its source. The base class goes first.
void Contour::deepCopy(epKernel::CloneContext& context)
{
    Geometry::deepCopy(context);
    if (auto* source = dynamic_cast<Contour*>(context.getSource())) {
        m_names = source->m_names;
        m_repairedNames = source->m_repairedNames;
    }
}

// ---- accessor ------------------------------------------------------------------

int ContourSegmentAccessor::getNumSegs() const
{
    if (!m_contour)
        return 0;
    return repaired() ? m_contour->getNumRepairNames() : m_contour->getNumNames();
}

SegmentName* ContourSegmentAccessor::getSeg(int i) const
{
    // Checked against whichever list the accessor stands for, so plain and repaired names follow
    // the same limits.
    if (!m_contour || i < 0 || i >= getNumSegs())
        return nullptr;
    return repaired() ? m_contour->getRepairSegment(i) : m_contour->getSegment(i);
}

SegmentName* ContourSegmentAccessor::thisName() const
{
    return getSeg(m_location);
}

// Treats the list as a closed ring: with four segments, the one before position 0 is position 3.
// With a single segment it is its own neighbour, and an empty contour gives null.
SegmentName* ContourSegmentAccessor::priorName() const
{
    const int n = getNumSegs();
    if (n == 0)
        return nullptr;
    const int i = m_location - 1 < 0 ? n - 1 : m_location - 1;
    return getSeg(i);
}

SegmentName* ContourSegmentAccessor::nextName() const
{
    const int n = getNumSegs();
    if (n == 0)
        return nullptr;
    // Wraps the other way: with four segments, position 3 is followed by position 0.
    const int i = m_location + 1 >= n ? 0 : m_location + 1;
    return getSeg(i);
}

bool ContourSegmentAccessor::gotDirs() const
{
    if (!m_contour)
        return false;
    return repaired() ? m_contour->gotRepairedDirs() : m_contour->gotDirs();
}

bool ContourSegmentAccessor::getDir(int i) const
{
    // An unknown position counts as natural, the same default that the contour uses for a
    // direction not yet stored.
    if (!m_contour || i < 0 || i >= getNumSegs())
        return true;
    return repaired() ? m_contour->getRepairedDir(i) : m_contour->getDir(i);
}

void ContourSegmentAccessor::setDir(int i, bool natural)
{
    if (!m_contour)
        return;
    if (repaired())
        m_contour->setRepairedDir(i, natural);
    else
        m_contour->setDir(i, natural);
}

// ---- region --------------------------------------------------------------------

namespace {

// Splines as a sub-packet: the count, then each spline; a nested list is a
// count of lists, then each list in the same form.
class SplineListDesc : public epKernel::MemberDescBase {
public:
    // Both spline members are registered with the same vector type; nested alone decides whether
    // one list or a list of lists is stored.
    SplineListDesc(const char* name, bool nested, epKernel::AddIn* addIn, int flags)
        : MemberDescBase(krString::CString(name), vectorTypeOf("NUXCompactSpline", addIn), 0, flags),
          m_nested(nested), m_element(epKernel::TypeRegistry::get()->getType("NUXCompactSpline")),
          m_kind(epKernel::getRealTypeId(m_element, -1))
    {
    }
    void writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity) override;
    void readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity) override;
    using MemberDescBase::readData;

protected:
    ~SplineListDesc() override = default;

private:
    void writeList(epKernel::IPFWriteInterface* writer, const Region::Splines& list) const
    {
        writeSize(writer, list.size());
        for (const krNUX::nuxCompactSpline& s : list)
            writer->writeData(&s, m_element, m_kind);
    }
    // On failure the list may already hold some splines, so the caller must throw it away, as
    // readData does.
    bool readList(epKernel::IPFReadInterface* reader, Region::Splines& list) const
    {
        int n = 0;
        readSize(reader, n);
        if (!reader->good() || n < 0)
            return false;
        for (int i = 0; i < n; ++i) {
            krNUX::nuxCompactSpline s;
            reader->readData(&s, m_element, m_kind);
            if (!reader->good())
                return false;
            list.push_back(s);
        }
        return true;
    }
    // True for the inner bounds, false for the outer one. It must match the data being read, since
    // the two forms differ in their leading count.
    bool m_nested;
    const epKernel::Type* m_element;
    int m_kind;
};

}  // namespace

// Plain flags are described by their offset within Region, spline lists by reference, because the
// latter need the descriptor class above to store them.
struct RegionAccess {
    static int64_t validOffset() { return CM_MEMBER_OFFSET(Region, m_valid); }
    static int64_t killOffset() { return CM_MEMBER_OFFSET(Region, m_killMe); }
    static Region::Splines& outer(Region& r) { return r.m_outerBound; }
    static kr::vector<Region::Splines>& inner(Region& r) { return r.m_innerBounds; }
};

void SplineListDesc::writeData(epKernel::IPFWriteInterface* writer, epKernel::Entity* entity)
{
    auto* region = dynamic_cast<Region*>(entity);
    if (!writer || !region || !isPersistent())
        return;
    startSubPacket(writer);
    // Two inner bounds of four and three splines are written as the count 2, then 4 and its
    // splines, then 3 and its splines.
    if (m_nested) {
        const kr::vector<Region::Splines>& inner = RegionAccess::inner(*region);
        writeSize(writer, inner.size());
        for (const Region::Splines& list : inner)
            writeList(writer, list);
    } else {
        writeList(writer, RegionAccess::outer(*region));
    }
    endSubPacket(writer);
}

void SplineListDesc::readData(epKernel::IPFReadInterface* reader, epKernel::Entity* entity)
{
    auto* region = dynamic_cast<Region*>(entity);
    if (!reader || !region)
        return;
    startSubPacket(reader);
    bool ok = true;
    // Both forms are read into locals and assigned only when complete, so a failed read leaves the
    // region's bounds unchanged, and a good one replaces them.
    Region::Splines outer;
    kr::vector<Region::Splines> inner;
    if (m_nested) {
        int n = 0;
        readSize(reader, n);
        ok = reader->good() && n >= 0;
        // Stops at the first list that cannot be read, so a wrong outer count does not keep the
        // loop going on a failed reader.
        for (int i = 0; ok && i < n; ++i) {
            Region::Splines list;
            ok = readList(reader, list);
            if (ok)
                inner.push_back(list);
        }
    } else {
        ok = readList(reader, outer);
    }
    endSubPacket(reader);
    if (!ok) {
        cmRefuseRead(reader, getName());
        return;
    }
    if (m_nested)
        RegionAccess::inner(*region) = inner;
    else
        RegionAccess::outer(*region) = outer;
}

// Carries the bounds and the valid flag through a transaction. As with contours, swapping leaves
// the former values here for the next swap.
class Region::RegionTxnState : public CMTxnState<Region::RegionTxnState, Region, Geometry::GeometryTxnState> {
public:
    void take(const Region& r)
    {
        m_outerBound = r.m_outerBound;
        m_innerBounds = r.m_innerBounds;
        m_valid = r.m_valid;
    }
    void swapWith(Region& r)
    {
        std::swap(m_outerBound, r.m_outerBound);
        std::swap(m_innerBounds, r.m_innerBounds);
        std::swap(m_valid, r.m_valid);
    }

private:
    Splines m_outerBound;
    kr::vector<Splines> m_innerBounds;
    bool m_valid = false;
};

Region::Region()
{
    defineTxnStateCreator(&RegionTxnState::create);
    setShader(kr::Reference<Shader>(new Shader()).get());
}

Region::Region(epKernel::IPFContext& context) : Geometry(context)
{
    defineTxnStateCreator(&RegionTxnState::create);
    setShader(kr::Reference<Shader>(new Shader()).get());
}

Region::~Region() = default;

bool Region::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<Region, true>(addIn, CMType::Region))
        return false;
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<Region>(1, 2, true);
    r1->addExplicitMemDesc("m_valid", "Bool", RegionAccess::validOffset(), -1, kCMStoredFlags);
    r1->addMember(new SplineListDesc("m_outerBound", false, addIn, kCMStoredFlags));
    r1->addMember(new SplineListDesc("m_innerBounds", true, addIn, kCMStoredFlags));
    // The second revision stores the kill mark under the first one's name;
    // members are read by their revision's place, so the two stay apart.
    cmSchema<Region>(2, 4, true)->addExplicitMemDesc("m_valid", "Bool", RegionAccess::killOffset(), -1,
                                                    kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(Region, Geometry::type())
CM_DEFINE_CREATE_ENTITY(Region)
CM_DEFINE_CLONE(Region)

kr::Reference<Region> Region::create(epKernel::Group* group, int flags)
{
    return cmCreate<Region>(group, flags);
}

Region* Region::getAsRegion(epKernel::Entity* entity)
{
    return dynamic_cast<Region*>(entity);
}

void Region::setValid(bool on)
{
    // Comes before the assignment, while the old value is still in place. The other methods that
    // edit the bounds keep the same order.
    transact(1);
    m_valid = on;
}

// Adds to out without clearing it and returns its total size: with two pointers already there and
// three splines here, the result is 5. The pointers lead into m_outerBound and hold only until
// that list changes.
int Region::getOuterBound(kr::vector<const krNUX::nuxCompactSpline*>& out) const
{
    for (const krNUX::nuxCompactSpline& s : m_outerBound)
        out.push_back(&s);
    return out.size();
}

// An index out of range adds nothing, and the result is then the size out already had. The
// pointers are bound to m_innerBounds in the same way.
int Region::getInnerBound(int index, kr::vector<const krNUX::nuxCompactSpline*>& out) const
{
    if (index >= 0 && index < m_innerBounds.size())
        for (const krNUX::nuxCompactSpline& s : m_innerBounds[index])
            out.push_back(&s);
    return out.size();
}

void Region::addToOuterBounds(const krNUX::nuxCompactSpline& s)
{
    transact(1);
    m_outerBound.push_back(s);
}

void Region::addToInnerBounds(int index, const krNUX::nuxCompactSpline& s)
{
    // Refused before transact, so a negative index leaves no trace in the transaction.
    if (index < 0)
        return;
    transact(1);
    // Lists missing below the index are added empty: on a region without inner bounds, index 2
    // creates three lists and only the last receives the spline.
    while (index >= m_innerBounds.size())
        m_innerBounds.push_back(Splines());
    m_innerBounds[index].push_back(s);
}

void Region::clearOuterBounds()
{
    transact(1);
    m_outerBound.clear();
}

void Region::clearInnerBounds()
{
    transact(1);
    m_innerBounds.clear();
}

// Looks through the incoming edges for the region role. If several operators match, the last one
// is returned, whereas the contour's search stops at the first.
RegionOperator* Region::getRegionOperator() const
{
    epDC::DCGroup* group = fillGroupOf(this);
    if (!group)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(this, begin, end);
    RegionOperator* found = nullptr;
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        if (e->first.getName() == names::roleRegion)
            if (RegionOperator* op =
                    RegionOperator::getAsRegionOperator(group->getEntity(epKernel::EntityKey(e->second))))
                found = op;
    return found;
}

void Region::debugDumpNUXBounds() const
{
    auto dumpSpline = [](const krNUX::nuxCompactSpline& s) {
        double lo = 0, hi = 0;
        s.getDomain(lo, hi);
        double p[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        // Samples the start, the middle and the end of the domain; for a domain from 0 to 2 these
        // are 0, 1 and 2. The points start as zeros, so the output is defined even if eval leaves
        // a coordinate unset.
        const double at[3] = {lo, (lo + hi) / 2, hi};
        for (int i = 0; i < 3; ++i)
            s.eval(at[i], p[i]);
        std::printf("   spline points %f %f %f\n", p[0][0], p[0][1], p[0][2]);
        std::printf("                 %f %f %f\n", p[1][0], p[1][1], p[1][2]);
        std::printf("                 %f %f %f\n", p[2][0], p[2][1], p[2][2]);
    };
    std::printf("Regions bounds dump for Region %ld \n", static_cast<long>(static_cast<int32_t>(getId())));
    std::printf("  outer \n");
    for (const krNUX::nuxCompactSpline& s : m_outerBound) {
        dumpSpline(s);
        std::printf("\n");
    }
    std::printf("  \n");
    std::printf("  doing %d inners \n", static_cast<int>(m_innerBounds.size()));
    for (int i = 0; i < m_innerBounds.size(); ++i) {
        std::printf("  inner bound %d \n", i);
        for (const krNUX::nuxCompactSpline& s : m_innerBounds[i])
            dumpSpline(s);
        std::printf("\n");
    }
}

// Empties this class's own lists before the base class does its part.
void Region::txnDestroy()
{
    m_outerBound.clear();
    m_innerBounds.clear();
    Geometry::txnDestroy();
}

// The splines are copied by value, so editing the copy's bounds later does not touch the source. A
// source that is not a region leaves these members alone.
void Region::deepCopy(epKernel::CloneContext& context)
{
    Geometry::deepCopy(context);
    if (auto* source = dynamic_cast<Region*>(context.getSource())) {
        m_valid = source->m_valid;
        m_killMe = source->m_killMe;
        m_outerBound = source->m_outerBound;
        m_innerBounds = source->m_innerBounds;
    }
}

}  // namespace epCommonModel
