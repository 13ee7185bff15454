// Kernel classes 34 and 35 around compact objects, the compact-surface
// evaluation cache behind nux_eval2_n, and shared kernel-object holders.
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "Base/Linear/Matrix.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactClasses.h"
#include "nuxClassTestUtil.h"

using namespace krNUX;
using namespace nuxclass;
using nuxtest::grid_surface;
using nuxtest::HeldSrf;

namespace {

// Sends wrappers around compact objects through the kernel's generic nux_ calls, which must reach
// the compact data by way of the class records. A wrapper owns its compact pointer, so nux_delete
// on the wrapper ends both. The cache tests pair a kernel surface with a compact one and then
// evaluate the kernel surface, watching which of the two answers. That pairing is state kept per
// thread and outlives a call, so these tests reset it before their surfaces go away.
class CompactClasses : public KernelTest {};

// The formula treats i and j differently and bends in z, so swapped directions or a shifted row
// change the values.
void wavy(int i, int j, double* P)
{
    P[0] = i;
    P[1] = j + 0.2 * i;
    P[2] = std::cos(0.8 * i + 0.5 * j);
}

// A quadratic of two spans on [0, 2] with points (0,0,0), (1,1,0), (2,0,1) and (3,1,1). The caller
// deletes the wrapper, which takes the compact spline with it.
nux_compact_spline_ob* spline_ob()
{
    auto* w = static_cast<nux_compact_spline_ob*>(nux_create(NUX_COMPACT_SPLINE_ID));
    w->compact = new nuxCompactSpline(
        compact_spline(2, 0, 3, false, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 0, 2, 0, 1, 3, 1, 1}));
    return w;
}

} // namespace

TEST_F(CompactClasses, RegisteredWithTheirParents)
{
    NUX_CLASS_RECORD* s = nux_get_class_record(NUX_COMPACT_SURFACE_ID);
    NUX_CLASS_RECORD* c = nux_get_class_record(NUX_COMPACT_SPLINE_ID);
    ASSERT_TRUE(s && c);
    EXPECT_EQ(s->parent, NUX_POB2_ID);
    EXPECT_EQ(c->parent, NUX_POB1_ID);
    EXPECT_STREQ(nux_name(NUX_COMPACT_SURFACE_ID), "NUX_COMPACT_SURFACE");
    // The record holds the size of the bare wrapper; the compact data behind the pointer is not
    // part of it.
    EXPECT_EQ(s->obj_size, static_cast<int>(sizeof(nux_compact_surface_ob)));
    EXPECT_EQ(s->domain_dim, 2);
    EXPECT_EQ(c->domain_dim, 1);
}

TEST_F(CompactClasses, CopiesAreDeepAndDeletedApart)
{
    nux_compact_spline_ob* a = spline_ob();
    auto* b = static_cast<nux_compact_spline_ob*>(nux_copy(a));
    ASSERT_TRUE(b);
    EXPECT_NE(a->compact, b->compact);
    EXPECT_EQ(a->compact->CV(2)[1], b->compact->CV(2)[1]);
    // The original goes first, so that a copy sharing its arrays would be left reading freed
    // memory below.
    nux_delete(&a);
    double P[3];
    b->compact->eval(1.0, P);
    // At the simple knot 1 this quadratic lies halfway between points 1 and 2, so x = (1 + 2) / 2.
    EXPECT_NEAR(P[0], 1.5, 1e-14);
    // The answer is -5 even for an object compared with itself, so it says nothing about equality.
    EXPECT_EQ(nux_compare(b, b), -5);
    EXPECT_EQ(nux_check(b), 0);
    EXPECT_EQ(nux_dim(b), 3);
    double dom[2];
    EXPECT_EQ(nux_domain(b, dom), 0);
    EXPECT_EQ(dom[1], 2.0);
    auto* empty = static_cast<nux_compact_spline_ob*>(nux_create(NUX_COMPACT_SPLINE_ID));
    // A wrapper without compact data cannot be copied, though it can be measured and deleted.
    EXPECT_EQ(nux_copy(empty), nullptr);
    EXPECT_EQ(nux_size(empty), static_cast<int>(sizeof(nux_compact_spline_ob)));
    // The size counts wrapper, compact object and its arrays, so it must exceed the two structures
    // alone.
    EXPECT_GT(nux_size(b), static_cast<int>(sizeof(nux_compact_spline_ob) + sizeof(nuxCompactSpline)));
    nux_delete(&empty);
    nux_delete(&b);
}

