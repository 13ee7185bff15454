// One manipulator per selected drawable entity, made on demand by a factory
// that a derived creator supplies and removed with the last selection item
// of its entity; entities can be left out while a token is held.
#pragma once

#include "Base/Utility/Set.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/String.h"
#include "Base/Utility/UnorderedMap.h"
#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace epKernel {
class Entity;
class ManipulatorBase;
}  // namespace epKernel

namespace epCommonModel {

class DontManipThis;
class Manipulator;

class CURVEWRIGHT_API ManipulatorCreator : public krRTB::SignalClient {
public:
    struct ManipUse {
        int count = 0;
        epKernel::ManipulatorBase* manipulator = nullptr;
    };

    ManipulatorCreator(epKernel::SelectionSet* set, epKernel::ManipulatorBase* parent);
    ManipulatorCreator(const ManipulatorCreator&) = delete;
    ManipulatorCreator& operator=(const ManipulatorCreator&) = delete;
    virtual ~ManipulatorCreator();

    // Considers one item outside a selection change.
    Manipulator* createManipulator(epKernel::SelectionItem* item);
    Manipulator* getManipulator(epKernel::Entity* entity) const;

    // The entity gets no manipulator while the token lives; the creator
    // must outlive its tokens.
    kr::Reference<DontManipThis> ignoreThisEnt(epKernel::Entity* entity);
    void removeFromIgnoreList(epKernel::Entity* entity);
    bool isIgnored(epKernel::Entity* entity) const;

    void setCanCreatePointManips(bool on);
    bool getCanCreatePointManips() const { return m_canCreatePointManips; }
    void setCurveManipRes(const krString::CString& res) { m_curveManipRes = res; }
    const krString::CString& getCurveManipRes() const { return m_curveManipRes; }

    krRTB::SignalVoid canCreatePointManipsChanged;
    krRTB::SignalVoid manipulatorsChanged;

protected:
    // The factory: an empty reference for entities it does not handle.
    virtual kr::Reference<epKernel::ManipulatorBase> createManipulator(
        const epKernel::EntityOccurrence<epKernel::Entity>& entity);

private:
    friend class DontManipThis;
    void selectionSetChanged(const epKernel::SelectionItems& added, const epKernel::SelectionItems& removed);
    bool considerItem(epKernel::SelectionItem* item);
    void makeManipulator(const epKernel::EntityOccurrence<epKernel::Entity>& entity, ManipUse& use);
    void selectionItemDeleted(const epSupport::ReferenceCount* item);
    void manipDeleted(const epSupport::ReferenceCount* manipulator);
    void dropUse(epKernel::Entity* entity);

    // Items and manipulators are watched apart, so each kind's destruction
    // reaches its own handler.
    struct ItemWatch : krRTB::SignalClient {
        ManipulatorCreator* owner = nullptr;
        void onDestroyed(const epSupport::ReferenceCount* o) { owner->selectionItemDeleted(o); }
    };
    struct ManipWatch : krRTB::SignalClient {
        ManipulatorCreator* owner = nullptr;
        void onDestroyed(const epSupport::ReferenceCount* o) { owner->manipDeleted(o); }
    };

    epKernel::SelectionSet* m_set;
    epKernel::ManipulatorBase* m_parent;
    bool m_canCreatePointManips = true;
    // Item to its entity, as the entity was when the item was considered.
    kr::unordered_map<const epKernel::SelectionItem*, epKernel::Entity*> m_items;
    kr::unordered_map<epKernel::Entity*, ManipUse> m_uses;
    kr::set<epKernel::Entity*> m_ignored;
    krString::CString m_curveManipRes;
    // Live tokens, told when the creator goes before them.
    kr::set<DontManipThis*> m_tokens;
    ItemWatch m_itemWatch;
    ManipWatch m_manipWatch;
};

// Keeps an entity on its creator's ignore list; the first token of an
// entity to go ends the exclusion.
class CURVEWRIGHT_API DontManipThis : public epSupport::ReferenceCount {
public:
    static kr::Reference<DontManipThis> create(ManipulatorCreator* creator, epKernel::Entity* entity);
    DontManipThis(const DontManipThis& other);
    DontManipThis& operator=(const DontManipThis& other);

    epKernel::Entity* getEnt() const { return m_entity; }

protected:
    DontManipThis(ManipulatorCreator* creator, epKernel::Entity* entity);
    ~DontManipThis() override;

private:
    friend class ManipulatorCreator;
    // Null once the creator went first.
    ManipulatorCreator* m_creator;
    epKernel::Entity* m_entity;
};

}  // namespace epCommonModel
