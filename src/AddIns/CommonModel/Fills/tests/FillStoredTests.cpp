// The stored fill classes: segment names with their members, relations and
// schemas; contours with their name lists, directions and the inputs of
// their curve-to-contour operator; the cursor over a contour; regions with
// their boundaries, validity and kill mark.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Fills/Contour.h"
#include "AddIns/CommonModel/Fills/RegionOperators.h"
#include "AddIns/CommonModel/Fills/SegmentName.h"
#include "Kernel/Transactions/Transactions.h"

#include "FillGraph.h"

using namespace epCommonModel;
using namespace fillstest;

namespace {

// Looks through the bulletins of every group in the transaction. The tests call it while the
// transaction is still open, between the setter and end.
bool recorded(epKernel::Transaction* t, const epKernel::TransactedObject* object)
{
    for (const auto& g : t->getGroupBulletins())
        if (g->getBulletin(object))
            return true;
    return false;
}

// Counts the value signals of one entity from construction on. The entity is held by plain pointer
// and used again in the destructor, so it must outlive the log; declaring the log after the
// reference ensures that.
struct ValueLog {
    int values = 0;
    epKernel::Entity* entity;
    krRTB::Connection* connection;
    explicit ValueLog(epKernel::Entity* e) : entity(e)
    {
        connection = e->getSignal().connect(this, &ValueLog::onModified);
    }
    ~ValueLog() { entity->getSignal().disconnect(connection); }
    // The comparison adds 1 for a value change and 0 for any other kind of modification.
    void onModified(epKernel::EntityModification& m) { values += m.getType() == epKernel::Entity::eValue; }
};

// Counts edges, not distinct curves, so a setter that added a second edge instead of replacing the
// first would show up as 2.
int predecessorsUnder(epDC::DCGroup* group, const epKernel::Entity* e, const krString::ConstantCString& role)
{
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getPredecessorIterators(e, begin, end);
    int n = 0;
    for (const epDC::DCEdge* edge = begin; edge != end; ++edge)
        n += edge->first.getName() == role;
    return n;
}

// Gives the identifiers in the operator's own order and keeps repeats, so a curve attached twice
// would be seen twice.
std::vector<uint64_t> inputsOf(CurveToContourOperator* op)
{
    std::vector<uint64_t> out;
    for (auto it = op->getBeginInputs(names::roleInputCurve); it != op->getEndInputs(names::roleInputCurve); ++it)
        out.push_back(it->second);
    return out;
}

}  // namespace

TEST(SegmentNames, AFreshNameCoversTheWholeCurve)
{
    FillDoc d;
    kr::Reference<SegmentName> n = SegmentName::create(d.group.get(), 6);
    ASSERT_FALSE(n.isNull());
    EXPECT_EQ(n->get0Param(), 0.0);
    EXPECT_EQ(n->get1Param(), 1.0);
    EXPECT_EQ(n->getBiasParam(), 0.5);
    EXPECT_TRUE(n->get0Along());
    EXPECT_FALSE(n->get1Along());
    EXPECT_TRUE(n->getValid());
    EXPECT_TRUE(n->getCurveSide());
    EXPECT_EQ(n->getBaseCurve(), nullptr);
    EXPECT_EQ(n->getISect0(), nullptr);
    EXPECT_EQ(n->getISect1(), nullptr);
    EXPECT_EQ(n->getResolvedName(), nullptr);
    // Equal fractions: the start is the lower point, the end the higher.
    n->set0Point(krLinear::Point(1, 0, 0));
    n->set1Point(krLinear::Point(2, 0, 0));
    // Both fractions are now 0, so comparing them cannot tell which end is lower. The tie must go
    // to the start, giving x = 1 for the lower point and x = 2 for the higher.
    n->set1Param(0.0);
    EXPECT_EQ(n->getMinParamPoint(), krLinear::Point(1, 0, 0));
    EXPECT_EQ(n->getMaxParamPoint(), krLinear::Point(2, 0, 0));
}

