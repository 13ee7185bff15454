/*
 * Builds and keeps the tree of occurrences, the places where instances appear once groups are
 * expanded below a root. Creating an occurrence links it to its parent and its instance, then
 * activate() expands the bound group's instances into children and connects key nodes to the
 * entities they name, both in its own group and in those of its ancestors. Placements are computed
 * on demand from the top down and invalidated from the changed occurrence downwards. A root is
 * itself an occurrence: it adds the transaction manager, the active occurrence and the counted
 * relations to other roots, and the occurrences below it own their groups in its name. Teardown
 * order matters, because owned groups and scene views have to be released while the root can still
 * be reached.
 */
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SceneGraph.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "Kernel/Transactions/Manipulator.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Kernel/DataModel/EntityOccurrence.h"
#include "Kernel/DataModel/GraphVisitor.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KeyNode.h"
#include "Kernel/DataModel/Transformation.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Transactions/TransactionManager.h"

namespace epKernel {

// ---- root counters ----------------------------------------------------------------------------

bool OccurrenceRootCounters::add(OccurrenceRoot* root)
{
    // The list is kept in descending address order, and the search stops at the first smaller
    // address. With 30, 20, 10 in the list, adding 25 passes 30, stops at 20 and inserts at index
    // 1, giving 30, 25, 20, 10. True is returned for a root not counted before, which addRelated
    // takes as the moment to merge managers.
    int i = 0;
    for (; i < m_counters.size(); ++i) {
        OccurrenceRoot* r = m_counters[i]->getOccRoot();
        if (r == root) {
            m_counters[i]->increaseRefCount();
            return false;
        }
        if (std::less<OccurrenceRoot*>()(r, root))
            break;
    }
    m_counters.insert(m_counters.begin() + i, new OccurrenceRootCounter(root));
    return true;
}

// Returns true just when the last count of the root goes, and the counter is then deleted. An
// unknown root and one still counted both give false. The early exit on a smaller address relies
// on the descending order that add keeps.
bool OccurrenceRootCounters::remove(OccurrenceRoot* root)
{
    for (int i = 0; i < m_counters.size(); ++i) {
        OccurrenceRoot* r = m_counters[i]->getOccRoot();
        if (std::less<OccurrenceRoot*>()(r, root))
            return false;
        if (r != root)
            continue;
        if (m_counters[i]->decreaseRefCount() > 0)
            return false;
        delete m_counters[i];
        m_counters.erase(m_counters.begin() + i);
        return true;
    }
    return false;
}

int OccurrenceRootCounters::getOccRootCounters(kr::vector<OccurrenceRootCounter*>& counters) const
{
    // This copies pointers, not counters: they still belong to this object and dangle once remove
    // or clear deletes them.
    counters = m_counters;
    return static_cast<int>(counters.size());
}

void OccurrenceRootCounters::clear()
{
    for (OccurrenceRootCounter* c : m_counters)
        delete c;
    m_counters.clear();
}

// ---- storage ----------------------------------------------------------------------------------

// Under the address sanitizer every occurrence goes back to the heap, so
// that a use after its release is still found.
#if defined(__SANITIZE_ADDRESS__)
#define KR_OCCURRENCE_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KR_OCCURRENCE_HEAP_ONLY 1
#endif
#endif
#ifdef KR_OCCURRENCE_HEAP_ONLY
constexpr bool kKeepOccurrenceStorage = false;
#else
constexpr bool kKeepOccurrenceStorage = true;
#endif

namespace {

// Plain data, so that it stays usable while the thread's other objects go.
struct OccurrenceFreeList {
    // Each kept block stores the address of the next one in its first bytes, so the list needs no
    // memory of its own.
    void* head;
    size_t count;
    // Set when the thread's closer has run. From then on operator delete frees blocks at once, as
    // nobody would empty the list again.
    bool closed;
};
thread_local OccurrenceFreeList tOccurrenceFreeList{nullptr, 0, false};
// At most 65536 blocks are kept per thread; a block released beyond that goes back to the heap.
constexpr size_t kKeptOccurrences = size_t(1) << 16;

// Gives the kept storage back when the thread ends; occurrences that go
// after it are freed at once.
struct OccurrenceFreeListCloser {
    ~OccurrenceFreeListCloser()
    {
        OccurrenceFreeList& list = tOccurrenceFreeList;
        list.closed = true;
        while (void* p = list.head) {
            // The link lies inside the block itself, so it has to be read before the block is
            // freed.
            list.head = *static_cast<void**>(p);
            ::operator delete(p);
        }
        list.count = 0;
    }
};

}  // namespace

void* Occurrence::operator new(size_t size)
{
    OccurrenceFreeList& list = tOccurrenceFreeList;
    // All kept blocks have exactly the size of Occurrence. A derived class with fields of its own
    // asks for another size and goes to the heap, and operator delete makes the same test on the
    // way back.
    if (size == sizeof(Occurrence) && list.head) {
        void* p = list.head;
        list.head = *static_cast<void**>(p);
        --list.count;
        return p;
    }
    return ::operator new(size);
}

void Occurrence::operator delete(void* p, size_t size)
{
    if (!p)
        return;
    OccurrenceFreeList& list = tOccurrenceFreeList;
    if (kKeepOccurrenceStorage && size == sizeof(Occurrence) && !list.closed && list.count < kKeptOccurrences) {
        // Constructed the first time this thread keeps a block, which registers its destructor to
        // run at thread end. A block may come from another thread: it joins the list of the thread
        // that releases it, which works because all blocks come from the global operator new.
        static thread_local OccurrenceFreeListCloser closer;
        (void)closer;
        if (!list.closed) {
            *static_cast<void**>(p) = list.head;
            list.head = p;
            ++list.count;
            return;
        }
    }
    ::operator delete(p);
}

// ---- the tree ---------------------------------------------------------------------------------

Occurrence::Occurrence(Instance* instance, Occurrence* parent)
    : m_root(parent ? parent->m_root : nullptr), m_instance(instance), m_parent(parent)
{
    // A new occurrence cannot be among the parent's children yet.
    if (parent)
        parent->m_children.append(kr::Reference<Occurrence>(this));
    if (instance) {
        // The instance tells its occurrences of transform changes itself:
        // a connection each would make dropping a view quadratic.
        instance->addOccurrence(this);
        // For a root this call owns nothing yet: m_root is still null while the base part is
        // constructed, and ownGroup drops the group when there is no root. The constructor of
        // OccurrenceRoot therefore calls addGroupOwner again once m_root is set.
        addGroupOwner();
    }
    setSymmetryFlag();
}

// The test of m_root against this also matters when a root is destroyed: its derived part, which
// holds m_activeOccurrence, is already gone when this destructor runs.
Occurrence::~Occurrence()
{
    // The view's active occurrence never outlives it.
    if (m_root && m_root != this && m_root->m_activeOccurrence == this)
        m_root->m_activeOccurrence = nullptr;
    // The instance forgets this occurrence first, so it cannot pass changes to one that is being
    // taken apart.
    if (Instance* instance = m_instance.get())
        instance->removeOccurrence(this);
    ownGroup(nullptr);
    releaseChildren();
    m_sceneViews.clear();
    m_instance = nullptr;
    m_root = nullptr;
    m_transformation = nullptr;
}

kr::Reference<Occurrence> Occurrence::create(Instance* instance, Occurrence* parent)
{
    kr::Reference<Occurrence> o(new Occurrence(instance, parent));
    o->activate();
    return o;
}

void Occurrence::activate()
{
    Instance* instance = m_instance.get();
    if (!instance || !instance->isBound() || instance->isSuppressed())
        return;
    ExpansionPath visited;
    expandSubGraph(visited);
    if (InstanceKeyNode* node = getGroup()->getInstanceKeyNode())
        activateKeyNodes(node, this);
    // The path names the instances from just below the ancestor being visited down to this
    // occurrence. For instance i under a under r, the parent is asked with [i], then the path
    // grows at the front and the next one up is asked with [a, i]. The walk ends after the first
    // ancestor that has no instance.
    kr::vector<Instance*> path;
    path.append(instance);
    for (Occurrence* up = m_parent; up; up = up->m_parent) {
        up->activateKeyPath(path, this);
        if (!up->m_instance)
            break;
        path.insert(path.begin(), up->m_instance.get());
    }
}

namespace {

// The entity a leaf names in the occurrence's group: the group itself for
// a null key.
Entity* keyedEntityIn(Occurrence* occurrence, const EntityKey& key)
{
    Group* g = occurrence ? occurrence->getGroup() : nullptr;
    if (!g)
        return nullptr;
    return key.isNull() ? static_cast<Entity*>(g) : g->getEntity(key);
}

}  // namespace

// Walks the key nodes and the occurrences in step. A leaf gets the entity its key names in the
// occurrence's group, and an inner node is followed into the child occurrence with the same key.
// Where no such child exists, the branch is left as it is.
void Occurrence::activateKeyNodes(InstanceKeyNode* node, Occurrence* occurrence)
{
    node->updateTransform(false);
    kr::vector<EntityKeyNode*> children = node->getChildren();
    for (EntityKeyNode* child : children) {
        if (child->isLeaf()) {
            if (Entity* e = keyedEntityIn(occurrence, child->getKey()))
                child->setEntity(e);
            child->updateTransform(false);
        } else if (Occurrence* below = occurrence->getChild(child->getKey())) {
            activateKeyNodes(static_cast<InstanceKeyNode*>(child), below);
        }
    }
}

void Occurrence::activateKeyPath(const kr::vector<Instance*>& path, Occurrence* occurrence)
{
    Group* g = getGroup();
    InstanceKeyNode* node = g ? g->getInstanceKeyNode() : nullptr;
    // Each step goes one instance deeper and yields null when no key node leads that way, which
    // ends the loop. Most changes concern no key below this ancestor, so leaving without a node is
    // an ordinary result.
    for (int i = 0; node && i < path.size(); ++i)
        node = node->hasPathTo(path[i]);
    if (!node)
        return;
    kr::vector<EntityKeyNode*> children = node->getChildren();
    for (EntityKeyNode* child : children)
        if (child->isLeaf())
            if (Entity* e = keyedEntityIn(occurrence, child->getKey()))
                child->setEntity(e);
}

void Occurrence::deactivateKeyNodes(InstanceKeyNode* node, Occurrence* occurrence)
{
    kr::vector<EntityKeyNode*> children = node->getChildren();
    for (EntityKeyNode* child : children) {
        if (child->isLeaf())
            child->setEntity(nullptr);
        else if (Occurrence* below = occurrence->getChild(child->getKey()))
            deactivateKeyNodes(static_cast<InstanceKeyNode*>(child), below);
    }
}

void Occurrence::deactivateKeyPath(const kr::vector<Instance*>& path, Occurrence* occurrence)
{
    Group* g = getGroup();
    InstanceKeyNode* node = g ? g->getInstanceKeyNode() : nullptr;
    for (int i = 0; node && i < path.size(); ++i)
        node = node->hasPathTo(path[i]);
    if (node)
        deactivateKeyNodes(node, occurrence);
}

void Occurrence::deactivateEntity(Entity* entity)
{
    // An ancestor's group may have key nodes that reach down to this entity, so the whole chain up
    // to the top is asked, starting with this occurrence.
    for (Occurrence* o = this; o; o = o->m_parent)
        if (Group* g = o->getGroup())
            if (InstanceKeyNode* node = g->getInstanceKeyNode())
                node->deactivateEntity(entity);
}

// The group comes from the caller instead of getGroup(), so it can be one the instance no longer
// shows. The occurrence must still have its parent, since the ancestors' key nodes are found by
// walking up from here.
void Occurrence::deactivateGroup(Occurrence*, Group* group)
{
    if (!m_instance || !group)
        return;
    if (InstanceKeyNode* node = group->getInstanceKeyNode())
        deactivateKeyNodes(node, this);
    kr::vector<Instance*> path;
    path.append(m_instance.get());
    for (Occurrence* up = m_parent; up; up = up->m_parent) {
        up->deactivateKeyPath(path, this);
        if (!up->m_instance)
            break;
        path.insert(path.begin(), up->m_instance.get());
    }
}

Group* Occurrence::getGroup() const
{
    return m_instance ? m_instance->getGroupIfBound() : nullptr;
}

void Occurrence::addGroupOwner()
{
    ownGroup(getGroup());
}

void Occurrence::removeGroupOwner()
{
    ownGroup(nullptr);
}

// Keeps a group and the root it is owned for as a pair: both are set or both are null. Without a
// root no group is owned. Asking again for the pair already held changes nothing, so addOwner and
// removeOwner stay balanced.
void Occurrence::ownGroup(Group* group)
{
    OccurrenceRoot* root = group ? getOccurrenceRoot() : nullptr;
    if (!root)
        group = nullptr;
    if (group == m_ownedGroup.get() && root == m_ownerRoot)
        return;
    if (!m_ownedGroup.isNull()) {
        // The local reference keeps the group alive until removeOwner has returned. The remembered
        // m_ownerRoot is passed, since that is the root addOwner was called with.
        kr::Reference<Group> former(std::move(m_ownedGroup));
        former->removeOwner(m_ownerRoot);
    }
    m_ownerRoot = nullptr;
    if (group) {
        m_ownedGroup = kr::Reference<Group>(group);
        m_ownerRoot = root;
        group->addOwner(root);
    }
}

// Cuts off an occurrence that somebody else still holds. The whole subtree loses its parent and
// root pointers and its owned groups, while the child lists remain, so it is still linked
// downwards. An occurrence without a parent, such as a root or one that has already left, is not
// touched.
void Occurrence::leaveTree()
{
    if (!m_parent)
        return;
    for (int i = 0; i < m_children.size(); ++i)
        m_children[i]->leaveTree();
    if (m_root && m_root != this && m_root->m_activeOccurrence == this)
        m_root->m_activeOccurrence = nullptr;
    ownGroup(nullptr);
    m_parent = nullptr;
    m_root = nullptr;
}

void Occurrence::releaseChildren()
{
    // A child held only here goes now and lets go of its groups itself.
    for (int i = 0; i < m_children.size(); ++i)
        if (m_children[i]->refs() > 1)
            m_children[i]->leaveTree();
    m_children.clear();
}

bool Occurrence::expandSubGraph(ExpansionPath& visited)
{
    // The list holds the chain of instances now being expanded. This one is added before its
    // group's instances are looked at, so a group that contains itself is recognised one level
    // down.
    visited.append(m_instance.get());
    Group* g = getGroup();
    if (g && !g->m_instances.empty()) {
        // Expanding adds occurrences, never instances: the list stays put.
        const kr::vector<Instance*>& instances = g->m_instances;
        // Without children to begin with, a child can show an instance only
        // when the instance came earlier in the list: no child to search.
        const bool hadChildren = !m_children.empty();
        // One child per instance at most: room for all of them at once.
        m_children.reserve(m_children.size() + instances.size());
        for (int i = 0; i < instances.size(); ++i) {
            const bool mayExist =
                hadChildren || std::find(instances.begin(), instances.begin() + i, instances[i]) != instances.begin() + i;
            if (!createOccurrenceTree(instances[i], visited, mayExist))
                return false;
        }
    }
    visited.pop_back();
    return true;
}

// Returns false just for a cycle. A null, unbound or suppressed instance creates nothing but gives
// true, so the caller goes on with the rest of its list, as it does when a child for the instance
// already exists.
bool Occurrence::createOccurrenceTree(Instance* instance, ExpansionPath& visited, bool mayExist)
{
    const bool shown = instance && instance->isBound() && !instance->isSuppressed();
    if (shown && std::find(visited.begin(), visited.end(), instance) == visited.end()) {
        if (!mayExist || !getChild(instance)) {
            // The constructor has already put the child into m_children. Its subtree is expanded
            // before the views hear of it, so they receive a child whose own children are in
            // place.
            kr::Reference<Occurrence> child(new Occurrence(instance, this));
            child->expandSubGraph(visited);
            for (int i = 0; i < m_sceneViews.size(); ++i)
                if (SceneView* view = m_sceneViews[i].get())
                    view->addSceneInstance(child.get());
        }
        return true;
    }
    // Bound and shown but already on the path: a cycle stops this level.
    return !shown;
}

bool Occurrence::hasChild(const Occurrence* child) const
{
    for (const auto& c : m_children)
        if (c.get() == child)
            return true;
    return false;
}

Occurrence* Occurrence::getChild(const Instance* instance) const
{
    for (const auto& c : m_children)
        if (c->getInstance() == instance)
            return c.get();
    return nullptr;
}

Occurrence* Occurrence::getChild(const EntityKey& key) const
{
    for (const auto& c : m_children)
        if (c->getInstance() && c->getInstance()->is(key))
            return c.get();
    return nullptr;
}

int Occurrence::getChildren(kr::vector<Occurrence*>& children) const
{
    children.clear();
    for (const auto& c : m_children)
        children.append(c.get());
    return static_cast<int>(children.size());
}

// Searches depth first and returns the first match in child order. This occurrence itself is not
// compared.
Occurrence* Occurrence::findDescendant(const Instance* instance) const
{
    for (const auto& c : m_children) {
        if (c->getInstance() == instance)
            return c.get();
        if (Occurrence* found = c->findDescendant(instance))
            return found;
    }
    return nullptr;
}

bool Occurrence::addChild(Occurrence* child)
{
    // An occurrence constructed with this parent is already in the list, so adding it again gives
    // false and no second entry.
    if (!child || hasChild(child))
        return false;
    m_children.append(kr::Reference<Occurrence>(child));
    return true;
}

bool Occurrence::removeChild(Occurrence* child)
{
    for (int i = 0; i < m_children.size(); ++i) {
        if (m_children[i].get() != child)
            continue;
        // This reference keeps the child alive until the views have let go of it. Since the list
        // entry is erased first, a count above 1 means that somebody else holds the child too, and
        // it must then be detached from the tree.
        kr::Reference<Occurrence> held = m_children[i];
        m_children.erase(m_children.begin() + i);
        if (held->refs() > 1)
            held->leaveTree();
        for (int v = 0; v < m_sceneViews.size(); ++v)
            if (SceneView* view = m_sceneViews[v].get())
                view->removeSceneInstance(child);
        return true;
    }
    return false;
}

Occurrence* Occurrence::getOccurrence(const kr::vector<uint64_t>& path)
{
    // The path starts with the id of this occurrence's own instance. For [7, 12, 5] this one must
    // show 7, one of its children 12 and one of that child's children 5. A missing step gives
    // null.
    if (path.empty() || !m_instance || m_instance->getId() != path[0])
        return nullptr;
    Occurrence* o = this;
    for (int i = 1; i < path.size() && o; ++i) {
        Occurrence* next = nullptr;
        for (const auto& c : o->m_children)
            if (c->getInstance() && c->getInstance()->getId() == path[i]) {
                next = c.get();
                break;
            }
        o = next;
    }
    return o;
}

int Occurrence::getInstancePath(kr::vector<uint64_t>& path) const
{
    path.clear();
    kr::vector<uint64_t> upward;
    for (const Occurrence* o = this; o; o = o->m_parent)
        if (o->m_instance)
            upward.append(o->m_instance->getId());
    // The ids were gathered from here upwards, so 5, 12, 7 becomes 7, 12, 5, the order
    // getOccurrence takes. Testing before decrementing lets the unsigned index handle 0 and stop
    // there without wrapping; occurrences without an instance leave no entry.
    for (size_t i = upward.size(); i-- > 0;)
        path.append(upward[i]);
    return static_cast<int>(path.size());
}

const Transformation& Occurrence::getTransformation()
{
    if (m_transformation && m_transformation->isValid())
        return *m_transformation;
    if (!m_instance) {
        m_transformation = new Transformation();
        m_transformation->setIdentity();
        return *m_transformation;
    }
    // Asking the parent first brings every placement above up to date before this one is derived
    // from it.
    const Transformation* parent = m_parent ? &m_parent->getTransformation() : nullptr;
    if (m_instance->isTransformed()) {
        // While the instance had no transform, this pointer may have been the parent's own object.
        // Writing into that would change the parent's placement, so a separate one is made first.
        if (!m_transformation || (parent && m_transformation.get() == parent))
            m_transformation = new Transformation();
        m_instance->applyTransform(parent, m_transformation.get());
    } else if (parent) {
        // Shared with the parent: it follows the parent's changes.
        m_transformation = const_cast<Transformation*>(parent);
    } else {
        m_transformation = new Transformation();
        m_transformation->setIdentity();
    }
    return *m_transformation;
}

EntityOccurrence<Entity> Occurrence::getEntity(Entity* entity)
{
    return EntityOccurrence<Entity>(this, entity);
}

EntityOccurrence<Entity> Occurrence::getEntity(const EntityKey& key)
{
    return EntityOccurrence<Entity>(this, key);
}

void Occurrence::transformModified()
{
    // A null placement was never asked for. As computing one always goes through the parent,
    // nothing below can have been derived from it, and the walk can stop.
    if (!m_transformation)
        return;
    // A placement shared with the parent is already invalid, yet placed
    // occurrences below it must hear of the change.
    const bool shared = m_parent && m_parent->m_transformation == m_transformation;
    if (!m_transformation->isValid() && !shared)
        return;
    // If the object is shared, this invalidates the parent's placement as well, which costs no
    // more than computing it again at the next request.
    m_transformation->setInvalid();
    for (const auto& c : m_children)
        c->transformModified();
}

void Occurrence::setSymmetryFlag()
{
    // The flag is inherited with an or, so one symmetry transform anywhere above marks the whole
    // subtree, and a second one further down does not clear it. Children depend on nothing else
    // from here, so an unchanged value ends the walk.
    const bool symmetric = (m_parent && m_parent->m_symmetric) || (m_instance && m_instance->isSymmetryTransform());
    if (symmetric == m_symmetric)
        return;
    m_symmetric = symmetric;
    for (const auto& c : m_children)
        c->setSymmetryFlag();
}

void Occurrence::instanceModified(EntityModification& modification)
{
    if (modification.getType() != Entity::eTransform || modification.getEntity() != m_instance.get())
        return;
    transformModified();
    setSymmetryFlag();
}

SceneView* Occurrence::getSceneView(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_sceneViews.size()))
        return nullptr;
    return m_sceneViews[index].get();
}

