/*
 * Solves geometric constraints between rigid bodies by moving the bodies that are free to move.
 * The add calls turn world points and directions into body coordinates, pick which kinds of motion
 * the bodies need and store a constraint record with its residual and derivatives. A solve runs in
 * passes: curve parameters are seated, the constraints are split into independent components, each
 * is driven to zero residual by damped Gauss-Newton, and reactors are then told and may move
 * things again. Passes repeat until all constraints on movable bodies hold after the reactors have
 * run, or until an error or limit ends the solve. Body poses, curve parameters and a tick counter
 * are the state these steps share. The system owns what it is handed and deletes it in clear().
 */
#include "kzr/Kzr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include <Eigen/Dense>

// One tolerance serves both the largest residual entry that counts as met and the largest change
// of a pose entry that counts as not moved. Residuals mix lengths with products of directions, so
// both are held to the same number.
double KZRSystem::mLinTolerence = 1e-7;

KZRReactor::~KZRReactor() = default;
KZRBodyReactor::~KZRBodyReactor() = default;
KZRExtCurve::~KZRExtCurve() = default;
KZRExtRigidTester::~KZRExtRigidTester() = default;
KZRConstraint::~KZRConstraint() = default;

// The collection owns its testers. Since add() refuses a pointer it already holds, none is deleted
// twice here.
KZRCollection::~KZRCollection()
{
    for (KZRExtRigidTester* t : mItems)
        delete t;
}

// On false, for null or a duplicate, the collection has taken nothing new. On true the tester
// belongs to it.
bool KZRCollection::add(KZRExtRigidTester* tester)
{
    if (!tester || std::find(mItems.begin(), mItems.end(), tester) != mItems.end())
        return false;
    mItems.push_back(tester);
    return true;
}

KZRExtGeometry::~KZRExtGeometry() = default;

// One tester that is not rigid is enough to make the whole geometry wait. An empty collection
// counts as rigid, so a geometry without testers never holds its constraint back.
bool KZRExtGeometry::isRigid() const
{
    for (int i = 0; i < mCollection.count(); ++i)
        if (!mCollection.at(i)->isRigid())
            return false;
    return true;
}

// The two partial holds mean something only on a fixed body and exclude each other, translation
// winning. For example setFixed(true, 1, 1) holds translation only, which leaves rotation free in
// computeDofs(), and setFixed(false, 1, 0) clears both.
void KZRRigidBody::setFixed(bool fixed, int holdTranslationOnly, int holdRotationOnly)
{
    mFixed = fixed;
    mHoldTranslationOnly = fixed && holdTranslationOnly != 0;
    mHoldRotationOnly = fixed && holdRotationOnly != 0 && !mHoldTranslationOnly;
}

namespace {

using Eigen::Matrix3d;
using Eigen::MatrixXd;
using Eigen::Vector3d;
using Eigen::VectorXd;
using Jac3 = Eigen::Matrix<double, 6, 3>;

// Size of the residual buffers and row count of Jac3. A constraint kind with more than six rows
// would write past both, so this and Jac3 must grow together.
constexpr int kMaxRows = 6;

Vector3d toEigen(const KZRMPoint3d& p)
{
    return {p.x, p.y, p.z};
}
Vector3d toEigen(const KZRMVector3d& v)
{
    return {v.x, v.y, v.z};
}

void put3(double* r, const Vector3d& v)
{
    r[0] = v.x();
    r[1] = v.y();
    r[2] = v.z();
}

// The matrix form of the cross product: skew(v) * x equals v x x. For v = (0, 0, 1) and x = (1, 0,
// 0) it gives (0, 1, 0). The derivatives by rotation below rest on this sign.
Matrix3d skew(const Vector3d& v)
{
    Matrix3d s;
    s << 0.0, -v.z(), v.y(), v.z(), 0.0, -v.x(), -v.y(), v.x(), 0.0;
    return s;
}

// Linear part in column form (world = L * local + c) and origin of a body.
Matrix3d linearOf(const KZRMMatrix3d& t)
{
    Matrix3d l;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            l(j, i) = t(i, j);
    return l;
}
Vector3d originOf(const KZRMMatrix3d& t)
{
    return {t(3, 0), t(3, 1), t(3, 2)};
}

// A point or a direction fixed to a body, in the body's coordinates.
struct Prim {
    // Not owned. The pose is read from the body at each evaluation, so moving the body moves the
    // prim without touching `local`.
    KZRRigidBody* body = nullptr;
    Vector3d local = Vector3d::Zero();
    bool point = true;
    // Of curve prims: the change of `local` with the curve parameter.
    Vector3d dLocalDt = Vector3d::Zero();
};

} // namespace

// The constraint records; each kind gives its residual and its derivatives
// by the world points and directions it is made of.
class KzrConstraintImpl : public KZRConstraint {
public:
    explicit KzrConstraintImpl(KZRConstraintKind k) : KZRConstraint(k) {}

    // The order is an agreement between the add call that fills this list and the residual() that
    // reads it by index. There may be at most four, the size of the arrays in error() and
    // evaluate().
    std::vector<Prim> prims;
    // How many entries of the residual are in use, and so how many equations the constraint adds
    // to its component.
    int rows = 0;
    // Curve constraints: prims[curvePrim] (and the next, for the tangent)
    // follow the curve parameter.
    KZRExtCurve* curve = nullptr;
    // May be null. The constraint then never waits, and once seated it is not seated again because
    // some body moved; only solver steps change its parameter.
    KZRExtGeometry* geometry = nullptr;
    int curvePrim = -1;
    bool tangentToo = false;
    // An unknown of the solve in its own right: it has a Jacobian column after those of the bodies
    // and is stepped together with them.
    double t = 0.0;
    bool seated = false;
    // The caller's starting point in world coordinates. It is used for one seating and then
    // overwritten with NaN, so that a later forced reseat starts from the constrained point and
    // not from this old position.
    Vector3d firstSeat = Vector3d::Zero();
    // When it was last seated, on the system's clock of body moves.
    std::int64_t seatTick = 0;
    double offset = 0.0;

    bool hasParam() const { return curve != nullptr; }
    bool isWaiting() const override { return geometry && !geometry->isRigid(); }

    // Curve prims to the current parameter.
    void refresh()
    {
        if (!curve)
            return;
        // Writes the curve's point and derivative into the prims, so it must run after each change
        // of t and before the prims are mapped to world.
        KZRMPoint3d p;
        KZRMVector3d d;
        curve->evalDerivative(t, p, d);
        Prim& c = prims[size_t(curvePrim)];
        c.local = toEigen(p);
        c.dLocalDt = toEigen(d);
        if (tangentToo) {
            // The second derivative by central differences of the first.
            double s, e;
            curve->getDomain(s, e);
            // The step grows with the domain but is never below 1e-6: a domain 0..100 gives 1e-4,
            // a domain 0..0.5 gives 1e-6. With t at an end of the domain, one of the two samples
            // lies h outside it.
            const double h = 1e-6 * std::max(1.0, e - s);
            KZRMPoint3d pa, pb;
            KZRMVector3d da, db;
            curve->evalDerivative(t + h, pa, da);
            curve->evalDerivative(t - h, pb, db);
            Prim& tp = prims[size_t(curvePrim + 1)];
            // The tangent prim holds the first derivative as it is, not normalised. Its own change
            // with t is therefore the second derivative.
            tp.local = toEigen(d);
            tp.dLocalDt = (toEigen(da) - toEigen(db)) / (2.0 * h);
        }
    }

