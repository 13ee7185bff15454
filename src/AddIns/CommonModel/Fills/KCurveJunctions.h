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
class SelectionSet;
}

namespace epCommonModel {

class ConnectorDraggingInfo;
class CurveSegmentManager;
class KCurveJunction;
class KCurveOperator;
class Point3d;

class CURVEWRIGHT_API KCurveJunctionUse : public epSupport::ReferenceCount {
public:
    // Adds itself to the junction.
    KCurveJunctionUse(KCurveJunction* junction, const CurveOcc& curve, double param);
    KCurveJunctionUse(const KCurveJunctionUse& other);
    KCurveJunctionUse& operator=(const KCurveJunctionUse& other);

    double getParam() const { return m_param; }
    const CurveOcc& getCurve() const { return m_curve; }
    KCurveJunction* getJunction() const { return m_junction; }
    KCurveOperator* getKOper() const;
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
    KCurveJunction* m_junction;
    CurveOcc m_curve;
    double m_param;
    int m_vid = -1;
    uint64_t m_serial;
};

// Uses by ascending parameter; equal parameters are one.
struct CURVEWRIGHT_API UseComparor {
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

class CURVEWRIGHT_API KCurveJunction : public epSupport::ReferenceCount {
public:
    explicit KCurveJunction(const krLinear::Point2& center);
    KCurveJunction(const KCurveJunction& other);
    KCurveJunction& operator=(const KCurveJunction& other);

    const krLinear::Point2& getCenter() const { return m_center; }
    double getRaddius() const { return m_radius; }
    const JunctionUses& getUses() const { return m_uses; }
    void addUse(KCurveJunctionUse* use);
    bool isClose(const krLinear::Point& a, const krLinear::Point& b) const;
    bool isClose(const kr::Reference<CrvCrvIntersection>& crossing) const;
    // Moves the pins of its active uses along.
    void setCenter(const krLinear::Point2& p, ConnectorDraggingInfo& info);
    uint64_t serial() const { return m_serial; }

protected:
    ~KCurveJunction() override;

private:
    krLinear::Point2 m_center;
    double m_radius = 1e-6;
    JunctionUses m_uses;
    double m_tolerance = 1.0;
    uint64_t m_serial;
};

class CURVEWRIGHT_API KCurveConnectorGrip : public epSupport::ReferenceCount {
public:
    explicit KCurveConnectorGrip(Point3d* pin) : m_pin(pin) {}
    explicit KCurveConnectorGrip(KCurveJunction* junction) : m_junction(junction) {}

    bool isPin() const { return m_pin != nullptr; }
    Point3d* getPinPoint() const { return m_pin; }
    KCurveJunction* getJunction() const { return m_junction; }
    krLinear::Point2 getPosition() const;
    void setPosition(const krLinear::Point2& p, ConnectorDraggingInfo& info);

protected:
    ~KCurveConnectorGrip() override = default;

private:
    Point3d* m_pin = nullptr;
    KCurveJunction* m_junction = nullptr;
};

// KCurve operators by identifier.
struct CURVEWRIGHT_API ByOperatorId {
    bool operator()(const KCurveOperator* a, const KCurveOperator* b) const;
};
using BreakInfo = std::map<KCurveOperator*, std::pair<double, double>, ByOperatorId>;

class CURVEWRIGHT_API ConnectorDraggingInfo {
public:
    ConnectorDraggingInfo(epDC::DCGroup* group, CurveSegmentManager* manager, bool curveMode);
    ConnectorDraggingInfo(const ConnectorDraggingInfo& other) = default;
    ConnectorDraggingInfo& operator=(const ConnectorDraggingInfo& other) = default;
    virtual ~ConnectorDraggingInfo();

    bool isCurveMode() const { return m_curveMode; }
    epDC::DCGroup* getGroup() const { return m_group; }
    const std::set<kr::Reference<KCurveJunction>, BySerial>& getAllJunctions() const { return m_junctions; }
    void refresh();
    void clear();
    JunctionUses getActiveJuses(const KCurveJunction& junction) const;
    void getCurveJuses(const NurbsCurve* curve, double lo, double hi, UsesByParam& out) const;
    bool getCurveBreakInfo(const KCurveJunction& junction, epKernel::SelectionSet* selection, BreakInfo& out) const;
    // The curves a drag moves; empty means every curve.
    std::set<std::pair<uint64_t, const void*>>& selectedCurves() { return m_selected; }

protected:
    void getCurveAllJuses(const CurveOcc& curve, UsesByParam& out) const;

private:
    using CurveKey = std::pair<uint64_t, const void*>;
    static CurveKey keyOf(const CurveOcc& curve);
    void collectAllJunctions();

    epDC::DCGroup* m_group;
    CurveSegmentManager* m_manager;
    bool m_curveMode;
    std::set<kr::Reference<KCurveJunction>, BySerial> m_junctions;
    std::map<CurveKey, UsesByParam> m_usesByCurve;
    std::set<CurveKey> m_selected;
};

}  // namespace epCommonModel