TEST(SegmentNames, SettersRecordOnlyChangesAndUndoSendsTheValueAgain)
{
    // In each case, same writes the value a fresh name already has, change writes a different one,
    // and changed tells whether the new value is in place.
    struct Case {
        const char* name;
        std::function<void(SegmentName&)> same, change;
        std::function<bool(const SegmentName&)> changed;
    };
    const std::vector<Case> cases = {
        {"bias point", [](SegmentName& n) { n.setBiasPoint(krLinear::Point(0, 0, 0)); },
         [](SegmentName& n) { n.setBiasPoint(krLinear::Point(1, 2, 3)); },
         [](const SegmentName& n) { return n.getBiasPoint() == krLinear::Point(1, 2, 3); }},
        {"side", [](SegmentName& n) { n.setCurveSide(true); }, [](SegmentName& n) { n.setCurveSide(false); },
         [](const SegmentName& n) { return !n.getCurveSide(); }},
        {"validity", [](SegmentName& n) { n.setValid(true); }, [](SegmentName& n) { n.setValid(false); },
         [](const SegmentName& n) { return !n.getValid(); }},
        {"crossing count", [](SegmentName& n) { n.set1IsectCt(0); }, [](SegmentName& n) { n.set1IsectCt(3); },
         [](const SegmentName& n) { return n.get1IsectCt() == 3; }},
        {"end fraction", [](SegmentName& n) { n.set1Param(1.0); }, [](SegmentName& n) { n.set1Param(0.25); },
         [](const SegmentName& n) { return n.get1Param() == 0.25; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own document, so its undo has just the one edit to take back and its
        // signal count starts at zero.
        FillDoc d;
        kr::Reference<SegmentName> n = SegmentName::create(d.group.get(), 6);
        ValueLog log(n.get());
        epKernel::Transaction* t = d.start();
        c.same(*n);
        // Writing an equal value must leave no bulletin and send no signal, even inside an open
        // transaction.
        EXPECT_FALSE(recorded(t, n.get()));
        EXPECT_EQ(log.values, 0);
        c.change(*n);
        EXPECT_TRUE(recorded(t, n.get()));
        EXPECT_EQ(log.values, 1);
        d.end(t);
        ASSERT_TRUE(d.undo());
        EXPECT_FALSE(c.changed(*n));
        // One signal came from the change itself, so a total of at least 2 proves that the undo
        // sent another. The exact number sent by the undo is left open.
        EXPECT_GE(log.values, 2);
        ASSERT_TRUE(d.redo());
        EXPECT_TRUE(c.changed(*n));
    }
}

TEST(SegmentNames, RelationsAreGraphEdgesUnderTheirRoles)
{
    FillDoc d;
    kr::Reference<NurbsCurve> a = d.line(0, 0, 10, 0), b = d.line(5, -5, 5, 5), c = d.line(0, 1, 10, 1);
    kr::Reference<SegmentName> n = SegmentName::create(d.group.get(), 6);
    epKernel::Transaction* t = d.start();
    n->setBaseCurve(a.get());
    // The second call must replace the edge to the first curve. That is checked from both ends:
    // one edge under the base role here, and no names listed for the first curve below.
    n->setBaseCurve(c.get());
    n->setISect0(c.get());
    n->setISect1(b.get());
    d.end(t);
    EXPECT_EQ(predecessorsUnder(d.group.get(), n.get(), names::roleBaseCurve), 1);
    EXPECT_EQ(n->getBaseCurve(), c.get());
    EXPECT_EQ(n->getISect0(), c.get());
    EXPECT_EQ(n->getISect1(), b.get());
    // The three null entries show that the query empties the list before filling it: had it
    // appended, out[0] would still be null.
    kr::vector<SegmentName*> out(3, nullptr);
    // Base and start curve of one name: listed once per role.
    EXPECT_EQ(SegmentName::getAllNamesForCurve(c.get(), out), 2);
    EXPECT_EQ(out[0], n.get());
    EXPECT_EQ(out[1], n.get());
    // The base query leaves out the start role, so the same curve now yields one entry instead of
    // two.
    EXPECT_EQ(SegmentName::getBaseNamesForCurve(c.get(), out), 1);
    EXPECT_EQ(SegmentName::getAllNamesForCurve(a.get(), out), 0);
    EXPECT_TRUE(out.empty());
    // The resolved name lives in the same group and is made once.
    SegmentName* resolved = n->findOrCreateResolvedName();
    // The lines below read through this pointer, so a null has to end the test here.
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved->getMembership(), d.group.get());
    EXPECT_EQ(n->findOrCreateResolvedName(), resolved);
}

TEST(SegmentNames, RelationSettersDoNothingDuringAnUndo)
{
    FillDoc d;
    kr::Reference<NurbsCurve> a = d.line(0, 0, 10, 0), b = d.line(5, -5, 5, 5), c = d.line(0, 1, 10, 1);
    kr::Reference<SegmentName> n = SegmentName::create(d.group.get(), 6);
    epKernel::Transaction* t = d.start();
    n->setBaseCurve(a.get());
    d.end(t);
    t = d.start();
    // One transaction changes a relation and a plain member, so the undo has both an edge and a
    // stored value to restore.
    n->setBaseCurve(b.get());
    n->set0Param(0.5);
    d.end(t);
    // A listener that reattaches while the undo restores the name: the
    // graph restores its own edges, and the setter must not fight it.
    struct Reattach {
        SegmentName* name;
        NurbsCurve* curve;
        int calls = 0;
        void onModified(epKernel::EntityModification&)
        {
            ++calls;
            name->setBaseCurve(curve);
        }
    } reattach{n.get(), c.get()};
    // Connected only after the edits have ended, so each counted call comes from the undo.
    krRTB::Connection* connection = n->getSignal().connect(&reattach, &Reattach::onModified);
    ASSERT_TRUE(d.undo());
    n->getSignal().disconnect(connection);
    // Without a call the setter would never have run during the undo, and the checks below would
    // prove nothing about it.
    EXPECT_GT(reattach.calls, 0);
    EXPECT_EQ(n->get0Param(), 0.0);
    // Three curves tell the outcomes apart: a is the restored base, b would mean the edge was not
    // undone, and c would mean the listener's call took effect.
    EXPECT_EQ(n->getBaseCurve(), a.get());
    EXPECT_EQ(predecessorsUnder(d.group.get(), n.get(), names::roleBaseCurve), 1);
}

TEST(SegmentNames, SavedAndReadBackWithEveryMember)
{
    // The first document lives in an inner block and is gone before the file is opened, so only
    // identifiers cross over and each value checked below has come from the file.
    TempDir dir;
    const std::string path = dir.path + "/names.ils";
    uint64_t groupId = 0, nameId = 0;
    {
        FillDoc d(true);
        kr::Reference<NurbsCurve> a = d.line(0, 0, 10, 0), b = d.line(5, -5, 5, 5);
        kr::Reference<SegmentName> n = SegmentName::create(d.group.get(), 0);
        n->setBaseCurve(a.get());
        n->setISect1(b.get());
        n->set0Param(0.125);
        n->set1ISect(true);
        n->set1IsectCt(2);
        n->set1IsectIdx(1);
        n->set1CurveTan(-1);
        n->set1Point(krLinear::Point(5, 0, 0));
        n->setBiasParam(0.3);
        n->setCurveSide(false);
        groupId = d.group->getId();
        nameId = n->getId();
        ASSERT_TRUE(saveAs(d, path));
    }
    Reopened o = reopen(path, groupId);
    ASSERT_NE(o.group, nullptr);
    // Found again by identifier, since pointers into the first document are no longer valid.
    SegmentName* n = SegmentName::getAsSegmentName(o.group->getEntity(epKernel::EntityKey(nameId)));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->get0Param(), 0.125);
    EXPECT_TRUE(n->get1Isect());
    EXPECT_EQ(n->get1IsectCt(), 2);
    EXPECT_EQ(n->get1IsectIdx(), 1);
    EXPECT_EQ(n->get1CurveTan(), -1);
    EXPECT_EQ(n->get1Point(), krLinear::Point(5, 0, 0));
    // Compared exactly on purpose: 0.3 has no exact binary form, so equality shows that the double
    // was stored without rounding.
    EXPECT_EQ(n->getBiasParam(), 0.3);
    EXPECT_FALSE(n->getCurveSide());
    ASSERT_NE(n->getBaseCurve(), nullptr);
    ASSERT_NE(n->getISect1(), nullptr);
    // Only the base and end curves were set; a relation that was never set must not appear on
    // reading.
    EXPECT_EQ(n->getISect0(), nullptr);
}

