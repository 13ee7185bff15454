// Joins two constrained curves that meet end to end into one, or closes a
// curve whose ends meet, keeping the shape the curves showed and the
// constraints that held them; curves in mirror symmetry are merged into one
// self-symmetric curve.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/Map.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Relocatable.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "curvewright_export.h"

namespace krNUX {
// Forward declarations suffice here because these types appear only by pointer or reference; a
// file that dereferences them must include their own headers.
class nuxCompactSpline;
}

namespace epCommonModel {

class ConstrainedCurveOperator;
class MirrorOperator;
class NurbsCurve;
class Point3d;
class WorkPlane;

// One interior point whose constraints must survive a refit.
struct ConstrainedCurveMergePointInfo {
    ConstrainedCurveOperator* owner = nullptr;
    Point3d* recordedPoint = nullptr;
    Point3d* repairedPoint = nullptr;
    // Kept beside the pointer because an identifier can still be compared after the point itself
    // is gone, when the pointer may no longer be dereferenced.
    uint64_t recordedId = 0;
    krLinear::Point recordedPosition;
    kr::vector<Point3d*> coincidentPoints;
    kr::vector<NurbsCurve*> holdingCurves;
    // The same by identifier: a repair step may delete some of them.
    kr::vector<uint64_t> coincidentIds;
    kr::vector<uint64_t> holdingIds;
};

}  // namespace epCommonModel

// Stands at global scope and ahead of the class below, so it is seen before RepairRecord uses a
// vector of this type. Relocatable types may be moved as raw bytes, so do not add a member that
// points into its own struct.
KR_DECLARE_RELOCATABLE(epCommonModel::ConstrainedCurveMergePointInfo);

namespace epCommonModel {

// A merge call returns a status and, by reference, the reversal flags. The other results stay in
// members and are read through the getters, so one object describes one merge at a time.
class CURVEWRIGHT_API ConstrainedCurveMerge {
public:
    enum ECCMergeType : int32_t {
        eCCMergeCorner = 0,
        eCCMergeTangent = 1,
        eCCMergeSmoothPoint = 2,
        eCCMergeKeepFirst = 3,
        eCCMergeKeepSecond = 4
    };
    // Success is zero, so a result tested as a condition reads inverted: if (result) is taken on
    // failure. Compare with eCCMergeSuccess instead.
    enum ECCmergeReturnValue : int32_t {
        eCCMergeSuccess = 0,
        eCCMergeNotPossible = 1,
        eCCMergeIncompatible = 2,
        eCCMergeFailed = 3
    };

    using PointInfo = ConstrainedCurveMergePointInfo;

    ConstrainedCurveMerge();
    // Explicit, so that a bare double is not silently converted into a merge object.
    explicit ConstrainedCurveMerge(double tol);

    ECCmergeReturnValue mergeNurbsCurves(NurbsCurve* first, NurbsCurve* second, ECCMergeType type,
                                         bool& firstReversed, bool& secondReversed);
    // a == b closes a.
    ECCmergeReturnValue mergeConstrainedCurves(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                               ECCMergeType type, bool& aReversed, bool& bReversed);

    void resetMembers();
    // Stored as given, with no range check: zero, negative and NaN values are all accepted here.
    void setTol(double tol) { m_tol = tol; }
    double getTol() const { return m_tol; }
    void setParamAtPickPoint(double t) { m_pick = t; }
    double getParamAtPickPoint() const { return m_pick; }

