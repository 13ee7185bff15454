// Every class of the curve model saved in a native document and read back
// compares equal.
#include <gtest/gtest.h>

#include <functional>

#include "AddIns/CommonModel/Core/ClippedPlanes.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "AddIns/CommonModel/Core/ValueEntities.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"

using namespace epCommonModel;
using namespace cmtest;

TEST(CMStored, PointsValuesAndAxesComeBackFromANativeDocument)
{
    TempFolder dir;
    const std::string path = dir.path + "/model.ils";
    // The ids and the spline are what outlive the writing scope; the entities are looked up again
    // by id in the reopened document.
    uint64_t groupId = 0, pointId = 0, realId = 0, vectorId = 0, axisId = 0, curveId = 0, emptyId = 0, dirId = 0, infoId = 0;
    nux_init();
    krNUX::nuxCompactSpline spline(2, 3, 0, 3, true);
    // Gives the nine knots 0, 0, 0, 0, 1, 2, 2, 2, 2: indices below 0 are held at 0 and those
    // above 2 at 2. The fourfold end knots clamp a cubic, which with nine knots has five control
    // vertices.
    for (int i = -3; i <= 5; ++i)
        spline.knot(i) = i < 0 ? 0.0 : (i > 2 ? 2.0 : i);
    // Each control vertex is different and the weights run from 1.0 to 2.0, so a swapped vertex, a
    // lost weight or a curve read back as non-rational would show. Vertex 4, for example, is (4,
    // 1.6, -0.5) with weight 2.0.
    for (int j = 0; j < spline.getNumCVs(); ++j) {
        spline.CV(j)[0] = j;
        spline.CV(j)[1] = 0.1 * j * j;
        spline.CV(j)[2] = -0.5;
        spline.CV(j)[3] = 1.0 + 0.25 * j;
    }
    // The knots and vertices were written through references, so the spline has to be told that it
    // changed before it is used.
    spline.modified();
    {
        CMDoc d(true);
        groupId = d.group->getId();
        // The z of 3e-9 would be lost if the value were rounded or snapped to a tolerance on its
        // way through the file.
        kr::Reference<Point3d> p = Point3d::create(krLinear::Point(0.5, -1.25, 3e-9), d.group.get(), 6);
        p->setPierce(true);
        p->setBoundingBoxExcluded(true);
        p->setWork(true);
        kr::Reference<Real> r = Real::create(-7.125, d.group.get(), 6);
        kr::Reference<Vector3d> v = Vector3d::create(krLinear::Vector(0.0, 0.6, 0.8), d.group.get(), 6);
        kr::Reference<Axis3d> a = Axis3d::createDefault(d.group.get(), 6);
        // Given a length of 2 so that the x axis differs from a unit vector and its value can be
        // seen to come from the file.
        a->getX()->setVector(krLinear::Vector(0.0, 0.0, 2.0));
        kr::Reference<NurbsCurve> c = NurbsCurve::create(spline, d.group.get(), 6);
        curveId = c->getId();
        // A curve without a spline has to survive the trip too, and come back as invalid rather
        // than make the load fail.
        emptyId = NurbsCurve::create(d.group.get(), 6)->getId();
        kr::Reference<Direction3d> dir =
            Direction3d::create(krLinear::Vector(0.25, -1, 0), krLinear::Point(3, 2, 1), d.group.get(), 6);
        dir->setActive(true);
        dirId = dir->getId();
        using K = ConstrainedCurvePointInfo::EConstraintType;
        // Three different values, so that constraints stored or read in the wrong order would be
        // noticed.
        infoId = ConstrainedCurvePointInfo::create(K(2), K(0), K(1), d.group.get(), 6)->getId();
        pointId = p->getId();
        realId = r->getId();
        vectorId = v->getId();
        axisId = a->getId();
        ASSERT_TRUE(saveAs(d, path));
    }
    Opened o = open(path);
    ASSERT_FALSE(o.doc.isNull());
    epDC::DCGroup* g = loadedGraph(o.doc.get(), groupId);
    ASSERT_NE(g, nullptr);
    // The cast gives null when the id finds nothing and also when it finds an entity of another
    // class, so the assertion below covers both.
    auto* p = dynamic_cast<Point3d*>(g->getEntity(epKernel::EntityKey(pointId)));
    auto* r = dynamic_cast<Real*>(g->getEntity(epKernel::EntityKey(realId)));
    auto* v = dynamic_cast<Vector3d*>(g->getEntity(epKernel::EntityKey(vectorId)));
    auto* a = dynamic_cast<Axis3d*>(g->getEntity(epKernel::EntityKey(axisId)));
    ASSERT_TRUE(p && r && v && a);
    EXPECT_EQ(p->evalPoint(), krLinear::Point(0.5, -1.25, 3e-9));
    EXPECT_TRUE(p->isPierce());
    // The one flag of the four that was not set before saving; it shows that the others are not
    // read into its place.
    EXPECT_FALSE(p->isCoincidentWithActivePlane());
    EXPECT_TRUE(p->isBoundingBoxExcluded());
    EXPECT_TRUE(p->isWork());
    // A point read from a file gets a fresh shader.
    EXPECT_NE(p->getShader(), nullptr);
    EXPECT_EQ(r->get(), -7.125);
    EXPECT_EQ(v->evalVector(), krLinear::Vector(0.0, 0.6, 0.8));
    ASSERT_TRUE(a->getOrigin() && a->getX() && a->getY());
    EXPECT_EQ(a->getOrigin()->getName().str(), krString::IString(u"AxisOrigin"));
    EXPECT_FALSE(a->getOrigin()->isVisible());
    EXPECT_EQ(a->getX()->evalVector(), krLinear::Vector(0.0, 0.0, 2.0));
    EXPECT_EQ(a->getY()->getName().str(), krString::IString(u"Y axis"));
    auto* c = dynamic_cast<NurbsCurve*>(g->getEntity(epKernel::EntityKey(curveId)));
    auto* empty = dynamic_cast<NurbsCurve*>(g->getEntity(epKernel::EntityKey(emptyId)));
    ASSERT_TRUE(c && empty);
    EXPECT_FALSE(empty->isValid());
    ASSERT_TRUE(c->isValid());
    const krNUX::nuxCompactSpline& back = c->getSpline();
    ASSERT_EQ(back.getNumCVs(), spline.getNumCVs());
    EXPECT_TRUE(back.rational);
    // Knots and vertices are compared exactly, without a tolerance, since a native document has to
    // give back the same doubles.
    for (int i = -3; i <= 5; ++i)
        EXPECT_EQ(back.knot(i), spline.knot(i));
    for (int j = 0; j < spline.getNumCVs(); ++j)
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(back.CV(j)[q], spline.CV(j)[q]);
    // A curve read from a file has the default shader, not the grey one.
    ASSERT_NE(c->getShader(), nullptr);
    krUtil::Color colour;
    c->getShader()->getColor(colour);
    EXPECT_EQ(colour, krUtil::Color());
    auto* readDir = dynamic_cast<Direction3d*>(g->getEntity(epKernel::EntityKey(dirId)));
    auto* info = dynamic_cast<ConstrainedCurvePointInfo*>(g->getEntity(epKernel::EntityKey(infoId)));
    ASSERT_TRUE(readDir && info);
    EXPECT_EQ(readDir->evalVector(), krLinear::Vector(0.25, -1, 0));
    EXPECT_EQ(readDir->evalPoint(), krLinear::Point(3, 2, 1));
    EXPECT_TRUE(readDir->isActive());
    EXPECT_EQ(info->getPositionConstraint(), 2);
    EXPECT_EQ(info->getTangentConstraint(), 0);
    EXPECT_EQ(info->getCurvatureConstraint(), 1);
    // The read axis listens to its operands again.
    ModLog log(a);
    a->getY()->setVector(krLinear::Vector(1.0, 0.0, 0.0));
    // Exactly one notice: none would mean that the axis does not follow its operands after
    // loading, two that it was connected twice.
    EXPECT_EQ(log.kinds.size(), 1u);
}

