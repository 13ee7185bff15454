// Where the curves of a layer meet: junctions with one use per curve
// passing there, the grips a drag takes hold of, and the collection of all
// junctions of a group from the crossings its segment manager keeps.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "Base/Linear/Point.h"
#include "Kernel/Support/ReferenceCount.h"
#include "curvewright_export.h"

namespace epDC {
class DCGroup;
}
namespace epKernel {
class SelectionItem;
class SelectionSet;
}

namespace epCommonModel {

class ConnectorDraggingInfo;
class CurveSegmentManager;
class KCurveJunction;
class KCurveOperator;
class Point3d;

// One curve's passage through a junction: the curve occurrence and the parameter where it passes.
// The protected destructor leaves deletion to the reference count, so a use is created with new
// and held by references.
class CURVEWRIGHT_API KCurveJunctionUse : public epSupport::ReferenceCount {
public:
    // Adds itself to the junction.
    KCurveJunctionUse(KCurveJunction* junction, const CurveOcc& curve, double param);
    // The copy takes over the cached vertex but gets its own serial, and it is not entered into
    // the junction it points to.
    KCurveJunctionUse(const KCurveJunctionUse& other);
    // Keeps the serial, so sets sorted by it stay in order. A UsesByParam is sorted by the
    // parameter this overwrites, so a use must not be assigned to while it sits in one.
    KCurveJunctionUse& operator=(const KCurveJunctionUse& other);

    double getParam() const { return m_param; }
    const CurveOcc& getCurve() const { return m_curve; }
    KCurveJunction* getJunction() const { return m_junction; }
    KCurveOperator* getKOper() const;
    // The origin if the curve occurrence has no entity.
    krLinear::Point usePosition() const;
    // The nearest vertex of the operator's polyline, found once.
    int getVid();
    // The operator's pin at this use: the first near the start, the last
    // near the end, else the one at this use's vertex.
    Point3d* getJusePinPoint();
    uint64_t serial() const { return m_serial; }

protected:
    ~KCurveJunctionUse() override;
    void computeVid();

private:
    // Not counted, since the junction already holds its uses by reference and a counted pointer
    // back would form a cycle that keeps both alive.
    KCurveJunction* m_junction;
    CurveOcc m_curve;
    double m_param;
    // Negative until a vertex is found; without an operator or polyline it stays so, and getVid
    // tries again on its next call.
    int m_vid = -1;
    uint64_t m_serial;
};

// Uses by ascending parameter; equal parameters are one.
struct CURVEWRIGHT_API UseComparor {
    // Compares the exact values with no tolerance, so 0.5 and 0.5000001 remain two uses.
    bool operator()(const KCurveJunctionUse* a, const KCurveJunctionUse* b) const { return a->getParam() < b->getParam(); }
};

// Junctions and uses in the order they were made.
struct CURVEWRIGHT_API BySerial {
    template <class T>
    bool operator()(const kr::Reference<T>& a, const kr::Reference<T>& b) const
    {
        return a->serial() < b->serial();
    }
};

using JunctionUses = std::set<kr::Reference<KCurveJunctionUse>, BySerial>;
using UsesByParam = std::set<KCurveJunctionUse*, UseComparor>;

// A meeting point and the uses gathered around it. The centre does not shift as uses join;
// setCenter or an assignment moves it.
class CURVEWRIGHT_API KCurveJunction : public epSupport::ReferenceCount {
public:
    explicit KCurveJunction(const krLinear::Point2& center);
    // Both junctions then share the same use objects, whose getJunction is left unchanged.
    KCurveJunction(const KCurveJunction& other);
    // The serial stays, and with it the junction's place in sets that hold it.
    KCurveJunction& operator=(const KCurveJunction& other);

