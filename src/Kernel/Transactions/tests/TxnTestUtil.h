// Entities with a recorded member, a view root with its transaction manager
// and the kernel add-in started once, for the transaction tests.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "Kernel/Transactions/TxnHelpers.h"

namespace txntest {

inline epKernel::AddIn* kernelAddIn()
{
    // The static local runs the lambda on the first call only, so every later call returns the
    // same pointer and startup is not repeated. The add-in is not deleted here.
    static epKernel::AddIn* addIn = [] {
        epKernel::AddIn* a = new epKernel::AddIn("QuendrixQXD:TxnTest", nullptr, nullptr);
        epKernel::Application::instance().onStartup(a);
        return a;
    }();
    return addIn;
}

inline krString::DynamicIString txnName(const char* text)
{
    return krString::intern_dynamic(krString::IString(text, krString::UTF8Encoding));
}

// An entity with one recorded 32-bit member; counts its deletions and the
// hooks a kept object receives.
class ValueEntity : public epKernel::Entity {
public:
    class ValueTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create() { return new ValueTxnState(); }
        bool cache(void* object, ETxnStateType type) override
        {
            // The base part is cached first; if it fails, value keeps its previous content.
            if (!EntityTxnState::cache(object, type))
                return false;
            value = entityOf(object)->m_value;
            return true;
        }
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override
        {
            // A restore that is not needed counts as success and leaves both the entity and this
            // state untouched.
            if (!epKernel::needRestoreTxnState(status, type))
                return true;
            if (!EntityTxnState::restore(object, status, type))
                return false;
            // Swapping instead of copying lets one state serve both directions. If 5 was cached
            // and the member is now 9, the first restore leaves 5 in the entity and 9 here, and
            // the next one puts 9 back.
            std::swap(value, entityOf(object)->m_value);
            return true;
        }
        int32_t value = 0;

    private:
        static ValueEntity* entityOf(void* object)
        {
            // The void pointer is taken as a TransactedObject first, so the downcast can apply any
            // base offset; casting straight to ValueEntity would skip that adjustment.
            return static_cast<ValueEntity*>(static_cast<epKernel::TransactedObject*>(object));
        }
    };

    explicit ValueEntity(int32_t v = 0, int* deletions = nullptr) : m_value(v), m_deletions(deletions)
    {
        defineTxnStateCreator(&ValueTxnState::create);
        setTransactable(true);
    }
    int32_t value() const { return m_value; }
    void setValue(int32_t v)
    {
        // Must precede the assignment, because cache() reads m_value and would otherwise record
        // the new value instead of the old one.
        transact(1);
        m_value = v;
    }
    void created() { notifyEntityCreated(); }
    void txnDestroy() override
    {
        ++destroyHooks;
        Entity::txnDestroy();
    }
    // Returns null while there is no bulletin. The downcast relies on the creator registered in
    // the constructor.
    ValueTxnState* lastState() const
    {
        epKernel::Bulletin* b = getLastBulletin();
        return b ? static_cast<ValueTxnState*>(b->getTxnState()) : nullptr;
    }
    int destroyHooks = 0;

protected:
    // Being protected, it keeps outside code from deleting an entity directly or placing one on
    // the stack.
    ~ValueEntity() override
    {
        if (m_deletions)
            ++*m_deletions;
    }

private:
    int32_t m_value;
    // Optional counter owned by the caller; it must outlive the entity, whose destructor
    // increments it.
    int* m_deletions;
};

class PlainGroup : public epKernel::Group {
public:
    PlainGroup() = default;
};

// A view: its root is active while a transaction runs; the first start
// discards the opening transaction.
struct View {
    View()
    {
        kernelAddIn();
        root = epKernel::OccurrenceRoot::create(nullptr);
        manager = root->getTransactionManager();
    }
    // The body runs before the members are destroyed, so the active root is reset while root still
    // holds its reference.
    ~View() { epKernel::resetActiveOccurrenceRoot(nullptr); }

    epKernel::Transaction* start(const char* name = nullptr)
    {
        // A null name never reaches txnName(); a default-constructed string is passed instead.
        return epKernel::startTransaction(root.get(), name ? txnName(name) : krString::DynamicIString());
    }
    void end(epKernel::Transaction* t) { epKernel::endTransaction(root.get(), t); }
    bool undo() { return epKernel::undoTransaction(root.get(), nullptr); }
    bool redo() { return epKernel::redoTransaction(root.get(), nullptr); }
    // One committed transaction that sets the entity's value.
    epKernel::Transaction* commitValue(ValueEntity& e, int32_t v, const char* name = nullptr)
    {
        epKernel::Transaction* t = start(name);
        e.setValue(v);
        end(t);
        // The transaction has already ended when the caller receives this pointer.
        return t;
    }

    kr::Reference<epKernel::OccurrenceRoot> root;
    // Raw pointer obtained from root, which the constructor must create first.
    epKernel::TransactionManager* manager = nullptr;
};

}  // namespace txntest
