// The selection handles on a transacted layer: each gesture made in a
// transaction of its own (grip drag, pin insertion, sticker drag, shape
// cycle), and its undo gives the saved document back byte for byte, but
// for the identifier counter where the gesture drew identifiers.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/Persistence/PFBinIO.h"
#include "Kernel/Persistence/PFContexts.h"
#include "Kernel/Persistence/PFFileHeader.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "SelectionTestUtil.h"

using namespace seltest;

namespace {

// Every bench installs this clock as the file header's, so two saves of an unchanged document
// cannot differ by the time at which they were written.
int64_t fixedClock()
{
    return 1700000000;
}

// The bench's layer moved onto a transacted document and group.
struct HistoryBench : Bench {
    std::string dir;

    HistoryBench()
    {
        fillstest::StrokeLayer& l = layer;
        // The manager stays off while the document, group, root and view beneath it are replaced,
        // and gets the new group only after all of them exist.
        l.manager.disable();
        l.doc = epKernel::Document::create(2);
        l.strokes = epDC::DCGroup::create(l.doc.get(), true, 2);
        kr::Reference<epKernel::Group> main = epKernel::Group::create(l.doc.get(), 2);
        l.doc->setDefaultGroup(main->getId());
        l.strokes->setEvaluationContext(l.context.get());
        l.group = l.strokes;
        // A QuietWorld is built from a view's worldRefresh(), so it is dropped before the view is
        // replaced and made again from the new view below.
        l.world.reset();
        l.root = epKernel::Application::instance().createOccurrenceRoot(l.group.get());
        const int index = epKernel::SceneViewManager::getInstance().allocateIndex(krString::CString("DrawItemGraph"));
        l.view = kr::Reference<DrawSceneView>(new DrawSceneView(l.root.get(), nullptr, nullptr));
        l.root->addSceneView(index, l.view.get());
        l.world = std::make_unique<fillstest::QuietWorld>(l.view->worldRefresh());
        l.manager.setGroup(l.group.get());
        // The plain name view is the bench's own event view, not l.view assigned above; its root
        // manip has to be hung on the new occurrence root.
        l.root->setRootManip(view.root.get());
        tool = std::make_unique<RecordingTool>(layer);
        tool->active = l.strokes.get();
        l.doc->getCurrentRevision(true);
        // mkdtemp writes the generated name into its argument, so the pattern must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/selundoXXXXXX";
        dir = mkdtemp(pattern);
        epKernel::PFFileHeader::setClockForTests(&fixedClock);
    }
    // The curves as the document holds them: polylines and pins.
    std::string describe() const
    {
        // Gives one line per curve, for the pinned line of the test its identifier, then "in 1:",
        // the vertices "0,0 1,0 ... 100,0" and "pins 0 50 100". The 1 says that the group still
        // returns this very operator for the identifier. The stream prints six significant digits,
        // so finer differences show only in the comparison of the saved bytes.
        std::ostringstream s;
        for (const kr::Reference<KCurveOperator>& op : layer.ops) {
            s << op->getId() << " in " << (layer.group->getEntity(epKernel::EntityKey(op->getId())) == op.get()) << ":";
            for (const Point2& v : tessOf(op.get()))
                s << " " << v[0] << "," << v[1];
            s << " pins";
            for (int i : pinIndices(op.get()))
                s << " " << i;
            s << "\n";
        }
        return s.str();
    }
    KCurveOperator* stroke(double ax, double ay, double bx, double by, int n)
    {
        // n segments give n + 1 vertices: from (0, 0) to (100, 0) with n = 100 they stand one
        // apart, so a vertex's index equals its x. The operator is kept in layer.ops, which holds
        // the reference behind the returned raw pointer.
        kr::vector<Point2> points;
        for (int i = 0; i <= n; ++i)
            points.append(Point2(ax + (bx - ax) * i / n, ay + (by - ay) * i / n));
        layer.ops.push_back(KCurveOperator::create(points, layer.group.get(), 2));
        return layer.ops.back().get();
    }
    std::string save(const char* name)
    {
        const std::string path = dir + "/" + name + ".bin";
        // Each group is marked dirty and the document as needing a save, so what is written does
        // not hang on which flags a gesture or its undo left behind.
        kr::vector<epKernel::Entity*> members;
        layer.doc->getAllMembers(members);
        for (epKernel::Entity* e : members)
            if (e && e->isGroup())
                static_cast<epKernel::Group*>(e)->setDirtyPersistence(true, true);
        layer.doc->setNeedSave(true);
        kr::Reference<epKernel::PFBinWriter> writer =
            epKernel::PFBinWriter::create(layer.doc.get(), krString::IString(path.c_str(), krString::UTF8Encoding));
        epKernel::IPFWriterContext writing(writer.get());
        const bool written = writer->write();
        if (!(written && writing.done() && writing.good(false)))
            return "save failed";
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        // The file goes as soon as it has been read, because the rmdir in the destructor succeeds
        // only on an empty directory.
        unlink(path.c_str());
        return s.str();
    }
    // One gesture in a transaction of its own; then its undo.
    template <class F>
    void gestureAndUndo(const char* what, F&& gesture)
    {
        // The ASSERT macros below return from this helper only, so after a failure the test goes
        // on with its next gesture. The trace puts the gesture's name into the messages.
        SCOPED_TRACE(what);
        const std::string before = save("before");
        const std::string curvesBefore = describe();
        const uint64_t idsBefore = layer.doc->getMaxId();
        // Two failed saves would compare equal, so the baseline must be a real one; a failure of
        // the save after the undo then shows as a difference.
        ASSERT_NE(before, "save failed");
        epKernel::Transaction* t = epKernel::startTransaction(
            layer.root.get(), krString::intern_dynamic(krString::IString(what, krString::UTF8Encoding)));
        ASSERT_NE(t, nullptr);
        testing::internal::CaptureStdout();
        gesture();
        testing::internal::GetCapturedStdout();
        epKernel::endTransaction(layer.root.get(), t);
        const std::string after = save("after");
        // Without this check a gesture that missed its handle would pass, since undoing nothing
        // also gives the same bytes.
        EXPECT_NE(after, before) << "the gesture changed nothing";
        ASSERT_TRUE(epKernel::undoTransaction(layer.root.get(), nullptr));
        // The curves are evaluated again before describe() reads their tessellation.
        EXPECT_GE(layer.strokes->evaluate(layer.context.get()), 0);
        EXPECT_EQ(describe(), curvesBefore);
        // Identifiers drawn by the gesture are not handed back on undo, and
        // the stored counter keeps them; otherwise the bytes are the same.
        if (layer.doc->getMaxId() == idsBefore)
            EXPECT_EQ(save("undone"), before);
        else
            ++countersMoved;
    }
    ~HistoryBench()
    {
        // The clock is set through a static function and would outlive this bench, so it is put
        // back for the tests that follow.
        epKernel::PFFileHeader::setClockForTests(nullptr);
        rmdir(dir.c_str());
    }
    int countersMoved = 0;
};

}  // namespace

