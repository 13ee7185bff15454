/*
 * Implements the small value entities, a vector and a real number, and an axis system built on a
 * point and two vectors. Vector3d and Real share one template for their undo state: it swaps the
 * saved value with the live one and announces the entity if the value differs. Axis3d holds
 * references to its operands and listens to their signals; a change in one drops the cached frame
 * and is passed on to the listeners of the axis. The connections must follow the references, so
 * code that replaces an operand disconnects first and connects again afterwards.
 */
#include "AddIns/CommonModel/Core/ValueEntities.h"

#include <cmath>
#include <utility>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "Base/Linear/Matrix.h"

namespace epCommonModel {

// Gives the file-local template and the schemas access to the private fields. The accessors return
// references, so the template can both read and swap the live value through them.
struct ValueEntityAccess {
    static int64_t vectorOffset() { return CM_MEMBER_OFFSET(Vector3d, m_vector); }
    static int64_t realOffset() { return CM_MEMBER_OFFSET(Real, m_value); }
    static krLinear::Vector& vector(Vector3d* v) { return v->m_vector; }
    static double& value(Real* r) { return r->m_value; }
    static void modify(epKernel::TransactedObject* o) { o->txnModify(); }
};

// The value of a one-value entity before the change; a restore that
// changes it re-announces the entity.
template <class C, class T, T& (*Field)(C*), bool (*Changed)(const T&, const T&)>
class CMValueTxnState : public CMTxnState<CMValueTxnState<C, T, Field, Changed>, C, ModelEntity::ModelEntityTxnState> {
public:
    // Field takes a non-const pointer because swapWith writes through it; here the value is only
    // read.
    void take(const C& c) { m_value = Field(const_cast<C*>(&c)); }
    void swapWith(C& c)
    {
        // A reference, so the swap below changes the entity itself and leaves its former value in
        // this state for the opposite step.
        T& live = Field(&c);
        const bool changed = Changed(live, m_value);
        std::swap(live, m_value);
        if (changed)
            ValueEntityAccess::modify(&c);
    }

private:
    T m_value{};
};

namespace {

bool cmVectorChanged(const krLinear::Vector& a, const krLinear::Vector& b)
{
    return a != b;
}

// Differences below a millionth are rounding of the stored text, not edits.
bool cmRealChanged(const double& a, const double& b)
{
    // A restore from 2.0 to 2.0000005 still swaps the value but is not announced, as the
    // difference is 0.0000005; one from 2.0 to 2.00001 is announced.
    return std::fabs(a - b) > 1e-6;
}

}  // namespace

// The accessor and the comparison are template arguments, so a further one-value entity needs just
// these two functions and a line like this.
class Vector3d::Vector3dTxnState
    : public CMValueTxnState<Vector3d, krLinear::Vector, &ValueEntityAccess::vector, &cmVectorChanged> {};
class Real::RealTxnState : public CMValueTxnState<Real, double, &ValueEntityAccess::value, &cmRealChanged> {};

// ---- Vector3d ---------------------------------------------------------------------------

Vector3d::Vector3d()
{
    defineTxnStateCreator(&Vector3dTxnState::create);
}

Vector3d::Vector3d(const krLinear::Vector& v) : m_vector(v)
{
    defineTxnStateCreator(&Vector3dTxnState::create);
}

Vector3d::Vector3d(epKernel::IPFContext& context) : ModelEntity(context)
{
    defineTxnStateCreator(&Vector3dTxnState::create);
}

Vector3d::~Vector3d() = default;

bool Vector3d::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<Vector3d, true>(addIn, CMType::Vector3d))
        return false;
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<Vector3d>(1, 1, false);
    // The schema name m_vect is tied to the field m_vector through the setter here and the offset
    // below, so renaming the field does not require changing the string.
    cmAddObsoleteMember<krLinear::Vector, Vector3d>(*r1, addIn, "m_vect", "LVector", &Vector3d::setVector);
    cmSchema<Vector3d>(2, 4, true)->addExplicitMemDesc("m_vect", "LVector", ValueEntityAccess::vectorOffset(), -1,
                                                      kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(Vector3d, ModelEntity::type())

kr::Reference<Vector3d> Vector3d::create(epKernel::Group* group, int flags)
{
    return cmCreate<Vector3d>(group, flags);
}

kr::Reference<Vector3d> Vector3d::create(const krLinear::Vector& v, epKernel::Group* group, int flags)
{
    return cmCreate<Vector3d>(group, flags, v);
}

CM_DEFINE_CREATE_ENTITY(Vector3d)

CM_DEFINE_CLONE(Vector3d)

void Vector3d::setVector(const krLinear::Vector& v)
{
    // A false result ends the edit here, without an announcement.
    if (!cmSetRecorded(*this, m_vector, v))
        return;
    modified(eValue);
}

// Called through ValueEntityAccess::modify after undo or redo has swapped the value, so it
// announces the change without recording it again.
void Vector3d::txnModify()
{
    ModelEntity::txnModify();
    if (canDoModification(true))
        modified(eValue);
}

void Vector3d::deepCopy(epKernel::CloneContext& context)
{
    ModelEntity::deepCopy(context);
    // Written straight to the field, since filling in a copy is not an edit to record or announce.
    if (auto* source = dynamic_cast<Vector3d*>(context.getSource()))
        m_vector = source->m_vector;
}

// ---- Real -------------------------------------------------------------------------------

Real::Real()
{
    defineTxnStateCreator(&RealTxnState::create);
}

Real::Real(double value) : m_value(value)
{
    defineTxnStateCreator(&RealTxnState::create);
}

Real::Real(epKernel::IPFContext& context) : ModelEntity(context)
{
    defineTxnStateCreator(&RealTxnState::create);
}

Real::~Real() = default;

bool Real::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<Real, true>(addIn, CMType::Real))
        return false;
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<Real>(1, 2, false);
    // Old revisions deliver the number through set, which takes it by const reference to fit this
    // call; the current schema uses the offset of m_value.
    cmAddObsoleteMember<double, Real>(*r1, addIn, "m_dbl", "Double", &Real::set);
    cmSchema<Real>(2, 4, true)->addExplicitMemDesc("m_dbl", "Double", ValueEntityAccess::realOffset(), -1,
                                                  kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(Real, ModelEntity::type())

kr::Reference<Real> Real::create(epKernel::Group* group, int flags)
{
    return cmCreate<Real>(group, flags);
}

kr::Reference<Real> Real::create(double value, epKernel::Group* group, int flags)
{
    return cmCreate<Real>(group, flags, value);
}

CM_DEFINE_CREATE_ENTITY(Real)

void Real::set(const double& value)
{
    if (!cmSetRecorded(*this, m_value, value))
        return;
    modified(eValue);
}

void Real::txnModify()
{
    ModelEntity::txnModify();
    if (canDoModification(true))
        modified(eValue);
}

}  // namespace epCommonModel

