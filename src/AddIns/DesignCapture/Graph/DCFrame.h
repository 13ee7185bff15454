// A frame records which members of a design-capture group were made while
// it was the group's active frame, so that the results of one step can be
// discarded together: emptying a frame deletes what no other frame holds.
#pragma once

#include <cstdint>

#include "Base/Utility/Set.h"
#include "Base/Utility/Signal.h"
#include "Base/Utility/Vector.h"
#include "Kernel/DataModel/Entity.h"
#include "intentgraph_export.h"

namespace epKernel {
class AddIn;
class IPFContext;
}  // namespace epKernel

namespace epDC {

class DCGroup;

class INTENTGRAPH_API DCFrame : public epKernel::Entity {
public:
    using IdSet = kr::set<uint64_t>;
    using Signal = krRTB::Signal2Args<DCFrame*, epKernel::Entity*>;

    // Undo swaps the identifier set and the default flag with the frame.
    // A modification step keeps only the identifiers it added or took out
    // (m_ents: those in the frame before it, m_absent: those not), so that
    // its record does not grow with the frame; creation, deletion and
    // renumbering keep the whole set.
    class INTENTGRAPH_API DCFrameTxnState : public EntityTxnState {
    public:
        static kr::Reference<epKernel::ITxnState> create();
        bool cache(void* object, ETxnStateType type) override;
        bool restore(void* object, ETxnStateStatus status, ETxnStateType type) override;
        // How many identifiers it holds; for tests of what a step keeps.
        int keptIds() const { return m_ents.size() + m_absent.size(); }
        bool keepsWholeSet() const { return m_whole; }

    protected:
        DCFrameTxnState() = default;
        ~DCFrameTxnState() override;

    private:
        friend class DCFrame;
        // Takes in the record of the step folded after this one.
        void absorbNewer(const DCFrameTxnState& newer);
        IdSet m_ents;
        IdSet m_absent;
        bool m_whole = true;
        bool m_default = false;
    };

    static bool registerType(epKernel::AddIn* addIn);
    static const epKernel::EntityType& type();
    const epKernel::EntityType& getType() const override;

    // An empty, non-default frame; bit 1 of the flags makes it transactable.
    static kr::Reference<DCFrame> create(epKernel::Group* group, int flags);
    static kr::Reference<epKernel::Entity> createEntity(epKernel::Group* group, int flags);
    static DCFrame* getAsDCFrame(epKernel::Entity* entity);

    // ---- membership ----
    virtual bool contains(epKernel::Entity* entity);
    // Held here and by no other frame of the group.
    virtual bool containsExclusively(epKernel::Entity* entity);
    virtual IdSet::iterator getSetStart() const { return m_ents.begin(); }
    virtual IdSet::iterator getSetEnd() const { return m_ents.end(); }
    virtual size_t size() const { return static_cast<size_t>(m_ents.size()); }
    // False for an entity of another group.
    virtual bool addEntity(epKernel::Entity* entity);
    // False for an entity of another group or one not held.
    virtual bool removeEntity(epKernel::Entity* entity);

    void setDefault(bool value);
    bool isDefault() const { return m_default; }
    const IdSet& getIds() const { return m_ents; }
    // The undo record of the open step, when the frame has one.
    DCFrameTxnState* openTxnRecord() const;
    // The kernel folds the record `newer` into `older` (one step).
    void foldTxnRecords(epKernel::ITxnState* older, epKernel::ITxnState* newer);
    DCGroup* getDCGroup() const;
    // Removes every held entity and deletes, in depth, those held only here.
    void emptyFrame();
    // Empties the frame and removes it from its group unless it is the
    // group's default frame.
    static void emptyAndRemove(DCFrame* frame);

    Signal& addedSignal() { return m_added; }
    Signal& removedSignal() { return m_removed; }

    // ---- entity overrides ----
    void txnDestroy() override;
    kr::Reference<epKernel::Bulletin> createBulletin(int kind) override;
    void accept(epKernel::GraphVisitor& visitor, epKernel::Entity* parent) override;
    void deepCopy(epKernel::CloneContext& context) override;
    void handleEntityId(epKernel::TransactedObjectVisitor& visitor) override;
    kr::Reference<epKernel::Entity> clone(epKernel::CloneContext& context) override;

    DCFrame();
    explicit DCFrame(epKernel::IPFContext& context);

protected:
    ~DCFrame() override;

private:
    friend class DCFrameTxnState;
    friend class DCFrameMemberDesc;
    // Set elements cannot change in place: a renumbering visitor rewrites
    // copies, and the set is rebuilt from them when the visit ends.
    struct IdsRewritten : krRTB::SignalClient {
        DCFrame* frame = nullptr;
        void onEnd();
    };
    Signal m_added;
    Signal m_removed;
    // Before a change of one identifier's membership, or of the whole set:
    // the open step's record keeps what it was.
    void keepForUndo(uint64_t id);
    void keepAllForUndo();
    IdSet m_ents;
    bool m_default = false;
    // The last record made of this frame; open while it is the snapshot of
    // the frame's bulletin in the current transaction.
    DCFrameTxnState* m_lastRecord = nullptr;
    IdsRewritten m_idsRewritten;
    kr::vector<uint64_t> m_visitIds;
};

// Restores a group's active frame when it ends; when that frame is
// destroyed first, the group's default frame is made active instead.
class INTENTGRAPH_API DCFrameRestorer : public krRTB::SignalClient {
public:
    explicit DCFrameRestorer(DCGroup* group);
    ~DCFrameRestorer();
    DCFrameRestorer(const DCFrameRestorer&) = delete;
    DCFrameRestorer& operator=(const DCFrameRestorer&) = delete;

private:
    void onFrameDestroyed(const epSupport::ReferenceCount* frame);
    DCGroup* m_group;
    DCFrame* m_frame = nullptr;
};

}  // namespace epDC
