// The curve tessellation cache: one result and one line mesh per distinct
// settings, kept through transform and appearance changes, dropped on shape
// and value changes, retried after a failure and forgotten with its curve.
#include <gtest/gtest.h>

#include <string>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Tessellation/TessProperties.h"
#include "Tessellation/TessResults.h"

using namespace epCommonModel;
using namespace cmtest;
using epKernel::Entity;

namespace {

// Builds a one-span quadratic from three control points and the clamped knots 0, 0, 0, 1, 1, 1,
// which makes it a Bezier arc. The curve rises to half of lift at its middle: y = 0.5 for the
// default, and 1.5 for the 3.0 that later tests pass in to get a clearly different shape.
krNUX::nuxCompactSpline bump(double lift = 1.0)
{
    krNUX::nuxCompactSpline s(1, 2, 0, 3, false);
    const double knots[] = {0, 0, 0, 1, 1, 1};
    // Knot indices start at -2 here, so i + 2 maps -2..3 onto the array's 0..5.
    for (int i = -2; i <= 3; ++i)
        s.knot(i) = knots[i + 2];
    const double cvs[3][3] = {{0, 0, 0}, {1, lift, 0}, {2, 0, 0}};
    for (int j = 0; j < 3; ++j)
        for (int q = 0; q < 3; ++q)
            s.CV(j)[q] = cvs[j][q];
    // Called after the last direct write to the knots and control points, so the spline is handed
    // out with its changes announced.
    s.modified();
    return s;
}

// Only the chordal deviation varies between calls. settings(0.01) matches what the cache uses when
// it is given no settings, which the tests rely on; any other chord asks for a separate record.
kr::Reference<krTess::TessellationProperties> settings(double chord)
{
    kr::Reference<krTess::TessellationProperties> p(new krTess::TessellationProperties());
    p->setIsAdaptive(true);
    p->setChordalDeviation(chord);
    p->setNormalTolerance(2.0);
    return p;
}

// The entity's own report of a change.
void report(Entity* e, Entity::EModificationType kind)
{
    // The signal is emitted by hand and the curve itself stays unchanged, so what the cache does
    // in response depends on the kind alone.
    epKernel::EntityModification m(e, kind);
    e->getSignal().emit(m);
}

}  // namespace

// The cache is a process-wide singleton shared by these tests, so each one makes its own curve and
// checks that curve's entry rather than any total. The cache reference is bound when the fixture
// is constructed, which is before SetUp runs.
class TessellationCacheTest : public ::testing::Test {
protected:
    void SetUp() override { cmAddIn(); }
    TessellationManager& cache = TessellationManager::getInstance();
};

TEST_F(TessellationCacheTest, EquivalentSettingsComputeOnceAndOthersAddARecord)
{
    CMDoc d;
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(bump(), d.group.get(), 6);
    const krTess::CurveData* first = cache.getCurveTessellation(curve.get());
    ASSERT_NE(first, nullptr);
    // A fresh object equal to the defaults finds the same record.
    kr::Reference<krTess::TessellationProperties> same = settings(0.01);
    // Comparing addresses tells a cached result from one that was computed again and merely has
    // equal contents.
    EXPECT_EQ(cache.getCurveTessellation(curve.get(), same.get()), first);
    const krGeom::Polyline* line = cache.getCurveTessPolyline(curve.get(), same.get());
    ASSERT_NE(line, nullptr);
    EXPECT_GT(line->getNumVertices(), 2);
    EXPECT_EQ(cache.getCurveTessPolyline(curve.get()), line);
    // The tessellation and the polyline hang off the same record: four requests, with and without
    // explicit settings, still leave one.
    EXPECT_EQ(cache.findCurve(curve.get())->numRecords(), 1);

    kr::Reference<krTess::TessellationProperties> finer = settings(0.0001);
    const krGeom::Polyline* fine = cache.getCurveTessPolyline(curve.get(), finer.get());
    ASSERT_NE(fine, nullptr);
    EXPECT_NE(fine, line);
    // A chord a hundred times smaller needs more segments on the same arc, so the second record
    // really was computed with its own settings.
    EXPECT_GT(fine->getNumVertices(), line->getNumVertices());
    EXPECT_EQ(cache.findCurve(curve.get())->numRecords(), 2);
    // The cache kept its own copy: changing the caller's object later
    // does not move the record.
    finer->setChordalDeviation(0.01);
    // The changed object now equals the first settings, so it must find the first record. Had the
    // cache kept the caller's object, the second record would have changed along with it and two
    // records would answer to 0.01.
    EXPECT_EQ(cache.getCurveTessPolyline(curve.get(), finer.get()), line);
    EXPECT_EQ(cache.getCurveTessellation(curve.get()), first);
}

TEST_F(TessellationCacheTest, OnlyShapeAndValueChangesClearTheCurve)
{
    CMDoc d;
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(bump(), d.group.get(), 6);
    ASSERT_NE(cache.getCurveTessPolyline(curve.get()), nullptr);
    // The entry pointer is held across all the reports below. That works because a clearing change
    // empties the entry of its records but leaves the entry itself in place.
    const BoundedCurveTessellation* entry = cache.findCurve(curve.get());
    for (Entity::EModificationType kept : {Entity::eTransform, Entity::eAppearance, Entity::eVisibility}) {
        report(curve.get(), kept);
        EXPECT_EQ(entry->numRecords(), 1) << kept;
    }
    for (Entity::EModificationType cleared : {Entity::eShape, Entity::eValue, Entity::eChildValue}) {
        // Refills the entry on each pass, since the previous report left it empty. Without this
        // the check for zero records would pass even if the kind under test cleared nothing.
        ASSERT_NE(cache.getCurveTessellation(curve.get()), nullptr);
        report(curve.get(), cleared);
        EXPECT_EQ(entry->numRecords(), 0) << cleared;
        EXPECT_EQ(cache.findCurve(curve.get()), entry);
    }
    // A new spline is tessellated afresh.
    const int flat = cache.getCurveTessPolyline(curve.get())->getNumVertices();
    // The vertex count was copied into an int beforehand because the old polyline goes away with
    // its record here. The new arc is three times as high, so the same chord tolerance gives a
    // different number of points.
    curve->replaceSpline(bump(3.0));
    const krGeom::Polyline* lifted = cache.getCurveTessPolyline(curve.get());
    ASSERT_NE(lifted, nullptr);
    EXPECT_NE(lifted->getNumVertices(), 0);
    EXPECT_NE(lifted->getNumVertices(), flat);
}

