// Crossings between curves: shared records sorted along each curve, disks
// where curves meet, self-crossings and closed seams, the tolerances, what a
// reshape, a deletion or a new canvas size undoes, the crossing partner at a
// disk and the dump. Expected points and parameters follow from the lines'
// own equations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "AddIns/CommonModel/Model/CMAddIn.h"
#include "AddIns/DesignCapture/Graph/DCAddIn.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

using namespace epCommonModel;

namespace {

// The static local runs the start-up once per process, however many drawings are made. The kernel
// add-in has to be started before the graph and curve types are registered.
void startCurveModel()
{
    static bool started = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:FillsTestKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epDC::registerGraphTypes(kernel);
        registerCurveModelTypes(commonModelAddInObject());
        return true;
    }();
    (void)started;
}

struct XY {
    double x, y;
};

// A degree-1 spline through the points, one unit of parameter a stretch.
krNUX::nuxCompactSpline polyline(const std::vector<XY>& points, bool closed = false)
{
    // Needs at least two points. A closed polyline must repeat its first point at the end, because
    // the closed flag adds no stretch of its own.
    const int spans = static_cast<int>(points.size()) - 1;
    krNUX::nuxCompactSpline s(spans, 1, closed ? 1 : 0, 3, false);
    // The first and last knots are doubled, so three points give the knots 0, 0, 1, 2, 2 and
    // parameter i falls exactly on point i.
    s.knot(-1) = 0;
    for (int i = 0; i <= spans; ++i)
        s.knot(i) = i;
    s.knot(spans + 1) = spans;
    for (int i = 0; i <= spans; ++i) {
        s.CV(i)[0] = points[i].x;
        s.CV(i)[1] = points[i].y;
        s.CV(i)[2] = 0;
    }
    // Called once the knots and control points have been written in place, so that the spline
    // takes note of them.
    s.modified();
    return s;
}

struct Drawing {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epKernel::Group> group;
    kr::Reference<epKernel::OccurrenceRoot> root;
    // Kept in the order of adding. The deletion test relies on this when it takes index 1 for its
    // second line.
    std::vector<kr::Reference<NurbsCurve>> curves;

    Drawing()
    {
        // Has to come first, since the document, group and curves below are of types that it
        // registers.
        startCurveModel();
        doc = epKernel::Document::create(0);
        group = epKernel::Group::create(doc.get(), 0);
        root = epKernel::Application::instance().createOccurrenceRoot(group.get());
    }
    // The body runs before the members are released, so the global active root is cleared while
    // this drawing's root still exists.
    ~Drawing() { epKernel::resetActiveOccurrenceRoot(nullptr); }

    // Creates the curve in the group but does not tell a manager about it. Tests call addCurve
    // themselves, which lets them choose the order.
    CurveOcc add(const krNUX::nuxCompactSpline& s)
    {
        curves.push_back(NurbsCurve::create(s, group.get(), 0));
        return CurveOcc(root.get(), curves.back().get());
    }
    // The parameter runs from 0 at a to 1 at b, so an expected parameter is simply the fraction of
    // the length.
    CurveOcc line(XY a, XY b) { return add(polyline({a, b})); }
};

// Counts the signals of a manager, per curve entity.
struct SignalLog : krRTB::SignalClient {
    // The pointers are stored for comparison only and may outlive their curves, so they must not
    // be dereferenced.
    std::vector<const NurbsCurve*> modified;
    std::vector<const NurbsCurve*> deleted;
    // Records only what is signalled after construction. Tests create the log once the first
    // crossings are computed, to keep those signals out of it.
    explicit SignalLog(CurveIntersectionManager& m)
    {
        m.curveModifiedSignal.connect(this, &SignalLog::onModified);
        m.curveDeletedSignal.connect(this, &SignalLog::onDeleted);
    }
    void onModified(const CurveOcc& c) { modified.push_back(c.getEntity()); }
    void onDeleted(const CurveOcc& c) { deleted.push_back(c.getEntity()); }
};

