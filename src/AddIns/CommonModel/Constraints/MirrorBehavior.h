// Group behaviours of the curve model. The mirror behaviour repeats every
// edit of its group on the other side of a work plane: a new point, curve,
// direction or coincidence gets a mirrored copy tied to it by a mirror
// operator, and dependency changes are repeated between mirror images.
#pragma once

#include "AddIns/DesignCapture/Graph/DCGraphSearch.h"
#include "curvewright_export.h"

namespace epCommonModel {

class WorkPlane;

class CURVEWRIGHT_API SymmetryBehavior : public epDC::Behavior {
protected:
    SymmetryBehavior() = default;
    SymmetryBehavior(const SymmetryBehavior& other) = default;
    // The kernel object's own part is not assigned: only the switch and
    // the guard.
    SymmetryBehavior& operator=(const SymmetryBehavior& other);
    ~SymmetryBehavior() override;

    // Set while a hook runs, so that the group's calls caused by the hook's
    // own edits are not mirrored again.
    epKernel::Entity* m_mirroring = nullptr;
};

class CURVEWRIGHT_API MirrorBehavior : public SymmetryBehavior {
public:
    static kr::Reference<MirrorBehavior> create();
    static kr::Reference<MirrorBehavior> create(WorkPlane* plane);
    MirrorBehavior(const MirrorBehavior& other);
    MirrorBehavior& operator=(const MirrorBehavior& other);

    void setPlane(WorkPlane* plane);
    WorkPlane* getPlane() const;

    void addedEntity(epKernel::Entity* e) override;
    void createDependancy(epDC::Role successorRole, epKernel::Entity* successor, epDC::Role predecessorRole,
                          epKernel::Entity* predecessor) override;
    void removeDependancy(epDC::Role successorRole, epKernel::Entity* successor, epDC::Role predecessorRole,
                          epKernel::Entity* predecessor) override;
    void pushBackDependencyByRoleName(epKernel::Entity* a, krString::ConstantCString name,
                                      epKernel::Entity* b) override;
    void addDependencyByRole(epKernel::Entity* a, const epDC::Role& role, epKernel::Entity* b) override;
    void erasePredecessorByRole(epKernel::Entity* a, const epDC::Role& role) override;
    void eraseSuccessorByRole(epKernel::Entity* a, const epDC::Role& role) override;
    void clearAllPredecessorsByRoleName(epKernel::Entity* a, krString::ConstantCString name) override;
    void clearAllSuccessorsByRoleName(epKernel::Entity* a, krString::ConstantCString name) override;
    void shiftPredRoleIndexUp(epKernel::Entity* a, krString::ConstantCString name, int index) override;
    void shiftPredRoleIndexDown(epKernel::Entity* a, krString::ConstantCString name, int index) override;
    void shiftSuccRoleIndexUp(epKernel::Entity* a, krString::ConstantCString name, int index) override;
    void shiftSuccRoleIndexDown(epKernel::Entity* a, krString::ConstantCString name, int index) override;

protected:
    MirrorBehavior();
    ~MirrorBehavior() override;
    // A new entity of e's kind in e's group, or null for other kinds.
    epKernel::Entity* getEntityCopy(epKernel::Entity* e);
    // The mirror operator of e's kind tying e and its copy.
    epKernel::Entity* getMirrorOp(epKernel::Entity* source, epKernel::Entity* copy, WorkPlane* plane);

private:
    // Runs f with the guard set when the behaviour may act on `first`.
    template <class F>
    void guarded(epKernel::Entity* first, F&& f);
    epKernel::Entity* image(const epKernel::Entity* e) const;

    kr::Reference<WorkPlane> m_plane;
};

}  // namespace epCommonModel