// ---- Axis3d -----------------------------------------------------------------------------

namespace epCommonModel {

// Saves which operands the axis refers to, not their values; the point and vectors save their own.
class Axis3d::Axis3dTxnState : public CMTxnState<Axis3d::Axis3dTxnState, Axis3d, ModelEntity::ModelEntityTxnState> {
public:
    void take(const Axis3d& a)
    {
        m_origin = a.m_origin;
        m_x = a.m_x;
        m_y = a.m_y;
    }
    void swapWith(Axis3d& a)
    {
        // Has to come before the swap: stopListening finds the signals through the current
        // operands, and after the swap it would look for the old connections on the wrong
        // entities.
        a.stopListening();
        std::swap(m_origin, a.m_origin);
        std::swap(m_x, a.m_x);
        std::swap(m_y, a.m_y);
        // The cached directions were computed from the operands just swapped out.
        a.m_frameValid = false;
        a.listen();
    }

private:
    // Held as references so that operands the axis no longer uses stay available for a restore.
    kr::Reference<epKernel::Entity> m_origin;
    kr::Reference<epKernel::Entity> m_x;
    kr::Reference<epKernel::Entity> m_y;
};

Axis3d::Axis3d()
{
    defineTxnStateCreator(&Axis3dTxnState::create);
}

Axis3d::Axis3d(Point3d* origin, Vector3d* x, Vector3d* y)
    : m_origin(static_cast<epKernel::Entity*>(origin)),
      m_x(static_cast<epKernel::Entity*>(x)),
      m_y(static_cast<epKernel::Entity*>(y))
{
    defineTxnStateCreator(&Axis3dTxnState::create);
    // Runs in the body, after the initializers have set the operands it connects to.
    listen();
}

// The operands are still empty here, so there is nothing to listen to; the _io_ setters fill them
// and connect.
Axis3d::Axis3d(epKernel::IPFContext& context) : ModelEntity(context)
{
    defineTxnStateCreator(&Axis3dTxnState::create);
}

Axis3d::~Axis3d()
{
    // Without this the operands would keep a connection to a destroyed axis and call into it on
    // their next change.
    stopListening();
}

bool Axis3d::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<Axis3d, true>(addIn, CMType::Axis3d))
        return false;
    kr::Reference<epKernel::MemberDescHelper> r1 = cmSchema<Axis3d>(1, 1, true);
    const epKernel::Type* pointType = epKernel::TypeRegistry::get()->getType(names::typeName(CMType::Point3d).asChar());
    const epKernel::Type* vectorType =
        epKernel::TypeRegistry::get()->getType(names::typeName(CMType::Vector3d).asChar());
    // Operands are references to other entities, so they are described by a getter and a setter
    // instead of by an offset as the plain values are.
    r1->addMember(new CMEntityRefMemberDesc<Axis3d, Point3d>(
        "m_origin", pointType, [](const Axis3d& a) { return a.getOrigin(); },
        [](Axis3d& a, Point3d* p) { a._io_setOrigin(p); }, kCMStoredFlags));
    r1->addMember(new CMEntityRefMemberDesc<Axis3d, Vector3d>(
        "m_x", vectorType, [](const Axis3d& a) { return a.getX(); }, [](Axis3d& a, Vector3d* v) { a._io_setX(v); },
        kCMStoredFlags));
    r1->addMember(new CMEntityRefMemberDesc<Axis3d, Vector3d>(
        "m_y", vectorType, [](const Axis3d& a) { return a.getY(); }, [](Axis3d& a, Vector3d* v) { a._io_setY(v); },
        kCMStoredFlags));
    return true;
}