    const krLinear::Point2& getCenter() const { return m_center; }
    double getRaddius() const { return m_radius; }
    const JunctionUses& getUses() const { return m_uses; }
    void addUse(KCurveJunctionUse* use);
    // Both points must lie within the tolerance, limit included: with centre (3, 0) and tolerance
    // 1, (2, 0) with (4, 0) passes, (2, 0) with (4.1, 0) does not.
    bool isClose(const krLinear::Point& a, const krLinear::Point& b) const;
    // False for a null crossing.
    bool isClose(const kr::Reference<CrvCrvIntersection>& crossing) const;
    // Moves the pins of its active uses along.
    void setCenter(const krLinear::Point2& p, ConnectorDraggingInfo& info);
    uint64_t serial() const { return m_serial; }

protected:
    ~KCurveJunction() override;

private:
    krLinear::Point2 m_center;
    // The largest distance from the centre to a use, measured as each use joined: uses 0.3 and 0.7
    // away give 0.7. addUse can only raise it, and setCenter leaves it alone.
    double m_radius = 1e-6;
    JunctionUses m_uses;
    double m_tolerance = 1.0;
    uint64_t m_serial;
};

// Stands for either a pin or a junction, set by the constructor, so a drag reads and moves both in
// the same way. Neither pointer is counted, so the target must outlive the grip.
class CURVEWRIGHT_API KCurveConnectorGrip : public epSupport::ReferenceCount {
public:
    explicit KCurveConnectorGrip(Point3d* pin);
    explicit KCurveConnectorGrip(KCurveJunction* junction);

    bool isPin() const { return m_pin != nullptr; }
    Point3d* getPinPoint() const { return m_pin; }
    KCurveJunction* getJunction() const { return m_junction; }
    // A grip built from a null pointer reports the origin.
    krLinear::Point2 getPosition() const;
    // For a pin, info is not consulted; for a junction it decides which uses' pins follow.
    void setPosition(const krLinear::Point2& p, ConnectorDraggingInfo& info);
    uint64_t serial() const { return m_serial; }

protected:
    ~KCurveConnectorGrip() override = default;

private:
    Point3d* m_pin = nullptr;
    KCurveJunction* m_junction = nullptr;
    uint64_t m_serial;
};

// Plain pointers in the order they were made.
struct CURVEWRIGHT_API BySerialPtr {
    template <class T>
    bool operator()(const T* a, const T* b) const
    {
        return a->serial() < b->serial();
    }
};

// KCurve operators by identifier.
struct CURVEWRIGHT_API ByOperatorId {
    // Neither operator may be null, and two with equal identifiers are one key.
    bool operator()(const KCurveOperator* a, const KCurveOperator* b) const;
};
using BreakInfo = std::map<KCurveOperator*, std::pair<double, double>, ByOperatorId>;
using KCurveOperSet = std::set<KCurveOperator*, ByOperatorId>;
using GripSet = std::set<KCurveConnectorGrip*, BySerialPtr>;
using GripMap = std::map<kr::Reference<KCurveConnectorGrip>, bool, BySerial>;

// Holds the junctions of one manager's curves together with the state of a drag. The constructor
// and refresh collect the junctions, which are a snapshot in between; a null manager leaves them
// empty.
class CURVEWRIGHT_API ConnectorDraggingInfo {
public:
    // One curve a drag re-solves, with the grips lying on it.
    class CURVEWRIGHT_API Segment : public epSupport::ReferenceCount {
    public:
        // Over the whole curve of the operator.
        explicit Segment(KCurveOperator* op);
        KCurveOperator* getOperator() const { return m_operator; }
        int getFirstVertex() const { return m_firstVertex; }
        int getLastVertex() const { return m_lastVertex; }
        double getStartParam() const { return m_startParam; }
        double getEndParam() const { return m_endParam; }
        GripSet& grips() { return m_grips; }
        const GripSet& grips() const { return m_grips; }
        // Puts the junctions in the curve's interior back onto the curve.
        void snapJunctions(const GripMap& grips, ConnectorDraggingInfo& info, GripSet& handled);
        uint64_t serial() const { return m_serial; }

    protected:
        ~Segment() override = default;

    private:
        KCurveOperator* m_operator;
        // With the last vertex at -1, these defaults describe an empty range.
        int m_firstVertex = 0;
        int m_lastVertex = -1;
        double m_startParam = 0.0;
        double m_endParam = 1.0;
        GripSet m_grips;
        uint64_t m_serial;
    };
    using SegmentSet = std::set<kr::Reference<Segment>, BySerial>;
    using PinSet = std::set<Point3d*>;

    ConnectorDraggingInfo(epDC::DCGroup* group, CurveSegmentManager* manager, bool curveMode);
    // Copies share the junctions, grips and segments, so a centre moved through one shows in the
    // other. The copied pointers to uses stay valid because the copied junction set holds the same
    // objects.
    ConnectorDraggingInfo(const ConnectorDraggingInfo& other) = default;
    ConnectorDraggingInfo& operator=(const ConnectorDraggingInfo& other) = default;
    virtual ~ConnectorDraggingInfo();

