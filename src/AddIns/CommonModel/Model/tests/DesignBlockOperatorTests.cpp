// The design-block operator: its defaults and setters, the sequence the
// illustration runs (a design block, a work plane at the origin with
// normal z), clipped planes shown only while active and valid, the origin
// crosshair and the curves flagged in the active plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include <unistd.h>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/DesignBlock.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/CommonModel/Model/CommonModelDocument.h"
#include "AddIns/CommonModel/Model/DesignBlockOperator.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFPackage.h"

using namespace epCommonModel;

namespace {

void startBlockModel()
{
    // Runs once per process, so each fixture can call it before creating its document.
    static bool started = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:CMBlockTestKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epDC::registerGraphTypes(kernel);
        registerCurveModelTypes(commonModelAddInObject());
        return true;
    }();
    (void)started;
}

// A straight curve at height z along x.
krNUX::nuxCompactSpline lineAt(double z)
{
    krNUX::nuxCompactSpline s(1, 1, 0, 3, false);
    // The doubled end knots 0, 0, 1, 1 tie the curve to its two control points. It therefore runs
    // straight from (-0.2, 0, z) to (0.2, 0, z). Knot indices begin at -1 here, while control
    // points begin at 0.
    s.knot(-1) = 0;
    s.knot(0) = 0;
    s.knot(1) = 1;
    s.knot(2) = 1;
    s.CV(0)[0] = -0.2;
    s.CV(0)[1] = 0;
    s.CV(0)[2] = z;
    s.CV(1)[0] = 0.2;
    s.CV(1)[1] = 0;
    s.CV(1)[2] = z;
    // Called after knots and control points are written directly, and again in upright once it has
    // moved the points.
    s.modified();
    return s;
}

// The document is held by reference and the operator by a plain pointer into it, so op may be used
// only while the fixture lives. The types must be registered before the document is created, hence
// the order in the constructor.
struct BlockFixture {
    kr::Reference<ModelDocument> doc;
    DesignBlockOperator* op = nullptr;
    BlockFixture()
    {
        startBlockModel();
        doc = ModelDocument::create(0);
        op = doc->addDesignBlock();
    }
};

}  // namespace

namespace epCommonModel {
// A friend of the operator, so that the tests can call its private pierce builder and its
// unchecked store.
struct DesignBlockOperatorTestAccess {
    static void createPierces(DesignBlockOperator* op) { op->createPierces(); }
    // Stores a value as a damaged file would hold it, past the setters.
    static void raw(DesignBlockOperator& op, int which, double v) { op._io_set(which, v); }
};
}  // namespace epCommonModel

namespace {

// A straight curve through the origin along z.
krNUX::nuxCompactSpline upright(double x)
{
    // Takes the knots and y = 0 from lineAt and replaces the rest. The result runs from (x, 0,
    // -0.3) to (x, 0, 0.3) and meets the plane z = 0 at (x, 0, 0).
    krNUX::nuxCompactSpline s = lineAt(0);
    s.CV(0)[0] = x;
    s.CV(0)[2] = -0.3;
    s.CV(1)[0] = x;
    s.CV(1)[2] = 0.3;
    s.modified();
    return s;
}

bool inGroup(epKernel::Group* group, epKernel::Entity* e)
{
    // Compares addresses against the group's own list, so the answer does not rest on what the
    // entity says about its membership.
    kr::vector<epKernel::Entity*> all;
    group->getAllEntities(all);
    for (epKernel::Entity* x : all)
        if (x == e)
            return true;
    return false;
}

}  // namespace

