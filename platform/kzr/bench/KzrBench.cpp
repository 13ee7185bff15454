// One drag step of a network of 100 point bodies: 20 groups of a dragged
// head, two points tied to it in a chain of coincidences, the mirror image
// of the chain's end about x = 0 and a point in the work plane z = 0 that
// stands over the mirror image. The stand-in's solve (reactors off) beside
// the peer, Eigen's unsupported Levenberg-Marquardt (NonLinearOptimization)
// over the same residuals with their analytic Jacobian, once on the whole
// network and once group by group (what the stand-in does by splitting the
// network into independent parts). Every run restores the start positions
// and moves the heads, then solves to 1e-7.
#include <cmath>
#include <vector>

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <unsupported/Eigen/NonLinearOptimization>

#include "kzr/Kzr.h"

namespace {

// Each group gives the peer 12 unknowns and 12 residuals, so the whole-network run is a dense 240
// by 240 problem.
constexpr int kGroups = 20;
constexpr double kTol = 1e-7;
// The drag has no z part and the heads lie in z = 0, so the solution stays in the work plane. In
// group 0 the head goes from (1, 0, 0) to (1.2, -0.1, 0), and m and q must end at (-1.2, -0.1, 0).
const KZRMVector3d kDrag(0.2, -0.1, 0.0);

KZRMPoint3d headAt(int g)
{
    return KZRMPoint3d(1.0 + 0.5 * g, 0.3 * g, 0.0);
}

// Start positions of a group's free points: a, b, m, q (all solved for
// the undragged head).
void startOf(int g, KZRMPoint3d out[4])
{
    // The order a, b, m, q is relied on elsewhere: startDrag indexes the free bodies by it and
    // PeerFunctor lays out its unknowns by it.
    const KZRMPoint3d h = headAt(g);
    out[0] = out[1] = h;
    out[2] = KZRMPoint3d(-h.x, h.y, h.z);
    out[3] = out[2];
}

KZRMPoint3d placedAt(const KZRRigidBody* b)
{
    KZRMPoint3d p = KZRMPoint3d::kOrigin;
    return p.transformBy(b->getTransform());
}

// Shifts by the difference from the body's present place, so repeated calls with the same target
// do not add up, wherever the last solve left the body.
void moveTo(KZRRigidBody* b, const KZRMPoint3d& p)
{
    KZRMMatrix3d m;
    b->transformBy(m.setToTranslation(p - placedAt(b)));
}

// The destructor deletes only sys; the vectors hold plain pointers for later access. The free
// vector holds four bodies per group, so body k of group g is at 4 * g + k.
struct StandIn {
    KZRSystem* sys = KZRSystem::createKZRSystem();
    std::vector<KZRRigidBody*> heads;
    std::vector<KZRRigidBody*> free;
    std::vector<KZRConstraint*> cons;

