// Selection outlines: equal lists record nothing, clearing, undo with its
// notices, copies, and both stored revisions.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/Illustration/DocumentModel/LineSegments.h"
#include "DocumentModelTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "OlderRevision.h"
#include "Kernel/Persistence/PFContexts.h"

using epIllustration::LineSeg;
using epIllustration::LineSegList;
using epIllustration::LineSegLists;
using epIllustration::LineSegments;

namespace {

// The nesting of the braces is the nesting of the result: each inner brace pair becomes one inner
// list, in the order written. An empty pair is kept as an empty inner list, so {{}} gives one list
// holding nothing, which differs from an empty LineSegLists.
LineSegLists listsOf(std::initializer_list<std::initializer_list<LineSeg>> lists)
{
    LineSegLists out;
    for (const auto& l : lists) {
        LineSegList inner;
        for (const LineSeg& s : l)
            inner.push_back(s);
        out.push_back(inner);
    }
    return out;
}

// Counts the appearance notices an entity sends.
struct NoticeCounter : krRTB::SignalClient {
    // A running total from the moment of listen(); the tests compare it before and after a step
    // and never set it back to zero.
    int appearance = 0;
    void onModified(epKernel::EntityModification& m)
    {
        // An entity can send other kinds of modification on the same signal; those must not change
        // the count.
        if (m.getType() == epKernel::Entity::eAppearance)
            ++appearance;
    }
    void listen(epKernel::Entity* e) { e->getSignal().connect(this, &NoticeCounter::onModified); }
};

// Creation has a transaction of its own, ended here, so a later undo in a test takes back that
// test's edit and not the entity. The local reference ends on return, so the raw pointer is usable
// only while the document `d` keeps the entity.
LineSegments* made(dmtest::UndoDoc& d)
{
    epKernel::Transaction* t = d.start("make");
    kr::Reference<LineSegments> e = LineSegments::create(d.group.get(), 2);
    d.end(t);
    return e.get();
}

TEST(LineSegmentsRecords, CountsAndFlags)
{
    // The count is the sum over the inner lists: 3 + 4 = 7.
    EXPECT_EQ(epIllustration::numVertices(listsOf({{{1, 1, 1}, {2, 1, 2}, {3, 1, 4}},
                                                   {{0, 0, 8}, {1, 0, 8}, {2, 0, 8}, {3, 0, 8}}})),
              7u);
    EXPECT_EQ(epIllustration::numVertices(LineSegLists()), 0u);
    const LineSeg s(5, 7, 9);
    // The third constructor argument is a set of bits: 9 is 8 + 1, and must equal the two flags
    // joined.
    EXPECT_EQ(s.edgeFlags, LineSeg::eLeft | LineSeg::eAbove);
}

TEST(LineSegmentsEdit, EqualListsRecordAndSendNothing)
{
    dmtest::addIn();
    dmtest::UndoDoc d;
    LineSegments* e = made(d);
    NoticeCounter n;
    n.listen(e);
    const LineSegLists lists = listsOf({{{5, 7, 9}, {6, 7, 2}}});
    epKernel::Transaction* t = d.start("set");
    e->setLineSegsList(lists);
    d.end(t);
    EXPECT_EQ(n.appearance, 1);
    // A second transaction, so that what the first one recorded cannot be mistaken for a record of
    // the equal set.
    t = d.start("same");
    e->setLineSegsList(lists);
    // Looked at before the transaction ends: the entity must have no state in the transaction that
    // is still open.
    EXPECT_EQ(e->getTxnState(), nullptr);
    d.end(t);
    EXPECT_EQ(n.appearance, 1);
}

TEST(LineSegmentsEdit, ClearingEmptiesOnlyWhatIsThere)
{
    dmtest::addIn();
    dmtest::UndoDoc d;
    LineSegments* e = made(d);
    NoticeCounter n;
    n.listen(e);
    // The new entity has no lists, so this clear must stay silent. The counts that follow are
    // totals: 0 here, 1 after the set, 2 after the second clear.
    e->clearLineSegs();
    EXPECT_EQ(n.appearance, 0);
    // One empty inner list still counts as something to clear.
    e->setLineSegsList(listsOf({{}}));
    EXPECT_EQ(n.appearance, 1);
    e->clearLineSegs();
    EXPECT_EQ(n.appearance, 2);
    EXPECT_TRUE(e->getLineSegsList().empty());
}

TEST(LineSegmentsUndo, RestoresTheListAndAnnounces)
{
    dmtest::addIn();
    dmtest::UndoDoc d;
    LineSegments* e = made(d);
    const LineSegLists first = listsOf({{{1, 2, 1}}});
    const LineSegLists second = listsOf({{{3, 4, 2}, {5, 6, 4}}, {{7, 8, 8}}});
    // Each list is set in its own transaction, so one undo goes back from `second` to `first` and
    // not to the empty state.
    epKernel::Transaction* t = d.start("first");
    e->setLineSegsList(first);
    d.end(t);
    t = d.start("second");
    e->setLineSegsList(second);
    d.end(t);
    // Connected after both edits, so the count starts at zero and holds notices of the undo and
    // redo alone.
    NoticeCounter n;
    n.listen(e);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(e->getLineSegsList(), first);
    // At least one, not exactly one: the test leaves open how many notices a restore sends. The
    // redo is therefore measured against the count taken after the undo.
    EXPECT_GE(n.appearance, 1);
    const int afterUndo = n.appearance;
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(e->getLineSegsList(), second);
    EXPECT_GT(n.appearance, afterUndo);
}

TEST(LineSegmentsCopy, CloneCarriesTheLists)
{
    dmtest::addIn();
    dmtest::UndoDoc d;
    kr::Reference<LineSegments> e = LineSegments::create(d.group.get(), 0);
    const LineSegLists lists = listsOf({{{1, 2, 3}}, {{4, 5, 6}, {7, 8, 9}}});
    e->setLineSegsList(lists);
    epKernel::CloneContext ctx(e.get());
    kr::Reference<epKernel::Entity> copy = e->clone(ctx);
    // The clone comes back as a plain Entity; the cast also checks that it is still a
    // LineSegments.
    LineSegments* c = LineSegments::getAsLineSegments(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getLineSegsList(), lists);
}

TEST(LineSegmentsStore, ListsSurviveSaveAndReopenInOrder)
{
    dmtest::addIn();
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/outline.ils";
    // Chosen for what a store could lose: an empty list between two filled ones, which must keep
    // its place, a negative coordinate, and 70000, which does not fit in 16 bits.
    const LineSegLists lists = listsOf({{{0, 0, 9}, {1, 0, 8}}, {}, {{-3, 70000, 15}}});
    // The ids are kept outside the block because the document and its entities are gone when it
    // closes; they are the way to find the same entities in the reopened file.
    uint64_t groupId = 0, id = 0, emptyId = 0;
    {
        dmtest::UndoDoc d;
        kr::Reference<LineSegments> e = LineSegments::create(d.group.get(), 0);
        e->setLineSegsList(lists);
        // Never given any lists. It must come back as an entity with an empty value, not be absent
        // from the file.
        kr::Reference<LineSegments> none = LineSegments::create(d.group.get(), 0);
        groupId = d.group->getId();
        id = e->getId();
        emptyId = none->getId();
        ASSERT_TRUE(d.saveAs(path));
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    ASSERT_NE(o.group, nullptr);
    LineSegments* back = LineSegments::getAsLineSegments(o.group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getLineSegsList(), lists);
    LineSegments* empty = LineSegments::getAsLineSegments(o.group->getEntity(epKernel::EntityKey(emptyId)));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getLineSegsList().empty());
}

// ---- the older revision -----------------------------------------------------------------

epKernel::EntityType* olderType()
{
    using Member = dmtest::OlderPropertyMember<LineSegments, LineSegLists, &LineSegments::getLineSegsList>;
    // Describes version 1 of the type as one property, with its value taken through
    // getLineSegsList. The property's type name is the one the test below looks up in the
    // registry.
    return dmtest::olderEntityType<Member, LineSegments>("LineSegments", epKernel::eSchemaVersion1, "m_lineSegsList",
                                                         "Property<Vector<Vector<LineSeg>>>");
}

// Differs from LineSegments just in the type it reports, so the entity is saved under the older
// description while its setters and data stay the current ones.
class OlderLineSegments : public LineSegments {
public:
    const epKernel::EntityType& getType() const override { return *olderType(); }
};

TEST(LineSegmentsStore, OlderRevisionReads)
{
    dmtest::addIn();
    // Checked first, so that an unregistered property type shows here and not as a puzzling
    // failure after the reopening.
    ASSERT_NE(epKernel::TypeRegistry::get()->getType("Property<Vector<Vector<LineSeg>>>"), nullptr);
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/older.ils";
    const LineSegLists lists = listsOf({{{2, 3, 1}, {4, 3, 2}}, {{9, 9, 12}}});
    uint64_t groupId = 0, id = 0;
    {
        dmtest::UndoDoc d;
        // Built and added by hand, since LineSegments::create would give an entity reporting the
        // current type.
        kr::Reference<OlderLineSegments> e(new OlderLineSegments());
        d.group->addEntity(kr::Reference<epKernel::Entity>(e.get()), true);
        e->setLineSegsList(lists);
        groupId = d.group->getId();
        id = e->getId();
        ASSERT_TRUE(d.saveAs(path));
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    ASSERT_NE(o.group, nullptr);
    LineSegments* back = LineSegments::getAsLineSegments(o.group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(back, nullptr);
    // The older record must be read into the current type; equal lists alone would not show that.
    EXPECT_EQ(&back->getType(), &LineSegments::type());
    EXPECT_EQ(back->getLineSegsList(), lists);
}

}  // namespace