std::vector<double> baseParams(CurveIntersections* r)
{
    std::vector<double> out;
    // A null record gives an empty list, so callers need no check of their own.
    for (int i = 0; r && i < r->getNumPoints(); ++i)
        out.push_back(r->getBaseParam(i));
    return out;
}

}  // namespace

TEST(CurveIntersections, TwoCurvesShareOneCrossingSortedAlongEach)
{
    Drawing d;
    CurveIntersectionManager m;
    // y = 1 for x in [0, 10], then the verticals x = 7 and x = 3 over y in [-1, 9].
    const CurveOcc a = d.line({0, 1}, {10, 1});
    const CurveOcc right = d.line({7, -1}, {7, 9});
    const CurveOcc left = d.line({3, -1}, {3, 9});
    // The vertical at x 7 goes in before the one at x 3, so a record kept in order of arrival
    // would fail the checks on order below.
    for (const CurveOcc& c : {a, right, left})
        m.addCurve(c);
    CurveIntersections* ra = m.getIntersections(a);
    ASSERT_NE(ra, nullptr);
    ASSERT_EQ(ra->getNumPoints(), 2);
    // Along a whatever the order the partners came in.
    EXPECT_NEAR(ra->getBaseParam(0), 0.3, 1e-6);
    EXPECT_NEAR(ra->getBaseParam(1), 0.7, 1e-6);
    EXPECT_TRUE(sameCurve(ra->getIntersectingCurve(0), left));
    // The vertical starts at y -1 and is 10 long, so y 1 lies at (1 + 1) / 10 = 0.2 on it.
    EXPECT_NEAR(ra->getOtherParam(0), 0.2, 1e-6);
    EXPECT_FALSE(ra->isDirty());

    CurveIntersections* rl = m.getIntersections(left);
    ASSERT_EQ(rl->getNumPoints(), 1);
    // Both curves hold the same crossing object. Each record reads it from its own side, so base
    // and other parameter change places.
    EXPECT_EQ(rl->getIntersection(0), ra->getIntersection(0));
    EXPECT_NEAR(rl->getBaseParam(0), 0.2, 1e-6);
    EXPECT_TRUE(sameCurve(rl->getIntersectingCurve(0), a));
    const krLinear::Point p = ra->getIntersection(0)->getPoint0();
    EXPECT_NEAR(p[0], 3, 1e-6);
    EXPECT_NEAR(p[1], 1, 1e-6);

    ASSERT_EQ(m.getDisks().size(), 2);
    CurveIntersection* disk = m.getDisks()[0].get();
    ASSERT_EQ(disk->getUses().size(), 2);
    // Disk and record must agree: a use found at a disk has to be listed in the record of its
    // curve as well.
    for (const kr::Reference<CurveIntersectionUse>& use : disk->getUses()) {
        CurveIntersections* r = m.getIntersections(use->getCurveOcc());
        bool listed = false;
        for (const kr::Reference<CurveIntersectionUse>& u : r->getIntersectionUses())
            listed = listed || u == use;
        EXPECT_TRUE(listed);
        // Entry and exit lie 0.1 away in space, which on a line of length 10 is 0.01 in parameter.
        EXPECT_NEAR(use->getExitParam() - use->getParam(), 0.01, 1e-12);
        EXPECT_NEAR(use->getParam() - use->getEntryParam(), 0.01, 1e-12);
    }
    // The uses along a are sorted by parameter.
    ASSERT_EQ(ra->getIntersectionUses().size(), 2);
    EXPECT_LT(ra->getIntersectionUses()[0]->getParam(), ra->getIntersectionUses()[1]->getParam());
}

