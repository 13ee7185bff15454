#include "GeometryDefinitions/Quadtree.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Base/Linear/Point.h"

namespace krGeom {

namespace {

const int kMaxPointsPerLeaf = 300;

void quadCentreOf(const BoundingBox& box, float* centre)
{
    centre[0] = (box.min()[0] + box.max()[0]) * 0.5f;
    centre[1] = (box.min()[1] + box.max()[1]) * 0.5f;
}

// b lies more than one float step away from a.
bool quadApart(float a, float b)
{
    if (b > a)
        return std::nextafter(a, b) < b;
    if (b < a)
        return std::nextafter(a, b) > b;
    return false;
}

// Some axis still has a centre strictly inside the box.
bool canBeHalved(const BoundingBox& box)
{
    for (int a = 0; a < 2; ++a) {
        const float c = (box.min()[a] + box.max()[a]) * 0.5f;
        if (box.min()[a] < c && c < box.max()[a])
            return true;
    }
    return false;
}

}  // namespace

struct Quadtree::Node {
    struct LeafPart {
        int32_t first;
        int32_t end;
    };
    bool leaf;
    union {
        LeafPart range;
        Node* children[4];
    };
};

Quadtree::Quadtree(int numVertices, const float* vertices, const BoundingBox& box)
    : m_box(box),
      m_remap(nullptr),
      m_vertices(vertices),
      m_root(nullptr),
      m_numVertices(numVertices > 0 ? numVertices : 0),
      m_numNodes(0),
      m_maxDepth(1),
      m_partitionTime(0.0)
{
    const int n = m_numVertices;
    m_remap = new int32_t[n > 0 ? n : 1];
    for (int i = 0; i < n; ++i)
        m_remap[i] = i;

    const auto started = std::chrono::steady_clock::now();
    m_root = new Node;
    m_root->leaf = true;
    m_root->range.first = 0;
    m_root->range.end = n;
    m_numNodes = 1;
    if (n > kMaxPointsPerLeaf) {
        int32_t* codes = new int32_t[n];
        int32_t* scratch = new int32_t[n];
        try {
            m_maxDepth = recursivePartition(m_root, m_box, codes, scratch, 2);
        } catch (...) {
            delete[] codes;
            delete[] scratch;
            deleteTree(m_root);
            delete[] m_remap;
            throw;
        }
        delete[] codes;
        delete[] scratch;
    }
    m_partitionTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

Quadtree::~Quadtree()
{
    deleteTree(m_root);
    delete[] m_remap;
}

void Quadtree::deleteTree(Node* node)
{
    if (!node)
        return;
    if (!node->leaf)
        for (Node* c : node->children)
            deleteTree(c);
    delete node;
}

QuadtreeIterator Quadtree::getRoot() const { return QuadtreeIterator(m_root, m_box); }

void Quadtree::getNodeOrdering(const krLinear::Vector& d, int order[4])
{
    double key[4];
    for (int k = 0; k < 4; ++k) {
        order[k] = k;
        key[k] = ((k & 1) ? d[0] : -d[0]) + ((k & 2) ? d[1] : -d[1]);
    }
    std::stable_sort(order, order + 4, [&key](int a, int b) { return key[a] < key[b]; });
}

void Quadtree::getSubBox(int quadrant, const BoundingBox& box, BoundingBox& out)
{
    float centre[2];
    quadCentreOf(box, centre);
    float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
    for (int a = 0; a < 2; ++a) {
        const bool upper = (quadrant >> a) & 1;
        lo[a] = upper ? centre[a] : box.min()[a];
        hi[a] = upper ? box.max()[a] : centre[a];
    }
    out = BoundingBox(lo, hi);
}

int Quadtree::locate(int position, const float* centre) const
{
    const float* v = m_vertices + 2 * static_cast<size_t>(m_remap[position]);
    return (centre[0] <= v[0] ? 1 : 0) + (centre[1] <= v[1] ? 2 : 0);
}

bool Quadtree::isSeparable(int first, int end) const
{
    if (end - first < 2)
        return false;
    const float* a = m_vertices + 2 * static_cast<size_t>(m_remap[first]);
    for (int i = first + 1; i < end; ++i) {
        const float* b = m_vertices + 2 * static_cast<size_t>(m_remap[i]);
        if (quadApart(a[0], b[0]) || quadApart(a[1], b[1]))
            return true;
    }
    return false;
}

void Quadtree::partition(Node* node, const BoundingBox& box, int32_t* codes, int32_t* scratch)
{
    const int first = node->range.first;
    const int end = node->range.end;
    float centre[2];
    quadCentreOf(box, centre);

    int count[4] = {0, 0, 0, 0};
    for (int i = first; i < end; ++i) {
        const int code = locate(i, centre);
        codes[i] = code;
        ++count[code];
    }
    int start[4];
    start[0] = first;
    for (int k = 0; k < 3; ++k)
        start[k + 1] = start[k] + count[k];

    // Children made before the node turns inner, so that a failed allocation
    // leaves a whole leaf behind.
    Node* children[4] = {nullptr, nullptr, nullptr, nullptr};
    try {
        for (int k = 0; k < 4; ++k) {
            children[k] = new Node;
            children[k]->leaf = true;
            children[k]->range.first = start[k];
            children[k]->range.end = start[k] + count[k];
        }
    } catch (...) {
        for (Node* c : children)
            delete c;
        throw;
    }
    node->leaf = false;
    for (int k = 0; k < 4; ++k)
        node->children[k] = children[k];
    m_numNodes += 4;

    int next[4] = {start[0], start[1], start[2], start[3]};
    for (int i = first; i < end; ++i)
        scratch[next[codes[i]]++] = m_remap[i];
    std::copy(scratch + first, scratch + end, m_remap + first);
}

int Quadtree::recursivePartition(Node* node, const BoundingBox& box, int32_t* codes, int32_t* scratch, int level)
{
    partition(node, box, codes, scratch);
    int result = level;
    for (int k = 0; k < 4; ++k) {
        Node* c = node->children[k];
        if (c->range.end - c->range.first <= kMaxPointsPerLeaf)
            continue;
        // Splitting never parts points that share a position, nor anything
        // once the box is down to single float steps (points outside the
        // box would otherwise follow it forever).
        BoundingBox sub;
        getSubBox(k, box, sub);
        if (!isSeparable(c->range.first, c->range.end) || !canBeHalved(sub))
            continue;
        result = std::max(result, recursivePartition(c, sub, codes, scratch, level + 1));
    }
    return result;
}

// ---------------------------------------------------------------------------

QuadtreeIterator::QuadtreeIterator() : m_node(nullptr) {}

QuadtreeIterator::QuadtreeIterator(Quadtree::Node* node, const BoundingBox& box) : m_box(box), m_node(node) {}

bool QuadtreeIterator::isLeaf() const { return m_node->leaf; }

void QuadtreeIterator::getVertexRange(int& first, int& end) const
{
    first = m_node->range.first;
    end = m_node->range.end;
}

bool QuadtreeIterator::descend(int quadrant)
{
    if (!m_node || m_node->leaf || quadrant < 0 || quadrant > 3 || !m_node->children[quadrant])
        return false;
    BoundingBox sub;
    Quadtree::getSubBox(quadrant, m_box, sub);
    m_box = sub;
    m_node = m_node->children[quadrant];
    return true;
}

}  // namespace krGeom
