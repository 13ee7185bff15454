// Imprinting a face's trimming loops into its surface quad tree: the quad
// sides are cut where they cross the loops, and the kept pieces, joined to
// boundary points, become constraint lines of the face's triangulation.
// The boundary segments that matter to each quad are kept on a stack of
// lists, one per depth of the descent.
#pragma once

#include <cstdio>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Relocatable.h"
#include "Base/Utility/Vector.h"
#include "Tessellation/BoundaryUVPoint.h"
#include "facetor_export.h"

namespace krTess {

class ShellBoundaryTesselation;
class ShellFaceTesselation;
class SurfaceQuad;
class SurfaceSample;

class FACETOR_API BoundarySegment {
public:
    BoundarySegment() : start(nullptr), end(nullptr), loop(nullptr), marked(false) { box.setUnbounded(); }
    virtual ~BoundarySegment() = default;
    BoundarySegment(const BoundarySegment&) = default;
    BoundarySegment& operator=(const BoundarySegment&) = default;

    void set(ShellBoundaryTesselation* l, BoundaryUVPoint* s, BoundaryUVPoint* e);
    bool isForward() const;

    krLinear::Range2d box;
    BoundaryUVPoint* start;
    BoundaryUVPoint* end;
    ShellBoundaryTesselation* loop;
    bool marked;
};

}  // namespace krTess

// Keeps no pointer into itself.
KR_DECLARE_RELOCATABLE(krTess::BoundarySegment);

namespace krTess {

class FACETOR_API OverlappingBoundary {
public:
    OverlappingBoundary() : quad(nullptr), parent(nullptr) {}
    virtual ~OverlappingBoundary() = default;

    void collectFromFace(SurfaceQuad* q, ShellFaceTesselation* face);
    void collectFromParent(SurfaceQuad* q, OverlappingBoundary* p);
    int findSegmentStartingAt(const BoundaryUVPoint* p) const;
    // p..r becomes p..q and q..r here and in every parent list.
    int splitSegment(ShellBoundaryTesselation* loop, BoundaryUVPoint* p, BoundaryUVPoint* q, BoundaryUVPoint* r);
    int endOfLoopRun(int i, const ShellBoundaryTesselation* loop) const;
    bool runTouchesBox(const krLinear::Range2d& box, ShellBoundaryTesselation*& loop, int i) const;

    SurfaceQuad* quad;
    kr::vector<BoundarySegment> segments;
    OverlappingBoundary* parent;
};

class FACETOR_API OverlappingBoundaries {
public:
    OverlappingBoundaries() : m_depth(0) {}
    virtual ~OverlappingBoundaries();
    OverlappingBoundaries(const OverlappingBoundaries&) = delete;
    OverlappingBoundaries& operator=(const OverlappingBoundaries&) = delete;

    void reset() { m_depth = 0; }
    OverlappingBoundary* push();
    void pop() { --m_depth; }
    int depth() const { return m_depth; }

private:
    kr::vector<OverlappingBoundary*> m_levels;
    int m_depth;
};

// A sample of the quad tree or a boundary point. The boundary point is
// counted: a later change of its edge may rebuild the loop's list.
class FACETOR_API LinePoint {
public:
    LinePoint() : sample(nullptr) {}
    explicit LinePoint(SurfaceSample* s);
    explicit LinePoint(BoundaryUVPoint* p);
    virtual ~LinePoint() = default;
    LinePoint(const LinePoint&) = default;
    LinePoint& operator=(const LinePoint&) = default;

    int getIndex() const;
    void print() const;

    krLinear::Point2 uv;
    SurfaceSample* sample;
    kr::Reference<BoundaryUVPoint> boundaryPoint;
};

class FACETOR_API ImprintedLine {
public:
    ImprintedLine() = default;
    ImprintedLine(const LinePoint& a, const LinePoint& b) : from(a), to(b) {}
    virtual ~ImprintedLine() = default;
    ImprintedLine(const ImprintedLine&) = default;
    ImprintedLine& operator=(const ImprintedLine&) = default;

    LinePoint from;
    LinePoint to;
};

}  // namespace krTess

KR_DECLARE_RELOCATABLE(krTess::ImprintedLine);

namespace krTess {

class FACETOR_API tessImprintQuads {
public:
    struct Crossing {
        double t;
        krLinear::Point2 uv;
        int segment;
        SurfaceSample* sample;
        int kind;
        double t2;
        krLinear::Point2 uv2;
        bool isPoint;
    };

    tessImprintQuads();
    virtual ~tessImprintQuads();

    void initialize(SurfaceQuad* root, ShellFaceTesselation* face);
    int imprint(int faceIndex);
    const kr::vector<ImprintedLine>& getImprintedLines() const { return m_lines; }

    // Debug output in the curve tessellation text format: the face's loops,
    // the leaves not outside the face as closed polylines, the lines as
    // two-point curves, the inside samples as degenerate two-point curves.
    void writeLoops(FILE* file) const;
    void writeQuads(FILE* file) const;
    void writeLines(FILE* file) const;
    void writeInsideSamples(FILE* file) const;
    // True when the line crosses another line (the last one, normally the
    // line itself, is left out) or a segment of a valid loop of the face.
    bool checkLineCrossings(const ImprintedLine& line) const;

private:
    void imprintQuad(SurfaceQuad* q, OverlappingBoundary* parent);
    void imprintInterior(SurfaceQuad* q);
    void imprintBoundaryQuad(SurfaceQuad* q, OverlappingBoundary& level);
    void imprintSide(SurfaceSample* s, SurfaceSample* t, OverlappingBoundary& level, bool uSide);
    void findCrossings(const krLinear::Point2& p, const krLinear::Point2& q, const OverlappingBoundary& level);
    void imprintPiece(Crossing& a, Crossing& b, SurfaceSample* s, SurfaceSample* t, OverlappingBoundary& level,
                      bool uSide);
    void imprintClipped(Crossing& a, Crossing& b, SurfaceSample* s, SurfaceSample* t, OverlappingBoundary& level,
                        bool uSide);
    bool resolveEnd(Crossing& e, bool snap, bool& done, double& dist, LinePoint& out, OverlappingBoundary& level,
                    Crossing& a, Crossing& b);
    bool acceptable(const LinePoint& p, const LinePoint& q, int segA, int segB, const OverlappingBoundary& level,
                    bool uSide) const;
    BoundaryUVPoint* insertBoundaryPoint(Crossing& e, OverlappingBoundary& level, Crossing& a, Crossing& b);
    void snapWindow(SurfaceSample* s, SurfaceSample* t, bool uSide);

    SurfaceQuad* m_root;
    ShellFaceTesselation* m_face;
    kr::vector<ImprintedLine> m_lines;
    kr::vector<Crossing> m_crossings;
    double m_uScale;
    double m_vScale;
    krLinear::Range2d m_snapWindow;
};

}  // namespace krTess