TEST(DesignBlockOperator, PiercesMarkVisibleCurvesAndWorkPlanesCrossingTheActivePlane)
{
    BlockFixture f;
    // The first work plane gets index 0, which is the active index by default, so z = 0 is the
    // active plane for the whole test.
    f.op->addWorkPlane(krLinear::Point(0, 0, 0), krLinear::Normal(0, 0, 1));
    f.op->addWorkPlane(krLinear::Point(0, 0, 0), krLinear::Normal(1, 0, 0));
    f.op->evaluate(nullptr);
    // Three curves for three outcomes: this one crosses z = 0 at x = 0.2, the next crosses at x =
    // -0.2 but is hidden, and the last runs parallel at z = 0.1 and never meets the plane.
    kr::Reference<NurbsCurve> crossing = NurbsCurve::create(upright(0.2), f.doc->getModelGroup(), 6);
    kr::Reference<NurbsCurve> hidden = NurbsCurve::create(upright(-0.2), f.doc->getModelGroup(), 6);
    hidden->setVisible(false);
    kr::Reference<NurbsCurve> above = NurbsCurve::create(lineAt(0.1), f.doc->getModelGroup(), 6);
    DesignBlockOperatorTestAccess::createPierces(f.op);
    // One point where the upright curve crosses z = 0, one curve where the x plane
    // does inside the block; the active plane itself is parallel and gives none.
    ASSERT_EQ(f.op->getNumOutputs(names::RolePierce), 2);
    // The order of the two pierces is left open, so they are counted by kind instead of being
    // expected at a fixed index.
    int points = 0, curves = 0;
    // Holds references, so the first pierces stay alive after the rebuild. Otherwise a new entity
    // could take the address of a freed one and the later check by pointer would mean nothing.
    kr::vector<kr::Reference<epKernel::Entity>> made;
    for (int i = 0; i < 2; ++i) {
        epKernel::Entity* e = f.op->getOutputEntity(epDC::Role(names::RolePierce, i, true));
        ASSERT_NE(e, nullptr);
        made.push_back(e);
        // Pierces are derived from the current geometry, so they are marked transient although
        // they are members of the operator's group.
        EXPECT_TRUE(e->isTransient());
        EXPECT_TRUE(inGroup(f.op->getMembership(), e));
        if (auto* p = Point3d::getAsPoint3d(e)) {
            ++points;
            EXPECT_TRUE(p->isPierce());
            EXPECT_LT(krLinear::distance(p->evalPoint(), krLinear::Point(0.2, 0, 0)), 1e-3);
        } else if (auto* c = NurbsCurve::getAsNurbsCurve(e)) {
            ++curves;
            EXPECT_TRUE(c->isPierce());
            const krNUX::nuxCompactSpline& line = c->getSpline();
            const krLinear::Point a(line.CV(0)[0], line.CV(0)[1], line.CV(0)[2]);
            const krLinear::Point b(line.CV(1)[0], line.CV(1)[1], line.CV(1)[2]);
            // The planes x = 0 and z = 0 meet in a line along y, which the unit block cuts at -0.5
            // and 0.5, a length of 1. The absolute value allows either direction.
            EXPECT_NEAR(std::fabs(a[1] - b[1]), 1.0, 1e-9);
            EXPECT_NEAR(a[0], 0.0, 1e-9);
            EXPECT_NEAR(a[2], 0.0, 1e-9);
        }
    }
    EXPECT_EQ(points, 1);
    EXPECT_EQ(curves, 1);
    // Built again, the old pierces leave the group instead of piling up.
    DesignBlockOperatorTestAccess::createPierces(f.op);
    EXPECT_EQ(f.op->getNumOutputs(names::RolePierce), 2);
    for (const auto& e : made)
        EXPECT_FALSE(inGroup(f.op->getMembership(), e.get()));
    // With the active plane off, a rebuild must still take away the earlier outputs, not merely
    // add none.
    f.op->setActivePlaneEnabled(false);
    DesignBlockOperatorTestAccess::createPierces(f.op);
    EXPECT_EQ(f.op->getNumOutputs(names::RolePierce), 0);
}

