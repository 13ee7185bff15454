// The variational constraint solver: a system of rigid bodies and
// constraints between them, solved by moving the bodies that are not fixed.
//
// Bodies that carry points translate, bodies that carry directions rotate
// (about their origin), bodies that carry planes or curves do both. Each
// outer pass of `solve` runs damped Gauss-Newton iterations whose steps are
// the minimum-norm least-squares steps, so of several ways to meet the
// constraints the one that moves the bodies least is taken; then every
// reactor is told whether its body moved, and what the reactors changed
// (placements, fixed flags, curve shapes, rigidity of curves) is read
// before the next pass.
//
// Ownership: the system owns and deletes in `clear()` (and on destruction)
// every body, constraint, reactor, external curve and external geometry
// handed to it, also when the call that handed it over fails. An object
// that already belongs to another system is refused and stays there.
//
// No call throws; bad input (null or foreign bodies, bad reserved
// arguments) answers kzrBadArgument and changes nothing else.
#pragma once

#include <cstddef>
#include <vector>

#include "kzr/KzrMath.h"

class KZRSystem;
class KZRRigidBody;
struct KZRSystemImpl;

enum KZRStatus {
    // Refused: `solve` called from one of its own callbacks.
    kzrNotRun = 0,
    kzrInconsistent = 1,
    kzrNotConverged = 2,
    // More independent equations than the free bodies can take.
    kzrOverDetermined = 3,
    kzrDone = 4,
    kzrBadArgument = 5,
    kzrPassesExhausted = 10,
    // Constraints on a curve still waited for it to become rigid.
    kzrNeverRigid = 12
};

enum KZRMessage {
    kzrBodyUnchanged = 0,
    kzrBodyChanged = 1
};

// Bits of the flag word of `solve`.
enum : unsigned {
    kzrSolveConstraints = 0x2u,
    // Curve parameters are seated afresh by projection instead of starting
    // where the last solve left them.
    kzrSolveReseat = 0x4u,
    // Reactors are notified after every pass.
    kzrSolveNotify = 0x2000u,
    // Ten times the passes and iterations.
    kzrSolveLargeBudget = 0x40000u
};

enum KZRConstraintKind {
    kzrCoincidence,
    kzrPointOnCurve,
    kzrCurveNormalToPlane,
    kzrPointOnPlane,
    kzrVectorOnPlane,
    kzrSymmetricPoints,
    kzrSymmetricDirections
};

class KZR_API KZRRigidBodyState3d {
public:
    KZRRigidBodyState3d() = default;
    explicit KZRRigidBodyState3d(const KZRMMatrix3d& t) : mT(t) {}
    // The placement: body coordinates to world.
    const KZRMMatrix3d& t() const { return mT; }

private:
    KZRMMatrix3d mT;
};

class KZR_API KZRRigidBody {
public:
    KZRRigidBody(const KZRRigidBody&) = delete;
    KZRRigidBody& operator=(const KZRRigidBody&) = delete;

    int getId() const { return mId; }
    KZRSystem* system() const { return mSystem; }
    // A fixed body keeps its placement in a solve. With holdTranslationOnly
    // (or holdRotationOnly) set, only that part is held and the body may
    // still rotate (or translate).
    void setFixed(bool fixed, int holdTranslationOnly = 0, int holdRotationOnly = 0);
    bool isFixed() const { return mFixed; }
    // Placed by its owner before a solve: its reactors hear "changed" after
    // the first pass even when the solve leaves it where it is.
    void setRepositioned(bool repositioned) { mRepositioned = repositioned; }
    bool isRepositioned() const { return mRepositioned; }

    KZRRigidBodyState3d getState() const { return KZRRigidBodyState3d(mT); }
    const KZRMMatrix3d& getTransform() const { return mT; }
    // Post-multiplies: the body's placement first, then m.
    void transformBy(const KZRMMatrix3d& m) { mT = mT * m; }
    const KZRMPoint3d& referencePoint() const { return mRef; }

private:
    friend class KZRSystem;
    friend struct KZRSystemImpl;
    KZRRigidBody(KZRSystem* s, int id, const KZRMMatrix3d& frame, const KZRMPoint3d& ref)
        : mSystem(s), mId(id), mT(frame), mRef(ref)
    {
    }

    KZRSystem* mSystem;
    int mId;
    KZRMMatrix3d mT;
    KZRMPoint3d mRef;
    bool mFixed = false;
    bool mHoldTranslationOnly = false;
    bool mHoldRotationOnly = false;
    bool mRepositioned = false;
    // What the constraints ask of the body, and its place in the system.
    bool mTranslates = false;
    bool mRotates = false;
    int mIndex = -1;
};