int Occurrence::getSceneViews(kr::vector<SceneView*>& views) const
{
    views.clear();
    for (int i = 0; i < m_sceneViews.size(); ++i)
        views.append(m_sceneViews[i].get());
    return static_cast<int>(views.size());
}

void Occurrence::addSceneView(int index, SceneView* view)
{
    if (index < 0)
        return;
    // Gaps are filled with null references: index 2 on an empty list makes three slots, with 0 and
    // 1 empty. Code that walks the views must therefore test each one for null. A null view
    // empties its slot.
    while (static_cast<int>(m_sceneViews.size()) <= index)
        m_sceneViews.append(kr::Reference<SceneView>());
    m_sceneViews[index] = view;
    if (!view)
        return;
    view->setOccurrenceSceneIndex(index);
    for (int i = 0; i < m_children.size(); ++i)
        view->addSceneInstance(m_children[i].get());
}

void Occurrence::destroySceneViews()
{
    for (int i = 0; i < m_children.size(); ++i)
        m_children[i]->destroySceneViews();
    m_sceneViews.clear();
}

void Occurrence::tellSceneViews(const char* what, void (SceneView::*call)())
{
    int count = 0;
    for (int i = 0; i < m_sceneViews.size(); ++i)
        if (SceneView* view = m_sceneViews[i].get()) {
            // The number counts the views present, from 1, and is not the slot index. Flushing
            // before the call gets the line out even if the call does not return.
            std::printf("Occurrence: %s on view %d\n", what, ++count);
            std::fflush(stdout);
            (view->*call)();
        }
}

