/*
 * Implements three entity types for filled vector areas: a region that adds only its own type to
 * Region, an entity holding one fill colour, and a loop that refers to an ordered set of curves.
 * Each registerType fills a per-class slot that type() then reads, so registration must run before
 * a class reports a type of its own. Creation and cloning go through shared templates. The colour
 * is changed through setColor whether it comes from a caller, a clone or a file. The loop stores
 * no curve pointers: its curves are edges of the group it belongs to, told apart by role name and
 * index.
 */
#include "AddIns/Illustration/VectorContent/FillEntities.h"

#include <algorithm>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/Illustration/DocumentModel/IllustrationNames.h"
#include "Base/Linear/Point.h"
#include "Base/Utility/Intern.h"
#include "Kernel/DataModel/Creator.h"
#include "Kernel/DataModel/EntityType.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/PropertyMembers.h"
#include "Kernel/Persistence/PFMemberKinds.h"
#include "Kernel/Persistence/PFReadInterface.h"
#include "Kernel/Persistence/PFWriteInterface.h"

namespace epIllustration {

namespace {

// Each class C gets its own slot, empty until registerType passes it to dcRegisterEntityType.
// Being a function-local static, it is constructed on first use, so callers don't depend on the
// initialisation order of other globals.
template <class C>
kr::Reference<epKernel::EntityType>& typeSlot()
{
    static kr::Reference<epKernel::EntityType> slot;
    return slot;
}

// Keeps type() from dereferencing an empty slot. Before registration a class answers with its
// base's type, so a type comparison made that early can't tell the two apart.
template <class C>
const epKernel::EntityType& typeOr(const epKernel::EntityType& fallback)
{
    return typeSlot<C>().isNull() ? fallback : *typeSlot<C>();
}

// create(group, flags) of the three classes: refused by a group that does
// not allow the type, else added, made transactable and uniquely named.
template <class C>
kr::Reference<C> createNamed(epKernel::Group* group, int flags, const char* name)
{
    // A null group skips this check, which createEntity relies on. With a group, callers must be
    // ready for a null reference.
    if (group && !group->isAllowed(C::type()))
        return kr::Reference<C>();
    kr::Reference<C> made = epDC::dcCreateMember<C>(group, flags);
    made->setUniqueName(krString::IString(name, krString::UTF8Encoding));
    return made;
}

template <class C>
kr::Reference<epKernel::Entity> cloneOf(epKernel::CloneContext& context)
{
    epKernel::Group* owner = epDC::dcCloneOwner(context);
    return epDC::dcCloneEntity<C>(context, owner, &C::type());
}

// Shared by both schema versions of the colour, so the old and the new member are persistent and
// transacted alike.
constexpr int kFillStored = epKernel::kMemberPersistent | epKernel::kMemberTransacted;

// The fill colour: 8-bit RGBA 0, 0, 255, 255.
ilPixel defaultFillColour()
{
    const unsigned char bytes[4] = {0, 0, 255, 255};
    return ilPixel(ilTypeUChar, 4, bytes);
}

}  // namespace

// ---- fill region ------------------------------------------------------------------------

bool VectorFillRegion::registerType(epKernel::AddIn* addIn)
{
    // Static because registration is given its address, which has to outlive this call.
    static epKernel::Creator<VectorFillRegion> creator;
    if (!epDC::dcRegisterEntityType(typeSlot<VectorFillRegion>(), "epIllustration::VectorFillRegion", addIn,
                                    "epCommonModel::Region", &creator))
        return false;
    // The schema needs the type from the slot, so it comes after the registration above has
    // succeeded. It lists no members, as this class adds none to Region.
    epKernel::MemberDescHelper::registerEntitySchema(1, static_cast<epKernel::ESchemaVersion>(2),
                                                     epKernel::eSchemaWritten, typeSlot<VectorFillRegion>().get(), true);
    return true;
}

const epKernel::EntityType& VectorFillRegion::type() { return typeOr<VectorFillRegion>(Region::type()); }
const epKernel::EntityType& VectorFillRegion::getType() const { return type(); }

VectorFillRegion* VectorFillRegion::getAsVectorFillRegion(epKernel::Entity* entity)
{
    return dynamic_cast<VectorFillRegion*>(entity);
}

kr::Reference<VectorFillRegion> VectorFillRegion::create(epKernel::Group* group, int flags)
{
    return createNamed<VectorFillRegion>(group, flags, "VectorFillRegion");
}

// The group argument is ignored: create gets null, so the new entity is made without a group and
// without the isAllowed check.
kr::Reference<epKernel::Entity> VectorFillRegion::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

kr::Reference<epKernel::Entity> VectorFillRegion::clone(epKernel::CloneContext& context)
{
    return cloneOf<VectorFillRegion>(context);
}

VectorFillRegion::VectorFillRegion() = default;
VectorFillRegion::VectorFillRegion(epKernel::IPFContext& context) : Region(context) {}
VectorFillRegion::~VectorFillRegion() = default;

// ---- fill description -------------------------------------------------------------------

struct FillDescriptionAccess {
    // Reads and stores the private colour on behalf of the schema members below. Storing goes
    // through setColor, so a value read from a file gets the same equality test and transaction
    // calls as any other change.
    static void set(VectorFillDescription& d, const ilPixel& p) { d.setColor(p); }
    static const ilPixel& get(const VectorFillDescription& d) { return d.m_color; }
};

namespace {

// The written colour, in the pixel value type's own encoding.
class FillColourMember : public epKernel::MemberDescBase {
public:
    // The value type is looked up by name here and kept by the base as m_type; both methods below
    // cast it to ValueType before using it. The using-declaration at the end keeps the base's
    // other readData overloads visible, which the override would otherwise hide.
    FillColourMember()
        : MemberDescBase(krString::CString("m_color"), epKernel::Type::getType(names::ilPixelType()), 0, kFillStored)
    {
    }
    void writeData(epKernel::IPFWriteInterface* out, epKernel::Entity* entity) override
    {
        auto* d = dynamic_cast<VectorFillDescription*>(entity);
        if (const auto* t = dynamic_cast<const epKernel::ValueType*>(m_type); t && out && d)
            t->writeData(out, &FillDescriptionAccess::get(*d));
    }
    void readData(epKernel::IPFReadInterface* in, epKernel::Entity* entity) override
    {
        auto* d = dynamic_cast<VectorFillDescription*>(entity);
        const auto* t = dynamic_cast<const epKernel::ValueType*>(m_type);
        if (!t || !in || !d)
            return;
        // Reads into a temporary and stores it only if the stream is still good, so a failed read
        // leaves the entity's colour as it was.
        ilPixel pixel(ilTypeUndefined, 0);
        t->readData(in, &pixel);
        if (in->good())
            FillDescriptionAccess::set(*d, pixel);
    }
    using MemberDescBase::readData;
};

}  // namespace

bool VectorFillDescription::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<VectorFillDescription> creator;
    if (!epDC::dcRegisterEntityType(typeSlot<VectorFillDescription>(), "epIllustration::VectorFillDescription", addIn,
                                    "Entity", &creator))
        return false;
    epKernel::EntityType* t = typeSlot<VectorFillDescription>().get();
    // Version 1 is read-only: files holding it can still be loaded, but version 2 is the one
    // written. Both name the member m_color and end in the same setter, so the entity is the same
    // whichever version it came from.
    kr::Reference<epKernel::MemberDescHelper> r1 = epKernel::MemberDescHelper::registerEntitySchema(
        1, static_cast<epKernel::ESchemaVersion>(2), epKernel::eSchemaReadOnly, t, true);
    r1->addMember(new epKernel::PropRefMemberDesc<ilPixel, VectorFillDescription>(
        krString::CString("m_color"), "ILPixel", addIn, 0,
        [](VectorFillDescription& d, const ilPixel& p) { FillDescriptionAccess::set(d, p); },
        kFillStored | epKernel::kMemberObsolete));
    kr::Reference<epKernel::MemberDescHelper> r2 = epKernel::MemberDescHelper::registerEntitySchema(
        2, static_cast<epKernel::ESchemaVersion>(4), epKernel::eSchemaWritten, t, true);
    r2->addMember(new FillColourMember());
    return true;
}

