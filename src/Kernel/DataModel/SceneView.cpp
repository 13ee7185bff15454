/*
 * Holds the nodes of one group occurrence, brings them up to date and walks them. New and changed
 * nodes wait in m_toUpdate; updateNode moves new ones into m_nodes, updates the others in place
 * and drops those marked as removed. Nested groups hang below as an instance node whose target is
 * another view, and the whole tree shares the root view's lock. The iterators walk this structure
 * depth first from a stack of frames, seeing just what has joined m_nodes. A separate manager maps
 * purposes to scene indexes.
 */
#include "Kernel/DataModel/SceneGraph.h"

#include "Base/OS/DebugChannel.h"
#include "Base/OS/StopWatch.h"
#include "Kernel/DataModel/Entity.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/KernelDebug.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/Transformation.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace epKernel {

namespace {

// One shared object that lives until the program ends, so getTransformation can return a reference
// even for a view without an occurrence.
const Transformation& sceneViewIdentity()
{
    static const kr::Reference<Transformation> identity(new Transformation());
    return *identity;
}

}  // namespace

// ---- scene view ---------------------------------------------------------------------

SceneView::SceneView(Occurrence* occurrence, SceneInstance* parent, SceneView* rootView)
    : SceneNode(occurrence ? occurrence->getGroup() : nullptr, parent, rootView ? rootView : this),
      m_occurrence(occurrence)
{
}

SceneView::~SceneView()
{
    deleteChildren();
}

Group* SceneView::getGroup() const
{
    return m_occurrence ? m_occurrence->getGroup() : nullptr;
}

Instance* SceneView::getInstance() const
{
    return m_occurrence ? m_occurrence->getInstance() : nullptr;
}

SceneInstance* SceneView::getParentInstance() const
{
    return static_cast<SceneInstance*>(getParent());
}

const Transformation& SceneView::getTransformation() const
{
    return m_occurrence ? m_occurrence->getTransformation() : sceneViewIdentity();
}

EntityOccurrence<Entity> SceneView::getEntity() const
{
    Group* group = getGroup();
    if (!group)
        return EntityOccurrence<Entity>();
    return EntityOccurrence<Entity>(m_occurrence, group);
}

Entity* SceneView::getEntityPtr() const
{
    return getGroup();
}

// Can be called on any view of the tree but updates from the root. False means that the
// application has locked updates and nothing was done; true is returned for a clean tree too.
bool SceneView::update()
{
    SceneView* root = getRootView();
    Application* app = Application::getApp();
    if (app && app->isUpdateLocked())
        return false;
    // Declared before the guard so that it is destroyed after it: the mutex is a member of the
    // root and must be unlocked before the last reference can go.
    kr::Reference<SceneNode> hold(root);
    // Runs ahead of the dirty test and outside the lock, so changes it makes to the nodes are part
    // of this traversal.
    if (app && root->m_occurrence)
        app->updateOccurrence(root->m_occurrence);
    const bool wasDirty = root->isDirty();
    std::lock_guard<std::recursive_mutex> guard(root->m_lock);
    krOS::StopWatch watch;
    watch.start();
    Group* group = root->getGroup();
    if (group)
        group->setUpdatingNodes(true);
    root->updateNode();
    if (group)
        group->setUpdatingNodes(false);
    if (wasDirty)
        debugSceneGraph().print("Scene graph update traversal took %f seconds.\n", watch.stop());
    return true;
}

void SceneView::updateNode()
{
    if (!isDirty())
        return;
    kr::Reference<SceneNode> self(this);
    preUpdate();
    // The first update, or the first after fullRestart, fills the view. The new leaves land in
    // m_toUpdate and are handled by the loop below in the same pass.
    if (isCreated())
        _buildSceneLeafs();
    int removals = 0;
    // Update hooks may enrol more nodes: the list is read afresh each time.
    for (int i = 0; i < m_toUpdate.size(); ++i) {
        // Copied, not referenced: an append during the update can move the list's storage, and the
        // node must stay alive meanwhile.
        kr::Reference<SceneNode> node = m_toUpdate[i];
        if (node->isDeleted()) {
            // A node made and removed since the last update never joins.
            if (!node->isCreated())
                ++removals;
            continue;
        }
        // Must be asked before updateNode, which clears the dirty bits and with them the mark of a
        // new node.
        if (node->isCreated())
            m_nodes.append(node);
        node->updateNode();
    }
    m_toUpdate.clear();
    // removals counts nodes that are in m_nodes, so the list is compacted only when there is
    // something to take out.
    if (removals > 0)
        _removeDeletedNodes(removals);
    postUpdate();
    clearDirtyBits();
}