    // r (rows) and dr/dw_i (rows x 3) for the prims' world values w.
    virtual void residual(const Vector3d* w, double* r, Jac3* dW) const = 0;

    double error() const override
    {
        // The call is const to its users, but the curve prims are a cache of the curve at t and
        // have to be brought up to date before they are read.
        auto* self = const_cast<KzrConstraintImpl*>(this);
        if (curve && !tangentToo) {
            // Only the point is needed.
            const KZRMPoint3d p = curve->evalPointAt(t);
            self->prims[size_t(curvePrim)].local = toEigen(p);
        } else {
            self->refresh();
        }
        // The measure is the largest absolute residual entry at the present poses, the same test
        // solveComponent() uses to stop. The derivatives are computed along the way and dropped.
        Vector3d w[4];
        for (size_t i = 0; i < prims.size(); ++i)
            w[i] = worldOf(prims[i]);
        double r[kMaxRows];
        Jac3 dW[4];
        residual(w, r, dW);
        double e = 0.0;
        for (int i = 0; i < rows; ++i)
            e = std::max(e, std::fabs(r[i]));
        return e;
    }

    // Directions get the linear part only. Adding the origin to them would make a direction depend
    // on where its body stands.
    static Vector3d worldOf(const Prim& p)
    {
        const KZRMMatrix3d& t = p.body->getTransform();
        Vector3d w = linearOf(t) * p.local;
        return p.point ? Vector3d(w + originOf(t)) : w;
    }

    void clampParam()
    {
        double s, e;
        // An empty or reversed domain is taken as no bound and leaves t alone, which also keeps
        // std::clamp from being called with its limits the wrong way round.
        curve->getDomain(s, e);
        if (e > s)
            t = std::clamp(t, s, e);
    }

    // The parameter at the curve point nearest the given world point.
    void seat(const Vector3d& world)
    {
        const Prim& c = prims[size_t(curvePrim)];
        const KZRMMatrix3d& tc = c.body->getTransform();
        // The curve works in its body's coordinates, so the world point is taken back through the
        // body's pose: origin off first, then the inverse of the linear part.
        const Vector3d l = linearOf(tc).inverse() * (world - originOf(tc));
        // The curve keeps a current point and parameter of its own, so these three calls must stay
        // in this order. The result is copied into t because another constraint may use the same
        // curve object.
        curve->setCurrentPoint(KZRMPoint3d(l.x(), l.y(), l.z()));
        curve->project();
        t = curve->currentParameter();
        clampParam();
        seated = true;
    }
};

namespace {

// The points are compared along the world axes, as many as `rows` says. With two rows (1, 2, 3)
// and (1, 2, 9) coincide, since z is not looked at.
struct Coincidence final : KzrConstraintImpl {
    Coincidence() : KzrConstraintImpl(kzrCoincidence) {}
    void residual(const Vector3d* w, double* r, Jac3* dW) const override
    {
        for (int i = 0; i < rows; ++i)
            r[i] = w[0][i] - w[1][i];
        dW[0].setZero();
        dW[1].setZero();
        for (int i = 0; i < rows; ++i) {
            dW[0](i, i) = 1.0;
            dW[1](i, i) = -1.0;
        }
    }
};

// Three equations, but the curve parameter comes in as an extra unknown, so in general the point
// keeps one freedom: sliding along the curve. evaluate() adds the parameter's column from
// dLocalDt.
struct PointOnCurve final : KzrConstraintImpl {
    PointOnCurve() : KzrConstraintImpl(kzrPointOnCurve) {}
    void residual(const Vector3d* w, double* r, Jac3* dW) const override
    {
        put3(r, w[0] - w[1]);
        dW[0].setZero();
        dW[1].setZero();
        dW[0].topRows<3>() = Matrix3d::Identity();
        dW[1].topRows<3>() = -Matrix3d::Identity();
    }
};

struct CurveNormalToPlane final : KzrConstraintImpl {
    CurveNormalToPlane() : KzrConstraintImpl(kzrCurveNormalToPlane) {}
    // prims: plane point, plane normal, curve point, curve tangent.
    void residual(const Vector3d* w, double* r, Jac3* dW) const override
    {
        for (int i = 0; i < 4; ++i)
            dW[i].setZero();
        put3(r, w[0] - w[2]);
        dW[0].topRows<3>() = Matrix3d::Identity();
        dW[2].topRows<3>() = -Matrix3d::Identity();
        const double len = w[3].norm();
        // A zero tangent has no direction to compare. The last three rows and their derivatives
        // are then zero, so only the positions are constrained; the negated test also catches NaN.
        if (!(len > 0.0)) {
            r[3] = r[4] = r[5] = 0.0;
            return;
        }
        const Vector3d u = w[3] / len;
        // The cross product vanishes when normal and tangent are parallel, pointing the same way
        // or opposite ways. Its three rows have rank two at most, which the rank-revealing solver
        // copes with.
        put3(r + 3, w[1].cross(u));
        // n x u equals -(u x n), hence the minus sign for the derivative by the normal. The
        // tangent's derivative also passes through the normalisation: I - u u^T removes the part
        // along u, since stretching the tangent does not turn it.
        dW[1].bottomRows<3>() = -skew(u);
        dW[3].bottomRows<3>() = skew(w[1]) * (Matrix3d::Identity() - u * u.transpose()) / len;
    }
};

struct PointOnPlane final : KzrConstraintImpl {
    PointOnPlane() : KzrConstraintImpl(kzrPointOnPlane) {}
    // prims: point, plane point, plane normal.
    void residual(const Vector3d* w, double* r, Jac3* dW) const override
    {
        const Vector3d d = w[0] - w[1];
        // The signed distance less the wanted offset. With the plane through the origin, normal
        // (0, 0, 1) and offset 2, the point (5, 5, 3) gives 3 - 2 = 1; the sign of the offset
        // picks the side.
        r[0] = d.dot(w[2]) - offset;
        for (int i = 0; i < 3; ++i)
            dW[i].setZero();
        dW[0].row(0) = w[2].transpose();
        dW[1].row(0) = -w[2].transpose();
        dW[2].row(0) = d.transpose();
    }
};

struct VectorOnPlane final : KzrConstraintImpl {
    VectorOnPlane() : KzrConstraintImpl(kzrVectorOnPlane) {}
    // prims: unit direction, plane normal.
    void residual(const Vector3d* w, double* r, Jac3* dW) const override
    {
        // Zero when the direction is parallel to the plane. Both inputs have unit length, so this
        // is the sine of the angle to the plane, and where the plane lies plays no part.
        r[0] = w[0].dot(w[1]);
        dW[0].setZero();
        dW[1].setZero();
        dW[0].row(0) = w[1].transpose();
        dW[1].row(0) = w[0].transpose();
    }
};

// Mirror in the plane through o with unit normal n: x - 2 ((x - o).n) n.
struct SymmetricPoints final : KzrConstraintImpl {
    SymmetricPoints() : KzrConstraintImpl(kzrSymmetricPoints) {}
    // prims: point 0, point 1, plane point, plane normal.
    void residual(const Vector3d* w, double* r, Jac3* dW) const override
    {
        const Vector3d& n = w[3];
        const Vector3d d = w[0] - w[2];
        const double s = d.dot(n);
        // Point 1 less the mirror image of point 0. With the plane x = 0 and point 0 at (3, 1, 0),
        // s is 3 and the image is (-3, 1, 0). The formula needs n to have unit length.
        put3(r, w[1] - (w[0] - 2.0 * s * n));
        const Matrix3d nn = n * n.transpose();
        for (int i = 0; i < 4; ++i)
            dW[i].setZero();
        dW[0].topRows<3>() = -(Matrix3d::Identity() - 2.0 * nn);
        dW[1].topRows<3>() = Matrix3d::Identity();
        dW[2].topRows<3>() = -2.0 * nn;
        // By the product rule on 2 (d . n) n, the normal acts once through s and once as the
        // direction. Leaving out either term would give wrong steps when the plane body turns.
        dW[3].topRows<3>() = 2.0 * (s * Matrix3d::Identity() + n * d.transpose());
    }
};

// The mirror formula without a plane point, because moving a plane does not change how it reflects
// directions.
struct SymmetricDirections final : KzrConstraintImpl {
    SymmetricDirections() : KzrConstraintImpl(kzrSymmetricDirections) {}
    // prims: unit direction 0, unit direction 1, plane normal.
    void residual(const Vector3d* w, double* r, Jac3* dW) const override
    {
        const Vector3d& n = w[2];
        const double s = w[0].dot(n);
        put3(r, w[1] - (w[0] - 2.0 * s * n));
        const Matrix3d nn = n * n.transpose();
        for (int i = 0; i < 3; ++i)
            dW[i].setZero();
        dW[0].topRows<3>() = -(Matrix3d::Identity() - 2.0 * nn);
        dW[1].topRows<3>() = Matrix3d::Identity();
        dW[2].topRows<3>() = 2.0 * (s * Matrix3d::Identity() + n * w[0].transpose());
    }
};

} // namespace