// Each setter given the value it holds records and sends nothing; given
// another it records the entity and sends its kind (none for the flags that
// only the file and undo see).
TEST(CMStored, SettersRecordNothingForTheValueTheyHold)
{
    using E = epKernel::Entity;
    // Minus one stands for "sends nothing". The kind is kept as an int so that it can hold this
    // value beside the enumeration's own.
    constexpr int kNone = -1;
    // The setter function gets a flag: with true it writes back the value the entity holds now,
    // with false a different one. Reading the current value first means that the rows need not
    // know the defaults.
    struct Row {
        const char* name;
        std::function<kr::Reference<E>(epKernel::Group*)> make;
        std::function<void(E&, bool same)> set;
        int kind;
    };
    const Row rows[] = {
        {"Point3d::setPoint", [](epKernel::Group* g) { return kr::Reference<E>(Point3d::create(krLinear::Point(1, 2, 3), g, 6).get()); },
         [](E& e, bool same) {
             auto& p = static_cast<Point3d&>(e);
             p.setPoint(same ? p.evalPoint() : krLinear::Point(4, 5, 6));
         },
         E::eValue},
        {"Geometry::setPierce", [](epKernel::Group* g) { return kr::Reference<E>(Point3d::create(g, 6).get()); },
         [](E& e, bool same) {
             auto& p = static_cast<Point3d&>(e);
             p.setPierce(same ? p.isPierce() : !p.isPierce());
         },
         E::eAppearance},
        {"Geometry::setCoincidentWithActivePlane",
         [](epKernel::Group* g) { return kr::Reference<E>(Point3d::create(g, 6).get()); },
         [](E& e, bool same) {
             auto& p = static_cast<Point3d&>(e);
             p.setCoincidentWithActivePlane(same ? p.isCoincidentWithActivePlane() : !p.isCoincidentWithActivePlane());
         },
         kNone},
        {"ModelEntity::setWork", [](epKernel::Group* g) { return kr::Reference<E>(Real::create(1.0, g, 6).get()); },
         [](E& e, bool same) {
             auto& r = static_cast<Real&>(e);
             r.setWork(same ? r.isWork() : !r.isWork());
         },
         kNone},
        {"Direction3d::setActive",
         [](epKernel::Group* g) { return kr::Reference<E>(Direction3d::create(krLinear::Vector(0, 0, 1), g, 6).get()); },
         [](E& e, bool same) {
             auto& d = static_cast<Direction3d&>(e);
             d.setActive(same ? d.isActive() : !d.isActive());
         },
         E::eAppearance},
        {"GroundPlane::setHeight", [](epKernel::Group* g) { return kr::Reference<E>(GroundPlane::create(g, 6).get()); },
         [](E& e, bool same) {
             auto& p = static_cast<GroundPlane&>(e);
             // Adding to the present height makes it a change whatever the default is.
             p.setHeight(same ? p.getHeight() : p.getHeight() + 2.0);
         },
         E::eShape},
        {"ParamClippedPlane::setUDomain",
         [](epKernel::Group* g) { return kr::Reference<E>(ParamClippedPlane::create(g, 6).get()); },
         [](E& e, bool same) {
             auto& p = static_cast<ParamClippedPlane&>(e);
             ParametricDomain u;
             p.getUDomain(u);
             p.setUDomain(same ? u : ParametricDomain(-3.0, 7.0, false));
         },
         E::eShape},
        {"VolumeClippedPlane::setClipVertices",
         [](epKernel::Group* g) { return kr::Reference<E>(VolumeClippedPlane::create(g, 6).get()); },
         [](E& e, bool same) {
             auto& p = static_cast<VolumeClippedPlane&>(e);
             // A copy of the present vertices is passed back as it is, or with one more point so
             // that the list is sure to differ.
             kr::vector<krLinear::Point> v = p.getClipVertices();
             if (!same)
                 v.push_back(krLinear::Point(1, 1, 0));
             p.setClipVertices(v);
         },
         E::eShape},
        {"WorkPlane::setBasePlane", [](epKernel::Group* g) { return kr::Reference<E>(WorkPlane::create(g, 6).get()); },
         [](E& e, bool same) {
             auto& w = static_cast<WorkPlane&>(e);
             w.setBasePlane(same ? w.getBasePlane()
                                 : krLinear::Plane(krLinear::Point(0, 0, 5), krLinear::Normal(0, 0, 1)));
         },
         E::eValue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new document for each row, so that no notice or record from an earlier row can reach
        // this one.
        CMDoc d;
        kr::Reference<E> e = row.make(d.group.get());
        ASSERT_FALSE(e.isNull());
        // The log is attached, and the transaction started, after the entity exists. Otherwise its
        // creation could already have put it on record, and the check for "not recorded" would say
        // nothing about the setter.
        ModLog log(e.get());
        epKernel::Transaction* t = d.start();
        // The unchanged value has to come first: once the second call has recorded the entity,
        // this transaction could no longer show that the first one did not.
        row.set(*e, true);
        EXPECT_FALSE(recorded(t, e.get()));
        EXPECT_TRUE(log.kinds.empty());
        row.set(*e, false);
        EXPECT_TRUE(recorded(t, e.get()));
        // The entity is recorded for undo in all rows; the kind decides about the notice alone.
        // Where one is due, at least one of that kind is asked for, so a setter may also send
        // more.
        if (row.kind == kNone)
            EXPECT_TRUE(log.kinds.empty());
        else
            EXPECT_GE(log.count(static_cast<E::EModificationType>(row.kind)), 1);
        d.end(t);
    }
}
