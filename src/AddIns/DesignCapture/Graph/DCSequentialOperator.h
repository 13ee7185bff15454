// Two small stored entities of the graph: an operator that computes nothing
// and orders evaluation through its edges alone, and a member that holds a
// reference to an entity of another group, which operators read in its
// place.
#pragma once

#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "Kernel/DataModel/KeyNode.h"
#include "intentgraph_export.h"

namespace epKernel {
class Occurrence;
}

namespace epDC {

class INTENTGRAPH_API DCSequentialOperator : public DCOperator {
public:
    class INTENTGRAPH_API DCSequentialOperatorTxnState : public DCOperatorTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        DCSequentialOperatorTxnState() = default;
        ~DCSequentialOperatorTxnState() override;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<DCSequentialOperator> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static DCSequentialOperator* getAsDCSequentialOperator(epKernel::Entity* entity);
    bool evaluate(epKernel::EvaluationContext*) override { return true; }
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    DCSequentialOperator();
    explicit DCSequentialOperator(epKernel::IPFContext& context);

protected:
    ~DCSequentialOperator() override;
};

class INTENTGRAPH_API DCXGroupHolder : public epKernel::Entity {
public:
    // Undo swaps the whole reference with the holder's.
    class INTENTGRAPH_API DCXGroupHolderTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        DCXGroupHolderTxnState() = default;
        ~DCXGroupHolderTxnState() override;

    private:
        epKernel::XGroupRef<epKernel::Entity> m_ent;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<DCXGroupHolder> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static DCXGroupHolder* getAsDCXGroupHolder(epKernel::Entity* entity);

    // The referenced entity; null when the reference is empty.
    virtual epKernel::Entity* get() const;
    virtual void set(epKernel::Occurrence* from, epKernel::Occurrence* to, epKernel::Entity* target);
    virtual void set(const epKernel::XGroupBase& reference);
    const epKernel::XGroupRef<epKernel::Entity>& getReference() const { return m_ent; }
    DCGroup* getDCGroup() const;
    void txnDestroy() override;
    void accept(epKernel::GraphVisitor& visitor, epKernel::Entity* parent) override;

    DCXGroupHolder();
    explicit DCXGroupHolder(epKernel::IPFContext& context);

protected:
    ~DCXGroupHolder() override;

private:
    friend class DCXGroupHolderTxnState;
    friend struct DCXGroupHolderAccess;
    // Stored as its base: the typed reference adds no state.
    epKernel::XGroupRef<epKernel::Entity> m_ent;
};

}  // namespace epDC
