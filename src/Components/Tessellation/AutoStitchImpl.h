// The records of the shell stitcher: faces, open edges, the matches between
// edges and the links between faces that orientation works on.
#pragma once

#include "Base/Linear/Range.h"
#include "Base/Utility/List.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "GeometryAlgorithms/Polyline/PolylineQueries.h"
#include "GeometryDefinitions/Polyline.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "facetor_export.h"

namespace krOS {
class AppOutputStream;
}
namespace krUtil {
class Progress;
}

namespace krTess {

class AutoStitchImpl;
class AutoStitchEdge;
class AutoStitchFace;
struct AutoStitchMatchEnd;

// The match of edge A onto edge B.
class FACETOR_API AutoStitchProjection {
public:
    virtual ~AutoStitchProjection() = default;

    double fractionA() const;
    double fractionB() const;
    double overlapLength();

    AutoStitchEdge* a = nullptr;
    AutoStitchEdge* b = nullptr;
    double tolerance = -1;
    krLinear::Range1d stretchA{-1, -1};
    krLinear::Range1d stretchB{-1, -1};
    double area = -1;
    double maxDistance = -1;
    bool reversed = false;
    double length = -1;
    double cost = -1;
};

// One side of a projection with its own copy of the stretch on that side.
struct FACETOR_API AutoStitchMatchEnd {
    AutoStitchMatchEnd() = default;
    AutoStitchMatchEnd(AutoStitchProjection* p, bool sideA);

    AutoStitchEdge* sideEdge() const;
    AutoStitchEdge* otherEdge() const;
    const krLinear::Range1d& partnerStretch() const;
    double length() const;

    AutoStitchProjection* projection = nullptr;
    bool sideA = true;
    krLinear::Range1d stretch{0, 0};
};

// Sparse projections by (edge A, edge B); cells never move once made.
class FACETOR_API AutoStitchEdgeMatrix {
public:
    struct Cell {
        int column;
        AutoStitchProjection projection;
    };
    AutoStitchEdgeMatrix() = default;
    ~AutoStitchEdgeMatrix();
    AutoStitchEdgeMatrix(const AutoStitchEdgeMatrix&) = delete;
    AutoStitchEdgeMatrix& operator=(const AutoStitchEdgeMatrix&) = delete;

    AutoStitchProjection& get(int row, int column);
    AutoStitchProjection* find(int row, int column) const;
    int numCells() const { return m_cells; }

private:
    kr::vector<kr::list<Cell>*> m_rows;
    int m_cells = 0;
};

// A link of a face to another: from an existing twin or an accepted stretch.
class FACETOR_API AutoStitchFaceTwinEdge {
public:
    virtual ~AutoStitchFaceTwinEdge() = default;

    nux_tedge* edge = nullptr;
    AutoStitchMatchEnd* match = nullptr;
    AutoStitchFaceTwinEdge* partner = nullptr;
    AutoStitchFace* face = nullptr;
    bool owner = false;
    bool direction = false;
    bool twinned = false;
};

class FACETOR_API AutoStitchFace {
public:
    AutoStitchFace(AutoStitchImpl* impl, nux_face* face, int index);
    virtual ~AutoStitchFace();
    AutoStitchFace(const AutoStitchFace&) = delete;
    AutoStitchFace& operator=(const AutoStitchFace&) = delete;

    double getTolerance();
    double getCost();
    AutoStitchFaceTwinEdge* addLink();

    AutoStitchImpl* impl;
    nux_face* face;
    int index;
    int numEdges = 0;
    int set = -1;
    int agreeing = -1;
    int disagreeing = -1;
    bool reversed;
    bool flipped = false;
    bool open = false;
    kr::vector<AutoStitchFaceTwinEdge*> links;
    krLinear::Range3d box;
    double cost = -1;
    double tolerance = -1;
};

class FACETOR_API AutoStitchEdge {
public:
    AutoStitchEdge(AutoStitchFace* face, nux_tedge* te);
    virtual ~AutoStitchEdge();
    AutoStitchEdge(const AutoStitchEdge&) = delete;
    AutoStitchEdge& operator=(const AutoStitchEdge&) = delete;

