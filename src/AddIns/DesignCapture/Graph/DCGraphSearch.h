// A depth-first search over an abstract graph (nodes hand out iterators over
// the arcs that leave them), and the behaviour object a design-capture
// group tells of every edit of its graph.
#pragma once

#include <cstdint>

#include "Base/Utility/Intern.h"
#include "Base/Utility/String.h"
#include "Base/Utility/UnorderedMap.h"
#include "Base/Utility/Vector.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Kernel/DataModel/TransactedObject.h"
#include "intentgraph_export.h"

namespace epKernel {
class Entity;
}

namespace epDC {

class DCAGIterator;

class INTENTGRAPH_API DCAGNode {
public:
    DCAGNode() = default;
    DCAGNode(const DCAGNode&) = default;
    DCAGNode& operator=(const DCAGNode&) = default;
    virtual ~DCAGNode();
    // Identity: a node equals only itself.
    virtual bool operator==(const DCAGNode& other) const;
    virtual bool operator!=(const DCAGNode& other) const;
    // Two node objects with the same handle stand for the same node.
    virtual void* getNodeHandle() const;
    virtual krString::CString debugName();
    virtual DCAGIterator beginIterator();
    virtual DCAGIterator endIterator();
};

// The replaceable engine behind an iterator; the base has no position.
class INTENTGRAPH_API DCAGIteratorCore {
public:
    DCAGIteratorCore() = default;
    explicit DCAGIteratorCore(DCAGNode*) {}
    virtual ~DCAGIteratorCore();
    virtual bool isEqual(DCAGIteratorCore* other);
    // A new core at the same position, owned by the caller.
    virtual DCAGIteratorCore* getCopy();
    virtual void advance();
    // The node the current arc leads to; null past the last arc.
    virtual DCAGNode* operator*();
    virtual DCAGNode* operator->();
    virtual krString::CString edgeName();
};

class INTENTGRAPH_API DCAGIterator {
public:
    DCAGIterator();
    explicit DCAGIterator(DCAGNode* node);
    // Takes ownership of the core.
    explicit DCAGIterator(DCAGIteratorCore* core);
    DCAGIterator(const DCAGIterator& other);
    virtual ~DCAGIterator();
    virtual DCAGIterator& operator=(const DCAGIterator& other);
    virtual bool operator==(const DCAGIterator& other) const;
    virtual bool operator!=(const DCAGIterator& other) const;
    virtual DCAGIterator& operator++();
    virtual DCAGNode* operator*() const;
    virtual DCAGNode* operator->() const;
    virtual krString::CString edgeName() const;
    DCAGIteratorCore* core() const { return m_core; }

private:
    bool isEqual(const DCAGIterator& other) const;
    DCAGIteratorCore* m_core;
};

// One level below the start of a walk: the arc iterator and its node.
struct DCSearchStackEntry {
    DCAGIterator iterator;
    DCAGNode* node = nullptr;
};

}  // namespace epDC

KR_DECLARE_RELOCATABLE(epDC::DCSearchStackEntry);

namespace epDC {

// Iterative depth-first search: numbers nodes in discovery and finish
// order, classifies each arc and calls the hooks at fixed points.
class INTENTGRAPH_API DCAbstractGraphDepthFirstSearch {
public:
    enum EArcType : int32_t { eTreeArc = 0, eBackArc = 1, eDownArc = 2, eCrossArc = 3, eNoArc = 4 };
    using StackEntry = DCSearchStackEntry;
    using NumberMap = kr::unordered_map<void*, int>;

    DCAbstractGraphDepthFirstSearch();
    DCAbstractGraphDepthFirstSearch(const DCAbstractGraphDepthFirstSearch&) = default;
    DCAbstractGraphDepthFirstSearch& operator=(const DCAbstractGraphDepthFirstSearch&) = default;

    virtual void dumpPreList();
    virtual void dumpPostList();
    virtual ~DCAbstractGraphDepthFirstSearch();
    // False when the search ran to its end, else the stopping hook's answer.
    virtual bool walk(DCAGNode* start);
    virtual void clear();
    virtual bool onPreVisit(bool& stop);
    virtual bool onPostVisit(bool& stop);
    virtual void onPostArc() {}
    virtual bool checkGateKeepers();
    virtual bool onVisitBack() { return true; }
    virtual bool onVisitTree() { return true; }
    virtual bool onVisitCross() { return true; }
    virtual bool onVisitDown() { return true; }
    virtual bool hasSeen(const DCAGNode* node) const;
    virtual DCAGIterator getBeginIterator(DCAGNode* node);
    virtual DCAGIterator getEndIterator(DCAGNode* node);

    EArcType getType() const { return m_arcType; }
    void setType();
    DCAGNode* getCurrentNode() const { return m_current; }
    DCAGNode* getTargetNode() const { return m_target; }
    const krString::CString& getArcName() const { return m_arcName; }
    int getDepth() const { return m_depth; }
    const NumberMap& getPreList() const { return m_pre; }
    const NumberMap& getPostList() const { return m_post; }
    // -1 for a node without the number.
    int discoveryNumber(const DCAGNode* node) const;
    int finishNumber(const DCAGNode* node) const;

protected:
    // Puts the iterator's target in place, classifies it and asks
    // onPreVisit; true when the hook asked to stop (its answer in result).
    bool positionArc(bool& result);

    kr::vector<StackEntry> m_stack;
    NumberMap m_pre;
    NumberMap m_post;
    DCAGNode* m_current = nullptr;
    DCAGNode* m_target = nullptr;
    // No walk has run yet: no arc to speak of.
    EArcType m_arcType = eNoArc;
    krString::CString m_arcName;
    int32_t m_depth = 0;
    DCAGIterator m_iterator;
    int32_t m_preCounter = 0;
    int32_t m_postCounter = 0;
};

// The policy object a group tells of every edit of its graph; switched off,
// it hears nothing.
class INTENTGRAPH_API Behavior : public epKernel::TransactedObject {
public:
    static kr::Reference<Behavior> create();
    bool isActive() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    epKernel::Group* getTxnGroup() const override { return nullptr; }

    virtual void addedEntity(epKernel::Entity*) {}
    virtual void createDependancy(Role successorRole, epKernel::Entity* successor, Role predecessorRole,
                                  epKernel::Entity* predecessor);
    virtual void removeDependancy(Role successorRole, epKernel::Entity* successor, Role predecessorRole,
                                  epKernel::Entity* predecessor);
    virtual void pushBackDependencyByRoleName(epKernel::Entity*, krString::ConstantCString, epKernel::Entity*) {}
    virtual void addDependencyByRole(epKernel::Entity*, const Role&, epKernel::Entity*) {}
    virtual void erasePredecessorByRole(epKernel::Entity*, const Role&) {}
    virtual void eraseSuccessorByRole(epKernel::Entity*, const Role&) {}
    virtual void clearAllPredecessorsByRoleName(epKernel::Entity*, krString::ConstantCString) {}
    virtual void clearAllSuccessorsByRoleName(epKernel::Entity*, krString::ConstantCString) {}
    virtual void shiftPredRoleIndexUp(epKernel::Entity*, krString::ConstantCString, int) {}
    virtual void shiftPredRoleIndexDown(epKernel::Entity*, krString::ConstantCString, int) {}
    virtual void shiftSuccRoleIndexUp(epKernel::Entity*, krString::ConstantCString, int) {}
    virtual void shiftSuccRoleIndexDown(epKernel::Entity*, krString::ConstantCString, int) {}

protected:
    Behavior() = default;
    ~Behavior() override;

private:
    bool m_active = true;
};

}  // namespace epDC