const epKernel::EntityType& VectorFillDescription::type()
{
    return typeOr<VectorFillDescription>(*Entity::type());
}
const epKernel::EntityType& VectorFillDescription::getType() const { return type(); }

VectorFillDescription* VectorFillDescription::getAsVectorFillDescription(epKernel::Entity* entity)
{
    return dynamic_cast<VectorFillDescription*>(entity);
}

kr::Reference<VectorFillDescription> VectorFillDescription::create(epKernel::Group* group, int flags)
{
    return createNamed<VectorFillDescription>(group, flags, "VectorFillDescription");
}

kr::Reference<epKernel::Entity> VectorFillDescription::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

kr::Reference<epKernel::Entity> VectorFillDescription::clone(epKernel::CloneContext& context)
{
    return cloneOf<VectorFillDescription>(context);
}

void VectorFillDescription::deepCopy(epKernel::CloneContext& context)
{
    // The base part is copied first, then the colour. A source of another class leaves the colour
    // as constructed.
    Entity::deepCopy(context);
    if (auto* source = dynamic_cast<VectorFillDescription*>(context.getSource()))
        setColor(source->m_color);
}

void VectorFillDescription::setColor(const ilPixel& pixel)
{
    // Setting the colour already held returns before the transaction calls, so it records no
    // change.
    if (pixel == m_color)
        return;
    // Keep this order for any change of m_color: transact before the write, txnModify after it.
    transact(1);
    m_color = pixel;
    txnModify();
}