TEST_F(CompactClasses, StoredFormsRoundTrip)
{
    // An empty wrapper must come back as a wrapper with a null pointer, not as a failed read.
    auto* none = static_cast<nux_compact_surface_ob*>(nux_create(NUX_COMPACT_SURFACE_ID));
    NUX_DATABUFFER* buf = nux_write_buffer(none);
    ASSERT_TRUE(buf);
    auto* back = static_cast<nux_compact_surface_ob*>(nux_read_buffer(buf));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->compact, nullptr);
    nux_db_databuffer(&buf);
    nux_delete(&back);
    nux_delete(&none);

    auto* w = static_cast<nux_compact_surface_ob*>(nux_create(NUX_COMPACT_SURFACE_ID));
    // Degrees 3 and 2 with 2 and 1 spans give 5 by 3 points; the unequal counts expose any mix-up
    // of u and v in the stored form.
    w->compact = new nuxCompactSurface(compact_surface(3, 2, 2, 1, 3, false, wavy));
    buf = nux_write_buffer(w);
    back = static_cast<nux_compact_surface_ob*>(nux_read_buffer(buf));
    ASSERT_TRUE(back && back->compact);
    double A[3], B[3];
    w->compact->eval(0.3, 0.6, A);
    back->compact->eval(0.3, 0.6, B);
    EXPECT_LT(gap(A, B, 3), 1e-14);
    nux_db_databuffer(&buf);
    nux_delete(&back);
    nux_delete(&w);
}

// The stored form of a compact object around the stored kernel object k:
// its class name, a flag and k.
std::vector<uint8_t> wrapped(const char* name, void* k)
{
    // The name is stored with its closing zero byte.
    std::vector<uint8_t> out(name, name + std::strlen(name) + 1);
    // The flag takes four bytes, highest first, and 1 says that an object follows.
    out.insert(out.end(), {0, 0, 0, 1});
    NUX_DATABUFFER* buf = nux_write_buffer(k);
    if (buf) {
        const auto* p = static_cast<const uint8_t*>(buf->data);
        out.insert(out.end(), p, p + buf->length);
        nux_db_databuffer(&buf);
    }
    return out;
}

// Takes the bytes by value, so reading works on a private copy. The buffer only borrows the
// vector's memory and must not go to nux_db_databuffer.
void* read_bytes(std::vector<uint8_t> bytes)
{
    NUX_DATABUFFER d;
    d.length = static_cast<int>(bytes.size());
    d.data = bytes.data();
    return nux_read_buffer(&d);
}

// Stored knots out of order are refused: writing joins knots lying close
// together, which on such knots moved them anew on every round, and
// evaluation searches them.
TEST_F(CompactClasses, StoredKnotsOutOfOrderAreRefused)
{
    for (bool out_of_order : {false, true}) {
        SCOPED_TRACE(out_of_order ? "out of order" : "in order");
        nux_compact_spline_ob* c = spline_ob();
        // toNUX hands over new kernel objects, independent of the compact ones and deleted at the
        // end of the round.
        nux_spline* ks = c->compact->toNUX();
        nux_surface* kf = nuxCompactSurface(compact_surface(3, 2, 2, 1, 3, false, wavy)).toNUX();
        ASSERT_TRUE(ks && kf);
        // 5.0 lies beyond the end of both domains, 2 for the spline and 1 for the surface in v, so
        // the first knot exceeds those after it.
        if (out_of_order) {
            *ks->node0->t = 5.0;
            *kf->node0->v = 5.0;
        }
        for (auto [name, k] : {std::pair<const char*, void*>{"NUX_COMPACT_SPLINE", ks},
                               std::pair<const char*, void*>{"NUX_COMPACT_SURFACE", kf}}) {
            SCOPED_TRACE(name);
            const std::vector<uint8_t> bytes = wrapped(name, k);
            void* back = read_bytes(bytes);
            EXPECT_EQ(back != nullptr, !out_of_order);
            if (back) {
                NUX_DATABUFFER* again = nux_write_buffer(back);
                ASSERT_TRUE(again);
                const auto* p = static_cast<const uint8_t*>(again->data);
                // Byte equality shows that a round of reading and writing moves no knot, not even
                // by rounding.
                EXPECT_EQ(std::vector<uint8_t>(p, p + again->length), bytes);
                nux_db_databuffer(&again);
            }
            // In the refused round back is still null here.
            nux_delete(&back);
        }
        nux_delete(&ks);
        nux_delete(&kf);
        nux_delete(&c);
    }
}