TEST(CurveIntersections, CurvesMeetingWithinTheDiskShareIt)
{
    struct Case {
        const char* name;
        double shift;  // of the diagonal, along x
    };
    for (const Case& c : {Case{"one point", 0.0}, Case{"within 0.1", 0.05}}) {
        SCOPED_TRACE(c.name);
        Drawing d;
        CurveIntersectionManager m;
        const CurveOcc h = d.line({0, 5}, {10, 5});
        const CurveOcc v = d.line({5, 0}, {5, 10});
        // With a shift of 0.05 the diagonal meets h at (5.05, 5) and v at (5, 4.95), while h and v
        // meet at (5, 5). All three points are within 0.1 of each other.
        const CurveOcc diag = d.line({c.shift, 0}, {10 + c.shift, 10});
        for (const CurveOcc& curve : {h, v, diag})
            m.addCurve(curve);
        for (const CurveOcc& curve : {h, v, diag})
            EXPECT_EQ(m.getIntersections(curve)->getNumPoints(), 2);
        // Three pairs cross, yet they share one disk with one use per curve. Without merging there
        // would be six uses.
        ASSERT_EQ(m.getDisks().size(), 1);
        const kr::vector<kr::Reference<CurveIntersectionUse>>& uses = m.getDisks()[0]->getUses();
        ASSERT_EQ(uses.size(), 3);
        for (const CurveOcc& curve : {h, v, diag}) {
            int count = 0;
            for (const kr::Reference<CurveIntersectionUse>& u : uses)
                count += sameCurve(u->getCurveOcc(), curve);
            EXPECT_EQ(count, 1);
        }
    }
}

TEST(CurveIntersections, APointJoinsTheFirstDiskWithinTheToleranceOnEveryAxis)
{
    Drawing d;
    CurveIntersectionManager m;
    // The two lines are parallel and 1 apart, so the manager finds no crossings itself and the
    // disks come only from the points added by hand.
    const CurveOcc a = d.line({-10, 0}, {10, 0});
    const CurveOcc b = d.line({-10, 1}, {10, 1});
    m.addCurve(a);
    m.addCurve(b);
    struct Case {
        double x, y;
        int disk;  // index in creation order of the disk the point joins
    };
    // Disks in order of creation: at 0.12, 0.2201, -0.05, (0.04, 0.1),
    // (1000.03, -7.0) and (1000.1301, -7.0); each also reached from across
    // the cells about it, the first of two in reach winning.
    const std::vector<Case> cases = {
        {0.12, 0.0, 0},      {0.2, 0.05, 0},       {0.2201, 0.0, 1},  {0.17, 0.0, 0},
        {0.30, -0.02, 1},    {-0.05, 0.0, 2},      {0.04, 0.099, 0},  {0.04, 0.1, 3},
        {1000.03, -7.0, 4},  {999.9301, -7.0999, 4}, {1000.1301, -7.0, 5}, {-0.1499, 0.0, 2},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Parameters far apart, so every call makes new uses.
        m.addCurveIntersection(krLinear::Point(cases[i].x, cases[i].y, 0), a, 0.05 * double(i), b, 0.05 * double(i));
        const kr::vector<kr::Reference<CurveIntersectionUse>>& uses = m.getIntersections(a)->getIntersectionUses();
        const CurveIntersection* joined = nullptr;
        // The parameter serves as a key to the use just made: steps of 0.05 keep the cases
        // distinct.
        for (const kr::Reference<CurveIntersectionUse>& u : uses)
            if (std::fabs(u->getParam() - 0.05 * double(i)) < 1e-12)
                joined = u->getIntersection();
        ASSERT_NE(joined, nullptr);
        const kr::vector<kr::Reference<CurveIntersection>>& disks = m.getDisks();
        // Checked before the index is used, because a case that expects a new disk names one that
        // would not exist if the point had joined an old one.
        ASSERT_LT(cases[i].disk, disks.size());
        EXPECT_EQ(joined, disks[cases[i].disk].get());
    }
    EXPECT_EQ(m.getDisks().size(), 6);
}

