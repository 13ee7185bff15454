// The KCurve's tessellation polyline: creation, undo of its vertices,
// re-derivation from its KCurve operator (lazily for empty ones, once after
// a read), directions, closest-vertex searches and re-spacing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Polyline2d.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/DesignCapture/Graph/DCEntityPattern.h"
#include "AddIns/DesignCapture/Graph/DCNodeInfo.h"
#include "Kernel/DataModel/CloneContext.h"

using namespace epCommonModel;
using namespace cmtest;
using epKernel::Entity;
using krLinear::Point2;

namespace {

// Lets a test write vertices as nested braces, such as pts({{0, 0}, {3, 4}}). Order and repeated
// points are kept, which the direction and tie tests depend on.
kr::vector<Point2> pts(std::initializer_list<Point2> list)
{
    kr::vector<Point2> out;
    for (const Point2& p : list)
        out.append(p);
    return out;
}

// Copies the vertices into a std::vector so that a test can compare them in one step with a list
// written in braces.
std::vector<Point2> vertices(const Polyline2d& line)
{
    kr::vector<Point2> v;
    line.getVertices(v);
    return std::vector<Point2>(v.begin(), v.end());
}


// Stands in for the KCurve operator: a curve, pins at the given indices
// and the tessellations handed back to it.
class FakeKCurve : public GeometricOperator, public KCurveTessellationSource {
public:
    static const epKernel::EntityType& type()
    {
        // The function-local static makes the registration run once, on the first call; later
        // calls return the same type. cmAddIn() comes first because the registration is given the
        // add-in object.
        static kr::Reference<epKernel::EntityType> t = [] {
            cmAddIn();
            kr::Reference<epKernel::EntityType> made;
            epDC::dcRegisterEntityType(made, "cmtest.FakeKCurve", commonModelAddInObject(),
                                       "epCommonModel::GeometricOperator", nullptr);
            return made;
        }();
        return *t;
    }
    const epKernel::EntityType& getType() const override { return type(); }
    // Evaluation does nothing and succeeds, so changes seen in a polyline come from its own
    // re-derivation and not from this operator.
    bool evaluate(epKernel::EvaluationContext*) override { return true; }

    // A missing curve gives an empty list, not a list holding null. The test of an operator that
    // has lost its curve relies on this.
    void getNurbsCurves(kr::vector<NurbsCurve*>& out) const override
    {
        out.clear();
        if (!curve.isNull())
            out.append(curve.get());
    }
    // The map handed out holds plain pointers; the references in `pins` keep the points alive.
    void getPins(kr::map<int, Point3d*>& out) const override
    {
        out.clear();
        for (const auto& p : pins)
            out[p.first] = p.second.get();
    }
    // The points are only stored and never written to the line, so a line whose points went to the
    // operator still has no vertices of its own.
    bool updateTessAndPins(const kr::vector<Point2>& points) override
    {
        updates.push_back(points);
        return true;
    }

    kr::Reference<NurbsCurve> curve;
    // The key is the index of the tessellation vertex the pin sits on, so the highest key sets how
    // many points are asked for: a last pin at 9 means ten.
    std::map<int, kr::Reference<Point3d>> pins;
    std::vector<kr::vector<Point2>> updates;
};

// An operator reading `line` as its tessellation, with pins at `indices`,
// each starting at (1, 1, 0).
FakeKCurve* kcurveOn(epDC::DCGroup* group, Polyline2d* line, std::initializer_list<int> indices)
{
    FakeKCurve::type();
    kr::Reference<FakeKCurve> op(new FakeKCurve());
    // The function returns a plain pointer after its own reference has ended, so the operator must
    // be held by the group from here on.
    op->setGroupOwns(true);
    group->addEntity(kr::Reference<epKernel::Entity>(op.get()), true);
    // xLine() runs from (0, 0) to (4, 0), as the end points checked by the tests show.
    op->curve = NurbsCurve::create(xLine(), group, 6);
    // The pins start off the curve, so a pin moved onto it can be told from one left alone.
    for (int i : indices)
        op->pins[i] = Point3d::create(krLinear::Point(1, 1, 0), group, 6);
    // This input ties line and operator together. Without it the line has no curve to derive from
    // and stays empty.
    op->setInput(epDC::Role(names::roleTess, 0, true), line);
    return op.get();
}

}  // namespace