TEST_F(CompactClasses, TransformSlotsMoveTheCompactObject)
{
    nux_compact_spline_ob* w = spline_ob();
    const double before = w->compact->CV(1)[0];
    const double v[3] = {1, 2, 3};
    EXPECT_EQ(nux_translate(w, v), 0);
    // Point 1 starts at (1, 1, 0), so the shift by (1, 2, 3) takes x to 2 and z to 3.
    EXPECT_DOUBLE_EQ(w->compact->CV(1)[0], before + 1);
    EXPECT_DOUBLE_EQ(w->compact->CV(1)[2], 0 + 3);
    double r0[4] = {2, 0, 0, 0}, r1[4] = {0, 2, 0, 0}, r2[4] = {0, 0, 2, 0}, r3[4] = {0, 0, 0, 1};
    double* rows[4] = {r0, r1, r2, r3};
    EXPECT_EQ(nux_transform(w, rows), 0);
    // The translation is already in the points, so scaling by two gives 2 * (1 + 1) = 4.
    EXPECT_DOUBLE_EQ(w->compact->CV(1)[0], 2 * (before + 1));
    // Cartesian control points take no projective matrix.
    double p3[4] = {0, 0, 0.5, 1};
    // This last row makes the weight depend on z, which points without a weight cannot store.
    rows[3] = p3;
    EXPECT_LT(nux_transform(w, rows), 0);
    // A refused matrix must leave the points untouched, not half transformed.
    EXPECT_DOUBLE_EQ(w->compact->CV(1)[0], 2 * (before + 1));
    double mn[3], mx[3];
    EXPECT_EQ(nux_box_get(w, mn, mx), 0);
    // The last point had x = 3, was shifted to 4 and then doubled to 8.
    EXPECT_DOUBLE_EQ(mx[0], 2 * (3 + 1));
    nux_delete(&w);
}

TEST_F(CompactClasses, EvaluateSlotsTakeQuadrantsAndSides)
{
    auto* w = static_cast<nux_compact_surface_ob*>(nux_create(NUX_COMPACT_SURFACE_ID));
    w->compact = new nuxCompactSurface(compact_surface(3, 3, 2, 2, 3, false, wavy));
    double S[3] = {9, 9, 9};
    double* out[1] = {S};
    // Quadrants run from 1 to 4. For 5 the call still returns 0 but writes nothing, so callers
    // can't tell from the result that the output is stale.
    EXPECT_EQ(nux_eval2_n(0.5, 0.5, w, 5, 0, out), 0);
    EXPECT_EQ(S[0], 9.0);
    EXPECT_EQ(nux_eval2_n(0.5, 0.5, w, 1, 0, out), 0);
    double R[3];
    w->compact->eval(0.5, 0.5, R);
    // No tolerance: the slot must run the same evaluation as the direct call.
    EXPECT_EQ(gap(S, R, 3), 0.0);
    nux_delete(&w);
}