TEST(CurveIntersections, CrossingsFollowCurvesThatMoveComeAndGo)
{
    // A row of short strokes: each look-up visits only the near ones, and
    // what moves, comes or goes is found where it is now.
    Drawing d;
    CurveIntersectionManager m;
    std::vector<CurveOcc> row;
    // Stroke i covers x from 10i to 10i + 4 on y 0, which leaves gaps of 6 between neighbours.
    for (int i = 0; i < 60; ++i) {
        row.push_back(d.line({10.0 * i, 0}, {10.0 * i + 4, 0}));
        m.addCurve(row.back());
    }
    const CurveOcc post = d.line({2, -1}, {2, 1});
    m.addCurve(post);
    // Asks the manager afresh on every call, since the records are brought up to date when they
    // are asked for.
    auto partners = [&](const CurveOcc& c) {
        std::vector<const NurbsCurve*> out;
        CurveIntersections* r = m.getIntersections(c);
        for (int i = 0; r && i < r->getNumPoints(); ++i)
            out.push_back(r->getIntersectingCurve(i).getEntity());
        return out;
    };
    EXPECT_EQ(partners(post), std::vector<const NurbsCurve*>{row[0].getEntity()});
    // Moved to the far end of the row.
    post.getEntity()->replaceSpline(polyline({{592, -1}, {592, 1}}));
    // Stroke 59 covers x 590 to 594, so the post at 592 meets it and no other.
    EXPECT_EQ(partners(post), std::vector<const NurbsCurve*>{row[59].getEntity()});
    // The curve left behind must lose the crossing too, although it was not touched itself.
    EXPECT_TRUE(partners(row[0]).empty());
    // Stopping 0.05 short of the row, still within the gap tolerance.
    post.getEntity()->replaceSpline(polyline({{303, 0.05}, {303, 3}}));
    // Stroke 30 covers x 300 to 304, and the post at 303 now starts 0.05 above it.
    EXPECT_EQ(partners(post), std::vector<const NurbsCurve*>{row[30].getEntity()});
    // A long stroke added late, zigzagging through the whole row.
    std::vector<XY> zigzag;
    // Stretch k runs from x 10k - 3 to 10k + 7 and changes sides of y 0 halfway, at 10k + 2, the
    // middle of stroke k. Its 60 stretches therefore cross each stroke once.
    for (int k = 0; k <= 60; ++k)
        zigzag.push_back({10.0 * k - 3, k % 2 ? -1.0 : 1.0});
    const CurveOcc rail = d.add(polyline(zigzag));
    m.addCurve(rail);
    // The post adds no further crossing: at x 303 the rail is at y -0.2, a quarter below the
    // post's lower end and so out of tolerance.
    EXPECT_EQ(partners(rail).size(), 60u);
    // Gone and back.
    EXPECT_TRUE(m.removeCurve(row[30]));
    // The rail is still there, so an empty list also confirms that the post does not meet it.
    EXPECT_TRUE(partners(post).empty());
    m.addCurve(row[30]);
    EXPECT_EQ(partners(post), std::vector<const NurbsCurve*>{row[30].getEntity()});
    EXPECT_EQ(partners(rail).size(), 60u);
}

TEST(CurveIntersections, OnlyGapsBelowTheDiskToleranceCross)
{
    struct Case {
        double gap;
        int crossings;
    };
    // Gaps between 0.01 and 0.1 leave the curves' boxes apart, and are
    // closed all the same.
    for (const Case& c : {Case{0.0, 1}, Case{0.005, 1}, Case{0.02, 1}, Case{0.05, 1}, Case{0.09, 1}, Case{0.15, 0}}) {
        SCOPED_TRACE(c.gap);
        Drawing d;
        CurveIntersectionManager m;
        const CurveOcc a = d.line({0, 0}, {10, 0});
        const CurveOcc b = d.line({5, c.gap}, {5, 10});
        m.addCurve(a);
        m.addCurve(b);
        CurveIntersections* r = m.getIntersections(a);
        ASSERT_EQ(r->getNumPoints(), c.crossings);
        EXPECT_EQ(m.getDisks().size(), c.crossings);
        if (c.crossings == 1) {
            // b's end: its use stays inside b's domain.
            const kr::Reference<CurveIntersectionUse> use = m.getIntersections(b)->getIntersectionUses()[0];
            EXPECT_NEAR(use->getParam(), 0.0, 1e-6);
            // Stepping back from parameter 0 would leave the domain, so the entry is clamped to
            // the start of the curve.
            EXPECT_EQ(use->getEntryParam(), 0.0);
        }
    }
}

