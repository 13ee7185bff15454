/*
 * Walks a graph depth first without recursion, numbering nodes when they are found and when they
 * are done, and lets a subclass steer it through hooks. Nodes hand out iterators, and an iterator
 * owns a replaceable core that knows the position; the walk keeps one iterator and a stack of
 * those above it. An arc is classified from the two number tables, then offered to onPreVisit, and
 * the gatekeeper for its type decides whether the walk descends. The tables outlive a walk, so
 * walks from several starts share one numbering until clear empties them.
 */
#include "AddIns/DesignCapture/Graph/DCGraphSearch.h"

#include <cstdio>

namespace epDC {

namespace {

// What a base core points at: a node that stands for nothing.
DCAGNode& dcSearchPlaceholderNode()
{
    static DCAGNode node;
    return node;
}

}  // namespace

// ---- nodes ------------------------------------------------------------------------------

DCAGNode::~DCAGNode() = default;

bool DCAGNode::operator==(const DCAGNode& other) const
{
    return this == &other;
}

bool DCAGNode::operator!=(const DCAGNode& other) const
{
    return !(*this == other);
}

void* DCAGNode::getNodeHandle() const
{
    // A walk numbers nodes by this handle, so nodes that keep the base's null handle count as one
    // and the same node; a class meant to be walked has to return a handle of its own.
    return nullptr;
}

krString::CString DCAGNode::debugName()
{
    return krString::CString("");
}

DCAGIterator DCAGNode::beginIterator()
{
    return DCAGIterator(this);
}

DCAGIterator DCAGNode::endIterator()
{
    return DCAGIterator(this);
}

// ---- iterator cores and iterators ------------------------------------------------------

DCAGIteratorCore::~DCAGIteratorCore() = default;

bool DCAGIteratorCore::isEqual(DCAGIteratorCore*)
{
    // Not equal even to itself, so an iterator on a base core does not compare equal to an end
    // iterator. The walk finishes a node on reaching that equality, which a core with real
    // positions has to provide.
    return false;
}

DCAGIteratorCore* DCAGIteratorCore::getCopy()
{
    return new DCAGIteratorCore();
}

void DCAGIteratorCore::advance() {}

DCAGNode* DCAGIteratorCore::operator*()
{
    return &dcSearchPlaceholderNode();
}

DCAGNode* DCAGIteratorCore::operator->()
{
    return &dcSearchPlaceholderNode();
}

krString::CString DCAGIteratorCore::edgeName()
{
    return krString::CString("");
}

DCAGIterator::DCAGIterator() : m_core(new DCAGIteratorCore()) {}

DCAGIterator::DCAGIterator(DCAGNode* node) : m_core(new DCAGIteratorCore(node)) {}

// A null core is replaced by a base one, so the operators below can call through m_core without a
// test.
DCAGIterator::DCAGIterator(DCAGIteratorCore* core) : m_core(core ? core : new DCAGIteratorCore()) {}

DCAGIterator::DCAGIterator(const DCAGIterator& other) : m_core(other.m_core->getCopy()) {}

DCAGIterator::~DCAGIterator()
{
    delete m_core;
}

DCAGIterator& DCAGIterator::operator=(const DCAGIterator& other)
{
    if (this == &other)
        return *this;
    // Copied before the old core is deleted, so that a throw from getCopy leaves this iterator as
    // it was.
    DCAGIteratorCore* copy = other.m_core->getCopy();
    delete m_core;
    m_core = copy;
    return *this;
}

bool DCAGIterator::isEqual(const DCAGIterator& other) const
{
    return m_core->isEqual(other.m_core);
}

bool DCAGIterator::operator==(const DCAGIterator& other) const
{
    return isEqual(other);
}

bool DCAGIterator::operator!=(const DCAGIterator& other) const
{
    return !isEqual(other);
}

DCAGIterator& DCAGIterator::operator++()
{
    m_core->advance();
    return *this;
}

DCAGNode* DCAGIterator::operator*() const
{
    return **m_core;
}

DCAGNode* DCAGIterator::operator->() const
{
    return **m_core;
}

krString::CString DCAGIterator::edgeName() const
{
    return m_core->edgeName();
}

// ---- the search -------------------------------------------------------------------------

DCAbstractGraphDepthFirstSearch::DCAbstractGraphDepthFirstSearch() = default;

DCAbstractGraphDepthFirstSearch::~DCAbstractGraphDepthFirstSearch() = default;

void DCAbstractGraphDepthFirstSearch::dumpPreList()
{
    std::printf("pre size = %d\n", m_pre.size());
    for (const auto& e : m_pre)
        std::printf("   %p %d\n", e.first, e.second);
}

void DCAbstractGraphDepthFirstSearch::dumpPostList()
{
    std::printf("post size = %d\n", m_post.size());
    for (const auto& e : m_post)
        std::printf("   %p %d\n", e.first, e.second);
}

void DCAbstractGraphDepthFirstSearch::clear()
{
    m_preCounter = 0;
    m_postCounter = 0;
    m_stack.clear();
    m_pre.clear();
    m_post.clear();
}

bool DCAbstractGraphDepthFirstSearch::onPreVisit(bool& stop)
{
    stop = false;
    return true;
}

bool DCAbstractGraphDepthFirstSearch::onPostVisit(bool& stop)
{
    stop = false;
    return true;
}

bool DCAbstractGraphDepthFirstSearch::checkGateKeepers()
{
    switch (m_arcType) {
    case eTreeArc: return onVisitTree();
    case eBackArc: return onVisitBack();
    case eDownArc: return onVisitDown();
    case eCrossArc: return onVisitCross();
    case eNoArc: break;
    }
    // eNoArc ends up here: past the last arc there is nothing to refuse, and the null target ends
    // the descent instead.
    return true;
}

bool DCAbstractGraphDepthFirstSearch::hasSeen(const DCAGNode* node) const
{
    return node && m_pre.contains(node->getNodeHandle());
}

DCAGIterator DCAbstractGraphDepthFirstSearch::getBeginIterator(DCAGNode* node)
{
    return node->beginIterator();
}

DCAGIterator DCAbstractGraphDepthFirstSearch::getEndIterator(DCAGNode* node)
{
    return node->endIterator();
}

int DCAbstractGraphDepthFirstSearch::discoveryNumber(const DCAGNode* node) const
{
    auto it = node ? m_pre.find(node->getNodeHandle()) : m_pre.end();
    return it == m_pre.end() ? -1 : it->second;
}

int DCAbstractGraphDepthFirstSearch::finishNumber(const DCAGNode* node) const
{
    auto it = node ? m_post.find(node->getNodeHandle()) : m_post.end();
    return it == m_post.end() ? -1 : it->second;
}

void DCAbstractGraphDepthFirstSearch::setType()
{
    if (!m_target) {
        m_arcType = eNoArc;
    } else {
        void* target = m_target->getNodeHandle();
        auto pre = m_pre.find(target);
        if (pre == m_pre.end()) {
            m_arcType = eTreeArc;
        } else if (!m_post.contains(target)) {
            m_arcType = eBackArc;
        } else {
            // Both nodes are numbered here, so the order of discovery decides. From node 0 to a
            // finished node 2 the arc goes down; from node 3 to a finished node 1 it crosses. An
            // arc from an unfinished node to itself was caught above as a back arc.
            const int current = discoveryNumber(m_current);
            m_arcType = pre->second > current ? eDownArc : eCrossArc;
        }
    }
    m_arcName = m_iterator.edgeName();
}

bool DCAbstractGraphDepthFirstSearch::positionArc(bool& result)
{
    m_target = *m_iterator;
    setType();
    bool stop = false;
    result = onPreVisit(stop);
    return stop;
}

// The gatekeepers say yes to each arc type by default, so nodes already numbered are entered again
// too. On a graph with cycles the walk therefore ends only if a hook refuses back arcs or stops at
// them, as DCCycleChecker::onPreVisit does. A stop returns at once, without finish numbers for the
// nodes on the current path.
bool DCAbstractGraphDepthFirstSearch::walk(DCAGNode* start)
{
    if (!start)
        return false;
    bool stop = false;
    bool result = false;
    m_depth = 0;
    auto discover = [this](DCAGNode* node) {
        void* h = node->getNodeHandle();
        if (!m_pre.contains(h))
            m_pre[h] = m_preCounter++;
    };
    discover(start);
    m_current = start;
    m_iterator = getBeginIterator(start);
    if (positionArc(result))
        return result;
    // The hook's plain answer counts only here, for the start's first arc; later answers matter
    // just together with a stop. A no skips the arcs and merely finishes the start.
    if (result) {
        for (;;) {
            // Descend as far as the gatekeepers let the search.
            if (checkGateKeepers()) {
                while (m_target) {
                    // The iterator is stored while still on the arc taken; the way back steps it
                    // on.
                    m_stack.push_back(StackEntry{m_iterator, m_current});
                    ++m_depth;
                    m_current = m_target;
                    discover(m_current);
                    m_iterator = getBeginIterator(m_current);
                    if (positionArc(result))
                        return result;
                    if (!checkGateKeepers())
                        break;
                }
            }
            // Skip the arc just looked at.
            if (m_iterator != getEndIterator(m_current)) {
                ++m_iterator;
                if (positionArc(result))
                    return result;
            }
            // Back up through the finished levels.
            while (m_iterator == getEndIterator(m_current) && m_depth > 0) {
                result = onPostVisit(stop);
                if (stop)
                    return result;
                DCAGNode* finished = m_current;
                m_post[finished->getNodeHandle()] = m_postCounter++;
                m_target = finished;
                StackEntry& top = m_stack.back();
                m_iterator = top.iterator;
                m_current = top.node;
                // Classified again for onPostArc, now with a finished target, so a tree arc shows
                // as a down arc in that hook: with numbers 1 for the node and 2 for its child, 2 >
                // 1 gives eDownArc.
                setType();
                m_stack.pop_back();
                --m_depth;
                onPostArc();
                ++m_iterator;
                if (positionArc(result))
                    return result;
            }
            if (m_iterator == getEndIterator(m_current)) {
                result = onPostVisit(stop);
                if (stop)
                    return result;
                break;
            }
        }
    }
    m_post[start->getNodeHandle()] = m_postCounter++;
    return false;
}

// ---- behaviour --------------------------------------------------------------------------

kr::Reference<Behavior> Behavior::create()
{
    return kr::Reference<Behavior>(new Behavior());
}

Behavior::~Behavior() = default;

void Behavior::createDependancy(Role, epKernel::Entity*, Role, epKernel::Entity*) {}

void Behavior::removeDependancy(Role, epKernel::Entity*, Role, epKernel::Entity*) {}

}  // namespace epDC
