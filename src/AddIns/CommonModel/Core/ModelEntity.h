// The base of every stored entity of the curve model: the kernel's entity
// with the work-geometry flag, and the walks that collect what a change of
// one entity reaches in its design-capture graph.
#pragma once

#include "AddIns/CommonModel/Core/CMStored.h"
#include "Base/Utility/UnorderedSet.h"
#include "Kernel/DataModel/Entity.h"
#include "curvewright_export.h"

namespace epKernel {
class AddIn;
class IPFContext;
}  // namespace epKernel

namespace epCommonModel {

class CURVEWRIGHT_API ModelEntity : public epKernel::Entity {
public:
    class CURVEWRIGHT_API ModelEntityTxnState
        : public CMTxnState<ModelEntityTxnState, ModelEntity, EntityTxnState> {
    public:
        void take(const ModelEntity& e) { m_work = e.m_work; }
        void swapWith(ModelEntity& e) { std::swap(m_work, e.m_work); }

    protected:
        friend class CMTxnState<ModelEntityTxnState, ModelEntity, EntityTxnState>;
        ModelEntityTxnState() = default;
        ~ModelEntityTxnState() override = default;

    private:
        bool m_work = false;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    // Construction geometry, left out of the affected-set walks.
    bool isWork() const { return m_work; }
    void setWork(bool on);

    ModelEntity();
    explicit ModelEntity(epKernel::IPFContext& context);

protected:
    ~ModelEntity() override;
    void deepCopy(epKernel::CloneContext& context) override;

private:
    friend struct ModelEntityAccess;
    bool m_work = false;
};

// `e` and what its change reaches through successors and simultaneous
// predecessors, without design-block operators and work geometry.
CURVEWRIGHT_API void getAffectedModelSet(const epKernel::Entity* e, kr::unordered_set<epKernel::Entity*>& set);
// The entities directly tied to `e`, and on through the points that
// coincident point-point operators hold together.
CURVEWRIGHT_API void getDirectlyConnectedEntitySet(const epKernel::Entity* e,
                                                   kr::unordered_set<epKernel::Entity*>& set);

}  // namespace epCommonModel