TEST(DesignBlockOperator, ANewOperatorHoldsAUnitBlockAroundTheOrigin)
{
    BlockFixture f;
    ASSERT_NE(f.op, nullptr);
    EXPECT_FALSE(f.op->isOriginIndicatorEnabled());
    EXPECT_EQ(f.op->getNumGrids(), 0);
    ASSERT_NE(f.op->getAxis(), nullptr);
    ASSERT_NE(f.op->getBlock(), nullptr);
    const BoundingBox box = f.op->getBoundingBox();
    EXPECT_EQ(box.getRange().min(), krLinear::Point(-0.5, -0.5, -0.5));
    EXPECT_EQ(box.getRange().max(), krLinear::Point(0.5, 0.5, 0.5));
    // A null pointer must not be matched to a missing plane.
    EXPECT_EQ(f.op->findClippedPlane(nullptr), -1);
    EXPECT_EQ(f.op->getActivePlaneIndex(), 0);
    EXPECT_TRUE(f.op->isActivePlaneEnabled());
    EXPECT_EQ(f.op->getAmbientSize(), 0.0);
    // There is no plane yet, so index 0 is out of range and must give false.
    EXPECT_FALSE(f.op->isClippedPlaneValid(0));
    // A spacing of 2.5 separates the two counts: the operator cuts it to 2, while the block gives
    // 3 once evaluated.
    f.op->setGridSpacing(2.5);
    EXPECT_EQ(f.op->getNumGrids(), 2);
    ASSERT_TRUE(f.op->evaluate(nullptr));
    EXPECT_EQ(f.op->getBlock()->getNumGrids(), 3);
    // The edges of a box: four along each of its three directions.
    EXPECT_EQ(f.op->getBlock()->getEdges().size(), 12);
}

TEST(DesignBlockOperator, TheIllustrationSequenceGivesAWorkPlaneAndAShownClippedPlane)
{
    BlockFixture f;
    const int index = f.op->addWorkPlane(krLinear::Point(0, 0, 0), krLinear::Normal(0, 0, 1));
    EXPECT_EQ(index, 0);
    ASSERT_EQ(f.op->getNumWorkPlanes(), 1);
    // The clipped plane exists as soon as the work plane is added, before an evaluation. Whether
    // it is valid is checked only after one.
    ASSERT_EQ(f.op->getNumClippedPlanes(), 1);
    Plane* clipped = f.op->getClippedPlane(0);
    ASSERT_NE(dynamic_cast<ParamClippedPlane*>(clipped), nullptr);
    EXPECT_EQ(f.op->findClippedPlane(clipped), 0);
    ASSERT_TRUE(f.op->evaluate(nullptr));
    EXPECT_TRUE(f.op->isClippedPlaneValid(0));
    EXPECT_TRUE(clipped->isVisible());
    ParametricDomain u;
    clipped->getUDomain(u);
    // Half the diagonal of the unit block, sqrt(3) / 2 or about 0.866. The domain thus reaches
    // past the section itself, which ends at 0.5 on either side.
    EXPECT_NEAR(u.max(), std::sqrt(3.0) / 2, 1e-12);

    // A second plane becomes active: the first hides, the second shows.
    f.op->addWorkPlane(krLinear::Point(0, 0, 0.25), krLinear::Normal(0, 0, 1));
    // Adding a plane does not make it active: the index is still 0, so the second stays hidden
    // even after an evaluation.
    f.op->evaluate(nullptr);
    Plane* second = f.op->getClippedPlane(1);
    EXPECT_FALSE(second->isVisible());
    // No evaluation follows, so the visibility of both planes has to change inside the setter.
    f.op->setActivePlaneIndex(1);
    EXPECT_FALSE(clipped->isVisible());
    EXPECT_TRUE(second->isVisible());
    f.op->setActivePlaneEnabled(false);
    EXPECT_FALSE(second->isVisible());
    // Made outside a transaction, the flag's data is not recorded.
    epKernel::Entity* flag = f.op->getInputEntity(epDC::Role(names::RoleActivePlaneEnabled, 0, true));
    ASSERT_NE(flag, nullptr);
    EXPECT_FALSE(flag->getIsTransactable());
}

