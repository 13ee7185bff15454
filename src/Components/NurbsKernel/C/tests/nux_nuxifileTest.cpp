// Procedural interface: object files and the knot, weight and closure
// queries of splines, surfaces and faces.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxifile.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/topology/nux_facesh.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "nux_faceTestUtil.h"
#include "nux_splineTestUtil.h"
#include "nux_srfTestUtil.h"

using namespace nuxtest;

namespace {

// Checks the calls that write objects to files and read them back, and the queries on knots,
// weights and closure. The query tests build small curves and surfaces whose answers can be worked
// out by hand, several of them just inside or outside a tolerance. The file tests write under a
// path private to the process, read the result into a new list, compare it with the source and
// then remove the file. What comes back in such a list is not owned by it, so each test fetches
// the objects first, deletes them, and deletes the list last.
class NuxiFile : public ::testing::Test {
protected:
    void SetUp() override { nux_init(); }
    // The process id keeps test programs running at the same time from overwriting each other's
    // files in the shared temporary directory.
    std::string path(const std::string &name) const
    {
        return ::testing::TempDir() + "nuxifile_" + std::to_string(::getpid()) + "_" + name;
    }
};

// Cubic on [0, 1] with the given interior knots.
NUX_SPLINE *nuxifileT_cubic(const std::vector<double> &inner, bool rational = false,
                            double w = 1.0)
{
    // End knots are stored three times, not four, for this cubic: the knot vector has points +
    // degree - 1 entries.
    std::vector<double> k = {0, 0, 0};
    k.insert(k.end(), inner.begin(), inner.end());
    k.insert(k.end(), {1, 1, 1});
    // With one inner knot there are 3 + 1 + 3 = 7 knots, hence 7 - 3 + 1 = 5 control points.
    const int ncv = (int)k.size() - 3 + 1;
    std::vector<double> P;
    for (int i = 0; i < ncv; ++i) {
        P.insert(P.end(), {double(i), double(i * i) * 0.1, 0.0});
        // A rational curve takes four numbers a point. Just point 1 gets w, so a single weight
        // decides what the weight queries answer.
        if (rational)
            P.push_back(i == 1 ? w : 1.0);
    }
    return make_spline(3, k, P, 3, rational);
}

TEST_F(NuxiFile, KnotMultiplicityAndSpans)
{
    Spline s(nuxifileT_cubic({0.5, 0.5}));
    struct {
        double at;
        int mult;
    } cases[] = {{0.5, 2}, {0.5 + 5e-11, 2}, {0.25, 0}, {2.0, 0}, {-1.0, 0}, {0.0, 3}};
    // 5e-11 beside the double knot still counts as on it, so knots are matched within a tolerance.
    // Values between knots or outside [0, 1] give 0, and the end knot gives its stored count of 3.
    for (const auto &c : cases)
        EXPECT_EQ(c.mult, NUXI_knotMultiplicity(s.get(), c.at, 0)) << c.at;
    // The knots 0, 0, 0, 0.5, 0.5, 1, 1, 1 leave two spans with length, [0, 0.5] and [0.5, 1];
    // repeated knots add none.
    EXPECT_EQ(2, NUXI_numNonZeroSpans(s.get(), 0));
    EXPECT_EQ(0, NUXI_numNonZeroSpans(nullptr, 0));
    const double P[3] = {1, 2, 3};
    Owned<NUX_POINT> pt(nux_bld_pt(3, P));
    // A point is a valid object without knots and gets the same 0 as null.
    EXPECT_EQ(0, NUXI_numNonZeroSpans(pt.get(), 0));
}

TEST_F(NuxiFile, SurfaceQueriesFollowTheirDirection)
{
    // Bicubic: u knots 0, 1, 2, 3 (uniform), v knots 0, 1, 2.5, 3.
    HeldSrf s(grid_surface(3, 3, 3, 3, 3, {0, 0, 0, 1, 2, 3, 3, 3},
                           {0, 0, 0, 1, 2.5, 3, 3, 3}, 0, [](int i, int j, double *P) {
                               P[0] = i;
                               P[1] = j;
                               P[2] = 0.1 * i * j;
                           }));
    // The last argument picks the direction, 0 for u and 1 for v. The v spans are 1, 1.5 and 0.5
    // long, so the two directions must answer differently.
    EXPECT_EQ(1, NUXI_areKnotsUniform(s.s, 0));
    EXPECT_EQ(0, NUXI_areKnotsUniform(s.s, 1));
    EXPECT_EQ(3, NUXI_numNonZeroSpans(s.s, 1));
    EXPECT_EQ(1, NUXI_knotMultiplicity(s.s, 2.5, 1));
    // 2.5 is a knot in v alone; a mixed-up direction would show here.
    EXPECT_EQ(0, NUXI_knotMultiplicity(s.s, 2.5, 0));
    EXPECT_EQ(0, NUXI_isReallyRational(s.s));
}

TEST_F(NuxiFile, UniformKnotsOfSplines)
{
    Spline u(nuxifileT_cubic({1.0 / 3, 2.0 / 3}));
    // Spans of 1/3, 1/2 and 1/6.
    Spline n(nuxifileT_cubic({1.0 / 3, 2.5 / 3}));
    Spline one(nuxifileT_cubic({}));
    EXPECT_EQ(1, NUXI_areKnotsUniform(u.get(), 0));
    EXPECT_EQ(0, NUXI_areKnotsUniform(n.get(), 0));
    EXPECT_EQ(0, NUXI_areKnotsUniform(one.get(), 0)); // a single span
}

TEST_F(NuxiFile, WeightsNearOneAreNotRational)
{
    Spline plain(nuxifileT_cubic({0.5}));
    Spline near(nuxifileT_cubic({0.5}, true, 1.00005));
    Spline real(nuxifileT_cubic({0.5}, true, 1.5));
    Spline real2(nuxifileT_cubic({0.5}, true, 1.50005));
    EXPECT_EQ(0, NUXI_isReallyRational(plain.get()));
    EXPECT_EQ(0, NUXI_isReallyRational(near.get()));
    EXPECT_EQ(1, NUXI_isReallyRational(real.get()));
    EXPECT_EQ(1, NUXI_areRationalTheSame(plain.get(), plain.get()));
    // One curve has no weights and the other has one of 1.00005. They count as the same because
    // 5e-5 from 1 is within the tolerance.
    EXPECT_EQ(1, NUXI_areRationalTheSame(plain.get(), near.get()));
    EXPECT_EQ(0, NUXI_areRationalTheSame(plain.get(), real.get()));
    EXPECT_EQ(1, NUXI_areRationalTheSame(real.get(), real2.get()));
    Spline other(nuxifileT_cubic({0.3, 0.6}));
    // Neither curve is rational, but two inner knots give 6 control points against 5, so they
    // cannot match.
    EXPECT_EQ(0, NUXI_areRationalTheSame(plain.get(), other.get()));
}

TEST_F(NuxiFile, ClosureByFormOrMeetingEnds)
{
    Spline ring(make_spline(1, {0, 1, 2, 3}, {0, 0, 1, 0, 1, 1, 0, 5e-7}, 2, false));
    // Clearing the form leaves the distance between the ends to decide: 5e-7 passes as closed, and
    // the 1e-5 of the next curve does not.
    ring->form = 0;
    EXPECT_EQ(1, NUXI_isCurveReallyClosed(ring.get()));
    Spline open(make_spline(1, {0, 1, 2, 3}, {0, 0, 1, 0, 1, 1, 0, 1e-5}, 2, false));
    open->form = 0;
    EXPECT_EQ(0, NUXI_isCurveReallyClosed(open.get()));
    // The geometry is unchanged and the ends still lie apart, so this time the form alone makes
    // the curve closed.
    open->form = 1;
    EXPECT_EQ(1, NUXI_isCurveReallyClosed(open.get()));
    EXPECT_EQ(0, NUXI_isCurveReallyClosed(nullptr));
}

TEST_F(NuxiFile, ObjectsGoToOneFileAndComeBack)
{
    Spline a(nuxifileT_cubic({0.5})), b(nuxifileT_cubic({0.25, 0.75}));
    Owned<NUX_LIST> list(static_cast<NUX_LIST *>(nux_create(NUX_LIST_ID)));
    const std::string p = path("two.nux");
    EXPECT_EQ(-1, NUXI_writeObjectsToNuxFile(nullptr, p.c_str()));
    EXPECT_EQ(-2, NUXI_writeObjectsToNuxFile(list.get(), p.c_str()));
    // The 0 leaves ownership with the Spline holders; an owning link would have a and b freed
    // twice.
    nux_add_link(list.get(), a.get(), 0);
    nux_add_link(list.get(), b.get(), 0);
    ASSERT_EQ(0, NUXI_writeObjectsToNuxFile(list.get(), p.c_str()));
    // The list has members by now, so -3 can come from the path alone and not from the empty-list
    // check.
    EXPECT_EQ(-3, NUXI_writeObjectsToNuxFile(list.get(), "/nonexistent-dir/x.nux"));

    NUX_LIST *back = nullptr;
    ASSERT_EQ(0, NUXI_readNuxFile(p.c_str(), &back));
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(2, back->length);
    // Objects come back in the order they were linked, a before b.
    NUX_SPLINE *r0 = static_cast<NUX_SPLINE *>(back->link0->ob);
    NUX_SPLINE *r1 = static_cast<NUX_SPLINE *>(back->link0->next->ob);
    EXPECT_EQ(1, NUXI_areCVsEqual(a.get(), r0, 1));
    EXPECT_EQ(1, NUXI_areCVsEqual(b.get(), r1, 1));
    // The list does not own what it read.
    EXPECT_EQ(0, back->link0->owned);
    nux_delete(&r0);
    nux_delete(&r1);
    nux_delete(&back);
    std::remove(p.c_str());

    // Starting from a non-null pointer shows that a failed read clears the output. The list itself
    // is still freed by its holder.
    NUX_LIST *none = list.get();
    EXPECT_EQ(1, NUXI_readNuxFile("/nonexistent-dir/x.nux", &none));
    EXPECT_EQ(nullptr, none);
}

TEST_F(NuxiFile, OneObjectUnderABaseNameOfAnyLength)
{
    Spline a(nuxifileT_cubic({0.5}));
    // Longer than any fixed name buffer would hold.
    const std::string base = path(std::string(64, 'n'));
    ASSERT_EQ(0, NUXI_writeToNuxFile(a.get(), base.c_str()));
    NUX_LIST *back = nullptr;
    // The writer appends ".nux" to the base name, while the reader takes the full file name.
    ASSERT_EQ(0, NUXI_readNuxFile((base + ".nux").c_str(), &back));
    ASSERT_EQ(1, back->length);
    void *ob = back->link0->ob;
    EXPECT_EQ(1, NUXI_areCVsEqual(a.get(), static_cast<NUX_SPLINE *>(ob), 1));
    nux_delete(&ob);
    nux_delete(&back);
    std::remove((base + ".nux").c_str());
    // An unwritable place is reported, not taken for success.
    EXPECT_EQ(-2, NUXI_writeToNuxFile(a.get(), "/nonexistent-dir/base"));
    EXPECT_EQ(-1, NUXI_writeToNuxFile(nullptr, base.c_str()));
    EXPECT_EQ(-1, NUXI_writeToNuxFile(a.get(), nullptr));
}

// A ring of faces goes one face a file, numbered from 0 after the base.
TEST_F(NuxiFile, FacesOfARingGoToNumberedFiles)
{
    NUX_FACE *ring = nullptr;
    // Face i lies over [i, i + 1] in u, so the lower end of its domain identifies it after
    // reading.
    for (int i = 0; i < 3; ++i)
        nux_f_add_to_loop(nux_face_srf(nuxfacetest::plane(i, i + 1, 0, 1)), &ring);
    // Frees the ring on every way out, including the early return of a failed ASSERT.
    struct Ring {
        NUX_FACE *f;
        ~Ring() { nux_db_face_l(&f); }
    } held{ring};
    const std::string base = path("shell");
    ASSERT_EQ(0, NUXI_writeToNuxFile(ring, base.c_str()));
    for (int i = 0; i < 3; ++i) {
        const std::string name = base + std::to_string(i) + ".nux";
        NUX_LIST *back = nullptr;
        ASSERT_EQ(0, NUXI_readNuxFile(name.c_str(), &back)) << name;
        ASSERT_EQ(1, back->length);
        void *ob = back->link0->ob;
        ASSERT_EQ(NUX_FACE_ID, nux_id_object(ob));
        double d[4];
        ASSERT_EQ(0, nux_domain(static_cast<NUX_FACE *>(ob)->srf, d));
        EXPECT_EQ(double(i), d[0]); // each face in its own file, in ring order
        nux_delete(&ob);
        nux_delete(&back);
        std::remove(name.c_str());
    }
    // Three faces use the suffixes 0 to 2, so a file numbered 3 would mean the walk round the ring
    // went too far.
    FILE *none = std::fopen((base + "3.nux").c_str(), "rb");
    EXPECT_EQ(nullptr, none);
    if (none)
        std::fclose(none);
}

} // namespace
