// The camera core's frame update, and the quaternion operations the shots
// and operations run on every frame beside Eigen's (the peer: Eigen 3's
// Quaterniond, used as its users would, inlined, inputs prepared up front).
#include "ViewNavigation/TestCamera.h"

#include <Eigen/Geometry>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Orbwell;

namespace {

// Each vector in the inputs has this length, and the loops index them up to it without a check. A
// timed iteration walks the whole batch, so the item count is iterations times 1024 and the
// reported rate is per single operation.
constexpr int kBatch = 1024;

// Holds the same values twice, once in the library's own types and once in Eigen's. Index i means
// the same operands on both sides, which is what makes the paired timings comparable. Push to both
// sides together when adding a field.
struct QuaternionInputs {
    std::vector<Quaternion> a, b;
    std::vector<Eigen::Quaterniond> ea, eb;
    std::vector<Vector3> u, v;
    std::vector<Eigen::Vector3d> eu, ev;
    std::vector<double> t;
    std::vector<std::array<double, 9>> m;
    std::vector<Eigen::Matrix3d> em;

    QuaternionInputs()
    {
        // The fixed seed gives repeated runs of one build the same inputs, so timings can be
        // compared between runs.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> d(-1.0, 1.0);
        for (int i = 0; i < kBatch; ++i) {
            // C++ leaves the order of evaluating constructor arguments open, so which draw lands
            // in which component may differ between compilers. The two sides still agree, because
            // the Eigen copies are made from q and r and not from fresh draws.
            Quaternion q(d(rng), d(rng), d(rng), d(rng)), r(d(rng), d(rng), d(rng), d(rng));
            // Eigen's rotation and matrix formulas assume unit quaternions, so this has to come
            // before the copies are made.
            q.Normalize();
            r.Normalize();
            a.push_back(q);
            b.push_back(r);
            // Eigen's constructor takes w first although it stores x, y, z, w. Passing the
            // components by name avoids depending on either layout.
            ea.emplace_back(q.w, q.x, q.y, q.z);
            eb.emplace_back(r.w, r.x, r.y, r.z);
            Vector3 x(d(rng), d(rng), d(rng)), y(d(rng), d(rng), d(rng));
            x.Normalize();
            y.Normalize();
            u.push_back(x);
            v.push_back(y);
            eu.emplace_back(x.x, x.y, x.z);
            ev.emplace_back(y.x, y.y, y.z);
            // Maps a draw from [-1, 1) to an interpolation parameter in [0, 1): a draw of -0.5
            // becomes 0.25.
            t.push_back((d(rng) + 1.0) * 0.5);
            std::array<double, 9> rows;
            // The nine doubles written here are what FromMatrix reads back later, while the Eigen
            // matrix below comes from Eigen's own conversion. Each library thus inverts a matrix
            // in its own element order. The Eigen line reads ea.back(), so it must stay after this
            // iteration's push to ea.
            q.ToMatrix(rows.data());
            m.push_back(rows);
            em.push_back(ea.back().toRotationMatrix());
        }
    }
};

const QuaternionInputs& Inputs()
{
    // Built on the first call and then shared. The benchmarks call Inputs() before their state
    // loop, so the construction stays out of the measured time.
    static const QuaternionInputs inputs;
    return inputs;
}

void BM_Slerp_orbwell(benchmark::State& state)
{
    const QuaternionInputs& in = Inputs();
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            Quaternion q = Quaternion::Slerp(in.t[i], in.a[i], in.b[i]);
            // Keeps the result observable. Without it the optimizer could drop the computation and
            // the loop would time nothing.
            benchmark::DoNotOptimize(q);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Slerp_orbwell);

void BM_Slerp_eigen(benchmark::State& state)
{
    const QuaternionInputs& in = Inputs();
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            // Eigen slerps from the object it is called on towards its second argument, so a stays
            // the start and b the end, with the same t as above.
            Eigen::Quaterniond q = in.ea[i].slerp(in.t[i], in.eb[i]);
            benchmark::DoNotOptimize(q);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Slerp_eigen);

void BM_FromMatrix_orbwell(benchmark::State& state)
{
    const QuaternionInputs& in = Inputs();
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            Quaternion q = Quaternion::FromMatrix(in.m[i].data());
            benchmark::DoNotOptimize(q);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FromMatrix_orbwell);

void BM_FromMatrix_eigen(benchmark::State& state)
{
    const QuaternionInputs& in = Inputs();
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            Eigen::Quaterniond q(in.em[i]);
            benchmark::DoNotOptimize(q);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FromMatrix_eigen);

void BM_FromTwoVectors_orbwell(benchmark::State& state)
{
    const QuaternionInputs& in = Inputs();
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            Quaternion q = Quaternion::FromTwoVectors(in.u[i], in.v[i]);
            benchmark::DoNotOptimize(q);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FromTwoVectors_orbwell);

void BM_FromTwoVectors_eigen(benchmark::State& state)
{
    const QuaternionInputs& in = Inputs();
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            // Eigen normalizes both vectors itself, so its time includes that work although the
            // inputs are already of unit length.
            Eigen::Quaterniond q = Eigen::Quaterniond::FromTwoVectors(in.eu[i], in.ev[i]);
            benchmark::DoNotOptimize(q);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FromTwoVectors_eigen);

void BM_Rotate_orbwell(benchmark::State& state)
{
    const QuaternionInputs& in = Inputs();
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            Vector3 r = in.a[i].Rotate(in.u[i]);
            benchmark::DoNotOptimize(r);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Rotate_orbwell);

void BM_Rotate_eigen(benchmark::State& state)
{
    const QuaternionInputs& in = Inputs();
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i) {
            Eigen::Vector3d r = in.ea[i] * in.eu[i];
            benchmark::DoNotOptimize(r);
        }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Rotate_eigen);

// One frame of the core with n operations running (kinds 0 to n - 1) and a
// transition shot that outlasts the run; the cursor keeps moving.
void BM_PerformOperations(benchmark::State& state)
{
    // Declared before the host, so it is destroyed after it.
    NavHost::ManualClock clock;
    NavHost::TestCamera host;
    host.SetHostCamera(NavHost::MakeCamera(Vector3(3, 4, 10), Vector3(), Vector3(0, 1, 0)));
    const int n = int(state.range(0));
    // The argument picks a prefix of the operation kinds: 3 begins kinds 0, 1 and 2. With 11 it
    // runs kinds 0 to 10, the last type number before the core starts refusing.
    for (int t = 0; t < n; ++t)
        host.BeginOperation(OperationType(t), 500, 400);
    TransitionShotParameters shot;
    shot.camera = NavHost::MakeCamera(Vector3(-5, 2, 8), Vector3(1, 0, 0), Vector3(0, 1, 0));
    // At 1/60 s per iteration this lasts 6e13 frames. If the shot ended during the run, later
    // iterations would time a lighter frame.
    shot.duration = 1e12;
    shot.ease = 1.0;
    host.BeginShot(shot);
    int step = 0;
    for (auto _ : state) {
        ++step;
        // The masks keep the cursor in a small box, x from 500 to 515 and y from 393 to 400. Step
        // 17 gives (501, 399). Moving it between frames gives the operations changed input to work
        // on. This call and the clock's advance are inside the timed loop, so their cost is part
        // of the result.
        host.UpdateOperationParams(500 + (step & 15), 400 - (step & 7), OperationAll);
        clock.Advance(1.0 / 60.0);
        benchmark::DoNotOptimize(host.PerformOperations());
    }
    // One item is one frame here, so there is no batch factor.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerformOperations)->Arg(1)->Arg(3)->Arg(11);

} // namespace