TEST(DesignBlockOperator, TheCrosshairReachesASixthOfTheDiagonalCutByTheBlock)
{
    BlockFixture f;
    // A width of 4 makes both limits show. The diagonal is sqrt(16 + 1 + 1), about 4.243, and a
    // sixth of it is 0.707, which lies inside the block along x but past its 0.5 along y and z. In
    // a unit block the sixth is about 0.289 and nothing would be cut.
    f.op->setWidth(4.0);
    // The indicator is off in a document's new operator, so without this there would be no
    // crosshair to measure.
    f.op->enableOriginIndicator(true);
    ASSERT_TRUE(f.op->evaluate(nullptr));
    const double d = f.op->getBoundingBox().diagonal();
    for (int axis = 0; axis < 3; ++axis) {
        auto* curve = NurbsCurve::getAsNurbsCurve(
            f.op->getOutputEntity(epDC::Role(names::RoleOriginCrosshair, axis, true)));
        ASSERT_NE(curve, nullptr) << axis;
        // The crosshair's curves carry the same pierce mark as the curves built where work planes
        // meet the active one.
        EXPECT_TRUE(curve->isPierce());
        ParametricDomain dom;
        curve->getDomain(dom);
        krLinear::Point a, b;
        curve->evalPoint(dom.min(), a);
        curve->evalPoint(dom.max(), b);
        // Along x the block reaches 2, past d/6; along y and z it stops at 0.5.
        const double reach = axis == 0 ? d / 6 : 0.5;
        // Each curve passes through the origin and extends to both sides, so its length is twice
        // the reach.
        EXPECT_NEAR(krLinear::distance(a, b), 2 * reach, 1e-9) << axis;
    }
}

TEST(DesignBlockOperator, ACurveNearTheActivePlaneIsFlaggedOnlyWhileItIsEnabled)
{
    BlockFixture f;
    f.op->addWorkPlane(krLinear::Point(0, 0, 0), krLinear::Normal(0, 0, 1));
    // The two heights lie on either side of the coincidence tolerance: 0.005 counts as in the
    // plane and 0.05 does not. Both curves are made before the evaluation, which is what sets the
    // flags.
    kr::Reference<NurbsCurve> near = NurbsCurve::create(lineAt(0.005), f.doc->getModelGroup(), 6);
    kr::Reference<NurbsCurve> far = NurbsCurve::create(lineAt(0.05), f.doc->getModelGroup(), 6);
    f.op->evaluate(nullptr);
    EXPECT_TRUE(near->isCoincidentWithActivePlane());
    EXPECT_FALSE(far->isCoincidentWithActivePlane());
    // The active plane's own clipped plane is flagged too, not only curves.
    EXPECT_TRUE(f.op->getClippedPlane(0)->isCoincidentWithActivePlane());
    f.op->setActivePlaneEnabled(false);
    // The flag was set by an earlier evaluation, so this one has to clear it and not just skip the
    // curve.
    f.op->evaluate(nullptr);
    EXPECT_FALSE(near->isCoincidentWithActivePlane());
}

TEST(DesignBlockOperator, SettingAValueItHoldsChangesNothing)
{
    BlockFixture f;
    int reports = 0;
    struct Counter {
        int* n;
        void on(epKernel::EntityModification&) { ++*n; }
    } counter{&reports};
    f.op->getSignal().connect(&counter, &Counter::on);
    // The three values set here are the defaults, so none of the calls may send a report. The
    // change of depth from 1 to 2 below sends exactly one.
    f.op->setWidth(1.0);
    f.op->setXAlpha(0.5);
    f.op->setActivePlaneIndex(0);
    EXPECT_EQ(reports, 0);
    f.op->setDepth(2.0);
    EXPECT_EQ(reports, 1);
    // The counter is destroyed before the fixture, which was declared earlier, so it must be
    // disconnected or the operator's signal would still point to it.
    f.op->getSignal().disconnect(&counter);
}