// Hands over whatever the group lists; addNewLeaf passes over groups and instances, which enter
// through addSceneInstance instead.
void SceneView::_buildSceneLeafs()
{
    Group* group = getGroup();
    if (!group)
        return;
    kr::vector<Entity*> entities;
    group->getAllEntities(entities);
    for (Entity* e : entities)
        addNewLeaf(e);
}

// Compacts in place and keeps the order. With A, B, C, B deleted and count 1: A stays, B is
// skipped, C moves to slot 1, kept ends at 2 and one eraseBack drops the old last slot. Once count
// reaches 0, later nodes are kept without being asked.
void SceneView::_removeDeletedNodes(int count)
{
    int kept = 0;
    for (int i = 0; i < m_nodes.size(); ++i) {
        if (count > 0 && m_nodes[i]->isDeleted()) {
            --count;
            continue;
        }
        if (kept != i)
            m_nodes[kept] = m_nodes[i];
        ++kept;
    }
    while (m_nodes.size() > kept)
        m_nodes.eraseBack();
}

void SceneView::modified(EModification kind)
{
    // Read before the change, so that sigModified goes out once, on the step from clean to dirty;
    // further changes stay silent until an update has cleared the bits.
    const bool wasDirty = isDirty();
    SceneNode::modified(kind);
    Group* group = getGroup();
    // Done outside SceneNode::modified, which returns early for a pending kind; changeStatus also
    // hands the state to the nodes.
    if (kind == eVisibility)
        changeStatus(eStatusVisible, group && group->isVisible());
    else if (kind == eSuppression)
        changeStatus(eStatusSuppressed, group && group->isSuppressed());
    if (!wasDirty && isDirty())
        sigModified.emit(this);
}

// Reaches the nodes in m_nodes; one that has not joined yet is already dirty. Children that enrol
// themselves append to m_toUpdate, so this list does not change under the loop.
void SceneView::notifyChildren(EModification kind)
{
    for (int i = 0; i < m_nodes.size(); ++i)
        static_cast<SceneNode*>(m_nodes[i].get())->modified(kind);
}

void SceneView::changeStatus(EStatus bit, bool on)
{
    SceneNode::changeStatus(bit, on);
    for (int i = 0; i < m_nodes.size(); ++i)
        static_cast<SceneNode*>(m_nodes[i].get())->changeStatus(bit, on);
}

// Marks the nodes as removed and then lets go of the group. They leave m_nodes at the next update;
// fullRestart is the counterpart.
void SceneView::fullReset()
{
    for (int i = 0; i < m_nodes.size(); ++i)
        static_cast<SceneNode*>(m_nodes[i].get())->removeSceneNode();
    modified(eMembership);
    SceneNode::fullReset();
}

void SceneView::fullRestart()
{
    // Puts the view back in the state of a new one, so the next updateNode builds its leaves
    // again.
    setDirtyBits((1u << eNewNode) | (1u << eCreate));
    SceneNode::fullRestart();
}

void SceneView::addLeaf(EntityModification& m)
{
    const Entity::EModificationType type = m.getType();
    if (type != Entity::eVisibilityOfGroupMember && type != Entity::eMembership &&
        type != Entity::eSuppressionOfGroupMember)
        return;
    Entity* entity = m.getModifiedEntity();
    if (!entity || entity->isGroup() || entity->isInstance())
        return;
    // A removal is announced with the member too: only a member the group
    // still draws gets a leaf.
    Group* group = getGroup();
    if (!group || group->getRootEntity(entity->getId()) != entity)
        return;
    // Membership, visibility and suppression changes can each announce the same entity; this test
    // keeps it to one live leaf per view.
    if (!_hasSceneLeafOf(entity))
        addNewLeaf(entity);
}

