// The quadtree of parameter rectangles over a surface domain, whose corners
// are shared samples; the pool allocator that owns quads and samples and
// finds samples by exact parameter position; and the tree's iterators.
#pragma once

#include <cstdint>
#include <set>

#include "Base/Linear/Matrix.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/TessSurfaceSample.h"
#include "facetor_export.h"

namespace krTess {

class SurfaceQuadAllocator;

// Exact parameter positions as hash keys; -0.0 hashes as +0.0, since the two
// compare equal.
struct FACETOR_API SurfaceUVHash {
    size_t operator()(const krLinear::Point2& p) const;
};
struct SurfaceUVEqual {
    bool operator()(const krLinear::Point2& a, const krLinear::Point2& b) const
    {
        return a[0] == b[0] && a[1] == b[1];
    }
};

// Position of a parameter box relative to a face's trim loops.
enum boxBoundaryClassifyType : int {
    boxUnclassified = -1,
    boxInside = 0,
    boxCrossing = 1,
    boxOutside = 2,
    boxContainsLoop = 3,
};

class FACETOR_API SurfaceQuad {
public:
    SurfaceQuad() { reset(); }
    void reset();

    SurfaceSample* getSample(int i) const { return m_samples[i]; }
    void setSample(int i, SurfaceSample* s) { m_samples[i] = s; }
    void setSamples(SurfaceSample* s0, SurfaceSample* s1, SurfaceSample* s2, SurfaceSample* s3);
    SurfaceQuad* getSubQuad(int i) const { return m_subQuads[i]; }
    // Children may be null; the quad is a leaf when all are. Replaced
    // children are not released.
    void setSubQuads(SurfaceQuad* q0, SurfaceQuad* q1, SurfaceQuad* q2, SurfaceQuad* q3);
    bool isLeafQuad() const { return m_leaf; }
    bool isSplitU() const { return m_splitU; }
    bool isSplitV() const { return m_splitV; }
    void setSplitU() { m_splitU = true; }
    void setSplitV() { m_splitV = true; }
    int getLevel() const { return m_level; }
    SurfaceQuad* getParent() { return m_parent; }
    const SurfaceQuad* getParent() const { return m_parent; }
    void setParent(SurfaceQuad* p);
    int getPosition() const { return m_position; }
    boxBoundaryClassifyType getClassification() const { return m_classification; }
    void setClassification(boxBoundaryClassifyType c) { m_classification = c; }
    krLinear::Range2d getUVBBox() const;
    void resetVisited() const;
    // A deep copy into alloc; corners shared in this tree stay shared.
    SurfaceQuad* copy(SurfaceQuadAllocator& alloc, SurfaceQuad* parent) const;

private:
    SurfaceSample* m_samples[4];
    SurfaceQuad* m_subQuads[4];
    SurfaceQuad* m_parent;
    int m_level;
    int m_position;
    bool m_splitU;
    bool m_splitV;
    bool m_leaf;
    boxBoundaryClassifyType m_classification;
};

// Owns every quad and sample it hands out, in blocks of 50 that clear()
// keeps for reuse.
class FACETOR_API SurfaceQuadAllocator {
public:
    explicit SurfaceQuadAllocator(int expectedSamples);
    ~SurfaceQuadAllocator();
    SurfaceQuadAllocator(const SurfaceQuadAllocator&) = delete;
    SurfaceQuadAllocator& operator=(const SurfaceQuadAllocator&) = delete;

    void clear();
    SurfaceQuad* newQuad(SurfaceQuad* parent);
    void releaseQuad(SurfaceQuad* q);
    SurfaceSample* findSample(const krLinear::Point2& uv) const;
    SurfaceSample* findOrCreateSample(const krLinear::Point2& uv);
    // The map keeps the entry: release only what is not looked up again.
    void releaseSample(SurfaceSample* s);
    int numSamplesInUse() const;
    int numQuadsInUse() const;

private:
    struct Impl;
    Impl* m_impl;
};

// Depth first; children of a quad come in the order 3, 2, 1, 0.
class FACETOR_API SurfaceQuadIterator {
public:
    void sampleFrom(SurfaceQuad* root);
    bool valid() const { return !m_stack.empty(); }
    SurfaceQuad* getQuad() const { return m_stack.back(); }
    void next();

private:
    kr::vector<SurfaceQuad*> m_stack;
};

class FACETOR_API SurfaceQuadLeafIterator {
public:
    void sampleFrom(SurfaceQuad* root);
    bool valid() const { return m_leaf != nullptr; }
    SurfaceQuad* getQuad() const { return m_leaf; }
    void next();

private:
    kr::vector<SurfaceQuad*> m_stack;
    SurfaceQuad* m_leaf = nullptr;
};

// Every minimal segment between linked samples along leaf edges, once.
class FACETOR_API SurfaceQuadEdgeIterator {
public:
    void sampleFrom(SurfaceQuad* root);
    bool valid() const { return m_quad != nullptr; }
    void getEdge(SurfaceSample*& start, SurfaceSample*& end, SurfaceQuad*& quad) const;
    void next();

private:
    void setStateValues();
    void advanceIfInvalidState();

    SurfaceQuadLeafIterator m_leaves;
    int m_state = 0;
    SurfaceQuad* m_quad = nullptr;
    SurfaceSample* m_start = nullptr;
    SurfaceSample* m_end = nullptr;
};

// Links every quad's corners to their nearest neighbours along quad edges.
FACETOR_API void setQuadSampleNeighbours(SurfaceQuad* root);
FACETOR_API int countDistinctSamples(SurfaceQuad* root, std::set<SurfaceSample*>& samples);
FACETOR_API void setSubtreeClassification(SurfaceQuad* root, boxBoundaryClassifyType c);
// Debug writers: leaves as closed polylines (points times matrix), and the
// edge iterator's segments, in the tessellation text format.
FACETOR_API void writeQuadLeaves(const char* path, SurfaceQuad* root, const krLinear::AffineMatrix& matrix);
FACETOR_API void writeQuadEdges(SurfaceQuad* root, const char* path);

}  // namespace krTess