CM_DEFINE_TYPE(Axis3d, ModelEntity::type())

kr::Reference<Axis3d> Axis3d::create(epKernel::Group* group, int flags)
{
    return cmCreate<Axis3d>(group, flags);
}

kr::Reference<Axis3d> Axis3d::create(Point3d* origin, Vector3d* x, Vector3d* y, epKernel::Group* group, int flags)
{
    return cmCreate<Axis3d>(group, flags, origin, x, y);
}

// Builds the operands first and then the axis on top of them. The caller's flags apply to the
// origin, while the two vectors and the axis are created with fixed flags.
kr::Reference<Axis3d> Axis3d::createDefault(epKernel::Group* group, int flags)
{
    kr::Reference<Point3d> origin = Point3d::create(krLinear::Point(0.0, 0.0, 0.0), group, flags);
    kr::Reference<Vector3d> x = Vector3d::create(krLinear::Vector(1.0, 0.0, 0.0), group, 6);
    kr::Reference<Vector3d> y = Vector3d::create(krLinear::Vector(0.0, 1.0, 0.0), group, 6);
    // If one operand could not be created, the result is a null reference; operands already made
    // are not removed here.
    if (origin.isNull() || x.isNull() || y.isNull())
        return kr::Reference<Axis3d>();
    origin->setUniqueName(krString::IString(u"AxisOrigin"));
    x->setUniqueName(krString::IString(u"X axis"));
    y->setUniqueName(krString::IString(u"Y axis"));
    origin->setVisible(false);
    return create(origin.get(), x.get(), y.get(), group, 6);
}

CM_DEFINE_CREATE_ENTITY(Axis3d)

CM_DEFINE_CLONE(Axis3d)

void Axis3d::txnDestroy()
{
    // Must precede the resets, because the signals to disconnect from are reached through the
    // operands.
    stopListening();
    m_origin = kr::Reference<epKernel::Entity>();
    m_x = kr::Reference<epKernel::Entity>();
    m_y = kr::Reference<epKernel::Entity>();
    ModelEntity::txnDestroy();
}

Point3d* Axis3d::getOrigin() const
{
    // Null when the slot is empty or holds an entity of another type, so callers have to check.
    return dynamic_cast<Point3d*>(m_origin.get());
}

Vector3d* Axis3d::getX() const
{
    return dynamic_cast<Vector3d*>(m_x.get());
}

Vector3d* Axis3d::getY() const
{
    return dynamic_cast<Vector3d*>(m_y.get());
}

