// The undo queue: done and undone commands, the redo tail an addition
// drops, ownership.
#include "ViewNavigation/UndoQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orbwell;

namespace {

// Journal that commands write to through a raw pointer, even from their destructors, so it has to
// outlive the queue that owns them. Both tests declare it before the queue, so it dies after it.
struct UndoLog {
    std::vector<std::string> events;
};

class LoggedCommand : public UndoCommand {
public:
    LoggedCommand(UndoLog* l, std::string n) : log(l), name(std::move(n)) {}
    ~LoggedCommand() override { log->events.push_back("delete " + name); }
    void Do() override { log->events.push_back("do " + name); }
    void Undo() override { log->events.push_back("undo " + name); }

private:
    UndoLog* log;
    std::string name;
};

} // namespace

TEST(UndoQueue, AnAdditionDropsTheRedoTailAndMayRunTheCommand)
{
    UndoLog log;
    {
        UndoQueue queue;
        auto* a = new LoggedCommand(&log, "A");
        queue.Add(a, false);
        auto* b = new LoggedCommand(&log, "B");
        queue.Add(b, false);
        auto* c = new LoggedCommand(&log, "C");
        queue.Add(c, false);
        EXPECT_TRUE(log.events.empty());
        EXPECT_TRUE(queue.Undo());
        EXPECT_TRUE(queue.Undo());
        // The position counts the commands still done: three were added and two undone, so 3 - 2 =
        // 1 and A alone lies before it.
        EXPECT_EQ(queue.GetPosition(), 1u);
        EXPECT_TRUE(b->IsUndone() && c->IsUndone());
        EXPECT_FALSE(a->IsUndone());
        EXPECT_TRUE(queue.CanRedo());
        // The redo tail goes before the new command runs: B and C are deleted, oldest first, then
        // D is done. From here on b and c dangle, so their state can be checked only above this
        // line.
        queue.Add(new LoggedCommand(&log, "D"), true);
        EXPECT_EQ(log.events,
                  (std::vector<std::string>{"undo C", "undo B", "delete B", "delete C", "do D"}));
        EXPECT_FALSE(queue.CanRedo());
        EXPECT_EQ(queue.GetCount(), 2u);
        log.events.clear();
        EXPECT_TRUE(queue.Undo());
        EXPECT_EQ(log.events, (std::vector<std::string>{"undo D"}));
        // A null command is refused.
        queue.Add(nullptr, true);
        // A refused null must leave the queue untouched. D has just been undone and is now the
        // redo tail; an ordinary addition would delete it.
        EXPECT_EQ(queue.GetCount(), 2u);
        EXPECT_TRUE(queue.CanRedo());
        log.events.clear();
    }
    // The queue deletes what it holds, undone commands included.
    EXPECT_EQ(log.events, (std::vector<std::string>{"delete A", "delete D"}));
}

TEST(UndoQueue, UndoAndRedoStopAtTheEnds)
{
    UndoLog log;
    UndoQueue queue;
    EXPECT_FALSE(queue.Undo());
    EXPECT_FALSE(queue.Redo());
    queue.Clear(); // empty: nothing happens
    auto* a = new LoggedCommand(&log, "A");
    queue.Add(a, false);
    queue.Add(new LoggedCommand(&log, "B"), false);
    EXPECT_FALSE(queue.Redo());
    EXPECT_TRUE(queue.Undo());
    EXPECT_TRUE(queue.Undo());
    EXPECT_FALSE(queue.Undo());
    EXPECT_TRUE(a->IsUndone());
    EXPECT_TRUE(queue.Redo()); // the oldest comes back first
    EXPECT_FALSE(a->IsUndone());
    EXPECT_EQ(log.events.back(), "do A");
    queue.Clear();
    EXPECT_FALSE(queue.CanUndo());
    EXPECT_FALSE(queue.CanRedo());
    // Clear deletes from the oldest on, so B is last in the log, although A was done and B undone
    // at that moment.
    EXPECT_EQ(log.events.back(), "delete B");
}