// ---- contours --------------------------------------------------------------------

namespace {

// A document with three curves and an empty contour for the contour tests. The document is
// declared first and so destroyed last, after the references to its contents.
struct Named {
    FillDoc d;
    kr::Reference<NurbsCurve> a, b, c;
    kr::Reference<Contour> contour;
    std::vector<kr::Reference<SegmentName>> names;
    Named()
    {
        a = d.line(0, 0, 10, 0);
        b = d.line(10, 0, 10, 10);
        c = d.line(0, 10, 10, 10);
        contour = Contour::create(d.group.get(), 6);
    }
    // The returned pointer is to the name itself, not to a slot of the vector, so it stays good
    // when the vector grows. The fixture's reference keeps the name alive for as long as the
    // fixture lives.
    SegmentName* name(NurbsCurve* base, NurbsCurve* end = nullptr)
    {
        names.push_back(SegmentName::create(d.group.get(), 6));
        names.back()->setBaseCurve(base);
        if (end)
            names.back()->setISect1(end);
        return names.back().get();
    }
};

}  // namespace

TEST(Contours, ANewContourHasNoNamesDirectionsOrOperator)
{
    Named n;
    EXPECT_EQ(n.contour->getNumNames(), 0);
    EXPECT_FALSE(n.contour->gotDirs());
    // Without stored directions an index reads as true, the natural direction, and a segment
    // outside the list reads as null.
    EXPECT_TRUE(n.contour->getDir(0));
    EXPECT_EQ(n.contour->getC2COp(), nullptr);
    EXPECT_EQ(n.contour->getSegment(0), nullptr);
}