VectorFillDescription::VectorFillDescription() : m_color(defaultFillColour()) {}
// An entity being loaded starts with an undefined pixel of no channels, not the default blue; the
// schema member supplies the colour afterwards.
VectorFillDescription::VectorFillDescription(epKernel::IPFContext& context)
    : Entity(context), m_color(ilTypeUndefined, 0)
{
}
VectorFillDescription::~VectorFillDescription() = default;

// ---- curve loop -------------------------------------------------------------------------

const krString::ConstantCString& NurbsCurveLoop::s_roleLoopCrv()
{
    // Marks the edges that lead to the loop's curves. Inserting, counting, finding and removing
    // all go by this name, so predecessors under other roles are left alone.
    static const krString::ConstantCString s = krString::intern("nclCrv");
    return s;
}

bool NurbsCurveLoop::registerType(epKernel::AddIn* addIn)
{
    static epKernel::Creator<NurbsCurveLoop> creator;
    if (!epDC::dcRegisterEntityType(typeSlot<NurbsCurveLoop>(), "epIllustration::NurbsCurveLoop", addIn, "Entity",
                                    &creator))
        return false;
    epKernel::MemberDescHelper::registerEntitySchema(1, static_cast<epKernel::ESchemaVersion>(2),
                                                     epKernel::eSchemaWritten, typeSlot<NurbsCurveLoop>().get(), true);
    return true;
}

const epKernel::EntityType& NurbsCurveLoop::type() { return typeOr<NurbsCurveLoop>(*Entity::type()); }
const epKernel::EntityType& NurbsCurveLoop::getType() const { return type(); }

NurbsCurveLoop* NurbsCurveLoop::getAsNurbsCurveLoop(epKernel::Entity* entity)
{
    return dynamic_cast<NurbsCurveLoop*>(entity);
}

kr::Reference<NurbsCurveLoop> NurbsCurveLoop::create(epKernel::Group* group, int flags)
{
    return createNamed<NurbsCurveLoop>(group, flags, "NurbsCurveLoop");
}

kr::Reference<epKernel::Entity> NurbsCurveLoop::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

kr::Reference<epKernel::Entity> NurbsCurveLoop::clone(epKernel::CloneContext& context)
{
    return cloneOf<NurbsCurveLoop>(context);
}

// Null while the loop is not a member of a DCGroup. Then insertCurve returns false, getNumCurves 0
// and getCurve null, and isValid fails.
epDC::DCGroup* NurbsCurveLoop::graph() const { return epDC::DCGroup::getAsDCGroup(getMembership()); }