struct KZRSystemImpl {
    KZRSystem* self = nullptr;
    // Owned here, with each body at the place its mIndex names. The arrays dofs, moveTick and the
    // pose copies in solve() are all indexed that way.
    std::vector<KZRRigidBody*> bodies;
    std::unordered_map<int, KZRRigidBody*> byId;
    std::vector<KzrConstraintImpl*> constraints;
    // The body is null for a reactor whose attachment was refused; such an entry is kept only so
    // that clear() deletes the reactor.
    std::vector<std::pair<KZRReactor*, KZRRigidBody*>> reactors;
    std::vector<KZRExtCurve*> curves;
    std::vector<KZRExtGeometry*> geometries;
    // While set, no bodies or constraints can be created and no second solve can start, so the
    // lists of both stay as they are while solve() walks them, even when a reactor calls back.
    bool solving = false;
    // A clock that ticks at every body move and every seating, so that a
    // curve constraint knows whether a body its curve follows moved since.
    std::int64_t tick = 0;
    // The tick of each body's last noticed move. It outlives a solve, so it can be compared with a
    // seating from an earlier one.
    std::vector<std::int64_t> moveTick;
    int lastPasses = 0;
    int lastNotifications = 0;
    mutable int lastIterations = 0;

    // Per-solve scratch, indexed by body index.
    struct Dofs {
        bool t = false;
        bool r = false;
        // First Jacobian column of the body, translation before rotation, or -1 while components()
        // has not placed it. A body that only rotates has its rotation right at col.
        int col = -1;
        int count() const { return (t ? 3 : 0) + (r ? 3 : 0); }
    };
    std::vector<Dofs> dofs;

    bool ours(const KZRRigidBody* b) const { return b && b->mSystem == self; }

    // Takes an external curve or geometry unless another system has it.
    template <class T>
    bool adopt(T* obj, std::vector<T*>& list)
    {
        // Null passes because a geometry is optional; callers that need the object test for null
        // themselves.
        if (!obj)
            return true;
        // One curve may serve several constraints. It must be listed once only, or clear() would
        // delete it twice.
        if (obj->mOwner == self)
            return true;
        if (obj->mOwner)
            return false;
        obj->mOwner = self;
        list.push_back(obj);
        return true;
    }

    // Fixes the world point to the body as the body stands now, so bodies must be in the pose the
    // point was measured in when the constraint is added. The inverse exists at creation because
    // createRigidBody() refuses singular frames.
    Prim pointPrim(KZRRigidBody* b, const KZRMPoint3d& world) const
    {
        Prim p;
        p.body = b;
        KZRMPoint3d l = world;
        p.local = toEigen(l.transformBy(b->getTransform().inverse()));
        p.point = true;
        return p;
    }
    // Only the linear part acts. Mapping the result back through the same pose gives the original
    // vector, and the solver's rotations keep its length, so a unit direction stays unit in world
    // as the residuals expect.
    Prim vectorPrim(KZRRigidBody* b, const KZRMVector3d& world) const
    {
        Prim p;
        p.body = b;
        KZRMVector3d l = world;
        p.local = toEigen(l.transformBy(b->getTransform().inverse()));
        p.point = false;
        return p;
    }

    KZRStatus add(KZRConstraint*& out, KzrConstraintImpl* c)
    {
        constraints.push_back(c);
        out = c;
        return kzrDone;
    }

    // Must run again after anything that may fix or free bodies, and before each call of
    // components(), which relies on every col being back at -1.
    void computeDofs()
    {
        dofs.assign(bodies.size(), Dofs());
        for (KZRRigidBody* b : bodies) {
            Dofs& d = dofs[size_t(b->mIndex)];
            // Not fixed: everything it needs is free; held in part: the
            // other part stays free.
            if (!b->mFixed) {
                // The add calls set these two flags. A body that no constraint needs to turn gets
                // no rotation columns and keeps its orientation.
                d.t = b->mTranslates;
                d.r = b->mRotates;
            } else {
                // Holding only the rotation leaves translation free, and the other way round. A
                // fixed body with neither hold set ends up with no freedom at all.
                d.t = b->mTranslates && b->mHoldRotationOnly;
                d.r = b->mRotates && b->mHoldTranslationOnly;
            }
        }
    }