// The curve is an input of the operator once, however many names are based on it, and is dropped
// only when the last name in either list lets go of it.
TEST(Contours, ABaseCurveStaysAttachedWhileANameUsesIt)
{
    Named n;
    SegmentName* first = n.name(n.a.get());
    SegmentName* second = n.name(n.a.get());
    SegmentName* repaired = n.name(n.a.get());
    n.contour->addSegName(first);
    n.contour->addSegName(second);
    // A new contour has no operator; adding the first name has made it.
    CurveToContourOperator* op = n.contour->getC2COp();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getContour(), n.contour.get());
    // Two names share the base curve, yet the input list holds its identifier once.
    EXPECT_EQ(inputsOf(op), std::vector<uint64_t>{n.a->getId()});
    n.contour->removeSegName(first);
    EXPECT_EQ(inputsOf(op).size(), 1u);
    // The repaired name goes in before the last ordinary one comes out, so the curve is in use
    // throughout and must stay attached.
    n.contour->addRepairSegName(repaired);
    n.contour->removeSegName(second);
    // The repaired name still uses it.
    EXPECT_EQ(inputsOf(op).size(), 1u);
    n.contour->removeRepairSegName(repaired);
    EXPECT_TRUE(inputsOf(op).empty());
    EXPECT_EQ(n.contour->getNumNames(), 0);
}

TEST(Contours, RemovingANameLeavesTheOtherNamesDirectionsInStep)
{
    Named n;
    SegmentName* s[3] = {n.name(n.a.get()), n.name(n.b.get()), n.name(n.c.get())};
    for (SegmentName* x : s)
        n.contour->addSegName(x);
    // The directions are true, false, true. Removing the middle name must also remove its false,
    // leaving true, true; if only the name went, index 1 would read the stale false.
    n.contour->setDir(0, true);
    n.contour->setDir(1, false);
    n.contour->setDir(2, true);
    n.contour->removeSegName(s[1]);
    // The second entry is now the third name, natural as before.
    ASSERT_EQ(n.contour->getNumNames(), 2);
    EXPECT_EQ(n.contour->getSegment(1), s[2]);
    EXPECT_TRUE(n.contour->getDir(1));
}

TEST(Contours, SetDirLengthensTheDirectionsAndChecksItsIndex)
{
    Named n;
    for (int i = 0; i < 4; ++i)
        n.contour->addSegName(n.name(n.a.get()));
    // Four names and no directions yet: writing index 2 must lengthen the list and fill the
    // entries not written with true, so the four read true, true, false, true.
    n.contour->setDir(2, false);
    EXPECT_TRUE(n.contour->gotDirs());
    EXPECT_EQ((std::vector<bool>{n.contour->getDir(0), n.contour->getDir(1), n.contour->getDir(2), n.contour->getDir(3)}),
              (std::vector<bool>{true, true, false, true}));
    // Past the names and below zero: ignored, not written.
    n.contour->setDir(7, false);
    n.contour->setDir(-1, false);
    n.contour->setRepairedDir(3, false);
    // An index past the names reads as the default true, so the ignored write of false left no
    // trace.
    EXPECT_TRUE(n.contour->getDir(7));
    // There are no repaired names, so index 3 is out of range there too. The check allows for an
    // absent direction list as well as one whose entry 3 reads true.
    EXPECT_FALSE(n.contour->gotRepairedDirs() && !n.contour->getRepairedDir(3));
}