TEST(Polyline2d, CreatedFromPointsWithChordParametersAndAGreyShader)
{
    CMDoc d;
    kr::Reference<Polyline2d> line = Polyline2d::create(pts({{0, 0}, {3, 4}, {3, 5}}), d.group.get(), 6);
    ASSERT_FALSE(line.isNull());
    EXPECT_TRUE(line->isInitialized());
    EXPECT_TRUE(line->getIsTransactable());
    ASSERT_EQ(line->getGeom().getNumVertices(), 3);
    // The parameter is the chord length run so far: 5 for the step from (0, 0) to (3, 4), then 1
    // more up to (3, 5), which gives 6.
    EXPECT_DOUBLE_EQ(line->getGeom().getVertex(1).t, 5.0);
    EXPECT_DOUBLE_EQ(line->getGeom().getVertex(2).t, 6.0);
    ASSERT_NE(line->getShader(), nullptr);
    krUtil::Color c;
    line->getShader()->getColor(c);
    EXPECT_EQ(c, krUtil::Color(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(line->getDim(), 2);
    EXPECT_FALSE(line->supportsTransform());

    // An empty list of points does not count as initialized, so such a line can still take its
    // points from a curve later.
    kr::Reference<Polyline2d> empty = Polyline2d::create(kr::vector<Point2>(), d.group.get(), 6);
    EXPECT_FALSE(empty->isInitialized());
    const krLinear::Range2d box = line->getBoundingBox();
    EXPECT_EQ(box.min(), Point2(0, 0));
    EXPECT_EQ(box.max(), Point2(3, 5));

    // A copy holds the vertices, so it never re-derives.
    epKernel::CloneContext context(line.get());
    kr::Reference<Entity> copy = line->clone(context);
    auto* copied = dynamic_cast<Polyline2d*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->isInitialized());
    EXPECT_EQ(vertices(*copied), (std::vector<Point2>{{0, 0}, {3, 4}, {3, 5}}));
    EXPECT_TRUE(copied->getType().isA(Geometry::type()));
}

TEST(Polyline2d, UndoAndRedoOfReplacedVerticesRestoreThemAndReportTheShape)
{
    CMDoc d;
    epKernel::Transaction* t = d.start();
    // Creation has its own transaction, so the undo below takes back the replacement and not the
    // line itself.
    kr::Reference<Polyline2d> line = Polyline2d::create(pts({{0, 0}, {1, 0}}), d.group.get(), 6);
    d.end(t);
    ModLog log(line.get());
    t = d.start();
    line->replaceGeom(pts({{5, 5}, {6, 6}, {7, 7}}));
    d.end(t);
    // The edit must report exactly one eShape, while undo and redo are held only to at least one.
    EXPECT_EQ(log.count(Entity::eShape), 1);

    log.kinds.clear();
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(vertices(*line), (std::vector<Point2>{{0, 0}, {1, 0}}));
    EXPECT_GE(log.count(Entity::eShape), 1);
    log.kinds.clear();
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(vertices(*line), (std::vector<Point2>{{5, 5}, {6, 6}, {7, 7}}));
    EXPECT_GE(log.count(Entity::eShape), 1);
}

TEST(Polyline2d, AnEmptyPolylineReDerivesFromItsKCurveOnFirstQuery)
{
    // Pins 0 and 9 ask for ten points: the line takes them. Pins 0 and 4
    // give five, fewer than the six a tessellation holds: the operator
    // takes the padded points instead.
    struct Case {
        std::initializer_list<int> pins;
        int vertices;
        int updates;
    } cases[] = {{{0, 9}, 10, 0}, {{0, 3, 4}, 0, 1}};
    for (const Case& c : cases) {
        CMDoc d;
        // The line is made without points, which leaves it uninitialized and open to derivation on
        // the first query.
        kr::Reference<Polyline2d> line = Polyline2d::create(d.group.get(), 6);
        FakeKCurve* op = kcurveOn(d.group.get(), line.get(), c.pins);
        // This check has to come before getNumVertices(), since that call is the one that triggers
        // the derivation.
        EXPECT_FALSE(line->isInitialized());
        EXPECT_EQ(line->getNumVertices(), c.vertices);
        // In the second case the line counts as initialized although it has no vertices, because
        // the attempt has been made and the operator took the points.
        EXPECT_TRUE(line->isInitialized());
        ASSERT_EQ(static_cast<int>(op->updates.size()), c.updates);
        if (c.updates) {
            const kr::vector<Point2>& sent = op->updates[0];
            ASSERT_EQ(sent.size(), 6);
            // A last pin at 4 asks for five points, indices 0 to 4, so index 4 is already the end
            // of the curve. The sixth point repeats it to reach the minimum of six.
            EXPECT_EQ(sent[4], Point2(4, 0));
            EXPECT_EQ(sent[5], Point2(4, 0));
        } else {
            const std::vector<Point2> v = vertices(*line);
            EXPECT_EQ(v.front(), Point2(0, 0));
            EXPECT_EQ(v.back(), Point2(4, 0));
            // The curve is straight and 4 long, so the chord length at the last of the ten
            // vertices is 4.
            EXPECT_DOUBLE_EQ(line->getGeom().getVertex(9).t, 4.0);
        }
        // The end pins moved onto the tessellation's ends; others stay.
        EXPECT_EQ(op->pins.begin()->second->evalPoint(), krLinear::Point(0, 0, 0));
        EXPECT_EQ(op->pins.rbegin()->second->evalPoint(), krLinear::Point(4, 0, 0));
        // Only the second case has a pin between the ends, and that one must keep its starting
        // place.
        if (op->pins.size() == 3) {
            EXPECT_EQ(op->pins[3]->evalPoint(), krLinear::Point(1, 1, 0));
        }
    }
}

TEST(Polyline2d, ReDerivationLeavesACleanNodeCleanAndRecordsNothing)
{
    CMDoc d;
    epKernel::Transaction* t = d.start();
    kr::Reference<Polyline2d> line = Polyline2d::create(d.group.get(), 6);
    kcurveOn(d.group.get(), line.get(), {0, 9});
    d.end(t);
    t = d.start();
    // A separate edit made before the derivation, so that the undo below has something to revert
    // that is not the creation of the line.
    line->setPierce(true);
    d.end(t);
    // The node is set clean by hand, so a dirty flag seen after the query could come only from the
    // derivation.
    d.group->getInfo(line.get())->setClean();

    // The derivation happens inside this call, with no transaction open.
    ASSERT_EQ(line->getNumVertices(), 10);
    EXPECT_FALSE(d.group->getInfo(line.get())->isDirty());

    // Undoing the older edit reports no shape: the re-derivation touched
    // none of its state.
    ModLog log(line.get());
    // If the derivation had been recorded, this undo would meet it; it has to reach the pierce
    // edit instead.
    ASSERT_TRUE(d.undo());
    EXPECT_FALSE(line->isPierce());
    EXPECT_EQ(log.count(Entity::eShape), 0);
}

TEST(Polyline2d, AReadPolylineIsReDerivedOnceAfterTheReadNotByItsGetters)
{
    TempFolder folder;
    const std::string path = folder.path + "/line.kr";
    // The ids are kept as plain numbers because the first document is gone by the time the file is
    // opened again.
    uint64_t groupId = 0, lineId = 0;
    {
        CMDoc d(true);
        groupId = d.group->getId();
        kr::Reference<Polyline2d> line = Polyline2d::create(pts({{0, 0}, {1, 0}}), d.group.get(), 6);
        lineId = line->getId();
        ASSERT_TRUE(saveAs(d, path));
    }
    Opened o = open(path);
    ASSERT_FALSE(o.doc.isNull());
    epDC::DCGroup* g = loadedGraph(o.doc.get(), groupId);
    ASSERT_NE(g, nullptr);
    auto* line = dynamic_cast<Polyline2d*>(g->getEntity(epKernel::EntityKey(lineId)));
    ASSERT_NE(line, nullptr);
    // Two points were saved, yet the line comes back without vertices: after a read it has to be
    // derived again.
    EXPECT_FALSE(line->isInitialized());
    // The operator is made after the read and was never in the file, so the line is linked to it
    // only now.
    FakeKCurve* op = kcurveOn(g, line, {0, 9});

    // Unlike a new empty line, a line that was read does not derive in its getters, even with an
    // operator in place. That waits for rederiveAfterRead().
    EXPECT_EQ(line->getNumVertices(), 0);
    // The return value is the number of lines derived. A second call finds none waiting and
    // returns 0.
    EXPECT_EQ(Polyline2d::rederiveAfterRead(g), 1);
    EXPECT_EQ(line->getNumVertices(), 10);
    EXPECT_EQ(op->pins[9]->evalPoint(), krLinear::Point(4, 0, 0));
    EXPECT_EQ(Polyline2d::rederiveAfterRead(g), 0);
}

TEST(Polyline2d, WithoutAKCurveOrOutsideAGraphItStaysEmpty)
{
    CMDoc d;
    kr::Reference<Polyline2d> alone = Polyline2d::create(d.group.get(), 6);
    EXPECT_EQ(alone->getNumVertices(), 0);
    // This line has no group at all, so there is no graph in which an operator could be looked
    // for.
    kr::Reference<Polyline2d> loose = Polyline2d::create(nullptr, 0);
    EXPECT_EQ(loose->getNumVertices(), 0);
    EXPECT_FALSE(loose->isInitialized());

    // An operator that has lost its curve gives nothing either.
    kr::Reference<Polyline2d> line = Polyline2d::create(d.group.get(), 6);
    // The link to the operator stays and only its curve is dropped, so the list of curves the line
    // receives is empty.
    kcurveOn(d.group.get(), line.get(), {0, 9})->curve = kr::Reference<NurbsCurve>();
    EXPECT_EQ(line->getNumVertices(), 0);
}

TEST(Polyline2d, VertexDirections)
{
    // Each component of the unit vector along (1, 1), about 0.707. The first case needs it:
    // direction (1, 0) coming in plus (0, 1) going out.
    const float r = static_cast<float>(std::sqrt(0.5));
    struct Case {
        kr::vector<Point2> points;
        int i;
        krLinear::Vector2Flt dir;
    } cases[] = {
        {pts({{0, 0}, {1, 0}, {1, 1}}), 1, {r, r}},            // both sides summed
        {pts({{0, 0}, {0, 2}, {5, 5}}), 0, {0.0f, 1.0f}},      // first: towards the next
        {pts({{0, 0}, {3, 0}, {3, -2}}), 2, {0.0f, -1.0f}},    // last: from the previous
        {pts({{1, 1}, {1, 1}, {1, 1.000001}}), 1, {1.0f, 0.0f}},  // neighbours coincide
        {pts({{2, 2}, {2, 2}}), 0, {1.0f, 0.0f}},
        {pts({{0, 0}, {0, 0}, {0, 3}}), 1, {0.0f, 1.0f}},      // one distinct neighbour
    };
    for (const Case& c : cases) {
        // Directions need only the vertices, so the lines are made without a group. A neighbour
        // 0.000001 away still counts as coincident, and with no distinct neighbour the result
        // falls back to (1, 0).
        kr::Reference<Polyline2d> line = Polyline2d::create(c.points, nullptr, 0);
        Point2 at;
        krLinear::Vector2Flt dir;
        line->getVertexDirection(c.i, at, dir);
        EXPECT_EQ(at, c.points[c.i]);
        EXPECT_NEAR(dir[0], c.dir[0], 1e-6) << c.i;
        EXPECT_NEAR(dir[1], c.dir[1], 1e-6) << c.i;
    }
}

TEST(Polyline2d, ClosestVertexTiesGoToTheLowerIndex)
{
    // Vertices 1 and 3 are the same point, and (1, 0) lies midway between vertices 0 and 1, so two
    // of the queries are true ties.
    kr::Reference<Polyline2d> line = Polyline2d::create(pts({{0, 0}, {2, 0}, {4, 0}, {2, 0}}), nullptr, 0);
    EXPECT_EQ(line->closestVertex(Point2(1, 0)), 0);
    EXPECT_EQ(line->closestVertex(Point2(2, 1)), 1);
    EXPECT_EQ(line->closestVertex(Point2(9, 0)), 2);
}

TEST(Polyline2d, TheWindowedSearchStopsOnceItLeavesTheRadius)
{
    // Vertex 4 is nearest to p, but the walk from 0 leaves the radius on
    // the segment up to (2, 3) and never reaches it.
    kr::Reference<Polyline2d> line =
        Polyline2d::create(pts({{0, 0}, {1, 0}, {2, 0}, {2, 3}, {1.5, 0.25}}), nullptr, 0);
    // p is 0.05 from vertex 4 and about 0.54 from vertices 1 and 2. The segment between those two
    // passes it at 0.2, inside the radius of 0.45, while the next one runs along x = 2, 0.5 away
    // and so outside.
    const Point2 p(1.5, 0.2);
    // Without a start index the search covers the whole line and finds vertex 4.
    EXPECT_EQ(line->closestVertex(p), 4);
    struct Case {
        int start;
        bool forward;
        double radius;
        int expected;
    } cases[] = {
        {0, true, 0.45, 1},   // ends equally near: the one nearer the start
        {2, false, 0.45, 2},  // the same tie walking back
        {0, true, 10.0, 4},   // never leaves a wide radius
        {4, true, 0.45, 4},   // no segment ahead
        {1, false, 0.1, 1},   // nothing nearer than the start
    };
    for (const Case& c : cases)
        EXPECT_EQ(line->closestVertex(p, c.start, c.forward, c.radius), c.expected)
            << c.start << (c.forward ? " forward " : " backward ") << c.radius;
}

TEST(Polyline2d, QuasilizeKeepsCountAndEndsAtEqualSteps)
{
    CMDoc d;
    // The line is 4 long with four vertices, so three equal steps of 4/3 put the inner ones at 4/3
    // and 8/3. They start at 0.5 and 3.5, far from that.
    kr::Reference<Polyline2d> line = Polyline2d::create(pts({{0, 0}, {0.5, 0}, {3.5, 0}, {4, 0}}), d.group.get(), 6);
    epKernel::Transaction* t = d.start();
    line->quasilize();
    d.end(t);
    const std::vector<Point2> v = vertices(*line);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], Point2(0, 0));
    EXPECT_EQ(v[3], Point2(4, 0));
    EXPECT_NEAR(v[1][0], 4.0 / 3.0, 1e-9);
    EXPECT_NEAR(v[2][0], 8.0 / 3.0, 1e-9);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(vertices(*line)[1], Point2(0.5, 0));
}