    // The identifier is a plain value and stays valid after the curve is destroyed. Use the
    // pointer from the next getter only while the curve is known to exist.
    uint64_t getDeletedCurveId() const { return m_deletedCurve.id; }
    NurbsCurve* getDeletedCurvePtr() const { return m_deletedCurve.curve; }
    // Getter numbers count from one and slots from zero, so getDeletedPointId4 reads m_deleted[3].
    // A slot that was never filled gives identifier 0 and a null pointer.
    uint64_t getDeletedPointId1() const { return m_deleted[0].id; }
    Point3d* getDeletedPointPtr1() const { return m_deleted[0].point; }
    uint64_t getDeletedPointId2() const { return m_deleted[1].id; }
    Point3d* getDeletedPointPtr2() const { return m_deleted[1].point; }
    uint64_t getDeletedPointId3() const { return m_deleted[2].id; }
    Point3d* getDeletedPointPtr3() const { return m_deleted[2].point; }
    uint64_t getDeletedPointId4() const { return m_deleted[3].id; }
    Point3d* getDeletedPointPtr4() const { return m_deleted[3].point; }
    // The tr getters for curve 2 have no storage of their own: they forward to the ordinary
    // deleted curve and to the first two deleted point slots. Changing what those slots hold
    // changes both sets of names.
    uint64_t trCurve2Id() const { return getDeletedCurveId(); }
    NurbsCurve* trCurve2() const { return getDeletedCurvePtr(); }
    uint64_t trCrv2KillPt1Id() const { return getDeletedPointId1(); }
    Point3d* trCrv2KillPt1() const { return getDeletedPointPtr1(); }
    uint64_t trCrv2KillPt2Id() const { return getDeletedPointId2(); }
    Point3d* trCrv2KillPt2() const { return getDeletedPointPtr2(); }
    bool gotTripletCase() const { return m_triplet; }
    bool gotMirrored() const { return m_mirrored; }
    bool IsClosedCurveCase() const { return m_closedCase; }
    bool IsDoubletSelfSymCase() const { return m_doublet; }
    uint64_t getMirroredCurveId1() const { return m_mirroredCurve[0].id; }
    NurbsCurve* getMirroredCurvePtr1() const { return m_mirroredCurve[0].curve; }
    uint64_t getMirroredCurveId2() const { return m_mirroredCurve[1].id; }
    NurbsCurve* getMirroredCurvePtr2() const { return m_mirroredCurve[1].curve; }
    // Curve 3 of the triplet case is mirrored slot 0; slot 1 is reached only through
    // getMirroredCurveId2 and getMirroredCurvePtr2.
    uint64_t trCurve3Id() const { return getMirroredCurveId1(); }
    NurbsCurve* trCurve3() const { return getMirroredCurvePtr1(); }
    uint64_t getMirroredDeletedPointId1() const { return m_mirroredDeleted[0].id; }
    Point3d* getMirroredDeletedPointPtr1() const { return m_mirroredDeleted[0].point; }
    uint64_t getMirroredDeletedPointId2() const { return m_mirroredDeleted[1].id; }
    Point3d* getMirroredDeletedPointPtr2() const { return m_mirroredDeleted[1].point; }
    uint64_t trCrv3KillPt1Id() const { return getMirroredDeletedPointId1(); }
    Point3d* trCrv3KillPt1() const { return getMirroredDeletedPointPtr1(); }
    uint64_t trCrv3KillPt2Id() const { return getMirroredDeletedPointId2(); }
    Point3d* trCrv3KillPt2() const { return getMirroredDeletedPointPtr2(); }
    // One-based names over a zero-based array: curve 3 reads m_reversed[2].
    bool trReverseCurve1() const { return m_reversed[0]; }
    bool trReverseCurve2() const { return m_reversed[1]; }
    bool trReverseCurve3() const { return m_reversed[2]; }
    bool getXJunction() const { return m_xJunction; }
    bool getMirroredXJunction() const { return m_mirroredXJunction; }
    // Returns a reference to the live list, not a copy. Copy it if it must outlast this object or
    // a later change to the record.
    const kr::vector<PointInfo>& getRepairedPoints() const { return m_repair.points; }

protected:
    struct CurveRef {
        uint64_t id = 0;
        NurbsCurve* curve = nullptr;
    };
    struct PointRef {
        uint64_t id = 0;
        Point3d* point = nullptr;
    };