// Neighbours wrap round the ends, but the position does not: advancing from the last name goes
// past the end, so a loop over the accessor can stop.
TEST(Contours, TheAccessorWrapsRoundItsList)
{
    Named n;
    SegmentName* s[3] = {n.name(n.a.get()), n.name(n.b.get()), n.name(n.c.get())};
    for (SegmentName* x : s)
        n.contour->addSegName(x);
    ContourSegmentAccessor at(n.contour.get(), ContourSegmentAccessor::eNames);
    EXPECT_EQ(at.thisName(), s[0]);
    // At position 0 of three the prior name is the one at position 2.
    EXPECT_EQ(at.priorName(), s[2]);
    at.advance();
    at.advance();
    EXPECT_TRUE(at.isLast());
    EXPECT_EQ(at.nextName(), s[0]);
    // The third advance moves from position 2 to 3, which is past the end and has no name,
    // although nextName just gave the first one.
    at.advance();
    EXPECT_TRUE(at.isPastEnd());
    EXPECT_EQ(at.thisName(), nullptr);
    // The other list is empty: past its end at once, no neighbours.
    ContourSegmentAccessor repaired(n.contour.get(), ContourSegmentAccessor::eRepairedNames);
    EXPECT_TRUE(repaired.isPastEnd());
    EXPECT_EQ(repaired.priorName(), nullptr);
    // A null contour acts as an empty list, with the default direction for any index.
    ContourSegmentAccessor none(nullptr, ContourSegmentAccessor::eNames);
    EXPECT_EQ(none.getNumSegs(), 0);
    EXPECT_TRUE(none.getDir(0));
}

// First both lists go through a file, then a single addition goes through undo and redo in another
// document.
TEST(Contours, NameListsAreUndoneAndSaved)
{
    TempDir dir;
    const std::string path = dir.path + "/contour.ils";
    uint64_t groupId = 0, contourId = 0;
    std::vector<uint64_t> ids;
    {
        FillDoc d(true);
        kr::Reference<NurbsCurve> a = d.line(0, 0, 10, 0);
        kr::Reference<Contour> contour = Contour::create(d.group.get(), 0);
        std::vector<kr::Reference<SegmentName>> held;
        // Names 0 and 1 go to the ordinary list and name 2 to the repaired one, so a mix-up of the
        // two lists on reading would show.
        for (int i = 0; i < 3; ++i) {
            held.push_back(SegmentName::create(d.group.get(), 0));
            held.back()->setBaseCurve(a.get());
            if (i < 2)
                contour->addSegName(held.back().get());
            else
                contour->addRepairSegName(held.back().get());
            ids.push_back(held.back()->getId());
        }
        groupId = d.group->getId();
        contourId = contour->getId();
        ASSERT_TRUE(saveAs(d, path));
    }
    Reopened o = reopen(path, groupId);
    ASSERT_NE(o.group, nullptr);
    Contour* c = Contour::getAsContour(o.group->getEntity(epKernel::EntityKey(contourId)));
    ASSERT_NE(c, nullptr);
    // Comparing whole vectors checks the order of the names as well as which ones are there.
    EXPECT_EQ(std::vector<uint64_t>(c->getNameIds().begin(), c->getNameIds().end()),
              std::vector<uint64_t>({ids[0], ids[1]}));
    EXPECT_EQ(std::vector<uint64_t>(c->getRepairNameIds().begin(), c->getRepairNameIds().end()),
              std::vector<uint64_t>({ids[2]}));

    FillDoc d;
    Named n;
    epKernel::Transaction* t = n.d.start();
    // The name is created and added in the same transaction. The fixture still holds a reference
    // to it after the undo, and the redo has to put it back in the contour's list.
    n.contour->addSegName(n.name(n.a.get()));
    n.d.end(t);
    ASSERT_TRUE(n.d.undo());
    EXPECT_EQ(n.contour->getNumNames(), 0);
    ASSERT_TRUE(n.d.redo());
    EXPECT_EQ(n.contour->getNumNames(), 1);
}

// ---- regions ---------------------------------------------------------------------