void Occurrence::fullReset()
{
    tellSceneViews("fullReset", &SceneView::fullReset);
}

void Occurrence::fullRestart()
{
    tellSceneViews("fullRestart", &SceneView::fullRestart);
}

void Occurrence::onEntityRemoved(Entity* entity)
{
    for (int i = 0; i < m_sceneViews.size(); ++i)
        if (SceneView* view = m_sceneViews[i].get())
            view->removeSceneLeaf(entity);
    deactivateEntity(entity);
}

void Occurrence::onInstanceAdded(Instance* instance)
{
    ExpansionPath visited;
    visited.append(m_instance.get());
    createOccurrenceTree(instance, visited);
}

void Occurrence::onInstanceRemoved(Instance* instance, Group* group)
{
    if (Occurrence* child = getChild(instance)) {
        // Has to come before removeChild, which cuts the link to the parent that deactivateGroup
        // climbs and may destroy the child.
        child->deactivateGroup(this, group);
        removeChild(child);
    }
}

void Occurrence::accept(GraphVisitor& visitor, Occurrence* parent)
{
    // A visitor that refuses on entering skips the traversal below, but still gets the matching
    // leave call.
    if (visitor.apply(*this, GraphVisitor::eEnter, parent))
        visitor.traverse(*this);
    visitor.apply(*this, GraphVisitor::eLeave, parent);
}