    bool anyFree(const KzrConstraintImpl* c) const
    {
        for (const Prim& p : c->prims)
            if (dofs[size_t(p.body->mIndex)].count() > 0)
                return true;
        return false;
    }

    // Constraints linked through bodies that can move. They share unknowns and are solved
    // together; separate components cannot influence each other.
    struct Component {
        std::vector<KzrConstraintImpl*> cons;
        std::vector<KZRRigidBody*> bodies;
        int rows = 0;
        int cols = 0;
    };

    std::vector<Component> components(const std::vector<KzrConstraintImpl*>& act)
    {
        // Union-find over body indices. Bodies without freedom are left out of the merging: two
        // parts that both touch the same fixed ground stay separate and give two small systems and
        // not one large one.
        std::vector<int> parent(bodies.size());
        std::iota(parent.begin(), parent.end(), 0);
        auto find = [&](int i) {
            // Each step of the walk also points the node at its grandparent, which keeps later
            // searches short.
            while (parent[size_t(i)] != i)
                i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            return i;
        };
        for (KzrConstraintImpl* c : act) {
            int first = -1;
            for (const Prim& p : c->prims) {
                if (dofs[size_t(p.body->mIndex)].count() == 0)
                    continue;
                const int r = find(p.body->mIndex);
                if (first < 0)
                    first = r;
                else
                    parent[size_t(r)] = first;
            }
        }
        // Grouping needs a second walk, since roots are final only after all merges. One movable
        // body is enough to find the root, and each constraint has one because solve() lets only
        // those through.
        std::unordered_map<int, size_t> compOf;
        std::vector<Component> out;
        for (KzrConstraintImpl* c : act) {
            int root = -1;
            for (const Prim& p : c->prims)
                if (dofs[size_t(p.body->mIndex)].count() > 0) {
                    root = find(p.body->mIndex);
                    break;
                }
            auto it = compOf.find(root);
            if (it == compOf.end()) {
                it = compOf.emplace(root, out.size()).first;
                out.emplace_back();
            }
            out[it->second].cons.push_back(c);
        }
        for (Component& comp : out) {
            int col = 0;
            for (KzrConstraintImpl* c : comp.cons) {
                comp.rows += c->rows;
                for (const Prim& p : c->prims) {
                    Dofs& d = dofs[size_t(p.body->mIndex)];
                    // A body met again through another prim or constraint already has its columns.
                    // Two bodies with six freedoms each and one curve constraint take columns
                    // 0..5, 6..11 and 12, the parameters coming last.
                    if (d.count() > 0 && d.col < 0) {
                        d.col = col;
                        col += d.count();
                        comp.bodies.push_back(p.body);
                    }
                }
            }
            for (KzrConstraintImpl* c : comp.cons)
                if (c->hasParam())
                    ++col;
            comp.cols = col;
        }
        return out;
    }

    // Residuals and, when J is given, the Jacobian of one component.
    void evaluate(const Component& comp, VectorXd& r, MatrixXd* J) const
    {
        r.resize(comp.rows);
        if (J)
            J->setZero(comp.rows, comp.cols);
        int row = 0;
        // Parameter columns fill the end of the matrix in constraint order. apply() and
        // holdAtBounds() find them with the same count from the back, so the three must agree.
        int paramCol = comp.cols;
        for (KzrConstraintImpl* c : comp.cons)
            if (c->hasParam())
                --paramCol;
        for (KzrConstraintImpl* c : comp.cons) {
            c->refresh();
            Vector3d w[4];
            Vector3d dwdt[4];
            for (size_t i = 0; i < c->prims.size(); ++i) {
                const Prim& p = c->prims[i];
                const KZRMMatrix3d& t = p.body->getTransform();
                const Matrix3d l = linearOf(t);
                w[i] = l * p.local;
                if (p.point)
                    w[i] += originOf(t);
                // How the world value changes with the curve parameter. The body's origin does not
                // depend on it and drops out; for prims that do not follow the curve this is zero.
                dwdt[i] = l * p.dLocalDt;
            }
            double res[kMaxRows];
            Jac3 dW[4];
            c->residual(w, res, dW);
            for (int i = 0; i < c->rows; ++i)
                r[row + i] = res[i];
            if (J) {
                for (size_t i = 0; i < c->prims.size(); ++i) {
                    const Prim& p = c->prims[i];
                    const Dofs& d = dofs[size_t(p.body->mIndex)];
                    if (d.count() == 0)
                        continue;
                    const auto dr = dW[i].topRows(c->rows);
                    int col = d.col;
                    if (d.t) {
                        // Translation does not change a direction, so its block stays zero, but
                        // the column still has to advance past it to reach the rotation.
                        if (p.point)
                            J->block(row, col, c->rows, 3) += dr;
                        col += 3;
                    }
                    if (d.r) {
                        // Rotation turns about the body's origin, so a point counts by its arm
                        // from there. A small turn om moves it by om x arm, which is -skew(arm) *
                        // om and gives the minus below.
                        const Vector3d arm = p.point ? Vector3d(w[i] - originOf(p.body->getTransform())) : w[i];
                        // Added up and not assigned, because several prims may sit on the same
                        // body, as the plane point and normal do, and then share these columns.
                        J->block(row, col, c->rows, 3) -= dr * skew(arm);
                    }
                }
                if (c->hasParam()) {
                    for (size_t i = 0; i < c->prims.size(); ++i)
                        J->block(row, paramCol, c->rows, 1) += dW[i].topRows(c->rows) * dwdt[i];
                    ++paramCol;
                }
            }
            row += c->rows;
        }
    }

    // Poses and parameters in the order of the component's lists. restore() reads them back in
    // that order, so it needs the same component.
    struct Saved {
        std::vector<KZRMMatrix3d> t;
        std::vector<double> params;
    };
    Saved save(const Component& comp) const
    {
        Saved s;
        for (KZRRigidBody* b : comp.bodies)
            s.t.push_back(b->mT);
        for (KzrConstraintImpl* c : comp.cons)
            if (c->hasParam())
                s.params.push_back(c->t);
        return s;
    }
    void restore(const Component& comp, const Saved& s) const
    {
        for (size_t i = 0; i < comp.bodies.size(); ++i)
            comp.bodies[i]->mT = s.t[i];
        size_t k = 0;
        for (KzrConstraintImpl* c : comp.cons)
            if (c->hasParam())
                c->t = s.params[k++];
    }