namespace {

// Saves a model document whose operator got `set`; whether its model group
// loads again.
bool operatorReloads(const std::function<void(DesignBlockOperator&)>& set)
{
    startBlockModel();
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/cmblockXXXXXX";
    if (!::mkdtemp(folder))
        return false;
    const std::string path = std::string(folder) + "/block.ils";
    {
        // The fixture lives only inside this block. The document is gone before the file is read,
        // so what is loaded comes from disk.
        BlockFixture f;
        set(*f.op);
        f.doc->setFilename(krString::IString(path.c_str(), krString::UTF8Encoding));
        // The raw store bypasses the setters, so the document is marked as needing a save and as
        // changed throughout before it is saved.
        f.doc->setNeedSave(true);
        f.doc->setDirtyPersistence(true, true);
        EXPECT_TRUE(f.doc->save(false, false));
    }
    bool loaded = false;
    {
        // The reader, its context and the opened document all end with this block, before the file
        // and folder are removed.
        kr::Reference<epKernel::IPFReader> reader =
            epKernel::PFReaderFactory::getPFReader(krString::IString(path.c_str(), krString::UTF8Encoding));
        if (!reader.isNull()) {
            epKernel::IPFReaderContext context(reader.get());
            context.setNormallyLoadingFile(true);
            kr::Reference<epKernel::Document> opened = reader->read(true);
            ModelDocument* doc = ModelDocument::getAsModelDocument(opened.get());
            // The default group has to be loaded first, because the model group is reached through
            // the instance it holds. The result is that of loading the model group.
            if (doc && doc->load(doc->getDefaultGroup()) && doc->getModelGroup())
                loaded = doc->load(doc->getModelGroup());
        }
    }
    ::unlink(path.c_str());
    ::rmdir(folder);
    return loaded;
}

}  // namespace

namespace {

std::function<void(DesignBlockOperator&)> raw(int which, double v)
{
    // Captures the index and value by copy, because the function is called long after raw has
    // returned.
    return [=](DesignBlockOperator& o) { DesignBlockOperatorTestAccess::raw(o, which, v); };
}

}  // namespace

TEST(DesignBlockOperator, StoredSizesAndGridsOutOfRangeAreRefusedWhenRead)
{
    // Not a number fails every ordered comparison. A check that only asks whether a value is below
    // 0 or above the cap would let it through, so it has its own cases for the grid and for a
    // size.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The cases sit on both sides of each limit. A grid at the cap loads and half a step more does
    // not; a width of 0 loads and -0.5 does not; an anchor of -7 loads, as anchors have no such
    // limit. The same bad values given to the setters leave the operator loadable, because they
    // are not stored.
    struct Case {
        const char* what;
        std::function<void(DesignBlockOperator&)> set;
        bool loads;
    } cases[] = {
        {"no grid", [](DesignBlockOperator& o) { o.setGridSpacing(0.0); }, true},
        {"grid at the cap", [](DesignBlockOperator& o) { o.setGridSpacing(DesignBlock::kMaxGrids); }, true},
        {"zero-size block", [](DesignBlockOperator& o) { o.setWidth(0.0); }, true},
        {"anchor anywhere", [](DesignBlockOperator& o) { o.setWidthAnchor(-7.0); }, true},
        {"grid past the cap", raw(DesignBlockOperator::eGridSpacing, DesignBlock::kMaxGrids + 0.5), false},
        {"grid not a number", raw(DesignBlockOperator::eGridSpacing, nan), false},
        {"width negative", raw(DesignBlockOperator::eWidth, -0.5), false},
        {"height not a number", raw(DesignBlockOperator::eHeight, nan), false},
        {"depth infinite", raw(DesignBlockOperator::eDepth, inf), false},
        // The setters refuse those values, so what a user saves reopens.
        {"setter refuses a grid past the cap", [](DesignBlockOperator& o) { o.setGridSpacing(DesignBlock::kMaxGrids + 0.5); }, true},
        {"setter refuses a grid not a number", [nan](DesignBlockOperator& o) { o.setGridSpacing(nan); }, true},
        {"setter refuses a negative width", [](DesignBlockOperator& o) { o.setWidth(-0.5); }, true},
        {"setter refuses an infinite depth", [inf](DesignBlockOperator& o) { o.setDepth(inf); }, true},
    };
    // Each case saves and reopens a document of its own, so a refused value cannot affect the next
    // one, and the label tells which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(operatorReloads(c.set), c.loads) << c.what;
}