    bool willSelfIntersecting(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const;
    bool detectTripletCondition(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const;
    bool badDoubletCondition(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const;
    bool isBothEndsTouched(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const;
    // Also passes the matched ends back through the caller's map, which holds at most one partner
    // for each key point.
    bool isBothEndsTouched(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                           kr::map<Point3d*, Point3d*>& ends) const;
    static MirrorOperator* isSelfSymmetric(ConstrainedCurveOperator* op);
    bool needToSelfSym(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, WorkPlane*& plane) const;
    // Not const, unlike needToSelfSym, so it may change this object's state as well as the plane
    // passed by reference.
    void getSymmetricPair(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, WorkPlane*& plane);
    bool symmetricFidelity(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const;
    bool getScaledVectors(ConstrainedCurveOperator* op, krLinear::Vector& start, krLinear::Vector& end) const;
    bool reorientCurves(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, bool& aReversed, bool& bReversed);
    Point3d* getJoinPoint(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b) const;
    void movePointsTansCurs(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b);
    void shiftConstraints(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, Point3d* join, bool& xJunction);
    bool isXJunction(Point3d* p) const;
    // newTangents comes back by reference in the same form that killNewVectors takes.
    bool applyNeededVectors(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, ECCMergeType type, int c,
                            kr::vector<int>& newTangents);
    // Positions go stale as points are removed: with indices 3 and 5, taking out 3 first moves the
    // old 5 to 4, so the order of removal matters.
    void killNewVectors(ConstrainedCurveOperator* a, const kr::vector<int>& indices);
    // The set drops only equal parameters, not near ones: 0.5 and 0.5000001 stay two pins even
    // though they differ by less than the default m_tol. Leaving out the last argument asks for a
    // non-periodic refit.
    bool refitConstrainedCurve(ConstrainedCurveOperator* op, const kr::set<double>& pins,
                               const krNUX::nuxCompactSpline& spline, bool periodic = false);
    ECCmergeReturnValue doClosedCurveG2Merge(ConstrainedCurveOperator* a, ECCMergeType type, bool secondPass);

    // The symmetric special cases.
    ECCmergeReturnValue doDoubletCurves(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, bool& aReversed,
                                        bool& bReversed, ECCMergeType type);
    // The two flags are unnamed and passed by value, so no reversal can reach the caller through
    // them; triplet directions are exposed by trReverseCurve1 to trReverseCurve3.
    ECCmergeReturnValue doTripletCurves(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, bool, bool,
                                        ECCMergeType type);
    // Sorts the pair into sym and other through reference parameters, so the caller need not know
    // which of a and b is the symmetric one.
    bool trGetSymOp(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, ConstrainedCurveOperator*& sym,
                    ConstrainedCurveOperator*& other, MirrorOperator*& mirrorOp) const;
    bool trReverseAsNeeded(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, ConstrainedCurveOperator* c,
                           ConstrainedCurveOperator* sym);
    // j1 and j2 are outputs here but plain inputs to trShiftConstraints and trMergeCurvePoints, so
    // they have to be found before either of those runs.
    void trGetJoinPointsAndDeletedCurves(Point3d*& j1, Point3d*& j2, ConstrainedCurveOperator* a,
                                         ConstrainedCurveOperator* b, ConstrainedCurveOperator* c,
                                         ConstrainedCurveOperator* sym);
    void trMovePoitns(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, ConstrainedCurveOperator* c,
                      ConstrainedCurveOperator* sym);
    void trShiftConstraints(Point3d* j1, Point3d* j2, ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                            ConstrainedCurveOperator* c, ConstrainedCurveOperator* sym,
                            kr::vector<Point3d*>& coincident1, kr::vector<Point3d*>& coincident2);
    void trMergeCurvePoints(ECCMergeType type, Point3d* j1, Point3d* j2, ConstrainedCurveOperator* a,
                            ConstrainedCurveOperator* b, WorkPlane* plane, bool aIsSym);
    // Const, so it cannot store the directions in m_reversed itself; they leave only through r1,
    // r2 and r3.
    bool inferTripletOrinetations(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b,
                                  ConstrainedCurveOperator* c, bool& r1, bool& r2, bool& r3) const;

private:
    struct RepairRecord {
        bool inProgress = false;
        kr::vector<PointInfo> points;
        // Keyed by address, so an entry says nothing reliable once its point is deleted, since a
        // new point may be given the same address.
        kr::map<Point3d*, bool> xJunctions;
    };
    void record(ConstrainedCurveOperator* op);
    void recordOne(ConstrainedCurveOperator* op);
    // Pins at the joints and the recorded points, then the refit.
    bool refitWithJoints(ConstrainedCurveOperator* op, const kr::vector<Point3d*>& joints, bool periodic);
    // Takes no arguments: what it restores has to be in m_repair already, so recording must come
    // before the curve is changed.
    void repair();
    // Steps 2 to 5 of moving the constraints of b's touching end onto join.
    void shiftEndConstraints(NurbsCurve* bCurve, Point3d* bEnd, Point3d* join, ConstrainedCurveOperator* a);
    // index counts in from and at counts in to. Both are int, so swapping them still compiles.
    void movePoint(ConstrainedCurveOperator* from, int index, ConstrainedCurveOperator* to, int at);
    // Takes the whole PointRef, so the identifier and pointer can be set together and never
    // describe two different points.
    static void setPoint(PointRef& ref, Point3d* p);
    static void setCurve(CurveRef& ref, NurbsCurve* c);

    double m_tol = 1e-5;
    double m_pick = -1.0;
    CurveRef m_deletedCurve;
    // The slot numbers are written out in the public getters, so resizing or reordering this array
    // means changing those too.
    PointRef m_deleted[4];
    bool m_triplet = false;
    bool m_mirrored = false;
    bool m_closedCase = false;
    bool m_doublet = false;
    CurveRef m_mirroredCurve[2];
    PointRef m_mirroredDeleted[2];
    bool m_reversed[3] = {false, false, false};
    bool m_xJunction = false;
    bool m_mirroredXJunction = false;
    RepairRecord m_repair;
};

}  // namespace epCommonModel
