/*
 * Repeats edits made in a group on the other side of a work plane. A new entity goes through
 * addedEntity, which copies it, reflects the copy where it is geometry that supports this, and
 * ties the two with a mirror operator. The dependency hooks later find the partners through that
 * operator and make the same graph change between them, so an entity has to be tied before its
 * links can be repeated. The hooks all run inside guarded and share its m_mirroring flag, which
 * keeps the edits they make themselves from being mirrored in turn.
 */
#include "AddIns/CommonModel/Constraints/MirrorBehavior.h"

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Tolerance.h"

namespace epCommonModel {

SymmetryBehavior::~SymmetryBehavior() = default;

SymmetryBehavior& SymmetryBehavior::operator=(const SymmetryBehavior& other)
{
    // Self-assignment is skipped, so setActive is not called for nothing.
    if (this != &other) {
        setActive(other.isActive());
        m_mirroring = other.m_mirroring;
    }
    return *this;
}

MirrorBehavior::MirrorBehavior() = default;
MirrorBehavior::~MirrorBehavior() = default;

// The copy refers to the same work plane as the original; the plane itself is not duplicated.
MirrorBehavior::MirrorBehavior(const MirrorBehavior& other) : SymmetryBehavior(other), m_plane(other.m_plane) {}

MirrorBehavior& MirrorBehavior::operator=(const MirrorBehavior& other)
{
    // The base part takes over the active switch and the guard; only the plane is left to copy
    // here.
    SymmetryBehavior::operator=(other);
    m_plane = other.m_plane;
    return *this;
}

// Gives a behaviour without a plane. Its hooks do nothing until setPlane supplies one, because
// guarded refuses a null plane.
kr::Reference<MirrorBehavior> MirrorBehavior::create()
{
    return kr::Reference<MirrorBehavior>(new MirrorBehavior());
}

kr::Reference<MirrorBehavior> MirrorBehavior::create(WorkPlane* plane)
{
    kr::Reference<MirrorBehavior> made = create();
    made->setPlane(plane);
    return made;
}

void MirrorBehavior::setPlane(WorkPlane* plane)
{
    // A null plane turns the hooks off. Mirror operators that already exist are left alone, but
    // image filters by the current plane, so after a change of plane partners tied about the old
    // one are no longer found.
    m_plane = kr::Reference<WorkPlane>(plane);
}

WorkPlane* MirrorBehavior::getPlane() const
{
    return m_plane.get();
}

template <class F>
void MirrorBehavior::guarded(epKernel::Entity* first, F&& f)
{
    // An edit that arrives while another hook is running is dropped here, not queued.
    if (m_mirroring || !isActive() || m_plane.isNull())
        return;
    m_mirroring = first;
    // A return inside f leaves only the lambda, so the hooks can stop early and the guard is still
    // cleared below.
    f();
    m_mirroring = nullptr;
}

// Finds the partner through a mirror operator about the current plane. Null means e is null or has
// no such partner, and the hooks then leave the graph as it is.
epKernel::Entity* MirrorBehavior::image(const epKernel::Entity* e) const
{
    return e ? MirrorOperator::getMirroredEnt(e, m_plane.get()) : nullptr;
}

namespace {

epDC::DCGroup* groupOf(epKernel::Entity* e)
{
    return e ? epDC::DCGroup::getAsDCGroup(e->getMembership()) : nullptr;
}

}  // namespace

void MirrorBehavior::addedEntity(epKernel::Entity* e)
{
    guarded(e, [&] {
        // The copy starts with the source's own position and shape. It has to be reflected before
        // the operator is made, since that operator only records the relation and moves nothing.
        epKernel::Entity* copy = getEntityCopy(e);
        if (!copy)
            return;
        // Copies that are not geometry, or do not support mirroring, skip the reflection but are
        // still tied to their source.
        auto* geometry = dynamic_cast<Geometry*>(copy);
        if (geometry && geometry->supportsMirror())
            geometry->mirror(m_plane->getOffsetPlane());
        getMirrorOp(e, copy, m_plane.get());
    });
}

// Makes the copy in the source's group and fills in its values without reflecting them, which is
// left to addedEntity. An entity outside a group gives null, like a kind not handled below.
epKernel::Entity* MirrorBehavior::getEntityCopy(epKernel::Entity* e)
{
    epKernel::Group* group = e ? e->getMembership() : nullptr;
    if (!group)
        return nullptr;
    if (auto* p = dynamic_cast<Point3d*>(e)) {
        kr::Reference<Point3d> copy = Point3d::create(group, 6);
        if (!copy.isNull())
            copy->setPoint(p->evalPoint());
        return copy.get();
    }
    if (auto* c = dynamic_cast<NurbsCurve*>(e)) {
        kr::Reference<NurbsCurve> copy = NurbsCurve::create(group, 6);
        // The spline is taken over only from a valid curve; otherwise the copy keeps what create
        // gave it.
        if (!copy.isNull() && c->isValid())
            copy->replaceSpline(c->getSpline());
        return copy.get();
    }
    // The two operator kinds are copied without operands. Their links are repeated by the
    // dependency hooks, once the entities at both ends have images.
    if (dynamic_cast<ConstrainedCurveOperator*>(e))
        return ConstrainedCurveOperator::create(group, 6).get();
    if (dynamic_cast<CoincidentCurvePointOperator*>(e))
        return CoincidentCurvePointOperator::create(group, 6).get();
    if (auto* d = dynamic_cast<Direction3d*>(e)) {
        kr::Reference<Direction3d> copy = Direction3d::create(group, 6);
        if (!copy.isNull()) {
            copy->setVector(d->evalVector());
            copy->setPoint(d->evalPoint());
        }
        return copy.get();
    }
    return nullptr;
}

// The casts of copy below are unchecked, so it must be of the same kind as source, as
// getEntityCopy makes it. Any null argument, or a source outside a group, gives null.
epKernel::Entity* MirrorBehavior::getMirrorOp(epKernel::Entity* source, epKernel::Entity* copy, WorkPlane* plane)
{
    epKernel::Group* group = source ? source->getMembership() : nullptr;
    if (!group || !copy || !plane)
        return nullptr;
    if (auto* p = dynamic_cast<Point3d*>(source)) {
        kr::Reference<MirrorPointPlaneOperator> op = MirrorPointPlaneOperator::create(group, 6);
        if (op.isNull())
            return nullptr;
        // The point on or above the plane is the source side.
        const bool above = plane->getOffsetPlane().eval(p->evalPoint()) >= -krLinear::epsilonTol;
        auto* other = static_cast<Point3d*>(copy);
        // The order decides the sibling index. A point that evaluates to -5 against the offset
        // plane becomes sibling 1 and its copy sibling 0; one at 0, or below it by no more than
        // the tolerance, stays sibling 0.
        if (above)
            op->setOperands(p, other, plane);
        else
            op->setOperands(other, p, plane);
        return op.get();
    }
    // From here on the source is the first sibling whichever side of the plane it lies on; only
    // points are sorted by side.
    if (auto* c = dynamic_cast<NurbsCurve*>(source)) {
        kr::Reference<MirrorNurbsCurvePlaneOperator> op = MirrorNurbsCurvePlaneOperator::create(group, 6);
        if (!op.isNull())
            op->setOperands(c, static_cast<NurbsCurve*>(copy), plane);
        return op.get();
    }
    if (auto* cc = dynamic_cast<ConstrainedCurveOperator*>(source)) {
        kr::Reference<MirrorConstrainedCurvePlaneOperator> op = MirrorConstrainedCurvePlaneOperator::create(group, 6);
        if (!op.isNull())
            op->setOperands(cc, static_cast<ConstrainedCurveOperator*>(copy), plane);
        return op.get();
    }
    if (auto* k = dynamic_cast<CoincidentCurvePointOperator*>(source)) {
        kr::Reference<MirrorCoincidentCurvePointOperator> op = MirrorCoincidentCurvePointOperator::create(group, 6);
        if (!op.isNull())
            op->setOperands(k, static_cast<CoincidentCurvePointOperator*>(copy), plane);
        return op.get();
    }
    if (auto* d = dynamic_cast<Direction3d*>(source)) {
        kr::Reference<MirrorDirectionPlaneOperator> op = MirrorDirectionPlaneOperator::create(group, 6);
        if (!op.isNull())
            op->setOperands(d, static_cast<Direction3d*>(copy), plane);
        return op.get();
    }
    return nullptr;
}

void MirrorBehavior::createDependancy(epDC::Role ra, epKernel::Entity* a, epDC::Role rb, epKernel::Entity* b)
{
    guarded(a, [&] {
        epKernel::Entity* a2 = image(a);
        epKernel::Entity* b2 = image(b);
        // Both ends need an image. A link to an entity that is not mirrored is therefore not
        // repeated, rather than tied across to the original.
        if (a2 && b2)
            epDC::DCGroup::createDependency(ra, a2, rb, b2);
    });
}

void MirrorBehavior::removeDependancy(epDC::Role ra, epKernel::Entity* a, epDC::Role rb, epKernel::Entity* b)
{
    guarded(a, [&] {
        epKernel::Entity* a2 = image(a);
        epKernel::Entity* b2 = image(b);
        // Roles are passed on unchanged, so this removes the link that createDependancy made
        // between the same two images.
        if (a2 && b2)
            epDC::DCGroup::removeDependency(ra, a2, rb, b2);
    });
}

void MirrorBehavior::pushBackDependencyByRoleName(epKernel::Entity* a, krString::ConstantCString name,
                                                  epKernel::Entity* b)
{
    guarded(a, [&] {
        epKernel::Entity* a2 = image(a);
        epKernel::Entity* b2 = image(b);
        // The call goes to the group of a, the original, which is also where getEntityCopy puts
        // the images.
        if (epDC::DCGroup* g = groupOf(a); g && a2 && b2)
            g->pushBackDependencyByRoleName(a2, name, b2);
    });
}

void MirrorBehavior::addDependencyByRole(epKernel::Entity* a, const epDC::Role& role, epKernel::Entity* b)
{
    guarded(a, [&] {
        epKernel::Entity* a2 = image(a);
        epKernel::Entity* b2 = image(b);
        if (epDC::DCGroup* g = groupOf(a); g && a2 && b2)
            g->addDependencyByRole(a2, role, b2);
    });
}

// The one-entity hooks: the same operation on the image.
#define CM_MIRROR_ONE(hook, Arg)                                          \
    void MirrorBehavior::hook(epKernel::Entity* a, Arg arg)               \
    {                                                                     \
        guarded(a, [&] {                                                  \
            epKernel::Entity* a2 = image(a);                              \
            if (epDC::DCGroup* g = groupOf(a); g && a2)                   \
                g->hook(a2, arg);                                         \
        });                                                               \
    }

// The hook name serves both as the override defined here and as the group method called on the
// image, so the two must keep the same name. One image is enough, because these edits name a
// single entity and a role.
CM_MIRROR_ONE(erasePredecessorByRole, const epDC::Role&)
CM_MIRROR_ONE(eraseSuccessorByRole, const epDC::Role&)
CM_MIRROR_ONE(clearAllPredecessorsByRoleName, krString::ConstantCString)
CM_MIRROR_ONE(clearAllSuccessorsByRoleName, krString::ConstantCString)

#undef CM_MIRROR_ONE

#define CM_MIRROR_SHIFT(hook)                                                               \
    void MirrorBehavior::hook(epKernel::Entity* a, krString::ConstantCString name, int index) \
    {                                                                                       \
        guarded(a, [&] {                                                                    \
            epKernel::Entity* a2 = image(a);                                                \
            if (epDC::DCGroup* g = groupOf(a); g && a2)                                     \
                g->hook(a2, name, index);                                                   \
        });                                                                                 \
    }

CM_MIRROR_SHIFT(shiftPredRoleIndexUp)
CM_MIRROR_SHIFT(shiftPredRoleIndexDown)
CM_MIRROR_SHIFT(shiftSuccRoleIndexUp)
CM_MIRROR_SHIFT(shiftSuccRoleIndexDown)

#undef CM_MIRROR_SHIFT

}  // namespace epCommonModel