OccurrenceRoot* Occurrence::getOccurrenceRoot() const
{
    if (m_root)
        return m_root;
    const Occurrence* o = this;
    while (o->m_parent)
        o = o->m_parent;
    // Without a cached root the topmost occurrence decides. If that is not an OccurrenceRoot, the
    // result is null and the tree owns no groups.
    return o->m_root;
}

OccurrenceRoot::OccurrenceRoot(Instance* instance) : Occurrence(instance, nullptr)
{
    // Must be set before activate() creates children, as each child copies the root pointer from
    // its parent when constructed.
    m_root = this;
    m_selection = kr::Reference<SelectionSet>(new SelectionSet());
    kr::Reference<TransactionManager> manager = TransactionManager::create();
    manager->setOpState(TransactionManager::Opening);
    setTransactionManager(manager.get());
    if (transactionDisabled()) {
        manager->setOpState(TransactionManager::NotReady);
    } else {
        epKernel::startTransaction(this, krString::intern_dynamic(krString::IString("Opening Doc", krString::UTF8Encoding)));
        // Set once more after the transaction has started, so the manager is in the opening state
        // whatever the start made of it.
        manager->setOpState(TransactionManager::Opening);
    }
    // Owning the group may relate this view to others, whose managers
    // merge with the one it has now.
    addGroupOwner();
}