bool NurbsCurveLoop::insertCurve(epCommonModel::NurbsCurve* curve)
{
    epDC::DCGroup* g = graph();
    if (!g || !curve)
        return false;
    // The new index is one past the highest in use: an empty loop gives -1 + 1 = 0, and indices 0,
    // 1, 2 give 3. Counting the edges instead would reuse an index after a gap: with 0 and 2 left,
    // the count is 2 but the highest plus one is 3.
    int last = -1;
    const epDC::DCEdge *begin = nullptr, *end = nullptr;
    g->getPredecessorIterators(this, begin, end);
    for (const epDC::DCEdge* e = begin; e && e != end; ++e)
        if (e->first.getName() == s_roleLoopCrv())
            last = std::max(last, e->first.getIndex());
    const epDC::Role role(s_roleLoopCrv(), last + 1, true);
    epDC::DCGroup::createDependency(role, this, role, curve);
    return true;
}

void NurbsCurveLoop::removeAllCurves()
{
    if (epDC::DCGroup* g = graph())
        g->clearAllPredecessorsByRoleName(this, s_roleLoopCrv());
}

int NurbsCurveLoop::getNumCurves() const
{
    epDC::DCGroup* g = graph();
    if (!g)
        return 0;
    int n = 0;
    const epDC::DCEdge *begin = nullptr, *end = nullptr;
    g->getPredecessorIterators(this, begin, end);
    for (const epDC::DCEdge* e = begin; e && e != end; ++e)
        if (e->first.getName() == s_roleLoopCrv())
            ++n;
    return n;
}

// Matches the index stored in the role, not the position among the edges, since other predecessors
// may lie between. The curve is looked up by key in the loop's own group; null means no edge has
// this index or the lookup gave no NurbsCurve.
epCommonModel::NurbsCurve* NurbsCurveLoop::getCurve(int index) const
{
    epDC::DCGroup* g = graph();
    if (!g)
        return nullptr;
    const epDC::DCEdge *begin = nullptr, *end = nullptr;
    g->getPredecessorIterators(this, begin, end);
    for (const epDC::DCEdge* e = begin; e && e != end; ++e)
        if (e->first.getName() == s_roleLoopCrv() && e->first.getIndex() == index)
            return epCommonModel::NurbsCurve::getAsNurbsCurve(g->getEntity(epKernel::EntityKey(e->second)));
    return nullptr;
}

namespace {

// Evaluates the curve at both limits of its domain. If the start fails, the end is not evaluated,
// so use the points only when this returns true.
bool curveEnds(epCommonModel::NurbsCurve* c, krLinear::Point& start, krLinear::Point& end)
{
    epCommonModel::ParametricDomain domain;
    c->getDomain(domain);
    return c->evalPoint(domain.min(), start) && c->evalPoint(domain.max(), end);
}

}  // namespace

// Walks the curves in index order and requires each to start where the one before ended, and the
// last to end where the first started. Direction counts: with tolerance 0.01, (0,0) to (1,0)
// followed by (1,0.005) to (0,0) is valid, but with the second curve reversed the first gap is 1
// and the test fails. Each gap is tested on its own; gaps are not summed. An empty loop or a
// missing index is invalid.
bool NurbsCurveLoop::isValid(double tolerance) const
{
    const int n = getNumCurves();
    epCommonModel::NurbsCurve* first = n > 0 ? getCurve(0) : nullptr;
    if (!first)
        return false;
    krLinear::Point loopStart, current;
    if (!curveEnds(first, loopStart, current))
        return false;
    for (int i = 1; i < n; ++i) {
        epCommonModel::NurbsCurve* c = getCurve(i);
        krLinear::Point start, end;
        if (!c || !curveEnds(c, start, end))
            return false;
        if (krLinear::distance(start, current) > tolerance)
            return false;
        current = end;
    }
    // With a single curve the walk above is skipped, so this alone decides whether that curve
    // closes on itself.
    return krLinear::distance(loopStart, current) <= tolerance;
}

NurbsCurveLoop::NurbsCurveLoop() = default;
NurbsCurveLoop::NurbsCurveLoop(epKernel::IPFContext& context) : Entity(context) {}
NurbsCurveLoop::~NurbsCurveLoop() = default;

}  // namespace epIllustration