TEST_F(TessellationCacheTest, TheMeshOfATessellationIsMadeOnceAndRemadeForANewShape)
{
    CMDoc d;
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(bump(), d.group.get(), 6);
    // Checks a mesh against one converted directly from the curve's current cached tessellation.
    // The comparison is exact because both come from the same points through the same conversion.
    // A failed ASSERT leaves only this lambda, not the test that calls it.
    auto expectLinesOf = [&](const krGeom::CompactMesh& mesh) {
        kr::Reference<krGeom::CompactMesh> want(krTess::createMesh(cache.getCurveTessellation(curve.get())));
        ASSERT_EQ(mesh.getNumVertices(), want->getNumVertices());
        ASSERT_GT(mesh.getNumVertices(), 2);
        // Three coordinates per vertex, so the raw array is walked as one flat run.
        for (int v = 0; v < 3 * mesh.getNumVertices(); ++v)
            EXPECT_EQ(mesh.getVerticesRaw()[v], want->getVerticesRaw()[v]) << v;
        EXPECT_EQ(mesh.getNumLineStrips(), want->getNumLineStrips());
    };
    kr::Reference<krGeom::CompactMesh> first = cache.getCurveMesh(curve.get());
    ASSERT_FALSE(first.isNull());
    expectLinesOf(*first);
    kr::Reference<krTess::TessellationProperties> same = settings(0.01);
    // The same mesh object comes back for equal settings, and asking for a mesh adds no record
    // beside the one its tessellation uses.
    EXPECT_EQ(cache.getCurveMesh(curve.get(), same.get()).get(), first.get());
    EXPECT_EQ(cache.findCurve(curve.get())->numRecords(), 1);

    // A new shape gets a new mesh; whoever holds the old one keeps it as it was.
    const int before = first->getNumVertices();
    curve->replaceSpline(bump(3.0));
    kr::Reference<krGeom::CompactMesh> lifted = cache.getCurveMesh(curve.get());
    ASSERT_FALSE(lifted.isNull());
    // The test still holds the first mesh, so its address cannot have been reused and differing
    // pointers do mean a new object.
    EXPECT_NE(lifted.get(), first.get());
    expectLinesOf(*lifted);
    EXPECT_EQ(first->getNumVertices(), before);

    kr::Reference<NurbsCurve> empty = NurbsCurve::create(d.group.get(), 6);
    // A curve without a spline and a null curve both give a null reference, so callers must test
    // the mesh before using it.
    EXPECT_TRUE(cache.getCurveMesh(empty.get()).isNull());
    EXPECT_TRUE(cache.getCurveMesh(nullptr).isNull());
}

TEST_F(TessellationCacheTest, AFailingTessellationIsRetriedOnEveryRequest)
{
    CMDoc d;
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(bump(), d.group.get(), 6);
    // These settings make the tessellation fail although the curve itself is fine, which separates
    // a failure from the case of a curve with no spline.
    kr::Reference<krTess::TessellationProperties> none(
        new krTess::TessellationProperties(krTess::TessellationProperties::tessellateNone));
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Output is captured anew for each attempt. Seeing the message the second time proves that
        // the computation ran again and that the failure was not simply remembered.
        testing::internal::CaptureStdout();
        EXPECT_EQ(cache.getCurveTessellation(curve.get(), none.get()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tessellation failed in NurbsCurveDraw!\n") << attempt;
    }
    // Both failures share one record: the settings are kept even though no result is.
    EXPECT_EQ(cache.findCurve(curve.get())->numRecords(), 1);
}

TEST_F(TessellationCacheTest, CurvesWithoutASplineGiveNothingSilently)
{
    CMDoc d;
    kr::Reference<NurbsCurve> empty = NurbsCurve::create(d.group.get(), 6);
    testing::internal::CaptureStdout();
    EXPECT_EQ(cache.getCurveTessellation(empty.get()), nullptr);
    EXPECT_EQ(cache.getCurveTessPolyline(empty.get()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Asking is enough to give the curve an entry, but without a spline no record is added and no
    // message is printed. This differs from a failed tessellation, which does leave a record.
    ASSERT_NE(cache.findCurve(empty.get()), nullptr);
    EXPECT_EQ(cache.findCurve(empty.get())->numRecords(), 0);
    EXPECT_EQ(cache.getCurveTessellation(nullptr), nullptr);
}

TEST_F(TessellationCacheTest, ADestroyedCurveLeavesNoEntry)
{
    // Made without a group, so no group keeps the curve alive and dropping the local reference
    // destroys it.
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(bump(), nullptr, 0);
    ASSERT_NE(cache.getCurveTessellation(curve.get()), nullptr);
    // Kept only as a lookup key. The test must not dereference it once the curve is gone.
    const BoundedCurve* address = curve.get();
    ASSERT_NE(cache.findCurve(address), nullptr);
    curve = kr::Reference<NurbsCurve>();
    EXPECT_EQ(cache.findCurve(address), nullptr);
}