OccurrenceRoot::~OccurrenceRoot()
{
    destroySceneViews();
    // The children stop owning groups while the root can still be told.
    releaseChildren();
    removeGroupOwner();
    if (!m_manager.isNull())
        m_manager->removeOccurrenceRoot(this);
    Application* app = Application::getApp();
    if (app && app->getActiveOccurrenceRoot() == this)
        resetActiveOccurrenceRoot(nullptr);
    if (app)
        app->removeOccurrenceRoot(this);
    m_manager = kr::Reference<TransactionManagerBase>();
    m_selection = kr::Reference<SelectionSet>();
    m_oldRootManip = kr::Reference<ManipulatorBase>();
    m_rootManip = kr::Reference<ManipulatorBase>();
}

void OccurrenceRoot::setRootManip(ManipulatorBase* manipulator)
{
    m_rootManip = kr::Reference<ManipulatorBase>(manipulator);
}

void OccurrenceRoot::setOldRootManip(ManipulatorBase* manipulator)
{
    m_oldRootManip = kr::Reference<ManipulatorBase>(manipulator);
}

kr::Reference<OccurrenceRoot> OccurrenceRoot::create(Instance* instance)
{
    kr::Reference<OccurrenceRoot> root(new OccurrenceRoot(instance));
    root->activate();
    return root;
}