TEST(EndToEndUndo, EachGestureUndoesToTheSaveBefore)
{
    HistoryBench b;
    KCurveOperator* line = b.stroke(0, 0, 100, 0, 100);
    ASSERT_TRUE(line->addPin(Point2(50, 0), 50));
    // This stroke crosses the line at (30, 0), which is where the sticker drag below presses.
    b.stroke(30, -20, 30, 20, 40);
    b.start(true);
    b.selectCurve(line);
    b.gestureAndUndo("grip drag", [&] { b.drag(b.grips(line).at(50), Point(50, 0, 0), {Point(50, 9, 0)}); });
    b.selection()->clear();
    b.selectCurve(line);
    b.gestureAndUndo("insert pin", [&] {
        // The handle is looked up when the gesture runs, after the curve was selected anew, and
        // not kept from an earlier selection.
        PolylineDrawManip* handle = b.manip->tsltManips().at(line).get();
        handle->setMode(1);
        // An empty list of movements makes this a click: a press and a release slightly beside the
        // line, between the pins at 50 and 100.
        b.drag(handle, Point(70.2, 0.3, 0), {});
    });
    b.selection()->clear();
    b.gestureAndUndo("sticker drag", [&] {
        // This returns from the lambda only; the helper then also reports that the gesture changed
        // nothing.
        ASSERT_FALSE(b.manip->stickers().empty());
        b.drag(b.manip->stickers().begin()->first, Point(30, 0, 0), {Point(32, 4, 0)});
    });
    b.selectCurve(line);
    b.gestureAndUndo("cycle shape", [&] {
        CheckMarkManip* button = b.manip->cycleButton();
        b.drag(button, button->getPosition(), {});
    });
    // The pin insertion makes a pin point: it alone moves the counter.
    EXPECT_EQ(b.countersMoved, 1);
}