TEST(Regions, InnerBoundsGrowToTheIndexAndUndo)
{
    FillDoc d;
    kr::Reference<Region> r = Region::create(d.group.get(), 6);
    epKernel::Transaction* t = d.start();
    // The region has no inner bounds yet, so index 2 makes three of them: 0 and 1 are empty, and 2
    // holds the segment.
    r->addToInnerBounds(2, segment(0, 0, 1, 0));
    r->addToOuterBounds(segment(0, 0, 1, 1));
    d.end(t);
    EXPECT_EQ(r->getNumInnerBound(), 3);
    kr::vector<const krNUX::nuxCompactSpline*> out;
    // The getters append to the list and return its total size, not the number added. Bound 0 is
    // empty, so the result is 0; bound 2 then brings it to 1.
    EXPECT_EQ(r->getInnerBound(0, out), 0);
    EXPECT_EQ(r->getInnerBound(2, out), 1);
    // Out of range appends nothing.
    EXPECT_EQ(r->getInnerBound(3, out), 1);
    EXPECT_EQ(r->getInnerBound(-1, out), 1);
    out.clear();
    EXPECT_EQ(r->getOuterBound(out), 1);
    // The second call appends the same outer bound again, hence 2.
    EXPECT_EQ(r->getOuterBound(out), 2);
    // Both additions were made in one transaction, so a single undo must take back the inner and
    // the outer bounds.
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(r->getNumInnerBound(), 0);
    EXPECT_FALSE(r->hasOuterBound());
}

TEST(Regions, AReadRegionKeepsItsValidityAndItsKillMark)
{
    struct Case {
        bool valid, kill;
    };
    // The pairs set the two flags apart and together, so reading one in place of the other, or
    // deriving one from the other, fails at least one case.
    for (const Case& c : std::vector<Case>{{true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(testing::Message() << c.valid << c.kill);
        TempDir dir;
        const std::string path = dir.path + "/region.ils";
        uint64_t groupId = 0, regionId = 0;
        {
            FillDoc d(true);
            kr::Reference<Region> r = Region::create(d.group.get(), 0);
            r->setValid(c.valid);
            r->setKillMe(c.kill);
            r->addToOuterBounds(segment(0, 0, 4, 0));
            // Index 1 leaves bound 0 empty. The count of 2 after reading shows that the empty
            // bound was saved too, keeping the later one at its index.
            r->addToInnerBounds(1, segment(1, 1, 2, 1));
            groupId = d.group->getId();
            regionId = r->getId();
            ASSERT_TRUE(saveAs(d, path));
        }
        Reopened o = reopen(path, groupId);
        ASSERT_NE(o.group, nullptr);
        Region* r = Region::getAsRegion(o.group->getEntity(epKernel::EntityKey(regionId)));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->getValid(), c.valid);
        EXPECT_EQ(r->getKillMe(), c.kill);
        kr::vector<const krNUX::nuxCompactSpline*> out;
        ASSERT_EQ(r->getOuterBound(out), 1);
        double p[3] = {0, 0, 0};
        // Parameter 1 is the end of the segment from (0, 0) to (4, 0), so x must be 4.
        out[0]->eval(1.0, p);
        EXPECT_EQ(p[0], 4.0);
        EXPECT_EQ(r->getNumInnerBound(), 2);
        // Needed because the getter appends: with the outer curve still in the list the next call
        // would return 2.
        out.clear();
        EXPECT_EQ(r->getInnerBound(1, out), 1);
    }
}

TEST(FillTypes, TheAddInRegistersEveryFillClassWithItsCreator)
{
    // The table below asks for the types before any FillDoc exists, so the model has to be started
    // here.
    startSegmentModel();
    struct Row {
        const epKernel::EntityType& type;
        const char *name, *base;
    };
    const std::vector<Row> rows = {
        {SegmentName::type(), "epCommonModel::SegmentName", "epCommonModel::Geometry"},
        {Contour::type(), "epCommonModel::Contour", "epCommonModel::Geometry"},
        {Region::type(), "epCommonModel::Region", "epCommonModel::Geometry"},
        {RegionOperator::type(), "epCommonModel::RegionOperator", "epCommonModel::GeometricOperator"},
        {CurveToContourOperator::type(), "epCommonModel::CurveToContourOperator", "epCommonModel::GeometricOperator"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(std::string(r.type.getNameText()), r.name);
        // A missing base type must stop the test, as the next line reads through the pointer.
        ASSERT_NE(r.type.getBaseType(), nullptr);
        EXPECT_EQ(std::string(r.type.getBaseType()->getNameText()), r.base);
        EXPECT_FALSE(r.type.isAbstract());
    }
    FillDoc d;
    // The creator is reached through the type alone, as when the class is not known in advance.
    // The cast gives null unless it really made a region.
    kr::Reference<epKernel::Entity> made = Region::type().createInstance(d.group.get(), 0);
    EXPECT_NE(Region::getAsRegion(made.get()), nullptr);
}