// Asks the entity's listeners instead of searching the lists, so leaves still waiting in
// m_toUpdate answer too, while removed ones stay silent.
bool SceneView::_hasSceneLeafOf(Entity* entity)
{
    // Another view's probe of the same entity may have left the flag set through a leaf of this
    // view.
    m_testFlag = false;
    // Only leaves answer a modification of no kind: each marks its view.
    EntityModification probe(entity, Entity::eNone);
    entity->getSignal().emit(probe);
    const bool found = m_testFlag;
    m_testFlag = false;
    return found;
}

// Returns null for a group, an instance or a refused allocation; then nothing is enrolled.
kr::Reference<SceneLeaf> SceneView::addNewLeaf(Entity* entity)
{
    if (!entity || entity->isGroup() || entity->isInstance())
        return kr::Reference<SceneLeaf>();
    kr::Reference<SceneLeaf> leaf = allocateLeaf(entity, this);
    // Needed explicitly: a new node is dirty from birth, so modified would not enrol it.
    if (!leaf.isNull())
        addNodeToUpdate(kr::Reference<SceneNode>(leaf.get()));
    return leaf;
}

kr::Reference<SceneInstance> SceneView::addNewInstance(Instance* instance)
{
    kr::Reference<SceneInstance> node = allocateInstance(instance, this);
    if (!node.isNull())
        addNodeToUpdate(kr::Reference<SceneNode>(node.get()));
    return node;
}

kr::Reference<SceneView> SceneView::createNewView(Occurrence* occurrence, SceneInstance* instance)
{
    kr::Reference<SceneView> view = allocateView(occurrence, instance);
    if (!view.isNull() && occurrence)
        occurrence->addSceneView(m_sceneIndex, view.get());
    return view;
}

kr::Reference<SceneInstance> SceneView::addSceneInstance(Occurrence* occurrence)
{
    if (!occurrence)
        return kr::Reference<SceneInstance>();
    // One lock over both steps, so no update under the same lock sees the instance node before its
    // target is set.
    std::lock_guard<std::recursive_mutex> guard(getRootView()->getLock());
    kr::Reference<SceneInstance> node = addNewInstance(occurrence->getInstance());
    if (!node.isNull())
        if (kr::Reference<SceneView> view = createNewView(occurrence, node.get()); !view.isNull())
            node->setTarget(view.get());
    return node;
}

namespace {

// The first live node of the lists that stands for the entity, of the kind
// asked for; nodes not yet updated are looked at too.
SceneNode* sceneViewFindNode(const kr::vector<kr::Reference<SceneNode>>& nodes,
                             const kr::vector<kr::Reference<SceneNode>>& pending, Entity* entity, bool instance)
{
    // Joined nodes come first, then waiting ones, so a node added since the last update can be
    // removed again.
    for (const auto* list : {&nodes, &pending})
        for (int i = 0; i < list->size(); ++i) {
            SceneNode* n = (*list)[i].get();
            if (!n->isDeleted() && n->getEntityPtr() == entity &&
                (instance ? n->isSceneInstance() : n->isSceneLeaf()))
                return n;
        }
    return nullptr;
}

}  // namespace

// Matches by the occurrence's instance and marks the node; a second call finds no live node and
// returns false.
bool SceneView::removeSceneInstance(Occurrence* occurrence)
{
    Instance* instance = occurrence ? occurrence->getInstance() : nullptr;
    if (!instance)
        return false;
    SceneNode* node = sceneViewFindNode(m_nodes, m_toUpdate, instance, true);
    if (!node)
        return false;
    node->removeSceneNode();
    return true;
}

bool SceneView::removeSceneLeaf(Entity* entity)
{
    if (!entity)
        return false;
    SceneNode* node = sceneViewFindNode(m_nodes, m_toUpdate, entity, false);
    if (!node)
        return false;
    node->removeSceneNode();
    return true;
}

// Does not look for duplicates: callers enrol a node when it is made or when it turns dirty.
void SceneView::addNodeToUpdate(kr::Reference<SceneNode> node)
{
    if (!node.isNull())
        m_toUpdate.append(node);
}

