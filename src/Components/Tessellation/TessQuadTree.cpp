/*
 * Builds, copies, walks and dumps a tree of parameter rectangles whose corners point at samples
 * shared between neighbours. The allocator keeps quads and samples in block pools and finds
 * samples through a map keyed by exact position, so two quads that ask for the same position get
 * the same sample. Walks keep an explicit stack. The edge walk first links the samples to their
 * neighbours, then reads those links to decide which leaf sides to report, so it writes to the
 * samples and two such walks over one tree must not be interleaved.
 */
#include "Tessellation/TessQuadTree.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Tessellation/TessDumps.h"
#include "Tessellation/TessResults.h"

namespace krTess {

// ---- SurfaceQuad ----

void SurfaceQuad::reset()
{
    for (int i = 0; i < 4; ++i) {
        m_samples[i] = nullptr;
        m_subQuads[i] = nullptr;
    }
    m_parent = nullptr;
    m_level = 0;
    // No place under a parent yet; setSubQuads gives a child its index 0 to 3.
    m_position = -1;
    m_splitU = m_splitV = false;
    m_leaf = true;
    m_classification = boxUnclassified;
}

void SurfaceQuad::setSamples(SurfaceSample* s0, SurfaceSample* s1, SurfaceSample* s2, SurfaceSample* s3)
{
    m_samples[0] = s0;
    m_samples[1] = s1;
    m_samples[2] = s2;
    m_samples[3] = s3;
}

// Sets each child's position but not its parent or level, which come from setParent or newQuad.
// Passing four nulls turns the quad back into a leaf.
void SurfaceQuad::setSubQuads(SurfaceQuad* q0, SurfaceQuad* q1, SurfaceQuad* q2, SurfaceQuad* q3)
{
    SurfaceQuad* q[4] = {q0, q1, q2, q3};
    m_leaf = true;
    for (int i = 0; i < 4; ++i) {
        m_subQuads[i] = q[i];
        if (q[i]) {
            q[i]->m_position = i;
            m_leaf = false;
        }
    }
}

void SurfaceQuad::setParent(SurfaceQuad* p)
{
    // The level is taken from the parent at this moment and is not passed on to existing children,
    // so link a tree from the root down.
    m_parent = p;
    m_level = p ? p->m_level + 1 : 0;
}

krLinear::Range2d SurfaceQuad::getUVBBox() const
{
    // All four corners must be set. The box starts as the point of corner 0 and grows over the
    // other three, so the corner order does not matter.
    krLinear::Range2d box;
    box.set(m_samples[0]->uv[0], m_samples[0]->uv[1]);
    for (int i = 1; i < 4; ++i)
        box.include(m_samples[i]->uv[0], m_samples[i]->uv[1]);
    return box;
}

// Const for the quad only: the samples it points to are changed. A corner shared by several quads
// is simply reset more than once.
void SurfaceQuad::resetVisited() const
{
    for (SurfaceSample* s : m_samples)
        if (s)
            s->setVisited(false);
    for (SurfaceQuad* c : m_subQuads)
        if (c)
            c->resetVisited();
}

SurfaceQuad* SurfaceQuad::copy(SurfaceQuadAllocator& alloc, SurfaceQuad* parent) const
{
    // newQuad derives a level from the new parent, but the source's level replaces it below. A
    // level 2 quad copied with a null parent therefore stays at level 2.
    SurfaceQuad* p = alloc.newQuad(parent);
    for (int i = 0; i < 4; ++i) {
        SurfaceSample* s = alloc.findOrCreateSample(m_samples[i]->uv);
        // A visited sample in the target was already filled by an earlier quad of this copy, so
        // its data is kept. Samples already in alloc should have the flag unset before the copy
        // starts, otherwise they keep their old values.
        if (!s->visited)
            s->copyFrom(*m_samples[i]);
        p->m_samples[i] = s;
    }
    // Marked after copyFrom, and left set on the target's samples when the copy is done.
    for (SurfaceSample* s : p->m_samples)
        s->visited = true;
    p->m_level = m_level;
    p->m_position = m_position;
    p->m_splitU = m_splitU;
    p->m_splitV = m_splitV;
    p->m_leaf = m_leaf;
    p->m_classification = m_classification;
    for (int i = 0; i < 4; ++i)
        p->m_subQuads[i] = m_subQuads[i] ? m_subQuads[i]->copy(alloc, p) : nullptr;
    return p;
}

// ---- allocator ----

size_t SurfaceUVHash::operator()(const krLinear::Point2& p) const
{
    // The map treats -0.0 and 0.0 as equal keys, so both must hash alike although their bits
    // differ. The comparison turns either one into +0.0.
    const double u = p[0] == 0.0 ? 0.0 : p[0];
    const double v = p[1] == 0.0 ? 0.0 : p[1];
    uint64_t ub, vb;
    std::memcpy(&ub, &u, sizeof ub);
    std::memcpy(&vb, &v, sizeof vb);
    const uint32_t uh = uint32_t(ub >> 32), ul = uint32_t(ub);
    const uint32_t vh = uint32_t(vb >> 32), vl = uint32_t(vb);
    // Unsigned 32-bit arithmetic that wraps on overflow. For (1.0, 0.0), uh is 0x3FF00000 and the
    // other words are 0; uh * 5 wraps to 1068498944, and dividing by 27 gives 39574034.
    return size_t(vh * 135u + vl * 27u + (ul + uh * 5u) / 27u);
}

// Blocks of 50 objects; the free list hands out from its end.
template <class T>
class QuadBlockPool {
public:
    static const int kBlock = 50;