    // Moves the bodies by the step: translations add, rotations turn about
    // the body's origin.
    void apply(const Component& comp, const VectorXd& step) const
    {
        for (KZRRigidBody* b : comp.bodies) {
            const Dofs& d = dofs[size_t(b->mIndex)];
            int col = d.col;
            KZRMMatrix3d& t = b->mT;
            if (d.t) {
                t(3, 0) += step[col];
                t(3, 1) += step[col + 1];
                t(3, 2) += step[col + 2];
                col += 3;
            }
            if (d.r) {
                // The step is a rotation vector: its direction is the axis and its length the
                // angle in radians. A zero vector has no axis, and dividing by its length must be
                // avoided.
                const Vector3d om = step.segment<3>(col);
                const double a = om.norm();
                if (a > 0.0) {
                    const Matrix3d rot = Eigen::AngleAxisd(a, om / a).toRotationMatrix();
                    // Rows are the images of the axes: each turns by rot.
                    for (int i = 0; i < 3; ++i) {
                        const Vector3d row(t(i, 0), t(i, 1), t(i, 2));
                        const Vector3d turned = rot * row;
                        for (int j = 0; j < 3; ++j)
                            t(i, j) = turned[j];
                    }
                }
            }
        }
        int pc = comp.cols;
        for (KzrConstraintImpl* c : comp.cons)
            if (c->hasParam())
                --pc;
        for (KzrConstraintImpl* c : comp.cons)
            if (c->hasParam()) {
                c->t += step[pc++];
                // The parameter may move less than the step asks. The cost test that follows sees
                // the clamped value, so a step spoilt by this is simply refused.
                c->clampParam();
            }
    }

    // Marks the parameters at an end of their domain that the step pushes
    // outward; true when it marked one.
    static bool holdAtBounds(const Component& comp, const VectorXd& step, std::vector<bool>& held)
    {
        bool marked = false;
        int pc = comp.cols;
        for (KzrConstraintImpl* c : comp.cons)
            if (c->hasParam())
                --pc;
        for (KzrConstraintImpl* c : comp.cons) {
            if (!c->hasParam())
                continue;
            double s, e;
            c->curve->getDomain(s, e);
            const size_t k = size_t(pc++);
            // Parameters already held are passed over, so each can be marked once only and the
            // loop in solveComponent() comes to an end. A domain without extent sets no bounds, as
            // in clampParam().
            if (held[k] || !(e > s))
                continue;
            if ((c->t <= s && step[Eigen::Index(k)] < 0.0) || (c->t >= e && step[Eigen::Index(k)] > 0.0)) {
                held[k] = true;
                marked = true;
            }
        }
        return marked;
    }

    // Damped Gauss-Newton with minimum-norm steps on one component.
    KZRStatus solveComponent(const Component& comp, int maxIter) const
    {
        const double tol = KZRSystem::mLinTolerence;
        VectorXd r, rTrial;
        MatrixXd J;
        Eigen::CompleteOrthogonalDecomposition<MatrixXd> cod;
        evaluate(comp, r, &J);
        double cost = r.squaredNorm();
        double lambda = 0.0;
        for (int iter = 0; iter < maxIter; ++iter) {
            // Tested before any step, so a component that already holds is left exactly as it is
            // and adds no iteration.
            if (r.size() == 0 || r.lpNorm<Eigen::Infinity>() <= tol)
                return kzrDone;
            ++lastIterations;
            // A parameter held at an end of its curve's domain that the
            // step would push further out takes no part in the step.
            std::vector<bool> held(size_t(comp.cols), false);
            VectorXd step;
            // Holding one parameter changes the step of the others and may push another one out,
            // hence the repeat. A zeroed column gets a zero entry in the least-norm step, so a
            // held parameter stays put.
            for (;;) {
                for (Eigen::Index k = 0; k < J.cols(); ++k)
                    if (held[size_t(k)])
                        J.col(k).setZero();
                // Pivots below this fraction of the largest count as zero. Redundant but
                // consistent equations then only lower the rank and do not blow up the step.
                cod.setThreshold(1e-10);
                cod.compute(J);
                // Of all steps that fit equally well this is the shortest, so bodies are not
                // pushed along freedoms the constraints leave open.
                step = cod.solve(-r);
                if (!holdAtBounds(comp, step, held))
                    break;
            }
            const Saved before = save(comp);
            bool accepted = false;
            for (int tries = 0; tries < 40; ++tries) {
                apply(comp, step);
                evaluate(comp, rTrial, nullptr);
                const double trial = rTrial.squaredNorm();
                // A step must gain something real: at a least-squares
                // minimum rounding alone would keep it creeping.
                if (std::isfinite(trial) && (trial < cost * (1.0 - 1e-9) || trial <= 1e-4 * tol * tol)) {
                    accepted = true;
                    // Each iteration tries the undamped step first; lambda is only remembered for
                    // a refusal. Accepted at 1e-3 it drops to 1e-4, and the next refusal raises it
                    // to 1e-3 again.
                    lambda = lambda > 0.0 ? lambda * 0.1 : 0.0;
                    if (lambda < 1e-12)
                        lambda = 0.0;
                    break;
                }
                // A trial writes into the bodies and parameters themselves, so they must go back
                // before the next step is applied or the steps would pile up.
                restore(comp, before);
                // Damped: [J; sqrt(lambda) I] step = [-r; 0], still the
                // least-norm solution of the stacked system.
                const double scale = std::max(1e-12, J.colwise().squaredNorm().maxCoeff());
                // The first damping is measured against the largest squared column of J, so it
                // does not depend on the units of the problem. Larger values shorten the step;
                // about 22 tenfold rises from the start reach the limit below.
                lambda = lambda > 0.0 ? lambda * 10.0 : 1e-6 * scale;
                if (lambda > 1e16 * scale)
                    break;
                MatrixXd A(J.rows() + J.cols(), J.cols());
                A.topRows(J.rows()) = J;
                A.bottomRows(J.cols()) = std::sqrt(lambda) * MatrixXd::Identity(J.cols(), J.cols());
                VectorXd b = VectorXd::Zero(A.rows());
                b.head(r.size()) = -r;
                Eigen::CompleteOrthogonalDecomposition<MatrixXd> damped(A);
                step = damped.solve(b);
            }
            if (!accepted)
                return classifyStall(J, cod);
            // The trial computed residuals only, and J may have columns zeroed for held
            // parameters, so both are built afresh at the accepted poses.
            evaluate(comp, r, &J);
            cost = r.squaredNorm();
        }
        return r.lpNorm<Eigen::Infinity>() <= tol ? kzrDone : kzrNotConverged;
    }

    // No step lowers the residual: the equations contradict each other.
    // When they pin every free unknown and there are more of them, there
    // are too many; else they disagree within the freedom left.
    static KZRStatus classifyStall(const MatrixXd& J, Eigen::CompleteOrthogonalDecomposition<MatrixXd>& cod)
    {
        // Takes the caller's decomposition to keep its threshold. A body that can only translate,
        // tied to two different fixed points, gives six rows, three columns and rank three:
        // kzrOverDetermined. A held parameter's zero column keeps the rank below the column count
        // and leads to kzrInconsistent.
        cod.compute(J);
        const Eigen::Index rank = cod.rank();
        if (rank == J.cols() && J.rows() > J.cols())
            return kzrOverDetermined;
        return kzrInconsistent;
    }

