/*
 * Places groups by a matrix and keeps the members of a group in the order they were added. One
 * instance kind hands out the matrix it was given. The other works its matrix out from axis
 * entities: it listens to their signals, marks itself stale on a change and recomputes when
 * applyTransform asks. Each class has a transaction state that copies its fields and later swaps
 * them with the object's, so the setters call transact before they write a field. The group's
 * order follows the adding and removing hooks of its base class.
 */
#include "AddIns/CommonModel/Core/Instances.h"

#include <utility>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "Base/Linear/Line.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/GroupType.h"
#include "Kernel/DataModel/Transformation.h"
#include "Kernel/KernelVisitors.h"

namespace epCommonModel {

// Lets the schema code reach private fields, by offset for plain values and by functions for axis
// references. The two axis setters go through the class's own setters, so an axis that arrives
// through the schema is listened to just like one set by a caller.
struct InstanceAccess {
    static int64_t affineMatOffset() { return CM_MEMBER_OFFSET(AffineTransformInstance, m_mat); }
    static int64_t axisMatOffset() { return CM_MEMBER_OFFSET(Axis3dTransformInstance, m_mat); }
    static int64_t targetIdOffset() { return CM_MEMBER_OFFSET(Axis3dTransformInstance, m_targetId); }
    static Axis3d* origin(const Axis3dTransformInstance& i) { return i.m_origin.get(); }
    static Axis3d* symAxis(const Axis3dTransformInstance& i) { return i.m_symAxis.get(); }
    static void setOrigin(Axis3dTransformInstance& i, Axis3d* a) { i.setOriginAxis(a); }
    static void setSymAxis(Axis3dTransformInstance& i, Axis3d* a) { i.setSymmetryAxis(a); }
};

namespace {

// Instance and group types with the kernel's summary creator.
template <class C, class TypeMaker>
bool registerKindOfType(epKernel::AddIn* addIn, CMType which, TypeMaker make)
{
    // The type is handed this object's address, so it must outlive the call. Being static in a
    // template, there is one per entity class.
    static epKernel::SummaryCreator<C> creator;
    // The reference that make returns lives until this statement ends, so made has its own count
    // before the temporary drops the first.
    kr::Reference<epKernel::EntityType> made(
        make(names::typeName(which).asChar(), addIn, names::parentTypeName(which).asChar(), &creator).get());
    const bool registered = epKernel::TypeRegistry::get()->registerType(kr::Reference<epKernel::Type>(made.get()));
    kr::Reference<epKernel::EntityType>& slot = cmTypeSlot<C>();
    // A refused name keeps the type that already fills the slot. If the slot is still empty, the
    // new type goes in although the function returns false, so the slot is filled after either
    // outcome.
    if (!registered && !slot.isNull())
        return false;
    slot = made;
    return registered;
}

template <class C>
kr::Reference<epKernel::Entity> cloneInstance(C& source, epKernel::CloneContext& context)
{
    // The context may name no owner, and then nothing is checked. An owner that does not allow the
    // type makes the clone come back null, before anything is created.
    epKernel::Group* owner = epDC::dcCloneOwner(context);
    if (owner && !owner->isAllowed(C::type()))
        return kr::Reference<epKernel::Entity>();
    // Starts from a default object; deepCopy then takes the data from the context's source, not
    // from the parameter. Transactions are switched on after the copy and the creation notice
    // comes last, so whoever hears it finds the fields filled.
    kr::Reference<C> made(new C());
    made->deepCopy(context);
    made->setTransactable(true);
    made->notifyEntityCreated();
    (void)source;
    return kr::Reference<epKernel::Entity>(made.get());
}

// The instance's matrix is the left factor and the parent's the right one. Matrix products do not
// commute, so swapping them would change the placement as soon as a rotation is involved. Without
// a parent the matrix is used alone, and a null out makes the call do nothing.
void place(const krLinear::AffineMatrix& m, const epKernel::Transformation* parent, epKernel::Transformation* out)
{
    if (!out)
        return;
    if (parent)
        out->setTransform(m * parent->getTransform());
    else
        out->setTransform(m);
}

}  // namespace

// ---- AffineTransformInstance ------------------------------------------------------------

class AffineTransformInstance::AffineTransformInstanceTxnState
    : public CMTxnState<AffineTransformInstance::AffineTransformInstanceTxnState, AffineTransformInstance,
                        epKernel::Instance::InstanceTxnState> {
public:
    void take(const AffineTransformInstance& i) { m_mat = i.m_mat; }
    // After the swap the state holds what the instance had, so swapping a second time brings the
    // first values back.
    void swapWith(AffineTransformInstance& i) { std::swap(m_mat, i.m_mat); }

private:
    krLinear::AffineMatrix m_mat{1.0};
};

AffineTransformInstance::AffineTransformInstance() : m_mat(1.0)
{
    // Both constructors install the creator, so that an instance read from a file gets a state
    // that carries m_mat, just like one made in memory.
    defineTxnStateCreator(&AffineTransformInstanceTxnState::create);
}

AffineTransformInstance::AffineTransformInstance(epKernel::IPFContext& context) : Instance(context), m_mat(1.0)
{
    defineTxnStateCreator(&AffineTransformInstanceTxnState::create);
}

AffineTransformInstance::~AffineTransformInstance() = default;

bool AffineTransformInstance::registerType(epKernel::AddIn* addIn)
{
    if (!registerKindOfType<AffineTransformInstance>(
            addIn, CMType::AffineTransformInstance,
            [](const char* n, epKernel::AddIn* a, const char* b, epKernel::ICreator* c) {
                return epKernel::InstanceType::create(n, a, b, c);
            }))
        return false;
    cmSchema<AffineTransformInstance>(1, 2, true)
        ->addExplicitMemDesc("m_mat", "LAffineMatrix", InstanceAccess::affineMatOffset(), -1, kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(AffineTransformInstance, *Instance::type())
CM_DEFINE_CREATE_ENTITY(AffineTransformInstance)

kr::Reference<AffineTransformInstance> AffineTransformInstance::create(epKernel::Group* group, int flags)
{
    return cmCreate<AffineTransformInstance>(group, flags);
}

kr::Reference<epKernel::Entity> AffineTransformInstance::clone(epKernel::CloneContext& context)
{
    return cloneInstance(*this, context);
}

void AffineTransformInstance::deepCopy(epKernel::CloneContext& context)
{
    Instance::deepCopy(context);
    // A source of another type leaves the matrix as the constructor set it.
    if (auto* source = dynamic_cast<AffineTransformInstance*>(context.getSource()))
        m_mat = source->m_mat;
}

void AffineTransformInstance::setMatrix(const krLinear::AffineMatrix& m)
{
    // The state copies the field as it stands, so transact has to come before the assignment. An
    // equal matrix opens no record, yet the notice below still goes out.
    if (m != m_mat)
        transact(1);
    m_mat = m;
    modified(eTransform);
}

void AffineTransformInstance::applyTransform(const epKernel::Transformation* parent,
                                             epKernel::Transformation* out) const
{
    place(m_mat, parent, out);
}

// ---- Axis3dTransformInstance ------------------------------------------------------------

class Axis3dTransformInstance::Axis3dTransformInstanceTxnState
    : public CMTxnState<Axis3dTransformInstance::Axis3dTransformInstanceTxnState, Axis3dTransformInstance,
                        epKernel::Instance::InstanceTxnState> {
public:
    // The origin and symmetry axes are held by counted references, which keeps them alive as long
    // as the state. The target is held weakly here too, with its identifier beside it.
    void take(const Axis3dTransformInstance& i)
    {
        m_origin = i.m_origin;
        m_mat = i.m_mat;
        m_symAxis = i.m_symAxis;
        m_target = i.m_target.get();
        m_targetId = i.m_targetId;
    }
    // The axes are exchanged through the setters so that the signal connections move along with
    // the references. The local copies keep the old origin and symmetry axis alive while the
    // setters replace them.
    void swapWith(Axis3dTransformInstance& i)
    {
        kr::Reference<Axis3d> origin = i.m_origin;
        i.setOriginAxis(m_origin.get());
        m_origin = origin;
        std::swap(m_mat, i.m_mat);
        kr::Reference<Axis3d> sym = i.m_symAxis;
        i.setSymmetryAxis(m_symAxis.get());
        m_symAxis = sym;
        // Both target values are read first because either branch below overwrites them.
        Axis3d* target = i.m_target.get();
        const uint64_t targetId = i.m_targetId;
        // A state may hold an identifier whose axis was not found yet. With a null m_target and
        // m_targetId 42, setTargetAxis(nullptr) could not carry the 42 over, so the fields are
        // written directly and getTargetAxis can still look the axis up later.
        if (m_target.get())
            i.setTargetAxis(m_target.get());
        else {
            i.stopListening(i.m_target.get());
            i.m_target = nullptr;
            i.m_targetId = m_targetId;
        }
        m_target = target;
        m_targetId = targetId;
    }

private:
    kr::Reference<Axis3d> m_origin;
    krLinear::AffineMatrix m_mat{1.0};
    kr::Reference<Axis3d> m_symAxis;
    epSupport::WeakReference<Axis3d> m_target;
    uint64_t m_targetId = 0;
};

Axis3dTransformInstance::Axis3dTransformInstance() : m_mat(1.0)
{
    defineTxnStateCreator(&Axis3dTransformInstanceTxnState::create);
}

Axis3dTransformInstance::Axis3dTransformInstance(epKernel::IPFContext& context) : Instance(context), m_mat(1.0)
{
    defineTxnStateCreator(&Axis3dTransformInstanceTxnState::create);
}

// Disconnects before it lets go of the references: releasing one may destroy the axis, and no
// signal may keep a pointer to an instance that is gone. Axes that are null are skipped by
// stopListening.
Axis3dTransformInstance::~Axis3dTransformInstance()
{
    stopListening(m_target.get());
    stopListening(m_symAxis.get());
    stopListening(m_origin.get());
    m_symAxis = kr::Reference<Axis3d>();
    m_origin = kr::Reference<Axis3d>();
}

bool Axis3dTransformInstance::registerType(epKernel::AddIn* addIn)
{
    if (!registerKindOfType<Axis3dTransformInstance>(
            addIn, CMType::Axis3dTransformInstance,
            [](const char* n, epKernel::AddIn* a, const char* b, epKernel::ICreator* c) {
                return epKernel::InstanceType::create(n, a, b, c);
            }))
        return false;
    kr::Reference<epKernel::MemberDescHelper> schema = cmSchema<Axis3dTransformInstance>(1, 2, true);
    schema->addExplicitMemDesc("m_mat", "LAffineMatrix", InstanceAccess::axisMatOffset(), -1, kCMStoredFlags);
    // Of the target only the identifier is described here. The pointer is found again from it by
    // getTargetAxis.
    schema->addExplicitMemDesc("m_targetId", "Int64", InstanceAccess::targetIdOffset(), -1, kCMStoredFlags);
    const epKernel::Type* axisType = &Axis3d::type();
    schema->addMember(new CMEntityRefMemberDesc<Axis3dTransformInstance, Axis3d>(
        "m_origin", axisType, &InstanceAccess::origin, &InstanceAccess::setOrigin, kCMStoredFlags));
    schema->addMember(new CMEntityRefMemberDesc<Axis3dTransformInstance, Axis3d>(
        "m_symAxis", axisType, &InstanceAccess::symAxis, &InstanceAccess::setSymAxis, kCMStoredFlags));
    return true;
}

CM_DEFINE_TYPE(Axis3dTransformInstance, *Instance::type())
CM_DEFINE_CREATE_ENTITY(Axis3dTransformInstance)

kr::Reference<Axis3dTransformInstance> Axis3dTransformInstance::create(epKernel::Group* group, int flags)
{
    return cmCreate<Axis3dTransformInstance>(group, flags);
}

kr::Reference<epKernel::Entity> Axis3dTransformInstance::clone(epKernel::CloneContext& context)
{
    return cloneInstance(*this, context);
}

void Axis3dTransformInstance::deepCopy(epKernel::CloneContext& context)
{
    Instance::deepCopy(context);
    auto* source = dynamic_cast<Axis3dTransformInstance*>(context.getSource());
    if (!source)
        return;
    // With a previous context, each axis reference is reported under the source axis's identifier
    // together with the address of the field to fill. Without one, the copy's origin and symmetry
    // axis are not set here.
    if (epKernel::CloneContext* previous = context.getPreviousContext()) {
        // The copies of the axes are filled in once they exist; the
        // references are set through the setters then by the reader.
        if (source->m_origin.get())
            previous->addEntityRefUsage(source->m_origin->getId(),
                                        reinterpret_cast<kr::Reference<epKernel::Entity>*>(&m_origin));
        if (source->m_symAxis.get())
            previous->addEntityRefUsage(source->m_symAxis->getId(),
                                        reinterpret_cast<kr::Reference<epKernel::Entity>*>(&m_symAxis));
    }
    // The target pointer is not copied, so a new copy looks its target up from the identifier on
    // first use. The stale mark travels with the matrix, so a copy of an outdated placement is
    // recomputed as well.
    m_targetId = source->m_targetId;
    m_mat = source->m_mat;
    m_stale = source->m_stale;
}

// Lets go of the axes while the base part is still intact, disconnecting each before its reference
// is cleared, as the destructor does.
void Axis3dTransformInstance::txnDestroy()
{
    stopListening(m_origin.get());
    stopListening(m_symAxis.get());
    stopListening(m_target.get());
    m_origin = kr::Reference<Axis3d>();
    m_symAxis = kr::Reference<Axis3d>();
    m_target = nullptr;
    Instance::txnDestroy();
}

// Passes the address of the stored target identifier, so the visitor reaches it along with the
// identifiers the base class reports.
void Axis3dTransformInstance::handleEntityId(epKernel::TransactedObjectVisitor& visitor)
{
    visitor.apply(static_cast<const void*>(&m_targetId));
    Instance::handleEntityId(visitor);
}

Axis3d* Axis3dTransformInstance::getOriginAxis() const
{
    return m_origin.get();
}

Axis3d* Axis3dTransformInstance::getSymmetryAxis() const
{
    return m_symAxis.get();
}

// Identifier 0 means no target. A lookup that fails is not remembered: without a group, or while
// the entity is absent, the result is null and the next call tries again. No transaction is
// opened, since only the pointer belonging to an unchanged identifier is filled in.
Axis3d* Axis3dTransformInstance::getTargetAxis()
{
    if (!m_target.get() && m_targetId != 0) {
        if (epKernel::Group* g = getGroup()) {
            // Any entity may carry the identifier; only an axis is one.
            if (auto* axis = dynamic_cast<Axis3d*>(g->getEntity(epKernel::EntityKey(m_targetId)))) {
                m_target = axis;
                listen(axis);
            }
        }
    }
    return m_target.get();
}

void Axis3dTransformInstance::listen(Axis3d* axis)
{
    if (axis)
        axis->getSignal().connect(this, &Axis3dTransformInstance::entityModified);
}

// The disconnect names just the listener, not the role the axis plays. An axis that serves in two
// roles has one connection for both, which is why the setters look at the other roles before
// calling this.
void Axis3dTransformInstance::stopListening(Axis3d* axis)
{
    if (axis)
        axis->getSignal().disconnect(this);
}

void Axis3dTransformInstance::setOriginAxis(Axis3d* axis)
{
    if (axis == m_origin.get())
        return;
    transact(1);
    // If axis A is both origin and symmetry axis, replacing the origin by B must leave A
    // connected, or its later changes as symmetry axis would go unheard.
    if (m_origin.get() != m_symAxis.get() && m_origin.get() != m_target.get())
        stopListening(m_origin.get());
    m_origin = kr::Reference<Axis3d>(axis);
    // Connects only an axis that no other role has connected already, so that one change is not
    // heard twice.
    if (axis && axis != m_symAxis.get() && axis != m_target.get())
        listen(axis);
}

void Axis3dTransformInstance::setTargetAxis(Axis3d* axis)
{
    // Asks getTargetAxis rather than m_target, so that passing the axis which the stored
    // identifier already names counts as no change.
    Axis3d* current = getTargetAxis();
    if (axis == current)
        return;
    transact(1);
    if (current != m_origin.get() && current != m_symAxis.get())
        stopListening(current);
    // Both fields are cleared first, so a null axis leaves identifier 0 and no later lookup brings
    // the old target back.
    m_targetId = 0;
    m_target = nullptr;
    if (axis) {
        m_targetId = axis->getId();
        m_target = axis;
        if (axis != m_origin.get() && axis != m_symAxis.get())
            listen(axis);
    }
}

void Axis3dTransformInstance::setSymmetryAxis(Axis3d* axis)
{
    if (axis == m_symAxis.get())
        return;
    if (m_symAxis.get() != m_origin.get() && m_symAxis.get() != m_target.get())
        stopListening(m_symAxis.get());
    transact(1);
    m_symAxis = kr::Reference<Axis3d>(axis);
    if (axis) {
        if (axis != m_origin.get() && axis != m_target.get())
            listen(axis);
        // Marked before the notice, so a listener that asks for the placement while handling it
        // gets a recomputed one.
        m_stale = true;
        modified(eTransform);
    }
}

// Translates a change of an axis into one of the placement: a moved axis, a new value or a changed
// child value is announced as a transform. Whatever the kind, the stale mark makes the next update
// recompute.
void Axis3dTransformInstance::entityModified(epKernel::EntityModification& m)
{
    const EModificationType kind = m.getType();
    if (kind == eTransform || kind == eValue || kind == eChildValue)
        modified(eTransform);
    else if (kind == eShape)
        // The kernel's re-send would wrap it as a child value; listeners
        // of the placement must hear a shape change as one.
        modified(eShape);
    else
        resend(m);
    m_stale = true;
}

void Axis3dTransformInstance::update()
{
    if (!m_stale)
        return;
    // An axis that is missing counts as the identity frame. Without a target, for example, the
    // result is just the origin's frame.
    krLinear::AffineMatrix O(1.0), T(1.0);
    if (m_origin.get())
        m_origin->getFrame(O);
    if (Axis3d* target = getTargetAxis())
        target->getFrame(T);
    // Expresses the origin's frame relative to the target's. If the origin is shifted by 5 along x
    // and the target by 2, the result is a shift by 3.
    const krLinear::AffineMatrix M = T.inverse() * O;
    if (M != m_mat)
        transact(1);
    m_mat = M;
    if (m_symAxis.get()) {
        // The symmetry axis gives the mirror plane through its point o with z as the normal; x and
        // y are filled only because getFrame returns them too. The mirror is the right factor, and
        // m_mat keeps the combined result.
        krLinear::Point o;
        krLinear::Normal x, y, z;
        m_symAxis->getFrame(o, x, y, z);
        krLinear::AffineMatrix R(1.0);
        R.mirror(krLinear::Plane(o, z));
        m_mat = m_mat * R;
    }
    m_stale = false;
}

void Axis3dTransformInstance::applyTransform(const epKernel::Transformation* parent,
                                             epKernel::Transformation* out) const
{
    // The placement is computed when asked, after the axes moved.
    const_cast<Axis3dTransformInstance*>(this)->update();
    place(m_mat, parent, out);
}

// ---- OrderedGroup -----------------------------------------------------------------------

class OrderedGroup::OrderedGroupTxnState
    : public CMTxnState<OrderedGroup::OrderedGroupTxnState, OrderedGroup, epKernel::Group::GroupTxnState> {
public:
    void take(const OrderedGroup& g) { m_ordered = g.m_ordered; }
    void swapWith(OrderedGroup& g) { std::swap(m_ordered, g.m_ordered); }

private:
    // Plain pointers without a count: the state remembers an order and does not keep the entities
    // alive.
    kr::vector<epKernel::Entity*> m_ordered;
};

OrderedGroup::OrderedGroup()
{
    defineTxnStateCreator(&OrderedGroupTxnState::create);
}

OrderedGroup::OrderedGroup(epKernel::IPFContext& context) : Group(context)
{
    defineTxnStateCreator(&OrderedGroupTxnState::create);
}

OrderedGroup::~OrderedGroup() = default;

bool OrderedGroup::registerType(epKernel::AddIn* addIn)
{
    if (!registerKindOfType<OrderedGroup>(addIn, CMType::OrderedGroup,
                                          [](const char* n, epKernel::AddIn* a, const char* b, epKernel::ICreator* c) {
                                              return epKernel::GroupType::create(n, a, b, c);
                                          }))
        return false;
    cmSchema<OrderedGroup>(1, 2, true);
    return true;
}

CM_DEFINE_TYPE(OrderedGroup, *epKernel::Group::type())

kr::Reference<OrderedGroup> OrderedGroup::create(epKernel::Document* document, int flags)
{
    // The document may be null; the group is then made without belonging to one. A document that
    // does not allow the type yields null before anything is created.
    if (document && !document->isAllowed(type()))
        return kr::Reference<OrderedGroup>();
    kr::Reference<OrderedGroup> made(new OrderedGroup());
    if (document)
        document->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    // Bit 2 of the flags decides whether changes are recorded: 6 & 2 is 2, so yes, while 4 & 2 is
    // 0, so no.
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    return made;
}

// Ignores the group it is given and passes no document, so the caller has to add the result where
// it belongs.
kr::Reference<epKernel::Entity> OrderedGroup::createEntity(epKernel::Group*, int flags)
{
    return kr::Reference<epKernel::Entity>(create(nullptr, flags).get());
}

// Replaces what out held instead of adding to it, and returns the new size.
int OrderedGroup::getAllEntities(kr::vector<epKernel::Entity*>& out) const
{
    out = m_ordered;
    return static_cast<int>(out.size());
}

epKernel::Entity* OrderedGroup::getEntity(int i) const
{
    return i >= 0 && i < m_ordered.size() ? m_ordered[i] : nullptr;
}

// Searches from the front, so the cost grows with the size of the group. Null is answered with -1
// without a search.
int OrderedGroup::findEntity(epKernel::Entity* e) const
{
    if (!e)
        return -1;
    for (int i = 0; i < m_ordered.size(); ++i)
        if (m_ordered[i] == e)
            return i;
    return -1;
}

// Appends without looking for a duplicate. The list has to follow each addition, since the count
// and the lookups of this class are answered from it alone.
void OrderedGroup::addingEntity(epKernel::Entity* e)
{
    transact(1);
    m_ordered.push_back(e);
}

void OrderedGroup::removingEntity(epKernel::Entity* e)
{
    // An entity that is not in the list opens no transaction.
    const int at = findEntity(e);
    if (at < 0)
        return;
    transact(1);
    // Erasing keeps the order of the rest: removing B from A, B, C leaves A, C, and C moves from
    // index 2 to 1.
    m_ordered.erase(m_ordered.begin() + at);
}

}  // namespace epCommonModel
