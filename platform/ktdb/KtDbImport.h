#pragma once
// Entities a drawing brings that the translator reads but does not make:
// polylines, helices, leaders and block references, with the block records
// they name, and the colour table of the index colours.
#include "KtDbDrawing.h"

#include <cstdint>
#include <string>
#include <vector>

struct KtGeVertex2d {
    KtGePoint2d point;
    double bulge = 0, startWidth = -1, endWidth = -1;  // -1: no width of its own
};

// Light-weight polyline: 2D vertices in the object coordinate system of its
// normal, at its elevation; bulge i bends the segment from vertex i.
class KTDB_API KtDbPolyline : public KtDbCurve {
public:
    enum SegType { kLine, kArc, kCoincident, kPoint, kEmpty };
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    Ostd::ErrorStatus getGeomExtents(KtGePoint3d& min, KtGePoint3d& max) const override;
    void addVertexAt(unsigned index, const KtGePoint2d& p, double bulge = 0, double startWidth = -1,
                     double endWidth = -1);
    unsigned numVerts() const { return static_cast<unsigned>(vertices.size()); }
    bool isOnlyLines() const;
    // The segment from vertex i to the next (the last one back to vertex 0
    // when closed).
    SegType segType(unsigned i) const;
    Ostd::ErrorStatus getPointAt(unsigned i, KtGePoint3d& world) const;
    Ostd::ErrorStatus getStartPoint(KtGePoint3d& world) const;
    Ostd::ErrorStatus getLineSegAt(unsigned i, KtGePoint3d& start, KtGePoint3d& end) const;
    // The arc counter-clockwise about normal from its start point, angles 0
    // to the included angle.
    Ostd::ErrorStatus getArcSegAt(unsigned i, KtGePoint3d& center, KtGeVector3d& normal, double& radius,
                                  double& startAngle, double& endAngle, KtGePoint3d& startPoint) const;
    std::vector<KtGeVertex2d> vertices;
    double elevation = 0, constantWidth = 0;
    KtGeVector3d normal{0, 0, 1};
    bool closed = false;
};

struct KTDB_API KtDbPolylineVertex {
    KtGePoint3d position;  // world coordinates
    double bulge = 0;
    int flags = 0;  // 8 made by spline fitting, 16 a spline frame control point
};

// The spline a spline-fit polyline stands for: its frame control points
// (all vertices when none is marked), clamped uniform knots; null when too
// few points.
KTDB_API KtDbSpline* ktdbSplineOfFrame(const std::vector<KtDbPolylineVertex>& vertices, int degree, bool closed);

// Groups handed over one at a time; false after the last.
class KTDB_API KtDbDxfGroupSource {
public:
    virtual ~KtDbDxfGroupSource() = default;
    virtual bool next(int& code, std::string& value) = 0;
};

// What the 2D and 3D polylines share: their vertices, kind and closure.
class KTDB_API KtDbVertexPolyline : public KtDbCurve {
public:
    // The geometry from the polyline's own groups (from its subclass marker
    // on) and the VERTEX and SEQEND records after them, each vertex folded
    // as it is read, so that their groups are never all held; vertexCount
    // is how many VERTEX records come. As dxfInGeometry of the two together.
    virtual bool dxfInVertices(const KtDbDxfGroups& head, KtDbDxfGroupSource& members, size_t vertexCount) = 0;
    int polyType() const { return kind; }
    Ostd::ErrorStatus getStartPoint(KtGePoint3d& world) const;
    // The box of the vertices; a spline fit stays inside its frame.
    Ostd::ErrorStatus getGeomExtents(KtGePoint3d& min, KtGePoint3d& max) const override;
    std::vector<KtDbPolylineVertex> vertices;
    int kind = 0;
    bool closed = false;
};

// 2D polyline (POLYLINE of the plane of its normal); kinds 0 simple, 1 fit
// curve, 2 quadratic and 3 cubic spline fit.
class KTDB_API KtDb2dPolyline : public KtDbVertexPolyline {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    bool dxfInVertices(const KtDbDxfGroups& head, KtDbDxfGroupSource& members, size_t vertexCount) override;
    // The spline form of a spline-fit kind; the caller deletes it.
    Ostd::ErrorStatus getSpline(KtDbSpline*& spline) const;
    KtGeVector3d normal{0, 0, 1};
    double elevation = 0;
};

