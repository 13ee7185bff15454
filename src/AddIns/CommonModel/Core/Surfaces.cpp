/*
 * Implements the surface base types, the parametric plane and the work plane: type registration,
 * change recording, undo state and copying. An edit goes through a setter, which stores the value
 * with cmSetRecorded and announces it with modified when that call reports a change. Undo and redo
 * swap the saved planes back through a transaction state, which then calls txnModify so the entity
 * is announced again. The u and v directions of a work plane are not fields but edges into it in
 * its DCGroup, found by role name.
 */
#include "AddIns/CommonModel/Core/Surfaces.h"

#include <cstdint>
#include <utility>

#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Matrix.h"
#include "Kernel/Transactions/LineDrawData.h"

namespace epCommonModel {

// Bound to the shared role names, not copies of them, so reading and writing a direction use the
// same string.
const krString::ConstantCString& WorkPlane::s_roleUDir = names::roleUDir;
const krString::ConstantCString& WorkPlane::s_roleVDir = names::roleVDir;

// Plane and WorkPlane befriend this struct so that registerType can take the offsets of their
// private members and the file-local state can reach txnModify.
struct SurfaceAccess {
    static int64_t planeOffset() { return CM_MEMBER_OFFSET(Plane, m_plane); }
    static int64_t basePlaneOffset() { return CM_MEMBER_OFFSET(WorkPlane, m_basePlane); }
    static int64_t offsetPlaneOffset() { return CM_MEMBER_OFFSET(WorkPlane, m_offsetPlane); }
    static void modify(epKernel::TransactedObject* o) { o->txnModify(); }
};

namespace {

const krLinear::Plane kXYPlane(krLinear::Point(0.0, 0.0, 0.0), krLinear::Normal(krLinear::Promise(), 0.0, 0.0, 1.0));

krLinear::ParamPlane xyParamPlane()
{
    return krLinear::ParamPlane(krLinear::Point(0.0, 0.0, 0.0), krLinear::Normal(krLinear::Promise(), 0.0, 0.0, 1.0),
                                krLinear::Vector(1.0, 0.0, 0.0), krLinear::Vector(0.0, 1.0, 0.0), false);
}

}  // namespace

// ---- Surface and BoundedSurface ---------------------------------------------------------

Surface::Surface()
{
    // Constructors run base first, so in a derived object the creator of the most derived class is
    // defined last. A constructor added later needs this call too.
    defineTxnStateCreator(&SurfaceTxnState::create);
}

Surface::Surface(epKernel::IPFContext& context) : Geometry(context)
{
    defineTxnStateCreator(&SurfaceTxnState::create);
}

Surface::~Surface() = default;

bool Surface::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<Surface, false>(addIn, CMType::Surface))
        return false;
    // Both schemas are empty because Surface has no stored members of its own.
    cmSchema<Surface>(0, 1, false);
    cmSchema<Surface>(1, 2, true);
    return true;
}

CM_DEFINE_TYPE(Surface, Geometry::type())

BoundedSurface::BoundedSurface()
{
    defineTxnStateCreator(&BoundedSurfaceTxnState::create);
}

BoundedSurface::BoundedSurface(epKernel::IPFContext& context) : Surface(context)
{
    defineTxnStateCreator(&BoundedSurfaceTxnState::create);
}

BoundedSurface::~BoundedSurface() = default;

bool BoundedSurface::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<BoundedSurface, false>(addIn, CMType::BoundedSurface))
        return false;
    cmSchema<BoundedSurface>(1, 2, true);
    return true;
}

CM_DEFINE_TYPE(BoundedSurface, Surface::type())

// ---- Plane ------------------------------------------------------------------------------

Plane::Plane() : m_plane(xyParamPlane())
{
    defineTxnStateCreator(&PlaneTxnState::create);
}

Plane::Plane(const krLinear::ParamPlane& plane) : m_plane(plane)
{
    defineTxnStateCreator(&PlaneTxnState::create);
}

Plane::Plane(epKernel::IPFContext& context) : Surface(context), m_plane(xyParamPlane())
{
    defineTxnStateCreator(&PlaneTxnState::create);
}

Plane::~Plane() = default;