// Told after each pass whether its body moved.
class KZR_API KZRReactor {
public:
    virtual ~KZRReactor();
    virtual int notify(KZRMessage message) = 0;

private:
    friend class KZRSystem;
    friend struct KZRSystemImpl;
    KZRSystem* mOwner = nullptr;
};

// A reactor that knows the body it was attached to.
class KZR_API KZRBodyReactor {
public:
    virtual ~KZRBodyReactor();
    virtual int notify(KZRMessage message) = 0;
    KZRRigidBody* attachedBody() const { return mAttached; }

private:
    friend class KZRSystem;
    friend struct KZRSystemImpl;
    KZRRigidBody* mAttached = nullptr;
};

// A curve the solver evaluates through callbacks, in the coordinates of
// its curve body. The solver keeps the current point, derivatives and
// parameter here: it writes the current point before `project` and reads
// the parameter after it; after a solve it leaves the solved parameter and
// calls `update(true)`.
class KZR_API KZRExtCurve {
public:
    virtual ~KZRExtCurve();

    virtual void evalDerivative(double t, KZRMPoint3d& point, KZRMVector3d& firstDerivative) = 0;
    // Evaluates point and derivatives at the current parameter, first
    // clamped into the domain when asked.
    virtual void update(bool clamp) = 0;
    virtual KZRMPoint3d evalPointAt(double t) = 0;
    virtual void getDomain(double& start, double& end) = 0;
    // Called at the start of every pass (the curve may have changed).
    virtual void prepare(int pass) = 0;
    // Seats the current parameter at the curve point nearest the current
    // point.
    virtual void project() = 0;

    const KZRMPoint3d& currentPoint() const { return mPoint; }
    void setCurrentPoint(const KZRMPoint3d& p) { mPoint = p; }
    const KZRMVector3d& firstDerivative() const { return mDeriv1; }
    const KZRMVector3d& secondDerivative() const { return mDeriv2; }
    double currentParameter() const { return mParam; }
    void setCurrentParameter(double t) { mParam = t; }

protected:
    KZRMPoint3d mPoint;
    KZRMVector3d mDeriv1;
    KZRMVector3d mDeriv2;
    double mParam = 0.0;

private:
    friend class KZRSystem;
    friend struct KZRSystemImpl;
    KZRSystem* mOwner = nullptr;
};

// Tells the solver whether a curve's shape is final for this pass.
class KZR_API KZRExtRigidTester {
public:
    virtual ~KZRExtRigidTester();
    virtual bool isRigid() = 0;
    // True when the curve's parametrisation changes with its shape: its
    // constraints seat their parameters afresh at every pass.
    virtual bool hasParametricDependency() { return false; }
    // True when the curve's shape follows the body: when that body moved,
    // its constraints seat their parameters afresh.
    virtual bool hasDependencyOn(const KZRRigidBody* body)
    {
        (void)body;
        return false;
    }
};

// Owns what is added; a second add of the same object is ignored.
class KZR_API KZRCollection {
public:
    KZRCollection() = default;
    KZRCollection(const KZRCollection&) = delete;
    KZRCollection& operator=(const KZRCollection&) = delete;
    ~KZRCollection();

    bool add(KZRExtRigidTester* tester);
    int count() const { return int(mItems.size()); }
    KZRExtRigidTester* at(int i) const { return mItems[std::size_t(i)]; }

private:
    std::vector<KZRExtRigidTester*> mItems;
};

// What a curve constraint knows of the curve besides its points.
class KZR_API KZRExtGeometry {
public:
    KZRExtGeometry() = default;
    KZRExtGeometry(const KZRExtGeometry&) = delete;
    KZRExtGeometry& operator=(const KZRExtGeometry&) = delete;
    virtual ~KZRExtGeometry();

    KZRCollection& collection() { return mCollection; }
    const KZRCollection& collection() const { return mCollection; }
    // Every tester rigid (true without testers).
    bool isRigid() const;

private:
    friend class KZRSystem;
    friend struct KZRSystemImpl;
    KZRCollection mCollection;
    KZRSystem* mOwner = nullptr;
};

class KZR_API KZRConstraint {
public:
    virtual ~KZRConstraint();
    KZRConstraintKind kind() const { return mKind; }
    // Largest absolute residual at the bodies' current placements (curve
    // constraints at their current parameter).
    virtual double error() const = 0;
    // A curve constraint whose curve is not rigid is left out of a pass.
    virtual bool isWaiting() const { return false; }

protected:
    explicit KZRConstraint(KZRConstraintKind kind) : mKind(kind) {}

private:
    KZRConstraintKind mKind;
};