    // Ranks the outcomes so that the status of several components is the gravest one, whatever
    // order they are solved in. On a tie the first stays.
    static KZRStatus worse(KZRStatus a, KZRStatus b)
    {
        auto rank = [](KZRStatus s) {
            switch (s) {
            case kzrDone: return 0;
            case kzrNotConverged: return 1;
            case kzrInconsistent: return 2;
            case kzrOverDetermined: return 3;
            default: return 4;
            }
        };
        return rank(b) > rank(a) ? b : a;
    }

    KZRStatus solve(unsigned flags, bool restoreOnFailure);
};

KZRStatus KZRSystemImpl::solve(unsigned flags, bool restoreOnFailure)
{
    lastPasses = 0;
    lastNotifications = 0;
    lastIterations = 0;
    const bool large = (flags & kzrSolveLargeBudget) != 0;
    const int maxPasses = large ? 100 : 10;
    const int maxIter = large ? 500 : 50;
    const double tol = KZRSystem::mLinTolerence;

    // The poses to go back to on failure. They are taken before the first pass, so moves made by
    // reactors are undone as well.
    std::vector<KZRMMatrix3d> initial;
    for (KZRRigidBody* b : bodies)
        initial.push_back(b->mT);
    // What each reactor last heard about.
    std::vector<KZRMMatrix3d> heard = initial;
    if (flags & kzrSolveReseat)
        for (KzrConstraintImpl* c : constraints)
            c->seated = false;
    // Bodies added since the last solve start at 0, while the others keep their tick. Repositioned
    // bodies are then stamped later than any earlier seating, so curves that depend on them are
    // seated again.
    moveTick.resize(bodies.size(), 0);
    ++tick;
    for (size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i]->mRepositioned)
            moveTick[i] = tick;

    // Every way out goes through here, so the curves get their last parameters on failure too.
    // That happens before poses are put back, and the restore covers the poses only.
    auto finish = [&](KZRStatus s) {
        for (KzrConstraintImpl* c : constraints)
            if (c->hasParam() && c->seated) {
                c->curve->setCurrentParameter(c->t);
                c->curve->update(true);
            }
        if (s != kzrDone && restoreOnFailure)
            for (size_t i = 0; i < bodies.size(); ++i)
                bodies[i]->mT = initial[i];
        return s;
    };

    for (int pass = 1; pass <= maxPasses; ++pass) {
        ++lastPasses;
        for (KZRExtCurve* c : curves)
            c->prepare(pass);
        computeDofs();

        std::vector<KzrConstraintImpl*> act;
        int waiting = 0;
        for (KzrConstraintImpl* c : constraints) {
            // Among fixed bodies it is met, rigid curve or not.
            if (!anyFree(c))
                continue;
            if (c->isWaiting()) {
                ++waiting;
                continue;
            }
            if (c->hasParam()) {
                // An unseated constraint has no usable parameter yet. A seated one is seated again
                // when a tester reports a parametric dependency, which is so in every pass, or
                // when a body it depends on has moved since.
                bool reseat = !c->seated;
                for (int k = 0; k < (c->geometry ? c->geometry->collection().count() : 0) && !reseat; ++k) {
                    KZRExtRigidTester* tester = c->geometry->collection().at(k);
                    if (tester->hasParametricDependency())
                        reseat = true;
                    for (size_t b = 0; b < bodies.size() && !reseat; ++b)
                        if (moveTick[b] > c->seatTick && tester->hasDependencyOn(bodies[b]))
                            reseat = true;
                }
                if (reseat) {
                    // The first time from the point the caller gave, later
                    // from where the constrained point is now.
                    const bool first = !c->seated && c->firstSeat.allFinite();
                    c->seat(first ? c->firstSeat : KzrConstraintImpl::worldOf(c->prims[0]));
                    c->firstSeat.setConstant(std::numeric_limits<double>::quiet_NaN());
                    // A new tick puts the seating after all moves so far. Seated at tick 7, a body
                    // stamped 8 forces a new seating, while one stamped 6 does not.
                    c->seatTick = ++tick;
                }
            }
            act.push_back(c);
        }

        // Taken after the seating, so the comparison below shows what the solver itself moved in
        // this pass.
        std::vector<KZRMMatrix3d> beforePass;
        for (KZRRigidBody* b : bodies)
            beforePass.push_back(b->mT);
        if (flags & kzrSolveConstraints) {
            KZRStatus s = kzrDone;
            for (const Component& comp : components(act))
                s = worse(s, solveComponent(comp, maxIter));
            // All components are solved before this test, so the status covers every one. A
            // failure ends the solve before the reactors of this pass are told.
            if (s != kzrDone)
                return finish(s);
        }
        bool moved = false;
        // Advanced before stamping, so these moves count as later than the seatings made earlier
        // in the pass.
        ++tick;
        for (size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i]->mT.maxDifference(beforePass[i]) > tol) {
                moveTick[i] = tick;
                moved = true;
            }

        std::vector<KZRMMatrix3d> afterSolve;
        for (KZRRigidBody* b : bodies)
            afterSolve.push_back(b->mT);
        if (flags & kzrSolveNotify) {
            // Reactors may add nothing to the system while it solves, but
            // they may move and fix bodies and reshape curves.
            for (size_t i = 0; i < reactors.size(); ++i) {
                // Read by index each time: a reactor may call attachReactor(), which appends to
                // this list even when it refuses, and that could invalidate iterators. Entries
                // added that way have no body and are skipped.
                KZRRigidBody* b = reactors[i].second;
                if (!b)
                    continue;
                const size_t k = size_t(b->mIndex);
                const bool changed = b->mRepositioned || b->mT.maxDifference(heard[k]) > tol;
                // Noted before the call, so a move the reactor makes to this body differs from the
                // noted pose and is reported in the next pass.
                heard[k] = b->mT;
                b->mRepositioned = false;
                ++lastNotifications;
                reactors[i].first->notify(changed ? kzrBodyChanged : kzrBodyUnchanged);
            }
        }
        bool touched = false;
        ++tick;
        for (size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i]->mT.maxDifference(afterSolve[i]) > tol) {
                moveTick[i] = tick;
                touched = true;
            }

        // Done when nothing waits and every constraint between bodies that
        // may move holds as the reactors left things.
        computeDofs();
        int stillWaiting = 0;
        bool met = true;
        for (KzrConstraintImpl* c : constraints) {
            if (!anyFree(c))
                continue;
            if (c->isWaiting()) {
                ++stillWaiting;
                continue;
            }
            // Its curve became rigid, or one of its bodies became free, only after the seating
            // step of this pass. There is no parameter to measure with yet, so another pass is
            // needed.
            if (c->hasParam() && !c->seated) {
                met = false;
                continue;
            }
            if (c->error() > tol)
                met = false;
        }
        if (stillWaiting == 0 && met)
            return finish(kzrDone);
        // With the solver switched off only reactors can change anything. When they moved no body,
        // this stops the run before the pass limit.
        if (!(flags & kzrSolveConstraints) && !touched && stillWaiting == 0)
            return finish(kzrNotConverged);
        // Waiting with nothing left that could make a curve rigid.
        if (stillWaiting > 0 && stillWaiting == waiting && !moved && !touched)
            return finish(kzrNeverRigid);
    }
    computeDofs();
    int waiting = 0;
    for (KzrConstraintImpl* c : constraints)
        if (anyFree(c) && c->isWaiting())
            ++waiting;
    // A curve that still waits explains the failure better than the spent passes, so it is the one
    // reported.
    return finish(waiting > 0 ? kzrNeverRigid : kzrPassesExhausted);
}