// 3D polyline; kinds 0 simple, 1 quadratic and 2 cubic spline fit.
class KTDB_API KtDb3dPolyline : public KtDbVertexPolyline {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    bool dxfInVertices(const KtDbDxfGroups& head, KtDbDxfGroupSource& members, size_t vertexCount) override;
    Ostd::ErrorStatus getSpline(KtDbSpline*& spline) const;
};

// A helix is kept as the spline it is drawn by, with its axis.
class KTDB_API KtDbHelix : public KtDbSpline {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    KtGePoint3d axisBase;
    KtGeVector3d axisVector{0, 0, 1};
    double radius = 0, turns = 1, turnHeight = 0;
    bool rightHanded = true;
};

class KTDB_API KtDbLeader : public KtDbCurve {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    Ostd::ErrorStatus getGeomExtents(KtGePoint3d& min, KtGePoint3d& max) const override;
    std::vector<KtGePoint3d> vertices;
};

// An insert of a block: the block's base point goes to the position, scaled,
// rotated about the normal and placed in the normal's object coordinate
// system.
class KTDB_API KtDbBlockReference : public KtDbEntity {
public:
    static KtRxClass* desc();
    KtRxClass* isA() const override;
    bool dxfOutGeometry(KtDbDxfGroups& tags) const override;
    bool dxfInGeometry(const KtDbDxfGroups& tags) override;
    // The referenced block record; null when the drawing has no block of
    // that name.
    KtDbObjectId blockTableRecord() const;
    KtGeMatrix3d blockTransform() const;
    // The box of the block's entities where the insert puts them, nested
    // inserts included (a block that inserts itself counts once).
    Ostd::ErrorStatus getGeomExtents(KtGePoint3d& min, KtGePoint3d& max) const override;
    std::string blockName;
    KtGePoint3d position;
    KtGeVector3d scale{1, 1, 1};
    double rotation = 0;  // radians
    KtGeVector3d normal{0, 0, 1};
};

// The longest chain of inserts, each inserting the next, that is walked:
// the blocks below are not reached. A cycle is cut where it comes back.
constexpr int kKtDbDeepestInsert = 256;

// What an insert makes where every insert in its block is expanded in turn:
// the entities placed (an insert makes none of its own; an insert of a block
// being expanded, of a missing, unloaded or external block, or past a chain
// of kKtDbDeepestInsert inserts makes none, as importers leave those out),
// how deep its inserts nest, the insert itself counted 1, and whether a
// chain went past the deepest (what it would make below is not counted).
struct KtDbBlockExpansion {
    uint64_t entities = 0;  // stops at its largest value instead of overflowing
    int depth = 0;
    bool tooDeep = false;
};

// Counts expansions from the block graph before anything is made: each block
// once (a block on a cycle, whose count depends on the way round it, again
// each time), so a block inserted four times at each of thirty levels costs
// thirty blocks, not 4^30 inserts. Cycles that would take more than some
// 65,000 steps beyond the blocks' own count as the largest value.
class KTDB_API KtDbBlockExpansionCounter {
public:
    explicit KtDbBlockExpansionCounter(const KtDbDatabase& db);
    ~KtDbBlockExpansionCounter();
    KtDbBlockExpansionCounter(const KtDbBlockExpansionCounter&) = delete;
    KtDbBlockExpansionCounter& operator=(const KtDbBlockExpansionCounter&) = delete;
    KtDbBlockExpansion ofInsert(const KtDbBlockReference& ref);

private:
    struct Impl;
    Impl* m_impl;
};

// Entities whose boxes were taken inside blocks, for boxes of inserts, since
// the program started: a bound on that work for the tests.
KTDB_API uint64_t ktdbBlockBoxSteps();

// Red, green and blue of an index colour (1 to 255) as 0x00RRGGBB; 0 for
// any other index.
KTDB_API uint32_t ktcmLookUpRGB(int index);

