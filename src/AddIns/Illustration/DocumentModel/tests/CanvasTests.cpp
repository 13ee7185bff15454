// The canvas: defaults, anchored resizes and the shift of the content,
// undo and redo moving it back and forth, the listener, the aspect lock,
// copies, and the stored members with their checks.
#include <gtest/gtest.h>

#include <vector>

#include "AddIns/Illustration/DocumentModel/Canvas.h"
#include "DocumentModelTestUtil.h"
#include "Kernel/DataModel/CloneContext.h"
#include "Kernel/DataModel/EntityType.h"

using epIllustration::Canvas;

namespace {

// Stands in for the page root: takes the shift of each change and resets
// it, as the page root's handler does.
struct ShiftListener : krRTB::SignalClient {
    // Set by listen() and dereferenced without a check in onChanged(), so the canvas has to
    // outlive the connection.
    Canvas* canvas = nullptr;
    std::vector<std::pair<int, int>> shifts;
    void onChanged()
    {
        // Read before the reset below; in the other order each entry would hold the cleared offset
        // instead of the shift of the change.
        const krLinear::Point2 p = canvas->getLocationOffset();
        shifts.push_back({int(p[0]), int(p[1])});
        // An offset left standing here would still be there when the next signal reads it, and a
        // plain size change after a resize could then report a shift.
        canvas->resetLocationOffset();
    }
    void listen(Canvas* c)
    {
        // Stored before the connection is made, so that no signal can reach onChanged() while the
        // pointer is still null.
        canvas = c;
        c->changeSignal().connect(this, &ShiftListener::onChanged);
    }
};

TEST(CanvasDefaults, NewCanvasIsTheStandardPage)
{
    dmtest::addIn();
    kr::Reference<Canvas> c = Canvas::create(nullptr, 0);
    EXPECT_EQ(c->getSizeX(), 1600);
    EXPECT_EQ(c->getSizeY(), 1200);
    EXPECT_EQ(c->getResolution(), 52);
    EXPECT_FALSE(c->getEnableLockAspectRatio());
    EXPECT_EQ(c->getResizeType(), Canvas::eLowLow);
    // All 32 flag bits start set while isDirty() is false: the flags and the dirty state are two
    // separate things, and a test below clears the flags and then finds the canvas dirty.
    EXPECT_EQ(c->getDirtyFlags(), 0xFFFFFFFFu);
    EXPECT_FALSE(c->isDirty());
    EXPECT_STREQ(Canvas::type().getNameText(), "Canvas");
}

// Growing from 100 x 100 to 201 x 151 adds 101 and 51. Half of that in whole numbers is 50 and 25,
// and a high anchor takes twice the half, 100 and 50. In the two-part names the first part governs
// x and the second y, so eCentreHigh gives (50, 50). The value 12, cast to the enum, shifts
// nothing.
TEST(CanvasResize, ShiftKeepsTheAnchorInPlace)
{
    const struct {
        Canvas::EResizeType type;
        int dx, dy;
    } cases[] = {
        {Canvas::eCentre, 50, 25},   {Canvas::eHighHigh, 100, 50}, {Canvas::eLowLow, 0, 0},
        {Canvas::eCentreLow, 50, 0}, {Canvas::eCentreHigh, 50, 50}, {Canvas::eHighMiddle, 100, 25},
        {Canvas::eLowMiddle, 0, 25}, {Canvas::eLowHigh, 0, 50},       {Canvas::eHighLow, 100, 0},
        {static_cast<Canvas::EResizeType>(12), 0, 0},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a call that left its outputs unwritten would fail even where the
        // expected shift is 0.
        int dx = -1, dy = -1;
        Canvas::resizeShift(100, 100, 201, 151, c.type, dx, dy);
        EXPECT_EQ(dx, c.dx) << c.type;
        EXPECT_EQ(dy, c.dy) << c.type;
    }
    // An odd difference: the far edge moves one pixel less (full is twice
    // half); shrinking rounds the half toward zero.
    int dx = 0, dy = 0;
    // The differences are -101 and -51. Truncating division gives -50 and -25, where rounding down
    // would give -51 and -26.
    Canvas::resizeShift(201, 151, 100, 100, Canvas::eCentre, dx, dy);
    EXPECT_EQ(dx, -50);
    EXPECT_EQ(dy, -25);
}

TEST(CanvasResize, ListenerHearsTheShiftOnce)
{
    dmtest::addIn();
    kr::Reference<Canvas> c = Canvas::create(nullptr, 0);
    // Sized before the listener connects, so the only shift it can record is that of the resize.
    c->setSize(100, 100);
    ShiftListener l;
    l.listen(c.get());
    c->resize(201, 151, Canvas::eCentre);
    ASSERT_EQ(l.shifts.size(), 1u);
    EXPECT_EQ(l.shifts[0], std::make_pair(50, 25));
    EXPECT_EQ(c->getSizeX(), 201);
    EXPECT_EQ(c->getResizeType(), Canvas::eCentre);
    // With a listener connected the change is delivered within resize() and the canvas is clean on
    // return, while isSizeChanged() stays true after the delivery.
    EXPECT_FALSE(c->isDirty());
    EXPECT_TRUE(c->isSizeChanged());
    // The same size again: nothing recorded, nothing heard.
    c->setSize(201, 151);
    EXPECT_EQ(l.shifts.size(), 1u);
}

TEST(CanvasUpdate, WithoutListenerTheCanvasStaysDirty)
{
    dmtest::addIn();
    kr::Reference<Canvas> c = Canvas::create(nullptr, 0);
    // Takes the flags off their all-set start, so the 0 expected below shows that setting the
    // resolution raises the dirty state and no flag bit.
    c->clearDirtyFlags();
    c->setResolution(300);
    EXPECT_TRUE(c->isDirty());
    EXPECT_EQ(c->getDirtyFlags(), 0u);
    ShiftListener l;
    l.listen(c.get());
    // Delivers the change that had no listener when it was made: one signal, after which the
    // canvas is clean.
    c->update();
    EXPECT_FALSE(c->isDirty());
    EXPECT_TRUE(c->isSizeChanged());
    EXPECT_EQ(l.shifts.size(), 1u);
}

TEST(CanvasAspect, RatioOnlyWhileLocked)
{
    dmtest::addIn();
    kr::Reference<Canvas> c = Canvas::create(nullptr, 0);
    // A ratio set while unlocked is dropped, not kept for later: locking afterwards still reads
    // 0.0 and not 1.5.
    c->setAspectRatio(1.5);
    EXPECT_EQ(c->getAspectRatio(), 0.0);
    c->setEnableLockAspectRatio(true);
    EXPECT_EQ(c->getAspectRatio(), 0.0);
    c->setAspectRatio(1.25);
    EXPECT_EQ(c->getAspectRatio(), 1.25);
    // Unlocking hides the ratio but keeps it. The getter reads 0.0, the 2 set meanwhile is
    // ignored, and locking again brings back 1.25.
    c->setEnableLockAspectRatio(false);
    EXPECT_EQ(c->getAspectRatio(), 0.0);
    c->setAspectRatio(2);
    c->setEnableLockAspectRatio(true);
    EXPECT_EQ(c->getAspectRatio(), 1.25);
}

// Without the recorded resize, undo would restore the size and leave the
// content where the resize moved it.
TEST(CanvasUndo, UndoAndRedoOfAResizeMoveTheContentBackAndForth)
{
    dmtest::UndoDoc d;
    epKernel::Transaction* t = d.start("make");
    kr::Reference<Canvas> c = Canvas::create(d.group.get(), 2);
    ASSERT_TRUE(c);
    // Belongs to the "make" transaction, so undoing the resize returns to 100 x 100 and not to the
    // default size.
    c->setSize(100, 100);
    d.end(t);
    ShiftListener l;
    l.listen(c.get());
    // The resize has a transaction to itself, so a single undo() takes back this step and leaves
    // the canvas in place.
    t = d.start("resize");
    c->resize(201, 151, Canvas::eCentre);
    d.end(t);
    ASSERT_EQ(l.shifts.size(), 1u);
    EXPECT_EQ(l.shifts.back(), std::make_pair(50, 25));

    ASSERT_TRUE(d.undo());
    EXPECT_EQ(c->getSizeX(), 100);
    EXPECT_EQ(c->getSizeY(), 100);
    ASSERT_EQ(l.shifts.size(), 2u);
    // Undo reports the recorded shift with its sign turned, (-50, -25), and redo reports (50, 25)
    // again, so content that follows the signal ends where the resize had put it.
    EXPECT_EQ(l.shifts.back(), std::make_pair(-50, -25));

    ASSERT_TRUE(d.redo());
    EXPECT_EQ(c->getSizeX(), 201);
    EXPECT_EQ(c->getSizeY(), 151);
    ASSERT_EQ(l.shifts.size(), 3u);
    EXPECT_EQ(l.shifts.back(), std::make_pair(50, 25));
    EXPECT_EQ(c->getResizeType(), Canvas::eCentre);
}

TEST(CanvasUndo, PlainSizeChangesUndoWithoutShift)
{
    dmtest::UndoDoc d;
    epKernel::Transaction* t = d.start("make");
    kr::Reference<Canvas> c = Canvas::create(d.group.get(), 2);
    d.end(t);
    ShiftListener l;
    l.listen(c.get());
    t = d.start("size");
    c->setSize(800, 600);
    c->setResolution(72);
    d.end(t);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(c->getSizeX(), 1600);
    EXPECT_EQ(c->getSizeY(), 1200);
    EXPECT_EQ(c->getResolution(), 52);
    ASSERT_FALSE(l.shifts.empty());
    // Only the last shift is compared, as the number of signals for two setters and an undo is not
    // what this test fixes.
    EXPECT_EQ(l.shifts.back(), std::make_pair(0, 0));
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(c->getSizeX(), 800);
    EXPECT_EQ(c->getResolution(), 72);
}

TEST(CanvasCopy, CloneKeepsStoredStateButNotTheResize)
{
    dmtest::UndoDoc d;
    kr::Reference<Canvas> c = Canvas::create(d.group.get(), 0);
    c->setSize(100, 100);
    c->setEnableLockAspectRatio(true);
    c->setAspectRatio(0.75);
    c->setResolution(150);
    // Moves the flags away from the value a new canvas starts with, which a copy could otherwise
    // match without taking anything from its source.
    c->clearDirtyFlags();
    // No listener is connected, so nothing takes this shift of (200, 100) from the source; the
    // copy must still start with no offset and with eLowLow.
    c->resize(300, 200, Canvas::eHighHigh);
    epKernel::CloneContext ctx(c.get());
    kr::Reference<epKernel::Entity> e = c->clone(ctx);
    Canvas* copy = Canvas::getAsCanvas(e.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getSizeX(), 300);
    EXPECT_EQ(copy->getSizeY(), 200);
    EXPECT_EQ(copy->getResolution(), 150);
    EXPECT_TRUE(copy->getEnableLockAspectRatio());
    EXPECT_EQ(copy->getAspectRatio(), 0.75);
    EXPECT_EQ(copy->isDirty(), c->isDirty());
    EXPECT_EQ(copy->getDirtyFlags(), c->getDirtyFlags());
    EXPECT_EQ(copy->getResizeType(), Canvas::eLowLow);
    EXPECT_EQ(copy->getLocationOffset()[0], 0);
}

TEST(CanvasStore, StoredMembersSurviveSaveAndReopen)
{
    dmtest::TempFolder dir;
    const std::string path = dir.path + "/canvas.ils";
    uint64_t groupId = 0, id = 0;
    {
        // Lives only in this block, so the file is opened after the first document is gone; the
        // ids are noted outside the block to find the group and canvas again.
        dmtest::UndoDoc d;
        kr::Reference<Canvas> c = Canvas::create(d.group.get(), 0);
        c->setSize(640, 480);
        c->setResolution(300);
        c->setEnableLockAspectRatio(true);
        c->setAspectRatio(4.0 / 3.0);
        groupId = d.group->getId();
        id = c->getId();
        ASSERT_TRUE(d.saveAs(path));
    }
    dmtest::Opened o = dmtest::open(path, groupId);
    ASSERT_NE(o.group, nullptr);
    Canvas* back = Canvas::getAsCanvas(o.group->getEntity(epKernel::EntityKey(id)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getSizeX(), 640);
    EXPECT_EQ(back->getSizeY(), 480);
    EXPECT_EQ(back->getResolution(), 300);
    EXPECT_TRUE(back->getEnableLockAspectRatio());
    // Compared exactly: 4/3 has no finite binary form, so storing it with less than double
    // precision would fail here.
    EXPECT_EQ(back->getAspectRatio(), 4.0 / 3.0);
    EXPECT_EQ(back->getDirtyFlags(), 0xFFFFFFFFu);
    EXPECT_EQ(back->getResizeType(), Canvas::eLowLow);
}

// A size outside what any page may have would size every image of the
// page by it; the reader refuses it.
TEST(CanvasStore, SizesOutsideTheLimitAreRefused)
{
    // A zero width, a negative height and a width one past the limit: each case has one bad side,
    // so either side alone has to be enough for a refusal.
    const struct {
        int x, y;
    } cases[] = {{0, 100}, {100, -3}, {Canvas::kMaxSize + 1, 10}};
    for (const auto& c : cases) {
        dmtest::TempFolder dir;
        const std::string path = dir.path + "/canvas.ils";
        uint64_t groupId = 0;
        {
            dmtest::UndoDoc d;
            kr::Reference<Canvas> canvas = Canvas::create(d.group.get(), 0);
            // Setting and saving accept the bad size; the refusal comes when the file is read.
            canvas->setSize(c.x, c.y);
            groupId = d.group->getId();
            ASSERT_TRUE(d.saveAs(path));
        }
        dmtest::Opened o = dmtest::open(path, groupId);
        // The damaged group is not loaded.
        EXPECT_EQ(o.group, nullptr) << c.x;
        // The refusal costs the group alone; the document itself still opens.
        ASSERT_FALSE(o.doc.isNull());
    }
}

}  // namespace