    StandIn()
    {
        // This is a static member, so the tolerance is shared by all systems in the process and
        // not just set for sys.
        KZRSystem::mLinTolerence = kTol;
        int id = 1;
        auto body = [&](const KZRMPoint3d& p) {
            KZRMMatrix3d f;
            f.setToTranslation(p);
            KZRRigidBody* b = nullptr;
            sys->createRigidBody(b, id++, f, p);
            return b;
        };
        KZRMMatrix3d mf;
        // The frame's third axis is world x, which matches the normal of the mirror plane built
        // below; the axes y, z, x keep it right-handed.
        mf.setCoordSystem(KZRMPoint3d::kOrigin, KZRMVector3d::kYAxis, KZRMVector3d::kZAxis, KZRMVector3d::kXAxis);
        KZRRigidBody* mirrorPlane = nullptr;
        sys->createRigidBody(mirrorPlane, id++, mf, KZRMPoint3d::kOrigin);
        mirrorPlane->setFixed(true, 0, 0);
        KZRRigidBody* workPlane = nullptr;
        sys->createRigidBody(workPlane, id++, KZRMMatrix3d::kIdentity, KZRMPoint3d::kOrigin);
        workPlane->setFixed(true, 0, 0);
        const KZRMPlane mirror(KZRMPoint3d::kOrigin, KZRMVector3d::kXAxis);
        const KZRMPlane ground(KZRMPoint3d::kOrigin, KZRMVector3d::kZAxis);
        for (int g = 0; g < kGroups; ++g) {
            KZRMPoint3d s[4];
            startOf(g, s);
            KZRRigidBody* h = body(headAt(g));
            h->setFixed(true, 0, 0);
            heads.push_back(h);
            KZRRigidBody* a = body(s[0]);
            KZRRigidBody* b = body(s[1]);
            KZRRigidBody* m = body(s[2]);
            KZRRigidBody* q = body(s[3]);
            free.insert(free.end(), {a, b, m, q});
            KZRConstraint* c = nullptr;
            // The two points come in the opposite order to the bodies: first the point on a, then
            // the one on h. The last argument is the number of coordinates tied.
            sys->addCoincidence(c, h, a, s[0], headAt(g), 0, 0, 0.0, 3);
            cons.push_back(c);
            sys->addCoincidence(c, a, b, s[1], s[0], 0, 0, 0.0, 3);
            cons.push_back(c);
            sys->addSymmetricPoints(c, b, m, s[1], s[2], mirrorPlane, mirror);
            cons.push_back(c);
            // Only x and y are tied here. The height of q is left to the plane constraint below,
            // just as the peer has r[9] and r[10] for x and y and r[11] for z.
            sys->addCoincidence(c, m, q, s[3], s[2], 0, 0, 0.0, 2);
            cons.push_back(c);
            sys->addPointOnPlane(c, 0, KZRMPoint3d::kOrigin, q, workPlane, s[3], ground, 0, 0, 0.0, 0);
            cons.push_back(c);
        }
    }
    ~StandIn() { delete sys; }

    // Puts the free points back as well as moving the heads. Without that, every run after the
    // first would start from the solved state and have almost nothing to do.
    void startDrag()
    {
        for (int g = 0; g < kGroups; ++g) {
            KZRMPoint3d s[4];
            startOf(g, s);
            for (int k = 0; k < 4; ++k)
                moveTo(free[size_t(4 * g + k)], s[k]);
            moveTo(heads[size_t(g)], headAt(g) + kDrag);
        }
    }
    double worst() const
    {
        double e = 0.0;
        for (KZRConstraint* c : cons)
            e = std::max(e, c->error());
        return e;
    }
};

// The same residuals over the free points of groups [first, first + count).
struct PeerFunctor {
    int first;
    int count;
    int inputs() const { return 12 * count; }
    int values() const { return 12 * count; }

    int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& f) const
    {
        for (int k = 0; k < count; ++k) {
            const KZRMPoint3d hp = headAt(first + k) + kDrag;
            const Eigen::Vector3d h(hp.x, hp.y, hp.z);
            const Eigen::Vector3d a = x.segment<3>(12 * k), b = x.segment<3>(12 * k + 3);
            const Eigen::Vector3d m = x.segment<3>(12 * k + 6), q = x.segment<3>(12 * k + 9);
            auto r = f.segment<12>(12 * k);
            r.segment<3>(0) = h - a;
            r.segment<3>(3) = a - b;
            r.segment<3>(6) = m - Eigen::Vector3d(-b.x(), b.y(), b.z());
            r[9] = m.x() - q.x();
            r[10] = m.y() - q.y();
            r[11] = q.z();
        }
        return 0;
    }
    // The point argument is unused because the residuals are linear in the unknowns, so the
    // Jacobian is the same everywhere. It must be cleared first, as only the nonzero entries are
    // written.
    int df(const Eigen::VectorXd&, Eigen::MatrixXd& J) const
    {
        J.setZero();
        const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
        for (int k = 0; k < count; ++k) {
            const int o = 12 * k;
            J.block<3, 3>(o, o) = -I;
            J.block<3, 3>(o + 3, o) = I;
            J.block<3, 3>(o + 3, o + 3) = -I;
            // The residual m - (-b.x, b.y, b.z) has x part m.x + b.x, hence +1 for x and -1 for y
            // and z.
            J.block<3, 3>(o + 6, o + 3) = Eigen::Matrix3d(Eigen::Vector3d(1.0, -1.0, -1.0).asDiagonal());
            J.block<3, 3>(o + 6, o + 6) = I;
            J(o + 9, o + 6) = 1.0;
            J(o + 9, o + 9) = -1.0;
            J(o + 10, o + 7) = 1.0;
            J(o + 10, o + 10) = -1.0;
            J(o + 11, o + 11) = 1.0;
        }
        return 0;
    }
};