TEST(CurveIntersections, CurvedStrokesWithinEachOthersControlPointsCrossOnlyBelowTheTolerance)
{
    // A line just above an arch's top, and a shallow arch nested above a
    // steep one touching its top, both inside the lower arch's control
    // points: the gap alone decides, at any angle and either way round.
    auto cubic = [](const std::vector<XY>& p, double angle) {
        krNUX::nuxCompactSpline s(1, 3, 0, 3, false);
        // Four knots at 0 and four at 1 make the single span a Bézier curve, which starts and ends
        // on its outer control points and takes in the middle ones only as handles.
        for (int k = -3; k <= 4; ++k)
            s.knot(k) = k <= 0 ? 0.0 : 1.0;
        // Rotating both curves by the same angle leaves the gap between them unchanged but alters
        // their axis-aligned boxes, so a result that depended on the boxes would differ between
        // angles.
        const double c = std::cos(angle), n = std::sin(angle);
        for (int i = 0; i < 4; ++i) {
            s.CV(i)[0] = c * p[i].x - n * p[i].y;
            s.CV(i)[1] = n * p[i].x + c * p[i].y;
            s.CV(i)[2] = 0;
        }
        s.modified();
        return s;
    };
    struct Case {
        double gap;
        int crossings;
    };
    // The arch (0,0) (3,4) (7,4) (10,0) tops out at y 3, level there.
    for (const bool nested : {false, true}) {
        for (const double angle : {0.0, 0.5, 2.0}) {
            for (const Case& c : {Case{0.02, 1}, Case{0.09, 1}, Case{0.15, 0}, Case{0.6, 0}}) {
                SCOPED_TRACE(std::to_string(nested) + " " + std::to_string(angle) + " " + std::to_string(c.gap));
                Drawing d;
                CurveIntersectionManager m;
                const CurveOcc arch = d.add(cubic({{0, 0}, {3, 4}, {7, 4}, {10, 0}}, angle));
                // The lower arch's handles are at y 4 and its top at (4 + 4) * 3 / 8 = 3. Even the
                // widest gap puts the other curve's top at 3.6, below the handles, so overlapping
                // control points alone must not count as a crossing.
                const double y = 3 + c.gap;
                // The flatter upper arch tops out at y too.
                const CurveOcc other =
                    nested ? d.add(cubic({{8, y - 0.5}, {6, y + 1.0 / 6}, {4, y + 1.0 / 6}, {2, y - 0.5}}, angle))
                           : d.add(cubic({{8, y}, {6, y}, {4, y}, {2, y}}, angle));
                m.addCurve(arch);
                m.addCurve(other);
                // The other curve is drawn from right to left, against the arch, and the count is
                // checked from both records.
                EXPECT_EQ(m.getIntersections(arch)->getNumPoints(), c.crossings);
                EXPECT_EQ(m.getIntersections(other)->getNumPoints(), c.crossings);
            }
        }
    }
}

TEST(CurveIntersections, ASelfCrossingIsRecordedBothWays)
{
    Drawing d;
    CurveIntersectionManager m;
    // (0,0)-(4,4) meets (4,0)-(0,4) at (2, 2): parameters 0.5 and 2.5.
    const CurveOcc z = d.add(polyline({{0, 0}, {4, 4}, {4, 0}, {0, 4}}));
    m.addCurve(z);
    CurveIntersections* r = m.getIntersections(z);
    // A single place gives two entries, one for each parameter as the base, so that a walk along
    // the curve meets the crossing on both passes.
    ASSERT_EQ(r->getNumPoints(), 2);
    EXPECT_NEAR(r->getBaseParam(0), 0.5, 1e-6);
    EXPECT_NEAR(r->getOtherParam(0), 2.5, 1e-6);
    EXPECT_NEAR(r->getBaseParam(1), 2.5, 1e-6);
    EXPECT_NEAR(r->getOtherParam(1), 0.5, 1e-6);
    EXPECT_TRUE(sameCurve(r->getIntersectingCurve(0), z));
    EXPECT_TRUE(r->hasExistingCurveIntersections(z));
    // Both entries share one disk, since they are the same point in space.
    ASSERT_EQ(m.getDisks().size(), 1);
    EXPECT_NEAR(m.getDisks()[0]->getPoint()[0], 2, 1e-6);
    for (const kr::Reference<CurveIntersectionUse>& u : m.getDisks()[0]->getUses())
        EXPECT_TRUE(sameCurve(u->getCurveOcc(), z));
}