void OccurrenceRoot::setActiveOccurrence(Occurrence* occurrence)
{
    // Null, the occurrence already active and one from another tree are ignored without a signal.
    // The pointer holds no reference; ~Occurrence and leaveTree reset it, and they emit no signal
    // either.
    if (!occurrence || occurrence == m_activeOccurrence || occurrence->getOccurrenceRoot() != this)
        return;
    Occurrence* previous = m_activeOccurrence;
    m_activeOccurrence = occurrence;
    sigActiveOccurrenceChanged.emit(previous, occurrence);
}

void OccurrenceRoot::sendRootGroupBindSignal(bool bound)
{
    sigRootGroupBind.emit(this, bound);
}

EntityOccurrence<Document> OccurrenceRoot::getDocument()
{
    Instance* instance = getInstance();
    Document* d = instance ? instance->getGroupKey().isDocumentBound() : nullptr;
    return EntityOccurrence<Document>(this, d);
}

void OccurrenceRoot::notifyDocumentKeyModified(Document* document)
{
    if (Instance* instance = getInstance())
        instance->notifyDocumentKeyModified(document);
}

void OccurrenceRoot::addRelated(OccurrenceRoot* other)
{
    if (!other || other == this)
        return;
    // A pair is recorded once, in the root with the lower address, so both call directions reach
    // the same counter. After three calls for one pair the managers have been merged once, and it
    // takes three calls of removeRelated before split is called.
    OccurrenceRoot* lower = std::less<OccurrenceRoot*>()(this, other) ? this : other;
    OccurrenceRoot* higher = lower == this ? other : this;
    if (lower->m_related.add(higher))
        lower->mergeTransactionManager(higher);
}