TEST_F(CompactClasses, EvaluationCacheServesTheKernelSurface)
{
    HeldSrf k(grid_surface(3, 3, 2, 2, 3, {}, {}, 0, wavy));
    // The compact copy is moved so that its answers can be told apart.
    nuxCompactSurface c(k.s);
    krLinear::AffineMatrix m(1.0);
    // Entry 11 is the z part of the translation; x and y stay the same on both surfaces.
    static_cast<double*>(m)[11] = 5.0;
    transform(c, m);
    double S[3] = {9, 9, 9};
    double* out[1] = {S};
    // A negative derivative order is an error here, unlike a wrong quadrant.
    EXPECT_EQ(nux_eval2_n(0.5, 0.5, k.s, 1, -1, out), -1);
    nuxtest::Spline bs(nuxtest::make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
    EXPECT_EQ(nux_eval2_n(0.5, 0.5, bs.get(), 1, 0, out), -1);

    nux_eval2_compact_srf_set(k.s, &c);
    // The pairing must not change how a wrong quadrant is treated.
    EXPECT_EQ(nux_eval2_n(0.5, 0.5, k.s, 5, 0, out), 0);
    EXPECT_EQ(S[0], 9.0);
    double K[3];
    nux_eval2_0(0.5, 0.5, k.s, S);
    // This call goes round the cache and gives the kernel's own value to compare with.
    nux_eval_srf_0(0.5, 0.5, k.s, K);
    EXPECT_NEAR(S[2], K[2] + 5.0, 1e-13);
    // Another thread has a cache of its own.
    double T[3];
    // Joined at once, so T is complete before it is read.
    std::thread([&] { nux_eval2_0(0.5, 0.5, k.s, T); }).join();
    EXPECT_NEAR(T[2], K[2], 1e-13);

    // Passing true takes the pairing out of the cache together with its context. Until the record
    // is set again, evaluation falls back to the kernel surface.
    nux_eval2_compact_surfaces rec = nux_eval2_compact_srf_get(true);
    EXPECT_EQ(rec.srf1, k.s);
    EXPECT_TRUE(rec.ctx1 != nullptr);
    nux_eval2_0(0.5, 0.5, k.s, S);
    EXPECT_NEAR(S[2], K[2], 1e-13);
    nux_eval2_compact_srf_set(rec); // hands the context back
    nux_eval2_0(0.5, 0.5, k.s, S);
    EXPECT_NEAR(S[2], K[2] + 5.0, 1e-13);
    // Cleared before c and k go out of scope, since the pairing refers to both.
    nux_eval2_compact_srf_reset();
    nux_eval2_0(0.5, 0.5, k.s, S);
    EXPECT_NEAR(S[2], K[2], 1e-13);
}

TEST_F(CompactClasses, CacheSizesContextsFromTheCompactSurfaces)
{
    // A kernel surface of degree 1 paired with a rational biquadratic
    // compact surface: the context must fit the compact one.
    HeldSrf k(grid_surface(1, 1, 1, 1, 3, {}, {}, 0, wavy));
    nuxCompactSurface c = compact_surface(2, 2, 3, 3, 3, true, [](int i, int j, double* P) {
        wavy(i, j, P);
        // Weights cycle through 1, 1.25 and 1.5, so the surface cannot be treated as non-rational.
        P[3] = 1.0 + 0.25 * ((i + j) % 3);
    });
    nux_eval2_compact_srf_set(k.s, &c, nullptr, nullptr);
    double S[3], R[3];
    // The parameters lie inside the compact domain [0, 3] x [0, 3]; the answer must follow that
    // surface alone.
    nux_eval2_0(1.5, 2.5, k.s, S);
    c.eval(1.5, 2.5, R);
    EXPECT_LT(gap(S, R, 3), 1e-15);
    nux_eval2_compact_srf_reset();
}

TEST_F(CompactClasses, SharedHoldersCountAndRelease)
{
    // Counts are taken relative to this value because other holders may be alive.
    const int before = number_of_active_nux_entities();
    auto* a = new NUXShared(nuxtest::make_spline(1, {0, 1}, {0, 0, 1, 1}, 2, false));
    // A holder around nothing is allowed and counted like the others, but answers no to each type
    // question.
    auto* b = new NUXShared(nullptr);
    EXPECT_EQ(number_of_active_nux_entities(), before + 2);
    EXPECT_TRUE(a->isSpline());
    EXPECT_FALSE(a->isCurve());
    EXPECT_FALSE(b->isSpline() || b->isCurve() || b->isSurface() || b->isTEdge() || b->isBoundary() ||
                 b->isFace() || b->isShell());
    {
        // The handle raises the count from zero to one and drops it again at the end of the block,
        // so b must not be touched or deleted afterwards.
        kr::Reference<NUXShared> h(b);
    } // the last handle deletes it
    EXPECT_EQ(number_of_active_nux_entities(), before + 1);
    // Ownership of the spline passes to the caller. The emptied holder still counts until it is
    // deleted.
    void* obj = a->release();
    EXPECT_EQ(a->get(), nullptr);
    EXPECT_FALSE(a->isSpline());
    delete a;
    EXPECT_EQ(number_of_active_nux_entities(), before);
    EXPECT_EQ(nux_id_object(obj), NUX_SPLINE_ID); // still alive
    nux_delete(&obj);
}
