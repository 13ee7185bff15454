// Instances that place a group: by a stored matrix, or by the relation of
// two axis entities with an optional mirror in a third; and a group that
// remembers the order of its members.
#pragma once

#include <cstdint>

#include "Base/Linear/Matrix.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace epCommonModel {

class Axis3d;

// Stands where its matrix says, independent of other entities. A caller changes the matrix through
// setMatrix, which records and announces it; deepCopy and the transaction state write the field
// directly.
class CURVEWRIGHT_API AffineTransformInstance : public epKernel::Instance {
public:
    class AffineTransformInstanceTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<AffineTransformInstance> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;

    // Refers to the member itself, so it shows later changes and must not be used after the
    // instance is gone.
    const krLinear::AffineMatrix& getMatrix() const { return m_mat; }
    // Records only a change, announces the placement always.
    void setMatrix(const krLinear::AffineMatrix& m);
    void applyTransform(const epKernel::Transformation* parent, epKernel::Transformation* out) const override;
    bool isTransformed() const override { return true; }

    AffineTransformInstance();
    explicit AffineTransformInstance(epKernel::IPFContext& context);

protected:
    ~AffineTransformInstance() override;

private:
    friend struct InstanceAccess;
    krLinear::AffineMatrix m_mat;
};

// The origin, target and symmetry roles may share an axis. Each setter therefore compares with the
// other two roles before it connects or disconnects, and a new role would have to join those
// checks.
class CURVEWRIGHT_API Axis3dTransformInstance : public epKernel::Instance {
public:
    class Axis3dTransformInstanceTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<Axis3dTransformInstance> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void txnDestroy() override;
    void handleEntityId(epKernel::TransactedObjectVisitor& visitor) override;

    Axis3d* getOriginAxis() const;
    Axis3d* getSymmetryAxis() const;
    // Found by its identifier in the shown group on first use; only an
    // axis entity counts.
    Axis3d* getTargetAxis();
    // Can be non-zero while getTargetAxis returns null, namely when the identifier leads to no
    // axis in the group.
    uint64_t getTargetId() const { return m_targetId; }
    void setOriginAxis(Axis3d* axis);
    void setTargetAxis(Axis3d* axis);
    // Marks the placement stale and announces it; set last of the three.
    void setSymmetryAxis(Axis3d* axis);
    // Returns the last computed placement without bringing it up to date. While isStale() is true
    // it may lag behind the axes; applyTransform refreshes it.
    const krLinear::AffineMatrix& getMatrix() const { return m_mat; }
    bool isStale() const { return m_stale; }

    // Although const, it may recompute m_mat and open a transaction when the placement is stale.
    void applyTransform(const epKernel::Transformation* parent, epKernel::Transformation* out) const override;
    bool isTransformed() const override { return true; }
    // Follows the reference, not the matrix: it is true as soon as a symmetry axis is set, even
    // before the mirror has been worked into m_mat.
    bool isSymmetryTransform() const override { return !m_symAxis.isNull(); }

    Axis3dTransformInstance();
    explicit Axis3dTransformInstance(epKernel::IPFContext& context);

protected:
    ~Axis3dTransformInstance() override;

private:
    friend struct InstanceAccess;
    void entityModified(epKernel::EntityModification& m);
    void listen(Axis3d* axis);
    void stopListening(Axis3d* axis);
    void update();

    kr::Reference<Axis3d> m_origin;
    // Zero stands for no target. It is kept beside the weak pointer so that the axis can be found
    // again when the pointer is empty, as after a copy.
    uint64_t m_targetId = 0;
    // The mirror is already included when there is a symmetry axis.
    krLinear::AffineMatrix m_mat;
    // Raised by setSymmetryAxis for a non-null axis and by any signal from a connected axis;
    // update clears it once m_mat is computed.
    bool m_stale = false;
    kr::Reference<Axis3d> m_symAxis;
    // Not counted: the shown group owns the target.
    epSupport::WeakReference<Axis3d> m_target;
};

// Answers count, listing and position from its own list, which the two hooks below keep in step
// with the base group. Code that changes membership must pass through those hooks.
class CURVEWRIGHT_API OrderedGroup : public epKernel::Group {
public:
    class OrderedGroupTxnState;

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<OrderedGroup> create(epKernel::Document* document, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* owner, int flags);

    int getNumEntities() const override { return static_cast<int>(m_ordered.size()); }
    int getAllEntities(kr::vector<epKernel::Entity*>& out) const override;
    // Null outside 0 .. getNumEntities() - 1.
    epKernel::Entity* getEntity(int i) const;
    using epKernel::Group::getEntity;
    // The index of the first match, or -1 for null or an entity that is not in the list.
    int findEntity(epKernel::Entity* e) const;

    OrderedGroup();
    explicit OrderedGroup(epKernel::IPFContext& context);

protected:
    ~OrderedGroup() override;
    void addingEntity(epKernel::Entity* e) override;
    void removingEntity(epKernel::Entity* e) override;

private:
    friend struct InstanceAccess;
    // Entities in the order they were added, held without a count.
    kr::vector<epKernel::Entity*> m_ordered;
};

}  // namespace epCommonModel