    T* take()
    {
        // A block emptied by clear() is taken again before a new one is allocated. Its objects are
        // appended in order and taken from the end, so items[49] goes out first.
        if (m_free.empty()) {
            Block* block = nullptr;
            for (std::unique_ptr<Block>& b : m_blocks)
                if (!b->inUse) {
                    block = b.get();
                    break;
                }
            if (!block) {
                // Blocks are held by pointer, so growing m_blocks does not move objects already
                // handed out.
                m_blocks.emplace_back(new Block());
                block = m_blocks.back().get();
            }
            block->inUse = true;
            for (int i = 0; i < kBlock; ++i)
                m_free.append(&block->items[i]);
        }
        T* t = m_free.back();
        m_free.eraseBack();
        ++m_used;
        return t;
    }
    // Resets the object before it is listed as free, so take() can return it without further
    // setup. It must come from this pool and be given back once only, or two callers would later
    // receive the same object.
    void give(T* t)
    {
        t->reset();
        m_free.append(t);
        --m_used;
    }
    // Ends the use of every object handed out, since the blocks go back for reuse. The free list
    // has to be emptied too, because take() appends all 50 items of a block again.
    void clear()
    {
        m_free.clear();
        m_used = 0;
        for (std::unique_ptr<Block>& b : m_blocks)
            if (b->inUse) {
                for (T& t : b->items)
                    t.reset();
                b->inUse = false;
            }
    }
    int used() const { return m_used; }

private:
    struct Block {
        T items[kBlock];
        bool inUse = false;
    };
    std::vector<std::unique_ptr<Block>> m_blocks;
    kr::vector<T*> m_free;
    int m_used = 0;
};


struct SurfaceQuadAllocator::Impl {
    QuadBlockPool<SurfaceSample> samples;
    QuadBlockPool<SurfaceQuad> quads;
    std::unordered_map<krLinear::Point2, SurfaceSample*, SurfaceUVHash, SurfaceUVEqual> map;
};

SurfaceQuadAllocator::SurfaceQuadAllocator(int expectedSamples) : m_impl(new Impl())
{
    // Below 1000 the estimate is used as it is, with a minimum of 1; from 1000 on it becomes
    // 10000. So 0 gives 1, 500 gives 500 and 1000 gives 10000.
    m_impl->map.reserve(expectedSamples < 1000 ? (expectedSamples > 0 ? expectedSamples : 1) : 10000);
}

SurfaceQuadAllocator::~SurfaceQuadAllocator() { delete m_impl; }

void SurfaceQuadAllocator::clear()
{
    m_impl->samples.clear();
    m_impl->quads.clear();
    // The map must go together with the samples, or a lookup would return one that the pool may
    // hand out again for another position.
    m_impl->map.clear();
}

SurfaceQuad* SurfaceQuadAllocator::newQuad(SurfaceQuad* parent)
{
    SurfaceQuad* q = m_impl->quads.take();
    if (parent)
        q->setParent(parent);
    return q;
}

// Gives back this quad alone. Its child pointers are wiped by the reset, so read them first if the
// children are to be released as well.
void SurfaceQuadAllocator::releaseQuad(SurfaceQuad* q)
{
    if (q)
        m_impl->quads.give(q);
}

SurfaceSample* SurfaceQuadAllocator::findSample(const krLinear::Point2& uv) const
{
    auto it = m_impl->map.find(uv);
    return it == m_impl->map.end() ? nullptr : it->second;
}

// The match is exact, with no tolerance: 0.1 + 0.2 and 0.3 are different doubles and give two
// samples. Callers that want a shared corner must arrive at bitwise the same value, apart from the
// sign of zero.
SurfaceSample* SurfaceQuadAllocator::findOrCreateSample(const krLinear::Point2& uv)
{
    auto it = m_impl->map.find(uv);
    if (it != m_impl->map.end())
        return it->second;
    SurfaceSample* s = m_impl->samples.take();
    s->uv = uv;
    m_impl->map.emplace(uv, s);
    return s;
}

void SurfaceQuadAllocator::releaseSample(SurfaceSample* s)
{
    if (s)
        m_impl->samples.give(s);
}

int SurfaceQuadAllocator::numSamplesInUse() const { return m_impl->samples.used(); }
int SurfaceQuadAllocator::numQuadsInUse() const { return m_impl->quads.used(); }

// ---- iterators ----

void SurfaceQuadIterator::sampleFrom(SurfaceQuad* root)
{
    m_stack.clear();
    if (root)
        m_stack.append(root);
}

void SurfaceQuadIterator::next()
{
    // Needs valid() to be true. Children are pushed 0 to 3, so child 3 is on top and its whole
    // subtree comes before child 2.
    SurfaceQuad* q = m_stack.back();
    m_stack.eraseBack();
    for (int i = 0; i < 4; ++i)
        if (SurfaceQuad* c = q->getSubQuad(i))
            m_stack.append(c);
}

void SurfaceQuadLeafIterator::sampleFrom(SurfaceQuad* root)
{
    m_stack.clear();
    m_leaf = nullptr;
    if (!root)
        return;
    // The current leaf stays on top of the stack until next() removes it, so the root is pushed
    // even when it is itself the only leaf.
    m_stack.append(root);
    if (root->isLeafQuad())
        m_leaf = root;
    else
        next();
}

void SurfaceQuadLeafIterator::next()
{
    m_leaf = nullptr;
    if (m_stack.empty())
        return;
    // Removes the leaf just visited, which adds no children. On the first call from sampleFrom
    // this is the inner root, and its children are pushed instead.
    SurfaceQuad* q = m_stack.back();
    m_stack.eraseBack();
    for (int i = 0; i < 4; ++i)
        if (SurfaceQuad* c = q->getSubQuad(i))
            m_stack.append(c);
    while (!m_stack.empty()) {
        SurfaceQuad* top = m_stack.back();
        if (top->isLeafQuad()) {
            m_leaf = top;
            return;
        }
        m_stack.eraseBack();
        for (int i = 0; i < 4; ++i)
            if (SurfaceQuad* c = top->getSubQuad(i))
                m_stack.append(c);
    }
}

void SurfaceQuadEdgeIterator::sampleFrom(SurfaceQuad* root)
{
    m_quad = nullptr;
    if (!root)
        return;
    // The links must exist before the first state is evaluated, because setStateValues compares
    // them with the leaf's corners.
    setQuadSampleNeighbours(root);
    root->resetVisited();
    m_leaves.sampleFrom(root);
    m_quad = m_leaves.getQuad();
    m_state = 0;
    setStateValues();
    advanceIfInvalidState();
}

void SurfaceQuadEdgeIterator::getEdge(SurfaceSample*& start, SurfaceSample*& end, SurfaceQuad*& quad) const
{
    start = m_start;
    end = m_end;
    quad = m_quad;
}

void SurfaceQuadEdgeIterator::next()
{
    ++m_state;
    setStateValues();
    advanceIfInvalidState();
}

// States 0 to 3 are the sides 0-1, 0-2, 1-3 and 2-3 of the current leaf; state 4 ends the leaf. A
// null m_end means that the state has nothing to report.
void SurfaceQuadEdgeIterator::setStateValues()
{
    m_start = m_end = nullptr;
    if (!m_quad)
        return;
    SurfaceSample* from = nullptr;
    SurfaceSample* link = nullptr;
    bool* mark = nullptr;
    SurfaceSample* to = nullptr;
    switch (m_state) {
    case 0:
        from = m_quad->getSample(0);
        link = from->right;
        mark = &from->rightEdgeDone;
        to = m_quad->getSample(1);
        break;
    case 1:
        from = m_quad->getSample(0);
        link = from->above;
        mark = &from->topEdgeDone;
        to = m_quad->getSample(2);
        break;
    case 2:
        from = m_quad->getSample(1);
        link = from->above;
        mark = &from->topEdgeDone;
        to = m_quad->getSample(3);
        break;
    case 3:
        from = m_quad->getSample(2);
        link = from->right;
        mark = &from->rightEdgeDone;
        to = m_quad->getSample(3);
        break;
    default:
        m_quad = nullptr;
        return;
    }
    m_start = from;
    // A link to some other sample means that a finer neighbour divides this side, and its smaller
    // leaves report the pieces. The mark sits on the start sample, which both leaves beside a side
    // share, so the second leaf skips it.
    if (link == to && !*mark) {
        m_end = to;
        *mark = true;
    }
}

// Steps through states and leaves until a side can be reported. When the leaves run out m_quad
// stays null, which makes valid() false.
void SurfaceQuadEdgeIterator::advanceIfInvalidState()
{
    while (true) {
        if (m_quad && m_end)
            return;
        if (m_quad) {
            ++m_state;
        } else {
            m_leaves.next();
            if (!m_leaves.valid())
                return;
            m_quad = m_leaves.getQuad();
            m_state = 0;
        }
        setStateValues();
    }
}

// ---- free functions ----

void setQuadSampleNeighbours(SurfaceQuad* root)
{
    if (!root)
        return;
    // Corner 1 lies to the right of corner 0, corner 2 above it and corner 3 diagonally opposite.
    // Every quad in the tree needs all four corners set.
    root->getSample(0)->setSampleAbove(root->getSample(2));
    root->getSample(1)->setSampleAbove(root->getSample(3));
    root->getSample(0)->setSampleRight(root->getSample(1));
    root->getSample(2)->setSampleRight(root->getSample(3));
    for (int i = 0; i < 4; ++i)
        setQuadSampleNeighbours(root->getSubQuad(i));
}

namespace {
void quadCollectDistinct(SurfaceQuad* q, std::set<SurfaceSample*>& samples)
{
    if (!q)
        return;
    for (int i = 0; i < 4; ++i)
        samples.insert(q->getSample(i));
    if (q->isLeafQuad())
        return;
    for (int i = 0; i < 4; ++i)
        quadCollectDistinct(q->getSubQuad(i), samples);
}
}  // namespace

int countDistinctSamples(SurfaceQuad* root, std::set<SurfaceSample*>& samples)
{
    // Whatever the caller's set held is dropped. Samples are told apart by address, and a null
    // root gives 0.
    samples.clear();
    quadCollectDistinct(root, samples);
    return int(samples.size());
}

void setSubtreeClassification(SurfaceQuad* root, boxBoundaryClassifyType c)
{
    if (!root)
        return;
    root->setClassification(c);
    for (int i = 0; i < 4; ++i)
        setSubtreeClassification(root->getSubQuad(i), c);
}

namespace {
bool quadIsIdentity(const krLinear::AffineMatrix& m)
{
    return m == krLinear::AffineMatrix(1.0);
}
void quadWriteLeaves(FILE* f, SurfaceQuad* q, const krLinear::AffineMatrix& matrix, bool identity)
{
    if (!q)
        return;
    if (q->isLeafQuad()) {
        // Corners are numbered by rows, so 0, 1, 2, 3 would cross the rectangle diagonally. On the
        // unit square this order gives (0,0), (1,0), (1,1), (0,1) and back to (0,0).
        static const int order[5] = {0, 1, 3, 2, 0};
        kr::vector<krLinear::Point> ring;
        for (int k : order) {
            const krLinear::Point2& uv = q->getSample(k)->uv;
            krLinear::Point p(uv[0], uv[1], 0.0);
            ring.append(identity ? p : p * matrix);
        }
        CurveData data;
        pointsToData(ring, data);
        write_pallix_tt_curve_tess(f, data);
        return;
    }
    for (int i = 0; i < 4; ++i)
        quadWriteLeaves(f, q->getSubQuad(i), matrix, identity);
}
}  // namespace

void writeQuadLeaves(const char* path, SurfaceQuad* root, const krLinear::AffineMatrix& matrix)
{
    if (!root || !path)
        return;
    FILE* f = std::fopen(path, "w");
    if (!f)
        return;
    quadWriteLeaves(f, root, matrix, quadIsIdentity(matrix));
    std::fclose(f);
}

void writeQuadEdges(SurfaceQuad* root, const char* path)
{
    if (!path)
        return;
    FILE* f = std::fopen(path, "w");
    if (!f)
        return;
    // A null root leaves an empty file here, whereas writeQuadLeaves does not open one. Starting
    // the iterator also relinks the tree's samples and resets their visited flags.
    SurfaceQuadEdgeIterator it;
    for (it.sampleFrom(root); it.valid(); it.next()) {
        SurfaceSample *a, *b;
        SurfaceQuad* q;
        it.getEdge(a, b, q);
        CurveData data;
        pointsToData(kr::vector<krLinear::Point2>{a->uv, b->uv}, data);
        write_pallix_tt_curve_tess(f, data);
    }
    std::fclose(f);
}

}  // namespace krTess