// Made again from its curve on purpose, a polyline that holds other points
// takes the points reading makes: those of its curve, as many as its pins
// span, its last pin on the curve's end.
TEST(Polyline2d, EveryPolylineOfAGroupIsMadeAgainFromItsCurveAsReadingMakesIt)
{
    CMDoc d;
    epKernel::Transaction* t = d.start();
    // The inner and last points lie off the x axis, so y = 0 at all vertices later shows that none
    // of them survived.
    kr::Reference<Polyline2d> line = Polyline2d::create(pts({{0, 0}, {1, 2}, {3, 1}}), d.group.get(), 6);
    FakeKCurve* op = kcurveOn(d.group.get(), line.get(), {0, 9});
    d.end(t);
    // A line that holds points is not derived by a query, even with an operator linked;
    // rederiveAll() replaces its points regardless.
    ASSERT_EQ(line->getNumVertices(), 3);
    EXPECT_EQ(Polyline2d::rederiveAll(d.group.get()), 1);
    const std::vector<Point2> v = vertices(*line);
    ASSERT_EQ(v.size(), 10u);
    EXPECT_EQ(v.front(), Point2(0, 0));
    EXPECT_EQ(v.back(), Point2(4, 0));
    for (const Point2& p : v)
        EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(op->pins[9]->evalPoint(), krLinear::Point(4, 0, 0));
    // A null group is accepted and counts no lines.
    EXPECT_EQ(Polyline2d::rederiveAll(nullptr), 0);
}