class KZR_API KZRSystem {
public:
    // Linear tolerance of every system: residuals, and how far a body must
    // move for its reactors to hear "changed".
    static double mLinTolerence;

    // A new system, deleted by the caller; made by the installed factory
    // when there is one.
    static KZRSystem* createKZRSystem();
    // Lets the tests of a caller hand out a system of their own class (one
    // that scripts `solve`, say); null goes back to plain systems.
    using Factory = KZRSystem* (*)();
    static void setFactory(Factory factory);

    KZRSystem(const KZRSystem&) = delete;
    KZRSystem& operator=(const KZRSystem&) = delete;
    virtual ~KZRSystem();

    // The frame must be invertible and the id unused.
    KZRStatus createRigidBody(KZRRigidBody*& out, int id, const KZRMMatrix3d& frame,
                              const KZRMPoint3d& referencePoint);

    // The points in world coordinates as they are now; each stays fixed to
    // its body. Note the order: the first point lies on the second body.
    // dimension 1..3: how many leading coordinates must agree. Reserved
    // arguments must be 0.
    KZRStatus addCoincidence(KZRConstraint*& out, KZRRigidBody* body1, KZRRigidBody* body2,
                             const KZRMPoint3d& pointOnBody2, const KZRMPoint3d& pointOnBody1,
                             int reserved1, int reserved2, double reserved3, int dimension);
    // point (on pointBody) on the curve (of curveBody); the curve parameter
    // is first seated by projecting curvePoint.
    KZRStatus addPointOnCurve(KZRConstraint*& out, const KZRMPoint3d& point, KZRRigidBody* pointBody,
                              KZRRigidBody* curveBody, const KZRMPoint3d& curvePoint, KZRExtCurve* curve,
                              int reserved, KZRExtGeometry* geometry);
    // The plane (of planeBody) passes through planePoint and its normal, the
    // direction of normalLine, is tangent to the curve where it meets it.
    KZRStatus addCurveNormalToPlane(KZRConstraint*& out, const KZRMPoint3d& planePoint,
                                    const KZRMPoint3d& curvePoint, KZRRigidBody* planeBody,
                                    KZRRigidBody* curveBody, const KZRMLine3d& normalLine,
                                    KZRExtCurve* curve, int reserved, KZRExtGeometry* geometry);
    // point (on pointBody) at the signed distance `offset` from the plane
    // through planePoint with the normal of `plane` (on planeBody).
    KZRStatus addPointOnPlane(KZRConstraint*& out, int reserved1, const KZRMPoint3d& planePoint,
                              KZRRigidBody* pointBody, KZRRigidBody* planeBody, const KZRMPoint3d& point,
                              const KZRMPlane& plane, int reserved2, int reserved3, double offset,
                              int reserved4);
    // The direction of `line` (on directionBody) parallel to the plane.
    KZRStatus addVectorOnPlane(KZRConstraint*& out, int reserved1, const KZRMPoint3d& planePoint,
                               const KZRMPoint3d& linePoint, KZRRigidBody* directionBody,
                               KZRRigidBody* planeBody, const KZRMLine3d& line, const KZRMPlane& plane,
                               int reserved2, int reserved3, double reserved4, int reserved5);
    // point1 (on body1) is the mirror image of point0 (on body0) in the plane
    // (on planeBody).
    KZRStatus addSymmetricPoints(KZRConstraint*& out, KZRRigidBody* body0, KZRRigidBody* body1,
                                 const KZRMPoint3d& point0, const KZRMPoint3d& point1,
                                 KZRRigidBody* planeBody, const KZRMPlane& plane);
    // The same for directions (their lengths do not take part).
    KZRStatus addSymmetricDirections(KZRConstraint*& out, KZRRigidBody* body0, KZRRigidBody* body1,
                                     const KZRMVector3d& dir0, const KZRMVector3d& dir1,
                                     KZRRigidBody* planeBody, const KZRMPlane& plane);

    // One reactor, one body; reactors are notified in the order attached.
    KZRStatus attachReactor(KZRReactor* reactor, KZRRigidBody* body);

    // flags: kzrSolve* bits. restoreOnFailure: a failed solve puts every
    // body back where it was before the call.
    virtual KZRStatus solve(unsigned flags, bool restoreOnFailure);
    // Passes, notifications and Gauss-Newton iterations (over all
    // independent parts) of the last solve.
    int lastPassCount() const;
    int lastNotificationCount() const;
    int lastIterationCount() const;

    // Deletes every body, constraint and object handed over.
    void clear();

    int bodyCount() const;
    int constraintCount() const;
    KZRRigidBody* findBody(int id) const;

protected:
    KZRSystem();

private:
    friend struct KZRSystemImpl;
    KZRSystemImpl* mImpl;
};
