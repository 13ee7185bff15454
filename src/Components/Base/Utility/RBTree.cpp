// The type-erased red-black tree.
#include "Base/Utility/RBTree.h"

#include <cstring>
#include <utility>

namespace kr {

namespace {

constexpr int kTreeNodesPerBlock = 10;

// The header is the only red node whose parent's parent is itself; in an
// empty tree it has no parent at all.
bool isHeader(const RBTreeImpl::Node* x)
{
    return x->color == RBTreeImpl::Red && (!x->parent || x->parent->parent == x);
}

}  // namespace

// ---- node navigation -----------------------------------------------------

RBTreeImpl::Node* RBTreeImpl::Node::next()
{
    Node* x = this;
    if (isHeader(x) && (!x->parent))
        return x;
    if (x->right) {
        if (isHeader(x))
            return x;  // past the end stays at the end
        x = x->right;
        while (x->left)
            x = x->left;
        return x;
    }
    Node* y = x->parent;
    while (x == y->right) {
        x = y;
        y = y->parent;
    }
    // Stepping up from the rightmost node reaches the header through the
    // root, whose parent it is.
    if (x->right != y)
        x = y;
    return x;
}

RBTreeImpl::Node* RBTreeImpl::Node::prev()
{
    Node* x = this;
    if (isHeader(x))
        return x->parent ? x->right : x;
    if (x->left) {
        x = x->left;
        while (x->right)
            x = x->right;
        return x;
    }
    Node* y = x->parent;
    while (x == y->left) {
        x = y;
        y = y->parent;
    }
    return y;
}

RBTreeImpl::Node* RBTreeImpl::sFindLeftMost(Node* node)
{
    while (node && node->left)
        node = node->left;
    return node;
}

RBTreeImpl::Node* RBTreeImpl::sFindRightMost(Node* node)
{
    while (node && node->right)
        node = node->right;
    return node;
}

int RBTreeImpl::sDistanceBetween(const Node* first, const Node* last)
{
    int n = 0;
    while (first != last) {
        first = first->next();
        ++n;
    }
    return n;
}

// ---- construction --------------------------------------------------------

RBTreeImpl::RBTreeImpl(const TypeUtil* typeUtil)
    : m_count(0),
      m_typeUtil(typeUtil),
      m_pool(static_cast<uint64_t>(typeUtil->nodeSize), kTreeNodesPerBlock)
{
    initializeTreeState();
}

RBTreeImpl::RBTreeImpl(const RBTreeImpl& other)
    : m_count(0),
      m_typeUtil(other.m_typeUtil),
      m_pool(static_cast<uint64_t>(other.m_typeUtil->nodeSize), kTreeNodesPerBlock)
{
    initializeTreeState();
    copy(other);
}

RBTreeImpl& RBTreeImpl::operator=(const RBTreeImpl& other)
{
    copy(other);
    return *this;
}

RBTreeImpl::~RBTreeImpl()
{
    if (m_header.parent)
        m_typeUtil->destroyAll(this, m_header.parent);
}

void RBTreeImpl::initialize(const TypeUtil* typeUtil)
{
    m_typeUtil = typeUtil;
    initializeTreeState();
}

void RBTreeImpl::initialize(const RBTreeImpl& other)
{
    m_typeUtil = other.m_typeUtil;
    initializeTreeState();
    copy(other);
}

void RBTreeImpl::resetHeader()
{
    m_header.color = Red;
    m_header.parent = nullptr;
    m_header.left = &m_header;
    m_header.right = &m_header;
}

void RBTreeImpl::initializeTreeState()
{
    resetHeader();
    m_count = 0;
}

// ---- searches ------------------------------------------------------------

RBTreeImpl::Node* RBTreeImpl::findNode(const void* key) const
{
    Node* n = lowerBound(key);
    if (n == end() || lessKeyOf(key, n))
        return end();
    return n;
}

int RBTreeImpl::count(const void* key) const
{
    const Range r = equalRange(key);
    return sDistanceBetween(r.first, r.second);
}

RBTreeImpl::Range RBTreeImpl::equalRange(const void* key) const
{
    return Range{lowerBound(key), upperBound(key)};
}

// ---- insertion -----------------------------------------------------------

void RBTreeImpl::rotateLeft(Node* x)
{
    Node* y = x->right;
    x->right = y->left;
    if (y->left)
        y->left->parent = x;
    y->parent = x->parent;
    if (x == rootRef())
        rootRef() = y;
    else if (x == x->parent->left)
        x->parent->left = y;
    else
        x->parent->right = y;
    y->left = x;
    x->parent = y;
}

void RBTreeImpl::rotateRight(Node* x)
{
    Node* y = x->left;
    x->left = y->right;
    if (y->right)
        y->right->parent = x;
    y->parent = x->parent;
    if (x == rootRef())
        rootRef() = y;
    else if (x == x->parent->right)
        x->parent->right = y;
    else
        x->parent->left = y;
    y->right = x;
    x->parent = y;
}

void RBTreeImpl::rebalance(Node* x)
{
    x->color = Red;
    while (x != rootRef() && x->parent->color == Red) {
        Node* p = x->parent;
        Node* g = p->parent;
        if (p == g->left) {
            Node* uncle = g->right;
            if (uncle && uncle->color == Red) {
                p->color = Black;
                uncle->color = Black;
                g->color = Red;
                x = g;
            } else {
                if (x == p->right) {
                    x = p;
                    rotateLeft(x);
                    p = x->parent;
                }
                p->color = Black;
                g->color = Red;
                rotateRight(g);
            }
        } else {
            Node* uncle = g->left;
            if (uncle && uncle->color == Red) {
                p->color = Black;
                uncle->color = Black;
                g->color = Red;
                x = g;
            } else {
                if (x == p->left) {
                    x = p;
                    rotateRight(x);
                    p = x->parent;
                }
                p->color = Black;
                g->color = Red;
                rotateLeft(g);
            }
        }
    }
    rootRef()->color = Black;
}

RBTreeImpl::Node* RBTreeImpl::insertNode(Node* y, const void* key, const void* value, int side)
{
    Node* z = allocateNode();
    m_typeUtil->copyKey(keyPtrOfNode(z), key);
    if (m_typeUtil->copyValue) {
        if (value)
            m_typeUtil->copyValue(valuePtrOfNode(z), value);
        else if (m_typeUtil->defaultValue)
            m_typeUtil->defaultValue(valuePtrOfNode(z));
        else
            std::memset(valuePtrOfNode(z), 0,
                        static_cast<size_t>(m_typeUtil->nodeSize - m_typeUtil->valueOffset));
    }

    const bool toLeft = y == end() || side < 0 || (side == 0 && lessKeyOf(key, y));
    if (y == end()) {
        rootRef() = z;
        leftmost() = z;
        rightmost() = z;
    } else if (toLeft) {
        y->left = z;
        if (y == leftmost())
            leftmost() = z;
    } else {
        y->right = z;
        if (y == rightmost())
            rightmost() = z;
    }
    z->parent = y;
    z->left = nullptr;
    z->right = nullptr;
    rebalance(z);
    ++m_count;
    return z;
}

RBTreeImpl::Node* RBTreeImpl::insertNodeUnique(const void* key, const void* value)
{
    Node* y = nullptr;
    const bool left = m_typeUtil->insertPosition(this, key, &y);
    Node* candidate = y;
    if (left) {
        if (y == begin())
            return insertNode(y, key, value, -1);
        candidate = y->prev();
    }
    if (keyOfLess(candidate, key))
        return insertNode(y, key, value, left ? -1 : 1);
    return candidate;
}

RBTreeImpl::Node* RBTreeImpl::insertNodeNonUnique(const void* key, const void* value)
{
    Node* y = nullptr;
    const bool left = m_typeUtil->insertPosition(this, key, &y);
    return insertNode(y, key, value, left ? -1 : 1);
}

RBTreeImpl::Node* RBTreeImpl::insertNodeUnique(Node* h, const void* key, const void* value)
{
    if (!h || h == end()) {
        if (m_count > 0 && keyOfLess(rightmost(), key))
            return insertNode(rightmost(), key, value, 1);
        return insertNodeUnique(key, value);
    }
    if (lessKeyOf(key, h)) {
        if (h == leftmost())
            return insertNode(h, key, value, -1);
        Node* p = h->prev();
        if (keyOfLess(p, key))
            return p->right ? insertNode(h, key, value, -1) : insertNode(p, key, value, 1);
        return insertNodeUnique(key, value);
    }
    if (keyOfLess(h, key)) {
        if (h == rightmost())
            return insertNode(h, key, value, 1);
        Node* s = h->next();
        if (lessKeyOf(key, s))
            return h->right ? insertNode(s, key, value, -1) : insertNode(h, key, value, 1);
        return insertNodeUnique(key, value);
    }
    return h;  // equal to the hint
}

RBTreeImpl::Node* RBTreeImpl::insertNodeNonUnique(Node* h, const void* key, const void* value)
{
    if (!h || h == end()) {
        if (m_count > 0 && !lessKeyOf(key, rightmost()))
            return insertNode(rightmost(), key, value, 1);
        return insertNodeNonUnique(key, value);
    }
    if (!keyOfLess(h, key)) {
        // key <= h
        if (h == leftmost())
            return insertNode(h, key, value, -1);
        Node* p = h->prev();
        if (!lessKeyOf(key, p))
            return p->right ? insertNode(h, key, value, -1) : insertNode(p, key, value, 1);
        return insertNodeNonUnique(key, value);
    }
    // h < key
    if (h == rightmost())
        return insertNode(h, key, value, 1);
    Node* s = h->next();
    if (!keyOfLess(s, key))
        return h->right ? insertNode(s, key, value, -1) : insertNode(h, key, value, 1);
    return insertNodeNonUnique(key, value);
}

void* RBTreeImpl::getValuePtr(const void* key)
{
    Node* n = lowerBound(key);
    if (n == end() || lessKeyOf(key, n))
        n = insertNodeUnique(n, key, nullptr);
    return valuePtrOfNode(n);
}

// ---- erasure -------------------------------------------------------------

// Takes z out of the tree by relinking: with two children its in-order
// successor takes its place, links and colour, so no payload moves.
void RBTreeImpl::rebalanceForErase(Node* z)
{
    Node* y = z;
    Node* x = nullptr;
    Node* xParent = nullptr;

    if (!y->left) {
        x = y->right;
    } else if (!y->right) {
        x = y->left;
    } else {
        y = y->right;
        while (y->left)
            y = y->left;
        x = y->right;
    }

    if (y != z) {
        // y is z's successor: relink it into z's place.
        z->left->parent = y;
        y->left = z->left;
        if (y != z->right) {
            xParent = y->parent;
            if (x)
                x->parent = y->parent;
            y->parent->left = x;
            y->right = z->right;
            z->right->parent = y;
        } else {
            xParent = y;
        }
        if (rootRef() == z)
            rootRef() = y;
        else if (z->parent->left == z)
            z->parent->left = y;
        else
            z->parent->right = y;
        y->parent = z->parent;
        std::swap(y->color, z->color);
        y = z;  // the colour that left the tree is z's old place's
    } else {
        xParent = y->parent;
        if (x)
            x->parent = y->parent;
        if (rootRef() == z)
            rootRef() = x;
        else if (z->parent->left == z)
            z->parent->left = x;
        else
            z->parent->right = x;
        if (leftmost() == z)
            leftmost() = z->right ? sFindLeftMost(x) : z->parent;
        if (rightmost() == z)
            rightmost() = z->left ? sFindRightMost(x) : z->parent;
    }

    if (y->color == Red)
        return;
    // A black node left: push the missing black up from x.
    while (x != rootRef() && (!x || x->color == Black)) {
        if (x == xParent->left) {
            Node* w = xParent->right;
            if (w->color == Red) {
                w->color = Black;
                xParent->color = Red;
                rotateLeft(xParent);
                w = xParent->right;
            }
            if ((!w->left || w->left->color == Black) && (!w->right || w->right->color == Black)) {
                w->color = Red;
                x = xParent;
                xParent = xParent->parent;
            } else {
                if (!w->right || w->right->color == Black) {
                    w->left->color = Black;
                    w->color = Red;
                    rotateRight(w);
                    w = xParent->right;
                }
                w->color = xParent->color;
                xParent->color = Black;
                if (w->right)
                    w->right->color = Black;
                rotateLeft(xParent);
                break;
            }
        } else {
            Node* w = xParent->left;
            if (w->color == Red) {
                w->color = Black;
                xParent->color = Red;
                rotateRight(xParent);
                w = xParent->left;
            }
            if ((!w->right || w->right->color == Black) && (!w->left || w->left->color == Black)) {
                w->color = Red;
                x = xParent;
                xParent = xParent->parent;
            } else {
                if (!w->left || w->left->color == Black) {
                    w->right->color = Black;
                    w->color = Red;
                    rotateLeft(w);
                    w = xParent->left;
                }
                w->color = xParent->color;
                xParent->color = Black;
                if (w->left)
                    w->left->color = Black;
                rotateRight(xParent);
                break;
            }
        }
    }
    if (x)
        x->color = Black;
}

void RBTreeImpl::eraseNode(Node* node)
{
    if (!node || node == end())
        return;
    rebalanceForErase(node);
    if (m_typeUtil->destroyKey)
        m_typeUtil->destroyKey(keyPtrOfNode(node));
    if (m_typeUtil->destroyValue)
        m_typeUtil->destroyValue(valuePtrOfNode(node));
    freeNode(node);
    --m_count;
}

void RBTreeImpl::eraseNodesRange(Node* first, Node* last)
{
    if (first == begin() && last == end()) {
        clear();
        return;
    }
    while (first != last) {
        Node* next = first->next();
        eraseNode(first);
        first = next;
    }
}

int RBTreeImpl::eraseNodesMatching(const void* key)
{
    const Range r = equalRange(key);
    const int n = sDistanceBetween(r.first, r.second);
    eraseNodesRange(r.first, r.second);
    return n;
}

void RBTreeImpl::clear()
{
    if (m_header.parent)
        m_typeUtil->destroyAll(this, m_header.parent);
    initializeTreeState();
}

void RBTreeImpl::copy(const RBTreeImpl& other)
{
    if (&other == this)
        return;
    clear();
    // In order, each after the last: the hint makes every insertion the
    // same one the walk from the root would find, without the walk.
    for (const Node* n = other.begin(); n != other.end(); n = n->next())
        insertNodeNonUnique(end(), other.keyPtrOfNode(n),
                            m_typeUtil->copyValue ? other.valuePtrOfNode(n) : nullptr);
}

void RBTreeImpl::swap(RBTreeImpl& other)
{
    std::swap(m_header, other.m_header);
    std::swap(m_count, other.m_count);
    std::swap(m_typeUtil, other.m_typeUtil);
    m_pool.swap(other.m_pool);
    for (RBTreeImpl* t : {this, &other}) {
        if (t->m_header.parent) {
            t->m_header.parent->parent = &t->m_header;
        } else {
            t->resetHeader();
        }
    }
}

bool RBTreeImpl::isValid() const
{
    const Node* r = root();
    if (!r)
        return m_count == 0 && begin() == end() && m_header.right == end();
    if (r->color != Black || r->parent != end())
        return false;
    if (begin() != sFindLeftMost(const_cast<Node*>(r)) || m_header.right != sFindRightMost(const_cast<Node*>(r)))
        return false;
    // Every path holds the same number of black nodes and no red node has
    // a red child.
    int blackHeight = -1;
    int nodes = 0;
    bool ok = true;
    struct Walk {
        static void run(const RBTreeImpl* t, const Node* n, int blacks, int& height, int& count, bool& ok)
        {
            if (!n) {
                if (height < 0)
                    height = blacks;
                else if (height != blacks)
                    ok = false;
                return;
            }
            ++count;
            if (n->color == Red && ((n->left && n->left->color == Red) || (n->right && n->right->color == Red)))
                ok = false;
            if ((n->left && n->left->parent != n) || (n->right && n->right->parent != n))
                ok = false;
            if (n->left && t->keyCompare(t->keyPtrOfNode(n), t->keyPtrOfNode(n->left)))
                ok = false;
            if (n->right && t->keyCompare(t->keyPtrOfNode(n->right), t->keyPtrOfNode(n)))
                ok = false;
            const int b = blacks + (n->color == Black ? 1 : 0);
            run(t, n->left, b, height, count, ok);
            run(t, n->right, b, height, count, ok);
        }
    };
    Walk::run(this, r, 0, blackHeight, nodes, ok);
    return ok && nodes == m_count;
}

}  // namespace kr