Eigen::VectorXd peerStart(int first, int count)
{
    Eigen::VectorXd x(12 * count);
    for (int k = 0; k < count; ++k) {
        KZRMPoint3d s[4];
        startOf(first + k, s);
        for (int i = 0; i < 4; ++i)
            x.segment<3>(12 * k + 3 * i) = Eigen::Vector3d(s[i].x, s[i].y, s[i].z);
    }
    return x;
}

int lastPeerIterations = 0;

// Overwrites x with the solution and returns the largest absolute residual there. The 1e-12 limits
// concern relative changes between steps, not the residual, so callers compare the returned value
// with kTol themselves.
double peerSolve(int first, int count, Eigen::VectorXd& x)
{
    PeerFunctor f{first, count};
    Eigen::LevenbergMarquardt<PeerFunctor> lm(f);
    lm.parameters.ftol = 1e-12;
    lm.parameters.xtol = 1e-12;
    lm.minimize(x);
    lastPeerIterations = int(lm.iter);
    Eigen::VectorXd r(f.values());
    f(x, r);
    return r.lpNorm<Eigen::Infinity>();
}

void BM_DragStep_kzr(benchmark::State& state)
{
    StandIn s;
    s.startDrag();
    if (s.sys->solve(kzrSolveConstraints, true) != kzrDone || s.worst() > kTol) {
        state.SkipWithError("stand-in did not solve to 1e-7");
        return;
    }
    for (auto _ : state) {
        // The reset lies inside the timed loop, so its 100 body moves count towards the result;
        // the peer's loops likewise time peerStart.
        s.startDrag();
        benchmark::DoNotOptimize(s.sys->solve(kzrSolveConstraints, true));
    }
    state.counters["passes"] = s.sys->lastPassCount();
    state.counters["iterations"] = s.sys->lastIterationCount();
}
BENCHMARK(BM_DragStep_kzr);

void BM_DragStep_eigenLM(benchmark::State& state)
{
    Eigen::VectorXd x = peerStart(0, kGroups);
    if (peerSolve(0, kGroups, x) > kTol) {
        state.SkipWithError("peer did not solve to 1e-7");
        return;
    }
    for (auto _ : state) {
        x = peerStart(0, kGroups);
        benchmark::DoNotOptimize(peerSolve(0, kGroups, x));
    }
    state.counters["iterations"] = lastPeerIterations;
}
BENCHMARK(BM_DragStep_eigenLM);

// Dense factoring grows with the cube of the size: 20 groups of 12 unknowns cost about 20 * 1728 =
// 34560 units against 240^3 = 13824000 for the whole network, a factor of 400.
void BM_DragStep_eigenLM_byGroup(benchmark::State& state)
{
    std::vector<Eigen::VectorXd> xs;
    for (int g = 0; g < kGroups; ++g) {
        xs.push_back(peerStart(g, 1));
        if (peerSolve(g, 1, xs.back()) > kTol) {
            state.SkipWithError("peer did not solve to 1e-7");
            return;
        }
    }
    for (auto _ : state) {
        for (int g = 0; g < kGroups; ++g) {
            xs[size_t(g)] = peerStart(g, 1);
            benchmark::DoNotOptimize(peerSolve(g, 1, xs[size_t(g)]));
        }
    }
}
BENCHMARK(BM_DragStep_eigenLM_byGroup);

} // namespace