bool Plane::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<Plane, false>(addIn, CMType::Plane))
        return false;
    // The older revisions hand the value they read to setPlane, while the current one below
    // describes m_plane by its offset. The loop gives the pairs (0, 1) and (1, 2).
    for (int revision : {0, 1}) {
        kr::Reference<epKernel::MemberDescHelper> older = cmSchema<Plane>(revision, revision + 1, false);
        cmAddObsoleteMember<krLinear::ParamPlane, Plane>(*older, addIn, "m_plane", "LParamPlane", &Plane::setPlane);
    }
    cmSchema<Plane>(2, 4, true)->addExplicitMemDesc("m_plane", "LParamPlane", SurfaceAccess::planeOffset(), -1,
                                                   kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(Plane, Surface::type())

void Plane::setPlane(const krLinear::ParamPlane& plane)
{
    // When cmSetRecorded returns false, neither the announcement nor the hook of the derived class
    // runs.
    if (!cmSetRecorded(*this, m_plane, plane))
        return;
    modified(eShape);
    onPlaneChanged();
}

krLinear::Point Plane::project(const krLinear::Point& p, double& u, double& v) const
{
    krLinear::Point2 uv;
    // One call yields both the projected point and its parameters, so q and (u, v) describe the
    // same place on the plane.
    const krLinear::Point q = krLinear::project(p, m_plane, uv);
    u = uv[0];
    v = uv[1];
    return q;
}

void Plane::mirror(const krLinear::Plane& plane)
{
    // Starts from the identity, so m holds the reflection alone. Going through transform and
    // setPlane gives a mirror the same recording and announcement as any other edit.
    krLinear::AffineMatrix m(1.0);
    m.mirror(plane);
    transform(m);
}

void Plane::transform(const krLinear::AffineMatrix& m)
{
    setPlane(m_plane * m);
}

// Reached from PlaneTxnState::swapWith after a restore that changed the plane. onPlaneChanged does
// not run on this path, so a derived plane that keeps data computed from the plane has to renew it
// on its own when undo or redo comes through here.
void Plane::txnModify()
{
    Surface::txnModify();
    if (canDoModification(true))
        modified(eShape);
}

void Plane::deepCopy(epKernel::CloneContext& context)
{
    Surface::deepCopy(context);
    // Assigns the field directly, so filling in a copy is neither recorded nor announced as
    // setPlane would do. A source of another type leaves the plane as constructed.
    if (auto* source = dynamic_cast<Plane*>(context.getSource()))
        m_plane = source->m_plane;
}

// ---- WorkPlane --------------------------------------------------------------------------

class WorkPlane::WorkPlaneTxnState
    : public CMTxnState<WorkPlane::WorkPlaneTxnState, WorkPlane, ModelEntity::ModelEntityTxnState> {
public:
    void take(const WorkPlane& w)
    {
        m_base = w.m_basePlane;
        m_offset = w.m_offsetPlane;
    }
    // Swapping instead of assigning leaves the replaced planes in this state, so the next call
    // brings them back: with A live and B saved, the first call makes B live and saves A, the
    // second reverses it.
    void swapWith(WorkPlane& w)
    {
        const bool changed = w.m_basePlane != m_base || w.m_offsetPlane != m_offset;
        std::swap(w.m_basePlane, m_base);
        std::swap(w.m_offsetPlane, m_offset);
        // Announced after both swaps, so a listener that reads the planes sees the restored pair
        // and not one old and one new plane.
        if (changed)
            SurfaceAccess::modify(&w);
    }

private:
    krLinear::Plane m_base;
    krLinear::Plane m_offset;
};

WorkPlane::WorkPlane()
{
    defineTxnStateCreator(&WorkPlaneTxnState::create);
    init(kXYPlane);
}

WorkPlane::WorkPlane(const krLinear::Point& point, const krLinear::Normal& normal)
{
    defineTxnStateCreator(&WorkPlaneTxnState::create);
    init(krLinear::Plane(point, normal));
}

WorkPlane::WorkPlane(epKernel::IPFContext& context) : ModelEntity(context)
{
    defineTxnStateCreator(&WorkPlaneTxnState::create);
    init(kXYPlane);
}

WorkPlane::~WorkPlane() = default;

// Makes the base and offset planes equal, the starting condition for each constructor. It writes
// the fields directly, without recording or signals.
void WorkPlane::init(const krLinear::Plane& plane)
{
    m_basePlane = plane;
    m_offsetPlane = plane;
}

bool WorkPlane::registerType(epKernel::AddIn* addIn)
{
    if (!cmRegisterType<WorkPlane, true>(addIn, CMType::WorkPlane))
        return false;
    // Old revisions pass both planes through the public setters, so reading a value there can also
    // emit the offset signal. The current schema addresses the fields by offset instead.
    for (int revision : {0, 1}) {
        kr::Reference<epKernel::MemberDescHelper> older = cmSchema<WorkPlane>(revision, revision + 1, false);
        cmAddObsoleteMember<krLinear::Plane, WorkPlane>(*older, addIn, "m_offsetPlane", "LPlane",
                                                        &WorkPlane::setOffsetPlane);
        cmAddObsoleteMember<krLinear::Plane, WorkPlane>(*older, addIn, "m_basePlane", "LPlane",
                                                        &WorkPlane::setBasePlane);
    }
    kr::Reference<epKernel::MemberDescHelper> current = cmSchema<WorkPlane>(2, 4, true);
    current->addExplicitMemDesc("m_offsetPlane", "LPlane", SurfaceAccess::offsetPlaneOffset(), -1, kCMStoredFlags);
    current->addExplicitMemDesc("m_basePlane", "LPlane", SurfaceAccess::basePlaneOffset(), -1, kCMStoredFlags);
    return true;
}

CM_DEFINE_TYPE(WorkPlane, ModelEntity::type())

namespace {

// Shared tail of both create overloads. The group may be null; the work plane is then finished in
// the same way but belongs to no group.
kr::Reference<WorkPlane> workPlaneMade(kr::Reference<WorkPlane> made, epKernel::Group* group, int flags)
{
    if (group)
        group->addEntity(kr::Reference<epKernel::Entity>(made.get()), true);
    // The bit with value 2 decides: flags 6 (binary 110) makes the entity transactable, flags 4
    // (binary 100) does not.
    made->setTransactable((flags & 2) != 0);
    made->notifyEntityCreated();
    made->setWork(true);
    return made;
}

}  // namespace

kr::Reference<WorkPlane> WorkPlane::create(epKernel::Group* group, int flags)
{
    return workPlaneMade(kr::Reference<WorkPlane>(new WorkPlane()), group, flags);
}

kr::Reference<WorkPlane> WorkPlane::create(const krLinear::Point& point, const krLinear::Normal& normal,
                                           epKernel::Group* group, int flags)
{
    return workPlaneMade(kr::Reference<WorkPlane>(new WorkPlane(point, normal)), group, flags);
}

CM_DEFINE_CREATE_ENTITY(WorkPlane)

CM_DEFINE_CLONE(WorkPlane)

void WorkPlane::setBasePlane(const krLinear::Plane& plane)
{
    // The offset plane stays where it is when the base plane moves; a caller that wants both to
    // move sets both.
    if (!cmSetRecorded(*this, m_basePlane, plane))
        return;
    modified(eValue);
}

void WorkPlane::setOffsetPlane(const krLinear::Plane& plane)
{
    if (!cmSetRecorded(*this, m_offsetPlane, plane))
        return;
    m_offsetSignal.emit();
    modified(eValue);
}

// Walks the edges that lead into this work plane and returns the entity at the first one whose
// role name matches. The result is null when the work plane is not in a DCGroup or no edge has the
// role.
epKernel::Entity* WorkPlane::direction(const krString::ConstantCString& role) const
{
    auto* group = dynamic_cast<epDC::DCGroup*>(getMembership());
    if (!group)
        return nullptr;
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(this, begin, end);
    for (const epDC::DCEdge* edge = begin; edge != end; ++edge)
        if (edge->first.getName() == role)
            return group->getEntity(epKernel::EntityKey(edge->second));
    return nullptr;
}

epKernel::Entity* WorkPlane::getUDirection() const
{
    return direction(s_roleUDir);
}

epKernel::Entity* WorkPlane::getVDirection() const
{
    return direction(s_roleVDir);
}

bool WorkPlane::setDirection(const krString::ConstantCString& role, Direction3d* d)
{
    auto* group = dynamic_cast<epDC::DCGroup*>(getMembership());
    if (!group)
        return false;
    const epDC::Role r(role, 0, true);
    // The existing edge goes first, because direction returns the first match and a leftover edge
    // could hide the new one. The result tells whether the new edge was added, not whether an old
    // one was removed.
    if (direction(role))
        group->erasePredecessorByRole(this, r);
    return group->addDependencyByRole(this, r, d);
}

bool WorkPlane::setUDirection(Direction3d* d)
{
    return setDirection(s_roleUDir, d);
}

bool WorkPlane::setVDirection(Direction3d* d)
{
    return setDirection(s_roleVDir, d);
}

// Lets undo and redo announce a value change without going through the setters, which would record
// the restore as a new edit.
void WorkPlane::txnModify()
{
    ModelEntity::txnModify();
    if (canDoModification(true))
        modified(eValue);
}

void WorkPlane::deepCopy(epKernel::CloneContext& context)
{
    ModelEntity::deepCopy(context);
    // Copies the two planes but not the directions, which live as edges in the group and not in
    // this object.
    if (auto* source = dynamic_cast<WorkPlane*>(context.getSource())) {
        m_basePlane = source->m_basePlane;
        m_offsetPlane = source->m_offsetPlane;
    }
}

}  // namespace epCommonModel