TEST(CurveIntersections, AClosedCurveCrossesItselfAtItsSeam)
{
    Drawing d;
    CurveIntersectionManager m;
    const CurveOcc square = d.add(polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, true));
    // A precondition: if the closed form were lost on the way into the entity, the seam checks
    // below would not be testing a closed curve.
    ASSERT_GT(square.getEntity()->getSpline().form, 0);
    m.addCurve(square);
    CurveIntersections* r = m.getIntersections(square);
    // Parameter 0 and parameter 4 are the same corner, recorded from both sides. The other three
    // corners join neighbouring stretches and do not count as crossings.
    ASSERT_EQ(r->getNumPoints(), 2);
    EXPECT_NEAR(r->getBaseParam(0), 0.0, 1e-6);
    EXPECT_NEAR(r->getOtherParam(0), 4.0, 1e-6);
    ASSERT_EQ(m.getDisks().size(), 1);
    EXPECT_NEAR(m.getDisks()[0]->getPoint()[0], 0, 1e-6);
    EXPECT_NEAR(m.getDisks()[0]->getPoint()[1], 0, 1e-6);
    // Computing the seam leaves the stored curve closed.
    EXPECT_GT(square.getEntity()->getSpline().form, 0);
}

TEST(CurveIntersections, ACleanRecordComputesNothingAndANewCurveOnlyItsPairs)
{
    Drawing d;
    CurveIntersectionManager m;
    const CurveOcc a = d.line({0, 1}, {10, 1});
    const CurveOcc b = d.line({3, -1}, {3, 9});
    m.addCurve(a);
    m.addCurve(b);
    m.getIntersections(a);
    // Connected after the first look-up, which computes the pair a and b. From here on any
    // modified signal would mean new work.
    SignalLog log(m);
    m.getIntersections(a);
    // Asking for a has already brought b's record up to date, so this look-up has nothing to
    // compute either.
    m.getIntersections(b);
    EXPECT_TRUE(log.modified.empty());
    const CurveOcc c = d.line({6, -1}, {6, 9});
    m.addCurve(c);
    EXPECT_TRUE(m.getIntersections(a)->isDirty() == false);
    // The known pair is not computed again.
    EXPECT_EQ(baseParams(m.getIntersections(a)).size(), 2);
    // The new curve is parallel to b, so b's record gains nothing.
    EXPECT_EQ(m.getIntersections(b)->getNumPoints(), 1);
    EXPECT_EQ(m.getDisks().size(), 2);
}

TEST(CurveIntersections, AReshapeClearsItsCrossingsFromPartnersAndDissolvesDisks)
{
    Drawing d;
    CurveIntersectionManager m;
    const CurveOcc a = d.line({0, 1}, {10, 1});
    const CurveOcc b = d.line({3, -1}, {3, 9});
    const CurveOcc c = d.line({7, -1}, {7, 9});
    for (const CurveOcc& curve : {a, b, c})
        m.addCurve(curve);
    m.getIntersections(a);
    ASSERT_EQ(m.getDisks().size(), 2);
    SignalLog log(m);
    // Moves b to y 20 and above, where it meets neither of the others.
    b.getEntity()->replaceSpline(polyline({{3, 20}, {3, 30}}));
    // a keeps its crossing with c and is marked for another look.
    EXPECT_TRUE(m.getIntersections(b)->isEmpty());
    EXPECT_TRUE(m.getIntersections(b)->getIntersectionUses().empty());
    // The disk at (3, 1) has lost its uses and is gone. The one at (7, 1) keeps the uses of a and
    // c.
    ASSERT_EQ(m.getDisks().size(), 1);
    EXPECT_EQ(m.getDisks()[0]->getUses().size(), 2);
    EXPECT_FALSE(log.modified.empty());
    CurveIntersections* ra = m.getIntersections(a);
    ASSERT_EQ(ra->getNumPoints(), 1);
    EXPECT_TRUE(sameCurve(ra->getIntersectingCurve(0), c));
    // Back across a: found again once b is asked for (a has nothing
    // with b that would mark it).
    b.getEntity()->replaceSpline(polyline({{4, -1}, {4, 9}}));
    // The order of these look-ups is the point: a is clean at first, and asking for b then adds
    // the crossing to both records.
    EXPECT_FALSE(m.getIntersections(a)->isDirty());
    EXPECT_EQ(m.getIntersections(b)->getNumPoints(), 1);
    EXPECT_EQ(baseParams(m.getIntersections(a)).size(), 2);
    // The crossing with b is now at x 4, so it sorts in at 0.4 ahead of the one with c at 0.7.
    EXPECT_NEAR(m.getIntersections(a)->getBaseParam(0), 0.4, 1e-6);
}