KZRSystem::KZRSystem() : mImpl(new KZRSystemImpl)
{
    mImpl->self = this;
}

// The objects go first, while the lists that name them still exist.
KZRSystem::~KZRSystem()
{
    clear();
    delete mImpl;
}

namespace {
KZRSystem::Factory gFactory = nullptr;
}

void KZRSystem::setFactory(Factory factory)
{
    gFactory = factory;
}

// An installed factory decides which object is made; without one this is a plain KZRSystem.
KZRSystem* KZRSystem::createKZRSystem()
{
    return gFactory ? gFactory() : new KZRSystem;
}

// Deletes everything the system owns. Bodies go last, since constraints and reactors hold pointers
// to them, and afterwards the lists are emptied so that the system can be filled again and a
// second call finds nothing.
void KZRSystem::clear()
{
    KZRSystemImpl& s = *mImpl;
    for (KzrConstraintImpl* c : s.constraints)
        delete c;
    for (auto& r : s.reactors)
        delete r.first;
    for (KZRExtCurve* c : s.curves)
        delete c;
    for (KZRExtGeometry* g : s.geometries)
        delete g;
    for (KZRRigidBody* b : s.bodies)
        delete b;
    s.constraints.clear();
    s.reactors.clear();
    s.curves.clear();
    s.geometries.clear();
    s.bodies.clear();
    s.byId.clear();
}

int KZRSystem::bodyCount() const
{
    return int(mImpl->bodies.size());
}

int KZRSystem::constraintCount() const
{
    return int(mImpl->constraints.size());
}

int KZRSystem::lastPassCount() const
{
    return mImpl->lastPasses;
}

int KZRSystem::lastNotificationCount() const
{
    return mImpl->lastNotifications;
}

int KZRSystem::lastIterationCount() const
{
    return mImpl->lastIterations;
}

KZRRigidBody* KZRSystem::findBody(int id) const
{
    auto it = mImpl->byId.find(id);
    return it == mImpl->byId.end() ? nullptr : it->second;
}

KZRStatus KZRSystem::createRigidBody(KZRRigidBody*& out, int id, const KZRMMatrix3d& frame,
                                     const KZRMPoint3d& referencePoint)
{
    out = nullptr;
    bool ok = false;
    // Called only for its flag. Prims are made with the inverse of the body's pose, so a singular
    // frame has to be refused before a body exists.
    frame.inverse(&ok);
    if (!ok || mImpl->solving || mImpl->byId.count(id))
        return kzrBadArgument;
    auto* b = new KZRRigidBody(this, id, frame, referencePoint);
    // The index is the position in the list and stays valid because bodies are removed only all
    // together, in clear().
    b->mIndex = int(mImpl->bodies.size());
    mImpl->bodies.push_back(b);
    mImpl->byId[id] = b;
    out = b;
    return kzrDone;
}

KZRStatus KZRSystem::addCoincidence(KZRConstraint*& out, KZRRigidBody* body1, KZRRigidBody* body2,
                                    const KZRMPoint3d& pointOnBody2, const KZRMPoint3d& pointOnBody1,
                                    int reserved1, int reserved2, double reserved3, int dimension)
{
    out = nullptr;
    KZRSystemImpl& s = *mImpl;
    if (s.solving || !s.ours(body1) || !s.ours(body2) || reserved1 || reserved2 || reserved3 != 0.0
        || dimension < 1 || dimension > 3)
        return kzrBadArgument;
    auto* c = new Coincidence;
    c->rows = dimension;
    // The arguments name the point on body 2 first, while the prims go in body order. Mind this
    // when changing either.
    c->prims = {s.pointPrim(body1, pointOnBody1), s.pointPrim(body2, pointOnBody2)};
    // Only translation is asked for. A coincidence alone therefore shifts bodies and never turns
    // them; turning needs another constraint on the same body.
    body1->mTranslates = body2->mTranslates = true;
    return s.add(out, c);
}

KZRStatus KZRSystem::addPointOnCurve(KZRConstraint*& out, const KZRMPoint3d& point, KZRRigidBody* pointBody,
                                     KZRRigidBody* curveBody, const KZRMPoint3d& curvePoint, KZRExtCurve* curve,
                                     int reserved, KZRExtGeometry* geometry)
{
    out = nullptr;
    KZRSystemImpl& s = *mImpl;
    // What is handed over is ours even when the call fails.
    const bool curveOk = s.adopt(curve, s.curves);
    // Both adoptions run before the test. Inside the condition, a failed first check would skip
    // the second, and the geometry would be left without an owner.
    const bool geometryOk = s.adopt(geometry, s.geometries);
    if (s.solving || !curve || !curveOk || !geometryOk || !s.ours(pointBody) || !s.ours(curveBody) || reserved)
        return kzrBadArgument;
    auto* c = new PointOnCurve;
    c->rows = 3;
    // The curve prim keeps a zero local point for now; seat() finds the parameter in the first
    // solve and refresh() then fills in the point.
    Prim cp;
    cp.body = curveBody;
    c->prims = {s.pointPrim(pointBody, point), cp};
    c->curve = curve;
    c->geometry = geometry;
    c->curvePrim = 1;
    c->firstSeat = toEigen(curvePoint);
    pointBody->mTranslates = true;
    curveBody->mTranslates = curveBody->mRotates = true;
    return s.add(out, c);
}