    bool isCurveMode() const { return m_curveMode; }
    epDC::DCGroup* getGroup() const { return m_group; }
    const std::set<kr::Reference<KCurveJunction>, BySerial>& getAllJunctions() const { return m_junctions; }
    void refresh();
    // Plain pointers to uses taken earlier are invalid after this unless a reference elsewhere
    // still holds the use.
    void clear();
    JunctionUses getActiveJuses(const KCurveJunction& junction) const;
    // Adds to out without clearing it, and both limits count as inside. A use whose parameter
    // equals one already in out is left out.
    void getCurveJuses(const NurbsCurve* curve, double lo, double hi, UsesByParam& out) const;
    bool getCurveBreakInfo(const KCurveJunction& junction, epKernel::SelectionSet* selection, BreakInfo& out) const;
    // The curves a drag moves; empty means every curve.
    std::set<std::pair<uint64_t, const void*>>& selectedCurves() { return m_selected; }

    // ---- dragging ----
    bool setDraggingJunctions(const std::set<KCurveJunction*>& junctions, epKernel::SelectionSet* selection);
    void moveJunction(KCurveJunction* junction, const krLinear::Point2& p, KCurveOperSet& out);
    bool updateByDraggingPins(KCurveOperator* op, epKernel::SelectionSet* selection, KCurveOperSet& out);
    void getDirectDraggingSegments(SegmentSet& out) const;
    const GripMap& getGrips() const { return m_grips; }
    const SegmentSet& getSegments() const { return m_segments; }
    // 0 for a segment left out of every level.
    int levelOf(const Segment* s) const;

protected:
    void getCurveAllJuses(const CurveOcc& curve, UsesByParam& out) const;
    bool setDraggingPinPoints(const PinSet& pins, epKernel::SelectionSet* selection);
    bool setDraggingGrips(const GripSet& grips, epKernel::SelectionSet* selection);
    bool getSeeds(const GripSet& grips, epKernel::SelectionSet* selection);
    void createJunctionSegments(KCurveConnectorGrip* grip, SegmentSet& out);
    void traceNeighborSegments(Segment* s, const KCurveOperSet& selectedOps, const SegmentSet& known,
                               SegmentSet& out);
    void createPinGrips(epKernel::SelectionSet* selection);
    void getGrips(const Segment* s, GripSet& out) const;
    void getJunctionSegments(const KCurveConnectorGrip* grip, SegmentSet& out) const;
    void getSegmentJuses(const Segment* s, UsesByParam& out) const;
    void findDependingKOpers(const Segment* s, SegmentSet& out) const;
    bool prioritize();
    SegmentSet& segments() { return m_segments; }
    void evaluateSegment(Segment* s, const GripSet& handled);
    KCurveConnectorGrip* getJunctionGrip(const KCurveJunction* junction) const;
    bool hasPinGrip() const;
    bool isDragged(KCurveConnectorGrip* grip) const;
    static KCurveOperSet extractSelectedKOps(epKernel::SelectionSet* selection);
    void extractSelectedCurves(epKernel::SelectionSet* selection);
    static KCurveOperator* getOper(const epKernel::SelectionItem* item);
    CurveOcc curveOf(const KCurveOperator* op) const;

private:
    using CurveKey = std::pair<uint64_t, const void*>;
    // The occurrence is part of the key, so one entity under two occurrences has two separate sets
    // of uses. Without an entity the identifier is 0.
    static CurveKey keyOf(const CurveOcc& curve);
    void collectAllJunctions();

    epDC::DCGroup* m_group;
    CurveSegmentManager* m_manager;
    bool m_curveMode;
    std::set<kr::Reference<KCurveJunction>, BySerial> m_junctions;
    // Plain pointers to uses kept alive by the junctions above; an entry must not be read once
    // those are cleared.
    std::map<CurveKey, UsesByParam> m_usesByCurve;
    // Left alone by clear and refresh. As it names curves rather than uses, it still matches after
    // the uses have been rebuilt.
    std::set<CurveKey> m_selected;
    GripMap m_grips;
    SegmentSet m_segments;
    std::map<int, SegmentSet> m_levels;
    std::map<const Segment*, int> m_levelBySegment;
};

}  // namespace epCommonModel