void OccurrenceRoot::mergeTransactionManager(OccurrenceRoot* other)
{
    TransactionManager* mine = getTransactionManager();
    TransactionManager* theirs = other->getTransactionManager();
    if (mine && theirs && mine != theirs)
        mine->merge(theirs);
}

void OccurrenceRoot::removeRelated(OccurrenceRoot* other)
{
    if (!other || other == this)
        return;
    OccurrenceRoot* lower = std::less<OccurrenceRoot*>()(this, other) ? this : other;
    OccurrenceRoot* higher = lower == this ? other : this;
    if (lower->m_related.remove(higher)) {
        if (TransactionManager* m = lower->getTransactionManager())
            m->split();
    }
}

void OccurrenceRoot::setTransactionManager(TransactionManagerBase* manager)
{
    // The old manager is told before its reference is replaced, since that reference may be the
    // last one.
    if (!m_manager.isNull())
        m_manager->removeOccurrenceRoot(this);
    m_manager = kr::Reference<TransactionManagerBase>(manager);
    if (manager)
        manager->addOccurrenceRoot(this);
}

CandidateTransactionManager* OccurrenceRoot::getCandidateTransactionManager() const
{
    TransactionManagerBase* m = m_manager.get();
    return m && m->isCandidate() ? static_cast<CandidateTransactionManager*>(m) : nullptr;
}