void Axis3d::getFrame(krLinear::Point& origin, krLinear::Normal& x, krLinear::Normal& y, krLinear::Normal& z)
{
    // A copy's operands are filled in after its deep copy.
    listen();
    // The directions are computed once and reused until an operand reports a change or is
    // replaced.
    if (!m_frameValid) {
        const Vector3d* xo = getX();
        const Vector3d* yo = getY();
        // A missing vector falls back to the x or y unit vector, so an axis without operands
        // yields the standard frame.
        const krLinear::Vector xv = xo ? xo->evalVector() : krLinear::Vector(1.0, 0.0, 0.0);
        const krLinear::Vector yv = yo ? yo->evalVector() : krLinear::Vector(0.0, 1.0, 0.0);
        // Keeps x, takes z perpendicular to both inputs, and rebuilds y from z and x, so a skewed
        // y is straightened. For x = (1, 0, 0) and y = (1, 1, 0), z is (0, 0, 1) and y becomes (0,
        // 1, 0).
        const krLinear::Vector zv = krLinear::cross(xv, yv);
        m_frameX = xv;
        m_frameY = krLinear::cross(zv, xv);
        m_frameZ = zv;
        m_frameValid = true;
    }
    // The origin is read afresh on each call and is not covered by m_frameValid.
    const Point3d* o = getOrigin();
    origin = o ? o->evalPoint() : krLinear::Point(0.0, 0.0, 0.0);
    x = m_frameX;
    y = m_frameY;
    z = m_frameZ;
}

void Axis3d::getFrame(krLinear::AffineMatrix& frame)
{
    krLinear::Point origin;
    krLinear::Normal x, y, z;
    getFrame(origin, x, y, z);
    frame.setFrame(origin, krLinear::Vector(x), krLinear::Vector(y), krLinear::Vector(z));
}

void Axis3d::_io_setOrigin(Point3d* origin)
{
    // Fills an empty slot and ignores the call otherwise, so an operand already in place is never
    // replaced. The same holds for the two setters below.
    if (!m_origin.isNull())
        return;
    // Disconnects while the old operand set is still in place; listen then connects the complete
    // new set.
    stopListening();
    m_origin = kr::Reference<epKernel::Entity>(static_cast<epKernel::Entity*>(origin));
    listen();
}

void Axis3d::_io_setX(Vector3d* x)
{
    if (!m_x.isNull())
        return;
    stopListening();
    m_x = kr::Reference<epKernel::Entity>(static_cast<epKernel::Entity*>(x));
    listen();
}

void Axis3d::_io_setY(Vector3d* y)
{
    if (!m_y.isNull())
        return;
    stopListening();
    m_y = kr::Reference<epKernel::Entity>(static_cast<epKernel::Entity*>(y));
    listen();
}

void Axis3d::entityModified(epKernel::EntityModification& modification)
{
    // Cleared before the change is passed on, so a listener that asks for the frame in response
    // gets a newly computed one.
    m_frameValid = false;
    resend(modification);
}

// Safe to call repeatedly: an operand that already has a connection is skipped, so it does not
// notify the axis twice. getFrame relies on this to connect operands that arrived late.
void Axis3d::listen()
{
    epKernel::Entity* operands[3] = {m_origin.get(), m_x.get(), m_y.get()};
    for (int i = 0; i < 3; ++i)
        if (operands[i] && !m_listening[i])
            m_listening[i] = operands[i]->getSignal().connect(this, &Axis3d::entityModified);
}

void Axis3d::stopListening()
{
    // The order must match the one in listen, since a connection is paired with its operand by
    // index.
    epKernel::Entity* operands[3] = {m_origin.get(), m_x.get(), m_y.get()};
    for (int i = 0; i < 3; ++i) {
        if (operands[i] && m_listening[i])
            operands[i]->getSignal().disconnect(m_listening[i]);
        // Cleared even if the operand is gone, so a later listen can connect whatever fills the
        // slot.
        m_listening[i] = nullptr;
    }
}

void Axis3d::deepCopy(epKernel::CloneContext& context)
{
    ModelEntity::deepCopy(context);
    auto* source = dynamic_cast<Axis3d*>(context.getSource());
    if (!source)
        return;
    // The copy ends up on the copies of the operands.
    if (epKernel::CloneContext* previous = context.getPreviousContext()) {
        // Source and target slots are paired by index. The address of the copy's slot is handed
        // over with the id of the source operand, so the slot can be filled later; an empty source
        // slot is skipped and stays empty in the copy.
        const kr::Reference<epKernel::Entity>* from[3] = {&source->m_origin, &source->m_x, &source->m_y};
        kr::Reference<epKernel::Entity>* to[3] = {&m_origin, &m_x, &m_y};
        for (int i = 0; i < 3; ++i)
            if (!from[i]->isNull())
                previous->addEntityRefUsage((*from[i])->getId(), to[i]);
    }
    m_frameX = source->m_frameX;
    m_frameY = source->m_frameY;
    m_frameZ = source->m_frameZ;
    m_frameValid = source->m_frameValid;
}

}  // namespace epCommonModel