    double tol1();
    double tol2();
    double tol3();
    double tol4();
    // Whether the parameter-space curve runs at constant u (constantU) or v,
    // and at which value.
    bool isIso(bool& constantU, double& value);
    // One B-spline equal to the 3D curve, made on first use.
    nux_spline* getSpline();
    void addAccepted(const AutoStitchMatchEnd& end);

    nux_tedge* te;
    AutoStitchFace* face;
    int index = -1;
    double length = -1;
    krGeom::Polyline polyline;
    krGeom::PolylineBBoxCache boxes;
    double size = 0;
    double t1 = -1, t2 = -1, t3 = -1, t4 = -1;
    bool isoComputed = false, iso = false, isoU = false;
    double isoValue = 0;
    kr::Reference<krNUX::NUXShared> spline;
    kr::list<AutoStitchMatchEnd> accepted;
    kr::list<nux_tedge*> pieces;
    bool piecesReady = false;
};

class FACETOR_API AutoStitchImpl {
public:
    AutoStitchImpl(nux_shell* shell, double tolerance);
    ~AutoStitchImpl();
    AutoStitchImpl(const AutoStitchImpl&) = delete;
    AutoStitchImpl& operator=(const AutoStitchImpl&) = delete;

    void perform();

    // Phases, in order.
    void setEdgeDefaults();
    void mergeContinuations();
    void buildFaces();
    int countOpenEdges() const;
    void numberSetsByTwins();
    void buildEdges();
    void tessellateEdges();
    void buildMatrix();
    void claimMatches();
    void orient();
    void apply();

    double averageTol1();

    // Matching.
    bool directionalMatch(AutoStitchEdge* a, AutoStitchEdge* b, AutoStitchProjection& out);
    bool seamTest(AutoStitchEdge* a, AutoStitchEdge* b);
    void pairTest(int i, int j, int& tested);

    // Orientation.
    void growSet(AutoStitchFace* seed);
    void collectCandidates(int set, bool widen, bool& includeOpen, kr::vector<AutoStitchFace*>& out);
    void decide(AutoStitchFace* f, int set);
    bool giveUpOne(AutoStitchFace* f, int set);
    bool sameWay(AutoStitchFaceTwinEdge* l, AutoStitchFaceTwinEdge* m);

    // Applying.
    bool twinPair(AutoStitchFaceTwinEdge* l, AutoStitchFaceTwinEdge* m);
    nux_tedge* pieceFor(AutoStitchEdge* e, double a, double b, double x);
    bool splitPiece(AutoStitchEdge* e, nux_tedge*& before, nux_tedge*& after, double t, double x);
    void snapEnds(AutoStitchEdge* e);
    bool close(AutoStitchEdge* e, double s, double t);
    // The edges meeting a twinned piece take the gap at their joint as 3D
    // tolerance, so the loop stays closed within its tolerances.
    void coverTwinnedJoints();

    nux_shell* shell;
    double tolerance;
    double averageEdgeTolerance = -1;
    bool preserveSurfaceNormal = false;
    kr::vector<AutoStitchFace*> faces;
    kr::map<nux_face*, int> faceIndex;
    int numSets = 0;
    kr::vector<AutoStitchEdge*> edges;
    AutoStitchEdgeMatrix matrix;
    kr::vector<AutoStitchProjection*> matches;
    int numUntwinned = 0;
    kr::vector<nux_tedge*> twinnedPieces;
    krUtil::Progress* progress;
    bool ownsProgress;
    krOS::AppOutputStream* out;
};

} // namespace krTess

namespace krTess {

// Ring walks that take empty rings (a shell read from a file can hold a face
// without a loop or a loop without an edge).
FACETOR_API kr::vector<nux_face*> stitchFaces(nux_shell* shell);
FACETOR_API kr::vector<nux_boundary*> stitchLoops(nux_face* face);
FACETOR_API kr::vector<nux_tedge*> stitchEdges(nux_boundary* loop);
FACETOR_API kr::vector<nux_tedge*> stitchFaceEdges(nux_face* face);

// A kernel curve is a curve (a ring of B-splines) or one B-spline.
nux_spline* stitchFirstSpline(void* crv);
nux_spline* stitchLastSpline(void* crv);
bool stitchDomain(void* crv, double& t0, double& t1);
void stitchReparameterise(void* crv, double a, double b);
void stitchSetForm(void* crv, bool fromData);

} // namespace krTess
