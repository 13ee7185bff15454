// The operator of an outer graph that evaluates the group of an instance in
// place: its own inputs and outputs stand in for the nested group's exposed
// roles while the nested group evaluates.
#pragma once

#include <cstdint>

#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCSequentialOperator.h"
#include "intentgraph_export.h"

namespace epKernel {
class Instance;
}

namespace epDC {

class INTENTGRAPH_API DCInstanceOperator : public DCSequentialOperator {
public:
    // Undo swaps the instance identifier.
    class INTENTGRAPH_API DCInstanceOperatorTxnState : public DCSequentialOperatorTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        DCInstanceOperatorTxnState() = default;
        ~DCInstanceOperatorTxnState() override;

    private:
        uint64_t m_id = 0;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<DCInstanceOperator> create(epKernel::Group* group, int flags);
    // In the instance's own group, pointing at it.
    static kr::Reference<DCInstanceOperator> create(epKernel::Instance* instance, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static DCInstanceOperator* getAsDCInstanceOperator(epKernel::Entity* entity);

    void setInstance(epKernel::Instance* instance);
    uint64_t getInstanceId() const { return m_id; }
    // The instance named by the identifier in the operator's group, or null.
    epKernel::Instance* getInstance() const;
    // The tables of the last evaluation.
    const DCOutOfGroupResolver& getResolver() const { return m_resolver; }

    // Evaluates the instance's group with this operator's edges in place of
    // its exposed roles; false when that evaluation fails. Without an
    // instance or a design-capture group behind it there is nothing to run.
    bool evaluate(epKernel::EvaluationContext* context) override;
    void respondToLocalUpdate() override;
    void handleEntityId(epKernel::TransactedObjectVisitor& visitor) override;
    void deepCopy(epKernel::CloneContext& context) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void txnDestroy() override;

    DCInstanceOperator();
    explicit DCInstanceOperator(epKernel::IPFContext& context);

protected:
    ~DCInstanceOperator() override;

private:
    friend class DCInstanceOperatorTxnState;
    friend struct DCInstanceOperatorAccess;
    uint64_t m_id = 0;
    DCOutOfGroupResolver m_resolver;
};

}  // namespace epDC