TEST(CurveIntersections, ADeletedCurveLeavesAndIsReportedOnce)
{
    Drawing d;
    CurveIntersectionManager m;
    const CurveOcc a = d.line({0, 1}, {10, 1});
    const CurveOcc b = d.line({3, -1}, {3, 9});
    m.addCurve(a);
    m.addCurve(b);
    m.getIntersections(a);
    SignalLog log(m);
    // Taken before the removal and afterwards only compared as an address.
    const NurbsCurve* gone = b.getEntity();
    // The record's own handler removes it from the map that held it.
    d.group->removeEntity(d.curves[1].get());
    // Drops the drawing's own reference too. Since b was added last, the final element is the same
    // curve as index 1 above.
    d.curves.pop_back();
    ASSERT_EQ(log.deleted.size(), 1);
    EXPECT_EQ(log.deleted[0], gone);
    EXPECT_EQ(m.getCurves().size(), 1);
    // The surviving partner must hold no entry that still refers to the deleted curve, and the
    // disk they shared goes with it.
    EXPECT_TRUE(m.getIntersections(a)->isEmpty());
    EXPECT_TRUE(m.getDisks().empty());
}

TEST(CurveIntersections, TheCanvasSizeBoundsTheSearchAndReshapesEverything)
{
    Drawing d;
    CurveIntersectionManager m;
    // Both lines lie at coordinates of about 100, well outside a canvas of 50 by 50 but fine while
    // the space is unbounded.
    const CurveOcc a = d.line({100, 101}, {110, 101});
    const CurveOcc b = d.line({103, 99}, {103, 109});
    m.addCurve(a);
    m.addCurve(b);
    EXPECT_TRUE(m.getSpaceBoundingBox().isUnbounded());
    EXPECT_EQ(m.getIntersections(a)->getNumPoints(), 1);
    SignalLog log(m);
    m.setSize(50, 50);
    // Every curve reshaped: crossings gone, one report each at least.
    EXPECT_TRUE(m.getDisks().empty());
    EXPECT_GE(log.modified.size(), 2);
    // The curves still cross at (103, 101), but that lies outside the bounded space and is not
    // searched.
    EXPECT_EQ(m.getIntersections(a)->getNumPoints(), 0);
    log.modified.clear();
    // Setting the size it already has must not reshape anything, or each repeated call would throw
    // away all crossings.
    m.setSize(50, 50);
    EXPECT_TRUE(log.modified.empty());
    // A width of zero removes the bound even though the height is positive, and the crossing is
    // found again.
    m.setSize(0, 50);
    EXPECT_TRUE(m.getSpaceBoundingBox().isUnbounded());
    EXPECT_EQ(m.getIntersections(a)->getNumPoints(), 1);
}