void SceneView::deleteChildren()
{
    // The parent may already point to another view, so its target is cleared only if it is still
    // this one.
    if (SceneInstance* parent = getParentInstance())
        if (parent->getTarget() == this)
            parent->setTarget(nullptr);
    setParentNode(nullptr);
    // Nodes that others still hold go quiet: their view and root view go.
    for (auto* list : {&m_nodes, &m_toUpdate})
        for (int i = 0; i < list->size(); ++i) {
            SceneNode* n = (*list)[i].get();
            // Must come before m_entity is cleared, or disconnectEntity would return without
            // disconnecting.
            n->disconnectEntity();
            n->m_entity = nullptr;
            n->setParentNode(nullptr);
        }
    m_nodes.clear();
    m_toUpdate.clear();
}

// ---- iteration ----------------------------------------------------------------------

SceneNodeIterator::SceneNodeIterator(SceneView* view)
{
    if (view)
        push(view);
}

// Opens a frame for a node that can have children. Position -1 stands for the node itself, 0 to
// count - 1 for its children; a leaf gets no frame and is seen through its parent's position. The
// count is fixed here.
void SceneNodeIterator::push(SceneNode* node)
{
    if (node->isSceneView()) {
        SceneView* view = static_cast<SceneView*>(node);
        m_stack.append(Frame{nullptr, view, -1, view->getNumNodes()});
    } else if (node->isSceneInstance()) {
        SceneInstance* instance = static_cast<SceneInstance*>(node);
        m_stack.append(Frame{instance, nullptr, -1, instance->getTarget() ? 1 : 0});
    }
}

SceneNode* SceneNodeIterator::getSceneNode() const
{
    if (m_stack.empty())
        return nullptr;
    const Frame& f = m_stack.back();
    if (f.position < 0)
        return f.instance ? static_cast<SceneNode*>(f.instance) : f.view;
    if (f.view)
        return f.view->getNode(f.position);
    return f.instance->getTarget();
}

void SceneNodeIterator::next()
{
    if (m_stack.empty())
        return;
    ++m_stack.back().position;
    while (m_stack.back().position >= m_stack.back().count) {
        m_stack.eraseBack();
        if (m_stack.empty())
            return;
        ++m_stack.back().position;
    }
    if (SceneNode* node = getSceneNode())
        push(node);
}

// On a view or an instance, drops its frame before its children are visited; the following next()
// goes on with the sibling after it.
void SceneNodeIterator::prune()
{
    if (!m_stack.empty())
        m_stack.eraseBack();
}

SceneLeafIterator::SceneLeafIterator(SceneView* view) : m_nodes(view)
{
    skipToLeaf();
}

// Stops on a leaf or at the end, which is what makes the cast in getSceneLeaf valid.
void SceneLeafIterator::skipToLeaf()
{
    while (m_nodes.isValid() && !m_nodes.getSceneNode()->isSceneLeaf())
        m_nodes.next();
}

SceneLeaf* SceneLeafIterator::getSceneLeaf() const
{
    return m_nodes.isValid() ? static_cast<SceneLeaf*>(m_nodes.getSceneNode()) : nullptr;
}

void SceneLeafIterator::next()
{
    m_nodes.next();
    skipToLeaf();
}

// ---- scene indexes ------------------------------------------------------------------

SceneViewManager& SceneViewManager::getInstance()
{
    static SceneViewManager manager;
    return manager;
}

// The index is the purpose's position in the list: the first gets 0, the second 1. Asking again
// for a known purpose returns the same index.
int SceneViewManager::allocateIndex(const krString::CString& purpose)
{
    const int found = findIndex(purpose);
    if (found >= 0)
        return found;
    m_purposes.append(purpose);
    return static_cast<int>(m_purposes.size()) - 1;
}

int SceneViewManager::findIndex(const krString::CString& purpose) const
{
    for (int i = 0; i < m_purposes.size(); ++i)
        if (m_purposes[i] == purpose)
            return static_cast<int>(i);
    return -1;
}

const char* SceneViewManager::getPurpose(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_purposes.size()))
        return nullptr;
    return m_purposes[index].asChar();
}

}  // namespace epKernel