TransactionManager* OccurrenceRoot::getTransactionManager() const
{
    TransactionManagerBase* m = m_manager.get();
    // m_manager can hold either kind, and static_cast checks nothing, so isCandidate() has to
    // decide first. With a candidate in place this gives null, and the transaction methods here
    // then do nothing.
    return m && !m->isCandidate() ? static_cast<TransactionManager*>(m) : nullptr;
}

Transaction* OccurrenceRoot::getActiveTransaction() const
{
    TransactionManager* m = getTransactionManager();
    return m ? m->getActiveTransaction() : nullptr;
}

Transaction* OccurrenceRoot::startTransaction(const krString::DynamicIString& name)
{
    TransactionManager* m = getTransactionManager();
    if (!m)
        return nullptr;
    m->onPreTransacting(this);
    return m->startTransaction(name);
}

Transaction* OccurrenceRoot::startTransaction(const krString::DynamicIString& name, bool interactive)
{
    return epKernel::startTransaction(this, name, interactive);
}

void OccurrenceRoot::endTransaction(Transaction* t)
{
    TransactionManager* m = getTransactionManager();
    // An end that arrives while the manager is undoing, redoing or aborting is ignored, so
    // onCommitted does not run in the middle of those.
    if (!m || m->isUndoing() || m->isRedoing() || m->isAborting())
        return;
    m->endTransaction(t);
    m->onCommitted();
}

void OccurrenceRoot::abortTransaction(Transaction* t)
{
    TransactionManager* m = getTransactionManager();
    if (!m)
        return;
    m->onPreAbort(this);
    // An active operation is ended in place of the transaction. The manager's abort, onAborted and
    // the application's update are then not called from here.
    if (OperationContext* op = m->getOperationManager().getActiveOperation()) {
        op->end(true, false, false);
        return;
    }
    m->abortTransaction(t);
    m->onAborted();
    if (Application* app = Application::getApp())
        app->updateOccurrence(this);
}

bool OccurrenceRoot::undoTransaction(Transaction* t)
{
    TransactionManager* m = getTransactionManager();
    if (!m)
        return false;
    // Without a named transaction, an active operation takes the undo itself, and onPreUndo and
    // onUndone are not called here. Naming one goes straight to the manager; redoTransaction
    // follows the same rule.
    if (!t)
        if (OperationContext* op = m->getOperationManager().getActiveOperation())
            return op->undo();
    m->onPreUndo(this);
    const bool result = m->undo(t);
    m->onUndone();
    return result;
}

bool OccurrenceRoot::redoTransaction(Transaction* t)
{
    TransactionManager* m = getTransactionManager();
    if (!m)
        return false;
    if (!t)
        if (OperationContext* op = m->getOperationManager().getActiveOperation())
            return op->redo();
    m->onPreRedo(this);
    const bool result = m->redo(t);
    m->onRedone();
    return result;
}

void OccurrenceRoot::resetTransactionMgr()
{
    if (TransactionManager* m = getTransactionManager())
        m->reset();
}

void OccurrenceRoot::transactionStarted(int code)
{
    kr::vector<SceneView*> views;
    getSceneViews(views);
    for (SceneView* view : views)
        if (view)
            view->transactionStarted(code);
}

void OccurrenceRoot::transactionEnded(int code)
{
    kr::vector<SceneView*> views;
    getSceneViews(views);
    for (SceneView* view : views)
        if (view)
            view->transactionEnded(code);
    TransactionManager* m = getTransactionManager();
    if (!m || !(m->isUndone() || m->isRedone()))
        return;
    // An undo or a redo changes the document too, so it is marked as needing a save. Other endings
    // leave that flag alone here.
    Instance* instance = getInstance();
    if (Document* d = instance ? instance->getDocument() : nullptr)
        d->setNeedSave(true);
}

void resetActiveOccurrenceRoot(OccurrenceRoot* root)
{
    Application::instance().setActiveOccurrenceRoot(root);
}

}  // namespace epKernel
