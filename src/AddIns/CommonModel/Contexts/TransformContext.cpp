/*
 * Holds a local frame and a set of geometries sorted by address, and turns a translation, rotation
 * or scaling given in that frame into one world matrix applied to the whole set. The public
 * transform calls record the state, run a virtual hook that subclasses can replace, and emit the
 * change signal if the hook succeeds. Undo and redo go through the nested state class, which
 * copies the frame and the set and later swaps them back. The mode and the constraint are not part
 * of that saved state.
 */
#include "AddIns/CommonModel/Contexts/TransformContext.h"

#include <algorithm>
#include <utility>

#include "AddIns/CommonModel/Core/Geometry.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Intern.h"

namespace epCommonModel {

namespace {

// The element comes first and the raw pointer second, as std::lower_bound calls it, so a lookup
// needs no temporary Reference.
bool byAddress(const kr::Reference<Geometry>& a, const Geometry* b)
{
    return a.get() < b;
}

}  // namespace

kr::Reference<epKernel::ITxnState> TransformContext::TransformContextTxnState::create()
{
    return kr::Reference<epKernel::ITxnState>(new TransformContextTxnState());
}

bool TransformContext::TransformContextTxnState::cache(void* object, ETxnStateType type)
{
    if (!TransactedObjectTxnState::cache(object, type))
        return false;
    // The pointer goes back to TransactedObject before it is cast down to the context; a direct
    // cast from void* would skip any address adjustment between the two classes.
    auto* c = static_cast<TransformContext*>(static_cast<epKernel::TransactedObject*>(object));
    m_localCS = c->m_localCS;
    m_geometries = c->m_geometries;
    return true;
}

bool TransformContext::TransformContextTxnState::restore(void* object, ETxnStateStatus status, ETxnStateType type)
{
    if (!object)
        return false;
    // A status that calls for no restore counts as success and leaves the object as it is.
    if (!epKernel::needRestoreTxnState(status, type))
        return true;
    if (!TransactedObjectTxnState::restore(object, status, type))
        return false;
    auto* c = static_cast<TransformContext*>(static_cast<epKernel::TransactedObject*>(object));
    // Swapping instead of copying leaves the replaced frame and set in this state object, so a
    // later restore from it can bring them back.
    std::swap(c->m_localCS, m_localCS);
    std::swap(c->m_geometries, m_geometries);
    // 7 is 1 | 2 | 4, so a listener that filters on a single change bit is reached too.
    c->modified(7);
    return true;
}

TransformContext::TransformContext() : OperationContext(nullptr)
{
    defineTxnStateCreator(&TransformContextTxnState::create);
}

TransformContext::~TransformContext() = default;

kr::Reference<TransformContext> TransformContext::create(epKernel::OperationContext* parent)
{
    kr::Reference<TransformContext> c(new TransformContext());
    c->setParent(parent);
    c->notifyContextCreated();
    return c;
}

krString::DynamicIString TransformContext::getOperationName() const
{
    return krString::intern_dynamic(krString::IString("TransformOperation", krString::UTF8Encoding));
}

void TransformContext::txnDestroy()
{
    m_geometries.clear();
    OperationContext::txnDestroy();
}

void TransformContext::doTransact()
{
    // Callers run this before they touch a member, while the old values are still there to be
    // recorded. With no current transaction it does nothing, and the caller's change goes ahead
    // unrecorded.
    if (getCurrentTransaction())
        transact(1);
}

bool TransformContext::setMode(EMode mode)
{
    if (mode != m_mode) {
        doTransact();
        m_mode = mode;
        modified(1);
    }
    return true;
}

void TransformContext::getLocalCS(krLinear::Point& origin, krLinear::Vector& x, krLinear::Vector& y,
                                  krLinear::Vector& z) const
{
    m_localCS.getFrame(origin, x, y, z);
}

krLinear::Point TransformContext::getPivot() const
{
    krLinear::Point o;
    krLinear::Vector x, y, z;
    m_localCS.getFrame(o, x, y, z);
    return o;
}

krLinear::Normal TransformContext::getAxisDirection(EAxis axis) const
{
    krLinear::Point o;
    krLinear::Vector x, y, z;
    m_localCS.getFrame(o, x, y, z);
    return krLinear::Normal(axis == 0 ? x : axis == 1 ? y : z);
}

bool TransformContext::setLocalCS(const krLinear::Point& origin, const krLinear::Vector& u, const krLinear::Vector& w,
                                  EAxis axisU, EAxis axisW)
{
    const krLinear::Normal nu(u), nw(w);
    // Tested before doTransact, so a rejected frame leaves neither a record nor a signal.
    if (!krLinear::isPerpendicular(nu, nw, krLinear::perpendicularTol))
        return false;
    const krLinear::Normal nc(cross(nu, nw));
    doTransact();
    krLinear::Vector axes[3];
    // With axisU 0, axisW 1, u = (1, 0, 0) and w = (0, 1, 0), index 2 matches neither and gets the
    // cross product (0, 0, 1).
    for (int i = 0; i < 3; ++i)
        axes[i] = i == axisU ? krLinear::Vector(nu) : i == axisW ? krLinear::Vector(nw) : krLinear::Vector(nc);
    m_localCS.setFrame(origin, axes[0], axes[1], axes[2]);
    modified(2);
    return true;
}

void TransformContext::setPivot(const krLinear::Point& p)
{
    krLinear::Point o;
    krLinear::Vector x, y, z;
    m_localCS.getFrame(o, x, y, z);
    // The early return comes before doTransact, so a negligible move is neither recorded nor
    // announced.
    if (krLinear::equivalent(p, o, krLinear::epsilonTol))
        return;
    doTransact();
    m_localCS.setFrame(p, x, y, z);
    modified(2);
}

void TransformContext::setAxisDirection(EAxis axis, const krLinear::Vector& v)
{
    doTransact();
    krLinear::Point o;
    krLinear::Vector axes[3];
    m_localCS.getFrame(o, axes[0], axes[1], axes[2]);
    // Only the named axis is replaced and nothing is made perpendicular again, so the frame can
    // become skewed here, unlike in setLocalCS.
    if (axis >= 0 && axis <= 2)
        axes[axis] = krLinear::Vector(krLinear::Normal(v));
    m_localCS.setFrame(o, axes[0], axes[1], axes[2]);
    modified(2);
}

bool TransformContext::startTransform(ETransformConstraint constraint)
{
    // Stored before the hook runs, so an override can already read it through the getter. It stays
    // set even if the hook returns false.
    m_transformConstraint = constraint;
    return onStartTransform(constraint);
}

bool TransformContext::translate(const krLinear::Vector& v)
{
    doTransact();
    // A false from the hook suppresses the signal, but doTransact has run by then. rotate and
    // scale keep the same order.
    if (!doTranslate(v))
        return false;
    modified(4);
    return true;
}

bool TransformContext::rotate(const krLinear::Vector& axis, double angle)
{
    doTransact();
    if (!doRotate(axis, angle))
        return false;
    modified(4);
    return true;
}

bool TransformContext::scale(const krLinear::Vector& factors)
{
    doTransact();
    if (!doScale(factors))
        return false;
    modified(4);
    return true;
}

bool TransformContext::endTransform()
{
    // The hook runs before the apply, and the constraint is cleared after both, whatever they
    // return.
    const bool ended = onEndTransform();
    const EApplyResult result = apply(getOperationName());
    m_transformConstraint = 0;
    return result == 0 ? false : ended;
}

void TransformContext::addGeometry(Geometry* geometry)
{
    doTransact();
    if (!geometry)
        return;
    // The search yields either the entry itself or the slot where inserting keeps the address
    // order, which is what keeps duplicates out.
    auto at = std::lower_bound(m_geometries.begin(), m_geometries.end(), geometry, byAddress);
    if (at != m_geometries.end() && at->get() == geometry)
        return;
    m_geometries.insert(at, kr::Reference<Geometry>(geometry));
}

void TransformContext::removeGeometry(Geometry* geometry)
{
    doTransact();
    // A geometry that is not in the set is not found, and the set stays unchanged.
    auto at = std::lower_bound(m_geometries.begin(), m_geometries.end(), geometry, byAddress);
    if (at != m_geometries.end() && at->get() == geometry)
        m_geometries.erase(at);
}

void TransformContext::clearGeometry()
{
    doTransact();
    m_geometries.clear();
}

int TransformContext::getGeometries(kr::vector<Geometry*>& out) const
{
    out.clear();
    // The pointers handed out carry no reference of their own; the set is what holds the
    // geometries here.
    for (const kr::Reference<Geometry>& g : m_geometries)
        out.push_back(g.get());
    return int(out.size());
}

bool TransformContext::hasConstraintViolations(kr::vector<epKernel::Entity*>&)
{
    return false;
}

bool TransformContext::onStartTransform(ETransformConstraint)
{
    return true;
}

bool TransformContext::onEndTransform()
{
    return true;
}

bool TransformContext::doTranslate(const krLinear::Vector& v)
{
    krLinear::AffineMatrix m(1.0);
    m.translate(v);
    return transform(m);
}

bool TransformContext::doRotate(const krLinear::Vector& axis, double angle)
{
    krLinear::AffineMatrix m(1.0);
    // The axis runs through the local origin, which transform places at the pivot.
    m.rotate(angle, krLinear::Line(krLinear::Point(0.0, 0.0, 0.0), krLinear::Normal(axis)));
    return transform(m);
}

bool TransformContext::doScale(const krLinear::Vector& factors)
{
    krLinear::AffineMatrix m(1.0);
    m.scale(factors[0], factors[1], factors[2]);
    return transform(m);
}

bool TransformContext::transform(const krLinear::AffineMatrix& m)
{
    // Into the local frame, m, and back out: W = L^-1 . m . L for row vectors.
    krLinear::AffineMatrix world = m_localCS;
    // With the pivot at (10, 0, 0), unit axes and a scaling by 2, a point at x = 12 becomes 2 in
    // the frame, is scaled to 4 and comes out at 14. The pivot itself stays put.
    world.preMult(m);
    world.preMult(m_localCS.inverse());
    for (const kr::Reference<Geometry>& g : m_geometries)
        g->transform(world);
    return true;
}

}  // namespace epCommonModel