TEST(CurveIntersections, TheCrossingPartnerPrefersATransversalUse)
{
    Drawing d;
    CurveIntersectionManager m;
    const CurveOcc h = d.line({0, 0}, {10, 0});
    // The two near lines run parallel to h at 0.02 on either side, which makes them tangent
    // partners at a shared disk.
    const CurveOcc t1 = d.line({0, 0.02}, {10, 0.02});
    const CurveOcc t2 = d.line({0, -0.02}, {10, -0.02});
    const CurveOcc v = d.line({5, -5}, {5, 5});
    for (const CurveOcc& curve : {h, t1, t2, v})
        m.addCurve(curve);
    // Folds the result and the out-parameter into one pointer, so a null means that no partner was
    // reported.
    auto partner = [](const kr::Reference<CurveIntersectionUse>& use) {
        CurveIntersectionUse* out = nullptr;
        const bool found = use->getCrossingUse(out);
        return found ? out : nullptr;
    };
    // Tangent partners only: the last one.
    m.addCurveIntersection(krLinear::Point(5, 0, 0), h, 0.5, t1, 0.5);
    m.addCurveIntersection(krLinear::Point(5, 0, 0), h, 0.5, t2, 0.5);
    // The second call reuses h's use at 0.5, so the disk holds h, t1 and t2 in that order and not
    // four uses.
    ASSERT_EQ(m.getDisks().size(), 1);
    // Bound by reference on purpose: the use added for v further down shows up in this same list.
    kr::vector<kr::Reference<CurveIntersectionUse>>& uses = m.getDisks()[0]->getUses();
    ASSERT_EQ(uses.size(), 3);
    EXPECT_EQ(partner(uses[0]), uses[2].get());
    // A transversal one wins though it comes last.
    m.addCurveIntersection(krLinear::Point(5, 0, 0), h, 0.5, v, 0.5);
    ASSERT_EQ(uses.size(), 4);
    EXPECT_EQ(partner(uses[0]), uses[3].get());
    // Seen from v all the others are transversal, and the first of them is chosen, whereas among
    // tangent ones the last is.
    EXPECT_EQ(partner(uses[3]), uses[0].get());

    // A disk with one use answers that use.
    m.addCurveIntersection(krLinear::Point(9, 9, 0), h, 0.9, h, 0.9);
    ASSERT_EQ(m.getDisks().size(), 2);
    ASSERT_EQ(m.getDisks()[1]->getUses().size(), 1);
    EXPECT_EQ(partner(m.getDisks()[1]->getUses()[0]), m.getDisks()[1]->getUses()[0].get());
}

TEST(CurveIntersections, TheDumpListsCurvesAndDisks)
{
    Drawing d;
    CurveIntersectionManager m;
    const CurveOcc a = d.line({0, 1}, {10, 1});
    const CurveOcc b = d.line({3, -1}, {3, 9});
    m.addCurve(a);
    m.addCurve(b);
    // Crossings are computed on request, so without this look-up there would be no disk to print.
    m.getIntersections(a);
    testing::internal::CaptureStdout();
    m.DebugDump();
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[2048];
    // The ids are assigned at run time and so are printed into the expected text. The wide type
    // matches the format's %llu.
    const unsigned long long ia = a.getEntity()->getId(), ib = b.getEntity()->getId();
    std::snprintf(expected, sizeof expected,
                  "\nCurveIntersectionManager::DebugDump\n"
                  "=====================================\n"
                  "Curve %llu has 1 CrvCrv Intersections\n"
                  "Curve %llu has 1 CrvCrv Intersections\n"
                  "IntersectionMgr knows of 1 intersection Disks:\n"
                  " CurveIntersection \n"
                  " Nominal point: 3.00 1.00 0.00\n"
                  " Has 2 Uses:\n"
                  "  Curve ID %llu at param 0.3000 [3.0000, 1.0000]\n"
                  "    Entry 0.2900 [2.9000, 1.0000]\n"
                  "    Exit 0.3100 [3.1000, 1.0000]\n"
                  "  Curve ID %llu at param 0.2000 [3.0000, 1.0000]\n"
                  "    Entry 0.1900 [3.0000, 0.9000]\n"
                  "    Exit 0.2100 [3.0000, 1.1000]\n"
                  "\n",
                  ia, ib, ia, ib);
    // Compares the entire text, spaces and line ends included. The entry of the second curve, for
    // example, is at 0.2 - 0.01 = 0.19, which on a line from y -1 of length 10 is y 0.9.
    EXPECT_EQ(out, expected);
}
