// Value entities of the design-capture graph: a boolean, an integer and a
// double that operators read as inputs, each a full entity that lives in a
// group, takes part in undo and is stored with the document.
#pragma once

#include <cstdint>

#include "Kernel/DataModel/Entity.h"
#include "intentgraph_export.h"

namespace epKernel {
class AddIn;
class IPFContext;
}  // namespace epKernel

namespace epDC {

// The common base of the value entities: it carries no value, but supplies the type, the snapshot
// class and the copying steps that they extend.
class INTENTGRAPH_API DCBaseData : public epKernel::Entity {
public:
    // Root of the snapshot chain. An override must call its base version and respect a false
    // result, as DCValueDataTxnState does.
    class INTENTGRAPH_API DCBaseDataTxnState : public EntityTxnState {
    public:
        // The constructor is protected, so a plain snapshot is made here and is counted from the
        // start.
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;

    protected:
        DCBaseDataTxnState() = default;
        ~DCBaseDataTxnState() override;
    };

    // Call this before registerType of the value classes, which look for their base under the name
    // registered here; registerGraphTypes keeps that order.
    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;
    static kr::Reference<DCBaseData> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    // The copy joins no group; the caller adds it. A null result means that the owner refused the
    // type.
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;
    void txnDestroy() override { Entity::txnDestroy(); }

    // Public because dcCreateMember and dcCloneEntity, which are free functions, construct the
    // entity with new.
    DCBaseData();
    explicit DCBaseData(epKernel::IPFContext& context);

protected:
    // Protected, so outside code cannot delete an entity or put one on the stack; it is held
    // through counted references.
    ~DCBaseData() override;
    // Outside code reaches this through TransactedObject, as dcCloneEntity does, because the
    // override itself is protected.
    void deepCopy(epKernel::CloneContext& context) override;
};

// The snapshot of a typed value entity: the value before the change, swapped
// with the entity's on undo and redo.
template <class C>
class DCValueDataTxnState : public DCBaseData::DCBaseDataTxnState {
public:
    // Hides the base's create. The value classes hand this function to defineTxnStateCreator,
    // which is how their snapshots come to hold a value.
    static kr::Reference<epKernel::ITxnState> create()
    {
        return kr::Reference<epKernel::ITxnState>(new DCValueDataTxnState());
    }
    // The value is taken only once the base has cached its part; on failure m_value stays as it
    // was and the false result is passed on. The pointer arrives as void*, so it is first cast to
    // TransactedObject and then down to C, which lets the compiler adjust the address if the two
    // differ.
    bool cache(void* object, ETxnStateType type) override
    {
        const bool result = DCBaseDataTxnState::cache(object, type);
        if (result)
            m_value = static_cast<C*>(static_cast<epKernel::TransactedObject*>(object))->m_value;
        return result;
    }
    bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override
    {
        // Nothing to restore counts as success, and neither the entity nor the snapshot changes.
        if (!epKernel::needRestoreTxnState(status, type))
            return true;
        const bool result = DCBaseDataTxnState::restore(object, status, type);
        if (result) {
            C* c = static_cast<C*>(static_cast<epKernel::TransactedObject*>(object));
            // The swap lets one snapshot serve both directions. After a change from 3 to 7 the
            // snapshot holds 3; undo leaves 3 in the entity and 7 here, and redo swaps them back.
            // The member is written directly, since setVal would open a new transaction in the
            // middle of an undo.
            auto v = c->m_value;
            c->m_value = m_value;
            m_value = v;
        }
        return result;
    }

private:
    DCValueDataTxnState() = default;
    // Takes its type from C's private member, so C must name this template as a friend and be
    // complete when the template is instantiated.
    decltype(C::m_value) m_value{};
};

// The alias to the snapshot only names the template, so it may stand before m_value is declared. A
// member function added here also needs a body in the matching macro of DCData.cpp.
#define DC_VALUE_DATA_CLASS(Name, T)                                                         \
    class INTENTGRAPH_API Name : public DCBaseData {                                         \
    public:                                                                                  \
        using Name##TxnState = DCValueDataTxnState<Name>;                                    \
        static bool registerType(epKernel::AddIn* addIn);                                    \
        static const epKernel::EntityType& type();                                           \
        const epKernel::EntityType& getType() const override;                                \
        static kr::Reference<Name> create(epKernel::Group* group, int flags);                \
        static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags); \
        static Name* getAs##Name(epKernel::Entity* entity);                                  \
        T getVal() const { return m_value; }                                                 \
        void setVal(T value);                                                                \
        kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;     \
        void txnDestroy() override { DCBaseData::txnDestroy(); }                             \
        Name();                                                                              \
        explicit Name(epKernel::IPFContext& context);                                        \
                                                                                             \
    protected:                                                                               \
        ~Name() override;                                                                    \
        void deepCopy(epKernel::CloneContext& context) override;                             \
                                                                                             \
    private:                                                                                 \
        friend class DCValueDataTxnState<Name>;                                              \
        friend struct DCValueDataAccess;                                                     \
        T m_value = T();                                                                     \
    };

// T must agree with the list at the end of DCData.cpp, which defines setVal with the same type.
// New entities start at false, 0 and 0.0.
DC_VALUE_DATA_CLASS(DCBoolData, bool)
DC_VALUE_DATA_CLASS(DCIntData, int32_t)
DC_VALUE_DATA_CLASS(DCDoubleData, double)

#undef DC_VALUE_DATA_CLASS

}  // namespace epDC