KZRStatus KZRSystem::addCurveNormalToPlane(KZRConstraint*& out, const KZRMPoint3d& planePoint,
                                           const KZRMPoint3d& curvePoint, KZRRigidBody* planeBody,
                                           KZRRigidBody* curveBody, const KZRMLine3d& normalLine,
                                           KZRExtCurve* curve, int reserved, KZRExtGeometry* geometry)
{
    out = nullptr;
    KZRSystemImpl& s = *mImpl;
    const bool curveOk = s.adopt(curve, s.curves);
    const bool geometryOk = s.adopt(geometry, s.geometries);
    // Written as not greater than zero, the length test refuses a NaN direction along with a zero
    // one; normalising either would leave no usable normal.
    if (s.solving || !curve || !curveOk || !geometryOk || !s.ours(planeBody) || !s.ours(curveBody) || reserved
        || !(normalLine.direction().length() > 0.0))
        return kzrBadArgument;
    auto* c = new CurveNormalToPlane;
    c->rows = 6;
    Prim cp, tp;
    cp.body = tp.body = curveBody;
    tp.point = false;
    // The tangent prim must directly follow the curve point, because refresh() writes it at
    // curvePrim + 1.
    c->prims = {s.pointPrim(planeBody, planePoint), s.vectorPrim(planeBody, normalLine.direction().normal()), cp, tp};
    c->curve = curve;
    c->geometry = geometry;
    c->curvePrim = 2;
    c->tangentToo = true;
    c->firstSeat = toEigen(curvePoint);
    planeBody->mTranslates = planeBody->mRotates = true;
    curveBody->mTranslates = curveBody->mRotates = true;
    return s.add(out, c);
}

KZRStatus KZRSystem::addPointOnPlane(KZRConstraint*& out, int reserved1, const KZRMPoint3d& planePoint,
                                     KZRRigidBody* pointBody, KZRRigidBody* planeBody, const KZRMPoint3d& point,
                                     const KZRMPlane& plane, int reserved2, int reserved3, double offset,
                                     int reserved4)
{
    out = nullptr;
    KZRSystemImpl& s = *mImpl;
    if (s.solving || !s.ours(pointBody) || !s.ours(planeBody) || reserved1 || reserved2 || reserved3 || reserved4
        || !(plane.normal().length() > 0.0) || !std::isfinite(offset))
        return kzrBadArgument;
    auto* c = new PointOnPlane;
    c->rows = 1;
    c->offset = offset;
    // The plane is taken through planePoint; from `plane` only the normal is read.
    c->prims = {s.pointPrim(pointBody, point), s.pointPrim(planeBody, planePoint),
                s.vectorPrim(planeBody, plane.normal())};
    pointBody->mTranslates = true;
    planeBody->mTranslates = planeBody->mRotates = true;
    return s.add(out, c);
}

KZRStatus KZRSystem::addVectorOnPlane(KZRConstraint*& out, int reserved1, const KZRMPoint3d& planePoint,
                                      const KZRMPoint3d& linePoint, KZRRigidBody* directionBody,
                                      KZRRigidBody* planeBody, const KZRMLine3d& line, const KZRMPlane& plane,
                                      int reserved2, int reserved3, double reserved4, int reserved5)
{
    out = nullptr;
    (void)planePoint;
    (void)linePoint;
    KZRSystemImpl& s = *mImpl;
    if (s.solving || !s.ours(directionBody) || !s.ours(planeBody) || reserved1 || reserved2 || reserved3
        || reserved4 != 0.0 || reserved5 || !(line.direction().length() > 0.0)
        || !(plane.normal().length() > 0.0))
        return kzrBadArgument;
    auto* c = new VectorOnPlane;
    c->rows = 1;
    c->prims = {s.vectorPrim(directionBody, line.direction().normal()), s.vectorPrim(planeBody, plane.normal())};
    directionBody->mRotates = true;
    // The plane body may translate too, but this equation has no point in it, so its translation
    // columns are zero and the shortest step does not use them.
    planeBody->mTranslates = planeBody->mRotates = true;
    return s.add(out, c);
}

KZRStatus KZRSystem::addSymmetricPoints(KZRConstraint*& out, KZRRigidBody* body0, KZRRigidBody* body1,
                                        const KZRMPoint3d& point0, const KZRMPoint3d& point1,
                                        KZRRigidBody* planeBody, const KZRMPlane& plane)
{
    out = nullptr;
    KZRSystemImpl& s = *mImpl;
    if (s.solving || !s.ours(body0) || !s.ours(body1) || !s.ours(planeBody) || !(plane.normal().length() > 0.0))
        return kzrBadArgument;
    auto* c = new SymmetricPoints;
    c->rows = 3;
    // The plane point and normal are both fixed to planeBody, so the mirror plane moves and turns
    // with that body.
    c->prims = {s.pointPrim(body0, point0), s.pointPrim(body1, point1), s.pointPrim(planeBody, plane.pointOnPlane()),
                s.vectorPrim(planeBody, plane.normal())};
    body0->mTranslates = body1->mTranslates = true;
    planeBody->mTranslates = planeBody->mRotates = true;
    return s.add(out, c);
}

KZRStatus KZRSystem::addSymmetricDirections(KZRConstraint*& out, KZRRigidBody* body0, KZRRigidBody* body1,
                                            const KZRMVector3d& dir0, const KZRMVector3d& dir1,
                                            KZRRigidBody* planeBody, const KZRMPlane& plane)
{
    out = nullptr;
    KZRSystemImpl& s = *mImpl;
    if (s.solving || !s.ours(body0) || !s.ours(body1) || !s.ours(planeBody) || !(plane.normal().length() > 0.0)
        || !(dir0.length() > 0.0) || !(dir1.length() > 0.0))
        return kzrBadArgument;
    auto* c = new SymmetricDirections;
    c->rows = 3;
    // Both directions are normalised, so only where they point matters. Different lengths could
    // otherwise never be mirror images of each other.
    c->prims = {s.vectorPrim(body0, dir0.normal()), s.vectorPrim(body1, dir1.normal()),
                s.vectorPrim(planeBody, plane.normal())};
    body0->mRotates = body1->mRotates = true;
    planeBody->mTranslates = planeBody->mRotates = true;
    return s.add(out, c);
}

KZRStatus KZRSystem::attachReactor(KZRReactor* reactor, KZRRigidBody* body)
{
    KZRSystemImpl& s = *mImpl;
    // A reactor that already has an owner is refused and stays with that owner; taking it again
    // would have it deleted twice.
    if (!reactor || reactor->mOwner)
        return kzrBadArgument;
    // Ours from here on, also when the body is refused.
    reactor->mOwner = this;
    if (s.solving || !s.ours(body)) {
        s.reactors.emplace_back(reactor, nullptr);
        return kzrBadArgument;
    }
    if (auto* br = dynamic_cast<KZRBodyReactor*>(reactor))
        br->mAttached = body;
    s.reactors.emplace_back(reactor, body);
    return kzrDone;
}

KZRStatus KZRSystem::solve(unsigned flags, bool restoreOnFailure)
{
    KZRSystemImpl& s = *mImpl;
    // A reactor that calls solve() from its notification lands here and gets kzrNotRun, and the
    // running solve goes on undisturbed.
    if (s.solving)
        return kzrNotRun;
    s.solving = true;
    const KZRStatus st = s.solve(flags, restoreOnFailure);
    s.solving = false;
    return st;
}
